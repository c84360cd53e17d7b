// The multi-line edit: the display text wraps in the text rectangle, a
// vertical scroll bar (child 0) shows which lines are in view, and the
// caret moves by lines and pages. What is in view is kept as a range of
// characters; every layout finds the first line again from its start, so
// that edits above or below keep the view where the reader left it.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/controls/ctledit_internal.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/franchor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"

namespace {

// Lines are laid out from the top of a rectangle tall enough for any text.
constexpr float EDIT_TALL = 8388608.0f;
// Box edges are float differences, so a line that exactly fills the height could miss by a
// rounding error; Fits allows this much.
constexpr float EDIT_FIT_SLACK = 0.01f;
// End stores this as preferredX. It lies beyond any ordinary line, so Nearest returns the line's
// end and later Up and Down moves go from line end to line end.
constexpr float EDIT_FAR_RIGHT = 1e6f;

struct CtlEditMulti;

// The per-character position callback gets one untyped pointer, so the edit and the line travel
// together in this pair. Draw keeps it on the stack for the length of one EditDrawMarks call.
struct MultiLineX {
  const CtlEditMulti *ed;
  uint32_t line;
};

float MultiX(const void *ctx, uint32_t index);

// Layout fills nearly all of this state and the other methods read it, so each entry point that
// needs lines or scroll targets runs Layout first. Between layouts only m_displayedChars,
// requestedFirstLine and preferredX carry the view and the caret's column.
struct CtlEditMulti final : CtlEdit {
  CtlEditRange m_displayedChars = {0, 0};
  // Ready-made views for a scroll by one line or one page, each already limited to what the text
  // allows. They describe the last layout only and go stale once the text or size changes.
  CtlEditRange lineUp = {0, 0}, lineDown = {0, 0}, pageUp = {0, 0}, pageDown = {0, 0};
  CtlEditRange caretLine = {0, 0}, lineAbove = {0, 0}, lineBelow = {0, 0};
  // A line number from the scroll bar, or -1 for none. It overrides m_displayedChars once, in the
  // next layout whose text is taller than the view.
  int32_t requestedFirstLine = -1;
  float preferredX = 0;
  bool refreshPreferredX = false;
  FrameRect textRect = {0, 0, 0, 0};
  // The last layout: the display text, its lines, the lines in view and
  // what moves a line's box onto the screen.
  TArray<char16_t> shown;
  TArray<FrameTextLine> lines{64};
  uint32_t firstLine = 0, lastLine = 0;
  float shift = 0;

  // The last element of shown is the terminator, which isn't counted. This holds only after Layout
  // has filled the array.
  uint32_t ShownLength() const { return shown.Count() - 1; }
  // Runs to the next line's start, so it also covers characters between the line's own count and
  // that start. X stops at the count instead.
  uint32_t LineEnd(uint32_t i) const {
    return i + 1 < lines.Count() ? lines[i + 1].start : ShownLength();
  }
  uint32_t LineOf(uint32_t index) const {
    uint32_t i = 0;
    while (i + 1 < lines.Count() && lines[i + 1].start <= index)
      ++i;
    return i;
  }
  // Y grows upward: y1 is a line's top and y0 its bottom. Line a must be the upper one, or the
  // height comes out wrong.
  bool Fits(uint32_t a, uint32_t b, float height) const {
    return lines[a].y1 - lines[b].y0 <= height + EDIT_FIT_SLACK;
  }
  // The first line counts even when it is taller than the view, so a range is never without a
  // line.
  uint32_t LastFit(uint32_t first, float height) const {
    uint32_t last = first;
    while (last + 1 < lines.Count() && Fits(first, last + 1, height))
      ++last;
    return last;
  }
  CtlEditRange RangeFrom(uint32_t first, float height) const {
    return {lines[first].start, LineEnd(LastFit(first, height))};
  }
  // The index is clamped to the line's own characters, so a caller may pass one from another line
  // and get the nearer edge of this one.
  float X(uint32_t line, uint32_t index) const {
    const FrameTextLine &l = lines[line];
    uint32_t end = l.start + l.count;
    index = std::max(l.start, std::min(index, end));
    return l.x0 + EditPrefixWidth(frame, shown.Ptr() + l.start, index - l.start);
  }
  // The boundary on the line nearest to x.
  uint32_t Nearest(uint32_t line, float x) const {
    // Walks the boundaries from the left and picks the closer of the two around x; a tie goes
    // right. With boundaries at 0, 10 and 20, x = 14 gives the second and x = 15 the third. Left
    // of the line gives its start, right of it its end.
    const FrameTextLine &l = lines[line];
    float prev = l.x0;
    for (uint32_t k = 1; k <= l.count; ++k) {
      float next = X(line, l.start + k);
      if (x < next)
        return x - prev < next - x ? l.start + k - 1 : l.start + k;
      prev = next;
    }
    return l.start + l.count;
  }

