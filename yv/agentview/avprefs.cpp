// Preferences of the agent view: the shadow quality, kept by the shadows.
#include "base/os/exe/errdump/errassert.h"
#include "yv/agentview/avapi.h"

uint32_t AvGetShadowPref(uint32_t pref) {
  switch (pref) {
    case AV_PREF_SHADOW_QUALITY:
      return AvApiServ().shadowGetQuality();
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'pref'");
      return 0;
  }
}

void AvSetShadowPref(uint32_t pref, uint32_t value) {
  switch (pref) {
    case AV_PREF_SHADOW_QUALITY:
      AvApiServ().shadowSetQuality(value);
      break;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'pref'");
      break;
  }
}
