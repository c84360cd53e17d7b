/*
 * Runs gadget and item views against fake models and stubbed services, then checks flags, played
 * sequences, sounds, projectiles and broadcasts. The fixture installs its service tables before
 * ManagerInit, and the stubs record into one GadgetWorld that the tests read back. Time moves when
 * a test calls TriggersAdvance, so a check on either side of an event time brackets the moment it
 * takes effect. Loot links the two kinds of view: an item dropped for an agent stays hidden until
 * that agent's gadget opens or its loot is shown.
 */
#include "yv/agentview/avgadget.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/log.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avcomposite.h"
#include "yv/agentview/avitem.h"
#include "yv/agentview/avmodelfake_test.h"

namespace {

struct Projectile {
  std::u16string file;
  float target[3];
  float flightTime;
};

// Shared between a test and the stubs. The stubs append to projectiles, sounds and pickedUp and
// set dropEffect; the tests fill live and items and switch dropAnimated, which has to happen
// before the call that makes a stub read them.
struct GadgetWorld {
  std::vector<Projectile> projectiles;
  std::vector<std::u16string> sounds;
  std::vector<uintptr_t> pickedUp;
  std::vector<uint32_t> live;
  std::map<uint32_t, AvItemInfo> items;
  bool dropAnimated = false;
  FakeModel *dropEffect = nullptr;
};
// The stub lambdas capture nothing, so they reach the running test's world through this pointer.
// SetUp sets it first and TearDown clears it last, so it is valid for as long as the stubs are
// installed.
GadgetWorld *s_world;

class AvGadgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_world = &m_world;
    m_log = LogQueueOpen(0);
    m_composite = AvComposite();
    // Archive 500 is the one the Gadget helper and the API test put in their records; another id
    // gets no file name.
    m_composite.archiveFileName = [](uint32_t id) -> const char16_t * {
      return id == 500 ? u"gadget" : nullptr;
    };
    AvSetCompositeApi(&m_composite);
    m_api = AvApiServ();
    m_api.agentExists = [](uint32_t agent) {
      return std::count(s_world->live.begin(), s_world->live.end(), agent) != 0;
    };
    // Keeps the target by value, because the pointer need not outlive the call. The start position
    // is not recorded, so no test can check it.
    m_api.projectileCreate = [](HModel, const char16_t *file, const float *, const float *target,
                                float flightTime, uint32_t) {
      s_world->projectiles.push_back({file, {target[0], target[1], target[2]}, flightTime});
    };
    m_api.soundPlay3d = [](const char16_t *file, uint32_t, const float *) -> HHandle {
      s_world->sounds.push_back(file);
      return nullptr;
    };
    m_api.itemViewFlags = AvItemViewFlags;
    AvApiSetServices(&m_api);
    m_char = AvCharServ();
    // Effect 9 resolves to "bolt", which is how the launch test can tell that the effect id passed
    // to FireProjectile was looked up.
    m_char.effectFile = [](uint32_t id) -> const char16_t * {
      return id == 9 ? u"bolt" : nullptr;
    };
    AvCharSetServices(&m_char);
    AvItemServices items = {};
    items.info = [](uint32_t item, AvItemInfo *out) {
      auto it = s_world->items.find(item);
      if (it == s_world->items.end())
        return false;
      *out = it->second;
      return true;
    };
    items.applyDye = [](HGrTexture, uint32_t) {};
    // Style 254 gives a different name from the other styles, so a tag that reads "theirs" shows
    // which style the view asked for.
    items.name = [](uint32_t, uint32_t style) -> const char16_t * {
      return style == 254 ? u"theirs" : u"mine";
    };
    items.displayName = [](uint32_t) -> const char16_t * { return u"shown"; };
    items.ownerText = [](const char16_t *, uint32_t) -> const char16_t * { return u"owned"; };
    items.agentIsChar = [](uint32_t) { return true; };
    // The two sounds differ so that a test can tell a pick-up ("lift") from a landing ("thud").
    items.sound = [](uint32_t, bool pickUp) -> const char16_t * {
      return pickUp ? u"lift" : u"thud";
    };
    items.markerFile = []() -> const char16_t * { return u"marker"; };
    items.dropEffectFile = []() -> const char16_t * { return u"drop"; };
    m_items = items;
    AvItemSetServices(&m_items);
    m_services = AvServ();
    m_services.broadcast = [](uint32_t message, void *payload) {
      if (message == UI_MSG_ITEM_PICKED_UP)
        s_world->pickedUp.push_back((uintptr_t)payload);
    };
    AvSetServices(&m_services);
    // Drop effects play one sequence 0 of half a second when asked.
    m_model = AvModel();
    // Keeps the create function that was in force, so the wrapper below can call through to it. It
    // is static because the wrapper captures nothing.
    s_create = m_model.create;
    m_model.create = [](const char16_t *file, const float *position, uint32_t flags) {
      HModel h = s_create(file, position, flags);
      // Without dropAnimated the effect model keeps no sequence 0 and the item shows without a
      // falling phase. With it, the sequence lasts 0.5 s and the model is remembered, so the test
      // can look at its link and its references.
      if (file && std::u16string(file) == u"drop" && s_world->dropAnimated) {
        AvFake::M(h)->sequences.push_back({0, 0.5f});
        s_world->dropEffect = AvFake::M(h);
      }
      return h;
    };
    AvSetModelApi(&m_model);
    const float world[4] = {-12288, -12288, 12288, 12288};
    ManagerInit(world);
    // Differs from the z of 0 that the tests pass in, so a height taken from the ground can be
    // told from one taken from the caller.
    fake.groundAltitude = -30;
  }
  // The manager goes first, while the service tables and s_world are still in place for whatever
  // its views call on the way out.
  void TearDown() override {
    ManagerDestroy();
    ItemModuleShutdown();
    TriggersClear();
    CharPoolsDestroy();
    AvItemSetServices(nullptr);
    AvCharSetServices(nullptr);
    AvApiSetServices(nullptr);
    AvSetCompositeApi(nullptr);
    LogQueueClose(m_log);
    s_world = nullptr;
  }

  // Reading takes lines out of the queue, so they are kept in m_lines. A second call can then
  // still find a line that the first call read past, as the two checks on the launch warnings
  // need.
  bool Logged(const std::u16string &text) {
    unsigned severity;
    while (const char16_t *line = LogQueueRead(m_log, &severity))
      m_lines.push_back(line);
    for (const std::u16string &line : m_lines)
      if (line.find(text) != std::u16string::npos)
        return true;
    return false;
  }

  // A gadget whose model has the given sequences, each with its execute
  // event at the time (< 0: none).
  CGadgetView *Gadget(uint32_t agent, std::vector<std::pair<uint32_t, float>> sequences,
                      uint8_t scale = 100, uint32_t state = 0x2) {
    fake.agents[agent].point = AgentPoint{100, 0, 0, 0};
    AvGadgetRecord record = {500, state, scale, 77};
    auto *view = static_cast<CGadgetView *>(AvGadgetCreateView(agent, &record));
    FakeModel *m = AvFake::M(view->GetModel());
    // Events are keyed by the sequence's index in the model, not by its id, so the list is sorted
    // first and both tables are filled in the same loop. The caller may give the pairs in any
    // order.
    std::sort(sequences.begin(), sequences.end());
    for (uint32_t i = 0; i < sequences.size(); ++i) {
      m->sequences.push_back({sequences[i].first, 1.0f});
      // A negative time leaves the sequence without an event, as with the idle sequence of the
      // chest.
      if (sequences[i].second >= 0)
        m->events[i] = {{1, sequences[i].second}};
    }
    // The model is complete before the manager gets the view, so the view does not meet a
    // half-filled sequence list there.
    ManagerAddView(view);
    return view;
  }

  CItemView *Item(uint32_t agent, uint32_t item) {
    // Adds a default entry just for an unknown item id, so a test that has set its own info keeps
    // it. The agent id names the view in the world and the item id its kind: Item(10, 1) is agent
    // 10 showing item 1.
    if (!m_world.items.count(item))
      m_world.items[item] = AvItemInfo{0, 3, false, u"thing", 0};
    auto *view = static_cast<CItemView *>(AvItemCreateView(agent, item));
    ManagerAddView(view);
    return view;
  }

  AvFake fake;
  GadgetWorld m_world;
  LogQueue *m_log = nullptr;
  std::vector<std::u16string> m_lines;
  AvCompositeApi m_composite;
  AvApiServices m_api;
  AvCharServices m_char;
  AvItemServices m_items;
  AvServices m_services;
  AvModelApi m_model;
  static inline HModel (*s_create)(const char16_t *, const float *, uint32_t) = nullptr;
};

