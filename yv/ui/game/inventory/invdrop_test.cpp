// The drop rules against a small world: one case per rule of the drop
// query, the drops the item-use modes carry out, the modes a double-click
// starts and the cursors of a drag.
#include "yv/ui/game/inventory/invdrop_test.h"

namespace {

// The values matter as well as the names: recorded calls and broadcasts print ids as plain
// decimals, so "{40 32}" in an expectation is SALVAGEABLE followed by SALVAGE_KIT. Changing an id
// means changing the strings that spell it out.
enum : uint32_t {
  SWORD = 1, CHEST = 2, TROPHY = 3, TROPHY_B1 = 4, ARMOR = 5, NO_DYE = 6,
  BACKPACK = 100, BAG_B1 = 101, EQUIP_BAG = 102, LOOSE_BAG = 103,
  COMPONENT = 20, COMPONENT_PVE = 21,
  DYE = 30, ID_KIT = 31, SALVAGE_KIT = 32, EXPERT_KIT = 33, UPGRADE_KIT = 34, ODD_KIT = 35,
  SALVAGEABLE = 40, SALVAGEABLE_RARE = 41, UPGRADED = 42, UPGRADED_LOCKED = 43, PVE_ONLY_TARGET = 44,
};

// googletest builds a new fixture object for each test, so a test may change flags or table
// entries in m_world and m_inv without affecting the next one.
class InvDropTest : public InvTest {
protected:
  void SetUp() override {
    InvTest::SetUp();
    // Bag slots 0, 1 and 4 are filled, with 20, 5 and 5 positions. The query cases expect the
    // button of the bag in slot 4 to refuse a trophy and take a sword.
    Bag(BACKPACK, 0, 20);
    Bag(BAG_B1, 1, 5);
    Bag(EQUIP_BAG, 4, 5);
    Item(SWORD, T_SWORD);
    In(SWORD, 0, 0);
    // CHEST is worn rather than bagged: it gets equip slot 2, the slot InvTestTypeSlot gives its
    // type, and no In call. The "equipped" cases drag it.
    Item(CHEST, T_ARMOR).equipSlot = 2;
    Item(TROPHY, T_TROPHY);
    In(TROPHY, 0, 1);
    Item(TROPHY_B1, T_TROPHY);
    // This single item is what makes BAG_B1 the "full" bag of the query cases. One of its five
    // positions is taken, so full there means not empty.
    In(TROPHY_B1, 1, 0);
    Item(ARMOR, T_ARMOR);
    In(ARMOR, 0, 2);
    // NO_DYE shares its type with TROPHY but carries flag 0x200, so the same dye gets code 7 on
    // TROPHY and 0 here.
    Item(NO_DYE, T_TROPHY, 0x200);
    In(NO_DYE, 0, 3);
    // LOOSE_BAG lies in the backpack like an ordinary item and fills no bag slot, unlike the three
    // made with Bag.
    Item(LOOSE_BAG, T_BAG);
    In(LOOSE_BAG, 0, 4);
    Item(COMPONENT, T_COMPONENT);
    Item(COMPONENT_PVE, T_COMPONENT, 0x4000000);
    Item(DYE, T_DYE);
    // The first entry spells out std::pair so that the list has a type to deduce; the plain braces
    // after it convert to that type.
    for (auto [kit, kind] : {std::pair{ID_KIT, 1u}, {SALVAGE_KIT, 2u}, {EXPERT_KIT, 3u},
                             {UPGRADE_KIT, 6u}, {ODD_KIT, 42u}}) {
      Item(kit, T_TOOL);
      // Kinds 1, 2, 3 and 6 have rules in the tables below. Kind 42 has none, so ODD_KIT gets code
      // 0 from the query and no use mode.
      m_inv.tool[kit] = kind;
    }
    Item(SALVAGEABLE, T_SWORD);
    // The flags set these targets apart. With the same formula, 0x400000 turns the salvage kit's
    // answer from 12 into 11. Flag 0x10000 lets the expert and upgrade kits work without a
    // formula, and adding 0x800000 makes the upgrade kit refuse again.
    Item(SALVAGEABLE_RARE, T_SWORD, 0x400000);
    Item(UPGRADED, T_SWORD, 0x10000);
    Item(UPGRADED_LOCKED, T_SWORD, 0x10000 | 0x800000);
    Item(PVE_ONLY_TARGET, T_SWORD, 0x8000000);
    // The ids must stay consecutive, because the cell is computed from them: 40 goes to position
    // 5, 42 to 7 and 44 to 9. Positions 0 to 4 are already taken above.
    for (uint32_t item : {SALVAGEABLE, SALVAGEABLE_RARE, UPGRADED, UPGRADED_LOCKED, PVE_ONLY_TARGET})
      In(item, 0, 5 + item - SALVAGEABLE);
    // The other items have no entry and answer ITEM_FORMULAS_NONE, so code 12 for the expert kit
    // on UPGRADED cannot come from a formula.
    m_inv.formula[SALVAGEABLE] = 7;
    m_inv.formula[SALVAGEABLE_RARE] = 7;
    // COMPONENT_PVE is listed for SALVAGEABLE too. Its refusal there in the query cases therefore
    // comes from the item flags and not from a missing pair.
    m_inv.upgrades = {{SALVAGEABLE, COMPONENT}, {SALVAGEABLE, COMPONENT_PVE},
                      {PVE_ONLY_TARGET, COMPONENT_PVE}};
  }
};

// The query is called directly with hand-made slot states, so no slot frame takes part and a
// failure points at the rules themselves.
TEST_F(InvDropTest, QueryFollowsTheRules) {
  enum : uint32_t { BAG_CELL = INV_BAG_SLOT_FLAGS, BUTTON = INV_BAGS_SLOT_FLAGS };
  const struct {
    const char *name;
    // The state holds the item in the slot, the slot flags and a mask of equip slots. A sword's
    // type gives slot 0, mask 1, which matches 1u << 0 and gets code 6; against 1u << 2 nothing
    // overlaps and the answer is 0.
    InvSlotState slot;
    uint32_t type, dragged;
    int32_t code;
    // Across the table this equals the dragged id when the code is 3 and is 0 otherwise. A book
    // page on an empty cell fits as well, since its dragged id is 0.
    uint32_t pending;
  } cases[] = {
      {"page on an empty cell", {0, BAG_CELL, 0}, INV_DRAG_BOOK_PAGE, 0, 3, 0},
      {"page on a filled cell", {TROPHY, BAG_CELL, 0}, INV_DRAG_BOOK_PAGE, 0, 0, 0},
      {"item on its own cell", {TROPHY, BAG_CELL, 0}, INV_DRAG_ITEM, TROPHY, 0, 0},
      {"item on an empty cell", {0, BAG_CELL, 0}, INV_DRAG_ITEM, TROPHY, 3, TROPHY},
      {"item on a filled cell", {SWORD, BAG_CELL, 0}, INV_DRAG_ITEM, TROPHY, 3, TROPHY},
      {"equipped on a filled cell", {TROPHY, BAG_CELL, 0}, INV_DRAG_ITEM, CHEST, 0, 0},
      {"equipped on an empty cell", {0, BAG_CELL, 0}, INV_DRAG_ITEM, CHEST, 3, CHEST},
      {"sword on the weapon slot", {0, 0, 1u << 0}, INV_DRAG_ITEM, SWORD, 6, 0},
      {"sword on the chest slot", {0, 0, 1u << 2}, INV_DRAG_ITEM, SWORD, 0, 0},
      {"armour on a locked slot", {0, 0x100, 1u << 2}, INV_DRAG_ITEM, ARMOR, 0, 0},
      {"item on a bag button", {BAG_B1, BUTTON, 0}, INV_DRAG_ITEM, TROPHY, 3, TROPHY},
      {"trophy on the equipment bag", {EQUIP_BAG, BUTTON, 0}, INV_DRAG_ITEM, TROPHY, 0, 0},
      {"sword on the equipment bag", {EQUIP_BAG, BUTTON, 0}, INV_DRAG_ITEM, SWORD, 3, SWORD},
      {"bag on its own button", {BAG_B1, BUTTON, 0}, INV_DRAG_BAG, BAG_B1, 8, 0},
      {"empty bag on a cell", {0, BAG_CELL, 0}, INV_DRAG_BAG, LOOSE_BAG, 3, LOOSE_BAG},
      {"full bag on a cell", {0, BAG_CELL, 0}, INV_DRAG_BAG, BAG_B1, 0, 0},
      {"full bag on a button", {BACKPACK, BUTTON, 0}, INV_DRAG_BAG, BAG_B1, 3, BAG_B1},
      {"upgrade that applies", {SALVAGEABLE, BAG_CELL, 0}, INV_DRAG_USE_UPGRADE, COMPONENT, 2, 0},
      {"upgrade that does not", {TROPHY, BAG_CELL, 0}, INV_DRAG_USE_UPGRADE, COMPONENT, 0, 0},
      {"upgrade on a bag in use", {BAG_B1, BUTTON, 0}, INV_DRAG_USE_UPGRADE, COMPONENT, 8, 0},
      {"PvE upgrade, plain target", {SALVAGEABLE, BAG_CELL, 0}, INV_DRAG_USE_UPGRADE,
       COMPONENT_PVE, 0, 0},
      {"PvE upgrade, PvE target", {PVE_ONLY_TARGET, BAG_CELL, 0}, INV_DRAG_USE_UPGRADE,
       COMPONENT_PVE, 2, 0},
      {"dye on a dyeable item", {TROPHY, BAG_CELL, 0}, INV_DRAG_USE_DYE, DYE, 7, 0},
      {"dye on an undyeable item", {NO_DYE, BAG_CELL, 0}, INV_DRAG_USE_DYE, DYE, 0, 0},
      {"dye on an empty cell", {0, BAG_CELL, 0}, INV_DRAG_USE_DYE, DYE, 0, 0},
      {"identify", {TROPHY, BAG_CELL, 0}, INV_DRAG_USE_TOOL, ID_KIT, 13, 0},
      {"identify itself", {ID_KIT, BAG_CELL, 0}, INV_DRAG_USE_TOOL, ID_KIT, 0, 0},
      {"salvage kit, formula", {SALVAGEABLE, BAG_CELL, 0}, INV_DRAG_USE_SALVAGE, SALVAGE_KIT, 12, 0},
      {"salvage kit, formula, rare", {SALVAGEABLE_RARE, BAG_CELL, 0}, INV_DRAG_USE_SALVAGE,
       SALVAGE_KIT, 11, 0},
      {"expert kit, upgraded", {UPGRADED, BAG_CELL, 0}, INV_DRAG_USE_SALVAGE, EXPERT_KIT, 12, 0},
      {"upgrade kit, upgraded", {UPGRADED, BAG_CELL, 0}, INV_DRAG_USE_SALVAGE, UPGRADE_KIT, 11, 0},
      {"upgrade kit, locked", {UPGRADED_LOCKED, BAG_CELL, 0}, INV_DRAG_USE_SALVAGE, UPGRADE_KIT, 0, 0},
      {"upgrade kit, formula only", {SALVAGEABLE, BAG_CELL, 0}, INV_DRAG_USE_SALVAGE, UPGRADE_KIT,
       0, 0},
      {"salvage kit on a bag", {LOOSE_BAG, BAG_CELL, 0}, INV_DRAG_USE_SALVAGE, SALVAGE_KIT, 0, 0},
      {"unknown tool kind", {SALVAGEABLE, BAG_CELL, 0}, INV_DRAG_USE_SALVAGE, ODD_KIT, 0, 0},
      {"a mode no slot takes", {TROPHY, BAG_CELL, 0}, INV_DRAG_USE_OTHER, DYE, 0, 0},
      {"a drag type of no rule", {0, BAG_CELL, 0}, 7, TROPHY, 0, 0},
      {"an item the client forgot", {0, BAG_CELL, 0}, INV_DRAG_ITEM, 999, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects 77, so a query that returns without writing the output fails, even when it
    // refuses the drag.
    uint32_t pending = 77;
    EXPECT_EQ(InvDropQuery(c.slot, c.type, c.dragged, &pending), c.code);
    EXPECT_EQ(pending, c.pending);
  }
}

// The drops go through a real slot: the query, then the drop.
TEST_F(InvDropTest, UseModesCarryOutTheirDrops) {
  const uint32_t slot = FrameCreate(m_owner, 0, 9, InvSlotProc, nullptr, nullptr);
  // Puts an item in the slot and resets it to a bag cell. The records are cleared last, so
  // whatever the two messages cause stays out of the expectations for the drop.
  auto on = [&](uint32_t item) {
    FrameSendMessage(slot, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)item, nullptr);
    FrameSendMessage(slot, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)INV_BAG_SLOT_FLAGS, nullptr);
    m_world.calls.clear();
    m_world.sounds.clear();
    m_broadcasts.clear();
  };
  on(TROPHY);  // no equip slot: dyed at once
  EXPECT_EQ(DropOn(slot, INV_DRAG_USE_DYE, DYE), 7);
  // The words are the item, the dye count and the first dye: TROPHY 3, one dye, DYE 30.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"ItemCliDyeItem(3, 1, 30)"});
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{INV_SOUND_DYE_APPLIED});
  on(ARMOR);  // armour: the game view previews it first
  // The query gives armour the same code 7 as the trophy. The difference shows in the drop, which
  // sends a broadcast with dye 30 and item 5 and makes no item call.
  EXPECT_EQ(DropOn(slot, INV_DRAG_USE_DYE, DYE), 7);
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_EQ(m_broadcasts, std::vector<std::string>{"0x10000190 {30 5}"});
  on(SALVAGEABLE);
  EXPECT_EQ(DropOn(slot, INV_DRAG_USE_SALVAGE, SALVAGE_KIT), 12);
  EXPECT_EQ(m_broadcasts, std::vector<std::string>{"0x10000100 {40 32}"});
  // Here the drop does both: it tells the game view and applies the kit at once. The orders
  // differ, as the broadcast names the target first and the call names the kit first, with the
  // inventory between them.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"ItemCliApplyToInventoryItem(32, 1, 40)"});
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{INV_SOUND_USE});
  on(TROPHY);
  EXPECT_EQ(DropOn(slot, INV_DRAG_USE_TOOL, ID_KIT), 13);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"ItemCliCombineItems(31, 3)"});
  // A bag in use takes the query (code 8) and the drop does nothing.
  on(BAG_B1);
  // Replaces the bag cell flags that the lambda has just set, which turns the slot into a bag
  // button for this one drop.
  FrameSendMessage(slot, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)INV_BAGS_SLOT_FLAGS, nullptr);
  EXPECT_EQ(DropOn(slot, INV_DRAG_USE_TOOL, BAG_B1), 8);
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_TRUE(m_broadcasts.empty());
}

