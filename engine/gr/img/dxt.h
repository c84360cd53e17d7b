// DXT block codec: one block of 4 x 4 ARGB 8888 pixels to and from a DXT
// block. No state, no allocation: the caller owns every buffer.
//
// Pixels are ARGB 8888 words (blue in bits 0-7, alpha in bits 24-31), pixel i
// in column i % 4 of row i / 4. A block with an alpha half stores it first and
// its colour half after it. The encoders return 32-bit words; in memory a
// block is those words in little-endian byte order, which is what the
// decoders read (byte by byte, so any alignment will do).
#pragma once

#include <cstdint>

// Alpha encodings.
enum : uint32_t {
  DXT_ALPHA_NONE = 0,      // colour half only, every pixel opaque
  DXT_ALPHA_ONEBIT = 1,    // colour half only, alpha below 128 is transparent
  DXT_ALPHA_EXPLICIT = 2,  // sixteen 4-bit alphas, then the colour half
  DXT_ALPHA_INTERP = 3,    // interpolated alpha half, then the colour half
};

// Colour modes.
enum : uint32_t {
  DXT_COLOR_PLAIN = 0,
  DXT_COLOR_PREMULTIPLIED = 1,  // colour stored multiplied by the decoded alpha
  DXT_COLOR_BRIGHTNESS = 2,     // alpha holds max(r, g, b), colour divided by it
  DXT_COLOR_ALPHA_ONLY = 3,     // the alpha half alone, no colour half
};

// Encodes 16 pixels. words receives up to 4 words, wordCount how many (4 with
// an alpha half and a colour half, else 2). The pixels are changed in place:
// the brightness mode rewrites alpha and colour, the premultiplied mode the
// colour, and both replace each alpha by its quantised value when there is an
// alpha half. alphaEnc 0 to 3.
void ImgDxtEncodeBlock(uint32_t words[4], uint32_t *wordCount, uint32_t pixels[16],
                       uint32_t alphaEnc, uint32_t colorMode);

// How the colour half's endpoint search runs. Every way writes the same words;
// ImgDxtEncodeBlock takes the fastest this CPU has.
enum : uint32_t {
  DXT_SEARCH_PLAIN = 0,  // the reference: every trial pair evaluated in turn
  DXT_SEARCH_FAST = 1,   // a pair already tried is not evaluated again; SSE2 on x86
  DXT_SEARCH_AVX2 = 2,   // the same, sixteen pixels in two 256-bit vectors (CPU_AVX2)
};

// ImgDxtEncodeBlock with the search given, for comparing the searches.
void ImgDxtEncodeBlockWith(uint32_t words[4], uint32_t *wordCount, uint32_t pixels[16],
                           uint32_t alphaEnc, uint32_t colorMode, uint32_t search);

// Decodes one block into 16 pixels. alphaEnc must be 1, 2 or 3.
void ImgDxtDecodeBlock(uint32_t pixels[16], const void *block, uint32_t alphaEnc,
                       uint32_t colorMode);

// The colour half whose pixels all decode as near to color (alpha ignored) as
// 565 endpoints allow. threeColorAllowed permits the midpoint mode.
void ImgDxtEncodeSolidColor(uint32_t words[2], uint32_t color, bool threeColorAllowed);

// The interpolated alpha half whose pixels all decode to alpha (<= 0xff).
void ImgDxtEncodeSolidAlpha(uint32_t words[2], uint32_t alpha);

// Replaces the alpha byte of 16 pixels by what an interpolated alpha half
// (8 bytes) decodes to; the colour bytes stay.
void ImgDxtDecodeInterpAlpha(uint32_t pixels[16], const void *alphaHalf);

// Encodes the alpha bytes of 16 pixels as an interpolated alpha half.
void ImgDxtEncodeInterpAlpha(uint32_t words[2], const uint32_t pixels[16]);
