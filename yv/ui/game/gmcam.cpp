// The game camera: one static object driven by the game view.
#include "yv/ui/game/gmcam.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/frame/frkey.h"
#include "engine/map/map.h"
#include "yv/agentview/avapi.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/gmcam_internal.h"

namespace {

// The bounds are squares, so the fade is ruled in or out without taking a root: 65 * 65 = 4225 and
// 55 * 55 = 3025.
constexpr float NEAR_FADE_FAR_SQ = 4225.0f;   // 65 units
constexpr float NEAR_FADE_NEAR_SQ = 3025.0f;  // 55 units
constexpr float GROUND_VIEW_PITCH = 0.224f;

struct GmCamEffect {
  uint32_t effectId;
  uint32_t skillId;
  uint32_t word1;
};

// Three random samples for each axis. phase runs from current at 0 to next at 1, and previous only
// bends the path between them; once phase passes 1 the samples move up one place.
struct GmCamNoise {
  float amplitude;
  float period;  // seconds
  float phase;   // 0 to 1
  float previous[3];
  float current[3];
  float next[3];
};

struct GmCamera {
  GmCamera();
  ~GmCamera();

  uint32_t followedAgent = 0;
  CCameraRig rig;
  // Owned by the camera. It stays null until a target or mode call builds one, and GmCamCtlBuild
  // may return null as well, so input and the frame tick test it before use.
  CCamCtl *m_controller = nullptr;
  float turnRate[2] = {};
  uint32_t fadedAgent = 0;
  uint8_t fadeAlpha = 255;
  uint32_t partnerAgent = 0;
  // The last view that had a yaw, shake included. GmCamReadView refreshes the pair on each such
  // read and hands it out again when the view is vertical.
  float lastEye[3] = {};
  float lastLookAt[3] = {};
  uint32_t markerId = 0;
  uint32_t reverseView = 0;
  float shakeTime = 0;
  float jitterAmplitude = 0;
  float shakePeriod = 0;  // 0: jitter; otherwise the smooth shake
  uint32_t controllerType = CAM_CTL_FOLLOW;
  GmCamNoise noise = {};
  // Insertion order matters: effects are replayed into new controllers.
  TArray<GmCamEffect> effects{8};
};

// Several switches may be on at once, and ChooseControllerType decides which one counts.
// GmCamReset clears them; GmCamResetState alone leaves them as they stand.
uint32_t s_mode[CAM_MODES];
uint32_t s_keyBits;
float s_flySpeedFactor = 1.0f;
float s_fovSetting = 1.3089970f;  // 75 degrees
float s_rotationSpeed = 1.0f;
GmCamCloseUpLock s_closeUp;  // not reset with the camera

bool DefaultValidate(uint32_t agent) {
  return AvValidate(agent);
}

void DefaultSetControlledCamera(uint32_t) {
  // The character client keeps no camera-inside state of its own yet.
}

float DefaultTerrainAltitude(float x, float y) {
  const float point[2] = {x, y};
  return MapQueryTerrainAltitude(point, 0);
}

const GmCamHost s_defaultHost = {
    DefaultValidate, AvSetMaxOpacity, AvGetControlledAgent, DefaultSetControlledCamera,
    MissionCliGetMissionId, RandomFloat, DefaultTerrainAltitude, FrameRegisterKey,
};
const GmCamHost *s_host = &s_defaultHost;

GmCamera s_cam;

// GmCamResetState works on s_cam by name, so this constructor is only right for that one object.
// The member initialisers have already run by then: the controller is null and nothing gets
// detached.
GmCamera::GmCamera() {
  CamRigInit(&rig, s_fovSetting);
  GmCamResetState();
}

GmCamera::~GmCamera() {
  // At exit the world is gone: no Detach.
  GmCamCtlDelete(m_controller);
  m_controller = nullptr;
}

void Copy3(float dst[3], const float src[3]) {
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
}

// Moves the samples up one place and draws a new next. The amplitude is the full width: with 10, a
// draw of 0.9 gives (0.9 - 0.5) * 10 = 4, and values lie between -5 and 5.
void CamShakeNoiseAdvance(GmCamNoise *noise) {
  Copy3(noise->previous, noise->current);
  Copy3(noise->current, noise->next);
  for (float &v : noise->next)
    v = (s_host->randomFloat() - 0.5f) * noise->amplitude;
}

// The first switch in table order that is on wins: with fly and cinematic both on, the result is
// CAM_CTL_FLY. The mouse-look and outpost modes have no row, so they cannot change the type.
uint32_t ChooseControllerType() {
  static const struct {
    uint32_t mode;
    uint32_t type;
  } s_order[] = {
      {CAM_MODE_FLY, CAM_CTL_FLY},         {CAM_MODE_OVERVIEW, CAM_CTL_OVERVIEW},
      {CAM_MODE_OBSERVE, CAM_CTL_POINT},   {CAM_MODE_CINEMATIC, CAM_CTL_CINEMATIC},
      {CAM_MODE_ORBIT, CAM_CTL_ORBIT},     {CAM_MODE_PAIR, CAM_CTL_PAIR},
      {CAM_MODE_TRAIL, CAM_CTL_TRAIL},     {CAM_MODE_FACING, CAM_CTL_FACING},
      {CAM_MODE_HEADING, CAM_CTL_HEADING},
  };
  for (const auto &entry : s_order)
    if (s_mode[entry.mode])
      return entry.type;
  return CAM_CTL_FOLLOW;
}

void GmCamNotifyEffects() {
  ASSERT_MSG(s_cam.m_controller, "m_controller");
  for (uint32_t i = 0; i < s_cam.effects.Count(); ++i)
    GmCamCtlOnEffectAdded(s_cam.m_controller, s_cam.effects[i].skillId);
}

// Builds from the stored type, target and partner, and replaces the controller even if none of
// them changed. The old one must be detached while it still exists, as it gets the rig to let go
// of. The new pointer must be stored before the effects are replayed, because GmCamNotifyEffects
// reads it from s_cam.
void GmCamRebuildController() {
  if (s_cam.m_controller) {
    GmCamCtlDetach(s_cam.m_controller, &s_cam.rig);
    GmCamCtlDelete(s_cam.m_controller);
    s_cam.m_controller = nullptr;
  }
  bool notify = false;
  s_cam.m_controller = GmCamCtlBuild(s_cam.controllerType, &s_cam.rig, s_cam.followedAgent,
                                     s_cam.markerId, s_cam.partnerAgent, &notify);
  if (notify)
    GmCamNotifyEffects();
}

// The view as handed out: the eye (or the mirror eye), the look-at point and
// the field of view, shaken, never vertically aligned.
void GmCamReadView(uint32_t allowReverse, float eye[3], float lookAt[3], float *fov) {
  const CCameraRig &rig = s_cam.rig;
  Copy3(eye, allowReverse && s_cam.reverseView ? rig.m_mirrorEye.current : rig.m_eye.current);
  Copy3(lookAt, rig.m_lookAt.current);
  *fov = rig.m_fov.value;
  ASSERT_MSG(*fov != 0.0f, "*fov != 0.0f");

  // Eye and look-at get the same offset, so a shake moves the view without turning it.
  if (s_cam.shakeTime != 0) {
    float offset[3];
    // Jitter draws new numbers on every read, so two reads within one frame differ. The smooth
    // shake depends only on the phase and repeats until the next tick moves it.
    if (s_cam.shakePeriod == 0) {
      for (float &v : offset)
        v = (s_host->randomFloat() - 0.5f) * s_cam.jitterAmplitude;
    } else {
      CamNoiseInterpolate(offset, s_cam.noise.phase, s_cam.noise.previous, s_cam.noise.current,
                          s_cam.noise.next);
    }
    for (int i = 0; i < 3; ++i) {
      eye[i] += offset[i];
      lookAt[i] += offset[i];
    }
  }

  // A vertical view has no yaw: repeat the last good one.
  if (lookAt[0] == eye[0] && lookAt[1] == eye[1]) {
    Copy3(eye, s_cam.lastEye);
    Copy3(lookAt, s_cam.lastLookAt);
  } else {
    Copy3(s_cam.lastEye, eye);
    Copy3(s_cam.lastLookAt, lookAt);
  }
}

// The player's own character fades out while the camera closes in from 65
// to 55 units of the look-at point.
void GmCamUpdateNearFade(const float eye[3], const float lookAt[3]) {
  float d[3] = {eye[0] - lookAt[0], eye[1] - lookAt[1], eye[2] - lookAt[2]};
  float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Every comparison with NaN is false, so an invalid distance would otherwise slip past both
  // bounds and reach the root.
  if (std::isnan(d2))
    d2 = CAM_UNSET;
  uint32_t candidate = d2 >= NEAR_FADE_FAR_SQ ? 0 : s_host->getControlledAgent();
  uint8_t alpha;
  if (d2 >= NEAR_FADE_FAR_SQ) {
    alpha = 255;
  } else if (d2 <= NEAR_FADE_NEAR_SQ) {
    alpha = 0;
  } else {
    // The fast root is enough for a fade (d2 lies strictly between the
    // two bounds here, so it is positive and finite).
    float dist = d2;
    MathSqrt(&dist);
    // At exactly 60 units this would be (5 / 10) * 255 = 127.5. The root is approximate and may
    // land above 65, and the clamp keeps such a value from wrapping in the byte cast, where 256
    // would become 0.
    uint32_t value = MathRoundToUnsigned(((dist - 55) / 10) * 255);
    alpha = (uint8_t)(value > 255 ? 255 : value);
  }
  // The host is called only on a change: moving from 55 to 20 units keeps the same agent at alpha
  // 0 and sends nothing.
  if (candidate == s_cam.fadedAgent && alpha == s_cam.fadeAlpha)
    return;
  uint32_t old = s_cam.fadedAgent;
  // Moving out to 65 units makes the candidate 0, so this branch is what brings the character back
  // to full opacity. The agent may have gone since the last frame, hence the check. It runs before
  // the candidate's calls, so that the candidate has the last word on the camera-inside state.
  if (old && old != candidate && s_host->validate(old)) {
    s_host->setAlpha(old, 255);
    s_host->setControlledCamera(0);
  }
  if (candidate && s_host->validate(candidate)) {
    s_host->setAlpha(candidate, alpha);
    s_host->setControlledCamera(alpha == 0);
  }
  s_cam.fadedAgent = candidate;
  s_cam.fadeAlpha = alpha;
}

void GmCamTick(float dt, float eye[3], float lookAt[3], float *fov) {
  GmCamNoise &noise = s_cam.noise;
  // A finished smooth shake is cleared one tick after its time runs out. The shake clock runs
  // ahead of the controller test below, so a shake also ends while there is no controller.
  if (s_cam.shakeTime == 0 && s_cam.shakePeriod != 0) {
    s_cam.shakePeriod = 0;
    noise = GmCamNoise{};
  } else {
    // Clamped to exactly 0, because GmCamReadView and the test above compare against 0.
    s_cam.shakeTime = std::fmax(0.0f, s_cam.shakeTime - dt);
    if (s_cam.shakePeriod != 0 && noise.period > 0) {
      noise.phase += dt / noise.period;
      // A long frame can cross several samples: from phase 0.3, a dt of 0.6 with period 0.25 gives
      // 2.7, hence two advances and a phase of 0.7.
      while (noise.phase > 1) {
        CamShakeNoiseAdvance(&noise);
        noise.phase -= 1;
      }
    }
  }

  if (!s_cam.m_controller)
    return;
  // Held turning is sent as a mouse rotation scaled by the frame time: a rate of 0.5 over 0.01 s
  // gives 0.5 * 0.01 * 1600 = 8. GmCamSetTurnRate has already applied the inverted Y, so it must
  // not be applied again here.
  if (s_cam.turnRate[0] != 0 || s_cam.turnRate[1] != 0) {
    const float delta[2] = {s_cam.turnRate[0] * dt * 1600, s_cam.turnRate[1] * dt * 1600};
    GmCamCtlRotate(s_cam.m_controller, &s_cam.rig, CAM_ROTATE_MOUSE, delta);
    s_cam.rig.m_timers[CAM_TIMER_ROTATE] = 0;
  }
  // Without a new view the caller's outputs and the near fade both stay as they were.
  if (!GmCamCtlUpdate(s_cam.m_controller, &s_cam.rig, dt, s_cam.followedAgent))
    return;
  GmCamReadView(1, eye, lookAt, fov);

  // The high view keeps the character in sight: the fade stays as it is.
  for (uint32_t i = 0; i < s_cam.effects.Count(); ++i)
    if (s_cam.effects[i].skillId == CAM_SKILL_HIGH_VIEW)
      return;
  GmCamUpdateNearFade(eye, lookAt);
}

}  // namespace

