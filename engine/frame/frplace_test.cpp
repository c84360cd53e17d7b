/*
 * Exercises the placement layer through the public frame calls and some internal ones, checking
 * the rectangles, messages and transforms that result. The usual path is to create frames with
 * Make or MakeAt, change a wish such as a rectangle or scroll offset, run FrameLayoutPass, and
 * compare. Wishes are only queued, so a rectangle read before the pass is still the old one;
 * MakeAt hands back a frame that is already laid out. F gives the live frame record and S the log
 * of what the frame was told, which also scripts its answers. Screen size, scale level, language,
 * hooks and transforms outlive a single frame, so several tests set them back before they end.
 */
#include "engine/frame/frplace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/frame/frfont.h"
#include "engine/frame/frplace_test.h"
#include "engine/gr/grtrans.h"
#include "testing/python.h"

namespace {

// ---- Screen units ------------------------------------------------------------

// Python's float arithmetic is the reference; the program's is single
// precision, so a relative 1e-5 is allowed.
TEST_F(PlaceTest, ScreenUnitsFollowTheScreenAndTheTextScale) {
  // Without an interpreter there is no reference to compare with, so the test is skipped instead
  // of failing.
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  // The table covers both sides of the 792 x 536 minimum and of the 1280 diagonal, with and
  // without a lowered scale level.
  struct Case {
    uint32_t w, h;
    int32_t level;
  } cases[] = {
      {800, 600, 0},   // diagonal 1000: smaller text (0.9)
      {640, 480, 0},   // below the minimum: scaled up to (792, 594)
      {1024, 768, 0},  // diagonal exactly 1280: unchanged
      {800, 600, -2},  // font scale 0.8, then 0.9 of it
      {1024, 768, -2},
      {1920, 1080, 0},
      {2000, 400, -1},  // only the height is below the minimum
  };
  // All cases go to one Python process, one line each, and the answers come back in the same
  // order, so index i pairs a case with its line.
  std::ostringstream input;
  for (const Case &c : cases)
    input << c.w << " " << c.h << " " << c.level << "\n";
  // The reference works out the scaled screen first, then the unit size u. For 800 x 600 at level
  // 0 the diagonal of 1000 is under 1280, so c is 0.9 and the root is about 888.9 x 666.7 units.
  // At level -2, c is 0.8 * 0.9 = 0.72. For 2000 x 400 the height gives r = 400 / 536, so the
  // screen grows to 2680 x 536 and c stays 1.0, because the 0.9 step belongs to the other branch.
  auto lines = PythonRun(R"(
import math, sys
for line in sys.stdin:
    w, h, level = map(int, line.split())
    c = 1 + 0.1 * level if level < 0 else 1.0
    W, H = float(w), float(h)
    if w < 792 or h < 536:
        r = min(h / 536, w / 792)
        if r > 0:
            W, H = W / r, H / r
    else:
        d = w * w + h * h
        if d < 913936:
            f = math.sqrt(913936 / d)
            W, H = W * f, H * f
        if d < 1638400:
            c *= 0.9
    u = 1 / c
    print(repr(W * u), repr(H * u), repr(u))
)",
                         input.str());
  // This must stop the test when it fails, because the loop below indexes lines by case number.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " level " << c.level);
    double rw, rh, u;
    std::istringstream(lines[i]) >> rw >> rh >> u;
    // The level is set before the size, so the root and pixel size read below reflect both values
    // of the case.
    FrameSetScaleLevel(c.level);
    FrameSetScreenSize(c.w, c.h);
    FramePoint root;
    FrameGetScreenSize(&root);
    EXPECT_NEAR(root.x, rw, rw * 1e-5);
    EXPECT_NEAR(root.y, rh, rh * 1e-5);
    EXPECT_NEAR(FrameGetPixelSize(), u, u * 1e-5);
  }
  // The scale level is shared by the whole toolkit, and the last case leaves it at -1.
  FrameSetScaleLevel(0);
}

// One level down takes a tenth off the font scale, so -2 gives 1 - 0.2 = 0.8. The level itself is
// read back unchanged.
TEST_F(PlaceTest, ScaleLevelTwoDownGivesFontScaleEightTenths) {
  FrameSetScaleLevel(-2);
  EXPECT_EQ(FrameGetScaleLevel(), -2);
  EXPECT_FLOAT_EQ(FrameGetFontScale(), 0.8f);
  FrameSetScaleLevel(0);
  EXPECT_FLOAT_EQ(FrameGetFontScale(), 1.0f);
}

// Of the five calls only the first and the last change the pixels: to 800 x 600, then to 1024 x
// 768. The repeated size and the two scale level changes must stay silent, hence a count of 2.
TEST_F(PlaceTest, ScreenSizeBroadcastOnlyWhenThePixelsChange) {
  uint32_t frame = Make(0);
  // Broadcasts are counted through the frame's own log, so it has to register for the message
  // before the first size change.
  F(frame)->msg.Register(FRAME_MSG_SCREEN_SIZE);
  FrameSetScreenSize(800, 600);
  FrameSetScreenSize(800, 600);
  FrameSetScaleLevel(-1);  // new units, same pixels
  FrameSetScaleLevel(0);
  FrameSetScreenSize(1024, 768);
  uint32_t told = 0;
  for (uint32_t m : S(frame).msgs)
    told += m == FRAME_MSG_SCREEN_SIZE;
  EXPECT_EQ(told, 2u);
}

