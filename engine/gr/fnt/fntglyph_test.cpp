#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/fnt/fnt_internal.h"
#include "testing/python.h"

namespace {

// Packs nibble lists into bytes (low nibble first), one stream per line.
const char *PACK_NIBBLES = R"(
import sys
for line in sys.stdin.read().split("\n"):
    if not line.strip():
        continue
    n = [int(x) for x in line.split()]
    if len(n) % 2:
        n.append(0)
    print(bytes(n[i] | n[i + 1] << 4 for i in range(0, len(n), 2)).hex())
)";

std::vector<std::string> LoggedLines(LogQueue *log) {
  std::vector<std::string> lines;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity))
    lines.push_back(std::string(text, text + std::char_traits<char16_t>::length(text)));
  return lines;
}

std::vector<uint8_t> DecodeAll(GlyphDecoder *d) {
  std::vector<uint8_t> pixels;
  uint8_t c;
  while (d->NextPixel(&c))
    pixels.push_back(c);
  return pixels;
}

TEST(GlyphDecoder, StreamsBuiltByAnIndependentPacker) {
  if (!PythonAvailable())
    GTEST_SKIP();
  struct Case {
    const char *name;
    const char *nibbles;  // header small numbers already split into nibbles
    uint32_t width, height;
    std::vector<uint8_t> pixels;  // empty: `count` pixels of `fill`
    uint32_t count;
    uint8_t fill;
  } cases[] = {
      {"coverage nibble 7 is one pixel", "0 0 0 1 7", 1, 1, {0xBD}, 0, 0},
      {"0, 15, 2 is 18 clear pixels", "0 9 2 0 1 0 15 2", 18, 1, {}, 18, 0x00},
      {"15, 15, 0 is 31 opaque pixels", "0 14 3 0 15 15 15 0", 31, 1, {}, 31, 0xFF},
      {"two-level runs alternate from clear", "2 3 1 0 0 5 0", 4, 2,
       {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 0, 0},
      {"coverage runs mix single pixels and runs", "0 2 0 1 3 15 0 15 0", 3, 1,
       {0x8D, 0xFF, 0xFF}, 0, 0},
  };
  std::string input;
  for (const Case &c : cases)
    input += std::string(c.nibbles) + "\n";
  std::vector<std::string> hex = PythonRun(PACK_NIBBLES, input);
  ASSERT_EQ(hex.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> stream = FromHex(hex[i]);
    std::vector<uint8_t> want = c.pixels;
    if (want.empty())
      want.assign(c.count, c.fill);
    GlyphDecoder d;
    ASSERT_TRUE(d.Open(stream.data(), stream.data() + stream.size()));
    EXPECT_EQ(d.m_width, c.width);
    EXPECT_EQ(d.m_height, c.height);
    std::vector<uint8_t> got = DecodeAll(&d);
    EXPECT_FALSE(d.Failed());
    EXPECT_EQ(got, want);
    // The stream ends on the byte after its last nibble.
    EXPECT_EQ(d.End(), stream.data() + stream.size());
    EXPECT_EQ(GlyphStreamSize(stream.data(), (uint32_t)stream.size(), 0), stream.size());
  }
}

// A range file's stream is outside input: whatever is wrong ends the glyph,
// blank from there on, with one log line and no assertion.
TEST(GlyphDecoder, MalformedStreamsEndTheirGlyphBlank) {
  struct Case {
    const char *name;
    std::vector<uint8_t> stream;  // bytes, low nibble first
    bool opens;
    std::vector<uint8_t> pixels;
  } cases[] = {
      // 1 x 2, type 3.
      {"an unknown type", {0x00, 0x31}, false, {0, 0}},
      // 2 x 1, type 0: a run of 5 in a glyph of 2.
      {"a run past the glyph", {0x10, 0x00, 0x04}, true, {0, 0}},
      // 3 x 1, type 1: one 0xFF pixel, then the data ends.
      {"a stream past its range", {0x20, 0x10, 0x0F}, true, {0xFF, 0, 0}},
      // The header alone is cut short.
      {"a header past its range", {0x80}, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LogQueue *log = LogQueueOpen(0);
    GlyphDecoder d;
    EXPECT_EQ(d.Open(c.stream.data(), c.stream.data() + c.stream.size()), c.opens);
    EXPECT_EQ(DecodeAll(&d), c.pixels);
    EXPECT_TRUE(d.Failed());
    EXPECT_EQ(LoggedLines(log).size(), 1u);
    LogQueueClose(log);
    EXPECT_EQ(GlyphStreamSize(c.stream.data(), (uint32_t)c.stream.size(), 0), 0u);
  }
}

TEST(GlyphDecoder, EveryBuiltinGlyphDecodesAsAnIndependentDecoderSays) {
  if (!PythonAvailable())
    GTEST_SKIP();
  const char *decoder = R"(
import sys
data = bytes.fromhex(sys.stdin.read().strip())
COV = [0x00, 0x66, 0x79, 0x8D, 0x97, 0xA5, 0xAF, 0xBD,
       0xC6, 0xCE, 0xD6, 0xDE, 0xE7, 0xEF, 0xF7, 0xFF]
pos = 0
while pos < len(data):
    nib = []
    for b in data[pos:]:
        nib += [b & 15, b >> 4]
    k = 0
    def take():
        global k
        k += 1
        return nib[k - 1]
    def small():
        n = take()
        return n if n < 8 else (n & 7) | (take() << 3)
    def run():
        a = take()
        if a < 15:
            return a + 1
        total = 16
        while True:
            m = take()
            total += m
            if m != 15:
                return total
    top, w, h, kind = small(), small() + 1, small() + 1, take()
    out = bytearray()
    level = 0xFF if kind == 0 else 0
    while len(out) < w * h:
        if kind == 1:
            c = take()
            out += bytes([COV[c]]) * (run() if c in (0, 15) else 1)
        else:
            level ^= 0xFF
            out += bytes([level]) * run()
    print(top, w, h, out.hex())
    pos += (k + 1) // 2
)";
  FontBuiltin builtin;
  FontBuiltinData(&builtin);
  ASSERT_GT(builtin.bytes, 0u);
  std::vector<std::string> want = PythonRun(decoder, HexBytes(builtin.data, builtin.bytes));
  uint32_t offset = 0, glyph = 0;
  while (offset < builtin.bytes) {
    SCOPED_TRACE(glyph);
    ASSERT_LT(glyph, want.size());
    uint32_t size = GlyphStreamSize(builtin.data, builtin.bytes, offset);
    ASSERT_GT(size, 0u);
    GlyphDecoder d;
    ASSERT_TRUE(d.Open(builtin.data + offset, builtin.data + builtin.bytes));
    uint32_t top = d.m_top, w = d.m_width, h = d.m_height;
    std::vector<uint8_t> pixels = DecodeAll(&d);
    EXPECT_EQ(std::to_string(top) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
                  HexBytes(pixels.data(), pixels.size()),
              want[glyph]);
    EXPECT_EQ(d.End(), builtin.data + offset + size);
    offset += size;
    ++glyph;
  }
  EXPECT_EQ(glyph, want.size());
  EXPECT_EQ(glyph, 126u - 33u + 1u);
}

TEST(GlyphDecoder, RunsAndSkipsAgreeWithPixels) {
  // 4 x 2, type 1: 0xBD, a run of 3 clear, a run of 4 opaque.
  const uint8_t stream[] = {0x30, 0x11, 0x07, 0xF2, 0x03};
  GlyphDecoder d;
  ASSERT_TRUE(d.Open(stream, stream + sizeof(stream)));
  uint8_t c;
  uint32_t n;
  ASSERT_TRUE(d.Skip(2));
  ASSERT_TRUE(d.NextRun(&c, &n));
  EXPECT_EQ(c, 0);
  EXPECT_EQ(n, 2u);
  ASSERT_TRUE(d.NextRun(&c, &n));
  EXPECT_EQ(c, 0xFF);
  EXPECT_EQ(n, 4u);
  EXPECT_FALSE(d.NextRun(&c, &n));
  EXPECT_FALSE(d.Failed());
  EXPECT_EQ(d.End(), stream + sizeof(stream));
  d.Open(stream);
  EXPECT_DEATH(d.Skip(9), "advance <= m_remaining");
}

TEST(GlyphTable, CollidingCharactersStayFindableNewestFirst) {
  GlyphTable table;
  table.SetSize(10);  // 16 slots: 0x61 and 0x71 share one
  GlyphEntry a = {}, b = {};
  a.offset = 1;
  b.offset = 2;
  table.Insert(0x61, a);
  table.Insert(0x71, b);
  table.Insert(0x62, a);
  ASSERT_NE(table.Find(0x61), nullptr);
  ASSERT_NE(table.Find(0x71), nullptr);
  EXPECT_EQ(table.Find(0x61)->offset, 1u);
  EXPECT_EQ(table.Find(0x71)->offset, 2u);
  EXPECT_EQ(table.Find(0x81), nullptr);
  EXPECT_EQ(table.Find(0), nullptr);
  std::u16string order;
  char16_t ch;
  for (GlyphEntry *e = table.Next(nullptr, &ch); e; e = table.Next(e, &ch))
    order += ch;
  // The newer character holds the slot; the older moved to the end.
  EXPECT_EQ(order, std::u16string(u"\x71\x62\x61"));
  EXPECT_DEATH(table.Insert(0, a), "ch");
}

TEST(GlyphProfile, QuartersAndPacking) {
  // 4 x 4, type 15: the left column inked in the top half, the right column
  // in the bottom half.
  //   X...
  //   X...
  //   ...X
  //   ...X
  const uint8_t stream[] = {0x30, 0xF3, 0x20, 0x50, 0x20, 0x00};
  GlyphDecoder d;
  ASSERT_TRUE(d.Open(stream, stream + sizeof(stream)));
  GlyphProfile p;
  GlyphComputeProfile(&d, 0, 0, 128, &p);
  EXPECT_TRUE(p.hasProfile);
  const uint8_t left[4] = {0, 0, 3, 3}, width[4] = {1, 1, 1, 1};
  for (int q = 0; q < 4; ++q) {
    EXPECT_EQ(p.leftmost[q], left[q]) << q;
    EXPECT_EQ(p.width[q], width[q]) << q;
  }
  // Placed against ink edges at 10: spacing 1 past the pen; the edges then
  // follow each quarter's ink, and a glyph without one syncs past them all.
  GlyphLinePacker packer;
  packer.Init(10);
  uint32_t x = packer.Place(&p, 4, 1, false);
  EXPECT_EQ(x, 11u);
  EXPECT_EQ(packer.Commit(&p, 4, 0), 15u);
  packer.Sync(5);
  EXPECT_EQ(packer.Pen(), 20u);
}

TEST(GlyphHistogram, ModeAndPercentile) {
  uint32_t counts[256] = {};
  // Two streams back to back: 2 x 1 clear-first (1 clear, 1 opaque) and a
  // 1 x 1 coverage pixel of 0xBD.
  const uint8_t streams[] = {0x10, 0x00, 0x00, 0x00, 0x10, 0x07};
  CoverageHistogram(streams, streams + sizeof(streams), counts);
  EXPECT_EQ(counts[0x00], 1u);
  EXPECT_EQ(counts[0xFF], 1u);
  EXPECT_EQ(counts[0xBD], 1u);
  counts[0x10] = 5;
  EXPECT_EQ(HistogramMode(counts, 0, 255), 0x10u);
  EXPECT_EQ(HistogramPercentile(counts, 0, 255, 50), 0x10u);
  EXPECT_EQ(HistogramPercentile(counts, 0, 255, 90), 0xFFu);
  EXPECT_EQ(HistogramPercentile(counts, 0x20, 0x30, 50), 0x20u);  // empty range
  EXPECT_DEATH(HistogramMode(counts, 3, 2), "first <= last");
}

}  // namespace
