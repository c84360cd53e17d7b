// Internals of the model file loader: the bounded reader the chunk parsers
// share and the parsers themselves.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "engine/model/model_internal.h"

inline float MdlGetF32(const uint8_t *p) {
  uint32_t bits = ByteGetLe32(p);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// A reader over chunk bytes that never passes its end: a read that does not
// fit returns null or false and leaves the reader where it was.
struct MdlReader {
  const uint8_t *p;
  const uint8_t *end;

  uint64_t Left() const { return (uint64_t)(end - p); }
  const uint8_t *Take(uint64_t bytes) {
    if (bytes > Left())
      return nullptr;
    const uint8_t *at = p;
    p += bytes;
    return at;
  }
  bool Skip(uint64_t bytes) { return Take(bytes) || !bytes; }
  bool U32(uint32_t *value) {
    const uint8_t *at = Take(4);
    if (at)
      *value = ByteGetLe32(at);
    return at != nullptr;
  }
};

// The parsers fill an empty description from a chunk copy that the
// description keeps; they return 0 or the load failure code.
uint32_t ModelParseSkeletonChunk(ModelSkeletonDesc *desc, uint8_t *chunk, uint32_t bytes);
uint32_t ModelParseGeometryChunk(ModelGeometry *geometry, uint8_t *chunk, uint32_t bytes);
float ModelDefaultImpostorDistance(const ModelCylinder &cylinder);
// A name list chunk {u32 count, count zero-ended UTF-16 names} into the
// description's blocks; names that could leave the model's folder are
// emptied. Malformed lists give none.
ModelNameList ModelReadNameList(HRiff riff, uint32_t chunkId, std::vector<ModelBlock> *blocks,
                                const char16_t *fileName);
// Whether a name found in a model file may be opened: an archive id path,
// or a relative path without "..".
bool ModelNameIsSafe(const char16_t *name);
// Bloats the stored form of an archive file again; false when it cannot be
// read.
bool ModelRebloat(uint32_t fileId);
