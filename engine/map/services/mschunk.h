// Sub-chunk framing inside a map chunk. Every module lays out its chunk as
// tagged sub-chunks: outside the Stripped stage each tag byte is followed by
// a u32 body length, so bodies can be checked and skipped; the Stripped
// stage, which is shipped, keeps only the tag and the reader knows each
// body's size from its contents. By convention tag 255 with an empty body
// closes a sequence.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"

// Data stages of a map file and of its chunks.
enum : uint32_t {
  MAP_STAGE_RAW = 0,    // the editor's form
  MAP_STAGE_STRIP = 1,  // shipped and downloaded: records packed, lengths omitted
  MAP_STAGE_BLOAT = 2,  // expanded on this machine, loaded directly
  MAP_STAGES = 3,
};

constexpr uint32_t MS_CHUNK_HEADER_BYTES = 5;  // tag and length
constexpr uint32_t MS_CHUNK_TAG_END = 255;

// Reading. The cursor moves over the header (also on a wrong tag); after a
// successful read it stands at the body, which the caller steps over
// itself. Nothing is ever read at or past end. In the Stripped stage no
// length exists and bytes must be null.
bool MsChunkRead(uint32_t stage, const uint8_t **cursor, const uint8_t *end, uint32_t tag,
                 uint32_t *bytes);
bool MsChunkReadAny(uint32_t stage, const uint8_t **cursor, const uint8_t *end, uint32_t *tag,
                    uint32_t *bytes);
// Steps over a whole sub-chunk; not for the Stripped stage. False when the
// header or the body does not fit: the cursor then stays put (short header)
// or stands at end.
bool MsChunkSkip(uint32_t stage, const uint8_t **cursor, const uint8_t *end);

// Writing. A writer that knows the body's size passes it to MsChunkBegin;
// one that does not passes 0 with lengthPos and patches it with
// MsChunkEnd once the body is written.
void MsChunkBegin(uint32_t stage, uint32_t tag, uint32_t bytes, uint32_t *lengthPos,
                  TArray<uint8_t> *out);
void MsChunkEnd(uint32_t stage, uint32_t lengthPos, TArray<uint8_t> *out);

// IEEE floats of the map chunks, stored little-endian like every field.
inline float MsGetFloat(const uint8_t *p) {
  uint32_t bits = ByteGetLe32(p);
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}
inline void MsAppendFloat(TArray<uint8_t> *out, float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  BytePutLe32(out->Grow(4), bits);
}
inline void MsAppendU32(TArray<uint8_t> *out, uint32_t v) { BytePutLe32(out->Grow(4), v); }
