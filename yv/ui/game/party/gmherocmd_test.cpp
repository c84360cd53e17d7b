// Hero-commander slots against a fake party, and the pet commander's
// buttons against a fake pet.
#include "yv/ui/game/party/gmherocmd.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/frame/frmouse.h"
#include "yv/char/cli/ccpet.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

constexpr uint32_t ME = 500;
constexpr uint32_t OTHER = 600;
constexpr uint32_t PET = 77;

constexpr uint32_t HERO = 10;
constexpr uint32_t HERO_AGENT = 1010;

struct World {
  std::vector<std::pair<uint32_t, uint32_t>> party;  // {owner, hero}
  std::vector<uint32_t> visiblePrefs;
  uint32_t currentTarget = 0;
  uint32_t petMode = 1;
  uint32_t mapKind = 0;
  CharCliHero hero = {};
  std::vector<std::string> calls;
  std::vector<std::pair<uint32_t, uint32_t>> heard;  // {message, param}
};
World *g_world;

int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == GM_MSG_HERO_COMMANDER_OPEN || hdr->msgId == UI_MSG_AGENT_COMMANDER_TITLE) {
    g_world->heard.push_back({hdr->msgId, (uint32_t)(uintptr_t)param});
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class GmHeroCommanderTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_world = &m_world;
    GmContextCreate();
    GmCommanderServices s = {};
    s.partyHeroCount = [] { return (uint32_t)g_world->party.size(); };
    s.partyHero = [](uint32_t i, uint32_t *owner, uint32_t *hero) {
      if (i >= g_world->party.size())
        return false;
      *owner = g_world->party[i].first;
      *hero = g_world->party[i].second;
      return true;
    };
    s.localPlayerId = [] { return ME; };
    s.windowVisible = [](uint32_t pref) {
      for (uint32_t p : g_world->visiblePrefs)
        if (p == pref)
          return true;
      return false;
    };
    s.heroAgent = [](uint32_t hero) { return hero + 1000; };
    s.petGet = [](uint32_t pet, CharCliPet *out) {
      if (pet != PET)
        return false;
      *out = {};
      out->agent = PET;
      out->aiMode = g_world->petMode;
      return true;
    };
    s.agentValid = [](uint32_t agent) { return agent != 0; };
    s.agentExists = [](uint32_t agent) { return agent != 0; };
    s.agentType = [](uint32_t) { return 219u; };
    s.allegiance = [](uint32_t) { return 3u; };
    s.currentTarget = [] { return g_world->currentTarget; };
    s.activeHero = [](uint32_t agent) -> const CharCliHero * {
      return agent == HERO_AGENT ? &g_world->hero : nullptr;
    };
    s.mapKind = [] { return g_world->mapKind; };
    s.bundle = [](uint32_t) { return 0u; };
    s.agentName = [](uint32_t) -> const char16_t * { return nullptr; };
    s.professionText = [](uint32_t) -> const char16_t * { return nullptr; };
    s.setAiMode = [](uint32_t agent, uint32_t mode) {
      g_world->calls.push_back("mode " + std::to_string(agent) + " " + std::to_string(mode));
    };
    s.heroSetTarget = [](uint32_t agent, uint32_t target) {
      g_world->calls.push_back("target " + std::to_string(agent) + " " + std::to_string(target));
    };
    GmCommanderSetServices(&s);
    m_listener = FrameCreate(m_parent, 0, 9, ListenerProc, nullptr, nullptr);
    FrameRegisterMessage(m_listener, GM_MSG_HERO_COMMANDER_OPEN);
    FrameRegisterMessage(m_listener, UI_MSG_AGENT_COMMANDER_TITLE);
  }
  void TearDown() override {
    GmCommanderSetServices(nullptr);
    GmContextDestroy();
    g_world = nullptr;
    UiCtlTest::TearDown();
  }
  // {hero, roster, slot} of every record, in record order.
  static std::vector<std::vector<uint32_t>> Records() {
    std::vector<std::vector<uint32_t>> out;
    const TArray<GmHeroCommander> &records = GmContextGet()->heroCommanders;
    for (uint32_t i = 0; i < records.Count(); ++i)
      out.push_back({records[i].heroId, records[i].commandState, records[i].slot});
    return out;
  }

  World m_world;
  uint32_t m_listener = 0;
};

