// The client's start-up pieces: the login block read back by offsets of its
// own, the order in which the create handler starts the modules and the quit
// handler stops them, the sound output the options choose, and the frame
// rate asked for with and without the keyboard focus.
#include "yv/main/maincli.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/os/exe/exe.h"
#include "engine/sound/sound.h"
#include "yv/main/maincli_internal.h"
#include "yv/param/param.h"
#include "yv/pref/pref_fixture_test.h"

namespace {

// ---- Fake modules ----------------------------------------------------------

struct World {
  // Shared log of the fakes, in call order. Tests compare it whole with the wanted list, so a
  // missing, extra or swapped call fails alike.
  std::vector<std::string> calls;
  // Indexed by the key number the client asks for: 0 is Alt, 1 is Ctrl and 2 is Shift, as the
  // chord test sets them.
  bool keys[3] = {};
  // What the three start fakes return. They default to success, so a case only has to name the
  // module that refuses.
  bool dnStarts = true, gcStarts = true, uiStarts = true;
  uint32_t deviceMode = 0;
  std::vector<uint8_t> uiBlock;  // what the UI start saw
  // The block the UI start was handed, not a copy. The root frame fake looks through it again
  // later to see whether the password was wiped in the meantime.
  const uint8_t *uiBlockPtr = nullptr;
};
// The fakes are plain function pointers and can capture nothing, so they reach the running test's
// state through this pointer. It is set only between SetUp and TearDown.
World *s_world;

// Needs s_world to be set; every fake that records goes through here.
void Call(const std::string &name) {
  s_world->calls.push_back(name);
}

// Turns the two characters back into the number the tests can read. For 174680 the characters are
// 44375 and 258: (258 - 256) * 65280 + (44375 - 256) + 1 = 174680.
std::string Path(const char16_t *path) {
  // An archive file id: two characters at or above 256.
  return std::to_string((path[1] - 256) * 65280 + (path[0] - 256) + 1);
}

// Filled by position, so the entries must stay in the order of MainCliModules' members. Two
// neighbours of the same signature could be swapped without a compile error, and the log would
// then name the wrong module.
const MainCliModules FAKES = {
    [](uint32_t strings, const uint32_t *flags) {
      // A null flags pointer changes the text, so the plain "text 100298" in the wanted lists also
      // proves that flags were passed.
      Call("text " + std::to_string(strings) + (flags ? "" : " without flags"));
    },
    [](uint32_t value) { Call("model switch " + std::to_string(value)); },
    [](bool disable) { Call(std::string("impostors off ") + (disable ? "1" : "0")); },
    [] { return (int32_t)3; },
    [](uint32_t) { Call("territory"); },
    [](bool install, bool image, bool update, uint32_t, uint32_t fqdn) {
      // The digits run together in the order install, image, update, fqdn: "dn start 1011" is an
      // install without image, with update and with fqdn 1. The unnamed argument is not recorded.
      Call("dn start " + std::to_string(install) + std::to_string(image) +
           std::to_string(update) + std::to_string(fqdn));
      return s_world->dnStarts;
    },
    [](const char16_t *path) { Call("composite " + Path(path)); },
    [] {
      Call("gc start");
      return s_world->gcStarts;
    },
    [](LogQueue **, const uint8_t *block) {
      Call("ui start");
      // Copied at once, because the password is expected to vanish from the original before the
      // root frame is made. RunContext checks this copy for it.
      s_world->uiBlock.assign(block, block + MAINCLI_LOGIN_BLOCK_BYTES);
      s_world->uiBlockPtr = block;
      // Unlike the download and login client fakes, which only return false, a refusing UI ends
      // the context itself before it reports failure.
      if (!s_world->uiStarts)
        EventContextQuit();
      return s_world->uiStarts;
    },
    [](uint32_t quality) { Call("snd quality " + std::to_string(quality)); },
    [](uint32_t code, int32_t value) {
      // The longest text is 8 characters of prefix, 8 hex digits, the equals sign and 11 for the
      // lowest int32_t, 28 with 12 to spare.
      char text[40];
      snprintf(text, sizeof(text), "snd var %08X=%d", code, value);
      Call(text);
    },
    [](const char16_t *path) { Call("snd categories " + Path(path)); },
    [](const char16_t *path) { Call("snd reverb " + Path(path)); },
    [](uint32_t seed) { Call("snd init " + std::to_string(seed)); },
    [] {
      // The password is gone from the block once the UI has started.
      bool kept = false;
      // Covers all 256 two-byte characters of the password field at 540, not just the first, so a
      // wipe that only shortened the string would show. Needs the UI start to have run, as that
      // sets the pointer.
      for (uint32_t i = 0; i < 512; ++i)
        kept |= s_world->uiBlockPtr[540 + i] != 0;
      Call(kept ? "root frame, password kept" : "root frame");
    },
    [](bool full) { Call(std::string("full detail ") + (full ? "1" : "0")); },
    [] {
      // The last start call in the full run. Quitting from here is what lets IoRun return in the
      // case where every module starts.
      Call("close update window");
      EventContextQuit();
    },
    [](bool active) { Call(std::string("window ") + (active ? "active" : "inactive")); },
    [](uint32_t fps) { Call("fps " + std::to_string(fps)); },
    [] { return s_world->deviceMode; },
    [] { Call("pref flush"); },
    [] { Call("ui shutdown"); },
    [] { Call("agents clear"); },
    [] { Call("gc shutdown"); },
    [] { Call("composite release"); },
    [] { Call("model shutdown"); },
    [] { Call("snd free"); },
    [](uint32_t key) { return s_world->keys[key]; },
};

// Puts the fakes in place of the real modules over the preference fixture. Options, strings and
// the module table outlive a single test, so TearDown has to undo what SetUp and the test body
// changed.
class MainCliTest : public PrefTest {
protected:
  void SetUp() override {
    PrefTest::SetUp();
    PrefInitialize();
    // Set before the fakes are installed, so that no fake can run while the pointer is still null.
    s_world = &m_world;
    MainCliSetModules(&FAKES);
    // The client remembers focus between calls; the focus tests count on starting from a window
    // that has not gained it.
    MainCliResetForTest();
  }
  void TearDown() override {
    // The fakes go first, while s_world still points at a live World.
    MainCliSetModules(nullptr);
    // Clears every option rather than those a test is known to set, so a test that stops halfway
    // leaves nothing behind for the next.
    for (uint32_t id = PARAM_FLAG_FIRST; id < PARAM_FLAG_COUNT; ++id)
      ParamSetFlag(id, 0);
    for (uint32_t id : {PARAM_STRING_EMAIL, PARAM_STRING_PASSWORD, PARAM_STRING_CHARACTER})
      ParamSetString(id, u"");
    s_world = nullptr;
    PrefTest::TearDown();
  }
  World m_world;
};

// ---- Login block -------------------------------------------------------------

uint32_t Word(const uint8_t *block, uint32_t offset) {
  // Low byte first: D2 04 00 00 reads as 1234. The top byte is cast before the shift because it
  // would otherwise be promoted to a signed int, and a value of 80 or more would reach the sign
  // bit.
  return block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 |
         (uint32_t)block[offset + 3] << 24;
}

// The terminated text of a field of chars characters; the whole field must
// be zero past the terminator.
std::u16string Text(const uint8_t *block, uint32_t offset, uint32_t chars) {
  // Stops at the first zero character and leaves i on it, so the second loop checks the terminator
  // and all that follows. A field with no terminator leaves i equal to chars: the first check
  // fails and the second loop has nothing to do.
  std::u16string text;
  uint32_t i = 0;
  for (; i < chars; ++i) {
    char16_t c = (char16_t)(block[offset + 2 * i] | block[offset + 2 * i + 1] << 8);
    if (!c)
      break;
    text += c;
  }
  EXPECT_LT(i, chars) << "unterminated field at " << offset;
  for (; i < chars; ++i)
    EXPECT_EQ(block[offset + 2 * i] | block[offset + 2 * i + 1], 0) << "at " << offset + 2 * i;
  return text;
}

// A preference's index, found by its name in the definition tables.
template <typename Info>
uint32_t Pref(const Info *(*get)(uint32_t), uint32_t count, const char16_t *name) {
  for (uint32_t i = 0; i < count; ++i)
    if (get(i)->name && std::u16string(get(i)->name) == name)
      return i;
  // The 0 returned after this is a valid index, so the recorded failure is the only sign that the
  // name was not found.
  ADD_FAILURE() << "no preference of that name";
  return 0;
}
// This and the two helpers below pair a table's getter with that table's own count; a mismatched
// pair would search too little or ask past the end.
uint32_t Flag(const char16_t *name) {
  return Pref(PrefGetFlagInfo, PREF_FLAGS, name);
}
uint32_t Value(const char16_t *name) {
  return Pref(PrefGetValueInfo, PREF_VALUES, name);
}
uint32_t Enum(const char16_t *name) {
  return Pref(PrefGetEnumInfo, PREF_ENUMS, name);
}

TEST_F(MainCliTest, LoginBlockFieldsSitAtTheirOffsets) {
  // Two settings with every flag flipped between them, so that no two words
  // could trade places unseen.
  struct Case {
    uint32_t flags[6];  // SoundEax, SoundOptimizeStereo, PostProcess, SoundGlobalFocus,
                        // SoundHardware3d, NoLod
    uint32_t enums[3];  // Reflections, ShadowQuality, TerrainQuality
  } cases[] = {
      {{1, 0, 1, 0, 1, 0}, {1, 3, 2}},
      {{0, 1, 0, 1, 0, 1}, {3, 0, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags[0]);
    // Same order as the flags member of Case, since the loop below matches them by index.
    const char16_t *FLAGS[] = {u"SoundEax",         u"SoundOptimizeStereo", u"PostProcess",
                               u"SoundGlobalFocus", u"SoundHardware3d",     u"NoLod"};
    for (int i = 0; i < 6; ++i)
      PrefSetFlag(Flag(FLAGS[i]), c.flags[i]);
    PrefSetEnum(Enum(u"Reflections"), c.enums[0]);
    PrefSetEnum(Enum(u"ShadowQuality"), c.enums[1]);
    PrefSetEnum(Enum(u"TerrainQuality"), c.enums[2]);
    // The volumes all differ, so two of them written to each other's place would fail the word
    // table.
    const struct {
      const char16_t *name;
      uint32_t value;
    } VALUES[] = {{u"TextureLod", 1}, {u"VolMaster", 1234}, {u"VolMusic", 11},
                  {u"VolBackground", 12}, {u"VolDialog", 13}, {u"VolEffect", 14},
                  {u"VolUi", 15}, {u"SoundQuality", 3}};
    for (const auto &v : VALUES)
      PrefSetValue(Value(v.name), v.value);
    ParamSetString(PARAM_STRING_EMAIL, u"someone@example.org");
    ParamSetString(PARAM_STRING_PASSWORD, u"hunter2");
    ParamSetString(PARAM_STRING_CHARACTER, u"Aldric Vane");

    uint8_t block[MAINCLI_LOGIN_BLOCK_BYTES];
    // Fills the block with a pattern first, so a word or a text tail that the fill leaves
    // untouched reads as CC bytes instead of passing as zero by luck.
    memset(block, 0xCC, sizeof(block));
    MainCliFillLoginBlock(block);

    // Written as plain numbers so that a moved field is caught. The gaps are the texts: 12 + 256 *
    // 2 = 524, 540 + 256 * 2 = 1052 and 1052 + 20 * 2 = 1092. The word at 524 is the key chord, 0
    // here as no key is held.
    const struct {
      uint32_t offset, value;
    } WORDS[] = {
        {0, 0},         {4, c.flags[0]}, {8, c.flags[1]},  {524, 0},
        {528, c.flags[2]}, {532, c.flags[3]}, {536, c.flags[4]}, {1092, c.enums[0]},
        {1096, c.enums[1]}, {1100, c.enums[2]}, {1104, 1}, {1108, c.flags[5]},
        {1112, 1234},   {1116, 11},      {1120, 12},       {1124, 13},
        {1128, 14},     {1132, 15},      {1136, 3},
    };
    for (const auto &w : WORDS)
      EXPECT_EQ(Word(block, w.offset), w.value) << "word at " << w.offset;
    EXPECT_EQ(Text(block, 12, 256), u"someone@example.org");
    EXPECT_EQ(Text(block, 540, 256), u"hunter2");
    EXPECT_EQ(Text(block, 1052, 20), u"Aldric Vane");
  }
}

TEST_F(MainCliTest, LoginBlockTextsFallBackAndAreCut) {
  // Stored values stand behind the email and the character name. The password has none, so an
  // empty option must give an empty field.
  PrefSetString(Pref(PrefGetStringInfo, PREF_STRINGS, u"Email"), u"stored@example.org");
  PrefSetString(Pref(PrefGetStringInfo, PREF_STRINGS, u"SecurityCharacterName"),
                u"Stored Name");
  struct Case {
    const char16_t *email, *character;
    std::u16string password;
    std::u16string wantEmail, wantCharacter, wantPassword;
  } cases[] = {
      {u"", u"", u"", u"stored@example.org", u"Stored Name", u""},
      {u"given@example.org", u"Given", u"pw", u"given@example.org", u"Given", u"pw"},
      // Longer than the field: cut to 255 and 19 characters.
      {u"", u"A Name Far Longer Than Twenty", std::u16string(259, u'p'), u"stored@example.org",
       u"A Name Far Longer T", std::u16string(255, u'p')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.wantCharacter.begin(), c.wantCharacter.end()));
    // Set in every case, empty texts included, so that an option given in one case does not hide
    // the stored value in the next.
    ParamSetString(PARAM_STRING_EMAIL, c.email);
    ParamSetString(PARAM_STRING_CHARACTER, c.character);
    ParamSetString(PARAM_STRING_PASSWORD, c.password.c_str());
    uint8_t block[MAINCLI_LOGIN_BLOCK_BYTES];
    MainCliFillLoginBlock(block);
    EXPECT_EQ(Text(block, 12, 256), c.wantEmail);
    EXPECT_EQ(Text(block, 1052, 20), c.wantCharacter);
    EXPECT_EQ(Text(block, 540, 256), c.wantPassword);
  }
}

TEST_F(MainCliTest, KeyChordNeedsAltCtrlAndShift) {
  struct Case {
    // Each pair of keys without the third is tried, as well as none at all; only the full chord
    // gives 1.
    bool alt, ctrl, shift;
    uint32_t word;
  } cases[] = {
      {true, true, true, 1}, {true, true, false, 0}, {false, true, true, 0},
      {true, false, true, 0}, {false, false, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.alt << c.ctrl << c.shift);
    m_world.keys[0] = c.alt;
    m_world.keys[1] = c.ctrl;
    m_world.keys[2] = c.shift;
    uint8_t block[MAINCLI_LOGIN_BLOCK_BYTES];
    MainCliFillLoginBlock(block);
    EXPECT_EQ(Word(block, 524), c.word);
  }
}

// ---- Sound output --------------------------------------------------------------

TEST_F(MainCliTest, SoundOptionsChooseTheOutput) {
  struct Case {
    // Most rows set two options at once to show which one wins: DSOUND beats SNDWINMM, for
    // instance, but gives way to MUTE. SNDFASTBUF picks a different variable when SNDWINMM is set
    // beside it.
    std::vector<uint32_t> flags;
    std::vector<std::string> calls;
  } cases[] = {
      {{}, {}},
      {{PARAM_FLAG_NOSOUND, PARAM_FLAG_SNDASIO}, {"snd quality 4"}},
      {{PARAM_FLAG_MUTE, PARAM_FLAG_DSOUND}, {"snd quality 3"}},
      {{PARAM_FLAG_DSOUND, PARAM_FLAG_SNDWINMM}, {"snd quality 2"}},
      {{PARAM_FLAG_SNDASIO, PARAM_FLAG_SNDWINMM}, {"snd var 30027BEA=1", "snd quality 1"}},
      {{PARAM_FLAG_SNDWINMM, PARAM_FLAG_SNDFASTBUF}, {"snd var 30311CD0=1", "snd quality 1"}},
      {{PARAM_FLAG_SNDFASTBUF}, {"snd var 636FFF0F=1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.calls.empty() ? "none" : c.calls[0]);
    // Set for this row and cleared again at its end, since an option left on would take part in
    // the choice of the following rows.
    for (uint32_t flag : c.flags)
      ParamSetFlag(flag, 1);
    m_world.calls.clear();
    MainCliChooseSoundOutput();
    EXPECT_EQ(m_world.calls, c.calls);
    for (uint32_t flag : c.flags)
      ParamSetFlag(flag, 0);
  }
}

// ---- Focus ------------------------------------------------------------------------

TEST_F(MainCliTest, WithoutFocusTheClientAsksForSixtyFramesPerSecond) {
  EventRecord event = {};
  // Three updates give three requests: the rate is asked for on each update, not only when it
  // changes.
  for (int i = 0; i < 3; ++i)
    MainCliOnUpdate(&event, nullptr);
  // Losing a focus never gained changes nothing.
  MainCliOnFocusLost(&event, nullptr);
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"fps 60", "fps 60", "fps 60"}));
}

