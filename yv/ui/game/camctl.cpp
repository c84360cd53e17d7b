/*
 * Steers the game camera through interchangeable controllers, each turning an agent, a marker or a
 * scene into targets on a shared CCameraRig. Agents, terrain, preferences and scenes are reached
 * through s_host, a replaceable table of functions. A constructor seeds the rig, Update advances
 * it by dt and normally ends in CamRigUpdate, Rotate and Zoom apply user input, and Detach undoes
 * limits or flags before another controller takes over. An Update that returns 0 found no valid
 * agent and left the rig alone. While CAM_RIG_PERSIST is set, changes also reach the persistent
 * values, from which Restore later rebuilds the view.
 */
#include "yv/ui/game/camctl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccquery.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uistate.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float LOOK_RATE = 0.0013962634f;  // 0.08 degree per unit of mouse delta
constexpr float FLY_TURN_RATE = 0.0008726647f;  // 0.05 degree per unit of turn speed
constexpr float ZOOM_STEP = 93.75f;
constexpr float HEIGHT_FACTOR = 0.92f;
constexpr float CROUCH_HEIGHT_FACTOR = 0.33f;
constexpr uint32_t CHAR_FLAG_LOW_FOLLOW = 1u << 13;
constexpr uint32_t ENERGY_DEAD = 0x10;
constexpr uint32_t PREF_FLAG_CAMERA_STEER = 91;
constexpr uint32_t PAIR_TEAM_TOKEN = 0x6e6f6e63;
constexpr float PAIR_TURN = -0.2007129f;  // -11.5 degrees
constexpr float FLY_FOV = 1.3089970f;     // 75 degrees
constexpr float OCTANT = 0.7853982f;
// Passed as the speed cap of CamSmoothVector where the motion should have no cap; the overview
// camera passes a finite one in the same place.
const float INF = HUGE_VALF;

// ---------------------------------------------------------------------------
// Services

void ServiceEnergy(uint32_t agent, uint32_t *status) {
  // Zeroed first, so the status reads 0 if the energy call writes nothing.
  AvCharStat stat = {};
  AvGetCharEnergy(agent, &stat);
  *status = stat.status;
}
uint32_t DefaultEnergyStatus(uint32_t agent) {
  uint32_t status = 0;
  ServiceEnergy(agent, &status);
  return status;
}
void DefaultSetFacing(const float facing[2]) { CharCliControlledSetFacing(facing); }
bool DefaultMarker(uint32_t marker, float out[2]) {
  CharCliMarkerInfo info;
  if (!CharCliMarkerGet(marker, &info))
    return false;
  // The marker words carry the bits of floats, so they are copied byte for byte; an ordinary
  // assignment from an integer word would convert the number instead.
  memcpy(&out[0], &info.words[0], 4);
  memcpy(&out[1], &info.words[1], 4);
  return true;
}
float DefaultAltitude(float x, float y) {
  const float point[2] = {x, y};
  return MapQueryTerrainAltitude(point, 0);
}
// Terrain paging follows the camera on its own here; nothing to switch.
void DefaultUpdateTerrain(uint32_t) {}
// The cinematic client's camera; without a script the scene ends at once
// where the camera is.
void DefaultCinematic(float dt, float eye[3], float lookAt[3], float *fov, uint32_t *flags) {
  if (CinematicCliIsPlaying()) {
    CinematicCliUpdate(dt, eye, lookAt, fov, flags);
    return;
  }
  // With no scene playing, the rig's own current view is returned, so the cinematic camera writes
  // back what is already there and nothing jumps before flag 0x1 ends the mode.
  const CCameraRig *rig = GmCamGetRig();
  for (int i = 0; i < 3; ++i) {
    eye[i] = rig->m_eye.current[i];
    lookAt[i] = rig->m_lookAt.current[i];
  }
  *fov = GmCamGetFovSetting();
  *flags = 0x1;
}
void DefaultDisplay(const char16_t *line) {
  UiShell().commDisplayCodedText(TextEncodeIdArgs(8, 7, line, 0), 10);
}

// Entries are matched to the fields of CamCtlHost by position alone, so a field added or moved
// there needs the same change here. Two entries of the same signature could be swapped without a
// compile error.
const CamCtlHost s_services = {
    AvValidate,
    AvGetPosition,
    AvGetFacing,
    AvGetHeight,
    AvGetCharFlags,
    DefaultEnergyStatus,
    AvEnumAgents,
    AvEnumAgentsInArea,
    AgentGetTeamToken,
    CharCliGetControlledPosition,
    DefaultSetFacing,
    CharCliControlledHadRecentEvent,
    DefaultMarker,
    DefaultAltitude,
    DefaultUpdateTerrain,
    PrefGetFlag,
    DefaultCinematic,
    DefaultDisplay,
};
// Every controller calls through this pointer, which is never null: CamCtlSetHost puts the default
// table back when it is given null.
const CamCtlHost *s_host = &s_services;

// ---------------------------------------------------------------------------
// Shared steps

bool AgentOk(uint32_t agent) { return agent && s_host->validate(agent); }

// Returns the rig to the last persistent view. Cameras that clear CAM_RIG_PERSIST, such as orbit
// and point, leave the persistent yaw and distance untouched by zooming, so this brings back the
// view from before them.
void Restore(CCameraRig *rig) {
  rig->m_flags |= CAM_RIG_PERSIST;
  rig->m_yawTarget = rig->m_persistentAngle;
  rig->m_distanceTarget = rig->m_persistentDistance;
  CamRigUnwrapYaw(rig);
}

// Picks the distance range for this frame; the close-up lock wins over the high view. The target
// is then clamped into it: a target of 700 becomes 550 in the high view, and with CAM_RIG_PERSIST
// set the persistent distance becomes 550 too, so leaving the high view does not bring 700 back.
void SetLimits(CCameraRig *rig, bool closeUp, uint32_t highView) {
  if (closeUp) {
    rig->m_minDistance = 1;
    rig->m_maxDistance = 2;
  } else if (highView) {
    rig->m_minDistance = 400;
    rig->m_maxDistance = 550;
  } else {
    rig->m_minDistance = 25;
    rig->m_maxDistance = 900;
  }
  // Free pitch leaves the distance target alone in the rig, so new limits
  // take hold here: the close-up lock closes in and its release backs out.
  float d = std::fmin(std::fmax(rig->m_distanceTarget, rig->m_minDistance), rig->m_maxDistance);
  if (d != rig->m_distanceTarget) {
    rig->m_distanceTarget = d;
    if (rig->m_flags & CAM_RIG_PERSIST)
      rig->m_persistentDistance = d;
  }
}

