// The scroll bar. Hit testing, drawing and dragging are written once along
// an abstract axis; the two orientations differ only in the few
// operations of CScrollAxis.
#include "engine/controls/ctlscroll.h"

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

namespace {

// The thumb has a layer of its own so that moving it redraws neither the track nor the arrows,
// which share the other layer.
constexpr uint32_t SCROLL_LAYER_TRACK = 4, SCROLL_LAYER_THUMB = 5;
constexpr uint32_t SCROLL_BIT_TRACK = 1u << SCROLL_LAYER_TRACK;
constexpr uint32_t SCROLL_BIT_THUMB = 1u << SCROLL_LAYER_THUMB;
constexpr uint32_t SCROLL_TIMER = 0;
// In seconds: a held arrow or track repeats after the first delay, then at the shorter one.
constexpr float SCROLL_FIRST_REPEAT = 0.5f, SCROLL_REPEAT = 0.1f;
constexpr float SCROLL_SMOOTH_SECONDS = 0.25f;
constexpr float SCROLL_MIN_THUMB = 32;
constexpr float SCROLL_DEFAULT_THICKNESS = 12, SCROLL_DEFAULT_ARROW = 12;
constexpr uint32_t SCROLL_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t SCROLL_KEY_PAGE_DOWN = 26, SCROLL_KEY_PAGE_UP = 27, SCROLL_KEY_DOWN = 28,
                   SCROLL_KEY_LEFT = 29, SCROLL_KEY_RIGHT = 30, SCROLL_KEY_UP = 31;

// The orientation's geometry. "Next" is the direction of growing position:
// down on a vertical bar (y falls), right on a horizontal one.
class CScrollAxis {
public:
  virtual ~CScrollAxis() = default;
  virtual FrameRect NextArrowRect(float edge, const float dims[2]) const = 0;
  virtual FrameRect PrevArrowRect(float edge, const float dims[2]) const = 0;
  // Expects a as the end nearer the next arrow and b as the end nearer the prev arrow. Swapped,
  // they give an inverted rectangle, which ScrollAddRequest drops without a word.
  virtual FrameRect SpanRect(float a, float b, const float dims[2]) const = 0;
  // b lies beyond a in the next direction.
  virtual bool IsPast(float a, float b) const = 0;
  // The inner edge of the next arrow. An arrowLen of 0 makes the arrow as long as the bar is
  // thick, and half the bar is the limit so that the two arrows cannot overlap.
  virtual float NextArrowEdge(const float dims[2], float arrowLen) const = 0;
  // Turns the next arrow's edge into the prev arrow's: on a vertical bar 200 high, 12 becomes 188.
  virtual float Mirror(float v, const float dims[2]) const = 0;
  // Moves a by d in the next direction. Advance(0, 1) therefore yields the direction's sign, -1
  // vertical and 1 horizontal, which ScrollPosFromCoord relies on.
  virtual float Advance(float a, float d) const = 0;
  // The prev edge of a thumb dragged with the mouse at coord.
  virtual float DraggedThumbEdge(float prevEdge, float nextEdge, float thumbLen, float coord,
                                 float grab) const = 0;
};

class CScrollVertical final : public CScrollAxis {
public:
  FrameRect NextArrowRect(float edge, const float d[2]) const override { return {0, 0, d[0], edge}; }
  FrameRect PrevArrowRect(float edge, const float d[2]) const override {
    return {0, edge, d[0], d[1]};
  }
  FrameRect SpanRect(float a, float b, const float d[2]) const override { return {0, a, d[0], b}; }
  bool IsPast(float a, float b) const override { return b < a; }
  float NextArrowEdge(const float d[2], float arrowLen) const override {
    return std::min(d[1] / 2, arrowLen != 0 ? arrowLen : d[0]);
  }
  float Mirror(float v, const float d[2]) const override { return d[1] - v; }
  float Advance(float a, float d) const override { return a - d; }
  // The thumb hangs below its prev edge, so that edge is the mouse plus the grab distance. It is
  // held between the track's top and the lowest place where the whole thumb still fits.
  float DraggedThumbEdge(float prevEdge, float nextEdge, float thumbLen, float coord,
                         float grab) const override {
    return std::min(prevEdge, std::max(nextEdge + thumbLen, coord + grab));
  }
};

class CScrollHorizontal final : public CScrollAxis {
public:
  FrameRect NextArrowRect(float edge, const float d[2]) const override {
    return {edge, 0, d[0], d[1]};
  }
  FrameRect PrevArrowRect(float edge, const float d[2]) const override { return {0, 0, edge, d[1]}; }
  FrameRect SpanRect(float a, float b, const float d[2]) const override { return {b, 0, a, d[1]}; }
  bool IsPast(float a, float b) const override { return b > a; }
  float NextArrowEdge(const float d[2], float arrowLen) const override {
    return std::max(d[0] - (arrowLen != 0 ? arrowLen : d[1]), d[0] / 2);
  }
  float Mirror(float v, const float d[2]) const override { return d[0] - v; }
  float Advance(float a, float d) const override { return a + d; }
  float DraggedThumbEdge(float prevEdge, float nextEdge, float thumbLen, float coord,
                         float grab) const override {
    return std::max(prevEdge, std::min(nextEdge - thumbLen, coord - grab));
  }
};

// Both objects are stateless, so all bars share them and axisOps never owns what it points to.
const CScrollVertical s_scrollVertical;
const CScrollHorizontal s_scrollHorizontal;

// One running smooth scroll: the whole signed distance in positions, and the seconds spent so far,
// from 0 to SCROLL_SMOOTH_SECONDS.
struct ScrollSmooth {
  int32_t delta;
  float elapsed;
};

// The state kept per bar. The range includes both ends, size is how many positions are in view,
// and pos is the first of them. The bar does not move pos on user input: it notifies the parent,
// which has to answer with CTL_SCROLL_MSG_SET_POS.
struct CtlScroll {
  const CScrollAxis *axisOps = nullptr;
  // The element being pressed, NONE otherwise. While it is THUMB, the thumb is laid out from
  // mouseCoord and not from pos.
  uint32_t m_element = CTL_SCROLL_ELEMENT_NONE;
  uint32_t frame = 0;
  float dims[2] = {0, 0};
  float mouseCoord = 0;
  uint32_t size = 0;
  int32_t pos = 0;
  int32_t rangeMin = 0, rangeMax = 0;
  // Index into dims of the scrolling direction: 0 for x, 1 for y.
  uint32_t axis = 1;
  // Owned, and null when no smooth scroll is running.
  ScrollSmooth *smooth = nullptr;
  // Distance from the thumb's prev edge to the mouse at the press, kept so that the thumb does not
  // jump under the cursor.
  float grab = 0;
  bool reverse = false;

