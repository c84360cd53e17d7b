/*
 * Tests the rules, the item and upgrade lists and the creation window of PvP equipment against a
 * fake world. A test fills the World record, which the functions from Fakes read through s_world,
 * then builds real frames and drives them by messages, clicks and broadcasts. A change to the
 * world is followed by the broadcast that announces it, after which the test reads back the order,
 * state and selection of the entries. Requests to create an item end up in World::created instead
 * of being sent. The fakes must be installed before a list or window is made.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/pvpitem/pvpitem.h"

namespace {

// The two agents the fakes know. Their inventories are 70 and 90, by Inventory below.
constexpr uint32_t OWN = 7, HERO = 9;

// The tables and clients as far as the window and the lists ask them.
struct World {
  std::map<uint32_t, PvpItemRecord> items;
  std::map<uint32_t, PvpUnlockRecord> unlocks;
  std::map<uint32_t, uint32_t> attribs;             // attribute -> effective value
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> requirements;  // item -> {attribute, rank}
  // Two words hold the unlock ids 0 to 63; Unlock must not be given a higher one.
  std::vector<uint32_t> words = {0, 0};
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> worn;  // {inventory, slot} -> item
  std::map<uint32_t, uint32_t> itemFlags, itemTypes;
  std::map<uint32_t, ItemCliEquipTemplate> templates;
  uint32_t selectedAgent = OWN;
  uint32_t ownProfession = 3;
  bool pvp = true;
  // One flat row per request: inventory, item, upgrade count, the upgrade ids, then colour, slot
  // and equip argument. The position of the last three therefore depends on the count.
  std::vector<std::vector<uint32_t>> created;
};
// The service entries are plain function pointers that cannot capture the fixture, so they reach
// its world through this pointer.
World *s_world;

uint32_t Inventory(uint32_t agent) {
  return agent * 10;
}

// The roster answers with the world's selection.
int32_t RosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == POSSE_MSG_GET_SELECTED && extra) {
    *(uint32_t *)extra = s_world->selectedAgent;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Fills every member of the table, so no request reaches the real clients.
PvpItemServices Fakes() {
  PvpItemServices s = {};
  s.controlledAgent = [] { return OWN; };
  s.isPvpCharacter = [] { return s_world->pvp; };
  s.isActiveHero = [](uint32_t agent) { return agent == HERO; };
  s.profession = [](uint32_t agent) {
    return agent == OWN ? s_world->ownProfession : agent == HERO ? 5u : (uint32_t)PVP_PROFESSION_NONE;
  };
  // An attribute that was not set is added to the map with value 0.
  s.attribValue = [](uint32_t, uint32_t attrib) { return s_world->attribs[attrib]; };
  s.agentInventory = Inventory;
  s.equippedItem = [](uint32_t inventory, uint32_t slot) {
    auto it = s_world->worn.find({inventory, slot});
    return it == s_world->worn.end() ? 0u : it->second;
  };
  s.itemFlags = [](uint32_t item) { return s_world->itemFlags[item]; };
  s.itemType = [](uint32_t item) { return s_world->itemTypes[item]; };
  s.itemTexts = [](uint32_t, const char16_t **name, const char16_t **description) {
    *name = nullptr;
    *description = nullptr;
  };
  // Finds the slot through the category table under test: the first category offering the type
  // decides, and a type no category offers gives PVP_SLOT_NONE.
  s.typeEquipSlot = [](uint32_t type) {
    for (uint32_t c = 0; c < PVP_CATEGORIES; ++c)
      if (PvpItemCategoryOffers(c, type))
        return PvpItemGetCategory(c).slot;
    // The cast gives both returns the same type, which the deduced return type of the lambda
    // requires.
    return (uint32_t)PVP_SLOT_NONE;
  };
  s.pvpItem = [](uint32_t index, PvpItemRecord *out) {
    // A missing index yields a zeroed record, whose present flag is false, just as for an empty
    // row.
    auto it = s_world->items.find(index);
    *out = it == s_world->items.end() ? PvpItemRecord{} : it->second;
    return out->present;
  };
  s.pvpUnlock = [](uint32_t id, PvpUnlockRecord *out) {
    auto it = s_world->unlocks.find(id);
    *out = it == s_world->unlocks.end() ? PvpUnlockRecord{} : it->second;
    return out->present;
  };
  s.pvpItemTexts = [](uint32_t, const char16_t **name, const char16_t **description) {
    *name = nullptr;
    *description = nullptr;
  };
  s.pvpUnlockTexts = s.pvpItemTexts;
  s.pvpItemAttribute = [](uint32_t index, uint32_t *attrib, uint32_t *rank) {
    auto it = s_world->requirements.find(index);
    // False means the item has no attribute requirement; the outputs are then left alone.
    if (it == s_world->requirements.end())
      return false;
    *attrib = it->second.first;
    *rank = it->second.second;
    return true;
  };
  s.unlockWords = [](uint32_t *count) {
    *count = (uint32_t)s_world->words.size();
    // The cast is needed because the lambda must return exactly const uint32_t * to convert to the
    // service's function pointer type.
    return (const uint32_t *)s_world->words.data();
  };
  s.unlockDataReady = [] { return true; };
  s.itemTypeText = [](uint32_t type, uint32_t) { return 3000 + type; };
  s.equipmentTemplate = [](uint32_t inventory, ItemCliEquipTemplate *out) {
    auto it = s_world->templates.find(inventory);
    if (it == s_world->templates.end())
      return false;
    *out = it->second;
    return true;
  };
  // Nothing is requested, so a test has to broadcast the arrival of the template itself, as Open
  // does.
  s.requestEquipmentTemplate = [](uint32_t) {};
  s.createPvpItem = [](uint32_t inventory, uint32_t item, uint32_t count, const uint32_t *ids,
                       uint32_t color, uint32_t slot, uint32_t equip) {
    std::vector<uint32_t> call = {inventory, item, count};
    call.insert(call.end(), ids, ids + count);
    call.insert(call.end(), {color, slot, equip});
    s_world->created.push_back(call);
  };
  s.playSound = [](uint32_t) {};
  s.rosterProc = RosterProc;
  s.pictureProc = FrameDefProc;
  return s;
}

void Unlock(uint32_t id) {
  // Id 40, for example, is bit 8 of word 1. This changes only the data; a list already shown
  // learns of it from UI_MSG_PVP_UNLOCKS_CHANGED.
  s_world->words[id / 32] |= 1u << (id % 32);
}

// Installs a fresh world and the fakes for each test. The base class is torn down first, while the
// fakes and s_world are still in place, and only then is the old table restored.
class PvpItemTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    // The entries encode their texts through the text module.
    RestartWithEventProps();
    s_world = &m_world;
    m_services = Fakes();
    m_old = PvpItemSetServices(&m_services);
  }
  void TearDown() override {
    UiCtlTest::TearDown();
    PvpItemSetServices(m_old);
    s_world = nullptr;
  }

  // Makes either an upgrade list or a base item list. It has no filter yet; the tests send one
  // with Filter before they look at the entries.
  uint32_t MakeList(uint32_t agent, uint32_t kindMask, bool upgrades) {
    const PvpItemListCreate create = {agent, kindMask, upgrades ? 1u : 0u};
    const uint32_t list = FrameCreate(m_parent, 0, 2, PvpItemListProc, (void *)&create, nullptr);
    FrameSetRect(list, {0, 0}, {300, 400});
    return list;
  }
  // The entries lie several levels down: child 1 of the list is the view, and the frame list is
  // child 0 of the view's content.
  static uint32_t Entries(uint32_t list) {
    return FrameGetChild(FrameGetChild(FrameGetChild(list, 1), CTL_VIEW_CHILD_CONTENT), 0);
  }
  // The shown entries' codes in list order.
  static std::vector<uint32_t> Order(uint32_t list) {
    std::vector<uint32_t> codes;
    const uint32_t entries = Entries(list);
    uint32_t frame = 0, code = 0;
    CtlFrameListGetRelativeShownItem(entries, CTL_FRAMELIST_FIRST, 0, &frame, &code);
    // Each step asks for the item after the last code, and a frame of 0 marks the end. Hidden
    // entries are not visited, so the result also tells what the filter let through.
    while (frame) {
      codes.push_back(code);
      CtlFrameListGetRelativeShownItem(entries, CTL_FRAMELIST_NEXT, code, &frame, &code);
    }
    return codes;
  }
  static PvpItemEntryState State(uint32_t list, uint32_t code) {
    PvpItemEntryState state = {};
    FrameSendMessage(CtlFrameListGetItemFrameId(Entries(list), code), PVP_ENTRY_MSG_GET_STATE,
                     nullptr, &state);
    return state;
  }
  static int32_t Selected(uint32_t list) {
    // Starts at -2 so that an unanswered message differs from -1, the answer for no selection.
    int32_t code = -2;
    FrameSendMessage(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &code);
    return code;
  }
  // Taken by value so that the tests can write the filter in braces: agent, category, item type,
  // profession, slot.
  static void Filter(uint32_t list, PvpItemListFilter filter) {
    FrameSendMessage(list, PVP_LIST_MSG_SET_FILTER, &filter, nullptr);
  }

  World m_world;
  PvpItemServices m_services;
  const PvpItemServices *m_old = nullptr;
};

// ---- Rules --------------------------------------------------------------------------

TEST(PvpItemRules, UpgradeFitTable) {
  // Every upgrade type that fits each item type, over all types.
  const std::pair<uint32_t, std::vector<uint32_t>> CASES[] = {
      {22, {22, 37, 40, 41}},
      {26, {26, 37, 40, 41}},
      {2, {2, 37, 38, 40}},
      {36, {36, 37, 38, 40}},
      {7, {0, 7}},
      {19, {0, 19}},
      {12, {12, 39, 40}},
      {39, {39, 40}},
      {28, {28}},
  };
  for (const auto &c : CASES) {
    std::vector<uint32_t> fits;
    // Tries every type up to and including PVP_ITEM_TYPE_ANY (46), so a type that fits without
    // being listed fails as well.
    for (uint32_t u = 0; u <= 46; ++u)
      if (PvpItemUpgradeFits(c.first, u))
        fits.push_back(u);
    EXPECT_EQ(fits, c.second) << "item type " << c.first;
  }
  for (uint32_t u = 0; u <= 46; ++u)
    EXPECT_TRUE(PvpItemUpgradeFits(PVP_ITEM_TYPE_ANY, u));
}

TEST(PvpItemRules, UnlockBitOfWord) {
  // Holds the ids 5 and 31 in the first word and 32 and 42 in the second; 42 is bit 10 of word 1.
  const uint32_t words[2] = {1u << 5 | 1u << 31, 1u << 0 | 1u << 10};
  const std::pair<uint32_t, bool> CASES[] = {
      {5, true}, {4, false}, {31, true}, {32, true}, {42, true}, {43, false},
      // Past the words: held by nobody, whatever the table or server said.
      {64, false}, {389, false}, {390, false}, {0xFFFFFFFF, false},
  };
  for (const auto &c : CASES)
    EXPECT_EQ(PvpItemIsUnlocked(words, 2, c.first), c.second) << c.first;
  // With a count of 0 the null pointer must not be read.
  EXPECT_FALSE(PvpItemIsUnlocked(nullptr, 0, 5));
}

// ---- Upgrade list --------------------------------------------------------------------

TEST_F(PvpItemTest, UpgradesListUnlockedFirstThenByKeyAndFollowUnlocks) {
  // Builds a present record; the arguments are the item type it fits, kind mask, profession and
  // sort key.
  auto upgrade = [](uint32_t type, uint32_t mask, uint32_t prof, uint32_t key, bool hidden = false) {
    return PvpUnlockRecord{true, hidden, type, prof, mask, key};
  };
  m_world.unlocks = {
      {0, PvpUnlockRecord{false, false, 0, 11, 0, 0}},
      {3, upgrade(37, PVP_KIND_A, 11, 5)},
      {4, upgrade(40, PVP_KIND_A | PVP_KIND_B, 3, 9)},
      {5, upgrade(22, PVP_KIND_A, 11, 2)},
      {6, upgrade(22, PVP_KIND_A, 11, 1, true)},   // hidden
      {7, upgrade(22, PVP_KIND_B, 11, 1)},         // another kind
      {8, upgrade(22, PVP_KIND_A, 4, 1)},          // another profession
      {9, upgrade(38, PVP_KIND_A, 11, 1)},         // does not fit a type 22
      {40, upgrade(41, PVP_KIND_A, 11, 7)},
  };
  // Unlocks 4 and 5 only. Of the upgrades that pass the filter, 5 (key 2) and 4 (key 9) therefore
  // come before the locked 3 (key 5) and 40 (key 7), although the key of 4 is the highest.
  Unlock(4);
  Unlock(5);
  const uint32_t list = MakeList(OWN, PVP_KIND_A, true);
  Filter(list, {OWN, 1, 22, 3, 0});
  // The none entry keeps key 0 and counts as unlocked.
  EXPECT_EQ(Order(list), (std::vector<uint32_t>{0, 5, 4, 3, 40}));
  EXPECT_TRUE(State(list, 3).locked);
  EXPECT_EQ(State(list, 3).nameColor, 0xFFB4B4B4u);
  EXPECT_EQ(State(list, 3).descColor, 0xFFA0A0A0u);
  EXPECT_EQ(State(list, 5).nameColor, 0xFFFFEAB8u);

  // A locked upgrade cannot be chosen, by click or by code.
  FrameSendMessage(list, PVP_LIST_MSG_SELECT, (void *)3, nullptr);
  EXPECT_FALSE(State(list, 3).selected);

  // Once unlocked, 40 with key 7 moves between 5 (key 2) and 4 (key 9), leaving 3 as the only
  // locked entry at the end.
  Unlock(40);
  FrameBroadcastMessage(UI_MSG_PVP_UNLOCKS_CHANGED, nullptr, nullptr);
  EXPECT_EQ(Order(list), (std::vector<uint32_t>{0, 5, 40, 4, 3}));
  EXPECT_FALSE(State(list, 40).locked);
  EXPECT_EQ(State(list, 40).descColor, 0xFFF0F0F0u);
  FrameSendMessage(list, PVP_LIST_MSG_SELECT, (void *)40, nullptr);
  EXPECT_EQ(Selected(list), 40);
  EXPECT_TRUE(State(list, 40).selected);
}

TEST_F(PvpItemTest, UpgradeListWithoutFittingUpgradeIsEmpty) {
  m_world.unlocks = {{3, PvpUnlockRecord{true, false, 37, 11, PVP_KIND_A, 1}}};
  const uint32_t list = MakeList(OWN, PVP_KIND_A, true);
  // An item of type 7 takes upgrades of type 0 or 7, so the one of type 37 does not fit. Without a
  // fitting upgrade even the none entry is left out.
  Filter(list, {OWN, 4, 7, 3, 2});
  // Set to 1 beforehand so that the expected 0 has to come from the list.
  uint32_t has = 1;
  FrameSendMessage(list, PVP_LIST_MSG_HAS_ENTRIES, nullptr, &has);
  EXPECT_EQ(has, 0u);
  EXPECT_TRUE(Order(list).empty());
}

// ---- Base item list ----------------------------------------------------------------

TEST_F(PvpItemTest, BaseItemsPerCategoryAndCharacter) {
  m_world.items = {
      {1, {true, 16, 11, 1}},   // body armour: category 3, slot 4
      {2, {true, 16, 3, 1}},    // of the own profession
      {3, {true, 16, 4, 1}},    // of another
      {4, {true, 7, 11, 1}},    // another slot
      {5, {true, 22, 11, 1}},   // a weapon of category 1
      {6, {true, 16, 11, 0}},   // no kind bit in common
      {339, {true, 16, 11, 1}},
  };
  m_world.worn[{Inventory(HERO), 4}] = 900;
  m_world.worn[{Inventory(OWN), 4}] = 901;  // not made here: entry 0 stays hidden
  // Just one of the two bits in PVP_ITEM_FLAG_PVP; an item counts as made here only with both.
  m_world.itemFlags[901] = 0x10;
  const struct {
    uint32_t agent;
    std::vector<uint32_t> shown;
  } CASES[] = {
      {OWN, {1, 2, 339}},
      // A hero's armour is only what it wears.
      {HERO, {0}},
  };
  for (const auto &c : CASES) {
    const uint32_t list = MakeList(c.agent, PVP_KIND_ALL, false);
    // The profession must agree with what the fake service reports: 3 for the own character, 5 for
    // the hero.
    Filter(list, {c.agent, 3, PVP_ITEM_TYPE_ANY, c.agent == OWN ? 3u : 5u, 4});
    EXPECT_EQ(Order(list), c.shown) << "agent " << c.agent;
    FrameDestroy(list);
  }
  // A hero wearing nothing there gets an empty list.
  m_world.worn.erase({Inventory(HERO), 4});
  const uint32_t list = MakeList(HERO, PVP_KIND_ALL, false);
  Filter(list, {HERO, 3, PVP_ITEM_TYPE_ANY, 5, 4});
  EXPECT_TRUE(Order(list).empty());
}

TEST_F(PvpItemTest, UnmetRequirementGoesLastAndDims) {
  m_world.items = {{1, {true, 22, 11, 1}}, {2, {true, 22, 11, 1}}, {3, {true, 22, 11, 1}}};
  // Item 1 needs attribute 20 at 9 while the character has 8, so it falls short. Item 3 needs
  // attribute 21 at 5 and has exactly 5, which is enough; item 2 needs nothing.
  m_world.requirements[1] = {20, 9};
  m_world.requirements[3] = {21, 5};
  m_world.attribs = {{20, 8}, {21, 5}};
  m_world.worn[{Inventory(OWN), 0}] = 700;
  m_world.itemFlags[700] = PVP_ITEM_FLAG_PVP;  // made here: entry 0 shows
  const uint32_t list = MakeList(OWN, PVP_KIND_ALL, false);
  Filter(list, {OWN, 1, PVP_ITEM_TYPE_ANY, 3, 0});
  // Entry 0 leads, items 2 and 3 follow by index, and the unmet item 1 goes last despite its lower
  // index.
  EXPECT_EQ(Order(list), (std::vector<uint32_t>{0, 2, 3, 1}));
  EXPECT_TRUE(State(list, 1).unmet);
  EXPECT_EQ(State(list, 1).descColor, 0xFFACACACu);
  EXPECT_EQ(State(list, 3).descColor, 0xFFF0F0F0u);

  // The character grows into it.
  m_world.attribs[20] = 9;
  FrameBroadcastMessage(UI_MSG_PVP_ATTRIB_CHANGED, nullptr, nullptr);
  EXPECT_EQ(Order(list), (std::vector<uint32_t>{0, 1, 2, 3}));

  // Another item made here, put on in the slot, takes entry 0's picture.
  m_world.worn[{Inventory(OWN), 0}] = 701;
  m_world.itemFlags[701] = PVP_ITEM_FLAG_PVP;
  // The message carries inventory, item and slot. The world was changed first, so a lookup made
  // during the broadcast already sees 701 in the slot.
  const uint32_t equipped[3] = {Inventory(OWN), 701, 0};
  FrameBroadcastMessage(UI_MSG_PVP_EQUIPPED, (void *)equipped, nullptr);
  EXPECT_EQ(State(list, 0).item, 701u);
  EXPECT_EQ(Order(list).front(), 0u);
  // Puts 700 back on, so that the unequip message further down names the item that entry 0 shows.
  m_world.worn[{Inventory(OWN), 0}] = 700;
  const uint32_t back[3] = {Inventory(OWN), 700, 0};
  FrameBroadcastMessage(UI_MSG_PVP_EQUIPPED, (void *)back, nullptr);

  // Taking the item off hides entry 0 and moves its selection on.
  FrameSendMessage(list, PVP_LIST_MSG_SELECT, (void *)0, nullptr);
  EXPECT_EQ(Selected(list), 0);
  m_world.worn.clear();
  const uint32_t gone[2] = {Inventory(OWN), 700};
  FrameBroadcastMessage(UI_MSG_PVP_UNEQUIPPED, (void *)gone, nullptr);
  EXPECT_EQ(Order(list), (std::vector<uint32_t>{1, 2, 3}));
  // With entry 0 hidden, the selection goes to the first entry still shown.
  EXPECT_EQ(Selected(list), 1);
}

// ---- Window ----------------------------------------------------------------------

class PvpItemWindowTest : public PvpItemTest {
protected:
  // Sets up one item and two upgrades that the template names: item 5 of type 22, with upgrade 12
  // of kind A and 13 of kind B, both unlocked and both fitting that type. No upgrade of kind C
  // exists.
  void SetUp() override {
    PvpItemTest::SetUp();
    m_world.items = {{5, {true, 22, 11, 1}}, {6, {true, 16, 11, 1}}};
    m_world.unlocks = {{0, {false, false, 0, 11, 0, 0}},
                       {12, {true, false, 37, 11, PVP_KIND_A, 3}},
                       {13, {true, false, 40, 11, PVP_KIND_B, 4}}};
    Unlock(12);
    Unlock(13);
    // The character wears a type 22 weapon, so the window opens on
    // category 1.
    m_world.worn[{Inventory(OWN), 0}] = 800;
    m_world.itemTypes[800] = 22;
    ItemCliEquipTemplate tpl = {};
    tpl.count = 1;
    tpl.entries[0] = {0, 5, 2, {12, 13, 0}, 0};
    m_world.templates[Inventory(OWN)] = tpl;
  }
  uint32_t Open() {
    const uint32_t window = FrameCreate(m_parent, 0, 3, PvpItemCreateProc, nullptr, nullptr);
    FrameSetRect(window, {0, 0}, {640, 480});
    // Plays the part of the item client announcing the template, since the fake request does
    // nothing. The parameter is the inventory id itself, not a pointer to it.
    FrameBroadcastMessage(UI_MSG_PVP_EQUIP_TEMPLATE, (void *)(uintptr_t)Inventory(OWN), nullptr);
    return window;
  }
  static uint32_t Page(uint32_t window, int32_t category) {
    // Pages are found by their category number.
    return CtlPageGetPageFrame(FrameGetChild(window, PVP_CREATE_CHILD_TABS), category);
  }
  static PvpItemSelection Selection(uint32_t window, int32_t category) {
    PvpItemSelection s = {};
    FrameSendMessage(Page(window, category), PVP_PAGE_MSG_GET_SELECTION, nullptr, &s);
    return s;
  }
  static void Click(uint32_t frame) { FrameSendMessage(frame, CTL_BTN_MSG_CLICK, nullptr, nullptr); }
};

TEST_F(PvpItemWindowTest, PreselectsFromTheTemplateAndCreatesUnequipped) {
  const uint32_t window = Open();
  EXPECT_EQ(CtlPageGetCurrentPage(FrameGetChild(window, PVP_CREATE_CHILD_TABS)), 1);
  const PvpItemSelection s = Selection(window, 1);
  EXPECT_EQ(s.item, 5u);
  // The upgrades are indexed by kind, A, B and C; the template's 12 and 13 land in the first two
  // places and C stays 0.
  EXPECT_EQ(s.upgrades[0], 12u);
  EXPECT_EQ(s.upgrades[1], 13u);
  EXPECT_EQ(s.upgrades[2], 0u);
  // No upgrade of kind C fits: that list stays out of the page.
  EXPECT_FALSE(FrameIsShown(FrameGetChild(Page(window, 1), PVP_PAGE_CHILD_UPGRADES_C)));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(Page(window, 1), PVP_PAGE_CHILD_UPGRADES_A)));
  const uint32_t create = FrameGetChild(window, PVP_CREATE_CHILD_CREATE);
  const uint32_t equip = FrameGetChild(window, PVP_CREATE_CHILD_EQUIP);
  ASSERT_TRUE(FrameIsShown(equip));
  EXPECT_TRUE(FrameIsEnabled(create));

  // The equip check off: slot 9 and 255, no question even though a
  // plain item is worn there.
  CtlBtnSetChecked(equip, false);
  Click(create);
  ASSERT_EQ(m_world.created.size(), 1u);
  // Reads as inventory 70, item 5, two upgrades (12 and 13), colour 0, slot PVP_SLOT_NONE and
  // PVP_EQUIP_ARG_KEEP.
  EXPECT_EQ(m_world.created[0],
            (std::vector<uint32_t>{Inventory(OWN), 5, 2, 12, 13, 0, 9, 255}));
  EXPECT_EQ(FrameGetChild(window, PVP_CREATE_CHILD_BOX_REPLACE), 0u);
  // The button goes off after the request, so a second click cannot send it again.
  EXPECT_FALSE(FrameIsEnabled(create));
}

TEST_F(PvpItemWindowTest, ReplacingAPlainItemAsksFirst) {
  const uint32_t window = Open();
  // The equip check is left on here, and the worn item 800 has no flags, so it does not count as
  // made here. Equipping would replace it, and the window has to ask first.
  Click(FrameGetChild(window, PVP_CREATE_CHILD_CREATE));
  EXPECT_TRUE(m_world.created.empty());
  const uint32_t box = FrameGetChild(window, PVP_CREATE_CHILD_BOX_REPLACE);
  ASSERT_NE(box, 0u);
  EXPECT_EQ(FrameTestStyles(box, 0x254030u), 0x254030u);
  // Confirming creates it, equipped in the category's slot.
  Click(FrameGetChild(box, DLG_MSG_CHILD_YES));
  ASSERT_EQ(m_world.created.size(), 1u);
  // Unlike the unequipped case, the last two values are the slot 0 of category 1 and equip
  // argument 0.
  EXPECT_EQ(m_world.created[0],
            (std::vector<uint32_t>{Inventory(OWN), 5, 2, 12, 13, 0, 0, 0}));
}

TEST_F(PvpItemWindowTest, OutOfTableIndexesFromTheServerAreSkipped) {
  ItemCliEquipTemplate tpl = {};
  tpl.count = 2;
  // Item 400 is past the table of 340, so the whole entry is dropped, including upgrade 12, which
  // would be valid by itself. The next entry keeps its item 5 but loses upgrade 390, one past the
  // last unlock id, 389.
  tpl.entries[0] = {0, 400, 3, {395, 12, 0xFFFFFFFF}, 0};
  tpl.entries[1] = {0, 5, 1, {390, 0, 0}, 0};
  m_world.templates[Inventory(OWN)] = tpl;
  const uint32_t window = Open();
  const PvpItemSelection s = Selection(window, 1);
  EXPECT_EQ(s.item, 5u);
  EXPECT_EQ(s.upgrades[0], 0u);
  EXPECT_EQ(s.upgrades[1], 0u);
}

TEST_F(PvpItemWindowTest, HeroPagesPastWeaponsHaveNoPicker) {
  m_world.selectedAgent = HERO;
  // An empty template: the hero's pages get nothing to preselect.
  m_world.templates[Inventory(HERO)] = {};
  const uint32_t window = Open();
  // The picker is expected on categories 0 to 2 only.
  for (int32_t c = 0; c < (int32_t)PVP_CATEGORIES; ++c)
    EXPECT_EQ(FrameIsShown(FrameGetChild(Page(window, c), PVP_PAGE_CHILD_COLORS)), c < 3) << c;
  // A hero's item is made without the equip check: the note shows.
  EXPECT_FALSE(FrameIsShown(FrameGetChild(window, PVP_CREATE_CHILD_EQUIP)));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(window, PVP_CREATE_CHILD_NOTE)));
}

TEST_F(PvpItemWindowTest, ChestHasNoPickerForProfessionsSixAndNine) {
  // Profession 4 is the control case: its chest page, category 3, does show the picker. Category 4
  // keeps its picker for all three, so the exception is limited to the one page.
  for (uint32_t profession : {6u, 9u, 4u}) {
    m_world.ownProfession = profession;
    const uint32_t window = Open();
    EXPECT_EQ(FrameIsShown(FrameGetChild(Page(window, 3), PVP_PAGE_CHILD_COLORS)), profession == 4)
        << profession;
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Page(window, 4), PVP_PAGE_CHILD_COLORS)));
    FrameDestroy(window);
  }
}

TEST_F(PvpItemWindowTest, APickedColourGoesToEveryPage) {
  const uint32_t window = Open();
  const uint32_t picker = FrameGetChild(Page(window, 1), PVP_PAGE_CHILD_COLORS);
  // Child 3 of the picker stands for the fourth entry of PVP_ITEM_DYE_COLORS; what the pages store
  // is the colour number found there, not the position.
  Click(FrameGetChild(picker, 3));
  for (int32_t c : {0, 1, 2, 7})
    EXPECT_EQ(Selection(window, c).color, PVP_ITEM_DYE_COLORS[3]) << c;
  // Switched off so that the click creates at once, without the question about replacing the worn
  // item.
  CtlBtnSetChecked(FrameGetChild(window, PVP_CREATE_CHILD_EQUIP), false);
  Click(FrameGetChild(window, PVP_CREATE_CHILD_CREATE));
  ASSERT_EQ(m_world.created.size(), 1u);
  // Index 5 is the colour because two upgrade ids precede it: inventory, item, count, 12, 13,
  // colour.
  EXPECT_EQ(m_world.created[0][5], PVP_ITEM_DYE_COLORS[3]);
}

TEST_F(PvpItemWindowTest, StaysEmptyForOtherCharacters) {
  m_world.pvp = false;
  const uint32_t window = Open();
  // FrameGetChild gives 0 for a child that does not exist: the tabs are not made at all, rather
  // than made and hidden.
  EXPECT_EQ(FrameGetChild(window, PVP_CREATE_CHILD_TABS), 0u);
}

}  // namespace
