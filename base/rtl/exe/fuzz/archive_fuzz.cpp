// Fuzzing entry of the archive manager: open, repair and write.
//
// Any file must open as an archive, possibly repaired, or be refused with
// its bytes untouched; never crash, read outside the file or grow it
// without bound. An archive that opens lists only streams that lie in the
// file, and one opened for writing takes a new file, commits it, and on the
// next open holds it together with everything it held before.
//
// Input: a mode byte. Mode 0 builds an archive from the rest (records of
// {kind, id, length, bytes}: write a stream, link, delete, or damage the
// finished image), so that the fuzzer starts from real archives; mode 1
// takes the rest as the file itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/crc.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/exe/fuzz/seedrecords.h"
#include "base/rtl/exe/archivemgr.h"
#include "base/rtl/exe/archivemgr_internal.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// No archive built from a few kilobytes needs more.
constexpr uint64_t MAX_FILE = 64u << 20;

void Check(bool ok) {
  if (!ok)
    abort();
}

// The manager's owner: the file in memory, asynchronous operations
// completed in the order they were started.
struct Disk {
  struct Op {
    uint32_t code;
    uint64_t offset;
    void *buffer;
    uint32_t bytes;
  };
  Bytes file;
  std::deque<Op> queue;
  CArchiveMgr *mgr = nullptr;
  EArchiveOpen result = ARCHIVE_OPEN_LOADED;

  static Disk *Of(void *owner) { return static_cast<Disk *>(owner); }
  void Apply(uint64_t offset, const void *data, uint32_t bytes) {
    Check(offset + bytes <= MAX_FILE);
    if (file.size() < offset + bytes)
      file.resize(offset + bytes);
    memcpy(file.data() + offset, data, bytes);
  }
  void CopyOut(uint64_t offset, void *buffer, uint32_t bytes) const {
    Check(offset <= file.size() && bytes <= file.size() - offset);
    memcpy(buffer, file.data() + offset, bytes);
  }

  static void Flush(void *owner) { Of(owner)->queue.push_back({NOTIFY_FILE_FLUSH, 0, nullptr, 0}); }
  static void ReadActive(void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
    Of(owner)->queue.push_back({NOTIFY_FILE_READ, offset, buffer, bytes});
  }
  static bool Read(void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
    Of(owner)->CopyOut(offset, buffer, bytes);
    return true;
  }
  static void Marker(void *owner) { Of(owner)->queue.push_back({NOTIFY_FILE_MARKER, 0, nullptr, 0}); }
  static void Write(void *owner, uint64_t offset, const void *data, uint32_t bytes) {
    Of(owner)->Apply(offset, data, bytes);
    Of(owner)->queue.push_back({NOTIFY_FILE_WRITE, offset, nullptr, bytes});
  }
  static bool WriteNow(void *owner, uint64_t offset, const void *data, uint32_t bytes) {
    Of(owner)->Apply(offset, data, bytes);
    return true;
  }

  bool Open(bool writable) {
    static const ArchiveMgrCallbacks callbacks = {Flush, ReadActive, Read, Marker, Write, WriteNow};
    mgr = ArchiveMgrOpen(file.size(), writable, &callbacks, nullptr, this, &result);
    return mgr != nullptr;
  }
  void Run() {
    while (!queue.empty()) {
      Op op = queue.front();
      queue.pop_front();
      if (op.code == NOTIFY_FILE_READ)
        CopyOut(op.offset, op.buffer, op.bytes);
      ArchiveMgrNotify(mgr, op.code);
    }
  }
  void Close() {
    Run();
    uint32_t blockSize = mgr->m_blockSize;
    uint64_t end = ArchiveMgrClose(mgr);
    mgr = nullptr;
    // The last run ends on a block boundary, its slack perhaps unwritten.
    Check(end < file.size() + blockSize);
    file.resize(end);
  }

