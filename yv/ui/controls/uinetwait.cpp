// The network-wait dialog.
#include "yv/ui/controls/uinetwait.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"

namespace {

enum : uint32_t {
  // Hidden until the timer, a single cancel button, and the box stays open
  // when it is pressed: the owner decides.
  NET_WAIT_STYLE = 0x101001,
  TEXT_WAIT = 342,
  TEXT_CANCEL = 24,
  SHOW_TIMER = 0,
};
constexpr float SHOW_SECONDS = 3.0f;

// Null until a skin is set. It is read while a box is being created, so a later change does not
// reach boxes already open.
FrameProc s_dialogSkin;

}  // namespace

void DlgNetCancelSetDialogSkin(FrameProc dialogSkin) {
  s_dialogSkin = dialogSkin;
}

int32_t DlgNetCancelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    // The style bits are added to those the creator passed, and DlgMsgProc becomes the base class
    // that FrameDefProc leads to.
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->style)
        *query->style |= NET_WAIT_STYLE;
      return CtlClassQuery(hdr, param, extra, DlgMsgProc);
    }
    case FRAME_MSG_CREATE: {
      // The base class handles creation first, so the message box is set up before its texts are
      // replaced.
      int32_t result = FrameDefProc(hdr, param, extra);
      DlgMsgSetCancelText(frame, TextEncodeId(TEXT_CANCEL));
      DlgMsgSetText(frame, TextEncodeId(TEXT_WAIT));
      FrameSetTimer(frame, SHOW_TIMER, SHOW_SECONDS);
      if (s_dialogSkin)
        FrameAddClass(frame, s_dialogSkin, 0);
      return result;
    }
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      ASSERT_MSG(timer && timer->timerId == SHOW_TIMER,
                 "((FrameMsgTimer const *)msg)->code == 0");
      // The box is shown before it takes the focus. If the owner destroys it within the three
      // seconds, this step is not reached and the user's focus stays where it was.
      FrameShow(frame, true);
      FrameSetFocus(frame);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
