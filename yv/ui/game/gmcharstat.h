// Two small displays of the attribute window: the tooltip of one attribute
// of one character (what it does, or its rank, what lowering it refunds and
// what raising it costs, by the tooltip frame's styles) and a labelled
// character statistic kept current by the character client's broadcast.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/char/cli/charcli.h"

struct CharCliAttrib;

enum : uint32_t {
  // Attribute tooltip styles: the blocks it shows; none: the description.
  GM_TIP_ATTRIB_STYLE_RANK = 0x1000,
  GM_TIP_ATTRIB_STYLE_LOWER = 0x2000,
  GM_TIP_ATTRIB_STYLE_RAISE = 0x4000,
  GM_TIP_ATTRIB_WIDTH_MAX = 400,
  // Texts.
  GM_TIP_ATTRIB_TEXT_RANK = 707,
  GM_TIP_ATTRIB_TEXT_RANK_CHANGED = 708,
  GM_TIP_ATTRIB_TEXT_LOWER = 709,
  GM_TIP_ATTRIB_TEXT_LOWER_IN_MAP = 710,
  GM_TIP_ATTRIB_TEXT_RAISE = 711,
  GM_TIP_ATTRIB_TEXT_RAISE_SHORT = 712,
  GM_CHAR_STAT_TEXT_UNNAMED = 3,
};

// Create argument: const GmTipCharAttribCreate *. The tooltip is made with
// FrameSetTooltip, so it takes a copy of the argument.
struct GmTipCharAttribCreate {
  uint32_t agent;
  uint32_t attrib;  // below CHAR_ATTRIBS
};
int32_t GmTipCharAttribProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Create argument: the stat index as a value (below CHAR_STATS).
int32_t GmCharStatProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The coded tooltip text of a stat.
const char16_t *GmCharStatTooltipText(uint32_t stat);

// ---- Seam -------------------------------------------------------------------------
// What both read: the character client and the mission client by default.
// Tests install fakes; null members keep the defaults.
struct GmCharStatServices {
  const CharCliAttrib *(*attrib)(uint32_t agent, uint32_t attrib);
  int32_t (*pointsAvail)(uint32_t agent);
  uint32_t (*stat)(uint32_t stat);
  uint32_t (*mapId)();  // 0: in no map
  bool (*maplessEntry)();
};
// Returns the table installed before (the defaults when none was).
const GmCharStatServices *GmCharStatSetServices(const GmCharStatServices *services);
// The real entries, which null restores (start-up installs them).
const GmCharStatServices *GmCharStatDefaultServices();
