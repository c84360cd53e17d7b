// The merchant pages, their entries and the quantity control over the
// piece fakes.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/game/vendor/vendor_test.h"
#include "yv/ui/uiicon.h"

namespace {

using VnBuyTest = VnTest;
using VnSellTest = VnTest;
using VnQuantityTest = VnTest;

uint32_t Buy(uint32_t page) {
  return FrameGetChild(page, VN_BUY_CHILD_BUY);
}
// The notification goes out without checking whether the button is enabled. Tests that click a
// disabled button therefore check that the page itself declines to act.
void Click(uint32_t button) {
  FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
}
// The player's typing as the edit reports it.
void Type(uint32_t edit, const char16_t *text) {
  // The text has to be in the edit before the notification, which carries no text of its own, so
  // the listener must read it back from the edit.
  CtlEditSetText(edit, text);
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
}
// The message takes two words, the kind first and the refusal code second. The kind decides which
// page may take the result, and the code decides which text that page shows.
void Refuse(uint32_t kind, uint32_t code) {
  uint32_t words[2] = {kind, code};
  FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_OPEN, words, nullptr);
}

TEST_F(VnBuyTest, ResultsReachOnlyThePendingPageOfTheirKind) {
  Item(41, 100);
  m_world.gold = 5000;
  const std::vector<uint32_t> stock = {41};
  const CharCliVendorFloatList buy = BuyRecord(stock, 1.0f);
  uint32_t page = Page(OpenWindow({&buy.head}), 0);
  // Nothing pending: a refusal of the page's own kind is not its.
  Refuse(VN_KIND_BUY, 7);
  EXPECT_EQ(FrameGetChild(page, VN_BUY_CHILD_ERROR), 0u);

  Click(Buy(page));
  // A sell refusal arrives while the buy is pending. It must neither open a box nor use up the
  // pending state, because the buy refusal two lines below still has to be accepted.
  Refuse(VN_KIND_SELL, 7);
  EXPECT_EQ(FrameGetChild(page, VN_BUY_CHILD_ERROR), 0u);
  Refuse(VN_KIND_BUY, 7);
  uint32_t first = FrameGetChild(page, VN_BUY_CHILD_ERROR);
  ASSERT_TRUE(first);
  EXPECT_TRUE(IsText(ErrorText(first), 1088));

  // The next refusal replaces the box; a completion plays the purchase.
  m_world.answer = UiPieceWorld::ANSWER_REFUSED;
  // Code 8 gives text 1089 where code 7 gave 1088, so the second box can't pass by showing the
  // first one's text.
  m_world.refuseCode = 8;
  Click(Buy(page));
  Steps();
  uint32_t second = FrameGetChild(page, VN_BUY_CHILD_ERROR);
  EXPECT_FALSE(FrameIsValid(first));
  ASSERT_TRUE(second);
  EXPECT_TRUE(IsText(ErrorText(second), 1089));
  m_world.answer = UiPieceWorld::ANSWER_DONE;
  Click(Buy(page));
  // The list is compared whole, so this also shows that the two refusals before it played no
  // sound.
  EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_SOUND_FILES[VN_SOUND_PURCHASE]}));
  // A completion of the right kind with nothing pending must not play the purchase again, so the
  // count stays at 1. Unlike a refusal, this message carries just the kind.
  uint32_t done = VN_KIND_BUY;
  FrameBroadcastMessage(UI_MSG_CHAR_VENDOR_CLOSE, &done, nullptr);
  EXPECT_EQ(m_world.sounds.size(), 1u);
}

