// The vendor window: one floating dialog that shows every service an NPC
// offers as a tab page (merchant buy and sell so far), the item entries
// and the quantity control those pages share, and the player inventory
// panel with its bag selector through which the sell page picks items.
//
// Service records come from the character client's vendor feed (UI
// message 0x100000b3) by way of the game view; transaction results arrive
// as 0x100000b4 {kind, code} (refused) and 0x100000b9 {kind} (done).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/char/cli/charmsg.h"
#include "yv/item/cli/itcli.h"

// The record of every service announcement: the vendor feed's head, then
// the kind's own words. The buy page reads it as CharCliVendorFloatList
// {price factor, offered item ids}. The character client passes on a kind
// only in the shape its page reads.
typedef CharCliVendorRecord VendorServiceRecord;

enum : uint32_t {
  // Service kinds (the transaction types of the character client).
  VN_KIND_ACCT_NAME_SET = 0,
  VN_KIND_BUY = 1,
  VN_KIND_COLLECT = 2,
  VN_KIND_CRAFT = 3,
  VN_KIND_CUSTOMIZE = 4,
  VN_KIND_GUILD_ADD_SERVICE = 5,
  VN_KIND_GUILD_ADJUST_FACTION = 6,
  VN_KIND_NO_PAGE = 7,
  VN_KIND_GUILD_REGISTER = 8,
  VN_KIND_GUILD_TABARD = 9,
  VN_KIND_LEARN_SKILL = 10,
  VN_KIND_SELL = 11,
  VN_KIND_TRADE_BUY = 12,
  VN_KIND_TRADE_SELL = 13,
  VN_KIND_UNLOCK_HERO = 14,
  VN_KIND_UNLOCK_ITEM = 15,
  VN_KIND_UNLOCK_SKILL = 16,
  VN_KINDS = 17,

  // The window: param const VendorServiceRecord *, adds its page. A page:
  // no param, the user switched tabs.
  VN_MSG_ADD_PAGE = 70,
  VN_MSG_TAB_SWITCHED = 70,
  // A page asks to close the whole window.
  VN_NOTIFY_CLOSE = 6,

  VN_STYLE_PAGE_CONTROL = 0x2280,

  // The four confirmation sounds of the pages, archive file ids.
  VN_SOUND_PURCHASE = 0,
  VN_SOUND_SALE = 1,
  VN_SOUND_CRAFT = 2,
  VN_SOUND_CUSTOMIZE = 3,
  VN_SOUNDS = 4,

  // Bag selector art: 20 cells of 32 by 32 on a 256 by 128 sheet, and the
  // 32 by 32 hover highlight drawn over a button under the mouse.
  VN_ART_BAG_BUTTONS = 19,
  VN_ART_BAG_HOVER = 164441,
};
extern const uint32_t VN_SOUND_FILES[VN_SOUNDS];

enum : int32_t {
  VN_CHILD_PAGE = 0,
  // Buy page.
  VN_BUY_CHILD_BUY = 0,
  VN_BUY_CHILD_EXIT = 1,
  VN_BUY_CHILD_LIST = 2,
  VN_BUY_CHILD_GOLD_INV = 3,
  VN_BUY_CHILD_DETAIL = 4,
  VN_BUY_CHILD_HELP = 5,
  VN_BUY_CHILD_GOLD_LABEL = 6,
  VN_BUY_CHILD_ERROR = 7,
  // Sell page.
  VN_SELL_CHILD_EXIT = 0,
  VN_SELL_CHILD_SELL = 1,
  VN_SELL_CHILD_DETAIL = 2,
  VN_SELL_CHILD_INVENTORY = 3,
  VN_SELL_CHILD_HELP = 4,
  VN_SELL_CHILD_ERROR = 5,
  VN_SELL_CHILD_CONFIRM = 6,
};

// The text of a refused transaction's code.
uint32_t VnTransactErrorText(uint32_t kind, uint32_t code);

// The window's procedure ("Vendor" of the game view's dialogs).
int32_t VendorProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Item entries (vnitem.cpp) ----------------------------------------------------

enum : uint32_t {
  VN_ITEM_STYLE_DETAIL = 0x1000,
  VN_ITEM_STYLE_FORM_NAME = 0x2000,

