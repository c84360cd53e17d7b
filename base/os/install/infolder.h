// The installation folder: a proposed default, the folder dialog the player
// may change it in, and the check that a chosen folder can be created and
// written and has room. Texts are the installer's strings.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// The room an installation needs, in units of 1,000,000 bytes.
constexpr uint64_t INSTALL_FREE_MB = 3600;

// Install strings this unit shows.
enum : uint32_t {
  INSTALL_STRING_GAME_NAME = 0,
  INSTALL_STRING_LOCATION = 1,
  INSTALL_STRING_FOLDERS = 2,
  INSTALL_STRING_SELECT_FOLDER = 3,
  INSTALL_STRING_INVALID_FOLDER = 4,
  INSTALL_STRING_CREATE_FAILED = 5,
  INSTALL_STRING_OK = 6,
  INSTALL_STRING_CANCEL = 7,
  INSTALL_STRING_NO_SPACE = 13,
};

// dst gets the proposed folder (chars with the terminator; neither may be
// 0 or null).
void InstallGetDefaultFolder(uint32_t chars, char16_t *dst);
// The folder dialog, owned by the current plain dialog window; true when
// the player confirmed a usable folder, which then replaces path.
bool InstallChooseFolder(uint32_t chars, char16_t *path);
// True when the folder is usable; otherwise a message box owned by owner
// (or the current plain dialog window) has told the player why. Leaves no
// folder behind that it created.
bool InstallCheckFolder(WinWindow owner, uint32_t chars, const char16_t *path);
// Makes path full, creates every directory along it and a test file in it
// (deleted again); 0 or the system error (3 for an empty or malformed
// path). path gets the full path; created (MAX_PATH chars, may be null)
// the first directory the probe had to create, empty when none.
uint32_t InstallProbeFolder(uint32_t chars, char16_t *path, char16_t *created = nullptr);

// ---- Seams -----------------------------------------------------------------

// The installer plugs in here. Null members keep the stand-ins: English
// strings and no recorded installation.
struct InstallFolderHooks {
  const char *(*getString)(uint32_t index);  // narrow install string
  // The recorded program path of an installation; false when none.
  bool (*getInstalledPath)(uint32_t chars, char16_t *dst);
};
void InstallFolderSetHooks(const InstallFolderHooks *hooks);
