#include "yv/ui/char/uichinfo.h"

int32_t CharInfoProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}
