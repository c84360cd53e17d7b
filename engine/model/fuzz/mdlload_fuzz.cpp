// Fuzzing entry of model file loading: the input is the bloated model file
// (stream 2) of an archive file. Loading must fill or empty the shared
// records without an assertion or a read outside the bytes; the model built
// from them is rendered once and destroyed, which empties the cache again.
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "engine/model/model.h"
#include "engine/model/model_internal.h"

namespace {

constexpr uint32_t FILE_ID = 0x7100;
std::string s_folder, s_native;
HArchive s_archive;

void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz set-up failed\n");
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvmdlloadXXXXXX";
  Check(mkdtemp(pattern.data()));
  s_folder = pattern;
  s_native = pattern + "/data.dat";
  atexit([] {
    ModelShutdown();
    if (s_archive)
      HandleClose(s_archive);
    unlink(s_native.c_str());
    rmdir(s_folder.c_str());
  });
  char16_t path[MAX_PATH], full[MAX_PATH];
  Check(PathFromNative(path, s_native.c_str(), MAX_PATH));
  Check(PathFromString(full, path, MAX_PATH));
  uint32_t error = 0;
  s_archive = ArchiveOpen(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  Check(s_archive != nullptr);
  FileSetDefaultArchive(s_archive);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  HFile file = FileOpenArchiveId(nullptr, FILE_ID, 2, FILE_OPEN_WRITE, nullptr);
  Check(file != nullptr);
  FileWrite(file, data, (uint32_t)size);
  HandleClose(file);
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
