/*
 * Checks opacity and fades through a running UI rig, and the argument asserts through the plain
 * frame fixture. Start installs a script that records the value of each FRAME_MSG_OPACITY, and
 * Stop removes it after the rig is down. Tests then alternate between setting opacity or starting
 * a fade and stepping the rig, which advances the fades.
 */
#include "engine/frame/frfade.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade_internal.h"
#include "engine/frame/frfixture.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"

namespace {

std::vector<float> g_opacityMsgs;

void Start(UiRig *rig) {
  FrameRigStart(rig);
  g_opacityMsgs.clear();
  g_frScript = [](char, const FrameMsgHdr *h, void *param, void *, int32_t *) {
    if (h->msgId == FRAME_MSG_OPACITY)
      g_opacityMsgs.push_back(*(const float *)param);
    // False lets the message continue to the normal handling, so recording does not change
    // behaviour.
    return false;
  };
}

void Stop(UiRig *rig) {
  FrameRigStop(rig);
  g_frScript = nullptr;
}

uint32_t Make(uint32_t parent = 0, uint32_t style = 0) {
  static int32_t code = 1;
  uint32_t frame = FrameCreate(parent, style, code++, FrProcP, nullptr, nullptr);
  FrameSetRect(frame, {10, 10}, {50, 50});
  return frame;
}

TEST(FrameFade, FadeInThatDestroysGoesOneUpdateAfterCompleting) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t frame = Make();
  FrameFadeOpacity(frame, 0, 1, 0.1f, FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
  EXPECT_EQ(FrameGetOpacity(frame), 0.0f);
  EXPECT_FALSE(FrameIsVisible(frame));
  int passes = 0;
  while (FrameGetOpacity(frame) < 1 && passes < 100) {
    rig.Step(16);
    ++passes;
    // The step that reaches opacity 1 must leave the frame alive, since that update only queues
    // it. The extra step after the loop destroys it.
    ASSERT_TRUE(FrameIsValid(frame));
  }
  EXPECT_GT(passes, 3);
  EXPECT_LT(passes, 100);
  EXPECT_TRUE(FrameIsVisible(frame));
  EXPECT_FALSE(FrameIsFading(frame));
  rig.Step(16);
  EXPECT_FALSE(FrameIsValid(frame));
}

TEST(FrameFade, ZeroOpacityMakesTheSubtreeTransparentButNotPopups) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t parent = Make();
  uint32_t child = Make(parent);
  uint32_t popup = Make(parent, FRAME_STYLE_POPUP);
  rig.Step(16);
  FrameSetOpacity(parent, 0.5f);
  EXPECT_FLOAT_EQ(FrameEffectiveOpacity(FrameGetRecord(child)), 0.5f);
  EXPECT_FLOAT_EQ(FrameEffectiveOpacity(FrameGetRecord(popup)), 1.0f);
  FrameSetOpacity(child, 0.5f);
  EXPECT_FLOAT_EQ(FrameEffectiveOpacity(FrameGetRecord(child)), 0.25f);

  // Zero on the parent reaches the child through the product, although the child's stored 0.5 is
  // untouched. That is why restoring the parent to 1 makes the child visible again without setting
  // it.
  FrameSetOpacity(parent, 0);
  EXPECT_TRUE(FrameIsShown(parent));
  EXPECT_FALSE(FrameIsVisible(parent));
  EXPECT_TRUE(FrameGetRecord(parent)->state.Test(FRAME_STATE_TRANSPARENT));
  EXPECT_TRUE(FrameGetRecord(child)->state.Test(FRAME_STATE_TRANSPARENT));
  EXPECT_FALSE(FrameGetRecord(popup)->state.Test(FRAME_STATE_TRANSPARENT));
  EXPECT_EQ(FrameGetOpacity(child), 0.5f) << "the child keeps its own value";

  FrameSetOpacity(parent, 1);
  EXPECT_TRUE(FrameIsVisible(parent));
  EXPECT_FALSE(FrameGetRecord(child)->state.Test(FRAME_STATE_TRANSPARENT));
}

TEST(FrameFade, SettingOpacityMidFadeContinuesFromThere) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t frame = Make();
  FrameFadeOpacity(frame, 1, 0, 1.0f, 0);
  rig.Step(16);
  float early = FrameGetOpacity(frame);
  EXPECT_LT(early, 1.0f);
  EXPECT_GT(early, 0.9f);
  // Moves the fade's elapsed time to 1.0 * (0.5 - 1) / (0 - 1) = 0.5 s, so the next step lands
  // just below 0.5. Without that adjustment the value would jump back above 0.9.
  FrameSetOpacity(frame, 0.5f);
  rig.Step(16);
  float after = FrameGetOpacity(frame);
  EXPECT_LT(after, 0.5f);
  EXPECT_GT(after, 0.4f);
  EXPECT_TRUE(FrameIsFading(frame));
}

TEST(FrameFade, CompletedFadeCanFocusAndOwnOpacityFramesAreTold) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t frame = Make();
  rig.Step(16);
  // With zero seconds the target is not applied by this call but by the next update, which also
  // completes the fade and gives the focus.
  FrameFadeOpacity(frame, 1, 0.5f, 0, FRAME_FADE_FOCUS);
  rig.Step(16);
  EXPECT_EQ(FrameGetOpacity(frame), 0.5f);
  EXPECT_EQ(FrameGetFocus(), frame);
  EXPECT_TRUE(FrameIsValid(frame));

  FrameSetOwnOpacity(frame, true);
  // Drops anything recorded so far, so the comparison below sees only the two calls that follow.
  g_opacityMsgs.clear();
  FrameSetOpacity(frame, 0.25f);
  FrameSetOpacity(frame, 0.25f);  // unchanged: nothing
  EXPECT_EQ(g_opacityMsgs, std::vector<float>{0.25f});
}

using FrameFadeDeathTest = FrameFixture;

TEST_F(FrameFadeDeathTest, OutOfRangeValuesAssert) {
  uint32_t frame = FrameCreate(0, 0, 1, FrProcP, nullptr, nullptr);
  EXPECT_DEATH(FrameSetOpacity(frame, 1.5f), "opacity <= 1");
  EXPECT_DEATH(FrameSetOpacity(frame, -0.1f), "opacity >= 0");
  // The arguments are source, target, seconds and flags, so only the target of 2 is out of range
  // here.
  EXPECT_DEATH(FrameFadeOpacity(frame, 0, 2, 1, 0), "targetOpacity <= 1");
  EXPECT_DEATH(FrameFadeOpacity(frame, 0, 1, -1, 0), "seconds >= 0");
}

}  // namespace
