/*
 * Serves feat data by index and walks the feat rows that share a key. The walk starts with a
 * cursor of 0, which triggers the binary search, and ends with null.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

// The feat rows are sorted by key in the table itself.
const ConstFeat *ConstFeatFindNext(uint32_t key, uint32_t *cursor) {
  if (!*cursor) {
    uint32_t lo = 0;
    uint32_t hi = FEATS;
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (s_feat[mid].key < key)
        lo = mid + 1;
      else
        hi = mid;
    }
    *cursor = lo;
  }
  // Advancing past the hit makes the cursor nonzero, so the next call continues instead of
  // searching again.
  if (*cursor < FEATS && s_feat[*cursor].key == key) return &s_feat[(*cursor)++];
  return nullptr;
}

const ConstFeatData *ConstFeatGet(uint32_t index) {
  ASSERT(index < arrsize(s_featData));
  return &s_featData[index];
}
