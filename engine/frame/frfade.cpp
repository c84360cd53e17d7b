// Opacity and fades: applies a frame's effective opacity to its models and
// its subtree, and runs the timed fades once per draw.
#include "engine/frame/frfade.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfade_internal.h"
#include "engine/frame/frkey.h"
#include "engine/gr/grmodel.h"

namespace {

// Multiplies frame opacities down the tree and moves them over time. A new opacity, set directly
// or by a running fade, is stored on the frame and pushed through Apply, which updates models or
// sends a message and then recurses into children. FrameFadeUpdate advances s_fades, which holds
// at most one entry per frame, and queues finished frames for destruction on its next call.
// Handlers can run inside Apply, so callers look fades up by id again and revalidate the frame
// afterwards.
struct Fade {
  uint32_t frame;
  float duration;
  float elapsed;
  uint32_t flags;
  float source;
  float target;
};

TArray<Fade> s_fades{8};
// Frames whose destroying fade completed; they go at the next update.
TArray<uint32_t> s_pendingDestroy{8};

Frame *Need(uint32_t frame) {
  if (!frame)
    ASSERT_ALWAYS("frameId");
  return FrameFromId(frame);
}

int32_t FindFade(uint32_t frame) {
  for (uint32_t i = 0; i < s_fades.Count(); ++i) {
    if (s_fades[i].frame == frame)
      return (int32_t)i;
  }
  return -1;
}

bool IsTopLevel(const Frame *frame) {
  return (frame->style & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

// Where value lies between the fade's ends, as elapsed time.
float ElapsedFor(const Fade &fade, float value) {
  // Equal ends would divide by zero. Otherwise this inverts the interpolation in FrameFadeUpdate:
  // from 0 to 1 over 2 s, value 0.25 gives 0.5 s. Values outside the ends are not clamped: from
  // 0.5 to 1 over 1 s, value 0 gives -1 s, so the fade continues from 0 and takes 2 s.
  if (fade.target == fade.source)
    return fade.elapsed;
  return fade.duration * (value - fade.source) / (fade.target - fade.source);
}

// Applies x to the frame and, with their own opacity, to its children that
// are neither popups nor overlays. False when the frame died meanwhile.
bool Apply(Frame *frame, float x) {
  uint32_t id = frame->msg.m_frameId;
  uint32_t alpha = MathRoundToUnsigned(std::clamp(x, 0.0f, 1.0f) * 255);
  bool transparent = frame->state.Test(FRAME_STATE_TRANSPARENT) != 0;
  // Set receives no desired value, so it is called only when the bit disagrees with the rounded
  // alpha. An opacity of 0.001 already rounds to alpha 0.
  if (transparent != (alpha == 0))
    frame->state.Set(0, 0, FRAME_STATE_TRANSPARENT);
  if (id && !CMsg::Validate(id))
    return false;
  if (frame->state.Test(FRAME_STATE_OWN_OPACITY)) {
    float value = x;
    frame->msg.Send(FRAME_MSG_OPACITY, &value, nullptr);
    if (id && !CMsg::Validate(id))
      return false;
  } else {
    for (TArray<HandleRecord *> &layer : frame->content.layers) {
      for (uint32_t i = 0; i < layer.Count(); ++i)
        GrModelSetAlpha(layer[i], (uint8_t)alpha);
    }
  }
  // A marker keeps the walk valid while handlers create or destroy frames.
  FrameRelation marker;
  marker.InitMarker();
  FrameRelation *rel = &frame->relation;
  for (Frame *child = rel->StepMarker(FRAME_RELATION_FIRST_CHILD, &marker); child;
       child = rel->StepMarker(FRAME_RELATION_NEXT_CHILD, &marker)) {
    if (IsTopLevel(child))
      continue;
    // x already includes the ancestors, so one multiplication gives the child's effective opacity.
    // The result is ignored because a dead child does not end this walk.
    Apply(child, child->content.opacity * x);
    if (id && !CMsg::Validate(id))
      return false;
  }
  return true;
}

void ApplyEffective(Frame *frame) {
  Apply(frame, FrameEffectiveOpacity(frame));
}

void StoreAndApply(Frame *frame, float opacity) {
  frame->content.opacity = opacity;
  ApplyEffective(frame);
}

}  // namespace

float FrameEffectiveOpacity(const Frame *frame) {
  float opacity = 1;
  // The popup or overlay is multiplied in before the loop stops. Parent 0.5 and child 0.5 give
  // 0.25; a popup under that parent counts only its own value.
  for (; frame; frame = frame->relation.GetParent()) {
    opacity *= frame->content.opacity;
    if (IsTopLevel(frame))
      break;
  }
  return std::clamp(opacity, 0.0f, 1.0f);
}

void FrameSetOpacity(uint32_t frame, float opacity) {
  ASSERT_MSG(opacity >= 0, "opacity >= 0");
  ASSERT_MSG(opacity <= 1, "opacity <= 1");
  Frame *record = Need(frame);
  if (record->content.opacity == opacity)
    return;
  // The fade is moved before the value is applied, because handlers may change s_fades and make
  // the index stale.
  int32_t at = FindFade(frame);
  if (at >= 0)
    s_fades[(uint32_t)at].elapsed = ElapsedFor(s_fades[(uint32_t)at], opacity);
  StoreAndApply(record, opacity);
}

float FrameGetOpacity(uint32_t frame) {
  return Need(frame)->content.opacity;
}

void FrameFadeOpacity(uint32_t frame, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t flags) {
  ASSERT_MSG(sourceOpacity >= 0, "sourceOpacity >= 0");
  ASSERT_MSG(sourceOpacity <= 1, "sourceOpacity <= 1");
  ASSERT_MSG(targetOpacity >= 0, "targetOpacity >= 0");
  ASSERT_MSG(targetOpacity <= 1, "targetOpacity <= 1");
  ASSERT_MSG(seconds >= 0, "seconds >= 0");
  Frame *record = Need(frame);
  if (flags & FRAME_FADE_FROM_SOURCE) {
    if (record->content.opacity != sourceOpacity)
      StoreAndApply(record, sourceOpacity);
    if (!CMsg::Validate(frame))
      return;
  }
  // Elapsed starts at the full duration, so a fade with equal ends or zero seconds completes at
  // the next update.
  Fade fade = {frame, seconds, seconds, flags, sourceOpacity, targetOpacity};
  if (seconds > 0 && targetOpacity != sourceOpacity)
    fade.elapsed = ElapsedFor(fade, record->content.opacity);
  int32_t at = FindFade(frame);
  if (at >= 0)
    s_fades.DeleteOrdered((uint32_t)at);
  s_fades.Add(fade);
}

bool FrameIsFading(uint32_t frame) {
  Need(frame);
  return FindFade(frame) >= 0;
}

void FrameFadeUpdate(float seconds) {
  while (s_pendingDestroy.Count()) {
    uint32_t frame = s_pendingDestroy.Pop();
    FrameDestroy(frame);
  }
  // A snapshot of the fading frames: handlers may start, end or replace
  // fades while the values are applied.
  uint32_t count = s_fades.Count();
  if (!count)
    return;
  TArray<uint32_t> frames(count);
  for (uint32_t i = 0; i < count; ++i)
    frames.Add(s_fades[i].frame);
  for (uint32_t i = 0; i < frames.Count(); ++i) {
    int32_t at = FindFade(frames[i]);
    if (at < 0 || !CMsg::Validate(frames[i]))
      continue;
    Fade &fade = s_fades[(uint32_t)at];
    fade.elapsed += seconds;
    float opacity = fade.target;
    if (fade.duration > 0)
      opacity = fade.source + (fade.target - fade.source) * std::min(fade.elapsed / fade.duration, 1.0f);
    bool done = !(fade.duration > fade.elapsed);
    // Copied out because deleting the entry invalidates the reference.
    uint32_t flags = fade.flags;
    uint32_t frame = fade.frame;
    // Removed before the value is applied, so that a fade started by a handler survives.
    if (done)
      s_fades.DeleteOrdered((uint32_t)at);
    Frame *record = FrameFromId(frame);
    if (record->content.opacity != opacity)
      StoreAndApply(record, opacity);
    if (!done || !CMsg::Validate(frame))
      continue;
    if (flags & FRAME_FADE_FOCUS)
      FrameSetFocus(frame);
    // Setting the focus may have destroyed the frame, hence the second check. Destruction waits
    // for the next update, so the frame stays valid at its final opacity until then.
    if ((flags & FRAME_FADE_DESTROY) && CMsg::Validate(frame))
      s_pendingDestroy.Add(frame);
  }
}

void FrameFadeOnDestroy(Frame *frame) {
  uint32_t id = frame->msg.m_frameId;
  int32_t at = FindFade(id);
  if (at >= 0)
    s_fades.DeleteOrdered((uint32_t)at);
  // Walks backwards so that a deletion does not shift entries still to be visited.
  for (uint32_t i = s_pendingDestroy.Count(); i-- > 0;) {
    if (s_pendingDestroy[i] == id)
      s_pendingDestroy.DeleteOrdered(i);
  }
}