TEST_F(AvGadgetTest, ChestLootWaitsHiddenUntilTheChestOpens) {
  CGadgetView *chest = Gadget(2, {{GADGET_SEQ_OPEN, 0.5f}, {GADGET_SEQ_IDLE, -1}});
  FakeModel *chestModel = AvFake::M(chest->GetModel());
  EXPECT_EQ(GADGET_SEQ_IDLE, chestModel->playedId.back().first);
  // The drop is announced before the item's view exists. That order is what ties item 10 to agent
  // 2 and makes the view start hidden.
  ItemDropped(10, 2);
  CItemView *loot = Item(10, 1);
  EXPECT_FALSE(loot->GetFlags() & ITEM_VIEW_SHOWN);
  ModelRenderList list;
  EXPECT_EQ(0u, loot->Render(0, 0.1f, &list));

  chest->Open(0);
  EXPECT_TRUE(chest->GetFlags() & GADGET_FLAG_OPEN);
  ASSERT_EQ(1u, chestModel->playedIndex.size());
  EXPECT_EQ(7u, chestModel->playedIndex[0].second);
  // The open event lies at 0.5 s: after 0.4 s the loot is still hidden, and after 0.4 + 0.2 = 0.6
  // s it shows.
  TriggersAdvance(0.4f);
  EXPECT_FALSE(loot->GetFlags() & ITEM_VIEW_SHOWN);
  TriggersAdvance(0.2f);
  EXPECT_TRUE(loot->GetFlags() & ITEM_VIEW_SHOWN);
  // The fake drop effect has no sequence 0: the item shows at once, with
  // its marker and its sound.
  EXPECT_EQ(std::vector<std::u16string>{u"thud"}, m_world.sounds);

  // A character's loot drops with the animation when it dies.
  m_world.dropAnimated = true;
  fake.agents[3].point = AgentPoint{0, 0, 0, 0};
  ManagerAddView(new CTestView(3));
  // Agent 3 has a plain test view and no open sequence, so its loot waits for the explicit
  // ItemShowLoot call.
  ItemDropped(12, 3);
  CItemView *dropped = Item(12, 1);
  ItemShowLoot(3);
  ASSERT_TRUE(m_world.dropEffect);
  FakeModel *itemModel = AvFake::M(dropped->GetModel());
  // While the effect plays, the item's model hangs on the effect's model. The sound count is still
  // 1, since the landing sound waits for the end.
  EXPECT_EQ(m_world.dropEffect, itemModel->parent);
  EXPECT_EQ((uint32_t)ITEM_DROP_ATTACH, itemModel->linkAttach);
  EXPECT_EQ(1u, m_world.sounds.size());
  // 0.6 s passes the effect's 0.5 s: the item is detached, the effect model loses its last
  // reference and the second "thud" is heard.
  TriggersAdvance(0.6f);
  EXPECT_EQ(nullptr, itemModel->parent);
  EXPECT_EQ(0, m_world.dropEffect->refs);
  EXPECT_EQ(2u, m_world.sounds.size());

  chest->Close(4);
  EXPECT_FALSE(chest->GetFlags() & GADGET_FLAG_OPEN);
  EXPECT_EQ(4u, chestModel->playedIndex.back().second);

  // An item of nobody's loot shows at once.
  CItemView *plain = Item(11, 1);
  EXPECT_TRUE(plain->GetFlags() & ITEM_VIEW_SHOWN);
}

