// Inside the effects monitor: what the monitor and its icon controls share.
#pragma once

#include <cstdint>

#include "yv/ui/game/gmskeffect.h"

enum : uint32_t {
  // UI messages the strip reads.
  GM_EFFECT_UI_BUFF_TARGET_ADDED = 0x10000055,    // {agent, const CharCliBuffTarget *}
  GM_EFFECT_UI_BUFF_TARGET_EXTENDED = 0x10000056, // {buff id, rank, seconds}
  GM_EFFECT_UI_BUFF_TARGET_REMOVED = 0x10000057,  // the buff id
  GM_EFFECT_UI_BUFF_SOURCE_ADDED = 0x10000062,    // {agent, const CharCliBuffSource *}
  GM_EFFECT_UI_BUFF_SOURCE_REMOVED = 0x10000063,  // {agent, buff id}
  GM_EFFECT_UI_COUNTER = 0x10000046,              // {agent, ...}
  GM_EFFECT_UI_MORALE = 0x10000047,               // {agent, ...}
  GM_EFFECT_UI_MISSION_COUNTERS = 0x1000006C,     // {A, B}
  GM_EFFECT_UI_MISSION_NOTICE = 0x10000154,
  GM_EFFECT_UI_PREF_FLAG = 0x1000013F,            // {flag number, value}

  // Tooltips show while this flag preference is clear.
  GM_EFFECT_PREF_NO_TIPS = 51,
  // Call-target kinds of the icons.
  GM_EFFECT_CALL_SKILL = 8,
  GM_EFFECT_CALL_MISSION = 4,
  GM_EFFECT_CALL_COUNTER = 6,
  GM_EFFECT_CALL_MORALE = 7,
  // The skill type whose skills the help guide does not note.
  GM_EFFECT_SKILL_TYPE_UNNOTED = 8,
  GM_EFFECT_MORALE_NEUTRAL = 100,
};

// The create record of a skill effect icon.
struct GmEffectSkillCreate {
  uint32_t agent;
  uint32_t skill;
};
// The create record of an upkeep icon.
struct GmEffectUpkeepCreate {
  uint32_t sourceAgent;
  const CharCliBuffSource *source;
};

// A buff timed for seconds starts blinking this long before it ends, and
// blinks again after each step: faster towards the end.
float GmEffectBlinkLead(float seconds);
float GmEffectBlinkStep(float duration, float nextBlink);

// A word of the current map's mission record; 0 outside the maps.
uint32_t GmEffectMissionWord(uint32_t word);

// The text the morale icon shows for a morale value ("-10%", "+15%").
void GmEffectFormatMorale(char16_t out[16], uint32_t morale);
