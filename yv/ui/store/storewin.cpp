// The store base window: the page state machine, the children each page
// shows, and the dialogue with the login service about the shop, the store
// account and the purchase.
#include <cstring>
#include <iterator>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "yv/lang/langapi.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/store/storewin_internal.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uilang.h"

namespace {

// Drives the shop from opening to purchase through one state value. Notices from child controls
// and UI messages change the state, and ApplyState then makes, fades, enables or disables each
// child according to the table row for its code. The three senders of forms gather page data,
// disable the window and call the service table; the answers return through OnNetEvent, which
// moves the state on or puts up an error box. linkState connects the two halves: a login or
// account request marks it pending, and the item list that follows turns this into a jump to
// payment. The cart, the link state and the next link together decide whether the customer can go
// forward.
constexpr float FADE_SECONDS = 0.25f;
constexpr uint32_t TEXT_WAIT = 41250;
constexpr uint32_t TEXT_CHECKOUT_ABORT = 41252;
constexpr uint32_t TEXT_LEAVE = 38537;
constexpr uint32_t TEXT_LANGUAGE = 40930;
constexpr uint32_t STYLE_WAIT = 48;
constexpr uint32_t STYLE_ACCOUNT_WAIT = 0x8030;
constexpr uint32_t STYLE_LEAVE_BOX = 0x254030;
constexpr uint32_t STYLE_ABORT_BOX = 0x88030;
constexpr uint32_t STORE_BASE_STYLE = 0x80;
constexpr uint32_t NOTIFY_CLOSE = 6;
constexpr uint32_t PHONE_ERROR_CODE = 190;

void PlayClick(uint32_t fileId) {
  UiPlaySoundFile(fileId);
}

const StoreServices DEFAULT_SERVICES = {
    .request = GcStoreRequest,
    .getItems = GcStoreGetItems,
    .getItemsGuest = GcStoreGetItemsGuest,
    .login = GcStoreLogin,
    .createAccount = GcStoreCreateAccount,
    .purchase = GcStorePurchase,
    .end = GcStoreEnd,
    .playSound = PlayClick,
    .setMusic = SndSetMusic,
};
StoreServices s_services = DEFAULT_SERVICES;
CStoreBase *s_current;

// Keeps the low 32 bits of a pointer-sized message argument. That suits flags, indices and codes
// packed into a pointer; a real address would be cut on a 64-bit build, so code that needs the
// pointer reads the original field instead.
inline uint32_t Word(uintptr_t data) {
  return (uint32_t)data;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

const StoreChildRow s_storeChildren[STORE_CHILDREN] = {
    {u"BtnCancel", StoreBtnCancelProc, 0x30, 1, false, false, false},
    {u"BtnNext", StoreBtnNextProc, 0x18, 1, false, true, false},
    {u"BtnPrev", StoreBtnPrevProc, 0x4d, 1, false, false, false},
    {u"BtnShopPrev", StoreBtnPrevProc, 0x600, 1, false, false, false},
    {u"Categories", StoreCategoryTabsProc, 0x680, 2, false, false, false},
    {u"Checkout", StoreCheckoutProc, 0x1, 0, true, false, true},
    {u"CheckoutNext", StoreBtnCheckoutNextProc, 0x1, 0, false, true, false},
    {u"Confirm", StoreConfirmProc, 0x2, 0, true, false, true},
    {u"CreateLogin", StoreCreateLoginProc, 0x4, 0, true, false, true},
    {u"CreateNew", StoreCreateNewProc, 0x8, 0, true, false, true},
    {u"NewNext", StoreBtnNextProc, 0x4, 0, false, true, false},
    {u"LinkExisting", StoreLinkPageProc, 0x30, -1, true, false, true},
    {u"LoginNext", StoreBtnNextProc, 0x20, 1, false, true, false},
    {u"Logo", StoreLogoProc, 0xfffffeff, 5, false, false, false},
    {u"PhonePayment", StorePhonePageProc, 0x40, 1, true, false, false},
    {u"Promo", StorePromoProc, 0x80, 2, true, false, false},
    {u"NavBar", StoreNavBarProc, 0x780, 4, false, false, false},
    {u"StartPage", StoreStartPageProc, 0x100, 1, true, false, false},
    {u"Store", StoreCatalogueProc, 0x600, 0, false, false, false},
    {u"TopBar", StoreTopBarProc, 0x780, -1, false, false, false},
    {u"Warning", StoreWarningProc, 0x641, 0, false, false, false},
};

// Indexed by state. A null entry leaves the general form name that ApplyState sets first; two
// neighbouring states may share one name.
const char16_t *const s_storeFormNames[STORE_STATES] = {
    u"Store-Checkout", nullptr,      u"Store-CreateNew", u"Store-CreateNew",
    u"Store-Link",     u"Store-Link", u"Store-PhonePay", nullptr,
    nullptr,           nullptr,       nullptr,
};

// Starts from the defaults and lays the given functions over them, so a caller may fill in just
// the members it wants to replace. Passing null restores the defaults. The complete former table
// is returned by value and can be handed back later to undo the change.
StoreServices StoreSetServices(const StoreServices *services) {
  StoreServices previous = s_services;
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  // Walks the structure as a plain array of pointers. This holds as long as StoreServices has
  // nothing but function pointers as members; a flag or a counter added there would break both the
  // stride and the null test.
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  for (size_t i = 0; i < sizeof(StoreServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

const StoreServices *StoreDefaultServices() {
  return &DEFAULT_SERVICES;
}

const StoreServices &StoreSvc() {
  return s_services;
}

// ---------------------------------------------------------------------------
// Creation and destruction

CStoreBase::CStoreBase() {
  StoreBackdropInit(&backdrop);
}

CStoreBase::~CStoreBase() {
  // A newer store window may already have taken over the pointer in its own OnCreate, so the old
  // one clears it just when it still points to itself.
  if (s_current == this)
    s_current = nullptr;
}

CStoreBase *StoreBaseCurrent() {
  return s_current;
}

// The creation record is optional: without it the members keep their initial values. The shop
// context has to be stored before RequestShop, which passes it to the service.
void CStoreBase::OnCreate(void *createParam) {
  s_current = this;
  const auto *create = (const StoreCreateRec *)createParam;
  if (create) {
    shopContext = create->shopContext;
    openPromotion = create->openPromotion;
    cart.SetFeatureFlags(create->featureFlags);
  }
  StoreBackdropOpen(&backdrop);
  static const uint32_t REGISTERED[] = {
      FRAME_MSG_TICK,          UI_WINDOW_MSG_LANGUAGE,    FRAME_MSG_RAW_EVENT,
      FRAME_MSG_RENDER,        UI_MSG_LEAVE_GAME,         STORE_MSG_CART_ADDED,
      STORE_MSG_SELECT_CATEGORY, STORE_MSG_GET_CART,      STORE_MSG_SHOW_ENTRY,
      STORE_MSG_PAY_BY_PHONE,  STORE_MSG_WAIT,            STORE_MSG_CART_REMOVED,
      STORE_MSG_SHOW_PROMOTION, STORE_MSG_CART_QUANTITY,
  };
  for (uint32_t msg : REGISTERED)
    FrameRegisterMessage(m_frameId, msg);
  RequestShop();

  // The store shows only some text languages: others fall back while it
  // is open, and the one chosen before comes back when it closes.
  languageBefore = UiLanguageGetCurrent(LANGUAGE_USE_TEXT);
  // The validation call fills in why the language was refused. The fallback applies to any
  // refusal, but the message box appears just for LANGUAGE_REFUSED_STORE, and it names the
  // language held in languageBefore, since the current one has been replaced by then.
  uint32_t reason = LANGUAGE_REFUSED_NONE;
  if (languageBefore >= 0 &&
      !UiLanguageValidate((uint32_t)languageBefore, LANGUAGE_USE_TEXT, &reason)) {
    UiLanguageApplyDefault();
    if (reason == LANGUAGE_REFUSED_STORE) {
      const char16_t *text =
          TextEncodeIdArgs(TEXT_LANGUAGE, TEXT_PARAM_CODED_FIRST,
                           TextEncodeId(LangGetNameTextId((uint32_t)languageBefore)), 0);
      UiErrorBoxCreate(m_frameId, STORE_CHILD_LANGUAGE_BOX, text, false, false);
    }
  }
}

// A negative languageBefore means there was no language to return to. Comparing with the current
// one avoids applying a language that is already active. The service session is ended here too, so
// each way of closing the window passes through the same cleanup.
void CStoreBase::OnDestroy() {
  if (languageBefore >= 0 && UiLanguageGetCurrent(LANGUAGE_USE_TEXT) != languageBefore)
    UiLanguageApply((uint32_t)languageBefore, LANGUAGE_USE_TEXT);
  StoreBackdropClose(&backdrop);
  StoreFileReset();
  s_services.end();
  s_services.setMusic(STORE_MUSIC_MODE, (int32_t)STORE_MUSIC_LEAVE);
}

void CStoreBase::OnLanguageChange(const void *) {
  // Prices follow the text language: the cart moves to the region's records.
  cart.RemapRegion();
  ApplyState();
}

// ---------------------------------------------------------------------------
// Pages

void CStoreBase::ApplyState() {
  uint32_t current = state.GetState();
  ASSERT_MSG(state.ValidateState(current), "m_state.ValidateState(state)");
  if (!state.ValidateState(current))
    return;
  StoreBackdropSetTarget(&backdrop, current, shownEntry);
  // STORE_NEXT_COMPLETE also counts as a next link. It names no page to move to, but it enables
  // the buttons that submit a form, such as the ones leading to SendPurchase or SendLogin.
  bool hasNext = state.GetNextState() != UI_STATE_LINK_NONE;
  for (uint32_t code = 0; code < STORE_CHILDREN; ++code) {
    const StoreChildRow &row = s_storeChildren[code];
    uint32_t child = Child((int32_t)code);
    // The shift binds tighter than the mask test, so this reads bit number current. With mask 0x18
    // and state 4, 0x18 >> 4 is 1 and the child is shown; with state 5 the result is 0 and it is
    // hidden.
    if (!(row.mask >> current & 1)) {
      // Pages once made stay: they fade out and wait for their state.
      if (child) {
        FrameFadeOpacity(child, 1, 0, FADE_SECONDS, 0);
        FrameEnable(child, false);
      }
      continue;
    }
    if (child) {
      FrameFadeOpacity(child, 0, 1, FADE_SECONDS, 0);
    } else {
      // The row index becomes the child code, which is how later passes find this frame again. If
      // creation fails the row is skipped, and the next ApplyState in a matching state tries once
      // more.
      child = FrameCreate(m_frameId, 0, (int32_t)code, row.proc, nullptr, row.name);
      if (!child)
        continue;
      FrameSetZOrder(child, row.sort);
      FrameFadeOpacity(child, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
      if (row.panel)
        FrameAddClass(child, StorePanelProc, 0);
    }
    if (row.focus) {
      uint32_t focus = FrameGetFocus();
      // Focus already inside the page is left alone. Without this test a mere change of the next
      // link, which also runs ApplyState, would pull the caret out of the field being typed in.
      if (focus != child && !FrameIsAncestor(child, focus))
        FrameSetFocus(child);
    }
    FrameEnable(child, !row.needsNext || hasNext);
  }
  // The link page serves both of these states with a single frame, so its creation cannot tell it
  // which one is current. The broadcast goes out after the loop, when the frame has been made.
  if (current == STORE_STATE_LINK_EXISTING || current == STORE_STATE_LOGIN)
    FrameBroadcastMessage(STORE_MSG_LINK_PAGE, nullptr, nullptr);
  FrameSetFormName(m_frameId, u"Store-Base");
  if (const char16_t *form = s_storeFormNames[current])
    FrameSetFormName(m_frameId, form);
  FrameContentInvalidate(m_frameId);
}

void CStoreBase::SelectState(uint32_t to) {
  if (state.ReplaceState(to))
    ApplyState();
}

// Returning early on an unchanged link matters because pages report their validity repeatedly, and
// each ApplyState starts the fades again. It also means that a caller who changed the state
// beforehand cannot count on this method to display it.
void CStoreBase::SetNextLink(uint32_t next) {
  if (state.GetNextState() == next)
    return;
  state.SetNextState(next);
  ApplyState();
}

void CStoreBase::GoBack() {
  // A page with no way back (one shown in place of the first) stays.
  if (state.GetBackState() == UI_STATE_LINK_NONE)
    return;
  state.GoBack();
  ApplyState();
  // The next link of a catalogue page depends on the cart and on the account link, which may both
  // have changed while another page was open, so it is worked out again on return.
  uint32_t now = state.GetState();
  if (now == STORE_STATE_STORE_START || now == STORE_STATE_STORE_LAST)
    UpdateCheckout();
}

// Serves both the logo and the promotion page. A promotion is left by its back link, whereas a
// catalogue page is exchanged for the start page. In other states the logo does nothing.
void CStoreBase::LeavePromotion() {
  uint32_t now = state.GetState();
  if (now == STORE_STATE_PROMO) {
    GoBack();
  } else if (now == STORE_STATE_STORE_START || now == STORE_STATE_STORE_LAST) {
    SelectState(STORE_STATE_START_PAGE);
  }
}

// Recomputes the way to payment and must run after each change to the cart or to linkState. A cart
// is ready when it has entries and none has quantity zero: quantities 2 and 1 pass, while 2 and 0
// do not. States outside checkout and the shopping pages are left untouched.
void CStoreBase::UpdateCheckout() {
  bool ready = cart.Count() != 0;
  for (uint32_t i = 0; ready && i < cart.entries.Count(); ++i)
    ready = cart.entries[i].quantity != 0;
  uint32_t now = state.GetState();
  // A range test, so it relies on the start page and the catalogue states being numbered in one
  // unbroken run.
  bool shopping = now >= STORE_STATE_START_PAGE && now <= STORE_STATE_STORE_LAST;
  uint32_t zero = 0, one = 1;
  if (now == STORE_STATE_CHECKOUT) {
    // An empty cart leaves checkout, while a cart with a zero quantity stays there with its next
    // link removed, so that the customer can correct it. GoBack may call this method again, but by
    // then the state is a catalogue page and the nested call takes the shopping branch.
    if (!ready && !cart.Count())
      GoBack();
    SendToChild(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_FILL2, nullptr, nullptr);
    if (!ready) {
      SetNextLink(UI_STATE_LINK_NONE);
      SendToChild(STORE_CHILD_NAV_BAR, STORE_PAGE_MSG_CHECKOUT, &zero, nullptr);
    }
  } else if (shopping && !ready) {
    SetNextLink(UI_STATE_LINK_NONE);
    SendToChild(STORE_CHILD_NAV_BAR, STORE_PAGE_MSG_CHECKOUT, &zero, nullptr);
  } else if (shopping) {
    SendToChild(STORE_CHILD_NAV_BAR, STORE_PAGE_MSG_CHECKOUT, &one, nullptr);
    if (linkState == STORE_LINK_DONE) {
      SetNextLink(STORE_STATE_CHECKOUT);
    } else {
      // Without a linked account the way to checkout leads through the link page. What was entered
      // there earlier no longer counts, so the stored validity is dropped and the page, if it
      // exists, is told to start over.
      linkPageValid = 0;
      if (uint32_t link = Child(STORE_CHILD_LINK_EXISTING))
        FrameSendMessage(link, STORE_PAGE_MSG_FILL, nullptr, nullptr);
      SetNextLink(STORE_STATE_LINK_EXISTING);
    }
  }
}

// Input is cut off first, then the frame fades out and FRAME_FADE_DESTROY removes it at the end.
// The window thus still exists when the parent receives the notice.
void CStoreBase::Close() {
  FrameEnable(m_frameId, false);
  FrameFadeOpacity(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
  FrameNotifyParent(m_frameId, NOTIFY_CLOSE, nullptr, nullptr);
}

// Pages are made as their states are first shown: one may not exist yet.
void CStoreBase::SendToChild(int32_t code, uint32_t msgId, void *param, void *extra) {
  if (uint32_t child = Child(code))
    FrameSendMessage(child, msgId, param, extra);
}

void CStoreBase::DestroyChild(int32_t code) {
  if (uint32_t child = Child(code))
    FrameDestroy(child);
}

void CStoreBase::Click() {
  s_services.playSound(STORE_SOUND_CLICK);
}

// Removes an earlier box with the same code first, so a repeated request does not stack two of
// them. If the box cannot be made the request still goes ahead, just without a visible wait
// notice.
void CStoreBase::CreateWaitBox(int32_t code, uint32_t style) {
  DestroyChild(code);
  uint32_t box = FrameCreate(m_frameId, style, code, CtlTextProc, nullptr, nullptr);
  if (!box)
    return;
  CtlTextSetCodedText(box, TextEncodeId(TEXT_WAIT));
  FrameAddClass(box, UiCtlDlgProc, 0);
}

// ---------------------------------------------------------------------------
// Requests

void CStoreBase::RequestShop() {
  DestroyChild(STORE_CHILD_CONNECTING);
  FrameCreate(m_frameId, 0, STORE_CHILD_CONNECTING, DlgNetCancelProc, nullptr, nullptr);
  s_services.request(shopContext);
}

// Collects the order from the checkout page and sends it. The window stays disabled until
// OnPurchase succeeds or the error box is dismissed, so an order cannot be submitted twice from
// its buttons. A retry comes through here again and asks the page afresh, since the form does not
// outlive the call.
void CStoreBase::SendPurchase() {
  FrameEnable(m_frameId, false);
  // The form holds the card: it lives on this stack only and is wiped as
  // soon as the login client has copied it.
  StoreOrderForm form;
  memset(&form, 0, sizeof(form));
  SendToChild(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_FILL, nullptr, &form);
  CreateWaitBox(STORE_CHILD_PURCHASE_WAIT, STYLE_WAIT);
  // The count comes from the page, so it is capped at the room of the order before it tells the
  // client how many products and quantities to read.
  uint32_t count = form.itemCount < STORE_ORDER_ENTRIES ? form.itemCount : STORE_ORDER_ENTRIES;
  const uint32_t values[GC_STORE_PURCHASE_VALUES] = {form.cardType, form.issueNumber,
                                                     form.startMonth, form.startYear, 0};
  // In the order the login server takes them.
  const char16_t *const texts[GC_STORE_PURCHASE_TEXTS] = {
      form.stateText,     form.holderName,    form.address,       form.city,
      form.stateCode,     form.countryCode,   form.postalCode,    form.expiry,
      nullptr,            form.regionText,    form.accountField1, form.accountField2,
      form.accountField3,
  };
  s_services.purchase(count, form.productCode, form.quantity, values, texts, form.cardNumber,
                      form.securityCode);
  // An ordinary memset on a local that is not read again may be dropped by the optimiser;
  // explicit_bzero is guaranteed to be carried out.
  explicit_bzero(&form, sizeof(form));
}

// The account data is spread over two pages, and both write their share into the same form. It is
// cleared once before the first message and not between the two, or the second page would start
// from lost data.
void CStoreBase::SendCreateAccount() {
  FrameEnable(m_frameId, false);
  StoreAccountForm form;
  memset(&form, 0, sizeof(form));
  SendToChild(STORE_CHILD_CREATE_NEW, STORE_PAGE_MSG_FILL, nullptr, &form);
  SendToChild(STORE_CHILD_CREATE_LOGIN, STORE_PAGE_MSG_FILL, nullptr, &form);
  CreateWaitBox(STORE_CHILD_ACCOUNT_WAIT, STYLE_ACCOUNT_WAIT);
  const uint32_t values[GC_STORE_ACCOUNT_VALUES] = {form.birthYear, form.birthMonth,
                                                    form.birthDay, form.choice, form.optIn};
  const char16_t *const texts[GC_STORE_ACCOUNT_TEXTS] = {
      form.accountName,  form.password,     form.freeText1,   form.freeText2,
      form.firstName,    form.lastName,     form.addressLine1, form.addressLine2,
      form.city,         form.stateCode,    form.stateText,   form.countryCode,
      form.regionText,   form.postalCode,   form.phone,       form.email,
  };
  s_services.createAccount(values, texts);
  explicit_bzero(&form, sizeof(form));
  // The pending mark makes OnItems continue to payment when the new account's item list arrives,
  // rather than opening the start page.
  linkState = STORE_LINK_PENDING;
}

void CStoreBase::SendLogin() {
  FrameEnable(m_frameId, false);
  StoreLoginForm form;
  memset(&form, 0, sizeof(form));
  // FILL2 asks the link page for its login texts. The plain FILL goes to the same page without a
  // form, when UpdateCheckout or a phone payment resets it.
  SendToChild(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_FILL2, nullptr, &form);
  // A page may fill every unit: the texts end within their room.
  form.accountName[std::size(form.accountName) - 1] = 0;
  form.password[std::size(form.password) - 1] = 0;
  CreateWaitBox(STORE_CHILD_ACCOUNT_WAIT, STYLE_WAIT);
  s_services.login(form.accountName, form.password);
  explicit_bzero(&form, sizeof(form));
  linkState = STORE_LINK_PENDING;
}

// ---------------------------------------------------------------------------
// Answers of the login service

void CStoreBase::ShowError(int32_t childCode, uint32_t eventCode, const uint8_t *payload,
                           uint32_t bytes) {
  UiErrorReply reply = {};
  reply.code = bytes >= 4 ? ByteGetLe32(payload) : 0;
  reply.subCode = bytes >= 8 ? ByteGetLe32(payload + 4) : 0;
  UiErrorBoxCreateForError(m_frameId, childCode, eventCode, reply);
}

// Events that UiCharClientEvent does not accept, and codes not listed here, are ignored. The link
// event comes first and triggers the item request; the item event then opens the pages.
void CStoreBase::OnNetEvent(const FrameRawEventRec *event) {
  uint32_t code = 0, bytes = 0;
  const uint8_t *payload = nullptr;
  if (!UiCharClientEvent(event, &code, &payload, &bytes))
    return;
  switch (code) {
    case STORE_EVENT_LINK: {
      // Too short to hold a result word. The wait boxes are left standing in that case, because
      // the request has not really been answered.
      if (bytes < 4)
        return;
      DestroyChild(STORE_CHILD_CONNECTING);
      DestroyChild(STORE_CHILD_ACCOUNT_WAIT);
      uint32_t result = ByteGetLe32(payload);
      if (result == 0) {
        s_services.getItems();
        // A pending login keeps its mark until the item list arrives.
        if (linkState != STORE_LINK_PENDING)
          linkState = STORE_LINK_DONE;
      } else if (result == STORE_RESULT_GUEST) {
        s_services.getItemsGuest();
        linkState = STORE_LINK_NONE;
      } else if (result == STORE_RESULT_NO_LINK) {
        ShowError(STORE_CHILD_ERROR_NO_LINK, code, payload, bytes);
      } else {
        ShowError(STORE_CHILD_ERROR_LINK, code, payload, bytes);
      }
      break;
    }
    case STORE_EVENT_ITEMS:
      OnItems(payload, bytes);
      break;
    case STORE_EVENT_PURCHASE:
    case STORE_EVENT_PHONE:
      OnPurchase(code, payload, bytes);
      break;
  }
}

void CStoreBase::OnItems(const uint8_t *payload, uint32_t bytes) {
  // A failure, a short record or one outside the protocol's limits all
  // end on the item-list error box, whose dismissal closes the store.
  StoreItemRecord *record = (StoreItemRecord *)MEM_ALLOC(sizeof(StoreItemRecord), 0);
  bool read = StoreReadItemRecord(payload, bytes, record);
  // The result word is examined just when reading succeeded; after a failed read the record's
  // contents mean nothing.
  if (!read || record->result != 0) {
    MemFree(record);
    ShowError(STORE_CHILD_ERROR_ITEMS, STORE_EVENT_ITEMS, payload, bytes);
    return;
  }
  cart.TakeItemRecord(record);
  MemFree(record);
  if (linkState == STORE_LINK_PENDING) {
    uint32_t target = payByPhone ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT;
    SelectState(target);
    // Going back from payment should lead to the start page, not to the login forms already
    // completed. UpdateCheckout below depends on this link too: if the new item list leaves the
    // cart empty, it steps back from checkout, and GoBack refuses to move without one.
    state.SetBackStateOf(target, STORE_STATE_START_PAGE);
    linkState = STORE_LINK_DONE;
  } else {
    SelectState(STORE_STATE_START_PAGE);
  }
  // The broadcast comes back to this window's own OnStoreMessage, which replaces the page chosen
  // above. Clearing the request afterwards keeps a later item list from opening the promotion
  // again.
  if (openPromotion == 1) {
    FrameBroadcastMessage(STORE_MSG_SHOW_PROMOTION, nullptr, nullptr);
    openPromotion = 0;
  }
  FrameEnable(m_frameId, true);
  UpdateCheckout();
}

void CStoreBase::OnPurchase(uint32_t code, const uint8_t *payload, uint32_t bytes) {
  (void)code;
  DestroyChild(STORE_CHILD_PURCHASE_WAIT);
  StorePurchaseRecord record;
  bool read = StoreReadPurchaseRecord(payload, bytes, &record);
  uint32_t outcome = 0;
  if (!read || record.words[0] != 0) {
    // Phone purchases fail with the same box and number as card ones.
    ShowError(STORE_CHILD_ERROR_PURCHASE, STORE_EVENT_PURCHASE, payload, bytes);
  } else {
    // The state is changed first because this creates the confirmation page; a message sent before
    // that would find no child and be lost. The page receives the raw payload, and the cart takes
    // the decoded record after it.
    SelectState(STORE_STATE_CONFIRM);
    SetNextLink(STORE_NEXT_COMPLETE);
    SendToChild(STORE_CHILD_CONFIRM, STORE_PAGE_MSG_FILL, (void *)payload, nullptr);
    cart.TakePurchaseResult(&record);
    FrameEnable(m_frameId, true);
    outcome = 1;
  }
  // Sent for success and failure alike, with 1 or 0 carried in the pointer value itself, so
  // receivers must not dereference it.
  FrameBroadcastMessage(STORE_MSG_PURCHASE_DONE, (void *)(uintptr_t)outcome, nullptr);
}

// ---------------------------------------------------------------------------
// Children

void CStoreBase::OnChildNotify(const FrameNotifyRec *n) {
  if (!n)
    return;
  uint32_t id = n->notifyId;
  uint32_t data = Word((uintptr_t)n->a);
  uint32_t now = state.GetState();
  switch (n->childCode) {
    case STORE_CHILD_BTN_CANCEL:
    case STORE_CHILD_BTN_PREV:
      if (id == 6) {
        GoBack();
        Click();
      }
      break;
    case STORE_CHILD_BTN_NEXT:
      if (id == 6) {
        state.GoNext();
        ApplyState();
        Click();
      }
      break;
    case STORE_CHILD_BTN_SHOP_PREV:
      if (id == 6) {
        // Both catalogue pages return straight to the start page, whatever their back link says.
        SelectState(STORE_STATE_START_PAGE);
        Click();
      }
      break;
    case STORE_CHILD_CHECKOUT:
      // Pages survive after fading out, so a late notice from a hidden checkout page must not
      // alter the next link of whichever page is now showing. The two account pages below have the
      // same guard.
      if (now != STORE_STATE_CHECKOUT)
        break;
      if (id == 7) {
        if (uint32_t page = Child(STORE_CHILD_CHECKOUT))
          FrameFadeOpacity(page, 1, 0, FADE_SECONDS, 0);
        uint32_t box = FrameCreate(m_frameId, STYLE_ABORT_BOX, STORE_CHILD_CHECKOUT_ABORT,
                                   DlgMsgProc, (void *)TextEncodeId(TEXT_CHECKOUT_ABORT), nullptr);
        if (box)
          DlgMsgSetOkText(box, TextEncodeId(23));
      } else if (id == 6) {
        // The page reports whether its entries are complete. A nonzero value sets the completing
        // link and thereby enables the button that sends the purchase; zero disables it again.
        SetNextLink(data ? STORE_NEXT_COMPLETE : UI_STATE_LINK_NONE);
      }
      break;
    case STORE_CHILD_CHECKOUT_NEXT:
      if (id == 6) {
        SendPurchase();
        Click();
      }
      break;
    case STORE_CHILD_CONFIRM:
      if (id == 6) {
        Close();
      } else if (id == 7) {
        cart.Clear();
        state.SetState(STORE_STATE_START_PAGE);
        SetNextLink(UI_STATE_LINK_NONE);
        // Needed even after SetNextLink, which returns without redrawing when the start page's
        // link is already empty. The old confirmation page would then remain on screen.
        ApplyState();
        SendToChild(STORE_CHILD_STORE, STORE_PAGE_MSG_FILL, nullptr, nullptr);
      }
      break;
    case STORE_CHILD_CREATE_LOGIN:
      if (id == 6 && now == STORE_STATE_CREATE_LOGIN)
        SetNextLink(data ? STORE_NEXT_COMPLETE : UI_STATE_LINK_NONE);
      break;
    case STORE_CHILD_CREATE_NEW:
      if (id == 6 && now == STORE_STATE_CREATE_NEW)
        SetNextLink(data ? STORE_STATE_CREATE_LOGIN : UI_STATE_LINK_NONE);
      break;
    case STORE_CHILD_NEW_NEXT:
      if (id == 6) {
        SendCreateAccount();
        Click();
      }
      break;
    case STORE_CHILD_LINK_EXISTING:
      // The first half of the link page offers two ways. Notice 7 with zero chooses a new account,
      // so the next page is the account form. Notice 7 with any other value chooses an existing
      // login and reuses the last reported validity, while notice 6 reports a new validity and
      // stores it.
      if (id == 7 && !data) {
        SelectState(STORE_STATE_LINK_EXISTING);
        SetNextLink(STORE_STATE_CREATE_NEW);
      } else if (id == 7 || id == 6) {
        if (id == 6)
          linkPageValid = data;
        SelectState(STORE_STATE_LOGIN);
        SetNextLink(linkPageValid ? STORE_NEXT_COMPLETE : UI_STATE_LINK_NONE);
      }
      break;
    case STORE_CHILD_LOGIN_NEXT:
      if (id == 6) {
        SendLogin();
        Click();
      }
      break;
    case STORE_CHILD_LOGO:
    case STORE_CHILD_PROMO:
      if (id == 6)
        LeavePromotion();
      break;
    case STORE_CHILD_PHONE_PAYMENT:
      if (id == 6) {
        GoBack();
        // The page hands over its error record: at least the result word.
        if (n->a) {
          // The argument is a real pointer here, so it is read from the notice itself and not from
          // the shortened word in data.
          UiErrorReply reply = {};
          reply.code = *(const uint32_t *)n->a;
          UiErrorBoxCreateForError(m_frameId, STORE_CHILD_ERROR_PHONE, PHONE_ERROR_CODE, reply);
        }
      }
      break;
    case STORE_CHILD_NAV_BAR:
      if (id == 70) {
        // Checkout from the navigation bar means paying by card, so an earlier choice of phone
        // payment is withdrawn. Otherwise OnItems would still lead to the phone page after the
        // login.
        payByPhone = 0;
        bool linked = linkState == STORE_LINK_DONE;
        if (!linked)
          linkPageValid = 0;
        uint32_t target = linked ? STORE_STATE_CHECKOUT : STORE_STATE_LINK_EXISTING;
        // Already on the wanted page: linking it as its own successor would leave the back link
        // pointing at the same page.
        if (now == target)
          break;
        state.SetNextState(target);
        state.GoNext();
        ApplyState();
        if (linked)
          SendToChild(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_FILL2, nullptr, nullptr);
      } else if (id == 71) {
        // An empty cart closes at once, a filled one asks first. Answering yes does not close the
        // window directly: the leave box case empties the cart and then passes the matter to the
        // navigation bar.
        if (!cart.Count()) {
          Close();
        } else if (uint32_t box = FrameCreate(m_frameId, STYLE_LEAVE_BOX, STORE_CHILD_LEAVE_BOX,
                                              DlgMsgProc, (void *)TextEncodeId(TEXT_LEAVE),
                                              nullptr)) {
          DlgMsgSetYesText(box, TextEncodeId(25));
          DlgMsgSetNoText(box, TextEncodeId(26));
        }
      }
      break;
    case STORE_CHILD_STORE:
      if (id == 6 && n->b) {
        // Where the cart sits, in the catalogue's coordinates: the flight
        // of an added entry ends there.
        FramePoint point[2] = {};
        uint32_t nav = Child(STORE_CHILD_NAV_BAR);
        uint32_t store = Child(STORE_CHILD_STORE);
        if (!nav || !store || nav == store)
          break;
        // The navigation bar fills in a position and a size, both in its own coordinates. Just the
        // position is converted: if it becomes 110, 205 and the size is 30, 20, the rectangle
        // written is 110, 205, 140, 225. Without both children the output is left unchanged.
        FrameSendMessage(nav, STORE_PAGE_MSG_FILL2, nullptr, point);
        FramePoint at = {};
        FrameConvertPoint(&at, nav, point[0], store);
        FrameRect *out = (FrameRect *)n->b;
        *out = {at.x, at.y, at.x + point[1].x, at.y + point[1].y};
      }
      break;
    case STORE_CHILD_LEAVE_BOX:
      if (id == DLG_MSG_NOTIFY_YES) {
        cart.Clear();
        SendToChild(STORE_CHILD_NAV_BAR, STORE_PAGE_MSG_THIRD, nullptr, nullptr);
      }
      break;
    case STORE_CHILD_CONNECTING:
      if (id == 7)
        Close();
      break;
    case STORE_CHILD_CHECKOUT_ABORT:
      if (id == DLG_MSG_NOTIFY_OK)
        Close();
      break;
    case STORE_CHILD_ERROR_LINK:
      if (id == 6) {
        if (now == STORE_STATE_LINK_EXISTING || now == STORE_STATE_LOGIN)
          Close();
        else
          FrameEnable(m_frameId, true);
      } else if (id == 7) {
        // A retry repeats the request that belongs to the page showing, with the form collected
        // again from it. In other states notice 7 does nothing.
        if (now == STORE_STATE_CREATE_LOGIN)
          SendCreateAccount();
        else if (now == STORE_STATE_LINK_EXISTING)
          RequestShop();
        else if (now == STORE_STATE_LOGIN)
          SendLogin();
      }
      break;
    case STORE_CHILD_ERROR_ITEMS:
      if (id == 6)
        Close();
      else if (id == 7)
        (linkState == STORE_LINK_DONE ? s_services.getItems : s_services.getItemsGuest)();
      break;
    case STORE_CHILD_ERROR_PURCHASE:
      if (id == 6)
        FrameEnable(m_frameId, true);
      else if (id == 7)
        SendPurchase();
      break;
    case STORE_CHILD_ERROR_NO_LINK:
      if (id == 6)
        FrameEnable(m_frameId, true);
      break;
  }
}

// ---------------------------------------------------------------------------
// Store UI messages

bool CStoreBase::OnStoreMessage(uint32_t msgId, void *param, void *extra) {
  uint32_t arg = Word((uintptr_t)param);
  switch (msgId) {
    case STORE_MSG_CART_ADDED:
    case STORE_MSG_CART_REMOVED:
    case STORE_MSG_CART_QUANTITY:
      UpdateCheckout();
      return true;
    case STORE_MSG_GET_CART:
      if (extra)
        *(CStoreCart **)extra = &cart;
      return true;
    case STORE_MSG_SHOW_ENTRY:
      // An index from a page that names no record changes nothing.
      if (arg >= STORE_RECORDS)
        return true;
      shownEntry = arg;
      StoreBackdropSetTarget(&backdrop, state.GetState(), shownEntry);
      return true;
    case STORE_MSG_PAY_BY_PHONE: {
      // Remembered because an unlinked customer has to log in first; OnItems reads it afterwards
      // to choose between the phone page and checkout.
      payByPhone = 1;
      uint32_t target = STORE_STATE_PHONE_PAYMENT;
      if (linkState != STORE_LINK_DONE) {
        linkPageValid = 0;
        if (uint32_t link = Child(STORE_CHILD_LINK_EXISTING))
          FrameSendMessage(link, STORE_PAGE_MSG_FILL, nullptr, nullptr);
        target = STORE_STATE_LINK_EXISTING;
      }
      if (state.GetState() != target) {
        state.SetNextState(target);
        state.GoNext();
      }
      ApplyState();
      return true;
    }
    case STORE_MSG_WAIT:
      FrameEnable(m_frameId, false);
      // Uses the purchase wait code on purpose of sharing: OnPurchase handles phone answers as
      // well and removes the box under that code.
      CreateWaitBox(STORE_CHILD_PURCHASE_WAIT, STYLE_WAIT);
      return true;
    case STORE_MSG_SELECT_CATEGORY: {
      // There are two categories, numbered 0 and 1, which are added to STORE_STATE_STORE_START to
      // give the state. A larger index would run past the last catalogue page.
      if (arg > 1)
        return true;
      // From the promotion page the category takes the place of the page
      // behind it. Compared with the page shown, not the one stepped back
      // to, so that the promotion never stays up over an unchanged state.
      uint32_t shown = state.GetState();
      if (shown == STORE_STATE_PROMO)
        state.GoBack();
      state.ReplaceState(STORE_STATE_STORE_START + arg);
      if (state.GetState() != shown)
        ApplyState();
      UpdateCheckout();
      FrameBroadcastMessage(STORE_MSG_CATEGORY_CHANGED, (void *)(uintptr_t)arg, nullptr);
      return true;
    }
    case STORE_MSG_SHOW_PROMOTION:
      state.SetState(STORE_STATE_PROMO);
      // The back link is set explicitly, because LeavePromotion relies on GoBack, which does
      // nothing when there is none.
      state.SetBackStateOf(STORE_STATE_PROMO, STORE_STATE_START_PAGE);
      ApplyState();
      return true;
    case UI_MSG_LEAVE_GAME:
      Close();
      return true;
  }
  return false;
}

// Runs with each render message. The start page can lead to either category, so both are fetched
// ahead; inside a category just its own files are requested, the index being the state minus the
// first catalogue state.
void CStoreBase::OnRenderBroadcast() {
  uint32_t now = state.GetState();
  if (now == STORE_STATE_START_PAGE) {
    StoreFilePrefetchCategory(ConstStoreGetCategory(0));
    StoreFilePrefetchCategory(ConstStoreGetCategory(1));
  } else if (now == STORE_STATE_STORE_START || now == STORE_STATE_STORE_LAST) {
    StoreFilePrefetchCategory(ConstStoreGetCategory(now - STORE_STATE_STORE_START));
  }
}

// Creation and destruction go straight to the instance helper, since the object does not exist
// before the one or after the other. For the rest, the store gets the first look, and whatever it
// does not consume falls through to the same helper.
int32_t StoreBaseProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->style)
        *query->style |= STORE_BASE_STYLE;
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY:
      return UiCtlInstanceProc<CStoreBase>(hdr, param, extra);
  }
  auto *store = hdr->param && *hdr->param ? UiCtlInstance<CStoreBase>(hdr) : nullptr;
  if (store) {
    switch (hdr->msgId) {
      case FRAME_MSG_TICK:
      case FRAME_MSG_DRAW:
      case FRAME_MSG_RENDER_CUSTOM:
        if (StoreBackdropProc(&store->backdrop, hdr, param, extra))
          return FrameDefProc(hdr, param, extra);
        break;
      case FRAME_MSG_RENDER:
        store->OnRenderBroadcast();
        return FrameDefProc(hdr, param, extra);
      default:
        // Relies on the store messages being numbered consecutively from CART_ADDED to LINK_PAGE.
        // The leave-game message belongs to another range and is tested separately.
        if (hdr->msgId >= STORE_MSG_CART_ADDED && hdr->msgId <= STORE_MSG_LINK_PAGE &&
            store->OnStoreMessage(hdr->msgId, param, extra))
          return 1;
        if (hdr->msgId == UI_MSG_LEAVE_GAME && store->OnStoreMessage(hdr->msgId, param, extra))
          return 1;
        break;
    }
  }
  return UiCtlInstanceProc<CStoreBase>(hdr, param, extra);
}

// The UI shell opens the store with this procedure.
const bool s_storeInstalled = (UiGameSetStoreProc(StoreBaseProc), true);
