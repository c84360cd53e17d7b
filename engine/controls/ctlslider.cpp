// The slider. The value is kept as a fraction of the track so that a drag
// follows the mouse smoothly, while the thumb is always drawn on a whole
// step.
#include "engine/controls/ctlslider.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

// Turns mouse, key, timer and set messages into a clamped fraction of the range, places the thumb
// from it and reports changes of the rounded integer to the parent. CtlSliderProc keeps one
// CtlSlider record per frame and hands each message to a helper; changes made by the user and by
// the set-value message meet in SliderSetFraction. Drawing stores the thumb size and track length
// that hit testing later reads, so the mouse code depends on an earlier draw. A notification may
// destroy the slider, so code that goes on afterwards keeps the frame id in a local and checks it
// before touching the record.
constexpr uint32_t SLIDER_LAYER_TRACK = 4, SLIDER_LAYER_THUMB = 5;
// Layer masks, for testing dirtyLayers and for invalidating one layer without the other.
constexpr uint32_t SLIDER_BIT_TRACK = 1u << SLIDER_LAYER_TRACK;
constexpr uint32_t SLIDER_BIT_THUMB = 1u << SLIDER_LAYER_THUMB;
constexpr uint32_t SLIDER_TIMER = 0;
// Seconds between the step taken on the press and the first repeated one; later repeats are timed
// from the range.
constexpr float SLIDER_FIRST_REPEAT = 0.25f;
constexpr uint32_t SLIDER_MATERIAL_FLAGS = 992;
constexpr uint32_t SLIDER_KEY_DOWN = 28, SLIDER_KEY_LEFT = 29, SLIDER_KEY_RIGHT = 30,
                   SLIDER_KEY_UP = 31;
constexpr uint32_t SLIDER_FLAG_DRAGGING = 1;

// Per-frame state, made on create and freed on destroy. The current integer is not stored: Value()
// derives it from fraction and m_range, so changing either one changes the value.
struct CtlSlider {
  uint32_t flags = 0;
  // Distance along the track from the thumb's centre to the point where it was grabbed.
  // Subtracting it during a drag keeps the thumb from jumping to centre itself under the mouse.
  float grab = 0;
  uint32_t frame = 0;
  CtlSliderRange m_range = {0, 0};
  float fraction = 0;
  // Where a held track click is heading, as a fraction. It means something only between a press on
  // the track and its release.
  float target = 0;
  float thumbWidth = 0, thumbHeight = 0;
  // How far the thumb can travel, which is the client size less the thumb size. Zero until the
  // first draw.
  float trackLenX = 0, trackLenY = 0;
  // Owned handle, closed before each new thumb request and on destroy. Null when no model was
  // supplied for the thumb.
  HGrModel thumbModel = nullptr;
  bool vertical = false;

  // 0 for an empty range: such a slider never steps.
  int64_t Span() const { return (int64_t)m_range.max - m_range.min; }
  // One whole step as a fraction: range {0, 10} gives 0.1. The zero for an empty range avoids a
  // division by zero and tells SliderStepToward to stop.
  float Step() const { return Span() > 0 ? 1.0f / (float)Span() : 0.0f; }
  int32_t Value() const {
    // The rounded step count is never negative, because fraction stays within 0 to 1, and min is
    // added in 64 bits. With {-20, 20} and fraction 0.25: 0.25 * 40 = 10, so the value is -10.
    return (int32_t)(m_range.min + (int64_t)MathRoundToUnsigned(fraction * (float)Span()));
  }
};

// The value travels in the pointer word itself, so the parent must not dereference it. The parent
// may destroy the slider while answering.
void SliderNotify(uint32_t frame, uint32_t id, int32_t value) {
  FrameNotifyParent(frame, id, (void *)(intptr_t)value, nullptr);
}

