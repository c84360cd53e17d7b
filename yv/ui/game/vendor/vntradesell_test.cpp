// The trader sell page over the piece fakes: batched price checks, the
// quote, the sale of a bundle and the ways back to idle.
#include "engine/controls/ctltext.h"
#include "yv/ui/game/vendor/vnservice_test.h"

namespace {

// Drives the trader sell page through fake services and checks the calls it sends and the state of
// its buttons. Open builds a vendor window from a one-record list and keeps the ids of the window,
// the page and its inventory panel, so Entry, Press, Get and Bundles need an earlier Open. Answers
// from the server side are faked by Quote and the base class's Result, while m_world.calls logs
// the requests in order. The tests go from the category filter through batched price checks and a
// full sale to the ways a quote is dropped.
class VnTradeSellTest : public VnSvcTest {
protected:
  void SetUp() override {
    // An override replaces the base SetUp, so the base one has to be called by hand, here before
    // this fixture adds its own values.
    VnSvcTest::SetUp();
    m_world.bagItems[0] = 900;
    m_world.prefFlags[61] = 1;
  }
  uint32_t Open(uint32_t category, uint32_t bundle) {
    // The second group carries what the page is opened for: the item category it lists and the
    // bundle size it sells in.
    const CharCliVendorValues record = {{VN_KIND_TRADE_SELL, 5, 0, 1}, {category, bundle, 0}};
    m_window = OpenWindow({&record.head});
    m_page = Page(m_window, 0);
    m_panel = FrameGetChild(m_page, VN_TSELL_CHILD_INVENTORY);
    return m_page;
  }
  uint32_t Entry(uint32_t item) const {
    return (uint32_t)FrameSendMessage(m_panel, VN_INV_MSG_ITEM_FRAME, (void *)(uintptr_t)item, nullptr);
  }
  // Returns void because ASSERT_TRUE needs that. A missing row ends this helper but not the
  // calling test, which carries on with the failure recorded.
  void Press(uint32_t item) {
    const uint32_t row = CtlFrameListGetItemFrameId(VnPlayerInventorySectionList(m_panel, 0), item);
    ASSERT_TRUE(row);
    FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, nullptr, nullptr);
  }
  uint32_t Get(int32_t code) const { return FrameGetChild(m_page, code); }
  // Plays the answer to a single-item price request. It is broadcast rather than sent to the page,
  // so the page itself must match the item id with the one it asked about.
  static void Quote(uint32_t item, uint32_t price) {
    const CharCliVendorValues2 quote = {{item, price}};
    FrameBroadcastMessage(UI_MSG_CHAR_TRADE_VALUES, (void *)&quote, nullptr);
  }
  std::u16string Bundles(uint32_t item) const {
    // An untouched array has a count of zero and gives an empty string, so a row without text
    // fails the comparison instead of reading a bad pointer.
    TArray<char16_t> coded(32);
    CtlTextGetCodedText(FrameGetChild(Entry(item), VN_TRADE_ITEM_CHILD_QUANTITY), &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }

  uint32_t m_window = 0, m_page = 0, m_panel = 0;
};

TEST_F(VnTradeSellTest, FilterFollowsTheCategoryTable) {
  struct Case {
    uint8_t type;
    uint32_t flags, secondColor, upgradeTarget;
    // The categories the item must appear under; an empty list means it is hidden everywhere. Type
    // 11 shows the split: with flag 0x20 it belongs to 11, without it to 258, and adding 0x100
    // hides it.
    std::vector<uint32_t> shownIn;
  } cases[] = {
      {10, 0, 0xFFFFFFFF, 0, {10}},
      {10, 0, 2, 0, {10}},
      {10, 0, 14, 0, {}},
      {10, 0, 1, 0, {}},
      {10, 0x100, 5, 0, {}},
      {11, 0x20, 0, 0, {11}},
      {11, 0x120, 0, 0, {}},
      {11, 0, 0, 0, {258}},
      {11, 0x20000, 0, 0, {}},
      {14, 0x100, 0, 0, {14}},
      {31, 0, 0, 0, {31}},
      {8, 0, 0, 0, {257}},
      {8, 0, 0, 3, {}},
      {8, 0x800000, 0, 0, {}},
  };
  // The last three, 0, 12 and 259, stand in no shownIn list, so each item must be hidden there.
  const uint32_t categories[] = {10, 11, 14, 31, 257, 258, 0, 12, 259};
  uint32_t id = 100;
  for (const Case &c : cases) {
    Typed(++id, c.type, c.flags);
    m_svc.items[id].secondColor = c.secondColor;
    m_svc.items[id].upgradeTarget = c.upgradeTarget;
    for (uint32_t category : categories) {
      const bool shown = std::find(c.shownIn.begin(), c.shownIn.end(), category) != c.shownIn.end();
      // The filter returns true to leave an item out, hence the negation of shown.
      EXPECT_EQ(VnTradeSellFilter(id, (void *)(uintptr_t)category), !shown)
          << "type " << (int)c.type << " flags " << c.flags << " category " << category;
    }
  }
  EXPECT_TRUE(VnTradeSellFilter(999, (void *)(uintptr_t)14));  // unknown
}

TEST_F(VnTradeSellTest, PriceChecksGoInSixteensLastFirst) {
  for (uint32_t i = 0; i < 40; ++i)
    Typed(200 + i, 14);
  Typed(300, 8);  // not the trader's
  Open(14, 1);
  ASSERT_EQ(m_world.calls.size(), 3u);
  // Builds the expected log line for n consecutive ids starting at 200 + first; batch(24, 16)
  // covers 224 to 239.
  auto batch = [](uint32_t first, uint32_t n) {
    std::string ids;
    for (uint32_t i = 0; i < n; ++i)
      ids += (i ? " " : "") + std::to_string(200 + first + i);
    return "CharCliTransactRequestQuote(13, 1, 0, " + std::to_string(n) + " [" + ids + "], -, 0, 0 [], -)";
  };
  // Forty items make 16 + 16 + 8. The batches run from the end of the list, so the short one, 200
  // to 207, goes last, though the ids inside a batch still ascend. Item 300 is in none of them.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{batch(24, 16), batch(8, 16), batch(0, 8)}));

  // The prices reach the rows; an item picked up is checked at once.
  const uint32_t ids[] = {200, 239};
  // A price of 0 counts as no price: item 200 keeps the unknown mark while 239 shows its gold.
  const uint32_t prices[] = {0, 75};
  const CharCliTradeListNotice list = {VN_KIND_TRADE_SELL, 2, ids, prices};
  FrameBroadcastMessage(UI_MSG_CHAR_TRADE_LIST, (void *)&list, nullptr);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(Entry(239), VN_TRADE_ITEM_CHILD_GOLD)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(Entry(239), VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(Entry(200), VN_TRADE_ITEM_CHILD_GOLD)));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(Entry(200), VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN)));
  m_world.calls.clear();
  Typed(301, 14, 0, 1, 21);
  m_world.Place(301, 0, 40);
  EXPECT_EQ(m_world.calls,
            std::vector<std::string>{"CharCliTransactRequestQuote(13, 1, 0, 1 [301], -, 0, 0 [], -)"});
}

