// The trader buy page over the piece fakes: the stock, the quote, the
// purchase at it, and the profession filters.
#include "yv/ui/game/vendor/vnservice_test.h"

namespace {

// Open has to come first, since Get, Row and the cached list all depend on the page it makes.
// Stock and Quote then stand in for the game's notices by broadcasting them, so they reach the
// page through its registered messages.
class VnTradeBuyTest : public VnSvcTest {
protected:
  uint32_t Open(uint32_t category, uint32_t nameQuantity = 1) {
    const CharCliVendorValues record = {{VN_KIND_TRADE_BUY, 5, 0, 1}, {category, nameQuantity, 0}};
    m_window = OpenWindow({&record.head});
    m_page = Page(m_window, 0);
    // The list can be cached because a new stock empties the same list frame and does not replace
    // it.
    m_list = ListOf(Get(VN_TBUY_CHILD_LIST));
    return m_page;
  }
  void Stock(std::vector<uint32_t> ids, std::vector<uint32_t> prices) {
    // Only ids not yet in the fake world are made here, so an item that a test has prepared, for
    // example with a profession, keeps its data.
    for (uint32_t id : ids)
      if (!m_world.items.count(id))
        Item(id, 10);
    // The count comes from ids, so prices must hold at least as many entries.
    const CharCliTradeListNotice list = {VN_KIND_TRADE_BUY, (uint32_t)ids.size(), ids.data(), prices.data()};
    FrameBroadcastMessage(UI_MSG_CHAR_TRADE_LIST, (void *)&list, nullptr);
  }
  static void Quote(uint32_t item, uint32_t price) {
    const CharCliVendorValues2 quote = {{item, price}};
    FrameBroadcastMessage(UI_MSG_CHAR_TRADE_VALUES, (void *)&quote, nullptr);
  }
  uint32_t Get(int32_t code) const { return FrameGetChild(m_page, code); }
  uint32_t Row(uint32_t item) const { return CtlFrameListGetItemFrameId(m_list, item); }

  uint32_t m_window = 0, m_page = 0, m_list = 0;
};

TEST_F(VnTradeBuyTest, QuoteThenBuyAtExactlyThatPrice) {
  m_world.gold = 400;
  Open(0);
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TBUY_CHILD_QUOTE)));
  // Item 41 has no known price (0) and item 42 has one, so the two rows cover both ways a price is
  // shown.
  Stock({41, 42}, {0, 300});
  EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(41), VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(41), VN_TRADE_ITEM_CHILD_GOLD)));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(42), VN_TRADE_ITEM_CHILD_GOLD)));
  CtlFrameListSelectItem(m_list, 41);
  ASSERT_TRUE(FrameIsEnabled(Get(VN_TBUY_CHILD_QUOTE)));
  Click(Get(VN_TBUY_CHILD_QUOTE));
  // Read in order: kind 12, not a mere price check, then the give side with 0 gold and no items,
  // then the receive side with 0 gold and item 41.
  EXPECT_EQ(m_world.calls,
            std::vector<std::string>{"CharCliTransactRequestQuote(12, 0, 0, 0 [], -, 0, 1 [41], -)"});
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TBUY_CHILD_QUOTE)));

  // The quote shows; Buy follows the gold carried.
  Quote(41, 500);
  EXPECT_TRUE(FrameIsShown(Get(VN_TBUY_CHILD_DETAIL)));
  EXPECT_FALSE(FrameIsShown(Get(VN_TBUY_CHILD_QUOTE)));
  EXPECT_FALSE(FrameIsShown(Get(VN_TBUY_CHILD_HELP_QUOTE)));
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TBUY_CHILD_BUY)));
  m_world.SetGold(500);
  EXPECT_TRUE(FrameIsEnabled(Get(VN_TBUY_CHILD_BUY)));
  // Gold of 500 and 499 tests both sides of the limit: the exact price is enough, one less is not.
  m_world.SetGold(499);
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TBUY_CHILD_BUY)));
  m_world.SetGold(900);
  ASSERT_TRUE(FrameIsEnabled(Get(VN_TBUY_CHILD_BUY)));

  // Recording starts before the purchase, so the amount sent to the row when the purchase succeeds
  // is caught.
  RecordGold(FrameGetChild(Row(41), VN_TRADE_ITEM_CHILD_GOLD));
  m_world.calls.clear();
  // The fake world now completes the purchase inside the click, so no separate result is sent.
  m_world.answer = UiPieceWorld::ANSWER_DONE;
  Click(Get(VN_TBUY_CHILD_BUY));
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"CharCliTransactExecute(12, 500, 0 [], -, 0, 1 [41], -)"});
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{VN_SOUND_FILES[VN_SOUND_PURCHASE]});
  // The row shows what was paid; the page is back to idle.
  EXPECT_EQ(GoldShown(FrameGetChild(Row(41), VN_TRADE_ITEM_CHILD_GOLD)), 500u);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(41), VN_TRADE_ITEM_CHILD_GOLD)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(41), VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN)));
  EXPECT_FALSE(FrameIsShown(Get(VN_TBUY_CHILD_DETAIL)));
  EXPECT_TRUE(FrameIsShown(Get(VN_TBUY_CHILD_QUOTE)));
  // Item 41 is still selected after the purchase, so Reset turns the quote button on again.
  EXPECT_TRUE(FrameIsEnabled(Get(VN_TBUY_CHILD_QUOTE)));
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TBUY_CHILD_BUY)));
}

