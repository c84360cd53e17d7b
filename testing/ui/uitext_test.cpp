// The fake string table: decodes through the seam, and string files read
// back by an independent reader.
#include "testing/ui/uitext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

struct Result {
  uint32_t param;
  std::u16string text;
};
// A result function gets no context but param, so results go to a global; SetUp empties it for the
// next test.
std::vector<Result> g_results;

void Collect(uint32_t param, const char16_t *text) {
  g_results.push_back({param, text});
}

class UiText : public testing::Test {
protected:
  // m_table is built with the fixture, before this runs, so the seam is already there. Id 5
  // differs by language to show which one a decode used.
  void SetUp() override {
    g_results.clear();
    m_table.Set(0, 5, u"Hello");
    m_table.Set(3, 5, u"Hallo");
    m_seam = UiTextGetSeam();
    ASSERT_NE(m_seam, nullptr);
  }
  UiStringTable m_table;
  const UiTextSeam *m_seam = nullptr;
};

TEST_F(UiText, DecodesCompleteAtTheNextUpdateInTheQueuedLanguage) {
  // A value n is stored as 256 + n, so 261 is text id 5; 0 ends the string.
  const char16_t coded[] = {261, 0};
  m_seam->setLanguage(3);
  m_seam->decode(coded, Collect, 7);
  EXPECT_TRUE(g_results.empty()) << "nothing before the update";
  // The language of the moment of queueing holds.
  m_seam->setLanguage(0);
  m_seam->decode(coded, Collect, 8);
  m_seam->update(16);
  ASSERT_EQ(g_results.size(), 2u);
  EXPECT_EQ(g_results[0].param, 7u);
  EXPECT_EQ(g_results[0].text, u"Hallo");
  EXPECT_EQ(g_results[1].param, 8u);
  EXPECT_EQ(g_results[1].text, u"Hello");
  m_seam->update(16);
  EXPECT_EQ(g_results.size(), 2u);
}

TEST_F(UiText, CancelDropsEveryMatchingRequest) {
  const char16_t coded[] = {261, 0};
  m_seam->decode(coded, Collect, 1);
  m_seam->decode(coded, Collect, 2);
  m_seam->decode(coded, Collect, 1);
  m_seam->decodeCancel(Collect, 1);
  EXPECT_EQ(m_table.Pending(), 1u);
  m_seam->update(0);
  ASSERT_EQ(g_results.size(), 1u);
  EXPECT_EQ(g_results[0].param, 2u);
}

// A result function that decodes again waits for the next update; one that
// cancels a request due in the same update stops it.
TEST_F(UiText, RequestsMadeWhileDeliveringWait) {
  // The result function is a plain function pointer and cannot capture, so it reaches the table
  // through a static.
  static UiStringTable *s_table;
  s_table = &m_table;
  const char16_t coded[] = {261, 0};
  auto again = [](uint32_t param, const char16_t *text) {
    static const char16_t more[] = {261, 0};
    Collect(param, text);
    if (param == 1)
      s_table->Decode(more, Collect, 3);
    // This matches the request made with Collect and 2, which is due in the same update. The new
    // one, with 3, differs in its parameter and survives.
    s_table->DecodeCancel(Collect, 2);
  };
  m_seam->decode(coded, again, 1);
  m_seam->decode(coded, Collect, 2);
  m_seam->update(0);
  ASSERT_EQ(g_results.size(), 1u);
  m_seam->update(0);
  ASSERT_EQ(g_results.size(), 2u);
  EXPECT_EQ(g_results[1].param, 3u);
}

