// A level chain as the image library's internals pass it around.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// One image's levels: a pointer per level (level i is level 0's dims halved
// i times, at least 1), the dims of level 0, one pitch per level (null for
// tightly packed rows) and the number of levels in use. A source chain is
// only read through it.
struct ImgChain {
  void *const *bits;
  Coord2u dims;
  const uint32_t *pitches;
  uint32_t levels;
};
