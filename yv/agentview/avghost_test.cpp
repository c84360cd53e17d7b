/*
 * Drives ghosts through creation, following and ending on fake models, and checks the model calls,
 * reference counts and list sizes that result. Most tests step time with Frame, which advances the
 * ghosts and then the trigger clock, so a ghost that ends in a frame is still in the destroying
 * list when the frame returns. Count reads the three list sizes by index: 0 active, 1 destroying,
 * 2 free. Ghosts and triggers are global, so the fixture clears them between tests.
 */
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "yv/agentview/agentview.h"
#include "yv/agentview/avmodelfake_test.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
const float ORIGIN[3] = {0, 0, 0};

class AvGhostTest : public ::testing::Test {
protected:
  void SetUp() override {
    const float world[4] = {-12288, -12288, 12288, 12288};
    ManagerInit(world);
    TriggersResetClock();
  }
  // Ghosts go first: releasing them cancels their triggers and returns their action records while
  // the clock and the record pools still exist.
  void TearDown() override {
    GhostsDestroyAll();
    ManagerDestroy();
    TriggersClear();
    CharPoolsDestroy();
  }

  // An effect model with sequences 5 (1 s) and two of 7 (2.5 s, 3 s).
  FakeModel *Effect() {
    // The test keeps the reference from NewModel, so refs reads 2 while one ghost is alive on the
    // model and 1 once it has ended.
    FakeModel *m = fake.NewModel();
    m->sequences = {{5, 1.0f}, {7, 2.5f}, {7, 3.0f}};
    return m;
  }

  // One frame: the ghosts first (the destroy list empties), then the clock.
  void Frame(float elapsed, ModelRenderList *list = nullptr) {
    GhostsAdvance(elapsed, list);
    TriggersAdvance(elapsed);
  }

  uint32_t Count(uint32_t which) {
    uint32_t counts[3];
    GhostsGetCounts(counts);
    return counts[which];
  }

  AvFake fake;
};

TEST_F(AvGhostTest, DurationZeroLivesTheFirstSequence) {
  FakeModel *model = Effect();
  Ghost *ghost = GhostCreate(AvFake::H(model), 7, 0, ORIGIN, 0);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(model->refs, 2);
  ASSERT_EQ(model->playedIndex.size(), 1u);
  // Id 7 first occurs at index 1, and duration 0 adds the play-once flag, giving 6.
  EXPECT_EQ(model->playedIndex[0], (std::pair<uint32_t, uint32_t>{1, 6}));
  Frame(2.4f);
  EXPECT_EQ(Count(0), 1u);
  // The total is now 2.6 s, past the 2.5 s of that sequence. The ghost is destroyed by the clock,
  // after this frame's GhostsAdvance, so it is still counted as destroying.
  Frame(0.2f);
  EXPECT_EQ(Count(0), 0u);
  EXPECT_EQ(Count(1), 1u);
  EXPECT_EQ(model->refs, 1);
}