// The second fonts are 25 high against 20 in the base set, so a unit holds 1.25 pixels and the
// pixel size becomes 1 / 1.25 = 0.8.
TEST_F(PlaceTest, UiScaleSelectsTheFontSetAndLaysEverythingOutAgain) {
  FrameDefineFont(0, 0, 0, 0, GrFontDesc{18, 20}, 0, nullptr, nullptr);
  FrameDefineFont(1, 0, 0, 0, GrFontDesc{18, 25}, 0, nullptr, nullptr);
  uint32_t frame = MakeAt(0, 0, 10, 10);
  F(frame)->msg.Register(FRAME_MSG_UI_SCALE);
  FrameSetUiScale(1, 0x2);
  EXPECT_EQ(FrameFontGetFontSet(), 1u);
  EXPECT_FLOAT_EQ(FrameGetPixelSize(), 0.8f);  // fonts 1.25 times the base
  // The scale change has already dropped the layout by the time the call returns; the frame is
  // placed again only by the pass below.
  EXPECT_FALSE(F(frame)->state.Test(FRAME_STATE_LAID_OUT));
  FrameLayoutPass();

  // With 0x1 only the broadcast goes out.
  FrameSetUiScale(0, 0x1);
  EXPECT_EQ(FrameFontGetFontSet(), 1u);
  EXPECT_TRUE(F(frame)->state.Test(FRAME_STATE_LAID_OUT));
  // Both calls reach the frame, the second one too although it changed no fonts. The flag reported
  // is 1 for flags 0x2 and 0 for flags 0x1.
  ASSERT_EQ(S(frame).uiScales.size(), 2u);
  EXPECT_EQ(S(frame).uiScales[0].mode, 1u);
  EXPECT_EQ(S(frame).uiScales[0].flag, 1u);
  EXPECT_EQ(S(frame).uiScales[1].mode, 0u);
  EXPECT_EQ(S(frame).uiScales[1].flag, 0u);
  FrameSetUiScale(0, 0);
}

// The language calls of the interface: a change, a temporary language,
// and a temporary language 0 that leaves the toolkit's own alone. Each
// tells the controls to decode again, with the temporary bit.
TEST_F(PlaceTest, LanguageSelectsItsFontSetAndAsksForTextsAgain) {
  FrameDefineFont(0, 0, 0, 0, GrFontDesc{18, 20}, 0, nullptr, nullptr);
  FrameDefineFont(1, 0, 0, 0, GrFontDesc{18, 25}, 0, nullptr, nullptr);
  uint32_t frame = MakeAt(0, 0, 10, 10);
  F(frame)->msg.Register(FRAME_MSG_UI_SCALE);
  // The steps build on each other, so their order matters. The fourth, with flags 3, expects font
  // set 1 and pixel size 0.8 only because the third left them so.
  const struct {
    uint32_t language, flags;
    uint32_t fontSet;
    float pixelSize;
    bool laidOutAgain;
    uint32_t told[2];
  } steps[] = {
      {1, 0, 1, 0.8f, true, {1, 0}},
      {0, 2, 0, 1.0f, true, {0, 1}},
      {1, 2, 1, 0.8f, true, {1, 1}},
      {0, 3, 1, 0.8f, false, {0, 1}},
      {7, 0, 7, 1.0f, true, {7, 0}},  // no fonts of its own: the base set's
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const auto &step = steps[i];
    FrameSetLanguage(step.language, step.flags);
    EXPECT_EQ(FrameFontGetFontSet(), step.fontSet);
    EXPECT_FLOAT_EQ(FrameGetPixelSize(), step.pixelSize);
    // This has to be read before the pass, which sets the laid-out state again and would hide
    // whether the step dropped it.
    EXPECT_EQ(!F(frame)->state.Test(FRAME_STATE_LAID_OUT), step.laidOutAgain);
    FrameLayoutPass();
    ASSERT_EQ(S(frame).uiScales.size(), i + 1);
    EXPECT_EQ(S(frame).uiScales[i].mode, step.told[0]);
    EXPECT_EQ(S(frame).uiScales[i].flag, step.told[1]);
  }
  // The last step leaves language 7 selected, so the base language is chosen again for whatever
  // runs next.
  FrameSetLanguage(0, 0);
}

