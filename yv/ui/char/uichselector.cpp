#include "yv/ui/char/uichselector.h"

int32_t CharSelectorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

uint32_t CharSelectorRegionArt(uint32_t, const void *) {
  return 164404;
}
