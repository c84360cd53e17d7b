/*
 * Runs a base agent view against a fake engine and checks what it shows, sends and owns. The tests
 * change the fake agent, model, eye or ground, call the view or the manager, then read the view's
 * fields and what the fake recorded. Because a view copies its agent's state when it is
 * constructed, the agent is set up before the view is made. The manager and the triggers are
 * shared by the whole process, so they are set up and cleared around each test. The fake's records
 * pile up within a test, so later checks compare with earlier counts.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "yv/agentview/agentview.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

constexpr float PI = 3.14159265f;

// The fake is a member, so it is constructed before SetUp and destroyed after TearDown. Whatever
// the manager calls while it shuts down still finds it.
class AvBaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    const float world[4] = {-12288, -12288, 12288, 12288};
    ManagerInit(world);
  }
  void TearDown() override {
    ManagerDestroy();
    TriggersClear();
  }

  // A view of agent 1 at angle `facing` with a model of its own.
  std::unique_ptr<CTestView> MakeView(float facing = 0, FakeModel **model = nullptr) {
    // The facing goes into the agent before the view exists, because the constructor reads it. Set
    // later, it would be a target to turn toward and not the starting angle.
    FakeAgent &agent = fake.agents[1];
    agent.facing[0] = std::cos(facing);
    agent.facing[1] = std::sin(facing);
    auto view = std::make_unique<CTestView>(1);
    FakeModel *m = fake.NewModel();
    view->SetModel(AvFake::H(m));
    // SetModel takes a reference of its own, so closing the creator's leaves the view as the only
    // owner with a count of 1.
    AvModel().close(AvFake::H(m));
    // The pointer handed back carries no reference. The fake keeps the record readable after its
    // count reaches 0, which the release test relies on.
    if (model)
      *model = m;
    return view;
  }

  AvFake fake;
};

TEST_F(AvBaseTest, ConstructionReadsTheAgent) {
  FakeAgent &agent = fake.agents[3];
  agent.point = AgentPoint{10, 20, 2, 0};
  agent.facing[0] = 0;
  agent.facing[1] = 0;  // taken as (1, 0)
  agent.move[0] = 4;
  CTestView view(3);
  EXPECT_EQ(view.m_position[0], 10);
  EXPECT_EQ(view.m_position[1], 20);
  EXPECT_EQ(view.m_plane, 2);
  EXPECT_EQ(view.m_velocity[0], 4);
  EXPECT_EQ(view.m_facing[0], 1);
  EXPECT_EQ(view.m_facing[1], 0);
  EXPECT_EQ(view.m_facingAngle, 0);
  EXPECT_EQ(view.m_opacity, 255);
  EXPECT_EQ(view.m_scale, 1);
  EXPECT_EQ(view.m_partitionNode.words[0], -1);
  EXPECT_FALSE(view.m_flags & AV_FLAG_UI_SUPPRESSED);
}

TEST_F(AvBaseTest, FacingTurnsTowardTheAgent) {
  // Large differences turn at 10 rad/s: 90 degrees in 1/60 s gives 0.167 rad. Small ones turn at
  // no less than 5 rad/s: 0.1 rad gives 0.083. Half a degree is reached at once. From 3.0 to -3.0
  // the short way is +0.283 rad, so the angle grows to 3.083 and does not fall through zero.
  struct Case {
    const char *name;
    float from, to, elapsed, expected;
    uint32_t flag;
  } cases[] = {
      {"half a degree snaps", 0, 0.5f * PI / 180, 1 / 60.0f, 0.5f * PI / 180,
       AV_FLAG_TURNING_POSITIVE},
      {"90 degrees turn at 10 rad/s", 0, PI / 2, 1 / 60.0f, 1 / 6.0f, AV_FLAG_TURNING_POSITIVE},
      {"0.1 rad turns at the minimum 5 rad/s", 0, 0.1f, 1 / 60.0f, 5 / 60.0f,
       AV_FLAG_TURNING_POSITIVE},
      {"negative turn", 0, -PI / 2, 1 / 60.0f, -1 / 6.0f, AV_FLAG_TURNING_NEGATIVE},
      {"a long step stops at the target", 0, 0.1f, 1.0f, 0.1f, AV_FLAG_TURNING_POSITIVE},
      {"the short way across pi", 3.0f, -3.0f, 1 / 60.0f, 3.0f + 5 / 60.0f,
       AV_FLAG_TURNING_POSITIVE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto view = MakeView(c.from);
    // The agent turns only now, after the view has taken `from` as its own angle.
    fake.agents[1].facing[0] = std::cos(c.to);
    fake.agents[1].facing[1] = std::sin(c.to);
    EXPECT_TRUE(view->UpdateFacing(c.elapsed));
    EXPECT_NEAR(view->m_facingAngle, c.expected, 2e-6f);
    EXPECT_NEAR(view->m_facing[0], std::cos(c.expected), 2e-6f);
    EXPECT_NEAR(view->m_facing[1], std::sin(c.expected), 2e-6f);
    EXPECT_EQ(view->m_flags & (AV_FLAG_TURNING_POSITIVE | AV_FLAG_TURNING_NEGATIVE), c.flag);
  }
  // The across-pi case turned past pi and wrapped.
  auto view = MakeView(3.1f);
  fake.agents[1].facing[0] = std::cos(-3.1f);
  fake.agents[1].facing[1] = std::sin(-3.1f);
  // The short way from 3.1 to -3.1 is 0.083 rad, and 0.1 s at 5 rad/s allows 0.5, so the turn
  // completes. The result is stored as -3.1, not as 3.183, so the angle stays within pi on either
  // side.
  view->UpdateFacing(0.1f);
  EXPECT_NEAR(view->m_facingAngle, -3.1f, 1e-5f);
  // Once the view faces the target, the call reports no change and drops both turning flags.
  EXPECT_FALSE(view->UpdateFacing(0.1f));
  EXPECT_FALSE(view->m_flags & (AV_FLAG_TURNING_POSITIVE | AV_FLAG_TURNING_NEGATIVE));
}

TEST_F(AvBaseTest, UpdateQueriesGroundOnlyWhenNeeded) {
  FakeModel *model;
  fake.groundAltitude = 50;
  auto view = MakeView(0, &model);
  EXPECT_EQ(view->m_position[2], 49);  // one unit above the ground
  // The counts start here, because making the view and giving it a model have already queried the
  // ground and placed the model.
  int queries = fake.groundQueries, placed = model->placed;

  // Standing still on plane 0: nothing to do.
  view->Update(0.1f);
  view->Update(0.1f);
  EXPECT_EQ(fake.groundQueries, queries);
  EXPECT_EQ(model->placed, placed);

  // Moving: the velocity is smoothed and the ground and model follow.
  fake.agents[1].point.x = 30;
  fake.agents[1].move[0] = 100;
  view->Update(0.1f);
  // The velocity goes only halfway from 0 to the agent's 100 on the first moving update.
  EXPECT_EQ(view->m_velocity[0], 50);
  EXPECT_EQ(fake.groundQueries, queries + 1);
  EXPECT_EQ(model->placed, placed + 1);
  EXPECT_EQ(model->position[0], 30);
  // Stopping clears the velocity once.
  view->Update(0.1f);
  // The agent's move is still 100 here. What counts as stopping is that its point did not change
  // since the last update.
  EXPECT_EQ(view->m_velocity[0], 0);
  view->Update(0.1f);
  // One placement came from the move and one from the stop. The third update, with nothing left to
  // change, adds none.
  EXPECT_EQ(model->placed, placed + 2);

  // Off plane 0 a failed ground query is retried every frame.
  fake.agents[1].point = AgentPoint{40, 0, 3, 0};
  fake.groundFound = false;
  view->Update(0.1f);  // moves onto plane 3, where the query fails
  // Counted after the update that changes the plane, so the two queries expected below come only
  // from standing still with a failed query.
  queries = fake.groundQueries;
  view->Update(0.1f);
  view->Update(0.1f);
  EXPECT_EQ(fake.groundQueries, queries + 2);
  EXPECT_TRUE(view->m_flags & AV_FLAG_GROUND_FAILED);
  EXPECT_EQ(view->m_position[2], 49);  // the last good level stays
}

TEST_F(AvBaseTest, FadeByCameraDistance) {
  // The opacity falls in a straight line from 4,750 to 5,000. At 4,800, 200 of the 250 units
  // remain, a factor of 0.8: 255 becomes 204, and a cap of 128 becomes 102.4, kept as 102.
  struct Case {
    const char *name;
    float distance;
    uint8_t maxOpacity;
    bool cinematic, keep;
    uint32_t expected;
  } cases[] = {
      {"near", 1000, 255, false, false, 255},
      {"at the fade start", 4750, 255, false, false, 255},
      {"4,800 away", 4800, 255, false, false, 204},
      {"4,800 away, capped", 4800, 128, false, false, 102},
      {"at 5,000", 5000, 255, false, false, 0},
      {"beyond 5,000", 5001, 255, false, false, 0},
      {"cinematic lifts the cap", 1000, 128, true, false, 255},
      {"kept opacity in a cinematic", 1000, 128, true, true, 128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeModel *model;
    auto view = MakeView(0, &model);
    view->SetMaxOpacity(c.maxOpacity);
    view->SetKeepOpacity(c.keep);
    if (c.cinematic)
      ManagerSetFlag(AV_MANAGER_CINEMATIC);
    fake.eye[0] = c.distance;
    // With the eye at the view's own height, the distance is the x offset alone.
    fake.eye[2] = view->m_position[2];
    view->UpdateFade();
    // The manager outlives the loop pass, so the flag is cleared before the next case can see it.
    ManagerClearFlag(AV_MANAGER_CINEMATIC);
    EXPECT_EQ(view->m_opacity, c.expected);
    EXPECT_EQ(model->opacity, c.expected);
  }
}

TEST_F(AvBaseTest, SetModelTakesBoundsScaleAndOpacity) {
  FakeModel *model = fake.NewModel();
  model->radius[1] = 30;
  model->top[1] = 10;
  model->bottom[1] = -90;
  CTestView view(0);
  // Scale and opacity are set while there is no model, so SetModel has to carry both over to the
  // one it receives.
  view.SetScale(2, false);
  view.m_opacity = 100;
  view.SetModel(AvFake::H(model));
  EXPECT_EQ(model->refs, 2);
  EXPECT_EQ(view.m_bounds[1].radius, 60);
  // The model reaches from 10 to -90, which is 100 high, and the scale of 2 makes it 200.
  EXPECT_EQ(view.m_bounds[1].height, 200);
  EXPECT_EQ(model->opacity, 100u);
  view.SetScale(0, true);  // 0 is 1
  // The bounds are worked out again from the model's own radius of 30, not from the 60 already
  // scaled.
  EXPECT_EQ(view.m_bounds[1].radius, 30);
  EXPECT_EQ(model->scale, 1);
  view.SetModel(nullptr);
  // SetModel(nullptr) drops the view's reference at once, unlike ReleaseModel, which leaves the
  // closing to the next manager update.
  EXPECT_EQ(model->refs, 1);
}

TEST_F(AvBaseTest, ReleasedModelClosesAtTheNextUpdate) {
  FakeModel *model;
  auto view = MakeView(0, &model);
  EXPECT_EQ(model->refs, 1);
  view->ReleaseModel();
  EXPECT_EQ(model->refs, 1);
  ManagerUpdate(0.01f);
  EXPECT_EQ(model->refs, 0);
  // The first release already took the model away from the view, so a second one hits the
  // assertion.
  EXPECT_DEATH(view->ReleaseModel(), "m_model");
}

TEST_F(AvBaseTest, BasisTiltsWithTheGround) {
  // A slope of 45 degrees along x. Up is negative z, so the upright vector is (0, 0, -1).
  const float s = std::sqrt(0.5f);
  fake.groundNormal[0] = s;
  fake.groundNormal[1] = 0;
  fake.groundNormal[2] = -s;
  FakeModel *model;
  auto view = MakeView(0, &model);
  // Upright unless asked.
  EXPECT_EQ(model->up[2], -1);
  view->SetGroundAligned(true);
  EXPECT_NEAR(model->up[0], s, 1e-6f);
  EXPECT_NEAR(model->up[2], -s, 1e-6f);
  // Forward is the facing (1, 0, 0) laid onto the slope. It becomes (s, 0, s), at a right angle to
  // up, since s*s - s*s is 0.
  EXPECT_NEAR(model->forward[0], s, 1e-6f);
  EXPECT_NEAR(model->forward[2], s, 1e-6f);
  view->SetGroundAligned(false);
  EXPECT_EQ(model->up[2], -1);

  // The file's own tilt keeps only the slope along the facing: facing y
  // across an x slope stays upright.
  model->headerFlags = 0x8;
  fake.agents[1].facing[0] = 0;
  fake.agents[1].facing[1] = 1;
  // A full second covers the quarter turn of 1.57 rad even at the lowest rate of 5 rad/s.
  view->UpdateFacing(1);
  view->Update(0);
  EXPECT_NEAR(model->up[0], 0, 1e-6f);
  EXPECT_NEAR(model->up[2], -1, 1e-6f);
}

TEST_F(AvBaseTest, HitTestMeetsTheCylinder) {
  auto view = MakeView();  // radius 20, height 100, standing at z -1
  // The body spans z -1 to -101. The level ray starts at x -100 and meets the surface at x -20,
  // hence 80, and a limit of 70 ends before it. A vertical ray counts as a miss even along the
  // axis.
  struct Case {
    const char *name;
    float origin[3], dir[3], distance;
    bool hit;
    float expected;
  } cases[] = {
      {"level ray through the body", {-100, 0, -50}, {1, 0, 0}, 1000, true, 80},
      {"passes beside", {-100, 30, -50}, {1, 0, 0}, 1000, false, 0},
      {"nearer than the distance only", {-100, 0, -50}, {1, 0, 0}, 70, false, 0},
      {"above the top", {-100, 0, -200}, {1, 0, 0}, 1000, false, 0},
      {"below the feet", {-100, 0, 50}, {1, 0, 0}, 1000, false, 0},
      {"vertical ray", {0, 0, -500}, {0, 0, 1}, 1000, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // HitTest writes the hit distance back through the pointer, so it gets a copy.
    float d = c.distance;
    EXPECT_EQ(view->HitTest(c.origin, c.dir, &d), c.hit ? 1u : 0u);
    if (c.hit) {
      EXPECT_NEAR(d, c.expected, 1e-3f);
    }
  }
  view->m_opacity = 0;
  float d = 1000, origin[3] = {-100, 0, -50}, dir[3] = {1, 0, 0};
  EXPECT_EQ(view->HitTest(origin, dir, &d), 0u);
}

TEST_F(AvBaseTest, CursorCylinderWidensWithSlope) {
  auto view = MakeView();
  float origin[3] = {-1000, 25, -50}, dir[3] = {1, 0, 0};
  // 25 to the side of a radius-20 body, 1,000 away.
  EXPECT_FALSE(view->HitTestCylinderRay(origin, dir, 5000, 0));
  // With no slope the ray misses the radius by 5. The slope widens the reach with distance, so the
  // same ray now hits, but not when the limit of 500 ends before the body.
  EXPECT_TRUE(view->HitTestCylinderRay(origin, dir, 5000, 0.125f));
  EXPECT_FALSE(view->HitTestCylinderRay(origin, dir, 500, 0.125f));
  float vertical[3] = {0, 0, 1};
  EXPECT_DEATH(view->HitTestCylinderRay(origin, vertical, 5000, 0), "denom");
}

TEST_F(AvBaseTest, NameTagMessagesFollowTheFlags) {
  auto view = MakeView();
  view->SetFlag(AV_FLAG_TARGETED, true);
  auto adds = fake.Messages(UI_MSG_AGENT_TAG_ADD);
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0].tag.agent, 1u);
  EXPECT_EQ(adds[0].tag.kind, -5);
  EXPECT_EQ(adds[0].tag.full, 1u);
  EXPECT_EQ(adds[0].tag.colour, 0xFF00FF00);
  EXPECT_EQ(adds[0].tag.extra, 7u);

  // Only the hover bit on a targeted view: nothing changes for the tag.
  view->SetFlag(AV_FLAG_HOVER, true);
  // This counts broadcasts of all kinds, so the hover bit may not cause even an unrelated message.
  EXPECT_EQ(fake.m_broadcasts.size(), 1u);

  // Highlighting changes the kind and carries the secondary record.
  view->SetFlag(AV_FLAG_HIGHLIGHTED, true);
  auto updates = fake.Messages(UI_MSG_AGENT_TAG_UPDATE);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].tag.kind, -4);
  EXPECT_EQ(updates[0].tag.highlighted, 0x100u);
  EXPECT_EQ(updates[0].tag.secondaryColour, 0xFF0000FFu);

  // Three flags cleared in one call give a single removal.
  view->SetFlag(AV_FLAG_HIGHLIGHTED | AV_FLAG_TARGETED | AV_FLAG_HOVER, false);
  auto removes = fake.Messages(UI_MSG_AGENT_TAG_REMOVE);
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(removes[0].value, 1u);

  // Shown for nearness only: the near colour, not full.
  view->SetFlag(AV_FLAG_NEAR_NAME, true);
  view->SetFlag(AV_FLAG_NEAR, true);
  adds = fake.Messages(UI_MSG_AGENT_TAG_ADD);
  // The list still holds the first add from the top of the test, so the new one is at index 1.
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[1].tag.full, 0u);
  EXPECT_EQ(adds[1].tag.colour, 0xFF008000);
  // Greyed items never show for nearness alone.
  view->SetFlag(AV_FLAG_NO_NEAR_NAME, true);
  EXPECT_EQ(fake.Messages(UI_MSG_AGENT_TAG_REMOVE).size(), 2u);
  // A view that goes away with a shown tag takes it down.
  view->SetFlag(AV_FLAG_ALWAYS_NAME, true);
  view.reset();
  EXPECT_EQ(fake.Messages(UI_MSG_AGENT_TAG_REMOVE).size(), 3u);
}

TEST_F(AvBaseTest, MarkersFollowHighlightAndTarget) {
  FakeModel *model;
  auto view = MakeView(0, &model);
  view->SetHighlighted(true);
  EXPECT_EQ(fake.markersOpen, 1);
  EXPECT_EQ(fake.lastMarkerArt, 2u);
  ASSERT_EQ(model->effects.size(), 1u);
  EXPECT_EQ(model->effects[0], 5u);
  view->SetTargeted(true);
  // The target's marker replaces the highlight's instead of joining it, so one stays open.
  EXPECT_EQ(fake.markersOpen, 1);
  view->SetHighlighted(false);  // the target keeps its marker
  EXPECT_EQ(fake.markersOpen, 1);
  EXPECT_TRUE(model->effects.empty());
  view->SetHighlighted(true);
  view->SetTargeted(false);  // back to the highlight's marker
  EXPECT_EQ(fake.markersOpen, 1);
  EXPECT_TRUE(view->m_flags & AV_FLAG_HIGHLIGHTED);
  view.reset();
  EXPECT_EQ(fake.markersOpen, 0);
}

TEST_F(AvBaseTest, FloatingTextsNeedAVisibleView) {
  auto view = MakeView();
  view->SendFloatingText(2, u"hit", 0xFFFFFF00, 8, 3);
  view->SendFloatingSkill(12, 40, 5, 1);
  // The option is global and is put back at once. It changes only word7 of the skill message, from
  // 1 to 2.
  AvSetSkillTextOption(true);
  view->SendFloatingSkill(12, 40, 5, 1);
  AvSetSkillTextOption(false);
  view->SendFloatingEvent(u"event", 0xFFFFFF00, 9, 2);
  auto texts = fake.Messages(UI_MSG_AGENT_FLOATING_TEXT);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].floating.word1, 2u);
  EXPECT_EQ(texts[0].floating.word3, 0xFFFFFF00u);
  EXPECT_EQ(texts[0].floating.word4, 8u);
  EXPECT_EQ(texts[0].floating.word5, 3u);
  auto values = fake.Messages(UI_MSG_AGENT_FLOATING_VALUE);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].floating.word4, 7u);
  EXPECT_EQ(values[0].floating.word6, 12u);
  EXPECT_EQ(values[0].floating.word7, 1u);
  EXPECT_EQ(values[1].floating.word7, 2u);
  EXPECT_EQ(values[0].floating.word8, 5u);
  EXPECT_EQ(values[0].floating.word9, 40u);
  auto events = fake.Messages(UI_MSG_AGENT_FLOATING_EVENT);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].floating.word1, 2u);
  EXPECT_EQ(events[0].floating.word4, 9u);

  // Three reasons to stay silent are tried alone, each undone before the next: an eye too far off,
  // an opacity cap of 1, which is not zero but still too faint, and a hidden UI.
  size_t sent = fake.m_broadcasts.size();
  fake.eye[0] = 5001;
  view->SendFloatingValue(1, 2, 0);
  fake.eye[0] = 0;
  view->SetMaxOpacity(1);
  view->SendFloatingValue(1, 2, 0);
  view->SetMaxOpacity(255);
  ManagerHideAll();
  view->SendFloatingValue(1, 2, 0);
  ManagerShowAll();
  EXPECT_EQ(fake.m_broadcasts.size(), sent);
  EXPECT_DEATH(view->SendFloatingText(0, nullptr, 0, 0, 0), "text");
}

TEST_F(AvBaseTest, BodyPointFromActionPointsWhenAnimated) {
  FakeModel *model;
  auto view = MakeView(0, &model);
  model->actionPoints[0x55] = {ModelVec3{{1, 2, 3}}, ModelVec3{{4, 5, 6}}};
  float out[3];
  view->GetBodyPoint(0x55, out);
  EXPECT_EQ(out[2], view->m_position[2] - 50);  // not animated: the body centre
  view->m_flags |= AV_FLAG_ANIMATED;
  view->GetBodyPoint(0x55, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
  // This point was not given to the model, so the body centre answers, half of the height of 100
  // above the feet.
  view->GetBodyPoint(0x66, out);
  EXPECT_EQ(out[2], view->m_position[2] - 50);
}

TEST_F(AvBaseTest, DestroyingASelectedViewIsAFault) {
  // The whole setup sits inside the death statement. It runs in a child process, so the selection
  // and the leaked views do not reach the fixture of the parent. View 2 is the only other
  // character, so targeting the nearest from agent 1 selects it.
  EXPECT_DEATH(
      {
        CTestView *view = new CTestView(2);
        ManagerAddView(view);
        fake.agents[1] = FakeAgent{};
        CTestView *origin = new CTestView(1);
        ManagerAddView(origin);
        ManagerSetControlledAgent(1);
        ManagerTargetNearest(AV_TYPE_CHAR);
        delete view;
      },
      "!m_selectLink.IsLinked\\(\\)");
}

}  // namespace
