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
#include "bench/benchmodel.h"
#include "bench/ratio.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/model/model.h"
#include "engine/model/mdltest_test.h"

namespace {

constexpr uint32_t GEOSETS = 50;
constexpr uint32_t MODELS = 1000;
constexpr uint32_t FILE_ID = 0x9000;

using benchmodel::Bytes;
using mdltest::Put32;
using mdltest::PutF;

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

void BM_ModelCreateCached(benchmark::State &state) {
  benchmodel::Archive archive;
  archive.Write(FILE_ID, benchmodel::ModelFile(benchmodel::Geometry({GEOSETS, 4, 1.0f, true, false}),
                                               Skeleton()));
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
