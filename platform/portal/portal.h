// The login library's interface: the entry points the client resolves by
// name, their argument lists and the record they report outcomes with.
//
// Every call returns at once; the outcome comes later through the
// registered notification procedure, on a thread of the library's own.
#pragma once

#include <cstdint>

// Notification codes.
enum : uint32_t {
  PORTAL_NOTIFY_LOGIN = 0,            // after PortalLogin
  PORTAL_NOTIFY_SECONDARY_AUTH = 1,   // after PortalLoginSecondaryAuth
  PORTAL_NOTIFY_GAME_TOKEN = 2,       // after PortalRequestGameToken
  PORTAL_NOTIFY_GAME_ACCOUNTS = 4,    // after PortalListGameAccounts
  PORTAL_NOTIFY_MIGRATE_ACCOUNT = 5,
  PORTAL_NOTIFY_SESSION = 6,
};

// Status words: 0 is success; the library's refusal of a name or password.
constexpr uint16_t PORTAL_STATUS_BAD_CREDENTIALS = 42;
// A game token was asked for an account the player does not hold.
constexpr uint16_t PORTAL_STATUS_NO_GAME_ACCOUNT = 44;
// A request arrived in a state that cannot answer it.
constexpr uint16_t PORTAL_STATUS_NOT_LOGGED_IN = 45;

struct PortalNotifyRecord {
  uint16_t status[4];  // status[0] is the outcome
  union {
    uint32_t value;  // PORTAL_NOTIFY_SECONDARY_AUTH
    struct {
      const char16_t *const *names;  // valid during the call only
      uint32_t count;
    } accounts;         // PORTAL_NOTIFY_GAME_ACCOUNTS
    uint8_t token[16];  // PORTAL_NOTIFY_GAME_TOKEN
  };
};

typedef void (*PortalNotifyProc)(uint32_t code, void *param, const PortalNotifyRecord *record);

extern "C" {
typedef void (*PortalInitializeFn)(uint32_t port);
typedef void (*PortalInitializeWithParamsFn)(uint32_t programId, uint32_t flags,
                                             const void *address /* 24-byte socket address */,
                                             uint32_t port, const char16_t *product);
typedef void (*PortalStartCleanupFn)();
typedef void (*PortalDestroyFn)();
typedef void (*PortalRegisterNotifyFn)(PortalNotifyProc proc, void *param);
// The password is read during the call and kept nowhere.
typedef void (*PortalLoginFn)(const char16_t *account, const char16_t *password,
                              const char16_t *language);
typedef void (*PortalLoginSecondaryAuthFn)(const char16_t *code, uint32_t flags);
// 16 bytes, valid after a successful login.
typedef const uint8_t *(*PortalGetUserIdFn)();
typedef void (*PortalListGameAccountsFn)(const char16_t *product);
typedef void (*PortalRequestGameTokenFn)(const char16_t *product, const char16_t *gameAccount);
typedef void (*PortalCancelLoginFn)();
typedef void (*PortalGetGameAccountListFn)(uint8_t record[16]);
}
