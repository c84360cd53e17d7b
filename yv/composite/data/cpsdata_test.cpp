// The composite data file: files written by an independent Python writer
// of the layout, the profession-chapter fallback of the lists, and the
// archive's copy of a corrupt file going away.
#include "yv/composite/data/cpsdata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

// The bytes of a file from a Python expression over the writer's module
// (imported as c).
std::vector<uint8_t> Written(const std::string &expression) {
  // Python prints the built file as a single line of hex, which is turned back into bytes here.
  // Anything but one line fails the test, and no output gives an empty vector.
  std::vector<std::string> lines =
      PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
                "')\nimport compositedata as c\nprint((" + expression + ").hex())\n");
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? std::vector<uint8_t>() : FromHex(lines[0]);
}

// Fetches a list and also checks that the pointer is null exactly when the count is 0. The count
// starts at 99 so that a call which leaves it unset is noticed. The order here is type, group,
// profession, while the writer's keys are (profession, type).
std::vector<uint16_t> List(uint32_t type, uint32_t group, uint32_t profession) {
  uint32_t count = 99;
  const uint16_t *ids = CompositeGetDataFile(type, group, profession, &count);
  EXPECT_EQ(ids == nullptr, count == 0);
  return ids ? std::vector<uint16_t>(ids, ids + count) : std::vector<uint16_t>();
}

class CompositeDataTest : public testing::Test {
protected:
  // The tables are global to the process, so they are emptied to keep one test's data out of the
  // next.
  void TearDown() override { CompositeFreeData(); }
};

TEST_F(CompositeDataTest, ParsesOrRefusesEachLayout) {
  struct Case {
    const char *name;
    const char *expression;
    bool ok;
    // Records expected after the call, the placeholder included; 0 for every refused layout.
    uint32_t items;
  } cases[] = {
      {"one group, all counts 0", "c.build(1, [])", true, 0},
      {"three trailing bytes ignored", "c.build(1, [], b'abc')", true, 0},
      {"no groups", "c.build(0, [(0, {})])", true, 1},
      {"record without files is 4 bytes", "c.build(1, [(0, {}), (c.word(3, 1), {})])", true, 2},
      {"four trailing bytes are a record", "c.build(1, [], bytes(4))", true, 1},
      {"every slot", "c.build(1, [(0, {}), (0, {i: i + 1 for i in range(11)})])", true, 2},
      {"empty", "b''", false, 0},
      {"lists cut short", "c.build(1, [])[:-1]", false, 0},
      {"list longer than the file", "c.build([{(10, 19): [7, 8]}], [])[:-1]", false, 0},
      {"count past the end", "c.build(1, [])[:-2] + bytes([0xff, 0xff])", false, 0},
      {"file id cut", "c.build(1, [(0, {}), (0, {3: 9})])[:-1]", false, 0},
      {"second group missing", "bytes([2]) + c.build(1, [])[1:]", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = Written(c.expression);
    EXPECT_EQ(CompositeParseData(bytes.data(), (uint32_t)bytes.size()), c.ok);
    uint32_t count = 99;
    CompositeGetItems(&count);
    // Also shows that a refused file clears the one before it: "every slot" leaves 2 records, and
    // "empty" right after it must report 0.
    EXPECT_EQ(count, c.items);
  }
}

TEST_F(CompositeDataTest, RecordsHoldTheirWordAndFilesBySlot) {
  std::vector<uint8_t> bytes = Written(
      "c.build([{(1, 10): [1, 2]}], [(0, {}), (c.word(10, 1), {0: 100, 1: 101, 5: 102, 9: 103}),"
      " (c.word(14, 2, 0x4800), {10: 300}), (c.word(19, 10), {})], b'zz')");
  ASSERT_TRUE(CompositeParseData(bytes.data(), (uint32_t)bytes.size()));
  uint32_t count = 0;
  const CompositeItem *items = CompositeGetItems(&count);
  ASSERT_EQ(count, 4u);
  // Record 0 is read through the array because CompositeGetItem asserts on id 0.
  EXPECT_EQ(items[0].data, 0u);

  const CompositeItem &face = CompositeGetItem(1);
  // The low bits follow from the slots given: 0, 1, 5 and 9 make 0x1 + 0x2 + 0x20 + 0x200 = 0x223.
  EXPECT_EQ(face.data, (10u << 22) | (1u << 18) | 0x223u);
  EXPECT_EQ(CompositeItemType(face), 10u);
  EXPECT_EQ(CompositeItemProfession(face), 1u);
  const uint32_t faceFiles[COMPOSITE_FILES] = {100, 101, 0, 0, 0, 102, 0, 0, 0, 103, 0};
  for (uint32_t i = 0; i < COMPOSITE_FILES; ++i)
    EXPECT_EQ(face.file[i], faceFiles[i]) << i;

  const CompositeItem &item = CompositeGetItem(2);
  EXPECT_EQ(CompositeItemType(item), 14u);
  EXPECT_EQ(CompositeItemProfession(item), 2u);
  // The extra word 0x4800 is 0x4000 and 0x800 together. Both lie above the 11 slot bits, so they
  // bring no file ids and slot 10 still reads 300.
  EXPECT_TRUE(item.data & COMPOSITE_DATA_OVERLAY);
  EXPECT_TRUE(item.data & COMPOSITE_DATA_MASK_TEX2);
  EXPECT_EQ(item.file[COMPOSITE_FILE_DISPLAY], 300u);
  EXPECT_EQ(CompositeItemType(CompositeGetItem(3)), 19u);
  // Type 19 and profession 10 are the highest of each, so the two fields are checked at their
  // upper ends. This record comes last, and the two bytes after it are ignored.
  EXPECT_EQ(CompositeItemProfession(CompositeGetItem(3)), 10u);
}

TEST_F(CompositeDataTest, ListsFallBackToTheProfessionsChapterGroup) {
  // Profession 10 came with chapter 3 (group 2), profession 7 with chapter
  // 2 (group 1), profession 6 with none (group 0).
  std::vector<uint8_t> bytes = Written(
      "c.build([{(1, 10): [1, 2], (6, 12): [5]}, {(7, 12): [6]},"
      " {(10, 10): [3, 4], (10, 11): [9]}], [])");
  ASSERT_TRUE(CompositeParseData(bytes.data(), (uint32_t)bytes.size()));
  struct Case {
    const char *name;
    uint32_t type, group, profession;
    std::vector<uint16_t> ids;
  } cases[] = {
      {"own list", 10, 0, 1, {1, 2}},
      {"chapter 3 to group 2", 10, 0, 10, {3, 4}},
      {"asked group 1, chapter group 2", 11, 1, 10, {9}},
      {"chapter group empty too", 12, 0, 10, {}},
      {"chapter 2 to group 1", 12, 2, 7, {6}},
      {"chapter 0 to group 0", 12, 2, 6, {5}},
      {"group past the last", 10, 3, 1, {}},
      {"group 255", 10, 255, 10, {}},
  };
  // Groups 3 and 255 give nothing even where the chapter's group has a list: profession 10 has {3,
  // 4} in group 2, but a group past the end returns before the fallback is tried.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(List(c.type, c.group, c.profession), c.ids);
  }

  // With only group 0, a chapter's group that does not exist gives group 0.
  bytes = Written("c.build([{(10, 10): [8]}, {}], [])");
  ASSERT_TRUE(CompositeParseData(bytes.data(), (uint32_t)bytes.size()));
  // The file has groups 0 and 1, and the list asked for in group 1 is empty. Chapter 3 points to
  // group 2, which is not below the count of 2, so group 0 answers.
  EXPECT_EQ(List(10, 1, 10), std::vector<uint16_t>({8}));
}

