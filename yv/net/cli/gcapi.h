// The login client's API: logging in through the login library, and the
// transactions that wait in one queue for the login server's session and
// end with one notification each (event 35, kinds from 10 on, connection
// id 0) on the login client's context. Every call returns at once and runs
// on that context's thread.
#pragma once

#include <cstdint>

#include "engine/event/event.h"

// Notification kinds.
enum : uint32_t {
  GC_KIND_LOGIN = 14,       // GC_LOGIN_BLOCK_BYTES: the login block
  GC_KIND_VALIDATION = 17,  // u32 result
  GC_KIND_LOGGED_IN = 43,   // u32 1 while logged in
  GC_KIND_SECONDARY_AUTH = 205,  // u32 the library's value
};

// Results besides the connection manager's (0, 1, 7, 26, 58) and the
// login server's own.
enum : uint32_t {
  GC_RESULT_PORTAL_BAD_CREDENTIALS = 242,  // the library's status 42
  GC_RESULT_PORTAL_UNKNOWN = 243,
  GC_RESULT_PORTAL_NO_ACCOUNT = 244,
  GC_RESULT_PORTAL_MANY_ACCOUNTS = 245,
  GC_RESULT_PORTAL_MISSING = 248,
  GC_RESULT_PORTAL_LIST_FAILED = 249,
};

// Layout of the login block (kind 14).
enum : uint32_t {
  GC_LOGIN_BLOCK_BYTES = 344,
  GC_LOGIN_ACCOUNT = 4,         // 64 characters
  GC_LOGIN_CHARACTER = 132,     // 20 characters
  GC_LOGIN_EXTRA = 172,         // 20 characters
  GC_LOGIN_ADDRESS = 212,       // 24-byte socket address
  GC_LOGIN_TERRITORY = 236,
  GC_LOGIN_PORTAL_STATUS = 240,  // four u16
  GC_LOGIN_ACCOUNT_TYPE = 248,
  GC_LOGIN_ACCOUNT_FLAGS = 256,
  GC_LOGIN_ACCOUNT_ID = 260,    // 16 bytes
  GC_LOGIN_CHARACTER_ID = 276,  // 16 bytes
};

enum : uint32_t {
  GC_ACCOUNT_CHARS = 64,
  GC_CHARACTER_CHARS = 20,
  GC_PASSWORD_CHARS = 101,
};

// The transaction queue's start and end. GcApiStart loads the login
// library with the portal option's text; false when another user must
// first install it.
bool GcApiStart(const char16_t *portalAddress);
// Destroys every queued transaction without completing it.
void GcApiStop();

// Binds the queue to the active event context, the login client's, and
// registers GcApiDispatch there; GcApiDetach undoes it.
void GcApiAttach();
void GcApiDetach();
// The event 35 handler of the login client's context for the login
// library's outcomes (registered with a key above the server dispatcher's;
// it stops their dispatch).
void GcApiDispatch(const EventRecord *event, const void *payload);

// Runs the queue: its head steps until it must wait.
void GcApiRunQueue();
// Ends the waiting transaction of that id with the result; false when none
// is waiting.
bool GcApiEndTransaction(uint32_t transId, uint32_t result);
// A reply message 8: the game server's address and territory for the
// waiting transaction, which it ends with the result.
bool GcApiServerAddress(uint32_t transId, uint32_t territory, const void *address24,
                        uint32_t result);

// Login. account and password null renew the login with the selected game
// account. The password is handed to the login library and kept nowhere.
void GcLogin(const char16_t *account, const char16_t *password, const char16_t *character,
             const char16_t *extra);
void GcLoginGameAccount(const char16_t *gameAccount);
void GcLoginSecondaryAuth(const char16_t *code, uint32_t flags);
void GcGetGameAccountList(uint32_t words[2]);
// Type 1 also cancels the library's login.
void GcCancel(uint32_t type);
void GcCancelMask(uint32_t mask);

// Transaction 0x80000003: message 23, kind 17.
void GcRequestValidation();

uint32_t GcGetLanguage();
void GcSetLanguage(uint32_t language);
void GcGetAccountName(char16_t *buffer, uint32_t chars);
void GcGetCurrentCharacter(char16_t *buffer, uint32_t chars);
