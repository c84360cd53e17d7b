// Money and quantities: the gold display with its coins, the gold edit
// (platinum and gold fields with spinners), the gold amount dialog and
// the item stack split dialog. Every amount is one unsigned 32-bit count
// of gold, shown as platinum (amount / 1000) and gold (amount % 1000).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_GOLD_PER_PLATINUM = 1000,
  GM_GOLD_CARRIED_MAX = 100000,
  GM_GOLD_STORAGE_MAX = 1000000,

  // The item client's broadcasts: {-, new amount}.
  UI_MSG_GOLD_CARRIED = 0x100000ea,
  UI_MSG_GOLD_STORAGE = 0x100000eb,

  GM_GOLD_COLOR_TEXT = 0xFFFFEAB8,
  GM_GOLD_COLOR_SHORT = 0xFFFC423B,  // more than the player has

  GM_GOLD_ART_COINS = 122674,   // 64 x 32: platinum, gold
  GM_GOLD_ART_CURSOR = 134684,
};

// ---- Gold display (GmGoldProc) ---------------------------------------------------

enum : uint32_t {
  GM_GOLD_STYLE_LEFT_TO_RIGHT = 0x1000,
  GM_GOLD_STYLE_SHOW_PLATINUM = 0x2000,
  GM_GOLD_STYLE_NO_DRAG = 0x4000,
  GM_GOLD_STYLE_CARRIED = 0x8000,
  GM_GOLD_STYLE_STORAGE = 0x10000,
  GM_GOLD_STYLE_AFFORD = 0x20000,          // red above the carried gold
  GM_GOLD_STYLE_AFFORD_ACCOUNT = 0x40000,  // red above carried plus storage gold
  GM_GOLD_STYLE_PLAIN = 0x80000,           // one number and a label

  GM_GOLD_MSG_SET_AMOUNT = 70,  // param: the amount (the word itself)
  GM_GOLD_NOTIFY_DROP = 6,      // a: the coin's FrameDragMsg at the drag's end

  // Coin styles: which counter a coin drags.
  GM_GOLD_COIN_STYLE_CARRIED = 4096,
  GM_GOLD_COIN_STYLE_STORAGE = 8192,
  GM_GOLD_DRAG_CARRIED = 3,
  GM_GOLD_DRAG_STORAGE = 4,
};
enum : int32_t {
  GM_GOLD_CHILD_GOLD_COIN = 0,
  GM_GOLD_CHILD_PLATINUM_COIN = 1,
  GM_GOLD_CHILD_GOLD = 2,
  GM_GOLD_CHILD_PLATINUM = 3,
  GM_GOLD_CHILD_LABEL = 4,
};

int32_t GmGoldProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create parameter: const GmGoldCoinCreate *.
struct GmGoldCoinCreate {
  uint32_t image;  // 0 platinum, 1 gold
};
int32_t GmGoldCoinProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Gold edit (GmGoldEditProc) ---------------------------------------------------

enum : uint32_t {
  GM_GOLD_EDIT_STYLE_DEPOSIT = 0x1000,
  GM_GOLD_EDIT_STYLE_WITHDRAW = 0x2000,
  GM_GOLD_EDIT_STYLE_SPEND = 0x4000,

  GM_GOLD_EDIT_MSG_FOLLOW = 70,      // param: 1 follows the counters, 0 stops
  GM_GOLD_EDIT_MSG_GET_VALUE = 71,   // result
  GM_GOLD_EDIT_MSG_GET_MAX = 72,     // result
  // These set without notifying; the value stays within [minimum, maximum]
  // (the minimum wins when the maximum falls below it).
  GM_GOLD_EDIT_MSG_SET_VALUE = 73,   // param: value (the word itself)
  GM_GOLD_EDIT_MSG_SET_TO_MAX = 74,
  GM_GOLD_EDIT_MSG_SET_MAX = 75,     // param: maximum (the word itself)
  GM_GOLD_EDIT_MSG_SET_MIN = 76,     // param: minimum (the word itself)

  GM_GOLD_EDIT_NOTIFY_VALUE = 6,      // a: const uint32_t * the value
  GM_GOLD_EDIT_NOTIFY_MAX = 7,        // a: const uint32_t * the maximum
  GM_GOLD_EDIT_NOTIFY_BELOW_MIN = 8,  // the maximum fell below the minimum

