// The agent view's default services: the engine's own calls where they
// exist, and quiet answers for the modules that install theirs later.
#include <limits>

#include "engine/frame/frame.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/path/pathapi.h"
#include "engine/text/text.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avitem.h"
#include "yv/agentview/avmannequin.h"
#include "yv/agentview/avselect.h"
#include "yv/const/constskill.h"

namespace {

bool QueryAltitude(float x, float y, int32_t plane, float radius, float *altitude,
                   float normal[3]) {
  PathPos pos = {x, y, (uint32_t)plane, nullptr};
  return MapQueryAltitude(pos, radius, altitude, normal);
}

// Until the map answers for its water, no character is ever below it (z
// grows downward).
float NoWaterAltitude() {
  // A depth test of the form z > surface is false for every z against infinity, and stays so when
  // a margin is added to the surface.
  return std::numeric_limits<float>::infinity();
}

uint32_t AllVisible(const float *) {
  return 1;
}

void Broadcast(uint32_t uiMessage, void *payload) {
  FrameBroadcastMessage(uiMessage, payload, nullptr);
}

void NoEye(float eye[3]) {
  eye[0] = eye[1] = eye[2] = 0;
}

// Gives the screen position after the perspective divide, or false when there is none, in which
// case `screen` is left as it was.
bool WorldToScreen(const float point[3], float screen[2]) {
  float view[1][3] = {{point[0], point[1], point[2]}};
  GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, view);
  float clip[1][4] = {{view[0][0], view[0][1], view[0][2], 1}};
  GrTransformProjectVectors(1, clip);
  // At or behind the eye, w is zero or negative. Dividing by it would fail or mirror the point
  // onto the screen.
  if (clip[0][3] <= 0)
    return false;
  screen[0] = clip[0][0] / clip[0][3];
  screen[1] = clip[0][1] / clip[0][3];
  return true;
}

void TransformPush() {
  GrTransformPush(GR_TRANSFORM_WORLD);
}

void TransformPop() {
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void NoAdvance(float) {}
bool NotCongested() {
  return false;
}
void NoPreview() {}
void NoControlled(CAgentView *, bool) {}
uint32_t NoPlayer() {
  return 0;
}
bool NoObserver() {
  return false;
}
bool NoMarkerGet(uint32_t, float *) {
  return false;
}
float GetAltitude(float x, float y, int32_t plane) {
  PathPos pos = {x, y, (uint32_t)plane, nullptr};
  return MapGetAltitude(pos, 0);
}

const char16_t *SkillName(uint32_t skill) {
  const ConstSkill *data = ConstSkillGet(skill);
  return TextEncodeId(data->name);
}

// The constant colour tables have no team tints yet.
bool NoTeamTint(uint32_t, float *) {
  return false;
}

void AdjustColor(HGrTexture texture, const float tint[5]) {
  GrTextureAdjustColor(texture, tint[0], tint[1], tint[2], tint[3], tint[4]);
}

// The entries are matched to the members of AvServices by position alone, so a new service must be
// added at the same place in both. Neighbours of the same type, or NoAdvance, which stands here
// twice, would swap without a complaint from the compiler.
const AvServices s_default = {
    AgentGetPosition,
    AgentGetFacing,
    AgentGetMoveDirection,
    QueryAltitude,
    NoWaterAltitude,
    MapQueryTerrainIntersect,
    AllVisible,
    Broadcast,
    NoEye,
    GrTransformScreenToWorld,
    WorldToScreen,
    TransformPush,
    TransformPop,
    SelectMarkerCreateArt,
    SelectMarkerSetPosition,
    SelectMarkerSetColor,
    HandleCloseSafe,
    SelectForgetAgent,
    SelectSuspend,
    NoAdvance,
    NotCongested,
    NoPreview,
    NoControlled,
    NoAdvance,
    NoPlayer,
    NoObserver,
    NoMarkerGet,
    GetAltitude,
    AvItemRefresh,
    AvMannequinRenderFocus,
    SkillName,
    NoTeamTint,
    AdjustColor,
};

// This is never null, since AvSetServices turns null into the default table, so AvServ can
// dereference it unchecked.
const AvServices *s_services = &s_default;

}  // namespace

const AvServices &AvServ() {
  return *s_services;
}

// Only the pointer is kept, so the caller's table has to outlive its use. The table that was
// active before is returned, which lets a caller put it back afterwards.
const AvServices *AvSetServices(const AvServices *services) {
  const AvServices *old = s_services;
  s_services = services ? services : &s_default;
  return old;
}

const AvServices &AvDefaultServices() {
  return s_default;
}
