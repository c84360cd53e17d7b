// The root frame: the per-pass work and the send queue's interval, the
// window buttons and geometry, web addresses and their warnings, the
// logout confirmation, the UI scale, and the quit and options commands.
#include "yv/ui/uiroot.h"

#include "base/rtl/byteorder.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uistatefake_test.h"

namespace {

// Each test starts with a live root already made in SetUp. Tests drive it from outside with
// broadcasts, child notifications and timed steps. They then read the result from the frame tree
// or from m_fake, which holds the modes, metrics and preferences the root sees and logs its
// service calls as text.
class UiRootTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeRoot();
  }
  // Gives 0 when the root has no child with that code, so tests also use the result as a yes or
  // no.
  uint32_t RootChild(int32_t code) const { return FrameGetChild(m_root, code); }
  void OpenUrl(const char *url) { FrameBroadcastMessage(UI_MSG_OPEN_URL, (void *)url, nullptr); }
};

TEST_F(UiRootTest, PerPassWorkFlushesAtTheServersIntervalUntilTheGameViewTakesOver) {
  // The interactive context's mission context, which has heard nothing
  // from a server yet.
  static MissionCliHost host = {};
  // Static, so the host pointer handed over below stays good after this test body returns.
  host.broadcast = [](uint32_t, const void *) {};
  MissionCliSetHost(&host);

  // Drops whatever creating the root logged, so the checks below see a single pass.
  m_fake.calls.clear();
  Step(16);
  // The number after "flush" is the interval, not the length of the step: the same Step(16)
  // further down logs "flush 40" once the server has set 40.
  EXPECT_EQ(m_fake.Calls("dnUpdate") + "; " + m_fake.Calls("flush") + "; " +
                m_fake.Calls("sndUpdate"),
            "dnUpdate; flush 16; sndUpdate");
  char text[32];
  // The frame clock counts seconds as a float. Adding 0.5 before the cast rounds to the nearest
  // millisecond, so 15.9999 gives 16 where plain truncation would give 15.
  snprintf(text, sizeof(text), "textUpdate %u", (uint32_t)(FrameGetElapsed() * 1000.0f + 0.5f));
  EXPECT_EQ(m_fake.Calls("textUpdate"), text);
  std::string order;
  // Keeps the first letter of each call of interest, where rfind at position 0 is a prefix test.
  // "dtfs" therefore proves both the order (downloads, text, flush, sound) and that each ran
  // exactly once.
  for (const std::string &c : m_fake.calls)
    if (c == "dnUpdate" || c.rfind("text", 0) == 0 || c.rfind("flush", 0) == 0 || c == "sndUpdate")
      order += c[0];
  EXPECT_EQ(order, "dtfs");

  // Server setting 396 as the game channel decodes it.
  std::vector<uint8_t> record(4 + 2 * 128 + 4);
  // Record layout: a 4-byte id, 128 UTF-16 units of name (256 bytes), then a 4-byte value at
  // offset 260, 264 bytes in all. The vector starts zeroed, so the name ends in zeros without
  // writing a terminator.
  BytePutLe32(record.data(), 396);
  const char *name = "MsgQueueFlushMs";
  for (uint32_t i = 0; name[i]; ++i)
    BytePutLe16(record.data() + 4 + 2 * i, (uint16_t)name[i]);
  BytePutLe32(record.data() + 4 + 256, 40);
  EXPECT_EQ(MissionCliRecvSettingInt(record.data(), nullptr), 1u);
  m_fake.calls.clear();
  Step(16);
  EXPECT_EQ(m_fake.Calls("flush"), "flush 40");

  // The game view does the work while it runs; leaving gives it back.
  MissionCliRedirectNotice redirect = {33, 0, 5};
  // The redirect comes before the view start, the same order the quit test uses to pass through
  // the loading screen into the game.
  FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
  FrameBroadcastMessage(UI_MSG_GAME_VIEW_START, nullptr, nullptr);
  m_fake.calls.clear();
  Run(100, 60);
  EXPECT_EQ(m_fake.Calls("flush"), "");
  EXPECT_EQ(m_fake.Calls("chatLogEnable"), "");
  uint32_t leave[2] = {1, 1};
  FrameBroadcastMessage(UI_MSG_LEAVE_GAME, leave, nullptr);
  Step(16);
  // The interval learned from the server outlives the game view: the first pass after leaving uses
  // 40, not the initial 16.
  EXPECT_EQ(m_fake.Calls("flush"), "flush 40");
  EXPECT_EQ(m_fake.Calls("chatLogEnable"), "chatLogEnable 0");
}