bool CloseUpOn() { return GmCamGetCloseUpLock()->on != 0; }

void StoreCameraDirection(const CCameraRig *rig) {
  // No yaw yet (no frame since a reset): nothing to hand on.
  if (!std::isfinite(rig->m_yawTarget))
    return;
  // Turns the yaw into a unit vector, the form in which the host takes a facing. A yaw of 0 gives
  // (1, 0).
  const float facing[2] = {std::cos(rig->m_yawTarget), std::sin(rig->m_yawTarget)};
  s_host->setControlledFacing(facing);
}

// Keeps the persistent yaw in step with the target. Writing m_yawTarget alone would let the next
// Restore swing back to an older angle.
void SetYawTarget(CCameraRig *rig, float yaw) {
  rig->m_yawTarget = yaw;
  if (rig->m_flags & CAM_RIG_PERSIST)
    rig->m_persistentAngle = yaw;
}

// The view's yaw becomes the target and the current yaw at once.
void YawToView(CCameraRig *rig) {
  // The target must be set first, since the current yaw is copied from it on the next line.
  SetYawTarget(rig, CamRigViewYaw(rig));
  rig->m_yaw = rig->m_yawTarget;
}

void LookAtPoint(uint32_t agent, uint32_t highView, uint32_t lowView, float heightFactor,
                 float out[3]) {
  // The z axis grows downward here, so each subtraction raises the point. The high view also moves
  // it 150 units ahead of the agent; otherwise it sits at a fraction of the agent's height, 92
  // units up for a height of 100 and a factor of 0.92.
  s_host->getPosition(out, agent);
  float facing[2];
  s_host->getFacing(facing, agent);
  if (highView) {
    out[0] += 150 * facing[0];
    out[1] += 150 * facing[1];
    out[2] -= 180;
  } else if (lowView) {
    out[2] -= 80;
  } else {
    out[2] -= heightFactor * s_host->getHeight(agent);
  }
}

// Keyboard movement is the newest input.
bool KeyMoveNewest(const CCameraRig *rig) {
  // Timers hold the seconds since an event, so the smaller one is the more recent. The comparisons
  // are strict: on a tie, or when no event has happened yet and all are infinite, keyboard
  // movement does not count as newest.
  const float *t = rig->m_timers;
  return t[CAM_TIMER_KEY_MOVE] < t[CAM_TIMER_ROTATE] &&
         t[CAM_TIMER_KEY_MOVE] < t[CAM_TIMER_CLICK_MOVE];
}

// True once a quarter of a second has passed since both the last rotation and the last camera
// reset. Controllers test it before turning the yaw themselves, so that they do not pull against
// the user's hand.
bool UserQuiet(const CCameraRig *rig) {
  return rig->m_timers[CAM_TIMER_ROTATE] >= 0.25f && rig->m_timers[CAM_TIMER_RESET] >= 0.25f;
}

// After a minute without target choice or click movement, and only until the
// user zooms, the camera closes in to 275.
void IdleZoomIn(CCameraRig *rig, float dt) {
  const float *t = rig->m_timers;
  // Closes in at 5 units a second. Both arguments of the fmax are negative and the one nearer zero
  // wins, so the last step lands on 275: from 275.02 with dt 0.016 it moves 0.02, not 0.08.
  if (t[CAM_TIMER_TARGET_PICK] >= 60 && t[CAM_TIMER_CLICK_MOVE] >= 60 &&
      std::isinf(t[CAM_TIMER_ZOOM]) && rig->m_distanceTarget > 275)
    CamRigAddDistance(rig, std::fmax(-5 * dt, 275 - rig->m_distanceTarget), false);
}

// Lets the count of outward steps fade by 0.5 a second and frees the lock once it passes 2. Single
// steps release it only if the third comes less than two seconds after the first: 3 minus the fade
// must still exceed 2. Callers run this before SetLimits, so a release changes the limits in the
// same frame.
void CloseUpDecay(CCamCtl *ctl, CCameraRig *rig, float dt) {
  GmCamCloseUpLock *lock = GmCamGetCloseUpLock();
  if (!lock->on)
    return;
  if (lock->counter > 2) {
    // The lock has to be off before Zoom is called, because the follow and heading cameras only
    // count steps while it is on and would not zoom.
    lock->on = 0;
    lock->counter = 0;
    ctl->Zoom(rig, -1);
  } else if (lock->counter > 0) {
    lock->counter = std::fmax(0.0f, lock->counter - 0.5f * dt);
  }
}

void CountOutwardSteps(int32_t steps) {
  // Negative steps zoom out, and only these count toward the release. Zooming in while locked
  // changes nothing.
  if (steps < 0)
    GmCamGetCloseUpLock()->counter += (float)-steps;
}

// Skills other than these two leave both flags as they are, so callers can pass on every effect
// they hear of.
void SetViewFlags(uint32_t skill, uint32_t value, uint32_t *highView, uint32_t *lowView) {
  if (skill == CAM_SKILL_HIGH_VIEW)
    *highView = value;
  else if (skill == CAM_SKILL_LOW_VIEW)
    *lowView = value;
}

// Point and overview cameras: the rig and the focus smoother at start.
void BeginFocus(CCameraRig *rig, uint32_t agent, uint32_t marker, float minDist, float maxDist,
                float curveMinPitch, float curveMaxPitch, float startDist, CamSmoothVec *focus) {
  // Both flags and the limits are set on every start, and EndFocus reverses exactly these.
  rig->m_flags |= CAM_RIG_NO_SIGHT | CAM_RIG_GROUND;
  rig->m_minDistance = minDist;
  rig->m_maxDistance = maxDist;
  // Runs only when coming from a camera that keeps a persistent view. Clearing the flag shields
  // that view from later input, and a start from a camera that had already cleared it keeps the
  // present yaw and distance instead of jumping to startDist.
  if (rig->m_flags & CAM_RIG_PERSIST) {
    rig->m_curveDistMin = minDist;
    rig->m_curveDistMax = maxDist;
    rig->m_curvePitchMin = curveMinPitch;
    rig->m_curvePitchMax = curveMaxPitch;
    rig->m_pitchMode = 0;
    rig->m_flags &= ~CAM_RIG_PERSIST;
    rig->m_heightOffsetTarget = 0;
    rig->m_yawTarget = CamRigViewYaw(rig);
    rig->m_distanceTarget = startDist;
    CamRigUnwrapYaw(rig);
  }
  float p[3];
  if (agent && !s_host->validate(agent)) {
    // Built for an agent whose view is gone: hold the current view (or the
    // origin before the first one) until the agent shows up.
    bool set = std::isfinite(rig->m_lookAt.current[0]);
    for (int i = 0; i < 3; ++i)
      focus->target[i] = focus->current[i] = set ? rig->m_lookAt.current[i] : 0.0f;
    return;
  }
  if (agent) {
    s_host->getPosition(p, agent);
  } else {
    float xy[2] = {0, 0};
    // A camera without an agent depends on its marker, so the marker must exist by the time the
    // controller is built. Only x and y come from it; the height is taken from the terrain.
    bool found = s_host->getMarker(marker, xy);
    ASSERT_MSG(found, "found");
    p[0] = xy[0];
    p[1] = xy[1];
    p[2] = s_host->groundAltitude(xy[0], xy[1]);
  }
  // Raises the focus 100 units above the agent's position or the ground, as z grows downward.
  p[2] -= 100;
  for (int i = 0; i < 3; ++i) {
    focus->target[i] = p[i];
    // Starting from the rig's present look-at point makes the focus glide to its target. An
    // infinite value means there has been no view yet, so the focus starts on the target itself.
    focus->current[i] = std::isinf(rig->m_lookAt.current[0]) ? p[i] : rig->m_lookAt.current[i];
  }
}

