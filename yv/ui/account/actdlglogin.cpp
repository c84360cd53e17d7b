// The login dialog and the re-authentication dialog.
#include "yv/ui/account/actdlglogin.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : int32_t {
  CHILD_CONTAINER = 1,
  CHILD_BTN_LOGIN = 2,
  CHILD_BTN_CREATE = 3,
  CHILD_TERRITORY = 4,
  CHILD_TXT_TERRITORY = 5,
  CHILD_BTN_FORGOT = 6,
  CHILD_URL_SUPPORT = 8,
  CHILD_BTN_NET_DIAG = 9,
  // This box is shown over a dialog that is already usable again, so closing it just destroys it.
  CHILD_ERROR_BOX = 10,
  // Its existence is the sign that a login is running; several handlers test for it and there is
  // no separate flag.
  CHILD_NET_WAIT = 11,
  // The dialog stays disabled behind this box, and closing it is what brings the fields back.
  CHILD_ERROR_BOX_CLOSE = 12,
};

enum : uint32_t {
  TEXT_LOGIN = 173,
  TEXT_CREATE = 174,
  TEXT_FORGOT = 177,
  TEXT_NET_DIAG = 82770,
  TEXT_TERRITORY = 47364,
  TEXT_BAD_ACCOUNT = 1276,
  URL_FORGOT = 11,
  URL_SUPPORT = 13,
  ERROR_KIND_LOGIN = 14,
  RESULT_CANCELLED = 1,
  RESULT_SESSION_ENDED = 8,
  // This result is shown to the player under the code 247 instead of its own.
  RESULT_NO_ACCESS = 3039,
  RESULT_NO_ACCESS_SHOWN = 247,
  LANGUAGE_CHINESE_SIMPLIFIED = 7,
  TEXT_BTN_COLOR = 0xFFFFEAB8,
  TEXT_BTN_HOVER = 0xFFFFF5DF,
  STYLE_BTN_LOGIN = 0x224002,
  TIMER_FOCUS = 1,
};

struct LoginDlgState {
  // The last value from GC_EVENT_EMAIL_STATUS, zero until one arrives. A successful login passes
  // it on.
  uint32_t emailStatus;
  // Held in the record because the logged-in notification refers to it, not to the event's own
  // data.
  uint8_t result[LOGIN_RESULT_BYTES];
  LoginDlgLoggedIn loggedIn;
};

uint32_t Child(uint32_t dlg, int32_t code) {
  return FrameGetChild(dlg, code);
}

uint32_t Container(uint32_t dlg) {
  return Child(dlg, CHILD_CONTAINER);
}

// The answer stays 0 when there is no container or it does not reply, which leaves the login
// button off.
bool ContainerCanLogin(uint32_t dlg) {
  uint32_t can = 0;
  if (uint32_t container = Container(dlg))
    FrameSendMessage(container, LOGIN_CTL_CAN_LOGIN, nullptr, &can);
  return can != 0;
}

// Sends a message that needs no parameter and no result; does nothing if the container does not
// exist.
void SendContainer(uint32_t dlg, uint32_t msg) {
  if (uint32_t container = Container(dlg))
    FrameSendMessage(container, msg, nullptr, nullptr);
}

void UpdateLoginButton(uint32_t dlg) {
  if (uint32_t button = Child(dlg, CHILD_BTN_LOGIN))
    FrameEnable(button, ContainerCanLogin(dlg));
}

uint32_t MakeTextButton(uint32_t dlg, int32_t code, uint32_t textId, const char16_t *name) {
  uint32_t button = FrameCreate(dlg, 0, code, CtlTextBtnProc, nullptr, name);
  CtlTextBtnSetCodedText(button, TextEncodeId(textId));
  CtlTextBtnSetColor(button, TEXT_BTN_COLOR);
  CtlTextBtnSetHoverColor(button, TEXT_BTN_HOVER);
  return button;
}

