/*
 * Classifies single UTF-16 units by walking a short list of letter ranges, folds ASCII case, and
 * reads an ideograph's region bits from a build-time table.
 */
#include "net/gamelib/gmchar.h"

// Written at build time from the national character sets.
extern const uint8_t g_ideoRegion[IDEO_LAST - IDEO_FIRST + 1];

namespace {

struct Range {
  char16_t first;
  char16_t last;
};

const Range LETTERS[] = {
    {u'A', u'Z'},     {u'a', u'z'},     {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3131, 0x318E},
    {0xAC00, 0xD7A3}, {0x3105, 0x3129}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x4E00, 0x9FA5},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

}  // namespace

bool CharIsLetter(char16_t ch) {
  for (const Range &r : LETTERS) {
    if (ch >= r.first && ch <= r.last)
      return true;
  }
  return false;
}

// ASCII capitals and small letters lie 32 apart: 'a' is 97, 'A' is 65.
char16_t CharToUpper(char16_t ch) { return (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch; }

char16_t CharToLower(char16_t ch) { return (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch; }

uint8_t CharIdeographRegion(char16_t ch) {
  // The table starts at IDEO_FIRST, so anything outside must leave before the subtraction below.
  if (ch < IDEO_FIRST || ch > IDEO_LAST)
    return 0;
  return g_ideoRegion[ch - IDEO_FIRST];
}