void EndFocus(CCameraRig *rig) {
  // Returns to the ordinary 25 to 900 range. CAM_RIG_PERSIST stays cleared, and a following
  // controller that wants the persistent view sets it through Restore.
  rig->m_flags &= ~(CAM_RIG_NO_SIGHT | CAM_RIG_GROUND);
  rig->m_minDistance = 25;
  rig->m_maxDistance = 900;
}

// The partner's view may be gone (out of range, removed) before the camera
// hears of it; its position is only read while it is valid.
bool LookAtPartner(CCameraRig *rig, uint32_t agent, uint32_t partner, float *tension) {
  if (partner && !s_host->validate(partner))
    return false;
  return CamRigLookAtPartner(rig, agent, partner, tension);
}

}  // namespace

// The pointer is kept and the table is not copied, so a host must outlive its use. The previous
// host is returned so that a caller can put it back; null selects the default services.
const CamCtlHost *CamCtlSetHost(const CamCtlHost *host) {
  const CamCtlHost *old = s_host;
  s_host = host ? host : &s_services;
  return old;
}

const CamCtlHost *CamCtlDefaultHost() {
  return &s_services;
}

const CamCtlHost *CamCtlServices() { return &s_services; }

// ---------------------------------------------------------------------------
// Base

void CCamCtl::OnEffectAdded(uint32_t) {}
void CCamCtl::Detach(CCameraRig *) {}
void CCamCtl::OnEffectRemoved(uint32_t) {}

void CCamCtl::Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) {
  float factor = GmCamGetRotationSpeed();
  // Mouse input wins when both source bits are set. Deltas are negated, so a positive horizontal
  // movement lowers the yaw.
  if (source & CAM_ROTATE_MOUSE) {
    if (delta[0] != 0)
      CamRigAddYaw(rig, factor * -delta[0] * LOOK_RATE, true);
    if (delta[1] != 0)
      CamRigAddPitch(rig, factor * -delta[1] * LOOK_RATE, true);
  } else if ((source & CAM_ROTATE_DRAG) && delta[1] != 0) {
    // Dragging outward slows down close in.
    float f = 1;
    // A positive delta shortens the distance, and its effect shrinks near the subject. The factor
    // is 1 from 400 units on, 0.5 at 212.5 and never below 0.2, so at 212.5 a delta of 0.1 moves
    // the camera 37.5 units.
    if (delta[1] > 0)
      f = std::fmax(0.2f, std::fmin(1.0f, (rig->m_distanceTarget - 25) / 375));
    CamRigAddDistance(rig, -delta[1] * 750 * f, true);
    // Counts a drag as a zoom, which also stops the slow idle approach in IdleZoomIn.
    rig->m_timers[CAM_TIMER_ZOOM] = 0;
  }
}

void CCamCtl::Zoom(CCameraRig *rig, int32_t steps) {
  if (!steps)
    return;
  // Positive steps move in by 93.75 each. From 900 with limits of 25 and 900, nine steps reach
  // 56.25 and a tenth is clamped to 25.
  float d = rig->m_distanceTarget - (float)steps * ZOOM_STEP;
  d = std::fmin(std::fmax(d, rig->m_minDistance), rig->m_maxDistance);
  rig->m_distanceTarget = d;
  if (rig->m_flags & CAM_RIG_PERSIST)
    rig->m_persistentDistance = d;
  // Sets the current distance along with the target, whereas the drag in Rotate goes through
  // CamRigAddDistance.
  rig->m_distance = d;
  rig->m_timers[CAM_TIMER_ZOOM] = 0;
}

// ---------------------------------------------------------------------------
// Follow

CCamCtlFollow::CCamCtlFollow(CCameraRig *rig, uint32_t partner)
    : m_partner(partner), m_highView(0), m_lowView(0), m_headingLatch(1) {
  Restore(rig);
  // Without recent user rotation or a reset, the restored yaw is replaced by the direction of the
  // host's facing vector, and the persistent angle with it. Otherwise the angle the user just
  // chose is kept.
  if (UserQuiet(rig)) {
    float d[2];
    s_host->getControlledFacing(d);
    rig->m_yawTarget = std::atan2(d[1], d[0]);
    rig->m_persistentAngle = rig->m_yawTarget;
    CamRigUnwrapYaw(rig);
  }
}

uint32_t CCamCtlFollow::Update(CCameraRig *rig, float dt, uint32_t agent) {
  if (!AgentOk(agent))
    return 0;
  CloseUpDecay(this, rig, dt);
  float factor = (s_host->getCharFlags(agent) & CHAR_FLAG_LOW_FOLLOW) ? CROUCH_HEIGHT_FACTOR
                                                                     : HEIGHT_FACTOR;
  float target[3];
  LookAtPoint(agent, m_highView, m_lowView, factor, target);
  float facing[2];
  s_host->getFacing(facing, agent);
  float tension = 6;
  // A partner view that succeeds takes over the yaw and skips all the heading logic below. On
  // failure the tension stays at 6 and the camera follows the agent alone.
  if (!LookAtPartner(rig, agent, m_partner, &tension)) {
    if (KeyMoveNewest(rig)) {
      // While the keys lead, the latch can only switch on, so a match between heading and view
      // carries through the following turns. Under any other input it is set afresh each frame, so
      // a character moving at an angle to the view does not swing the camera until the two have
      // matched.
      m_headingLatch = m_headingLatch || CamRigHeadingMatches(rig);
      if (m_headingLatch) {
        s_host->setControlledFacing(facing);
        if (s_host->controlledHadRecentEvent())
          CamRigSetYawFromVector(rig, facing);
      }
    } else {
      m_headingLatch = CamRigHeadingMatches(rig);
    }
  }
  SetLimits(rig, CloseUpOn(), m_highView);
  CamRigUpdate(rig, dt, tension, target, facing, GmCamGetFovSetting());
  return 1;
}

