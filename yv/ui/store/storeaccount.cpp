// The store account pages: the choice between logging in to a store account
// and creating one, the new account's login fields and its personal details.
// They check their fields, tell the store base when they are complete and
// fill the records it sends; passwords are never kept past their use.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storeform_internal.h"
#include "yv/ui/store/storewin_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// Runs the store account pages as windows whose labels, edits, lists and buttons are child frames
// addressed by code. A change in a child leads to a new check of the fields it affects, and the
// page passes the verdict to its parent as STORE_FORM_NOTIFY_COMPLETE. When a fill message
// arrives, the page procedure gives the sender's record to Fill, which reads the texts straight
// from the controls, so the pages keep no typed text in their own fields. The two new-account
// pages write different fields of a StoreAccountForm. The pages with passwords empty those edits
// on fill, on disable and on destruction.
enum : uint32_t {
  COLOR_GREY = 0xFFA0A0A0,
  COLOR_LIVE = 0xFFF0F0F0,
  STYLE_RADIO = 0x40300,
  STYLE_EDIT_DISABLED = 0x302,
  STYLE_CHECK = 0x8300,
  // Sent to the parent when a radio button of the link page is clicked: param 1 for logging in, 0
  // for creating an account.
  NOTIFY_CHOICE = 7,
  MARK_MSG_SET = STORE_NOTICE_MSG_SET_ERROR,
  TEXT_YEAR = 8,
  TEXT_DAY = 4,
  FIRST_BIRTH_YEAR = 1900,
};

// The codes double as the order from top to bottom, since OnLayout stacks 1 to LINK_TEXT; code 0
// is the background panel.
enum : int32_t {
  LINK_LOGIN = 1,
  LINK_CREATE = 2,
  LINK_NAME = 3,
  LINK_PASSWORD = 4,
  LINK_PICTURE = 5,
  LINK_TEXT = 6,
};

// Codes 7 to 10 are the labels and 11 to 13 the requirement marks, both created by index. Layout
// stacks 1 to 13 in code order, so renumbering a child also moves it.
enum : int32_t {
  LOGIN_OPT_IN = 1,
  LOGIN_NAME = 2,
  LOGIN_PASSWORD = 3,
  LOGIN_AGAIN = 4,
  LOGIN_EXTRA1 = 5,
  LOGIN_EXTRA2 = 6,
  LOGIN_FIRST_MARK = 11,
};

// Codes 17 to 22 are labels created by index, the sixth being NEW_STATE_LABEL, and 23 to 27 are
// the requirement marks. A label added to the table would run into NEW_FIRST_MARK.
enum : int32_t {
  NEW_COUNTRY = 1,
  NEW_MONTH = 2,
  NEW_DAY = 3,
  NEW_YEAR = 4,
  NEW_STATE = 5,
  NEW_CHOICE = 6,
  NEW_CHOICE2 = 7,
  NEW_FIRST = 8,
  NEW_LAST = 9,
  NEW_LINE1 = 10,
  NEW_LINE2 = 11,
  NEW_CITY = 12,
  NEW_POSTAL = 13,
  NEW_STATE_TEXT = 14,
  NEW_PHONE = 15,
  NEW_EMAIL = 16,
  NEW_STATE_LABEL = 22,
  NEW_FIRST_MARK = 23,
};

// Each bit stands for a passed check, and bit i drives requirement mark i, so the bit order must
// match the MARKS table of its page. The complete values are the sums: 1+2+4+8+16 = 0x1f for the
// details, 1+2+4 = 7 for the login fields.
enum : uint32_t {
  NEW_NAMES = 1,
  NEW_BIRTH = 2,
  NEW_ADDRESS = 4,
  NEW_PHONE_OK = 8,
  NEW_EMAIL_OK = 0x10,
  NEW_COMPLETE = 0x1f,
  LOGIN_NAME_OK = 1,
  LOGIN_PASSWORD_OK = 2,
  LOGIN_EXTRA_OK = 4,
  LOGIN_COMPLETE = 7,
};

