// The login dialog "ActDlgLogin", where the player types the account name
// and password and starts a login; the page container "Login" and the
// legacy login control "ActCtlLogin" that hold the two fields; and the
// re-authentication dialog "ActDlgAuth" that asks for the password again
// during play. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t ActDlgLoginProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t ActDlgAuthProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t LoginPagesProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t ActCtlLoginProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Control messages of the login dialog.
enum : uint32_t {
  LOGIN_DLG_MSG_LOGIN = 70,              // param: const char16_t *password
  LOGIN_DLG_MSG_CLEAR_ALL = 71,
  LOGIN_DLG_MSG_CLEAR_PASSWORD = 72,
  LOGIN_DLG_MSG_GET_CREDENTIALS = 73,    // param: LoginCredentials *
};

// Notifications of the login dialog to its parent.
enum : uint32_t {
  LOGIN_DLG_NOTIFY_LOGGED_IN = 6,        // a: const LoginDlgLoggedIn *
  LOGIN_DLG_NOTIFY_CREATE_ACCOUNT = 7,
  LOGIN_DLG_NOTIFY_CHOOSE_ACCOUNT = 9,
  LOGIN_DLG_NOTIFY_SECONDARY_AUTH = 10,  // a: the event's value
};

struct LoginDlgLoggedIn {
  const uint8_t *loginResult;  // LOGIN_RESULT_BYTES
  uint32_t emailStatus;
};

// Messages of the "Login" container, passed to its page (the legacy control).
enum : uint32_t {
  LOGIN_CTL_GET_CREDENTIALS = 1070,  // param: LoginCredentials *
  LOGIN_CTL_CLEAR_ALL = 1071,
  LOGIN_CTL_CLEAR_PASSWORD = 1072,
  LOGIN_CTL_CAN_LOGIN = 1073,        // extra: uint32_t *
  LOGIN_CTL_FOCUS_ACCOUNT = 1074,
  LOGIN_CTL_FOCUS = 1075,
  LOGIN_CTL_SET_TERRITORY = 1076,    // param: login territory 0..2
};
// Notification of the control and the container: the can-log-in flag
// may have changed (a: the flag).
constexpr uint32_t LOGIN_CTL_NOTIFY_CHANGED = 6;

// Styles of the container (passed to its page).
enum : uint32_t {
  LOGIN_CTL_STYLE_ACCOUNT_LOCKED = 0x1000,
  LOGIN_CTL_STYLE_NO_REMEMBER = 0x4000,
};

// The container's create parameter.
struct LoginCtlCreate {
  const char16_t *account;    // may be null
  const char16_t *character;  // may be null
};

enum : uint32_t {
  LOGIN_ACCOUNT_CHARS = 64,
  LOGIN_PASSWORD_CHARS = 101,
  LOGIN_TERRITORIES = 3,
  LOGIN_TERRITORY_NONE = 3,
  LOGIN_SUFFIX_NONE = 7,
};

// What the control reads for a login; wipe it once used.
struct LoginCredentials {
  char16_t account[LOGIN_ACCOUNT_CHARS];  // with the suffix
  char16_t password[LOGIN_PASSWORD_CHARS];
};
void LoginCredentialsWipe(LoginCredentials *credentials);

// The suffix kind for a login territory (LOGIN_TERRITORY_NONE when none
// was chosen), the text language and the server's territory (-1 unknown).
uint32_t LoginCtlSuffixKind(uint32_t loginTerritory, uint32_t textLanguage, int32_t territory);
// "@" and a domain word; null for LOGIN_SUFFIX_NONE.
const char16_t *LoginCtlSuffixText(uint32_t kind);
