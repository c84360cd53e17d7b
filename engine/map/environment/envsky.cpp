/*
 * Builds the sky's models once, on the first update, then changes their materials, constants and
 * transforms from frame to frame. Weights arrive through EnvSkyAddWeight and EnvSkyNormalize;
 * EnvSkyUpdate cuts them to two layers, rebuilds materials when the choice of layers changes and
 * advances the cloud scroll; EnvSkyBuildRenderList then hands the models over. m_useShaders, fixed
 * at creation, decides whether blending and scroll travel as shader constants or as model colour
 * and texture transform. Up is negative z. EnvSky owns the handles it stores until EnvSkyDestruct
 * closes them.
 */
#include "engine/map/environment/envsky.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr uint32_t SKY_LAYER = 4;
// A vertex is 24 bytes: 12 of position, 4 of colour, 8 of texture coordinates. PutVertex writes
// that as six words and ModelOf divides by six to count vertices, so the three must change
// together.
constexpr uint32_t SKY_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;  // 0x109
constexpr uint32_t SKY_RINGS = 11, SKY_RING_VERTICES = 24;
constexpr uint32_t CAP_PROGRAMS = 0x200;


// The dome's profile from the horizon up: h is height and s width, both as fractions of the
// radius, and v is the texture row. The first six rings form a straight wall at full width up to h
// = 1; the rest stay at that height and shrink to a point at the centre.
const struct {
  float h, s, v;
} s_rings[SKY_RINGS] = {
    {0, 1, 1},        {0.03125f, 1, 0.96875f}, {0.0625f, 1, 0.9375f},      {0.125f, 1, 0.875f},
    {0.25f, 1, 0.75f}, {1, 1, 0.25f},          {1, 0.5f, 0.125f},          {1, 0.25f, 0.0625f},
    {1, 0.125f, 0.03125f}, {1, 0.0625f, 0.015625f}, {1, 0, 0.001953f},
};

// Slots are filled by counting up from the first enumerator of each group, so the order of the
// blob enumerators matters: pixel slots 0 and 1 are the dome's, 2 and 3 the upper dome's; vertex
// slot 0 is the upper dome's, 1 the dome's.
EnvSkyBuiltins OwnBuiltins() {
  EnvSkyBuiltins b = {};
  for (uint32_t i = 0; i < SKY_PIXEL_PROGRAMS; ++i) {
    EnvSkyBlob blob = EnvSkyBuiltinBlob(SKY_BLOB_PIXEL_DOME1 + i);
    b.pixel[i] = blob.data, b.pixelBytes[i] = blob.bytes;
  }
  for (uint32_t i = 0; i < SKY_VERTEX_PROGRAMS; ++i) {
    EnvSkyBlob blob = EnvSkyBuiltinBlob(SKY_BLOB_VERTEX_UPPER + i);
    b.vertex[i] = blob.data, b.vertexBytes[i] = blob.bytes;
  }
  for (uint32_t n = 0; n < MAX_LAYERS; ++n) {
    EnvSkyBlob dome = EnvSkyBuiltinBlob(SKY_BLOB_MATERIAL_DOME1 + n);
    EnvSkyBlob upper = EnvSkyBuiltinBlob(SKY_BLOB_MATERIAL_UPPER1 + n);
    b.domeMaterial[n] = dome.data, b.domeMaterialBytes[n] = dome.bytes;
    b.upperMaterial[n] = upper.data, b.upperMaterialBytes[n] = upper.bytes;
  }
  return b;
}

// Filled during static initialisation, so EnvSkyBuiltinBlob must be able to answer before main
// runs.
EnvSkyBuiltins s_builtins = OwnBuiltins();

// Looks at the programs alone. Material blocks may be absent, because the code that uses them
// tests for null first.
bool HaveBuiltins() {
  for (uint32_t i = 0; i < SKY_PIXEL_PROGRAMS; ++i)
    if (!s_builtins.pixel[i] || !s_builtins.pixelBytes[i])
      return false;
  for (uint32_t i = 0; i < SKY_VERTEX_PROGRAMS; ++i)
    if (!s_builtins.vertex[i] || !s_builtins.vertexBytes[i])
      return false;
  return true;
}

