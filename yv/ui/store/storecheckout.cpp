// The checkout page: the payment option, the card and the billing address,
// the order's subtotal asked of the login service while the page is up,
// and the order form the store base sends with the purchase.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/os/ostime.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/net/cli/gcapi.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storeform_internal.h"
#include "yv/ui/store/storewin_internal.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiwindow.h"

namespace {

// The first four values are the bits of the checkout page's m_flags, and CHECKOUT_COMPLETE is
// their sum, 1 + 2 + 4 + 8 = 15. A new condition needs its own bit and a larger sum. The TIMER
// values are timer ids, which may overlap the other numbers here.
enum : uint32_t {
  CHECKOUT_ADDRESS_OK = 1,
  CHECKOUT_CARD_OK = 2,
  CHECKOUT_SUBTOTAL_OK = 4,
  CHECKOUT_QUANTITIES_OK = 8,
  CHECKOUT_COMPLETE = 15,
  TIMER_SUBTOTAL = 0,
  TIMER_IDLE = 1,
  NOTIFY_IDLE = 7,
  PAGE_MSG_SET_OPTIONS = 72,
  ERROR_RETRY = 7,
  TEXT_CARD_NAME_FIRST = 34853,
  TEXT_NO_TEXT = 100298,
  TEXT_OPTION_VALUE = 34866,
  TEXT_NO_FIELDS_VALUE = 36099,
  TEXT_YEAR = 8,
  TEXT_CHECKOUT_NOTE = 37711,
  STYLE_LIST = 0x1300,
  STYLE_LIST_DISABLED = 0x1301,
  STYLE_OPTION_LIST = 0x1302,
  STYLE_READ_ONLY = 0x1300,
  // The card and address pages and the totals change their size as fields
  // show and amounts arrive: the page lays itself out again each time.
  STYLE_SIZED_CHILD = FRAME_STYLE_PARENT_LAYOUT,
  LABEL_TEXT_STYLE = 7,
  YEARS_AHEAD = 20,
  FIRST_START_YEAR = 2000,
};

// Child codes of the checkout page; layout, messages and notifications find the children through
// them.
enum : int32_t {
  CHILD_CART = 0,
  CHILD_CARD = 1,
  CHILD_ADDRESS = 2,
  CHILD_TOTALS = 3,
  CHILD_NOTE = 4,
  CHILD_ERROR = 6,
};

// Two runs of codes must stay unbroken, because the code tests them as ranges: CARD_HOLDER to
// CARD_ISSUE are the edit fields, CARD_EXPIRY_MONTH to CARD_START_YEAR the four date lists. The
// three account fields must also follow one another, as Validate counts up from CARD_ACCOUNT1.
enum : int32_t {
  CARD_HOLDER = 0,
  CARD_NUMBER = 1,
  CARD_CODE = 2,
  CARD_ACCOUNT1 = 3,
  CARD_ACCOUNT2 = 4,
  CARD_ACCOUNT3 = 5,
  CARD_ISSUE = 6,
  CARD_LABEL_TITLE = 7,
  CARD_LABEL_VALUE = 9,
  CARD_LABEL_EXPIRY = 8,
  CARD_LABEL_START = 10,
  CARD_EXPIRY_MONTH = 11,
  CARD_EXPIRY_YEAR = 12,
  CARD_START_MONTH = 13,
  CARD_START_YEAR = 14,
  CARD_NO_START = 15,
  CARD_PICTURE = 16,
  CARD_NO_START_PICTURE = 17,
  CARD_OPTIONS = 18,
};

// ADDR_LINE1 to ADDR_POSTAL are the edit fields and must stay one run, since OnChildNotify tests
// them as a range.
enum : int32_t {
  ADDR_LINE1 = 0,
  ADDR_LINE2 = 1,
  ADDR_CITY = 2,
  ADDR_STATE_TEXT = 3,
  ADDR_REGION = 4,
  ADDR_POSTAL = 5,
  ADDR_LABEL_TITLE = 6,
  ADDR_LABEL_COUNTRY = 7,
  ADDR_LABEL_STATE = 8,
  ADDR_COUNTRY = 9,
  ADDR_STATE = 10,
};

// The retry delay also serves Refresh, as the pause between a change and the new request. The idle
// time of 600 seconds is ten minutes.
constexpr float SUBTOTAL_RETRY_SECONDS = 1.0f;
constexpr float IDLE_SECONDS = 600.0f;
constexpr uint32_t ART_CARD = 0x1031365;
constexpr uint32_t ART_NO_START = 0x1048d10;

// Comparing three units makes the terminator of a two-letter code count: "US" matches "US" but not
// "USA". A null on either side gives false, so two nulls do not match either.
bool SameCode(const char16_t *a, const char16_t *b) {
  return a && b && a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}


}  // namespace

// ---------------------------------------------------------------------------
// Card page

