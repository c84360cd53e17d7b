/*
 * Builds rows, columns, frames and spacers with a layout object, applies them to a real window,
 * and checks where the children end up. The placement test is a table: each case shows all
 * children, clears the shared layout, builds its own tree, lays it out in 300 x 200, steps the rig
 * and reads one child back. Two further tests check measured sizes and the assertions that misuse
 * raises. The origin is the lower-left corner, so the first 10-high child stacked from the top
 * sits at y 190, not 0.
 */
#include "engine/controls/ctllayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"

namespace {

using Ui::CLayout;

int32_t ChildProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

// Wants 50 x 10.
int32_t MeasuredProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The wanted size is written first, and the default proc still gets the message afterwards.
  if (hdr->msgId == FRAME_MSG_MEASURE)
    *((const FrameMeasureRec *)param)->desired = {50, 10};
  return FrameDefProc(hdr, param, extra);
}

// A 300 x 200 window with children 1, 2 and 3 that want 50 x 10.
class CtlLayoutTest : public testing::Test {
protected:
  void SetUp() override {
    m_rig = std::make_unique<UiRig>(FrameRigOptions());
    m_window = FrameCreate(0, 0, 1, ChildProc, nullptr, nullptr);
    FrameSetRect(m_window, {0, 0}, {300, 200});
    for (int32_t code = 1; code <= 3; ++code) {
      FrameCreate(m_window, 0, code, MeasuredProc, nullptr, nullptr);
    }
    m_layout.SetFrame(m_window);
  }
  // The layout is emptied while its window still exists, and the window goes before the rig it was
  // created under.
  void TearDown() override {
    m_layout.Clear();
    FrameDestroy(m_window);
    m_rig.reset();
  }
  // Where a child was put: x, y of its lower-left corner, width, height.
  std::vector<float> Placed(int32_t code) {
    FramePoint pos, size;
    FrameGetPlacement(FrameGetChild(m_window, code), &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, size.x, size.y};
  }

  std::unique_ptr<UiRig> m_rig;
  uint32_t m_window = 0;
  CLayout m_layout;
};

enum : uint32_t { H_LEFT = 0, H_CENTER = 1, H_RIGHT = 2, H_FILL = 3 };
enum : uint32_t { V_TOP = 0, V_CENTER = 1, V_BOTTOM = 2, V_FILL = 3 };

