#include "yv/composite/cpstex.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/grtex2d.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Blit target 0 is the skin; 3 to 5 have no target.
const Coord2u s_dims[COMPOSITE_BLIT_TARGETS] = {{512, 256}, {512, 512}, {256, 128},
                                                {0, 0},     {0, 0},     {0, 0}};
const uint32_t s_format[COMPOSITE_BLIT_TARGETS] = {GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_FORMAT_DXT5,
                                                   GR_FORMATS,     GR_FORMATS,     GR_FORMATS};
const uint32_t s_scaleR[COMPOSITE_RESOLUTIONS] = {1, 2};

}  // namespace

Coord2u CompositeBlitTargetDims(uint32_t blitId, uint32_t resolution) {
  ASSERT(blitId < arrsize(s_dims));
  ASSERT(resolution < arrsize(s_scaleR));
  return Coord2u(s_dims[blitId].x / s_scaleR[resolution], s_dims[blitId].y / s_scaleR[resolution]);
}

HGrTexture CompositeCreateBlitTarget(uint32_t blitId, uint32_t resolution, uint32_t textureFlags) {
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