  // 64 bits wide, since the full int32_t range holds 2^32 positions.
  int64_t Count() const { return (int64_t)rangeMax - rangeMin + 1; }
  // The largest pos that still fills the view: range 0 to 99 with size 10 gives 90. When
  // everything fits, only rangeMin is left.
  int32_t LastPos() const {
    return size >= Count() ? rangeMin : (int32_t)((int64_t)rangeMax - size + 1);
  }
  // Takes 64 bits so that callers can add offsets to a position before clamping without
  // overflowing.
  int32_t Clamp(int64_t value) const {
    return (int32_t)std::max<int64_t>(rangeMin, std::min<int64_t>(value, LastPos()));
  }
  float Len() const { return dims[axis]; }
  // The tick message stays registered here; ScrollTick unregisters it when it next finds no smooth
  // scroll.
  void DropSmooth() {
    if (smooth)
      MemFree(smooth);
    smooth = nullptr;
  }
};

// The layout along the axis for the current dims and state.
struct ScrollGeometry {
  float nextEdge, prevEdge;
  float thumbLen, perUnit;
  float thumbPrev, thumbNext;
};

// Works from the dims stored by the last draw and asks the frame for its metrics on every call.
// Example: a vertical bar 12 by 200 without metrics has edges 12 and 188 and a track of 176. With
// range 0 to 99 and size 25 the thumb is 44 long and perUnit is 132 / 75 = 1.76. At pos 75 the
// thumb spans 56 down to 12, exactly the track's end.
ScrollGeometry ScrollGeometryOf(const CtlScroll *sb) {
  CtlScrollMetrics metrics = {0, 0};
  CtlScrollGetMetrics(sb->frame, &metrics);
  const CScrollAxis *ops = sb->axisOps;
  ScrollGeometry g;
  g.nextEdge = ops->NextArrowEdge(sb->dims, metrics.arrowLen);
  g.prevEdge = ops->Mirror(g.nextEdge, sb->dims);
  float track = std::fabs(g.prevEdge - g.nextEdge);
  int64_t count = sb->Count();
  if ((int64_t)sb->size < count) {
    g.thumbLen = track * (float)sb->size / (float)count;
    // Half the track is the limit on a short bar, so that the thumb keeps room to travel. perUnit
    // is worked out after this, so the last position still ends at the arrow.
    if (g.thumbLen < SCROLL_MIN_THUMB)
      g.thumbLen = std::min(track / 2, SCROLL_MIN_THUMB);
    g.perUnit = (track - g.thumbLen) / (float)(count - sb->size);
  } else {
    g.thumbLen = track;
    g.perUnit = 0;
  }
  // A dragged thumb follows the mouse by the pixel, even between two positions or before the
  // parent has set the new pos.
  if (sb->m_element == CTL_SCROLL_ELEMENT_THUMB) {
    g.thumbPrev =
        ops->DraggedThumbEdge(g.prevEdge, g.nextEdge, g.thumbLen, sb->mouseCoord, sb->grab);
  } else {
    // Reversed, the offset counts back from the last position, so rangeMin lies at the next end.
    int64_t offset = sb->reverse ? (int64_t)sb->LastPos() - sb->pos : (int64_t)sb->pos - sb->rangeMin;
    g.thumbPrev = ops->Advance(g.prevEdge, g.perUnit * (float)offset);
  }
  g.thumbNext = ops->Advance(g.thumbPrev, g.thumbLen);
  return g;
}

// Tests from the prev end towards the thumb, so each test relies on the earlier ones having
// failed. The comparisons are strict: a point exactly on the thumb's edge counts as thumb. The
// grab distance is written only for a thumb hit, and grab may be null.
uint32_t ScrollHitTest(const CtlScroll *sb, float c, float *grab) {
  if (c < 0 || c > sb->Len())
    return CTL_SCROLL_ELEMENT_NONE;
  const CScrollAxis *ops = sb->axisOps;
  ScrollGeometry g = ScrollGeometryOf(sb);
  if (ops->IsPast(c, g.prevEdge))
    return CTL_SCROLL_ELEMENT_PREV_ARROW;
  if (ops->IsPast(g.nextEdge, c))
    return CTL_SCROLL_ELEMENT_NEXT_ARROW;
  if (ops->IsPast(c, g.thumbPrev))
    return CTL_SCROLL_ELEMENT_PREV_TRACK;
  if (ops->IsPast(g.thumbNext, c))
    return CTL_SCROLL_ELEMENT_NEXT_TRACK;
  if (grab)
    *grab = std::fabs(g.thumbPrev - c);
  return CTL_SCROLL_ELEMENT_THUMB;
}

// The position a thumb dragged with the mouse at c stands for.
int32_t ScrollPosFromCoord(const CtlScroll *sb, float c) {
  ScrollGeometry g = ScrollGeometryOf(sb);
  int64_t d = 0;
  // perUnit is 0 when everything fits; the offset then stays 0 and nothing is divided.
  if (g.perUnit > 0) {
    // Measured from the prev edge in the next direction.
    float along = (c - g.prevEdge) * sb->axisOps->Advance(0, 1);
    // A huge range makes perUnit tiny: keep the quotient inside what
    // rounds exactly, the clamp below takes care of the rest.
    float units = std::clamp((along - sb->grab) / g.perUnit, -2097151.0f, 2097151.0f);
    // Rounds to the nearest position. In the layout of 1.76 per unit with prev edge 188, the mouse
    // at 90 and a grab of 10 give (98 - 10) / 1.76 = 50; reversed, that is 75 - 50 = 25.
    d = MathRoundToInt(units);
  }
  return sb->reverse ? sb->Clamp((int64_t)sb->LastPos() - d) : sb->Clamp((int64_t)sb->rangeMin + d);
}

// The value travels in the pointer itself, not behind it. The parent may destroy the bar while it
// answers, so a caller must check FrameIsValid before it touches the CtlScroll again.
void ScrollNotify(uint32_t frame, uint32_t id, int32_t value) {
  FrameNotifyParent(frame, id, (void *)(intptr_t)value, nullptr);
}

// Reversal swaps the pairs because the next end then stands for smaller positions. Thumb and none
// give 0, which ScrollElementAction treats as an error.
uint32_t ScrollElementNotification(uint32_t element, bool reverse) {
  switch (element) {
    case CTL_SCROLL_ELEMENT_NEXT_ARROW:
      return reverse ? CTL_SCROLL_NOTIFY_LINE_PREV : CTL_SCROLL_NOTIFY_LINE_NEXT;
    case CTL_SCROLL_ELEMENT_PREV_ARROW:
      return reverse ? CTL_SCROLL_NOTIFY_LINE_NEXT : CTL_SCROLL_NOTIFY_LINE_PREV;
    case CTL_SCROLL_ELEMENT_NEXT_TRACK:
      return reverse ? CTL_SCROLL_NOTIFY_PAGE_PREV : CTL_SCROLL_NOTIFY_PAGE_NEXT;
    case CTL_SCROLL_ELEMENT_PREV_TRACK:
      return reverse ? CTL_SCROLL_NOTIFY_PAGE_NEXT : CTL_SCROLL_NOTIFY_PAGE_PREV;
    default:
      return 0;
  }
}

// One step of a pressed arrow or track: only while the mouse still stands
// on it, so paging stops once the thumb reaches the mouse.
void ScrollElementAction(CtlScroll *sb) {
  uint32_t id = ScrollElementNotification(sb->m_element, sb->reverse);
  if (!id) {
    ASSERT_ALWAYS("No valid case for switch variable 'm_element'");
    return;
  }
  if (ScrollHitTest(sb, sb->mouseCoord, nullptr) != sb->m_element)
    return;
  ScrollNotify(sb->frame, id, 0);
}

// Drops empty and inverted rectangles, such as those of a bar without any size.
void ScrollAddRequest(uint32_t frame, uint32_t code, const FrameRect &rect, uint32_t layer) {
  if (rect.x0 < rect.x1 && rect.y0 < rect.y1)
    FrameContentAddRequest(frame, code, 0, rect, layer, nullptr);
}

void ScrollDraw(CtlScroll *sb, uint32_t style, const FrameDrawRec *rec) {
  // Stored before the layout is computed, which reads them; hit tests between draws use the same
  // values.
  sb->dims[0] = rec->clientSize[0];
  sb->dims[1] = rec->clientSize[1];
  ScrollGeometry g = ScrollGeometryOf(sb);
  const CScrollAxis *ops = sb->axisOps;
  bool arrowsOnly = style & CTL_SCROLL_STYLE_ARROWS_ONLY;
  if ((rec->dirtyLayers & SCROLL_BIT_THUMB) && !arrowsOnly)
    ScrollAddRequest(sb->frame, CTL_SCROLL_CONTENT_THUMB,
                     ops->SpanRect(g.thumbNext, g.thumbPrev, sb->dims), SCROLL_LAYER_THUMB);
  if (rec->dirtyLayers & SCROLL_BIT_TRACK) {
    if (!arrowsOnly)
      ScrollAddRequest(sb->frame, CTL_SCROLL_CONTENT_TRACK,
                       ops->SpanRect(g.nextEdge, g.prevEdge, sb->dims), SCROLL_LAYER_TRACK);
    ScrollAddRequest(sb->frame, CTL_SCROLL_CONTENT_PREV_ARROW,
                     ops->PrevArrowRect(g.prevEdge, sb->dims), SCROLL_LAYER_TRACK);
    ScrollAddRequest(sb->frame, CTL_SCROLL_CONTENT_NEXT_ARROW,
                     ops->NextArrowRect(g.nextEdge, sb->dims), SCROLL_LAYER_TRACK);
  }
}

// The look without a skin: solid quads.
bool ScrollAnswerRequest(uint32_t frame, const FrameContentRequest *request) {
  uint32_t color;
  switch (request->kind) {
    case CTL_SCROLL_CONTENT_NEXT_ARROW:
    case CTL_SCROLL_CONTENT_PREV_ARROW: color = 0xFF606060; break;
    case CTL_SCROLL_CONTENT_TRACK: color = 0xFFC8C8C8; break;
    case CTL_SCROLL_CONTENT_THUMB: color = 0xFF808080; break;
    default: return false;
  }
  // Made only once the kind is known, so the early return leaves no handle open. The handle is
  // closed below as soon as the material has been added.
  HGrMaterial material = GrBuildSolidMaterial(color, SCROLL_MATERIAL_FLAGS, 0);
  FrameContentAddMaterial(frame, request->rect, material, {1, 1}, {0, 0}, request->layer,
                          request->model);
  HandleClose(material);
  return true;
}

// Across the axis the bar asks for its thickness, along it for all the available length but at
// least two arrows. With no metrics and 300 available, a vertical bar asks for 12 by 300, or 12 by
// 24 with arrows only.
void ScrollMeasure(const CtlScroll *sb, uint32_t style, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  CtlScrollMetrics metrics = {0, 0};
  CtlScrollGetMetrics(sb->frame, &metrics);
  float thickness = metrics.thickness != 0 ? metrics.thickness : SCROLL_DEFAULT_THICKNESS;
  float along = metrics.arrowLen != 0 ? 2 * metrics.arrowLen : 2 * SCROLL_DEFAULT_ARROW;
  float avail[2] = {rec->availWidth, rec->availHeight};
  float out[2];
  out[1 - sb->axis] = thickness;
  out[sb->axis] = along;
  if (!(style & CTL_SCROLL_STYLE_ARROWS_ONLY))
    out[sb->axis] = std::max(avail[sb->axis], out[sb->axis]);
  *rec->desired = {out[0], out[1]};
}

// All four arrow keys work in either orientation. Like the mouse, a key only notifies the parent,
// and a reversed bar swaps next and prev.
void ScrollKey(CtlScroll *sb, const FrameKeyRec *key) {
  uint32_t id;
  switch (key->key) {
    case SCROLL_KEY_PAGE_DOWN: id = CTL_SCROLL_NOTIFY_PAGE_NEXT; break;
    case SCROLL_KEY_PAGE_UP: id = CTL_SCROLL_NOTIFY_PAGE_PREV; break;
    case SCROLL_KEY_DOWN:
    case SCROLL_KEY_RIGHT: id = CTL_SCROLL_NOTIFY_LINE_NEXT; break;
    case SCROLL_KEY_LEFT:
    case SCROLL_KEY_UP: id = CTL_SCROLL_NOTIFY_LINE_PREV; break;
    default: return;
  }
  if (sb->reverse)
    id = id == CTL_SCROLL_NOTIFY_PAGE_NEXT   ? CTL_SCROLL_NOTIFY_PAGE_PREV
         : id == CTL_SCROLL_NOTIFY_PAGE_PREV ? CTL_SCROLL_NOTIFY_PAGE_NEXT
         : id == CTL_SCROLL_NOTIFY_LINE_NEXT ? CTL_SCROLL_NOTIFY_LINE_PREV
                                             : CTL_SCROLL_NOTIFY_LINE_NEXT;
  ScrollNotify(sb->frame, id, 0);
}

float ScrollAxisCoord(const CtlScroll *sb, const FrameMouseMsg *mouse) {
  return sb->axis ? mouse->y : mouse->x;
}

void ScrollMouseDown(CtlScroll *sb, const FrameMouseMsg *mouse) {
  // A press ends a running smooth scroll, which would otherwise go on moving the position under
  // the user's hand.
  sb->DropSmooth();
  sb->mouseCoord = ScrollAxisCoord(sb, mouse);
  float grab = 0;
  sb->m_element = ScrollHitTest(sb, sb->mouseCoord, &grab);
  if (sb->m_element == CTL_SCROLL_ELEMENT_THUMB)
    sb->grab = grab;
  FrameContentInvalidate(sb->frame);
  // Relies on the arrows and tracks being numbered in one run from NEXT_ARROW to PREV_TRACK. Thumb
  // and none must stay out, as ScrollElementAction asserts on them.
  if (sb->m_element >= CTL_SCROLL_ELEMENT_NEXT_ARROW && sb->m_element <= CTL_SCROLL_ELEMENT_PREV_TRACK) {
    uint32_t frame = sb->frame;
    ScrollElementAction(sb);
    // The parent may have destroyed the bar in its answer.
    if (FrameIsValid(frame))
      FrameSetTimer(frame, SCROLL_TIMER, SCROLL_FIRST_REPEAT);
  }
}

void ScrollMouseMove(CtlScroll *sb, const FrameMouseMsg *mouse) {
  float coord = ScrollAxisCoord(sb, mouse);
  // With an arrow or track pressed, the new coordinate is only noted; the next timer step tests it
  // against the pressed element.
  if (sb->m_element != CTL_SCROLL_ELEMENT_THUMB) {
    sb->mouseCoord = coord;
    return;
  }
  uint32_t frame = sb->frame;
  // Must be computed before mouseCoord is overwritten: the parent hears of a move only when the
  // rounded position differs.
  int32_t before = ScrollPosFromCoord(sb, sb->mouseCoord);
  sb->mouseCoord = coord;
  int32_t after = ScrollPosFromCoord(sb, coord);
  if (before != after) {
    ScrollNotify(frame, CTL_SCROLL_NOTIFY_POSITION, after);
    if (!FrameIsValid(frame))
      return;
  }
  // Needed even when the position is unchanged, because the thumb itself moves by less than one
  // position.
  FrameContentInvalidateLayers(frame, SCROLL_BIT_THUMB);
}

void ScrollTick(CtlScroll *sb, const FrameTickRec *tick) {
  if (!sb->smooth) {
    FrameUnregisterMessage(sb->frame, FRAME_MSG_TICK);
    return;
  }
  ScrollSmooth *smooth = sb->smooth;
  // Positions travelled so far on the ease-out curve. Each step is the
  // difference of rounded totals, not a rounded difference: a small delta
  // moves by hundredths per tick and would otherwise never move at all.
  auto travelled = [smooth](float e) {
    // Runs from 0 at e = 0 to 1 at e = 0.25: after 0.125 seconds a delta of 100 has covered 75.
    // The factor 4 is 1 / SCROLL_SMOOTH_SECONDS, so the two must change together.
    float eased = 1 - (1 - 4 * e) * (1 - 4 * e);
    return (int64_t)MathRoundToInt(std::clamp(eased * (float)smooth->delta, -2097151.0f, 2097151.0f));
  };
  int64_t before = travelled(smooth->elapsed);
  // Capped because the curve turns back beyond its end. A null tick counts as no time passed.
  smooth->elapsed = std::min(smooth->elapsed + (tick ? tick->smoothed : 0), SCROLL_SMOOTH_SECONDS);
  int64_t after = travelled(smooth->elapsed);
  if (smooth->elapsed >= SCROLL_SMOOTH_SECONDS)
    after = smooth->delta;  // the whole way, whatever the float curve ends on
  // Adds only this tick's share to the current pos, so the scroll advances only if the parent sets
  // each position it is told.
  int32_t target = sb->Clamp((int64_t)sb->pos + after - before);
  // Freed before the notification: the parent may destroy the bar or start a new smooth scroll in
  // its answer, and dropping it afterwards would hit freed memory or the new scroll.
  if (smooth->elapsed >= SCROLL_SMOOTH_SECONDS)
    sb->DropSmooth();
  ScrollNotify(sb->frame, CTL_SCROLL_NOTIFY_POSITION, target);
}

// Moves the view as little as possible to show positions min up to, not including, max. Nothing
// happens when the span is fully in view or sticks out on both sides. With pos 20 and size 10, the
// span 35 to 38 gives 28 and 5 to 8 gives 5. A span too long for the view, 25 to 40, gives 25,
// which fills the view with it.
void ScrollShowRange(const CtlScroll *sb, const CtlScrollRange *span) {
  bool before = span->min < sb->pos;
  bool after = (int64_t)sb->pos + sb->size < span->max;
  if (before == after)
    return;
  int64_t target = span->min;
  if (before != ((int64_t)sb->size >= (int64_t)span->max - span->min))
    target = (int64_t)span->max - sb->size;
  ScrollNotify(sb->frame, CTL_SCROLL_NOTIFY_POSITION, sb->Clamp(target));
}

}  // namespace

