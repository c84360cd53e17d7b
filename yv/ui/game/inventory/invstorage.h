// The account's storage and the carried bags at once: the account storage
// window (its panes as tabs, the material pane, the storage gold with
// deposit and withdraw), the material storage pane with one element slot
// per crafting element, and the aggregate bag window that shows bag slots
// 0 to 3 in one scrolling list.
//
// Both windows are floating dialogs of the game view ("InvAccount" and
// "InvAggregate"); the storage opens on the server's storage notice
// (UI 0x10000040 {agent, material flag, extra-pane flag}).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---- Material storage pane (invmaterial.cpp) ----------------------------------------

enum : uint32_t {
  INV_MATERIAL_BAG_SLOT = 5,
  INV_ELEMENT_NONE = 41,  // ITEM_ELEMENTS: no element, no slot
  INV_ELEMENT_FLAG_NOT_STORED = 0x2,

  INV_MATERIAL_MSG_DROP = 70,           // param: const InvSlotDrop *, a drop on the tab
  INV_MATERIAL_NOTIFY_DRAG_ENDED = 6,

  INV_ELEMENT_MSG_BACKGROUND = 70,      // param: index
  INV_ELEMENT_MSG_HIGHLIGHT = 71,       // param: 0 or 1
  INV_ELEMENT_MSG_ITEM = 72,            // param: item id
  INV_ELEMENT_NOTIFY_CLICK = 6,         // a: const FramePoint * in the parent
  INV_ELEMENT_NOTIFY_DRAG_ENDED = 9,

  INV_ELEMENT_COLOR_HIGHLIGHT = 0xffffffff,
  INV_ELEMENT_COLOR_FILLED = 0xffffeab8,
  INV_ELEMENT_COLOR_EMPTY = 0xffa0a0a0,
  INV_ELEMENT_ICONS = 38,

  // Art nobody gives (tools/invstoragegen.py): the element icons over
  // their frames, 16 x 16 cells eight to a row on 128 x 128, bright,
  // plain and dim; the storage tabs' 18 icons, 32 x 32 on 256 x 256.
  INV_ART_ELEMENT_BRIGHT = 166201,
  INV_ART_ELEMENT_PLAIN = 166202,
  INV_ART_ELEMENT_DIM = 166203,
  INV_ART_STORAGE_TABS = 166204,
};

// Create param: the bag slot (as uintptr_t). Style 0x1000: no title.
int32_t InvElementBagProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create param: the element (as uintptr_t).
int32_t InvElementSlotProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The pane's measured size for n element slots.
FramePoint InvElementBagMeasure(uint32_t slots);
// The element an item stores as, or INV_ELEMENT_NONE when the material
// storage does not keep it (no element, kept elsewhere, no slot).
uint32_t InvElementOfItem(uint32_t item);
// The element slot's child code, 0 for an element without one.
int32_t InvElementChildCode(uint32_t element);

// ---- Account storage window (invstorage.cpp) ----------------------------------------

enum : uint32_t {
  INV_STORAGE_PANES = 14,
  INV_STORAGE_MATERIAL_TAB = 14,
  INV_STORAGE_FEATURE = 100,        // the account feature of bought panes
  INV_STORAGE_FEATURE_MAX = 9,
  INV_STORAGE_BASE_PANES = 4,
  INV_STORAGE_EXTRA_TEXT = 100279,
  INV_STORAGE_EXTRA_ICON = 16,
  INV_STORAGE_TAB_ICONS = 18,
  INV_STORAGE_PREF_PAGE = 20,       // value preference StorageBagPage

  INV_STORAGE_TAB_NOTIFY_DROP = 9,     // a: const InvSlotDrop *
  INV_STORAGE_TAB_NOTIFY_INDEX = 18,   // the answer: the tab's page
  INV_STORAGE_TAB_NOTIFY_EXTRA = 36,   // the answer: the window's extra-pane flag

  INV_STORAGE_ACCEPT_GOLD = 5,
  INV_STORAGE_ACCEPT_ITEM = 5,
};
enum : int32_t {
  INV_STORAGE_CHILD_PAGES = 0,
  INV_STORAGE_CHILD_GOLD = 1,
  INV_STORAGE_CHILD_DEPOSIT = 2,
  INV_STORAGE_CHILD_WITHDRAW = 3,
  INV_STORAGE_CHILD_DEPOSIT_DIALOG = 4,
  INV_STORAGE_CHILD_WITHDRAW_DIALOG = 5,
};

// The storage notice's record, the window's create argument.
struct InvAccountCreate {
  uint32_t agent;
  uint32_t material;   // non-zero: show the material pane
  uint32_t extraPane;  // non-zero: one more pane is open
};

// The "InvAccount" dialog's class.
int32_t InvAccountProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The page control under it and the tabs it gives its pages.
int32_t InvAccountPagesProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t InvAccountTabProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Panes the account may open: 4 + min(feature, 9) + the extra pane.
uint32_t InvStorageAvailablePanes(uint32_t featureTotal, bool extraPane);
// A tab's tooltip text and icon with the extra pane's shift applied.
struct InvStorageTab {
  uint32_t text;
  uint32_t icon;
};
InvStorageTab InvStorageTabLook(uint32_t tab, uint32_t available, bool extraPane);

// ---- Aggregate bag window (invaggregate.cpp) ----------------------------------------

enum : uint32_t {
  INV_AGGREGATE_BAG_SLOTS = 4,        // bag slots 0 to 3
  INV_AGGREGATE_PREF_GRID = 87,       // flag preference: one continuous grid
  INV_AGGREGATE_STYLE_GRID = 0x7000,  // no title, wide, compact
  INV_AGGREGATE_STYLE_BLOCKS = 0x2000,
};
enum : int32_t {
  INV_AGGREGATE_CHILD_VIEW = 0,
};

// The "InvAggregate" dialog's class.
int32_t InvAggregateProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam (invstorage.cpp) ------------------------------------------------------------
// What the storage windows ask beyond the inventory's services: the
// account client, the element table, the gold request and the
// preferences. The defaults are the real modules. A null member keeps the
// default.
struct InvStorageServices {
  uint32_t (*paneCount)();                     // ItemCliGetStorageBagCount
  uint32_t (*featureTotal)(uint32_t feature);  // AccountCliFeatureGetTotal
  uint32_t (*element)(uint32_t item);          // ItemCliGetElement; 41 for none
  // The element record's flags and storage slot index (41: none).
  void (*elementRecord)(uint32_t element, uint32_t *flags, uint32_t *slot);
  void (*transferGold)(uint32_t gold, uint32_t storageGold);  // ItemCliTransferGold
  uint32_t (*bagId)(int32_t bagSlot);          // ItemCliGetBagId
  uint32_t (*prefGetFlag)(uint32_t pref);
  uint32_t (*prefGetValue)(uint32_t pref);
  void (*prefSetValue)(uint32_t pref, uint32_t value);
};
const InvStorageServices &InvStorageSvc();
// Null puts the defaults back; returns the table installed before.
InvStorageServices InvStorageSetServices(const InvStorageServices *services);
// The real entries, which null restores (start-up installs them).
const InvStorageServices *InvStorageDefaultServices();
