// The e-mail validation dialog.
#include "yv/ui/account/actdlgvalidationerror.h"

#include <cstring>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/account/actdlglogin.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : uint32_t {
  TEXT_ACCOUNT = 334,
  TEXT_CHANGE = 335,
  TEXT_RESEND = 336,
  TEXT_CONTINUE = 337,
  TEXT_CANCEL = 24,
  COLOR_TEXT = 0xFFF0F0F0,
  COLOR_LINK = 0xFFFFEAB8,
  COLOR_LINK_HOVER = 0xFFFFF5DF,
  STYLE_ACCOUNT = 0x20300,
  STYLE_LINK = 768,
  STYLE_CANCEL = 0x222300,
  // The login frame tests the same two values before it opens this dialog, so the constants in
  // actfrlogin.cpp must agree with these.
  MAIL_VALIDATION_RETURNED = 2,
  MAIL_VALIDATION_REJECTED = 3,
  RESULT_CANCELLED = 1,
  ERROR_KIND_RESEND = 17,
  CANCEL_RESEND = 4,
};
constexpr float BUTTON_WIDTH = 120;

uint32_t Child(uint32_t dlg, int32_t code) {
  return FrameGetChild(dlg, code);
}

void Create(uint32_t dlg, const LoginDlgLoggedIn *login) {
  // A null login counts as a wrong status and is logged as 0; the account line then shows a blank.
  if (!login || (login->emailStatus != MAIL_VALIDATION_RETURNED &&
                 login->emailStatus != MAIL_VALIDATION_REJECTED))
    LogMsgA(2, "Validation dialog for e-mail status %u", login ? login->emailStatus : 0u);
  char16_t account[LOGIN_ACCOUNT_CHARS] = {};
  if (login && login->loginResult)
    memcpy(account, login->loginResult + LOGIN_RESULT_ACCOUNT, sizeof account);
  // A name that fills all 64 units arrives without a terminator; the forced zero bounds the loop
  // below and the encoder's read.
  account[LOGIN_ACCOUNT_CHARS - 1] = 0;
  // The name is server data: characters the encoder refuses become spaces.
  for (char16_t &ch : account) {
    // Codes 1 to 9 are replaced: a tab (9) becomes a space, a line feed (10) stays. Zero is
    // skipped because it ends the name.
    if (ch && ch < 10)
      ch = u' ';
  }
  uint32_t text =
      FrameCreate(dlg, STYLE_ACCOUNT, VALIDATION_CHILD_ACCOUNT, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(text, TextEncodeIdArgs(TEXT_ACCOUNT, TEXT_PARAM_LITERAL_FIRST,
                                             account[0] ? account : u" ", 0));
  const struct {
    int32_t code;
    uint32_t textId;
  } LINKS[] = {{VALIDATION_CHILD_CHANGE, TEXT_CHANGE},
               {VALIDATION_CHILD_RESEND, TEXT_RESEND},
               {VALIDATION_CHILD_CONTINUE, TEXT_CONTINUE}};
  for (const auto &l : LINKS) {
    uint32_t link = FrameCreate(dlg, STYLE_LINK, l.code, CtlTextMlProc, nullptr, nullptr);
    CtlTextMlSetColor(link, COLOR_TEXT);
    uint32_t color = COLOR_LINK, hover = COLOR_LINK_HOVER;
    // Both colour messages take the value by address, hence the two locals.
    FrameSendMessage(link, CTLML_MSG_SET_LINK_COLOR, &color, nullptr);
    FrameSendMessage(link, CTLML_MSG_SET_ALT_COLOR, &hover, nullptr);
    CtlTextMlSetCodedText(link, TextEncodeId(l.textId));
  }
  uint32_t cancel =
      FrameCreate(dlg, STYLE_CANCEL, VALIDATION_CHILD_CANCEL, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_CANCEL));
}

// Starts one resend request, from the link or from the error box's retry button. The wait frame
// doubles as the busy flag: while it exists a further call returns at once, so two requests can't
// overlap. The dialog stays disabled until OnSent decides what follows.
void Resend(uint32_t dlg) {
  if (Child(dlg, VALIDATION_CHILD_NET_WAIT))
    return;
  // On a retry the old box is still open; it must go before a new failure creates another under
  // the same child code.
  if (uint32_t box = Child(dlg, VALIDATION_CHILD_ERROR_BOX))
    FrameDestroy(box);
  FrameEnable(dlg, false);
  FrameCreate(dlg, 0, VALIDATION_CHILD_NET_WAIT, ActSvc().netWaitProc, nullptr, nullptr);
  // Registered ahead of the request, so that an answer raised during the call is not lost. OnSent
  // unregisters again, which limits raw events to the time a request is pending.
  FrameRegisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  ActSvc().gcResendValidation();
}

