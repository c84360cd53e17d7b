// The edit control's looks and the single-line class: what text shows,
// how the caret, the selection and the highlights are requested as content
// (a class above the edit may answer first), how a single line scrolls
// sideways in 80-unit steps, and the children placed around the edit (the
// Caps Lock warning, the input method's windows).
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/osinput.h"
#include "base/rtl/str.h"
#include "engine/controls/ctledit_internal.h"
#include "engine/controls/ctlimecand.h"
#include "engine/controls/ctlimeread.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"

namespace {

constexpr float EDIT_SCROLL_STEP = 80;
constexpr float EDIT_WARNING_GAP = 16;
constexpr float EDIT_WARNING_WIDTH = 200;
constexpr float EDIT_FADE_SECONDS = 0.15f;
// Layer numbers double as bit positions: the drawing code tests 1u << layer against the dirty
// mask, so a new layer here has to stay below 32.
constexpr uint32_t EDIT_LAYER_MARKS = 4;
constexpr uint32_t EDIT_LAYER_SELECTION = 8;
constexpr uint32_t EDIT_LAYER_INDICATOR = 9;

// Defaults that EditChildProcs reads at call time, so replacing them affects later queries and
// leaves windows already created as they are.
FrameProc s_candidateProc = CtlImeCandProc;
FrameProc s_readingProc = CtlImeReadingProc;

// Colours of the content types; 0 draws nothing.
const uint32_t EDIT_COLORS[] = {
    0,           // 0: background, by focus
    0xFFF0F0F0,  // 1: caret
    0,           // 2: never asked
    0x80FA3232,  // 3: highlight 1
    0,           // 4: highlight 2
    0x80C8C832,  // 5: clause 0, highlight 3
    0xFF64C864,  // 6
    0x8064C864,  // 7
    0xFF32C8C8,  // 8
    0x80FA3232,  // 9: clause 4, highlight 7
    0x4032C8C8,  // 10: highlight 8
    0x40C8C832,  // 11: highlight 9
    0,           // 12: input method indicator, a class above draws it
    0x60A096DC,  // 13: selection, highlight 11
};

// What SingleX needs to place an index. It borrows the text pointer from Draw's local array, so it
// must not outlive that call.
struct SingleLineX {
  uint32_t frame;
  const char16_t *text;
  uint32_t length;
  float scrollX;
};

// Indices past the shown text are held to its end, so a stale or oversized index still gives a
// usable position.
float SingleX(const void *ctx, uint32_t index) {
  auto *s = (const SingleLineX *)ctx;
  return s->scrollX + EditPrefixWidth(s->frame, s->text, std::min(index, s->length));
}

// Moves scrollX by 80-unit steps so that x (at scrollX) comes inside
// [margin, width]; floorLeft: a small miss on the left is let be.
float EditScrollToward(float scrollX, float x, float margin, float width, bool floorLeft) {
  // With width 192 and scrollX 0, x = 200 misses on the right by 8 and scrollX becomes -80. With
  // scrollX -160, margin 0 and x = 100, the miss on the left is 60: rounding up gives -80, while
  // floorLeft stays at -160.
  float right = scrollX + x - width;
  float left = margin - (scrollX + x);
  if (right > 0)
    return scrollX - EDIT_SCROLL_STEP * std::ceil(right / EDIT_SCROLL_STEP);
  if (left > 0)
    return scrollX + EDIT_SCROLL_STEP *
                         (floorLeft ? std::floor(left / EDIT_SCROLL_STEP)
                                    : std::ceil(left / EDIT_SCROLL_STEP));
  return scrollX;
}

// Draw works out scrollX and HitTest reads it back, so a click is resolved against the text as
// last drawn.
struct CtlEditSingle final : CtlEdit {
  uint32_t HitTest(uint32_t style, float x, float) override {
    // A hint's characters are not part of the text, so a click on it can't yield an index into it.
    if (HintShown() || !Length())
      return 0;
    float width, height;
    EditClientSize(frame, &width, &height);
    float target = x - scrollX;
    if (target <= 0)
      return 0;
    // Past the right edge the answer is the end of the whole text, even when that end is scrolled
    // out of view.
    if (x > width)
      return Length();
    TArray<char16_t> shown;
    EditDisplayText(this, style, &shown);
    float prevWidth = 0;
    // Measures growing prefixes until one passes the target, then takes the nearer side of that
    // character. With prefix widths 10 and 20, a target of 14 gives index 1 and 15 gives 2, since
    // a tie goes right.
    for (uint32_t k = 1; k <= Length(); ++k) {
      float w = EditPrefixWidth(frame, shown.Ptr(), k);
      if (target < w)
        return target - prevWidth < w - target ? k - 1 : k;
      prevWidth = w;
    }
    return Length();
  }

