// Inventories, bags, weapon sets and moves as the server's messages drive
// them, the notices the windows get, and the move requests of the player.
#include "yv/item/cli/itfixture_test.h"

namespace {

// Drives the client the way the server does: records are fed in, and the tests then read the
// public getters and what the fake services recorded. State builds up in a fixed order, since a
// record may name only what already exists: inventory by 327, bag by 322, item by Full, then
// placement by 321 or Place. Feed gives 1 for an accepted record and 0 for one that ends the
// connection. Many tests clear the fake before the step under test, so the notices compared
// afterwards, order included, belong to that step alone.
typedef std::vector<std::vector<uint32_t>> Payloads;

TEST_F(ItemTest, PlacedItemIsAnnouncedAfterItsBag) {
  ASSERT_EQ(Feed(ItemRecord(327).U32(1).U32(0)), 1u);
  // The words are inventory, kind, bag slot, bag id, size and bag item. Slot 0 and bag id 40
  // differ on purpose: server records name the bag by its id, the getters and notices by its slot.
  ASSERT_EQ(Feed(ItemRecord(322).U32(1).U32(ITEM_BAG_CARRIED).U32(0).U32(40).U32(20).U32(0)), 1u);
  ASSERT_EQ(Feed(Full(5, 2)), 1u);
  ASSERT_EQ(Feed(ItemRecord(321).U32(1).U32(5).U32(40).U32(3)), 1u);
  TArray<uint32_t> items;
  ItemCliGetBagItems(0, &items);
  // The list has one entry per place in the bag, empty ones included, so the index of an id is its
  // position.
  ASSERT_EQ(items.Count(), 20u);
  EXPECT_EQ(items[3], 5u);
  EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
  EXPECT_EQ(m_fake.Messages(), (std::vector<uint32_t>{UI_MSG_ITEM_BAG_ADDED, UI_MSG_ITEM_PLACED}));
  // Inventory 1, item 5, bag slot 0, position 3: the bag id 40 of the record has become the slot.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_PLACED), (Payloads{{1, 5, 0, 3}}));
  EXPECT_EQ(ItemCliGetItemInventoryId(5), 1u);
}

TEST_F(ItemTest, RemovalMessageKeepsOrDestroysTheItem) {
  PlayerWithBags({0});
  ASSERT_EQ(Feed(Full(5, 2)), 1u);
  Place(5, 10, 3);
  m_fake.Clear();
  // Both words name item 5, which means keep it: the record stays valid and just the one notice
  // goes out.
  ASSERT_EQ(Feed(ItemRecord(353).U32(5).U32(5)), 1u);
  EXPECT_EQ(m_fake.Messages(), std::vector<uint32_t>{UI_MSG_ITEM_KEPT});
  EXPECT_TRUE(ItemCliValidate(5));

  m_fake.Clear();
  // A zero first word destroys the item. Its bag lets go of it first, so the removal is announced
  // before the destruction, and the count of bag 0 falls to zero.
  ASSERT_EQ(Feed(ItemRecord(353).U32(0).U32(5)), 1u);
  EXPECT_EQ(m_fake.Messages(),
            (std::vector<uint32_t>{UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_DESTROYED}));
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_DESTROYED), (Payloads{{5}}));
  EXPECT_FALSE(ItemCliValidate(5));
  EXPECT_EQ(ItemCliGetBagItemCount(0), 0u);

  // With a first field the windows hear of it last; 351 only for a pair.
  ASSERT_EQ(Feed(Full(6, 2)), 1u);
  m_fake.Clear();
  // Item 6 was not placed in a bag, so no ITEM_REMOVED comes before its destruction.
  ASSERT_EQ(Feed(ItemRecord(353).U32(9).U32(6)), 1u);
  EXPECT_EQ(m_fake.Messages(),
            (std::vector<uint32_t>{UI_MSG_ITEM_DESTROYED, UI_MSG_ITEM_REMOVE_NOTICE}));
  m_fake.Clear();
  ASSERT_EQ(Feed(ItemRecord(351).U32(0).U32(0)), 1u);
  // Neither this record nor the 351 with two zero words may reach the windows, though both are
  // accepted.
  ASSERT_EQ(Feed(ItemRecord(319).U32(2).U32(8)), 1u);
  EXPECT_TRUE(m_fake.broadcasts.empty());
}

