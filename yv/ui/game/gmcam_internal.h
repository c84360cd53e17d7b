// The game camera's calls into its controllers, and test access.
#pragma once

#include <cstdint>

#include "yv/ui/game/gmcam.h"

struct CCameraRig;
class CCamCtl;

// Builds the controller of the type (null for none); *notify is set when
// the new controller takes the effect list.
CCamCtl *GmCamCtlBuild(uint32_t type, CCameraRig *rig, uint32_t agent, uint32_t marker,
                       uint32_t partner, bool *notify);
void GmCamCtlDelete(CCamCtl *ctl);
void GmCamCtlDetach(CCamCtl *ctl, CCameraRig *rig);
uint32_t GmCamCtlUpdate(CCamCtl *ctl, CCameraRig *rig, float dt, uint32_t agent);
void GmCamCtlRotate(CCamCtl *ctl, CCameraRig *rig, uint32_t sourceFlags, const float delta[2]);
void GmCamCtlZoom(CCamCtl *ctl, CCameraRig *rig, int32_t steps);
void GmCamCtlOnEffectAdded(CCamCtl *ctl, uint32_t skillId);
void GmCamCtlOnEffectRemoved(CCamCtl *ctl, uint32_t skillId);

// Replaces the controller (the old one is detached and deleted) and the
// stored type; tests drive the camera with controllers of their own.
void GmCamSetController(CCamCtl *ctl, uint32_t type);
