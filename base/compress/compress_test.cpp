/*
 * Generates repeatable data from fixed seeds, compresses it and checks the result three ways: by
 * expanding it with CmpDecompress, by reading it symbol by symbol with the parser from
 * test_stream.h, and by comparing sizes and checksums with recorded ones. Pack wraps the encoder
 * call and guards the output area; most of the stream tests go through it. The code-length tests
 * call CmpBuildCodeLengths directly and hold it against a separate Huffman cost and the Kraft sum.
 * The last test passes bad arguments and expects the process to exit. The data depends on the
 * order of the random draws, so adding or moving a draw changes the inputs behind the recorded
 * numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <queue>
#include <random>
#include <string>

#include "base/compress/compress.h"
#include "base/compress/compress_internal.h"
#include "base/compress/test_stream.h"
#include "base/rtl/crc.h"

using cmptest::Bytes;
using cmptest::Parsed;
using cmptest::Symbol;

namespace {

// Bytes run from 0 to alphabet - 1. The same arguments give the same bytes, which lets a test
// build an old source a second time instead of keeping a copy.
Bytes Random(size_t size, uint32_t seed, uint32_t alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint8_t &c : b)
    c = (uint8_t)(rng() % alphabet);
  return b;
}

// Size decides just where the text is cut, so for one seed a shorter text is a prefix of a longer
// one. The cases with an old source of another size rely on this: Text(50000, 12) is the first
// half of Text(100000, 12).
Bytes Text(size_t size, uint32_t seed) {
  static const char *words[] = {"the",   "archive", "stream",  "of",    "a",     "block",
                                "player", "quest",  "and",     "sword", "map",   "to",
                                "north", "gate",    "shadow",  "inn",   "keeper", "gold"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < size) {
    const char *w = words[rng() % (sizeof(words) / sizeof(words[0]))];
    b.insert(b.end(), w, w + strlen(w));
    b.push_back(rng() % 9 ? ' ' : '\n');
  }
  b.resize(size);
  return b;
}

Bytes Runs(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  // One draw after the other: the order in which arguments are evaluated
  // differs between compilers, and so would the data.
  while (b.size() < size) {
    uint8_t value = (uint8_t)rng();
    // Lengths go from 1 to 300, past the longest back reference of 258, so some runs need more
    // than one match.
    size_t length = 1 + rng() % 300;
    b.insert(b.end(), length, value);
  }
  b.resize(size);
  return b;
}

// Little-endian counters growing by small steps, as in tables of offsets.
Bytes Counters(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  uint32_t value = 1000;
  while (b.size() < size) {
    // Steps of 0 to 39 mostly leave the upper three bytes as they were, which gives short repeats
    // four bytes apart. A size that is no multiple of four cuts the last counter.
    value += rng() % 40;
    for (int i = 0; i < 4; ++i)
      b.push_back((uint8_t)(value >> (8 * i)));
  }
  b.resize(size);
  return b;
}

// Insertions, deletions, changes and moved pieces, as between two versions.
Bytes Edit(const Bytes &old, uint32_t seed) {
  // The old data must be large enough to stay non-empty, because positions are drawn modulo the
  // current size. Forty erasures remove at most 40 * 199 = 7,960 bytes, and the smallest input
  // used here has 20,000.
  std::mt19937 rng(seed);
  Bytes b = old;
  for (int i = 0; i < 40; ++i) {
    size_t at = rng() % b.size();
    switch (rng() % 4) {
      case 0: {
        // Drawn before the call because the length argument draws too, and the order of evaluating
        // arguments is not fixed.
        uint32_t seed = rng();
        Bytes extra = Random(1 + rng() % 50, seed);
        b.insert(b.begin() + at, extra.begin(), extra.end());
        break;
      }
      case 1:
        b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + rng() % 200));
        break;
      case 2:
        // The mask is not zero, so the byte is sure to change.
        b[at] ^= 0x55;
        break;
      default: {
        size_t from = rng() % b.size();
        // Copied out first: a vector's own range may not be inserted into itself, as the insertion
        // moves or reallocates the elements being read. The end is clipped to the data.
        Bytes piece(b.begin() + from, b.begin() + std::min(b.size(), from + 1 + rng() % 2000));
        b.insert(b.begin() + at, piece.begin(), piece.end());
        break;
      }
    }
  }
  return b;
}

// Up to `size` bytes of this test program: machine code, tables and
// symbol names, as in the libraries an archive holds.
Bytes OwnProgram(size_t size) {
  // This path exists on Linux; where it cannot be opened the result is empty, and the case using
  // it fails because an empty input counts as stored. The bytes differ from build to build, so
  // they suit a round trip but not a recorded checksum.
  std::ifstream in("/proc/self/exe", std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), {});
  b.resize(std::min(b.size(), size));
  return b;
}

Bytes Cat(const Bytes &a, const Bytes &b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// When stored is true, stream holds the source bytes themselves and has no header to parse.
struct Packed {
  Bytes stream;
  bool stored;
};

// The 16 bytes after the output area hold a pattern that must survive the call. The start value of
// the size is larger than any source here, so an encoder that left it unset would fail the size
// check.
Packed Pack(const Bytes &source, const Bytes *old = nullptr) {
  Bytes out(source.size() + 16, 0xA5);
  uint32_t bytes = 0xDEADBEEF;
  CmpCompress(out.data(), &bytes, source.data(), (uint32_t)source.size(), old ? old->data() : nullptr,
              old ? (uint32_t)old->size() : 0, 0);
  for (size_t i = source.size(); i < out.size(); ++i)
    EXPECT_EQ(out[i], 0xA5) << "wrote past the output area at " << i;
  EXPECT_LE(bytes, source.size());
  // The minimum keeps a wrong, huge size from growing the buffer after the check above has already
  // reported it.
  out.resize(std::min<size_t>(bytes, source.size()));
  return {out, bytes == source.size()};
}

// The method is the stream's first 4 bits. Words are filled from the top bit and written
// little-endian, so those bits are the high half of byte 3. A delta stream starts with the nibbles
// 1, 2, 5, so byte 3 is 0x12 and the result is 1. The stream must have at least 4 bytes.
uint32_t Method(const Bytes &stream) {
  return stream[3] >> 4;
}

struct RoundTripCase {
  const char *name;
  Bytes source;
  Bytes old;  // empty: none
  int method;  // -1: stored
};

TEST(CmpCompress, RoundTrips) {
  Bytes text = Text(200000, 1);
  Bytes counters = Counters(120000, 2);
  std::vector<RoundTripCase> cases = {
      {"text", text, {}, 0},
      {"runs", Runs(150000, 3), {}, 0},
      {"counters", counters, {}, 0},
      {"one byte repeated", Bytes(100000, 'x'), {}, 0},
      {"small alphabet", Random(300000, 4, 100), {}, 0},
      {"random", Random(70000, 5), {}, -1},
      {"mixed, past the window", Cat(Cat(text, Random(40000, 6)), Cat(counters, text)), {}, 0},
      {"machine code", OwnProgram(1 << 20), {}, 0},
      {"short text", Text(300, 7), {}, 0},
      {"edited text against its old version", Edit(text, 8), text, 1},
      {"edited counters against their old version", Edit(counters, 9), counters, 1},
      {"random data against its old version", Edit(Random(100000, 10), 11), Random(100000, 10), 1},
      {"old source twice the size", Text(50000, 12), Text(100000, 12), 1},
      {"old source half the size", Text(100000, 13), Text(50000, 13), 1},
      {"old source under half the size", Text(100000, 14), Text(49999, 14), 0},
      {"old source over twice the size", Text(50000, 15), Text(100001, 15), 0},
      {"old source too short to index", Bytes(12, 'q'), Bytes(6, 'q'), -1},
  };
  // Sizes 0 to 11 cannot pay off. For a non-empty input the header takes 8 bits, the two table
  // counts 32 and the block size 4; these 44 bits already need two words, and 8 bytes plus the
  // required saving of 4 is 12.
  for (uint32_t size = 0; size < 12; ++size)
    cases.push_back({"tiny", Bytes(size, 'a'), {}, -1});

  for (const RoundTripCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << c.source.size() << " bytes");
    const Bytes *old = c.old.empty() ? nullptr : &c.old;
    Packed p = Pack(c.source, old);
    if (c.method < 0) {
      EXPECT_TRUE(p.stored);
      EXPECT_EQ(p.stream, c.source);
      continue;
    }
    ASSERT_FALSE(p.stored);
    EXPECT_LE(p.stream.size() + 4, c.source.size());
    // The encoder pads its last word, so a stream is a whole number of 32-bit words.
    EXPECT_EQ(p.stream.size() % 4, 0u);
    EXPECT_EQ(Method(p.stream), (uint32_t)c.method);
    Bytes out(c.source.size());
    ASSERT_TRUE(CmpDecompress(out.data(), (uint32_t)out.size(), p.stream.data(), (uint32_t)p.stream.size(),
                              old ? old->data() : nullptr, old ? (uint32_t)old->size() : 0));
    EXPECT_TRUE(out == c.source);
    // The tests' own reader agrees on every symbol.
    Parsed parsed = cmptest::Parse(p.stream, (uint32_t)c.source.size(), c.old);
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.output == c.source);
  }
}

// The match search and the codes should do about as well as zlib's level 6.
// Its sizes for these corpora were measured with Python's zlib.compress(data, 6).
TEST(CmpCompress, CompressesAboutAsWellAsZlib) {
  struct Case {
    const char *name;
    Bytes data;
    size_t zlibBytes;
  } cases[] = {
      {"text", Text(200000, 1), 38803},
      {"counters", Counters(120000, 2), 44633},
      {"runs", Runs(150000, 3), 3117},
      {"small alphabet", Random(300000, 4, 100), 252183},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Packed p = Pack(c.data);
    // Allows 5 percent over zlib: the text case may take 38803 * 105 / 100 = 40,743 bytes.
    EXPECT_LE(p.stream.size(), c.zlibBytes * 105 / 100);
  }
}

// The encoder's output pinned byte for byte (its size and CRC-32), so that a
// change to how the search runs cannot change what it chooses unnoticed.
// Text past the window and mixed inputs walk long chains and reach the
// candidate limit.
TEST(CmpCompress, OutputIsUnchanged) {
  Bytes text = Text(200000, 1);
  Bytes counters = Counters(120000, 2);
  // Sources under 4,096 bytes, such as the 4,095 bytes of counters, make the encoder clear just
  // the hash heads they look up; larger ones fill the whole table.
  struct Case {
    const char *name;
    Bytes source, old;
    size_t bytes;
    uint32_t crc;
  } cases[] = {
      {"text", text, {}, 38900, 0xEC7A9BE3u},
      {"runs", Runs(150000, 3), {}, 3036, 0x34AA665Au},
      {"counters", counters, {}, 44988, 0x7D0FAAE7u},
      {"small alphabet", Random(300000, 4, 100), {}, 252136, 0xDD289CDDu},
      {"two-letter alphabet", Random(100000, 31, 2), {}, 16100, 0xD49958DAu},
      {"mixed, past the window", Cat(Cat(text, Random(40000, 6)), Cat(counters, text)), {}, 166440, 0x666B898Eu},
      {"edited text against its old version", Edit(text, 8), text, 3476, 0x6E4E8DAEu},
      // Short inputs set up their tables for what they use, after the long
      // ones above have left theirs in the heap.
      {"short text", Text(1000, 41), {}, 344, 0xA991B700u},
      {"short runs", Runs(3000, 42), {}, 108, 0xF0B49577u},
      {"short counters", Counters(4095, 43), {}, 1608, 0x3A8CC6C2u},
      {"short four-letter alphabet", Random(9000, 44, 4), {}, 2896, 0xB37F057Fu},
      {"text of 12,287 bytes", Text(12287, 45), {}, 2692, 0x876778C7u},
      {"text of 12,288 bytes", Text(12288, 45), {}, 2692, 0xB27D9608u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Packed p = Pack(c.source, c.old.empty() ? nullptr : &c.old);
    // Size alone would miss a different choice of equal cost: the texts of 12,287 and 12,288 bytes
    // both pack to 2,692 bytes but have different checksums.
    uint32_t crc = Crc32(0, p.stream.data(), p.stream.size());
    EXPECT_EQ(p.stream.size(), c.bytes);
    EXPECT_EQ(crc, c.crc);
  }
}

// Long chains (small alphabets, text, counters), ties between equal matches,
// runs that reach the longest match, and sizes around the window and the
// ends of blocks, with data that starts at odd addresses: each comes back
// as it was.
TEST(CmpCompress, RoundTripsAtEdgeSizesAndOffsets) {
  std::mt19937 rng(51);
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"text past the window", Text(300000, 52)},
      {"runs", Runs(200000, 53)},
      {"counters", Counters(150000, 54)},
      {"two-letter alphabet", Random(120000, 55, 2)},
      {"four-letter alphabet", Random(120000, 56, 4)},
      {"one byte repeated", Bytes(70000, 'z')},
      {"mixed", Cat(Cat(Text(50000, 57), Random(40000, 58)), Cat(Runs(30000, 59), Counters(50000, 60)))},
      {"mixed, long", Cat(Cat(Text(400000, 61), Counters(300000, 62)), Cat(Random(100000, 63, 3), Text(250000, 64)))},
  };
  // Among these sizes, 4,096 is where the encoder changes how it clears its heads, 32,768 is the
  // window and 65,536 the most symbols in a block. Kind and seed come from one generator, so a
  // size added in the middle changes the data of those after it.
  for (uint32_t size : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 16u, 17u, 100u, 4095u, 4096u, 4097u, 12287u,
                        12288u, 12289u, 32767u, 32768u, 32769u, 65535u, 65536u, 65537u, 131073u}) {
    uint32_t kind = rng() % 3;
    Bytes b = kind == 0 ? Text(size, rng()) : kind == 1 ? Random(size, rng(), 3) : Runs(size, rng());
    cases.push_back({"size " + std::to_string(size), b});
  }
  for (const auto &[name, data] : cases) {
    for (uint32_t offset : {0u, 1u, 3u}) {
      SCOPED_TRACE(testing::Message() << name << ", offset " << offset);
      // Exactly the input's bytes: a read past its end would show under
      // the sanitizers.
      Bytes source(offset, 0);
      source.insert(source.end(), data.begin(), data.end());
      const uint8_t *from = source.data() + offset;
      uint32_t size = (uint32_t)data.size();
      Bytes packed(size + 1);
      uint32_t bytes = 0;
      CmpCompress(packed.data(), &bytes, from, size, nullptr, 0, 0);
      ASSERT_LE(bytes, size);
      Bytes out(size);
      // Stored results are expanded here too: a compressed size equal to the output size tells the
      // decoder to take the bytes as they are.
      ASSERT_TRUE(CmpDecompress(out.data(), size, packed.data(), bytes, nullptr, 0));
      EXPECT_TRUE(out == data);
    }
  }

  // With an old source its matches compete with the window's.
  Bytes text = Text(150000, 65), counters = Counters(60000, 66);
  std::pair<Bytes, Bytes> deltas[] = {
      {Edit(text, 67), text},
      {Edit(counters, 68), counters},
      {Edit(Runs(20000, 69), 70), Runs(20000, 69)},
  };
  for (const auto &[source, old] : deltas) {
    SCOPED_TRACE(testing::Message() << "against an old source, " << source.size() << " bytes");
    Packed p = Pack(source, &old);
    ASSERT_FALSE(p.stored);
    Bytes out(source.size());
    ASSERT_TRUE(CmpDecompress(out.data(), (uint32_t)out.size(), p.stream.data(), (uint32_t)p.stream.size(),
                              old.data(), (uint32_t)old.size()));
    EXPECT_TRUE(out == source);
  }
}

TEST(CmpCompress, DeltaFormCopiesFromTheOldSource) {
  Bytes old = Text(100000, 21);
  Bytes edited = Edit(old, 22);
  Packed plain = Pack(edited);
  Packed delta = Pack(edited, &old);
  ASSERT_FALSE(delta.stored);
  // The delta form must take less than a quarter of the plain one.
  EXPECT_LT(delta.stream.size() * 4, plain.stream.size());
  Parsed parsed = cmptest::Parse(delta.stream, (uint32_t)edited.size(), old);
  ASSERT_TRUE(parsed.ok);
  uint32_t copies = 0;
  for (const cmptest::Block &b : parsed.blocks) {
    for (const Symbol &s : b.symbols) {
      if (s.kind == Symbol::COPY) {
        ++copies;
        // An old-source copy is 6 bytes plus a value of 0 to 255, hence 6 to 261.
        EXPECT_GE(s.value, 6u);
        EXPECT_LE(s.value, 261u);
      }
    }
  }
  // At 261 bytes a copy, 100,000 bytes of old text would take more than 380 copies, so 100 leaves
  // room for edits and window matches.
  EXPECT_GT(copies, 100u);
}

TEST(CmpCompress, RunOfOneByteIsALiteralAndLongestRepeats) {
  for (uint32_t size : {4u, 5u, 259u, 260u, 1000u, 100000u}) {
    SCOPED_TRACE(size);
    Bytes run(size, 0x7E);
    Packed p = Pack(run);
    if (p.stored)
      continue;  // too short to pay off
    Parsed parsed = cmptest::Parse(p.stream, size);
    ASSERT_TRUE(parsed.ok);
    // Even 100,000 bytes need just 389 symbols, a literal, 387 full matches and one of 153, far
    // from the first chunk end at 4,096.
    ASSERT_EQ(parsed.blocks.size(), 1u);
    const std::vector<Symbol> &s = parsed.blocks[0].symbols;
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[0].kind, Symbol::LITERAL);
    // Counts the bytes the symbols stand for, starting with the first literal. A run of 1,000
    // gives 1 + 3 * 258 + 225.
    uint32_t covered = 1;
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i].kind == Symbol::LITERAL) {
        ++covered;
        continue;
      }
      EXPECT_EQ(s[i].kind, Symbol::REF);
      // The search tries the newest position first and replaces it just for a longer match, so a
      // run repeats the byte right before it.
      EXPECT_EQ(s[i].where, 1);
      EXPECT_LE(s[i].value, 258u);
      // Every repeat but the last takes the most it can.
      if (i + 1 < s.size()) {
        EXPECT_EQ(s[i].value, 258u);
      }
      covered += s[i].value;
    }
    EXPECT_EQ(covered, size);
  }
  // The shortest run that pays off.
  EXPECT_FALSE(Pack(Bytes(100, 'r')).stored);
}

// A block ends after 16 chunks of 4,096 symbols, or at the first chunk end where
// twice the matches so far, less those at the previous chunk end, reach 5,120.
TEST(CmpCompress, BlocksEndByTheMatchRule) {
  struct Case {
    const char *name;
    Bytes data;
    bool earlyEnds;
  } cases[] = {
      {"few matches", Random(400000, 31, 128), false},
      {"many matches", Text(600000, 32), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Packed p = Pack(c.data);
    ASSERT_FALSE(p.stored);
    Parsed parsed = cmptest::Parse(p.stream, (uint32_t)c.data.size());
    ASSERT_TRUE(parsed.ok);
    ASSERT_GE(parsed.blocks.size(), 3u);
    bool sawEarly = false;
    for (size_t b = 0; b < parsed.blocks.size(); ++b) {
      const std::vector<Symbol> &s = parsed.blocks[b].symbols;
      // Rounds up to whole chunks: 5,000 symbols make 2 chunks, written as 1.
      uint32_t chunks = (uint32_t)(s.size() + 4095) / 4096;
      EXPECT_EQ(parsed.blocks[b].k, chunks - 1);
      // The last block ends with the input, wherever that falls, so the rule does not apply to it.
      if (b + 1 == parsed.blocks.size())
        break;
      ASSERT_EQ(s.size() % 4096, 0u);
      // Replays the encoder's rule from the parsed symbols. Both counts are totals since the block
      // began. With 2,000 matches in each chunk, the first gives 4,000 and goes on; the second
      // gives 2 * 4,000 - 2,000 = 6,000 and ends the block after 2 chunks.
      uint32_t matches = 0, last = 0, end = 16;
      for (uint32_t j = 1; j <= 16; ++j) {
        // The size bound covers a block that ended sooner than the rule says; the comparison below
        // then reports it.
        for (uint32_t i = (j - 1) * 4096; i < j * 4096 && i < s.size(); ++i)
          matches += s[i].kind != Symbol::LITERAL;
        if (j == 16 || 2 * (int)matches - (int)last >= 5120) {
          end = j;
          break;
        }
        last = matches;
      }
      EXPECT_EQ(s.size(), end * 4096u) << "block " << b;
      sawEarly = sawEarly || end < 16;
    }
    EXPECT_EQ(sawEarly, c.earlyEnds);
  }
}

// Textbook Huffman cost, for comparison.
uint64_t HuffmanCost(const std::vector<uint32_t> &freq) {
  // Each merge puts one more bit on the symbols beneath it, so the sum of the merged weights is
  // the total bit count. Weights 10, 2, 1, 1 merge to 2, 4 and 14, which is 20, the same as
  // lengths 1, 2, 3, 3 give. A single used symbol costs 0.
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> q;
  for (uint32_t f : freq)
    if (f)
      q.push(f);
  uint64_t cost = 0;
  while (q.size() > 1) {
    uint64_t a = q.top();
    q.pop();
    uint64_t b = q.top();
    q.pop();
    cost += a + b;
    q.push(a + b);
  }
  return cost;
}

TEST(CmpCodeLengths, SmallCases) {
  // The count is the highest used symbol plus one, so unused symbols at the end drop out while
  // those in between keep length 0. A lone used symbol also gets length 0.
  struct Case {
    std::vector<uint32_t> freq;
    uint32_t count;
    Bytes lengths;
  } cases[] = {
      {{0, 0, 0}, 0, {}},
      {{0, 5, 0, 0}, 2, {0, 0}},
      {{7, 0, 3, 0}, 3, {1, 0, 1}},
      {{1, 1, 1, 1}, 4, {2, 2, 2, 2}},
      {{10, 1, 1, 2, 0}, 4, {1, 3, 3, 2}},
  };
  for (const Case &c : cases) {
    uint8_t lengths[8];
    uint32_t count = CmpBuildCodeLengths(c.freq.data(), (uint32_t)c.freq.size(), lengths);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(Bytes(lengths, lengths + count), c.lengths);
  }
}

// Kraft sum scaled by 2^31, so that a code of 31 bits counts as 1. Lengths 1, 3, 3, 2 give 2^30 +
// 2^28 + 2^28 + 2^29 = 2^31, a code with no space left over. Lengths above 31 would make the shift
// invalid.
uint64_t Kraft31(const uint8_t *lengths, uint32_t count) {
  uint64_t sum = 0;
  for (uint32_t s = 0; s < count; ++s)
    if (lengths[s])
      sum += 1ull << (31 - lengths[s]);
  return sum;
}

TEST(CmpCodeLengths, OptimalAndComplete) {
  std::mt19937 rng(41);
  for (int round = 0; round < 300; ++round) {
    // From 2 to 314 symbols; 314 is the literal and length alphabet of the delta form, the largest
    // the builder accepts.
    uint32_t n = 2 + rng() % 313;
    std::vector<uint32_t> freq(n);
    for (uint32_t &f : freq)
      f = rng() % 4 ? rng() % (1 + rng() % 65536) : 0;
    freq[rng() % n] = 1;
    freq[rng() % n] = 1 + rng() % 9;
    uint8_t lengths[314];
    uint32_t count = CmpBuildCodeLengths(freq.data(), n, lengths);
    uint64_t cost = 0;
    for (uint32_t s = 0; s < count; ++s)
      cost += (uint64_t)freq[s] * lengths[s];
    // Compares cost and not lengths, because equal weights can be merged in different orders that
    // give other lengths at the same total.
    ASSERT_EQ(cost, HuffmanCost(freq)) << "round " << round;
    ASSERT_EQ(Kraft31(lengths, count), 1ull << 31) << "round " << round;
  }
}

TEST(CmpCodeLengths, DeepTreesAreLimitedTo31Bits) {
  // Fibonacci weights make a tree as deep as there are symbols.
  std::vector<uint32_t> freq(45);
  // The unlimited tree would be 44 levels deep: over the 31 bits a code may have, yet under the 48
  // the builder asserts. The largest weight, 1,134,903,170, still fits 32 bits.
  freq[0] = freq[1] = 1;
  for (size_t i = 2; i < freq.size(); ++i)
    freq[i] = freq[i - 1] + freq[i - 2];
  uint8_t lengths[45];
  ASSERT_EQ(CmpBuildCodeLengths(freq.data(), 45, lengths), 45u);
  EXPECT_EQ(*std::max_element(lengths, lengths + 45), 31);
  // Shortening the deep leaves must keep the code complete. Each step frees a pair's space and
  // uses it to split a shallower leaf, which leaves the sum as it was.
  EXPECT_EQ(Kraft31(lengths, 45), 1ull << 31);
  for (uint32_t s = 1; s < 45; ++s)
    EXPECT_LE(lengths[s], lengths[s - 1]) << s;  // more frequent, never longer
  EXPECT_EQ(lengths[44], 1);
}

TEST(CmpCompressDeath, CallerErrors) {
  Bytes buffer(64, 1);
  uint32_t bytes;
  // A failed assertion ends the process with code 1, and its message must contain the given word.
  // The two areas here only touch, at byte 32, so the flags are the sole error.
  EXPECT_EXIT(CmpCompress(buffer.data(), &bytes, buffer.data() + 32, 32, nullptr, 0, 1),
              testing::ExitedWithCode(1), "flags");
  EXPECT_EXIT(CmpCompress(buffer.data(), &bytes, buffer.data() + 16, 32, nullptr, 0, 0),
              testing::ExitedWithCode(1), "Overlap");
  // Source and output are apart; the old source, bytes 8 to 23, runs into the output's 0 to 15.
  EXPECT_EXIT(CmpCompress(buffer.data(), &bytes, buffer.data() + 32, 16, buffer.data() + 8, 16, 0),
              testing::ExitedWithCode(1), "Overlap");
}

}  // namespace
