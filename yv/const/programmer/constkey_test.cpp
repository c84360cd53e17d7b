/*
 * Checks the default key bindings and the names given to keys. Expected names are built with the
 * same text encoding calls and key tables as the code under test, then both sides are turned into
 * strings and compared. The cases cover the three ways a name is made: a layout character shown as
 * a literal, a text of the key's own, and a family text with one or two numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/text/text.h"
#include "yv/const/const_test.h"
#include "yv/const/programmer/programmer_internal.h"

using namespace ConstData;

namespace {

// Returning a string makes EXPECT_EQ compare the characters; the raw results are pointers.
std::u16string S(const char16_t *coded) {
  return CodedText(coded);
}

TEST(ConstKey, DefaultBindings) {
  const uint32_t *bindings = ConstKeyGetDefaultBindings();
  // A separate copy of the table, so changing a default binding means changing it here as well.
  const uint32_t expected[CONST_KEY_BINDINGS] = {
      137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174,
      161, 190, 19,  136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130,
      131, 132, 178, 179, 180, 181, 184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165,
      166, 167, 168, 169, 170, 171, 57,  116, 116, 116, 116, 116, 116, 116, 162, 194, 147,
      163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189, 191, 145, 183, 172, 159,
      182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101,
      102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116,
  };
  for (uint32_t slot = 0; slot < CONST_KEY_BINDINGS; ++slot) {
    EXPECT_EQ(bindings[slot], expected[slot]) << slot;
    // Every default is a key with a name.
    EXPECT_TRUE(bindings[slot] < CONST_KEY_ORDINARY ||
                (bindings[slot] >= CONST_KEY_FIRST && bindings[slot] < CONST_KEY_TERM));
  }
}

TEST(ConstKey, Names) {
  ConstTextScope text;
  // The US layout's character, shown as a literal.
  const struct {
    uint32_t key;
    const char16_t *literal;
  } literals[] = {{65, u"A"}, {90, u"Z"}, {48, u"0"}, {3, u"'"}, {4, u"\\"}, {15, u"/"},
                  {17, u"`"}, {10, u"["}};
  // Text 8 shows its literal parameter, so the expected name is the character itself.
  for (const auto &c : literals)
    EXPECT_EQ(S(ConstKeyGetName(c.key)), S(TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST,
                                                            c.literal, 0u)))
        << c.key;

  // Keys with no printable character, and the keypad, which never takes
  // the layout's character, use their own texts.
  for (uint32_t key : {0u, 9u, 18u, 20u, 21u, 22u, 91u, 92u, 93u, 94u, 105u, 106u, 112u, 116u})
    EXPECT_EQ(S(ConstKeyGetName(key)), S(TextEncodeId(s_keyOrdinary[key]))) << key;
  // Key 148 lies between the families 129 to 132 and 150 to 157, so it has a text of its own.
  // s_keyInfo starts at key 128, hence the subtraction.
  EXPECT_EQ(S(ConstKeyGetName(150 - 2)), S(TextEncodeId(s_keyInfo[150 - 2 - 128].name)));
  EXPECT_EQ(S(ConstKeyGetSpecialName(148)), S(TextEncodeId(s_keyInfo[148 - 128].secondName)));

  // Numbered families share their first key's text.
  const uint32_t families[][4] = {
      // key, first key of the family, number, second number (0: none)
      {32, 32, 1, 0},   {43, 32, 12, 0},  {95, 95, 0, 0},   {104, 95, 9, 0},  {107, 107, 1, 0},
      {111, 107, 5, 0}, {129, 129, 1, 0}, {132, 129, 4, 0}, {157, 150, 8, 0}, {171, 164, 8, 0},
      {181, 180, 2, 0}, {198, 198, 9, 0}, {201, 198, 12, 0}, {229, 229, 1, 1}, {236, 229, 8, 1},
      {237, 229, 1, 2}, {252, 229, 8, 3}, {262, 229, 1, 4}, {293, 229, 8, 7},
  };
  for (const auto &c : families) {
    SCOPED_TRACE(c[0]);
    for (bool second : {false, true}) {
      // Ordinary keys have a single text; the special ones have two, and the loop tries both.
      const uint32_t text = c[1] < CONST_KEY_ORDINARY ? s_keyOrdinary[c[1]]
                            : second ? s_keyInfo[c[1] - 128].secondName
                                     : s_keyInfo[c[1] - 128].name;
      const std::u16string expected =
          c[3] ? S(TextEncodeIdArgs(text, TEXT_PARAM_NUM_FIRST, c[2], TEXT_PARAM_NUM_FIRST + 1,
                                    c[3], 0u))
               : S(TextEncodeIdArgs(text, TEXT_PARAM_NUM_FIRST, c[2], 0u));
      if (second) {
        // Ordinary keys are left out because ConstKeyGetSpecialName asserts on them.
        if (c[0] >= CONST_KEY_FIRST) {
          EXPECT_EQ(S(ConstKeyGetSpecialName(c[0])), expected);
        }
      } else {
        EXPECT_EQ(S(ConstKeyGetName(c[0])), expected);
      }
    }
  }
  // Keys between the families have their own texts.
  EXPECT_EQ(S(ConstKeyGetName(253)), S(TextEncodeId(s_keyInfo[253 - 128].name)));
  EXPECT_EQ(S(ConstKeyGetName(297)), S(TextEncodeId(s_keyInfo[297 - 128].name)));

  EXPECT_DEATH(ConstKeyGetSpecialName(127), "key >= CONST_KEY_FIRST");
  EXPECT_DEATH(ConstKeyGetSpecialName(298), "key < CONST_KEY_TERM");
  // Key 120 lies past the ordinary keys and before CONST_KEY_FIRST, so neither table covers it.
  EXPECT_DEATH(ConstKeyGetName(120), "key >= CONST_KEY_FIRST");
  TextResetScratch();
}

}  // namespace
