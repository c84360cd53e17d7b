#include "yv/const/const_internal.h"

using namespace ConstData;

namespace {

struct ColorRange {
  uint16_t first;
  uint16_t count;
};

// [group][profession]: the groups follow one another, professions in order
// within each; the extra group holds two entries for profession 1.
constexpr ColorRange s_colorInfo[COLOR_GROUPS][CHAR_PROFESSIONS] = {
    {{0, 0}, {0, 8}, {8, 7}, {15, 5}, {20, 11}, {31, 8}, {39, 10},
     {49, 0}, {49, 0}, {49, 0}, {49, 0}},
    {{49, 0}, {49, 8}, {57, 8}, {65, 5}, {70, 11}, {81, 8}, {89, 10},
     {99, 7}, {106, 7}, {113, 0}, {113, 0}},
    {{113, 0}, {113, 16}, {129, 16}, {145, 16}, {161, 16}, {177, 16}, {193, 16},
     {209, 0}, {209, 0}, {209, 16}, {225, 16}},
    {{241, 0}, {241, 2}, {243, 0}, {243, 0}, {243, 0}, {243, 0}, {243, 0},
     {243, 0}, {243, 0}, {243, 0}, {243, 0}},
};
static_assert(s_colorInfo[3][1].first + s_colorInfo[3][1].count == COLOR_HAIR_ENTRIES);

const uint32_t (&s_flags)[COLOR_HAIR_ENTRIES] = s_colorHairFlags;

}  // namespace

const uint8_t *ConstColorHairGet(uint32_t race, uint32_t sex, uint32_t profession,
                                 uint32_t *count) {
  ASSERT(race < arrsize(s_colorInfo));
  ASSERT(profession < arrsize(s_colorInfo[0]));
  ASSERT(sex <= 1);
  const ColorRange &range = s_colorInfo[race][profession];
  *count = range.count;
  // An empty range points at the sex's first entry, never past the table.
  const uint32_t entry = range.count ? range.first : 0u;
  return s_colorHair[sex * COLOR_HAIR_ENTRIES + entry].bytes;
}

uint32_t ConstColorHairGetFlags(uint32_t index) {
  ASSERT(index < arrsize(s_flags));
  return s_flags[index];
}
