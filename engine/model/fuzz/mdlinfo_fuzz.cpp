// Fuzzing entry of the collision file readers: the input is a model's
// collision file, read for its class flags and entries and for its planes.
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

namespace {

constexpr uint32_t FILE_ID = 0x7200;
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
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvmdlinfoXXXXXX";
  Check(mkdtemp(pattern.data()));
  s_folder = pattern;
  s_native = pattern + "/data.dat";
  atexit([] {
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
  HFile file = FileOpenArchiveId(nullptr, FILE_ID, 11, FILE_OPEN_WRITE, nullptr);
  Check(file != nullptr);
  FileWrite(file, data, (uint32_t)size);
  HandleClose(file);
  file = FileOpenArchiveId(nullptr, FILE_ID, 11, FILE_OPEN_READ, nullptr);
  Check(file != nullptr);
  uint32_t skel = 0, geom = 0;
  TArray<ModelFileEntry16> a, b;
  ModelReadFileInfo(file, &skel, &geom, &a, &b);
  TArray<uint8_t> kinds;
  TArray<uint32_t> counts;
  TArray<ModelPlane> planes;
  ModelReadFilePlanes(file, &kinds, &counts, &planes);
  // Every group's planes were appended with it.
  uint64_t total = 0;
  for (uint32_t i = 0; i < counts.Count(); ++i)
    total += counts[i];
  if (kinds.Count() != counts.Count() || total != planes.Count())
    abort();
  HandleClose(file);
  return 0;
}
