// The root frame's procedure for UiCreateRoot. Kept apart from the API's
// unit: the root's header and the API's both name the URL message.
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uiroot.h"

FrameProc UiRootProcForCreate() {
  return UiRootProc;
}
