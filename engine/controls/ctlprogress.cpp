// The progress bar.
#include "engine/controls/ctlprogress.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t PROGRESS_LAYER_FILL = 4;
// Masks over content layers: the fill's 0x10 is 1 << PROGRESS_LAYER_FILL, and the text's 0x40 is
// bit 6.
constexpr uint32_t PROGRESS_BIT_FILL = 0x10, PROGRESS_BIT_TEXT = 0x40;
// Part bits as CTL_PROGRESS_MSG_INVALIDATE takes them, not layer masks: the low two bits mean the
// fill and 4 means the text. The message handler translates them into layers.
constexpr uint32_t PROGRESS_PARTS_FILL = 3, PROGRESS_PARTS_ALL = 7, PROGRESS_PART_TEXT = 4;

// The record kept for each bar. coded is the text as it was set and display is what gets drawn,
// either decoded from coded or built from the value. rate is in steps per second, with 0 for a bar
// that is not running, and accumulated is the time in seconds not yet turned into steps.
struct CtlProgress {
  uint32_t frame = 0;
  uint32_t current = 0;
  uint32_t maximum = 100;
  float rate = 0;
  float accumulated = 0;
  std::u16string coded;
  std::u16string display;
};

bool ProgressAutoText(uint32_t frame) {
  return FrameTestStyles(frame, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) != 0;
}

void ProgressInvalidate(uint32_t frame, uint32_t parts) {
  FrameSendMessage(frame, CTL_PROGRESS_MSG_INVALIDATE, (void *)(uintptr_t)parts, nullptr);
}

// An automatic text shows the value, so it has to be redrawn with the fill. A coded text does not
// depend on the value and is left alone.
void ProgressValueChanged(uint32_t frame) {
  ProgressInvalidate(frame, ProgressAutoText(frame) ? PROGRESS_PARTS_ALL : PROGRESS_PARTS_FILL);
}

// Fills display from the current value, as a percentage rounded down (2 of 3 reads 66%) or as
// "current / maximum". The product is taken in 64 bits because a current of 50,000,000 times 100
// no longer fits in 32.
void ProgressBuildText(CtlProgress *p, uint32_t style) {
  char text[64];
  if (style & CTL_PROGRESS_STYLE_PERCENT_TEXT)
    // An empty bar of maximum 0 reads 0%, not a division by zero.
    snprintf(text, sizeof text, "%u%%",
             p->maximum ? (uint32_t)((uint64_t)p->current * 100 / p->maximum) : 0u);
  else
    snprintf(text, sizeof text, "%u / %u", p->current, p->maximum);
  // The text is plain ASCII, so widening it character by character gives valid UTF-16.
  p->display.assign(text, text + strlen(text));
}

// Draws the bar when no class above has handled CTL_PROGRESS_MSG_BAR itself. Just the layers
// marked dirty are rebuilt.
void ProgressDefaultBar(uint32_t frame, const CtlProgressBarRec *bar) {
  const FrameDrawRec *draw = bar->draw;
  float fraction = bar->maximum ? (float)bar->current / (float)bar->maximum : 0.0f;
  FrameRect rect = draw->clientRect;
  // Decided before the rectangle is turned, because afterwards it no longer looks vertical.
  bool vertical = CtlProgressRectIsVertical(rect);
  if (draw->dirtyLayers & PROGRESS_BIT_FILL) {
    // A tall bar is laid on its side so that the fill can grow along x as usual, and the model is
    // turned back afterwards. For {0, 0, 20, 100} at a quarter, the turned rectangle is {0, -20,
    // 100, 0} and the fill {0, -20, 25, 0}, which ends up as {0, 0, 20, 25}.
    if (vertical)
      CtlProgressRectRotate(&rect);
    FrameRect fill = {rect.x0, rect.y0, rect.x0 + (rect.x1 - rect.x0) * fraction, rect.y1};
    HGrModel model = nullptr;
    FrameContentAddRequest(frame, 1, 0, fill, PROGRESS_LAYER_FILL, &model);
    if (model) {
      if (vertical)
        CtlProgressRotateModels(1, &model);
      // The handle returned by the request is released here once the model's transform has been
      // set.
      HandleClose(model);
    }
  }
  // Text is drawn on horizontal bars only, and is left out when the bar is lower than 0.85 of the
  // font height.
  if ((draw->dirtyLayers & PROGRESS_BIT_TEXT) && bar->text && !vertical &&
      draw->clientRect.y1 - draw->clientRect.y0 >= 0.85f * FrameGetFontHeight(frame)) {
    FrameTextContentRec rec = {};
    rec.text = bar->text;
    rec.length = (uint32_t)std::char_traits<char16_t>::length(bar->text);
    rec.rect = draw->clientRect;
    rec.alignFlags = 21;
    rec.extraFlags = 16;
    rec.color = 0xFFFFFFFF;
    FrameSendMessage(frame, CTL_PROGRESS_MSG_TEXT, &rec, nullptr);
  }
}

