/*
 * Draws a map's water as a flat disc model, optionally with a reflection rendered into a texture.
 * MapWaterUpdate is the frame's entry: it moves the surface with three sine waves, has Prepare
 * choose one of five techniques and build its textures, materials and model, then has Apply write
 * transforms, colours and shader constants to the model. MapWaterRenderReflection and
 * MapWaterBuildRenderList use what that update left behind. The texture setters drop the built
 * resources, and the next update makes them anew. Scroll offsets, noise frame and wave phases are
 * shared by all water objects, so an update of one advances them for the others too.
 */
#include "engine/map/mapwater.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/environment/env.h"

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr uint32_t WATER_LAYER = 7;
constexpr uint32_t WATER_SORT = 5;
// With the centre this makes 1 + 16 * 24 = 385 vertices, which 16-bit indices can reach.
// MapWaterDiscGeometry also has the derived numbers 15, 23 and 24 written out, so a change here
// must be carried through there.
constexpr uint32_t RINGS = 16, RING_VERTICES = 24;

// Device capability bits.
constexpr uint32_t CAP_PROGRAMS = 0x200;
// Without this bit Prepare leaves only technique 0.
constexpr uint32_t CAP_MULTIPASS = 0x80000;
// Techniques 3 and 4 need this bit and the next one together.
constexpr uint32_t CAP_BUMP = 0x8000;
constexpr uint32_t CAP_BUMP_LUMINANCE = 0x800000;

// Resources per technique.
struct TechniqueUse {
  // Tells Prepare which textures to keep once a technique is chosen, and Apply which updates to
  // make. The pattern texture has no flag because all five techniques use it.
  bool target, absorption, noise, perturbation, fresnel, specular, constants;
};
// Indexed by technique, so WATER_TECHNIQUE_NONE must be ruled out before a lookup. The last two
// rows need no absorption texture, as they get that colour as a shader constant.
constexpr TechniqueUse s_use[WATER_TECHNIQUES] = {
    {false, false, false, false, false, false, false},
    {true, true, true, false, false, false, false},
    {true, true, false, true, false, false, false},
    {true, false, false, true, true, false, true},
    {true, false, false, true, true, true, true},
};

// Stores only the blobs' pointers and sizes, not their contents.
MapWaterBuiltins OwnBuiltins() {
  MapWaterBuiltins b = {};
  for (uint32_t i = 0; i < WATER_PROGRAMS; ++i) {
    MapWaterBlob blob = MapWaterBuiltinBlob(i);
    b.program[i] = blob.data, b.programBytes[i] = blob.bytes;
  }
  MapWaterBlob material = MapWaterBuiltinBlob(WATER_BLOB_MATERIAL);
  b.material = material.data, b.materialBytes = material.bytes;
  return b;
}

// Filled during static initialisation, so MapWaterBuiltinBlob has to work before main starts.
MapWaterBuiltins s_builtins = OwnBuiltins();

// Module state shared by every water object.
float s_scroll1[2], s_scroll2[2];
// Runs through [0, 32); its whole part is the noise frame to show.
float s_noisePhase;
// The frame last put on a model, kept so that Apply changes the material only when the frame
// changes.
uint32_t s_noiseFrame;
// Angles in radians, advanced by MapWaterUpdate in elements 1 to 3.
float s_wavePhase[4];

// One gap among the programs makes the whole set count as missing, and Prepare then creates none
// of them. The material blob is not tested here, since BuildShaderMaterial checks it where it is
// needed.
bool HaveBuiltins() {
  for (uint32_t i = 0; i < WATER_PROGRAMS; ++i)
    if (!s_builtins.program[i] || !s_builtins.programBytes[i])
      return false;
  return true;
}

// Clearing the handle matters as much as closing it: the code here tests handles against null to
// see what still has to be built, and may close the same member again later.
void Close(HHandle *handle) {
  HandleCloseSafe(*handle);
  *handle = nullptr;
}

// Keeps the terminator with the name. A null or empty name leaves the array empty, which Prepare
// takes as the sign to use a generated texture.
void SetName(TArray<char16_t> *array, const char16_t *name) {
  array->Clear();
  if (!name || !name[0])
    return;
  uint32_t n = 0;
  while (name[n])
    ++n;
  array->Append(name, n + 1);
}

// Packs bytes stored as blue, green, red, alpha into one word with alpha on top: {0x10, 0x20,
// 0x30, 0xff} gives 0xff302010.
uint32_t Bgra(const uint8_t c[4]) {
  return (uint32_t)c[3] << 24 | (uint32_t)c[2] << 16 | (uint32_t)c[1] << 8 | c[0];
}

void ReleaseMaterials(MapWater *water) {
  for (HGrMaterial &m : water->m_material)
    Close(&m);
}

void ReleaseTextures(MapWater *water) {
  Close(&water->absorptionTexture);
  Close(&water->m_textureFresnel);
  for (HGrTexture &t : water->m_textureNoise)
    Close(&t);
  Close(&water->m_texturePattern);
  Close(&water->m_texturePerturbation);
  Close(&water->m_textureSpecular);
  Close(&water->reflectTarget);
  water->reflectWidth = water->reflectHeight = 0;
}

