/*
 * Checks the filter from three sides: masking with a small table of its own, the layout of the
 * built trie, and the folding of single characters. The fixture installs its table through
 * ChatFilterSetTable before a test and puts the previous one back afterwards, so the built-in
 * words can be tested in the same process. The half-width kana are compared with Python's Unicode
 * names instead of a second hand-written table.
 */
#include "net/const/constfilterchat_internal.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::u16string;

// A table of the test's own words, installed for one test.
class ChatFilter : public testing::Test {
 protected:
  void SetUp() override {
    const FilterWord words[] = {
        {u"bad", {FILTER_SPREAD, FILTER_TOGETHER, FILTER_NONE}},
        {u"badder", {FILTER_TOGETHER, FILTER_TOGETHER, FILTER_TOGETHER}},
        {u"ugh", {FILTER_WORD_START, FILTER_WORD_START, FILTER_WORD_START}},
        {u"oaf", {FILTER_WHOLE_WORD, FILTER_WHOLE_WORD, FILTER_WHOLE_WORD}},
        {u"\u3070\u304b", {FILTER_TOGETHER, FILTER_TOGETHER, FILTER_TOGETHER}},
    };
    // The build copies letters and actions into nodes_, so the local word list may go away when
    // SetUp returns.
    ChatFilterBuild(words, std::size(words), &nodes_, &table_.rootChildren);
    table_.node = nodes_.data();
    table_.nodes = (uint32_t)nodes_.size();
    prev_ = ChatFilterSetTable(&table_);
  }
  // Without this the filter would keep a pointer into a destroyed fixture.
  void TearDown() override { ChatFilterSetTable(prev_); }

  // Works on a copy, as the filter writes in place. Masking replaces characters one for one, so
  // the string's length stays right.
  static u16string Apply(const char16_t *text, uint32_t level) {
    u16string s = text;
    ChatFilterApply(s.data(), level);
    return s;
  }

  std::vector<FilterRec> nodes_;
  FilterTable table_ = {};
  const FilterTable *prev_ = nullptr;
};

TEST_F(ChatFilter, MasksWordsByLevel) {
  struct Case {
    const char16_t *text;
    uint32_t level;
    const char16_t *masked;
  };
  // In "baddest" at level 1, the candidate matches "bad" with matchEnd 3, goes on through "badde"
  // towards "badder", and fails at 's'. It falls back to the stored match and masks three letters.
  const Case cases[] = {
      {u"so bad!", 1, u"so ---!"},
      {u"so b.a.d", 1, u"so -.-.-"},      // spread: the full stops stay
      {u"so b.a.d", 2, u"so b.a.d"},      // together only
      {u"so BAD", 2, u"so ---"},
      {u"\uff42\uff41\uff44", 2, u"---"},  // full-width letters
      {u"badder", 3, u"------"},           // the longest match wins
      {u"baddest", 1, u"---dest"},
      {u"bad", 3, u"bad"},
      {u"ugh hugh ughs", 1, u"--- hugh ---s"},
      {u"oaf oafs goaf oaf", 1, u"--- oafs goaf ---"},
      {u"\u30d0\u30ab!", 1, u"--!"},   // katakana compares as hiragana
      {u"\uff8a\uff9e\uff76", 1, u"\uff8a\uff9e\uff76"},  // half-width: the sound mark stays apart
      {u"so bad", 0, u"so bad"},
      {u"so bad", 4, u"so bad"},
      {u"", 1, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(Apply(c.text, c.level), c.masked);
  }
}

TEST_F(ChatFilter, LongTextsKeepMatching) {
  // More than the candidates' count of letters before and inside a match.
  u16string text = u"abcdefghijklmnopqrstuvwxyz b a d abcdefghijklmnopqrstuvwxyz bad";
  // The 26 letters before each match take the ring of 17 slots past its end, so slots are being
  // reused when the words arrive. The last "bad" has no letter after it and is masked at the
  // terminator.
  ChatFilterApply(text.data(), 1);
  EXPECT_EQ(text, u"abcdefghijklmnopqrstuvwxyz - - - abcdefghijklmnopqrstuvwxyz ---");
}

TEST(ChatFilterTrie, ChildrenAreConsecutiveAndSorted) {
  const FilterWord words[] = {{u"cb", {1, 1, 1}}, {u"ca", {1, 1, 1}}, {u"a", {2, 2, 2}}};
  std::vector<FilterRec> nodes;
  uint32_t root;
  ChatFilterBuild(words, std::size(words), &nodes, &root);
  // Two distinct first letters, 'a' and 'c', make two root children, although three words go in.
  ASSERT_EQ(root, 2u);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0].ch, u'a');
  EXPECT_EQ(nodes[0].level[0], 2);
  EXPECT_EQ(nodes[0].children, 0);
  EXPECT_EQ(nodes[1].ch, u'c');
  // The children of 'c' follow the two root nodes, so they start at index 2, and 'a' comes before
  // 'b' despite the order of the words.
  EXPECT_EQ(nodes[1].child, 2);
  EXPECT_EQ(nodes[1].children, 2);
  EXPECT_EQ(nodes[2].ch, u'a');
  EXPECT_EQ(nodes[3].ch, u'b');
}

TEST(ChatFilterNormalize, HalfWidthKanaMatchTheirHiragana) {
  // Python's character names give the hiragana of each half-width katakana.
  std::vector<std::string> lines = PythonRun(
      "import unicodedata as u\n"
      "for c in range(0xFF66, 0xFFA0):\n"
      "    n = u.name(chr(c)).replace('HALFWIDTH KATAKANA LETTER', 'HIRAGANA LETTER')\n"
      "    n = n.replace('HALFWIDTH KATAKANA-HIRAGANA', 'KATAKANA-HIRAGANA')\n"
      "    n = n.replace('HALFWIDTH KATAKANA VOICED', 'KATAKANA-HIRAGANA VOICED')\n"
      "    n = n.replace('HALFWIDTH KATAKANA SEMI-VOICED', 'KATAKANA-HIRAGANA SEMI-VOICED')\n"
      "    print(ord(u.lookup(n)))\n");
  ASSERT_EQ(lines.size(), 58u);
  for (uint32_t i = 0; i < 58; ++i)
    EXPECT_EQ((int)ChatFilterNormalize(char16_t(0xFF66 + i)), std::stoi(lines[i])) << i;
}

TEST(ChatFilterNormalize, FoldsAndBlanks) {
  // Several values sit on range edges: 0x00BF is the last blank of its range and 0x00C0 passes
  // unchanged; 0x30F6 less 0x60 is 0x3096, while 0x30F7 is left alone.
  const struct {
    char16_t in;
    char16_t out;
  } cases[] = {{u'Q', u'q'},     {0xFF31, u'q'},   {0xFF01, u' '},   {u'.', u' '},
               {u'7', u'7'},     {0x00BF, u' '},   {0x00C0, 0x00C0}, {0x2026, u' '},
               {0x3001, u' '},   {0x30A2, 0x3042}, {0x30F6, 0x3096}, {0x30F7, 0x30F7},
               {0xFF65, u' '},   {0x4E00, 0x4E00}};
  for (const auto &c : cases)
    EXPECT_EQ(ChatFilterNormalize(c.in), c.out) << std::hex << (int)c.in;
}

// Uses no fixture, so no test table is installed and the lookup goes to the built-in one.
TEST(ChatFilterBuiltIn, MasksItsOwnWords) {
  u16string text = u"what the F.U.C.K";
  ChatFilterApply(text.data(), 1);
  EXPECT_EQ(text, u"what the -.-.-.-");
}

}  // namespace
