// The store base window: its pages, the login service's answers and the
// requests it sends.
#include "engine/frame/frform.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "testing/python.h"
#include "yv/ui/store/storewin_test.h"
#include "yv/ui/uierror.h"

namespace {

using Codes = std::vector<uint32_t>;

// The list of calls must hold just the shop request, which carries the first creation value, 42. A
// page here would have neither prices nor a link state to show, so an empty Shown() is part of the
// rule.
TEST_F(StoreTest, OpeningAsksForTheShopBehindTheConnectingBox) {
  Open({42, 0, 0});
  EXPECT_EQ(g_storeCalls, (std::vector<std::string>{"Request 42"}));
  EXPECT_NE(Child(STORE_CHILD_CONNECTING), 0u);
  // Nothing of a page is made before the shop answers.
  EXPECT_EQ(Shown(), Codes{});
}

// One store walks through six states in a row, so each case also has to clear away what the case
// before it showed. Child 16, for example, is up in the start page, gone in checkout and back in
// the store start state.
TEST_F(StoreTest, EachStateShowsItsChildrenAndKeepsTheOthers) {
  CStoreBase *store = OpenOnStartPage();
  ASSERT_NE(store, nullptr);
  struct Case {
    uint32_t state;
    Codes shown;
  } cases[] = {
      {STORE_STATE_START_PAGE, {16, 17, 19}},
      {STORE_STATE_CHECKOUT, {2, 5, 6, 13, 20}},
      {STORE_STATE_LOGIN, {0, 11, 12, 13}},
      {STORE_STATE_STORE_START, {3, 4, 13, 16, 18, 19, 20}},
      {STORE_STATE_PROMO, {4, 13, 15, 16, 19}},
      {STORE_STATE_CONFIRM, {7, 13}},
  };
  // Frame ids are collected as they are shown and tested after the whole walk. A child that was
  // destroyed and made again on a later visit would leave its old id here, and that id would no
  // longer be valid.
  std::vector<uint32_t> made;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.state);
    // The test sets the state object directly, past the store's own messages, so it must call
    // ApplyState itself to make the frames follow.
    store->state.SetState(c.state);
    store->ApplyState();
    EXPECT_EQ(Shown(), c.shown);
    // The walk goes over all child codes and not just the expected ones. A page that no case has
    // reached yet has no frame, and its zero id skips the fade and enable checks.
    for (uint32_t code = 0; code < STORE_CHILDREN; ++code) {
      uint32_t child = Child((int32_t)code);
      bool shown = std::find(c.shown.begin(), c.shown.end(), code) != c.shown.end();
      if (shown)
        made.push_back(child);
      // A page left fades out and is disabled, never destroyed.
      if (child && !shown) {
        EXPECT_FLOAT_EQ(FrameGetOpacity(child), 0.0f) << code;
        EXPECT_FALSE(FrameIsEnabled(child)) << code;
      }
    }
  }
  for (uint32_t child : made)
    EXPECT_TRUE(FrameIsValid(child));
}

