// The change-email dialog.
#include "yv/ui/account/actctlchangeemail.h"

#include <cstring>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

// Shows the change-email form, checks it, sends the change and handles the result. Creation builds
// the labels, edits and buttons; each edit's change decides anew whether submit is enabled.
// Submitting checks the address, compares it with the current one and with its repetition, then
// disables the dialog, puts up a wait box and listens for raw events. The result event either
// tells the parent, enables the dialog again after a cancel, or opens an error box, whose notices
// retry or return to the form.
enum : uint32_t {
  TEXT_TITLE = 310,
  TEXT_EMAIL1 = 312,
  TEXT_EMAIL2 = 313,
  TEXT_PASSWORD = 172,
  TEXT_SUBMIT = 33,
  TEXT_CANCEL = 24,
  TEXT_BAD_ADDRESS = 1276,
  TEXT_SAME_ADDRESS = 317,
  TEXT_MISMATCH = 316,
  ERROR_KIND_CHANGE_EMAIL = 16,
  CANCEL_CHANGE_EMAIL = 2,
  RESULT_CANCELLED = 1,
  // Counts characters without the terminator, so an address buffer has 65 units.
  EMAIL_CHARS = 64,
  PASSWORD_CHARS = 101,
  // A four-byte result and two addresses of 64 two-byte units: 4 + 128 + 128.
  EVENT_RECORD_BYTES = 260,
  COLOR_LABEL = 0xFFFFEAB8,
  STYLE_TITLE = 0x40000,
  STYLE_PASSWORD = 0x1000000,
  STYLE_SUBMIT = 0x224002,
  STYLE_CANCEL = 0x222000,
};

struct ChangeEmail {
  uint8_t record[EVENT_RECORD_BYTES];
};

uint32_t Child(uint32_t dlg, int32_t code) {
  return FrameGetChild(dlg, code);
}

