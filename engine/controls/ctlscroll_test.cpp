#include "engine/controls/ctlscroll.h"

#include <cmath>

#include "engine/controls/ctlscroll_test.h"
#include "engine/frame/frkey.h"

namespace {

using CtlScrollTest = ScrollRigTest;

constexpr uint32_t H = CTL_SCROLL_STYLE_HORIZONTAL, R = CTL_SCROLL_STYLE_REVERSE,
                   A = CTL_SCROLL_STYLE_ARROWS_ONLY;

std::string RectText(const FrameRect &r) {
  char text[96];
  snprintf(text, sizeof text, "{%g %g %g %g}", r.x0, r.y0, r.x1, r.y1);
  return text;
}

// The element requests of the last full draw, by kind ("-" when none).
std::string Requested(uint32_t kind) {
  std::string out = "-";
  for (const ScrollRequest &r : g_scrollRequests)
    if (r.kind == kind)
      out = RectText(r.rect) + "@" + std::to_string(r.layer);
  return out;
}

TEST_F(CtlScrollTest, ElementsFollowRangeSizeAndPosition) {
  struct Case {
    const char *name;
    uint32_t style;
    FramePoint size;
    CtlScrollMetrics metrics;
    int32_t min, max;
    uint32_t page;
    int32_t pos;
    const char *thumb, *track, *prev, *next;
  } cases[] = {
      // A long range: 32 units of thumb; next arrow at the bottom.
      {"long", 0, {12, 200}, {0, 0}, 0, 999, 10, 0, "{0 156 12 188}@5", "{0 12 12 188}@4",
       "{0 188 12 200}@4", "{0 0 12 12}@4"},
      // A track under 64 units: half the track; the last position at the next end.
      {"short", 0, {12, 60}, {0, 0}, 0, 999, 10, 990, "{0 12 12 30}@5", "{0 12 12 48}@4",
       "{0 48 12 60}@4", "{0 0 12 12}@4"},
      // The page covers the range: the thumb fills the track.
      {"covered", 0, {12, 200}, {0, 0}, 0, 9, 20, 0, "{0 12 12 188}@5", "{0 12 12 188}@4",
       "{0 188 12 200}@4", "{0 0 12 12}@4"},
      {"horizontal", H, {200, 12}, {0, 0}, 0, 99, 50, 25, "{56 0 144 12}@5", "{12 0 188 12}@4",
       "{0 0 12 12}@4", "{188 0 200 12}@4"},
      // Reversed: the first position puts the thumb at the next end.
      {"reverse", R, {12, 200}, {0, 0}, 0, 99, 50, 0, "{0 12 12 100}@5", "{0 12 12 188}@4",
       "{0 188 12 200}@4", "{0 0 12 12}@4"},
      {"skinned", 0, {16, 200}, {16, 20}, -10, 9, 10, -10, "{0 100 16 180}@5", "{0 20 16 180}@4",
       "{0 180 16 200}@4", "{0 0 16 20}@4"},
      // Arrows longer than half the bar meet in the middle.
      {"squeezed", H, {20, 12}, {0, 0}, 0, 9, 1, 0, "-", "-", "{0 0 10 12}@4", "{10 0 20 12}@4"},
      {"arrows only", A, {12, 200}, {0, 0}, 0, 99, 10, 0, "-", "-", "{0 188 12 200}@4",
       "{0 0 12 12}@4"},
  };
  int32_t code = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_scrollMetrics = c.metrics;
    uint32_t bar = MakeBar(c.style, code++, {20, 20}, c.size);
    CtlScrollSetRange(bar, c.min, c.max);
    CtlScrollSetSize(bar, c.page);
    CtlScrollSetPos(bar, c.pos);
    EXPECT_EQ(CtlScrollGetPos(bar), c.pos);
    g_scrollRequests.clear();
    m_rig->Step(16);
    EXPECT_EQ(Requested(CTL_SCROLL_CONTENT_THUMB), c.thumb);
    EXPECT_EQ(Requested(CTL_SCROLL_CONTENT_TRACK), c.track);
    EXPECT_EQ(Requested(CTL_SCROLL_CONTENT_PREV_ARROW), c.prev);
    EXPECT_EQ(Requested(CTL_SCROLL_CONTENT_NEXT_ARROW), c.next);
    FrameDestroy(bar);
  }
}

