/*
 * Drives ImgAdjustColor and the matrix builders with small images whose results can be worked out
 * by hand. Adjust sends one level through the call and hands back the changed bytes. Packed
 * formats are compared with literal bytes; DXT blocks are mostly compared as decoded pixels, since
 * endpoints and indices may both change while the picture stays right. A matrix is a constant or
 * starts from ImgAdjMatrixIdentity, and the builders then add to it. The closing test counts the
 * registered adjusters and tries formats that have none.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgadj.h"

namespace {

// Red and blue change places.
const float SWAP_RB[IMG_ADJ_MATRIX_ENTRIES] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
const float HALF[IMG_ADJ_MATRIX_ENTRIES] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0};

// Takes the pixels by value, so the caller's vector stays as it was and can serve as the
// reference. The dims count pixels, so a single DXT block is passed as 4 x 4.
std::vector<uint8_t> Adjust(uint32_t format, std::vector<uint8_t> pixels, Coord2u dims,
                            const float *matrix) {
  void *bits[1] = {pixels.data()};
  ImgAdjustColor(bits, format, dims, 1, matrix);
  return pixels;
}

// One pixel per packed format, through a channel swap or a halving.
TEST(ImgAdjustColor, PackedFormats) {
  // Bytes are in memory order, low byte first. ARGB 4444 {0x00, 0x8F} is 0x8F00, alpha 8 and red
  // 15; the swap moves the 15 to the low nibble, giving 0x800F, stored as {0x0F, 0x80}. Halves are
  // cut down: 255 gives 127 and 201 gives 100.
  struct Case {
    const char *name;
    uint32_t format;
    const float *matrix;
    std::vector<uint8_t> before, after;
  } cases[] = {
      {"argb8888", GR_FORMAT_ARGB8888, SWAP_RB, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {"xrgb8888", GR_FORMAT_XRGB8888, HALF, {10, 200, 255, 7}, {5, 100, 127, 7}},
      {"argb4444", GR_FORMAT_ARGB4444, SWAP_RB, {0x00, 0x8F}, {0x0F, 0x80}},
      {"argb1555", GR_FORMAT_ARGB1555, SWAP_RB, {0x00, 0xFC}, {0x1F, 0x80}},
      {"rgb888", GR_FORMAT_RGB888, SWAP_RB, {1, 2, 3}, {3, 2, 1}},
      {"rgb565", GR_FORMAT_RGB565, SWAP_RB, {0x00, 0xF8}, {0x1F, 0x00}},
      {"rgb555 drops the top bit", GR_FORMAT_RGB555, SWAP_RB, {0x00, 0xFC}, {0x1F, 0x00}},
      {"al88 keeps alpha", GR_FORMAT_AL88, HALF, {200, 77}, {100, 77}},
      {"al44 keeps alpha", GR_FORMAT_AL44, HALF, {0x7C}, {0x76}},
      {"al8", GR_FORMAT_AL8, HALF, {200}, {100}},
      {"l8", GR_FORMAT_L8, HALF, {201}, {100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Adjust(c.format, c.before, Coord2u(1, 1), c.matrix), c.after);
  }
}

// Works out one row in floats, without the rounding and limits of the pixel path, so that a matrix
// can be checked apart from the code that applies it.
float Apply(const float m[IMG_ADJ_MATRIX_ENTRIES], uint32_t row, float b, float g, float r) {
  return m[4 * row] * b + m[4 * row + 1] * g + m[4 * row + 2] * r + m[4 * row + 3];
}

// Builders put their matrix in front of the one given, and their
// fixed-point result saturates.
TEST(ImgAdjMatrix, Builders) {
  float m[IMG_ADJ_MATRIX_ENTRIES];
  ImgAdjMatrixIdentity(m);
  std::vector<uint8_t> pixel = {0, 1, 128, 255};
  EXPECT_EQ(Adjust(GR_FORMAT_ARGB8888, pixel, Coord2u(1, 1), m), pixel);

  // The scale is applied first: 200 x 0.5 + 64.
  ImgAdjMatrixScale(0.5f, 0.5f, 0.5f, m);
  ImgAdjMatrixBrightnessContrast(0.25f, 1.0f, m);
  // The opposite order would give (200 + 64) x 0.5 = 132, so 164 also pins down the order in which
  // the builders combine.
  EXPECT_FLOAT_EQ(Apply(m, 0, 200, 0, 0), 164.0f);
  EXPECT_EQ(Adjust(GR_FORMAT_ARGB8888, {200, 10, 0, 9}, Coord2u(1, 1), m),
            (std::vector<uint8_t>{164, 69, 64, 9}));

  // Brightness 1 adds 256 levels, so 10 becomes 266 and stops at 255; brightness -1 takes 250 to
  // -6, which stops at 0.
  struct Case {
    float brightness, contrast;
    std::vector<uint8_t> after;
  } cases[] = {
      {1.0f, 1.0f, {255, 255, 255, 7}},
      {-1.0f, 1.0f, {0, 0, 0, 7}},
      {0.0f, 2.0f, {0, 128, 255, 7}},  // around 128: 2 x 10 - 128, 2 x 128 - 128, 2 x 250 - 128
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast);
    // Reset for each case, since a builder adds to the matrix it finds and the previous case's
    // shift would carry over.
    ImgAdjMatrixIdentity(m);
    ImgAdjMatrixBrightnessContrast(c.brightness, c.contrast, m);
    EXPECT_EQ(Adjust(GR_FORMAT_ARGB8888, {10, 128, 250, 7}, Coord2u(1, 1), m), c.after);
  }

  ImgAdjMatrixIdentity(m);
  // Three different shifts show which argument belongs to which channel: blue stays 100, green
  // gains 0.25 x 256 = 64 and red loses 64.
  ImgAdjMatrixBrightnessContrastRgb(0.0f, 0.25f, -0.25f, 1.0f, m);
  EXPECT_EQ(Adjust(GR_FORMAT_ARGB8888, {100, 100, 100, 7}, Coord2u(1, 1), m),
            (std::vector<uint8_t>{100, 164, 36, 7}));
}

// Saturation 0 greys every colour; hue turns colours around the grey axis
// and leaves grey alone.
TEST(ImgAdjMatrix, Hsv) {
  float m[IMG_ADJ_MATRIX_ENTRIES];
  ImgAdjMatrixIdentity(m);
  ImgAdjMatrixHsv(0.0f, 0.0f, 1.0f, m);
  std::vector<uint8_t> grey = Adjust(GR_FORMAT_ARGB8888, {30, 90, 240, 5}, Coord2u(1, 1), m);
  // (30 + 90 + 240) / 3 = 120 is the point on the grey axis where the colour lands once its
  // distance from the axis is scaled to 0.
  for (uint32_t ch = 0; ch < 3; ++ch)
    EXPECT_NEAR(grey[ch], 120, 2) << ch;
  EXPECT_EQ(grey[3], 5);

  // A third of a turn moves each channel's value to another channel.
  ImgAdjMatrixIdentity(m);
  ImgAdjMatrixHsv(2.0943951f, 1.0f, 1.0f, m);
  std::vector<uint8_t> turned = Adjust(GR_FORMAT_ARGB8888, {0, 0, 240, 5}, Coord2u(1, 1), m);
  // Either blue or green may receive the 240, so the direction of the turn is left open. The count
  // stops before byte 3, the alpha.
  EXPECT_EQ(std::count_if(turned.begin(), turned.begin() + 3, [](uint8_t v) { return v >= 237; }),
            1);
  EXPECT_EQ(turned[2], 0);  // red is gone
  std::vector<uint8_t> same = Adjust(GR_FORMAT_ARGB8888, {90, 90, 90, 5}, Coord2u(1, 1), m);
  for (uint32_t ch = 0; ch < 3; ++ch)
    EXPECT_NEAR(same[ch], 90, 1) << ch;
}

// Appends 16 pixels per block, in block order and not in image rows. The length must be a whole
// number of blocks. Formats other than DXT1 and DXT3 are read with interpolated alpha.
std::vector<uint32_t> DecodeBlocks(uint32_t format, const std::vector<uint8_t> &blocks) {
  uint32_t alphaEnc = format == GR_FORMAT_DXT1   ? DXT_ALPHA_ONEBIT
                      : format == GR_FORMAT_DXT3 ? DXT_ALPHA_EXPLICIT
                                                 : DXT_ALPHA_INTERP;
  uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
  std::vector<uint32_t> out;
  for (size_t b = 0; b < blocks.size(); b += blockBytes) {
    uint32_t pixels[16];
    ImgDxtDecodeBlock(pixels, &blocks[b], alphaEnc, DXT_COLOR_PLAIN);
    out.insert(out.end(), pixels, pixels + 16);
  }
  return out;
}

// Alpha and green stay in place: 0x12345678 becomes 0x12785634.
uint32_t SwapRb(uint32_t argb) {
  return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFF) | (argb & 0xFF) << 16;
}

// A block's mode and its pixels survive the new endpoints: after swapping
// red and blue every pixel is the old pixel with red and blue swapped,
// transparent pixels included.
TEST(ImgAdjustColor, DxtBlocksKeepTheirMode) {
  // In DXT1 the order of the endpoints picks the mode: color0 above color1 means four colours,
  // otherwise three and a transparent one. Swapping red and blue turns 0xF800, 0x001F into 0x001F,
  // 0xF800, which would switch the mode, so the endpoints must be exchanged and the indices
  // changed to match. 0xF81F and 0x07E0 are the same after the swap, so their order holds.
  struct Case {
    const char *name;
    uint32_t format;
    uint32_t color0, color1;
  } cases[] = {
      {"dxt1 four colours, exchanged", GR_FORMAT_DXT1, 0xF800, 0x001F},
      {"dxt1 four colours, kept", GR_FORMAT_DXT1, 0xF81F, 0x07E0},
      {"dxt1 three colours, exchanged", GR_FORMAT_DXT1, 0x001F, 0xF800},
      {"dxt1 three colours, kept", GR_FORMAT_DXT1, 0x07E0, 0xF81F},
      {"dxt3", GR_FORMAT_DXT3, 0xF800, 0x041F},
      {"dxt5", GR_FORMAT_DXT5, 0xF800, 0x001F},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> blocks(c.format == GR_FORMAT_DXT1 ? 8 : 16);
    // The colour half is the last 8 bytes: the whole of a DXT1 block, or what follows the alpha
    // half in DXT3 and DXT5.
    uint8_t *colorHalf = &blocks[blocks.size() - 8];
    // Runs zero times for DXT1, which has no alpha half; the other two get eight differing alpha
    // bytes that must survive as well.
    for (size_t i = 0; i + 8 < blocks.size(); ++i)
      blocks[i] = (uint8_t)(0x93 * i + 0x35);
    BytePutLe32(colorHalf, c.color0 | c.color1 << 16);
    BytePutLe32(colorHalf + 4, 0xE4E41B1Bu);  // every index in every row
    std::vector<uint32_t> want = DecodeBlocks(c.format, blocks);
    for (uint32_t &pixel : want)
      pixel = SwapRb(pixel);
    std::vector<uint8_t> after = Adjust(c.format, blocks, Coord2u(4, 4), SWAP_RB);
    EXPECT_EQ(DecodeBlocks(c.format, after), want);
  }
}

// Endpoints that come out equal in a four-colour block leave every index 0.
TEST(ImgAdjustColor, EqualEndpoints) {
  float white[IMG_ADJ_MATRIX_ENTRIES];
  ImgAdjMatrixIdentity(white);
  // A shift of 256 levels takes both endpoints to white, 0xFFFF.
  ImgAdjMatrixBrightnessContrast(1.0f, 1.0f, white);
  std::vector<uint8_t> dxt1(8);
  BytePutLe32(&dxt1[0], 0xF800 | 0x001F << 16);
  BytePutLe32(&dxt1[4], 0xE4E41B1B);
  std::vector<uint8_t> after = Adjust(GR_FORMAT_DXT1, dxt1, Coord2u(4, 4), white);
  EXPECT_EQ(ByteGetLe32(&after[0]), 0xFFFFFFFFu);
  // Equal endpoints put a DXT1 block in the mode where index 3 is transparent, so an old index 3
  // left in place would make an opaque pixel vanish.
  EXPECT_EQ(ByteGetLe32(&after[4]), 0u);

  // Here the endpoints are equal before the swap as well as after it, and the 0x77 alpha half must
  // come through byte for byte.
  std::vector<uint8_t> dxt3(16, 0x77);
  BytePutLe32(&dxt3[8], 0x1234 | 0x1234 << 16);
  BytePutLe32(&dxt3[12], 0xE4E41B1B);
  after = Adjust(GR_FORMAT_DXT3, dxt3, Coord2u(4, 4), SWAP_RB);
  EXPECT_EQ(ByteGetLe32(&after[12]), 0u);
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 8, dxt3.begin()));
}

// DXTL blocks are decoded, adjusted and encoded again.
TEST(ImgAdjustColor, Dxtl) {
  std::vector<uint8_t> block(16);
  uint32_t pixels[16];
  for (uint32_t i = 0; i < 16; ++i)
    pixels[i] = 0xFF000000u | (160 + 4 * i) << 16 | 60 << 8 | 20;
  uint32_t words[4], count;
  ImgDxtEncodeBlock(words, &count, pixels, DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
  for (uint32_t w = 0; w < 4; ++w)
    BytePutLe32(&block[4 * w], words[w]);
  // The reference is the decoded block and not the source pixels, so the loss of the first
  // encoding does not count; the 12 levels of slack are for the second.
  uint32_t before[16], after[16];
  ImgDxtDecodeBlock(before, block.data(), DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
  std::vector<uint8_t> adjusted = Adjust(GR_FORMAT_DXTL, block, Coord2u(4, 4), SWAP_RB);
  ImgDxtDecodeBlock(after, adjusted.data(), DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t want = SwapRb(before[i]);
    for (uint32_t shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR((after[i] >> shift) & 0xFF, (want >> shift) & 0xFF, 12) << i << " " << shift;
  }
}

// Every level of a chain is adjusted at its own size.
TEST(ImgAdjustColor, AllLevels) {
  // The levels are 4 x 2, 2 x 1 and 1 x 1 pixels of 4 bytes; the height reaches 1 a level before
  // the width and stays there.
  std::vector<uint8_t> level0(4 * 4 * 2, 200), level1(4 * 2, 200), level2(4, 200);
  void *bits[3] = {level0.data(), level1.data(), level2.data()};
  ImgAdjustColor(bits, GR_FORMAT_ARGB8888, Coord2u(4, 2), 3, HALF);
  for (const auto *level : {&level0, &level1, &level2}) {
    for (size_t i = 0; i < level->size(); ++i)
      EXPECT_EQ((*level)[i], i % 4 == 3 ? 200 : 100) << i;
  }
}

TEST(ImgAdjustColor, Registry) {
  EXPECT_EQ(ImgAdjusterCount(), 17u);
  uint8_t pixel[4] = {};
  void *bits[1] = {pixel};
  // The failed check ends the process, so the call runs in a child that must exit with status 1
  // and print the check's text. A 8 and P 8 stop at a check naming IMG_FMT, DXTA at one naming
  // adj.
  EXPECT_EXIT(ImgAdjustColor(bits, GR_FORMAT_P8, Coord2u(1, 1), 1, HALF),
              testing::ExitedWithCode(1), testing::HasSubstr("IMG_FMT"));
  EXPECT_EXIT(ImgAdjustColor(bits, GR_FORMAT_A8, Coord2u(1, 1), 1, HALF),
              testing::ExitedWithCode(1), testing::HasSubstr("IMG_FMT"));
  EXPECT_EXIT(ImgAdjustColor(bits, GR_FORMAT_DXTA, Coord2u(4, 4), 1, HALF),
              testing::ExitedWithCode(1), testing::HasSubstr("adj"));
}

}  // namespace
