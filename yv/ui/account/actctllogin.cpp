// The legacy login control and its page container.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/ui/account/actdlglogin.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

// A code has to be unique only among the children of one parent, which is why 0 can serve three
// times here.
enum : int32_t {
  CHILD_TXT_ACCOUNT = 0,
  CHILD_EDIT_ACCOUNT = 1,
  CHILD_REMEMBER = 2,
  CHILD_TXT_PASSWORD = 3,
  CHILD_EDIT_PASSWORD = 4,
  CHILD_SUFFIX = 0,  // of the account field
  CHILD_PAGES = 0,   // of the container
};

enum : uint32_t {
  TEXT_ACCOUNT = 171,
  TEXT_PASSWORD = 172,
  TEXT_REMEMBER = 175,
  TEXT_PAGE = 89218,
  STYLE_PAGE_MASK = 0x17000,
  SUFFIX_COLOR = 0x60FFFFFF,
  TIMER_FOCUS = 1,
  // The account field's own messages.
  ACCOUNT_MSG_READ = 82,          // param: AccountRead *
  ACCOUNT_MSG_SET_TERRITORY = 83,  // param: the territory
  ACCOUNT_MSG_UPDATE = 84,        // after a change of the text
  LANGUAGE_KOREAN = 1,
  LANGUAGE_CHINESE_TRADITIONAL = 6,
  LANGUAGE_JAPANESE = 8,
};

