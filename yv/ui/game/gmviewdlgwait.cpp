// Stand-ins for the floating dialogs until their module is in this build:
// a dialog is a bare frame of its code (18 + index) that opens and closes.
// Weak, so that the real entries replace them as soon as they link.
#include "engine/frame/frame.h"
#include "yv/ui/game/gmviewmsg.h"

namespace {

constexpr int32_t DIALOG_CODE_FIRST = 18;

int32_t WaitingDialogProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

__attribute__((weak)) uint32_t GmViewDialogShow(uint32_t view, uint32_t dialog, bool show,
                                                const void *createArg) {
  int32_t code = DIALOG_CODE_FIRST + (int32_t)dialog;
  uint32_t open = FrameGetChild(view, code);
  if (!show || (open && createArg)) {
    if (open)
      FrameDestroy(open);
    if (!show)
      return 0;
  } else if (open) {
    return open;
  }
  return FrameCreate(view, 0, code, WaitingDialogProc, (void *)createArg, nullptr);
}

__attribute__((weak)) void GmViewDialogToggle(uint32_t view, uint32_t dialog,
                                              const void *createArg) {
  bool open = FrameGetChild(view, DIALOG_CODE_FIRST + (int32_t)dialog) != 0;
  GmViewDialogShow(view, dialog, !open, createArg);
}

__attribute__((weak)) void GmViewDialogCloseNpc(uint32_t view) {
  for (uint32_t dialog : {25u, 55u})
    GmViewDialogShow(view, dialog, false, nullptr);
}
