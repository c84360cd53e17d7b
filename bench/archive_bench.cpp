// Read throughput of archive streams beside a plain pread of the same bytes.
// The 16 MiB corpus is stored as 64 files of 256 KiB, compressed or stored
// unchanged; reading a file opens its stream through the file interface,
// which reads the stored bytes on a worker thread, checks their CRC and
// expands them on the first lock. Both files stay in the page cache after
// the first pass, so the figures compare the program's own cost over the
// copy that the system makes in either case.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "bench/corpus.h"

namespace {

using bench::Corpus;
using bench::PIECE_BYTES;

constexpr uint32_t FILE_COUNT = bench::CORPUS_BYTES / PIECE_BYTES;

std::string TempPath(const char *name) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

std::u16string ProgramPath(const std::string &native) {
  char16_t path[MAX_PATH];
  if (!PathFromNative(path, native.c_str(), MAX_PATH))
    abort();
  return path;
}

// The corpus as an archive, opened for reading, and as a loose file.
struct Files {
  std::string archivePath, loosePath;
  HArchive archive = nullptr;
  int loose = -1;

  explicit Files(bool compressed) {
    const std::vector<uint8_t> &c = Corpus();
    archivePath = TempPath(compressed ? "yvbench-packed-" : "yvbench-stored-");
    unlink(archivePath.c_str());
    std::u16string path = ProgramPath(archivePath);
    HArchive writer = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!writer)
      abort();
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      const uint8_t *piece = c.data() + (size_t)i * PIECE_BYTES;
      if (compressed) {
        HFile file = FileOpenArchiveId(writer, i + 1, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, piece, PIECE_BYTES);
        HandleClose(file);
      } else {
        CArchiveFile *impl = (CArchiveFile *)FileGetImpl(writer);
        uint32_t opened = 0;
        ExeArchiveStreamWrite(impl, i + 1, 0, piece, PIECE_BYTES, ARCHIVE_WRITE_UNCOMPRESSED, &opened);
        ExeArchiveStreamClose(impl, i + 1, 0, &opened);
      }
    }
    HandleClose(writer);
    // Shared with the writer's object while that one finishes its work.
    archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
    loosePath = TempPath("yvbench-loose-");
    loose = open(loosePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (!archive || write(loose, c.data(), c.size()) != (ssize_t)c.size())
      abort();
  }
  ~Files() {
    HandleClose(archive);
    close(loose);
    unlink(archivePath.c_str());
    unlink(loosePath.c_str());
  }
};

// Argument: 1 compressed streams, 0 streams stored unchanged.
void BM_ArchiveStreamRead(benchmark::State &state) {
  Files files(state.range(0) != 0);
  const std::vector<uint8_t> &c = Corpus();
  std::vector<uint8_t> out(c.size());
  for (auto _ : state) {
    // Open every stream first, so that their reads run together as the
    // program's loaders start them.
    HFile handles[FILE_COUNT];
    for (uint32_t i = 0; i < FILE_COUNT; ++i)
      handles[i] = FileOpenArchiveId(files.archive, i + 1, 0, FILE_OPEN_READ, nullptr);
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      uint32_t bytes = 0;
      const void *data = FileLock(handles[i], &bytes);
      if (bytes != PIECE_BYTES) {
        state.SkipWithError("archive read failed");
        return;
      }
      memcpy(out.data() + (size_t)i * PIECE_BYTES, data, bytes);
      FileUnlock(handles[i], data);
      HandleClose(handles[i]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != c)
    state.SkipWithError("archive content differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
}

// The same 64 pieces read from a loose file.
void BM_PlainPread(benchmark::State &state) {
  Files files(false);
  const std::vector<uint8_t> &c = Corpus();
  std::vector<uint8_t> out(c.size());
  for (auto _ : state) {
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      size_t at = (size_t)i * PIECE_BYTES;
      if (pread(files.loose, out.data() + at, PIECE_BYTES, (off_t)at) != (ssize_t)PIECE_BYTES) {
        state.SkipWithError("pread failed");
        return;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != c)
    state.SkipWithError("loose content differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
}

BENCHMARK(BM_ArchiveStreamRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