TEST_F(VnTradeSellTest, BundlesSellAtTheQuoteUntilTooFewAreLeft) {
  Typed(51, 14, 0x80000, 25);
  Open(14, 10);
  // 25 pieces in bundles of 10 make 2 whole bundles; the remaining 5 are not counted.
  EXPECT_EQ(Bundles(51), std::u16string(TextEncodeIdArgs(1044, TEXT_PARAM_NUM_FIRST, 2u, 0u)));
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(Entry(51), VN_TRADE_ITEM_CHILD_QUANTITY)), 0xFFFFEAB8u);
  m_world.calls.clear();
  // The quantities left after each sale. At 15 one bundle remains and the page must offer another
  // quote; at 5 none does.
  for (uint32_t left : {15u, 5u}) {
    SCOPED_TRACE(left);
    ASSERT_TRUE(FrameIsEnabled(Get(VN_TSELL_CHILD_QUOTE)));
    Click(Get(VN_TSELL_CHILD_QUOTE));
    // The button stays off while the request is out, so a second click cannot ask again.
    EXPECT_FALSE(FrameIsEnabled(Get(VN_TSELL_CHILD_QUOTE)));
    Quote(52, 70);  // not the item asked about
    EXPECT_FALSE(FrameIsEnabled(Get(VN_TSELL_CHILD_SELL)));
    Quote(51, 70);
    EXPECT_TRUE(FrameIsEnabled(Get(VN_TSELL_CHILD_SELL)));
    EXPECT_TRUE(FrameIsShown(Get(VN_TSELL_CHILD_DETAIL)));
    EXPECT_FALSE(FrameIsShown(Get(VN_TSELL_CHILD_QUOTE)));
    Click(Get(VN_TSELL_CHILD_SELL));
    EXPECT_FALSE(FrameIsEnabled(Get(VN_TSELL_CHILD_SELL)));
    m_world.items[51].quantity = left;
    m_world.Broadcast(UI_MSG_ITEM_CHANGED, {51});
    // The second pass gets no closing result, so the drop in quantity alone must finish that sale
    // and bring the page back to idle.
    if (left >= 10)
      Result(UI_MSG_CHAR_VENDOR_CLOSE, {VN_KIND_TRADE_SELL});
  }
  // No row was pressed, so the page picked item 51 itself. Each sale passes on the quoted 70, and
  // the exact match also shows that a finished sale sends no cancel.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{
                               "CharCliTransactRequestQuote(13, 0, 0, 1 [51], -, 0, 0 [], -)",
                               "CharCliTransactExecute(13, 0, 1 [51], -, 70, 0 [], -)",
                               "CharCliTransactRequestQuote(13, 0, 0, 1 [51], -, 0, 0 [], -)",
                               "CharCliTransactExecute(13, 0, 1 [51], -, 70, 0 [], -)",
                           }));
  EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_SOUND_FILES[VN_SOUND_PURCHASE],
                                                   VN_SOUND_FILES[VN_SOUND_PURCHASE]}));
  EXPECT_FALSE(FrameIsShown(Get(VN_TSELL_CHILD_DETAIL)));
  EXPECT_TRUE(FrameIsShown(Get(VN_TSELL_CHILD_QUOTE)));
  // Idle again, but 5 pieces do not fill a bundle of 10, so there is nothing to quote.
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TSELL_CHILD_QUOTE)));
  EXPECT_EQ(Bundles(51), std::u16string(TextEncodeIdArgs(1044, TEXT_PARAM_NUM_FIRST, 0u, 0u)));
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(Entry(51), VN_TRADE_ITEM_CHILD_QUANTITY)), 0xFFFC423Bu);
}