  // Every stream of every file, read through the manager; a stream whose
  // CRC fails reads as "BAD". Checks what the enumeration gives.
  std::map<std::pair<uint32_t, uint32_t>, Bytes> Contents() {
    // The enumeration makes room for 65,536 records first: keep that room.
    static TArray<ArchiveStreamInfo> streams;
    streams.SetCount(0);
    ArchiveMgrEnumerate(mgr, &streams);
    std::map<std::pair<uint32_t, uint32_t>, Bytes> contents;
    for (uint32_t i = 0; i < streams.Count(); ++i) {
      const ArchiveStreamInfo &info = streams[i];
      Check(info.lowestId && info.lowestId <= info.highestId);
      uint32_t size = 0, extra = 0;
      uint32_t unique = ArchiveMgrOpenStream(mgr, info.lowestId, info.stream, &size, &extra);
      Check(unique && extra <= size);
      Check(!size || info.offset + size <= std::min<uint64_t>(mgr->archiveEnd, file.size()));
      Bytes data(size);
      uint32_t crc = ArchiveMgrReadStream(mgr, unique, data.data());
      Run();
      if (size && Crc32(0, data.data(), size) != crc)
        data = {'B', 'A', 'D'};
      // A damaged chain may list a stream number twice; readers get the first.
      contents.emplace(std::make_pair(info.lowestId, (uint32_t)info.stream), data);
    }
    return contents;
  }
};

// Mode 0: an archive written by the manager, then damaged as the input says.
Bytes Build(const uint8_t *data, size_t size) {
  Disk disk;
  Check(disk.Open(true));
  std::vector<std::pair<uint32_t, uint8_t>> damage;
  for (size_t at = 0; at + 3 <= size;) {
    uint8_t kind = data[at], id = data[at + 1], length = data[at + 2];
    at += 3;
    if (length > size - at)
      length = (uint8_t)(size - at);
    const uint8_t *bytes = data + at;
    at += length;
    uint32_t fileId = 1 + id % 16;
    switch (kind & 3) {
      case 0: {
        // Some streams carry a trailer record of their own.
        uint32_t extra = (kind & 4) ? std::min<uint32_t>(length, 8) : 0;
        ArchiveMgrWriteStream(disk.mgr, fileId, (kind >> 3) & 3, bytes, length, extra);
        break;
      }
      case 1:
        ArchiveMgrLink(disk.mgr, fileId, 1 + (id >> 4));
        break;
      case 2:
        ArchiveMgrDelete(disk.mgr, fileId);
        break;
      default:
        if (length >= 2)
          damage.push_back({(uint32_t)bytes[0] | (uint32_t)bytes[1] << 8, kind});
        break;
    }
    if (kind & 0x80)
      disk.Run();
  }
  disk.Close();
  for (const auto &d : damage) {
    if (!disk.file.empty())
      disk.file[d.first % disk.file.size()] ^= d.second | 1;
  }
  return disk.file;
}

void Exercise(const Bytes &image) {
  // Read-only: loaded, or refused without a write.
  {
    Disk disk;
    disk.file = image;
    if (disk.Open(false)) {
      disk.Contents();
      Check(disk.file == image);
      disk.Close();
    }
  }
  // Writable: a new file joins what the archive held.
  Disk disk;
  disk.file = image;
  if (!disk.Open(true)) {
    Check(disk.result == ARCHIVE_OPEN_NOT_ARCHIVE || disk.result == ARCHIVE_OPEN_IO_FAILED);
    Check(disk.file == image);
    return;
  }
  disk.Run();
  auto before = disk.Contents();
  // An id the archive does not know, so that no link shares its content.
  uint32_t fileId = 0x7000, lowest, highest;
  while (ArchiveMgrGetIdRange(disk.mgr, fileId, &lowest, &highest))
    ++fileId;
  Bytes last(image.begin(), image.begin() + std::min<size_t>(image.size(), 300));
  ArchiveMgrWriteStream(disk.mgr, fileId, 0, last.data(), (uint32_t)last.size(), 0);
  ArchiveMgrWriteStream(disk.mgr, fileId, 0, last.data(), (uint32_t)last.size() / 2, 0);
  disk.Close();
  before[{fileId, 0}] = Bytes(last.begin(), last.begin() + last.size() / 2);

  Bytes written = disk.file;
  Disk again;
  again.file = written;
  Check(again.Open(false));
  Check(again.Contents() == before);
  again.Close();
}

}  // namespace

// Seeds: the record lists, and the archives the manager writes from them.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *folder = fuzzseed::Folder();
  if (!folder)
    return 0;
  fuzzseed::Clear(folder);
  int k = 0;
  for (const std::vector<uint8_t> &list : exefuzz::SeedRecords()) {
    std::string name = std::to_string(k++);
    fuzzseed::Write(folder, "records" + name, {0}, list.data(), list.size());
    Bytes image = Build(list.data(), list.size());
    fuzzseed::Write(folder, "archive" + name, {1}, image.data(), image.size());
  }
  exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  if (data[0] & 1)
    Exercise(Bytes(data + 1, data + size));
  else
    Exercise(Build(data + 1, size - 1));
  return 0;
}
