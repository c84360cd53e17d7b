// The file client end to end against the scripted file server: the
// dependency table is fetched first, the files it maps go out in batches,
// arrive, and are written under their base ids.
#include "net/filecli/filecli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/compress/compress.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/exe/archivefile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "net/filecli/fcsrv.h"
#include "net/filecli/fctest_test.h"
#include "testing/files.h"
#include "testing/peers/peer.h"
#include "testing/python.h"
#include "testing/wait.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t DEP_FILE_ID = 0x5000;
constexpr uint32_t PROGRAM_FILE_ID = 0x6000;
constexpr uint32_t FIRST_BASE_ID = 0x3000;
constexpr uint32_t FIRST_FILE_ID = 0x10000;
constexpr uint32_t FILES = 40;

std::string Hex(const Bytes &bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

void PutWord(Bytes *out, uint32_t word) {
  for (int i = 0; i < 4; ++i)
    out->push_back((uint8_t)(word >> (8 * i)));
}

// A dependency table mapping FILES base ids to their file ids; every
// fourth base id needs the one before it.
Bytes DepTable() {
  Bytes table;
  PutWord(&table, 0);
  for (uint32_t i = 0; i < FILES; ++i) {
    PutWord(&table, FIRST_FILE_ID + i);
    PutWord(&table, FIRST_BASE_ID + i);
    if (i % 4 == 3)
      PutWord(&table, FIRST_BASE_ID + i - 1);
    PutWord(&table, 0);
  }
  return table;
}

Bytes Content(uint32_t i) { return FcTestContent(i, 3000 + 97 * i); }

// A file served compressed, with the check value given.
std::string PackedJson(const Bytes &content, uint32_t check) {
  Bytes packed(content.size());
  uint32_t packedBytes = 0;
  CmpCompress(packed.data(), &packedBytes, content.data(), (uint32_t)content.size(), nullptr, 0, 0);
  packed.resize(packedBytes);
  return "{\"data\": \"" + Hex(packed) + "\", \"output\": " + std::to_string(content.size()) +
         ", \"check\": " + std::to_string(check) + "}";
}

// The served files: the table stored, every other file compressed.
std::string FilesJson(const Bytes &table) {
  std::string json = "{\"" + std::to_string(DEP_FILE_ID) + "\": \"" + Hex(table) + "\"";
  for (uint32_t i = 0; i < FILES; ++i) {
    uint32_t fileId = FIRST_FILE_ID + i;
    Bytes content = Content(i);
    json += ", \"" + std::to_string(fileId) + "\": ";
    if (i % 2)
      json += "\"" + Hex(content) + "\"";
    else
      json += PackedJson(content, FcTestCheckValue(fileId, content));
  }
  return json + "}";
}

std::string Hello() {
  return R"({"op": "accept"}, {"op": "connect_bytes"}, {"op": "hello", "dep": )" +
         std::to_string(DEP_FILE_ID) + R"(, "program": )" + std::to_string(PROGRAM_FILE_ID) + "}";
}

// Request records the peer reported, in order: {pairs, files answered before}.
std::vector<std::pair<uint32_t, uint32_t>> Requests(const std::vector<std::string> &lines) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const std::string &line : lines) {
    size_t at = line.find("\"type\": 3, \"size\": ");
    size_t answered = line.find("\"answered\": ");
    if (at == std::string::npos || answered == std::string::npos)
      continue;
    uint32_t size = (uint32_t)std::stoul(line.substr(at + 19));
    out.push_back({(size - 4) / 8, (uint32_t)std::stoul(line.substr(answered + 12))});
  }
  return out;
}

size_t Count(const std::vector<std::string> &lines, const std::string &part) {
  size_t n = 0;
  for (const std::string &line : lines)
    n += line.find(part) != std::string::npos;
  return n;
}

