// Sizes of converted text, and the conversion of system names, which are
// bytes that need not be UTF-8.
#pragma once

#include <cstdint>

// Bytes StrToAnsi writes for all of src, terminator not included.
uint32_t StrAnsiBytes(const char16_t *src);
// Units StrToWide (and StrFromNativeBytes) writes for all of src,
// terminator not included.
uint32_t StrWideUnits(const char *src);

// A system name is kept byte for byte. Valid UTF-8 converts as StrToWide
// does; each byte that is not part of valid UTF-8 (0x80 to 0xFF) becomes
// the lone low surrogate U+DC00 + byte, which StrToNativeBytes turns back
// into that byte. Names read from the system therefore reach the system
// again unchanged. Other lone surrogates still become U+FFFD. (Escapes that
// did not come from a system name may join into valid UTF-8 on the way
// back; nothing the system hands over can produce them.)
uint32_t StrFromNativeBytes(char16_t *dest, const char *src, unsigned destChars);
uint32_t StrToNativeBytes(char *dest, const char16_t *src, unsigned destChars);
// Bytes StrToNativeBytes writes for all of src, terminator not included.
uint32_t StrNativeBytes(const char16_t *src);
