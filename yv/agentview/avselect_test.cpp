/*
 * Checks how targets are scored, chosen, announced, forgotten and restored, and which layers a
 * marker ring is built from. The fixture installs fake services that record overlays and target
 * messages in a SelectWorld, which the tests read back. Views go in through the manager at chosen
 * ground positions, and a camera at the origin gives the view direction. The manager's table gets
 * the real forget and suspend functions, so removing or hiding views drives the selection code
 * itself. Options set by one test would outlast it, so the teardown switches them off.
 */
#include "yv/agentview/avselect.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "yv/agentview/avapi.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

// A view kind that passes both candidate masks and is no character.
constexpr uint32_t CANDIDATE = 0x88;

// Keeps copies of what overlayCreate was given. The params are those of the latest
// overlaySetParams call, since assign replaces the earlier list.
struct FakeOverlay {
  float radius;
  std::vector<HGrTexture> textures;
  std::vector<uint32_t> flags;
  std::vector<MapOverlayParam> params;
};

struct SelectWorld {
  std::vector<FakeOverlay> overlays;
  std::vector<UiMsgTargetsChanged> changes;
  bool outpost = false;
};
// The service entries are plain function pointers, so their lambdas cannot capture the fixture;
// they reach the running test's records through this pointer.
SelectWorld *s_world;

class AvSelectTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_world = &m_world;
    AvSelectServices sel = {};
    // The file number itself serves as the texture handle, so the marker test can compare textures
    // with file numbers directly.
    sel.textureLoad = [](uint32_t fileId, uint32_t) { return (HGrTexture)(uintptr_t)fileId; };
    sel.textureClose = [](HGrTexture) {};
    sel.overlayCreate = [](float radius, uint32_t count, const HGrTexture *tex,
                           const uint32_t *flags) {
      FakeOverlay o = {radius, {tex, tex + count}, {flags, flags + count}, {}};
      s_world->overlays.push_back(o);
      // The handle is the index plus one: the first overlay gets 1 instead of null, and
      // overlaySetParams takes the one off again.
      return (HMapOverlay)(uintptr_t)s_world->overlays.size();
    };
    sel.overlaySetParams = [](HMapOverlay h, uint32_t count, const MapOverlayParam *p) {
      s_world->overlays[(uintptr_t)h - 1].params.assign(p, p + count);
    };
    sel.mapIsOutpost = [] { return s_world->outpost; };
    sel.charClassFlags = [](uint32_t) { return 0u; };
    m_sel = sel;
    AvSelectSetServices(&m_sel);

    // Starts from the table in force and replaces three entries; the rest stay as they were.
    m_services = AvServ();
    m_services.broadcast = [](uint32_t message, void *payload) {
      if (message == UI_MSG_TARGETS_CHANGED)
        s_world->changes.push_back(*(const UiMsgTargetsChanged *)payload);
    };
    m_services.selectForgetAgent = SelectForgetAgent;
    m_services.selectSuspend = SelectSuspend;
    AvSetServices(&m_services);

    const float world[4] = {-12288, -12288, 12288, 12288};
    ManagerInit(world);
    SelectInit();
    SetCamera(1, 0);
  }
  void TearDown() override {
    // s_world is cleared last because the steps before it may still call the fakes, which write
    // through it.
    ManagerDestroy();
    SelectShutdown();
    SelectSetScoreTargeting(false);
    SelectSetNearestFallback(false);
    TriggersClear();
    AvSelectSetServices(nullptr);
    s_world = nullptr;
  }

  static void SetCamera(float dx, float dy) {
    const float eye[3] = {0, 0, -500}, at[3] = {dx, dy, -500};
    AvSetCamera(eye, at);
  }

  CTestView *Add(uint32_t agent, float x, float y) {
    auto *view = new CTestView(agent, CANDIDATE);
    view->m_position[0] = x;
    view->m_position[1] = y;
    view->m_bounds[1] = AvBound{20, 100};
    ManagerAddView(view);
    return view;
  }

  // The test views are no characters; this one goes as a character would.
  static void RemoveChar(uint32_t agent) {
    // Comes before the view is removed, while the agent can still hold the manual role, and passes
    // true so that the role is remembered.
    SelectForgetAgent(agent, true);
    ManagerRemoveView(ManagerFindAgent(agent));
  }

  // Runs the automatic update: it comes every second frame.
  static void Frames(uint32_t count, float elapsed) {
    // With one rescore every second frame, an even count gives the same number of rescores
    // whichever frame comes first: Frames(4) holds two.
    for (uint32_t i = 0; i < count; ++i)
      SelectTick(elapsed);
  }

  AvFake fake;
  SelectWorld m_world;
  AvSelectServices m_sel;
  AvServices m_services;
};

