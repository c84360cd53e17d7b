/*
 * Runs the archive manager through TestDisk, which keeps the file in memory and holds back
 * asynchronous operations until Step or Run delivers them. A typical test opens a disk, changes
 * streams, calls Run so that the commit becomes durable, then closes, perhaps damages the bytes,
 * and opens again to compare contents. Turning auto commit off groups several changes into one
 * commit or keeps them out of any commit. Many tests also read the manager's internal state
 * directly, and CheckSpace checks the free space bookkeeping after changes that move or release
 * runs.
 */
#include "base/rtl/exe/archivemgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/rtl/crc.h"
#include "base/rtl/exe/testdisk_test.h"
#include "base/rtl/log.h"

namespace {

// Opens its queue when constructed, so it has to be declared before the Open whose messages a test
// wants. Lines reads until the queue is exhausted, and Saw calls Lines, so a test looking for
// several messages calls Lines once and searches that result, as the reconciliation test does.
struct LogCapture {
  LogQueue *queue = LogQueueOpen(0);
  ~LogCapture() { LogQueueClose(queue); }
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(queue, &severity))
      lines.push_back(text);
    return lines;
  }
  bool Saw(const std::u16string &line) {
    std::vector<std::u16string> lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// The progress callback receives two numbers and no context pointer, so its calls are gathered in
// a global. A test must clear it before the Open it measures, or steps from an earlier test would
// mix in.
std::vector<std::pair<uint32_t, uint32_t>> g_progress;
void RecordProgress(uint32_t numerator, uint32_t denominator) {
  g_progress.push_back({numerator, denominator});
}

// Each pair becomes stream 0 of the given id. There is no Run before Close, although
// ArchiveMgrClose insists on STATE_READY, so this relies on TestDisk's Close to finish the pending
// commit first. An empty list gives a newly created archive without files.
Bytes ArchiveWith(const std::vector<std::pair<uint32_t, Bytes>> &files) {
  TestDisk disk;
  disk.Open();
  for (const auto &f : files)
    ArchiveMgrWriteStream(disk.mgr, f.first, 0, f.second.data(), (uint32_t)f.second.size(), 0);
  disk.Close();
  return disk.file;
}

TEST(ArchiveMgr, OpenCreatesOnlyInAnEmptyFile) {
  Bytes garbage = MakeData(9, 4096);
  Bytes headerOnly = ArchiveWith({});
  // Shrinking to 32 bytes drops everything behind the header, and growing again fills the rest
  // with zeros.
  headerOnly.resize(32);
  headerOnly.resize(8192);  // a valid header and no MFT anywhere
  struct Case {
    const char *name;
    Bytes file;
    bool writable;
    EArchiveOpen result;
  } cases[] = {
      {"empty, writable", {}, true, ARCHIVE_OPEN_CREATED},
      {"empty, read-only", {}, false, ARCHIVE_OPEN_NOT_ARCHIVE},
      {"five bytes", {1, 2, 3, 4, 5}, true, ARCHIVE_OPEN_NOT_ARCHIVE},
      {"other data", garbage, true, ARCHIVE_OPEN_NOT_ARCHIVE},
      {"header without MFT", headerOnly, true, ARCHIVE_OPEN_NOT_ARCHIVE},
      {"archive, read-only", ArchiveWith({{4, {1, 2}}}), false, ARCHIVE_OPEN_LOADED},
  };
  for (const Case &c : cases) {
    TestDisk disk(c.file);
    CArchiveMgr *mgr = disk.Open(c.writable);
    EXPECT_EQ(disk.openResult, c.result) << c.name;
    EXPECT_EQ(mgr != nullptr, c.result == ARCHIVE_OPEN_CREATED || c.result == ARCHIVE_OPEN_LOADED) << c.name;
    // Creation is the one outcome that may write. Each refused open, and the read-only load of a
    // good archive, must leave the bytes exactly as they were.
    if (c.result != ARCHIVE_OPEN_CREATED) {
      EXPECT_EQ(disk.writes + disk.syncWrites, 0u) << c.name;
      EXPECT_EQ(disk.file, c.file) << c.name;
    }
  }
}

TEST(ArchiveMgr, FailedIoFailsTheOpenWithoutTouchingTheFile) {
  Bytes archive = ArchiveWith({{4, {1, 2}}});
  // Each pass fails a different synchronous read of the same good archive, on a new TestDisk so
  // that nothing carries over. The open is writable, so a manager that took a failed read for a
  // damaged archive would be free to start a repair; the result must be an I/O failure instead.
  for (uint32_t n = 1; n <= 4; ++n) {
    TestDisk disk(archive);
    disk.failSyncRead = n;  // header, the MFT's first entries, the MFT, directory
    EXPECT_EQ(disk.Open(), nullptr) << n;
    EXPECT_EQ(disk.openResult, ARCHIVE_OPEN_IO_FAILED) << n;
    EXPECT_EQ(disk.writes, 0u);
  }
  TestDisk fresh;
  // With an empty file the open has to write a new archive, so failing the first synchronous write
  // must turn what would be ARCHIVE_OPEN_CREATED into an I/O failure.
  fresh.failSyncWrite = 1;
  EXPECT_EQ(fresh.Open(), nullptr);
  EXPECT_EQ(fresh.openResult, ARCHIVE_OPEN_IO_FAILED);
}

TEST(ArchiveMgr, StreamsSurviveCloseAndReopen) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Contents want;
  // The set covers edge values: streams 0 and 255, an id with the top bit set, an id that needs
  // more than 16 bits, an empty stream, and sizes that do and do not fill whole multiples of 512
  // bytes.
  want[1][0] = MakeData(1, 5000);
  want[1][1] = MakeData(2, 10);
  want[1][255] = MakeData(3, 512);
  want[0x80000001][0] = MakeData(4, 1);
  want[70000][0] = Bytes();
  for (const auto &f : want) {
    for (const auto &s : f.second)
      ArchiveMgrWriteStream(disk.mgr, f.first, s.first, s.second.data(), (uint32_t)s.second.size(), 0);
  }
  want[1][1] = MakeData(5, 3000);  // rewritten, larger
  // Nothing has been run yet, so this replaces a stream while the earlier writes are still queued.
  // Both the replacement and the streams around it must come out right.
  ArchiveMgrWriteStream(disk.mgr, 1, 1, want[1][1].data(), 3000, 0);
  disk.Run();
  CheckSpace(disk.mgr);
  EXPECT_EQ(Describe(ReadContents(&disk)), Describe(want));
  uint64_t end = disk.Close();
  EXPECT_EQ(end % 512, 0u);
  // The end counts whole blocks, while the file may stop inside the last one, so the two need not
  // be equal.
  EXPECT_LE(disk.file.size(), end);

  ASSERT_TRUE(disk.Open(false));
  EXPECT_EQ(disk.openResult, ARCHIVE_OPEN_LOADED);
  EXPECT_EQ(Describe(ReadContents(&disk)), Describe(want));
  // The end found by loading must match the one the closing manager returned; a lower value would
  // let new data land on a run in use.
  EXPECT_EQ(disk.mgr->archiveEnd, end);
  CheckSpace(disk.mgr);
  uint32_t size, extra;
  // Index 0 means not found, both for a missing stream of a known file and for an unknown id.
  EXPECT_EQ(ArchiveMgrFindStream(disk.mgr, 1, 2), 0u);
  EXPECT_EQ(ArchiveMgrOpenStream(disk.mgr, 2, 0, &size, &extra), 0u);
  EXPECT_NE(ArchiveMgrOpenStream(disk.mgr, 1, 255, &size, &extra), 0u);
  EXPECT_EQ(size, 512u);
}

