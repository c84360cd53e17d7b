/*
 * Creates the textures a composite model is painted on, builds player models around them, and
 * paints guild or team tabards into blit target 2. The tables of size, format and divisor fix the
 * shape of each target, and the tabard's scratch textures take their size from the same tables. A
 * tabard is built up in layers on one target, in the order cape, trim, pattern, emblem, so a later
 * layer lands on top of the earlier ones. Textures from the cache are copied before any tint is
 * applied, which leaves the shared copy as it was loaded.
 */
#include "yv/composite/cpstex.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtexmod.h"
#include "yv/composite/cpscache.h"
#include "yv/composite/cpsservices.h"
#include "yv/const/programmer/programmer.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Blit target 0 is the skin; 3 to 5 have no target.
const Coord2u s_dims[COMPOSITE_BLIT_TARGETS] = {{512, 256}, {512, 512}, {256, 128},
                                                {0, 0},     {0, 0},     {0, 0}};
// GR_FORMATS marks an id that has no target; CompositeCreateBlitTarget tests for it and returns
// null.
const uint32_t s_format[COMPOSITE_BLIT_TARGETS] = {GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_FORMAT_DXT5,
                                                   GR_FORMATS,     GR_FORMATS,     GR_FORMATS};
// Divisors applied to both sides, indexed by resolution: the 512 x 256 skin becomes 256 x 128 at
// resolution 1.
const uint32_t s_scaleR[COMPOSITE_RESOLUTIONS] = {1, 2};

}  // namespace

Coord2u CompositeBlitTargetDims(uint32_t blitId, uint32_t resolution) {
  ASSERT(blitId < arrsize(s_dims));
  ASSERT(resolution < arrsize(s_scaleR));
  return Coord2u(s_dims[blitId].x / s_scaleR[resolution], s_dims[blitId].y / s_scaleR[resolution]);
}

HGrTexture CompositeCreateBlitTarget(uint32_t blitId, uint32_t resolution, uint32_t textureFlags) {
  // The size lookup comes first because its assertions also guard the format table: an id of 6 or
  // more stops here, while ids 3 to 5 pass with 0 x 0 and get null below.
  Coord2u dims = CompositeBlitTargetDims(blitId, resolution);
  if (s_format[blitId] == GR_FORMATS)
    return nullptr;
  if (resolution)
    textureFlags |= COMPOSITE_TEXTURE_HALF;
  return GrTextureCreateModifiable(s_format[blitId], dims, 0, textureFlags);
}

Coord2u CompositeTabardEmblemPoint(uint32_t resolution) {
  ASSERT(resolution < arrsize(s_scaleR));
  // Two thirds across the full-size target, less half the emblem's width.
  return Coord2u((s_dims[2].x / 6 * 4 - 64) / s_scaleR[resolution], 0);
}

