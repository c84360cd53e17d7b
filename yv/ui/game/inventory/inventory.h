// The inventory's building blocks: the item slot every inventory view is
// made of, the bag panel that shows one bag as a grid of slots, the bags
// bar with the trash, and the drag and drop rules they share (which drags
// exist, what each target accepts with which code, what a drop does).
//
// Drags carry a pointer to the item id (uint32_t) as their data, but for
// book pages (INV_DRAG_BOOK_PAGE), which carry InvBookPage.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtex.h"

struct ItemCliData;
struct TradeCliOfferItem;

// ---- Drag types and accept codes (invdrop.cpp) ----------------------------------

enum : uint32_t {
  INV_DRAG_BOOK_PAGE = 1,     // a page out of the book reader
  INV_DRAG_GOLD = 3,          // the character's gold
  INV_DRAG_STORAGE_GOLD = 4,  // the storage's gold
  INV_DRAG_ITEM = 5,          // an item that is not a bag
  INV_DRAG_BAG = 6,           // a bag item
  // Item-use modes, started by a double-click and dropped by a click.
  INV_DRAG_USE_UPGRADE = 11,
  INV_DRAG_USE_DYE = 12,
  INV_DRAG_USE_TOOL = 13,
  INV_DRAG_USE_SALVAGE = 14,
  INV_DRAG_USE_OTHER = 15,  // no slot accepts it
};

enum : int32_t {
  INV_ACCEPT_NONE = 0,
  INV_ACCEPT_UPGRADE = 2,
  INV_ACCEPT_MOVE = 3,  // the container decides where
  INV_ACCEPT_TRASH = 4,
  INV_ACCEPT_GOLD = 5,
  INV_ACCEPT_EQUIP = 6,
  INV_ACCEPT_DYE = 7,
  INV_ACCEPT_BAG_IN_USE = 8,  // the drop does nothing
  INV_ACCEPT_SALVAGE = 11,
  INV_ACCEPT_TOOL = 12,
  INV_ACCEPT_USE = 13,
};

// The data of INV_DRAG_BOOK_PAGE.
struct InvBookPage {
  uint32_t bookItemId;
  uint32_t page;
};

// What the drop rules read of an item slot.
struct InvSlotState {
  uint32_t itemId;     // 0 when empty
  uint32_t flags;      // INV_SLOT_FLAG_*
  uint32_t equipMask;  // equip-slot bits the slot equips
};

// The accept code of a drag of type over the slot; *pendingItem gets the
// dragged item when the code is INV_ACCEPT_MOVE, else 0. Unknown types,
// item types and tool kinds refuse.
int32_t InvDropQuery(const InvSlotState &slot, uint32_t type, uint32_t dragged,
                     uint32_t *pendingItem);
// Whether a dye can go onto the item: a known item that is no dye itself
// and does not refuse dyes.
bool InvItemCanDye(uint32_t item);
// Whether a drop of type 5 equips (rather than moves) the dragged item.
bool InvDropEquips(const InvSlotState &slot, uint32_t dragged);
// Carries out the drops of the item-use modes (types 11 to 14) onto the
// slot's item; other types do nothing here.
void InvDropUse(const InvSlotState &slot, uint32_t type, uint32_t dragged);
// The confirmation kind of an upgrade by an item of data flags: 0 to 3.
uint32_t InvUpgradeConfirmKind(uint32_t dataFlags);
// The upgrade sound's archive id for an upgrade item.
uint32_t InvUpgradeSound(uint32_t upgradeItemId);
// Applies the upgrade item to target: the sound, then UI 0x100001a1.
void InvApplyUpgrade(uint32_t targetItemId, uint32_t upgradeItemId);

// The item-use mode a double-click on an item starts.
struct InvUseMode {
  uint32_t dragType;        // 0: none; the item is used at once when useNow
  uint32_t overlay;         // INV_ART_* of the overlay, or 0
  bool tinted;              // the overlay takes the dye's colour
  uint32_t sound;           // archive id to play when the mode starts, or 0
  bool useNow;
};
InvUseMode InvGetUseMode(uint32_t itemId);

// The source's cursor during a drag: art and whether the forbidden overlay
// shows over it.
struct InvDragCursor {
  uint32_t art;  // INV_ART_CURSOR_*
  bool forbidden;
  bool useOverlay;  // the mode's overlay texture shows too
};
InvDragCursor InvGetDragCursor(uint32_t type, int32_t accept);

