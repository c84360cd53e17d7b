/*
 * Runs the hide-UI button against stepped time and fake input, and checks the label, the cursor
 * and the calls that hide or show the UI. The fixture replaces the shell's show function with one
 * that records its argument, and a spy class on the button decodes each label it is sent. Both
 * write to file-level variables, which SetUp clears, so the tests compare the whole history of
 * calls. Times in the tests include the one-second delay before the count begins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uistate.h"

namespace {

// One element per call in order: 0 for hide, 1 for show.
std::vector<int> s_showUi;
std::u16string s_label;
// Lets the spy, a plain function, reach the fixture's string table. Set only between SetUp and
// TearDown.
UiStringTable *s_table;

// Sits on top of the button and keeps the coded label it is given.
int32_t LabelSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_BTN_MSG_SET_CODED_TEXT && param) {
    const auto *coded = (const char16_t *)param;
    EXPECT_TRUE(TextValidateCoded(coded));
    s_label.clear();
    s_table->Decode(coded, [](uint32_t, const char16_t *text) { s_label = text; }, 0);
  }
  return FrameDefProc(hdr, param, extra);
}

class UiCtlHideTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_table = &m_table;
    m_table.Set(0, 50513, u"Hide");
    m_table.Set(0, 1130, u"%str1%:%str2%");
    s_showUi.clear();
    s_label.clear();
    // A lambda without captures, so it writes to the file-level list.
    UiShellServicesEdit()->frameShowUi = [](bool show) { s_showUi.push_back(show); };
  }
  void TearDown() override {
    UiCtlTest::TearDown();
    UiShellResetServices();
    s_table = nullptr;
  }
  uint32_t Create() {
    uint32_t frame = FrameCreate(m_parent, 0, 3, UiCtlHideUiProc, nullptr, nullptr);
    FrameSetRect(frame, {10, 10}, {120, 30});
    // The spy is added after creation, so it misses the plain label set while the button is
    // created. That is why the label is still empty during the first delay.
    FrameAddClass(frame, LabelSpyProc, 0);
    return frame;
  }
  // Steps of 100 ms, the label decoded after each.
  void Seconds(float seconds) {
    // The half rounds to the nearest step, so 0.6 s gives six steps whatever the float error.
    for (int i = 0; i < (int)(seconds * 10 + 0.5f); ++i) {
      m_rig->Step(100);
      PropContextSet(s_eventProps);
      m_table.Update(100);
    }
  }
};

TEST_F(UiCtlHideTest, CountsDownHidesAndInputBringsTheUiBack) {
  uint32_t hide = Create();
  CtlBtnSetChecked(hide, true);
  Seconds(0.5f);
  EXPECT_EQ(s_label, u"");  // still the one-second delay
  // At 1.1 s the count has begun at ten and the first tick has already cut it to nine.
  Seconds(0.6f);
  EXPECT_EQ(s_label, u"Hide 00:09");
  Seconds(3);
  EXPECT_EQ(s_label, u"Hide 00:06");
  EXPECT_TRUE(s_showUi.empty());
  // Now 10.1 s in all: the count has passed -1, which ends it.
  Seconds(6);
  EXPECT_EQ(s_showUi, std::vector<int>{0});
  EXPECT_FALSE(FrameIsCursorShown());
  EXPECT_EQ(s_label, u"Hide");

  // Any key or mouse input shows it again and waits the delay anew.
  m_rig->MouseMove(5, 5);
  Seconds(0.2f);
  EXPECT_EQ(s_showUi, (std::vector<int>{0, 1}));
  EXPECT_TRUE(FrameIsCursorShown());
  Seconds(1);
  EXPECT_EQ(s_label, u"Hide 00:09");
  // Input during the countdown stops it.
  m_rig->Key(0x41, true);
  m_rig->Key(0x41, false);
  Seconds(0.5f);
  EXPECT_EQ(s_label, u"Hide");
  Seconds(1);
  EXPECT_EQ(s_label, u"Hide 00:09");

  // Unchecked: no countdown, and input no longer re-arms it.
  CtlBtnSetChecked(hide, false);
  // Unchecking puts the plain label back, and the later mouse move must not start the delay again
  // even after 12 s.
  Seconds(0.2f);
  EXPECT_EQ(s_label, u"Hide");
  m_rig->MouseMove(20, 20);
  Seconds(12);
  EXPECT_EQ(s_label, u"Hide");
  EXPECT_EQ(s_showUi, (std::vector<int>{0, 1}));
}

TEST_F(UiCtlHideTest, NewControlReplacesTheOldAndDestroyShowsTheUi) {
  uint32_t first = Create();
  uint32_t second = Create();
  EXPECT_FALSE(FrameIsValid(first));
  CtlBtnSetChecked(second, true);
  // Long enough for the delay and the whole count, so the UI is hidden when the button is
  // destroyed.
  Seconds(11.5f);
  ASSERT_EQ(s_showUi, std::vector<int>{0});
  FrameDestroy(second);
  EXPECT_EQ(s_showUi, (std::vector<int>{0, 1}));
  EXPECT_TRUE(FrameIsCursorShown());
  // Its input handlers went with it.
  m_rig->MouseMove(5, 5);
  Seconds(0.5f);
  EXPECT_EQ(s_showUi, (std::vector<int>{0, 1}));
}

}  // namespace
