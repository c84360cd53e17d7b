// One post-processing chain per frame at 1024 x 768 on the recording back
// end: the manager's update, the scene drawn into the scene target,
// downsample, two rounds of blur and the tint combine, as the map's frames
// run it. Time per frame; there is no peer.
#include <benchmark/benchmark.h>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "bench/ratio.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/services/postproc/postprocmanager.h"

namespace {

void BM_PostProcFrame(benchmark::State &state) {
  GrRecorder rec;
  rec.keepRecords = false;
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  GrDeviceSetMode(dev, GR_MODE_WINDOWED);
  const uint32_t mode = GrDeviceGetMode(dev);
  GrDeviceSetModeMetric(dev, mode, GR_METRIC_WIDTH, 1024);
  GrDeviceSetModeMetric(dev, mode, GR_METRIC_HEIGHT, 768);
  GrDeviceSetModeMetric(dev, mode, GR_METRIC_DEVICE_CAPS, 0x84000);
  GrDeviceSetModeMetric(dev, mode, GR_METRIC_VIDEO_MEMORY, 0x10000000);
  GrDeviceSetModeMetric(dev, mode, GR_METRIC_SHADER_LEVEL, 2);
  GrDeviceValidate(dev);
  PostProcInit();

  const float rect[4] = {0, 0, 1024, 768};
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, rect, 10.0f);
  HGrMaterial material = GrBuildSolidMaterialDefault(0xFF808080);
  HGrModel quad = GrBuildQuadModel(rect, 1.0f, GR_BUILD_TEXCOORD_TEXTURE, material);
  HandleClose(material);
  GrModelSetTransform(quad, 0);
  GrModelSetView(quad);
  TArray<HGrModel> scene;
  scene.Add(quad);
  const uint32_t black = 0xFF000000;

  for (auto _ : state) {
    PostProcSetBloom(0.4f, false);
    PostProcSetTint(0.3f, 0xFF8040C0, 0.9f);
    PostProcUpdate(0.016f);
    PostProcRender(scene, nullptr, true, &black);
    GrDeviceEndFrame(dev);
  }
  state.SetItemsProcessed(state.iterations());

  HandleClose(quad);
  PostProcShutdown();
  HandleClose(dev);
}
BENCHMARK(BM_PostProcFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
