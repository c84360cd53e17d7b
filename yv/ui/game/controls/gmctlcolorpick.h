// The colour pick: a grid of colour swatches (item dye colours or guild
// colours) of which one is selected, as a radio group. The palette tells
// its parent when the user picks a swatch.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frimglist.h"

// Create parameter: a pointer to this record; the colours are copied.
struct GmCtlColorPickCreate {
  const uint32_t *colors;  // packed colours: dye values, or guild colours
  bool guildColors;
  bool firstBlank;         // swatch 0 shows its frame only
  uint32_t count;
  uint32_t rows;           // at least 1
  uint32_t selected;       // an index past the count selects nothing
};

// Control messages of the palette.
enum : uint32_t {
  GM_CTL_COLOR_PICK_MSG_GET_SELECTED = 70,  // result: the selected index
  GM_CTL_COLOR_PICK_MSG_SELECT = 71,        // param: the index (below the count)
  GM_CTL_COLOR_PICK_MSG_SET_COLORS = 72,    // param: const GmCtlColorPickColors *
  // Notification to the parent: the user picked a swatch; a: the index.
  GM_CTL_COLOR_PICK_NOTIFY_PICKED = 6,
};

struct GmCtlColorPickColors {
  const uint32_t *colors;  // as many as the palette has swatches
  uint32_t selected;
};

// Swatch children have the colour's index as their child code.
int32_t GmCtlColorPickProc(const FrameMsgHdr *hdr, void *param, void *extra);

// A swatch: a radio button drawing its frame and its colour, growing while
// lit. Message 81 binds it to the palette's lists.
enum : uint32_t { GM_CTL_COLOR_SWATCH_MSG_BIND = 81 };
struct GmCtlColorSwatchBind {
  HFrameImageList frameList;  // frame images: 0 at rest, 2 lit
  uint32_t imageIndex;        // of its colour in colorList
  HFrameImageList colorList;
  bool blank;
};
int32_t GmCtlColorPickSwatchProc(const FrameMsgHdr *hdr, void *param, void *extra);
