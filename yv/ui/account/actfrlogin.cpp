// The login frame.
#include "yv/ui/account/actfrlogin.h"

int32_t ActFrLoginProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

void LoginFrameSubmitPassword(uint32_t frame, const char16_t *password) {
  FrameSendMessage(frame, LOGIN_FRAME_MSG_SUBMIT_PASSWORD, (void *)password, nullptr);
}
