/*
 * Maps account features, promotions and offer kinds to the ids of their texts and items. Promotion
 * texts come from s_promotion, but some offer kinds replace the name or the description with a
 * text of their own. The promotion value is read from the table whatever the offer.
 */
#include "yv/const/const.h"
#include "yv/const/programmer/programmer_internal.h"

namespace {

struct Promotion {
  uint32_t name;
  uint32_t value;
  uint32_t description;
};

const Promotion s_promotion[ACCOUNT_PROMOTIONS] = {
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491},
    {91, 164429, 73491},    {91, 164429, 73491},    {92, 164431, 73491},
    {51763, 205456, 73491}, {57877, 326477, 73491}, {82798, 257830, 73491},
    {82798, 257830, 73491},
};

// Offer kinds with texts of their own.
enum : uint32_t {
  OFFER_FIRST = 78,
  OFFER_SECOND = 79,
  OFFER_THIRD = 80,
  OFFER_FOURTH = 81,
  OFFER_FIFTH = 82,
  // Inclusive end of the range that shares one text A: 79 and 97 give 82405, while 98 falls back
  // to 81955.
  OFFER_LAST_OF_SECOND_TEXT = 97,
};

}  // namespace

uint32_t ConstAccountGetFeatureName(uint32_t accountFeature) {
  ASSERT(accountFeature < ACCOUNT_FEATURES);
  switch (accountFeature) {
    case 1: return 2073;
    case 2:
    case 44: return 2074;
    case 3:
    case 45: return 2075;
    case 4: return 2077;
    case 5: return 2076;
    case 36: return 78987;
    default: return CONST_TEXT_NONE;
  }
}

uint32_t ConstAccountGetPromotionName(uint32_t promotion, uint32_t offerKind) {
  // Tested before the index check, so for this kind the promotion may be out of range.
  if (offerKind == OFFER_SECOND)
    return 82764;
  ASSERT(promotion < ACCOUNT_PROMOTIONS);
  return s_promotion[promotion].name;
}

uint32_t ConstAccountGetPromotionDescription(uint32_t promotion, uint32_t offerKind) {
  // Unlike the name lookup, the index must be valid here even when the offer kind supplies the
  // text.
  ASSERT(promotion < ACCOUNT_PROMOTIONS);
  switch (offerKind) {
    case OFFER_SECOND: return 82766;
    case OFFER_FOURTH: return 88083;
    case OFFER_FIFTH: return 88082;
    default: return s_promotion[promotion].description;
  }
}

uint32_t ConstAccountGetPromotionValue(uint32_t promotion) {
  ASSERT(promotion < ACCOUNT_PROMOTIONS);
  return s_promotion[promotion].value;
}

uint32_t ConstAccountGetOfferTextA(uint32_t offerKind) {
  if (offerKind == OFFER_FIRST)
    return 82404;
  // OFFER_FIRST lies just below this range and has already returned, so the three results never
  // overlap.
  if (offerKind >= OFFER_SECOND && offerKind <= OFFER_LAST_OF_SECOND_TEXT)
    return 82405;
  return 81955;
}

uint32_t ConstAccountGetOfferTextB(uint32_t offerKind) {
  return offerKind == OFFER_FIRST ? 82799 : 81953;
}

uint32_t ConstAccountGetOfferTextC(uint32_t offerKind) {
  return offerKind == OFFER_FIRST ? 82800 : 81954;
}

uint32_t ConstAccountGetOfferItem(uint32_t offerKind) {
  switch (offerKind) {
    case OFFER_SECOND: return 345011;
    case OFFER_THIRD: return 344388;
    case OFFER_FOURTH: return 359267;
    case OFFER_FIFTH: return 359265;
    // Kinds without an item of their own give 0, OFFER_FIRST among them.
    default: return 0;
  }
}
