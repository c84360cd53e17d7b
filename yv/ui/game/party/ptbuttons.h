// The party windows' small controls: the action buttons (remove the
// selected member, leave, open the party search), the join panel that
// accepts or declines a received invitation. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  PARTY_BUTTON_REMOVE = 0,
  PARTY_BUTTON_LEAVE = 1,
  PARTY_BUTTON_JOIN_BATTLE = 2,
  PARTY_BUTTON_SEARCH = 3,
  PARTY_BUTTON_TYPES = 4,
  // Messages of the action button: 81 stores a selection (PartySelection *),
  // 82 runs the action.
  PARTY_BUTTON_MSG_SELECTION = 81,
  PARTY_BUTTON_MSG_ACTIVATE = 82,
  // Notifications: 9 before an action, 10 after the button's state changed.
  PARTY_BUTTON_NOTIFY_ACTION = 9,
  PARTY_BUTTON_NOTIFY_UPDATED = 10,
  // Join panel: 6 with a: 1 when it lists invitations, 0 when none.
  PT_JOIN_NOTIFY_COUNT = 6,
};

// Create param: the type.
int32_t PtButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtJoinPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The redirect dialog of the game view: the leader's button that follows a
// redirect, or the text that the leader decides.
int32_t PtRedirectProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  // The tooltip text id an action button shows (tests and hosts).
  PARTY_BUTTON_MSG_GET_TOOLTIP = 0x7ffffff3,  // extra: uint32_t *
  // Children of the join panel.
  PT_JOIN_CHILD_VIEW = 0,
  PT_JOIN_CHILD_ACCEPT = 1,
  PT_JOIN_CHILD_DECLINE = 2,
  // Children of the redirect dialog.
  PT_REDIRECT_CHILD_BUTTON = 0,
  PT_REDIRECT_CHILD_TEXT = 1,
};

// ---- Seam ------------------------------------------------------------------
// What the buttons ask the party and character clients; a null member keeps
// the default.
struct PtButtonServices {
  bool (*isLeader)();                   // PartyCliIsLeader
  bool (*isLocked)();                   // PartyCliIsMembershipLocked
  uint32_t (*ownMembers)();             // players, henchmen and heroes of the own party
  void (*kickHenchman)(uint32_t agent);
  void (*kickHero)(uint32_t hero);      // CharCliHeroKickFromParty; 38 kicks all
  uint32_t (*activeHero)(uint32_t agent);  // the hero of an activated hero agent, 0 none
  void (*cancelInvite)(uint32_t party);
  void (*kickPlayer)(uint32_t player);
  void (*leave)();
  void (*acceptInvite)(uint32_t party);
  void (*declineInvite)(uint32_t party);
  void (*redirect)();                   // follow the redirect (party message 166)
  void (*setReady)(bool ready);         // PartyCliSetReady
  bool (*isReady)(uint32_t player);     // PartyCliIsPlayerReady of the own party
  uint32_t (*recentCaller)();           // the player who called a target last, 0 none
  bool (*agentValid)(uint32_t agent);   // AvValidate
  void (*setTarget)(uint32_t agent);    // AvSetTarget
};
const PtButtonServices *PtButtonSetServices(const PtButtonServices *services);
// The table in force, with every member filled.
const PtButtonServices &PtButtonSvc();
// The real entries, which null restores (start-up installs them).
const PtButtonServices *PtButtonDefaultServices();

// ---- Image buttons ---------------------------------------------------------
enum : uint32_t {
  // Art of the party windows' image buttons.
  PT_ART_MODE = 293027,         // 6 images 22 x 22 in 128 x 64
  PT_ART_INVITE = 301079,       // 21 images 22 x 22 in 256 x 64
  PT_ART_HIGHLIGHT = 152636,    // 32 x 32
  PT_ART_COMMANDER = 229442,    // 2 images 20 x 20 in 64 x 32
  PT_ART_COMMANDER_HIGHLIGHT = 134700,
  PT_ART_READY_BACKGROUND = 293022,  // 3 images 24 x 24 in 64 x 64
  PT_ART_ASSIST = 93156,             // 4 images 32 x 16 in 64 x 32
  // The mode panel: children 0 (mode 1) and 1 (mode 0) and the text 2;
  // message 70 refreshes it.
  PT_MODE_MSG_REFRESH = 70,
  PT_MODE_CHILD_TEXT = 2,
  // The invite button tells its parent 9 when pressed (or sent 82).
  PT_INVITE_NOTIFY_PRESSED = 9,
  PT_INVITE_MSG_ACTIVATE = 82,
  // The commander button notifies CTL_BTN_NOTIFY_CHECKED / _UNCHECKED.
};

// Create param: the mode value (0 or 1).
int32_t PtModeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtModePanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtInviteButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A check button that opens or closes a hero's or pet's commander; its
// caption is the commander's number.
int32_t PtCommanderButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- The player entry's ready menu and assist button -----------------------
enum : uint32_t {
  // Entries of the ready menu.
  PT_READY_ITEM_READY = 1,
  PT_READY_ITEM_NOT_READY = 2,
  // The ready button redraws and retitles itself when told the state changed.
  PT_READY_MSG_REFRESH = 0x7ffffff4,
  // The assist button: 81 answers the right-side bit (extra: uint32_t *),
  // 82 sets it, 83 sets the highlight (this player called last).
  PT_ASSIST_MSG_GET_RIGHT = 81,
  PT_ASSIST_MSG_SET_RIGHT = 82,
  PT_ASSIST_MSG_SET_HIGHLIGHT = 83,
};
// The image a draw kind of the ready menu takes (UI_DROPMENU_ART_*; item 0
// is the button, 1 and 2 the entries); -1 none.
int32_t PtReadyImage(uint32_t kind, uint32_t item, bool enabled, bool ready);
uint32_t PtAssistImage(bool highlighted, bool right);
// Is a caption of that length drawn in that state?
bool PtAssistShowsCaption(uint32_t state, uint32_t captionLength);
// The drop menu's button (create it through UiCtlDropMenuCreate) and the
// icon of its entries (icon param: the item).
int32_t PtReadyButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtReadyIconProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtAssistButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
