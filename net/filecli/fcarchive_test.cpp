/*
 * Runs the archive work against a real archive in a scratch folder. A test first asks for a file
 * with FcArchiveCheckFile, which makes the job, then hands over bytes with FcTestArrive; in the
 * other order the bytes are dropped. The writing happens in the background, so tests wait for the
 * job count to reach zero, or for a refetch, before they read the streams back. Limit, throttle,
 * hooks and expanders are shared by the whole process and must be put back after use.
 */
#include "net/filecli/fcarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/compress/compress.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/archivefile.h"
#include "base/rtl/prop.h"
#include "net/filecli/dnbloat.h"
#include "net/filecli/fctest_test.h"
#include "testing/files.h"
#include "testing/wait.h"

namespace {

using Bytes = std::vector<uint8_t>;

class FcArchiveTest : public testing::Test {
protected:
  void SetUp() override {
    uint32_t error = 0;
    m_archive = ExeArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                               &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FcTestHooksInstall();
    FcArchiveStart(m_archive, nullptr);
  }
  // The order matters: the client context must have quit before the stop, and the stop may still
  // finish jobs, so the hooks and the archive stay until it returns. The mode is reset here
  // because a test that ends early on an assertion would otherwise leave its limit or throttle to
  // the next one.
  void TearDown() override {
    FcArchiveQuit();
    FcArchiveStop();
    FcArchiveSetHooks(nullptr);
    FcArchiveSetMode(0, false);
    ExeArchiveRelease(m_archive);
  }

  ScratchFolder m_folder;
  CArchiveFile *m_archive = nullptr;
};

TEST_F(FcArchiveTest, ArrivalsAreWrittenUnderTheirIds) {
  Bytes content = FcTestContent(1, 5000);
  // A map made for servers only: no client may keep one.
  Bytes serverMap = {'f', 'f', 'l', 'q', 1, 1, 2, 3, 4, 5, 6, 7};
  struct Case {
    const char *name;
    // A reference to a local of the test, which must outlive the table.
    const Bytes &content;
    bool compressed;
    bool damaged;
    bool refused;
  } cases[] = {
      {"stored form", content, false, false, false},
      {"compressed form", content, true, false, false},
      {"wrong check value", content, true, true, true},
      {"a server's map", serverMap, true, false, true},
  };
  uint32_t fileId = 0x20000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ++fileId;
    uint32_t baseId = fileId - 0x10000;
    bool present, pending;
    uint32_t delta;
    FcArchiveCheckFile(1, fileId, baseId, &present, &delta, &pending);
    EXPECT_FALSE(present || pending || delta);
    FcTestArrive(fileId, 0, c.content, nullptr, c.compressed, c.damaged);
    // A refused file keeps its job, which waits for new bytes, so the job count would not reach
    // zero; the refetch is the event to wait for.
    ASSERT_TRUE(WaitUntil([&] { return c.refused ? FcTestRefetched(fileId) : !FcArchiveJobCount(); }));
    FcArchiveCheckFile(1, fileId, baseId, &present, &delta, &pending);
    EXPECT_EQ(present, !c.refused);
    if (c.refused) {
      EXPECT_FALSE(FcTestPendingAtRefetch(fileId)) << "the file would not be asked for again";
      EXPECT_FALSE(ExeArchiveExists(m_archive, fileId, 0));
      EXPECT_FALSE(ExeArchiveExists(m_archive, fileId, FC_ARCHIVE_STREAM_SAVED));
      // Asked for again, it comes right; a job left waiting would hold up
      // the cases after it.
      FcTestArrive(fileId, 0, content, nullptr, false, false);
      ASSERT_TRUE(WaitUntil([] { return !FcArchiveJobCount(); }));
      EXPECT_EQ(FcTestRead(m_archive, fileId), content);
      continue;
    }
    EXPECT_EQ(FcTestRead(m_archive, fileId), c.content);
    uint32_t lo = 0, hi = 0;
    // One stored file answers to both ids: the first case gives the range 0x10001 to 0x20001.
    EXPECT_TRUE(ExeArchiveGetIdRange(m_archive, baseId, &lo, &hi));
    EXPECT_EQ(lo, baseId);
    EXPECT_EQ(hi, fileId);
  }
}

