/*
 * Drives a live skill progress frame through its messages and reads back the rects of its
 * children, the bar's values, the opacity of the glows and the notifications its parent heard. The
 * fixture makes the control under m_listener with child code 5, and the count of notifications
 * filters on that same code, so the two must agree. Layout is checked after a step, while the bar
 * and the glows are checked after m_rig has moved time on by a known amount. The expected times
 * follow from the control's rate of 1000 units a second and its table of fades.
 */
#include "yv/ui/game/controls/gmctlskprogress.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frtip.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"

namespace {

class GmCtlSkillProgressTest : public GmCtlCardTest {
protected:
  // The default size of 60 x 40 has a ratio of 1.5, so the bar starts out beside the icon.
  uint32_t Make(uint32_t style = 0) {
    uint32_t p = FrameCreate(m_listener, style, 5, GmCtlSkillProgressProc, nullptr, nullptr);
    FrameSetRect(p, {100, 100}, {60, 40});
    return p;
  }
  static uint32_t Bar(uint32_t p) { return FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_BAR); }
  // Counts what the listener has heard since the log was last emptied, so a test sees the total of
  // its steps, not just the latest.
  uint32_t Heard(uint32_t notifyId) const {
    uint32_t n = 0;
    for (const GmCtlCardHeard &h : g_cardFakes.heard)
      n += h.notifyId == notifyId && h.childCode == 5;
    return n;
  }
};

// The small tolerance absorbs float rounding from halved heights and positions.
bool Same(const FrameRect &a, const FrameRect &b) {
  return std::fabs(a.x0 - b.x0) < 1e-3f && std::fabs(a.y0 - b.y0) < 1e-3f &&
         std::fabs(a.x1 - b.x1) < 1e-3f && std::fabs(a.y1 - b.y1) < 1e-3f;
}

// Wide frames put the bar right of the icon, centred; others stack it
// above the icon in the lower half of the screen and below it in the upper.
TEST_F(GmCtlSkillProgressTest, LayoutByShapeAndScreenHalf) {
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // With the listener over the whole screen, the positions given to the control are also screen
  // positions, and the choice of half can be worked out from them.
  FrameSetRect(m_listener, {0, 0}, screen);
  uint32_t p = Make();
  Steps();
  FramePoint m;
  // Measured the same way as in the control's layout, so the expected rects hold whatever height
  // the bar's skin gives.
  FrameMeasure(&m, Bar(p), FramePoint{0, 0});
  // With a height of 0 the cases above and below the icon would prove little.
  ASSERT_GT(m.y, 0);
  // The rects are relative to the control. The last two cases sit on either side of the 1.2 limit:
  // 47 / 40 is 1.175 and 48 / 40 is 1.2.
  const struct {
    const char *what;
    float w, h;
    bool low;
    FrameRect icon, bar;
  } cases[] = {
      {"60 x 40, wide", 60, 40, true, {0, 0, 40, 40}, {40, 20 - m.y / 2, 60, 20 + m.y / 2}},
      {"60 x 40, wide, high", 60, 40, false, {0, 0, 40, 40}, {40, 20 - m.y / 2, 60, 20 + m.y / 2}},
      {"40 x 40, low: above", 40, 40, true, {0, 0, 40, 40}, {0, 40, 40, 40 + m.y}},
      {"40 x 40, high: below", 40, 40, false, {0, 0, 40, 40}, {0, -m.y, 40, 0}},
      {"40 x 70, high: below", 40, 70, false, {0, 30, 40, 70}, {0, 30 - m.y, 40, 30}},
      {"47 x 40, not wide", 47, 40, true, {0, 0, 40, 40}, {0, 40, 40, 40 + m.y}},
      {"48 x 40, wide", 48, 40, true, {0, 0, 40, 40}, {40, 20 - m.y / 2, 48, 20 + m.y / 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // y grows upwards, so a quarter of the height lies in the lower half. Taking off c.h / 2 below
    // puts the frame's centre, which decides the half, exactly there.
    float y = c.low ? screen.y / 4 : screen.y * 3 / 4;
    FrameSetRect(p, {100, y - c.h / 2}, {c.w, c.h});
    Steps();
    EXPECT_TRUE(Same(RectOf(FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_ICON)), c.icon));
    EXPECT_TRUE(Same(RectOf(Bar(p)), c.bar)) << RectOf(Bar(p)).x0 << " " << RectOf(Bar(p)).y0 << " "
                                             << RectOf(Bar(p)).x1 << " " << RectOf(Bar(p)).y1;
  }
  // Glows cover the icon.
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_COMPLETE, nullptr, nullptr);
  Steps();
  for (int32_t code : {GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE,
                       GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE_SLOW}) {
    uint32_t glow = FrameGetChild(p, code);
    ASSERT_TRUE(glow) << code;
    EXPECT_TRUE(Same(RectOf(glow), RectOf(FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_ICON))));
  }
}

