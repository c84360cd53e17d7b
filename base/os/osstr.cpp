#include "base/os/osstr.h"
#include "base/os/osstr_internal.h"

#include <cstddef>

#include "base/os/exe/errdump/ederror.h"

static const char32_t REPLACEMENT = 0xFFFD;

// A lone low surrogate that stands for one byte of a system name that was
// not UTF-8 (StrFromNativeBytes); -1 for anything else.
static int EscapedByte(const char16_t *s) {
  if (s[0] >= BYTE_ESCAPE_FIRST && s[0] <= BYTE_ESCAPE_LAST)
    return s[0] & 0xFF;
  return -1;
}

static uint32_t ToUtf8(char *dest, const char16_t *src, unsigned destChars, bool keepBytes) {
  ASSERT(destChars != (unsigned)-1);
  ASSERT(dest != NULL);
  if (!destChars)
    return 0;
  uint32_t out = 0;
  const uint32_t room = destChars - 1;
  if (src) {
    for (const char16_t *s = src; *s;) {
      char32_t ch = *s++;
      char bytes[4];
      uint32_t n;
      int raw = keepBytes ? EscapedByte(s - 1) : -1;
      if (ch >= 0xD800 && ch <= 0xDBFF && *s >= 0xDC00 && *s <= 0xDFFF)
        ch = 0x10000 + ((ch - 0xD800) << 10) + (*s++ - 0xDC00);
      else if (ch >= 0xD800 && ch <= 0xDFFF && raw < 0)
        ch = REPLACEMENT;
      if (raw >= 0) {
        bytes[0] = (char)raw;
        n = 1;
      } else if (ch < 0x80) {
        bytes[0] = (char)ch;
        n = 1;
      } else if (ch < 0x800) {
        bytes[0] = (char)(0xC0 | (ch >> 6));
        bytes[1] = (char)(0x80 | (ch & 0x3F));
        n = 2;
      } else if (ch < 0x10000) {
        bytes[0] = (char)(0xE0 | (ch >> 12));
        bytes[1] = (char)(0x80 | ((ch >> 6) & 0x3F));
        bytes[2] = (char)(0x80 | (ch & 0x3F));
        n = 3;
      } else {
        bytes[0] = (char)(0xF0 | (ch >> 18));
        bytes[1] = (char)(0x80 | ((ch >> 12) & 0x3F));
        bytes[2] = (char)(0x80 | ((ch >> 6) & 0x3F));
        bytes[3] = (char)(0x80 | (ch & 0x3F));
        n = 4;
      }
      if (room - out < n)
        break;
      for (uint32_t i = 0; i < n; ++i)
        dest[out++] = bytes[i];
    }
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

// Decodes one UTF-8 sequence at *p; a malformed byte yields U+FFFD, or
// with keepBytes its escape, and is consumed alone, so decoding always
// makes progress.
static char32_t DecodeUtf8(const unsigned char **p, bool keepBytes) {
  const unsigned char *s = *p;
  unsigned char lead = *s;
  const char32_t bad = keepBytes ? BYTE_ESCAPE_FIRST - 0x80 + lead : REPLACEMENT;
  if (lead < 0x80) {
    *p = s + 1;
    return lead;
  }
  uint32_t n;
  char32_t ch, min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 1;
    ch = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 2;
    ch = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 3;
    ch = lead & 0x07;
    min = 0x10000;
  } else {
    *p = s + 1;
    return bad;
  }
  for (uint32_t i = 1; i <= n; ++i) {
    if ((s[i] & 0xC0) != 0x80) {  // also stops at the terminator
      *p = s + 1;
      return bad;
    }
    ch = (ch << 6) | (s[i] & 0x3F);
  }
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    *p = s + 1;
    return bad;
  }
  *p = s + n + 1;
  return ch;
}

static uint32_t ToUtf16(char16_t *dest, const char *src, unsigned destChars, bool keepBytes) {
  ASSERT(destChars != (unsigned)-1);
  ASSERT(dest != NULL);
  if (!destChars)
    return 0;
  uint32_t out = 0;
  const uint32_t room = destChars - 1;
  if (src) {
    const unsigned char *s = (const unsigned char *)src;
    while (*s) {
      char32_t ch = DecodeUtf8(&s, keepBytes);
      if (ch >= 0x10000) {
        if (room - out < 2)
          break;
        ch -= 0x10000;
        dest[out++] = (char16_t)(0xD800 + (ch >> 10));
        dest[out++] = (char16_t)(0xDC00 + (ch & 0x3FF));
      } else {
        if (room - out < 1)
          break;
        dest[out++] = (char16_t)ch;
      }
    }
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

static uint32_t Utf8Bytes(const char16_t *src, bool keepBytes) {
  uint32_t n = 0;
  for (const char16_t *s = src; *s; ++s) {
    if (keepBytes && EscapedByte(s) >= 0)
      n += 1;
    else if (*s < 0x80)
      n += 1;
    else if (*s < 0x800)
      n += 2;
    else if (*s >= 0xD800 && *s <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      n += 4;
      ++s;
    } else
      n += 3;
  }
  return n;
}

uint32_t StrAnsiBytes(const char16_t *src) {
  return Utf8Bytes(src, false);
}

uint32_t StrNativeBytes(const char16_t *src) {
  return Utf8Bytes(src, true);
}

// A malformed byte is one unit either way.
uint32_t StrWideUnits(const char *src) {
  uint32_t n = 0;
  const unsigned char *s = (const unsigned char *)src;
  while (*s)
    n += DecodeUtf8(&s, false) >= 0x10000 ? 2 : 1;
  return n;
}
