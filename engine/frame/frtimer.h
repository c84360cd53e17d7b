// One-shot frame timers: FRAME_MSG_TIMER arrives once the armed number of
// seconds of drawn frames has passed. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Param of FRAME_MSG_TIMER.
struct FrameTimerMsg {
  uint32_t timerId;
  float elapsed;  // the seconds the timer ran, at least its delay
};

// 0 <= seconds < +infinity. A timer of an id already armed is armed beside it.
void FrameSetTimer(uint32_t frame, uint32_t timerId, float seconds);
// Removes every timer of that id.
void FrameKillTimer(uint32_t frame, uint32_t timerId);
