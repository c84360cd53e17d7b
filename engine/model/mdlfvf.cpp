/*
 * Translates the vertex format bits of model files into graphics ones and fills vertex buffers
 * laid out by the result. A geoset's format is composed first and then converted; the converted
 * bits drive both the writer and the texture coordinate comparison. Strides and field offsets are
 * derived from GrFvfGetVertexSize, not from a table kept here.
 */
#include "engine/model/mdlfvf.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "engine/gr/grfvf.h"

uint32_t MdlFvfFromStored(uint32_t mdlFvf) {
  // The low four bits are kept as they are, while the texture set bits move up by four to make
  // room for tangent and bitangent: 0x37 becomes 0x307 and 0x3001 becomes 0x31.
  uint32_t grFvf = mdlFvf & 0xF;
  if (mdlFvf & MDL_FVF_TANGENT)
    grFvf |= GR_FVF_TANGENT;
  if (mdlFvf & MDL_FVF_BITANGENT)
    grFvf |= GR_FVF_BITANGENT;
  grFvf |= (mdlFvf & 0xFF0) << 4;
  return grFvf;
}

void MdlFvfCompose(bool normals, bool tangents, bool bitangents, bool forceGroup,
                   uint32_t texCoordSets, uint32_t groupCount, uint32_t *mdlFvf, uint32_t *stride) {
  ASSERT(texCoordSets <= GR_FVF_MAX_TEXCOORDS);
  ASSERT(mdlFvf && stride);
  // One bit for each set, counted from set 0: two sets give 3 << 4 = 0x30, and with the position
  // 0x31.
  uint32_t fvf = MDL_FVF_POSITION | ((1u << texCoordSets) - 1) << 4;
  if (normals)
    fvf |= MDL_FVF_NORMAL;
  if (tangents)
    fvf |= MDL_FVF_TANGENT;
  if (bitangents)
    fvf |= MDL_FVF_BITANGENT;
  if (forceGroup || groupCount > 1)
    fvf |= MDL_FVF_GROUP;
  *mdlFvf = fvf;
  *stride = GrFvfGetVertexSize(MdlFvfFromStored(fvf));
}

namespace {

void WriteStream(uint8_t *dest, uint32_t stride, uint32_t offset, uint32_t size, uint32_t count,
                 const void *source) {
  ASSERT_MSG(offset + size <= stride, "destOffset + sourceSize <= destStride");
  ASSERT(source || !count);
  const uint8_t *src = (const uint8_t *)source;
  for (uint32_t k = 0; k < count; ++k)
    memcpy(dest + (size_t)k * stride + offset, src + (size_t)k * size, size);
}

}  // namespace

void MdlFvfWriteVertices(void *dest, uint32_t grFvf, uint32_t stride, uint32_t vertexCount,
                         const float *positions, const float *normals, const float *tangents,
                         const float *bitangents, const float *const *texCoords,
                         uint32_t groupCount, const uint32_t *groupSizes) {
  uint8_t *out = (uint8_t *)dest;
  if (grFvf & GR_FVF_POSITION)
    WriteStream(out, stride, 0, 12, vertexCount, positions);
  // A field starts where a vertex made of only the fields before it would end, so the mask keeps
  // just those: with position and group present, normals start at 12 + 4 = 16.
  if (grFvf & GR_FVF_NORMAL)
    WriteStream(out, stride, GrFvfGetVertexSize(grFvf & 0x3), 12, vertexCount, normals);
  if (grFvf & GR_FVF_TANGENT)
    WriteStream(out, stride, GrFvfGetVertexSize(grFvf & 0xF), 12, vertexCount, tangents);
  if (grFvf & GR_FVF_BITANGENT)
    WriteStream(out, stride, GrFvfGetVertexSize(grFvf & 0x1F), 12, vertexCount, bitangents);
  uint32_t texBase = GrFvfGetVertexSize(grFvf & 0xFF);
  // Stops at the first absent set, so sets have to be numbered from 0 without gaps.
  for (uint32_t i = 0; i < GR_FVF_MAX_TEXCOORDS && (grFvf & (GR_FVF_TEXCOORD0 << i)); ++i)
    WriteStream(out, stride, texBase + 8 * i, 8, vertexCount, texCoords[i]);
  if (grFvf & GR_FVF_GROUP) {
    uint32_t offset = GrFvfGetVertexSize(grFvf & 0x1);
    ASSERT_MSG(offset + 4 <= stride, "destOffset + sourceSize <= destStride");
    uint32_t index = 0;
    for (uint32_t g = 0; g < groupCount && index < vertexCount; ++g) {
      uint32_t n = groupSizes[g];
      if (n > vertexCount - index)
        n = vertexCount - index;
      for (uint32_t k = 0; k < n; ++k, ++index) {
        ASSERT_MSG(index < vertexCount, "index < vertexCount");
        BytePutLe32(out + (size_t)index * stride + offset, g);
      }
    }
  }
}

uint32_t MdlFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void *a, const void *b) {
  ASSERT_MSG(GR_FVF_TEXCOORDS(8) & grFvf, "GR_FVF_TEXCOORDS(8) & grFvf");
  const uint8_t *pa = (const uint8_t *)a, *pb = (const uint8_t *)b;
  // Texture coordinates are the last fields, so the pairs are walked up to the stride without
  // counting sets.
  for (uint32_t offset = GrFvfGetVertexSize(grFvf & 0xFF); offset + 8 <= stride; offset += 8) {
    float ua, va, ub, vb;
    memcpy(&ua, pa + offset, 4);
    memcpy(&va, pa + offset + 4, 4);
    memcpy(&ub, pb + offset, 4);
    memcpy(&vb, pb + offset + 4, 4);
    // Written as a negated <= so that a NaN on either side counts as a difference.
    if (!(std::fabs(ua - ub) <= 0.00390625f && std::fabs(va - vb) <= 0.00390625f))
      return 0;
  }
  return 1;
}