// Which login territory the field starts with, and whether the player may
// choose one, for the text language.
void UpdateTerritory(uint32_t dlg) {
  const ActServices &svc = ActSvc();
  uint32_t language = svc.textLanguage();
  int32_t territory;
  // Simplified Chinese settles the territory by itself. Otherwise the client's answer counts, and
  // anything but 5 or 6 is taken as 7.
  if (language == LANGUAGE_CHINESE_SIMPLIFIED) {
    territory = 5;
  } else {
    territory = svc.gcQueryTerritory();
    if (territory != 5 && territory != 6)
      territory = 7;
  }
  // The fields and the drop list count from 0: territory 7 is index 0, 5 is index 1 and 6 is index
  // 2. Both get the same index so that they agree from the start.
  uint32_t index = territory == 5 ? 1 : territory == 6 ? 2 : 0;
  if (uint32_t container = Container(dlg))
    FrameSendMessage(container, LOGIN_CTL_SET_TERRITORY, (void *)(uintptr_t)index, nullptr);
  uint32_t drop = Child(dlg, CHILD_TERRITORY);
  if (drop)
    FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(uintptr_t)index, nullptr);
  // The choice is shown for an installation of territory 5 or 6, or for simplified Chinese. When
  // it is hidden, the index set above still applies.
  int32_t installed = svc.installTerritory();
  bool show = installed == 5 || installed == 6 || language == LANGUAGE_CHINESE_SIMPLIFIED;
  if (drop)
    FrameShow(drop, show);
  if (uint32_t txt = Child(dlg, CHILD_TXT_TERRITORY))
    FrameShow(txt, show);
}

// The dialog's design when the data's form file has none.
const FrameFormControl FORM[] = {
    {CHILD_CONTAINER, 10, 28, 320, 140, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_TXT_TERRITORY, 20, 174, 100, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_TERRITORY, 130, 172, 190, 22, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_BTN_LOGIN, 110, 202, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_BTN_CREATE, 20, 238, 140, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_BTN_FORGOT, 180, 238, 140, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_URL_SUPPORT, 20, 260, 140, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_BTN_NET_DIAG, 180, 260, 140, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
};

// Builds the children, then fills in the territory and applies the form. The container comes first
// because it takes the starting names; UpdateTerritory comes after both the container and the drop
// list, since it looks them up and skips what it does not find.
void Create(uint32_t dlg) {
  const ActServices &svc = ActSvc();
  const char16_t *account = u"", *character = u"";
  // Stored names are used only while the player's preference to keep them is on; otherwise both
  // start empty.
  if (svc.prefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS)) {
    account = svc.prefGetString(ACT_PREF_STRING_EMAIL);
    character = svc.prefGetString(ACT_PREF_STRING_SECURITY_CHARACTER);
  }
  // Each non-empty option replaces its own value alone. With a stored account and just the
  // character option given, the account stays the stored one and the character is the option's.
  const char16_t *option = svc.option(ACT_OPTION_EMAIL);
  if (option && option[0])
    account = option;
  option = svc.option(ACT_OPTION_CHARACTER);
  if (option && option[0])
    character = option;
  LoginCtlCreate create = {account, character};
  uint32_t container = FrameCreate(dlg, 0, CHILD_CONTAINER, LoginPagesProc, &create, u"Login");
  FrameSetZOrder(container, -1);

  uint32_t login = FrameCreate(dlg, STYLE_BTN_LOGIN, CHILD_BTN_LOGIN, UiCtlBtnProc, nullptr,
                               u"BtnLogin");
  CtlBtnSetCodedText(login, TextEncodeId(TEXT_LOGIN));
  FrameSetTextStyle(login, 1);
  MakeTextButton(dlg, CHILD_BTN_CREATE, TEXT_CREATE, u"BtnCreate");

  uint32_t drop = FrameCreate(dlg, 0, CHILD_TERRITORY, UiCtlDropListProc, nullptr, u"DrpTerritory");
  static const uint32_t ITEMS[3] = {47369, 47368, 47759};
  for (uint32_t i = 0; i < 3; ++i) {
    // Each item carries its index as data. OnChildNotify reads that number back and sends it to
    // the container as the territory.
    CtlDropListAdd add = {TextEncodeId(ITEMS[i]), i};
    FrameSendMessage(drop, CTL_DROPLIST_MSG_ADD_ITEM, &add, nullptr);
  }
  float maxHeight = 100.0f;
  FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_MAX_HEIGHT, &maxHeight, nullptr);
  FrameSetZOrder(drop, 1);
  uint32_t txt = FrameCreate(dlg, 0, CHILD_TXT_TERRITORY, CtlTextProc, nullptr, u"TxtTerritory");
  CtlTextSetCodedText(txt, TextEncodeId(TEXT_TERRITORY));
  FrameSetZOrder(txt, 1);

  MakeTextButton(dlg, CHILD_BTN_FORGOT, TEXT_FORGOT, u"BtnForgot");
  // The support link shows its own address.
  uint32_t url = FrameCreate(dlg, 0, CHILD_URL_SUPPORT, CtlTextBtnProc, nullptr, u"UrlSupport");
  CtlTextBtnSetColor(url, TEXT_BTN_COLOR);
  CtlTextBtnSetHoverColor(url, TEXT_BTN_HOVER);
  char address[256] = {};
  ActSvc().urlText(URL_SUPPORT, sizeof address, address);
  char16_t wide[256] = {};
  // Going through uint8_t keeps bytes from 0x80 up positive: 0xE9 becomes 0x00E9 and not 0xFFE9.
  // Stopping at 255 leaves the last element zero as the terminator.
  for (uint32_t i = 0; address[i] && i < 255; ++i)
    wide[i] = (char16_t)(uint8_t)address[i];
  CtlTextBtnSetText(url, wide, 255);
  MakeTextButton(dlg, CHILD_BTN_NET_DIAG, TEXT_NET_DIAG, u"BtnNetDiag");

  UpdateTerritory(dlg);
  FrameSetFormFromMemory(dlg, u"ActDlgLogin", 340, 290, sizeof FORM / sizeof FORM[0], FORM);
  // A language change arrives as this message, and the territory is worked out again then.
  FrameRegisterMessage(dlg, FRAME_MSG_UI_SCALE);
}

