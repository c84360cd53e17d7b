/*
 * Pins down the string functions of str.h mostly with tables of cases: each row holds an input, a
 * limit and the expected result, and a loop runs it through the wide form and, in many tests, the
 * narrow one. Buffers are filled with a marker first, so a write beyond the allowed size shows up
 * as a changed element. Expected UTF-8 comes from Python's codec where it is available, while hash
 * values are fixed constants. The tokenizer tests drive a cursor through the whole text to check
 * where each call leaves it.
 */
#include "base/rtl/str.h"
#include "testing/python.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/rtl/array.h"

namespace {

using std::u16string;

// A buffer filled with a marker so that writes past the allowed size show.
constexpr char16_t MARK = 0x7E7E;

// Takes an explicit length, so the comparison covers exactly the units a function reported and
// does not depend on the terminator.
u16string Upto(const char16_t *s, size_t n) { return u16string(s, n); }

TEST(StrCopy, TruncatesAndTerminatesWithinDstChars) {
  struct Case {
    const char16_t *src;
    uint32_t dstChars;
    const char16_t *expect;  // null: nothing written
    uint32_t copied;
  };
  const Case cases[] = {
      {u"hello", 0, nullptr, 0},  {u"hello", 1, u"", 0},        {u"hello", 3, u"he", 2},
      {u"hello", 5, u"hell", 4},  {u"hello", 6, u"hello", 5},   {u"hello", 9, u"hello", 5},
      {u"", 4, u"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "dstChars " << c.dstChars);
    // The elements the call may touch, terminator included. With a null expect this is 0, and the
    // check below requires all ten markers to survive.
    size_t used = c.expect ? StrLen(c.expect) + 1 : 0;
    auto check = [&](const char16_t *buf) {
      if (c.expect) {
        EXPECT_EQ(u16string(c.expect), u16string(buf));
      }
      for (size_t i = used; i < 10; ++i)
        EXPECT_EQ(MARK, buf[i]) << "index " << i;
    };
    char16_t buf[10];
    std::fill(buf, buf + 10, MARK);
    EXPECT_EQ(c.copied, StrCopyLen(buf, c.src, c.dstChars));
    check(buf);
    std::fill(buf, buf + 10, MARK);
    StrCopy(buf, c.src, c.dstChars);
    check(buf);

    char narrow[10];
    memset(narrow, '~', sizeof(narrow));
    // Unit-by-unit narrowing is enough here because the sources in the table are ASCII.
    std::string srcA(c.src, c.src + StrLen(c.src));
    StrCopyA(narrow, srcA.c_str(), c.dstChars);
    if (c.expect) {
      EXPECT_EQ(std::string(c.expect, c.expect + StrLen(c.expect)), std::string(narrow));
    }
    for (size_t i = used; i < 10; ++i)
      EXPECT_EQ('~', narrow[i]) << "index " << i;
  }
}

TEST(StrCat, AppendsWhileRoomRemains) {
  struct Case {
    const char *dst;  // initial contents of an 8-character buffer, unterminated when 8 long
    const char *src;
    uint32_t dstChars;
    const char *expect;
  };
  const Case cases[] = {
      {"ab", "cd", 8, "abcd"},
      {"ab", "cdefghij", 8, "abcdefg"},
      {"abcdef", "xyz", 4, "abc"},    // no terminator within 3: terminated at 3
      {"abcdefgh", "xyz", 8, "abcdefg"},
      {"", "xyz", 3, "xy"},
      {"ab", "", 8, "ab"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dst << " + " << c.src << " in " << c.dstChars);
    // One element more than the 8 the functions are told about; the ninth must keep its marker.
    char16_t wide[9];
    char narrow[9];
    std::fill(wide, wide + 9, MARK);
    memset(narrow, '~', sizeof(narrow));
    // The <= copies the terminator as well, but the loop stops at 8. A text of 8 characters
    // therefore fills the buffer without one, which is the unterminated case in the table.
    for (size_t i = 0; i <= strlen(c.dst) && i < 8; ++i) {
      wide[i] = (char16_t)c.dst[i];
      narrow[i] = c.dst[i];
    }
    std::u16string src(c.src, c.src + strlen(c.src));
    StrCat(wide, src.c_str(), c.dstChars);
    StrCatA(narrow, c.src, c.dstChars);
    EXPECT_EQ(std::string(c.expect), std::string(narrow));
    EXPECT_EQ(u16string(c.expect, c.expect + strlen(c.expect)), u16string(wide));
    EXPECT_EQ(MARK, wide[8]);
  }

  char16_t untouched[2] = {u'x', MARK};
  StrCat(untouched, u"abc", 0);
  EXPECT_EQ(u'x', untouched[0]);
  EXPECT_EQ(MARK, untouched[1]);
}

TEST(StrLength, CountsCharactersAndBytes) {
  EXPECT_EQ(0u, StrLen(u""));
  EXPECT_EQ(3u, StrLen(u"a\u20ACc"));
  // Three units and the terminator, two bytes each; U+20AC is a single unit.
  EXPECT_EQ(8u, StrBytes(u"a\u20ACc"));
  EXPECT_EQ(2u, StrBytes(u""));
  EXPECT_EQ(4u, StrLenA("abcd"));
  EXPECT_EQ(5u, StrBytesA("abcd"));
}

TEST(StrDup, CopiesIntoItsOwnBlock) {
  const char16_t src[] = u"dup\u00E9";
  char16_t *copy = StrDup(src);
  ASSERT_NE(src, copy);
  EXPECT_EQ(u16string(src), u16string(copy));
  // The block has to hold the terminator too: 5 units, 10 bytes. The heap may report more than was
  // asked for, hence GE.
  EXPECT_GE(MemSize(copy), sizeof(src));
  MemFree(copy);

  // Even an empty string gets a block of its own that has to be freed.
  char *copyA = StrDupA("");
  EXPECT_STREQ("", copyA);
  MemFree(copyA);
}

TEST(StrLower, FoldsOnlyAsciiCapitalsWithinTheLimit) {
  char16_t s[] = u"AbC\u00C4Z[";
  StrLower(s, 3);  // at most 2 characters
  EXPECT_EQ(u"abC\u00C4Z[", u16string(s));
  StrLower(s, STR_ALL);
  EXPECT_EQ(u"abc\u00C4z[", u16string(s));

  char16_t dst[8];
  std::fill(dst, dst + 8, MARK);
  char16_t *term = StrCopyLower(dst, u"HeLLO\u00C4", 5);
  EXPECT_EQ(u"hell", u16string(dst));
  EXPECT_EQ(dst + 4, term);
  // Four characters and the terminator fill indexes 0 to 4, so index 5 is the first that must stay
  // untouched.
  EXPECT_EQ(MARK, dst[5]);
  term = StrCopyLower(dst, u"XY", 8);
  EXPECT_EQ(u"xy", u16string(dst));
  EXPECT_EQ(dst + 2, term);
  EXPECT_EQ(dst, StrCopyLower(dst, u"XY", 0));
  // The x is left over from the previous call, which shows that dstChars 0 wrote nothing.
  EXPECT_EQ(u'x', dst[0]);
}

TEST(StrCmp, OrdersByCharacterWithinTheCount) {
  struct Case {
    const char16_t *a, *b;
    uint32_t chars;
    int cmp, cmpI;
  };
  // The row with '[' is where the two orders part: '[' is above 'A', but below the 'a' that 'A'
  // folds to.
  const Case cases[] = {
      {u"abc", u"abc", STR_ALL, 0, 0},
      {u"abc", u"abd", STR_ALL, -1, -1},
      {u"abd", u"abc", STR_ALL, 1, 1},
      {u"abc", u"abd", 2, 0, 0},
      {u"abc", u"xyz", 0, 0, 0},
      {u"ab", u"abc", STR_ALL, -1, -1},
      {u"abc", u"ab", STR_ALL, 1, 1},
      {u"abc", u"ABC", STR_ALL, 1, 0},
      {u"\u0080", u"A", STR_ALL, 1, 1},       // wide characters are unsigned
      {u"\u00C4", u"\u00E4", STR_ALL, -1, -1},  // only A-Z fold
      {u"[", u"A", STR_ALL, 1, -1},             // folding goes to lower case
      {u"\xFFFF", u"a", STR_ALL, 1, 1},
  };
  for (const Case &c : cases) {
    // Narrow copies for the failure message only; units above 0xFF lose their high byte here
    // without affecting the comparisons.
    std::string a8(c.a, c.a + StrLen(c.a)), b8(c.b, c.b + StrLen(c.b));
    SCOPED_TRACE(a8 + " vs " + b8);
    EXPECT_EQ(c.cmp, StrCmp(c.a, c.b, c.chars));
    EXPECT_EQ(c.cmpI, StrCmpI(c.a, c.b, c.chars));
  }

  // Narrow bytes compare signed.
  EXPECT_EQ(-1, StrCmpA("\x80", "A"));
  // As a signed byte 0x80 is -128, below the 65 of 'A'; the wide row for U+0080 expects the
  // opposite order.
  EXPECT_EQ(1, StrCmpA("A", "\x80"));
  EXPECT_EQ(-1, StrCmpIA("\xC4", "a"));
  EXPECT_EQ(0, StrCmpIA("HeLLo", "hEllO"));
  EXPECT_EQ(-1, StrCmpIA("[", "A"));
  // The limit ends the comparison just before the characters that differ.
  EXPECT_EQ(0, StrCmpA("abcX", "abcY", 3));
}

TEST(StrSearch, FindsCharactersAndSubstrings) {
  const char16_t *s = u"path/to/file.ext";
  EXPECT_EQ(s + 4, StrChr(s, u'/'));
  // The slash is at index 4. A limit of 4 looks at indexes 0 to 3 and misses it, while the limit
  // of 5 on the next line just reaches it.
  EXPECT_EQ(nullptr, StrChr(s, u'/', 4));
  EXPECT_EQ(s + 4, StrChr(s, u'/', 5));
  // The text has 16 characters, so index 16 is its terminator.
  EXPECT_EQ(s + 16, StrChr(s, 0));
  EXPECT_EQ(nullptr, StrChr(s, u'q'));
  EXPECT_EQ(s + 7, StrRChr(s, u'/'));
  EXPECT_EQ(nullptr, StrRChr(u"", u'a'));
  EXPECT_EQ(nullptr, StrRChr(s, u'q'));
  EXPECT_EQ(s + 8, StrStr(s, u"file"));
  EXPECT_EQ(s, StrStr(s, u""));
  EXPECT_EQ(nullptr, StrStr(s, u"File"));
  EXPECT_EQ(s + 8, StrStrI(s, u"FILE.EXT"));
  // The text runs out in the middle of a match, so its terminator has to count as a mismatch.
  EXPECT_EQ(nullptr, StrStr(u"fil", u"file"));
  const char16_t *aab = u"aab";
  // The attempt at index 0 matches one character and then fails; the search has to resume at index
  // 1, not after the characters already compared.
  EXPECT_EQ(aab + 1, StrStr(aab, u"ab"));

  const char *n = "one,two,three";
  EXPECT_EQ(n + 3, StrChrA(n, ','));
  EXPECT_EQ(n + 7, StrRChrA(n, ','));
  EXPECT_EQ(n + 8, StrStrA(n, "three"));
  EXPECT_EQ(n + 4, StrStrIA(n, "TWO"));
  EXPECT_EQ(n, StrStrIA(n, ""));
  EXPECT_EQ(nullptr, StrStrIA(n, "four"));
}

TEST(StrHash, MatchesTheTableValues) {
  EXPECT_EQ(0x34EA71C8u, StrHash(u"abc"));
  // The insensitive hash folds to capitals, so it equals the plain hash of "ABC" and not that of
  // "abc".
  EXPECT_EQ(0x34EA7428u, StrHashI(u"abc"));
  EXPECT_EQ(0x34EA7428u, StrHashI(u"ABC"));
  EXPECT_EQ(0x34EA7428u, StrHash(u"ABC"));
  EXPECT_EQ(0xE4821533u, StrHash(u"The quick brown fox"));
  EXPECT_EQ(0x325D1EAEu, StrHash(u""));
  EXPECT_EQ(StrHash(u"abc"), StrHash(u"abcdef", 3));
  // A limit of 0 hashes nothing and gives the same value as the empty string.
  EXPECT_EQ(0x325D1EAEu, StrHash(u"abc", 0));
  // Wide characters are unsigned, narrow bytes sign-extended.
  EXPECT_EQ(0x5FCFF28Cu, StrHash(u"\u0080\u00FFz"));
  // The same three codes as in the wide line above, but 0x80 and 0xFF enter as 0xFFFFFF80 and
  // 0xFFFFFFFF, so the results differ. For ASCII text both forms agree, as the next line shows.
  EXPECT_EQ(0x73E5F28Cu, StrHashA("\x80\xFFz"));
  EXPECT_EQ(0x34EA71C8u, StrHashA("abc"));
  EXPECT_EQ(StrHashA("abc"), StrHashA("abcdef", 3));
  // Only a-z fold.
  EXPECT_NE(StrHashI(u"\u00E4"), StrHashI(u"\u00C4"));
  // '{' comes directly after 'z', so this catches a folding range that is one too long.
  EXPECT_EQ(StrHash(u"{"), StrHashI(u"{"));
}

TEST(StrToInt, FollowsTheCLibraryRules) {
  struct Case {
    const char *text;
    int base;
    int32_t asInt;
    uint32_t asUnsigned;
    int consumed;
  };
  // Signed and unsigned results part beyond 2^31: "-2147483649" clamps to INT32_MIN as a signed
  // number but wraps to 2^32 - 2147483649 = 2147483647 as an unsigned one. "019" with base 0 is
  // octal and stops at the 9, so two characters are consumed. Bases 1 and 37 are rejected with
  // nothing consumed.
  const Case cases[] = {
      {"  42xyz", 10, 42, 42, 4},
      {"\t-17", 10, -17, (uint32_t)-17, 4},
      {"+8", 10, 8, 8, 2},
      {"0x1A", 0, 26, 26, 4},
      {"0X1a", 16, 26, 26, 4},
      {"1a", 16, 26, 26, 2},
      {"017", 0, 15, 15, 3},
      {"019", 0, 1, 1, 2},
      {"0x", 0, 0, 0, 1},
      {"0xg", 16, 0, 0, 1},
      {"zz", 36, 1295, 1295, 2},
      {"101", 2, 5, 5, 3},
      {"2147483647", 10, INT32_MAX, 2147483647u, 10},
      {"2147483648", 10, INT32_MAX, 2147483648u, 10},
      {"-2147483648", 10, INT32_MIN, 2147483648u, 11},
      {"-2147483649", 10, INT32_MIN, 2147483647u, 11},
      {"4294967295", 10, INT32_MAX, 0xFFFFFFFFu, 10},
      {"4294967296", 10, INT32_MAX, 0xFFFFFFFFu, 10},
      {"99999999999999999999999", 10, INT32_MAX, 0xFFFFFFFFu, 23},
      {"-1", 10, -1, 0xFFFFFFFFu, 2},
      {"abc", 10, 0, 0, 0},
      {"  -", 10, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"12", 1, 0, 0, 0},
      {"12", 37, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" base " << c.base);
    const char *end = nullptr;
    EXPECT_EQ(c.asInt, StrToIntA(c.text, &end, c.base));
    // Checked after every call, because the parse position has to be the same whether the value
    // was converted, clamped or rejected.
    EXPECT_EQ(c.consumed, end - c.text);
    EXPECT_EQ(c.asUnsigned, StrToUnsignedA(c.text, &end, c.base));
    EXPECT_EQ(c.consumed, end - c.text);

    u16string wide(c.text, c.text + strlen(c.text));
    const char16_t *wend = nullptr;
    EXPECT_EQ(c.asInt, StrToInt(wide.c_str(), &wend, c.base));
    EXPECT_EQ(c.consumed, wend - wide.c_str());
    EXPECT_EQ(c.asUnsigned, StrToUnsigned(wide.c_str(), &wend, c.base));
    EXPECT_EQ(c.consumed, wend - wide.c_str());
  }
  // The end pointer is optional; a wide digit lookalike stops the number.
  EXPECT_EQ(12, StrToInt(u"12\uFF13", nullptr, 10));
  // Base 0 without a prefix means decimal.
  EXPECT_EQ(7u, StrToUnsigned(u"7", nullptr, 0));
}

TEST(StrToFloat, ParsesAsDoubleAndNarrows) {
  struct Case {
    const char16_t *text;
    float value;
    int consumed;
  };
  // The consumed counts include leading white space, except where nothing parses: then the end
  // goes back to the start, so "  " expects 0 and not 2.
  const Case cases[] = {
      {u"  1.5e3x", 1500.0f, 7},
      {u"-0.25", -0.25f, 5},
      {u"0.1", (float)0.1, 3},
      {u"3.25\u00E9", 3.25f, 4},
      {u".5.", 0.5f, 2},
      {u"abc", 0.0f, 0},
      {u"  ", 0.0f, 0},
      {u"0x10", 16.0f, 4},
  };
  for (const Case &c : cases) {
    const char16_t *end = nullptr;
    // A failing row is identified by its consumed count, as the wide text is not printed here.
    EXPECT_EQ(c.value, StrToFloat(c.text, &end)) << c.consumed;
    EXPECT_EQ(c.consumed, end - c.text);
  }
  // Double first, then float: this text is a hair above the midpoint
  // between 1 and the next float, so a direct float parse would round up;
  // its nearest double is the midpoint itself, which rounds to even.
  EXPECT_EQ(1.0f, StrToFloat(u"1.00000005960464477539062500001", nullptr));
  // This text lies far enough above the midpoint for its nearest double to be above it too, so
  // narrowing rounds up to the next float.
  EXPECT_EQ(1.0f + 0x1p-23f, StrToFloat(u"1.0000000596046451", nullptr));

  // A number longer than any stack buffer still parses whole.
  u16string longText = u"0." + u16string(299, u'0') + u"1e300;";
  const char16_t *end = nullptr;
  // The fraction is 10^-300 and the exponent brings it back to 1. The number is 306 characters
  // long, more than the 256-byte local buffer in StrToFloat, so it takes the heap path.
  EXPECT_EQ(1.0f, StrToFloat(longText.c_str(), &end));
  EXPECT_EQ(u';', *end);
}

// The calls field counts the last call as well, the one that found no token.
struct TokenRun {
  std::vector<u16string> tokens;
  int calls = 0;
};

// Collects tokens until StrTokenize returns false. dstChars must be 1 to 64: buf has 64 elements,
// and it is read back as terminated text.
TokenRun Tokens(const char16_t *text, const char16_t *delimiters, uint32_t dstChars = 64) {
  TokenRun run;
  const char16_t *cursor = text;
  char16_t buf[64];
  // The cap ends the loop even if the cursor stops advancing; the call count then fails the test
  // instead of hanging it.
  while (run.calls < 20) {
    ++run.calls;
    if (!StrTokenize(&cursor, buf, dstChars, delimiters))
      break;
    run.tokens.push_back(buf);
  }
  return run;
}

TEST(StrTokenize, SplitsAndHonoursQuotes) {
  struct Case {
    const char16_t *text;
    const char16_t *delimiters;
    uint32_t dstChars;
    std::vector<u16string> tokens;
  };
  // Empty fields between plain delimiters vanish, so "a,b,,c," has three tokens, while an empty
  // pair of quotes does produce one. When the quote is missing from the delimiter set it is an
  // ordinary character and stays in the token.
  const Case cases[] = {
      {u"  \"a b\" c", u" \"", 64, {u"a b", u"c"}},
      {u"a,b,,c,", u",", 64, {u"a", u"b", u"c"}},
      {u"x \"\" y", u" \"", 64, {u"x", u"", u"y"}},
      {u"\"a b\" c", u" ", 64, {u"\"a", u"b\"", u"c"}},  // quotes act only as delimiters
      {u"\"open to the end", u" \"", 64, {u"open to the end"}},
      {u"ab\"c d\"", u" \"", 64, {u"ab", u"c d"}},
      {u"   ", u" ", 64, {}},
      {u"", u" ", 64, {}},
      {u"abcdef gh", u" ", 4, {u"abc", u"gh"}},  // cut, but the cursor passes the whole token
  };
  for (const Case &c : cases) {
    std::string trace(c.text, c.text + StrLen(c.text));
    SCOPED_TRACE(trace);
    TokenRun run = Tokens(c.text, c.delimiters, c.dstChars);
    EXPECT_EQ(c.tokens, run.tokens);
    // One call for each token and one that returns false, so trailing delimiters must not produce
    // an extra token.
    EXPECT_EQ(c.tokens.size() + 1, (size_t)run.calls);
  }

  // dstChars 0 writes nothing but still walks the token.
  const char16_t *cursor = u" word rest";
  char16_t none = MARK;
  EXPECT_TRUE(StrTokenize(&cursor, &none, 0, u" "));
  EXPECT_EQ(MARK, none);
  // The cursor rests on the delimiter after the token, which the next call would skip.
  EXPECT_EQ(u16string(u" rest"), u16string(cursor));
}

TEST(StrTokenize, IntoCharacterArray) {
  const char16_t *cursor = u"  \"a b\" c";
  TArray<char16_t> token;
  ASSERT_TRUE(StrTokenizeArray(&cursor, &token, u" \""));
  // Three characters and the terminator: the array's count includes it.
  EXPECT_EQ(4u, token.Count());
  EXPECT_EQ(u"a b", u16string(token.Ptr()));

  // A fresh array for each call, because StrTokenizeArray asserts that its destination is empty.
  TArray<char16_t> second;
  ASSERT_TRUE(StrTokenizeArray(&cursor, &second, u" \""));
  EXPECT_EQ(u"c", u16string(second.Ptr()));
  EXPECT_EQ(2u, second.Count());

  TArray<char16_t> last;
  EXPECT_FALSE(StrTokenizeArray(&cursor, &last, u" \""));
  // Even without a token the array holds a terminator, so its contents can be read as an empty
  // string. ASSERT_EQ guards the element access below.
  ASSERT_EQ(1u, last.Count());
  EXPECT_EQ(0, last[0]);

  // Far longer than the fixed buffers used above; the array has to be sized from the token itself.
  u16string longToken(500, u'x');
  const char16_t *longCursor = longToken.c_str();
  TArray<char16_t> big;
  ASSERT_TRUE(StrTokenizeArray(&longCursor, &big, u" "));
  EXPECT_EQ(longToken, u16string(big.Ptr()));
}

// The assertion ends the child process with code 1, and its message quotes the failed condition.
// The parentheses are escaped because the expected text is a regular expression.
TEST(StrTokenizeDeathTest, ArrayMustStartEmpty) {
  EXPECT_EXIT(
      {
        TArray<char16_t> used;
        used.Add(u'x');
        const char16_t *cursor = u"a";
        StrTokenizeArray(&cursor, &used, u" ");
      },
      testing::ExitedWithCode(1), "!destArray->Count\\(\\)");
}

// The reference encoder: Python's codecs.
std::string PythonUtf8(const u16string &text) {
  // The units travel as decimal numbers on standard input and the bytes come back as hex, so no
  // text encoding along the way can alter them. Python's codec refuses surrogates, so the text
  // must not contain any.
  std::string units;
  for (char16_t c : text)
    units += std::to_string((unsigned)c) + " ";
  std::vector<std::string> lines = PythonRun(
      "import sys\n"
      "s = ''.join(chr(int(x)) for x in sys.stdin.read().split())\n"
      "print(s.encode('utf-8').hex())\n",
      units);
  // An empty result signals that the script failed, which is why the caller asserts that it is not
  // empty and uses no empty text.
  if (lines.size() != 1)
    return "";
  std::vector<uint8_t> bytes = FromHex(lines[0]);
  return std::string(bytes.begin(), bytes.end());
}

TEST(StrUtf8, AgreesWithPythonOnBmpText) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no " << PYTHON;
  // The samples sit on the borders between encoded lengths: U+007F and U+0080, U+07FF and U+0800,
  // then the units on either side of the surrogates and the largest one.
  const u16string texts[] = {
      u"plain ASCII ~\u007F",
      u"\u0080\u00E9\u07FF",
      u"\u0800\u20AC\uD7FF\uE000\uFFFD\uFFFF",
      u"mixed \u00C4pfel \u4E2D\u6587 \u0416",
  };
  for (const u16string &text : texts) {
    std::string expect = PythonUtf8(text);
    ASSERT_FALSE(expect.empty());
    char buf[128];
    uint32_t n = StrToUtf8(buf, text.c_str(), sizeof(buf));
    EXPECT_EQ(expect, std::string(buf, n));
    // StrUtf8Bytes counts the terminator, while the length returned by StrToUtf8 does not.
    EXPECT_EQ(expect.size() + 1, StrUtf8Bytes(text.c_str()));
    EXPECT_EQ(0, buf[n]);

    char16_t back[64];
    uint32_t chars = StrFromUtf8(back, expect.c_str(), 64);
    // The way back has to restore the original units, so both directions are checked against the
    // same reference bytes.
    EXPECT_EQ(text, u16string(back, chars));
    EXPECT_EQ(0, back[chars]);
  }
}

TEST(StrUtf8, EncodesOnlyWhatFitsWithTheTerminator) {
  struct Case {
    const char16_t *src;
    uint32_t dstBytes;
    const char *expect;
  };
  // A character is written whole or not at all. In the third row U+00E9 would need 1 + 2 + 1 = 4
  // bytes, so a limit of 3 stops after the a, while 4 is an exact fit.
  const Case cases[] = {
      {u"\u20AC", 3, ""},
      {u"\u20AC", 4, "\xE2\x82\xAC"},
      {u"a\u00E9b", 3, "a"},
      {u"a\u00E9b", 4, "a\xC3\xA9"},
      {u"abc", 1, ""},
  };
  for (const Case &c : cases) {
    char buf[8];
    memset(buf, '~', sizeof(buf));
    uint32_t n = StrToUtf8(buf, c.src, c.dstBytes);
    EXPECT_EQ(strlen(c.expect), n);
    EXPECT_STREQ(c.expect, buf);
    // The first byte beyond the limit; dstBytes must stay below 8 for this index to be valid.
    EXPECT_EQ('~', buf[c.dstBytes]);
  }
  char untouched = '~';
  EXPECT_EQ(0u, StrToUtf8(&untouched, u"abc", 0));
  EXPECT_EQ('~', untouched);

  EXPECT_EQ(1u, StrUtf8Bytes(u"abc", 0));
  // The limit counts units, not bytes: a takes 1 byte, U+00E9 takes 2, and the terminator makes 4.
  EXPECT_EQ(4u, StrUtf8Bytes(u"a\u00E9\u20AC", 2));
  EXPECT_EQ(7u, StrUtf8Bytes(u"a\u00E9\u20AC"));
}

TEST(StrUtf8, DecodesBrokenInputWithoutOverrunning) {
  struct Case {
    const char *src;
    uint32_t dstChars;
    u16string expect;
  };
  // In the first row C3 supplies the bits 3, and the 41 is swallowed without adding any, so U+0003
  // results. The third literal is split because a b directly after \xBF would be read as another
  // hex digit.
  const Case cases[] = {
      {"\xC3\x41", 8, u"\u0003"},          // broken continuation swallowed
      {"\xE2\x41\x82z", 8, u"\u0082z"},
      {"a\x80\xBF" "b", 8, u"ab"},         // stray continuation bytes skipped
      {"\xF0\x9F\x98\x80!", 8, u"!"},      // four-byte forms are not decoded
      {"ab\xE2\x82", 8, u"ab"},            // cut short by the terminator
      {"ab\xC3", 8, u"ab"},
      {"abcdef", 4, u"abc"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 2, u"\u20AC"},
      {"abc", 1, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.src);
    char16_t buf[9];
    std::fill(buf, buf + 9, MARK);
    uint32_t n = StrFromUtf8(buf, c.src, c.dstChars);
    EXPECT_EQ(c.expect, Upto(buf, n));
    EXPECT_EQ(0, buf[n]);
    // The element just past the limit. Limits go up to 8, hence the nine elements.
    EXPECT_EQ(MARK, buf[c.dstChars]);
  }
  char16_t untouched = MARK;
  EXPECT_EQ(0u, StrFromUtf8(&untouched, "abc", 0));
  EXPECT_EQ(MARK, untouched);
}

TEST(StrChar, LowerLatin1AndHexDigit) {
  // Each accepted range is tested at its first and last character and just outside, where the
  // character has to come back unchanged.
  const std::pair<char16_t, char16_t> lower[] = {
      {u'A', u'a'},   {u'Z', u'z'},     {u'a', u'a'},     {u'[', u'['},   {u'@', u'@'},
      {0xC0, 0xE0},   {0xD6, 0xF6},     {0xD7, 0xD7},     {0xD8, 0xD8},   {0xD9, 0xF9},
      {0xDD, 0xFD},   {0xDE, 0xDE},     {0xDF, 0xDF},     {0xBF, 0xBF},   {0x100, 0x100},
  };
  for (auto [in, out] : lower)
    EXPECT_EQ(out, CharToLowerLatin1(in)) << std::hex << (unsigned)in;

  std::string digits;
  for (uint32_t n = 0; n < 16; ++n)
    digits += HexDigit(n);
  EXPECT_EQ("0123456789ABCDEF", digits);
  // Only the low four bits select the digit: 0x1A gives 10, which is A.
  EXPECT_EQ('A', HexDigit(0x1A));
  EXPECT_EQ('F', HexDigit(0xFFFFFFFF));
}

}  // namespace
