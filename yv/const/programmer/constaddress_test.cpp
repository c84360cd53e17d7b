/*
 * Checks the address lists at their first and last rows, at codes that come twice, and past the
 * end, where null is expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "yv/const/const_test.h"
#include "yv/const/programmer/programmer.h"

namespace {

TEST(ConstAddress, Lists) {
  ConstTextScope text;
  const struct {
    uint32_t index;
    const char16_t *code;
  } countries[] = {{0, u"AF"}, {28, u"DE"}, {84, u"US"}, {129, u"AN"}, {155, u"AN"},
                   {23, u"SV"}, {167, u"SV"}, {195, u"ZW"}};
  for (const auto &c : countries)
    EXPECT_EQ(CodedText(ConstAddressGetCountryCode(c.index)), c.code) << c.index;
  const struct {
    uint32_t index;
    const char16_t *code;
  } states[] = {{0, u"AL"}, {6, u"CZ"}, {43, u"PR"}, {57, u"AE"}, {60, u"Ot"}};
  for (const auto &c : states) {
    EXPECT_EQ(CodedText(ConstAddressGetStateCode(c.index)), c.code) << c.index;
    // Ties each state name to its position: row 60 must encode text 40460.
    EXPECT_EQ(CodedText(ConstAddressGetStateName(c.index)), CodedText(TextEncodeId(40400 + c.index)));
  }
  ASSERT_NE(ConstAddressGetCountryName(195), nullptr);
  EXPECT_TRUE(TextValidateCoded(ConstAddressGetCountryName(195)));
  // Past the end: null, never a neighbour's entry.
  EXPECT_EQ(ConstAddressGetCountryCode(ADDRESS_COUNTRIES), nullptr);
  EXPECT_EQ(ConstAddressGetCountryName(ADDRESS_COUNTRIES), nullptr);
  EXPECT_EQ(ConstAddressGetStateCode(ADDRESS_STATES), nullptr);
  // The largest index would wrap to 40399 if it were added to the first name id, so the bound has
  // to be tested before the sum.
  EXPECT_EQ(ConstAddressGetStateName(0xFFFFFFFF), nullptr);
  TextResetScratch();
}

}  // namespace
