#include "base/os/osreg.h"

struct OsRegKeyRec {
  int root;
};
static OsRegKeyRec s_currentUser = {1};
static OsRegKeyRec s_localMachine = {2};
HKEY const HKEY_CURRENT_USER = &s_currentUser;
HKEY const HKEY_LOCAL_MACHINE = &s_localMachine;

HKEY OsRegOpenKey(HKEY, const char16_t *, uint32_t) { return nullptr; }
HKEY OsRegCreateKey(HKEY, const char16_t *, uint32_t) { return nullptr; }
void OsRegClose(HKEY) {}
uint32_t OsRegDeleteKey(HKEY, const char16_t *) { return OS_REG_NOT_FOUND; }
void OsRegDeleteValue(HKEY, const char16_t *) {}
void OsRegReadString(HKEY, const char16_t *, uint32_t, char16_t *dst) { dst[0] = 0; }
bool OsRegReadDword(HKEY, const char16_t *, uint32_t *out) { *out = 0; return false; }
bool OsRegWriteString(HKEY, const char16_t *, const char16_t *) { return false; }
bool OsRegWriteDword(HKEY, const char16_t *, uint32_t) { return false; }
void OsRegReadProgramString(const char16_t *, const char16_t *, char16_t *dst, uint32_t) { dst[0] = 0; }
