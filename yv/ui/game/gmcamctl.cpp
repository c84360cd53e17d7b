// The game camera's side of its controllers.
#include "yv/ui/game/gmcam_internal.h"

CCamCtl *GmCamCtlBuild(uint32_t, CCameraRig *, uint32_t, uint32_t, uint32_t, bool *notify) {
  *notify = false;
  return nullptr;
}

void GmCamCtlDelete(CCamCtl *) {}

void GmCamCtlDetach(CCamCtl *, CCameraRig *) {}

uint32_t GmCamCtlUpdate(CCamCtl *, CCameraRig *, float, uint32_t) {
  return 0;
}

void GmCamCtlRotate(CCamCtl *, CCameraRig *, uint32_t, const float[2]) {}

void GmCamCtlZoom(CCamCtl *, CCameraRig *, int32_t) {}

void GmCamCtlOnEffectAdded(CCamCtl *, uint32_t) {}

void GmCamCtlOnEffectRemoved(CCamCtl *, uint32_t) {}
