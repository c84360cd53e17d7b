// The game view's floating dialogs: the windows (inventory, quest log,
// guild, map, templates, vendor, trade, commanders and the rest) that the
// view creates on demand as its own children. One table lists them; a
// dialog's index into it is its identity across the game UI and its child
// code under the view is GM_VIEW_DIALOG_CODE_FIRST + index. A dialog's open
// state and placement live in its window preference and bring it back the
// next time the view is created. Also here: the start-menu entries that
// open them, the party window's toggles, and the view's answers to the
// vendor, trade and commander messages and to the dialogs' notifications.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_VIEW_DIALOGS = 57,
  GM_VIEW_DIALOG_CODE_FIRST = 18,
  GM_VIEW_DIALOG_CODE_LAST = GM_VIEW_DIALOG_CODE_FIRST + GM_VIEW_DIALOGS - 1,
  GM_VIEW_TEMPLATE_DIALOGS = 7,
  GM_START_MENU_TYPES = 17,

  // Dialog indices the view itself names.
  DLG_AGENT_COMMANDER_FIRST = 0,  // + commander slot
  DLG_ATTRIBUTES = 8,
  DLG_DECK_BUILDER = 10,
  DLG_FEAT_BOARD = 12,
  DLG_FRIENDS = 13,
  DLG_GUILD = 14,
  DLG_HELP_GUIDE = 16,
  DLG_INVENTORY = 17,
  DLG_INV_ACCOUNT = 18,
  DLG_INV_AGGREGATE = 19,
  DLG_INV_EQUIP_SET = 21,
  DLG_MAP_WINDOW = 23,
  DLG_NPC_INTERACT = 25,
  DLG_OBSERVE_SELECT = 26,
  DLG_PARTY_SEARCH = 29,
  DLG_PET_COMMANDER_PLAYER = 30,
  DLG_PET_COMMANDER_HERO_FIRST = 31,  // + commander slot
  DLG_PVP_ITEM_CREATE = 38,
  DLG_QUEST = 39,
  DLG_SCORE_CHART = 41,
  DLG_SELECT_MISSION = 42,
  DLG_TRADE = 53,
  DLG_VENDOR = 54,
  DLG_VENDOR_NPC = 55,
};

// UI messages the dialogs' part of the view answers.
enum : uint32_t {
  GM_MSG_HERO_COMMANDER_CLOSE = 0x10000197,   // hero id
  GM_MSG_HERO_COMMANDER_OPEN = 0x10000198,    // hero id
  GM_MSG_HERO_COMMANDER_TOGGLE = 0x10000199,  // hero id
  GM_MSG_PET_COMMANDER_CLOSE = 0x100001aa,    // pet agent
  GM_MSG_PET_HANDLED_QUERY = 0x100001ac,      // pet agent; extra: bool * set by a window of it
  GM_MSG_PET_COMMANDER_OPEN = 0x100001ad,     // pet agent
  GM_MSG_PET_COMMANDER_TOGGLE = 0x100001af,   // pet agent
  GM_MSG_START_MENU_QUIT = 0x1000016c,
  GM_MSG_START_MENU_OPTIONS = 0x1000016d,
};

// Codes of the view's own windows that the dialogs' part drives.
enum : int32_t {
  GM_VIEW_CODE_STOP_OBSERVING = 87,
  GM_VIEW_CODE_PARTY = 89,
  GM_VIEW_CODE_PET_COMMANDER_FIRST = GM_VIEW_DIALOG_CODE_FIRST + DLG_PET_COMMANDER_PLAYER,
  GM_VIEW_CODE_PET_COMMANDER_LAST = GM_VIEW_CODE_PET_COMMANDER_FIRST + 7,
};

// ---- Opening and closing ---------------------------------------------------------

// show false: remembers it closed (where the row remembers) and destroys
// it; returns 0. show true: an open dialog without createArg is brought to
// the front; with createArg it is made anew, createArg reaching its class
// with the create message. Returns the dialog's frame, 0 when it could not
// be made. A dialog index past the table is a failed assertion.
uint32_t GmViewDialogShow(uint32_t view, uint32_t dialog, bool show, const void *createArg);
void GmViewDialogToggle(uint32_t view, uint32_t dialog, const void *createArg);
// The dialog's frame when it is open, else 0.
uint32_t GmViewDialogGetFrame(uint32_t view, uint32_t dialog);
// Closes the NPC pair (the conversation and the NPC's vendor).
void GmViewDialogCloseNpc(uint32_t view);
// Asks every open dialog but the trade window to close (a dialog may
// refuse), then collapses the chat window.
void GmViewDialogCloseAll(uint32_t view);
// The dialog of a template kind (0 to 6).
uint32_t GmViewDialogFromTemplate(uint32_t templateIndex);

