// The checkout page: the order form the purchase sends, the card and
// address rules, the payment options and the subtotal dialogue.
#include "engine/controls/ctlframelist.h"
#include "testing/python.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/store/storecheckout_test.h"

namespace {

// Codes of the checkout page's children, for use with Sub(Page(), ...). They are separate from the
// numbers used inside Card() and Address(), where 1 and 2 are ordinary fields.
enum : int32_t { CARD = 1, ADDRESS = 2, TOTALS = 3, ERROR_BOX = 6 };

using Calls = std::vector<std::string>;

// Frames are looked up by code on each call and no id is kept, so the helpers still find the
// current frames after a test has left the checkout and come back.
class StoreCheckoutTest : public StorePayTest {
protected:
  uint32_t Page() { return Child(STORE_CHILD_CHECKOUT); }
  uint32_t Card() { return Sub(Page(), CARD); }
  uint32_t Address() { return Sub(Page(), ADDRESS); }

  // The page with the cart {record 0 x2, record 19}, its subtotal answered
  // with the options given.
  void OpenCheckout(std::vector<uint32_t> options, std::vector<int32_t> values = {}) {
    // Record 0 is listed twice on purpose: it becomes one entry of quantity 2, which the request,
    // the order form and the summary each have to show.
    OpenOn(STORE_STATE_CHECKOUT, {0, 0, 19});
    ASSERT_NE(Page(), 0u);
    Answer(STORE_EVENT_SUBTOTAL, Subtotal(0, options, values));
  }
  // Fills just the fields a complete address needs here; fields 1 and 3 stay empty. The country is
  // found by its code because its position depends on how the list is sorted.
  void FillAddress(const char16_t *country) {
    Type(Address(), 0, u"1 Main Street");
    Type(Address(), 2, u"Springfield");
    Type(Address(), 5, u"12345");
    uint32_t list = Sub(Address(), 9);
    Choose(Address(), 9, ItemOf(list, false, country));
  }
  // Leaves the date lists at their first selections, which are good enough for type 1: that card
  // becomes valid with no date chosen. The default code has three characters, one too few for
  // types 4 and 5.
  void FillCard(const char16_t *code = u"123") {
    Type(Card(), 0, u"J Smith");
    Type(Card(), 1, u"4111111111111111");
    Type(Card(), 2, code);
  }
  // Asks the page for its order form. The record is zeroed first, so a field the page does not
  // write reads as 0 or as empty text instead of stack garbage.
  StoreOrderForm Fill() {
    StoreOrderForm form;
    memset(&form, 0, sizeof(form));
    FrameSendMessage(Page(), STORE_PAGE_MSG_FILL, nullptr, &form);
    return form;
  }
  // The purchase button is a child of the store, not of the page, hence Child and not Sub.
  bool NextEnabled() { return FrameIsEnabled(Child(STORE_CHILD_CHECKOUT_NEXT)); }
};

// The record as the login client reads it, checked field by field by
// Python's struct module.
TEST_F(StoreCheckoutTest, OrderFormHoldsTheCartCardAndAddressWhereTheLoginClientReadsThem) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  OpenCheckout({8});
  FillCard();
  Type(Card(), 6, u"7");
  // List items count from zero. Month item 4 is sent as 5, start year item 10 (2010) is sent as
  // 10, and expiry items 6 and 1 are sent together as the text 07/2011.
  Choose(Card(), 13, 4);   // May
  Choose(Card(), 14, 10);  // 2010
  Choose(Card(), 11, 6);   // July
  Choose(Card(), 12, 1);   // 2011, the year after today's
  FillAddress(u"US");
  // The state list is fetched after the country has been chosen. Both the chosen state and the
  // typed region are expected in the form, in separate fields.
  uint32_t states = Sub(Address(), 10);
  Choose(Address(), 10, ItemOf(states, true, u"Ot"));
  Type(Address(), 3, u"Ontario");
  Type(Address(), 1, u"Flat 2");
  StoreOrderForm form = Fill();
  // The offsets are written out by hand so that they do not depend on the C++ struct. The 201
  // leading words are the entry count, 100 record ids and 100 quantities, so w[101] is the first
  // quantity and the card type follows at 4 * 201 = 804.
  std::vector<std::string> out = PythonRun(R"(
import struct, sys
b = bytes.fromhex(sys.stdin.read().strip())
assert len(b) == 1824
w = struct.unpack_from('<201I', b)
print(w[0], w[1], w[2], w[101], w[102])
print(struct.unpack_from('<I', b, 804)[0], *struct.unpack_from('<3I', b, 820))
def s(at, n):
    return b[at:at + 2 * n].decode('utf-16-le').split('\0')[0]
for at, n in ((808, 6), (832, 64), (960, 64), (1088, 28), (1144, 3), (1150, 28), (1206, 3),
              (1212, 28), (1268, 64), (1396, 12), (1420, 64), (1548, 64)):
    print(repr(s(at, n)))
)",
                                           HexBytes(&form, sizeof(form)));
  // The first string reads: 2 entries, ids 1 and 3, quantities 2 and 1. The two street lines share
  // one field, joined by a newline, which repr prints as a backslash and an n.
  EXPECT_EQ(out, (std::vector<std::string>{
                     "2 1 3 2 1", "8 7 5 10", "'123'", "'J Smith'", "'1 Main Street\\nFlat 2'",
                     "'Springfield'", "'Ot'", "'Ontario'", "'US'", "''", "'4111111111111111'",
                     "'12345'", "'07/2011'", "''"}));
}