const GmCamHost *GmCamSetHost(const GmCamHost *host) {
  const GmCamHost *old = s_host;
  // Only the pointer is kept, so the table must live for as long as it is installed.
  s_host = host ? host : &s_defaultHost;
  return old;
}

const GmCamHost *GmCamDefaultHost() {
  return &s_defaultHost;
}

const GmCamHost *GmCamGetHost() {
  return s_host;
}

//============================================================================
// Per frame
//============================================================================

void GmCamUpdate(float dt, float eye[3], float lookAt[3], float *fov) {
  GmCamTick(dt, eye, lookAt, fov);
}

void GmCamGetView(float position[3], float target[3], float *fov) {
  ASSERT_MSG(position, "position");
  ASSERT_MSG(target, "target");
  ASSERT_MSG(fov, "fov");
  position[0] = position[1] = position[2] = 0;
  target[0] = target[1] = target[2] = 0;
  *fov = 0;
  GmCamReadView(1, position, target, fov);
}

void GmCamGetViewDirection(float out[3], uint32_t allowReverse) {
  float eye[3], lookAt[3], fov;
  GmCamReadView(allowReverse, eye, lookAt, &fov);
  for (int i = 0; i < 3; ++i)
    out[i] = lookAt[i] - eye[i];
}

// The look-at point sits 80 units above the terrain, up being -z. The eye is 400 units from it,
// against the yaw direction and raised by the pitch: about 390 units back and 89 up.
void GmCamGetGroundView(const float point[2], float yaw, float eye[3], float lookAt[3]) {
  lookAt[0] = point[0];
  lookAt[1] = point[1];
  lookAt[2] = s_host->terrainAltitude(point[0], point[1]) - 80;
  float c = std::cos(GROUND_VIEW_PITCH);
  eye[0] = lookAt[0] - 400 * (std::cos(yaw) * c);
  eye[1] = lookAt[1] - 400 * (std::sin(yaw) * c);
  eye[2] = lookAt[2] - 400 * std::sin(GROUND_VIEW_PITCH);
}

