/*
 * Checks the unlock table in both directions, from type to name and count and from feature back to
 * type, against a copy of the expected pairs and with faked remaining counts.
 */
#include "yv/ui/uiunlock.h"

#include <gtest/gtest.h>

#include "yv/const/programmer/programmer.h"
#include "yv/ui/uiapi_fixture_test.h"

namespace {

using UiUnlock = UiTest;

TEST_F(UiUnlock, TypesAndFeaturesMapBothWays) {
  const struct {
    uint32_t type, named, counted;
  } TYPES[] = {{0, 5, 0}, {1, 36, 0}, {2, 4, 0}, {3, 2, 44}, {4, 3, 45}};
  for (const auto &t : TYPES) {
    SCOPED_TRACE(t.type);
    // Types without a second feature put the 40 on feature 0, so counting it by mistake would give
    // 43 instead of 3. Feature 7 belongs to no type.
    m_fakes.remaining = {{t.named, 3}, {t.counted, 40}, {7, 1000}};
    EXPECT_EQ(UiAccountGetUnlockCount(t.type), t.counted ? 43u : 3u);
    EXPECT_EQ(UiAccountUnlockTypeGetName(t.type), ConstAccountGetFeatureName(t.named));
    EXPECT_EQ(UiAccountFeatureGetUnlockType(t.named), t.type);
    if (t.counted) {
      EXPECT_EQ(UiAccountFeatureGetUnlockType(t.counted), t.type);
    }
  }
  for (uint32_t feature : {0u, 1u, 6u, 7u, 37u, 46u, 1000u})
    EXPECT_EQ(UiAccountFeatureGetUnlockType(feature), UI_ACCOUNT_UNLOCK_NONE) << feature;
  EXPECT_DEATH(UiAccountGetUnlockCount(5), "No valid case for switch variable");
  EXPECT_DEATH(UiAccountUnlockTypeGetName(5), "No valid case for switch variable");
}

}  // namespace