// Every page binds the shared form first, then its own where it has one.
TEST_F(StoreTest, PagesBindTheBaseFormThenTheirOwn) {
  // The two forms differ only in where they put the logo, 10,10 against 300,200, so the logo's
  // position tells which form was bound last.
  const FrameFormControl base[] = {{STORE_CHILD_LOGO, 10, 10, 100, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0}};
  const FrameFormControl link[] = {{STORE_CHILD_LOGO, 300, 200, 100, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0}};
  // The forms are loaded by name through a frame of their own before the store opens, so that the
  // store's pages can find them by name when they bind.
  uint32_t scratch = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
  FrameSetFormFromMemory(scratch, u"Store-Base", 800, 600, 1, base);
  FrameSetFormFromMemory(scratch, u"Store-Link", 800, 600, 1, link);
  CStoreBase *store = OpenOnStartPage();
  // Steps runs between applying the state and reading the placement, so that the position read is
  // the one laid out for this state and not the last one.
  auto logoAt = [&](uint32_t state) {
    store->state.SetState(state);
    store->ApplyState();
    Steps();
    FramePoint pos = {}, size = {};
    FrameGetPlacement(Child(STORE_CHILD_LOGO), &pos, &size, nullptr, nullptr);
    return std::make_pair(pos.x, pos.y);
  };
  // Confirm and promo have no form of their own here and keep the shared position, while login and
  // link existing both take the link form. The last check returns from a link page to a plain one:
  // the logo moves back only because the shared form is bound again on each change.
  auto confirm = logoAt(STORE_STATE_CONFIRM);
  EXPECT_EQ(logoAt(STORE_STATE_PROMO), confirm);
  auto login = logoAt(STORE_STATE_LOGIN);
  EXPECT_NE(login, confirm);
  EXPECT_EQ(logoAt(STORE_STATE_LINK_EXISTING), login);
  EXPECT_EQ(logoAt(STORE_STATE_STORE_START), confirm);
  // Forms live for the process: gone with the frames bound to them.
  FrameDestroy(m_store);
  // The scratch frame holds the forms too, so it has to go before FormClearAll drops them;
  // otherwise later tests would find these forms by name.
  FrameDestroy(scratch);
  Steps();
  FormClearAll();
}

// A button marked needsNext is enabled only while the state has a next link, and a page without
// one starts with that button off. The cancel button does not depend on the link and works from
// the start.
TEST_F(StoreTest, ButtonsThatNeedANextLinkFollowIt) {
  CStoreBase *store = OpenOnStartPage();
  store->state.SetState(STORE_STATE_LOGIN);
  store->ApplyState();
  EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
  EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_BTN_CANCEL)));
  // The link page reports its fields complete.
  Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
  EXPECT_EQ(store->state.GetNextState(), STORE_NEXT_COMPLETE);
  EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
  // A parameter of 0 takes the link away again, so completeness follows the page's latest report
  // and is not latched by the first good one.
  Notify(STORE_CHILD_LINK_EXISTING, 6, 0);
  EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
}

// The first word of the answer picks the path. 0 means linked and asks for the full list, the
// guest result asks for the guest list and leaves the link unset, and no link has its own box. Any
// other value, 5 here, falls to the general link box.
TEST_F(StoreTest, LinkAnswerChoosesTheItemList) {
  struct Case {
    uint32_t result;
    std::vector<std::string> calls;
    uint32_t linkState;
    int32_t box;  // 0: none
  } cases[] = {
      {0, {"GetItems"}, STORE_LINK_DONE, 0},
      {STORE_RESULT_GUEST, {"GetItemsGuest"}, STORE_LINK_NONE, 0},
      {STORE_RESULT_NO_LINK, {}, STORE_LINK_NONE, STORE_CHILD_ERROR_NO_LINK},
      {5, {}, STORE_LINK_NONE, STORE_CHILD_ERROR_LINK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.result);
    CStoreBase *store = Open();
    // Open has already recorded the shop request, so the list is emptied to leave just what the
    // answer causes.
    g_storeCalls.clear();
    Answer(STORE_EVENT_LINK, Words({c.result}));
    EXPECT_EQ(g_storeCalls, c.calls);
    EXPECT_EQ(store->linkState, c.linkState);
    EXPECT_EQ(Child(STORE_CHILD_CONNECTING), 0u);
    for (int32_t box : {STORE_CHILD_ERROR_LINK, STORE_CHILD_ERROR_NO_LINK})
      EXPECT_EQ(Child(box) != 0, box == c.box) << box;
    FrameDestroy(m_store);
    Steps();
  }
}

// Two bytes cannot hold the four-byte result. Although both are zero, they must not count as
// result 0: no list is asked for and the connecting box stays up.
TEST_F(StoreTest, ShortLinkAnswerIsNotRead) {
  Open();
  g_storeCalls.clear();
  Answer(STORE_EVENT_LINK, {0, 0});
  EXPECT_EQ(g_storeCalls, std::vector<std::string>{});
  EXPECT_NE(Child(STORE_CHILD_CONNECTING), 0u);
}

