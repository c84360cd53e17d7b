#include "base/os/osstr.h"
#include "base/os/osstr_internal.h"

#include <cstddef>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/utf.h"

// A lone low surrogate that stands for one byte of a system name that was
// not UTF-8 (StrFromNativeBytes); -1 for anything else.
static int EscapedByte(const char16_t *s) {
  if (s[0] >= BYTE_ESCAPE_FIRST && s[0] <= BYTE_ESCAPE_LAST)
    return s[0] & 0xFF;
  return -1;
}

// The UTF-8 of the character at s, or with keepBytes the byte it escapes.
static uint32_t EncodeNext(const char16_t *s, bool keepBytes, char *bytes, size_t *used) {
  int raw = keepBytes ? EscapedByte(s) : -1;
  if (raw >= 0) {
    bytes[0] = (char)raw;
    *used = 1;
    return 1;
  }
  char32_t ch;
  UtfDecode16(s, 2, &ch, used);  // a terminated string: s[1] exists
  return UtfEncode8(ch, bytes);
}

static uint32_t ToUtf8(char *dest, const char16_t *src, unsigned destChars, bool keepBytes) {
  ASSERT(destChars != (unsigned)-1);
  ASSERT(dest != NULL);
  if (!keepBytes)
    return UtfToUtf8(dest, src, destChars);
  if (!destChars)
    return 0;
  uint32_t out = 0;
  const uint32_t room = destChars - 1;
  for (const char16_t *s = src; s && *s;) {
    char bytes[4];
    size_t used;
    uint32_t n = EncodeNext(s, keepBytes, bytes, &used);
    if (room - out < n)
      break;
    for (uint32_t i = 0; i < n; ++i)
      dest[out++] = bytes[i];
    s += used;
  }
  dest[out] = 0;
  return out;
}

uint32_t StrToAnsi(char *dest, const char16_t *src, unsigned destChars) {
  return ToUtf8(dest, src, destChars, false);
}

uint32_t StrToNativeBytes(char *dest, const char16_t *src, unsigned destChars) {
  return ToUtf8(dest, src, destChars, true);
}

static uint32_t ToUtf16(char16_t *dest, const char *src, unsigned destChars, bool keepBytes) {
  ASSERT(destChars != (unsigned)-1);
  ASSERT(dest != NULL);
  if (!keepBytes)
    return UtfToUtf16(dest, src, destChars);
  if (!destChars)
    return 0;
  uint32_t out = 0;
  const uint32_t room = destChars - 1;
  for (const char *s = src; s && *s;) {
    char32_t ch;
    size_t used;
    if (!UtfDecode8(s, (size_t)-1, &ch, &used))  // one byte, escaped
      ch = BYTE_ESCAPE_FIRST - 0x80 + (unsigned char)*s;
    char16_t units[2];
    uint32_t n = UtfEncode16(ch, units);
    if (room - out < n)
      break;
    for (uint32_t i = 0; i < n; ++i)
      dest[out++] = units[i];
    s += used;
  }
  dest[out] = 0;
  return out;
}

uint32_t StrToWide(char16_t *dest, const char *src, unsigned destChars) {
  return ToUtf16(dest, src, destChars, false);
}

uint32_t StrFromNativeBytes(char16_t *dest, const char *src, unsigned destChars) {
  return ToUtf16(dest, src, destChars, true);
}

uint32_t StrAnsiBytes(const char16_t *src) {
  return UtfUtf8Bytes(src);
}

uint32_t StrNativeBytes(const char16_t *src) {
  uint32_t n = 0;
  for (const char16_t *s = src; *s;) {
    char bytes[4];
    size_t used;
    n += EncodeNext(s, true, bytes, &used);
    s += used;
  }
  return n;
}

// A malformed byte is one unit either way.
uint32_t StrWideUnits(const char *src) {
  return UtfUtf16Units(src);
}
