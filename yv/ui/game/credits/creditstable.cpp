// The credits table: blocks sorted by chapter.
#include <iterator>

#include "yv/ui/game/credits/credits.h"

namespace {

const CreditsRecord s_credits[] =
#include "creditstable.inc"
    ;

}  // namespace

const CreditsRecord *ConstCreditsFindNext(int32_t chapter, uint32_t *cursor) {
  uint32_t index = *cursor;
  if (index == 0) {
    // The first record of the chapter, by bisection.
    uint32_t lo = 0, hi = (uint32_t)std::size(s_credits);
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (s_credits[mid].chapter < chapter)
        lo = mid + 1;
      else
        hi = mid;
    }
    index = lo;
  }
  if (index >= (uint32_t)std::size(s_credits) || s_credits[index].chapter != chapter)
    return nullptr;
  *cursor = index + 1;
  return &s_credits[index];
}

uint32_t ConstCreditsGetCount() {
  return (uint32_t)std::size(s_credits);
}