// Halves both sides, holding each at 1, until both are 1. For 256 x 4 the width decides: 256, 128
// and so on down to 1 make 9 levels.
uint32_t LevelCount(uint32_t w, uint32_t h) {
  uint32_t n = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    ++n;
  }
  return n;
}

// A full mip chain of one-byte-per-texel (or two for bpp 2) levels, filled
// level by level.
template <class Fill>
HGrTexture BuildChain(uint32_t format, uint32_t w, uint32_t h, uint32_t bpp, Fill fill) {
  uint32_t levels = LevelCount(w, h);
  TArray<uint8_t> bytes(1024);
  TArray<uint32_t> offsets(16);
  uint32_t lw = w, lh = h;
  for (uint32_t l = 0; l < levels; ++l) {
    // Offsets are kept instead of pointers because a later Grow may move the block.
    offsets.Add(bytes.Count());
    uint8_t *p = bytes.Grow(lw * lh * bpp);
    // Levels are filled once each, largest first. The perturbation filler relies on this order to
    // fade its scale from level to level.
    fill(l, lw, lh, p);
    lw = lw > 1 ? lw / 2 : 1;
    lh = lh > 1 ? lh / 2 : 1;
  }
  // Room for 16 levels, which limits a side to 32768 texels; the 256-texel chains built here use
  // 9. The pointers are taken only now that the array has stopped growing.
  void *bits[16];
  for (uint32_t l = 0; l < levels; ++l)
    bits[l] = bytes.Ptr() + offsets[l];
  return GrTextureCreate(bits, format, Coord2u{w, h}, levels, 0);
}

// The first call keeps the new solid texture. Later calls copy the colour into the existing one,
// so that materials built with that texture show the change without being rebuilt.
void UpdateAbsorptionTexture(MapWater *water) {
  HGrTexture texture = GrBuildSolidTextureEx(Bgra(water->absorptionColor), GR_TEXTURE_ENABLE_MODIFICATION);
  if (!water->absorptionTexture) {
    water->absorptionTexture = texture;
    return;
  }
  GrTextureBltAll(water->absorptionTexture, Coord2u{0, 0}, texture, 0);
  HandleCloseSafe(texture);
}

// Transform 0 refers to the model's texture transform slots, which Apply fills: 0 for the pattern,
// 1 for the reflection, 2 for noise or perturbation and 3 for the highlight. The transform arrays
// of the other builders use the same numbers, so both sides must change together.
void BuildBasicMaterial(MapWater *water) {
  Close(&water->m_material[0]);
  uint32_t op = 8, flags = 0xe12;
  int32_t array = -1, transform = 0;
  water->m_material[0] = GrMaterialCreate(1, &water->m_texturePattern, &op, &flags, &array,
                                          &transform, 0, WATER_SORT);
}

// Makes the material for one noise frame. The frames differ only in their last texture, and Apply
// animates the water by swapping these materials.
void BuildNoiseMaterial(MapWater *water, uint32_t frame) {
  Close(&water->m_material[frame]);
  // Splits the four textures into two passes of two: reflection with absorption, then pattern with
  // noise.
  const uint32_t ops[2] = {7, 7}, counts[2] = {2, 2};
  const HGrTexture tex[4] = {water->reflectTarget, water->absorptionTexture,
                             water->m_texturePattern, water->m_textureNoise[frame]};
  const uint32_t args[4] = {9, 3, 0x109, 9}, colorOp[4] = {0, 0xd, 0xd, 0xe},
                 alphaOp[4] = {0, 0, 0, 0}, flags[4] = {0x1980, 0x600, 0xe00, 0xe00};
  const int32_t arrays[4] = {-1, -2, -1, -1}, transforms[4] = {1, -1, 0, 2};
  water->m_material[frame] = GrMaterialCreatePasses(2, ops, counts, 4, tex, args, colorOp, alphaOp,
                                                    flags, arrays, transforms, 0, WATER_SORT);
}

void BuildPerturbedMaterial(MapWater *water) {
  Close(&water->m_material[0]);
  // The first pass takes three textures and the second two. Both begin with the perturbation
  // texture, which therefore appears twice in the list.
  const uint32_t ops[2] = {7, 7}, counts[2] = {3, 2};
  const HGrTexture tex[5] = {water->m_texturePerturbation, water->reflectTarget,
                             water->absorptionTexture, water->m_texturePerturbation,
                             water->m_texturePattern};
  const uint32_t args[5] = {9, 9, 3, 1, 0x303}, colorOp[5] = {0x17, 0, 0xd, 0x17, 0xd},
                 alphaOp[5] = {0x10, 0, 0, 0x10, 0xd},
                 flags[5] = {0xe00, 0x1980, 0x600, 0xe00, 0xe00};
  const int32_t arrays[5] = {-1, -1, -2, -1, -1}, transforms[5] = {2, 1, -1, 2, 0};
  water->m_material[0] = GrMaterialCreatePasses(2, ops, counts, 5, tex, args, colorOp, alphaOp,
                                                flags, arrays, transforms, 0, WATER_SORT);
}

