// Paying by phone: the offer request, the provider's pages by country and
// record, the access code's one trip and the failures.
#include "base/os/osreg.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "testing/files.h"
#include "yv/ui/store/storecheckout_test.h"

namespace {

using Calls = std::vector<std::string>;

// Checks paying by phone from the link addresses up to the purchase call. Two tests call the link
// builder and the host setting directly; the others open the store through StorePhoneTest, post
// answer records made by Offer and read the service calls logged in g_storeCalls. Offer fills a
// zeroed record with the result at 0, the currency at 4, the country at 12 and the text at 20, and
// cuts the two strings at 3 and 19 characters. OpenPhone clears the log before it names the entry,
// so what a test reads there comes from the phone page.
std::vector<uint8_t> Offer(uint32_t result, const char16_t *country, const char16_t *text1,
                           uint32_t currency = 0) {
  std::vector<uint8_t> out(STORE_PHONE_OFFER_BYTES);
  BytePutLe32(out.data(), result);
  BytePutLe32(out.data() + 4, currency);
  for (uint32_t i = 0; country[i] && i < 3; ++i)
    BytePutLe16(out.data() + 12 + 2 * i, country[i]);
  for (uint32_t i = 0; text1[i] && i < 19; ++i)
    BytePutLe16(out.data() + 20 + 2 * i, text1[i]);
  return out;
}

TEST(StorePhoneLinks, PagesByRecordCountryAndOption) {
  // The number in an address depends on record and option together: record 55 has a support page
  // under option 1 but no terms page under option 0. The german flag adds langID=2.
  struct Case {
    uint32_t kind, record;
    bool german;
    uint32_t option;
    const char *url;  // "" none
  } cases[] = {
      {STORE_LINK_TERMS, 19, true, 1, "https://pay.example.test/terms.aspx?PaywinID=941&langID=2"},
      {STORE_LINK_PRIVACY, 40, false, 1, "https://pay.example.test/privacy.aspx?PaywinID=912"},
      {STORE_LINK_SUPPORT, 55, false, 1, "https://pay.example.test/support.aspx?PaywinID=2102"},
      {STORE_LINK_TERMS, 53, true, 0, "https://pay.example.test/terms.aspx?PaywinID=2131&langID=2"},
      {STORE_LINK_TERMS, 37, false, 0, "https://pay.example.test/terms.aspx?PaywinID=922"},
      {STORE_LINK_TERMS, 55, false, 0, ""},  // option 0 has no page for it
      {STORE_LINK_TERMS, 20, false, 1, ""},  // no pages for the record
      {3, 19, false, 1, ""},
  };
  for (const Case &c : cases) {
    char url[URL_CHARS];
    bool has = StorePhoneProviderLink(c.kind, c.record, c.german, c.option, "pay.example.test", url,
                                      sizeof(url));
    EXPECT_EQ(has, *c.url != 0) << c.url;
    // After a refusal the buffer must hold an empty string, so a caller cannot pick up an old
    // address.
    EXPECT_STREQ(url, c.url);
  }
  char url[URL_CHARS];
  EXPECT_FALSE(StorePhoneProviderLink(0, 19, false, 1, "", url, sizeof(url)));
  // A buffer of 20 is too short for the address: the call fails and gives no cut address.
  EXPECT_FALSE(StorePhoneProviderLink(0, 19, false, 1, "pay.example.test", url, 20));
  EXPECT_STREQ(url, "");
}

// The host comes from the user's settings: none until set, and only a bare
// host name is taken from them.
TEST(StorePhoneLinks, ProviderHostIsASettingEmptyUntilSet) {
  ScratchFolder config;
  const char *old = getenv("XDG_CONFIG_HOME");
  // Copied, because the pointer from getenv may no longer hold the old value once setenv has run.
  const std::string kept = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.Native().c_str(), 1);
  const char *(*host)() = StorePayDefaultServices()->providerHost;
  EXPECT_STREQ(host(), "");
  char16_t program[300];
  StrPrintf(program, 300, u"Software\\Quorlith\\%s", ProductGetName());
  HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, program, KEY_ALL_ACCESS);
  ASSERT_NE(key, nullptr);
  // A name with or without a port is taken. A path, a user part or a colon without a port makes
  // the whole value count as unset.
  const struct {
    const char16_t *value;
    const char *host;
  } cases[] = {
      {u"pay.example.test", "pay.example.test"}, {u"localhost:8443", "localhost:8443"},
      {u"pay.example.test/x?y=", ""},            {u"user@pay.example.test", ""},
      {u"pay.example.test:", ""},                {u"", ""},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(OsRegWriteString(key, u"PayHost", c.value));
    // The same function pointer is asked after each write, so the setting has to be read afresh on
    // every call.
    EXPECT_STREQ(host(), c.host);
  }
  OsRegClose(key);
  // A variable that was not set before is removed, since an empty value is not the same as none.
  if (old)
    setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

