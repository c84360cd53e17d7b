// The Path chunk's bloat: the path maps are built from the terrain, the
// collision outlines and the props, the obstacle grid from the zones'
// placements, and the mismatch byte says whether what was built is what
// the map's author built (the CRC-32 of the maps and the grid against the
// stored checksum).
#include "engine/map/path/pathbloat.h"

#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "engine/map/path/mapcoll.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/path/pathobstacle.h"
#include "engine/map/zones/zones.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr uint32_t STRIP_HEADER_BYTES = 9;

// Begins a Bloated sub-chunk whose length MsChunkEnd fills in; returns the
// offset of its content.
uint32_t Begin(uint32_t tag, uint32_t *lengthPos, TArray<uint8_t> *out) {
  MsChunkBegin(MAP_STAGE_BLOAT, tag, 0, lengthPos, out);
  return out->Count();
}

}  // namespace

bool PathDataBloat(uint32_t paramsVersion, const float rect[4], uint32_t paramsFlags,
                   uint32_t stripBytes, const void *stripData, void *terrain, void *props,
                   void *zones, void *collision, MsProgress *progress, TArray<uint8_t> *out) {
  const uint8_t *p = static_cast<const uint8_t *>(stripData);
  const uint8_t *end = p + (stripData ? stripBytes : 0);
  // 1. Header.
  if (end - p < (ptrdiff_t)STRIP_HEADER_BYTES || ByteGetLe32(p) != PATH_CHUNK_MAGIC ||
      p[4] != PATH_CHUNK_VERSION) {
    LogMsg(2, u"Path: invalid Stripped header");
    return false;
  }
  uint32_t sequence = ByteGetLe32(p + 5);
  p += STRIP_HEADER_BYTES;
  uint32_t start = out->Count();
  MsAppendU32(out, PATH_CHUNK_MAGIC);
  MsAppendU32(out, PATH_CHUNK_VERSION);
  MsAppendU32(out, sequence);

  // 2. Terrain seed points, copied.
  if (!MsChunkRead(MAP_STAGE_STRIP, &p, end, 7, nullptr) || end - p < 2 ||
      (uint32_t)(end - p - 2) / 8 < ByteGetLe16(p)) {
    out->Trunc(start);
    LogMsg(2, u"Path: corrupt Stripped seed points");
    return false;
  }
  uint32_t seedCount = ByteGetLe16(p);
  uint32_t seedBytes = 2 + 8 * seedCount;
  MsChunkBegin(MAP_STAGE_BLOAT, 7, seedBytes, nullptr, out);
  out->Append(p, seedBytes);
  std::vector<PathPortalPoint> seeds(seedCount);
  for (uint32_t i = 0; i < seedCount; ++i)
    seeds[i] = {MsGetFloat(p + 2 + 8 * i), MsGetFloat(p + 6 + 8 * i)};
  p += seedBytes;

  // 3. The path maps.
  PathBuildInput input;
  if (progress)
    MsProgressPush(progress, 0.2f);
  bool gathered = PathDataGather(paramsVersion, rect, paramsFlags, seedCount, seeds.data(),
                                 terrain, props, static_cast<const MapCollision *>(collision),
                                 progress, &input);
  if (progress)
    MsProgressPop(progress);
  if (!gathered) {
    out->Trunc(start);
    return false;
  }
  uint32_t lengthPos;
  uint32_t content = Begin(8, &lengthPos, out);
  if (progress)
    MsProgressPush(progress, 0.8f);
  bool built = PathDataBuildMaps(input.mapTable.Count(), input, progress, out);
  if (progress)
    MsProgressPop(progress);
  if (!built) {
    out->Trunc(start);
    return false;
  }
  uint32_t crc = Crc32(0, out->Ptr() + content, out->Count() - content);
  MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);

  // 4. The prop of each map.
  MsChunkBegin(MAP_STAGE_BLOAT, 12, 2 + 2 * input.mapTable.Count(), nullptr, out);
  BytePutLe16(out->Grow(2), (uint16_t)input.mapTable.Count());
  for (uint32_t i = 0; i < input.mapTable.Count(); ++i)
    BytePutLe16(out->Grow(2), input.mapTable[i]);

  // 5. The obstacle grid.
  TArray<ZonePlacement> placements(1024);
  placements.Reserve(64);
  if (zones)
    ZnCollectPlacements(static_cast<Zones *>(zones), 2, true, &placements);
  PathObstacleGrid grid;
  PathObstacleGridBuild(rect, placements.Count(), placements.Ptr(), &grid);
  content = Begin(13, &lengthPos, out);
  if (!PathObstacleWrite(grid, out)) {
    out->Trunc(start);
    return false;
  }
  crc ^= Crc32(0, out->Ptr() + content, out->Count() - content);
  MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);

  // 6. The author's checksum; its fifth byte is not copied. 7. The end.
  if (!MsChunkRead(MAP_STAGE_STRIP, &p, end, 14, nullptr) || end - p < 5) {
    out->Trunc(start);
    LogMsg(2, u"Path: corrupt Stripped checksum");
    return false;
  }
  uint32_t stored = ByteGetLe32(p);
  p += 5;
  if (!MsChunkRead(MAP_STAGE_STRIP, &p, end, MS_CHUNK_TAG_END, nullptr)) {
    out->Trunc(start);
    LogMsg(2, u"Path: corrupt Stripped end");
    return false;
  }
  MsChunkBegin(MAP_STAGE_BLOAT, 14, 5, nullptr, out);
  MsAppendU32(out, stored);
  out->Add(stored != crc ? 1 : 0);
  MsChunkBegin(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, out);
  return true;
}