  void SetText(uint32_t, const char16_t *text) override {
    EditReplaceText(this, text);
    cursor = anchor = Length();
  }

  // Sideways scrolling moves the text by scrollX, so the frame's own offset stays at zero.
  void Created(uint32_t) override { FrameSetScrollOffset(frame, {0, 0}); }

  void Key(uint32_t style, const FrameKeyRec *rec) override { EditSingleKey(this, style, rec); }

  void Draw(uint32_t style, const FrameDrawRec *rec) override {
    float width = rec->clientSize[0], height = rec->clientSize[1];
    uint32_t dirty = rec->dirtyLayers;
    float p = FrameGetPixelSize();
    float fontHeight = FrameGetFontHeight(frame);
    // While the input method is open the text starts further right, leaving room for the indicator
    // square.
    float margin = imeOpen ? 1.2f * fontHeight : 0;
    TArray<char16_t> shown;
    EditDisplayText(this, style, &shown);
    // The array ends in a terminator, which is not counted as shown text.
    uint32_t length = shown.Count() - 1;
    CtlEditVisual vis = EditVisualIndices(this, style);
    // Scroll is zero here because EditScrollToward adds scrollX itself; the real value goes in
    // once it is settled, before anything is positioned for drawing.
    SingleLineX xs = {frame, shown.Ptr(), length, 0};
    float textWidth = EditPrefixWidth(frame, shown.Ptr(), length);
    if (textWidth < width - margin) {
      scrollX = margin;
    } else {
      // The primary index goes second so that it wins when both can't fit in the field.
      scrollX = EditScrollToward(scrollX, SingleX(&xs, vis.secondary), margin, width, true);
      scrollX = EditScrollToward(scrollX, SingleX(&xs, vis.primary), margin, width, false);
      // Leaves no gap after the text's end: a text 640 wide in a field of 192 keeps scrollX
      // between -448 and the margin. The fitting case was handled above, so the lower bound can't
      // exceed the upper one.
      scrollX = std::min(margin, std::max(width - textWidth, scrollX));
    }
    xs.scrollX = scrollX;

    if ((dirty & (1u << FRAME_CONTENT_LAYER_TEXT)) && length) {
      FrameTextContentRec text = {shown.Ptr(), (uint32_t)-1,
                                  {scrollX, 0, width, height},
                                  FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_ALIGN_VCENTER,
                                  0, 0, nullptr, nullptr};
      FrameSendMessage(frame, CTL_EDIT_MSG_TEXT_CONTENT, &text, nullptr);
      // A class handling the message may have destroyed the frame, so nothing after it may run on
      // a dead one.
      if (!FrameIsValid(frame))
        return;
    }
    if (vis.cursor != vis.anchor) {
      float a = SingleX(&xs, vis.cursor), b = SingleX(&xs, vis.anchor);
      FrameRect sel = {std::max(0.0f, std::min(a, b)), 0, std::min(std::max(a, b), width), height};
      // A blinking selection goes on the caret's layer, and so is requested whenever that layer is
      // redrawn.
      EditRequest(frame, dirty, EDIT_CONTENT_SELECTION, sel,
                  vis.blinkSelection ? (uint32_t)FRAME_CONTENT_LAYER_CARET : EDIT_LAYER_SELECTION);
    }
    if (vis.showCaret) {
      float x = SingleX(&xs, vis.cursor);
      FrameRect caret = {x - p, 0, x + p, height};
      // Kept whole inside the field: a caret at either edge moves in by a pixel.
      if (caret.x0 < 0) {
        caret.x0 += p;
        caret.x1 += p;
      } else if (caret.x1 > width) {
        caret.x0 -= p;
        caret.x1 -= p;
      }
      EditRequest(frame, dirty, EDIT_CONTENT_CARET, caret, FRAME_CONTENT_LAYER_CARET);
    }
    if (imeOpen) {
      float side = std::max(fontHeight, 16 * p);
      float x0 = rec->frameRect.x0 + 1;
      FrameRect square = {x0, height / 2 - side / 2, x0 + side, height / 2 + side / 2};
      EditRequest(frame, dirty, EDIT_CONTENT_IME_INDICATOR, square, EDIT_LAYER_INDICATOR);
      // The composition point must be set before EditPlaceImeWindows, which reads it to place the
      // windows.
      compositionX = SingleX(&xs, vis.primary);
      compositionY = 0;
      EditPlaceImeWindows(this, style);
    }
    EditDrawMarks(this, dirty, 0, length, SingleX, &xs, 0, height);
  }
};

}  // namespace

