// The placement container and the frame queue.
#include "yv/ui/controls/uiplacement.h"

#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/uiapi.h"

namespace {

// Kept in an item's frame user data in place of a sequence number. It marks an item that is still
// a child of the queue but does not wait for a turn.
constexpr uint32_t NOT_QUEUED = 0xFFFFFFFFu;

// Bits of the anchor word that the container keeps in its slot. An axis with neither of its two
// bits set is centred.
enum : uint32_t {
  ANCHOR_LEFT = 0x2,
  ANCHOR_BOTTOM = 0x4,
  ANCHOR_RIGHT = 0x8,
  ANCHOR_TOP = 0x10,
};

// ---- Placement container ------------------------------------------------------

void LayoutItems(uint32_t frame, uint32_t anchor, float w, float h) {
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child)) {
    FramePoint size = {};
    // Each item is offered the whole client area, independently of its siblings, so several
    // visible items may overlap.
    FrameMeasure(&size, child, FramePoint{w, h});
    // Left wins over right if both bits are set. With w = 200 and an item 40 wide, x is 0 for
    // left, 160 for right and 80 for centred; y works the same way with bottom and top.
    float x = (anchor & ANCHOR_LEFT) ? 0 : (anchor & ANCHOR_RIGHT) ? w - size.x : (w - size.x) / 2;
    float y = (anchor & ANCHOR_BOTTOM) ? 0 : (anchor & ANCHOR_TOP) ? h - size.y : (h - size.y) / 2;
    FrameSetRect(child, {x, y}, size);
  }
}

// ---- Frame queue: the registered queues, the active frame --------------------

struct QueueEntry {
  uint32_t frame;
  uint32_t invertedPriority;  // ~priority: ascending order puts the highest first
};

// Sorted by ascending invertedPriority, with the newest queue first among equals; ShowNext relies
// on this order. The entries do not own their frames, so a queue must take its entry out when it
// is destroyed.
std::vector<QueueEntry> s_queues;
// The one item whose turn it is, across all queues, or 0. It may be hidden for a while after
// UI_FRAME_QUEUE_NOTIFY_HIDE and still block the others.
uint32_t s_activeFrame;
uint32_t s_sequence;

// No item ever gets NOT_QUEUED.
uint32_t NextSequence() {
  // After 0xFFFFFFFE the next value would be NOT_QUEUED, so the count goes on at 0 instead.
  s_sequence = s_sequence + 1 == NOT_QUEUED ? 0 : s_sequence + 1;
  return s_sequence;
}

// The number lives in the item's frame user data, so an item's own proc must not use that word for
// anything else.
uint32_t QueueNumber(uint32_t item) {
  return FrameGetUserData(item);
}

void BroadcastShown(uint32_t shown) {
  // The word is on the stack, so a listener has to read it during the broadcast.
  uint32_t word[1] = {shown};
  FrameBroadcastMessage(UI_MSG_FRAME_QUEUE_SHOWN, word, nullptr);
}

void ShowItem(uint32_t item) {
  // Set before the item gets its message, so that a handler asking UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE
  // is already told 1.
  s_activeFrame = item;
  FrameShow(item, true);
  FrameSendMessage(item, UI_FRAME_QUEUE_ITEM_SHOWN, nullptr, nullptr);
  BroadcastShown(1);
  uint32_t container = FrameGetParent(item);
  FrameRecalcLayout(container);
  FrameInvalidateLayout(container);
}

// The oldest waiting item of the first container that has one, unless a
// container of the same priority after it has an item queued earlier.
void ShowNext() {
  uint32_t candidate = 0;
  uint32_t candidatePriority = 0;
  for (const QueueEntry &q : s_queues) {
    // The list is sorted, so once a candidate exists the first entry of another priority ends the
    // search.
    if (candidate && q.invertedPriority != candidatePriority)
      break;
    for (uint32_t child = FrameGetRelative(q.frame, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(q.frame, FRAME_RELATION_NEXT_CHILD, child)) {
      if (QueueNumber(child) == NOT_QUEUED || FrameIsDestroying(child))
        continue;
      // Compares across queues of equal priority: if the first offers number 7 and the second
      // number 5, the item with 5 wins.
      if (!candidate || QueueNumber(child) < QueueNumber(candidate)) {
        candidate = child;
        candidatePriority = q.invertedPriority;
      }
      // The first queued child is enough, because items are appended when created and moved to the
      // back when they leave or queue again, so child order is queue order.
      break;
    }
  }
  if (candidate)
    ShowItem(candidate);
}

void MoveBehindSiblings(uint32_t item) {
  FrameReorder(item, 1, 0);
}

void TakeOut(uint32_t item, bool hide) {
  // The number goes first; otherwise ShowNext below could pick the same item again.
  FrameSetUserData(item, NOT_QUEUED);
  MoveBehindSiblings(item);
  if (hide) {
    FrameShow(item, false);
    BroadcastShown(0);
  }
  // An item that was merely waiting leaves without changing whose turn it is.
  if (item == s_activeFrame) {
    // Cleared before the search, because ShowNext leaves it alone when nothing is waiting; the
    // next Enqueue then shows its item at once.
    s_activeFrame = 0;
    ShowNext();
  }
}

// Children already being destroyed count as gone, so a queue whose children are going down
// together is seen as empty.
bool HasOtherChild(uint32_t frame, uint32_t except) {
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child))
    if (child != except && !FrameIsDestroying(child))
      return true;
  return false;
}

