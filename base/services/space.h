// Scratch blocks for code that needs large temporary arrays again and
// again. Released blocks of up to SPACE_KEEP_BYTES are kept, and a request
// of up to that size is served from the largest kept block, grown when it
// is too small, so repeated scratch use does not touch the heap. Any thread
// may allocate and release.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t SPACE_KEEP_BYTES = 65536;

// bytes > 0; zeroFill clears the first bytes bytes.
void *SpaceAlloc(size_t bytes, bool zeroFill);
// space must come from SpaceAlloc and be in use.
void SpaceFree(void *space);