TEST_F(UiText, TemplatesTakeTheSegmentsParameters) {
  m_table.Set(0, 6, u"You have %num1% gold and %NUM2%%%");
  // In its case below, the first 263 is id 7 and the second is parameter kind 7, the literal for
  // %str1%; 267 is kind 11, the nested string for %str2%, whose 300 is id 44, "Ann".
  m_table.Set(0, 7, u"[%str1%] by %str2%");
  m_table.Set(0, 44, u"Ann");
  m_table.Set(0, 8, u"Cost %num1");
  struct Case {
    const char *name;
    std::u16string coded;
    std::u16string text;
  } const CASES[] = {
      {"numbers", {262, 257, 256 + 7, 258, 256 + 40, 0}, u"You have 7 gold and 40%"},
      // 100,000 = 3 x 32,512 + 2,464: a word with the more bit, then the last.
      {"long number", {262, 257, 0x8000 | 259, 256 + 2464, 0}, u"You have 100000 gold and %"},
      {"literal and nested", {263, 263, 'x', '\\', ']', 1, 267, 300, 1, 0}, u"[x]] by Ann"},
      {"concatenation and literal item", {261, 2, 300, 3, '!', 1, 0}, u"HelloAnn!"},
      {"segment with a key", {261, 0x8000 | 300, 400, 0}, u"Hello"},
      {"unclosed tag ends the text", {264, 257, 300, 0}, u"Cost "},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m_table.Format(c.coded.c_str(), 0), c.text);
  }
  EXPECT_EQ(m_table.malformed, 0u);
  EXPECT_TRUE(m_table.missingIds.empty());
  // 299 is id 43, which has no template. In the other string 5 is neither a control word nor a
  // value, and the "Hello" already formatted is thrown away with it.
  const char16_t unknown[] = {299, 0}, broken[] = {261, 5, 0};
  EXPECT_EQ(m_table.Format(unknown, 0), u"");
  EXPECT_EQ(m_table.missingIds, (std::vector<uint32_t>{43}));
  EXPECT_EQ(m_table.Format(broken, 0), u"");
  EXPECT_EQ(m_table.malformed, 1u);
}

// ---- String files ---------------------------------------------------------------

std::vector<std::string> ReadBack(const std::vector<std::vector<uint8_t>> &files) {
  // The script gets one line of hex per file and is expected to answer one line per record, then
  // "end" for the file.
  std::string input;
  for (const std::vector<uint8_t> &file : files)
    input += HexBytes(file.data(), file.size()) + "\n";
  const std::string script = "import sys\nsys.path.insert(0, '" + SourcePath("testing/ui") +
                             "')\nimport strfile\nstrfile.main()\n";
  return PythonRun(script, input);
}

// Units are written low byte first, as in the records, so 'A' gives 41 then 00. An empty text
// becomes "-" to match the reader's line for it.
std::string Hex(const std::u16string &text) {
  if (text.empty())
    return "-";
  std::string out;
  for (char16_t unit : text) {
    uint8_t le[2] = {(uint8_t)unit, (uint8_t)(unit >> 8)};
    out += HexBytes(le, 2);
  }
  return out;
}

TEST(UiStringFiles, AnIndependentReaderReadsTheSameTexts) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const std::u16string TEXTS[] = {
      u"",
      u"Hello",
      u"12 stun (rm) [<>] %#/:-'\", .!\n",  // common characters only
      u"\u304B\u306A\u6F22\u5B57",
      u"Pair \U0001F600 end",
      u"Ab\uFFFFz",
      u"x",
  };
  std::vector<std::vector<uint8_t>> files;
  for (UiStringEncoding encoding : {UI_STRING_UTF16, UI_STRING_PACKED}) {
    std::vector<uint8_t> file;
    for (const std::u16string &text : TEXTS)
      ASSERT_TRUE(UiStringRecord(text, encoding, &file));
    files.push_back(file);
  }
  std::vector<std::string> lines = ReadBack(files);
  size_t n = std::size(TEXTS);
  // Seven texts and an "end" for each of two files make 16 lines.
  ASSERT_EQ(lines.size(), 2 * (n + 1));
  for (size_t f = 0; f < 2; ++f) {
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(lines[f * (n + 1) + i], Hex(TEXTS[i])) << "file " << f << " text " << i;
    EXPECT_EQ(lines[f * (n + 1) + n], "end");
  }
}