// The summary beside the totals is the cart's list, read-only: a row per
// entry with neither a remove button nor a quantity to edit, and no buttons
// of its own.
TEST_F(StoreCheckoutTest, CartSummaryListsTheCartWithoutEditing) {
  OpenCheckout({8});
  const uint32_t list = Sub(Page(), 0);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(FrameGetChild(list, 1), 0u);
  EXPECT_EQ(FrameGetChild(list, 2), 0u);
  const uint32_t view = FrameGetChild(list, 0);
  const uint32_t records[] = {0, 19};
  for (uint32_t code = 0; code < 2; ++code) {
    SCOPED_TRACE(code);
    const uint32_t row = CtlFrameListGetItemFrameId(view, code);
    ASSERT_NE(row, 0u);
    // Starting from 0 would let a row that ignores the message pass for record 0.
    uint32_t record = STORE_ENTRY_NONE;
    FrameSendMessage(row, STORE_ROW_MSG_RECORD, nullptr, &record);
    EXPECT_EQ(record, records[code]);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row, 0)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(row, 1)));
  }
  // Three items were added but only two rows exist, since the repeated record shares one.
  EXPECT_EQ(CtlFrameListGetItemFrameId(view, 2), 0u);
}

// All cases run on the same page, each answer replacing the single option. This also checks that
// fields shown for one type are hidden again for the next.
TEST_F(StoreCheckoutTest, CardFieldsFollowTheSelectedOption) {
  struct Case {
    uint32_t type;
    bool account, expiry, start, noStartBox;
  } cases[] = {
      {1, false, true, false, false}, {8, false, true, true, true}, {9, false, true, true, false},
      {12, true, false, false, false}, {13, false, false, false, false},
  };
  OpenCheckout({1});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Answer(STORE_EVENT_SUBTOTAL, Subtotal(0, {c.type}));
    // Type 13 is the only case without even a card number.
    bool fields = c.type != 13;
    EXPECT_EQ(StoreFormIsShown(Card(), 1), fields);
    EXPECT_EQ(StoreFormIsShown(Card(), 3), c.account);
    EXPECT_EQ(StoreFormIsShown(Card(), 11), c.expiry);
    EXPECT_EQ(StoreFormIsShown(Card(), 13), c.start);
    EXPECT_EQ(StoreFormIsShown(Card(), 6), c.start);
    EXPECT_EQ(StoreFormIsShown(Card(), 15), c.noStartBox);
  }
}

