// Chunk 4000 of a bloated model file into the geometry's description:
// lights, materials and their texture stages (converted to the engine's
// values), binary materials, cloths, lightning, geosets, collision geosets,
// streaks, toggle actions and clouds. Every section is checked against the
// chunk and against the counts it is read with; a failure gives the
// section's code and leaves the caller to empty the geometry.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatconst.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlload_internal.h"
#include "engine/model/mdlmat.h"

namespace {

// Fixed record sizes and the limits the section parsers enforce. The highest header field read is
// the 16-bit count at offset 82, so a chunk of 84 bytes covers every header access.
enum : uint32_t {
  HEADER_BYTES = 84,
  GEOSET_HEAD_BYTES = 36,
  MAX_GEOSETS = 254,
  // Bone indices name transform slots; a file that names more is damaged.
  MAX_BONE = 4096,
  MAX_GROUP_TRANSFORMS = 4,
};

// Bits of the header word at offset 8. These two sections are read only when their bit is set; the
// others are called regardless and find out from their own counts whether there is anything to
// read.
enum : uint32_t {
  SECTION_CLOTH = 0x20,
  SECTION_LIGHTNING = 0x80,
};

// The state that the section parsers pass along: the description being filled, the chunk's header
// and one reader that moves through the body. Sections carry no offsets, so each one must take
// exactly its own bytes or the next starts in the wrong place. The bones field grows to the number
// of transform slots that the parts need.
struct Parse {
  ModelGeometryDesc *d;
  const uint8_t *h;
  MdlReader r;
  uint32_t bones = 0;

  // Parts name their material by one index over file and binary materials.
  bool Material(uint32_t index) const {
    // Holds only after both material sections are read. With 2 file materials and 1 binary one,
    // indices 0 and 1 are file materials, 2 is the binary one and 3 is refused.
    return index < d->m_layeredMtls.mtlCount + d->m_binaryMtls.mtlCount;
  }

