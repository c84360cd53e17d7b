/*
 * Keeps the client-side view of one agent in step with the game state: position, smoothed facing,
 * ground contact, opacity, name tag, selection marker and floating texts. Update is the frame
 * step: it turns first, then samples position and ground, rebuilds the orientation basis, places
 * the model, and finally refreshes the near flag and the marker. The pieces meet in m_flags, where
 * SetFlag compares the old and new bits and broadcasts tag messages when the visible tag changes.
 * Picking and body points use the level 1 bounding cylinder, which SetModel fills and SetScale
 * rescales. Heights run downward here: a smaller z is higher, and straight up is (0, 0, -1).
 */
#include <cmath>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avmgr_internal.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avutil.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.28318531f;
constexpr float SNAP_ANGLE = 0.0174533f;  // one degree
// A gap of pi gives a rate of 20 radians per unit of elapsed. Below a gap of about 0.785 radians
// (45 degrees) the product drops under MIN_TURN_RATE and the floor takes over.
constexpr float TURN_RATE_PER_RADIAN = 6.3661976f;  // 20 / pi
constexpr float MIN_TURN_RATE = 5.0f;
constexpr float NEAR_DISTANCE_SQ = 2250000.0f;  // 1,500 units
// FADE_START plus FADE_RANGE equals VISIBLE_DISTANCE, so the fade reaches zero just where the hard
// cut begins. Change them together or models will pop at the limit.
constexpr float FADE_START = 4750.0f;
constexpr float FADE_RANGE = 250.0f;
constexpr float VISIBLE_DISTANCE = 5000.0f;
constexpr uint32_t HIGHLIGHT_EFFECT = 5;
constexpr uint32_t MODEL_HEADER_TILT = 0x8;

float Distance3(const float a[3], const float b[3]) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void Normalize3(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector is left as it is, which avoids dividing by zero.
  if (len > 0) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Highlight outranks targeting, so an agent with both flags gets -4.
int32_t TagKind(uint32_t flags) {
  if (flags & AV_FLAG_HIGHLIGHTED)
    return -4;
  if (flags & AV_FLAG_TARGETED)
    return -5;
  return -6;
}

}  // namespace

// Derives the tag state from the flag bits alone, so the same call can judge both old and new
// flags. Suppression beats everything else, and nearOnly is set only when closeness is the sole
// reason for showing the tag.
void AvTagState(uint32_t flags, bool *shown, bool *nearOnly) {
  *shown = *nearOnly = false;
  if (flags & AV_FLAG_UI_SUPPRESSED)
    return;
  if (flags & (AV_FLAG_HOVER | AV_FLAG_HIGHLIGHTED | AV_FLAG_TARGETED | AV_FLAG_SECONDARY_TARGET |
               AV_FLAG_ALWAYS_NAME)) {
    *shown = true;
    return;
  }
  if ((flags & AV_FLAG_NEAR) && (flags & AV_FLAG_NEAR_NAME) && !(flags & AV_FLAG_NO_NEAR_NAME))
    *shown = *nearOnly = true;
}

//============================================================================
// Construction
//============================================================================

CAgentView::CAgentView(uint32_t agent, uint32_t type) : m_agent(agent), m_type(type) {
  // No finite coordinate equals infinity, so the first QueryGround call is sure to ask the map
  // instead of using the empty cache.
  m_groundCache[0] = m_groundCache[1] = std::numeric_limits<float>::infinity();
  if (!agent)
    return;
  const AvServices &s = AvServ();
  AgentPoint point;
  s.agentGetPosition(&point, agent);
  m_position[0] = point.x;
  m_position[1] = point.y;
  // The height stays 0 until SetModel, SetGroundAligned or Update calls QueryGround.
  m_position[2] = 0;
  m_plane = point.plane;
  float direction[2];
  s.agentGetMoveDirection(direction, agent);
  m_velocity[0] = direction[0];
  m_velocity[1] = direction[1];
  float facing[2];
  s.agentGetFacing(facing, agent);
  // A zero facing becomes +x, since ComputeBasis divides by the squared length of the facing.
  if (facing[0] == 0 && facing[1] == 0)
    facing[0] = 1;
  m_facing[0] = facing[0];
  m_facing[1] = facing[1];
  m_facingAngle = std::atan2(facing[1], facing[0]);
  m_forward[0] = facing[0];
  m_forward[1] = facing[1];
  m_forward[2] = 0;
  // The bit is set directly and not through SetFlag, so construction sends no tag message.
  if (!ManagerIsUiShown())
    m_flags |= AV_FLAG_UI_SUPPRESSED;
}

