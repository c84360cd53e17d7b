#include "yv/ui/game/book/book.h"
int32_t BookFlipProc(const FrameMsgHdr *hdr, void *param, void *extra) { return FrameDefProc(hdr, param, extra); }
