/*
 * Normalises and checks typed names and e-mail addresses, with the name rules held in tables
 * indexed by mode. Kinds A, B and C differ only in the lengths, rules and caller flags they pass
 * through ValidateKind to GmNameValidate. That function classifies each character, tests it
 * against the one before, writes '#' over what it refuses, and judges length, ending and required
 * script once the terminator is found. GmNameFilter works separately and matches an address
 * against a small wildcard pattern. No state is kept between calls.
 */
#include "net/gamelib/gmname.h"

#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "net/gamelib/gmchar.h"

namespace {

// What a character is to the validators. The previous character's class
// decides where the next may stand.
enum Cls : uint32_t {
  CLS_START,
  CLS_SPACE,
  CLS_CAPITAL,
  CLS_SMALL,
  CLS_DIGIT,
  CLS_INVALID,
  CLS_IDEO,
  CLS_KANA,
  CLS_NAKAGURO,  // U+30FB, the katakana middle dot
  CLS_CHOON,     // U+30FC, the katakana long-vowel mark
  CLS_HANGUL,
};
constexpr uint32_t Bit(Cls c) { return 1u << c; }
constexpr uint32_t LETTER_BITS = Bit(CLS_CAPITAL) | Bit(CLS_SMALL);

struct ModeInfo {
  uint32_t force;      // rules the mode's validator insists on
  uint32_t classMask;  // classes a valid name may hold
  uint32_t native;     // classes that satisfy the native-script rule
  uint32_t doubled;    // classes that count as two characters
  uint32_t capitalAfterFree;  // besides letters, what capitals may follow with free case
  uint32_t smallAfter;        // besides start and letters, what small letters may follow
  bool spacesAllowed;         // only by the rules, not by the script
};

// Rows stand in the order of the NAME_MODE_ values, since the mode is the index.
const ModeInfo MODES[NAME_MODES] = {
    // simplified and traditional Chinese
    {NAME_RULE_FLAGS_CHS_FORCE, Bit(CLS_IDEO) | LETTER_BITS, Bit(CLS_IDEO), Bit(CLS_IDEO),
     Bit(CLS_IDEO), Bit(CLS_IDEO), false},
    {NAME_RULE_FLAGS_CHT_FORCE, Bit(CLS_IDEO) | LETTER_BITS, Bit(CLS_IDEO), Bit(CLS_IDEO),
     Bit(CLS_IDEO), Bit(CLS_IDEO), false},
    // English
    {NAME_RULE_FLAGS_ENGLISH_FORCE, Bit(CLS_SPACE) | LETTER_BITS, 0, 0, 0, 0, true},
    // Japanese
    {NAME_RULE_FLAGS_JPN_FORCE,
     Bit(CLS_IDEO) | Bit(CLS_KANA) | Bit(CLS_NAKAGURO) | Bit(CLS_CHOON) | LETTER_BITS |
         Bit(CLS_SPACE),
     Bit(CLS_IDEO) | Bit(CLS_KANA),
     Bit(CLS_IDEO) | Bit(CLS_KANA) | Bit(CLS_NAKAGURO) | Bit(CLS_CHOON),
     Bit(CLS_IDEO) | Bit(CLS_KANA), Bit(CLS_IDEO) | Bit(CLS_KANA), false},
    // Korean
    {NAME_RULE_FLAGS_ENGLISH_FORCE & ~NAME_RULE_FLAG_NO_DIGITS,
     Bit(CLS_HANGUL) | Bit(CLS_DIGIT) | LETTER_BITS | Bit(CLS_SPACE), Bit(CLS_HANGUL), 0,
     Bit(CLS_HANGUL), Bit(CLS_DIGIT) | Bit(CLS_HANGUL), true},
};

// Latin letters, digits and the space are settled before the mode is looked at, so they have the
// same class in every mode. Anything else must belong to the mode's own script; English has none,
// so 'ö' is invalid there.
Cls Classify(uint32_t mode, char16_t ch) {
  if (ch == u' ')
    return CLS_SPACE;
  if (ch >= u'A' && ch <= u'Z')
    return CLS_CAPITAL;
  if (ch >= u'a' && ch <= u'z')
    return CLS_SMALL;
  if (ch >= u'0' && ch <= u'9')
    return CLS_DIGIT;
  uint8_t region = CharIdeographRegion(ch);
  switch (mode) {
    case NAME_MODE_CHS:
      return (region & IDEO_REGION_CHS) ? CLS_IDEO : CLS_INVALID;
    case NAME_MODE_CHT:
      return (region & IDEO_REGION_CHT) ? CLS_IDEO : CLS_INVALID;
    case NAME_MODE_JPN:
      if (region & IDEO_REGION_JAPAN)
        return CLS_IDEO;
      // Katakana stops at U+30FA here because the two marks after it have placing rules of their
      // own and need separate classes.
      if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FA))
        return CLS_KANA;
      if (ch == 0x30FB)
        return CLS_NAKAGURO;
      if (ch == 0x30FC)
        return CLS_CHOON;
      return CLS_INVALID;
    case NAME_MODE_KOR:
      return (ch >= 0xAC00 && ch <= 0xD7A3) ? CLS_HANGUL : CLS_INVALID;
    default:
      return CLS_INVALID;
  }
}