bool HaveProgramCap() { return (GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS) & CAP_PROGRAMS) != 0; }

void Close(HHandle *handle) {
  HandleCloseSafe(*handle);
  *handle = nullptr;
}

// The device call takes raw words, so the float bits are copied, not converted: 1.0f goes out as
// 0x3f800000.
void SetConst(uint32_t id, float a, float b, float c, float d) {
  const float f[4] = {a, b, c, d};
  uint32_t words[4];
  memcpy(words, f, sizeof words);
  GrDeviceSetShaderConst(nullptr, id, words);
}

void PutVertex(TArray<uint32_t> *out, const float p[3], uint32_t color, float u, float v) {
  uint32_t w[6];
  memcpy(w, p, 12);
  w[3] = color;
  memcpy(&w[4], &u, 4);
  memcpy(&w[5], &v, 4);
  out->Append(w, 6);
}

// Returns null when the geoset or the model cannot be made. The caller still owns its material
// handle and closes it. With flags 0, as for the sun, the arrays keep their blocks and free them
// themselves.
HGrModel ModelOf(TArray<uint32_t> &vertices, TArray<uint16_t> &indices, uint32_t flags,
                 HGrMaterial material) {
  HGrGeoset geoset = GrGeosetCreate(vertices.Count() / 6, SKY_FVF, vertices.Ptr(), indices.Count(),
                                    indices.Ptr(), flags);
  // Flags 3: the geoset took both blocks.
  if (flags & 3) {
    // Emptying the arrays stops their destructors from freeing blocks they gave away, and lets
    // Create refill the same arrays for the upper dome.
    vertices.m_data = nullptr;
    indices.m_data = nullptr;
    vertices.m_alloc = vertices.m_count = indices.m_alloc = indices.m_count = 0;
  }
  if (!geoset)
    return nullptr;
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleClose(geoset);
  if (model) {
    GrModelSetLayer(model, SKY_LAYER);
    // The model takes its transform from the top of the world stack; the push and pop leave the
    // caller's world transform as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  return model;
}

void Normalise(float v[3]) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int i = 0; i < 3; ++i)
      v[i] /= l;
}

// The way the light travels, within the x-z plane. A quarter turn gives about (0, 0, 1), straight
// down, which puts the sun overhead.
void SunDirection(float sunAngle, float out[3]) {
  out[0] = std::cos(sunAngle);
  out[1] = 0;
  out[2] = std::sin(sunAngle);
}

void BuildSun(EnvSky *sky, const EnvSkyPart &part, float sunAngle) {
  Close(&sky->sun);
  // Stored before the early return, so a sky with no sun texture or a zero size compares as
  // unchanged in the next update instead of coming back here each frame.
  sky->sunSize = part.sunSize;
  sky->sunTexture = part.sunTexture;
  sky->sunAngle = sunAngle;
  if (!part.sunTexture || part.sunSize == 0)
    return;
  float l[3];
  SunDirection(sunAngle, l);
  const float d[3] = {-l[0], -l[1], -l[2]};
  // Half the sprite's edge in world units, not scaled by the radius: a sunSize of 0.01 gives 250,
  // a quad 500 across.
  const float h = part.sunSize * 25000.0f;
  float c[3] = {d[0] * sky->radius, d[1] * sky->radius, d[2] * sky->radius};
  float a[3] = {d[1], -d[0], 0};
  // Straight overhead or below there is no side: any horizontal one will do.
  if (a[0] == 0 && a[1] == 0)
    a[0] = 1;
  Normalise(a);
  // With a as the horizontal side, b is the upward direction at right angles to both a and d. For
  // sunAngle 0, d is (-1, 0, 0), a is (0, 1, 0) and b is (0, 0, -1), so the corners with a
  // positive second sign are the top ones and take v = 0.
  float b[3] = {d[0] * d[2], d[1] * d[2], -(d[0] * d[0] + d[1] * d[1])};
  if (b[0] == 0 && b[1] == 0 && b[2] == 0)
    b[1] = 1;
  Normalise(b);
  TArray<uint32_t> vertices(32);
  const float signs[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    float p[3];
    for (int i = 0; i < 3; ++i)
      p[i] = c[i] + signs[k][0] * a[i] * h + signs[k][1] * b[i] * h;
    PutVertex(&vertices, p, 0xffffffff, uv[k][0], uv[k][1]);
  }
  TArray<uint16_t> indices(8);
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  indices.Append(quad, 6);
  HGrTexture texture = GrTextureLoad(part.sunTexture, 0);
  uint32_t op = 7, flags = 0x180;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x1c0, 4);
  HandleCloseSafe(texture);
  sky->sun = ModelOf(vertices, indices, 0, material);
  HandleCloseSafe(material);
}

