// The confirmation page's reference and buttons, and the promotion page's
// texts.
#include "base/rtl/array.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "yv/ui/store/storecheckout_test.h"

namespace {

using Calls = std::vector<std::string>;

// Drives both pages through the opened store: purchase answers fill the confirmation page, and the
// faked button clicks must change the store's state or reach the notices. For the promotion, the
// id table is checked directly and then through the texts of the page that the broadcast brings
// up.
std::u16string Coded(uint32_t frame) {
  TArray<char16_t> coded(16);
  CtlTextGetCodedText(frame, &coded);
  return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

class StoreConfirmTest : public StorePayTest {};

TEST_F(StoreConfirmTest, ConfirmationShowsTheReferenceAndLeadsOnOrOut) {
  CStoreBase *store = OpenOn(STORE_STATE_CHECKOUT, {19});
  struct Case {
    uint32_t reference;
    // The smallest and largest 32-bit values show that the number is unsigned and printed without
    // separators.
    const char16_t *text;
  } cases[] = {{0, u"0"}, {4294967295u, u"4294967295"}, {123456, u"123456"}};
  for (const Case &c : cases) {
    std::vector<uint8_t> record = PurchaseRecord(0, 1);
    // Bytes 12 to 15 of the record hold the reference; the rest stays as PurchaseRecord made it.
    BytePutLe32(record.data() + 12, c.reference);
    Answer(STORE_EVENT_PURCHASE, record);
    ASSERT_EQ(store->state.GetState(), STORE_STATE_CONFIRM);
    uint32_t page = Child(STORE_CHILD_CONFIRM);
    ASSERT_NE(page, 0u);
    EXPECT_EQ(Coded(Sub(page, 2)),
              std::u16string(TextEncodeIdArgs(34894, TEXT_PARAM_LITERAL_FIRST, c.text, 0)));
  }
  // Back to the store: the cart is emptied and the start page shows.
  g_storeCalls.clear();
  // Child 0 is the back button, and 6 is the click notification the page listens for.
  FrameNotifyParent(Sub(Child(STORE_CHILD_CONFIRM), 0), 6, nullptr, nullptr);
  EXPECT_EQ(g_storeCalls, (Calls{"Sound 175330"}));
  EXPECT_EQ(store->state.GetState(), STORE_STATE_START_PAGE);
  EXPECT_EQ(store->cart.Count(), 0u);
  // Out of the store.
  store->state.SetState(STORE_STATE_CONFIRM);
  store->ApplyState();
  m_notices.clear();
  FrameNotifyParent(Sub(Child(STORE_CHILD_CONFIRM), 1), 6, nullptr, nullptr);
  // The leave button's choice must come out of the store as notice 6.
  EXPECT_EQ(m_notices, (std::vector<uint32_t>{6}));
}

TEST_F(StoreConfirmTest, PromotionTextsFollowTheCurrency) {
  struct Case {
    // Rows 2 and 8 are the ones whose id depends on the currency.
    uint32_t currency, row2, row8;
  } cases[] = {{0, 75240, 63731}, {1, 75240, 63731}, {2, 75241, 63732}, {3, 75242, 63733}};
  for (const Case &c : cases) {
    EXPECT_EQ(StorePromoTextId(2, c.currency), c.row2);
    EXPECT_EQ(StorePromoTextId(8, c.currency), c.row8);
  }
  CStoreBase *store = OpenOnStartPage();
  // Must precede the broadcast, because the page reads the currency while it is being created.
  store->cart.currency = 2;
  FrameBroadcastMessage(STORE_MSG_SHOW_PROMOTION, nullptr, nullptr);
  Steps(3);
  uint32_t page = Child(STORE_CHILD_PROMO);
  ASSERT_NE(page, 0u);
  // Text codes start at 5, so child 7 is row 2 and child 13 is row 8.
  EXPECT_EQ(Coded(Sub(page, 7)), std::u16string(TextEncodeId(75241)));
  EXPECT_EQ(Coded(Sub(page, 13)), std::u16string(TextEncodeId(63732)));
}

}  // namespace
