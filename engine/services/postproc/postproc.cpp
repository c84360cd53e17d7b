/*
 * Draws full-screen passes between off-screen textures and the back buffer. PostProcCreateTargets
 * comes first, as it records the wanted targets and looks up the shader constant ids;
 * PostProcEnsureTargets then readies the set for a frame while no target is active. A pass sets
 * its constants, fetches a cached model from its slot and draws it, which switches the device to
 * the destination. Passes and scene draws share one record of the active target, and
 * PostProcEndTarget returns to the back buffer.
 */
#include "engine/services/postproc/postproc.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postproc_internal.h"

namespace {

// Targets are plain 32-bit colour; the full-size scene keeps a mip chain
// for the map materials that read it.
constexpr uint32_t TARGET_FORMAT = GR_FORMAT_XRGB8888;
constexpr uint32_t PASS_MATERIAL_FLAGS = 0x3E0;
// Vertices on a side, not cells: 40 vertices bound 39 cells.
constexpr uint32_t GRID_SIDE = 40;

// Draw modes of GrDeviceDrawModels.
constexpr uint32_t DRAW_SCENE = 0;
constexpr uint32_t DRAW_PASS = 1;

// The target set and the screen size it was last made for. A size of zero matches no usable
// screen, so it forces the targets to be made again.
struct RenderTargets {
  // Once set, MakeReady gives up at once until PostProcCreateTargets clears it.
  bool failed = false;
  uint32_t width = 0, height = 0;
  HGrTexture targets[POSTPROC_TARGETS] = {};
  // Device frame count at the last successful test, so that later calls in the same frame skip the
  // test.
  uint32_t frame = 0xFFFFFFFF;
  // One bit (1 << index) for each target; bit 0 has no effect, as the back buffer needs no
  // texture.
  uint32_t wanted = 0;
};
RenderTargets s_renderTargets;
// The target the device now draws to, null for the back buffer. It is a borrowed handle and must
// change together with the device's setting, because Activate trusts it to skip switches.
HGrTexture s_activeRenderTarget;

// A cached pass model with the inputs it was built from. They are compared by pointer and handle,
// not by content, so material data must not be changed in place.
struct PassSlot {
  const void *data;
  HGrModel model;
  bool grid;
  HGrTexture textures[2];
};
HGrGeoset s_quad;
HGrGeoset s_grid;
PassSlot s_slots[POSTPROC_SLOTS];

// In the order of the POSTPROC_CONST_ values, which index both this table and s_constIds.
const char *const CONST_NAMES[POSTPROC_CONSTS] = {
    "BloomAmount",      "BlurParams",         "DistortAFT",    "MotionBlur",
    "Levels",           "PostProcSaturation", "ScreenDimsInv", "PostProcTintColor",
    "PostProcTintColorComp", "TransferAmount"};
uint32_t s_constIds[POSTPROC_CONSTS];
bool s_constsKnown;

// The device takes the four floats as raw 32-bit words; memcpy carries the bits over without
// breaking the aliasing rules.
void SetConst(uint32_t which, float x, float y, float z, float w) {
  const float value[4] = {x, y, z, w};
  uint32_t bits[4];
  memcpy(bits, value, sizeof bits);
  GrDeviceSetShaderConst(nullptr, s_constIds[which], bits);
}

// Computed from the recorded screen size, so it also answers for the back buffer. The quarter size
// rounds down: 1366 by 768 gives 341 by 192.
Coord2u TargetDims(uint32_t index) {
  const RenderTargets &t = s_renderTargets;
  if (index == POSTPROC_TARGET_GLOW_A || index == POSTPROC_TARGET_GLOW_B)
    return Coord2u(t.width >> 2, t.height >> 2);
  return Coord2u(t.width, t.height);
}

void CloseTargets() {
  for (HGrTexture &texture : s_renderTargets.targets) {
    HandleCloseSafe(texture);
    // A null handle makes MakeReady create the target instead of resizing a closed one.
    texture = nullptr;
  }
}

// Each target in turn as the render target, without depth; the device
// must accept every one. Ends on the back buffer.
bool TestTargets() {
  static const uint32_t ORDER[] = {3, 4, 1, 2};
  bool ok = true;
  for (uint32_t index : ORDER) {
    HGrTexture texture = s_renderTargets.targets[index];
    if (!texture)
      continue;
    // Sends out earlier work first, so that the result of the next flush speaks for this target
    // alone.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, texture, false);
    if (!GrDeviceFlush(nullptr)) {
      ok = false;
      break;
    }
  }
  // Done after a failure too, so the device and s_activeRenderTarget agree again on the back
  // buffer.
  GrDeviceSetRenderTarget(nullptr, nullptr, true);
  s_activeRenderTarget = nullptr;
  return ok;
}

// Same size and same frame is the quick way out; same size in a new frame only needs a passing
// test. A new size or a failed test resizes or creates the wanted targets and tests once more, and
// a second failure switches the set off.
bool MakeReady() {
  RenderTargets &t = s_renderTargets;
  if (t.failed)
    return false;
  uint32_t frame = GrDeviceGetFrameCount(nullptr);
  uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
  uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
  // The quarter-size checks keep a tiny screen, whose size is recorded below, from passing as
  // ready on the next call.
  if (width == t.width && height == t.height && (width >> 2) && (height >> 2)) {
    if (frame == t.frame)
      return true;
    if (TestTargets()) {
      t.frame = frame;
      return true;
    }
  }
  // Recorded before the loop because TargetDims reads these fields.
  t.width = width;
  t.height = height;
  t.frame = frame;
  // A screen too small for the quarter-size targets skips the chain as a
  // zero-sized one does, without marking the set failed.
  if (!(width >> 2) || !(height >> 2))
    return false;
  t.targets[POSTPROC_TARGET_BACK_BUFFER] = nullptr;
  for (uint32_t index = 1; index < POSTPROC_TARGETS; ++index) {
    if (!(t.wanted & (1u << index)))
      continue;
    // Resized in place, the handles (and so the cached pass materials)
    // stay valid.
    if (t.targets[index])
      GrTextureSetRenderTargetDesc(t.targets[index], TargetDims(index), TARGET_FORMAT);
    else
      t.targets[index] = GrTextureCreateRenderTargetEx(TargetDims(index), TARGET_FORMAT, true);
  }
  if (TestTargets()) {
    GrDevicePresent(nullptr);
    // Read again after the present, so that a count moved by it does not cause another test in
    // this frame.
    t.frame = GrDeviceGetFrameCount(nullptr);
    return true;
  }
  t.failed = true;
  CloseTargets();
  // With the size at zero, a later PostProcCreateTargets makes the targets anew even if the screen
  // has not changed.
  t.width = t.height = t.wanted = 0;
  return false;
}

// Switches the device only when the target differs. The depth choice therefore counts only on a
// switch: a target already active keeps the setting it was activated with. A target that was never
// made has a null handle and so stands for the back buffer.
void Activate(uint32_t index, bool depth) {
  ASSERT(index < POSTPROC_TARGETS);
  HGrTexture texture = s_renderTargets.targets[index];
  if (texture == s_activeRenderTarget)
    return;
  GrDeviceFlush(nullptr);
  // The back buffer gets depth whatever the caller asked for.
  GrDeviceSetRenderTarget(nullptr, texture, depth || !texture);
  s_activeRenderTarget = texture;
}

// Made on first use and kept until PostProcDestroyTargets. The flags are 0, so the geoset does not
// take the static arrays. The two triangles share the edge between corners 1 and 2 and wind the
// same way.
HGrGeoset QuadGeoset() {
  if (!s_quad) {
    static const float VERTICES[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    static const uint16_t INDICES[6] = {0, 1, 2, 2, 1, 3};
    s_quad = GrGeosetCreate(4, GR_FVF_POSITION, VERTICES, 6, INDICES, 0);
  }
  return s_quad;
}

// The geoset takes the two blocks (flags 3), so they come from the heap.
HGrGeoset GridGeoset() {
  if (!s_grid) {
    // 1600 vertices and 39 * 39 * 6 = 9126 indices; vertex numbers up to 1599 fit the 16-bit
    // indices.
    constexpr uint32_t VERTICES = GRID_SIDE * GRID_SIDE;
    constexpr uint32_t INDICES = (GRID_SIDE - 1) * (GRID_SIDE - 1) * 6;
    auto *vertices = static_cast<float *>(MEM_ALLOC(sizeof(float) * 3 * VERTICES, 0));
    auto *indices = static_cast<uint16_t *>(MEM_ALLOC(sizeof(uint16_t) * INDICES, 0));
    for (uint32_t row = 0; row < GRID_SIDE; ++row) {
      for (uint32_t column = 0; column < GRID_SIDE; ++column) {
        float *v = vertices + 3 * (row * GRID_SIDE + column);
        // Dividing by 39 puts the last column at exactly 1, so the grid covers the same unit
        // square as the quad.
        v[0] = (float)column / (GRID_SIDE - 1);
        v[1] = (float)row / (GRID_SIDE - 1);
        v[2] = 0;
      }
    }
    uint16_t *out = indices;
    for (uint32_t row = 0; row + 1 < GRID_SIDE; ++row) {
      for (uint32_t column = 0; column + 1 < GRID_SIDE; ++column) {
        uint16_t k = (uint16_t)(row * GRID_SIDE + column);
        // Two triangles split as in the quad: for k = 0 they are 0, 1, 40 and 40, 1, 41.
        const uint16_t cell[6] = {k, (uint16_t)(k + 1), (uint16_t)(k + GRID_SIDE),
                                  (uint16_t)(k + GRID_SIDE), (uint16_t)(k + 1),
                                  (uint16_t)(k + GRID_SIDE + 1)};
        memcpy(out, cell, sizeof cell);
        out += 6;
      }
    }
    s_grid = GrGeosetCreate(VERTICES, GR_FVF_POSITION, vertices, INDICES, indices,
                            GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
  }
  return s_grid;
}

HGrModel PassModel(uint32_t slot, uint32_t blob, uint32_t texCount, const HGrTexture *textures,
                   bool grid = false) {
  PostProcBlob b = PostProcBuiltinBlob(blob);
  return PostProcGetPassModel(slot, b.bytes, b.data, texCount, textures, grid);
}

// The source is read as a texture, so it must be a target that has been made; the back buffer has
// none.
void DrawPass(uint32_t slot, uint32_t blob, uint32_t source, uint32_t dest) {
  HGrTexture texture = s_renderTargets.targets[source];
  PostProcDrawPassModel(PassModel(slot, blob, 1, &texture), dest);
}

// The size of one texel of the source, not of the destination: on a 1920 by 1080 screen a glow
// target gives 1/480 and 1/270.
void SetSourceDims(uint32_t source) {
  Coord2u dims = TargetDims(source);
  SetConst(POSTPROC_CONST_SCREEN_DIMS_INV, 1.0f / (float)dims.x, 1.0f / (float)dims.y, 0, 0);
}

void SetBlurParams(uint32_t source, float scale) {
  Coord2u dims = TargetDims(source);
  SetConst(POSTPROC_CONST_BLUR_PARAMS, 1.0f / (float)dims.x, 1.0f / (float)dims.y, 0, scale);
}

// Maps 0 to 1 onto 0.008 to 0.988, so 0.5 becomes 0.498, and puts the result in all four
// components.
void SetBloom(float bloom) {
  float b = bloom * 0.98f + 0.008f;
  SetConst(POSTPROC_CONST_BLOOM_AMOUNT, b, b, b, b);
}

void SetTint(float bloom, float amount, float saturation, const float color[3]) {
  SetBloom(bloom);
  float s = saturation * 0.98f + 0.008f;
  SetConst(POSTPROC_CONST_SATURATION, s, s, s, s);
  SetConst(POSTPROC_CONST_TINT_COLOR, color[0], color[1], color[2], amount);
  // The complement of the colour, with the same amount in w: (1, 0.5, 0) becomes (0, 0.5, 1).
  SetConst(POSTPROC_CONST_TINT_COLOR_COMP, 1 - color[0], 1 - color[1], 1 - color[2], amount);
}

void DrawCombine(uint32_t slot, uint32_t blob, uint32_t scene, uint32_t glow, uint32_t dest,
                 bool grid = false) {
  // The scene is texture 0 and the glow texture 1; swapping them would also miss the cache.
  HGrTexture textures[2] = {s_renderTargets.targets[scene], s_renderTargets.targets[glow]};
  PostProcDrawPassModel(PassModel(slot, blob, 2, textures, grid), dest);
}

}  // namespace

//============================================================================
// Targets
//============================================================================

void PostProcCreateTargets(uint32_t targetBits) {
  QuadGeoset();
  s_renderTargets.wanted |= targetBits;
  // Cleared before MakeReady, which would otherwise return at once.
  s_renderTargets.failed = false;
  // The result is dropped here; callers learn of a failure from PostProcEnsureTargets.
  MakeReady();
  // The ids are looked up once, even if the targets failed, and outlive PostProcDestroyTargets.
  if (!s_constsKnown) {
    for (uint32_t i = 0; i < POSTPROC_CONSTS; ++i)
      s_constIds[i] = GrMatConstGetId(CONST_NAMES[i]);
    s_constsKnown = true;
  }
}

void PostProcDestroyTargets() {
  HandleCloseSafe(s_quad);
  HandleCloseSafe(s_grid);
  s_quad = s_grid = nullptr;
  for (PassSlot &slot : s_slots) {
    HandleCloseSafe(slot.model);
    // Without a model the slot cannot match, so the next lookup builds it afresh.
    slot = PassSlot{};
  }
  s_renderTargets.width = s_renderTargets.height = s_renderTargets.wanted = 0;
  CloseTargets();
}

bool PostProcEnsureTargets() {
  // The test inside MakeReady ends on the back buffer, so a target active here would be dropped.
  ASSERT_MSG(!s_activeRenderTarget, "!s_activeRenderTarget");
  return MakeReady();
}

HGrTexture PostProcGetRenderTarget(uint32_t index) {
  ASSERT(index < POSTPROC_TARGETS);
  return s_renderTargets.targets[index];
}

void PostProcBeginTarget(uint32_t index, uint32_t clearFlags, const uint32_t *color) {
  // Clear flag 0x2 brings depth along with the target, which matters for scene draws that follow
  // into it.
  Activate(index, (clearFlags & 0x2) || index == POSTPROC_TARGET_BACK_BUFFER);
  GrDeviceClear(nullptr, clearFlags, color);
}

void PostProcDrawModelsToTarget(uint32_t index, const TArray<HGrModel> &models) {
  // After PostProcBeginTarget on the same index this switches nothing, so the cleared contents
  // stay.
  Activate(index, true);
  GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), DRAW_SCENE);
}

