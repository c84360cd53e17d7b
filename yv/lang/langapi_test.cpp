/*
 * Checks the language list, the name ids and the audio fallback under chosen locales. LocaleScope
 * sets the locale for one case, and Choices then rebuilds the list and reads it back. The list is
 * static, so it keeps the last case's order until the next rebuild.
 */
#include "yv/lang/langapi.h"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The user's language follows the locale variables.
class LocaleScope {
public:
  // The 1 makes setenv replace a value already there, so the case's locale wins over the one the
  // tests were started with.
  explicit LocaleScope(const char *locale) { setenv("LC_ALL", locale, 1); }
  ~LocaleScope() { unsetenv("LC_ALL"); }
};

std::vector<uint32_t> Choices() {
  LangInitialize();
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < LangEnumCount(); ++i)
    out.push_back(LangEnumGet(i));
  return out;
}

TEST(Lang, ChoicesStartWithTheUsersLanguage) {
  struct Case {
    const char *locale;
    std::vector<uint32_t> choices;
  } cases[] = {
      {"pl_PL.UTF-8", {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 17}},
      {"ru_RU.UTF-8", {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17}},
      {"de_DE.UTF-8", {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 17}},
      // Not one of ours: the base order.
      {"nl_NL.UTF-8", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale);
    LocaleScope locale(c.locale);
    EXPECT_EQ(Choices(), c.choices);
  }
}

// Id 11 falls in the gap between 10 and 17, so it takes the placeholder.
TEST(Lang, NameTextIds) {
  struct Case {
    uint32_t lang, id, id2;
  } cases[] = {{0, 2563, 57796},      {8, 57795, 57804},     {10, 58781, 58782},
               {17, 2572, 57806},     {11, 100298, 100298}, {0xffffffff, 100298, 100298}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lang);
    EXPECT_EQ(LangGetNameTextId(c.lang), c.id);
    EXPECT_EQ(LangGetNameTextId2(c.lang), c.id2);
  }
}

TEST(Lang, AudioLanguageFallsBackToTheUsersThenEnglish) {
  struct Case {
    const char *locale;
    uint32_t lang, audio;
  } cases[] = {
      {"ja_JP.UTF-8", 8, 0},  // Japanese has no voice audio
      {"de_DE.UTF-8", 8, 3},  {"de_DE.UTF-8", 7, 7}, {"de_DE.UTF-8", 2, 2},
      {"pl_PL.UTF-8", 6, 0},  {"zh_CN.UTF-8", 17, 7},
  };
  // With zh_CN, 17 has no audio and the user's 7 is taken; with pl_PL, neither 6 nor the user's 9
  // has any, which leaves 0.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.lang);
    LocaleScope locale(c.locale);
    EXPECT_EQ(LangGetAudioLanguage(c.lang), c.audio);
  }
  for (uint32_t lang = 0; lang <= 17; ++lang)
    EXPECT_EQ(LangIsAudioLanguage(lang), lang <= 5 || lang == 7) << lang;
}

TEST(LangDeathTest, IndexBeyondTheList) {
  // The list holds 12 entries, so 12 is the first bad index.
  EXPECT_DEATH(LangEnumGet(12), "index < arrsize\\(s_langEnumLUT\\)");
}

}  // namespace