void CCamCtlFollow::OnEffectAdded(uint32_t skill) { SetViewFlags(skill, 1, &m_highView, &m_lowView); }
void CCamCtlFollow::OnEffectRemoved(uint32_t skill) {
  SetViewFlags(skill, 0, &m_highView, &m_lowView);
}
// Limits are set as if the close-up lock were off, so the next controller does not inherit the 1
// to 2 range.
void CCamCtlFollow::Detach(CCameraRig *rig) { SetLimits(rig, false, m_highView); }

void CCamCtlFollow::Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) {
  // The rig is turned first, so the direction handed to the character is the new one. In free look
  // the character keeps its own facing.
  CCamCtl::Rotate(rig, source, delta);
  if (!(rig->m_flags & CAM_RIG_FREE_LOOK))
    StoreCameraDirection(rig);
}

// Zooming all the way in locks the camera close up; three outward steps in
// quick succession release it.
void CCamCtlFollow::Zoom(CCameraRig *rig, int32_t steps) {
  GmCamCloseUpLock *lock = GmCamGetCloseUpLock();
  if (lock->on) {
    CountOutwardSteps(steps);
    return;
  }
  CCamCtl::Zoom(rig, steps);
  StoreCameraDirection(rig);
  // An exact comparison works because the clamp in the base Zoom returns the minimum itself. In
  // the high view the minimum is 400, so the lock cannot be reached there. On the next Update
  // SetLimits takes the target from 25 down to 2.
  if (rig->m_distanceTarget == 25)
    lock->on = 1;
}

// ---------------------------------------------------------------------------
// Cinematic

CCamCtlCinematic::CCamCtlCinematic() {}

uint32_t CCamCtlCinematic::Update(CCameraRig *rig, float dt, uint32_t) {
  float eye[3], lookAt[3], fov = 0;
  uint32_t flags = 0;
  // The provider must fill the eye, the look-at point and a nonzero field of view, since the
  // vectors start out unset and the assertion rejects a zero. With the default host flag 0x1 also
  // comes back when no scene is playing.
  s_host->cinematicUpdate(dt, eye, lookAt, &fov, &flags);
  ASSERT_MSG(fov != 0.0f, "fov != 0.0f");
  // The mirror eye lies across the look-at point at the same height as the eye: an eye at (0, 0)
  // looking at (10, 5) gives (20, 10).
  const float mirror[3] = {2 * lookAt[0] - eye[0], 2 * lookAt[1] - eye[1], eye[2]};
  // Without flag 0x2 the view is a cut. Current and target are written together, so the smoothers
  // have no remaining distance to travel when a later frame turns smoothing on.
  if (!(flags & 0x2)) {
    for (int i = 0; i < 3; ++i) {
      rig->m_eye.current[i] = rig->m_eye.target[i] = eye[i];
      rig->m_mirrorEye.current[i] = rig->m_mirrorEye.target[i] = mirror[i];
      rig->m_lookAt.current[i] = rig->m_lookAt.target[i] = lookAt[i];
    }
    rig->m_fov.value = rig->m_fov.target = fov;
  } else {
    CamSmoothOrbit(&rig->m_eye, dt, eye, lookAt);
    CamSmoothOrbit(&rig->m_mirrorEye, dt, mirror, lookAt);
    CamSmoothVector(&rig->m_lookAt, dt, INF, 10, lookAt, true);
    CamSmoothScalar(&rig->m_fov, dt, fov);
  }
  // Done last, after the rig has received this frame's view.
  if (flags & 0x1)
    GmCamSetMode(CAM_MODE_CINEMATIC, 0);
  return 1;
}

void CCamCtlCinematic::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlCinematic::Zoom(CCameraRig *, int32_t) {}

// ---------------------------------------------------------------------------
// Orbit

CCamCtlOrbit::CCamCtlOrbit(CCameraRig *rig, uint32_t agent)
    : m_direction(1), m_autoOrbit(1), m_heightOffset(0) {
  // Both yaws come from a full circle, so a plain comparison is not enough: from -3 to 3 the
  // difference is 6, more than half a turn, and the short way is downward, giving -1. From 0 to 1
  // it gives 1.
  float viewYaw = CamRigViewYaw(rig);
  float facing[2];
  s_host->getFacing(facing, agent);
  float facingYaw = std::atan2(facing[1], facing[0]);
  // The shorter way from the view toward the agent's facing.
  m_direction = ((viewYaw < facingYaw) == (std::fabs(facingYaw - viewYaw) < PI)) ? 1.0f : -1.0f;
  rig->m_minDistance = 150;
  // From here on the orbit's distance and yaw stay out of the persistent values.
  rig->m_flags &= ~CAM_RIG_PERSIST;
  rig->m_curveDistMin = 150;
  rig->m_curvePitchMin = 0.2617994f;
  rig->m_curveDistMax = 700;
  rig->m_curvePitchMax = 0.7853982f;
  rig->m_pitchMode = 0;
  rig->m_heightOffsetTarget = 0;
  rig->m_yawTarget = viewYaw;
  rig->m_distanceTarget = 700;
  CamRigUnwrapYaw(rig);
}

uint32_t CCamCtlOrbit::Update(CCameraRig *rig, float dt, uint32_t agent) {
  if (!AgentOk(agent))
    return 0;
  float p[3], f[2];
  s_host->getPosition(p, agent);
  s_host->getFacing(f, agent);
  // At 0.04 radians a second a full turn takes about 157 seconds. Rotate and Zoom end this motion,
  // and only a new controller starts it again.
  if (m_autoOrbit != 0)
    CamRigAddYaw(rig, dt * 0.04f * m_direction, false);
  float target = (s_host->getEnergyStatus(agent) & ENERGY_DEAD) ? 0.0f
                                                                : -HEIGHT_FACTOR * s_host->getHeight(agent);
  // The aim point moves by at most 100 units a second and stops exactly at its goal. For an agent
  // of height 100 it takes 0.92 seconds to rise from the feet to -92, and it sinks back to 0 the
  // same way when the agent dies.
  float step = 100 * dt;
  if (m_heightOffset < target)
    m_heightOffset = std::fmin(m_heightOffset + step, target);
  else
    m_heightOffset = std::fmax(m_heightOffset - step, target);
  rig->m_heightOffsetTarget = m_heightOffset;
  CamRigUpdate(rig, dt, 0.2f, p, f, GmCamGetFovSetting());
  return 1;
}