int32_t CtlScrollProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  // These messages come first because they must work without a record, which exists only between
  // create and destroy.
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      auto *sb = CtlRecordCreate<CtlScroll>(hdr);
      sb->frame = frame;
      bool horizontal = hdr->style & CTL_SCROLL_STYLE_HORIZONTAL;
      sb->axisOps = horizontal ? (const CScrollAxis *)&s_scrollHorizontal : &s_scrollVertical;
      sb->axis = horizontal ? 0 : 1;
      sb->reverse = hdr->style & CTL_SCROLL_STYLE_REVERSE;
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlScroll>(hdr, [](CtlScroll *sb) { sb->DropSmooth(); });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *sb = CtlRecordGet<CtlScroll>(hdr);
  if (!sb)
    return FrameDefProc(hdr, param, extra);
  // Read again on every message, so a change of this style bit takes effect at once; the
  // orientation is fixed at creation.
  sb->reverse = hdr->style & CTL_SCROLL_STYLE_REVERSE;

  switch (hdr->msgId) {
    case FRAME_MSG_CONTENT_REQUEST:
      // Returning here keeps an answered request from reaching FrameDefProc as well.
      if (ScrollAnswerRequest(frame, (const FrameContentRequest *)param))
        return 1;
      break;
    case FRAME_MSG_DRAW:
      ScrollDraw(sb, hdr->style, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_KEY_DOWN:
      if (param)
        ScrollKey(sb, (const FrameKeyRec *)param);
      break;
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      // A press counts only with no other button down, while a move below merely needs bit 0 set.
      if (mouse && mouse->buttonState == 1)
        ScrollMouseDown(sb, mouse);
      break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (mouse && (mouse->buttonState & 1))
        ScrollMouseMove(sb, mouse);
      break;
    }
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || mouse->button != 0)
        break;
      // From here the thumb is laid out from pos again, so it springs back if the parent did not
      // take over the dragged position.
      sb->m_element = CTL_SCROLL_ELEMENT_NONE;
      FrameContentInvalidate(frame);
      FrameKillTimer(frame, SCROLL_TIMER);
      break;
    }
    case FRAME_MSG_MEASURE:
      ScrollMeasure(sb, hdr->style, (const FrameMeasureRec *)param);
      break;
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      if (!timer || timer->timerId != SCROLL_TIMER)
        break;
      ScrollElementAction(sb);
      // Set again even when no step was sent, so stepping resumes if the mouse returns to the
      // pressed element.
      if (FrameIsValid(frame))
        FrameSetTimer(frame, SCROLL_TIMER, SCROLL_REPEAT);
      break;
    }
    case FRAME_MSG_TICK:
      ScrollTick(sb, (const FrameTickRec *)param);
      break;
    case CTL_SCROLL_MSG_GET_ELEMENT:
      ASSERT_MSG(extra, "element");
      if (extra)
        *(uint32_t *)extra = sb->m_element;
      break;
    case CTL_SCROLL_MSG_GET_SIZE:
      ASSERT_MSG(extra, "size");
      if (extra)
        *(uint32_t *)extra = sb->size;
      break;
    case CTL_SCROLL_MSG_GET_POS:
      ASSERT_MSG(extra, "pos");
      if (extra)
        *(int32_t *)extra = sb->pos;
      break;
    case CTL_SCROLL_MSG_GET_RANGE:
      ASSERT_MSG(extra, "range");
      if (extra)
        *(CtlScrollRange *)extra = {sb->rangeMin, sb->rangeMax};
      break;
    case CTL_SCROLL_MSG_SMOOTH_SCROLL:
      // A second request reuses the block and starts over; whatever distance the first had left is
      // dropped.
      if (!sb->smooth)
        sb->smooth = (ScrollSmooth *)MEM_ALLOC(sizeof(ScrollSmooth), 0);
      sb->smooth->delta = (int32_t)(intptr_t)param;
      sb->smooth->elapsed = 0;
      FrameRegisterMessage(frame, FRAME_MSG_TICK);
      break;
    case CTL_SCROLL_MSG_SHOW_RANGE: {
      auto *span = (const CtlScrollRange *)param;
      ASSERT_MSG(span && span->max >= span->min, "range.max >= range.min");
      if (span && span->max >= span->min)
        ScrollShowRange(sb, span);
      break;
    }
    case CTL_SCROLL_MSG_SET_SIZE:
      // At least 1, which keeps the last position within the range. A new size moves that last
      // position, hence the clamp of pos.
      sb->size = std::max<uint32_t>((uint32_t)(uintptr_t)param, 1);
      sb->pos = sb->Clamp(sb->pos);
      FrameContentInvalidateLayers(frame, SCROLL_BIT_THUMB);
      break;
    case CTL_SCROLL_MSG_SET_POS:
      // Clamped against the current range and size, so set those first: with range 0 to 9 and size
      // 1, a pos of 50 becomes 9. The parent is not notified and can safely call this from its own
      // notification handler.
      sb->pos = sb->Clamp((int32_t)(intptr_t)param);
      FrameContentInvalidateLayers(frame, SCROLL_BIT_THUMB);
      break;
    case CTL_SCROLL_MSG_SET_RANGE: {
      auto *range = (const CtlScrollRange *)param;
      ASSERT_MSG(range && range->max >= range->min, "range.max >= range.min");
      if (!range || range->max < range->min)
        break;
      sb->rangeMin = range->min;
      sb->rangeMax = range->max;
      // The position may have fallen outside the new range. It is corrected without a
      // notification, so a parent that keeps its own copy has to read it back.
      sb->pos = sb->Clamp(sb->pos);
      FrameContentInvalidateLayers(frame, SCROLL_BIT_THUMB);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers --------------------------------------------------------------------

void CtlScrollGetMetrics(uint32_t frameId, CtlScrollMetrics *metrics) {
  ASSERT_MSG(metrics, "metrics");
  if (!metrics)
    return;
  *metrics = {0, 0};
  // CtlScrollProc has no case for this message, so the zeros set above remain unless another class
  // on the frame fills them in. Zero means the default size.
  FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_METRICS, nullptr, metrics);
}