TEST_F(AvGadgetTest, LaunchFiresAtItsExecuteMomentAndArrivesAfterTheFlight) {
  CGadgetView *g = Gadget(2, {{GADGET_SEQ_LAUNCH, 0.3f}});
  g->Launch();
  const float point[3] = {400, 50, 0};
  // The shot waits as a pending action for the execute event at 0.3 s. Nothing has flown after 0.2
  // s, and the projectile exists after 0.4 s.
  g->FireProjectile(point, 1.5f, 9, 5);
  EXPECT_EQ(1u, g->PendingActions());
  TriggersAdvance(0.2f);
  EXPECT_TRUE(m_world.projectiles.empty());
  TriggersAdvance(0.2f);
  ASSERT_EQ(1u, m_world.projectiles.size());
  EXPECT_EQ(u"bolt", m_world.projectiles[0].file);
  EXPECT_EQ(400, m_world.projectiles[0].target[0]);
  // The point was given with z 0; the target carries the ground altitude of -30 set in SetUp.
  EXPECT_EQ(-30, m_world.projectiles[0].target[2]);
  EXPECT_EQ(1.5f, m_world.projectiles[0].flightTime);
  EXPECT_EQ(0u, g->PendingActions());

  // Without a launch animation: logged, and fired at once.
  CGadgetView *bare = Gadget(3, {});
  bare->Launch();
  EXPECT_TRUE(Logged(u"Gadget lacks launch animation"));
  EXPECT_TRUE(Logged(u"Gadget launch animation lacks execute trigger"));
  bare->FireProjectile(point, 1, 9, 5);
  // With no event to wait for, the shot still goes through the trigger clock, so a small step is
  // needed before it counts.
  TriggersAdvance(0.01f);
  EXPECT_EQ(2u, m_world.projectiles.size());
  // Removing a gadget with a queued shot frees it with its triggers.
  bare->FireProjectile(point, 1, 9, 5);
  // The clock has not moved since the shot was queued, so it is still pending here. Advancing 2 s
  // then proves that it went with the view: the count stays at 2.
  ManagerRemoveView(bare);
  TriggersAdvance(2);
  EXPECT_EQ(2u, m_world.projectiles.size());
}