TEST(ArchiveMgr, EmptyStreamHasNoRunAndNoWrite) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  disk.Run();
  // The creation's commit has finished and no new one can start, so the write counter below sees
  // only what this one change causes.
  ArchiveMgrSetAutoCommit(disk.mgr, false);
  uint32_t writes = disk.writes;
  uint32_t id = ArchiveMgrWriteStream(disk.mgr, 3, 0, nullptr, 0, 0);
  EXPECT_EQ(disk.writes - writes, 1u);  // the header's change flag only
  const ArchiveEntry &e = disk.mgr->m_entryArray[id];
  EXPECT_EQ(e.offset, 0u);
  EXPECT_EQ(e.size, 0u);
  EXPECT_EQ(e.crc, 0u);
  Bytes data = MakeData(1, 40);
  ArchiveMgrWriteStream(disk.mgr, 3, 0, data.data(), 40, 0);
  ArchiveMgrWriteStream(disk.mgr, 3, 0, data.data(), 0, 0);  // back to empty: the run goes
  EXPECT_EQ(disk.mgr->m_entryArray[id].offset, 0u);
  // The one pending run is the 40-byte stream's. The first empty write had no run to give up, and
  // without a commit the freed run stays in this list.
  EXPECT_EQ(disk.mgr->pendingFrees.Count(), 1u);
  CheckSpace(disk.mgr);
}

