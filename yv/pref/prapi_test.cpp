/*
 * Checks the preferences module against a fake clock, recorded hook calls and a scratch profile,
 * all from the shared fixture. Most tests call PrefInitialize, change settings through the public
 * setters and then look at the recorded messages, timers and saves. Fakes that feed the defaults
 * must be set before PrefInitialize, and messages it sent are cleared before new ones are counted.
 */
#include "yv/pref/prapi.h"

#include "yv/pref/pref_fixture_test.h"

namespace {

// Row numbers, picked so that both account and local settings are covered.
enum : uint32_t {
  FLAG_ACCT = 0,        // account, default 0
  FLAG_LOCAL = 19,      // LanguageAudioMatchText
  VALUE_VOTE = 29,      // account, no limit
  VALUE_FOV = 36,       // CameraFov, 50-100
  VALUE_LANGUAGE = 10,  // Language
  WINDOW_ACCT = 0,
  WINDOW_LOCAL = 70,
};

// A box 100 units on each side that moves only along x, so a new x of at least one unit away is a
// real change.
PrefWindow Moved(uint32_t flags, float x) { return {flags, x, 20, x + 100, 120}; }

using PrefApiTest = PrefTest;

// When does each location get written: changes at given times, saves
// expected at given times (ms after the first change).
TEST_F(PrefApiTest, SaveTiming) {
  struct Change {
    uint32_t atMs;
    char kind;  // 'f' flag, 'w' window, 'v' same value again, 'p' flag during playback
  };
  struct Case {
    const char *name;
    std::vector<Change> changes;
    std::vector<uint32_t> savesAt;
  } cases[] = {
      {"a burst saves once, 3 s after its first change", {{0, 'f'}, {2000, 'f'}}, {3000}},
      {"windows wait 30 s", {{0, 'w'}}, {30000}},
      {"a setting pulls a window batch forward", {{0, 'w'}, {5000, 'f'}}, {5000}},
      {"a setting within the window delay", {{0, 'w'}, {1000, 'f'}}, {3000}},
      {"a new batch after a save", {{0, 'f'}, {4000, 'f'}}, {3000, 7000}},
      {"an unchanged value schedules nothing", {{0, 'v'}}, {}},
      {"playback never saves", {{0, 'p'}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over, without settings, timers or recorded saves from the case before.
    PrefForget();
    m_fakes = PrefFakes();
    PrefInitialize();
    // The clock runs on from case to case, so change times and save times are measured from here.
    uint32_t start = FakeClockScope::tickMs;
    uint32_t flag = 1;
    float x = 10;
    for (const Change &change : c.changes) {
      // Advance takes a step, so the target time is reduced by the time already reached.
      Advance(start + change.atMs - FakeClockScope::tickMs);
      m_fakes.playback = change.kind == 'p';
      switch (change.kind) {
        case 'f':
        // The flag alternates between 1 and 0, starting from a default of 0, so every change is a
        // real one that reaches MarkDirty.
        case 'p': PrefSetFlag(FLAG_ACCT, flag); flag = !flag; break;
        case 'w': {
          PrefWindow w = Moved(0x15, x);
          // Moving on by 10 keeps the next window change from rounding to the same record.
          x += 10;
          PrefSetWindow(WINDOW_ACCT, &w);
          break;
        }
        // PrefSetValue still broadcasts here, but the inner setter returns before it marks
        // anything dirty.
        case 'v': PrefSetValue(VALUE_VOTE, PrefGetValue(VALUE_VOTE)); break;
      }
      m_fakes.playback = false;
    }
    // Longer than the 30 s window delay, so any save still pending has happened by now.
    Advance(60000);
    std::vector<uint32_t> savedAt;
    for (uint32_t t : m_fakes.accountTimes)
      savedAt.push_back(t - start);
    EXPECT_EQ(savedAt, c.savesAt);
  }
}

TEST_F(PrefApiTest, SettersSendOnlyRealChanges) {
  PrefInitialize();
  // Applying the defaults broadcasts too; only messages from the setters below should count.
  m_fakes.messages.clear();

  PrefSetFlag(FLAG_ACCT, 5);
  PrefSetFlag(FLAG_ACCT, 1);  // still true: no change
  EXPECT_EQ(PrefGetFlag(FLAG_ACCT), 5u);
  PrefSetEnum(6, 2);   // UiScale: choice value 2 is index 3
  PrefSetEnum(1, 99);  // MultiSample: not a choice, the first one
  PrefSetValue(VALUE_VOTE, 0);  // unchanged, still announced
  // Two calls are missing on purpose: the second flag call changes no truth value, and 99 selects
  // index 0, which was already held.
  std::vector<PrefMessage> expected = {{PREF_MSG_FLAG, FLAG_ACCT, 5},
                                       {PREF_MSG_ENUM, 6, 3},
                                       {PREF_MSG_VALUE, VALUE_VOTE, 0}};
  EXPECT_EQ(m_fakes.messages, expected);
  EXPECT_EQ(PrefGetEnum(6), 2u);
  EXPECT_EQ(PrefGetEnum(1), 0u);
  // Only the flag armed a save: the enumeration was at index 0 already.
  EXPECT_EQ(m_fakes.timers.count(PREF_LOCATION_ACCT), 1u);
  // This timer comes from the UiScale change, the only local setting changed above.
  EXPECT_EQ(m_fakes.timers.count(PREF_LOCATION_LOCAL), 1u);

  // Strings compare ignoring case unless their row says exactly.
  PrefSetString(0, u"Me@Example.com");
  PrefSetString(0, u"me@example.com");
  EXPECT_EQ(std::u16string(PrefGetString(0)), u"Me@Example.com");
  PrefSetString(1, u"abc");
  PrefSetString(1, u"ABC");
  EXPECT_EQ(std::u16string(PrefGetString(1)), u"ABC");
}

TEST_F(PrefApiTest, RangesAndLanguages) {
  // held is what the clamp must return. It need not be the nearest limit: a CameraFov of 101 falls
  // back to 50, not to 100.
  struct Case {
    const char *locale;
    uint32_t pref, value, held;
  } cases[] = {
      {"de_DE.UTF-8", VALUE_FOV, 49, 50},   {"de_DE.UTF-8", VALUE_FOV, 101, 50},
      {"de_DE.UTF-8", VALUE_FOV, 100, 100}, {"de_DE.UTF-8", 30, 0x80000000, 0},
      {"de_DE.UTF-8", 27, 150, 0},          {"de_DE.UTF-8", 14, 639, 640},
      {"de_DE.UTF-8", VALUE_LANGUAGE, 17, 17}, {"de_DE.UTF-8", VALUE_LANGUAGE, 7, 0},
      {"de_DE.UTF-8", VALUE_LANGUAGE, 11, 3},  {"zh_CN.UTF-8", VALUE_LANGUAGE, 11, 0},
      {"de_DE.UTF-8", VALUE_LANGUAGE, 0xffffffff, 3},
      {"ja_JP.UTF-8", 11, 8, 0},            {"de_DE.UTF-8", 11, 8, 3},
  };
  PrefInitialize();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << c.pref << " " << c.value);
    // For the language rows the result depends on the locale: 11 is held as 3 under German but as
    // 0 under Chinese. It must be set before the clamp runs.
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(PrefGetValueInfo(c.pref)->clampProc(c.pref, c.value), c.held);
    // The loaders take any value through the same procedure.
    PrefSetValueInternal(c.pref, c.value, false);
    EXPECT_EQ(PrefGetValue(c.pref), c.held);
  }
}

TEST_F(PrefApiTest, DefaultsFollowTheirGroups) {
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  // Locale and device facts have to be in place before PrefInitialize, which reads them while
  // applying the defaults.
  m_fakes.caps = 0x808100;
  m_fakes.mem = 256u << 20;
  PrefInitialize();
  EXPECT_EQ(PrefGetValue(VALUE_LANGUAGE), 2u);
  EXPECT_EQ(PrefGetValue(11), 2u);
  EXPECT_EQ(PrefGetValue(17), 0u);  // the mapping's first pair
  EXPECT_EQ(PrefGetValue(0), 1u);
  // Client value 1 is stored as 0 here, so the stored form has to come from an override.
  EXPECT_EQ(PrefGetValueStored(0), 0u);
  EXPECT_EQ(PrefGetEnum(3), 3u);  // ShaderQuality
  EXPECT_EQ(PrefGetEnum(4), 2u);  // ShadowQuality: recommended
  EXPECT_EQ(PrefGetFlag(44), 1u);  // PostProcess: recommended
  EXPECT_TRUE(PrefIsWindowVisible(0));
  EXPECT_FALSE(PrefIsWindowVisible(51));
  EXPECT_TRUE(PrefIsWindowDefault(51));
  EXPECT_TRUE(m_fakes.timers.empty());  // defaults are nothing to save
}

TEST_F(PrefApiTest, RecommendedSettings) {
  // The rows sit on the limits. In the second, exactly 32 MB is enough for entry 2 but not for the
  // "more than 32" tests, which leaves entry 3 at 1 and entry 4 at 2.
  struct Case {
    uint32_t caps, mb, a, b;
    std::vector<uint32_t> out;
  } cases[] = {
      {0x808100, 128, 2, 2, {1, 1, 3, 2, 3, 0}},
      {0x000100, 32, 1, 0, {0, 0, 1, 1, 2, 0}},
      {0x008000, 16, 0, 0, {0, 0, 0, 1, 1, 1}},
      {0, 8, 1, 1, {0, 0, 0, 1, 1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caps);
    m_fakes.caps = c.caps;
    m_fakes.mem = c.mb << 20;
    m_fakes.a = c.a;
    m_fakes.b = c.b;
    uint32_t out[PREF_RECOMMENDED_COUNT];
    PrefGetRecommendedSettings(true, out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + PREF_RECOMMENDED_COUNT), c.out);
  }
}

TEST_F(PrefApiTest, MappedValuesKeepTheirStoredForm) {
  PrefInitialize();
  // The order walks through the override's life: 3 adds one holding 7, 4 changes it to 3, 1
  // removes it because both forms are equal, and 7 adds one again.
  struct Case {
    uint32_t client, stored;
  } cases[] = {{3, 7}, {4, 3}, {1, 1}, {7, 6}};
  for (const Case &c : cases) {
    PrefSetValue(17, c.client);
    EXPECT_EQ(PrefGetValueStored(17), c.stored) << c.client;
  }
  PrefSetValueFromStored(17, 7, false);
  EXPECT_EQ(PrefGetValue(17), 3u);
  PrefSetValueFromStored(17, 99, false);  // no pair: the first one
  EXPECT_EQ(PrefGetValue(17), 0u);
}

TEST_F(PrefApiTest, ResetLocationsKeepsTheLocalSave) {
  PrefInitialize();
  PrefSetFlag(FLAG_LOCAL, 0);
  PrefSetFlag(FLAG_ACCT, 1);
  PrefWindow w = Moved(0x15, 30);
  PrefSetWindow(WINDOW_LOCAL, &w);
  PrefSetWindow(WINDOW_ACCT, &w);
  m_fakes.messages.clear();

  PrefResetLocations();
  EXPECT_TRUE(PrefIsWindowDefault(WINDOW_LOCAL));
  EXPECT_TRUE(PrefIsWindowDefault(WINDOW_ACCT));
  EXPECT_EQ(PrefGetFlag(FLAG_ACCT), 0u);
  // The reset does change both windows, but it writes their records without announcing them.
  for (const PrefMessage &m : m_fakes.messages)
    EXPECT_NE(m.msg, PREF_MSG_WINDOW);
  EXPECT_EQ(m_fakes.timers.count(PREF_LOCATION_ACCT), 0u);
  EXPECT_EQ(m_fakes.timers.count(PREF_LOCATION_LOCAL), 1u);
  // Long enough for either delay, so a surviving account timer would have fired as well.
  Advance(30000);
  EXPECT_TRUE(m_fakes.accountBlobs.empty());
  EXPECT_TRUE(m_scratch.Exists("prefs.ini"));
}

TEST_F(PrefApiTest, ChatFilter) {
  PrefInitialize();
  struct Case {
    uint32_t territory, level, filter;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {5, 2, 3}, {6, 0, 3}, {4, 2, 2}};
  // Territories 5 and 6 override the level, while the last row shows that 4 does not.
  for (const Case &c : cases) {
    m_fakes.territory = c.territory;
    PrefSetChatFilter(c.level);
    EXPECT_EQ(PrefGetChatFilter(), c.filter) << c.territory << " " << c.level;
  }
}

TEST_F(PrefApiTest, WindowsAndPlacements) {
  PrefInitialize();
  // Less than half a unit is no move.
  PrefWindow a = {3, 10.0f, 20.0f, 30.0f, 40.0f}, b = {3, 10.4f, 19.6f, 30.0f, 40.0f};
  EXPECT_TRUE(PrefWindowEqual(&a, &b));
  b.p1 = 10.6f;
  EXPECT_FALSE(PrefWindowEqual(&a, &b));

  // Runs through all 32 combinations of the five placement bits, so a wrong shift in either
  // direction breaks the round trip.
  for (uint32_t bits = 0; bits < 32; ++bits) {
    PrefPlacement placement = {bits, 1, 2, 3, 4}, back;
    PrefWindow window;
    PrefWindowFromPlacement(WINDOW_ACCT, &placement, &window);
    // Window 0 is shown by default, and the conversion takes this bit from the stored record.
    EXPECT_EQ(window.flags & 1, 1u);  // shown stays
    EXPECT_EQ(window.p2, 4.0f);
    PrefWindowToPlacement(&window, &back);
    EXPECT_EQ(back.flags, bits);
    EXPECT_EQ(back.q2, 2.0f);
  }
  PrefPlacement placement = {4, 0, 0, 0, 0};  // placement bit 2 is record bit 5
  PrefWindow window;
  PrefWindowFromPlacement(WINDOW_ACCT, &placement, &window);
  EXPECT_EQ(window.flags, 0x21u);
}

TEST_F(PrefApiTest, CharacterWindowStartsHiddenForEachCharacter) {
  PrefInitialize();
  PrefSetWindowVisible(93, true);
  m_fakes.messages.clear();
  // Showing the window armed a timer. Dropping it here lets the last check prove that the load
  // itself arms none.
  m_fakes.timers.clear();
  PrefLoadCharacterBlob(0, nullptr);
  EXPECT_FALSE(PrefIsWindowVisible(93));
  // A fatal check, because the next line indexes the first message.
  ASSERT_EQ(m_fakes.messages.size(), 1u);
  EXPECT_EQ(m_fakes.messages[0].msg, PREF_MSG_WINDOW);
  EXPECT_TRUE(m_fakes.timers.empty());
}

TEST_F(PrefApiTest, FlushLocalWritesOnlyPendingChanges) {
  PrefInitialize();
  PrefFlushLocal();
  EXPECT_FALSE(m_scratch.Exists("prefs.ini"));
  // The change is made before playback starts, since a change during playback would not mark the
  // profile dirty.
  PrefSetValue(VALUE_FOV, 90);
  m_fakes.playback = true;
  PrefFlushLocal();
  EXPECT_FALSE(m_scratch.Exists("prefs.ini"));
  m_fakes.playback = false;
  // The refused flush left the dirty bit set, so this one still has something to write.
  PrefFlushLocal();
  EXPECT_TRUE(m_scratch.Exists("prefs.ini"));
}

TEST_F(PrefApiTest, CheckedSetterRefusesValuesOutOfRange) {
  PrefInitialize();
  // Only the public setter stops on such a value; PrefSetValueInternal would clamp it silently.
  // The death test runs the call in a child process, so this process goes on.
  EXPECT_DEATH(PrefSetValue(24, 101), "clampedValue == clientValue");
}

}  // namespace