// Archive ids of the inventory's art and sounds (tools/inventorygen.py).
enum : uint32_t {
  INV_ART_CURSOR_HAND = 166001,
  INV_ART_CURSOR_ACCEPT = 166002,
  INV_ART_CURSOR_REFUSE = 166003,
  INV_ART_CURSOR_USE = 166004,
  INV_ART_CURSOR_TOOL = 166005,
  INV_ART_CURSOR_SALVAGE = 166006,
  INV_ART_FORBIDDEN = 166007,
  INV_ART_OVERLAY_UPGRADE = 166008,
  INV_ART_OVERLAY_DYE = 166009,
  INV_ART_OVERLAY_IDENTIFY = 166010,
  INV_ART_SLOT_SHEET = 166011,      // the slot backgrounds, first variant
  INV_ART_SLOT_SHEET_ALT = 166012,  // second variant
  INV_ART_TRASH = 166013,
  INV_ART_BAG_BACKGROUND = 166014,
  INV_SOUND_UPGRADE = 166020,
  INV_SOUND_DYE = 166021,
  INV_SOUND_DYE_APPLIED = 166022,
  INV_SOUND_USE = 166023,
  INV_SOUND_TOOL = 166024,
  // Upgrade sounds by target group, for data flags 0x10000 and 0x100000.
  INV_SOUND_UPGRADE_FIRST = 166030,  // 11 sounds from here
};

// ---- Item slot (invslot.cpp) -------------------------------------------------------

enum : uint32_t {
  INV_SLOT_FLAG_EMPTY_BAGS = 0x1,
  INV_SLOT_FLAG_FULL_BAGS = 0x2,
  INV_SLOT_FLAG_ITEMS = 0x4,
  INV_SLOT_FLAG_INACTIVE = 0x8,
  INV_SLOT_FLAG_WEAPON_SET = 0x20,
  INV_SLOT_FLAG_WEAPON = 0x80,
  INV_SLOT_FLAG_LOCKED = 0x100,
  INV_SLOT_FLAG_NO_EQUIPPED = 0x200,
  INV_SLOT_FLAG_HOVER = 0x400,
  INV_SLOT_FLAG_COUNT = 0x800,
  INV_SLOT_FLAG_DRAGGED = 0x1000,

  INV_SLOT_BACKGROUND_NONE = 15,
  INV_SLOT_BACKGROUNDS = 20,

  INV_SLOT_MSG_USE_DRAG = 77,    // param: const InvSlotUseDrag *
  INV_SLOT_MSG_BACKGROUND = 78,  // param: image index
  INV_SLOT_MSG_EQUIP_MASK = 79,  // param: mask
  INV_SLOT_MSG_FLAGS = 80,       // param: flags (replaced)
  INV_SLOT_MSG_KEY = 81,         // param: key, 0 for none
  INV_SLOT_MSG_ITEM = 82,        // param: item id
  INV_SLOT_MSG_HIGHLIGHT = 83,   // param: 0 or 1

  INV_SLOT_NOTIFY_BOOK_PAGE = 6,    // a: const InvBookPage *
  INV_SLOT_NOTIFY_CLICK = 7,        // a: const FramePoint * in the parent
  INV_SLOT_NOTIFY_DOUBLE_CLICK = 8, // a: const FramePoint * in the parent
  INV_SLOT_NOTIFY_HOVER_OPEN = 9,   // a: the item id
  INV_SLOT_NOTIFY_DROP = 10,        // a: const InvSlotDrop *
  INV_SLOT_NOTIFY_EQUIP = 11,       // a: the item id
  INV_SLOT_NOTIFY_DRAG_ENDED = 12,

  INV_SLOT_WIDTH = 39,
  INV_SLOT_HEIGHT = 48,
};

struct InvSlotUseDrag {
  uint32_t type;
  HGrTexture overlay;  // the cursor overlay, or null; the slot keeps a duplicate
};
struct InvSlotDrop {
  uint32_t itemId;
  uint32_t split;
};

int32_t InvSlotProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The image flags the slot sends its item image.
uint32_t InvSlotImageFlags(uint32_t flags, uint32_t dropHover, uint32_t highlight,
                           uint32_t background, uint32_t itemId);
// Live slots (the shared background list lives while there is one).
uint32_t InvSlotLiveCount();

// ---- Bag panel (invbag.cpp) --------------------------------------------------------

enum : uint32_t {
  INV_BAG_STYLE_NO_TITLE = 0x1000,
  INV_BAG_STYLE_WIDE = 0x2000,
  INV_BAG_STYLE_COMPACT = 0x4000,

  INV_BAG_MSG_STORAGE_DROP = 70,  // param: const InvSlotDrop *
  INV_BAG_NOTIFY_DRAG_ENDED = 6,
  INV_BAG_NOTIFY_RESIZED = 7,