TEST_F(PlaceTest, SnapRoundsUpToWholePixels) {
  FrameSetScreenSize(800, 600);  // a pixel is 1 / 0.9 units
  // Working in multiples of px keeps the expected values in whole pixels although a unit is not a
  // pixel at this screen size.
  float px = FrameGetPixelSize();
  EXPECT_FLOAT_EQ(FrameSnapToPixel(px * 3), px * 3);        // within 0.01 of a pixel
  EXPECT_FLOAT_EQ(FrameSnapToPixel(px * 3.2f), px * 4);
  EXPECT_FLOAT_EQ(FrameSnapToPixel(px * 3.005f), px * 3);
  // Lower edges round down and upper edges up, with the same tolerance of 0.01 pixel: 1.5 goes to
  // 1 and 7.2 to 8, while 0.995 counts as 1 and 9.005 as 9 instead of each gaining a pixel.
  FrameRect out = RectSnapOut({px * 1.5f, px * 0.995f, px * 7.2f, px * 9.005f});
  EXPECT_RECT_NEAR(out, px * 1, px * 1, px * 8, px * 9);
  FrameSetScreenSize(1024, 768);
}

// ---- Anchors -------------------------------------------------------------------

TEST_F(PlaceTest, SetRectComesBackForEveryAnchorPairAndFollowsTheParent) {
  // Runs through all sixteen anchor combinations. The two bits of h stand for left and right,
  // those of v for bottom and top, and 0 means no anchor on that axis.
  for (uint32_t h = 0; h < 4; ++h) {
    for (uint32_t v = 0; v < 4; ++v) {
      uint32_t flags = (h & 1 ? (uint32_t)FRAME_ANCHOR_LEFT : 0u) |
                       (h & 2 ? (uint32_t)FRAME_ANCHOR_RIGHT : 0u) |
                       (v & 1 ? (uint32_t)FRAME_ANCHOR_BOTTOM : 0u) |
                       (v & 2 ? (uint32_t)FRAME_ANCHOR_TOP : 0u);
      SCOPED_TRACE(testing::Message() << "anchors 0x" << std::hex << flags);
      uint32_t parent = MakeAt(100, 100, 400, 300);
      uint32_t child = Make(parent);
      FrameSetRectAnchored(child, {30, 40}, {100, 50}, flags);
      FrameLayoutPass();
      // Before the parent changes, the anchors must make no difference: the rectangle that was set
      // comes back whatever the flags.
      EXPECT_RECT_NEAR(InParent(child), 30, 40, 130, 90);
      uint32_t got;
      FrameGetPlacement(child, nullptr, nullptr, nullptr, &got);
      EXPECT_EQ(got, flags);

      // The parent grows by 100 x 60.
      FrameSetSize(parent, {500, 360});
      FrameLayoutPass();
      // With no anchor the centre moves by half the growth, 30 + 50 = 80; a right anchor moves the
      // child by all of it, 30 + 100 = 130. With both anchors the left edge stays and the right
      // one follows, 130 + 100 = 230. The vertical values do the same with a growth of 60.
      float x0 = h == 0 ? 80 : h == 2 ? 130 : 30;  // centred, right, left (or both)
      float x1 = h == 3 ? 230 : x0 + 100;
      float y0 = v == 0 ? 70 : v == 2 ? 100 : 40;
      float y1 = v == 3 ? 150 : y0 + 50;
      EXPECT_RECT_NEAR(InParent(child), x0, y0, x1, y1);
      FrameDestroy(parent);
    }
  }
}

TEST_F(PlaceTest, StretchedChildCollapsesInANarrowParent) {
  uint32_t wide = MakeAt(0, 0, 100, 100);
  uint32_t narrow = MakeAt(200, 0, 15, 100);
  for (uint32_t parent : {wide, narrow}) {
    uint32_t child = Make(parent);
    // Anchored left and right, the child takes its width from the parent: 100 - 10 - 10 = 80 in
    // the wide one. In the narrow one 15 - 20 is negative, so the width collapses to 0. Only
    // bottom is anchored vertically, so the last value is the height, 20.
    FramePosition pos = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, 10, 0, 10,
                         20};
    FrameSetPosition(child, &pos);
    FrameLayoutPass();
    FrameRect r = InParent(child);
    if (parent == wide) {
      EXPECT_RECT_NEAR(r, 10, 0, 90, 20);
    } else {
      // No width and nothing measured: it stays empty at x 10.
      EXPECT_RECT_NEAR(r, 10, 0, 10, 20);
      // A collapsed axis makes the layout ask the frame for its size, once. The answer here is 0,
      // so the width stays 0.
      EXPECT_EQ(S(child).measureAvail.size(), 1u);
    }
  }
}

TEST_F(PlaceTest, SetSizeKeepsTheAnchoredEdge) {
  // Each child starts at x 100 to 200. The edge or centre named by the anchors stays and the other
  // side moves; with both sides anchored, the parent decides the width and the wish has no effect.
  struct Case {
    uint32_t flags;
    float w;
    float x0, x1;
  } cases[] = {
      {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 50, 100, 150},
      {FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, 50, 150, 200},
      {FRAME_ANCHOR_BOTTOM, 50, 125, 175},  // centre kept
      {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, 50, 100, 200},
      {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, -20, 100, 101},  // negative: 1
  };
  uint32_t parent = MakeAt(0, 0, 400, 400);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << " width " << c.w);
    uint32_t child = Make(parent);
    FrameSetRectAnchored(child, {100, 10}, {100, 30}, c.flags);
    // The width is set before any pass has run, so it must work on the rectangle just wished for,
    // not on a resolved one.
    FrameSetWidth(child, c.w);
    FrameLayoutPass();
    FrameRect r = InParent(child);
    EXPECT_NEAR(r.x0, c.x0, 1e-3);
    EXPECT_NEAR(r.x1, c.x1, 1e-3);
    FrameDestroy(child);
  }
}

