#include "base/os/install/infolder.h"

void InstallGetDefaultFolder(uint32_t chars, char16_t *dst) {
  if (chars)
    dst[0] = 0;
}
bool InstallChooseFolder(uint32_t, char16_t *) { return false; }
bool InstallCheckFolder(WinWindow, uint32_t, const char16_t *) { return false; }
uint32_t InstallProbeFolder(uint32_t, char16_t *) { return 3; }
void InstallFolderSetHooks(const InstallFolderHooks *) {}
