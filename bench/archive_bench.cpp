// Read throughput of archive streams beside the same work built from public
// parts. The 16 MiB corpus is stored as 64 files of 256 KiB, compressed or
// stored unchanged; reading a file opens its stream through the file
// interface, which reads the stored bytes on a worker thread, checks their
// CRC and expands them on the first lock. The peers read the same pieces from
// a loose file by pread: stored ones are checked by a CRC (ours, zlib's,
// libdeflate's, ISA-L's) and copied out; compressed ones are expanded (our
// own streams by our decompressor; level-6 zlib streams by zlib, libdeflate
// and ISA-L's igzip) and copied out; our CRC's peer also reads the stored
// pieces from the archive's own file. A plain pread is the floor. Every
// file stays in the page cache after the first pass.
//
// Time is the CPU time of the whole process, so the archive's worker threads
// count with the caller; run pinned to one core (taskset -c N) so that both
// sides have the same one core for all their threads.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/compress/compress.h"
#include "base/os/ospath.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "bench/corpus.h"
#include "bench/ratio.h"

#if __has_include(<zlib.h>)
#include <dlfcn.h>
#include <zlib.h>
#define HAVE_ZLIB 1
#endif
#ifdef YV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef YV_HAVE_ISAL
#include <isa-l.h>
#endif

namespace {

using bench::Corpus;
using bench::PIECE_BYTES;

constexpr uint32_t FILE_COUNT = bench::CORPUS_BYTES / PIECE_BYTES;

// Sets the iteration's time to the CPU time all threads spent in it.
class CpuTimer {
public:
  explicit CpuTimer(benchmark::State &state) : m_state(state), m_start(Now()) {}
  ~CpuTimer() { m_state.SetIterationTime(Now() - m_start); }

private:
  static double Now() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
  }
  benchmark::State &m_state;
  double m_start;
};

// Voluntary and forced switches of all the process's threads so far.
long ThreadSwitches() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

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