// Turns prev into a single bit, so each rule is a mask of the classes that may stand before cls.
// In "John smith" the 's' follows CLS_SPACE, which is not in the small-letter mask, and is
// refused. The caller deals with CLS_INVALID before asking.
bool MayFollow(const ModeInfo &info, Cls cls, Cls prev, uint32_t callerFlags) {
  uint32_t p = Bit(prev);
  switch (cls) {
    case CLS_SPACE:
      return prev != CLS_SPACE;
    case CLS_CAPITAL:
      if (p & (Bit(CLS_START) | Bit(CLS_SPACE)))
        return true;
      return (callerFlags & NAME_CALLER_FREE_CASE) && (p & (LETTER_BITS | info.capitalAfterFree));
    case CLS_SMALL:
      return p & (Bit(CLS_START) | LETTER_BITS | info.smallAfter);
    case CLS_NAKAGURO:
      return p & (LETTER_BITS | Bit(CLS_DIGIT) | Bit(CLS_IDEO) | Bit(CLS_KANA));
    case CLS_CHOON:
      return p & (Bit(CLS_IDEO) | Bit(CLS_KANA));
    default:
      return true;
  }
}

uint32_t Weight(const ModeInfo &info, Cls cls, uint32_t callerFlags) {
  if (callerFlags & NAME_CALLER_COUNT_ONCE)
    return 1;
  return (info.doubled & Bit(cls)) ? 2 : 1;
}

struct Lengths {
  uint32_t min[NAME_MODES];
  uint32_t max[NAME_MODES];
};
// Each value is the mode's forced rules plus one more: English 0x3b is 0x33 with the two-word rule
// 0x08, Korean 0x17 is 0x13 with the native-script rule 0x04.
const uint32_t RULES_AB[NAME_MODES] = {0x77, 0x77, 0x3b, 0x77, 0x17};
// Covers the forced bits of every mode, but leaves out the native-script and two-word rules, so a
// tag may be one Latin word in any mode.
constexpr uint32_t RULES_C = 0x73;
// The first row is the minimum and the second the maximum, by mode. Both are weighted lengths: a
// Chinese ideograph counts 2 in kinds A and B, so a minimum of 4 or of 3 means two ideographs.
const Lengths LENGTHS_A = {{4, 3, 3, 4, 3}, {16, 16, 19, 16, 19}};
const Lengths LENGTHS_B = {{4, 3, 3, 4, 3}, {16, 16, 31, 16, 31}};
const Lengths LENGTHS_C = {{2, 2, 2, 2, 2}, {4, 4, 4, 4, 4}};
constexpr uint32_t CALLER_FLAGS_AB = 0;
constexpr uint32_t CALLER_FLAGS_C = NAME_CALLER_FREE_CASE | NAME_CALLER_COUNT_ONCE;

void GetLengths(const Lengths &lengths, uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
  ASSERT(cchMin);
  ASSERT(cchMax);
  *cchMin = mode < NAME_MODES ? lengths.min[mode] : 0;
  *cchMax = mode < NAME_MODES ? lengths.max[mode] : 0;
}

