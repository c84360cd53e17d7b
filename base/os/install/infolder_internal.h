// Inside the install-folder check, for its tests.
#pragma once

#include <cstdint>

#include "base/os/install/infolder.h"

// True, with the message the player would see, when the folder cannot be
// used. Leaves no folder behind that it created.
bool InstallFolderProblem(const char16_t *path, char *message, uint32_t bytes);
// The free bytes of a folder's volume; null restores the system's answer.
// Returns the previous one.
using InstallFolderFreeSpaceProc = uint64_t (*)(const char16_t *path);
InstallFolderFreeSpaceProc InstallFolderSetFreeSpaceProc(InstallFolderFreeSpaceProc freeSpace);
// Called with the folder dialog once it is shown (null: nothing).
void InstallFolderSetDialogHook(void (*shown)(WinWindow dialog));
