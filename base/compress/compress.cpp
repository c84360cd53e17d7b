// Encoder of the compressed stream: hash-chain match search with lazy matching,
// blocks of up to 65,536 symbols, each with its own Huffman codes.
#include <algorithm>
#include <cstring>

#include "base/compress/compress.h"
#include "base/compress/compress_internal.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"

namespace {

constexpr uint32_t WINDOW_SIZE = 32768;
constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;
// Farther back than any distance, so that no early position looks like a match.
constexpr int32_t WINDOW_HEAD_EMPTY = -(int32_t)WINDOW_SIZE - 1;
constexpr uint32_t WINDOW_MAX_MATCH = MIN_LENGTH + CMP_MAX_LENGTH_VALUE;  // 258
constexpr uint32_t OLD_HASH_SIZE = 1 << 18;
constexpr uint32_t OLD_HASH_MASK = OLD_HASH_SIZE - 1;
constexpr uint32_t OLD_MAX_MATCH = MIN_OLD_LENGTH + CMP_MAX_LENGTH_VALUE;  // 261
constexpr uint32_t TABLE_SYMBOLS_MAX = CMP_LITLEN_SYMBOLS_DELTA;
constexpr uint32_t MAX_OLD_CANDIDATES = 255;

// Window search limits: at most MAX_CHAIN candidates, a quarter of them once
// the held match is GOOD_LENGTH bytes or more; a match of NICE_LENGTH bytes
// ends the search, and a held match of LAZY_LENGTH bytes is taken without
// looking at the next position. A match of the minimum length farther back
// than TOO_FAR costs about what its three literals do and is not taken.
constexpr uint32_t MAX_CHAIN = 128;
constexpr uint32_t GOOD_LENGTH = 8;
constexpr uint32_t NICE_LENGTH = 128;
constexpr uint32_t LAZY_LENGTH = 64;
constexpr uint32_t TOO_FAR = 3072;

constexpr uint32_t HASH_BITS = 15;
constexpr uint32_t HASH_SIZE = 1 << HASH_BITS;
// Below this many bytes the heads are cleared one by one for the input's
// own hashes, not as a whole table.
constexpr uint32_t HEADS_FILL_MIN_BYTES = 4096;

// Per-byte values summed over the 6 bytes of an old-source hash.
// Any fixed, well-mixed values serve; these come from a splitmix sequence.
struct HashValues {
  uint32_t v[256];
};
constexpr HashValues HASH_VALUES = [] {
  HashValues t{};
  uint64_t x = 0x2545F4914F6CDD1DULL;
  for (uint32_t i = 0; i < 256; ++i) {
    x += 0x9E3779B97F4A7C15ULL;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    t.v[i] = (uint32_t)((z ^ (z >> 31)) >> 32);
  }
  return t;
}();

// Running sums of the hash values of data[0..i), kept for the last 8 i, so
// that a hash over up to 7 bytes is one subtraction. Positions are asked for
// in increasing order.
struct PrefixSums {
  const uint8_t *data;
  uint32_t upto;
  uint32_t ring[8];

  void Init(const uint8_t *bytes) {
    data = bytes;
    upto = 0;
    ring[0] = 0;
  }
  uint32_t Sum(uint32_t pos, uint32_t count) {
    for (; upto < pos + count; ++upto)
      ring[(upto + 1) & 7] = ring[upto & 7] + HASH_VALUES.v[data[upto]];
    return ring[(pos + count) & 7] - ring[pos & 7];
  }
};

struct Match {
  uint32_t length;  // 0: none
  uint32_t distance;  // back reference
  uint32_t source;  // old-source copy
  bool old;
};

// The chain holds, for each indexed position in the window, the distance
// back to the previous position of the same hash, CHAIN_END where that is
// outside the window.
constexpr uint32_t CHAIN_END = 0xFFFF;

inline uint16_t ChainLink(uint32_t pos, int64_t previous) {
  uint64_t distance = (uint64_t)((int64_t)pos - previous);
  return (uint16_t)(distance < CHAIN_END ? distance : CHAIN_END);
}

// Hash of three bytes, held in the low 24 bits of `bytes`.
inline uint32_t Hash3(uint32_t bytes) {
  return ((bytes & 0xFFFFFF) * 0x9E3779B1u) >> (32 - HASH_BITS);
}

// The three bytes at pos, which must be there, in the low bits.
inline uint32_t Bytes3(const uint8_t *src, uint32_t n, uint32_t pos) {
  if (pos + 4 <= n)
    return ByteGetLe32(src + pos) & 0xFFFFFF;
  return src[pos] | (uint32_t)src[pos + 1] << 8 | (uint32_t)src[pos + 2] << 16;
}

struct Encoder {
  // Output: 32-bit words filled from the top bit; words past the area are
  // counted but not stored.
  uint8_t *m_out;
  uint32_t m_outWords;
  uint64_t m_words;
  uint64_t m_acc;
  uint32_t m_accBits;