// n must be 1 or 2. The textures are borrowed and the caller closes the result. The program routes
// come first; a missing block or a material the device rejects falls through to the layered stages
// below.
HGrMaterial BuildDomeMaterial(EnvSky *sky, uint32_t n, const HGrTexture *t1, const HGrTexture *t2) {
  if (sky->m_useShaders) {
    HGrTexture tex[2 * MAX_LAYERS];
    for (uint32_t i = 0; i < n; ++i) {
      // Each layer's two textures sit side by side, so two layers give t1[0], t2[0], t1[1], t2[1],
      // the same order as the four-stage material at the end.
      tex[2 * i] = t1[i];
      tex[2 * i + 1] = t2[i];
    }
    if (!HaveProgramCap()) {
      if (s_builtins.domeMaterial[n - 1])
        return GrMaterialCreateFromData(s_builtins.domeMaterialBytes[n - 1], s_builtins.domeMaterial[n - 1],
                                        2 * n, tex, 0, nullptr, 0xc0);
    } else {
      const uint32_t count = 2 * n;
      const uint32_t flags[4] = {0x300, 0x300, 0x300, 0x300};
      const int32_t arrays[4] = {-1, -1, -1, -1}, transforms[4] = {0, 0, 0, 0};
      const uint32_t pass = 0;
      HGrMaterial m = GrMaterialCreateProgrammed(1, &sky->pixelPrograms[n - 1], &sky->vertexPrograms[1],
                                                 &count, tex, flags, arrays, transforms, &pass, 0xc0, 3);
      if (m && GrDeviceValidateMaterial(nullptr, m))
        return m;
      HandleCloseSafe(m);
    }
  }
  const HGrTexture ph = sky->m_placeHolderTexture;
  // A layer without texture2 carries the placeholder handle, so its stage can be left out. With
  // two layers this is done only when both lack it; otherwise all four stages are used.
  if (n == 1 && t2[0] == ph) {
    uint32_t op = 0, flags = 0x300;
    return GrMaterialCreate(1, t1, &op, &flags, nullptr, nullptr, 0x1c0, 3);
  }
  if (n == 1) {
    const HGrTexture tex[2] = {t1[0], t2[0]};
    const uint32_t ops[2] = {0, 7}, flags[2] = {0x300, 0xb00};
    const int32_t arrays[2] = {0, 0};
    return GrMaterialCreate(2, tex, ops, flags, arrays, nullptr, 0x1c0, 3);
  }
  if (t2[0] == ph && t2[1] == ph) {
    const HGrTexture tex[2] = {t1[0], t1[1]};
    const uint32_t ops[2] = {0, 7}, flags[2] = {0x300, 0x312};
    const int32_t arrays[2] = {0, 0};
    return GrMaterialCreate(2, tex, ops, flags, arrays, nullptr, 0x1c0, 3);
  }
  const HGrTexture tex[4] = {t1[0], t2[0], t1[1], t2[1]};
  const uint32_t ops[4] = {0, 7, 7, 7}, flags[4] = {0x300, 0xb00, 0x312, 0xb12};
  const int32_t arrays[4] = {0, 0, 0, 0}, transforms[4] = {-1, 0, -1, 0};
  return GrMaterialCreate(4, tex, ops, flags, arrays, transforms, 0x1c0, 3);
}

// A negative or out-of-range index selects the global settings, and no environment at all selects
// the defaults.
const EnvSkyPart &SkyOf(Env *env, int32_t index) {
  if (index < 0 || !env || (uint32_t)index >= env->records.Count())
    return env ? env->global.settings.sky : EnvDefaultSettings().sky;
  return env->records[(uint32_t)index]->settings.sky;
}

