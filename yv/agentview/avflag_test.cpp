#include "yv/agentview/avflag.h"

#include <gtest/gtest.h>

#include "base/rtl/log.h"
#include "yv/agentview/avcomposite.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

class AvFlagTest : public ::testing::Test {
protected:
  void SetUp() override {
    AvFlagServices s = {};
    s.modelFile = [](uint32_t flag) -> const char16_t * {
      static const char16_t *files[AV_FLAGS] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g", nullptr};
      return files[flag];
    };
    m_services = s;
    AvFlagSetServices(&m_services);
    const float world[4] = {-12288, -12288, 12288, 12288};
    ManagerInit(world);
    fake.groundAltitude = -40;
  }
  void TearDown() override {
    FlagShutdown();
    GhostsDestroyAll();
    TriggersClear();
    ManagerDestroy();
    AvFlagSetServices(nullptr);
  }

  AvFake fake;
  AvFlagServices m_services;
};

TEST_F(AvFlagTest, EachIndexHoldsOneGhostOnTheGround) {
  const float point[3] = {10, 20, 0};
  FlagSet(2, point);
  Ghost *first = FlagGetGhost(2);
  ASSERT_TRUE(first);
  EXPECT_EQ(-40, first->position[2]);
  FlagSet(4, point);
  FlagSet(2, point);  // replaces the first
  Ghost *second = FlagGetGhost(2);
  ASSERT_TRUE(second);
  EXPECT_EQ(nullptr, first->model);  // released
  uint32_t counts[3];
  GhostsGetCounts(counts);
  EXPECT_EQ(2u, counts[0]);

  // The ghost system ending a flag clears its slot alone.
  GhostEndAfter(second, 0);
  TriggersAdvance(0.01f);
  EXPECT_EQ(nullptr, FlagGetGhost(2));
  EXPECT_TRUE(FlagGetGhost(4));

  // Hidden UI: the old flag goes, no new one comes.
  ManagerHideAll();
  FlagSet(4, point);
  EXPECT_EQ(nullptr, FlagGetGhost(4));
  ManagerShowAll();

  FlagClear(99);  // ignored
  EXPECT_DEATH(FlagSet(AV_FLAGS, point), "flag < AV_FLAGS");
}

// The game view's own table names flag k by the archive's file
// AV_FLAG_MODEL_FIRST + k.
TEST_F(AvFlagTest, DefaultTableNamesTheFlagModelsOfTheArchive) {
  AvCompositeApi composite = AvCompositeDefaultApi();
  composite.archiveFileName = [](uint32_t id) -> const char16_t * {
    return id == AV_FLAG_MODEL_FIRST + 3 ? u"flag3" : nullptr;
  };
  AvSetCompositeApi(&composite);
  AvFlagSetServices(nullptr);
  const float point[3] = {10, 20, 0};
  FlagSet(3, point);
  EXPECT_TRUE(FlagGetGhost(3));
  FlagSet(2, point);  // the archive has no file for it
  EXPECT_EQ(nullptr, FlagGetGhost(2));
  EXPECT_EQ(nullptr, AvFlagServ().modelFile(AV_FLAGS));
  FlagShutdown();
  GhostsDestroyAll();
  AvSetCompositeApi(nullptr);
}

TEST_F(AvFlagTest, MissingModelShowsNoFlag) {
  const float point[3] = {10, 20, 0};
  FlagSet(7, point);
  EXPECT_EQ(nullptr, FlagGetGhost(7));
}

}  // namespace