// NET_SHOP_ITEMS is the largest count accepted; the next test sends one more and is refused. The
// record's currency and discount go into the cart before the start page is shown.
TEST_F(StoreTest, ItemListShowsTheStartPage) {
  CStoreBase *store = Open();
  Answer(STORE_EVENT_LINK, Words({0}));
  Answer(STORE_EVENT_ITEMS, ItemRecord(2, 3, NET_SHOP_ITEMS));
  EXPECT_EQ(store->state.GetState(), STORE_STATE_START_PAGE);
  EXPECT_EQ(store->cart.currency, 2u);
  EXPECT_EQ(store->cart.discount, 3u);
  EXPECT_TRUE(FrameIsEnabled(m_store));
  EXPECT_EQ(Shown(), (Codes{16, 17, 19}));
}

// An item list that fails, is cut short or breaks the protocol's limits is
// never imported: the item-list box shows and its dismissal closes.
TEST_F(StoreTest, BadItemListsShowTheItemListBox) {
  // One byte less than a full record is the closest length that must still be refused.
  auto cut = ItemRecord(0, 0, 0);
  cut.resize(STORE_ITEM_RECORD_BYTES - 1);
  auto failed = ItemRecord(1, 1, 1);
  // Only the leading result word is overwritten. The rest of the record stays valid, so the
  // refusal can come from nothing but the result.
  BytePutLe32(failed.data(), 9);
  struct Case {
    const char *name;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"currency", ItemRecord(NET_SHOP_CURS, 1, 1)},
      {"discount", ItemRecord(1, NET_SHOP_DISCOUNTS, 1)},
      {"count", ItemRecord(1, 1, NET_SHOP_ITEMS + 1)},
      {"short", cut},
      {"result only", Words({9})},
      {"empty", {}},
      {"failed", failed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CStoreBase *store = Open();
    Answer(STORE_EVENT_LINK, Words({0}));
    Answer(STORE_EVENT_ITEMS, c.payload);
    EXPECT_NE(Child(STORE_CHILD_ERROR_ITEMS), 0u);
    // Several of these payloads carry currency 1, so a 0 here shows that nothing was copied into
    // the cart before the record was found bad. The state likewise stays at the one the store was
    // constructed with.
    EXPECT_EQ(store->cart.currency, 0u);
    EXPECT_EQ(store->state.GetState(), STORE_STATE_LINK_EXISTING);
    m_notices.clear();
    Notify(STORE_CHILD_ERROR_ITEMS, 6);
    EXPECT_EQ(m_notices, (Codes{6}));
    FrameDestroy(m_store);
    Steps();
  }
}

// On this box notice 7 means retry, where 6 closes the store. The retry picks its request from the
// link state the first answer left: linked asks for the full list, a guest for the guest list.
TEST_F(StoreTest, ItemListRetryAsksAsTheLinkStands) {
  for (uint32_t result : {0u, (uint32_t)STORE_RESULT_GUEST}) {
    Open();
    Answer(STORE_EVENT_LINK, Words({result}));
    Answer(STORE_EVENT_ITEMS, Words({3}));
    g_storeCalls.clear();
    Notify(STORE_CHILD_ERROR_ITEMS, 7);
    EXPECT_EQ(g_storeCalls,
              std::vector<std::string>{result ? "GetItemsGuest" : "GetItems"});
    FrameDestroy(m_store);
    Steps();
  }
}

