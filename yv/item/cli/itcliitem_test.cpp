// The item table and the properties read from items: general data and
// details from the server, replacement, the limits on ids, the reset, the
// accessors of the item code and type table, the upgrade rule and gold.
#include "yv/item/cli/itfixture_test.h"

namespace {

// Checks item records from both ends: server messages go in through Feed, and the public
// accessors, notices and file requests show what was kept. Full sends general data and details
// together, while General with 354 leaves an item at low detail, where reading its code asserts.
// Most accessors also assert on an unknown id, so tests ask ItemCliValidate when an item may be
// gone. This helper turns a null text into a readable one, so a failed lookup shows up as a
// mismatch instead of a crash.
std::u16string Coded(const char16_t *text) {
  return text ? std::u16string(text) : std::u16string(u"(null)");
}

TEST_F(ItemTest, GeneralDataKeepsTheInventoryPlaceOnlyForItemsInAnInventory) {
  PlayerWithBags({0});
  ASSERT_EQ(Feed(Full(5, 2, {Word(592, 7)})), 1u);  // new: no notice
  ASSERT_EQ(Feed(Full(6, 2)), 1u);
  EXPECT_TRUE(m_fake.Payloads(UI_MSG_ITEM_CHANGED).empty());
  Place(5, 10, 3);
  m_fake.Clear();

  // 354 on both: item 5 lies in a bag and keeps its place, item 6 does not.
  ASSERT_EQ(Feed(General(354, 5, 2)), 1u);
  ASSERT_EQ(Feed(General(354, 6, 2)), 1u);
  // Both items existed before, so both are announced, whether or not they lie in a bag.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_CHANGED), (std::vector<std::vector<uint32_t>>{{5}, {6}}));
  EXPECT_TRUE(ItemCliIsInInventory(5));
  EXPECT_EQ(ItemCliGetBagPosition(5), 3u);
  EXPECT_EQ(ItemCliGetItemBagSlot(5), 0u);
  // ITEM_BAG_SLOTS, one past the last slot, means that the item lies in no bag.
  EXPECT_EQ(ItemCliGetItemBagSlot(6), (uint32_t)ITEM_BAG_SLOTS);
  // Low detail again: the quantity is 1 and the code is gone until 356.
  EXPECT_EQ(ItemCliGetQuantity(5), 1u);
  EXPECT_DEATH(ItemCliGetElement(5), "IsDetailHigh");
  // 356 brings details alone: item, definition, quantity, base name and code. It makes the item
  // high detail again, so the element can be read.
  ASSERT_EQ(Feed(ItemRecord(356).U32(5).U32(1).U32(4).Str(m_base.Ptr(), 64).Words({Word(592, 9)})),
            1u);
  EXPECT_EQ(ItemCliGetQuantity(5), 4u);
  EXPECT_EQ(ItemCliGetElement(5), 9u);
}

TEST_F(ItemTest, FileOfGeneralDataIsRequestedOnceAndNeverForComposites) {
  // The top bit of the file word asks for a download. A composite ignores the request but still
  // stores the id without that bit, 0x123.
  ASSERT_EQ(Feed(General(354, 5, 2, ITEM_FLAG_COMPOSITE, 0, 0x80000123)), 1u);
  EXPECT_TRUE(m_fake.requests.empty());
  EXPECT_EQ(ItemCliGetData(5)->fileId, 0x123u);
  ASSERT_EQ(Feed(General(354, 6, 2, 0, 0, 0x80000123)), 1u);
  ASSERT_EQ(m_fake.requests.size(), 1u);
  EXPECT_EQ(m_fake.requests[0].files, std::vector<uint32_t>{0x123});
  EXPECT_EQ(m_fake.requests[0].flags, (uint32_t)ITEM_FILE_REQUEST_FLAGS);
  // A different item with the same file: the request is shared, so the count stays at 1.
  ASSERT_EQ(Feed(General(354, 7, 2, 0, 0, 0x80000123)), 1u);
  EXPECT_EQ(m_fake.requests.size(), 1u);
}

TEST_F(ItemTest, ServerRecordsOutsideTheLimitsAreDroppedWithALogLine) {
  struct Case {
    const char *what;
    ItemRecord record;
  } cases[] = {
      {"id past the limit", General(354, ITEM_ID_LIMIT, 2)},
      {"id 0", General(357, 0, 2)},
      {"file id 0", General(354, 5, 2, 0, 0, 0)},
      {"file id 0 with details", [&] {
         ItemRecord r = General(357, 5, 2, 0, 0, 0);
         r.U32(1).U32(1).Str(m_base.Ptr(), 64).Words({});
         return r;
       }()},
      {"code ending in the terminator", Full(5, 2, {Word(592, 1), ITEM_CODE_TERMINATOR})},
      {"a base name that is no coded text", [] {
         ItemRecord r = General(357, 5, 2);
         r.U32(1).U32(1).Str(u"\x0001\x0002", 64).Words({});
         return r;
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_fake.logs.clear();
    // The result is 1: a bad item record is dropped and logged, but the connection stays up.
    EXPECT_EQ(Feed(c.record), 1u);
    EXPECT_FALSE(m_fake.logs.empty());
    // This covers the cases with bad details too: their general part is in order, yet it must not
    // leave a half-made item 5 behind.
    EXPECT_FALSE(ItemCliValidate(5));
    EXPECT_FALSE(ItemCliValidate(ITEM_ID_LIMIT));
  }
}

TEST_F(ItemTest, ReplacementDestroysTheOldRecordWithoutNotice) {
  ASSERT_EQ(Feed(Full(5, 2, {Word(592, 3)})), 1u);
  ASSERT_EQ(Feed(ItemRecord(345).U32(5).U32(70)), 1u);
  m_fake.Clear();
  // 358 replaces the item where 357 would change it. The old record goes silently, and its element
  // word goes with it, so the accessor falls back to ITEM_ELEMENTS.
  ASSERT_EQ(Feed(Full(5, 8, {}, 2, 0, 0, 358)), 1u);
  EXPECT_TRUE(m_fake.Payloads(UI_MSG_ITEM_CHANGED).empty());
  EXPECT_EQ(ItemCliGetData(5)->type, 8u);
  EXPECT_EQ(ItemCliGetElement(5), (uint32_t)ITEM_ELEMENTS);
  // 357 on an existing item is a change.
  ASSERT_EQ(Feed(Full(5, 8)), 1u);
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_CHANGED).size(), 1u);
}

TEST_F(ItemTest, ResetLeavesNoItemNorInventoryButKeepsTheBookPages) {
  PlayerWithBags({0, 1});
  // The code word names book 2, the book whose page 1 is sent below.
  ASSERT_EQ(Feed(Full(5, 43, {(647u << 20) | 2})), 1u);
  Place(5, 10, 0);
  ASSERT_EQ(Feed(ItemRecord(315).U32(2).U32(1).Str(u"a", 8).Str(u"b", 8).Str(u"", 8).Str(u"d", 8)),
            1u);
  ItemCliReset();
  EXPECT_FALSE(ItemCliValidate(5));
  EXPECT_FALSE(ItemCliHasInventory());
  // The same book item comes back after the reset without another 315, so the page texts must have
  // outlived the items.
  ASSERT_EQ(Feed(Full(5, 43, {(647u << 20) | 2})), 1u);
  const char16_t *texts[4];
  ASSERT_TRUE(ItemCliGetBookPage(5, 1, texts));
  EXPECT_EQ(Coded(texts[0]), u"a");
  EXPECT_EQ(Coded(texts[3]), u"d");
  // Page 2 was not sent. The call fails and nulls the texts, so the strings of page 1 do not
  // linger in the array.
  EXPECT_FALSE(ItemCliGetBookPage(5, 2, texts));
  EXPECT_EQ(texts[0], nullptr);
}

TEST_F(ItemTest, AccessorsReadTheFirstMatchingWordOrTheirDefault) {
  ASSERT_EQ(Feed(Full(5, 8, {})), 1u);
  // 587 appears twice and the first value, 4, must win over 9. The values 0x20001 and 0x3ffff need
  // 18 bits, so they would be cut by an accessor that reads 16. No element word is present, so
  // both items give the default.
  ASSERT_EQ(Feed(Full(6, 8,
                      {Word(587, 4), Word(587, 9), Word(603, 12), Word(606, 3), (598u << 20) | 0x20001,
                       (647u << 20) | 5, (648u << 20) | 0x3ffff})),
            1u);
  struct Case {
    const char *what;
    uint32_t (*get)(uint32_t);
    uint32_t empty, coded;
  } cases[] = {
      {"dye colour", ItemCliGetDyeColor, ITEM_COLORS, 4},
      {"upgrade target", ItemCliGetUpgradeTargetType, ITEM_TYPES, 12},
      {"tool", ItemCliGetTool, ITEM_TOOLS, 3},
      {"hold", ItemCliGetHoldArg, 0, 0x20001},
      {"book", ItemCliGetBook, ITEM_BOOKS, 5},
      {"page mask", ItemCliGetBookPageMask, 0, 0x3ffff},
      {"element", ItemCliGetElement, ITEM_ELEMENTS, ITEM_ELEMENTS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.get(5), c.empty);
    EXPECT_EQ(c.get(6), c.coded);
  }
  EXPECT_FALSE(ItemCliValidate(7));
  // Starts at 1 so that the 0 below proves the failed call wrote it.
  uint32_t def = 1;
  EXPECT_FALSE(ItemCliGetItemDef(7, &def));
  EXPECT_EQ(def, 0u);
  EXPECT_TRUE(ItemCliGetItemDef(6, &def));
  EXPECT_EQ(def, 77u);
  EXPECT_FALSE(ItemCliGetLootDef(6, &def));
}

TEST_F(ItemTest, PvpItemIndexCountsOnlyForPvpItemsOfAKnownRecord) {
  // Only item 5 meets both conditions, the PvP flag and a usable record. Item 6 names record 340,
  // which is not known, and item 7 has a good index but no flag.
  ASSERT_EQ(Feed(Full(5, 2, {(630u << 20) | 7}, 1, ITEM_FLAG_PVP)), 1u);
  ASSERT_EQ(Feed(Full(6, 2, {(630u << 20) | 340}, 1, ITEM_FLAG_PVP)), 1u);
  ASSERT_EQ(Feed(Full(7, 2, {(630u << 20) | 7})), 1u);
  ASSERT_EQ(Feed(Full(8, 2, {(630u << 20) | 0}, 1, ITEM_FLAG_PVP)), 1u);  // record 0 is empty
  EXPECT_EQ(ItemCliGetPvpItemIndex(5), 7u);
  EXPECT_EQ(ItemCliGetPvpItemIndex(6), 0u);
  EXPECT_EQ(ItemCliGetPvpItemIndex(7), 0u);
  EXPECT_EQ(ItemCliGetPvpItemIndex(8), 0u);
}

TEST_F(ItemTest, EquipRulesFollowTheTypeTable) {
  ASSERT_EQ(Feed(Full(5, 0)), 1u);
  ASSERT_EQ(Feed(Full(6, 16)), 1u);
  ASSERT_EQ(Feed(Full(7, 8)), 1u);
  EXPECT_FALSE(ItemCliCanEquip(5));  // type 0 has slot 2 but is never equipped
  // The mask is a bit per slot, here 1 << 2. It follows the type's slot even though the item
  // cannot be equipped, so a mask alone does not prove that it can.
  EXPECT_EQ(ItemCliGetEquipSlotMask(5), 1u << 2);
  EXPECT_TRUE(ItemCliCanEquip(6));
  EXPECT_EQ(ItemCliGetEquipSlotMask(6), 1u << 4);
  EXPECT_FALSE(ItemCliCanEquip(7));
  EXPECT_EQ(ItemCliGetEquipSlotMask(7), 0u);
  EXPECT_EQ(ItemCliGetTypeEquipSlot(46), (uint32_t)ITEM_EQUIP_SLOT_NONE);
  EXPECT_EQ(ItemCliGetTypeEquipSlot(45), 8u);
}

// A component that names target type 0 fits the types whose class bits
// open target 0 (bit 1) and also carry the class bit of its upgrade kind.
TEST_F(ItemTest, ComponentOfTargetZeroFitsTheArmourTypesItsKindAllows) {
  // Far above the ids 10 + type used for the base items, so the loop cannot overwrite the
  // component.
  const uint32_t component = 1000;
  ASSERT_EQ(Feed(Full(component, ITEM_TYPE_COMPONENT, {Word(603, 0)}, 1, ITEM_FLAG_UPGRADE_PREFIX)),
            1u);
  std::vector<uint32_t> fits;
  for (uint32_t type = 0; type < ITEM_TYPES; ++type) {
    ASSERT_EQ(Feed(Full(10 + type, type)), 1u);
    if (ItemCliCanApplyUpgrade(10 + type, component))
      fits.push_back(type);
  }
  // These are types. The matching items are 14, 17, 23, 26 and 29, and item 14 serves as the
  // fitting base item below.
  EXPECT_EQ(fits, (std::vector<uint32_t>{4, 7, 13, 16, 19}));

  // Two kind flags: never, whatever the target.
  for (uint32_t target : {0u, 4u}) {
    ASSERT_EQ(Feed(Full(component + 1, ITEM_TYPE_COMPONENT, {Word(603, target)}, 1,
                        ITEM_FLAG_UPGRADE_PREFIX | ITEM_FLAG_UPGRADE_SUFFIX)),
              1u);
    EXPECT_FALSE(ItemCliCanApplyUpgrade(14, component + 1));
  }
  // A profession of its own must match the base item's.
  ASSERT_EQ(Feed(ItemRecord(350).U32(component).U32(3)), 1u);
  // Item 14 fitted a moment ago. Its general data left it at any profession, which does not
  // satisfy a component that asks for profession 3; giving the item profession 3 as well restores
  // the fit.
  EXPECT_FALSE(ItemCliCanApplyUpgrade(14, component));
  ASSERT_EQ(Feed(ItemRecord(350).U32(14).U32(3)), 1u);
  EXPECT_TRUE(ItemCliCanApplyUpgrade(14, component));
}

TEST_F(ItemTest, GoldTextsSplitThousands) {
  // 1500 splits into 1 thousand and 500, and there the flag picks between texts 2500 and 2501. An
  // exact thousand drops the rest, and amounts below 1000, zero included, use the plain text 2498.
  struct Case {
    uint32_t amount, flag;
    std::u16string expected;
  } cases[] = {
      {1000, 0, TextEncodeIdArgs(2499, 1u, 1u, 0u)},
      {999, 0, TextEncodeIdArgs(2498, 1u, 999u, 0u)},
      {0, 1, TextEncodeIdArgs(2498, 1u, 0u, 0u)},
      {1500, 1, TextEncodeIdArgs(2500, 1u, 1u, 2u, 500u, 0u)},
      {1500, 0, TextEncodeIdArgs(2501, 1u, 1u, 2u, 500u, 0u)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(Coded(ItemCliFormatGold(c.amount, c.flag)), c.expected);
  }
}

TEST_F(ItemTest, AccessorsAssertOnAnInvalidId) {
  EXPECT_DEATH(ItemCliGetQuantity(5), "ptr");
  EXPECT_DEATH(ItemCliGetData(0), "ptr");
  // No inventory has been created in this test, so the gold has nowhere to be read from.
  EXPECT_DEATH(ItemCliGetGold(), "inventory");
  // A slot outside the range is answered with 0, even without an inventory, while an unknown item
  // id asserts.
  EXPECT_EQ(ItemCliGetBagId(-1), 0u);
}

}  // namespace

namespace {

// The client reaches the real modules unless a test puts fakes in.
TEST(ItemCliServicesTest, DefaultsNameEveryEntry) {
  ItemCliServices s = ItemCliDefaultServices();
  // Listed by hand, so each new service must be added here; the size check stops the build until
  // it is.
  const void *entries[] = {
      (const void *)s.broadcast,         (const void *)s.send,
      (const void *)s.log,               (const void *)s.dnRequestFiles,
      (const void *)s.dnCallWhenDone,    (const void *)s.dnRemoveCallback,
      (const void *)s.compositeGetFiles, (const void *)s.compositeOnItemChanged,
      (const void *)s.avRefreshItemView, (const void *)s.avCreateItemView,
      (const void *)s.avRemoveItemView,  (const void *)s.avSetGadgetState,
      (const void *)s.avAttachItemView,  (const void *)s.avApplyItemValue,
  };
  static_assert(sizeof(entries) == sizeof(ItemCliServices));
  for (const void *entry : entries)
    EXPECT_TRUE(entry);
  // Holds only if earlier tests in the same process have put the default services back.
  EXPECT_EQ(ItemCliGetServices().send, s.send);
}

}  // namespace
