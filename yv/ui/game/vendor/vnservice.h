// The vendor's service pages beyond buying and selling: crafting with the
// element cache, the collector's exchange, customization and the traders'
// buy and sell pages with their quotes.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "yv/char/cli/charmsg.h"
#include "yv/ui/game/vendor/vendor.h"

enum : uint32_t {
  VN_ELEMENTS = 41,  // element ids 0 to 40
  VN_ELEMENT_ALL = 41,
  VN_ITEM_TYPE_MATERIAL = 11,
  VN_MAX_TRANSACT_ITEMS = 16,
  VN_FORMULA_COMPONENTS = 4,

  // Element art: 41 cells of 16 by 16 on a 128 by 128 sheet.
  VN_ART_ELEMENTS = 19,
  VN_ART_ELEMENTS_VARIANT = 1,

  // Entry messages of the service pages.
  VN_ITEM_MSG_SET_PRICE = 77,    // param: the price (trader entries, customize entry)
  VN_ITEM_MSG_SET_BUNDLE = 78,   // param: the bundle size (trader sell entry)
  VN_CRAFT_MSG_ELEMENT = 78,     // param: element id, VN_ELEMENT_ALL for any
  VN_CTL_MSG_DISPLAY = 70,       // formula, element slot and skill point controls
};

enum : int32_t {
  // Crafting page.
  VN_CRAFT_CHILD_CRAFT = 0,
  VN_CRAFT_CHILD_EXIT = 1,
  VN_CRAFT_CHILD_LIST = 2,
  VN_CRAFT_CHILD_GOLD_INV = 3,
  VN_CRAFT_CHILD_DETAIL = 4,
  VN_CRAFT_CHILD_HELP = 5,
  VN_CRAFT_CHILD_GOLD_LABEL = 6,
  VN_CRAFT_CHILD_ERROR = 7,
  // Craft entry.
  VN_CRAFT_ITEM_CHILD_FORMULA = 4,
  VN_CRAFT_ITEM_CHILD_GOLD = 5,
  VN_CRAFT_ITEM_CHILD_QUANTITY = 6,
  VN_CRAFT_ITEM_CHILD_POINTS = 7,
  // Element slot.
  VN_ELEMENT_CHILD_COUNT = 0,
  VN_ELEMENT_CHILD_IMAGE = 1,
  // Collector page.
  VN_COLLECT_CHILD_COUNT = 0,
  VN_COLLECT_CHILD_SHORTFALL = 1,
  VN_COLLECT_CHILD_TEXT = 2,
  VN_COLLECT_CHILD_TROPHY = 3,
  VN_COLLECT_CHILD_LIST = 4,
  VN_COLLECT_CHILD_DETAIL = 5,
  VN_COLLECT_CHILD_EXCHANGE = 6,
  VN_COLLECT_CHILD_EXIT = 7,
  VN_COLLECT_CHILD_ERROR = 8,
  // Customization page.
  VN_CUSTOMIZE_CHILD_EXIT = 0,
  VN_CUSTOMIZE_CHILD_CUSTOMIZE = 1,
  VN_CUSTOMIZE_CHILD_DETAIL = 2,
  VN_CUSTOMIZE_CHILD_INVENTORY = 3,
  VN_CUSTOMIZE_CHILD_HELP = 4,
  VN_CUSTOMIZE_CHILD_ERROR = 5,
  VN_CUSTOMIZE_ITEM_CHILD_GOLD = 4,
  VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED = 5,
  // Trader sell page.
  VN_TSELL_CHILD_BACKGROUND = 0,
  VN_TSELL_CHILD_EXIT = 1,
  VN_TSELL_CHILD_QUOTE = 2,
  VN_TSELL_CHILD_SELL = 3,
  VN_TSELL_CHILD_ERROR = 4,
  VN_TSELL_CHILD_DETAIL = 5,
  VN_TSELL_CHILD_INVENTORY = 6,
  VN_TSELL_CHILD_HELP = 7,
  VN_TSELL_CHILD_HELP_QUOTE = 8,
  // Trader buy page.
  VN_TBUY_CHILD_BACKGROUND = 0,
  VN_TBUY_CHILD_BUY = 1,
  VN_TBUY_CHILD_EXIT = 2,
  VN_TBUY_CHILD_PROF_FIRST = 3,  // "profBtn0" .. "profBtn10": 3 .. 13
  VN_TBUY_CHILD_QUOTE = 14,
  VN_TBUY_CHILD_ERROR = 15,
  VN_TBUY_CHILD_GOLD_INV = 16,
  VN_TBUY_CHILD_DETAIL = 17,
  VN_TBUY_CHILD_LIST = 18,
  VN_TBUY_CHILD_GOLD_LABEL = 19,
  VN_TBUY_CHILD_HELP = 20,
  VN_TBUY_CHILD_HELP_QUOTE = 21,
  VN_TBUY_PROF_BUTTONS = 11,
  // Trader entries (list form).
  VN_TRADE_ITEM_CHILD_GOLD = 4,
  VN_TRADE_ITEM_CHILD_GOLD_LABEL = 5,
  VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN = 6,
  VN_TRADE_ITEM_CHILD_QUANTITY = 7,
};

