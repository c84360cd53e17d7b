/*
 * Runs the real preview functions against FAKES, whose entries answer from g_fake and log each
 * call there. A test fills in the items and the sequences the model has, calls a function, then
 * compares the logged slot writes, sequence questions and played indices with the expected ones,
 * order included. The light test follows the shared rig's reference count instead, so it has to
 * end with that count at zero.
 */
#include "yv/ui/uipreview.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "yv/item/cli/itcli.h"

namespace {

// A model answers the sequence ids it has with {count, first index}.
struct Fake {
  // In the initialisers below the second field is the item type and the last one holds the item
  // data flags.
  std::map<uint32_t, ItemCliData> items;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> sequences;
  std::vector<uint32_t> asked;
  std::vector<std::pair<uint32_t, uint32_t>> played;  // index, flags
  std::vector<std::vector<uint32_t>> slots;           // slot, item, dye
};
Fake g_fake;

// The entries are plain function pointers, so these lambdas can capture nothing and reach their
// state through the global g_fake.
const UiPreviewServices FAKES = {
    [](uint32_t itemId) -> const ItemCliData * {
      auto it = g_fake.items.find(itemId);
      // The pointer leads into the map itself. Adding other items does not move it; it ends when
      // SetUp replaces g_fake.
      return it == g_fake.items.end() ? nullptr : &it->second;
    },
    [](HModel, uint32_t id, uint32_t *count, uint32_t *first) {
      g_fake.asked.push_back(id);
      auto it = g_fake.sequences.find(id);
      *count = it == g_fake.sequences.end() ? 0 : it->second.first;
      *first = it == g_fake.sequences.end() ? 0 : it->second.second;
    },
    [](HModel, uint32_t index, uint32_t flags) { g_fake.played.push_back({index, flags}); },
    [](HComposite, uint32_t slot, uint32_t item, uint32_t dye) {
      g_fake.slots.push_back({slot, item, dye});
    },
};

// The fakes ignore both handles, so any value that is not null will do.
HModel const MODEL = (HModel)0x1234;
HComposite const COMPOSITE = (HComposite)0x5678;

class UiPreviewTest : public testing::Test {
protected:
  void SetUp() override {
    g_fake = {};
    UiCharModelSetServices(&FAKES);
  }
  void TearDown() override { UiCharModelSetServices(nullptr); }
  // One sequence per letter, its index the letter's place + 100.
  static void Has(const char *letters) {
    // Has("t") stores {2, 119}: two sequences from index 119 on. The tests expect 119, the first
    // of the run, to be played.
    for (const char *c = letters; *c; ++c)
      g_fake.sequences[UiCharModelIdleSequenceId(*c)] = {2, 100u + (uint32_t)(*c - 'a')};
  }
  static uint32_t IndexOf(char letter) { return 100u + (uint32_t)(letter - 'a'); }
};

// The ids count up from 'a', but k shares j's id, v shares q's and z shares x's. Letters after k
// therefore sit one lower and letters after v two lower: 'w' is 22 places after 'a' and gets base
// + 20, 0x8985FC39. Anything outside 'a' to 'z' gets the other id.
TEST_F(UiPreviewTest, LettersNameTheIdleSequences) {
  const struct {
    char letter;
    uint32_t id;
  } CASES[] = {
      {'a', 0x8985FC25}, {'d', 0x8985FC28}, {'j', 0x8985FC2E}, {'k', 0x8985FC2E},
      {'l', 0x8985FC2F}, {'q', 0x8985FC34}, {'v', 0x8985FC34}, {'s', 0x8985FC36},
      {'u', 0x8985FC38}, {'w', 0x8985FC39}, {'x', 0x8985FC3A}, {'z', 0x8985FC3A},
      {'y', 0x8985FC3B}, {'\0', 0x33E46F23}, {'A', 0x33E46F23}, {'{', 0x33E46F23},
  };
  for (const auto &c : CASES)
    EXPECT_EQ(UiCharModelIdleSequenceId(c.letter), c.id) << "'" << c.letter << "'";
}

TEST_F(UiPreviewTest, IdleAnimationSuitsTheWeapon) {
  g_fake.items[10] = {0, 5, 0, 0, 0, 0};   // type 5: "bswuhcr"
  g_fake.items[11] = {0, 36, 0, 0, 0, 0};  // type 36: "atrswch"
  g_fake.items[12] = {0, 40, 0, 0, 0, 0};  // a type without its own list
  // The order of the weapon's list decides, not the order in has: type 36 asks a, t, r and stops
  // at r, which makes three questions although the model also has c and h. Any flag that is not
  // zero plays with 18.
  const struct {
    const char *what;
    const char *has;
    uint32_t item, flag;
    std::pair<uint32_t, uint32_t> played;
    uint32_t asked;
  } CASES[] = {
      {"no weapon: the first of usthbcr", "hct", 0, 0, {IndexOf('t'), 16}, 3},
      {"an unknown item is no weapon", "ub", 99, 1, {IndexOf('u'), 18}, 1},
      {"a bow", "hwsb", 10, 0, {IndexOf('b'), 16}, 1},
      {"a bow on a model without b", "hws", 10, 0, {IndexOf('s'), 16}, 2},
      {"type 36", "crh", 11, 0, {IndexOf('r'), 16}, 3},
      {"another type", "tu", 12, 2, {IndexOf('u'), 18}, 1},
      // Seven letters, then five zero bytes that ask for the other id.
      {"nothing found: sequence 0", "", 0, 0, {0, 16}, 12},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.what);
    // The question count is per case, so the logs start empty each time; the items stay for all
    // cases.
    g_fake.sequences.clear();
    g_fake.asked.clear();
    g_fake.played.clear();
    Has(c.has);
    UiCharModelPlayIdle(MODEL, c.item, c.flag);
    EXPECT_EQ(g_fake.played, (std::vector<std::pair<uint32_t, uint32_t>>{c.played}));
    EXPECT_EQ(g_fake.asked.size(), c.asked);
  }
  // The log still holds the last case of the table, the one that finds nothing, so that case must
  // stay last.
  EXPECT_EQ(g_fake.asked.back(), 0x33E46F23u);
  EXPECT_EQ(g_fake.asked.front(), UiCharModelIdleSequenceId('u'));
}

