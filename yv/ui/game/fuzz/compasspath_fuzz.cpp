// Fuzzing entry of the paths party members draw on the compass: records
// of {owner, path id, knot count (up to 16), knots of 16-bit units, the
// milliseconds to the next frame} as the character client delivers them.
// Each frame ages, fades and deletes knots and rebuilds every ribbon; the
// vertex and index counts must match what the ribbons wrote.
#include <cstdint>
#include <cstdlib>

#include "base/rtl/byteorder.h"
#include "yv/ui/game/gmcompass_internal.h"

namespace {

uint32_t s_now;

void Check(bool ok) {
  if (!ok)
    abort();
}

const GmCompassServices &Services() {
  static const GmCompassServices services = [] {
    GmCompassServices s = *GmCompassSetServices(nullptr);
    s.timeMs = [] { return s_now; };
    return s;
  }();
  return services;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GmCompassSetServices(&Services());
  s_now = 1000;
  const GmCompassView view = {{1000, 2000}, {0.6f, 0.8f}, {0, 20, 220, 240}};
  GmCompassCanvas *canvas = GmCompassCanvasAlloc(0, view.rect);
  size_t at = 0;
  while (at + 4 <= size) {
    const int32_t owner = 1 + data[at] % 4, id = data[at + 1] % 4;
    const uint32_t count = data[at + 2] % (COMPASS_MAX_BATCH + 1);
    const uint32_t step = data[at + 3] * 40;
    at += 4;
    CharCliMinimapKnot knots[COMPASS_MAX_BATCH];
    uint32_t n = 0;
    for (; n < count && at + 4 <= size; ++n, at += 4) {
      knots[n].x = (int16_t)ByteGetLe16(data + at);
      knots[n].y = (int16_t)ByteGetLe16(data + at + 2);
    }
    // A single knot of an unknown path is a ping, which needs the frames.
    if (n && (n > 1 || GmCompassCanvasFindPath(canvas, owner, id)))
      GmCompassCanvasAddReceivedPath(canvas, owner, id, n, knots);
    s_now += step;
    GmCompassCanvasUpdate(canvas, view);
    const uint32_t I = canvas->points.Count(), J = canvas->knotCounts.Count();
    Check(canvas->lockedVertices == 2 * (4 * I - 3 * J));
    Check(canvas->lockedIndices == 24 * (I - J));
    for (uint32_t j = 0; j < J; ++j)
      Check(canvas->knotCounts[j] >= 2);
  }
  GmCompassCanvasDestroy(canvas);
  GmCompassSetServices(nullptr);
  return 0;
}
