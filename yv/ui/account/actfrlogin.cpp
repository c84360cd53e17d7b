// The login frame.
#include "yv/ui/account/actfrlogin.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/account/actctlchangeemail.h"
#include "yv/ui/account/actdlgchooseacct.h"
#include "yv/ui/account/actdlgeula.h"
#include "yv/ui/account/actdlglogin.h"
#include "yv/ui/account/actdlgvalidationerror.h"
#include "yv/ui/account/actfrlogin_internal.h"
#include "yv/ui/account/actmatrixcard.h"
#include "yv/ui/account/actmotd.h"
#include "yv/ui/account/actwizcreate.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : int32_t {
  CHILD_BOTTOM_BAR = 0,
  CHILD_HIDE_UI = 1,
  CHILD_RATING = 2,
  CHILD_RATING_REASON = 3,
  CHILD_MOTD = 4,
  CHILD_OPTIONS = 5,
  CHILD_MSG_BOX = 6,
  CHILD_ERROR_BOX = 7,
  CHILD_RATING_TEXT = 9,
};
// Entry n of s_loginDialogs is child 10 + n, so Login, entry 1, is child 11. The fixed children
// must keep their codes below 10.
constexpr int32_t CHILD_DIALOG_FIRST = 10;

enum : uint32_t {
  TEXT_OPTIONS = 1345,
  TEXT_RATING = 73187,
  TEXT_EMAIL_CHANGED = 315,
  TEXT_UNVALIDATED = 338,
  TEXT_NONE = 100298,
  ERROR_KIND_MATRIX_CARD = 191,
  UI_MSG_OPEN_OPTIONS = 0x1000016d,
  LANGUAGE_KOREAN = 1,
  LANGUAGE_CHINESE_TRADITIONAL = 6,
  LANGUAGE_CHINESE_SIMPLIFIED = 7,
  MAIL_VALIDATION_RETURNED = 2,
  MAIL_VALIDATION_REJECTED = 3,
  ART_BACKGROUND_WIDE = 0x1F1001,   // 512 x 128
  ART_BACKGROUND_TALL = 0x1F1002,   // 512 x 256, for the Chinese titles
  ART_RATING_REASON = 0x1F1004,
};

struct DialogEntry {
  const char16_t *formName;
  uint32_t titleText;
  FrameProc proc;
};
// Indexed by the DLG_ values, so the order here must follow them, and the dialog rows of FORM keep
// the same order. The last entry has no form name and passes null to FrameCreate.
const DialogEntry s_loginDialogs[LOGIN_DIALOGS] = {
    {u"Eula", 292, ActDlgEulaProc},
    {u"Login", 173, ActDlgLoginProc},
    {u"MatrixCard", 58760, ActMatrixCardProc},
    {u"Rename", 311, ActCtlChangeEmailProc},
    {u"ValidationError", 333, ActDlgValidationErrorProc},
    {u"ChooseAccount", 1, ActDlgChooseAcctProc},
    {nullptr, 1, ActDlgSecondaryAuthProc},
};

