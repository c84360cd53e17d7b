#include "yv/ui/game/camctl.h"

namespace {

uint32_t s_closeUpLock;
float s_closeUpCounter;

}  // namespace

void CCamCtl::OnEffectAdded(uint32_t) {}
void CCamCtl::Detach(CCameraRig *) {}
void CCamCtl::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtl::Zoom(CCameraRig *, int32_t) {}
void CCamCtl::OnEffectRemoved(uint32_t) {}

CCamCtlFollow::CCamCtlFollow(CCameraRig *, uint32_t partner)
    : m_partner(partner), m_highView(0), m_lowView(0), m_headingLatch(1) {}
uint32_t CCamCtlFollow::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlFollow::OnEffectAdded(uint32_t) {}
void CCamCtlFollow::Detach(CCameraRig *) {}
void CCamCtlFollow::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlFollow::Zoom(CCameraRig *, int32_t) {}
void CCamCtlFollow::OnEffectRemoved(uint32_t) {}

CCamCtlCinematic::CCamCtlCinematic() {}
uint32_t CCamCtlCinematic::Update(CCameraRig *, float, uint32_t) { return 1; }
void CCamCtlCinematic::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlCinematic::Zoom(CCameraRig *, int32_t) {}

CCamCtlOrbit::CCamCtlOrbit(CCameraRig *, uint32_t) : m_direction(1), m_autoOrbit(1), m_heightOffset(0) {}
uint32_t CCamCtlOrbit::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlOrbit::Detach(CCameraRig *) {}
void CCamCtlOrbit::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlOrbit::Zoom(CCameraRig *, int32_t) {}

CCamCtlFly::CCamCtlFly(CCameraRig *) : m_position{0, 0, 0}, m_speed(50), m_turnSpeed(50), m_printed(0) {}
uint32_t CCamCtlFly::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlFly::Detach(CCameraRig *) {}
void CCamCtlFly::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlFly::Zoom(CCameraRig *, int32_t) {}

CCamCtlTrail::CCamCtlTrail(CCameraRig *) : m_highView(0), m_lowView(0) {}
uint32_t CCamCtlTrail::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlTrail::OnEffectAdded(uint32_t) {}
void CCamCtlTrail::Detach(CCameraRig *) {}
void CCamCtlTrail::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlTrail::Zoom(CCameraRig *, int32_t) {}
void CCamCtlTrail::OnEffectRemoved(uint32_t) {}

CCamCtlFacing::CCamCtlFacing(CCameraRig *rig, uint32_t partner)
    : CCamCtlTrail(rig), m_partner(partner), m_steeringLatch(0) {}
uint32_t CCamCtlFacing::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlFacing::Rotate(CCameraRig *, uint32_t, const float *) {}

CCamCtlHeading::CCamCtlHeading(CCameraRig *) : m_highView(0), m_lowView(0) {}
uint32_t CCamCtlHeading::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlHeading::OnEffectAdded(uint32_t) {}
void CCamCtlHeading::Detach(CCameraRig *) {}
void CCamCtlHeading::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlHeading::Zoom(CCameraRig *, int32_t) {}
void CCamCtlHeading::OnEffectRemoved(uint32_t) {}

CCamCtlPoint::CCamCtlPoint(CCameraRig *, uint32_t agent, uint32_t) : m_agent(agent), m_focus{} {}
uint32_t CCamCtlPoint::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlPoint::Detach(CCameraRig *) {}

CCamCtlOverview::CCamCtlOverview(CCameraRig *, uint32_t agent, uint32_t)
    : m_agent(agent), m_yawUrgency(1), m_followUrgency(1), m_reusableAgentArray(64), m_focus{} {}
uint32_t CCamCtlOverview::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlOverview::Detach(CCameraRig *) {}
void CCamCtlOverview::CamAgentCentroid(const float center[3], float, float, uint32_t, float out[3]) {
  out[0] = center[0];
  out[1] = center[1];
  out[2] = center[2];
}

CCamCtlPair::CCamCtlPair(CCameraRig *) : m_headingLatch(0) {}
uint32_t CCamCtlPair::Update(CCameraRig *, float, uint32_t) { return 0; }
void CCamCtlPair::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlPair::Zoom(CCameraRig *, int32_t) {}

bool CamCtlCloseUpLocked() { return s_closeUpLock != 0; }
float CamCtlCloseUpCounter() { return s_closeUpCounter; }
void CamCtlCloseUpClear() {
  s_closeUpLock = 0;
  s_closeUpCounter = 0;
}
