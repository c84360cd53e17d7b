// The capture flash of a skill image: three textured quads that turn and
// shrink while the flash brightens and fades, then the frame goes.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/game/controls/gmctlskimage_internal.h"

namespace {

// Plays a short flash over a frame and then destroys that frame. Creation builds one model of
// three quads, and each render message adds its seconds to the elapsed time. GmCtlSkillCaptureAt
// turns that time and the frame size into a colour, scales and angles, which Render writes into
// the model. The draw handler merely adds the model to the frame's content, so the motion needs no
// redraw.
constexpr float PI = 3.14159265358979f;
constexpr uint32_t ART_CAPTURE = 85012;
constexpr uint32_t CAPTURE_TEX_OP = 4;
constexpr uint32_t CAPTURE_TEX_FLAGS = 410;
constexpr uint32_t CAPTURE_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t CAPTURE_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0;
constexpr uint32_t MODEL_LAYER = 6;
constexpr uint32_t CONTENT_LAYER = 4;
constexpr uint32_t GROUPS = 3;

// The members follow CAPTURE_FVF: 12 bytes of position, 4 of group and 8 of texture coordinates.
struct CaptureVertex {
  float pos[3];
  uint32_t group;
  float uv[2];
};
static_assert(sizeof(CaptureVertex) == 24);

// Texture rectangles {u0, v0, u1, v1} of the three quads: the first two
// share the star, the third is the ring.
const float QUAD_UV[GROUPS][4] = {
    {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
    {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
    {0.390625f, 0.375f, 1.015625f, 1.0f},
};

struct Capture {
  uint32_t m_frameId = 0;
  // Owned by the record and closed when the frame is destroyed.
  HGrModel model = nullptr;
  float elapsed = 0;
};

HGrModel CreateCaptureModel() {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(ART_CAPTURE, path);
  HGrTexture texture = GrTextureLoad(path, GR_TEXTURE_FULL_DETAIL);
  const uint32_t op = CAPTURE_TEX_OP, flags = CAPTURE_TEX_FLAGS;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, CAPTURE_MATERIAL_FLAGS, 0);
  // The local handle is no longer needed once the material is made; the geoset and material
  // handles go the same way after the model. The caller receives the model and has to close it.
  HandleCloseSafe(texture);
  // Each quad over -1..1 with the texture upright: corners top left, top
  // right, bottom right, bottom left.
  CaptureVertex v[GROUPS * 4];
  uint16_t indices[GROUPS * 6];
  for (uint32_t g = 0; g < GROUPS; ++g) {
    const float *uv = QUAD_UV[g];
    CaptureVertex *q = v + g * 4;
    q[0] = {{-1, 1, 0}, g, {uv[0], uv[1]}};
    q[1] = {{1, 1, 0}, g, {uv[2], uv[1]}};
    q[2] = {{1, -1, 0}, g, {uv[2], uv[3]}};
    q[3] = {{-1, -1, 0}, g, {uv[0], uv[3]}};
    const uint16_t base = (uint16_t)(g * 4);
    // Both triangles have the same winding. For the second quad base is 4, which gives 4, 6, 5 and
    // 4, 7, 6.
    const uint16_t tri[6] = {0, 2, 1, 0, 3, 2};
    for (uint32_t i = 0; i < 6; ++i)
      indices[g * 6 + i] = (uint16_t)(base + tri[i]);
  }
  // One transform for each group, slot g for group g; Render fills the slots by the same number.
  const uint32_t groupTransforms[GROUPS] = {1, 1, 1}, transformIndex[GROUPS] = {0, 1, 2};
  HGrGeoset geoset = GrGeosetCreateGrouped(GROUPS * 4, CAPTURE_FVF, v, GROUPS * 6, indices,
                                           GROUPS, groupTransforms, GROUPS, transformIndex, 0);
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  GrModelSetLayer(model, MODEL_LAYER);
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  return model;
}

void Render(Capture *c, float seconds) {
  c->elapsed += seconds;
  FramePoint size = {};
  FrameGetPlacement(c->m_frameId, nullptr, &size, nullptr, nullptr);
  GmCtlSkillCaptureLook look = GmCtlSkillCaptureAt(c->elapsed, size.x, size.y);
  GrModelSetColor(c->model, &look.color);
  // Brightness has reached 0 by this time, so the frame goes without a visible jump. The return
  // has to follow at once, since the destroy can take the record with it.
  if (c->elapsed > GM_CTL_SKILL_CAPTURE_SECONDS) {
    FrameDestroy(c->m_frameId);
    return;
  }
  // A frame not laid out yet has nothing to place the quads in.
  if (!(size.x + size.y > 0))
    return;
  const float centre[3] = {size.x / 2, size.y / 2, 0}, axis[3] = {0, 0, -1};
  GrTransformPush(GR_TRANSFORM_WORLD);
  for (uint32_t g = 0; g < GROUPS; ++g) {
    // Each quad starts again from identity, or it would inherit the placement of the one before.
    // The push and pop keep the caller's world transform.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
    GrTransformRotate(GR_TRANSFORM_WORLD, look.angle[g], axis);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, look.scale[g]);
    GrModelSetTransform(c->model, g);
  }
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

}  // namespace

GmCtlSkillCaptureLook GmCtlSkillCaptureAt(float elapsed, float width, float height) {
  float t = std::fmin(elapsed / GM_CTL_SKILL_CAPTURE_SECONDS, 1.0f);
  float brightness = t <= 0.1f ? t / 0.1f : t <= 0.9f ? 1 : 1 - (t - 0.9f) / 0.1f;
  // At t 0.05 brightness is 0.5, so level is 127 and the colour 0x7F7F7F7F. The clamp keeps a
  // negative value, as from a negative elapsed time, out of the unsigned cast.
  auto level = (uint32_t)std::floor(std::clamp(brightness, 0.0f, 1.0f) * 255);
  float base = (width + height) / 2 * 0.8f;
  GmCtlSkillCaptureLook look;
  look.color = level * 0x01010101u;
  // In a 56 x 56 frame base is 44.8: the stars shrink from 44.8 to 33.6 and the ring from 67.2 to
  // 33.6, so all three end at one size. The quads span -1..1, so these are half sides.
  look.scale[0] = look.scale[1] = base * (1 - t / 4);
  look.scale[2] = base * (((1 - t) * 0.5f + 0.5f) * 1.5f);
  // At the end the quads have turned by 180, -108 and 90 degrees; the two stars turn against each
  // other.
  look.angle[0] = t * PI;
  look.angle[1] = -t * PI * 3 / 5;
  look.angle[2] = t * PI / 2;
  return look;
}

int32_t GmCtlSkillCaptureProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (auto *c = CtlRecordCreate<Capture>(hdr)) {
        c->m_frameId = hdr->frameId;
        c->model = CreateCaptureModel();
        // A step of zero seconds sets the starting colour, and the transforms if the frame has a
        // size, before the first render message arrives.
        Render(c, 0);
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_RENDER);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Capture>(hdr, [](Capture *c) { HandleCloseSafe(c->model); });
      break;
    case FRAME_MSG_RENDER:
      if (auto *c = CtlRecordGet<Capture>(hdr); c && param)
        Render(c, *(const float *)param);
      break;
    case FRAME_MSG_DRAW: {
      auto *c = CtlRecordGet<Capture>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      if (c && draw && (draw->dirtyLayers & (1u << CONTENT_LAYER)))
        FrameContentAddModels(hdr->frameId, 1, &c->model, CONTENT_LAYER);
      break;
    }
    case GM_CTL_SKILL_EFFECT_MSG_QUERY:
      if (auto *c = CtlRecordGet<Capture>(hdr); c && extra)
        *(float *)extra = c->elapsed;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