void Register(uint32_t frame, uint32_t priority) {
  if (s_queues.empty())
    s_sequence = 0;
  // Inverting reverses the order: priority 5 becomes 0xFFFFFFFA and priority 3 becomes 0xFFFFFFFC,
  // so 5 sorts first.
  QueueEntry entry = {frame, ~priority};
  auto at = s_queues.begin();
  while (at != s_queues.end() && at->invertedPriority < entry.invertedPriority)
    ++at;
  s_queues.insert(at, entry);  // before the others of its priority
}

// The frame must have been registered. Erasing keeps the order of the rest, and afterwards
// ShowNext no longer walks this queue's children.
void Unregister(uint32_t frame) {
  auto at = s_queues.begin();
  while (at != s_queues.end() && at->frame != frame)
    ++at;
  ASSERT_MSG(at != s_queues.end(), "ptr != term");
  if (at != s_queues.end())
    s_queues.erase(at);
}

uint32_t Enqueue(uint32_t frame, const UiPlacementItem *create) {
  UiPlacementItem hidden = *create;
  // Created hidden so that it does not appear before its turn; ShowItem makes it visible. The flag
  // goes into a copy because the caller's record is const.
  hidden.style |= FRAME_STYLE_HIDDEN;
  uint32_t item = (uint32_t)FrameSendMessage(frame, UI_PLACEMENT_MSG_ADD_ITEM, &hidden, nullptr);
  if (!item)
    return 0;
  // An item can notify the queue while it is being created and take itself out; its NOT_QUEUED
  // mark is then left alone.
  if (QueueNumber(item) != NOT_QUEUED)
    FrameSetUserData(item, NextSequence());
  if (s_activeFrame) {
    // Only an active item of this same queue is told that someone waits behind it; one in another
    // queue hears nothing.
    if (FrameGetParent(s_activeFrame) == frame)
      FrameSendMessage(s_activeFrame, UI_FRAME_QUEUE_ITEM_SIBLING_WAITING, nullptr, nullptr);
  } else {
    ShowItem(item);
  }
  return item;
}

void Dequeue(int32_t code, uint32_t frame) {
  uint32_t item = FrameGetChild(frame, code);
  if (!item)
    return;
  // Destroying a waiting item needs no further bookkeeping here: its destroy notification comes
  // back through ItemNotify, which takes it out.
  if (!FrameIsShown(item)) {
    FrameDestroy(item);
    return;
  }
  if (QueueNumber(item) == NOT_QUEUED)
    return;
  // Preset to 1, so an item that ignores the query is hidden.
  uint32_t hide = 1;
  FrameSendMessage(item, UI_FRAME_QUEUE_ITEM_HIDE_QUERY, nullptr, &hide);
  TakeOut(item, hide != 0);
}

void ItemNotify(const FrameMsgHdr *hdr, const FrameNotifyRec *n) {
  uint32_t item = n->childId;
  switch (n->notifyId) {
    case FRAME_NOTIFY_CHILD_DESTROYING:
      TakeOut(item, true);
      // The dying item is still listed among the children at this point, so it has to be excluded
      // from the check.
      if ((hdr->style & UI_FRAME_QUEUE_STYLE_SELF_DESTROY) && !HasOtherChild(hdr->frameId, item))
        FrameDestroy(hdr->frameId);
      break;
    case UI_FRAME_QUEUE_NOTIFY_FINISHED:
      TakeOut(item, true);
      break;
    case UI_FRAME_QUEUE_NOTIFY_LEAVE:
      TakeOut(item, false);
      break;
    // Neither the number nor s_activeFrame changes, so no other item shows until this one leaves
    // the queue.
    case UI_FRAME_QUEUE_NOTIFY_HIDE:
      FrameShow(item, false);
      BroadcastShown(0);
      break;
    case UI_FRAME_QUEUE_NOTIFY_REQUEUE:
      // An item that is queued already keeps its number, so asking twice does not cost it its
      // place.
      if (item != s_activeFrame && QueueNumber(item) == NOT_QUEUED) {
        FrameSetUserData(item, NextSequence());
        MoveBehindSiblings(item);
        // Goes through ShowNext and not straight to this item, since an item of higher priority
        // may be waiting.
        if (!s_activeFrame)
          ShowNext();
      }
      break;
    case UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE:
      ASSERT_MSG(n->a, "isActive");
      if (n->a)
        *(uint32_t *)n->a = item == s_activeFrame;
      break;
    case UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED: {
      ASSERT_MSG(n->a, "isSiblingEnqueued");
      uint32_t queued = 0;
      // Looks only at the siblings behind the item. For the oldest queued item that covers the
      // others waiting in the same queue.
      for (uint32_t s = FrameGetRelative(hdr->frameId, FRAME_RELATION_NEXT_CHILD, item); s;
           s = FrameGetRelative(hdr->frameId, FRAME_RELATION_NEXT_CHILD, s))
        if (QueueNumber(s) != NOT_QUEUED)
          queued = 1;
      if (n->a)
        *(uint32_t *)n->a = queued;
      break;
    }
    default:
      break;
  }
}

}  // namespace

