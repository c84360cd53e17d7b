/*
 * Loads the portal shared library at run time, resolves its entry points into one table of
 * function pointers, and forwards the login client's requests through that table. A non-null s_dll
 * means the whole table is filled; the forwarding calls test it first, so without a library they
 * do nothing or hand back zeros. Answers come the other way: the library calls OnNotify, which
 * flattens the record into a GcPortalNotify and passes it to the registered procedure. Load comes
 * first, then registration, then requests; unloading forgets the table and the procedure, so a
 * later load needs a new registration.
 */
#include "yv/net/cli/gcportal.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/osdll.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "platform/portal/portal.h"
#include "yv/param/param.h"
#include "yv/net/cli/gcportal_internal.h"

const char16_t GC_PORTAL_FILE_NAME[] = u"ZiZazivEzuvov.so";

namespace {

// The option no command line sets; it reads 0 and the defaults apply.
constexpr uint32_t PARAM_VALUE_PORTAL_PORT = 52;

// GcPortalLoad fills this as a flat array of pointers, so the fields must stand in the same order
// as ENTRY_POINTS. The assertion below compares only the sizes: two swapped names would still
// compile and call the wrong function.
struct PortalApi {
  PortalInitializeFn initialize;
  PortalInitializeWithParamsFn initializeWithParams;
  PortalStartCleanupFn startCleanup;
  PortalDestroyFn destroy;
  PortalRegisterNotifyFn registerNotify;
  PortalLoginFn login;
  PortalLoginSecondaryAuthFn loginSecondaryAuth;
  PortalGetUserIdFn getUserId;
  PortalListGameAccountsFn listGameAccounts;
  PortalRequestGameTokenFn requestGameToken;
  PortalCancelLoginFn cancelLogin;
  PortalGetGameAccountListFn getGameAccountList;
};

// Resolved in this order; the first one missing refuses the library.
const char *const ENTRY_POINTS[] = {
    "PortalInitialize",      "PortalInitializeWithParams", "PortalStartCleanup",
    "PortalDestroy",         "PortalRegisterNotify",       "PortalLogin",
    "PortalLoginSecondaryAuth", "PortalGetUserId",         "PortalListGameAccounts",
    "PortalRequestGameToken", "PortalCancelLogin",         "PortalGetGameAccountList",
};
static_assert(sizeof(ENTRY_POINTS) / sizeof(ENTRY_POINTS[0]) * sizeof(void *) == sizeof(PortalApi),
              "one slot per entry point");

// Indexed by the client's language number, so the order is the mapping: 0 gives "en", 6 gives
// "zh-Hant", 10 gives "ru".
const char16_t *const LANGUAGE_CODES[] = {u"en", u"ko",      u"fr",      u"de", u"it", u"es",
                                          u"zh-Hant", u"zh-Hans", u"ja", u"pl", u"ru"};

OsDll *s_dll;
// Outlives the load because GcPortalUnload names the path in its error message.
char16_t s_path[MAX_PATH];
PortalApi s_api;
// Only the pointer is kept, so the caller's string must stay valid until GcPortalLoad has read it.
// Null selects the program's directory.
const char16_t *s_folder;
// Written on the login client's thread before the library can call back.
GcPortalNotifyProc s_notifyProc;

// The library's procedure, on its thread: copy what the record points to,
// since it is valid during the call only.
void OnNotify(uint32_t code, void *, const PortalNotifyRecord *record) {
  // Read once, so that the null test and the call at the end use the same pointer.
  GcPortalNotifyProc proc = s_notifyProc;
  if (!proc || !record)
    return;
  GcPortalNotify notify;
  // Fields that a code does not fill reach the receiver as zeros, and unused account slots as
  // empty strings.
  memset(&notify, 0, sizeof(notify));
  notify.code = code;
  memcpy(notify.status, record->status, sizeof(notify.status));
  switch (code) {
    case PORTAL_NOTIFY_SECONDARY_AUTH:
      notify.value = record->value;
      break;
    case PORTAL_NOTIFY_GAME_TOKEN:
      memcpy(notify.token, record->token, sizeof(notify.token));
      break;
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
      // This is the library's own count and can exceed the names copied, which stop at
      // GC_PORTAL_GAME_ACCOUNTS. A missing name leaves its slot empty, so the others keep their
      // index.
      notify.accountCount = record->accounts.count;
      for (uint32_t i = 0; i < record->accounts.count && i < GC_PORTAL_GAME_ACCOUNTS; ++i)
        if (record->accounts.names && record->accounts.names[i])
          StrCopy(notify.accounts[i], record->accounts.names[i], GC_PORTAL_ACCOUNT_CHARS);
      break;
  }
  // The notification lives on this stack frame; a receiver that needs it later must copy it.
  proc(&notify);
}

}  // namespace

void GcPortalSetFolder(const char16_t *folder) {
  s_folder = folder;
}