// Needs one or two selected entries, which EnvSkyUpdate guarantees by trimming first. Each texture
// gathered here, whether loaded or duplicated from the cache or placeholder, is a reference of
// this function's own, and the loop at the end closes it.
void RebuildLayers(EnvSky *sky) {
  uint32_t n = sky->m_selectArray.Count();
  ASSERT_MSG(n, "m_selectArray.Count()");
  ASSERT_MSG(n <= MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
  ASSERT_MSG(sky->m_placeHolderTexture, "m_placeHolderTexture");
  HGrTexture t1[MAX_LAYERS], t2[MAX_LAYERS], t3[MAX_LAYERS];
  sky->hasUpperTexture = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const EnvSkyPart &part = SkyOf(sky->m_env, sky->m_selectArray[i].index);
    t1[i] = nullptr;
    if (part.texture1)
      for (uint32_t c = 0; c < sky->cache.Count(); ++c)
        if (StrCmp(sky->cache[c].name, part.texture1) == 0) {
          t1[i] = HandleDuplicate(sky->cache[c].texture);
          break;
        }
    if (!t1[i])
      t1[i] = part.texture1 ? GrTextureLoad(part.texture1, 0) : HandleDuplicate(sky->m_placeHolderTexture);
    t2[i] = part.texture2 ? GrTextureLoad(part.texture2, 0) : HandleDuplicate(sky->m_placeHolderTexture);
    t3[i] = part.texture3 ? GrTextureLoad(part.texture3, 0) : HandleDuplicate(sky->m_placeHolderTexture);
    if (part.texture3)
      sky->hasUpperTexture = 1;
  }
  // Placeholders compare as equal handles in the material choice.
  HGrTexture c2[MAX_LAYERS];
  // c2 only borrows handles: t2 holds the references that are closed later, so c2 must not be
  // closed as well.
  for (uint32_t i = 0; i < n; ++i)
    c2[i] = SkyOf(sky->m_env, sky->m_selectArray[i].index).texture2 ? t2[i] : sky->m_placeHolderTexture;
  HGrMaterial dome = BuildDomeMaterial(sky, n, t1, c2);
  // When no material could be made, the model keeps the one it already has.
  if (dome && sky->dome)
    GrModelSetMaterial(sky->dome, dome);
  if (sky->upperDome) {
    ASSERT_MSG(sky->m_useShaders, "m_useShaders");
    HGrMaterial upper = nullptr;
    if (!HaveProgramCap()) {
      if (s_builtins.upperMaterial[n - 1])
        upper = GrMaterialCreateFromData(s_builtins.upperMaterialBytes[n - 1], s_builtins.upperMaterial[n - 1],
                                         n, t3, 0, nullptr, 0x1c1);
    } else {
      const uint32_t flags[2] = {0x300, 0x300};
      const int32_t arrays[2] = {-1, -1}, transforms[2] = {0, 0};
      const uint32_t pass = 0xb;
      // Pixel slots 2 and 3 are the one-layer and two-layer programs of the upper dome.
      upper = GrMaterialCreateProgrammed(1, &sky->pixelPrograms[n == 1 ? 2 : 3], &sky->vertexPrograms[0],
                                         &n, t3, flags, arrays, transforms, &pass, 0x1c1, 7);
    }
    if (upper)
      GrModelSetMaterial(sky->upperDome, upper);
    HandleCloseSafe(upper);
  }
  HandleCloseSafe(dome);
  for (uint32_t i = 0; i < n; ++i) {
    HandleCloseSafe(t1[i]);
    HandleCloseSafe(t2[i]);
    HandleCloseSafe(t3[i]);
  }
}