void CCamCtlOrbit::Detach(CCameraRig *rig) { rig->m_minDistance = 25; }

void CCamCtlOrbit::Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) {
  m_autoOrbit = 0;
  // Mode 0 was set together with the distance and pitch curve in the constructor. It is left
  // before the input is applied, so the user's pitch is handled outside that mode.
  if (rig->m_pitchMode == 0)
    rig->m_pitchMode = 1;
  CCamCtl::Rotate(rig, source, delta);
}

void CCamCtlOrbit::Zoom(CCameraRig *rig, int32_t steps) {
  m_autoOrbit = 0;
  if (rig->m_pitchMode == 0)
    rig->m_pitchMode = 1;
  CCamCtl::Zoom(rig, steps);
}

// ---------------------------------------------------------------------------
// Fly

CCamCtlFly::CCamCtlFly(CCameraRig *rig) : m_speed(50), m_turnSpeed(50), m_printed(0) {
  // Flight begins at the camera's present eye. This position, not the agent's, is later given to
  // CamRigUpdate as the target, though Update still needs a valid agent in order to run.
  for (int i = 0; i < 3; ++i)
    m_position[i] = rig->m_eye.current[i];
  rig->m_flags |= CAM_RIG_PERSIST;
  rig->m_heightOffsetTarget = 0;
  rig->m_yawTarget = rig->m_persistentAngle;
  rig->m_distanceTarget = rig->m_persistentDistance;
  CamRigUnwrapYaw(rig);
  rig->m_flags |= CAM_RIG_NO_SIGHT | CAM_RIG_FREE;
  s_host->updateTerrain(1);
}

uint32_t CCamCtlFly::Update(CCameraRig *rig, float dt, uint32_t agent) {
  if (!AgentOk(agent))
    return 0;
  uint32_t keys = GmCamGetKeyBits();
  float k = GmCamGetFlySpeedFactor();
  // Copied so that turning and the speed change at the end both work from the speed this frame
  // started with.
  float t = m_turnSpeed;
  if (keys & CAM_KEY_TURN_LEFT)
    CamRigAddYaw(rig, dt * t * FLY_TURN_RATE, true);
  if (keys & CAM_KEY_TURN_RIGHT)
    CamRigAddYaw(rig, -(dt * t * FLY_TURN_RATE), true);
  if (keys & CAM_KEY_PITCH_UP)
    CamRigAddPitch(rig, t * FLY_TURN_RATE * dt, true);
  if (keys & CAM_KEY_PITCH_DOWN)
    CamRigAddPitch(rig, -(t * FLY_TURN_RATE * dt), true);

  float v[3] = {rig->m_lookAt.current[0] - rig->m_eye.current[0],
                rig->m_lookAt.current[1] - rig->m_eye.current[1],
                rig->m_lookAt.current[2] - rig->m_eye.current[2]};
  // The view direction is made unit length so that the speed alone sets the distance covered. If
  // eye and look-at point coincide, the vector stays zero and only vertical movement remains.
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0)
    for (float &c : v)
      c /= len;
  float step = m_speed * dt;
  if (keys & CAM_KEY_FORWARD)
    for (int i = 0; i < 3; ++i)
      m_position[i] += v[i] * step;
  if (keys & CAM_KEY_BACK)
    for (int i = 0; i < 3; ++i)
      m_position[i] -= v[i] * step;
  // Sideways movement is the view direction turned by 90 degrees in the ground plane. It uses only
  // the horizontal part of that direction, so it slows as the view tilts: at 60 degrees of pitch
  // it runs at half speed.
  if (keys & CAM_KEY_LEFT) {
    m_position[0] -= v[1] * step;
    m_position[1] += v[0] * step;
  }
  if (keys & CAM_KEY_RIGHT) {
    m_position[0] += v[1] * step;
    m_position[1] -= v[0] * step;
  }
  if (keys & CAM_KEY_UP)
    m_position[2] -= step * 0.2f;
  if (keys & CAM_KEY_DOWN)
    m_position[2] += step * 0.2f;

  // Holding one of the 0x3f keys gains 1750 units a second every second up to 5000; letting go
  // loses 3500 down to 50. With a factor of 1 that is about 2.8 seconds up and 1.4 back. The turn
  // speed below follows the same rule with its own key mask.
  if (!(keys & 0x3f))
    m_speed = std::fmax(m_speed - k * 3500 * dt, k * 50);
  else
    m_speed = std::fmin(m_speed + k * 1750 * dt, k * 5000);
  if (!(keys & 0x780))
    m_turnSpeed = std::fmax(t - k * 3500 * dt, k * 50);
  else
    m_turnSpeed = std::fmin(t + k * 1750 * dt, k * 5000);

  rig->m_minDistance = 25;
  rig->m_maxDistance = 900;
  // The flag makes one key press print one line, however many frames the key stays down.
  if (!(keys & CAM_KEY_PRINT)) {
    m_printed = 0;
  } else if (!m_printed) {
    GmCamDebugPrintView(rig);
    m_printed = 1;
  }
  const float facing[2] = {1, 0};
  CamRigUpdate(rig, dt, 6, m_position, facing, FLY_FOV);
  return 1;
}

// Takes back the terrain switch and the two flags set at construction. A fly camera dropped
// without this call would leave them on for the next controller.
void CCamCtlFly::Detach(CCameraRig *rig) {
  s_host->updateTerrain(0);
  rig->m_flags &= ~(CAM_RIG_NO_SIGHT | CAM_RIG_FREE);
}

void CCamCtlFly::Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) {
  CCamCtl::Rotate(rig, source, delta);
  if (!(rig->m_flags & CAM_RIG_FREE_LOOK))
    StoreCameraDirection(rig);
}

void CCamCtlFly::Zoom(CCameraRig *rig, int32_t steps) {
  CCamCtl::Zoom(rig, steps);
  StoreCameraDirection(rig);
}