TEST_F(CompositeDataTest, ListsStartPastSixteenBitPositions) {
  // 70,000 ids come first, so the later lists start beyond 65,535.
  std::vector<uint8_t> bytes = Written(
      "c.build([{(0, 0): list(range(65535)), (0, 1): [1] * 4465, (3, 10): [7, 65535]}], [])");
  ASSERT_TRUE(CompositeParseData(bytes.data(), (uint32_t)bytes.size()));
  // The list starts at 65535 + 4465 = 70000. Cut to 16 bits that would be 4464, and the ids read
  // would be 4464 and 4465 from the first list.
  EXPECT_EQ(List(10, 0, 3), std::vector<uint16_t>({7, 65535}));
  uint32_t count = 0;
  const uint16_t *ids = CompositeGetDataFile(0, 0, 0, &count);
  // 65535 is the largest length the 16-bit count can hold.
  ASSERT_EQ(count, 65535u);
  EXPECT_EQ(ids[65534], 65534);
}

TEST_F(CompositeDataTest, FileSlotsAndPaths) {
  // Slots 0, 5 and 10 hold geometry, and these are the multiples of 5.
  for (uint32_t slot = 0; slot < COMPOSITE_FILES; ++slot)
    EXPECT_EQ(CompositeFileIsTexture(slot), slot % 5 != 0) << slot;
  char16_t path[FILE_ID_MAX_PATH], expected[FILE_ID_PATH_CHARS];
  CompositeFileToPath(13290, path, FILE_ID_MAX_PATH);
  FileIdToPath(13290, expected);
  EXPECT_EQ(std::u16string(path), std::u16string(expected));
  // Turning the path back into its id shows that nothing was lost on the way.
  EXPECT_EQ(ExtractArchiveFileId(path, nullptr), 13290u);
  EXPECT_FALSE(CompositeFileIsReserved(13290));
}

