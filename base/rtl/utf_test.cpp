/*
 * Checks the conversions against Python's decoder, against fixed byte strings, and at the limits
 * of the output buffer and of the available input. The two conversion helpers size their buffers
 * for the worst case, so nothing is cut, and they compare the counting function with the
 * conversion on every call. Text passes to and from Python as hex, one line per case, which keeps
 * malformed bytes intact on the way. Cutting is tested separately, with small buffers passed
 * straight to the converters.
 */
#include "base/rtl/utf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/python.h"

using std::string;
using std::u16string;

namespace {

u16string ToUtf16(const string &utf8) {
  // No UTF-8 byte yields more than one UTF-16 unit (four bytes make a pair, a malformed byte one
  // U+FFFD), so the byte count plus a terminator is enough.
  std::vector<char16_t> out(utf8.size() + 1);
  uint32_t n = UtfToUtf16(out.data(), utf8.c_str(), (uint32_t)out.size());
  EXPECT_EQ(n, UtfUtf16Units(utf8.c_str())) << "the size agrees with the conversion";
  return u16string(out.data(), n);
}

string ToUtf8(const u16string &utf16) {
  // Three bytes per unit is the worst case, reached from U+0800 up and by U+FFFD; a pair needs
  // four bytes for its two units.
  std::vector<char> out(utf16.size() * 3 + 1);
  uint32_t n = UtfToUtf8(out.data(), utf16.c_str(), (uint32_t)out.size());
  EXPECT_EQ(n, UtfUtf8Bytes(utf16.c_str())) << "the size agrees with the conversion";
  return string(out.data(), n);
}

string Hex16(const u16string &text) {
  string bytes;
  // The low byte goes first whatever the host's byte order, to match the utf-16-le that Python
  // prints.
  for (char16_t c : text) {
    bytes += (char)(c & 0xFF);
    bytes += (char)(c >> 8);
  }
  return HexBytes(bytes.data(), bytes.size());
}

}  // namespace

// Python's decoder finds the same malformed bytes; its error handler here
// replaces one byte and goes on at the next, as the program does.
TEST(Utf, DecodesAsPythonDoes) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no " << PYTHON;
  std::vector<string> texts = {
      "plain", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
      "a\x80z", "a\xC3z", "\xC3", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF",
      "\xE0\xA0\x80", "\xED\x9F\xBF", "\xED\xA0\x80", "\xEE\x80\x80", "\xF0\x8F\xBF\xBF",
      "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
      "\xE2\x82", "\xE2\x82z", "\xF0\x9F\x98", "\xF0\x9F\x98z", "\xFE\xFF", "\xEF\xBF\xBF",
  };
  // And random bytes weighted towards lead and continuation bytes.
  std::mt19937 random(7);
  // The values sit at the edges of the ranges the decoder tests. Zero is left out because ToUtf16
  // passes a terminated string and would stop at it.
  const unsigned char pool[] = {'a', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  // The generator's seed is fixed, so a failing text turns up again on the next run. Texts are 1
  // to 8 bytes long.
  for (int i = 0; i < 200; ++i) {
    string text;
    for (int n = random() % 8 + 1; n; --n)
      text += (char)pool[random() % sizeof pool];
    texts.push_back(text);
  }
  // No text is empty: the script splits its input on whitespace, so an empty line would vanish and
  // shift the later results.
  string input;
  for (const string &text : texts)
    input += HexBytes(text.data(), text.size()) + "\n";
  std::vector<string> expect = PythonRun(
      "import codecs, sys\n"
      "codecs.register_error('byte', lambda e: ('\\ufffd', e.start + 1))\n"
      "for line in sys.stdin.read().split():\n"
      "    print(bytes.fromhex(line).decode('utf-8', 'byte').encode('utf-16-le').hex())\n",
      input);
  // Fatal on a mismatch, because the loop below indexes expect by the position in texts.
  ASSERT_EQ(expect.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(HexBytes(texts[i].data(), texts[i].size()));
    u16string wide = ToUtf16(texts[i]);
    EXPECT_EQ(Hex16(wide), expect[i]);
    // What decodes cleanly encodes back to the same bytes.
    if (wide.find(u'\uFFFD') == u16string::npos) {
      EXPECT_EQ(ToUtf8(wide), texts[i]);
    }
  }
}