TEST_F(MainCliTest, FocusChangesTellSoundAndTheFrameRate) {
  // The steps run as one sequence without a reset, and each starts from the focus the previous one
  // left. Moving or removing a row changes what later rows should expect.
  struct Step {
    const char *what;
    uint32_t deviceMode;
    // Passed to the activate handler by address; the other steps ignore it.
    uint32_t active;  // for activate
    std::vector<std::string> calls;
  } steps[] = {
      {"gained", 0, 0, {"window active", "fps 0"}},
      {"gained", 0, 0, {}},
      {"update", 0, 0, {"fps 0"}},
      {"lost", 0, 0, {"window inactive", "fps 60"}},
      {"lost", 0, 0, {}},
      // Activation counts only in device mode 0.
      {"activate", 1, 1, {}},
      {"activate", 0, 1, {"window active", "fps 0"}},
      {"activate", 0, 1, {}},
      {"activate", 0, 0, {"window inactive", "fps 60"}},
      {"update", 0, 0, {"fps 60"}},
  };
  EventRecord event = {};
  int n = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++ << " " << s.what);
    // Only the log is cleared between steps; the client's own focus state is kept on purpose.
    m_world.calls.clear();
    m_world.deviceMode = s.deviceMode;
    std::string what = s.what;
    if (what == "gained")
      MainCliOnFocusGained(&event, nullptr);
    else if (what == "lost")
      MainCliOnFocusLost(&event, nullptr);
    else if (what == "update")
      MainCliOnUpdate(&event, nullptr);
    else
      MainCliOnActivate(&event, &s.active);
    EXPECT_EQ(m_world.calls, s.calls);
  }
}

