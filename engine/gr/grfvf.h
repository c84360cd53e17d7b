// Vertex formats: one 32-bit word says which fields a vertex has. Fields
// appear in the order of the flags below, tightly packed, little-endian
// f32 unless noted; texture coordinate sets come last, 8 bytes each.
//
// Conversions between formats go through self-registered fast paths where
// the engine converts often and through one field-by-field path elsewhere.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/gr/grmatrix.h"

constexpr uint32_t GR_FVF_POSITION = 0x0001;       // x, y, z
constexpr uint32_t GR_FVF_GROUP = 0x0002;          // u32; its first byte picks a matrix
constexpr uint32_t GR_FVF_NORMAL = 0x0004;         // x, y, z
constexpr uint32_t GR_FVF_DIFFUSE = 0x0008;        // u32 A8R8G8B8
constexpr uint32_t GR_FVF_TANGENT = 0x0010;        // x, y, z
constexpr uint32_t GR_FVF_BITANGENT = 0x0020;      // x, y, z
constexpr uint32_t GR_FVF_TANGENT_FRAME = 0x0040;  // normal, tangent, bitangent packed, u32 each
constexpr uint32_t GR_FVF_TEXCOORD0 = 0x0100;      // set k is GR_FVF_TEXCOORD0 << k, u and v
constexpr uint32_t GR_FVF_TEXCOORD_MASK = 0xFF00;
constexpr uint32_t GR_FVF_MAX_TEXCOORDS = 8;

// Sets 0 to n - 1.
constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t n) {
  return ((1u << n) - 1) << 8;
}
// One more than the highest set present; 0 without sets.
constexpr uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
  uint32_t sets = (fvf & GR_FVF_TEXCOORD_MASK) >> 8;
  return sets ? 32 - (uint32_t)std::countl_zero(sets) : 0;
}

// Bytes per vertex. Bits 7 and 16-31 add nothing.
uint32_t GrFvfGetVertexSize(uint32_t fvf);

// Position, the given number of texture coordinate sets, a normal when asked
// for and a group when there is more than one.
void GrFvfBuild(bool normals, uint32_t texCoordSets, uint32_t groupCount, uint32_t *fvf,
                uint32_t *size);

// Writes count vertices of destFvf from vertex destStart of dest on. With
// transform 1, positions transform as points and normals, tangents and
// bitangents as directions by matrices[0], or by the matrix a grouped
// source's group index picks; a grouped source always transforms unless the
// destination keeps the group. Fields the source lacks are zero.
void ConvertFvf(void *dest, uint32_t destStart, uint32_t destFvf, const void *source,
                uint32_t sourceFvf, uint32_t count, const GrMatrix *matrices, uint32_t transform);

// The back end's upload: ConvertFvf from vertex 0 without an explicit
// transform.
void DdiConvertFvf(void *dest, uint32_t destFvf, const void *source, uint32_t sourceFvf,
                   uint32_t count, const GrMatrix *matrices);

// out[i] = plane . position of vertex i + d, the plane being planes[0] or,
// for a grouped format, planes[the vertex's group word].
void DdiFvfPlaneDistances(float *out, const void *vertices, uint32_t fvf, uint32_t count,
                          const float (*planes)[4]);

// Transforms set texCoord of vertices first .. first + count - 1 in place by
// the matrix's first two rows (u by row 0, v by row 1), taking the cheap form
// its flags allow.
void GrFvfTransformTexCoords(void *vertices, uint32_t first, uint32_t fvf, uint32_t texCoord,
                             uint32_t count, const GrMatrix *matrix);

// A direction with components in [-1, 1] as bytes 0 to 255 in bits 16-23
// (x), 8-15 (y) and 0-7 (z).
uint32_t GrFvfPackVector(const float v[3]);

// Interleaves separate streams into vertices of GR_FVF_POSITION |
// GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texCoordSets) (1 to 4 sets), negating the
// normals when asked (the back face of two-sided cloth). texCoords holds
// texCoordSets (u, v) pairs per vertex.
void GrFvfAssembleStreams(void *dest, const float *positions, const float *normals,
                          const float *texCoords, uint32_t count, uint32_t texCoordSets,
                          bool negate);
