// The Path chunk's bloat. The path map builder is not part of this client
// yet: the Bloated stage written here carries the terrain seed points, no
// path maps and an empty obstacle grid, and its mismatch byte compares the
// author's checksum with what was written, so such a map reports its path
// data as out of date.
#include "engine/map/path/pathbloat.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "engine/map/path/pathdata.h"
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

bool PathDataBloat(uint32_t, const float[4], uint32_t, uint32_t stripBytes,
                   const void *stripData, void *, void *, void *, void *, MsProgress *,
                   TArray<uint8_t> *out) {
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
  uint32_t seedBytes = 2 + 8 * ByteGetLe16(p);
  MsChunkBegin(MAP_STAGE_BLOAT, 7, seedBytes, nullptr, out);
  out->Append(p, seedBytes);
  p += seedBytes;

  // 3. The path maps: none. 4. The prop map table: empty. 5. The obstacle
  // grid: empty.
  uint32_t lengthPos;
  uint32_t content = Begin(8, &lengthPos, out);
  MsAppendU32(out, 0);
  uint32_t crc = Crc32(0, out->Ptr() + content, out->Count() - content);
  MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
  MsChunkBegin(MAP_STAGE_BLOAT, 12, 2, nullptr, out);
  BytePutLe16(out->Grow(2), 0);
  content = Begin(13, &lengthPos, out);
  uint8_t *grid = out->Grow(6);
  BytePutLe16(grid, 0);
  BytePutLe16(grid + 2, 0);
  BytePutLe16(grid + 4, 0);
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