class FileCliPeer : public testing::Test {
protected:
  ScratchFolder m_folder;
  HArchive m_handle = nullptr;
  CArchiveFile *m_archive = nullptr;
  ScriptedPeer m_peer;
  bool m_started = false;
  FileCliProgress m_base = {};  // the counters run for the whole process

  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the scripted server";
    std::u16string path = m_folder.Path("Yv.dat");
    uint32_t error = 0;
    m_handle = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(m_handle) << error;
    FileSetDefaultArchive(m_handle);
    m_archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
  }
  void TearDown() override {
    if (m_started)
      FileCliStop();
    FileCliSetMode(0);
    AddrHostMapClear();
    if (m_archive)
      ExeArchiveRelease(m_archive);
    if (m_handle)
      HandleClose(m_handle);
  }

  void StartPeer(const std::string &steps) {
    ASSERT_TRUE(m_peer.Start("filepeer.py", "{\"steps\": [" + steps + "]}", false)) << m_peer.Error();
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", (uint32_t)m_peer.Port(), 0);
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileIdToPath(1, idPath);
    ASSERT_TRUE(ProfileSave(profile, idPath));
    HandleClose(profile);
    NetAddress local;
    ASSERT_TRUE(AddrFromString(&local, u"127.0.0.1", 1));
    for (uint32_t n = 1; n <= 12; ++n) {
      char16_t name[128];
      DnsNameBuild(DNS_BASE_NETWORK, u"File", n, (int32_t)ProductGetProgramId(), 128, name, 0);
      AddrHostMapAdd(name, &local);
    }
    FileCliGetProgress(&m_base);
    FileCliStart(m_archive, 0);
    m_started = true;
  }
  std::vector<std::string> Finish() {
    if (m_started)
      FileCliStop();
    m_started = false;
    std::vector<std::string> lines;
    EXPECT_TRUE(m_peer.Finish(&lines)) << testing::PrintToString(lines);
    return lines;
  }
  FileCliProgress Progress(EFileCliState *state = nullptr) {
    FileCliProgress p = {};
    EFileCliState s = FileCliGetProgress(&p);
    p.downloadIndex -= m_base.downloadIndex;
    p.skippedCount -= m_base.skippedCount;
    p.bloatIndex -= m_base.bloatIndex;
    p.totalFileCount -= m_base.totalFileCount;
    if (state)
      *state = s;
    return p;
  }
  void ExpectStored(uint32_t i) {
    uint32_t fileId = FIRST_FILE_ID + i, baseId = FIRST_BASE_ID + i;
    SCOPED_TRACE(fileId);
    EXPECT_EQ(FcTestRead(m_archive, fileId), Content(i));
    uint32_t lo = 0, hi = 0;
    EXPECT_TRUE(ExeArchiveGetIdRange(m_archive, baseId, &lo, &hi));
    EXPECT_EQ(lo, baseId);
    EXPECT_EQ(hi, fileId);
  }
};

TEST_F(FileCliPeer, FortyFilesGoOutInBatchesAndArriveUnderTheirBaseIds) {
  // The table is only saved, not loaded, until the limit drops: the request
  // below is made before it is in, however fast the server is.
  FileCliSetMode(FC_ARCHIVE_LIMIT_ALL);
  StartPeer(Hello() + R"(, {"op": "serve", "requests": 4, "files": )" + FilesJson(DepTable()) +
            R"(}, {"op": "expect_close"})");
  std::vector<uint32_t> baseIds;
  for (uint32_t i = 0; i < FILES; ++i)
    baseIds.push_back(FIRST_BASE_ID + i);
  uint32_t seq = FileCliRequest(baseIds.data(), FILES, 1);
  EXPECT_NE(seq, 0u);
  // Valid at once, and not complete before the table and the files are in.
  EXPECT_NE(FileCliGetState(seq), FILECLI_STATE_COMPLETE);
  EXPECT_EQ(Progress().notReady, 1u);
  FileCliSetMode(0);

  ASSERT_TRUE(WaitUntil([&] { return FileCliGetState(seq) == FILECLI_STATE_COMPLETE; }, 20000))
      << Progress().downloadIndex;
  EFileCliState state;
  ASSERT_TRUE(WaitUntil([&] { Progress(&state); return state == FILECLI_STATE_COMPLETE; }, 10000));
  FileCliProgress p = Progress();
  EXPECT_EQ(p.totalFileCount, FILES + 1);  // the table too
  EXPECT_EQ(p.downloadIndex, FILES + 1);
  EXPECT_EQ(p.bloatIndex, FILES + 1);
  EXPECT_EQ(p.skippedCount, 0u);
  EXPECT_EQ(p.notReady, 0u);
  uint32_t program = 0;
  EXPECT_EQ(FileCliGetProgramFile(&program), FILECLI_STATE_COMPLETE);
  EXPECT_EQ(program, PROGRAM_FILE_ID);
  EXPECT_EQ(FileCliGetState(0), FILECLI_STATE_COMPLETE);
  for (uint32_t i = 0; i < FILES; ++i)
    ExpectStored(i);
  EXPECT_EQ(FcTestRead(m_archive, FILECLI_BASE_ID_DEP_TABLE), DepTable());

  std::vector<std::string> lines = Finish();
  auto requests = Requests(lines);
  ASSERT_EQ(requests.size(), 4u) << testing::PrintToString(lines);
  EXPECT_EQ(requests[0].first, 1u);  // the table alone
  EXPECT_EQ(requests[1].first, 16u);
  EXPECT_EQ(requests[2].first, 16u);
  EXPECT_EQ(requests[3].first, 8u);
  // The last eight wait until 16 of the 32 in flight are answered.
  EXPECT_GE(requests[3].second, 1u + 16u);
}

