// Combining: the geometry files of a composited model (body parts and
// equipment sharing one skeleton) merged into the model's own geometry,
// drawn as one. Parts with equal materials and toggles share one geoset;
// vertices on the seams between parts are welded; only the bones the
// merged parts use keep transform slots, and the skeleton is rewritten to
// match.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "engine/model/model_internal.h"

enum : uint32_t {
  MAX_TRANSFORM_IDS = 4,
  MDLEXP_MAX_ANIM_ACTIONPOINTS = 31,
};

// Merges the sources into dest (emptied by the caller) and rewrites the
// skeleton. results (one word per source) receives each merged source's
// class flags, 0 for a skipped one. Sources whose content breaks the rules
// of a combinable file are skipped and logged; nothing is asserted on
// their content.
void MdlCombine(ModelGeometry *dest, uint32_t geomCount, ModelGeometry *const *geometries,
                ModelSkeleton *skeleton, const HGrTexture *blitTexs, uint32_t *results);
// Installs MdlCombine as the model layer's combining step.
void MdlCombineInstall();
