// Fuzzing entry of the compass's terrain refill: the input chooses the
// map's size and place on the world map, whether the map has a picture of
// its own (and that picture's size), which chunks are already loaded, and
// then the centres the compass moves to. Every refill must stay inside the
// texel and image blocks (the sanitizers watch) and leave the valid
// rectangle aligned and within the texture's side.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/mem.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "yv/ui/game/gmcompass_internal.h"
#include "yv/ui/game/gmworldhelp.h"

namespace {

ConstMissionClientData s_mission;
ConstWorldData s_world;
float s_mapRect[4];
uint32_t s_mapKind;

void Check(bool ok) {
  if (!ok)
    abort();
}

const GmWorldHelpServices &Services() {
  static const GmWorldHelpServices services = [] {
    GmWorldHelpServices s = *GmWorldHelpSetServices(nullptr);
    s.missionData = [](uint32_t) -> const ConstMissionClientData * { return &s_mission; };
    s.missionId = [] { return 0u; };
    s.mapKind = [] { return s_mapKind; };
    s.world = [] { return 0u; };
    s.mapRect = [](float rect[4]) { std::memcpy(rect, s_mapRect, sizeof(s_mapRect)); };
    s.worldData = [](uint32_t) -> const ConstWorldData * { return &s_world; };
    s.chunkFile = [](uint32_t, ConstWorldMapCell) -> const uint32_t * { return nullptr; };
    return s;
  }();
  return services;
}

void **Image(uint32_t w, uint32_t h, uint8_t seed) {
  void **bits = GrImageAlloc(GR_FORMAT_DXT1, Coord2u(w, h), 1, nullptr);
  const size_t bytes = (size_t)((w + 3) / 4) * ((h + 3) / 4) * 8;
  std::memset(bits[0], seed, bytes);
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 24)
    return 0;
  GmWorldHelpSetServices(&Services());
  const uint32_t width = ByteGetLe16(data) % 4096, height = ByteGetLe16(data + 2) % 4096;
  s_mapRect[0] = (float)(int16_t)ByteGetLe16(data + 4) * 96;
  s_mapRect[1] = (float)(int16_t)ByteGetLe16(data + 6) * 96;
  s_mapRect[2] = s_mapRect[0] + (float)width * 96;
  s_mapRect[3] = s_mapRect[1] + (float)height * 96;
  std::memset(&s_mission, 0, sizeof(s_mission));
  s_mapKind = data[8] & 1;
  uint32_t *m = s_mission.words + (s_mapKind ? MISSION_COL_RECT_B : MISSION_COL_RECT_A);
  m[0] = ByteGetLe16(data + 9);
  m[1] = ByteGetLe16(data + 11);
  m[2] = m[0] + (data[8] & 2 ? width : 0);
  m[3] = m[1] + height;
  s_world.chunkCX = data[13] % 16;
  s_world.chunkCY = data[14] % 16;
  const bool ownImage = data[8] & 4;

  auto *map = (GmCompassMap *)MemAllocPlain(sizeof(GmCompassMap));
  std::memset(map, 0, sizeof(*map));
  map->side = COMPASS_MAP_SIDE;
  map->fill = (uint8_t *)MemAllocPlain(8);
  std::memset(map->fill, 0xff, 8);
  map->fillDims[0] = map->fillDims[1] = 1;
  map->chunkDims[0] = map->chunkDims[1] = COMPASS_CHUNK_SIZE;
  for (uint32_t i = 0; i < COMPASS_MAP_CACHE; ++i) {
    GmCompassChunk &slot = map->cache[i];
    slot = {data[15 + i] % 8, data[19 + i] % 8, Image(512, 512, (uint8_t)i), 0};
  }
  if (ownImage) {
    s_mission.words[MISSION_COL_MAP_IMAGE] = 1;
    const uint32_t w = 1 + data[23] * 4 % 1024, h = 1 + (size > 24 ? data[24] : 0) * 4 % 1024;
    GrImageFree(map->cache[0].image);
    map->cache[0] = {-2, -2, Image(w, h, 0x5a), 0};
    map->chunkDims[0] = w;
    map->chunkDims[1] = h;
  }

  for (size_t at = 25; at + 8 <= size; at += 8) {
    const float centre[2] = {(float)(int32_t)ByteGetLe32(data + at) / 64,
                             (float)(int32_t)ByteGetLe32(data + at + 4) / 64};
    GmCompassMapFillTexels(map, centre);
    const int32_t *v = map->valid;
    Check(((v[0] | v[1] | v[2] | v[3]) & 31) == 0);
    Check(v[2] - v[0] <= (int32_t)map->side && v[3] - v[1] <= (int32_t)map->side);
  }
  GmCompassMapDestroy(map);
  GmWorldHelpSetServices(nullptr);
  return 0;
}
