// Chunk 4001 of a bloated model file into the skeleton's description:
// every section is located and checked against the chunk before anything
// points into it; a failure gives the section's code.
#include <algorithm>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "engine/model/mdlload_internal.h"

namespace {

enum : uint32_t {
  HEADER_BYTES = 88,
  SEQUENCE_BYTES = 23,
  TRACK_HEAD_BYTES = 16,
  KEY_TRACK_HEAD_BYTES = 20,
};

// Key times come from the file: the key search needs them in order. Equal
// times make a step, a segment the search never lands in.
bool KeyTimesValid(const uint8_t *times, uint32_t count) {
  for (uint32_t k = 1; k < count; ++k)
    if ((int32_t)ByteGetLe32(times + 4 * k) < (int32_t)ByteGetLe32(times + 4 * (k - 1)))
      return false;
  return true;
}

// n records {u32 hash, u32 m, m x unit} into a pointer table.
bool NamedTracks(MdlReader *r, uint32_t n, uint32_t unit, ModelSkeletonDesc *d,
                 ModelTrackTable *table) {
  if (!n)
    return true;
  // Counts come from the file: none may ask for more than the chunk holds.
  if (n > r->Left() / 8)
    return false;
  const uint8_t **ptrs = ModelAllocBlock<const uint8_t *>(&d->blocks, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t *at = r->p;
    uint32_t m;
    if (!r->Skip(4) || !r->U32(&m) || !r->Skip((uint64_t)m * unit) || !KeyTimesValid(at + 8, m))
      return false;
    ptrs[i] = at;
  }
  table->count = n;
  table->tracks = ptrs;
  return true;
}

// n records whose size follows from a count at countOffset in a head of
// headBytes: head + count x unit.
bool CountedRecords(MdlReader *r, uint32_t n, uint32_t headBytes, uint32_t countOffset,
                    uint32_t unit, ModelSkeletonDesc *d, const uint8_t *const **out) {
  if (!n)
    return true;
  if (n > r->Left() / headBytes)
    return false;
  const uint8_t **ptrs = ModelAllocBlock<const uint8_t *>(&d->blocks, n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t *head = r->Take(headBytes);
    if (!head)
      return false;
    if (!r->Skip((uint64_t)ByteGetLe32(head + countOffset) * unit))
      return false;
    ptrs[i] = head;
  }
  *out = ptrs;
  return true;
}

}  // namespace

float ModelDefaultImpostorDistance(const ModelCylinder &cylinder) {
  float size = std::max(2.0f * cylinder.radius, cylinder.top);
  float distance = size * 5.208333492279053f / 0.7673270106315613f;
  return std::clamp(distance, 3000.0f, 16000.0f);
}

