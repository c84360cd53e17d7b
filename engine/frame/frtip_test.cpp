#include "engine/frame/frtip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse_test.h"
#include "engine/frame/frplace.h"

namespace {

// Tooltip frames (child code -1 of the root) measure 50 x 20 and note the
// text of their create block.
class FrameTipTest : public FrameMouseRig {
protected:
  void SetUp() override {
    FrameMouseRig::SetUp();
    m_owner = Make(100, 100, 200, 100);
    m_plain = Make(500, 100, 100, 100);
    m_script = [this](const FrameMsgHdr *hdr, void *param, void *, int32_t *) {
      if (FrameGetParent(hdr->frameId) != FrameSystemRoot() || FrameGetCode(hdr->frameId) != -1)
        return false;
      if (hdr->msgId == FRAME_MSG_CREATE && param) {
        m_createParam = *(const char **)param;
        m_created = m_createParam ? m_createParam : "";
      }
      if (hdr->msgId == FRAME_MSG_MEASURE)
        *((FrameMeasureRec *)param)->desired = {50, 20};
      return false;
    };
    Step();
  }
  // The tooltip frame's lower-left corner, after a pass.
  FramePoint TipAt() {
    Step();
    uint32_t tip = FrameGetTooltipFrame();
    EXPECT_NE(tip, 0u);
    FramePoint pos = {-1, -1}, size = {};
    if (tip)
      FrameGetPlacement(tip, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 50);
    EXPECT_EQ(size.y, 20);
    return pos;
  }
  uint32_t m_owner = 0, m_plain = 0;
  const char *m_createParam = nullptr;
  std::string m_created;
};

TEST_F(FrameTipTest, TheTooltipSitsWhereItsPlacementSays) {
  char text[] = "hint";
  FrameSetTooltip(m_owner, 0, FrProcB, text, sizeof(text));
  EXPECT_TRUE(FrameHasTooltip(m_owner));
  EXPECT_EQ(FrameGetTooltipFrame(), 0u);
  Move(150, 150);
  // The default: its lower-left corner on the owner's upper-right one.
  FramePoint at = TipAt();
  EXPECT_EQ(at.x, 300);
  EXPECT_EQ(at.y, 200);
  EXPECT_EQ(m_created, "hint");
  EXPECT_NE(m_createParam, text);  // a copy
  EXPECT_EQ(FrameGetMouseFlags(FrameGetTooltipFrame()), 0u);
  EXPECT_TRUE(FrameTestStyles(FrameGetTooltipFrame(), FRAME_STYLE_POPUP));

  struct Case {
    uint32_t anchor, align;
    FramePoint offset;
    FramePoint want;
  };
  const Case cases[] = {
      {0, 0, {0, 0}, {175, 140}},  // centred on the owner
      {FRAME_TIP_LEFT | FRAME_TIP_BOTTOM, FRAME_TIP_RIGHT | FRAME_TIP_TOP, {-1, -2}, {49, 78}},
      {FRAME_TIP_RIGHT, FRAME_TIP_LEFT, {0, 0}, {300, 140}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.anchor * 100 + c.align);
    // Changing the placement of the showing tooltip makes it again.
    FrameSetTooltipPlacement(m_owner, c.anchor, c.align, c.offset);
    FramePoint got = TipAt();
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
  }
}

TEST_F(FrameTipTest, TheTooltipFollowsTheFrameUnderTheMouse) {
  FrameSetTooltip(m_owner, 0, FrProcB, nullptr, 0);
  Move(150, 150);
  uint32_t tip = FrameGetTooltipFrame();
  ASSERT_NE(tip, 0u);
  // A tooltip that takes the mouse keeps itself when the mouse moves onto it.
  FrameSetMouseFlags(tip, MOUSE_FLAG_MOVE, 0);
  Move(325, 210);
  EXPECT_EQ(FrameGetMouseFocus(), tip);
  EXPECT_EQ(FrameGetTooltipFrame(), tip);
  // A frame without a definition takes it down.
  Move(550, 150);
  EXPECT_EQ(FrameGetTooltipFrame(), 0u);
  Move(150, 150);
  EXPECT_NE(FrameGetTooltipFrame(), 0u);
  FrameClearTooltip(m_owner);
  EXPECT_EQ(FrameGetTooltipFrame(), 0u);
  EXPECT_FALSE(FrameHasTooltip(m_owner));
  // The placement outlives the clear.
  FrameSetTooltipPlacement(m_owner, 0, 0, {0, 0});
  FrameSetTooltip(m_owner, 0, FrProcB, nullptr, 0);
  FramePoint at = TipAt();
  EXPECT_EQ(at.x, 175);
  FrameDestroy(m_owner);
  EXPECT_EQ(FrameGetTooltipFrame(), 0u);
  Move(550, 150);
}

TEST_F(FrameTipTest, ContractsAssert) {
  EXPECT_DEATH(FrameSetTooltip(m_owner, 0, nullptr, nullptr, 0), "frameProc");
  EXPECT_DEATH(FrameSetTooltip(m_owner, 0, FrProcB, nullptr, 4), "!createBytes \\|\\| createParam");
}

}  // namespace
