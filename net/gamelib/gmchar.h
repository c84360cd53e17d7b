// Character helpers of the name and chat rules: which characters count as
// letters, the plain Latin case folds, and the regions whose character sets
// hold each CJK ideograph.
#pragma once

#include <cstdint>

bool CharIsLetter(char16_t ch);
// Fold only A to Z and a to z; every other character is returned as it is.
char16_t CharToUpper(char16_t ch);
char16_t CharToLower(char16_t ch);

// Region bits of an ideograph U+4E00 to U+9FA5; 0 for any other character.
enum : uint8_t {
  IDEO_REGION_KOREA = 0x01,
  IDEO_REGION_KOREA_EXT = 0x02,
  IDEO_REGION_JAPAN = 0x04,  // Japanese names
  IDEO_REGION_JAPAN_EXT = 0x08,
  IDEO_REGION_CHT = 0x10,  // traditional Chinese names
  IDEO_REGION_CHS = 0x40,  // simplified Chinese names
  IDEO_REGION_CHS_EXT = 0x80,
};
constexpr char16_t IDEO_FIRST = 0x4E00;
constexpr char16_t IDEO_LAST = 0x9FA5;
uint8_t CharIdeographRegion(char16_t ch);