// Placement new over MEM_ALLOC memory: releasing the object takes a destructor call and the
// matching heap free.
CtlEdit *EditNewSingle() { return new (MEM_ALLOC(sizeof(CtlEditSingle), 0)) CtlEditSingle; }

void CtlEditSetImeWindowProcs(FrameProc candidateProc, FrameProc readingProc) {
  s_candidateProc = candidateProc;
  s_readingProc = readingProc;
}

void CtlEditGetImeWindowProcs(FrameProc *candidateProc, FrameProc *readingProc) {
  *candidateProc = s_candidateProc;
  *readingProc = s_readingProc;
}

// The defaults are filled in before the message goes out, so a class above may overwrite just the
// ones it cares about and silence keeps the rest.
CtlEditChildProcs EditChildProcs(uint32_t frame) {
  CtlEditChildProcs procs = {s_candidateProc, s_readingProc, CtlScrollProc};
  FrameSendMessage(frame, CTL_EDIT_MSG_CHILD_PROCS, nullptr, &procs);
  return procs;
}

// Appends without clearing, so out should come in empty. Callers take Count() - 1 as the length,
// so each branch has to leave a terminator.
void EditDisplayText(const CtlEdit *ed, uint32_t style, TArray<char16_t> *out) {
  if (ed->HintShown()) {
    out->Append(ed->hint.Ptr() + ed->hintDecodedStart,
                ed->hint.Count() - (uint32_t)ed->hintDecodedStart);
    return;
  }
  // One star per character keeps the text's indices valid for measuring, hit tests and the caret.
  if (style & CTL_EDIT_STYLE_PASSWORD) {
    for (uint32_t i = 0; i < ed->Length(); ++i)
      out->Add(u'*');
    out->Add(0);
    return;
  }
  out->Append(ed->m_text.Ptr(), ed->m_text.Count());
}

// Primary and secondary are the indices the view scrolls to; cursor and anchor bound the selection
// that is drawn. Outside a composition the first two normally equal the cursor.
CtlEditVisual EditVisualIndices(const CtlEdit *ed, uint32_t style) {
  CtlEditVisual v = {ed->cursor, ed->cursor, ed->cursor, ed->anchor, false, true};
  if (ed->readOnly || ed->cursor != ed->anchor)
    v.showCaret = false;
  if (!ed->composing) {
    if (!ed->Length() && ed->HintShown() && FrameGetFocus() == ed->frame) {
      // The hint shows as selected while the field has the focus.
      TArray<char16_t> shown;
      EditDisplayText(ed, style, &shown);
      // Scrolling aims at the hint's start while the selection covers all of it: a four-letter
      // hint gives cursor 4 and anchor 0.
      v.primary = v.secondary = 0;
      v.cursor = shown.Count() - 1;
      v.anchor = 0;
      v.showCaret = false;
    }
    return v;
  }
  if (ed->imeTargetSelected) {
    v.primary = ed->anchor;
    v.secondary = ed->cursor;
    v.blinkSelection = true;
    v.showCaret = false;
    return v;
  }
  // The view follows the span from the first clause with attribute 1 or 3 to the end of the last
  // one. Clauses {0, 1, 1} and {1, 3, 3} give primary 0 and secondary 3; with no such clause both
  // stay at the cursor.
  bool found = false;
  for (uint32_t i = 0; i < ed->imeClauses.Count(); ++i) {
    const CtlEditClause &clause = ed->imeClauses[i];
    if (clause.attribute != 1 && clause.attribute != 3)
      continue;
    if (!found)
      v.primary = clause.min;
    v.secondary = clause.max;
    found = true;
  }
  return v;
}