TEST_F(InvDropTest, UpgradeAsksTheGameViewWithItsConfirmKind) {
  const uint32_t slot = FrameCreate(m_owner, 0, 9, InvSlotProc, nullptr, nullptr);
  FrameSendMessage(slot, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)SALVAGEABLE, nullptr);
  // Each row gives the component's flags and the confirm kind expected in the broadcast; a
  // component with none of these flags gets 3.
  const struct {
    uint32_t flags, kind;
  } cases[] = {{0x10000, 0}, {0x100000, 1}, {0x4000000 | 0x8000000, 2}, {0, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    m_world.items[COMPONENT].data.flags = c.flags;
    // A component with 0x4000000 is refused unless the target carries 0x8000000, and then no
    // broadcast would follow. The target keeps the flag for the last case, which does not depend
    // on it.
    if (c.flags & 0x4000000)
      m_world.items[SALVAGEABLE].data.flags = 0x8000000;
    m_broadcasts.clear();
    EXPECT_EQ(DropOn(slot, INV_DRAG_USE_UPGRADE, COMPONENT), 2);
    // The last three words are kind, target and upgrade, so the third case must record "{0 2 40
    // 20}".
    EXPECT_EQ(m_broadcasts,
              std::vector<std::string>{"0x100001a1 {0 " + std::to_string(c.kind) + " 40 20}"});
  }
}

