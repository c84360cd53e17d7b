#include <gtest/gtest.h>

#include <string>

#include "engine/text/text.h"
#include "engine/text/text_internal.h"
#include "engine/text/txt_test.h"

namespace {

typedef TextTest TextParser;

std::u16string Format(const char16_t *templ, const Words &params) {
  Words words = params;
  words.push_back(0);
  TArray<char16_t> out;
  CParser::Format(templ, (const char16_t *)words.data(), (const char16_t *)words.data() + words.size(),
                  &out);
  return std::u16string(out.Ptr(), out.Count());
}

TEST_F(TextParser, TemplatesShowTheirParameters) {
  // Kind 1 with 1,234,567 (37 x 32,512 + 31,623), kind 7 "ab", kind 11
  // resolved to the literal items "cd" and "e".
  const Words params = {257, 0x8100 + 37, 256 + 31623, 263, 'a', 'b', 1,
                        267, 3, 'c', 'd', 1, 3, 'e', 1, 1};
  struct Case {
    const char16_t *templ;
    Words params;
    const char16_t *expect;
  };
  const Case cases[] = {
      {u"You have %num1% gold", params, u"You have 1[sep]234[sep]567[plur] gold"},
      {u"You have %num1% gold", {257, 257}, u"You have 1[sing] gold"},
      {u"You have %num1% gold", {257, 256}, u"You have 0[plur] gold"},
      {u"%num2%", {258, 256 + 1000}, u"1[sep]000[plur]"},
      {u"%num2%", {258, 256 + 999}, u"999[plur]"},
      {u"100%% sure", {}, u"100% sure"},
      {u"Cost %num1", params, u"Cost "},
      {u"%NUM1%!", {257, 258}, u"2[plur]!"},
      {u"[%num7%][%foo%]", params, u"[][]"},
      {u"%num3%.", params, u"."},  // no such parameter
      {u"%str1%/%str2%", params, u"ab/cde"},
      {u"%str2%", {267, 1}, u""},  // an empty nested string
      {u"a\x05z", {}, u"a\x0bz"},  // control characters stay control characters
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.templ, c.templ + StrLen(c.templ)));
    EXPECT_EQ(Format(c.templ, c.params), c.expect);
  }
  // The first parameter in order answers, a literal or a coded string.
  EXPECT_EQ(Format(u"%str1%", {266, 3, 'x', 1, 1, 263, 'y', 1}), u"x");
  EXPECT_EQ(Format(u"%str1%", {263, 'y', 1, 266, 3, 'x', 1, 1}), u"y");
}

