// The announcement window: the server's coded text on a scrolling page.
#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmxpbar.h"

namespace {

enum : uint32_t {
  AN_VIEW_STYLE = 0x20080,
  AN_PAGE_STYLE = 0,
};
// The window keeps no placement of its own: it opens at this size.
constexpr float AN_WIDTH = 400;
constexpr float AN_HEIGHT = 250;

}  // namespace

int32_t GmAnnouncementProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE: {
      const auto *coded = param ? *(const char16_t **)param : nullptr;
      ASSERT_MSG(coded, "msg.createParam");
      if (!coded)
        break;
      CtlViewPage page = {AN_PAGE_STYLE, CtlTextMlProc, (void *)coded};
      FrameCreate(hdr->frameId, AN_VIEW_STYLE, 0, UiCtlViewProc, &page, nullptr);
      break;
    }
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = {AN_WIDTH, AN_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