// The expected values spell out the formula. At 1,000 ahead the far term is 11,499.997 /
// 12,499.997 = 0.92, and divided by 1.2 that is 0.767. The pair 1,250 and 1,251 fixes the range
// limit as inclusive.
TEST_F(AvSelectTest, ScoreFavoursNearAgentsAndTheViewCentre) {
  const float focus[2] = {0, 0}, ahead[2] = {1, 0};
  struct Case {
    float x, y;
    double expected;  // -1: out of range
  } cases[] = {
      // Straight ahead at 1,000: only the far term counts.
      {1000, 0, (12499.997 - 1000) / 12499.997 / 1.2},
      // Behind at 84: half near, with its quadratic boost.
      {-84, 0, (0.2 * (1 - 0.25) + 0.5) / 1.2},
      // Behind beyond 168: nothing.
      {-500, 0, 0},
      // 60 degrees off the view: the cube of 0.
      {500, 866.0254, 0},
      {1250, 0, (12499.997 - 1250) / 12499.997 / 1.2},
      {1251, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    const float p[2] = {c.x, c.y};
    EXPECT_NEAR(c.expected, AutoTargetScore(p, focus, ahead), 1e-5);
  }
  const float p[2] = {1000, 0};
  EXPECT_NEAR(0.767, AutoTargetScore(p, focus, ahead), 0.001);
}

TEST_F(AvSelectTest, CurrentTargetKeepsItsRoleForAFifthOfASecond) {
  Add(2, 1000, 0);
  CTestView *b = Add(3, 5000, 0);
  // Agent 3 stands at 5,000, beyond the range of 1,250, so agent 2 has no rival. No frame has run
  // yet: the option must choose a target at once.
  SelectSetScoreTargeting(true);
  EXPECT_EQ(2u, SelectGetAuto());
  // 425 ahead scores 5 % better: not enough right after the change.
  b->m_position[0] = 425;
  Frames(4, 0.001f);
  EXPECT_EQ(2u, SelectGetAuto());
  // Half a second passes here, more than the fifth of a second for which the holder is protected,
  // so the better score now wins.
  Frames(2, 0.25f);
  EXPECT_EQ(3u, SelectGetAuto());

  // Equal scores: the agent enumerated first keeps it.
  b->m_position[0] = 1000;
  Frames(2, 1);
  Frames(2, 1);
  EXPECT_EQ(2u, SelectGetAuto());

  // Looking away with nobody inside 168: no target without the fallback...
  SetCamera(-1, 0);
  Frames(2, 1);
  EXPECT_EQ(0u, SelectGetAuto());
  // ...and with it, the nearest inside 200.
  b->m_position[0] = 150;
  SelectSetNearestFallback(true);
  EXPECT_EQ(3u, SelectGetAuto());
}

TEST_F(AvSelectTest, TargetChangesCarryTheirSixWords) {
  CTestView *a = Add(2, 1000, 0), *b = Add(3, 5000, 0);
  SelectSetScoreTargeting(true);
  AvSelectSetTarget(2);  // manual = automatic: no second ring
  EXPECT_TRUE(a->GetFlags() & AV_FLAG_TARGETED);
  EXPECT_FALSE(a->GetFlags() & AV_FLAG_SECONDARY_TARGET);
  AvSelectSetTarget(3);
  EXPECT_TRUE(b->GetFlags() & AV_FLAG_TARGETED);
  EXPECT_FALSE(a->GetFlags() & AV_FLAG_TARGETED);
  EXPECT_TRUE(a->GetFlags() & AV_FLAG_SECONDARY_TARGET);
  AvSelectSetTargets(0, 3);
  EXPECT_FALSE(a->GetFlags() & (AV_FLAG_TARGETED | AV_FLAG_SECONDARY_TARGET));
  EXPECT_FALSE(b->GetFlags() & AV_FLAG_SECONDARY_TARGET);
  AvSelectSetTargets(0, 3);  // unchanged: no message

  // Each row is one message in the field order of UiMsgTargetsChanged. In the third, manual goes
  // from 2 to 3 and takes the primary role while the automatic target stays 2. In the last, manual
  // is cleared as automatic becomes 3, so the primary stays 3 and its changed word is 0.
  const uint32_t expected[][6] = {
      {2, 1, 2, 1, 0, 0},
      {2, 0, 2, 0, 2, 1},
      {3, 1, 2, 0, 3, 1},
      {3, 0, 3, 1, 0, 1},
  };
  // An assert, not an expect: the loop indexes four messages, and a fifth would mean the repeated
  // call was announced.
  ASSERT_EQ(4u, m_world.changes.size());
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const UiMsgTargetsChanged &m = m_world.changes[i];
    const uint32_t got[6] = {m.primary, m.primaryChanged, m.autoTarget,
                             m.autoChanged, m.manual, m.manualChanged};
    for (int w = 0; w < 6; ++w)
      EXPECT_EQ(expected[i][w], got[w]) << "word " << w;
  }
}