class CStoreCardPage : public CUiWindow {
public:
  // Creates the children first and calls Reset last, because Reset selects, hides and clears them
  // by code and then reports the card's state to the parent.
  void OnCreate(void *) override {
    static const struct {
      int32_t code;
      uint32_t style, text, chars;
    } EDITS[] = {
        {CARD_HOLDER, 0x20000, 34879, 64},   {CARD_NUMBER, 0x800000, 34882, 19},
        {CARD_CODE, 0x800000, 34884, 4},     {CARD_ACCOUNT1, 0, 43664, 64},
        {CARD_ACCOUNT2, 0, 43663, 64},       {CARD_ACCOUNT3, 0x800000, 43662, 8},
        {CARD_ISSUE, 0x800000, 43665, 32},
    };
    // The last column limits what can be typed, for instance 19 characters for the card number and
    // 4 for the code.
    for (const auto &e : EDITS)
      StoreFormEdit(m_frameId, e.code, 0, e.style, e.text, e.chars);
    static const struct {
      int32_t code;
      uint32_t style, text;
    } LABELS[] = {{CARD_LABEL_TITLE, 0, 40462},
                  {CARD_LABEL_EXPIRY, 0x8000, 34886},
                  {CARD_LABEL_VALUE, 0, 1},
                  {CARD_LABEL_START, 0x8000, 43666}};
    for (const auto &l : LABELS)
      StoreFormText(m_frameId, l.code, l.style, l.text);
    if (uint32_t title = FrameGetChild(m_frameId, CARD_LABEL_TITLE))
      FrameSetTextStyle(title, LABEL_TEXT_STYLE);

    // Today's year bounds both year lists: expiry runs from this year to 20 years on, which is 21
    // items, and start runs from 2000 to this year.
    uint32_t year, month, day;
    StoreFormToday(&year, &month, &day);
    const struct {
      int32_t code;
      uint32_t style;
      bool months;
      uint32_t first, last;
    } LISTS[] = {
        {CARD_EXPIRY_MONTH, STYLE_LIST, true, 1, 12},
        {CARD_EXPIRY_YEAR, STYLE_LIST, false, year, year + YEARS_AHEAD},
        {CARD_START_MONTH, STYLE_LIST_DISABLED, true, 1, 12},
        {CARD_START_YEAR, STYLE_LIST_DISABLED, false, FIRST_START_YEAR, year},
    };
    for (const auto &l : LISTS) {
      uint32_t list = StoreFormDropList(m_frameId, l.code, l.style);
      // The item data is the month number or the full year, and that is what ListValue gives back
      // later. The test of list skips the loop when the drop list could not be created.
      for (uint32_t v = l.first; list && v <= l.last; ++v) {
        if (l.months) {
          CtlDropListAddItem(list, TextEncodeId(ConstTimeGetMonthName(v, 0)), v);
        } else {
          char16_t digits[24];
          StoreFormNumber(v, digits);
          CtlDropListAddItem(list, TextEncodeIdArgs(TEXT_YEAR, TEXT_PARAM_LITERAL_FIRST, digits, 0),
                             v);
        }
      }
      if (list && CtlDropListGetCount(list))
        CtlDropListSetSelection(list, 0);
    }
    if (uint32_t box = FrameCreate(m_frameId, 0x8301, CARD_NO_START, UiCtlBtnProc,
                                   (void *)TextEncodeId(44249), nullptr))
      (void)box;
    StoreFormPicture(m_frameId, CARD_PICTURE, 0, ART_CARD, 64, 32);
    StoreFormPicture(m_frameId, CARD_NO_START_PICTURE, 0, ART_NO_START, 64, 32);
    StoreFormShow(m_frameId, CARD_NO_START_PICTURE, false);
    // The option list starts empty and disabled; SetOptions fills and enables it when a subtotal
    // has arrived.
    StoreFormDropList(m_frameId, CARD_OPTIONS, STYLE_OPTION_LIST);
    StoreFormEnable(m_frameId, CARD_OPTIONS, false);
    Reset();
  }

  // Covers the page being torn down with fields still filled in, when neither Fill nor Reset ran
  // before.
  void OnDestroy() override { WipeSecrets(); }

  // Card number, code and account fields: never kept past their use.
  void WipeSecrets() {
    // CARD_HOLDER is not in this list, so the name stays in its field after Fill and after Reset.
    for (int32_t code : {CARD_NUMBER, CARD_CODE, CARD_ACCOUNT3, CARD_ACCOUNT2, CARD_ACCOUNT1,
                         CARD_ISSUE})
      StoreFormClear(m_frameId, code);
  }

  // Brings the page back to the state before any subtotal: no options, secrets gone, dates on
  // their first items and the plain card fields showing. The parent hears the result through
  // Validate at the end.
  void Reset() {
    if (uint32_t list = FrameGetChild(m_frameId, CARD_OPTIONS))
      CtlDropListClear(list);
    // The list and m_cardData are emptied together, since the list's items hold indexes into this
    // array.
    memset(m_cardData, 0, sizeof(m_cardData));
    // Clearing an edit can come back as a change notification. While this is set Validate returns
    // at once, so the parent is not told about a half-cleared card.
    m_resetting = true;
    WipeSecrets();
    m_resetting = false;
    for (int32_t code = CARD_EXPIRY_MONTH; code <= CARD_START_YEAR; ++code)
      if (uint32_t list = FrameGetChild(m_frameId, code); list && CtlDropListGetCount(list))
        CtlDropListSetSelection(list, 0);
    for (int32_t code : {CARD_HOLDER, CARD_NUMBER, CARD_CODE, CARD_EXPIRY_MONTH, CARD_EXPIRY_YEAR,
                         CARD_LABEL_EXPIRY})
      StoreFormShow(m_frameId, code, true);
    for (int32_t code : {CARD_ACCOUNT1, CARD_ACCOUNT2, CARD_ACCOUNT3, CARD_ISSUE, CARD_LABEL_START,
                         CARD_START_MONTH, CARD_START_YEAR, CARD_NO_START, CARD_NO_START_PICTURE})
      StoreFormShow(m_frameId, code, false);
    SetValueLabel(0);
    Validate();
  }

  // The option indexes m_cardData unchecked, so callers pass 0 or a value that SelectedOption has
  // bounded.
  void SetValueLabel(uint32_t option) {
    uint32_t type = m_cardData[option].cardType;
    StoreFormShow(m_frameId, CARD_LABEL_VALUE, type != STORE_CARD_TYPE_NO_FIELDS);
    if (type == STORE_CARD_TYPE_NO_FIELDS)
      if (uint32_t label = FrameGetChild(m_frameId, CARD_LABEL_VALUE)) {
        char16_t digits[24];
        StoreFormNumber(m_cardData[option].value, digits);
        CtlTextSetCodedText(label, TextEncodeIdArgs(TEXT_NO_FIELDS_VALUE, TEXT_PARAM_LITERAL_FIRST,
                                                    digits, 0));
      }
  }