void GmCamDebugPrintView(const CCameraRig *rig) {
  const float *e = rig->m_eye.current;
  const float *l = rig->m_lookAt.current;
  float v[3] = {l[0] - e[0], l[1] - e[1], l[2] - e[2]};
  float distance = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  MathSqrt(&distance);
  // Shifts the angle by half a turn and wraps it to 0 up to 360: a view along positive x reads
  // 180, along positive y 270. Pitch is positive when looking down, as z grows downward.
  float yaw = (std::atan2(v[1], v[0]) - 3.14159265f) * 57.2957795f;
  if (yaw < 0)
    yaw += 360;
  float pitch = std::asin(v[2] / distance) * 57.2957795f;
  float fov = rig->m_fov.value * 57.2957795f;
  char line[256];
  snprintf(line, sizeof(line),
           "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, "
           "%.0f)    ViewDistance: (%.0f)    Fov: (%.0f)",
           l[0], l[1], l[2], e[0], e[1], e[2], yaw, pitch, distance, fov);
  char16_t wide[256];
  StrFromUtf8(wide, line, 256);
  s_host->displayViewLine(wide);
}

// ---------------------------------------------------------------------------
// Trail and facing

CCamCtlTrail::CCamCtlTrail(CCameraRig *rig) : m_highView(0), m_lowView(0) { Restore(rig); }

uint32_t CCamCtlTrail::Update(CCameraRig *rig, float dt, uint32_t agent) {
  if (!AgentOk(agent))
    return 0;
  float target[3], facing[2];
  LookAtPoint(agent, m_highView, m_lowView, HEIGHT_FACTOR, target);
  s_host->getFacing(facing, agent);
  // The camera swings behind the agent with a low tension of 0.8. As this class ignores Rotate,
  // only a rotation or reset made just before the switch can hold it off.
  if (UserQuiet(rig))
    CamRigSetYawFromVector(rig, facing);
  IdleZoomIn(rig, dt);
  SetLimits(rig, CloseUpOn(), m_highView);
  CamRigUpdate(rig, dt, 0.8f, target, facing, GmCamGetFovSetting());
  return 1;
}

void CCamCtlTrail::OnEffectAdded(uint32_t skill) { SetViewFlags(skill, 1, &m_highView, &m_lowView); }
void CCamCtlTrail::OnEffectRemoved(uint32_t skill) {
  SetViewFlags(skill, 0, &m_highView, &m_lowView);
}

void CCamCtlTrail::Detach(CCameraRig *rig) {
  // Restore has set CAM_RIG_PERSIST, so the yaw on screen also becomes the persistent one and the
  // next controller starts from what the player sees.
  YawToView(rig);
  SetLimits(rig, CloseUpOn(), m_highView);
}

void CCamCtlTrail::Rotate(CCameraRig *, uint32_t, const float *) {}
void CCamCtlTrail::Zoom(CCameraRig *, int32_t) {}

CCamCtlFacing::CCamCtlFacing(CCameraRig *rig, uint32_t partner)
    : CCamCtlTrail(rig), m_partner(partner), m_steeringLatch(0) {
  const float *t = rig->m_timers;
  // Starting latched treats a rotation or reset within the last second, or the steering
  // preference, as steering already under way. The first steered frame in Update then keeps the
  // yaw target instead of replacing it with the view's yaw.
  m_steeringLatch = (s_host->getPrefFlag(PREF_FLAG_CAMERA_STEER) || t[CAM_TIMER_ROTATE] < 1.0f ||
                     t[CAM_TIMER_RESET] < 1.0f)
                        ? 1
                        : 0;
}

uint32_t CCamCtlFacing::Update(CCameraRig *rig, float dt, uint32_t agent) {
  if (!AgentOk(agent))
    return 0;
  float target[3], facing[2];
  LookAtPoint(agent, m_highView, m_lowView, HEIGHT_FACTOR, target);
  s_host->getFacing(facing, agent);
  float tension = 0.7f;
  if (!LookAtPartner(rig, agent, m_partner, &tension)) {
    // When the user begins to steer, the target first takes the yaw on screen, because the slow
    // 0.7 tension can leave the view well behind it. The latch limits this to the first steered
    // frame; the tension of 8 then makes the camera answer quickly.
    if (!CamRigUserSteering(rig)) {
      CamRigSetYawFromVector(rig, facing);
      m_steeringLatch = 0;
    } else {
      if (!m_steeringLatch)
        YawToView(rig);
      tension = 8;
      m_steeringLatch = 1;
    }
  }
  SetLimits(rig, CloseUpOn(), m_highView);
  CamRigUpdate(rig, dt, tension, target, facing, GmCamGetFovSetting());
  return 1;
}

void CCamCtlFacing::Rotate(CCameraRig *rig, uint32_t, const float delta[2]) {
  // With a partner the yaw is meant to come from the pair, so input is dropped. Otherwise every
  // source counts as rotation here, and a drag does not change the distance.
  if (m_partner)
    return;
  float factor = GmCamGetRotationSpeed();
  if (delta[0] != 0)
    CamRigAddYaw(rig, factor * -delta[0] * LOOK_RATE, false);
  if (delta[1] != 0)
    CamRigAddPitch(rig, factor * -delta[1] * LOOK_RATE, false);
}

// ---------------------------------------------------------------------------
// Heading

CCamCtlHeading::CCamCtlHeading(CCameraRig *rig) : m_highView(0), m_lowView(0) { Restore(rig); }

uint32_t CCamCtlHeading::Update(CCameraRig *rig, float dt, uint32_t agent) {
  if (!AgentOk(agent))
    return 0;
  CloseUpDecay(this, rig, dt);
  float target[3];
  LookAtPoint(agent, m_highView, m_lowView, HEIGHT_FACTOR, target);
  float d[2];
  s_host->getControlledFacing(d);
  // The yaw follows the controlled character's direction unless the user is turning the camera or
  // looking freely.
  if (UserQuiet(rig) && !(rig->m_flags & CAM_RIG_FREE_LOOK))
    CamRigSetYawFromVector(rig, d);
  IdleZoomIn(rig, dt);
  SetLimits(rig, CloseUpOn(), m_highView);
  CamRigUpdate(rig, dt, 8, target, d, GmCamGetFovSetting());
  return 1;
}

void CCamCtlHeading::OnEffectAdded(uint32_t skill) {
  SetViewFlags(skill, 1, &m_highView, &m_lowView);
}
void CCamCtlHeading::OnEffectRemoved(uint32_t skill) {
  SetViewFlags(skill, 0, &m_highView, &m_lowView);
}
void CCamCtlHeading::Detach(CCameraRig *rig) { SetLimits(rig, false, m_highView); }

void CCamCtlHeading::Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) {
  CCamCtl::Rotate(rig, source, delta);
  if (!(rig->m_flags & CAM_RIG_FREE_LOOK))
    StoreCameraDirection(rig);
}

