/*
 * Checks the scrolling view from outside: each test puts a view into the host frame of
 * ScrollRigTest, steps the rig so that layout runs, and reads back child placements, bar data and
 * notifications. The hosted page measures itself through a pointer to a FramePoint that the test
 * owns, so a test resizes a page by writing that point and asking for a new layout. Messages that
 * reach a page or header go into one global log, which the fixture empties before each test.
 * Coordinates have y growing upward, while vertical scroll positions count down from the page's
 * top.
 */
#include "engine/controls/ctlview.h"

#include "engine/controls/ctlscroll_test.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"

namespace {

// A page (or header) of a fixed size, given by a FramePoint that the test
// keeps; it logs the control messages it gets.
inline std::vector<uint32_t> g_viewPageHeard;

// The frame's slot holds only a borrowed FramePoint pointer, so the pointee must stay valid as
// long as the frame can be measured. Messages from FRAME_MSG_EX up return 5 without reaching
// FrameDefProc, and their extra, when given, must point to a uint32_t, which receives 77. The rest
// go on to the default handling, focus included after it is logged.
int32_t ViewTestPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      *hdr->param = param ? *(void **)param : nullptr;
      break;
    case FRAME_MSG_DESTROY:
      *hdr->param = nullptr;
      break;
    case FRAME_MSG_MEASURE:
      if (auto *size = (const FramePoint *)*hdr->param)
        *((const FrameMeasureRec *)param)->desired = *size;
      break;
    case FRAME_MSG_FOCUS:
      g_viewPageHeard.push_back(hdr->msgId);
      break;
    default:
      if (hdr->msgId >= FRAME_MSG_EX) {
        g_viewPageHeard.push_back(hdr->msgId);
        if (extra)
          *(uint32_t *)extra = 77;
        return 5;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

class CtlViewTest : public ScrollRigTest {
protected:
  void SetUp() override {
    ScrollRigTest::SetUp();
    // The log is a global and would otherwise carry messages over from an earlier test.
    g_viewPageHeard.clear();
  }
  // A view of 200 x 100 at (10, 10) of the host, hosting m_page.
  uint32_t MakeView(uint32_t style) {
    // Only the address of m_page stays with the page; this descriptor itself is gone once the
    // function returns.
    CtlViewPage page = {0, ViewTestPageProc, &m_page};
    uint32_t view = FrameCreate(m_host, style, 7, CtlViewProc, &page, nullptr);
    FrameSetRect(view, {10, 10}, {200, 100});
    // Layout runs in the step, so bars and placements can be read as soon as this returns.
    m_rig->Step(16);
    return view;
  }
  // A child's rectangle in its parent's client units.
  static FrameRect Placed(uint32_t frame) {
    FramePoint pos, size;
    FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
  // The page's lower-left corner on screen, after the scroll offset.
  static FramePoint PageOnScreen(uint32_t view) {
    FramePoint out;
    FrameConvertPoint(&out, CtlViewGetPage(view), {0, 0}, 0);
    return out;
  }

  FramePoint m_page = {150, 50};
  FramePoint m_header = {60, 20};
};

// Copies r once, so a call such as Placed(frame) is not repeated for each edge. The do/while makes
// it one statement, which lets it follow an if without braces.
#define EXPECT_RECT(r, a, b, c, d)   \
  do {                               \
    FrameRect rr = (r);              \
    EXPECT_FLOAT_EQ(rr.x0, a);       \
    EXPECT_FLOAT_EQ(rr.y0, b);       \
    EXPECT_FLOAT_EQ(rr.x1, c);       \
    EXPECT_FLOAT_EQ(rr.y1, d);       \
  } while (0)

TEST_F(CtlViewTest, BarsComeOnlyWhenThePageDoesNotFit) {
  const uint32_t RIGHT = CTL_VIEW_STYLE_SCROLL_ON_RIGHT, LEFT = CTL_VIEW_STYLE_SCROLL_ON_LEFT,
                 BOTTOM = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, TOP = CTL_VIEW_STYLE_SCROLL_ON_TOP,
                 ALWAYS = CTL_VIEW_STYLE_SCROLL_ALWAYS;
  struct Case {
    const char *name;
    uint32_t style;
    FramePoint page;
    // A bar is 12 thick with a gap of 4 to the content: on the right it covers 188 to 200 and the
    // content ends at 184. With both bars the vertical one keeps the full height and the
    // horizontal one stops at 184, level with the content.
    FrameRect vbar, hbar, content;  // x1 0: no such bar
  } cases[] = {
      {"fits by rounding", RIGHT, {150, 100.05f}, {}, {}, {0, 0, 200, 100}},
      {"too tall", RIGHT, {150, 100.2f}, {188, 0, 200, 100}, {}, {0, 0, 184, 100}},
      {"left", LEFT, {150, 300}, {0, 0, 12, 100}, {}, {16, 0, 200, 100}},
      {"always", RIGHT | ALWAYS, {150, 50}, {188, 0, 200, 100}, {}, {0, 0, 184, 100}},
      {"no vertical scrolling", BOTTOM, {150, 300}, {}, {}, {0, 0, 200, 100}},
      {"too wide", BOTTOM, {300, 50}, {}, {0, 0, 200, 12}, {0, 16, 200, 100}},
      {"top", TOP, {300, 50}, {}, {0, 88, 200, 100}, {0, 0, 200, 84}},
      {"both", RIGHT | BOTTOM, {300, 300}, {188, 0, 200, 100}, {0, 0, 184, 12}, {0, 16, 184, 100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before MakeView, whose step already measures the page.
    m_page = c.page;
    uint32_t view = MakeView(c.style);
    uint32_t vbar = FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL);
    uint32_t hbar = FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL);
    EXPECT_EQ(vbar != 0, c.vbar.x1 != 0);
    EXPECT_EQ(hbar != 0, c.hbar.x1 != 0);
    if (vbar)
      EXPECT_RECT(Placed(vbar), c.vbar.x0, c.vbar.y0, c.vbar.x1, c.vbar.y1);
    if (hbar)
      EXPECT_RECT(Placed(hbar), c.hbar.x0, c.hbar.y0, c.hbar.x1, c.hbar.y1);
    FrameRect content = Placed(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT));
    EXPECT_RECT(content, c.content.x0, c.content.y0, c.content.x1, c.content.y1);
    // The wheel reaches the view only while it can scroll.
    EXPECT_EQ((FrameGetMouseFlags(view) & MOUSE_FLAG_WHEEL) != 0, vbar || hbar);
    FrameDestroy(view);
  }
  // A page that shrinks takes the bar away again.
  m_page = {150, 300};
  uint32_t view = MakeView(RIGHT);
  EXPECT_NE(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL), 0u);
  m_page = {150, 80};
  // The page reads its size through a pointer, so the frame system cannot notice the new value
  // until it is asked to lay out again.
  FrameRecalcLayout(CtlViewGetPage(view));
  m_rig->Step(16);
  EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL), 0u);
}