  // A bone index of a part: -1 hangs on the world slot.
  bool Bone(uint32_t index) {
    if (index == 0xFFFFFFFFu) {
      d->m_geometryFlags |= MODEL_GEOMETRY_FLAG_WORLD_SLOT;
      // The world slot needs a transform even when no part names a real bone, so the count is at
      // least 1.
      bones = std::max(bones, 1u);
      return true;
    }
    if (index >= MAX_BONE)
      return false;
    // A count, not an index: bone 7 asks for 8 slots. The limit above also keeps the addition from
    // wrapping.
    bones = std::max(bones, index + 1);
    return true;
  }
};

// Light records stay in the chunk and are only pointed to. The animations vary in size, so a table
// of pointers to their heads is built. Failures give code 20.
uint32_t Lights(Parse *p) {
  ModelGeometryDesc *d = p->d;
  d->lightCount = p->h[48];
  if (d->lightCount > 4)
    return 20;
  d->lights = p->r.Take((uint64_t)d->lightCount * 28);
  if (!d->lights && d->lightCount)
    return 20;
  // Light animations: key times become ticks in place.
  d->lightAnimCount = ByteGetLe16(p->h + 80);
  if (!d->lightAnimCount)
    return 0;
  // An animation takes at least its 24-byte head, so this bounds the count by the bytes present
  // before the pointer table is allocated.
  if (d->lightAnimCount > p->r.Left() / 24)
    return 20;
  const uint8_t **anims = ModelAllocBlock<const uint8_t *>(&d->blocks, d->lightAnimCount);
  for (uint32_t i = 0; i < d->lightAnimCount; ++i) {
    uint8_t *head = (uint8_t *)p->r.Take(24);
    if (!head)
      return 20;
    // Key counts of the four tracks, widened to 64 bits so that the size sums below cannot wrap.
    uint64_t counts[4] = {ByteGetLe32(head + 8), ByteGetLe32(head + 12), ByteGetLe32(head + 16),
                          ByteGetLe32(head + 20)};
    // Value bytes per key: 3 for the first track, 4 for the others. With a 4-byte time that makes
    // 7 or 8 bytes a key, so counts of 2, 1, 0, 0 take 14 + 8 = 22 bytes.
    uint64_t units[4] = {3, 4, 4, 4};
    if (p->r.Left() < counts[0] * 7 + (counts[1] + counts[2] + counts[3]) * 8)
      return 20;
    uint8_t *keys = head + 24;
    for (int k = 0; k < 4; ++k) {
      for (uint64_t t = 0; t < counts[k]; ++t) {
        float seconds = MdlGetF32(keys + 4 * t);
        // Overwrites the float time with an integer tick count in the same 4 bytes. The chunk must
        // therefore be writable and may be parsed only once, as a second pass would read ticks as
        // seconds.
        BytePutLe32(keys + 4 * t, (uint32_t)ModelSecondsToTicks(seconds));
      }
      keys += counts[k] * (4 + units[k]);
    }
    p->r.Skip(counts[0] * 7 + (counts[1] + counts[2] + counts[3]) * 8);
    anims[i] = head;
  }
  d->lightAnims = anims;
  return 0;
}

// Reads A material records of 8 bytes, then the T stages stored by column, not by stage. The
// conversions turn file values into the engine's, and the texture name list must already be in the
// description, since its count bounds the texture indices.
uint32_t FileMaterials(Parse *p) {
  ModelGeometryDesc *d = p->d;
  ModelLayeredMaterials *m = &d->m_layeredMtls;
  uint32_t A = p->h[24], T = p->h[28], X = ByteGetLe32(p->h + 32);
  if (A > 254 || T > 127 || X > 7)
    return 11;
  // Stored before the early return because BinaryMaterials reads it to learn whether its textures
  // have an address mode column.
  m->option = X;
  if (!A)
    return T ? 11 : 0;
  const uint8_t *records = p->r.Take((uint64_t)A * 8);
  // A stage takes 9 bytes, or 10 when the option is not 0 and an address mode byte follows.
  const uint8_t *columns = p->r.Take((uint64_t)T * (X ? 10 : 9));
  if (!records || (!columns && T))
    return 11;
  uint32_t stages = 0;
  for (uint32_t i = 0; i < A; ++i)
    stages += records[8 * i + 7];
  // Materials own consecutive runs of stages, so their counts must use up the table exactly;
  // otherwise the last loop would run past it or leave stages without an owner.
  if (stages != T)
    return 11;
  m->mtlCount = A;
  m->stageCount = T;
  m->mtls = ModelAllocBlock<ModelFileMaterial>(&d->blocks, A);
  // One block serves all stage arrays, and ModelStageTableInit lays them out over it.
  uint32_t *base = ModelAllocBlock<uint32_t>(&d->blocks, (size_t)T * MODEL_STAGE_ARRAYS);
  ModelStageTableInit(&m->stages, base, T);
  m->stages.count = T;
  // Column widths are 2, 1, 4, 1, 1 and 1 bytes. For T = 2 the columns start at 0, 4, 6, 14, 16
  // and 18. The last exists only with a nonzero option and is not read otherwise.
  const uint8_t *flags16 = columns, *sets = columns + 2 * T, *hashes = columns + 3 * T,
                *ops = columns + 7 * T, *texBytes = columns + 8 * T, *modes = columns + 9 * T;
  uint32_t textures = d->textureNames.count;
  for (uint32_t s = 0; s < T; ++s) {
    uint32_t **a = m->stages.arrays;
    int32_t set;
    if (!ModelConvertTexCoordSet((int8_t)sets[s], &set))
      return 11;
    a[MODEL_STAGE_FLAGS][s] = ModelConvertLayerFlags(ByteGetLe16(flags16 + 2 * s));
    a[MODEL_STAGE_TEXCOORD][s] = (uint32_t)set;
    a[MODEL_STAGE_HASH][s] = ByteGetLe32(hashes + 4 * s);
    a[MODEL_STAGE_OP][s] = ModelConvertStageOp(ops[s]);
    a[MODEL_STAGE_TEXTURE][s] = texBytes[s];
    a[MODEL_STAGE_ADDRESS][s] = X ? ModelConvertAddressMode(modes[s], texBytes[s]) : 6;
    // The low 7 bits are the texture index. The test uses the converted flags, where the file's
    // 0x10 has become 0x200000, so a stage with that bit needs no texture name.
    if ((texBytes[s] & 0x7F) >= textures && !(a[MODEL_STAGE_FLAGS][s] & 0x200000))
      return 11;
    // Generated coordinates without their own transform use the
    // projection slot, so they may not name an animation.
    if (set < 0 && !(a[MODEL_STAGE_FLAGS][s] & 0x800)) {
      if (a[MODEL_STAGE_HASH][s])
        return 11;
      d->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    }
  }
  // The variable first is the running start of the material's stages: counts of 2 and 1 give stage
  // 0 to the first material and stage 2 to the second.
  for (uint32_t i = 0, first = 0; i < A; ++i) {
    const uint8_t *rec = records + 8 * i;
    ModelFileMaterial *mtl = &m->mtls[i];
    // Material-file shaders (8) are binary materials only; the builders
    // know no program beyond 2, nor more stages than 15.
    if (rec[6] > 2 || rec[7] >= MDLEXP_MAX_MTL_SHADERS)
      return 11;
    mtl->materialFlags = ModelConvertMaterialFlags(rec[0], &mtl->stateBits);
    mtl->stageCount = rec[7];
    mtl->kind = ModelConvertMaterialKind(rec[1]);
    mtl->value = ByteGetLe32(rec + 2);
    mtl->pixelShaderId = rec[6];
    // A converted stage flag in 0x60 marks the whole material with state bit 1. This comes after
    // the flag conversion above, which also writes stateBits.
    for (uint32_t s = first; s < first + mtl->stageCount; ++s)
      if (m->stages.arrays[MODEL_STAGE_FLAGS][s] & 0x60)
        mtl->stateBits |= 1;
    first += mtl->stageCount;
  }
  return 0;
}

// Order in the chunk: B records of 9 bytes, D textures, two columns of C constant words, C
// zero-ended names and E bindings. The counts in the description are set at the very end, after
// the checks have passed.
uint32_t BinaryMaterials(Parse *p) {
  ModelGeometryDesc *d = p->d;
  ModelBinaryMaterials *b = &d->m_binaryMtls;
  uint32_t B = p->h[25], D = p->h[29], C = ByteGetLe16(p->h + 26), E = ByteGetLe16(p->h + 30);
  uint32_t X = d->m_layeredMtls.option;
  if (B == 255 || C > 255 || E > 255)
    return 11;
  // Without binary materials no bytes are taken, whatever the other three counts say.
  if (!B)
    return 0;
  const uint8_t *records = p->r.Take((uint64_t)B * 9);
  const uint8_t *texs = p->r.Take((uint64_t)D * (X ? 4 : 3));
  const uint8_t *words = p->r.Take((uint64_t)C * 8);
  if (!records || (D && !texs) || (C && !words))
    return 11;
  ModelAnimConst *consts = ModelAllocBlock<ModelAnimConst>(&d->blocks, C);
  for (uint32_t i = 0; i < C; ++i) {
    const uint8_t *name = p->r.p;
    // Names have no stored length, so the search for the zero is held to the bytes that are left.
    // The constant keeps a pointer to the name inside the chunk, which must live as long as the
    // description.
    const uint8_t *zero = (const uint8_t *)memchr(name, 0, p->r.Left());
    if (!zero)
      return 11;
    p->r.Skip((uint64_t)(zero - name) + 1);
    consts[i] = {ByteGetLe32(words + 4 * i), ByteGetLe32(words + 4 * (C + i)), 0,
                 GrMatConstGetId((const char *)name), (const char *)name};
  }
  const uint8_t *bindings = p->r.Take((uint64_t)E * 8);
  if (E && !bindings)
    return 11;
  b->mtls = ModelAllocBlock<ModelBinaryMaterial>(&d->blocks, B);
  uint32_t constTotal = 0;
  for (uint32_t i = 0; i < B; ++i) {
    const uint8_t *rec = records + 9 * i;
    ModelBinaryMaterial *mtl = &b->mtls[i];
    mtl->materialFlags = ModelConvertMaterialFlags(rec[0], &mtl->stateBits);
    mtl->stateBits |= 1;
    mtl->byte1 = rec[1];
    mtl->byte6 = rec[6];
    mtl->value = ByteGetLe32(rec + 2);
    // Constants are handed out in runs whose end is exclusive: counts of 2 and 3 give 0 to 2 and 2
    // to 5. The total must then equal C.
    mtl->constFirst = constTotal;
    constTotal += rec[7];
    mtl->constEnd = constTotal;
    mtl->byte8 = rec[8];
  }
  if (constTotal != C)
    return 11;
  // Textures are columns too: D 16-bit words, D bytes and, with a nonzero option, D address modes.
  // For D = 2 these start at 0, 4 and 6.
  b->texs = ModelAllocBlock<ModelBinaryTexture>(&d->blocks, D);
  for (uint32_t i = 0; i < D; ++i)
    b->texs[i] = {ByteGetLe16(texs + 2 * i), texs[2 * D + i],
                  X ? ModelConvertAddressMode(texs[3 * D + i], texs[2 * D + i]) : 6u};
  b->bindings = ModelAllocBlock<ModelTexBinding>(&d->blocks, E);
  for (uint32_t i = 0; i < E; ++i) {
    // The two words of a binding lie E words apart, in separate columns.
    b->bindings[i] = {ByteGetLe32(bindings + 4 * i), 0, ByteGetLe32(bindings + 4 * (E + i))};
    if (!b->bindings[i].second)
      d->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
  }
  b->mtlCount = B;
  b->constCount = C;
  b->texCount = D;
  b->bindingCount = E;
  b->consts = consts;
  return 0;
}

// The bloated cloth records: each record's size follows from its head.
uint32_t Cloths(Parse *p) {
  ModelGeometryDesc *d = p->d;
  uint32_t size, count;
  if (!p->r.U32(&size) || !p->r.U32(&count))
    return 16;
  // Cloths get a reader of their own over the section's size, while the shared reader is already
  // past it. The end is filled in once the start is known not to be null.
  MdlReader c{p->r.Take(size), nullptr};
  if (!c.p || !count)
    return 16;
  c.end = c.p + size;
  // A record has at least its 46-byte head, so a count beyond this cannot fit and is refused
  // before the table is allocated.
  if (count > size / 46)
    return 16;
  const uint8_t **ptrs = ModelAllocBlock<const uint8_t *>(&d->blocks, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *head = c.Take(46);
    if (!head)
      return 16;
    // The counts are held in 64 bits, so the size computed below cannot wrap and pass the bounds
    // check by mistake.
    uint64_t P = ByteGetLe32(head), Q = ByteGetLe32(head + 4), T = head[19];
    uint64_t V = ByteGetLe16(head + 20), I = ByteGetLe32(head + 22), L = ByteGetLe32(head + 26);
    uint64_t R = ByteGetLe32(head + 30), E = ByteGetLe16(head + 34), F = ByteGetLe16(head + 36);
    uint64_t G = ByteGetLe16(head + 38), V1 = ByteGetLe16(head + 40), I1 = ByteGetLe32(head + 42);
    uint64_t N = (head[12] & 0x40) ? V : L;
    bool reduced = !(head[12] & 0x2);
    if (T < 1 || T > 4 || L > V || (reduced && V1 > V) || !p->Material(head[17]))
      return 16;
    // The check above ensures V1 is not above V for reduced cloths; without it this subtraction
    // would wrap.
    uint64_t M = reduced ? V - V1 : 0;
    uint64_t bytes = 4 * (P + Q + N) + V * (12 + 8 * T) + 2 * I + 36 * R + 4 * E + 8 * F + 8 * G +
                     2 * I1 + 18 * M;
    if (!c.Skip(bytes))
      return 16;
    ptrs[i] = head;
  }
  // The records must fill the section exactly; a remainder means that a size was misread.
  if (c.Left())
    return 16;
  d->clothCount = count;
  d->cloths = ptrs;
  return 0;
}

// Runs only when the section's bit is set, so a count of 0 is a failure here. Systems are 48-byte
// records, followed by one array of sources and one of targets for all systems together. Failures
// give code 27.
uint32_t Lightning(Parse *p) {
  ModelGeometryDesc *d = p->d;
  uint32_t a = ByteGetLe16(p->h + 82);
  const uint8_t *systems = p->r.Take((uint64_t)a * 48);
  if (!a || !systems)
    return 27;
  // Sums over the systems: the words at 40 and 44 say how many sources and targets each one uses,
  // so two systems with 3 and 2 sources need 5 * 24 = 120 bytes.
  uint64_t b = 0, c = 0;
  for (uint32_t i = 0; i < a; ++i) {
    if (!p->Material(ByteGetLe32(systems + 48 * i + 4)))
      return 27;
    b += ByteGetLe32(systems + 48 * i + 40);
    c += ByteGetLe32(systems + 48 * i + 44);
  }
  d->lightningSources = p->r.Take(b * 24);
  d->lightningTargets = p->r.Take(c * 16);
  if (!b || !c || !d->lightningSources || !d->lightningTargets)
    return 27;
  d->lightningCount = a;
  d->lightnings = systems;
  d->m_geometryFlags |= MODEL_GEOMETRY_FLAG_WORLD_SLOT;
  return 0;
}

// Reads each geoset's head, then its index lists, vertices, groups, transforms and anchors in that
// order. The geosets enter the description after the last one has passed, and failures give code
// 14.
uint32_t Geosets(Parse *p) {
  ModelGeometryDesc *d = p->d;
  uint32_t count = ByteGetLe32(p->h + 68);
  if (count > MAX_GEOSETS)
    return 14;
  if (!count)
    return 0;
  ModelGeosetInfo *infos = ModelAllocBlock<ModelGeosetInfo>(&d->blocks, count);
  for (uint32_t i = 0; i < count; ++i) {
    ModelGeosetInfo *g = &infos[i];
    const uint8_t *head = p->r.Take(GEOSET_HEAD_BYTES);
    if (!head)
      return 14;
    g->head = head;
    g->materialIndex = ByteGetLe16(head);
    g->flags = ByteGetLe16(head + 2);
    uint32_t I = ByteGetLe32(head + 4), L1 = ByteGetLe32(head + 8), L2 = ByteGetLe32(head + 12);
    g->vertexCount = ByteGetLe32(head + 16);
    uint32_t fvf = ByteGetLe32(head + 20);
    g->groupCount = ByteGetLe32(head + 24);
    g->yCount = ByteGetLe32(head + 28);
    g->anchorCount = ByteGetLe32(head + 32);
    // The first index list, the vertices, groups and transforms may not be empty. The two further
    // lists may be, but neither may be longer than the first.
    if (!I || !g->vertexCount || !g->groupCount || !g->yCount || L1 > I || L2 > I ||
        !p->Material(g->materialIndex))
      return 14;
    g->grFvf = MdlFvfFromStored(fvf);
    uint32_t stride = GrFvfGetVertexSize(g->grFvf);
    if (!(g->grFvf & GR_FVF_POSITION))
      return 14;
    g->indexCount[0] = I;
    g->indexCount[1] = L1;
    g->indexCount[2] = L2;
    const uint8_t *lists[3];
    // A list as long as the one before it is not stored again. For counts 9, 9, 3 the second list
    // reuses the first and the third has its own 6 bytes. The third count is compared with the
    // second, not with the first.
    lists[0] = p->r.Take(2ull * I);
    lists[1] = L1 != I ? p->r.Take(2ull * L1) : lists[0];
    lists[2] = L2 != L1 ? p->r.Take(2ull * L2) : lists[1];
    const uint8_t *vertices = p->r.Take((uint64_t)g->vertexCount * stride);
    const uint8_t *groups = p->r.Take(4ull * g->groupCount);
    const uint8_t *transforms = p->r.Take(4ull * g->yCount);
    g->anchors = p->r.Take(12ull * g->anchorCount);
    if (!lists[0] || (L1 && !lists[1]) || (L2 && !lists[2]) || !vertices || !groups ||
        !transforms || (g->anchorCount && !g->anchors))
      return 14;
    // The parts sit at any byte offset of the chunk: the graphics core gets
    // aligned copies.
    for (int k = 0; k < 3; ++k) {
      uint16_t *list = ModelAllocBlock<uint16_t>(&d->blocks, g->indexCount[k]);
      for (uint32_t n = 0; n < g->indexCount[k]; ++n)
        list[n] = ByteGetLe16(lists[k] + 2 * n);
      g->indices[k] = list;
    }
    // The vertex bytes are copied as they stand; the stride comes from the converted vertex
    // format, so that must be known before the bytes are taken.
    uint8_t *vertexCopy = ModelAllocBlock<uint8_t>(&d->blocks, (size_t)g->vertexCount * stride);
    memcpy(vertexCopy, vertices, (size_t)g->vertexCount * stride);
    g->vertices = vertexCopy;
    // Each group is placed by one to four of the transforms that follow.
    uint32_t *groupCopy = ModelAllocBlock<uint32_t>(&d->blocks, g->groupCount);
    uint64_t named = 0;
    for (uint32_t n = 0; n < g->groupCount; ++n) {
      groupCopy[n] = ByteGetLe32(groups + 4 * n);
      if (groupCopy[n] < 1 || groupCopy[n] > MAX_GROUP_TRANSFORMS)
        return 14;
      named += groupCopy[n];
    }
    // The group sizes are counts into one transform list. A group of 2 with a single transform is
    // refused here, while transforms that no group uses are let through.
    if (named > g->yCount)
      return 14;
    g->groups = groupCopy;
    uint32_t *transformCopy = ModelAllocBlock<uint32_t>(&d->blocks, g->yCount);
    for (uint32_t n = 0; n < g->yCount; ++n) {
      transformCopy[n] = ByteGetLe32(transforms + 4 * n);
      // Besides the range check, this raises the geometry's slot count and notes the use of the
      // world slot.
      if (!p->Bone(transformCopy[n]))
        return 14;
    }
    g->groupTransforms = transformCopy;
  }
  d->geosetCount = count;
  d->geosets = infos;
  return 0;
}

uint32_t Collision(Parse *p, ModelGeometry *geometry) {
  ModelGeometryDesc *d = p->d;
  uint32_t count = ByteGetLe16(p->h + 76);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t I, V;
    if (!p->r.U32(&I) || !p->r.U32(&V) || !I || !V)
      return 14;
    const uint8_t *indices = p->r.Take(2ull * I);
    const uint8_t *positions = p->r.Take(12ull * V);
    if (!indices || !positions)
      return 14;
    // The chunk gives no alignment, so indices and positions go through typed temporaries before
    // they reach the graphics core.
    std::vector<uint16_t> idx(I);
    for (uint32_t k = 0; k < I; ++k)
      idx[k] = ByteGetLe16(indices + 2 * k);
    std::vector<float> pos(3ull * V);
    // The product cannot wrap: 12 * V bytes were just taken from a chunk whose size fits in 32
    // bits.
    for (uint32_t k = 0; k < 3 * V; ++k)
      pos[k] = MdlGetF32(positions + 4 * k);
    HGrGeoset geoset = GrGeosetCreate(V, GR_FVF_POSITION, pos.data(), I, idx.data(), 0);
    if (!geoset)
      return 14;
    // Handles are stored as soon as they are made, so a later failure leaves the earlier ones in
    // the geometry, where the caller finds them when it empties it.
    geometry->collisionHandles.push_back(geoset);
  }
  d->m_collisionCount = count;
  // Taken after the last push_back, because a growing vector moves its storage and would leave an
  // earlier pointer dangling.
  d->collision = geometry->collisionHandles.data();
  return 0;
}

