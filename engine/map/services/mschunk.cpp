/*
 * Reads and writes the headers that frame sub-chunks. The readers work out the bytes left between
 * cursor and end, refuse a header that does not fit and compare the body length with the rest. The
 * writers append to an array; a length not known at the start is filled in later at a saved
 * position.
 */
#include "engine/map/services/mschunk.h"

#include "base/rtl/byteorder.h"

bool MsChunkRead(uint32_t stage, const uint8_t **cursor, const uint8_t *end, uint32_t tag,
                 uint32_t *bytes) {
  ASSERT(tag < 256);
  uint32_t found = 0, length = 0;
  // When no header fits, found stays 0 and equals a requested tag of 0; fits is false then, so the
  // result still reports failure.
  bool fits = MsChunkReadAny(stage, cursor, end, &found, stage == MAP_STAGE_STRIP ? nullptr : &length);
  if (stage == MAP_STAGE_STRIP)
    ASSERT_MSG(bytes == nullptr, "bytes == NULL");
  if (found != tag)
    return false;
  // Set even when the body does not fit, so the result must be checked before the length is used.
  if (bytes)
    *bytes = length;
  return fits;
}

bool MsChunkReadAny(uint32_t stage, const uint8_t **cursor, const uint8_t *end, uint32_t *tag,
                    uint32_t *bytes) {
  ASSERT(cursor);
  ASSERT(tag);
  const uint8_t *p = *cursor;
  // A cursor beyond end counts as nothing left; the bare difference would wrap to a huge size.
  size_t left = p <= end ? (size_t)(end - p) : 0;
  if (stage == MAP_STAGE_STRIP) {
    ASSERT_MSG(bytes == nullptr, "bytes == NULL");
    if (left < 1)
      return false;
    *tag = p[0];
    *cursor = p + 1;
    return true;
  }
  if (left < MS_CHUNK_HEADER_BYTES)
    return false;
  *tag = p[0];
  uint32_t length = ByteGetLe32(p + 1);
  *cursor = p + MS_CHUNK_HEADER_BYTES;
  if (bytes)
    *bytes = length;
  // Compared as a size: the length comes from the file and may be anything.
  return length <= left - MS_CHUNK_HEADER_BYTES;
}

bool MsChunkSkip(uint32_t stage, const uint8_t **cursor, const uint8_t *end) {
  ASSERT(stage != MAP_STAGE_STRIP);
  ASSERT(cursor);
  const uint8_t *p = *cursor;
  size_t left = p <= end ? (size_t)(end - p) : 0;
  if (left < MS_CHUNK_HEADER_BYTES)
    return false;
  uint32_t length = ByteGetLe32(p + 1);
  // left is at least the header size here, so the subtraction cannot wrap.
  if (length > left - MS_CHUNK_HEADER_BYTES) {
    // A body past the data: stop at its end rather than point beyond it.
    *cursor = end;
    return false;
  }
  *cursor = p + MS_CHUNK_HEADER_BYTES + length;
  return true;
}

void MsChunkBegin(uint32_t stage, uint32_t tag, uint32_t bytes, uint32_t *lengthPos,
                  TArray<uint8_t> *out) {
  ASSERT(tag < 256);
  ASSERT(out);
  if (stage == MAP_STAGE_STRIP) {
    out->Add((uint8_t)tag);
    return;
  }
  // Taken before Grow changes the count: the tag goes to index Count(), the length to the one
  // after.
  if (lengthPos)
    *lengthPos = out->Count() + 1;
  uint8_t *p = out->Grow(MS_CHUNK_HEADER_BYTES);
  p[0] = (uint8_t)tag;
  BytePutLe32(p + 1, bytes);
}

void MsChunkEnd(uint32_t stage, uint32_t lengthPos, TArray<uint8_t> *out) {
  ASSERT(stage != MAP_STAGE_STRIP);
  ASSERT(out);
  ASSERT(lengthPos + 4 <= out->Count());
  // Counts everything after the length field as body, so this must run before the next sub-chunk
  // is appended: 17 - 1 - 4 = 12 for a 12-byte body at the start.
  BytePutLe32(out->Ptr() + lengthPos, out->Count() - lengthPos - 4);
}