void ValidateKind(const Lengths &lengths, uint32_t rules, uint32_t callerFlags, char16_t *dst,
                  const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                  uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount) {
  // Has to come before mode indexes the length rows below.
  ASSERT_MSG((unsigned)mode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
  GmNameValidate(dst, src, cchMaxDst, mode, rules, lengths.min[mode], lengths.max[mode],
                 callerFlags, failedRuleFlags, vacantEnglishCount);
}

const uint32_t MODES_ENGLISH[] = {NAME_MODE_ENGLISH};
const uint32_t MODES_KOREA[] = {NAME_MODE_KOR, NAME_MODE_ENGLISH};
const uint32_t MODES_CHT[] = {NAME_MODE_CHT, NAME_MODE_ENGLISH};
const uint32_t MODES_JAPAN[] = {NAME_MODE_JPN, NAME_MODE_ENGLISH};
const uint32_t MODES_CHS[] = {NAME_MODE_CHS, NAME_MODE_ENGLISH};
struct ModeList {
  const uint32_t *modes;
  uint32_t count;
};
constexpr uint32_t TERRITORIES = 7;
// Where a territory has a script of its own, that mode stands first; GmNameGetNativeModes depends
// on this order.
const ModeList TERRITORY_MODES[TERRITORIES] = {
    {MODES_ENGLISH, 1}, {MODES_KOREA, 2}, {MODES_ENGLISH, 1}, {MODES_CHT, 2},
    {MODES_JAPAN, 2},   {MODES_CHS, 2},   {MODES_CHS, 2},
};

bool IsWhite(char16_t ch) { return ch == u' ' || (ch >= 0x09 && ch <= 0x0D); }

}  // namespace

// Works in place. The write index cannot overtake the read pointer, because a space is written
// only after at least one white character has been read.
uint32_t GmNameNormalize(char16_t *name) {
  ASSERT(name);
  uint32_t w = 0;
  uint32_t letters = 0;
  bool inWord = false;
  bool pendingSpace = false;
  for (const char16_t *r = name; *r; ++r) {
    if (IsWhite(*r)) {
      // The space is only noted here and written when another word begins, which trims the end.
      // While nothing has been written it is not noted, which trims the start.
      pendingSpace = w != 0;
      inWord = false;
      continue;
    }
    if (pendingSpace) {
      name[w++] = u' ';
      pendingSpace = false;
    }
    name[w++] = inWord ? CharToLower(*r) : CharToUpper(*r);
    inWord = true;
    ++letters;
  }
  name[w] = 0;
  // The count takes in every non-white character, digits and marks too. "x" gives 1 and fails.
  return letters < 2 ? GM_NAME_BAD_FORM : GM_NAME_OK;
}

uint32_t GmNameGetRules(uint32_t mode) { return mode < NAME_MODES ? RULES_AB[mode] : 0; }

uint32_t GmNameGetTagRules(uint32_t) { return RULES_C; }

void GmNameGetLengthsA(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
  GetLengths(LENGTHS_A, mode, cchMin, cchMax);
}
void GmNameGetLengthsB(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
  GetLengths(LENGTHS_B, mode, cchMin, cchMax);
}
void GmNameGetLengthsC(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
  GetLengths(LENGTHS_C, mode, cchMin, cchMax);
}

const uint32_t *GmNameGetModes(uint32_t territory, uint32_t *nameModeCount) {
  ASSERT(nameModeCount);
  const ModeList &list = TERRITORY_MODES[territory < TERRITORIES ? territory : 0];
  *nameModeCount = list.count;
  return list.modes;
}

const uint32_t *GmNameGetNativeModes(uint32_t territory, uint32_t *nameModeCount) {
  ASSERT(nameModeCount);
  *nameModeCount = 1;
  // Hands out the same list as GmNameGetModes but reports only its first entry.
  return TERRITORY_MODES[territory < TERRITORIES ? territory : 0].modes;
}

void GmNameValidateA(char16_t *dst, const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                     uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount) {
  // GmNameGetRules runs before ValidateKind checks the mode, and gives 0 for a bad one instead of
  // reading past its table.
  ValidateKind(LENGTHS_A, GmNameGetRules(mode), CALLER_FLAGS_AB, dst, src, cchMaxDst, mode,
               failedRuleFlags, vacantEnglishCount);
}

void GmNameValidateB(char16_t *dst, const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                     uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount) {
  ValidateKind(LENGTHS_B, GmNameGetRules(mode), CALLER_FLAGS_AB, dst, src, cchMaxDst, mode,
               failedRuleFlags, vacantEnglishCount);
}

void GmNameValidateC(char16_t *dst, const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                     uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount) {
  ValidateKind(LENGTHS_C, RULES_C, CALLER_FLAGS_C, dst, src, cchMaxDst, mode, failedRuleFlags,
               vacantEnglishCount);
}

