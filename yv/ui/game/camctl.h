// Camera controllers: once per frame a controller decides where the game
// camera wants to look and how fast it may get there, and it turns user
// input (mouse-look, drag zoom, wheel steps) into changes of the rig's yaw,
// pitch and distance. The game camera owns exactly one controller at a time.
// Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/gmcam.h"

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

class CCamCtlPoint : public CCamCtl {
public:
  CCamCtlPoint(CCameraRig *rig, uint32_t agent, uint32_t marker);
  uint32_t Update(CCameraRig *rig, float dt, uint32_t agent) override;
  void Detach(CCameraRig *rig) override;

  uint32_t m_agent;
  CamSmoothVec m_focus;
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
  CamSmoothVec m_focus;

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

// The fly camera's view line for the chat window.
void GmCamDebugPrintView(const CCameraRig *rig);

// ---------------------------------------------------------------------------
// Seam: the agent view, character client and map queries of the
// controllers. Null restores the services; tests install fakes.

struct CamCtlHost {
  bool (*validate)(uint32_t agent);
  void (*getPosition)(float out[3], uint32_t agent);
  void (*getFacing)(float out[2], uint32_t agent);
  float (*getHeight)(uint32_t agent);
  uint32_t (*getCharFlags)(uint32_t agent);
  uint32_t (*getEnergyStatus)(uint32_t agent);  // status word of the energy record
  void (*enumAgents)(uint32_t mask, TArray<uint32_t> *ids);
  // rect {x0, y0, x1, y1}
  void (*enumAgentsInRect)(const float rect[4], uint32_t mask, TArray<uint32_t> *ids);
  uint32_t (*getTeamToken)(uint32_t agent);
  // The controlled character's stored camera direction.
  void (*getControlledFacing)(float out[2]);
  void (*setControlledFacing)(const float facing[2]);
  bool (*controlledHadRecentEvent)();
  bool (*getMarker)(uint32_t marker, float out[2]);
  float (*groundAltitude)(float x, float y);
  void (*updateTerrain)(uint32_t all);
  uint32_t (*getPrefFlag)(uint32_t pref);
  // The cinematic script's view; flags 0x1 ended, 0x2 smooth.
  void (*cinematicUpdate)(float dt, float eye[3], float lookAt[3], float *fov, uint32_t *flags);
  // The fly camera's view line, shown on chat channel 10.
  void (*displayViewLine)(const char16_t *line);
};
const CamCtlHost *CamCtlSetHost(const CamCtlHost *host);
// The real entries, which null restores (start-up installs them).
const CamCtlHost *CamCtlDefaultHost();
const CamCtlHost *CamCtlServices();