// The preview and removal notices pass the server's item id on unchecked; the
// windows then ask where it is equipped, which must not trust it either.
TEST_F(ItemTest, NoticeNamingUnknownItemHasNoEquippedSlot) {
  PlayerWithBags({0});
  const struct {
    ItemRecord record;
    uint32_t notice;
  } cases[] = {
      {ItemRecord(351).U32(77).U32(77), UI_MSG_ITEM_PREVIEW},
      {ItemRecord(353).U32(77).U32(0), UI_MSG_ITEM_REMOVE_NOTICE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.notice);
    m_fake.Clear();
    ASSERT_EQ(Feed(c.record), 1u);
    ASSERT_EQ(m_fake.Payloads(c.notice), (Payloads{{77}}));
    EXPECT_EQ(ItemCliGetEquippedSlot(77), (uint32_t)ITEM_EQUIP_SLOT_NONE);
    // One line in total: passing the notice on and asking for the slot log a single complaint
    // between them.
    ASSERT_EQ(m_fake.logs.size(), 1u);
    EXPECT_NE(m_fake.logs[0].find("unknown item 77"), std::string::npos);
  }
}

// Records that name what does not exist end the connection, never assert.
TEST_F(ItemTest, MessagesNamingMissingRecordsEndTheConnection) {
  PlayerWithBags({0});
  ASSERT_EQ(Feed(Full(5, 2)), 1u);
  Place(5, 10, 0);
  ASSERT_EQ(Feed(Full(6, ITEM_TYPE_BAG)), 1u);
  // Item 5 lies at position 0 of bag 10, so the first 334 names a place taken by the item itself
  // and is still refused. Item 6 exists but lies in no bag, which the 336 and 343 records rely on.
  const ItemRecord records[] = {
      ItemRecord(327).U32(1).U32(0),                             // !inventory
      ItemRecord(328).U32(2),                                    // inventory
      ItemRecord(321).U32(1).U32(9).U32(10).U32(1),              // item
      ItemRecord(321).U32(1).U32(5).U32(99).U32(1),              // bagParent
      ItemRecord(334).U32(1).U32(5).U32(10).U32(0),              // occupied slot
      ItemRecord(334).U32(1).U32(5).U32(10).U32(20),             // past the bag
      ItemRecord(322).U32(1).U32(9).U32(0).U32(77).U32(4).U32(0), // unknown kind: unplaced
      ItemRecord(322).U32(1).U32(ITEM_BAG_CARRIED).U32(0).U32(78).U32(4).U32(0),  // slot taken
      ItemRecord(341).U32(1).U32(5).U32(9),                      // item2
      ItemRecord(330).U32(1).U32(4).U32(0).U32(0),               // set
      ItemRecord(335).U32(1).U32(0).U32(7),                      // not carried slots
      ItemRecord(336).U32(1).U32(6),                             // not in an inventory
      ItemRecord(343).U32(1).U32(6).U32(10).U32(0),              // no open bag
      ItemRecord(316).U32(9).U32(2),                             // quantity of nothing
      ItemRecord(312).U32(9).U32(1).U32(0),                      // assign nothing
  };
  // Matched to the records by index, so a record added above needs its result at the same place
  // here. The single 1 belongs to the bag of unknown kind, which is accepted.
  const uint32_t results[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < std::size(records); ++i) {
    SCOPED_TRACE(i);
    m_fake.logs.clear();
    EXPECT_EQ(Feed(records[i]), results[i]);
    if (!results[i]) {
      EXPECT_FALSE(m_fake.logs.empty());
    }
  }
  // None of the refused records may have moved item 5 out of bag 0 or put another item in.
  EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
}

