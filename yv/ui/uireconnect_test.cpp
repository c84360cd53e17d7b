/*
 * Drives the reconnect dialog inside a UI rig, with a parent frame that records the answers it is
 * notified of. Open creates the dialog and Step moves time and text decoding on together, so a
 * test can read the timer's decoded text after each second. Text 1130 is replaced by a plain
 * pattern, which turns the countdown text into minutes, a colon and seconds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uikit.h"
#include "yv/ui/uireconnect.h"

namespace {

std::vector<uint32_t> g_notes;

int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *rec = (const FrameNotifyRec *)param;
    // Leaves out the notifications below FRAME_NOTIFY_EX, so that g_notes holds just the dialog's
    // answers.
    if (rec->notifyId >= FRAME_NOTIFY_EX)
      g_notes.push_back(rec->notifyId);
  }
  return FrameDefProc(hdr, param, extra);
}

class ReconnectTest : public testing::Test {
protected:
  void SetUp() override {
    m_table.Set(0, 1130, u"%str1%:%str2%");
    UiRigOptions options = FrameRigOptions();
    // Remembers the property context that is current while the rig starts; SetUp and Step make it
    // current here again, as frames are created and read from the test.
    options.start = [](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
    g_notes.clear();
  }
  void TearDown() override {
    // The parent goes, and one more step runs, while the rig's context is still current; the saved
    // context returns before the rig itself is destroyed.
    FrameDestroy(m_parent);
    m_rig->Step(16);
    PropContextSet(m_savedProps);
    m_rig.reset();
  }
  uint32_t Open(uint32_t withCountdown) {
    UiReconnectCreate create = {withCountdown, 47344};
    uint32_t dlg = FrameCreate(m_parent, 0x20, 10, UiReconnectProc, &create, nullptr);
    FrameSetRect(dlg, {300, 300}, {400, 200});
    Step(0);
    return dlg;
  }
  void Step(uint32_t ms) {
    m_table.Update(16);
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  std::u16string Timer(uint32_t dlg) {
    uint32_t timer = FrameGetChild(dlg, UI_RECONNECT_CHILD_TIMER);
    // A marker of its own, so that a missing timer is not mistaken for one with empty text.
    if (!timer)
      return u"(none)";
    // A step of no time lets new coded text be decoded without moving the countdown.
    Step(0);
    TArray<char16_t> text;
    CtlTextGetText(timer, &text);
    return text.Count() ? std::u16string(text.Ptr()) : u"";
  }
  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  UiStringTable m_table;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
};

// The values that are not whole show the rounding: -2.5 still reads three seconds and -0.1 still
// reads one.
TEST_F(ReconnectTest, CountdownTextShowsMinutesAndSecondsOfTheWholeCountdown) {
  const struct {
    float countdown;
    const char16_t *text;
  } CASES[] = {{-3, u"00:03"}, {-2.5f, u"00:03"}, {-0.1f, u"00:01"}, {-61, u"01:01"}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.countdown);
    EXPECT_EQ(m_table.Format(UiReconnectCountdownText(c.countdown), 0), c.text);
  }
}

TEST_F(ReconnectTest, CountdownEnablesYesAfterThreeSeconds) {
  uint32_t dlg = Open(1);
  uint32_t yes = FrameGetChild(dlg, UI_RECONNECT_CHILD_YES);
  EXPECT_FALSE(FrameIsEnabled(yes));
  EXPECT_EQ(Timer(dlg), u"00:03");
  Step(1000);
  EXPECT_EQ(Timer(dlg), u"00:02");
  Step(1000);
  EXPECT_EQ(Timer(dlg), u"00:01");
  EXPECT_FALSE(FrameIsEnabled(yes));
  Step(1000);
  EXPECT_TRUE(FrameIsEnabled(yes));
  EXPECT_EQ(Timer(dlg), u"(none)");
  // Sends the click notification in the buttons' name, without mouse input. No can follow Yes
  // because the dialog stays open after an answer.
  FrameNotifyParent(yes, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  FrameNotifyParent(FrameGetChild(dlg, UI_RECONNECT_CHILD_NO), CTL_BTN_NOTIFY_CLICK, nullptr,
                    nullptr);
  EXPECT_EQ(g_notes, (std::vector<uint32_t>{UI_RECONNECT_NOTIFY_YES, UI_RECONNECT_NOTIFY_NO}));
}

TEST_F(ReconnectTest, OneLongFrameOrNoCountdownLeavesYesEnabled) {
  uint32_t dlg = Open(1);
  // Five seconds in one step take -3 to 2, past zero at once.
  Step(5000);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, UI_RECONNECT_CHILD_YES)));
  EXPECT_FALSE(FrameGetChild(dlg, UI_RECONNECT_CHILD_TIMER));
  FrameDestroy(dlg);
  dlg = Open(0);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, UI_RECONNECT_CHILD_YES)));
  EXPECT_FALSE(FrameGetChild(dlg, UI_RECONNECT_CHILD_TIMER));
}

}  // namespace
