/*
 * Checks the bit reader and writer, the Huffman tables, the height blocks and the shadow
 * run-length code against streams with known results. Most Huffman and height inputs are assembled
 * bit by bit with Stream and PutTable, finished with Done and fed to a decoder; other height
 * streams and their expected output come from TrnGenerate. Besides decoded values, the tests pin
 * down where the cursor stops, what truncated or malformed input returns, and that writes stay
 * inside the given range. Shadow bitmaps are also encoded and decoded again to show that both
 * directions agree.
 */
#include "engine/map/terrain/trncodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/map/terrain/trnfixture_test.h"

namespace {


// Hand-made streams, written with the project's bit writer.
struct Stream {
  // 64 KiB of room to write into; Done cuts it down to the bytes used.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
  TrnBitWriter writer;
  Stream() { TrnBitWriterInit(&writer, bytes.data(), bytes.data() + bytes.size()); }
  // Writes the low bits of value, highest first, in pieces of at most 16. A 31-bit value goes out
  // as its upper 16 bits and then its lower 15. Each piece is masked because TrnBitPut asserts
  // that the value fits its width.
  void Put(uint32_t value, unsigned bits) {
    while (bits > 16) {
      bits -= 16;
      TrnBitPut(&writer, (value >> bits) & 0xFFFF, 16);
    }
    TrnBitPut(&writer, value & ((1u << bits) - 1), bits);
  }
  // Takes a code spelled as text, one character a bit, so the expected codes in the tests can be
  // read directly.
  void PutCode(const char *code) {
    for (; *code; ++code)
      Put(*code == '1', 1);
  }
  std::vector<uint8_t> Done() {
    // Counted before the flush, from the whole bytes stored plus the bits still pending, then
    // rounded up: 57 bits make 8 bytes. Call Done last, since it shrinks the buffer the writer
    // points into.
    uint32_t bits = (uint32_t)(writer.next - writer.start) * 8 + writer.bits;
    TrnBitFlush(&writer);
    bytes.resize((bits + 7) / 8);
    return bytes;
  }
};

// A table of count width `width` with `counts` for lengths 1.. and `symbols`.
void PutTable(Stream *s, unsigned width, std::vector<uint32_t> counts,
              std::vector<uint32_t> symbols) {
  // The width is stored less one, so a width of 3 is written as 2.
  s->Put(width - 1, 8);
  // The format has a count for each of the 18 lengths, so a shorter list is filled up with zeros.
  counts.resize(TRN_HUFF_MAX_LENGTH);
  for (uint32_t c : counts)
    s->Put(c, width);
  for (uint32_t sym : symbols)
    s->Put(sym, 10);
}

TEST(TrnBitStore, ReadsAlignsAndCountsBytes) {
  const uint8_t data[] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
  TrnBitReader r;
  TrnBitReaderInit(&r, data, data + sizeof(data));
  EXPECT_EQ(TrnBitRead(&r, 3), 0x5u);
  // A5 3C is 10100101 00111100: the first read took 101, and this one crosses into the second
  // byte. Ten bits are then consumed, which counts as 2 bytes.
  EXPECT_EQ(TrnBitRead(&r, 7), 0x14u);  // 00101 + 00
  EXPECT_EQ(TrnBitBytesUsed(&r), 2u);
  // Skips the 6 bits left of 3C, so the next read starts at FF.
  TrnBitAlign(&r);
  EXPECT_EQ(TrnBitRead(&r, 16), 0xFF01u);
  EXPECT_FALSE(TrnBitExhausted(&r));
  EXPECT_EQ(TrnBitRead(&r, 1), 1u);
  // Past the end the window reads zeros and the reader is exhausted; the
  // bytes used never pass the range.
  EXPECT_EQ(TrnBitRead(&r, 31), 0u);
  EXPECT_TRUE(TrnBitExhausted(&r));
  EXPECT_EQ(TrnBitBytesUsed(&r), sizeof(data));
  // Widths from 1 to 31 are accepted; 0 and 32 both trip an assert.
  EXPECT_DEATH(TrnBitRead(&r, 0), "bitCount");
  EXPECT_DEATH(TrnBitRead(&r, 32), "bitCount < 8 \\* sizeof");
}

TEST(TrnBitStore, WriterStoresBigEndianAndDropsPastTheEnd) {
  uint8_t out[6];
  memset(out, 0xEE, sizeof(out));
  TrnBitWriter w;
  // The writer gets 5 of the 6 bytes, so the last one shows whether it writes past its end.
  TrnBitWriterInit(&w, out, out + 5);
  TrnBitPut(&w, 0x5, 3);
  TrnBitPut(&w, 0x7FFFFFFF, 31);
  TrnBitPut(&w, 0x3, 2);
  TrnBitPut(&w, 0x1FFFF, 17);
  TrnBitFlush(&w);
  // 101 + 31 ones + 11 + 17 ones = 53 bits: A0 is not reached.
  const uint8_t expect[] = {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEE};
  EXPECT_EQ(HexBytes(out, sizeof(out)), HexBytes(expect, sizeof(expect)));
  // The value 4 needs three bits, so it does not fit a width of 2.
  EXPECT_DEATH(TrnBitPut(&w, 4, 2), "value & ~");
  EXPECT_DEATH(TrnBitPut(&w, 0, 32), "bitCount < 8 \\* sizeof");
}

// Symbols are listed by code length, and codes count up within a length; moving to the next length
// adds one and appends a zero. Counts 1, 1, 2 thus give 0, then 10, then 110 and 111.
TEST(TrnHuffman, CanonicalCodesInListOrder) {
  struct Case {
    const char *name;
    std::vector<uint32_t> counts;
    std::vector<uint32_t> symbols;
    std::vector<std::pair<const char *, uint32_t>> codes;  // code, symbol
  } cases[] = {
      {"1,1,2", {1, 1, 2}, {7, 300, 1023, 0}, {{"0", 7}, {"10", 300}, {"110", 1023}, {"111", 0}}},
      {"0,2", {0, 2}, {5, 6}, {{"00", 5}, {"01", 6}}},
      // Past the fast table: length 9 codes after one of length 1.
      {"long", {1, 0, 0, 0, 0, 0, 0, 0, 2}, {9, 10, 11},
       {{"100000001", 11}, {"0", 9}, {"100000000", 10}}},
      {"18 bits", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       {{"0", 1}, {"111111111111111110", 18}, {"111111111111111111", 19}, {"11111110", 8}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    PutTable(&s, 3, c.counts, c.symbols);
    // The codes are written in the order of the case, which may differ from table order, so
    // decoding must not depend on it.
    for (const auto &code : c.codes)
      s.PutCode(code.first);
    s.Put(0xFF, 8);  // keeps the reader off the end
    std::vector<uint8_t> data = s.Done();
    TrnBitReader r;
    TrnBitReaderInit(&r, data.data(), data.data() + data.size());
    TrnHuffmanTable table;
    ASSERT_TRUE(TrnHuffmanRead(&r, &table));
    for (const auto &code : c.codes)
      EXPECT_EQ(TrnHuffmanDecode(&r, &table), code.second) << code.first;
  }
}

TEST(TrnHuffman, InvalidCodeDecodesAsZero) {
  Stream s;
  PutTable(&s, 1, {1}, {512});
  // The only code is a single 0, so eighteen ones match nothing. Symbol 0 is not in the table
  // either, so a result of 0 can only come from the invalid-code path.
  s.PutCode("00" "111111111111111111" "0");
  std::vector<uint8_t> data = s.Done();
  TrnBitReader r;
  TrnBitReaderInit(&r, data.data(), data.data() + data.size());
  TrnHuffmanTable table;
  ASSERT_TRUE(TrnHuffmanRead(&r, &table));
  EXPECT_EQ(TrnHuffmanDecode(&r, &table), 512u);
  EXPECT_EQ(TrnHuffmanDecode(&r, &table), 512u);
  EXPECT_EQ(TrnHuffmanDecode(&r, &table), 0u);  // 18 bits walked, no code
  // Decoding goes on right after the 18 bits of the bad code.
  EXPECT_EQ(TrnHuffmanDecode(&r, &table), 512u);
}

// Each refused case breaks one rule. Counts 1, 1, 3 leave only 110 and 111 free at length 3, one
// too few. 1025 codes would fit in 11 bits, which allow 2048, so there it is the symbol limit that
// refuses.
TEST(TrnHuffman, RefusesTablesThatAreNotCodes) {
  struct Case {
    const char *name;
    unsigned width;
    std::vector<uint32_t> counts;
    bool ok;
  } cases[] = {
      {"width 31", 31, {2}, true},
      {"width 32", 32, {2}, false},
      {"three codes of one bit", 2, {3}, false},
      {"overfull at length 3", 4, {1, 1, 3}, false},
      {"1024 symbols", 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1024}, true},
      {"1025 symbols", 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1025}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    s.Put(c.width - 1, 8);
    std::vector<uint32_t> counts = c.counts;
    counts.resize(TRN_HUFF_MAX_LENGTH);
    for (uint32_t n : counts)
      s.Put(n, c.width);
    // Every case gets 1025 symbols, more than it needs, so a refusal cannot come from running out
    // of input. The mask wraps the last one to 0 to fit 10 bits.
    for (uint32_t i = 0; i < 1025; ++i)
      s.Put(i & 1023, 10);
    std::vector<uint8_t> data = s.Done();
    TrnBitReader r;
    TrnBitReaderInit(&r, data.data(), data.data() + data.size());
    TrnHuffmanTable table;
    EXPECT_EQ(TrnHuffmanRead(&r, &table), c.ok);
  }
  // Nothing after the counts: the reader is exhausted.
  Stream s;
  // The width and eighteen 4-bit counts fill 80 bits, exactly 10 bytes, so no padding is left that
  // could pass for the one symbol announced.
  s.Put(3, 8);
  s.Put(1, 4);
  for (int i = 0; i < 17; ++i)
    s.Put(0, 4);
  std::vector<uint8_t> data = s.Done();
  TrnBitReader r;
  TrnBitReaderInit(&r, data.data(), data.data() + data.size());
  TrnHuffmanTable table;
  EXPECT_FALSE(TrnHuffmanRead(&r, &table));
}

TEST(TrnHeightDecode, MatchesTheTransformOfIndependentStreams) {
  struct Case {
    // The cases take both widths to their limits of 1 and 16, the range a 4-bit field storing
    // width less one can hold.
    unsigned seed, bx, by, dcBits, escBits;
  } cases[] = {{1, 1, 1, 12, 8}, {2, 2, 3, 16, 1}, {3, 3, 1, 1, 16}, {4, 1, 2, 7, 5}};
  for (const Case &c : cases) {
    std::string args = std::to_string(c.seed) + " " + std::to_string(c.bx) + " " +
                       std::to_string(c.by) + " " + std::to_string(c.dcBits) + " " +
                       std::to_string(c.escBits);
    SCOPED_TRACE(args);
    // Two lines come back, both in hex: the coded stream and the bytes of the expected floats.
    std::vector<std::string> lines = TrnGenerate(
        {"heights", std::to_string(c.seed), std::to_string(c.bx), std::to_string(c.by),
         std::to_string(c.dcBits), std::to_string(c.escBits)});
    ASSERT_EQ(lines.size(), 2u);
    std::vector<uint8_t> stream = FromHex(lines[0]);
    size_t n = stream.size();
    stream.insert(stream.end(), {0xAB, 0xCD});  // the next field of the file
    std::vector<float> out(c.bx * c.by * CHUNK_SIZE * CHUNK_SIZE);
    const uint8_t *cursor = stream.data();
    ASSERT_TRUE(TrnHeightDecode(c.bx * CHUNK_SIZE, c.by * CHUNK_SIZE, &cursor,
                                stream.data() + stream.size(), out.data()));
    // The two bytes appended above must stay unread, since the cursor has to end where the heights
    // do.
    EXPECT_EQ(cursor, stream.data() + n);
    EXPECT_EQ(HexBytes(out.data(), out.size() * sizeof(float)), lines[1]);
  }
}

// One block whose sub-blocks all hold c[0] = dc and c[k] = one for k = 4.
std::vector<uint8_t> FixedBlock(int dcBase, unsigned dc, unsigned dcBits, bool c4) {
  Stream s;
  // A negative base is stored in two's complement, which the decoder sign-extends. The four header
  // fields make 40 bits, so the table follows on a byte boundary without padding.
  s.Put((uint16_t)dcBase, 16);
  s.Put(dcBits - 1, 4);
  s.Put(0, 16);  // escBase 0
  s.Put(0, 4);   // 1-bit escapes
  // Both codes are one bit long: 0 is symbol 512, a coefficient of 0, and 1 is symbol 1023, the
  // escape. Hence "11" below is an escape followed by the 1-bit value 1.
  PutTable(&s, 2, {2}, {512, 1023});
  for (int sub = 0; sub < 64; ++sub) {
    s.Put(dc, dcBits);
    for (int k = 1; k < 16; ++k)
      s.PutCode(k == 4 && c4 ? "11" : "0");
  }
  return s.Done();
}

// With only c[0] set, all heights equal it: -30000 + 5000 = -25000. With c[4] = 1 the vertical
// pass gives -1, -1, 1, 1, which the horizontal pass spreads along each row, so the expected value
// depends on y % 4 alone.
TEST(TrnHeightDecode, SingleCoefficientShapes) {
  struct Case {
    const char *name;
    std::vector<uint8_t> data;
    float rows[4];
  } cases[] = {
      {"c[0] only", FixedBlock(-30000, 5000, 16, false), {-25000, -25000, -25000, -25000}},
      {"c[4] = 1", FixedBlock(0, 0, 1, true), {-1, -1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> out(CHUNK_SIZE * CHUNK_SIZE);
    const uint8_t *cursor = c.data.data();
    ASSERT_TRUE(TrnHeightDecode(CHUNK_SIZE, CHUNK_SIZE, &cursor, c.data.data() + c.data.size(),
                                out.data()));
    EXPECT_EQ(cursor, c.data.data() + c.data.size());
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y)
      for (uint32_t x = 0; x < CHUNK_SIZE; ++x)
        ASSERT_EQ(out[y * CHUNK_SIZE + x], c.rows[y % 4]) << x << "," << y;
  }
}

TEST(TrnHeightDecode, TruncatedStreamsFail) {
  std::vector<uint8_t> data = FixedBlock(0, 0, 1, true);
  // The block is 149 bytes long. The cuts leave no input, part of the header, part of the table's
  // counts, half the stream, and all but the final byte.
  for (size_t cut : {size_t(0), size_t(3), size_t(10), data.size() / 2, data.size() - 1}) {
    SCOPED_TRACE(cut);
    std::vector<float> out(CHUNK_SIZE * CHUNK_SIZE);
    const uint8_t *cursor = data.data();
    // The last sub-block starts before the cut only when the cut is in its
    // final byte; every other cut leaves the reader exhausted in time.
    bool ok = TrnHeightDecode(CHUNK_SIZE, CHUNK_SIZE, &cursor, data.data() + cut, out.data());
    // Either result is accepted for this cut; what must hold is that the cursor stays within the
    // shortened range.
    if (cut == data.size() - 1) {
      EXPECT_LE(cursor, data.data() + cut);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(cursor, data.data());
    }
  }
  std::vector<float> out(2 * CHUNK_SIZE * CHUNK_SIZE);
  const uint8_t *cursor = data.data();
  // Two blocks are asked for but the data holds one, so the second one fails.
  EXPECT_FALSE(TrnHeightDecode(2 * CHUNK_SIZE, CHUNK_SIZE, &cursor, data.data() + data.size(),
                               out.data()));
  EXPECT_DEATH(TrnHeightDecode(33, 32, &cursor, cursor, out.data()), "CHUNK_SIZE");
}

std::vector<uint8_t> Rows(const std::vector<uint8_t> &coded, bool *ok, uint32_t rowCount = 1) {
  // The filler 0x5A makes rows the decoder never wrote recognisable.
  std::vector<uint8_t> rows(TRN_SHADOW_STRIDE * rowCount, 0x5A);
  *ok = TrnShadowDecode((uint32_t)coded.size(), coded.data(), rows.data(), TRN_SHADOW_BITS,
                        TRN_SHADOW_STRIDE, rowCount);
  return rows;
}

// Runs alternate, clear first. A byte of 255 adds 254 bits and lets the run continue in the next
// byte, so {255, 18} is 254 + 18 = 272 clear bits, one full row, while {255, 17} stops at 271. A
// leading 0 is an empty clear run, which makes the row start in shadow.
TEST(TrnShadow, DecodesRows) {
  std::vector<uint8_t> clear(TRN_SHADOW_STRIDE, 0), full(TRN_SHADOW_STRIDE, 0xFF);
  std::vector<uint8_t> oneBit = clear;
  oneBit[0] = 0x80;
  struct Case {
    const char *name;
    std::vector<uint8_t> coded;
    bool ok;
    // Null where decoding fails, as the contents of a failed row are not checked.
    const std::vector<uint8_t> *expect;
  } cases[] = {
      {"clear", {255, 18}, true, &clear},
      {"shadow", {0, 255, 18}, true, &full},
      {"one bit", {0, 1, 255, 17}, true, &oneBit},
      {"empty runs", {0, 0, 255, 18}, true, &clear},
      {"overshoot", {255, 255}, false, nullptr},
      {"271 bits", {255, 17}, false, nullptr},
      {"nothing", {}, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool ok;
    std::vector<uint8_t> row = Rows(c.coded, &ok);
    EXPECT_EQ(ok, c.ok);
    if (c.expect) {
      EXPECT_EQ(row, *c.expect);
    }
  }
  // Rows share one input; a failing row leaves the rows after it alone.
  bool ok;
  std::vector<uint8_t> rows = Rows({0, 255, 18, 255, 18, 255, 17}, &ok, 4);
  EXPECT_FALSE(ok);
  EXPECT_EQ(rows[0], 0xFF);
  EXPECT_EQ(rows[TRN_SHADOW_STRIDE], 0);
  EXPECT_EQ(rows[3 * TRN_SHADOW_STRIDE], 0x5A);
  // Rows of no bits are complete at once, so even null input succeeds.
  EXPECT_TRUE(TrnShadowDecode(0, nullptr, rows.data(), 0, TRN_SHADOW_STRIDE, 4));
}

TEST(TrnShadow, EncodesAndRoundTrips) {
  std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES, 0);
  std::vector<uint8_t> coded(4 * TRN_SHADOW_BYTES);
  uint32_t bytes = 0;
  ASSERT_TRUE(TrnShadowEncode(bitmap.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS,
                              (uint32_t)coded.size(), coded.data(), &bytes));
  // Two bytes for each of the 272 rows: runs do not carry over from one row to the next.
  ASSERT_EQ(bytes, 544u);
  for (uint32_t i = 0; i < bytes; ++i)
    ASSERT_EQ(coded[i], i % 2 ? 18 : 255);

  // Bitmaps of short and long runs, either value first: decode(encode(b)) = b
  // and encode(decode(c)) = c.
  std::mt19937 rng(5);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    for (uint32_t y = 0; y < TRN_SHADOW_BITS; ++y) {
      uint32_t x = 0;
      bool value = rng() & 1;
      while (x < TRN_SHADOW_BITS) {
        // Even rounds use runs of 1 to 12 bits; odd rounds go up to 600, which covers runs that
        // need a continued byte and runs cut off at the row's end.
        uint32_t run = rng() % (round % 2 ? 600 : 12) + 1;
        for (; run && x < TRN_SHADOW_BITS; --run, ++x) {
          uint8_t &b = bitmap[y * TRN_SHADOW_STRIDE + x / 8];
          // The leftmost pixel is the top bit of its byte. Clear bits are written too, because the
          // bitmap still holds the previous round.
          b = (uint8_t)(value ? b | 0x80 >> x % 8 : b & ~(0x80 >> x % 8));
        }
        value = !value;
      }
    }
    ASSERT_TRUE(TrnShadowEncode(bitmap.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                                TRN_SHADOW_BITS, (uint32_t)coded.size(), coded.data(), &bytes));
    std::vector<uint8_t> decoded(TRN_SHADOW_BYTES);
    ASSERT_TRUE(TrnShadowDecode(bytes, coded.data(), decoded.data(), TRN_SHADOW_BITS,
                                TRN_SHADOW_STRIDE, TRN_SHADOW_BITS));
    EXPECT_EQ(decoded, bitmap);
    std::vector<uint8_t> again(coded.size());
    uint32_t againBytes = 0;
    TrnShadowEncode(decoded.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS,
                    (uint32_t)again.size(), again.data(), &againBytes);
    ASSERT_EQ(againBytes, bytes);
    EXPECT_EQ(memcmp(again.data(), coded.data(), bytes), 0);
  }

  // Output past the capacity is dropped.
  std::fill(bitmap.begin(), bitmap.end(), 0);
  // The fifth byte lies beyond the capacity of 4 passed below and must keep its 0x77.
  std::vector<uint8_t> small(5, 0x77);
  TrnShadowEncode(bitmap.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS, 4,
                  small.data(), &bytes);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(small, (std::vector<uint8_t>{255, 18, 255, 18, 0x77}));
}

}  // namespace