// Asking for f1 under the base id that f0 holds turns f0 into the saved previous version, here
// 0x80030000, and offers f0 as delta base. The base id then finds nothing until f1 is written, and
// writing f1 removes the saved copy.
TEST_F(FcArchiveTest, DeltaReplacesTheOldVersion) {
  const uint32_t baseId = 0x9000, f0 = 0x30000, f1 = 0x30001;
  Bytes old = FcTestContent(2, 20000);
  Bytes next = old;
  // Overwrites 14 bytes in place without a terminator, so both versions stay 20000 bytes long and
  // differ only there.
  memcpy(next.data() + 100, "a changed line", 14);
  bool present, pending;
  uint32_t delta;
  FcArchiveCheckFile(2, f0, baseId, &present, &delta, &pending);
  FcTestArrive(f0, 0, old, nullptr, true, false);
  ASSERT_TRUE(WaitUntil([] { return !FcArchiveJobCount(); }));

  FcArchiveCheckFile(2, f1, baseId, &present, &delta, &pending);
  EXPECT_FALSE(present);
  EXPECT_EQ(delta, f0);
  EXPECT_TRUE(ExeArchiveExists(m_archive, f0 | FC_ARCHIVE_SAVED_ID, 0));
  EXPECT_FALSE(ExeArchiveExists(m_archive, baseId, 0));
  FcTestArrive(f1, f0, next, &old, true, false);
  ASSERT_TRUE(WaitUntil([] { return !FcArchiveJobCount(); }));

  EXPECT_EQ(FcTestRead(m_archive, f1), next);
  uint32_t lo = 0, hi = 0;
  EXPECT_TRUE(ExeArchiveGetIdRange(m_archive, baseId, &lo, &hi));
  EXPECT_EQ(lo, baseId);
  EXPECT_EQ(hi, f1);
  TArray<ArchiveStreamInfo> streams;
  ExeArchiveEnumerate(m_archive, &streams);
  // Looks through the whole archive, since a leftover of the old version could sit under its saved
  // id or its plain one.
  for (uint32_t i = 0; i < streams.Count(); ++i) {
    EXPECT_FALSE(streams[i].highestId & FC_ARCHIVE_SAVED_ID) << std::hex << streams[i].lowestId;
    EXPECT_NE(streams[i].lowestId, f0);
  }
}

// Priority 1 is below limit 2, so the bytes go to stream 255 and not to stream 0. The first check
// has no wait before it because the save happens within the arrival call; the write after the
// limit drops does need one.
TEST_F(FcArchiveTest, JobsBelowTheLimitAreSavedUntilItDrops) {
  FcArchiveSetMode(2, false);
  Bytes content = FcTestContent(3, 3000);
  bool present, pending;
  uint32_t delta;
  FcArchiveCheckFile(1, 0x40000, 0x4000, &present, &delta, &pending);
  FcTestArrive(0x40000, 0, content, nullptr, true, false);
  EXPECT_TRUE(ExeArchiveExists(m_archive, 0x40000, FC_ARCHIVE_STREAM_SAVED));
  FcArchiveCheckFile(1, 0x40000, 0x4000, &present, &delta, &pending);
  EXPECT_TRUE(pending);
  EXPECT_FALSE(ExeArchiveExists(m_archive, 0x40000, 0));

  FcArchiveSetMode(0, false);
  ASSERT_TRUE(WaitUntil([] { return !FcArchiveJobCount(); }));
  EXPECT_EQ(FcTestRead(m_archive, 0x40000), content);
  EXPECT_FALSE(ExeArchiveExists(m_archive, 0x40000, FC_ARCHIVE_STREAM_SAVED));
}

// Saved downloads read back at a restart; damaged ones are deleted and asked
// for again, never trusted.
TEST_F(FcArchiveTest, SavedDownloadsAreCheckedWhenTakenUp) {
  Bytes content = FcTestContent(4, 700);
  // Builds a saved stream by hand: the first keep bytes, zero padding to a multiple of four, then
  // a 12-byte little-endian trailer of check value, output size and compressed size, where 0 means
  // stored form. With keep 700 the stream is 712 bytes, with keep 0 just the trailer. The check
  // value covers the full content whatever keep is.
  auto saved = [&](uint32_t fileId, uint32_t outputBytes, uint32_t compressedBytes, size_t keep) {
    Bytes stream(content.begin(), content.begin() + keep);
    stream.resize((stream.size() + 3) & ~(size_t)3);
    uint8_t trailer[12];
    BytePutLe32(trailer, FcTestCheckValue(fileId, content));
    BytePutLe32(trailer + 4, outputBytes);
    BytePutLe32(trailer + 8, compressedBytes);
    stream.insert(stream.end(), trailer, trailer + 12);
    return stream;
  };
  struct Case {
    const char *name;
    Bytes stream;
    bool good;
  } cases[] = {
      {"whole", saved(0x50001, 700, 0, 700), true},
      {"only a trailer", saved(0x50002, 700, 0, 0), false},
      {"claims more than it holds", saved(0x50003, 800, 0, 700), false},
      {"claims nothing", saved(0x50004, 0, 0, 700), false},
      {"twelve bytes", Bytes(12, 0), false},
  };
  // The loop must step through the same ids the table was built with, 0x50001 onwards, because the
  // check value depends on the file id.
  uint32_t fileId = 0x50000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ++fileId;
    FcTestWrite(m_archive, fileId, FC_ARCHIVE_STREAM_SAVED, c.stream);
    bool present, pending;
    uint32_t delta;
    FcArchiveCheckFile(2, fileId, 0x5000 + fileId % 16, &present, &delta, &pending);
    // True for damaged streams as well: the stream's presence decides this answer, and its content
    // is checked later by the background pass.
    EXPECT_TRUE(pending);
    ASSERT_TRUE(WaitUntil([&] { return c.good ? !FcArchiveJobCount() : FcTestRefetched(fileId); }));
    EXPECT_EQ(FcTestRead(m_archive, fileId), c.good ? content : Bytes());
    EXPECT_FALSE(ExeArchiveExists(m_archive, fileId, FC_ARCHIVE_STREAM_SAVED));
    if (!c.good) {
      // The job waits for the file again, already when it asks for it.
      EXPECT_FALSE(FcTestPendingAtRefetch(fileId)) << "the file would not be asked for again";
      FcArchiveCheckFile(2, fileId, 0x5000 + fileId % 16, &present, &delta, &pending);
      EXPECT_FALSE(pending);
      FcTestArrive(fileId, 0, content, nullptr, false, false);
      ASSERT_TRUE(WaitUntil([] { return !FcArchiveJobCount(); }));
      EXPECT_EQ(FcTestRead(m_archive, fileId), content);
    }
  }
}

