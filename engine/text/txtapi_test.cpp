#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/text.h"
#include "engine/text/text_internal.h"
#include "engine/text/txt_test.h"
#include "testing/python.h"

namespace {

typedef TextTest TextEncode;

// The number rule written independently: base 32,512, most significant
// digit first, bit 15 on every word but the last.
TEST_F(TextEncode, NumbersMatchAnIndependentEncoder) {
  const uint32_t values[] = {0,          5,          100,        32511,      32512,
                             100000,     1057072000, 1057071999, 1057104512, 4294967295u};
  std::string input;
  for (uint32_t v : values)
    input += std::to_string(v) + "\n";
  std::vector<std::string> expect = PythonRun(
      "import sys\n"
      "for line in sys.stdin:\n"
      "  v = int(line)\n"
      "  digits = []\n"
      "  while True:\n"
      "    digits.insert(0, v % 32512)\n"
      "    v //= 32512\n"
      "    if not v: break\n"
      "  words = [d + 256 + 0x8000 for d in digits[:-1]] + [digits[-1] + 256, 0]\n"
      "  print(' '.join(str(w) for w in words))\n",
      input);
  ASSERT_EQ(expect.size(), std::size(values));
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(values[i]);
    std::string got;
    for (uint16_t w : CodedWords(TextEncodeId(values[i])))
      got += (got.empty() ? "" : " ") + std::to_string(w);
    EXPECT_EQ(got, expect[i]);
  }
  EXPECT_EQ(CodedWords(TextEncodeId(5)), (Words{261, 0}));
  EXPECT_EQ(CodedWords(TextEncodeId(32511)), (Words{0x7FFF, 0}));
  EXPECT_EQ(CodedWords(TextEncodeId(32512)), (Words{0x8101, 256, 0}));
  EXPECT_EQ(CodedWords(TextEncodeId(100000)), (Words{0x8103, 2720, 0}));
  EXPECT_EQ(CodedWords(TextEncodeId(4294967295u)).size(), 4u);
}

TEST_F(TextEncode, ParametersOfEveryKind) {
  EXPECT_EQ(CodedWords(TextEncodeIdArgs(7, 1, 5, 0)), (Words{263, 257, 261, 0}));
  EXPECT_EQ(CodedWords(TextEncodeIdArgs(8, 7, u"a[b]", 0)),
            (Words{264, 263, 'a', '\\', '[', 'b', '\\', ']', 1, 0}));
  EXPECT_EQ(CodedWords(TextEncodeIdArgs(8, 9, u"x\\", 0)), (Words{264, 265, 'x', '\\', '\\', 1, 0}));
  const char16_t nested[] = {261, 0};
  EXPECT_EQ(CodedWords(TextEncodeIdArgs(8, 10, nested, 0)), (Words{264, 266, 261, 1, 0}));
  EXPECT_EQ(CodedWords(TextEncodeIdArgs(8, 13, 44, 2, 32512, 0)),
            (Words{264, 269, 300, 258, 0x8101, 256, 0}));

  TextWordArray buffer;
  TextEncodeIdArgsInto(&buffer, 9, 1, 3, 0);
  EXPECT_EQ(CodedWords(TextEncodeIdInto(&buffer, 8)), (Words{264, 0}));
  EXPECT_EQ(CodedWords(TextAppendCoded(&buffer, nested)), (Words{264, 2, 261, 0}));
  EXPECT_EQ(CodedWords(TextAppendIdArgs(&buffer, 1, 1, 2, 0)),
            (Words{264, 2, 261, 2, 257, 257, 258, 0}));
  TextWordArray empty;
  EXPECT_EQ(CodedWords(TextAppendId(&empty, 6)), (Words{262, 0}));

  EXPECT_EQ(CodedWords(TextConcatId(nested, 8)), (Words{261, 2, 264, 0}));
  EXPECT_EQ(CodedWords(TextConcatIdArgs(nested, 8, 1, 0, 0)), (Words{261, 2, 264, 257, 256, 0}));
  EXPECT_EQ(CodedWords(TextConcatCoded(nested, nested)), (Words{261, 2, 261, 0}));
}

TEST_F(TextEncode, CodedArgsKeepTheIdAndKeyAndReplaceTheParameters) {
  // Text id 32,512 with the key 5 (written with two words), then a parameter.
  const char16_t keyed[] = {0x8101, 256, 0x8100, 261, 257, 300, 0};
  EXPECT_EQ(CodedWords(TextEncodeCodedArgs(keyed, 2, 7, 0)),
            (Words{0x8101, 256, 0x8100, 261, 258, 263, 0}));
  EXPECT_EQ(CodedWords(TextEncodeCodedArgs(keyed, 0)), (Words{0x8101, 256, 0x8100, 261, 0}));
}

// Concatenating onto a lone TERM_FINAL gives a string the grammar accepts
// but that cannot be decoded: it starts with CONCAT_CODED.
TEST_F(TextEncode, ConcatOntoAnEmptyStringStartsWithConcat) {
  const char16_t lone[] = {0};
  const char16_t *result = TextConcatId(lone, 5);
  EXPECT_EQ(CodedWords(result), (Words{2, 261, 0}));
  EXPECT_FALSE(TextValidateCoded(result));
}

