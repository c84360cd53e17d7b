/*
 * Runs the shadow code against a fake service table, so no device or map is needed. Overlays
 * become records in a vector, textures become plain numbers, and the tests read colour, texture
 * and radius back from those records. The fixture installs the table before ShadowsInit and
 * removes it after the shadows are closed and shut down. A test makes shadows along the x axis,
 * steps time by passing elapsed seconds to ShadowUpdate, and calls the tick and transition
 * functions itself, so the fades come out exact.
 */
#include "yv/agentview/avshadow.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/log.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

// The fake textureLoad returns the file id itself as the handle, so an overlay that shows the blob
// holds this number.
constexpr uintptr_t BLOB = 9087;

// A closed overlay stays in the vector with open set to false, because erasing it would shift the
// index behind later handles.
struct FakeShadowOverlay {
  float radius = 0;
  float rect[4] = {};
  uintptr_t texture = 0;
  uint8_t bgra[4] = {};
  bool open = true;
};

struct ShadowWorld {
  std::vector<FakeShadowOverlay> overlays;
  AvShadowEnvironment env = {1.0f, {255, 255, 255}, 1, 0, {0, 0, 0}};
  uint32_t preference = 0;
  uint32_t targets = 0;
  uint32_t drawn = 0;
  float reference[3] = {};
  bool renderTargets = true;
};
// The service table holds plain function pointers, so the lambdas cannot capture the fixture and
// reach its state through this pointer.
ShadowWorld *s_world;

// Handles are index plus one, which keeps null free to mean no overlay. Null must not be passed
// here; overlayClose tests for it first.
FakeShadowOverlay &O(HMapOverlay h) {
  return s_world->overlays[(uintptr_t)h - 1];
}

class AvShadowTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_world = &m_world;
    AvShadowServices s = {};
    s.textureLoad = [](uint32_t id, uint32_t) { return (HGrTexture)(uintptr_t)id; };
    s.renderTargetsSupported = [] { return s_world->renderTargets; };
    // Targets are numbered from 0x100 in order of creation, so a test can name the first one and
    // count how many were made.
    s.renderTargetCreate = [](uint32_t) {
      return (HGrTexture)(uintptr_t)(0x100 + s_world->targets++);
    };
    s.textureClose = [](HGrTexture) {};
    s.overlayCreate = [](float radius, HGrTexture tex, uint32_t) {
      FakeShadowOverlay o;
      o.radius = radius;
      o.texture = (uintptr_t)tex;
      s_world->overlays.push_back(o);
      return (HMapOverlay)(uintptr_t)s_world->overlays.size();
    };
    s.overlayCreateRect = [](const float rect[4], HGrTexture tex, uint32_t) {
      FakeShadowOverlay o;
      memcpy(o.rect, rect, sizeof o.rect);
      o.texture = (uintptr_t)tex;
      s_world->overlays.push_back(o);
      return (HMapOverlay)(uintptr_t)s_world->overlays.size();
    };
    s.overlaySetRadius = [](HMapOverlay h, float r) { O(h).radius = r; };
    s.overlaySetRect = [](HMapOverlay h, const float r[4]) { memcpy(O(h).rect, r, 16); };
    s.overlaySetPosition = [](HMapOverlay, float, float, int32_t, const float *) {};
    s.overlaySetColor = [](HMapOverlay h, const uint8_t c[4]) { memcpy(O(h).bgra, c, 4); };
    s.overlaySetTexture = [](HMapOverlay h, HGrTexture t) { O(h).texture = (uintptr_t)t; };
    s.overlayClose = [](HMapOverlay h) {
      if (h)
        O(h).open = false;
    };
    s.environment = [](AvShadowEnvironment *env) { *env = s_world->env; };
    s.preference = [] { return s_world->preference; };
    s.modelScale = [](HModel h) { return AvFake::M(h)->scale; };
    s.modelBounds = [](HModel h, float, float *r, float *height) {
      *r = AvFake::M(h)->radius[0];
      *height = AvFake::M(h)->top[0] - AvFake::M(h)->bottom[0];
    };
    s.drawSilhouette = [](HModel, float, const float *, float, float, const float *,
                          HGrTexture) { ++s_world->drawn; };
    s.referencePoint = [](float p[3]) {
      memcpy(p, s_world->reference, 12);
      return true;
    };
    // The table is kept in a member so that it lives as long as the test, not just as long as
    // SetUp.
    m_services = s;
    AvShadowSetServices(&m_services);
    ShadowsInit();
  }
  // The shadows are closed while the fake table and s_world are still in place, since overlay
  // calls made on the way dereference s_world.
  void TearDown() override {
    for (HShadow h : m_shadows)
      HandleClose(h);
    ShadowSetQuality(0);
    ShadowsShutdown();
    AvShadowSetServices(nullptr);
    s_world = nullptr;
  }

  // Adds to m_shadows and m_models in step, so that one index serves both in Update. The position
  // varies in x alone, which makes x the distance from the default reference point.
  HShadow Make(float x, float radius = 20, float scale = 1, bool priority = false) {
    FakeModel *m = fake.NewModel();
    m->radius[0] = m->radius[1] = radius;
    m->scale = scale;
    m_models.push_back(m);
    const float p[3] = {x, 0, 0};
    HShadow h = ShadowCreate(AvFake::H(m), p, priority);
    m_shadows.push_back(h);
    return h;
  }

  // The reference holds until the next Make, which may grow the vector and move the records.
  FakeShadowOverlay &Overlay(size_t shadow) {
    // Overlays are made in order of the shadows in these tests.
    return m_world.overlays[shadow];
  }

  uint32_t Update(size_t i, float x, float elapsed, float distance) {
    const float p[3] = {x, 0, 0};
    uint32_t drawn = 0;
    ShadowUpdate(m_shadows[i], AvFake::H(m_models[i]), p, 0, elapsed, 1, distance, &drawn);
    return drawn;
  }

  AvFake fake;
  ShadowWorld m_world;
  AvShadowServices m_services;
  std::vector<HShadow> m_shadows;
  std::vector<FakeModel *> m_models;
};

