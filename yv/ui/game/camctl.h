// Camera controllers: once per frame a controller decides where the game
// camera wants to look and how fast it may get there, and it turns user
// input (mouse-look, drag zoom, wheel steps) into changes of the rig's yaw,
// pitch and distance. The game camera owns exactly one controller at a time.
// Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CCameraRig;

// Camera types, as the game camera chooses them from its mode switches.
enum : uint32_t {
  CAM_CTL_FOLLOW = 0,
  CAM_CTL_CINEMATIC = 1,
  CAM_CTL_ORBIT = 2,
  CAM_CTL_FLY = 3,
  CAM_CTL_FACING = 4,
  CAM_CTL_HEADING = 5,
  CAM_CTL_TRAIL = 6,
  CAM_CTL_POINT = 7,
  CAM_CTL_OVERVIEW = 8,
  CAM_CTL_PAIR = 9,
};

// Source flags of Rotate.
enum : uint32_t {
  CAM_ROTATE_DRAG = 2,   // a vertical drag that zooms
  CAM_ROTATE_MOUSE = 4,  // look deltas in mouse movement units
};

// Skills whose effects move the follow point and change the limits.
enum : uint32_t {
  CAM_SKILL_HIGH_VIEW = 2504,
  CAM_SKILL_LOW_VIEW = 3401,
};

// ---------------------------------------------------------------------------
// Controllers

class CCamCtl {
public:
  virtual ~CCamCtl() = default;
  // 1 when the rig produced a view this frame, 0 when none.
  virtual uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) = 0;
  virtual void OnEffectAdded(uint32_t skill);
  // Runs before the controller is deleted.
  virtual void Detach(CCameraRig *rig);
  virtual void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]);
  virtual void Zoom(CCameraRig *rig, int32_t steps);
  virtual void OnEffectRemoved(uint32_t skill);
};

class CCamCtlFollow : public CCamCtl {
public:
  CCamCtlFollow(CCameraRig *rig, uint32_t partner);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void OnEffectAdded(uint32_t skill) override;
  void Detach(CCameraRig *rig) override;
  void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) override;
  void Zoom(CCameraRig *rig, int32_t steps) override;
  void OnEffectRemoved(uint32_t skill) override;

  uint32_t m_partner;
  uint32_t m_highView;
  uint32_t m_lowView;
  uint32_t m_headingLatch;
};

class CCamCtlCinematic : public CCamCtl {
public:
  CCamCtlCinematic();
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) override;
  void Zoom(CCameraRig *rig, int32_t steps) override;
};

class CCamCtlOrbit : public CCamCtl {
public:
  CCamCtlOrbit(CCameraRig *rig, uint32_t agent);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void Detach(CCameraRig *rig) override;
  void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) override;
  void Zoom(CCameraRig *rig, int32_t steps) override;

  float m_direction;  // +1 or -1: the shorter way toward the agent's facing
  float m_autoOrbit;  // 1 until the user rotates or zooms
  float m_heightOffset;
};

class CCamCtlFly : public CCamCtl {
public:
  explicit CCamCtlFly(CCameraRig *rig);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void Detach(CCameraRig *rig) override;
  void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) override;
  void Zoom(CCameraRig *rig, int32_t steps) override;

  float m_position[3];
  float m_speed;
  float m_turnSpeed;
  uint32_t m_printed;
};

class CCamCtlTrail : public CCamCtl {
public:
  explicit CCamCtlTrail(CCameraRig *rig);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void OnEffectAdded(uint32_t skill) override;
  void Detach(CCameraRig *rig) override;
  void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) override;
  void Zoom(CCameraRig *rig, int32_t steps) override;
  void OnEffectRemoved(uint32_t skill) override;

  uint32_t m_highView;
  uint32_t m_lowView;
};

class CCamCtlFacing : public CCamCtlTrail {
public:
  CCamCtlFacing(CCameraRig *rig, uint32_t partner);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) override;

  uint32_t m_partner;
  uint32_t m_steeringLatch;
};

class CCamCtlHeading : public CCamCtl {
public:
  explicit CCamCtlHeading(CCameraRig *rig);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void OnEffectAdded(uint32_t skill) override;
  void Detach(CCameraRig *rig) override;
  void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) override;
  void Zoom(CCameraRig *rig, int32_t steps) override;
  void OnEffectRemoved(uint32_t skill) override;

  uint32_t m_highView;
  uint32_t m_lowView;
};

// {current, target} of a smoothed point.
struct CamCtlFocus {
  float current[3];
  float target[3];
};

class CCamCtlPoint : public CCamCtl {
public:
  CCamCtlPoint(CCameraRig *rig, uint32_t agent, uint32_t marker);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void Detach(CCameraRig *rig) override;

  uint32_t m_agent;
  CamCtlFocus m_focus;
};

class CCamCtlOverview : public CCamCtl {
public:
  CCamCtlOverview(CCameraRig *rig, uint32_t agent, uint32_t marker);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void Detach(CCameraRig *rig) override;

  uint32_t m_agent;
  float m_yawUrgency;
  float m_followUrgency;
  TArray<uint32_t> m_reusableAgentArray;  // empty between calls
  CamCtlFocus m_focus;

private:
  void CamAgentCentroid(const float center[3], float inner, float outer, uint32_t team,
                        float out[3]);
};

class CCamCtlPair : public CCamCtl {
public:
  explicit CCamCtlPair(CCameraRig *rig);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) override;
  void Zoom(CCameraRig *rig, int32_t steps) override;

  uint32_t m_headingLatch;
};

// ---------------------------------------------------------------------------
// Close-up lock: shared by all controllers, survives controller changes and
// camera resets; only the follow and heading updates release it.

bool CamCtlCloseUpLocked();
float CamCtlCloseUpCounter();
// Tests and a new session start from the unlocked state.
void CamCtlCloseUpClear();