TEST(UiStringFiles, PackedRecordsUseTheFewestBits) {
  struct Case {
    std::u16string text;
    uint16_t base;
    uint8_t bits;
    size_t bytes;
  } const CASES[] = {
      {u"", 0, 16, 6},
      {u"Hello", 'H', 7, 6 + 5},  // codes up to 'o' - 'H' + 32 = 71
      {u"123", 32, 5, 6 + 2},     // common characters only: 5-bit codes
      {u"\u304B\u306A", 0x304B, 6, 6 + 2},
  };
  // The two kana are 31 apart: 31 + 32 = 63 takes 6 bits, and their 12 bits fill 2 bytes.
  for (const Case &c : CASES) {
    SCOPED_TRACE(testing::PrintToString(std::vector<uint16_t>(c.text.begin(), c.text.end())));
    std::vector<uint8_t> record;
    ASSERT_TRUE(UiStringRecord(c.text, UI_STRING_PACKED, &record));
    ASSERT_EQ(record.size(), c.bytes);
    EXPECT_EQ(record[0] | record[1] << 8, (int)c.bytes);
    EXPECT_EQ(record[2] | record[3] << 8, c.base);
    EXPECT_EQ(record[4], c.bits);
  }
  // An alphabet wider than 16 bits of codes has no packed form.
  std::vector<uint8_t> record;
  // 65,535 - 1 + 32 = 65,566 is above 65,535. The failed call must also leave the record empty.
  EXPECT_FALSE(UiStringRecord(u"\x01\xFFFF", UI_STRING_PACKED, &record));
  EXPECT_TRUE(record.empty());
}

// A language's file k holds ids k x 1,024 onwards, one record each.
TEST(UiStringFiles, FilesHoldTheirIdsInOrder) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  UiStringTable table;
  table.Set(3, 1500, u"fifteen hundred");
  table.Set(3, 1024, u"first");
  table.Set(0, 1500, u"other language");
  std::vector<uint8_t> file = table.WriteFile(3, 1, UI_STRING_PACKED);
  std::vector<std::string> lines = ReadBack({file});
  // 1,024 records and "end". The text of language 0 must not show up, which leaves 1,024 - 2 =
  // 1,022 empty ones below.
  ASSERT_EQ(lines.size(), 1025u);
  EXPECT_EQ(lines[0], Hex(u"first"));
  EXPECT_EQ(lines[476], Hex(u"fifteen hundred"));
  size_t empty = 0;
  for (size_t i = 0; i < 1024; ++i)
    empty += lines[i] == "-";
  EXPECT_EQ(empty, 1022u);

  // The same bytes on disk, one file per index, for the real decoder.
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.Native().empty());
  std::vector<std::u16string> paths = table.WriteFiles(scratch.Native(), 3, 2, UI_STRING_PACKED);
  ASSERT_EQ(paths.size(), 2u);
  std::string second(paths[1].begin(), paths[1].end());
  FILE *f = fopen(second.c_str(), "rb");
  ASSERT_TRUE(f);
  // Room for one byte more than expected, so a file that is too long on disk shows up as a
  // difference.
  std::vector<uint8_t> onDisk(file.size() + 1);
  onDisk.resize(fread(onDisk.data(), 1, onDisk.size(), f));
  fclose(f);
  EXPECT_EQ(onDisk, file);
}

// The reader itself on a record made by hand: bits 8, base 0x40.
TEST(UiStringFiles, TheReaderDecodesAHandMadeRecord) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The body holds one code per byte: 0x21 is 33 - 32 + 0x40, 'A'; 0x2A gives 'J'; 15 is the
  // common ')'; 0 adds nothing.
  std::vector<uint8_t> record = {10, 0, 0x40, 0, 8, 0, 0x21, 0x2A, 0x0F, 0x00};
  // Base 0, 16 bits and an odd body: codes, not UTF-16.
  std::vector<uint8_t> odd = {9, 0, 0, 0, 16, 0, 0x61, 0x00, 0x62};
  std::vector<std::string> lines = ReadBack({record, odd});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], Hex(u"AJ)"));
  EXPECT_EQ(lines[2], Hex(u"\u0041\u0042"));
}

}  // namespace