// Whole steps only: a thumb dragged between steps shows the one it rounds to.
void SliderMoveThumb(CtlSlider *s) {
  // With no model there is nothing to shift, so the layer is marked dirty and the next draw asks
  // for the thumb again.
  if (!s->thumbModel) {
    FrameContentInvalidateLayers(s->frame, SLIDER_BIT_THUMB);
    return;
  }
  float offset = 0;
  if (s->Span() > 0) {
    // With range {0, 10}, fraction 0.54 and a track of 100, this gives 5 steps and an offset of
    // 50, not 54.
    float steps = (float)MathRoundToUnsigned(s->fraction * (float)s->Span());
    offset = steps / (float)s->Span() * (s->vertical ? s->trackLenY : s->trackLenX);
  }
  const float v[3] = {s->vertical ? 0 : offset, s->vertical ? offset : 0, 0};
  // The thumb was requested at the start of the track, so the offset is absolute. The world
  // transform is reset first, otherwise an earlier translation would add to it.
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, v);
  GrModelSetTransform(s->thumbModel, 0);
}

// Returns false when the slider went away in the parent's answer.
bool SliderSetFraction(CtlSlider *s, float f, bool notify) {
  f = std::clamp(f, 0.0f, 1.0f);
  // An empty range has only one position, so a drag or key cannot leave a fraction behind that
  // would show once the range grows.
  if (s->Span() <= 0)
    f = 0;
  // Stops here when clamping undid the move, such as Right at the maximum, so nothing is redrawn
  // or sent.
  if (f == s->fraction)
    return true;
  // Read before the fraction changes. A drag from 0.51 to 0.54 on {0, 10} moves the fraction but
  // stays at 5, so the parent hears nothing.
  int32_t before = s->Value();
  s->fraction = f;
  SliderMoveThumb(s);
  if (notify && s->Value() != before) {
    // The frame id is copied because the record may be gone once the parent has answered.
    uint32_t frame = s->frame;
    SliderNotify(frame, CTL_SLIDER_NOTIFY_CHANGED, s->Value());
    return FrameIsValid(frame);
  }
  return true;
}

// Maps a point in the client area to the fraction that would centre the thumb on it. With a thumb
// 4 wide and a track of 100, x = 90 gives (90 - 2) / 100 = 0.88.
float SliderPointFraction(const CtlSlider *s, float x, float y) {
  float along = s->vertical ? y - s->thumbHeight / 2 : x - s->thumbWidth / 2;
  float len = s->vertical ? s->trackLenY : s->trackLenX;
  // Written as a negated test so that a zero, negative or NaN length yields 0 and never reaches
  // the division.
  if (!(len > 0))
    return 0;
  return std::clamp(along / len, 0.0f, 1.0f);
}

// Takes one step toward the target; false when no step brings it nearer.
bool SliderStepToward(CtlSlider *s) {
  float step = s->Step();
  if (step == 0)
    return false;
  // The step is tried first and kept only if it ends strictly nearer. With target 0.88 and step
  // 0.1, 0.8 moves to 0.9; from there 0.8 is farther away, so it stops. Refusing a tie keeps the
  // thumb from swinging between two steps.
  float e = s->fraction + (s->target > s->fraction ? step : -step);
  if (std::fabs(s->target - s->fraction) <= std::fabs(s->target - e))
    return false;
  // The result is dropped, so true means only that a step was tried. Callers must check the frame
  // before using the record again.
  SliderSetFraction(s, e, true);
  return true;
}

// The thumb's rectangle at the minimum, centred across the track. Drawing moves the model from
// there, and the hit test adds the same offset by hand.
FrameRect SliderThumbRect(const CtlSlider *s, const float dims[2]) {
  float w = dims[0], h = dims[1];
  if (s->vertical)
    return {w / 2 - s->thumbWidth / 2, 0, w / 2 + s->thumbWidth / 2, s->thumbHeight};
  return {0, h / 2 - s->thumbHeight / 2, s->thumbWidth, h / 2 + s->thumbHeight / 2};
}