// Accepts any map and leaves its outputs alone, so the map's own bytes are what gets written.
bool CountingMap(uint32_t, uint32_t, const void *, TArray<uint8_t> *, void **) { return true; }

// Maps expand on the client context only, never while throttled, and are
// saved at quit.
TEST_F(FcArchiveTest, MapsWaitForTheClientContext) {
  DnSetExpander(DN_FILE_MAP, CountingMap);
  PropContext *client = PropContextCreate(PROP_CONTEXT_BARE);
  PropContextSet(client);
  FcArchiveRegisterQuit();
  // Differs from the server's map above only in the fifth byte, 3 instead of 1, and is accepted
  // where that one is refused.
  Bytes map = {'f', 'f', 'l', 'q', 3, 1, 2, 3, 4, 5, 6, 7};
  FcArchiveSetMode(0, true);
  bool present, pending;
  uint32_t delta;
  const uint32_t ids[] = {0x60001, 0x60002, 0x60003};
  for (uint32_t id : ids) {
    FcArchiveCheckFile(1, id, id - 0x50000, &present, &delta, &pending);
    FcTestArrive(id, 0, map, nullptr, true, false);
  }
  // Gives the background pass time to run, so the checks below show that it left the maps alone.
  IoSleep(50);
  EXPECT_FALSE(FcArchivePollClient());
  EXPECT_FALSE(ExeArchiveExists(m_archive, ids[0], 0));

  FcArchiveSetMode(0, false);
  // A poll that meets a running background pass does nothing and returns false, so it is repeated
  // until one finishes a job.
  ASSERT_TRUE(WaitUntil([&] { return FcArchivePollClient(); }));
  EXPECT_EQ(FcTestRead(m_archive, ids[0]), map);
  // One successful poll finished one map, the first asked for among equal priorities; the other
  // two are left for the quit to save.
  EXPECT_EQ(FcArchiveJobCount(), 2u);

  FcArchiveQuit();
  EXPECT_EQ(FcArchiveJobCount(), 0u);
  for (uint32_t id : {ids[1], ids[2]}) {
    EXPECT_TRUE(ExeArchiveExists(m_archive, id, FC_ARCHIVE_STREAM_SAVED));
    EXPECT_FALSE(ExeArchiveExists(m_archive, id, 0));
  }
  PropContextSet(nullptr);
  PropContextDestroy(client);
  DnSetExpander(DN_FILE_MAP, nullptr);
}

TEST_F(FcArchiveTest, UnexpectedFilesAreDropped) {
  Bytes content = FcTestContent(5, 100);
  // No job waits for it, then one that already holds its bytes.
  FcTestArrive(0x70001, 0, content, nullptr, false, false);
  // Limit 3 is above every priority, so the job stays and still holds its bytes when the second
  // arrival comes. That one has other content, so the final read shows which was kept.
  FcArchiveSetMode(3, false);
  bool present, pending;
  uint32_t delta;
  FcArchiveCheckFile(0, 0x70002, 0x7002, &present, &delta, &pending);
  FcTestArrive(0x70002, 0, content, nullptr, false, false);
  FcTestArrive(0x70002, 0, FcTestContent(6, 100), nullptr, false, false);
  FcArchiveSetMode(0, false);
  ASSERT_TRUE(WaitUntil([] { return !FcArchiveJobCount(); }));
  EXPECT_FALSE(ExeArchiveExists(m_archive, 0x70001, 0));
  EXPECT_EQ(FcTestRead(m_archive, 0x70002), content);
}

}  // namespace