// Turns elapsed time into whole steps and carries the remainder over. At 10 steps per second and
// ticks of 0.016 s, six ticks give 0.96 of a step and change nothing; the seventh gives 1.12, so
// the value moves by 1 and 0.012 s stays in accumulated.
void ProgressTick(CtlProgress *p, float seconds) {
  uint32_t frame = p->frame;
  if (p->rate == 0)
    return;
  // A value already above the maximum is not moved; the run just ends below.
  if (p->current <= p->maximum) {
    p->accumulated += seconds;
    float speed = std::fabs(p->rate);
    auto n = (uint64_t)std::floor(p->accumulated * speed);
    if (n == 0)
      return;
    p->accumulated -= (float)n / speed;
    // Added in 64 bits so that a large step cannot wrap round before it is limited to the maximum.
    if (p->rate > 0)
      p->current = (uint32_t)std::min<uint64_t>((uint64_t)p->current + n, p->maximum);
    else
      p->current = n >= p->current ? 0 : p->current - (uint32_t)n;
    ProgressValueChanged(frame);
    if (p->current != 0 && p->current != p->maximum)
      return;
  }
  // The run is closed before the parent is told, so a handler that sets a new rate from the
  // notification does not have it cleared again.
  p->rate = 0;
  FrameUnregisterMessage(frame, FRAME_MSG_TICK);
  FrameNotifyParent(frame, CTL_PROGRESS_NOTIFY_STOPPED, nullptr, nullptr);
}

}  // namespace

int32_t CtlProgressProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE: {
      auto *p = CtlRecordCreate<CtlProgress>(hdr);
      p->frame = frame;
      FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
      FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlProgress>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  auto *p = CtlRecordGet<CtlProgress>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);

  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      // Automatic text is built at draw time, so changing the value needs no more than a repaint.
      if (hdr->style & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)
        ProgressBuildText(p, hdr->style);
      // An empty text is passed as null, which the default bar takes as no text. The pointer
      // refers to the record's own string and is meant for use during this call.
      CtlProgressBarRec bar = {(const FrameDrawRec *)param,
                               p->display.empty() ? nullptr : p->display.c_str(), p->current,
                               p->maximum};
      // Drawing goes through a message so that a class above can draw the bar its own way.
      FrameSendMessage(frame, CTL_PROGRESS_MSG_BAR, &bar, nullptr);
      break;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      // Takes all the width on offer and one and a half font heights.
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, 1.5f * FrameGetFontHeight(frame)};
      return 1;
    }
    case FRAME_MSG_TICK:
      if (param)
        ProgressTick(p, ((const FrameTickRec *)param)->smoothed);
      break;
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      // A decoded text that arrives after the coded text was cleared is dropped, so it cannot
      // bring the old text back.
      if (!decoded || p->coded.empty())
        break;
      p->display = decoded->text ? decoded->text : u"";
      ProgressInvalidate(frame, PROGRESS_PART_TEXT);
      break;
    }
    case FRAME_MSG_UI_SCALE:
      // Hands the coded text over again, and the new result comes back as FRAME_MSG_DECODED_TEXT.
      if (!p->coded.empty())
        FrameSetCodedText(frame, p->coded.c_str(), 0);
      break;
    case FRAME_MSG_TEXT_STYLE:
      ProgressValueChanged(frame);
      // Needed for a coded text, since the call above covers the text just for the automatic
      // styles. The layout follows because the measured height depends on the font.
      ProgressInvalidate(frame, PROGRESS_PART_TEXT);
      FrameInvalidateLayout(frame);
      break;
    case CTL_PROGRESS_MSG_GET_VALUE:
      ASSERT_MSG(extra, "curr");
      if (extra)
        *(uint32_t *)extra = p->current;
      return 1;
    case CTL_PROGRESS_MSG_GET_MAX:
      ASSERT_MSG(extra, "max");
      if (extra)
        *(uint32_t *)extra = p->maximum;
      return 1;
    case CTL_PROGRESS_MSG_SET_VALUE:
    case CTL_PROGRESS_MSG_SET_MAX:
    case CTL_PROGRESS_MSG_SET_PERCENT: {
      auto word = (uint32_t)(uintptr_t)param;
      uint32_t *field = hdr->msgId == CTL_PROGRESS_MSG_SET_MAX ? &p->maximum : &p->current;
      // The percentage is turned into a value with the maximum of this moment, rounding down: 33%
      // of 7 gives 2. A later change of the maximum does not rescale it, so the maximum should be
      // set first.
      if (hdr->msgId == CTL_PROGRESS_MSG_SET_PERCENT)
        word = (uint32_t)((uint64_t)word * p->maximum / 100);
      if (*field != word) {
        *field = word;
        ProgressValueChanged(frame);
      }
      break;
    }
    case CTL_PROGRESS_MSG_SET_RATE: {
      auto *rate = (const float *)param;
      ASSERT_MSG(rate, "incrementsPerSecond");
      // Setting the same rate again keeps the part of a step already gathered.
      if (!rate || *rate == p->rate)
        break;
      p->rate = *rate;
      // Leftover time belongs to the old rate. 0.09 s is less than one step at 10 per second but
      // would count as 9 steps at 100.
      p->accumulated = 0;
      FrameRegisterMessage(frame, FRAME_MSG_TICK);
      break;
    }
    case CTL_PROGRESS_MSG_SET_CODED_TEXT: {
      ASSERT_MSG(!FrameTestStyles(frame, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK),
                 "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
      // With an automatic style the display string is rebuilt from the value, so a coded text is
      // ignored.
      if (ProgressAutoText(frame))
        break;
      auto *coded = (const char16_t *)param;
      if (!coded) {
        p->coded.clear();
        p->display.clear();
        ProgressInvalidate(frame, PROGRESS_PART_TEXT);
        break;
      }
      if (p->coded == coded)
        break;
      // Stored before the decode is asked for, because the handler of the decoded text ignores
      // results while coded is empty. Until that result arrives, display keeps the previous text.
      p->coded = coded;
      FrameSetCodedText(frame, p->coded.c_str(), 0);
      break;
    }
    case CTL_PROGRESS_MSG_TEXT:
      if (param)
        FrameContentAddTextRecord(frame, (const FrameTextContentRec *)param);
      return 1;
    case CTL_PROGRESS_MSG_BAR:
      if (param)
        ProgressDefaultBar(frame, (const CtlProgressBarRec *)param);
      return 1;
    case CTL_PROGRESS_MSG_INVALIDATE: {
      auto bits = (uint32_t)(uintptr_t)param;
      // Part 4 moves to layer bit 0x40, and either of the low two bits gives 0x10. So 7 becomes
      // 0x50, 3 becomes 0x10 and 4 becomes 0x40; the 0x7F drops higher part bits.
      uint32_t layers = (((bits >> 2) << 6) & 0x7F) | ((bits & 3) ? PROGRESS_BIT_FILL : 0);
      FrameContentInvalidateLayers(frame, layers);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t CtlProgressGetValue(uint32_t frameId) {
  uint32_t v = 0;
  FrameSendMessage(frameId, CTL_PROGRESS_MSG_GET_VALUE, nullptr, &v);
  return v;
}

uint32_t CtlProgressGetMax(uint32_t frameId) {
  uint32_t v = 0;
  FrameSendMessage(frameId, CTL_PROGRESS_MSG_GET_MAX, nullptr, &v);
  return v;
}

void CtlProgressSetValue(uint32_t frameId, uint32_t value) {
  FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_VALUE, (void *)(uintptr_t)value, nullptr);
}

void CtlProgressSetMax(uint32_t frameId, uint32_t maximum) {
  FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_MAX, (void *)(uintptr_t)maximum, nullptr);
}