TEST_F(AvShadowTest, ColourFollowsDistanceAndAmbientLight) {
  struct Case {
    uint32_t preference;
    float distance;
    uint8_t ambient;
    uint8_t shadow[3];
    uint8_t rgb[3];
  } cases[] = {
      // White ambient: t = 0 whatever the shadow colour.
      {0, 500, 255, {255, 0, 100}, {255, 255, 255}},
      // Half strength at 1,250 (nearest integer of 127.5 is even).
      {0, 1250, 255, {0, 0, 0}, {128, 128, 128}},
      {4, 1250, 255, {0, 0, 0}, {212, 212, 212}},
      {0, 1500, 255, {0, 0, 0}, {0, 0, 0}},
      // Black ambient: t is capped at 0.75.
      {0, 500, 0, {255, 0, 100}, {64, 255, 180}},
  };
  Make(0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.distance);
    // Light and preference are set before the update, because the colour is worked out there. The
    // last row fits 255 - t * shadow with t = 0.75: red 63.75 rounds to 64, green stays 255, blue
    // is 180.
    m_world.preference = c.preference;
    m_world.env.ambient[0] = m_world.env.ambient[1] = m_world.env.ambient[2] = c.ambient;
    memcpy(m_world.env.shadowColor, c.shadow, 3);
    Update(0, 0, 0.01f, c.distance);
    const uint8_t *bgra = Overlay(0).bgra;
    EXPECT_EQ(c.rgb[0], bgra[2]);
    EXPECT_EQ(c.rgb[1], bgra[1]);
    EXPECT_EQ(c.rgb[2], bgra[0]);
    EXPECT_EQ(255, bgra[3]);
  }
  // A negative bias must not wrap a channel past a byte.
  m_world.env.shadowBias = -2;
  m_world.env.shadowColor[0] = 255;
  Update(0, 0, 0.01f, 500);
  EXPECT_EQ(255, Overlay(0).bgra[2]);

  // Fading out over a second multiplies in.
  m_world.env.shadowBias = 0;
  // White ambient light brings t back to 0, so the fade alone darkens the result: 0.75 * 255 =
  // 191.25, stored as 191.
  m_world.env.ambient[0] = m_world.env.ambient[1] = m_world.env.ambient[2] = 255;
  ShadowSetFadeOut(m_shadows[0], 1);
  Update(0, 0, 0.25f, 500);
  EXPECT_FLOAT_EQ(0.75f, ShadowGetFade(m_shadows[0]));
  EXPECT_EQ(191, Overlay(0).bgra[2]);
}