TEST_F(FileCliPeer, CancelSendsOneFlushAndKeepsWhatArrived) {
  std::string files = FilesJson(DepTable());
  StartPeer(Hello() + R"(, {"op": "serve", "requests": 1, "files": )" + files +
            R"(}, {"op": "serve", "until_flush": true, "latency_ms": 400, "files": )" + files +
            R"(}, {"op": "expect_close"})");
  std::vector<uint32_t> baseIds;
  for (uint32_t i = 0; i < FILES; ++i)
    baseIds.push_back(FIRST_BASE_ID + i);
  uint32_t seq = FileCliRequest(baseIds.data(), FILES, 0);
  // The table's own task is gone once its request is.
  ASSERT_TRUE(WaitUntil([&] {
    FileCliProgress p = Progress();
    return p.totalFileCount == FILES + 1 && p.bloatIndex >= 1;
  }, 20000));
  FileCliCancel(seq + 100);  // not ours: nothing happens
  EXPECT_NE(FileCliGetState(seq), FILECLI_STATE_COMPLETE);
  FileCliCancel(seq);
  EXPECT_EQ(FileCliGetState(seq), FILECLI_STATE_COMPLETE);
  EFileCliState state;
  ASSERT_TRUE(WaitUntil([&] { Progress(&state); return state == FILECLI_STATE_COMPLETE; }, 20000));
  FileCliProgress p = Progress();
  EXPECT_EQ(p.downloadIndex, p.totalFileCount);
  EXPECT_EQ(p.bloatIndex, p.totalFileCount);
  // What was in flight came before the flush reply and is stored; the
  // eight never asked for are not.
  auto storedCount = [&] {
    uint32_t n = 0;
    for (uint32_t i = 0; i < FILES; ++i)
      n += ExeArchiveExists(m_archive, FIRST_FILE_ID + i, 0);
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return storedCount() == 32; }, 10000));
  uint32_t stored = 0;
  for (uint32_t i = 0; i < FILES; ++i) {
    if (ExeArchiveExists(m_archive, FIRST_FILE_ID + i, 0)) {
      ExpectStored(i);
      ++stored;
    }
  }
  EXPECT_EQ(stored, 32u);

  std::vector<std::string> lines = Finish();
  EXPECT_EQ(Count(lines, "\"type\": 15,"), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(Requests(lines).size(), 3u) << testing::PrintToString(lines);
}

// A file that fails its check is asked for again at once, and the copy
// that comes right is stored.
TEST_F(FileCliPeer, DamagedFileIsAskedForAgain) {
  const Bytes content = Content(0);
  const uint32_t check = FcTestCheckValue(FIRST_FILE_ID, content);
  std::string table = "\"" + std::to_string(DEP_FILE_ID) + "\": \"" + Hex(DepTable()) + "\"";
  std::string file = "\"" + std::to_string(FIRST_FILE_ID) + "\": ";
  StartPeer(Hello() + R"(, {"op": "serve", "requests": 2, "files": {)" + table + ", " + file +
            PackedJson(content, check ^ 1) + R"(}}, {"op": "serve", "requests": 1, "files": {)" +
            file + PackedJson(content, check) + R"(}}, {"op": "expect_close"})");
  uint32_t base = FIRST_BASE_ID;
  uint32_t seq = FileCliRequest(&base, 1, 0);
  ASSERT_TRUE(WaitUntil([&] { return FileCliGetState(seq) == FILECLI_STATE_COMPLETE; }, 20000));
  ExpectStored(0);
  std::vector<std::string> lines = Finish();
  auto requests = Requests(lines);
  ASSERT_EQ(requests.size(), 3u) << testing::PrintToString(lines);
  EXPECT_EQ(requests[1].first, 1u);
  EXPECT_EQ(requests[2].first, 1u);  // the same file again
}

