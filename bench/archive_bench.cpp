// Read throughput of archive streams beside a plain pread of the same bytes.
// The 16 MiB corpus is stored as 64 files of 256 KiB, compressed or stored
// unchanged; reading a file finds its stream, reads the stored bytes, checks
// their CRC and expands them. Both files stay in the page cache after the
// first pass, so the figures compare the program's own cost over the copy
// that the system makes in either case.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/compress/compress.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/archive.h"
#include "base/rtl/exe/archivemgr.h"
#include "bench/corpus.h"

namespace {

using bench::Corpus;
using bench::PIECE_BYTES;

constexpr uint32_t FILE_COUNT = bench::CORPUS_BYTES / PIECE_BYTES;

// The archive's owner: synchronous I/O on a real file. An asynchronous
// operation runs at once; its completion waits in `pending` until the next
// Drain, as the manager expects completions after the call that started them.
struct Owner {
  int fd = -1;
  std::vector<uint32_t> pending;
  CArchiveMgr *mgr = nullptr;
};

Owner *Own(void *owner) {
  return static_cast<Owner *>(owner);
}

const ArchiveMgrCallbacks kCallbacks = {
    [](void *owner) {
      fdatasync(Own(owner)->fd);
      Own(owner)->pending.push_back(NOTIFY_FILE_FLUSH);
    },
    [](void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
      if (pread(Own(owner)->fd, buffer, bytes, (off_t)offset) != (ssize_t)bytes)
        abort();
      Own(owner)->pending.push_back(NOTIFY_FILE_READ);
    },
    [](void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
      return pread(Own(owner)->fd, buffer, bytes, (off_t)offset) == (ssize_t)bytes;
    },
    [](void *owner) { Own(owner)->pending.push_back(NOTIFY_FILE_MARKER); },
    [](void *owner, uint64_t offset, const void *data, uint32_t bytes) {
      if (pwrite(Own(owner)->fd, data, bytes, (off_t)offset) != (ssize_t)bytes)
        abort();
      Own(owner)->pending.push_back(NOTIFY_FILE_WRITE);
    },
    [](void *owner, uint64_t offset, const void *data, uint32_t bytes) {
      return pwrite(Own(owner)->fd, data, bytes, (off_t)offset) == (ssize_t)bytes;
    },
};

void Drain(Owner *o) {
  while (!o->pending.empty()) {
    std::vector<uint32_t> codes;
    codes.swap(o->pending);
    for (uint32_t code : codes)
      ArchiveMgrNotify(o->mgr, code);
  }
}

std::string TempPath(const char *name) {
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

// An archive of the corpus, opened read-only, and the corpus as a loose file.
struct Files {
  Owner archive;
  std::string archivePath;
  int loose = -1;
  std::string loosePath;

  explicit Files(bool compressed) {
    const std::vector<uint8_t> &c = Corpus();
    archivePath = TempPath(compressed ? "yvbench-packed-" : "yvbench-stored-");
    Owner writer;
    writer.fd = open(archivePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EArchiveOpen result;
    writer.mgr = ArchiveMgrOpen(0, true, &kCallbacks, nullptr, &writer, &result);
    std::vector<uint8_t> stored(PIECE_BYTES + 8);
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      const uint8_t *piece = c.data() + (size_t)i * PIECE_BYTES;
      uint32_t bytes = PIECE_BYTES, extra = 0;
      if (compressed) {
        // As the stream writer stores it: compressed with a trailer when
        // that saves at least 8 bytes.
        CmpCompress(stored.data(), &bytes, piece, PIECE_BYTES, nullptr, 0, 0);
        if (bytes <= PIECE_BYTES - 8) {
          const uint8_t trailer[8] = {8, 0, 0x01, 0x80, (uint8_t)PIECE_BYTES, (uint8_t)(PIECE_BYTES >> 8),
                                      (uint8_t)(PIECE_BYTES >> 16), (uint8_t)(PIECE_BYTES >> 24)};
          memcpy(stored.data() + bytes, trailer, 8);
          bytes += 8;
          extra = 8;
        } else {
          bytes = PIECE_BYTES;
        }
      }
      if (!extra)
        memcpy(stored.data(), piece, PIECE_BYTES);
      ArchiveMgrWriteStream(writer.mgr, i + 1, 0, stored.data(), bytes, extra);
      Drain(&writer);
    }
    Drain(&writer);
    if (ftruncate(writer.fd, (off_t)ArchiveMgrClose(writer.mgr)))
      abort();
    close(writer.fd);

    archive.fd = open(archivePath.c_str(), O_RDONLY);
    archive.mgr = ArchiveMgrOpen((uint64_t)lseek(archive.fd, 0, SEEK_END), false, &kCallbacks,
                                 nullptr, &archive, &result);
    loosePath = TempPath("yvbench-loose-");
    loose = open(loosePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (!archive.mgr || write(loose, c.data(), c.size()) != (ssize_t)c.size())
      abort();
  }
  ~Files() {
    ArchiveMgrClose(archive.mgr);
    close(archive.fd);
    close(loose);
    unlink(archivePath.c_str());
    unlink(loosePath.c_str());
  }
};

// Reads file `id` into out (PIECE_BYTES); false when a check fails.
bool ReadArchiveFile(Owner *o, uint32_t id, std::vector<uint8_t> *stored, uint8_t *out) {
  uint32_t size, extra;
  uint32_t unique = ArchiveMgrOpenStream(o->mgr, id, 0, &size, &extra);
  if (!unique)
    return false;
  stored->resize(size);
  uint32_t crc = ArchiveMgrReadStream(o->mgr, unique, stored->data());
  Drain(o);
  if (Crc32(0, stored->data(), size) != crc)
    return false;
  bool compressed = false;
  uint32_t expanded = size - extra;
  if (extra && !ArchiveTrailerParse(stored->data() + size - extra, extra, &compressed, &expanded))
    return false;
  if (!compressed) {
    memcpy(out, stored->data(), size - extra);
    return size - extra == PIECE_BYTES;
  }
  return expanded == PIECE_BYTES &&
         CmpDecompress(out, expanded, stored->data(), size - extra, nullptr, 0);
}

// Argument: 1 compressed streams, 0 streams stored unchanged.
void BM_ArchiveStreamRead(benchmark::State &state) {
  Files files(state.range(0) != 0);
  const std::vector<uint8_t> &c = Corpus();
  std::vector<uint8_t> stored, out(c.size());
  for (auto _ : state) {
    for (uint32_t i = 0; i < FILE_COUNT; ++i) {
      if (!ReadArchiveFile(&files.archive, i + 1, &stored, out.data() + (size_t)i * PIECE_BYTES)) {
        state.SkipWithError("archive read failed");
        return;
      }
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

BENCHMARK(BM_ArchiveStreamRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond);

}  // namespace