constexpr uint32_t ART_LINK = 0x1031370;

// The third comparison covers the terminator, so "US" does not match a longer text such as "USA".
// A null code matches nothing, which lets callers pass a country or state not yet chosen.
bool SameCode(const char16_t *a, const char16_t *b) {
  return a && b && a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The panel takes child code 0, under which the layout code finds it again to stretch it over the
// client area.
void Background(uint32_t page) {
  if (uint32_t back = FrameCreate(page, 0, 0, UiCtlPanelProc, nullptr, nullptr))
    FrameSetMouseFlags(back, 0, ~0u);
}

// A child that does not exist counts as unchecked.
bool Checked(uint32_t page, int32_t code) {
  uint32_t button = FrameGetChild(page, code);
  return button && CtlBtnIsChecked(button);
}

uint32_t Button(uint32_t page, int32_t code, uint32_t style, uint32_t text) {
  return FrameCreate(page, style, code, UiCtlBtnProc, (void *)TextEncodeId(text), nullptr);
}

// The flag travels as the value of the param pointer itself, 0 or 1, and must not be dereferenced.
void Notify(uint32_t page, uint32_t id, bool data) {
  FrameNotifyParent(page, id, (void *)(uintptr_t)data, nullptr);
}

// Stacks the children with codes first to last in that order over the full client width. A range
// of more than 40 codes would be cut at the array's room. The background is sized separately so
// that it takes no place in the stack.
void Stack(uint32_t page, const FrameLayoutRec *layout, int32_t first, int32_t last) {
  int32_t order[40];
  uint32_t n = 0;
  for (int32_t code = first; code <= last && n < std::size(order); ++code)
    order[n++] = code;
  StoreFormStack(page, order, n, 0, layout->clientWidth,
                   layout->clientHeight);
  if (uint32_t back = FrameGetChild(page, 0))
    FrameSetRect(back, {0, 0}, {layout->clientWidth, layout->clientHeight});
}

}  // namespace

// ---------------------------------------------------------------------------
// Link page

class CStoreLinkPage : public CUiWindow {
public:
  // Neither radio button is checked here, so the edits start disabled and grey. Registering
  // STORE_MSG_LINK_PAGE lets the page receive that message, which applies the current choice
  // again.
  void OnCreate(void *) override {
    Background(m_frameId);
    Button(m_frameId, LINK_LOGIN, STYLE_RADIO, 34852);
    Button(m_frameId, LINK_CREATE, STYLE_RADIO, 34851);
    // The limits 35 and 15 are one below the room of accountName and password in StoreLoginForm,
    // which leaves a place for the terminator.
    StoreFormEdit(m_frameId, LINK_NAME, STYLE_EDIT_DISABLED, 0, 34877, 35);
    StoreFormEdit(m_frameId, LINK_PASSWORD, STYLE_EDIT_DISABLED, CTL_EDIT_STYLE_PASSWORD, 172, 15);
    Grey(true);
    StoreFormPicture(m_frameId, LINK_PICTURE, 0, ART_LINK, 128, 128);
    StoreFormText(m_frameId, LINK_TEXT, 0, 34850);
    FrameRegisterMessage(m_frameId, STORE_MSG_LINK_PAGE);
  }

  void OnDestroy() override { StoreFormClear(m_frameId, LINK_PASSWORD); }

  // Changes the label colour together with the enabled state, so both edits look as they behave.
  // The colour is passed by value in param.
  void Grey(bool grey) {
    for (int32_t code : {LINK_NAME, LINK_PASSWORD})
      if (uint32_t edit = FrameGetChild(m_frameId, code)) {
        FrameEnable(edit, !grey);
        FrameSendMessage(edit, UI_LABEL_EDIT_MSG_SET_LABEL_COLOR,
                         (void *)(uintptr_t)(grey ? COLOR_GREY : COLOR_LIVE), nullptr);
      }
  }

