// The unclaimed items panel: the items waiting in the auxiliary bag slot.
// The player drags them into bags one by one or accepts them all; the panel
// closes once the last one has left.
#include "yv/ui/game/inventory/invsalvage.h"

#include <cstring>

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/inventory/inventory.h"

namespace {

enum : uint32_t {
  STYLE_ACCEPT_ALL = 0x20000,
  TEXT_ACCEPT_ALL = 803,
  NOTIFY_CLICKED = 6,
  COLUMNS = 4,
};
// Layout and Measure both use these; changing the grid in only one of them would make the measured
// size disagree with the placed slots.
constexpr float COLUMN_STEP = 41, ROW_STEP = 50, BUTTON_HEIGHT = 28;

// The panel's state, one record per frame, made on the create message and released on the destroy
// message.
struct Auxiliary {
  // Items still waiting, not positions. It decides whether accepting all sends a request and when
  // the panel closes.
  uint32_t m_itemCount = 0;
  uint32_t m_frame = 0;
  // Empty positions hold 0. The length stays as Create found it, so removals never shift the slots
  // or their child codes.
  TArray<uint32_t> m_slotItem;  // the item at each position of the bag
};

// The position must be below the array's count, as it is not checked here. The item id travels in
// the pointer argument itself, and 0 stands for an empty slot.
void ShowSlot(const Auxiliary *a, uint32_t position) {
  const uint32_t slot = FrameGetChild(a->m_frame, INV_AUX_CHILD_SLOT_FIRST + (int32_t)position);
  if (!slot)
    return;
  FrameSendMessage(slot, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)a->m_slotItem[position], nullptr);
  FrameSendMessage(slot, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)INV_SLOT_FLAG_COUNT, nullptr);
}

// Needs m_frame set already. The array is filled before the loop because ShowSlot reads it, and a
// slot is made for empty positions too: a bag of 6 with 3 items gives 6 slots.
void Create(Auxiliary *a) {
  const uint32_t frame = a->m_frame;
  a->m_itemCount = InvSalvageSvc().bagItemCount(ITEM_BAG_SLOT_AUX);
  InvSvc().bagItems(ITEM_BAG_SLOT_AUX, &a->m_slotItem);
  for (uint32_t p = 0; p < a->m_slotItem.Count(); ++p) {
    FrameCreate(frame, 0, INV_AUX_CHILD_SLOT_FIRST + (int32_t)p, InvSlotProc, nullptr, nullptr);
    ShowSlot(a, p);
  }
  if (uint32_t button = FrameCreate(frame, STYLE_ACCEPT_ALL, INV_AUX_CHILD_ACCEPT_ALL, UiCtlBtnProc,
                                    nullptr, u"AcceptAll"))
    CtlBtnSetCodedText(button, TextEncodeId(TEXT_ACCEPT_ALL));
  FrameSetFormName(frame, u"Inventory-Aux");
  // Without this registration the removals would not reach the panel, and it would neither clear
  // slots nor close.
  FrameRegisterMessage(frame, UI_MSG_ITEM_REMOVED);
}

// {inventory, item, bag slot, position}: an item left the bag. The
// position comes from the server and is checked against the bag before
// the panel writes its slots.
void Removed(Auxiliary *a, const uint32_t *words) {
  if (words[2] != ITEM_BAG_SLOT_AUX)
    return;
  // The position is only tested for range; the slot to clear is found by item id below.
  if (words[3] >= a->m_slotItem.Count()) {
    LogMsgA(2, "unclaimed items: position %u of item %u is outside the bag of %u", words[3],
            words[1], a->m_slotItem.Count());
    return;
  }
  for (uint32_t p = 0; p < a->m_slotItem.Count(); ++p) {
    // Id 0 must match nothing, since it marks the empty positions and would otherwise count each
    // of them as a removal. With {71, 0, 72, 0, 0, 73}, removing 72 clears position 2 and the
    // count goes from 3 to 2. A repeated notice no longer finds the id and changes nothing.
    if (a->m_slotItem[p] != words[1] || !words[1])
      continue;
    a->m_slotItem[p] = 0;
    ShowSlot(a, p);
    // Keeps the unsigned count from wrapping below zero.
    if (a->m_itemCount)
      --a->m_itemCount;
  }
  // Has to stay the last step: destroying the frame releases the record that a points to.
  if (!a->m_itemCount)
    FrameDestroy(a->m_frame);
}

// Four slots to a row from the bottom up, the button above them.
void Layout(const Auxiliary *a, const FrameLayoutRec *rec) {
  // Position 5 is column 1, row 1, so x is 41 and y is h - INV_SLOT_HEIGHT - 50. Slots are placed
  // from the client height and the button from y 0, so they stay apart only if the frame is at
  // least as tall as Measure asks.
  const float h = rec->clientHeight;
  for (uint32_t p = 0; p < a->m_slotItem.Count(); ++p)
    if (uint32_t slot = FrameGetChild(a->m_frame, INV_AUX_CHILD_SLOT_FIRST + (int32_t)p))
      FrameSetRect(slot, {(float)(p % COLUMNS) * COLUMN_STEP, h - (float)INV_SLOT_HEIGHT - (float)(p / COLUMNS) * ROW_STEP},
                   {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
  if (uint32_t button = FrameGetChild(a->m_frame, INV_AUX_CHILD_ACCEPT_ALL))
    FrameSetRect(button, {0, 0}, {rec->clientWidth, BUTTON_HEIGHT});
}

FramePoint Measure(const Auxiliary *a) {
  // Rounds up: 6 positions give (6 + 3) / 4 = 2 rows. No positions give 0 rows, which is tested
  // below so that rows - 1 cannot wrap.
  const uint32_t rows = (a->m_slotItem.Count() + COLUMNS - 1) / COLUMNS;
  return {(COLUMNS - 1) * COLUMN_STEP + (float)INV_SLOT_WIDTH,
          (rows ? (float)(rows - 1) * ROW_STEP + (float)INV_SLOT_HEIGHT : 0) + BUTTON_HEIGHT + 4};
}

}  // namespace

// Create and destroy are handled first because they make and release the record; the second switch
// relies on having one.
int32_t InvAuxiliaryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Auxiliary *a = CtlRecordCreate<Auxiliary>(hdr);
      // The default handling runs before the panel adds its children, and its result is returned
      // even when no record could be made.
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (a) {
        a->m_frame = hdr->frameId;
        Create(a);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Auxiliary>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Messages that arrive while the frame has no record get the default handling.
  Auxiliary *a = hdr->param ? CtlRecordGet<Auxiliary>(hdr) : nullptr;
  if (!a)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      if (n && n->childCode == INV_AUX_CHILD_ACCEPT_ALL && n->notifyId == NOTIFY_CLICKED) {
        // Only asks for the items. The slots are cleared later, as a removal arrives for each
        // item.
        if (a->m_itemCount)
          InvSalvageSvc().acceptUnclaimed(ITEM_BAG_SLOT_AUX);
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(a, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = Measure(a);
      return 1;
    }
    case UI_MSG_ITEM_REMOVED:
      if (param) {
        uint32_t words[4];
        // Reads four whole words, so a sender of this message must supply all of them.
        memcpy(words, param, sizeof words);
        Removed(a, words);
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
