// Builders of simple geometry, solid textures and solid materials.
#include "engine/gr/grbuild.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/img/dxt.h"
#include "engine/gr/img/imgfmt.h"

namespace {

constexpr float TWO_PI = 6.2831853f;
// The full chain of a 4 x 4 texture: sides 4, 2 and 1.
constexpr uint32_t SOLID_LEVELS = 3;

void SetVertex(GrBuildVertex *v, float x, float y, float z, float nx, float ny, float nz, float u,
               float tv) {
  *v = {{x, y, z}, {nx, ny, nz}, {u, tv}};
}

// Takes over the geoset handle but leaves the material handle to the caller. A null geoset passes
// through as a null model, so a shape builder that refuses its arguments needs no further check.
HGrModel ModelOf(HGrGeoset geoset, HGrMaterial material) {
  if (!geoset)
    return nullptr;
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  // Must come after the model is created, which by then holds its own reference; closing earlier
  // would drop the only one.
  HandleClose(geoset);
  return model;
}

}  // namespace

//============================================================================
// Geometry
//============================================================================

HGrGeoset GrBuildBoxGeoset(const float minPoint[3], const float maxPoint[3]) {
  // Equal values pass: a flat box still gets all its vertices and indices, some triangles merely
  // having no area.
  ASSERT_MSG(maxPoint[0] >= minPoint[0], "maxPoint.x >= minPoint.x");
  ASSERT_MSG(maxPoint[1] >= minPoint[1], "maxPoint.y >= minPoint.y");
  ASSERT_MSG(maxPoint[2] >= minPoint[2], "maxPoint.z >= minPoint.z");
  const float x0 = minPoint[0], y0 = minPoint[1], z0 = minPoint[2];
  const float x1 = maxPoint[0], y1 = maxPoint[1], z1 = maxPoint[2];
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  GrBuildVertex v[26];
  // Caps: a fan from the centre, the corners going round the texture's u.
  SetVertex(&v[0], cx, cy, z0, 0, 0, -1, 0, 0);
  // The corners' u of 0, 0.25, 0.5 and 0.75 and their v of 0.25 and 0.75 match those of the side
  // vertices at the same places.
  SetVertex(&v[1], x0, y0, z0, 0, 0, -1, 0, 0.25f);
  SetVertex(&v[2], x1, y0, z0, 0, 0, -1, 0.25f, 0.25f);
  SetVertex(&v[3], x1, y1, z0, 0, 0, -1, 0.5f, 0.25f);
  SetVertex(&v[4], x0, y1, z0, 0, 0, -1, 0.75f, 0.25f);
  SetVertex(&v[5], cx, cy, z1, 0, 0, 1, 0, 1);
  SetVertex(&v[6], x0, y0, z1, 0, 0, 1, 0, 0.75f);
  SetVertex(&v[7], x1, y0, z1, 0, 0, 1, 0.25f, 0.75f);
  SetVertex(&v[8], x1, y1, z1, 0, 0, 1, 0.5f, 0.75f);
  SetVertex(&v[9], x0, y1, z1, 0, 0, 1, 0.75f, 0.75f);
  // Sides: four vertices each, bottom pair then top pair.
  struct Side {
    float ax, ay, bx, by, nx, ny, u0, u1;
  };
  // The sides go counterclockwise seen from +z, a quarter of the texture each. Corners are not
  // shared between sides, since each side needs its own normal: 10 cap vertices and 4 * 4 side
  // vertices make 26. The corner (x0, y0) occurs with u = 0 and with u = 1, so the last side does
  // not run backwards through the texture.
  const Side sides[4] = {
      {x0, y0, x1, y0, 0, -1, 0, 0.25f},
      {x1, y0, x1, y1, 1, 0, 0.25f, 0.5f},
      {x1, y1, x0, y1, 0, 1, 0.5f, 0.75f},
      {x0, y1, x0, y0, -1, 0, 0.75f, 1},
  };
  // Only the two caps, 24 indices; the loop below fills the other half. The bottom fan turns the
  // opposite way from the top one, so that it faces -z.
  uint16_t indices[48] = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6};
  for (uint32_t s = 0; s < 4; ++s) {
    const Side &d = sides[s];
    GrBuildVertex *f = &v[10 + 4 * s];
    SetVertex(&f[0], d.ax, d.ay, z0, d.nx, d.ny, 0, d.u0, 0.25f);
    SetVertex(&f[1], d.bx, d.by, z0, d.nx, d.ny, 0, d.u1, 0.25f);
    SetVertex(&f[2], d.ax, d.ay, z1, d.nx, d.ny, 0, d.u0, 0.75f);
    SetVertex(&f[3], d.bx, d.by, z1, d.nx, d.ny, 0, d.u1, 0.75f);
    uint16_t a = (uint16_t)(10 + 4 * s);
    // Both triangles share the edge from a + 1 to a + 2 and turn the same way. For s = 1 they are
    // 14, 15, 16 and 16, 15, 17; for s = 3 the last index is 25, the end of the vertex array.
    const uint16_t tri[6] = {a, (uint16_t)(a + 1), (uint16_t)(a + 2),
                             (uint16_t)(a + 2), (uint16_t)(a + 1), (uint16_t)(a + 3)};
    memcpy(&indices[24 + 6 * s], tri, sizeof tri);
  }
  return GrGeosetCreate(26, GR_BUILD_FVF, v, 48, indices, 0);
}