int32_t UiPlacementContainerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameSetMouseFlags(frame, 0, ~0u);
      break;
    case FRAME_MSG_PLACED: {
      auto *placed = (const FramePlacedRec *)param;
      if (!placed)
        break;
      // The anchor comes from where the container itself lies in its parent. It is kept in the
      // slot word because the layout message, which needs it, does not carry the parent's size.
      uint32_t anchor = UiCalcAnchor({placed->x, placed->y}, {placed->width, placed->height},
                                     {placed->parentWidth, placed->parentHeight}, false);
      if (UiCtlSetSlotWord(hdr, anchor))
        FrameInvalidateLayout(frame);
      break;
    }
    case FRAME_MSG_LAYOUT: {
      auto *layout = (const FrameLayoutRec *)param;
      if (layout)
        LayoutItems(frame, UiCtlSlotWord(hdr), layout->clientWidth, layout->clientHeight);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      // Asks for whatever space is offered, so the container fills its slot and leaves the
      // alignment to LayoutItems.
      if (measure && measure->desired)
        *measure->desired = {measure->availWidth, measure->availHeight};
      return 1;
    }
    case UI_PLACEMENT_MSG_ADD_ITEM: {
      auto *item = (const UiPlacementItem *)param;
      ASSERT_MSG(item, "item");
      if (!item)
        return 0;
      // The two parent styles are added whatever the caller passes. The new id is both returned
      // and written through extra.
      uint32_t id = FrameCreate(frame, item->style | FRAME_STYLE_PARENT_LAYOUT |
                                           FRAME_STYLE_PARENT_RECALC,
                                item->childCode, item->proc, item->createParam, nullptr);
      if (extra)
        *(uint32_t *)extra = id;
      return (int32_t)id;
    }
    case UI_PLACEMENT_MSG_REMOVE_ITEM: {
      uint32_t item = FrameGetChild(frame, (int32_t)(intptr_t)param);
      ASSERT_MSG(item, "itemFrame");
      FrameDestroy(item);
      return 1;
    }
    case UI_PLACEMENT_MSG_GET_ITEM:
      ASSERT_MSG(extra, "itemFrame");
      if (extra)
        *(uint32_t *)extra = FrameGetChild(frame, (int32_t)(intptr_t)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiFrameQueueProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // Names the placement container as the base class; adding items and laying them out is its
      // work, and Enqueue depends on it for UI_PLACEMENT_MSG_ADD_ITEM.
      return CtlClassQuery(hdr, param, extra, UiPlacementContainerProc);
    case FRAME_MSG_CREATE: {
      // param points at the create argument, which is itself a pointer to the priority, hence two
      // levels. The value is copied into the list, so the caller may pass a local.
      const uint32_t *priority = param ? *(const uint32_t **)param : nullptr;
      ASSERT_MSG(priority, "msg.createParam");
      if (!priority)
        break;
      Register(frame, *priority);
      FrameSetMouseFlags(frame, 0, ~0u);
      break;
    }
    case FRAME_MSG_DESTROY:
      Unregister(frame);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        ItemNotify(hdr, (const FrameNotifyRec *)param);
      break;
    case UI_FRAME_QUEUE_MSG_DESTROY_ITEMS:
      FrameDestroyChildren(frame);
      return 1;
    case UI_FRAME_QUEUE_MSG_DEQUEUE:
      Dequeue((int32_t)(intptr_t)param, frame);
      return 1;
    case UI_FRAME_QUEUE_MSG_ENQUEUE: {
      auto *create = (const UiPlacementItem *)param;
      ASSERT_MSG(create, "item");
      uint32_t item = create ? Enqueue(frame, create) : 0;
      if (extra)
        *(uint32_t *)extra = item;
      return (int32_t)item;
    }
    case UI_FRAME_QUEUE_MSG_GET_ITEM:
      ASSERT_MSG(extra, "childFrame");
      if (extra)
        *(uint32_t *)extra = FrameGetChild(frame, (int32_t)(intptr_t)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t UiPlacementAddItem(uint32_t container, uint32_t style, int32_t childCode, FrameProc proc,
                            void *createParam) {
  UiPlacementItem item = {style, childCode, proc, createParam};
  return (uint32_t)FrameSendMessage(container, UI_PLACEMENT_MSG_ADD_ITEM, &item, nullptr);
}

uint32_t UiPlacementGetItem(uint32_t container, int32_t childCode) {
  // Preset to 0, so the caller also gets 0 if the frame does not answer the message.
  uint32_t item = 0;
  FrameSendMessage(container, UI_PLACEMENT_MSG_GET_ITEM, (void *)(intptr_t)childCode, &item);
  return item;
}

uint32_t UiFrameQueueGetActive() {
  return s_activeFrame;
}
