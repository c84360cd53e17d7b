// Crash safety: random work on an archive, cut off at random moments, must
// leave a file that opens at a commit that completed (or the one being made),
// holding exactly what that commit held.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/rtl/exe/archivemgr.h"
#include "base/rtl/exe/testdisk_test.h"
#include "base/rtl/log.h"

namespace {

bool LogSaw(LogQueue *queue, const std::u16string &line) {
  bool saw = false;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(queue, &severity))
    saw |= text == line;
  return saw;
}

uint32_t FirstEntry(CArchiveMgr *mgr, uint32_t fileId) {
  for (uint32_t i = 0; i < mgr->records.Count(); ++i) {
    if (mgr->records[i].fileId == fileId)
      return mgr->records[i].mftIndex;
  }
  return 0;
}

// Random work on one archive with a model of what it should hold, and the
// model as each commit took it up.
struct Workload {
  TestDisk disk;
  std::mt19937 rng;
  std::map<uint32_t, int> idToFile;
  std::map<int, std::map<uint32_t, Bytes>> files;
  int nextFile = 1;
  std::map<uint32_t, Contents> history;  // by generation
  uint32_t lastGeneration = 0;
  uint32_t durableGeneration = 0;  // its header has been flushed

  explicit Workload(uint32_t seed) : rng(seed) {
    disk.Open();
    Observe();
    Run();
  }

  Contents Model() const {
    Contents contents;
    for (const auto &id : idToFile)
      contents[id.first] = files.at(id.second);
    return contents;
  }

  void Observe() {
    uint32_t generation = disk.mgr->descriptor.generation;
    if (generation != lastGeneration)
      history[generation] = Model();
    lastGeneration = generation;
  }

  void Step() {
    uint32_t state = disk.mgr->m_writeState, generation = disk.mgr->descriptor.generation;
    disk.Step();
    if (state == STATE_HEADER_WRITTEN && disk.mgr->m_writeState != STATE_HEADER_WRITTEN)
      durableGeneration = generation;
    Observe();
  }

  void Run() {
    while (!disk.queue.empty())
      Step();
  }

  uint32_t RandomId() {
    uint32_t id = 1 + rng() % 10;
    return rng() % 8 ? id : id | 0x80000000u;
  }

  void Unname(uint32_t id) {
    int file = idToFile[id];
    idToFile.erase(id);
    for (const auto &other : idToFile) {
      if (other.second == file)
        return;
    }
    files.erase(file);
  }

  void RandomOp() {
    uint32_t r = rng() % 100;
    CArchiveMgr *mgr = disk.mgr;
    if (r < 45) {
      uint32_t id = RandomId();
      const uint32_t streams[] = {0, 0, 1, 255};
      uint32_t stream = streams[rng() % 4];
      const uint32_t limits[] = {1, 600, 4000, 40000};
      uint32_t size = rng() % limits[rng() % 4];
      Bytes data = MakeData(rng(), size);
      uint32_t extra = size ? rng() % std::min(size + 1, 9u) : 0;
      ArchiveMgrWriteStream(mgr, id, stream, data.data(), size, extra);
      if (!idToFile.count(id)) {
        idToFile[id] = nextFile;
        files[nextFile++];
      }
      files[idToFile[id]][stream] = data;
    } else if (r < 58) {
      uint32_t link = RandomId(), existing = RandomId();
      bool known = idToFile.count(existing) != 0;
      EXPECT_EQ(ArchiveMgrLink(mgr, link, existing), known);
      if (known && link != existing) {
        int file = idToFile[existing];
        if (idToFile.count(link))
          Unname(link);
        idToFile[link] = file;
      }
    } else if (r < 70) {
      uint32_t id = RandomId();
      bool known = idToFile.count(id) != 0;
      EXPECT_EQ(ArchiveMgrDelete(mgr, id), known);
      if (known)
        Unname(id);
    } else if (r < 75) {
      ArchiveMgrSetAutoCommit(mgr, rng() % 4 != 0);
    } else {
      for (uint32_t n = rng() % 8; n && !disk.queue.empty(); --n)
        Step();
    }
    Observe();
  }