void SliderDraw(CtlSlider *s, const FrameDrawRec *rec) {
  CtlSliderMetrics m;
  // Asked again on each draw, so changed metrics take effect with the next one. The sizes are
  // stored whichever layers are dirty.
  CtlSliderGetMetrics(s->frame, &m);
  s->thumbWidth = m.thumbWidth;
  s->thumbHeight = m.thumbHeight;
  s->trackLenX = rec->clientSize[0] - m.thumbWidth;
  s->trackLenY = rec->clientSize[1] - m.thumbHeight;
  float w = rec->clientSize[0], h = rec->clientSize[1];
  if (rec->dirtyLayers & SLIDER_BIT_THUMB) {
    // The old handle is closed before the request can overwrite it. The null then tells an
    // unanswered request from a filled one.
    if (s->thumbModel)
      HandleClose(s->thumbModel);
    s->thumbModel = nullptr;
    FrameContentAddRequest(s->frame, CTL_SLIDER_CONTENT_THUMB, 0, SliderThumbRect(s, rec->clientSize),
                           SLIDER_LAYER_THUMB, &s->thumbModel);
    if (s->thumbModel)
      SliderMoveThumb(s);
  }
  if (rec->dirtyLayers & SLIDER_BIT_TRACK) {
    float t = m.trackThickness;
    FrameRect track = s->vertical ? FrameRect{w / 2 - t / 2, 0, w / 2 + t / 2, h}
                                  : FrameRect{0, h / 2 - t / 2, w, h / 2 + t / 2};
    FrameContentAddRequest(s->frame, CTL_SLIDER_CONTENT_TRACK, 0, track, SLIDER_LAYER_TRACK,
                           nullptr);
  }
}

// Default look for the two content kinds. Another kind returns false, so the message goes on to
// FrameDefProc. A disabled thumb takes the track's colour.
bool SliderAnswerRequest(uint32_t frame, const FrameContentRequest *request) {
  uint32_t color;
  switch (request->kind) {
    case CTL_SLIDER_CONTENT_TRACK: color = 0xFFC8C8C8; break;
    case CTL_SLIDER_CONTENT_THUMB: color = FrameIsEnabled(frame) ? 0xFF808080 : 0xFFC8C8C8; break;
    default: return false;
  }
  HGrMaterial material = GrBuildSolidMaterial(color, SLIDER_MATERIAL_FLAGS, 0);
  FrameContentAddMaterial(frame, request->rect, material, {1, 1}, {0, 0}, request->layer,
                          request->model);
  // The handle made here is this function's own to close once the content has been added.
  HandleClose(material);
  return true;
}

void SliderMouseDown(CtlSlider *s, const FrameMouseMsg *mouse) {
  uint32_t frame = s->frame;
  // Sent before anything moves, so the parent hears of the press ahead of any change it causes.
  SliderNotify(frame, CTL_SLIDER_NOTIFY_BUTTON_DOWN, 0);
  if (!FrameIsValid(frame))
    return;
  float x = mouse->x, y = mouse->y;
  // The thumb where it is drawn now: on its whole step.
  float dims[2] = {s->trackLenX + s->thumbWidth, s->trackLenY + s->thumbHeight};
  FrameRect r = SliderThumbRect(s, dims);
  float offset = 0;
  if (s->Span() > 0)
    offset = (float)MathRoundToUnsigned(s->fraction * (float)s->Span()) / (float)s->Span() *
             (s->vertical ? s->trackLenY : s->trackLenX);
  if (s->vertical) {
    r.y0 += offset;
    r.y1 += offset;
  } else {
    r.x0 += offset;
    r.x1 += offset;
  }
  // Half-open, so a thumb drawn from 20 to 24 is hit at 20 but not at 24.
  if (r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1) {
    // For that thumb, a press at 23 stores 23 - 22 = 1. The fraction below then comes to (23 - 1 -
    // 2) / 100 = 0.2, so grabbing alone does not move the thumb.
    s->grab = s->vertical ? y - (r.y0 + r.y1) / 2 : x - (r.x0 + r.x1) / 2;
    s->flags |= SLIDER_FLAG_DRAGGING;
    SliderSetFraction(s, SliderPointFraction(s, s->vertical ? x : x - s->grab,
                                             s->vertical ? y - s->grab : y),
                      true);
    return;
  }
  s->target = SliderPointFraction(s, x, y);
  // The first step happens on the press itself, and the timer is set only if it was taken. The
  // frame is checked because that step notified the parent.
  if (SliderStepToward(s) && FrameIsValid(frame))
    FrameSetTimer(frame, SLIDER_TIMER, SLIDER_FIRST_REPEAT);
}