TEST(ArchiveMgr, FreedRunIsReusedOnlyAfterTheNextCommitIsDurable) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Bytes a = MakeData(1, 1000), b = MakeData(2, 1000);
  uint32_t id = ArchiveMgrWriteStream(disk.mgr, 10, 0, a.data(), 1000, 0);
  disk.Run();
  uint64_t old = disk.mgr->m_entryArray[id].offset;

  ArchiveMgrWriteStream(disk.mgr, 10, 0, b.data(), 1000, 0);  // commits at once
  EXPECT_EQ(disk.mgr->m_writeState, (uint32_t)STATE_MFT_WRITTEN);
  // The durable MFT still names the old run until the new commit is complete, so the rewrite has
  // to go somewhere else. A crash in between can then still open the old contents.
  EXPECT_NE(disk.mgr->m_entryArray[id].offset, old);
  ArchiveMgrSetAutoCommit(disk.mgr, false);  // so that no commit takes the run at once
  // Still named by the durable MFT: nothing may land there while the commit runs.
  uint32_t other = ArchiveMgrWriteStream(disk.mgr, 11, 0, a.data(), 1000, 0);
  EXPECT_NE(disk.mgr->m_entryArray[other].offset, old);
  // Stops at the last moment before the commit is durable: the new header is written but its
  // marker is outstanding. The old run must still be held here, and only the Run below may release
  // it. The assertion ends the test if the queue runs dry before that state is reached.
  while (disk.mgr->m_writeState != STATE_HEADER_WRITTEN)
    ASSERT_TRUE(disk.Step());
  EXPECT_FALSE(IsFree(disk.mgr, old));
  CheckSpace(disk.mgr);
  disk.Run();
  EXPECT_TRUE(IsFree(disk.mgr, old));
  CheckSpace(disk.mgr);
  Bytes got;
  ASSERT_TRUE(disk.ReadStream(10, 0, &got));
  EXPECT_EQ(got, b);
}

TEST(ArchiveMgr, DeletingTheLastFilesMovesTheEndBack) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  disk.Run();
  // With one commit for all six files, no directory or MFT of an intermediate commit can land
  // between their runs.
  ArchiveMgrSetAutoCommit(disk.mgr, false);
  for (uint32_t id = 1; id <= 6; ++id) {
    Bytes data = MakeData(id, 700 * id);
    ArchiveMgrWriteStream(disk.mgr, id, 0, data.data(), (uint32_t)data.size(), 0);
  }
  ArchiveMgrSetAutoCommit(disk.mgr, true);
  disk.Run();
  uint64_t fullEnd = disk.mgr->archiveEnd;
  // Free the lower files first, so that the last one's release has to fold
  // the free run below it into the end as well.
  for (uint32_t id : {3, 1, 5, 2, 4, 6}) {
    ASSERT_TRUE(ArchiveMgrDelete(disk.mgr, id));
    disk.Run();
    CheckSpace(disk.mgr);
  }
  // Two more commits retire the old directory and MFT runs.
  for (int i = 0; i < 2; ++i) {
    // An empty stream written and then deleted forces new commits without taking space for data or
    // leaving a file behind.
    ArchiveMgrWriteStream(disk.mgr, 99, 0, nullptr, 0, 0);
    ArchiveMgrDelete(disk.mgr, 99);
    disk.Run();
  }
  CheckSpace(disk.mgr);
  EXPECT_LT(disk.mgr->archiveEnd, fullEnd);
}