// The control's design when the data's form file has none.
const FrameFormControl FORM[] = {
    {CHILD_TXT_ACCOUNT, 10, 6, 280, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_EDIT_ACCOUNT, 10, 24, 280, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_TXT_PASSWORD, 10, 52, 280, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_EDIT_PASSWORD, 10, 70, 280, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_REMEMBER, 10, 98, 280, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
};

// The size counts characters, the terminator included. The buffer belongs to the sender of
// ACCOUNT_MSG_READ and is filled during the send.
struct AccountRead {
  uint32_t size;
  char16_t *buffer;
};

// ---------------------------------------------------------------------------
// Account field: an edit with the account-name suffix after its text

struct AccountField {
  // Set through ACCOUNT_MSG_SET_TERRITORY. A value of 1 or 2 decides the suffix before the text
  // language is looked at.
  uint32_t territory = LOGIN_TERRITORY_NONE;
};

// Puts the label 4 units right of the measured text: text 80 wide places it at x = 84, and an
// empty field at x = 4. Its width is fixed at 200 and its height follows the edit's desired
// height.
void SuffixPlace(uint32_t edit, uint32_t label) {
  char16_t text[LOGIN_ACCOUNT_CHARS + 1];
  CtlEditGetText(edit, LOGIN_ACCOUNT_CHARS + 1, text);
  float size[2] = {};
  uint32_t len = 0;
  while (text[len])
    ++len;
  // Without a font (no display yet) the label starts at the left.
  if (len && FrameGetFontHeight(edit) > 0) {
    FrameRect bounds = {0, 0, 4096, 256};
    FrameMeasureText(size, edit, text, len, &bounds, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
  }
  FramePoint desired = {};
  FrameGetDesiredSize(&desired, edit);
  FrameSetRect(label, {size[0] + 4, 0}, {200, desired.y});
}

// Brings the suffix label into line with the typed text and the territory by creating, rewriting,
// moving or destroying it. The label's user data holds the kind it shows, and ReadField relies on
// that to append the same suffix. With force the text is written again even when the kind is
// unchanged.
void SuffixUpdate(uint32_t edit, AccountField *field, bool force) {
  char16_t text[LOGIN_ACCOUNT_CHARS + 1];
  CtlEditGetText(edit, LOGIN_ACCOUNT_CHARS + 1, text);
  uint32_t label = FrameGetChild(edit, CHILD_SUFFIX);
  uint32_t kind = LOGIN_SUFFIX_NONE;
  // A typed address needs no suffix.
  if (std::u16string_view(text).find(u'@') == std::u16string_view::npos)
    kind = LoginCtlSuffixKind(field->territory, ActSvc().textLanguage(),
                              ActSvc().gcQueryTerritory());
  // Destroying the label also stops ReadField from appending a suffix, so a name typed with its
  // own '@' is read back exactly as typed.
  if (kind == LOGIN_SUFFIX_NONE) {
    if (label)
      FrameDestroy(label);
    return;
  }
  if (!label) {
    label = FrameCreate(edit, 0x20100, CHILD_SUFFIX, CtlTextProc, nullptr, nullptr);
    CtlTextSetColor(label, SUFFIX_COLOR);
    // The kind cannot be LOGIN_SUFFIX_NONE at this point, so this mark makes the comparison below
    // fail and the new label get its text.
    FrameSetUserData(label, LOGIN_SUFFIX_NONE);
  }
  if (FrameGetUserData(label) != kind || force) {
    CtlTextSetText(label, LoginCtlSuffixText(kind));
    FrameSetUserData(label, kind);
  }
  // Runs even when the kind is unchanged, because each typed character moves the end of the text.
  SuffixPlace(edit, label);
}

// Returns the full account name: "tester" with a label of kind 1 gives "tester@north". A name too
// long for the buffer is cut and still terminated, so a size of 8 gives "tester@". With a size of
// 0 nothing is written.
void ReadField(uint32_t edit, const AccountRead *read) {
  if (!read->size)
    return;
  char16_t text[LOGIN_ACCOUNT_CHARS + 1];
  CtlEditGetText(edit, LOGIN_ACCOUNT_CHARS + 1, text);
  std::u16string name(text);
  if (uint32_t label = FrameGetChild(edit, CHILD_SUFFIX)) {
    if (const char16_t *suffix = LoginCtlSuffixText(FrameGetUserData(label)))
      name += suffix;
  }
  uint32_t n = (uint32_t)std::min<size_t>(name.size(), read->size - 1);
  memcpy(read->buffer, name.data(), n * sizeof(char16_t));
  read->buffer[n] = 0;
}

// Sits on top of the ordinary edit as an added class. It answers the three ACCOUNT_MSG messages
// itself with 1 and lets everything else go on to FrameDefProc, so the field otherwise behaves
// like a plain edit.
int32_t LoginAccountEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t edit = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      CtlRecordCreate<AccountField>(hdr);
      FrameRegisterMessage(edit, FRAME_MSG_UI_SCALE);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AccountField>(hdr);
      break;
    case ACCOUNT_MSG_READ:
      ReadField(edit, (const AccountRead *)param);
      return 1;
    case ACCOUNT_MSG_SET_TERRITORY: {
      uint32_t territory = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(territory < LOGIN_TERRITORIES, "territory < LOGIN_TERRITORIES");
      if (auto *field = CtlRecordGet<AccountField>(hdr)) {
        field->territory = territory;
        // Forced, so the label is rewritten even if the new territory leads to the same kind.
        SuffixUpdate(edit, field, true);
      }
      return 1;
    }
    case ACCOUNT_MSG_UPDATE:
      if (auto *field = CtlRecordGet<AccountField>(hdr))
        SuffixUpdate(edit, field, false);
      return 1;
    case CTL_EDIT_MSG_SET_TEXT: {
      // The edit has to take the new text first, since SuffixUpdate reads it back to choose and
      // place the suffix.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (auto *field = CtlRecordGet<AccountField>(hdr))
        SuffixUpdate(edit, field, false);
      return result;
    }
    // The text measures differently at another scale, so the label has to move although its kind
    // stays the same.
    case FRAME_MSG_UI_SCALE:
      if (auto *field = CtlRecordGet<AccountField>(hdr))
        SuffixUpdate(edit, field, false);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Legacy control

uint32_t Field(uint32_t ctl, int32_t code) {
  return FrameGetChild(ctl, code);
}

// Reads through the field's own message instead of CtlEditGetText, so the name comes with the
// suffix the user sees. The buffer is terminated first, which leaves an empty string when the
// field does not exist; size must therefore be at least 1.
void ReadAccount(uint32_t ctl, char16_t *buffer, uint32_t size) {
  buffer[0] = 0;
  if (uint32_t edit = Field(ctl, CHILD_EDIT_ACCOUNT)) {
    AccountRead read = {size, buffer};
    FrameSendMessage(edit, ACCOUNT_MSG_READ, &read, nullptr);
  }
}

// A password is needed unless the account name holds a backslash: "tester" with an empty password
// gives false, while "north\tester" with an empty password gives true.
bool CanLogin(uint32_t ctl) {
  char16_t account[LOGIN_ACCOUNT_CHARS + 1];
  ReadAccount(ctl, account, LOGIN_ACCOUNT_CHARS + 1);
  if (!account[0])
    return false;
  uint32_t password = Field(ctl, CHILD_EDIT_PASSWORD);
  return (password && CtlEditGetTextLength(password) > 0) ||
         std::u16string_view(account).find(u'\\') != std::u16string_view::npos;
}

// The answer travels as 0 or 1 in the notification's pointer argument, so the receiver must not
// dereference it.
void NotifyCanLogin(uint32_t ctl) {
  FrameNotifyParent(ctl, LOGIN_CTL_NOTIFY_CHANGED, (void *)(uintptr_t)CanLogin(ctl), nullptr);
}

// Goes to the password when the account is already filled in or cannot be typed into, and
// otherwise to the account. The length counts only the edit's own text, not the suffix label.
void Focus(uint32_t ctl) {
  uint32_t account = Field(ctl, CHILD_EDIT_ACCOUNT);
  bool named = account && CtlEditGetTextLength(account) > 0;
  bool locked = !account || !FrameIsEnabled(account);
  FrameSetFocus(Field(ctl, named || locked ? CHILD_EDIT_PASSWORD : CHILD_EDIT_ACCOUNT));
}

// Tells the parent afterwards, because emptying the password can change the answer of CanLogin.
void ClearPassword(uint32_t ctl) {
  if (uint32_t password = Field(ctl, CHILD_EDIT_PASSWORD))
    CtlEditSetText(password, u"");
  NotifyCanLogin(ctl);
}

// Lower-cases the typed name and marks the characters an account name
// may not hold.
void MarkAccount(uint32_t edit) {
  char16_t text[LOGIN_ACCOUNT_CHARS + 1];
  CtlEditGetText(edit, LOGIN_ACCOUNT_CHARS + 1, text);
  bool changed = false;
  // One flag for each character before the terminator; 1 marks a character that nameCharAllowed
  // refuses.
  uint32_t flags[LOGIN_ACCOUNT_CHARS];
  uint32_t n = 0;
  for (; text[n]; ++n) {
    // Only the ASCII capitals are changed, so 'T' becomes 't' and other letters stay as typed.
    // This comes before the check below, which therefore judges the lower-case character.
    if (text[n] >= u'A' && text[n] <= u'Z') {
      text[n] = (char16_t)(text[n] - u'A' + u'a');
      changed = true;
    }
    flags[n] = ActSvc().nameCharAllowed(text[n]) ? 0 : 1;
  }
  // The text is written back only when a letter really changed, because doing so puts the caret at
  // the end.
  if (changed) {
    uint32_t length = CtlEditGetTextLength(edit);
    CtlEditSetText(edit, text);
    CtlEditSetSelection(edit, length, length);
  }
  // Sent after any rewrite of the text, so the flags are set on the text that stays in the field.
  // The flags array lives only until this function returns.
  CtlEditCharAttributes attributes = {n, flags};
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES, &attributes, nullptr);
  FrameSendMessage(edit, ACCOUNT_MSG_UPDATE, nullptr, nullptr);
}

// The dialog the control sits in: the focus may move anywhere inside it
// without the password being cleared.
uint32_t Scope(uint32_t ctl) {
  for (uint32_t f = FrameGetParent(ctl); f; f = FrameGetParent(f)) {
    if (FrameHasClass(f, ActDlgLoginProc) || FrameHasClass(f, ActDlgAuthProc))
      return f;
  }
  // Outside both dialogs the control is its own scope, so moving the focus out of it clears the
  // password.
  return ctl;
}

// Builds the labels and fields, then sets the initial focus. A null create, or one with a null or
// empty account, starts with an empty account field that has the focus.
void CreateControl(uint32_t ctl, uint32_t style, const LoginCtlCreate *create) {
  FrameSetMouseFlags(ctl, 0, 0xFFFFFFFF);
  uint32_t txt = FrameCreate(ctl, 0x20000, CHILD_TXT_ACCOUNT, CtlTextProc, nullptr, u"TxtAccount");
  CtlTextSetCodedText(txt, TextEncodeId(TEXT_ACCOUNT));
  FrameSetTextStyle(txt, 8);

  uint32_t account =
      FrameCreate(ctl, 0, CHILD_EDIT_ACCOUNT, UiCtlEditProc, nullptr, u"EditAccount");
  // Has to come before the first ACCOUNT_MSG message, since this class is what answers them.
  FrameAddClass(account, LoginAccountEditProc, 0);
  // One more than LOGIN_ACCOUNT_CHARS, the same size as the local buffers the text is read into.
  FrameSendMessage(account, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(LOGIN_ACCOUNT_CHARS + 1),
                   nullptr);
  if (style & LOGIN_CTL_STYLE_ACCOUNT_LOCKED)
    FrameEnable(account, false);

  if (!(style & LOGIN_CTL_STYLE_NO_REMEMBER)) {
    uint32_t remember =
        FrameCreate(ctl, CTL_BTN_STYLE_TOGGLE, CHILD_REMEMBER, UiCtlBtnProc, nullptr, u"BtnRemember");
    CtlBtnSetCodedText(remember, TextEncodeId(TEXT_REMEMBER));
    CtlBtnSetChecked(remember, ActSvc().prefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS) != 0);
  }

  txt = FrameCreate(ctl, 0x20000, CHILD_TXT_PASSWORD, CtlTextProc, nullptr, u"TxtPassword");
  CtlTextSetCodedText(txt, TextEncodeId(TEXT_PASSWORD));
  FrameSetTextStyle(txt, 8);
  uint32_t password = FrameCreate(ctl, CTL_EDIT_STYLE_PASSWORD, CHILD_EDIT_PASSWORD, UiCtlEditProc,
                                  nullptr, u"EditPassword");
  FrameSendMessage(password, CTL_EDIT_MSG_SET_MAX_CHARS,
                   (void *)(uintptr_t)(LOGIN_PASSWORD_CHARS + 1), nullptr);

  // Shows the suffix on the still empty field. A preset account set below updates it again through
  // CTL_EDIT_MSG_SET_TEXT handling.
  FrameSendMessage(account, ACCOUNT_MSG_UPDATE, nullptr, nullptr);
  if (create && create->account && create->account[0]) {
    CtlEditSetText(account, create->account);
    FrameSetFocus(password);
  } else {
    FrameSetFocus(account);
  }
}

}  // namespace