TEST_F(ItemTest, UnequippingTheMainHandNotifiesInOrder) {
  ASSERT_EQ(Feed(ItemRecord(327).U32(1).U32(0)), 1u);
  ASSERT_EQ(Feed(ItemRecord(322).U32(1).U32(ITEM_BAG_EQUIPMENT).U32(0).U32(30).U32(9).U32(0)), 1u);
  ASSERT_EQ(Feed(ItemRecord(322).U32(1).U32(ITEM_BAG_CARRIED).U32(0).U32(10).U32(20).U32(0)), 1u);
  ASSERT_EQ(Feed(Full(5, 2)), 1u);   // main hand
  ASSERT_EQ(Feed(Full(6, 12)), 1u);  // off hand
  Place(5, 30, 0);
  Place(6, 30, 1);
  // No 330 was sent: placing items at positions 0 and 1 of the equipment bag is enough to fill
  // both hands of weapon set 0.
  uint32_t pair[2];
  ItemCliGetWeaponSet(0, pair);
  EXPECT_EQ(pair[0], 5u);
  EXPECT_EQ(pair[1], 6u);
  m_fake.Clear();

  // Moving the main hand to a carried bag also touches the off hand, which is announced again
  // before the removal. The set mask and weapon set follow, and the new place comes last.
  ASSERT_EQ(Feed(ItemRecord(334).U32(1).U32(5).U32(10).U32(2)), 1u);
  EXPECT_EQ(m_fake.Messages(),
            (std::vector<uint32_t>{UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_REMOVED,
                                   UI_MSG_ITEM_SET_MASK, UI_MSG_ITEM_WEAPON_SET,
                                   UI_MSG_ITEM_PLACED}));
  // Inventory 1, item 6, equipment slot 1, and a last word of 1 because the item is now shown.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_EQUIPPED), (Payloads{{1, 6, 1, 1}}));
  // Item 5 was in set 0 alone, so its mask falls from 1 to 0.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_SET_MASK), (Payloads{{1, 5, 0}}));
  EXPECT_EQ(ItemCliGetWeaponSetMask(5), 0u);
  EXPECT_EQ(ItemCliGetEquippedSlot(6), 1u);
  EXPECT_EQ(ItemCliGetEquippedSlot(5), (uint32_t)ITEM_EQUIP_SLOT_NONE);
  // Carried bags first, then the equipment, at most the maximum.
  uint32_t ids[4], count;
  // With room for one id the carried item 5 wins. With room for four, the equipped item 6 follows
  // it.
  ItemCliGetCarriedItems(1, 1, ids, &count);
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), std::vector<uint32_t>{5});
  ItemCliGetCarriedItems(1, 4, ids, &count);
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), (std::vector<uint32_t>{5, 6}));
}

TEST_F(ItemTest, TwoHandedMainAndHeldItemHideTheHands) {
  ASSERT_EQ(Feed(ItemRecord(327).U32(1).U32(0)), 1u);
  ASSERT_EQ(Feed(ItemRecord(322).U32(1).U32(ITEM_BAG_EQUIPMENT).U32(0).U32(30).U32(9).U32(0)), 1u);
  ASSERT_EQ(Feed(Full(5, 2, {}, 1, ITEM_FLAG_TWO_HANDED)), 1u);
  ASSERT_EQ(Feed(Full(6, 12)), 1u);
  ASSERT_EQ(Feed(Full(7, ITEM_TYPE_HELD)), 1u);
  Place(5, 30, 0);
  Place(6, 30, 1);
  // Starts at 9 so that the 0 expected below must have been written by the call.
  uint32_t shown = 9, pair[2];
  // The off hand still holds item 6. Only its shown flag is 0, whereas ItemCliGetWeaponSet reports
  // the hidden hand as empty.
  EXPECT_EQ(ItemCliGetEquippedItem(1, 1, &shown), 6u);
  EXPECT_EQ(shown, 0u);
  ItemCliGetWeaponSet(0, pair);
  EXPECT_EQ(pair[1], 0u);  // hidden behind the two-handed main item
  m_fake.Clear();
  ASSERT_EQ(Feed(ItemRecord(340).U32(1).U32(7)), 1u);
  // The last word is the shown flag: main item 5 goes hidden, held item 7 appears in slot 0, and
  // off-hand item 6 is reported hidden in slot 1.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_EQUIPPED), (Payloads{{1, 5, 0, 0}, {1, 7, 0, 1}, {1, 6, 1, 0}}));
}

