// Mip completion of downloaded texture files and the texture load service.
//
// GrImageBloat completes a one-level QTEX file (decode, eight or ten levels
// resampled and re-encoded as DXT, the file written again). Its peer does
// the same levels with libsquish: the top level decompressed, each level
// halved by a 2 x 2 box filter and compressed with range fit, block by
// block through libsquish's serial entries, no file written; it is built
// when libsquish is found.
//
// The load service decodes queued texture files up to its 65,536 bytes per
// frame; its peer decodes the same files with GrImageDecode directly, so
// the ratio is what the name cache, queue and texture records cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/img/imgcalc.h"

#ifdef YV_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

// Smooth shading with hard-edged tiles and a soft alpha mask.
std::vector<uint32_t> MakeImage(uint32_t side) {
  std::vector<uint32_t> px((size_t)side * side);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      double fx = x / (double)side, fy = y / (double)side;
      uint32_t r = (uint32_t)(128 + 100 * std::sin(6.0 * fx + 2.0 * fy));
      uint32_t g = (uint32_t)(128 + 90 * std::cos(4.0 * fy - 3.0 * fx * fy));
      uint32_t b = (uint32_t)(100 + 80 * std::sin(9.0 * fx * fx + fy));
      if ((x * 8 / side + y * 8 / side) % 5 == 0)
        r = 240, g = 40, b = 30;
      double d = std::hypot(fx - 0.5, fy - 0.5);
      uint32_t a = (uint32_t)(255 * std::fmax(0.0, 1.0 - d * 1.6));
      px[(size_t)y * side + x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return px;
}

// A one-level QTEX file of the image.
std::vector<uint8_t> MakeFile(uint32_t format, uint32_t side) {
  std::vector<uint32_t> image = MakeImage(side);
  Coord2u dims(side, side);
  void *argb[1] = {image.data()};
  void **chain = GrImageAlloc(format, dims, 1, nullptr);
  GrImageBlt(chain, nullptr, format, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
  TArray<uint8_t> file;
  GrImageEncode(&file, u"qtex", chain, nullptr, format, dims, 1);
  GrImageFree(chain);
  return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

uint32_t FormatOf(int64_t arg) {
  return arg == 1 ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5;
}

void BloatArgs(benchmark::internal::Benchmark *b) {
  for (int64_t format : {1, 5})
    for (int64_t side : {256, 1024})
      b->Args({format, side});
}

void BM_BloatOurs(benchmark::State &state) {
  uint32_t format = FormatOf(state.range(0));
  std::vector<uint8_t> file = MakeFile(format, (uint32_t)state.range(1));
  for (auto _ : state) {
    TArray<uint8_t> out;
    bool ok = GrImageBloat((uint32_t)file.size(), file.data(), &out, nullptr);
    if (!ok)
      state.SkipWithError("bloat failed");
    benchmark::DoNotOptimize(out.Ptr());
  }
}
BENCHMARK(BM_BloatOurs)->Apply(BloatArgs)->Unit(benchmark::kMillisecond);

#ifdef YV_HAVE_SQUISH
// RGBA bytes of a block-aligned level to and from DXT through libsquish's
// serial per-block entries, as our converters work.
void SquishDecompress(uint8_t *rgba, uint32_t side, const uint8_t *blocks, int flags,
                      uint32_t blockBytes) {
  for (uint32_t by = 0; by < side; by += 4)
    for (uint32_t bx = 0; bx < side; bx += 4, blocks += blockBytes) {
      uint8_t block[64];
      squish::Decompress(block, blocks, flags);
      for (uint32_t i = 0; i < 16; ++i)
        memcpy(&rgba[((size_t)(by + i / 4) * side + bx + i % 4) * 4], &block[4 * i], 4);
    }
}

void SquishCompress(const uint8_t *rgba, uint32_t side, uint8_t *blocks, int flags,
                    uint32_t blockBytes) {
  for (uint32_t by = 0; by < side; by += 4)
    for (uint32_t bx = 0; bx < side; bx += 4, blocks += blockBytes) {
      uint8_t block[64];
      for (uint32_t i = 0; i < 16; ++i) {
        // Levels below a block repeat their pixels.
        uint32_t x = (bx + i % 4) % side, y = (by + i / 4) % side;
        memcpy(&block[4 * i], &rgba[((size_t)y * side + x) * 4], 4);
      }
      squish::Compress(block, blocks, flags);
    }
}

void BM_BloatSquish(benchmark::State &state) {
  uint32_t format = FormatOf(state.range(0));
  uint32_t side = (uint32_t)state.range(1);
  int flags = (format == GR_FORMAT_DXT1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
  uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
  // The same top level as the file carries.
  std::vector<uint8_t> file = MakeFile(format, side);
  void **top = nullptr;
  GrImageDecode((uint32_t)file.size(), file.data(), &top, nullptr, nullptr, nullptr, nullptr);
  std::vector<uint8_t> blocks((size_t)side * side / 16 * blockBytes);
  memcpy(blocks.data(), top[0], blocks.size());
  GrImageFree(top);

  std::vector<uint8_t> rgba((size_t)side * side * 4), half(rgba.size() / 4);
  std::vector<uint8_t> out(blocks.size());
  for (auto _ : state) {
    SquishDecompress(rgba.data(), side, blocks.data(), flags, blockBytes);
    for (uint32_t s = side / 2; s; s /= 2) {
      size_t row = (size_t)(2 * s) * 4;
      for (uint32_t y = 0; y < s; ++y)
        for (uint32_t x = 0; x < s; ++x)
          for (uint32_t c = 0; c < 4; ++c) {
            const uint8_t *p = &rgba[((size_t)(2 * y) * (2 * s) + 2 * x) * 4 + c];
            half[((size_t)y * s + x) * 4 + c] =
                (uint8_t)((p[0] + p[4] + p[row] + p[row + 4] + 2) / 4);
          }
      SquishCompress(half.data(), s, out.data(), flags, blockBytes);
      rgba.swap(half);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BloatSquish)->Apply(BloatArgs)->Unit(benchmark::kMillisecond);
#endif

//----------------------------------------------------------------------------
// Load service

// Files from memory, read in the background until s_readsComplete.
std::map<std::u16string, std::vector<uint8_t>> s_files;
std::vector<const std::vector<uint8_t> *> s_open;
bool s_readsComplete;

HFile FakeOpen(const char16_t *path, uint32_t, uint32_t *) {
  auto it = s_files.find(path);
  if (it == s_files.end())
    return nullptr;
  s_open.push_back(&it->second);
  return (HFile)(uintptr_t)s_open.size();
}
bool FakeIsReadComplete(HFile) {
  return s_readsComplete;
}
const void *FakeLock(HFile file, uint32_t *bytes) {
  const std::vector<uint8_t> *data = s_open[(uintptr_t)file - 1];
  *bytes = (uint32_t)data->size();
  return data->data();
}
void FakeUnlock(HFile, const void *) {}
void FakeClose(HFile) {}

constexpr int SERVICE_FILES = 16;

// Files one frame's budget decodes.
uint32_t FilesPerFrame(uint32_t fileBytes) {
  return (65536 + fileBytes - 1) / fileBytes;
}

// 256 x 256 DXT5 files with every level, as downloads are stored once
// completed.
void MakeServiceFiles() {
  if (!s_files.empty())
    return;
  std::vector<uint8_t> top = MakeFile(GR_FORMAT_DXT5, 256);
  TArray<uint8_t> full;
  GrImageBloat((uint32_t)top.size(), top.data(), &full, nullptr);
  std::vector<uint8_t> file(full.Ptr(), full.Ptr() + full.Count());
  for (int i = 0; i < SERVICE_FILES; ++i)
    s_files[u"t" + std::u16string(1, (char16_t)(u'a' + i)) + u".qtex"] = file;
}

void BM_LoadServiceOurs(benchmark::State &state) {
  MakeServiceFiles();
  GrTextureFileProcs prev =
      GrTextureSetFileProcs({FakeOpen, FakeIsReadComplete, FakeLock, FakeUnlock, FakeClose});
  for (auto _ : state) {
    state.PauseTiming();
    s_readsComplete = false;
    std::vector<HGrTexture> loads;
    for (auto &[name, data] : s_files)
      loads.push_back(GrTextureLoad(name.c_str(), 0));
    for (int frame = 0; frame < 9; ++frame)
      GrTextureFrameUpdate();
    s_readsComplete = true;
    state.ResumeTiming();
    // Every file is due in this frame; the budget stops the service.
    GrTextureFrameUpdate();
    state.PauseTiming();
    for (HGrTexture t : loads)
      HandleClose(t);
    s_open.clear();
    state.ResumeTiming();
  }
  GrTextureSetFileProcs(prev);
}
BENCHMARK(BM_LoadServiceOurs)->Unit(benchmark::kMicrosecond);

void BM_LoadServicePeer(benchmark::State &state) {
  MakeServiceFiles();
  const std::vector<uint8_t> &file = s_files.begin()->second;
  uint32_t files = FilesPerFrame((uint32_t)file.size());
  for (auto _ : state) {
    for (uint32_t i = 0; i < files; ++i) {
      void **bits = nullptr;
      GrImageDecode((uint32_t)file.size(), file.data(), &bits, nullptr, nullptr, nullptr, nullptr);
      GrImageFree(bits);
    }
  }
  state.counters["files"] = files;
}
BENCHMARK(BM_LoadServicePeer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(
      argc, argv,
      {{"BM_BloatOurs", "BM_BloatSquish"}, {"BM_LoadServiceOurs", "BM_LoadServicePeer"}});
}
