#include "base/os/install/ininstall.h"

void InstallInitialize(const char *const[INSTALL_STRING_COUNT], const uint8_t[16]) {}
void InstallGetPath(uint32_t, char16_t *dst) { dst[0] = 0; }
void InstallGetCd(char16_t *dst, uint32_t) { dst[0] = 0; }
int32_t InstallGetTerritory() { return -1; }
void InstallSetTerritory(uint32_t) {}
void InstallSetChapter(uint32_t) {}
void InstallGetUserDataPath(char16_t *dst, uint32_t) { dst[0] = 0; }
bool InstallRun(const void *, uint32_t, const char16_t *, bool) { return false; }
void InstallUninstall() {}
bool InstallCheckAdmin() { return true; }
void InstallRelaunchElevated() {}
bool InstallGetFolderPath(uint32_t, uint32_t, char16_t *dst) { dst[0] = 0; return false; }
void InstallSetOwnerProc(InstallOwnerProc) {}
