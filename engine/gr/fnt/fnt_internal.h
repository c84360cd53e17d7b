// Glyph services' internals that their tests look into.
#pragma once

#include <cstdint>

#include "engine/gr/fnt/grglyph.h"

// Ramps in the cache.
uint32_t FontRampCachedCount();
// Converter registrations and the distinct keys they serve.
uint32_t FontConverterRegistrationCount();
uint32_t FontConverterKeyCount();
// The converter FontConvert would use, or null.
FontConverter *FontConverterFind(uint32_t bytesPerPixel, uint32_t effects);