// Ends the wait begun by Resend. Result 0 goes to the parent with the dialog still disabled, 1
// (cancelled) gives the dialog back, and another value, such as 42, opens the error box over the
// disabled dialog.
void OnSent(uint32_t dlg, uint32_t result) {
  FrameUnregisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  if (uint32_t wait = Child(dlg, VALIDATION_CHILD_NET_WAIT))
    FrameDestroy(wait);
  if (result == 0) {
    // The login frame destroys this dialog while handling the notification, so dlg must not be
    // used after it.
    FrameNotifyParent(dlg, VALIDATION_NOTIFY_SENT, nullptr, nullptr);
  } else if (result == RESULT_CANCELLED) {
    FrameEnable(dlg, true);
  } else {
    // The error box takes a whole login result block; its first four bytes carry the code and the
    // rest stays zero.
    uint8_t block[LOGIN_RESULT_BYTES] = {};
    memcpy(block, &result, 4);
    ActSvc().errorBoxForLogin(dlg, VALIDATION_CHILD_ERROR_BOX, ERROR_KIND_RESEND, block);
  }
}

void OnChildNotify(uint32_t dlg, const FrameNotifyRec *rec) {
  uint32_t id = rec->notifyId;
  switch (rec->childCode) {
    case VALIDATION_CHILD_CHANGE:
      if (id == 6 || id == CTLML_NOTIFY_LINK)
        FrameNotifyParent(dlg, VALIDATION_NOTIFY_CHANGE, nullptr, nullptr);
      break;
    case VALIDATION_CHILD_RESEND:
      if (id == CTLML_NOTIFY_LINK)
        Resend(dlg);
      break;
    case VALIDATION_CHILD_CONTINUE:
      if (id == CTLML_NOTIFY_LINK)
        FrameNotifyParent(dlg, VALIDATION_NOTIFY_CONTINUE, nullptr, nullptr);
      break;
    case VALIDATION_CHILD_CANCEL:
      if (id == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(dlg, VALIDATION_NOTIFY_CANCEL, nullptr, nullptr);
      break;
    case VALIDATION_CHILD_ERROR_BOX:
      // The box's first button sends again; closing it gives the dialog back.
      if (id == 7) {
        // Resend destroys the box that sent this notification, so rec->childId is dead afterwards.
        Resend(dlg);
      } else if (id == 6) {
        FrameDestroy(rec->childId);
        FrameEnable(dlg, true);
      }
      break;
    case VALIDATION_CHILD_NET_WAIT:
      if (id == 7) {
        // The wait frame stays, disabled against a second click, until the validation-sent event
        // reaches OnSent.
        FrameEnable(rec->childId, false);
        ActSvc().gcCancel(CANCEL_RESEND);
      }
      break;
  }
}

// The account line across the top, the three links below it one font
// height apart, and the button right-aligned below them.
void Layout(uint32_t dlg, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  float font = FrameGetFontHeight(dlg);
  float top = h;
  for (int32_t code : {VALIDATION_CHILD_ACCOUNT, VALIDATION_CHILD_CHANGE, VALIDATION_CHILD_RESEND,
                       VALIDATION_CHILD_CONTINUE}) {
    uint32_t child = Child(dlg, code);
    if (!child)
      continue;
    FramePoint size = {};
    FrameMeasure(&size, child, {w, 0});
    top -= size.y;
    FrameSetRect(child, {0, top}, {w, size.y});
    top -= font;
  }
  if (uint32_t cancel = Child(dlg, VALIDATION_CHILD_CANCEL)) {
    float bh = font + 12;
    // For a font of 16 the button is 28 high: with top at 100 it sits at y 72; with top at 20 the
    // result of -8 is raised to 0, which keeps it inside the frame.
    FrameSetRect(cancel, {w - BUTTON_WIDTH, top - bh > 0 ? top - bh : 0}, {BUTTON_WIDTH, bh});
  }
}

}  // namespace

int32_t ActDlgValidationErrorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      // On create, param points at the frame's create parameter, which is itself a pointer; hence
      // the two levels.
      Create(dlg, param ? *(const LoginDlgLoggedIn *const *)param : nullptr);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(dlg, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      OnChildNotify(dlg, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_RAW_EVENT: {
      ActClientEvent event;
      // Other client events are ignored; the word of this one is the resend result.
      if (ActReadClientEvent((const FrameRawEventRec *)param, &event) &&
          event.code == GC_EVENT_VALIDATION_SENT)
        OnSent(dlg, event.Word());
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}