TEST(ArchiveMgr, LinksShareOneFile) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Bytes a = MakeData(1, 100), b = MakeData(2, 200);
  ArchiveMgrWriteStream(disk.mgr, 20, 0, a.data(), 100, 0);
  ArchiveMgrWriteStream(disk.mgr, 20, 1, b.data(), 200, 0);
  ArchiveMgrWriteStream(disk.mgr, 30, 0, b.data(), 200, 0);
  disk.Run();

  uint32_t writes = disk.writes;
  EXPECT_TRUE(ArchiveMgrLink(disk.mgr, 20, 20));
  EXPECT_EQ(disk.writes, writes) << "a link to itself changes nothing";
  EXPECT_FALSE(ArchiveMgrLink(disk.mgr, 21, 22));

  // The two links move both ends of the id range: 25 raises the highest and 15 lowers the lowest,
  // giving 15 to 25 around the original 20.
  ASSERT_TRUE(ArchiveMgrLink(disk.mgr, 25, 20));
  ASSERT_TRUE(ArchiveMgrLink(disk.mgr, 15, 20));
  uint32_t lo = 0, hi = 0;
  ASSERT_TRUE(ArchiveMgrGetIdRange(disk.mgr, 25, &lo, &hi));
  EXPECT_EQ(lo, 15u);
  EXPECT_EQ(hi, 25u);
  // Lying between the lowest and highest id does not make 16 a name of the file; an id without a
  // record of its own is unknown.
  EXPECT_FALSE(ArchiveMgrGetIdRange(disk.mgr, 16, &lo, &hi));
  EXPECT_EQ(ArchiveMgrFindStream(disk.mgr, 15, 1), ArchiveMgrFindStream(disk.mgr, 20, 1));

  // 30 was the only name of its file: linking it elsewhere deletes that file.
  uint32_t old30 = ArchiveMgrFindStream(disk.mgr, 30, 0);
  ASSERT_TRUE(ArchiveMgrLink(disk.mgr, 30, 20));
  // Deleting the file may shorten the entry array or merely mark the entry unused, so either
  // counts as gone.
  EXPECT_TRUE(old30 >= disk.mgr->m_entryArray.Count() ||
              !(disk.mgr->m_entryArray[old30].flags & ArchiveEntry::FLAG_ENTRY_USED));
  EXPECT_FALSE(ArchiveMgrDelete(disk.mgr, 31));
  // This removes one name, not the file. Ids 15, 25 and 30 still refer to it, so both streams must
  // remain after the reopen although the id they were written under is gone.
  ASSERT_TRUE(ArchiveMgrDelete(disk.mgr, 20));
  disk.Run();
  disk.Close();
  ASSERT_TRUE(disk.Open());
  Contents want;
  for (uint32_t id : {15, 25, 30})
    want[id] = {{0, a}, {1, b}};
  EXPECT_EQ(Describe(ReadContents(&disk)), Describe(want));
  ASSERT_TRUE(ArchiveMgrGetIdRange(disk.mgr, 30, &lo, &hi));
  EXPECT_EQ(lo, 15u);
  EXPECT_EQ(hi, 30u);
  CheckSpace(disk.mgr);
}

TEST(ArchiveMgr, EnumerateGivesEachStreamOnce) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Bytes d = MakeData(1, 300);
  ArchiveMgrWriteStream(disk.mgr, 8, 0, d.data(), 300, 0);
  ArchiveMgrWriteStream(disk.mgr, 8, 2, d.data(), 120, 20);
  ArchiveMgrWriteStream(disk.mgr, 9, 0, d.data(), 10, 0);
  // Ids compare as unsigned, so 0x80000008, printed as 2147483656, is the highest name. The id
  // 4000 falls between the ends and shows up in no line.
  ArchiveMgrLink(disk.mgr, 4000, 8);
  ArchiveMgrLink(disk.mgr, 0x80000008, 8);
  disk.Run();
  TArray<ArchiveStreamInfo> infos;
  ArchiveMgrEnumerate(disk.mgr, &infos);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < infos.Count(); ++i) {
    const ArchiveStreamInfo &s = infos[i];
    uint32_t id = ArchiveMgrFindStream(disk.mgr, s.lowestId, s.stream);
    EXPECT_EQ(s.offset, disk.mgr->m_entryArray[id].offset);
    char line[80];
    snprintf(line, sizeof(line), "%u-%u:%u %u mark %u", s.lowestId, s.highestId, s.stream, s.size, s.mark);
    got.push_back(line);
  }
  // Sorted so that the test does not depend on the order of enumeration. For stream 2 of file 8
  // the reported size is 120 + 20 = 140.
  std::sort(got.begin(), got.end());
  // The size is the stored size plus the trailer length.
  EXPECT_EQ(got, (std::vector<std::string>{"8-2147483656:0 300 mark 0", "8-2147483656:2 140 mark 0",
                                           "9-9:0 10 mark 0"}));
}

