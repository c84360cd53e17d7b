// Model vertex formats: the bit set a geoset of a model file describes its
// vertices with, its graphics counterpart, and the writer that interleaves
// separate vertex streams into one buffer of the graphics format.
#pragma once

#include <cstdint>

enum : uint32_t {
  MDL_FVF_POSITION = 0x1,       // 3 x f32
  MDL_FVF_GROUP = 0x2,          // u32
  MDL_FVF_NORMAL = 0x4,         // 3 x f32
  MDL_FVF_TEXCOORD0 = 0x10,     // set i is MDL_FVF_TEXCOORD0 << i, 2 x f32
  MDL_FVF_TANGENT = 0x1000,     // 3 x f32
  MDL_FVF_BITANGENT = 0x2000,   // 3 x f32
};

// The graphics format of a model format (16 bits wide). Bit 0x8 passes
// through unchanged.
uint32_t MdlFvfFromStored(uint32_t mdlFvf);

// The model format of a geoset and the stride of its graphics format. A
// group index is added when forced or when there is more than one group.
void MdlFvfCompose(bool normals, bool tangents, bool bitangents, bool forceGroup,
                   uint32_t texCoordSets, uint32_t groupCount, uint32_t *mdlFvf, uint32_t *stride);

// Writes vertexCount interleaved vertices of graphics format grFvf. Each
// stream holds 12 bytes a vertex (texture-coordinate sets 8), and is read
// only when its field is in the format. Group g stores g in the next
// groupSizes[g] vertices, clipped to the vertices left; vertices beyond the
// sum of the sizes keep their group word unwritten.
void MdlFvfWriteVertices(void *dest, uint32_t grFvf, uint32_t stride, uint32_t vertexCount,
                         const float *positions, const float *normals, const float *tangents,
                         const float *bitangents, const float *const *texCoords,
                         uint32_t groupCount, const uint32_t *groupSizes);

// 1 when every texture coordinate of vertices a and b (of format grFvf,
// which has texture coordinates) agrees within 1/256.
uint32_t MdlFvfTexCoordsEqual(uint32_t grFvf, uint32_t stride, const void *a, const void *b);
