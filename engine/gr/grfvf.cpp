/*
 * Converts and builds vertices whose layout is a word of field flags. Converters and stream
 * assemblers put themselves into two hash tables when constructed and leave them when destroyed. A
 * conversion copies bytes when the formats match and no transform is asked for, else looks for a
 * registered converter and falls back on the field-by-field path. Assembling streams has no such
 * fallback. The other functions work out formats and sizes, pack directions, measure plane
 * distances and transform texture coordinates in place.
 */
#include "engine/gr/grfvf.h"
#include "engine/gr/grfvf_internal.h"

#include <bit>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"

namespace {

using ConverterTable = THashTable<FvfConverter, FvfKey>;
using AssemblerTable = THashTable<FvfStreamAssembler, FvfStreamKey>;

// Built by the first member that registers, so each outlives its family.
ConverterTable &Converters() {
  static ConverterTable s_converters;
  return s_converters;
}

AssemblerTable &Assemblers() {
  static AssemblerTable s_assemblers;
  return s_assemblers;
}

// The first node tells an unset table where the link lies inside a node, as a byte distance,
// before HashAdd needs it. Later nodes rely on the same offset.
template <class Table, class Node>
void Register(Table &table, Node *node, const THashLink *link, uint32_t hash) {
  if (!table.SlotCount())
    table.SetLinkOffset((uint32_t)((uintptr_t)link - (uintptr_t)node), 8);
  table.HashAdd(node, hash);
}

}  // namespace

//-----------------------------------------------------------------------------
// Registries

FvfConverter::FvfConverter(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform)
    : FvfKey(destFvf, sourceFvf, transform) {
  // A grouped source loses its group only through a transform.
  ASSERT(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP));
  Register(Converters(), this, &m_link, GetHash());
}

FvfConverter::~FvfConverter() {
  Converters().Unlink(this);
}

const FvfConverter *FvfConverterFind(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
  const ConverterTable &table = Converters();
  // Before the first registration the table has no slots, and the lookup gives null without
  // calling Find.
  return table.SlotCount() ? table.Find(FvfKey(destFvf, sourceFvf, transform)) : nullptr;
}

const FvfConverter *FvfConverterFirst() {
  return Converters().Head();
}

const FvfConverter *FvfConverterNext(const FvfConverter *converter) {
  return Converters().Next(converter);
}

uint32_t FvfConverterCount() {
  uint32_t count = 0;
  for (const FvfConverter *c = FvfConverterFirst(); c; c = FvfConverterNext(c))
    ++count;
  return count;
}

FvfStreamAssembler::FvfStreamAssembler(uint32_t texCoordSets, uint32_t negate)
    : FvfStreamKey(texCoordSets, negate) {
  Register(Assemblers(), this, &m_link, GetHash());
}

FvfStreamAssembler::~FvfStreamAssembler() {
  Assemblers().Unlink(this);
}

const FvfStreamAssembler *FvfStreamAssemblerFind(uint32_t texCoordSets, uint32_t negate) {
  const AssemblerTable &table = Assemblers();
  return table.SlotCount() ? table.Find(FvfStreamKey(texCoordSets, negate)) : nullptr;
}

uint32_t FvfStreamAssemblerCount() {
  const AssemblerTable &table = Assemblers();
  uint32_t count = 0;
  for (const FvfStreamAssembler *a = table.Head(); a; a = table.Next(a))
    ++count;
  return count;
}

//-----------------------------------------------------------------------------
// Formats

uint32_t GrFvfGetVertexSize(uint32_t fvf) {
  return FvfSize(fvf);
}

// One group or none needs no index per vertex. Normals, two sets and one group give 0x0305 and 12
// + 12 + 16 = 40 bytes.
void GrFvfBuild(bool normals, uint32_t texCoordSets, uint32_t groupCount, uint32_t *fvf,
                uint32_t *size) {
  uint32_t f = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordSets);
  if (normals)
    f |= GR_FVF_NORMAL;
  if (groupCount > 1)
    f |= GR_FVF_GROUP;
  *fvf = f;
  *size = GrFvfGetVertexSize(f);
}

uint32_t GrFvfPackVector(const float v[3]) {
  // Adding 1.5 puts c * (0.5 - 2^-21) + 0.5 into the mantissa of a number in
  // [1, 2): its top eight bits are the byte, rounded down.
  const float k = 0.5f - 1.0f / 2097152.0f;
  uint32_t packed = 0;
  for (int i = 0; i < 3; ++i) {
    // k is just under 0.5 so that 1 stays below 2.0 and gives 255; at 2.0 the mantissa would
    // restart at 0. With -1 giving 0 and 0 giving 128, (1, 0, -1) packs to 0xFF8000.
    float biased = v[i] * k + 1.5f;
    packed = packed << 8 | ((std::bit_cast<uint32_t>(biased) >> 15) & 0xFF);
  }
  return packed;
}

//-----------------------------------------------------------------------------
// Conversion

