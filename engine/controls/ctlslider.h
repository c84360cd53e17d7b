// The slider: an integer inside a range, picked by dragging a thumb along a
// track, clicking the track (the thumb steps toward the click with
// auto-repeat) or with the arrow keys. Its sizes come from
// CTL_SLIDER_MSG_GET_METRICS sent to itself, so that a skin class stacked
// above answers first. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_SLIDER_STYLE_VERTICAL = 0x2000,
};

enum : uint32_t {
  CTL_SLIDER_MSG_SET_RANGE = 70,    // param: const CtlSliderRange *
  CTL_SLIDER_MSG_SET_VALUE = 71,    // param: int32_t value (the parameter word itself)
  CTL_SLIDER_MSG_GET_VALUE = 72,    // param: int32_t * (written)
  CTL_SLIDER_MSG_GET_METRICS = 73,  // param: CtlSliderMetrics * (written); a skin answers
};

// Notifications to the parent; a is the integer value for 7 and 8.
enum : uint32_t {
  CTL_SLIDER_NOTIFY_BUTTON_DOWN = 6,
  CTL_SLIDER_NOTIFY_CHANGED = 7,   // the user moved the value
  CTL_SLIDER_NOTIFY_RELEASED = 8,  // the left button went up
};

// Content request kinds: the track on layer 4, the thumb on layer 5.
enum : uint32_t {
  CTL_SLIDER_CONTENT_TRACK = 1,
  CTL_SLIDER_CONTENT_THUMB = 2,
};

// Inclusive. An empty range (max == min) keeps the thumb at min.
struct CtlSliderRange {
  int32_t min;
  int32_t max;
};

struct CtlSliderMetrics {
  float thumbWidth;
  float thumbHeight;
  float trackThickness;
};

// The slider's proc; the create param is a const CtlSliderRange * or null
// for {0, 0}. A new slider stands at min.
int32_t CtlSliderProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlSliderSetRange(uint32_t frameId, int32_t min, int32_t max);
// min <= value <= max; no notification.
void CtlSliderSetValue(uint32_t frameId, int32_t value);
int32_t CtlSliderGetValue(uint32_t frameId);
void CtlSliderGetMetrics(uint32_t frameId, CtlSliderMetrics *metrics);