// A 1.25 s activation counts to 1250 at 1000 a second and reports the
// full bar to the parent once.
TEST_F(GmCtlSkillProgressTest, ActivationFillsTheBarAndReportsItFull) {
  uint32_t skill = GmCtlCardFindSkill([](const ConstSkill &) { return true; });
  uint32_t p = Make();
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
  uint32_t out = 0;
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &out);
  EXPECT_EQ(out, skill);
  EXPECT_TRUE(FrameHasTooltip(FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_ICON)));
  float seconds = 1.25f;
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
  EXPECT_EQ(CtlProgressGetMax(Bar(p)), 1250u);
  EXPECT_EQ(CtlProgressGetValue(Bar(p)), 0u);
  // 600 ms should give about 600 units; the limits of 540 and 620 leave room for about one step of
  // 50 ms.
  m_rig->Run(600, 50);
  uint32_t value = CtlProgressGetValue(Bar(p));
  EXPECT_GE(value, 540u);
  EXPECT_LE(value, 620u);
  EXPECT_EQ(Heard(GM_CTL_SKILL_PROGRESS_NOTIFY_FULL), 0u);
  // 1600 ms in all is well past the 1250 needed, so the value must have stopped at the maximum and
  // been reported a single time.
  m_rig->Run(1000, 50);
  EXPECT_EQ(CtlProgressGetValue(Bar(p)), 1250u);
  EXPECT_EQ(Heard(GM_CTL_SKILL_PROGRESS_NOTIFY_FULL), 1u);
  // The time is rounded up to whole milliseconds; none counts as 0.
  for (auto [s, max] : {std::pair{0.0015f, 2u}, {0.1f, 100u}, {-2.0f, 0u}}) {
    // 0.0015 s is 1.5 units and rounds up to 2, 0.1 s is exactly 100 in float arithmetic, and a
    // negative time becomes 0.
    seconds = s;
    FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    EXPECT_EQ(CtlProgressGetMax(Bar(p)), max) << s;
  }
}

