#include "base/rtl/exe/testdisk_test.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/rtl/crc.h"

namespace {

void Apply(Bytes *image, uint64_t offset, const uint8_t *data, size_t bytes) {
  if (image->size() < offset + bytes)
    image->resize(offset + bytes);
  memcpy(image->data() + offset, data, bytes);
}

TestDisk *Disk(void *owner) {
  return static_cast<TestDisk *>(owner);
}

void DoFlush(void *owner) {
  TestDisk *d = Disk(owner);
  ++d->flushes;
  d->queue.push_back({NOTIFY_FILE_FLUSH, d->seq++, 0, nullptr, 0});
}

void DoReadActive(void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
  TestDisk *d = Disk(owner);
  d->queue.push_back({NOTIFY_FILE_READ, d->seq++, offset, buffer, bytes});
}

bool DoRead(void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
  TestDisk *d = Disk(owner);
  if (++d->syncReads == d->failSyncRead)
    return false;
  EXPECT_LE(offset + bytes, d->file.size()) << "read past the end of the file";
  if (offset + bytes > d->file.size())
    return false;
  memcpy(buffer, d->file.data() + offset, bytes);
  return true;
}

void DoMarker(void *owner) {
  TestDisk *d = Disk(owner);
  ++d->markers;
  d->queue.push_back({NOTIFY_FILE_MARKER, d->seq++, 0, nullptr, 0});
}

void DoWrite(void *owner, uint64_t offset, const void *data, uint32_t bytes) {
  TestDisk *d = Disk(owner);
  uint64_t seq = d->seq++;
  d->queue.push_back({NOTIFY_FILE_WRITE, seq, offset, nullptr, bytes});
  if (++d->writes == d->loseWrite)
    return;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  Apply(&d->file, offset, p, bytes);
  d->unflushed.push_back({seq, offset, Bytes(p, p + bytes)});
}

bool DoWriteNow(void *owner, uint64_t offset, const void *data, uint32_t bytes) {
  TestDisk *d = Disk(owner);
  if (++d->syncWrites == d->failSyncWrite)
    return false;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  Apply(&d->file, offset, p, bytes);
  Apply(&d->durable, offset, p, bytes);
  return true;
}

const ArchiveMgrCallbacks kCallbacks = {DoFlush, DoReadActive, DoRead, DoMarker, DoWrite, DoWriteNow};

}  // namespace

TestDisk::~TestDisk() {
  if (mgr)
    ArchiveMgrClose(mgr);
}

CArchiveMgr *TestDisk::Open(bool writable, ArchiveProgressProc progress) {
  if (mgr)
    ArchiveMgrClose(mgr);
  mgr = ArchiveMgrOpen(file.size(), writable, &kCallbacks, progress, this, &openResult);
  return mgr;
}

bool TestDisk::Step() {
  if (queue.empty())
    return false;
  Op op = queue.front();
  queue.pop_front();
  if (op.code == NOTIFY_FILE_READ)
    memcpy(op.buffer, file.data() + op.offset, op.bytes);
  if (op.code == NOTIFY_FILE_FLUSH && ++completedFlushes != failFlush) {
    size_t keep = 0;
    for (size_t i = 0; i < unflushed.size(); ++i) {
      if (unflushed[i].seq < op.seq)
        Apply(&durable, unflushed[i].offset, unflushed[i].data.data(), unflushed[i].data.size());
      else
        unflushed[keep++] = std::move(unflushed[i]);
    }
    unflushed.resize(keep);
  }
  if (mgr)
    ArchiveMgrNotify(mgr, op.code);
  return true;
}

void TestDisk::Run() {
  while (Step()) {
  }
}

uint64_t TestDisk::Close() {
  Run();
  uint64_t end = ArchiveMgrClose(mgr);
  mgr = nullptr;
  if (file.size() > end)
    file.resize(end);
  durable = file;
  unflushed.clear();
  return end;
}

Bytes TestDisk::CrashImage(std::mt19937 &rng, double keepProbability) const {
  Bytes image = durable;
  std::bernoulli_distribution keep(keepProbability);
  for (const Write &w : unflushed) {
    if (keepProbability > 0 && keep(rng))
      Apply(&image, w.offset, w.data.data(), w.data.size());
  }
  return image;
}

bool TestDisk::ReadStream(uint32_t fileId, uint32_t stream, Bytes *out) {
  uint32_t size, extraBytes;
  uint32_t id = ArchiveMgrOpenStream(mgr, fileId, stream, &size, &extraBytes);
  if (!id)
    return false;
  out->assign(size, 0);
  uint32_t crc = ArchiveMgrReadStream(mgr, id, out->data());
  Run();
  return Crc32(0, out->data(), out->size()) == crc;
}

Contents ReadContents(TestDisk *disk) {
  Contents contents;
  CArchiveMgr *mgr = disk->mgr;
  for (uint32_t r = 0; r < mgr->records.Count(); ++r) {
    ArchiveDirRecord rec = mgr->records[r];
    if (rec.fileId == FILE_ID_UNUSED || (int32_t)rec.mftIndex <= 0)
      continue;
    for (uint32_t e = rec.mftIndex; e; e = mgr->m_entryArray[e].nextStream) {
      uint32_t stream = mgr->m_entryArray[e].stream;
      Bytes data;
      if (!disk->ReadStream(rec.fileId, stream, &data))
        data = Bytes{'B', 'A', 'D'};
      contents[rec.fileId][stream] = data;
    }
  }
  return contents;
}

Bytes MakeData(uint32_t seed, uint32_t bytes) {
  std::mt19937 rng(seed);
  Bytes data(bytes);
  for (uint8_t &b : data)
    b = (uint8_t)rng();
  return data;
}

std::string Describe(const Contents &contents) {
  std::string text;
  for (const auto &file : contents) {
    for (const auto &stream : file.second) {
      char line[64];
      snprintf(line, sizeof(line), "%u:%u %zu bytes crc %08x\n", file.first, stream.first,
               stream.second.size(), Crc32(0, stream.second.data(), stream.second.size()));
      text += line;
    }
  }
  return text;
}