// ---- Create and quit ----------------------------------------------------------------

// Runs the interactive context on the real executive until it ends and
// exits with 0 when the modules saw exactly want; otherwise prints what they
// saw.
void RunContext(const std::vector<std::string> &want) {
  // The password option must be set before this point, because the fill copies it into the block
  // that the create handler receives.
  uint8_t block[MAINCLI_LOGIN_BLOCK_BYTES];
  MainCliFillLoginBlock(block);
  EventContextCreate(MainCliOnCreate, MAINCLI_LOGIN_BLOCK_BYTES, block, nullptr);
  // Blocks until something quits the context, so each case needs a path that does: the last start
  // call, the refusing UI or the client itself after a refusal.
  IoRun();
  // Every tick asks for a frame rate; that is not a module's start or stop.
  std::erase_if(s_world->calls, [](const std::string &call) { return call.starts_with("fps"); });
  bool ok = s_world->calls == want;
  // The UI start saw the password.
  bool uiStarts = std::find(want.begin(), want.end(), "ui start") != want.end();
  // The size is tested first, so Text never reads from an empty copy when the UI start did not
  // run.
  if (uiStarts && (s_world->uiBlock.size() != MAINCLI_LOGIN_BLOCK_BYTES ||
                        Text(s_world->uiBlock.data(), 540, 256) != u"secret"))
    ok = false;
  for (const std::string &call : s_world->calls)
    fprintf(stderr, "%s\n", call.c_str());
  // _exit skips the normal clean-up, stdio's included, so the log is pushed out beforehand. The
  // fixture's TearDown does not run in this process either.
  fflush(stderr);
  _exit(ok ? 0 : 1);
}