TEST_F(CompositeDataTest, CallerFaultsAreAssertions) {
  std::vector<uint8_t> bytes = Written("c.build(1, [(0, {}), (0, {})])");
  ASSERT_TRUE(CompositeParseData(bytes.data(), (uint32_t)bytes.size()));
  uint32_t count;
  char16_t path[FILE_ID_MAX_PATH];
  EXPECT_DEATH(CompositeGetItem(0), "id != 0");
  // With two records, id 1 is the only one that can be asked for; 2 is the count itself and
  // already out of range.
  EXPECT_DEATH(CompositeGetItem(2), "id < ");
  // Each pattern is part of the asserted condition's text, so a death from a different assertion
  // does not count.
  EXPECT_DEATH(CompositeGetDataFile(0, 0, COMPOSITE_PROFESSIONS, &count), "profession < ");
  EXPECT_DEATH(CompositeGetDataFile(COMPOSITE_TYPES, 0, 0, &count), "type < ");
  EXPECT_DEATH(CompositeFileIsTexture(COMPOSITE_FILES), "file < ");
  EXPECT_DEATH(CompositeFileToPath(0x80000001u, path, FILE_ID_MAX_PATH), "FILE_ID_RESERVED_BIT");
  EXPECT_DEATH(CompositeFileToPath(5, path, FILE_ID_MAX_PATH - 1), "pathLength");
  EXPECT_DEATH(CompositeFileIsReserved(0), "fileId");
}

// Loading from a scratch archive as the default archive.
class CompositeLoadTest : public CompositeDataTest {
protected:
  // Destroyed only after TearDown has closed the archive that lies in it.
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  LogQueue *m_log = nullptr;

  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    // A failure here ends SetUp, but TearDown still runs, which is why it checks the archive
    // before closing it.
    ASSERT_TRUE(m_archive) << error;
    // The loader opens the file by id alone and deletes it with a null archive, so the scratch
    // archive has to be the default one.
    FileSetDefaultArchive(m_archive);
    m_log = LogQueueOpen(0);
  }
  void TearDown() override {
    LogQueueClose(m_log);
    if (m_archive)
      HandleClose(m_archive);
    // The base class empties the tables, which overriding TearDown would otherwise skip.
    CompositeDataTest::TearDown();
  }
  static void Store(const std::vector<uint8_t> &bytes) {
    HFile file = FileOpenId(COMPOSITE_DATA_FILE_ID, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
  // Severity-2 lines logged so far.
  std::vector<std::string> Logged() {
    std::vector<std::string> out;
    unsigned severity;
    // Reading takes the lines off the queue, so each call returns only what was logged since the
    // last one.
    while (const char16_t *message = LogQueueRead(m_log, &severity)) {
      if (severity != 2)
        continue;
      // Each 16-bit character is narrowed to a char, which keeps ASCII messages intact.
      std::string line;
      for (const char16_t *c = message; *c; ++c)
        line += (char)*c;
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(CompositeLoadTest, LoadsTheArchivesFile) {
  Store(Written("c.build([{(1, 10): [1]}], [(0, {}), (c.word(10, 1), {1: 5})], b'abc')"));
  ASSERT_TRUE(CompositeLoadData());
  EXPECT_EQ(List(10, 0, 1), std::vector<uint16_t>({1}));
  EXPECT_EQ(CompositeGetItem(1).file[1], 5u);
  // A file that parsed must stay in the archive, and its three trailing bytes do not count as
  // damage.
  EXPECT_TRUE(FileArchiveExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));
  EXPECT_TRUE(Logged().empty());
}

TEST_F(CompositeLoadTest, CorruptFileIsDeletedAndTheTablesStayEmpty) {
  Store(Written("c.build(1, [(0, {})])"));
  // Loads good data first, so that the empty tables checked below come from the failed load and
  // not from a fresh start.
  ASSERT_TRUE(CompositeLoadData());
  // A list claiming more ids than the file holds.
  Store(Written("c.build([{(10, 19): [7, 8]}], [])[:-1]"));
  EXPECT_FALSE(CompositeLoadData());
  EXPECT_FALSE(FileArchiveExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));
  EXPECT_EQ(Logged(), std::vector<std::string>({"Failed to parse composite data file (corrupt)"}));
  uint32_t count = 99;
  CompositeGetItems(&count);
  EXPECT_EQ(count, 0u);
  // Asks for the very list that the cut file claimed to have, so nothing read before the failure
  // may show.
  EXPECT_EQ(List(19, 0, 10), std::vector<uint16_t>());

  // Once deleted, the file is missing until it downloads again.
  EXPECT_FALSE(CompositeLoadData());
  // Only the open failure is listed, because the earlier call to Logged already took the parse
  // message.
  EXPECT_EQ(Logged(), std::vector<std::string>({"Failed to open composite data file"}));
}

}  // namespace
