// The frontier's tables, influence field and contour chains, for its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "yv/ui/game/map/mapfrontier.h"

constexpr uint32_t FRONTIER_FACTION_NONE = 4;

struct FrontierControlPoint : THashKeyVal {  // key: the map id
  uint32_t faction = 0;
  float position[2] = {0, 0};  // display coordinates (x, -y)
  THashLink hashLink;
};

struct FrontierTarget : THashKeyVal {  // key: the faction
  HGrMaterial material = nullptr;
  float textureScale = 1;
  HGrModel model = nullptr;
  uint32_t dirty = 1;
  THashLink hashLink;
};

struct FrontierNode {
  FrontierNode *prev, *next;
  float position[2];
  float gradient[2];
  float other;
};

struct MapFrontier {
  uint32_t world;
  THashTable<FrontierControlPoint, THashKeyVal> points;
  THashTable<FrontierTarget, THashKeyVal> targets;
  float k, falloffStartDistance, falloffEndDistance, bias;
  float end2, slope, offset, startWeight;
  float cell;
  float rampLow, rampHigh;
  TArray<FrontierNode *> nodes;  // every node of the last trace
};

void MapFrontierSetFalloff(MapFrontier *frontier, float radius, float start, float end,
                           float bias);
// Value of the faction's influence minus the others', its gradient and
// the others' strength at a display point.
float MapFrontierInfluence(const MapFrontier *frontier, uint32_t faction, const float point[2],
                           float gradient[2], float *other);
// Raster {x0, y0, x1, y1}; false without control points.
bool MapFrontierRasterBounds(MapFrontier *frontier, float bounds[4]);
// The faction's zero contour: the canonical node of each chain.
void MapFrontierTrace(MapFrontier *frontier, uint32_t faction, TArray<FrontierNode *> *chains);
void MapFrontierFreeNodes(MapFrontier *frontier);
HGrGeoset MapFrontierBuildRibbon(const MapFrontier *frontier, const FrontierTarget *target,
                                 const TArray<FrontierNode *> &chains);