TEST_F(UiRootTest, WindowButtonsAndGeometryFollowTheDeviceMode) {
  // sizePref names the X preference. Its Y partner is the next number (14 and 15, 32 and 33),
  // which is why the check below uses sizePref + 1.
  struct Case {
    uint32_t mode, borderless;
    bool shown;
    uint32_t sizePref;
  } cases[] = {
      {UI_DEVICE_MODE_WINDOWED, 0, false, UI_ROOT_PREF_VALUE_WINDOW_SIZE_X},
      {UI_DEVICE_MODE_WINDOWED, 1, true, UI_ROOT_PREF_VALUE_WINDOW_SIZE_X},
      {UI_DEVICE_MODE_FULLSCREEN, 0, true, UI_ROOT_PREF_VALUE_SCREEN_SIZE_X},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.borderless);
    m_fake.values.clear();
    m_fake.mode = c.mode;
    // The fake keys its metrics by mode in the high 32 bits and metric in the low 32. The cast
    // must come before the shift, since shifting a 32-bit value by 32 is undefined.
    m_fake.metrics[(uint64_t)c.mode << 32 | UI_DEVICE_METRIC_BORDERLESS] = c.borderless;
    m_fake.metrics[(uint64_t)c.mode << 32 | UI_DEVICE_METRIC_WIDTH] = 1280;
    m_fake.metrics[(uint64_t)c.mode << 32 | UI_DEVICE_METRIC_HEIGHT] = 720;
    // The widths come out as 1.02, 1.12 and 1.00, so no case sets the same rectangle as the one
    // before it.
    FrameSetRect(m_root, {0, 0}, {1.0f + 0.01f * c.mode + 0.1f * c.borderless, 1});
    Step(16);
    for (int32_t code : {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN})
      EXPECT_EQ(FrameIsShown(RootChild(code)), c.shown) << code;
    EXPECT_EQ(m_fake.flags[UI_ROOT_PREF_FLAG_WINDOWED], c.mode == UI_DEVICE_MODE_WINDOWED);
    EXPECT_EQ(m_fake.values[UI_ROOT_PREF_VALUE_SCREEN_BORDERLESS], c.borderless);
    EXPECT_EQ(m_fake.values[c.sizePref], 1280u);
    EXPECT_EQ(m_fake.values[c.sizePref + 1], 720u);
  }

  // A moved window keeps its place; a full-screen one has none.
  m_fake.metrics[(uint64_t)UI_DEVICE_MODE_WINDOWED << 32 | UI_DEVICE_METRIC_POS_X] = 70;
  m_fake.metrics[(uint64_t)UI_DEVICE_MODE_WINDOWED << 32 | UI_DEVICE_METRIC_POS_Y] = 80;
  // The last case left the mode at full screen, so this call must store nothing.
  UiRootOnWindowMoved();
  // Uses count because reading with [] would itself add the key.
  EXPECT_EQ(m_fake.values.count(UI_ROOT_PREF_VALUE_WINDOW_POS_X), 0u);
  m_fake.mode = UI_DEVICE_MODE_WINDOWED;
  UiRootOnWindowMoved();
  EXPECT_EQ(m_fake.values[UI_ROOT_PREF_VALUE_WINDOW_POS_X], 70u);
  EXPECT_EQ(m_fake.values[UI_ROOT_PREF_VALUE_WINDOW_POS_Y], 80u);
  m_fake.mode = UI_DEVICE_MODE_FULLSCREEN;

  // Restore: borders back on in a borderless window; a window from full screen.
  m_fake.calls.clear();
  FrameNotifyParent(RootChild(UI_ROOT_CHILD_BTN_RESTORE), FRAME_NOTIFY_EX, nullptr, nullptr);
  // "set" is matched as a prefix, so this also shows that no metric was changed on the way from
  // full screen to a window.
  EXPECT_EQ(m_fake.Calls("set"), "setMode 2");
  m_fake.mode = UI_DEVICE_MODE_WINDOWED;
  m_fake.calls.clear();
  FrameNotifyParent(RootChild(UI_ROOT_CHILD_BTN_RESTORE), FRAME_NOTIFY_EX, nullptr, nullptr);
  // The logged numbers are mode 2 (windowed), metric 16 (borderless) and the new value 0.
  EXPECT_EQ(m_fake.Calls("set"), "setMetric 2 16 0");
  FrameNotifyParent(RootChild(UI_ROOT_CHILD_BTN_MIN), FRAME_NOTIFY_EX, nullptr, nullptr);
  FrameNotifyParent(RootChild(UI_ROOT_CHILD_BTN_EXIT), FRAME_NOTIFY_EX, nullptr, nullptr);
  EXPECT_EQ(m_fake.Count("minimize"), 1u);
  EXPECT_EQ(m_fake.Count("quit"), 1u);
}

