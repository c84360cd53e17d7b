// The props' pathing input for the path build.
#include "engine/map/props/props_internal.h"

bool PropPathBuild(const char16_t *, TArray<PropBloatRecord> *, TArray<PropPathPoint> *,
                   TArray<uint16_t> *, TArray<PropPoint> *) {
  // Until the models' pathing chunks are read, props give the path maps
  // nothing and keep radius 0.
  return true;
}