  // The crashed file, as the next start of the program finds it.
  Bytes Crash(double keepProbability, bool truncate) {
    Bytes image = disk.CrashImage(rng, keepProbability);
    if (truncate && image.size() > disk.durable.size())
      image.resize(disk.durable.size() + rng() % (image.size() - disk.durable.size()));
    return image;
  }
};

// The archive must keep working from where it opened: a change made now is
// there at the next open, and nothing else moved.
void ExpectUsable(Bytes image, const Contents &expected) {
  TestDisk disk(std::move(image));
  ASSERT_TRUE(disk.Open(true));
  Bytes extra = {1, 2, 3, 4};
  ArchiveMgrWriteStream(disk.mgr, 0x7777, 0, extra.data(), 4, 0);
  disk.Run();
  CheckSpace(disk.mgr);
  disk.Close();
  LogQueue *log = LogQueueOpen(0);
  ASSERT_TRUE(disk.Open(false));
  EXPECT_FALSE(LogSaw(log, u"Repairing corrupt archive"));
  LogQueueClose(log);
  Contents want = expected;
  want[0x7777][0] = extra;
  EXPECT_EQ(Describe(ReadContents(&disk)), Describe(want));
}

TEST(ArchiveCrash, OpensAtTheLastCompletedCommitWithoutRepair) {
  for (uint32_t trial = 0; trial < 250; ++trial) {
    SCOPED_TRACE(trial);
    Workload w(trial);
    uint32_t ops = 1 + w.rng() % 60;
    for (uint32_t i = 0; i < ops; ++i) {
      w.RandomOp();
      if (i % 8 == 0)
        CheckSpace(w.disk.mgr);
    }
    const double keeps[] = {0.0, 0.5, 1.0};
    Bytes image = w.Crash(keeps[trial % 3], trial % 4 == 1);
    uint32_t durable = w.durableGeneration;
    std::map<uint32_t, Contents> history = w.history;

    // The live archive agrees with the model once its work is done.
    w.Run();
    ArchiveMgrSetAutoCommit(w.disk.mgr, true);
    w.Run();
    ASSERT_EQ(Describe(ReadContents(&w.disk)), Describe(w.Model()));
    CheckSpace(w.disk.mgr);

    LogQueue *log = LogQueueOpen(0);
    TestDisk after(image);
    ASSERT_TRUE(after.Open(false));
    EXPECT_FALSE(LogSaw(log, u"Repairing corrupt archive"));
    LogQueueClose(log);
    uint32_t generation = after.mgr->descriptor.generation;
    ASSERT_TRUE(history.count(generation)) << generation;
    EXPECT_GE(generation, durable);
    const Contents &expected = history[generation];
    ASSERT_EQ(Describe(ReadContents(&after)), Describe(expected)) << "generation " << generation;
    CheckSpace(after.mgr);
    if (trial % 10 == 0)
      ExpectUsable(image, expected);
  }
}

// Bytes 16 to 31 are not covered by the header's checksum: a torn write of
// them sends the next open to the MFT search.
TEST(ArchiveCrash, TornHeaderIsRepairedByTheMftSearch) {
  for (uint32_t trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(trial);
    Workload w(1000 + trial);
    uint32_t ops = 1 + w.rng() % 40;
    for (uint32_t i = 0; i < ops; ++i)
      w.RandomOp();
    Bytes image = w.Crash(0.0, false);
    for (int i = 16; i < 32; ++i)
      image[i] = (uint8_t)w.rng();

    TestDisk after(image);
    ASSERT_TRUE(after.Open(false));
    uint32_t generation = after.mgr->descriptor.generation;
    ASSERT_TRUE(w.history.count(generation)) << generation;
    EXPECT_GE(generation + 1, w.durableGeneration);
    const Contents &expected = w.history[generation];
    ASSERT_EQ(Describe(ReadContents(&after)), Describe(expected)) << "generation " << generation;
    if (trial % 6 == 0)
      ExpectUsable(image, expected);
  }
}

