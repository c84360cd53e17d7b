// Bloating and importing the Terrain chunk of a 2,048 x 2,048-tile map: the
// height decode, the intensity bake and the shadow records of the bloat, and
// the grids the import fills. No other program reads this chunk, so there is
// no peer: the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ratio.h"
#include "engine/map/terrain/trndata.h"

namespace {

// Both benchmarks feed on one synthetic chunk: StrippedChunk writes a header and then tagged
// sections, with Bits packing the fields that are not whole bytes. BM_TerrainBloat times
// TrnDataBloat on it, with a fresh output array in each iteration. BM_TerrainImport bloats once
// before its loop and then times TrnDataImport together with TrnDestroy.
constexpr uint32_t TILES = 2048;

// Fields most significant bit first, as the chunk's bit streams are.
class Bits {
public:
  // Appends the low `width` bits of value and ignores the higher ones. Putting 5 in 3 bits into an
  // empty stream leaves the byte 0xA0.
  void Put(uint32_t value, unsigned width) {
    for (unsigned i = width; i-- > 0;) {
      // A multiple of eight means the last byte is full or none exists yet, so the bit about to be
      // written needs a new one.
      if (!(m_bits & 7))
        m_bytes.push_back(0);
      if ((value >> i) & 1)
        m_bytes.back() |= (uint8_t)(0x80 >> (m_bits & 7));
      ++m_bits;
    }
  }
  // Moves the count up to the next byte boundary, 13 to 16 for example. No byte is added: the open
  // one already holds zeros in its unused bits, and the next Put starts a new one.
  void Align() { m_bits = (m_bits + 7) & ~7u; }
  const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
  uint32_t m_bits = 0;
};

// Least significant byte first, unlike the fields that Bits writes.
void Put32(std::vector<uint8_t> *out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out->push_back((uint8_t)(v >> (8 * i)));
}

// The Stripped chunk: heights on a two-code table (zero or an escaped
// coefficient), random tile ids and variation, no shadows.
std::vector<uint8_t> StrippedChunk() {
  // The fixed seed makes the chunk the same in each run, so figures can be compared. The low bits
  // of such a generator repeat after a short period, hence the shift by 8.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 8;
  };
  std::vector<uint8_t> out;
  Put32(&out, TRN_DATA_MAGIC);
  Put32(&out, TRN_DATA_VERSION);
  out.push_back(0);
  // Stored less one and placed twice in the word below, eight bits each, so TILES / CHUNK_SIZE
  // must not exceed 256.
  uint32_t field = TILES / CHUNK_SIZE - 1;
  Put32(&out, 8 | 0x80 | 96 << 8 | field << 16 | field << 24);
  for (uint8_t b : {200, 0x34, 0x12, 140, 179})
    out.push_back(b);

  out.push_back(1);
  Bits heights;
  // Both widths go into the stream less one, in four bits: 9 is written as 8 and 6 as 5.
  const uint32_t dcBits = 9, escBits = 6;
  for (uint32_t block = 0; block < (TILES / CHUNK_SIZE) * (TILES / CHUNK_SIZE); ++block) {
    heights.Put((uint32_t)(next() % 6000) & 0xFFFF, 16);
    heights.Put(dcBits - 1, 4);
    // A value from -63 to 0 as 16-bit two's complement; -5 becomes 0xFFFB.
    heights.Put((uint32_t)(-(int32_t)(next() % 64)) & 0xFFFF, 16);
    heights.Put(escBits - 1, 4);
    heights.Align();
    heights.Put(1, 8);
    heights.Put(2, 2);
    for (int i = 0; i < 17; ++i)
      heights.Put(0, 2);
    heights.Put(512, 10);
    heights.Put(1023, 10);
    // Each of the 64 groups has one 9-bit value and 15 one-bit codes, where a set code is followed
    // by 6 more bits. A group thus takes from 24 to 114 bits.
    for (int sub = 0; sub < 64; ++sub) {
      heights.Put(next() % (1u << dcBits), dcBits);
      for (int k = 1; k < 16; ++k) {
        if (next() & 1) {
          heights.Put(0, 1);
        } else {
          heights.Put(1, 1);
          heights.Put(next() % (1u << escBits), escBits);
        }
      }
    }
    heights.Align();
  }
  out.insert(out.end(), heights.Bytes().begin(), heights.Bytes().end());

  out.push_back(2);
  for (uint32_t i = 0; i < TILES * TILES; ++i)
    out.push_back((uint8_t)(next() % 3));
  // Each list is 8 + 3 + 3 x 7 = 32 bits, exactly four bytes, so it needs no Align.
  for (uint8_t tag : {4, 5}) {
    out.push_back(tag);
    Bits list;
    list.Put(3, 8);
    list.Put(7, 3);
    for (uint32_t v : {1u, 2u, 3u})
      list.Put(v, 7);
    out.insert(out.end(), list.Bytes().begin(), list.Bytes().end());
  }
  out.push_back(3);
  for (uint32_t i = 0; i < TILES * TILES / 4; ++i)
    out.push_back((uint8_t)next());
  out.push_back(255);
  return out;
}

// Built on the first call and kept, so both benchmarks read the same bytes and neither times the
// building.
const std::vector<uint8_t> &Stripped() {
  static const std::vector<uint8_t> s_chunk = StrippedChunk();
  return s_chunk;
}

void BM_TerrainBloat(benchmark::State &state) {
  const std::vector<uint8_t> &chunk = Stripped();
  for (auto _ : state) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> out(1 << 20);
    if (!TrnDataBloat((uint32_t)chunk.size(), chunk.data(), &progress, &out)) {
      state.SkipWithError("the chunk did not bloat");
      return;
    }
    benchmark::DoNotOptimize(out.Ptr());
  }
  state.counters["stripped_bytes"] = (double)chunk.size();
}

void BM_TerrainImport(benchmark::State &state) {
  const std::vector<uint8_t> &chunk = Stripped();
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  TArray<uint8_t> bloated(1 << 20);
  if (!TrnDataBloat((uint32_t)chunk.size(), chunk.data(), &progress, &bloated)) {
    state.SkipWithError("the chunk did not bloat");
    return;
  }
  const TrnRect rect{0, 0, 96.0f * TILES, 96.0f * TILES};
  for (auto _ : state) {
    MsProgressInit(&progress, nullptr, nullptr);
    CTerrain *terrain =
        TrnDataImport(rect, 0, bloated.Count(), bloated.Ptr(), u"a.qttx\0", &progress);
    if (!terrain) {
      state.SkipWithError("the chunk did not import");
      return;
    }
    // Inside the timed loop, so the figure includes freeing the terrain and one terrain is alive
    // at a time.
    TrnDestroy(terrain);
  }
  state.counters["bloated_bytes"] = (double)bloated.Count();
}

BENCHMARK(BM_TerrainBloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainImport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
