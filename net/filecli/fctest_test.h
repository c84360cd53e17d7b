// Helpers of the file client's tests: content, arrivals as the connection
// layer hands them over, and hooks that record what the archive work asks
// of the request layer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "base/compress/compress.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/archivefile.h"
#include "net/filecli/fcarchive.h"

// Text-like content that compresses.
inline std::vector<uint8_t> FcTestContent(uint32_t seed, uint32_t bytes) {
  static const char *const WORDS[] = {"stone ", "river ", "gate ", "lantern ", "ash ", "north "};
  std::vector<uint8_t> out;
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < bytes) {
    x = x * 1103515245u + 12345u;
    const char *word = WORDS[(x >> 16) % 6];
    out.insert(out.end(), word, word + strlen(word));
  }
  out.resize(bytes);
  return out;
}

// The check value a server sends: the content's CRC-32 continued over the
// file id's four little-endian bytes.
inline uint32_t FcTestCheckValue(uint32_t fileId, const std::vector<uint8_t> &content) {
  uint8_t id[4];
  BytePutLe32(id, fileId);
  return Crc32(Crc32(0, content.data(), content.size()), id, 4);
}

// Hands content to the archive work as a server would send it: stored or
// compressed (against `old` as a delta), with a wrong check value when
// damaged.
inline void FcTestArrive(uint32_t fileId, uint32_t deltaId, const std::vector<uint8_t> &content,
                         const std::vector<uint8_t> *old, bool compressed, bool damaged) {
  uint32_t bytes = (uint32_t)content.size();
  uint8_t *data = (uint8_t *)MEM_ALLOC(bytes ? bytes : 1, 0);
  uint32_t packed = bytes;
  if (compressed)
    CmpCompress(data, &packed, content.data(), bytes, old ? old->data() : nullptr,
                old ? (uint32_t)old->size() : 0, 0);
  else
    memcpy(data, content.data(), bytes);
  uint32_t check = FcTestCheckValue(fileId, content) ^ (damaged ? 1 : 0);
  FcArchiveFileArrived(fileId, deltaId, check, bytes, packed, data);
}

inline std::vector<uint8_t> FcTestRead(CArchiveFile *archive, uint32_t fileId, uint32_t stream = 0) {
  uint32_t opened = 0;
  if (!ExeArchiveStreamOpen(archive, fileId, stream, FILE_OPEN_READ, &opened))
    return {};
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)ExeArchiveStreamLock(archive, fileId, stream, &bytes);
  std::vector<uint8_t> content(data, data + bytes);
  ExeFileUnlock(data);
  ExeArchiveStreamClose(archive, fileId, stream, &opened);
  return content;
}

inline void FcTestWrite(CArchiveFile *archive, uint32_t fileId, uint32_t stream,
                        const std::vector<uint8_t> &data) {
  uint32_t opened = 0;
  ASSERT_TRUE(ExeArchiveStreamOpen(archive, fileId, stream, FILE_OPEN_WRITE, &opened));
  ExeArchiveStreamWrite(archive, fileId, stream, data.data(), (uint32_t)data.size(),
                        ARCHIVE_WRITE_UNCOMPRESSED, &opened);
  ExeArchiveStreamClose(archive, fileId, stream, &opened);
}

struct FcTestRecord {
  std::mutex lock;
  std::multiset<uint32_t> refetched;
  // Files the archive work still read as pending when it asked for them.
  std::multiset<uint32_t> pendingAtRefetch;
};
inline FcTestRecord &FcTestRecorded() {
  static FcTestRecord record;
  return record;
}
inline bool FcTestRefetched(uint32_t fileId) {
  std::lock_guard<std::mutex> hold(FcTestRecorded().lock);
  return FcTestRecorded().refetched.count(fileId) != 0;
}
inline bool FcTestPendingAtRefetch(uint32_t fileId) {
  std::lock_guard<std::mutex> hold(FcTestRecorded().lock);
  return FcTestRecorded().pendingAtRefetch.count(fileId) != 0;
}
// The refetch hook checks the file at once, as the request layer does
// before it sends the request again.
inline void FcTestHooksInstall() {
  static const FcArchiveHooks HOOKS = {
      [](uint32_t fileId, uint32_t baseId) {
        bool present, pending;
        uint32_t delta;
        FcArchiveCheckFile(0, fileId, baseId, &present, &delta, &pending);
        std::lock_guard<std::mutex> hold(FcTestRecorded().lock);
        FcTestRecorded().refetched.insert(fileId);
        if (pending)
          FcTestRecorded().pendingAtRefetch.insert(fileId);
      },
      nullptr,
      nullptr,
  };
  {
    std::lock_guard<std::mutex> hold(FcTestRecorded().lock);
    FcTestRecorded().refetched.clear();
    FcTestRecorded().pendingAtRefetch.clear();
  }
  FcArchiveSetHooks(&HOOKS);
}
