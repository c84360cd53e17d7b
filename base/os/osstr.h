// Conversion between the program's UTF-16 text and the system's narrow
// text. The narrow side is UTF-8, which is what file names, the locale and
// the terminal use here.
#pragma once

#include <cstdint>

// Both convert src into dest of destChars units (bytes for StrToAnsi) and
// return the units written without the terminator. Text that does not fit
// is cut before the first character that would not leave room for the
// terminator, so a multi-byte character is never split; destChars 0
// writes nothing. A null src converts as empty text. Unpaired surrogates
// and malformed UTF-8 become U+FFFD.
uint32_t StrToAnsi(char *dest, const char16_t *src, unsigned destChars);
uint32_t StrToWide(char16_t *dest, const char *src, unsigned destChars);