TEST_F(GmHeroCommanderTest, HeroesTakeTheLowestFreeSlot) {
  EXPECT_EQ(HeroCommanderAcquire(9)->slot, 0u);
  EXPECT_EQ(HeroCommanderAcquire(4)->slot, 1u);
  EXPECT_EQ(HeroCommanderAcquire(9)->slot, 0u);  // already there
  HeroCommanderRelease(9);
  EXPECT_EQ(HeroCommanderAcquire(6)->slot, 0u);
  // Records stay in hero order whatever their slots.
  EXPECT_EQ(Records(), (std::vector<std::vector<uint32_t>>{{4, ~0u, 1}, {6, ~0u, 0}}));
  EXPECT_EQ(HeroCommanderGetBySlot(1)->heroId, 4u);
  EXPECT_EQ(HeroCommanderGetBySlot(2), nullptr);
  EXPECT_EQ(HeroCommanderGetBySlot(7), nullptr);
  std::vector<uint32_t> enumerated;
  uint32_t cursor = 0;
  while (GmHeroCommander *c = HeroCommanderEnum(&cursor))
    enumerated.push_back(c->heroId);
  EXPECT_EQ(enumerated, (std::vector<uint32_t>{6, 4}));
  for (uint32_t hero = 20; hero < 25; ++hero)
    ASSERT_TRUE(HeroCommanderAcquire(hero));
}

// A sync takes the player's heroes in party order as their title numbers,
// drops the heroes that left and asks to open the panels whose window
// preference (51 to 53, 94 to 97 by slot) is visible.
TEST_F(GmHeroCommanderTest, SyncFollowsThePartyAndOpensVisiblePanels) {
  HeroCommanderAcquire(3);  // slot 0, not in the party any more
  m_world.party = {{ME, 10}, {OTHER, 11}, {ME, 12}, {ME, 13}, {ME, 14}, {ME, 15}};
  m_world.visiblePrefs = {51, 53, 95};
  HeroCommanderSync();
  EXPECT_EQ(Records(), (std::vector<std::vector<uint32_t>>{
                           {10, 0, 0}, {12, 1, 1}, {13, 2, 2}, {14, 3, 3}, {15, 4, 4}}));
  // Slots 0 (51), 2 (53) and 4 (95) are visible.
  EXPECT_EQ(m_world.heard, (std::vector<std::pair<uint32_t, uint32_t>>{
                               {GM_MSG_HERO_COMMANDER_OPEN, 10},
                               {GM_MSG_HERO_COMMANDER_OPEN, 13},
                               {GM_MSG_HERO_COMMANDER_OPEN, 15}}));
  EXPECT_EQ(HeroCommanderAcquireFromParty(14)->commandState, 3u);
}

TEST_F(GmHeroCommanderTest, ReleaseMovesLaterTitleNumbersDown) {
  m_world.party = {{ME, 10}, {ME, 12}, {ME, 13}, {ME, 14}};
  HeroCommanderSync();
  m_world.heard.clear();
  HeroCommanderRelease(12);
  EXPECT_EQ(Records(),
            (std::vector<std::vector<uint32_t>>{{10, 0, 0}, {13, 1, 2}, {14, 2, 3}}));
  EXPECT_EQ(GmContextGet()->heroCommanderSlot[1], 0u);
  EXPECT_EQ(m_world.heard, (std::vector<std::pair<uint32_t, uint32_t>>{
                               {UI_MSG_AGENT_COMMANDER_TITLE, 1013},
                               {UI_MSG_AGENT_COMMANDER_TITLE, 1014}}));
  m_world.heard.clear();
  HeroCommanderRelease(12);  // no record: nothing
  EXPECT_TRUE(m_world.heard.empty());
}

