// The e-mail validation dialog "ValidationError" of the login frame: opens
// after a login whose account address was returned or rejected and offers
// to change the address, to send the validation mail again, to go on
// without validating, or to cancel. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create parameter: const LoginDlgLoggedIn * (the login block and the
// address's validation status). A status other than returned (2) or
// rejected (3) is logged; the dialog is shown all the same.
int32_t ActDlgValidationErrorProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  VALIDATION_NOTIFY_CHANGE = 6,
  VALIDATION_NOTIFY_CANCEL = 7,
  VALIDATION_NOTIFY_CONTINUE = 8,
  VALIDATION_NOTIFY_SENT = 9,
};

enum : int32_t {
  VALIDATION_CHILD_ACCOUNT = 0,
  VALIDATION_CHILD_CHANGE = 1,
  VALIDATION_CHILD_RESEND = 2,
  VALIDATION_CHILD_CONTINUE = 3,
  VALIDATION_CHILD_CANCEL = 4,
  VALIDATION_CHILD_ERROR_BOX = 5,
  VALIDATION_CHILD_NET_WAIT = 6,
};