CAgentView::~CAgentView() {
  // The view must be out of the selection list before it is destroyed.
  ASSERT_MSG(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
  if (m_model)
    AvModel().close(m_model);
  m_model = nullptr;
  CloseSelectionMarker();
  bool shown, nearOnly;
  AvTagState(m_flags, &shown, &nearOnly);
  // This goes by the flags alone, so the removal is also sent when the tag had no name and was
  // never announced.
  if (shown)
    AvServ().broadcast(UI_MSG_AGENT_TAG_REMOVE, (void *)(uintptr_t)m_agent);
  if (m_partitionNode.head)
    ManagerPartitionRemove(this);
}

//============================================================================
// Base operations
//============================================================================

void CAgentView::GetSelectArt(uint32_t, uint32_t out[2]) {
  // Slot 0 is the colour handed to markerSetColor and slot 1 the art handed to markerCreate.
  out[0] = 0;
  out[1] = 2;
}

void CAgentView::GetTagInfo(AvTagInfo *tag, AvTagInfo *secondary) {
  // Either pointer may be null; NotifyTagFlags passes null for the secondary record unless the
  // agent is highlighted.
  if (tag)
    *tag = AvTagInfo{};
  if (secondary)
    *secondary = AvTagInfo{};
}

void CAgentView::Shutdown() {}

uint32_t CAgentView::Filter(uint32_t mask, float *priority) {
  if (priority)
    *priority = 0;
  return mask & m_type;
}

void CAgentView::OnTrigger(IAgentView::CTrigger *) {}

// Turns m_facing toward the agent's facing by at most one step and returns true while it changes,
// including the frame that snaps. The turning flags tell which way it went.
bool CAgentView::UpdateFacing(float elapsed) {
  float target[2];
  AvServ().agentGetFacing(target, m_agent);
  if (target[0] == 0 && target[1] == 0)
    target[0] = 1;
  // Exact comparison works because the snap below copies the target vector itself. Values rebuilt
  // with cos and sin might never match it, and the view would go on turning.
  if (target[0] == m_facing[0] && target[1] == m_facing[1]) {
    m_flags &= ~(AV_FLAG_TURNING_POSITIVE | AV_FLAG_TURNING_NEGATIVE);
    return false;
  }
  float targetAngle = std::atan2(target[1], target[0]);
  // Both angles lie within -pi..pi, so one correction is enough to get the short way round. From
  // 3.0 to -3.0 the raw gap is -6.0, which becomes about 0.283.
  float d = targetAngle - m_facingAngle;
  if (d > PI)
    d -= TWO_PI;
  else if (d < -PI)
    d += TWO_PI;
  if (d > -SNAP_ANGLE && d < SNAP_ANGLE) {
    m_facing[0] = target[0];
    m_facing[1] = target[1];
    m_facingAngle = targetAngle;
  } else {
    // The speed is proportional to the gap, with a floor, and the step is clamped to the gap so it
    // can't overshoot. For a gap of 0.5 the rate 3.18 is raised to 5, and an elapsed of 0.05 turns
    // 0.25.
    float rate = d * TURN_RATE_PER_RADIAN;
    if (d > 0) {
      rate = std::max(rate, MIN_TURN_RATE);
      m_facingAngle += std::min(rate * elapsed, d);
    } else {
      rate = std::min(rate, -MIN_TURN_RATE);
      m_facingAngle += std::max(rate * elapsed, d);
    }
    // Bringing the angle back into -pi..pi keeps the single correction of the gap valid on the
    // next call.
    if (m_facingAngle > PI)
      m_facingAngle -= TWO_PI;
    else if (m_facingAngle < -PI)
      m_facingAngle += TWO_PI;
    m_facing[0] = std::cos(m_facingAngle);
    m_facing[1] = std::sin(m_facingAngle);
  }
  m_flags &= ~(AV_FLAG_TURNING_POSITIVE | AV_FLAG_TURNING_NEGATIVE);
  m_flags |= d > 0 ? AV_FLAG_TURNING_POSITIVE : AV_FLAG_TURNING_NEGATIVE;
  return true;
}

void CAgentView::Update(float elapsed) {
  const AvServices &s = AvServ();
  bool turned = UpdateFacing(elapsed);
  AgentPoint point;
  s.agentGetPosition(&point, m_agent);
  // The first frame after a stop still counts as moved, because the leftover velocity has to be
  // cleared. Only a resting view on plane 0 leaves this false.
  bool moved = true;
  if (point.x != m_position[0] || point.y != m_position[1]) {
    float direction[2];
    s.agentGetMoveDirection(direction, m_agent);
    // Averaging with the previous value smooths changes of direction: from 0 toward 200 it gives
    // 100, 150, 175 and so on.
    m_velocity[0] = (m_velocity[0] + direction[0]) * 0.5f;
    m_velocity[1] = (m_velocity[1] + direction[1]) * 0.5f;
  } else if (m_velocity[0] != 0 || m_velocity[1] != 0 || m_velocity[2] != 0 || m_plane != 0) {
    // A view on a plane other than 0 re-queries its ground every frame.
    m_velocity[0] = m_velocity[1] = m_velocity[2] = 0;
  } else {
    moved = false;
  }
  if (moved) {
    // The plane must be stored before QueryGround runs, as that method reads m_plane for both its
    // cache check and the map query.
    m_plane = point.plane;
    m_position[0] = point.x;
    m_position[1] = point.y;
    m_position[2] = QueryGround(m_position, nullptr);
  }
  // A turn without movement reuses the last ground normal, but the basis still has to be rebuilt
  // because the tilt depends on the facing.
  if ((turned || moved) && m_model) {
    ComputeBasis(m_groundNormal);
    PlaceModel();
  }
  float focus[3];
  ManagerGetMarkerPoint(focus);
  float dx = m_position[0] - focus[0], dy = m_position[1] - focus[1],
        dz = m_position[2] - focus[2];
  // Squared distances are compared, which saves a square root. SetFlag is used here because
  // crossing this radius can show or hide a near-only name tag.
  bool isNear = dx * dx + dy * dy + dz * dz < NEAR_DISTANCE_SQ;
  if (isNear != ((m_flags & AV_FLAG_NEAR) != 0))
    SetFlag(AV_FLAG_NEAR, isNear);
  if (m_selectMarker)
    s.markerSetPosition(m_selectMarker, AgentPoint{m_position[0], m_position[1], m_plane, 0},
                        m_facing);
}

float CAgentView::QueryGround(const float position[3], float normal[3]) {
  // The map is asked only when x, y or the plane differ from the last successful query. Off plane
  // 0, an earlier failure also forces a retry at the same spot. On failure the cache key, level
  // and normal stay as they were, so callers get the last good ground.
  if (position[0] != m_groundCache[0] || position[1] != m_groundCache[1] ||
      m_plane != m_groundCachePlane || (m_plane != 0 && (m_flags & AV_FLAG_GROUND_FAILED))) {
    float altitude = 0, n[3] = {0, 0, -1};
    if (AvServ().mapQueryAltitude(position[0], position[1], m_plane, m_bounds[1].radius * 0.25f,
                                  &altitude, n)) {
      m_groundCache[0] = position[0];
      m_groundCache[1] = position[1];
      m_groundCachePlane = m_plane;
      m_flags &= ~AV_FLAG_GROUND_FAILED;
      m_groundNormal[0] = n[0];
      m_groundNormal[1] = n[1];
      m_groundNormal[2] = n[2];
      // Since z shrinks upward, subtracting 1 lifts the view one unit above the surface: an
      // altitude of 100 gives 99.
      m_groundLevel = altitude - 1.0f;
    } else {
      m_flags |= AV_FLAG_GROUND_FAILED;
    }
  }
  if (normal) {
    normal[0] = m_groundNormal[0];
    normal[1] = m_groundNormal[1];
    normal[2] = m_groundNormal[2];
  }
  return m_groundLevel;
}

// Rebuilds m_forward and m_up from the facing and the ground normal. Without ground alignment or
// the model's tilt bit the view stays upright; alignment takes the whole normal and wins if both
// apply.
void CAgentView::ComputeBasis(const float normal[3]) {
  float fx = m_facing[0], fy = m_facing[1];
  m_forward[0] = fx;
  m_forward[1] = fy;
  m_forward[2] = 0;
  m_up[0] = m_up[1] = 0;
  m_up[2] = -1;
  bool tiltAlong = m_model && (AvModel().getHeaderFlags(m_model) & MODEL_HEADER_TILT);
  if (!tiltAlong && !(m_flags & AV_FLAG_GROUND_ALIGNED))
    return;
  if (m_flags & AV_FLAG_GROUND_ALIGNED) {
    m_up[0] = normal[0];
    m_up[1] = normal[1];
    m_up[2] = normal[2];
  } else {
    // Tilt only along the facing: keep the normal's part along the forward.
    float k = (fx * normal[0] + fy * normal[1]) / (fx * fx + fy * fy);
    // With facing (1, 0), a normal of (0.6, 0, -0.8) gives k = 0.6 and is kept whole, while (0,
    // 0.6, -0.8) gives k = 0, so a sideways slope causes no roll.
    m_up[0] = k * fx;
    m_up[1] = k * fy;
    float sq = m_up[0] * m_up[0] + m_up[1] * m_up[1];
    // The z part restores unit length, negative because up is -z. The clamp stops rounding from
    // passing a negative number to the square root.
    m_up[2] = -std::sqrt(std::max(0.0f, 1 - sq));
  }
  // This makes forward perpendicular to up. With up (0.6, 0, -0.8) and facing (1, 0) it gives
  // (0.8, 0, 0.6), pointing down the slope. A sideways tilt shortens the vector, hence the
  // normalising.
  m_forward[0] = -m_up[2] * fx;
  m_forward[1] = -m_up[2] * fy;
  m_forward[2] = m_up[0] * fx + m_up[1] * fy;
  Normalize3(m_forward);
}

void CAgentView::PlaceModel() {
  AvModel().setPosition(m_model, m_position, m_forward, m_up);
}

void CAgentView::UpdateFade() {
  float eye[3];
  AvServ().cameraEye(eye);
  float d = Distance3(eye, m_position);
  // Opacity 0 also takes the view out of picking, since the hit tests reject it.
  if (d > VISIBLE_DISTANCE) {
    if (m_opacity != 0) {
      m_opacity = 0;
      if (m_model)
        AvModel().setOpacity(m_model, 0);
    }
    return;
  }
  // The cinematic flag lifts the normal cap to 255, except for views that asked to keep their
  // opacity. The distance fade applies to either value.
  int32_t target = m_maxOpacity;
  if (ManagerTestFlag(AV_MANAGER_CINEMATIC) && !(m_flags & AV_FLAG_KEEP_OPACITY))
    target = 255;
  // The loss grows linearly with distance. At 4875 with a target of 255 it is 127.5, rounded to
  // 128, which leaves 127.
  if (d > FADE_START)
    target = std::max(0, target - (int32_t)std::lround((d - FADE_START) * (float)target / FADE_RANGE));
  if ((uint32_t)target != m_opacity) {
    m_opacity = (uint8_t)target;
    if (m_model)
      AvModel().setOpacity(m_model, m_opacity);
  }
}

//============================================================================
// Picking
//============================================================================

uint32_t CAgentView::HitTest(const float origin[3], const float direction[3], float *distance) {
  // On entry *distance is the farthest hit still accepted. It is overwritten only on a hit, so one
  // variable can be carried across several views to find the nearest.
  if (!m_opacity)
    return 0;
  float dx = direction[0], dy = direction[1];
  float ox = origin[0] - m_position[0], oy = origin[1] - m_position[1];
  float a = dx * dx + dy * dy;
  // A vertical ray meets the infinite cylinder everywhere or nowhere.
  if (a == 0)
    return 0;
  float r = m_bounds[1].radius;
  // Solves for where the ray crosses the circle seen from above. From 10 units away, heading
  // straight at a radius of 2 with a unit direction, b is -20, c is 96 and disc is 16, giving
  // crossings at 8 and 12.
  float b = 2 * (dx * ox + dy * oy);
  float c = ox * ox + oy * oy - r * r;
  float disc = b * b - 4 * a * c;
  if (disc < 0)
    return 0;
  float root = std::sqrt(disc);
  float nearT = (-b - root) / (2 * a), farT = (-b + root) / (2 * a);
  if (nearT > *distance)
    return 0;
  float top = m_position[2] - m_bounds[1].height, bottom = m_position[2];
  float z0 = origin[2] + nearT * direction[2], z1 = origin[2] + farT * direction[2];
  // A miss needs both crossings on the same side of the height range. A ray entering through the
  // top or bottom therefore counts as a hit, with the distance of the side crossing and not of the
  // cap.
  if ((z0 < top && z1 < top) || (z0 > bottom && z1 > bottom))
    return 0;
  *distance = nearT;
  return 1;
}

uint32_t CAgentView::HitTestCylinderRay(const float origin[3], const float direction[3],
                                        float reach, float slope) {
  if (!m_opacity)
    return 0;
  float dx = direction[0], dy = direction[1];
  float e = -(dx * dx + dy * dy);
  // The direction needs a horizontal part, because the next steps divide by e. HitTest returns 0
  // for a vertical ray, but here it is a caller error.
  ASSERT_MSG(e != 0, "denom");
  float Dx = origin[0] - m_position[0], Dy = origin[1] - m_position[1];
  // The parameter of closest approach to the axis, seen from above: an origin 10 units short of it
  // with direction (1, 0) gives 10.
  float t = (dx * Dx + dy * Dy) / e;
  if (t > reach)
    return 0;
  // The tolerance grows along the ray, so distant agents are easier to hit. At t = 10 and slope
  // 0.1 the radius and both ends of the height range gain 1 unit.
  float g = t * slope;
  if (m_bounds[1].radius + g < std::fabs(dx * Dy - dy * Dx) / std::fabs(e))
    return 0;
  float z = origin[2] + t * direction[2];
  return (m_position[2] - m_bounds[1].height) - g <= z && z <= m_position[2] + g;
}

uint32_t CAgentView::HitTestModel(HGrModel model, const float origin[3], const float direction[3],
                                  float *distance) {
  if (!m_opacity || !(m_flags & AV_FLAG_ANIMATED))
    return 0;
  return AvModel().grIntersectRay(model, origin, direction, 0.01f, distance);
}

//============================================================================
// Model, scale, flags
//============================================================================

void CAgentView::SetModel(HModel model) {
  const AvModelApi &api = AvModel();
  if (m_model)
    api.close(m_model);
  // The view keeps the handle returned by duplicate, and that is the one it later closes or hands
  // to the manager.
  m_model = model ? api.duplicate(model) : nullptr;
  if (!m_model)
    return;
  for (uint32_t level = 0; level < 3; ++level) {
    float radius = 0, top = 0, bottom = 0;
    api.getBoundingCylinder(m_model, level, &radius, &top, &bottom);
    // The cylinder is scaled by m_scale here, so the stored bounds are always in scaled units and
    // SetScale can adjust them by ratio.
    m_bounds[level].radius = radius * m_scale;
    m_bounds[level].height = (top - bottom) * m_scale;
  }
  // Bounds come first because the ground query uses the level 1 radius. The basis then needs the
  // resulting normal, and PlaceModel needs both.
  m_position[2] = QueryGround(m_position, nullptr);
  ComputeBasis(m_groundNormal);
  PlaceModel();
  if (m_opacity != 255)
    api.setOpacity(m_model, m_opacity);
}

void CAgentView::ReleaseModel() {
  ASSERT_MSG(m_model, "m_model");
  // The manager takes over the handle for a later release. Clearing m_model keeps the destructor
  // from closing it as well.
  ManagerDeferRelease(m_model);
  m_model = nullptr;
}

void CAgentView::SetScale(float scale, bool applyToModel) {
  if (scale == 0)
    scale = 1;
  // Bounds already contain the old scale, so only the ratio is applied: going from 2 to 3 turns a
  // radius of 20 into 30. Replacing zero with 1 above keeps m_scale usable as the next divisor.
  float ratio = scale / m_scale;
  for (AvBound &bound : m_bounds) {
    bound.radius *= ratio;
    bound.height *= ratio;
  }
  m_scale = scale;
  if (applyToModel && m_model)
    AvModel().setScale(m_model, scale);
}

void CAgentView::SetKeepOpacity(bool on) {
  if (on)
    m_flags |= AV_FLAG_KEEP_OPACITY;
  else
    m_flags &= ~AV_FLAG_KEEP_OPACITY;
}

void CAgentView::SetGroundAligned(bool on) {
  if (((m_flags & AV_FLAG_GROUND_ALIGNED) != 0) == on)
    return;
  // The toggle is correct only because the early return has ruled out an unchanged state.
  m_flags ^= AV_FLAG_GROUND_ALIGNED;
  m_position[2] = QueryGround(m_position, nullptr);
  ComputeBasis(m_groundNormal);
  if (m_model)
    PlaceModel();
}

void CAgentView::SetFlag(uint32_t bits, bool on) {
  uint32_t old = m_flags;
  uint32_t flags = on ? old | bits : old & ~bits;
  if (flags == old)
    return;
  // The new flags are stored before the notice, so GetTagInfo sees the current state when it
  // builds the tag.
  m_flags = flags;
  NotifyTagFlags(old, flags, false);
}

// Turns a flag change into at most one tag message: remove, add or update. With force set, a
// visible tag is sent again even if nothing about it changed.
void CAgentView::NotifyTagFlags(uint32_t oldFlags, uint32_t newFlags, bool force) {
  bool wasShown, wasNear, shown, nearOnly;
  AvTagState(oldFlags, &wasShown, &wasNear);
  AvTagState(newFlags, &shown, &nearOnly);
  if (wasShown && !shown) {
    AvServ().broadcast(UI_MSG_AGENT_TAG_REMOVE, (void *)(uintptr_t)m_agent);
    return;
  }
  int32_t kind = TagKind(newFlags);
  if (!force && kind == TagKind(oldFlags) && shown == wasShown && nearOnly == wasNear)
    return;
  // A tag that is not shown has nothing to add or update; a view made while
  // the UI is suppressed stays quiet until the UI is back.
  if (!shown)
    return;
  bool highlighted = (newFlags & AV_FLAG_HIGHLIGHTED) != 0;
  AvTagInfo tag = {}, secondary = {};
  GetTagInfo(&tag, highlighted ? &secondary : nullptr);
  if (!tag.name)
    return;
  bool targeted = (newFlags & AV_FLAG_TARGETED) != 0;
  uint32_t full = tag.full || !nearOnly || targeted;
  AvTagMessage msg = {m_agent,
                      full,
                      full,
                      tag.name,
                      kind,
                      (nearOnly && !targeted) ? tag.nearColour : tag.colour,
                      tag.extra,
                      highlighted ? 0x100u : 0u,
                      secondary.name,
                      secondary.colour,
                      secondary.extra};
  // The tag is known to be shown here, so equality means it was already up and needs an update;
  // otherwise it is new.
  AvServ().broadcast(shown == wasShown ? UI_MSG_AGENT_TAG_UPDATE : UI_MSG_AGENT_TAG_ADD, &msg);
}

//============================================================================
// Selection markers
//============================================================================

void CAgentView::CreateSelectionMarker(uint32_t reason) {
  if (!ManagerIsUiShown())
    return;
  // The old marker is closed first so that its handle isn't lost. With the UI hidden the method
  // returns earlier and leaves any existing marker alone.
  CloseSelectionMarker();
  uint32_t art[2] = {0, 2};
  GetSelectArt(reason, art);
  const AvServices &s = AvServ();
  m_selectMarker = s.markerCreate(art[1], m_bounds[1].radius);
  if (!m_selectMarker)
    return;
  s.markerSetPosition(m_selectMarker, AgentPoint{m_position[0], m_position[1], m_plane, 0},
                      m_facing);
  s.markerSetColor(m_selectMarker, art[0]);
}

void CAgentView::CloseSelectionMarker() {
  if (m_selectMarker)
    AvServ().markerClose(m_selectMarker);
  m_selectMarker = nullptr;
}

void CAgentView::SetHighlighted(bool on) {
  if (((m_flags & AV_FLAG_HIGHLIGHTED) != 0) == on)
    return;
  // The controlled character does not glow under the cursor.
  bool glow = m_model && m_agent != ManagerGetControlledAgent();
  if (on) {
    if (glow)
      AvModel().addEffect(m_model, HIGHLIGHT_EFFECT);
    // A targeted agent already has its target marker, so highlighting must neither replace it nor,
    // on the way out, close it.
    if (!(m_flags & AV_FLAG_TARGETED))
      CreateSelectionMarker(0);
  } else {
    if (glow)
      AvModel().removeEffect(m_model, HIGHLIGHT_EFFECT);
    if (!(m_flags & AV_FLAG_TARGETED))
      CloseSelectionMarker();
  }
  SetFlag(AV_FLAG_HIGHLIGHTED, on);
}

// The target marker (reason 1) takes the place of the highlight marker (reason 0). There is no
// early return, so a repeated call with true builds the marker afresh.
void CAgentView::SetTargeted(bool on) {
  if (on) {
    CloseSelectionMarker();
    CreateSelectionMarker(1);
    SetFlag(AV_FLAG_TARGETED, true);
    return;
  }
  SetFlag(AV_FLAG_TARGETED, false);
  CloseSelectionMarker();
  // An agent still highlighted when it loses the target gets its highlight marker back.
  if (m_flags & AV_FLAG_HIGHLIGHTED)
    CreateSelectionMarker(0);
}

void CAgentView::SetSecondaryTarget(bool on) {
  SetFlag(AV_FLAG_SECONDARY_TARGET, on);
}

//============================================================================
// Points and floating texts
//============================================================================

void CAgentView::GetBodyPoint(uint32_t actionPoint, float out[3]) {
  if (IsAnimated() && m_model && AvGetActionPoint(m_model, actionPoint, out))
    return;
  // The fallback is the middle of the cylinder: a base z of 100 and a height of 80 give 60.
  out[0] = m_position[0];
  out[1] = m_position[1];
  out[2] = m_position[2] - m_bounds[1].height / 2;
}

void CAgentView::GetVelocity(float out[3]) {
  // The vertical part is the gap between the stored height and the ground, spread over 0.1: 50
  // against 49 gives 10. The result stays in m_velocity, where a non-zero value makes the next
  // Update treat the view as moved.
  m_velocity[2] = (m_position[2] - QueryGround(m_position, nullptr)) / 0.1f;
  out[0] = m_velocity[0];
  out[1] = m_velocity[1];
  out[2] = m_velocity[2];
}

namespace {

bool FloatingAllowed(const CAgentView *view) {
  // This tests the opacity cap and not the current faded value, so a partly faded agent can still
  // show texts up to and including the visible distance.
  if (!ManagerIsUiShown() || view->m_maxOpacity < 2)
    return false;
  float eye[3];
  AvServ().cameraEye(eye);
  return Distance3(eye, view->m_position) <= VISIBLE_DISTANCE;
}

}  // namespace

void CAgentView::SendFloatingText(uint32_t a, const char16_t *text, uint32_t colour, uint32_t b,
                                  uint32_t c) {
  ASSERT_MSG(text, "text");
  if (!FloatingAllowed(this))
    return;
  // The message lives on the stack, so the pointer given to broadcast is valid only until this
  // method returns.
  AvFloatingMessage msg = {m_agent, a, text, colour, b, c, 0, 0, 0, 0};
  AvServ().broadcast(UI_MSG_AGENT_FLOATING_TEXT, &msg);
}

void CAgentView::SendFloatingValue(uint32_t value, uint32_t secondValue, uint32_t flag) {
  if (!FloatingAllowed(this))
    return;
  // The main value goes in the last field, after the second value, in reverse of the parameter
  // order.
  AvFloatingMessage msg = {m_agent, flag, nullptr, 0, 0, 0, 0, 0, secondValue, value};
  AvServ().broadcast(UI_MSG_AGENT_FLOATING_VALUE, &msg);
}

void CAgentView::SendFloatingSkill(uint32_t skill, uint32_t value, uint32_t secondValue,
                                   uint32_t flag) {
  if (!FloatingAllowed(this))
    return;
  // Uses the same message id as SendFloatingValue; the skill name and id fill fields that are null
  // or zero there.
  AvFloatingMessage msg = {m_agent,     flag,  AvServ().skillName(skill),
                           0,           7,     0,
                           skill,       AvGetSkillTextOption() ? 2u : 1u,
                           secondValue, value};
  AvServ().broadcast(UI_MSG_AGENT_FLOATING_VALUE, &msg);
}

void CAgentView::SendFloatingEvent(const char16_t *text, uint32_t colour, uint32_t a,
                                   uint32_t b) {
  if (!FloatingAllowed(this))
    return;
  // Here b fills the second field and a the fifth, the opposite of SendFloatingText, so the
  // arguments can't be swapped between the two calls unchanged.
  AvFloatingMessage msg = {m_agent, b, text, colour, a, 0, 0, 0, 0, 0};
  AvServ().broadcast(UI_MSG_AGENT_FLOATING_EVENT, &msg);
}