TEST_F(PlaceTest, MoveFromTopHangsBelowTheParentTop) {
  uint32_t parent = MakeAt(0, 0, 300, 200);
  uint32_t child = Make(parent);
  FrameSetRect(child, {0, 0}, {40, 30});
  FrameLayoutPass();
  // The size is kept from the layout. The child's top ends 50 below the parent's top at 200, so it
  // spans y 120 to 150.
  FramePlacementMoveFromTop(F(child), 20, 50);
  FrameLayoutPass();
  EXPECT_RECT_NEAR(InParent(child), 20, 120, 60, 150);
  FramePoint fromTop = FramePlacementGetPosFromTop(F(child));
  EXPECT_FLOAT_EQ(fromTop.x, 20);
  EXPECT_FLOAT_EQ(fromTop.y, 50);
}

// ---- The layout pass -------------------------------------------------------------

TEST_F(PlaceTest, PureMoveTellsPlacedButNotLayoutAndOnlyReplacesContent) {
  // The list is static because the hook is a plain function pointer, and a lambda that converts to
  // one can't capture. It therefore survives a repeated run of the test and is emptied first.
  static std::vector<std::pair<uint32_t, bool>> content;
  content.clear();
  // The previous hooks are kept so that the end of the test can put them back.
  FramePlaceHooks old = FramePlaceSetHooks(
      {[](Frame *f, bool rebuild) { content.push_back({f->msg.m_frameId, rebuild}); }, nullptr});
  uint32_t frame = MakeAt(10, 10, 100, 50);
  EXPECT_EQ(S(frame).layouts.size(), 1u);
  EXPECT_EQ(S(frame).placed.size(), 1u);
  content.clear();

  FrameMove(frame, {200, 300});
  FrameLayoutPass();
  ASSERT_EQ(S(frame).placed.size(), 2u);
  // FRAME_MSG_LAYOUT follows the client size and FRAME_MSG_PLACED the position, so a move sends
  // only the second.
  EXPECT_EQ(S(frame).layouts.size(), 1u) << "the client size did not change";
  const FramePlacedRec &p = S(frame).placed[1];
  EXPECT_FLOAT_EQ(p.x, 200);
  EXPECT_FLOAT_EQ(p.y, 300);
  EXPECT_FLOAT_EQ(p.width, 100);
  EXPECT_FLOAT_EQ(p.parentWidth, 1024);
  for (const auto &c : content)
    EXPECT_FALSE(c.first == frame && c.second) << "content rebuilt on a move";
  // The loop above also passes on an empty list, so this makes sure that the move did reach the
  // hook.
  EXPECT_FALSE(content.empty());

  // A resize does both.
  FrameSetSize(frame, {120, 50});
  FrameLayoutPass();
  EXPECT_EQ(S(frame).layouts.size(), 2u);
  EXPECT_FLOAT_EQ(S(frame).layouts[1].clientWidth, 120);

  // Unchanged: nothing at all, until the layout is invalidated.
  size_t before = S(frame).msgs.size();
  FrameSetSize(frame, {120, 50});
  FrameLayoutPass();
  // Other messages may still arrive while the frame is looked at again; only these two must not.
  for (size_t i = before; i < S(frame).msgs.size(); ++i) {
    EXPECT_NE(S(frame).msgs[i], FRAME_MSG_LAYOUT);
    EXPECT_NE(S(frame).msgs[i], FRAME_MSG_PLACED);
  }
  // Invalidating marks the layout as pending, which sends FRAME_MSG_LAYOUT even though no size
  // changed. The pass must clear the mark, or each later pass would send it again.
  FrameInvalidateLayout(frame);
  FrameLayoutPass();
  EXPECT_EQ(S(frame).layouts.size(), 3u);
  EXPECT_FALSE(F(frame)->state.Test(FRAME_STATE_LAYOUT_PENDING));
  FramePlaceSetHooks(old);
}

TEST_F(PlaceTest, InsetsShrinkTheClientAndLayoutReportsTheFrameAroundIt) {
  uint32_t frame = Make(0);
  // The insets are ordered left, bottom, right, top. The frame spans 100 to 300 by 100 to 200, so
  // the client is 105 to 293 by 106 to 192, which is 188 x 86.
  S(frame).insets = {5, 6, 7, 8};
  FrameSetRect(frame, {100, 100}, {200, 100});
  FrameLayoutPass();
  EXPECT_RECT_NEAR(F(frame)->placement.m_clientRect, 105, 106, 293, 192);
  ASSERT_EQ(S(frame).layouts.size(), 1u);
  const FrameLayoutRec &l = S(frame).layouts[0];
  EXPECT_FLOAT_EQ(l.clientWidth, 188);
  EXPECT_FLOAT_EQ(l.clientHeight, 86);
  // The frame rectangle is reported relative to the client's lower-left corner, so it starts at
  // minus the left and bottom insets.
  EXPECT_RECT_NEAR(l.frame, -5, -6, 195, 94);
  EXPECT_RECT_NEAR(l.frame2, -5, -6, 195, 94);

  // Children sit in the client area.
  uint32_t child = MakeAt(0, 0, 10, 10, frame);
  EXPECT_RECT_NEAR(F(child)->placement.m_frameRect, 105, 106, 115, 116);
  FrameRect insets;
  FrameGetInsets(&insets, frame);
  EXPECT_RECT_NEAR(insets, 5, 6, 7, 8);
}