// The heading camera keeps counting toward a release but never locks.
void CCamCtlHeading::Zoom(CCameraRig *rig, int32_t steps) {
  // The lock may have been left on by the follow camera, so outward steps must still be counted
  // here or CloseUpDecay could not release it.
  if (CloseUpOn())
    CountOutwardSteps(steps);
  else
    CCamCtl::Zoom(rig, steps);
}

// ---------------------------------------------------------------------------
// Point

CCamCtlPoint::CCamCtlPoint(CCameraRig *rig, uint32_t agent, uint32_t marker) : m_agent(agent) {
  BeginFocus(rig, agent, marker, 150, 1400, 0.2617994f, 0.6283185f, 700, &m_focus);
}

uint32_t CCamCtlPoint::Update(CCameraRig *rig, float dt, uint32_t agent) {
  // The controller belongs to the agent it was built for, since the focus was started there. For a
  // marker camera that is 0, which AgentOk rejects, so the focus stays on the marker.
  ASSERT_MSG(agent == m_agent, "agent == m_agent");
  // An agent out of view keeps the last focus.
  float focus[3] = {m_focus.target[0], m_focus.target[1], m_focus.target[2]};
  if (AgentOk(agent)) {
    s_host->getPosition(focus, agent);
    focus[2] -= 100;
  }
  CamSmoothVector(&m_focus, dt, INF, 2.5f, focus, false);
  const float facing[2] = {0, 1};
  CamRigUpdate(rig, dt, 6, m_focus.current, facing, GmCamGetFovSetting());
  return 1;
}

void CCamCtlPoint::Detach(CCameraRig *rig) { EndFocus(rig); }

// ---------------------------------------------------------------------------
// Overview

CCamCtlOverview::CCamCtlOverview(CCameraRig *rig, uint32_t agent, uint32_t marker)
    : m_agent(agent), m_yawUrgency(1), m_followUrgency(1), m_reusableAgentArray(64) {
  BeginFocus(rig, agent, marker, 500, 2250, 0.3926991f, 0.7853982f, 500, &m_focus);
}

void CCamCtlOverview::CamAgentCentroid(const float center[3], float inner, float outer,
                                       uint32_t team, float out[3]) {
  // The array is shared by the two searches of each Update to save allocations. It has to be empty
  // on entry, which is why it is cleared before the function returns.
  ASSERT_MSG(!m_reusableAgentArray.Count(), "!m_reusableAgentArray.Count()");
  const float rect[4] = {center[0] - outer, center[1] - outer, center[0] + outer,
                         center[1] + outer};
  s_host->enumAgentsInRect(rect, 0x88, &m_reusableAgentArray);
  double sum[3] = {0, 0, 0};
  uint32_t kept = 0;
  for (uint32_t i = 0; i < m_reusableAgentArray.Count(); ++i) {
    uint32_t id = m_reusableAgentArray[i];
    if (team && s_host->getTeamToken(id) == team)
      continue;
    float p[3];
    s_host->getPosition(p, id);
    float dx = p[0] - center[0], dy = p[1] - center[1];
    // The search area is a square, so its corners reach beyond the outer radius; this test cuts it
    // to a ring. Height plays no part in the distance but is averaged into the result.
    float d2 = dx * dx + dy * dy;
    if (d2 < inner * inner || d2 > outer * outer)
      continue;
    for (int c = 0; c < 3; ++c)
      sum[c] += p[c];
    ++kept;
  }
  // With no agent kept, the centre itself is returned, which callers rely on to mean that there is
  // nothing to move toward.
  m_reusableAgentArray.SetCount(0);
  for (int c = 0; c < 3; ++c)
    out[c] = kept ? (float)(sum[c] / kept) : center[c];
}

