// DXT1 and DXT5 encoding: speed and quality (root mean square error against
// the source, after decoding) of our block encoder beside libsquish on the
// same 256 x 256 images, both on one thread: libsquish is called block by
// block through its serial entry, as our encoder is. libsquish's side is built
// when its headers and library are found (the libsquish-dev package).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/ratio.h"
#include "engine/gr/img/dxt.h"

#ifdef YV_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

constexpr uint32_t SIDE = 256;

// A photograph-like image: smooth shading, texture noise and hard edges. With
// alpha, a soft round mask with a few holes; without, opaque.
std::vector<uint32_t> MakeImage(bool alpha) {
  std::mt19937 rng(1234);
  std::vector<uint32_t> px(SIDE * SIDE);
  for (uint32_t y = 0; y < SIDE; ++y) {
    for (uint32_t x = 0; x < SIDE; ++x) {
      double fx = x / (double)SIDE, fy = y / (double)SIDE;
      double r = 128 + 100 * std::sin(6.0 * fx + 2.0 * fy);
      double g = 128 + 90 * std::cos(4.0 * fy - 3.0 * fx * fy);
      double b = 100 + 80 * std::sin(9.0 * fx * fx + fy);
      if (((x / 32) + (y / 32)) % 5 == 0)  // hard-edged tiles
        r = 240, g = 40, b = 30;
      int noise = (int)(rng() % 17) - 8;
      auto clamp = [](double v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
      uint32_t a = 255;
      if (alpha) {
        double d = std::hypot(fx - 0.5, fy - 0.5);
        a = clamp(255 * (1.0 - d * 1.6));
        if (rng() % 50 == 0)
          a = 0;
      }
      px[y * SIDE + x] = a << 24 | clamp(r + noise) << 16 | clamp(g + noise) << 8 | clamp(b + noise);
    }
  }
  return px;
}

struct Format {
  uint32_t alphaEnc;
  uint32_t blockBytes;
};
const Format DXT1_FORMAT = {DXT_ALPHA_ONEBIT, 8};
const Format DXT5_FORMAT = {DXT_ALPHA_INTERP, 16};

void EncodeOurs(const std::vector<uint32_t> &image, const Format &f, std::vector<uint8_t> *out) {
  uint8_t *p = out->data();
  for (uint32_t by = 0; by < SIDE; by += 4) {
    for (uint32_t bx = 0; bx < SIDE; bx += 4) {
      uint32_t block[16], words[4], count;
      for (uint32_t i = 0; i < 16; ++i)
        block[i] = image[(by + i / 4) * SIDE + bx + i % 4];
      ImgDxtEncodeBlock(words, &count, block, f.alphaEnc, DXT_COLOR_PLAIN);
      for (uint32_t i = 0; i < count * 4; ++i)
        *p++ = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
    }
  }
}

// RGB error over the pixels that stay visible, and the alpha error.
void Quality(benchmark::State &state, const std::vector<uint32_t> &image, const Format &f,
             const std::vector<uint8_t> &blocks) {
  double rgb = 0, alpha = 0;
  uint32_t visible = 0;
  const uint8_t *p = blocks.data();
  for (uint32_t by = 0; by < SIDE; by += 4) {
    for (uint32_t bx = 0; bx < SIDE; bx += 4, p += f.blockBytes) {
      uint32_t block[16];
      ImgDxtDecodeBlock(block, p, f.alphaEnc, DXT_COLOR_PLAIN);
      for (uint32_t i = 0; i < 16; ++i) {
        uint32_t src = image[(by + i / 4) * SIDE + bx + i % 4], out = block[i];
        double da = (double)(src >> 24) - (double)(out >> 24);
        alpha += da * da;
        if (f.alphaEnc == DXT_ALPHA_ONEBIT && (src >> 24) < 128)
          continue;
        ++visible;
        for (int shift = 0; shift < 24; shift += 8) {
          double d = (double)((src >> shift) & 0xff) - (double)((out >> shift) & 0xff);
          rgb += d * d;
        }
      }
    }
  }
  state.counters["rgbRMSE"] = std::sqrt(rgb / (3.0 * visible));
  if (f.alphaEnc == DXT_ALPHA_INTERP)
    state.counters["alphaRMSE"] = std::sqrt(alpha / (SIDE * SIDE));
}

void Run(benchmark::State &state, const Format &f, bool alpha,
         void (*encode)(const std::vector<uint32_t> &, const Format &, std::vector<uint8_t> *)) {
  std::vector<uint32_t> image = MakeImage(alpha);
  std::vector<uint8_t> blocks(SIDE * SIDE / 16 * f.blockBytes);
  for (auto _ : state) {
    encode(image, f, &blocks);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
  Quality(state, image, f, blocks);
}

void BM_Dxt1Ours(benchmark::State &state) {
  Run(state, DXT1_FORMAT, false, EncodeOurs);
}
void BM_Dxt5Ours(benchmark::State &state) {
  Run(state, DXT5_FORMAT, true, EncodeOurs);
}
BENCHMARK(BM_Dxt1Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5Ours)->Unit(benchmark::kMillisecond);

#ifdef YV_HAVE_SQUISH
template <int FIT>
void EncodeSquish(const std::vector<uint32_t> &image, const Format &f, std::vector<uint8_t> *out) {
  int flags = (f.alphaEnc == DXT_ALPHA_ONEBIT ? squish::kDxt1 : squish::kDxt5) | FIT;
  uint8_t *p = out->data();
  for (uint32_t by = 0; by < SIDE; by += 4) {
    for (uint32_t bx = 0; bx < SIDE; bx += 4, p += f.blockBytes) {
      uint8_t rgba[64];
      for (uint32_t i = 0; i < 16; ++i) {
        uint32_t px = image[(by + i / 4) * SIDE + bx + i % 4];
        rgba[4 * i + 0] = (uint8_t)(px >> 16);
        rgba[4 * i + 1] = (uint8_t)(px >> 8);
        rgba[4 * i + 2] = (uint8_t)px;
        rgba[4 * i + 3] = (uint8_t)(px >> 24);
      }
      squish::Compress(rgba, p, flags);
    }
  }
}

void BM_Dxt1SquishRange(benchmark::State &state) {
  Run(state, DXT1_FORMAT, false, EncodeSquish<squish::kColourRangeFit>);
}
void BM_Dxt1SquishCluster(benchmark::State &state) {
  Run(state, DXT1_FORMAT, false, EncodeSquish<squish::kColourClusterFit>);
}
void BM_Dxt5SquishRange(benchmark::State &state) {
  Run(state, DXT5_FORMAT, true, EncodeSquish<squish::kColourRangeFit>);
}
void BM_Dxt5SquishCluster(benchmark::State &state) {
  Run(state, DXT5_FORMAT, true, EncodeSquish<squish::kColourClusterFit>);
}
BENCHMARK(BM_Dxt1SquishRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt1SquishCluster)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5SquishRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxt5SquishCluster)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_Dxt1Ours", "BM_Dxt1SquishRange"},
                                       {"BM_Dxt1Ours", "BM_Dxt1SquishCluster"},
                                       {"BM_Dxt5Ours", "BM_Dxt5SquishRange"},
                                       {"BM_Dxt5Ours", "BM_Dxt5SquishCluster"}});
}