void PostProcEndTarget() {
  if (!s_activeRenderTarget)
    return;
  GrDeviceSetRenderTarget(nullptr, nullptr, true);
  s_activeRenderTarget = nullptr;
}

//============================================================================
// Pass models
//============================================================================

HGrModel PostProcGetPassModel(uint32_t slot, uint32_t bytes, const void *data,
                              uint32_t texCount, const HGrTexture *textures, bool grid) {
  ASSERT(slot < POSTPROC_SLOTS);
  ASSERT_MSG(texCount, "texCount");
  ASSERT(texCount <= 2);
  PassSlot &s = s_slots[slot];
  // The second texture is compared only when the pass uses one, as the caller's array may hold a
  // single handle.
  if (s.model && s.data == data && s.grid == grid && s.textures[0] == textures[0] &&
      (texCount < 2 || s.textures[1] == textures[1]))
    return s.model;
  HGrMaterial material = GrMaterialCreateFromData(bytes, data, texCount, textures, 0, nullptr,
                                                  PASS_MATERIAL_FLAGS);
  // A miss in a filled slot keeps the model and swaps the material, and the geoset only when the
  // grid flag changes.
  if (s.model) {
    GrModelSetSubmodelMaterial(s.model, 0, material);
    if (s.grid != grid)
      GrModelSetSubmodelGeoset(s.model, 0, grid ? GridGeoset() : QuadGeoset());
  } else {
    HHandle geometry = grid ? GridGeoset() : QuadGeoset();
    s.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // The pass programs place the quad themselves; the model only needs a
    // view bound. The caller's transforms are left as they were.
    for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION}) {
      GrTransformPush(t);
      GrTransformLoadIdentity(t);
    }
    // Taken while all three stacks hold the identity, so the caller's camera does not enter the
    // pass model.
    GrModelSetTransform(s.model, 0);
    GrModelSetView(s.model);
    for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
      GrTransformPop(t, 1);
  }
  // Gives up this function's own reference; the model goes on using the material.
  HandleClose(material);
  s.data = data;
  s.grid = grid;
  s.textures[0] = textures[0];
  s.textures[1] = texCount > 1 ? textures[1] : nullptr;
  return s.model;
}

