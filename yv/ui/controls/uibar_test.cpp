#include "yv/ui/controls/uibar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "base/rtl/file.h"
#include "engine/gr/grgeo.h"
#include "testing/files.h"
#include "testing/ui/uikit.h"

namespace {

TEST(UiBar, EaseIsASmoothStepOfTheTimeLeft) {
  const struct {
    float t, T, expected;
  } CASES[] = {
      {0.3f, 0.3f, 0}, {0, 0.3f, 1}, {0.15f, 0.3f, 0.5f}, {0.25f, 1, 3 * 0.5625f - 2 * 0.421875f},
      {0.5f, 0, 1},    {0.5f, -1, 1},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.t << " of " << c.T);
    EXPECT_NEAR(UiBarEase(c.t, c.T), c.expected, 1e-6f);
  }
}

TEST(UiBar, ColourFadeRunsFromTheOldColourToTheNew) {
  EXPECT_EQ(UiBarBlendColor(0xFF000000, 0x80FF4020, 0.5f), 0xFF000000u);
  EXPECT_EQ(UiBarBlendColor(0xFF000000, 0x80FF4020, 0), 0x80FF4020u);
  // Halfway S = 0.5: each channel floor(from + 0.5 (to - from)).
  EXPECT_EQ(UiBarBlendColor(0xFF000000, 0x80FF4021, 0.25f), 0xBF7F2010u);
}

// A bar from x 10 to 110, 16 high, over a 16 x 16 strip whose edge columns
// run from 5 to 4 (the stat fills) and a texture rectangle of a page.
TEST(UiBar, FillVerticesMatchHandComputedValues) {
  const UiBarFillSource source = {nullptr, {0.25f, 0.5f, 0.75f, 1.0f}, 16, 16, 5, 4};
  const FrameRect rect = {10, 0, 110, 16};
  struct Case {
    uint32_t value;
    uint32_t count;
    float x[4], u[4];
  };
  // span -1; x = round(10 + 101 f); a, b = x - 1, x; sL = x - 6, sR = x + 12.
  const Case CASES[] = {
      // x 10: sL 4 (left of the bar), sR 22.
      {0, 6, {10, 22, 110}, {0.25f + 6.0f / 16 * 0.5f, 0.75f, 0.75f}},
      // x = round(60.5) = 61: sL 55, sR 73.
      {50, 8, {10, 55, 73, 110}, {0.25f, 0.25f, 0.75f, 0.75f}},
      // x 111: sL 105, sR 123 (right of the bar).
      {100, 6, {10, 105, 110}, {0.25f, 0.25f, 0.75f - 0.5f * 13.0f / 16}},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.value);
    UiBarFillGeometry g;
    UiBarCalcFill(&g, rect, source, c.value, 100);
    ASSERT_EQ(g.vertexCount, c.count);
    for (uint32_t i = 0; i < g.vertexCount; ++i) {
      SCOPED_TRACE(i);
      const float *v = g.vertices[i];
      EXPECT_FLOAT_EQ(v[0], c.x[i / 2]);
      EXPECT_FLOAT_EQ(v[3], c.u[i / 2]);
      // Top edge first with v start, then the bottom edge with v end.
      EXPECT_FLOAT_EQ(v[1], i % 2 ? 0.0f : 16.0f);
      EXPECT_FLOAT_EQ(v[4], i % 2 ? 1.0f : 0.5f);
      EXPECT_GE(v[0], rect.x0);
      EXPECT_LE(v[0], rect.x1);
    }
  }
}

