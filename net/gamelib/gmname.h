// Rules for the names a player may type: account and character names in
// five scripts, and e-mail addresses. Every check copies the source into a
// destination buffer, replaces each offending character there by '#', and
// reports which rules were broken, so the UI can show both.
#pragma once

#include <cstdint>

// Result codes.
enum : uint32_t {
  GM_NAME_OK = 0,
  GM_NAME_BAD_FORM = 27,   // too short, or not of the address's form
  GM_NAME_BAD_CHAR = 28,   // a character marked in the copy
  GM_NAME_TOO_LONG = 30,   // no terminator within the destination
};

enum : uint32_t {
  NAME_MODE_CHS = 0,
  NAME_MODE_CHT = 1,
  NAME_MODE_ENGLISH = 2,
  NAME_MODE_JPN = 3,
  NAME_MODE_KOR = 4,
  NAME_MODES = 5,
};

// Rules, and the rules a name broke.
enum : uint32_t {
  NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01,
  NAME_RULE_FLAG_MINIMUM_CHARS = 0x02,
  NAME_RULE_FLAG_NATIVE_REQUIRED = 0x04,
  NAME_RULE_FLAG_TWO_WORDS = 0x08,
  NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10,
  NAME_RULE_FLAG_NO_DIGITS = 0x20,
  NAME_RULE_FLAG_NO_SPACES = 0x40,
  NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33,
  NAME_RULE_FLAGS_CHS_FORCE = 0x73,
  NAME_RULE_FLAGS_CHT_FORCE = 0x73,
  NAME_RULE_FLAGS_JPN_FORCE = 0x73,
};

// Caller flags of a validator.
enum : uint32_t {
  NAME_CALLER_ONE_WORD = 1,     // a single word is enough
  NAME_CALLER_FREE_CASE = 2,    // capitals inside words, a small first letter
  NAME_CALLER_COUNT_ONCE = 4,   // ideographs and kana count as one character
};

// Collapses white space to single spaces, trims both ends and capitalises
// each word. GM_NAME_BAD_FORM when fewer than 2 non-space characters remain.
uint32_t GmNameNormalize(char16_t *name);

// Kinds A and B (account and character names) share their rules; kind C
// (tags) has its own. 0 for a mode of NAME_MODES or more.
uint32_t GmNameGetRules(uint32_t mode);
uint32_t GmNameGetTagRules(uint32_t mode);
void GmNameGetLengthsA(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax);
void GmNameGetLengthsB(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax);
void GmNameGetLengthsC(uint32_t mode, uint32_t *cchMin, uint32_t *cchMax);

// Name modes offered in a territory (outside 0 to 6: territory 0's).
const uint32_t *GmNameGetModes(uint32_t territory, uint32_t *nameModeCount);
const uint32_t *GmNameGetNativeModes(uint32_t territory, uint32_t *nameModeCount);

// Copy src into dst (at most cchMaxDst characters with the terminator),
// mark it and report the broken rules and how many characters are left.
void GmNameValidateA(char16_t *dst, const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                     uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount);
void GmNameValidateB(char16_t *dst, const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                     uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount);
void GmNameValidateC(char16_t *dst, const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                     uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount);
// One mode's validator with explicit rules, lengths and caller flags.
void GmNameValidate(char16_t *dst, const char16_t *src, uint32_t cchMaxDst, uint32_t mode,
                    uint32_t rules, uint32_t minChars, uint32_t maxChars, uint32_t callerFlags,
                    uint32_t *failedRuleFlags, uint32_t *vacantEnglishCount);

// E-mail addresses.
enum : uint32_t {
  NAME_EMAIL_NO_DOT = 2,    // "x@y" is enough
  NAME_EMAIL_LEGACY = 4,    // ';' and '\' are address characters, '\' counts as '@'
};
// GM_NAME_OK, GM_NAME_BAD_FORM, GM_NAME_BAD_CHAR or GM_NAME_TOO_LONG; src
// and dst may be the same buffer.
uint32_t GmNameFilter(char16_t *dst, const char16_t *src, uint32_t dstChars, uint32_t flags);
bool ValidateEmailChar(char16_t ch, uint32_t flags);
