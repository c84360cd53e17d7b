#include "base/os/osstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(OsStr, ConvertsBothWays) {
  struct Case {
    std::u16string wide;
    std::string narrow;
  } cases[] = {
      {u"", ""},
      {u"plain ASCII", "plain ASCII"},
      {u"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9"},
      {u"\u20ac\u4e2d", "\xe2\x82\xac\xe4\xb8\xad"},
      {u"\U0001F600!", "\xf0\x9f\x98\x80!"},  // a surrogate pair is one character
      {u"\u07ff\u0800\uffff", "\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
  };
  for (const Case &c : cases) {
    char narrow[64];
    EXPECT_EQ(StrToAnsi(narrow, c.wide.c_str(), sizeof(narrow)), c.narrow.size());
    EXPECT_EQ(std::string(narrow), c.narrow);
    char16_t wide[64];
    EXPECT_EQ(StrToWide(wide, c.narrow.c_str(), 64), c.wide.size());
    EXPECT_EQ(std::u16string(wide), c.wide);
  }
}

TEST(OsStr, MalformedInputBecomesReplacementCharacters) {
  // Lone surrogates of either kind.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  char narrow[32];
  EXPECT_EQ(StrToAnsi(narrow, lone, sizeof(narrow)), 8u);
  EXPECT_EQ(std::string(narrow), "a\xef\xbf\xbd" "b\xef\xbf\xbd");

  struct Case {
    const char *narrow;
    std::u16string wide;
  } cases[] = {
      {"\xff" "a", u"\ufffda"},                  // never a lead byte
      {"\xc3", u"\ufffd"},                       // cut short by the terminator
      {"\xc3(", u"\ufffd("},                     // bad continuation byte is kept
      {"\xc0\xaf", u"\ufffd\ufffd"},             // overlong
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},   // encoded surrogate
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
  };
  for (const Case &c : cases) {
    char16_t wide[32];
    StrToWide(wide, c.narrow, 32);
    EXPECT_EQ(std::u16string(wide), c.wide) << c.narrow;
  }
}

TEST(OsStr, TruncatesWithoutSplittingCharacters) {
  char narrow[8];
  memset(narrow, 'x', sizeof(narrow));
  // One byte too small: destChars - 1 bytes, terminated.
  EXPECT_EQ(StrToAnsi(narrow, u"abcdefgh", 8), 7u);
  EXPECT_EQ(std::string(narrow), "abcdefg");
  // A two-byte character at the cut is left out whole.
  EXPECT_EQ(StrToAnsi(narrow, u"abcdef\u00e9", 8), 6u);
  EXPECT_EQ(std::string(narrow), "abcdef");
  EXPECT_EQ(StrToAnsi(narrow, u"abc", 0), 0u);
  EXPECT_EQ(narrow[0], 'a');  // 0 writes nothing
  EXPECT_EQ(StrToAnsi(narrow, nullptr, 8), 0u);
  EXPECT_EQ(narrow[0], 0);

  char16_t wide[4];
  EXPECT_EQ(StrToWide(wide, "abcd", 4), 3u);
  EXPECT_EQ(std::u16string(wide), u"abc");
  // A surrogate pair needs two units; only one is left after "ab".
  EXPECT_EQ(StrToWide(wide, "ab\xf0\x9f\x98\x80", 4), 2u);
  EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST(OsStrDeathTest, AssertsOnBadDestination) {
  char narrow[4];
  char16_t wide[4];
  EXPECT_EXIT(StrToAnsi(narrow, u"a", (unsigned)-1), testing::ExitedWithCode(1),
              "destChars != \\(unsigned\\)-1");
  EXPECT_EXIT(StrToAnsi(nullptr, u"a", 4), testing::ExitedWithCode(1), "dest != NULL");
  EXPECT_EXIT(StrToWide(wide, "a", (unsigned)-1), testing::ExitedWithCode(1),
              "destChars != \\(unsigned\\)-1");
  EXPECT_EXIT(StrToWide(nullptr, "a", 4), testing::ExitedWithCode(1), "dest != NULL");
}
