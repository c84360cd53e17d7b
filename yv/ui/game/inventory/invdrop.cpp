// The drag and drop rules of the inventory views: what an item slot
// accepts, what a drop does, which mode a double-click starts and which
// cursor the source shows.
#include "yv/ui/game/inventory/inventory.h"

uint32_t InvUpgradeConfirmKind(uint32_t dataFlags) {
  if (dataFlags & 0x10000)
    return 0;
  if (dataFlags & 0x100000)
    return 1;
  if (dataFlags & 0x4000000)
    return 2;
  return 3;
}

InvDragCursor InvGetDragCursor(uint32_t type, int32_t accept) {
  switch (type) {
  case INV_DRAG_ITEM:
  case INV_DRAG_BAG:
    return accept ? InvDragCursor{INV_ART_CURSOR_ACCEPT, false, false}
                  : InvDragCursor{INV_ART_CURSOR_REFUSE, true, false};
  case INV_DRAG_USE_UPGRADE:
  case INV_DRAG_USE_DYE:
  case INV_DRAG_USE_TOOL:
  case INV_DRAG_USE_OTHER:
    return {INV_ART_CURSOR_USE, accept == 0, true};
  case INV_DRAG_USE_SALVAGE:
    if (accept == INV_ACCEPT_SALVAGE)
      return {INV_ART_CURSOR_SALVAGE, false, false};
    return {INV_ART_CURSOR_TOOL, accept == 0, false};
  default:
    return {INV_ART_CURSOR_REFUSE, accept == 0, false};
  }
}
