// Mesh bytes from outside, as the library's loadMesh reads them; a mesh
// that loads answers a few queries round its first corners.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pathengine/pemesh.h"

namespace {

// With YV_FUZZ_WRITE_SEEDS set, the first run writes the seeds the
// library's own writer makes into that folder.
void WriteSeeds() {
  const char *folder = getenv("YV_FUZZ_WRITE_SEEDS");
  if (!folder)
    return;
  auto square = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z) {
    return std::vector<PeMeshPoint>{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
  };
  const std::vector<std::vector<std::vector<PeMeshPoint>>> meshes = {
      {square(0, 0, 100, 100, 0)},
      {square(0, 0, 100, 100, 0), square(100, 0, 200, 100, 10), square(0, 100, 100, 200, -10)},
      {{{0, 0, 0}, {1000, 0, 100}, {500, 800, 50}}, square(0, 0, 100, 100, 500)},
  };
  for (size_t i = 0; i < meshes.size(); ++i) {
    std::vector<uint8_t> bytes = PeMeshWrite(meshes[i]);
    std::string path = std::string(folder) + "/gen-mesh-" + std::to_string(i);
    if (FILE *f = fopen(path.c_str(), "wb")) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool seeded = (WriteSeeds(), true);
  (void)seeded;
  if (size > 0xFFFFFFFF)
    return 0;
  PeMesh mesh;
  std::string error;
  if (!PeMeshRead(data, (uint32_t)size, &mesh, &error))
    return 0;
  const PeMeshPoint &a = mesh.polygons.front().corners[0];
  const PeMeshPoint &b = mesh.polygons.back().corners[1];
  int32_t cell = PeMeshCellAt(mesh, a.x, a.y, 50000);
  if (cell >= 0)
    PeMeshHeight(mesh, cell, a.x, a.y);
  PeMeshWall wall;
  PeMeshFirstWall(mesh, a.x, a.y, (double)b.x * 2 - a.x, (double)b.y * 2 - a.y, &wall);
  // The search grows with the square of the inward corners: keep it small.
  std::vector<std::pair<int32_t, int32_t>> path;
  if (mesh.reflex.size() <= 32)
    PeMeshShortestPath(mesh, a.x, a.y, b.x, b.y, &path);
  return 0;
}
