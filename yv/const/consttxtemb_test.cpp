/*
 * Tests the embedded texts in three steps: the choice of a variant from code page class and
 * language, the contents of the table, and the lookup through the process's locale. The table
 * checks compare the translations' printf conversions with the English ones and have Python encode
 * each text in the code page of its slot. The locale tests change environment variables, which
 * their fixture saves and restores.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "yv/const/const.h"
#include "yv/const/const_internal.h"
#include "testing/python.h"

namespace {

// Covers both kinds of fallback to slot 0: a language the class can't show, and a class outside
// the table, such as 0, 8 or 0xFFFFFFFF.
TEST(ConstTxtEmb, VariantChoice) {
  const uint32_t cases[][3] = {
      // code page class, language, slot
      {6, 2, 0},   // French on 1250: the code page cannot show it
      {1, 1, 0},   // Korean on 1252
      {1, 3, 3},   {1, 2, 2},  {1, 4, 4},  {1, 5, 5},  {1, 0, 0},  {1, 6, 0},  {1, 9, 0},
      {2, 1, 1},   {3, 6, 6},  {4, 7, 7},  {5, 8, 8},  {6, 9, 9},  {7, 10, 10},
      {3, 7, 0},   {4, 6, 0},  {7, 9, 0},  {2, 3, 0},  {0, 2, 0},  {0, 0, 0},  {8, 1, 0},
      {0xFFFFFFFF, 10, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ConstTxtEmbGetVariant(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// The printf conversions of a text, in order.
std::string Conversions(const char *text) {
  // Collects the character after each percent sign: "Downloading %u.%uMB (%uKB/sec)" gives "uuu".
  // Stepping by two keeps the second half of "%%" from starting a conversion of its own.
  std::string out;
  for (const char *p = strchr(text, '%'); p; p = strchr(p + 2, '%')) {
    // A percent sign at the very end has no partner, and p + 2 would lie beyond the terminator.
    if (!p[1]) break;
    out += p[1];
  }
  return out;
}

TEST(ConstTxtEmb, Texts) {
  const struct {
    uint32_t key;
    const char *english;
  } cases[] = {
      {0, "Yolvane is currently installed at this location:"},
      {6, "> Patch Yolvane"},
      {13, "OK"},
      {17, "Downloading %u.%uMB (%uKB/sec)"},
      {35, "C:\\Program Files"},
      {38, "https://www.yolvane.com/"},
      {40, "The location you've chosen to install Yolvane is on a disk that doesn't have enough "
           "free space.\n    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate "
           "location or free additional disk space to proceed with installation."},
      {50, "Cancel send:%u"},
      {57, "Yolvane has detected that your System\xE2\x80\x99s Video Card is an unsupported hardware "
           "device. Please be certain that your Video Card meets the minimum system requirements "
           "to play Yolvane as intended."},
      {71, "&View results"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(ConstData::s_txtEmb[c.key].text[0], c.english) << c.key;

  for (uint32_t key = 0; key < TEXTEMBS; ++key) {
    const ConstTxtEmb &record = ConstData::s_txtEmb[key];
    EXPECT_EQ(record.key, key);
    // Every translation takes the same arguments as the English format.
    const std::string english = Conversions(record.text[0]);
    for (uint32_t slot = 0; slot < TEXTEMB_VARIANTS; ++slot) {
      // Fatal, because the next line would search a null string.
      ASSERT_NE(record.text[slot], nullptr) << key << " " << slot;
      EXPECT_EQ(Conversions(record.text[slot]), english) << key << " slot " << slot;
    }
  }
  // Languages that keep the English wording share its string.
  EXPECT_EQ(ConstData::s_txtEmb[13].text[2], ConstData::s_txtEmb[13].text[0]);
  // Both sides are pointers, so EXPECT_EQ compares addresses: equal text stored twice would fail.
  EXPECT_EQ(ConstData::s_txtEmb[27].text[10], ConstData::s_txtEmb[27].text[0]);
  // "Yes" in German, Polish, Russian and Korean, as UTF-8.
  EXPECT_STREQ(ConstData::s_txtEmb[53].text[3], "Ja");
  EXPECT_STREQ(ConstData::s_txtEmb[53].text[9], "Tak");
  EXPECT_STREQ(ConstData::s_txtEmb[53].text[10], "\xD0\x94\xD0\xB0");
  EXPECT_STREQ(ConstData::s_txtEmb[53].text[1], "\xEC\x98\x88");
}

// Every variant is UTF-8 that its language's code page can show.
TEST(ConstTxtEmb, VariantsFitTheirCodePages) {
  // The encoding check rests on Python's codecs, so without Python the test is skipped rather than
  // failed.
  if (!PythonAvailable()) GTEST_SKIP() << "no Python";
  std::string input;
  for (uint32_t key = 0; key < TEXTEMBS; ++key)
    for (uint32_t slot = 0; slot < TEXTEMB_VARIANTS; ++slot) {
      const char *text = ConstData::s_txtEmb[key].text[slot];
      // Hex keeps spaces and line breaks inside a text from splitting its input line. An empty
      // text leaves two fields, and the script supplies an empty third one.
      input += std::to_string(key) + " " + std::to_string(slot) + " " +
               HexBytes(text, strlen(text)) + "\n";
    }
  // The slot number indexes pages, so slot 1 is tried in cp949 and slot 10 in cp1251. Both invalid
  // UTF-8 and a character missing from the page raise an error, which prints a line.
  const std::vector<std::string> bad = PythonRun(
      "import sys\n"
      "pages = ['cp1252', 'cp949', 'cp1252', 'cp1252', 'cp1252', 'cp1252', 'cp950', 'cp936',\n"
      "         'cp932', 'cp1250', 'cp1251']\n"
      "for line in sys.stdin:\n"
      "  key, slot, hexed = (line.split() + [''])[:3]\n"
      "  try:\n"
      "    bytes.fromhex(hexed).decode('utf-8').encode(pages[int(slot)])\n"
      "  except (UnicodeError, ValueError) as e:\n"
      "    print(key, slot, e)\n",
      input);
  // The script prints nothing for a good text, so each line is one failure with its key, slot and
  // reason.
  for (const std::string &line : bad) ADD_FAILURE() << line;
}

// The choice follows the user's locale settings.
class ConstTxtEmbLocale : public testing::Test {
protected:
  // Clears the variables so that a test starts without locale settings from outside. LC_ALL
  // matters most, since it overrides the other LC_ variables and LANG.
  void SetUp() override {
    for (const char *name : NAMES) {
      const char *value = getenv(name);
      // The leading "=" tells a variable that was set but empty from one that was not set, which
      // is saved as an empty string. The value is copied because later changes to the environment
      // may invalidate the pointer.
      m_saved.push_back(value ? std::string("=") + value : std::string());
      unsetenv(name);
    }
  }
  // Relies on m_saved having the order of NAMES. The + 1 drops the "=" marker before the value is
  // put back.
  void TearDown() override {
    for (size_t i = 0; i < std::size(NAMES); ++i) {
      if (m_saved[i].empty())
        unsetenv(NAMES[i]);
      else
        setenv(NAMES[i], m_saved[i].c_str() + 1, 1);
    }
  }
  static constexpr const char *NAMES[] = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG"};
  std::vector<std::string> m_saved;
};

// The mixed cases show that both settings count: Polish character handling with French messages
// falls back to slot 0, as does US English with Korean messages.
TEST_F(ConstTxtEmbLocale, GetFollowsTheLocale) {
  const struct {
    const char *ctype;
    const char *messages;
    uint32_t slot;
  } cases[] = {
      {"de_DE.UTF-8", "de_DE.UTF-8", 3},
      {"pl_PL.UTF-8", "fr_FR.UTF-8", 0},
      {"en_US.UTF-8", "ko_KR.UTF-8", 0},
      {"ko_KR.UTF-8", "ko_KR.UTF-8", 1},
      {"ru_RU.UTF-8", "ru_RU.UTF-8", 10},
      {"zh_TW.UTF-8", "zh_TW.UTF-8", 6},
  };
  for (const auto &c : cases) {
    setenv("LC_CTYPE", c.ctype, 1);
    setenv("LC_MESSAGES", c.messages, 1);
    // Compares pointers, so the result must be the table's own string for that slot.
    EXPECT_EQ(ConstTxtEmbGet(53), ConstData::s_txtEmb[53].text[c.slot]) << c.ctype << " " << c.messages;
  }
  // TEXTEMBS is one past the last key, the smallest value the assertion must reject.
  EXPECT_DEATH(ConstTxtEmbGet(TEXTEMBS), "textEmb < TEXTEMBS");
}

}  // namespace