void FvfConvertGeneric(uint8_t *dest, uint32_t destFvf, const uint8_t *source, uint32_t sourceFvf,
                       uint32_t count, const GrMatrix *matrices, bool t) {
  if (t)
    ASSERT(!(destFvf & GR_FVF_GROUP));
  FvfConvertVertices(dest, source, count, matrices, FvfRuntimeKey{destFvf, sourceFvf, t});
}

void ConvertFvf(void *dest, uint32_t destStart, uint32_t destFvf, const void *source,
                uint32_t sourceFvf, uint32_t count, const GrMatrix *matrices, uint32_t transform) {
  uint32_t size = GrFvfGetVertexSize(destFvf);
  uint8_t *out = (uint8_t *)dest + (size_t)destStart * size;
  const uint8_t *destTerm = out + (size_t)count * size;
  // Matching formats keep the group, so no matrix applies. memcpy needs dest and source not to
  // overlap.
  if (!transform && destFvf == sourceFvf) {
    std::memcpy(out, source, (size_t)count * size);
    return;
  }
  // Dropping the group means applying it.
  uint32_t t = transform || ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP));
  // t without transform implies a destination without a group, so only an explicit transform gets
  // here, and it fails the assertion.
  if (t && (destFvf & GR_FVF_GROUP))
    ASSERT(!transform || !(destFvf & GR_FVF_GROUP));
  // t is 0 or 1 whatever nonzero value transform had, so one key finds the converter.
  if (const FvfConverter *converter = FvfConverterFind(destFvf, sourceFvf, t)) {
    converter->Convert(out, destTerm, (const uint8_t *)source, count, matrices);
    return;
  }
  FvfConvertGeneric(out, destFvf, (const uint8_t *)source, sourceFvf, count, matrices, t != 0);
}

void DdiConvertFvf(void *dest, uint32_t destFvf, const void *source, uint32_t sourceFvf,
                   uint32_t count, const GrMatrix *matrices) {
  // Passing 0 still applies matrices when the source has a group and the destination has none.
  ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, matrices, 0);
}

void DdiFvfPlaneDistances(float *out, const void *vertices, uint32_t fvf, uint32_t count,
                          const float (*planes)[4]) {
  uint32_t stride = GrFvfGetVertexSize(fvf);
  const uint8_t *v = (const uint8_t *)vertices;
  for (uint32_t i = 0; i < count; ++i, v += stride) {
    float p[3];
    FvfLoad(p, v);
    const float *plane = planes[0];
    if (fvf & GR_FVF_GROUP) {
      uint32_t index;
      // The whole word is the index, so planes must reach the largest group in the vertices.
      // memcpy copes with a packed field that is not aligned.
      std::memcpy(&index, v + FvfOffset(fvf, GR_FVF_GROUP), 4);
      plane = planes[index];
    }
    out[i] = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
  }
}

void GrFvfTransformTexCoords(void *vertices, uint32_t first, uint32_t fvf, uint32_t texCoord,
                             uint32_t count, const GrMatrix *matrix) {
  ASSERT(texCoord < GR_FVF_TEXCOORD_COUNT(fvf));
  uint32_t stride = GrFvfGetVertexSize(fvf);
  if (!count || !stride)
    return;
  const float(*m)[4] = matrix->m;
  // No flags means translation at most, so with zero offsets there is nothing to do.
  if (!matrix->flags && m[0][3] == 0.0f && m[1][3] == 0.0f)
    return;
  uint8_t *v = (uint8_t *)vertices + (size_t)first * stride + FvfTexOffset(fvf, texCoord);
  for (uint32_t i = 0; i < count; ++i, v += stride) {
    float uv[2];
    std::memcpy(uv, v, 8);
    // Both old values are kept, as the last form needs u for row 1 after uv[0] is overwritten.
    float u = uv[0], w = uv[1];
    if (!matrix->flags) {
      uv[0] = u + m[0][3];
      uv[1] = w + m[1][3];
    } else if (matrix->flags == GR_MATRIX_SCALE) {
      // Scale 2 with offset 0.5 turns 0.25 into 1.0.
      uv[0] = m[0][0] * u + m[0][3];
      uv[1] = m[1][1] * w + m[1][3];
    } else {
      uv[0] = m[0][0] * u + m[0][1] * w + m[0][3];
      uv[1] = m[1][0] * u + m[1][1] * w + m[1][3];
    }
    std::memcpy(v, uv, 8);
  }
}

void GrFvfAssembleStreams(void *dest, const float *positions, const float *normals,
                          const float *texCoords, uint32_t count, uint32_t texCoordSets,
                          bool negate) {
  // Only registered combinations work: without an assembler for the key the assertion fails.
  const FvfStreamAssembler *assembler = FvfStreamAssemblerFind(texCoordSets, negate ? 1 : 0);
  ASSERT(assembler);
  assembler->Assemble((uint8_t *)dest, positions, normals, texCoords, count);
}
