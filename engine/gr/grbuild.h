// Builders: ready-to-draw resources from a few numbers. Boxes, quads, discs
// and capped cylinders as geosets or one-submodel models, and 4 x 4
// solid-colour textures, cube textures and one-layer materials, for markers,
// placeholders and plain coloured surfaces.
//
// Geometry is in vertex format 0x0105 (position, normal, one set of texture
// coordinates; 32 bytes) with 16-bit indices. Everything is made through the
// public creators and every handle made on the way is closed, so the result
// holds the only references.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

constexpr uint32_t GR_BUILD_FVF = 0x0105;

// Texture coordinate mode of the quad and the disc: texture space ([0, 1],
// v growing downwards); any other value gives the corner or direction itself.
constexpr uint32_t GR_BUILD_TEXCOORD_TEXTURE = 1;

struct GrBuildVertex {
  float pos[3];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(GrBuildVertex) == 32);

//============================================================================
// Geometry
//============================================================================

// 26 vertices, 48 indices; the sides wrap the texture once around in u, the
// caps fan out to v = 0 and v = 1. max below min on an axis asserts.
HGrGeoset GrBuildBoxGeoset(const float minPoint[3], const float maxPoint[3]);
// rect {x0, y0, x1, y1} at height z, facing -z; indices 0, 1, 2, 2, 1, 3.
HGrGeoset GrBuildQuadGeoset(const float rect[4], float z, uint32_t texCoordMode);
HGrModel GrBuildQuadModel(const float rect[4], float z, uint32_t texCoordMode,
                          HGrMaterial material);
// The centre and `segments` rim points, facing -z; at least 3 segments and a
// material that resolves (asserted).
HGrModel GrBuildDiscModel(const float centre[3], float radius, uint32_t segments,
                          uint32_t texCoordMode, HGrMaterial material);
// A cylinder about the z axis through centre {x, y}, from zRange[0] to
// zRange[1], with both caps: 4n + 6 vertices, 12n indices (n >= 3).
HGrGeoset GrBuildRingGeoset(const float centre[2], float radius, const float zRange[2],
                            uint32_t segments);
HGrModel GrBuildRingModel(const float centre[2], float radius, const float zRange[2],
                          uint32_t segments, HGrMaterial material);

//============================================================================
// Solid colours (ARGB)
//============================================================================

// One block that decodes to the colour: DXT1 for alpha 0 and 255, else DXT5.
// block receives 8 or 16 bytes.
void GrBuildSolidBlock(uint32_t color, uint32_t *format, uint8_t block[16]);
// 4 x 4, three levels, each the one block.
HGrTexture GrBuildSolidTexture(uint32_t color);
HGrTexture GrBuildSolidTextureEx(uint32_t color, uint32_t textureFlags);
HGrTextureCube GrBuildSolidTextureCube(uint32_t color, uint32_t textureFlags);
// One layer of a solid texture; texture operation 0 when opaque, else 7.
HGrMaterial GrBuildSolidMaterialDefault(uint32_t color);
HGrMaterial GrBuildSolidMaterial(uint32_t color, uint32_t materialFlags, uint32_t textureFlags);
