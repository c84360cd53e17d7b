/*
 * Wraps the UTF converters for ordinary text and for system names. The two kinds differ in one
 * flag, UTF_KEEP_BYTES, and the calls that write also refuse a null destination and a size of
 * (unsigned)-1.
 */
#include "base/os/osstr.h"
#include "base/os/osstr_internal.h"

#include <cstddef>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/utf.h"

uint32_t StrToAnsi(char *dest, const char16_t *src, unsigned destChars) {
  ASSERT(destChars != (unsigned)-1);
  ASSERT(dest != NULL);
  return UtfToUtf8(dest, src, destChars);
}

uint32_t StrToNativeBytes(char *dest, const char16_t *src, unsigned destChars) {
  ASSERT(destChars != (unsigned)-1);
  ASSERT(dest != NULL);
  return UtfToUtf8(dest, src, destChars, UTF_KEEP_BYTES);
}

uint32_t StrToWide(char16_t *dest, const char *src, unsigned destChars) {
  ASSERT(destChars != (unsigned)-1);
  ASSERT(dest != NULL);
  return UtfToUtf16(dest, src, destChars);
}

uint32_t StrFromNativeBytes(char16_t *dest, const char *src, unsigned destChars) {
  ASSERT(destChars != (unsigned)-1);
  ASSERT(dest != NULL);
  return UtfToUtf16(dest, src, destChars, UTF_KEEP_BYTES);
}

uint32_t StrAnsiBytes(const char16_t *src) {
  return UtfUtf8Bytes(src);
}

// Needs the same flag as StrToNativeBytes: an escaped byte counts as one here, but without it as
// the three bytes of U+FFFD.
uint32_t StrNativeBytes(const char16_t *src) {
  return UtfUtf8Bytes(src, UTF_KEEP_BYTES);
}

// A malformed byte is one unit either way.
uint32_t StrWideUnits(const char *src) {
  return UtfUtf16Units(src);
}