TEST_F(VnBuyTest, QuantityFollowsGoldAndBuysAtTheUnitPrice) {
  // The unit price in these rows is value * 2 * factor. With 1999 gold and a price of 200, 1999 /
  // 200 gives 9, and 9 * 200 is the 1800 in the call; one more coin makes it 10 for 2000. In the
  // third row the price is 1 * 2 * 0.5 = 1, so gold would allow 100000, yet the request for 300
  // stops at 250. In the last row 3 * 150 = 450.
  struct Case {
    uint32_t value, flags, gold;
    float factor;
    uint32_t ask, bought;
    const char *call;
  } cases[] = {
      {100, 0, 1999, 1.0f, 20, 9, "CharCliTransactExecute(1, 1800, 0 [], -, 0, 1 [41], [9])"},
      {100, 0, 2000, 1.0f, 20, 10, "CharCliTransactExecute(1, 2000, 0 [], -, 0, 1 [41], [10])"},
      {1, 0x80000, 100000, 0.5f, 300, 250, "CharCliTransactExecute(1, 250, 0 [], -, 0, 1 [41], [250])"},
      {100, 0, 50000, 0.75f, 3, 3, "CharCliTransactExecute(1, 450, 0 [], -, 0, 1 [41], [3])"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    // The fake world is shared by the whole loop and the call list is compared whole, so calls
    // from the case before would fail this one.
    m_world.calls.clear();
    Item(41, c.value, c.flags);
    m_world.gold = c.gold;
    const std::vector<uint32_t> stock = {41};
    const CharCliVendorFloatList buy = BuyRecord(stock, c.factor);
    uint32_t window = OpenWindow({&buy.head});
    uint32_t page = Page(window, 0);
    uint32_t quantity = FrameGetChild(FrameGetChild(page, VN_BUY_CHILD_DETAIL), VN_BUY_ITEM_CHILD_QUANTITY);
    ASSERT_TRUE(quantity);
    EXPECT_TRUE(FrameIsShown(quantity));
    // The number travels in the pointer itself. The first three rows ask for more than is allowed,
    // so the amount bought comes from the control's limit and not from the request.
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, (void *)(uintptr_t)c.ask, nullptr);
    EXPECT_TRUE(FrameIsEnabled(Buy(page)));
    Click(Buy(page));
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{c.call}));
    // Each case opens a window of its own. Leaving the old one open would keep its page listening
    // to the same world while the next case runs.
    FrameDestroy(window);
  }
}

TEST_F(VnBuyTest, GoldIncomeRaisesTheLimitAndEnablesBuying) {
  Item(41, 100);
  // The unit price is 200, so 199 gold buys none. The limit still stays at 1 instead of dropping
  // to 0, which hides the quantity control, and Buy is disabled by the missing gold.
  m_world.gold = 199;
  const std::vector<uint32_t> stock = {41};
  const CharCliVendorFloatList buy = BuyRecord(stock, 1.0f);
  uint32_t page = Page(OpenWindow({&buy.head}), 0);
  uint32_t detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
  uint32_t quantity = FrameGetChild(detail, VN_BUY_ITEM_CHILD_QUANTITY);
  EXPECT_FALSE(FrameIsShown(quantity));  // a limit of 1
  EXPECT_FALSE(FrameIsEnabled(Buy(page)));
  RecordGold(FrameGetChild(detail, VN_ITEM_CHILD_GOLD));
  m_world.SetGold(450);
  EXPECT_TRUE(FrameIsShown(quantity));
  EXPECT_TRUE(FrameIsEnabled(Buy(page)));
  // 450 / 200 allows 2, so the request for 5 is cut to 2.
  FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, (void *)5, nullptr);
  EXPECT_EQ(FrameSendMessage(quantity, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr), 2);
  // Two are chosen but 200 is shown, because the buy detail gives the price of one piece. The sell
  // detail gives the total instead.
  EXPECT_EQ(GoldShown(FrameGetChild(detail, VN_ITEM_CHILD_GOLD)), 200u);
  // A new icon names the item by the message's word.
  FrameBroadcastMessage(UI_MSG_ITEM_ICON_CHANGED, (void *)(uintptr_t)41, nullptr);
  // This word names some other item. The detail must go on showing 41 after both messages.
  FrameBroadcastMessage(UI_MSG_ITEM_ICON_CHANGED, (void *)(uintptr_t)0x97, nullptr);
  EXPECT_EQ((uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM_ID, nullptr, nullptr), 41u);
}

