// Creating and destroying 1,000 model instances of a model file of 50
// geosets whose shared records are cached (one instance stays alive), beside
// the graphics core making 1,000 graphics models of the same 50 geosets
// and materials: the ratio is what an instance costs the model layer above
// its graphics model (record, action points, material sets, handle).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "bench/ratio.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/model/model.h"
#include "engine/model/mdltest_test.h"

namespace {

constexpr uint32_t GEOSETS = 50;
constexpr uint32_t MODELS = 1000;
constexpr uint32_t FILE_ID = 0x9000;

using mdltest::Bytes;
using mdltest::Put16;
using mdltest::Put32;
using mdltest::PutF;

// Chunk 4000: one material, GEOSETS geosets of a 4 x 4 quad grid each.
Bytes Geometry() {
  Bytes c;
  Put32(&c, 38);
  Put32(&c, 0);
  Put32(&c, 0x08);
  c.resize(24, 0);
  c.push_back(1);  // one file material
  c.resize(84, 0);
  c[68] = GEOSETS;
  c.insert(c.end(), 8, 0);  // the material, no stages
  for (uint32_t g = 0; g < GEOSETS; ++g) {
    const uint32_t n = 4, V = (n + 1) * (n + 1), I = 6 * n * n;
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
        PutF(&c, (float)x);
        PutF(&c, (float)y);
        PutF(&c, (float)g);
      }
    Put32(&c, 1);  // one transform for the group
    Put32(&c, 0);  // bone 0
  }
  return c;
}

// Chunk 4001: one bone track without keys, one sequence, one action point.
Bytes Skeleton() {
  Bytes c;
  Put32(&c, 38);
  Put32(&c, 0);
  Put32(&c, 0x6);
  c.resize(24, 0);
  Put32(&c, 1);  // one sequence
  c.resize(44, 0);
  Put32(&c, 1);  // one bone track
  Put32(&c, 0);
  Put32(&c, 1);  // one action point
  c.resize(88, 0);
  Put32(&c, 36543);
  c.resize(c.size() + 20, 0);
  c.resize(c.size() + 16 + 6, 0);
  c.push_back(0);
  for (uint32_t w : {1u, 0u, 1000u})
    Put32(&c, w);
  c.push_back(0);
  c.push_back(0);
  Put32(&c, 0);
  PutF(&c, 1.0f);
  return c;
}

Bytes ModelFile() {
  Bytes f = {'f', 'f', 'l', 'q', 2};
  for (auto [id, chunk] : {std::pair<uint32_t, Bytes>{4000, Geometry()}, {4001, Skeleton()}}) {
    Put32(&f, id);
    Put32(&f, (uint32_t)chunk.size());
    f.insert(f.end(), chunk.begin(), chunk.end());
  }
  return f;
}

class Archive {
public:
  Archive() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvmdlbenchXXXXXX";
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
    Bytes bytes = ModelFile();
    HFile file = FileOpenArchiveId(nullptr, FILE_ID, 2, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
  ~Archive() {
    ModelShutdown();
    HandleClose(m_archive);
    unlink(m_native.c_str());
    rmdir(m_folder.c_str());
  }

private:
  std::string m_folder, m_native;
  HArchive m_archive;
};

void BM_ModelCreateCached(benchmark::State &state) {
  Archive archive;
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(FILE_ID, name);
  static const float ORIGIN[3] = {0, 0, 0};
  HModel keep = ModelCreateDefault(name, ORIGIN);
  if (!ModelIsLoaded(keep)) {
    state.SkipWithError("the model file did not load");
    HandleClose(keep);
    return;
  }
  std::vector<HModel> models(MODELS);
  for (auto _ : state) {
    for (HModel &model : models)
      model = ModelCreateDefault(name, ORIGIN);
    for (HModel model : models)
      HandleClose(model);
  }
  HandleClose(keep);
  state.SetItemsProcessed(state.iterations() * MODELS);
}

void BM_GrModelCreate(benchmark::State &state) {
  std::vector<HGrGeoset> geosets;
  std::vector<HGrMaterial> materials;
  const float rect[4] = {0, 0, 4, 4};
  for (uint32_t g = 0; g < GEOSETS; ++g) {
    geosets.push_back(GrBuildQuadGeoset(rect, (float)g, 0));
    materials.push_back(GrBuildSolidMaterialDefault(0xFFFFFFFFu));
  }
  std::vector<HGrModel> models(MODELS);
  for (auto _ : state) {
    for (HGrModel &model : models)
      model = GrModelCreate(GEOSETS, geosets.data(), materials.data(), nullptr, nullptr);
    for (HGrModel model : models)
      HandleClose(model);
  }
  for (uint32_t g = 0; g < GEOSETS; ++g) {
    HandleClose(geosets[g]);
    HandleClose(materials[g]);
  }
  state.SetItemsProcessed(state.iterations() * MODELS);
}

BENCHMARK(BM_ModelCreateCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrModelCreate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_ModelCreateCached", "BM_GrModelCreate"}});
}
