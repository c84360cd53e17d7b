// The mercenary roster: up to eight hero slots the account owns that wear
// the player's look and a chosen chatter. The window picks a slot, shows
// whether it holds a mercenary and of whom, makes the slot a mercenary of
// the current character with the chosen chatter, or releases it after the
// player types the mercenary's name. The name confirmation is shared with
// the character deletion. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frplace.h"

struct CharCliHeroPoolEntry;

enum : uint32_t {
  MERC_SLOTS = 8,
  MERC_CHATTERS = 14,
  MERC_NAME_CHARS = 20,
  // Children of the roster.
  MERC_CHILD_APPLY = 0,
  MERC_CHILD_CANCEL = 1,
  MERC_CHILD_RANDOM = 2,
  MERC_CHILD_PREVIEW = 3,
  MERC_CHILD_SPINNER = 4,
  MERC_CHILD_COST = 5,
  MERC_CHILD_INFO = 6,
  MERC_CHILD_PICKER = 7,
  MERC_CHILD_CONFIRM = 8,
  // The spinner's notifications: one down, one up.
  MERC_SPIN_NOTIFY_DOWN = 6,
  MERC_SPIN_NOTIFY_UP = 7,
  // The picker: a slot was clicked (a: the index); its messages.
  MERC_PICK_NOTIFY_SELECT = 8,
  MERC_PICK_MSG_KEY = 84,      // param: a refresh key; a new one refreshes
  MERC_PICK_MSG_SELECT = 85,   // param: the index (also to the preview)
  MERC_PICK_MSG_COUNT = 86,    // param: the slot count
  MERC_PICK_MSG_REFRESH = 87,
  // An icon: its selection (param: flag); it was pressed.
  MERC_ICON_MSG_SELECTED = 84,
  MERC_ICON_NOTIFY_PRESS = 8,
  // Texts.
  MERC_TEXT_INFO_NAME = 8,
  MERC_TEXT_ALREADY = 93733,
  MERC_TEXT_AVAILABLE = 93734,
  MERC_TEXT_CONFIRM = 93646,
  // Art nobody gives: the picker icons' frames, selected and not.
  MERC_ART_ICON_SELECTED = 266320,
  MERC_ART_ICON = 266321,
  // Name confirmation: children and what it tells its parent.
  NAME_CONFIRM_CHILD_TEXT = 0,
  NAME_CONFIRM_CHILD_EDIT = 1,
  NAME_CONFIRM_CHILD_ACCEPT = 2,
  NAME_CONFIRM_CHILD_CANCEL = 3,
  NAME_CONFIRM_NOTIFY_CONFIRMED = 6,  // a: the name
  NAME_CONFIRM_NOTIFY_CANCELLED = 7,
};

// The chatter text of index 0 to 13.
uint32_t GmMercChatterText(uint32_t index);
// The slots the account owns: the three feature totals, at most eight.
uint32_t GmMercSlotCount();

int32_t GmMercRosterProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmMercPickerProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A picker icon (create param: its index) and the large preview; both are
// character dolls.
int32_t GmMercIconProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmMercPreviewProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The name confirmation; create param: the name to type (required).
int32_t NameConfirmDialogProc(const FrameMsgHdr *hdr, void *param, void *extra);
// What the dialog does with a child's notification; hosts that keep the
// dialog's children themselves call it directly.
void NameConfirmDialogNotify(uint32_t dialog, const char16_t *name, const FrameNotifyRec *rec);
void NameConfirmDialogMeasure(uint32_t dialog, FrameMeasureRec *measure);

// ---- Seam ------------------------------------------------------------------------
// The clients the roster reads and asks; a null member keeps the default
// (the account, character and mission clients, the constants).
struct GmMercServices {
  uint32_t (*featureTotal)(uint32_t feature);
  uint32_t (*slotHero)(uint32_t slot);
  const CharCliHeroPoolEntry *(*heroData)(uint32_t hero);
  const char16_t *(*playerName)();
  void (*mercenarySet)(uint32_t hero, uint32_t chatter);
  void (*mercenaryRelease)(uint32_t hero);
  uint32_t (*playerAppearance)();          // the player composite's summary
  uint32_t (*equippedItem)(uint32_t slot);  // the player's, 0 for none
  uint32_t (*visibility)();                // CharCliGetStatVisibility
};
// Kept by pointer; null puts the defaults back. Returns the table given
// before (the defaults when none was).
const GmMercServices *GmMercSetServices(const GmMercServices *services);
// The real entries, which null restores (start-up installs them).
const GmMercServices *GmMercDefaultServices();