//============================================================================
// Target and modes
//============================================================================

void GmCamSetMode(uint32_t mode, uint32_t on) {
  ASSERT_MSG(mode < CAM_MODES, "mode < arrsize(s_mode)");
  s_mode[mode] = on;
  uint32_t type = ChooseControllerType();
  // A switch that does not change the winning type leaves the controller, and whatever state it
  // holds, alone.
  if (type != s_cam.controllerType) {
    s_cam.controllerType = type;
    GmCamRebuildController();
  }
}

uint32_t GmCamGetMode(uint32_t mode) {
  ASSERT_MSG(mode < CAM_MODES, "mode < arrsize(s_mode)");
  return s_mode[mode];
}

void GmCamSetTargetAgent(uint32_t agent) {
  s_cam.followedAgent = agent;
  s_cam.markerId = 0;
  GmCamRebuildController();
}

void GmCamSetTargetMarker(uint32_t marker) {
  s_cam.followedAgent = 0;
  s_cam.markerId = marker;
  GmCamRebuildController();
}

void GmCamOnAgentRemoved(uint32_t agent) {
  if (!agent || agent != s_cam.followedAgent)
    return;
  s_cam.followedAgent = 0;
  // A cinematic runs on without an agent.
  if (s_cam.controllerType != CAM_CTL_CINEMATIC)
    GmCamRebuildController();
}

