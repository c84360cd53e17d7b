// The details page of a store record and the tables behind it: its links,
// its prices, its availability and the record it moves to with the region.
#include <cstring>

#include "base/services/url.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/store/storeentry_test.h"
#include "yv/ui/uiapi.h"

namespace {

TEST(StoreDetailsLinks, LinkNumbersOpenTheirPages) {
  struct Case {
    uint32_t entry, link, territory, url;
  } cases[] = {
      // Link 1 follows the territory, whatever the record.
      {0, 1, 0, 48}, {58, 1, 0, 48}, {58, 1, 2, 49}, {99, 1, 2, 49}, {58, 1, 1, 48},
      {58, 2, 0, 41}, {58, 3, 0, 46}, {59, 2, 0, 42}, {59, 3, 0, 46}, {60, 2, 0, 43},
      {60, 3, 0, 45}, {61, 2, 0, 40}, {61, 3, 0, 0},  {62, 2, 0, 44}, {62, 3, 0, 47},
      {68, 2, 0, 50}, {86, 2, 0, 50}, {90, 2, 0, 50}, {99, 2, 0, 50}, {87, 2, 0, 51},
      {89, 2, 0, 51}, {88, 3, 0, 0},  {67, 2, 0, 0},  {57, 2, 0, 0},  {0, 2, 0, 0},
      {58, 4, 0, 0},  {58, 0, 0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(StoreDetailsLinkUrl(c.entry, c.link, c.territory), c.url)
        << c.entry << " link " << c.link << " territory " << c.territory;
}

TEST(StoreDetailsLinks, FlagsChooseThePromotionAndItsRecord) {
  struct Case {
    uint32_t flags, panel, record;
  } cases[] = {
      {0x4 | 0x20, 1, 73},            // the panel of the first test, the record of 0x20
      {0x100, 10, STORE_ENTRY_NONE},  // a panel whose click does nothing
      {0, 12, STORE_ENTRY_NONE},
      {0x8, 4, 61},
      {0x40000, 20, 95},
      {0x80 | 0x200, 9, 79},
      {0x400, 12, 87},
      {0x20000, 19, 92},
      {0x4000 | 0x8000, 16, STORE_ENTRY_NONE},
  };
  for (const Case &c : cases) {
    CStoreCart cart;
    cart.SetFeatureFlags(c.flags);
    EXPECT_EQ(StorePromoPanelOf(cart), c.panel) << std::hex << c.flags;
    EXPECT_EQ(StorePromoRecordOf(cart), c.record) << std::hex << c.flags;
  }
}

// The prices of the details page and of a cart row for the same records:
// only the row halves the account slots and record 17.
TEST(StorePrices, DetailsHalveOnlyRecord63WhereTheCartRowHalvesTheSlots) {
  StoreItemRecord items = {};
  items.itemCount = 4;
  const uint32_t codes[] = {40, 21, 37, 2};  // records 63, 17, 61 and 7 to 12
  for (uint32_t i = 0; i < 4; ++i) {
    items.itemCode[i] = codes[i];
    items.priceA[0][i] = 4.99f;
    items.priceA[1][i] = 5.99f;
  }
  struct Case {
    uint32_t flags, record;
    float details, detailsRegular, row, rowRegular;
  } cases[] = {
      {0x10, 63, 2.495f, 4.99f, 2.495f, 4.99f},
      {0x10, 17, 4.99f, 9.99f, 2.495f, 4.99f},
      {0x10, 9, 4.99f, 9.99f, 2.495f, 4.99f},
      {0x8, 61, 4.99f, 9.99f, 4.99f, 9.99f},
      {0, 63, 4.99f, 0, 4.99f, 0},
      {0, 61, 4.99f, 0, 4.99f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.record);
    CStoreCart cart;
    cart.TakeItemRecord(&items);
    cart.SetFeatureFlags(c.flags);
    StorePriceRecord details, row;
    StoreDetailsPrice(cart, c.record, &details);
    StoreCartRowPrice(cart, c.record, &row);
    EXPECT_FLOAT_EQ(details.price[0], c.details);
    EXPECT_FLOAT_EQ(details.regularPrice, c.detailsRegular);
    EXPECT_FLOAT_EQ(row.price[0], c.row);
    EXPECT_FLOAT_EQ(row.regularPrice, c.rowRegular);
    EXPECT_EQ(details.currency, 0u);
  }
  // A record outside the table has no price rather than a stray one.
  CStoreCart cart;
  StorePriceRecord none;
  StoreDetailsPrice(cart, STORE_RECORDS, &none);
  EXPECT_FLOAT_EQ(none.price[0], 0);
}

TEST_F(StoreEntryTest, RegionChangeMovesTheShownRecordToTheRegionsVariant) {
  // Territory 2 with language 3 is price class 5; any other territory 1.
  m_territory = 2;
  m_language = 3;
  EXPECT_EQ(StoreDetailsRemapTarget(0), 4u);
  EXPECT_EQ(StoreDetailsRemapTarget(4), 4u);
  EXPECT_EQ(StoreDetailsRemapTarget(20), 20u);  // serves every region
  m_territory = 0;
  EXPECT_EQ(StoreDetailsRemapTarget(4), 0u);
}

class StoreDetailsTest : public StoreEntryTest {
protected:
  void SetUp() override {
    StoreEntryTest::SetUp();
    m_base = OpenOnStartPage();
    ASSERT_NE(m_base, nullptr);
    m_page = FrameCreate(m_owner, 0, 40, StoreDetailsProc, nullptr, nullptr);
    FrameSetRect(m_page, {0, 0}, {600, 400});
  }
  void ShowRecord(uint32_t index) {
    FrameSendMessage(m_page, STORE_ENTRY_MSG_SHOW, (void *)(uintptr_t)index, nullptr);
    Steps(2);
  }
  uint32_t Part(int32_t code) const { return FrameGetChild(m_page, code); }
  void Click(int32_t code) { FrameNotifyParent(Part(code), 6, nullptr, nullptr); }

  CStoreBase *m_base = nullptr;
  uint32_t m_page = 0;
};

TEST_F(StoreDetailsTest, LastUnitDisablesAddingAndTheNoticeShowsOnlyOutsideTheCart) {
  ShowRecord(3);  // two units at most
  EXPECT_TRUE(FrameIsEnabled(Part(STORE_DETAILS_ADD)));
  EXPECT_FALSE(FrameIsShown(Part(STORE_DETAILS_NOTICE)));
  EXPECT_TRUE(FrameIsShown(Part(STORE_DETAILS_PRICE)));
  Click(STORE_DETAILS_ADD);
  Click(STORE_DETAILS_ADD);
  Steps(2);
  EXPECT_EQ(m_base->cart.QuantityOf(3), 2u);
  EXPECT_FALSE(FrameIsEnabled(Part(STORE_DETAILS_ADD)));
  EXPECT_FALSE(FrameIsShown(Part(STORE_DETAILS_PRICE)));
  // In the cart already: no notice.
  EXPECT_FALSE(FrameIsShown(Part(STORE_DETAILS_NOTICE)));
  // A third click of a disabled button's stand-in adds nothing.
  Click(STORE_DETAILS_ADD);
  EXPECT_EQ(m_base->cart.QuantityOf(3), 2u);

  // A record not on sale and not in the cart shows the notice.
  ShowRecord(20);
  EXPECT_FALSE(FrameIsEnabled(Part(STORE_DETAILS_ADD)));
  EXPECT_TRUE(FrameIsShown(Part(STORE_DETAILS_NOTICE)));
  // The phone button is never offered: no record is listed.
  EXPECT_FALSE(FrameIsShown(Part(STORE_DETAILS_PHONE)));

  // Removing the entry from the cart shows the record again as it was.
  ShowRecord(3);
  m_base->cart.Remove(3);
  Steps(2);
  EXPECT_TRUE(FrameIsEnabled(Part(STORE_DETAILS_ADD)));
  EXPECT_TRUE(FrameIsShown(Part(STORE_DETAILS_PRICE)));
}

TEST_F(StoreDetailsTest, DescriptionLinksOpenTheTablesPagesAndNothingElse) {
  Listen(UI_MSG_OPEN_URL);
  UrlSetLanguage(LANGUAGE_ENGLISH);  // start-up sets the pages' language
  char page40[URL_CHARS], page48[URL_CHARS];
  UrlGet(40, sizeof(page40), page40);
  UrlGet(48, sizeof(page48), page48);
  ShowRecord(61);
  for (uintptr_t link : {2, 3, 1, 9})
    FrameNotifyParent(Part(STORE_DETAILS_TEXT), CTLML_NOTIFY_LINK, (void *)link, nullptr);
  EXPECT_EQ(m_heard, (std::vector<std::string>{page40, page48}));
  // An id whose address is empty never reaches the browser.
  m_heard.clear();
  EXPECT_FALSE(StoreOpenUrlId(URL_ID_NONE));
  EXPECT_FALSE(StoreOpenUrlId(URL_IDS));
  EXPECT_TRUE(m_heard.empty());
}

TEST_F(StoreDetailsTest, SkillRecordsShowTheToggleAndTheListOpensAndCloses) {
  ShowRecord(27);
  EXPECT_TRUE(FrameIsShown(Part(STORE_DETAILS_TOGGLE)));
  EXPECT_TRUE(FrameIsShown(Part(STORE_DETAILS_IMAGE)));
  EXPECT_FALSE(FrameIsShown(Part(STORE_DETAILS_SKILLS)));
  Click(STORE_DETAILS_TOGGLE);
  EXPECT_TRUE(FrameIsShown(Part(STORE_DETAILS_SKILLS)));
  // Closing the list (its close button) hides it and keeps it.
  const uint32_t list = Part(STORE_DETAILS_SKILLS);
  FrameClose(list);
  EXPECT_TRUE(FrameIsValid(list));
  EXPECT_FALSE(FrameIsShown(list));
  // Showing a plain record hides both again.
  Click(STORE_DETAILS_TOGGLE);
  ShowRecord(30);
  EXPECT_FALSE(FrameIsShown(Part(STORE_DETAILS_TOGGLE)));
  EXPECT_FALSE(FrameIsShown(Part(STORE_DETAILS_SKILLS)));
  EXPECT_FALSE(FrameIsShown(Part(STORE_DETAILS_IMAGE)));
}

TEST_F(StoreDetailsTest, RemappedCartEntryMovesTheShownRecord) {
  ShowRecord(0);
  m_base->cart.Add(0);
  m_territory = 2;
  m_language = 3;
  m_base->cart.RemapRegion();
  Steps(2);
  EXPECT_EQ(m_base->cart.QuantityOf(4), 1u);
  // Adding now adds the region's record.
  Click(STORE_DETAILS_ADD);
  EXPECT_EQ(m_base->cart.QuantityOf(4), 2u);
  EXPECT_EQ(m_base->cart.QuantityOf(0), 0u);
}

}  // namespace
