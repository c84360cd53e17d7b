// Character views made through the agent-view API with the composites
// installed: a player's appearance and its composite record give a
// composite model, equipment reaches its slots, and the composite goes
// with the view.
#include "yv/composite/view/cpsview.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/model/mdlfixture_test.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"
#include "yv/composite/view/cpsviewchar_test.h"

namespace {

using cpsviewtest::Appearance;

// Profession 1 of group 0 has every body asset for both sexes; 11 and 12
// are armour pieces, geometry 100 i for sex 0 and 100 i + 5 for sex 1.
const char VIEW_DATA[] = R"(c.build([{
    (1, 1): [1], (1, 11): [2], (1, 10): [3], (1, 13): [4], (1, 12): [5],
    (1, 3): [6], (1, 4): [7], (1, 5): [8], (1, 6): [9], (1, 9): [10]}, {}, {}],
  [(0, {})] + [(c.word(t, 1), {0: 100 * i, 5: 100 * i + 5}) for i, t in
    [(1, 1), (2, 11), (3, 10), (4, 13), (5, 12), (6, 3), (7, 4), (8, 5), (9, 6), (10, 9)]] + [
  (c.word(15, 1), {0: 1100, 5: 1105}),
  (c.word(16, 1, 0x4000), {0: 1200, 5: 1205}),
  ]))";

constexpr uint32_t PLAYER = 5, AGENT = 3;
constexpr uint32_t PLAYER_CLASS = 0x30000000;  // class ids of players
constexpr uint32_t ARMOUR = 500;  // composite id 11, a torso piece
constexpr uint32_t SWORD = 600;   // a linked model, type 2

std::vector<uint32_t> s_record;  // agent 4's composite record, when set
uint32_t s_recordItem = 0;

class CompositeViewTest : public cpstest::Fixture {
protected:
  cpstest::FakeServices m_services;
  PropContext *m_prop = nullptr;
  AvCompositeApi m_api;
  CompositeViewClients m_clients = {};
  const AvServices *m_previousAgents = nullptr;

  void SetUp() override {
    Fixture::SetUp();
    if (!m_archive)
      return;
    m_services.Install();
    Data(VIEW_DATA);
    cpstest::FakeServices::items[ARMOUR] = {11, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE};
    cpstest::FakeServices::items[SWORD] = {0x7010, 2, 0, 0, 0, 0};
    Store(0x7010, mdltest::Bloated(R"({"skeleton": null})"));
    m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_prop);
    TimeContextStart(1, 0);
    cpsviewtest::SetPlayer(PLAYER, AGENT, Appearance(1, 0));

    // The agents stand at the origin on flat ground; neither the agent layer
    // nor a map runs here.
    static const AvServices AGENTS = [] {
      AvServices s = AvDefaultServices();
      s.agentGetPosition = [](AgentPoint *point, uint32_t) { *point = AgentPoint{}; };
      s.agentGetFacing = [](float facing[2], uint32_t) {
        facing[0] = 1;
        facing[1] = 0;
      };
      s.agentGetMoveDirection = [](float direction[2], uint32_t) {
        direction[0] = direction[1] = 0;
      };
      s.mapQueryAltitude = [](float, float, int32_t, float, float *altitude, float normal[3]) {
        *altitude = 0;
        normal[0] = normal[1] = 0;
        normal[2] = -1;
        return true;
      };
      s.mapGetWaterAltitude = [] { return 1e9f; };
      s.mapQueryTerrainIntersect = [](const float *, const float *, float *) { return false; };
      s.mapCellVisibility = [](const float *) { return 1u; };
      return s;
    }();
    m_previousAgents = AvSetServices(&AGENTS);
    CompositeViewInstall(true);
    // The preferences are not loaded here.
    m_api = AvComposite();
    m_api.fullStylePreferred = [] { return false; };
    AvSetCompositeApi(&m_api);
    s_record.clear();
    s_recordItem = 0;
    CompositeViewClients c = {};
    c.agentRecord = [](uint32_t agent, uint32_t *record) {
      if (agent != 4 || s_record.empty())
        return false;
      *record = s_record[0];
      return true;
    };
    c.agentEquipModel = [](uint32_t agent, uint32_t slot) {
      return agent == 4 && slot == 3 ? s_recordItem : 0u;
    };
    c.agentEquipDye = [](uint32_t, uint32_t slot) { return slot == 3 ? 0x21u : 0u; };
    m_clients = CompositeViewSetClients(c);
    AvLoadMap();
  }
  void TearDown() override {
    if (!m_archive)
      return;
    AvUnloadMap();
    EXPECT_EQ(CompositeCount(), 0u);
    CompositeViewSetClients(m_clients);
    CompositeViewInstall(false);
    AvSetServices(m_previousAgents);
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
    m_services.Restore();
    Fixture::TearDown();
  }
  static CICompositePlayer *OnlyPlayer() {
    EXPECT_EQ(CompositeCount(), 1u);
    return dynamic_cast<CICompositePlayer *>(CompositeFirst());
  }
  static std::vector<uint32_t> Geometry(const CICompositePlayer *p) {
    return std::vector<uint32_t>(p->m_geometryIds, p->m_geometryIds + p->m_geometryCount);
  }
  // A frame of the agent view with its render pass up to the views.
  static void Frame() {
    AvUpdate(0.05f);
    AvApiServ().renderBefore(0.05f, nullptr);
  }
};