// Section 0x400 sits between the collision geosets and the streaks; this
// reader has no use for it but steps over it.
uint32_t SkipSection400(Parse *p) {
  uint32_t count = ByteGetLe16(p->h + 78);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t word, I, V;
    if (!p->r.U32(&word) || !p->r.U32(&I) || !p->r.U32(&V) || !I || !V ||
        !p->r.Skip(2ull * I + 12ull * V))
      return 14;
  }
  return 0;
}

uint32_t Streaks(Parse *p) {
  ModelGeometryDesc *d = p->d;
  uint32_t v = p->h[49], w = p->h[50];
  // Streaks without emitters are refused here. Emitters without streaks fail in the last loop,
  // since no index is below 0.
  if (v && !w)
    return 29;
  d->streaks = p->r.Take(16ull * v);
  d->streakEmitters = p->r.Take(84ull * w);
  if ((v && !d->streaks) || (w && !d->streakEmitters))
    return 29;
  for (uint32_t i = 0; i < v; ++i)
    if (!p->Bone(ByteGetLe32(d->streaks + 16 * i + 8)) ||
        !p->Material(ByteGetLe32(d->streaks + 16 * i + 4)))
      return 29;
  // Each emitter names its streak by index, which must lie among the v records.
  for (uint32_t i = 0; i < w; ++i)
    if (ByteGetLe32(d->streakEmitters + 84 * i + 4) >= v)
      return 29;
  // The two counts are easily mixed up: streakCount counts the 16-byte streaks, m_streakCount the
  // 84-byte emitters.
  d->streakCount = v;
  d->m_streakCount = w;
  return 0;
}