TEST(StoreCardRules, SecurityCodeLengthAndStartDateDecideCompleteness) {
  // Builds a card that is complete for every type at once: account parts filled, start 1/2010
  // before expiry 1/2012. That leaves the code length as the only thing that can fail.
  auto card = [](uint32_t type, uint32_t code) {
    StoreCardState c = {};
    c.type = type;
    c.holderChars = c.numberChars = 1;
    c.codeChars = code;
    c.startMonth = 1;
    c.startYear = 2010;
    c.expiryMonth = 1;
    c.expiryYear = 2012;
    c.accountChars[0] = c.accountChars[1] = c.accountChars[2] = 1;
    return c;
  };
  for (uint32_t type = 1; type <= 12; ++type) {
    SCOPED_TRACE(type);
    // Types 4 and 5 want four characters, the rest three. A three-character code is therefore
    // refused for type 4 and accepted for type 3.
    uint32_t need = type == 4 || type == 5 ? 4 : 3;
    EXPECT_FALSE(StoreCardComplete(card(type, need - 1)));
    EXPECT_TRUE(StoreCardComplete(card(type, need)));
  }
  // With everything at zero, type 13 is complete because it asks for nothing, while type 0, no
  // type chosen, never is.
  StoreCardState empty = {};
  empty.type = 13;
  EXPECT_TRUE(StoreCardComplete(empty));
  empty.type = 0;
  EXPECT_FALSE(StoreCardComplete(empty));
  StoreCardState noAccount = card(12, 3);
  noAccount.accountChars[2] = 0;
  EXPECT_FALSE(StoreCardComplete(noAccount));

  // The expiry is fixed at 5/2011. A start in the same month is refused and 4/2011 is accepted.
  // The no-start-date flag excuses type 8 only; type 9 is still refused with it.
  struct Dates {
    uint32_t type, startMonth;
    bool noStart, complete;
  } dates[] = {
      {8, 5, false, false}, {8, 4, false, true}, {9, 5, false, false},
      {9, 4, false, true},  {8, 5, true, true},  {9, 5, true, false},
  };
  for (const Dates &d : dates) {
    StoreCardState c = card(d.type, 3);
    c.startMonth = d.startMonth;
    c.startYear = c.expiryYear = 2011;
    c.expiryMonth = 5;
    c.noStartDate = d.noStart;
    EXPECT_EQ(StoreCardComplete(c), d.complete) << d.type << " " << d.startMonth << d.noStart;
  }
}

TEST(StoreCardRules, ExpiryHasATwoDigitMonth) {
  char16_t out[64];
  StoreCardExpiry(1, u"2012", out, 64);
  EXPECT_EQ(std::u16string(out), u"01/2012");
  // Room for 6 characters includes the terminator, so the text is cut after five: 12/2031 becomes
  // 12/20.
  StoreCardExpiry(12, u"2031", out, 6);
  EXPECT_EQ(std::u16string(out), u"12/20");
}

// Unlisted types keep their entry, and list items keep pointing at theirs.
TEST_F(StoreCheckoutTest, OptionsSkipUnlistedTypesWithoutShiftingTheTypeSent) {
  OpenCheckout({4, 3, 8});
  uint32_t list = Sub(Card(), 18);
  EXPECT_EQ(CtlDropListGetCount(list), 2u);
  EXPECT_TRUE(FrameIsEnabled(list));
  // Item 1 of the list is type 8, the third option of the answer. Using the list position as an
  // index into the answer would send type 3 instead.
  Choose(Card(), 18, 1);
  EXPECT_EQ(Fill().cardType, 8u);
  // An option with a value is chosen at once; type 0 is never listed.
  Answer(STORE_EVENT_SUBTOTAL, Subtotal(0, {0, 1, 13}, {-1, -1, 250}));
  // Type 0 drops out, so type 1 is item 0 and type 13, the one with the value 250, is item 1. The
  // -1 entries count as having no value.
  EXPECT_EQ(CtlDropListGetCount(list), 2u);
  EXPECT_EQ(CtlDropListGetSelection(list), 1);
  EXPECT_EQ(Fill().cardType, 13u);
}

TEST_F(StoreCheckoutTest, StartDateListsAloneRevalidateTheCard) {
  // Today must be set before the page opens, because the expiry years start at the current year:
  // item 0 is 2011 here. The start years do not move with it, and 2011 is their item 11.
  SetToday(2011, 3, 1);
  OpenCheckout({9});
  FillAddress(u"FR");
  FillCard();
  Choose(Card(), 14, 11);  // 2011
  Choose(Card(), 12, 0);   // 2011
  Choose(Card(), 13, 3);   // April
  Choose(Card(), 11, 4);   // May
  EXPECT_TRUE(NextEnabled());
  // Only the start month changes between the two checks, so the button can go off only if that
  // list triggers the validation itself.
  Choose(Card(), 13, 4);   // May: not before the expiry
  EXPECT_FALSE(NextEnabled());
}

