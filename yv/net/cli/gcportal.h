// The bridge to the login library: loads the library installed next to the
// program, resolves its entry points and forwards the login client's calls.
// Everything here is called on the login client's context thread, except
// the notification procedure, which runs on the library's own thread.
#pragma once

#include <cstdint>

enum : uint32_t {
  GC_PORTAL_PROGRAM_ID = 1,
  GC_PORTAL_DEFAULT_PORT = 6112,
  GC_PORTAL_ADDRESS_PORT = 6600,
  GC_PORTAL_ACCOUNT_CHARS = 64,
  GC_PORTAL_GAME_ACCOUNTS = 8,  // names a notification carries; more are only counted
};

// An outcome of the library, copied out of its record so that it may
// travel to the login client's thread.
struct GcPortalNotify {
  uint32_t code;
  uint16_t status[4];
  uint32_t value;                                // code 1
  uint32_t accountCount;  // code 4
  // Code 4: the first names, each cut to fit.
  char16_t accounts[GC_PORTAL_GAME_ACCOUNTS][GC_PORTAL_ACCOUNT_CHARS];
  uint8_t token[16];                             // code 2
};

// Runs on the library's thread: hand the record on, never act on it there.
typedef void (*GcPortalNotifyProc)(const GcPortalNotify *notify);

// The file name of the library in the program's folder.
extern const char16_t GC_PORTAL_FILE_NAME[];

// True when the library is loaded and initialised. address is the portal
// option's text; empty initialises with the default port. *needsElevation
// is set when the library could be installed only by another user (never,
// here: the library is installed with the program).
bool GcPortalLoad(const char16_t *address, bool *needsElevation);
void GcPortalUnload();
bool GcPortalIsLoaded();

// Forwarders; each does nothing when the library is not loaded.
void GcPortalStartCleanup();
void GcPortalRegisterNotify(GcPortalNotifyProc proc);
// The password is passed on and not kept.
void GcPortalLogin(const char16_t *account, const char16_t *password, uint32_t language);
void GcPortalLoginSecondaryAuth(const char16_t *code, uint32_t flags);
// 16 bytes; zeros without the library.
void GcPortalGetUserId(uint8_t id[16]);
void GcPortalListGameAccounts();
void GcPortalRequestGameToken(const char16_t *gameAccount);
void GcPortalCancelLogin();
void GcPortalGetGameAccountList(uint8_t record[16]);

// The language code the library takes for a language index, or null.
const char16_t *GcPortalLanguageCode(uint32_t language);
