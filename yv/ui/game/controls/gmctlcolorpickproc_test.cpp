// The colour pick on the frame system: its grid, its radio group and what
// it tells its parent.
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlcolorpick.h"

namespace {

// Where RecordPicks puts the reported indices. A frame procedure is a plain function that cannot
// reach the fixture, so SetUp points this at m_picked and TearDown clears it.
std::vector<uint32_t> *s_picked;

// Stands in as the pick's parent. It appends the index carried in the notification's a field, in
// order of arrival, and still hands every message on to the default procedure.
int32_t RecordPicks(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *n = (const FrameNotifyRec *)param;
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n &&
      n->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED && s_picked)
    s_picked->push_back((uint32_t)(uintptr_t)n->a);
  return FrameDefProc(hdr, param, extra);
}

class GmCtlColorPickProcTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    UiArtGenLoad(&m_files, "gmdyegen", m_scratch.Native("art"));
    s_picked = &m_picked;
    m_owner = FrameCreate(m_parent, 0, 5, RecordPicks, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {400, 300});
  }
  void TearDown() override {
    // Cleared before the base class tears down, so that a notification sent during teardown is
    // dropped by the null check in RecordPicks.
    s_picked = nullptr;
    UiCtlTest::TearDown();
  }
  uint32_t Make(uint32_t count, uint32_t rows, uint32_t selected, bool guild = false) {
    std::vector<uint32_t> colors(count);
    // Plain colours run from 1 to 13 and then repeat, so index 13 gets 1 again. Guild colours keep
    // 8 in the low four bits and count in the next four, so index 3 gets 0x38.
    for (uint32_t i = 0; i < count; ++i)
      colors[i] = guild ? (i % 16) << 4 | 8 : 1 + i % 13;
    GmCtlColorPickCreate create = {colors.data(), guild, true, count, rows, selected};
    uint32_t pick = FrameCreate(m_owner, 0, 1, GmCtlColorPickProc, &create, nullptr);
    FrameSetRect(pick, {10, 10}, {200, 100});
    Steps();
    return pick;
  }
  std::vector<uint32_t> Checked(uint32_t pick, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i)
      if (CtlBtnIsChecked(FrameGetChild(pick, (int32_t)i)))
        out.push_back(i);
    return out;
  }
  std::vector<uint32_t> m_picked;
  uint32_t m_owner = 0;
};

using Indices = std::vector<uint32_t>;

TEST_F(GmCtlColorPickProcTest, TenColoursInTwoRowsLayFiveColumns) {
  uint32_t pick = Make(10, 2, 3);
  const struct {
    uint32_t index;
    float x, y;
  } cells[] = {{0, 0, 60}, {4, 160, 60}, {5, 0, 20}, {9, 160, 20}};
  // Ten swatches in two rows of the 200 x 100 pick give cells of min(200 / 5, 100 / 2) = 40.
  // Positions run upward from the bottom, so the first row sits at 100 - 40 = 60 and the second at
  // 20.
  for (const auto &c : cells) {
    FramePoint at = {}, size = {};
    FrameGetPlacement(FrameGetChild(pick, (int32_t)c.index), &at, &size, nullptr, nullptr);
    EXPECT_EQ(at.x, c.x) << c.index;
    EXPECT_EQ(at.y, c.y) << c.index;
    EXPECT_EQ(size.x, 40) << c.index;
    EXPECT_EQ(size.y, 40) << c.index;
  }
  EXPECT_EQ(FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, nullptr), 3);
  EXPECT_EQ(Checked(pick, 10), Indices{3});
  // The selection given at creation checks its swatch without telling the parent.
  EXPECT_EQ(m_picked, Indices{});
}

// Selecting by message or by a click checks only that swatch and tells the
// parent; new colours keep the selection given with them and tell nobody.
TEST_F(GmCtlColorPickProcTest, OneSwatchCheckedAndPicksReported) {
  uint32_t pick = Make(6, 1, 0);
  FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_SELECT, (void *)4, nullptr);
  EXPECT_EQ(Checked(pick, 6), Indices{4});
  EXPECT_EQ(m_picked, Indices{4});
  CtlBtnClick(FrameGetChild(pick, 2));
  EXPECT_EQ(Checked(pick, 6), Indices{2});
  EXPECT_EQ(FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, nullptr), 2);
  EXPECT_EQ(m_picked, (Indices{4, 2}));
  // The colours repeat on purpose: three swatches share colour 6, yet only index 5 may end up
  // checked, because the selection is an index and not a colour.
  const uint32_t colors[6] = {5, 5, 5, 6, 6, 6};
  GmCtlColorPickColors rebuilt = {colors, 5};
  FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_SET_COLORS, &rebuilt, nullptr);
  Steps();
  EXPECT_EQ(Checked(pick, 6), Indices{5});
  EXPECT_EQ(m_picked, (Indices{4, 2}));
  // With six swatches 6 is the first index out of range, and selecting it by message asserts.
  EXPECT_DEATH(FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_SELECT, (void *)6, nullptr),
               "colorIndex < m_colorCount");
}

TEST_F(GmCtlColorPickProcTest, GuildColoursBuildAndDraw) {
  uint32_t pick = Make(16, 2, 20, true);  // nothing selected
  Steps(5);
  // Unlike the select message, creation accepts an index past the last swatch: 20 of 16 checks
  // nothing, and the query below still returns 20.
  EXPECT_EQ(Checked(pick, 16), Indices{});
  EXPECT_EQ(FrameSendMessage(pick, GM_CTL_COLOR_PICK_MSG_GET_SELECTED, nullptr, nullptr), 20);
}

}  // namespace