// Works as a toggle. With 5 followed and 6 as partner, passing 7 replaces the partner, while 6, 5
// or 0 clears it. With no partner set, passing 5 or 0 does nothing and does not rebuild.
void GmCamSetLookAtAgent(uint32_t agent) {
  if (agent && agent != s_cam.followedAgent && agent != s_cam.partnerAgent) {
    s_cam.partnerAgent = agent;
    GmCamRebuildController();
  } else if (s_cam.partnerAgent) {
    s_cam.partnerAgent = 0;
    GmCamRebuildController();
  }
}

void GmCamReset() {
  for (uint32_t &mode : s_mode)
    mode = 0;
  GmCamResetState();
}

void GmCamResetState() {
  // The detach comes before the rig reset below, as it still works on the rig. No new controller
  // is built here; the camera has none until a later target or mode call makes one.
  if (s_cam.m_controller) {
    GmCamCtlDetach(s_cam.m_controller, &s_cam.rig);
    GmCamCtlDelete(s_cam.m_controller);
    s_cam.m_controller = nullptr;
  }
  s_cam.followedAgent = 0;
  s_cam.effects.SetCount(0, 0);
  CamRigReset(&s_cam.rig, s_fovSetting);
  s_cam.turnRate[0] = s_cam.turnRate[1] = 0;
  // A stand-by pair whose x and y differ, so that a vertical view read before any good one still
  // yields a direction with a yaw.
  s_cam.lastEye[0] = s_cam.lastEye[1] = s_cam.lastEye[2] = 1;
  s_cam.lastLookAt[0] = s_cam.lastLookAt[1] = s_cam.lastLookAt[2] = 0;
  s_cam.shakeTime = 0;
  s_cam.jitterAmplitude = 0;
  s_cam.shakePeriod = 0;
  // The faded agent is not restored: the world it lived in is gone.
  s_cam.fadedAgent = 0;
  s_cam.fadeAlpha = 255;
  s_cam.partnerAgent = 0;
  s_cam.markerId = 0;
  s_cam.reverseView = 0;
  s_cam.controllerType = CAM_CTL_FOLLOW;
}