TEST(ArchiveMgr, ManyIdsGrowTheDirectoryHash) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  ArchiveMgrSetAutoCommit(disk.mgr, false);
  Bytes d = {1, 2, 3};
  // Auto commit is off, so the 3000 ids, 1500 files and one link to each, reach the directory in a
  // single commit.
  for (uint32_t id = 1; id <= 1500; ++id)
    ArchiveMgrWriteStream(disk.mgr, id * 512, 0, d.data(), 3, 0);  // one bucket while small
  for (uint32_t id = 1; id <= 1500; ++id)
    ASSERT_TRUE(ArchiveMgrLink(disk.mgr, id * 512 + 1, id * 512));
  EXPECT_GE(disk.mgr->bucketCount, 2048u);
  ArchiveMgrSetAutoCommit(disk.mgr, true);
  disk.Run();
  disk.Close();
  ASSERT_TRUE(disk.Open(false));
  for (uint32_t id = 1; id <= 1500; ++id) {
    uint32_t lo, hi;
    // Checks that each link still finds its file after the growth and a reload. For id 3 the names
    // are 1536 and 1537, so the range must be exactly that pair.
    ASSERT_TRUE(ArchiveMgrGetIdRange(disk.mgr, id * 512 + 1, &lo, &hi)) << id;
    ASSERT_EQ(lo, id * 512);
    ASSERT_EQ(hi, id * 512 + 1);
  }
  TArray<ArchiveStreamInfo> infos;
  ArchiveMgrEnumerate(disk.mgr, &infos);
  // Links add no streams: 3000 ids name 1500 files with one stream each.
  EXPECT_EQ(infos.Count(), 1500u);
}

TEST(ArchiveMgr, IgnoredDirectoryRecordsStayInPlace) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Bytes d = {7};
  ArchiveMgrWriteStream(disk.mgr, 1, 0, d.data(), 1, 0);
  disk.Run();
  // Neither record names a usable entry: one has index 0, the other an index that is negative when
  // read as signed. They are added straight to the array, bypassing the directory hash.
  disk.mgr->records.Add({77, 0});
  disk.mgr->records.Add({78, 0x80000010});
  ArchiveMgrWriteStream(disk.mgr, 2, 0, d.data(), 1, 0);  // commits the records
  disk.Run();
  disk.Close();
  // The second round opens what the first one committed, which shows that the records survive
  // being loaded and written back as well as being loaded.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(disk.Open());
    EXPECT_EQ(ArchiveMgrFindStream(disk.mgr, 77, 0), 0u);
    EXPECT_EQ(ArchiveMgrFindStream(disk.mgr, 78, 0), 0u);
    // Id 1 holds record 0, the two odd records hold 1 and 2, and id 2 holds 3. Had loading put the
    // odd ones on the free list, a later new id could overwrite them.
    ASSERT_EQ(disk.mgr->records.Count(), 4u);
    EXPECT_EQ(disk.mgr->records[1].fileId, 77u);
    EXPECT_EQ(disk.mgr->records[2].mftIndex, 0x80000010u);
    EXPECT_EQ(disk.mgr->freeRecords.Count(), 0u);
    ArchiveMgrWriteStream(disk.mgr, 1, 0, d.data(), 1, 0);
    disk.Run();
    disk.Close();
  }
}