TEST_F(StoreCheckoutTest, SubtotalAnswersDriveTheRequestAndThePurchaseButton) {
  OpenOn(STORE_STATE_CHECKOUT, {0, 0, 19});
  // Opening the page asks at once. The call lists id x quantity for each entry, with the same ids
  // 1 and 3 that the order form carries.
  EXPECT_EQ(g_storeCalls, (Calls{"Subtotal 1x2 3x1"}));
  g_storeCalls.clear();
  Answer(STORE_EVENT_SUBTOTAL, Subtotal(STORE_SUBTOTAL_RETRY, {}));
  // The retry waits about a second: nothing after 900 ms, exactly one new request by 1100 ms.
  m_rig->Step(900);
  EXPECT_EQ(g_storeCalls, Calls{});
  m_rig->Step(200);
  EXPECT_EQ(g_storeCalls, (Calls{"Subtotal 1x2 3x1"}));
  Answer(STORE_EVENT_SUBTOTAL, Subtotal(0, {1}));
  FillCard();
  EXPECT_FALSE(NextEnabled());
  FillAddress(u"CA");
  EXPECT_TRUE(NextEnabled());
  // A country of "__" is no address, however full the fields.
  Choose(Address(), 9, ItemOf(Sub(Address(), 9), false, u"__"));
  EXPECT_FALSE(NextEnabled());
  Choose(Address(), 9, ItemOf(Sub(Address(), 9), false, u"CA"));
  EXPECT_TRUE(NextEnabled());
  // A failed answer: the error box, whose retry asks again.
  g_storeCalls.clear();
  Answer(STORE_EVENT_SUBTOTAL, Subtotal(5, {}));
  EXPECT_FALSE(NextEnabled());
  ASSERT_NE(Sub(Page(), ERROR_BOX), 0u);
  // Stands in for the user pressing retry, by sending the box's notification to its parent.
  FrameNotifyParent(Sub(Page(), ERROR_BOX), 7, nullptr, nullptr);
  EXPECT_EQ(g_storeCalls, (Calls{"Subtotal 1x2 3x1"}));
}

// Going to the checkout from the navigation bar makes the page and then
// tells it the checkout state was entered: one visit, one question.
TEST_F(StoreCheckoutTest, EachVisitToTheCheckoutAsksForTheSubtotalOnce) {
  CStoreBase *store = OpenOn(STORE_STATE_STORE_START, {19});
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    g_storeCalls.clear();
    Notify(STORE_CHILD_NAV_BAR, 70);
    ASSERT_EQ(store->state.GetState(), (uint32_t)STORE_STATE_CHECKOUT);
    // Time passes both before and after the answer, and the calls are not cleared in between, so a
    // late second question would show up in either check.
    Steps(200);
    EXPECT_EQ(g_storeCalls, (Calls{"Subtotal 3x1"}));
    Answer(STORE_EVENT_SUBTOTAL, Subtotal(0, {1}));
    Steps(200);
    EXPECT_EQ(g_storeCalls, (Calls{"Subtotal 3x1"}));
    // Leaving the checkout makes the next pass a new visit, which has to ask again.
    store->state.SetState(STORE_STATE_STORE_START);
    store->ApplyState();
    Steps();
  }
}

TEST_F(StoreCheckoutTest, AnswersOutsideTheProtocolEndOnTheErrorBox) {
  struct Case {
    const char *name;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"14 options", Subtotal(0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
      {"currency 4", Subtotal(0, {1}, {}, 4)},
      {"short", std::vector<uint8_t>(40)},
  };
  OpenOn(STORE_STATE_CHECKOUT, {19});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The box of the previous case is removed first, so the one found below must come from this
    // answer.
    if (uint32_t box = Sub(Page(), ERROR_BOX))
      FrameDestroy(box);
    Answer(STORE_EVENT_SUBTOTAL, c.payload);
    EXPECT_NE(Sub(Page(), ERROR_BOX), 0u);
    EXPECT_EQ(CtlDropListGetCount(Sub(Card(), 18)), 0u);
  }
}

