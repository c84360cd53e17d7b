// Agent dolls and the posse roster.
//
// An agent doll shows one agent of the world (the own character, a hero, a
// pet, another player or a monster) in a character doll: it picks the
// composite, keeps equipment, cape and visibility options current from the
// service clients, draws selection and hover frames and takes dragged
// items and gold. The posse roster is a row of agent dolls for the player's
// character and the heroes the player owns in the party, padded to eight
// with black placeholders, with one selected agent shared by every roster.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/frame/frame.h"

typedef HHandle HComposite;
struct CompositeTabard;
struct CharCliHero;
struct PartyCliHero;

// ---- Agent doll -----------------------------------------------------------------

// Frame styles.
enum : uint32_t {
  AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000,
  AGENT_DOLL_STYLE_BORDER = 0x2000,
  AGENT_DOLL_STYLE_NAME_TIP = 0x4000,
};

// Children.
enum : int32_t {
  AGENT_DOLL_CHILD_BORDER = 0,
  AGENT_DOLL_CHILD_DOLL = 1,
  AGENT_DOLL_CHILD_OVERLAY = 2,
};

// Control messages (the doll's own 70 to 83 are not for an agent doll).
enum : uint32_t {
  AGENT_DOLL_MSG_SET_AGENT = 84,       // param: agent id
  AGENT_DOLL_MSG_SET_BACKGROUND = 85,  // param: const GmDollColor *
  AGENT_DOLL_MSG_SET_HOVER = 86,       // param: flag
  AGENT_DOLL_MSG_SET_SELECTED = 87,    // param: flag
  AGENT_DOLL_MSG_SET_ROTATION = 88,    // param: const GmDollRotation *
  AGENT_DOLL_MSG_SET_CAPE = 89,        // param: const CompositeTabard * or null
  AGENT_DOLL_MSG_SET_CAMERA = 90,      // param: const GmDollCamera *
  AGENT_DOLL_MSG_GET_AGENT = 0x7ffffff2,  // extra: uint32_t *
};

// Notifications to the parent (a and b as the doll gave them).
enum : uint32_t {
  AGENT_DOLL_NOTIFY_CLICK = 8,
  AGENT_DOLL_NOTIFY_MOUSE_OVER = 9,
};

// Drag kinds and the answers to a drag query.
enum : uint32_t {
  AGENT_DOLL_DRAG_GOLD = 4,
  AGENT_DOLL_DRAG_ITEM = 5,
  AGENT_DOLL_ACCEPT_GOLD = 5,
  AGENT_DOLL_ACCEPT_ITEM = 6,
};

// An item was dropped on an agent doll: {item, agent}. Its own id: the
// compass ping owns 0x1000009d.
constexpr uint32_t UI_MSG_AGENT_DOLL_ITEM_DROPPED = 0x100001ba;

// Overlay control messages; param: flag.
enum : uint32_t {
  AGENT_DOLL_OVERLAY_MSG_HOVER = 70,
  AGENT_DOLL_OVERLAY_MSG_SELECTED = 71,
};

// Art nobody gives: the selection, hover and border frames.
enum : uint32_t {
  AGENT_DOLL_ART_SELECTED = 266313,
  AGENT_DOLL_ART_HOVER = 266314,
  AGENT_DOLL_ART_BORDER = 266315,
};

int32_t GmAgentDollProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmAgentDollOverlayProc(const FrameMsgHdr *hdr, void *param, void *extra);
uint32_t GmAgentDollGetAgent(uint32_t frame);

// ---- Posse roster ---------------------------------------------------------------

enum : int32_t {
  CHILD_DOLL_AGENT_FIRST = 0x1000000,
  CHILD_DOLL_AGENT_TERM = 0x2000000,
  POSSE_PLACEHOLDERS = 8,
};

enum : uint32_t {
  POSSE_COLOR_SELECTED = 0xfff0d050,
  POSSE_COLOR_NOT_SELECTED = 0xff100060,
  POSSE_COLOR_PLACEHOLDER = 0xff000000,
  POSSE_NOTIFY_SELECTED = 6,  // a: the newly selected agent
};

enum : uint32_t {
  POSSE_MSG_GET_SELECTED = 70,  // extra: uint32_t *
  POSSE_MSG_SELECT = 71,        // param: agent id
  // Every roster follows the shared selection.
  UI_MSG_POSSE_SELECTION = 0x100001b0,
};

int32_t GmPosseRosterProc(const FrameMsgHdr *hdr, void *param, void *extra);
uint32_t GmPosseRosterGetSelected(uint32_t frame);
// The selection every roster shares (0 while none exists).
uint32_t GmPosseRosterGetSharedSelection();

// ---- Seams ------------------------------------------------------------------------

// The service clients the dolls and rosters ask; tests give fakes.
struct GmAgentDollServices {
  uint32_t (*controlledAgent)();
  uint32_t (*controlledAppearance)();  // of the controlled character's composite
  uint32_t (*agentRecord)(uint32_t agent);  // per-agent composite record, 0 for none
  uint32_t (*equipModel)(uint32_t agent, uint32_t slot);
  uint32_t (*equipDye)(uint32_t agent, uint32_t slot);
  const CharCliHero *(*activeHero)(uint32_t agent);
  bool (*isPet)(uint32_t agent);
  // A new composite for a hero, a pet or another agent as the world shows
  // it; null for none.
  HComposite (*agentComposite)(uint32_t agent);
  const char16_t *(*agentName)(uint32_t agent);
  uint32_t (*playerInventory)();
  uint32_t (*equippedItem)(uint32_t inventory, uint32_t slot, uint32_t *shown);
  const uint32_t *(*ownGuildCape)();  // seven words, or null
  uint32_t (*statVisibility)();
  uint32_t (*mapKind)();   // 0 outpost, 1 game map
  uint32_t (*mapFlags)();
  uint32_t (*gold)();
  uint32_t (*storageGold)();
  bool (*canEquip)(uint32_t item);
  uint32_t (*equipSlotMask)(uint32_t item);
  uint32_t (*playerId)();
  uint32_t (*playerAgent)(uint32_t player);
  uint32_t (*partyId)();
  uint32_t (*heroCount)(uint32_t party);
  const PartyCliHero *(*hero)(uint32_t party, uint32_t index);
};
// Null restores the real ones; returns the previous ones.
GmAgentDollServices GmAgentDollSetServices(const GmAgentDollServices *services);
const GmAgentDollServices *GmAgentDollDefaultServices();
