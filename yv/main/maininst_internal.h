// What the installation check asks of the system, replaceable by tests.
#pragma once

#include <cstdint>

struct MainInstOps {
  // The installed program's full path; empty when none is recorded.
  void (*getInstalledPath)(uint32_t chars, char16_t *dst);
  void (*getProgramPath)(uint32_t chars, char16_t *dst);
  bool (*uninstallOption)();
  bool (*fileExists)(const char16_t *path);
  bool (*mayChangeInstallation)();
  uint32_t (*runSplash)(const char16_t *installedPath, bool uninstall, uint32_t argument);
  void (*relaunch)(const char16_t *programPath);
  void (*uninstall)();
};
// Null restores the system's.
void MainInstSetOps(const MainInstOps *ops);
void MainInstResetForTest();