TEST_F(StoreCheckoutTest, ACartOfZeroQuantitiesAsksNothingAndShowsZeroTotals) {
  // Starts outside the checkout because the quantity has to be 0 before the page is entered;
  // entering with 19 at quantity 1 would already send a request.
  CStoreBase *store = OpenOn(STORE_STATE_START_PAGE, {19});
  store->cart.SetQuantity(19, 0);
  g_storeCalls.clear();
  store->state.SetState(STORE_STATE_CHECKOUT);
  store->ApplyState();
  Steps();
  EXPECT_EQ(g_storeCalls, Calls{});
  EXPECT_FALSE(NextEnabled());
}

TEST_F(StoreCheckoutTest, TenMinutesWithoutInputAbortTheCheckout) {
  OpenCheckout({1});
  FillCard();
  // 599 s is just short of the ten minutes, and the further 1.1 s brings the total to 600.1 s.
  m_rig->Step(599000);
  EXPECT_EQ(Child(STORE_CHILD_CHECKOUT_ABORT), 0u);
  m_rig->Step(1100);
  Steps(1);
  EXPECT_NE(Child(STORE_CHILD_CHECKOUT_ABORT), 0u);
}

// Only the purchase call sees the card; the page keeps none of it after
// the send or after leaving the checkout.
TEST_F(StoreCheckoutTest, CardSecretsAreSentOnceAndWipedAfterwards) {
  OpenCheckout({12});
  FillAddress(u"US");
  FillCard(u"987");
  CStoreBase *store = StoreBaseCurrent();
  store->state.SetState(STORE_STATE_START_PAGE);
  store->ApplyState();
  Steps();
  // Only the number and the code were typed before leaving, so only these two are checked here;
  // the account fields get their turn after the send.
  for (int32_t code : {1, 2})
    EXPECT_EQ(Text(Card(), code), u"") << code;
  store->state.SetState(STORE_STATE_CHECKOUT);
  store->ApplyState();
  Steps();
  // Entering again needs a new subtotal answer before there is a card type. The card is typed
  // again, but not the address: the button comes on below without it, so the address outlives the
  // visit.
  Answer(STORE_EVENT_SUBTOTAL, Subtotal(0, {12}));
  FillCard(u"987");
  Type(Card(), 3, u"acct-one");
  Type(Card(), 4, u"acct-two");
  Type(Card(), 5, u"55");
  ASSERT_TRUE(NextEnabled());
  g_storeCalls.clear();
  Notify(STORE_CHILD_CHECKOUT_NEXT, 6);
  ASSERT_EQ(g_storeCalls.size(), 2u);
  EXPECT_NE(g_storeCalls[0].find("|4111111111111111|987"), std::string::npos) << g_storeCalls[0];
  EXPECT_NE(g_storeCalls[0].find("acct-one|acct-two|55"), std::string::npos);
  for (int32_t code : {1, 2, 3, 4, 5})
    EXPECT_EQ(Text(Card(), code), u"") << code;
  // The holder's name is kept. The emptied fields turn the button off, so the same order cannot be
  // sent again without retyping the card.
  EXPECT_EQ(Text(Card(), 0), u"J Smith");
  EXPECT_FALSE(NextEnabled());
  // A purchase that went through also takes the options until the next
  // subtotal.
  Answer(STORE_EVENT_PURCHASE, PurchaseRecord(0, 0));
  EXPECT_EQ(CtlDropListGetCount(Sub(Card(), 18)), 0u);
}