// Like the other getters, returns the preset 0 when nobody answers the message.
uint32_t CtlScrollGetElement(uint32_t frameId) {
  uint32_t element = 0;
  FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
  return element;
}

uint32_t CtlScrollGetSize(uint32_t frameId) {
  uint32_t size = 0;
  FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_SIZE, nullptr, &size);
  return size;
}

int32_t CtlScrollGetPos(uint32_t frameId) {
  int32_t pos = 0;
  FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
  return pos;
}

void CtlScrollGetRange(uint32_t frameId, CtlScrollRange *range) {
  ASSERT_MSG(range, "range");
  if (!range)
    return;
  *range = {0, 0};
  FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, range);
}

void CtlScrollSmoothScroll(uint32_t frameId, int32_t delta) {
  FrameSendMessage(frameId, CTL_SCROLL_MSG_SMOOTH_SCROLL, (void *)(intptr_t)delta, nullptr);
}

// The end is exclusive, unlike the max of CtlScrollSetRange, although both travel in a
// CtlScrollRange.
void CtlScrollShowRange(uint32_t frameId, int32_t first, int32_t end) {
  CtlScrollRange span = {first, end};
  FrameSendMessage(frameId, CTL_SCROLL_MSG_SHOW_RANGE, &span, nullptr);
}

void CtlScrollSetSize(uint32_t frameId, uint32_t size) {
  FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_SIZE, (void *)(uintptr_t)size, nullptr);
}

void CtlScrollSetPos(uint32_t frameId, int32_t pos) {
  FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_POS, (void *)(intptr_t)pos, nullptr);
}

void CtlScrollSetRange(uint32_t frameId, int32_t min, int32_t max) {
  CtlScrollRange range = {min, max};
  FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
}
