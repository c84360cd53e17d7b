/*
 * Pins the name, e-mail, chat, letter and territory rules with tables of inputs and expected
 * results. Table-driven tests loop over their rows and compare results, flags and marked copies,
 * so a new case usually needs just another row. Name rows go through Check, which picks the
 * validator by kind and also compares the remaining length. Misuse is covered by death tests,
 * which expect an assertion to end the process.
 */
#include "net/gamelib/gmname.h"

#include <gtest/gtest.h>

#include <string>

#include "net/gamelib/gmchar.h"
#include "net/gamelib/gmchattext.h"
#include "net/gamelib/gmterritory.h"

namespace {

using std::u16string;

TEST(GmNameNormalize, CollapsesSpacesAndCapitalisesWords) {
  struct Case {
    const char16_t *in;
    const char16_t *out;
    uint32_t result;
  };
  const Case cases[] = {
      {u"  jOHN   smith ", u"John Smith", GM_NAME_OK},
      {u"\tanne\r\nMARIE\v\f", u"Anne Marie", GM_NAME_OK},
      {u" x ", u"X", GM_NAME_BAD_FORM},
      {u"", u"", GM_NAME_BAD_FORM},
      {u"ab", u"Ab", GM_NAME_OK},
      // Only Latin letters change case.
      {u"\u00e9lodie", u"\u00e9lodie", GM_NAME_OK},
  };
  for (const Case &c : cases) {
    // The function writes in place, so it needs a writable copy of the literal.
    u16string buf = c.in;
    SCOPED_TRACE(std::string(buf.begin(), buf.end()));
    EXPECT_EQ(GmNameNormalize(buf.data()), c.result);
    // Built from c_str() so that it ends at the new terminator; buf itself keeps its old size and
    // the leftover tail.
    EXPECT_EQ(u16string(buf.c_str()), c.out);
  }
}

// The field failed holds the NAME_RULE_FLAG_ bits left after masking with the kind's rules. The
// field vacant is the maximum less the weighted length, and 0 once that is used up.
struct NameCase {
  char kind;
  uint32_t mode;
  const char16_t *src;
  uint32_t failed;
  const char16_t *marked;  // the destination afterwards
  uint32_t vacant;
};

// The default size is that of the local buffer, and a larger cchMaxDst would let the validator
// write past it. The 0xdead values show up in a failure if an output was not written.
void Check(const NameCase &c, uint32_t cchMaxDst = 64) {
  char16_t dst[64];
  uint32_t failed = 0xdead, vacant = 0xdead;
  // Any kind other than 'A' or 'B' runs the tag validator.
  auto validate = c.kind == 'A' ? GmNameValidateA : c.kind == 'B' ? GmNameValidateB : GmNameValidateC;
  validate(dst, c.src, cchMaxDst, c.mode, &failed, &vacant);
  EXPECT_EQ(failed, c.failed);
  EXPECT_EQ(u16string(dst), c.marked);
  EXPECT_EQ(vacant, c.vacant);
}

// Kind A starts from 19, so "John" leaves 15. "Ab" breaks two rules at once, being shorter than 3
// and without a space. The 21 characters of the longest name lose their last two in kind A but
// leave 10 of the 31 in kind B.
TEST(GmNameValidate, EnglishNames) {
  const NameCase cases[] = {
      {'A', NAME_MODE_ENGLISH, u"Ab", 0x02 | 0x08, u"Ab", 17},
      {'A', NAME_MODE_ENGLISH, u"John", 0x08, u"John", 15},
      {'A', NAME_MODE_ENGLISH, u"John Smith", 0, u"John Smith", 9},
      {'A', NAME_MODE_ENGLISH, u"John smith", 0x10, u"John #mith", 9},
      {'A', NAME_MODE_ENGLISH, u"John 2", 0x20, u"John #", 13},
      {'A', NAME_MODE_ENGLISH, u"John  Smith", 0x10, u"John #Smith", 8},
      {'A', NAME_MODE_ENGLISH, u"John Smith ", 0x10, u"John Smith#", 8},
      {'A', NAME_MODE_ENGLISH, u"JOhn Smith", 0x10, u"J#hn Smith", 9},
      {'A', NAME_MODE_ENGLISH, u"", 0x02 | 0x08, u"", 19},
      {'A', NAME_MODE_ENGLISH, u"J\u00f6rg Smith", 0x10, u"J#rg Smith", 9},
      // Capitals after a small letter pass only where the caller allows it.
      {'C', NAME_MODE_ENGLISH, u"AB", 0, u"AB", 2},
      {'C', NAME_MODE_ENGLISH, u"aB", 0, u"aB", 2},
      {'C', NAME_MODE_ENGLISH, u"A B", 0x40, u"A#B", 1},
      {'C', NAME_MODE_ENGLISH, u"ABCDE", 0x01, u"ABCD#", 0},
      // Kind B allows longer names than kind A.
      {'A', NAME_MODE_ENGLISH, u"Abcdefghij Klmnopqrst", 0x01, u"Abcdefghij Klmnopqr##", 0},
      {'B', NAME_MODE_ENGLISH, u"Abcdefghij Klmnopqrst", 0, u"Abcdefghij Klmnopqrst", 10},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Names the failing row by its index in the table.
    SCOPED_TRACE(i);
    Check(cases[i]);
  }
}

// The remaining length shows the weights: two ideographs or three kana take 4 or 6 from 16, while
// Hangul counts once, so two syllables and a digit leave 16 of 19. "Abcd" is long enough in
// Chinese and Japanese but fails for want of a native character.
TEST(GmNameValidate, NativeScripts) {
  // 国 and 语 are simplified (GB 2312) only; 國 and 語 traditional (Big5) only.
  const NameCase cases[] = {
      {'A', NAME_MODE_CHS, u"\u56fd\u8bed", 0, u"\u56fd\u8bed", 12},
      {'A', NAME_MODE_CHS, u"\u56fd", 0x02, u"\u56fd", 14},
      {'A', NAME_MODE_CHS, u"\u56fd\u8a9e\u56fd", 0x10, u"\u56fd#\u56fd", 11},
      {'A', NAME_MODE_CHT, u"\u570b\u8a9e", 0, u"\u570b\u8a9e", 12},
      {'A', NAME_MODE_CHS, u"\u56fd \u8bed", 0x40, u"\u56fd#\u8bed", 11},
      {'A', NAME_MODE_CHS, u"Abcd", 0x04, u"Abcd", 12},
      {'A', NAME_MODE_CHS, u"\u56fd\u8bed7", 0x20, u"\u56fd\u8bed#", 11},
      {'A', NAME_MODE_CHS, u"", 0x02 | 0x04, u"", 16},
      // Counted as one each in tags: two ideographs are the minimum.
      {'C', NAME_MODE_CHS, u"\u56fd\u8bed", 0, u"\u56fd\u8bed", 2},
      // Nine ideographs count 18 against the maximum of 16: the ninth is cut.
      {'A', NAME_MODE_CHS, u"\u56fd\u56fd\u56fd\u56fd\u56fd\u56fd\u56fd\u56fd\u56fd", 0x01,
       u"\u56fd\u56fd\u56fd\u56fd\u56fd\u56fd\u56fd\u56fd#", 0},
      // Japanese: kana and ideographs, the middle dot and the long-vowel mark.
      {'A', NAME_MODE_JPN, u"\u65e5\u672c", 0, u"\u65e5\u672c", 12},
      {'A', NAME_MODE_JPN, u"\u30ab\u30fc\u30c8", 0, u"\u30ab\u30fc\u30c8", 10},
      {'A', NAME_MODE_JPN, u"\u30fc\u30ab\u30c8", 0x10, u"#\u30ab\u30c8", 10},
      {'A', NAME_MODE_JPN, u"\u30ab\u30c8\u30fb", 0x10, u"\u30ab\u30c8#", 10},
      {'A', NAME_MODE_JPN, u"\u30ab\u30fb\u30c8", 0, u"\u30ab\u30fb\u30c8", 10},
      {'A', NAME_MODE_JPN, u"Abcd", 0x04, u"Abcd", 12},
      // Korean: Hangul and digits pass, a trailing space does not.
      {'A', NAME_MODE_KOR, u"\ud55c\uad6d2", 0, u"\ud55c\uad6d2", 16},
      {'A', NAME_MODE_KOR, u"\ud55c\uad6d ", 0x10, u"\ud55c\uad6d#", 16},
      {'A', NAME_MODE_KOR, u"Abc", 0x04, u"Abc", 16},
      {'A', NAME_MODE_KOR, u"\u56fd\ud55c\uad6d", 0x10, u"#\ud55c\uad6d", 16},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Check(cases[i]);
  }
}

TEST(GmNameValidate, SourceLongerThanTheDestinationIsCut) {
  char16_t dst[6];
  uint32_t failed, vacant;
  // Six slots hold "John " and the terminator. Only the maximum is reported, and the space now at
  // the end is not marked, because the ending is not judged when the source is cut.
  GmNameValidateA(dst, u"John Smith", 6, NAME_MODE_ENGLISH, &failed, &vacant);
  EXPECT_EQ(failed, NAME_RULE_FLAG_MAXIMUM_CHARS);
  EXPECT_EQ(u16string(dst), u"John ");
}

// EXPECT_DEATH runs the statement in a child process and matches its error output against the
// pattern, so failed and vacant are not read here.
TEST(GmNameValidateDeathTest, MisuseIsAnAssertion) {
  char16_t dst[8];
  uint32_t failed, vacant;
  EXPECT_DEATH(GmNameValidateA(dst, u"Ab", 8, NAME_MODES, &failed, &vacant),
               "nameMode < NAME_MODES");
  EXPECT_DEATH(GmNameValidateA(dst, u"Ab", 1, NAME_MODE_ENGLISH, &failed, &vacant),
               "1 < maxDstChars");
  // The rules 0x33 lack the no-spaces bit 0x40 that Chinese forces with 0x73.
  EXPECT_DEATH(GmNameValidate(dst, u"Ab", 8, NAME_MODE_CHS, 0x33, 2, 4, 0, &failed, &vacant),
               "info.force");
}

TEST(GmNameTables, RulesLengthsAndModes) {
  // Written as numbers and not taken from the flag names, so a changed flag value shows up here
  // too.
  const uint32_t rules[] = {0x77, 0x77, 0x3b, 0x77, 0x17};
  for (uint32_t mode = 0; mode < NAME_MODES; ++mode) {
    EXPECT_EQ(GmNameGetRules(mode), rules[mode]);
    EXPECT_EQ(GmNameGetTagRules(mode), 0x73u);
  }
  EXPECT_EQ(GmNameGetRules(NAME_MODES), 0u);
  uint32_t lo, hi;
  GmNameGetLengthsB(NAME_MODE_KOR, &lo, &hi);
  EXPECT_EQ(lo, 3u);
  EXPECT_EQ(hi, 31u);
  // A mode past the table must still write both outputs, as 0.
  GmNameGetLengthsA(NAME_MODES, &lo, &hi);
  EXPECT_EQ(lo + hi, 0u);

  struct Case {
    uint32_t territory;
    u16string all;  // modes as digits
    u16string native;
  };
  // In these strings "42" stands for Korean followed by English, so order and count are compared
  // together. Territory 9 is outside the table and gets the modes of territory 0.
  const Case cases[] = {{0, u"2", u"2"},  {1, u"42", u"4"}, {2, u"2", u"2"}, {3, u"12", u"1"},
                        {4, u"32", u"3"}, {5, u"02", u"0"}, {6, u"02", u"0"}, {9, u"2", u"2"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.territory);
    // Appends one digit per mode, which works because the mode values are below 10.
    auto digits = [](const uint32_t *m, uint32_t n) {
      u16string s;
      for (uint32_t i = 0; i < n; ++i)
        s += char16_t(u'0' + m[i]);
      return s;
    };
    uint32_t n;
    const uint32_t *m = GmNameGetModes(c.territory, &n);
    EXPECT_EQ(digits(m, n), c.all);
    m = GmNameGetNativeModes(c.territory, &n);
    EXPECT_EQ(digits(m, n), c.native);
  }
}

// Bad form outranks bad characters: without the legacy flag "a;b\c.d" has two characters marked,
// yet the result is bad form because no '@' was met. With the flag the '\' splits the address but
// is copied unchanged.
TEST(GmNameFilter, EmailAddresses) {
  struct Case {
    const char16_t *src;
    uint32_t flags;
    uint32_t result;
    const char16_t *marked;
  };
  const Case cases[] = {
      {u"a@b.c", 0, GM_NAME_OK, u"a@b.c"},
      {u"a@b", 0, GM_NAME_BAD_FORM, u"a@b"},
      {u"a@b", NAME_EMAIL_NO_DOT, GM_NAME_OK, u"a@b"},
      {u"a@b..c", 0, GM_NAME_BAD_CHAR, u"a@b.#c"},
      {u"A@b.c", 0, GM_NAME_BAD_CHAR, u"#@b.c"},
      {u"first.last+tag@mail.example.org", 0, GM_NAME_OK, u"first.last+tag@mail.example.org"},
      {u"a@b+c.d", 0, GM_NAME_BAD_CHAR, u"a@b#c.d"},
      {u"a@b@c.d", 0, GM_NAME_BAD_CHAR, u"a@b#c.d"},
      {u"@b.c", 0, GM_NAME_BAD_FORM, u"@b.c"},
      {u"a@b.c-", 0, GM_NAME_BAD_CHAR, u"a@b.c#"},
      {u"a;b\\c.d", NAME_EMAIL_LEGACY, GM_NAME_OK, u"a;b\\c.d"},
      {u"a;b\\c.d", 0, GM_NAME_BAD_FORM, u"a#b#c.d"},
      {u"", 0, GM_NAME_BAD_FORM, u""},
  };
  for (const Case &c : cases) {
    // Narrows each UTF-16 unit to a char for the trace message, which suits these ASCII addresses.
    SCOPED_TRACE(std::string(c.src, c.src + std::char_traits<char16_t>::length(c.src)));
    char16_t dst[64];
    EXPECT_EQ(GmNameFilter(dst, c.src, 64, c.flags), c.result);
    EXPECT_EQ(u16string(dst), c.marked);
  }
}

TEST(GmNameFilter, InPlaceAndTooLong) {
  char16_t buf[] = u"a@b..c";
  // Seven slots fit the six characters and the terminator exactly.
  EXPECT_EQ(GmNameFilter(buf, buf, 7, 0), GM_NAME_BAD_CHAR);
  EXPECT_EQ(u16string(buf), u"a@b.#c");
  char16_t dst[4];
  // The four slots fill with "a@b." before a terminator is seen, and the last one is then
  // overwritten.
  EXPECT_EQ(GmNameFilter(dst, u"a@b.c", 4, 0), GM_NAME_TOO_LONG);
  EXPECT_EQ(u16string(dst), u"a@b");
}

// The number 138 is GM_CHAT_TEXT_REJECTED. U+0380 falls between two class ranges and so fails like
// a control character. Territory 8 is outside the table and is judged as territory 0, which has no
// Hangul, while row 7 takes all three scripts.
TEST(GmChatText, TerritoryDecidesTheCharacters) {
  struct Case {
    uint32_t territory;
    bool allowAll;
    const char16_t *src;
    uint32_t result;
    uint32_t failed;
    const char16_t *marked;
  };
  const Case cases[] = {
      {0, false, u"hi \u3042!", 138, CHAT_TEXT_FAILED_TERRITORY, u"hi #!"},
      {0, true, u"hi \u3042!", 0, 0, u"hi \u3042!"},
      {4, false, u"hi \u3042\u65e5!", 0, 0, u"hi \u3042\u65e5!"},
      {0, false, u"a\tb", 138, CHAT_TEXT_FAILED_CONTROL, u"a#b"},
      {0, false, u"a\u0380b", 138, CHAT_TEXT_FAILED_CONTROL, u"a#b"},
      // Ideographs pass only with one of the territory's region bits.
      {5, false, u"\u56fd", 0, 0, u"\u56fd"},
      {3, false, u"\u56fd\u570b", 138, CHAT_TEXT_FAILED_TERRITORY, u"#\u570b"},
      {1, false, u"\ud55c\uae00", 0, 0, u"\ud55c\uae00"},
      {8, false, u"\ud55c", 138, CHAT_TEXT_FAILED_TERRITORY, u"#"},
      {7, false, u"\ud55c\u56fd\u3042", 0, 0, u"\ud55c\u56fd\u3042"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case &c = cases[i];
    char16_t dst[32];
    uint32_t failed = 0xdead;
    EXPECT_EQ(GmChatTextValidate(dst, c.src, 32, c.territory, c.allowAll, &failed), c.result);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(u16string(dst), c.marked);
  }
  // Three characters and the terminator fit, and nothing but the length is flagged.
  char16_t dst[4];
  uint32_t failed;
  EXPECT_EQ(GmChatTextValidate(dst, u"hello", 4, 0, false, &failed), 138u);
  EXPECT_EQ(failed, CHAT_TEXT_FAILED_TOO_LONG);
  EXPECT_EQ(u16string(dst), u"hel");
}

TEST(GmChar, LettersAndClasses) {
  // These sit inside the ranges or on their edges; the list of others below includes direct
  // neighbours, such as U+00BF just before U+00C0 and U+9FA6 just after U+9FA5.
  const char16_t letters[] = {u'A', u'z', 0x00C0, 0x017F, 0x0391, 0x3131, 0xAC00, 0x3105,
                              0x3041, 0x30FE, 0x4E00, 0x9FA5, 0xF900, 0xFF21, 0xFF5A};
  for (char16_t ch : letters)
    EXPECT_TRUE(CharIsLetter(ch)) << std::hex << (int)ch;
  const char16_t others[] = {u'0', u' ', u'@', 0x00BF, 0x0180, 0x3040, 0x9FA6, 0xFF3B, 0xFF5B};
  for (char16_t ch : others)
    EXPECT_FALSE(CharIsLetter(ch)) << std::hex << (int)ch;
  // Checks the seams of the sorted table: U+FF64 and U+FF65 touch but belong to classes 14 and 15,
  // while U+007F and U+20B6 lie in gaps and give -1.
  const struct {
    char16_t ch;
    int32_t cls;
  } classes[] = {{0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x007F, -1}, {0x00A1, 2},
                 {0x20B5, 4},  {0x20B6, -1}, {0x3105, 9},  {0xFF64, 14}, {0xFF65, 15},
                 {0xFFE6, 16}, {0xFFFF, -1}};
  for (const auto &c : classes)
    EXPECT_EQ(GmChatTextClass(c.ch), c.cls) << std::hex << (int)c.ch;
}

TEST(GmTerritory, RegionsAndDistrictLanguages) {
  struct Case {
    uint32_t a;
    int32_t b;
    bool same;
  };
  // Equal numbers are not enough, since 7 with 7 is expected to fail, and 5 matches itself but not
  // 6. The second value is signed because negative ones are passed as well.
  const Case cases[] = {{0, 4, true},  {1, 3, true},  {5, 5, true},   {5, 6, false},
                        {0, 5, false}, {7, 7, false}, {0, -2, true},  {5, -2, false},
                        {6, -2, false}, {2, 7, false}, {2, -1, false}};
  for (const Case &c : cases)
    EXPECT_EQ(GmTerritorySameRegion(c.a, c.b), c.same) << c.a << " " << c.b;
  uint32_t n;
  GmDistrictLanguageList(2, &n);
  EXPECT_EQ(n, 7u);
  // An accepted language is expected back as itself and a refused one as 0; language 3 is refused
  // for district 0.
  EXPECT_EQ(GmDistrictLanguageValid(2, 9), 9u);
  EXPECT_EQ(GmDistrictLanguageValid(2, 1), 0u);
  EXPECT_EQ(GmDistrictLanguageValid(0, 3), 0u);
  GmDistrictLanguageList(4, &n);
  EXPECT_EQ(n, 1u);
}

}  // namespace
