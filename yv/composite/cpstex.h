// Painting of composite textures: the blit targets of a composite model
// and where the tabard's emblem goes in them. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/model.h"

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

// ---------------------------------------------------------------------------
// Player models and tabards


enum : uint32_t {
  COMPOSITE_MODEL_ARMOR_ONLY = 0x1,  // model flag: only blit target 1
  COMPOSITE_ENV_CUBE_FILE = 296939,  // cube used where the map has none
  COMPOSITE_ENV_BLITID = 3,          // the cube's place among the model textures
  COMPOSITE_TABARD_PATTERNS = 13,
};

// A model of the skeleton with fresh blit targets at the resolution and
// the environment cube.
HModel CompositeCreatePlayerModel(uint32_t skeletonFileId, uint32_t resolution,
                                  const float position[3], uint32_t modelFlags);

// A guild's tabard: three packed guild colours, cape shape and trim,
// emblem and pattern.
struct CompositeTabard {
  uint32_t color[3];
  uint32_t capeShape;
  uint32_t capeTrim;
  uint32_t emblem;
  uint32_t pattern;
};
// A guild client's seven cape words as a tabard. The words come from the
// server: a colour outside the packed guild colours becomes colour 0 (and
// is logged) rather than stopping the client.
CompositeTabard CompositeTabardFromCape(const uint32_t cape[7]);
// Paints the cape, trim, pattern and emblem into a blit-2 texture, coloured
// by the team colour (when non-zero) or the tabard's colours.
void CompositePaintTabard(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                          const CompositeTabard *tabard);
void CompositeBlitTexture(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                          const CompositeTabard *tabard);
// A new blit-2 texture to paint a team's tabard into.
HGrTexture CompositeGetTeamTexture(uint32_t resolution);