  // Both fields need only be non-empty here; no format is checked for an existing account.
  void Validate() {
    Notify(m_frameId, STORE_FORM_NOTIFY_COMPLETE,
           StoreFormTextLength(m_frameId, LINK_NAME) && StoreFormTextLength(m_frameId, LINK_PASSWORD));
  }

  // With user true this is a click: the parent hears the choice before it hears the completeness
  // from Validate, and the name field takes the focus. With user false the state is applied again
  // without either step.
  void ChooseLogin(bool user) {
    if (user) {
      Notify(m_frameId, NOTIFY_CHOICE, true);
      if (uint32_t name = FrameGetChild(m_frameId, LINK_NAME))
        FrameSetFocus(name);
    }
    Grey(false);
    Validate();
  }

  // Creating an account needs no field of this page, so no completeness is sent. The focus is
  // dropped only when it lies inside this page, to take it off the greyed edits; a focus elsewhere
  // stays.
  void ChooseCreate(bool user) {
    if (user)
      Notify(m_frameId, NOTIFY_CHOICE, false);
    Grey(true);
    uint32_t focus = FrameGetFocus();
    if (focus && FrameIsAncestor(m_frameId, focus))
      FrameSetFocus(0);
  }

  // Applies the checked choice again as if not clicked, so the parent gets no second
  // NOTIFY_CHOICE. With neither button checked nothing happens.
  void OnLinkPage() {
    if (Checked(m_frameId, LINK_CREATE))
      ChooseCreate(false);
    else if (Checked(m_frameId, LINK_LOGIN))
      ChooseLogin(false);
  }

  // The password has to be copied before the clear, which empties the edit it is read from.
  void Fill(StoreLoginForm *form) {
    StoreFormGetText(m_frameId, LINK_NAME, form->accountName, 36);
    StoreFormGetText(m_frameId, LINK_PASSWORD, form->password, 16);
    // Sent once: a further login needs it typed again.
    StoreFormClear(m_frameId, LINK_PASSWORD);
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (n->childCode == LINK_LOGIN && n->notifyId == CTL_BTN_NOTIFY_CHECKED)
      ChooseLogin(true);
    else if (n->childCode == LINK_CREATE && n->notifyId == CTL_BTN_NOTIFY_CHECKED)
      ChooseCreate(true);
    else if ((n->childCode == LINK_NAME || n->childCode == LINK_PASSWORD) &&
             n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
      Validate();
  }

  // Only disabling matters: a page put out of use must not hold a typed password. The name stays.
  void OnEnable(uintptr_t enabled) override {
    if (!enabled)
      StoreFormClear(m_frameId, LINK_PASSWORD);
  }

  void OnLayout(const FrameLayoutRec *layout) override { Stack(m_frameId, layout, 1, LINK_TEXT); }
};

// The instance pointer is tested first because messages can arrive while no page object exists;
// those go to UiCtlInstanceProc, as do the messages not handled here.
int32_t StoreLinkPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CStoreLinkPage>(hdr);
    switch (hdr->msgId) {
      case STORE_PAGE_MSG_FILL:
        // The new-account pages fill a StoreAccountForm on this message. This page has nothing to
        // add to it, so it just drops the typed password and leaves extra alone.
        StoreFormClear(hdr->frameId, LINK_PASSWORD);
        return 1;
      case STORE_PAGE_MSG_FILL2:
        if (extra)
          page->Fill((StoreLoginForm *)extra);
        return 1;
      // The message is still handed to the default procedure after the page has acted on it.
      case STORE_MSG_LINK_PAGE:
        page->OnLinkPage();
        return FrameDefProc(hdr, param, extra);
    }
  }
  return UiCtlInstanceProc<CStoreLinkPage>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// New account: login fields

