// The timer part of the frame record and the per-pass tick. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"

struct Frame;

namespace IFrame {

class CTimer {
public:
  // A node whose seconds are +infinity is a walk marker, never a timer.
  struct Node {
    uint32_t timerId;
    float seconds;
    float elapsed;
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
  static void Tick(CTimer *holder, float elapsed);

  TLink<CTimer> m_link;  // in the list of frames with timers
  TList<Node> m_nodes;   // in arming order
  Frame *m_owner = nullptr;
  uint32_t m_tickedSerial = 0;  // the last walk that ticked it
};

}  // namespace IFrame

typedef IFrame::CTimer FrameTimers;

// Once per drawn frame, before the layout pass, with the raw elapsed
// seconds of the pass.
void FrameTimersTick(float elapsed);
