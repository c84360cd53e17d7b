// The reading window.
#include "engine/controls/ctlimeread.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grbuild.h"

namespace {

constexpr uint32_t READ_GROWTH = 128;
constexpr uint32_t READ_MATERIAL_FLAGS = 0x3E0;
// The top byte is the alpha: 0x80 out of 0xFF is about half opaque.
constexpr uint32_t READ_BACKGROUND = 0x80000000;
constexpr uint32_t READ_HIGHLIGHT = 0xC8C83232;
constexpr uint32_t READ_TEXT_BIT = 1u << FRAME_CONTENT_LAYER_TEXT;
constexpr uint32_t READ_HIGHLIGHT_LAYER = 4;
constexpr uint32_t READ_FLAGS_ROW = FRAME_TEXT_ALIGN_VCENTER | FRAME_TEXT_SINGLE_LINE;
// Without vertical centring the text hangs from the top of its rectangle. ReadDraw relies on this
// to stack strings by lowering that top.
constexpr uint32_t READ_FLAGS_STACKED = FRAME_TEXT_SINGLE_LINE;
constexpr float READ_GAP_ROW = 3, READ_GAP_STACKED = 2;
// Stands for an unlimited width when measuring.
constexpr float READ_UNLIMITED = 1.0e6f;

// Between calls each array ends in a NUL, the empty ones too, so String can be read at once and
// Length's subtraction cannot wrap below zero.
struct CtlImeReading {
  uint32_t horizontal = 0;
  uint32_t count = 0;
  int32_t selection = 0;
  TArray<char16_t> strings[CTL_IMEREAD_MAX_STRINGS];

  CtlImeReading() {
    for (TArray<char16_t> &s : strings) {
      s = TArray<char16_t>(READ_GROWTH);
      s.Add(0);
    }
  }
  const char16_t *String(uint32_t i) { return strings[i].Ptr(); }
  uint32_t Length(uint32_t i) const { return strings[i].Count() - 1; }
};

void ReadSet(uint32_t frame, CtlImeReading *r, const CtlImeReadingRec *rec) {
  ASSERT_MSG(rec, "reading");
  if (!rec)
    return;
  r->horizontal = rec->horizontal;
  r->selection = rec->selection;
  // A record with 25 strings is shown as its first 20; the rest are never read.
  r->count = std::min(rec->count, CTL_IMEREAD_MAX_STRINGS);
  const char16_t *next = rec->strings;
  // Runs over all the slots and not just the used ones, so a shorter list leaves no old text
  // behind.
  for (uint32_t i = 0; i < CTL_IMEREAD_MAX_STRINGS; ++i) {
    TArray<char16_t> &s = r->strings[i];
    s.Clear();
    if (i < r->count && next) {
      // Steps over the text and its NUL: for "r0" n is 2 and next moves by 3. The record must
      // therefore really hold as many strings as it counts.
      uint32_t n = StrLen(next);
      s.Append(next, n);
      next += n + 1;
    }
    s.Add(0);
  }
  // New strings change both the picture and the measured size, so a redraw alone would leave the
  // window at its old size.
  FrameContentInvalidate(frame);
  FrameRecalcLayout(frame);
}

// The string's bounds laid out in rect with the frame's text style.
FrameRect ReadBounds(uint32_t frame, CtlImeReading *r, uint32_t i, const FrameRect &rect,
                     uint32_t flags) {
  FrameRect bounds = {0, 0, 0, 0};
  // The layout writes the text's rectangle through this pointer. The size that FrameMeasureText
  // also returns is not used.
  FrameTextLayoutParams params = {FRAME_TEXT_REPORT_BOUNDS, &bounds, nullptr, nullptr, nullptr};
  float size[2];
  FrameMeasureText(size, frame, r->String(i), r->Length(i), &rect, flags,
                   FRAME_TEXT_STYLE_DEFAULT, 0, &params);
  return bounds;
}

// Goes through a message instead of adding the text directly, so a class above sees the record
// first. Unless it steps in, CtlImeReadingProc adds the text.
void ReadDrawText(uint32_t frame, CtlImeReading *r, uint32_t i, const FrameRect &bounds,
                  uint32_t flags) {
  FrameTextContentRec rec = {r->String(i), r->Length(i), bounds, flags, 0, 0, nullptr, nullptr};
  FrameSendMessage(frame, CTL_IMEREAD_MSG_DRAW_TEXT, &rec, nullptr);
}

void ReadDraw(uint32_t frame, CtlImeReading *r, const FrameDrawRec *rec) {
  if (!rec || !(rec->dirtyLayers & READ_TEXT_BIT))
    return;
  float w = rec->clientSize[0], h = rec->clientSize[1];
  if (r->horizontal) {
    float x = 0;
    for (uint32_t i = 0; i < r->count && FrameIsValid(frame); ++i) {
      FrameRect bounds = ReadBounds(frame, r, i, {x, 0, w, h}, READ_FLAGS_ROW);
      ReadDrawText(frame, r, i, bounds, READ_FLAGS_ROW);
      // The next string starts where this one's text really ended: an end at 40 puts it at 43.
      x = bounds.x1 + READ_GAP_ROW;
    }
    return;
  }
  // Y grows upward, so stacking starts at the client height and works down. With a height of 120
  // and lines of 16, the first string covers 104 to 120 and the second hangs from 102.
  float top = h;
  for (uint32_t i = 0; i < r->count && FrameIsValid(frame); ++i) {
    FrameRect bounds = ReadBounds(frame, r, i, {0, 0, w, top}, READ_FLAGS_STACKED);
    ReadDrawText(frame, r, i, bounds, READ_FLAGS_STACKED);
    // Compared as signed numbers, so -1 or an index past the last string highlights nothing. The
    // bar spans the full width but only the text's own height, and its request comes back to
    // ReadAnswerRequest for the colour.
    if ((int32_t)i == r->selection)
      FrameContentAddRequest(frame, CTL_IMEREAD_CONTENT_HIGHLIGHT, 0, {0, bounds.y0, w, bounds.y1},
                             READ_HIGHLIGHT_LAYER, nullptr);
    top = bounds.y0 - READ_GAP_STACKED;
  }
}

// Measures each string at its natural width and combines the results by direction. Stacked with
// lines of 16, one string gives 16 + 3 * 16 + 6 = 70, where the 6 stands for three gaps of 2, and
// five strings give 80 + 4 * 2 = 88.
void ReadMeasure(uint32_t frame, CtlImeReading *r, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  float lineHeight = FrameGetFontHeight(frame);
  // An available height of zero or less means no limit.
  float availHeight = rec->availHeight > 0 ? rec->availHeight : READ_UNLIMITED;
  float sumW = 0, sumH = 0, maxW = 0, maxH = 0;
  for (uint32_t i = 0; i < r->count; ++i) {
    FrameRect rect = {0, 0, READ_UNLIMITED, availHeight};
    FrameRect bounds = ReadBounds(frame, r, i, rect, READ_FLAGS_STACKED);
    float sw = bounds.x1 - bounds.x0, sh = bounds.y1 - bounds.y0;
    sumW += sw;
    sumH += sh;
    maxW = std::max(maxW, sw);
    maxH = std::max(maxH, sh);
  }
  FramePoint out;
  if (r->horizontal) {
    // Gaps lie only between strings, so three strings add 6. The test on count also keeps count -
    // 1 from wrapping when the list is empty.
    out.x = sumW + (r->count > 1 ? READ_GAP_ROW * (float)(r->count - 1) : 0.0f);
    // An empty list still gets the height of one line.
    out.y = std::max(lineHeight, maxH);
  } else {
    out.x = std::max(lineHeight, maxW);
    // Room for four lines at least, so the window keeps its size while
    // the input method adds readings.
    if (r->count < 4)
      out.y = sumH + lineHeight * (float)(4 - r->count) + 6;
    else
      out.y = sumH + READ_GAP_STACKED * (float)(r->count - 1);
  }
  *rec->desired = out;
}

void ReadAnswerRequest(uint32_t frame, const FrameContentRequest *request) {
  uint32_t color;
  // Kinds other than these two return before a material is built, so the request stays without a
  // model.
  switch (request->kind) {
    case CTL_IMEREAD_CONTENT_BACKGROUND: color = READ_BACKGROUND; break;
    case CTL_IMEREAD_CONTENT_HIGHLIGHT: color = READ_HIGHLIGHT; break;
    default: return;
  }
  HGrMaterial material = GrBuildSolidMaterial(color, READ_MATERIAL_FLAGS, 0);
  FrameContentAddMaterial(frame, request->rect, material, {1, 1}, {0, 0}, request->layer,
                          request->model);
  // Gives up the handle built above; each request builds and closes its own.
  HandleClose(material);
}

}  // namespace