// The record the login server sends, packed by Python.
TEST_F(StoreTest, ItemRecordFromPythonIsRead) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The format is little-endian without padding: 4 header words, 128 item codes, 1536 prices and
  // 1024 further words. That makes 2692 values of four bytes, or 10768 bytes, the length checked
  // below.
  const auto lines = PythonRun(R"(
import struct
codes = [1, 15] + [0] * 126
prices = [0.0] * 1536
for k in range(4):
    prices[128 * k + 0] = 1.5 + k
    prices[128 * k + 1] = 2.25 + k
    prices[512 + 128 * k + 1] = 7.75
rest = [0] * 1024
b = struct.pack('<4I128I1536f1024I', 0, 3, 1, 2, *codes, *prices, *rest)
print(len(b))
print(b.hex())
)");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "10768");
  std::vector<uint8_t> bytes = FromHex(lines[1]);
  StoreItemRecord record;
  ASSERT_TRUE(StoreReadItemRecord(bytes.data(), (uint32_t)bytes.size(), &record));
  EXPECT_EQ(record.currency, 3u);
  EXPECT_EQ(record.discount, 1u);
  EXPECT_EQ(record.itemCount, 2u);
  EXPECT_EQ(record.itemCode[0], 1u);
  EXPECT_EQ(record.itemCode[1], 15u);
  // The first index is the currency and the second the item slot, 128 slots to a currency. Slot 1
  // of currency 2 is price 257 in the packed list, 2.25 + 2 = 4.25. The prices chosen are exact in
  // binary, so they can be compared for equality.
  EXPECT_EQ(record.priceA[2][1], 4.25f);
  EXPECT_EQ(record.priceA[3][0], 4.5f);
  // The second block of 512 prices, which the script fills with 7.75 in slot 1, lands in priceC
  // and not in priceB. Keep this order when touching the record's fields.
  EXPECT_EQ(record.priceC[1][1], 7.75f);
  EXPECT_EQ(record.priceB[0][0], 0.0f);

  // Through the store: code 1 prices records 0 to 5, code 15 record 6.
  CStoreBase *store = Open();
  Answer(STORE_EVENT_LINK, Words({0}));
  Answer(STORE_EVENT_ITEMS, bytes);
  EXPECT_EQ(store->state.GetState(), STORE_STATE_START_PAGE);
  EXPECT_EQ(store->cart.currency, 3u);
  // Index 7 belongs to neither code, so its row must stay zero in all currencies. For index 6 and
  // currency 2 the expected price is 2.25 + 2 = 4.25.
  for (uint32_t index = 0; index < 8; ++index) {
    SCOPED_TRACE(index);
    float row[NET_SHOP_CURS];
    StoreGetPriceRow(0, index, row);
    for (uint32_t k = 0; k < NET_SHOP_CURS; ++k)
      EXPECT_EQ(row[k], index < 6 ? 1.5f + k : index == 6 ? 2.25f + k : 0.0f);
  }
}

