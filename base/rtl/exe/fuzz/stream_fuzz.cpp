// Fuzzing entry of the archive's streams as file objects: every stream of
// any archive file is opened and locked through the file-object interface,
// read-only and writable, and must give its content or read as empty,
// never crash or read outside its buffer. A second lock gives the same
// content, and the content converts to text that begins with the mark.
//
// Input: a mode byte. Mode 0 writes an archive through the file objects
// from the rest (records of {kind, id, length, bytes}: write a stream,
// link, delete, or damage the closed file); mode 1 takes the rest as the
// file itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/exe/archivefile.h"
#include "base/rtl/exe/fileobj_internal.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/exe/fuzz/seedrecords.h"

namespace {

void Check(bool ok) {
  if (!ok)
    abort();
}

std::string s_native;
char16_t s_path[MAX_PATH];

// Until the archive's object is gone and its file's lock released, so that
// the next open starts afresh.
void WaitClosed() {
  for (;;) {
    FileLockEnter();
    CFileObject *found;
    uint32_t error;
    EFileFind result = FileObjectFind(s_path, FILE_KIND_ARCHIVE, false, &found, &error);
    if (result == FILE_FIND_FOUND)
      FileObjectRelease(found);
    FileLockLeave();
    if (result == FILE_FIND_NOT_OPEN)
      break;
    usleep(50);
  }
  for (;;) {
    int fd = open(s_native.c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0);
    bool free = !flock(fd, LOCK_EX | LOCK_NB);
    close(fd);
    if (free)
      return;
    usleep(50);
  }
}

void WriteFile(const uint8_t *data, size_t size) {
  int fd = open(s_native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  Check(fd >= 0);
  Check(write(fd, data, size) == (ssize_t)size);
  close(fd);
}

// Mode 0: an archive written through the file objects, then damaged.
void Build(const uint8_t *data, size_t size) {
  WriteFile(nullptr, 0);
  uint32_t error = 0;
  CArchiveFile *archive = ExeArchiveOpen(s_path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  Check(archive);
  // One commit for the lot, as a copy does.
  ExeArchiveSetAutoCommit(archive, false);
  std::vector<std::pair<uint32_t, uint8_t>> damage;
  for (size_t at = 0; at + 3 <= size;) {
    uint8_t kind = data[at], id = data[at + 1];
    uint32_t length = data[at + 2] * 8u;
    at += 3;
    if (length > size - at)
      length = (uint32_t)(size - at);
    const uint8_t *bytes = data + at;
    at += length;
    uint32_t fileId = 1 + id % 16;
    switch (kind & 3) {
      case 0: {
        uint32_t opened = 0;
        uint32_t stream = (kind >> 3) & 3;
        Check(ExeArchiveStreamOpen(archive, fileId, stream, FILE_OPEN_WRITE, &opened));
        ExeArchiveStreamWrite(archive, fileId, stream, bytes, length,
                              (kind & 4) ? ARCHIVE_WRITE_UNCOMPRESSED : 0, &opened);
        ExeArchiveStreamClose(archive, fileId, stream, &opened);
        break;
      }
      case 1:
        ExeArchiveLink(archive, fileId, 1 + (id >> 4));
        break;
      case 2:
        ExeArchiveDelete(archive, fileId);
        break;
      default:
        if (length >= 2)
          damage.push_back({(uint32_t)bytes[0] | (uint32_t)bytes[1] << 8, kind});
        break;
    }
  }
  ExeArchiveSetAutoCommit(archive, true);
  ExeArchiveRelease(archive);
  WaitClosed();
  int fd = open(s_native.c_str(), O_RDWR | O_CLOEXEC);
  Check(fd >= 0);
  off_t end = lseek(fd, 0, SEEK_END);
  for (const auto &d : damage) {
    if (!end)
      break;
    off_t at = (off_t)(d.first % end);
    uint8_t byte = 0;
    Check(pread(fd, &byte, 1, at) == 1);
    byte ^= d.second | 1;
    Check(pwrite(fd, &byte, 1, at) == 1);
  }
  close(fd);
}

void ReadEveryStream(uint32_t flags) {
  uint32_t error = 0;
  CArchiveFile *archive = ExeArchiveOpen(s_path, flags, &error, nullptr);
  if (!archive) {
    Check(error == FILE_ERROR_NOT_ARCHIVE);
    WaitClosed();
    return;
  }
  // The enumeration makes room for 65,536 records first: keep that room.
  static TArray<ArchiveStreamInfo> streams;
  streams.SetCount(0);
  ExeArchiveEnumerate(archive, &streams);
  for (uint32_t i = 0; i < streams.Count(); ++i) {
    uint32_t fileId = streams[i].lowestId, stream = streams[i].stream;
    uint32_t opened = 0;
    Check(ExeArchiveStreamOpen(archive, fileId, stream, FILE_OPEN_READ, &opened, &error));
    Check(opened == 1);
    uint32_t bytes = 0, again = 0;
    const uint8_t *data = (const uint8_t *)ExeArchiveStreamLock(archive, fileId, stream, &bytes);
    Check(data && bytes <= FILE_CONTENT_MAX_BYTES);
    // Two more bytes always follow: zeros, or a stream's trailer.
    volatile uint8_t after = data[bytes] ^ data[bytes + 1];
    (void)after;
    // Expanded once: the second lock gets the same buffer.
    const void *second = ExeArchiveStreamLock(archive, fileId, stream, &again);
    Check(second == data && again == bytes);
    ExeFileUnlock(second);
    // The conversion takes over the lock.
    uint32_t chars = 0;
    const char16_t *text = ExeFileToText(data, bytes, &chars);
    Check(chars >= 1 && text[0] == 0xFEFF);
    // Content that already is text comes back as it is; a conversion ends
    // in a terminator.
    Check(text == (const void *)data || !text[chars]);
    ExeFileUnlock(text);
    ExeArchiveStreamClose(archive, fileId, stream, &opened);
  }
  ExeArchiveRelease(archive);
  WaitClosed();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvstreamfuzzXXXXXX";
  Check(mkdtemp(pattern.data()));
  s_native = pattern + "/data.arc";
  static std::string folder = pattern;
  atexit([] {
    unlink(s_native.c_str());
    rmdir(folder.c_str());
  });
  char16_t path[MAX_PATH];
  Check(PathFromNative(path, s_native.c_str(), MAX_PATH));
  Check(PathFromString(s_path, path, MAX_PATH));
  // Seeds: the record lists, and the archive files the file objects write
  // from them.
  if (const char *seeds = fuzzseed::Folder()) {
    fuzzseed::Clear(seeds);
    int k = 0;
    for (const std::vector<uint8_t> &list : exefuzz::SeedRecords()) {
      std::string name = std::to_string(k++);
      fuzzseed::Write(seeds, "records" + name, {0}, list.data(), list.size());
      Build(list.data(), list.size());
      FILE *f = fopen(s_native.c_str(), "rb");
      Check(f);
      std::vector<uint8_t> image(1 << 20);
      image.resize(fread(image.data(), 1, image.size(), f));
      fclose(f);
      fuzzseed::Write(seeds, "archive" + name, {1}, image.data(), image.size());
    }
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  if (data[0] & 1)
    WriteFile(data + 1, size - 1);
  else
    Build(data + 1, size - 1);
  // A writable open marks a corrupt stream for the next open to check.
  ReadEveryStream(FILE_OPEN_READ);
  ReadEveryStream(FILE_OPEN_READ | FILE_OPEN_WRITE);
  ReadEveryStream(FILE_OPEN_READ);
  return 0;
}