// Gives the dialog back after a login that did not succeed. The dialog and the container are
// enabled separately because StartLogin disables both. The password is cleared, so it has to be
// entered again, and the container chooses the field that gets the focus.
void Reenable(uint32_t dlg) {
  FrameEnable(dlg, true);
  if (uint32_t container = Container(dlg))
    FrameEnable(container, true);
  UpdateLoginButton(dlg);
  SendContainer(dlg, LOGIN_CTL_CLEAR_PASSWORD);
  SendContainer(dlg, LOGIN_CTL_FOCUS);
}

// Starts a login with the names from the fields. A null password means the typed one; any other
// replaces it, which lets LOGIN_DLG_MSG_LOGIN supply its own. The dialog stays disabled until the
// result arrives or the player closes the error box for an unacceptable name.
void StartLogin(uint32_t dlg, const char16_t *password) {
  const ActServices &svc = ActSvc();
  // One login at a time: a request while one runs is dropped.
  if (Child(dlg, CHILD_NET_WAIT))
    return;
  FrameEnable(dlg, false);
  if (uint32_t container = Container(dlg))
    FrameEnable(container, false);

  LoginCredentials credentials;
  // The structure is wiped before it is filled, and again on both ways out, so the password does
  // not stay behind on the stack.
  LoginCredentialsWipe(&credentials);
  if (uint32_t container = Container(dlg))
    FrameSendMessage(container, LOGIN_CTL_GET_CREDENTIALS, &credentials, nullptr);
  if (password) {
    size_t n = 0;
    // Copies at most LOGIN_PASSWORD_CHARS - 1 characters, which leaves room for the terminator; a
    // longer password is cut off there.
    for (; password[n] && n < LOGIN_PASSWORD_CHARS - 1; ++n)
      credentials.password[n] = password[n];
    credentials.password[n] = 0;
  }

  // A non-zero answer rejects the name before anything is sent. No wait frame exists yet, so
  // closing the box below goes through Reenable and the player can correct the name.
  if (svc.nameFilterAccount(credentials.account) != 0) {
    // The box shows markup: the name is shown as typed.
    TArray<char16_t> shown;
    uint32_t box = svc.errorBoxText(
        dlg, CHILD_ERROR_BOX_CLOSE,
        TextEncodeIdArgs(TEXT_BAD_ACCOUNT, TEXT_PARAM_LITERAL_FIRST,
                         TextEscapeMarkup(&shown, credentials.account), 0),
        true);
    if (box)
      FrameSetSize(box, {500, 500});
    LoginCredentialsWipe(&credentials);
    return;
  }

  // The wait frame and the event registration come before gcLogin, so the dialog is already
  // listening when the client reports a result.
  FrameCreate(dlg, 0, CHILD_NET_WAIT, svc.netWaitProc, nullptr, nullptr);
  FrameRegisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  svc.friendListClear();
  svc.gcLogin(credentials.account, credentials.password, svc.option(ACT_OPTION_CHARACTER), u"");
  // gcLogin was given pointers into this structure, so it must take what it needs during the call.
  LoginCredentialsWipe(&credentials);
}

