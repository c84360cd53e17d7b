// Two containers of the game UI.
//
// The placement container holds item frames and aligns them inside itself
// towards the screen edge it is nearest to: near the right edge it
// right-aligns them, near the bottom it bottom-aligns them, in the middle
// it centres them. Items are added, found and removed by child code.
//
// The frame queue is a placement container whose items show one at a time
// across the whole UI: every queue registers with a priority, every queued
// item gets a sequence number, and at most one queued item in the process
// is visible (the active frame). When it is done, the oldest waiting item
// of the highest-priority queue that has one shows next. The game view
// keeps its pop-up notices in frame queues so that they never stack.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// What an item is created with (messages 70 and 75).
struct UiPlacementItem {
  uint32_t style;
  int32_t childCode;
  FrameProc proc;
  void *createParam;
};

// Messages to either container. Outputs arrive through extra.
enum : uint32_t {
  UI_PLACEMENT_MSG_ADD_ITEM = 70,     // param: const UiPlacementItem *; returns the item
  UI_PLACEMENT_MSG_REMOVE_ITEM = 71,  // param: the child code
  UI_PLACEMENT_MSG_GET_ITEM = 72,     // param: the child code; extra: uint32_t *, 0 when missing
};

// Messages to a frame queue.
enum : uint32_t {
  UI_FRAME_QUEUE_MSG_DESTROY_ITEMS = 73,
  // param: the child code. A shown queued item is asked (its message 71)
  // whether to hide and leaves the queue; a hidden one is destroyed.
  UI_FRAME_QUEUE_MSG_DEQUEUE = 74,
  // param: const UiPlacementItem *; extra: uint32_t *, the new item.
  UI_FRAME_QUEUE_MSG_ENQUEUE = 75,
  UI_FRAME_QUEUE_MSG_GET_ITEM = 77,  // param: the child code; extra: uint32_t *
};

// What the queue tells its items.
enum : uint32_t {
  UI_FRAME_QUEUE_ITEM_SHOWN = 70,
  UI_FRAME_QUEUE_ITEM_HIDE_QUERY = 71,  // extra: uint32_t *, preset 1: hide when leaving
  UI_FRAME_QUEUE_ITEM_SIBLING_WAITING = 72,
};

// Notifications of an item to its queue (besides the frame system's 3,
// the item being destroyed). a: uint32_t * for the two queries.
enum : uint32_t {
  UI_FRAME_QUEUE_NOTIFY_FINISHED = 6,  // leaves the queue, hidden
  UI_FRAME_QUEUE_NOTIFY_LEAVE = 7,     // leaves the queue, stays visible
  UI_FRAME_QUEUE_NOTIFY_HIDE = 8,      // hides, stays the active frame
  UI_FRAME_QUEUE_NOTIFY_REQUEUE = 9,
  UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE = 10,
  UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED = 11,
};

// A queue of this style destroys itself with its last item.
constexpr uint32_t UI_FRAME_QUEUE_STYLE_SELF_DESTROY = 0x1000;

// Broadcast when a queued item is shown ({1}) and when one is hidden ({0}).
constexpr uint32_t UI_MSG_FRAME_QUEUE_SHOWN = 0x1000009A;

int32_t UiPlacementContainerProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const uint32_t * priority (higher shows first).
int32_t UiFrameQueueProc(const FrameMsgHdr *hdr, void *param, void *extra);

uint32_t UiPlacementAddItem(uint32_t container, uint32_t style, int32_t childCode, FrameProc proc,
                            void *createParam);
uint32_t UiPlacementGetItem(uint32_t container, int32_t childCode);

// The item shown now, 0 for none.
uint32_t UiFrameQueueGetActive();