  VN_ITEM_MSG_DESELECT = 70,
  VN_ITEM_MSG_SELECT = 71,
  VN_ITEM_MSG_CLEAR = 72,
  VN_ITEM_MSG_GET_INFO = 73,           // extra: VnItemInfo *
  VN_ITEM_MSG_GET_ITEM_ID = 74,        // result
  VN_ITEM_MSG_SET_INFO = 75,           // param: const VnItemInfo *
  VN_ITEM_MSG_SET_NAME_QUANTITY = 76,  // param: the quantity
  VN_ITEM_MSG_GET_QUANTITY = 77,       // result: the quantity chosen (detail entries)

  VN_ITEM_NOTIFY_PRESS = 7,
  VN_ITEM_NOTIFY_DOUBLE_CLICK = 8,
  VN_ITEM_NOTIFY_AFFORDABLE = 9,  // a: 0 or 1
  VN_ITEM_NOTIFY_PRICE_FACTOR = 10,  // a: float * to fill
};
enum : int32_t {
  VN_ITEM_CHILD_IMAGE = 0,
  VN_ITEM_CHILD_SELECTION = 1,
  VN_ITEM_CHILD_DESC = 2,
  VN_ITEM_CHILD_NAME = 3,
  VN_ITEM_CHILD_GOLD = 4,
  VN_BUY_ITEM_CHILD_QUANTITY = 5,
  VN_SELL_ITEM_CHILD_COUNT = 5,
  VN_SELL_ITEM_CHILD_QUANTITY = 6,
};

struct VnItemInfo {
  uint32_t itemId;
};

// Create param of every entry: const VnItemInfo *, or null.
int32_t VnItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnBuyItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnSellItemProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The unit price of an item of `value` at a merchant's price factor: the
// value doubled and scaled in single precision, rounded half to even.
// False, with no price, when the factor is not a finite non-negative
// number or the result is past 4,194,303.
bool VnBuyUnitPrice(uint32_t value, float factor, uint32_t *unit);
// The sell price: the value itself; false past 4,194,303.
bool VnSellUnitPrice(uint32_t value, uint32_t *unit);
// How many the carried gold buys at unit (at least 1; every count when the
// item is free), at most a stack (250) or 10 of an item that does not
// stack.
uint32_t VnBuyQuantityLimit(uint32_t gold, uint32_t unit, uint32_t itemFlags);

// ---- Quantity control (vnquantity.cpp) --------------------------------------------

enum : uint32_t {
  VN_QUANTITY_MSG_GET_VALUE = 70,  // result
  VN_QUANTITY_MSG_SET_STEP = 71,   // param: the step
  VN_QUANTITY_MSG_SET_MAX = 72,    // param: the maximum; clamps silently
  VN_QUANTITY_MSG_SET_VALUE = 73,  // param: the value; clamps silently
  VN_QUANTITY_NOTIFY_VALUE = 6,    // a: the value the user chose
};
enum : int32_t {
  VN_QUANTITY_CHILD_EDIT = 0,
  VN_QUANTITY_CHILD_SPINNER = 1,
  VN_QUANTITY_CHILD_LABEL = 2,
};
// Create param: const VnQuantityCreate *, or null.
struct VnQuantityCreate {
  uint32_t step;
  uint32_t maximum;
  uint32_t value;
};
int32_t VnQuantityProc(const FrameMsgHdr *hdr, void *param, void *extra);
// v clamped to [step, maximum] and rounded down to a multiple of step; the
// maximum wins over the step.
uint32_t VnQuantityClamp(uint32_t v, uint32_t step, uint32_t maximum);

// ---- Pages (vnbuy.cpp, vnsell.cpp) -------------------------------------------------

int32_t VnBuyProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnSellProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Whether selling the item asks first: customized, equipped, in a weapon
// set, or flagged 0x20010.
bool VnSellNeedsConfirm(uint32_t itemId);

// ---- Player inventory panel (vnplayerinv.cpp) ---------------------------------------

enum : uint32_t {
  VN_SECTION_EQUIPPED = ITEM_BAG_SLOTS,
  VN_SECTIONS = 6,