TEST_F(CtlViewTest, BarPositionMovesThePage) {
  m_page = {150, 300};
  uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
  CtlViewScrollData data;
  CtlViewGetVScrollData(view, &data);
  EXPECT_EQ(data.size, 100u);
  EXPECT_EQ(data.rangeMin, 0);
  EXPECT_EQ(data.rangeMax, 300);
  EXPECT_EQ(data.pos, 0u);
  CtlViewGetHScrollData(view, &data);
  EXPECT_EQ(data.size + data.rangeMax + data.pos, 0u);
  // Position 0 puts the page's top at the view's top.
  FramePoint top = PageOnScreen(view);
  EXPECT_FLOAT_EQ(top.y, 10 + 100 - 300);
  // The offset is added to y, so a larger position lifts the page. The last position is 300 - 100
  // + 1 = 201, one past the 200 at which the page's bottom meets the view's bottom; 500 is held to
  // that.
  for (int32_t p : {40, 0, 201, 500}) {
    SCOPED_TRACE(p);
    CtlViewSetVScrollPos(view, p);
    m_rig->Step(16);
    int32_t pos = CtlScrollGetPos(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL));
    EXPECT_EQ(pos, std::min(p, 201));
    EXPECT_FLOAT_EQ(PageOnScreen(view).y, top.y + (float)pos);
  }
  // The bar's own arrow scrolls by the wheel step, smoothly; nothing of it
  // reaches the view's parent.
  CtlViewSetVScrollPos(view, 0);
  CtlViewSetWheelStep(view, 20);
  m_rig->Step(16);
  // Drops what was logged so far, so that the loop below judges only what the click causes.
  Heard();
  // The bar spans 188 to 200 of the view, so 194 is its middle, and 4 above its bottom edge hits
  // the arrow that scrolls forward.
  Down(10 + 194, 10 + 4);
  Up(10 + 194, 10 + 4);
  m_rig->Run(400, 60);
  EXPECT_EQ(CtlScrollGetPos(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL)), 20);
  EXPECT_FLOAT_EQ(PageOnScreen(view).y, top.y + 20);
  for (const ScrollHeard &h : Heard())
    EXPECT_EQ(h.code, 7) << h;
  // The wheel: a notch down scrolls forward.
  WinPoint p = Pixel(100, 60);
  m_rig->MouseMove(p.x, p.y);
  m_rig->Wheel(-120, p.x, p.y);
  // Scrolling is gradual, so each notch gets time to finish before the position is read or the
  // next notch is sent. The positions go 20, 40, 20, 0.
  m_rig->Run(400, 60);
  EXPECT_EQ(CtlScrollGetPos(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL)), 40);
  m_rig->Wheel(120, p.x, p.y);
  m_rig->Run(400, 60);
  m_rig->Wheel(120, p.x, p.y);
  m_rig->Run(400, 60);
  EXPECT_EQ(CtlScrollGetPos(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL)), 0);
}

