// Fuzzing entry of model file bloating. Any stored file must be bloated or
// refused chunk by chunk without an assertion or a read outside its bytes;
// the streams it writes go to a scratch archive. Inputs of odd length take
// the split path the downloader uses.
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "engine/model/mdlbloat.h"

namespace {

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
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvmdlfuzzXXXXXX";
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
  // A copy of exact size, so that the address checker sees any stray read.
  std::vector<uint8_t> stored(data, data + size);
  const void *bytes = stored.empty() ? nullptr : stored.data();
  if (size & 1) {
    MdlBloatState *state = nullptr;
    IMdlDecompBloat(0x7001, (uint32_t)size, bytes, &state);
    if (state)
      IMdlDecompBloat(0x7001, 0, nullptr, &state);
    if (state)
      abort();
  } else {
    IMdlDecompBloat(0x7000, (uint32_t)size, bytes, nullptr);
  }
  return 0;
}