// Card and phone answers share one path. A nonzero result, a currency out of range or a short
// record all count as a failed purchase, even when the result word itself is 0 as in the last two
// cases.
TEST_F(StoreTest, PurchaseResults) {
  struct Case {
    const char *name;
    uint32_t code;
    std::vector<uint8_t> payload;
    uint32_t outcome;
  } cases[] = {
      {"card", STORE_EVENT_PURCHASE, PurchaseRecord(0, 1), 1},
      {"phone", STORE_EVENT_PHONE, PurchaseRecord(0, 3), 1},
      {"card refused", STORE_EVENT_PURCHASE, PurchaseRecord(12, 1), 0},
      {"phone refused", STORE_EVENT_PHONE, PurchaseRecord(12, 1), 0},
      {"currency", STORE_EVENT_PURCHASE, PurchaseRecord(0, NET_SHOP_CURS), 0},
      {"short", STORE_EVENT_PHONE, Words({0, 0, 1}), 0},
  };
  // The listener's lambda has to convert to a plain function pointer and so cannot capture. The
  // list is static to be reachable from it, and is emptied for each case.
  static std::vector<uintptr_t> outcomes;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CStoreBase *store = OpenOnStartPage();
    uint32_t listener = FrameCreate(m_parent, 0, 9, [](const FrameMsgHdr *hdr, void *param, void *extra) {
      if (hdr->msgId == STORE_MSG_PURCHASE_DONE)
        outcomes.push_back((uintptr_t)param);
      return FrameDefProc(hdr, param, extra);
    }, nullptr, nullptr);
    // A broadcast reaches the listener through this registration, so it must be in place before
    // the answer arrives.
    FrameRegisterMessage(listener, STORE_MSG_PURCHASE_DONE);
    outcomes.clear();
    // This puts up the wait box and disables the store, the position a purchase in flight leaves
    // it in. The answer has to undo both.
    FrameSendMessage(m_store, STORE_MSG_WAIT, nullptr, nullptr);
    EXPECT_NE(Child(STORE_CHILD_PURCHASE_WAIT), 0u);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    Answer(c.code, c.payload);
    EXPECT_EQ(Child(STORE_CHILD_PURCHASE_WAIT), 0u);
    EXPECT_EQ(outcomes, std::vector<uintptr_t>{c.outcome});
    uint32_t box = Child(STORE_CHILD_ERROR_PURCHASE);
    EXPECT_EQ(box != 0, c.outcome == 0);
    if (box) {
      // Phone failures show the card purchase's box and number.
      UiErrorReply reply = {};
      reply.code = ByteGetLe32(c.payload.data());
      reply.subCode = ByteGetLe32(c.payload.data() + 4);
      // The reference box is always made for the card event, whatever event the case used, so
      // equal texts prove that a phone failure is reported as a card one. Code and subcode are the
      // first two words of the payload, which the short case still has.
      uint32_t card = UiErrorBoxCreateForError(m_parent, 77, STORE_EVENT_PURCHASE, reply);
      EXPECT_EQ(std::u16string(UiErrorBoxGetText(box)), std::u16string(UiErrorBoxGetText(card)));
      FrameDestroy(card);
      Notify(STORE_CHILD_ERROR_PURCHASE, 6);
    } else {
      EXPECT_EQ(store->state.GetState(), STORE_STATE_CONFIRM);
    }
    // This holds on both paths: after a success without further input, after a failure once the
    // box has been dismissed.
    EXPECT_TRUE(FrameIsEnabled(m_store));
    FrameDestroy(listener);
    FrameDestroy(m_store);
    Steps();
  }
}

// A guest who wants to pay must link an account first. The store has to remember the chosen way to
// pay through the link page, the login and a second item list, and only then go to checkout or to
// the phone page.
TEST_F(StoreTest, LoginThenItemListEndsOnThePhonePageWhenPhoneWasChosen) {
  for (bool phone : {false, true}) {
    SCOPED_TRACE(phone);
    CStoreBase *store = Open();
    Answer(STORE_EVENT_LINK, Words({STORE_RESULT_GUEST}));
    Answer(STORE_EVENT_ITEMS, ItemRecord(0, 0, 0));
    EXPECT_EQ(store->linkState, STORE_LINK_NONE);
    if (phone) {
      FrameSendMessage(m_store, STORE_MSG_PAY_BY_PHONE, nullptr, nullptr);
    } else {
      Notify(STORE_CHILD_NAV_BAR, 70);
    }
    EXPECT_EQ(store->state.GetState(), STORE_STATE_LINK_EXISTING);
    // Checkout with an empty cart would step straight back.
    store->cart.entries.Add({ConstStoreGet(0), 1});
    // From the link state this notice moves on to the login state. Once there, the same notice
    // only marks the fields complete.
    Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
    EXPECT_EQ(store->state.GetState(), STORE_STATE_LOGIN);
    g_storeCalls.clear();
    // No page fills the form here, so account name and password travel empty and the recorded call
    // ends in two spaces.
    Notify(STORE_CHILD_LOGIN_NEXT, 6);
    EXPECT_EQ(store->linkState, STORE_LINK_PENDING);
    EXPECT_NE(Child(STORE_CHILD_ACCOUNT_WAIT), 0u);
    Answer(STORE_EVENT_LINK, Words({0}));
    // A good link answer during a login does not finish it, unlike the answer after opening, which
    // sets the link done at once. The link stays pending until the item list has arrived, as the
    // list is what triggers the move to the payment page.
    EXPECT_EQ(store->linkState, STORE_LINK_PENDING);
    Answer(STORE_EVENT_ITEMS, ItemRecord(0, 0, 0));
    uint32_t target = phone ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT;
    EXPECT_EQ(store->state.GetState(), target);
    // Going back from payment leads to the start page and not to the login, which is over by then.
    EXPECT_EQ(store->state.GetBackState(), (uint32_t)STORE_STATE_START_PAGE);
    EXPECT_EQ(store->linkState, STORE_LINK_DONE);
    EXPECT_EQ(g_storeCalls, (std::vector<std::string>{"Login  ", "Sound 175330", "GetItems"}));
    // The phone entry (record 0, on sale in this region) shows both ways
    // to pay and asks for no offer before one is chosen.
    if (phone) {
      const uint32_t page = Child(STORE_CHILD_PHONE_PAYMENT);
      EXPECT_TRUE(FrameIsShown(FrameGetChild(page, 0)));
      EXPECT_TRUE(FrameIsShown(FrameGetChild(page, 1)));
    }
    FrameDestroy(m_store);
    Steps();
  }
}

