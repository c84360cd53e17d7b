// Chunk 3000 (geometry) into chunk 4000: sections validated and copied,
// their counts moved into a widened header, geosets expanded into
// interleaved vertices with reduced index lists for the distant levels.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdlfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

namespace {

// Byte sizes of the fixed parts, stored and expanded, and the limits on a geoset. The header grows
// by 84 - 48 = 36 bytes to hold the section counts; a geoset's head grows from 8 words to two
// 16-bit values and 8 words.
enum : uint32_t {
  GEOM_HEADER_BYTES = 48,
  GEOM_BLOATED_HEADER_BYTES = 84,
  GEOSET_HEAD_BYTES = 32,
  GEOSET_BLOATED_HEAD_BYTES = 36,
  GEOSET_MAX_INDICES = 65534,
  GEOSET_MAX_COUNT = 254,
};

// Bits of the header's flags word. The sections do not lie in bit order: the sequence of tests in
// MdlDecompGeometry is the stored order and cannot be rearranged.
enum : uint32_t {
  SECTION_LIGHTS = 0x02,
  SECTION_CLOUDS = 0x04,
  SECTION_GEOSETS = 0x08,
  SECTION_COLLISION = 0x10,
  SECTION_CLOTH = 0x20,
  SECTION_COLOR_ANIMS = 0x40,
  SECTION_LIGHTNING = 0x80,
  SECTION_0x100 = 0x100,
  SECTION_BONE_POINTS = 0x200,
  SECTION_0x400 = 0x400,
};

// Copies n records of the given shape from the cursor, each as stored.
// `size` gives a record's bytes from its head, or 0 when the head breaks a
// limit.
template <class SizeOf>
bool CopyRecords(MdlCursor *cur, uint32_t n, uint32_t headBytes, TArray<uint8_t> *out,
                 SizeOf size) {
  const uint8_t *start = cur->p;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t *head = cur->Take(headBytes);
    if (!head)
      return false;
    uint64_t rest = size(head);
    // UINT64_MAX rejects a record, while 0 is a valid size for one that is nothing but its head.
    if (rest == UINT64_MAX || !cur->Take(rest))
      return false;
  }
  // The records lie back to back, so one append after the walk copies the whole run, and a failed
  // walk appends nothing.
  MdlAppend(out, start, (uint64_t)(cur->p - start));
  return true;
}

}  // namespace

// Makes up to two shorter index lists over the same vertices. A zero target asks for no list, and
// a level without a useful list of its own takes the count of the level before it, which for level
// 1 is the full list. The caller compares the counts to see which lists to store, so a list may
// hold a result that does not count.
bool MdlDecompBuildLods(float lod1Target, float lod2Target, uint32_t vertexCount, uint32_t grFvf,
                        uint32_t stride, const uint8_t *vertices, uint32_t indexCount,
                        const uint16_t *indices, TArray<uint16_t> *lod1, TArray<uint16_t> *lod2,
                        uint32_t *lod1Count, uint32_t *lod2Count, uint32_t anchorCount,
                        const uint8_t *anchors) {
  *lod1Count = *lod2Count = indexCount;
  if (!lod1Target && !lod2Target)
    return true;
  std::vector<uint16_t> marked(anchorCount);
  for (uint32_t i = 0; i < anchorCount; ++i)
    marked[i] = ByteGetLe16(anchors + 12 * (size_t)i);
  MeshAdjacency adj;
  MeshBuildAdjacency(stride, vertexCount, vertices, indexCount, indices, 0.1f, &adj);
  // A list has to lose more than a tenth of the indices to be used: of 3000, a level 1 of 2800 is
  // passed over and counts as 3000, while a level 2 of 2100 is taken.
  float keep = 0.9f * (float)indexCount;
  // Both levels in one reduction: the lower limit's collapses are the
  // first of the higher's.
  float limits[2];
  TArray<uint16_t> *outs[2];
  uint32_t levels = 0;
  if (lod1Target) {
    limits[levels] = lod1Target;
    outs[levels++] = lod1;
  }
  // Goes into entry 0 when level 1 was not asked for, so the reducer sees no gap.
  if (lod2Target) {
    limits[levels] = lod2Target;
    outs[levels++] = lod2;
  }
  MeshReduceLimits(grFvf, vertexCount, vertices, indexCount, indices, anchorCount, marked.data(),
                   &adj, levels, limits, 100, 100, outs);
  if (lod1Target) {
    if (lod1->Count() > GEOSET_MAX_INDICES)
      return false;
    if ((float)lod1->Count() < keep)
      *lod1Count = lod1->Count();
  }
  *lod2Count = *lod1Count;
  if (lod2Target) {
    if (lod2->Count() > GEOSET_MAX_INDICES)
      return false;
    if ((float)lod2->Count() < keep)
      *lod2Count = lod2->Count();
  }
  return true;
}

