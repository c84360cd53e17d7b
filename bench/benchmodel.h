// Model files for the benchmarks that need models, written into an archive
// of their own: a geometry chunk of square grids, the file around a
// geometry and a skeleton chunk, and the archive that holds them.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "engine/model/mdltest_test.h"
#include "engine/model/model.h"

namespace benchmodel {

using mdltest::Bytes;
using mdltest::Put16;
using mdltest::Put32;
using mdltest::PutF;

struct GridGeometry {
  uint32_t geosets = 1;
  uint32_t cells = 2;        // quads along each side of a geoset
  float spacing = 1.0f;      // between grid points
  bool stackGeosets = true;  // geoset g lies at height g, else all at 0
  bool bonePerGeoset = false;  // geoset g on bone g, else all on bone 0
};

// Chunk 4000: one material without stages and the geosets of `grid`.
inline Bytes Geometry(const GridGeometry &grid) {
  Bytes c;
  Put32(&c, 38);
  Put32(&c, 0);
  Put32(&c, 0x08);
  c.resize(24, 0);
  c.push_back(1);  // one file material
  c.resize(84, 0);
  c[68] = (uint8_t)grid.geosets;
  c.insert(c.end(), 8, 0);  // the material, no stages
  for (uint32_t g = 0; g < grid.geosets; ++g) {
    const uint32_t n = grid.cells, V = (n + 1) * (n + 1), I = 6 * n * n;
    Put16(&c, 0);
    Put16(&c, 0);
    for (uint32_t w : {I, I, I, V, 1u, 1u, 1u, 0u})
      Put32(&c, w);
    for (uint32_t y = 0; y < n; ++y)
      for (uint32_t x = 0; x < n; ++x) {
        uint32_t a = y * (n + 1) + x;
        for (uint32_t i : {a, a + n + 2, a + 1, a, a + n + 1, a + n + 2})
          Put16(&c, i);
      }
    for (uint32_t y = 0; y <= n; ++y)
      for (uint32_t x = 0; x <= n; ++x) {
        PutF(&c, grid.spacing * (float)x);
        PutF(&c, grid.spacing * (float)y);
        PutF(&c, grid.stackGeosets ? (float)g : 0.0f);
      }
    Put32(&c, 1);  // one transform for the group
    Put32(&c, grid.bonePerGeoset ? g : 0);
  }
  return c;
}

// A model file of a geometry chunk (4000) and a skeleton chunk (4001).
inline Bytes ModelFile(const Bytes &geometry, const Bytes &skeleton) {
  Bytes f = {'f', 'f', 'l', 'q', 2};
  for (auto [id, chunk] : {std::pair<uint32_t, const Bytes &>{4000, geometry}, {4001, skeleton}}) {
    Put32(&f, id);
    Put32(&f, (uint32_t)chunk.size());
    f.insert(f.end(), chunk.begin(), chunk.end());
  }
  return f;
}

// A fresh archive in a folder of its own, the default archive while it
// lives; the model layer is shut down before it goes.
class Archive {
public:
  Archive() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvbenchXXXXXX";
    if (!mkdtemp(pattern.data()))
      abort();
    m_folder = pattern;
    m_native = pattern + "/data.dat";
    char16_t path[MAX_PATH], full[MAX_PATH];
    PathFromNative(path, m_native.c_str(), MAX_PATH);
    PathFromString(full, path, MAX_PATH);
    uint32_t error = 0;
    m_archive = ArchiveOpen(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!m_archive)
      abort();
    FileSetDefaultArchive(m_archive);
  }
  ~Archive() {
    ModelShutdown();
    HandleClose(m_archive);
    unlink(m_native.c_str());
    rmdir(m_folder.c_str());
  }
  Archive(const Archive &) = delete;
  Archive &operator=(const Archive &) = delete;

  static void Write(uint32_t fileId, const Bytes &bytes) {
    HFile file = FileOpenArchiveId(nullptr, fileId, 2, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }

private:
  std::string m_folder, m_native;
  HArchive m_archive;
};

}  // namespace benchmodel