TEST_F(PlaceTest, ChildrenWaitForTheirParentAndParentsGoFirst) {
  uint32_t parent = Make(0);
  uint32_t child = Make(parent);
  FrameSetRect(child, {5, 5}, {10, 10});
  FrameSetRect(parent, {100, 100}, {50, 50});  // queued behind the child
  FrameLayoutPass();
  EXPECT_TRUE(F(parent)->state.Test(FRAME_STATE_LAID_OUT));
  EXPECT_TRUE(F(child)->state.Test(FRAME_STATE_LAID_OUT));
  // The child's 5 is added to the parent's 100. A child placed before its parent would have ended
  // up elsewhere.
  EXPECT_RECT_NEAR(F(child)->placement.m_frameRect, 105, 105, 115, 115);
  EXPECT_EQ(FrameLayoutQueueCount(), 0u);

  // A reset forgets everything and lays the tree out again.
  FrameResetLayoutAll();
  EXPECT_FALSE(F(child)->state.Test(FRAME_STATE_LAID_OUT));
  // The rectangles are cleared at once, but the wishes survive the reset, so the next pass arrives
  // at the same place.
  EXPECT_RECT_NEAR(F(child)->placement.m_frameRect, 0, 0, 0, 0);
  FrameLayoutPass();
  EXPECT_RECT_NEAR(F(child)->placement.m_frameRect, 105, 105, 115, 115);
}

TEST_F(PlaceTest, AFrameDestroyedByItsLayoutMessageIsLeftAtOnce) {
  uint32_t doomed = Make(0);
  uint32_t other = Make(0);
  uint32_t child = Make(doomed);
  // The handler destroys its own frame in the middle of the pass, so the pass must not touch that
  // record after sending the message.
  S(doomed).onMessage = [doomed](uint32_t msg) {
    if (msg == FRAME_MSG_LAYOUT)
      FrameDestroy(doomed);
  };
  FrameSetRect(doomed, {0, 0}, {10, 10});
  FrameSetRect(other, {20, 0}, {10, 10});
  FrameSetRect(child, {0, 0}, {5, 5});
  FrameLayoutPass();
  // The child goes with its parent while still waiting in the queue. The pass must skip both,
  // still place the other frame, and leave the queue empty.
  EXPECT_FALSE(FrameIsValid(doomed));
  EXPECT_FALSE(FrameIsValid(child));
  EXPECT_TRUE(F(other)->state.Test(FRAME_STATE_LAID_OUT));
  EXPECT_EQ(FrameLayoutQueueCount(), 0u);
}

TEST_F(PlaceTest, PopupsStayOnTheScreenAndModalOnesAreCentred) {
  // The screen is 1024 x 768. A popup is shifted back inside with its size kept, and is cut down
  // only when it is larger than the screen.
  uint32_t popup = MakeAt(-50, 100, 200, 100, 0, FRAME_STYLE_POPUP);
  EXPECT_RECT_NEAR(F(popup)->placement.m_frameRect, 0, 100, 200, 200);
  uint32_t wide = MakeAt(-50, 0, 2000, 100, 0, FRAME_STYLE_POPUP);
  EXPECT_RECT_NEAR(F(wide)->placement.m_frameRect, 0, 0, 1024, 100);
  uint32_t right = MakeAt(1000, 700, 100, 100, 0, FRAME_STYLE_POPUP);
  EXPECT_RECT_NEAR(F(right)->placement.m_frameRect, 924, 668, 1024, 768);
  // A modal popup ignores its wished position: x is (1024 - 200) / 2 = 412 and y is (768 - 100) /
  // 2 = 334.
  uint32_t modal = MakeAt(0, 0, 200, 100, 0, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL);
  EXPECT_RECT_NEAR(F(modal)->placement.m_frameRect, 412, 334, 612, 434);
}

