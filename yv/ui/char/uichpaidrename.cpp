#include "yv/ui/char/uichrename.h"

int32_t CharPaidRenameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}