// A value whose price does not fit is shown without a price and cannot be
// bought; neither is an item the item client does not know.
TEST_F(VnBuyTest, UnpricedItemsCannotBeBought) {
  Item(41, 2097152);
  // With the largest possible amount of gold, a lack of money can't be what disables Buy.
  m_world.gold = 0xFFFFFFFF;
  // Item 77 is in the stock but is not set up with Item(), so it stands for the unknown item.
  const std::vector<uint32_t> stock = {41, 77};
  const CharCliVendorFloatList buy = BuyRecord(stock, 1.0f);
  uint32_t page = Page(OpenWindow({&buy.head}), 0);
  uint32_t detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
  EXPECT_EQ((uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM_ID, nullptr, nullptr), 41u);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(detail, VN_ITEM_CHILD_GOLD)));
  EXPECT_FALSE(FrameIsEnabled(Buy(page)));
  Click(Buy(page));
  // The list sits inside a view: its content frame comes first, then the list as child 0. The rows
  // are coded by item id, which is why 77 can be selected directly.
  uint32_t rows = FrameGetChild(FrameGetChild(FrameGetChild(page, VN_BUY_CHILD_LIST), CTL_VIEW_CHILD_CONTENT), 0);
  CtlFrameListSelectItem(rows, 77);
  EXPECT_FALSE(FrameIsEnabled(Buy(page)));
  Click(Buy(page));
  EXPECT_TRUE(m_world.calls.empty());
}

// ---- Sell page -------------------------------------------------------------------------

TEST_F(VnSellTest, StackSellsPartWithItsTotal) {
  Item(51, 3, 0x80000, 250);
  // The item shows up in the panel when three things agree: its bag index, a bag item in that
  // place and the bag's preference flag, which is 61 for bag 0. Without them nothing would be
  // selected and the detail would have nothing to show.
  m_world.items[51].bag = 0;
  m_world.bagItems[0] = 900;
  m_world.prefFlags[61] = 1;
  const VendorServiceRecord sell = {VN_KIND_SELL, 5, 0, 1};
  uint32_t page = Page(OpenWindow({&sell}), 0);
  uint32_t detail = FrameGetChild(page, VN_SELL_CHILD_DETAIL);
  ASSERT_TRUE(FrameIsShown(detail));
  uint32_t quantity = FrameGetChild(detail, VN_SELL_ITEM_CHILD_QUANTITY);
  // A stack starts with its whole count chosen.
  EXPECT_EQ(FrameSendMessage(quantity, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr), 250);
  uint32_t gold = FrameGetChild(detail, VN_ITEM_CHILD_GOLD);
  RecordGold(gold);
  // Shown again, as a new selection would.
  const VnItemInfo info = {51};
  // Recording began after the window had already shown its price, so the info is sent again to
  // make the detail report its gold once more: 250 * 3 = 750.
  FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, (void *)&info, nullptr);
  EXPECT_EQ(GoldShown(gold), 750u);
  // The player types 100.
  Type(FrameGetChild(quantity, VN_QUANTITY_CHILD_EDIT), u"100");
  // 100 * 3 = 300, and the same total is passed in the call below.
  EXPECT_EQ(GoldShown(gold), 300u);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_SELL_CHILD_SELL)));
  Click(FrameGetChild(page, VN_SELL_CHILD_SELL));
  EXPECT_EQ(m_world.calls,
            (std::vector<std::string>{"CharCliTransactExecute(11, 0, 1 [51], [100], 300, 0 [], -)"}));
  EXPECT_EQ(FrameGetChild(page, VN_SELL_CHILD_CONFIRM), 0u);
}