TEST_F(VnTradeSellTest, ErrorsAndNewSelectionsDropTheQuote) {
  Typed(51, 14);
  Typed(52, 14);
  Open(14, 1);
  m_world.calls.clear();
  // An error outside a request is not the page's.
  Result(UI_MSG_CHAR_VENDOR_OPEN, {VN_KIND_TRADE_SELL, 11});
  EXPECT_FALSE(Get(VN_TSELL_CHILD_ERROR));

  Click(Get(VN_TSELL_CHILD_QUOTE));
  Result(UI_MSG_CHAR_VENDOR_OPEN, {VN_KIND_TRADE_SELL, 11});
  const uint32_t box = Get(VN_TSELL_CHILD_ERROR);
  ASSERT_TRUE(box);
  EXPECT_TRUE(IsText(ErrorText(box), 1064));
  // The log also holds the quote request by now, so the last entry is the one compared.
  EXPECT_EQ(m_world.calls.back(), "CharCliTransactCancel(13)");
  EXPECT_TRUE(FrameIsEnabled(Get(VN_TSELL_CHILD_QUOTE)));

  // Another item chosen while a quote is shown.
  Click(Get(VN_TSELL_CHILD_QUOTE));
  Quote(51, 9);
  m_world.calls.clear();
  Press(52);
  // Choosing another row gives up the old quote but does not ask for a new one; that takes another
  // click.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"CharCliTransactCancel(13)"});
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TSELL_CHILD_SELL)));

  // A tab switch and the page's end cancel too; a late quote is ignored.
  Click(Get(VN_TSELL_CHILD_QUOTE));
  FrameSendMessage(m_page, VN_MSG_TAB_SWITCHED, nullptr, nullptr);
  Quote(52, 9);
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TSELL_CHILD_SELL)));
  // Leaves a request open, so that destroying the window has something to cancel.
  Click(Get(VN_TSELL_CHILD_QUOTE));
  m_world.calls.clear();
  FrameDestroy(m_window);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"CharCliTransactCancel(13)"});
}

}  // namespace