TEST_F(CompositeViewTest, PlayerViewShowsItsAppearanceAndEquipment) {
  AvCreateCharEx(AGENT, PLAYER_CLASS | PLAYER, PLAYER);
  CCharView *view = AvFindCharView(AGENT);
  ASSERT_TRUE(view && view->GetModel());
  CICompositePlayer *p = OnlyPlayer();
  ASSERT_TRUE(p);
  EXPECT_EQ(HandleGetObject(view->GetModel(), MODEL_KEY), HandleGetObject(p->m_model, MODEL_KEY));
  EXPECT_EQ(p->GetProfession(), 1u);
  // Another player's composite outside game maps is drawn at half size.
  EXPECT_EQ(p->m_resolution, 1u);
  EXPECT_EQ(CompositePendingCount(), 1u);
  Frame();
  EXPECT_EQ(CompositePendingCount(), 0u);
  EXPECT_EQ(Geometry(p), std::vector<uint32_t>({200, 400, 600, 800, 900, 700}));

  // Armour replaces the torso; a weapon is linked as a model of its slot.
  AvCharQueueEquip(AGENT, 3, ARMOUR);
  AvCharQueueEquip(AGENT, 0, SWORD);
  Frame();
  Frame();
  EXPECT_EQ(Geometry(p), std::vector<uint32_t>({200, 400, 1100, 800, 900, 700}));
  EXPECT_EQ(m_api.getSlotItem(view->Composite(), 3), ARMOUR);
  HModel sword = m_api.getSlotModel(view->Composite(), 0);
  EXPECT_TRUE(sword);
  HandleCloseSafe(sword);

  AvCharQueueUnequip(AGENT, 3);
  Frame();
  Frame();
  EXPECT_EQ(Geometry(p), std::vector<uint32_t>({200, 400, 600, 800, 900, 700}));

  AvDestroyChar(AGENT);
  EXPECT_EQ(CompositeCount(), 0u);
}

TEST_F(CompositeViewTest, PreferenceGivesOtherPlayersFullResolution) {
  m_api.fullStylePreferred = [] { return true; };
  AvCreateCharEx(AGENT, PLAYER_CLASS | PLAYER, PLAYER);
  CICompositePlayer *p = OnlyPlayer();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->m_resolution, 0u);
  AvDestroyChar(AGENT);
}

TEST_F(CompositeViewTest, CompositeRecordAndItsEquipmentMakeTheBody) {
  s_record = {Appearance(1, 1)};
  s_recordItem = 11 | (7u << 16);
  AvCreateCharEx(4, PLAYER_CLASS | 9, 9);
  CICompositePlayer *p = OnlyPlayer();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->m_sex, 1u);
  EXPECT_EQ(p->m_componentItem[3].m_id, 11u);
  Frame();
  EXPECT_EQ(Geometry(p), std::vector<uint32_t>({305, 505, 1105, 805, 905, 705}));
  AvDestroyChar(4);
  EXPECT_EQ(CompositeCount(), 0u);
}

TEST_F(CompositeViewTest, UnknownPlayerKeepsItsModelAndMonstersGetTheirClass) {
  // No player of that agent: no composite, nothing to release.
  AvCreateCharEx(6, PLAYER_CLASS | 12, 12);
  EXPECT_EQ(CompositeCount(), 0u);
  AvDestroyChar(6);

  cpstest::FakeServices::classes[0x20000007] = {0, 0x7100, 0};
  AvCreateChar(7, 0x20000007);
  EXPECT_EQ(CompositeCount(), 1u);
  EXPECT_TRUE(dynamic_cast<CICompositeMonster *>(CompositeFirst()));
  AvDestroyChar(7);
  EXPECT_EQ(CompositeCount(), 0u);
}

// Only composite items have a model of the composites; the server may
// name any item (a thrown weapon, an item on the ground).
TEST_F(CompositeViewTest, ItemModelsAreThoseOfCompositeItems) {
  HModel armour = AvComposite().itemModel(ARMOUR);
  EXPECT_NE(armour, nullptr);
  HandleCloseSafe(armour);
  for (uint32_t item : {SWORD, 999u, 0u}) {
    SCOPED_TRACE(item);
    EXPECT_EQ(AvComposite().itemModel(item), nullptr);
  }
}

}  // namespace