void PostProcDrawPassModel(HGrModel model, uint32_t dest) {
  // Off-screen passes switch to their destination without depth.
  Activate(dest, dest == POSTPROC_TARGET_BACK_BUFFER);
  GrDeviceDrawModels(nullptr, 1, &model, DRAW_PASS);
  // Flushed at once, so the draw goes out before the next pass changes the shared constants or
  // reads this target.
  GrDeviceFlush(nullptr);
}

HGrGeoset PostProcGridGeoset() {
  return GridGeoset();
}

HGrTexture PostProcActiveTarget() {
  return s_activeRenderTarget;
}

bool PostProcTargetsFailed() {
  return s_renderTargets.failed;
}

uint32_t PostProcConstId(uint32_t which) {
  // The id is 0 until PostProcCreateTargets has run.
  ASSERT(which < POSTPROC_CONSTS);
  return s_constIds[which];
}

//============================================================================
// Passes
//============================================================================

void PostProcDownsample(uint32_t source, uint32_t dest) {
  // Constants come before the draw, because DrawPass flushes before it returns.
  SetSourceDims(source);
  DrawPass(POSTPROC_SLOT_DOWNSAMPLE, POSTPROC_BLOB_DOWNSAMPLE, source, dest);
}

void PostProcBlur1(uint32_t source, uint32_t dest, float scale) {
  SetBlurParams(source, scale);
  DrawPass(POSTPROC_SLOT_BLUR1, POSTPROC_BLOB_BLUR1, source, dest);
}

