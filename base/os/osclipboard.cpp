/*
 * Moves clipboard text between the window layer and the program's zero-terminated char16_t
 * strings.
 */
#include "base/os/osclipboard.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "platform/win/win.h"

void OsClipboardGetText(uint32_t maxChars, TArray<char16_t> *text) {
  ASSERT_MSG(maxChars, "maxChars");
  ASSERT_MSG(text, "text");
  ASSERT_MSG(!text->Count(), "!text->Count()");
  text->SetCount(maxChars);
  uint32_t copied = WinClipboardGetText(text->Ptr(), maxChars);
  // The returned count leaves out the terminator: "clip" gives 4, so Count becomes 5.
  text->SetCount(copied + 1);
  (*text)[copied] = 0;
}

void OsClipboardSetText(const char16_t *text) {
  ASSERT_MSG(text, "text");
  WinClipboardSetText(text);
}
