// The agent label: a small two-part label with the agent's name and, before
// it, its profession abbreviations and level. Party windows, status bars and
// commanders place it under portraits and in lists. The info text builder
// is shared with callers that draw that part themselves.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Frame styles.
enum : uint32_t {
  AGENT_LABEL_STYLE_NO_LEVEL = 0x1000,
  AGENT_LABEL_STYLE_NO_NAME = 0x2000,
  AGENT_LABEL_STYLE_HALF_OPACITY = 0x4000,
  AGENT_LABEL_STYLE_CHARACTER = 0x8000,  // treat the agent as a character
};

// Children.
enum : int32_t {
  AGENT_LABEL_CHILD_NAME = 0,
  AGENT_LABEL_CHILD_INFO = 1,
};

// Control messages.
enum : uint32_t {
  AGENT_LABEL_MSG_SET_AGENT = 70,    // param: agent id or 0
  AGENT_LABEL_MSG_SET_COLOR = 71,    // param: const uint32_t * ARGB
  AGENT_LABEL_MSG_SET_UPDATE = 72,   // param: 0 freezes, non-zero unfreezes
  AGENT_LABEL_MSG_SET_FORMAT = 73,   // param: text format word
  AGENT_LABEL_MSG_SET_PLAYER = 74,   // param: player id or 0
  AGENT_LABEL_MSG_SET_NAME = 75,     // param: coded text
  AGENT_LABEL_MSG_SET_INFO = 76,     // param: const GmAgentInfo *
};

enum : uint32_t {
  AGENT_LABEL_GAP = 6,
  AGENT_TEXT_EMPTY = 1,
  AGENT_TEXT_LEVEL = 705,
  AGENT_TEXT_PRIMARY = 825,
  AGENT_TEXT_BOTH = 826,
  AGENT_LEVEL_NONE = 0xffffffff,
};

struct GmAgentInfo {
  uint32_t level;  // AGENT_LEVEL_NONE: none
  uint32_t primary;
  uint32_t secondary;
};

int32_t GmAgentLabelProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The coded info text: professions' abbreviations and the level. The
// result is a scratch text (see TextEncodeIdArgs).
const char16_t *GmAgentInfoText(uint32_t level, uint32_t primary, uint32_t secondary);
// The info text of an agent; with the level when withLevel is set.
const char16_t *AgentProfessionText(uint32_t agent, bool withLevel);

// ---- Seams ------------------------------------------------------------------------

// The agent views and service clients the label asks; tests give fakes.
struct GmAgentLabelServices {
  uint32_t (*viewType)(uint32_t agent);
  uint32_t (*level)(uint32_t agent);
  void (*professions)(uint32_t agent, uint32_t *primary, uint32_t *secondary);
  uint32_t (*playerAgent)(uint32_t player);
  const char16_t *(*playerName)(uint32_t player);
  const char16_t *(*agentName)(uint32_t agent);
  const char16_t *(*gadgetName)(uint32_t agent);
  uint32_t (*itemOf)(uint32_t agent);
  const char16_t *(*itemName)(uint32_t item);
  uint32_t (*abbreviation)(uint32_t profession);  // a text id
};
// Null restores the real ones; returns the previous ones.
GmAgentLabelServices GmAgentLabelSetServices(const GmAgentLabelServices *services);
// The real entries, which null restores (start-up installs them).
const GmAgentLabelServices *GmAgentLabelDefaultServices();