  INV_BAG_SLOT_FLAGS = 0xa05,
  INV_BAG_SLOT_FLAGS_WEAPON_SET = 0xa25,
  INV_BAG_CHILD_FIRST = 2,  // + position
  INV_POSITION_FIRST_FREE = 255,
};

// Create param: the bag slot (as uintptr_t).
int32_t InvBagProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Where the panel's grid starts and how big it is: columns for width w and
// the style, the start column, and the measured size of n positions.
uint32_t InvBagColumns(uint32_t style, float width);
uint32_t InvBagStartColumn(uint32_t style, uint32_t bagSlot, uint32_t columns);
FramePoint InvBagMeasure(uint32_t style, uint32_t bagSlot, uint32_t positions, float width);

// ---- Bags bar and trash (invbagsbar.cpp) -------------------------------------------

enum : uint32_t {
  INV_BAGS_BUTTONS = 5,
  INV_BAGS_MSG_OPEN_BAG = 70,      // param: the open bag slot
  INV_BAGS_NOTIFY_CLICK = 6,       // a: the bag slot
  INV_BAGS_NOTIFY_HOVER_OPEN = 7,  // a: the bag slot
  INV_BAGS_BACKGROUND_OPEN = 13,
  INV_BAGS_SLOT_FLAGS = 7,
};
enum : int32_t {
  INV_BAGS_CHILD_TRASH = 5,  // buttons 0 to 4
};

int32_t InvBagsProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t InvTrashProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Trash's accept code for a drag.
int32_t InvTrashDropQuery(uint32_t type, uint32_t dragged);

// ---- Seam (invdrop.cpp) ------------------------------------------------------------

// The item client, the trade client, the item helpers and the UI's sound
// that the inventory's pieces ask and send. Item ids come from drags and
// the item client's messages and may name items the client no longer
// knows: the pieces check itemValid before any other call on an item, the
// defaults of the bag readers answer nothing without an inventory, and
// those that read an item's code answer as for a plain item until its
// details have come. A null member keeps the default.
struct InvServices {
  bool (*itemValid)(uint32_t item);                 // ItemCliValidate
  const ItemCliData *(*itemData)(uint32_t item);    // ItemCliGetData
  uint32_t (*quantity)(uint32_t item);
  bool (*canEquip)(uint32_t item);
  uint32_t (*equipSlotMask)(uint32_t item);
  uint32_t (*equippedSlot)(uint32_t item);          // 9: not equipped
  void (*bagInfo)(uint32_t item, uint32_t *bagSlot, uint32_t *itemCount);
  bool (*canApplyUpgrade)(uint32_t target, uint32_t upgrade);
  uint32_t (*upgradeTargetType)(uint32_t item);     // 46: none
  uint32_t (*tool)(uint32_t item);                  // the tool kind
  uint32_t (*formula)(uint32_t item);               // 1498: none
  uint32_t (*typeEquipSlot)(uint32_t type);         // 9: none
  uint32_t (*itemInventory)(uint32_t item);
  uint32_t (*weaponSetMask)(uint32_t item);
  bool (*canDye)(uint32_t item);
  uint32_t (*bagSize)(int32_t bagSlot);
  void (*bagItems)(int32_t bagSlot, TArray<uint32_t> *items);
  uint32_t (*bagItemId)(int32_t bagSlot);
  const char16_t *(*itemName)(uint32_t item, uint32_t flags, uint32_t quantity);  // coded
  void (*dyeItem)(uint32_t item, uint32_t count, const uint32_t *dyes);
  void (*combineItems)(uint32_t source, uint32_t target);
  void (*applyToInventoryItem)(uint32_t source, uint32_t inventory, uint32_t target);
  void (*useItem)(uint32_t item);
  void (*useBagItem)(uint32_t item, int32_t bagSlot);
  void (*swapBagSlots)(int32_t bagSlot, int32_t targetBagSlot);
  void (*moveBag)(uint32_t item, int32_t bagSlot, int32_t position);
  void (*destroyItem)(uint32_t item);
  void (*placeBookPage)(uint32_t book, uint32_t page, int32_t bagSlot, uint32_t position);
  uint32_t (*controlledAgent)();
  uint32_t (*inventoryAgent)(uint32_t inventory);   // GmItemGetInventoryAgent
  void (*unequip)(uint32_t agent, uint32_t equipSlot, uint32_t bagSlot, uint32_t position);
  void (*tradeOffer)(uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items);
  uint32_t (*backgroundVariant)();  // 0 or 1: which slot background sheet
  void (*playSound)(uint32_t fileId);
};
const InvServices &InvSvc();
// Null puts the defaults back; returns the table installed before.
InvServices InvSetServices(const InvServices *services);
// The real entries, which null restores (start-up installs them).
const InvServices *InvDefaultServices();