TEST_F(InvDropTest, UpgradeSoundsByTargetGroup) {
  // The group sounds lie in pairs from this base, the even offset for flag 0x10000 and the odd one
  // for 0x100000. Target 15 with 0x100000 gets F + 5, the second of the third pair. Inserting a
  // sound among them shifts the offsets.
  const uint32_t F = INV_SOUND_UPGRADE_FIRST;
  const struct {
    uint32_t target, flags, sound;
  } cases[] = {
      {2, 0x10000, F + 0},  {2, 0x100000, F + 1}, {5, 0x10000, F + 2},  {15, 0x100000, F + 5},
      {26, 0x10000, F + 6}, {26, 0x100000, F + 7}, {27, 0x10000, F + 8}, {32, 0x100000, F + 9},
      // Targets 35 and 36 share one sound, the second of group 26.
      {35, 0x10000, F + 7}, {36, 0x100000, F + 7},
      {2, 0, INV_SOUND_UPGRADE}, {35, 0, INV_SOUND_UPGRADE}, {44, 0x10000, INV_SOUND_UPGRADE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " " << c.flags);
    // The flags come from the item data and the target type from the fake's table, so both are set
    // before each call.
    m_world.items[COMPONENT].data.flags = c.flags;
    m_inv.upgradeTarget[COMPONENT] = c.target;
    EXPECT_EQ(InvUpgradeSound(COMPONENT), c.sound);
  }
}