TEST_F(CtlScrollTest, PositionsStayInsideTheRange) {
  uint32_t bar = MakeBar(0, 3, {20, 20}, {12, 200});
  EXPECT_EQ(CtlScrollGetSize(bar), 0u);
  CtlScrollSetSize(bar, 0);
  EXPECT_EQ(CtlScrollGetSize(bar), 1u);
  struct Step {
    const char *what;
    int32_t min, max;
    uint32_t size;
    int32_t setPos;
    int32_t pos;
  } steps[] = {
      {"inside", 0, 99, 10, 50, 50},
      {"past the last", 0, 99, 10, 95, 90},
      {"before the first", 0, 99, 10, -5, 0},
      {"a smaller range re-clamps", 0, 99, 10, 90, 90},
      {"", 0, 40, 10, 90, 31},
      {"a page over the range", -5, 4, 10, 3, -5},
      {"the widest range", INT32_MIN, INT32_MAX, 1, INT32_MAX, INT32_MAX},
      {"", INT32_MIN, INT32_MAX, 0xFFFFFFFFu, INT32_MAX, INT32_MIN + 1},
      {"", INT32_MIN, INT32_MAX, 0xFFFFFFFFu, INT32_MIN, INT32_MIN},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    CtlScrollSetRange(bar, s.min, s.max);
    CtlScrollSetSize(bar, s.size);
    CtlScrollSetPos(bar, s.setPos);
    EXPECT_EQ(CtlScrollGetPos(bar), s.pos);
    CtlScrollRange range;
    CtlScrollGetRange(bar, &range);
    EXPECT_EQ(range.min, s.min);
    EXPECT_EQ(range.max, s.max);
  }
  // A smaller range re-clamps the stored position.
  CtlScrollSetRange(bar, 0, 99);
  CtlScrollSetSize(bar, 1);
  CtlScrollSetPos(bar, 80);
  CtlScrollSetRange(bar, 0, 49);
  EXPECT_EQ(CtlScrollGetPos(bar), 49);
  CtlScrollSetSize(bar, 20);
  EXPECT_EQ(CtlScrollGetPos(bar), 30);
  EXPECT_TRUE(Heard().empty());  // setting never notifies
}