TEST_F(PlaceTest, ClipsFollowTheStylesAndScrolling) {
  uint32_t clipper = MakeAt(100, 100, 100, 100, 0, FRAME_STYLE_CLIP_CHILDREN);
  uint32_t plain = MakeAt(10, 10, 50, 50, clipper);
  uint32_t inside = MakeAt(0, 0, 500, 500, plain);
  EXPECT_RECT_NEAR(F(clipper)->placement.m_clipRect, 100, 100, 200, 200);
  EXPECT_RECT_NEAR(F(plain)->placement.m_clipRect, 100, 100, 200, 200);  // the parent's
  // The outer clip comes from the parent, which has no clip of its own and passes on the one from
  // the clipper.
  EXPECT_RECT_NEAR(FramePlacementGetOuterClipRect(F(inside)), 100, 100, 200, 200);
  FrameRect visible;
  FrameGetVisibleRect(&visible, inside);
  // The frame spans 110 to 610, and its clip of 100 to 200 cuts that to 110 to 200.
  EXPECT_RECT_NEAR(visible, 110, 110, 200, 200);

  // Entirely outside its clip: clipped out, and back.
  uint32_t away = MakeAt(150, 150, 20, 20, clipper);
  EXPECT_TRUE(F(away)->state.Test(FRAME_STATE_CLIPPED_OUT));
  EXPECT_FALSE(FrameIsVisible(away));
  FrameMove(away, {10, 10});
  FrameLayoutPass();
  EXPECT_FALSE(F(away)->state.Test(FRAME_STATE_CLIPPED_OUT));

  // Scrolling moves the children, clips them to the client, and queues
  // them only when the offset changes.
  FrameSetScrollOffset(plain, {2.4f, -3.6f});
  EXPECT_TRUE(F(plain)->state.Test(FRAME_STATE_SCROLLED));
  FrameLayoutPass();
  EXPECT_RECT_NEAR(F(inside)->placement.m_frameRect, 112, 106, 612, 606);
  // While scrolled, the frame clips to its own client of 110 to 160, even without the clipping
  // style.
  EXPECT_RECT_NEAR(F(plain)->placement.m_clipRect, 110, 110, 160, 160);
  FrameSetScrollOffset(plain, {2, -4});
  EXPECT_EQ(FrameLayoutQueueCount(), 0u);
  FrameSetScrollOffset(plain, {0, 0});
  EXPECT_EQ(FrameLayoutQueueCount(), 1u);
  FrameLayoutPass();
}

TEST_F(PlaceTest, HitTestAsksTheFrameThenItsClient) {
  uint32_t frame = Make(0);
  S(frame).insets = {10, 10, 10, 10};
  FrameSetRect(frame, {100, 100}, {100, 100});
  FrameLayoutPass();
  struct Case {
    FramePoint p;
    uint32_t result;
    const char *msgs;  // 21 then 20 when it hit
  } cases[] = {
      {{150, 150}, 1, "21 20"},
      {{100, 100}, 1, "21 20"},  // lower-left edge is inside
      {{200, 150}, 0, "21"},     // upper edge is outside
      {{1030, 150}, 0, ""},      // off the screen: nobody asked
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
    // The log is emptied for each point, since layout messages and earlier points would otherwise
    // show up in the comparison.
    S(frame).msgs.clear();
    EXPECT_EQ(FramePlacementHitTest(F(frame), c.p), c.result);
    std::string msgs;
    for (uint32_t m : S(frame).msgs)
      msgs += (msgs.empty() ? "" : " ") + std::to_string(m);
    EXPECT_EQ(msgs, c.msgs);
  }
}

TEST_F(PlaceTest, ContentTransformMapsTheClipOntoTheNearPlane) {
  uint32_t frame = MakeAt(100.4f, 100, 200, 100, 0, FRAME_STYLE_CLIP_CHILDREN);
  FramePlacementSetContentTransform(F(frame));
  // An identity projection puts the near plane at depth 1 / 1024.
  const float z = 1.0f / 1024;
  // The frame spans x 100.4 to 300.4, which snaps outwards to 100 and 301.
  float corners[2][3] = {{100, 100, 0}, {301, 200, 0}};  // the clip snapped out
  GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 2, corners);
  // The clip's corners must land on -z and z on both axes, so that it fills the projection
  // exactly.
  EXPECT_NEAR(corners[0][0], -z, 1e-7);
  EXPECT_NEAR(corners[0][1], -z, 1e-7);
  EXPECT_NEAR(corners[1][0], z, 1e-7);
  EXPECT_NEAR(corners[1][1], z, 1e-7);
  // The view starts at the client's lower-left corner, on a whole pixel.
  float origin[1][3] = {{0, 0, 0}};
  GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, origin);
  // The client starts at 100.4, but the view uses the snapped 100.
  EXPECT_FLOAT_EQ(origin[0][0], 100);
  EXPECT_FLOAT_EQ(origin[0][1], 100);
  EXPECT_FLOAT_EQ(origin[0][2], 1);
  // Both transforms are shared renderer state, so identity is loaded again before leaving.
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
}

// ---- Measuring ---------------------------------------------------------------------