uint32_t ModelParseSkeletonChunk(ModelSkeletonDesc *d, uint8_t *chunk, uint32_t bytes) {
  if (!bytes)
    return 0;
  if (bytes < HEADER_BYTES)
    return 3;
  const uint8_t *h = chunk;
  MdlReader r{chunk + HEADER_BYTES, chunk + bytes};
  uint32_t sectionFlags = ByteGetLe32(h + 8);

  // Bounding cylinders: level j takes the next record when it names j,
  // else the first record.
  uint32_t cylinderCount = ByteGetLe32(h + 20);
  const uint8_t *cylinders = r.Take((uint64_t)cylinderCount * 16);
  if (!cylinders)
    return 19;
  for (uint32_t j = 0, next = 0; j < 3 && cylinderCount; ++j) {
    const uint8_t *rec = cylinders;
    if (next < cylinderCount && ByteGetLe32(cylinders + next * 16) == j)
      rec = cylinders + 16 * next++;
    d->cylinders[j] = {MdlGetF32(rec + 4), MdlGetF32(rec + 8), MdlGetF32(rec + 12)};
  }

  d->actionPointCount = ByteGetLe32(h + 52);
  d->actionPoints = r.Take((uint64_t)d->actionPointCount * 24);
  if (!d->actionPoints && d->actionPointCount)
    return 9;
  d->attachId = ByteGetLe32(h + 36);
  // How the model behaves as a linked child: the low byte of header word 4.
  d->linkMode = h[4];
  d->attachScale = MdlGetF32(h + 40);
  if (d->attachScale == 0.0f)
    d->attachScale = 1.0f;

  // Bone tracks: heads, then one key block each {u16 a, r, b; keys}.
  d->animCount = ByteGetLe32(h + 44);
  d->animHeadWord = ByteGetLe32(h + 48);
  if (!d->animCount)
    return 12;
  const uint8_t *heads = r.Take((uint64_t)d->animCount * TRACK_HEAD_BYTES);
  if (!heads)
    return 12;
  ModelTrack *tracks = ModelAllocBlock<ModelTrack>(&d->blocks, d->animCount);
  bool staticTrack = d->animCount == 1;
  for (uint32_t i = 0; i < d->animCount; ++i) {
    const uint8_t *keys = r.Take(6);
    if (!keys)
      return 12;
    uint64_t a = ByteGetLe16(keys), rot = ByteGetLe16(keys + 2), b = ByteGetLe16(keys + 4);
    if (!r.Skip(16 * a + 20 * rot + 16 * b))
      return 12;
    const uint8_t *rotKeys = keys + 6 + 16 * a, *bKeys = rotKeys + 20 * rot;
    if (!KeyTimesValid(keys + 6, (uint32_t)a) || !KeyTimesValid(rotKeys, (uint32_t)rot) ||
        !KeyTimesValid(bKeys, (uint32_t)b))
      return 12;
    if (a || rot || b)
      staticTrack = false;
    tracks[i] = {heads + i * TRACK_HEAD_BYTES, keys};
  }
  d->boneTracks = tracks;

  d->toggleCount = ByteGetLe32(h + 56);
  if (!CountedRecords(&r, d->toggleCount, 12, 4, 4, d, &d->toggles))
    return 17;
  for (uint32_t i = 0; i < d->toggleCount; ++i)
    if (!KeyTimesValid(d->toggles[i] + 12, ByteGetLe32(d->toggles[i] + 4)))
      return 17;

  // Time table: n u32 tick times, then n bytes.
  d->timeCount = ByteGetLe16(h + 60);
  const uint8_t *times = r.Take((uint64_t)d->timeCount * 5);
  if (!times && d->timeCount)
    return 23;
  ModelTimeEntry *table = ModelAllocBlock<ModelTimeEntry>(&d->blocks, d->timeCount);
  for (uint32_t i = 0; i < d->timeCount; ++i)
    table[i] = {times[4 * d->timeCount + i], (float)ByteGetLe32(times + 4 * i) * 0.00001f};
  d->times = table;

  // Sequences; a range of events outside the time table is malformed.
  uint32_t seqCount = ByteGetLe32(h + 24);
  const uint8_t *seq = seqCount ? r.Take((uint64_t)seqCount * SEQUENCE_BYTES) : nullptr;
  if (!seq)
    return 8;
  ModelSequence *sequences = ModelAllocBlock<ModelSequence>(&d->blocks, seqCount);
  for (uint32_t i = 0; i < seqCount; ++i) {
    const uint8_t *s = seq + i * SEQUENCE_BYTES;
    uint32_t first = s[13], end = s[14];
    if (first > end || end > d->timeCount)
      return 8;
    sequences[i] = {ByteGetLe32(s + 1), s[0], ByteGetLe32(s + 5), ByteGetLe32(s + 9),
                    MdlGetF32(s + 19), ByteGetLe32(s + 15), end - first, table + first};
  }
  d->m_seqCount = seqCount;
  d->sequences = sequences;

  d->deformerCount = ByteGetLe16(h + 82);
  if (!CountedRecords(&r, d->deformerCount, 16, 12, 4, d, &d->deformers))
    return 33;

  d->soundEventCount = ByteGetLe32(h + 64);
  d->soundTrailerCount = ByteGetLe32(h + 68);
  d->soundEvents = r.Take((uint64_t)d->soundEventCount * 22 + (uint64_t)d->soundTrailerCount * 12);
  if (!d->soundEvents && (d->soundEventCount || d->soundTrailerCount))
    return 25;

  // Texture animations: heads, then one key block each {u16 c1, c2; keys}.
  d->texAnimCount = ByteGetLe32(h + 72);
  if (d->texAnimCount) {
    const uint8_t *keyHeads = r.Take((uint64_t)d->texAnimCount * KEY_TRACK_HEAD_BYTES);
    if (!keyHeads)
      return 13;
    ModelTrack *anims = ModelAllocBlock<ModelTrack>(&d->blocks, d->texAnimCount);
    for (uint32_t i = 0; i < d->texAnimCount; ++i) {
      const uint8_t *keys = r.Take(4);
      if (!keys)
        return 13;
      uint32_t first = ByteGetLe16(keys), second = ByteGetLe16(keys + 2);
      if (!r.Skip(16 * ((uint64_t)first + second)) || !KeyTimesValid(keys + 4, first) ||
          !KeyTimesValid(keys + 4 + 16 * (size_t)first, second))
        return 13;
      anims[i] = {keyHeads + i * KEY_TRACK_HEAD_BYTES, keys};
    }
    d->texAnims = anims;
  }

  if (!NamedTracks(&r, ByteGetLe16(h + 80), 8, d, &d->named[MODEL_TRACK_COLOR]))
    return 18;
  if (!NamedTracks(&r, h[84], 8, d, &d->named[MODEL_TRACK_CLOUD_SCALE]))
    return 15;
  if (!NamedTracks(&r, h[85], 8, d, &d->named[MODEL_TRACK_FLOAT]))
    return 30;
  if (!NamedTracks(&r, h[86], 5, d, &d->named[MODEL_TRACK_BYTE]))
    return 31;
  if (!NamedTracks(&r, h[87], 20, d, &d->named[MODEL_TRACK_VECTOR]))
    return 32;

  d->attachEventCount = ByteGetLe16(h + 62);
  d->attachEvents = r.Take((uint64_t)d->attachEventCount * 12);
  if (!d->attachEvents && d->attachEventCount)
    return 34;

  if (sectionFlags & 0x1)
    d->m_skeletonFlags |= MODEL_SKELETON_FLAG_COMPOSITED;
  if (sectionFlags & 0x6)
    d->m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
  d->impostorDistance = MdlGetF32(h + 32);
  if (!(d->impostorDistance > 0.0f))
    d->impostorDistance = ModelDefaultImpostorDistance(d->cylinders[0]);
  d->modelSignature = ByteGetLe32(h + 12);
  d->visSignature = ByteGetLe32(h + 16);
  d->classFlags = ByteGetLe32(h + 28);
  bool isStatic = seqCount == 1 && !d->toggleCount && staticTrack &&
                  (int32_t)d->animHeadWord >= 0 && !d->named[MODEL_TRACK_COLOR].count &&
                  !d->texAnimCount;
  if (!isStatic)
    d->m_skeletonFlags |= MODEL_SKELETON_FLAG_ANIMATED;
  return 0;
}
