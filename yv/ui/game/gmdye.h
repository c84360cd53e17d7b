// The dye window: up to four dyes dropped into four slots are mixed into
// one colour, a character doll previews the item on the player in that
// colour, a warning line says why a mix cannot be applied, and Apply sends
// the dye request. The game view opens it as its floating dialog "Dye".
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct ItemCliData;

enum : uint32_t {
  GM_DYE_SLOTS = 4,
  // Notifications of the children to the window.
  GM_DYE_NOTIFY_SLOT = 6,     // a: the dye item or 0
  GM_DYE_NOTIFY_PREVIEW = 8,  // a: the item to dye or 0
  // Messages of the children.
  GM_DYE_SLOT_MSG_CLEAR = 77,    // empties the slot without notifying
  GM_DYE_PREVIEW_MSG_MIX = 84,   // param: the mix word
  GM_DYE_PREVIEW_MSG_FORGET = 85,  // forgets the item (past the doll's messages)
  // Drags the window takes and makes.
  GM_DYE_DRAG_ITEM = 5,  // {item id}: an item of an inventory
  GM_DYE_DRAG_DYE = 2,   // {item id}: a dye out of a slot
};

// Child codes.
enum : int32_t {
  GM_DYE_CHILD_APPLY = 0,
  GM_DYE_CHILD_CANCEL = 1,
  GM_DYE_CHILD_SLOT_FIRST = 2,  // + slot, "Dye1" to "Dye4"
  GM_DYE_CHILD_PREVIEW = 6,
  GM_DYE_CHILD_WARNING = 8,
};

// Create parameter (optional): either may be 0.
struct GmDyeCreate {
  uint32_t firstDye;
  uint32_t item;
};

int32_t GmDyeProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmDyeSlotProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmDyePreviewProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ----------------------------------------------------------------------

// What the window asks and sends. The defaults are the item client, the
// character client, the item helpers, the player's composite and the UI's
// sound.
struct GmDyeServices {
  bool (*itemKnown)(uint32_t item);                         // ItemCliValidate
  const ItemCliData *(*itemData)(uint32_t item);            // ItemCliGetData
  uint32_t (*quantity)(uint32_t item);                      // ItemCliGetQuantity
  uint32_t (*colorComponents)(uint32_t item, uint32_t *second);  // ItemCliGetColorComponents
  void (*dyeItem)(uint32_t item, uint32_t count, const uint32_t *dyes);  // ItemCliDyeItem
  void (*playSound)(uint32_t fileId);
  bool (*hasInventory)();                                   // ItemCliHasInventory
  uint32_t (*playerInventory)();                            // ItemCliGetPlayerInventoryId
  uint32_t (*equippedItem)(uint32_t inventory, uint32_t slot, uint32_t *shown);
  uint32_t (*typeEquipSlot)(uint32_t type);                 // ItemCliGetTypeEquipSlot
  uint32_t (*statVisibility)();                             // CharCliGetStatVisibility
  uint32_t (*itemInventory)(uint32_t item);                 // ItemCliGetItemInventoryId
  uint32_t (*inventoryAgent)(uint32_t inventory);           // GmItemGetInventoryAgent
  uint32_t (*controlledAgent)();                            // CharCliAgentGetControlled
  uint32_t (*appearance)();  // the controlled player's, from the composite summary
};
// Null restores the defaults; returns the previous table.
const GmDyeServices *GmDyeSetServices(const GmDyeServices *services);
// The real entries, which null restores (start-up installs them).
const GmDyeServices *GmDyeDefaultServices();
