/*
 * Exercises the printf engine through its public entry points, narrow and wide. Where the rules
 * match the C library, snprintf supplies the expected text; where they differ, as with text
 * widths, pointers and %n, the expected strings are written out. Most checks go through Narrow and
 * Wide, which format into a local buffer and also confirm that the returned length agrees with the
 * terminator. The last tests call the bounded and the array functions directly to check
 * truncation, untouched memory and element counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/rtl/array.h"
#include "base/rtl/str.h"

namespace {

using std::u16string;

std::string Narrow(const char *format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  uint32_t n = StrPrintfVA(buf, sizeof(buf), format, args);
  va_end(args);
  // Besides checking the return value, this means the helper suits only text without embedded
  // zeros. Output beyond 511 characters would come back cut.
  EXPECT_EQ(strlen(buf), n);
  return std::string(buf, n);
}

u16string Wide(const char16_t *format, ...) {
  char16_t buf[512];
  va_list args;
  va_start(args, format);
  uint32_t n = StrPrintfV(buf, 512, format, args);
  va_end(args);
  EXPECT_EQ(StrLen(buf), n);
  return u16string(buf, n);
}

// Copies char by char without decoding UTF-8, so it fits ASCII formats and expectations only.
u16string Widen(const std::string &s) { return u16string(s.begin(), s.end()); }

// Where the C library's rules and ours agree, the C library is the reference.
TEST(StrPrintf, IntegersAgreeWithTheCLibrary) {
  const char *formats[] = {
      "%d",   "%i",    "%5d",   "%-5d|", "%05d",  "%+d",   "% d",    "%+ 3d", "%.3d",  "%.0d",
      "%8.3d", "%-+8.3d|", "%u",  "%x",    "%X",   "%#x",   "%#X",    "%08x",  "%#08x", "%#.0x",
      "%o",   "%#o",   "%#.0o", "%04x",  "%02u",  "%03u",  "%-#10x|", "%0-6d|", "%02i",
  };
  // Zero brings out the empty "%.0d" and the missing "0x" prefix, and INT32_MIN the negation that
  // does not fit in 32 bits.
  const int values[] = {0, 1, -1, 7, 42, -42, 255, 0x1234, 0xDEAD, INT32_MIN, INT32_MAX};
  for (const char *format : formats) {
    for (int v : values) {
      char expect[64];
      snprintf(expect, sizeof(expect), format, v);
      EXPECT_EQ(std::string(expect), Narrow(format, v)) << format << " of " << v;
      u16string wideFormat = Widen(format);
      EXPECT_EQ(Widen(expect), Wide(wideFormat.c_str(), v)) << format << " of " << v;
    }
  }
}

TEST(StrPrintf, FloatsAgreeWithTheCLibrary) {
  const char *formats[] = {
      "%f",     "%.2f", "%0.6f", "%.0f", "%0.f",  "%3.2f",  "%.1f",  "%e",   "%.3E",  "%g",
      "%G",     "%#g",  "%#.0f", "%+f",  "% .2f", "%010.3f", "%-10.2f|", "%012e", "%a", "%.2a",
      "%020.3f", "%+012.1f", "%12g",
  };
  // -0.0 must keep its sign, 2.5 and 3.5 are ties for "%.0f", and the infinities check that
  // "%020.3f" pads with spaces. 1e300 under "%f" takes 308 characters, which still fits the
  // 512-character buffers.
  const double values[] = {0.0, -0.0, 1.5, -2.25, 0.125, 1e10, 1e-5, 123456789.125, 2.5, 3.5,
                           1e300, INFINITY, -INFINITY};
  for (const char *format : formats) {
    for (double v : values) {
      char expect[512];
      snprintf(expect, sizeof(expect), format, v);
      EXPECT_EQ(std::string(expect), Narrow(format, v)) << format << " of " << v;
      u16string wideFormat = Widen(format);
      EXPECT_EQ(Widen(expect), Wide(wideFormat.c_str(), v)) << format << " of " << v;
    }
  }
  // The sign of a NaN may or may not be printed, so just the last three characters are compared.
  EXPECT_EQ("nan", Narrow("%f", NAN).substr(Narrow("%f", NAN).size() - 3));
  EXPECT_EQ("       1.5", Narrow("%*.*f", 10, 1, 1.5));
  // "1.000000" has 8 characters, so a width of 308 leaves 300 spaces.
  EXPECT_EQ(std::string(300, ' ') + "1.000000", Narrow("%308f", 1.0));
}

TEST(StrPrintf, LengthModifiers) {
  EXPECT_EQ("18446744073709551615", Narrow("%I64u", UINT64_MAX));
  EXPECT_EQ("-9223372036854775808", Narrow("%I64d", INT64_MIN));
  EXPECT_EQ("-9223372036854775808", Narrow("%lld", INT64_MIN));
  EXPECT_EQ("123456789abcdef0", Narrow("%llx", 0x123456789ABCDEF0ull));
  EXPECT_EQ("4294967296 5", Narrow("%zu %Iu", (size_t)1 << 32, (size_t)5));
  // l is the program's 32-bit long: a 32-bit argument is read whole and
  // the next argument follows it.
  EXPECT_EQ("deadbeef 7", Narrow("%08lx %u", 0xDEADBEEFu, 7u));
  // Each value is cut to its size after promotion: 65535 as a signed short is -1, 257 keeps its
  // low byte 1, and 128 as a signed char is -128.
  EXPECT_EQ("-1 65535 1 -128", Narrow("%hd %hu %hhu %hhd", 65535, 65535, 257, 128));
  EXPECT_EQ("ffffffff", Narrow("%I32x", -1));
  EXPECT_EQ(u"18446744073709551615 -1", Wide(u"%I64u %d", UINT64_MAX, -1));
}

TEST(StrPrintf, TextFollowsTheFormatsWidth) {
  const char16_t *wide = u"w\u00E9\u20AC";
  const char *narrow = "n\xC3\xA9";
  EXPECT_EQ(u"[w\u00E9\u20AC] [n\u00E9]", Wide(u"[%s] [%S]", wide, narrow));
  EXPECT_EQ(u"[n\u00E9] [w\u00E9\u20AC]", Wide(u"[%hs] [%ls]", narrow, wide));
  EXPECT_EQ("[n\xC3\xA9] [w\xC3\xA9\xE2\x82\xAC]", Narrow("[%s] [%S]", narrow, wide));
  EXPECT_EQ("[n\xC3\xA9] [w\xC3\xA9\xE2\x82\xAC]", Narrow("[%hs] [%ls]", narrow, wide));
  EXPECT_EQ(u"x y \u00E9", Wide(u"%c %C %c", u'x', 'y', 0xE9));
  EXPECT_EQ("x y \xE2\x82\xAC", Narrow("%c %C %C", 'x', u'y', 0x20AC));

  // Width counts output units (bytes of narrow output), precision source units.
  EXPECT_EQ(u"  abc|ab   |", Wide(u"%5s|%-5.2s|", u"abc", u"abc"));
  // The precision stops the read after 12 characters, before "XYZ".
  EXPECT_EQ("GenuineIntel:6", Narrow("%.*s:%d", 12, "GenuineIntelXYZ", 6));
  // The space flag has no effect on text; the four leading spaces come from width 11 less the 7
  // characters.
  EXPECT_EQ("    1.2.3.4 - ok", Narrow("% 11S - ok", u"1.2.3.4"));
  // The same letter takes two bytes in narrow output but one unit in wide output, so widths 3 and
  // 2 both leave one space.
  EXPECT_EQ(" \xC3\xA9|", Narrow("%3S|", u"\u00E9"));
  EXPECT_EQ(u" \u00E9|", Wide(u"%2S|", "\xC3\xA9"));
  EXPECT_EQ("abc|", Narrow("%.*s|", -1, "abc"));
  EXPECT_EQ("ab   |", Narrow("%*s|", -5, "ab"));
  // The casts matter: a bare nullptr would not carry the pointer type the conversion reads.
  EXPECT_EQ("(null) (null)", Narrow("%s %S", (const char *)nullptr, (const char16_t *)nullptr));
  EXPECT_EQ(u"(null)", Wide(u"%s", (const char16_t *)nullptr));
}

TEST(StrPrintf, NarrowTextMeetsWideTextAsUtf8) {
  struct Case {
    const char *narrow;
    u16string wide;
  };
  const Case decode[] = {
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"caf\xE9!", u"caf\u00E9!"},               // not UTF-8: taken as Latin-1
      {"\xE2\x82\xAC\xE2\x82", u"\u20AC\u00E2\u0082"},  // cut sequence kept as bytes
      {"\xC0\xAF", u"\u00C0\u00AF"},             // overlong form refused
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
  };
  for (const Case &c : decode)
    EXPECT_EQ(c.wide, Wide(u"%S", c.narrow)) << c.narrow;

  // A precision never splits the source's sequences into something else.
  EXPECT_EQ(u"\u00C3", Wide(u"%.1S", "\xC3\xA9"));

  EXPECT_EQ("\xF0\x9F\x98\x80", Narrow("%S", u"\xD83D\xDE00"));
  // The literal is split because 'a' is a hexadecimal digit and would otherwise be swallowed by
  // the \x escape.
  EXPECT_EQ("\xED\xA0\xBD" "a", Narrow("%S", u"\xD83D" "a"));  // lone surrogate
}

TEST(StrPrintf, PointersPrintAtLeastEightDigits) {
  EXPECT_EQ("00001234", Narrow("%p", (void *)0x1234));
  EXPECT_EQ("00000000", Narrow("%p", (void *)nullptr));
  EXPECT_EQ("DEADBEEF", Narrow("%p", (void *)(uintptr_t)0xDEADBEEFu));
  if (sizeof(void *) > 4) {
    EXPECT_EQ("123456789A", Narrow("%p", (void *)(uintptr_t)0x123456789Aull));
  }
  // Width beyond the eight digits is filled with spaces on either side.
  EXPECT_EQ("  00001234|00001234  |", Narrow("%10p|%-10p|", (void *)0x1234, (void *)0x1234));
  EXPECT_EQ(u"0000ABCD", Wide(u"%p", (void *)0xABCD));
}

TEST(StrPrintf, PercentUnknownAndWritingConversions) {
  EXPECT_EQ("100% sure", Narrow("100%% sure"));
  EXPECT_EQ("y", Narrow("%y"));
  EXPECT_EQ("ab", Narrow("ab%"));
  int target = 99;
  // The pointer passed for %n must be skipped for the second %d to find the 2, and `target` must
  // keep its value.
  EXPECT_EQ("12", Narrow("%d%n%d", 1, &target, 2));
  EXPECT_EQ(99, target);
}

TEST(StrPrintf, TruncatesToCountAndTerminates) {
  struct Case {
    uint32_t count;
    const char *expect;  // null: nothing written
    uint32_t result;
  };
  // Count 6 is the edge: the six letters fit but the terminator does not, so one letter is given
  // up. Count 7 is the smallest that keeps the whole text.
  const Case cases[] = {
      {0, nullptr, 0}, {1, "", 0}, {4, "abc", 3}, {6, "abcde", 5}, {7, "abcdef", 6}, {12, "abcdef", 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    char narrow[16];
    // The filler makes stray writes visible. Everything past the terminator must still be '~'
    // afterwards, and with count 0 that means the whole buffer.
    memset(narrow, '~', sizeof(narrow));
    EXPECT_EQ(c.result, StrPrintfA(narrow, c.count, "%s", "abcdef"));
    size_t used = c.expect ? strlen(c.expect) + 1 : 0;
    if (c.expect) {
      EXPECT_STREQ(c.expect, narrow);
    }
    for (size_t i = used; i < sizeof(narrow); ++i)
      EXPECT_EQ('~', narrow[i]) << i;

    char16_t wide[16];
    std::fill(wide, wide + 16, (char16_t)0x7E7E);
    EXPECT_EQ(c.result, StrPrintf(wide, c.count, u"%s", u"abcdef"));
    if (c.expect) {
      EXPECT_EQ(Widen(c.expect), u16string(wide));
    }
    for (size_t i = used; i < 16; ++i)
      EXPECT_EQ(0x7E7E, wide[i]) << i;
  }

  // A huge field into a small buffer ends as soon as the buffer is full.
  char small[8];
  // Seven characters plus the terminator fill the buffer, so the digit itself is never reached.
  EXPECT_EQ(7u, StrPrintfA(small, sizeof(small), "%2000000000d", 5));
  EXPECT_STREQ("       ", small);
  EXPECT_EQ(7u, StrPrintfA(small, sizeof(small), "%.2000000000d", 5));
  EXPECT_STREQ("0000000", small);
}

// Supplies the va_list that StrArrayPrintfVA needs.
void AppendVA(TArray<char> *array, const char *format, ...) {
  va_list args;
  va_start(args, format);
  StrArrayPrintfVA(array, format, args);
  va_end(args);
}

TEST(StrArrayPrintf, AppendsWithOneTerminator) {
  TArray<char16_t> wide;
  StrArrayPrintf(&wide, u"%s=%d", u"x", 5);
  // The count includes the terminator: three characters and one zero.
  EXPECT_EQ(4u, wide.Count());
  StrArrayPrintf(&wide, u";%S", "yz");
  EXPECT_EQ(u"x=5;yz", u16string(wide.Ptr()));
  EXPECT_EQ(7u, wide.Count());

  // Text longer than the first try: every retry must see the same arguments.
  u16string longText(1000, u'q');
  StrArrayPrintf(&wide, u"[%s|%d]", longText.c_str(), 77);
  EXPECT_EQ(u"x=5;yz[" + longText + u"|77]", u16string(wide.Ptr()));
  EXPECT_EQ(6u + 1000u + 6u, wide.Count());
  EXPECT_EQ(0, *wide.Top());

  // An array without a terminator is continued at its end.
  TArray<char> narrow;
  // The last element is 'b', not zero, so nothing is trimmed and the count becomes 2 + 3 + 1 = 6.
  narrow.Append("ab", 2);
  StrArrayPrintfA(&narrow, "%03u", 7u);
  EXPECT_STREQ("ab007", narrow.Ptr());
  EXPECT_EQ(6u, narrow.Count());
  std::string big(300, 'z');
  AppendVA(&narrow, "%s%s", big.c_str(), big.c_str());
  EXPECT_EQ("ab007" + big + big, std::string(narrow.Ptr()));
  // Five characters kept, 600 added and one terminator.
  EXPECT_EQ(606u, narrow.Count());

  // With no elements there is no last one to inspect, and even empty text must leave a terminator
  // behind.
  TArray<char> empty;
  StrArrayPrintfA(&empty, "%s", "");
  ASSERT_EQ(1u, empty.Count());
  EXPECT_EQ(0, empty[0]);
}

}  // namespace