// A drag sets the fraction directly. With the button held on the track only the target moves, and
// a running repeat picks it up on its next tick.
void SliderMouseMove(CtlSlider *s, const FrameMouseMsg *mouse) {
  float x = mouse->x, y = mouse->y;
  if (s->flags & SLIDER_FLAG_DRAGGING)
    SliderSetFraction(s, SliderPointFraction(s, s->vertical ? x : x - s->grab,
                                             s->vertical ? y - s->grab : y),
                      true);
  else if (mouse->buttonState & 1)
    s->target = SliderPointFraction(s, x, y);
}

void SliderMouseUp(CtlSlider *s) {
  uint32_t frame = s->frame;
  if (s->flags & SLIDER_FLAG_DRAGGING) {
    // The drag leaves a fraction between steps, and snapping it makes later key steps land on
    // whole values: 0.66 on {0, 10} becomes 0.7. The integer stays the same, so no change is
    // notified.
    float snapped = s->Span() > 0 ? (float)MathRoundToUnsigned(s->fraction * (float)s->Span()) /
                                        (float)s->Span()
                                  : 0.0f;
    SliderSetFraction(s, snapped, false);
    s->flags &= ~SLIDER_FLAG_DRAGGING;
  } else {
    FrameKillTimer(frame, SLIDER_TIMER);
  }
  // The value is read before the call, and the record is not touched after it.
  SliderNotify(frame, CTL_SLIDER_NOTIFY_RELEASED, s->Value());
}

void SliderMeasure(const CtlSlider *s, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  CtlSliderMetrics m;
  CtlSliderGetMetrics(s->frame, &m);
  float thickness = s->vertical ? std::max(m.thumbWidth, m.trackThickness)
                                : std::max(m.thumbWidth, m.thumbHeight);
  // Half a thickness per step: range {0, 10} at thickness 16 asks for 10 * 16 * 0.5 = 80. An empty
  // range asks for no length.
  float length = (float)s->Span() * thickness * 0.5f;
  *rec->desired = s->vertical ? FramePoint{thickness, length} : FramePoint{length, thickness};
}

}  // namespace