TEST_F(CtlViewTest, HorizontalPositionMovesThePageLeft) {
  m_page = {500, 50};
  uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_BOTTOM);
  FramePoint start = PageOnScreen(view);
  CtlViewSetHScrollPos(view, 70);
  m_rig->Step(16);
  // The horizontal offset is subtracted, the reverse of the vertical one: scrolling right moves
  // the page left.
  EXPECT_FLOAT_EQ(PageOnScreen(view).x, start.x - 70);
  CtlViewScrollData data;
  CtlViewGetHScrollData(view, &data);
  EXPECT_EQ(data.pos, 70u);
  EXPECT_EQ(data.size, 200u);
  EXPECT_EQ(data.rangeMax, 500);
}

TEST_F(CtlViewTest, ScrollRectIntoViewMovesOnlyForHiddenRects) {
  m_page = {150, 300};
  uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
  uint32_t bar = FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL);
  // At position p the view shows page heights 200 - p to 300 - p. For the rect 50 to 60 the bottom
  // edge decides: 200 - p = 50 gives 150. For 280 to 290, seen from 150, the top edge decides: 300
  // - p = 290 gives 10.
  struct Case {
    int32_t pos;
    FrameRect rect;  // page units, y up from the page's bottom
    int32_t after;
  } cases[] = {
      {0, {0, 250, 10, 260}, 0},     // shown already
      {0, {0, 200, 10, 300}, 0},     // exactly the view
      {0, {0, 50, 10, 60}, 150},     // below: its bottom at the view's bottom
      {150, {0, 280, 10, 290}, 10},  // above: its top at the view's top
      {0, {0, 0, 10, 0.5f}, 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.after);
    CtlViewSetVScrollPos(view, c.pos);
    CtlViewScrollRectIntoView(view, c.rect);
    // Read without a step in between: the bar's position has to change within the call itself.
    EXPECT_EQ(CtlScrollGetPos(bar), c.after);
  }
}

