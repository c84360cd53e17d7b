// Raw image file reads: TGA (24 and 32 bits, rows from the bottom and from
// the top), BMP (24 bits, 32 bits with masks, 32 bits plain), PSD (RGB and
// RGBA planes) and DDS (ARGB 8888), 1,024 x 1,024 pixels of noise, written
// by our own writers (the top-down TGA and the BMP headers edited by hand).
//
// BM_Read probes and reads a file into a level allocated beforehand; its
// floor, BM_Copy, copies the same number of pixel bytes from the file into
// a buffer of the level's size. BM_Decode is the public GrImageDecode (the
// level allocated and freed each time); its peer, BM_Stb, is stb_image's
// stbi_load_from_memory and stbi_image_free on the same file, for the
// formats stb_image reads (not DDS). Run with
// --benchmark_enable_random_interleaving=true to interleave the rounds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "bench/ratio.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"

#ifdef YV_HAVE_STB
#include <stb/stb_image.h>
#endif

namespace {

constexpr uint32_t SIDE = 1024;

typedef bool (*ProbeProc)(const void *, uint32_t, uint32_t *, Coord2u *, uint32_t *);
typedef bool (*ReadProc)(const void *, uint32_t, uint32_t, Coord2u, uint32_t, void **, void *);

bool DdsProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
              uint32_t *levels) {
  uint32_t kind;
  return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

enum Kind { TGA, BMP, PSD, DDS };

struct File {
  std::vector<uint8_t> bytes;
  ProbeProc probe;
  ReadProc read;
  uint32_t pixelOffset;  // where the pixel data starts, for the copy
  uint32_t levelBytes;   // of the level the reader fills
};

// Noise, so that the TGA writer finds nothing to pack.
std::vector<uint8_t> Noise(size_t bytes) {
  std::vector<uint8_t> out(bytes);
  uint32_t state = 12345;
  for (uint8_t &b : out) {
    state = state * 1103515245 + 12345;
    b = (uint8_t)(state >> 16);
  }
  return out;
}

File Make(Kind kind, uint32_t format, bool edit) {
  Coord2u dims(SIDE, SIDE);
  uint32_t levelBytes = ImgCalcFormatLevelSize(format, dims, 0);
  std::vector<uint8_t> pixels = Noise(levelBytes);
  void *chain[1] = {pixels.data()};
  TArray<uint8_t> out;
  File f;
  switch (kind) {
    case TGA: ImgTgaWrite(chain, nullptr, format, dims, 1, &out); break;
    case BMP: ImgBmpWrite(chain, nullptr, format, dims, 1, &out); break;
    case PSD: ImgPsdWrite(chain, nullptr, format, dims, 1, &out); break;
    case DDS: ImgDdsWrite(chain, nullptr, format, dims, 1, &out); break;
  }
  f.bytes.assign(out.Ptr(), out.Term());
  f.levelBytes = levelBytes;
  uint8_t *p = f.bytes.data();
  switch (kind) {
    case TGA:
      f.probe = ImgTgaProbe, f.read = ImgTgaRead, f.pixelOffset = 18;
      if (edit)
        p[17] |= 0x20;  // rows from the top
      break;
    case BMP:
    {
      f.probe = ImgBmpProbe, f.read = ImgBmpRead;
      if (edit) {
        // Plain 32-bit pixels without masks read as RGB 888.
        BytePutLe32(p + 30, 0);
        f.levelBytes = SIDE * SIDE * 3;
      }
      // stb_image wants the pixels right after the headers, where our
      // writer puts them on a 4-byte boundary.
      uint32_t headers = 14 + 40 + (ByteGetLe32(p + 30) == 3 ? 12 : 0);
      f.bytes.erase(f.bytes.begin() + headers, f.bytes.begin() + ByteGetLe32(p + 10));
      p = f.bytes.data();
      BytePutLe32(p + 2, (uint32_t)f.bytes.size());
      BytePutLe32(p + 10, headers);
      f.pixelOffset = headers;
      break;
    }
    case PSD:
      f.probe = ImgPsdProbe, f.read = ImgPsdRead;
      f.pixelOffset = (uint32_t)(f.bytes.size() - levelBytes);
      break;
    case DDS: f.probe = DdsProbe, f.read = ImgDdsRead, f.pixelOffset = 128; break;
  }
  return f;
}

const File &Get(int which) {
  static const File s_files[] = {
      Make(TGA, GR_FORMAT_RGB888, false),   Make(TGA, GR_FORMAT_RGB888, true),
      Make(TGA, GR_FORMAT_ARGB8888, false), Make(TGA, GR_FORMAT_ARGB8888, true),
      Make(BMP, GR_FORMAT_RGB888, false),   Make(BMP, GR_FORMAT_XRGB8888, false),
      Make(BMP, GR_FORMAT_XRGB8888, true),  Make(PSD, GR_FORMAT_RGB888, false),
      Make(PSD, GR_FORMAT_ARGB8888, false), Make(DDS, GR_FORMAT_ARGB8888, false),
  };
  return s_files[which];
}

void BM_Read(benchmark::State &state, int which) {
  const File &f = Get(which);
  uint32_t format, levels;
  Coord2u dims;
  if (!f.probe(f.bytes.data(), (uint32_t)f.bytes.size(), &format, &dims, &levels)) {
    state.SkipWithError("not probed");
    return;
  }
  void **chain = GrImageAlloc(format, dims, 1, nullptr);
  for (auto _ : state) {
    bool ok = f.probe(f.bytes.data(), (uint32_t)f.bytes.size(), &format, &dims, &levels) &&
              f.read(f.bytes.data(), (uint32_t)f.bytes.size(), format, dims, 1, chain, nullptr);
    if (!ok) {
      state.SkipWithError("not read");
      break;
    }
    benchmark::DoNotOptimize(chain[0]);
    benchmark::ClobberMemory();
  }
  GrImageFree(chain);
  state.SetBytesProcessed((int64_t)state.iterations() * f.levelBytes);
}

void BM_Copy(benchmark::State &state, int which) {
  const File &f = Get(which);
  std::vector<uint8_t> level(f.levelBytes);
  for (auto _ : state) {
    memcpy(level.data(), f.bytes.data() + f.pixelOffset, f.levelBytes);
    benchmark::DoNotOptimize(level.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * f.levelBytes);
}

void BM_Decode(benchmark::State &state, int which) {
  const File &f = Get(which);
  for (auto _ : state) {
    void **bits = nullptr;
    if (!GrImageDecode((uint32_t)f.bytes.size(), f.bytes.data(), &bits, nullptr, nullptr,
                       nullptr, nullptr)) {
      state.SkipWithError("not decoded");
      break;
    }
    benchmark::DoNotOptimize(bits);
    GrImageFree(bits);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * f.levelBytes);
}

#ifdef YV_HAVE_STB
void BM_Stb(benchmark::State &state, int which) {
  const File &f = Get(which);
  for (auto _ : state) {
    int x, y, comp;
    stbi_uc *pixels = stbi_load_from_memory(f.bytes.data(), (int)f.bytes.size(), &x, &y, &comp, 0);
    if (!pixels) {
      state.SkipWithError(stbi_failure_reason());
      break;
    }
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * f.levelBytes);
}
#endif

#define CASE(name, which)                                                              \
  BENCHMARK_CAPTURE(BM_Read, name, which)->Unit(benchmark::kMicrosecond);              \
  BENCHMARK_CAPTURE(BM_Copy, name, which)->Unit(benchmark::kMicrosecond);              \
  BENCHMARK_CAPTURE(BM_Decode, name, which)->Unit(benchmark::kMicrosecond);

#ifdef YV_HAVE_STB
#define STB_CASE(name, which) \
  CASE(name, which)           \
  BENCHMARK_CAPTURE(BM_Stb, name, which)->Unit(benchmark::kMicrosecond);
#else
#define STB_CASE(name, which) CASE(name, which)
#endif

STB_CASE(Tga24BottomUp, 0)
STB_CASE(Tga24TopDown, 1)
STB_CASE(Tga32BottomUp, 2)
STB_CASE(Tga32TopDown, 3)
STB_CASE(Bmp24, 4)
STB_CASE(Bmp32Masks, 5)
STB_CASE(Bmp32Plain, 6)
STB_CASE(PsdRgb, 7)
STB_CASE(PsdRgba, 8)
CASE(Dds32, 9)

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(
      argc, argv, {{"BM_Read", "BM_Copy"}, {"BM_Decode", "BM_Copy"}, {"BM_Decode", "BM_Stb"}});
}
