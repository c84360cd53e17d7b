// The marketplace's windows: the dialog that asks before an action takes
// an item that is listed on the marketplace off the market. The acting
// window creates it as its child, keeps its pending action's data in it
// and carries the action out when it confirms.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---- Removal confirmation (marpconfirmremoval.cpp) ---------------------------------

enum : uint32_t {
  MARKETPLACE_CONFIRM_REMOVAL_REASONS = 10,
  MARP_REASON_BAG_SLOT = 3,   // placing a bag item into a bag slot
  MARP_REASON_USE = 6,        // using an item
  MARP_REASON_TOOL_DROP = 7,  // salvage-kit and use-on drops
  MARP_REASON_DYE_DROP = 8,

  MARP_MSG_GET_TARGET = 70,       // extra: uint32_t *
  MARP_MSG_GET_AGENT = 71,        // extra: uint32_t *; the agent must have been set
  MARP_MSG_GET_INVENTORY_SLOT = 72,  // extra: uint32_t[2]; must have been set
  MARP_MSG_SET_AGENT = 73,        // param: the agent (the word itself)
  MARP_MSG_SET_INVENTORY_SLOT = 74,  // param: const uint32_t[2]

  MARP_NOTIFY_CONFIRMED = 6,  // a: const uint32_t[2] {target, 0}
  MARP_NOTIFY_CANCELLED = 7,  // a: const uint32_t[2] {target, 0}
  MARP_NAME_FLAGS = 247,
};
enum : int32_t {
  MARP_CHILD_CONFIRM = 0,
  MARP_CHILD_CANCEL = 1,
  MARP_CHILD_TEXT = 2,
};

struct MarpConfirmRemovalCreate {
  uint32_t targetItem;  // not 0
  uint32_t nameItem;    // 0: the target
  uint32_t reason;      // below MARKETPLACE_CONFIRM_REMOVAL_REASONS, not 1
};

int32_t MarpConfirmRemovalProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The reason's message text; CONST_TEXT_NONE for reason 1 and past the end.
uint32_t MarpRemovalReasonText(uint32_t reason);

// ---- Seam ------------------------------------------------------------------------
// The item's name as the item client gives it (ItemCliGetNameTextEx). A
// null member keeps the default.
struct MarpServices {
  const char16_t *(*itemName)(uint32_t item, uint32_t nameFlags);  // coded; null for none
};
const MarpServices &MarpSvc();
// Null puts the defaults back; returns the table installed before.
MarpServices MarpSetServices(const MarpServices *services);
// The real entries, which null restores (start-up installs them).
const MarpServices *MarpDefaultServices();