TEST_F(PlaceTest, MeasureAddsInsetsAndTreatsNoSpaceAsUnlimited) {
  uint32_t frame = Make(0);
  S(frame).insets = {1, 2, 3, 4};
  S(frame).desired = {40, 20};
  FramePoint out;
  // Space of zero or less counts as 100000, and the insets come off before the frame is asked: 1 +
  // 3 = 4 across and 2 + 4 = 6 up. They are added back to the answer, so 40 x 20 becomes 44 x 26.
  FrameMeasure(&out, frame, {0, -5});
  EXPECT_FLOAT_EQ(out.x, 44);
  EXPECT_FLOAT_EQ(out.y, 26);
  ASSERT_EQ(S(frame).measureAvail.size(), 1u);
  EXPECT_FLOAT_EQ(S(frame).measureAvail[0].x, 100000 - 4);
  EXPECT_FLOAT_EQ(S(frame).measureAvail[0].y, 100000 - 6);

  // A DefSize override is the least space offered.
  FrameSetDefSize(frame, 300, 0);
  FrameMeasure(&out, frame, {100, 50});
  // The 300 replaces the offered 100 before the insets come off. The override of 0 leaves the
  // height alone, so 50 - 6 = 44.
  EXPECT_FLOAT_EQ(S(frame).measureAvail[1].x, 296);
  EXPECT_FLOAT_EQ(S(frame).measureAvail[1].y, 44);
  FramePoint def;
  FrameGetDefSize(&def, frame);
  EXPECT_FLOAT_EQ(def.x, 300);
  EXPECT_FLOAT_EQ(def.y, 0);

  // A frame that dies while measured measures nothing.
  S(frame).onMessage = [frame](uint32_t msg) {
    if (msg == FRAME_MSG_MEASURE)
      FrameDestroy(frame);
  };
  // The caller gets zeros, not even the DefSize of 300, because the frame no longer exists when
  // the message returns.
  FrameGetDesiredSize(&out, frame);
  EXPECT_FLOAT_EQ(out.x, 0);
  EXPECT_FLOAT_EQ(out.y, 0);
}

TEST_F(PlaceTest, ZeroSizeIsMeasuredAndRaisedToTheMinimum) {
  uint32_t frame = Make(0);
  // The two axes are settled separately: the width takes the measured 30, while the height
  // measures 0 and is raised to the minimum of 12.
  S(frame).desired = {30, 0};
  FrameSetDefSize(frame, 0, 12);
  FrameSetRect(frame, {10, 10}, {0, 0});
  FrameLayoutPass();
  EXPECT_RECT_NEAR(F(frame)->placement.m_frameRect, 10, 10, 40, 22);
}

TEST_F(PlaceTest, ConvertPointBetweenClients) {
  uint32_t a = MakeAt(100, 50, 10, 10);
  uint32_t b = MakeAt(300, 20, 10, 10);
  FramePoint out;
  // The point passes through the screen: 100 + 1 = 101 and 50 + 2 = 52, then less b's origin of
  // 300, 20.
  FrameConvertPoint(&out, a, {1, 2}, b);
  EXPECT_FLOAT_EQ(out.x, -199);
  EXPECT_FLOAT_EQ(out.y, 32);
  // A destination of 0 stands for the screen, so the conversion stops halfway.
  FrameConvertPoint(&out, a, {1, 2}, 0);
  EXPECT_FLOAT_EQ(out.x, 101);
  EXPECT_FLOAT_EQ(out.y, 52);
  // Normalised coordinates run from -1 to 1 across the client, so 0 is the middle, 5 of 10, and 1
  // the upper edge.
  FrameNormalizedToClient(&out, a, {0, 1});
  EXPECT_FLOAT_EQ(out.x, 5);
  EXPECT_FLOAT_EQ(out.y, 10);
  FramePoint norm = FramePlacementClientToNorm(F(a), {5, 10});
  EXPECT_FLOAT_EQ(norm.x, 0);
  EXPECT_FLOAT_EQ(norm.y, 1);
}

TEST_F(PlaceTest, RecalcTellsTheParentAndFollowsTheParentStyles) {
  uint32_t parent = MakeAt(0, 0, 100, 100);
  uint32_t child = MakeAt(0, 0, 10, 10, parent, FRAME_STYLE_PARENT_LAYOUT);
  // Creating both frames has already sent messages and a layout to the parent, so the logs are
  // cleared to count only what the recalculation causes.
  S(parent).msgs.clear();
  S(parent).layouts.clear();
  FrameRecalcLayout(child);
  EXPECT_TRUE(F(parent)->state.Test(FRAME_STATE_LAYOUT_PENDING));
  bool notified = false;
  for (uint32_t m : S(parent).msgs)
    notified |= m == FRAME_MSG_CHILD_NOTIFY;
  EXPECT_TRUE(notified);
  FrameLayoutPass();
  // The parent's size has not changed; the message comes from the pending mark that the child's
  // style put on it.
  EXPECT_EQ(S(parent).layouts.size(), 1u);
}

// ---- Margins -------------------------------------------------------------------