// Ends the running login and acts on its result. Success goes to the parent, a cancelled login
// returns straight to the fields, and other codes open an error box. Where the box is
// CHILD_ERROR_BOX_CLOSE, the dialog stays disabled until the player closes it.
void OnLoginResult(uint32_t dlg, LoginDlgState *state, const uint8_t *block, uint32_t bytes) {
  const ActServices &svc = ActSvc();
  // Removed before anything is enabled again, because the focus, show and enable handlers hold
  // back while this child exists.
  if (uint32_t wait = Child(dlg, CHILD_NET_WAIT))
    FrameDestroy(wait);
  FrameUnregisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  // A short block from the client reads as zeros past its end.
  memset(state->result, 0, sizeof state->result);
  // Copies no more than the record holds; extra bytes of a longer block are ignored.
  memcpy(state->result, block, bytes < LOGIN_RESULT_BYTES ? bytes : LOGIN_RESULT_BYTES);
  uint32_t code;
  // The first four bytes of the block are the result code. They are copied because a byte array
  // need not be aligned for a 32-bit read.
  memcpy(&code, state->result, 4);
  if (code)
    LogMsgA(1, "OnAccountLogin err=%u", code);

  switch (code) {
    case 0: {
      if (svc.prefGetFlag(ACT_PREF_FLAG_EMAIL_ADDRESS)) {
        // Both buffers have one character more than is copied, so a name that fills its field is
        // still terminated. The 40 bytes below are 20 characters of two bytes.
        char16_t account[LOGIN_ACCOUNT_CHARS + 1] = {};
        char16_t character[21] = {};
        memcpy(account, state->result + LOGIN_RESULT_ACCOUNT, LOGIN_ACCOUNT_CHARS * 2);
        memcpy(character, state->result + LOGIN_RESULT_SECURITY_CHARACTER, 40);
        svc.prefSetString(ACT_PREF_STRING_EMAIL, account);
        svc.prefSetString(ACT_PREF_STRING_SECURITY_CHARACTER, character);
      } else {
        // With the preference off, names stored earlier are erased, so the next dialog starts
        // empty.
        svc.prefSetString(ACT_PREF_STRING_EMAIL, u"");
        svc.prefSetString(ACT_PREF_STRING_SECURITY_CHARACTER, u"");
      }
      // Kept in the record, not in a local, so what the parent receives stays valid as long as
      // this dialog does.
      state->loggedIn = {state->result, state->emailStatus};
      FrameNotifyParent(dlg, LOGIN_DLG_NOTIFY_LOGGED_IN, &state->loggedIn, nullptr);
      break;
    }
    case RESULT_CANCELLED:
      Reenable(dlg);
      break;
    case RESULT_NO_ACCESS: {
      // The code is replaced in a copy, so the record keeps the real one. Reenable runs at once
      // here, which is why this box uses the id that needs no further work on closing.
      uint8_t copy[LOGIN_RESULT_BYTES];
      memcpy(copy, state->result, sizeof copy);
      uint32_t shown = RESULT_NO_ACCESS_SHOWN;
      memcpy(copy, &shown, 4);
      svc.errorBoxForLogin(dlg, CHILD_ERROR_BOX, ERROR_KIND_LOGIN, copy);
      Reenable(dlg);
      break;
    }
    case RESULT_SESSION_ENDED:
      // Logs the client out first, then shows the error like any other code.
      svc.gcLogout();
      [[fallthrough]];
    default:
      svc.errorBoxForLogin(dlg, CHILD_ERROR_BOX_CLOSE, ERROR_KIND_LOGIN, state->result);
      break;
  }
}