// The first switch serves messages that need no record, including creation and destruction of the
// record itself. The second runs only once the record is found, and most of its cases go on to the
// base class.
int32_t CtlImeReadingProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CREATE:
      CtlRecordCreate<CtlImeReading>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlImeReading>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CONTENT_REQUEST:
      // Answered here alone: the base class would add a quad of its own.
      if (param)
        ReadAnswerRequest(frame, (const FrameContentRequest *)param);
      return 0;
    case FRAME_MSG_GET_INSETS:
      ASSERT_MSG(extra, "clientBorder");
      // The insets add 6 to the width and 4 to the height of what ReadMeasure reports.
      if (extra)
        *(FrameRect *)extra = {3, 2, 3, 2};
      return 1;
    case CTL_IMEREAD_MSG_DRAW_TEXT:
      if (param)
        FrameContentAddTextRecord(frame, (const FrameTextContentRec *)param);
      return 1;
    default:
      break;
  }
  auto *r = CtlRecordGet<CtlImeReading>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      ReadDraw(frame, r, (const FrameDrawRec *)param);
      // Drawing sends messages that other classes may handle, and one of them may destroy the
      // frame. The base class must not be called for it then.
      if (!FrameIsValid(frame))
        return 0;
      break;
    case FRAME_MSG_MEASURE: {
      // The base class answers first, so that ReadMeasure's size replaces its answer and not the
      // other way round.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (param)
        ReadMeasure(frame, r, (const FrameMeasureRec *)param);
      return result;
    }
    // String bounds depend on the font, so a new text style calls for a new layout as well as a
    // redraw.
    case FRAME_MSG_TEXT_STYLE:
      FrameContentInvalidate(frame);
      FrameRecalcLayout(frame);
      break;
    case CTL_IMEREAD_MSG_SET:
      ReadSet(frame, r, (const CtlImeReadingRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The const is cast away only to fit the message parameter. ReadSet reads the record and copies
// its strings.
void CtlImeReadingSet(uint32_t frameId, const CtlImeReadingRec *reading) {
  FrameSendMessage(frameId, CTL_IMEREAD_MSG_SET, (void *)reading, nullptr);
}