void PostProcBlur2(uint32_t source, uint32_t dest, float scale) {
  SetBlurParams(source, scale);
  DrawPass(POSTPROC_SLOT_BLUR2, POSTPROC_BLOB_BLUR2, source, dest);
}

void PostProcCopy(uint32_t source, uint32_t dest) {
  if (source == POSTPROC_TARGET_BACK_BUFFER) {
    // A quarter-size target never has the size of a usable back buffer: 480 by 270 against 1920 by
    // 1080 stops here. The full-size targets need no check.
    if (dest == POSTPROC_TARGET_GLOW_A || dest == POSTPROC_TARGET_GLOW_B) {
      Coord2u a = TargetDims(source), b = TargetDims(dest);
      ASSERT_MSG(a.x == b.x && a.y == b.y,
                 "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)");
    }
    // Pending draws must reach the back buffer before it is copied.
    GrDeviceFlush(nullptr);
    GrDeviceCopyToTexture(nullptr, s_renderTargets.targets[dest]);
    return;
  }
  SetSourceDims(source);
  DrawPass(POSTPROC_SLOT_COPY, POSTPROC_BLOB_COPY, source, dest);
}

void PostProcMotionBlurPass(uint32_t source, uint32_t dest, float alpha, float zoom) {
  // Half the zoom is cut from each side: zoom 1.1 gives an offset of 0.05 and a scale of 0.9,
  // which keeps the centre at 0.5. Zoom 1 gives 0 and 1, the unchanged picture.
  float h = (zoom - 1) / 2;
  SetConst(POSTPROC_CONST_MOTION_BLUR, h, 1 - 2 * h, 0, alpha);
  DrawPass(POSTPROC_SLOT_MOTION_BLUR, POSTPROC_BLOB_MOTION_BLUR, source, dest);
}

