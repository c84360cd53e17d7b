// The game view as the HUD's switchboard: the UI messages of the service
// clients and game windows that the view subscribes to, each turned into a
// HUD action (a window, a notice, a chat line, the camera, a screen
// effect). UI thread only; broadcasts are synchronous.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_MSG_CHAT_LINE = 0x1000007e,  // {kind, coded text}
  GM_MSG_OVERLAY = 0x1000001f,
  GM_MSG_STATE_EFFECT = 0x10000034,  // {kind, strength (f32)}
  GM_MSG_SHAKE_AT_AGENT = 0x10000072,  // {strength, duration (f32), agent}
  GM_MSG_SHAKE_AT_POINT = 0x10000073,  // {strength, duration, x, y (f32)}
  GM_MSG_SHELL_PROMOTION = 0x1000017e,
  GM_MSG_NOTICE = 0x100000a0,
  GM_MSG_AGENT_LINE = 0x1000007f,
};

// Children of the view the switchboard creates.
enum : int32_t {
  CONTROL_BOOK = 10,
  CONTROL_CREDITS = 5,
  CONTROL_REDIRECT = 90,
  CONTROL_SKILL_PANEL = 2,
  CONTROL_SKILL_DIALOG = 3,
  CONTROL_PROMOTION = 270,
  CONTROL_UNLOCK_BLURB = 97,
};

enum : uint32_t {
  GM_PROMOTION_OFFER_NONE = 132,
  GM_PROMOTIONS = 10,
};

// Child codes of the view's agent texts (+ agent or speaker id).
enum : int32_t {
  CONTROL_ERROR_LINE = 4,
  CONTROL_AGENT_TEXT_FIRST = 0x1000000,
  CONTROL_SPEECH_FIRST = 0x2000000,
  CONTROL_NAME_TEXT_FIRST = 0x3000000,
};

// The record of 0x100001b5: whether the template's dialog is open.
struct GmTemplateShownQuery {
  uint32_t templ;
  uint32_t shown;  // out
};

// Subscribes the view to every message of the switchboard.
void GmViewMsgSubscribe(uint32_t view);
// 1 when the message is the switchboard's.
int32_t GmViewMsgDispatch(uint32_t view, uint32_t msgId, void *param);
// The switchboard's view timers; true when timerId was one of them.
bool GmViewMsgOnTimer(uint32_t view, uint32_t timerId);

// How many messages the switchboard answers (its table's rows).
uint32_t GmViewMsgCount();

// The examine mode of game masters: while it is on, each new target is
// examined.
bool GmViewMsgExamineMode();

// The promotion notice (child 270 of the view): create argument {kind,
// record}, kind 0 a promotion ended, 1 one running, 2 one counting down.
int32_t GmPromotionProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Its text for the offer kind (GM_PROMOTION_OFFER_NONE for none), as a
// coded string in the text module's scratch.
const char16_t *GmPromotionBuildText(uint32_t msgKind, uint32_t offerKind, uint32_t promotion,
                                     float remainingSeconds, uint32_t endTime, bool flag);

// The floating dialogs of the view.
uint32_t GmViewDialogShow(uint32_t view, uint32_t dialog, bool show, const void *createArg);
void GmViewDialogToggle(uint32_t view, uint32_t dialog, const void *createArg);
void GmViewDialogCloseNpc(uint32_t view);

// ---- Seam ------------------------------------------------------------------------
// The service clients the switchboard asks and tells besides the view's own
// services. The defaults are the real entries; tests install a recording
// table, null restores the defaults.
struct GmViewMsgHost {
  bool (*isGameMaster)();
  void (*sendChatText)(const char16_t *text, uint32_t target);
  uint32_t (*target)();
  bool (*agentValid)(uint32_t agent);
  uint32_t (*agentPlayerId)(uint32_t agent);
  const char16_t *(*agentName)(uint32_t agent);
  void (*camLookAtAgent)(uint32_t agent);
  void (*setPrefFlag)(uint32_t pref, uint32_t value);
  void (*avShowAll)();

  // Items: flags, type, formula and tool kind of a valid item.
  bool (*itemValid)(uint32_t item);
  uint32_t (*itemFlags)(uint32_t item);
  uint32_t (*itemType)(uint32_t item);
  uint32_t (*itemFormula)(uint32_t item);
  uint32_t (*itemTool)(uint32_t item);
  uint32_t (*itemBagSlot)(uint32_t item);
  uint32_t (*itemInventory)(uint32_t item);
  const char16_t *(*itemName)(uint32_t item);
  void (*itemIconChanged)(uint32_t item);
  void (*salvageCancel)();
  void (*salvageConfirm)();
  void (*salvageItem)();
  void (*upgradeSelectTarget)(uint32_t inventory, uint32_t item);
  void (*upgradeItem)(uint32_t kind, uint32_t item);

  // Trade and party.
  bool (*tradeCancel)();
  void (*tradeRequest)(uint32_t agent);
  bool (*partyIsLeader)();
  bool (*partyIsActive)();
  // The players of the local party, up to max.
  uint32_t (*partyPlayers)(uint32_t *players, uint32_t max);
  bool (*friendAddRecent)(uint32_t player, uint32_t category);
  const char16_t *(*partySearchName)(uint32_t searchId);  // null: no entry
  void (*errorBox)(uint32_t view, const char16_t *text, bool flagged);

  // Account and character.
  const char16_t *(*challengeName)(uint32_t challenge);
  uint32_t (*featureUnlockType)(uint32_t feature);
  uint32_t (*unlockCount)(uint32_t unlockType);
  uint32_t (*unlockName)(uint32_t unlockType);
  uint32_t (*firstPromotion)();
  uint32_t (*statValue)(uint32_t stat);
  const char16_t *(*guildPlayerName)();

  // The queued notices the view hands to its queues: the notify text, the
  // hint, the unlock blurb and NPC speech. Null while their windows are not
  // in this build: then nothing is queued.
  FrameProc notifyEntryProc;
  FrameProc hintEntryProc;
  FrameProc unlockEntryProc;
  FrameProc npcSpeechEntryProc;
};
const GmViewMsgHost *GmViewMsgSetHost(const GmViewMsgHost *host);
// The real entries, which null restores (start-up installs them).
const GmViewMsgHost *GmViewMsgDefaultHost();
const GmViewMsgHost &GmViewMsgGetHost();