// Strips wider than the bar, maximum 0 and values above the maximum: every
// vertex stays in the bar and u grows from left to right.
TEST(UiBar, FillNeverLeavesTheBar) {
  const UiBarFillSource sources[] = {{nullptr, {0, 0, 1, 1}, 256, 16, 180, 186},
                                     {nullptr, {0, 0, 1, 1}, 16, 16, 6, 5},
                                     {nullptr, {0, 0, 1, 1}, 16, 16, 5, 4}};
  const FrameRect rects[] = {{0, 0, 40, 10}, {0, 0, 300, 10}, {5, 5, 9, 9}};
  const uint32_t values[][2] = {{0, 0}, {0, 100}, {1, 100}, {99, 100}, {100, 100}, {500, 100}};
  for (const auto &source : sources)
    for (const auto &rect : rects)
      for (const auto &vm : values) {
        SCOPED_TRACE(testing::Message() << source.width << " " << rect.x1 << " " << vm[0] << "/"
                                        << vm[1]);
        UiBarFillGeometry g;
        UiBarCalcFill(&g, rect, source, vm[0], vm[1]);
        ASSERT_TRUE(g.vertexCount == 4 || g.vertexCount == 6 || g.vertexCount == 8);
        for (uint32_t i = 0; i < g.vertexCount; ++i) {
          EXPECT_GE(g.vertices[i][0], rect.x0);
          EXPECT_LE(g.vertices[i][0], rect.x1);
          if (i >= 2) {
            EXPECT_GE(g.vertices[i][0], g.vertices[i - 2][0]);
            EXPECT_GE(g.vertices[i][3], g.vertices[i - 2][3] - 1e-6f);
          }
        }
      }
}

TEST(UiBar, RateArrowsLieOutwardsFromTheCentre) {
  const FrameRect rect = {0, 0, 200, 16};
  float lefts[8];
  // No text: the arrow nearest the centre ends 1.5 widths left of it.
  ASSERT_EQ(UiBarCalcArrows(lefts, rect, -3, 10, 0), 3u);
  EXPECT_FLOAT_EQ(lefts[0] + 10, 100 - 15);
  EXPECT_FLOAT_EQ(lefts[1], lefts[0] - 10);
  EXPECT_FLOAT_EQ(lefts[2], lefts[0] - 20);
  // Text 40 wide: half of 40 + 20 beyond the centre.
  ASSERT_EQ(UiBarCalcArrows(lefts, rect, 2, 10, 40), 2u);
  EXPECT_FLOAT_EQ(lefts[0], 130);
  EXPECT_FLOAT_EQ(lefts[1], 140);
  // A short bar keeps the arrows inside: the first starts at right - 4 aw.
  const FrameRect narrow = {0, 0, 50, 16};
  ASSERT_EQ(UiBarCalcArrows(lefts, narrow, 3, 10, 30), 3u);
  EXPECT_FLOAT_EQ(lefts[0], 10);
  // More arrows than room: those that would leave the bar are dropped.
  EXPECT_EQ(UiBarCalcArrows(lefts, narrow, 9, 10, 0), 0u);
  EXPECT_EQ(UiBarCalcArrows(lefts, narrow, -6, 10, 0), 0u);
}

TEST(UiBarDeathTest, ArrowsNeedACountAndAWidth) {
  float lefts[4];
  const FrameRect rect = {0, 0, 100, 10};
  EXPECT_DEATH(UiBarCalcArrows(lefts, rect, 0, 10, 0), "0 != arrows");
  EXPECT_DEATH(UiBarCalcArrows(lefts, rect, 1, 10, -1), "textWidth >= 0.0f");
}

TEST(UiBar, ThinPulseSettlesWithoutOvershoot) {
  float level = 1, speed = 0;
  float last = level;
  for (int i = 0; i < 120; ++i) {
    UiBarThinSmooth(&level, &speed, 0, 1.0f / 60);
    EXPECT_LE(level, last);
    EXPECT_GE(level, 0);
    last = level;
  }
  EXPECT_LT(level, 0.01f);
  EXPECT_FLOAT_EQ(UiBarThinForegroundPixels(102, 1, 50, 100), 50);
  EXPECT_FLOAT_EQ(UiBarThinForegroundPixels(102, 1, 0, 100), 0.001f);
  EXPECT_FLOAT_EQ(UiBarThinForegroundPixels(102, 1, 5, 0), 0.001f);
}

// ---------------------------------------------------------------------------
// On the rig