  // Option list items carry the index of their entry in m_cardData, so an
  // option that is not listed never shifts the type of the ones after it.
  void SetOptions(const StoreSubtotal *subtotal) {
    uint32_t list = FrameGetChild(m_frameId, CARD_OPTIONS);
    if (!list)
      return;
    // Each good subtotal rebuilds the list, so a choice the user made before gives way to the
    // preselection worked out below.
    CtlDropListClear(list);
    memset(m_cardData, 0, sizeof(m_cardData));
    int32_t chosen = -1;
    // A count of NET_SHOP_CARDS or more is taken as no options at all rather than cut to fit,
    // which keeps i inside the array.
    uint32_t count = subtotal->optionCount < NET_SHOP_CARDS ? subtotal->optionCount : 0;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t type = subtotal->cardType[i];
      // Stored before the filter below, so an entry keeps the position it has in the subtotal even
      // when it is not listed.
      m_cardData[i] = {type, subtotal->value[i]};
      if (type == STORE_CARD_TYPE_INVALID || type >= STORE_CARD_TYPES || type == 3 || type == 5)
        continue;
      const char16_t *name = TextEncodeId(TEXT_CARD_NAME_FIRST + type);
      // An option whose value is not -1 gets its name wrapped in TEXT_OPTION_VALUE and becomes the
      // preselection; with several, the last one wins. Say option 0 is filtered out, 1 has value
      // -1 and 2 has value 500: the list holds the data 1 and 2, chosen is 2 - 1 = 1, and
      // SelectedOption then returns 2.
      if (subtotal->value[i] == -1) {
        CtlDropListAddItem(list, name, i);
      } else {
        CtlDropListAddItem(list, TextEncodeIdArgs(TEXT_OPTION_VALUE, TEXT_PARAM_CODED_FIRST, name, 0),
                           i);
        chosen = (int32_t)CtlDropListGetCount(list) - 1;
      }
    }
    // Without a listed option there is nothing to select, and the fields stay as they were.
    if (CtlDropListGetCount(list)) {
      CtlDropListSetSelection(list, chosen >= 0 ? (uint32_t)chosen : 0);
      ShowOption();
    }
    FrameEnable(list, true);
  }

  // The entry of m_cardData the selected item stands for, -1 none.
  int32_t SelectedOption() const {
    uint32_t list = FrameGetChild(m_frameId, CARD_OPTIONS);
    int32_t selection = list ? CtlDropListGetSelection(list) : -1;
    if (selection < 0)
      return -1;
    uint32_t option = CtlDropListGetItemData(list, (uint32_t)selection);
    // The item data is checked against the array size here, so callers can index m_cardData with
    // any result that is not negative.
    return option < NET_SHOP_CARDS ? (int32_t)option : -1;
  }

  // Fits the fields to the selected option's type. It runs after SetOptions and when the user
  // picks another option; with nothing selected it leaves the page alone.
  void ShowOption() {
    int32_t option = SelectedOption();
    if (option < 0)
      return;
    uint32_t type = m_cardData[option].cardType;
    bool fields = type >= 1 && type <= 12;
    // Both types show the issue number and the start date, but just STORE_CARD_TYPE_START offers
    // the box for a card without a start date.
    bool start = type == STORE_CARD_TYPE_START || type == STORE_CARD_TYPE_START_ONLY;
    StoreFormShow(m_frameId, CARD_HOLDER, fields);
    StoreFormShow(m_frameId, CARD_NUMBER, fields);
    StoreFormShow(m_frameId, CARD_CODE, fields);
    for (int32_t code : {CARD_ACCOUNT1, CARD_ACCOUNT2, CARD_ACCOUNT3})
      StoreFormShow(m_frameId, code, type == STORE_CARD_TYPE_ACCOUNT);
    bool expiry = type != STORE_CARD_TYPE_ACCOUNT && type != STORE_CARD_TYPE_NO_FIELDS;
    for (int32_t code : {CARD_EXPIRY_MONTH, CARD_EXPIRY_YEAR, CARD_LABEL_EXPIRY})
      StoreFormShow(m_frameId, code, expiry);
    for (int32_t code : {CARD_ISSUE, CARD_LABEL_START, CARD_START_MONTH, CARD_START_YEAR})
      StoreFormShow(m_frameId, code, start);
    StoreFormShow(m_frameId, CARD_NO_START, type == STORE_CARD_TYPE_START);
    StoreFormShow(m_frameId, CARD_NO_START_PICTURE, type == STORE_CARD_TYPE_START);
    SetValueLabel((uint32_t)option);
    // The bare codes are CARD_HOLDER (0) and CARD_NUMBER (1).
    if (uint32_t focus = FrameGetChild(m_frameId, type == STORE_CARD_TYPE_NO_FIELDS ? 0 : 1))
      FrameSetFocus(focus);
    // What counts as complete depends on the type, so a new option must be judged again even
    // though no field has changed.
    Validate();
    // Showing and hiding fields changes the height OnMeasure reports, so the old layout has to be
    // dropped before a new one is asked for.
    FrameInvalidateLayout(m_frameId);
    FrameRecalcLayout(m_frameId);
  }

  uint32_t ListValue(int32_t code) const { return StoreFormListValue(m_frameId, code); }


  // False when the box is missing. Nothing here unchecks the box when it is hidden, so the answer
  // has to be read together with the card type, as Fill does.
  bool NoStartDate() const {
    uint32_t box = FrameGetChild(m_frameId, CARD_NO_START);
    return box && CtlBtnIsChecked(box);
  }

  // Gathers text lengths and list values, never the texts themselves, and lets StoreCardComplete
  // decide. The answer travels to the checkout page as a notification, where it sets or clears
  // CHECKOUT_CARD_OK and restarts the idle timer.
  void Validate() {
    if (m_resetting)
      return;
    StoreCardState card = {};
    int32_t option = SelectedOption();
    // With no option selected the card is judged as type 0.
    card.type = option < 0 ? 0 : m_cardData[option].cardType;
    card.holderChars = StoreFormTextLength(m_frameId, CARD_HOLDER);
    card.numberChars = StoreFormTextLength(m_frameId, CARD_NUMBER);
    card.codeChars = StoreFormTextLength(m_frameId, CARD_CODE);
    card.noStartDate = NoStartDate();
    card.startMonth = ListValue(CARD_START_MONTH);
    card.startYear = ListValue(CARD_START_YEAR);
    card.expiryMonth = ListValue(CARD_EXPIRY_MONTH);
    card.expiryYear = ListValue(CARD_EXPIRY_YEAR);
    // Reads the codes 3, 4 and 5, CARD_ACCOUNT1 to CARD_ACCOUNT3.
    for (uint32_t i = 0; i < 3; ++i)
      card.accountChars[i] = StoreFormTextLength(m_frameId, CARD_ACCOUNT1 + (int32_t)i);
    bool complete = StoreCardComplete(card);
    FrameNotifyParent(m_frameId, STORE_FORM_NOTIFY_COMPLETE, (void *)(uintptr_t)complete, nullptr);
  }

  // Copies the card into the order form and then empties the fields, so a second call without new
  // typing finds them blank. Parts that do not apply to the type are left in the form as the
  // caller set them.
  void Fill(StoreOrderForm *form) {
    int32_t option = SelectedOption();
    uint32_t type = option < 0 ? 0 : m_cardData[option].cardType;
    form->cardType = type;
    StoreFormGetText(m_frameId, CARD_NUMBER, form->cardNumber, 64);
    StoreFormGetText(m_frameId, CARD_CODE, form->securityCode, 6);
    // The account type shows no expiry lists, so their values must not reach the form.
    if (type != STORE_CARD_TYPE_ACCOUNT) {
      char16_t year[24];
      StoreFormNumber(ListValue(CARD_EXPIRY_YEAR), year);
      StoreCardExpiry(ListValue(CARD_EXPIRY_MONTH), year, form->expiry, 64);
    }
    StoreFormGetText(m_frameId, CARD_HOLDER, form->holderName, 64);
    if (type == STORE_CARD_TYPE_START || type == STORE_CARD_TYPE_START_ONLY) {
      // Room for the 32 characters the field takes, plus the terminator.
      char16_t issue[33];
      StoreFormGetText(m_frameId, CARD_ISSUE, issue, 33);
      uint32_t value = 0;
      // Reads the leading digits and stops at anything else: "07" gives 7, "12a4" gives 12 and an
      // empty field gives 0. A number too large for 32 bits wraps around.
      for (const char16_t *c = issue; *c >= u'0' && *c <= u'9'; ++c)
        value = value * 10 + (uint32_t)(*c - u'0');
      form->issueNumber = value;
      // Zero month and year stand for a card without a start date. The type is tested as well,
      // because STORE_CARD_TYPE_START_ONLY never shows the box.
      if (type == STORE_CARD_TYPE_START && NoStartDate()) {
        form->startMonth = 0;
        form->startYear = 0;
      } else {
        form->startMonth = ListValue(CARD_START_MONTH);
        // The list holds full years and the form takes the last two digits as a number: 2019
        // becomes 19, 2005 becomes 5.
        form->startYear = ListValue(CARD_START_YEAR) % 100;
      }
    }
    if (type == STORE_CARD_TYPE_ACCOUNT) {
      StoreFormGetText(m_frameId, CARD_ACCOUNT1, form->accountField1, 64);
      StoreFormGetText(m_frameId, CARD_ACCOUNT2, form->accountField2, 64);
      StoreFormGetText(m_frameId, CARD_ACCOUNT3, form->accountField3, 10);
    }
    // The form is the only copy the purchase needs: the fields are wiped
    // once it holds them, and a new purchase needs them typed again.
    WipeSecrets();
    // Tells the parent how the card stands now that its fields are empty.
    Validate();
  }

  // Sends a change to the smallest step that covers it: a field or date needs just Validate, while
  // a new option needs ShowOption, which validates by itself.
  void OnChildNotify(const FrameNotifyRec *n) override {
    int32_t code = n->childCode;
    if (code >= CARD_HOLDER && code <= CARD_ISSUE && n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
      Validate();
    } else if (code == CARD_NO_START &&
               (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
      bool checked = n->notifyId == CTL_BTN_NOTIFY_CHECKED;
      // The start date cannot be edited while the box says there is none; unchecking it gives the
      // lists back.
      StoreFormEnable(m_frameId, CARD_START_MONTH, !checked);
      StoreFormEnable(m_frameId, CARD_START_YEAR, !checked);
      Validate();
    } else if (code == CARD_OPTIONS && n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
      ShowOption();
    } else if (code >= CARD_EXPIRY_MONTH && code <= CARD_START_YEAR &&
               n->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
      // A date changed on its own must be judged at once: a start date
      // not before the expiry is never sent.
      Validate();
    }
  }

  // The order of the children down the page. OnLayout and OnMeasure must use the same array, or
  // the height asked for would not match the rows placed. A new child has to be added here to get
  // a place.
  static constexpr int32_t ORDER[] = {
      CARD_LABEL_TITLE, CARD_PICTURE,     CARD_OPTIONS,     CARD_LABEL_VALUE, CARD_HOLDER,
      CARD_NUMBER,      CARD_CODE,        CARD_ACCOUNT1,    CARD_ACCOUNT2,    CARD_ACCOUNT3,
      CARD_LABEL_EXPIRY, CARD_EXPIRY_MONTH, CARD_EXPIRY_YEAR, CARD_LABEL_START, CARD_START_MONTH,
      CARD_START_YEAR,  CARD_ISSUE,       CARD_NO_START,    CARD_NO_START_PICTURE,
  };
  void OnLayout(const FrameLayoutRec *layout) override {
    StoreFormStack(m_frameId, ORDER, (uint32_t)std::size(ORDER), 0, layout->clientWidth,
                   layout->clientHeight);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    // The caller may leave desired null. The page takes the full width on offer and asks for the
    // height its stack needs at that width.
    if (measure->desired)
      *measure->desired = {measure->availWidth,
                           StoreFormStackHeight(m_frameId, ORDER, (uint32_t)std::size(ORDER),
                                                measure->availWidth)};
  }


  // One entry for each option of the last subtotal, at the option's position there; SetOptions
  // fills it and Reset clears it.
  StoreCardOption m_cardData[NET_SHOP_CARDS] = {};
  // Set while Reset wipes the fields, to keep Validate quiet.
  bool m_resetting = false;
};

