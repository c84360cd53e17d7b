// Two small HUD windows of the character's progress.
//
// The experience bar ("LevelProgress") shows how far the character has come
// towards the next step of experience, lies horizontally or vertically
// wherever the player puts it (8 % of its length thick, at least 4 px),
// targets the character when clicked, and after a level-up carries a
// button that invites the player to spend the new attribute points; the
// game view opens the deck dialog when it is used. The button lives as
// long as flag preference 49, which survives restarts.
//
// The announcement window is the floating dialog that shows one coded
// text the server sent, on a scrolling page; the next announcement
// replaces it.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Children of the experience bar.
enum : int32_t {
  GM_XP_BAR_BUTTON = 0,
  GM_XP_BAR_BAR = 1,
};

enum : uint32_t {
  GM_XP_PREF_LEVEL_UP = 49,     // flag preference: the button shows
  GM_XP_NOTIFY_SPEND = 6,       // to the parent: the button was used
  GM_XP_STAT_EXPERIENCE = 0,
  GM_XP_STAT_LEVEL = 9,
};

int32_t GmLevelProgressProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: the announcement's coded text.
int32_t GmAnnouncementProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam -------------------------------------------------------------------------
// The character client and the agent view the experience bar asks; the
// call-target key is the chat window's. Tests install fakes; null members
// keep the defaults.
struct GmXpBarServices {
  uint32_t (*stat)(uint32_t stat);  // CharCliGetStat
  uint32_t (*bounds)(uint32_t experience, uint32_t *start, uint32_t *term);  // CharCliExperienceGetSkillBounds
  uint32_t (*controlledAgent)();    // CharCliAgentGetControlled
  bool (*agentValid)(uint32_t agent);  // AvValidate
  void (*setTarget)(uint32_t agent);   // AvSetTarget
  bool (*callTargetKeyDown)();         // GmChatIsCallTargetKeyDown
  void (*callTarget)(uint32_t kind, uint32_t agent);  // CharCliCallTarget
};
// Returns the table installed before (the defaults when none was).
const GmXpBarServices *GmXpBarSetServices(const GmXpBarServices *services);
// The real entries, which null restores (start-up installs them).
const GmXpBarServices *GmXpBarDefaultServices();
const GmXpBarServices &GmXpBarSvc();
