// Internals of model file bloating: the chunk bloaters, cloth records,
// animation-file combination and the byte cursor they share.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/services/riff.h"

// A cursor over stored bytes that never moves past its end: a read that
// does not fit returns null or false and leaves the cursor where it was.
struct MdlCursor {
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
  bool U32(uint32_t *value) {
    const uint8_t *at = Take(4);
    if (at)
      *value = ByteGetLe32(at);
    return at != nullptr;
  }
};

inline void MdlAppend(TArray<uint8_t> *out, const void *data, uint64_t bytes) {
  ASSERT(bytes <= 0xFFFFFFFFu);
  if (bytes)
    out->Append((const uint8_t *)data, (uint32_t)bytes);
}
inline void MdlAppend32(TArray<uint8_t> *out, uint32_t value) {
  BytePutLe32(out->Grow(4), value);
}
inline void MdlAppend16(TArray<uint8_t> *out, uint32_t value) {
  BytePutLe16(out->Grow(2), (uint16_t)value);
}
inline void MdlAppendFloat(TArray<uint8_t> *out, float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  MdlAppend32(out, bits);
}

enum : uint32_t { MDL_DISPLAY_NAME_CHARS = 260 };

// The report of a chunk that could not be bloated: the failure line, the
// checksum of the stored bytes, and the chunk's output emptied.
void MdlDecompReportFailure(const char16_t *name, uint32_t chunkId, uint32_t bytes,
                            const uint8_t *data, uint32_t flags, TArray<uint8_t> *output);
uint32_t MdlDecompChecksum(const uint8_t *data, uint32_t bytes);
// "%#08x" of an archive file id's pseudo-path, else the path itself.
void MdlDecompDisplayName(const char16_t *name, char16_t *out, uint32_t chars);

// Chunk 3000 into chunk 4000. A chunk shorter than 5 bytes (or null)
// succeeds with nothing written.
bool MdlDecompGeometry(const uint8_t *start, const uint8_t *end, TArray<uint8_t> *output,
                       uint32_t *classFlags);
bool MdlDecompGeoset(MdlCursor *cursor, TArray<uint8_t> *output, bool forceGroup,
                     float lod1Target, float lod2Target);
// The reduced index lists of a geoset's two distant levels; false when a
// level holds more indices than a geoset may.
bool MdlDecompBuildLods(float lod1Target, float lod2Target, uint32_t vertexCount, uint32_t grFvf,
                        uint32_t stride, const uint8_t *vertices, uint32_t indexCount,
                        const uint16_t *indices, TArray<uint16_t> *lod1, TArray<uint16_t> *lod2,
                        uint32_t *lod1Count, uint32_t *lod2Count, uint32_t anchorCount,
                        const uint8_t *anchors);

// Cloth: the K stored records of a cloth section (exactly its bytes) into
// their bloated records. False for records that break their own layout.
bool MdlDecompCloth(uint32_t recordCount, const uint8_t *start, const uint8_t *end,
                    TArray<uint8_t> *output);
float MdlClothTriangleArea(const float a[3], const float b[3], const float c[3]);
// Whether every part of the mesh hangs on one of the first lockCount
// vertices.
bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t *indices,
                      uint32_t lockCount);
struct MeshAdjacency;
// Distance constraints along the edges (and across neighbouring triangles
// with the bend flag): pairs as two u16, rest lengths as floats. False for
// a constraint of no length.
bool MdlDecompClothConstraints(uint32_t vertexCount, uint32_t vertexSize, const uint8_t *vertices,
                               uint32_t indexCount, const uint16_t *indices, uint32_t lockCount,
                               const MeshAdjacency *adjacency, bool bend,
                               TArray<uint16_t> *pairs, TArray<float> *lengths);

// Chunk 3001 into chunk 4001, with the bounding cylinders and the animation
// files combined. A chunk of at most 4 bytes succeeds with nothing written.
bool MdlDecompAnimation(const uint8_t *start, const uint8_t *end, TArray<uint8_t> *output,
                        const char16_t *name, uint32_t *classFlags, uint32_t *cylinderCount,
                        HRiff stored, TArray<uint8_t> *cylinders, uint32_t *animFileCount,
                        TArray<char16_t> *animNames);

// Sections of chunk 3001: n stored tracks into their heads and key blocks.
bool MdlDecompAnimTracks(MdlCursor *cursor, uint32_t n, TArray<uint8_t> *heads,
                         TArray<uint8_t> *keys);
bool MdlDecompKeyTracks(MdlCursor *cursor, uint32_t n, TArray<uint8_t> *heads,
                        TArray<uint8_t> *keys);
// Binds the intermediate sound-effect records (21 bytes each) to indices
// of the 23-byte sequence records, sorts and appends them with the trailer;
// the counts go to the bloated header.
void MdlDecompBindSoundEffects(const char16_t *name, uint32_t seqCount, const uint8_t *sequences,
                               const TArray<uint8_t> &records, uint32_t count,
                               const uint8_t *trailer, uint32_t trailerCount,
                               TArray<uint8_t> *output, uint8_t *header);

// One file of an animation-file combination (entry 0 is the model itself).
struct MdlAnimEntry {
  char16_t *name;
  void *file;  // HFile of the bloated form
  HRiff riff;
  const void *data;
  uint32_t skelIndex;
  const uint8_t *header;  // 88 bytes
  const uint8_t *tracks;
  const uint8_t *timeTable;
  const uint8_t *sequences;
};

// The files named by chunk 3005 of `stored`, walked depth first; accepted
// ones are appended to *entries and their names to *names. `walking` holds
// the resolved names of the files being walked, so that a cycle ends.
bool MdlBloat(const char16_t *listFileName, const char16_t *topModelName, HRiff stored,
              uint32_t modelSignature, uint32_t visSignature, uint32_t animCount,
              TArray<MdlAnimEntry> *entries, uint32_t *collected, TArray<char16_t> *names);
void MdlBloatReleaseAnim(MdlAnimEntry *entry);
bool MdlDecompWalkPartialSkeleton(const uint8_t *start, const uint8_t *end, MdlAnimEntry *entry);

// The sequences of all entries merged: 23-byte records and the time table.
struct MdlSeqInfo {
  const MdlAnimEntry *entry;
  uint32_t entryIndex;
  uint32_t sequence, start, end, c;
  float d;
  uint8_t first, last;
};
uint32_t MdlDecompCollectSequences(const TArray<MdlAnimEntry> &entries, TArray<MdlSeqInfo> *infos);
void MdlDecompMergeSequences(const TArray<MdlSeqInfo> &infos, TArray<uint8_t> *output);
// The merged time table (words, then bytes); its entry count.
uint32_t MdlDecompMergeTimes(const TArray<MdlSeqInfo> &infos, TArray<uint8_t> *output);

// The chunks of a stored RIFF into the model and collision RIFFs.
bool MdlDecompChunks(const char16_t *name, HRiff stored, HRiff model, HRiff collision);
bool MdlDecompUnpackUiImages(uint32_t fileId, HRiff stored);