// Techniques 3 and 4; none without the built-ins.
void BuildShaderMaterial(MapWater *water, uint32_t technique) {
  Close(&water->m_material[0]);
  // A device without programs gets the prebuilt material. If that is absent too, m_material[0]
  // stays null, Validate refuses it and Prepare tries a lower technique.
  if (!(GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS) & CAP_PROGRAMS)) {
    if (!s_builtins.material || !s_builtins.materialBytes)
      return;
    const HGrTexture tex[4] = {water->m_texturePerturbation, water->reflectTarget,
                               water->m_textureFresnel, water->m_texturePattern};
    const uint32_t transforms[3] = {2, 1, 0};
    water->m_material[0] =
        GrMaterialCreateFromData(s_builtins.materialBytes, s_builtins.material, 4, tex, 3, transforms, 1);
    return;
  }
  // Prepare creates the programs as a full set or not at all, so the first one stands for the
  // rest.
  if (!water->programs[0])
    return;
  const HGrMaterialProgram pixel[2] = {water->programs[WATER_PROGRAM_PIXEL1],
                                       water->programs[WATER_PROGRAM_PIXEL2]};
  const HGrMaterialProgram vertex[2] = {water->programs[WATER_PROGRAM_VERTEX1],
                                        water->programs[WATER_PROGRAM_VERTEX2]};
  const uint32_t counts[2] = {4, 3};
  const HGrTexture tex[7] = {water->m_texturePerturbation, water->reflectTarget,
                             water->m_textureFresnel,      water->m_texturePattern,
                             water->m_texturePerturbation, water->m_textureSpecular,
                             water->m_textureFresnel};
  const uint32_t flags[7] = {0xe00, 0x801980, 0x180, 0x800e00, 0xe00, 0x801980, 0x180};
  const int32_t arrays[7] = {-1, -1, -1, -1, -1, -1, -1};
  const int32_t transforms[7] = {2, 1, -1, 0, 2, 3, -1};
  const uint32_t passValues[2] = {0xb, 3};
  // Technique 3 passes a count of 1 and so uses only the first pass with its four textures;
  // technique 4 adds the second pass with the highlight.
  water->m_material[0] = GrMaterialCreateProgrammed(technique == 3 ? 1 : 2, pixel, vertex, counts,
                                                    tex, flags, arrays, transforms, passValues, 1,
                                                    WATER_SORT);
}

bool Validate(HGrMaterial material) {
  return material && GrDeviceValidateMaterial(nullptr, material);
}

// Needs m_material[0] to be built already, because the model is created with it. If the geoset
// cannot be made, m_model stays null and Apply does nothing.
void BuildModel(MapWater *water) {
  Close(&water->m_model);
  TArray<float> vertices(1024);
  TArray<uint16_t> indices(1024);
  MapWaterDiscGeometry(water->farDist, &vertices, &indices);
  // Flags 3: the geoset takes both blocks.
  HGrGeoset geoset = GrGeosetCreate(vertices.Count() / 6, GR_FVF_POSITION | GR_FVF_NORMAL,
                                    vertices.Ptr(), indices.Count(), indices.Ptr(), 3);
  // The geoset now owns both blocks, so the arrays must forget them, or their destructors would
  // free the memory a second time.
  vertices.m_data = nullptr;
  indices.m_data = nullptr;
  vertices.m_alloc = vertices.m_count = indices.m_alloc = indices.m_count = 0;
  if (!geoset)
    return;
  HHandle geometry = geoset;
  water->m_model = GrModelCreate(1, &geometry, &water->m_material[0], nullptr, nullptr);
  HandleClose(geoset);
  if (water->m_model)
    GrModelSetLayer(water->m_model, WATER_LAYER);
}

// Repeats the builder for the current technique after the reflection target was replaced, since
// the materials were created with the old texture.
void RebuildMaterials(MapWater *water) {
  switch (water->m_technique) {
  case 0: BuildBasicMaterial(water); break;
  case 1:
    for (uint32_t i = 0; i < WATER_NOISE_FRAMES; ++i)
      BuildNoiseMaterial(water, i);
    break;
  case 2: BuildPerturbedMaterial(water); break;
  default: BuildShaderMaterial(water, water->m_technique); break;
  }
}

