/*
 * Drives the view manager's free functions through a fake engine and checks the results: lookups,
 * nested hiding, area queries, rendering, ray picks and target cycling. The manager's state is
 * shared by these functions, so the base fixture starts it before a test and tears it down
 * afterwards. A test writes agent positions, models or ray settings into the fake, lets the
 * manager read them through an add, update or render, and then looks at returned pointers, view
 * flags or the calls the fake recorded. Positions changed after a view was added need
 * ManagerUpdate before a pick or target call can see them.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/log.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

constexpr float PI = 3.14159265f;

// The fake is a member, so it is built before SetUp and destroyed after TearDown; calls the
// manager makes while being destroyed still find it alive.
class AvManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Lower corner first, then upper corner, the same order as the area arrays used in the queries
    // below.
    const float world[4] = {-12288, -12288, 12288, 12288};
    ManagerInit(world);
  }
  void TearDown() override {
    ManagerDestroy();
    TriggersClear();
  }

  // A view of the type at (x, y) facing along x; with a model when asked.
  CTestView *Add(uint32_t agent, float x, float y, uint32_t type = AV_TYPE_CHAR,
                 float priority = 0, bool model = false) {
    // The point goes into the fake before the view is constructed, so the view can start out at
    // the right place without an update.
    fake.agents[agent].point = AgentPoint{x, y, 0, 0};
    auto *view = new CTestView(agent, type);
    view->priority = priority;
    if (model) {
      FakeModel *m = fake.NewModel();
      view->SetModel(AvFake::H(m));
      // Gives up the local handle once the view has been handed the model; tests go on using the
      // model through view->m_model.
      AvModel().close(AvFake::H(m));
    } else {
      // Without a model there is nothing to take bounds from, so a body of radius 20 is set by
      // hand. The pick distances below rest on it: a view at 870 is hit at 850.
      view->m_bounds[1] = AvBound{20, 100};
    }
    ManagerAddView(view);
    return view;
  }

  // Copies the result into a std::vector so that it can be compared in one go. The comparison
  // includes order, and the caller expects rising ids.
  std::vector<uint32_t> Enum(uint32_t mask) {
    TArray<uint32_t> ids;
    ManagerEnumAgents(mask, &ids);
    return std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count());
  }

  AvFake fake;
};

// A typed lookup gives null when the id exists with another type. Id 4 is a gap below the highest
// id and 1000 lies past the end; both must give null rather than a bad read.
TEST_F(AvManagerTest, LookupsByIdAndType) {
  CTestView *c = Add(3, 0, 0), *g = Add(5, 0, 0, AV_TYPE_GADGET), *i = Add(6, 0, 0, AV_TYPE_ITEM);
  EXPECT_EQ(ManagerFindAgent(3), c);
  EXPECT_EQ(ManagerFindChar(3), c);
  EXPECT_EQ(ManagerFindGadget(3), nullptr);
  EXPECT_EQ(ManagerFindGadget(5), g);
  EXPECT_EQ(ManagerFindItem(6), i);
  EXPECT_EQ(ManagerFindAgent(4), nullptr);
  EXPECT_EQ(ManagerFindAgent(1000), nullptr);
  EXPECT_EQ(Enum(AV_TYPE_CHAR | AV_TYPE_ITEM), (std::vector<uint32_t>{3, 6}));
  EXPECT_EQ(ManagerGetControlledAgent(), 0u);
  ManagerSetControlledAgent(9);  // no view: not controlled as far as views go
  EXPECT_EQ(ManagerGetControlledAgent(), 0u);
  ManagerSetControlledAgent(3);
  EXPECT_EQ(ManagerGetControlledAgent(), 3u);
}

// The view count is the highest id plus one, not the number of views. With 3, 7 and 9 it is 10;
// removing 7 leaves a gap and changes nothing, while removing 9 shrinks past that gap down to 3 +
// 1 = 4.
TEST_F(AvManagerTest, RemovingTheHighestIdShrinksTheArray) {
  Add(3, 0, 0);
  CTestView *seven = Add(7, 0, 0);
  CTestView *nine = Add(9, 0, 0);
  EXPECT_EQ(ManagerGetViewCount(), 10u);
  ManagerRemoveView(seven);
  EXPECT_EQ(ManagerGetViewCount(), 10u);
  ManagerRemoveView(nine);
  EXPECT_EQ(ManagerGetViewCount(), 4u);
  EXPECT_EQ(fake.forgotten, (std::vector<uint32_t>{7, 9}));
}

TEST_F(AvManagerTest, HidesNest) {
  CTestView *view = Add(1, 0, 0);
  ManagerSetAlwaysNameMask(AV_TYPE_CHAR);
  EXPECT_EQ(fake.Messages(UI_MSG_AGENT_TAG_ADD).size(), 1u);
  ManagerHideAll();
  ManagerHideAll();
  ManagerShowAll();
  // Two hides against one show leave one hide outstanding. The second hide sent no further tag
  // removal, hence the single message.
  EXPECT_FALSE(ManagerIsUiShown());
  EXPECT_TRUE(view->m_flags & AV_FLAG_UI_SUPPRESSED);
  EXPECT_EQ(fake.Messages(UI_MSG_AGENT_TAG_REMOVE).size(), 1u);

  // A view made while hidden stays quiet until the UI is back.
  size_t sent = fake.m_broadcasts.size();
  CTestView *late = Add(2, 0, 0);
  EXPECT_TRUE(late->m_flags & AV_FLAG_UI_SUPPRESSED);
  EXPECT_TRUE(late->m_flags & AV_FLAG_ALWAYS_NAME);
  EXPECT_EQ(fake.m_broadcasts.size(), sent);

  ManagerShowAll();
  EXPECT_TRUE(ManagerIsUiShown());
  EXPECT_FALSE(late->m_flags & AV_FLAG_UI_SUPPRESSED);
  // One tag from setting the mask on the first view, then one for each of the two views when the
  // UI came back: 1 + 2 = 3.
  EXPECT_EQ(fake.Messages(UI_MSG_AGENT_TAG_ADD).size(), 3u);
  // Suspension changes at the outermost hide and show, not at the nested ones.
  EXPECT_EQ(fake.suspends, (std::vector<bool>{true, false}));

  // A show without a hide is taken up by the next hide.
  ManagerShowAll();
  // The surplus show left the count one below even, so this hide brings it back to even and the UI
  // stays up; the next one hides it.
  ManagerHideAll();
  EXPECT_TRUE(ManagerIsUiShown());
  ManagerHideAll();
  EXPECT_FALSE(ManagerIsUiShown());
  ManagerShowAll();
}

// Setting a mask reaches views already present as well as those added later, and a mask of 0 takes
// the flag away again.
TEST_F(AvManagerTest, NameMasksFollowTheFilter) {
  CTestView *c = Add(1, 0, 0), *g = Add(2, 0, 0, AV_TYPE_GADGET);
  ManagerSetNearNameMask(AV_TYPE_GADGET);
  EXPECT_FALSE(c->m_flags & AV_FLAG_NEAR_NAME);
  EXPECT_TRUE(g->m_flags & AV_FLAG_NEAR_NAME);
  CTestView *g2 = Add(3, 0, 0, AV_TYPE_GADGET);
  EXPECT_TRUE(g2->m_flags & AV_FLAG_NEAR_NAME);
  ManagerSetNearNameMask(0);
  EXPECT_FALSE(g->m_flags & AV_FLAG_NEAR_NAME);
}

TEST_F(AvManagerTest, UpdateDrivesViewsAndFlushesCongestedQueues) {
  CTestView *c = Add(1, 0, 0), *g = Add(2, 0, 0, AV_TYPE_GADGET);
  fake.agents[1].point.x = 2000;
  // The fake's point was moved after the add; the update is what carries it into m_position and
  // into the area lookup below.
  ManagerUpdate(0.1f);
  EXPECT_EQ(c->m_position[0], 2000);
  // Nearness is measured from the focus point.
  EXPECT_FALSE(c->m_flags & AV_FLAG_NEAR);
  EXPECT_TRUE(g->m_flags & AV_FLAG_NEAR);
  float area[4] = {1900, -100, 2100, 100};
  TArray<uint32_t> ids;
  ManagerEnumAgentsInArea(area, AV_TYPE_CHAR | AV_TYPE_GADGET, &ids);
  ASSERT_EQ(ids.Count(), 1u);
  EXPECT_EQ(ids[0], 1u);

  // The queue is opened before the congested update so that the line logged during it can be read
  // back.
  LogQueue *log = LogQueueOpen(0);
  fake.congested = true;
  ManagerUpdate(0.1f);
  unsigned severity;
  const char16_t *line = LogQueueRead(log, &severity);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::u16string(line).find(u"Sequence queue congestion") != std::u16string::npos, true);
  EXPECT_EQ(severity, 2u);
  LogQueueClose(log);
  EXPECT_EQ(fake.previewShutdowns, 1);
  // Congestion shuts down the character view and leaves the gadget view alone.
  EXPECT_EQ(c->shutdowns, 1);
  EXPECT_EQ(g->shutdowns, 0);
}

TEST_F(AvManagerTest, AreaQueriesTakeEachViewOnce) {
  // A large view spans several cells.
  CTestView *big = Add(1, 768, 768);
  big->m_bounds[1].radius = 400;
  // The view was added with radius 20, so the new radius needs an update before the query. At 400
  // around 768 it covers 368 to 1168 on both axes, and would come up repeatedly if cells were
  // listed without removing duplicates.
  ManagerUpdate(0);
  Add(2, 5000, 5000);
  float area[4] = {0, 0, 1600, 1600};
  TArray<uint32_t> ids;
  ManagerEnumAgentsInArea(area, AV_TYPE_CHAR, &ids);
  ASSERT_EQ(ids.Count(), 1u);
  EXPECT_EQ(ids[0], 1u);
}

TEST_F(AvManagerTest, RenderStampsAndCountsEveryView) {
  CTestView *near = Add(1, 0, 0, AV_TYPE_CHAR, 0, true);
  CTestView *item = Add(2, 10, 0, AV_TYPE_ITEM, 0, true);
  FakeGrModel *gr = fake.NewGrModel();
  AvFake::M(near->m_model)->gr = gr;
  AvFake::M(item->m_model)->gr = fake.NewGrModel();
  ModelRenderList list;
  EXPECT_EQ(ManagerRender(0.1f, &list), 2u);
  EXPECT_EQ(list.Count(), 2u);
  // The stamp is a range in the output list: first index and number of entries. One model each
  // gives the ranges starting at 0 and 1.
  EXPECT_EQ(near->m_renderFirst, 0u);
  EXPECT_EQ(near->m_renderCount, 1u);
  EXPECT_EQ(item->m_renderFirst, 1u);
  EXPECT_EQ(gr->refs, 3);  // created, the manager's, the caller's
  // The list entries carry references owned by the caller, who must close them; that takes the
  // model from 3 references to 2.
  AvModel().grClose(list[0]);
  AvModel().grClose(list[1]);
  // A view in no visible cell is rendered culled.
  fake.cellVisibility = 0;
  ManagerRender(0.1f, nullptr);
  EXPECT_EQ(gr->refs, 2);
  // Destroying the manager drops its own reference and leaves the one from creation. TearDown
  // calls ManagerDestroy again, so a repeated call has to be harmless.
  ManagerDestroy();
  EXPECT_EQ(gr->refs, 1);
}

class AvPickTest : public AvManagerTest {
protected:
  // The ray runs along x at body height; the controlled gadget stands 1,000
  // along it, so that picks nearer than 900 are passed over.
  void SetUp() override {
    AvManagerTest::SetUp();
    fake.rayNear[2] = fake.rayFar[2] = -1;
    // The far point merely gives the direction; hits are found thousands of units beyond it.
    fake.rayFar[0] = 1;
    Add(1, 1000, 0, AV_TYPE_GADGET);
    ManagerSetControlledAgent(1);
  }

  // Renders a frame before picking, because picks and hover flags are tested against a drawn
  // frame. It does not update, so tests that move an agent do that first.
  CAgentView *Pick() {
    ManagerRender(0, nullptr);
    const float point[2] = {0, 0};
    return ManagerPickAgent(AV_TYPE_CHAR, point);
  }
};

// One step of priority adds 200 to the hit distance: 850 becomes 1,050 and clears the minimum of
// 900. The lowest score above the minimum wins, so 950 then beats 1,050. Terrain at 600 lies in
// front of both hits.
TEST_F(AvPickTest, PriorityMovesAHitPastTheMinimum) {
  CTestView *view = Add(2, 870, 0);  // hit at 850
  EXPECT_EQ(Pick(), nullptr);
  view->priority = 1;  // scores 1,050
  EXPECT_EQ(Pick(), view);
  CTestView *lower = Add(3, 970, 0);  // 950 above 900 wins
  EXPECT_EQ(Pick(), lower);
  // Beyond the terrain nothing is picked.
  fake.terrainDistance = 600;
  EXPECT_EQ(Pick(), nullptr);
}

TEST_F(AvPickTest, HoverFlagsFollowTheCursor) {
  // An offset of 15 is within the radius of 20, so the ray touches the body; 400 is well clear of
  // it.
  CTestView *view = Add(2, 2000, 15);
  Pick();
  EXPECT_TRUE(view->m_flags & AV_FLAG_HOVER);
  fake.agents[2].point.y = 400;
  ManagerUpdate(0);
  Pick();
  EXPECT_FALSE(view->m_flags & AV_FLAG_HOVER);
  ManagerSetFlag(AV_MANAGER_NO_HOVER);
  fake.agents[2].point.y = 15;
  ManagerUpdate(0);
  Pick();
  EXPECT_FALSE(view->m_flags & AV_FLAG_HOVER);
}

// The minimum of 900 does not apply to attached models, since a hit at 300 counts, but 15 is
// refused. A direct hit at 1,980 still beats the attached one at 300.
TEST_F(AvPickTest, AttachedModelsPickOnlyWithoutADirectHit) {
  CTestView *view = Add(2, 3000, 500, AV_TYPE_CHAR, 0, true);  // off the ray
  FakeGrModel *gr = fake.NewGrModel();
  AvFake::M(view->m_model)->gr = gr;
  gr->hitDistance = 300;
  EXPECT_EQ(Pick(), nullptr);  // not drawn as animated
  view->m_flags |= AV_FLAG_ANIMATED;
  EXPECT_EQ(Pick(), view);
  gr->hitDistance = 15;  // too near
  EXPECT_EQ(Pick(), nullptr);
  gr->hitDistance = 300;
  CTestView *direct = Add(3, 2000, 0);
  EXPECT_EQ(Pick(), direct);
}

// The gadget at the origin is left uncontrolled so that a test can choose; it never turns up as a
// target itself because the tests ask for characters.
class AvTargetTest : public AvManagerTest {
protected:
  void SetUp() override {
    AvManagerTest::SetUp();
    Add(1, 0, 0, AV_TYPE_GADGET);
  }
};

TEST_F(AvTargetTest, NothingWithoutAControlledView) {
  Add(2, 100, 0);
  EXPECT_EQ(ManagerTargetNearest(AV_TYPE_CHAR), nullptr);
  EXPECT_EQ(ManagerTargetNext(AV_TYPE_CHAR), nullptr);
}

// The limit lies between 4,400, which qualifies, and 4,600, which does not. Priority counts
// towards it: 4,400 + 750 = 5,150 is out even though the view is nearer than 4,600.
TEST_F(AvTargetTest, ScoresAboveTheLimitNeverQualify) {
  ManagerSetControlledAgent(1);
  Add(2, 4600, 0);
  Add(3, 4400, 0, AV_TYPE_CHAR, 1);  // 4,400 + 750
  EXPECT_EQ(ManagerTargetNearest(AV_TYPE_CHAR), nullptr);
  EXPECT_EQ(ManagerTargetNext(AV_TYPE_CHAR), nullptr);
  EXPECT_EQ(ManagerTargetPrevious(AV_TYPE_CHAR), nullptr);
  CTestView *in = Add(4, 4400, 0);
  EXPECT_EQ(ManagerTargetNearest(AV_TYPE_CHAR), in);
}

// The score is distance plus a small turn penalty, giving a 100, b 205 and c 310. Next climbs the
// scores and wraps to the lowest; Previous goes down.
TEST_F(AvTargetTest, NextAndPreviousWalkTheScores) {
  ManagerSetControlledAgent(1);
  CTestView *a = Add(2, 100, 0);
  CTestView *b = Add(3, 0, 200);  // 200 + 5 for the quarter turn
  CTestView *c = Add(4, -300, 0);  // 300 + 10 behind
  EXPECT_EQ(ManagerTargetNearest(AV_TYPE_CHAR), a);
  EXPECT_EQ(ManagerTargetNext(AV_TYPE_CHAR), b);
  EXPECT_EQ(ManagerTargetNext(AV_TYPE_CHAR), c);
  EXPECT_EQ(ManagerTargetNext(AV_TYPE_CHAR), a);  // wraps
  EXPECT_EQ(ManagerTargetNext(AV_TYPE_CHAR), b);
  EXPECT_EQ(ManagerTargetPrevious(AV_TYPE_CHAR), a);
  // A view that stops qualifying is dropped from the cycle.
  fake.agents[3].point.x = 9000;
  ManagerUpdate(0);
  EXPECT_EQ(ManagerTargetNext(AV_TYPE_CHAR), c);
  EXPECT_EQ(ManagerTargetNext(AV_TYPE_CHAR), a);
  // Removing the current view moves the cycle on.
  ManagerRemoveView(a);
  // With b out of range, c is what follows a, so it becomes the current target.
  EXPECT_EQ(ManagerTargetCurrent(), c);
  // Previous from a fresh mask takes the highest score first.
  ManagerTargetReset();
  fake.agents[3].point.x = 0;
  ManagerUpdate(0);
  EXPECT_EQ(ManagerTargetPrevious(AV_TYPE_CHAR), c);
  EXPECT_EQ(ManagerTargetPrevious(AV_TYPE_CHAR), b);
}

TEST_F(AvTargetTest, ScreenCycleWrapsAtTheEdge) {
  ManagerSetControlledAgent(1);
  // Moves the eye back so that the views at x 500 are 1,500 ahead of it. Screen order then follows
  // y: -300, 100, 600.
  fake.eye[0] = -1000;
  CTestView *left = Add(2, 500, -300);
  CTestView *mid = Add(3, 500, 100);
  CTestView *right = Add(4, 500, 600);
  Add(5, 500, 3000);  // off the screen
  // With no target yet, the first step right takes the view at y 100, not the leftmost one at
  // -300.
  EXPECT_EQ(ManagerTargetScreenRight(AV_TYPE_CHAR), mid);
  EXPECT_EQ(ManagerTargetScreenRight(AV_TYPE_CHAR), right);
  EXPECT_EQ(ManagerTargetScreenRight(AV_TYPE_CHAR), left);
  EXPECT_EQ(ManagerTargetScreenLeft(AV_TYPE_CHAR), right);
  EXPECT_EQ(ManagerTargetScreenLeft(AV_TYPE_CHAR), mid);
}

TEST_F(AvManagerTest, ControlledAgentAndMarker) {
  fake.player = 1;
  Add(1, 0, 0);
  Add(2, 0, 0);
  ManagerSetControlledAgent(1);
  EXPECT_FALSE(ManagerIsFollowingOther());
  ManagerSetControlledAgent(2);
  EXPECT_TRUE(ManagerIsFollowingOther());
  // The old agent is released before the new one is taken; the recorded order matters.
  EXPECT_EQ(fake.controlled, (std::vector<std::pair<uint32_t, bool>>{{1, true}, {1, false}, {2, true}}));

  // A marker the client does not know comes from the server: ignored.
  ManagerSetMarker(44);
  EXPECT_EQ(ManagerGetControlledAgent(), 2u);
  fake.markers[44] = {300, 400};
  fake.groundAltitude = 12;
  ManagerSetMarker(44);
  EXPECT_EQ(ManagerGetControlledAgent(), 0u);
  EXPECT_EQ(ManagerGetMarker(), 44u);
  float point[3];
  ManagerGetMarkerPoint(point);
  EXPECT_EQ(point[0], 300);
  EXPECT_EQ(point[2], 12);
  // Accepting a marker gives up the controlled agent, so marker and agent are not held together.
  EXPECT_EQ(fake.controlled.back(), (std::pair<uint32_t, bool>{2, false}));
}

TEST_F(AvManagerTest, AlertCounts) {
  EXPECT_FALSE(ManagerHasAlert());
  ManagerAlertAddRef();
  ManagerAlertAddRef();
  ManagerAlertRelease();
  EXPECT_TRUE(ManagerHasAlert());
  ManagerAlertRelease();
  EXPECT_FALSE(ManagerHasAlert());
  // The death check runs in a child process, so the count here stays at zero. Its pattern must
  // appear in the assertion output, which ties this test to the name s_refCountAlert.
  EXPECT_DEATH(ManagerAlertRelease(), "s_refCountAlert");
}

}  // namespace
