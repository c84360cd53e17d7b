// The game camera's side of its controllers: which one to build, and the
// calls through their virtual operations.
#include "yv/ui/game/camctl.h"
#include "yv/ui/game/gmcam_internal.h"

// Chooses a camera controller for a type and passes the camera's later calls on to it through its
// virtual functions. Fly, point and overview are settled before the agent check; the other types
// need an agent the host validates, and get a plain follow controller without one. The result can
// be null: point and overview return it when both agent and marker are zero. The caller owns the
// object, gives it back through GmCamCtlDelete, and must not pass null to the forwarding calls,
// which dereference it.
CCamCtl *GmCamCtlBuild(uint32_t type, CCameraRig *rig, uint32_t agent, uint32_t marker,
                       uint32_t partner, bool *notify) {
  *notify = false;
  switch (type) {
    case CAM_CTL_FLY:
      return new CCamCtlFly(rig);
    case CAM_CTL_POINT:
      return agent || marker ? new CCamCtlPoint(rig, agent, marker) : nullptr;
    case CAM_CTL_OVERVIEW:
      return agent || marker ? new CCamCtlOverview(rig, agent, marker) : nullptr;
    default:
      break;
  }
  // Without a valid agent the follow controller waits for one.
  if (!agent || !GmCamGetHost()->validate(agent))
    return new CCamCtlFollow(rig, partner);
  // An unknown type also ends in a follow controller here, but with notify set, unlike the one
  // built above for a missing agent.
  switch (type) {
    case CAM_CTL_CINEMATIC:
      return new CCamCtlCinematic();
    case CAM_CTL_ORBIT:
      return new CCamCtlOrbit(rig, agent);
    case CAM_CTL_FACING:
      *notify = true;
      return new CCamCtlFacing(rig, partner);
    case CAM_CTL_HEADING:
      *notify = true;
      return new CCamCtlHeading(rig);
    case CAM_CTL_TRAIL:
      *notify = true;
      return new CCamCtlTrail(rig);
    case CAM_CTL_PAIR:
      return new CCamCtlPair(rig);
    default:
      *notify = true;
      return new CCamCtlFollow(rig, partner);
  }
}

void GmCamCtlDelete(CCamCtl *ctl) {
  // Deleting null does nothing, so the result of a refused build may be passed here.
  delete ctl;
}

void GmCamCtlDetach(CCamCtl *ctl, CCameraRig *rig) {
  ctl->Detach(rig);
}

uint32_t GmCamCtlUpdate(CCamCtl *ctl, CCameraRig *rig, float dt, uint32_t agent) {
  return ctl->Update(rig, dt, agent);
}

void GmCamCtlRotate(CCamCtl *ctl, CCameraRig *rig, uint32_t sourceFlags, const float delta[2]) {
  ctl->Rotate(rig, sourceFlags, delta);
}

void GmCamCtlZoom(CCamCtl *ctl, CCameraRig *rig, int32_t steps) {
  ctl->Zoom(rig, steps);
}

void GmCamCtlOnEffectAdded(CCamCtl *ctl, uint32_t skillId) {
  ctl->OnEffectAdded(skillId);
}

void GmCamCtlOnEffectRemoved(CCamCtl *ctl, uint32_t skillId) {
  ctl->OnEffectRemoved(skillId);
}
