// Inverse palettes: the nearest palette entry for every colour.
#pragma once

#include <cstdint>

// Bytes of an inverse table: one palette index per RGB 565 colour, then the
// index for transparent pixels.
constexpr uint32_t IMG_PAL_INVERSE_BYTES = 65537;
constexpr uint32_t IMG_PAL_INVERSE_TRANSPARENT = 65536;

// Builds the table from a 256-entry ARGB 8888 palette (1,024 bytes). Colours
// map only to opaque entries (alpha 128 or more); the last byte holds the
// first entry of the smallest alpha. Free it with ImgPalFreeInverse.
uint8_t *ImgPalBuildInverse(const void *palette);
void ImgPalFreeInverse(uint8_t *inverse);

// Whether any entry's alpha is not 255.
bool ImgPalHasAlpha(const void *palette);
