// Stand-ins for the funnel and the direction walk while those modules are
// not linked in: weak definitions that the real ones replace. The funnel's
// stand-in reports the chain's entry points and the target unpulled; the
// walk's reports nothing.
#include "engine/map/path/pathsearch.h"

namespace {

bool s_standInUsed;

}  // namespace

bool PathStandInUsed() { return s_standInUsed; }

__attribute__((weak)) void PathFind(PathState *path, const PathPos &start, const PathPos &target,
                                    uint32_t maxCount, uint32_t *pathCount, PathPos *pathArray) {
  s_standInUsed = true;
  uint32_t count = 0;
  IPath::PathNode *node = path->nodeTable[start.trapezoid->id];
  for (node = node ? node->parent : nullptr; node && count < maxCount; node = node->parent)
    pathArray[count++] = node->entry;
  if (count < maxCount)
    pathArray[count++] = target;
  *pathCount = count;
}

__attribute__((weak)) void PathWalkDirection(PathState *, const PathPos &, const float[2], float,
                                             bool, uint32_t, uint32_t *pathCount, PathPos *) {
  s_standInUsed = true;
  *pathCount = 0;
}
