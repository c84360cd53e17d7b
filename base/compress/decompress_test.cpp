/*
 * Tests the decompressor from three sides: hand-built streams whose output is worked out
 * beforehand, CmpCompress streams that must come back unchanged, and damaged or illegal streams.
 * Decode runs CmpDecompress alone over a buffer with guard bytes and serves the CmpDecompress
 * tests. DecodeBoth runs CmpDecompress, its portable and AVX builds and the plain loop on one
 * input, and serves the CmpDecompressFast tests. The tables of good and bad cases hold functions
 * that build their streams with Builder, and one test loop walks each table. Random data comes
 * from fixed seeds, so a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "base/compress/compress.h"
#include "base/compress/compress_internal.h"
#include "base/compress/decompress_internal.h"
#include "base/compress/test_stream.h"
#include "base/rtl/cpu.h"
#include "base/rtl/log.h"

using cmptest::Builder;
using cmptest::Bytes;

namespace {

Bytes Text(const std::string &s) {
  return Bytes(s.begin(), s.end());
}

// Decodes into a buffer with guard bytes after the output; fails the test if
// the decoder touched them.
bool Decode(const Bytes &stream, uint32_t outputBytes, Bytes *out, const Bytes &old = {}) {
  // The 64 extra bytes belong to the test, not to the decoder, which is told only outputBytes. A
  // write past the end therefore changes a 0xA5 instead of landing outside the allocation.
  Bytes buffer(outputBytes + 64, 0xA5);
  // An empty old source is passed as a null pointer with size 0; a null pointer with any other
  // size is a caller error, as CallerErrors shows.
  bool ok = CmpDecompress(buffer.data(), outputBytes, stream.data(), (uint32_t)stream.size(),
                          old.empty() ? nullptr : old.data(), (uint32_t)old.size());
  for (size_t i = outputBytes; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], 0xA5) << "wrote past the output at " << i;
  // The guard is cut off before the result is handed out. This happens after a refusal too, so
  // *out then holds whatever was written before the decoder gave up.
  buffer.resize(outputBytes);
  *out = buffer;
  return ok;
}

// T1 lengths giving the listed symbols one code length each.
Bytes Lengths(uint32_t count, std::initializer_list<std::pair<uint32_t, uint8_t>> used) {
  // Symbols that are not listed keep length 0, which means they have no code. The lengths are
  // taken as given, so a caller can build incomplete or over-subscribed tables on purpose.
  Bytes l(count, 0);
  for (auto [symbol, length] : used)
    l[symbol] = length;
  return l;
}

TEST(CmpCodes, CodeLengthCodeIsCompleteWithTheKnownShortCodes) {
  // Kraft sum in units of 2^-16: a code of n bits fills 2^(16-n) of the 65,536 slots. A sum of
  // exactly 65,536 means that no bit pattern is left over and none is used twice; each of the 160
  // codes of 16 bits adds 1.
  uint64_t kraft = 0;
  uint32_t sixteen = 0;
  for (uint32_t s = 0; s < 256; ++s) {
    kraft += 1ull << (16 - s_codeLengthBits[s]);
    sixteen += s_codeLengthBits[s] == 16;
  }
  EXPECT_EQ(kraft, 1ull << 16);
  EXPECT_EQ(sixteen, 160u);
  uint32_t codes[256];
  ASSERT_TRUE(CmpAssignCodes(s_codeLengthBits.v, 256, codes));
  for (uint32_t s = 0; s < 256; ++s) {
    if (s_codeLengthBits[s] == 3) {
      EXPECT_TRUE(s == 8 || s == 9 || s == 10) << s;
    }
  }
  // Codes of one length count down as the symbol rises, starting from all ones: the three 3-bit
  // codes are 111, 110 and 101 for symbols 8, 9 and 10. The hand-built streams below rely on this
  // order too.
  EXPECT_EQ(codes[8], 7u);
  EXPECT_EQ(codes[9], 6u);
  EXPECT_EQ(codes[10], 5u);
}

TEST(CmpCodes, CanonicalAssignmentMatchesTheInvertedRfcCodes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    uint32_t freq[314] = {};
    // Gives 2 to 314 symbols, so the arrays of 314 are always large enough. About a third of the
    // frequencies are zero, which leaves gaps in the code.
    uint32_t n = 2 + rng() % 313;
    for (uint32_t s = 0; s < n; ++s)
      freq[s] = rng() % 3 ? rng() % (1 + (rng() % 5000)) : 0;
    uint8_t lengths[314];
    // The returned count, not n, is used from here on, so that the assignment and the reference
    // both see the same set of lengths.
    uint32_t count = CmpBuildCodeLengths(freq, n, lengths);
    uint32_t codes[314];
    ASSERT_TRUE(CmpAssignCodes(lengths, count, codes));
    std::vector<uint32_t> expected = cmptest::CanonicalCodes(Bytes(lengths, lengths + count));
    for (uint32_t s = 0; s < count; ++s)
      if (lengths[s]) {
        // Only symbols with a length are compared, since a symbol of length 0 has no code that
        // could be right or wrong.
        ASSERT_EQ(codes[s], expected[s]) << "round " << round << " symbol " << s;
      }
  }
  // Over-subscribed lengths are refused.
  const uint8_t three[] = {1, 1, 1};
  // Three 1-bit codes claim 3/2 of the code space and are refused; lengths 1, 2, 2 claim 1/2 + 1/4
  // + 1/4 = 1 and pass. A null code array asks for the verdict alone.
  EXPECT_FALSE(CmpAssignCodes(three, 3, nullptr));
  const uint8_t full[] = {1, 2, 2};
  EXPECT_TRUE(CmpAssignCodes(full, 3, nullptr));
}

TEST(CmpDecompress, EqualSizesMeanStoredBytes) {
  // The first nibble would be an invalid method if it were decoded.
  Bytes stored = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  Bytes out;
  ASSERT_TRUE(Decode(stored, 7, &out));
  EXPECT_EQ(out, stored);
  // Zero bytes into zero bytes also counts as equal sizes and succeeds, while an empty stream for
  // a non-empty output is refused in BadCases.
  ASSERT_TRUE(Decode({}, 0, &out));
}

// Lengths giving each listed symbol the same, smallest sufficient length.
Bytes Few(uint32_t count, std::initializer_list<uint32_t> used) {
  // Finds the smallest width with 2^bits >= the number of symbols, but at least 1: two symbols get
  // 1 bit, three get 2, six get 3. When the number is not a power of two, some patterns match no
  // code, and the decoder has to accept such a table.
  uint8_t bits = 1;
  while ((1u << bits) < used.size())
    ++bits;
  Bytes l(count, 0);
  for (uint32_t s : used)
    l[s] = bits;
  return l;
}

// Streams with full tables are longer than short outputs; two longest repeats
// of the last byte make up for that.
Bytes Padded(Builder &b) {
  // The longest reference is the minimum length plus 255. The decoder takes a stream as long as
  // its output for stored bytes and refuses a longer one, so a short case needs this cheap extra
  // output to be decoded at all.
  b.Ref(b.minLength + 255, 1);
  b.Ref(b.minLength + 255, 1);
  return b.Get();
}
Bytes Padded(Bytes expected, uint32_t minLength = 3) {
  // Mirrors the two references written by the Builder overload: with the minimum length 3 that is
  // 2 * 258 = 516 more copies of the last byte. A case with another minimum length has to pass it
  // here, or the sizes disagree.
  expected.insert(expected.end(), 2 * (minLength + 255), expected.back());
  return expected;
}

Bytes OldSource(size_t size = 2000) {
  Bytes old(size);
  // The i / 256 term keeps the data from repeating every 256 bytes: old[0] is 0 and old[256] is 1.
  // A copy taken from 256 bytes too far or too near therefore shows up as wrong bytes.
  for (size_t i = 0; i < old.size(); ++i)
    old[i] = (uint8_t)(i * 7 + i / 256);
  return old;
}

Bytes Slice(const Bytes &b, size_t from, size_t count) {
  // The range must lie inside b; nothing is clamped.
  return Bytes(b.begin() + from, b.begin() + from + count);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Repeat(const std::string &s, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i)
    all.insert(all.end(), s.begin(), s.end());
  return all;
}

// One stream that must decode. The stream is held as a function, so it is built when its case
// runs, under that case's trace; expected also fixes the output size given to the decoder, and old
// is empty for the plain form.
struct GoodCase {
  const char *name;
  std::function<Bytes()> stream;
  Bytes expected;
  Bytes old;
};

std::vector<GoodCase> GoodCases() {
  Bytes old = OldSource();
  std::vector<GoodCase> cases;
  cases.push_back({"literals with an empty distance table",
                   [] {
                     Builder b;
                     // The arguments of Block are the literal/length, distance and displacement
                     // lengths, then k. A block holds (k + 1) * 4,096 symbols, so k = 0 is ample
                     // for these 200 literals, and the output size ends the block early.
                     b.Block(Lengths(256, {{'h', 1}, {'i', 1}}), {}, {}, 0);
                     for (uint8_t c : Repeat("hihhi", 40))
                       b.Literal(c);
                     return b.Get();
                   },
                   Repeat("hihhi", 40),
                   {}});
  cases.push_back({"literals with a one-symbol distance table",
                   [] {
                     Builder b;
                     b.Block(Lengths(256, {{'h', 1}, {'i', 1}}), Bytes(1, 0), {}, 0);
                     for (uint8_t c : Repeat("iihh", 40))
                       b.Literal(c);
                     return b.Get();
                   },
                   Repeat("iihh", 40),
                   {}});
  cases.push_back({"distance 1, length 258 repeats the last byte",
                   [] {
                     Builder b;
                     // Only distance code 0 exists: it has the empty code.
                     b.Block(Lengths(285, {{'A', 1}, {284, 1}}), Bytes(1, 0), {}, 0);
                     // Symbol 284 is length code 28, which stands for 258 alone. The output is 1 +
                     // 258 + 1 = 260 bytes, and the final literal shows that the reference took no
                     // bits for its distance.
                     b.Literal('A');
                     b.Ref(258, 1);
                     b.Literal('A');
                     return b.Get();
                   },
                   Bytes(260, 'A'),
                   {}});
  cases.push_back({"length code 27 with extra 31 is 258 too",
                   [] {
                     Builder b;
                     b.FlatBlock();
                     b.Literal('z');
                     // Length 258 can be written in two ways: code 28, or code 27 with its five
                     // extra bits all set, 227 + 31. The decoder has to take both.
                     b.RefCodes(27, 31, 0, 0);
                     return b.Get();
                   },
                   Bytes(259, 'z'),
                   {}});
  cases.push_back({"a distance shorter than the length repeats a pattern",
                   [] {
                     Builder b;
                     b.FlatBlock();
                     for (char c : std::string("abc"))
                       b.Literal(c);
                     // Three literals and ten copied bytes make 13. From the fourth copied byte
                     // on, the source is output that this same reference has just written.
                     b.Ref(10, 3);
                     return Padded(b);
                   },
                   Padded(Text("abcabcabcabca")),
                   {}});
  cases.push_back({"the minimum length comes from the header",
                   [] {
                     // The second argument is the header field for the minimum length, and 0 there
                     // stands for 1. That makes the references of length 1 and 2 below legal, and
                     // the expected padding uses 1 + 255 for the same reason.
                     Builder b(0, 0);
                     b.FlatBlock();
                     b.Literal('q');
                     b.Literal('r');
                     b.Ref(1, 1);
                     b.Ref(2, 1);
                     return Padded(b);
                   },
                   Padded(Text("qrrrr"), 1),
                   {}});
  cases.push_back({"every length code and far distances",
                   [] {
                     Builder b;
                     b.FlatBlock();
                     for (int i = 0; i < 32768; ++i)
                       b.Literal((uint8_t)(i * 13 ^ i >> 8));
                     // After 32,768 literals this distance reaches exactly the first output byte,
                     // the farthest a reference can go.
                     b.Ref(258, 32768);
                     b.Ref(100, 24577);
                     for (uint32_t len = 3; len <= 258; ++len)
                       b.Ref(len, 1 + len * 97 % 30000);
                     return b.Get();
                   },
                   [] {
                     Bytes e;
                     for (int i = 0; i < 32768; ++i)
                       e.push_back((uint8_t)(i * 13 ^ i >> 8));
                     auto copy = [&e](uint32_t len, uint32_t dist) {
                       // Copies one byte at a time, reading the end of the buffer anew for each,
                       // so a distance shorter than the length repeats bytes this copy has just
                       // added.
                       for (uint32_t i = 0; i < len; ++i)
                         e.push_back(e[e.size() - dist]);
                     };
                     copy(258, 32768);
                     copy(100, 24577);
                     for (uint32_t len = 3; len <= 258; ++len)
                       copy(len, 1 + len * 97 % 30000);
                     return e;
                   }(),
                   {}});
  cases.push_back({"a table without lengths holds its last symbol alone",
                   [] {
                     Builder b;
                     // Two distance symbols, both of length 0, leave symbol 1 with the empty code,
                     // which is distance 2. Each reference then repeats "ab" without any distance
                     // bits: 2 + 2 * 258 = 518 bytes, or "ab" 259 times.
                     b.Block(Few(285, {'a', 'b', 284}), Bytes(2, 0), {}, 0);
                     b.Literal('a');
                     b.Literal('b');
                     b.RefCodes(28, 0, 1, 0);
                     b.RefCodes(28, 0, 1, 0);
                     return b.Get();
                   },
                   Repeat("ab", 259),
                   {}});
  cases.push_back({"k = 15 holds 65,536 symbols and the next block ends early",
                   [] {
                     Builder b;
                     // k = 15 gives 16 * 4,096 = 65,536 symbols. The block header that follows
                     // must be read at exactly that point; the second block then stops after 10 of
                     // its 4,096 symbols because the output is full.
                     b.Block(Lengths(256, {{'x', 1}, {'y', 1}}), {}, {}, 15);
                     for (int i = 0; i < 65536; ++i)
                       b.Literal('x');
                     b.Block(Lengths(256, {{'y', 1}, {'x', 1}}), {}, {}, 0);
                     for (int i = 0; i < 10; ++i)
                       b.Literal('y');
                     return b.Get();
                   },
                   Cat({Bytes(65536, 'x'), Bytes(10, 'y')}),
                   {}});
  cases.push_back({"k = 0 ends the block after 4,096 symbols",
                   [] {
                     Builder b;
                     b.Block(Lengths(256, {{'x', 1}, {'y', 1}}), {}, {}, 0);
                     for (int i = 0; i < 4096; ++i)
                       b.Literal('x');
                     // The next table gives 'y' the code 'x' had.
                     b.Block(Lengths(256, {{'x', 2}, {'y', 1}}), {}, {}, 0);
                     b.Literal('y');
                     b.Literal('x');
                     return b.Get();
                   },
                   Cat({Bytes(4096, 'x'), Text("yx")}),
                   {}});
  cases.push_back({"an over-subscribed table yields zeros without reading",
                   [] {
                     Builder b;
                     // Three 1-bit codes cannot coexist, yet the stream is accepted: each lookup
                     // in such a table gives symbol 0 and takes no bits. The 50 zero bytes record
                     // this behaviour, which must not be turned into a refusal.
                     b.Block(Lengths(3, {{0, 1}, {1, 1}, {2, 1}}), {}, {}, 0);
                     return b.Get();
                   },
                   Bytes(50, 0),
                   {}});
  cases.push_back({"a repeat past the symbol count makes a bad table",
                   [] {
                     Builder b;
                     // The header is written by hand because Block would make a well-formed one: a
                     // 16-bit count of 3 symbols, a run of lengths that goes past them, a distance
                     // count of 0, then the four bits of k. The outcome is the same as for the
                     // over-subscribed table, zeros rather than a refusal.
                     b.w.Put(3, 16);
                     cmptest::PutLengthRun(b.w, 8, 1);
                     b.w.Put(0, 16);
                     b.w.Put(0, 4);
                     return b.Get();
                   },
                   Bytes(20, 0),
                   {}});
  cases.push_back({"displacement code 1 copies from the cursor itself",
                   [] {
                     Builder b(1);
                     b.FlatBlock();
                     b.Literal('X');
                     // The literal has moved the old-source cursor to 1, so a displacement of zero
                     // reads old[1] to old[6], six bytes being the default shortest old-source
                     // copy.
                     b.CopyCodes(0, 0, 1, 0);
                     return Padded(b);
                   },
                   Padded(Cat({Text("X"), Slice(old, 1, 6)})),
                   old});
  cases.push_back({"literals and back references move the cursor",
                   [] {
                     Builder b(1);
                     b.FlatBlock();
                     b.Literal('a');
                     b.Ref(5, 1);
                     // One literal and a reference of 5 have put the cursor at 6. This copy takes
                     // old[6] to old[11] and leaves it at 12, so the displacement -6 in the next
                     // one leads back to 6.
                     b.Copy(6, 0);
                     b.Copy(7, -6);
                     return Padded(b);
                   },
                   Padded(Cat({Bytes(6, 'a'), Slice(old, 6, 6), Slice(old, 6, 7)})),
                   old});
  cases.push_back({"a copy 261 after the last one is near",
                   [] {
                     Builder b(1);
                     b.FlatBlock();
                     // A copy is near when its source starts at most 6 + 255 = 261 bytes from the
                     // start of the last one, counted from 0 at first. A near copy leaves the
                     // cursor behind the bytes it read, here at 267, where the next copy begins.
                     b.Copy(6, 261);
                     b.Copy(10, 0);
                     return Padded(b);
                   },
                   Padded(Cat({Slice(old, 261, 6), Slice(old, 267, 10)})),
                   old});
  cases.push_back({"a copy 262 after the last one is far",
                   [] {
                     Builder b(1);
                     b.FlatBlock();
                     // One byte farther, the copy is far: the cursor only advances by the 6 bytes
                     // written, so the next copy starts at old[6] and not at old[268].
                     b.Copy(6, 262);
                     b.Copy(10, 0);
                     return Padded(b);
                   },
                   Padded(Cat({Slice(old, 262, 6), Slice(old, 6, 10)})),
                   old});
  cases.push_back({"far copies leave the cursor with the output, near ones move it",
                   [] {
                     Builder b(1);
                     b.FlatBlock();
                     b.Copy(6, 1000);  // far: cursor 6
                     b.Copy(6, 1000);  // near: cursor 1012
                     // Nearness is measured from the start of the last copy, 1006, not from the
                     // cursor at 1012: 1012 - 267 = 745, and 1006 - 745 = 261 is just within
                     // reach.
                     b.Copy(6, -267);  // 261 before the last: near, cursor 751
                     b.Copy(6, 0);
                     return Padded(b);
                   },
                   Padded(Cat({Slice(old, 1000, 6), Slice(old, 1006, 6), Slice(old, 745, 6),
                               Slice(old, 751, 6)})),
                   old});
  cases.push_back({"the minimum old length comes from the header",
                   [] {
                     Builder b(1, 2, 2);
                     b.FlatBlock();
                     // A minimum of 3 lowers the limit to 258, so 259 is far and the cursor goes
                     // to 3. With the default limit of 261 it would count as near and the next
                     // copy would start at 262.
                     b.Copy(3, 259);  // near only up to 3 + 255
                     b.Copy(3, 0);
                     return Padded(b);
                   },
                   Padded(Cat({Slice(old, 259, 3), Slice(old, 3, 3)})),
                   old});
  // The next case reads at 3,996, beyond the 2,000 bytes the other cases use.
  Bytes longOld = OldSource(5000);
  cases.push_back({"the cursor carries over to the next block",
                   [] {
                     Builder b(1);
                     // Symbol 285 is the first old-source copy symbol, after 256 literals and 29
                     // length codes. The 4,096 literals use up the block, so a new table is read
                     // while the cursor stands at 4,096; the displacement -100 then reaches 3,996.
                     b.Block(Lengths(314, {{'a', 1}, {285, 1}}), {}, Bytes(124, 7), 0);
                     for (int i = 0; i < 4096; ++i)
                       b.Literal('a');
                     b.FlatBlock(0);
                     b.Copy(6, -100);
                     return b.Get();
                   },
                   Cat({Bytes(4096, 'a'), Slice(longOld, 3996, 6)}),
                   longOld});
  return cases;
}

// Repeated patterns of every short period, so that back references of every
// distance up to 40 overlap their own output, with a repeat that runs to the
// very end of the output and one followed by other bytes.
TEST(CmpDecompress, OverlappingCopiesAtEveryShortDistance) {
  std::mt19937 rng(3);
  for (uint32_t period = 1; period <= 40; ++period) {
    // The total period + 3 leaves just one repeat of three bytes, while 100 and 1,000 make the
    // copied run far longer than its distance.
    for (uint32_t total : {period + 3, 100u, 1000u}) {
      for (bool tail : {false, true}) {
        Bytes source;
        for (uint32_t k = 0; k < period; ++k)
          source.push_back((uint8_t)rng());
        while (source.size() < total)
          source.push_back(source[source.size() - period]);
        for (uint32_t k = 0; tail && k < 20; ++k)
          source.push_back((uint8_t)rng());
        // The compressed form is given no more room than the source; a result of the same size is
        // the stored form, which Decode accepts as well.
        Bytes packed(source.size());
        uint32_t bytes = 0;
        CmpCompress(packed.data(), &bytes, source.data(), (uint32_t)source.size(), nullptr, 0, 0);
        packed.resize(bytes);
        Bytes out;
        ASSERT_TRUE(Decode(packed, (uint32_t)source.size(), &out)) << period << " " << total;
        ASSERT_EQ(out, source) << "period " << period << " total " << total << " tail " << tail;
      }
    }
  }
}

TEST(CmpDecompress, HandBuiltStreams) {
  for (const GoodCase &c : GoodCases()) {
    SCOPED_TRACE(c.name);
    Bytes stream = c.stream();
    // Guards the table itself: a stream as long as its output would be copied as stored bytes, and
    // the case would test nothing.
    ASSERT_LT(stream.size(), c.expected.size());
    Bytes out;
    ASSERT_TRUE(Decode(stream, (uint32_t)c.expected.size(), &out, c.old));
    EXPECT_EQ(out, c.expected);
  }
}

// Only whole words count; bits past the last one read as zeros.
TEST(CmpDecompress, PartialAndMissingWords) {
  for (int partial = 1; partial <= 3; ++partial) {
    SCOPED_TRACE(partial);
    Builder b;
    b.Block(Lengths(256, {{'a', 1}, {'b', 1}}), {}, {}, 0);  // 'a' is 1, 'b' is 0
    // Counts the bits written before the first literal: the full 32-bit words and the bits waiting
    // in the current one.
    uint32_t headerBits = (uint32_t)b.w.words.size() * 32 + b.w.count;
    for (int i = 0; i < 300; ++i)
      b.Literal('a');
    Bytes stream = b.Get();
    // Cuts to a whole number of words, leaving 69 to 100 one-bit literals. With 200 header bits,
    // 300 / 32 gives 9 words or 288 bits, so kept is 88 and the remaining 212 bytes must come out
    // as 'b', the code 0.
    stream.resize((headerBits + 100) / 32 * 4);
    uint32_t kept = (uint32_t)stream.size() * 8 - headerBits;
    // The leftover bytes are all ones, so a decoder that used them would write more 'a' than kept
    // allows.
    stream.insert(stream.end(), partial, 0xFF);
    Bytes out;
    ASSERT_TRUE(Decode(stream, 300, &out));
    EXPECT_EQ(out, Cat({Bytes(kept, 'a'), Bytes(300 - kept, 'b')}));
  }
}

// One stream that must be refused, with the output size to ask for. The sizes are chosen so that
// the fault under test is reached before the output is full.
struct BadCase {
  const char *name;
  std::function<Bytes()> stream;
  uint32_t outputBytes;
  Bytes old;
};

std::vector<BadCase> BadCases() {
  Bytes old = OldSource();
  std::vector<BadCase> cases;
  for (uint32_t method : {2u, 15u}) {
    cases.push_back({"unknown method",
                     [method] {
                       // The lambda captures method by value because the stream is built long
                       // after this loop has ended.
                       Builder b(method);
                       b.Block(Lengths(256, {{'a', 1}, {'b', 1}}), {}, {}, 0);
                       b.Literal('a');
                       return b.Get();
                     },
                     100,
                     {}});
  }
  cases.push_back({"a distance before the start",
                   [] {
                     Builder b;
                     b.Block(Few(285, {'a', 256}), Few(32, {0, 1}), {}, 0);
                     b.Literal('a');
                     // One byte has been written, so distance 2 points in front of the output.
                     b.Ref(3, 2);
                     return b.Get();
                   },
                   100,
                   {}});
  cases.push_back({"a back reference past the end",
                   [] {
                     Builder b;
                     b.Block(Few(285, {'a', 284}), Few(32, {0}), {}, 0);
                     b.Literal('a');
                     // 1 + 258 = 259 bytes do not fit in 100. The reference is refused as a whole,
                     // not shortened to the room left.
                     b.Ref(258, 1);
                     return b.Get();
                   },
                   100,
                   {}});
  for (uint32_t code : {30u, 31u}) {
    cases.push_back({"distance codes 30 and 31",
                     [code] {
                       Builder b;
                       // Far enough into the output that the distance would fit.
                       b.Block(Few(285, {'a', 256}), Few(32, {0, 30, 31}), {}, 15);
                       // The 50,000 literals fit in the 65,536 symbols of k = 15, and the output
                       // size of 50,003 leaves room for the 3-byte match. The distance code is
                       // then the only thing to refuse.
                       for (int i = 0; i < 50000; ++i)
                         b.Literal('a');
                       b.RefCodes(0, 0, code, 0);
                       return b.Get();
                     },
                     50003,
                     {}});
  }
  cases.push_back({"an old-source copy in the plain form",
                   [] {
                     Builder b;
                     // The plain form ends at symbol 284. The table may list 290, but using it as
                     // an old-source copy without the delta method is refused.
                     b.Block(Few(314, {'a', 290}), Few(32, {0}), {}, 0);
                     b.Literal('a');
                     b.t1.Put(b.w, 290);
                     return b.Get();
                   },
                   100,
                   {}});
  cases.push_back({"a literal/length symbol past 313",
                   [] {
                     Builder b(1);
                     // Valid delta symbols are 0 to 313: 256 literals, 29 length codes and 29
                     // old-source length codes. The table with 320 entries is legal in itself; the
                     // refusal comes when symbol 314 is decoded.
                     b.Block(Few(320, {'a', 314}), Few(32, {0}), Few(124, {0}), 0);
                     b.Literal('a');
                     b.t1.Put(b.w, 314);
                     return b.Get();
                   },
                   100,
                   old});
  cases.push_back({"a displacement code past 123",
                   [] {
                     Builder b(1);
                     // The same rule for the third table: 128 entries may be listed, but
                     // displacement codes end at 123.
                     b.Block(Few(314, {'a', 285}), {}, Few(128, {0, 124}), 0);
                     b.t1.Put(b.w, 285);
                     b.t3.Put(b.w, 124);
                     return b.Get();
                   },
                   100,
                   old});
  cases.push_back({"a delta stream without old source",
                   [] {
                     Builder b(1);
                     b.Block(Few(314, {'a', 285}), {}, Few(124, {0}), 0);
                     b.Literal('a');
                     b.Copy(6, 0);
                     return b.Get();
                   },
                   100,
                   {}});
  cases.push_back({"an old-source copy before the old source",
                   [] {
                     Builder b(1);
                     b.Block(Few(314, {'a', 285}), {}, Bytes(124, 7), 0);
                     b.Literal('a');
                     // The cursor is 1 after the literal, so the source would begin at -1.
                     b.Copy(6, -2);
                     return b.Get();
                   },
                   100,
                   old});
  cases.push_back({"an old-source copy past the old source",
                   [] {
                     Builder b(1);
                     b.Block(Few(314, {'a', 285}), {}, Bytes(124, 7), 0);
                     // The source starts inside the 2,000 bytes but 1,995 + 6 = 2,001 ends one
                     // byte past them, so the end of the copy has to be checked as well as its
                     // start.
                     b.Copy(6, 1995);
                     return b.Get();
                   },
                   100,
                   old});
  cases.push_back({"an old-source copy past the end of the output",
                   [] {
                     Builder b(1);
                     // A copy of 20 bytes is 14 above the minimum of 6, which falls in length code
                     // 11, hence symbol 285 + 11. After 90 literals it would end at 110, past the
                     // 100 bytes of output.
                     b.Block(Few(314, {'a', 285 + 11}), {}, Few(124, {0}), 0);
                     for (int i = 0; i < 90; ++i)
                       b.Literal('a');
                     b.Copy(20, 0);
                     return b.Get();
                   },
                   100,
                   old});
  cases.push_back({"bits that match no code of an incomplete table",
                   [] {
                     Builder b;
                     // The only code is 11, so the bits 00 written below match nothing. Incomplete
                     // tables are legal until such a pattern turns up.
                     b.Block(Lengths(256, {{'a', 2}}), {}, {}, 0);
                     b.Literal('a');
                     b.w.Put(0, 2);
                     return b.Get();
                   },
                   100,
                   {}});
  cases.push_back({"a lookup in an empty table",
                   [] {
                     Builder b;
                     b.Block(Lengths(285, {{'a', 1}, {256, 1}}), {}, {}, 0);
                     b.Literal('a');
                     // The length symbol is valid but needs a distance, and the distance table has
                     // no symbols at all. This differs from a table of one symbol without a
                     // length, which yields that symbol.
                     b.t1.Put(b.w, 256);
                     return b.Get();
                   },
                   100,
                   {}});
  cases.push_back({"an empty stream", [] { return Bytes(); }, 100, {}});
  cases.push_back({"a compressed size above the output size", [] { return Bytes(8, 0); }, 4, {}});
  return cases;
}

TEST(CmpDecompress, CorruptStreamsFailAndAreLogged) {
  // The queue is opened before the first decode so that it catches each line, and it is read empty
  // after each case, so that a line cannot be taken for the next case's.
  LogQueue *log = LogQueueOpen(0);
  for (const BadCase &c : BadCases()) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_FALSE(Decode(c.stream(), c.outputBytes, &out, c.old));
    unsigned severity = 0;
    const char16_t *line = LogQueueRead(log, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), u"CmpDecompress(): corrupt data");
    EXPECT_EQ(severity, 2u);
    // A second read must find nothing: each refusal logs exactly one line.
    EXPECT_EQ(LogQueueRead(log, &severity), nullptr);
  }
  LogQueueClose(log);
}

// Damaged copies of real streams must fail or succeed cleanly, never reach
// outside their buffers (the sanitizer build checks the reads).
TEST(CmpDecompress, DamagedStreamsStayInBounds) {
  std::mt19937 rng(11);
  Bytes source;
  // A random letter from the phrase, and one byte in 16 raised by one. The small, uneven alphabet
  // makes the source compress, which the size check below depends on.
  for (int i = 0; i < 20000; ++i)
    source.push_back((uint8_t)("the quick brown fox "[rng() % 20] + (rng() % 16 == 0)));
  Bytes old = source;
  for (int i = 0; i < 300; ++i)
    old[rng() % old.size()] ^= 0x20;
  for (const Bytes *base : {(const Bytes *)nullptr, (const Bytes *)&old}) {
    Bytes packed(source.size());
    uint32_t packedBytes;
    CmpCompress(packed.data(), &packedBytes, source.data(), (uint32_t)source.size(),
                base ? base->data() : nullptr, base ? (uint32_t)base->size() : 0, 0);
    // A stored result would have no tables or codes to damage.
    ASSERT_LT(packedBytes, source.size());
    packed.resize(packedBytes);
    for (int round = 0; round < 300; ++round) {
      Bytes damaged = packed;
      for (int flips = 1 + rng() % 4; flips; --flips)
        damaged[rng() % damaged.size()] ^= (uint8_t)(1 << (rng() % 8));
      // A quarter of the rounds also cut the stream at a random place, possibly down to nothing.
      if (rng() % 4 == 0)
        damaged.resize(rng() % damaged.size());
      Bytes out;
      uint32_t size = (uint32_t)(source.size() - rng() % 2 * (rng() % 1000));
      // The result is not checked, because a flipped bit may still leave a valid stream with other
      // bytes. The test lies in the guard bytes that Decode checks and in the sanitizer.
      Decode(damaged, size, &out, base ? *base : Bytes());
    }
  }
}

// The fast loop against the plain one: the stream sits at a chosen offset in
// a buffer of its exact size and the output is followed by guard bytes, so
// that the sanitizer build sees any read past the stream and the test any
// write past the output. The fast loop runs in each build this CPU can run,
// which must agree.
struct BothResult {
  bool fastOk, plainOk;
  Bytes fast, plain;
};

// The fast loop as built for CPUs without AVX, and for those with AVX but
// not AVX2 (the portable build again where this CPU has no AVX).
bool DecodePortable(void *output, uint32_t outputBytes, const void *compressed,
                    uint32_t compressedBytes, const void *oldSource, uint32_t oldSourceBytes) {
  return CmpDecompressFor(0, output, outputBytes, compressed, compressedBytes, oldSource,
                          oldSourceBytes);
}

bool DecodeAvx(void *output, uint32_t outputBytes, const void *compressed,
               uint32_t compressedBytes, const void *oldSource, uint32_t oldSourceBytes) {
  // Masking keeps at most the AVX bit, so this never names a feature the CPU lacks, and an AVX2
  // machine still runs the AVX build.
  return CmpDecompressFor(CpuFeatures() & CPU_AVX, output, outputBytes, compressed,
                          compressedBytes, oldSource, oldSourceBytes);
}

BothResult DecodeBoth(const Bytes &stream, uint32_t outputBytes, const Bytes &old = {},
                      uint32_t inOffset = 0, uint32_t outOffset = 0) {
  // The vector ends exactly where the stream does, so one byte read too many leaves the
  // allocation. The offset goes in front and serves to misalign the stream.
  Bytes in(inOffset + stream.size());
  std::copy(stream.begin(), stream.end(), in.begin() + inOffset);
  BothResult r;
  bool portableOk = false, avxOk = false;
  Bytes portable, avx;
  // Each entry ties a decoder to the places for its verdict and its bytes. All four must have the
  // signature of CmpDecompress, which is why the two wrappers above exist.
  struct {
    const char *name;
    decltype(&CmpDecompress) decode;
    bool *ok;
    Bytes *out;
  } const runs[] = {{"fast", CmpDecompress, &r.fastOk, &r.fast},
                    {"portable", DecodePortable, &portableOk, &portable},
                    {"avx", DecodeAvx, &avxOk, &avx},
                    {"plain", CmpDecompressPlain, &r.plainOk, &r.plain}};
  for (const auto &run : runs) {
    Bytes buffer(outOffset + outputBytes + 64, 0xA5);
    uint8_t *out = buffer.data() + outOffset;
    const uint8_t *oldData = old.empty() ? nullptr : old.data();
    *run.ok = run.decode(out, outputBytes, in.data() + inOffset, (uint32_t)stream.size(), oldData,
                         (uint32_t)old.size());
    for (size_t i = outOffset + outputBytes; i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], 0xA5) << run.name << " wrote past the output";
    *run.out = Bytes(out, out + outputBytes);
  }
  // The two extra builds are compared with the fast result here; comparing fast with plain is left
  // to the caller. Bytes are compared only after a success, since a refused decode may stop at
  // different points in different builds.
  for (auto [ok, out] : {std::pair{portableOk, &portable}, std::pair{avxOk, &avx}}) {
    EXPECT_EQ(ok, r.fastOk);
    if (ok && r.fastOk) {
      EXPECT_EQ(*out, r.fast);
    }
  }
  return r;
}

// Data of several kinds: text from a few words, runs of short periods (back
// references that overlap themselves), fixed-size records, noise, and all
// four in turn. The noise leans towards bytes with few bits set, so that
// its literals take codes of many lengths and the stream is not stored.
// Kind 5 is even noise, whose literals all take about eight bits, between
// stretches of text that keep the stream from being stored.
Bytes Sample(int kind, size_t size, uint32_t seed) {
  static const char *words[] = {"lamp", "river", "stone", "a", "of", "blue", "window", "seven"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) {
    // Kind 4 moves to the next of the four kinds every 3,000 bytes, going by the length reached so
    // far.
    int k = kind == 4 ? (int)(b.size() / 3000 % 4) : kind;
    if (k == 5) {
      // In each stretch of 32,768 bytes the first 2,048 are text and the rest even noise, so a
      // sample of up to 2,048 bytes of kind 5 is text alone.
      k = b.size() % 32768 < 2048 ? 0 : 6;
    }
    if (k == 6) {
      for (int i = 0; i < 64; ++i)
        b.push_back((uint8_t)rng());
    } else if (k == 0) {
      const char *w = words[rng() % 8];
      b.insert(b.end(), w, w + strlen(w));
      b.push_back(rng() % 9 ? ' ' : '\n');
    } else if (k == 1) {
      uint32_t period = 1 + rng() % 12, count = 1 + rng() % 300;
      for (uint32_t i = 0; i < period; ++i)
        b.push_back((uint8_t)rng());
      for (uint32_t i = 0; i < count; ++i)
        b.push_back(b[b.size() - period]);
    } else if (k == 2) {
      uint32_t id = (uint32_t)b.size() / 16;
      // A 16-byte record of four little-endian words: a counter, a value derived from it, a small
      // random number and zero. Neighbouring records differ in few bytes, which gives matches at
      // distance 16.
      for (uint32_t v : {id, id * 3 + 1, (uint32_t)(rng() % 4), 0u})
        for (int i = 0; i < 4; ++i)
          b.push_back((uint8_t)(v >> (8 * i)));
    } else {
      // The AND of two random bytes sets each bit with a chance of one in four, which makes the
      // byte values uneven.
      for (int i = 0; i < 64; ++i)
        b.push_back((uint8_t)(rng() & rng()));
    }
  }
  // Each round adds a whole piece and may overshoot, so the sample is trimmed to the exact size.
  b.resize(size);
  return b;
}

Bytes Pack(const Bytes &source, const Bytes &old = {}) {
  Bytes packed(source.size());
  uint32_t bytes = 0;
  CmpCompress(packed.data(), &bytes, source.data(), (uint32_t)source.size(),
              old.empty() ? nullptr : old.data(), (uint32_t)old.size(), 0);
  packed.resize(bytes);
  return packed;
}

TEST(CmpDecompressFast, MatchesThePlainLoopOnEncoderStreams) {
  for (int kind = 0; kind < 6; ++kind) {
    for (size_t size : {1100u, 3000u, 8192u, 9000u, 70000u, 300000u}) {
      for (bool delta : {false, true}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size << " delta " << delta);
        Bytes source = Sample(kind, size, (uint32_t)(kind * 31 + size));
        Bytes old;
        if (delta) {
          old = source;
          // Changes every 53rd byte, which leaves stretches of 52 equal bytes for old-source
          // copies with literals or other matches between them.
          for (size_t i = 0; i < old.size(); i += 53)
            old[i] ^= 0x5A;
        }
        Bytes packed = Pack(source, old);
        // Ensures that the loops really run: equal sizes would only copy stored bytes, and the
        // comparison would prove nothing about decoding.
        ASSERT_LT(packed.size(), source.size());
        for (uint32_t offset = 0; offset < 4; ++offset) {
          // The two offsets run against each other, 0 with 3, 1 with 2 and so on, so stream and
          // output each meet all four positions within a word, mostly at different ones.
          BothResult r = DecodeBoth(packed, (uint32_t)size, old, offset, 3 - offset);
          ASSERT_TRUE(r.fastOk);
          ASSERT_TRUE(r.plainOk);
          ASSERT_EQ(r.fast, source);
          ASSERT_EQ(r.plain, source);
        }
      }
    }
  }
}

// Damaged and cut streams: the fast loop refuses exactly what the plain one
// refuses and otherwise writes the same bytes.
TEST(CmpDecompressFast, RefusesWhatThePlainLoopRefuses) {
  std::mt19937 rng(23);
  for (int kind = 0; kind < 12; ++kind) {
    // Small outputs, whose few blocks the fast loop takes from the start.
    Bytes source = Sample(kind % 6, kind < 6 ? 20000 : 2500, (uint32_t)kind);
    Bytes packed = Pack(source);
    uint32_t refused = 0;
    for (int round = 0; round < 150; ++round) {
      Bytes damaged = packed;
      switch (round % 3) {
        case 0:
          for (int flips = 1 + rng() % 3; flips; --flips)
            damaged[rng() % damaged.size()] ^= (uint8_t)(1 << (rng() % 8));
          break;
        case 1:
          damaged.resize(rng() % damaged.size());
          break;
        default:
          // Overwrites 1 to 8 bytes in a row with noise and stops at the end of the stream.
          for (size_t at = rng() % damaged.size(), n = 1 + rng() % 8; n && at < damaged.size(); --n)
            damaged[at++] = (uint8_t)rng();
          break;
      }
      // Half the rounds ask for up to a seventh less output, so that a valid stream can also run
      // past the end in the middle of a symbol's copy.
      uint32_t size = (uint32_t)(source.size() - rng() % 2 * (rng() % (source.size() / 7)));
      SCOPED_TRACE(testing::Message() << "kind " << kind << " round " << round);
      BothResult r = DecodeBoth(damaged, size);
      ASSERT_EQ(r.fastOk, r.plainOk);
      if (r.fastOk) {
        ASSERT_EQ(r.fast, r.plain);
      }
      refused += !r.fastOk;
    }
    // At least one refusal per kind shows that the damage reaches the refusing paths and that the
    // two loops did not merely agree on successes.
    EXPECT_GT(refused, 0u);
  }
}

// Back references at every short distance (patterns of 1 to 40 bytes) and
// far ones, of every length, between literals whose codes pair up or do
// not, up to the last byte of the output: the output ends where the
// stream's last reference does.
TEST(CmpDecompressFast, EveryDistanceAndLengthUpToTheEnd) {
  uint32_t freq[285];
  // Four literals get most of the weight and so codes of about two bits, short enough for two to
  // be looked up together; the other literals get long ones. FlatBlock is the contrast without
  // such pairs.
  for (uint32_t s = 0; s < 285; ++s)
    freq[s] = s < 4 ? 4000 : s < 256 ? 1 + s % 7 : 40;
  uint8_t skewed[285];
  CmpBuildCodeLengths(freq, 285, skewed);
  std::mt19937 rng(11);
  for (bool pairs : {false, true}) {
    for (uint32_t size : {8200u, 20000u, 150000u}) {
      SCOPED_TRACE(testing::Message() << "pairs " << pairs << " size " << size);
      Builder b;
      if (pairs)
        b.Block(Bytes(skewed, skewed + 285), Bytes(32, 5), {}, 15);
      else
        b.FlatBlock();
      Bytes e;
      uint32_t distance = 0;
      while (e.size() < size) {
        // The first 64 bytes are literals only. This keeps the distances up to 40 inside the
        // output and makes far below at least 64 - 40 = 24, so neither the subtraction nor the
        // modulo can go wrong.
        if (e.size() < 64 || rng() % 3 == 0) {
          uint8_t c = (uint8_t)(pairs && rng() % 2 ? rng() % 4 : rng());
          b.Literal(c);
          e.push_back(c);
          continue;
        }
        distance = distance % 40 + 1;
        uint32_t far = std::min((uint32_t)e.size(), 32768u) - 40;
        // Three in four references take the next distance in the cycle from 1 to 40; the others
        // take one from 41 up to the whole output so far, at most 32,768.
        uint32_t d = rng() % 4 ? distance : 41 + rng() % far;
        uint32_t length = rng() % 2 ? 3 + rng() % 30 : 3 + rng() % 256;
        // The loop runs only while e.size() is below size, so this cap is at least 3, still a
        // legal length. The output may end up to 2 bytes past size, which is why e.size() is what
        // goes to the decoders.
        length = std::min(length, size + 2 - (uint32_t)e.size());
        if (length < 3)
          length = 3;
        b.Ref(length, d);
        for (uint32_t k = 0; k < length; ++k)
          e.push_back(e[e.size() - d]);
      }
      BothResult r = DecodeBoth(b.Get(), (uint32_t)e.size());
      ASSERT_TRUE(r.fastOk);
      ASSERT_TRUE(r.plainOk);
      EXPECT_EQ(r.fast, e);
      EXPECT_EQ(r.plain, e);
    }
  }
}

// Hand-built streams long enough for the fast loop that meet what it leaves
// to the careful step: codes longer than its lookup, tables whose only symbol
// has no bits, symbols and distances to refuse.
TEST(CmpDecompressFast, LongCodesEmptyCodesAndRefusals) {
  // Skewed frequencies give code lengths up to 20 bits.
  uint32_t freq[285];
  for (uint32_t s = 0; s < 285; ++s)
    freq[s] = s < 256 ? 1 + (s * 2654435761u >> 16) % (1u << (s % 20)) : 50 + s;
  uint8_t litLengths[285];
  CmpBuildCodeLengths(freq, 285, litLengths);
  uint8_t longest = 0;
  for (uint8_t l : litLengths)
    longest = std::max(longest, l);
  // A lookup of 11 bits cannot hold these codes, so the test would miss its purpose if the
  // frequencies stopped giving longer ones.
  ASSERT_GT(longest, 11);
  uint32_t distFreq[30];
  for (uint32_t c = 0; c < 30; ++c)
    distFreq[c] = 1 + (1u << (c % 16));
  uint8_t distLengths[30];
  CmpBuildCodeLengths(distFreq, 30, distLengths);

  std::mt19937 rng(5);
  struct Case {
    const char *name;
    Bytes stream;
    Bytes expected;  // empty: refused
    uint32_t outputBytes = 0;  // when refused
  };
  std::vector<Case> cases;
  // Literals and references of every length, at random, under the given
  // literal/length code.
  auto randomBlock = [&](const char *name, const uint8_t *lengths, int refsFrom) {
    Builder b;
    // With k = 15 the block holds 65,536 symbols, so the 60,000 written below need no second
    // header.
    b.Block(Bytes(lengths, lengths + 285), Bytes(distLengths, distLengths + 30), {}, 15);
    Bytes e;
    for (int i = 0; i < 60000; ++i) {
      // References start only after refsFrom bytes of literals; this also keeps the range of the
      // random distance above zero.
      if ((int)e.size() > refsFrom && rng() % 4 == 0) {
        uint32_t length = 3 + rng() % 256;
        uint32_t distance = 1 + rng() % std::min((uint32_t)e.size(), 32768u);
        b.Ref(length, distance);
        for (uint32_t k = 0; k < length; ++k)
          e.push_back(e[e.size() - distance]);
      } else {
        uint8_t c = (uint8_t)rng();
        b.Literal(c);
        e.push_back(c);
      }
    }
    cases.push_back({name, b.Get(), e});
  };
  randomBlock("codes longer than the lookup", litLengths, 40000);
  // Most of the code space in short codes, the rest of the literals and
  // lengths in codes of 12 to about 19 bits: few enough for the fast loop
  // to look up most of them too.
  uint8_t fewLong[285];
  for (uint32_t s = 0; s < 285; ++s) {
    bool common = s < 100 || (s >= 256 && s < 269);
    freq[s] = common ? (s < 256 ? 4000 : 800) : 1 + (s % 8) * 20;
  }
  CmpBuildCodeLengths(freq, 285, fewLong);
  std::set<uint8_t> longLiteral, longLength;
  // Collects the distinct lengths above 11, literals and length codes apart, so that the asserts
  // can require both a 13-bit code in each group and a literal code above 15 bits.
  for (uint32_t s = 0; s < 285; ++s)
    if (fewLong[s] > 11)
      (s < 256 ? longLiteral : longLength).insert(fewLong[s]);
  ASSERT_TRUE(longLiteral.count(13) && longLength.count(13)) << "codes the long lookup holds";
  ASSERT_GT(*longLiteral.rbegin(), 15) << "codes it does not";
  randomBlock("a few codes longer than the lookup", fewLong, 1000);
  {
    // One literal and one distance code, neither with bits: runs of 'x'.
    Builder b;
    // Both symbols take one bit and the distance none, so 8,001 bits of symbols stand for 1 +
    // 8,000 * 258 = 2,064,001 bytes. k = 1 allows 8,192 symbols, enough for one block.
    b.Block(Lengths(285, {{'x', 1}, {284, 1}}), Bytes(1, 0), {}, 1);
    b.Literal('x');
    for (int i = 0; i < 8000; ++i)
      b.Ref(258, 1);
    cases.push_back({"a distance code without bits", b.Get(), Bytes(1 + 8000 * 258, 'x')});
  }
  {
    Builder b;
    // Symbol 0 alone with the empty code: k = 2 gives 3 * 4,096 = 12,288 zero bytes without a
    // single bit after the header.
    b.Block(Bytes(1, 0), {}, {}, 2);
    cases.push_back({"a literal code without bits", b.Get(), Bytes(12288, 0)});
  }
  // Output past the reach of distance codes 30 and 31, then one symbol to
  // refuse; the output size would fit it as a 3-byte match.
  auto refusal = [&](const char *name, int runs, const std::function<void(Builder &)> &bad) {
    // Writes 9,000 literals, the given number of 258-byte references and the bad symbol. The 1,000
    // literals after it keep it away from the end of both stream and output, where the fast loop
    // would already have stopped.
    Builder b;
    b.Block(Few(300, {'a', 'b', 256, 284, 290}), Few(32, {0, 1, 2, 27, 30, 31}), {}, 15);
    for (int i = 0; i < 9000; ++i)
      b.Literal(i % 3 ? 'a' : 'b');
    for (int i = 0; i < runs; ++i)
      b.Ref(258, 1 + i % 3);
    bad(b);
    for (int i = 0; i < 1000; ++i)
      b.Literal('a');
    cases.push_back({name, b.Get(), {}, 9000 + 258 * (uint32_t)runs + 3 + 1000});
  };
  refusal("a literal/length symbol past 284", 0, [](Builder &b) { b.t1.Put(b.w, 290); });
  // 300 references bring the output to 9,000 + 77,400 = 86,400 bytes, more than a distance of
  // 65,536, so the code itself must be refused and not the reach.
  refusal("distance code 30", 300, [](Builder &b) { b.RefCodes(0, 0, 30, 0); });
  refusal("distance code 31", 300, [](Builder &b) { b.RefCodes(0, 0, 31, 0); });
  // No references are added here: with Deflate's distance bases, code 27 starts at 12,289, beyond
  // the 9,000 bytes written.
  refusal("a distance before the start", 0, [](Builder &b) { b.RefCodes(0, 0, 27, 0); });
  {
    Builder b;
    b.Block(Lengths(256, {{'a', 2}, {'b', 2}}), {}, {}, 15);
    for (int i = 0; i < 9000; ++i)
      b.Literal('a');
    // 'a' and 'b' have the codes 11 and 10, so 00 matches neither.
    b.w.Put(0, 2);
    cases.push_back({"bits that match no code", b.Get(), {}, 20000});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t size = c.expected.empty() ? c.outputBytes : (uint32_t)c.expected.size();
    // Stream and output of equal size would be taken as stored, which would succeed even for the
    // cases to be refused.
    ASSERT_LT(c.stream.size(), size);
    BothResult r = DecodeBoth(c.stream, size);
    EXPECT_EQ(r.fastOk, !c.expected.empty());
    EXPECT_EQ(r.plainOk, !c.expected.empty());
    if (!c.expected.empty()) {
      EXPECT_EQ(r.fast, c.expected);
      EXPECT_EQ(r.plain, c.expected);
    }
  }
}

// Blocks where most literals have 8-bit codes, as bytes without pattern
// give them, which the fast loop takes four at a time: runs broken at every
// place in the four by a literal of another length, a back reference, a
// code longer than the lookup, or nothing, up to the output's last byte.
TEST(CmpDecompressFast, RunsOfLiteralsOfOneLength) {
  uint32_t freq[285];
  // The weights add up to 235,361, so 1,000 is about one in 235 and earns 8 bits, 250 about 10,
  // and the single count of symbol 284 a code beyond the 11-bit lookup. The asserts below hold the
  // table to that.
  for (uint32_t s = 0; s < 285; ++s)
    freq[s] = s < 224 ? 1000 : s < 256 ? 250 : s < 284 ? 120 : 1;
  uint8_t lengths[285];
  CmpBuildCodeLengths(freq, 285, lengths);
  ASSERT_GE(std::count(lengths, lengths + 256, 8), 192);
  ASSERT_GT(lengths[284], 11);
  std::mt19937 rng(17);
  // Breaks per 100 symbols.
  for (uint32_t breaks : {0u, 2u, 9u, 30u}) {
    // The repeated start fills 40 * 259 = 10,360 bytes, so without breaks the literal run is
    // 9,640, 9,643 or 49,641 long: it ends on a multiple of four, three past one and one past one.
    for (uint32_t size : {20000u, 20003u, 60001u}) {
      SCOPED_TRACE(testing::Message() << "breaks " << breaks << " size " << size);
      Builder b;
      b.Block(Bytes(lengths, lengths + 285), Bytes(32, 5), {}, 15);
      // A repeated start, so that the stream is shorter than its output.
      Bytes e;
      for (int i = 0; i < 40; ++i) {
        b.Literal('z');
        b.Ref(258, 1);
        e.insert(e.end(), 259, 'z');
      }
      while (e.size() < size) {
        uint32_t left = size - (uint32_t)e.size();
        // With less than 258 bytes left only literals follow, so no reference can overshoot and
        // the output ends exactly at size, within a run of literals.
        if (left < 258 || rng() % 100 >= breaks) {
          uint8_t c = (uint8_t)(rng() % 224);
          b.Literal(c);
          e.push_back(c);
          continue;
        }
        uint32_t length = 0, distance = 1 + rng() % std::min((uint32_t)e.size(), 32768u);
        switch (rng() % 3) {
          case 0: {
            // Literals from 224 up have the lower weight and so a longer code than their
            // neighbours, which breaks a group of four without a reference. length stays 0 to tell
            // the code below that nothing is to be copied.
            uint8_t c = (uint8_t)(224 + rng() % 32);
            b.Literal(c);
            e.push_back(c);
            break;
          }
          case 1: length = 3 + rng() % 40; break;
          default: length = 258; break;  // the longest code
        }
        if (length) {
          b.Ref(length, distance);
          for (uint32_t k = 0; k < length; ++k)
            e.push_back(e[e.size() - distance]);
        }
      }
      for (uint32_t offset : {0u, 3u}) {
        BothResult r = DecodeBoth(b.Get(), (uint32_t)e.size(), {}, offset, offset);
        ASSERT_TRUE(r.fastOk);
        ASSERT_TRUE(r.plainOk);
        ASSERT_EQ(r.fast, e);
        ASSERT_EQ(r.plain, e);
      }
    }
  }
}

TEST(CmpDecompressDeath, CallerErrors) {
  Bytes buffer(64, 0);
  // The output covers bytes 0 to 31 and the stream starts at 16. Caller errors end the process
  // with code 1 and a message, unlike corrupt data, which returns false and is logged.
  EXPECT_EXIT(CmpDecompress(buffer.data(), 32, buffer.data() + 16, 8, nullptr, 0),
              testing::ExitedWithCode(1), "Overlap");
  // Here output and stream only touch at 16, which is allowed; the old source at 8 to 23 is what
  // overlaps.
  EXPECT_EXIT(CmpDecompress(buffer.data(), 16, buffer.data() + 16, 8, buffer.data() + 8, 16),
              testing::ExitedWithCode(1), "Overlap");
  // A size without a pointer is refused even though the buffers themselves are well placed.
  EXPECT_EXIT(CmpDecompress(buffer.data(), 16, buffer.data() + 16, 8, nullptr, 4),
              testing::ExitedWithCode(1), "oldSource");
}

}  // namespace