TEST_F(CtlScrollTest, ArrowsTrackAndKeysNotifyByOrientation) {
  // Vertical 12 x 200 at (20, 20): next arrow y 20-32, prev arrow 208-220,
  // thumb (range 0-99, size 10, position 40) from 188 - 1.6 * 40 = 124 down to 92.
  struct Case {
    uint32_t style;
    FramePoint click[4];  // next arrow, prev arrow, next track, prev track
    std::vector<uint32_t> heard;
  } cases[] = {
      {0, {{26, 25}, {26, 215}, {26, 50}, {26, 180}}, {6, 7, 8, 9}},
      {R, {{26, 25}, {26, 215}, {26, 50}, {26, 180}}, {7, 6, 9, 8}},
      {H, {{215, 26}, {25, 26}, {200, 26}, {40, 26}}, {6, 7, 8, 9}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    bool horizontal = c.style & H;
    uint32_t bar = MakeBar(c.style | CTL_STYLE_TABSTOP, 5, {20, 20},
                           horizontal ? FramePoint{200, 12} : FramePoint{12, 200});
    CtlScrollSetRange(bar, 0, 99);
    CtlScrollSetSize(bar, 10);
    CtlScrollSetPos(bar, c.style & R ? 50 : 40);
    m_rig->Step(16);
    Heard();
    for (uint32_t i = 0; i < 4; ++i) {
      Down(c.click[i].x, c.click[i].y);
      EXPECT_EQ(CtlScrollGetElement(bar), i + 1);
      Up(c.click[i].x, c.click[i].y);
      EXPECT_EQ(CtlScrollGetElement(bar), 0u);
      std::vector<ScrollHeard> heard = Heard();
      ASSERT_EQ(heard.size(), 1u) << i;
      EXPECT_EQ(heard[0], (ScrollHeard{5, c.heard[i], 0}));
    }
    // Keys: Page Down, Page Up, Down, Right, Left, Up.
    FrameSetFocus(bar);
    std::vector<uint32_t> keys;
    for (uint32_t vk : {VK_NEXT, VK_PRIOR, VK_DOWN, VK_RIGHT, VK_LEFT, VK_UP}) {
      m_rig->Keys({vk});
      m_rig->Step(16);
      for (const ScrollHeard &h : Heard())
        keys.push_back(h.id);
    }
    if (c.style & R)
      EXPECT_EQ(keys, (std::vector<uint32_t>{9, 8, 7, 7, 6, 6}));
    else
      EXPECT_EQ(keys, (std::vector<uint32_t>{8, 9, 6, 6, 7, 7}));
    FrameDestroy(bar);
  }
}

TEST_F(CtlScrollTest, HeldArrowRepeatsWhileTheMouseStaysOnIt) {
  uint32_t bar = MakeBar(0, 5, {20, 20}, {12, 200});
  CtlScrollSetRange(bar, 0, 99);
  CtlScrollSetSize(bar, 10);
  m_rig->Step(16);
  MoveTo(26, 25);
  Heard();
  WinPoint p = Pixel(26, 25);
  m_rig->ButtonDown(0, p.x, p.y);
  std::vector<uint32_t> times;  // ms since the press
  for (uint32_t t = 10; t <= 750; t += 10) {
    m_rig->Step(10);
    for (const ScrollHeard &h : Heard()) {
      EXPECT_EQ(h.id, CTL_SCROLL_NOTIFY_LINE_NEXT);
      times.push_back(t);
    }
  }
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], 10u);  // at once
  // Then after half a second, then every tenth (a tick of 10 ms late at
  // most, as the timers count drawn frames).
  EXPECT_NEAR((double)times[1], 500.0, 20.0);
  EXPECT_NEAR((double)(times[2] - times[1]), 100.0, 15.0);
  EXPECT_NEAR((double)(times[3] - times[2]), 100.0, 15.0);
  // Off the arrow with the button still down: quiet, however long.
  MoveTo(26, 120);
  m_rig->Run(1000, 100);
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(CtlScrollGetElement(bar), (uint32_t)CTL_SCROLL_ELEMENT_NEXT_ARROW);
  // Back on it the repeat goes on; the release ends it.
  MoveTo(26, 25);
  m_rig->Run(300, 100);
  EXPECT_FALSE(Heard().empty());
  Up(26, 25);
  Heard();
  m_rig->Run(500, 100);
  EXPECT_TRUE(Heard().empty());
}

TEST_F(CtlScrollTest, HeldTrackPagesUntilTheThumbReachesTheMouse) {
  g_scrollFollow = true;
  uint32_t bar = MakeBar(0, 5, {20, 20}, {12, 200});
  CtlScrollSetRange(bar, 0, 99);
  CtlScrollSetSize(bar, 10);
  m_rig->Step(16);
  // Thumb 32 long, 1.6 units a position: at position 80 it covers y 28-60
  // of the bar, the first page position that reaches y 40.
  Down(26, 60);
  m_rig->Run(3000, 100);
  Up(26, 60);
  EXPECT_EQ(CtlScrollGetPos(bar), 80);
  std::vector<ScrollHeard> heard = Heard();
  EXPECT_EQ(heard.size(), 8u);
  for (const ScrollHeard &h : heard)
    EXPECT_EQ(h.id, CTL_SCROLL_NOTIFY_PAGE_NEXT);
}