uint32_t CCamCtlOverview::Update(CCameraRig *rig, float dt, uint32_t agent) {
  ASSERT_MSG(agent == m_agent, "agent == m_agent");
  const float eye[2] = {rig->m_eye.current[0], rig->m_eye.current[1]};
  float focus[3] = {m_focus.target[0], m_focus.target[1], m_focus.target[2]};
  uint32_t team = 0;
  if (AgentOk(agent)) {
    s_host->getPosition(focus, agent);
    team = s_host->getTeamToken(agent);
  }
  float nearPoint[3];
  // Averages agents of every team within 168 units, so the focus settles on the group around the
  // agent.
  CamAgentCentroid(focus, 0, 168, 0, nearPoint);
  // A point equal to the stored target is a focus being held with nobody near it. Raising it again
  // would lift the camera by another 100 units every frame.
  if (nearPoint[0] != m_focus.target[0] || nearPoint[1] != m_focus.target[1] ||
      nearPoint[2] != m_focus.target[2])
    nearPoint[2] -= 100;
  float farPoint[3];
  // Looks for agents 1000 to 2000 units away that do not share the agent's team. Groups on
  // opposite sides cancel out: one 1500 east and one 1500 west average to the near point and give
  // no lead.
  CamAgentCentroid(nearPoint, 1000, 2000, team, farPoint);

  // Lead the view toward a distant crowd, in steps of 45 degrees.
  float lead = 0, dir[2] = {0, 0};
  float fx = farPoint[0] - nearPoint[0], fy = farPoint[1] - nearPoint[1];
  if (fx * fx + fy * fy > 1000000.0f) {
    // Rounding to eighths of a turn keeps the lead steady while the crowd shifts a little: 50
    // degrees and 60 degrees both become 45.
    float angle = (float)MathRoundToInt(std::atan2(fy, fx) / OCTANT) * OCTANT;
    dir[0] = std::cos(angle);
    dir[1] = std::sin(angle);
    lead = 600;
  }
  float wantYaw = std::atan2(nearPoint[1] + lead * dir[1] - eye[1],
                             nearPoint[0] + lead * dir[0] - eye[0]);
  float cx = nearPoint[0] - m_focus.current[0], cy = nearPoint[1] - m_focus.current[1],
        cz = nearPoint[2] - m_focus.current[2];
  // A focus lagging 2000 units or more behind asks for the widest view while it catches up.
  float wantDistance = std::sqrt(cx * cx + cy * cy + cz * cz) < 2000 ? 500.0f : 2250.0f;
  float yawError = CamAngleWrap(wantYaw - rig->m_yawTarget);
  float pitchError = CamPitchFromDistance(rig, wantDistance) - rig->m_pitchTarget;
  float distanceError = wantDistance - rig->m_distanceTarget;

  // Errors beyond 11.25 degrees build up the turning rate over time, to at most 2, and smaller
  // ones let it die away, so the camera neither starts nor stops abruptly.
  if (std::fabs(yawError) <= 0.19634954f)
    m_yawUrgency = std::fmax(0.0f, m_yawUrgency - dt);
  else
    m_yawUrgency = std::fmin(2.0f, m_yawUrgency + dt);

  // The user's own rotate or zoom holds the camera for 2 s, full gain after 7 s.
  float sinceUser = rig->m_timers[CAM_TIMER_ROTATE];
  // The gain climbs in a line between the two times: 4.5 seconds after a rotation it is 0.5.
  float g = sinceUser >= 7 ? 1.0f : std::fmax(0.0f, sinceUser - 2) * 0.2f;
  bool persist = (rig->m_flags & CAM_RIG_PERSIST) != 0;

  // The share of the error corrected per frame is capped at 1, so a long frame cannot overshoot
  // the wanted yaw. Pitch and distance below are limited the same way.
  rig->m_yawTarget = CamAngleWrap(rig->m_yawTarget + yawError * std::fmin(1.0f, m_yawUrgency * g * dt));
  if (persist)
    rig->m_persistentAngle = rig->m_yawTarget;
  CamRigUnwrapYaw(rig);
  rig->m_pitchMode = 1;
  float pitch = rig->m_pitchTarget + pitchError * std::fmin(1.0f, g * dt);
  rig->m_pitchTarget = std::fmin(std::fmax(pitch, -CAM_PITCH_LIMIT), CAM_PITCH_LIMIT);
  if (persist)
    rig->m_persistentPitch = rig->m_pitchTarget;
  float distance = rig->m_distanceTarget + distanceError * std::fmin(1.0f, g * dt);
  rig->m_distanceTarget = std::fmin(std::fmax(distance, rig->m_minDistance), rig->m_maxDistance);
  if (persist)
    rig->m_persistentDistance = rig->m_distanceTarget;

  float fx2 = m_focus.current[0] - nearPoint[0], fy2 = m_focus.current[1] - nearPoint[1],
        fz2 = m_focus.current[2] - nearPoint[2];
  // 28224 is 168 squared, the radius of the near search. Within it the follow rate fades to 0 and
  // the focus comes to rest, so small movements of the group do not shake the view.
  if (fx2 * fx2 + fy2 * fy2 + fz2 * fz2 <= 28224.0f)
    m_followUrgency = std::fmax(0.0f, m_followUrgency - dt);
  else
    m_followUrgency = std::fmin(2.0f, m_followUrgency + dt);

  // The focus may move faster the farther out the camera is: at most 300 units a second at
  // distance 500, 1200 at 1000, and 1800 from about 1225 on, where the factor of 6 applies.
  float scale = rig->m_distanceTarget / 500;
  float cap = 300 * std::fmin(scale * scale, 6.0f);
  CamSmoothVector(&m_focus, dt, cap, 0.8f * m_followUrgency, nearPoint, false);
  const float facing[2] = {0, 1};
  CamRigUpdate(rig, dt, 6, m_focus.current, facing, GmCamGetFovSetting());
  return 1;
}

void CCamCtlOverview::Detach(CCameraRig *rig) { EndFocus(rig); }

// ---------------------------------------------------------------------------
// Pair

CCamCtlPair::CCamCtlPair(CCameraRig *rig) : m_headingLatch(0) {
  Restore(rig);
  rig->m_maxDistance = 900;
  rig->m_minDistance = 25;
}

uint32_t CCamCtlPair::Update(CCameraRig *rig, float dt, uint32_t agent) {
  if (!AgentOk(agent))
    return 0;
  // The partner: the first agent of the marked team, else the first one.
  uint32_t partner = 0;
  TArray<uint32_t> ids;
  s_host->enumAgents(0x80, &ids);
  for (uint32_t i = 0; i < ids.Count() && !partner; ++i)
    if (s_host->getTeamToken(ids[i]) == PAIR_TEAM_TOKEN)
      partner = ids[i];
  if (!partner) {
    // Emptied so that the first entry read below comes from the second search, not from the first
    // one.
    ids.SetCount(0);
    s_host->enumAgents(8, &ids);
    if (ids.Count())
      partner = ids[0];
  }

  float a[3], facing[2];
  LookAtPoint(agent, 0, 0, HEIGHT_FACTOR, a);
  s_host->getFacing(facing, agent);
  bool keyNewest = KeyMoveNewest(rig);
  if (keyNewest)
    m_headingLatch = m_headingLatch || CamRigHeadingMatches(rig);
  else
    m_headingLatch = CamRigHeadingMatches(rig);

  float target[3];
  float view[2];
  if (!partner) {
    if (keyNewest && m_headingLatch)
      s_host->setControlledFacing(facing);
    rig->m_minDistance = 25;
    rig->m_maxDistance = 900;
    for (int i = 0; i < 3; ++i)
      target[i] = a[i];
    view[0] = facing[0];
    view[1] = facing[1];
  } else {
    // Widens the range so that both agents can fit in the view.
    rig->m_minDistance = 600;
    rig->m_maxDistance = 800;
    float q[3];
    s_host->getPosition(q, partner);
    q[2] -= HEIGHT_FACTOR * s_host->getHeight(agent);
    float d[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
    for (int i = 0; i < 3; ++i)
      target[i] = a[i] + 0.5f * d[i];
    // Turns the line from agent to partner by -11.5 degrees so that the two do not stand exactly
    // behind each other: a line of (100, 0) becomes about (98, -20).
    float c = std::cos(PAIR_TURN), s = std::sin(PAIR_TURN);
    view[0] = d[0] * c - d[1] * s;
    view[1] = d[1] * c + d[0] * s;
    // The yaw is pulled toward the pair only while the player moves by keyboard and is not
    // rotating. At other times the camera keeps the yaw the user left.
    if (keyNewest && UserQuiet(rig)) {
      SetYawTarget(rig, std::atan2(view[1], view[0]));
      CamRigUnwrapYaw(rig);
    }
  }
  CamRigUpdate(rig, dt, 6, target, view, GmCamGetFovSetting());
  return 1;
}

void CCamCtlPair::Rotate(CCameraRig *rig, uint32_t source, const float delta[2]) {
  // Leaves mode 0, which an earlier orbit or point camera may have set on the shared rig, before
  // the user's input is applied.
  if (rig->m_pitchMode == 0)
    rig->m_pitchMode = 1;
  CCamCtl::Rotate(rig, source, delta);
}

void CCamCtlPair::Zoom(CCameraRig *rig, int32_t steps) {
  if (rig->m_pitchMode == 0)
    rig->m_pitchMode = 1;
  CCamCtl::Zoom(rig, steps);
}