//============================================================================
// Input
//============================================================================

void GmCamMouseRotate(uint32_t sourceFlags, const float delta[2]) {
  if (s_cam.m_controller) {
    float d[2] = {delta[0], delta[1]};
    if (s_cam.rig.m_flags & CAM_RIG_INVERT_Y)
      d[1] = -d[1];
    GmCamCtlRotate(s_cam.m_controller, &s_cam.rig, sourceFlags, d);
  }
  s_cam.rig.m_timers[CAM_TIMER_ROTATE] = 0;
}

void GmCamSetTurnRate(const float rate[2]) {
  s_cam.turnRate[0] = rate[0];
  // The inversion is applied when the rate is stored, so changing the setting during a held turn
  // takes effect only with the next rate.
  s_cam.turnRate[1] = (s_cam.rig.m_flags & CAM_RIG_INVERT_Y) ? -rate[1] : rate[1];
}

void GmCamZoom(int32_t steps) {
  if (s_cam.m_controller)
    GmCamCtlZoom(s_cam.m_controller, &s_cam.rig, steps);
  s_cam.rig.m_timers[CAM_TIMER_ROTATE] = 0;
}

void GmCamNoteKeyMove() {
  s_cam.rig.m_timers[CAM_TIMER_KEY_MOVE] = 0;
}

void GmCamNoteClickMove() {
  s_cam.rig.m_timers[CAM_TIMER_CLICK_MOVE] = 0;
}

void GmCamNoteTargetPick() {
  s_cam.rig.m_timers[CAM_TIMER_TARGET_PICK] = 0;
}

void GmCamSetFreeLook(uint32_t on) {
  if (on)
    s_cam.rig.m_flags |= CAM_RIG_FREE_LOOK;
  else
    s_cam.rig.m_flags &= ~CAM_RIG_FREE_LOOK;
}

