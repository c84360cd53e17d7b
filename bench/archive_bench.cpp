// Read throughput of archive streams beside the same work built from public
// parts. The 16 MiB corpus is stored as 64 files of 256 KiB, compressed or
// stored unchanged; reading a file opens its stream through the file
// interface, which reads the stored bytes on a worker thread, checks their
// CRC and expands them on the first lock. The peers read the same pieces from
// a loose file: compressed ones by pread and zlib's inflate, stored ones by
// pread, zlib's crc32 and a copy; a plain pread is the floor. Every file stays
// in the page cache after the first pass, so the figures compare the work
// done over the copy that the system makes in each case.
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
#include "bench/ratio.h"

#if __has_include(<zlib.h>)
#include <dlfcn.h>
#include <zlib.h>
#define HAVE_ZLIB 1
#endif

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

void ArchiveRead(benchmark::State &state, bool compressed) {
  Files files(compressed);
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

#ifdef HAVE_ZLIB
struct Zlib {
  decltype(&::compress2) compress2;
  decltype(&::compressBound) compressBound;
  decltype(&::uncompress) uncompress;
  decltype(&::crc32) crc32;
};

const Zlib *LoadZlib() {
  static const Zlib *zlib = []() -> const Zlib * {
    void *lib = dlopen("libz.so.1", RTLD_NOW);
    if (!lib)
      return nullptr;
    static Zlib z;
    z.compress2 = (decltype(&::compress2))dlsym(lib, "compress2");
    z.compressBound = (decltype(&::compressBound))dlsym(lib, "compressBound");
    z.uncompress = (decltype(&::uncompress))dlsym(lib, "uncompress");
    z.crc32 = (decltype(&::crc32))dlsym(lib, "crc32");
    return z.compress2 && z.compressBound && z.uncompress && z.crc32 ? &z : nullptr;
  }();
  return zlib;
}

// Stored: each piece read into a buffer, its CRC taken and copied out, as a
// reader that checks what it read would do. Compressed: each piece deflated
// at level 6 into a loose file, read back and inflated.
void PeerRead(benchmark::State &state, bool compressed) {
  const Zlib *z = LoadZlib();
  if (!z) {
    state.SkipWithError("libz.so.1 not loadable");
    return;
  }
  const std::vector<uint8_t> &c = Corpus();
  std::vector<size_t> at(FILE_COUNT + 1), size(FILE_COUNT);
  std::string path = TempPath("yvbench-peer-");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  std::vector<uint8_t> packed(z->compressBound(PIECE_BYTES));
  for (uint32_t i = 0; i < FILE_COUNT; ++i) {
    const uint8_t *piece = c.data() + (size_t)i * PIECE_BYTES;
    uLongf bytes = PIECE_BYTES;
    if (compressed) {
      bytes = packed.size();
      z->compress2(packed.data(), &bytes, piece, PIECE_BYTES, 6);
    }
    size[i] = bytes;
    at[i + 1] = at[i] + bytes;
    if (pwrite(fd, compressed ? packed.data() : piece, bytes, (off_t)at[i]) != (ssize_t)bytes)
      abort();
  }
  std::vector<uint8_t> out(c.size()), buffer(packed.size() > PIECE_BYTES ? packed.size() : PIECE_BYTES);
  uLong check = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      uint8_t *dest = out.data() + (size_t)i * PIECE_BYTES;
      if (pread(fd, buffer.data(), size[i], (off_t)at[i]) != (ssize_t)size[i]) {
        state.SkipWithError("pread failed");
        break;
      }
      if (compressed) {
        uLongf bytes = PIECE_BYTES;
        if (z->uncompress(dest, &bytes, buffer.data(), size[i]) != Z_OK || bytes != PIECE_BYTES) {
          state.SkipWithError("inflate failed");
          break;
        }
      } else {
        check ^= z->crc32(0, buffer.data(), (uInt)size[i]);
        memcpy(dest, buffer.data(), size[i]);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(check);
  }
  close(fd);
  unlink(path.c_str());
  if (out != c)
    state.SkipWithError("peer content differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
}
BENCHMARK_CAPTURE(PeerRead, Compressed, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PeerRead, Stored, false)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK_CAPTURE(ArchiveRead, Compressed, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ArchiveRead, Stored, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"ArchiveRead/Compressed", "PeerRead/Compressed"},
                                       {"ArchiveRead/Stored", "PeerRead/Stored"},
                                       {"ArchiveRead/Compressed", "BM_PlainPread"},
                                       {"ArchiveRead/Stored", "BM_PlainPread"}});
}
