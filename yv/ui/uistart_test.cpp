/*
 * Drives the game UI's device creation, start and shutdown with graphics on a recording back end
 * and the other layers on fakes that log calls as text. A test sets preferences, flags and login
 * block words, scripts how many mode checks fail, runs UiDeviceCreate or UiInitialize, and
 * compares what came out. Two records carry the evidence: m_tried, filled by the recorder's
 * callback during each mode check, and the call log, which TakeCalls empties as it returns it.
 * Recorder results and preferences last from one table row to the next, so the loops set or
 * restore what an earlier row may have changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "yv/main/maincli.h"
#include "yv/param/param.h"
#include "yv/ui/uiapi_fixture_test.h"
#include "yv/ui/uiwindow.h"
#include "yv/ui/uistate.h"

namespace {

// One mode check as the device asked for it. It is filled by position, so the member order must
// match both the callback in SetUp and the expected rows. In those rows mode 0 is a full-screen
// try and mode 2 a windowed one.
struct TriedMode {
  uint32_t mode, width, height, colorBits, refresh, antialias, borderless;
  bool operator==(const TriedMode &o) const {
    return mode == o.mode && width == o.width && height == o.height &&
           colorBits == o.colorBits && refresh == o.refresh && antialias == o.antialias &&
           borderless == o.borderless;
  }
};

// Lets gtest print a failed comparison of tried modes in readable form; it has to stay in the
// type's namespace to be found.
std::ostream &operator<<(std::ostream &out, const TriedMode &m) {
  return out << "{mode " << m.mode << ", " << m.width << "x" << m.height << "x" << m.colorBits
             << " @" << m.refresh << ", aa " << m.antialias << ", borderless " << m.borderless
             << "}";
}

// The graphics device on the recording back end, answering every mode
// check with the scripted results and noting what each check was asked.
class UiStart : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    m_recorder = std::make_unique<GrRecorder>();
    // The fixture's address is just an opaque, non-null window value; no real window is behind it.
    m_recorder->window = (void *)this;
    UiDeviceSetInterfaceForTest(GR_INTERFACE_RECORDING);
    m_recorder->onRecord = [this](const GrRecorded &record) {
      // Other commands are recorded too, and each would add a row to m_tried that is no mode
      // check.
      if (record.cmd != DDI_CMD_UPDATE)
        return;
      const DdiCoreCallbacks *core = m_recorder->Callbacks();
      uint32_t mode = 0;
      core->deviceGetMode(record.deviceId, &mode);
      // Starts from 0, so a metric the device leaves unwritten shows up as 0 in the row.
      auto metric = [&](uint32_t id) {
        uint32_t value = 0;
        core->deviceGetMetric(record.deviceId, id, &value);
        return value;
      };
      m_tried.push_back({mode, metric(GR_METRIC_WIDTH), metric(GR_METRIC_HEIGHT),
                         metric(GR_METRIC_COLOR_BITS), metric(GR_METRIC_REFRESH_RATE),
                         metric(GR_METRIC_ANTIALIAS), metric(GR_METRIC_BORDERLESS)});
    };
    // These sizes explain the expected rows: 1024x768 for full screen, 640x480 for a window, and
    // borderless 1 as the last number of a windowed row.
    PrefSetValue(UI_PREF_VALUE_SCREEN_SIZE_X, 1024);
    PrefSetValue(UI_PREF_VALUE_SCREEN_SIZE_Y, 768);
    PrefSetValue(UI_PREF_VALUE_WINDOW_SIZE_X, 640);
    PrefSetValue(UI_PREF_VALUE_WINDOW_SIZE_Y, 480);
    PrefSetValue(UI_PREF_VALUE_SCREEN_BORDERLESS, 1);
    // The block has its full size and is all zero, so a test writes just the words it cares about
    // and the rest read as 0.
    m_block.assign(MAINCLI_LOGIN_BLOCK_BYTES, 0);
  }
  // The recorder goes last, so a command sent during the base teardown still finds it.
  void TearDown() override {
    UiTest::TearDown();
    m_recorder.reset();
  }

  // Validation fails for the first `refusals` checks; 99 for all.
  void Refuse(uint32_t refusals) {
    // 99 sets a standing result that outlasts the case, so whoever asks for it must set the result
    // back to 0. Other counts are used up check by check: with 4, the first four checks fail and
    // the fifth passes. Zero scripts nothing.
    if (refusals == 99)
      m_recorder->SetResult(DDI_CMD_UPDATE, DDI_RESULT_NO_DEVICE);
    else if (refusals)
      m_recorder->ScriptResult(DDI_CMD_UPDATE, DDI_RESULT_NO_DEVICE, refusals);
  }

  // The offset counts bytes, and four bytes from there must lie inside the block, as nothing
  // checks it.
  void Word(uint32_t offset, uint32_t value) { BytePutLe32(m_block.data() + offset, value); }

  std::unique_ptr<GrRecorder> m_recorder;
  // Grows by one row per mode check, in the order tried; a test that creates several devices has
  // to clear it in between.
  std::vector<TriedMode> m_tried;
  std::vector<uint8_t> m_block;
};

TEST_F(UiStart, DisplayModeFromPreferencesWithFallbacks) {
  // 85 Hz is offered at 1024x768 in 16 bits alone, so asking for it in 24 bits has no match and
  // the refresh becomes 0. The 75 Hz mode is listed twice, which must not change the choice.
  const std::vector<GrRecordedMode> MODES = {
      {1024, 768, 24, 75}, {1024, 768, 24, 60}, {1024, 768, 24, 75},
      {1024, 768, 16, 85}, {800, 600, 24, 60},
  };
  // The expected `ok` is about the mode alone: a device is handed back even when every mode was
  // refused, and it still has to be closed.
  struct Case {
    const char *name;
    uint32_t prefX, refresh;
    bool force, windowed, windowedFullscreen;
    uint32_t refusals;
    std::vector<TriedMode> tried;
    bool ok;
  };
  const TriedMode FULL_1024_75 = {0, 1024, 768, 24, 75, 0, 0};
  // Traced for "the third fallback wins": full screen, the window, 1024x768x32 and 1024x768x16 use
  // up the four refusals, so 800x600x32, third in the fallback list, is the fifth check and
  // passes. The row that refuses everything shows the full list, five fallbacks after the two
  // preferred tries.
  const Case CASES[] = {
      {"preferred size and refresh", 1024, 75, false, false, false, 0, {FULL_1024_75}, true},
      {"a refresh the mode does not offer", 1024, 85, false, false, false, 0,
       {{0, 1024, 768, 24, 0, 0, 0}}, true},
      {"no such size in 24 bits", 1280, 60, false, false, false, 0,
       {{0, 800, 600, 24, 0, 0, 0}}, true},
      {"Alt, Ctrl and Shift held", 1024, 75, true, false, false, 0,
       {{0, 800, 600, 24, 0, 0, 0}}, true},
      {"windowed", 1024, 75, false, true, false, 0, {{2, 640, 480, 0, 0, 0, 1}}, true},
      {"full screen refused, then windowed", 1024, 75, false, false, false, 1,
       {FULL_1024_75, {2, 640, 480, 0, 0, 0, 1}}, true},
      {"the old windowed-full-screen flag", 1024, 75, false, false, true, 1,
       {FULL_1024_75, {2, 640, 480, 0, 0, 0, 2}}, true},
      {"every mode refused", 1024, 75, false, false, false, 99,
       {FULL_1024_75,
        {2, 640, 480, 0, 0, 0, 1},
        {0, 1024, 768, 32, 0, 0, 0},
        {0, 1024, 768, 16, 0, 0, 0},
        {0, 800, 600, 32, 0, 0, 0},
        {0, 800, 600, 16, 0, 0, 0},
        {0, 640, 480, 16, 0, 0, 0}},
       false},
      {"the third fallback wins", 1024, 75, false, false, false, 4,
       {FULL_1024_75,
        {2, 640, 480, 0, 0, 0, 1},
        {0, 1024, 768, 32, 0, 0, 0},
        {0, 1024, 768, 16, 0, 0, 0},
        {0, 800, 600, 32, 0, 0, 0}},
       true},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.name);
    m_recorder->Clear();
    m_recorder->modes = MODES;
    m_tried.clear();
    Refuse(c.refusals);
    // Just the width varies. With the height still at 768, a preference of 1280 asks for 1280x768,
    // which the list lacks, and 800x600 is taken.
    PrefSetValue(UI_PREF_VALUE_SCREEN_SIZE_X, c.prefX);
    PrefSetValue(UI_PREF_VALUE_REFRESH, c.refresh);
    PrefSetFlag(UI_PREF_FLAG_WINDOWED, c.windowed);
    PrefSetFlag(UI_PREF_FLAG_WINDOWED_FULLSCREEN, c.windowedFullscreen);
    // Written again for each case because the old windowed-full-screen flag turns it into 2, which
    // would spoil the windowed rows that follow.
    PrefSetValue(UI_PREF_VALUE_SCREEN_BORDERLESS, 1);
    PrefSetEnum(UI_PREF_ENUM_MULTI_SAMPLE, 0);
    HGrDevice device = nullptr;
    EXPECT_EQ(UiDeviceCreate(&device, c.force), c.ok);
    ASSERT_TRUE(device);
    EXPECT_EQ(m_tried, c.tried);
    // The old flag is converted once: creation clears it and stores borderless 2 in its place,
    // which is also what the windowed try already uses.
    if (c.windowedFullscreen) {
      EXPECT_EQ(PrefGetFlag(UI_PREF_FLAG_WINDOWED_FULLSCREEN), 0u);
      EXPECT_EQ(PrefGetValue(UI_PREF_VALUE_SCREEN_BORDERLESS), 2u);
    }
    HandleClose(device);
    // Lifts the standing refusal of the 99 case; without this the next case could not succeed on
    // its fifth check.
    m_recorder->SetResult(DDI_CMD_UPDATE, 0);
  }
}

// Two refusals use up the full-screen try and the windowed one, so the third check is the first
// fallback. It must ask for no antialiasing although the preference is still 2.
TEST_F(UiStart, FallbackDropsMultisampling) {
  m_recorder->modes = {{1024, 768, 24, 60}};
  PrefSetEnum(UI_PREF_ENUM_MULTI_SAMPLE, 2);
  PrefSetFlag(UI_PREF_FLAG_WINDOWED, 0);
  Refuse(2);
  HGrDevice device = nullptr;
  EXPECT_TRUE(UiDeviceCreate(&device, false));
  // Stops the test here if the count is wrong, as the lines below index into the list.
  ASSERT_EQ(m_tried.size(), 3u);
  EXPECT_EQ(m_tried[0].antialias, 2u);
  EXPECT_EQ(m_tried[2], (TriedMode{0, 1024, 768, 32, 0, 0, 0}));
  HandleClose(device);
}

// The whole start against fakes: every layer hears of its settings in the
// order the UI starts them.
TEST_F(UiStart, StartsEveryLayerInOrder) {
  m_recorder->modes = {{1024, 768, 24, 60}};
  m_fakes.values.clear();
  // The audio language is never set directly. The match flag makes it follow the text language,
  // hence 3 for both in the log and in the checks at the end.
  PrefSetValue(UI_PREF_VALUE_LANGUAGE, 3);
  PrefSetFlag(UI_PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 1);
  PrefSetEnum(UI_PREF_ENUM_UI_SCALE, 1);
  PrefSetValue(UI_PREF_VALUE_CAMERA_FOV, 75);
  // A percentage: 150 reaches the camera as a speed of 1.5.
  PrefSetValue(UI_PREF_VALUE_CAMERA_ROTATION_SPEED, 150);
  m_fakes.flags[PARAM_FLAG_NOSHADERS] = 1;
  Word(MAINCLI_LOGIN_POST_PROCESS, 1);
  Word(MAINCLI_LOGIN_REFLECTIONS, 2);
  Word(MAINCLI_LOGIN_TERRAIN_QUALITY, 4);
  Word(MAINCLI_LOGIN_NO_LOD, 7);
  Word(MAINCLI_LOGIN_SHADOW_QUALITY, 3);
  // Volumes are percentages, so 50 arrives as 0.5 and 10 as 0.1. Each has a different value, which
  // ties every setting to its sound type in the log: 25 for music comes out as type 3, 0 for the
  // UI as type 2.
  Word(MAINCLI_LOGIN_VOL_MASTER, 50);
  Word(MAINCLI_LOGIN_VOL_MUSIC, 25);
  Word(MAINCLI_LOGIN_VOL_BACKGROUND, 100);
  Word(MAINCLI_LOGIN_VOL_EFFECT, 75);
  Word(MAINCLI_LOGIN_VOL_DIALOG, 10);
  Word(MAINCLI_LOGIN_VOL_UI, 0);
  Word(MAINCLI_LOGIN_SOUND_QUALITY, 2);
  Word(MAINCLI_LOGIN_SOUND_EAX, 1);
  Word(MAINCLI_LOGIN_TEXTURE_LOD, 1);
  // The skin starts once the toolkit is up, before any window is made.
  UiWindowSetSkinStartProc([] { UiCall("SkinStart"); });
  ASSERT_TRUE(UiInitialize(nullptr, m_block.data()));
  // Removed again so that later tests do not find SkinStart in their logs.
  UiWindowSetSkinStartProc(nullptr);
  // Empties the log, so the comparison after the shutdown sees the shutdown's calls alone.
  std::vector<std::string> calls = TakeCalls();
  // Compared as a whole, so an added, missing or moved call fails the test. A change to the start
  // that alters the sequence has to be made here too.
  const std::vector<std::string> EXPECTED = {
      "EventHandlerRegister 35",
      "GmContextCreate",
      "EventHandlerRegister 8",
      "GrDeviceSetDefault",
      "GrDeviceDisableCaps 0xc08000",
      "FrameInitialize",
      "SkinStart",
      // Text language 3, then audio 3 (the text language, as the flag asks).
      "TextSetLanguage 3",
      "GcSetLanguage 3",
      "UrlSetLanguage 3",
      "MissionCliSetPrimaryLanguage 3",
      "FrameSetLanguage 3 0",
      "MissionCliSetAlternateLanguage 3",
      "TextSetFileRequestHandler 1024",
      "DnRequestFiles 4242 16",
      "TextSetLanguageFiles 0 99",
      "TextSetLanguageFiles 1 99",
      "TextSetLanguageFiles 2 99",
      "TextSetLanguageFiles 3 99",
      "TextSetLanguageFiles 4 99",
      "TextSetLanguageFiles 5 99",
      "TextSetLanguageFiles 6 99",
      "TextSetLanguageFiles 8 99",
      "TextSetLanguageFiles 17 99",
      "TextSetLanguageFiles 7 99",
      "TextSetLanguageFiles 9 99",
      "TextSetLanguageFiles 10 99",
      "FrameSetUiScale 1",
      "SndSetOwnerWindow window",
      "FrameSetKeyRemapTable 117",
      "PostProcInit",
      "MapSetPref 1 2",
      "MapSetPref 2 4",
      "MapSetPref 3 1",
      "MapApplyTerrainPrefs",
      "GmSetCameraFov 75",
      "GmSetCameraRotationSpeed 1.5",
      "AvSetShadowPref 0 3",
      "SndSetMasterVolume 0.5",
      "SndSetTypeVolume 3 0.25",
      "SndSetTypeVolume 0 1",
      "SndSetTypeVolume 1 0.75",
      "SndSetTypeVolume 4 0.1",
      "SndSetTypeVolume 2 0",
      "SndSetQuality 2",
      "SndSetOptimizeStereo 0",
      "SndSetHardware3d 0",
      "SndSetEax 1",
      "SndSetGlobalFocus 0",
      "MdlImpostorStart",
      "ModelEffectsLoad 206255",
      "FrameRegisterTextStyle 0 0 ffe6dcc8",
      "FrameRegisterTextStyle 1 7 ff255b35",
      "FrameRegisterTextStyle 2 14 ff4ab66a",
      "FrameRegisterTextStyle 3 21 ff6f119f",
      "FrameRegisterTextStyle 4 28 ff946cd4",
      "FrameRegisterTextStyle 5 35 ffb9c709",
      "FrameRegisterTextStyle 6 42 ffde223e",
      "FrameRegisterTextStyle 7 49 ff037d73",
      "FrameRegisterTextStyle 8 56 ff28d8a8",
      "FrameRegisterTextStyle 9 63 ff4d33dd",
      "FrameRegisterTextStyle 10 70 ff728e12",
      "FrameRegisterTextStyle 11 77 ff97e947",
      "FrameRegisterTextStyle 12 84 ffbc447c",
      "FrameRegisterTextStyle 13 91 ffe19fb1",
      "FrameRegisterTextStyle 14 98 ff06fae6",
      "CtlTextMlSetIconArt 192402",
      "FrameLoadFormFile 96337",
      "MissionCliSetHost",
      "BindShell",
  };
  EXPECT_EQ(calls, EXPECTED);
  EXPECT_EQ(m_fakes.fontCount, 120u);
  EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_TEXT), 3);
  EXPECT_EQ(UiLanguageGetCurrent(LANGUAGE_USE_AUDIO), 3);
  // The texture detail from the login block is stored for both modes, so switching between window
  // and full screen keeps it.
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_DETAIL), 1u);
  EXPECT_EQ(GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_DETAIL), 1u);

  // The shutdown is not the start in reverse: handler 8, registered second, leaves before the
  // sound and frame layers stop, while handler 35, registered first, stays until after
  // FrameShutdown.
  UiShutdown();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                             "CtlTextMlSetIconArt 0",
                             "EventHandlerUnregister 8",
                             "SndSetOwnerWindow none",
                             "PostProcShutdown",
                             "MdlImpostorStop",
                             "FrameShutdown",
                             "EventHandlerUnregister 35",
                             "GmContextDestroy",
                             "UnbindShell",
                         }));
  // A second shutdown (the quit handler after a failed start) does nothing.
  UiShutdown();
  EXPECT_TRUE(TakeCalls().empty());
}

// The standing refusal also covers the fallback list, so no mode is left. The start must then end
// with the alert and the quit, in that order, without reaching FrameInitialize.
TEST_F(UiStart, NoModeAtAllQuitsWithTheNo3dAlert) {
  m_recorder->modes = {{1024, 768, 24, 60}};
  m_recorder->SetResult(DDI_CMD_UPDATE, DDI_RESULT_NO_DEVICE);
  EXPECT_FALSE(UiInitialize(nullptr, m_block.data()));
  std::vector<std::string> calls = TakeCalls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"AlertShow 59 1", "EventPostQuit"}));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "FrameInitialize"), 0);
  m_recorder->SetResult(DDI_CMD_UPDATE, 0);
  // The quit handler's shutdown: the toolkit never started.
  UiShutdown();
  calls = TakeCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "FrameShutdown"), 0);
  // The game context is created before the device, so it exists even after this failed start and
  // must be destroyed exactly once.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GmContextDestroy"), 1);
}

TEST_F(UiStart, UnsupportedAdaptersAskThePlayer) {
  // `answer` is what the faked player replies if asked, `asked` whether the question must appear,
  // and `storedDevice` the last-device preference expected afterwards.
  struct Case {
    const char *name;
    uint32_t vendor, device, lastDevice;
    bool answer;
    bool asked, started;
    uint32_t storedDevice;
  };
  // The first-start list asks just when the adapter differs from the stored one. Device 0x7125 is
  // stored even when the player declines, so the next start, as in the row above it, goes through
  // unasked. An always-refused adapter is asked about again although it matches the stored one,
  // and declining leaves the preference at 0.
  const Case CASES[] = {
      {"always refused", 0x10de, 0x0029, 0x0029, true, true, true, 0x0029},
      {"always refused, declined", 0x5333, 0x8d04, 0, false, true, false, 0},
      {"same adapter, first-start list", 0x8086, 0x7125, 0x7125, false, false, true, 0x7125},
      {"new adapter, first-start list", 0x8086, 0x7125, 0x1111, false, true, false, 0x7125},
      {"new adapter, unknown vendor", 0x1234, 0x0001, 0, true, true, true, 0x0001},
      {"new adapter, known and fine", 0x10de, 0x0200, 0, false, false, true, 0x0200},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.name);
    m_recorder->modes = {{1024, 768, 24, 60}};
    // The back end reports the adapter when it takes a mode.
    m_recorder->onRecord = [this, &c](const GrRecorded &record) {
      // This callback replaces the one from SetUp, so m_tried stays empty in this test.
      if (record.cmd != DDI_CMD_UPDATE)
        return;
      const DdiCoreCallbacks *core = m_recorder->Callbacks();
      uint32_t mode = 0;
      core->deviceGetMode(record.deviceId, &mode);
      // Written to the mode being checked while the update is still running, so the ids are in
      // place once the device has its mode.
      core->deviceSetMetric(record.deviceId, mode, GR_METRIC_ADAPTER_VENDOR_ID, c.vendor, 0);
      core->deviceSetMetric(record.deviceId, mode, GR_METRIC_ADAPTER_DEVICE_ID, c.device, 0);
    };
    PrefSetValue(UI_PREF_VALUE_LAST_DEVICE, c.lastDevice);
    // Set even where no question is expected: the row with the answer false that still starts
    // shows that the answer was not consulted.
    m_fakes.askAnswer = c.answer;
    bool started = UiInitialize(nullptr, m_block.data());
    std::vector<std::string> calls = TakeCalls();
    bool asked = std::find(calls.begin(), calls.end(), "AlertAsk 57 56 2") != calls.end();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(started, c.started);
    if (asked) {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "OsWindowMinimize"), 1);
    }
    EXPECT_EQ(PrefGetValue(UI_PREF_VALUE_LAST_DEVICE), c.storedDevice);
    if (!started) {
      EXPECT_EQ(calls.back(), "EventPostQuit");
    }
    // Also run after a declined start, as the quit handler would, so each case begins from a
    // stopped UI and a fresh language state.
    UiShutdown();
    UiLanguageResetForTest();
  }
}

TEST_F(UiStart, DriverErrorAlertsAndQuits) {
  // Null arguments are enough, as the alert and the quit do not depend on them.
  UiOnDriverError(nullptr, nullptr);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"AlertShow 58 6", "EventPostQuit"}));
}

TEST_F(UiStart, LoginBlockIsCopiedAndItsPasswordWiped) {
  m_recorder->modes = {{1024, 768, 24, 60}};
  // Eight units: the seven letters and the terminating zero, each two bytes wide.
  for (uint32_t i = 0; i < 8; ++i)
    BytePutLe16(m_block.data() + MAINCLI_LOGIN_PASSWORD + 2 * i, u"secret!"[i]);
  BytePutLe16(m_block.data() + MAINCLI_LOGIN_ACCOUNT, u'a');
  ASSERT_TRUE(UiInitialize(nullptr, m_block.data()));
  m_block.assign(m_block.size(), 0xee);  // the caller's copy is its own
  // This pointer is read again after the shutdown, so the copy must stay in place and be cleared
  // there, not freed.
  const uint8_t *copy = UiGetLoginBlock();
  EXPECT_EQ(ByteGetLe16(copy + MAINCLI_LOGIN_PASSWORD), u's');
  EXPECT_EQ(ByteGetLe16(copy + MAINCLI_LOGIN_ACCOUNT), u'a');
  // The game frame reads the texts and wipes the password once the
  // automatic login has used it: every copy of it goes.
  UiBindShellServices();
  EXPECT_EQ(std::u16string(UiShell().loginPassword()), u"secret!");
  EXPECT_EQ(std::u16string(UiShell().loginAccount()), u"a");
  UiShell().loginWipePassword();
  EXPECT_EQ(std::u16string(UiShell().loginPassword()), u"");
  // Checks the whole password field, two bytes per character, and not just the first unit, which
  // alone would make the text read as empty.
  for (uint32_t i = 0; i < 2 * MAINCLI_LOGIN_PASSWORD_CHARS; ++i)
    ASSERT_EQ(copy[MAINCLI_LOGIN_PASSWORD + i], 0) << i;
  EXPECT_EQ(ByteGetLe16(copy + MAINCLI_LOGIN_ACCOUNT), u'a');
  // Puts the default services back, so the bound login texts do not leak into other tests.
  UiShellResetServices();
  UiShutdown();
  // The password wipe leaves the account name in place; the shutdown has to clear the entire
  // block.
  for (uint32_t i = 0; i < MAINCLI_LOGIN_BLOCK_BYTES; ++i)
    ASSERT_EQ(copy[i], 0) << i;
}

}  // namespace
