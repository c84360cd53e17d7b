// What the three notices share: the queue's question, the fade-out and the
// display timer.
#pragma once

#include <cstdint>

#include "engine/frame/frtimer.h"

constexpr float GM_NOTICE_FADE_SECONDS = 1.0f;

// Asks the queue whether this notice is the one shown.
bool GmNoticeIsShown(uint32_t frame);
// Kills the display timer and fades out; the notice goes when faded.
void GmNoticeFadeOut(uint32_t frame);
// Timer 0: fades out and tells the queue to show the next notice.
void GmNoticeTimer(uint32_t frame, const FrameTimerMsg *timer);
// The queue withdrew the shown notice (its message 71): it stays visible
// while it fades out.
void GmNoticeWithdraw(uint32_t frame, void *extra);
// A notice with nothing to show leaves the queue at once and goes.
void GmNoticeDropEmpty(uint32_t frame);
