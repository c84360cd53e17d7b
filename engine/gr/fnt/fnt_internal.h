// Glyph services' internals that their tests look into.
#pragma once

#include <cstdint>

#include "engine/gr/fnt/grglyph.h"

// Ramps in the cache.
uint32_t FontRampCachedCount();
// Converter registrations and the distinct keys they serve.
uint32_t FontConverterRegistrationCount();
uint32_t FontConverterKeyCount();
// Narrows the CPU features (cpu.h) the converters use to those given and
// this CPU has; the features used before.
uint32_t FontConverterSetFeatures(uint32_t features);
// The converter FontConvert would use, or null.
FontConverter *FontConverterFind(uint32_t bytesPerPixel, uint32_t effects);