// Leaves the water with a model that matches the settings. There are three ways through: resources
// that no longer fit are released and rebuilt, an existing model is kept with at most a new
// reflection target, and a missing model is built from the start.
void Prepare(MapWater *water, const EnvWaterBlock *block) {
  const float perturbationScale = block->values[2], fresnel = block->values[6],
              specular = block->values[7];
  // Fresnel outranks perturbation: with values[2] = 1, values[6] = 0.5 and values[7] = 0 the
  // result is 3, and a nonzero values[7] makes it 4.
  uint32_t wanted = 1;
  if (perturbationScale > 0.0f)
    wanted = 2;
  if (fresnel > 0.0f)
    wanted = specular != 0.0f ? 4 : 3;

  // A technique found unusable must not trigger a rebuild, or the water would be torn down on
  // every update that asks for it. The distance counts as well because the disc's radius is baked
  // into its vertices.
  if ((wanted != water->m_technique && water->allowed[wanted]) || block->farDistance != water->farDist) {
    Close(&water->m_model);
    water->m_technique = WATER_TECHNIQUE_NONE;
    ReleaseMaterials(water);
    ReleaseTextures(water);
    water->farDist = block->farDistance;
  }

  // An existing model needs work only when the reflection target changed, for example after the
  // screen size did. The materials must come before the model, which takes the first of them.
  if (water->m_model) {
    if (s_use[water->m_technique].target && MapWaterUpdateReflectionTarget(water)) {
      RebuildMaterials(water);
      BuildModel(water);
    }
    return;
  }

  // From here on the textures for all techniques are made before one is chosen, because a
  // candidate can only be validated as a finished material. What the chosen technique does not use
  // is closed further down.
  UpdateAbsorptionTexture(water);
  ASSERT(!water->m_textureFresnel);
  water->m_textureFresnel = BuildChain(GR_FORMAT_A8, 256, 4, 1, [](uint32_t, uint32_t w, uint32_t h, uint8_t *p) {
    MapWaterFresnelLevel(w, h, p);
  });
  // The names lie one after another, each with its terminator, and an empty name ends them. The
  // pointer stays on that empty name: with three names, frames 0 to 2 are loaded and the rest
  // become solid grey.
  const char16_t *name = water->noiseNames.Count() ? water->noiseNames.Ptr() : nullptr;
  for (uint32_t i = 0; i < WATER_NOISE_FRAMES; ++i) {
    // A missing name gets a solid texture rather than stopping the game.
    if (name && name[0]) {
      water->m_textureNoise[i] = GrTextureLoad(name, 0);
      while (*name)
        ++name;
      ++name;
    } else {
      water->m_textureNoise[i] = GrBuildSolidTexture(0xff808080);
    }
  }
  water->m_texturePattern = water->patternName.Count()
                                ? GrTextureLoad(water->patternName.Ptr(), 0)
                                : GrBuildSolidTextureEx(0xff000000, 0);
  if (water->perturbationName.Count()) {
    water->m_texturePerturbation = GrTextureLoad(water->perturbationName.Ptr(), 0);
  } else {
    float scale = 1.0f;
    // The lambda shrinks scale after each level, so level 2 is drawn at 0.75 * 0.75 = 0.5625 of
    // full strength and the ripples fade with the smaller levels.
    water->m_texturePerturbation = BuildChain(
        GR_FORMAT_VU88, 256, 256, 2, [&scale](uint32_t, uint32_t w, uint32_t h, uint8_t *p) {
          MapWaterPerturbationLevel(w, h, scale, (int8_t *)p);
          scale *= 0.75f;
        });
  }
  MapWaterUpdateReflectionTarget(water);
  water->m_textureSpecular = BuildChain(GR_FORMAT_L8, 256, 256, 1, [](uint32_t, uint32_t w, uint32_t h, uint8_t *p) {
    MapWaterSpecularLevel(w, h, p);
  });
  // Programs outlive a rebuild and are created once for each water object. The index test requires
  // numbers 0 and 1 to be the pixel programs and the rest vertex programs.
  if (!water->programs[0] && HaveBuiltins()) {
    for (uint32_t i = 0; i < WATER_PROGRAMS; ++i)
      water->programs[i] = GrMaterialProgramCreate(i < 2 ? GR_PROGRAM_PIXEL : GR_PROGRAM_VERTEX,
                                                   s_builtins.programBytes[i], s_builtins.program[i],
                                                   WATER_PROGRAM_CONSTANT_COUNT, WATER_PROGRAM_CONSTANTS);
  }

  uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS);
  if (!(caps & CAP_MULTIPASS))
    for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
      water->allowed[t] = 0;
  if (!(caps & CAP_BUMP) || !(caps & CAP_BUMP_LUMINANCE))
    water->allowed[3] = water->allowed[4] = 0;

  water->m_technique = 0;
  // Goes down from the best technique to 1 and takes the first that validates. If 4 and 3 fail and
  // 2 passes, allowed[3] and allowed[4] stay 0 for the life of this object, so the next update
  // that wants 4 keeps the model built with 2.
  for (uint32_t t = WATER_TECHNIQUES - 1; t >= 1; --t) {
    if (t > wanted || !water->allowed[t])
      continue;
    if (t == 1)
      BuildNoiseMaterial(water, 0);
    else if (t == 2)
      BuildPerturbedMaterial(water);
    else
      BuildShaderMaterial(water, t);
    if (Validate(water->m_material[0])) {
      water->m_technique = t;
      // Only frame 0 was needed for the validation; the remaining frames are built once technique
      // 1 is settled.
      if (t == 1)
        for (uint32_t i = 1; i < WATER_NOISE_FRAMES; ++i)
          BuildNoiseMaterial(water, i);
      break;
    }
    water->allowed[t] = 0;
  }
  // The last resort is built without validation, so there is always a technique to index s_use
  // with.
  if (water->m_technique == 0)
    BuildBasicMaterial(water);

  // Closes the textures that only the rejected techniques needed.
  const TechniqueUse &use = s_use[water->m_technique];
  if (!use.target)
    Close(&water->reflectTarget), water->reflectWidth = water->reflectHeight = 0;
  if (!use.absorption)
    Close(&water->absorptionTexture);
  if (!use.noise)
    for (HGrTexture &t : water->m_textureNoise)
      Close(&t);
  if (!use.perturbation)
    Close(&water->m_texturePerturbation);
  if (!use.fresnel)
    Close(&water->m_textureFresnel);
  if (!use.specular)
    Close(&water->m_textureSpecular);

  BuildModel(water);
}