class StorePhoneTest : public StorePayTest {
protected:
  // Opens the store on the phone page for `record`. With `choose` it also clicks tile 1 where the
  // tiles are shown, so that in either case the request for the code's offer is out on return.
  CStoreBase *OpenPhone(uint32_t record, bool choose = true) {
    CStoreBase *store = OpenOnStartPage();
    store->linkState = STORE_LINK_DONE;
    g_storeCalls.clear();
    store->cart.SetPhoneEntry(record);
    Steps();
    // A listed record waits for one of the two ways: the code is option 1.
    if (choose && FrameIsShown(Sub(Child(STORE_CHILD_PHONE_PAYMENT), 1)))
      FrameNotifyParent(Sub(Child(STORE_CHILD_PHONE_PAYMENT), 1), 7, nullptr, nullptr);
    return store;
  }
  // Child 3 is the panel of option 1, the one that takes the code.
  uint32_t Panel() { return Sub(Child(STORE_CHILD_PHONE_PAYMENT), 3); }
};

// A record the entry lists offer shows both ways and waits for a choice;
// any other goes to the code's way at once.
TEST_F(StorePhoneTest, AListedRecordWaitsForAWayAnOtherAsksForTheCodesOffer) {
  const struct {
    uint32_t record;  // of the local data: 19 sells units, 40 none
    bool listed;
  } cases[] = {{19, true}, {40, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.record);
    CStoreBase *store = OpenPhone(c.record, false);
    EXPECT_EQ(store->state.GetState(), STORE_STATE_PHONE_PAYMENT);
    const uint32_t page = Child(STORE_CHILD_PHONE_PAYMENT);
    for (int32_t tile : {0, 1})
      EXPECT_EQ(FrameIsShown(Sub(page, tile)), c.listed) << tile;
    // The closing 0 is the service's number for option 1.
    const std::string offer = "PhoneOffer " + std::to_string(StoreGetProductCode(c.record)) + " 0";
    EXPECT_EQ(g_storeCalls, c.listed ? Calls{} : Calls{offer});
    // The page is disabled exactly while a request is open, so a listed record leaves it enabled
    // until a tile is clicked.
    EXPECT_EQ(FrameIsEnabled(page), c.listed);
    if (c.listed) {
      FrameNotifyParent(Sub(page, 1), 7, nullptr, nullptr);
      EXPECT_EQ(g_storeCalls, Calls{offer});
      EXPECT_FALSE(FrameIsEnabled(page));
    }
    FrameDestroy(m_store);
    Steps();
  }
}

