// The camera rig: the framing state of the game camera. A controller sets
// targets (yaw, pitch, distance, look-at point) and limits; CamRigUpdate
// moves the current values toward them, turns them into an eye and a
// look-at point, keeps the eye clear of the terrain and smooths the result.
//
// World units, z grows downward. Yaw is atan2(y, x) of the horizontal
// direction from the eye toward the look-at point; pitch > 0 puts the eye
// above the look-at point. A value holding +infinity is unset.
//
// Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/terrain/trnquery.h"

enum : uint32_t {
  CAM_RIG_FREE_LOOK = 0x1,  // the camera turns without turning the character
  CAM_RIG_INVERT_Y = 0x2,
  CAM_RIG_NO_SIGHT = 0x4,  // no line-of-sight pull-in
  CAM_RIG_GROUND = 0x8,    // eye kept 100 above the ground, no terrain profile
  CAM_RIG_FREE = 0x10,     // no terrain handling at all
  CAM_RIG_PERSIST = 0x20,  // target changes are mirrored into the persistent fields
};

enum : uint32_t {
  CAM_TIMER_KEY_MOVE = 0,
  CAM_TIMER_ROTATE = 1,  // camera rotate or zoom input
  CAM_TIMER_CLICK_MOVE = 2,
  CAM_TIMER_TARGET_PICK = 3,
  CAM_TIMER_RESET = 4,
  CAM_TIMER_ZOOM = 5,
  CAM_TIMERS = 6,
};

constexpr float CAM_UNSET = __builtin_huge_valf();
constexpr float CAM_TENSION_DEFAULT = 6.0f;
constexpr float CAM_PITCH_LIMIT = 0.9424779f;  // 54 degrees

struct CamSmoothVec {
  float current[3];
  float target[3];
};

struct CamSmoothValue {
  float value;
  float target;
};

struct CCameraRig {
  uint32_t m_pitchMode;  // 0: pitch from the distance curve; 1: free pitch
  float m_curvePitchMax;
  float m_curvePitchMin;
  float m_curveDistMax;
  float m_curveDistMin;
  float m_yaw;
  float m_pitch;
  float m_distance;
  float m_heightOffset;
  uint32_t m_flags;  // CAM_RIG_*
  float m_persistentAngle;
  float m_persistentPitch;
  float m_persistentDistance;
  float m_tension;
  float m_timers[CAM_TIMERS];  // seconds since; CAM_TIMER_*
  float m_yawTarget;
  float m_pitchTarget;
  float m_distanceTarget;
  float m_maxDistance;
  float m_minDistance;
  float m_heightOffsetTarget;
  CamSmoothVec m_eye;
  CamSmoothVec m_mirrorEye;  // the eye mirrored horizontally through the look-at point
  CamSmoothVec m_lookAt;
  CamSmoothValue m_fov;  // radians
  TArray<TrnVertex> m_lineList{21};  // terrain profile scratch
};

//============================================================================
// Rig operations
//============================================================================

// Start values; fov is the field-of-view setting.
void CamRigInit(CCameraRig *rig, float fov);
// Clears free look, the yaws and the smoothers; restarts the reset timer.
void CamRigReset(CCameraRig *rig, float fov);
// The per-frame step: target is the look-at target, facing the direction
// used while no yaw is set.
void CamRigUpdate(CCameraRig *rig, float dt, float tension, const float target[3],
                  const float facing[2], float fov);
void CamRigAddYaw(CCameraRig *rig, float delta, bool snap);
// Switches to free pitch.
void CamRigAddPitch(CCameraRig *rig, float delta, bool snap);
void CamRigAddDistance(CCameraRig *rig, float delta, bool snap);
void CamRigSetYawFromVector(CCameraRig *rig, const float v[2]);
// Moves the current yaw by 2 pi toward the target when they are more than pi apart.
void CamRigUnwrapYaw(CCameraRig *rig);
// Turns the yaw target from agent toward partner; tension becomes 3.
// False (nothing changed) when either id is 0.
bool CamRigLookAtPartner(CCameraRig *rig, uint32_t agent, uint32_t partner, float *tension);
// The user steers the camera: flag preference 91, or rotate or reset input
// within the last second.
bool CamRigUserSteering(const CCameraRig *rig);
// The yaw target is within a degree of the controlled character's stored
// camera direction.
bool CamRigHeadingMatches(const CCameraRig *rig);
float CamPitchFromDistance(const CCameraRig *rig, float distance);
// Yaw of the rig's current look-at minus eye; NaN parts count as -infinity.
float CamRigViewYaw(const CCameraRig *rig);

//============================================================================
// Free helpers
//============================================================================

float CamAngleWrap(float x);
// Not wrapped again; *delta (may be null) is the step taken from the wrapped from.
float CamAngleLerp(float from, float to, float rate, float dt, float *delta);
float CamLerp(float from, float to, float rate, float dt);
void CamSmoothScalar(CamSmoothValue *s, float dt, float target);
// speedCap +infinity: no cap. Jumps of 500 or more snap when snap is set.
void CamSmoothVector(CamSmoothVec *s, float dt, float speedCap, float rate, const float target[3],
                     bool snap);
// The cinematic eye smoother: interpolates radius, yaw and pitch around center.
void CamSmoothOrbit(CamSmoothVec *s, float dt, const float target[3], const float center[3]);
void CamVectorFixNan(float *v, uint32_t count, float value);
// Lifts p so that a sphere of radius around it does not cut the terrain.
void CamTerrainLift(float out[3], const float p[3], float radius);
// A sphere at center moving along unit direction dir for at most maxT:
// true and *t at first contact with triangle (a, b, c).
bool CamSweepSphereTriangle(const float center[3], float radius, const float dir[3], float maxT,
                            const float a[3], const float b[3], const float c[3], float *t);

//============================================================================
// World seam: the map and character queries the rig makes. The defaults
// call the map and the character client; tests install synthetic worlds.
//============================================================================

struct CamRigHost {
  void (*getRect)(float rect[4]);         // {x0, y0, x1, y1}
  void (*getGridRect)(uint32_t rect[4]);  // vertex rectangle, ends exclusive
  // Heights of the vertices [x0, x1) x [y0, y1), row by row.
  void (*getHeights)(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, float *out);
  bool (*terrainLine)(const float from[3], const float to[3], TArray<TrnVertex> *points);
  bool (*lineOfSight)(const float from[3], const float to[3], uint32_t flags, float *fraction);
  float (*groundAltitude)(float x, float y);
  void (*getControlledFacing)(float out[2]);
  void (*getAgentPosition)(float out[3], uint32_t agent);
  uint32_t (*getPrefFlag)(uint32_t pref);
};

// Null restores the defaults. Returns the previous table.
const CamRigHost *CamRigSetHost(const CamRigHost *host);
// The real entries, which null restores (start-up installs them).
const CamRigHost *CamRigDefaultHost();
const CamRigHost *CamRigGetHost();
