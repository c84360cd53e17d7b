/*
 * Runs a panel with two toggles, one for the follow camera and one for hiding, whose states are
 * kept in preferences. On creation it allocates its record, builds the buttons and checks them
 * from the saved flags; later clicks return as child notifications, which Notify applies and
 * saves. Every message then continues to FrameDefProc, whose result is returned.
 */
#include "yv/ui/game/observe/obpanel.h"

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctllayout.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/observe/obcontext.h"

namespace {

enum : uint32_t {
  CHECK_STYLE = 0x8300,
  HIDE_STYLE = 0x300,
  TEXT_FOLLOW = 828,
  TIP_CLASS_FLAGS = 4,
};
constexpr float PANEL_WIDTH = 130;

struct Panel {
  uint32_t frame = 0;
};

// The panel wears the tooltip skin and stays dim until the mouse comes
// over it; the fading class lays the two toggles out one under the other.
void Create(uint32_t frame) {
  FrameAddClass(frame, UiCtlTipProc, TIP_CLASS_FLAGS);
  FrameAddClass(frame, UiCtlFadePanelProc, 0);
  uint32_t follow = FrameCreate(frame, CHECK_STYLE, OB_PANEL_CHILD_FOLLOW, UiCtlBtnProc,
                                (void *)TextEncodeId(TEXT_FOLLOW), nullptr);
  uint32_t hide = FrameCreate(frame, HIDE_STYLE, OB_PANEL_CHILD_HIDE, UiCtlHideUiProc, nullptr, nullptr);
  // The saved flag alone is not enough: the box starts checked only if the camera is in follow
  // mode as well.
  if (follow && ObSvc().camGetMode(OB_CAM_MODE_FOLLOW) && PrefGetFlag(OB_PREF_FLAG_FOLLOW))
    CtlBtnSetChecked(follow, true);
  if (hide && PrefGetFlag(OB_PREF_FLAG_HIDE))
    CtlBtnSetChecked(hide, true);
  // The layout belongs to the fade class added above, so that class must come first; without a
  // layout the children stay unplaced.
  if (Ui::CLayout *layout = UiCtlFadePanelGetLayout(frame)) {
    layout->BeginColumn(3, 3, false)->SetDims({PANEL_WIDTH, 0}, Ui::CLayout::DIMS_EXACT);
    layout->AddFrame(OB_PANEL_CHILD_FOLLOW, 0, 0, true);
    layout->AddFrame(OB_PANEL_CHILD_HIDE, 0, 0, true);
    layout->End();
  }
}

void Notify(const FrameNotifyRec *rec) {
  // Other button notifications stop here, so below anything that isn't CHECKED is certain to be
  // UNCHECKED.
  if (rec->notifyId != CTL_BTN_NOTIFY_CHECKED && rec->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
    return;
  uint32_t on = rec->notifyId == CTL_BTN_NOTIFY_CHECKED;
  if (rec->childCode == OB_PANEL_CHILD_FOLLOW) {
    // Follow changes the observer selection, the camera mode and the preference together; the hide
    // branch only saves its flag.
    ObSvc().observeSelect(on);
    ObSvc().camSetMode(OB_CAM_MODE_FOLLOW, on);
    PrefSetFlag(OB_PREF_FLAG_FOLLOW, on);
  } else if (rec->childCode == OB_PANEL_CHILD_HIDE) {
    PrefSetFlag(OB_PREF_FLAG_HIDE, on);
  }
}

}  // namespace

int32_t ObObservePanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Panel *p = CtlRecordCreate<Panel>(hdr)) {
        p->frame = frame;
        Create(frame);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Panel>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications are dropped while the panel has no record or when they carry no data.
      if (CtlRecordGet<Panel>(hdr) && param)
        Notify((const FrameNotifyRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