TEST_F(AvGhostTest, SequenceChoiceAndPlayFlags) {
  struct Case {
    const char *name;
    uint32_t sequence;
    float duration;
    uint32_t index, flags;
  } cases[] = {
      {"a missing id plays the first", 6, 5, 0, 2},
      {"a set duration switches", 5, 5, 0, 2},
      {"a missing id lives the first's length", 99, 0, 0, 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeModel *model = Effect();
    GhostCreate(AvFake::H(model), c.sequence, c.duration, ORIGIN, 0);
    ASSERT_EQ(model->playedIndex.size(), 1u);
    EXPECT_EQ(model->playedIndex[0], (std::pair<uint32_t, uint32_t>{c.index, c.flags}));
  }
  // The last one lived sequence 5's second.
  Frame(1.01f);
  EXPECT_EQ(Count(0), 2u);
}

TEST_F(AvGhostTest, EndlessGhostEndsOnlyWhenAsked) {
  FakeModel *model = Effect();
  Ghost *ghost = GhostCreate(AvFake::H(model), 5, INF, ORIGIN, 0);
  // An infinite duration sets no trigger at all, which is why even a step of a million seconds
  // leaves the ghost alive.
  EXPECT_EQ(TriggersPending(), 0u);
  Frame(1e6f);
  EXPECT_EQ(Count(0), 1u);
  // The delay counts from this call: alive after 0.4 s, gone after 0.6 s.
  GhostEndAfter(ghost, 0.5f);
  Frame(0.4f);
  EXPECT_EQ(Count(0), 1u);
  Frame(0.2f);
  EXPECT_EQ(Count(0), 0u);
}

TEST_F(AvGhostTest, EmittersDelayTheFinalDestroy) {
  FakeModel *plain = Effect(), *sparks = Effect();
  sparks->effectTime = 0.5f;
  GhostCreate(AvFake::H(plain), 5, 1, ORIGIN, 0);
  Ghost *lingering = GhostCreate(AvFake::H(sparks), 5, 1, ORIGIN, 0);
  ModelRenderList list;
  Frame(1.0f, &list);
  // Without emitters the ghost went in the same dispatch.
  EXPECT_EQ(Count(0), 1u);
  EXPECT_EQ(Count(1), 1u);
  EXPECT_EQ(plain->refs, 1);
  // The second model still has 0.5 s of effect time, so its ghost stays active with the flag set
  // and a final trigger due at 1.5 s.
  EXPECT_TRUE(lingering->flags & GHOST_FLAG_DESTROYING);
  Frame(0.3f, &list);
  // Still drawn at this point, but with the flag that is passed for a ghost in its final phase.
  EXPECT_EQ(sparks->renderFlags.back(), 0x10u);
  EXPECT_EQ(Count(0), 1u);
  Frame(0.3f, &list);
  EXPECT_EQ(Count(0), 0u);
  EXPECT_EQ(sparks->refs, 1);
}

TEST_F(AvGhostTest, DestroyedGhostIsReusedFromTheNextFrame) {
  Ghost *first = GhostCreate(AvFake::H(Effect()), 5, 1, ORIGIN, 0);
  GhostDestroy(first);
  // The first ghost is still in the destroying list and must not be handed out again, so a new one
  // is allocated.
  Ghost *second = GhostCreate(AvFake::H(Effect()), 5, 1, ORIGIN, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(Count(1), 1u);
  // Zero time is enough: it is the call that moves the ghost to the free list, not the clock.
  GhostsAdvance(0, nullptr);
  EXPECT_EQ(Count(1), 0u);
  EXPECT_EQ(Count(2), 1u);
  Ghost *third = GhostCreate(AvFake::H(Effect()), 5, 1, ORIGIN, 0);
  EXPECT_EQ(third, first);
  EXPECT_EQ(Count(0), 2u);
}

int s_callbacks;
// Ends the ghost from inside its own callback, the case for which GhostCallback looks at the model
// again afterwards.
void EndItself(Ghost *ghost) {
  ++s_callbacks;
  GhostDestroy(ghost);
}
void CountCallback(Ghost *) {
  ++s_callbacks;
}

TEST_F(AvGhostTest, DestroyCallbackRunsAtTheStart) {
  s_callbacks = 0;
  FakeModel *model = Effect();
  // Leaves a second of effect time, so that the start and the final destroy fall in different
  // frames and a second callback would show.
  model->effectTime = 1;
  Ghost *ghost = GhostCreate(AvFake::H(model), 5, 1, ORIGIN, 0);
  ghost->destroyCallback = CountCallback;
  Frame(1);
  EXPECT_EQ(s_callbacks, 1);
  Frame(1);
  EXPECT_EQ(s_callbacks, 1);  // not again at the final destroy
  // A callback that ends the ghost itself.
  ghost = GhostCreate(AvFake::H(model), 5, 1, ORIGIN, 0);
  ghost->destroyCallback = EndItself;
  Frame(1);
  EXPECT_EQ(s_callbacks, 2);
  EXPECT_EQ(Count(0), 0u);
  // The model still reports effect time, yet no final trigger may be queued for a ghost that has
  // already ended.
  EXPECT_EQ(TriggersPending(), 0u);
  EXPECT_EQ(model->refs, 1);
}

TEST_F(AvGhostTest, FollowsFacesAndBeams) {
  FakeModel *bodyModel = fake.NewModel(), *targetModel = fake.NewModel();
  fake.agents[1].point = AgentPoint{100, 200, 0, 0};
  fake.agents[1].facing[0] = 0;
  fake.agents[1].facing[1] = 1;
  fake.agents[2].point = AgentPoint{100, 500, 0, 0};
  auto *body = new CTestView(1), *target = new CTestView(2);
  body->SetModel(AvFake::H(bodyModel));
  target->SetModel(AvFake::H(targetModel));
  ManagerAddView(body);
  ManagerAddView(target);

  // Follows the body's centre and its facing.
  FakeModel *model = Effect();
  Ghost *ghost = GhostCreateAtAgent(AvFake::H(model), 5, INF, 1, GHOST_FLAG_CENTER_ON_BODY);
  // The height comes from half the view's body height, with up being negative z.
  EXPECT_EQ(model->position[2], -51);
  GhostFollowAgent(ghost, 1);
  fake.agents[1].point.x = 150;
  // The ghost reads the view, not the agent, so the view has to take in the new point first.
  body->Update(0);
  GhostsAdvance(0, nullptr);
  EXPECT_EQ(model->position[0], 150);
  EXPECT_EQ(model->position[2], -51);
  EXPECT_EQ(model->forward[1], 1);

  // Faces another agent.
  FakeModel *facing = Effect();
  Ghost *facer = GhostCreate(AvFake::H(facing), 5, INF, ORIGIN, 0);
  GhostFaceAgent(facer, 2);
  GhostsAdvance(0, nullptr);
  // From the origin to (100, 500) the length is about 509.9, so the x part is about 0.196.
  EXPECT_NEAR(facing->forward[0], 100 / std::sqrt(100 * 100 + 500 * 500.0f), 1e-6f);
  // Also stops the facing of agent 2; otherwise the next advance would turn the ghost back.
  GhostSetFacing(facer, std::array<float, 2>{-1, 0}.data());
  GhostsAdvance(0, nullptr);
  EXPECT_EQ(facing->forward[0], -1);

  // A beam between two animated views' action points.
  FakeModel *beamModel = Effect();
  beamModel->attachId = 0x77;
  // The attach id has to match the key here. The target's model gets no such point, so the far end
  // of the beam falls back to its body centre, (100, 500, -51).
  bodyModel->actionPoints[0x77] = {ModelVec3{{1, 2, 3}}};
  body->m_flags |= AV_FLAG_ANIMATED;
  target->m_flags |= AV_FLAG_ANIMATED;  // no point of its own: its body centre
  Ghost *beam = GhostCreate(AvFake::H(beamModel), 5, INF, ORIGIN, 0);
  GhostFollowAgent(beam, 1);
  GhostBeamTo(beam, 2);
  GhostsAdvance(0, nullptr);
  EXPECT_EQ(beamModel->shader[1][0], 1);
  EXPECT_EQ(beamModel->shader[1][2], 3);
  EXPECT_EQ(beamModel->shader[2][1], 500);
  EXPECT_EQ(beamModel->shader[2][2], -51);
  // The beam's ends are in the shader parameters; the model itself stands at the followed view's x
  // of 150.
  EXPECT_EQ(beamModel->position[0], 150);

  // Without its target the beam sits on the body's action point.
  ManagerRemoveView(target);
  GhostsAdvance(0, nullptr);
  EXPECT_EQ(beamModel->position[0], 1);
  EXPECT_EQ(beamModel->position[2], 3);
}

TEST_F(AvGhostTest, WaterEffectsSitOnTheWater) {
  fake.agents[1].point = AgentPoint{10, 20, 0, 0};
  fake.waterAltitude = -30;
  ManagerAddView(new CTestView(1));
  Ghost *ghost = GhostCreate(AvFake::H(Effect()), 5, INF, ORIGIN, GHOST_FLAG_WATER_EFFECT);
  GhostFollowAgent(ghost, 1);
  EXPECT_EQ(GhostFindWater(1), ghost);
  EXPECT_EQ(GhostFindWater(2), nullptr);
  GhostsAdvance(0, nullptr);
  EXPECT_EQ(ghost->position[0], 10);
  // Half a unit above the water altitude of -30, whatever the agent's own height.
  EXPECT_EQ(ghost->position[2], -30.5f);
  GhostEndAfter(ghost, 1);
  // The ghost has another second to live, but it can no longer be found as the agent's water
  // effect.
  EXPECT_EQ(GhostFindWater(1), nullptr);
  EXPECT_DEATH(GhostCreate(AvFake::H(Effect()), 5, 1, ORIGIN,
                           GHOST_FLAG_WATER_EFFECT | GHOST_FLAG_CENTER_ON_BODY),
               "GHOST_FLAG_CENTER_ON_BODY");
}

TEST_F(AvGhostTest, SequenceChangeTriggerPlaysItsRecords) {
  FakeModel *model = Effect();
  Ghost *ghost = GhostCreate(AvFake::H(model), 5, INF, ORIGIN, 0);
  CTrigger *trigger =
      TriggerCreateWithCallback(TRIGGER_TYPE_SEQUENCE_CHANGE, 0.5f, 0, ghost, GhostCallback);
  // Linked by hand, as AddTrigger does inside the ghost code, so that the callback can unlink it
  // and GhostDestroy can cancel it.
  ghost->triggers.Link(trigger, LIST_LINK_BEFORE, nullptr);
  for (uint32_t sequence : {7u, 5u}) {
    ActionChar *record = ActionCharAlloc();
    record->code = ACTION_GHOST_CHANGE_SEQUENCE;
    record->payload[0] = sequence;
    trigger->m_actions.Link(record, LIST_LINK_BEFORE, nullptr);
  }
  Frame(0.5f);
  ASSERT_EQ(model->playedId.size(), 2u);
  EXPECT_EQ(model->playedId[0], (std::pair<uint32_t, uint32_t>{7, 0}));
  EXPECT_EQ(model->playedId[1], (std::pair<uint32_t, uint32_t>{5, 0}));
  // A sequence change takes its own trigger off the ghost, and an infinite ghost has no life
  // timer, so the list is empty.
  EXPECT_EQ(ghost->triggers.Head(), nullptr);

  // Destroying a ghost frees the records still waiting on its triggers.
  trigger = TriggerCreateWithCallback(TRIGGER_TYPE_SEQUENCE_CHANGE, 0.5f, 0, ghost, GhostCallback);
  ghost->triggers.Link(trigger, LIST_LINK_BEFORE, nullptr);
  // The record's code is left unset: it is freed with the ghost and never reaches the check on the
  // code.
  trigger->m_actions.Link(ActionCharAlloc(), LIST_LINK_BEFORE, nullptr);
  GhostDestroy(ghost);
  EXPECT_EQ(TriggersPending(), 0u);

  // Not linked to the ghost, so nothing but the last line cancels it. The death test runs in a
  // child process, which leaves the trigger still pending in this one.
  CTrigger *wrong = TriggerCreateWithCallback(3, 0, 0, ghost, GhostCallback);
  EXPECT_DEATH(TriggersAdvance(0), "TRIGGER_TYPE_GHOST_DESTROY_START");
  TriggerCancel(wrong);
}

TEST_F(AvGhostTest, GhostsFromFiles) {
  // The fake refuses to preload this name. The same name with the load flag succeeds, because that
  // path does not ask for a preload.
  EXPECT_EQ(GhostCreateFromFile(u"!loading", 5, 1, ORIGIN, 0), nullptr);
  Ghost *loaded = GhostCreateFromFile(u"!loading", 5, 1, ORIGIN, GHOST_FLAG_LOAD_FILE);
  ASSERT_NE(loaded, nullptr);
  FakeModel *model = AvFake::M(loaded->model);
  // One reference, the ghost's own: the handle made while loading has been closed.
  EXPECT_EQ(model->refs, 1);
  EXPECT_EQ(model->layer, 2);
  EXPECT_EQ(model->createFlags, 2u);
  Ghost *alt = GhostCreateFromFile(u"spark", 5, 1, ORIGIN, GHOST_FLAG_CREATE_FLAGS_10);
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(AvFake::M(alt->model)->createFlags, 10u);
  GhostDestroy(loaded);
  EXPECT_EQ(model->refs, 0);
}

TEST_F(AvGhostTest, RenderListGrowsWithDrawnGhosts) {
  FakeModel *model = Effect();
  ModelRenderList list;
  GhostCreate(AvFake::H(model), 5, INF, ORIGIN, 0);
  EXPECT_FALSE(GhostsAdvance(0, &list));
  // Without a graphics model the fake adds nothing to the list, so the first call reports false
  // although the ghost was updated.
  model->gr = fake.NewGrModel();
  EXPECT_TRUE(GhostsAdvance(0, &list));
  EXPECT_EQ(list.Count(), 1u);
}

}  // namespace
