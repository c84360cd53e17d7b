/*
 * Answers from constant tables whether two territories share a region group and which languages a
 * territory offers.
 */
#include "net/gamelib/gmterritory.h"

#include "base/os/exe/errdump/errassert.h"

namespace {

constexpr uint32_t TERRITORIES = 7;
// Territories 0 to 4 share a group; 5 and 6 stand alone.
const uint32_t REGION_GROUP[TERRITORIES] = {0, 0, 0, 0, 0, 1, 2};

const uint32_t LANGUAGES_MULTI[] = {0, 2, 3, 4, 5, 9, 10};
const uint32_t LANGUAGES_DEFAULT[] = {0};
constexpr uint32_t TERRITORY_MULTI_LANGUAGE = 2;

}  // namespace

bool GmTerritorySameRegion(uint32_t a, int32_t b) {
  if (a >= TERRITORIES)
    return false;
  // Must come before the range test, which turns away the other negatives; group 0 holds when a is
  // 0 to 4.
  if (b == -2)
    return REGION_GROUP[a] == 0;
  if (b < 0 || (uint32_t)b >= TERRITORIES)
    return false;
  return REGION_GROUP[a] == REGION_GROUP[b];
}

const uint32_t *GmDistrictLanguageList(uint32_t territory, uint32_t *count) {
  ASSERT(count);
  if (territory == TERRITORY_MULTI_LANGUAGE) {
    *count = sizeof(LANGUAGES_MULTI) / sizeof(LANGUAGES_MULTI[0]);
    return LANGUAGES_MULTI;
  }
  *count = 1;
  return LANGUAGES_DEFAULT;
}

// Both lists hold 0, so a result of 0 means language 0 or one not offered: language 3 gives 3 in
// territory 2 but 0 in territory 1.
uint32_t GmDistrictLanguageValid(uint32_t territory, uint32_t language) {
  uint32_t count;
  const uint32_t *list = GmDistrictLanguageList(territory, &count);
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i] == language)
      return language;
  }
  return 0;
}
