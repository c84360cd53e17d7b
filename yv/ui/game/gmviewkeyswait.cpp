// Stand-ins for two calls of the floating dialogs until their module is in
// this build. Weak, so that its entries replace them as soon as they link;
// this file goes when they do.
#include "engine/frame/frame.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewinput.h"

namespace {

enum : int32_t {
  WAIT_DIALOG_CODE_FIRST = 18,
  WAIT_DIALOGS = 57,
  WAIT_DIALOG_TRADE = 53,
  WAIT_CHAT_COLLAPSE = 70,
};

}  // namespace

// Every open dialog but the trade dialog is asked to close; it may refuse.
__attribute__((weak)) void GmViewDialogCloseAll(uint32_t view) {
  for (int32_t dialog = 0; dialog < WAIT_DIALOGS; ++dialog)
    if (dialog != WAIT_DIALOG_TRADE)
      if (uint32_t frame = FrameGetChild(view, WAIT_DIALOG_CODE_FIRST + dialog))
        FrameClose(frame);
  if (uint32_t chat = FrameGetChild(view, CONTROL_CHAT))
    FrameSendMessage(chat, WAIT_CHAT_COLLAPSE, nullptr, nullptr);
}

__attribute__((weak)) void GmViewStartMenuOpen(uint32_t, uint32_t) {}
