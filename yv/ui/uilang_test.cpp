/*
 * Checks the rules for choosing a language, the calls a change sends to the other layers, and the
 * temporary switch, using the fakes of the shared fixture. The tests set the state, territories
 * and system language in m_fakes and then compare the results with the calls that TakeCalls hands
 * over. Those calls are compared as whole ordered lists, so an extra, absent or reordered call
 * fails. The language state is static, so a test that needs a fresh start within its run calls
 * UiLanguageResetForTest.
 */
#include "yv/ui/uilang.h"

#include <gtest/gtest.h>

#include "yv/ui/uiapi_fixture_test.h"

namespace {

using UiLanguage = UiTest;

TEST_F(UiLanguage, WhichLanguagesMayBeChosenNow) {
  // One situation with the complete set of ids it allows; the loop tries all of 0 to 17, so an id
  // wrongly allowed fails as well as one wrongly refused.
  struct Case {
    const char *name;
    uint32_t state;
    int32_t installTerritory;
    uint32_t accountTerritory;
    bool gameMaster;
    uint32_t use;
    std::vector<uint32_t> allowed;  // of 0 to 17
    // Stays 0 where no candidate is refused, and also for the login rows of territory 5 and the
    // row without a state, whose refusals carry no reason.
    uint32_t refusedReason;         // of the first refused candidate of the use
  };
  const std::vector<uint32_t> TEXT_BUT_7 = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  const std::vector<uint32_t> AUDIO = {0, 1, 2, 3, 4, 5, 7};
  const Case CASES[] = {
      {"login, territory 0: text", 1, 0, 0, false, LANGUAGE_USE_TEXT, TEXT_BUT_7, 0},
      {"login, territory 0: audio", 1, 0, 0, false, LANGUAGE_USE_AUDIO, AUDIO, 0},
      {"login, territory 5: text", 1, 5, 0, false, LANGUAGE_USE_TEXT, {}, 0},
      {"login, territory 5: audio", 1, 5, 0, false, LANGUAGE_USE_AUDIO, {0, 7}, 0},
      {"no state, territory 6: audio", 10, 6, 0, false, LANGUAGE_USE_AUDIO, {0, 7}, 0},
      {"game, account 0: text", 8, 0, 0, false, LANGUAGE_USE_TEXT, TEXT_BUT_7, 0},
      {"game, account 1: audio", 8, 0, 1, false, LANGUAGE_USE_AUDIO, {0, 1, 2, 3, 4, 5}, 1},
      {"game master, account 1: audio", 8, 0, 1, true, LANGUAGE_USE_AUDIO, AUDIO, 0},
      {"game master: text 7 never", 8, 0, 5, true, LANGUAGE_USE_TEXT, TEXT_BUT_7, 0},
      {"store: text", 6, 0, 0, false, LANGUAGE_USE_TEXT, {0, 1, 2, 3, 4, 5, 8, 9, 10}, 3},
      {"game, account 5: text", 8, 0, 5, false, LANGUAGE_USE_TEXT, {}, 4},
      {"game, account 5: audio", 8, 0, 5, false, LANGUAGE_USE_AUDIO, {0, 7}, 4},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.name);
    m_fakes.state = c.state;
    m_fakes.installTerritory = c.installTerritory;
    m_fakes.accountTerritory = c.accountTerritory;
    m_fakes.gameMaster = c.gameMaster;
    std::vector<uint32_t> allowed;
    // Only the first refused candidate is compared with refusedReason. In the store row that is 6,
    // with reason 3; for account 5 and audio it is 1, with reason 4.
    bool firstRefusal = true;
    for (uint32_t language = 0; language < UI_LANGUAGES; ++language) {
      // 99 is no refusal reason, so the test notices if the call does not write one.
      uint32_t reason = 99;
      bool ok = UiLanguageValidate(language, c.use, &reason);
      // The use rule written out by hand, so that the expectation does not lean on the functions
      // under test.
      bool candidate = c.use == LANGUAGE_USE_TEXT ? language != 7 : (language <= 5 || language == 7);
      if (ok) {
        allowed.push_back(language);
        EXPECT_EQ(reason, 0u) << language;
      } else if (!candidate) {
        EXPECT_EQ(reason, (uint32_t)LANGUAGE_REFUSED_USE) << language;
      } else if (firstRefusal) {
        EXPECT_EQ(reason, c.refusedReason) << language;
        firstRefusal = false;
      }
    }
    EXPECT_EQ(allowed, c.allowed);
  }
  // Not a use at all.
  m_fakes.state = UI_STATE_GAME;
  // The last row left territory 5, under which the final check, text 0 allowed, would fail.
  m_fakes.accountTerritory = 0;
  uint32_t reason = 0;
  EXPECT_FALSE(UiLanguageValidate(0, 2, &reason));
  EXPECT_EQ(reason, (uint32_t)LANGUAGE_REFUSED_USE);
  // A null reason must be accepted.
  EXPECT_TRUE(UiLanguageValidate(0, LANGUAGE_USE_TEXT, nullptr));
}