TEST_F(CtlLayoutTest, NodesTakeTheirRoomInOrder) {
  struct Case {
    const char *name;
    std::function<void(CLayout *, uint32_t window)> build;
    int32_t code;
    std::vector<float> placed;
  } cases[] = {
      {"a column stacks from the top",
       [](CLayout *l, uint32_t) {
         // Three children of height 10 go down from 200: y is 190, 180, then 170.
         l->BeginColumn(H_LEFT, V_TOP, false);
         for (uint32_t code = 1; code <= 3; ++code)
           l->AddFrame(code, H_LEFT, V_TOP, true);
         l->End();
       },
       3, {0, 170, 50, 10}},
      {"a hidden child takes no room",
       [](CLayout *l, uint32_t window) {
         // With child 2 hidden, child 3 moves up into its place: 200 - 10 - 10 = 180.
         FrameShow(FrameGetChild(window, 2), false);
         l->BeginColumn(H_LEFT, V_TOP, false);
         for (uint32_t code = 1; code <= 3; ++code)
           l->AddFrame(code, H_LEFT, V_TOP, true);
         l->End();
       },
       3, {0, 180, 50, 10}},
      {"a hidden child with keep-space keeps it",
       [](CLayout *l, uint32_t window) {
         FrameShow(FrameGetChild(window, 2), false);
         l->BeginColumn(H_LEFT, V_TOP, false);
         for (uint32_t code = 1; code <= 3; ++code)
           l->AddFrame(code, H_LEFT, V_TOP, true)->SetKeepSpace(true);
         l->End();
       },
       3, {0, 170, 50, 10}},
      {"margins and a spacer push the next one",
       [](CLayout *l, uint32_t) {
         l->BeginColumn(H_LEFT, V_TOP, false);
         // The second and fourth margins are the vertical ones: child 1 uses 3 + 10 + 2 and the
         // spacer 15, so child 2 lands at y 160. The horizontal margin of 5 belongs to child 1
         // alone, so child 2 keeps x 0.
         l->AddFrame(1, H_LEFT, V_TOP, true)->SetMargins(5, 2, 0, 3);
         l->AddMarginFrame(15, H_LEFT, V_TOP);
         l->AddFrame(2, H_LEFT, V_TOP, true);
         l->End();
       },
       2, {0, 200 - 3 - 10 - 2 - 15 - 10, 50, 10}},
      {"a row lines up from the left",
       [](CLayout *l, uint32_t) {
         l->BeginRow(H_LEFT, V_BOTTOM, false);
         for (uint32_t code = 1; code <= 3; ++code)
           l->AddFrame(code, H_LEFT, V_BOTTOM, true);
         l->End();
       },
       3, {100, 0, 50, 10}},
      {"a centred child in a row pushes nothing",
       [](CLayout *l, uint32_t) {
         l->BeginRow(H_FILL, V_FILL, false);
         l->AddFrame(1, H_LEFT, V_BOTTOM, true);
         // Child 3 starts at x 50, right after child 1, as if child 2 were not in the row.
         l->AddFrame(2, H_CENTER, V_CENTER, true);
         l->AddFrame(3, H_LEFT, V_BOTTOM, true);
         l->End();
       },
       3, {50, 0, 50, 10}},
      {"the centred child sits in the middle of what is left",
       [](CLayout *l, uint32_t) {
         l->BeginRow(H_FILL, V_FILL, false);
         // Child 1 leaves 250 of the width, so child 2 starts at 50 + 100 = 150. Vertically it has
         // (200 - 10) / 2 = 95 below it.
         l->AddFrame(1, H_LEFT, V_BOTTOM, true);
         l->AddFrame(2, H_CENTER, V_CENTER, true);
         l->End();
       },
       2, {50 + (250 - 50) / 2.0f, 95, 50, 10}},
      {"an exact node of (0, 40) keeps its width and gets height 40",
       [](CLayout *l, uint32_t) {
         l->BeginColumn(H_FILL, V_FILL, false);
         // A zero dimension means "not set" here: the width stays at the measured 50, giving x =
         // 300 - 50, while y = 200 - 40.
         l->AddFrame(1, H_RIGHT, V_TOP, true)->SetDims({0, 40}, CLayout::DIMS_EXACT);
         l->End();
       },
       1, {250, 160, 50, 40}},
      {"a minimum raises the size",
       [](CLayout *l, uint32_t) {
         l->BeginColumn(H_FILL, V_FILL, false);
         // Each axis is raised separately: 50 becomes 80, but a height of 10 is already above 5.
         l->AddFrame(1, H_LEFT, V_BOTTOM, true)->SetDims({80, 5}, CLayout::DIMS_MINIMUM);
         l->End();
       },
       1, {0, 0, 80, 10}},
      {"a maximum caps it",
       [](CLayout *l, uint32_t) {
         l->BeginColumn(H_FILL, V_FILL, false);
         // The zero height sets no cap, so only the width shrinks, from 50 to 30.
         l->AddFrame(1, H_LEFT, V_BOTTOM, true)->SetDims({30, 0}, CLayout::DIMS_MAXIMUM);
         l->End();
       },
       1, {0, 0, 30, 10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The window is shared by the cases and some of them hide child 2, so visibility is restored
    // first.
    for (int32_t code = 1; code <= 3; ++code)
      FrameShow(FrameGetChild(m_window, code), true);
    m_layout.Clear();
    c.build(&m_layout, m_window);
    m_layout.Layout({0, 0, 300, 200});
    m_rig->Step(16);
    EXPECT_EQ(Placed(c.code), c.placed);
  }
}

TEST_F(CtlLayoutTest, MeasureAddsUpWhatTheNodesWant) {
  FramePoint size;
  // A layout without nodes measures as zero on both axes.
  m_layout.Measure(&size, {0, 0});
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 0);

  m_layout.BeginColumn(H_LEFT, V_TOP, false);
  m_layout.AddFrame(1, H_LEFT, V_TOP, true)->SetMargins(1, 2, 3, 4);
  m_layout.BeginRow(H_LEFT, V_TOP, true);
  m_layout.AddFrame(2, H_LEFT, V_TOP, true);
  // The row is 50 + 50 wide and as high as its tallest child, 40. The column then takes the wider
  // of 54 (child 1 with margins 1 and 3) and 100.
  m_layout.AddFrame(3, H_LEFT, V_TOP, true)->SetDims({0, 40}, CLayout::DIMS_EXACT);
  m_layout.End();
  m_layout.End();
  // (0, 0) is unbounded, not nothing.
  m_layout.Measure(&size, {0, 0});
  EXPECT_FLOAT_EQ(size.x, 100);
  EXPECT_FLOAT_EQ(size.y, 10 + 6 + 40);
  // A hidden child without keep-space counts for nothing.
  FrameShow(FrameGetChild(m_window, 3), false);
  // The row shrinks to 50 x 10, so child 1 with its margins now sets the width: 50 + 1 + 3 = 54.
  m_layout.Measure(&size, {0, 0});
  EXPECT_FLOAT_EQ(size.x, 54);
  EXPECT_FLOAT_EQ(size.y, 10 + 6 + 10);
}

// EXPECT_DEATH runs its statement in a child process, so nodes added inside one do not reach the
// layout here. Only the plain calls between them change its state, and their order matters.
TEST(CtlLayoutDeathTest, MisuseAsserts) {
  UiRig rig(FrameRigOptions());
  uint32_t frame = FrameCreate(0, 0, 1, ChildProc, nullptr, nullptr);
  CLayout layout;
  EXPECT_DEATH(layout.AddFrame(1, 0, 0, true), "m_nodes.Count\\(\\) != 0");
  EXPECT_DEATH(layout.BeginColumn(4, 0, false), "No valid case for switch variable 'hPlace'");
  // An open column is needed for the next AddFrame to get past the node count check and reach the
  // dimsType one.
  layout.BeginColumn(0, 0, false);
  EXPECT_DEATH(layout.AddFrame(1, 0, 0, true)->SetDims({1, 1}, 3),
               "No valid case for switch variable 'dimsType'");
  EXPECT_DEATH(layout.AddMarginFrame(5, 3, 0), "FILL_H \\| FILL_V");
  EXPECT_DEATH(layout.Layout({0, 0, 10, 10}), "m_frameId");
  layout.SetFrame(frame);
  // The frame is set now, but the column is still open, so a different assertion fires. After End
  // the same call goes through.
  EXPECT_DEATH(layout.Layout({0, 0, 10, 10}), "node == NULL");
  layout.End();
  layout.Layout({0, 0, 10, 10});
  FrameDestroy(frame);
}

}  // namespace