// Setting either hand writes both, the off hand first. A slot emptied by a rule gets dye 0, while
// a slot whose item is unknown keeps its own dye.
TEST_F(UiPreviewTest, EquipmentFollowsTheTwoHandedAndHiddenSlotRules) {
  enum : uint32_t { SWORD = 1, SHIELD = 2, STAFF = 3, HELM = 4, CAPE = 5, UNKNOWN = 77 };
  g_fake.items[SWORD] = {0, 2, 0, 0, 0, 0};                       // "wstuhcr"
  g_fake.items[SHIELD] = {0, 24, 0, 0, 0, 0};                     // "stuhbcr"
  g_fake.items[STAFF] = {0, 26, 0, 0, 0, UI_PREVIEW_TWO_HANDED};  // "crswuhb"
  g_fake.items[HELM] = {0, 11, 0, 0, 0, 0};
  g_fake.items[CAPE] = {0, 12, 0, 0, 0, 0};
  // With these letters the lists resolve to w for the sword, s for the shield, c for the staff and
  // u for empty hands.
  Has("wscu");
  // Each dye is 10 plus its slot, so the expected dye shows which entry was read.
  const uint32_t DYES[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  typedef std::vector<std::vector<uint32_t>> Slots;
  typedef std::vector<std::pair<uint32_t, uint32_t>> Played;
  const struct {
    const char *what;
    uint32_t main, off, slot, item, flags;
    bool dyes;
    Slots slots;
    Played played;
  } CASES[] = {
      {"two-handed empties the off hand", STAFF, SHIELD, 0, 0, 0, true,
       {{1, 0, 0}, {0, STAFF, 10}}, {{IndexOf('c'), 16}}},
      {"also when the off hand is set", STAFF, SHIELD, 1, 0, 2, true,
       {{1, 0, 0}, {0, STAFF, 10}}, {{IndexOf('c'), 18}}},
      {"the main hand decides last", SWORD, SHIELD, 1, 0, 0, true,
       {{1, SHIELD, 11}, {0, SWORD, 10}}, {{IndexOf('s'), 16}, {IndexOf('w'), 16}}},
      {"setting the main hand", SWORD, SHIELD, 0, 0, 0, false,
       {{1, SHIELD, 0}, {0, SWORD, 0}}, {{IndexOf('w'), 16}}},
      {"unknown items are empty", UNKNOWN, UNKNOWN, 1, 0, 0, true,
       {{1, 0, 11}, {0, 0, 10}}, {{IndexOf('u'), 16}}},
      {"an off hand alone", 0, SHIELD, 1, 0, 0, true, {{1, SHIELD, 11}, {0, 0, 10}},
       {{IndexOf('s'), 16}}},
      {"another slot", SWORD, 0, 3, HELM, 0, true, {{3, HELM, 13}}, {}},
      {"an unknown item in another slot", SWORD, 0, 6, UNKNOWN, 0, true, {{6, 0, 16}}, {}},
      {"slot 8 hidden", SWORD, 0, 8, CAPE, 8, true, {{8, 0, 0}}, {}},
      {"slot 8 shown", SWORD, 0, 8, CAPE, 1 | 4, true, {{8, CAPE, 18}}, {}},
      {"slot 4 hidden", SWORD, 0, 4, HELM, 1, true, {{4, 0, 0}}, {}},
      {"slot 7 hidden", SWORD, 0, 7, HELM, 4, true, {{7, 0, 0}}, {}},
      {"slot 7 shown", SWORD, 0, 7, HELM, 8, false, {{7, HELM, 0}}, {}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.what);
    g_fake.slots.clear();
    g_fake.played.clear();
    uint32_t items[9] = {c.main, c.off, 0, 0, 0, 0, 0, 0, 0};
    // Slots 0 and 1 are already filled from main and off; writing c.item there would wipe the hand
    // under test.
    if (c.slot > 1)
      items[c.slot] = c.item;
    UiCharModelSetItem(COMPOSITE, MODEL, items, c.dyes ? DYES : nullptr, c.slot, c.flags);
    EXPECT_EQ(g_fake.slots, c.slots);
    EXPECT_EQ(g_fake.played, c.played);
  }
}

TEST_F(UiPreviewTest, LightsLiveWhileAPreviewHoldsThem) {
  EXPECT_FALSE(UiCharModelGetLightZone());
  UiCharModelAcquireLights();
  HGrLightZone zone = UiCharModelGetLightZone();
  EXPECT_TRUE(zone);
  UiCharModelAcquireLights();
  UiCharModelReleaseLights();
  EXPECT_EQ(UiCharModelGetLightZone(), zone) << "one user left";
  UiCharModelReleaseLights();
  EXPECT_FALSE(UiCharModelGetLightZone());
  // A death test runs its statement in a child process, so the count in this process stays zero.
  EXPECT_DEATH(UiCharModelReleaseLights(), "s_charLightRefCount");
  // Both the count and the models are wrong here; the expected text shows that the missing rig is
  // noticed first. The acquire below is what lets the next call reach the argument check.
  EXPECT_DEATH(UiCharModelApplyLights(1, nullptr), "s_charLightRefCount");
  UiCharModelAcquireLights();
  EXPECT_DEATH(UiCharModelApplyLights(0, nullptr), "count && models");
  EXPECT_DEATH(UiCharModelPlayIdle(nullptr, 0, 0), "model");
  UiCharModelReleaseLights();
}

}  // namespace