int32_t CtlSliderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      auto *s = CtlRecordCreate<CtlSlider>(hdr);
      s->frame = frame;
      s->vertical = hdr->style & CTL_SLIDER_STYLE_VERTICAL;
      // The create param points to a pointer to the range. A null or reversed range leaves {0, 0}.
      auto *range = (const CtlSliderRange *)(param ? *(void **)param : nullptr);
      if (range && range->max >= range->min)
        s->m_range = *range;
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlSlider>(hdr, [](CtlSlider *s) {
        if (s->thumbModel)
        HandleClose(s->thumbModel);
      });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // No record means the message belongs to the default handling alone.
  auto *s = CtlRecordGet<CtlSlider>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);

  switch (hdr->msgId) {
    case FRAME_MSG_CONTENT_REQUEST:
      if (SliderAnswerRequest(frame, (const FrameContentRequest *)param))
        return 1;
      break;
    case FRAME_MSG_DRAW:
      SliderDraw(s, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_KEY_DOWN: {
      auto *key = (const FrameKeyRec *)param;
      if (!key)
        break;
      float step = s->Step();
      if (key->key == SLIDER_KEY_DOWN || key->key == SLIDER_KEY_RIGHT) {
        // May go past the end, since SliderSetFraction clamps it. The key counts as handled even
        // when nothing moved.
        SliderSetFraction(s, s->fraction + step, true);
        return 1;
      }
      if (key->key == SLIDER_KEY_LEFT || key->key == SLIDER_KEY_UP) {
        SliderSetFraction(s, s->fraction - step, true);
        return 1;
      }
      break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (mouse && mouse->button == 0) {
        SliderMouseDown(s, mouse);
        if (!FrameIsValid(frame))
          return 1;
      }
      break;
    }
    case FRAME_MSG_MOUSE_MOVE:
      if (param)
        SliderMouseMove(s, (const FrameMouseMsg *)param);
      break;
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (mouse && mouse->button == 0) {
        SliderMouseUp(s);
        if (!FrameIsValid(frame))
          return 1;
      }
      break;
    }
    case FRAME_MSG_MEASURE:
      SliderMeasure(s, (const FrameMeasureRec *)param);
      return 1;
    case FRAME_MSG_TEXT_STYLE:
      FrameInvalidateLayout(frame);
      break;
    // Sets the timer again only after a step, so the repeat ends by itself at the target. Range
    // {0, 10} waits 0.1 s between steps.
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      if (!timer || timer->timerId != SLIDER_TIMER)
        break;
      // A full sweep takes about a second whatever the range.
      if (SliderStepToward(s) && FrameIsValid(frame) && s->Span() > 0)
        FrameSetTimer(frame, SLIDER_TIMER, 1.0f / (float)s->Span());
      if (!FrameIsValid(frame))
        return 1;
      break;
    }
    case CTL_SLIDER_MSG_SET_RANGE: {
      auto *range = (const CtlSliderRange *)param;
      ASSERT_MSG(range && range->max >= range->min, "range.max >= range.min");
      if (!range || range->max < range->min)
        break;
      // The fraction is kept, so the value moves in proportion: 0 in {-20, 20} is 0.5 and becomes
      // 150 in {100, 200}. The parent is not notified.
      s->m_range = *range;
      if (s->Span() == 0)
        s->fraction = 0;
      // The thumb's offset depends on the span and the measured length does too, so both the layer
      // and the layout are invalidated.
      FrameContentInvalidateLayers(frame, SLIDER_BIT_THUMB);
      FrameInvalidateLayout(frame);
      break;
    }
    case CTL_SLIDER_MSG_SET_VALUE: {
      auto value = (int32_t)(intptr_t)param;
      ASSERT_MSG(value >= s->m_range.min, "value >= m_range.min");
      ASSERT_MSG(value <= s->m_range.max, "value <= m_range.max");
      if (value < s->m_range.min || value > s->m_range.max)
        break;
      // Subtracting in 64 bits avoids overflow for wide ranges. For 7 in {-20, 20}: 27 / 40 =
      // 0.675, which Value() turns back into 7.
      float f = s->Span() > 0 ? (float)((int64_t)value - s->m_range.min) / (float)s->Span() : 0.0f;
      SliderSetFraction(s, f, false);
      break;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
      ASSERT_MSG(param, "value");
      if (param)
        *(int32_t *)param = s->Value();
      break;
    case CTL_SLIDER_MSG_GET_METRICS:
      // The default sizes: thumb 4 by 16, track 8 thick.
      if (param)
        *(CtlSliderMetrics *)param = {4, 16, 8};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void CtlSliderSetRange(uint32_t frameId, int32_t min, int32_t max) {
  CtlSliderRange range = {min, max};
  FrameSendMessage(frameId, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
}

void CtlSliderSetValue(uint32_t frameId, int32_t value) {
  FrameSendMessage(frameId, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)value, nullptr);
}

// Returns 0 if nothing answers the message.
int32_t CtlSliderGetValue(uint32_t frameId) {
  int32_t value = 0;
  FrameSendMessage(frameId, CTL_SLIDER_MSG_GET_VALUE, &value, nullptr);
  return value;
}

// The defaults are filled in before sending, so the caller gets usable sizes even when no proc
// writes any.
void CtlSliderGetMetrics(uint32_t frameId, CtlSliderMetrics *metrics) {
  ASSERT_MSG(metrics, "metrics");
  if (!metrics)
    return;
  *metrics = {4, 16, 8};
  FrameSendMessage(frameId, CTL_SLIDER_MSG_GET_METRICS, metrics, nullptr);
}