TEST(ArchiveMgr, DirectoryAndMftAreReconciledOnLoad) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Bytes d = MakeData(1, 600);
  for (uint32_t id = 10; id <= 13; ++id)
    ArchiveMgrWriteStream(disk.mgr, id, 0, d.data(), 600, 0);
  disk.Run();
  // Looked up before the record is lost, since afterwards no id leads to this entry.
  uint32_t orphan = ArchiveMgrFindStream(disk.mgr, 11, 0);
  // Behind the manager's back: a record lost, one naming a reserved entry,
  // one naming an index far past the MFT's end.
  for (uint32_t i = 0; i < disk.mgr->records.Count(); ++i) {
    ArchiveDirRecord &r = disk.mgr->records[i];
    if (r.fileId == 11)
      r.fileId = 0;
    if (r.fileId == 12)
      r.mftIndex = 5;
    if (r.fileId == 13)
      r.mftIndex = 0x7FFFFFF0;
  }
  // Writing through the manager starts a commit, which carries the altered records to disk.
  ArchiveMgrWriteStream(disk.mgr, 14, 0, d.data(), 600, 0);
  disk.Run();
  disk.Close();

  LogCapture log;
  ASSERT_TRUE(disk.Open());
  std::vector<std::u16string> lines = log.Lines();
  char16_t expect[3][64];
  const char *texts[3] = {"Entry %u exists in directory but not mft", "Entry %u exists in mft but not directory",
                          "Entry %u exists in directory but not mft"};
  uint32_t indexes[3] = {5, orphan, 0x7FFFFFF0};
  for (int i = 0; i < 3; ++i) {
    // The log holds UTF-16 text, so each message is formatted as plain ASCII and widened one
    // character at a time, terminator included.
    char narrow[64];
    snprintf(narrow, sizeof(narrow), texts[i], indexes[i]);
    for (int k = 0; k < 64; ++k)
      expect[i][k] = (char16_t)narrow[k];
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::u16string(expect[i])), lines.end()) << narrow;
  }
  Contents got = ReadContents(&disk);
  Contents want;
  // Ids 12 and 13 are gone as well as 11: their records point at entries that hold no file, and
  // nothing names their real entries any more. Only the untouched 10 and the later 14 remain.
  want[10][0] = d;
  want[14][0] = d;
  EXPECT_EQ(Describe(got), Describe(want));
  CheckSpace(disk.mgr);
  // The corrections reach the disk with the next commit.
  ArchiveMgrWriteStream(disk.mgr, 15, 0, d.data(), 600, 0);
  disk.Run();
  disk.Close();
  LogCapture quiet;
  ASSERT_TRUE(disk.Open());
  // A silent open shows that the corrected directory and MFT were committed, since otherwise the
  // same mismatches would be logged again.
  EXPECT_TRUE(quiet.Lines().empty());
}

TEST(ArchiveMgr, CorruptMarkChecksEveryStreamAtTheNextOpen) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Bytes a = MakeData(1, 2000), b = MakeData(2, 2000);
  ArchiveMgrWriteStream(disk.mgr, 1, 0, a.data(), 2000, 0);
  ArchiveMgrWriteStream(disk.mgr, 2, 0, a.data(), 2000, 0);
  ArchiveMgrWriteStream(disk.mgr, 2, 4, b.data(), 2000, 0);
  ArchiveMgrLink(disk.mgr, 3, 2);
  ArchiveMgrWriteStream(disk.mgr, 4, 0, b.data(), 2000, 0);
  disk.Run();
  // The offset must be taken while the manager is open. One flipped bit at this run will make the
  // stored data disagree with its checksum.
  uint64_t bad = disk.mgr->m_entryArray[ArchiveMgrFindStream(disk.mgr, 2, 4)].offset;
  uint32_t generation = disk.mgr->descriptor.generation;
  ArchiveMgrMarkCorrupt(disk.mgr);
  disk.Run();
  disk.Close();
  EXPECT_EQ(disk.file[28] & ARCHIVE_FLAG_VERIFY_ALL, (int)ARCHIVE_FLAG_VERIFY_ALL);
  disk.file[bad + 100] ^= 0x40;
  // The durable image is replaced too, so that the damage counts as being on disk and not as a
  // write still in flight.
  disk.durable = disk.file;

  LogCapture log;
  g_progress.clear();
  ASSERT_TRUE(disk.Open(true, RecordProgress));
  EXPECT_TRUE(log.Saw(u"Repairing corrupt archive"));
  // No MFT search: the stream check alone, in at least ten steps.
  ASSERT_FALSE(g_progress.empty());
  EXPECT_EQ(g_progress.back(), std::make_pair(10u, 10u));
  for (const auto &p : g_progress)
    EXPECT_EQ(p.second, 10u);
  // Checked before Run: the open itself has already started the commit that records the repair.
  EXPECT_EQ(disk.mgr->descriptor.generation, generation + 1) << "the repair commits at once";
  disk.Run();
  EXPECT_EQ(disk.file[28], 0) << "both flags clear on disk";
  Contents want;
  // One bad stream costs the whole file. Id 2 loses its intact stream 0 along with stream 4, and
  // the linked id 3 goes with it, while files 1 and 4 are untouched.
  want[1][0] = a;
  want[4][0] = b;
  EXPECT_EQ(Describe(ReadContents(&disk)), Describe(want));
  CheckSpace(disk.mgr);
}