// The record's scale is a percentage, so 50 becomes 0.5. The cases also show that state 0x1 fails
// the gadget filter while 0x2 and 0x4 pass it.
TEST_F(AvGadgetTest, ScaleStateAndSelectability) {
  struct Case {
    uint8_t scale;
    uint32_t state;
    float expectedScale;
    bool passes;
  } cases[] = {{100, 0x2, 1.0f, true}, {50, 0x4, 0.5f, true}, {100, 0x1, 1.0f, false}};
  uint32_t agent = 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.scale);
    CGadgetView *g = Gadget(agent++, {}, c.scale, c.state);
    EXPECT_EQ(c.expectedScale, g->m_scale);
    EXPECT_EQ(c.passes, g->Filter(AV_TYPE_GADGET, nullptr) != 0);
    EXPECT_EQ(0u, g->Filter(AV_TYPE_ITEM, nullptr));
  }
  // Agent 2 came from the first case, whose state passes the filter, so a failing filter below is
  // due to SetUnselectable alone.
  CGadgetView *g = static_cast<CGadgetView *>(ManagerFindGadget(2));
  g->SetTargeted(true);
  g->SetUnselectable(true);
  // Becoming unselectable also drops the targeted flag that was set just before.
  EXPECT_FALSE(g->GetFlags() & AV_FLAG_TARGETED);
  EXPECT_EQ(0u, g->Filter(AV_TYPE_GADGET, nullptr));
  g->SetUnselectable(false);
  EXPECT_NE(0u, g->Filter(AV_TYPE_GADGET, nullptr));
}