bool GcPortalLoad(const char16_t *address, bool *needsElevation) {
  ASSERT(needsElevation);
  ASSERT(!s_dll);
  // The library is installed with the program, by the same hand and with
  // the same rights: nothing is written here, so no other user must act.
  *needsElevation = false;

  char16_t folder[MAX_PATH];
  if (s_folder)
    StrCopy(folder, s_folder, MAX_PATH);
  else
    PathGetProgramDir(folder, MAX_PATH);
  PathCombine(s_path, folder, GC_PORTAL_FILE_NAME, MAX_PATH);

  uint32_t error;
  OsDll *dll = OsDllLoad(s_path, &error);
  if (!dll) {
    LogMsg(2, u"Failed to load Portal .dll '%s' err=%u", s_path, error);
    return false;
  }
  void **slots = (void **)&s_api;
  for (size_t i = 0; i < sizeof(ENTRY_POINTS) / sizeof(ENTRY_POINTS[0]); ++i) {
    slots[i] = OsDllGetProc(dll, ENTRY_POINTS[i]);
    if (!slots[i]) {
      LogMsgA(2, "Portal function %s not found in DLL", ENTRY_POINTS[i]);
      // A half-filled table is wiped before the library goes, and s_dll is still null, so the
      // module stays unloaded and a load can be tried again.
      memset(&s_api, 0, sizeof(s_api));
      OsDllFree(dll, &error);
      return false;
    }
  }
  s_dll = dll;

  uint32_t port = ParamGetValue(PARAM_VALUE_PORTAL_PORT);
  if (address && address[0]) {
    LogMsg(1, u"Using Portal DLL %s with %u, %u, %s", s_path, GC_PORTAL_PROGRAM_ID, 0u, address);
    NetAddress addr;
    // An address that does not parse goes to the library as zeros: it
    // then uses its own default service.
    if (!AddrFromString(&addr, address, GC_PORTAL_ADDRESS_PORT))
      memset(&addr, 0, sizeof(addr));
    s_api.initializeWithParams(GC_PORTAL_PROGRAM_ID, 0, &addr,
                               port ? port : GC_PORTAL_ADDRESS_PORT, ProductGetGameCode());
  } else {
    // Without an address the fallback port differs from the one used above.
    s_api.initialize(port ? port : GC_PORTAL_DEFAULT_PORT);
  }
  return true;
}

void GcPortalUnload() {
  if (!s_dll)
    return;
  // Must run while the library is still mapped, hence before OsDllFree. The state below is cleared
  // even when freeing fails.
  s_api.destroy();
  uint32_t error;
  if (!OsDllFree(s_dll, &error))
    LogMsg(2, u"Failed to unload Portal .dll '%s' err=%u", s_path, error);
  s_dll = nullptr;
  s_notifyProc = nullptr;
  memset(&s_api, 0, sizeof(s_api));
}

bool GcPortalIsLoaded() {
  return s_dll != nullptr;
}

void GcPortalStartCleanup() {
  if (s_dll)
    s_api.startCleanup();
}

void GcPortalRegisterNotify(GcPortalNotifyProc proc) {
  // Stored before registering, so a callback arriving at once finds it. With no library loaded it
  // is only stored, and GcPortalLoad does not register it.
  s_notifyProc = proc;
  if (s_dll)
    s_api.registerNotify(OnNotify, nullptr);
}

void GcPortalLogin(const char16_t *account, const char16_t *password, uint32_t language) {
  if (s_dll)
    s_api.login(account, password, GcPortalLanguageCode(language));
}

void GcPortalLoginSecondaryAuth(const char16_t *code, uint32_t flags) {
  if (s_dll)
    s_api.loginSecondaryAuth(code, flags);
}

void GcPortalGetUserId(uint8_t id[16]) {
  ASSERT(id);
  const uint8_t *userId = s_dll ? s_api.getUserId() : nullptr;
  if (userId)
    memcpy(id, userId, 16);
  else
    memset(id, 0, 16);
}

void GcPortalListGameAccounts() {
  if (s_dll)
    s_api.listGameAccounts(ProductGetGameCode());
}

void GcPortalRequestGameToken(const char16_t *gameAccount) {
  if (s_dll)
    s_api.requestGameToken(ProductGetGameCode(), gameAccount);
}

void GcPortalCancelLogin() {
  if (s_dll)
    s_api.cancelLogin();
}

void GcPortalGetGameAccountList(uint8_t record[16]) {
  ASSERT(record);
  memset(record, 0, 16);
  if (s_dll)
    s_api.getGameAccountList(record);
}

// Null for a number past the table, such as 11; GcPortalLogin passes that null on to the library.
const char16_t *GcPortalLanguageCode(uint32_t language) {
  return language < sizeof(LANGUAGE_CODES) / sizeof(LANGUAGE_CODES[0]) ? LANGUAGE_CODES[language]
                                                                         : nullptr;
}