TEST_F(AvSelectTest, ForgottenCharacterComesBackOutsideOutposts) {
  Add(2, 100, 0);
  AvSelectSetTarget(2);
  RemoveChar(2);
  EXPECT_EQ(0u, SelectGetManual());
  Add(2, 100, 0);
  SelectRestoreRemembered(2);
  EXPECT_EQ(2u, SelectGetManual());

  // A later manual choice replaces the remembered one.
  Add(3, 100, 0);
  // Agent 2 is the manual target again and is remembered here; choosing 3 next must drop that
  // memory, or the restore would take the role back.
  RemoveChar(2);
  AvSelectSetTarget(3);
  Add(2, 100, 0);
  SelectRestoreRemembered(2);
  EXPECT_EQ(3u, SelectGetManual());

  m_world.outpost = true;
  RemoveChar(3);
  Add(3, 100, 0);
  SelectRestoreRemembered(3);
  EXPECT_EQ(0u, SelectGetManual());
}

TEST_F(AvSelectTest, HiddenUiSavesChoicesAndForgetsViewsThatGo) {
  CTestView *a = Add(2, 100, 0);
  Add(3, 200, 0);
  AvSelectSetTarget(2);
  AvSelectSetHighlight(3);
  // Hiding must reach SelectSuspend through the table entry set in SetUp; the test never calls it
  // directly.
  ManagerHideAll();
  EXPECT_EQ(0u, SelectGetManual());
  EXPECT_EQ(0u, SelectGetHighlight());
  EXPECT_FALSE(a->GetFlags() & AV_FLAG_TARGETED);
  AvSelectSetTarget(3);  // ignored while hidden
  EXPECT_EQ(0u, SelectGetManual());
  ManagerShowAll();
  EXPECT_EQ(2u, SelectGetManual());
  EXPECT_EQ(3u, SelectGetHighlight());

  // A saved target whose view goes while hidden is not brought back.
  ManagerHideAll();
  ManagerRemoveView(ManagerFindAgent(2));
  ManagerRemoveView(ManagerFindAgent(3));
  ManagerShowAll();
  EXPECT_EQ(0u, SelectGetManual());
  EXPECT_EQ(0u, SelectGetHighlight());
}

TEST_F(AvSelectTest, MarkerArtsBuildTheirLayers) {
  struct Case {
    uint32_t art;
    std::vector<uintptr_t> textures;
    std::vector<uint32_t> flags;
    std::vector<MapOverlayParam> params;
  } cases[] = {
      {0, {9091}, {18}, {{0, 6, 0.7853982f}}},
      {1, {9089, 9089}, {6, 6},
       {{0, 3, 0.25f}, {0, 5, 0.3333333f}, {1, 3, 0.25f}, {1, 5, 0.3333333f}, {1, 4, 1.5f}}},
      {2, {9089}, {2}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.art);
    // The fake appends overlays, so the list is emptied to let index 0 be the marker of this case.
    m_world.overlays.clear();
    EXPECT_TRUE(SelectMarkerCreate(40, c.art));
    ASSERT_EQ(1u, m_world.overlays.size());
    const FakeOverlay &o = m_world.overlays[0];
    EXPECT_EQ(40, o.radius);
    std::vector<uintptr_t> textures;
    for (HGrTexture t : o.textures)
      textures.push_back((uintptr_t)t);
    EXPECT_EQ(c.textures, textures);
    EXPECT_EQ(c.flags, o.flags);
    ASSERT_EQ(c.params.size(), o.params.size());
    for (size_t i = 0; i < c.params.size(); ++i) {
      EXPECT_EQ(c.params[i].layerIndex, o.params[i].layerIndex);
      EXPECT_EQ(c.params[i].param, o.params[i].param);
      // Compared without tolerance, so the marker code must pass exactly these float values.
      EXPECT_EQ(c.params[i].value, o.params[i].value);
    }
  }
  // Arts run from 0 to 2. The pattern is matched against the assertion's text, so renaming the
  // parameter breaks this check.
  EXPECT_DEATH(SelectMarkerCreate(40, SELECT_ART), "art < SELECT_ART");
}

}  // namespace