// Passes on the client events this dialog knows. They arrive only between the start of a login and
// its result, while the raw event message is registered.
void OnClientEvent(uint32_t dlg, LoginDlgState *state, const FrameRawEventRec *rec) {
  ActClientEvent event;
  if (!ActReadClientEvent(rec, &event))
    return;
  uint32_t word = event.Word();
  switch (event.code) {
    case GC_EVENT_LOGIN_RESULT:
      OnLoginResult(dlg, state, event.data, event.bytes);
      break;
    case GC_EVENT_EMAIL_STATUS:
      // Only remembered here; the login result that follows reads it.
      state->emailStatus = word;
      break;
    case GC_EVENT_SECONDARY_AUTH:
      FrameNotifyParent(dlg, LOGIN_DLG_NOTIFY_SECONDARY_AUTH, (void *)(uintptr_t)word, nullptr);
      break;
  }
}

// Handles what the children report. Each case also checks the notification id, because a child may
// send others.
void OnChildNotify(uint32_t dlg, const FrameNotifyRec *rec) {
  const ActServices &svc = ActSvc();
  switch (rec->childCode) {
    case CHILD_CONTAINER:
      if (rec->notifyId == LOGIN_CTL_NOTIFY_CHANGED) {
        // The container puts its answer into a: non-null means the fields are complete enough to
        // log in.
        if (uint32_t button = Child(dlg, CHILD_BTN_LOGIN))
          FrameEnable(button, rec->a != nullptr);
      }
      break;
    case CHILD_BTN_LOGIN:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        StartLogin(dlg, nullptr);
      break;
    case CHILD_BTN_CREATE:
      if (rec->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
        FrameNotifyParent(dlg, LOGIN_DLG_NOTIFY_CREATE_ACCOUNT, nullptr, nullptr);
      break;
    case CHILD_BTN_FORGOT:
      if (rec->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
        svc.openUrl(URL_FORGOT);
      break;
    case CHILD_URL_SUPPORT:
      if (rec->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
        svc.openUrl(URL_SUPPORT);
      break;
    case CHILD_BTN_NET_DIAG:
      if (rec->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
        svc.runNetDiag();
      break;
    case CHILD_TERRITORY:
      if (rec->notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
        // The selected index goes in and the item's data comes back in the second member. A value
        // outside the known territories is not passed on.
        CtlDropListData data = {(uint32_t)(uintptr_t)rec->a, 0};
        FrameSendMessage(rec->childId, CTL_DROPLIST_MSG_GET_ITEM_DATA, &data, nullptr);
        if (data.data < LOGIN_TERRITORIES) {
          if (uint32_t container = Container(dlg))
            FrameSendMessage(container, LOGIN_CTL_SET_TERRITORY, (void *)(uintptr_t)data.data,
                             nullptr);
        }
      }
      break;
    case CHILD_NET_WAIT:
      // The player asks to cancel. The wait frame is disabled so that the request is made once,
      // but it stays, and the dialog with it, until the client reports a login result.
      if (rec->notifyId == 7) {
        svc.gcCancel(1);
        FrameEnable(rec->childId, false);
      }
      break;
    case CHILD_ERROR_BOX:
      if (rec->notifyId == 6)
        FrameDestroy(rec->childId);
      break;
    case CHILD_ERROR_BOX_CLOSE:
      // The error has been read: the box goes first, then the fields come back with an empty
      // password.
      if (rec->notifyId == 6) {
        FrameDestroy(rec->childId);
        Reenable(dlg);
      }
      break;
  }
}

// True for the scope itself and for anything below it; frame 0, meaning no focus, is outside.
bool InsideOf(uint32_t scope, uint32_t frame) {
  return frame && (frame == scope || FrameIsAncestor(scope, frame));
}

}  // namespace

// The dialog's message handler. Messages that leave the switch by break still reach the default
// handler; the LOGIN_DLG_MSG requests are answered here with 1.
int32_t ActDlgLoginProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      if (auto *state = CtlRecordCreate<LoginDlgState>(hdr)) {
        // The record starts as zeros before any child is created, so the email status reads 0
        // until the client sends one.
        memset(state, 0, sizeof *state);
        Create(dlg);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<LoginDlgState>(hdr);
      break;
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_SHOW:
      // While a login runs the fields are left alone: no focus change, no clearing.
      if (Child(dlg, CHILD_NET_WAIT))
        break;
      // A non-null param means shown or focused. Otherwise, hiding clears the password at once,
      // while losing the focus only sets a timer that decides later.
      if (param) {
        // The dialog default hands the focus to the first field; the
        // password field wants it when a name is known.
        int32_t result = FrameDefProc(hdr, param, extra);
        SendContainer(dlg, LOGIN_CTL_FOCUS);
        UpdateLoginButton(dlg);
        return result;
      } else if (hdr->msgId == FRAME_MSG_SHOW) {
        SendContainer(dlg, LOGIN_CTL_CLEAR_PASSWORD);
      } else {
        // The focus often moves on to one of the fields; look once it settled.
        FrameSetTimer(dlg, TIMER_FOCUS, 0);
      }
      break;
    case FRAME_MSG_TIMER:
      if (((const FrameTimerMsg *)param)->timerId == TIMER_FOCUS) {
        // Stopped on its first tick, so each loss of focus is looked at once.
        FrameKillTimer(dlg, TIMER_FOCUS);
        // Moving from the account to the password field keeps the focus inside the dialog, and the
        // password stays. It is cleared when the focus has really left and no login is running.
        if (!InsideOf(dlg, FrameGetFocus()) && !Child(dlg, CHILD_NET_WAIT))
          SendContainer(dlg, LOGIN_CTL_CLEAR_PASSWORD);
      }
      break;
    case FRAME_MSG_ENABLE:
      // Enabled again by the login frame after a step was declined: the
      // fields come back and the password starts empty.
      if (param && !Child(dlg, CHILD_NET_WAIT)) {
        if (uint32_t container = Container(dlg)) {
          FrameEnable(container, true);
          SendContainer(dlg, LOGIN_CTL_CLEAR_PASSWORD);
        }
        UpdateLoginButton(dlg);
      }
      break;
    case FRAME_MSG_UI_SCALE:
      UpdateTerritory(dlg);
      break;
    case FRAME_MSG_RAW_EVENT:
      if (auto *state = CtlRecordGet<LoginDlgState>(hdr))
        OnClientEvent(dlg, state, (const FrameRawEventRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      OnChildNotify(dlg, (const FrameNotifyRec *)param);
      break;
    case LOGIN_DLG_MSG_LOGIN:
      // param is the password to use, or null for the typed one.
      StartLogin(dlg, (const char16_t *)param);
      return 1;
    case LOGIN_DLG_MSG_CLEAR_ALL:
      SendContainer(dlg, LOGIN_CTL_CLEAR_ALL);
      return 1;
    case LOGIN_DLG_MSG_CLEAR_PASSWORD:
      SendContainer(dlg, LOGIN_CTL_CLEAR_PASSWORD);
      return 1;
    case LOGIN_DLG_MSG_GET_CREDENTIALS:
      // param is the caller's credentials structure, filled by the container. Without a container
      // it stays as the caller set it.
      if (uint32_t container = Container(dlg))
        FrameSendMessage(container, LOGIN_CTL_GET_CREDENTIALS, param, nullptr);
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// Re-authentication

namespace {

enum : int32_t {
  AUTH_TXT_TITLE = 0,
  AUTH_CTL_LOGIN = 1,
  AUTH_BTN_LOGIN = 2,
  AUTH_BTN_CANCEL = 3,
  AUTH_NET_WAIT = 4,
  // The error boxes have separate ids so that the handler for closing them can tell which error it
  // was and where the focus belongs.
  AUTH_ERROR_PASSWORD = 5,
  AUTH_ERROR_NO_ACCESS = 6,
  AUTH_ERROR = 7,
};

enum : uint32_t {
  TEXT_AUTH_TITLE = 343,
  TEXT_AUTH_LOGIN = 344,
  TEXT_AUTH_CANCEL = 345,
  RESULT_BAD_PASSWORD = 11,
  STYLE_BTN_CANCEL = 0x222000,
};

const FrameFormControl AUTH_FORM[] = {
    {AUTH_TXT_TITLE, 10, 10, 320, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {AUTH_CTL_LOGIN, 10, 34, 320, 140, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {AUTH_BTN_LOGIN, 40, 184, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {AUTH_BTN_CANCEL, 180, 184, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
};

// Builds the dialog around the same login fields as the login dialog, filled with the account the
// client is logged in with, so that the player has mainly the password to enter.
void AuthCreate(uint32_t dlg) {
  const ActServices &svc = ActSvc();
  uint32_t title = FrameCreate(dlg, 0, AUTH_TXT_TITLE, CtlTextProc, nullptr, u"TxtTitle");
  CtlTextSetCodedText(title, TextEncodeId(TEXT_AUTH_TITLE));
  FrameSetTextStyle(title, 1);

  char16_t account[LOGIN_ACCOUNT_CHARS + 1] = {};
  // Room for 20 characters and a terminator; both ways of filling it stop at 20.
  char16_t character[21] = {};
  svc.gcGetAccountName(account, LOGIN_ACCOUNT_CHARS);
  svc.currentCharacter(character, 20);
  // The current character is preferred. Without one, the name stored at the last login is used,
  // and it may be missing or empty too.
  if (!character[0]) {
    const char16_t *stored = svc.prefGetString(ACT_PREF_STRING_SECURITY_CHARACTER);
    for (uint32_t i = 0; stored && stored[i] && i < 20; ++i)
      character[i] = stored[i];
  }
  LoginCtlCreate create = {account, character};
  // The field style differs by the bit 0x2000, which is set when a character name is known.
  uint32_t style = character[0] ? 0x7000 : 0x5000;
  FrameCreate(dlg, style, AUTH_CTL_LOGIN, LoginPagesProc, &create, u"CtlLogin");

  uint32_t login =
      FrameCreate(dlg, STYLE_BTN_LOGIN, AUTH_BTN_LOGIN, UiCtlBtnProc, nullptr, u"BtnLogin");
  CtlBtnSetCodedText(login, TextEncodeId(TEXT_AUTH_LOGIN));
  uint32_t cancel =
      FrameCreate(dlg, STYLE_BTN_CANCEL, AUTH_BTN_CANCEL, UiCtlBtnProc, nullptr, u"BtnCancel");
  CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_AUTH_CANCEL));
  FrameSetFormFromMemory(dlg, u"ActDlgAuth", 340, 222, sizeof AUTH_FORM / sizeof AUTH_FORM[0],
                         AUTH_FORM);
}

// Sends the entered credentials to the client. As in StartLogin, the wait frame and the event
// registration are in place before the call, and the structure is wiped before and after use. Only
// the dialog frame itself is disabled here, not the fields separately.
void AuthLogin(uint32_t dlg) {
  LoginCredentials credentials;
  LoginCredentialsWipe(&credentials);
  if (uint32_t ctl = Child(dlg, AUTH_CTL_LOGIN))
    FrameSendMessage(ctl, LOGIN_CTL_GET_CREDENTIALS, &credentials, nullptr);
  FrameCreate(dlg, 0, AUTH_NET_WAIT, ActSvc().netWaitProc, nullptr, nullptr);
  FrameRegisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  FrameEnable(dlg, false);
  ActSvc().gcLogin(credentials.account, credentials.password, nullptr, u"");
  LoginCredentialsWipe(&credentials);
}

// Waits for the login result and ignores other client events, leaving the wait frame in place. The
// result then ends the wait, and its code decides between telling the parent, returning to the
// fields and showing an error.
void AuthOnResult(uint32_t dlg, const FrameRawEventRec *rec) {
  ActClientEvent event;
  if (!ActReadClientEvent(rec, &event) || event.code != GC_EVENT_LOGIN_RESULT)
    return;
  const ActServices &svc = ActSvc();
  // A short block reads as zeros past its end.
  uint8_t block[LOGIN_RESULT_BYTES] = {};
  // The copy is limited to the local block, so a longer one loses its tail.
  memcpy(block, event.data, event.bytes < sizeof block ? event.bytes : sizeof block);
  if (uint32_t wait = Child(dlg, AUTH_NET_WAIT))
    FrameDestroy(wait);
  FrameUnregisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  uint32_t code;
  memcpy(&code, block, 4);
  switch (code) {
    case 0:
      // Tells the parent that the player has been confirmed; the cancel button sends 7 instead.
      FrameNotifyParent(dlg, 6, nullptr, nullptr);
      break;
    case RESULT_CANCELLED:
      // No box is shown for a cancelled attempt, so the dialog is enabled right here.
      FrameEnable(dlg, true);
      break;
    case RESULT_BAD_PASSWORD:
      svc.errorBoxForLogin(dlg, AUTH_ERROR_PASSWORD, ERROR_KIND_LOGIN, block);
      break;
    case RESULT_NO_ACCESS: {
      uint32_t shown = RESULT_NO_ACCESS_SHOWN;
      // The local block can be changed directly, since nothing reads the original code after this.
      memcpy(block, &shown, 4);
      svc.errorBoxForLogin(dlg, AUTH_ERROR_NO_ACCESS, ERROR_KIND_LOGIN, block);
      break;
    }
    case RESULT_SESSION_ENDED:
      svc.gcLogout();
      [[fallthrough]];
    default:
      svc.errorBoxForLogin(dlg, AUTH_ERROR, ERROR_KIND_LOGIN, block);
      break;
  }
}

}  // namespace

// The handler of the re-authentication dialog. It keeps no record of its own: whether a login is
// running and which error is open show in its children.
int32_t ActDlgAuthProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->style |= 0x30;
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      AuthCreate(dlg);
      break;
    case FRAME_MSG_RAW_EVENT:
      AuthOnResult(dlg, (const FrameRawEventRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      switch (rec->childCode) {
        case AUTH_CTL_LOGIN:
          // The button follows the fields: a non-null a means they can log in.
          if (rec->notifyId == LOGIN_CTL_NOTIFY_CHANGED)
            FrameEnable(Child(dlg, AUTH_BTN_LOGIN), rec->a != nullptr);
          break;
        case AUTH_BTN_LOGIN:
          if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
            AuthLogin(dlg);
          break;
        case AUTH_BTN_CANCEL:
          if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotifyParent(dlg, 7, nullptr, nullptr);
          break;
        case AUTH_NET_WAIT:
          // Cancelling is asked for once. The dialog itself stays disabled until the login result
          // comes in.
          if (rec->notifyId == 7) {
            ActSvc().gcCancel(1);
            FrameEnable(rec->childId, false);
          }
          break;
        case AUTH_ERROR_PASSWORD:
        case AUTH_ERROR_NO_ACCESS:
        case AUTH_ERROR:
          // Closing an error gives the dialog back. After a wrong password the fields choose the
          // focus, after a general error it goes to the account, and after the no-access error it
          // is not moved.
          if (rec->notifyId == 6) {
            FrameDestroy(rec->childId);
            FrameEnable(dlg, true);
            if (uint32_t ctl = Child(dlg, AUTH_CTL_LOGIN)) {
              FrameEnable(ctl, true);
              if (rec->childCode == AUTH_ERROR_PASSWORD)
                FrameSendMessage(ctl, LOGIN_CTL_FOCUS, nullptr, nullptr);
              else if (rec->childCode == AUTH_ERROR)
                FrameSendMessage(ctl, LOGIN_CTL_FOCUS_ACCOUNT, nullptr, nullptr);
            }
          }
          break;
      }
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}