// A table that does not load is logged, removed so that the next start
// fetches it again, and leaves the requests waiting; the process goes on.
TEST_F(FileCliPeer, CorruptDependencyTableIsRemovedNotFatal) {
  Bytes bad = DepTable();
  bad[0] = 1;  // the header word must be 0
  struct Case {
    const char *name;
    bool stored;  // in the archive before the start, else served
  } cases[] = {{"served", false}, {"stored", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) {
      FcTestWrite(m_archive, DEP_FILE_ID, 0, bad);
      ASSERT_TRUE(ExeArchiveLink(m_archive, FILECLI_BASE_ID_DEP_TABLE, DEP_FILE_ID));
    }
    LogQueue *log = LogQueueOpen(0);
    std::string steps = Hello();
    if (!c.stored)
      steps += R"(, {"op": "serve", "requests": 1, "files": {")" + std::to_string(DEP_FILE_ID) +
               R"(": ")" + Hex(bad) + R"("}})";
    StartPeer(steps + R"(, {"op": "expect_close"})");
    uint32_t base = FIRST_BASE_ID;
    FileCliRequest(&base, 1, 0);
    bool reported = WaitUntil([&] {
      unsigned severity;
      while (const char16_t *text = LogQueueRead(log, &severity)) {
        if (StrStr(text, u"corrupt (2)"))
          return true;
      }
      return false;
    }, 20000);
    LogQueueClose(log);
    EXPECT_TRUE(reported);
    EXPECT_FALSE(ExeArchiveExists(m_archive, DEP_FILE_ID, 0));
    EXPECT_FALSE(ExeArchiveExists(m_archive, FILECLI_BASE_ID_DEP_TABLE, 0));
    EXPECT_EQ(Progress().notReady, 1u);
    EXPECT_NE(FileCliGetState(0), FILECLI_STATE_COMPLETE);
    Finish();
    AddrHostMapClear();
  }
}

// A whole file that no request names ends the connection; its buffer is
// freed once. Both a file never asked for and a second copy that comes
// after its request is gone take that path.
TEST_F(FileCliPeer, FileNoRequestNamesEndsTheConnection) {
  Bytes table = DepTable();
  std::string tableFile = R"({")" + std::to_string(DEP_FILE_ID) + R"(": ")" + Hex(table) + R"("})";
  std::string copy = R"({"op": "file", "id": )" + std::to_string(DEP_FILE_ID) + R"(, "data": ")" +
                     Hex(table) + R"("})";
  struct Case {
    const char *name;
    bool requested;
    std::string steps;
  } cases[] = {
      {"never asked for", false,
       Hello() + R"(, {"op": "file", "id": 30583, "data": "0102030405060708"})"},
      // The table is served; once its request is gone (the test asks for
      // another file then), the same file comes again.
      {"copy after its request", true,
       Hello() + R"(, {"op": "serve", "requests": 1, "files": )" + tableFile +
           R"(}, {"op": "serve", "requests": 1, "files": {}})" +
           R"(, {"op": "serve", "requests": 1, "files": {}}, )" + copy},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StartPeer(c.steps + R"(, {"op": "expect_close"})");
    if (c.requested) {
      uint32_t base = FIRST_BASE_ID;
      FileCliRequest(&base, 1, 0);
      ASSERT_TRUE(WaitUntil([&] {
        FileCliProgress p = Progress();
        return p.totalFileCount == 2 && p.bloatIndex == 1;
      }, 20000)) << Progress().bloatIndex;
      uint32_t other = FIRST_BASE_ID + 1;
      FileCliRequest(&other, 1, 0);
    }
    // The hello made the server current; the file ends that.
    uint32_t program = 0;
    ASSERT_TRUE(WaitUntil([&] { return FileCliGetProgramFile(&program) == FILECLI_STATE_COMPLETE; },
                          20000));
    EXPECT_TRUE(WaitUntil([] { return FcSrvGetState() != FCSRV_STATE_CURRENT; }, 20000));
    std::vector<std::string> lines = Finish();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().compare(0, 11, "{\"closed\": "), 0) << lines.back();
    AddrHostMapClear();
  }
}

}  // namespace