TEST_F(AvShadowTest, BigModelsNeverTakeASilhouette) {
  ShadowSetQuality(4);
  struct Case {
    // 80 at scale 2 and 160 at scale 1 both come to 160 and are refused, while 149 passes: the
    // scaled radius decides.
    float radius, scale;
    bool eligible;
  } cases[] = {{80, 2, false}, {160, 1, false}, {149, 1, true}, {20, 1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.radius * c.scale);
    HShadow h = Make(0, c.radius, c.scale);
    EXPECT_EQ(c.eligible, ShadowIsEligible(h));
    EXPECT_EQ(c.eligible ? 0 : -1, ShadowGetGroup(h));
  }
  // Too tall counts as too big: 100 high at scale 2.
  HShadow tall = Make(0, 20, 2);
  // The scaled radius is just 40, well under the accepted 149, so the height of 200 is what rules
  // this model out.
  EXPECT_FALSE(ShadowIsEligible(tall));
}

TEST_F(AvShadowTest, NearestAgentsTakeTheTexturesWithAFade) {
  // At this quality there is room for one silhouette among these two shadows, so the second has to
  // wait for a handover.
  ShadowSetQuality(2);
  HShadow far = Make(900);
  HShadow nearer = Make(100);
  EXPECT_EQ(0, ShadowGetGroup(far));  // first come
  EXPECT_EQ(-1, ShadowGetGroup(nearer));
  EXPECT_EQ(1u, Update(0, 900, 0.01f, 500));
  EXPECT_EQ(0u, Update(1, 100, 0.01f, 500));

  // The tick starts the exchange but moves no texture. Two updates of 0.125 complete the
  // quarter-second fade, and the ShadowsFinishTransitions call after them swaps the groups.
  ShadowsTick();
  Update(0, 900, 0.125f, 500);
  Update(1, 100, 0.125f, 500);
  ShadowsFinishTransitions();  // still fading out
  EXPECT_EQ(0, ShadowGetGroup(far));
  Update(0, 900, 0.125f, 500);
  Update(1, 100, 0.125f, 500);
  ShadowsFinishTransitions();
  EXPECT_EQ(-1, ShadowGetGroup(far));
  EXPECT_EQ(0, ShadowGetGroup(nearer));
  EXPECT_EQ(BLOB, Overlay(0).texture);
  EXPECT_EQ(0x100u, Overlay(1).texture);
  // Both fade back in.
  Update(1, 100, 0.125f, 500);
  // 0.125 of the 0.25 seconds has passed since the swap, hence one half.
  EXPECT_FLOAT_EQ(0.5f, ShadowGetFade(nearer));

  // The controlled character's shadow takes the texture at once.
  HShadow own = Make(2000, 20, 1, true);
  // No tick runs in between, and the fake reference point is still the origin, from which 2000 is
  // the farthest of the three. The texture moves because of the priority flag.
  EXPECT_EQ(0, ShadowGetGroup(own));
  EXPECT_EQ(-1, ShadowGetGroup(nearer));
}

TEST_F(AvShadowTest, LoweringTheQualityTurnsSilhouettesIntoBlobs) {
  ShadowSetQuality(4);
  for (int i = 0; i < 3; ++i)
    Make((float)i * 100);
  ShadowsTick();  // nothing to hand over: all three hold textures
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(0, ShadowGetGroup(m_shadows[i]));
  // The groups and textures must change within this call; the blob radius is checked after an
  // update.
  ShadowSetQuality(0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(-1, ShadowGetGroup(m_shadows[i]));
    EXPECT_EQ(BLOB, Overlay(i).texture);
    EXPECT_EQ(0u, Update(i, 0, 0.01f, 500));
    EXPECT_EQ(15, Overlay(i).radius);  // the blob, 0.75 of the radius
  }
}

TEST_F(AvShadowTest, QualityOutOfRangeTakesTheBest) {
  // The queue is opened before the call so that it catches the message.
  LogQueue *log = LogQueueOpen(0);
  ShadowSetQuality(7);
  EXPECT_EQ(4u, ShadowGetQuality());
  unsigned severity = 0;
  const char16_t *line = LogQueueRead(log, &severity);
  ASSERT_TRUE(line);
  EXPECT_EQ(std::u16string(line), u"Shadow quality 7 out of range, 4 used");
  LogQueueClose(log);
  Make(0);
  EXPECT_EQ(0, ShadowGetGroup(m_shadows[0]));
}

TEST_F(AvShadowTest, QualityChosenBeforeTheDeviceTakesEffectAtMapLoad) {
  ShadowsShutdown();
  // Nothing can be created while this is false, so the quality is just remembered. The nine
  // targets counted at the end all come from the second ShadowsInit.
  m_world.renderTargets = false;  // no device yet
  ShadowSetQuality(3);
  m_world.renderTargets = true;
  ShadowsInit();
  EXPECT_EQ(0, ShadowGetGroup(Make(0)));
  EXPECT_EQ(9u, m_world.targets);
}

}  // namespace