// A write the device lost, or a flush that failed before a crash: streams
// that did not reach the disk fail their CRC; marking the archive corrupt
// removes exactly the files they belong to.
TEST(ArchiveCrash, LostWriteCostsOnlyTheFilesItHeld) {
  for (uint32_t trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(trial);
    Workload w(2000 + trial);
    bool failFlush = trial % 2;
    if (failFlush)
      w.disk.failFlush = 2 + w.rng() % 6;
    else
      w.disk.loseWrite = 3 + w.rng() % 12;
    uint32_t ops = 20 + w.rng() % 40;
    for (uint32_t i = 0; i < ops; ++i)
      w.RandomOp();
    Bytes image = w.Crash(failFlush ? 0.5 : 0.0, false);

    TestDisk after(image);
    ASSERT_TRUE(after.Open(false));
    uint32_t generation = after.mgr->descriptor.generation;
    ASSERT_TRUE(w.history.count(generation)) << generation;
    const Contents *expected = &w.history[generation];
    Contents got = ReadContents(&after);
    std::set<uint32_t> lost;  // ids of files with a bad stream
    bool bad = false;
    for (const auto &file : got) {
      for (const auto &stream : file.second) {
        if (stream.second == Bytes{'B', 'A', 'D'}) {
          bad = true;
          uint32_t entry = FirstEntry(after.mgr, file.first);
          for (const auto &other : got) {
            if (FirstEntry(after.mgr, other.first) == entry)
              lost.insert(other.first);
          }
          lost.insert(file.first);
        } else {
          ASSERT_TRUE(expected->count(file.first)) << file.first;
          ASSERT_TRUE(expected->at(file.first).count(stream.first)) << file.first << ":" << stream.first;
          EXPECT_EQ(expected->at(file.first).at(stream.first), stream.second) << file.first;
        }
      }
    }
    if (!bad)
      continue;
    ASSERT_TRUE(after.Open(true));
    ArchiveMgrMarkCorrupt(after.mgr);
    after.Run();
    after.Close();
    ASSERT_TRUE(after.Open(false));
    Contents want = got;
    for (uint32_t id : lost)
      want.erase(id);
    EXPECT_EQ(Describe(ReadContents(&after)), Describe(want));
  }
}

// Outside input: damaged archives give a clear failure or a usable archive,
// never a crash or a read out of bounds.
TEST(ArchiveCrash, MalformedArchivesNeverCrash) {
  Workload w(77);
  for (int i = 0; i < 40; ++i)
    w.RandomOp();
  w.Run();
  ArchiveMgrSetAutoCommit(w.disk.mgr, true);
  w.Run();
  uint64_t mft = ArchiveMgrHeaderMftOffset(w.disk.mgr);
  uint32_t mftSize = w.disk.mgr->m_entryArray.Count() * 24;
  const ArchiveEntry dir = w.disk.mgr->m_entryArray[2];
  w.disk.Close();
  const Bytes good = w.disk.file;

  std::mt19937 rng(5);
  uint32_t loaded = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Bytes image = good;
    int kind = trial % 5;
    for (int n = 1 + rng() % 4; n; --n) {
      uint64_t at;
      if (kind == 0)
        at = rng() % 32;
      else if (kind == 1)
        at = mft + rng() % mftSize;
      else if (kind == 2 && dir.size)
        at = dir.offset + rng() % dir.size;
      else
        at = rng() % image.size();
      image[at] = kind == 3 ? 0xFF : (uint8_t)rng();
    }
    if (kind == 4)
      image.resize(rng() % image.size());
    TestDisk d(image);
    if (!d.Open(trial % 2 == 0)) {
      EXPECT_TRUE(d.openResult == ARCHIVE_OPEN_NOT_ARCHIVE) << trial;
      EXPECT_EQ(d.file, image) << "a failed open leaves the file alone";
      continue;
    }
    ++loaded;
    d.Run();
    ReadContents(&d);
    CheckSpace(d.mgr);
  }
  EXPECT_GT(loaded, 100u);
}

}  // namespace