// Interrupted or instant: glow 1; an instant skill fills the bar at once.
// Completed: glows 2 and 3, and the bar stops. Glows fade out and go.
TEST_F(GmCtlSkillProgressTest, EndingsGlowAndTheGlowsGo) {
  uint32_t p = Make();
  Steps();
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_INSTANT, nullptr, nullptr);
  EXPECT_EQ(CtlProgressGetMax(Bar(p)), 1u);
  EXPECT_EQ(CtlProgressGetValue(Bar(p)), 1u);
  uint32_t glow = FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_INTERRUPT);
  ASSERT_TRUE(glow);
  // It rises to its peak of 0.8 over 0.2 s, then fades.
  float peak = 0;
  // 20 steps of 20 ms cover the rise of 0.2 s and the first 0.2 s of the fade out. The highest
  // opacity seen is kept, as the peak may fall between two steps.
  for (int i = 0; i < 20; ++i) {
    m_rig->Step(20);
    peak = std::max(peak, FrameGetOpacity(glow));
  }
  // The lower limit is well under 0.8 because of that sampling; the upper one allows only for
  // rounding.
  EXPECT_GT(peak, 0.65f);
  EXPECT_LE(peak, 0.8f + 1e-4f);
  EXPECT_LT(FrameGetOpacity(glow), 0.6f);
  // A second interruption replaces the glow.
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT, nullptr, nullptr);
  // Checked without a step in between: the old glow goes within the message itself.
  EXPECT_FALSE(FrameIsValid(glow));
  glow = FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_INTERRUPT);
  // 1.5 s is longer than the glow's whole life of 0.2 + 1.1 = 1.3 s.
  m_rig->Run(1500, 50);
  EXPECT_FALSE(FrameIsValid(glow));

  float seconds = 2;
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
  // A quarter of the 2 s activation, so the bar is still counting when the skill completes and a
  // failure to stop would show.
  m_rig->Run(500, 50);
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_COMPLETE, nullptr, nullptr);
  uint32_t value = CtlProgressGetValue(Bar(p));
  uint32_t fast = FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE);
  uint32_t slow = FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_GLOW_COMPLETE_SLOW);
  ASSERT_TRUE(fast && slow);
  m_rig->Run(1000, 50);
  EXPECT_EQ(CtlProgressGetValue(Bar(p)), value);
  EXPECT_FALSE(FrameIsValid(fast));  // 0.2 s in, 0.7 s out
  EXPECT_TRUE(FrameIsValid(slow));   // 1.3 s in, 2.5 s out
  // 4 s after completion, past the slow glow's 3.8 s.
  m_rig->Run(3000, 50);
  EXPECT_FALSE(FrameIsValid(slow));
  // Covers the whole test: neither the bar filled at once by INSTANT nor the one stopped by
  // COMPLETE reports itself full.
  EXPECT_EQ(Heard(GM_CTL_SKILL_PROGRESS_NOTIFY_FULL), 0u);
}

// Without its icon the progress has no glows and lays the bar out alone.
TEST_F(GmCtlSkillProgressTest, WithoutIconNoGlows) {
  uint32_t p = Make(GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON);
  Steps();
  EXPECT_FALSE(FrameGetChild(p, GM_CTL_SKILL_PROGRESS_CHILD_ICON));
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT, nullptr, nullptr);
  FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_COMPLETE, nullptr, nullptr);
  for (int32_t code = 1; code <= 3; ++code)
    EXPECT_FALSE(FrameGetChild(p, code)) << code;
  // At 60 x 40 the layout is wide and the missing icon takes no width, so the bar runs from 0 to
  // 60.
  FrameRect bar = RectOf(Bar(p));
  EXPECT_EQ(bar.x0, 0);
  EXPECT_EQ(bar.x1, 60);
}

using GmCtlSkillProgressDeathTest = GmCtlSkillProgressTest;

// The DeathTest ending of the suite's name makes GoogleTest run it ahead of the other suites.
TEST_F(GmCtlSkillProgressDeathTest, Preconditions) {
  uint32_t p = Make();
  EXPECT_DEATH(FrameSendMessage(p, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, nullptr),
               "skillId");
  uint32_t bare = Make(GM_CTL_SKILL_PROGRESS_STYLE_NO_ICON);
  // The skill must not be 0: a new control already has 0 and would return before asking for its
  // icon.
  EXPECT_DEATH(FrameSendMessage(bare, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, (void *)1, nullptr),
               "iconFrameId");
  // All fields are zero, so the art file id is missing while the block itself is present, which
  // reaches the second assertion and not the first.
  GmCtlGlowCreate glow = {};
  EXPECT_DEATH(FrameCreate(p, 0, 9, GmCtlGlowProc, &glow, nullptr),
               "createParam.artworkStaticFilename");
}

}  // namespace
