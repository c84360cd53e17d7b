// The effects monitor: a strip of icons for one agent, one icon control per
// effect, kept in a fixed group order. Each icon pops in when it arrives or
// moves; timed skill effects count down and blink before they run out. In
// its normal mode the strip shows the effects on the agent (the character
// client's buff targets, the mission status, the agent's counter and its
// morale); in upkeep mode the enchantments the agent maintains on others
// (its buff sources).
//
// Buff and skill ids come from the server: ids past the child codes (or
// the skill table) and skill 0 are logged and ignored, as is a second
// upkeep icon for one buff. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

class CBitArray;
struct ConstMissionClientData;
struct CharCliBuffSource;
struct CharCliBuffTarget;

// Monitor styles.
enum : uint32_t {
  GM_EFFECT_STYLE_FILL = 0x1000,     // measure answers the whole available size
  GM_EFFECT_STYLE_UPKEEP = 0x2000,   // the buffs the agent maintains
  GM_EFFECT_STYLE_COMPACT = 0x4000,  // small pop-in, plain texts, narrow tips
};

// Monitor messages.
enum : uint32_t {
  GM_EFFECT_MSG_SET_AGENT = 70,     // param: the agent id (0: none)
  GM_EFFECT_MSG_SET_ICON_MAX = 71,  // param: const float * largest icon side
};

// Icon control messages and notifications.
enum : uint32_t {
  GM_EFFECT_ICON_MSG_POP_IN = 70,
  GM_EFFECT_ICON_MSG_PLACEMENT = 71,  // param: GM_EFFECT_PLACE_* bits
  GM_EFFECT_SKILL_MSG_ADD = 72,       // param: const CharCliBuffTarget * of the icon's skill
  GM_EFFECT_NOTIFY_ACTIVATE = 6,      // sort the icon again and pop it in when it moved
  GM_EFFECT_NOTIFY_REMOVE = 7,        // destroy the icon
};

// Child codes of the monitor. Codes from CTL_EFFECT_UPKEEP_TERM on are no
// icons: layout, measure, sorting and placement pass them by.
enum : int32_t {
  CTL_EFFECT_MISSION = 1,
  CTL_EFFECT_COUNTER = 2,
  CTL_EFFECT_MORALE = 3,
  CTL_EFFECT_SKILL_FIRST = 4,  // + skill id
  CTL_EFFECT_SKILL_TERM = 0x1000004,
  CTL_EFFECT_UPKEEP_FIRST = 0x1000004,  // + buff id
  CTL_EFFECT_UPKEEP_TERM = 0x2000004,
};

// Placement flags of the monitor, sent to its icons for their tooltips.
enum : uint32_t {
  GM_EFFECT_PLACE_RIGHT = 0x1,  // centre x in the right half of the root
  GM_EFFECT_PLACE_LOW = 0x2,    // centre y in the lower half
  GM_EFFECT_PLACE_TALL = 0x4,   // taller than wide
};

// Sort groups, kept in each icon's user value: mission 0, morale 1,
// counter 2, upkeep 3, skill effects 4 to 13 by type; UNSORTED until the
// icon is sorted, and for a skill type no group takes.
enum : uint32_t { GM_EFFECT_GROUP_UNSORTED = 14 };

// The skill that marks a map whose mission status the strip shows.
constexpr uint32_t GM_EFFECT_SKILL_MISSION = 1912;
// The skill whose effect is called out as a target call.
constexpr uint32_t GM_EFFECT_SKILL_CALL_TARGET = 2854;
constexpr float GM_EFFECT_ICON_MAX = 52;

enum : uint32_t {
  GM_EFFECT_ART_MISSION = 0x01047DA3,  // 128 x 64, two 56 x 56 pictures
  GM_EFFECT_ART_COUNTER = 0x0102F58E,
  GM_EFFECT_ART_MORALE_BOOST = 0x010080E8,
  GM_EFFECT_ART_MORALE_PENALTY = 0x010080E9,
};

