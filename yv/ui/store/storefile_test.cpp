/*
 * Drives the store's file requests against a fake download service and archive, and checks which
 * service calls and which ready messages come out of each step. A test sets m_archive.files to
 * make a file absent (no entry), arriving (false) or readable (true), calls the store, then
 * compares Calls() and Messages(). The lambdas in FAKE capture nothing, so they reach the
 * fixture's archive through s_archive, which is valid only between SetUp and TearDown.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "yv/download/download.h"
#include "yv/ui/store/store.h"
#include "yv/ui/store/storecart_test.h"

namespace {

// The downloader and the archive: files the test puts there, whose reads
// complete when it says so; handles are numbers.
struct FakeArchive {
  // Requests, successful opens and closes in the order they happen. Polls for completion are not
  // logged, so a test cannot see how often the store looks.
  std::vector<std::string> calls;
  std::map<uint32_t, bool> files;  // id -> read complete
  std::map<uintptr_t, uint32_t> open;  // handle -> id
  // Starts at 1 because the number is cast to an HFile, and 0 would read as a failed open.
  uintptr_t nextHandle = 1;
};
FakeArchive *s_archive;

const StoreFileServices FAKE = {
    [](uint32_t count, const uint32_t *ids, uint32_t flags) {
      s_archive->calls.push_back("request " + std::to_string(count) + " " +
                                 std::to_string(ids[0]) + " " + std::to_string(flags));
      return 0u;
    },
    [](uint32_t fileId) -> HFile {
      // A failed open returns before the log line, so "open" in the log means that a handle was
      // given out.
      if (!s_archive->files.count(fileId))
        return nullptr;
      s_archive->calls.push_back("open " + std::to_string(fileId));
      s_archive->open[s_archive->nextHandle] = fileId;
      return (HFile)s_archive->nextHandle++;
    },
    [](HFile file) { return s_archive->files[s_archive->open.at((uintptr_t)file)]; },
    [](HFile file) {
      // at() throws for a handle that is not in the map, so a second close of the same handle
      // cannot pass unnoticed.
      s_archive->calls.push_back("close " + std::to_string(s_archive->open.at((uintptr_t)file)));
      s_archive->open.erase((uintptr_t)file);
    },
};

class StoreFileTest : public StoreRecordsTest {
protected:
  void SetUp() override {
    StoreRecordsTest::SetUp();
    s_archive = &m_archive;
    m_previous = StoreFileSetServices(&FAKE);
  }
  void TearDown() override {
    // The reset has to come first: its closes go through FAKE and s_archive, which the lines below
    // take away.
    StoreFileReset();
    EXPECT_TRUE(m_archive.open.empty()) << "the store left files open";
    StoreFileSetServices(m_previous);
    s_archive = nullptr;
    StoreRecordsTest::TearDown();
  }
  // Swapping empties the log, so each check sees only the calls made since the previous one.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    out.swap(m_archive.calls);
    return out;
  }

  FakeArchive m_archive;
  const StoreFileServices *m_previous = nullptr;
};

TEST_F(StoreFileTest, AbsentFileIsAskedForOnceAndAnnouncedOnce) {
  EXPECT_EQ(StoreFileRequestAndTest(5001), 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"request 1 5001 16"}));
  EXPECT_EQ(StoreFileRequestAndTest(5001), 0u);
  m_archive.files[5001] = false;  // arriving
  EXPECT_EQ(StoreFileRequestAndTest(5001), 0u);
  EXPECT_EQ(StoreFileRequestAndTest(5001), 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open 5001"})) << "no second download, one open";
  EXPECT_TRUE(Messages().empty());

  m_archive.files[5001] = true;
  EXPECT_EQ(StoreFileRequestAndTest(5001), 1u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ready 5001"}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"close 5001"})) << "closed once readable";
  EXPECT_EQ(StoreFileRequestAndTest(5001), 1u);
  EXPECT_EQ(StoreFileRequest(5001, 0), 1u);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(StoreFileTest, FileAlreadyHereIsReadyAtOnce) {
  m_archive.files[5002] = true;
  EXPECT_EQ(StoreFileRequest(5002, 0), 1u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ready 5002"}));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"request 1 5002 16", "open 5002"}));
  // StoreFileRequest leaves the handle open when the file is ready, while StoreFileRequestAndTest
  // closes it, as the last check of this test shows.
  EXPECT_EQ(m_archive.open.size(), 1u) << "kept without release";
  StoreFileReset();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"close 5002"}));

  // After the store closed, a new store asks again.
  EXPECT_EQ(StoreFileRequestAndTest(5002), 1u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"request 1 5002 16", "open 5002", "close 5002"}));
}

TEST_F(StoreFileTest, FileIdZeroIsNeverAsked) {
  EXPECT_EQ(StoreFileRequestAndTest(0), 0u);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(StoreFileTest, CategoryPrefetchKeepsHandlesUntilReset) {
  // Records 0 to 5 are regional (classes 1 to 6): the default region (1)
  // takes record 0 of them; records 90 and above have no files.
  for (uint32_t i = 0; i < STORE_RECORDS; ++i)
    for (uint32_t f = 1; f <= STORE_RECORD_FILES; ++f)
      m_archive.files[1000 + 10 * i + f] = false;
  ConstStoreRange range = Category(0);
  range.last = range.first + 8;  // records 0 to 7
  StoreFilePrefetchCategory(range);
  std::vector<std::string> calls = Calls();
  std::set<std::string> requested;
  // Collected in a set, so that the size check below counts distinct requests, whatever their
  // order.
  for (const std::string &call : calls)
    if (call.rfind("request", 0) == 0)
      requested.insert(call);
  const std::set<uint32_t> records = {0, 6, 7};
  EXPECT_EQ(requested.size(), records.size() * STORE_RECORD_FILES);
  // Record 6, file 1 has id 1000 + 10 * 6 + 1 = 1061.
  for (uint32_t i : records)
    for (uint32_t f = 1; f <= STORE_RECORD_FILES; ++f)
      EXPECT_TRUE(requested.count("request 1 " + std::to_string(1000 + 10 * i + f) + " 16"));
  // With as many distinct requests as files wanted, a total of exactly twice that leaves no room
  // for a repeated request or a close.
  EXPECT_EQ(calls.size(), 2 * records.size() * STORE_RECORD_FILES) << "each requested and opened";
  EXPECT_TRUE(Messages().empty());

  // Frames go by; the files arrive; each is announced once.
  m_archive.files[1061] = m_archive.files[1002] = true;
  StoreFilePrefetchCategory(range);
  StoreFilePrefetchCategory(range);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ready 1002", "ready 1061"}));
  EXPECT_TRUE(Calls().empty()) << "nothing asked or opened again, nothing closed";
  // Testing a file whose handle the prefetch holds reports it ready but does not close it, so the
  // number of open handles stays the same.
  EXPECT_EQ(StoreFileRequestAndTest(1061), 1u);
  EXPECT_EQ(m_archive.open.size(), records.size() * STORE_RECORD_FILES);

  StoreFileReset();
  EXPECT_TRUE(m_archive.open.empty());
}

}  // namespace
