// The payment pages drawn by the OpenGL device and compared with the
// pictures kept beside this file: the checkout with a card form and an
// address, the account link and creation pages, and the phone offer panel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/os/ostime.h"
#include "base/rtl/byteorder.h"
#include "engine/controls/ctledit.h"
#include "engine/event/event.h"
#include "engine/frame/frform.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frplace.h"
#include "yv/ui/store/storewin_test.h"

namespace {

// Draws four payment pages on an OpenGL device and compares them with stored pictures. A test
// first sets the texts its page needs and then calls OpenOn, which swaps in quiet services, opens
// the store on a linked account and moves it to the wanted state. The test then feeds in answer
// records or typed text and steps the frames until the page has settled. What is swapped in OpenOn
// is put back through AtEnd, and a test skips itself when no OpenGL device can be made.
class StorePayRender : public UiRenderTest {
protected:
  // The store open and linked on `state`, its page placed by `page`'s form
  // row; false when the device cannot be made.
  bool OpenOn(uint32_t state, int32_t pageCode, const char16_t *formName,
              std::initializer_list<uint32_t> cart = {19}) {
    UiArtGenLoad(&m_files, "storegen", m_scratch.Native("store"));
    // The title overlay the backdrop draws over these pages.
    UiArtGenLoad(&m_files, "storebackdropgen", m_scratch.Native("backdrop"));
    StartArt("uiskingen", "skin");
    static const StoreServices QUIET = {
        [](uint32_t) {}, [] {}, [] {}, [](const char16_t *, const char16_t *) {},
        [](const uint32_t *, const char16_t *const *) {}, nullptr, [] {}, [](uint32_t) {},
        [](int32_t, int32_t) {},
    };
    // The way back is registered right after the swap, before StartGl can make OpenOn return
    // false, so a skipped test restores the services too.
    StoreServices old = StoreSetServices(&QUIET);
    AtEnd([old] { StoreSetServices(&old); });
    g_storeProviderHost = "pay.example.test";
    // The store's date is pinned, since a picture comparison needs the same day on every run.
    TimeDesc today = {2010, 6, 15, 0, 12, 0, 0};
    g_storeToday = TimeDescToFileTime(&today);
    const StorePayServices *oldPay = StorePaySetServices(&STORE_PAY_TEST_FAKE);
    AtEnd([oldPay] { StorePaySetServices(oldPay); });
    // The backdrop gets null models, so no model has to be loaded for these pictures.
    static const StoreBackdropServices NO_MODELS = {
        [](const char16_t *, const float *, uint32_t, const HGrTexture *) -> HModel { return nullptr; },
        [](HModel) {}, [](HModel, float, ModelRenderList *, uint32_t) {}};
    const StoreBackdropServices *oldModels = StoreBackdropSetServices(&NO_MODELS);
    AtEnd([oldModels] { StoreBackdropSetServices(oldModels); });
    if (!StartGl(true, 640, 480))
      return false;
    StoreCreateRec create = {1, 0, 0};
    m_store = FrameCreate(0, 64, 4, StoreBaseProc, &create, nullptr);
    FrameSetRect(m_store, {0, 0}, {640, 480});
    const FrameFormControl controls[] = {
        {pageCode, 16, 48, 608, 416, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
        {STORE_CHILD_LOGO, 8, 4, 128, 32, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    };
    FormClearAll();
    AtEnd([] { FormClearAll(); });
    // The base form takes one row starting at controls + 1, the logo alone; the page's own form
    // below takes both rows, the page first.
    FrameSetFormFromMemory(m_store, u"Store-Base", 640, 480, 1, controls + 1);
    FrameSetFormFromMemory(m_store, formName, 640, 480, 2, controls);
    // Both answers are zero filled: a link record of 4 bytes and an item record of
    // STORE_ITEM_RECORD_BYTES.
    std::vector<uint8_t> linked(4), items(STORE_ITEM_RECORD_BYTES);
    StorePostAnswer(Rig(), STORE_EVENT_LINK, linked);
    StorePostAnswer(Rig(), STORE_EVENT_ITEMS, items);
    Steps(4);
    CStoreBase *store = StoreBaseCurrent();
    for (uint32_t r : cart)
      store->cart.Add(r);
    store->linkState = STORE_LINK_DONE;
    // The phone page is entered by naming the cart's phone entry, as a purchase by phone would do
    // it; the other pages are entered by setting the state and applying it.
    if (state == STORE_STATE_PHONE_PAYMENT) {
      store->cart.SetPhoneEntry(19);
    } else {
      store->state.SetState(state);
      store->ApplyState();
    }
    Steps(4);
    return true;
  }
  // Sets the text of the edit that is child 0 of the control, then sends the change notice by hand
  // so that the page reacts as it does to typing. A missing edit records a failure and leaves this
  // helper, but the calling test runs on.
  void Type(uint32_t page, int32_t code, const char16_t *text) {
    uint32_t edit = FrameGetChild(FrameGetChild(page, code), 0);
    ASSERT_NE(edit, 0u) << code;
    CtlEditSetText(edit, text);
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
  uint32_t m_store = 0;
};

TEST_F(StorePayRender, CheckoutWithCardAndAddressRendersOnTheOpenGlDevice) {
  Texts().Set(0, 34879, u"Name on card");
  Texts().Set(0, 34882, u"Card number");
  Texts().Set(0, 34884, u"Code");
  Texts().Set(0, 34872, u"Address");
  Texts().Set(0, 36095, u"City");
  Texts().Set(0, 34887, u"Postal code");
  Texts().Set(0, 40462, u"Payment");
  Texts().Set(0, 40461, u"Billing address");
  Texts().Set(0, 34854, u"Card A");
  Texts().Set(0, 37711, u"Prices include tax.");
  Texts().Set(0, 34880, u"Subtotal");
  Texts().Set(0, 34881, u"Total to pay");
  Texts().Set(0, 33142, u"$%str1%");
  // Record 0 goes into the cart twice and record 19 once, so the checkout has more than a single
  // entry to draw.
  if (!OpenOn(STORE_STATE_CHECKOUT, STORE_CHILD_CHECKOUT, u"Store-Checkout", {0, 0, 19}))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // The record starts zeroed and gets just the fields set here. The integers are written in
  // little-endian order, the amount 29.97 as the float's own bytes at offsets 16 and 32.
  std::vector<uint8_t> subtotal(STORE_SUBTOTAL_BYTES);
  BytePutLe32(subtotal.data() + 8, 1);
  BytePutLe32(subtotal.data() + 36, 1);
  BytePutLe32(subtotal.data() + 40, 1);
  BytePutLe32(subtotal.data() + 104, ~0u);
  float amount = 29.97f;
  memcpy(subtotal.data() + 16, &amount, 4);
  memcpy(subtotal.data() + 32, &amount, 4);
  StorePostAnswer(Rig(), STORE_EVENT_SUBTOTAL, subtotal);
  Steps(2);
  uint32_t page = FrameGetChild(m_store, STORE_CHILD_CHECKOUT);
  ASSERT_NE(page, 0u);
  Type(FrameGetChild(page, 1), 0, u"J Smith");
  Type(FrameGetChild(page, 1), 1, u"4111111111111111");
  Type(FrameGetChild(page, 2), 0, u"1 Main Street");
  Type(FrameGetChild(page, 2), 2, u"Springfield");
  Steps(240);
  // The amounts were decoded after the page had measured the totals: the
  // panel has room for each label beside its price, inside the page.
  const uint32_t totals = FrameGetChild(page, 3);
  FramePoint at = {}, size = {}, pageSize = {};
  FrameGetPlacement(totals, &at, &size, nullptr, nullptr);
  FrameGetPlacement(page, nullptr, &pageSize, nullptr, nullptr);
  EXPECT_GE(at.x, 0);
  EXPECT_GE(at.y, 0);
  EXPECT_LE(at.x + size.x, pageSize.x + 0.5f);
  // Walks down the panel while y grows upwards: a price's top edge may not pass `below`, which
  // then drops to that price's bottom edge. In a panel 60 high, a first price at y 40 with height
  // 20 ends at 60, and the second must end at 40.
  float below = size.y;
  for (int32_t row : {2, 4}) {
    SCOPED_TRACE(row);
    // A label's child code is its price's plus 5: rows 2 and 4 have labels 7 and 9.
    const uint32_t label = FrameGetChild(totals, row + 5), price = FrameGetChild(totals, row);
    FramePoint labelAt = {}, labelSize = {}, priceAt = {}, priceSize = {}, wanted = {};
    FrameGetPlacement(label, &labelAt, &labelSize, nullptr, nullptr);
    FrameGetPlacement(price, &priceAt, &priceSize, nullptr, nullptr);
    // A desired width above zero shows that there is text at all; a placed width below it would
    // cut the text. The half unit leaves room for rounding.
    FrameGetDesiredSize(&wanted, price);
    EXPECT_GT(wanted.x, 0) << "the amount is shown";
    EXPECT_GE(priceSize.x + 0.5f, wanted.x) << "the price is cut";
    FrameGetDesiredSize(&wanted, label);
    EXPECT_GT(wanted.x, 0) << "the label is shown";
    EXPECT_GE(labelSize.x + 0.5f, wanted.x) << "the label is cut";
    EXPECT_LT(labelAt.x + labelSize.x, priceAt.x) << "the label runs into the price";
    EXPECT_LE(priceAt.x + priceSize.x, size.x + 0.5f);
    // One row under the other, inside the panel.
    EXPECT_GE(priceAt.y, -0.5f);
    EXPECT_LE(priceAt.y + priceSize.y, below + 0.5f);
    below = priceAt.y;
  }
  ExpectPicture("yv/ui/store/store_checkout_page.png");
  FrameDestroy(m_store);
}

TEST_F(StorePayRender, AccountLinkPageRendersOnTheOpenGlDevice) {
  Texts().Set(0, 34852, u"I have a store account");
  Texts().Set(0, 34851, u"Create a store account");
  Texts().Set(0, 34877, u"Account name");
  Texts().Set(0, 172, u"Password");
  Texts().Set(0, 34850, u"Link your game account to a store account.");
  if (!OpenOn(STORE_STATE_LINK_EXISTING, STORE_CHILD_LINK_EXISTING, u"Store-Link"))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  Steps(240);
  ExpectPicture("yv/ui/store/store_link_page.png");
  FrameDestroy(m_store);
}

TEST_F(StorePayRender, AccountCreationPageRendersOnTheOpenGlDevice) {
  const struct {
    uint32_t id;
    const char16_t *text;
  } texts[] = {
      {34867, u"First name"}, {34868, u"Last name"}, {34872, u"Address"}, {36095, u"City"},
      {34887, u"Postal code"}, {34874, u"Phone"},    {34876, u"E-mail"},  {36097, u"Country"},
      {34871, u"Date of birth"}, {420, u"Yes"},      {421, u"No"},        {79, u"Choose"},
  };
  for (const auto &t : texts)
    Texts().Set(0, t.id, t.text);
  if (!OpenOn(STORE_STATE_CREATE_NEW, STORE_CHILD_CREATE_NEW, u"Store-CreateNew"))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  uint32_t page = FrameGetChild(m_store, STORE_CHILD_CREATE_NEW);
  ASSERT_NE(page, 0u);
  // On this page the fields are direct children, unlike the checkout, where they sit inside panels
  // 1 and 2.
  Type(page, 8, u"Jo");
  Type(page, 9, u"Smith");
  Type(page, 16, u"jo@example.test");
  Steps(240);
  ExpectPicture("yv/ui/store/store_account_new_page.png");
  FrameDestroy(m_store);
}

TEST_F(StorePayRender, PhoneOfferPanelRendersOnTheOpenGlDevice) {
  Texts().Set(0, 31, u"Buy");
  Texts().Set(0, 78153, u"Call the number and type the code you hear.");
  Texts().Set(0, 63046, u"Pay by phone");
  Texts().Set(0, 63436, u"Terms");
  Texts().Set(0, 63437, u"Privacy");
  Texts().Set(0, 68152, u"Support");
  if (!OpenOn(STORE_STATE_PHONE_PAYMENT, STORE_CHILD_PHONE_PAYMENT, u"Store-PhonePay"))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // Record 19 is on sale here: the page shows both ways and waits; the
  // code's way is the second.
  const uint32_t page = FrameGetChild(m_store, STORE_CHILD_PHONE_PAYMENT);
  ASSERT_TRUE(FrameIsShown(FrameGetChild(page, 1)));
  // Notice 7 is the tile's click. It has to come before the answer, because the page drops an
  // offer it has not asked for.
  FrameNotifyParent(FrameGetChild(page, 1), 7, nullptr, nullptr);
  // The zero fill gives result 0, so the offer counts as granted, and it also ends the country and
  // the number. The 13 characters of the number take offsets 20 to 45.
  std::vector<uint8_t> offer(STORE_PHONE_OFFER_BYTES);
  const char16_t number[] = u"0900 555 0100";
  BytePutLe16(offer.data() + 12, u'G');
  BytePutLe16(offer.data() + 14, u'B');
  for (uint32_t i = 0; number[i]; ++i)
    BytePutLe16(offer.data() + 20 + 2 * i, number[i]);
  StorePostAnswer(Rig(), STORE_EVENT_PHONE_OFFER, offer);
  // The panel starts 1500 units above its page and is pulled in by a spring, so it needs these
  // frames to come to rest.
  Steps(240);
  ExpectPicture("yv/ui/store/store_phone_offer.png");
  FrameDestroy(m_store);
}

}  // namespace