TEST(Utf, EncodesPairsAndReplacesUnpairedSurrogates) {
  struct Case {
    // Unpaired surrogates are given as numeric units, since a universal character name may not
    // denote one.
    u16string wide;
    // A literal is split where the letter b follows \xBD, as b is a hex digit and would be read as
    // part of the escape.
    string narrow;
  } cases[] = {
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {u16string{u'a', 0xD800, u'b'}, "a\xEF\xBF\xBD" "b"},     // high without low
      {u16string{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // low before high
      {u16string{u'x', 0xDBFF}, "x\xEF\xBF\xBD"},               // high at the end
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.narrow);
    EXPECT_EQ(ToUtf8(c.wide), c.narrow);
  }
}

TEST(Utf, CutsBeforeACharacterThatDoesNotFit) {
  struct Case {
    const char16_t *wide;
    uint32_t destUnits;
    string narrow;
  } toNarrow[] = {
      {u"abc", 4, "abc"},
      {u"abcd", 4, "abc"},
      {u"ab\u00E9", 4, "ab"},          // two bytes, one left
      {u"a\u20AC", 4, "a"},            // three bytes, two left
      {u"\U0001F600", 4, ""},          // four bytes, three left
      {u"\U0001F600", 5, "\xF0\x9F\x98\x80"},
      {u"abc", 1, ""},
      {nullptr, 4, ""},
  };
  for (const Case &c : toNarrow) {
    SCOPED_TRACE(c.narrow);
    char dest[8];
    // The filler holds no zero, so the string comparison below also shows that the conversion
    // wrote its own terminator.
    memset(dest, 'x', sizeof dest);
    EXPECT_EQ(UtfToUtf8(dest, c.wide, c.destUnits), c.narrow.size());
    EXPECT_EQ(string(dest), c.narrow);
  }
  // With no units at all, not even the terminator may be written.
  char untouched = 'x';
  EXPECT_EQ(UtfToUtf8(&untouched, u"a", 0), 0u);
  EXPECT_EQ(untouched, 'x');

  char16_t wide[4];
  EXPECT_EQ(UtfToUtf16(wide, "ab\xF0\x9F\x98\x80", 4), 2u);  // a pair needs two units
  EXPECT_EQ(u16string(wide), u"ab");
  EXPECT_EQ(UtfToUtf16(wide, "abcd", 4), 3u);
  EXPECT_EQ(u16string(wide), u"abc");
}

TEST(Utf, DecodingStopsAtTheAvailableUnits) {
  // A sequence cut by the caller's limit is malformed, never read past it.
  const char bytes[] = "\xE2\x82\xAC";
  char32_t ch;
  size_t used;
  // The third byte is there in memory but outside the limit, so it must count as absent.
  EXPECT_FALSE(UtfDecode8(bytes, 2, &ch, &used));
  EXPECT_EQ(ch, UTF_REPLACEMENT);
  // One byte is taken and not two, so a caller goes on at 0x82.
  EXPECT_EQ(used, 1u);
  EXPECT_TRUE(UtfDecode8(bytes, 3, &ch, &used));
  EXPECT_EQ(ch, 0x20ACu);
  EXPECT_EQ(used, 3u);

  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  // A high surrogate whose partner lies beyond the limit is treated as unpaired.
  EXPECT_FALSE(UtfDecode16(pair, 1, &ch, &used));
  EXPECT_EQ(used, 1u);
  EXPECT_TRUE(UtfDecode16(pair, 2, &ch, &used));
  EXPECT_EQ(ch, 0x1F600u);
  EXPECT_EQ(used, 2u);
}