TEST_F(ItemTest, StorageBagTakesItemsOutOfWeaponSets) {
  ASSERT_EQ(Feed(ItemRecord(327).U32(1).U32(0)), 1u);
  ASSERT_EQ(Feed(ItemRecord(322).U32(1).U32(ITEM_BAG_CARRIED).U32(0).U32(10).U32(20).U32(0)), 1u);
  ASSERT_EQ(Feed(ItemRecord(322).U32(1).U32(ITEM_BAG_STORAGE).U32(8).U32(18).U32(20).U32(0)), 1u);
  EXPECT_EQ(ItemCliGetStorageBagCount(), 1u);
  ASSERT_EQ(Feed(Full(5, 2)), 1u);
  Place(5, 10, 0);
  // The words are inventory, set, main item and off item. Item 5 goes into sets 1 and 3 while it
  // still lies in a carried bag.
  ASSERT_EQ(Feed(ItemRecord(330).U32(1).U32(1).U32(5).U32(0)), 1u);
  ASSERT_EQ(Feed(ItemRecord(330).U32(1).U32(3).U32(5).U32(0)), 1u);
  // One bit per set: 1 << 1 plus 1 << 3 is 0xa.
  EXPECT_EQ(ItemCliGetWeaponSetMask(5), 0xau);
  m_fake.Clear();
  ASSERT_EQ(Feed(ItemRecord(334).U32(1).U32(5).U32(18).U32(4)), 1u);
  // The sets are left one at a time, lowest first: 0xa without bit 1 is 8, and without bit 3 it is
  // 0. Each step sends its own mask notice.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_SET_MASK), (Payloads{{1, 5, 8}, {1, 5, 0}}));
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_WEAPON_SET), (Payloads{{1, 1}, {1, 3}}));
  EXPECT_EQ(ItemCliGetItemBagSlot(5), 8u);
}

TEST_F(ItemTest, BagOfAnUnknownKindIsKeptButPlacedNowhere) {
  PlayerWithBags({});
  m_fake.Clear();
  // The kind is 6 and the record asks for slot 2, yet no slot may show bag 50. It can be reached
  // by its id only.
  ASSERT_EQ(Feed(ItemRecord(322).U32(1).U32(6).U32(2).U32(50).U32(4).U32(0)), 1u);
  EXPECT_TRUE(m_fake.broadcasts.empty());
  for (int32_t slot = 0; slot < (int32_t)ITEM_BAG_SLOTS; ++slot)
    EXPECT_EQ(ItemCliGetBagId(slot), 0u);
  ASSERT_EQ(Feed(Full(5, 2)), 1u);
  Place(5, 50, 1);  // items may still be placed in it
  EXPECT_TRUE(ItemCliIsInInventory(5));
}

TEST_F(ItemTest, CarriedBagSlotsSwapAndGoldCounts) {
  PlayerWithBags({2});
  // Slot 4 is empty, so the swap amounts to a move: bag 12 leaves slot 2 and appears in slot 4.
  ASSERT_EQ(Feed(ItemRecord(335).U32(1).U32(2).U32(4)), 1u);
  EXPECT_EQ(ItemCliGetBagId(2), 0u);
  EXPECT_EQ(ItemCliGetBagId(4), 12u);
  ASSERT_EQ(Feed(ItemRecord(323).U32(1).U32(500)), 1u);
  ASSERT_EQ(Feed(ItemRecord(338).U32(1).U32(120)), 1u);
  ASSERT_EQ(Feed(ItemRecord(324).U32(1).U32(7)), 1u);
  EXPECT_EQ(ItemCliGetGold(), 380u);
  EXPECT_EQ(ItemCliGetStorageGold(), 7u);
  // The notice carries the new total, not the change: 500, then 500 - 120 = 380. The 7 put into
  // storage sends no ITEM_GOLD.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_GOLD), (Payloads{{1, 500}, {1, 380}}));
}