TEST_F(CtlViewTest, HeaderSitsAboveThePageUntilHidden) {
  m_page = {150, 50};
  uint32_t view = MakeView(0);
  CtlViewPage header = {0, ViewTestPageProc, &m_header};
  CtlViewSetHeader(view, &header);
  uint32_t head = CtlViewGetHeader(view);
  ASSERT_NE(head, 0u);
  EXPECT_EQ(FrameGetCode(head), CTL_VIEW_CHILD_HEADER);
  m_rig->Step(16);
  uint32_t content = FrameGetChild(view, CTL_VIEW_CHILD_CONTENT);
  // The header takes its measured height of 20 but not its width of 60; it is stretched across the
  // view. The page then sits at the top of the remaining 80, from 30 to 80.
  EXPECT_RECT(Placed(head), 0, 80, 200, 100);
  EXPECT_RECT(Placed(content), 0, 0, 200, 80);
  EXPECT_RECT(Placed(CtlViewGetPage(view)), 0, 30, 150, 80);
  // Hidden, the page has the whole height.
  CtlViewShowHeader(view, false);
  m_rig->Step(16);
  EXPECT_RECT(Placed(content), 0, 0, 200, 100);
  EXPECT_RECT(Placed(CtlViewGetPage(view)), 0, 50, 150, 100);
  // With a bar on the right the header spans the page's width; a bar on
  // top lies between the header and the page.
  CtlViewShowHeader(view, true);
  FrameDestroy(view);
  m_page = {300, 300};
  view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ON_TOP);
  CtlViewSetHeader(view, &header);
  m_rig->Step(16);
  EXPECT_RECT(Placed(CtlViewGetHeader(view)), 0, 80, 184, 100);
  EXPECT_RECT(Placed(FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL)), 188, 0, 200, 80);
  // Stacked from the top: the header takes 100 down to 80, the bar 80 down to 68, and after the
  // gap of 4 the content starts at 64.
  EXPECT_RECT(Placed(FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL)), 0, 68, 184, 80);
  EXPECT_RECT(Placed(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT)), 0, 0, 184, 64);
}

