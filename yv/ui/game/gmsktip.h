// The skill tooltip: a skill's name, a row of its costs and times, and its
// description at the rank a window asks for, with an optional hint naming
// the key that lets a hero use the skill again or not. A window attaches
// it with FrameSetTooltip(frame, 0, GmTipSkillProc, &create, 20); the tip
// keeps its description current while it shows.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The create record, copied by the toolkit.
struct TipSkillMsgCreate {
  enum : uint32_t {
    FLAG_SHOW_DISABLE_AI_HINT = 0x1,
    FLAG_SHOW_ENABLE_AI_HINT = 0x2,
  };
  uint32_t skillId;  // not 0
  uint32_t m_tipSkillFlags;
  uint32_t m_powerType;  // GM_TIP_SKILL_POWER_...
  uint32_t agentId;      // whose rank counts (GM_TIP_SKILL_POWER_AGENT)
  uint32_t rank;         // GM_TIP_SKILL_POWER_RANK
};
static_assert(sizeof(TipSkillMsgCreate) == 20);

// Which rank the description shows.
enum : uint32_t {
  GM_TIP_SKILL_POWER_AGENT = 0,  // the agent's own, followed as it changes
  GM_TIP_SKILL_POWER_RANGE = 1,  // the whole range
  GM_TIP_SKILL_POWER_RANK = 2,   // the record's rank
};

// Children: the stat icons take their stat type as child code.
enum : int32_t {
  GM_TIP_SKILL_CHILD_STAT_TERM = 10,
  GM_TIP_SKILL_CHILD_DESCRIPTION = 11,
  GM_TIP_SKILL_CHILD_TITLE = 12,
};

enum : uint32_t {
  GM_TIP_SKILL_TEXT_DISABLE_AI_HINT = 54515,
  GM_TIP_SKILL_TEXT_ENABLE_AI_HINT = 56680,
  GM_TIP_SKILL_KEY_TOGGLE_AI = 208,  // the command key the hint names
};

int32_t GmTipSkillProc(const FrameMsgHdr *hdr, void *param, void *extra);