  const uint8_t *m_src;
  uint32_t m_srcBytes;
  const uint8_t *m_old;
  uint32_t m_oldBytes;
  bool m_delta;

  PrefixSums m_sums;  // for the old source's hashes
  int32_t *m_heads;  // newest position of each 3-byte hash
  uint16_t *m_chain;  // by position in the window
  int32_t *m_oldHead;
  int32_t *m_oldChain;

  // The block under construction.
  uint16_t *m_symbols;    // literal, 256 + length - 3, or 512 + length - 6
  uint16_t *m_distances;  // distance - 1, by symbol index
  int32_t *m_displacements;  // one per old-source copy
  uint32_t m_symbolCount;
  uint32_t m_copyCount;
  uint32_t m_matchCount;
  uint32_t m_lastMatchCount;
  uint32_t m_litLenFreq[CMP_LITLEN_SYMBOLS_DELTA];
  uint32_t m_distWindowFreq[CMP_DIST_SYMBOLS];
  uint32_t m_distDeltaFreq[CMP_DELTA_SYMBOLS];

  // Kept exactly as the decoder keeps them.
  int64_t m_cursor;
  int64_t m_lastSource;
};

// value has no bits above `bits` (none at all when bits is 0).
inline void Put(Encoder *e, uint32_t value, uint32_t bits) {
  e->m_acc = (e->m_acc << bits) | value;
  e->m_accBits += bits;
  if (e->m_accBits >= 32) {
    e->m_accBits -= 32;
    uint32_t word = (uint32_t)(e->m_acc >> e->m_accBits);
    if (e->m_words < e->m_outWords)
      BytePutLe32(e->m_out + e->m_words * 4, word);
    ++e->m_words;
  }
}

void Flush(Encoder *e) {
  if (e->m_accBits)
    Put(e, 0, 32 - e->m_accBits);
}

bool Full(const Encoder *e) {
  return e->m_words > e->m_outWords;
}

struct FixedCodes {
  uint32_t code[CMP_CODE_LENGTH_SYMBOLS];
};

const FixedCodes &CodeLengthCodes() {
  static const FixedCodes codes = [] {
    FixedCodes c;
    bool ok = CmpAssignCodes(s_codeLengthBits.v, CMP_CODE_LENGTH_SYMBOLS, c.code);
    ASSERT(ok);
    return c;
  }();
  return codes;
}

// Code lengths from the last symbol down, in runs of up to 8 equal lengths.
void WriteTable(Encoder *e, const uint8_t *lengths, uint32_t count) {
  const FixedCodes &fixed = CodeLengthCodes();
  Put(e, count, 16);
  uint32_t i = count;
  while (i) {
    uint32_t length = lengths[i - 1];
    uint32_t run = 1;
    while (run < 8 && run < i && lengths[i - 1 - run] == length)
      ++run;
    uint32_t symbol = (run - 1) * 32 + length;
    Put(e, fixed.code[symbol], s_codeLengthBits[symbol]);
    i -= run;
  }
}

struct BlockCode {
  uint32_t count;
  uint8_t lengths[TABLE_SYMBOLS_MAX];
  uint32_t codes[TABLE_SYMBOLS_MAX];
};

void BuildAndWriteTable(Encoder *e, BlockCode *code, const uint32_t *freq, uint32_t symbols) {
  code->count = CmpBuildCodeLengths(freq, symbols, code->lengths);
  bool ok = CmpAssignCodes(code->lengths, code->count, code->codes);
  ASSERT(ok);
  WriteTable(e, code->lengths, code->count);
}

void PutSymbol(Encoder *e, const BlockCode &code, uint32_t symbol) {
  Put(e, code.codes[symbol], code.lengths[symbol]);
}

void WriteBlock(Encoder *e) {
  if (!e->m_symbolCount)
    return;
  BlockCode litLen, dist, delta;
  BuildAndWriteTable(e, &litLen, e->m_litLenFreq, e->m_delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS);
  BuildAndWriteTable(e, &dist, e->m_distWindowFreq, CMP_DIST_SYMBOLS);
  if (e->m_delta)
    BuildAndWriteTable(e, &delta, e->m_distDeltaFreq, CMP_DELTA_SYMBOLS);
  uint32_t totalCode = (e->m_symbolCount + CMP_BLOCK_CHUNK - 1) / CMP_BLOCK_CHUNK - 1;
  Put(e, totalCode, 4);

  uint32_t copy = 0;
  for (uint32_t i = 0; i < e->m_symbolCount; ++i) {
    uint32_t symbol = e->m_symbols[i];
    if (symbol < CMP_LITERALS) {
      PutSymbol(e, litLen, symbol);
    } else if (symbol < 2 * CMP_LITERALS) {
      uint32_t value = symbol - CMP_LITERALS;
      uint32_t c = s_codeLength[value];
      PutSymbol(e, litLen, CMP_LITERALS + c);
      Put(e, value - s_baseLength[c], s_extraBitsLength[c]);
      uint32_t distance = e->m_distances[i];
      uint32_t d = CmpDistanceCode(distance);
      PutSymbol(e, dist, d);
      Put(e, distance - CmpDistanceBase(d), CmpDistanceExtra(d));
    } else {
      uint32_t value = symbol - 2 * CMP_LITERALS;
      uint32_t c = s_codeLength[value];
      PutSymbol(e, litLen, CMP_LITLEN_SYMBOLS + c);
      Put(e, value - s_baseLength[c], s_extraBitsLength[c]);
      int32_t v = e->m_displacements[copy++];
      uint32_t magnitude = v > 0 ? (uint32_t)v : 0u - (uint32_t)v;
      uint32_t h = CmpDistanceCode(magnitude);
      PutSymbol(e, delta, 2 * h + (v <= 0));
      Put(e, magnitude - CmpDistanceBase(h), CmpDistanceExtra(h));
    }
  }

  e->m_symbolCount = 0;
  e->m_copyCount = 0;
  e->m_matchCount = 0;
  e->m_lastMatchCount = 0;
  memset(e->m_litLenFreq, 0, sizeof(e->m_litLenFreq));
  memset(e->m_distWindowFreq, 0, sizeof(e->m_distWindowFreq));
  memset(e->m_distDeltaFreq, 0, sizeof(e->m_distDeltaFreq));
}

// A block ends at 16 chunks of 4,096 symbols, or at a chunk boundary once the
// share of matches has grown enough that fresh codes may pay off.
void SymbolAdded(Encoder *e) {
  ++e->m_symbolCount;
  if (e->m_symbolCount % CMP_BLOCK_CHUNK)
    return;
  if (e->m_symbolCount == CMP_BLOCK_MAX_SYMBOLS ||
      2 * (int64_t)e->m_matchCount - e->m_lastMatchCount >= 5120)
    WriteBlock(e);
  else
    e->m_lastMatchCount = e->m_matchCount;
}

void EmitLiteral(Encoder *e, uint8_t byte) {
  e->m_symbols[e->m_symbolCount] = byte;
  ++e->m_litLenFreq[byte];
  ++e->m_cursor;
  SymbolAdded(e);
}

void EmitMatch(Encoder *e, const Match &match) {
  uint32_t i = e->m_symbolCount;
  if (!match.old) {
    uint32_t value = match.length - MIN_LENGTH;
    e->m_symbols[i] = (uint16_t)(CMP_LITERALS + value);
    e->m_distances[i] = (uint16_t)(match.distance - 1);
    ++e->m_litLenFreq[CMP_LITERALS + s_codeLength[value]];
    ++e->m_distWindowFreq[CmpDistanceCode(match.distance - 1)];
    e->m_cursor += match.length;
  } else {
    uint32_t value = match.length - MIN_OLD_LENGTH;
    int32_t v = (int32_t)(match.source - e->m_cursor);
    e->m_symbols[i] = (uint16_t)(2 * CMP_LITERALS + value);
    e->m_displacements[e->m_copyCount++] = v;
    ++e->m_litLenFreq[CMP_LITLEN_SYMBOLS + s_codeLength[value]];
    uint32_t magnitude = v > 0 ? (uint32_t)v : 0u - (uint32_t)v;
    ++e->m_distDeltaFreq[2 * CmpDistanceCode(magnitude) + (v <= 0)];
    if (CmpIsNearCopy(match.source, e->m_lastSource, MIN_OLD_LENGTH))
      e->m_cursor = (int64_t)match.source + match.length;
    else
      e->m_cursor += match.length;
    e->m_lastSource = match.source;
  }
  ++e->m_matchCount;
  SymbolAdded(e);
}

// How far c and p agree from `length` on, up to limit; eight bytes at a time
// while both have eight more before limit.
inline uint32_t MatchLength(const uint8_t *c, const uint8_t *p, uint32_t length, uint32_t limit) {
  while (length + 8 <= limit) {
    uint64_t a = ByteGetLe64(c + length), b = ByteGetLe64(p + length);
    if (a != b)
      return length + (uint32_t)__builtin_ctzll(a ^ b) / 8;
    length += 8;
  }
  while (length < limit && c[length] == p[length])
    ++length;
  return length;
}

// Only positions with 3 bytes after them are indexed.
inline void IndexPosition(Encoder *e, uint32_t pos) {
  if (pos + 3 >= e->m_srcBytes)
    return;
  uint32_t hash = Hash3(ByteGetLe32(e->m_src + pos));
  e->m_chain[pos & WINDOW_MASK] = ChainLink(pos, e->m_heads[hash]);
  e->m_heads[hash] = (int32_t)pos;
}

// The longest match at pos among the newest candidates of its hash, the
// first found of equal ones. Only a match longer than `floor` (a held match
// of that length) counts: the search then starts from there, and walks a
// quarter as many candidates once the held match is good.
void WindowSearch(Encoder *e, uint32_t pos, uint32_t floor, Match *best) {
  const uint8_t *src = e->m_src;
  uint32_t n = e->m_srcBytes;
  best->length = 0;
  if (pos + 3 > n)
    return;
  uint32_t limit = std::min(WINDOW_MAX_MATCH, n - pos);
  uint32_t bestLength = std::max(floor, MIN_LENGTH - 1);
  if (bestLength >= limit)
    return;
  uint32_t first = Bytes3(src, n, pos);
  int64_t candidate = e->m_heads[Hash3(first)];
  if (pos - candidate > WINDOW_SIZE)
    return;
  const uint8_t *p = src + pos;
  const uint16_t *chain = e->m_chain;
  uint32_t nice = std::min(NICE_LENGTH, limit);
  uint32_t left = floor >= GOOD_LENGTH ? MAX_CHAIN / 4 : MAX_CHAIN;
  uint32_t bestDistance = 0;
  uint32_t end = ByteGetLe16(p + bestLength - 1);
  for (;;) {
    // Any candidate lies before pos, so its bytes up to bestLength (below
    // limit) and its first four are there.
    const uint8_t *c = src + candidate;
    if (ByteGetLe16(c + bestLength - 1) == end && (ByteGetLe32(c) & 0xFFFFFF) == first) {
      uint32_t length = MatchLength(c, p, 3, limit);
      if (length > bestLength) {
        bestLength = length;
        bestDistance = (uint32_t)(pos - candidate);
        if (length >= nice)
          break;
        end = ByteGetLe16(p + bestLength - 1);
      }
    }
    if (!--left)
      break;
    candidate -= chain[candidate & WINDOW_MASK];
    if (pos - candidate > WINDOW_SIZE)
      break;
  }
  if (!bestDistance || (bestLength == MIN_LENGTH && bestDistance > TOO_FAR))
    return;
  best->length = bestLength;
  best->distance = bestDistance;
  best->old = false;
}

void OldSearch(Encoder *e, uint32_t pos, Match *best) {
  const uint8_t *src = e->m_src;
  const uint8_t *old = e->m_old;
  const int32_t *chain = e->m_oldChain;
  uint32_t n = e->m_srcBytes;
  uint32_t m = e->m_oldBytes;
  best->length = 0;
  if (pos + 6 > n)
    return;
  uint32_t bestLength = 5;
  uint32_t bestSource = 0;
  const uint8_t *p = src + pos;
  int32_t candidate = e->m_oldHead[e->m_sums.Sum(pos, 6) & OLD_HASH_MASK];
  for (uint32_t w = 0; candidate >= 0; ++w) {
    if (((w & 63) == 63 && (bestLength > 12 || w == MAX_OLD_CANDIDATES)) || pos + bestLength >= n)
      break;
    const uint8_t *c = old + candidate;
    if ((uint32_t)candidate + bestLength < m && c[bestLength] == p[bestLength] && c[0] == p[0] &&
        c[1] == p[1] && c[2] == p[2] && c[3] == p[3] && c[4] == p[4] && c[5] == p[5]) {
      uint32_t limit = std::min(std::min(m - (uint32_t)candidate, n - pos), OLD_MAX_MATCH);
      uint32_t length = MatchLength(c, p, 6, limit);
      if (length > bestLength) {
        bestLength = length;
        bestSource = (uint32_t)candidate;
        if (length == OLD_MAX_MATCH)
          break;
      }
    }
    candidate = chain[candidate];
  }
  if (bestLength > 5) {
    best->length = bestLength;
    best->source = bestSource;
    best->old = true;
  }
}

// The window match wins ties with the old source. Matches of `floor` bytes
// or fewer may go unreported.
void Search(Encoder *e, uint32_t pos, uint32_t floor, Match *best) {
  WindowSearch(e, pos, floor, best);
  if (e->m_delta) {
    Match old{};
    OldSearch(e, pos, &old);
    if (old.length > best->length)
      *best = old;
  }
}

void IndexOldSource(Encoder *e) {
  memset(e->m_oldHead, 0xFF, OLD_HASH_SIZE * sizeof(int32_t));  // all -1
  if (e->m_oldBytes <= 6)
    return;
  PrefixSums sums;
  sums.Init(e->m_old);
  for (uint32_t pos = 0; pos < e->m_oldBytes - 6; ++pos) {
    uint32_t hash = sums.Sum(pos, 6) & OLD_HASH_MASK;
    e->m_oldChain[pos] = e->m_oldHead[hash];
    e->m_oldHead[hash] = (int32_t)pos;
  }
}

// Lazy matching: a match found at one position is held back for a step in case
// the next position starts a longer one, unless it is long enough already.
void Scan(Encoder *e) {
  uint32_t n = e->m_srcBytes;
  Match pending{};
  uint32_t pendingPos = 0;
  uint32_t pos = 0;
  uint32_t longest = e->m_delta ? OLD_MAX_MATCH : WINDOW_MAX_MATCH;
  while (pos < n && !Full(e)) {
    Match current{};
    // Nothing found here could be longer than a held match of the most
    // that fits: it stands.
    if (!pending.length || (pending.length < LAZY_LENGTH && pending.length < std::min(longest, n - pos)))
      Search(e, pos, pending.length, &current);
    if (!pending.length) {
      if (current.length) {
        pending = current;
        pendingPos = pos;
      } else {
        EmitLiteral(e, e->m_src[pos]);
      }
      IndexPosition(e, pos);
      ++pos;
    } else if (pending.length >= current.length) {
      EmitMatch(e, pending);
      uint32_t end = pendingPos + pending.length;
      for (uint32_t i = pos; i < end; ++i)
        IndexPosition(e, i);
      pos = end;
      pending.length = 0;
    } else {
      EmitLiteral(e, e->m_src[pos - 1]);
      pending = current;
      pendingPos = pos;
      IndexPosition(e, pos);
      ++pos;
    }
  }
  if (pending.length)
    EmitMatch(e, pending);
}

bool Overlap(const void *a, uint32_t aBytes, const void *b, uint32_t bBytes) {
  uintptr_t a0 = (uintptr_t)a, b0 = (uintptr_t)b;
  return aBytes && bBytes && a0 < b0 + bBytes && b0 < a0 + aBytes;
}

}  // namespace

