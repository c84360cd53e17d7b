// Character data: the rules shared by the character client, character
// creation and the UI. The appearance word packs a character's eight
// appearance choices; the value table is a 21-step cost ladder; attribute
// ranks cost points; skill points follow from experience. A pool is a
// value that changes with time, evaluated when it is read or changed; the
// character client keeps three per agent. UI and game thread only.
#pragma once

#include <cstdint>

#include "yv/const/programmer/programmer.h"

// ---------------------------------------------------------------------------
// Appearance word (slots CHAR_APPEARANCE_*)

enum : uint32_t {
  CHAR_APPEARANCE_SLOTS = CHAR_APPEARANCES,
};

// The slot's value, cut to the slot's width, in its place in the word.
uint32_t CharDataAppearanceEncodeSlot(uint32_t slot, uint32_t value);
uint32_t CharDataAppearanceDecodeSlot(uint32_t slot, uint32_t word);

// Entry index of the cost ladder; 21 and above give the last, 1000.
uint32_t CharDataGetValueTable(uint32_t index);

// ---------------------------------------------------------------------------
// Attribute ranks and experience

enum : uint32_t {
  CHAR_ATTRIB_RANK_MAX = 12,
};

// Points paid for the last rank bought at `level` (0 at rank 0).
int32_t CharDataAttribGetCost(uint32_t level);
// Points for the next rank; -1 at the top rank.
int32_t CharDataAttribGetNextCost(uint32_t level);
// Experience needed for a number of skill points.
uint32_t CharDataExperienceGetSkillRequirement(uint32_t skills);
// The skill points `experience` reaches, with the experience of those
// points and of the next one.
uint32_t CharDataExperienceGetSkillBounds(uint32_t experience, uint32_t *low, uint32_t *high);

// ---------------------------------------------------------------------------
// Pools. Times are agent milliseconds; values never rise above max, and a
// positive value degenerates to 0 and no further.

struct CharPool {
  float value;  // at `time`
  float max;
  float regen;  // change per second
  uint32_t time;
};

void CharPoolInit(CharPool *pool);
// Evaluates at t and stores the result.
float CharPoolUpdate(CharPool *pool, uint32_t t);
float CharPoolGetValue(const CharPool *pool, uint32_t t);
// value = base + amount at t; with clampLow bounded as an evaluation from
// base, else bounded only by max.
float CharPoolAdd(CharPool *pool, uint32_t t, float base, float amount, bool clampLow);
// fraction <= 1 (asserted).
void CharPoolSetFraction(CharPool *pool, uint32_t t, float fraction);
void CharPoolSetValue(CharPool *pool, uint32_t t, float value);
// range > 0 (asserted). 0 when the maximum is unchanged, else 1; adjust
// moves the value with the maximum.
uint32_t CharPoolSetRange(CharPool *pool, uint32_t t, uint32_t range, bool adjust);
// 0 when the rate is unchanged, else 1.
uint32_t CharPoolSetRegen(CharPool *pool, uint32_t t, float rate);

// ---------------------------------------------------------------------------
// Per-agent pools, changed by the server's messages. Values from the server
// that the pool rules would assert on are dropped with a log line.

struct CharCliAgentPools {
  CharPool health;
  CharPool second;
  CharPool energy;
  uint32_t flags;  // status; CHAR_STATUS_DEAD
};

void CharCliAgentPoolsInit(CharCliAgentPools *pools);
// The agent's pools in the current character client, grown on demand;
// agent ids come capped from the message handler (asserted).
CharCliAgentPools *CharCliAgentPoolsGet(uint32_t agent);
void CharCliAgentPoolsSetSecond(CharCliAgentPools *pools, uint32_t t, float a, float b);
void CharCliAgentPoolsSetStatus(CharCliAgentPools *pools, uint32_t t, uint32_t flags);
// Character events of the integer and float kinds; other types leave the
// pools alone.
void CharCliAgentPoolsOnIntEvent(CharCliAgentPools *pools, uint32_t t, uint32_t type, uint32_t value);
void CharCliAgentPoolsOnFloatEvent(CharCliAgentPools *pools, uint32_t t, uint32_t type, float x);

struct CharRecvCall;
// The server's second-pool message (158) and status messages (241, 242)
// at agent time t; false for any other message. The status messages are
// left to the agent view as well (false after the pools took them).
bool CharCliAgentPoolsRecv(const CharRecvCall *call, uint32_t t);