  void Layout(uint32_t style, float width, float height);

  uint32_t HitTest(uint32_t style, float x, float y) override {
    if (HintShown())
      return 0;
    float width, height;
    EditClientSize(frame, &width, &height);
    Layout(style, width, height);
    // The last line in view is the default for a point below all lines. The loop goes from the top
    // down and stops at the first line whose bottom is at or below y, so a point above the text
    // hits the first line.
    uint32_t line = lastLine;
    for (uint32_t i = firstLine; i <= lastLine; ++i) {
      if (lines[i].y0 + shift <= y) {
        line = i;
        break;
      }
    }
    return std::min(Nearest(line, x), Length());
  }

  void SetText(uint32_t, const char16_t *text) override {
    cursor = anchor = 0;
    preferredX = 0;
    // The view is found again from these character ranges, so they must go back to zero or the new
    // text would open where the old one was scrolled to.
    m_displayedChars = lineUp = lineDown = pageUp = pageDown = {0, 0};
    caretLine = lineAbove = lineBelow = {0, 0};
    requestedFirstLine = -1;
    EditReplaceText(this, text);
  }

  void Created(uint32_t style) override {
    CtlEditChildProcs procs = EditChildProcs(frame);
    // Layout asserts that this child exists, so it is created even when the style hides it. A
    // hidden bar takes no width from the text.
    uint32_t scroll = FrameCreate(frame, 0, EDIT_CHILD_SCROLL, procs.scrollProc, nullptr, nullptr);
    if (scroll && (style & CTL_EDIT_STYLE_HIDE_SCROLL))
      FrameShow(scroll, false);
    FrameLayoutAddItem(frame, EDIT_CHILD_SCROLL, LAYOUT_SLOT | LAYOUT_RIGHT, LAYOUT_SIBLING_PREVIOUS);
    FrameSetMouseFlags(frame, MOUSE_FLAG_WHEEL, 0);
    FrameSetScrollOffset(frame, {0, 0});
  }

  void Key(uint32_t style, const FrameKeyRec *rec) override;
  void Draw(uint32_t style, const FrameDrawRec *rec) override;

  // A scroll shows another range; only a change redraws.
  void ScrollTo(const CtlEditRange &range) {
    if (range == m_displayedChars)
      return;
    m_displayedChars = range;
    EditRedraw(frame);
  }

  void Wheel(int32_t delta) override {
    float width, height;
    EditClientSize(frame, &width, &height);
    Layout(FrameTestStyles(frame, 0xFFFFFFFF), width, height);
    // One line per wheel message, whatever the size of delta; a negative delta moves towards the
    // end.
    ScrollTo(delta < 0 ? lineDown : lineUp);
  }