// Forms start zeroed: what a page leaves empty travels empty, and a field
// the page fills to its last unit is ended inside its room.
TEST_F(StoreTest, FormsStartZeroedAndEndInsideTheirRoom) {
  CStoreBase *store = OpenOnStartPage();
  store->state.SetState(STORE_STATE_LOGIN);
  store->ApplyState();
  // The added procedure sees the message ahead of the page itself, and returning 1 keeps it from
  // going further. This lets the test decide exactly what the page writes into the form.
  FrameAddClass(Child(STORE_CHILD_LINK_EXISTING), [](const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == STORE_PAGE_MSG_FILL2 && extra) {
      auto *form = (StoreLoginForm *)extra;
      for (char16_t &c : form->accountName)
        c = u'n';
      form->password[0] = u'p';
      return 1;  // in the page's place
    }
    return FrameDefProc(hdr, param, extra);
  }, 0);
  Notify(STORE_CHILD_LOGIN_NEXT, 6);
  ASSERT_FALSE(g_storeCalls.empty());
  // All units of the name were written, yet 35 arrive: the last one is given up for the
  // terminator. Without it the name would run on into whatever follows in the form.
  EXPECT_EQ(g_storeCalls[0], "Login " + std::string(35, 'n') + " p");

  // The checkout page fills only the holder and one entry.
  store->state.SetState(STORE_STATE_CHECKOUT);
  store->ApplyState();
  // The order form is asked for with the first fill message, where the login form above uses the
  // second. A procedure that answers the wrong one leaves the form zeroed.
  FrameAddClass(Child(STORE_CHILD_CHECKOUT), [](const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == STORE_PAGE_MSG_FILL && extra) {
      auto *form = (StoreOrderForm *)extra;
      form->itemCount = 1;
      form->productCode[0] = 15;
      form->quantity[0] = 2;
      form->holderName[0] = u'H';
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  }, 0);
  g_storeCalls.clear();
  Notify(STORE_CHILD_CHECKOUT_NEXT, 6);
  ASSERT_FALSE(g_storeCalls.empty());
  // One entry, product 15 in quantity 2, then the text fields between bars. The empty ones show
  // that nothing but the holder name was set.
  EXPECT_EQ(g_storeCalls[0], "Purchase 1 15x2 type 0||H|||||||||||||");
  EXPECT_NE(Child(STORE_CHILD_PURCHASE_WAIT), 0u);
  EXPECT_FALSE(FrameIsEnabled(m_store));

  // The details page writes first, then the login page; both into one form.
  for (uint32_t page : {STORE_STATE_CREATE_NEW, STORE_STATE_CREATE_LOGIN}) {
    // A page's frame is made when its state is first applied, so both states are visited here to
    // give the procedures below a frame to attach to.
    store->state.SetState(page);
    store->ApplyState();
  }
  FrameAddClass(Child(STORE_CHILD_CREATE_NEW), [](const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == STORE_PAGE_MSG_FILL && extra) {
      auto *form = (StoreAccountForm *)extra;
      form->birthYear = 1990;
      form->firstName[0] = u'F';
      // This unit is written only to be overwritten. The login page puts 'A' in the same place, so
      // an 'A' in the request proves that it ran second and on the same form.
      form->accountName[0] = u'x';
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  }, 0);
  FrameAddClass(Child(STORE_CHILD_CREATE_LOGIN), [](const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == STORE_PAGE_MSG_FILL && extra) {
      ((StoreAccountForm *)extra)->accountName[0] = u'A';
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  }, 0);
  g_storeCalls.clear();
  Notify(STORE_CHILD_NEW_NEXT, 6);
  ASSERT_FALSE(g_storeCalls.empty());
  EXPECT_EQ(g_storeCalls[0], "CreateAccount 1990|A||||F|||||||||||");
  EXPECT_EQ(store->linkState, STORE_LINK_PENDING);
  EXPECT_NE(Child(STORE_CHILD_ACCOUNT_WAIT), 0u);
}

