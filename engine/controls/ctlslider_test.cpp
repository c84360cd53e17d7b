#include "engine/controls/ctlslider.h"

#include "engine/controls/ctlbtn_test.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"

namespace {

// A horizontal slider 104 x 16 at (10, 10): thumb 4 x 16, track 100 long,
// so with range {0, 10} each step is 10 units.
class CtlSliderTest : public CtlRigTest {
protected:
  uint32_t MakeSlider(const CtlSliderRange *range, uint32_t style = 0,
                      FramePoint size = {104, 16}) {
    uint32_t s = Make(CtlSliderProc, style, 4, range, {10, 10}, size);
    m_rig->Step(16);
    CtlHeard();
    return s;
  }
};

TEST_F(CtlSliderTest, KeysStepAndNotifySettingDoesNot) {
  const CtlSliderRange range = {0, 10};
  uint32_t s = MakeSlider(&range);
  EXPECT_EQ(CtlSliderGetValue(s), 0);
  CtlSliderSetValue(s, 5);
  CtlSliderSetValue(s, 5);
  EXPECT_EQ(CtlSliderGetValue(s), 5);
  EXPECT_EQ(CtlHeard("notify"), "");
  FrameSetFocus(s);
  struct Key {
    uint32_t vk;
    int32_t value;
  } keys[] = {{VK_RIGHT, 6}, {VK_DOWN, 7}, {VK_LEFT, 6}, {VK_UP, 5}};
  for (const Key &k : keys) {
    SCOPED_TRACE(k.vk);
    m_rig->Keys({k.vk});
    m_rig->Step(16);
    EXPECT_EQ(CtlSliderGetValue(s), k.value);
    EXPECT_EQ(CtlHeard("notify"), "notify 4:7 " + std::to_string(k.value));
  }
  // At an end the key changes nothing and says nothing.
  CtlSliderSetValue(s, 10);
  m_rig->Keys({VK_RIGHT});
  m_rig->Step(16);
  EXPECT_EQ(CtlSliderGetValue(s), 10);
  EXPECT_EQ(CtlHeard("notify"), "");
}

TEST_F(CtlSliderTest, NegativeRangesRoundToTheNearestStep) {
  const CtlSliderRange range = {-20, 20};
  uint32_t s = MakeSlider(&range);
  for (int32_t v : {-20, -1, 0, 7, 20}) {
    CtlSliderSetValue(s, v);
    EXPECT_EQ(CtlSliderGetValue(s), v);
  }
  CtlSliderSetRange(s, 100, 200);
  // The fraction stays; the value follows the new range.
  EXPECT_EQ(CtlSliderGetValue(s), 200);
}

TEST_F(CtlSliderTest, HeldTrackClickStepsTowardTheClickThenStops) {
  const CtlSliderRange range = {0, 10};
  uint32_t s = MakeSlider(&range);
  Down(10 + 90, 18);  // fraction 0.88: the thumb stops on 9
  std::vector<uint32_t> times;
  EXPECT_EQ(CtlSliderGetValue(s), 1);
  EXPECT_EQ(CtlHeard("notify"), "notify 4:6 0; notify 4:7 1");
  for (uint32_t t = 10; t <= 1500; t += 10) {
    m_rig->Step(10);
    if (!CtlHeard("notify").empty())
      times.push_back(t);
  }
  EXPECT_EQ(CtlSliderGetValue(s), 9);
  ASSERT_EQ(times.size(), 8u);
  // The second step after a quarter second, then one tenth per step (a
  // tick late at most, as timers count drawn frames).
  EXPECT_NEAR((double)times[0], 250.0, 30.0);
  EXPECT_NEAR((double)(times[1] - times[0]), 100.0, 15.0);
  Up(10 + 90, 18);
  EXPECT_EQ(CtlHeard("notify"), "notify 4:8 9");
  // A release stops the repeat at once.
  Down(10 + 2, 18);  // the left end: on the track, left of the thumb
  Up(10 + 2, 18);
  m_rig->Run(500, 100);
  EXPECT_EQ(CtlSliderGetValue(s), 8);
}

TEST_F(CtlSliderTest, DragFollowsTheMouseAndReleaseSnaps) {
  const CtlSliderRange range = {0, 10};
  uint32_t s = MakeSlider(&range);
  CtlSliderSetValue(s, 2);
  m_rig->Step(16);
  // Thumb at 10 + 20 .. 10 + 24; grabbed 1 right of its centre.
  Down(10 + 23, 18);
  EXPECT_EQ(CtlHeard("notify"), "notify 4:6 0");
  MoveTo(10 + 23 + 34, 18);  // 3.4 steps on
  EXPECT_EQ(CtlHeard("notify"), "notify 4:7 5");
  MoveTo(10 + 23 + 300, 18);  // past the end: clamped
  EXPECT_EQ(CtlSliderGetValue(s), 10);
  MoveTo(10 + 23 + 46, 18);
  Up(10 + 23 + 46, 18);
  EXPECT_EQ(CtlHeard("notify"), "notify 4:7 10; notify 4:7 7; notify 4:8 7");
  EXPECT_EQ(CtlSliderGetValue(s), 7);
  // The snapped fraction is a whole step: Left lands on 6 exactly.
  FrameSetFocus(s);
  m_rig->Keys({VK_LEFT});
  m_rig->Step(16);
  EXPECT_EQ(CtlSliderGetValue(s), 6);
}

TEST_F(CtlSliderTest, VerticalSliderRunsUpward) {
  const CtlSliderRange range = {0, 4};
  // 16 x 116: the thumb is 16 high, the track 100, 25 a step.
  uint32_t s = MakeSlider(&range, CTL_SLIDER_STYLE_VERTICAL, {16, 116});
  Down(18, 10 + 8);  // on the thumb at 0
  MoveTo(18, 10 + 8 + 50);
  Up(18, 10 + 8 + 50);
  EXPECT_EQ(CtlSliderGetValue(s), 2);
  FramePoint desired = {0, 0};
  FrameMeasure(&desired, s, {200, 200});
  EXPECT_EQ(desired.x, 8);   // max(thumb width 4, track 8)
  EXPECT_EQ(desired.y, 16);  // 4 steps x 8 x 0.5
}

TEST_F(CtlSliderTest, EmptyRangeNeverSteps) {
  uint32_t s = MakeSlider(nullptr);
  EXPECT_EQ(CtlSliderGetValue(s), 0);
  CtlSliderSetValue(s, 0);
  FrameSetFocus(s);
  m_rig->Keys({VK_RIGHT});
  m_rig->Step(16);
  Down(10 + 80, 18);
  m_rig->Run(1000, 100);
  Up(10 + 80, 18);
  EXPECT_EQ(CtlSliderGetValue(s), 0);
  EXPECT_EQ(CtlHeard("notify"), "notify 4:6 0; notify 4:8 0");
  // A drag of the thumb stays at 0 too.
  CtlSliderSetRange(s, 7, 7);
  Down(10 + 2, 18);
  MoveTo(10 + 60, 18);
  Up(10 + 60, 18);
  EXPECT_EQ(CtlSliderGetValue(s), 7);
  EXPECT_EQ(CtlHeard("notify"), "notify 4:6 0; notify 4:8 7");
}

TEST_F(CtlSliderTest, OutOfRangeValueIsACallerFault) {
  const CtlSliderRange range = {0, 10};
  uint32_t s = MakeSlider(&range);
  EXPECT_DEATH(CtlSliderSetValue(s, 11), "value <= m_range.max");
  EXPECT_DEATH(CtlSliderSetValue(s, -1), "value >= m_range.min");
  EXPECT_DEATH(FrameSendMessage(s, CTL_SLIDER_MSG_GET_VALUE, nullptr, nullptr), "value");
}

}  // namespace