uint32_t CmpBuildCodeLengths(const uint32_t *freq, uint32_t count, uint8_t *lengths) {
  ASSERT(count <= TABLE_SYMBOLS_MAX);
  memset(lengths, 0, count);
  while (count && !freq[count - 1])
    --count;

  // Most frequent first, equal frequencies by increasing symbol.
  uint16_t order[TABLE_SYMBOLS_MAX];
  uint32_t used = 0;
  for (uint32_t s = 0; s < count; ++s) {
    if (freq[s])
      order[used++] = (uint16_t)s;
  }
  if (used < 2)
    return count;
  std::sort(order, order + used, [freq](uint16_t a, uint16_t b) {
    return freq[a] != freq[b] ? freq[a] > freq[b] : a < b;
  });

  // One array of nodes: leaves are appended in increasing weight and the two
  // oldest nodes not yet combined are merged whenever they weigh less than the
  // next leaf. Internal nodes point at their first child; the second follows it.
  constexpr uint32_t NODES_MAX = 2 * TABLE_SYMBOLS_MAX - 1;
  uint64_t weight[NODES_MAX];
  int32_t child[NODES_MAX];  // -1 - order index for a leaf
  uint32_t nodes = 0;
  int32_t nextLeaf = (int32_t)used - 1;
  auto appendLeaf = [&] {
    ASSERT(nextLeaf >= 0);
    weight[nodes] = freq[order[nextLeaf]];
    child[nodes++] = -1 - nextLeaf--;
  };
  appendLeaf();
  appendLeaf();
  uint32_t oldest = 0;
  while (nodes < 2 * used - 1) {
    if (oldest + 1 >= nodes ||
        (nextLeaf >= 0 && weight[oldest] + weight[oldest + 1] >= freq[order[nextLeaf]])) {
      appendLeaf();
    } else {
      weight[nodes] = weight[oldest] + weight[oldest + 1];
      child[nodes++] = (int32_t)oldest;
      oldest += 2;
    }
  }

  uint32_t depth[NODES_MAX];
  uint32_t perDepth[MAX_POSSIBLE_BITS + 1] = {};
  depth[nodes - 1] = 0;
  for (uint32_t i = nodes; i-- > 0;) {
    if (child[i] >= 0) {
      depth[child[i]] = depth[child[i] + 1] = depth[i] + 1;
    } else {
      ASSERT(depth[i] < MAX_POSSIBLE_BITS);
      ++perDepth[depth[i]];
    }
  }

  // Deeper leaves than a code length allows: a pair at `len` moves up (one leaf
  // takes its parent's place, the other hangs under a shallower leaf).
  for (uint32_t len = MAX_POSSIBLE_BITS; len > CMP_MAX_CODE_BITS; --len) {
    while (perDepth[len]) {
      uint32_t j = len - 2;
      while (j && !perDepth[j])
        --j;
      ASSERT(j && perDepth[len] >= 2);
      perDepth[len] -= 2;
      perDepth[len - 1] += 1;
      perDepth[j + 1] += 2;
      perDepth[j] -= 1;
    }
  }

  uint32_t next = 0;
  for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
    for (uint32_t k = 0; k < perDepth[len]; ++k)
      lengths[order[next++]] = (uint8_t)len;
  }
  return count;
}

