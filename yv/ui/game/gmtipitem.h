// The item tooltips: one or two title/body pairs describing items, PvP
// items, PvP unlocks and item elements, at most 400 units wide, rebuilt
// while they show when an item they describe changes. A window attaches
// one with FrameSetTooltip(frame, tipStyle, GmTipItemProc, &create,
// sizeof create); the item image control passes GM_TIP_ITEM_STYLE_WIELDER,
// which makes the single-item tip show the requirements against the level
// of the character or hero carrying the item.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The create records, copied by the toolkit.
struct GmTipItemCreate {
  uint32_t id;  // item id (not 0), PvP item index or PvP unlock index
  uint32_t nameFlags;
};
// Quantity: {item, quantity}; stack: {item, stack size (not 0)}; pair:
// {first item, second item}.
struct GmTipItemCreateEx {
  uint32_t id;
  uint32_t value;
  uint32_t nameFlags;
};
// The element tooltip's record is the element index alone.

enum : uint32_t {
  GM_TIP_ITEM_STYLE_WIELDER = 0x1000,
  GM_TIP_ITEM_WIDTH_MAX = 400,
  GM_TIP_ITEM_TEXT_STACKS = 1060,       // {name, stacks, stack size}
  GM_TIP_ITEM_TEXT_STACK_SIZE = 1061,   // {name, stack size}
  GM_TIP_ITEM_TEXT_ELEMENT = 2457,
  GM_TIP_ITEM_TEXT_ELEMENT_ALT = 2458,  // bit 0 of the element's second word
};

// Children by code.
enum : int32_t {
  GM_TIP_ITEM_CHILD_BODY = 0,
  GM_TIP_ITEM_CHILD_TITLE = 1,
  GM_TIP_ITEM_CHILD_STACK_LINE = 2,   // stack tooltip
  GM_TIP_ITEM_CHILD_BODY2 = 2,        // pair tooltip
  GM_TIP_ITEM_CHILD_TITLE2 = 3,
};

int32_t GmTipItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmTipItemPvpProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmTipItemUnlockProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmTipItemQuantityProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmTipItemStackProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmTipItemPairProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmTipItemElementProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ----------------------------------------------------------------------

// Where the texts come from. The defaults are the item client, the account
// client, the item helpers and the agent view.
struct GmTipItemServices {
  void (*nameText)(uint32_t itemId, uint32_t flags, uint32_t quantity, uint32_t level,
                   const char16_t **title, const char16_t **body);
  void (*pvpItemName)(uint32_t index, uint32_t flags, const char16_t **title,
                      const char16_t **body);
  void (*unlockName)(uint32_t index, uint32_t flags, const char16_t **title,
                     const char16_t **body);
  const char16_t *(*itemName)(uint32_t itemId, uint32_t flags, uint32_t quantity);
  uint32_t (*quantity)(uint32_t itemId);
  uint32_t (*itemInventory)(uint32_t itemId);
  uint32_t (*inventoryAgent)(uint32_t inventoryId);
  bool (*charKnown)(uint32_t agent);
  uint32_t (*charLevel)(uint32_t agent);
  const char16_t *(*elementName)(uint32_t element);
  uint32_t (*elementFlags)(uint32_t element);  // the element record's second word
};
// Null restores the defaults; returns the previous services.
GmTipItemServices GmTipItemSetServices(const GmTipItemServices *services);
// The real entries, which null restores (start-up installs them).
const GmTipItemServices *GmTipItemDefaultServices();