// Together: every stream is opened first, so that their reads run together
// as the program's loaders start them (16 MiB in flight, more than the
// caches hold). One by one: each stream is opened, locked and closed before
// the next, as the peers work, so that the difference to them is what the
// archive adds per read.
void ArchiveRead(benchmark::State &state, bool compressed, bool together) {
  Files files(compressed);
  const std::vector<uint8_t> &c = Corpus();
  std::vector<uint8_t> out(c.size());
  long switches = ThreadSwitches();
  for (auto _ : state) {
    CpuTimer timer(state);
    HFile handles[FILE_COUNT];
    for (uint32_t i = 0; together && i < FILE_COUNT; ++i)
      handles[i] = FileOpenArchiveId(files.archive, i + 1, 0, FILE_OPEN_READ, nullptr);
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      if (!together)
        handles[i] = FileOpenArchiveId(files.archive, i + 1, 0, FILE_OPEN_READ, nullptr);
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
  // Thread switches of the whole process per piece read, the cost of handing
  // each read to a worker and back.
  state.counters["switches"] =
      (double)(ThreadSwitches() - switches) / ((double)state.iterations() * FILE_COUNT);
  if (out != c)
    state.SkipWithError("archive content differs");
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
#endif

// The same 64 pieces read from a loose file.
void BM_PlainPread(benchmark::State &state) {
  Files files(false);
  const std::vector<uint8_t> &c = Corpus();
  std::vector<uint8_t> out(c.size());
  for (auto _ : state) {
    CpuTimer timer(state);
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

// The peers. Each piece is read by pread into a buffer, checked, and copied
// out (stored), or expanded into a buffer and copied out (compressed), as the
// archive hands a locked buffer to a caller that copies it.
enum PeerKind : int {
  STORED_OURS_CRC,      // our CRC: what a stored archive read cannot beat
  STORED_ZLIB,
  STORED_LIBDEFLATE,
  STORED_ISAL,
  PACKED_OURS,          // our own stream format and decompressor, no check
  PACKED_ZLIB,          // level 6, zlib format (adler32 checked)
  PACKED_LIBDEFLATE,    // the same streams as zlib's peer...
  PACKED_ISAL,          // ...expanded by igzip
};

bool PeerPacked(int kind) { return kind >= PACKED_OURS; }

// Compresses piece into out; false when the peer is not in this build.
bool PeerCompress(int kind, const uint8_t *piece, std::vector<uint8_t> *out) {
  out->resize(PIECE_BYTES + PIECE_BYTES / 8 + 1024);
  if (kind == PACKED_OURS) {
    uint32_t bytes = 0;
    CmpCompress(out->data(), &bytes, piece, PIECE_BYTES, nullptr, 0, 0);
    out->resize(bytes);
    return true;
  }
#ifdef HAVE_ZLIB
  if (const Zlib *z = LoadZlib()) {
    uLongf bytes = out->size();
    if (z->compress2(out->data(), &bytes, piece, PIECE_BYTES, 6) != Z_OK)
      abort();
    out->resize(bytes);
    return true;
  }
#endif
#ifdef YV_HAVE_LIBDEFLATE
  static libdeflate_compressor *c = libdeflate_alloc_compressor(6);
  out->resize(libdeflate_zlib_compress(c, piece, PIECE_BYTES, out->data(), out->size()));
  return !out->empty();
#else
  return false;
#endif
}

// Checks or expands one piece into dest; false on a failure or a missing peer.
bool PeerWork(int kind, const uint8_t *in, size_t bytes, uint8_t *dest, uint32_t *check) {
  switch (kind) {
  case STORED_OURS_CRC:
    *check ^= Crc32(0, in, bytes);
    return true;
  case PACKED_OURS:
    return CmpDecompress(dest, PIECE_BYTES, in, (uint32_t)bytes, nullptr, 0);
#ifdef HAVE_ZLIB
  case STORED_ZLIB:
    if (const Zlib *z = LoadZlib()) {
      *check ^= (uint32_t)z->crc32(0, in, (uInt)bytes);
      return true;
    }
    return false;
  case PACKED_ZLIB:
    if (const Zlib *z = LoadZlib()) {
      uLongf out = PIECE_BYTES;
      return z->uncompress(dest, &out, in, bytes) == Z_OK && out == PIECE_BYTES;
    }
    return false;
#endif
#ifdef YV_HAVE_LIBDEFLATE
  case STORED_LIBDEFLATE:
    *check ^= libdeflate_crc32(0, in, bytes);
    return true;
  case PACKED_LIBDEFLATE: {
    static libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    size_t out = 0;
    return libdeflate_zlib_decompress(d, in, bytes, dest, PIECE_BYTES, &out) == LIBDEFLATE_SUCCESS &&
           out == PIECE_BYTES;
  }
#endif
#ifdef YV_HAVE_ISAL
  case STORED_ISAL:
    *check ^= crc32_gzip_refl(0, in, bytes);
    return true;
  case PACKED_ISAL: {
    static inflate_state st;
    isal_inflate_init(&st);
    st.next_in = (uint8_t *)in;
    st.avail_in = (uint32_t)bytes;
    st.next_out = dest;
    st.avail_out = PIECE_BYTES;
    st.crc_flag = ISAL_ZLIB;
    return isal_inflate_stateless(&st) == ISAL_DECOMP_OK && st.total_out == PIECE_BYTES;
  }
#endif
  default:
    return false;
  }
}

// Together: all pieces are read and checked or expanded into buffers of
// their own first and copied out after, the shape of the archive's reads
// when every stream is opened first; the copies then come from memory, not
// from the cache, on both sides.
void PeerRead(benchmark::State &state, int kind, bool together = false) {
  const std::vector<uint8_t> &c = Corpus();
  bool packed = PeerPacked(kind);
  std::vector<size_t> at(FILE_COUNT + 1), size(FILE_COUNT);
  std::string path = TempPath("yvbench-peer-");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  std::vector<uint8_t> stream;
  size_t largest = PIECE_BYTES;
  for (uint32_t i = 0; i < FILE_COUNT; ++i) {
    const uint8_t *piece = c.data() + (size_t)i * PIECE_BYTES;
    if (packed && !PeerCompress(kind, piece, &stream)) {
      close(fd);
      unlink(path.c_str());
      state.SkipWithError("peer not in this build");
      return;
    }
    const uint8_t *bytes = packed ? stream.data() : piece;
    size[i] = packed ? stream.size() : PIECE_BYTES;
    largest = size[i] > largest ? size[i] : largest;
    at[i + 1] = at[i] + size[i];
    if (pwrite(fd, bytes, size[i], (off_t)at[i]) != (ssize_t)size[i])
      abort();
  }
  uint32_t buffers = together ? FILE_COUNT : 1;
  std::vector<uint8_t> out(c.size()), buffer(largest * buffers), expanded(PIECE_BYTES * buffers);
  uint32_t check = 0;
  for (auto _ : state) {
    CpuTimer timer(state);
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      uint8_t *in = buffer.data() + (together ? largest * i : 0);
      uint8_t *work = expanded.data() + (together ? PIECE_BYTES * i : 0);
      if (pread(fd, in, size[i], (off_t)at[i]) != (ssize_t)size[i]) {
        state.SkipWithError("pread failed");
        break;
      }
      if (!PeerWork(kind, in, size[i], work, &check)) {
        state.SkipWithError("peer failed");
        break;
      }
      if (!together)
        memcpy(out.data() + (size_t)i * PIECE_BYTES, packed ? work : in, PIECE_BYTES);
    }
    for (uint32_t i = 0; together && i < FILE_COUNT; ++i)
      memcpy(out.data() + (size_t)i * PIECE_BYTES,
             packed ? expanded.data() + PIECE_BYTES * i : buffer.data() + largest * i, PIECE_BYTES);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(check);
  }
  close(fd);
  unlink(path.c_str());
  if (out != c)
    state.SkipWithError("peer content differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
}

// Our CRC peer reading the pieces where the stored archive keeps them, from
// the archive's own file: the page cache holds a file in pieces as it was
// written (the archive's pieces start 1 KiB past a page boundary, which
// leaves it smaller folios than the peer's file), so this pair shows only
// what the archive adds.
void PeerReadArchiveFile(benchmark::State &state) {
  Files files(false);
  const std::vector<uint8_t> &c = Corpus();
  int fd = open(files.archivePath.c_str(), O_RDONLY);
  std::vector<off_t> at(FILE_COUNT);
  // The writer's last writes may still be queued on the workers.
  uint32_t found = 0;
  for (uint32_t tries = 0; fd >= 0 && found < FILE_COUNT && tries < 500; ++tries) {
    if (tries)
      usleep(10000);
    off_t end = lseek(fd, 0, SEEK_END);
    std::vector<uint8_t> whole(end > 0 ? (size_t)end : 0);
    if (pread(fd, whole.data(), whole.size(), 0) != (ssize_t)whole.size())
      break;
    for (found = 0; found < FILE_COUNT; ++found) {
      const uint8_t *piece = c.data() + (size_t)found * PIECE_BYTES;
      auto where = std::search(whole.begin(), whole.end(), piece, piece + PIECE_BYTES);
      if (where == whole.end())
        break;
      at[found] = (off_t)(where - whole.begin());
    }
  }
  if (found < FILE_COUNT) {
    if (fd >= 0)
      close(fd);
    state.SkipWithError("pieces not found in the archive's file");
    return;
  }
  std::vector<uint8_t> out(c.size()), buffer(PIECE_BYTES);
  uint32_t check = 0;
  for (auto _ : state) {
    CpuTimer timer(state);
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      if (pread(fd, buffer.data(), PIECE_BYTES, at[i]) != (ssize_t)PIECE_BYTES) {
        state.SkipWithError("pread failed");
        break;
      }
      check ^= Crc32(0, buffer.data(), PIECE_BYTES);
      memcpy(out.data() + (size_t)i * PIECE_BYTES, buffer.data(), PIECE_BYTES);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(check);
  }
  close(fd);
  if (out != c)
    state.SkipWithError("peer content differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
}

// Interleaved: each of ours beside its peers, so that a change in the
// machine's load between them shows in every pair alike.
#define READ_BENCH(fn, name, ...) \
  BENCHMARK_CAPTURE(fn, name, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseManualTime()
READ_BENCH(ArchiveRead, Stored, false, true);
READ_BENCH(ArchiveRead, StoredOneByOne, false, false);
READ_BENCH(PeerRead, StoredOursCrc, STORED_OURS_CRC);
READ_BENCH(PeerRead, StoredOursCrcTogether, STORED_OURS_CRC, true);
BENCHMARK(PeerReadArchiveFile)->Unit(benchmark::kMillisecond)->UseManualTime();
READ_BENCH(PeerRead, StoredZlib, STORED_ZLIB);
READ_BENCH(PeerRead, StoredLibdeflate, STORED_LIBDEFLATE);
READ_BENCH(PeerRead, StoredIsal, STORED_ISAL);
READ_BENCH(ArchiveRead, Compressed, true, true);
READ_BENCH(ArchiveRead, CompressedOneByOne, true, false);
READ_BENCH(PeerRead, PackedOurs, PACKED_OURS);
READ_BENCH(PeerRead, PackedZlib, PACKED_ZLIB);
READ_BENCH(PeerRead, PackedLibdeflate, PACKED_LIBDEFLATE);
READ_BENCH(PeerRead, PackedIsal, PACKED_ISAL);
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"ArchiveRead/Stored", "PeerRead/StoredOursCrc"},
                                       {"ArchiveRead/Stored", "PeerRead/StoredOursCrcTogether"},
                                       {"ArchiveRead/StoredOneByOne", "PeerRead/StoredOursCrc"},
                                       {"ArchiveRead/StoredOneByOne", "PeerReadArchiveFile"},
                                       {"ArchiveRead/Stored", "PeerRead/StoredZlib"},
                                       {"ArchiveRead/Stored", "PeerRead/StoredLibdeflate"},
                                       {"ArchiveRead/Stored", "PeerRead/StoredIsal"},
                                       {"ArchiveRead/Stored", "BM_PlainPread"},
                                       {"ArchiveRead/Compressed", "PeerRead/PackedOurs"},
                                       {"ArchiveRead/CompressedOneByOne", "PeerRead/PackedOurs"},
                                       {"ArchiveRead/Compressed", "PeerRead/PackedZlib"},
                                       {"ArchiveRead/Compressed", "PeerRead/PackedLibdeflate"},
                                       {"ArchiveRead/Compressed", "PeerRead/PackedIsal"},
                                       {"ArchiveRead/Compressed", "BM_PlainPread"}});
}
