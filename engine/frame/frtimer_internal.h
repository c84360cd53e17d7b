// The timer part of the frame record and the per-pass tick. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"

struct Frame;

namespace IFrame {

class CTimer {
public:
  // Time counts in whole milliseconds of the frame clock: float sums of
  // frame times fall short of the delay and fire a tick late.
  struct Node {
    uint32_t timerId;
    uint32_t delayMs;
    uint32_t elapsedMs;
    float seconds;  // as armed, the least elapsed time reported
    bool marker;    // a walk's place, never a timer
    TLink<Node> m_link;
  };

  CTimer();
  CTimer(const CTimer &) = delete;
  CTimer &operator=(const CTimer &) = delete;

  void Set(Frame *owner, uint32_t timerId, float seconds);
  void Kill(uint32_t timerId);
  // Frame teardown: frees every node and leaves the list of timer frames.
  void Destroy();
  // Advances the timers; fires the ones that ran out.
  static void Tick(CTimer *holder, uint32_t elapsedMs);

  TLink<CTimer> m_link;  // in the list of frames with timers
  TList<Node> m_nodes;   // in arming order
  Frame *m_owner = nullptr;
  uint32_t m_tickedSerial = 0;  // the last walk that ticked it
};

}  // namespace IFrame

typedef IFrame::CTimer FrameTimers;

// Once per drawn frame, before the layout pass, with the raw elapsed
// milliseconds of the pass.
void FrameTimersTick(uint32_t elapsedMs);
