#include "yv/const/programmer/programmer_internal.h"

#include "engine/text/text.h"

using namespace ConstData;

namespace {

enum : uint32_t {
  TEXT_LITERAL = 8,  // shows its literal parameter
  KEY_PAD_FIRST = 91,
  KEY_PAD_LAST = 106,
};

// The character each ordinary key prints under the US layout. Names follow
// that layout whatever layout is active, so that a binding reads the same
// on every keyboard. Keys without one hold 0.
char16_t UsLayoutChar(uint32_t key) {
  static const char16_t s_punct[18] = {0, 0, 0, u'\'', u'\\', 0, u',', u'-', u'=',
                                       0, u'[', 0, u'.', u']', u';', u'/', 0, u'`'};
  if (key < arrsize(s_punct))
    return s_punct[key];
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
    return (char16_t)key;
  return 0;
}

// Families of keys that share one text and tell their members apart by
// number: the first key, the last, what the first one's number is, and the
// second number (0: none).
struct KeyFamily {
  uint32_t first;
  uint32_t last;
  uint32_t base;
  uint32_t second;
};

const KeyFamily s_family[] = {
    {32, 43, 1, 0},    {95, 104, 0, 0},   {107, 111, 1, 0},  {129, 132, 1, 0},
    {150, 157, 1, 0},  {164, 171, 1, 0},  {180, 181, 1, 0},  {198, 201, 9, 0},
    {229, 236, 1, 1},  {237, 244, 1, 2},  {245, 252, 1, 3},  {262, 269, 1, 4},
    {270, 277, 1, 5},  {278, 285, 1, 6},  {286, 293, 1, 7},
};
// The eight-key families (one per pad, numbered in the second parameter)
// share the text of the first pad's first key.
constexpr uint32_t EIGHT_KEY_FAMILY_TEXT_KEY = 229;

const uint32_t s_defaultBindings[CONST_KEY_BINDINGS] = {
    137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174, 161,
    190, 19,  136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130, 131, 132,
    178, 179, 180, 181, 184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165, 166, 167, 168,
    169, 170, 171, 57,  116, 116, 116, 116, 116, 116, 116, 162, 194, 147, 163, 146, 160, 186,
    138, 139, 218, 143, 142, 140, 185, 189, 191, 145, 183, 172, 159, 182, 188, 173, 177, 253,
    144, 91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 136, 106, 116,
    116, 116, 110, 111, 116, 187, 116, 187, 116,
};

uint32_t KeyText(uint32_t key, bool second) {
  if (key < CONST_KEY_ORDINARY)
    return s_keyOrdinary[key];
  ASSERT(key >= CONST_KEY_FIRST);
  ASSERT(key < CONST_KEY_TERM);
  ASSERT(key - CONST_KEY_FIRST < arrsize(s_keyInfo));
  const ConstKeyInfo &info = s_keyInfo[key - CONST_KEY_FIRST];
  return second ? info.secondName : info.name;
}

const char16_t *FormatKey(uint32_t key, bool second) {
  for (const KeyFamily &family : s_family) {
    if (key < family.first || key > family.last)
      continue;
    const uint32_t number = family.base + (key - family.first);
    if (!family.second)
      return TextEncodeIdArgs(KeyText(family.first, second), TEXT_PARAM_NUM_FIRST, number, 0u);
    return TextEncodeIdArgs(KeyText(EIGHT_KEY_FAMILY_TEXT_KEY, second), TEXT_PARAM_NUM_FIRST,
                            number, TEXT_PARAM_NUM_FIRST + 1, family.second, 0u);
  }
  return TextEncodeId(KeyText(key, second));
}

}  // namespace

const char16_t *ConstKeyGetName(uint32_t key) {
  if (key < CONST_KEY_ORDINARY && (key < KEY_PAD_FIRST || key > KEY_PAD_LAST)) {
    const char16_t c = UsLayoutChar(key);
    if (c > 32 && c != 127) {
      const char16_t literal[2] = {c, 0};
      return TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, literal, 0u);
    }
  }
  return FormatKey(key, false);
}

const char16_t *ConstKeyGetSpecialName(uint32_t key) {
  ASSERT(key >= CONST_KEY_FIRST);
  ASSERT(key < CONST_KEY_TERM);
  return FormatKey(key, true);
}

const uint32_t *ConstKeyGetDefaultBindings() {
  return s_defaultBindings;
}
