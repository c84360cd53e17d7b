// The program's printf engine, one template for wide and narrow output.
//
// The C library's wide printf cannot serve: its wide characters are 32-bit
// here and its %s/%S follow another convention. Only the digits of floating
// conversions come from the C library (on a narrow buffer).
//
// The core behaves as the classic bounded formatter: it writes at most
// `count` characters, terminates only when room remains, and returns -1 as
// soon as the text would not fit.

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"

namespace {

// A write cursor over a fixed buffer that the Emit functions share. `full` is set when a character
// is refused, not when the last slot is filled, so text of exactly `cap` characters still counts
// as fitting.
template <class T>
struct Out {
  T *dst;
  size_t cap;
  size_t pos;
  bool full;

  void Put(T c) {
    if (pos < cap)
      dst[pos++] = c;
    else
      full = true;
  }
  // Stopping on `full` keeps a huge width or precision cheap: "%2000000000d" into 8 characters
  // ends after the ninth attempt instead of looping two billion times.
  void Repeat(T c, size_t n) {
    for (; n && !full; --n)
      Put(c);
  }
};

// Single bits, because a conversion may carry several flags at once.
enum : uint32_t {
  FLAG_LEFT = 1,
  FLAG_PLUS = 2,
  FLAG_SPACE = 4,
  FLAG_ALT = 8,
  FLAG_ZERO = 16,
};

enum Size { SIZE_DEFAULT, SIZE_CHAR, SIZE_SHORT, SIZE_32, SIZE_64, SIZE_PTR, SIZE_LONG_DOUBLE };

// Which width of text a %s or %c takes.
enum TextWidth { TEXT_NATIVE, TEXT_NARROW, TEXT_WIDE };

// One parsed conversion. `hasPrecision` is kept apart from `precision` because an explicit zero
// means something: "%.0d" of 0 prints nothing, while "%d" of 0 prints "0".
struct Spec {
  uint32_t flags = 0;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  Size size = SIZE_DEFAULT;
  TextWidth text = TEXT_NATIVE;
};

// Called on both sides of a field with the same `used`. The comparison lets just one of the two
// calls write: the one before the body when right-justified, the one after it with FLAG_LEFT.
template <class T>
void Pad(Out<T> *out, const Spec &spec, size_t used, bool before) {
  if (spec.width > used && ((spec.flags & FLAG_LEFT) != 0) != before)
    out->Repeat((T)' ', spec.width - used);
}

// A field of prefix, zeros and body, justified within the width.
template <class T>
void EmitField(Out<T> *out, const Spec &spec, const char *prefix, size_t zeros, const char *body,
               size_t bodyLen) {
  size_t prefixLen = strlen(prefix);
  // Zeros go between prefix and body, so a sign or "0x" stays in front of them: prefix "-", two
  // zeros and "42" give "-0042". Callers that turn the width into zeros leave nothing here for Pad
  // to add.
  size_t used = prefixLen + zeros + bodyLen;
  Pad(out, spec, used, true);
  for (size_t i = 0; i < prefixLen; ++i)
    out->Put((T)(unsigned char)prefix[i]);
  out->Repeat((T)'0', zeros);
  for (size_t i = 0; i < bodyLen && !out->full; ++i)
    out->Put((T)(unsigned char)body[i]);
  Pad(out, spec, used, false);
}

template <class T>
void EmitInteger(Out<T> *out, Spec spec, uint64_t value, bool negative, bool isSigned,
                 unsigned base, bool upper) {
  // Sixty-four bits need at most 22 digits in octal, the smallest base used here, so 24 is enough.
  char digits[24];
  size_t n = 0;
  const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits come out lowest first and are reversed into `body` below. Zero yields no digits, which
  // leaves the next test to decide between "0" and nothing.
  for (uint64_t v = value; v; v /= base)
    digits[n++] = set[v % base];
  if (!n && !(spec.hasPrecision && spec.precision == 0))
    digits[n++] = '0';
  char body[24];
  for (size_t i = 0; i < n; ++i)
    body[i] = digits[n - 1 - i];

  const char *prefix = "";
  if (isSigned) {
    if (negative)
      prefix = "-";
    else if (spec.flags & FLAG_PLUS)
      prefix = "+";
    else if (spec.flags & FLAG_SPACE)
      prefix = " ";
  }
  // Zero takes no "0x", so "%#x" of 0 is plain "0".
  if ((spec.flags & FLAG_ALT) && base == 16 && value)
    prefix = upper ? "0X" : "0x";

  size_t zeros = spec.hasPrecision && spec.precision > n ? spec.precision - n : 0;
  // Octal's alternate form asks for a leading zero, not a prefix: 8 gives "010". Zeros from the
  // precision already serve, and `!n` covers "%#.0o" of 0, where `body` is empty and must not be
  // read.
  if ((spec.flags & FLAG_ALT) && base == 8 && !zeros && (!n || body[0] != '0'))
    zeros = 1;
  // Left justification or a precision cancels zero padding. Otherwise the zeros fill the width:
  // "%05d" of -42 has used = 3, so two zeros make "-0042". This replaces the octal zero rather
  // than adding to it, and only when the width asks for more.
  if ((spec.flags & FLAG_ZERO) && !(spec.flags & FLAG_LEFT) && !spec.hasPrecision) {
    size_t used = strlen(prefix) + n;
    if (spec.width > used + zeros)
      zeros = spec.width - used;
  }
  EmitField(out, spec, prefix, zeros, body, n);
}

template <class T>
void EmitFloat(Out<T> *out, const Spec &spec, double value, char conv) {
  // The C library writes sign, digits and exponent; width and zero padding
  // are ours so that any width works.
  char format[16];
  // Rebuilds the conversion for the C library without width or '0' flag, for instance "%+.*e". The
  // precision travels as the '*' argument.
  size_t f = 0;
  format[f++] = '%';
  if (spec.flags & FLAG_PLUS)
    format[f++] = '+';
  if (spec.flags & FLAG_SPACE)
    format[f++] = ' ';
  if (spec.flags & FLAG_ALT)
    format[f++] = '#';
  format[f++] = '.';
  format[f++] = '*';
  format[f++] = conv;
  format[f] = 0;

  // Beyond 512 digits a double has nothing more to say.
  int precision = spec.hasPrecision ? (int)(spec.precision < 512 ? spec.precision : 512) : -1;
  // A negative '*' precision counts as omitted, which for 'a' asks for the exact form. The other
  // conversions get their usual default of 6 spelled out.
  if (precision < 0 && (conv == 'a' || conv == 'A'))
    precision = -1;  // shortest exact form
  else if (precision < 0)
    precision = 6;
  // The longest finite double has 309 digits before the point; with a sign, the point and 512
  // decimals that is 823 characters, so the text fits.
  char text[1024];
  int len = snprintf(text, sizeof(text), format, precision, value);
  if (len < 0)
    len = 0;
  if ((size_t)len >= sizeof(text))
    len = (int)sizeof(text) - 1;

  // Splits off the sign and, for hexadecimal forms, the "0x", so that zero padding lands behind
  // them: "%010.3f" of -2.25 turns "-2.250" into "-00002.250".
  size_t split = 0;
  if (text[0] == '-' || text[0] == '+' || text[0] == ' ')
    split = 1;
  if ((conv == 'a' || conv == 'A') && text[split] == '0' && (text[split + 1] == 'x' || text[split + 1] == 'X'))
    split += 2;
  char prefix[4] = {};
  memcpy(prefix, text, split);
  size_t bodyLen = (size_t)len - split;
  size_t zeros = 0;
  // Infinities and NaN are padded with spaces even under the '0' flag, since zeros before "inf"
  // would not read as a number.
  if ((spec.flags & FLAG_ZERO) && !(spec.flags & FLAG_LEFT) && std::isfinite(value) &&
      spec.width > (size_t)len)
    zeros = spec.width - (size_t)len;
  EmitField(out, spec, prefix, zeros, text + split, bodyLen);
}

// Walks a string of source type S (at most `limit` units) and yields the
// output units of type T, one source character at a time.
template <class S, class T>
struct Converter;

template <class T>
struct Converter<T, T> {
  // Same width: unit for unit.
  static size_t Next(const T *s, size_t avail, T *units, size_t *produced) {
    (void)avail;
    // Units are copied without looking at sequences, so a precision may cut a UTF-8 character or
    // surrogate pair when source and output have the same width.
    units[0] = s[0];
    *produced = 1;
    return 1;
  }
};

// Narrow text is UTF-8 where it meets wide text.
template <>
struct Converter<char16_t, char> {
  // An unpaired surrogate is written as its own three bytes, as the
  // system's printf does.
  static size_t Next(const char16_t *s, size_t avail, char *units, size_t *produced) {
    char32_t c;
    size_t used;
    if (!UtfDecode16(s, avail, &c, &used))
      c = s[0];
    *produced = UtfEncode8(c, units);
    // `used` is returned on the failure path too, so the caller's progress relies on UtfDecode16
    // setting it even when it refuses the input.
    return used;
  }
};

template <>
struct Converter<char, char16_t> {
  // Well-formed UTF-8 decodes (four-byte forms to a surrogate pair); any
  // other byte is taken as Latin-1 so that no text is lost.
  static size_t Next(const char *s, size_t avail, char16_t *units, size_t *produced) {
    char32_t c;
    size_t used;
    if (!UtfDecode8(s, avail, &c, &used)) {
      // The cast through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
      // becomes U+00E9, not U+FFE9. Consuming one byte lets decoding resume at the very next one.
      units[0] = (char16_t)(unsigned char)s[0];
      *produced = 1;
      return 1;
    }
    *produced = UtfEncode16(c, units);
    return used;
  }
};

template <class S, class T>
void EmitText(Out<T> *out, const Spec &spec, const S *s) {
  static const S NULL_TEXT[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (!s)
    s = NULL_TEXT;
  // The precision is tested before the character is read, so text with a precision needs no
  // terminator within that many units. The limit counts source units, not output units.
  size_t limit = 0;
  while ((!spec.hasPrecision || limit < spec.precision) && s[limit])
    ++limit;

  // Four units hold the longest result, a four-byte UTF-8 sequence.
  T units[4];
  size_t produced;
  size_t total = 0;
  // Right justification needs the converted length before the first character goes out, so the
  // text is converted twice when a width is given. Without a width `total` stays 0, which is
  // harmless because Pad then has nothing to do.
  if (spec.width) {
    for (size_t i = 0; i < limit;) {
      i += Converter<S, T>::Next(s + i, limit - i, units, &produced);
      total += produced;
    }
  }
  Pad(out, spec, total, true);
  for (size_t i = 0; i < limit && !out->full;) {
    i += Converter<S, T>::Next(s + i, limit - i, units, &produced);
    for (size_t k = 0; k < produced; ++k)
      out->Put(units[k]);
  }
  Pad(out, spec, total, false);
}

template <class S, class T>
void EmitChar(Out<T> *out, const Spec &spec, S c) {
  T units[4];
  size_t produced;
  // With a single source unit available, half a surrogate pair becomes three bytes in narrow
  // output, and a lone byte above 0x7F becomes its Latin-1 character in wide output.
  Converter<S, T>::Next(&c, 1, units, &produced);
  Pad(out, spec, produced, true);
  for (size_t k = 0; k < produced; ++k)
    out->Put(units[k]);
  Pad(out, spec, produced, false);
}

// The other width of text from T.
template <class T>
struct Other;
template <>
struct Other<char> {
  using type = char16_t;
};
template <>
struct Other<char16_t> {
  using type = char;
};

// The threshold is 214748363: with a last digit of 9 it still gives 2147483639, below INT_MAX,
// while any larger value jumps to INT_MAX and stays there.
inline size_t AddDigit(size_t value, unsigned digit) {
  // Saturates: no field needs two billion characters.
  return value > (INT_MAX - 9) / 10 ? INT_MAX : value * 10 + digit;
}

// Copies plain text and parses each conversion in fixed order: flags, width, precision, size,
// conversion letter. Arguments are pulled from `args` in that same order, and each read must match
// the type the caller passed or all later ones go astray. Returns the length without terminator,
// or -1 when a character was refused. A result equal to `count` means the text fitted but has no
// terminator, so callers must check for it.
template <class T>
int Format(T *dst, size_t count, const T *format, va_list args) {
  Out<T> out{dst, count, 0, false};
  const T *p = format;
  while (*p && !out.full) {
    if (*p != '%') {
      out.Put(*p++);
      continue;
    }
    ++p;
    Spec spec;
    // A leading '0' is taken here as a flag, so "%05d" gives FLAG_ZERO and width 5. Flags may
    // repeat and come in any order.
    for (;; ++p) {
      if (*p == '-')
        spec.flags |= FLAG_LEFT;
      else if (*p == '+')
        spec.flags |= FLAG_PLUS;
      else if (*p == ' ')
        spec.flags |= FLAG_SPACE;
      else if (*p == '#')
        spec.flags |= FLAG_ALT;
      else if (*p == '0')
        spec.flags |= FLAG_ZERO;
      else
        break;
    }
    if (*p == '*') {
      ++p;
      int w = va_arg(args, int);
      if (w < 0) {
        spec.flags |= FLAG_LEFT;
        // A negative '*' width means left-justify. INT_MIN cannot be negated in an int, so it is
        // replaced by INT_MAX.
        spec.width = w == INT_MIN ? (size_t)INT_MAX : (size_t)-w;
      } else {
        spec.width = (size_t)w;
      }
    } else {
      for (; *p >= '0' && *p <= '9'; ++p)
        spec.width = AddDigit(spec.width, (unsigned)(*p - '0'));
    }
    if (*p == '.') {
      ++p;
      spec.hasPrecision = true;
      if (*p == '*') {
        ++p;
        int prec = va_arg(args, int);
        // A negative '*' precision is treated as if none had been given.
        spec.hasPrecision = prec >= 0;
        spec.precision = prec >= 0 ? (size_t)prec : 0;
      } else {
        for (; *p >= '0' && *p <= '9'; ++p)
          spec.precision = AddDigit(spec.precision, (unsigned)(*p - '0'));
      }
    }

    switch (*p) {
      // 'h' and 'l' set both the integer size and the text width, because the conversion letter
      // that decides which one matters has not been read yet.
      case 'h':
        ++p;
        spec.text = TEXT_NARROW;
        spec.size = SIZE_SHORT;
        if (*p == 'h') {
          ++p;
          spec.size = SIZE_CHAR;
        }
        break;
      case 'l':
        ++p;
        spec.text = TEXT_WIDE;
        spec.size = SIZE_32;
        if (*p == 'l') {
          ++p;
          spec.size = SIZE_64;
        }
        break;
      case 'w':
        ++p;
        spec.text = TEXT_WIDE;
        break;
      case 'q':
      case 'j':
        ++p;
        spec.size = SIZE_64;
        break;
      case 'z':
      case 't':
        ++p;
        spec.size = SIZE_PTR;
        break;
      case 'L':
        ++p;
        spec.size = SIZE_LONG_DOUBLE;
        break;
      case 'I':
        ++p;
        // The '6' or '3' is tested first, so the second character is not read when the format ends
        // right after 'I'.
        if (p[0] == '6' && p[1] == '4') {
          p += 2;
          spec.size = SIZE_64;
        } else if (p[0] == '3' && p[1] == '2') {
          p += 2;
          spec.size = SIZE_32;
        } else {
          spec.size = SIZE_PTR;
        }
        break;
      default:
        break;
    }

    T conv = *p;
    // A format ending inside a conversion stops here, before `p` can step past the terminator. The
    // unfinished conversion prints nothing: "ab%" gives "ab".
    if (!conv)
      break;
    ++p;
    switch (conv) {
      case 'd':
      case 'i': {
        int64_t v;
        // Arguments narrower than int arrive promoted, so they are read as int and then cut down:
        // "%hd" of 65535 prints -1. SIZE_32 takes the default branch, as `l` means 32 bits here.
        switch (spec.size) {
          case SIZE_64: v = va_arg(args, long long); break;
          case SIZE_PTR: v = (int64_t)va_arg(args, ptrdiff_t); break;
          case SIZE_SHORT: v = (short)va_arg(args, int); break;
          case SIZE_CHAR: v = (signed char)va_arg(args, int); break;
          default: v = va_arg(args, int); break;
        }
        // Negating in unsigned arithmetic keeps INT64_MIN defined; its magnitude
        // 9223372036854775808 does not fit in int64_t.
        uint64_t magnitude = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
        EmitInteger(&out, spec, magnitude, v < 0, true, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        uint64_t v;
        switch (spec.size) {
          case SIZE_64: v = va_arg(args, unsigned long long); break;
          case SIZE_PTR: v = va_arg(args, size_t); break;
          case SIZE_SHORT: v = (unsigned short)va_arg(args, unsigned); break;
          case SIZE_CHAR: v = (unsigned char)va_arg(args, unsigned); break;
          default: v = va_arg(args, unsigned); break;
        }
        unsigned base = conv == 'u' ? 10 : (conv == 'o' ? 8 : 16);
        EmitInteger(&out, spec, v, false, false, base, conv == 'X');
        break;
      }
      case 'p': {
        // The 32-bit form (8 upper-case digits), wider only for an address
        // that needs it.
        uintptr_t v = (uintptr_t)va_arg(args, void *);
        Spec pointer = spec;
        // Only left justification survives. The eight digits come from the precision, so a wider
        // field is filled with spaces, not zeros.
        pointer.flags &= FLAG_LEFT;
        if (!pointer.hasPrecision || pointer.precision < 8) {
          pointer.hasPrecision = true;
          pointer.precision = 8;
        }
        EmitInteger(&out, pointer, (uint64_t)v, false, false, 16, true);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        double v = spec.size == SIZE_LONG_DOUBLE ? (double)va_arg(args, long double)
                                                 : va_arg(args, double);
        EmitFloat(&out, spec, v, (char)conv);
        break;
      }
      case 's':
      case 'S': {
        // %s is the format's own width, %S the other; h and l override.
        bool wide = spec.text == TEXT_NATIVE ? ((conv == 's') == (sizeof(T) == 2))
                                             : spec.text == TEXT_WIDE;
        if (wide)
          EmitText(&out, spec, va_arg(args, const char16_t *));
        else
          EmitText(&out, spec, va_arg(args, const char *));
        break;
      }
      case 'c':
      case 'C': {
        bool wide = spec.text == TEXT_NATIVE ? ((conv == 'c') == (sizeof(T) == 2))
                                             : spec.text == TEXT_WIDE;
        int c = va_arg(args, int);
        if (wide)
          EmitChar(&out, spec, (char16_t)c);
        else
          EmitChar(&out, spec, (char)c);
        break;
      }
      case 'n':
        // Writing through an argument is no business of a formatter.
        (void)va_arg(args, void *);
        break;
      default:
        // '%' and anything unknown stand for themselves.
        out.Put(conv);
        break;
    }
  }
  // On overflow the buffer holds the part that fitted, without a terminator.
  if (out.full)
    return -1;
  if (out.pos < out.cap)
    dst[out.pos] = 0;
  return (int)out.pos;
}

// Turns Format's two kinds of misfit, -1 and an unterminated exact fit, into a terminated,
// truncated string. "abcdef" with count 6 becomes "abcde" and returns 5. The result is the length
// actually stored, so it does not tell the caller how much room was needed; a count of 0 leaves
// `dst` untouched.
template <class T>
uint32_t PrintfV(T *dst, uint32_t count, const T *format, va_list args) {
  if (!count)
    return 0;
  // Format reports the length as an int, so larger counts could not be represented.
  if (count > INT_MAX)
    count = INT_MAX;
  int result = Format(dst, count, format, args);
  if (result < 0 || result == (int)count) {
    dst[count - 1] = 0;
    return count - 1;
  }
  ASSERT(result <= (int)count);
  return (uint32_t)result;
}

// Appends to the array and leaves one terminator counted as its last element. An existing
// terminator is dropped first so the new text joins the old: after "x=5" the count is 4, and
// appending ";yz" gives 3 + 3 + 1 = 7.
template <class T>
void ArrayPrintfV(TArray<T> *dest, const T *format, va_list args) {
  if (dest->Count() && !*dest->Top())
    dest->Trunc(dest->Count() - 1);
  uint32_t oldCount = dest->Count();
  uint32_t room = 128;
  int result;
  for (;;) {
    dest->SetCount(oldCount + room);
    // Formatting uses up a va_list, so each try works on its own copy and `args` stays at the
    // first argument for the next one.
    va_list copy;
    va_copy(copy, args);
    result = Format(dest->Ptr() + oldCount, room, format, copy);
    va_end(copy);
    // Strictly less than `room`, because a result equal to it would mean the terminator was not
    // written.
    if (result >= 0 && (uint32_t)result < room)
      break;
    ASSERT(room <= INT_MAX / 2);
    room *= 2;
  }
  dest->SetCount(oldCount + (uint32_t)result + 1);
  ASSERT(!*dest->Top());
}

}  // namespace

// The list is consumed directly here, so a caller that wants to format twice must make its own
// va_copy.
uint32_t StrPrintfV(char16_t *dst, uint32_t count, const char16_t *format, va_list args) {
  return PrintfV(dst, count, format, args);
}

uint32_t StrPrintfVA(char *dst, uint32_t count, const char *format, va_list args) {
  return PrintfV(dst, count, format, args);
}

uint32_t StrPrintf(char16_t *dst, uint32_t count, const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  uint32_t result = PrintfV(dst, count, format, args);
  va_end(args);
  return result;
}

uint32_t StrPrintfA(char *dst, uint32_t count, const char *format, ...) {
  va_list args;
  va_start(args, format);
  uint32_t result = PrintfV(dst, count, format, args);
  va_end(args);
  return result;
}

void StrArrayPrintf(TArray<char16_t> *dest, const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  ArrayPrintfV(dest, format, args);
  va_end(args);
}

void StrArrayPrintfA(TArray<char> *dest, const char *format, ...) {
  va_list args;
  va_start(args, format);
  ArrayPrintfV(dest, format, args);
  va_end(args);
}

// Unlike the fixed-buffer forms, this one leaves the caller's `args` unread, since formatting
// works on copies.
void StrArrayPrintfVA(TArray<char> *dest, const char *format, va_list args) {
  ArrayPrintfV(dest, format, args);
}