class UiBarRigTest : public testing::Test {
protected:
  void SetUp() override {
    // The art is absent: textures that never arrive draw as empty images.
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    m_rig = std::make_unique<UiRig>(FrameRigOptions());
    m_parent = FrameCreate(0, 0, 1, FrameBaseProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {600, 400});
  }
  void TearDown() override {
    if (m_rig) {
      FrameDestroy(m_parent);
      m_rig->Step(16);
      m_rig.reset();
    }
    HandleClose(m_archive);
  }
  uint32_t Make(FrameProc proc, uint32_t style, FramePoint size = {200, 20}) {
    uint32_t bar = FrameCreate(m_parent, style, 3, proc, nullptr, nullptr);
    FrameSetRect(bar, {20, 20}, size);
    return bar;
  }
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0;
};

TEST_F(UiBarRigTest, EveryClassMakesItsArtOnceAndReleasesIt) {
  uint32_t before = UiBarClassArtCount();
  FrameProc procs[] = {UiCtlProgressActionProc, UiCtlProgressColorProc, UiCtlProgressThinProc,
                       UiCtlProgressStatProc};
  std::vector<uint32_t> bars;
  for (FrameProc proc : procs)
    for (int i = 0; i < 2; ++i)
      bars.push_back(Make(proc, 0));
  EXPECT_EQ(UiBarClassArtCount(), before + 4);
  for (uint32_t bar : bars) {
    CtlProgressSetMax(bar, 100);
    CtlProgressSetValue(bar, 40);
  }
  FrameSendMessage(bars[0], UI_BAR_MSG_ACTION_SKIN, (void *)1, nullptr);
  FrameSendMessage(bars[0], UI_BAR_MSG_ACTION_PULSE0, nullptr, nullptr);
  FrameSendMessage(bars[6], UI_BAR_MSG_STAT_SKIN, (void *)0, nullptr);
  FrameSendMessage(bars[6], UI_BAR_MSG_STAT_RATE, (void *)(intptr_t)-2, nullptr);
  m_rig->Run(500, 60);
  // Class art lives until the last frame of the frame system goes.
  FrameDestroy(m_parent);
  m_parent = 0;
  m_rig->Step(16);
  m_rig.reset();
  EXPECT_EQ(UiBarClassArtCount(), before);
}

TEST_F(UiBarRigTest, BarInsetsFollowTheirKind) {
  const struct {
    FrameProc proc;
    uint32_t style;
    FrameRect insets;
  } CASES[] = {
      {UiCtlProgressActionProc, 0, {4, 2, 4, 2}},
      {UiCtlProgressColorProc, 0, {2, 2, 2, 2}},
      {UiCtlProgressStatProc, 0, {2, 2, 2, 2}},
      {UiCtlProgressStatProc, UI_BAR_STAT_STYLE_LARGE, {0, 0, 0, 0}},
  };
  for (const auto &c : CASES) {
    uint32_t bar = Make(c.proc, c.style);
    FrameRect insets = {-1, -1, -1, -1};
    FrameGetInsets(&insets, bar);
    EXPECT_EQ(insets.x0, c.insets.x0);
    EXPECT_EQ(insets.y0, c.insets.y0);
    EXPECT_EQ(insets.x1, c.insets.x1);
    EXPECT_EQ(insets.y1, c.insets.y1);
    FrameDestroy(bar);
  }
}

TEST_F(UiBarRigTest, SkinsOutOfRangeAreCallerFaults) {
  uint32_t action = Make(UiCtlProgressActionProc, 0);
  uint32_t stat = Make(UiCtlProgressStatProc, 0);
  EXPECT_DEATH(FrameSendMessage(action, UI_BAR_MSG_ACTION_SKIN, (void *)5, nullptr),
               "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
  EXPECT_DEATH(FrameSendMessage(stat, UI_BAR_MSG_STAT_SKIN, (void *)10, nullptr),
               "skin <= UI_CTL_PROGRESS_STAT_SKINS");
  FrameSendMessage(stat, UI_BAR_MSG_STAT_SKIN, (void *)1, nullptr);
  EXPECT_DEATH(FrameSendMessage(stat, UI_BAR_MSG_STAT_COLOR_ID, (void *)9, nullptr),
               "colorId <= COLOR_IDS");
  FrameDestroy(action);
  FrameDestroy(stat);
}

}  // namespace