TEST_F(TextEncode, ValidateCodedRefusesWhatCannotBeDecoded) {
  struct Case {
    Words words;
    bool valid;
  };
  const Case cases[] = {
      {{0}, false},                       // empty
      {{5, 0}, false},                    // first word below 256
      {{261, 263, 'a', 1, 0}, true},
      {{261, 263, 9, 1, 0}, false},       // a character below 10 in a literal
      {{261, 5, 0}, false},               // a word that is never valid
      {{261, 0}, true},
      {{261, 266, 262, 1, 2, 263, 0}, true},
      {{261, 266, 262, 0}, false},        // nested string without its end
      {{261, 266, 1, 0}, true},           // an empty nested string
      {{0x8105, 0}, false},               // a number without its last word
      {{261, 272, 0}, false},             // kind 16
      {{261, 3, 'x', 1, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(TextValidateCoded(WordString(c.words).c_str()), c.valid);
  }
  EXPECT_FALSE(TextValidateCoded(nullptr));
  // Nesting deep enough to exhaust the stack is refused.
  Words deep;
  for (int i = 0; i < 100000; ++i) {
    deep.push_back(261);
    deep.push_back(266);
  }
  deep.push_back(261);
  for (int i = 0; i < 100000; ++i)
    deep.push_back(1);
  deep.push_back(0);
  EXPECT_FALSE(TextValidateCoded(WordString(deep).c_str()));
}

TEST_F(TextEncode, ScratchBuffersArePooledAcrossFrames) {
  const char16_t *first = TextEncodeId(1);
  for (int i = 1; i < 20; ++i)
    TextEncodeId(i);
  EXPECT_EQ(Context()->scratch.m_inUseCount, 20u);
  TextResetScratch();
  EXPECT_EQ(Context()->scratch.m_inUseCount, 0u);
  EXPECT_EQ(Context()->scratch.m_freeCount, 16u);
  uint32_t buffers = 0;
  for (TextScratch *s = Context()->scratch.m_free.Head(); s; s = Context()->scratch.m_free.Next(s))
    ++buffers;
  EXPECT_EQ(buffers, 16u);
  // The next frame's results reuse the spare buffers; the first ones went.
  const char16_t *again = TextEncodeId(2);
  EXPECT_NE(again, first);
  EXPECT_EQ(Context()->scratch.m_freeCount, 15u);
  EXPECT_EQ(CodedWords(again), (Words{258, 0}));
}

TEST_F(TextEncode, SecureIdsEncodeAsIdZeroWithAWarning) {
  const uint32_t bitmap[1] = {1u << 7};
  TextSetSecurity(32, bitmap);
  EXPECT_EQ(CodedWords(TextEncodeId(7)), (Words{256, 0}));
  EXPECT_TRUE(Logged(u"Text: Encoding encrypted string (7). Check this string's security field."));
  ClearLog();
  EXPECT_EQ(CodedWords(TextEncodeId(8)), (Words{264, 0}));
  EXPECT_EQ(CodedWords(TextEncodeId(39)), (Words{295, 0}));  // beyond the count
  EXPECT_TRUE(LogLines().empty());
  TextSetSecurity(32, bitmap);
  EXPECT_DEATH(TextSetSecurity(33, bitmap), "strCount");
}

// Once started, an id beyond the string count is refused with a line (id 0
// goes instead) by every encoding call; ids below it encode as before.
TEST_F(TextEncode, IdsBeyondTheStartedCountEncodeAsIdZeroWithALine) {
  const uint32_t flags[40] = {};
  EXPECT_EQ(CodedWords(TextEncodeId(40)), (Words{296, 0}));  // not started: as it stands
  TextStartup(40, flags);
  EXPECT_EQ(Context()->stringFlags, flags);
  TextWordArray buffer;
  struct Case {
    const char *name;
    const char16_t *coded;
    Words words;
  } cases[] = {
      {"last id", TextEncodeId(39), {295, 0}},
      {"the count", TextEncodeId(40), {256, 0}},
      {"far beyond", TextEncodeId(100298), {256, 0}},
      {"with parameters", TextEncodeIdArgs(41, 1, 5, 0), {256, 257, 261, 0}},
      {"appended", TextAppendId(&buffer, 50), {256, 0}},
  };
  EXPECT_EQ(LogLines().size(), 4u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodedWords(c.coded), c.words);
  }
  EXPECT_TRUE(Logged(u"Text: Encoding unknown string (40); there are 40 strings."));
  EXPECT_TRUE(Logged(u"Text: Encoding unknown string (100298); there are 40 strings."));
  TextStartup(40, flags);
  EXPECT_DEATH(TextStartup(41, flags), "stringCount");
}

TEST_F(TextEncode, BrokenInputOfTheProgramAsserts) {
  const char16_t broken[] = {261, 5, 0};
  TextWordArray buffer;
  // Strict validation names the failed condition and dumps the words.
  EXPECT_DEATH(TextEncodeIdArgs(8, 7, u"\x05", 0), "STRING_CHAR_FIRST(.|\n)*0108 0107 0005");
  EXPECT_DEATH(TextAppendCoded(&buffer, broken), "IsParam\\(data\\)");
  EXPECT_DEATH(TextConcatId(broken, 5), "IsParam\\(data\\)");
  EXPECT_DEATH(TextEncodeIdArgs(8, 7, nullptr, 0), "string");
  EXPECT_DEATH(TextEncodeCodedArgs(broken + 1, 0), "WORD_VALUE_BASE");
}

}  // namespace
