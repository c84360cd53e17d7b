// One frame of 2,000 animated models, each with a linked child on its
// action point: the model clock's tick and the render pass of every model
// (sequence advance, pose of 8 bones with position and rotation keys,
// the child's pass, queueing into the render list). The graphics objects
// are the recording back end's; nothing is drawn. No peer: the time per
// frame is the figure.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "bench/benchmodel.h"
#include "bench/ratio.h"
#include "engine/model/mdltest_test.h"
#include "engine/model/model.h"

namespace {

constexpr uint32_t MODELS = 2000;
constexpr uint32_t BONES = 8;
constexpr uint32_t PARENT_ID = 0x9100, CHILD_ID = 0x9101;
constexpr uint32_t POINT_ID = 36543;

using benchmodel::Bytes;
using mdltest::Put16;
using mdltest::Put32;
using mdltest::PutF;

// Chunk 4001: a chain of `bones` bones, each moving and turning over a 1 s
// looping sequence; the last carries the action point when `point`.
Bytes Skeleton(uint32_t bones, bool point, uint32_t attachId) {
  Bytes c;
  for (uint32_t w : {38u, 0u, 0x6u, 0xABu, 0xCDu, 0u, 1u, 0x55u})
    Put32(&c, w);
  PutF(&c, 0.0f);
  Put32(&c, attachId);
  PutF(&c, 1.0f);
  for (uint32_t w : {bones, 0u, point ? 1u : 0u, 0u})
    Put32(&c, w);
  c.resize(88, 0);
  if (point) {
    Put32(&c, POINT_ID);
    for (float v : {1.0f, 2.0f, 3.0f})
      PutF(&c, v);
    Put32(&c, 0);
    Put32(&c, 0);
  }
  for (uint32_t b = 0; b < bones; ++b) {
    for (float v : {0.0f, 0.0f, 1.0f})
      PutF(&c, v);
    Put32(&c, point && b + 1 == bones ? 0x100u : 0u);
  }
  const float s = 0.70710678f;
  for (uint32_t b = 0; b < bones; ++b) {
    for (uint32_t count : {2u, 2u, 0u})
      Put16(&c, count);
    Put32(&c, 0);
    Put32(&c, 100000);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f})
      PutF(&c, v);
    Put32(&c, 0);
    Put32(&c, 100000);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, s})
      PutF(&c, v);
  }
  // One sequence {id, start, end}.
  c.push_back(0);
  for (uint32_t w : {1u, 0u, 100000u})
    Put32(&c, w);
  c.push_back(0);
  c.push_back(0);
  Put32(&c, 0);
  PutF(&c, 1.0f);
  return c;
}

void BM_ModelTickAndRender(benchmark::State &state) {
  benchmodel::Archive archive;
  archive.Write(PARENT_ID, benchmodel::ModelFile(benchmodel::Geometry({BONES, 2, 1.0f, true, true}),
                                                 Skeleton(BONES, true, 0)));
  archive.Write(CHILD_ID, benchmodel::ModelFile(benchmodel::Geometry({2, 2, 1.0f, true, true}),
                                                Skeleton(2, false, POINT_ID)));
  char16_t parentName[FILE_ID_PATH_CHARS], childName[FILE_ID_PATH_CHARS];
  FileIdToPath(PARENT_ID, parentName);
  FileIdToPath(CHILD_ID, childName);
  static const float CAMERA[3] = {0, -300, 0}, LOOK[3] = {0, 1, 0};
  ModelViewSet(CAMERA, LOOK);
  std::vector<HModel> parents(MODELS), children(MODELS);
  for (uint32_t i = 0; i < MODELS; ++i) {
    float at[3] = {(float)(i % 50) * 4.0f, (float)(i / 50) * 4.0f, 0.0f};
    parents[i] = ModelCreateDefault(parentName, at);
    children[i] = ModelCreateDefault(childName, at);
    ModelLink(parents[i], POINT_ID, children[i], 0);
  }
  if (!ModelIsLoaded(parents[0]) || !ModelIsLoaded(children[0])) {
    state.SkipWithError("the model files did not load");
  } else {
    ModelRenderList list;
    for (auto _ : state) {
      ModelTick(0.016f);
      list.Clear();
      for (HModel model : parents)
        ModelRender(model, 0.016f, &list, 0);
      benchmark::DoNotOptimize(list.Count());
    }
    if (list.Count() != 2 * MODELS)
      state.SkipWithError("not every model and child was queued");
    state.SetItemsProcessed(state.iterations() * MODELS);
  }
  for (uint32_t i = 0; i < MODELS; ++i) {
    HandleClose(children[i]);
    HandleClose(parents[i]);
  }
}

BENCHMARK(BM_ModelTickAndRender)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
