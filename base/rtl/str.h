// String functions of the program.
//
// Text is UTF-16 in char16_t ("wide"); the A forms take 8-bit text
// ("narrow"). Buffers are sized in characters, and every function that
// writes into a caller's buffer cuts the text to fit and terminates it.
// Case-insensitive operations fold only the ASCII letters A to Z.
//
// Counts named `chars` in comparisons, searches and hashes are maxima:
// STR_ALL (the default) means the whole string.
#pragma once

#include <cstdarg>
#include <cstdint>

template <class T>
class TArray;

constexpr uint32_t STR_ALL = (uint32_t)-1;

// Length and size.
uint32_t StrLen(const char16_t *s);
uint32_t StrLenA(const char *s);
uint32_t StrBytes(const char16_t *s);  // bytes including the terminator
uint32_t StrBytesA(const char *s);

// Copies at most dstChars - 1 characters and terminates; dstChars 0 writes nothing.
void StrCopy(char16_t *dst, const char16_t *src, uint32_t dstChars);
void StrCopyA(char *dst, const char *src, uint32_t dstChars);
// As StrCopy; returns the number of characters copied.
uint32_t StrCopyLen(char16_t *dst, const char16_t *src, uint32_t dstChars);
// Appends while room remains and always terminates (at dstChars - 1 when
// dst held no terminator within its first dstChars - 1 characters).
void StrCat(char16_t *dst, const char16_t *src, uint32_t dstChars);
void StrCatA(char *dst, const char *src, uint32_t dstChars);
// Heap copies (free with MemFree).
char16_t *StrDup(const char16_t *src);
char *StrDupA(const char *src);
// Folds A-Z to a-z in place over at most chars - 1 characters.
void StrLower(char16_t *s, uint32_t chars);
// StrCopy folding A-Z to a-z; returns a pointer to the terminator written
// (dst itself when dstChars is 0).
char16_t *StrCopyLower(char16_t *dst, const char16_t *src, uint32_t dstChars);

// Comparison: 0, or 1 when a's character is greater, -1 when smaller.
// Wide characters compare unsigned, narrow bytes signed.
int StrCmp(const char16_t *a, const char16_t *b, uint32_t chars = STR_ALL);
int StrCmpA(const char *a, const char *b, uint32_t chars = STR_ALL);
int StrCmpI(const char16_t *a, const char16_t *b, uint32_t chars = STR_ALL);
int StrCmpIA(const char *a, const char *b, uint32_t chars = STR_ALL);

// Search. StrChr with ch 0 finds the terminator; StrRChr never does.
const char16_t *StrChr(const char16_t *s, char16_t ch, uint32_t chars = STR_ALL);
const char *StrChrA(const char *s, char ch, uint32_t chars = STR_ALL);
const char16_t *StrRChr(const char16_t *s, char16_t ch);
const char *StrRChrA(const char *s, char ch);
// An empty sub finds s itself.
const char16_t *StrStr(const char16_t *s, const char16_t *sub);
const char *StrStrA(const char *s, const char *sub);
const char16_t *StrStrI(const char16_t *s, const char16_t *sub);
const char *StrStrIA(const char *s, const char *sub);

// Hashes for hash and token tables. StrHashI folds a-z to A-Z first;
// StrHashA takes each byte as a signed value.
uint32_t StrHash(const char16_t *s, uint32_t chars = STR_ALL);
uint32_t StrHashI(const char16_t *s, uint32_t chars = STR_ALL);
uint32_t StrHashA(const char *s, uint32_t chars = STR_ALL);

// printf-style formatting into count characters. count 0 writes nothing and
// returns 0; otherwise the output is terminated and the result is the number
// of characters written (count - 1 when the text was cut).
//
// Conversions: d i u x X o c C s S p f F e E g G a A %, with the flags
// - + space # 0, width and precision (also as *), and the length modifiers
// hh h (char, short), l and I32 (32 bits, as the program's long),
// ll I64 j q (64 bits), z t I (pointer-sized) and L (long double).
// In a wide format %s and %c take wide text and %S and %C narrow text; in a
// narrow format it is the other way round; h forces narrow, l wide. Narrow
// text is UTF-8 where it meets wide text (bytes that are not UTF-8 are taken
// as Latin-1). %p prints at least 8 upper-case hexadecimal digits, more for
// an address above 32 bits. %n writes nothing.
uint32_t StrPrintf(char16_t *dst, uint32_t count, const char16_t *format, ...);
uint32_t StrPrintfA(char *dst, uint32_t count, const char *format, ...);
uint32_t StrPrintfV(char16_t *dst, uint32_t count, const char16_t *format, va_list args);
uint32_t StrPrintfVA(char *dst, uint32_t count, const char *format, va_list args);

// Appends formatted text to a character array, which then ends in exactly
// one terminator; repeated calls concatenate.
void StrArrayPrintf(TArray<char16_t> *dest, const char16_t *format, ...);
void StrArrayPrintfA(TArray<char> *dest, const char *format, ...);
void StrArrayPrintfVA(TArray<char> *dest, const char *format, va_list args);

// Number parsing with the C library's rules (leading white space, sign;
// base 0: 0x hexadecimal, leading 0 octal, else decimal). *end (when end is
// not null) receives where parsing stopped, s itself when nothing was parsed.
// Out-of-range values clamp to the type's limits.
float StrToFloat(const char16_t *s, const char16_t **end);
int32_t StrToInt(const char16_t *s, const char16_t **end, int base);
int32_t StrToIntA(const char *s, const char **end, int base);
uint32_t StrToUnsigned(const char16_t *s, const char16_t **end, int base);
uint32_t StrToUnsignedA(const char *s, const char **end, int base);

// Copies the next token at *cursor into dst (at most dstChars - 1
// characters; the cursor still moves over the whole token). A double quote
// in the delimiter set opens a quoted token that only a double quote ends;
// an empty quoted token counts. Returns false when only delimiters or
// nothing remained.
bool StrTokenize(const char16_t **cursor, char16_t *dst, uint32_t dstChars,
                 const char16_t *delimiters);
// The same into an empty character array, which is left terminated.
bool StrTokenizeArray(const char16_t **cursor, TArray<char16_t> *destArray,
                      const char16_t *delimiters);

// UTF-8. Each 16-bit unit becomes 1, 2 or 3 bytes (surrogates are not
// paired). StrToUtf8 stops before a character that would not leave room for
// the terminator and returns the bytes written without it.
uint32_t StrToUtf8(char *dst, const char16_t *src, uint32_t dstBytes);
// Bytes StrToUtf8 needs for at most chars units, terminator included.
uint32_t StrUtf8Bytes(const char16_t *s, uint32_t chars = STR_ALL);
// Decodes up to 3-byte sequences; stray bytes are skipped, broken
// continuation bytes swallowed. Returns the characters written.
uint32_t StrFromUtf8(char16_t *dst, const char *src, uint32_t dstChars);

// Single characters.
char16_t CharToLowerLatin1(char16_t ch);
char HexDigit(uint32_t n);