TEST_F(ItemTest, OpenedBagItemAndItsRemoval) {
  PlayerWithBags({0});
  ASSERT_EQ(Feed(Full(6, ITEM_TYPE_BAG)), 1u);
  ASSERT_EQ(Feed(Full(5, 2)), 1u);
  Place(6, 10, 0);
  // Opens item 6 as bag 60 of five places in slot 1. From here the item is that bag's bag item and
  // no longer lies in bag 0.
  ASSERT_EQ(Feed(ItemRecord(329).U32(1).U32(1).U32(60).U32(5).U32(6)), 1u);
  uint32_t slot, count;
  ItemCliGetBagInfo(6, &slot, &count);
  EXPECT_EQ(slot, 1u);
  EXPECT_EQ(ItemCliGetBagItemId(1), 6u);
  EXPECT_EQ(ItemCliGetBagItemCount(0), 0u);  // it left bag 0
  Place(5, 60, 2);
  m_fake.Clear();
  // Removing a bag empties it first: item 5 is reported from slot 1, position 2, and stays a valid
  // record outside the inventory.
  ASSERT_EQ(Feed(ItemRecord(337).U32(1).U32(60)), 1u);
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_REMOVED), (Payloads{{1, 5, 1, 2}}));
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_BAG_REMOVED), (Payloads{{1, 1}}));
  EXPECT_FALSE(ItemCliIsInInventory(5));
  ItemCliGetBagInfo(6, &slot, &count);
  // ITEM_BAG_SLOTS is one past the last slot and stands for an item that is no open bag.
  EXPECT_EQ(slot, (uint32_t)ITEM_BAG_SLOTS);
  // Destroying the inventory, then the items, leaves nothing dangling.
  ASSERT_EQ(Feed(ItemRecord(325).U32(1)), 1u);
  ASSERT_EQ(Feed(ItemRecord(353).U32(0).U32(6)), 1u);
  ASSERT_EQ(Feed(ItemRecord(353).U32(0).U32(5)), 1u);
  EXPECT_FALSE(ItemCliHasInventory());
}

// The move requests decide whether anything goes out; records are laid
// out as the game channel's send table reads them.
TEST_F(ItemTest, MoveRequestsPickACarriedBagWithRoom) {
  // Both bags have a single place, so one item fills a bag.
  PlayerWithBags({0, 1}, 1);
  ASSERT_EQ(Feed(Full(5, 2, {}, 4)), 1u);
  ASSERT_EQ(Feed(Full(6, 2)), 1u);
  Place(5, 10, 0);
  m_fake.Clear();
  EXPECT_FALSE(ItemCliMoveItem(5, 0, 0));  // where it is
  // Slot -1 lets the client choose the bag. The record carries bag id 11, not slot 1.
  EXPECT_TRUE(ItemCliMoveItem(6, -1, 0));  // bag 0 is full: bag 1
  ASSERT_EQ(m_fake.sent.size(), 1u);
  ItemRecord expected(113);
  expected.U32(6).U32(11).U32(0);
  EXPECT_EQ(m_fake.sent[0], expected.bytes);
  // Item 5 has a quantity of 4, so 5 is too many, while 2 goes out. The request for item 6 moved
  // nothing locally, so place 0 of bag 1 is still free.
  EXPECT_FALSE(ItemCliMoveItemQuantity(5, 5, 1, 0));
  EXPECT_TRUE(ItemCliMoveItemQuantity(5, 2, 1, 0));
  // Now both bags are full, and -1 finds no room for a whole item or for part of one.
  Place(6, 11, 0);
  m_fake.Clear();
  EXPECT_FALSE(ItemCliMoveItem(5, -1, 0));
  EXPECT_FALSE(ItemCliMoveItemQuantity(5, 1, -1, 0));
  EXPECT_FALSE(ItemCliMoveItem(5, 3, 0));  // no bag in slot 3
  EXPECT_TRUE(m_fake.sent.empty());
}