// Holds the path text for one file ID. Used as a temporary inside a draw call, it lives until that
// full expression ends, which covers the call.
struct ArtPath {
  char16_t text[FILE_ID_PATH_CHARS];
  explicit ArtPath(uint32_t fileId) { FileIdToPath(fileId, text); }
};

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// The screen's design when the data's form file has none.
const FrameFormControl FORM[] = {
    {CHILD_BOTTOM_BAR, 0, 704, 1024, 64, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
    {CHILD_HIDE_UI, 16, 16, 32, 32, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_RATING, 16, 64, 64, 64, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_RATING_REASON, 88, 64, 200, 64, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_RATING_TEXT, 96, 72, 184, 48, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_MOTD, 16, 240, 280, 360, FORM_ANCHOR_LEFT, 0, 0},
    {CHILD_OPTIONS, 904, 16, 104, 28, FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {CHILD_DIALOG_FIRST + 0, 312, 200, 400, 360, 0, 0, 0},
    {CHILD_DIALOG_FIRST + 1, 342, 250, 340, 290, 0, 0, 0},
    {CHILD_DIALOG_FIRST + 2, 282, 184, 460, 400, 0, 0, 0},
    {CHILD_DIALOG_FIRST + 3, 342, 250, 340, 290, 0, 0, 0},
    {CHILD_DIALOG_FIRST + 4, 342, 250, 340, 290, 0, 0, 0},
    {CHILD_DIALOG_FIRST + 5, 342, 250, 340, 290, 0, 0, 0},
    {CHILD_DIALOG_FIRST + 6, 312, 284, 400, 200, 0, 0, 0},
};

// Lays out the children by the form. FORM is in 1024 by 768 design units with y counted down: the
// bottom bar at 704, 64 high, ends at 768. Callers run it after creating children so that the new
// ones get their place.
void ReapplyForm(uint32_t frame) {
  FrameSetFormFromMemory(frame, u"ActFrLogin", 1024, 768, sizeof FORM / sizeof FORM[0], FORM);
}

// For a dialog that has to exist, in practice the login dialog: Create opens it and later steps
// hide it without destroying it. Where a child may be absent use Child or DestroyChild, since this
// one asserts.
uint32_t GetDialog(uint32_t frame, uint32_t dialog) {
  uint32_t child = Child(frame, CHILD_DIALOG_FIRST + (int32_t)dialog);
  ASSERT_MSG(child, "GetDialog(frame, dialog)");
  return child;
}

// An absent child is accepted, so clean-up paths need not know what is open.
void DestroyChild(uint32_t frame, int32_t code) {
  if (uint32_t child = Child(frame, code))
    FrameDestroy(child);
}

void DestroyDialog(uint32_t frame, uint32_t dialog) {
  DestroyChild(frame, CHILD_DIALOG_FIRST + (int32_t)dialog);
}

void ShowMotd(uint32_t frame, bool show) {
  if (uint32_t motd = Child(frame, CHILD_MOTD))
    FrameShow(motd, show);
}

// The login dialog is hidden and not destroyed, because RestoreLogin looks it up with the
// asserting GetDialog when the player comes back.
void HideLoginAndMotd(uint32_t frame) {
  FrameShow(GetDialog(frame, DLG_LOGIN), false);
  ShowMotd(frame, false);
}

// A territory of -1 means the server has not named one, and the guess from the locale counts. With
// a locale rating of 1, territory -1 gives 1, but territory 0 gives 0.
int32_t RatingValue(const LoginFrameState *state) {
  return state->ratingTerritory == -1 ? state->localeRating : state->ratingTerritory;
}

// The end of a successful login, reached from CheckMatrixCard when no card is asked for, or from
// an accepted card answer. The parent gets pointers into the frame's state, so they are good no
// longer than this frame.
void NotifyLoggedIn(uint32_t frame, LoginFrameState *state) {
  FrameEnable(frame, false);
  state->loggedIn.loginResult = state->loginResult;
  FrameNotifyParent(frame, LOGIN_FRAME_NOTIFY_LOGGED_IN, &state->loggedIn, nullptr);
}

// ---------------------------------------------------------------------------
// Children

void CreateMotd(uint32_t frame) {
  uint32_t motd = FrameCreate(frame, 0, CHILD_MOTD, ActMotdProc, nullptr, u"Motd");
  // A code being asked for keeps the panel out of the way.
  if (Child(frame, CHILD_DIALOG_FIRST + (int32_t)DLG_SECONDARY_AUTH))
    FrameShow(motd, false);
}

int32_t RatingReasonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *draw = (const FrameDrawRec *)param;
    if (draw->dirtyLayers & 1) {
      const FrameRect &r = draw->clientRect;
      // The art reaches past the client area: 9 on the left and right, 10 and 3 on the other two
      // sides. A client area of 200 by 64 is drawn as 218 by 77.
      FrameContentAddArtGridThirds(hdr->frameId, FrameRect{r.x0 - 9, r.y0 - 10, r.x1 + 9, r.y1 + 3},
                                   ArtPath(ART_RATING_REASON).text, Coord2u(64, 64), 4, 0, 0,
                                   nullptr);
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Brings the rating frames in line with RatingValue. Value 1 has three frames, other values have
// none, so a change from 1 to 0 just removes them.
void UpdateRating(uint32_t frame, LoginFrameState *state) {
  int32_t value = RatingValue(state);
  uint32_t marks = Child(frame, CHILD_RATING);
  // The marks frame carries the value it was made for as user data, so a repeated territory event
  // rebuilds nothing.
  if (marks && (int32_t)FrameGetUserData(marks) == value)
    return;
  DestroyChild(frame, CHILD_RATING);
  DestroyChild(frame, CHILD_RATING_REASON);
  DestroyChild(frame, CHILD_RATING_TEXT);
  if (value == 1) {
    FrameCreate(frame, 0, CHILD_RATING_REASON, RatingReasonProc, nullptr, u"RatingKoreaReason");
    marks = FrameCreate(frame, 0, CHILD_RATING, CtlImgProc, nullptr, u"RatingKorea");
    FrameSetUserData(marks, 1);
    uint32_t text = FrameCreate(frame, 0x4000, CHILD_RATING_TEXT, CtlTextProc, nullptr,
                                u"RatingKoreaTxt");
    CtlTextSetCodedText(text, TextEncodeId(TEXT_RATING));
    CtlTextSetLayoutParam(text, 8);
    FrameSetTextStyle(text, 7);
  }
  ReapplyForm(frame);
}

// Returns the screen to the login dialog from whichever step was open. Callers destroy that step's
// dialog themselves, since this one just shows, enables and focuses the login dialog and shows the
// message panel.
void RestoreLogin(uint32_t frame) {
  uint32_t dialog = GetDialog(frame, DLG_LOGIN);
  FrameShow(dialog, true);
  FrameEnable(dialog, true);
  FrameSetFocus(dialog);
  ShowMotd(frame, true);
}

// For giving up after the login itself has succeeded, for example at the licence or the matrix
// card: the session has to be ended before the login dialog is offered again.
void Logout(uint32_t frame) {
  ActSvc().gcLogout();
  RestoreLogin(frame);
}

// The last check before NotifyLoggedIn; CheckEula leads here directly or once the licence is
// accepted. A zero flag in the login result means no card is asked for.
void CheckMatrixCard(uint32_t frame, LoginFrameState *state) {
  uint32_t flag;
  // The login result is a plain byte block, so words are copied out of it and not read through a
  // cast pointer, which could be misaligned.
  memcpy(&flag, state->loginResult + LOGIN_RESULT_MATRIX_FLAG, 4);
  if (!flag) {
    NotifyLoggedIn(frame, state);
    return;
  }
  HideLoginAndMotd(frame);
  // The dialog receives a pointer to these cells, so they are kept in the frame's state, which
  // outlives the dialog.
  memcpy(state->matrixCells, state->loginResult + LOGIN_RESULT_MATRIX_CELLS,
         sizeof state->matrixCells);
  LoginFrameOpenDialog(frame, DLG_MATRIX_CARD, state->matrixCells);
}

// The first check once the e-mail status is settled. It either opens the licence dialog and stops,
// to be resumed from OnChildNotify, or goes straight on to CheckMatrixCard. It reads
// state->loginResult, which must have been filled by the login dialog's notification.
void CheckEula(uint32_t frame, LoginFrameState *state) {
  int32_t territory = ActSvc().gcGetAccountTerritory();
  if (territory >= (int32_t)EULAS)
    LogMsgA(2, "No licence agreement for territory %d", territory);
  // An unknown territory (-1) gives version 0, and version 0 skips the licence.
  uint32_t version = territory == -1 ? 0 : ActSvc().eulaVersion(territory);
  uint32_t accepted;
  memcpy(&accepted, state->loginResult + LOGIN_RESULT_EULA_VERSION, 4);
  // The test is for a difference, not for a newer version: with version 3, an accepted 2 or 4
  // opens the dialog and an accepted 3 does not.
  if (version && version != accepted) {
    HideLoginAndMotd(frame);
    // A territory outside the table gives a null entry, so the dialog can be opened with a null
    // create parameter.
    const ConstEula *entry =
        territory >= 0 && territory < (int32_t)EULAS ? ConstEulaGet((uint32_t)territory) : nullptr;
    LoginFrameOpenDialog(frame, DLG_EULA, (void *)entry);
    return;
  }
  CheckMatrixCard(frame, state);
}

// Builds the screen. The login dialog has to be opened before RestoreLogin, which asserts that it
// exists, and the state must already be zeroed by the caller.
void Create(uint32_t frame, LoginFrameState *state) {
  const ActServices &svc = ActSvc();
  uint32_t hide = FrameCreate(frame, 0, CHILD_HIDE_UI, svc.hideUiProc, nullptr, u"HideUi");
  if (svc.prefGetFlag(ACT_PREF_FLAG_AUTO_HIDE_UI))
    CtlBtnSetChecked(hide, true);

  LoginFrameOpenDialog(frame, DLG_LOGIN, nullptr);

  uint32_t options = FrameCreate(frame, UI_BTN_STYLE_SKINNED, CHILD_OPTIONS, UiCtlBtnProc, nullptr,
                                 u"OptionsBtn");
  CtlBtnSetCodedText(options, TextEncodeId(TEXT_OPTIONS));
  uint32_t bar = FrameCreate(frame, 0, CHILD_BOTTOM_BAR, ActWizBottomBarProc, nullptr, u"BottomBar");
  FrameSetZOrder(bar, -1);

  // The zeroed state would read as territory 0, a real value that overrides the locale; -1 marks
  // it as unknown.
  state->ratingTerritory = -1;
  state->localeRating = svc.localeCountry() == 82 ? 1 : 0;
  // Registered before the query, so a territory that is not known yet can still arrive later as
  // GC_EVENT_TERRITORY. A known one is taken from the query at once.
  FrameRegisterMessage(frame, FRAME_MSG_RAW_EVENT);
  int32_t territory = svc.gcQueryTerritory();
  if (territory != -1)
    state->ratingTerritory = territory;
  UpdateRating(frame, state);
  state->emailStatus = 0;

  RestoreLogin(frame);
  // The message event also creates this panel, and a second child under the same code must not be
  // made.
  if (!Child(frame, CHILD_MOTD))
    CreateMotd(frame);
  // The earlier passes ran before the message panel could be created, so the form is applied once
  // more for it.
  ReapplyForm(frame);
  FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
}

// ---------------------------------------------------------------------------
// Notifications

void OpenChooseAccount(uint32_t frame) {
  // Both the login dialog's notification and the login result event lead here. The second one must
  // stop, because LoginFrameOpenDialog asserts that the dialog is not open yet.
  if (Child(frame, CHILD_DIALOG_FIRST + (int32_t)DLG_CHOOSE_ACCOUNT))
    return;
  HideLoginAndMotd(frame);
  DestroyDialog(frame, DLG_SECONDARY_AUTH);
  LoginFrameOpenDialog(frame, DLG_CHOOSE_ACCOUNT, nullptr);
}

void OnLoginDialogNotify(uint32_t frame, LoginFrameState *state, const FrameNotifyRec *rec) {
  switch (rec->notifyId) {
    case LOGIN_DLG_NOTIFY_LOGGED_IN: {
      auto *in = (const LoginDlgLoggedIn *)rec->a;
      // The checks that follow may run long after this notification has returned, when the player
      // closes a dialog, so the sender's block is copied into the state.
      memcpy(state->loginResult, in->loginResult, LOGIN_RESULT_BYTES);
      state->emailStatus = in->emailStatus;
      // A login that went through needs no code any more; the prompt is closed if it was open.
      DestroyDialog(frame, DLG_SECONDARY_AUTH);
      if (state->emailStatus == MAIL_VALIDATION_RETURNED ||
          state->emailStatus == MAIL_VALIDATION_REJECTED) {
        // The licence and card checks wait here: they run when the validation dialog reports
        // continue, or when the message box shown after a resend is closed.
        FrameShow(GetDialog(frame, DLG_LOGIN), false);
        LoginFrameOpenDialog(frame, DLG_VALIDATION_ERROR, rec->a);
      } else {
        CheckEula(frame, state);
      }
      break;
    }
    case LOGIN_DLG_NOTIFY_CREATE_ACCOUNT:
      // The rating value travels in the pointer argument itself; the parent must cast it back and
      // not follow it.
      FrameNotifyParent(frame, LOGIN_FRAME_NOTIFY_CREATE_ACCOUNT,
                        (void *)(intptr_t)RatingValue(state), nullptr);
      break;
    case LOGIN_DLG_NOTIFY_CHOOSE_ACCOUNT:
      OpenChooseAccount(frame);
      break;
    case LOGIN_DLG_NOTIFY_SECONDARY_AUTH:
      HideLoginAndMotd(frame);
      LoginFrameOpenDialog(frame, DLG_SECONDARY_AUTH, rec->a);
      break;
  }
}

// Moves the login from step to step as the children report. Notification numbers have no shared
// meaning: 6 accepts in the licence dialog but gives up in the matrix card dialog, where 7 carries
// the answer. Check the child's case before reusing a number.
void OnChildNotify(uint32_t frame, LoginFrameState *state, const FrameNotifyRec *rec) {
  const ActServices &svc = ActSvc();
  uint32_t id = rec->notifyId;
  switch (rec->childCode) {
    case CHILD_HIDE_UI:
      if (id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED)
        svc.prefSetFlag(ACT_PREF_FLAG_AUTO_HIDE_UI, id == CTL_BTN_NOTIFY_CHECKED);
      break;
    case CHILD_OPTIONS:
      if (id == CTL_BTN_NOTIFY_CLICK)
        svc.broadcast(UI_MSG_OPEN_OPTIONS);
      break;
    case CHILD_MSG_BOX:
      // This box is opened after a validation mail was sent. Closing it resumes the login with the
      // result still held in the state.
      if (id == 6) {
        DestroyChild(frame, CHILD_MSG_BOX);
        CheckEula(frame, state);
      }
      break;
    case CHILD_ERROR_BOX:
      // The box reports a refused matrix card. Closing it drops the card dialog as well and ends
      // the login, so there is no second try on the same card.
      if (id == 6) {
        DestroyChild(frame, CHILD_ERROR_BOX);
        DestroyDialog(frame, DLG_MATRIX_CARD);
        Logout(frame);
      }
      break;
    case CHILD_DIALOG_FIRST + (int32_t)DLG_EULA:
      if (id == 6) {
        // The value is packed into the pointer and cut to its low byte: 0x102 would be sent as 2.
        svc.gcAcceptEula((uint8_t)(uintptr_t)rec->a);
        // Closed before the next check, which may finish the login or open the matrix card dialog.
        DestroyDialog(frame, DLG_EULA);
        CheckMatrixCard(frame, state);
      } else if (id == 7) {
        DestroyDialog(frame, DLG_EULA);
        Logout(frame);
      }
      break;
    case CHILD_DIALOG_FIRST + (int32_t)DLG_LOGIN:
      OnLoginDialogNotify(frame, state, rec);
      break;
    case CHILD_DIALOG_FIRST + (int32_t)DLG_MATRIX_CARD:
      if (id == 7) {
        // The card stays disabled until GC_EVENT_MATRIX_CARD_RESULT arrives, so one answer is sent
        // at a time.
        svc.gcSendMatrixCardAnswer((const char16_t *)rec->a);
        FrameEnable(rec->childId, false);
      } else if (id == 6) {
        DestroyDialog(frame, DLG_MATRIX_CARD);
        Logout(frame);
      }
      break;
    case CHILD_DIALOG_FIRST + (int32_t)DLG_CHANGE_EMAIL:
      if (id == 6) {
        // a: the GC_EVENT_EMAIL_CHANGED record {result, old, new address}.
        const char16_t *old = nullptr, *changed = nullptr;
        // The old address starts at byte 4, after the result, and takes 64 units; the new one
        // therefore starts at byte 4 + 128 = 132. Both are still read after the dialog is
        // destroyed, so the record must not belong to the dialog.
        if (rec->a) {
          old = (const char16_t *)((const uint8_t *)rec->a + 4);
          changed = old + 64;
        }
        DestroyDialog(frame, DLG_CHANGE_EMAIL);
        svc.gcLogout();
        // The session used the old address, so the fields are emptied before the login dialog is
        // shown again.
        FrameSendMessage(GetDialog(frame, DLG_LOGIN), LOGIN_DLG_MSG_CLEAR_ALL, nullptr, nullptr);
        RestoreLogin(frame);
        // The box shows markup: the addresses are shown as typed.
        TArray<char16_t> oldShown, changedShown;
        svc.messageBox(frame, 0,
                       old ? TextEncodeIdArgs(TEXT_EMAIL_CHANGED, TEXT_PARAM_LITERAL_FIRST,
                                              TextEscapeMarkup(&oldShown, old),
                                              TEXT_PARAM_LITERAL_FIRST + 1,
                                              TextEscapeMarkup(&changedShown, changed), 0)
                           : TextEncodeId(TEXT_EMAIL_CHANGED));
      } else if (id == 7) {
        DestroyDialog(frame, DLG_CHANGE_EMAIL);
        Logout(frame);
      }
      break;
    case CHILD_DIALOG_FIRST + (int32_t)DLG_VALIDATION_ERROR:
      // The four choices, 6 to 9, close the dialog; the range test keeps other notifications from
      // closing it too.
      if (id < 6 || id > 9)
        break;
      DestroyDialog(frame, DLG_VALIDATION_ERROR);
      if (id == 6) {
        // Hidden already when the validation dialog was opened; hiding it again makes this branch
        // independent of that.
        FrameShow(GetDialog(frame, DLG_LOGIN), false);
        LoginFrameOpenDialog(frame, DLG_CHANGE_EMAIL, nullptr);
      } else if (id == 7) {
        Logout(frame);
      } else if (id == 8) {
        CheckEula(frame, state);
      } else {
        // The mail was sent. The login dialog returns to the screen behind the message box, and
        // the login goes on when that box is closed.
        RestoreLogin(frame);
        char16_t account[64];
        memcpy(account, state->loginResult + LOGIN_RESULT_ACCOUNT, sizeof account);
        // The block may hold 64 units without a terminator, and the escaping below reads up to a
        // zero.
        account[63] = 0;
        TArray<char16_t> shown;
        svc.messageBox(frame, CHILD_MSG_BOX,
                       TextEncodeIdArgs(TEXT_UNVALIDATED, TEXT_PARAM_LITERAL_FIRST,
                                        TextEscapeMarkup(&shown, account), 0));
      }
      break;
    case CHILD_DIALOG_FIRST + (int32_t)DLG_CHOOSE_ACCOUNT:
      if (id == 6) {
        // The choice is handed on before the dialog is destroyed, as the text may belong to it.
        svc.gcSelectGameAccount((const char16_t *)rec->a);
        DestroyDialog(frame, DLG_CHOOSE_ACCOUNT);
        RestoreLogin(frame);
      } else if (id == 7) {
        DestroyDialog(frame, DLG_CHOOSE_ACCOUNT);
        // The login is still waiting for a choice at this point, so it is cancelled; Logout is for
        // one that has completed.
        svc.gcCancel(1);
        RestoreLogin(frame);
      }
      break;
    case CHILD_DIALOG_FIRST + (int32_t)DLG_SECONDARY_AUTH:
      if (id == 6) {
        // As with the account choice, the login is still pending while the code is asked for,
        // hence a cancel and no logout.
        DestroyDialog(frame, DLG_SECONDARY_AUTH);
        svc.gcCancel(1);
        RestoreLogin(frame);
      }
      break;
  }
}

// Handles what the server sends while the screen is open. Events can arrive in any step, so the
// cases check that their child is there, or is not there yet, before acting.
void OnClientEvent(uint32_t frame, LoginFrameState *state, const FrameRawEventRec *rec) {
  ActClientEvent event;
  if (!ActReadClientEvent(rec, &event))
    return;
  uint32_t word = event.Word();
  switch (event.code) {
    case GC_EVENT_LOGIN_RESULT:
      // A portal login with several game accounts waits for the player's
      // choice.
      if (word && ActSvc().gameAccountCount() > 0)
        OpenChooseAccount(frame);
      break;
    case GC_EVENT_TERRITORY:
      // From now on the server's territory replaces the guess from the locale, even when it is 0.
      state->ratingTerritory = (int32_t)word;
      UpdateRating(frame, state);
      break;
    case GC_EVENT_MOTD:
      if (!Child(frame, CHILD_MOTD)) {
        CreateMotd(frame);
        ReapplyForm(frame);
      }
      break;
    case GC_EVENT_MATRIX_CARD_RESULT: {
      uint32_t card = Child(frame, CHILD_DIALOG_FIRST + (int32_t)DLG_MATRIX_CARD);
      if (!card)
        break;  // a late answer after the player gave up
      // Enabled again for either result, undoing the lock set when the answer was sent.
      FrameEnable(card, true);
      if (word) {
        uint8_t block[LOGIN_RESULT_BYTES] = {};
        // The error box takes a login result block; just its first word, the code, is filled in.
        memcpy(block, &word, 4);
        ActSvc().errorBoxForLogin(frame, CHILD_ERROR_BOX, ERROR_KIND_MATRIX_CARD, block);
      } else {
        FrameDestroy(card);
        NotifyLoggedIn(frame, state);
      }
      break;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

LoginBackground LoginFrameCalcBackground(float width, float height, uint32_t textLanguage,
                                         uint32_t osLanguage) {
  // Picks the title art and its place. One match among the text and system languages is enough,
  // and the traditional case is tested first: simplified text on a traditional system takes the
  // traditional offset of 0.
  LoginBackground bg = {ART_BACKGROUND_WIDE, 512, 128, -18, {}};
  if (textLanguage == LANGUAGE_CHINESE_TRADITIONAL || osLanguage == LANGUAGE_CHINESE_TRADITIONAL)
    bg = {ART_BACKGROUND_TALL, 512, 256, 0, {}};
  else if (textLanguage == LANGUAGE_CHINESE_SIMPLIFIED || osLanguage == LANGUAGE_CHINESE_SIMPLIFIED)
    bg = {ART_BACKGROUND_TALL, 512, 256, 26, {}};
  float w = (float)bg.width, h = (float)bg.height, off = (float)bg.offset;
  // Centred across the width and set against the edge at y = height. For 1024 by 768 the wide art
  // spans x 256 to 768 and y 622 to 750; the simplified Chinese art spans y 538 to 794, 26 beyond
  // the frame.
  bg.rect = FrameRect{width / 2 - w / 2, height - h + off, width / 2 + w / 2, height + off};
  return bg;
}

// Creates a dialog from its table entry, under its own child code, and lays the screen out again.
// createParam is passed on as it is, so its type must suit the dialog: the matrix cells for the
// card, a licence entry for the licence. It does not hide the login dialog; callers do that first.
uint32_t LoginFrameOpenDialog(uint32_t frame, uint32_t dialog, void *createParam) {
  ASSERT_MSG(dialog < LOGIN_DIALOGS, "dialog < DIALOGS");
  int32_t code = CHILD_DIALOG_FIRST + (int32_t)dialog;
  // One instance per dialog: callers must destroy the old one, or check for it as
  // OpenChooseAccount does.
  ASSERT_MSG(!FrameGetChild(frame, code), "!FrameGetChild(frame, code)");
  const DialogEntry &entry = s_loginDialogs[dialog];
  uint32_t child = FrameCreate(frame, 0, code, entry.proc, createParam, entry.formName);
  FrameAddClass(child, UiCtlDlgProc, 0);
  if (entry.titleText != TEXT_NONE)
    FrameSetTitle(child, TextEncodeId(entry.titleText));
  ReapplyForm(frame);
  return child;
}

// Message entry of the login frame. Apart from the class query, messages handled here still go on
// to FrameDefProc, so a case must not assume it has the last word.
int32_t ActFrLoginProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // The background is added when layer 0 is marked dirty; a draw message for other layers
      // leaves it alone.
      if (draw->dirtyLayers & 1) {
        LoginBackground bg = LoginFrameCalcBackground(
            draw->clientSize[0], draw->clientSize[1], ActSvc().textLanguage(),
            ActSvc().osLanguage());
        FrameContentAddArt(frame, bg.rect, ArtPath(bg.art).text,
                           Coord2u((uint32_t)bg.width, (uint32_t)bg.height), FramePoint{0, 0},
                           FramePoint{(float)bg.width, (float)bg.height}, 4, 0, 0, nullptr);
      }
      break;
    }
    case FRAME_MSG_CREATE: {
      auto *state = CtlRecordCreate<LoginFrameState>(hdr);
      if (state) {
        // Create relies on zeroed fields and then sets those for which zero has a meaning, such as
        // the territory.
        memset(state, 0, sizeof *state);
        Create(frame, state);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      // Destroying needs the record made on create; a missing one is a broken message order.
      ASSERT_MSG(hdr->param && *hdr->param, "ptr");
      CtlRecordDestroy<LoginFrameState>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *state = CtlRecordGet<LoginFrameState>(hdr))
        OnChildNotify(frame, state, (const FrameNotifyRec *)param);
      break;
    // A non-zero param means the frame is being shown, and it then starts from the login dialog
    // again.
    case FRAME_MSG_SHOW:
      if (param)
        RestoreLogin(frame);
      break;
    case FRAME_MSG_UI_SCALE:
      // The background depends on the language; draw it again.
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_RAW_EVENT:
      if (auto *state = CtlRecordGet<LoginFrameState>(hdr))
        OnClientEvent(frame, state, (const FrameRawEventRec *)param);
      break;
    case LOGIN_FRAME_MSG_SUBMIT_PASSWORD:
      // Looked up with Child and not GetDialog, so a submit without a login dialog is dropped
      // quietly.
      if (uint32_t dialog = Child(frame, CHILD_DIALOG_FIRST + (int32_t)DLG_LOGIN))
        FrameSendMessage(dialog, LOGIN_DLG_MSG_LOGIN, param, nullptr);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Sends the password on by pointer: the frame forwards it to the login dialog as
// LOGIN_DLG_MSG_LOGIN, making no copy on the way, so the caller's buffer must stay valid during
// the call.
void LoginFrameSubmitPassword(uint32_t frame, const char16_t *password) {
  FrameSendMessage(frame, LOGIN_FRAME_MSG_SUBMIT_PASSWORD, (void *)password, nullptr);
}
