/*
 * Copies chat text and puts '#' over the characters a territory does not take. Each UTF-16 unit is
 * looked up by binary search in a sorted range table, and the index found is the bit tested in the
 * territory's class mask. An ideograph must also share a region bit with the territory. The scan
 * goes on after a refusal, so one call can mark several characters and gather several flags.
 */
#include "net/gamelib/gmchattext.h"

#include "base/os/exe/errdump/errassert.h"
#include "net/gamelib/gmchar.h"

namespace {

struct Range {
  char16_t first;
  char16_t last;
};

// Sorted, inclusive; a character's class is its range's index.
const Range CLASSES[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};
// Both constants, and the C(n) masks below, are positions in CLASSES and must be renumbered if a
// range is inserted.
constexpr int32_t CLASS_CONTROL = 0;
constexpr int32_t CLASS_IDEOGRAPH = 11;

constexpr uint32_t C(int n) { return 1u << n; }

struct Allowed {
  uint32_t classes;
  uint8_t regions;  // of class CLASS_IDEOGRAPH
};
// Indexed by territory. The last row takes every class but control, and any ideograph with at
// least one region bit.
const Allowed TERRITORY_ALLOWED[8] = {
    {C(1) | C(2) | C(3) | C(4), 0},
    {C(1) | C(2) | C(4) | C(5) | C(6) | C(10) | C(11) | C(12) | C(13) | C(14) | C(16),
     IDEO_REGION_KOREA | IDEO_REGION_KOREA_EXT},
    {C(1) | C(2) | C(3) | C(4), 0},
    {C(1) | C(2) | C(4) | C(5) | C(6) | C(9) | C(11) | C(13) | C(14) | C(16), IDEO_REGION_CHT},
    {C(1) | C(2) | C(3) | C(4) | C(5) | C(6) | C(7) | C(8) | C(11) | C(13) | C(14) | C(15) |
         C(16),
     IDEO_REGION_JAPAN | IDEO_REGION_JAPAN_EXT},
    {C(1) | C(2) | C(4) | C(6) | C(11) | C(13) | C(14) | C(16),
     IDEO_REGION_CHS | IDEO_REGION_CHS_EXT},
    {C(1) | C(2) | C(4) | C(6) | C(11) | C(13) | C(14) | C(16),
     IDEO_REGION_CHS | IDEO_REGION_CHS_EXT},
    {0xFFFFFFFF, 0xFF},
};

}  // namespace

int32_t GmChatTextClass(char16_t ch) {
  int32_t lo = 0;
  int32_t hi = (int32_t)(sizeof(CLASSES) / sizeof(CLASSES[0])) - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    if (ch < CLASSES[mid].first)
      hi = mid - 1;
    else if (ch > CLASSES[mid].last)
      lo = mid + 1;
    else
      return mid;
  }
  return -1;
}

uint32_t GmChatTextValidate(char16_t *dst, const char16_t *src, uint32_t maxDstChars,
                            uint32_t territory, bool allowAll, uint32_t *failureFlags) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(maxDstChars);
  ASSERT(failureFlags);
  const Allowed &allowed = TERRITORY_ALLOWED[territory < 8 ? territory : 0];
  uint32_t failed = 0;
  uint32_t i = 0;
  for (;; ++i) {
    // The buffer is full, so the last character copied gives way to the terminator: "hello" in 4
    // becomes "hel".
    if (i == maxDstChars) {
      dst[maxDstChars - 1] = 0;
      failed |= CHAT_TEXT_FAILED_TOO_LONG;
      break;
    }
    char16_t ch = src[i];
    dst[i] = ch;
    if (!ch)
      break;
    if (allowAll)
      continue;
    int32_t cls = GmChatTextClass(ch);
    // A class of -1 has to be caught here, before C(cls) would shift by it.
    if (cls < 0 || cls == CLASS_CONTROL) {
      dst[i] = u'#';
      failed |= CHAT_TEXT_FAILED_CONTROL;
    } else if (!(allowed.classes & C(cls)) ||
               (cls == CLASS_IDEOGRAPH && !(CharIdeographRegion(ch) & allowed.regions))) {
      dst[i] = u'#';
      failed |= CHAT_TEXT_FAILED_TERRITORY;
    }
  }
  *failureFlags = failed;
  return failed ? GM_CHAT_TEXT_REJECTED : 0;
}
