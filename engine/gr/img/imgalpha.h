// 4-bit alpha tables shared by the blending converters and the DXT decoders.
#pragma once

#include <cstdint>

// [alpha][value]: value weighted by alpha / 15, rounded, so that rows a and
// 15 - a always add up to the value exactly.
extern const uint32_t (&g_alphaBlendTable)[16][256];
// A 4-bit alpha widened to 8 bits and placed in an ARGB 8888 alpha byte.
extern const uint32_t (&g_alphaExpandTable)[16];

// Verify the tables entry by entry; run at start-up on the tables above.
void ImgAlphaCheckTables(const uint32_t (*blend)[256], const uint32_t *expand);
