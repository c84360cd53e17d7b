// The damage monitor of the HUD ("DamageMonitor", child 14 of the game
// view): a column of entries, one per skill that recently hurt the
// player's character, each with the skill's icon and name and, from the
// second hit on, a hit counter. An entry fades a few seconds after its last
// hit (not while the pointer rests on its icon, nor while the character is
// dead) and is then free for the next skill.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  // Broadcast by the agent views: GmDamage.
  GM_MSG_DAMAGE = 0x1000000b,
  // Entry messages.
  GM_DMG_ENTRY_MSG_RESET = 70,
  GM_DMG_ENTRY_MSG_GET_AGE = 71,   // extra: float *
  GM_DMG_ENTRY_MSG_GET = 72,       // extra: GmDamage * {total, skill}
  GM_DMG_ENTRY_MSG_HIT = 73,
  GM_DMG_ENTRY_MSG_SET = 74,       // param: const GmDamage *
  // Entry text of the counter: "x%num1%".
  GM_DMG_TEXT_COUNTER = 55319,
};

enum : int32_t {
  GM_DMG_CHILD_LIST = 0,
  GM_DMG_ENTRY_CHILD_ICON = 0,
  GM_DMG_ENTRY_CHILD_NAME = 1,
  GM_DMG_ENTRY_CHILD_COUNTER = 2,
};

struct GmDamage {
  uint32_t amount;  // positive
  uint32_t skill;   // 0: no skill caused it
};

// Seconds after the last hit before an entry fades.
constexpr float GM_DMG_ENTRY_LINGER = 4.75f;

int32_t GmDmgMonitorProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const GmDamage *.
int32_t GmDmgEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// The defaults are the real entries; tests install fakes, null restores.
struct GmDmgMonitorServices {
  bool (*isObserver)();                  // MissionCliIsObserver
  bool (*playerDead)();                  // the controlled character's energy flag 0x10
  void (*addRecentSkill)(uint32_t skill);  // HelpGuideAddRecentSkill
};
const GmDmgMonitorServices *GmDmgMonitorSetServices(const GmDmgMonitorServices *services);
// The real entries, which null restores (start-up installs them).
const GmDmgMonitorServices *GmDmgMonitorDefaultServices();
const GmDmgMonitorServices &GmDmgMonitorSvc();
// The default of playerDead.
bool GmDmgMonitorPlayerDead();
