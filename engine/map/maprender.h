// The map's share of a frame's drawing: the models it hands the caller.
//
// Threads: the thread that owns the property context.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grmodel.h"

// Collects the frame's map models into models, in drawing order: the
// props, the ground overlays and the terrain for the stored camera, then
// the sky pass (the sky and, while the water shows, the water surface) seen
// from a camera kept over the origin at the eye's height, since both are
// drawn round the viewer. extra takes the props' second models (may be
// null); time is the frame's elapsed seconds. With clear, *clear
// says whether the frame should be cleared to *clearColor (ARGB): the haze
// colour while the water shows. Needs a map.
void MapRender(float time, TArray<HGrModel> *models, TArray<HGrModel> *extra, uint32_t *clear,
               uint32_t *clearColor);

// The water's reflection pass, run before MapRender: with the water in view
// and a reflection wanted, draws into the water's reflection target what the
// reflection preference and the environment's water flags ask for (the
// extra models, the props, the terrain) and the sky, all seen from the
// camera mirrored in the water plane. extra may be null when extraCount is
// 0. Needs a map.
void MapBuildRenderList(float time, uint32_t extraCount, const HGrModel *extra);