// Takes the page's own messages once the instance exists and passes the rest on. The message names
// mislead: on this page STORE_PAGE_MSG_FILL resets the card and STORE_PAGE_MSG_FILL2 fills the
// order form, while the address page fills on STORE_PAGE_MSG_FILL.
int32_t StoreCardPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Without an instance behind hdr->param there is no page to call, so even these messages go to
  // UiCtlInstanceProc.
  if (hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CStoreCardPage>(hdr);
    switch (hdr->msgId) {
      case STORE_PAGE_MSG_FILL:
        page->Reset();
        return 1;
      case STORE_PAGE_MSG_FILL2:
        if (extra)
          page->Fill((StoreOrderForm *)extra);
        return 1;
      case PAGE_MSG_SET_OPTIONS:
        if (extra)
          page->SetOptions((const StoreSubtotal *)extra);
        return 1;
    }
  }
  return UiCtlInstanceProc<CStoreCardPage>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Address page

class CStoreAddressPage : public CUiWindow {
public:
  // Creates the fields and lists, then lets ApplyVisibility decide which state controls show. The
  // last column of the table limits the typed length.
  void OnCreate(void *) override {
    static const struct {
      int32_t code;
      uint32_t style, text, chars;
    } EDITS[] = {
        {ADDR_LINE1, 0x20000, 34872, 32}, {ADDR_LINE2, 0x20000, 1, 32},
        {ADDR_CITY, 0x20000, 36095, 28},  {ADDR_STATE_TEXT, 0x20000, 40399, 28},
        {ADDR_REGION, 0x20000, 40399, 28}, {ADDR_POSTAL, 0, 34887, 12},
    };
    for (const auto &e : EDITS)
      StoreFormEdit(m_frameId, e.code, 0, e.style, e.text, e.chars);
    StoreFormShow(m_frameId, ADDR_STATE_TEXT, false);
    StoreFormShow(m_frameId, ADDR_REGION, false);
    StoreFormText(m_frameId, ADDR_LABEL_TITLE, 0, 40461);
    StoreFormText(m_frameId, ADDR_LABEL_COUNTRY, 0x8000, 36097);
    StoreFormText(m_frameId, ADDR_LABEL_STATE, 0x8000, 36096);
    StoreFormShow(m_frameId, ADDR_LABEL_STATE, false);
    if (uint32_t title = FrameGetChild(m_frameId, ADDR_LABEL_TITLE))
      FrameSetTextStyle(title, LABEL_TEXT_STYLE);
    if (uint32_t list = StoreFormDropList(m_frameId, ADDR_COUNTRY, STYLE_LIST)) {
      StoreFormFillCountries(list, true);
      CtlDropListSetSelection(list, 0);
    }
    if (uint32_t list = StoreFormDropList(m_frameId, ADDR_STATE, STYLE_LIST_DISABLED)) {
      StoreFormFillStates(list);
      CtlDropListSetSelection(list, 1);
    }
    // Asks for the language message, which OnLanguageChange answers by rebuilding the two lists.
    FrameRegisterMessage(m_frameId, UI_WINDOW_MSG_LANGUAGE);
    ApplyVisibility();
  }

