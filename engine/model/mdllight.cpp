// Animated lights: colour, intensity and range of a light record replaced
// by its animation's tracks at the current sequence's time.
#include <cstring>

#include "base/rtl/byteorder.h"
#include "engine/gr/grlight.h"
#include "engine/model/mdlkey.h"
#include "engine/model/mdltick_internal.h"

namespace {

float F(const uint8_t *p) {
  uint32_t v = ByteGetLe32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// A float track {times, values}; a lone key is its value everywhere.
float FloatTrack(const uint8_t *keys, uint32_t count, int32_t time, float value) {
  if (count == 1)
    return F(keys + 4);
  return count ? ModelKeyLerpFloat(keys, count, time) : value;
}

// A colour track of three bytes per key, each byte truncated.
void ColorTrack(const uint8_t *keys, uint32_t count, int32_t time, uint8_t color[3]) {
  const uint8_t *values = keys + 4 * (size_t)count;
  if (count == 1) {
    memcpy(color, values, 3);
    return;
  }
  if (!count)
    return;
  uint32_t lo;
  float f;
  ModelKeyFindSegment(keys, count, time, &lo, &f);
  for (int c = 0; c < 3; ++c) {
    float a = values[3 * lo + c], b = values[3 * (lo + 1) + c];
    color[c] = (uint8_t)(a + f * (b - a));
  }
}

}  // namespace

void ModelAnimateLights(CModel *model, uint32_t time) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!model->lights)
    return;
  for (uint32_t i = 0; i < d.lightAnimCount; ++i) {
    // {u32 light id (1-based), u32, four key counts, then the tracks}
    const uint8_t *anim = d.lightAnims[i];
    uint32_t id = ByteGetLe32(anim);
    // The ids come from the file: one naming no light of it is skipped.
    if (!id || id > d.lightCount || !model->lights[id - 1])
      continue;
    const uint8_t *light = d.lights + 28 * (id - 1);
    uint8_t color[3] = {light[1], light[2], light[3]};
    float intensity = F(light + 4), start = F(light + 8), end = F(light + 12);
    uint32_t counts[4] = {ByteGetLe32(anim + 8), ByteGetLe32(anim + 12), ByteGetLe32(anim + 16),
                          ByteGetLe32(anim + 20)};
    const uint8_t *keys = anim + 24;
    ColorTrack(keys, counts[0], (int32_t)time, color);
    keys += 7 * (size_t)counts[0];
    intensity = FloatTrack(keys, counts[1], (int32_t)time, intensity);
    keys += 8 * (size_t)counts[1];
    start = FloatTrack(keys, counts[2], (int32_t)time, start);
    keys += 8 * (size_t)counts[2];
    end = FloatTrack(keys, counts[3], (int32_t)time, end);
    const ModelEffectProcs &procs = ModelGetEffectProcs();
    procs.lightDiffuse(model->lights[id - 1], color, intensity);
    // Only omni lights have a range.
    if (end != 0.0f && light[0] != 1)
      procs.lightRange(model->lights[id - 1], start, end);
  }
}
