/*
 * Plays the owner of an archive manager in memory, with the TestDisk itself as the owner pointer
 * of the callbacks. They put asynchronous operations into a queue, and Step completes these in
 * issue order and then notifies the manager. A write shows in `file` at once but reaches `durable`
 * through a completed flush, a synchronous write or a close, and CrashImage works from that
 * difference. The free functions read an archive back through the manager and check how its space
 * is divided up.
 */
#include "base/rtl/exe/testdisk_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/rtl/crc.h"

namespace {

// A write past the end fills the gap with zeros: 4 bytes at offset 10 of an 8-byte image give 14
// bytes, with bytes 8 and 9 zero.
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
  // The flush takes its number from the counter the writes use, so comparing numbers tells which
  // writes were issued before it.
  d->queue.push_back({NOTIFY_FILE_FLUSH, d->seq++, 0, nullptr, 0});
}

void DoReadActive(void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
  TestDisk *d = Disk(owner);
  // The buffer is filled when Step completes the read, so it must stay valid until then, and the
  // bytes include writes issued in the meantime.
  d->queue.push_back({NOTIFY_FILE_READ, d->seq++, offset, buffer, bytes});
}

bool DoRead(void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
  TestDisk *d = Disk(owner);
  if (++d->syncReads == d->failSyncRead)
    return false;
  EXPECT_LE(offset + bytes, d->file.size()) << "read past the end of the file";
  // EXPECT_LE records the failure and carries on, so the copy still needs its own bounds check.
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
  // A lost write is already queued and completes as usual; its bytes are missing from both `file`
  // and `unflushed`.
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

const ArchiveMgrCallbacks CALLBACKS = {DoFlush, DoReadActive, DoRead, DoMarker, DoWrite, DoWriteNow};

}  // namespace

// Like the owner, close only once every operation has completed.
TestDisk::~TestDisk() {
  if (mgr)
    Close();
}

CArchiveMgr *TestDisk::Open(bool writable, ArchiveProgressProc progress) {
  if (mgr)
    Close();
  mgr = ArchiveMgrOpen(file.size(), writable, &CALLBACKS, progress, this, &openResult);
  return mgr;
}

bool TestDisk::Step() {
  if (queue.empty())
    return false;
  Op op = queue.front();
  queue.pop_front();
  if (op.code == NOTIFY_FILE_READ)
    memcpy(op.buffer, file.data() + op.offset, op.bytes);
  // An injected failure skips just this block: the manager is notified all the same.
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
  // The queue is drained while the manager can still be notified.
  Run();
  uint64_t end = ArchiveMgrClose(mgr);
  mgr = nullptr;
  if (file.size() > end)
    file.resize(end);
  // The closed file counts as wholly on disk, including writes whose flush was made to fail.
  durable = file;
  unflushed.clear();
  return end;
}

Bytes TestDisk::CrashImage(std::mt19937 &rng, double keepProbability) const {
  Bytes image = durable;
  std::bernoulli_distribution keep(keepProbability);
  for (const Write &w : unflushed) {
    // A write survives whole or not at all. At probability 0 the generator is not drawn from, so
    // its sequence is unchanged for later use.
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
  // The expected CRC comes back at once, but the buffer can be checked only after Run has
  // completed the queued reads. Until then `out` must not be resized.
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
    // Index 0 ends the chain, so entry 0 is never read as a stream.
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
  // With one draw per byte, a seed gives the same bytes on every run, and a shorter result is a
  // prefix of a longer one.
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
      // The longest line has 62 characters (two 10-digit ids and a 20-digit size) plus the
      // terminator.
      char line[64];
      snprintf(line, sizeof(line), "%u:%u %zu bytes crc %08x\n", file.first, stream.first,
               stream.second.size(), Crc32(0, stream.second.data(), stream.second.size()));
      text += line;
    }
  }
  return text;
}

std::vector<ArchiveFreeRun> FreeRuns(CArchiveMgr *mgr) {
  std::vector<ArchiveFreeRun> runs;
  BtreeIter iter;
  for (void *item = BtreeIterLast(&iter, &mgr->freeByOffset); item; item = BtreeIterNext(&iter))
    runs.insert(runs.begin(), *static_cast<ArchiveFreeRun *>(item));
  BtreeIterDetach(&iter);
  return runs;
}

bool IsFree(CArchiveMgr *mgr, uint64_t offset) {
  for (const ArchiveFreeRun &run : FreeRuns(mgr)) {
    // The end is exclusive: a run at 4096 of size 8192 covers 4096 to 12287, and 12288 is outside
    // it.
    if (offset >= run.offset && offset < run.offset + run.size)
      return true;
  }
  return false;
}

void CheckSpace(CArchiveMgr *mgr) {
  struct Span {
    uint64_t offset, size;
    char kind;
  };
  std::vector<Span> spans;
  uint64_t bs = mgr->m_blockSize;
  for (uint32_t i = 1; i < mgr->m_entryArray.Count(); ++i) {
    const ArchiveEntry &e = mgr->m_entryArray[i];
    // An entry owns whole blocks: with 512-byte blocks, 513 bytes take up 1024. Empty entries own
    // none and are left out.
    if (e.size)
      spans.push_back({e.offset, (e.size + bs - 1) / bs * bs, 'e'});
  }
  for (uint32_t i = 0; i < mgr->pendingFrees.Count(); ++i)
    spans.push_back({mgr->pendingFrees[i].offset, mgr->pendingFrees[i].size, 'p'});
  for (uint32_t i = 0; i < mgr->committedFrees.Count(); ++i)
    spans.push_back({mgr->committedFrees[i].offset, mgr->committedFrees[i].size, 'c'});
  std::vector<ArchiveFreeRun> free = FreeRuns(mgr);
  for (const ArchiveFreeRun &run : free)
    spans.push_back({run.offset, run.size, 'f'});
  std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.offset < b.offset; });
  uint64_t at = 0;
  for (const Span &s : spans) {
    // A span must start where the one before it ended; a higher offset means a hole, a lower one
    // an overlap.
    ASSERT_EQ(s.offset, at) << "hole or overlap before a run of kind " << s.kind;
    at += s.size;
  }
  ASSERT_EQ(at, mgr->archiveEnd);
  for (size_t i = 0; i < free.size(); ++i) {
    ASSERT_LT(free[i].offset + free[i].size, mgr->archiveEnd) << "free run at the end";
    if (i) {
      // Strictly less, because equal values would mean two runs that touch and should have been
      // one.
      ASSERT_LT(free[i - 1].offset + free[i - 1].size, free[i].offset) << "free runs not merged";
    }
  }
  // The tree by size must hold as many runs as the tree by offset; the runs themselves are not
  // compared.
  uint32_t bySize = 0;
  BtreeIter iter;
  for (void *item = BtreeIterLast(&iter, &mgr->freeBySize); item; item = BtreeIterNext(&iter))
    ++bySize;
  BtreeIterDetach(&iter);
  ASSERT_EQ(bySize, free.size());
}