  // The state list and its label belong to the country "US", and the free state text to "US" with
  // the state "Ot". With another country the text stays hidden even if m_state still holds "Ot"
  // from before.
  void ApplyVisibility() {
    bool us = SameCode(m_country, u"US");
    StoreFormShow(m_frameId, ADDR_STATE, us);
    StoreFormEnable(m_frameId, ADDR_STATE, us);
    StoreFormShow(m_frameId, ADDR_LABEL_STATE, us);
    StoreFormShow(m_frameId, ADDR_STATE_TEXT, us && SameCode(m_state, u"Ot"));
    // The stack's height depends on what is shown, so the page is laid out again.
    FrameInvalidateLayout(m_frameId);
    FrameRecalcLayout(m_frameId);
  }

  void Validate() {
    bool complete = StoreFormTextLength(m_frameId, ADDR_LINE1) &&
                    StoreFormTextLength(m_frameId, ADDR_CITY) &&
                    (!StoreFormIsShown(m_frameId, ADDR_STATE_TEXT) ||
                     StoreFormTextLength(m_frameId, ADDR_STATE_TEXT)) &&
                    m_country && !SameCode(m_country, u"__") &&
                    StoreFormTextLength(m_frameId, ADDR_POSTAL);
    FrameNotifyParent(m_frameId, STORE_FORM_NOTIFY_COMPLETE, (void *)(uintptr_t)complete, nullptr);
  }