class CStoreCreateLoginPage : public CUiWindow {
public:
  // Each LABELS row is a text id and a style. The closing Report sends the starting state with no
  // bit set: every mark flagged and the page incomplete.
  void OnCreate(void *) override {
    Background(m_frameId);
    static const uint32_t LABELS[][2] = {{40396, 0x8000}, {34873, 0}, {40395, 0}, {40394, 0}};
    for (uint32_t i = 0; i < std::size(LABELS); ++i)
      StoreFormText(m_frameId, 7 + (int32_t)i, LABELS[i][1], LABELS[i][0]);
    StoreFormEdit(m_frameId, LOGIN_NAME, 0, 0x802000, 34877, 12);
    StoreFormEdit(m_frameId, LOGIN_PASSWORD, 0, 0x1400000, 34878, 13);
    StoreFormEdit(m_frameId, LOGIN_AGAIN, 0, 0x1400000, 36098, 13);
    StoreFormEdit(m_frameId, LOGIN_EXTRA1, 0, 0x20000, 34869, 256);
    StoreFormEdit(m_frameId, LOGIN_EXTRA2, 0, 0x20000, 34870, 32);
    Button(m_frameId, LOGIN_OPT_IN, STYLE_CHECK, 40397);
    static const uint32_t MARKS[] = {36300, 36301, 36302};
    for (uint32_t i = 0; i < std::size(MARKS); ++i)
      FrameCreate(m_frameId, 0, LOGIN_FIRST_MARK + (int32_t)i, StoreErrorNoticeProc,
                  (void *)(uintptr_t)MARKS[i], nullptr);
    Report();
  }

  void OnDestroy() override { WipePasswords(); }

  // Clears the bit along with the edits, so the page cannot count as complete with empty
  // passwords: flags 7 become 5.
  void WipePasswords() {
    StoreFormClear(m_frameId, LOGIN_PASSWORD);
    StoreFormClear(m_frameId, LOGIN_AGAIN);
    m_flags &= ~LOGIN_PASSWORD_OK;
  }

  // A disabled page stays silent, so it cannot change the parent's view of completeness. A mark
  // receives the inverse of its bit: flags 5 send 0, 1, 0, which flags the password mark alone.
  void Report() {
    if (!FrameIsEnabled(m_frameId))
      return;
    for (uint32_t i = 0; i < 3; ++i)
      if (uint32_t mark = FrameGetChild(m_frameId, LOGIN_FIRST_MARK + (int32_t)i))
        FrameSendMessage(mark, MARK_MSG_SET, (void *)(uintptr_t)!(m_flags >> i & 1), nullptr);
    Notify(m_frameId, STORE_FORM_NOTIFY_COMPLETE, m_flags == LOGIN_COMPLETE);
  }

  void Set(uint32_t bit, bool on) { m_flags = on ? m_flags | bit : m_flags & ~bit; }

  // The range test relies on the edits having the consecutive codes 2 to 6. The opt-in box lies
  // outside it, as it has no part in completeness.
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (n->notifyId != CTL_EDIT_NOTIFY_CHANGED || n->childCode < LOGIN_NAME ||
        n->childCode > LOGIN_EXTRA2)
      return;
    if (n->childCode == LOGIN_NAME) {
      char16_t name[13];
      StoreFormGetText(m_frameId, LOGIN_NAME, name, 13);
      Set(LOGIN_NAME_OK, StoreAccountNameValid(name));
    } else if (n->childCode == LOGIN_PASSWORD || n->childCode == LOGIN_AGAIN) {
      // Both edits are read whichever one changed, because validity depends on the pair.
      char16_t password[17], again[17];
      StoreFormGetText(m_frameId, LOGIN_PASSWORD, password, 17);
      StoreFormGetText(m_frameId, LOGIN_AGAIN, again, 17);
      Set(LOGIN_PASSWORD_OK, StorePasswordValid(password, again));
      // explicit_bzero is used because a compiler may drop a plain memset of buffers that are not
      // read again, which would leave the passwords on the stack.
      explicit_bzero(password, sizeof(password));
      explicit_bzero(again, sizeof(again));
    } else {
      // The small buffers hold at most three characters and one character before the terminator,
      // so the check sees just the start of each text.
      char16_t text1[4], text2[2];
      StoreFormGetText(m_frameId, LOGIN_EXTRA1, text1, 4);
      StoreFormGetText(m_frameId, LOGIN_EXTRA2, text2, 2);
      Set(LOGIN_EXTRA_OK, StoreExtraTextsValid(text1, text2));
    }
    Report();
  }

  // Writes the login part of the record and leaves the personal details untouched. The wipe must
  // follow the copies, and the Report after it withdraws the completeness, since the password bit
  // is now clear.
  void Fill(StoreAccountForm *form) {
    StoreFormGetText(m_frameId, LOGIN_NAME, form->accountName, 36);
    StoreFormGetText(m_frameId, LOGIN_PASSWORD, form->password, 16);
    StoreFormGetText(m_frameId, LOGIN_EXTRA1, form->freeText1, 256);
    StoreFormGetText(m_frameId, LOGIN_EXTRA2, form->freeText2, 32);
    form->optIn = Checked(m_frameId, LOGIN_OPT_IN) ? 1 : 0;
    // Sent once: a further request needs the passwords typed again.
    WipePasswords();
    Report();
  }

  void OnEnable(uintptr_t enabled) override {
    if (!enabled)
      WipePasswords();
  }

  void OnLayout(const FrameLayoutRec *layout) override { Stack(m_frameId, layout, 1, 13); }

  uint32_t m_flags = 0;
};

