// The licence-agreement dialog "Eula" of the login frame: the agreement of
// the account's territory in the current text language, one list item per
// line, with accept and decline. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frame.h"

// Create parameter: const ConstEula *, the territory's table entry. A
// missing entry or one of a territory the table does not have is logged
// and shows no text; only declining is possible then.
int32_t ActDlgEulaProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  EULA_NOTIFY_ACCEPTED = 6,  // a: the agreement's version
  EULA_NOTIFY_DECLINED = 7,
};

enum : int32_t {
  EULA_CHILD_TITLE = 0,
  EULA_CHILD_TEXT = 1,
  EULA_CHILD_ACCEPT = 2,
  EULA_CHILD_DECLINE = 3,
};

// To a line item of the list: the line it shows (param: std::u16string *).
constexpr uint32_t EULA_LINE_MSG_GET_TEXT = 70;

// The agreement file's text: little-endian UTF-16 read in whole units (a
// last odd byte is left out), without a leading byte-order mark and up to
// the first terminator or the end.
void EulaDecodeText(const uint8_t *bytes, uint32_t count, std::u16string *out);