  void ChildNotify(const FrameNotifyRec *rec) override {
    if (rec->childCode != EDIT_CHILD_SCROLL)
      return;
    float width, height;
    EditClientSize(frame, &width, &height);
    uint32_t style = FrameTestStyles(frame, 0xFFFFFFFF);
    switch (rec->notifyId) {
      case CTL_SCROLL_NOTIFY_LINE_NEXT:
        Layout(style, width, height);
        ScrollTo(lineDown);
        break;
      case CTL_SCROLL_NOTIFY_LINE_PREV:
        Layout(style, width, height);
        ScrollTo(lineUp);
        break;
      case CTL_SCROLL_NOTIFY_PAGE_NEXT:
        Layout(style, width, height);
        ScrollTo(pageDown);
        break;
      case CTL_SCROLL_NOTIFY_PAGE_PREV:
        Layout(style, width, height);
        ScrollTo(pageUp);
        break;
      case CTL_SCROLL_NOTIFY_POSITION: {
        int32_t first = (int32_t)(intptr_t)rec->a;
        ASSERT_MSG(0 <= first, "0<=(int)msg.notifyData");
        if (first < 0)
          break;
        // Only the number is stored. The redraw runs Layout, which limits it to the last line that
        // may stand on top.
        requestedFirstLine = first;
        EditRedraw(frame);
        break;
      }
      default:
        break;
    }
  }
};

float MultiX(const void *ctx, uint32_t index) {
  auto *m = (const MultiLineX *)ctx;
  return m->ed->X(m->line, index);
}

void CtlEditMulti::Layout(uint32_t style, float width, float height) {
  uint32_t scroll = FrameGetChild(frame, EDIT_CHILD_SCROLL);
  ASSERT_MSG(scroll, "scrollFrameId");
  float fontHeight = FrameGetFontHeight(frame);
  // While the input method is open, a strip at the left is kept free for the indicator that Draw
  // places there: 24 units for a font height of 20.
  float margin = imeOpen ? 1.2f * fontHeight : 0;
  float x0 = std::min(margin, width), x1 = width;
  if (scroll && FrameIsVisible(scroll)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, scroll, {0, height});
    // The bar and a gap of a quarter font height come off the right: width 300, bar 16 and font
    // height 20 leave 279. The outer max keeps the rectangle from turning inside out in a narrow
    // edit.
    x1 = std::max(x0, std::max(x0, width - size.x) - 0.25f * fontHeight);
  }
  textRect = {x0, 0, x1, height};

  shown.Clear();
  EditDisplayText(this, style, &shown);
  uint32_t length = ShownLength();
  lines.Clear();
  if (length) {
    FrameTextLayoutParams params = {FRAME_TEXT_REPORT_LINES, nullptr, nullptr, &lines, nullptr};
    FrameRect rect = {x0, height - EDIT_TALL, x1, height};
    FrameLayoutText(frame, shown.Ptr(), length, &rect, 0, -1, 0, 0, &params, nullptr);
  }
  // The caret needs a line after a closing newline, and in an empty text.
  if (!lines.Count() || shown[length - 1] == u'\n') {
    // The added line copies the spacing of the first two lines, or uses 2 when there are fewer. It
    // holds no characters and starts at the text's end, so LineOf finds it for a caret there. In
    // an empty text it sits at the top of the view.
    float gap = lines.Count() >= 2 ? lines[0].y0 - lines[1].y1 : 2;
    float top = lines.Count() ? lines[lines.Count() - 1].y0 - gap : height;
    lines.Add(FrameTextLine{shown.Ptr(), length, 0, x0, top - fontHeight, x0, top});
  }

  uint32_t n = lines.Count();
  uint32_t first = 0, last = n - 1;
  if (Fits(0, n - 1, height)) {
    if (scroll) {
      CtlScrollSetSize(scroll, n);
      CtlScrollSetRange(scroll, 0, (int32_t)n - 1);
    }
    // Every scroll target equals the current view, so ScrollTo finds no change and does nothing.
    m_displayedChars = lineUp = lineDown = pageUp = pageDown = {0, length};
  } else {
    uint32_t maxFirst = n - 1;
    while (maxFirst > 0 && Fits(maxFirst - 1, n - 1, height))
      --maxFirst;
    if (scroll) {
      CtlScrollSetSize(scroll, 1);
      CtlScrollSetRange(scroll, 0, (int32_t)maxFirst);
    }
    if (requestedFirstLine >= 0) {
      first = std::min((uint32_t)requestedFirstLine, n - 1);
      requestedFirstLine = -1;
    } else {
      // Line numbers change when the text wraps anew, so the top line is looked up from its first
      // character.
      first = LineOf(m_displayedChars.min);
    }
    // Never leave the view short of lines that could fill it.
    first = std::min(first, maxFirst);
    last = LastFit(first, height);
    if (scroll)
      CtlScrollSetPos(scroll, (int32_t)first);
    m_displayedChars = RangeFrom(first, height);
    lineUp = RangeFrom(first ? first - 1 : 0, height);
    lineDown = RangeFrom(std::min(first + 1, maxFirst), height);
    pageDown = RangeFrom(std::min(last + 1, maxFirst), height);
    uint32_t page = last - first + 1;
    pageUp = RangeFrom(first > page ? first - page : 0, height);
  }
  ASSERT_MSG(m_displayedChars.min <= shown.Count(), "m_displayedChars.min <= displayText.Count()");
  ASSERT_MSG(m_displayedChars.max <= shown.Count(), "m_displayedChars.max <= displayText.Count()");
  firstLine = first;
  lastLine = last;
  shift = lines[0].y1 - lines[first].y1;
  uint32_t c = LineOf(cursor);
  caretLine = {lines[c].start, LineEnd(c)};
  lineAbove = c ? CtlEditRange{lines[c - 1].start, LineEnd(c - 1)} : caretLine;
  lineBelow = c + 1 < n ? CtlEditRange{lines[c + 1].start, LineEnd(c + 1)} : caretLine;
}