TEST_F(ItemTest, RequestRecordsHaveTheRoomOfTheirLargestForm) {
  PlayerWithBags({0});
  ASSERT_EQ(Feed(Full(5, 43)), 1u);
  ASSERT_EQ(Feed(Full(6, 2)), 1u);
  ASSERT_EQ(Feed(Full(7, 2)), 1u);
  const uint32_t dyes[] = {6, 7};
  ItemCliDyeItem(5, 2, dyes);
  // Slot -1 goes out as bag id 0, slot 0 as bag id 10.
  ItemCliRemoveBookPage(5, 3, -1, 4);
  ItemCliRemoveBookPage(5, 3, 2, 4);  // slot 2 holds no bag: nothing
  ItemCliRemoveBookPage(5, 3, 0, 4);
  const uint32_t unlocks[] = {11, 12};
  ItemCliCreatePvpItem(1, 9, 2, unlocks, 3, 9, 255);
  std::vector<std::vector<uint8_t>> expected = {
      ItemRecord(105).U32(5).Run({6, 7}, 4).bytes,
      ItemRecord(102).U32(5).U32(3).U32(0).U32(4).bytes,
      ItemRecord(102).U32(5).U32(3).U32(10).U32(4).bytes,
  };
  ItemRecord pvp(133);
  pvp.U32(1).U32(9).U32(2);
  // The unlock ids are 16 bits wide, low byte first. All four places are sent, with zeros after
  // the two ids given, while the count word before them stays 2.
  for (uint16_t id : {11, 12, 0, 0})
    pvp.bytes.insert(pvp.bytes.end(), {(uint8_t)id, (uint8_t)(id >> 8)});
  pvp.U32(3).U32(9).U32(255);
  expected.push_back(pvp.bytes);
  // Comparing the whole list also proves that the call for slot 2 sent nothing.
  EXPECT_EQ(m_fake.sent, expected);
  EXPECT_DEATH(ItemCliDyeItem(5, 0, dyes), "dyeItemCount > 0");
}

TEST_F(ItemTest, EquipmentTemplateIsKeptOnlyWhenRequested) {
  PlayerWithBags({});
  ItemRecord fill(352);
  // Inventory 1, one entry, then its seven words: 2, item index 30, unlock count 5, the ids 1, 2
  // and 3, and option 8.
  fill.U32(1).U32(1).U32(2).U32(30).U32(5).U32(1).U32(2).U32(3).U32(8);
  // A template nobody asked for is accepted, so the connection lives on, but it is not stored.
  ASSERT_EQ(Feed(fill), 1u);
  EXPECT_FALSE(ItemCliHasEquipmentTemplate(1));
  ItemCliRequestEquipmentTemplate(1);
  EXPECT_FALSE(ItemCliHasEquipmentTemplate(1));
  ASSERT_EQ(Feed(fill), 1u);
  ItemCliEquipTemplate t;
  ASSERT_TRUE(ItemCliGetEquipmentTemplate(1, &t));
  EXPECT_EQ(t.count, 1u);
  EXPECT_EQ(t.entries[0].pvpItemIndex, 30u);
  // The record claims 5 ids, but an entry has room for three, so the count is cut to what is
  // stored.
  EXPECT_EQ(t.entries[0].unlockCount, 3u);  // at most three ids fit
  EXPECT_EQ(t.entries[0].unlockIds[2], 3u);
  EXPECT_EQ(t.entries[0].option, 8u);
  // Two fills were fed but one notice went out, for the fill that followed the request.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_EQUIP_TEMPLATE), (Payloads{{1}}));
}

}  // namespace
