/*
 * Finds the run of skin colours for a race, sex and profession, and the flags of a single colour.
 * The range table is shared by both sexes; the colour table holds all entries of sex 0 and then
 * those of sex 1.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

namespace {

struct ColorRange {
  uint16_t first;
  uint16_t count;
};

// [group][profession], laid out as the hair colours are.
constexpr ColorRange s_colorInfo[COLOR_GROUPS][CHAR_PROFESSIONS] = {
    {{0, 0}, {0, 8}, {8, 7}, {15, 7}, {22, 7}, {29, 6}, {35, 9},
     {44, 0}, {44, 0}, {44, 0}, {44, 0}},
    {{44, 0}, {44, 7}, {51, 7}, {58, 6}, {64, 6}, {70, 6}, {76, 6},
     {82, 6}, {88, 7}, {95, 0}, {95, 0}},
    {{95, 0}, {95, 8}, {103, 8}, {111, 8}, {119, 8}, {127, 8}, {135, 8},
     {143, 0}, {143, 0}, {143, 8}, {151, 8}},
    {{159, 0}, {159, 2}, {161, 0}, {161, 0}, {161, 0}, {161, 0}, {161, 0},
     {161, 0}, {161, 0}, {161, 0}, {161, 0}},
};
// Ties the end of the last used range, 159 + 2 = 161, to the table size, so the two can't drift
// apart.
static_assert(s_colorInfo[3][1].first + s_colorInfo[3][1].count == COLOR_SKIN_ENTRIES);

const uint32_t (&s_flags)[COLOR_SKIN_ENTRIES] = s_colorSkinFlags;

}  // namespace

const uint8_t *ConstColorSkinGet(uint32_t race, uint32_t sex, uint32_t profession,
                                 uint32_t *count) {
  ASSERT(race < arrsize(s_colorInfo));
  ASSERT(profession < arrsize(s_colorInfo[0]));
  ASSERT(sex <= 1);
  const ColorRange &range = s_colorInfo[race][profession];
  *count = range.count;
  // An empty range points at the sex's first entry, never past the table.
  const uint32_t entry = range.count ? range.first : 0u;
  // Race 1, sex 1, profession 2 has the range {51, 7}, so the result is row 161 + 51 = 212 with a
  // count of 7.
  return s_colorSkin[sex * COLOR_SKIN_ENTRIES + entry].bytes;
}

// The index goes without the sex offset, as the flags are stored once for both sexes.
uint32_t ConstColorSkinGetFlags(uint32_t index) {
  ASSERT(index < arrsize(s_flags));
  return s_flags[index];
}