// A refused change leaves everything as it was.
TEST_F(UiLanguage, SetAppliesOnlyAllowedChanges) {
  m_fakes.state = UI_STATE_GAME;
  m_fakes.accountTerritory = 1;
  ASSERT_TRUE(UiLanguageSet(2, LANGUAGE_USE_TEXT, nullptr));
  // A text language up to 10 reaches all five services in this order.
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TextSetLanguage 2", "GcSetLanguage 2",
                                                   "UrlSetLanguage 2",
                                                   "MissionCliSetPrimaryLanguage 2",
                                                   "FrameSetLanguage 2 0"}));
  EXPECT_EQ(PrefGetValue(UI_PREF_VALUE_LANGUAGE), 2u);
  uint32_t reason = 0;
  // Account territory 1 lies outside 5 and 6, so audio 7 passes the use check and is refused as
  // restricted.
  EXPECT_FALSE(UiLanguageSet(7, LANGUAGE_USE_AUDIO, &reason));
  EXPECT_EQ(reason, (uint32_t)LANGUAGE_REFUSED_RESTRICTED);
  EXPECT_TRUE(TakeCalls().empty());
  // Still unset: setting the text language does not bring an audio language with it.
  EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_AUDIO), -1);
  // The same language again changes nothing; ids above 10 stay off the
  // login server.
  EXPECT_TRUE(UiLanguageSet(2, LANGUAGE_USE_TEXT, nullptr));
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_TRUE(UiLanguageSet(12, LANGUAGE_USE_TEXT, nullptr));
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TextSetLanguage 12", "UrlSetLanguage 12",
                                                   "MissionCliSetPrimaryLanguage 12",
                                                   "FrameSetLanguage 12 0"}));
  // The preference keeps only the languages it can hold.
  EXPECT_EQ(PrefGetValue(UI_PREF_VALUE_LANGUAGE), 2u);
  // Audio has a single service to tell, and its own preference.
  EXPECT_TRUE(UiLanguageSet(4, LANGUAGE_USE_AUDIO, nullptr));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"MissionCliSetAlternateLanguage 4"});
  EXPECT_EQ(PrefGetValue(UI_PREF_VALUE_LANGUAGE_AUDIO), 4u);
  // Death tests run their statement in a child process, so the state of this test is unaffected.
  EXPECT_DEATH(UiLanguageApply(18, LANGUAGE_USE_TEXT), "ValidateLanguage\\(language\\)");
  EXPECT_DEATH(UiLanguageApply(0, 2), "use < LANGUAGE_USES");
}