// The device takes the constant as raw words, so the float bits are copied rather than converted
// to integers.
void SetConst(uint32_t id, float a, float b, float c, float d) {
  const float f[4] = {a, b, c, d};
  uint32_t words[4];
  memcpy(words, f, sizeof words);
  GrDeviceSetShaderConst(nullptr, id, words);
}

// Loads the texture transform that takes the view rectangle, spanned by the field-of-view
// tangents, to the unit square. Offset 0 and k = 1 stretch a texture over the whole view, as the
// reflection needs; the highlight passes its own shift and size.
void RemapToTexture(float offsetX, float offsetY, float k) {
  float tangents[2];
  GrTransformGetFovTangents(tangents);
  const float from[4] = {-tangents[0], -tangents[1], tangents[0], tangents[1]};
  const float to[4] = {0, 0, 1, 1};
  const float offset[2] = {offsetX, offsetY}, factor[2] = {k, k};
  GrTransformRemapRect(GR_TRANSFORM_TEXTURE, from, to, offset, factor, true);
}

// Writes the frame's state to the model that Prepare left. Texture transforms are composed on the
// shared stack and then stored in the model's slots, so the pushes and pops here must stay
// balanced.
void Apply(MapWater *water, float dt, const float focus[3], const float lightDirection[3],
           const uint8_t sunColor[3], const EnvWaterBlock *block) {
  HGrModel model = water->m_model;
  if (!model)
    return;
  const float detailScale = block->values[1], perturbationScale = block->values[2],
              scroll2Speed = block->values[3], patternScale = block->values[4],
              scroll1Speed = block->values[5], fresnel = block->values[6],
              specular = block->values[7], highlightSize = block->values[8];
  const uint32_t technique = water->m_technique;

  uint32_t color = Bgra(block->patternColor);
  GrModelSetSubmodelColor(model, 0, &color);
  // Water with both alphas at 0 is left out of the render list. The early return also stops the
  // scrolling and the noise while nothing can be seen.
  water->visible = block->absorptionColor[3] != 0 || block->patternColor[3] != 0;
  if (!water->visible)
    return;

  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  const float lift[3] = {0, 0, water->altitude};
  GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
  GrModelSetTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);

  GrTransformPush(GR_TRANSFORM_TEXTURE);
  // Only the step depends on speed and wind, so a change of either bends the movement without
  // making the pattern jump. Speed 10 over dt 0.1 adds 10 * 0.1 * 0.01 = 0.01 times the wind
  // vector.
  float s = scroll1Speed * dt * 0.01f;
  s_scroll1[0] += s * block->windDir[0];
  s_scroll1[1] += s * block->windDir[1];
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  const float scroll1[3] = {s_scroll1[0], s_scroll1[1], 0};
  GrTransformTranslate(GR_TRANSFORM_TEXTURE, scroll1);
  GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, patternScale * 0.00025f);
  // Multiplying by the inverse view takes the camera's own movement out of the coordinates, so the
  // pattern does not follow the view.
  GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
  GrModelSetTextureTransform(model, 0);

  if (technique >= 1 && technique <= 4) {
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    RemapToTexture(0, 0, 1);
    GrModelSetTextureTransform(model, 1);
  }
  if (technique == 4) {
    // Starts from a point farDist away from the focus, against the light's direction, which is
    // where the light comes from.
    float p[3] = {focus[0] - water->farDist * lightDirection[0],
                  focus[1] - water->farDist * lightDirection[1],
                  focus[2] - water->farDist * lightDirection[2]};
    // Mirrors the point in the water plane: with altitude -10 a height of -500 becomes 480. This
    // must precede the view transform, as the altitude is a world height.
    p[2] = water->altitude - (p[2] - water->altitude);
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &p);
    float v[4] = {p[0], p[1], p[2], 1};
    GrTransformProjectVectors(1, &v);
    // The division brings the point to screen coordinates and is skipped for w = 0.
    if (v[3] != 0) {
      v[0] /= v[3];
      v[1] /= v[3];
    }
    // A larger highlightSize gives a smaller k and thus a broader highlight: 0.25 gives 2 and 0.5
    // gives 1. The offset below moves the texture's centre to the projected point.
    const float k = 1.0f / (2.0f * highlightSize);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    RemapToTexture(-0.5f * k * v[0], -0.5f * k * v[1], k);
    GrModelSetTextureTransform(model, 3);
  }
  if (technique >= 2 && technique <= 4) {
    // Subtracting moves this layer against the pattern's scroll, so the two slide across each
    // other instead of travelling as one sheet.
    s = scroll2Speed * dt * 0.02f;
    s_scroll2[0] -= s * block->windDir[0];
    s_scroll2[1] -= s * block->windDir[1];
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    const float scroll2[3] = {s_scroll2[0], s_scroll2[1], 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, scroll2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, detailScale * 0.0005f);
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model, 2);
    GrTransformPush(GR_TRANSFORM_PERTURB);
    GrTransformLoadIdentity(GR_TRANSFORM_PERTURB);
    // Settings may give 0, which the uniform scale refuses.
    const float bump = perturbationScale * 0.04f, bumpScale[3] = {bump, bump, bump};
    GrTransformScale(GR_TRANSFORM_PERTURB, bumpScale);
    // Technique 2 puts the bump scale on slot 2, which its perturbation stages use. The shader
    // techniques put it on the slots of the reflection and the pattern, and technique 4 also on
    // the highlight's.
    if (technique == 2) {
      GrModelSetPerturbTransform(model, 2);
    } else {
      GrModelSetPerturbTransform(model, 1);
      GrModelSetPerturbTransform(model, 0);
      if (technique == 4)
        GrModelSetPerturbTransform(model, 3);
    }
    GrTransformPop(GR_TRANSFORM_PERTURB, 1);
  } else if (technique == 1) {
    // The noise layer is only scaled, not scrolled; its motion comes from the change of frames at
    // the end.
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, detailScale * 0.001f);
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model, 2);
  }
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

  // Works on a copy, so that visibility and the reflection request still see the block's own
  // alpha. The comparison below must use the limited value too: a raw alpha of 0 or 255 would
  // differ from the stored one and refresh the texture on each call.
  uint8_t absorption[4];
  memcpy(absorption, block->absorptionColor, 4);
  if (absorption[3] == 0)
    absorption[3] = 1;
  else if (absorption[3] == 255)
    absorption[3] = 254;
  // The flag test matters for techniques 3 and 4, where the texture was closed and
  // UpdateAbsorptionTexture would create it again. After a change back to technique 1 or 2,
  // Prepare builds from the stored colour and this step corrects it within the same update.
  if (s_use[technique].absorption && memcmp(absorption, water->absorptionColor, 4) != 0) {
    memcpy(water->absorptionColor, absorption, 4);
    UpdateAbsorptionTexture(water);
  }

  if (s_use[technique].constants) {
    // Colours are stored blue first, so element 2 goes into the first component; dividing by 255
    // gives the range 0 to 1.
    SetConst(water->constAbsorption, absorption[2] / 255.0f, absorption[1] / 255.0f,
             absorption[0] / 255.0f, absorption[3] / 255.0f);
    const uint8_t *pc = block->patternColor;
    SetConst(water->constPattern, pc[2] / 255.0f, pc[1] / 255.0f, pc[0] / 255.0f, pc[3] / 255.0f);
    SetConst(water->constFresnel, fresnel, fresnel, fresnel, fresnel);
    if (technique == 4)
      SetConst(water->constSpecularColor, sunColor[2] * specular / 255.0f,
               sunColor[1] * specular / 255.0f, sunColor[0] * specular / 255.0f, 1.0f);
  }

  if (technique == 1 && detailScale != 0.0f) {
    // Steps through 32 frames in 3 units of dt and wraps: phase 31.9 with dt 0.03 gives 32.22,
    // which becomes 0.22 and so frame 0. A detail scale of 0 holds the current frame.
    s_noisePhase = std::fmod(s_noisePhase + dt * 32.0f / 3.0f, 32.0f);
    uint32_t frame = (uint32_t)std::floor(s_noisePhase) & 31;
    if (frame != s_noiseFrame) {
      s_noiseFrame = frame;
      GrModelSetSubmodelMaterial(model, 0, water->m_material[frame]);
    }
  }
}

}  // namespace