uint32_t GmCamIsFreeLook() {
  return (s_cam.rig.m_flags & CAM_RIG_FREE_LOOK) ? 1 : 0;
}

void GmCamSetInvertY(uint32_t on) {
  if (on)
    s_cam.rig.m_flags |= CAM_RIG_INVERT_Y;
  else
    s_cam.rig.m_flags &= ~CAM_RIG_INVERT_Y;
}

void GmCamSetReverseView(uint32_t on) {
  if (!on || !s_mode[CAM_MODE_FLY])
    s_cam.reverseView = on;
}

namespace {

const uint32_t s_cameraControls[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};

// Opposites exclude each other, and the later press wins. Pressing 87 and then 83 leaves only the
// back bit, and releasing 83 does not bring forward back.
struct CamKey {
  uint32_t control;
  uint32_t bit;      // set on press, cleared on release
  uint32_t opposite;  // cleared on press
};
const CamKey s_camKeys[] = {
    {87, CAM_KEY_FORWARD, CAM_KEY_BACK},
    {83, CAM_KEY_BACK, CAM_KEY_FORWARD},
    {65, CAM_KEY_LEFT, CAM_KEY_RIGHT},
    {68, CAM_KEY_RIGHT, CAM_KEY_LEFT},
    {27, CAM_KEY_UP, CAM_KEY_DOWN},
    {26, CAM_KEY_DOWN, CAM_KEY_UP},
    {81, CAM_KEY_TURN_LEFT, CAM_KEY_TURN_RIGHT},
    {69, CAM_KEY_TURN_RIGHT, CAM_KEY_TURN_LEFT},
    {50, CAM_KEY_PITCH_UP, CAM_KEY_PITCH_DOWN},
    {90, CAM_KEY_PITCH_DOWN, CAM_KEY_PITCH_UP},
};
constexpr uint32_t CONTROL_PRINT = 0;
constexpr uint32_t CONTROL_SLOWER = 7;
constexpr uint32_t CONTROL_FASTER = 8;

}  // namespace

void GmCamRegisterKeys(uint32_t frame) {
  for (uint32_t control : s_cameraControls)
    s_host->registerKey(frame, control, 4);
}

void GmCamKeyDown(uint32_t control, uint32_t *handled) {
  // The print control sets its bit but leaves *handled untouched. The other camera controls write
  // 1 and nothing here writes 0, so the caller must initialise it.
  if (control == CONTROL_PRINT) {
    s_keyBits |= CAM_KEY_PRINT;
    return;
  }
  if (control == CONTROL_SLOWER) {
    s_flySpeedFactor *= 0.75f;
    *handled = 1;
    return;
  }
  if (control == CONTROL_FASTER) {
    s_flySpeedFactor /= 0.75f;
    *handled = 1;
    return;
  }
  for (const CamKey &key : s_camKeys) {
    if (key.control == control) {
      s_keyBits = (s_keyBits | key.bit) & ~key.opposite;
      *handled = 1;
      return;
    }
  }
}

void GmCamKeyUp(uint32_t control, uint32_t *handled) {
  if (control == CONTROL_PRINT) {
    s_keyBits &= ~CAM_KEY_PRINT;
    return;
  }
  for (const CamKey &key : s_camKeys) {
    if (key.control == control) {
      s_keyBits &= ~key.bit;
      *handled = 1;
      return;
    }
  }
}

//============================================================================
// Effects
//============================================================================

bool CamSkillSelectsPair(uint32_t skillId) {
  uint32_t mission = s_host->getMissionId();
  // Only missions 686 to 688 qualify. The skill ranges include both ends: 2327 and 2408 match,
  // 2328 and 2409 do not, and 2410 stands alone.
  if (mission < 686 || mission > 688)
    return false;
  return (skillId >= 2310 && skillId <= 2327) || (skillId >= 2401 && skillId <= 2408) ||
         skillId == 2410;
}