  // Reads the new code, updates the visible fields and then validates, in that order.
  // Notifications from the labels end before Validate.
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (n->notifyId != 6)
      return;
    if (n->childCode == ADDR_COUNTRY) {
      // The last argument tells the two lists apart: false for countries, true for states.
      m_country = StoreFormCountryCode(FrameGetChild(m_frameId, ADDR_COUNTRY), false);
      ApplyVisibility();
    } else if (n->childCode == ADDR_STATE) {
      m_state = StoreFormCountryCode(FrameGetChild(m_frameId, ADDR_STATE), true);
      ApplyVisibility();
    } else if (n->childCode < ADDR_LINE1 || n->childCode > ADDR_POSTAL) {
      return;
    }
    Validate();
  }

  // Works out again, from the country, whether the state list is shown and enabled when the page
  // itself is enabled.
  void OnEnable(uintptr_t enabled) override {
    if (enabled)
      ApplyVisibility();
  }

  void OnLanguageChange(const void *) override {
    // Both codes go in by address, so the rebuild can replace them along with the lists' items.
    StoreFormRebuildAddress(FrameGetChild(m_frameId, ADDR_COUNTRY),
                            FrameGetChild(m_frameId, ADDR_STATE), &m_country, &m_state);
  }

  // Writes the billing address into the order form; unlike the card page it leaves its own fields
  // filled, so they are there for another purchase.
  void Fill(StoreOrderForm *form) {
    char16_t line2[33];
    StoreFormGetText(m_frameId, ADDR_LINE1, form->address, 64);
    StoreFormGetText(m_frameId, ADDR_LINE2, line2, 33);
    if (line2[0]) {
      uint32_t n = 0;
      // Finds the end of the first line, stopping at 63 so that one unit is left in the 64-unit
      // field.
      while (n < 63 && form->address[n])
        ++n;
      // The two lines share one field with a line feed between them. With "12 Main St" n is 10,
      // the line feed replaces the terminator at 10, and the second line goes in at 11 with 53
      // units left.
      if (n < 63)
        form->address[n++] = 10;
      StoreFormPut(form->address + n, 64 - n, line2);
    }
    StoreFormGetText(m_frameId, ADDR_CITY, form->city, 28);
    bool us = SameCode(m_country, u"US");
    // "Ot" stands in for a country other than "US" and for a missing state. The size 3 is two
    // letters and the terminator.
    StoreFormPut(form->stateCode, 3, us && m_state ? m_state : u"Ot");
    // Text left over in a hidden field is not sent.
    if (StoreFormIsShown(m_frameId, ADDR_STATE_TEXT))
      StoreFormGetText(m_frameId, ADDR_STATE_TEXT, form->stateText, 28);
    StoreFormPut(form->countryCode, 3, m_country);
    form->regionText[0] = 0;
    StoreFormGetText(m_frameId, ADDR_POSTAL, form->postalCode, 12);
  }

  // Top to bottom order of the rows, shared by OnLayout and OnMeasure so that both see the same
  // stack.
  static constexpr int32_t ORDER[] = {ADDR_LABEL_TITLE,   ADDR_LINE1,   ADDR_LINE2,
                                      ADDR_CITY,          ADDR_LABEL_COUNTRY, ADDR_COUNTRY,
                                      ADDR_LABEL_STATE,   ADDR_STATE,   ADDR_STATE_TEXT,
                                      ADDR_REGION,        ADDR_POSTAL};
  void OnLayout(const FrameLayoutRec *layout) override {
    StoreFormStack(m_frameId, ORDER, (uint32_t)std::size(ORDER), 0, layout->clientWidth,
                   layout->clientHeight);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure->desired)
      *measure->desired = {measure->availWidth,
                           StoreFormStackHeight(m_frameId, ORDER, (uint32_t)std::size(ORDER),
                                                measure->availWidth)};
  }

  // Two-letter codes as StoreFormCountryCode returns them, null until one is set. The page keeps
  // just the pointers and does not free them.
  const char16_t *m_country = nullptr;
  const char16_t *m_state = nullptr;
};

// Takes STORE_PAGE_MSG_FILL when there is a form to fill; without one, or for any other message,
// UiCtlInstanceProc answers.
int32_t StoreAddressPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param && hdr->msgId == STORE_PAGE_MSG_FILL && extra) {
    UiCtlInstance<CStoreAddressPage>(hdr)->Fill((StoreOrderForm *)extra);
    return 1;
  }
  return UiCtlInstanceProc<CStoreAddressPage>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Checkout page

class CStoreCheckoutPage : public CUiWindow {
public:
  // Builds the children, registers for network events and the purchase result, and starts the
  // first subtotal. The card page already reports its state while it is being created, which
  // SetFlags ignores until m_created is set.
  void OnCreate(void *) override {
    uint32_t card =
        FrameCreate(m_frameId, STYLE_SIZED_CHILD, CHILD_CARD, StoreCardPageProc, nullptr, nullptr);
    FrameCreate(m_frameId, STYLE_READ_ONLY, CHILD_CART, StoreCartListProc, nullptr, nullptr);
    uint32_t totals =
        FrameCreate(m_frameId, STYLE_SIZED_CHILD, CHILD_TOTALS, StoreTotalsProc, nullptr, nullptr);
    uint32_t address = FrameCreate(m_frameId, STYLE_SIZED_CHILD, CHILD_ADDRESS,
                                   StoreAddressPageProc, nullptr, nullptr);
    StoreFormText(m_frameId, CHILD_NOTE, 0, TEXT_CHECKOUT_NOTE);
    // The panel class goes on the children that were created; a failed one is skipped.
    for (uint32_t child : {card, address, totals})
      if (child)
        FrameAddClass(child, StorePanelProc, 0);
    FrameRegisterMessage(m_frameId, FRAME_MSG_RAW_EVENT);
    FrameRegisterMessage(m_frameId, STORE_MSG_PURCHASE_DONE);
    m_created = true;
    SetFlags(m_flags & ~CHECKOUT_SUBTOTAL_OK, true);
    // A timer of zero seconds moves the first request out of creation and into OnTimer.
    Arm(TIMER_SUBTOTAL, 0);
  }

  // Restarts the timer: the old one is killed first, so one timer for each id is pending and the
  // latest delay counts.
  void Arm(uint32_t timer, float seconds) {
    FrameKillTimer(m_frameId, timer);
    FrameSetTimer(m_frameId, timer, seconds);
  }

  // The one place that changes m_flags. Each real change is reported to the parent, complete or
  // not: going from 11 to 15 reports 1, and losing a bit again reports 0. With quiet set the
  // report is 0 whatever the flags say.
  void SetFlags(uint32_t flags, bool quiet) {
    if (flags == m_flags || !m_created)
      return;
    m_flags = flags;
    uintptr_t complete = !quiet && m_flags == CHECKOUT_COMPLETE;
    FrameNotifyParent(m_frameId, STORE_FORM_NOTIFY_COMPLETE, (void *)complete, nullptr);
  }

