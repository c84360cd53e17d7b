// Natural order of texts: see ctltextcmp.h.
#include "engine/controls/ctltextcmp.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"

namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The length of the run starting at s: digits or other characters.
uint32_t RunLength(const char16_t *s, bool digits) {
  uint32_t n = 0;
  while (s[n] && IsDigit(s[n]) == digits)
    ++n;
  return n;
}

// Digit runs of any length: no value is ever cut to a machine word.
int32_t CompareNumbers(const char16_t *a, uint32_t na, const char16_t *b, uint32_t nb) {
  while (na && *a == u'0')
    ++a, --na;
  while (nb && *b == u'0')
    ++b, --nb;
  if (na != nb)
    return na < nb ? -1 : 1;
  for (uint32_t i = 0; i < na; ++i)
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  return 0;
}

int32_t CompareTexts(const char16_t *a, uint32_t na, const char16_t *b, uint32_t nb) {
  uint32_t n = na < nb ? na : nb;
  int cmp = n ? StrCmpI(a, b, n) : 0;
  if (cmp)
    return cmp < 0 ? -1 : 1;
  if (na != nb)
    return na < nb ? -1 : 1;
  return 0;
}

}  // namespace

int32_t CtlTextNaturalCompare(const char16_t *a, const char16_t *b) {
  ASSERT_MSG(a && b, "a && b");
  if (!a || !b)
    return 0;
  // Runs alternate: text (perhaps empty) first, then digits, then text.
  for (bool digits = false;; digits = !digits) {
    uint32_t na = RunLength(a, digits), nb = RunLength(b, digits);
    int32_t cmp = digits ? CompareNumbers(a, na, b, nb) : CompareTexts(a, na, b, nb);
    if (cmp)
      return cmp;
    a += na;
    b += nb;
    if (!*a || !*b)
      return *a ? 1 : *b ? -1 : 0;
  }
}