uint32_t ToggleActions(Parse *p) {
  ModelGeometryDesc *d = p->d;
  uint32_t count = ByteGetLe32(p->h + 72);
  if (!count)
    return 0;
  // An action is at least its 4-byte count, which bounds the pointer table before it is allocated.
  if (count > p->r.Left() / 4)
    return 28;
  const uint8_t **ptrs = ModelAllocBlock<const uint8_t *>(&d->blocks, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *at = p->r.p;
    uint32_t n;
    if (!p->r.U32(&n) || !p->r.Skip(8ull * n))
      return 28;
    // Points at the count word, not past it, so that a user of the table can tell how many 8-byte
    // entries follow: 2 entries make a record of 20 bytes.
    ptrs[i] = at;
  }
  d->toggleActionCount = count;
  d->toggleActions = ptrs;
  return 0;
}

uint32_t Clouds(Parse *p) {
  ModelGeometryDesc *d = p->d;
  uint32_t S = ByteGetLe32(p->h + 52), clouds = ByteGetLe32(p->h + 56);
  uint32_t emitters = ByteGetLe32(p->h + 60), sources = ByteGetLe32(p->h + 64);
  // A section size of 0 means no clouds, and the three counts are then ignored.
  if (!S)
    return 0;
  const uint8_t *section = p->r.Take(S);
  // The limit of 255 lets cloud indices and per-cloud ordinals be kept in single bytes further
  // down.
  if (!section || !clouds || !emitters || clouds > 255 || emitters > 255)
    return 15;
  MdlReader r{section, section + S};
  const uint8_t *cloudRecs = r.Take(88ull * clouds);
  const uint8_t *emitterRecs = r.Take(80ull * emitters);
  const uint8_t *sourceRecs = r.Take(24ull * sources);
  if (!cloudRecs || !emitterRecs || (sources && !sourceRecs) || r.Left())
    return 15;
  // Words beyond the known sources read as 0.
  uint8_t *sourceWords = (uint8_t *)sourceRecs + 20ull * sources;
  for (uint32_t i = 0; i < sources; ++i)
    if (ByteGetLe32(sourceWords + 4 * i) > 3)
      BytePutLe32(sourceWords + 4 * i, 0);
  struct Emitter {
    const uint8_t *rec;
    uint8_t cloud;
  };
  std::vector<Emitter> list;
  uint32_t ordinal = 0;
  for (uint32_t c = 0; c < clouds; ++c) {
    const uint8_t *cloud = cloudRecs + 88 * c;
    if (!p->Bone(ByteGetLe32(cloud + 4)))
      return 15;
    uint32_t own = ByteGetLe32(cloud + 80);
    // Compares with what is left, which cannot wrap because ordinal never passes emitters. Of 5
    // emitters with 3 handed out, the next cloud may claim at most 2.
    if (own > emitters - ordinal)
      return 15;
    for (uint32_t e = 0; e < own; ++e, ++ordinal)
      list.push_back({emitterRecs + 80 * (size_t)ordinal, (uint8_t)c});
  }
  if (ordinal != emitters)
    return 15;
  // Orders the emitters by their byte 16. The stable sort keeps file order among equal bytes, so
  // the result does not depend on the library.
  std::stable_sort(list.begin(), list.end(),
                   [](const Emitter &a, const Emitter &b) { return a.rec[16] < b.rec[16]; });
  // One block of 82 bytes an emitter: the 80-byte records first, then a byte for the cloud and a
  // byte for the ordinal.
  uint8_t *sorted = ModelAllocBlock<uint8_t>(&d->blocks, 82ull * emitters);
  uint8_t *cloudOf = sorted + 80ull * emitters, *ordinalOf = cloudOf + emitters;
  std::vector<uint8_t> perCloud(clouds);
  for (uint32_t e = 0; e < emitters; ++e) {
    memcpy(sorted + 80 * e, list[e].rec, 80);
    cloudOf[e] = list[e].cloud;
    // Ordinals count in sorted order. If emitters of clouds 0, 0, 1 have bytes 2, 0, 1, they sort
    // to clouds 0, 1, 0 and get ordinals 0, 0, 1.
    ordinalOf[e] = perCloud[list[e].cloud]++;
  }
  // A cloud's material draws particles: it takes the particle state bit.
  ModelLayeredMaterials *m = &d->m_layeredMtls;
  for (uint32_t c = 0; c < clouds; ++c) {
    uint32_t index = ByteGetLe32(cloudRecs + 88 * c + 8);
    if (index < m->mtlCount) {
      m->mtls[index].stateBits |= 0x8;
      // Kinds 0 and 11 become 15 once a cloud uses the material; other kinds stay as they were
      // converted.
      if (m->mtls[index].kind == 0 || m->mtls[index].kind == 11)
        m->mtls[index].kind = 15;
    } else if (index - m->mtlCount < d->m_binaryMtls.mtlCount) {
      // The index is at least mtlCount here, so the subtraction cannot wrap. Binary materials have
      // no kind to change.
      d->m_binaryMtls.mtls[index - m->mtlCount].stateBits |= 0x8;
    } else {
      return 15;
    }
  }
  d->cloudCount = clouds;
  d->m_emitterCount = emitters;
  d->sourceCount = sources;
  d->m_sClouds = cloudRecs;
  d->emitters = sorted;
  d->emitterCloud = cloudOf;
  d->emitterOrdinal = ordinalOf;
  d->sources = sourceRecs;
  return 0;
}

}  // namespace

