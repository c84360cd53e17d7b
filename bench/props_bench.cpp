// One frame of 10,000 props on the recording back end: the view lists from
// the partition, each prop's model animated and its graphics models queued
// (the main pass with its fade test), then the device drawing them. There is
// no peer: the figure is the time of a frame.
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
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/props/props.h"
#include "engine/map/props/props_internal.h"
#include "engine/model/mdltest_test.h"
#include "engine/model/model.h"

namespace {

constexpr uint32_t SIDE = 100;  // props a row
constexpr float SPACING = 120.0f;
constexpr float MAP_SIDE = 12288.0f;
constexpr uint32_t FILE_ID = 0x9100;

using benchmodel::Bytes;
using mdltest::Put32;
using mdltest::PutF;

// Chunk 4001: one bone track, one sequence, a bounding cylinder 20 high.
Bytes Skeleton() {
  Bytes c;
  Put32(&c, 38);
  Put32(&c, 0);
  Put32(&c, 0x6);
  c.resize(20, 0);
  Put32(&c, 1);  // one bounding cylinder
  Put32(&c, 1);  // one sequence
  c.resize(44, 0);
  Put32(&c, 1);  // one bone track
  c.resize(88, 0);
  Put32(&c, 0);  // cylinder level 0: radius 15, top 20, bottom 0
  PutF(&c, 15.0f);
  PutF(&c, 20.0f);
  PutF(&c, 0.0f);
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

void BM_PropsFrame(benchmark::State &state) {
  GrRecorder rec;
  rec.keepRecords = false;
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  GrDeviceSetMode(dev, GR_MODE_WINDOWED);
  GrDeviceValidate(dev);
  {
    benchmodel::Archive archive;
    archive.Write(FILE_ID,
                  benchmodel::ModelFile(benchmodel::Geometry({1, 2, 10.0f, false, false}), Skeleton()));
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(FILE_ID, name);
    const float rect[4] = {0.0f, 0.0f, MAP_SIDE, MAP_SIDE};
    Props *props = PropsCreate(rect);
    const float up[3] = {0, 0, -1}, forward[3] = {0, 1, 0};
    const float origin = (MAP_SIDE - SPACING * (SIDE - 1)) / 2;
    for (uint32_t y = 0; y < SIDE; ++y)
      for (uint32_t x = 0; x < SIDE; ++x) {
        const float at[3] = {origin + SPACING * (float)x, origin + SPACING * (float)y, 0.0f};
        PropAdd(props, name, at, up, forward, 1.0f, 0.0f, 0);
      }
    // Looking down on the middle of the field from high above.
    const float eye[3] = {MAP_SIDE / 2, MAP_SIDE / 2 - 3000.0f, -9000.0f},
                target[3] = {MAP_SIDE / 2, MAP_SIDE / 2, 0.0f}, viewUp[3] = {0, 0, -1};
    float dir[3] = {0, 0.316f, 0.949f};
    ModelViewSet(eye, dir);
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPush(t);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, viewUp);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    const float frustum[4] = {-20000, -20000, 20000, 20000};
    GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, frustum, 40000);

    TArray<HGrModel> models;
    uint32_t view = 0;
    auto frame = [&] {
      models.Clear();
      PropsSetView(props, eye, target, 40000);
      PropsRender(props, PROPS_PASS_MAIN, 0.016f, ++view, &models, nullptr);
      GrModelsSetView(models.Count(), models.Ptr());
      GrDeviceDrawModels(dev, models.Count(), models.Ptr(), 0);
    };
    // The first frame makes the 10,000 models.
    frame();
    GrDeviceFlush(dev);
    if (props->viewList.Count() != SIDE * SIDE || models.Count() != SIDE * SIDE)
      state.SkipWithError(("props drawn: " + std::to_string(models.Count())).c_str());
    state.counters["props"] = props->viewList.Count();
    for (auto _ : state) {
      frame();
      state.PauseTiming();
      GrDeviceFlush(dev);
      state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)SIDE * SIDE);
    PropsDestroy(props);
  }
  HandleClose(dev);
}
BENCHMARK(BM_PropsFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