HGrGeoset GrBuildQuadGeoset(const float rect[4], float z, uint32_t texCoordMode) {
  const bool texSpace = texCoordMode == GR_BUILD_TEXCOORD_TEXTURE;
  // With indices 0, 1, 2, 2, 1, 3 this order turns towards -z, like the normal. That holds for x0
  // < x1 and y0 < y1; swapping one pair turns the triangles over but not the normal.
  const float corner[4][2] = {{rect[0], rect[1]}, {rect[0], rect[3]}, {rect[2], rect[1]},
                              {rect[2], rect[3]}};
  const float texUv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  const float ownUv[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  GrBuildVertex v[4];
  for (uint32_t i = 0; i < 4; ++i) {
    const float *uv = texSpace ? texUv[i] : ownUv[i];
    SetVertex(&v[i], corner[i][0], corner[i][1], z, 0, 0, -1, uv[0], uv[1]);
  }
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  return GrGeosetCreate(4, GR_BUILD_FVF, v, 6, indices, 0);
}

HGrModel GrBuildQuadModel(const float rect[4], float z, uint32_t texCoordMode,
                          HGrMaterial material) {
  return ModelOf(GrBuildQuadGeoset(rect, z, texCoordMode), material);
}

HGrModel GrBuildDiscModel(const float centre[3], float radius, uint32_t segments,
                          uint32_t texCoordMode, HGrMaterial material) {
  ASSERT_MSG(segments >= 3, "rings >= 3");
  // Stands apart from the assert, so that a low count yields null before n is used for sizes and
  // divisions.
  if (segments < 3)
    return nullptr;
  ASSERT_MSG(HandleGetObject(material, GR_MATERIAL_KEY), "materialPtr");
  const bool texSpace = texCoordMode == GR_BUILD_TEXCOORD_TEXTURE;
  const uint32_t n = segments;
  // One centre and n rim points. The largest index is n, which has to fit in 16 bits, so n may be
  // at most 65535.
  TArray<GrBuildVertex> v(n + 1);
  TArray<uint16_t> indices(3 * n);
  v.SetCount(n + 1);
  indices.SetCount(3 * n);
  SetVertex(&v[0], centre[0], centre[1], centre[2], 0, 0, -1, texSpace ? 0.5f : 0,
            texSpace ? 0.5f : 0);
  const float step = TWO_PI / (float)n;
  float theta = 0;
  // Adding up the angle gathers rounding error, but the fan closes by returning to vertex 1 rather
  // than by a repeated point, so no gap can open.
  for (uint32_t i = 0; i < n; ++i, theta += step) {
    const float c = cosf(theta), s = sinf(theta);
    // In texture space the sine is subtracted because v grows downwards: a quarter turn gives
    // (0.5, 0). Otherwise the coordinate is the unit direction, whatever the radius.
    SetVertex(&v[i + 1], centre[0] + radius * c, centre[1] + radius * s, centre[2], 0, 0, -1,
              texSpace ? 0.5f + 0.5f * c : c, texSpace ? 0.5f - 0.5f * s : s);
  }
  for (uint32_t k = 1; k <= n; ++k) {
    uint16_t *tri = &indices[3 * (k - 1)];
    tri[0] = 0;
    // The next rim point, wrapping at the end: with n = 4, k = 4 gives 1. Naming it before the
    // current point turns the triangle towards -z.
    tri[1] = (uint16_t)(k % n + 1);
    tri[2] = (uint16_t)k;
  }
  return ModelOf(GrGeosetCreate(n + 1, GR_BUILD_FVF, v.Ptr(), 3 * n, indices.Ptr(), 0), material);
}

// Caps and side repeat the rim positions because their normals differ. Each rim has n + 1 points,
// since the seam needs both u = 0 and u = 1 at one place.
HGrGeoset GrBuildRingGeoset(const float centre[2], float radius, const float zRange[2],
                            uint32_t segments) {
  ASSERT_MSG(segments >= 3, "rings >= 3");
  if (segments < 3)
    return nullptr;
  const uint32_t n = segments;
  const float cx = centre[0], cy = centre[1], z0 = zRange[0], z1 = zRange[1];
  // The absolute height keeps L between 0 and 0.5 even when zRange runs downwards. With no height
  // both rims fall at v = 0.5; with radius 0 and some height they reach 1 and 0.
  const float h = fabsf(z1 - z0);
  // The rims sit where a sphere seen from the side would put them in v.
  const float L = atan2f(h * 0.5f, radius) / 3.14159265f;
  // Layout: top centre at 0, top rim from 1, bottom centre at n + 2, bottom rim from n + 3, then
  // the side from 2n + 4 as pairs of z1 and z0 points. The last index, 4n + 5, has to fit in 16
  // bits, which limits n to 16382.
  TArray<GrBuildVertex> v(4 * n + 6);
  TArray<uint16_t> idx(12 * n);
  v.SetCount(4 * n + 6);
  idx.SetCount(12 * n);
  SetVertex(&v[0], cx, cy, z1, 0, 0, 1, 0.5f, 1);
  SetVertex(&v[n + 2], cx, cy, z0, 0, 0, -1, 0.5f, 0);
  for (uint32_t i = 0; i <= n; ++i) {
    // The last point repeats the first exactly so that the seam closes.
    const float theta = i == n ? 0 : (float)i * TWO_PI / (float)n;
    const float c = cosf(theta), s = sinf(theta);
    const float x = cx + radius * c, y = cy + radius * s, u = (float)i / (float)n;
    SetVertex(&v[1 + i], x, y, z1, 0, 0, 1, u, 0.5f + L);
    SetVertex(&v[n + 3 + i], x, y, z0, 0, 0, -1, u, 0.5f - L);
    SetVertex(&v[2 * n + 4 + 2 * i], x, y, z1, c, s, 0, u, 0.5f + L);
    SetVertex(&v[2 * n + 5 + 2 * i], x, y, z0, c, s, 0, u, 0.5f - L);
  }
  uint16_t *p = idx.Ptr();
  // No wrap is needed as in the disc: the last triangle ends at vertex n + 1, the repeated first
  // point.
  for (uint32_t j = 0; j < n; ++j) {
    *p++ = 0;
    *p++ = (uint16_t)(j + 1);
    *p++ = (uint16_t)(j + 2);
  }
  // The later rim point comes first, so this cap faces -z: with n = 5 the first triangle is 7, 9,
  // 8.
  for (uint32_t k = 0; k < n; ++k) {
    *p++ = (uint16_t)(n + 2);
    *p++ = (uint16_t)(n + 4 + k);
    *p++ = (uint16_t)(n + 3 + k);
  }
  for (uint32_t k = 0; k < n; ++k) {
    // The z1 vertex of pair k. The quad spans this pair and the next; for k = n - 1 it ends at 4n
    // + 5, the last vertex.
    const uint16_t r = (uint16_t)(2 * n + 4 + 2 * k);
    const uint16_t tri[6] = {r, (uint16_t)(r + 1), (uint16_t)(r + 2),
                             (uint16_t)(r + 2), (uint16_t)(r + 1), (uint16_t)(r + 3)};
    memcpy(p, tri, sizeof tri);
    p += 6;
  }
  return GrGeosetCreate(4 * n + 6, GR_BUILD_FVF, v.Ptr(), 12 * n, idx.Ptr(), 0);
}

HGrModel GrBuildRingModel(const float centre[2], float radius, const float zRange[2],
                          uint32_t segments, HGrMaterial material) {
  return ModelOf(GrBuildRingGeoset(centre, radius, zRange, segments), material);
}

//============================================================================
// Solid colours
//============================================================================

void GrBuildSolidBlock(uint32_t color, uint32_t *format, uint8_t block[16]) {
  const uint32_t alpha = color >> 24;
  uint32_t words[2];
  if (alpha == 0) {
    // Three-colour mode with every index 3: transparent black.
    *format = GR_FORMAT_DXT1;
    // Equal end points select three-colour mode in DXT1, where index 3 is transparent black, so
    // the colour's own red, green and blue are dropped. Bytes 8 to 15 are left unwritten.
    memset(block, 0xFF, 8);
  } else if (alpha == 0xFF) {
    *format = GR_FORMAT_DXT1;
    ImgDxtEncodeSolidColor(words, color, true);
    // Block words are stored low byte first, whatever the host's order.
    BytePutLe32(block, words[0]);
    BytePutLe32(block + 4, words[1]);
  } else {
    // Both end alphas equal and every index 0; the colour half must stay in
    // four-colour mode, which DXT5 requires.
    *format = GR_FORMAT_DXT5;
    // Clears the six bytes of alpha indices, so every texel takes the first end alpha exactly. For
    // alpha 0x80 the half reads 80 80 and six zeros.
    memset(block, 0, 8);
    block[0] = (uint8_t)alpha;
    block[1] = (uint8_t)alpha;
    ImgDxtEncodeSolidColor(words, color, false);
    BytePutLe32(block + 8, words[0]);
    BytePutLe32(block + 12, words[1]);
  }
}

HGrTexture GrBuildSolidTexture(uint32_t color) {
  return GrBuildSolidTextureEx(color, 0);
}

HGrTexture GrBuildSolidTextureEx(uint32_t color, uint32_t textureFlags) {
  uint32_t format;
  uint8_t block[16];
  GrBuildSolidBlock(color, &format, block);
  // 4 x 4, 2 x 2 and 1 x 1 each take one whole block.
  void *const levels[SOLID_LEVELS] = {block, block, block};
  return GrTextureCreate(levels, format, Coord2u(4, 4), SOLID_LEVELS, textureFlags);
}

HGrTextureCube GrBuildSolidTextureCube(uint32_t color, uint32_t textureFlags) {
  uint32_t format;
  uint8_t block[16];
  GrBuildSolidBlock(color, &format, block);
  void *levels[SOLID_LEVELS] = {block, block, block};
  // All six faces point at one level table and every level at one block, so 16 bytes describe all
  // 18 images.
  void **faces[6] = {levels, levels, levels, levels, levels, levels};
  return GrTextureCubeCreate(faces, format, Coord2u(4, 4), SOLID_LEVELS, textureFlags);
}

HGrMaterial GrBuildSolidMaterialDefault(uint32_t color) {
  return GrBuildSolidMaterial(color, 0, 0);
}

HGrMaterial GrBuildSolidMaterial(uint32_t color, uint32_t materialFlags, uint32_t textureFlags) {
  HGrTexture texture = GrBuildSolidTextureEx(color, textureFlags);
  // Anything less than opaque blends by the texture's alpha.
  const uint32_t op = (color >> 24) == 0xFF ? 0 : 7;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, materialFlags, 0);
  // The material now keeps the texture alive, so closing this handle lets the two go together.
  HandleClose(texture);
  return material;
}