namespace {

void Compress(void *output, uint32_t *outputBytes, const void *source, uint32_t sourceBytes,
              const void *oldSource, uint32_t oldSourceBytes, uint32_t flags) {
  ASSERT(!flags);
  ASSERT(output || !sourceBytes);
  ASSERT(source || !sourceBytes);
  ASSERT(oldSource || !oldSourceBytes);
  ASSERT(sourceBytes <= MAX_ALLOC && oldSourceBytes <= MAX_ALLOC);
  ASSERT(!Overlap(output, sourceBytes, source, sourceBytes));
  ASSERT(!Overlap(output, sourceBytes, oldSource, oldSourceBytes));

  Encoder *e = static_cast<Encoder *>(MEM_ALLOC(sizeof(Encoder), MEM_FLAG_ZERO));
  e->m_out = static_cast<uint8_t *>(output);
  e->m_outWords = sourceBytes / 4;
  e->m_src = static_cast<const uint8_t *>(source);
  e->m_srcBytes = sourceBytes;
  // Displacements stay within 31 bits while both sizes together do.
  uint64_t n = sourceBytes, m = oldSourceBytes;
  e->m_delta = oldSource && 2 * m >= n && 2 * n >= m && n + m <= MAX_ALLOC;
  e->m_sums.Init(e->m_src);

  e->m_heads = static_cast<int32_t *>(MEM_ALLOC(HASH_SIZE * sizeof(int32_t), 0));
  if (sourceBytes < HEADS_FILL_MIN_BYTES) {
    // Only the hashes this input looks up need a head.
    for (uint32_t pos = 0; pos + 3 <= sourceBytes; ++pos)
      e->m_heads[Hash3(Bytes3(e->m_src, sourceBytes, pos))] = WINDOW_HEAD_EMPTY;
  } else {
    std::fill(e->m_heads, e->m_heads + HASH_SIZE, WINDOW_HEAD_EMPTY);
  }
  // Chain slots are read only once their position has been indexed, and
  // an input that fits the window indexes each position in its own slot.
  uint32_t slotCount = std::max(std::min(sourceBytes, WINDOW_SIZE), 1u);
  e->m_chain = static_cast<uint16_t *>(MEM_ALLOC(slotCount * sizeof(uint16_t), 0));
  // Every symbol stands for at least one byte of the input.
  uint32_t symbolsMax = std::max(std::min(sourceBytes, (uint32_t)CMP_BLOCK_MAX_SYMBOLS), 1u);
  e->m_symbols = static_cast<uint16_t *>(MEM_ALLOC(symbolsMax * 2 * sizeof(uint16_t), 0));
  e->m_distances = e->m_symbols + symbolsMax;

  Put(e, e->m_delta ? CMP_METHOD_DELTA : CMP_METHOD_PLAIN, 4);
  Put(e, MIN_LENGTH - 1, 4);
  if (e->m_delta) {
    Put(e, MIN_OLD_LENGTH - 1, 4);
    e->m_old = static_cast<const uint8_t *>(oldSource);
    e->m_oldBytes = oldSourceBytes;
    e->m_oldHead = static_cast<int32_t *>(MEM_ALLOC(((size_t)OLD_HASH_SIZE + m) * sizeof(int32_t), 0));
    e->m_oldChain = e->m_oldHead + OLD_HASH_SIZE;
    e->m_displacements = static_cast<int32_t *>(MEM_ALLOC(symbolsMax * sizeof(int32_t), 0));
    IndexOldSource(e);
  }

  Scan(e);
  WriteBlock(e);
  Flush(e);

  uint64_t bytes = e->m_words * 4;
  if (n < bytes + 4) {
    if (sourceBytes)
      memcpy(output, source, sourceBytes);
    *outputBytes = sourceBytes;
  } else {
    *outputBytes = (uint32_t)bytes;
  }

  MemFree(e->m_heads);
  MemFree(e->m_chain);
  MemFree(e->m_symbols);
  MemFree(e->m_oldHead);
  MemFree(e->m_displacements);
  MemFree(e);
}

}  // namespace

void CmpCompress(void *output, uint32_t *outputBytes, const void *source, uint32_t sourceBytes,
                 const void *oldSource, uint32_t oldSourceBytes, uint32_t flags) {
  Compress(output, outputBytes, source, sourceBytes, oldSource, oldSourceBytes, flags);
}