TEST_F(VnTradeBuyTest, QuotesEndWithSelectionTabsAndErrors) {
  m_world.gold = 1000;
  Open(14);
  Stock({41, 42}, {100, 200});
  CtlFrameListSelectItem(m_list, 41);
  Click(Get(VN_TBUY_CHILD_QUOTE));
  Quote(41, 120);
  ASSERT_TRUE(FrameIsEnabled(Get(VN_TBUY_CHILD_BUY)));
  // Another selection cancels and allows a quote for the new item.
  m_world.calls.clear();
  CtlFrameListSelectItem(m_list, 42);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"CharCliTransactCancel(12)"});
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TBUY_CHILD_BUY)));
  EXPECT_TRUE(FrameIsEnabled(Get(VN_TBUY_CHILD_QUOTE)));

  // A quote after a tab switch is ignored.
  Click(Get(VN_TBUY_CHILD_QUOTE));
  FrameSendMessage(m_page, VN_MSG_TAB_SWITCHED, nullptr, nullptr);
  // This names the very item that was asked for, so it is the reset by the tab switch that makes
  // the page ignore it.
  Quote(42, 120);
  EXPECT_FALSE(FrameIsEnabled(Get(VN_TBUY_CHILD_BUY)));
  EXPECT_FALSE(FrameIsShown(Get(VN_TBUY_CHILD_DETAIL)));

  // Error 10 while asking: the trader has it no more.
  m_world.calls.clear();
  // Item 42 is still selected after the tab switch, so it can be quoted again without a new click
  // on its row.
  Click(Get(VN_TBUY_CHILD_QUOTE));
  Result(UI_MSG_CHAR_VENDOR_OPEN, {VN_KIND_TRADE_BUY, 10});
  EXPECT_EQ(Row(42), 0u);
  EXPECT_TRUE(Row(41));
  const uint32_t box = Get(VN_TBUY_CHILD_ERROR);
  ASSERT_TRUE(box);
  EXPECT_TRUE(IsText(ErrorText(box), 1055));
  // The page was still waiting for a quote, so Reset also cancels it at the service.
  EXPECT_EQ(m_world.calls.back(), "CharCliTransactCancel(12)");

  // A refused purchase shows why; nothing is cancelled.
  CtlFrameListSelectItem(m_list, 41);
  Click(Get(VN_TBUY_CHILD_QUOTE));
  Quote(41, 120);
  m_world.calls.clear();
  m_world.answer = UiPieceWorld::ANSWER_REFUSED;
  m_world.refuseCode = 8;
  Click(Get(VN_TBUY_CHILD_BUY));
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"CharCliTransactExecute(12, 120, 0 [], -, 0, 1 [41], -)"});
  // The box from the previous error is destroyed before the new one takes its child code.
  EXPECT_FALSE(FrameIsValid(box));
  ASSERT_TRUE(Get(VN_TBUY_CHILD_ERROR));
  EXPECT_TRUE(IsText(ErrorText(Get(VN_TBUY_CHILD_ERROR)), 1089));
  // Only error 10 during a quote request removes a row; code 8 on a purchase leaves it.
  EXPECT_TRUE(Row(41));
}

TEST_F(VnTradeBuyTest, ProfessionButtonsFilterTheStock) {
  // Profession 10 is entry 8 of the button table, hence the check for k == 8 below.
  m_svc.profession = 10;
  Open(257);
  for (auto [id, profession] : std::vector<std::pair<uint32_t, uint32_t>>{{41, 10}, {42, 3}, {43, 0}, {44, 11}}) {
    // The professions must be set before Stock, because the page filters as soon as the stock
    // arrives.
    Item(id, 10);
    m_svc.items[id].profession = profession;
  }
  Stock({41, 42, 43, 44}, {1, 2, 3, 4});
  for (int32_t k = 0; k < (int32_t)VN_TBUY_PROF_BUTTONS; ++k) {
    const uint32_t button = Get(VN_TBUY_CHILD_PROF_FIRST + k);
    ASSERT_TRUE(button) << k;
    EXPECT_EQ(CtlBtnIsChecked(button), k == 8) << k;
  }
  auto shown = [&] {
    std::vector<uint32_t> ids;
    for (uint32_t id : {41u, 42u, 43u, 44u})
      if (CtlFrameListIsItemShown(m_list, id))
        ids.push_back(id);
    return ids;
  };
  // Item 44, marked 11, stays hidden here although its mark stands for no single profession.
  EXPECT_EQ(shown(), std::vector<uint32_t>{41});
  // The button without a profession: items of none and of any.
  CtlBtnClick(Get(VN_TBUY_CHILD_PROF_FIRST + 10));
  EXPECT_EQ(shown(), (std::vector<uint32_t>{43, 44}));
  // Entry 2 of the table is profession 3.
  CtlBtnClick(Get(VN_TBUY_CHILD_PROF_FIRST + 2));
  EXPECT_EQ(shown(), std::vector<uint32_t>{42});

  // Other traders have no buttons.
  FrameDestroy(m_window);
  Open(14);
  EXPECT_FALSE(Get(VN_TBUY_CHILD_PROF_FIRST));
}

}  // namespace