TEST_F(UiRootTest, SmallScreensAlwaysUseTheSmallestUiScale) {
  // Either side at its limit is enough: 800 wide or 600 high gives -1, while 801 x 601 is already
  // free of the rule.
  struct Case {
    uint32_t width, height;
    int32_t scale;
  } cases[] = {{800, 900, -1}, {1024, 600, -1}, {801, 601, 2}, {1920, 1080, 2}};
  // Grows by 10 per case, so each Resize is a real change of size. The sizes being judged are the
  // device metrics, not these pixels.
  int32_t pixels = 600;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // No case expects 7, so a pass that fails to write the scale cannot succeed by accident.
    m_fake.uiScale = 7;
    m_fake.metrics[(uint64_t)m_fake.mode << 32 | UI_DEVICE_METRIC_WIDTH] = c.width;
    m_fake.metrics[(uint64_t)m_fake.mode << 32 | UI_DEVICE_METRIC_HEIGHT] = c.height;
    // The toolkit tells every frame when the screen's size changes.
    Resize(pixels += 10, 500);
    Step(16);
    EXPECT_EQ(m_fake.uiScale, c.scale);
  }
}

TEST_F(UiRootTest, OnlyWebAddressesOpenAndTheWarningChecksTheHost) {
  // Each row turns on at most one warning, so the outcome shows which kind the address was taken
  // for. With only the generic warning on, wiki.example.com opens at once, so it counts as a wiki.
  // A "wiki" in the path, or before an @, does not count, because the host there is example.com.
  // The scheme is matched without regard to case. The refused rows have both warnings off, so the
  // refusal comes from the scheme alone.
  struct Case {
    const char *url;
    uint32_t warnGeneric, warnWiki;
    const char *expect;  // "open", "dialog" or "refused"
  } cases[] = {
      {"http://example.com/", 1, 0, "dialog"},
      {"http://example.com/", 0, 1, "open"},
      {"https://wiki.example.com/Page", 1, 0, "open"},
      {"https://en.wiki.example.com/Page", 0, 1, "dialog"},
      {"https://example.com/wiki.html", 0, 1, "open"},
      {"https://wiki.evil@example.com/", 1, 0, "dialog"},
      {"HTTPS://example.com", 0, 0, "open"},
      {"file:///etc/passwd", 0, 0, "refused"},
      {"javascript:alert(1)", 0, 0, "refused"},
      {"/usr/bin/xterm", 0, 0, "refused"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    // A warning left from the previous row would otherwise be read as this row's "dialog".
    if (uint32_t old = RootChild(UI_ROOT_CHILD_URL_WARNING))
      FrameDestroy(old);
    m_fake.flags[UI_ROOT_PREF_FLAG_WARN_URL] = c.warnGeneric;
    m_fake.flags[UI_ROOT_PREF_FLAG_WARN_WIKI] = c.warnWiki;
    m_fake.calls.clear();
    OpenUrl(c.url);
    // A launch is looked for first; "refused" means neither a launch nor a warning followed.
    std::string got = !m_fake.Calls("open").empty()          ? "open"
                      : RootChild(UI_ROOT_CHILD_URL_WARNING) ? "dialog"
                                                             : "refused";
    EXPECT_EQ(got, c.expect);
    if (got == "open") {
      EXPECT_EQ(m_fake.Calls("open"), std::string("open ") + c.url);
    }
  }
}

TEST_F(UiRootTest, UrlWarningOkWithTheBoxTickedClearsOnlyItsOwnWarning) {
  m_fake.flags[UI_ROOT_PREF_FLAG_WARN_URL] = 1;
  m_fake.flags[UI_ROOT_PREF_FLAG_WARN_WIKI] = 1;
  m_fake.mode = UI_DEVICE_MODE_FULLSCREEN;
  std::string url = "https://wiki.example.com/A";
  OpenUrl(url.c_str());
  // Overwrites the text while the dialog is still open, so the launch below can succeed only if
  // the root kept its own copy.
  url.assign(url.size(), 'x');  // the sender's copy is gone
  uint32_t box = RootChild(UI_ROOT_CHILD_URL_WARNING);
  ASSERT_TRUE(box);
  FrameSetUserData(box, 1);  // ticked
  m_fake.calls.clear();
  FrameNotifyParent(box, 10, nullptr, nullptr);
  // An empty prefix matches every call, so this is the full log: full screen is minimised first,
  // then the address opens.
  EXPECT_EQ(m_fake.Calls(""), "minimize; open https://wiki.example.com/A");
  EXPECT_EQ(m_fake.flags[UI_ROOT_PREF_FLAG_WARN_WIKI], 0u);
  EXPECT_EQ(m_fake.flags[UI_ROOT_PREF_FLAG_WARN_URL], 1u);

  // Cancel opens nothing.
  OpenUrl("http://example.com/");
  box = RootChild(UI_ROOT_CHILD_URL_WARNING);
  m_fake.calls.clear();
  // Code 7 is Cancel and 10 above is OK. The generic warning is still on from the first half,
  // which is why this address raised a dialog.
  FrameNotifyParent(box, 7, nullptr, nullptr);
  FrameDestroy(box);
  EXPECT_EQ(m_fake.Calls("open"), "");
}

// The toolkit's box as the client creates it: the warning starts
// unticked, and the tick the player sets is the one the root reads back.
TEST_F(UiRootTest, UrlWarningInTheToolkitsBoxStartsUntickedAndReadsTheTick) {
  // Null procs select the toolkit's own box, so the real child buttons and the DlgMsg calls work
  // below.
  UiGameSetMsgBoxProcs(nullptr);
  m_fake.flags[UI_ROOT_PREF_FLAG_WARN_URL] = 1;
  m_fake.flags[UI_ROOT_PREF_FLAG_WARN_WIKI] = 1;
  // Unticked must come first. A ticked OK clears the preference, and the next address would then
  // open without a dialog to test.
  for (bool tick : {false, true}) {
    SCOPED_TRACE(tick);
    OpenUrl("http://example.com/");
    uint32_t box = RootChild(UI_ROOT_CHILD_URL_WARNING);
    ASSERT_TRUE(box);
    for (int32_t code : {DLG_MSG_CHILD_CANCEL, DLG_MSG_CHILD_CHECK, DLG_MSG_CHILD_OK})
      EXPECT_TRUE(FrameGetChild(box, code)) << code;
    EXPECT_EQ(DlgMsgGetCheck(box), 0u);
    DlgMsgSetCheck(box, tick);
    m_fake.calls.clear();
    FrameNotifyParent(box, DLG_MSG_NOTIFY_OK, nullptr, nullptr);
    EXPECT_EQ(m_fake.Calls("open"), "open http://example.com/");
    EXPECT_EQ(m_fake.flags[UI_ROOT_PREF_FLAG_WARN_URL], tick ? 0u : 1u);
    EXPECT_EQ(m_fake.flags[UI_ROOT_PREF_FLAG_WARN_WIKI], 1u);
  }
}

// The hourly notice for accounts that asked for it: in front, transparent
// to the mouse, and faded out and gone a few seconds later.
TEST_F(UiRootTest, RatingNoticeShowsForItsTerritoryAndFades) {
  // Static, so the lambda below can read it without a capture.
  static uint32_t s_flag;
  UiShellServicesEdit()->accountFlag = [](uint32_t pref) {
    return pref == UI_ROOT_ACCOUNT_FLAG_RATING ? s_flag : 0u;
  };
  // The notice needs both territory 1 and the account flag; the other two rows each lack one of
  // them.
  struct Case {
    uint32_t territory, flag;
    bool shown;
  } cases[] = {{1, 1, true}, {1, 0, false}, {2, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.territory << " " << c.flag);
    m_fake.accountTerritory = c.territory;
    s_flag = c.flag;
    // The character list arms the notice's timer one second ahead.
    FrameBroadcastMessage(UI_MSG_CHAR_LIST_SHOWN, nullptr, nullptr);
    // The timer fires at 1.0 s, so at 1.5 s the notice is half a second old and still fully
    // opaque.
    Run(1500, 30);
    uint32_t notice = RootChild(UI_ROOT_CHILD_RATING);
    ASSERT_EQ(notice != 0, c.shown);
    if (!notice)
      continue;
    EXPECT_EQ(FrameGetMouseFlags(notice), 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(notice), 1.0f);
    // Ends 5.0 s after the broadcast. The notice appeared at 1.0 s and stays for 3.5 s, so fading
    // starts at 4.5 s and must be finished here, with the frame destroyed and not merely hidden.
    Run(3500, 30);
    EXPECT_FALSE(FrameIsValid(notice));
  }
}

TEST_F(UiRootTest, LogoutWordAndConfirmation) {
  // Starts at 9, so reading back 0 proves the root wrote the answer.
  uint32_t word = 9;
  FrameBroadcastMessage(UI_MSG_LOGOUT_WORD, (void *)(uintptr_t)0, nullptr);
  FrameBroadcastMessage(UI_MSG_GET_LOGOUT_WORD, nullptr, &word);
  EXPECT_EQ(word, 0u);
  EXPECT_FALSE(RootChild(UI_ROOT_CHILD_LOGOUT));

  // The number travels in the pointer parameter itself. A word of 3 is stored at once and opens
  // the confirmation, unlike 0 above.
  FrameBroadcastMessage(UI_MSG_LOGOUT_WORD, (void *)(uintptr_t)3, nullptr);
  FrameBroadcastMessage(UI_MSG_GET_LOGOUT_WORD, nullptr, &word);
  EXPECT_EQ(word, 3u);
  uint32_t box = RootChild(UI_ROOT_CHILD_LOGOUT);
  ASSERT_TRUE(box);
  FrameNotifyParent(box, 10, nullptr, nullptr);
  FrameBroadcastMessage(UI_MSG_GET_LOGOUT_WORD, nullptr, &word);
  // Confirming replaces the stored 3 with 1 and starts leaving the game.
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(UiGameFlags() & UI_GAME_FLAG_LEAVING, (uint32_t)UI_GAME_FLAG_LEAVING);
}

TEST_F(UiRootTest, QuitAndOptionsCommandsDependOnTheState) {
  uint32_t game = FrameGetChild(m_root, UI_ROOT_CHILD_GAME);
  uint32_t pregame = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
  // Character selection: quit asks, options toggles.
  FrameCreate(pregame, 0, 1, UiStubProc(UI_STUB_MSG_BOX), nullptr, nullptr);
  FrameBroadcastMessage(UI_MSG_QUIT_DIALOG, nullptr, nullptr);
  EXPECT_TRUE(RootChild(UI_ROOT_CHILD_QUIT));
  FrameBroadcastMessage(UI_MSG_OPTIONS_DIALOG, nullptr, nullptr);
  EXPECT_TRUE(RootChild(UI_ROOT_CHILD_OPTIONS));
  FrameBroadcastMessage(UI_MSG_OPTIONS_DIALOG, nullptr, nullptr);
  EXPECT_FALSE(RootChild(UI_ROOT_CHILD_OPTIONS));
  // Leaving for character selection from the dialog outside a game: only closes.
  FrameNotifyParent(RootChild(UI_ROOT_CHILD_QUIT), 9, nullptr, nullptr);
  EXPECT_FALSE(RootChild(UI_ROOT_CHILD_QUIT));
  // Button code 9 starts leaving only from inside a game, as the second half of this test shows.
  EXPECT_EQ(UiGameFlags() & UI_GAME_FLAG_LEAVING, 0u);

  // Loading screen (7) and leaving the game (9): quit does nothing.
  MissionCliRedirectNotice redirect = {33, 0, 5};
  FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
  FrameBroadcastMessage(UI_MSG_QUIT_DIALOG, nullptr, nullptr);
  FrameBroadcastMessage(UI_MSG_OPTIONS_DIALOG, nullptr, nullptr);
  EXPECT_FALSE(RootChild(UI_ROOT_CHILD_QUIT));
  EXPECT_FALSE(RootChild(UI_ROOT_CHILD_OPTIONS));
  // Ends the loading state, so the same quit command that was just ignored now opens its dialog.
  FrameBroadcastMessage(UI_MSG_GAME_VIEW_START, nullptr, nullptr);
  FrameBroadcastMessage(UI_MSG_QUIT_DIALOG, nullptr, nullptr);
  uint32_t quit = RootChild(UI_ROOT_CHILD_QUIT);
  ASSERT_TRUE(quit);
  FrameBroadcastMessage(UI_MSG_OPTIONS_DIALOG, nullptr, nullptr);
  ASSERT_TRUE(RootChild(UI_ROOT_CHILD_OPTIONS));
  // In the game, button 4 leaves for character selection and closes options.
  FrameNotifyParent(quit, 9, nullptr, nullptr);
  EXPECT_FALSE(RootChild(UI_ROOT_CHILD_QUIT));
  EXPECT_FALSE(RootChild(UI_ROOT_CHILD_OPTIONS));
  // The mask covers both flags but only LEAVING is expected, so this also proves that LOGOUT_AFTER
  // stays clear.
  EXPECT_EQ(UiGameFlags() & (UI_GAME_FLAG_LEAVING | UI_GAME_FLAG_LOGOUT_AFTER),
            (uint32_t)UI_GAME_FLAG_LEAVING);
  // The UI is now leaving the game, the other state in which quit is ignored.
  FrameBroadcastMessage(UI_MSG_QUIT_DIALOG, nullptr, nullptr);
  EXPECT_FALSE(RootChild(UI_ROOT_CHILD_QUIT));
}

TEST_F(UiRootTest, ASecondRootAsserts) {
  // SetUp has already made one root, so this creation must assert. The death test runs it in a
  // child process, which leaves the fixture's root intact, and matches "s_count" in the failure
  // text.
  EXPECT_DEATH(FrameCreate(0, 0, 0, UiRootProc, nullptr, u"Root"), "s_count");
}

}  // namespace