float EditPrefixWidth(uint32_t frame, const char16_t *text, uint32_t n) {
  if (!n)
    return 0;
  // The box is far larger than a field, so the width comes back unconstrained by the visible room.
  FrameRect rect = {0, 0, 1e6f, 1e6f};
  float size[2] = {0, 0};
  FrameMeasureText(size, frame, text, n, &rect, FRAME_TEXT_SINGLE_LINE, -1, 0, nullptr);
  return size[0];
}

void EditRequest(uint32_t frame, uint32_t dirtyLayers, uint32_t type, const FrameRect &rect,
                 uint32_t layer) {
  if (dirtyLayers & (1u << layer))
    FrameContentAddRequest(frame, type, 0, rect, layer, nullptr);
}

// Returns true for a request it has dealt with, including one whose colour is 0 and which
// therefore draws nothing. Only a null request returns false.
bool EditAnswerRequest(uint32_t frame, const FrameContentRequest *request) {
  if (!request)
    return false;
  ASSERT_MSG(request->kind != 2, "type != 2");
  uint32_t color = request->kind < sizeof(EDIT_COLORS) / sizeof(EDIT_COLORS[0])
                       ? EDIT_COLORS[request->kind]
                       : 0;
  FrameRect rect = request->rect;
  if (request->kind == EDIT_CONTENT_BACKGROUND) {
    color = FrameGetFocus() == frame && !CtlEditIsReadOnly(frame) ? 0xFF555555 : 0xFF464646;
    // The background reaches beyond the requested rectangle into the inset around it, stopping one
    // unit short of the full inset.
    float grow = EDIT_INSET - 1;
    rect = {rect.x0 - grow, rect.y0 - grow, rect.x1 + grow, rect.y1 + grow};
  }
  if (color)
    FrameContentAddRect(frame, rect, color, 0, request->layer, request->model);
  return true;
}

void EditMeasure(const CtlEdit *ed, uint32_t style, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  TArray<char16_t> shown;
  EditDisplayText(ed, style, &shown);
  // With nothing to show, the field still asks for one font height each way instead of collapsing
  // to zero.
  if (shown.Count() <= 1) {
    float h = FrameGetFontHeight(ed->frame);
    *rec->desired = {h, h};
    return;
  }
  // An available size of zero or less is taken as no limit.
  FrameRect rect = {0, 0, rec->availWidth > 0 ? rec->availWidth : 1e6f,
                    rec->availHeight > 0 ? rec->availHeight : 1e6f};
  float size[2] = {0, 0};
  FrameMeasureText(size, ed->frame, shown.Ptr(), shown.Count() - 1, &rect, FRAME_TEXT_SINGLE_LINE,
                   -1, 0, nullptr);
  *rec->desired = {size[0], size[1]};
}

void EditLayout(CtlEdit *ed, uint32_t style, const FrameLayoutRec *rec) {
  if (uint32_t warning = FrameGetChild(ed->frame, EDIT_CHILD_CAPS_WARNING)) {
    FramePoint size;
    FrameMeasure(&size, warning, {EDIT_WARNING_WIDTH, 0});
    // With the frame's corner at (-4, -4), the warning's right edge lands at -20 and, as y grows
    // upward, its top at -4.
    FrameSetRect(warning, {rec->frame.x0 - size.x - EDIT_WARNING_GAP, rec->frame.y0 - size.y},
                 size);
  }
  EditPlaceImeWindows(ed, style);
}

void EditCapsWarning(CtlEdit *ed, uint32_t style, bool on) {
  if (!(style & CTL_EDIT_STYLE_PASSWORD))
    return;
  uint32_t warning = FrameGetChild(ed->frame, EDIT_CHILD_CAPS_WARNING);
  if (!on) {
    // The child stays in place until the fade ends and is destroyed then, so FrameGetChild can
    // still find it meanwhile.
    if (warning)
      FrameFadeOpacity(warning, 1, 0, EDIT_FADE_SECONDS, FRAME_FADE_DESTROY);
    return;
  }
  if (!warning) {
    CtlEditCapsWarning query = {nullptr, nullptr};
    FrameSendMessage(ed->frame, CTL_EDIT_MSG_CAPS_WARNING, nullptr, &query);
    // A null createParam means no class above supplied a warning. The frame is checked too, since
    // the handler may have destroyed it.
    if (!query.createParam || !FrameIsValid(ed->frame))
      return;
    warning = FrameCreate(ed->frame, 0x120, EDIT_CHILD_CAPS_WARNING, CtlTextProc,
                          query.createParam, nullptr);
    if (!warning)
      return;
    if (query.extraProc)
      FrameAddClass(warning, query.extraProc, 0);
    // Starts invisible so it doesn't flash at full strength before the fade; the layout requested
    // next has EditLayout give it its place.
    FrameSetOpacity(warning, 0);
    FrameInvalidateLayout(ed->frame);
  }
  FrameFadeOpacity(warning, 0, 1, EDIT_FADE_SECONDS, 0);
}

