// Animated submodel colours and material constants: values of the
// skeleton's named tracks at the sequence's time or on the model clock,
// set on the submodels of the graphics model every animate pass.
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/model/mdlkey.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlpose.h"
#include "engine/model/mdlseq_internal.h"
#include "engine/model/mdltick_internal.h"

namespace {

constexpr uint32_t MATERIAL_COLOR_KEYS_GIVEN = 0x1;  // the effect has the keys
constexpr uint32_t CONST_ON_SEQUENCE = 0x1;
constexpr uint32_t CONST_FLOAT = 0x2;
constexpr uint32_t CONST_COLOR = 0x4;

float F(const uint8_t *p) {
  uint32_t v = ByteGetLe32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// Material index of every component, in component order.
void ComponentMaterials(const ModelGeometryDesc &d, bool withStreaks, std::vector<uint32_t> *out) {
  for (uint32_t g = 0; g < d.geosetCount; ++g)
    out->push_back(d.geosets[g].materialIndex);
  for (uint32_t c = 0; c < d.cloudCount; ++c)
    out->push_back(ByteGetLe32(d.m_sClouds + 88 * (size_t)c + 8));
  for (uint32_t c = 0; c < d.clothCount; ++c)
    out->push_back(d.cloths[c][17]);
  for (uint32_t l = 0; l < d.lightningCount; ++l)
    out->push_back(ByteGetLe32(d.lightnings + 48 * (size_t)l + 4));
  for (uint32_t s = 0; withStreaks && s < d.streakCount; ++s)
    out->push_back(ByteGetLe32(d.streaks + 16 * (size_t)s + 4));
}

// The colour track (index + 1) and flags of a material; clouds and bolts
// own the keys of a material the build handed them.
uint32_t MaterialTrack(const ModelGeometryDesc &d, uint32_t index, bool effect, uint32_t *flags) {
  uint32_t layered = d.m_layeredMtls.mtlCount;
  if (index < layered) {
    const ModelFileMaterial &m = d.m_layeredMtls.mtls[index];
    *flags = m.stateBits;
    if (effect ? (m.stateBits & MATERIAL_COLOR_KEYS_GIVEN) : m.pixelShaderId != 0)
      return 0;
    return m.colorTrack;
  }
  if (index - layered < d.m_binaryMtls.mtlCount) {
    const ModelBinaryMaterial &m = d.m_binaryMtls.mtls[index - layered];
    *flags = m.stateBits;
    if (effect && (m.stateBits & MATERIAL_COLOR_KEYS_GIVEN))
      return 0;
    return m.colorTrack;
  }
  *flags = 0;
  return 0;
}

// A named track {u32 hash, u32 key count, times, values of `size` bytes}
// at a time: its keys' span on the clock unless the sequence time is
// asked for. A lone key holds everywhere; no keys give null.
const uint8_t *TrackAt(const uint8_t *track, uint32_t size, bool onSequence, int32_t time,
                       uint64_t clock, uint32_t *lo, float *f) {
  uint32_t count = ByteGetLe32(track + 4);
  const uint8_t *times = track + 8;
  *lo = 0;
  *f = 0.0f;
  if (!count)
    return nullptr;
  if (count == 1)
    return times + 4;
  if (!onSequence) {
    int64_t first = (int32_t)ByteGetLe32(times);
    int64_t last = (int32_t)ByteGetLe32(times + 4 * (size_t)(count - 1));
    time = last > first ? (int32_t)(clock % (uint64_t)(last - first)) : 0;
  }
  ModelKeyFindSegment(times, count, time, lo, f);
  (void)size;
  return times + 4 * (size_t)count;
}

}  // namespace

// The four floats of animated constant record c.

void ModelConstantValue(const ModelSkeletonDesc &s, const ModelAnimConst &c, int32_t time,
                   uint64_t clock, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  uint32_t kind = (c.first & CONST_FLOAT) && (c.first & CONST_COLOR) ? MODEL_TRACK_BYTE
                  : (c.first & CONST_FLOAT)                          ? MODEL_TRACK_FLOAT
                  : (c.first & CONST_COLOR)                          ? MODEL_TRACK_COLOR
                                                                     : MODEL_TRACK_VECTOR;
  const ModelTrackTable &table = s.named[kind];
  if (!c.track || c.track > table.count)
    return;
  static const uint32_t SIZES[MODEL_TRACK_KINDS] = {4, 4, 4, 16, 1};
  uint32_t size = SIZES[kind];
  uint32_t lo;
  float f;
  const uint8_t *values = TrackAt(table.tracks[c.track - 1], size, c.first & CONST_ON_SEQUENCE,
                                  time, clock, &lo, &f);
  if (!values)
    return;
  const uint8_t *a = values + (size_t)size * lo, *b = f != 0.0f ? a + size : a;
  switch (kind) {
  case MODEL_TRACK_BYTE: {
    float v = (float)(uint32_t)((float)a[0] + f * ((float)b[0] - (float)a[0])) / 255.0f;
    out[0] = out[1] = out[2] = out[3] = v;
    break;
  }
  case MODEL_TRACK_FLOAT:
    out[0] = out[1] = out[2] = out[3] = F(a) + f * (F(b) - F(a));
    break;
  case MODEL_TRACK_COLOR: {
    // B, G, R, A bytes: the value is (R, G, B, A).
    static const int ORDER[4] = {2, 1, 0, 3};
    for (int i = 0; i < 4; ++i) {
      float x = a[ORDER[i]], y = b[ORDER[i]];
      out[i] = (float)(uint32_t)(x + f * (y - x)) / 255.0f;
    }
    break;
  }
  default:
    for (int i = 0; i < 4; ++i)
      out[i] = F(a + 4 * i) + f * (F(b + 4 * i) - F(a + 4 * i));
    break;
  }
}

void ModelAnimateColors(CModel *model) {
  if (!(model->flags & (MODEL_FLAG_OPACITY_CHANGED | MODEL_FLAG_COLOR_ANIMATION)) ||
      !model->m_grModel || !(model->flags & MODEL_FLAG_LOADED))
    return;
  bool refresh = model->flags & MODEL_FLAG_OPACITY_CHANGED;
  model->flags &= ~MODEL_FLAG_OPACITY_CHANGED;
  uint32_t opacity = model->appliedOpacity & 0xFF;
  float alpha = (float)opacity / 255.0f;
  auto byte = [](float v) {
    float x = 255.0f * v;
    return x > 0.0f ? (x < 255.0f ? (uint32_t)x : 255u) : 0u;
  };
  const float *base = model->shaderParams[3];
  uint32_t plain = opacity << 24 | byte(base[0]) << 16 | byte(base[1]) << 8 | byte(base[2]);
  if (model->flags & MODEL_FLAG_MATERIAL_MODE_2)
    return;
  const ModelSkeleton *skeleton = ModelSeqSkeleton(model, model->current.sequence);
  if (!skeleton)
    skeleton = model->m_skel;
  const ModelGeometryDesc &d = model->m_geom->desc;
  // Scratch kept between passes (UI thread only): no allocation per frame.
  static std::vector<uint32_t> materials;
  materials.clear();
  ComponentMaterials(d, false, &materials);
  uint32_t cloudsFrom = d.geosetCount, clothsFrom = cloudsFrom + d.cloudCount;
  uint32_t boltsFrom = clothsFrom + d.clothCount;
  for (uint32_t i = 0; i < materials.size(); ++i) {
    bool effect = (i >= cloudsFrom && i < clothsFrom) || i >= boltsFrom;
    uint32_t flags;
    uint32_t track = MaterialTrack(d, materials[i], effect, &flags);
    if (track) {
      uint32_t color = ModelColorTrackEval(skeleton, track, flags, (int32_t)model->current.time,
                                           ModelClock(), alpha);
      GrModelSetSubmodelColor(model->m_grModel, i, &color);
    } else if (refresh) {
      GrModelSetSubmodelColor(model->m_grModel, i, &plain);
    }
  }
}

void ModelAnimateConstants(CModel *model) {
  if (!(model->flags & MODEL_FLAG_MATERIAL_ANIMATION) || !model->m_grModel ||
      !(model->flags & MODEL_FLAG_LOADED))
    return;
  // The bindings live in the material unit's own sets; other units' sets
  // have none.
  if (ModelGetMaterialProcs().setMaterials != ModelMaterialSetGetMaterials)
    return;
  bool alpha = !(model->flags & MODEL_FLAG_MATERIAL_MODE_2) && model->appliedOpacity < 255;
  const ModelMaterialSet *set = model->materialSets[alpha ? 1 : 0];
  if (!set)
    return;
  const ModelGeometryDesc &d = model->m_geom->desc;
  const ModelSkeletonDesc &s = model->m_skel->desc;
  const ModelBinaryMaterials &b = d.m_binaryMtls;
  // One value per record, kept between passes.
  static std::vector<float> values;
  values.resize(4 * (size_t)b.constCount);
  for (uint32_t c = 0; c < b.constCount; ++c)
    ModelConstantValue(s, b.consts[c], (int32_t)model->current.time, ModelClock(), &values[4 * c]);
  static std::vector<uint32_t> materials;
  materials.clear();
  ComponentMaterials(d, true, &materials);
  for (uint32_t i = 0; i < materials.size(); ++i) {
    uint32_t m = materials[i];
    if (m >= set->mtlCount)
      continue;
    for (uint32_t k = set->constFirst[m]; k < set->constEnd[m]; ++k) {
      uint32_t record = set->constList[k];
      if (record < b.constCount)
        GrModelSetSubmodelConstant(model->m_grModel, i, b.consts[record].constId,
                                   &values[4 * (size_t)record]);
    }
  }
}