TEST_F(CtlScrollTest, DraggedThumbRequestsClampedPositions) {
  // Range 0-9, size 1, track 176: thumb 32, 16 units a position.
  uint32_t bar = MakeBar(0, 5, {20, 20}, {12, 200});
  CtlScrollSetRange(bar, 0, 9);
  CtlScrollSetSize(bar, 1);
  m_rig->Step(16);
  Down(26, 20 + 170);  // 18 below the thumb's top edge
  EXPECT_EQ(CtlScrollGetElement(bar), (uint32_t)CTL_SCROLL_ELEMENT_THUMB);
  Heard();
  MoveTo(26, 20 + 170 - 48);
  EXPECT_EQ(Heard(), (std::vector<ScrollHeard>{{5, 10, 3}}));
  MoveTo(26, 20 + 170 - 50);  // the same position: nothing
  EXPECT_TRUE(Heard().empty());
  // Past the end: the last position, and the thumb drawn at the track's end.
  g_scrollRequests.clear();
  MoveTo(26, 5);
  EXPECT_EQ(Heard(), (std::vector<ScrollHeard>{{5, 10, 9}}));
  EXPECT_EQ(Requested(CTL_SCROLL_CONTENT_THUMB), "{0 12 12 44}@5");
  MoveTo(26, 1);
  EXPECT_TRUE(Heard().empty());
  MoveTo(26, 290);
  EXPECT_EQ(Heard(), (std::vector<ScrollHeard>{{5, 10, 0}}));
  Up(26, 290);
  // The bar did not move itself.
  EXPECT_EQ(CtlScrollGetPos(bar), 0);

  // A page over the whole range: the only position is the first, and
  // dragging asks for nothing.
  CtlScrollSetRange(bar, 4, 9);
  CtlScrollSetSize(bar, 6);
  m_rig->Step(16);
  Down(26, 120);
  EXPECT_EQ(CtlScrollGetElement(bar), (uint32_t)CTL_SCROLL_ELEMENT_THUMB);
  MoveTo(26, 40);
  MoveTo(26, 200);
  Up(26, 200);
  EXPECT_TRUE(Heard().empty());
  CtlScrollShowRange(bar, 20, 30);
  CtlScrollSmoothScroll(bar, 3);
  m_rig->Run(400, 60);
  for (const ScrollHeard &h : Heard())
    EXPECT_EQ(h, (ScrollHeard{5, 10, 4}));
}

TEST_F(CtlScrollTest, SmoothScrollEasesOutOverAQuarterSecond) {
  g_scrollFollow = true;
  uint32_t bar = MakeBar(0, 5, {20, 20}, {12, 200});
  CtlScrollSetRange(bar, 0, 99);
  CtlScrollSetSize(bar, 10);
  m_rig->Run(200, 60);
  CtlScrollSmoothScroll(bar, 10);
  std::vector<int32_t> positions;
  for (int i = 0; i < 30; ++i) {
    m_rig->Step(10);
    for (const ScrollHeard &h : Heard()) {
      EXPECT_EQ(h.id, CTL_SCROLL_NOTIFY_POSITION);
      positions.push_back(h.value);
    }
    if (i == 12) {  // about 0.125 s: 1 - (1 - 0.5)^2 of the way
      EXPECT_GE(CtlScrollGetPos(bar), 7);
    }
  }
  EXPECT_EQ(CtlScrollGetPos(bar), 10);
  // One request a tick for about 0.25 s, then none.
  EXPECT_NEAR((double)positions.size(), 25.0, 3.0);
  ASSERT_GE(positions.size(), 4u);
  EXPECT_GE(positions[1] - positions[0], positions.back() - positions[positions.size() - 2]);

  // Backwards, and a press on the bar stops it.
  CtlScrollSmoothScroll(bar, -10);
  m_rig->Step(10);
  m_rig->Step(10);
  int32_t stopped = CtlScrollGetPos(bar);
  EXPECT_LT(stopped, 10);
  Down(26, 120);
  Up(26, 120);
  Heard();
  m_rig->Run(400, 100);
  EXPECT_TRUE(Heard().empty());

  // A single position at a high frame rate still arrives, once.
  for (int32_t delta : {1, -1, 2}) {
    SCOPED_TRACE(delta);
    CtlScrollSetPos(bar, 50);
    CtlScrollSmoothScroll(bar, delta);
    m_rig->Run(400, 144);
    EXPECT_EQ(CtlScrollGetPos(bar), 50 + delta);
    Heard();
  }
}

