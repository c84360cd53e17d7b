// The progress bar: a current value against a maximum as a filled part of
// its rectangle, horizontal or vertical by the rectangle's shape, with an
// optional percentage, "current / maximum" or coded text. It can count by
// itself at a rate per second. The fill and the text come through requests
// sent to itself (CTL_PROGRESS_MSG_BAR, CTL_PROGRESS_MSG_TEXT) so that a
// skin class stacked above draws them its own way. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grmodel.h"

enum : uint32_t {
  CTL_PROGRESS_STYLE_PERCENT_TEXT = 0x2000,  // wins over VALUE_TEXT
  CTL_PROGRESS_STYLE_VALUE_TEXT = 0x4000,
  CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000,
};

enum : uint32_t {
  CTL_PROGRESS_MSG_GET_VALUE = 70,        // extra: uint32_t *
  CTL_PROGRESS_MSG_GET_MAX = 71,          // extra: uint32_t *
  CTL_PROGRESS_MSG_SET_VALUE = 72,        // param: uint32_t (the word itself)
  CTL_PROGRESS_MSG_SET_RATE = 73,         // param: const float * increments per second
  CTL_PROGRESS_MSG_SET_MAX = 74,          // param: uint32_t
  CTL_PROGRESS_MSG_SET_PERCENT = 75,      // param: uint32_t percent
  CTL_PROGRESS_MSG_SET_CODED_TEXT = 76,   // param: const char16_t * or null
  CTL_PROGRESS_MSG_TEXT = 77,             // param: FrameTextContentRec *
  CTL_PROGRESS_MSG_BAR = 78,              // param: CtlProgressBarRec *
  CTL_PROGRESS_MSG_INVALIDATE = 79,       // param: part bits (1, 2: fill; 4: text)
};

// Notification 6: the automatic counting stopped.
enum : uint32_t { CTL_PROGRESS_NOTIFY_STOPPED = 6 };

struct CtlProgressBarRec {
  const FrameDrawRec *draw;
  const char16_t *text;  // null when none
  uint32_t current;
  uint32_t maximum;
};

int32_t CtlProgressProc(const FrameMsgHdr *hdr, void *param, void *extra);

uint32_t CtlProgressGetValue(uint32_t frameId);
uint32_t CtlProgressGetMax(uint32_t frameId);
void CtlProgressSetValue(uint32_t frameId, uint32_t value);
void CtlProgressSetMax(uint32_t frameId, uint32_t maximum);
void CtlProgressSetPercent(uint32_t frameId, uint32_t percent);
// 0 stops the counting; negative counts down.
void CtlProgressSetIncrementsPerSecond(uint32_t frameId, float rate);
// Not with an automatic text style.
void CtlProgressSetCodedText(uint32_t frameId, const char16_t *coded);

// For skin classes. The rect must be valid.
bool CtlProgressRectIsVertical(const FrameRect &rect);
// A vertical rect turned to lie along x: {y0, -x1, y1, -x0}.
void CtlProgressRectRotate(FrameRect *rect);
// Turns models built along x back upright.
void CtlProgressRotateModels(uint32_t count, const HGrModel *models);