// Expands one stored geoset: a head of eight words, then its blocks in fixed order. Everything is
// read and checked before the first append, so a failure adds nothing to out, though the cursor
// has moved. Head flags 0x08 and 0x10 say whether tangent and bitangent blocks are present; 0x02
// and 0x04 turn off the reduced levels.
bool MdlDecompGeoset(MdlCursor *cur, TArray<uint8_t> *out, bool forceGroup, float lod1Target,
                     float lod2Target) {
  const uint8_t *head = cur->Take(GEOSET_HEAD_BYTES);
  if (!head)
    return false;
  uint32_t flags = ByteGetLe32(head), id = ByteGetLe32(head + 4);
  uint32_t I = ByteGetLe32(head + 8), V = ByteGetLe32(head + 12), S = ByteGetLe32(head + 16);
  uint32_t Q = ByteGetLe32(head + 20), Y = ByteGetLe32(head + 24), Z = ByteGetLe32(head + 28);
  // Indices are 16 bits wide and come three to a triangle.
  if (!I || !V || S > GR_FVF_MAX_TEXCOORDS || I % 3 || V > 0x10000)
    return false;
  bool tangents = flags & 0x08, bitangents = flags & 0x10;
  const uint8_t *indexBytes = cur->Take((uint64_t)I * 2);
  const uint8_t *positions = cur->Take((uint64_t)V * 12);
  const uint8_t *normals = cur->Take((uint64_t)V * 4);
  const uint8_t *tangentBytes = tangents ? cur->Take((uint64_t)V * 4) : nullptr;
  const uint8_t *bitangentBytes = bitangents ? cur->Take((uint64_t)V * 4) : nullptr;
  if (!indexBytes || !positions || !normals || (tangents && !tangentBytes) ||
      (bitangents && !bitangentBytes))
    return false;
  std::vector<float> texCoords((size_t)V * S * 2);
  // The decoder gets the cursor's own position by address, because the head does not give the
  // coded length; the group blocks are read from where it leaves off.
  if (!MdlDecompTexCoords(&cur->p, cur->end, V * S, texCoords.data()))
    return false;
  const uint8_t *groupSizes = cur->Take((uint64_t)Q * 2);
  const uint8_t *groupBytes = cur->Take(Q);
  const uint8_t *yBytes = cur->Take(Y);
  const uint8_t *anchors = cur->Take((uint64_t)Z * 12);
  if (!groupSizes || !groupBytes || !yBytes || !anchors)
    return false;

  uint32_t mdlFvf, stride;
  MdlFvfCompose(true, tangents, bitangents, forceGroup, S, Q, &mdlFvf, &stride);
  uint32_t grFvf = MdlFvfFromStored(mdlFvf);
  if (stride != GrFvfGetVertexSize(grFvf)) {
    LogMsgA(2, "MdlDecompGeoset: mdlVertexStride==grVertexStride");
    return false;
  }

  std::vector<uint16_t> indices(I);
  for (uint32_t i = 0; i < I; ++i) {
    indices[i] = ByteGetLe16(indexBytes + 2 * (size_t)i);
    if (indices[i] >= V)
      return false;
  }
  std::vector<float> pos((size_t)V * 3), nrm((size_t)V * 3), tan, bit;
  memcpy(pos.data(), positions, (size_t)V * 12);
  if (!MdlDecompUnpackNormals(V, normals, nrm.data()))
    return false;
  if (tangents) {
    tan.resize((size_t)V * 3);
    if (!MdlDecompUnpackNormals(V, tangentBytes, tan.data()))
      return false;
  }
  if (bitangents) {
    bit.resize((size_t)V * 3);
    if (!MdlDecompUnpackNormals(V, bitangentBytes, bit.data()))
      return false;
  }
  std::vector<uint32_t> groups(Q);
  for (uint32_t g = 0; g < Q; ++g)
    groups[g] = ByteGetLe16(groupSizes + 2 * (size_t)g);
  const float *sets[GR_FVF_MAX_TEXCOORDS] = {};
  // Sets lie one after another, V pairs each: with V = 100, set 1 starts at float 200.
  for (uint32_t s = 0; s < S; ++s)
    sets[s] = texCoords.data() + (size_t)s * V * 2;
  // Vertices no group covers keep a zero group word.
  std::vector<uint8_t> vertices((size_t)V * stride, 0);
  MdlFvfWriteVertices(vertices.data(), grFvf, stride, V, pos.data(), nrm.data(), tan.data(),
                      bit.data(), sets, Q, groups.data());

  TArray<uint16_t> lod1, lod2;
  uint32_t L1, L2;
  if (!MdlDecompBuildLods((flags & 0x02) ? 0 : lod1Target, (flags & 0x04) ? 0 : lod2Target, V,
                          grFvf, stride, vertices.data(), I, indices.data(), &lod1, &lod2, &L1,
                          &L2, Z, anchors))
    return false;

  MdlAppend16(out, id);
  MdlAppend16(out, (flags & 0x20) ? 1 : 0);
  for (uint32_t word : {I, L1, L2, V, mdlFvf, Q, Y, Z})
    MdlAppend32(out, word);
  MdlAppend(out, indexBytes, (uint64_t)I * 2);
  // A level with the same count as the one before it has no list in the output; a reader has to
  // tell this from I, L1 and L2.
  if (L1 != I)
    for (uint32_t i = 0; i < L1; ++i)
      MdlAppend16(out, lod1[i]);
  if (L2 != L1)
    for (uint32_t i = 0; i < L2; ++i)
      MdlAppend16(out, lod2[i]);
  MdlAppend(out, vertices.data(), vertices.size());
  // Widened from bytes to words. The group sizes are not written, as they only serve to fill the
  // vertices' group words above.
  for (uint32_t g = 0; g < Q; ++g)
    MdlAppend32(out, groupBytes[g]);
  for (uint32_t y = 0; y < Y; ++y)
    MdlAppend32(out, yBytes[y]);
  MdlAppend(out, anchors, (uint64_t)Z * 12);
  return true;
}

