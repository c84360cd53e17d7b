// Account unlock types and their account features.
#include "yv/ui/uiunlock.h"

#include "base/os/exe/errdump/errassert.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/uiapi_internal.h"

namespace {

// The feature named for each type, and the older feature counted with it.
struct UnlockFeatures {
  // Gives the type its name and is always part of its count.
  uint32_t named;
  uint32_t alsoCounted;  // 0: none
};
// Indexed by unlock type. Type 3 is named after feature 2 and also counts feature 44; type 4 does
// the same with 3 and 45.
const UnlockFeatures UNLOCK_FEATURES[UI_ACCOUNT_UNLOCK_TYPES] = {
    {5, 0}, {36, 0}, {4, 0}, {2, 44}, {3, 45},
};

constexpr char UNLOCK_NO_CASE[] = "No valid case for switch variable '\"\"'";

}  // namespace

uint32_t UiAccountUnlockTypeGetName(uint32_t unlockType) {
  ASSERT_MSG(unlockType < UI_ACCOUNT_UNLOCK_TYPES, UNLOCK_NO_CASE);
  // Keeps the table index in range wherever an assert does not stop the program.
  if (unlockType >= UI_ACCOUNT_UNLOCK_TYPES)
    return 0;
  return ConstAccountGetFeatureName(UNLOCK_FEATURES[unlockType].named);
}

uint32_t UiAccountGetUnlockCount(uint32_t unlockType) {
  ASSERT_MSG(unlockType < UI_ACCOUNT_UNLOCK_TYPES, UNLOCK_NO_CASE);
  if (unlockType >= UI_ACCOUNT_UNLOCK_TYPES)
    return 0;
  const UnlockFeatures &f = UNLOCK_FEATURES[unlockType];
  uint32_t count = UiSvc().accountFeatureGetRemaining(f.named);
  // With 3 uses left of feature 2 and 40 of feature 44, type 3 gives 43.
  if (f.alsoCounted)
    count += UiSvc().accountFeatureGetRemaining(f.alsoCounted);
  return count;
}

uint32_t UiAccountFeatureGetUnlockType(uint32_t feature) {
  // alsoCounted is compared only when it is not 0; otherwise feature 0 would match type 0 through
  // its empty field.
  for (uint32_t type = 0; type < UI_ACCOUNT_UNLOCK_TYPES; ++type)
    if (UNLOCK_FEATURES[type].named == feature ||
        (UNLOCK_FEATURES[type].alsoCounted && UNLOCK_FEATURES[type].alsoCounted == feature))
      return type;
  return UI_ACCOUNT_UNLOCK_NONE;
}
