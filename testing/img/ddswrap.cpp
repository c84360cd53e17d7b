/*
 * Builds test images for the DXT code: pixels are painted from a seed, encoded into a stream of
 * blocks, decoded back, or given a DDS header for other programs. Encoder and decoder walk the
 * image in the same order, 4 x 4 blocks from left to right and then down. The stream itself
 * records neither size nor modes, so both sides must be given the same ones.
 */
#include "testing/img/ddswrap.h"

#include <random>

#include "engine/gr/img/dxt.h"

namespace {

// Lowest byte first, as DDS files want it on any host: 124 becomes 7C 00 00 00.
void Put32(std::string *out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out->push_back((char)(v >> (8 * i)));
}

// The decoder's step through the stream. It has to equal the count * 4 bytes the encoder appended
// for a block of the same modes, or later blocks are read from wrong offsets.
uint32_t BlockBytes(uint32_t alphaEnc, uint32_t colorMode) {
  return (alphaEnc <= DXT_ALPHA_ONEBIT || colorMode == DXT_COLOR_ALPHA_ONLY) ? 8 : 16;
}

}  // namespace

// The header's 124 bytes follow the four of the magic, so the blocks start at offset 128. Fields
// are found by position, so unused ones are still written, as zeros.
std::string TestDdsWrap(const char *fourcc, uint32_t width, uint32_t height,
                        const std::vector<uint8_t> &blocks) {
  std::string out = "DDS ";
  Put32(&out, 124);                             // header size
  Put32(&out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, format, linear size
  Put32(&out, height);
  Put32(&out, width);
  Put32(&out, (uint32_t)blocks.size());
  Put32(&out, 0);  // depth
  Put32(&out, 0);  // level count
  for (int i = 0; i < 11; ++i)
    Put32(&out, 0);
  Put32(&out, 32);   // pixel format size
  Put32(&out, 0x4);  // four-character code present
  out.append(fourcc, 4);
  for (int i = 0; i < 5; ++i)
    Put32(&out, 0);
  Put32(&out, 0x1000);  // texture
  for (int i = 0; i < 4; ++i)
    Put32(&out, 0);
  out.append((const char *)blocks.data(), blocks.size());
  return out;
}

std::vector<uint32_t> TestDxtImage(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(width * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Tiles of 16 x 16 pixels, shifted from one row of tiles to the next: an image 64 wide has 0
      // 1 2 3, then 3 0 1 2, then 2 3 0 1.
      uint32_t region = ((x / 16) + (y / 16) * 3) % 4;
      uint32_t a, r, g, b;
      switch (region) {
        case 0:  // noise
          a = rng() & 0xff, r = rng() & 0xff, g = rng() & 0xff, b = rng() & 0xff;
          break;
        case 1:  // gradients with an alpha ramp
          a = (x * 255) / (width - 1), r = (y * 255) / (height - 1), g = 255 - r, b = (x * y) & 0xff;
          break;
        case 2:  // flat colour with holes
          // A hole is where x and y agree in bits 0 and 2: (32, 0) is one, (33, 0) and (36, 0) are
          // not. Blocks come out either half holes or fully opaque.
          a = ((x ^ y) & 5) ? 255 : 0, r = 200, g = 30, b = 90;
          break;
        default:  // smooth, slightly noisy
          a = 255, r = 128 + (rng() % 9), g = (x * 4) & 0xff, b = 60 + (rng() % 5);
          break;
      }
      px[y * width + x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  return px;
}

std::vector<uint8_t> TestDxtEncodeImage(const std::vector<uint32_t> &pixels, uint32_t width,
                                        uint32_t height, uint32_t alphaEnc, uint32_t colorMode) {
  std::vector<uint8_t> out;
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4) {
      uint32_t block[16], words[4], count;
      // i runs along the block's rows: 6 is row 1, column 2.
      for (uint32_t i = 0; i < 16; ++i)
        block[i] = pixels[(by + i / 4) * width + bx + i % 4];
      ImgDxtEncodeBlock(words, &count, block, alphaEnc, colorMode);
      for (uint32_t i = 0; i < count * 4; ++i)
        out.push_back((uint8_t)(words[i / 4] >> (8 * (i % 4))));
    }
  }
  return out;
}

std::vector<uint32_t> TestDxtDecodeImage(const std::vector<uint8_t> &blocks, uint32_t width,
                                         uint32_t height, uint32_t alphaEnc, uint32_t colorMode) {
  std::vector<uint32_t> px(width * height);
  uint32_t bytes = BlockBytes(alphaEnc, colorMode);
  const uint8_t *p = blocks.data();
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4, p += bytes) {
      uint32_t block[16];
      ImgDxtDecodeBlock(block, p, alphaEnc, colorMode);
      for (uint32_t i = 0; i < 16; ++i)
        px[(by + i / 4) * width + bx + i % 4] = block[i];
    }
  }
  return px;
}
