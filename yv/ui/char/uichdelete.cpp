#include "yv/ui/char/uichdelete.h"

int32_t CharDeleteProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}
