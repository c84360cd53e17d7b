// Registry keys and values. The system has no registry of its own: each
// root is a store file of the OS layer, read whole on every call and
// replaced whole (a temporary file renamed over it) on every change, under
// a lock, so that processes sharing a store never see half a write.
//
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/Quorlith/registry (~/.config/...),
//                       created for the user alone (0600, folder 0700).
//   HKEY_LOCAL_MACHINE  Quorlith/registry under the first folder of
//                       $XDG_CONFIG_DIRS (/etc/xdg): machine-wide, so only a
//                       user who may write there can create keys in it.
//
// Key paths are separated by "\" and compared ignoring case, as value names
// are. Values are strings and 32-bit numbers.
#pragma once

#include <cstdint>

typedef struct OsRegKeyRec *HKEY;  // null is no key

extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;

// Access masks. Reading needs KEY_READ; a key opened without KEY_SET_VALUE
// refuses writes.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// System results of OsRegDeleteKey.
constexpr uint32_t OS_REG_SUCCESS = 0;
constexpr uint32_t OS_REG_NOT_FOUND = 2;      // no such key
constexpr uint32_t OS_REG_ACCESS_DENIED = 5;  // the key has subkeys, or the store is read-only

// Null arguments (and zero sizes) are assertion failures named after the
// parameter, unless a call says otherwise.

// Null when the key does not exist or the store cannot be read.
HKEY OsRegOpenKey(HKEY root, const char16_t *keyName, uint32_t access);
// Creates the key (and its parents) when missing. Null when the store
// cannot be written.
HKEY OsRegCreateKey(HKEY root, const char16_t *keyName, uint32_t access);
void OsRegClose(HKEY key);  // nothing for null
// Removes a key without subkeys, with its values. Nothing (OS_REG_NOT_FOUND)
// for a null root.
uint32_t OsRegDeleteKey(HKEY root, const char16_t *keyName);
void OsRegDeleteValue(HKEY key, const char16_t *valueName);  // nothing for a null key

// dst gets the value when it is a string, cut to chars - 1 characters and
// terminated; otherwise (no key, no value, a number) it is emptied.
void OsRegReadString(HKEY key, const char16_t *valueName, uint32_t chars, char16_t *dst);
// True with the value when it is a 32-bit number; otherwise false, *out 0.
bool OsRegReadDword(HKEY key, const char16_t *valueName, uint32_t *out);
// False for a null key, a key without write access, a key removed since it
// was opened or a store that cannot be written.
bool OsRegWriteString(HKEY key, const char16_t *valueName, const char16_t *string);
bool OsRegWriteDword(HKEY key, const char16_t *valueName, uint32_t value);

// The string valueName of "Software\<programName>", looked for under
// HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER; empty when neither has the key.
void OsRegReadProgramString(const char16_t *programName, const char16_t *valueName,
                            char16_t *dst, uint32_t chars);
