// Path chunks from outside: the Bloated stage as a map load reads it, with
// a search over what was accepted, and the Stripped stage as a map
// conversion bloats it.
#include <cstddef>
#include <cstdint>

#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathbloat.h"
#include "engine/map/path/pathsearch.h"

namespace {

const uint32_t GUID[4] = {1, 2, 3, 4};

// The midpoint of the diagonal from top left to bottom right, which lies inside a convex
// trapezoid. index must be below the map's trapezoidCount.
PathPos Centre(PathState *path, uint32_t map, uint32_t index) {
  const PathTrapezoid &t = path->staticData->map[map].trapezoids[index];
  return {(t.topLeftX + t.bottomRightX) * 0.5f, (t.topY + t.bottomY) * 0.5f, map, nullptr};
}

void Exercise(PathState *path) {
  const PathStaticData &data = *path->staticData;
  // Ends one past the last map that has trapezoids, so that last - 1 can hold the goal; 0 means
  // none has any.
  uint32_t last = data.map.Count();
  while (last && !data.map[last - 1].trapezoidCount)
    --last;
  // The start is in map 0, so that map needs a trapezoid too. Testing last first keeps an empty
  // map array from being indexed.
  if (!last || !data.map[0].trapezoidCount)
    return;
  PathPos start = Centre(path, 0, 0);
  PathPos goal = Centre(path, last - 1, data.map[last - 1].trapezoidCount - 1);
  PathPos located;
  PathLocate(path, goal, &located);
  PathPos out[16];
  uint32_t count;
  PathFindPath(path, start, goal, 1e6f, 16, &count, out);
  PathFindPath(path, goal, start, 1e6f, 16, &count, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  // Empty input goes in as null with length 0, which the assertions in PathImport and PathBloat
  // allow.
  if (PathState *path = PathImport(GUID, (uint32_t)size, size ? data : nullptr, nullptr)) {
    Exercise(path);
    PathDestroy(path);
  }
  const float rect[4] = {0.0f, 0.0f, 3072.0f, 3072.0f};
  TArray<uint8_t> out;
  if (PathBloat(2, rect, 0, (uint32_t)size, size ? data : nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr, &out)) {
    PathState *path = PathImport(GUID, out.Count(), out.Ptr(), nullptr);
    if (path)
      PathDestroy(path);
  }
  return 0;
}