void CtlEditMulti::Draw(uint32_t style, const FrameDrawRec *rec) {
  float width = rec->clientSize[0], height = rec->clientSize[1];
  uint32_t dirty = rec->dirtyLayers;
  Layout(style, width, height);
  CtlEditVisual vis = EditVisualIndices(this, style);

  // The visible slice goes out as one block, and its receiver may destroy the frame, so nothing
  // more is drawn unless the frame is still valid.
  if ((dirty & (1u << FRAME_CONTENT_LAYER_TEXT)) && m_displayedChars.max > m_displayedChars.min) {
    FrameTextContentRec text = {shown.Ptr() + m_displayedChars.min,
                                m_displayedChars.max - m_displayedChars.min,
                                textRect, 0, 0, 0, nullptr, nullptr};
    FrameSendMessage(frame, CTL_EDIT_MSG_TEXT_CONTENT, &text, nullptr);
    if (!FrameIsValid(frame))
      return;
  }
  uint32_t selMin = std::min(vis.cursor, vis.anchor), selMax = std::max(vis.cursor, vis.anchor);
  for (uint32_t i = firstLine; i <= lastLine; ++i) {
    const FrameTextLine &l = lines[i];
    float y0 = l.y0 + shift, y1 = l.y1 + shift;
    MultiLineX ctx = {this, i};
    EditDrawMarks(this, dirty, l.start, l.start + l.count, MultiX, &ctx, y0, y1);
    // Cuts the selection to this line. A selection of 3 to 12 over lines starting at 0, 6 and 10
    // becomes 3 to 6, 6 to 10 and 10 to 12.
    uint32_t a = std::max(selMin, l.start), b = std::min(selMax, LineEnd(i));
    if (a < b)
      EditRequest(frame, dirty, EDIT_CONTENT_SELECTION, {X(i, a), y0, X(i, b), y1},
                  vis.blinkSelection ? (uint32_t)FRAME_CONTENT_LAYER_CARET : 8u);
  }
  uint32_t c = LineOf(vis.cursor);
  bool caretShown = c >= firstLine && c <= lastLine;
  float caretX = X(c, vis.cursor);
  if (vis.showCaret && caretShown)
    EditRequest(frame, dirty, EDIT_CONTENT_CARET,
                {caretX - 1, lines[c].y0 + shift, caretX + 1, lines[c].y1 + shift},
                FRAME_CONTENT_LAYER_CARET);
  if (imeOpen) {
    float p = FrameGetPixelSize();
    float side = std::max(FrameGetFontHeight(frame), 16 * p);
    float x0 = rec->frameRect.x0;
    EditRequest(frame, dirty, EDIT_CONTENT_IME_INDICATOR, {x0, height - side, x0 + side, height},
                9);
    // Set before EditPlaceImeWindows, which puts the input method's windows at this point. With
    // the caret scrolled out of view, the bottom of the text rectangle stands in for its line.
    compositionX = caretX;
    compositionY = caretShown ? lines[c].y0 + shift : textRect.y0;
    EditPlaceImeWindows(this, style);
  }
  if (refreshPreferredX) {
    preferredX = X(LineOf(cursor), cursor);
    refreshPreferredX = false;
  }
}