// Flips one bit in both the current and the durable image. Calling it twice with the same offset
// would undo the damage.
void Corrupt(TestDisk *disk, uint64_t offset) {
  disk->file[offset] ^= 0x10;
  disk->durable = disk->file;
}

TEST(ArchiveMgr, MftSearchFindsTheNewestGoodMft) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  Bytes a = MakeData(1, 800), b = MakeData(2, 900);
  ArchiveMgrWriteStream(disk.mgr, 1, 0, a.data(), 800, 0);
  disk.Run();
  // Each write is followed by Run and so makes one commit of its own. This snapshot therefore
  // belongs to the generation just before the newest, which the search falls back to when the
  // newest MFT is damaged.
  Contents older = ReadContents(&disk);
  ArchiveMgrWriteStream(disk.mgr, 2, 0, b.data(), 900, 0);
  disk.Run();
  Contents newest = ReadContents(&disk);
  uint32_t generation = disk.mgr->descriptor.generation;
  uint64_t mft = ArchiveMgrHeaderMftOffset(disk.mgr);
  // Work that no commit took up fills every free run: the previous MFT must
  // not be among them while it is the only fallback.
  ArchiveMgrSetAutoCommit(disk.mgr, false);
  for (uint32_t id = 100; id < 110; ++id)
    ArchiveMgrWriteStream(disk.mgr, id, 0, a.data(), 300, 0);
  disk.Run();
  disk.Close();
  Bytes good = disk.file;

  struct Case {
    const char *name;
    uint64_t offset;  // byte to damage
    uint32_t generation;
    const Contents *contents;
  } cases[] = {
      {"header's MFT offset", 17, generation, &newest},
      {"header's MFT size", 25, generation, &newest},
      {"newest MFT", mft + 30, generation - 1, &older},
  };
  for (const Case &c : cases) {
    // Every case starts from its own copy of the good file, so the damage does not add up.
    TestDisk d(good);
    Corrupt(&d, c.offset);
    LogCapture log;
    g_progress.clear();
    ASSERT_TRUE(d.Open(false, RecordProgress)) << c.name;
    EXPECT_TRUE(log.Saw(u"Repairing corrupt archive")) << c.name;
    EXPECT_EQ(d.mgr->descriptor.generation, c.generation) << c.name;
    EXPECT_EQ(Describe(ReadContents(&d)), Describe(*c.contents)) << c.name;
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.front(), std::make_pair(0u, 11u)) << "one piece to search, ten to check";
    EXPECT_EQ(g_progress.back(), std::make_pair(11u, 11u));

    // Writable: repaired and committed at once; the next open needs nothing.
    ASSERT_TRUE(d.Open(true));
    d.Run();
    d.Close();
    LogCapture quiet;
    ASSERT_TRUE(d.Open(false));
    // If the repair had not been committed, the damage would still be there and this open would
    // log it again.
    EXPECT_TRUE(quiet.Lines().empty()) << c.name;
    EXPECT_EQ(Describe(ReadContents(&d)), Describe(*c.contents)) << c.name;
  }
}

TEST(ArchiveMgr, MftSearchPrefersTheNewestAcrossTheGenerationWrap) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  disk.Run();
  // Three commits from here take the generations 0xFFFFFFFE, 0xFFFFFFFF and 1. A search that
  // picked the largest number would settle on 0xFFFFFFFF and lose file 3.
  disk.mgr->descriptor.generation = 0xFFFFFFFD;
  Bytes d = MakeData(1, 100);
  for (uint32_t id = 1; id <= 3; ++id) {
    ArchiveMgrWriteStream(disk.mgr, id, 0, d.data(), 100, 0);
    disk.Run();
  }
  EXPECT_EQ(disk.mgr->descriptor.generation, 1u) << "0xFFFFFFFF is followed by 1";
  Contents want = ReadContents(&disk);
  disk.Close();
  // Damage in the header forces the search, as an intact one would lead straight to the newest
  // MFT.
  Corrupt(&disk, 16);
  ASSERT_TRUE(disk.Open(false));
  EXPECT_EQ(disk.mgr->descriptor.generation, 1u);
  EXPECT_EQ(Describe(ReadContents(&disk)), Describe(want));
}

