// The faction frontier of world 2.
#include "yv/ui/game/map/mapfrontier.h"

#include "base/rtl/mem.h"

struct MapFrontier {
  uint32_t world;
};

MapFrontier *MapFrontierCreate(uint32_t world) {
  MapFrontier *frontier = (MapFrontier *)MemAllocPlain(sizeof(MapFrontier));
  frontier->world = world;
  return frontier;
}

void MapFrontierDestroy(MapFrontier *frontier) {
  MemFreePlain(frontier);
}

void MapFrontierLoadControlPoints(MapFrontier *) {}

void MapFrontierBuildModels(MapFrontier *, TArray<HGrModel> *) {}
