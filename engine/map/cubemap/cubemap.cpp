// The CubeMap chunk and its lookups.
#include "engine/map/cubemap/cubemap.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexcube.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr uint32_t CUBEMAP_MAGIC = 0x45425543;  // "CUBE"
constexpr uint32_t CUBEMAP_VERSION = 2;
constexpr uint32_t SAMPLE_HEADER_BYTES = 20;
constexpr uint32_t DEFAULT_COLOR = 0xFF808080;
constexpr uint32_t BAD_SAMPLE_COLOR = 0xFFFFFFFF;

struct CubeMapSample {
  float position[3];
  HGrTextureCube texture;
  uint32_t flags;
};

// A power of two has a single bit set, so n & (n - 1) is 0 for 8 but 4 for 6. The lower bound also
// keeps out 0, which the bit test alone would accept.
bool IsPow2AtLeast4(uint32_t n) {
  return n >= 4 && !(n & (n - 1));
}

// A cube texture of the DDS image, or null when it is none the device can
// take.
HGrTextureCube DecodeSample(uint32_t bytes, const uint8_t *data) {
  void ***faces = nullptr;
  uint32_t format, levels;
  Coord2u dims;
  if (!GrImageDecodeCube(bytes, data, &faces, &format, &dims, &levels))
    return nullptr;
  // Until the create call below takes ownership, the decoded faces belong to this function, so a
  // refused image has to free them here.
  if (dims.x != dims.y || !IsPow2AtLeast4(dims.x)) {
    MemFree(faces);
    return nullptr;
  }
  return GrTextureCubeCreate(faces, format, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

float GetF32(const uint8_t *p) {
  uint32_t u = ByteGetLe32(p);
  float f;
  memcpy(&f, &u, sizeof(f));
  return f;
}

}  // namespace

struct CubeMap {
  TArray<CubeMapSample> samples{12};
  // Stays null until a nearest lookup finds no samples; from then on the set owns it.
  HGrTextureCube defaultTexture = nullptr;
};

CubeMap *CubeMapCreate() {
  return new CubeMap;
}

CubeMap *CubeMapLoad(uint32_t bytes, const void *data, const char16_t *) {
  // Null data counts as zero bytes, so the header check below refuses it before anything is read.
  if (!data)
    bytes = 0;
  CubeMap *set = new CubeMap;
  const uint8_t *cursor = static_cast<const uint8_t *>(data);
  const uint8_t *end = cursor + bytes;
  // Destroying the half-built set also closes the textures of the samples added so far.
  auto fail = [set] {
    CubeMapDestroy(set);
    return nullptr;
  };
  if (end - cursor < 8 || ByteGetLe32(cursor) != CUBEMAP_MAGIC ||
      ByteGetLe32(cursor + 4) != CUBEMAP_VERSION)
    return fail();
  cursor += 8;
  if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, 0, nullptr) || end - cursor < 2)
    return fail();
  uint32_t count = ByteGetLe16(cursor);
  cursor += 2;
  // Each sample needs its header: a count the data cannot hold reserves
  // nothing.
  if ((uint64_t)count * SAMPLE_HEADER_BYTES <= (uint64_t)(end - cursor))
    set->samples.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (end - cursor < SAMPLE_HEADER_BYTES)
      return fail();
    // A sample header is the image size at 0, the position at 4, 8 and 12 and the flags at 16; the
    // image follows at 20.
    uint32_t size = ByteGetLe32(cursor);
    CubeMapSample sample = {};
    for (uint32_t k = 0; k < 3; ++k)
      sample.position[k] = GetF32(cursor + 4 + 4 * k);
    sample.flags = ByteGetLe32(cursor + 16);
    cursor += SAMPLE_HEADER_BYTES;
    // Compares against the bytes left instead of forming cursor + size, which a huge size could
    // push past the buffer.
    if ((uint64_t)(end - cursor) < size)
      return fail();
    sample.texture = DecodeSample(size, cursor);
    // A bad image keeps its sample: the position still takes part in lookups, later samples keep
    // their indices, and the cursor still skips the image's bytes to reach the next header.
    if (!sample.texture) {
      LogMsgA(2, "Failed to load cubeMap sample cube texture data.");
      sample.texture = GrBuildSolidTextureCube(BAD_SAMPLE_COLOR, 0);
    }
    set->samples.Add(sample);
    cursor += size;
  }
  if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr))
    return fail();
  return set;
}

void CubeMapDestroy(CubeMap *cubeMap) {
  if (!cubeMap)
    return;
  for (uint32_t i = 0; i < cubeMap->samples.Count(); ++i)
    HandleCloseSafe(cubeMap->samples[i].texture);
  HandleCloseSafe(cubeMap->defaultTexture);
  delete cubeMap;
}

HGrTextureCube CubeMapGetNearest(CubeMap *cubeMap, const float point[3]) {
  ASSERT_MSG(cubeMap, "cubeMap");
  const CubeMapSample *best = nullptr;
  float bestDistSq = 0.0f;
  for (uint32_t i = 0; i < cubeMap->samples.Count(); ++i) {
    const CubeMapSample &s = cubeMap->samples[i];
    float dx = s.position[0] - point[0], dy = s.position[1] - point[1],
          dz = s.position[2] - point[2];
    // Squared distances order the samples just as distances would, so no square root is needed.
    float distSq = dx * dx + dy * dy + dz * dz;
    // Strictly nearer only: the earliest of equally near samples stays.
    if (!best || distSq < bestDistSq) {
      best = &s;
      bestDistSq = distSq;
    }
  }
  if (best)
    return best->texture;
  // Built at the first lookup that needs it and kept, so later lookups return the same handle.
  if (!cubeMap->defaultTexture)
    cubeMap->defaultTexture = GrBuildSolidTextureCube(DEFAULT_COLOR, 0);
  return cubeMap->defaultTexture;
}

HGrTextureCube CubeMapGetTexture(const CubeMap *cubeMap, uint32_t kind) {
  if (!cubeMap || kind != CUBEMAP_KIND_GLOBAL || !cubeMap->samples.Count())
    return nullptr;
  // The flag counts on the first sample alone; on a later one this lookup ignores it.
  const CubeMapSample &first = cubeMap->samples[0];
  return (first.flags & CUBEMAP_SAMPLE_GLOBAL) ? HandleDuplicate(first.texture) : nullptr;
}
