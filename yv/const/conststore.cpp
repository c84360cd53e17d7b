/*
 * Serves store rows by index or by category, and picks a price class. Before the category lookup
 * can work, static initialisation must sort the row pointers and cut them into one range per
 * category.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

namespace {

// The store rows sorted by category, and one range per distinct category.
const ConstStore *s_sorted[STORE_ENTRIES];
ConstStoreRange s_categoryRange[STORE_ENTRIES];
uint32_t s_categories;

void ConstStoreInitIndex() {
  for (uint32_t i = 0; i < arrsize(s_store); ++i) s_sorted[i] = &s_store[i];
  ConstSortRows(s_sorted, arrsize(s_sorted), [](const ConstStore *row) { return row->category; });
  const ConstStore *const *first = s_sorted;
  // Runs one step past the last row to close the final range. Categories 0, 0, 1 give [0, 2) at i
  // = 2 and [2, 3) at i = 3.
  for (uint32_t i = 1; i <= arrsize(s_sorted); ++i) {
    if (i < arrsize(s_sorted) && s_sorted[i]->category == (*first)->category) continue;
    s_categoryRange[s_categories++] = {first, s_sorted + i};
    first = s_sorted + i;
  }
}

const struct StoreIndexInit {
  StoreIndexInit() { ConstStoreInitIndex(); }
} s_storeIndexInit;

}  // namespace

const ConstStore *ConstStoreGet(uint32_t index) {
  ASSERT(index < arrsize(s_store));
  return &s_store[index];
}

// The argument is a position among the distinct categories in sorted order.
ConstStoreRange ConstStoreGetCategory(uint32_t category) {
  ASSERT(category < s_categories);
  return s_categoryRange[category];
}

// Language matters for kind 2 alone.
uint32_t ConstStoreGetRegionPriceClass(uint32_t kind, uint32_t language) {
  if (kind != 2) return 1;
  switch (language) {
    case 2: return 3;
    case 3: return 5;
    case 4: return 4;
    case 5: return 6;
    default: return 2;
  }
}