TEST_F(UiLanguage, TemporaryKeySwitchesBetweenLanguage0AndTheDefault) {
  m_fakes.state = UI_STATE_GAME;
  m_fakes.osLanguage = 3;
  UiLanguageApply(0, LANGUAGE_USE_TEXT);
  // Drops the calls of the setup, so that the next comparison sees only those of the key.
  TakeCalls();
  // Language 0 shown: the key shows the default language.
  UiLanguageBeginTemporary();
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 3);
  EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_TEXT), 0);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TextSetLanguage 3", "FrameSetLanguage 3 2"}));
  UiLanguageEndTemporary();
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TextSetLanguage 0", "FrameSetLanguage 0 2"}));

  // Another language shown: the key shows language 0, leaving the toolkit's.
  UiLanguageApply(4, LANGUAGE_USE_TEXT);
  TakeCalls();
  UiLanguageBeginTemporary();
  // The default is 3 here, but a shown language other than 0 makes 0 the target; its frame flags
  // are 3 instead of 2.
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TextSetLanguage 0", "FrameSetLanguage 0 3"}));
  UiLanguageEndTemporary();
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 4);
  TakeCalls();

  // Default 0 and language 0 shown: nothing to switch to.
  m_fakes.osLanguage = 0;
  UiLanguageApply(0, LANGUAGE_USE_TEXT);
  TakeCalls();
  UiLanguageBeginTemporary();
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0);
  EXPECT_TRUE(TakeCalls().empty());
  // Nothing temporary was set, so releasing the key must not send the current language again.
  UiLanguageEndTemporary();
  EXPECT_TRUE(TakeCalls().empty());

  // A new current language clears the temporary one.
  m_fakes.osLanguage = 3;
  // Language 0 is current and the default is 3, so 3 is showing when 5 is applied.
  UiLanguageBeginTemporary();
  UiLanguageApply(5, LANGUAGE_USE_TEXT);
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 5);
}

TEST_F(UiLanguage, StoreSwitchesToTheDefaultLanguage) {
  m_fakes.state = UI_STATE_STORE;
  m_fakes.osLanguage = 2;
  // UiLanguageApply asks for no permission, so 9 becomes current whatever the state.
  UiLanguageApply(9, LANGUAGE_USE_TEXT);
  TakeCalls();
  UiLanguageSetDefaultTemporary();
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 2);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TextSetLanguage 2", "FrameSetLanguage 2 2"}));
  // Shown already: the alternate would be the same, so nothing.
  UiLanguageSetDefaultTemporary();
  EXPECT_TRUE(TakeCalls().empty());
  // Language 9 passes the store rule, which is needed for it to return; a refused current language
  // would leave 2 showing.
  UiLanguageEndTemporary();
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 9);
  // A store language that is refused there is not shown.
  UiLanguageSetTemporary(6, 6, LANGUAGE_USE_TEXT);
  EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 9);
  EXPECT_DEATH(UiLanguageSetTemporary(18, 0, LANGUAGE_USE_TEXT),
               "ValidateLanguage\\(primaryLanguage\\)");
}

TEST_F(UiLanguage, DefaultLanguageAndItsAudio) {
  // In the third row text 7 is refused and the search yields 0, which is also an audio language.
  // In the last row account territory 5 allows no text language, so system language 2 is used for
  // both.
  const struct {
    const char *name;
    uint32_t osLanguage;
    uint32_t state;
    uint32_t accountTerritory;
    int32_t text, audio;
  } CASES[] = {
      {"the system's language", 3, UI_STATE_GAME, 0, 3, 3},
      {"text 8 and system 8: audio 0", 8, UI_STATE_GAME, 0, 8, 0},
      {"the system's 7 is no text language", 7, UI_STATE_GAME, 0, 0, 0},
      {"no text language allowed: the system's stays", 2, UI_STATE_GAME, 5, 2, 2},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    // Without this, a row whose languages equal those of the row before would pass without
    // applying anything.
    UiLanguageResetForTest();
    m_fakes.osLanguage = c.osLanguage;
    m_fakes.state = c.state;
    m_fakes.accountTerritory = c.accountTerritory;
    UiLanguageApplyDefault();
    EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_TEXT), c.text);
    EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_AUDIO), c.audio);
  }
  // Text 8 is no audio language: audio follows the system's language.
  UiLanguageResetForTest();
  m_fakes.accountTerritory = 0;
  m_fakes.osLanguage = 3;
  UiLanguageApply(8, LANGUAGE_USE_TEXT);
  m_fakes.osLanguage = 8;
  // Default 8 equals the current text, so only audio is applied: neither the text nor the system's
  // 8 is an audio language, which leaves 0.
  UiLanguageApplyDefault();
  EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_TEXT), 8);
  EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_AUDIO), 0);
  UiLanguageResetForTest();
  m_fakes.osLanguage = 3;
  UiLanguageApply(8, LANGUAGE_USE_TEXT);
  UiLanguageApplyDefault();  // default 3 becomes the text language
  EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_AUDIO), 3);
}

}  // namespace
