/*
 * Looks up attribute rows by index and walks the rows of one profession. The walk needs row
 * pointers sorted by profession, so a static object fills and sorts them during static
 * initialisation. The getters read the table directly and don't depend on that order.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

namespace {

// The attribute rows sorted by profession, for the walk by profession.
const ConstAttrib *s_byProfession[ATTRIBUTES];

const struct AttribIndexInit {
  AttribIndexInit() {
    for (uint32_t i = 0; i < arrsize(s_attrib); ++i) s_byProfession[i] = &s_attrib[i];
    ConstSortRows(s_byProfession, arrsize(s_byProfession),
                  [](const ConstAttrib *row) { return row->profession; });
  }
} s_attribIndexInit;

}  // namespace

uint32_t ConstAttribGetProfession(uint32_t attribute) {
  ASSERT(attribute < arrsize(s_attrib));
  return s_attrib[attribute].profession;
}

uint32_t ConstAttribGetFlags(uint32_t attribute) {
  ASSERT(attribute < arrsize(s_attrib));
  return s_attrib[attribute].flags;
}

uint32_t ConstAttribGetName(uint32_t attribute) {
  ASSERT(attribute < arrsize(s_attrib));
  return s_attrib[attribute].name;
}

uint32_t ConstAttribGetDescription(uint32_t attribute) {
  ASSERT(attribute < arrsize(s_attrib));
  return s_attrib[attribute].description;
}

// Start with *cursor at 0: the binary search then finds the first row of the profession. A hit
// returns the row's id and moves the cursor on, so even a run that begins at row 0 leaves it at 1
// and isn't searched again. ATTRIBUTES means no row is left.
uint32_t ConstAttribFindByProfession(uint32_t profession, uint32_t *cursor) {
  if (!*cursor) {
    uint32_t lo = 0;
    uint32_t hi = ATTRIBUTES;
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (s_byProfession[mid]->profession < profession)
        lo = mid + 1;
      else
        hi = mid;
    }
    *cursor = lo;
  }
  if (*cursor < ATTRIBUTES && s_byProfession[*cursor]->profession == profession)
    return s_byProfession[(*cursor)++]->id;
  return ATTRIBUTES;
}
