// The small floating windows in which the player chooses a skill the game
// offers: capturing one from defeated bosses ("DlgSkillCapture"), placing
// a newly learned one on a bar slot ("DlgSkillPlace") and picking the
// skill a tome teaches ("SkillTome"). The game view opens them from its
// floating-dialog table with the record of the message that asked.
//
// The records come from the server: counts, professions and ids outside
// their ranges are logged and the window closes itself instead of
// stopping the client.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

class CBitArray;

// ---- Create records -------------------------------------------------------------

// The capture window's: the bosses defeated and the skills they offer (the
// character client's list pair, bosses first).
struct GmSkCaptureCreate {
  uint32_t bossCount;
  const uint32_t *bosses;  // agent ids
  uint32_t skillCount;
  const uint32_t *skills;
};

// The place window's: {skill, agent, owned}.
struct GmSkPlaceCreate {
  uint32_t skillId;
  uint32_t agent;
  uint32_t owned;  // 1: the character has the skill (not just the account)
};

// The tome window's: {tome item, profession, elite}.
struct GmSkTomeCreate {
  uint32_t tomeItemId;
  uint32_t profession;
  uint32_t elite;
};

// ---- Child codes -----------------------------------------------------------------

enum : int32_t {
  GM_SK_CAPTURE_CHILD_CAPTURE = 0,
  GM_SK_CAPTURE_CHILD_CANCEL = 1,
  GM_SK_CAPTURE_CHILD_BOSSES = 2,
  GM_SK_CAPTURE_CHILD_LIST = 3,
  GM_SK_CAPTURE_CHILD_TEXT = 4,
  GM_SK_CAPTURE_CHILD_STATUS = 5,

  GM_SK_PLACE_CHILD_TITLE = 0,
  GM_SK_PLACE_CHILD_LEARNED = 1,
  GM_SK_PLACE_CHILD_INFO = 2,
  GM_SK_PLACE_CHILD_NO_ROOM = 3,
  GM_SK_PLACE_CHILD_LATER = 4,
  GM_SK_PLACE_CHILD_EQUIP = 5,
  GM_SK_PLACE_CHILD_CANCEL = 6,
  GM_SK_PLACE_CHILD_BORDER = 7,
  GM_SK_PLACE_CHILD_MARKER = 8,
  GM_SK_PLACE_CHILD_ICON_FIRST = 9,  // + bar slot 0 to 7

  GM_SK_TOME_CHILD_LEARN = 0,
  GM_SK_TOME_CHILD_CANCEL = 1,
  GM_SK_TOME_CHILD_LIST = 2,
  GM_SK_TOME_CHILD_TEXT = 3,
};

// Status texts of the capture window.
enum : uint32_t {
  GM_SK_CAPTURE_TEXT_CHOOSE = 865,
  GM_SK_CAPTURE_TEXT_ALL_KNOWN = 866,
  GM_SK_CAPTURE_TEXT_NONE = 867,
};

// ---- Windows ---------------------------------------------------------------------

int32_t GmSkCaptureProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmSkPlaceProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A bar slot of the place window: a skill image that grows under the mouse.
int32_t GmSkPlaceIconProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmSkTomeProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seams -----------------------------------------------------------------------

// The character, account and item clients the windows ask and tell. The
// defaults are those clients; a null table puts them back. Returns the
// previous table.
struct GmSkChoiceServices {
  uint32_t (*controlledAgent)();
  const char16_t *(*agentName)(uint32_t agent);
  uint32_t (*primaryProfession)(uint32_t agent);
  uint32_t (*secondaryProfession)(uint32_t agent);
  uint32_t (*professionName)(uint32_t profession);  // text id
  uint32_t (*skillCopies)(uint32_t skill);
  void (*barSlot)(uint32_t agent, uint32_t hotKey, uint32_t *skill, uint32_t *copy);
  const CBitArray &(*skillUnlocks)();
  void (*capture)(uint32_t skill);
  void (*captureCancel)();
  void (*placeSelect)(uint32_t slot);  // 0xFFFFFFFF: declined
  void (*useTome)(uint32_t item, uint32_t skill);
};
const GmSkChoiceServices *GmSkChoiceSetServices(const GmSkChoiceServices *services);
// The real entries, which null restores (start-up installs them).
const GmSkChoiceServices *GmSkChoiceDefaultServices();
const GmSkChoiceServices &GmSkChoiceSvc();

// The skill tooltip the place window's slot icons show, created with
// {skill, 0, 0, agent, 0}; the default, put back by null, is the game's
// skill tooltip. Returns the previous one.
FrameProc GmSkChoiceSetTipProc(FrameProc proc);