TEST_F(InvDropTest, DoubleClickModesByItem) {
  // STRANGE and UNKNOWN test different paths: STRANGE exists with a type that has no rule, while
  // UNKNOWN is never added to the world, so itemValid is false for it.
  enum : uint32_t { BOOK = 50, TOME = 51, STRANGE = 52, KIT7 = 53, UNKNOWN = 54, MODE_15 = 55 };
  Item(BOOK, ITEM_TYPE_BOOK);
  Item(TOME, 31);
  Item(STRANGE, T_UNKNOWN);
  Item(KIT7, T_TOOL);
  m_inv.tool[KIT7] = 7;
  Item(MODE_15, T_USE_OTHER);
  const struct {
    const char *name;
    // The type here is the expected drag type and not the item's own type. Zero means that no drag
    // mode starts.
    uint32_t item, type, overlay;
    // With useNow the item is used at once, as for a book or the kind 7 kit. Type 0 without useNow
    // means the double-click leads to nothing.
    bool tinted, useNow;
    uint32_t sound;
  } cases[] = {
      {"component", COMPONENT, 11, INV_ART_OVERLAY_UPGRADE, false, false, 0},
      {"dye", DYE, 12, INV_ART_OVERLAY_DYE, true, false, INV_SOUND_DYE},
      {"type 21", MODE_15, 15, INV_ART_OVERLAY_DYE, false, false, 0},
      {"identification kit", ID_KIT, 13, INV_ART_OVERLAY_IDENTIFY, false, false, INV_SOUND_TOOL},
      {"salvage kit", SALVAGE_KIT, 14, 0, false, false, INV_SOUND_TOOL},
      {"expert kit", EXPERT_KIT, 14, 0, false, false, INV_SOUND_TOOL},
      {"upgrade kit", UPGRADE_KIT, 14, 0, false, false, INV_SOUND_TOOL},
      {"kind 7 kit", KIT7, 0, 0, false, true, INV_SOUND_TOOL},
      {"kit of an unknown kind", ODD_KIT, 0, 0, false, false, 0},
      {"book", BOOK, 0, 0, false, true, 0},
      {"type 31", TOME, 0, 0, false, true, 0},
      {"unknown type", STRANGE, 0, 0, false, false, 0},
      {"forgotten item", UNKNOWN, 0, 0, false, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const InvUseMode mode = InvGetUseMode(c.item);
    EXPECT_EQ(mode.dragType, c.type);
    EXPECT_EQ(mode.overlay, c.overlay);
    EXPECT_EQ(mode.tinted, c.tinted);
    EXPECT_EQ(mode.useNow, c.useNow);
    EXPECT_EQ(mode.sound, c.sound);
  }
}

// A plain TEST without the fixture installs no fake services and creates no frames, so the cursor
// has to follow from the type and code alone.
TEST(InvDragCursorTest, CursorByTypeAndCode) {
  const struct {
    uint32_t type;
    int32_t code;
    uint32_t art;
    // Code 0 marks the cursor as forbidden in each row that has it, whatever the art. For salvage,
    // code 11 has art of its own, while 12, 8 and 0 share the tool cursor.
    bool forbidden, overlay;
  } cases[] = {
      {INV_DRAG_ITEM, 3, INV_ART_CURSOR_ACCEPT, false, false},
      {INV_DRAG_BAG, 0, INV_ART_CURSOR_REFUSE, true, false},
      {INV_DRAG_USE_DYE, 7, INV_ART_CURSOR_USE, false, true},
      {INV_DRAG_USE_OTHER, 0, INV_ART_CURSOR_USE, true, true},
      {INV_DRAG_USE_SALVAGE, 11, INV_ART_CURSOR_SALVAGE, false, false},
      {INV_DRAG_USE_SALVAGE, 12, INV_ART_CURSOR_TOOL, false, false},
      {INV_DRAG_USE_SALVAGE, 8, INV_ART_CURSOR_TOOL, false, false},
      {INV_DRAG_USE_SALVAGE, 0, INV_ART_CURSOR_TOOL, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.code);
    const InvDragCursor cursor = InvGetDragCursor(c.type, c.code);
    EXPECT_EQ(cursor.art, c.art);
    EXPECT_EQ(cursor.forbidden, c.forbidden);
    EXPECT_EQ(cursor.useOverlay, c.overlay);
  }
}

}  // namespace
