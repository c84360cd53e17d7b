// The frontier between the two factions' territories on the world map of
// world 2: each faction's influence field of the maps it holds, the zero
// contour of its influence minus the other's traced with marching squares,
// and a ribbon along it on the faction's own side.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grmodel.h"

struct MapFrontier;

MapFrontier *MapFrontierCreate(uint32_t world);
void MapFrontierDestroy(MapFrontier *frontier);
// Reads the world's maps and their holders; an unchanged map forces no
// rebuild.
void MapFrontierLoadControlPoints(MapFrontier *frontier);
// Appends a model per faction that has a frontier (faction 0 first) to an
// empty array; new references for the caller.
void MapFrontierBuildModels(MapFrontier *frontier, TArray<HGrModel> *frontierModels);