// Typing in either field arrives as a child notification, is checked by MarkAccount if it was the
// account, and goes to the parent as LOGIN_CTL_NOTIFY_CHANGED with the CanLogin answer. The owner
// then drives the control through the LOGIN_CTL messages, which return 1 when handled.
int32_t ActCtlLoginProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t ctl = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // At creation param points to the caller's pointer, so it is followed once to reach the
      // LoginCtlCreate; both levels may be null.
      CreateControl(ctl, hdr->style, param ? *(const LoginCtlCreate *const *)param : nullptr);
      FrameSetFormFromMemory(ctl, u"ActCtlLogin", 300, 120, sizeof FORM / sizeof FORM[0], FORM);
      break;
    case FRAME_MSG_ENABLE:
      if (param) {
        // A locked account stays disabled when the rest is enabled again, and Focus then picks the
        // password.
        if (!(hdr->style & LOGIN_CTL_STYLE_ACCOUNT_LOCKED))
          FrameEnable(Field(ctl, CHILD_EDIT_ACCOUNT), true);
        FrameEnable(Field(ctl, CHILD_EDIT_PASSWORD), true);
        // Has to follow the enabling above, because Focus treats a disabled account field as
        // locked.
        Focus(ctl);
      } else if (uint32_t focus = FrameGetFocus(); focus && FrameIsAncestor(ctl, focus)) {
        FrameSetFocus(0);
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec->childCode == CHILD_EDIT_ACCOUNT || rec->childCode == CHILD_EDIT_PASSWORD) {
        if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
          if (rec->childCode == CHILD_EDIT_ACCOUNT)
            MarkAccount(rec->childId);
          NotifyCanLogin(ctl);
        } else if (rec->notifyId == CTL_EDIT_NOTIFY_TAB) {
          FrameSetFocus(Field(ctl, rec->childCode == CHILD_EDIT_ACCOUNT ? CHILD_EDIT_PASSWORD
                                                                          : CHILD_EDIT_ACCOUNT));
        } else if (rec->notifyId == CTL_EDIT_NOTIFY_FOCUS_LOST) {
          // Where the focus went is known once the move is over.
          FrameSetTimer(ctl, TIMER_FOCUS, 0);
        }
      } else if (rec->childCode == CHILD_REMEMBER && (rec->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                                                      rec->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
        // The preference is stored as soon as the button is toggled, whether or not a login
        // follows.
        ActSvc().prefSetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS, rec->notifyId == CTL_BTN_NOTIFY_CHECKED);
      }
      break;
    }
    case FRAME_MSG_TIMER:
      if (((const FrameTimerMsg *)param)->timerId == TIMER_FOCUS) {
        // Killed on its first tick, so each loss of focus leads to a single check.
        FrameKillTimer(ctl, TIMER_FOCUS);
        // The password survives while the focus is on the dialog or anything inside it, such as
        // another button. It is cleared when the focus is outside or nowhere.
        uint32_t scope = Scope(ctl), focus = FrameGetFocus();
        if (!focus || (focus != scope && !FrameIsAncestor(scope, focus)))
          ClearPassword(ctl);
      }
      break;
    case LOGIN_CTL_GET_CREDENTIALS: {
      auto *credentials = (LoginCredentials *)param;
      // Wiping first leaves empty strings for a field that does not exist and removes whatever an
      // earlier read left in the caller's struct.
      LoginCredentialsWipe(credentials);
      ReadAccount(ctl, credentials->account, LOGIN_ACCOUNT_CHARS);
      if (uint32_t password = Field(ctl, CHILD_EDIT_PASSWORD))
        CtlEditGetText(password, LOGIN_PASSWORD_CHARS, credentials->password);
      return 1;
    }
    case LOGIN_CTL_CLEAR_ALL:
      ClearPassword(ctl);
      CtlEditSetText(Field(ctl, CHILD_EDIT_ACCOUNT), u"");
      FrameSetFocus(Field(ctl, CHILD_EDIT_ACCOUNT));
      // ClearPassword has already notified, but at that time the account still held its text, so
      // the parent is told again.
      NotifyCanLogin(ctl);
      return 1;
    case LOGIN_CTL_CLEAR_PASSWORD:
      ClearPassword(ctl);
      return 1;
    case LOGIN_CTL_CAN_LOGIN:
      if (extra)
        *(uint32_t *)extra = CanLogin(ctl);
      return 1;
    case LOGIN_CTL_FOCUS_ACCOUNT:
      FrameSetFocus(Field(ctl, CHILD_EDIT_ACCOUNT));
      return 1;
    case LOGIN_CTL_FOCUS:
      Focus(ctl);
      return 1;
    case LOGIN_CTL_SET_TERRITORY:
      // The value passes through unchanged; the account field asserts that it is below
      // LOGIN_TERRITORIES.
      FrameSendMessage(Field(ctl, CHILD_EDIT_ACCOUNT), ACCOUNT_MSG_SET_TERRITORY, param, nullptr);
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Page container

