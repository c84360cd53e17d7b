/*
 * Exercises the cart against the record services of StoreRecordsTest: limits, broadcasts, primary
 * entry, discounts, listing, prices and the change of region. Messages() hands back what was
 * broadcast since it was last called, so a bare call discards the messages of the setup. The
 * territory and language members steer the region's price class. Prices live in a table shared by
 * all carts, while entries, flags and discount belong to one cart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "yv/ui/store/store.h"
#include "yv/ui/store/storecart_test.h"

namespace {

class StoreCartTest : public StoreRecordsTest {};

TEST_F(StoreCartTest, AvailabilityFollowsSaleListMaximumAndTheUnitLimit) {
  CStoreCart cart;
  EXPECT_EQ(cart.Availability(84), STORE_NO_FURTHER_UNIT) << "84 is not on sale";
  EXPECT_EQ(cart.Availability(30), STORE_NO_FURTHER_UNIT);
  EXPECT_EQ(cart.Availability(40), STORE_AVAILABLE);

  // Record 3 holds at most 2 units.
  cart.Add(3);
  // One unit of a maximum of two leaves 2 - 1 = 1.
  EXPECT_EQ(cart.Availability(3), STORE_AVAILABLE);
  cart.Add(3);
  EXPECT_EQ(cart.Availability(3), STORE_NO_FURTHER_UNIT);

  // 127 units in all still take one more; 128 take none of any record.
  for (int i = 0; i < 125; ++i)
    cart.Add(40);
  // 2 units of record 3 and 125 of record 40.
  EXPECT_EQ(QuantityUnits(cart), 127u);
  EXPECT_EQ(cart.Availability(40), STORE_AVAILABLE);
  EXPECT_EQ(cart.Availability(41), STORE_AVAILABLE);
  cart.Add(40);
  // With 128 units the full-cart answer comes first, even for 84, which is off sale, and 3, which
  // is at its own maximum.
  for (uint32_t index : {40u, 41u, 3u, 84u, 0u, 99u})
    EXPECT_EQ(cart.Availability(index), STORE_CART_FULL) << index;
}

TEST_F(StoreCartTest, AddRemoveAndQuantityBroadcast) {
  CStoreCart cart;
  cart.Add(40);
  cart.Add(3);
  // A second add raises the quantity instead of making an entry, so record 3 stays at position 1.
  cart.Add(40);
  EXPECT_EQ(cart.QuantityOf(40), 2u);
  EXPECT_EQ(cart.IndexOf(3), 1u);
  EXPECT_EQ(cart.IndexOf(42), (uint32_t)-1);
  EXPECT_EQ(cart.QuantityOf(42), 0u);
  cart.SetQuantity(3, 9);
  EXPECT_EQ(cart.QuantityOf(3), 2u) << "clamped to the record's maximum";
  cart.Add(50);
  // The cart is 40, 3, 50 at this point, so 50 moves from position 2 to 0.
  cart.Remove(40);
  EXPECT_EQ(cart.IndexOf(50), 0u) << "the last entry fills the removed slot";
  // The clamped quantity 2 is announced, not the 9 asked for.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"added 40", "added 3", "quantity 40 2",
                                                  "quantity 3 2", "added 50", "removed 40"}));
}

TEST_F(StoreCartTest, QuantityOfAnOffSaleRecordIsZero) {
  CStoreCart cart;
  // Add accepts an off-sale record with quantity 1; SetQuantity then clamps it to 0 but keeps the
  // entry.
  cart.Add(84);
  cart.SetQuantity(84, 3);
  EXPECT_EQ(cart.QuantityOf(84), 0u);
}

TEST_F(StoreCartTest, PrimaryEntryFollowsThePriorityOrder) {
  CStoreCart cart;
  EXPECT_EQ(cart.primaryEntry, STORE_ENTRY_NONE);
  cart.Add(40);
  EXPECT_EQ(cart.primaryEntry, STORE_ENTRY_NONE);
  cart.Add(7);
  EXPECT_EQ(cart.primaryEntry, 7u);
  // 14 comes first in the priority order, so it takes over although 7 was there before.
  cart.Add(14);
  EXPECT_EQ(cart.primaryEntry, 14u);
  cart.Add(31);
  EXPECT_EQ(cart.primaryEntry, 14u);
  // 7 and 31 remain, and 7 ranks higher.
  cart.Remove(14);
  EXPECT_EQ(cart.primaryEntry, 7u);
  cart.Remove(7);
  EXPECT_EQ(cart.primaryEntry, 31u);
  cart.Remove(31);
  EXPECT_EQ(cart.primaryEntry, STORE_ENTRY_NONE);
}

TEST_F(StoreCartTest, ClearBroadcastsEveryEntryAndSetsTheDiscountClass) {
  struct Case {
    bool primary;
    float paid;  // word 6 of a purchase result; 0: none arrived
    uint32_t discount;
  };
  // The discount starts at 1 and moves to 2 only with a primary entry and no payment. A paid
  // amount of 9.99 keeps it at 1, -1 does not count as paid, and a cart without a primary entry is
  // left alone.
  const Case cases[] = {{true, 0, 2}, {true, 9.99f, 1}, {true, -1, 2}, {false, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.primary << " " << c.paid);
    CStoreCart cart;
    cart.discount = 1;
    cart.Add(40);
    if (c.primary)
      cart.Add(9);
    StorePurchaseRecord result = {};
    // The word holds the bits of the float, so it is copied and not converted.
    memcpy(&result.words[6], &c.paid, 4);
    cart.TakePurchaseResult(&result);
    Messages();
    cart.Clear();
    EXPECT_EQ(cart.Count(), 0u);
    EXPECT_EQ(cart.primaryEntry, STORE_ENTRY_NONE);
    EXPECT_EQ(cart.discount, c.discount);
    std::vector<std::string> expect = {"removed 40"};
    if (c.primary)
      expect.push_back("removed 9");
    // The -1 follows the single entries and marks the cart as emptied.
    expect.push_back("removed -1");
    EXPECT_EQ(Messages(), expect);
  }
}

// Removing record 1 leaves 132 of 133 units, still over the limit. 87 comes first among the
// dependents and takes its 130 units with it. Only 2 units are left when 17, also a dependent, is
// tested, so it stays.
TEST_F(StoreCartTest, RemovingFromAFullCartDropsTheDependentRecords) {
  // After the removal the cart still holds more than 127 units: the
  // dependent records in it cannot stay; others can.
  CStoreCart cart;
  cart.Add(1);
  for (int i = 0; i < 130; ++i)
    cart.Add(87);
  cart.Add(17);
  cart.Add(40);
  Messages();
  cart.Remove(1);
  EXPECT_EQ(cart.IndexOf(87), (uint32_t)-1);
  // 40 filled the slot of record 1, and 17 then filled the slot of 87.
  EXPECT_EQ(cart.IndexOf(40), 0u);
  EXPECT_EQ(cart.IndexOf(17), 1u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"removed 1", "removed 87"}));
}

TEST_F(StoreCartTest, RemovingAnAbsentEntryAsserts) {
  CStoreCart cart;
  // The text is a regular expression, hence the escaped parentheses. Each death test runs in a
  // child process, so the cart here is unchanged for the second.
  EXPECT_DEATH(cart.Remove(40), "index != \\(unsigned\\)-1");
  EXPECT_DEATH(cart.SetQuantity(40, 1), "index != \\(unsigned\\)-1");
}

TEST_F(StoreCartTest, DiscountsByRecordFlagsAndPrimaryEntry) {
  struct Case {
    uint32_t flags, discount;
    std::vector<uint32_t> cart;
    uint32_t index;
    bool forPrice, expect;
  };
  const Case cases[] = {
      {0x10, 0, {}, 7, true, true},
      {0, 0, {}, 7, false, false},
      {0x4, 0, {}, 7, false, true},
      // discount 2: only the primary entry, or any while there is none
      {0x4, 2, {}, 7, true, true},
      {0x4, 2, {9, 7}, 7, true, true},
      {0x4, 2, {9, 7}, 9, true, false},
      // otherwise the primary entry (7) pays full and the next in order is discounted
      {0x4, 0, {9, 7}, 7, true, false},
      {0x4, 0, {9, 7, 31}, 9, true, true},
      {0x4, 0, {9, 7, 31}, 31, true, false},
      {0x4, 0, {9}, 12, true, true},
      {0x4, 0, {}, 12, true, false},
      {0x10, 0, {}, 17, true, true},
      {0x10, 0, {}, 63, false, true},
      {0x2000, 0, {}, 19, true, true},
      {0x800, 0, {}, 87, true, true},
      {0x800, 0, {}, 53, true, true},
      {0x8, 0, {}, 61, true, true},
      {0x2000, 0, {}, 61, true, true},
      {0x1000, 0, {}, 98, true, true},
      {0xFFFFFFFF, 0, {}, 40, true, false},
      {0x1000, 0, {}, 19, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " index " << c.index);
    CStoreCart cart;
    cart.SetFeatureFlags(c.flags);
    // Add settles the primary entry by priority, so a cart given as 9, 7 has 7 as primary.
    for (uint32_t index : c.cart)
      cart.Add(index);
    cart.discount = c.discount;
    EXPECT_EQ(cart.IsDiscounted(c.index, c.forPrice), c.expect);
  }
}

TEST_F(StoreCartTest, ListsTheRecordsOnSaleInTheRegionsVariant) {
  struct Case {
    uint32_t territory, language;
    std::vector<uint32_t> listed;  // among records 0 to 30 and 84 to 86
  };
  // The three regions have price classes 1, 3 and 6, which pick records 0 and 7, 2 and 9, 5 and
  // 12. The other listed records are of class 0 and show in every region.
  const Case cases[] = {
      {0, 0, {0, 6, 7, 13, 14, 15, 16, 17, 18, 19, 27, 28, 29}},
      {2, 2, {2, 6, 9, 13, 14, 15, 16, 17, 18, 19, 27, 28, 29}},
      {2, 5, {5, 6, 12, 13, 14, 15, 16, 17, 18, 19, 27, 28, 29}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    m_territory = c.territory;
    m_language = c.language;
    CStoreCart cart;
    std::vector<uint32_t> listed;
    // Records 31 to 83 are passed over to keep the expected lists short; 84 to 86 are included to
    // show that they are never listed.
    for (uint32_t index = 0; index <= 86; ++index) {
      if (index <= 30 || index >= 84) {
        if (cart.IsListed(index))
          listed.push_back(index);
      }
    }
    EXPECT_EQ(listed, c.listed);
    EXPECT_TRUE(cart.IsListed(99));
    // The first index past the end must be refused before its record is fetched.
    EXPECT_FALSE(cart.IsListed(STORE_RECORDS));
  }
}

TEST_F(StoreCartTest, ProductCodes) {
  // The last pair is one past the table and gets the fallback code 31.
  const uint32_t cases[][2] = {{0, 1},   {5, 1},   {6, 15},  {7, 2},   {12, 2}, {18, 32},
                               {31, 18}, {48, 20}, {84, 58}, {99, 77}, {100, 31}};
  for (const auto &c : cases)
    EXPECT_EQ(StoreGetProductCode(c[0]), c[1]) << c[0];
}

TEST_F(StoreCartTest, RegularPricesAreExactSinglePrecisionMatches) {
  struct Case {
    uint32_t currency;
    float price, regular;
  };
  // 4.9499998f rounds to the same float as 4.95f and matches; 4.9500003f is the next float up and
  // does not.
  const Case cases[] = {
      {0, 4.95f, 9.95f}, {0, 4.99f, 9.99f}, {0, 7.49f, 9.99f}, {1, 4.99f, 9.99f},
      {0, 4.49f, 0},     {0, 4.9499998f, 9.95f}, {0, 4.9500003f, 0},
      {2, 4.49f, 8.99f}, {2, 6.74f, 8.99f}, {2, 4.99f, 0},
      {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f}, {3, 6.74f, 0},
      {4, 4.99f, 0},     {7, 4.49f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.currency << " " << c.price);
    CStoreCart cart;
    cart.currency = c.currency;
    const float regular = cart.RegularPrice(c.price);
    // Compares the bits, so a result of -0 would not pass for 0.
    EXPECT_EQ(memcmp(&regular, &c.regular, 4), 0) << regular;
  }
}

TEST_F(StoreCartTest, ItemRecordFillsTheRowsOfEachProductCode) {
  StoreItemRecord record = {};
  record.currency = 2;
  record.discount = 3;
  record.itemCount = 2;
  record.itemCode[0] = 1;
  record.itemCode[1] = 15;
  record.itemCode[2] = 2;  // beyond itemCount: not read
  for (uint32_t k = 0; k < NET_SHOP_CURS; ++k) {
    for (uint32_t i = 0; i < 3; ++i) {
      // The units carry the currency and the tens the item, so a swapped index shows up as a wrong
      // number.
      record.priceA[k][i] = 1 + k + 10 * i;
      record.priceC[k][i] = 100 + k + 10 * i;
      record.priceB[k][i] = 200 + k + 10 * i;
    }
  }
  CStoreCart cart;
  cart.TakeItemRecord(&record);
  EXPECT_EQ(cart.currency, 2u);
  EXPECT_EQ(cart.discount, 3u);
  float row[NET_SHOP_CURS];
  for (uint32_t j = 0; j <= 7; ++j) {
    SCOPED_TRACE(j);
    // Records 0 to 5 have code 1, item 0, and start at 1; record 6 has code 15, item 1, and starts
    // at 11. Record 7 has code 2, which lies beyond itemCount, so its row stays 0.
    const float base = j < 6 ? 1 : j == 6 ? 11 : 0;
    cart.GetPriceRow(j, row);
    for (uint32_t k = 0; k < NET_SHOP_CURS; ++k)
      EXPECT_EQ(row[k], base ? base + k : 0);
    cart.GetHalfPriceRow(j, row);
    EXPECT_EQ(row[1], base ? (base + 1) * 0.5f : 0);
    StoreGetPriceRow(1, j, row);
    // For record 6 this is 11 + 99 = 110, which is priceC[0][1].
    EXPECT_EQ(row[0], base ? base + 99 : 0);
    StoreGetPriceRow(2, j, row);
    EXPECT_EQ(row[3], base ? base + 202 : 0);
  }

  // A newer list naming code 2 alone: the first table starts over, the
  // others keep the rows it does not name.
  StoreItemRecord newer = {};
  newer.itemCount = 1;
  newer.itemCode[0] = 2;
  for (uint32_t k = 0; k < NET_SHOP_CURS; ++k)
    newer.priceA[k][0] = newer.priceC[k][0] = newer.priceB[k][0] = 50;
  cart.TakeItemRecord(&newer);
  cart.GetPriceRow(0, row);
  EXPECT_EQ(row[0], 0);
  cart.GetPriceRow(7, row);
  EXPECT_EQ(row[0], 50);
  StoreGetPriceRow(1, 0, row);
  EXPECT_EQ(row[0], 100);
  StoreGetPriceRow(2, 6, row);
  // priceB[0][1] of the first list: 200 + 0 + 10.
  EXPECT_EQ(row[0], 210);
  // Record 12 shares code 2 with record 7, so it is filled too.
  StoreGetPriceRow(2, 12, row);
  EXPECT_EQ(row[0], 50);
}

TEST_F(StoreCartTest, RegionRemapFollowsTheLanguage) {
  // Records 0 to 5 share product code 1; record r has price class r + 1.
  CStoreCart cart;
  cart.Add(0);
  cart.Add(40);
  cart.Add(2);
  Messages();
  m_territory = 2;
  m_language = 3;  // class 5: record 4
  cart.RemapRegion();
  EXPECT_EQ(StoreRecordIndex(cart.entries[0].record), 4u);
  // The first record of the category with the code (19) and class 0.
  EXPECT_EQ(StoreRecordIndex(cart.entries[1].record), 37u);
  // Records 0 and 2 both become 4 and remain two separate entries.
  EXPECT_EQ(StoreRecordIndex(cart.entries[2].record), 4u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"remapped 0 4", "remapped 40 37",
                                                  "remapped 2 4", "remap done"}));

  // The first entry already matches: nothing happens, even for the rest.
  cart.entries[2].record = StoreRecordsTest::Record(1);
  cart.RemapRegion();
  EXPECT_EQ(StoreRecordIndex(cart.entries[2].record), 1u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(StoreCartTest, RegionRemapCarriesThePrimaryEntry) {
  // Records 7 to 12 share product code 2; 7 is class 1, 8 class 2.
  CStoreCart cart;
  cart.Add(7);
  m_territory = 2;
  m_language = 9;  // class 2
  cart.RemapRegion();
  EXPECT_EQ(StoreRecordIndex(cart.entries[0].record), 8u);
  // Without this update the primary entry would still name 7, which is no longer in the cart.
  EXPECT_EQ(cart.primaryEntry, 8u);
}

TEST_F(StoreCartTest, PhoneEntryIsAnnounced) {
  CStoreCart cart;
  cart.SetPhoneEntry(18);
  EXPECT_EQ(cart.phoneEntry, 18u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"phone 18"}));
}

}  // namespace