TEST_F(PlaceTest, MarginsPlaceAgainstAnEdgeAndConsumeIt) {
  uint32_t parent = MakeAt(0, 0, 200, 100);
  // The child measures 30 x 20 inside margins of 10 to 190 by 10 to 90. Only the USE flags consume
  // space: USE_WIDTH moves the left margin to 40, USE_HEIGHT the top one to 70. INPUT_WIDTH_MIN
  // takes the smaller of the measured 30 and the given 20, INPUT_WIDTH_MAX the larger.
  struct Case {
    uint32_t flags;
    uint32_t mask;
    float given;
    FrameRect placed;  // x, y, x + w, y + h
    FrameRect after;   // the margins left
  } cases[] = {
      {FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_USE_WIDTH, 0, 0,
       {10, 10, 40, 30}, {40, 10, 190, 90}},
      {FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_USE_HEIGHT, 0, 0,
       {160, 70, 190, 90}, {10, 10, 190, 70}},
      {FRAME_MARGINS_CENTER, 0, 0, {85, 40, 115, 60}, {10, 10, 190, 90}},
      {FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_USE_HEIGHT, 0, 0,
       {10, 70, 190, 90}, {10, 10, 190, 70}},
      {FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_USE_WIDTH, 0, 0,
       {10, 10, 190, 30}, {100, 10, 100, 90}},  // collapsed to the middle
      {FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, FrameMarginsParams::INPUT_WIDTH_FIXED, 50,
       {10, 10, 60, 30}, {10, 10, 190, 90}},
      {FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, FrameMarginsParams::INPUT_WIDTH_MIN, 20,
       {10, 10, 30, 30}, {10, 10, 190, 90}},
      {FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, FrameMarginsParams::INPUT_WIDTH_MAX, 20,
       {10, 10, 40, 30}, {10, 10, 190, 90}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << " mask " << c.mask);
    uint32_t child = Make(parent);
    S(child).desired = {30, 20};
    // The margins are consumed in place, so each case starts from a fresh copy.
    FrameRect margins = {10, 10, 190, 90};
    FrameMarginsParams params = {c.mask, c.given, 0, 0, 0, 0, 0};
    FrameMarginsPlace(child, c.flags, &margins, &params);
    FrameLayoutPass();
    EXPECT_RECT_NEAR(InParent(child), c.placed.x0, c.placed.y0, c.placed.x1, c.placed.y1);
    // The rectangle is also returned through the params, and must agree with what the layout pass
    // makes of it.
    EXPECT_RECT_NEAR(FrameRect({params.outX, params.outY, params.outX + params.outWidth,
                                params.outY + params.outHeight}),
                     c.placed.x0, c.placed.y0, c.placed.x1, c.placed.y1);
    EXPECT_RECT_NEAR(margins, c.after.x0, c.after.y0, c.after.x1, c.after.y1);
    FrameDestroy(child);
  }
}

TEST_F(PlaceTest, MarginsMeasureGrowsTheOccupiedSizeWithoutPlacing) {
  uint32_t child = Make(0);
  S(child).desired = {30, 20};
  FrameRect margins = {0, 0, 100, 100};
  FramePoint occupied = {5, 50};
  FrameMarginsMeasure(child, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_USE_WIDTH,
                      &margins, &occupied, nullptr);
  // The consumed axis adds up, 5 + 30 = 35, while the other keeps the larger of 50 and 20.
  EXPECT_FLOAT_EQ(occupied.x, 35);  // added
  EXPECT_FLOAT_EQ(occupied.y, 50);  // the larger
  EXPECT_RECT_NEAR(margins, 30, 0, 100, 100);
  EXPECT_TRUE(F(child)->placement.m_position.anchorFlags & FRAME_ANCHOR_UNPLACED);

  // Reserving counts only what the margins still had.
  FramePoint reserved = {0, 0};
  // The request is for 200, but the margins have only 70 across and 100 up, so they collapse onto
  // the far edges and just those amounts are added.
  FrameMarginsReserve(200, FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT, &margins, &reserved);
  EXPECT_RECT_NEAR(margins, 30, 0, 30, 0);
  EXPECT_FLOAT_EQ(reserved.x, 70);
  EXPECT_FLOAT_EQ(reserved.y, 100);
}

using PlaceDeathTest = PlaceTest;

// Each statement dies in a child process, so the frame and the margins here are unchanged and can
// be used again for the next one. The second argument is matched against the assertion text, so
// rewording an assertion breaks the test.
TEST_F(PlaceDeathTest, CallerFaultsAssert) {
  // This style starts the test binary afresh for each death check instead of only forking, which
  // avoids trouble with threads that are already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t a = Make(0);
  FrameRect margins = {0, 0, 100, 100};
  EXPECT_DEATH(FrameMarginsPlace(a, FRAME_MARGINS_BOTTOM, &margins, nullptr),
               "No horizontal placement flags were specified.");
  FrameMarginsParams bad = {0x40, 0, 0, 0, 0, 0, 0};
  EXPECT_DEATH(FrameMarginsPlace(a, FRAME_MARGINS_CENTER, &margins, &bad),
               "INPUT_ILLEGAL_BIT_FIRST");
  FrameRect inverted = {10, 0, 0, 10};
  EXPECT_DEATH(FrameMarginsPlace(a, FRAME_MARGINS_CENTER, &inverted, nullptr),
               "MathRectIsValid");
  EXPECT_DEATH(FrameMarginsShrink(1, FRAME_MARGINS_CENTER, &margins), "EDGE_FLAGS");
  FramePoint out;
  EXPECT_DEATH(FrameConvertPoint(&out, a, {0, 0}, a), "srcFrameId != dstFrameId");
  EXPECT_DEATH(FrameSetRect(0, {0, 0}, {1, 1}), "frameId");
  EXPECT_DEATH(FrameGetPosition(a, nullptr), "position");
}

}  // namespace