// The order counts: the placeholder and m_useShaders must be set before any texture is cached,
// because EnvSkyCacheTexture reads both.
void Create(EnvSky *sky, const EnvSettings *settings) {
  sky->radius = sky->m_farDist;
  sky->created = 1;
  sky->m_placeHolderTexture = GrBuildSolidTexture(0);
  uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS);
  // Without our built-in programs a capable device draws the layered way.
  sky->m_useShaders = (caps & 0x8000) && (caps & 0x800000) && HaveBuiltins();
  TArray<uint32_t> vertices(1024);
  TArray<uint16_t> indices(1024);
  EnvSkyBuildDome(sky->radius, &vertices, &indices);
  // Black covers the models only until RebuildLayers sets the layer materials.
  HGrMaterial solid = GrBuildSolidMaterial(0, 0, 0);
  sky->dome = ModelOf(vertices, indices, 3, solid);
  if (sky->m_useShaders) {
    // EnvSkyBuildDome appends vertices but numbers its indices from zero, so it needs the empty
    // arrays that ModelOf left behind.
    EnvSkyBuildDome(sky->radius, &vertices, &indices);
    sky->upperDome = ModelOf(vertices, indices, 3, solid);
    for (uint32_t i = 0; i < SKY_PIXEL_PROGRAMS; ++i)
      sky->pixelPrograms[i] = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, s_builtins.pixelBytes[i],
                                                      s_builtins.pixel[i], SKY_PROGRAM_CONSTANT_COUNT,
                                                      SKY_PROGRAM_CONSTANTS);
    for (uint32_t i = 0; i < SKY_VERTEX_PROGRAMS; ++i)
      sky->vertexPrograms[i] = GrMaterialProgramCreate(GR_PROGRAM_VERTEX, s_builtins.vertexBytes[i],
                                                       s_builtins.vertex[i], SKY_PROGRAM_CONSTANT_COUNT,
                                                       SKY_PROGRAM_CONSTANTS);
    sky->skyBlendWeights0 = GrMatConstGetId("skyBlendWeights0");
    sky->skyBlendWeights1 = GrMatConstGetId("skyBlendWeights1");
    sky->skyCloudScroll1 = GrMatConstGetId("skyCloudScroll1");
    sky->skyCloudScroll2 = GrMatConstGetId("skyCloudScroll2");
    sky->skyHazeScale = GrMatConstGetId("skyHazeScale");
  }
  HandleCloseSafe(solid);
  BuildSun(sky, settings->sky, settings->sunAngle);
  if (Env *env = sky->m_env) {
    // Loads texture1 of the global sky and of each record that has a sky part, so a later change
    // of layers finds it in the cache. texture2 and texture3 are loaded at each rebuild.
    EnvSkyCacheTexture(sky, env->global.settings.sky.texture1);
    for (uint32_t i = 0; i < env->records.Count(); ++i)
      if (env->records[i]->settings.partFlags & ENV_PART_SKY)
        EnvSkyCacheTexture(sky, env->records[i]->settings.sky.texture1);
  }
}

}  // namespace

void EnvSkyConstruct(EnvSky *sky) {
  // Marks the layers as not built, which makes the first update build them.
  sky->selection = -2;
  sky->hasUpperTexture = 1;
  sky->scroll1 = 0;
  // A quarter turn, so the upper clouds start 0.25 of a texture width ahead of the lower ones.
  sky->scroll2 = 1.5707964f;
}

void EnvSkyDestruct(EnvSky *sky) {
  Close(&sky->dome);
  Close(&sky->upperDome);
  Close(&sky->sun);
  Close(&sky->m_placeHolderTexture);
  for (HGrMaterialProgram &p : sky->pixelPrograms)
    Close(&p);
  for (HGrMaterialProgram &p : sky->vertexPrograms)
    Close(&p);
  for (uint32_t i = 0; i < sky->cache.Count(); ++i)
    HandleCloseSafe(sky->cache[i].texture);
  sky->cache.Clear();
  sky->m_selectArray.Clear();
}

void EnvSkyAddWeight(EnvSky *sky, int32_t index, float weight) {
  for (uint32_t i = 0; i < sky->m_selectArray.Count(); ++i)
    if (sky->m_selectArray[i].index == index) {
      sky->m_selectArray[i].weight += weight;
      return;
    }
  sky->m_selectArray.Add(EnvListEntry{index, weight});
}

// total must not be zero. Weights 1 and 3 with a total of 4 become 0.25 and 0.75.
void EnvSkyNormalize(EnvSky *sky, float total) {
  float k = 1.0f / total;
  for (uint32_t i = 0; i < sky->m_selectArray.Count(); ++i)
    sky->m_selectArray[i].weight *= k;
}

