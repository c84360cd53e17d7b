/*
 * Turns the shipped form of the locations into the Bloated one and reads that into two lists. Both
 * directions walk tagged sub-chunks behind an 8-byte header, the tag being the list's index, and
 * succeed only on reaching the end tag. LocBloat copies the header as it is; the signature is
 * compared in LocLoad.
 */
#include "engine/map/locations/loc.h"

#include "base/rtl/byteorder.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr uint32_t HEADER_BYTES = 8;
constexpr uint32_t BLOAT_RECORD_BYTES = 16;
// Two floats, an angle byte and a u16 value: 8 + 1 + 2.
constexpr uint32_t STRIP_RECORD_BYTES = 11;
// Stripped values are u16 steps of 65,535 / 65,536, angles 256ths of a turn.
constexpr float VALUE_SCALE = 0.99998474f;  // 65,535 / 65,536
constexpr float ANGLE_SCALE = 0.024543693f;  // 2 pi / 256

}  // namespace

LocLocations *LocCreate() {
  return new LocLocations();
}

void LocDestroy(LocLocations *locations) {
  ASSERT(locations);
  delete locations;
}

LocLocations *LocLoad(uint32_t bytes, const void *data) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (!p || bytes < HEADER_BYTES || ByteGetLe32(p) != LOC_SIGNATURE)
    return nullptr;
  const uint8_t *end = p + bytes;
  const uint8_t *cursor = p + HEADER_BYTES;
  LocLocations *locations = LocCreate();
  for (;;) {
    uint32_t tag, length;
    if (!MsChunkReadAny(MAP_STAGE_BLOAT, &cursor, end, &tag, &length))
      break;
    if (tag == MS_CHUNK_TAG_END)
      return locations;
    if (tag >= LOC_LISTS || length < 2)
      break;
    uint32_t count = ByteGetLe16(cursor);
    // The length is at least 2 here, so the subtraction cannot wrap. A length of 34 leaves 32
    // bytes, room for two records.
    if ((uint64_t)count * BLOAT_RECORD_BYTES > length - 2)
      break;
    TArray<LocRecord> &list = locations->lists[tag];
    const uint8_t *record = cursor + 2;
    for (uint32_t i = 0; i < count; ++i, record += BLOAT_RECORD_BYTES)
      list.Add({MsGetFloat(record), MsGetFloat(record + 4), MsGetFloat(record + 8),
                MsGetFloat(record + 12)});
    list.SetAlloc(list.Count(), list.Count());
    // Steps by the stated length, not by the records read, so spare bytes after them are skipped.
    cursor += length;
  }
  // Each break lands here, so a half-filled result is freed and the caller gets all or nothing.
  LocDestroy(locations);
  return nullptr;
}

bool LocBloat(uint32_t bytes, const void *data, TArray<uint8_t> *out) {
  ASSERT(out);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (!p || bytes < HEADER_BYTES)
    return false;
  const uint8_t *end = p + bytes;
  out->Append(p, HEADER_BYTES);
  const uint8_t *cursor = p + HEADER_BYTES;
  for (;;) {
    uint32_t tag;
    if (!MsChunkReadAny(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr))
      return false;
    if (tag == MS_CHUNK_TAG_END) {
      MsChunkBegin(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, out);
      return true;
    }
    if (tag >= LOC_LISTS || end - cursor < 2)
      return false;
    // A Stripped sub-chunk is read without a length: the count alone tells where the next tag
    // starts.
    uint32_t count = ByteGetLe16(cursor);
    cursor += 2;
    if ((uint64_t)count * STRIP_RECORD_BYTES > (uint64_t)(end - cursor))
      return false;
    uint32_t lengthPos;
    MsChunkBegin(MAP_STAGE_BLOAT, tag, 0, &lengthPos, out);
    BytePutLe16(out->Grow(2), (uint16_t)count);
    for (uint32_t i = 0; i < count; ++i, cursor += STRIP_RECORD_BYTES) {
      MsAppendFloat(out, MsGetFloat(cursor));
      MsAppendFloat(out, MsGetFloat(cursor + 4));
      // The value and angle swap places: Stripped has the angle at 8 before the value at 9,
      // Bloated has the value first.
      MsAppendFloat(out, (float)ByteGetLe16(cursor + 9) * VALUE_SCALE);
      MsAppendFloat(out, (float)cursor[8] * ANGLE_SCALE);
    }
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
  }
}