// Runs a start-menu entry (0 to 16) when the start menu has it available
// here: opens or closes its dialog, or does the entry's other action.
void GmViewDialogRunStartMenu(uint32_t view, uint32_t type);

// The party window (child 89): opens it when there is a party to show and
// brings it to the front when open; in outposts an open one closes.
void GmViewPartyToggle(uint32_t view);
// An observer's party window shows and hides through its game-state bit,
// with every party frame the observer has spawned.
void GmViewPartyObserverToggle(uint32_t view);

// ---- What the view hands over -----------------------------------------------------

// At creation, after the HUD: subscribes the view to the dialogs' messages
// and reopens the dialogs that were open when the game was left.
void GmViewDialogOnCreate(uint32_t view);
// Frame messages of the view: a dialog's notification (46 from a dialog's
// code), the key remap broadcast (63) and the placement notice
// (0x10000083). True when the message is consumed; *result is the answer.
bool GmViewDialogOnFrameMessage(uint32_t view, uint32_t msgId, void *param, int32_t *result);
// The vendor, trade and commander messages; true when msgId is one of them.
bool GmViewDialogOnUiMessage(uint32_t view, uint32_t msgId, void *param);

// Kept by the view (gmview.cpp): when the trade window last reported.
void GmViewSetLastTradeEvent(uint32_t ms);
uint32_t GmViewGetLastTradeEvent();

// The class the windows not in this build yet are created with: a dialog
// that does nothing of its own.
int32_t GmViewDialogBareProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// The neighbours the dialogs ask. A null member keeps the default: the
// start menu's rules, the party client, the agent view and the character
// client.
struct GmViewDialogServices {
  bool (*startMenuCanRun)(uint32_t type);
  bool (*hasParty)();
  bool (*observedPartyExists)();
  uint32_t (*currentTarget)();
  uint32_t (*agentPlayerId)(uint32_t agent);  // 0: not a player's
  bool (*isPvpCharacter)();
  const char16_t *(*agentName)(uint32_t agent);  // coded; "unknown" for a gone agent
  uint32_t (*heroAgent)(uint32_t hero);          // 0: no such hero or no agent
  uint32_t (*heroOfAgent)(uint32_t agent);       // the activated hero's id, 0: none
  uint32_t (*petOwner)(uint32_t pet);            // the owner agent, 0: no such pet
};
const GmViewDialogServices &GmViewDialogSvc();
// null puts the defaults back; null members of services keep theirs.
void GmViewDialogSetServices(const GmViewDialogServices *services);
// The real entries, which null restores (start-up installs them).
const GmViewDialogServices *GmViewDialogDefaultServices();

// ---- Commanders' seam --------------------------------------------------------------
// The hero and pet commander panels and the hero-commander slots live above
// the view (yv/ui/game/party); the client's start-up installs them. Until
// then the panels are bare dialogs and the slots are left as they are.
struct GmViewCommanders {
  FrameProc agentCommander;
  FrameProc petCommander;
  void (*sync)();                       // the party's hero list is new
  void (*heroAdded)(uint32_t hero);     // a hero of the player joined the party
  void (*heroRemoved)(uint32_t agent);  // a hero of the player left it
};
const GmViewCommanders &GmViewDialogCommanderProcs();
// null puts the defaults back; null members keep theirs.
void GmViewDialogSetCommanderProcs(const GmViewCommanders *commanders);

// ---- Vendor's seam -------------------------------------------------------------------
// The class of the "Vendor" and "NPCInteract" vendor dialogs, which lives
// above the view; the client's start-up installs it. Until then they are
// bare dialogs. Null puts the bare dialog back; returns the previous one.
FrameProc GmViewDialogSetVendorProc(FrameProc proc);

// ---- Inventory's seam ---------------------------------------------------------------
// The class of the "Inventory" dialog, which lives above the view; the
// client's start-up installs it. Null puts the bare dialog back; returns
// the previous one.
FrameProc GmViewDialogSetInventoryProc(FrameProc proc);

// ---- Party windows' seam -----------------------------------------------------------
// The minion window and the party search live above the view as well; until
// the start-up installs them they are bare dialogs.
struct GmViewPartyDialogs {
  FrameProc minions;  // "PartyMinions"
  FrameProc search;   // "PartySearch"
};
const GmViewPartyDialogs &GmViewDialogPartyProcs();
// null puts the defaults back; null members keep theirs.
void GmViewDialogSetPartyProcs(const GmViewPartyDialogs *dialogs);
