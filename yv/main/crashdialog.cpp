// The crash dialog's window side: plain message boxes of the window layer.
// A message box has no notes field and no check box, so the player's
// choice is only whether to send; the reply address stays out.
#include <initializer_list>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/utf.h"
#include "platform/win/win.h"

namespace {

constexpr uint32_t TEXT_UNITS = 1024;

// The dialog's texts mark their access keys with "&", which a message box
// would show as they are.
void ToWide(char16_t *dst, const char *src) {
  char16_t units[TEXT_UNITS];
  UtfToUtf16(units, src, TEXT_UNITS);
  uint32_t n = 0;
  for (const char16_t *p = units; *p; ++p)
    if (*p != u'&')
      dst[n++] = *p;
  dst[n] = 0;
}

bool Ask(const char *title, const char *, char *notes, uint32_t notesBytes, bool *includeReply) {
  if (notesBytes)
    notes[0] = 0;
  *includeReply = false;
  // Headless there is nobody to ask: nothing is sent.
  if (WinIsHeadless())
    return false;
  char16_t caption[TEXT_UNITS], first[TEXT_UNITS], second[TEXT_UNITS], send[TEXT_UNITS];
  ToWide(caption, title);
  ToWide(first, ErrGetDialogText(2));
  ToWide(second, ErrGetDialogText(3));
  ToWide(send, ErrGetDialogText(0));
  char16_t text[TEXT_UNITS * 4];
  uint32_t n = 0;
  for (const char16_t *part : {(const char16_t *)first, u"\n\n", (const char16_t *)second,
                               u"\n\nOK: ", (const char16_t *)send}) {
    for (const char16_t *p = part; *p && n + 1 < TEXT_UNITS * 4; ++p)
      text[n++] = *p;
  }
  text[n] = 0;
  WinShowCursor(true);
  // Cancel is the default: the report leaves only when the player says so.
  return WinMessageBox(0, text, caption, MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2) == IDOK;
}

void Message(const char *title, const char *text) {
  char16_t caption[TEXT_UNITS], body[TEXT_UNITS];
  ToWide(caption, title);
  ToWide(body, text);
  WinMessageBox(0, body, caption, MB_OK | MB_TASKMODAL);
}

const ErrDialogUi CRASH_DIALOG_UI = {Ask, nullptr, Message};

bool Install() {
  ErrSetDialogUi(&CRASH_DIALOG_UI);
  return true;
}

bool s_installed = Install();

}  // namespace
