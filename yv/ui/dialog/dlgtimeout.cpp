// The time-out dialog and the re-authentication panel.
#include "yv/ui/dialog/dlgtimeout.h"

#include <cmath>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uierror.h"

namespace {

// The no and yes buttons of the message box.
constexpr uint32_t TIMEOUT_STYLE = DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_BTN_YES;
// Running out of time gives the owner the same answer as the no button, so one handler covers
// both.
constexpr uint32_t TIMEOUT_NOTIFY_REVERT = DLG_MSG_NOTIFY_NO;

struct TimeoutDlg {
  // A copy, because each tick needs the prompt again, long after creation.
  std::u16string prompt;
  bool hasPrompt = false;
};

void TimeoutTick(uint32_t frame, TimeoutDlg *dlg, const FrameTimerMsg *timer) {
  uint32_t left = timer->timerId;
  // A late tick takes off every whole second that passed, never below 0.
  float rounded = std::nearbyint(timer->elapsed);
  // Limited while still a float, since converting one too large for uint32_t is undefined.
  uint32_t passed = rounded <= 0 ? 0 : rounded >= (float)left ? left : (uint32_t)rounded;
  const char16_t *prompt = dlg && dlg->hasPrompt ? dlg->prompt.c_str() : nullptr;
  const char16_t *text =
      prompt ? TextEncodeIdArgs(DLG_TIMEOUT_TEXT, TEXT_PARAM_CODED_FIRST, prompt,
                                TEXT_PARAM_NUM_FIRST, left - passed, 0)
             : TextEncodeIdArgs(DLG_TIMEOUT_TEXT, TEXT_PARAM_LITERAL_FIRST, u"",
                                TEXT_PARAM_NUM_FIRST, left - passed, 0);
  DlgMsgSetText(frame, text);
  if (passed == left) {
    FrameNotifyParent(frame, TIMEOUT_NOTIFY_REVERT, nullptr, nullptr);
    // The owner may already have destroyed the dialog while handling the notification.
    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
      FrameDestroy(frame);
    return;
  }
  FrameSetTimer(frame, left - passed, 1.0f);
}

struct Reauth {
  uint32_t frameId = 0;
};

void ReauthCreate(uint32_t frame) {
  uint32_t button = FrameCreate(frame, 0x324000, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, nullptr,
                                nullptr);
  CtlBtnSetCodedText(button, TextEncodeId(485));
  uint32_t text = FrameCreate(frame, 0x24000, UI_REAUTH_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(text, TextEncodeId(484));
}

// On a 400 by 200 panel the text sits at 50, 90 and measures 300 by 100; the button keeps its
// measured size, centred across with its top at 50.
void ReauthLayout(uint32_t frame, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  if (uint32_t text = FrameGetChild(frame, UI_REAUTH_CHILD_TEXT))
    FrameSetRect(text, {0.125f * w, 0.45f * h}, {0.75f * w, 0.5f * h});
  if (uint32_t button = FrameGetChild(frame, UI_REAUTH_CHILD_BUTTON)) {
    FramePoint size;
    FrameMeasure(&size, button, {w, h});
    FrameSetRect(button, {(w - size.x) / 2, 0.25f * h}, size);
  }
}

}  // namespace

int32_t DlgTimeoutProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      if (query->style)
        *query->style |= TIMEOUT_STYLE;
      // The prompt is the countdown's argument, not the box's text.
      if (query->baseParam)
        *query->baseParam = nullptr;
      return CtlClassQuery(hdr, param, extra, DlgMsgProc);
    }
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(hdr->param, "prop");
      if (!hdr->param)
        break;
      TimeoutDlg *dlg = CtlRecordCreate<TimeoutDlg>(hdr);
      // Here param is the address of the create argument, hence the double indirection.
      const char16_t *prompt = param ? *(const char16_t *const *)param : nullptr;
      if (dlg && prompt) {
        dlg->prompt = prompt;
        dlg->hasPrompt = true;
      }
      // The message box gets the address of a null argument in the same shape, so the prompt does
      // not become its text.
      static void *const NO_TEXT = nullptr;
      return FrameDefProc(hdr, (void *)&NO_TEXT, extra);
    }
    case FRAME_MSG_DESTROY: {
      // The base runs first, while the record still exists; only then is the record freed.
      int32_t result = FrameDefProc(hdr, param, extra);
      ASSERT_MSG(hdr->param, "prop");
      CtlRecordDestroy<TimeoutDlg>(hdr);
      return result;
    }
    case FRAME_MSG_TIMER:
      if (param) {
        TimeoutTick(frame, CtlRecordGet<TimeoutDlg>(hdr), (const FrameTimerMsg *)param);
        // The tick may have destroyed the frame, so the message must not go on to FrameDefProc.
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void DlgTimeoutStart(uint32_t dialog, uint32_t seconds) {
  // The delay of 0 brings a tick that normally takes nothing off and shows the full count; with 0
  // seconds that tick already reverts.
  FrameSetTimer(dialog, seconds, 0.0f);
}

int32_t UiReauthProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      ASSERT_MSG(hdr->param && !*hdr->param, "!obj");
      if (Reauth *r = CtlRecordCreate<Reauth>(hdr)) {
        r->frameId = frame;
        ReauthCreate(frame);
      }
      break;
    case FRAME_MSG_DESTROY:
      ASSERT_MSG(hdr->param && *hdr->param, "obj");
      CtlRecordDestroy<Reauth>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Button and box both report with 6. Other ids go to the base, so a 7 from the box leaves
      // the button disabled.
      if (!n || n->notifyId != 6)
        break;
      uint32_t button = FrameGetChild(frame, UI_REAUTH_CHILD_BUTTON);
      if (n->childCode == UI_REAUTH_CHILD_BUTTON) {
        // Stays disabled until the box reports 6, so a second press cannot create another box
        // under the same child code.
        FrameEnable(button, false);
        UiErrorAuthBoxCreate(frame, UI_REAUTH_CHILD_BOX);
      } else if (n->childCode == UI_REAUTH_CHILD_BOX && button) {
        FrameEnable(button, true);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        ReauthLayout(frame, (const FrameLayoutRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