namespace {

// Returns 0 while the page control does not exist, for instance before the container has handled
// its creation.
uint32_t CurrentPage(uint32_t container) {
  uint32_t pages = FrameGetChild(container, CHILD_PAGES);
  if (!pages)
    return 0;
  return CtlPageGetPageFrame(pages, CtlPageGetCurrentPage(pages));
}

}  // namespace

// Stands in for a bare login control: LOGIN_CTL messages go down to the current page and the
// page's notifications come up as the container's own. An owner can therefore use the same
// messages on either; without a page they return 0.
int32_t LoginPagesProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t container = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      void *create = param ? *(void **)param : nullptr;
      uint32_t pages = FrameCreate(container, 0x22300, CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
      // The page inherits only the style bits in STYLE_PAGE_MASK. The create pointer, already
      // followed once, is handed on for ActCtlLoginProc to receive.
      CtlPageItem item = {TextEncodeId(TEXT_PAGE), hdr->style & STYLE_PAGE_MASK, 0,
                          ActCtlLoginProc, create};
      CtlPageAddPage(pages, &item);
      CtlPageSelectPage(pages, 0);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec->childCode != CHILD_PAGES)
        break;
      if (rec->notifyId == CTL_PAGE_NOTIFY_SWITCHED) {
        uint32_t page = CtlPageGetPageFrame(rec->childId, (int32_t)(intptr_t)rec->a);
        if (page) {
          // Clearing comes before the question, so the state sent to the parent already counts the
          // emptied password.
          FrameSendMessage(page, LOGIN_CTL_CLEAR_PASSWORD, nullptr, nullptr);
          uint32_t can = 0;
          FrameSendMessage(page, LOGIN_CTL_CAN_LOGIN, nullptr, &can);
          FrameNotifyParent(container, LOGIN_CTL_NOTIFY_CHANGED, (void *)(uintptr_t)can, nullptr);
        }
      } else if (rec->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY) {
        auto *page = (const CtlPageNotify *)rec->a;
        // Ids up to 5 stop here; higher ones pass to the parent with the same id and first
        // argument.
        if (page && page->notifyId > 5)
          FrameNotifyParent(container, page->notifyId, page->a, nullptr);
      }
      break;
    }
    case FRAME_MSG_LAYOUT: {
      auto *layout = (const FrameLayoutRec *)param;
      if (uint32_t pages = FrameGetChild(container, CHILD_PAGES))
        FrameSetRect(pages, {0, 0}, {layout->clientWidth, layout->clientHeight});
      break;
    }
    default:
      // Forwarding goes by id range, so a new LOGIN_CTL message reaches the page only if its id
      // lies between these two.
      if (hdr->msgId >= LOGIN_CTL_GET_CREDENTIALS && hdr->msgId <= LOGIN_CTL_SET_TERRITORY) {
        uint32_t page = CurrentPage(container);
        return page ? FrameSendMessage(page, hdr->msgId, param, extra) : 0;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------

void LoginCredentialsWipe(LoginCredentials *credentials) {
  // Writing through volatile keeps the compiler from dropping the stores when the struct is not
  // read afterwards. The whole struct is cleared, not just the text up to each terminator.
  volatile char16_t *p = (volatile char16_t *)credentials;
  for (size_t i = 0; i < sizeof *credentials / sizeof(char16_t); ++i)
    p[i] = 0;
}

// The first match wins: the login territory, then the text language, then the queried territory.
// With loginTerritory 1 and Korean text the kind is 5; with neither of the first two matching,
// territory 3 gives 3, while 2 gives no suffix.
uint32_t LoginCtlSuffixKind(uint32_t loginTerritory, uint32_t textLanguage, int32_t territory) {
  if (loginTerritory == 2)
    return 6;
  if (loginTerritory == 1)
    return 5;
  if (textLanguage == LANGUAGE_KOREAN)
    return 1;
  if (textLanguage == LANGUAGE_CHINESE_TRADITIONAL)
    return 3;
  if (textLanguage == LANGUAGE_JAPANESE)
    return 4;
  if (territory == 1 || territory == 3 || territory == 4)
    return (uint32_t)territory;
  return LOGIN_SUFFIX_NONE;
}

// Returns a literal that the caller must not free, or null for a kind without a suffix, such as 2.
const char16_t *LoginCtlSuffixText(uint32_t kind) {
  switch (kind) {
    case 1: return u"@north";
    case 3: return u"@harbor";
    case 4: return u"@meadow";
    case 5: return u"@river";
    case 6: return u"@summit";
    default: return nullptr;
  }
}
