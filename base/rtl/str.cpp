// String functions; the wide and narrow forms share one template each.
// Narrow characters compare and hash as signed bytes, wide ones unsigned.

#include "base/rtl/str.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"

namespace {

// The value a character compares and hashes with.
inline int32_t CharValue(char16_t c) { return (int32_t)c; }
// Plain char is signed on some platforms and unsigned on others; the cast fixes the result. Byte
// 0x80 becomes -128, so it sorts before 'A' and enters a hash as 0xFFFFFF80.
inline int32_t CharValue(char c) { return (int32_t)(signed char)c; }

template <class T>
inline T FoldLower(T c) {
  return (c >= 'A' && c <= 'Z') ? (T)(c + ('a' - 'A')) : c;
}

template <class T>
inline T FoldUpper(T c) {
  // Hash folds upward while Cmp folds downward. The direction matters to Cmp's ordering, because
  // characters such as '[' lie between 'Z' and 'a'; changing it in Hash would change the hash
  // values.
  return (c >= 'a' && c <= 'z') ? (T)(c - ('a' - 'A')) : c;
}

template <class T>
uint32_t Len(const T *s) {
  const T *p = s;
  while (*p)
    ++p;
  return (uint32_t)(p - s);
}

// The last slot is kept for the terminator, so the result is at most dstChars - 1: "hello" into 3
// characters writes "he" and returns 2.
template <class T>
uint32_t CopyLen(T *dst, const T *src, uint32_t dstChars) {
  if (!dstChars)
    return 0;
  uint32_t i = 0;
  for (; i + 1 < dstChars && src[i]; ++i)
    dst[i] = src[i];
  dst[i] = 0;
  return i;
}

template <class T>
void Cat(T *dst, const T *src, uint32_t dstChars) {
  if (!dstChars)
    return;
  uint32_t i = 0;
  // The search for the end of dst is bounded too. Without a terminator in reach i stops at
  // dstChars - 1, nothing is appended, and the terminator below cuts the old text: "abcdef" with
  // dstChars 4 becomes "abc".
  while (i + 1 < dstChars && dst[i])
    ++i;
  for (; i + 1 < dstChars && *src; ++i)
    dst[i] = *src++;
  dst[i] = 0;
}

template <class T>
T *Dup(const T *src) {
  // Widened to size_t before the addition and the multiplication, so neither is done in 32 bits.
  size_t bytes = ((size_t)Len(src) + 1) * sizeof(T);
  return static_cast<T *>(MEM_DUP(src, bytes, 0));
}

// Stops at the first difference, at a shared terminator or after chars characters; chars 0
// therefore compares equal. A shorter string sorts first because its terminator is 0.
template <class T, bool FOLD>
int Cmp(const T *a, const T *b, uint32_t chars) {
  for (; chars; --chars, ++a, ++b) {
    int32_t ca = CharValue(FOLD ? FoldLower(*a) : *a);
    int32_t cb = CharValue(FOLD ? FoldLower(*b) : *b);
    if (ca != cb)
      return ca > cb ? 1 : -1;
    // ca equals cb at this point, so a zero means that both strings end here. Going on would read
    // past them.
    if (!ca)
      break;
  }
  return 0;
}

template <class T>
const T *Chr(const T *s, T ch, uint32_t chars) {
  for (; chars; --chars, ++s) {
    // The match is tested before the terminator, which is what lets a search for 0 succeed.
    // Callers that must not match the terminator have to exclude it themselves, as Tokenize does.
    if (*s == ch)
      return s;
    if (!*s)
      break;
  }
  return nullptr;
}

template <class T>
const T *RChr(const T *s, T ch) {
  const T *found = nullptr;
  for (; *s; ++s)
    if (*s == ch)
      found = s;
  return found;
}

template <class T, bool FOLD>
const T *Str(const T *s, const T *sub) {
  if (!*sub)
    return s;
  for (; *s; ++s) {
    uint32_t i = 0;
    // Reading s[i] stays within the string: sub[i] is not zero here, so the terminator of s is a
    // mismatch and ends the loop.
    while (sub[i] && (FOLD ? FoldLower(s[i]) == FoldLower(sub[i]) : s[i] == sub[i]))
      ++i;
    if (!sub[i])
      return s;
  }
  return nullptr;
}

const uint32_t HASH_TABLE[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D,
    0x726F48ED, 0xCE1C088C, 0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27,
    0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// The result depends on the order of the characters through h and on the running sum acc. An empty
// string or chars 0 returns the starting value of result.
template <class T, bool FOLD>
uint32_t Hash(const T *s, uint32_t chars) {
  uint32_t h = 0xE2C15C9D;
  uint32_t result = 0x325D1EAE;
  uint32_t acc = 0x2170A28A;
  for (; chars && *s; --chars, ++s) {
    uint32_t c = (uint32_t)CharValue(FOLD ? FoldUpper(*s) : *s);
    h = (h << 3) ^ c;
    // The index takes the low four bits of the character, with the lowest bit of the previous h
    // mixed into bit 3 by the shift.
    acc += HASH_TABLE[h & 15];
    result ^= acc + h;
  }
  return result;
}

inline bool IsSpace(uint32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline int DigitValue(uint32_t c) {
  if (c >= '0' && c <= '9')
    return (int)(c - '0');
  if (c >= 'a' && c <= 'z')
    return (int)(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z')
    return (int)(c - 'A' + 10);
  // Larger than any accepted base, so a character that is no digit, the terminator included, ends
  // the digit loop.
  return 99;
}

// strtoul's walk over digits, with a 64-bit magnitude that saturates.
// Returns false (and leaves *end at s) when no digits were found.
template <class T>
bool ParseInteger(const T *s, const T **end, int base, bool *negative, uint64_t *magnitude) {
  *negative = false;
  *magnitude = 0;
  // Set before any check, so each failing return leaves *end at s, ahead of the white space and
  // sign.
  if (end)
    *end = s;
  if (base != 0 && (base < 2 || base > 36))
    return false;
  const T *p = s;
  // The cast through uint16_t turns a negative narrow byte into a value such as 0xFF80, outside
  // the space and digit ranges, and leaves wide characters as they are.
  while (IsSpace((uint32_t)(uint16_t)*p))
    ++p;
  if (*p == '+' || *p == '-')
    *negative = *p++ == '-';
  // The prefix counts only when a hexadecimal digit follows the x. With "0x" and base 0 the number
  // is therefore the octal "0", and parsing stops at the x. Each character is read only after the
  // one before it matched, so the test does not run past the terminator.
  auto hexPrefix = [&](const T *q) {
    return q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && DigitValue((uint32_t)(uint16_t)q[2]) < 16;
  };
  if (base == 0)
    base = hexPrefix(p) ? 16 : (*p == '0' ? 8 : 10);
  if (base == 16 && hexPrefix(p))
    p += 2;
  const T *first = p;
  uint64_t value = 0;
  for (int d; (d = DigitValue((uint32_t)(uint16_t)*p)) < base; ++p) {
    // The value before this step is at most 2^32 and the base at most 36, so 64 bits cannot
    // overflow. Once saturated it stays so, because every further digit multiplies by at least 2,
    // while p still moves over the remaining digits.
    value = value * (uint64_t)base + (uint64_t)d;
    if (value > 0xFFFFFFFFull)
      value = 0x100000000ull;  // saturated: stays out of range
  }
  if (p == first)
    return false;
  *magnitude = value;
  if (end)
    *end = p;
  return true;
}

template <class T>
int32_t ToInt(const T *s, const T **end, int base) {
  bool negative;
  uint64_t magnitude;
  if (!ParseInteger(s, end, base, &negative, &magnitude))
    return 0;
  // Magnitudes from 2^31 up return INT32_MIN directly, since 2^31 itself has no positive int32_t
  // to negate.
  if (negative)
    return magnitude >= 0x80000000ull ? INT32_MIN : -(int32_t)magnitude;
  return magnitude > 0x7FFFFFFFull ? INT32_MAX : (int32_t)magnitude;
}

template <class T>
uint32_t ToUnsigned(const T *s, const T **end, int base) {
  bool negative;
  uint64_t magnitude;
  if (!ParseInteger(s, end, base, &negative, &magnitude))
    return 0;
  // The range check comes before the sign, so an oversized negative number gives the maximum too.
  // One in range wraps as with strtoul: "-1" becomes 0xFFFFFFFF.
  if (magnitude > 0xFFFFFFFFull)
    return 0xFFFFFFFFu;
  return negative ? (uint32_t)(0u - (uint32_t)magnitude) : (uint32_t)magnitude;
}

inline uint32_t Utf8Size(char16_t c) { return c < 0x80 ? 1 : (c < 0x800 ? 2 : 3); }

}  // namespace

uint32_t StrLen(const char16_t *s) { return Len(s); }
uint32_t StrLenA(const char *s) { return Len(s); }
uint32_t StrBytes(const char16_t *s) { return (Len(s) + 1) * (uint32_t)sizeof(char16_t); }
uint32_t StrBytesA(const char *s) { return Len(s) + 1; }

void StrCopy(char16_t *dst, const char16_t *src, uint32_t dstChars) { CopyLen(dst, src, dstChars); }
void StrCopyA(char *dst, const char *src, uint32_t dstChars) { CopyLen(dst, src, dstChars); }
uint32_t StrCopyLen(char16_t *dst, const char16_t *src, uint32_t dstChars) {
  return CopyLen(dst, src, dstChars);
}

void StrCat(char16_t *dst, const char16_t *src, uint32_t dstChars) { Cat(dst, src, dstChars); }
void StrCatA(char *dst, const char *src, uint32_t dstChars) { Cat(dst, src, dstChars); }

char16_t *StrDup(const char16_t *src) { return Dup(src); }
char *StrDupA(const char *src) { return Dup(src); }

void StrLower(char16_t *s, uint32_t chars) {
  // The chars > 1 test leaves the last slot of the buffer alone, and also makes 0 and 1 do
  // nothing.
  for (; chars > 1 && *s; --chars, ++s)
    *s = FoldLower(*s);
}

char16_t *StrCopyLower(char16_t *dst, const char16_t *src, uint32_t dstChars) {
  if (!dstChars)
    return dst;
  // dst itself advances, so after the loop it points at the terminator and a caller can go on
  // writing from there.
  for (; dstChars > 1 && *src; --dstChars)
    *dst++ = FoldLower(*src++);
  *dst = 0;
  return dst;
}

int StrCmp(const char16_t *a, const char16_t *b, uint32_t chars) { return Cmp<char16_t, false>(a, b, chars); }
int StrCmpA(const char *a, const char *b, uint32_t chars) { return Cmp<char, false>(a, b, chars); }
int StrCmpI(const char16_t *a, const char16_t *b, uint32_t chars) { return Cmp<char16_t, true>(a, b, chars); }
int StrCmpIA(const char *a, const char *b, uint32_t chars) { return Cmp<char, true>(a, b, chars); }

const char16_t *StrChr(const char16_t *s, char16_t ch, uint32_t chars) { return Chr(s, ch, chars); }
const char *StrChrA(const char *s, char ch, uint32_t chars) { return Chr(s, ch, chars); }
const char16_t *StrRChr(const char16_t *s, char16_t ch) { return RChr(s, ch); }
const char *StrRChrA(const char *s, char ch) { return RChr(s, ch); }
const char16_t *StrStr(const char16_t *s, const char16_t *sub) { return Str<char16_t, false>(s, sub); }
const char *StrStrA(const char *s, const char *sub) { return Str<char, false>(s, sub); }
const char16_t *StrStrI(const char16_t *s, const char16_t *sub) { return Str<char16_t, true>(s, sub); }
const char *StrStrIA(const char *s, const char *sub) { return Str<char, true>(s, sub); }

uint32_t StrHash(const char16_t *s, uint32_t chars) { return Hash<char16_t, false>(s, chars); }
uint32_t StrHashI(const char16_t *s, uint32_t chars) { return Hash<char16_t, true>(s, chars); }
uint32_t StrHashA(const char *s, uint32_t chars) { return Hash<char, false>(s, chars); }

float StrToFloat(const char16_t *s, const char16_t **end) {
  // strtod on a narrow copy of the ASCII run at s; a number never holds
  // anything else.
  const char16_t *p = s;
  // Skipped here and not left to strtod, because only the text from p on is copied and *end is
  // computed from p.
  while (IsSpace(*p))
    ++p;
  uint32_t run = 0;
  while (p[run] && p[run] < 0x80)
    ++run;
  char local[256];
  // A run of up to 255 characters leaves room for the terminator in local; a longer one goes to
  // the heap.
  char *text = run < sizeof(local) ? local : static_cast<char *>(MEM_ALLOC(run + 1, 0));
  for (uint32_t i = 0; i < run; ++i)
    text[i] = (char)p[i];
  text[run] = 0;
  char *stop = text;
  double value = strtod(text, &stop);
  // Each wide unit became one byte, so offsets carry over: for "  1.5e3x" p is s + 2 and strtod
  // stops after 5, giving s + 7. When nothing parsed, *end goes back to s, before the white space.
  if (end)
    *end = stop == text ? s : p + (stop - text);
  if (text != local)
    MemFree(text);
  return (float)value;
}

int32_t StrToInt(const char16_t *s, const char16_t **end, int base) { return ToInt(s, end, base); }
int32_t StrToIntA(const char *s, const char **end, int base) { return ToInt(s, end, base); }
uint32_t StrToUnsigned(const char16_t *s, const char16_t **end, int base) {
  return ToUnsigned(s, end, base);
}
uint32_t StrToUnsignedA(const char *s, const char **end, int base) { return ToUnsigned(s, end, base); }

namespace {

// One token: *taken receives the characters the token holds, whether or not
// they fit into dst.
bool Tokenize(const char16_t **cursor, char16_t *dst, uint32_t dstChars,
              const char16_t *delimiters, uint32_t *taken) {
  const char16_t *p = *cursor;
  bool quoted = false;
  // The *p test is needed because StrChr finds the terminator of delimiters when asked for 0, and
  // the loop would run off the end of the text.
  while (*p && StrChr(delimiters, *p)) {
    if (*p++ == u'"') {
      quoted = true;
      // Leaves the loop at once, so delimiters right after the opening quote belong to the token.
      break;
    }
  }

  uint32_t offset = 0;
  const char16_t *first = p;
  for (; *p; ++p) {
    // An unquoted token also ends at a quote when the set contains one. The quote is not consumed,
    // so the next call opens a quoted token with it: ab"c d" yields ab, then c d.
    if (quoted ? (*p == u'"') : (StrChr(delimiters, *p) != nullptr))
      break;
    if (offset + 1 < dstChars)
      dst[offset++] = *p;
  }
  *taken = (uint32_t)(p - first);
  // The closing quote must be consumed, or the next call would take it for an opening one.
  if (quoted && *p == u'"')
    ++p;
  // With dstChars 0 nothing is written and dst may be null, as in the measuring pass of
  // StrTokenizeArray.
  if (dstChars) {
    uint32_t chars = dstChars;
    ASSERT(offset < chars);
    dst[offset] = 0;
  }
  *cursor = p;
  return *taken || quoted;
}

}  // namespace

bool StrTokenize(const char16_t **cursor, char16_t *dst, uint32_t dstChars,
                 const char16_t *delimiters) {
  uint32_t taken;
  return Tokenize(cursor, dst, dstChars, delimiters, &taken);
}

bool StrTokenizeArray(const char16_t **cursor, TArray<char16_t> *destArray,
                      const char16_t *delimiters) {
  ASSERT(!destArray->Count());
  // The first pass works on a copy of the cursor and only measures. The second walks the same text
  // from the same place, so taken + 1 characters hold the token without a cut. When no token is
  // left, the array still gets a lone terminator.
  const char16_t *probe = *cursor;
  uint32_t taken;
  Tokenize(&probe, nullptr, 0, delimiters, &taken);
  destArray->SetCount(taken + 1);
  return Tokenize(cursor, destArray->Ptr(), taken + 1, delimiters, &taken);
}

uint32_t StrToUtf8(char *dst, const char16_t *src, uint32_t dstBytes) {
  uint32_t pos = 0;
  for (; *src; ++src) {
    char16_t c = *src;
    uint32_t n = Utf8Size(c);
    // Computed in 64 bits so that the sum cannot wrap. U+20AC needs 3 bytes plus the terminator,
    // so a 3-byte buffer receives only the terminator.
    if ((uint64_t)pos + n + 1 > dstBytes)
      break;
    if (n == 1) {
      dst[pos] = (char)c;
    } else if (n == 2) {
      dst[pos] = (char)(0xC0 | (c >> 6));
      dst[pos + 1] = (char)(0x80 | (c & 0x3F));
    } else {
      // The unit is split into 4, 6 and 6 bits: U+20AC gives E2 82 AC.
      dst[pos] = (char)(0xE0 | (c >> 12));
      dst[pos + 1] = (char)(0x80 | ((c >> 6) & 0x3F));
      dst[pos + 2] = (char)(0x80 | (c & 0x3F));
    }
    pos += n;
  }
  if (pos < dstBytes)
    dst[pos] = 0;
  return pos;
}

uint32_t StrUtf8Bytes(const char16_t *s, uint32_t chars) {
  uint32_t bytes = 1;
  for (; chars && *s; --chars, ++s)
    bytes += Utf8Size(*s);
  return bytes;
}

uint32_t StrFromUtf8(char16_t *dst, const char *src, uint32_t dstChars) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(src);
  uint32_t pos = 0;
  // pos stays below dstChars whenever dstChars is not 0, so the subtraction cannot wrap. Two free
  // slots are required, one for the character and one for the terminator.
  while (*p && dstChars - pos >= 2) {
    uint32_t b = *p++;
    if (b < 0x80) {
      dst[pos++] = (char16_t)b;
      continue;
    }
    uint32_t follow;
    uint32_t c;
    if ((b & 0xF0) == 0xE0) {
      follow = 2;
      c = b & 0x0F;
    } else if ((b & 0xE0) == 0xC0) {
      follow = 1;
      c = b & 0x1F;
    } else {
      continue;  // stray continuation byte or a lead we do not decode
    }
    // Counts bytes consumed, not bytes accepted. In E2 41 82 the 41 uses up a place without adding
    // bits, which leaves U+0082.
    for (; follow && *p; --follow, ++p) {
      if ((*p & 0xC0) == 0x80)
        c = (c << 6) | (*p & 0x3F);
    }
    if (follow)
      break;  // cut short by the terminator: the text ends here
    dst[pos++] = (char16_t)c;
  }
  if (pos < dstChars)
    dst[pos] = 0;
  return pos;
}

char16_t CharToLowerLatin1(char16_t ch) {
  // In both accepted Latin-1 ranges the lower-case form lies 0x20 higher, as it does in ASCII:
  // 0xC0 becomes 0xE0.
  if ((ch >= u'A' && ch <= u'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
    return (char16_t)(ch + 0x20);
  return ch;
}

char HexDigit(uint32_t n) { return "0123456789ABCDEF"[n & 15]; }