TEST_F(VnSellTest, ItemsInUseOrKeptAskFirst) {
  // Slot 9 lies past the equipment slots 0 to 8 and so means not equipped. Each asking row changes
  // one thing from an item that would sell at once, so every reason is tested alone. The plain row
  // carries 0x80000 to show that this flag is no reason to ask.
  struct Case {
    const char *what;
    bool customized;
    uint32_t equipSlot, setMask, flags;
    bool asks;
  } cases[] = {
      {"plain", false, 9, 0, 0x80000, false},  {"customized", true, 9, 0, 0, true},
      {"equipped", false, 2, 0, 0, true},      {"weapon set", false, 9, 1, 0, true},
      {"flag 0x10", false, 9, 0, 0x10, true},  {"flag 0x20000", false, 9, 0, 0x20000, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_world.calls.clear();
    // Removing the old item keeps the flags and slots of one case out of the next.
    m_world.items.clear();
    Item(51, 10, c.flags);
    UiPieceItem &item = m_world.items[51];
    item.bag = 1;
    item.customized = c.customized;
    item.equipSlot = c.equipSlot;
    item.setMask = c.setMask;
    m_world.bagItems[1] = 901;
    m_world.prefFlags[62] = 1;
    // The rule is checked directly first and then through the page, so a failure tells which of
    // the two is wrong.
    EXPECT_EQ(VnSellNeedsConfirm(51), c.asks);
    const VendorServiceRecord sell = {VN_KIND_SELL, 5, 0, 1};
    uint32_t window = OpenWindow({&sell});
    uint32_t page = Page(window, 0);
    Click(FrameGetChild(page, VN_SELL_CHILD_SELL));
    uint32_t box = FrameGetChild(page, VN_SELL_CHILD_CONFIRM);
    EXPECT_EQ(box != 0, c.asks);
    // Exactly one of the two happens on the click: the question appears and nothing is sent, or
    // the sale goes out with no question.
    EXPECT_EQ(m_world.calls.empty(), c.asks);
    if (box) {
      EXPECT_EQ(FrameTestStyles(box, 0xFFFF00), 0x254000u);
      EXPECT_TRUE(IsText(BoxText(box), 36303));
      // The answer comes as a notification from the box, and it sends the one sale that was held
      // back.
      FrameNotifyParent(box, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
      EXPECT_EQ(m_world.calls.size(), 1u);
    }
    FrameDestroy(window);
  }
}

// A double click on the selected row presses Sell; picking another item
// takes the question back.
TEST_F(VnSellTest, DoubleClickAsksAndAnotherPickTakesItBack) {
  Item(51, 10);
  Item(52, 10);
  m_world.items[51].bag = 0;
  m_world.items[51].customized = true;
  m_world.items[52].bag = 0;
  m_world.bagItems[0] = 900;
  m_world.prefFlags[61] = 1;
  const VendorServiceRecord sell = {VN_KIND_SELL, 5, 0, 1};
  uint32_t page = Page(OpenWindow({&sell}), 0);
  uint32_t rows = VnPlayerInventorySectionList(FrameGetChild(page, VN_SELL_CHILD_INVENTORY), 0);
  FrameNotifyParent(CtlFrameListGetItemFrameId(rows, 52), VN_ITEM_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
  EXPECT_EQ(FrameGetChild(page, VN_SELL_CHILD_CONFIRM), 0u);  // 51 is the selected one
  EXPECT_TRUE(m_world.calls.empty());
  FrameNotifyParent(CtlFrameListGetItemFrameId(rows, 51), VN_ITEM_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
  uint32_t box = FrameGetChild(page, VN_SELL_CHILD_CONFIRM);
  ASSERT_TRUE(box);
  // A press changes the selection from 51 to 52, and the question about 51 must not survive it.
  // Otherwise a late yes would answer for an item that is no longer selected.
  FrameNotifyParent(CtlFrameListGetItemFrameId(rows, 52), VN_ITEM_NOTIFY_PRESS, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsValid(box));
  EXPECT_TRUE(m_world.calls.empty());
  // Item 52 has no reason to ask, so it sells straight away: one piece at 10.
  Click(FrameGetChild(page, VN_SELL_CHILD_SELL));
  EXPECT_EQ(m_world.calls,
            (std::vector<std::string>{"CharCliTransactExecute(11, 0, 1 [52], [1], 10, 0 [], -)"}));
}

TEST_F(VnSellTest, WorthlessItemsCannotBeSold) {
  // A value of 0 makes the item worthless. It can still be selected and its detail is shown; just
  // the sale is blocked.
  Item(51, 0);
  m_world.items[51].bag = 0;
  m_world.bagItems[0] = 900;
  m_world.prefFlags[61] = 1;
  const VendorServiceRecord sell = {VN_KIND_SELL, 5, 0, 1};
  uint32_t page = Page(OpenWindow({&sell}), 0);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(page, VN_SELL_CHILD_DETAIL)));
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_SELL_CHILD_SELL)));
  Click(FrameGetChild(page, VN_SELL_CHILD_SELL));
  EXPECT_TRUE(m_world.calls.empty());
}

// ---- Quantity control ---------------------------------------------------------------

