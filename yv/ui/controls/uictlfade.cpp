// The fading panel.
#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"

namespace {

constexpr float FADE_DIM = 0.7f;
constexpr float FADE_SECONDS = 0.2f;
// Asks the panel's class for its layout (extra: Ui::CLayout **).
constexpr uint32_t FADE_MSG_GET_LAYOUT = 0x7ffffff0;

// One is allocated per panel frame on create and deleted on destroy. Its address lives in the slot
// that hdr->param points to, so each later message finds it there.
struct FadePanel {
  Ui::CLayout layout;
};

// Frame 0 is outside, so a pointer that has left for no frame at all counts as leaving the panel.
bool InPanel(uint32_t panel, uint32_t frame) {
  return frame && (frame == panel || FrameIsAncestor(panel, frame));
}

}  // namespace

int32_t UiCtlFadePanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  auto *panel = hdr->param ? (FadePanel *)*hdr->param : nullptr;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
      panel = new FadePanel;
      *hdr->param = panel;
      panel->layout.SetFrame(frame);
      FrameSetOpacity(frame, FADE_DIM);
      FrameRegisterMessage(frame, FRAME_MSG_MOUSE_OVER_FRAME);
      return 1;
    case FRAME_MSG_DESTROY:
      delete panel;
      if (hdr->param)
        *hdr->param = nullptr;
      return 0;
    case FRAME_MSG_MOUSE_OVER_FRAME: {
      auto *rec = (const FrameMouseOverRec *)param;
      // A move between two children gives true for both tests and starts no fade. Only crossing
      // the panel's border does: in from outside goes from 0.7 to 1, out again from 1 to 0.7.
      bool now = InPanel(frame, rec->newFrame), before = InPanel(frame, rec->oldFrame);
      if (now && !before)
        FrameFadeOpacity(frame, FADE_DIM, 1, FADE_SECONDS, 0);
      else if (before && !now)
        FrameFadeOpacity(frame, 1, FADE_DIM, FADE_SECONDS, 0);
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (panel && param) {
        auto *rec = (const FrameLayoutRec *)param;
        panel->layout.Layout({0, 0, rec->clientWidth, rec->clientHeight});
      }
      break;
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      if (panel && rec && rec->desired) {
        panel->layout.Measure(rec->desired, {rec->availWidth, rec->availHeight});
        return 1;
      }
      break;
    }
    // Without panel state the caller gets an explicit null, and the message still counts as
    // handled.
    case FADE_MSG_GET_LAYOUT:
      if (extra)
        *(Ui::CLayout **)extra = panel ? &panel->layout : nullptr;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The result starts as null and stays so if the frame's class does not answer the message. The
// layout is a member of the panel's state, so the pointer must not be used after the panel is
// destroyed.
Ui::CLayout *UiCtlFadePanelGetLayout(uint32_t frame) {
  Ui::CLayout *layout = nullptr;
  FrameSendMessage(frame, FADE_MSG_GET_LAYOUT, nullptr, &layout);
  return layout;
}