TEST_F(CtlScrollTest, ShowRangeAsksForTheNearestPositionThatShowsTheSpan) {
  uint32_t bar = MakeBar(0, 5, {20, 20}, {12, 200});
  CtlScrollSetRange(bar, 0, 99);
  CtlScrollSetSize(bar, 10);
  struct Case {
    int32_t pos;
    int32_t first, end;
    int32_t heard;  // -1: nothing
  } cases[] = {
      {20, 22, 25, -1},  // visible
      {20, 20, 30, -1},  // exactly the view
      {20, 40, 45, 35},  // below: its end at the view's end
      {20, 5, 8, 5},     // above: its start at the top
      {20, 10, 40, -1},  // over the view on both sides
      {20, 25, 60, 25},  // longer than the view, below: its start
      {20, 0, 25, 15},   // longer than the view, above: its end
      {20, 95, 120, 90}, // clamped
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.end);
    CtlScrollSetPos(bar, c.pos);
    CtlScrollShowRange(bar, c.first, c.end);
    std::vector<ScrollHeard> heard = Heard();
    if (c.heard < 0) {
      EXPECT_TRUE(heard.empty());
    } else {
      EXPECT_EQ(heard, (std::vector<ScrollHeard>{{5, 10, c.heard}}));
    }
    EXPECT_EQ(CtlScrollGetPos(bar), c.pos);
  }
}

TEST_F(CtlScrollTest, MeasuresItsThicknessAndArrows) {
  struct Case {
    uint32_t style;
    CtlScrollMetrics metrics;
    FramePoint avail, size;
  } cases[] = {
      {0, {0, 0}, {100, 300}, {12, 300}},
      {0, {0, 0}, {100, 10}, {12, 24}},
      {H, {0, 0}, {300, 100}, {300, 12}},
      {A, {0, 0}, {100, 300}, {12, 24}},
      {A | H, {14, 18}, {300, 100}, {36, 14}},
      {0, {16, 0}, {50, 10}, {16, 24}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    g_scrollMetrics = c.metrics;
    uint32_t bar = MakeBar(c.style, 5, {20, 20}, {10, 10});
    FramePoint size;
    FrameMeasure(&size, bar, c.avail);
    EXPECT_FLOAT_EQ(size.x, c.size.x);
    EXPECT_FLOAT_EQ(size.y, c.size.y);
    FrameDestroy(bar);
  }
}

TEST_F(CtlScrollTest, MovingThePositionRedrawsTheThumbAlone) {
  uint32_t bar = MakeBar(0, 5, {20, 20}, {12, 200});
  CtlScrollSetRange(bar, 0, 9);
  CtlScrollSetSize(bar, 1);
  m_rig->Step(16);
  EXPECT_EQ(g_scrollRequests.size(), 4u);
  g_scrollRequests.clear();
  CtlScrollSetPos(bar, 5);
  m_rig->Step(16);
  ASSERT_EQ(g_scrollRequests.size(), 1u);
  EXPECT_EQ(g_scrollRequests[0].kind, (uint32_t)CTL_SCROLL_CONTENT_THUMB);
  EXPECT_EQ(RectText(g_scrollRequests[0].rect), "{0 76 12 108}");
}

using CtlScrollDeathTest = ScrollRigTest;

TEST_F(CtlScrollDeathTest, MissingOutputsAndInvertedRangesAssert) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t bar = MakeBar(0, 5, {20, 20}, {12, 200});
  EXPECT_DEATH(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, nullptr), "element");
  EXPECT_DEATH(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_SIZE, nullptr, nullptr), "size");
  EXPECT_DEATH(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_POS, nullptr, nullptr), "pos");
  EXPECT_DEATH(FrameSendMessage(bar, CTL_SCROLL_MSG_GET_RANGE, nullptr, nullptr), "range");
  EXPECT_DEATH(CtlScrollSetRange(bar, 5, 4), "range.max >= range.min");
  EXPECT_DEATH(CtlScrollShowRange(bar, 5, 4), "range.max >= range.min");
}

}  // namespace