void PostProcCombineBloom(uint32_t scene, uint32_t glow, uint32_t dest, float bloom) {
  SetBloom(bloom);
  // Four of the combines share this slot, so changing from one to another makes a new material but
  // keeps the model.
  DrawCombine(POSTPROC_SLOT_COMBINE, POSTPROC_BLOB_BLOOM, scene, glow, dest);
}

void PostProcCombineBloomScreen(uint32_t scene, uint32_t glow, uint32_t dest, float bloom) {
  SetBloom(bloom);
  DrawCombine(POSTPROC_SLOT_COMBINE, POSTPROC_BLOB_BLOOM_SCREEN, scene, glow, dest);
}

void PostProcCombineSaturation(uint32_t scene, uint32_t glow, uint32_t dest, float bloom,
                               float saturation) {
  SetBloom(bloom);
  // The same mapping as in SetTint: 0 to 1 becomes 0.008 to 0.988.
  float s = saturation * 0.98f + 0.008f;
  SetConst(POSTPROC_CONST_SATURATION, s, s, s, s);
  DrawCombine(POSTPROC_SLOT_COMBINE, POSTPROC_BLOB_SATURATION, scene, glow, dest);
}

void PostProcCombineTint(uint32_t scene, uint32_t glow, uint32_t dest, float bloom, float amount,
                         float saturation, const float color[3]) {
  SetTint(bloom, amount, saturation, color);
  DrawCombine(POSTPROC_SLOT_COMBINE, POSTPROC_BLOB_TINT, scene, glow, dest);
}

void PostProcCombineDistort(uint32_t scene, uint32_t glow, uint32_t dest, float bloom,
                            float amount, float saturation, const float color[3],
                            float amplitude, float frequency, float phase) {
  SetTint(bloom, amount, saturation, color);
  // The frequency is turned into radians, 2 becoming about 6.283 or one full turn, while the phase
  // is passed on unscaled.
  SetConst(POSTPROC_CONST_DISTORT_AFT, amplitude, frequency * 3.14159265f, phase, 0);
  // A slot of its own keeps the grid model apart, so the other combines need not swap geosets.
  DrawCombine(POSTPROC_SLOT_DISTORT, POSTPROC_BLOB_DISTORT, scene, glow, dest, true);
}
