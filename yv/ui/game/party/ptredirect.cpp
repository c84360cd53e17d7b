// The redirect dialog: when the party may follow a redirect, the leader
// gets a button that follows it; the others read that the leader decides.
#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/party/ptbuttons.h"

namespace {

// Builds a small dialog of one text and one button and keeps both in step with who leads the
// party. Creation makes the children, registers for the leader message and runs Refresh, which
// each leader message then runs again. A click on the button goes straight to the button service.
enum : uint32_t {
  BUTTON_STYLE = 0x220000,
  TEXT_STYLE = 0x24000,
  TEXT_BUTTON = 1226,
  TEXT_LEADER = 1224,
  TEXT_MEMBER = 1225,
};
// The design: the text over the button, in a small box.
constexpr int32_t WIDTH = 280, HEIGHT = 100;
// The text is 280 - 24 = 256 wide, which leaves 12 on either side; the button starts at (280 -
// 120) / 2 = 80, which centres it.
const FrameFormControl FORM[] = {
    {PT_REDIRECT_CHILD_TEXT, 12, 12, WIDTH - 24, 44, 0, 0, 0},
    {PT_REDIRECT_CHILD_BUTTON, (WIDTH - 120) / 2, 62, 120, 26, 0, 0, 0},
};

// Asks the service for the leader each time and stores nothing. It ends by showing the dialog, so
// a leader message also brings back a hidden one.
void Refresh(uint32_t dialog) {
  uint32_t button = FrameGetChild(dialog, PT_REDIRECT_CHILD_BUTTON);
  ASSERT_MSG(button, "redirBtn");
  bool leads = PtButtonSvc().isLeader();
  FrameShow(button, leads);
  if (uint32_t text = FrameGetChild(dialog, PT_REDIRECT_CHILD_TEXT))
    CtlTextSetCodedText(text, TextEncodeId(leads ? TEXT_LEADER : TEXT_MEMBER));
  FrameShow(dialog, true);
}

}  // namespace

int32_t PtRedirectProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dialog = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      uint32_t button = FrameCreate(dialog, BUTTON_STYLE, PT_REDIRECT_CHILD_BUTTON, UiCtlBtnProc,
                                    nullptr, u"BtnRedirect");
      if (button)
        CtlBtnSetCodedText(button, TextEncodeId(TEXT_BUTTON));
      if (uint32_t text = FrameCreate(dialog, TEXT_STYLE, PT_REDIRECT_CHILD_TEXT, CtlTextProc,
                                      nullptr, u"TxtRedirect"))
        CtlTextSetCodedText(text, TextEncodeId(TEXT_LEADER));
      FrameAddClass(dialog, UiCtlDlgProc, 0);
      FrameSetFormFromMemory(dialog, u"PtRedirect", WIDTH, HEIGHT, 2, FORM);
      FrameRegisterMessage(dialog, UI_MSG_PARTY_LEADER);
      // Refresh asserts that the button exists, so it must not run when the button could not be
      // made.
      if (button)
        Refresh(dialog);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      // Clicks that arrive while the dialog is being destroyed are dropped. A handled click still
      // goes on to FrameDefProc.
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode == PT_REDIRECT_CHILD_BUTTON &&
          rec->notifyId == CTL_BTN_NOTIFY_CLICK && !FrameIsDestroying(dialog))
        PtButtonSvc().redirect();
      break;
    case FRAME_MSG_MEASURE:
      // Without a place for the result the message is left to FrameDefProc.
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {(float)WIDTH, (float)HEIGHT};
        return 1;
      }
      break;
    case UI_MSG_PARTY_LEADER:
      Refresh(dialog);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
