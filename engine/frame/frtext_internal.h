// Frame text internals that tests look into.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

// Of the effects that cannot be combined (0x1, 0x8, 0x40, 0x10) keeps the
// first set in that order; the other flags stay.
uint32_t FrameTextResolveEffects(uint32_t flags);

// ---- Seams -----------------------------------------------------------------------

// The decoder coded text goes through, TextDecode and TextDecodeCancel
// unless replaced. UI thread only.
struct FrameTextDecoderProcs {
  void (*decode)(const char16_t *codedString, TextResultFunc resultFunc, uint32_t param);
  void (*cancel)(TextResultFunc resultFunc, uint32_t param);
};
// Null puts back the text decoder.
void FrameTextSetDecoder(const FrameTextDecoderProcs *procs);
