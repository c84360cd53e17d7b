// UTF-8 and UTF-16 at the system's edge: file names, the terminal, the
// window system's text and narrow printf arguments. One character at a
// time for callers with rules of their own, and whole strings.
//
// Each byte that is not part of well-formed UTF-8 decodes to U+FFFD on its
// own, so that a converted text has as many units as one that keeps those
// bytes (the OS layer's system names); an unpaired surrogate decodes to
// U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char32_t UTF_REPLACEMENT = 0xFFFD;

// Decodes the character at s, reading at most avail units (at least 1); a
// 0 unit ends a sequence like any other non-continuation. Returns true for
// a well-formed character; false with *ch U+FFFD and *used 1 for a
// malformed one. *used is the units taken.
bool UtfDecode8(const char *s, size_t avail, char32_t *ch, size_t *used);
bool UtfDecode16(const char16_t *s, size_t avail, char32_t *ch, size_t *used);

// Encodes ch (below 0x110000) and returns the units written: at most 4
// bytes, at most 2 UTF-16 units.
uint32_t UtfEncode8(char32_t ch, char *bytes);
uint32_t UtfEncode16(char32_t ch, char16_t *units);

// System names are bytes that need not be UTF-8. With UTF_KEEP_BYTES a
// byte that is not part of well-formed UTF-8 becomes the lone low
// surrogate U+DC00 + byte, and such a surrogate turns back into its byte,
// so that a name read from the system reaches it again unchanged.
enum : uint32_t { UTF_KEEP_BYTES = 1 };
constexpr char16_t UTF_BYTE_ESCAPE_FIRST = 0xDC80;
constexpr char16_t UTF_BYTE_ESCAPE_LAST = 0xDCFF;

// Convert the terminated src (null: empty) into dest of destUnits units
// and return the units written without the terminator. Text that does not
// fit is cut before the first character that would not leave room for
// the terminator, so no character is ever split; destUnits 0 writes
// nothing.
uint32_t UtfToUtf8(char *dest, const char16_t *src, uint32_t destUnits, uint32_t flags = 0);
uint32_t UtfToUtf16(char16_t *dest, const char *src, uint32_t destUnits, uint32_t flags = 0);
// Units the conversions write for all of src, terminator not included
// (a kept byte is one unit either way).
uint32_t UtfUtf8Bytes(const char16_t *src, uint32_t flags = 0);
uint32_t UtfUtf16Units(const char *src);
