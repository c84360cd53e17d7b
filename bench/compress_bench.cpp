// Compression and decompression throughput of the compressed stream on a
// 16 MiB mixed corpus, beside zlib's levels 1 and 6 on the same data. zlib's
// side runs when its headers were there at build time and its library loads
// at run time (the zlib1g-dev package). libdeflate (level 6 both ways) and
// ISA-L's inflate of libdeflate's stream join when the benchmark build found
// them, libdeflate also on zlib level 6's stream of the same bytes (the
// streams most tools make). Every side reports bytes out per CPU-second. A
// sweep of input sizes sets our compressor beside
// zlib's level 6 where the cost of a call's set-up shows; real files
// (bench::RealFiles, one stream each) do the same for files as they are.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "base/compress/compress.h"
#include "base/compress/compress_internal.h"
#include "base/compress/decompress_internal.h"
#include "bench/corpus.h"
#include "bench/ratio.h"

#ifdef YV_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef YV_HAVE_ISAL
#include <isa-l.h>
#endif

#if __has_include(<zlib.h>)
#include <dlfcn.h>
#include <zlib.h>
// The header supplies types and declarations only. The functions are looked up at run time with
// dlopen and dlsym, so a build with the header needs no link against zlib. Code that names zlib
// types has to sit under this macro.
#define HAVE_ZLIB 1
#endif

