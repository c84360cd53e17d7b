/*
 * Runs the network-wait box on a fake clock and checks when it shows and takes the focus. The
 * fixture builds a frame rig with one owner window, and each test creates the box as a child of it
 * and adds a spy class that counts focus gains. Time passes only through Run, which also puts the
 * rig's property context back in place, since frame calls made by the tests depend on it. The
 * counter is static and outlives a test, so each test clears it first.
 */
#include "yv/ui/controls/uinetwait.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/rtl/prop.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/frame/frtimer.h"
#include "testing/ui/uikit.h"

namespace {

class NetWaitTest : public testing::Test {
protected:
  void SetUp() override {
    UiRigOptions options = FrameRigOptions();
    // The context is captured inside the start hook, right after the frame system starts there,
    // and is the one SetUp and Run select later.
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    m_owner = FrameCreate(0, 0, 1, FrameBaseProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {600, 400});
  }
  void TearDown() override {
    // The owner is destroyed while the rig still runs, and one short pass follows. The saved
    // context is restored after that pass because Run selects the rig's context again.
    FrameDestroy(m_owner);
    Run(16);
    PropContextSet(m_savedProps);
    m_rig.reset();
  }
  // Passes at 60 Hz on the fake clock; the test's calls go on in the
  // interactive context.
  void Run(uint32_t ms) {
    m_rig->Run(ms, 60);
    PropContextSet(s_eventProps);
  }
  // The box was given the keyboard focus (a dialog hands it on to its
  // first tab stop).
  static int32_t FocusSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
    // A null param means the focus was lost, so only gains are counted. The message is still
    // passed on to the box.
    if (hdr->msgId == FRAME_MSG_FOCUS && param)
      ++s_focusGained;
    return FrameDefProc(hdr, param, extra);
  }
  static bool FocusInside(uint32_t) { return s_focusGained > 0; }
  static inline int s_focusGained = 0;
  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_owner = 0;
};

TEST_F(NetWaitTest, ShowsAndTakesTheFocusOnlyAfterThreeSeconds) {
  uint32_t box = FrameCreate(m_owner, 0, 3, DlgNetCancelProc, nullptr, nullptr);
  ASSERT_TRUE(box);
  FrameSetRect(box, {100, 100}, {300, 150});
  s_focusGained = 0;
  FrameAddClass(box, FocusSpy, 0);
  EXPECT_EQ(FrameTestStyles(box, 0x101001), 0x101001u);
  // Stops 100 ms short of the three seconds; the next 200 ms carry the clock to 3100, past the
  // limit.
  Run(2900);
  EXPECT_FALSE(FrameIsShown(box));
  EXPECT_FALSE(FocusInside(box));
  Run(200);
  EXPECT_TRUE(FrameIsShown(box));
  EXPECT_TRUE(FocusInside(box)) << FrameGetFocus();
  EXPECT_EQ(s_focusGained, 1);
  // Once: hiding it again leaves it hidden.
  FrameShow(box, false);
  Run(4000);
  EXPECT_FALSE(FrameIsShown(box));
}

TEST_F(NetWaitTest, AnAnswerWithinThreeSecondsNeverShowsIt) {
  uint32_t box = FrameCreate(m_owner, 0, 3, DlgNetCancelProc, nullptr, nullptr);
  s_focusGained = 0;
  FrameAddClass(box, FocusSpy, 0);
  Run(1000);
  FrameDestroy(box);
  // The clock reaches 4000 ms, well past the moment when the destroyed box's timer would have
  // fired.
  Run(3000);
  EXPECT_FALSE(FrameIsValid(box));
  EXPECT_EQ(s_focusGained, 0);
}

}  // namespace