int32_t GmEffectMonitorProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The icon controls the monitor makes.
int32_t GmEffectSkillProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmEffectUpkeepProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmEffectMissionProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmEffectCounterProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmEffectMoraleProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The sort group of an icon's code; GM_EFFECT_GROUP_UNSORTED (logged) for
// a skill whose type no group takes. Codes that are no icons assert.
uint32_t GmEffectGroupOfCode(int32_t code);

// The current map's mission as the mission icon shows it: whether it can
// still be completed, whether it is judged by medals, and whether it is
// complete. All false outside mission maps and for map types the icon does
// not know (logged).
void GmEffectGetMissionState(bool *missionCanBeCompleted, bool *missionUsesMedals,
                             bool *missionIsComplete);

// ---- The pop-in floater's create record ------------------------------------------
// Keys are {time, curve, value}; the floater adds the times up.
struct GmEffectFloaterKey {
  float time;
  uint32_t curve;
  float value;
};
struct GmEffectFloaterPivotKey {
  float time;
  uint32_t curve;
  float x, y;
};
struct GmEffectFloaterCreate {
  HGrModel iconModel;  // the floater takes its own reference
  float texRect[4];
  float scale[2];
  const GmEffectFloaterKey *opacity;
  uint32_t opacityKeys;
  const GmEffectFloaterPivotKey *pivot;
  uint32_t pivotKeys;
  const GmEffectFloaterKey *size;
  uint32_t sizeKeys;
};
// The floater tells its parent that its animation ended.
enum : uint32_t { GM_EFFECT_FLOATER_NOTIFY_DONE = 6 };

// The upkeep tooltip's create record.
struct GmEffectUpkeepTipCreate {
  uint32_t buffId;
  uint32_t skill;
  uint32_t targetAgent;
};

// ---- Seam -------------------------------------------------------------------------
// What the strip reads and asks. The defaults are the character client, the
// mission client, the agent view, the help guide, the effect floater and
// the upkeep info. The call-target key is the game view input's. Tests install fakes; null members keep the
// defaults.
struct GmEffectServices {
  const CharCliBuffSource *(*buffEnumSource)(uint32_t agent, uint32_t *cursor);
  const CharCliBuffTarget *(*buffEnumTarget)(uint32_t agent, uint32_t *cursor);
  uint32_t (*counterValue)(uint32_t agent);  // 0: none
  uint32_t (*morale)(uint32_t agent);        // percent; 0 for an agent never reported
  uint32_t (*missionCounterA)();
  uint32_t (*missionCounterB)();
  uint32_t (*missionId)();
  const ConstMissionClientData *(*missionData)(uint32_t map);  // null past the maps
  const CBitArray *(*missionBitsA)();
  const CBitArray *(*missionBitsB)();
  uint32_t (*missionStateAlt)(uint32_t map);
  uint32_t (*controlledAgent)();
  const char16_t *(*agentName)(uint32_t agent);  // literal or coded
  bool (*agentValid)(uint32_t agent);
  void (*setTarget)(uint32_t agent);
  void (*callTarget)(uint32_t kind, uint32_t agent);
  void (*dropOnAgent)(uint32_t agent, uint32_t skill);
  void (*cancel)(uint32_t buffId);
  void (*drop)(uint32_t sourceAgent, uint32_t buffId);
  uint32_t (*prefFlag)(uint32_t pref);
  uint32_t (*nowMs)();  // the clock of the buff records' start times
  void (*addRecentSkill)(uint32_t skill);
  FrameProc floaterProc;    // given a GmEffectFloaterCreate
  FrameProc upkeepTipProc;  // given a GmEffectUpkeepTipCreate
};
// Returns the table installed before (the defaults when none was).
const GmEffectServices *GmEffectSetServices(const GmEffectServices *services);
// The real entries, which null restores (start-up installs them).
const GmEffectServices *GmEffectDefaultServices();
const GmEffectServices &GmEffectSvc();
