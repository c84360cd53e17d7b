// Two dialogs of the login frame for logins through the portal:
//  - "ChooseAccount" lists the game accounts of the portal login and gives
//    back the one the player picks;
//  - the secondary-authentication dialog asks for the short code the
//    portal wants after the password and hands it on with its check box.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// No create parameter; the accounts come from the login client.
int32_t ActDlgChooseAcctProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create parameter: the value of the secondary-authentication event.
int32_t ActDlgSecondaryAuthProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Notifications of the choose-account dialog.
enum : uint32_t {
  CHOOSE_ACCT_NOTIFY_CONFIRMED = 6,  // a: const char16_t *, the chosen name
  CHOOSE_ACCT_NOTIFY_CANCELLED = 7,
};
// The secondary-authentication dialog notifies 6 whenever it is done.
constexpr uint32_t SECONDARY_AUTH_NOTIFY_CLOSED = 6;

enum : int32_t {
  CHOOSE_ACCT_CHILD_TEXT = 0,
  CHOOSE_ACCT_CHILD_LIST = 1,
  CHOOSE_ACCT_CHILD_CANCEL = 2,
  CHOOSE_ACCT_CHILD_CONFIRM = 3,
  SECONDARY_AUTH_CHILD_TEXT = 0,
  SECONDARY_AUTH_CHILD_LINK = 1,
  SECONDARY_AUTH_CHILD_LABEL = 2,
  SECONDARY_AUTH_CHILD_CODE = 3,
  SECONDARY_AUTH_CHILD_CHECK = 4,
  SECONDARY_AUTH_CHILD_CONFIRM = 5,
  SECONDARY_AUTH_CHILD_CANCEL = 6,
};

// Messages of an account entry of the list.
enum : uint32_t {
  CHOOSE_ACCT_ENTRY_MSG_UNSELECTED = 70,
  CHOOSE_ACCT_ENTRY_MSG_SELECTED = 71,
  CHOOSE_ACCT_ENTRY_MSG_GET_NAME = 72,  // param: TArray<char16_t> *
};

enum : uint32_t {
  SECONDARY_CODE_CHARS = 8,
  SECONDARY_CODE_SENT_CHARS = 16,
};

// Whether name a sorts after name b: compared case-sensitively over the
// shorter name's length, so that a name and its prefixes keep their order.
bool ChooseAccountSortsAfter(const char16_t *a, const char16_t *b);