  VN_INV_MSG_ITEM_FRAME = 70,     // param: item id; result: its entry, 0 when not listed
  VN_INV_MSG_ITEM_IS_SHOWN = 71,  // param: item id; result
  VN_INV_NOTIFY_DOUBLE_CLICK = 6, // a: the item id
  VN_INV_NOTIFY_ADDED = 7,        // a: the item id
  VN_INV_NOTIFY_SELECTION = 8,    // a: const VnItemInfo *, or null
};
enum : int32_t {
  VN_INV_CHILD_BAG_SELECT = 0,
  VN_INV_CHILD_GOLD = 1,
  VN_INV_CHILD_LIST = 2,
  VN_INV_CHILD_GOLD_LABEL = 3,
};
struct VnPlayerInventoryCreate {
  uint32_t bagSelectStyle;
  bool (*hide)(uint32_t itemId, void *filterData);  // null shows every item
  void *filterData;
  FrameProc entryProc;
};
int32_t VnPlayerInventoryProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Sections in panel order: 21, 0, 1, 2, 3, 4.
extern const uint32_t VN_SECTION_ORDER[VN_SECTIONS];
// The frame list of a section's rows inside the panel's list.
uint32_t VnPlayerInventorySectionList(uint32_t panel, uint32_t section);

// ---- Bag selector (vnbagselect.cpp) ------------------------------------------------

enum : uint32_t {
  VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000,
  VN_BAG_SELECT_MSG_IS_SHOWN = 70,  // param: section; result
  VN_BAG_SELECT_NOTIFY_SHOWN = 6,   // a: the section
  VN_BAG_SELECT_NOTIFY_HIDDEN = 7,  // a: the section
  VN_BAG_BUTTON_MSG_METRICS = 80,   // extra: float[2]
  VN_BAG_BUTTON_MSG_SET_SECTION = 81,
  VN_PREF_FLAGS = 93,
};
int32_t VnBagSelectProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnBagButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The flag preference that keeps a bag's button state; VN_PREF_FLAGS for
// anything but bags 0 to 4.
uint32_t VendorBagPrefFlag(uint32_t bag);
// The image cell of a section's button in a state.
uint32_t VnBagButtonCell(uint32_t section, bool enabled, bool pressed, bool checked);

// ---- Seam ------------------------------------------------------------------------
// The item and character clients, the preferences and the game view's
// sound that the window and its pages call. Ids from the server may name
// items the item client does not know: the defaults answer those with no
// data, no name and zero counts. A null member keeps the default.
struct VnServices {
  const ItemCliData *(*itemData)(uint32_t item);  // null: unknown
  uint32_t (*itemQuantity)(uint32_t item);
  bool (*itemCustomized)(uint32_t item);
  uint32_t (*itemEquippedSlot)(uint32_t item);  // 9: not equipped
  uint32_t (*itemSetMask)(uint32_t item);       // weapon sets holding it
  bool (*itemInInventory)(uint32_t item);
  const char16_t *(*itemName)(uint32_t item, uint32_t flags, uint32_t quantity);  // coded
  void (*itemNameText)(uint32_t item, uint32_t flags, uint32_t quantity, const char16_t **name,
                       const char16_t **description);
  uint32_t (*gold)();
  uint32_t (*playerInventory)();
  uint32_t (*equippedItem)(uint32_t inventory, uint32_t slot);
  void (*bagItems)(int32_t bag, TArray<uint32_t> *items);
  uint32_t (*bagItemId)(int32_t bag);
  uint32_t (*itemBagSlot)(uint32_t item);
  int32_t (*transact)(uint32_t type, const CharTransactSide &give, const CharTransactSide &recv);
  uint32_t (*prefGetFlag)(uint32_t pref);
  void (*prefSetFlag)(uint32_t pref, uint32_t word);
  void (*playSound)(uint32_t fileId);
  FrameProc itemTipProc;  // the game view's item tooltip
};
const VnServices &VnSvc();
// Null puts the defaults back; returns the table installed before.
VnServices VnSetServices(const VnServices *services);
// The real entries, which null restores (start-up installs them).
const VnServices *VnDefaultServices();
