// The start menu: the HUD button ("StartMenuBar") whose popup lists the
// game's windows, and the icons the player drags out of it onto the HUD.
// gmstartmenubase.cpp keeps the item table and its rules (which items exist
// here, which can be used, where an icon stands); gmstartmenu.cpp the
// button, the popup and its entries. An icon's place lives in the item's
// window preference and comes back at the next start.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  START_MENU_ITEMS = 17,  // also "no item"
  GM_START_MENU_POPUP_SLOTS = 20,

  // To the button: opens the popup, or closes it when open.
  GM_START_MENU_MSG_TOGGLE = 81,
  // To the popup.
  GM_START_MENU_POPUP_MSG_CHOOSE = 70,     // param: const FramePoint * in the popup
  GM_START_MENU_POPUP_MSG_HIGHLIGHT = 71,  // param: const FramePoint * in the popup
  // To an entry: highlight on or off (param: value).
  GM_START_MENU_ENTRY_MSG_HIGHLIGHT = 70,

  // Entries to the popup, the popup to the button.
  GM_START_MENU_NOTIFY_DRAGGED = 6,  // a: const GmStartMenuDrop *, the popup's coordinates
  GM_START_MENU_NOTIFY_CHOSEN = 7,   // a: the item (value)
  GM_START_MENU_NOTIFY_CLOSE = 8,
  // The button to its parent.
  GM_START_MENU_NOTIFY_DROP = 9,  // a: const GmStartMenuDrop *, the parent's coordinates
  GM_START_MENU_NOTIFY_RUN = 10,  // a: const uint32_t * item; sent only for usable items

  // Icons to their parent (the game view).
  GM_START_MENU_ICON_NOTIFY_RUN = 6,
  GM_START_MENU_ICON_NOTIFY_REMOVE = 9,
  GM_START_MENU_ICON_NOTIFY_DROP = 11,  // a: const GmStartMenuDrop *, the parent's coordinates

  GM_START_MENU_ICON_SIZE = 24,
  GM_START_MENU_BTN_TOOLTIP = 842,
  GM_START_MENU_BTN_ART = 143915,  // four 84 x 21 images in a 128 x 128 art
  GM_START_MENU_POPUP_ART = 143916,   // a 64 x 64 panel cut in thirds
};

// Where an item was dropped; the first word is the item.
struct GmStartMenuDrop {
  uint32_t item;
  float x, y;
};

// ---- Items -------------------------------------------------------------------------
// Every call asserts item < START_MENU_ITEMS.

uint32_t GmStartMenuItemGetWindowPref(uint32_t item);
// The coded label (a scratch text).
const char16_t *GmStartMenuItemGetLabel(uint32_t item);
// Whether the item is offered here at all, whether it may be used here,
// and both.
bool GmStartMenuItemExists(uint32_t item);
bool GmStartMenuItemIsUsable(uint32_t item);
bool GmStartMenuItemCanRun(uint32_t item);
// The item's logical key and the first engine key bound to it; KEYS when
// none is bound.
void GmStartMenuItemGetKey(uint32_t item, uint32_t *logicalKey, uint32_t *engineKey);
// The next item after *count earlier matches whose logical key is key, and
// *count moves past it; START_MENU_ITEMS when none is left.
uint32_t GmStartMenuFindItemByKey(uint32_t logicalKey, uint32_t *count);

// ---- Icons ---------------------------------------------------------------------------

// Whether the player has not removed the item's icon.
bool GmStartMenuIconIsShown(uint32_t item);
// The icon at the place its window preference holds; 0 when it could not
// be made.
uint32_t GmStartMenuCreateIcon(uint32_t item, uint32_t parent, int32_t code);
// Replaces the icon by one at the drop point (parent's coordinates, lower
// left corner of the icon), anchored to the nearest edges, and stores the
// place.
uint32_t GmStartMenuDropIcon(uint32_t item, uint32_t parent, int32_t code, const FramePoint &at);
// Destroys the icon and remembers it removed.
void GmStartMenuRemoveIcon(uint32_t item, uint32_t parent, int32_t code);
// The HUD icon of an item (create argument: the item as a value): a
// skinned button with the item's label as its tooltip.
int32_t GmStartMenuIconProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Button, popup and entries -----------------------------------------------------------

// The HUD button; its popup is child 0 while open.
int32_t GmStartMenuProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Opens or closes the popup of the button.
void GmStartMenuToggle(uint32_t button);
// The items in the popup's order, separators as START_MENU_ITEMS.
extern const uint32_t GM_START_MENU_POPUP_ORDER[GM_START_MENU_POPUP_SLOTS];
int32_t GmStartMenuPopupProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: the item as a value.
int32_t GmStartMenuEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ----------------------------------------------------------------------------
// What the rules read. A null member keeps the default: the mission, party
// and character clients.
struct GmStartMenuServices {
  uint32_t (*mapKind)();  // 0 outpost, 1 game map
  uint32_t (*missionType)();
  uint32_t (*missionFlags)();
  bool (*isObserving)();
  bool (*isPrivileged)();
  bool (*isGameMaster)();
  bool (*isChapter5)();
  bool (*hasScore)();  // the character client holds a score record
  uint32_t (*playerPartyId)();
};
const GmStartMenuServices &GmStartMenuSvc();
// null puts the defaults back.
void GmStartMenuSetServices(const GmStartMenuServices *services);
// The real entries, which null restores (start-up installs them).
const GmStartMenuServices *GmStartMenuDefaultServices();
