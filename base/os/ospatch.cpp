#include "base/os/ospatch.h"

void OsPatchApply(const void *, uint32_t, const char16_t *, bool) {}
bool OsPatchFinish() { return true; }
bool OsPatch(const char16_t *, const void *, uint32_t, uint32_t) { return false; }
bool OsPatchLaunch(const char16_t *, bool) { return false; }
void OsRelaunchMediaCenter() {}
OsPatchSignatureResult OsPatchCheckSignature(const void *, uint32_t, const void *, uint32_t) {
  return OS_PATCH_SIGNATURE_NO_KEY;
}
OsPatchSignatureResult OsPatchCheckSignatureWithKey(const char *, const void *, uint32_t,
                                                    const void *, uint32_t) {
  return OS_PATCH_SIGNATURE_NO_KEY;
}
const char16_t *OsPatchRefusalText(OsPatchSignatureResult) { return u""; }