namespace {

using bench::Corpus;

// Compresses the corpus once, on the first call, and returns the same vector from then on, so both
// runs of BM_CmpDecompress decode identical bytes.
const std::vector<uint8_t> &Packed() {
  static std::vector<uint8_t> packed = [] {
    const std::vector<uint8_t> &c = Corpus();
    // CmpCompress is given no output capacity here, so the buffer relies on a stream never being
    // longer than its source.
    std::vector<uint8_t> p(c.size());
    uint32_t bytes;
    CmpCompress(p.data(), &bytes, c.data(), (uint32_t)c.size(), nullptr, 0, 0);
    // The returned reference must cover the stream alone, because callers pass its size() as the
    // packed length.
    p.resize(bytes);
    return p;
  }();
  return packed;
}

// Compresses the whole corpus in one call per iteration into a buffer allocated before the timed
// loop. The corpus is also fetched beforehand, so building it is not counted.
void BM_CmpCompress(benchmark::State &state) {
  const std::vector<uint8_t> &c = Corpus();
  std::vector<uint8_t> out(c.size());
  uint32_t bytes = 0;
  for (auto _ : state) {
    CmpCompress(out.data(), &bytes, c.data(), (uint32_t)c.size(), nullptr, 0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts uncompressed bytes, as the decompression benchmarks do, so the rates of both directions
  // can be set side by side.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
  // Packed size over original size, so smaller is better: 4 MiB out of 16 MiB would show as 0.25.
  // The value comes from the last iteration, which compressed the same input as the others.
  state.counters["ratio"] = (double)bytes / (double)c.size();
}

// Times decompress of the packed bytes back into original's size; the
// round trip is checked once the timing is done.
void TimeDecompress(benchmark::State &state, decltype(&CmpDecompress) decompress,
                    const std::vector<uint8_t> &original, const uint8_t *packed,
                    uint32_t packedBytes) {
  // Sized to the original, so the length passed to the decoder is exactly the length expected
  // back.
  std::vector<uint8_t> out(original.size());
  for (auto _ : state) {
    if (!decompress(out.data(), (uint32_t)out.size(), packed, packedBytes, nullptr, 0)) {
      state.SkipWithError("decompress failed");
      // SkipWithError does not end a range-based benchmark loop by itself, so the loop has to be
      // left explicitly.
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Compares what the last iteration left in the buffer. Doing it here keeps the comparison out of
  // the measured time.
  if (out != original)
    state.SkipWithError("round trip differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)original.size());
}

// Arg 0: the decoder as shipped; 1: its plain loop alone.
void BM_CmpDecompress(benchmark::State &state) {
  // Fetched before TimeDecompress starts its loop, so the first call's compression is not timed.
  const std::vector<uint8_t> &p = Packed();
  // Both decoders must keep the signature of CmpDecompress, since the parameter's type is taken
  // from it. Any nonzero argument picks CmpDecompressPlain.
  TimeDecompress(state, state.range(0) ? CmpDecompressPlain : CmpDecompress, Corpus(), p.data(),
                 (uint32_t)p.size());
}

BENCHMARK(BM_CmpCompress)->Unit(benchmark::kMillisecond);

// Our streams of the real files, one per file.
const std::vector<std::vector<uint8_t>> &PackedFiles() {
  // Built once and kept in the order of bench::RealFiles(), so index i here and index i there are
  // the same file. BM_CmpDecompressFiles depends on that.
  static std::vector<std::vector<uint8_t>> packed = [] {
    std::vector<std::vector<uint8_t>> all;
    for (const std::vector<uint8_t> &f : bench::RealFiles()) {
      std::vector<uint8_t> p(f.size());
      uint32_t bytes;
      CmpCompress(p.data(), &bytes, f.data(), (uint32_t)f.size(), nullptr, 0, 0);
      p.resize(bytes);
      all.push_back(std::move(p));
    }
    return all;
  }();
  return packed;
}

// Compresses all real files one after another in an iteration, so the reported rate and ratio are
// totals over the set, where large files weigh more than small ones.
void BM_CmpCompressFiles(benchmark::State &state) {
  const std::vector<std::vector<uint8_t>> &files = bench::RealFiles();
  // One 16 MiB buffer serves all files, and each result overwrites the one before. The stream of
  // the largest file has to fit in it, as the call passes no capacity.
  std::vector<uint8_t> out(1 << 24);
  uint64_t packed = 0;
  for (auto _ : state) {
    // Restarted in each iteration so that the total left after the loop is that of a single pass.
    // Without it the ratio would grow with the iteration count.
    packed = 0;
    for (const std::vector<uint8_t> &f : files) {
      uint32_t bytes = 0;
      CmpCompress(out.data(), &bytes, f.data(), (uint32_t)f.size(), nullptr, 0, 0);
      benchmark::DoNotOptimize(out.data());
      packed += bytes;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bench::RealFileBytes());
  state.counters["ratio"] = (double)packed / (double)bench::RealFileBytes();
  state.counters["files"] = (double)files.size();
}

// Decodes the stream of each real file into one shared buffer, taking the expected length from the
// original file. PackedFiles() is called before the loop, which keeps its compression out of the
// timing.
void BM_CmpDecompressFiles(benchmark::State &state) {
  const std::vector<std::vector<uint8_t>> &files = bench::RealFiles();
  const std::vector<std::vector<uint8_t>> &packed = PackedFiles();
  std::vector<uint8_t> out(1 << 24);
  for (auto _ : state) {
    for (size_t i = 0; i < files.size(); ++i) {
      if (!CmpDecompress(out.data(), (uint32_t)files[i].size(), packed[i].data(),
                         (uint32_t)packed[i].size(), nullptr, 0)) {
        state.SkipWithError("decompress failed");
        break;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  // The timed loop reuses one buffer, so only the last file's output is left in it. Checking all
  // files therefore takes a second, untimed decode of each.
  for (size_t i = 0; i < files.size(); ++i) {
    CmpDecompress(out.data(), (uint32_t)files[i].size(), packed[i].data(),
                  (uint32_t)packed[i].size(), nullptr, 0);
    // Only the file's own length is compared, because the buffer is larger and still holds bytes
    // of earlier files behind it.
    if (memcmp(out.data(), files[i].data(), files[i].size()))
      state.SkipWithError("round trip differs");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bench::RealFileBytes());
}
BENCHMARK(BM_CmpCompressFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmpDecompressFiles)->Unit(benchmark::kMillisecond);

// Small and middling inputs, where setting up the search's tables weighs
// most: SWEEP_SLICES slices of `size` bytes, each starting inside another of
// the corpus's first pieces (text, records, runs, random bytes), compressed
// one call each.
constexpr uint32_t SWEEP_SLICES = 8;

const uint8_t *SweepSlice(uint32_t slice) {
  return Corpus().data() + slice * bench::PIECE_BYTES + bench::PIECE_BYTES / 4;
}

// The compressor is a template argument, so it is fixed at compile time and another one with the
// same signature can be swept by the same loop. An iteration makes SWEEP_SLICES calls, which puts
// the cost of a call's set-up into the result that many times.
template <void (*Compress)(void *, uint32_t *, const void *, uint32_t, const void *, uint32_t, uint32_t)>
void CmpCompressSweep(benchmark::State &state) {
  Corpus();  // built before the timing starts
  uint32_t size = (uint32_t)state.range(0);
  // The output buffer is only as large as one slice, so this too relies on a stream not outgrowing
  // its source.
  std::vector<uint8_t> out(size);
  uint64_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (uint32_t slice = 0; slice < SWEEP_SLICES; ++slice) {
      uint32_t bytes = 0;
      Compress(out.data(), &bytes, SweepSlice(slice), size, nullptr, 0, 0);
      benchmark::DoNotOptimize(out.data());
      packed += bytes;
    }
  }
  // For 1 KiB slices an iteration counts 8 * 1024 = 8192 bytes.
  state.SetBytesProcessed((int64_t)state.iterations() * SWEEP_SLICES * size);
  // The sum of the eight packed sizes over the sum of the eight inputs. For 1 KiB slices that pack
  // to 4096 bytes together, it is 4096 / 8192 = 0.5.
  state.counters["ratio"] = (double)packed / ((double)SWEEP_SLICES * size);
}

void BM_CmpCompressSize(benchmark::State &state) {
  CmpCompressSweep<CmpCompress>(state);
}

// Used by both our sweep and zlib's, so the two run at the same sizes, 1, 4, 10 and 64 KiB and 1
// MiB, and their names end in the same arguments. A size added here reaches both.
void SweepSizes(benchmark::internal::Benchmark *b) {
  for (int64_t size : {1 << 10, 4 << 10, 10 << 10, 64 << 10, 1 << 20})
    b->Arg(size);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_CmpCompressSize)->Apply(SweepSizes);
BENCHMARK(BM_CmpDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 2 MiB of one kind of the corpus's data: 0 text, 1 records, 2 runs, 3 random
// bytes (stored whole by both), 4 random bytes after 64 KiB of text (as in the
// corpus, where a stream cannot store a stretch); decoded by ours from our
// stream and by libdeflate from zlib level 6's, which stores the random bytes.
const std::vector<uint8_t> &OneKind(int64_t kind) {
  // One cache slot per kind, filled on first use. The argument indexes the array directly, so it
  // must lie in 0 to 4, as the DenseRange registrations ensure.
  static std::vector<uint8_t> kinds[5];
  std::vector<uint8_t> &k = kinds[kind];
  if (k.empty()) {
    // A new generator with a fixed seed for each kind makes its data the same in every run and
    // independent of which kinds were built earlier.
    std::mt19937 rng(2);
    constexpr size_t bytes = 2 << 20;
    switch (kind) {
      case 0: bench::AddText(&k, rng, bytes); break;
      case 1: bench::AddRecords(&k, rng, bytes); break;
      case 2: bench::AddRuns(&k, rng, bytes); break;
      case 3: bench::AddRandom(&k, rng, bytes); break;
      // Asks for 64 KiB and then the full 2 MiB, 2162688 bytes together, so this kind is slightly
      // larger than the others. Code that uses it takes the length from the vector.
      default: bench::AddText(&k, rng, 64 << 10); bench::AddRandom(&k, rng, bytes); break;
    }
  }
  return k;
}

// Compresses the chosen kind before the timing and hands the stream to TimeDecompress, which also
// checks the round trip. The stream is made again on each call of the function, but never inside
// the timed loop.
void BM_CmpDecompressKind(benchmark::State &state) {
  const std::vector<uint8_t> &c = OneKind(state.range(0));
  std::vector<uint8_t> p(c.size());
  uint32_t bytes = 0;
  CmpCompress(p.data(), &bytes, c.data(), (uint32_t)c.size(), nullptr, 0, 0);
  // The vector is not shrunk to the stream, so the length is passed separately as the count
  // CmpCompress wrote.
  TimeDecompress(state, CmpDecompress, c, p.data(), bytes);
}
// DenseRange includes both ends, giving kinds 0, 1, 2, 3 and 4. The libdeflate counterpart uses
// the same range so that the kinds line up.
BENCHMARK(BM_CmpDecompressKind)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

#ifdef HAVE_ZLIB
// The entry points found at run time. Their types are taken from the header's declarations, which
// decltype reads without creating a reference the linker would have to resolve.
struct Zlib {
  decltype(&::compress2) compress2 = nullptr;
  decltype(&::compressBound) compressBound = nullptr;
  decltype(&::uncompress) uncompress = nullptr;
};

// Tries to load the library on the first call and remembers the outcome, including a failure, so
// later calls cost nothing. Returns null when zlib cannot be used, and callers must test for that.
// The library is never closed, so the pointers stay valid until the process ends.
const Zlib *LoadZlib() {
  static const Zlib *zlib = []() -> const Zlib * {
    void *lib = dlopen("libz.so.1", RTLD_NOW);
    if (!lib)
      return nullptr;
    // Static because its address is returned and has to outlive the lambda.
    static Zlib z;
    z.compress2 = (decltype(&::compress2))dlsym(lib, "compress2");
    z.compressBound = (decltype(&::compressBound))dlsym(lib, "compressBound");
    z.uncompress = (decltype(&::uncompress))dlsym(lib, "uncompress");
    // A library that lacks one of the three symbols is treated like an absent one, so a non-null
    // result means that all three can be called.
    return z.compress2 && z.compressBound && z.uncompress ? &z : nullptr;
  }();
  return zlib;
}

// Times compress2 on the whole corpus at the level given by the argument. Without the library the
// benchmark is reported as skipped and the rest of the program still runs.
void BM_ZlibCompress(benchmark::State &state) {
  const Zlib *z = LoadZlib();
  if (!z) {
    state.SkipWithError("libz.so.1 not loadable");
    return;
  }
  const std::vector<uint8_t> &c = Corpus();
  // compressBound gives the worst-case size, so compress2 cannot run out of room even on data that
  // does not shrink.
  std::vector<uint8_t> out(z->compressBound(c.size()));
  uLongf bytes = 0;
  for (auto _ : state) {
    // compress2 reads this as the buffer's capacity and overwrites it with the stream's length.
    // Left alone, the second iteration would offer only the first one's packed size as capacity.
    bytes = out.size();
    z->compress2(out.data(), &bytes, c.data(), c.size(), (int)state.range(0));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
  state.counters["ratio"] = (double)bytes / (double)c.size();
}

// Makes the stream once at the given level, outside the timing, then times uncompress on it. The
// stream keeps its zlib wrapper, so the time includes the Adler-32 check, which the raw deflate
// decoders do not do.
void BM_ZlibUncompress(benchmark::State &state) {
  const Zlib *z = LoadZlib();
  if (!z) {
    state.SkipWithError("libz.so.1 not loadable");
    return;
  }
  const std::vector<uint8_t> &c = Corpus();
  std::vector<uint8_t> packed(z->compressBound(c.size()));
  uLongf packedBytes = packed.size();
  z->compress2(packed.data(), &packedBytes, c.data(), c.size(), (int)state.range(0));
  std::vector<uint8_t> out(c.size());
  for (auto _ : state) {
    // Also capacity on the way in and length on the way out, so it starts afresh in each
    // iteration.
    uLongf bytes = out.size();
    if (z->uncompress(out.data(), &bytes, packed.data(), packedBytes) != Z_OK) {
      state.SkipWithError("uncompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
}

// The zlib side of CmpCompressSweep, with the same slices, sizes and counters. It has a loop of
// its own because compress2 takes different types and a level. Level 6 is fixed here, as the
// argument carries the size.
void BM_ZlibCompressSize(benchmark::State &state) {
  const Zlib *z = LoadZlib();
  if (!z) {
    state.SkipWithError("libz.so.1 not loadable");
    return;
  }
  Corpus();  // built before the timing starts
  uint32_t size = (uint32_t)state.range(0);
  std::vector<uint8_t> out(z->compressBound(size));
  uint64_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (uint32_t slice = 0; slice < SWEEP_SLICES; ++slice) {
      // Reset for each slice, since the call before it replaced the capacity with its own packed
      // length.
      uLongf bytes = out.size();
      z->compress2(out.data(), &bytes, SweepSlice(slice), size, 6);
      benchmark::DoNotOptimize(out.data());
      packed += bytes;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * SWEEP_SLICES * size);
  state.counters["ratio"] = (double)packed / ((double)SWEEP_SLICES * size);
}

BENCHMARK(BM_ZlibCompress)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompressSize)->Apply(SweepSizes);
BENCHMARK(BM_ZlibUncompress)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// zlib level 6's stream of the bytes without its two-byte header and
// four-byte check: the raw deflate stream the peers decode.
std::vector<uint8_t> ZlibRaw(const std::vector<uint8_t> &source) {
  const Zlib *z = LoadZlib();
  std::vector<uint8_t> packed(z->compressBound(source.size()));
  uLongf bytes = packed.size();
  z->compress2(packed.data(), &bytes, source.data(), source.size(), 6);
  // A zlib stream of 100 bytes yields the 94 bytes at offsets 2 to 95. Even an empty source gives
  // a wrapped stream of 8 bytes, so the range stays valid after a successful compress2.
  return std::vector<uint8_t>(packed.begin() + 2, packed.begin() + (ptrdiff_t)bytes - 4);
}

// Compresses the same files as BM_CmpCompressFiles, one stream per file at level 6, and reports
// the same totals. Its sizes include zlib's six wrapper bytes per file.
void BM_ZlibCompressFiles(benchmark::State &state) {
  const Zlib *z = LoadZlib();
  if (!z) {
    state.SkipWithError("libz.so.1 not loadable");
    return;
  }
  const std::vector<std::vector<uint8_t>> &files = bench::RealFiles();
  // Worst-case room for a file of up to 16 MiB, allocated once for all files.
  std::vector<uint8_t> out(z->compressBound(1 << 24));
  uint64_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const std::vector<uint8_t> &f : files) {
      uLongf bytes = out.size();
      z->compress2(out.data(), &bytes, f.data(), f.size(), 6);
      benchmark::DoNotOptimize(out.data());
      packed += bytes;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bench::RealFileBytes());
  state.counters["ratio"] = (double)packed / (double)bench::RealFileBytes();
}
BENCHMARK(BM_ZlibCompressFiles)->Unit(benchmark::kMillisecond);
#endif

#if defined(YV_HAVE_LIBDEFLATE)
// libdeflate's raw deflate stream of the corpus at level 6: what both
// peers decompress.
const std::vector<uint8_t> &Deflated() {
  // Built on first use and shared by the libdeflate and ISA-L benchmarks, so both decode the same
  // bytes.
  static std::vector<uint8_t> packed = [] {
    const std::vector<uint8_t> &c = Corpus();
    libdeflate_compressor *z = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> p(libdeflate_deflate_compress_bound(z, c.size()));
    // The compressor writes into the vector at its full bound size and returns the length used.
    // Only then does resize cut the vector down to it.
    p.resize(libdeflate_deflate_compress(z, c.data(), c.size(), p.data(), p.size()));
    libdeflate_free_compressor(z);
    return p;
  }();
  return packed;
}

void BM_LibdeflateCompress(benchmark::State &state) {
  const std::vector<uint8_t> &c = Corpus();
  // One compressor serves all iterations, so allocating it is not timed. compress2, in contrast,
  // sets up and frees its state inside each call.
  libdeflate_compressor *z = libdeflate_alloc_compressor((int)state.range(0));
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(z, c.size()));
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = libdeflate_deflate_compress(z, c.data(), c.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_compressor(z);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
  state.counters["ratio"] = (double)bytes / (double)c.size();
}

// Times libdeflate expanding the raw deflate stream p, which must give c.
void LibdeflateDecodeLoop(benchmark::State &state, const std::vector<uint8_t> &p,
                          const std::vector<uint8_t> &c) {
  libdeflate_decompressor *z = libdeflate_alloc_decompressor();
  std::vector<uint8_t> out(c.size());
  for (auto _ : state) {
    // With a null pointer for the actual length, libdeflate succeeds only if the output fills the
    // buffer exactly, so a stream that decodes to fewer bytes also counts as a failure.
    if (libdeflate_deflate_decompress(z, p.data(), p.size(), out.data(), out.size(), nullptr) !=
        LIBDEFLATE_SUCCESS) {
      state.SkipWithError("libdeflate decompress failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Placed after the loop so that both the normal end and the break on failure reach it.
  libdeflate_free_decompressor(z);
  if (out != c)
    state.SkipWithError("round trip differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
}

// Arg 0: libdeflate's own stream; 1: zlib level 6's.
void BM_LibdeflateDecompress(benchmark::State &state) {
  const std::vector<uint8_t> &c = Corpus();
#ifdef HAVE_ZLIB
  // Made once for both arguments. An empty vector marks that zlib could not be loaded, and the
  // test below relies on it.
  static const std::vector<uint8_t> zlibMade = LoadZlib() ? ZlibRaw(c) : std::vector<uint8_t>();
#else
  // Without the header the vector stays empty, so argument 1 is skipped and argument 0 still runs.
  static const std::vector<uint8_t> zlibMade;
#endif
  if (state.range(0) && zlibMade.empty()) {
    state.SkipWithError("no zlib to make the stream");
    return;
  }
  // Both branches are const lvalues of the same type, so the choice binds a reference and copies
  // neither stream.
  LibdeflateDecodeLoop(state, state.range(0) ? zlibMade : Deflated(), c);
}

BENCHMARK(BM_LibdeflateCompress)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateDecompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg 0: libdeflate level 6's streams of the real files; 1: zlib level 6's.
void BM_LibdeflateDecompressFiles(benchmark::State &state) {
  const std::vector<std::vector<uint8_t>> &files = bench::RealFiles();
  // Holds one stream per file in the order of RealFiles(), so that index i matches below. It is
  // rebuilt on each call of the function, before the timing.
  std::vector<std::vector<uint8_t>> packed;
  for (const std::vector<uint8_t> &f : files) {
    if (state.range(0)) {
#ifdef HAVE_ZLIB
      // When zlib is loaded, the stream is stored and the loop moves on to the next file.
      // Otherwise control falls through to the skip, as it does in a build without the header.
      if (LoadZlib()) {
        packed.push_back(ZlibRaw(f));
        continue;
      }
#endif
      state.SkipWithError("no zlib to make the streams");
      return;
    }
    libdeflate_compressor *z = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> p(libdeflate_deflate_compress_bound(z, f.size()));
    p.resize(libdeflate_deflate_compress(z, f.data(), f.size(), p.data(), p.size()));
    libdeflate_free_compressor(z);
    packed.push_back(std::move(p));
  }
  libdeflate_decompressor *z = libdeflate_alloc_decompressor();
  std::vector<uint8_t> out(1 << 24);
  for (auto _ : state) {
    for (size_t i = 0; i < files.size(); ++i) {
      // The output limit is the file's own size, not the buffer's. Together with the null length
      // pointer this demands that the stream decode to exactly that many bytes.
      if (libdeflate_deflate_decompress(z, packed[i].data(), packed[i].size(), out.data(),
                                        files[i].size(), nullptr) != LIBDEFLATE_SUCCESS) {
        state.SkipWithError("libdeflate decompress failed");
        break;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  libdeflate_free_decompressor(z);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bench::RealFileBytes());
}
BENCHMARK(BM_LibdeflateDecompressFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef HAVE_ZLIB
// The peer of BM_CmpDecompressKind on the same bytes. The data comes from the same cached vector,
// while the stream comes from zlib level 6.
void BM_LibdeflateDecompressKind(benchmark::State &state) {
  if (!LoadZlib()) {
    state.SkipWithError("no zlib to make the stream");
    return;
  }
  const std::vector<uint8_t> &c = OneKind(state.range(0));
  // The temporary stream lives until the call returns, so the reference held by the decode loop
  // stays valid.
  LibdeflateDecodeLoop(state, ZlibRaw(c), c);
}
BENCHMARK(BM_LibdeflateDecompressKind)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#endif
#endif

#if defined(YV_HAVE_ISAL) && defined(YV_HAVE_LIBDEFLATE)
// Decodes the stream from Deflated(), which is why this part needs libdeflate as well as ISA-L.
void BM_IsalInflate(benchmark::State &state) {
  const std::vector<uint8_t> &c = Corpus();
  const std::vector<uint8_t> &p = Deflated();
  std::vector<uint8_t> out(c.size());
  static inflate_state st;  // large: keep it off the stack
  for (auto _ : state) {
    // Inflating advances the pointers and counts in the state, so it is initialised and all four
    // buffer fields are set again for each iteration. The initialisation comes first because it
    // resets the state.
    isal_inflate_init(&st);
    // Selects raw deflate without a gzip or zlib wrapper, which is the form Deflated() produces.
    st.crc_flag = ISAL_DEFLATE;
    // The field is a pointer to non-const, but the decoder only reads its input, so the shared
    // stream is not changed.
    st.next_in = const_cast<uint8_t *>(p.data());
    st.avail_in = (uint32_t)p.size();
    st.next_out = out.data();
    st.avail_out = (uint32_t)out.size();
    // The output count is checked too, so a stream that ends cleanly but too short is still
    // reported as a failure.
    if (isal_inflate_stateless(&st) != ISAL_DECOMP_OK || st.total_out != out.size()) {
      state.SkipWithError("isal_inflate failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != c)
    state.SkipWithError("round trip differs");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.size());
}

BENCHMARK(BM_IsalInflate)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Each pair names one of our benchmarks first and its peer second. These are plain strings that
// the compiler does not check against the registrations, so renaming a benchmark or changing its
// arguments means editing them too. The list is the same in all builds, so it can name peers that
// were compiled out. Pairs ending in a slash belong to benchmarks registered with a whole range of
// arguments.
int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_CmpCompress", "BM_ZlibCompress/6"},
                                       {"BM_CmpCompressSize/", "BM_ZlibCompressSize/"},
                                       {"BM_CmpCompress", "BM_LibdeflateCompress/6"},
                                       {"BM_CmpDecompress/0", "BM_ZlibUncompress/6"},
                                       {"BM_CmpDecompress/0", "BM_LibdeflateDecompress/0"},
                                       {"BM_CmpDecompress/0", "BM_LibdeflateDecompress/1"},
                                       {"BM_CmpDecompress/1", "BM_LibdeflateDecompress/0"},
                                       {"BM_CmpDecompressFiles", "BM_LibdeflateDecompressFiles/0"},
                                       {"BM_CmpDecompressFiles", "BM_LibdeflateDecompressFiles/1"},
                                       {"BM_CmpDecompressKind/", "BM_LibdeflateDecompressKind/"},
                                       {"BM_CmpCompressFiles", "BM_ZlibCompressFiles"},
                                       {"BM_CmpDecompress/0", "BM_IsalInflate"},
                                       {"BM_CmpDecompress/1", "BM_IsalInflate"}});
}