TEST_F(StoreTest, LeavingWithAnEmptyCartClosesAtOnce) {
  OpenOnStartPage();
  m_notices.clear();
  Notify(STORE_CHILD_NAV_BAR, 71);
  EXPECT_EQ(Child(STORE_CHILD_LEAVE_BOX), 0u);
  // The parent is told at once, while the window is still fading out. It is disabled meanwhile, so
  // a second click cannot start another close.
  EXPECT_EQ(m_notices, (Codes{6}));
  EXPECT_FALSE(FrameIsEnabled(m_store));
  // The fade ends by destroying the store; it says goodbye to the server.
  Steps(25);
  EXPECT_FALSE(FrameIsValid(m_store));
  EXPECT_EQ(StoreBaseCurrent(), nullptr);
  EXPECT_EQ(g_storeCalls, (std::vector<std::string>{"End", "Music 4 4044642102"}));
}

// Choosing a category replaces the promotion instead of stacking on it, which is why the previous
// button further down leads to the start page and not back to the promotion.
TEST_F(StoreTest, CategoryFromThePromotionTakesItsPlace) {
  CStoreBase *store = OpenOnStartPage();
  FrameSendMessage(m_store, STORE_MSG_SHOW_PROMOTION, nullptr, nullptr);
  EXPECT_EQ(store->state.GetState(), STORE_STATE_PROMO);
  FrameSendMessage(m_store, STORE_MSG_SELECT_CATEGORY, (void *)1, nullptr);
  // Category 1 gives the last store state, which makes 2 the first value out of range.
  EXPECT_EQ(store->state.GetState(), STORE_STATE_STORE_LAST);
  EXPECT_EQ(Shown(), (Codes{3, 4, 13, 16, 18, 19, 20}));
  // A category that is none changes nothing.
  FrameSendMessage(m_store, STORE_MSG_SELECT_CATEGORY, (void *)2, nullptr);
  EXPECT_EQ(store->state.GetState(), STORE_STATE_STORE_LAST);
  Notify(STORE_CHILD_BTN_SHOP_PREV, 6);
  EXPECT_EQ(store->state.GetState(), STORE_STATE_START_PAGE);
}

// The third creation value asks for the promotion. It is cleared when used, so closing the
// promotion reaches the start page and a later item list does not bring it up again.
TEST_F(StoreTest, OpenPromotionShowsOnceAfterTheFirstList) {
  CStoreBase *store = OpenOnStartPage({7, 0, 1});
  EXPECT_EQ(store->state.GetState(), STORE_STATE_PROMO);
  EXPECT_EQ(store->openPromotion, 0u);
  Notify(STORE_CHILD_PROMO, 6);
  EXPECT_EQ(store->state.GetState(), STORE_STATE_START_PAGE);
}