  // Asks the login service to price the cart; the answer comes back later through OnNetEvent.
  // Entries with quantity 0 are left out of the request but block the checkout: quantities 2, 0, 1
  // send two entries with 2 and 1, and CHECKOUT_QUANTITIES_OK is cleared.
  void RequestSubtotal() {
    CStoreCart *cart = StoreFormCart(m_frameId);
    if (!cart)
      return;
    uint32_t codes[STORE_ORDER_ENTRIES], quantities[STORE_ORDER_ENTRIES];
    uint32_t count = 0;
    bool allCounted = true;
    for (uint32_t i = 0; i < cart->entries.Count(); ++i) {
      const StoreCartEntry &entry = cart->entries[i];
      if (!entry.quantity) {
        allCounted = false;
        continue;
      }
      // Entries past STORE_ORDER_ENTRIES are not sent, which keeps both arrays in bounds. Count,
      // not i, is the index, so skipped entries leave no gap.
      if (count < STORE_ORDER_ENTRIES) {
        codes[count] = StoreGetProductCode(StoreRecordIndex(entry.record));
        quantities[count++] = entry.quantity;
      }
    }
    SetFlags(allCounted ? m_flags | CHECKOUT_QUANTITIES_OK : m_flags & ~CHECKOUT_QUANTITIES_OK,
             false);
    if (count) {
      StorePaySvc().getSubtotal(count, codes, quantities);
      return;
    }
    // With nothing to price no request goes out, and the totals show zeros in the cart's currency.
    uint32_t words[STORE_TOTALS_WORDS] = {};
    words[STORE_TOTALS_WORD_CURRENCY] = cart->currency;
    SendTo(CHILD_TOTALS, STORE_CTL_MSG_TOTALS, words, nullptr);
  }

  // Does nothing when the child does not exist, so callers need no check of their own.
  void SendTo(int32_t code, uint32_t msg, void *param, void *extra) {
    if (uint32_t child = FrameGetChild(m_frameId, code))
      FrameSendMessage(child, msg, param, extra);
  }

  // Handles the answer to RequestSubtotal in three ways: a price updates the totals and payment
  // options, a retry asks again shortly, and anything else opens an error box.
  void OnNetEvent(const FrameRawEventRec *event) override {
    uint32_t code = 0, bytes = 0;
    const uint8_t *payload = nullptr;
    if (!UiCharClientEvent(event, &code, &payload, &bytes) || code != STORE_EVENT_SUBTOTAL)
      return;
    StoreSubtotal subtotal;
    bool read = StoreReadSubtotal(payload, bytes, &subtotal);
    if (read && subtotal.result == 0) {
      SetFlags(m_flags | CHECKOUT_SUBTOTAL_OK, false);
      uint32_t words[STORE_TOTALS_WORDS];
      // The totals panel takes the leading words of StoreSubtotal as they lie in memory, so that
      // structure must begin with them in the order the panel reads.
      memcpy(words, &subtotal, sizeof(words));
      SendTo(CHILD_TOTALS, STORE_CTL_MSG_TOTALS, words, nullptr);
      // The card page answers by rebuilding its options and validating, which comes back to
      // OnChildNotify.
      SendTo(CHILD_CARD, PAGE_MSG_SET_OPTIONS, nullptr, &subtotal);
    } else if (read && subtotal.result == STORE_SUBTOTAL_RETRY) {
      SetFlags(m_flags & ~CHECKOUT_SUBTOTAL_OK, false);
      Arm(TIMER_SUBTOTAL, SUBTOTAL_RETRY_SECONDS);
    } else {
      // A failure, or an answer outside the protocol's limits.
      SetFlags(m_flags & ~CHECKOUT_SUBTOTAL_OK, false);
      UiErrorReply reply = {};
      // With fewer than 4 bytes the result is not looked at, as the structure has no initial
      // value. An unreadable answer without a result is reported as 1.
      reply.code = bytes >= 4 && subtotal.result ? subtotal.result : (read ? 0 : 1);
      // The box is a child of this page, so its retry button arrives in OnChildNotify under
      // CHILD_ERROR.
      UiErrorBoxCreateForError(m_frameId, CHILD_ERROR, STORE_EVENT_SUBTOTAL, reply);
    }
    // The order's copy goes with the answer.
    explicit_bzero(&subtotal, sizeof(subtotal));
  }

  void OnTimer(const FrameTimerMsg *timer) override {
    // Makes every timer fire once. Killing it before the work means that a timer started again
    // during the work is kept.
    FrameKillTimer(m_frameId, timer->timerId);
    if (timer->timerId == TIMER_SUBTOTAL)
      RequestSubtotal();
    else if (timer->timerId == TIMER_IDLE)
      FrameNotifyParent(m_frameId, NOTIFY_IDLE, nullptr, nullptr);
  }

