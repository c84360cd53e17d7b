// Painting of composite textures: the blit targets of a composite model
// and where the tabard's emblem goes in them. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"

enum : uint32_t {
  COMPOSITE_BLIT_TARGETS = 6,  // as the model's blit texture ids
  COMPOSITE_RESOLUTIONS = 2,   // 0 full, 1 half
  COMPOSITE_TEXTURE_HALF = 8,  // texture flag of half-resolution targets
};

// The size of a blit target at a resolution; 0 x 0 for ids without one.
Coord2u CompositeBlitTargetDims(uint32_t blitId, uint32_t resolution);
// A modifiable texture for a blit target (format and size by its id and
// resolution), or null for an id without a target.
HGrTexture CompositeCreateBlitTarget(uint32_t blitId, uint32_t resolution, uint32_t textureFlags);
// Where the tabard's emblem is painted in blit target 2.
Coord2u CompositeTabardEmblemPoint(uint32_t resolution);