//============================================================================
// Creation
//============================================================================

MapWater *MapWaterCreate() {
  // Builds nothing on the device yet: with no model and no technique, the first MapWaterUpdate
  // creates everything. The colour and distance are starting values which the environment block
  // replaces.
  MapWater *water = new MapWater();
  water->constAbsorption = GrMatConstGetId("waterAbsorption");
  water->constFresnel = GrMatConstGetId("waterFresnel");
  water->constPattern = GrMatConstGetId("waterPattern");
  water->constSpecularColor = GrMatConstGetId("waterSpecularColor");
  for (uint32_t &a : water->allowed)
    a = 1;
  memset(water->absorptionColor, 0xc0, 4);
  water->farDist = 28072.0f;
  water->m_technique = WATER_TECHNIQUE_NONE;
  water->visible = 1;
  return water;
}

// An empty chunk means quality 1. Otherwise it needs at least 5 bytes: a little-endian word equal
// to 1, then a byte that is nonzero for quality 1. Other input is logged, and the water is still
// created and returned.
MapWater *MapWaterLoad(uint32_t bytes, const void *data, const char16_t *names) {
  MapWater *water = MapWaterCreate();
  const uint8_t *p = (const uint8_t *)data;
  if (bytes == 0)
    water->m_reflectQuality = 1;
  else if (bytes >= 5 && (p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24) == 1)
    water->m_reflectQuality = p[4] ? 1 : 0;
  else
    LogMsgA(2, "Water chunk is malformed; using reflection quality 0");
  // The first 32 names of the map's list, as they stand; an empty one ends
  // the list, and missing names get solid textures when the water builds.
  if (names) {
    const char16_t *name = names;
    for (uint32_t i = 0; i < WATER_NOISE_FRAMES && name[0]; ++i) {
      uint32_t n = 0;
      while (name[n])
        ++n;
      water->noiseNames.Append(name, n + 1);
      name += n + 1;
    }
    // This closing empty name stops the walk in Prepare when there are fewer than 32 names;
    // without it the walk would run past the array. With no names the array stays empty instead.
    if (water->noiseNames.Count())
      water->noiseNames.Add(u'\0');
  }
  return water;
}