HModel CompositeCreatePlayerModel(uint32_t skeletonFileId, uint32_t resolution,
                                  const float position[3], uint32_t modelFlags) {
  HGrTexture textures[COMPOSITE_BLIT_TARGETS] = {};
  textures[1] = CompositeCreateBlitTarget(1, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
  // An armour-only model leaves slots 0 and 2 null, as the array starts zeroed.
  if (!(modelFlags & COMPOSITE_MODEL_ARMOR_ONLY)) {
    textures[2] = CompositeCreateBlitTarget(2, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    textures[0] = CompositeCreateBlitTarget(0, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
  }
  // The service returns a new handle, or null by default, so in both cases the cube is owned here
  // and is closed with the other textures below.
  HGrTextureCube cube = CompositeGetServices().mapEnvironmentCube();
  if (!cube) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(COMPOSITE_ENV_CUBE_FILE, path);
    cube = GrTextureCubeLoad(path, 0);
  }
  textures[COMPOSITE_ENV_BLITID] = cube;
  char16_t skeleton[FILE_ID_PATH_CHARS];
  FileIdToPath(skeletonFileId, skeleton);
  HModel model = ModelCreateFromSkeleton(skeleton, position, modelFlags, textures);
  ASSERT_MSG(model, "model");
  // Releases this function's own handles once the model has been created. Some slots are still
  // null, 4 and 5 among them, hence the close that accepts null.
  for (HGrTexture texture : textures)
    HandleCloseSafe(texture);
  return model;
}

namespace {

// Tints of the tabard patterns 1 to 13.
const float s_patternColor[COMPOSITE_TABARD_PATTERNS][5] = {
    {0.15f, 0.6f, 0.0f, 0.0f, 1.0f},  {0.15f, 1.0f, 0.8f, 0.65f, 1.0f},
    {0.15f, 1.0f, 0.6f, 0.9f, 0.4f},  {0.15f, 0.9f, 0.0f, 0.9f, 0.35f},
    {0.15f, 1.0f, 3.8f, 0.8f, 0.5f},  {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5.0f, 1.0f, 0.2f},  {0.15f, 1.0f, 0.5f, 0.8f, 0.7f},
    {0.15f, 0.0f, 0.0f, 0.0f, 0.0f},  {0.3f, 0.8f, 0.0f, 0.0f, 1.0f},
    {0.15f, 1.0f, 5.8f, 0.7f, 0.6f},  {0.3f, 1.0f, 0.0f, 0.0f, 1.0f},
    {0.9f, 1.0f, 2.8f, 0.9f, 1.0f},
};

void Adjust(HGrTexture texture, const float a[5]) {
  GrTextureAdjustColor(texture, a[0], a[1], a[2], a[3], a[4]);
}

// The team's tint, or the packed guild colour without a team.
void TabardColor(uint32_t teamColorId, float brightnessDelta, uint32_t guildColor, float out[5]) {
  // A non-zero team wins over the guild colour. The brightness change applies to the team tint
  // alone, since a guild has a separate colour for its trim but a team has one tint for both.
  if (teamColorId) {
    const float *tint = ConstColorGetTeamTint(teamColorId);
    for (uint32_t i = 0; i < 5; ++i)
      out[i] = tint[i];
    out[0] += brightnessDelta;
  } else {
    ConstColorGetGuildColorPacked(guildColor, out);
  }
}

// A texture to work on the size and format of the tabard's target: the
// files may come in any format, and the masked and alpha blends write
// only into this one.
HGrTexture Scratch(uint32_t resolution) {
  return GrTextureCreateModifiable(GR_FORMAT_DXT5, CompositeBlitTargetDims(2, resolution), 0,
                                   GR_TEXTURE_ENABLE_MODIFICATION);
}

}  // namespace

void CompositePaintTabard(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                          const CompositeTabard *tabard) {
  ASSERT_MSG(teamColorId || tabard, "teamColorId || tabard");
  ASSERT(resolution < arrsize(s_scaleR));
  uint32_t mode = resolution == 1 ? (uint32_t)COMPOSITE_CACHE_HALF_DROP : 0u;
  // With a team but no tabard, cape shape 0 is used. Entry 0 of the shape is the cape's file and
  // entry 1 the file for its pattern.
  const uint32_t *shape = ConstGuildGetCapeShape(tabard ? tabard->capeShape : 0);
  float color[5];

  HGrTexture base = CompositeTextureCacheGet(shape[0], mode, nullptr);
  GrTextureBltAll(target, Coord2u(0, 0), base, 0);
  TabardColor(teamColorId, 0.0f, tabard ? tabard->color[0] : 0, color);
  Adjust(target, color);
  // A team without a tabard gets the tinted cape and nothing more. This early return has to close
  // the base itself.
  if (!tabard) {
    HandleClose(base);
    return;
  }

  // A trim file of 0 means no trim. Otherwise the untinted base is copied to a scratch texture,
  // the trim is blitted over it in mode 4, and the result is tinted and blended onto the target.
  // The base must therefore stay open until this block is done.
  if (uint32_t trimFile = ConstGuildGetCapeTrim(tabard->capeTrim)) {
    HGrTexture copy = Scratch(resolution);
    GrTextureBltAll(copy, Coord2u(0, 0), base, 0);
    HGrTexture trim = CompositeTextureCacheGet(trimFile, mode, nullptr);
    GrTextureBltAll(copy, Coord2u(0, 0), trim, 4);
    TabardColor(teamColorId, -0.25f, tabard->color[1], color);
    Adjust(copy, color);
    GrTextureBltAll(target, Coord2u(0, 0), copy, 3);
    HandleClose(trim);
    HandleClose(copy);
  }
  HandleClose(base);

  // The pattern comes with the guild's record from the server: an unknown
  // one paints no pattern.
  if (tabard->pattern > COMPOSITE_TABARD_PATTERNS) {
    LogMsgA(2, "CompositePaintTabard(): unknown pattern %u", tabard->pattern);
  } else if (tabard->pattern) {
    HGrTexture cached = CompositeTextureCacheGet(shape[1], mode, nullptr);
    HGrTexture pattern = Scratch(resolution);
    GrTextureBltAll(pattern, Coord2u(0, 0), cached, 0);
    HandleClose(cached);
    // The pattern goes on twice: first with its own pixels in mode 5, then tinted and unpacked in
    // mode 3. The first blit must come before Adjust, which changes the scratch texture itself.
    GrTextureBltAll(target, Coord2u(0, 0), pattern, 5);
    // Patterns count from 1, so pattern 1 takes row 0 and pattern 13 row 12. Zero and larger
    // numbers were turned away by the branches above.
    Adjust(pattern, s_patternColor[tabard->pattern - 1]);
    GrTextureUnpack(pattern, 1);
    GrTextureBltAll(target, Coord2u(0, 0), pattern, 3);
    HandleClose(pattern);
  }

  if (uint32_t emblemFile = ConstGuildGetEmblemFile(tabard->emblem)) {
    HGrTexture cached = CompositeTextureCacheGet(emblemFile, mode, nullptr);
    HGrTexture emblem = Scratch(resolution);
    GrTextureBltAll(emblem, Coord2u(0, 0), cached, 0);
    HandleClose(cached);
    Coord2u at = CompositeTabardEmblemPoint(resolution);
    GrTextureBltAll(target, at, emblem, 5);
    // The emblem keeps the guild's third colour even when a team colour is set; the team tint
    // reaches just the cape and the trim.
    ConstColorGetGuildColorPacked(tabard->color[2], color);
    Adjust(emblem, color);
    GrTextureUnpack(emblem, 1);
    GrTextureBltAll(target, at, emblem, 3);
    HandleClose(emblem);
  }
}

CompositeTabard CompositeTabardFromCape(const uint32_t cape[7]) {
  CompositeTabard tabard = {{cape[0], cape[1], cape[2]}, cape[3], cape[4], cape[5], cape[6]};
  for (uint32_t &color : tabard.color) {
    // 255 is kept and 256 becomes 0. The loop runs by reference, so the correction lands in the
    // returned tabard. The pattern number passes through unchanged and is checked when painted.
    if (color >= 256) {
      LogMsgA(2, "CompositeTabardFromCape(): guild colour %u out of range", color);
      color = 0;
    }
  }
  return tabard;
}

void CompositeBlitTexture(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                          const CompositeTabard *tabard) {
  CompositePaintTabard(target, resolution, teamColorId, tabard);
}

HGrTexture CompositeGetTeamTexture(uint32_t resolution) {
  return CompositeCreateBlitTarget(2, resolution, GR_TEXTURE_ENABLE_MODIFICATION);
}