TEST_F(StorePhoneTest, OfferThenCodeTravelOnceAndTheLinksFollowTheCountry) {
  CStoreBase *store = OpenPhone(19);
  EXPECT_EQ(store->state.GetState(), STORE_STATE_PHONE_PAYMENT);
  // A second answer nobody asked for changes nothing.
  auto strayAfterwards = [&] {
    Answer(STORE_EVENT_PHONE_OFFER, Offer(7, u"GB", u""));
    EXPECT_EQ(store->state.GetState(), STORE_STATE_PHONE_PAYMENT);
    EXPECT_EQ(Child(STORE_CHILD_ERROR_PHONE), 0u);
  };
  EXPECT_EQ(g_storeCalls, (Calls{"PhoneOffer 3 0"}));
  uint32_t page = Child(STORE_CHILD_PHONE_PAYMENT);
  EXPECT_FALSE(FrameIsEnabled(page));
  // Child 4 is the wait box, which is there from the request to the answer.
  EXPECT_NE(Sub(page, 4), 0u);
  Answer(STORE_EVENT_PHONE_OFFER, Offer(0, u"DE", u"0900 123"));
  EXPECT_TRUE(FrameIsEnabled(page));
  EXPECT_EQ(Sub(page, 4), 0u);
  EXPECT_TRUE(FrameIsShown(Panel()));
  strayAfterwards();

  g_storeCalls.clear();
  // Child 15 is the terms button. The "DE" of the offer is what puts langID=2 into the address.
  FrameNotifyParent(Sub(Panel(), 15), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  EXPECT_EQ(g_storeCalls,
            (Calls{"Open https://pay.example.test/terms.aspx?PaywinID=941&langID=2"}));

  uint32_t buy = Sub(Panel(), 0);
  EXPECT_FALSE(FrameIsEnabled(buy));
  // Types 22 digits to go past the limit of 18.
  Type(Panel(), 6, u"1234567890123456789012");
  EXPECT_TRUE(FrameIsEnabled(buy));
  g_storeCalls.clear();
  FrameNotifyParent(buy, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  Steps(1);
  // The edit holds 18 digits at most.
  EXPECT_EQ(g_storeCalls, (Calls{"PhonePurchase 3 0 1 123456789012345678"}));
  EXPECT_NE(Child(STORE_CHILD_PURCHASE_WAIT), 0u);
  // The field is wiped as soon as the code has been handed on, and Buy stays off until a new one
  // is typed.
  EXPECT_EQ(Text(Panel(), 6), u"");
  EXPECT_FALSE(FrameIsEnabled(buy));

  // A failed purchase: the box of the store, the code to type again.
  Answer(STORE_EVENT_PHONE, PurchaseRecord(9, 0));
  EXPECT_FALSE(FrameIsEnabled(buy));
  EXPECT_TRUE(FrameIsEnabled(Sub(Panel(), 6)));
  EXPECT_NE(Child(STORE_CHILD_ERROR_PURCHASE), 0u);
}

TEST_F(StorePhoneTest, WithoutAProviderHostTheLinksAreHidden) {
  g_storeProviderHost = "";
  OpenPhone(19);
  Answer(STORE_EVENT_PHONE_OFFER, Offer(0, u"GB", u"x"));
  for (int32_t code : {13, 14, 15})
    EXPECT_FALSE(FrameIsShown(Sub(Panel(), code))) << code;
  g_storeCalls.clear();
  // The notice is sent by hand from a hidden button, to show that the click handler checks the
  // address itself and does not rely on hiding.
  FrameNotifyParent(Sub(Panel(), 15), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  EXPECT_EQ(g_storeCalls, Calls{});
}

// A refusal, a currency the reader does not accept and a record of 20 bytes must end alike: away
// from the phone page, with its error box shown.
TEST_F(StorePhoneTest, FailedOrMalformedOffersGoBackWithTheErrorBox) {
  struct Case {
    const char *name;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"refused", Offer(7, u"GB", u"")},
      {"currency 4", Offer(0, u"GB", u"", 4)},
      {"short", std::vector<uint8_t>(20)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Record 40 is not listed, so its request goes out without a click and the answer below is one
    // the page waits for.
    CStoreBase *store = OpenPhone(40);
    Answer(STORE_EVENT_PHONE_OFFER, c.payload);
    EXPECT_NE(store->state.GetState(), STORE_STATE_PHONE_PAYMENT);
    EXPECT_NE(Child(STORE_CHILD_ERROR_PHONE), 0u);
    FrameDestroy(m_store);
    Steps();
  }
}

}  // namespace
