#include "yv/ui/game/gmfloater.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"
#include "yv/ui/game/controls/gmctlskimage.h"

namespace {

// Expected values from Python: 0.5 ** 3 and 0.5 ** (1 / 3).
TEST(GmFloaterTrackTest, CurvesAndHolds) {
  const GmEffectFloaterKey linear[2] = {{0, 0, 2}, {2, 1, 6}};
  const GmEffectFloaterKey easeIn[2] = {{0, 0, 2}, {2, 2, 6}};
  const GmEffectFloaterKey easeOut[2] = {{0, 0, 2}, {2, 3, 6}};
  const GmEffectFloaterKey hold[2] = {{0, 0, 2}, {2, 7, 6}};
  // The first key's time and curve are not read; later times add up.
  const GmEffectFloaterKey three[3] = {{5, 1, 0}, {1, 1, 10}, {1, 1, 20}};
  const GmEffectFloaterKey one[1] = {{3, 1, 0.75f}};
  const struct {
    const GmEffectFloaterKey *keys;
    uint32_t count;
    float t;
    double want;
  } cases[] = {
      {linear, 2, 1, 2 + 4 * 0.5},
      {easeIn, 2, 1, 2 + 4 * 0.125},
      {easeOut, 2, 1, 2 + 4 * 0.7937005259840998},
      {hold, 2, 1.999f, 2},
      {hold, 2, 2, 6},
      {linear, 2, 0, 2},
      {linear, 2, 9, 6},
      {three, 3, 1.5f, 15},
      {three, 3, 0.5f, 5},
      {one, 1, 0, 0.75},
      {one, 1, 100, 0.75},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << " want " << c.want);
    EXPECT_NEAR(GmEffectFloaterTrackValue(c.keys, c.count, c.t), c.want, 1e-5);
  }
}

class GmFloaterTest : public GmCtlCardTest {
protected:
  // A skill icon's model, as the effects strip hands it over.
  GmCtlSkillImageIconModel IconModel() {
    const uint32_t skill = GmCtlCardFindSkill([](const ConstSkill &) { return true; });
    const uint32_t image = FrameCreate(m_listener, 0, 50, GmCtlSkillImageProc, nullptr, nullptr);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
    Steps();
    GmCtlSkillImageIconModel model = {};
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, &model);
    FrameDestroy(image);
    return model;
  }
  size_t DoneHeard() const {
    size_t n = 0;
    for (const GmCtlCardHeard &h : g_cardFakes.heard)
      n += h.childCode == 60 && h.notifyId == GM_EFFECT_FLOATER_NOTIFY_DONE;
    return n;
  }
  // One pass of the frame system ticks the floater by the pass's time.
  void Pass(uint32_t ms) { m_rig->Step(ms); }
};

// The floater tells its parent once, on the tick that reaches the end, and
// then stands still at its last values: with the relative style its image
// is centred on the parent's middle at its final size.
TEST_F(GmFloaterTest, EndsOnceAndDrawsRelativeToItsParent) {
  GmCtlSkillImageIconModel icon = IconModel();
  ASSERT_TRUE(icon.model);
  const GmEffectFloaterKey alpha[2] = {{0, 0, 0}, {1, 1, 1}};
  const GmEffectFloaterPivotKey at[1] = {{0, 0, 0.5f, 0.5f}};
  const GmEffectFloaterKey scale[2] = {{0, 0, 1}, {2, 2, 3}};
  GmEffectFloaterCreate rec = {icon.model, {icon.x0, icon.y0, icon.x1, icon.y1}, {0.1f, 0.2f},
                               alpha, 2, at, 1, scale, 2};
  const uint32_t floater = FrameCreate(m_listener, GM_FLOATER_STYLE_RELATIVE, 60,
                                       GmEffectFloaterProc, &rec, nullptr);
  ASSERT_TRUE(floater);
  FrameSetRect(floater, {0, 0}, {800, 600});
  for (int i = 0; i < 3; ++i)
    Pass(600);
  EXPECT_EQ(DoneHeard(), 0u);
  Pass(600);
  EXPECT_EQ(DoneHeard(), 1u);
  Pass(600);
  Steps();
  EXPECT_EQ(DoneHeard(), 1u);

  // The image's centre lands in the parent's middle, its corner
  // 3 x (0.1, 0.2) x (800, 600) / 2 away.
  const float cx = (icon.x0 + icon.x1) / 2, cy = (icon.y0 + icon.y1) / 2;
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrModelLoadTransform(rec.iconModel, 0);
  const GrMatrix *m = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
  const float centre[3] = {cx, cy, 0}, corner[3] = {icon.x1, icon.y1, 0};
  float c[3], k[3];
  GrMatrixTransformPoint(c, m, centre);
  GrMatrixTransformPoint(k, m, corner);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  EXPECT_NEAR(c[0], 400, 1e-3);
  EXPECT_NEAR(c[1], 300, 1e-3);
  EXPECT_NEAR(k[0] - c[0], 3 * 0.1f * 800 / 2, 1e-3);
  EXPECT_NEAR(k[1] - c[1], 3 * 0.2f * 600 / 2, 1e-3);
  FrameDestroy(floater);
  HandleCloseSafe(icon.model);
}

}  // namespace
