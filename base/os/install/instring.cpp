#include "base/os/install/instring.h"

const char *InStrGet(uint32_t) { return ""; }
void InStrGetWide(uint32_t, uint32_t, char16_t *dst) { dst[0] = 0; }
const char16_t *IInStrGetLocalizedGameName() { return u""; }
void InStrSetTextProcInstall(InStrSetTextProc) {}
void InStrSetDialogTexts(uint32_t, uint32_t, const uint32_t *, const uint32_t *) {}
