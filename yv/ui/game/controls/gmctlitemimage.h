// The item image: one item drawn as a layered cell (state background, icon,
// frame, marks, key label, stack count) with the item tooltip attached. It
// is also the drag image while an item is dragged. Users set its state only
// through the control messages below. While the item's icon file is still
// downloading a loading child covers the cell.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_CTL_ITEM_TYPES = 3,  // also "none", the default
  GM_CTL_ITEM_TYPE_ITEM = 0,
  GM_CTL_ITEM_TYPE_PVP_ITEM = 1,
  GM_CTL_ITEM_TYPE_PVP_UNLOCK = 2,
  GM_CTL_ITEM_STACK_OVERRIDE_NONE = 0xFFFFFFFF,
};

// Control messages.
enum : uint32_t {
  GM_CTL_ITEM_IMAGE_MSG_GET_ITEM = 70,       // result: the item id
  GM_CTL_ITEM_IMAGE_MSG_GET_COUNT = 71,      // result: the count shown
  GM_CTL_ITEM_IMAGE_MSG_SET_COUNT = 72,      // param: the override; NONE: the item's own
  GM_CTL_ITEM_IMAGE_MSG_SET_STYLE = 73,      // param: style flags
  GM_CTL_ITEM_IMAGE_MSG_SET_KEY_LABEL = 74,  // param: key label code, 0 none
  GM_CTL_ITEM_IMAGE_MSG_SET_ITEM = 75,       // param: const GmCtlItemImageItem * (required)
  GM_CTL_ITEM_IMAGE_MSG_SET_SIZE = 76,       // param: const float[2] {width, height} (required)
};

// Child code of the loading cover.
enum : int32_t { GM_CTL_ITEM_IMAGE_CHILD_LOADING = 0 };

struct GmCtlItemImageItem {
  uint32_t variant;  // the PvP item icon's variant
  uint32_t id;       // item id, PvP item index or PvP unlock index
  uint32_t type;     // GM_CTL_ITEM_TYPE_*, GM_CTL_ITEM_TYPES for none
};

// Create parameter (optional).
struct GmCtlItemImageCreate {
  uint32_t style;
  uint32_t variant;
  uint32_t id;
  uint32_t type;
};

int32_t GmCtlItemImageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmCtlItemImageLoadingProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ----------------------------------------------------------------------

// The tooltip procedures the cells attach, which live above the controls:
// the single item {item, name flags}, the quantity {item, quantity, name
// flags}, the PvP item and the PvP unlock {index, name flags}. Without them
// the cells have no tooltip.
struct GmCtlItemImageTipProcs {
  FrameProc item;
  FrameProc quantity;
  FrameProc pvpItem;
  FrameProc pvpUnlock;
};
// Null removes them; returns the previous ones.
const GmCtlItemImageTipProcs *GmCtlItemImageSetTipProcs(const GmCtlItemImageTipProcs *procs);