// Walks the chunk once, section by section, appending as it goes. Fewer than 5 bytes count as no
// geometry and succeed without output. A false return can leave a partial chunk in out, which the
// caller has to drop.
bool MdlDecompGeometry(const uint8_t *start, const uint8_t *end, TArray<uint8_t> *out,
                       uint32_t *classFlags) {
  ASSERT(classFlags);
  *classFlags = 0;
  if (!start || end - start < 5)
    return true;
  MdlCursor cur = {start, end};
  const uint8_t *h = cur.Take(GEOM_HEADER_BYTES);
  if (!h)
    return false;
  *classFlags = ByteGetLe32(h + 36);
  uint32_t flags = ByteGetLe32(h + 8);
  uint32_t A = h[24], B = h[25], C = ByteGetLe16(h + 26), T = h[28], D = h[29];
  uint32_t E = ByteGetLe16(h + 30), X = ByteGetLe32(h + 32);
  float lod1, lod2;
  memcpy(&lod1, h + 40, 4);
  memcpy(&lod2, h + 44, 4);

  uint32_t base = out->Count();
  MdlAppend(out, h, GEOM_HEADER_BYTES);
  // Zeroed so that the count of an absent section reads as 0.
  memset(out->Grow(GEOM_BLOATED_HEADER_BYTES - GEOM_HEADER_BYTES), 0,
         GEOM_BLOATED_HEADER_BYTES - GEOM_HEADER_BYTES);
  // The header is written through its offset: the array moves as it grows.
  auto header = [&](uint32_t offset) { return out->Ptr() + base + offset; };
  uint32_t n;

  if (flags & SECTION_LIGHTS) {
    if (!cur.U32(&n) || n > 4)
      return false;
    const uint8_t *data = cur.Take((uint64_t)n * 28);
    if (!data)
      return false;
    MdlAppend(out, data, (uint64_t)n * 28);
    *header(48) = (uint8_t)n;
  }
  if (flags & SECTION_COLOR_ANIMS) {
    if (!cur.U32(&n) || n > 0xFFFF)
      return false;
    // Counts of 2, 1, 0 and 1 put 2 * 7 + 2 * 8 = 30 bytes after the head.
    if (!CopyRecords(&cur, n, 24, out, [](const uint8_t *r) {
          return (uint64_t)ByteGetLe32(r + 8) * 7 +
                 ((uint64_t)ByteGetLe32(r + 12) + ByteGetLe32(r + 16) + ByteGetLe32(r + 20)) * 8;
        }))
      return false;
    BytePutLe16(header(80), (uint16_t)n);
  }
  // The limits hold even when A is 0 and its block is left out; X also sizes the block after it.
  if (A == 255 || T > 127 || X > 7)
    return false;
  if (A) {
    // A = 2 and T = 3 make 16 + 27 = 43 bytes, plus 3 more when X is nonzero.
    uint64_t bytes = (uint64_t)A * 8 + (uint64_t)T * 9 + (X ? T : 0);
    const uint8_t *data = cur.Take(bytes);
    if (!data)
      return false;
    MdlAppend(out, data, bytes);
  }
  if (B == 255 || C > 255 || E > 255)
    return false;
  if (B) {
    // The string lengths are not stored, so the end of this block is known only once C terminators
    // have been found; the block is then copied in one piece from here.
    const uint8_t *first = cur.p;
    if (!cur.Take((uint64_t)B * 9 + (uint64_t)D * (X ? 4 : 3) + (uint64_t)C * 8))
      return false;
    for (uint32_t s = 0; s < C; ++s) {
      const uint8_t *zero = (const uint8_t *)memchr(cur.p, 0, (size_t)cur.Left());
      if (!zero)
        return false;
      cur.p = zero + 1;
    }
    if (!cur.Take((uint64_t)E * 8))
      return false;
    MdlAppend(out, first, (uint64_t)(cur.p - first));
  }
  if (flags & SECTION_CLOTH) {
    const uint8_t *head = cur.Take(8);
    if (!head)
      return false;
    uint32_t size = ByteGetLe32(head), count = ByteGetLe32(head + 4);
    const uint8_t *records = cur.Take(size);
    if (!records || !count)
      return false;
    // Kept as an offset because the array moves as it grows. The size word is rewritten once the
    // expanded length is known, without the 8 bytes of head: from 200 to a count of 520 it is 312.
    uint32_t at = out->Count();
    MdlAppend(out, head, 8);
    if (!MdlDecompCloth(count, records, records + size, out))
      return false;
    BytePutLe32(out->Ptr() + at, out->Count() - at - 8);
  }
  if (flags & SECTION_LIGHTNING) {
    const uint8_t *head = cur.Take(12);
    if (!head)
      return false;
    uint32_t a = ByteGetLe32(head), b = ByteGetLe32(head + 4), c = ByteGetLe32(head + 8);
    if (!a || !b || !c || a > 0xFFFF)
      return false;
    // For a = 1, b = 2 and c = 3 this is 48 + 48 + 48 = 144 bytes. Of the three counts only a goes
    // into the header.
    uint64_t bytes = (uint64_t)c * 16 + (uint64_t)b * 24 + (uint64_t)a * 48;
    const uint8_t *data = cur.Take(bytes);
    if (!data)
      return false;
    MdlAppend(out, data, bytes);
    BytePutLe16(header(82), (uint16_t)a);
  }
  if (flags & SECTION_GEOSETS) {
    if (!cur.U32(&n) || n > GEOSET_MAX_COUNT)
      return false;
    // Header flag 1 gives every geoset a group index, even one with a single group.
    for (uint32_t g = 0; g < n; ++g)
      if (!MdlDecompGeoset(&cur, out, flags & 1, lod1, lod2))
        return false;
    BytePutLe32(header(68), n);
  }
  if (flags & SECTION_COLLISION) {
    if (!cur.U32(&n) || n > 0xFFFF)
      return false;
    // Both counts have to be nonzero; 36 and 8 give 72 + 96 = 168 bytes after the head.
    if (!CopyRecords(&cur, n, 8, out, [](const uint8_t *r) {
          uint32_t p = ByteGetLe32(r), q = ByteGetLe32(r + 4);
          return p && q ? (uint64_t)p * 2 + (uint64_t)q * 12 : UINT64_MAX;
        }))
      return false;
    BytePutLe16(header(76), (uint16_t)n);
  }
  if (flags & SECTION_0x400) {
    if (!cur.U32(&n) || n > 0xFFFF)
      return false;
    if (!CopyRecords(&cur, n, 12, out, [](const uint8_t *r) {
          uint32_t p = ByteGetLe32(r + 4), q = ByteGetLe32(r + 8);
          return p && q ? (uint64_t)p * 2 + (uint64_t)q * 12 : UINT64_MAX;
        }))
      return false;
    BytePutLe16(header(78), (uint16_t)n);
  }
  if (flags & SECTION_BONE_POINTS) {
    const uint8_t *head = cur.Take(8);
    if (!head)
      return false;
    uint32_t v = ByteGetLe32(head), w = ByteGetLe32(head + 4);
    // These ranges let both counts fit the single header bytes 49 and 50.
    if (v < 1 || v > 32 || w < 1 || w > 255)
      return false;
    const uint8_t *data = cur.Take((uint64_t)w * 84 + (uint64_t)v * 16);
    if (!data)
      return false;
    MdlAppend(out, data, (uint64_t)w * 84 + (uint64_t)v * 16);
    *header(49) = (uint8_t)v;
    *header(50) = (uint8_t)w;
  }
  if (flags & SECTION_0x100) {
    // The count has no limit of its own: each record takes at least 4 bytes, so one that is too
    // large runs out of input.
    if (!cur.U32(&n))
      return false;
    if (!CopyRecords(&cur, n, 4, out, [](const uint8_t *r) { return (uint64_t)ByteGetLe32(r) * 8; }))
      return false;
    BytePutLe32(header(72), n);
  }
  if (flags & SECTION_CLOUDS) {
    // This head moves whole into the header at offset 52, and only the data behind it joins the
    // sections.
    const uint8_t *head = cur.Take(16);
    if (!head)
      return false;
    uint32_t size = ByteGetLe32(head);
    if (!ByteGetLe32(head + 4) || !ByteGetLe32(head + 8))
      return false;
    const uint8_t *data = cur.Take(size);
    if (!data)
      return false;
    MdlAppend(out, data, size);
    memcpy(header(52), head, 16);
  }
  // Bytes left over mean that the flags and counts do not describe the chunk, so it is refused.
  return cur.p == cur.end;
}
