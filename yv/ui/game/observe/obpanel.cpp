#include "yv/ui/game/observe/obpanel.h"

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/observe/obcontext.h"

namespace {

enum : uint32_t {
  CHECK_STYLE = 0x8300,
  HIDE_STYLE = 0x300,
  TEXT_FOLLOW = 828,
};
constexpr float PANEL_WIDTH = 130;

struct Panel {
  uint32_t frame = 0;
};

void Create(uint32_t frame) {
  uint32_t follow = FrameCreate(frame, CHECK_STYLE, OB_PANEL_CHILD_FOLLOW, UiCtlBtnProc,
                                (void *)TextEncodeId(TEXT_FOLLOW), nullptr);
  uint32_t hide = FrameCreate(frame, HIDE_STYLE, OB_PANEL_CHILD_HIDE, UiCtlHideUiProc, nullptr, nullptr);
  if (follow && ObSvc().camGetMode(OB_CAM_MODE_FOLLOW) && PrefGetFlag(OB_PREF_FLAG_FOLLOW))
    CtlBtnSetChecked(follow, true);
  if (hide && PrefGetFlag(OB_PREF_FLAG_HIDE))
    CtlBtnSetChecked(hide, true);
}

void Notify(const FrameNotifyRec *rec) {
  if (rec->notifyId != CTL_BTN_NOTIFY_CHECKED && rec->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
    return;
  uint32_t on = rec->notifyId == CTL_BTN_NOTIFY_CHECKED;
  if (rec->childCode == OB_PANEL_CHILD_FOLLOW) {
    ObSvc().observeSelect(on);
    ObSvc().camSetMode(OB_CAM_MODE_FOLLOW, on);
    PrefSetFlag(OB_PREF_FLAG_FOLLOW, on);
  } else if (rec->childCode == OB_PANEL_CHILD_HIDE) {
    PrefSetFlag(OB_PREF_FLAG_HIDE, on);
  }
}

// The two toggles one under the other.
FramePoint Place(uint32_t frame, float w, float h, bool measure) {
  FrameRect r = {0, 0, w, h > 0 ? h : 0};
  FramePoint used = {0, 0};
  const uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT;
  for (int32_t code : {(int32_t)OB_PANEL_CHILD_FOLLOW, (int32_t)OB_PANEL_CHILD_HIDE}) {
    uint32_t child = FrameGetChild(frame, code);
    if (!child)
      continue;
    if (measure)
      FrameMarginsMeasure(child, flags, &r, &used, nullptr);
    else
      FrameMarginsPlace(child, flags, &r, nullptr);
  }
  return used;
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
      if (CtlRecordGet<Panel>(hdr) && param)
        Notify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        Place(frame, rec->clientWidth, rec->clientHeight, false);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        FramePoint used = Place(frame, rec->availWidth, rec->availHeight, true);
        *rec->desired = {PANEL_WIDTH, used.y};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
