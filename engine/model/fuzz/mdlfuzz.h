// What the model fuzz targets share: assertions that end in abort() (so the
// fuzzer keeps the input), and a scratch file (an archive made the default
// one, or a loose file) in a fresh temporary folder, removed at exit.
#pragma once

#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"

namespace mdlfuzz {

inline void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz set-up failed\n");
    abort();
  }
}

inline void AbortOnAssert(const char *expression, const char *file, int line,
                          const ErrAssertFrame *) {
  fprintf(stderr, "Assertion: %s\n%s(%d)\n", expression, file, line);
  abort();
}

struct Scratch {
  std::string folder, native;
  HArchive archive = nullptr;
  void (*shutdown)() = nullptr;
};
inline Scratch s_scratch;

// Call from LLVMFuzzerInitialize: a fresh temporary folder for one scratch
// file of that name, whose native path is returned. At exit, shutdown (when
// given) runs, then the archive closes and file and folder go.
inline const std::string &Begin(const char *folderPrefix, const char *file,
                                void (*shutdown)() = nullptr) {
  signal(SIGABRT, SIG_DFL);
  ErrSetAssertProc(AbortOnAssert);
  const char *tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/" + folderPrefix + "XXXXXX";
  Check(mkdtemp(pattern.data()));
  Scratch &s = s_scratch;
  s.folder = pattern;
  s.native = pattern + "/" + file;
  s.shutdown = shutdown;
  atexit([] {
    Scratch &s = s_scratch;
    if (s.shutdown)
      s.shutdown();
    if (s.archive)
      HandleClose(s.archive);
    unlink(s.native.c_str());
    rmdir(s.folder.c_str());
  });
  return s.native;
}

// As Begin, with the scratch file an archive made the default archive.
inline void BeginArchive(const char *folderPrefix, void (*shutdown)() = nullptr) {
  Scratch &s = s_scratch;
  Begin(folderPrefix, "data.dat", shutdown);
  char16_t path[MAX_PATH], full[MAX_PATH];
  Check(PathFromNative(path, s.native.c_str(), MAX_PATH));
  Check(PathFromString(full, path, MAX_PATH));
  uint32_t error = 0;
  s.archive = ArchiveOpen(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  Check(s.archive != nullptr);
  FileSetDefaultArchive(s.archive);
}

// Replaces stream `stream` of archive file `fileId` with the input.
inline void WriteStream(uint32_t fileId, uint32_t stream, const uint8_t *data, size_t size) {
  HFile file = FileOpenArchiveId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
  Check(file != nullptr);
  FileWrite(file, data, (uint32_t)size);
  HandleClose(file);
}

}  // namespace mdlfuzz