TEST(ArchiveMgr, ChangesWithoutAutoCommitJoinTheArchiveAtTheCommit) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  disk.Run();
  ArchiveMgrSetAutoCommit(disk.mgr, false);
  Bytes d = MakeData(1, 5000);
  ArchiveMgrWriteStream(disk.mgr, 1, 0, d.data(), 5000, 0);
  disk.Run();
  // Still the generation of the creation: the stream's data is written, but no commit has taken it
  // up.
  EXPECT_EQ(disk.mgr->descriptor.generation, 1u);
  EXPECT_EQ(disk.file[28] & ARCHIVE_FLAG_MODIFYING, (int)ARCHIVE_FLAG_MODIFYING);
  {
    std::mt19937 rng(1);
    TestDisk crashed(disk.CrashImage(rng, 1.0));  // every write landed, no commit
    ASSERT_TRUE(crashed.Open(false));
    EXPECT_EQ(ArchiveMgrFindStream(crashed.mgr, 1, 0), 0u);
  }
  // Switching auto commit on starts the commit for the waiting changes right away, without another
  // change to trigger it.
  ArchiveMgrSetAutoCommit(disk.mgr, true);
  EXPECT_EQ(disk.mgr->m_writeState, (uint32_t)STATE_MFT_WRITTEN);
  disk.Run();
  EXPECT_EQ(disk.file[28], 0);
  std::mt19937 rng(1);
  // The opposite extreme to the image above: no write that was not yet durable survives. Once Run
  // has finished the commit, the stream must be readable from this image too.
  TestDisk crashed(disk.CrashImage(rng, 0.0));
  ASSERT_TRUE(crashed.Open(false));
  Bytes got;
  ASSERT_TRUE(crashed.ReadStream(1, 0, &got));
  EXPECT_EQ(got, d);
}

TEST(ArchiveMgr, CompletionsOutsideTheirStateAreIgnored) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  disk.Run();
  uint32_t ops = disk.writes + disk.flushes + disk.markers;
  // No commit is running, so none of these completions may set off a write, a flush or a marker.
  for (uint32_t code = 0; code < 4; ++code)
    ArchiveMgrNotify(disk.mgr, code);
  EXPECT_EQ(disk.writes + disk.flushes + disk.markers, ops);
  Bytes d = {1};
  ArchiveMgrWriteStream(disk.mgr, 1, 0, d.data(), 1, 0);
  ASSERT_EQ(disk.mgr->m_writeState, (uint32_t)STATE_MFT_WRITTEN);
  // The flush code is left out because it is the completion this state waits for. The Run below
  // then shows that the genuine completions still bring the commit to its end.
  for (uint32_t code : {NOTIFY_FILE_READ, NOTIFY_FILE_MARKER, NOTIFY_FILE_WRITE})
    ArchiveMgrNotify(disk.mgr, code);
  EXPECT_EQ(disk.mgr->m_writeState, (uint32_t)STATE_MFT_WRITTEN);
  disk.Run();
  EXPECT_EQ(disk.mgr->m_writeState, (uint32_t)STATE_READY);
}

TEST(ArchiveMgrDeath, MisuseIsFatal) {
  TestDisk disk;
  ASSERT_TRUE(disk.Open());
  disk.Run();
  Bytes d = {1, 2};
  // EXPECT_EXIT runs the statement in a child process and matches the text against its error
  // output, so the disk here stays usable for the next check. The rejected calls use file id 0, or
  // 3 extra bytes in a stream of 2.
  EXPECT_EXIT(ArchiveMgrWriteStream(disk.mgr, 0, 0, d.data(), 2, 0), testing::ExitedWithCode(1), "fileId");
  EXPECT_EXIT(ArchiveMgrWriteStream(disk.mgr, 1, 0, d.data(), 2, 3), testing::ExitedWithCode(1),
              "extraBytes <= size");
  EXPECT_EXIT(ArchiveMgrLink(disk.mgr, 0, 1), testing::ExitedWithCode(1), "linkFileId");
  // Starts a commit that is deliberately not run to its end, so the close below meets a state
  // other than STATE_READY.
  ArchiveMgrWriteStream(disk.mgr, 1, 0, d.data(), 2, 0);
  EXPECT_EXIT(ArchiveMgrClose(disk.mgr), testing::ExitedWithCode(1), "m_writeState == STATE_READY");
}

}  // namespace