TEST_F(CtlViewTest, SmallPagesAlignByStyle) {
  struct Case {
    uint32_t style;
    FramePoint at;
  } cases[] = {
      {0, {0, 50}},
      {CTL_VIEW_STYLE_ALIGN_BOTTOM, {0, 0}},
      {CTL_VIEW_STYLE_ALIGN_RIGHT, {50, 50}},
      {CTL_VIEW_STYLE_ALIGN_RIGHT | CTL_VIEW_STYLE_ALIGN_BOTTOM, {50, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    uint32_t view = MakeView(c.style);
    // A page of 150 x 50 leaves 50 spare each way in 200 x 100, so every alignment shifts it by
    // either 0 or 50.
    EXPECT_RECT(Placed(CtlViewGetPage(view)), c.at.x, c.at.y, c.at.x + 150, c.at.y + 50);
    FramePoint size;
    // The view asks for its page's size: 150 is cut to the 120 available, while the height stays
    // 50 and does not grow to 400.
    FrameMeasure(&size, view, {120, 400});
    EXPECT_FLOAT_EQ(size.x, 120);  // clipped to what is available
    EXPECT_FLOAT_EQ(size.y, 50);
    FrameDestroy(view);
  }
}

// The view speaks for its page: unknown messages go to it, its
// notifications come out of the view unchanged, and size changes are told.
TEST_F(CtlViewTest, StandsInForItsPage) {
  uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
  uint32_t page = CtlViewGetPage(view);
  uint32_t answer = 0;
  EXPECT_EQ(FrameSendMessage(view, 90, nullptr, &answer), 5);
  EXPECT_EQ(answer, 77u);
  FrameSetFocus(view);
  // Giving the view the focus ends with the page having it; the exact list also shows that neither
  // message arrived twice.
  EXPECT_EQ(g_viewPageHeard, (std::vector<uint32_t>{90, FRAME_MSG_FOCUS}));

  Heard();
  FrameNotifyParent(page, 12, (void *)(intptr_t)34, nullptr);
  // The id 12 and the value 34 pass through, but the sender's code is the view's 7, not the page's
  // 0.
  EXPECT_EQ(Heard(), (std::vector<ScrollHeard>{{7, 12, 34}}));

  // A new page of another size: told with the sizes and bars of before
  // and after.
  static CtlViewPageSizeNotify told;
  static int toldCount;
  told = {};
  g_scrollHeard.clear();
  auto catcher = [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    auto *rec = (const FrameNotifyRec *)param;
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
      // Copies the record during the call, so the later checks do not depend on how long the
      // sender keeps it.
      told = *(const CtlViewPageSizeNotify *)rec->a;
      ++toldCount;
    }
    return FrameDefProc(hdr, param, extra);
  };
  FrameAddClass(m_host, catcher, 0);
  static FramePoint tall = {150, 300};
  CtlViewPage next = {0, ViewTestPageProc, &tall};
  CtlViewSetPage(view, &next);
  EXPECT_NE(CtlViewGetPage(view), page);
  m_rig->Step(16);
  EXPECT_FLOAT_EQ(told.newHeight, 300);
  EXPECT_FLOAT_EQ(told.newWidth, 150);
  EXPECT_EQ(told.oldVScroll.rangeMax, 0);
  EXPECT_EQ(told.newVScroll.rangeMax, 300);
  EXPECT_EQ(told.newVScroll.size, 100u);
  // Steady: nothing more.
  told = {};
  m_rig->Step(16);
  FrameInvalidateLayout(view);
  m_rig->Step(16);
  // told was zeroed above, so a height still at 0 means that neither a plain step nor a forced
  // layout sent another notification.
  EXPECT_FLOAT_EQ(told.newHeight, 0);
  // The same page shrinking: its bar goes, and both states are told.
  tall = {150, 80};
  toldCount = 0;
  FrameRecalcLayout(CtlViewGetPage(view));
  m_rig->Step(16);
  EXPECT_FLOAT_EQ(told.oldHeight, 300);
  EXPECT_FLOAT_EQ(told.newHeight, 80);
  EXPECT_EQ(told.oldVScroll.size, 100u);
  EXPECT_EQ(told.newVScroll.size, 0u);
  EXPECT_EQ(told.newVScroll.rangeMax, 0);
  // Removing the bar changes the layout again, yet the parent must hear of the whole change once,
  // with the final state.
  EXPECT_EQ(toldCount, 1);
  FrameDestroy(view);
}

using CtlViewDeathTest = CtlViewTest;

TEST_F(CtlViewDeathTest, ContradictoryStylesAndMissingPartsAssert) {
  // This style runs the test binary anew for each death check and repeats the test up to that
  // statement, so the setup above it must be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected texts are regular expressions matched against the error output, hence the escaped
  // parentheses.
  EXPECT_DEATH(MakeView(CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT),
               "CTL_VIEW_STYLE_SCROLL_ON_LEFT\\) && FrameTestStyles");
  EXPECT_DEATH(MakeView(CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP),
               "CTL_VIEW_STYLE_SCROLL_ON_BOTTOM\\) && FrameTestStyles");
  uint32_t view = MakeView(0);
  EXPECT_DEATH(CtlViewShowHeader(view, true), "headerId");
  // The page exists here; it is the null extra that must stop the call.
  EXPECT_DEATH(FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, nullptr, nullptr), "pageId");
  EXPECT_DEATH(FrameSendMessage(view, CTL_VIEW_MSG_GET_HEADER, nullptr, nullptr), "headerId");
  // Here y1 = 9 lies below y0 = 10, which breaks the required order of the edges.
  EXPECT_DEATH(CtlViewScrollRectIntoView(view, {0, 10, 5, 9}), "MathRectIsValid\\(data\\)");
}

}  // namespace
