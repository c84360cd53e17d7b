// The load's reading of a file's bytes, also entered by the fuzz target.
#pragma once

#include <cstdint>

#include "engine/map/terrain/trntexfile.h"

// Whether the bytes end in the trailer of a bloated file.
bool TrnTexFileIsBloated(const uint8_t *data, uint32_t bytes);
// Fills the entry from a bloated file; false, with the entry as it was,
// when a part is unusable. The bytes must end in the trailer.
bool TrnTexFileDecodeBloated(TrnTexEntry *entry, const uint8_t *data, uint32_t bytes);