TEST_F(TextParser, ValidationWalksTheWholeGrammar) {
  struct Case {
    Words words;
    size_t end;  // position returned; 0: refused
  };
  const Case cases[] = {
      {{261, 263, 'a', 1, 0}, 5},
      {{261, 263, 9, 1, 0}, 0},
      {{261, 5, 0}, 0},
      {{261, 0, 0}, 0},
      {{0}, 1},
      {{1, 261}, 1},           // a nested end needs a word after it
      {{1}, 0},
      {{261, 0x8100, 300, 0}, 4},  // a key after the id
      {{261, 0x8100, 0}, 0},
      {{261, 270, 0x8101, 256, 0}, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const char16_t *data = (const char16_t *)c.words.data();
    const char16_t *end = CParser::Validate(data, data + c.words.size(), false);
    EXPECT_EQ(end ? (size_t)(end - data) : 0, c.end);
  }
}

TEST_F(TextParser, OnlyInnermostSegmentsAreCollectedUntilReplaced) {
  Words source = {300, 266, 301, 1, 0};
  const char16_t *data = (const char16_t *)source.data();
  TArray<uint32_t> ids;
  CParser::CollectIds(data, data + source.size(), &ids);
  ASSERT_EQ(ids.Count(), 1u);
  EXPECT_EQ(ids[0], 45u);

  ids.SetCount(0);
  TArray<char16_t> dest;
  CParser::Substitute(data, data + source.size(), 45, u"sword", &dest, &ids);
  EXPECT_EQ(Words(dest.Ptr(), dest.Term()),
            (Words{300, 266, 3, 's', 'w', 'o', 'r', 'd', 1, 1, 0}));
  ASSERT_EQ(ids.Count(), 1u);
  EXPECT_EQ(ids[0], 44u);

  // The enclosing one now formats the resolved text.
  Words second(dest.Ptr(), dest.Term());
  data = (const char16_t *)second.data();
  dest.SetCount(0);
  ids.SetCount(0);
  CParser::Substitute(data, data + second.size(), 44, u"a %str1%!", &dest, &ids);
  EXPECT_EQ(Words(dest.Ptr(), dest.Term()),
            (Words{3, 'a', ' ', 's', 'w', 'o', 'r', 'd', '!', 1, 0}));
  EXPECT_EQ(ids.Count(), 0u);
}

TEST_F(TextParser, OneArrivalReplacesEverySegmentWithItsId) {
  // 45 twice (the second concatenated, with a parameter), and 46 with a
  // nested 45 that is left for later arrivals of 46.
  Words source = {301, 2, 301, 257, 258, 2, 302, 266, 301, 1, 0};
  const char16_t *data = (const char16_t *)source.data();
  TArray<char16_t> dest;
  TArray<uint32_t> ids;
  CParser::Substitute(data, data + source.size(), 45, u"x%num1%", &dest, &ids);
  EXPECT_EQ(Words(dest.Ptr(), dest.Term()),
            (Words{3, 'x', 1, 3, 'x', '2', '[', 'p', 'l', 'u', 'r', ']', 1, 2, 302, 266, 3, 'x', 1,
                   1, 0}));
  ASSERT_EQ(ids.Count(), 1u);
  EXPECT_EQ(ids[0], 46u);
}

TEST_F(TextParser, KeysBelongToTheLastSegmentOfTheirId) {
  // 45 with key 2, 46 without, 45 nested with key 7 then 45 without a key.
  Words source = {301, 0x8100, 258, 2, 302, 266, 301, 0x8100, 263, 1, 0};
  const char16_t *data = (const char16_t *)source.data();
  const char16_t *term = data + source.size();
  EXPECT_EQ(CParser::FindKey(data, term, 45), 7u);
  EXPECT_EQ(CParser::FindKey(data, term, 46), 0u);
  EXPECT_EQ(CParser::FindKey(data, term, 47), 0u);
  Words later = {301, 0x8100, 258, 2, 301, 0};
  data = (const char16_t *)later.data();
  EXPECT_EQ(CParser::FindKey(data, data + later.size(), 45), 0u);
}

const char16_t FILTERED[] = {265, 0};
const char16_t *FilterToCoded(uint32_t value) {
  return value == 44 ? FILTERED : nullptr;
}
const char16_t *FilterToNull(uint32_t) {
  return nullptr;
}
const char16_t BROKEN[] = {5, 0};
const char16_t *FilterToBroken(uint32_t) {
  return BROKEN;
}

const char16_t *FilterByEncoding(uint32_t value) {
  return TextEncodeIdArgs(value, 13u, 44u, 0u);
}

TEST_F(TextParser, FilterReplacesNumbersOfTheChosenKinds) {
  const char16_t source[] = {261, 269, 300, 0};
  EXPECT_EQ(CodedWords(TextFilterCoded(source, 13, 15, FilterToCoded)),
            (Words{261, 266, 265, 1, 0}));
  EXPECT_EQ(CodedWords(TextFilterCoded(source, 13, 15, FilterToNull)), (Words{261, 263, 1, 0}));
  // Kinds outside the range stay; nested strings are filtered too.
  const char16_t mixed[] = {261, 257, 300, 271, 300, 266, 262, 270, 300, 1, 0};
  EXPECT_EQ(CodedWords(TextFilterCoded(mixed, 13, 15, FilterToCoded)),
            (Words{261, 257, 300, 268, 265, 1, 266, 262, 267, 265, 1, 1, 0}));
  // A filter result that breaks the string gives text id 0, and so does a
  // broken string.
  EXPECT_EQ(CodedWords(TextFilterCoded(source, 13, 15, FilterToBroken)), (Words{256, 0}));
  const char16_t broken[] = {261, 269, 5, 0};
  EXPECT_EQ(CodedWords(TextFilterCoded(broken, 13, 15, FilterToCoded)), (Words{256, 0}));
  // A filter may encode; what it encodes is filtered no further.
  EXPECT_EQ(CodedWords(TextFilterCoded(source, 13, 15, FilterByEncoding)),
            (Words{261, 266, 300, 269, 300, 1, 0}));
}

}  // namespace