TEST(StoreCountryOrder, HomeCountriesFirstThenNamesWithOnlyAsciiFolded) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  struct Item {
    const char16_t *text, *code;
  } items[] = {
      {u"zeta", u"ZZ"},    {u"United States", u"US"}, {u"Alpha", u"AA"}, {u"alpine", u"AP"},
      {u"Canada", u"CA"},  {u"Germany", u"DE"},       {u"none", u"__"},  {u"Spain", u"ES"},
      {u"Italy", u"IT"},   {u"France", u"FR"},        {u"Britain", u"GB"}, {u"\u00c9ire", u"IE"},
      {u"beta", u"BB"},    {u"Beta", u"BC"},          {u"[x", u"XX"},
  };
  std::vector<Item> sorted(std::begin(items), std::end(items));
  // StoreCountryCompare tells whether its first country belongs after its second, so the arguments
  // are swapped to give the sort a less-than. The sort must be stable: beta and Beta fold to the
  // same name and keep their input order, as they do in Python's sorted.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Item &a, const Item &b) {
    return StoreCountryCompare(b.text, b.code, a.text, a.code);
  });
  std::string input, got;
  for (const Item &i : items) {
    // Names travel as character numbers, so the accented one does not depend on the pipe's
    // encoding.
    for (const char16_t *c = i.text; *c; ++c)
      input += std::to_string((unsigned)*c) + ",";
    input += " " + StoreTestText(i.code) + "\n";
  }
  for (const Item &i : sorted)
    got += StoreTestText(i.code) + " ";
  // Folding goes to upper case, which matters for "[x": the bracket comes after Z but before a, so
  // folding to lower case would put it ahead of Alpha. The accented capital is not folded and
  // sorts last.
  std::vector<std::string> out = PythonRun(R"(
import sys
home = ["__", "CA", "FR", "DE", "IT", "ES", "GB", "US"]
rows = []
for line in sys.stdin:
    codes, code = line.split()
    text = ''.join(chr(int(c)) for c in codes.split(',') if c)
    rows.append((text, code))
def key(r):
    text, code = r
    if code in home:
        return (home.index(code), '')
    return (len(home), ''.join(c.upper() if 'a' <= c <= 'z' else c for c in text))
print(' '.join(code for _, code in sorted(rows, key=key)) + ' ')
)",
                                           input);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(got, out[0]);
}

}  // namespace

namespace {

// Whatever the payment pages and the store print while a card, a phone
// code and store passwords go through them, none of those appears.
TEST_F(StoreCheckoutTest, NoOutputHoldsTheSecretsTyped) {
  // Capturing starts before the page opens, so output from building it is covered as well.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  OpenCheckout({1});
  FillAddress(u"FR");
  Type(Card(), 0, u"J Smith");
  Type(Card(), 1, u"4929000011112222");
  Type(Card(), 2, u"8642");
  Notify(STORE_CHILD_CHECKOUT_NEXT, 6);
  // A nonzero result takes the failure path, which must not print the card either. The link and
  // phone answers below are nonzero for the same check.
  Answer(STORE_EVENT_PURCHASE, PurchaseRecord(3, 0));

  CStoreBase *store = StoreBaseCurrent();
  store->state.SetState(STORE_STATE_LINK_EXISTING);
  store->ApplyState();
  Steps();
  uint32_t link = Child(STORE_CHILD_LINK_EXISTING);
  CtlBtnClick(Sub(link, 1));
  Type(link, 3, u"player");
  Type(link, 4, u"zq7Secret9");
  Notify(STORE_CHILD_LOGIN_NEXT, 6);
  Answer(STORE_EVENT_LINK, Words({5}));

  // The link was just answered with a failure, so the state is set by hand to let the phone
  // payment go on.
  store->linkState = STORE_LINK_DONE;
  store->cart.SetPhoneEntry(19);
  Steps();
  Answer(STORE_EVENT_PHONE_OFFER, std::vector<uint8_t>(STORE_PHONE_OFFER_BYTES));
  uint32_t panel = Sub(Child(STORE_CHILD_PHONE_PAYMENT), 3);
  Type(panel, 6, u"771177117711");
  FrameNotifyParent(Sub(panel, 0), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  Answer(STORE_EVENT_PHONE, PurchaseRecord(4, 0));
  // Both streams are collected before the checks, since a failed check prints the secret itself.
  std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  // The fake login client did get them: the secrets were really typed.
  std::string calls;
  for (const std::string &c : g_storeCalls)
    calls += c + "\n";
  for (const char *secret : {"4929000011112222", "8642", "zq7Secret9", "771177117711"}) {
    EXPECT_NE(calls.find(secret), std::string::npos) << secret;
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
