// DXT1 and DXT5 encoding: speed and quality (root mean square error against
// the source, after decoding) of our block encoder beside libsquish on the
// same 256 x 256 images, both on one thread: libsquish is called block by
// block through its serial entry, as our encoder is. libsquish's side is built
// when its headers and library are found (the libsquish-dev package).
//
// The images are a synthetic one and three photographs (bench/photos/, raw
// RGB). DXT5 gives each the same soft round alpha mask with a few holes.
// BM_Dxt1Plain and BM_Dxt5Plain run our encoder with its reference search,
// which gives the same blocks; YV_CPU_MASK=avx2 times the SSE2 search.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "engine/gr/img/dxt.h"
#include "testing/paths.h"

#ifdef YV_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

constexpr uint32_t SIDE = 256;

uint32_t Clamp(double v) {
  return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A photograph-like image: smooth shading, texture noise and hard edges.
std::vector<uint32_t> MakeSynthetic() {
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
      px[y * SIDE + x] =
          0xff000000u | Clamp(r + noise) << 16 | Clamp(g + noise) << 8 | Clamp(b + noise);
    }
  }
  return px;
}

std::vector<uint32_t> ReadPhoto(const char *name) {
  std::string path = SourcePath(std::string("bench/photos/") + name);
  std::vector<uint8_t> rgb(SIDE * SIDE * 3);
  FILE *f = fopen(path.c_str(), "rb");
  if (!f || fread(rgb.data(), 1, rgb.size(), f) != rgb.size()) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    exit(1);
  }
  fclose(f);
  std::vector<uint32_t> px(SIDE * SIDE);
  for (uint32_t i = 0; i < SIDE * SIDE; ++i)
    px[i] = 0xff000000u | (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 |
            rgb[3 * i + 2];
  return px;
}

// The soft round mask with a few holes.
void AddAlpha(std::vector<uint32_t> *px) {
  std::mt19937 rng(5678);
  for (uint32_t y = 0; y < SIDE; ++y) {
    for (uint32_t x = 0; x < SIDE; ++x) {
      double fx = x / (double)SIDE, fy = y / (double)SIDE;
      uint32_t a = Clamp(255 * (1.0 - std::hypot(fx - 0.5, fy - 0.5) * 1.6));
      if (rng() % 50 == 0)
        a = 0;
      uint32_t &p = (*px)[y * SIDE + x];
      p = (p & 0x00ffffffu) | a << 24;
    }
  }
}

// "synthetic" or a file in bench/photos/.
std::vector<uint32_t> MakeImage(const char *name, bool alpha) {
  std::vector<uint32_t> px = std::string(name) == "synthetic" ? MakeSynthetic() : ReadPhoto(name);
  if (alpha)
    AddAlpha(&px);
  return px;
}

struct Format {
  uint32_t alphaEnc;
  uint32_t blockBytes;
};
const Format DXT1_FORMAT = {DXT_ALPHA_ONEBIT, 8};
const Format DXT5_FORMAT = {DXT_ALPHA_INTERP, 16};

template <uint32_t SEARCH>
void EncodeWith(const std::vector<uint32_t> &image, const Format &f, std::vector<uint8_t> *out) {
  uint8_t *p = out->data();
  for (uint32_t by = 0; by < SIDE; by += 4) {
    for (uint32_t bx = 0; bx < SIDE; bx += 4) {
      uint32_t block[16], words[4], count;
      for (uint32_t i = 0; i < 16; ++i)
        block[i] = image[(by + i / 4) * SIDE + bx + i % 4];
      if (SEARCH == ~0u)
        ImgDxtEncodeBlock(words, &count, block, f.alphaEnc, DXT_COLOR_PLAIN);
      else
        ImgDxtEncodeBlockWith(words, &count, block, f.alphaEnc, DXT_COLOR_PLAIN, SEARCH);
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

using Encoder = void (*)(const std::vector<uint32_t> &, const Format &, std::vector<uint8_t> *);

void Run(benchmark::State &state, const Format &f, Encoder encode, const char *image_name) {
  std::vector<uint32_t> image = MakeImage(image_name, f.alphaEnc == DXT_ALPHA_INTERP);
  std::vector<uint8_t> blocks(SIDE * SIDE / 16 * f.blockBytes);
  for (auto _ : state) {
    encode(image, f, &blocks);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetItemsProcessed(state.iterations() * SIDE * SIDE);
  Quality(state, image, f, blocks);
}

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

#endif

// Every side on every image, one run per image: BM_Dxt1Ours/cat and so on.
void RegisterAll() {
  struct Side {
    const char *name;
    const Format *format;
    Encoder encode;
  };
  static const Side SIDES[] = {
      // Ours as the program runs it, and with the reference search.
      {"BM_Dxt1Ours", &DXT1_FORMAT, EncodeWith<~0u>},
      {"BM_Dxt5Ours", &DXT5_FORMAT, EncodeWith<~0u>},
      {"BM_Dxt1Plain", &DXT1_FORMAT, EncodeWith<DXT_SEARCH_PLAIN>},
      {"BM_Dxt5Plain", &DXT5_FORMAT, EncodeWith<DXT_SEARCH_PLAIN>},
#ifdef YV_HAVE_SQUISH
      {"BM_Dxt1SquishRange", &DXT1_FORMAT, EncodeSquish<squish::kColourRangeFit>},
      {"BM_Dxt1SquishCluster", &DXT1_FORMAT, EncodeSquish<squish::kColourClusterFit>},
      {"BM_Dxt5SquishRange", &DXT5_FORMAT, EncodeSquish<squish::kColourRangeFit>},
      {"BM_Dxt5SquishCluster", &DXT5_FORMAT, EncodeSquish<squish::kColourClusterFit>},
#endif
  };
  static const char *const IMAGES[] = {"synthetic", "cat.rgb", "cup.rgb", "suit.rgb"};
  for (const Side &side : SIDES) {
    for (const char *image : IMAGES) {
      std::string file = image;
      std::string name = std::string(side.name) + "/" + file.substr(0, file.find('.'));
      benchmark::RegisterBenchmark(name.c_str(), [&side, image](benchmark::State &state) {
        Run(state, *side.format, side.encode, image);
      })->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  RegisterAll();
  return bench::RatioMain(argc, argv, {{"BM_Dxt1Ours", "BM_Dxt1SquishRange"},
                                       {"BM_Dxt1Ours", "BM_Dxt1SquishCluster"},
                                       {"BM_Dxt5Ours", "BM_Dxt5SquishRange"},
                                       {"BM_Dxt5Ours", "BM_Dxt5SquishCluster"},
                                       {"BM_Dxt1Plain", "BM_Dxt1SquishRange"},
                                       {"BM_Dxt5Plain", "BM_Dxt5SquishRange"}});
}