// The dialog's design when the data's form file has none.
const FrameFormControl FORM[] = {
    {CHANGE_EMAIL_CHILD_TITLE, 10, 10, 320, 40, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHANGE_EMAIL_CHILD_TXT_EMAIL1, 10, 60, 320, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHANGE_EMAIL_CHILD_EDIT_EMAIL1, 10, 80, 320, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHANGE_EMAIL_CHILD_TXT_EMAIL2, 10, 110, 320, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHANGE_EMAIL_CHILD_EDIT_EMAIL2, 10, 130, 320, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHANGE_EMAIL_CHILD_TXT_PASS, 10, 160, 320, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHANGE_EMAIL_CHILD_EDIT_PASS, 10, 180, 320, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHANGE_EMAIL_CHILD_SUBMIT, 40, 230, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {CHANGE_EMAIL_CHILD_CANCEL, 180, 230, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
};

uint32_t MakeEdit(uint32_t dlg, int32_t code, uint32_t style, uint32_t chars) {
  uint32_t edit = FrameCreate(dlg, style, code, UiCtlEditProc, nullptr, nullptr);
  // The limit passed is one more than the characters wanted, 65 for an address, which matches the
  // size of the buffers the text is read into.
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(chars + 1), nullptr);
  return edit;
}

void MakeLabel(uint32_t dlg, int32_t code, uint32_t textId, const char16_t *name) {
  uint32_t text = FrameCreate(dlg, 0, code, CtlTextProc, nullptr, name);
  CtlTextSetCodedText(text, TextEncodeId(textId));
  CtlTextSetColor(text, COLOR_LABEL);
}

void UpdateSubmit(uint32_t dlg) {
  bool all = true;
  for (int32_t code : {CHANGE_EMAIL_CHILD_EDIT_EMAIL1, CHANGE_EMAIL_CHILD_EDIT_EMAIL2,
                       CHANGE_EMAIL_CHILD_EDIT_PASS}) {
    uint32_t edit = Child(dlg, code);
    // A missing edit counts as empty, so submit stays disabled until all three edits exist and
    // hold text.
    all = all && edit && CtlEditGetTextLength(edit) > 0;
  }
  FrameEnable(Child(dlg, CHANGE_EMAIL_CHILD_SUBMIT), all);
}

void Create(uint32_t dlg) {
  const ActServices &svc = ActSvc();
  char16_t account[EMAIL_CHARS + 1] = {};
  svc.gcGetAccountName(account, EMAIL_CHARS);
  account[EMAIL_CHARS] = 0;
  for (char16_t &ch : account) {
    // Units 1 to 9 become spaces, while zeros are left alone so that the terminator survives.
    if (ch && ch < 10)
      ch = u' ';
  }
  uint32_t title =
      FrameCreate(dlg, STYLE_TITLE, CHANGE_EMAIL_CHILD_TITLE, CtlTextProc, nullptr, u"TxtTitle");
  CtlTextSetCodedText(title, TextEncodeIdArgs(TEXT_TITLE, TEXT_PARAM_LITERAL_FIRST,
                                              account[0] ? account : u" ", 0));
  MakeLabel(dlg, CHANGE_EMAIL_CHILD_TXT_EMAIL1, TEXT_EMAIL1, u"TxtEmail1");
  MakeEdit(dlg, CHANGE_EMAIL_CHILD_EDIT_EMAIL1, 0, EMAIL_CHARS);
  MakeLabel(dlg, CHANGE_EMAIL_CHILD_TXT_EMAIL2, TEXT_EMAIL2, u"TxtEmail2");
  MakeEdit(dlg, CHANGE_EMAIL_CHILD_EDIT_EMAIL2, 0, EMAIL_CHARS);
  MakeLabel(dlg, CHANGE_EMAIL_CHILD_TXT_PASS, TEXT_PASSWORD, u"TxtPass");
  MakeEdit(dlg, CHANGE_EMAIL_CHILD_EDIT_PASS, STYLE_PASSWORD, PASSWORD_CHARS);
  uint32_t submit = FrameCreate(dlg, STYLE_SUBMIT, CHANGE_EMAIL_CHILD_SUBMIT, UiCtlBtnProc,
                                nullptr, u"BtnSubmit");
  CtlBtnSetCodedText(submit, TextEncodeId(TEXT_SUBMIT));
  uint32_t cancel = FrameCreate(dlg, STYLE_CANCEL, CHANGE_EMAIL_CHILD_CANCEL, UiCtlBtnProc,
                                nullptr, u"BtnCancel");
  CtlBtnSetCodedText(cancel, TextEncodeId(TEXT_CANCEL));
  // Must follow the creation of the edits and the submit button, since it looks them up as
  // children. The edits start out empty, so submit starts disabled.
  UpdateSubmit(dlg);
  FrameSetFormFromMemory(dlg, u"ActCtlChangeEmail", 340, 290, sizeof FORM / sizeof FORM[0], FORM);
  FrameSetFocus(Child(dlg, CHANGE_EMAIL_CHILD_EDIT_EMAIL1));
}

// Any earlier error box goes first, as both would use the same child code.
void ErrorText(uint32_t dlg, const char16_t *coded) {
  if (uint32_t box = Child(dlg, CHANGE_EMAIL_CHILD_ERROR_BOX))
    FrameDestroy(box);
  ActSvc().errorBoxText(dlg, CHANGE_EMAIL_CHILD_ERROR_BOX, coded, true);
}

void ChangeEmailDlgSubmit(uint32_t dlg) {
  const ActServices &svc = ActSvc();
  char16_t address[EMAIL_CHARS + 1] = {};
  CtlEditGetText(Child(dlg, CHANGE_EMAIL_CHILD_EDIT_EMAIL1), EMAIL_CHARS + 1, address);
  if (svc.nameFilterAccount(address) != 0) {
    // The box shows markup: the address is shown as typed.
    TArray<char16_t> shown;
    ErrorText(dlg, TextEncodeIdArgs(TEXT_BAD_ADDRESS, TEXT_PARAM_LITERAL_FIRST,
                                    TextEscapeMarkup(&shown, address), 0));
    return;
  }
  char16_t current[EMAIL_CHARS + 1] = {};
  svc.gcGetAccountName(current, EMAIL_CHARS);
  // Compares all 65 units rather than stopping at the terminator, so the zeroed tails of both
  // buffers count too. The comparison is exact, including case.
  if (!memcmp(address, current, sizeof address)) {
    ErrorText(dlg, TextEncodeId(TEXT_SAME_ADDRESS));
    return;
  }
  char16_t again[PASSWORD_CHARS + 1] = {};
  // Read into the larger buffer, so a repetition longer than an address is not cut down to one
  // that matches.
  CtlEditGetText(Child(dlg, CHANGE_EMAIL_CHILD_EDIT_EMAIL2), PASSWORD_CHARS + 1, again);
  if (memcmp(address, again, sizeof address) || again[EMAIL_CHARS]) {
    ErrorText(dlg, TextEncodeId(TEXT_MISMATCH));
    return;
  }
  char16_t password[PASSWORD_CHARS + 1] = {};
  CtlEditGetText(Child(dlg, CHANGE_EMAIL_CHILD_EDIT_PASS), PASSWORD_CHARS + 1, password);
  // From here until the result the form takes no input; the wait box is the way to cancel.
  FrameEnable(dlg, false);
  FrameCreate(dlg, 0, CHANGE_EMAIL_CHILD_NET_WAIT, svc.netWaitProc, nullptr, nullptr);
  // Registered before the request is made, so the result cannot arrive unheard. OnChanged
  // unregisters it again.
  FrameRegisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  svc.gcChangeEmail(address, password);
  memset(password, 0, sizeof password);
}

// Called for the result of the change. The wait box and the event registration go first in every
// outcome, so a later retry can set up both again.
void OnChanged(uint32_t dlg, ChangeEmail *state, const ActClientEvent &event) {
  FrameUnregisterMessage(dlg, FRAME_MSG_RAW_EVENT);
  if (uint32_t wait = Child(dlg, CHANGE_EMAIL_CHILD_NET_WAIT))
    FrameDestroy(wait);
  // A short record reads as zeros past its end; the addresses end in 64 units.
  memset(state->record, 0, sizeof state->record);
  memcpy(state->record, event.data, event.bytes < EVENT_RECORD_BYTES ? event.bytes : EVENT_RECORD_BYTES);
  // Clears the last unit of each address: the first starts at byte 4, so its unit 63 is at 130,
  // and the second starts at 132, so its last unit is at 258. Both are then terminated even if the
  // event filled them.
  memset(state->record + 4 + 126, 0, 2);
  memset(state->record + 132 + 126, 0, 2);
  uint32_t result = event.Word();
  if (result == 0) {
    FrameNotifyParent(dlg, CHANGE_EMAIL_NOTIFY_CHANGED, state->record, nullptr);
  } else if (result == RESULT_CANCELLED) {
    // After a cancel the form comes back with its text unchanged and without an error box.
    FrameEnable(dlg, true);
  } else {
    uint8_t block[LOGIN_RESULT_BYTES] = {};
    // Only the result code is filled in; the rest of the block stays zero. The dialog remains
    // disabled until the error box is answered.
    memcpy(block, &result, 4);
    ActSvc().errorBoxForLogin(dlg, CHANGE_EMAIL_CHILD_ERROR_BOX, ERROR_KIND_CHANGE_EMAIL, block);
  }
}

void OnChildNotify(uint32_t dlg, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case CHANGE_EMAIL_CHILD_EDIT_EMAIL1:
    case CHANGE_EMAIL_CHILD_EDIT_EMAIL2:
    case CHANGE_EMAIL_CHILD_EDIT_PASS:
      if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
        UpdateSubmit(dlg);
      break;
    case CHANGE_EMAIL_CHILD_SUBMIT:
      // A click counts only while the button is enabled, so the form is not sent with an empty
      // edit.
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(rec->childId))
        ChangeEmailDlgSubmit(dlg);
      break;
    case CHANGE_EMAIL_CHILD_CANCEL:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(dlg, CHANGE_EMAIL_NOTIFY_CANCELLED, nullptr, nullptr);
      break;
    case CHANGE_EMAIL_CHILD_NET_WAIT:
      if (rec->notifyId == 7) {
        // Disables the wait box and asks for the cancel, but leaves the box up; it goes when the
        // result event arrives.
        FrameEnable(rec->childId, false);
        ActSvc().gcCancel(CANCEL_CHANGE_EMAIL);
      }
      break;
    case CHANGE_EMAIL_CHILD_ERROR_BOX:
      if (rec->notifyId == 7) {
        // Tries again with what the edits still hold, running all the checks anew.
        ChangeEmailDlgSubmit(dlg);
      } else if (rec->notifyId == 6) {
        uint32_t password = Child(dlg, CHANGE_EMAIL_CHILD_EDIT_PASS);
        // The password has to be typed again, while the addresses stay. UpdateSubmit then disables
        // submit, because this edit is now empty.
        CtlEditSetText(password, u"");
        FrameDestroy(rec->childId);
        FrameEnable(dlg, true);
        UpdateSubmit(dlg);
        FrameSetFocus(password);
      }
      break;
  }
}

}  // namespace

int32_t ActCtlChangeEmailProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      if (CtlRecordCreate<ChangeEmail>(hdr))
        Create(dlg);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ChangeEmail>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      OnChildNotify(dlg, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_RAW_EVENT: {
      ActClientEvent event;
      ChangeEmail *state = CtlRecordGet<ChangeEmail>(hdr);
      // Raw events of other kinds arrive here too, so the event must be readable and carry the
      // code of the email change before it is handled.
      if (state && ActReadClientEvent((const FrameRawEventRec *)param, &event) &&
          event.code == GC_EVENT_EMAIL_CHANGED)
        OnChanged(dlg, state, event);
      break;
    }
  }
  // All messages but the class query also go on to the default handling, including those handled
  // above.
  return FrameDefProc(hdr, param, extra);
}
