// Test helpers: DXT images made and wrapped for outside decoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A DDS file holding one level of DXT blocks; fourcc is "DXT1", "DXT3" or
// "DXT5".
std::string TestDdsWrap(const char *fourcc, uint32_t width, uint32_t height,
                        const std::vector<uint8_t> &blocks);

// A width x height ARGB 8888 image of mixed content (noise, gradients, flat
// areas, alpha ramps and holes) from a fixed seed.
std::vector<uint32_t> TestDxtImage(uint32_t width, uint32_t height, uint32_t seed);

// Encodes an image (dims multiples of 4) block by block, rows of blocks from
// the top, and decodes it back.
std::vector<uint8_t> TestDxtEncodeImage(const std::vector<uint32_t> &pixels, uint32_t width,
                                        uint32_t height, uint32_t alphaEnc, uint32_t colorMode);
std::vector<uint32_t> TestDxtDecodeImage(const std::vector<uint8_t> &blocks, uint32_t width,
                                         uint32_t height, uint32_t alphaEnc, uint32_t colorMode);
