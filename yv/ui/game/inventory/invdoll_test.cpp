// The equipment doll: what the own character and a hero show, the slots'
// looks, the equip request of a drop and the guild cape.
#include <vector>

#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/game/inventory/invwin_test.h"

namespace {

// Slot 4 of a hero, not in effect, gives 0x8 for inactive plus 0x100 for locked, hence 0x108.
// Slots 0 and 1 of a hero keep just the weapon bit 0x80 when in effect, and the costume slot 8 is
// locked like armour.
TEST(InvDoll, SlotFlags) {
  struct Case {
    uint32_t slot, inEffect;
    bool hero;
    uint32_t flags;
  } cases[] = {
      {0, 1, false, 0x80},  {1, 0, false, 0x88}, {1, 1, true, 0x80},  {2, 1, false, 0x0},
      {2, 1, true, 0x100},  {4, 0, true, 0x108}, {8, 1, true, 0x100}, {7, 1, false, 0x0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " hero " << c.hero);
    EXPECT_EQ(InvDollSlotFlags(c.slot, c.inEffect, c.hero), c.flags);
  }
}

// Agents and inventories get different numbers, so a mix-up of the two would show in the results.
constexpr uint32_t PLAYER = 100, HERO = 200;
constexpr uint32_t PLAYER_INV = 1, HERO_INV = 2;

// Keeps the equip requests broadcast.
std::vector<std::vector<uint32_t>> s_equips;
// Copies the words at once, because the request is valid only during the broadcast. The list is
// shared by all tests and is cleared in SetUp.
int32_t EquipProbe(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_INV_EQUIP && param) {
    const auto *w = (const uint32_t *)param;
    s_equips.push_back({w[0], w[1]});
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class InvDollTest : public InvWinTest {
protected:
  void SetUp() override {
    InvWinTest::SetUp();
    s_equips.clear();
    // Worn items are keyed by inventory and equip slot; the value is the item and whether it is in
    // effect. Pairs that are not listed are empty slots.
    m_world.inventories = {{PLAYER, PLAYER_INV}, {HERO, HERO_INV}};
    m_world.heroes = {HERO};
    m_world.equipped[{PLAYER_INV, 0}] = {10, 1};   // two-handed weapon
    m_world.equipped[{PLAYER_INV, 1}] = {11, 0};   // off-hand under it
    m_world.equipped[{PLAYER_INV, 2}] = {12, 1};   // chest
    m_world.equipped[{HERO_INV, 0}] = {20, 1};
    m_world.equipped[{HERO_INV, 2}] = {22, 1};
    uint32_t probe = FrameCreate(m_parent, 0, 9, EquipProbe, nullptr, nullptr);
    FrameRegisterMessage(probe, UI_MSG_INV_EQUIP);
  }
  // The world must be filled in before this call where it decides which children exist, since the
  // doll reads the PvP state and map kind only at creation. The new doll shows nobody until Select
  // is called.
  uint32_t MakeDoll() {
    m_doll = FrameCreate(m_owner, 0x300, 7, InvEquipmentProc, nullptr, nullptr);
    FrameSetRect(m_doll, {100, 100}, {256, 300});
    Steps();
    return m_doll;
  }
  void Select(uint32_t agent) {
    FrameSendMessage(m_doll, INV_DOLL_MSG_SELECT, (void *)(uintptr_t)agent, nullptr);
  }
  uint32_t Child(int32_t code) { return FrameGetChild(m_doll, code); }
  const InvWinChild &Slot(uint32_t equipSlot) {
    return Recorded(Child(INV_DOLL_CHILD_SLOT_FIRST + (int32_t)equipSlot));
  }
  // A child that was never created counts as not shown.
  bool Shown(int32_t code) { return Child(code) && FrameIsShown(Child(code)); }
  // Sends the notice of an equip drop directly, without the drop query, so only the doll's own
  // checks decide whether a request goes out.
  void Drop(uint32_t equipSlot, uint32_t item) {
    FrameNotifyParent(Child(INV_DOLL_CHILD_SLOT_FIRST + (int32_t)equipSlot), INV_SLOT_NOTIFY_EQUIP,
                      (void *)(uintptr_t)item, nullptr);
  }

  uint32_t m_doll = 0;
};

TEST_F(InvDollTest, ThePlayerAndAHeroShowTheirOwnSlots) {
  MakeDoll();
  // The masks are sent at creation, so they are there before any member is selected.
  for (uint32_t e = 0; e < INV_EQUIP_SLOTS; ++e)
    EXPECT_EQ(Slot(e).mask, 1u << e) << e;
  Select(PLAYER);
  EXPECT_EQ(Recorded(Child(INV_DOLL_CHILD_DOLL)).agent, PLAYER);
  EXPECT_EQ(Recorded(Child(INV_DOLL_CHILD_SAVE_LOAD)).agent, PLAYER);
  EXPECT_EQ(Recorded(Child(INV_DOLL_CHILD_SAVE_LOAD)).type, 1u);
  // A background of 16 marks a filled slot, while empty ones show their own picture, such as 14
  // for slot 7. Slot 1 holds an item that is not in effect and so carries 0x80 and 0x8 together.
  struct Expect {
    uint32_t slot, item, flags, background;
  } player[] = {
      {0, 10, 0x80, 16}, {1, 11, 0x88, 16}, {2, 12, 0x0, 16},
      {4, 0, 0x8, 0},    {7, 0, 0x8, 14},   {8, 0, 0x8, 9},
  };
  for (const Expect &x : player) {
    SCOPED_TRACE(x.slot);
    EXPECT_EQ(Slot(x.slot).item, x.item);
    EXPECT_EQ(Slot(x.slot).flags, x.flags);
    EXPECT_EQ(Slot(x.slot).background, x.background);
  }
  // The cape toggle, INV_DOLL_CHILD_VIS_FIRST itself, is left out because it also depends on the
  // guild level.
  const int32_t PLAYER_ONLY[] = {INV_DOLL_CHILD_GOLD,           INV_DOLL_CHILD_CAPE,
                                 INV_DOLL_CHILD_EQUIP_SETS,     INV_DOLL_CHILD_SLOT_FIRST + 7,
                                 INV_DOLL_CHILD_SLOT_FIRST + 8, INV_DOLL_CHILD_VIS_FIRST + 1,
                                 INV_DOLL_CHILD_VIS_FIRST + 2,  INV_DOLL_CHILD_VIS_FIRST + 3};
  for (int32_t code : PLAYER_ONLY)
    EXPECT_TRUE(Shown(code)) << code;

  // A hero: no gold, cape, costumes or toggles; its armour is locked, its
  // weapons are not.
  Select(HERO);
  EXPECT_EQ(Recorded(Child(INV_DOLL_CHILD_DOLL)).agent, HERO);
  for (int32_t code : PLAYER_ONLY)
    EXPECT_FALSE(Shown(code)) << code;
  EXPECT_FALSE(Shown(INV_DOLL_CHILD_VIS_FIRST));
  EXPECT_EQ(Slot(0).item, 20u);
  EXPECT_EQ(Slot(0).flags, 0x80u);
  EXPECT_EQ(Slot(2).item, 22u);
  EXPECT_EQ(Slot(2).flags, 0x100u);
  EXPECT_EQ(Slot(1).item, 0u);  // the player's off-hand is not the hero's
}

// The first drop has no member to equip and the second repeats the item slot 2 already shows, so
// both stay silent. The other two show that the request names the member selected at that moment.
TEST_F(InvDollTest, AnEquipDropAsksOnlyForAnotherItem) {
  MakeDoll();
  Drop(2, 30);  // nobody shown yet
  Select(PLAYER);
  Drop(2, 12);  // already there
  Drop(2, 30);
  Select(HERO);
  Drop(0, 31);
  EXPECT_EQ(s_equips, (std::vector<std::vector<uint32_t>>{{30, PLAYER}, {31, HERO}}));
}

// Each step changes the world first and broadcasts afterwards: the message only names the item,
// and the doll reads the slot's new state itself.
TEST_F(InvDollTest, ItemMessagesRefreshTheSlotsThatShowTheItem) {
  MakeDoll();
  Select(PLAYER);
  // The chest is taken off: the slot that showed it empties.
  m_world.equipped.erase({PLAYER_INV, 2});
  uint32_t unequipped[3] = {PLAYER_INV, 12, 2};
  FrameBroadcastMessage(UI_MSG_ITEM_UNEQUIPPED, unequipped, nullptr);
  EXPECT_EQ(Slot(2).item, 0u);
  // The empty picture of the chest slot, entry 2 of the doll's background table.
  EXPECT_EQ(Slot(2).background, 1u);
  // A new helm arrives: the slot now holding it shows it.
  m_world.equipped[{PLAYER_INV, 4}] = {40, 1};
  uint32_t equipped[4] = {PLAYER_INV, 40, 4, 1};
  FrameBroadcastMessage(UI_MSG_ITEM_EQUIPPED, equipped, nullptr);
  EXPECT_EQ(Slot(4).item, 40u);
  EXPECT_EQ(Slot(4).background, 16u);
  // The off-hand comes back into effect.
  m_world.equipped[{PLAYER_INV, 1}] = {11, 1};
  uint32_t changed[1] = {11};
  FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, changed, nullptr);
  // The item stays the same and only the inactive bit goes, from 0x88 to 0x80.
  EXPECT_EQ(Slot(1).flags, 0x80u);
  // The agent an equip from a bag targets.
  uint32_t agent = 0;
  FrameBroadcastMessage(UI_MSG_INV_SELECTED_AGENT, &agent, nullptr);
  EXPECT_EQ(agent, PLAYER);
}

// Level 25 is enough for the cape and 10 is not, so its background goes from 18 to 17.
TEST_F(InvDollTest, TheCapeFollowsTheGuildLevel) {
  m_world.guild = 7;
  m_world.guildLevel = 25;
  MakeDoll();
  Select(PLAYER);
  EXPECT_TRUE(Shown(INV_DOLL_CHILD_VIS_FIRST));
  EXPECT_EQ(Recorded(Child(INV_DOLL_CHILD_CAPE)).background, 18u);
  // Another guild's level changes nothing; the own guild's does.
  m_world.guildLevel = 10;
  // The world already says 10 here, so the toggle staying visible proves that the message for
  // guild 8 did not make the doll read the level again.
  uint32_t other[2] = {8, 10};
  FrameBroadcastMessage(UI_MSG_GUILD_LEVEL, other, nullptr);
  EXPECT_TRUE(Shown(INV_DOLL_CHILD_VIS_FIRST));
  uint32_t own[2] = {7, 10};
  FrameBroadcastMessage(UI_MSG_GUILD_LEVEL, own, nullptr);
  EXPECT_FALSE(Shown(INV_DOLL_CHILD_VIS_FIRST));
  EXPECT_EQ(Recorded(Child(INV_DOLL_CHILD_CAPE)).background, 17u);
}

TEST_F(InvDollTest, WithoutAGuildTheCapeToggleNeverShows) {
  MakeDoll();
  EXPECT_FALSE(Shown(INV_DOLL_CHILD_VIS_FIRST));
  // Going back to the player checks that showing the player's children does not bring the cape
  // toggle with it.
  for (uint32_t agent : {PLAYER, HERO, PLAYER}) {
    Select(agent);
    EXPECT_FALSE(Shown(INV_DOLL_CHILD_VIS_FIRST)) << agent;
  }
  FrameBroadcastMessage(UI_MSG_GUILD_CLEARED, nullptr, nullptr);
  EXPECT_FALSE(Shown(INV_DOLL_CHILD_VIS_FIRST));
}

// The world is set before each doll is made, and the doll is destroyed at the end of the case, so
// no case sees children of the one before.
TEST_F(InvDollTest, ThePvpButtonIsForAPvpCharacterInAnOutpost) {
  struct Case {
    bool pvp;
    uint32_t mapKind;
    bool button;
  } cases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pvp << " " << c.mapKind);
    m_world.pvp = c.pvp;
    m_world.mapKind = c.mapKind;
    MakeDoll();
    EXPECT_EQ(Child(INV_DOLL_CHILD_PVP_ITEM) != 0, c.button);
    // The storage menu shows for a PvP character only.
    EXPECT_EQ(FrameIsShown(Child(INV_DOLL_CHILD_SAVE_LOAD)), c.pvp);
    FrameDestroy(m_doll);
  }
}

}  // namespace