// The pet's attack button locks the pet on the current target; pressed
// again on that target it lets go and gives the pet back the mode shown.
TEST_F(GmHeroCommanderTest, PetAttackButtonLocksAndReleasesTheTarget) {
  uint32_t create = PET;
  uint32_t panel = FrameCreate(m_parent, FRAME_STYLE_POPUP, 40, PetCommanderFrameProc, &create,
                               nullptr);
  ASSERT_TRUE(panel);
  uint32_t attack = FrameGetChild(panel, PET_CMD_CHILD_MODE_FIRST);
  uint32_t guard = FrameGetChild(panel, PET_CMD_CHILD_MODE_FIRST + 2);
  ASSERT_TRUE(attack && guard);
  EXPECT_EQ(FrameSendMessage(panel, COMMANDER_MSG_SET_AGENT, nullptr, nullptr), (int32_t)PET);
  m_world.currentTarget = 55;
  FrameSendMessage(attack, COMMANDER_MSG_SET_AGENT, nullptr, nullptr);  // a press
  FrameSendMessage(attack, COMMANDER_MSG_SET_AGENT, nullptr, nullptr);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"target 77 55", "mode 77 0",
                                                     "target 77 0", "mode 77 1"}));
  m_world.calls.clear();
  FrameSendMessage(guard, COMMANDER_MSG_SET_AGENT, nullptr, nullptr);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"target 77 0", "mode 77 2"}));
  // The pet removed: its panel goes.
  FrameBroadcastMessage(UI_MSG_CHAR_PET_REMOVED, (void *)(uintptr_t)PET, nullptr);
  EXPECT_FALSE(FrameIsValid(panel));
}

// The pet panel asks for the room its layout takes: a square doll of the
// height, then the three buttons, each 20 units shorter than what the 2-unit
// margins leave.
TEST_F(GmHeroCommanderTest, PetPanelAsksForItsDollAndButtons) {
  uint32_t create = PET;
  uint32_t panel = FrameCreate(m_parent, FRAME_STYLE_POPUP, 40, PetCommanderFrameProc, &create,
                               nullptr);
  ASSERT_TRUE(panel);
  const struct {
    float height;
    FramePoint want;
  } CASES[] = {
      {64, {3 + 64 + 3 * 40, 64}},
      {40, {3 + 40 + 3 * 16, 40}},
      {20, {3 + 20, 20}},  // no room left for the buttons
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.height);
    FramePoint size = {0, 0};
    FrameMeasure(&size, panel, {0, c.height});
    EXPECT_FLOAT_EQ(size.x, c.want.x);
    EXPECT_FLOAT_EQ(size.y, c.want.y);
  }
  FrameDestroy(panel);
}

// The hero's target button works only in a game map, where the hero needs
// a target or the player an enemy targeted.
TEST_F(GmHeroCommanderTest, HeroTargetButtonIsDisabledInOutposts) {
  m_world.hero = {};
  m_world.hero.hero = HERO;
  m_world.hero.agent = HERO_AGENT;
  m_world.hero.target = 55;
  uint32_t target = FrameCreate(m_parent, 0x100, 8, AgentTargetButtonProc, nullptr, nullptr);
  ASSERT_TRUE(target);
  FrameSendMessage(target, COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)HERO_AGENT, nullptr);
  EXPECT_FALSE(FrameIsEnabled(target));  // outpost
  const struct {
    uint32_t heroTarget, currentTarget;
    bool enabled;
  } CASES[] = {{55, 0, true}, {0, 0, false}, {0, 56, true}};
  m_world.mapKind = 1;
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.currentTarget);
    m_world.hero.target = c.heroTarget;
    m_world.currentTarget = c.currentTarget;
    FrameBroadcastMessage(0x10000020, nullptr, nullptr);
    EXPECT_EQ(FrameIsEnabled(target), c.enabled);
  }
  FrameDestroy(target);
}

}  // namespace
