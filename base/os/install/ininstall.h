// Installing, repairing and uninstalling the client. Everything it leaves
// on the machine is one list of actions: the program folder and file, the
// installation key and its values, and the menu and desktop entries.
// Installing applies them in order; uninstalling removes them.
//
// Here the entries follow the XDG conventions: a desktop entry
// ("<name>.desktop") stands for each shortcut and web link, the user's menu
// is $XDG_DATA_HOME/applications and the all-users one the first folder of
// $XDG_DATA_DIRS with "applications". All-users entries (and the
// local-machine key) need write access there; without it everything goes
// to the current user. Shell registrations the system does not have
// (game catalogue, media center, control-panel entry) are left out.
//
// Everything runs on the first thread during start-up.
#pragma once

#include <cstdint>

#include "base/os/install/instring.h"

// Once, at start-up; a second call is the assertion failure
// "!s_registryFolder[0]". Every call below asserts "s_registryFolder[0]".
// strings must stay valid for the process; guid identifies the product.
void InstallInitialize(const char *const strings[INSTALL_STRING_COUNT], const uint8_t guid[16]);

// ---- The installation key -------------------------------------------------
// "Software\Quorlith\<product>", read under the current user first, then the
// local machine.

// The installed program's full path; empty when not installed.
void InstallGetPath(uint32_t chars, char16_t *dst);
void InstallGetCd(char16_t *dst, uint32_t chars);
// -1 before a territory was stored.
int32_t InstallGetTerritory();
// Written beside "Path", under each root that holds it; nothing when the
// client is not installed.
void InstallSetTerritory(uint32_t value);
void InstallSetChapter(uint32_t number);

// The user's own data: the documents folder joined with the product name.
void InstallGetUserDataPath(char16_t *dst, uint32_t chars);

// ---- Installing -----------------------------------------------------------

// Installs bytes (count bytes; 0 for a repair that keeps the file) as
// programPath with its folder, key values and menu entries, then starts the
// new program (OsPatchApply) and returns true; the caller then ends. False
// when an action failed: that action and every one after it is removed.
bool InstallRun(const void *bytes, uint32_t count, const char16_t *programPath, bool image);
// Removes what the installation recorded in "Path" left, for the root it
// was found under, deletes the installation key and shows
// INSTR_UNINSTALLED. The running program file and its folder are deleted at
// once: the system lets a running program's file go.
void InstallUninstall();
// True when the process may write the installation (the program's folder).
// Otherwise INSTR_CREATE_FAILED is shown and the result is false: there is
// no elevation here.
bool InstallCheckAdmin();
// At exit; nothing here (no elevation).
void InstallRelaunchElevated();

// Special folders by their CSIDL numbers, for the installer and its folder
// dialog. With CSIDL_FLAG_CREATE the folder is created when missing. False,
// dst empty, for a folder the system does not have.
constexpr uint32_t CSIDL_PROGRAMS = 0x0002;
constexpr uint32_t CSIDL_PERSONAL = 0x0005;
constexpr uint32_t CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr uint32_t CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr uint32_t CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
constexpr uint32_t CSIDL_LOCAL_APPDATA = 0x001C;
constexpr uint32_t CSIDL_COMMON_APPDATA = 0x0023;
constexpr uint32_t CSIDL_PROGRAM_FILES = 0x0026;
constexpr uint32_t CSIDL_FLAG_CREATE = 0x8000;
bool InstallGetFolderPath(uint32_t csidl, uint32_t chars, char16_t *dst);

// ---- Seams ----------------------------------------------------------------

// The window that owns the installer's message boxes: by default the
// current plain dialog window (OsWindowGetCurrent). Null restores the
// default; returns the previous procedure.
typedef uint32_t (*InstallOwnerProc)();
InstallOwnerProc InstallSetOwnerProc(InstallOwnerProc proc);
