/*
 * Maps observe categories and types to text ids; a bad category is an assert failure, while an
 * unknown type yields CONST_TEXT_NONE.
 */
#include "yv/const/programmer/programmer_internal.h"

#include "yv/const/const.h"

namespace {

const uint32_t s_categoryName[OBSERVE_CATEGORIES] = {2663, 2664, 2665, 2666,  2667,
                                                     2668, 2669, 65454, 69103, 69104};
// Types 1 to 24.
const uint32_t s_typeName[24] = {2684,  2685,  2686,  2687,  2688,  2689,  2690,  2691,
                                 2692,  2693,  2694,  2695,  2696,  34457, 59961, 59960,
                                 59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962};

}  // namespace

uint32_t ConstObserveGetCategoryName(uint32_t index) {
  ASSERT(index < arrsize(s_categoryName));
  return s_categoryName[index];
}

uint32_t ConstObserveGetTypeName(uint32_t type) {
  // Type 0 wraps to the largest unsigned value, fails this test and ends in the default case. Type
  // 24 reads the last entry.
  if (type - 1 < arrsize(s_typeName)) return s_typeName[type - 1];
  switch (type) {
    case 100: return 2697;
    case 101: return 2698;
    case 102: return 31743;
    default: return CONST_TEXT_NONE;
  }
}