TEST_F(VnQuantityTest, SpinnerStepsWithinTheMaximum) {
  // The control starts at 10, moves by 10 and has a maximum of 25, which is not a multiple of the
  // step, so the top is reached by a shorter move.
  const VnQuantityCreate create = {10, 25, 10};
  uint32_t q = FrameCreate(m_owner, 0, 9, VnQuantityProc, (void *)&create, nullptr);
  uint32_t spinner = FrameGetChild(q, VN_QUANTITY_CHILD_SPINNER);
  const uint32_t steps[] = {7, 7, 7, 6, 6};  // up, up, up, down, down
  std::vector<uint32_t> values;
  for (uint32_t step : steps) {
    FrameNotifyParent(spinner, step, nullptr, nullptr);
    values.push_back((uint32_t)FrameSendMessage(q, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr));
  }
  // Up gives 20, then 30 cut to 25, then 25 again. Down from 25 gives 15, which falls to the step
  // 10, and the last step down stays at 10 because one step is the least amount.
  EXPECT_EQ(values, (std::vector<uint32_t>{20, 25, 25, 10, 10}));
  std::vector<uint32_t> told;
  for (const Notice &n : m_notices)
    told.push_back((uint32_t)n.a);
  // The third step up and the last step down left the value as it was, so there are three notices
  // for five steps.
  EXPECT_EQ(told, (std::vector<uint32_t>{20, 25, 10}));
}

std::u16string EditText(uint32_t edit) {
  // The zeroed buffer gives an empty string if the edit writes nothing.
  char16_t text[32] = {};
  CtlEditGetText(edit, 32, text);
  return text;
}

TEST_F(VnQuantityTest, TypingClampsAndTellsOnlyChanges) {
  const VnQuantityCreate create = {1, 250, 1};
  uint32_t q = FrameCreate(m_owner, 0, 9, VnQuantityProc, (void *)&create, nullptr);
  uint32_t edit = FrameGetChild(q, VN_QUANTITY_CHILD_EDIT);
  // 0 is raised to 1, which is already the value, so there is no change to tell.
  Type(edit, u"0");
  EXPECT_TRUE(m_notices.empty());
  EXPECT_EQ(FrameSendMessage(q, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr), 1);
  Type(edit, u"300");
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_EQ(m_notices[0].a, 250u);
  EXPECT_EQ(EditText(edit), u"300");  // until editing ends
  // Rewriting the text while the player is typing would disturb the entry, so the corrected number
  // appears when the focus leaves.
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_FOCUS_LOST, nullptr, nullptr);
  EXPECT_EQ(EditText(edit), u"250");
  // The same text as the first entry now brings a notice, because this time the value really
  // moves, from 250 to 1.
  Type(edit, u"0");
  ASSERT_EQ(m_notices.size(), 2u);
  EXPECT_EQ(m_notices[1].a, 1u);
  // A lower maximum moves the value silently.
  FrameSendMessage(q, VN_QUANTITY_MSG_SET_VALUE, (void *)200, nullptr);
  FrameSendMessage(q, VN_QUANTITY_MSG_SET_MAX, (void *)50, nullptr);
  EXPECT_EQ(FrameSendMessage(q, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr), 50);
  EXPECT_EQ(EditText(edit), u"50");
  EXPECT_EQ(m_notices.size(), 2u);
}

TEST(VnQuantityClamp, ValuesComeToStepsWithinTheMaximum) {
  // Values round down to a multiple of the step, so 24 becomes 20, but at least one step is kept,
  // so 5 becomes 10. The maximum is allowed even when it is no multiple, so 30 becomes 25, and it
  // wins over the one-step minimum, so 5 with a maximum of 3 gives 3. The largest uint32_t must
  // come to the maximum and not wrap round.
  struct Case {
    uint32_t v, step, maximum, out;
  } cases[] = {
      {0, 1, 250, 1}, {300, 1, 250, 250}, {15, 10, 25, 10}, {30, 10, 25, 25},
      {0xFFFFFFFF, 10, 25, 25}, {24, 10, 25, 20}, {5, 10, 25, 10}, {5, 10, 3, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " " << c.step << " " << c.maximum);
    EXPECT_EQ(VnQuantityClamp(c.v, c.step, c.maximum), c.out);
  }
}

}  // namespace