// Accepts null. This is the one place that closes the programs, since rebuilds keep them.
void MapWaterDestroy(MapWater *water) {
  if (!water)
    return;
  Close(&water->m_model);
  for (HGrMaterialProgram &p : water->programs)
    Close(&p);
  ReleaseMaterials(water);
  ReleaseTextures(water);
  delete water;
}

// Null brings back the module's own blobs. Only pointers are taken over, so the caller's data must
// outlive its use by later builds. A water object that already has programs keeps them.
void MapWaterSetBuiltins(const MapWaterBuiltins *builtins) {
  s_builtins = builtins ? *builtins : OwnBuiltins();
}

//============================================================================
// Map
//============================================================================

float MapWaterGetAltitude(const MapWater *water) { return water->altitude; }

// Adds the water's own handle as it stands. An update or a texture setter may close that model, so
// the list should be filled after them.
void MapWaterBuildRenderList(const MapWater *water, TArray<HGrModel> *list) {
  if (water->m_model && water->visible)
    list->Add(water->m_model);
}

// Draws the caller's models into the reflection texture and then restores the normal target and
// clip state. It sets no view itself, so a mirrored one must already be in place.
void MapWaterRenderReflection(MapWater *water, const HGrModel *models, uint32_t count) {
  if (!water->reflectTarget)
    return;
  GrDeviceSetRenderTarget(nullptr, water->reflectTarget, true);
  // The plane is positive where z is less than altitude + 1: everything above the water and a
  // strip of one unit below it, which avoids a gap along the shore.
  const float plane[4] = {0, 0, -1, water->altitude + 1};
  GrDeviceSetClipPlanes(nullptr, 1, plane);
  GrDeviceClear(nullptr, 2, nullptr);  // depth
  GrDeviceDrawModels(nullptr, count, models, 0);
  GrDeviceSetRenderTarget(nullptr, nullptr, true);
  GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}

//============================================================================
// Environment
//============================================================================

static void ForceRebuild(MapWater *water) {
  // Without a model and a technique, the next update goes through the full build. Programs and the
  // record of unusable techniques are kept.
  Close(&water->m_model);
  water->m_technique = WATER_TECHNIQUE_NONE;
  ReleaseMaterials(water);
  ReleaseTextures(water);
}

// The texture is not loaded here but by the next update. Setting the same name again also costs a
// full rebuild.
void MapWaterSetPatternTexture(MapWater *water, const char16_t *name) {
  SetName(&water->patternName, name);
  ForceRebuild(water);
}

// An empty name selects the generated ripple texture.
void MapWaterSetPerturbationTexture(MapWater *water, const char16_t *name) {
  SetName(&water->perturbationName, name);
  ForceRebuild(water);
}

// The altitude comes first because Apply places the disc and mirrors the light with it, and
// Prepare comes before Apply because it may replace the model. A reflection is asked for only if
// the technique has a target, the absorption alpha is not 0 and the pattern is not fully opaque.
void MapWaterUpdate(MapWater *water, float dt, const float focus[3], const float lightDirection[3],
                    const uint8_t sunColor[3], const EnvWaterBlock *block,
                    uint32_t *reflectionWanted) {
  static const float rates[3] = {2.3271058f, 0.9336085f, 0.28611958f};
  static const float weights[3] = {0.25f, 0.5f, 0.75f};
  float w = 0.0f;
  for (uint32_t k = 1; k <= 3; ++k) {
    s_wavePhase[k] += rates[k - 1] * dt;
    if (s_wavePhase[k] >= TWO_PI)
      s_wavePhase[k] -= TWO_PI;
    w += weights[k - 1] * std::sin(s_wavePhase[k]);
  }
  // The weights add up to 1.5, so the surface moves at most 3 * values[0] either way. The level is
  // subtracted because z points down: level 100 without waves gives -100.
  water->altitude = 2.0f * w * block->values[0] - block->level;

  Prepare(water, block);
  Apply(water, dt, focus, lightDirection, sunColor, block);

  *reflectionWanted = s_use[water->m_technique < WATER_TECHNIQUES ? water->m_technique : 0].target &&
                      block->absorptionColor[3] != 0 && block->patternColor[3] != 255;
}

//============================================================================
// Reflection target and generated textures
//============================================================================

static uint32_t FloorPow2(uint32_t v) {
  // Largest power of two not above v: 768 gives 512. For v = 0 the result is 1.
  uint32_t p = 1;
  while (p * 2 <= v)
    p *= 2;
  return p;
}

