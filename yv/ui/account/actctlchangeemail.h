// The change-email dialog "Rename" of the login frame: changes the
// account's e-mail address, which is also its name. Addresses the name
// rules refuse, the current name and a confirmation that differs never
// reach the server. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t ActCtlChangeEmailProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  CHANGE_EMAIL_NOTIFY_CHANGED = 6,  // a: the event's record {result, old, new address}
  CHANGE_EMAIL_NOTIFY_CANCELLED = 7,
};

enum : int32_t {
  CHANGE_EMAIL_CHILD_TITLE = 0,
  CHANGE_EMAIL_CHILD_EDIT_EMAIL1 = 1,
  CHANGE_EMAIL_CHILD_EDIT_EMAIL2 = 2,
  CHANGE_EMAIL_CHILD_EDIT_PASS = 3,
  CHANGE_EMAIL_CHILD_TXT_EMAIL1 = 4,
  CHANGE_EMAIL_CHILD_TXT_EMAIL2 = 5,
  CHANGE_EMAIL_CHILD_TXT_PASS = 6,
  CHANGE_EMAIL_CHILD_SUBMIT = 7,
  CHANGE_EMAIL_CHILD_CANCEL = 8,
  CHANGE_EMAIL_CHILD_NET_WAIT = 9,
  CHANGE_EMAIL_CHILD_ERROR_BOX = 10,
};
