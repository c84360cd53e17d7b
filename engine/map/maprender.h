// The map's share of a frame's drawing: the models it hands the caller.
//
// Threads: the thread that owns the property context.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grmodel.h"

// Collects the frame's map models into models, in drawing order: the
// terrain for the stored camera, then the sky pass (the sky and, while the
// water shows, the water surface) seen from a camera kept over the origin
// at the eye's height, since both are drawn round the viewer. extra takes
// the second models of props (none yet; may be null). With clear, *clear
// says whether the frame should be cleared to *clearColor (ARGB): the haze
// colour while the water shows. Needs a map.
void MapRender(float time, TArray<HGrModel> *models, TArray<HGrModel> *extra, uint32_t *clear,
               uint32_t *clearColor);