// Returns true when the target was replaced, which tells the caller that materials built with the
// old one are out of date. The drop to quality 0 on low video memory is stored in the object, so
// it lasts.
bool MapWaterUpdateReflectionTarget(MapWater *water) {
  if (water->m_reflectQuality == 1 && GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY) < 0x4000000)
    water->m_reflectQuality = 0;
  uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
  uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
  // a is the target's height and b its width.
  uint32_t a = 0, b = 0;
  if (width > 1 && height > 1) {
    switch (water->m_reflectQuality) {
    case 0:
      // A 1024 x 768 screen gives 512 x 256 here and 1024 x 512 at quality 1.
      a = FloorPow2(height) / 2;
      b = FloorPow2(width) / 2;
      a = a < 256 ? a : 256;
      b = b < 512 ? b : 512;
      break;
    case 1:
      a = FloorPow2(height);
      b = FloorPow2(width);
      a = a < 512 ? a : 512;
      b = b < 1024 ? b : 1024;
      break;
    default: ASSERT_MSG(false, "No valid case for switch variable 'm_reflectQuality'"); break;
    }
    // Keeps the target no taller than wide and at most 8 times as wide as tall: 256 wide and 512
    // tall becomes 256 x 256.
    if (a > b)
      a = b;
    else if (8 * a < b)
      b = 8 * a;
  }
  if (water->reflectTarget && water->reflectWidth == b && water->reflectHeight == a)
    return false;
  Close(&water->reflectTarget);
  water->reflectTarget = GrTextureCreateRenderTarget(Coord2u{b, a}, false);
  water->reflectWidth = b;
  water->reflectHeight = a;
  if (water->reflectTarget)
    GrDeviceUseTextures(nullptr, 1, &water->reflectTarget);
  return true;
}

void MapWaterFresnelLevel(uint32_t width, uint32_t height, uint8_t *out) {
  for (uint32_t j = 0; j < width; ++j) {
    // Falls from 255 at the left edge: halfway across, 255 / 1.5^8 is 9.9, stored as 9. The rows
    // are all alike, so only the horizontal coordinate matters.
    float v = 255.0f / std::pow(1.0f + (float)j / (float)width, 8.0f);
    uint8_t b = (uint8_t)std::floor(v);
    for (uint32_t y = 0; y < height; ++y)
      out[y * width + j] = b;
  }
}

void MapWaterPerturbationLevel(uint32_t width, uint32_t height, float s, int8_t *out) {
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      float p = (float)x / (float)width - 0.5f, q = (float)y / (float)height - 0.5f;
      float t1 = (0.85f * q - p) * 80.0f, t2 = (p + q) * 55.0f, t3 = (p + q) * 140.0f,
            t4 = (0.85f * p - q) * 150.0f;
      // The four waves add up to at most (32 + 32 + 24 + 24) * s = 112 * s, so with s up to 1 the
      // rounded value fits a signed byte.
      float c0 = 32 * s * (std::cos(t2) + std::cos(t1)) + 24 * s * (std::cos(t3) + std::cos(t4));
      float c1 = 32 * s * (std::sin(t2) + std::sin(t1)) + 24 * s * (std::sin(t3) + std::sin(t4));
      int8_t *t = out + 2 * (y * width + x);
      t[0] = (int8_t)MathRoundToInt(c0);
      t[1] = (int8_t)MathRoundToInt(c1);
    }
}

void MapWaterSpecularLevel(uint32_t width, uint32_t height, uint8_t *out) {
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      float dx = (float)x / (float)width - 0.5f, dy = (float)y / (float)height - 0.5f;
      float d = std::sqrt(dx * dx + dy * dy);
      // Gives 255 at the centre and 109 at a distance of 0.06, where the base is 0.9. In the
      // corners d exceeds 0.6 and the base turns slightly negative, but the even power keeps the
      // result positive and it rounds down to 0.
      float v = std::pow(1.0f - d / 0.6f, 8.0f) * 255.0f;
      v = v < 0 ? 0 : v > 255 ? 255 : v;
      out[y * width + x] = (uint8_t)std::floor(v);
    }
}

// Appends a disc of radius farDist at height 0 with normals along -z, as six floats a vertex. The
// arrays are added to, not cleared, and the indices count from 0, so both should arrive empty.
void MapWaterDiscGeometry(float farDist, TArray<float> *vertices, TArray<uint16_t> *indices) {
  auto vertex = [vertices](float x, float y) {
    const float v[6] = {x, y, 0, 0, 0, -1};
    vertices->Append(v, 6);
  };
  vertex(0, 0);
  for (uint32_t k = 0; k < RINGS; ++k) {
    // Squaring packs the rings near the centre: for farDist 28072, ring 1 lies at about 125 and
    // ring 15 at the full distance. Ring 0 has radius 0 and coincides with the centre.
    float r = ((float)k / 15.0f) * ((float)k / 15.0f) * farDist;
    for (uint32_t i = 0; i < RING_VERTICES; ++i) {
      // Dividing by 23 makes the 24th vertex repeat the first, which closes the ring without
      // wrapping the indices.
      float angle = TWO_PI * (float)i / 23.0f;
      vertex(r * std::cos(angle), r * std::sin(angle));
    }
  }
  for (uint16_t i = 0; i < 23; ++i) {
    const uint16_t t[3] = {0, (uint16_t)(i + 2), (uint16_t)(i + 1)};
    indices->Append(t, 3);
  }
  const uint16_t last[3] = {0, 1, 24};
  indices->Append(last, 3);
  for (uint32_t r = 0; r < RINGS - 1; ++r)
    for (uint32_t i = 0; i < 23; ++i) {
      // Joins a ring to the next one out: r = 0, i = 0 gives 1, 2, 25, 26 and the triangles 1-2-26
      // and 1-26-25. The highest index is 384, the last of the 385 vertices.
      uint16_t a = (uint16_t)(1 + 24 * r + i), b = a + 1, c = a + 24, d = b + 24;
      const uint16_t t[6] = {a, b, d, a, d, c};
      indices->Append(t, 6);
    }
}