// The same seven stops are wanted in every case, even after a refused download, when most modules
// were never started. Each stop is therefore called without a matching start.
const std::vector<std::string> QUIT = {"pref flush",        "ui shutdown",    "agents clear",
                                       "gc shutdown",       "composite release",
                                       "model shutdown",    "snd free"};

// Takes the first list by value and appends to that copy, so QUIT can be shared by all the cases.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using MainCliDeathTest = MainCliTest;

TEST_F(MainCliDeathTest, CreateStartsModulesInOrderAndQuitStopsThem) {
  // The threadsafe style runs the test binary again for each child instead of going on from a
  // fork, so the executive starts in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char *name;
    // Which starts succeed. A refusal must be the last start in the wanted list, with the stops
    // straight after it.
    bool dn, gc, ui;
    // Only the first case sets options, and they show in its calls: "snd quality 4" comes from
    // NOSOUND, and "dn start" reads 1011 where the cases without options have 1000.
    std::vector<uint32_t> flags;
    std::vector<std::string> want;
  } cases[] = {
      {"every module starts", true, true, true, {PARAM_FLAG_NOSOUND, PARAM_FLAG_LODFULL,
                                                   PARAM_FLAG_REPAIR, PARAM_FLAG_FQDN},
       Join({"text 100298", "model switch 1", "dn start 1011", "composite 13290", "gc start",
             "ui start", "snd quality 4", "snd categories 174680", "snd reverb 174679",
             "snd init 0", "root frame", "full detail 1", "impostors off 1",
             "close update window"},
            QUIT)},
      {"download refused", false, true, true, {}, Join({"text 100298", "model switch 1",
                                                        "dn start 1000"}, QUIT)},
      {"login client refused", true, false, true, {},
       Join({"text 100298", "model switch 1", "dn start 1000", "composite 13290", "gc start"},
            QUIT)},
      {"UI refused", true, true, false, {},
       Join({"text 100298", "model switch 1", "dn start 1000", "composite 13290", "gc start",
             "ui start"},
            QUIT)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The body runs in the child process only, so the options and World changes made there do not
    // reach the next case. The empty pattern accepts whatever RunContext prints; the exit code
    // alone decides.
    EXPECT_EXIT(
        {
          m_world.dnStarts = c.dn;
          m_world.gcStarts = c.gc;
          m_world.uiStarts = c.ui;
          for (uint32_t flag : c.flags)
            ParamSetFlag(flag, 1);
          ParamSetString(PARAM_STRING_PASSWORD, u"secret");
          RunContext(c.want);
        },
        testing::ExitedWithCode(0), "");
  }
}

}  // namespace