  // Turns the reports of the card and address pages into their flag bits, and a retry from the
  // error box into a new request.
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (n->childCode == CHILD_ERROR && n->notifyId == ERROR_RETRY) {
      RequestSubtotal();
      return;
    }
    if (n->notifyId != STORE_FORM_NOTIFY_COMPLETE ||
        (n->childCode != CHILD_CARD && n->childCode != CHILD_ADDRESS))
      return;
    uint32_t bit = n->childCode == CHILD_CARD ? CHECKOUT_CARD_OK : CHECKOUT_ADDRESS_OK;
    SetFlags(n->a ? m_flags | bit : m_flags & ~bit, false);
    // Restarted by every report, even one that changes no flag, so typing in either page holds off
    // the idle notice for another ten minutes.
    Arm(TIMER_IDLE, IDLE_SECONDS);
  }

  // Gathers the whole order: the items from the cart, then the card and the address from their
  // pages. Without a cart the item fields stay as the caller set them.
  void Fill(StoreOrderForm *form) {
    CStoreCart *cart = StoreFormCart(m_frameId);
    if (cart) {
      uint32_t count = cart->entries.Count();
      // Larger carts are cut to what the form can hold. Zero quantities are not filtered here as
      // they are in RequestSubtotal; CHECKOUT_QUANTITIES_OK is what holds them back.
      form->itemCount = count < STORE_ORDER_ENTRIES ? count : STORE_ORDER_ENTRIES;
      for (uint32_t i = 0; i < form->itemCount; ++i) {
        form->productCode[i] = StoreGetProductCode(StoreRecordIndex(cart->entries[i].record));
        form->quantity[i] = cart->entries[i].quantity;
      }
    }
    // The two pages fill on different messages; STORE_PAGE_MSG_FILL would make the card page reset
    // instead.
    SendTo(CHILD_CARD, STORE_PAGE_MSG_FILL2, nullptr, form);
    SendTo(CHILD_ADDRESS, STORE_PAGE_MSG_FILL, nullptr, form);
    // The cart cannot be edited while the purchase is under way; PurchaseDone enables the list
    // again.
    if (uint32_t cartList = FrameGetChild(m_frameId, CHILD_CART))
      FrameEnable(cartList, false);
    Arm(TIMER_IDLE, IDLE_SECONDS);
  }

  // Withdraws the old subtotal at once and asks for a new one after a second. Another call within
  // that second restarts the timer, so a quick run of changes leads to one request.
  void Refresh() {
    SetFlags(m_flags & ~CHECKOUT_SUBTOTAL_OK, true);
    Arm(TIMER_SUBTOTAL, SUBTOTAL_RETRY_SECONDS);
  }

  // The cart list is unlocked whether or not the purchase worked. Success also resets the card and
  // drops its flag and the quantities flag, while the address stays valid.
  void PurchaseDone(bool success) {
    if (uint32_t cartList = FrameGetChild(m_frameId, CHILD_CART))
      FrameEnable(cartList, true);
    if (success) {
      SendTo(CHILD_CARD, STORE_PAGE_MSG_FILL, nullptr, nullptr);
      // Quiet, so the parent hears that the page is incomplete.
      SetFlags(m_flags & ~(CHECKOUT_CARD_OK | CHECKOUT_QUANTITIES_OK), true);
    }
  }

  // Leaving the checkout, or the store closing, takes the card with it.
  void OnEnable(uintptr_t enabled) override {
    if (!enabled)
      SendTo(CHILD_CARD, STORE_PAGE_MSG_FILL, nullptr, nullptr);
  }

  // Card and address share the top row, the note lies below them, and the cart list and totals
  // split what is left.
  void OnLayout(const FrameLayoutRec *layout) override {
    // Whole pixels: the two halves and the note sit the same on every device.
    const float line = roundf(FrameGetFontHeight(m_frameId));
    const float w = layout->clientWidth;
    uint32_t card = FrameGetChild(m_frameId, CHILD_CARD);
    uint32_t address = FrameGetChild(m_frameId, CHILD_ADDRESS);
    uint32_t totals = FrameGetChild(m_frameId, CHILD_TOTALS);
    uint32_t cartList = FrameGetChild(m_frameId, CHILD_CART);
    uint32_t note = FrameGetChild(m_frameId, CHILD_NOTE);
    // Two equal halves with one line of space between: a width of 700 and a line of 15 give
    // floorf(342.5) = 342, so the address starts at 357 and ends at 699.
    float half = floorf((w - line) / 2);
    FramePoint cardSize = {}, addressSize = {};
    if (card)
      FrameMeasure(&cardSize, card, {half, layout->clientHeight});
    if (address)
      FrameMeasure(&addressSize, address, {half, layout->clientHeight});
    // y grows upwards: the top row first, then down the page.
    const float height = layout->clientHeight;
    // Both panels get the taller one's height, rounded up to a whole pixel so nothing is cut off.
    float top = ceilf(cardSize.y > addressSize.y ? cardSize.y : addressSize.y);
    if (card)
      FrameSetRect(card, {0, height - top}, {half, top});
    if (address)
      FrameSetRect(address, {half + line, height - top}, {half, top});
    float y = top + line;
    FramePoint noteSize = {};
    if (note) {
      FrameMeasure(&noteSize, note, {w, height});
      FrameSetRect(note, {0, height - y - noteSize.y}, {noteSize.x, noteSize.y});
    }
    // The panels below draw their rim above their frames: the note keeps
    // half a line clear of it whatever the font.
    y += noteSize.y + std::max(line, STORE_PANEL_RIM_ABOVE + roundf(line / 2));
    // On a short page nothing may be left; the height then stops at zero instead of going
    // negative.
    float rest = height - y > 0 ? height - y : 0;
    FramePoint totalsSize = {};
    if (totals) {
      // The totals may take up to half the width and sit at the right, at the top of the remaining
      // space. The cart list gets the rest less one line, so the totals must be measured first.
      FrameMeasure(&totalsSize, totals, {w / 2, rest});
      FrameSetRect(totals, {w - totalsSize.x, rest - totalsSize.y}, {totalsSize.x, totalsSize.y});
    }
    if (cartList)
      FrameSetRect(cartList, {0, 0}, {w - totalsSize.x - line, rest});
  }

  // The CHECKOUT bits met so far; the order can be sent when all four are set.
  uint32_t m_flags = 0;
  // False until OnCreate has made the children, so their early reports change no flags.
  bool m_created = false;
};

// Here STORE_PAGE_MSG_FILL fills the order form and STORE_PAGE_MSG_FILL2 asks for a new subtotal,
// unlike the same messages on the card page.
int32_t StoreCheckoutProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CStoreCheckoutPage>(hdr);
    switch (hdr->msgId) {
      case STORE_PAGE_MSG_FILL:
        if (extra)
          page->Fill((StoreOrderForm *)extra);
        return 1;
      case STORE_PAGE_MSG_FILL2:
        page->Refresh();
        return 1;
      case STORE_MSG_PURCHASE_DONE:
        // Any param other than null means the purchase succeeded. The message then goes on to
        // FrameDefProc instead of ending here with 1.
        page->PurchaseDone(param != nullptr);
        return FrameDefProc(hdr, param, extra);
    }
  }
  return UiCtlInstanceProc<CStoreCheckoutPage>(hdr, param, extra);
}