TEST_F(AvGadgetTest, ItemsOfOthersAreGreyedAndPickUpsVanishAtTheMoment) {
  m_world.live = {4, 6};
  fake.agents[4].point = AgentPoint{0, 0, 0, 0};
  CTestView *picker = new CTestView(4);
  ManagerAddView(picker);
  // Ownership is judged against the controlled agent, 4: items owned by 0 or 4 count as usable,
  // and an item owned by 6 is greyed.
  ManagerSetControlledAgent(4);
  CItemView *item = Item(10, 1);

  struct Case {
    uint32_t owner;
    bool greyed;
    uint32_t colour;
    const char16_t *name;
    bool passesOwnOnly;
  } cases[] = {
      {0, false, 0, u"mine", true},
      {4, false, 0, u"mine", true},
      {6, true, 0xFF808080, u"theirs", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.owner);
    item->SetOwner(c.owner);
    EXPECT_EQ(c.greyed, (item->GetFlags() & ITEM_VIEW_GREYED) != 0);
    AvTagInfo tag, second;
    item->GetTagInfo(&tag, &second);
    EXPECT_EQ(c.colour, tag.colour);
    EXPECT_EQ(std::u16string(c.name), tag.name);
    uint32_t ownOnly = (uint32_t)AV_TYPE_ITEM | ITEM_MASK_OWN_ONLY;
    EXPECT_EQ(c.passesOwnOnly, item->Filter(ownOnly, nullptr) != 0);
  }
  // An unusable item is greyed whoever owns it.
  m_world.items[1].flags = ITEM_FLAG_UNUSABLE;
  // SetOwner works out the grey state again, so it is called after the flag changes. Owner 0 alone
  // would leave the item ungreyed.
  item->SetOwner(0);
  EXPECT_TRUE(item->GetFlags() & ITEM_VIEW_GREYED);

  ItemAddPickUp(item, 4);
  // From here until its moment the item can't be selected, yet its view still exists.
  EXPECT_EQ(0u, item->Filter(AV_TYPE_ITEM, nullptr));
  AvDestroyItem(10);  // frozen: stays
  ASSERT_EQ(item, ManagerFindItem(10));
  ItemPickUpMoment(5);  // someone else's moment
  ASSERT_EQ(item, ManagerFindItem(10));
  ItemPickUpMoment(4);
  EXPECT_EQ(nullptr, ManagerFindItem(10));
  // The broadcast carries the item id 1, not the item's agent id 10.
  EXPECT_EQ(std::vector<uintptr_t>{1}, m_world.pickedUp);
  EXPECT_EQ(u"lift", m_world.sounds.back());

  // A view destroyed while in the list leaves it.
  CItemView *other = Item(11, 1);
  ItemAddPickUp(other, 4);
  ManagerRemoveView(other);
  // Agent 4's moment comes with no item left in the list, so the number of broadcasts stays at 1.
  ItemPickUpMoment(4);
  EXPECT_EQ(1u, m_world.pickedUp.size());
}

}  // namespace

namespace {

TEST_F(AvGadgetTest, ApiCallsReachTheViews) {
  fake.agents[2].point = AgentPoint{100, 0, 0, 0};
  AvGadgetRecord record = {500, 0x2, 100, 77};
  AvCreateGadget(2, &record);
  ASSERT_TRUE(ManagerFindGadget(2));
  EXPECT_EQ(77u, AvGadgetGetData(2));
  EXPECT_TRUE(AvFilterAgent(2, AV_TYPE_GADGET));
  AvGadgetSetHidden(2, true);
  EXPECT_FALSE(AvFilterAgent(2, AV_TYPE_GADGET));

  m_world.items[1] = AvItemInfo{0, 3, false, u"thing", 0};
  // As with ItemDropped, the drop has to come before the item is created for the item to start
  // hidden.
  AvDropItem(10, 2);
  AvCreateItem(10, 1);
  EXPECT_EQ(1u, AvGetItemId(10));
  EXPECT_FALSE(ManagerFindItem(10)->GetFlags() & ITEM_VIEW_SHOWN);
  AvGadgetActivate(2, 0);
  // This gadget's model was given no open sequence or event, so the loot shows on the next small
  // step instead of after a wait.
  TriggersAdvance(0.01f);
  EXPECT_TRUE(ManagerFindItem(10)->GetFlags() & ITEM_VIEW_SHOWN);

  m_world.live = {4, 6};
  ManagerAddView(new CTestView(4));
  ManagerSetControlledAgent(4);
  AvSetItemOwner(10, 6);
  EXPECT_TRUE(ManagerFindItem(10)->GetFlags() & ITEM_VIEW_GREYED);
  AvPickUpItem(10, 4);
  // A pick-up by a character that has a view freezes the item until the moment comes; it is not
  // removed at once.
  EXPECT_TRUE(ManagerFindItem(10)->GetFlags() & ITEM_VIEW_FROZEN);
  AvPickUpItem(10, 9);  // no such character: the item just goes
  EXPECT_EQ(nullptr, ManagerFindItem(10));
}

}  // namespace
