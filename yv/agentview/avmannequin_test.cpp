/*
 * Checks the mannequin module against a fake service table and fake models, so no real composite
 * is built. The fixture installs lambdas that record each composite, item and file request in a
 * world object, and the tests read that record beside the fake models' position, scale and
 * reference counts. One test follows a single index through placing, creating, moving and
 * releasing; the other covers the drawing range and the shutdown.
 */
#include "yv/agentview/avmannequin.h"

#include <vector>

#include <gtest/gtest.h>

#include "yv/agentview/avmodelfake_test.h"

namespace {

struct MannequinWorld {
  int composites = 0;  // open
  std::vector<std::vector<uint32_t>> items;  // per composite made: item, dye, flags
  std::vector<uint32_t> requested;
  std::vector<FakeModel *> models;
};
// The service entries are plain function pointers, so their lambdas cannot capture the fixture and
// reach its world through this pointer.
MannequinWorld *s_world;

class AvMannequinTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_world = &m_world;
    AvMannequinServices s = {};
    s.createPlayer = [](uint32_t, const float position[3], HModel *model) {
      FakeModel *m = AvFake::Get().NewModel();
      memcpy(m->position, position, 12);
      s_world->models.push_back(m);
      *model = AvFake::H(m);
      s_world->items.emplace_back();
      ++s_world->composites;
      // The size after the append makes handles start at 1; a 0 would read as a failed create.
      return (HHandle)(uintptr_t)s_world->items.size();
    };
    s.setItem = [](HHandle, uint32_t item, uint32_t dye, uint32_t flags) {
      // The handle is ignored: items go to the newest composite, which holds because a create
      // dresses its composite before another is made.
      s_world->items.back().insert(s_world->items.back().end(), {item, dye, flags});
    };
    s.requestFiles = [](uint32_t count, const uint32_t *items) {
      s_world->requested.assign(items, items + count);
    };
    s.release = [](HHandle) { --s_world->composites; };
    m_services = s;
    AvMannequinSetServices(&m_services);
  }
  void TearDown() override {
    // Shutdown releases through the fake table, which counts in s_world, so the table and the
    // pointer may only be reset afterwards.
    AvMannequinShutdown();
    AvMannequinSetServices(nullptr);
    s_world = nullptr;
  }

  AvFake fake;
  MannequinWorld m_world;
  AvMannequinServices m_services;
};

TEST_F(AvMannequinTest, DressedAtItsPlaceAndMovedOnlyByTheNextCreate) {
  const float at[3] = {100, 200, -5}, facing[2] = {0, 1};
  AvMannequinPlace(3, at, facing);
  const uint32_t items[2] = {11, 12}, dyes[2] = {7, 8}, dyeFlags[2] = {0x40, 0x41};
  AvMannequinCreate(3, 0x1234, 2, items, dyes, dyeFlags);
  ASSERT_EQ(1u, m_world.models.size());
  FakeModel *first = m_world.models[0];
  EXPECT_EQ((std::vector<uint32_t>{11, 7, 0x40, 12, 8, 0x41}), m_world.items[0]);
  EXPECT_EQ((std::vector<uint32_t>{11, 12}), m_world.requested);
  EXPECT_EQ(100, first->position[0]);
  EXPECT_EQ(1, first->forward[1]);
  EXPECT_EQ(2.5f, first->scale);
  ASSERT_EQ(1u, first->playedId.size());
  EXPECT_EQ(MANNEQUIN_SEQUENCE, first->playedId[0].first);
  EXPECT_EQ(0u, first->playedId[0].second);

  const float moved[3] = {300, 0, 0};
  AvMannequinPlace(3, moved, facing);
  // Placing again must leave the standing model where it was.
  EXPECT_EQ(100, first->position[0]);
  AvMannequinCreate(3, 0x1234, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(0, first->refs);  // the old model went with its composite
  EXPECT_EQ(1, m_world.composites);
  EXPECT_EQ(300, m_world.models[1]->position[0]);

  AvMannequinRelease(3);
  AvMannequinRelease(40);  // empty
  EXPECT_EQ(0, m_world.composites);
  EXPECT_EQ(nullptr, AvMannequinGetModel(3));
  EXPECT_DEATH(AvMannequinPlace(MANNEQUIN_MAX, at, facing), "index < 64");
}

TEST_F(AvMannequinTest, OnlyThoseWithin5000AreDrawn) {
  const float facing[2] = {1, 0};
  // The second and third places lie exactly 5,000 away, one along an axis and one as a 3-4-5
  // triangle, and must both stay undrawn.
  const float places[][3] = {{4999, 0, 0}, {5000, 0, 0}, {3000, 4000, 0}, {0, 0, 0}};
  for (uint32_t i = 0; i < 4; ++i) {
    AvMannequinPlace(i, places[i], facing);
    AvMannequinCreate(i, 1, 0, nullptr, nullptr, nullptr);
  }
  // Also leaves slot 4 null, so the render loop meets an empty slot and a slot without a model.
  AvMannequinPlace(5, places[3], facing);  // placed, never made
  const float point[3] = {0, 0, 0};
  AvMannequinRender(point, nullptr);
  const bool drawn[4] = {true, false, false, true};
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(drawn[i], !m_world.models[i]->renderFlags.empty()) << i;

  // TearDown shuts down once more, then with an empty array.
  AvMannequinShutdown();
  EXPECT_EQ(0, m_world.composites);
  for (FakeModel *m : m_world.models)
    EXPECT_EQ(0, m->refs);
}

}  // namespace
