// One-shot frame timers, advanced once per drawn frame.
//
// Walks over the timer frames and over a frame's timers keep their place
// with a marker, so a timer message may arm, kill or destroy anything.
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/pool.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frtimer.h"

using IFrame::CTimer;

namespace {

constexpr float MARKER_SECONDS = INFINITY;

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
  return node->seconds == MARKER_SECONDS;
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
  node->seconds = seconds;
  node->elapsed = 0;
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

void CTimer::Tick(CTimer *holder, float elapsed) {
  // Timers armed by this frame's own timer messages wait behind the end
  // marker for the next pass: a proc that re-arms a 0-second timer would
  // otherwise keep this walk going for ever.
  Node marker, end;
  marker.timerId = end.timerId = 0;
  marker.seconds = end.seconds = MARKER_SECONDS;
  marker.elapsed = end.elapsed = 0;
  holder->m_nodes.Link(&marker, LIST_LINK_AFTER, nullptr);
  holder->m_nodes.Link(&end, LIST_LINK_BEFORE, nullptr);
  while (Node *node = holder->m_nodes.Next(&marker)) {
    if (node == &end)
      break;
    holder->m_nodes.Link(&marker, LIST_LINK_AFTER, node);
    if (IsMarker(node))
      continue;  // another walk's
    node->elapsed += elapsed;
    if (node->elapsed < node->seconds)
      continue;
    FrameTimerMsg msg = {node->timerId, node->elapsed};
    FreeNode(node);
    LeaveWhenEmpty(holder);
    holder->m_owner->msg.Send(FRAME_MSG_TIMER, &msg, nullptr);
    if (!marker.m_link.IsLinked())
      return;  // the frame is gone, and its holder with it
  }
  holder->m_nodes.Unlink(&marker);
  holder->m_nodes.Unlink(&end);
}

void FrameTimersTick(float elapsed) {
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
    CTimer::Tick(holder, elapsed);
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