// Makes the next update rebuild the layers even if the same skies are selected, as is needed when
// their textures have changed.
void EnvSkyInvalidate(EnvSky *sky) { sky->selection = -2; }

// Does nothing for a null or already cached name. The entry keeps the pointer, not a copy of the
// text, so the name must outlive the cache.
void EnvSkyCacheTexture(EnvSky *sky, const char16_t *name) {
  if (!name)
    return;
  for (uint32_t i = 0; i < sky->cache.Count(); ++i)
    if (StrCmp(sky->cache[i].name, name) == 0)
      return;
  HGrTexture texture = nullptr;
  if (sky->m_useShaders) {
    texture = GrTextureLoad(name, 0);
  } else {
    void **bits = nullptr;
    void *palette = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    if (GrImageLoad(name, &bits, &palette, &format, &dims, &levels)) {
      // The layered route stores the image as RGB565, which has no alpha. The texture takes over
      // the new block, so it is freed here only if creation fails.
      void **rgb = GrImageAlloc(GR_FORMAT_RGB565, dims, levels, nullptr);
      GrImageBlt(rgb, nullptr, GR_FORMAT_RGB565, bits, palette, format, dims, levels, 0);
      GrImageFree(bits);
      texture = GrTextureCreate(rgb, GR_FORMAT_RGB565, dims, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
      if (!texture)
        GrImageFree(rgb);
    }
    // A failed load is cached as the placeholder, so the file is not tried again.
    if (!texture)
      texture = HandleDuplicate(sky->m_placeHolderTexture);
  }
  sky->cache.Add(EnvSkyCacheEntry{name, texture});
}

// Expects weights in the select list already. Creation comes first, then the sun, then the
// trimming of the list, since RebuildLayers accepts no more than two entries.
void EnvSkyUpdate(EnvSky *sky, float dt, Env *env, const EnvSettings *newSettings) {
  if (!sky->created) {
    ASSERT_MSG(sky->m_farDist != 0, "m_farDist != 0");
    Create(sky, newSettings);
  }
  const EnvSkyPart &next = newSettings->sky;
  // Texture names are compared by pointer, so equal text at another address also rebuilds the sun.
  // After Create on this same call nothing differs.
  if (next.sunSize != sky->sunSize || next.sunTexture != sky->sunTexture ||
      newSettings->sunAngle != sky->sunAngle)
    BuildSun(sky, next, newSettings->sunAngle);

  TArray<EnvListEntry> &select = sky->m_selectArray;
  ASSERT_MSG(select.Count(), "m_selectArray.Count()");
  if (select.Count() > 1)
    EnvSortByWeight(select.Ptr(), (int32_t)select.Count());
  if (select.Count() > 2) {
    // Keeps the first two of the sorted entries and scales them back to a sum of one: 0.5 and 0.3
    // become 0.625 and 0.375.
    select.SetCount(2);
    float total = select[0].weight + select[1].weight;
    select[0].weight /= total;
    select[1].weight /= total;
  }
  // Packs the chosen indices in order, eight bits apart: 3 then 5 gives 3 << 8 | 5 = 773, while 5
  // then 3 gives 1283 and a rebuild. Weights are left out, so a moving cross-fade alone does not
  // reload textures.
  int32_t signature = 0;
  for (uint32_t i = 0; i < select.Count(); ++i)
    signature = (int32_t)((uint32_t)signature << 8 | (uint32_t)select[i].index);
  if (signature != sky->selection) {
    RebuildLayers(sky);
    sky->selection = signature;
  }
  if (select.Count() == 2) {
    if (sky->m_useShaders) {
      SetConst(sky->skyBlendWeights0, 0, 0, 0, select[0].weight);
      SetConst(sky->skyBlendWeights1, 0, 0, 0, select[1].weight);
    } else if (sky->dome) {
      // The first layer's weight must lie in 0 to 1. A weight of 0.75 gives 255 - 191 = 64, so the
      // dome's colour becomes 0x40404040, the second layer's share in all four channels.
      uint32_t b = 255 - (uint32_t)std::floor(select[0].weight * 255.0f);
      uint32_t color = b << 24 | b << 16 | b << 8 | b;
      GrModelSetColor(sky->dome, &color);
    }
  }
  const EnvSkyPart &current = env ? env->current.sky : next;
  // The scroll builds up in radians at a 32nd of the set speed: speed 1 over a total dt of 32 adds
  // 1, which moves the texture by about 0.159 of its width.
  sky->scroll1 += current.scrollSpeed1 * dt * 0.03125f;
  sky->scroll2 += current.scrollSpeed2 * dt * 0.03125f;
}

// Adds nothing before the first update has made the dome. The list receives the sky's own handles
// without duplicates, so it must not be used after the sky is destroyed.
void EnvSkyBuildRenderList(EnvSky *sky, const EnvSkyPart *currentSky, TArray<HGrModel> *list) {
  if (!sky->dome)
    return;
  if (sky->m_useShaders) {
    // The shader gets the inverse square of the scale, 4 for a hazeScale of 0.5; zero would divide
    // by zero, so a very large number takes its place.
    float h = currentSky->hazeScale == 0 ? 100000000.0f : 1.0f / (currentSky->hazeScale * currentSky->hazeScale);
    SetConst(sky->skyHazeScale, h, -currentSky->hazeBias, 0, 0);
  }
  // Only the fraction of a turn is kept, which holds the offset small however long the clouds have
  // run.
  float u1 = std::fmod(sky->scroll1 / TWO_PI, 1.0f);
  if (sky->m_useShaders) {
    SetConst(sky->skyCloudScroll1, u1, 0, 0, 0);
    if (sky->upperDome)
      SetConst(sky->skyCloudScroll2, std::fmod(sky->scroll2 / TWO_PI, 1.0f), 0, 0, 0);
  } else {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    const float t[3] = {u1, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, t);
    GrModelSetTextureTransform(sky->dome, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }
  list->Add(sky->dome);
  if (sky->upperDome && sky->hasUpperTexture) {
    // Both domes are built with the same radius, so the cap keeps the upper one inside: a scale of
    // 1 is cut to 0.95 and gives 0.975 of the radius, while 0 gives half.
    float s = currentSky->upperDomeScale < 0.95f ? currentSky->upperDomeScale : 0.95f;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 0.5f + 0.5f * s);
    GrModelSetTransform(sky->upperDome, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    list->Add(sky->upperDome);
  }
  if (sky->sun)
    list->Add(sky->sun);
}

void EnvSkyBuildDome(float radius, TArray<uint32_t> *vertices, TArray<uint16_t> *indices) {
  for (uint32_t k = 0; k < SKY_RINGS; ++k) {
    const float v = s_rings[k].v;
    // The colour brightens from horizon to top: v = 1 gives 0, raised to 1, v = 0.25 gives 143 and
    // the last ring 254.
    float g = (1 - v) * (1 - v) * 255.0f;
    uint32_t grey = (uint32_t)(g > 1 ? g : 1);
    uint32_t color = 0xff000000 | grey << 16 | grey << 8 | grey;
    for (uint32_t i = 0; i < SKY_RING_VERTICES; ++i) {
      // 24 vertices span 23 segments, so the last one sits on the first but has u = 0 instead of
      // 1. Without this seam the texture would run backwards across the final segment.
      float angle = TWO_PI * (float)i / 23.0f;
      const float p[3] = {s_rings[k].s * radius * std::cos(angle), s_rings[k].s * radius * std::sin(angle),
                          -s_rings[k].h * radius};
      PutVertex(vertices, p, color, 1.0f - (float)i / 23.0f, v);
    }
  }
  for (uint32_t k = 0; k + 1 < SKY_RINGS; ++k)
    for (uint32_t i = 0; i < 23; ++i) {
      // The first cell joins vertices 0, 1, 24 and 25. Both triangles use the same winding, which
      // must stay the same over the whole dome.
      uint16_t a = (uint16_t)(24 * k + i), b = a + 1, c = a + 24, d = b + 24;
      const uint16_t t[6] = {a, d, b, a, c, d};
      indices->Append(t, 6);
    }
}

// Copies the table but not the blocks it points to, which must stay alive while in use. Programs
// are read only in Create, so an existing sky keeps its own; material blocks are read at each
// rebuild.
void EnvSkySetBuiltins(const EnvSkyBuiltins *builtins) {
  s_builtins = builtins ? *builtins : OwnBuiltins();
}