// The first loop copies and marks; a second one runs only for a name that is too long. cchMaxDst
// bounds the buffer, while minChars and maxChars bound the weighted length. The flags are masked
// with rules at the end, which drops, for example, the two-word flag that an empty English tag
// raises.
void GmNameValidate(char16_t *dst, const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                    uint32_t rules, uint32_t minChars, uint32_t maxChars, uint32_t callerFlags,
                    uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(failedRuleFlags);
  ASSERT(vacantEnglishCount);
  ASSERT_MSG((unsigned)mode < NAME_MODES, "(unsigned)nameMode < NAME_MODES");
  ASSERT_MSG(1 < cchMaxDst, "1 < maxDstChars");
  ASSERT_MSG(1 < maxChars, "1 < maxValidChars");
  const ModeInfo &info = MODES[mode];
  // Without the forced bits, the final mask could hide a failure whose character is already marked
  // '#'.
  ASSERT((rules & info.force) == info.force);

  const bool english = mode == NAME_MODE_ENGLISH;
  const bool spacesForbidden = !info.spacesAllowed || (rules & NAME_RULE_FLAG_NO_SPACES);
  const bool digitsForbidden =
      mode != NAME_MODE_KOR || (rules & NAME_RULE_FLAG_NO_DIGITS);

  uint32_t flags = 0;
  uint32_t seen = 0;
  uint32_t vacant = maxChars;
  uint32_t counted = 0;
  uint32_t copied = 0;
  bool terminated = false;
  // A name normally starts as if after a space, which refuses both a leading space and a small
  // first letter. With free case it starts at CLS_START, which a small letter may follow.
  Cls prev = (callerFlags & NAME_CALLER_FREE_CASE) ? CLS_START : CLS_SPACE;
  Cls last = CLS_START;
  for (; copied < cchMaxDst; ++copied) {
    char16_t ch = src[copied];
    dst[copied] = ch;
    if (!ch) {
      terminated = true;
      break;
    }
    Cls cls = Classify(mode, ch);
    uint32_t weight = Weight(info, cls, callerFlags);
    counted += weight;
    // Refused characters use up room as well. The count stops at 0 instead of wrapping around.
    vacant = vacant > weight ? vacant - weight : 0;
    last = cls;
    bool mark = true;
    if (cls == CLS_INVALID) {
      flags |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    } else if (cls == CLS_DIGIT && digitsForbidden) {
      flags |= NAME_RULE_FLAG_NO_DIGITS;
    } else if (cls == CLS_SPACE && spacesForbidden) {
      flags |= NAME_RULE_FLAG_NO_SPACES;
    } else if (!MayFollow(info, cls, prev, callerFlags)) {
      flags |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    } else {
      mark = false;
    }
    // A refused capital still becomes prev: in "JOhn" the 'O' is marked but the 'h' after it
    // passes, giving "J#hn".
    if (mark)
      dst[copied] = u'#';
    seen |= Bit(cls);
    // After an invalid character, and in English after a digit, the name
    // starts afresh.
    prev = (cls == CLS_INVALID || (english && cls == CLS_DIGIT)) ? CLS_START : cls;
  }

  // With no terminator the end of the name is unknown, so the tests for minimum, ending and
  // required script are skipped.
  if (!terminated) {
    flags |= NAME_RULE_FLAG_MAXIMUM_CHARS;
  } else {
    if (counted < minChars)
      flags |= NAME_RULE_FLAG_MINIMUM_CHARS;
    if (!copied)
      flags |= english ? NAME_RULE_FLAG_TWO_WORDS : NAME_RULE_FLAG_NATIVE_REQUIRED;
    if (counted > maxChars)
      flags |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    // MayFollow looks only backwards, so a single trailing space passes the loop and is caught
    // here.
    if (copied && !spacesForbidden && last == CLS_SPACE) {
      dst[copied - 1] = u'#';
      flags |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    }
    // A Japanese space was already marked by the loop; at the end it gains the foreign-character
    // flag as well. A middle dot may have passed, and is refused here because nothing follows it.
    if (copied && mode == NAME_MODE_JPN && (last == CLS_SPACE || last == CLS_NAKAGURO)) {
      dst[copied - 1] = u'#';
      flags |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    }
    if (english && !spacesForbidden && !(seen & Bit(CLS_SPACE)) &&
        !(callerFlags & NAME_CALLER_ONE_WORD))
      flags |= NAME_RULE_FLAG_TWO_WORDS;
    // English has no native classes and skips this test. The Korean name "Abc" has shown only
    // letters and fails it.
    if (info.native && (rules & NAME_RULE_FLAG_NATIVE_REQUIRED) && !(seen & info.native))
      flags |= NAME_RULE_FLAG_NATIVE_REQUIRED;
  }

  if (flags & NAME_RULE_FLAG_MAXIMUM_CHARS) {
    // Cut the copy and mark what stands beyond the maximum.
    uint32_t end = copied < cchMaxDst ? copied : cchMaxDst - 1;
    // This is either the terminator already copied or, when the buffer filled up, its last slot.
    dst[end] = 0;
    uint32_t length = 0;
    // Weights are taken from src because dst may hold '#', which would count 1 where an ideograph
    // counts 2. Nine ideographs reach 18 against a maximum of 16 at the ninth, so only that one is
    // marked.
    for (uint32_t i = 0; i < end; ++i) {
      length += Weight(info, Classify(mode, src[i]), callerFlags);
      if (length > maxChars)
        dst[i] = u'#';
    }
  }

  // Cross-checks the loop: a name without flags holds only the mode's classes, and at least one of
  // them. An empty name has raised a flag by now.
  if (!flags) {
    ASSERT_MSG(!(seen & ~info.classMask), "! (allFlags & ~MASK)");
    ASSERT_MSG(seen & info.classMask, "allFlags & MASK");
  }
  *failedRuleFlags = flags & rules;
  *vacantEnglishCount = vacant;
}

