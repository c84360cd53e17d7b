/*
 * Checks the anchor layout by adding items to a parent frame, running a layout pass or asking for
 * the desired size, and comparing the rects its children get. The expected numbers take y as
 * growing upwards, so the top row of a 200-high parent ends at y 200. Tests set what a child wants
 * in S(child).desired and read what it was offered from S(child).measureAvail, cleared first where
 * an earlier pass has already filled it. A parent destroyed inside a test has its items released
 * just before.
 */
#include "engine/frame/franchor.h"

#include <gtest/gtest.h>

#include "engine/frame/frfont.h"
#include "engine/frame/frplace_test.h"

namespace {

class AnchorTest : public PlaceTest {
protected:
  // The gap: one line of text style 0, the built-in font while no font is
  // defined.
  float Gap() const { return (float)FRAME_FONT_DEFAULT_HEIGHT; }
};

TEST_F(AnchorTest, SlotItemPlacesAMeasuredChildAndTiesItToTheParent) {
  // The child is 16 wide, so the right column starts at 300 - 16 = 284 and the left one at 0; its
  // height of 200 fills the parent, so y starts at 0.
  struct Case {
    uint32_t flags;
    float x;
  } cases[] = {{LAYOUT_SLOT | LAYOUT_RIGHT, 284}, {LAYOUT_SLOT | LAYOUT_LEFT, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    uint32_t parent = MakeAt(0, 0, 300, 200);
    uint32_t child = Make(parent, 0, 7);
    S(child).desired = {16, 200};
    FrameLayoutPass();  // the child's own first layout measures it in the root
    // Drops the sizes recorded by that first layout, so index 0 below is the measure made for the
    // item: the full 300 x 200 client area.
    S(child).measureAvail.clear();
    FrameLayoutAddItem(parent, 7, c.flags, LAYOUT_SIBLING_PREVIOUS);
    FrameLayoutPass();
    EXPECT_RECT_NEAR(InParent(child), c.x, 0, c.x + 16, 200);
    ASSERT_FALSE(S(child).measureAvail.empty());
    EXPECT_FLOAT_EQ(S(child).measureAvail[0].x, 300);
    EXPECT_FLOAT_EQ(S(child).measureAvail[0].y, 200);
    EXPECT_EQ(F(child)->style & 0x300u, 0x300u);

    // The child's own changes now re-lay the parent out.
    S(parent).layouts.clear();
    FrameRecalcLayout(child);
    FrameLayoutPass();
    EXPECT_EQ(S(parent).layouts.size(), 1u);
    ReleaseItems(F(parent));
    FrameDestroy(parent);
  }
}

TEST_F(AnchorTest, TheFirstItemIsAlwaysASlotItem) {
  uint32_t parent = MakeAt(0, 0, 300, 200);
  uint32_t child = Make(parent, 0, 1);
  S(child).desired = {20, 10};
  // Flags that name a sibling side; as the first item it is placed in a
  // slot (the bottom-left corner by LAYOUT_BOTTOM | LAYOUT_LEFT).
  FrameLayoutAddItem(parent, 1, LAYOUT_RIGHT_OF | LAYOUT_BOTTOM | LAYOUT_LEFT, -1);
  FrameLayoutPass();
  EXPECT_RECT_NEAR(InParent(child), 0, 0, 20, 10);
}

TEST_F(AnchorTest, SiblingItemsGoBesideTheItemBefore) {
  uint32_t parent = MakeAt(0, 0, 300, 200);
  uint32_t a = Make(parent, 0, 1);
  uint32_t b = Make(parent, 0, 2);
  uint32_t c = Make(parent, 0, 3);
  uint32_t d = Make(parent, 0, 4);
  S(a).desired = {50, 40};
  S(b).desired = {30, 20};
  S(c).desired = {250, 10};
  S(d).desired = {10, 10};
  FrameLayoutPass();
  S(c).measureAvail.clear();
  FrameLayoutAddItem(parent, 1, LAYOUT_SLOT | LAYOUT_LEFT | LAYOUT_TOP, -1);  // (0, 160)
  FrameLayoutAddItem(parent, 2, LAYOUT_RIGHT_OF | LAYOUT_GAP | LAYOUT_TOP, -1);
  FrameLayoutAddItem(parent, 3, LAYOUT_RIGHT_OF | LAYOUT_GAP, 2);  // too wide: clamped
  FrameLayoutAddItem(parent, 4, LAYOUT_BELOW | LAYOUT_CENTER, 1);
  FrameLayoutPass();
  float g = Gap();
  EXPECT_RECT_NEAR(InParent(a), 0, 160, 50, 200);
  // a ends at x 50 and b starts one gap later; LAYOUT_TOP lines up the top edges, so b, 20 high,
  // spans y 180 to 200.
  EXPECT_RECT_NEAR(InParent(b), 50 + g, 180, 80 + g, 200);
  // Only W - x1 - g is offered, and what it measures is pushed back in.
  ASSERT_FALSE(S(c).measureAvail.empty());
  // b ends at 80 + g, and one more gap comes off what is left of the 300; c still answers 250 and
  // is moved left to start at 300 - 250 = 50.
  EXPECT_FLOAT_EQ(S(c).measureAvail[0].x, 300 - (80 + g) - g);
  // Beside b, on the row of the slot b was placed by.
  EXPECT_RECT_NEAR(InParent(c), 50, 190, 300, 200);
  // Centred under a: a's middle is x 25, so a 10-wide child spans 20 to 30, and its top meets a's
  // bottom edge at y 160.
  EXPECT_RECT_NEAR(InParent(d), 20, 150, 30, 160);
}

TEST_F(AnchorTest, ExtendGoesBesideTheWholeColumnAndMatchTakesTheSiblingsHeight) {
  uint32_t parent = MakeAt(0, 0, 300, 200);
  uint32_t a = Make(parent, 0, 1);
  uint32_t b = Make(parent, 0, 2);
  uint32_t c = Make(parent, 0, 3);
  S(a).desired = {50, 40};
  S(b).desired = {80, 20};
  S(c).desired = {30, 5};
  FrameLayoutPass();
  S(c).measureAvail.clear();
  FrameLayoutAddItem(parent, 1, LAYOUT_SLOT | LAYOUT_LEFT | LAYOUT_TOP, -1);
  FrameLayoutAddItem(parent, 2, LAYOUT_BELOW | LAYOUT_LEFT, 1);
  // Without LAYOUT_EXTEND c would start at a's right edge, x 50; with it the widest edge of the
  // column counts, b's 80, which leaves 300 - 80 = 220 to offer.
  FrameLayoutAddItem(parent, 3, LAYOUT_RIGHT_OF | LAYOUT_EXTEND | LAYOUT_MATCH_SIBLING, 1);
  FrameLayoutPass();
  EXPECT_RECT_NEAR(InParent(b), 0, 140, 80, 160);
  // Right of b's wider line too, as tall as a.
  EXPECT_RECT_NEAR(InParent(c), 80, 160, 110, 200);
  ASSERT_FALSE(S(c).measureAvail.empty());
  EXPECT_FLOAT_EQ(S(c).measureAvail[0].x, 220);
  EXPECT_FLOAT_EQ(S(c).measureAvail[0].y, 40);
}

TEST_F(AnchorTest, HiddenChildCollapsesOnlyWithTheFlag) {
  uint32_t parent = MakeAt(0, 0, 300, 200);
  uint32_t keep = Make(parent, FRAME_STYLE_HIDDEN, 1);
  uint32_t gone = Make(parent, FRAME_STYLE_HIDDEN, 2);
  S(keep).desired = S(gone).desired = {40, 20};
  FrameLayoutAddItem(parent, 1, LAYOUT_SLOT | LAYOUT_TOP, -1);
  FrameLayoutAddItem(parent, 2, LAYOUT_SLOT | LAYOUT_RIGHT | LAYOUT_COLLAPSE_HIDDEN, -1);
  FrameLayoutPass();
  // A hidden child without the flag keeps its 40 x 20 and is placed as if shown: centred at (300 -
  // 40) / 2 = 130, in the top row.
  EXPECT_RECT_NEAR(InParent(keep), 130, 180, 170, 200);
  // Moved to its place with no size; the item never measured it.
  FramePosition pos;
  FrameGetPosition(gone, &pos);
  EXPECT_EQ(pos.anchorFlags, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
  EXPECT_FLOAT_EQ(pos.left, 300);
  EXPECT_FLOAT_EQ(pos.right, 300);
  EXPECT_FLOAT_EQ(pos.bottom, 100);
  EXPECT_FLOAT_EQ(pos.top, 100);
}

TEST_F(AnchorTest, PairsGiveSizeOffsetAndLimits) {
  uint32_t parent = MakeAt(0, 0, 300, 200);
  Frame *p = F(parent);
  uint32_t fixed = Make(parent, 0, 1);
  uint32_t offset = Make(parent, 0, 2);
  uint32_t limited = Make(parent, 0, 3);
  uint32_t filled = Make(parent, 0, 4);
  S(offset).desired = {10, 10};
  S(limited).desired = {500, 10};
  FrameLayoutPass();
  for (uint32_t id : {fixed, offset, limited, filled})
    S(id).measureAvail.clear();
  // Pair A without LAYOUT_MIN_SIZE, LAYOUT_OFFSET or LAYOUT_MAX_SIZE is the size itself, so this
  // child is not measured.
  FrameLayoutItemsAdd(p, 1, LAYOUT_SLOT | LAYOUT_LEFT | LAYOUT_BOTTOM, -1, {25, 15}, {0, 0});
  FrameLayoutItemsAdd(p, 2, LAYOUT_SLOT | LAYOUT_LEFT | LAYOUT_BOTTOM | LAYOUT_OFFSET, -1,
                      {5, 7}, {0, 0});
  // The cap limits what is offered, 120 of 300; the child may still answer 500.
  FrameLayoutItemsAdd(p, 3, LAYOUT_SLOT | LAYOUT_TOP | LAYOUT_MAX_SIZE, -1, {120, 0}, {0, 0});
  FrameLayoutItemsAdd(p, 4, LAYOUT_SLOT | LAYOUT_FILL_WIDTH | LAYOUT_MIN_SIZE, -1, {0, 30},
                      {0, 0});
  FrameLayoutPass();
  EXPECT_RECT_NEAR(InParent(fixed), 0, 0, 25, 15);
  EXPECT_TRUE(S(fixed).measureAvail.empty());
  EXPECT_RECT_NEAR(InParent(offset), 5, 7, 15, 17);
  ASSERT_FALSE(S(limited).measureAvail.empty());
  EXPECT_FLOAT_EQ(S(limited).measureAvail[0].x, 120);
  EXPECT_RECT_NEAR(InParent(limited), 0, 190, 500, 200);  // measured past it: kept at 0
  EXPECT_RECT_NEAR(InParent(filled), 0, 85, 300, 115);
}

TEST_F(AnchorTest, MeasureAddsSlotsAlongRowsWithGaps) {
  float g = Gap();
  // Without a centre item the sides just add up: 30 + 50 and one gap. With one, the wider side
  // counts twice so that the middle item can stay in the middle: 20 + 2 * 50 and two gaps. The
  // height is the largest in the row, 25 or 40.
  struct Case {
    bool centre;
    float width;
  } cases[] = {{false, 30 + 50 + g}, {true, 20 + 2 * 50 + 2 * g}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.centre ? "with a centre item" : "left and right");
    uint32_t parent = Make(0);
    uint32_t left = Make(parent, 0, 4);
    uint32_t right = Make(parent, 0, 5);
    S(left).desired = {30, 10};
    S(right).desired = {50, 25};
    FrameLayoutAddItem(parent, 4, LAYOUT_SLOT | LAYOUT_LEFT, -1);
    FrameLayoutAddItem(parent, 5, LAYOUT_SLOT | LAYOUT_RIGHT, -1);
    if (c.centre) {
      uint32_t mid = Make(parent, 0, 3);
      S(mid).desired = {20, 40};
      FrameLayoutAddItem(parent, 3, LAYOUT_SLOT, -1);
    }
    FramePoint size;
    FrameGetDesiredSize(&size, parent);
    EXPECT_FLOAT_EQ(size.x, c.width);
    EXPECT_FLOAT_EQ(size.y, c.centre ? 40 : 25);

    // Placed from the measure: the frame gets that size.
    FrameSetRect(parent, {0, 0}, {0, 0});
    FrameLayoutPass();
    EXPECT_NEAR(InParent(parent).x1, c.width, 1e-3);
    ReleaseItems(F(parent));
    FrameDestroy(parent);
  }
}

TEST_F(AnchorTest, MeasureSkipsTopLevelChildrenAndEmptyFramesMeasureNothing) {
  uint32_t parent = Make(0);
  uint32_t popup = Make(parent, FRAME_STYLE_POPUP, 1);
  S(popup).desired = {500, 500};
  FramePoint size;
  FrameGetDesiredSize(&size, parent);
  EXPECT_FLOAT_EQ(size.x, 0);
  // The popup is the only child and has the only item, yet it adds nothing to its parent's size
  // and is not asked for its own.
  FrameLayoutAddItem(parent, 1, LAYOUT_SLOT, -1);
  FrameGetDesiredSize(&size, parent);
  EXPECT_FLOAT_EQ(size.x, 0);
  EXPECT_FLOAT_EQ(size.y, 0);
  EXPECT_TRUE(S(popup).measureAvail.empty());
}

// Measuring a destroys the parent in the middle of its own item run; the run has to notice and
// stop before the second item, whose child b went with the parent.
TEST_F(AnchorTest, AParentDestroyedWhileItsChildIsMeasuredStopsTheRun) {
  uint32_t parent = MakeAt(0, 0, 300, 200);
  uint32_t a = Make(parent, 0, 1);
  uint32_t b = Make(parent, 0, 2);
  S(a).onMessage = [parent](uint32_t msg) {
    if (msg == FRAME_MSG_MEASURE) {
      ReleaseItems(F(parent));  // as the frame's teardown does
      FrameDestroy(parent);
    }
  };
  FrameLayoutAddItem(parent, 1, LAYOUT_SLOT, -1);
  FrameLayoutAddItem(parent, 2, LAYOUT_SLOT | LAYOUT_TOP, -1);
  FrameLayoutPass();
  EXPECT_FALSE(FrameIsValid(parent));
  EXPECT_FALSE(FrameIsValid(b));
}

}  // namespace