void GmCamAddEffect(const GmCamEffectRecord &effect) {
  // The mode comes first because it may rebuild the controller and replay the list. Were the
  // effect already in the list, the new controller could be told about it twice.
  if (CamSkillSelectsPair(effect.skillId))
    GmCamSetMode(CAM_MODE_PAIR, 1);
  s_cam.effects.Add(GmCamEffect{effect.effectId, effect.skillId, effect.word1});
  if (s_cam.m_controller)
    GmCamCtlOnEffectAdded(s_cam.m_controller, effect.skillId);
}

void GmCamRemoveEffect(uint32_t effectId) {
  // CAM_SKILL_NONE lies outside the pair ranges, so an unknown id leaves the pair mode as it is.
  uint32_t skill = CAM_SKILL_NONE;
  for (uint32_t i = 0; i < s_cam.effects.Count(); ++i) {
    if (s_cam.effects[i].effectId != effectId)
      continue;
    skill = s_cam.effects[i].skillId;
    if (s_cam.m_controller)
      GmCamCtlOnEffectRemoved(s_cam.m_controller, skill);
    // The entry goes before the mode is switched off below, so a rebuilt controller no longer gets
    // the removed effect replayed.
    s_cam.effects.DeleteOrdered(i);
    break;
  }
  if (CamSkillSelectsPair(skill))
    GmCamSetMode(CAM_MODE_PAIR, 0);
}

//============================================================================
// Settings and shake
//============================================================================

void GmCamSetFov(float degrees) {
  s_fovSetting = degrees * 3.1415927f / 180;
}

void GmCamSetRotationSpeed(float factor) {
  // Keeps the factor positive; std::fmax also turns a NaN into 0.001.
  s_rotationSpeed = std::fmax(factor, 0.001f);
}

void GmCamShake(float amplitude, float duration) {
  s_cam.jitterAmplitude = amplitude;
  s_cam.shakeTime = duration;
}

void GmCamShakeSmooth(float amplitude, float period, float duration) {
  GmCamNoise &noise = s_cam.noise;
  noise = GmCamNoise{};
  noise.amplitude = amplitude;
  noise.period = period;
  // Three advances fill previous, current and next, so the shake starts at phase 0 on its second
  // draw. A period of 0 reads as jitter, whose amplitude is set to 0 below, and so gives no
  // offset.
  for (int i = 0; i < 3; ++i)
    CamShakeNoiseAdvance(&noise);
  s_cam.jitterAmplitude = 0;
  s_cam.shakeTime = duration;
  s_cam.shakePeriod = period;
}

void CamNoiseInterpolate(float out[3], float t, const float p[3], const float c[3],
                         const float n[3]) {
  float a = -0.25f * t * t * t + 0.75f * t * t;
  float wn = a + 0.5f * t;
  float wc = 1 - 2 * a;
  float wp = a - 0.5f * t;
  for (int i = 0; i < 3; ++i)
    out[i] = wp * p[i] + wc * c[i] + wn * n[i];
}

//============================================================================
// For the controllers
//============================================================================

void GmCamSetController(CCamCtl *ctl, uint32_t type) {
  // Takes ownership of ctl, which must not be the controller already installed, since that one is
  // deleted here. The switches stay as they are and no effects are replayed; the next GmCamSetMode
  // compares its choice with the type given here.
  if (s_cam.m_controller) {
    GmCamCtlDetach(s_cam.m_controller, &s_cam.rig);
    GmCamCtlDelete(s_cam.m_controller);
  }
  s_cam.m_controller = ctl;
  s_cam.controllerType = type;
}

CCameraRig *GmCamGetRig() {
  return &s_cam.rig;
}

CCamCtl *GmCamGetController() {
  return s_cam.m_controller;
}

uint32_t GmCamGetControllerType() {
  return s_cam.controllerType;
}

uint32_t GmCamGetFollowedAgent() {
  return s_cam.followedAgent;
}

float GmCamGetFovSetting() {
  return s_fovSetting;
}

float GmCamGetRotationSpeed() {
  return s_rotationSpeed;
}

uint32_t GmCamGetKeyBits() {
  return s_keyBits;
}

float GmCamGetFlySpeedFactor() {
  return s_flySpeedFactor;
}

GmCamCloseUpLock *GmCamGetCloseUpLock() {
  return &s_closeUp;
}
