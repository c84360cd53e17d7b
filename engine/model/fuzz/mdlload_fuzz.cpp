// Fuzzing entry of model file loading: the input is the bloated model file
// (stream 2) of an archive file. Loading must fill or empty the shared
// records without an assertion or a read outside the bytes; the model built
// from them is rendered once and destroyed, which empties the cache again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/model/fuzz/mdlfuzz.h"
#include "engine/model/model.h"
#include "engine/model/model_internal.h"

namespace {

constexpr uint32_t FILE_ID = 0x7100;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mdlfuzz::BeginArchive("yvmdlload", ModelShutdown);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  mdlfuzz::WriteStream(FILE_ID, 2, data, size);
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
  TArray<const char16_t *> sounds;
  ModelGetSoundFiles(model, 4, &sounds);
  float height;
  const float at[3] = {0, 0, 0};
  ModelGetCollisionHeight(model, at, 1, 0.0f, &height);
  HandleClose(model);
  // The last model takes its records along.
  if (ModelFindLoaded(MODEL_FILE_GEOMETRY, name))
    abort();
  return 0;
}