void EditPlaceImeWindows(CtlEdit *ed, uint32_t style) {
  float width, height;
  EditClientSize(ed->frame, &width, &height);
  float nextX = ed->compositionX;
  // The order matters: the reading window takes the composition point and the candidates follow at
  // its right edge.
  for (int32_t code : {EDIT_CHILD_READING, EDIT_CHILD_CANDIDATES}) {
    uint32_t window = FrameGetChild(ed->frame, code);
    if (!window)
      continue;
    FramePoint size;
    FrameMeasure(&size, window, {0, 0});
    // In a field 192 wide, a 40-wide window wanted at 180 moves back to 152. The zero bound is
    // applied last, so a window wider than the field starts at its left edge.
    float x = std::max(0.0f, std::min(nextX, width - size.x));
    FrameSetRect(window, {x, ed->compositionY - size.y}, size);
    nextX = x + size.x;
  }
  // The toolkit's own windows are placed regardless; the system is told a position only when this
  // edit is the input method's target.
  if (!EditIsImeTarget(ed, style))
    return;
  // The input method wants window pixels with y downward.
  FramePoint low, high;
  FrameConvertPoint(&low, ed->frame, {ed->compositionX, ed->compositionY}, 0);
  FrameConvertPoint(&high, ed->frame, {ed->compositionX, ed->compositionY + height}, 0);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  float p = FrameGetPixelSize();
  float rootHeight = screen.y / p;
  // Flips y: with a root 600 pixels high, a line from 300 to 340 counted upward becomes 260 to 300
  // counted downward. The half pixel rounds y to the nearest.
  OsImeSetCompositionRect((int32_t)(low.x / p), (int32_t)(rootHeight - high.y / p + 0.5f),
                          (int32_t)(high.x / p), (int32_t)(rootHeight - low.y / p + 0.5f));
}

// The caller's x callback turns an index into a position, so this code needs no knowledge of
// scrolling. Marks are confined to the indices [from, to).
void EditDrawMarks(const CtlEdit *ed, uint32_t dirtyLayers, uint32_t from, uint32_t to,
                   float (*x)(const void *ctx, uint32_t index), const void *ctx, float y0,
                   float y1) {
  if (!(dirtyLayers & (1u << EDIT_LAYER_MARKS)))
    return;
  const TArray<uint32_t> &values = ed->charAttributes;
  uint32_t end = std::min(to, values.Count());
  // Neighbours with equal values share one rectangle: {0, 1, 1, 0, 9, 9} gives [1, 3) as type 3
  // and [4, 6) as type 11, and zeros draw nothing.
  for (uint32_t i = from; i < end;) {
    uint32_t v = values[i], j = i + 1;
    while (j < end && values[j] == v)
      ++j;
    // Values past the colour table have no looks.
    if (v && v <= EDIT_CONTENT_SELECTION - 2)
      EditRequest(ed->frame, dirtyLayers, v + 2, {x(ctx, i), y0 - 1, x(ctx, j), y1 + 1},
                  EDIT_LAYER_MARKS);
    i = j;
  }
  for (uint32_t k = 0; k < ed->imeClauses.Count(); ++k) {
    const CtlEditClause &clause = ed->imeClauses[k];
    // Clauses are cut to the range: {3, 9, 0} in a text of four characters is drawn over [3, 4) as
    // type 5. One that falls wholly outside is skipped.
    uint32_t lo = std::max(clause.min, from), hi = std::min(clause.max, to);
    if (lo >= hi || clause.attribute > EDIT_CONTENT_SELECTION - 5)
      continue;
    // Pulled in by a unit on each side, so that adjoining clauses show a gap between them.
    EditRequest(ed->frame, dirtyLayers, clause.attribute + 5,
                {x(ctx, lo) + 1, y0 - 1, x(ctx, hi) - 1, y1 + 1}, EDIT_LAYER_MARKS);
  }
}
