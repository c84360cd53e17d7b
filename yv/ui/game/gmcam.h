// The game camera: the one camera of the game world. The game view asks it
// every frame for the eye, the look-at point and the field of view; between
// frames the view, the movement code and the observer windows tell it whom
// to follow, which modes are on and what input arrived. It owns the rig and
// the current controller, the screen shake, the effects that matter to the
// camera and the near fade of the player's own character.
//
// Game thread only; nothing here is re-entrant.
#pragma once

#include <cstdint>

struct CCameraRig;
class CCamCtl;

// Mode switches (indices of GmCamSetMode).
enum : uint32_t {
  CAM_MODE_CINEMATIC = 0,
  CAM_MODE_ORBIT = 1,
  CAM_MODE_FLY = 2,
  CAM_MODE_FACING = 3,
  CAM_MODE_HEADING = 4,
  CAM_MODE_MOUSE_LOOK = 5,  // stored and reported only
  CAM_MODE_TRAIL = 6,
  CAM_MODE_OBSERVE = 7,
  CAM_MODE_OVERVIEW = 8,
  CAM_MODE_OUTPOST = 9,  // stored and reported only
  CAM_MODE_PAIR = 10,
  CAM_MODES = 11,
};

// Controller types chosen from the switches.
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

// Source flags of GmCamMouseRotate.
enum : uint32_t {
  CAM_ROTATE_DRAG = 0x2,   // vertical drag that zooms
  CAM_ROTATE_MOUSE = 0x4,  // look deltas
};

enum : uint32_t {
  CAM_SKILL_HIGH_VIEW = 2504,
  CAM_SKILL_LOW_VIEW = 3401,
  CAM_SKILL_NONE = 3433,
};

// Camera key bits (fly camera), set and cleared by GmCamKeyDown/GmCamKeyUp.
enum : uint32_t {
  CAM_KEY_FORWARD = 0x1,
  CAM_KEY_BACK = 0x2,
  CAM_KEY_LEFT = 0x4,
  CAM_KEY_RIGHT = 0x8,
  CAM_KEY_UP = 0x10,
  CAM_KEY_DOWN = 0x20,
  CAM_KEY_PRINT = 0x40,
  CAM_KEY_TURN_LEFT = 0x80,   // yaw increases
  CAM_KEY_TURN_RIGHT = 0x100,  // yaw decreases
  CAM_KEY_PITCH_UP = 0x200,
  CAM_KEY_PITCH_DOWN = 0x400,
};

// An effect of the controlled character as the game view hands it over.
struct GmCamEffectRecord {
  uint32_t skillId;
  uint32_t word1;
  uint32_t effectId;
};

//============================================================================
// Per frame
//============================================================================

// The outputs are written only when the controller produced a view.
void GmCamUpdate(float dt, float eye[3], float lookAt[3], float *fov);
// The view with the reverse view allowed; the outputs must not be null.
void GmCamGetView(float position[3], float target[3], float *fov);
// Look-at minus eye, not normalised.
void GmCamGetViewDirection(float out[3], uint32_t allowReverse);
// A view of a ground point, independent of the camera state.
void GmCamGetGroundView(const float point[2], float yaw, float eye[3], float lookAt[3]);

//============================================================================
// Target and modes
//============================================================================

void GmCamSetMode(uint32_t mode, uint32_t on);
uint32_t GmCamGetMode(uint32_t mode);
// Rebuilds the controller even when the agent is already followed.
void GmCamSetTargetAgent(uint32_t agent);
void GmCamSetTargetMarker(uint32_t marker);
void GmCamOnAgentRemoved(uint32_t agent);
// The followed agent, 0 or the current partner clears the partner.
void GmCamSetLookAtAgent(uint32_t agent);
// Clears the switches and the state.
void GmCamReset();
void GmCamResetState();

//============================================================================
// Input
//============================================================================

void GmCamMouseRotate(uint32_t sourceFlags, const float delta[2]);
void GmCamSetTurnRate(const float rate[2]);
void GmCamZoom(int32_t steps);
void GmCamNoteKeyMove();
void GmCamNoteClickMove();
void GmCamNoteTargetPick();
void GmCamSetFreeLook(uint32_t on);
uint32_t GmCamIsFreeLook();
void GmCamSetInvertY(uint32_t on);
// Switching it on while the fly camera is active is ignored.
void GmCamSetReverseView(uint32_t on);
// Binds the 13 camera controls to the frame.
void GmCamRegisterKeys(uint32_t frame);
void GmCamKeyDown(uint32_t control, uint32_t *handled);
void GmCamKeyUp(uint32_t control, uint32_t *handled);

//============================================================================
// Effects
//============================================================================

void GmCamAddEffect(const GmCamEffectRecord &effect);
void GmCamRemoveEffect(uint32_t effectId);
bool CamSkillSelectsPair(uint32_t skillId);

//============================================================================
// Settings and shake
//============================================================================

void GmCamSetFov(float degrees);
void GmCamSetRotationSpeed(float factor);
void GmCamShake(float amplitude, float duration);
void GmCamShakeSmooth(float amplitude, float period, float duration);
// Per component: c at t = 0, n at t = 1.
void CamNoiseInterpolate(float out[3], float t, const float p[3], const float c[3],
                         const float n[3]);

//============================================================================
// For the controllers
//============================================================================

CCameraRig *GmCamGetRig();
CCamCtl *GmCamGetController();
uint32_t GmCamGetControllerType();
uint32_t GmCamGetFollowedAgent();
float GmCamGetFovSetting();       // radians
float GmCamGetRotationSpeed();    // mouse-look factor, at least 0.001
uint32_t GmCamGetKeyBits();       // CAM_KEY_*
float GmCamGetFlySpeedFactor();   // controls 7 and 8 scale it by 0.75
// The close-up lock shared by the controllers; survives camera resets.
struct GmCamCloseUpLock {
  uint32_t on;
  float counter;
};
GmCamCloseUpLock *GmCamGetCloseUpLock();

//============================================================================
// Seam: the agent view, character and mission queries of the camera. The
// defaults call the real clients; tests install recording fakes.
//============================================================================

struct GmCamHost {
  bool (*validate)(uint32_t agent);
  void (*setAlpha)(uint32_t agent, uint8_t alpha);
  uint32_t (*getControlledAgent)();
  // Tells the controlled character whether the camera is inside it.
  void (*setControlledCamera)(uint32_t inside);
  uint32_t (*getMissionId)();
  float (*randomFloat)();  // [0, 1)
  float (*terrainAltitude)(float x, float y);
  void (*registerKey)(uint32_t frame, uint32_t control, uint32_t flags);
};

// Null restores the defaults. Returns the previous table.
const GmCamHost *GmCamSetHost(const GmCamHost *host);
// The real entries, which null restores (start-up installs them).
const GmCamHost *GmCamDefaultHost();
const GmCamHost *GmCamGetHost();