// A crafting formula as the pages read it.
struct VnFormula {
  uint32_t gold;    // per item
  uint32_t points;  // skill points per item, 0 for none
  uint32_t count;   // components, at most VN_FORMULA_COMPONENTS
  struct {
    uint32_t element;
    uint32_t amount;  // per formula argument
  } components[VN_FORMULA_COMPONENTS];
};

// ---- Element cache (vnelement.cpp) ---------------------------------------------------
// The material stacks the player carries, per element, smallest first.
// One cache at a time, alive while a crafting page is.
void VnElementCacheBuild();
void VnElementCacheDestroy();
bool VnElementCacheExists();
bool VnElementCacheAdd(uint32_t itemId);
bool VnElementCacheRemove(uint32_t itemId);
bool VnElementCacheUpdate(uint32_t itemId);
uint32_t VnElementCacheGetTotal(uint32_t element);
// cursor starts at 0; returns the next stack's item id, 0 at the end.
uint32_t VnElementCacheNext(uint32_t element, int32_t *cursor);
// The image cell of an element; elements 38 and 40 trade cells.
uint32_t VnElementCell(uint32_t element);

// ---- Crafting (vncraft.cpp) ------------------------------------------------------------
// How many of an item the player can craft: 0 when the formula cannot be
// met or a cost does not fit 32 bits.
uint32_t VnCraftCount(uint32_t itemId, uint32_t gold, uint32_t points);
// The stacks handed over for q items, smallest first; false when the cache
// does not cover the need.
bool VnCraftGiveList(uint32_t itemId, uint32_t q, TArray<uint32_t> *stacks);
int32_t VnCraftProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnCraftItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnFormulaProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnElementSlotProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnSkillPointProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Collector (vncollect.cpp) ---------------------------------------------------------
// How many of each stack (ascending quantity) cover `needed`; false when
// they do not. stacks and counts run in parallel.
bool VnCollectTake(const uint32_t *quantities, uint32_t n, uint32_t needed, uint32_t *counts);
int32_t VnCollectProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Customization (vncustomize.cpp) -----------------------------------------------------
bool VnCustomizeFilter(uint32_t itemId, void *filterData);
int32_t VnCustomizeProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnCustomizeItemProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Traders (vntradesell.cpp, vntradebuy.cpp) ---------------------------------------------
// Hide predicate of the sell page's panel; filterData is the category.
bool VnTradeSellFilter(uint32_t itemId, void *filterData);
int32_t VnTradeSellProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnTradeSellItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnTradeBuyProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t VnTradeBuyItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The profession each filter button stands for, button 0 to 10.
extern const uint32_t VN_TBUY_PROFESSIONS[VN_TBUY_PROF_BUTTONS];
// The trader entries' shared price children: "Gold" (plain and hidden in
// the list, affordability coloured in the detail of the buy page), the
// label and the unknown price text of the list form.
class CVnItem;
void VnTradeEntryChildren(CVnItem *entry, uint32_t labelText, uint32_t unknownText, uint32_t detailGoldStyle = 0);
// A list row shows the price when there is one, the unknown text when 0.
void VnTradeEntryPrice(CVnItem *entry, uint32_t price);
void VnTradeEntryLayout(CVnItem *entry, float width, float height);

// ---- Seam -----------------------------------------------------------------------------
// What these pages ask the item and character clients beyond VnServices.
// Items the item client does not know answer with zeros. A null member
// keeps the default.
struct VnServiceServices {
  uint32_t (*itemElement)(uint32_t item);
  const char16_t *(*elementName)(uint32_t element);  // coded; null: none
  uint32_t (*itemFormula)(uint32_t item);            // ITEM_FORMULAS: none
  uint32_t (*itemFormulaArg)(uint32_t item);
  bool (*formula)(uint32_t formula, VnFormula *out);
  uint32_t (*stat)(uint32_t stat);
  bool (*itemDef)(uint32_t item, uint32_t *definition);
  bool (*lootDef)(uint32_t item, uint32_t *definition);
  uint32_t (*itemProfession)(uint32_t item);
  uint32_t (*colorComponents)(uint32_t item, uint32_t *components);  // components[4]
  uint32_t (*upgradeTargetType)(uint32_t item);
  bool (*canCustomize)(uint32_t item);
  uint32_t (*controlledAgent)();
  uint32_t (*primaryProfession)(uint32_t agent);
  void (*requestQuote)(uint32_t type, bool flag, const CharTransactSide &give,
                       const CharTransactSide &recv);
  void (*cancel)(uint32_t type);
};
const VnServiceServices &VnSvcEx();
// Null puts the defaults back; returns the table installed before.
VnServiceServices VnServiceSetServices(const VnServiceServices *services);
// The real entries, which null restores (start-up installs them).
const VnServiceServices *VnServiceDefaultServices();
// Every item id in the player's carried bags.
void VnCarriedItems(TArray<uint32_t> *items);
