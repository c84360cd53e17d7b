/*
 * Converts between UTF-8 and UTF-16 a character at a time: a decoder yields a code point and the
 * units it took, and an encoder writes that code point in the other form. The string converters
 * repeat this until the terminator or until the next character does not fit. The counting
 * functions walk the text the same way but keep only the lengths, so they can size a buffer
 * beforehand. Malformed input does not stop a conversion; it takes one unit and becomes U+FFFD or,
 * with UTF_KEEP_BYTES, an escape for the byte.
 */
#include "base/rtl/utf.h"

bool UtfDecode8(const char *s, size_t avail, char32_t *ch, size_t *used) {
  const unsigned char *p = (const unsigned char *)s;
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *ch = lead;
    *used = 1;
    return true;
  }
  // The lead byte fixes the length and the range of the second byte, which
  // keeps out overlong forms, surrogates and values above U+10FFFF.
  size_t follow;
  char32_t value;
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 are left out because they could only spell values below 0x80; they end in the last
  // branch with stray continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    value = lead & 0x0F;
    // E0 followed by 80 to 9F would spell a value below U+0800, which fits two bytes; ED followed
    // by A0 to BF would spell a surrogate.
    if (lead == 0xE0)
      low = 0xA0;
    else if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    value = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else {
    *ch = UTF_REPLACEMENT;
    *used = 1;
    return false;
  }
  for (size_t i = 1; i <= follow; ++i) {
    // A unit past avail counts as 0, which is below every lower bound, so a cut sequence fails
    // just as one ended by the terminator does.
    unsigned char c = i < avail ? p[i] : 0;
    if (c < low || c > high) {
      *ch = UTF_REPLACEMENT;
      *used = 1;
      return false;
    }
    // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
    value = (value << 6) | (c & 0x3F);
    // Only the second byte has a narrowed range; later ones may be any continuation byte.
    low = 0x80;
    high = 0xBF;
  }
  *ch = value;
  *used = follow + 1;
  return true;
}

bool UtfDecode16(const char16_t *s, size_t avail, char32_t *ch, size_t *used) {
  char32_t c = s[0];
  *used = 1;
  if (c < 0xD800 || c > 0xDFFF) {
    *ch = c;
    return true;
  }
  // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. An unpaired unit takes only itself, so the
  // one after it is decoded afresh.
  if (c <= 0xDBFF && avail > 1 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    *ch = 0x10000 + ((c - 0xD800) << 10) + (char32_t)(s[1] - 0xDC00);
    *used = 2;
    return true;
  }
  *ch = UTF_REPLACEMENT;
  return false;
}

uint32_t UtfEncode8(char32_t ch, char *bytes) {
  if (ch < 0x80) {
    bytes[0] = (char)ch;
    return 1;
  }
  if (ch < 0x800) {
    bytes[0] = (char)(0xC0 | (ch >> 6));
    bytes[1] = (char)(0x80 | (ch & 0x3F));
    return 2;
  }
  if (ch < 0x10000) {
    bytes[0] = (char)(0xE0 | (ch >> 12));
    bytes[1] = (char)(0x80 | ((ch >> 6) & 0x3F));
    bytes[2] = (char)(0x80 | (ch & 0x3F));
    return 3;
  }
  bytes[0] = (char)(0xF0 | (ch >> 18));
  bytes[1] = (char)(0x80 | ((ch >> 12) & 0x3F));
  bytes[2] = (char)(0x80 | ((ch >> 6) & 0x3F));
  bytes[3] = (char)(0x80 | (ch & 0x3F));
  return 4;
}

uint32_t UtfEncode16(char32_t ch, char16_t *units) {
  if (ch < 0x10000) {
    units[0] = (char16_t)ch;
    return 1;
  }
  // The offset has 20 bits, ten for each half: U+1F600 leaves 0xF600, which splits into 0x3D and
  // 0x200.
  ch -= 0x10000;
  units[0] = (char16_t)(0xD800 + (ch >> 10));
  units[1] = (char16_t)(0xDC00 + (ch & 0x3FF));
  return 2;
}

// The terminated text needs no length: decoding stops at the terminator,
// which is never a continuation unit.
static const size_t TERMINATED = (size_t)-1;

// The UTF-8 of the character at s, or with UTF_KEEP_BYTES the byte it
// escapes.
static uint32_t EncodeNext8(const char16_t *s, uint32_t flags, char *bytes, size_t *used) {
  // Tested before decoding, which would turn the lone surrogate into U+FFFD. The low half of a
  // valid pair never arrives here, as the pair is consumed whole.
  if ((flags & UTF_KEEP_BYTES) && s[0] >= UTF_BYTE_ESCAPE_FIRST && s[0] <= UTF_BYTE_ESCAPE_LAST) {
    bytes[0] = (char)(s[0] & 0xFF);
    *used = 1;
    return 1;
  }
  char32_t ch;
  UtfDecode16(s, TERMINATED, &ch, used);
  return UtfEncode8(ch, bytes);
}

uint32_t UtfToUtf8(char *dest, const char16_t *src, uint32_t destUnits, uint32_t flags) {
  // Without this test destUnits - 1 would wrap to a huge room.
  if (!destUnits)
    return 0;
  uint32_t out = 0;
  const uint32_t room = destUnits - 1;
  for (const char16_t *s = src; s && *s;) {
    char bytes[4];
    size_t used;
    uint32_t n = EncodeNext8(s, flags, bytes, &used);
    // out never exceeds room, so the subtraction cannot wrap. Stopping here, not skipping, keeps
    // the output a prefix of the text.
    if (room - out < n)
      break;
    for (uint32_t i = 0; i < n; ++i)
      dest[out++] = bytes[i];
    s += used;
  }
  dest[out] = 0;
  return out;
}

uint32_t UtfToUtf16(char16_t *dest, const char *src, uint32_t destUnits, uint32_t flags) {
  if (!destUnits)
    return 0;
  uint32_t out = 0;
  const uint32_t room = destUnits - 1;
  for (const char *s = src; s && *s;) {
    char32_t ch;
    size_t used;
    // Only a byte of 0x80 or more is ever malformed on its own.
    if (!UtfDecode8(s, TERMINATED, &ch, &used) && (flags & UTF_KEEP_BYTES))
      ch = 0xDC00 + (unsigned char)*s;
    char16_t units[2];
    // A byte escape is below 0x10000, so it passes through the encoder as a single unit.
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

uint32_t UtfUtf8Bytes(const char16_t *src, uint32_t flags) {
  uint32_t bytes = 0;
  for (const char16_t *s = src; s && *s;) {
    char unused[4];
    size_t used;
    bytes += EncodeNext8(s, flags, unused, &used);
    s += used;
  }
  return bytes;
}

uint32_t UtfUtf16Units(const char *src) {
  uint32_t units = 0;
  for (const char *s = src; s && *s;) {
    char32_t ch;
    size_t used;
    UtfDecode8(s, TERMINATED, &ch, &used);
    // A malformed byte counts as one unit whether it becomes U+FFFD or an escape, so no flags are
    // needed.
    units += ch >= 0x10000 ? 2 : 1;
    s += used;
  }
  return units;
}