  // Spinners notify their parent.
  GM_GOLD_SPIN_NOTIFY_DOWN = 6,
  GM_GOLD_SPIN_NOTIFY_UP = 7,
};
enum : int32_t {
  GM_GOLD_EDIT_CHILD_GOLD = 0,
  GM_GOLD_EDIT_CHILD_PLATINUM = 1,
  GM_GOLD_EDIT_CHILD_ICON_GOLD = 2,
  GM_GOLD_EDIT_CHILD_ICON_PLATINUM = 3,
  GM_GOLD_EDIT_CHILD_SPIN_GOLD = 4,
  GM_GOLD_EDIT_CHILD_SPIN_PLATINUM = 5,
};

int32_t GmGoldEditProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The two arrow buttons beside a number: notification 6 down, 7 up.
int32_t GmGoldSpinProc(const FrameMsgHdr *hdr, void *param, void *extra);

// What may go into the storage: 0 once it holds its limit, else the
// smaller of the carried gold and the room left.
uint32_t GmGoldGetMaxDeposit();
// What may come out of it: 0 once the player carries the limit, else the
// smaller of the storage gold and the room left in the purse.
uint32_t GmGoldGetMaxWithdraw();

// ---- Gold amount dialog (GmGoldSplitProc) -----------------------------------------

// Dialog styles: the edit follows the deposit or the withdraw limit;
// neither: the carried gold.
enum : uint32_t {
  GM_GOLD_SPLIT_STYLE_DEPOSIT = 0x1000,
  GM_GOLD_SPLIT_STYLE_WITHDRAW = 0x2000,
  GM_GOLD_SPLIT_NOTIFY_AMOUNT = 6,  // a: const uint32_t * the amount
};
enum : int32_t {
  GM_GOLD_SPLIT_CHILD_PROMPT = 0,
  GM_GOLD_SPLIT_CHILD_EDIT = 1,
  GM_GOLD_SPLIT_CHILD_MAX = 2,
  GM_GOLD_SPLIT_CHILD_OK = 3,
  GM_GOLD_SPLIT_CHILD_CANCEL = 4,
};
struct GmGoldSplitCreate {
  uint32_t promptText;
  uint32_t okText;
};
int32_t GmGoldSplitProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Item split dialog (GmItemSplitProc) ------------------------------------------

enum : uint32_t {
  GM_ITEM_SPLIT_MSG_SET_SLOT = 70,  // param: const uint32_t[2], the caller's pair
  GM_ITEM_SPLIT_MSG_GET_SLOT = 71,  // extra: uint32_t[2]
  GM_ITEM_SPLIT_NOTIFY_QUANTITY = 6,  // a: const uint32_t[2] {item, quantity}
};
enum : int32_t {
  GM_ITEM_SPLIT_CHILD_PROMPT = 0,
  GM_ITEM_SPLIT_CHILD_EDIT = 1,
  GM_ITEM_SPLIT_CHILD_SPINNER = 2,
  GM_ITEM_SPLIT_CHILD_OK = 3,
  GM_ITEM_SPLIT_CHILD_MAX = 4,
  GM_ITEM_SPLIT_CHILD_CANCEL = 5,
};
struct GmItemSplitCreate {
  uint32_t itemId;
  uint32_t okText;
  uint32_t promptText;
};
int32_t GmItemSplitProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// The item client's counters and stacks. A null member keeps the default.
struct GmGoldServices {
  uint32_t (*gold)();         // ItemCliGetGold
  uint32_t (*storageGold)();  // ItemCliGetStorageGold
  uint32_t (*quantity)(uint32_t item);  // ItemCliGetQuantity
  const char16_t *(*formatGold)(uint32_t amount, uint32_t flag);  // ItemCliFormatGold
};
const GmGoldServices &GmGoldSvc();
// Null puts the defaults back; returns the table installed before.
GmGoldServices GmGoldSetServices(const GmGoldServices *services);
// The real entries, which null restores (start-up installs them).
const GmGoldServices *GmGoldDefaultServices();