void CtlEditMulti::Key(uint32_t style, const FrameKeyRec *rec) {
  if (rec->modifiers & EDIT_MOD_ALT)
    return;
  // This shift is the modifier key and hides the scroll offset of the same name inside this
  // method.
  bool ctrl = rec->modifiers & EDIT_MOD_CTRL, shift = rec->modifiers & EDIT_MOD_SHIFT;
  float width, height;
  EditClientSize(frame, &width, &height);
  Layout(style, width, height);
  uint32_t old = cursor, c = LineOf(cursor);
  bool handled = true;
  switch (rec->key) {
    case EDIT_KEY_ENTER:
    case EDIT_KEY_PAD_ENTER:
      EditTyped(this, style, u'\n');
      if (!FrameIsValid(frame))
        return;
      EditNotify(frame, CTL_EDIT_NOTIFY_ENTER);
      if (FrameIsValid(frame))
        EditRedraw(frame);
      return;
    case EDIT_KEY_END:
      // Ctrl with End or Home goes on to EditSingleKey below, like any key this switch doesn't
      // take.
      if (ctrl) {
        handled = false;
        break;
      }
      cursor = std::min(lines[c].start + lines[c].count, Length());
      preferredX = EDIT_FAR_RIGHT;
      break;
    case EDIT_KEY_HOME:
      if (ctrl) {
        handled = false;
        break;
      }
      cursor = std::min(lines[c].start, Length());
      preferredX = 0;
      break;
    case EDIT_KEY_PAGE_DOWN:
      if (cursor < Length()) {
        cursor = std::min(pageDown.min, Length());
        m_displayedChars = pageDown;
      }
      break;
    case EDIT_KEY_PAGE_UP:
      if (cursor > 0) {
        cursor = std::min(pageUp.min, Length());
        m_displayedChars = pageUp;
      }
      break;
    case EDIT_KEY_DOWN:
    case EDIT_KEY_UP: {
      bool down = rec->key == EDIT_KEY_DOWN;
      // On the first or last line the caret stays, but the common ending still runs, so without
      // Shift a selection collapses onto the caret.
      if (down ? c + 1 >= lines.Count() : c == 0)
        break;
      // preferredX isn't updated here, so the caret passes through a short line and returns to its
      // old column on a longer one.
      cursor = std::min(Nearest(down ? c + 1 : c - 1, preferredX), Length());
      if (!m_displayedChars.Holds(cursor)) {
        const CtlEditRange &line = down ? lineDown : lineUp;
        m_displayedChars = line.Holds(cursor) ? line : down ? pageDown : pageUp;
      }
      break;
    }
    default:
      handled = false;
      break;
  }
  if (handled) {
    if (!shift)
      anchor = cursor;
    EditChanged(frame);
    if (cursor != old)
      EditImeSelection(this, style);
    return;
  }

  EditSingleKey(this, style, rec);
  if (!FrameIsValid(frame))
    return;
  // The column is measured in the next Draw, once the changed text has been laid out.
  refreshPreferredX = true;
  // Copied because the next Layout overwrites lineDown. When typing runs past the bottom line,
  // this view scrolls by just one line.
  CtlEditRange before = lineDown;
  Layout(style, width, height);
  if (m_displayedChars.Holds(cursor))
    return;
  if (before.Holds(cursor)) {
    m_displayedChars = before;
  } else {
    // Bring the caret's line in: at the top when it lies above the view,
    // else at the bottom.
    uint32_t line = LineOf(cursor), first = line;
    if (line > firstLine)
      while (first > 0 && Fits(first - 1, line, height))
        --first;
    m_displayedChars = RangeFrom(first, height);
  }
  EditRedraw(frame);
}

}  // namespace

// The object is built in storage from MEM_ALLOC, so its release has to match that allocator.
CtlEdit *EditNewMulti() { return new (MEM_ALLOC(sizeof(CtlEditMulti), 0)) CtlEditMulti; }