// A fill message without a record is still answered with 1, but then the passwords are not wiped.
int32_t StoreCreateLoginProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param && hdr->msgId == STORE_PAGE_MSG_FILL) {
    if (extra)
      UiCtlInstance<CStoreCreateLoginPage>(hdr)->Fill((StoreAccountForm *)extra);
    return 1;
  }
  return UiCtlInstanceProc<CStoreCreateLoginPage>(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// New account: personal details

class CStoreCreateNewPage : public CUiWindow {
public:
  // Builds the children first and applies visibility and the first report last, since both look
  // the children up by code.
  void OnCreate(void *) override {
    Background(m_frameId);
    static const uint32_t LABELS[][2] = {{36097, 0x8000}, {34871, 0x8000}, {40398, 0},
                                         {34873, 0},      {34875, 0x8000}, {36096, 0x8001}};
    for (uint32_t i = 0; i < std::size(LABELS); ++i)
      StoreFormText(m_frameId, 17 + (int32_t)i, LABELS[i][1], LABELS[i][0]);
    static const struct {
      int32_t code;
      uint32_t frameStyle, style, text, chars;
    } EDITS[] = {
        {NEW_FIRST, 0, 0x20000, 34867, 28},   {NEW_LAST, 0, 0x20000, 34868, 28},
        {NEW_LINE1, 0, 0x20000, 34872, 32},   {NEW_LINE2, 0, 0x20000, 1, 32},
        {NEW_CITY, 0, 0x20000, 36095, 28},    {NEW_POSTAL, 0, 0, 34887, 12},
        {NEW_STATE_TEXT, 1, 0x20000, 40399, 32}, {NEW_PHONE, 0, 0, 34874, 18},
        {NEW_EMAIL, 0, 0, 34876, 50},
    };
    for (const auto &e : EDITS)
      StoreFormEdit(m_frameId, e.code, e.frameStyle, e.style, e.text, e.chars);
    StoreFormShow(m_frameId, NEW_STATE_TEXT, false);
    Button(m_frameId, NEW_CHOICE, 0x40000, 420);
    Button(m_frameId, NEW_CHOICE2, 0x40000, 421);
    static const uint32_t MARKS[] = {41043, 44248, 41046, 41045, 41044};
    for (uint32_t i = 0; i < std::size(MARKS); ++i)
      FrameCreate(m_frameId, 0, NEW_FIRST_MARK + (int32_t)i, StoreErrorNoticeProc,
                  (void *)(uintptr_t)MARKS[i], nullptr);

    if (uint32_t list = StoreFormDropList(m_frameId, NEW_COUNTRY, 0x1300)) {
      StoreFormFillCountries(list, true);
      CtlDropListSetSelection(list, 0);
    }
    // The item values are the month numbers 1 to 12. CheckBirth reads 0 as nothing chosen, so no
    // item may have that value; the same holds for the day and year lists.
    if (uint32_t list = StoreFormDropList(m_frameId, NEW_MONTH, 0))
      for (uint32_t m = 1; m <= 12; ++m)
        CtlDropListAddItem(list, TextEncodeId(ConstTimeGetMonthName(m, 0)), m);
    if (uint32_t list = StoreFormDropList(m_frameId, NEW_DAY, 0))
      for (uint32_t d = 1; d <= 31; ++d) {
        char16_t digits[24];
        StoreFormNumber(d, digits);
        CtlDropListAddItem(list, TextEncodeIdArgs(TEXT_DAY, TEXT_PARAM_LITERAL_FIRST, digits, 0), d);
      }
    uint32_t year, month, day;
    StoreFormToday(&year, &month, &day);
    // Offers the years in which a person of the minimum age can be born: with today in 2020 the
    // last is 2007. Adding to y instead of subtracting from year avoids an unsigned wrap. Someone
    // born late in that last year may still be too young, which CheckBirth decides.
    if (uint32_t list = StoreFormDropList(m_frameId, NEW_YEAR, 0))
      for (uint32_t y = FIRST_BIRTH_YEAR; y + STORE_MIN_AGE <= year; ++y) {
        char16_t digits[24];
        StoreFormNumber(y, digits);
        CtlDropListAddItem(list, TextEncodeIdArgs(TEXT_YEAR, TEXT_PARAM_LITERAL_FIRST, digits, 0), y);
      }
    if (uint32_t list = StoreFormDropList(m_frameId, NEW_STATE, 0x1301)) {
      StoreFormFillStates(list);
      CtlDropListSetSelection(list, 1);
    }
    FrameRegisterMessage(m_frameId, UI_WINDOW_MSG_LANGUAGE);
    ApplyVisibility();
    Report();
  }

  uint32_t ListValue(int32_t code) const { return StoreFormListValue(m_frameId, code); }


  // The state list and its label are for the United States alone, and the free state text appears
  // only when the state "Ot" is chosen there. Call this before CheckAddress, which requires the
  // state text depending on whether it is shown.
  void ApplyVisibility() {
    bool us = SameCode(m_country, u"US");
    StoreFormShow(m_frameId, NEW_STATE, us);
    StoreFormEnable(m_frameId, NEW_STATE, us);
    StoreFormShow(m_frameId, NEW_STATE_LABEL, us);
    StoreFormShow(m_frameId, NEW_STATE_TEXT, us && SameCode(m_state, u"Ot"));
    FrameInvalidateLayout(m_frameId);
  }

  void Set(uint32_t bit, bool on) { m_flags = on ? m_flags | bit : m_flags & ~bit; }

  // Needs the first line, city, postal code and a real country; "__" counts as none. The second
  // address line is optional, and the state text is required only while it is shown.
  void CheckAddress() {
    Set(NEW_ADDRESS, StoreFormTextLength(m_frameId, NEW_LINE1) &&
                         StoreFormTextLength(m_frameId, NEW_CITY) &&
                         StoreFormTextLength(m_frameId, NEW_POSTAL) &&
                         (!StoreFormIsShown(m_frameId, NEW_STATE_TEXT) ||
                          StoreFormTextLength(m_frameId, NEW_STATE_TEXT)) &&
                         m_country && !SameCode(m_country, u"__"));
  }

  // Takes today's date anew at each check. All three parts must be chosen and the age in whole
  // years must reach 13: for a birth on 15 June 2007 the check fails on 14 June 2020 and passes a
  // day later.
  void CheckBirth() {
    uint32_t year = ListValue(NEW_YEAR), month = ListValue(NEW_MONTH), day = ListValue(NEW_DAY);
    uint32_t nowYear, nowMonth, nowDay;
    StoreFormToday(&nowYear, &nowMonth, &nowDay);
    Set(NEW_BIRTH, year && month && day &&
                       StoreAgeYears(year, month, day, nowYear, nowMonth, nowDay) >= STORE_MIN_AGE);
  }

  // Sends each mark the inverse of its bit: flags 0x1b lack bit 2, so the address mark alone is
  // flagged.
  void Report() {
    for (uint32_t i = 0; i < 5; ++i)
      if (uint32_t mark = FrameGetChild(m_frameId, NEW_FIRST_MARK + (int32_t)i))
        FrameSendMessage(mark, MARK_MSG_SET, (void *)(uintptr_t)!(m_flags >> i & 1), nullptr);
    Notify(m_frameId, STORE_FORM_NOTIFY_COMPLETE, m_flags == NEW_COMPLETE);
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    // The lists and the edits are both handled under this one id; other notifications are ignored.
    if (n->notifyId != 6)
      return;
    switch (n->childCode) {
      case NEW_COUNTRY:
        // The code must be stored before ApplyVisibility, which compares it, and the address check
        // comes last because it depends on what is then shown.
        m_country = StoreFormCountryCode(FrameGetChild(m_frameId, NEW_COUNTRY), false);
        ApplyVisibility();
        CheckAddress();
        break;
      case NEW_STATE:
        m_state = StoreFormCountryCode(FrameGetChild(m_frameId, NEW_STATE), true);
        ApplyVisibility();
        CheckAddress();
        break;
      case NEW_MONTH:
      case NEW_DAY:
      case NEW_YEAR:
        CheckBirth();
        CheckAddress();
        break;
      case NEW_FIRST:
      case NEW_LAST:
        Set(NEW_NAMES, StoreFormTextLength(m_frameId, NEW_FIRST) &&
                           StoreFormTextLength(m_frameId, NEW_LAST));
        break;
      case NEW_LINE1:
      case NEW_LINE2:
      case NEW_CITY:
      case NEW_POSTAL:
      case NEW_STATE_TEXT:
        CheckAddress();
        break;
      case NEW_PHONE: {
        char16_t phone[21];
        StoreFormGetText(m_frameId, NEW_PHONE, phone, 21);
        // Writes the cleaned text back only when a character was dropped. Should that raise
        // another change notification, the second pass finds nothing to drop, so it cannot repeat
        // endlessly.
        if (StorePhoneClean(phone))
          if (uint32_t edit = FrameGetChild(m_frameId, NEW_PHONE))
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, phone, nullptr);
        // Counts digits in the cleaned text; eight are too few, nine are enough.
        Set(NEW_PHONE_OK, StorePhoneDigits(phone) >= 9);
        break;
      }
      case NEW_EMAIL: {
        char16_t email[65];
        StoreFormGetText(m_frameId, NEW_EMAIL, email, 65);
        Set(NEW_EMAIL_OK, StoreEmailValid(email));
        break;
      }
      // Children without a check, such as the choice buttons, cause no report.
      default:
        return;
    }
    Report();
  }

  // Nothing is wiped on disabling, as this page has no password fields.
  void OnEnable(uintptr_t enabled) override {
    if (enabled)
      ApplyVisibility();
  }

  // Passes the stored codes by address, so the rebuild can update them together with the two
  // lists.
  void OnLanguageChange(const void *) override {
    StoreFormRebuildAddress(FrameGetChild(m_frameId, NEW_COUNTRY),
                            FrameGetChild(m_frameId, NEW_STATE), &m_country, &m_state);
  }

  // Writes the personal details only; the account name, password, free texts and opt-in come from
  // the login fields page. Unlike there, nothing is cleared, so the page can be asked again.
  void Fill(StoreAccountForm *form) {
    form->birthYear = ListValue(NEW_YEAR);
    form->birthMonth = ListValue(NEW_MONTH);
    form->birthDay = ListValue(NEW_DAY);
    form->choice = Checked(m_frameId, NEW_CHOICE) ? 1 : 0;
    StoreFormGetText(m_frameId, NEW_FIRST, form->firstName, 28);
    StoreFormGetText(m_frameId, NEW_LAST, form->lastName, 28);
    StoreFormGetText(m_frameId, NEW_LINE1, form->addressLine1, 32);
    StoreFormGetText(m_frameId, NEW_LINE2, form->addressLine2, 32);
    StoreFormGetText(m_frameId, NEW_CITY, form->city, 28);
    bool us = SameCode(m_country, u"US");
    // Outside the United States, or with no state chosen, the code sent is "Ot". The state text is
    // copied only while its field is shown; otherwise the record keeps what it held.
    StoreFormPut(form->stateCode, 32, us && m_state ? m_state : u"Ot");
    if (StoreFormIsShown(m_frameId, NEW_STATE_TEXT))
      StoreFormGetText(m_frameId, NEW_STATE_TEXT, form->stateText, 32);
    StoreFormPut(form->countryCode, 28, m_country);
    StoreFormGetText(m_frameId, NEW_POSTAL, form->postalCode, 12);
    StoreFormGetText(m_frameId, NEW_PHONE, form->phone, 20);
    StoreFormGetText(m_frameId, NEW_EMAIL, form->email, 64);
  }

  // Names and address on the left; birth date, phone, e-mail and the
  // choice on the right; the requirement marks along the bottom right.
  void OnLayout(const FrameLayoutRec *layout) override {
    // The bare numbers in both arrays are labels, each placed directly above the fields it heads:
    // 17 the country, 18 the birth date, 20 the phone, 21 the e-mail and 19 the choice. Here the
    // array order sets the position, not the code.
    static const int32_t LEFT[] = {NEW_FIRST, NEW_LAST,  17,        NEW_COUNTRY, NEW_STATE_LABEL,
                                   NEW_STATE, NEW_LINE1, NEW_LINE2, NEW_CITY,    NEW_POSTAL,
                                   NEW_STATE_TEXT};
    static const int32_t RIGHT[] = {18, NEW_MONTH, NEW_DAY, NEW_YEAR, 20, NEW_PHONE,
                                    21, NEW_EMAIL, 19, NEW_CHOICE, NEW_CHOICE2};
    const float w = layout->clientWidth, h = layout->clientHeight;
    const float gap = FrameGetFontHeight(m_frameId);
    // Two equal columns with one font height between them: a width of 620 and a gap of 20 give 300
    // each, the right one starting at 320.
    const float half = (w - gap) / 2;
    StoreFormStack(m_frameId, LEFT, (uint32_t)std::size(LEFT), 0, half, h);
    StoreFormStack(m_frameId, RIGHT, (uint32_t)std::size(RIGHT), half + gap, half, h);
    float x = w;
    // Goes from the last mark to the first, moving left from the right edge by each measured
    // width, so the marks read in code order. With a width of 600 and marks 40 wide, the last
    // starts at 560 and the first at 400.
    for (int32_t code = NEW_FIRST_MARK + 4; code >= NEW_FIRST_MARK; --code)
      if (uint32_t mark = FrameGetChild(m_frameId, code)) {
        FramePoint size = {};
        FrameMeasure(&size, mark, {w, h});
        x -= size.x;
        FrameSetRect(mark, {x, 0}, size);
      }
    if (uint32_t back = FrameGetChild(m_frameId, 0))
      FrameSetRect(back, {0, 0}, {w, h});
  }

  // Codes of the chosen country and state, null at first. The page does not own the texts they
  // point to and does not free them.
  const char16_t *m_country = nullptr;
  const char16_t *m_state = nullptr;
  uint32_t m_flags = 0;
};

// Catches the fill message only when a page object exists; a null record is answered with 1 and
// nothing is written.
int32_t StoreCreateNewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param && hdr->msgId == STORE_PAGE_MSG_FILL) {
    if (extra)
      UiCtlInstance<CStoreCreateNewPage>(hdr)->Fill((StoreAccountForm *)extra);
    return 1;
  }
  return UiCtlInstanceProc<CStoreCreateNewPage>(hdr, param, extra);
}
