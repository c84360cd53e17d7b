/*
 * Runs the shared item helpers against a recording fake in place of the item client, the character
 * client and the UI sound. The fixture fills a Fake, points s_fake at it and installs the FAKE
 * table; each helper call then reads item and hero state from that Fake and leaves its requests as
 * text lines in sent. Tests compare the whole list, so a missing, extra or reordered request
 * fails. Precondition tests expect the process to die with the text of the failed assertion.
 */
#include "yv/ui/game/gmitemhelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "yv/char/cli/cchero.h"

namespace {

// Equip slot 9 and bag slot 21 mean none.
const uint32_t NOT_EQUIPPED = 9, NO_BAG_SLOT = 21;
// Agent ids and inventory ids share no value, so a helper that returned one for the other would
// fail. STRANGER is neither the player nor a hero.
const uint32_t PLAYER_AGENT = 10, HERO_AGENT = 20, STRANGER = 30;
const uint32_t PLAYER_INVENTORY = 100, HERO_INVENTORY = 200;

// The test rows fill this by position: quantity, equip slot, bag slot, bag count, inventory. So
// {1, 4} is a single item worn in slot 4, and {1, NOT_EQUIPPED, 2, 1} is a bag in bag slot 2
// holding one item.
struct FakeItem {
  uint32_t quantity = 1;
  uint32_t equipSlot = NOT_EQUIPPED;
  uint32_t bagSlot = NO_BAG_SLOT;  // the slot a bag item occupies
  uint32_t bagCount = 0;
  uint32_t inventory = PLAYER_INVENTORY;
};

// A recording item and character client: every request becomes a line.
struct Fake {
  std::map<uint32_t, FakeItem> items;
  // Bag slot to bag item id; a slot without an entry reads as an empty slot, id 0.
  std::map<int32_t, uint32_t> bagIds;
  std::vector<CharCliHero> heroes;
  std::vector<std::string> sent;
};
// The services are plain function pointers, so the lambdas below can't capture and reach the
// current Fake through this pointer.
Fake *s_fake;

void Record(const std::string &line) {
  s_fake->sent.push_back(line);
}
// Joins numbers with single spaces: {7, 1, 255} gives "7 1 255".
std::string Words(std::initializer_list<uint32_t> words) {
  std::string s;
  for (uint32_t w : words)
    s += (s.empty() ? "" : " ") + std::to_string(w);
  return s;
}

// Item lookups use at(), which throws for an unknown id instead of inventing state. Only
// itemValidate may be asked about an item that isn't there.
const GmItemServices FAKE = {
    .itemValidate = [](uint32_t item) { return s_fake->items.count(item) != 0; },
    .playerInventory = [] { return PLAYER_INVENTORY; },
    .itemInventory = [](uint32_t item) { return s_fake->items.at(item).inventory; },
    .quantity = [](uint32_t item) { return s_fake->items.at(item).quantity; },
    .equippedSlot = [](uint32_t item) { return s_fake->items.at(item).equipSlot; },
    .bagInfo =
        [](uint32_t item, uint32_t *bagSlot, uint32_t *count) {
          *bagSlot = s_fake->items.at(item).bagSlot;
          *count = s_fake->items.at(item).bagCount;
        },
    .bagId =
        [](int32_t slot) {
          auto it = s_fake->bagIds.find(slot);
          return it == s_fake->bagIds.end() ? 0u : it->second;
        },
    .moveItem =
        [](uint32_t item, int32_t bag, uint32_t pos) {
          Record("move " + Words({item, (uint32_t)bag, pos}));
          return true;
        },
    .moveItemQuantity =
        [](uint32_t item, uint32_t quantity, int32_t bag, uint32_t pos) {
          Record("move quantity " + Words({item, quantity, (uint32_t)bag, pos}));
          return true;
        },
    .moveBag =
        [](uint32_t item, int32_t bag, int32_t pos) {
          Record("move bag " + Words({item, (uint32_t)bag, (uint32_t)pos}));
        },
    .controlledAgent = [] { return PLAYER_AGENT; },
    .enumActiveHeroes =
        [](uint32_t *cursor) -> const CharCliHero * {
          // The cursor is an index into heroes and moves on with each hero returned; at the end it
          // stays put and the result is null.
          return *cursor < s_fake->heroes.size() ? &s_fake->heroes[(*cursor)++] : nullptr;
        },
    .activeHeroByAgent =
        [](uint32_t agent) -> const CharCliHero * {
          // Iterates by reference because the address of the match is returned; a copy would be
          // gone after the loop.
          for (const CharCliHero &hero : s_fake->heroes)
            if (hero.agent == agent)
              return &hero;
          return nullptr;
        },
    .equip = [](uint32_t item) { Record("equip " + Words({item})); },
    .heroEquip = [](uint32_t agent, uint32_t item) { Record("hero equip " + Words({agent, item})); },
    .unequip =
        [](uint32_t slot, uint32_t bag, uint32_t pos) {
          Record("unequip " + Words({slot, bag, pos}));
        },
    .heroUnequip =
        [](uint32_t agent, uint32_t slot, uint32_t bag, uint32_t pos) {
          Record("hero unequip " + Words({agent, slot, bag, pos}));
        },
    .playSound = [](uint32_t fileId) { Record("sound " + Words({fileId})); },
};

class GmItemTest : public testing::Test {
protected:
  // One hero is active, and only bag slot 1 holds a bag (id 501), which gives the move tests both
  // a filled and an empty slot.
  void SetUp() override {
    s_fake = &m_fake;
    CharCliHero hero = {};
    hero.hero = 3;
    hero.agent = HERO_AGENT;
    hero.inventoryId = HERO_INVENTORY;
    m_fake.heroes.push_back(hero);
    m_fake.bagIds[1] = 501;
    m_previous = GmItemSetServices(&FAKE);
  }
  void TearDown() override {
    // The real services go back before s_fake is cleared, so no installed lambda is left with a
    // null Fake.
    GmItemSetServices(&m_previous);
    s_fake = nullptr;
  }
  Fake m_fake;
  GmItemServices m_previous;
};

TEST(GmItemMaskTest, ClassifiesWeaponAndArmourSlots) {
  // 0x2 and 0x4 are the two sides of the border between weapon and armour bits. 0x103 has bits on
  // both sides and counts as both.
  struct {
    uint32_t mask;
    bool weapon, armor;
  } cases[] = {
      {0, false, false}, {0x1, true, false}, {0x2, true, false},  {0x4, false, true},
      {0x100, false, true}, {0x103, true, true}, {EQUIP_MASK_ALL, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(GmItemEquipMaskIsWeapon(c.mask), c.weapon);
    EXPECT_EQ(GmItemEquipMaskIsArmor(c.mask), c.armor);
  }
  // 0x200 is the first bit above EQUIP_MASK_ALL. The pattern is a regular expression, hence the
  // escaped parentheses.
  EXPECT_DEATH(GmItemEquipMaskIsArmor(0x200), "equipMask == \\(equipMask & EQUIP_MASK_ALL\\)");
  EXPECT_DEATH(GmItemEquipMaskIsWeapon(0x80000000), "equipMask == \\(equipMask & EQUIP_MASK_ALL\\)");
}

TEST_F(GmItemTest, MapsInventoriesAndAgentsBothWays) {
  EXPECT_EQ(GmItemGetInventoryAgent(PLAYER_INVENTORY), PLAYER_AGENT);
  EXPECT_EQ(GmItemGetInventoryAgent(HERO_INVENTORY), HERO_AGENT);
  EXPECT_EQ(GmItemGetInventoryAgent(999), 0u);
  EXPECT_EQ(GmItemGetAgentInventory(PLAYER_AGENT), PLAYER_INVENTORY);
  EXPECT_EQ(GmItemGetAgentInventory(HERO_AGENT), HERO_INVENTORY);
  EXPECT_EQ(GmItemGetAgentInventory(STRANGER), 0u);
  EXPECT_DEATH(GmItemGetInventoryAgent(0), "inventoryId");
  EXPECT_DEATH(GmItemGetAgentInventory(0), "agentId");
}

// The move decision, row by row as the item's state and the quantity
// choose the request.
TEST_F(GmItemTest, MoveSendsTheRequestTheItemStateChooses) {
  struct {
    const char *name;
    FakeItem item;
    uint32_t quantity, bag, position;
    std::vector<std::string> sent;
  } cases[] = {
      {"open bag holding an item", {1, NOT_EQUIPPED, 2, 1}, 1, 1, 0, {}},
      {"open bag, empty", {1, NOT_EQUIPPED, 2, 0}, 1, 3, 4, {"move bag 7 3 4"}},
      {"whole stack", {10, NOT_EQUIPPED}, 10, 1, 255, {"move 7 1 255"}},
      {"part of a stack", {10, NOT_EQUIPPED}, 3, 1, 5, {"move quantity 7 3 1 5"}},
      {"equipped, into a bag", {1, 4}, 1, 1, 2, {"sound 91625", "unequip 4 501 2"}},
      {"equipped, into an empty bag slot", {1, 4}, 1, 6, 0, {"sound 91625", "unequip 4 0 0"}},
      {"hero's equipped item",
       {1, 0, NO_BAG_SLOT, 0, HERO_INVENTORY},
       1, 1, 7,
       {"sound 91625", "hero unequip 20 0 501 7"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // All rows run in one fixture, so the item and the recorded lines are replaced for each row.
    m_fake.items = {{7, c.item}};
    m_fake.sent.clear();
    GmItemMove(7, c.quantity, c.bag, c.position);
    EXPECT_EQ(m_fake.sent, c.sent);
  }
}

TEST_F(GmItemTest, MovePreconditions) {
  // Ten of item 7, worn in slot 4: the item is valid, so each call below fails on just the
  // argument it gets wrong.
  m_fake.items = {{7, FakeItem{10, 4}}};
  EXPECT_DEATH(GmItemMove(0, 1, 1, 0), "sourceItemId");
  EXPECT_DEATH(GmItemMove(8, 1, 1, 0), "ItemCliValidate\\(sourceItemId\\)");
  EXPECT_DEATH(GmItemMove(7, 0, 1, 0), "quantity");
  EXPECT_DEATH(GmItemMove(7, 1, NO_BAG_SLOT, 0), "targetBag < ITEM_BAG_SLOTS");
  EXPECT_DEATH(GmItemMove(7, 1, (uint32_t)-1, 0), "targetBag < ITEM_BAG_SLOTS");
  // Part of an equipped stack cannot be unequipped.
  EXPECT_DEATH(GmItemMove(7, 3, 1, 0), "quantity == sourceQuantityTotal");
  // An equipped item in an inventory nobody of the party carries.
  m_fake.items = {{7, FakeItem{1, 4, NO_BAG_SLOT, 0, 999}}};
  EXPECT_DEATH(GmItemMove(7, 1, 1, 0), "sourceAgentId");
}

TEST_F(GmItemTest, EquipGoesToThePlayerOrTheHero) {
  // The fake holds no items here, so equipping must work from the two ids alone, without looking
  // the item up.
  GmItemEquip(7, PLAYER_AGENT);
  GmItemEquip(8, HERO_AGENT);
  const std::vector<std::string> expected = {"sound 91608", "equip 7", "sound 91608",
                                             "hero equip 20 8"};
  EXPECT_EQ(m_fake.sent, expected);
  EXPECT_DEATH(GmItemEquip(0, PLAYER_AGENT), "sourceItemId");
  EXPECT_DEATH(GmItemEquip(7, 0), "targetAgentId");
  // The empty pattern matches any output: only the death itself is checked.
  EXPECT_DEATH(GmItemEquip(7, STRANGER), "");
  EXPECT_DEATH(GmItemUnequip(STRANGER, 1, 1, 0), "");
  EXPECT_DEATH(GmItemUnequip(0, 1, 1, 0), "sourceAgentId");
}

}  // namespace
