// Frame text internals that tests look into.
#pragma once

#include <cstdint>

// Of the effects that cannot be combined (0x1, 0x8, 0x40, 0x10) keeps the
// first set in that order; the other flags stay.
uint32_t FrameTextResolveEffects(uint32_t flags);