// Runs the section parsers in the order of the chunk and stops at the first code that is not 0.
// The order is also one of need: materials must be known before the parts that name them. Pointers
// into the chunk remain in the description, so the chunk has to outlive it.
uint32_t ModelParseGeometryChunk(ModelGeometry *geometry, uint8_t *chunk, uint32_t bytes) {
  // An empty chunk is no error: it leaves an empty geometry.
  if (!bytes)
    return 0;
  if (bytes < HEADER_BYTES)
    return 3;
  Parse p{&geometry->desc, chunk, {chunk + HEADER_BYTES, chunk + bytes}};
  uint32_t sectionFlags = ByteGetLe32(chunk + 8);
  uint32_t code = Lights(&p);
  if (!code)
    code = FileMaterials(&p);
  if (!code)
    code = BinaryMaterials(&p);
  if (!code && (sectionFlags & SECTION_CLOTH))
    code = Cloths(&p);
  if (!code && (sectionFlags & SECTION_LIGHTNING))
    code = Lightning(&p);
  if (!code)
    code = Geosets(&p);
  if (!code)
    code = Collision(&p, geometry);
  if (!code)
    code = SkipSection400(&p);
  if (!code)
    code = Streaks(&p);
  if (!code)
    code = ToggleActions(&p);
  if (!code)
    code = Clouds(&p);
  // Bytes left over mean that the sections did not add up to the chunk, which gives code 4 even
  // though each one passed.
  if (!code && p.r.Left())
    code = 4;
  if (code)
    return code;
  ModelGeometryDesc *d = &geometry->desc;
  // Set after the last section, as geosets, streaks and clouds can each raise the count.
  d->boneCount = p.bones;
  if (d->cloudCount || d->clothCount || d->lightningCount)
    d->m_geometryFlags |= MODEL_GEOMETRY_FLAG_ANIMATED;
  uint32_t classFlags = ByteGetLe32(chunk + 36);
  if (classFlags & 0x1000)
    d->m_geometryFlags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
  // These reserve bits add to those the material sections may have set already, so the flags are
  // only ever or-ed in.
  if (classFlags & 0x10000)
    d->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
  if (classFlags & 0x8000)
    d->m_geometryFlags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
  d->word12 = ByteGetLe32(chunk + 12);
  d->word16 = ByteGetLe32(chunk + 16);
  d->classFlags = classFlags;
  return 0;
}