void CtlProgressSetPercent(uint32_t frameId, uint32_t percent) {
  FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_PERCENT, (void *)(uintptr_t)percent, nullptr);
}

void CtlProgressSetIncrementsPerSecond(uint32_t frameId, float rate) {
  // The rate goes by address, as the handler expects a float pointer and copies the value out
  // before the call returns.
  FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_RATE, &rate, nullptr);
}

void CtlProgressSetCodedText(uint32_t frameId, const char16_t *coded) {
  FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_CODED_TEXT, (void *)coded, nullptr);
}

bool CtlProgressRectIsVertical(const FrameRect &rect) {
  ASSERT_MSG(rect.x0 <= rect.x1 && rect.y0 <= rect.y1, "rect valid");
  // A square counts as horizontal.
  return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

// Maps each point (x, y) to (y, -x). The negated x1 becomes the new lower edge, which keeps the
// edges in order. The result is wider than tall, so it must not be passed in again.
void CtlProgressRectRotate(FrameRect *rect) {
  ASSERT_MSG(rect && CtlProgressRectIsVertical(*rect), "CtlProgressRectIsVertical(*rect)");
  if (!rect)
    return;
  *rect = {rect->y0, -rect->x1, rect->y1, -rect->x0};
}

// Undoes CtlProgressRectRotate for finished models: the rows give x' = -y and y' = x. The rotation
// is on the world transform only between push and pop, so the models have to be set in between,
// and whatever is drawn later finds the old transform again.
void CtlProgressRotateModels(uint32_t count, const HGrModel *models) {
  static const float r0[4] = {0, -1, 0, 0}, r1[4] = {1, 0, 0, 0}, r2[4] = {0, 0, 1, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
  for (uint32_t i = 0; i < count; ++i)
    GrModelSetTransform(models[i], 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