TEST_F(StoreTest, RecordsPastTheTableAndUnknownChildrenAreIgnored) {
  CStoreBase *store = OpenOnStartPage();
  FrameSendMessage(m_store, STORE_MSG_SHOW_ENTRY, (void *)16, nullptr);
  EXPECT_EQ(store->shownEntry, 16u);
  // A refused index must leave the last good one, 16, in place. The largest 32-bit value is
  // included because it would pass as -1 in a signed comparison.
  for (uintptr_t entry : {100u, 101u, 0xFFFFFFFFu}) {
    FrameSendMessage(m_store, STORE_MSG_SHOW_ENTRY, (void *)entry, nullptr);
    EXPECT_EQ(store->shownEntry, 16u);
  }
  uint32_t before = store->state.GetState();
  // Child codes are signed, so an unknown one can lie above the table or below zero, and both ends
  // need the check before the code is used as an index.
  Notify(40, 6, 1);
  Notify(-3, 7, 1);
  EXPECT_EQ(store->state.GetState(), before);
  CStoreCart *cart = nullptr;
  FrameSendMessage(m_store, STORE_MSG_GET_CART, nullptr, &cart);
  // The caller receives the address of the store's own cart, not a copy, so the pointer is good
  // only as long as the store lives.
  EXPECT_EQ(cart, &store->cart);
}

TEST_F(StoreTest, ConnectingBoxCancelCloses) {
  Open();
  m_notices.clear();
  // On the connecting box 7 is cancel and closes the store, although the same notice from the
  // item-list box asks again.
  Notify(STORE_CHILD_CONNECTING, 7);
  EXPECT_EQ(m_notices, (Codes{6}));
}

}  // namespace

// A language change moves the cart to the records priced for the new
// region before the pages show it.
TEST_F(StoreTest, LanguageChangeMovesTheCartToTheRegionsPrices) {
  // The store's records with records 0 and 4, one product, priced for
  // classes 2 and 5: territory 2 with languages 0 and 3.
  static ConstStore s_rows[STORE_RECORDS];
  static const ConstStore *s_all[STORE_RECORDS];
  for (uint32_t i = 0; i < STORE_RECORDS; ++i) {
    s_rows[i] = *ConstStoreGet(i);
    // All other records get class 1, so record 4 is the one left to match once the language
    // becomes 3.
    s_rows[i].words[STORE_WORD_PRICE_CLASS] = i == 0 ? 2 : i == 4 ? 5 : 1;
    s_all[i] = &s_rows[i];
  }
  // The move is between records of one product. Were these two different products, the cart would
  // have nowhere to go and the test would mean nothing.
  ASSERT_EQ(StoreGetProductCode(0), StoreGetProductCode(4));
  static uint32_t s_language;
  static std::vector<uint32_t> s_remapped;
  // Static values outlive the test, so they are set again here in case it runs more than once in a
  // process.
  s_language = 0;
  s_remapped.clear();
  const StoreCartServices services = {
      [](uint32_t index) -> const ConstStore * { return &s_rows[index]; },
      [](uint32_t) { return ConstStoreRange{s_all, s_all + STORE_RECORDS}; },
      [] { return 2u; }, [] { return s_language; },
      [](uint32_t msgId, void *param, void *extra) {
        // The remap message carries a pair whose second value is the new record index. It is noted
        // and then passed on, so the pages still hear of it.
        if (msgId == STORE_MSG_CART_REMAPPED)
          s_remapped.push_back(((const StoreCartPair *)param)->second);
        FrameBroadcastMessage(msgId, param, extra);
      }};
  // The services table is a local of this test, so the old pointer has to be put back on every way
  // out, a failed check included. Otherwise the cart code would go on using a table that is gone.
  struct Restore {
    const StoreCartServices *old;
    ~Restore() { StoreCartSetServices(old); }
  } restore = {StoreCartSetServices(&services)};
  CStoreBase *store = OpenOnStartPage();
  store->cart.entries.Add({&s_rows[0], 1});

  FrameSetUiScale(0, 1);  // the font set follows the new language
  EXPECT_TRUE(s_remapped.empty());  // the cart already fits the region
  // Nothing tells the store of the new language directly. It reads the language through the
  // services when the next scale call brings the language change, so the order of these two lines
  // matters.
  s_language = 3;
  FrameSetUiScale(0, 1);
  EXPECT_EQ(s_remapped, std::vector<uint32_t>{4});
  // The entry now points at the other record, with the cart entry itself kept in its place.
  EXPECT_EQ(store->cart.entries[0].record, &s_rows[4]);
}
