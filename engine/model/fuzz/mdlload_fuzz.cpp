// Fuzzing entry of model file loading: the input is the bloated model file
// (stream 2) of an archive file. Loading must fill or empty the shared
// records without an assertion or a read outside the bytes; the model built
// from them is queried as the game queries it (bounds, sequences,
// collision, sounds), rendered on a recording device and destroyed, which
// empties the cache again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/model/fuzz/mdlfuzz.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlseq.h"
#include "engine/model/model.h"
#include "engine/model/model_internal.h"

namespace {

constexpr uint32_t FILE_ID = 0x7100;

// The materials ask the device what it can do: a shader material (pixel
// program 1 or 2) takes the built-in programs, the built-in binaries or
// plain passes as its capabilities say.
GrRecorder *s_recorder;
HGrDevice s_device;
constexpr uint32_t CAPS[] = {0, MODEL_CAPS_BINARIES, MODEL_CAPS_BINARIES | MODEL_CAPS_PROGRAMS};

void Query(HModel model) {
  float radius, top, bottom, centre[3];
  for (uint32_t level = 0; level < 3; ++level) {
    ModelGetBoundingCylinder(model, level, &radius, &top, &bottom);
    ModelGetCenterPoint(model, level, centre, &radius);
  }
  TArray<uint32_t> sequences;
  ModelEnumSequences(model, &sequences);
  for (uint32_t i = 0; i < sequences.Count() && i < 8; ++i) {
    ModelSequenceInfo info;
    ModelGetSequenceInfo(model, i, &info);
    uint32_t events;
    ModelGetSequenceEvents(model, i, &events);
    ModelPlaySequenceIndex(model, i, i & 1 ? MODEL_PLAY_ONCE : 0);
  }
  TArray<uint32_t> attach;
  ModelEnumAttachPoints(model, &attach);
  for (uint32_t i = 0; i < attach.Count() && i < 4; ++i) {
    TArray<ModelVec3> positions, directions;
    ModelGetActionPoints(model, attach[i], &positions, &directions);
  }
  const float from[3] = {-100, 0, -50}, to[3] = {100, 0, 50};
  float dist;
  uint32_t layer;
  ModelIntersectSegment(model, from, to, 5.0f, &dist, &layer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mdlfuzz::BeginArchive("yvmdlload", [] {
    ModelShutdown();
    HandleClose(s_device);
    delete s_recorder;
  });
  s_recorder = new GrRecorder;
  s_device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  mdlfuzz::Check(s_device != nullptr);
  GrDeviceSetMode(s_device, GR_MODE_WINDOWED);
  mdlfuzz::Check(GrDeviceValidate(s_device));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mdlfuzz::WriteStream(FILE_ID, 2, data, size);
  s_recorder->Clear();
  GrDeviceSetModeMetric(s_device, GR_MODE_WINDOWED, GR_METRIC_DEVICE_CAPS, CAPS[size % 3]);
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(FILE_ID, name);

  ModelGeometry *geometry = nullptr;
  ModelSkeleton *skeleton = nullptr;
  ModelLoadFile(name, &geometry, &skeleton, nullptr);
  static const float ORIGIN[3] = {0, 0, 0};
  HModel model = ModelCreateDefault(name, ORIGIN);
  ModelRenderList list;
  ModelSetOpacity(model, 100);
  ModelRender(model, 0.01f, &list, 0);
  Query(model);
  ModelRender(model, 0.5f, &list, 0);
  TArray<const char16_t *> sounds;
  ModelGetSoundFiles(model, 4, &sounds);
  float height;
  const float at[3] = {0, 0, 0};
  ModelGetCollisionHeight(model, at, 1, 0.0f, &height);
  // Drawn from a camera, so that the device lets go of the graphics models.
  const float eye[3] = {0, -300, -100}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 8000.0f, 4.0f / 3, GR_PERSPECTIVE_VERTICAL);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  const uint32_t clear = 0;
  GrDeviceClear(s_device, 3, &clear);
  if (list.Count()) {
    GrModelsSetView(list.Count(), list.Ptr());
    GrDeviceDrawModels(s_device, list.Count(), list.Ptr(), 0);
  }
  GrDeviceFlush(s_device);
  GrDeviceEndFrame(s_device);
  HandleClose(model);
  // The last model takes its records along.
  if (ModelFindLoaded(MODEL_FILE_GEOMETRY, name))
    abort();
  return 0;
}
