// One-shot frame timers, advanced once per drawn frame.
//
// Walks over the timer frames and over a frame's timers keep their place
// with a marker, so a timer message may arm, kill or destroy anything.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/pool.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frtimer.h"

using IFrame::CTimer;

namespace {

struct NodePool {
  CPool pool;
  ~NodePool() { PoolDestroy(&pool, "IFrame::CTimer::Node"); }
};
NodePool s_nodes;

// Holders of frames that have timers; a holder without owner is a marker.
TList<CTimer> &TimerFrames() {
  static TList<CTimer> *list = [] {
    auto *l = new TList<CTimer>;
    l->SetLinkOffset((int32_t)offsetof(CTimer, m_link));
    return l;
  }();
  return *list;
}

bool IsMarker(const CTimer::Node *node) {
  return node->marker;
}

// The nearest whole millisecond: 0.1 s is 100 ms, not 101.
uint32_t DelayMs(float seconds) {
  double ms = std::nearbyint((double)seconds * 1000.0);
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)ms;
}

bool HasTimers(const CTimer *holder) {
  for (CTimer::Node *n = holder->m_nodes.Head(); n; n = holder->m_nodes.Next(n)) {
    if (!IsMarker(n))
      return true;
  }
  return false;
}

void FreeNode(CTimer::Node *node) {
  node->~Node();
  PoolFree(&s_nodes.pool, node, sizeof(CTimer::Node));
}

// Leaves the list of timer frames once no timer is left.
void LeaveWhenEmpty(CTimer *holder) {
  if (!HasTimers(holder) && holder->m_link.IsLinked())
    TimerFrames().Unlink(holder);
}

}  // namespace

CTimer::CTimer() {
  m_nodes.SetLinkOffset((int32_t)offsetof(Node, m_link));
}

void CTimer::Set(Frame *owner, uint32_t timerId, float seconds) {
  m_owner = owner;
  Node *node = new (PoolAlloc(&s_nodes.pool, sizeof(Node), "IFrame::CTimer::Node")) Node;
  m_nodes.Link(node, LIST_LINK_BEFORE, nullptr);
  TimerFrames().Link(this, LIST_LINK_BEFORE, nullptr);
  node->timerId = timerId;
  node->delayMs = DelayMs(seconds);
  node->elapsedMs = 0;
  node->seconds = seconds;
  node->marker = false;
}

void CTimer::Kill(uint32_t timerId) {
  Node *node = m_nodes.Head();
  while (node) {
    Node *next = m_nodes.Next(node);
    // A walk's marker stays where it is, so the walk goes on after it.
    if (node->timerId == timerId && !IsMarker(node)) {
      FreeNode(node);
      LeaveWhenEmpty(this);
    }
    node = next;
  }
}

void CTimer::Destroy() {
  while (Node *node = m_nodes.Head()) {
    if (IsMarker(node))
      m_nodes.Unlink(node);  // a walk's, on its stack
    else
      FreeNode(node);
  }
  if (m_link.IsLinked())
    TimerFrames().Unlink(this);
}

void CTimer::Tick(CTimer *holder, uint32_t elapsedMs) {
  // Timers armed by this frame's own timer messages wait behind the end
  // marker for the next pass: a proc that re-arms a 0-second timer would
  // otherwise keep this walk going for ever.
  Node marker, end;
  for (Node *n : {&marker, &end}) {
    n->timerId = n->delayMs = n->elapsedMs = 0;
    n->seconds = 0;
    n->marker = true;
  }
  holder->m_nodes.Link(&marker, LIST_LINK_AFTER, nullptr);
  holder->m_nodes.Link(&end, LIST_LINK_BEFORE, nullptr);
  while (Node *node = holder->m_nodes.Next(&marker)) {
    if (node == &end)
      break;
    holder->m_nodes.Link(&marker, LIST_LINK_AFTER, node);
    if (IsMarker(node))
      continue;  // another walk's
    node->elapsedMs = elapsedMs > 0xFFFFFFFFu - node->elapsedMs ? 0xFFFFFFFFu
                                                                : node->elapsedMs + elapsedMs;
    if (node->elapsedMs < node->delayMs)
      continue;
    FrameTimerMsg msg = {node->timerId, std::max((float)node->elapsedMs / 1000.0f, node->seconds)};
    FreeNode(node);
    LeaveWhenEmpty(holder);
    holder->m_owner->msg.Send(FRAME_MSG_TIMER, &msg, nullptr);
    if (!marker.m_link.IsLinked())
      return;  // the frame is gone, and its holder with it
  }
  holder->m_nodes.Unlink(&marker);
  holder->m_nodes.Unlink(&end);
}

void FrameTimersTick(uint32_t elapsedMs) {
  // A frame that arms a timer moves to the tail of the list; one that has
  // been ticked in this walk already is not ticked again.
  static uint32_t s_walkSerial;
  if (!++s_walkSerial)
    ++s_walkSerial;
  TList<CTimer> &frames = TimerFrames();
  CTimer marker;
  frames.Link(&marker, LIST_LINK_AFTER, nullptr);
  while (CTimer *holder = frames.Next(&marker)) {
    frames.Link(&marker, LIST_LINK_AFTER, holder);
    if (!holder->m_owner || holder->m_tickedSerial == s_walkSerial)
      continue;
    holder->m_tickedSerial = s_walkSerial;
    CTimer::Tick(holder, elapsedMs);
  }
  frames.Unlink(&marker);
}

void FrameSetTimer(uint32_t frame, uint32_t timerId, float seconds) {
  ASSERT_MSG(frame, "frameId");
  ASSERT_MSG(seconds >= 0, "seconds >= 0");
  ASSERT_MSG(seconds < (float)HUGE_VAL, "seconds < (float)HUGE_VAL");
  if (!(seconds >= 0) || !(seconds < (float)HUGE_VAL))
    return;
  Frame *record = FrameFromId(frame);
  record->timers.Set(record, timerId, seconds);
}

void FrameKillTimer(uint32_t frame, uint32_t timerId) {
  ASSERT_MSG(frame, "frameId");
  FrameFromId(frame)->timers.Kill(timerId);
}
