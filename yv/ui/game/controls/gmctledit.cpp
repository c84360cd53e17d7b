// The edit box that gives up the keyboard focus.
#include "yv/ui/game/controls/gmctledit.h"

#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frkey.h"
#include "yv/ui/controls/uictl.h"

int32_t GmCtlEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
    return CtlClassQuery(hdr, param, extra, UiCtlEditProc);
  if (hdr->msgId == FRAME_MSG_NOTIFY && param) {
    // Stays 0 for every other notification, which then leaves the focus alone.
    uint32_t keep = 0;
    switch (((const FrameNotifyRec *)param)->notifyId) {
      case CTL_EDIT_NOTIFY_ENTER:
        keep = GM_CTL_EDIT_KEEP_FOCUS_ENTER;
        break;
      case CTL_EDIT_NOTIFY_ESCAPE:
        keep = GM_CTL_EDIT_KEEP_FOCUS_ESCAPE;
        break;
      case CTL_EDIT_NOTIFY_TAB:
        keep = GM_CTL_EDIT_KEEP_FOCUS_TAB;
        break;
      default:
        break;
    }
    // Each key looks only at its own flag: with flags 0x2 Escape keeps the focus while Enter and
    // Tab drop it. The notification goes on to the default procedure either way.
    if (keep && !(hdr->flags & keep))
      FrameSetFocus(0);
  }
  return FrameDefProc(hdr, param, extra);
}