bool ValidateEmailChar(char16_t ch, uint32_t flags) {
  if ((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
    return true;
  switch (ch) {
    case u'+':
    case u'-':
    case u'.':
    case u'@':
    case u'_':
      return true;
    case u';':
    case u'\\':
      return (flags & NAME_EMAIL_LEGACY) != 0;
    default:
      return false;
  }
}

uint32_t GmNameFilter(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t flags) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(dstChars);
  // The source may be the destination: read from a copy.
  std::vector<char16_t> scratch;
  // The terminator is copied too, so the main loop either meets it or runs out of characters,
  // which is the too-long case.
  for (uint32_t i = 0; i < dstChars; ++i) {
    scratch.push_back(src[i]);
    if (!src[i])
      break;
  }

  const char *pattern = (flags & NAME_EMAIL_NO_DOT) ? "*@*" : "*@*.*";
  const char *state = pattern;  // the run being read; a literal follows it
  uint32_t runChars = 0;
  uint32_t result = GM_NAME_OK;
  bool afterAt = false;
  char16_t prev = 0;
  for (uint32_t i = 0; i < scratch.size(); ++i) {
    char16_t ch = scratch[i];
    if (!ch) {
      dst[i] = 0;
      // The pattern's last run must have been reached and hold something. "a@b" still waits for
      // the '.', so it is of bad form whatever was marked.
      bool complete = state[1] == 0 && runChars;
      return complete ? result : GM_NAME_BAD_FORM;
    }
    char16_t as = (ch == u'\\' && (flags & NAME_EMAIL_LEGACY)) ? u'@' : ch;
    bool bad = !ValidateEmailChar(ch, flags);
    // An '@' ends even an empty run, which then counts as bad form, while a '.' needs a character
    // before it. Dots before the '@' or after the pattern's own '.' are ordinary characters of a
    // run.
    if (!bad && state[1] && as == (char16_t)state[1] && (as == u'@' || runChars)) {
      // The pattern's next literal.
      if (!runChars)
        result = GM_NAME_BAD_FORM;
      if (as == u'@')
        afterAt = true;
      state += 2;
      runChars = 0;
    } else {
      if (as == u'@')
        bad = true;  // one the pattern does not expect
      else if (as == u'+' && afterAt)
        bad = true;
      ++runChars;
    }
    // Two separators may not touch: in "a@b..c" the second dot is marked.
    if ((as == u'.' || as == u'@') && (prev == u'.' || prev == u'@'))
      bad = true;
    bool lastBeforeEnd = i + 1 < scratch.size() && !scratch[i + 1];
    if (lastBeforeEnd && !((ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9')))
      bad = true;
    dst[i] = bad ? u'#' : ch;
    // Bad form, once found, is not replaced by the milder result.
    if (bad && result == GM_NAME_OK)
      result = GM_NAME_BAD_CHAR;
    // Keeps the folded value, so a legacy '\' acts as '@' in the separator test as well.
    prev = as;
  }
  // No terminator was found, so the last slot gives up its character for one.
  dst[dstChars - 1] = 0;
  return GM_NAME_TOO_LONG;
}
