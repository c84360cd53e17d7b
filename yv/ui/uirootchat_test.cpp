// The root's chat-log feed while no game view runs.
#include "engine/frame/frkey.h"
#include "engine/text/text.h"
#include "yv/ui/uiroot.h"
#include "yv/ui/uistatefake_test.h"

namespace {

// Makes the root frame before each test, so the broadcasts below have a receiver from the first
// line on.
class UiRootChatTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeRoot();
  }
};

TEST_F(UiRootChatTest, ChatLinesReachTheLogOnlyWhileACharacterIsInPlay) {
  const char16_t *line = TextEncodeId(5);
  struct {
    uint32_t channel;
    const char16_t *text;
  } msg = {3, line};
  // No play state has been sent yet, so this line must leave no log call behind.
  FrameBroadcastMessage(UI_MSG_CHAT_LINE, &msg, nullptr);
  EXPECT_EQ(m_fake.Calls("chatLog "), "");
  uint32_t play[2] = {1, 0};
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
  // The state is announced twice on purpose: entering play again must not make the next chat line
  // appear in the log twice.
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
  FrameBroadcastMessage(UI_MSG_CHAT_LINE, &msg, nullptr);
  // A broken coded text from outside is dropped, not asserted on.
  msg.text = u"\x0001\x0002";
  FrameBroadcastMessage(UI_MSG_CHAT_LINE, &msg, nullptr);
  // Three lines were sent and one is logged: the first came before play and the last is broken.
  // The 3 is the message's channel.
  EXPECT_EQ(m_fake.Calls("chatLog "), "chatLog 3");
  TextResetScratch();
}

// A tagged chat line carries another player's name and guild tag as
// literals into the chat log's markup: quoted, so that tags in them are
// shown and not acted on (a name cannot turn into a link or a picture).
TEST_F(UiRootChatTest, TaggedChatQuotesTheSenderAndTag) {
  // The lambda captures nothing, so it can only write to a variable with static storage. Copying
  // into a string keeps the text after the call returns.
  static std::u16string s_logged;
  UiShellServicesEdit()->chatLogAdd = [](const char16_t *coded, uint32_t) { s_logged = coded; };
  uint32_t play[2] = {1, 0};
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
  struct {
    uint32_t channel;
    const char16_t *message, *sender, *tag;
  } msg = {3, TextEncodeId(5), u"<a=1>Evil</a>", u"<img=0>"};
  FrameBroadcastMessage(UI_MSG_CHAT_TAGGED, &msg, nullptr);
  TextWordArray who;
  // The number in each quote tag is the length of the literal that follows: "<a=1>Evil</a>" has 13
  // characters and "<img=0>" has 7. Name and tag are first joined by text 2067, and the result
  // becomes argument 10 of the chat line.
  TextEncodeIdArgsInto(&who, 2067, 7, u"<quote=13><a=1>Evil</a>", 8, u"<quote=7><img=0>", 0);
  EXPECT_EQ(s_logged, std::u16string(TextEncodeIdArgs(1643, 10, who.Ptr(), 11, msg.message, 0)));
  msg.tag = nullptr;
  // Without a tag the name goes straight into text 1643 as literal argument 7, with no text 2067
  // around it. The control character turns into a space, so the quoted length is still 10.
  msg.sender = u"Plain\x01Name";
  FrameBroadcastMessage(UI_MSG_CHAT_TAGGED, &msg, nullptr);
  EXPECT_EQ(s_logged, std::u16string(TextEncodeIdArgs(1643, 7, u"<quote=10>Plain Name", 11,
                                                      msg.message, 0)));
  TextResetScratch();
}

}  // namespace

namespace {

// The clock, the time of the last notice and the start of play, all in minutes. They are static so
// that the service lambdas can reach them.
uint32_t s_minutes, s_lastNotice, s_start;
std::vector<std::u16string> s_notices;

TEST_F(UiRootChatTest, PlayTimeNoticeAtMostHourlyAndLongerAfterTwoHours) {
  UiShellServices *v = UiShellServicesEdit();
  v->timeMinutes = [] { return s_minutes; };
  // The last notice is handed out by address, so the root stamps it in place. The start is only a
  // value to read.
  v->playTime = [](uint32_t **last, uint32_t *start) {
    *last = &s_lastNotice;
    *start = s_start;
    return true;
  };
  v->commDisplayCodedText = [](const char16_t *coded, uint32_t channel) {
    EXPECT_EQ(channel, 2u);
    s_notices.push_back(coded);
  };
  s_notices.clear();
  // Started at 950 with the clock at 1000: 50 minutes of play, which the notice carries as 50 * 60
  // = 3000 seconds.
  s_start = 950;
  s_lastNotice = 0;
  s_minutes = 1000;
  uint32_t play[2] = {1, 0};
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
  // The check is due after 300000: 299000 brings nothing, and the 1000 that follows completes the
  // period.
  Run(299000, 1);
  EXPECT_TRUE(s_notices.empty());
  Run(1000, 1);
  ASSERT_EQ(s_notices.size(), 1u);
  EXPECT_EQ(s_notices[0], std::u16string(TextEncodeIdArgs(31476, 1, 50 * 60, 0)));
  // The root has written the current minute back through the pointer, and the next hour is counted
  // from it.
  EXPECT_EQ(s_lastNotice, 1000u);

  s_minutes = 1059;  // within the hour: nothing
  Run(300000, 1);
  EXPECT_EQ(s_notices.size(), 1u);
  // 180 minutes have passed since the last notice, so one is due. 1180 - 950 = 230 minutes is
  // beyond two hours, which selects text 31477 in place of 31476.
  s_minutes = 1180;  // 230 minutes of play
  Run(300000, 1);
  ASSERT_EQ(s_notices.size(), 2u);
  EXPECT_EQ(s_notices[1], std::u16string(TextEncodeIdArgs(31477, 1, 230 * 60, 0)));

  // Leaving play stops the timer.
  uint32_t stop[2] = {0, 0};
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, stop, nullptr);
  s_minutes = 2000;
  // Two full periods, with the clock far past the hour: a timer still running would add a third
  // notice.
  Run(600000, 1);
  EXPECT_EQ(s_notices.size(), 2u);
  TextResetScratch();
}

TEST_F(UiRootChatTest, RatingNoticeOnlyForItsTerritoryWhileTheCharacterListShows) {
  uint32_t root = m_root;
  // The account flag is the same in both halves of the test, so only the territory decides the
  // outcome.
  UiShellServicesEdit()->accountFlag = [](uint32_t pref) { return pref == 18 ? 1u : 0u; };
  FrameBroadcastMessage(UI_MSG_CHAR_LIST_SHOWN, nullptr, nullptr);
  // Longer than the 1100 that is enough below, so the missing notice is due to the territory and
  // not to a short wait.
  Run(2000, 10);
  EXPECT_FALSE(FrameGetChild(root, UI_ROOT_CHILD_RATING));  // territory 0
  m_fake.accountTerritory = 1;
  FrameBroadcastMessage(UI_MSG_CHAR_LIST_SHOWN, nullptr, nullptr);
  Run(1100, 10);
  EXPECT_TRUE(FrameGetChild(root, UI_ROOT_CHILD_RATING));
  // With the first notice removed, a child found at the end could only come from the hourly timer.
  FrameDestroy(FrameGetChild(root, UI_ROOT_CHILD_RATING));
  // The pre-game frame shown again stops the hourly timer.
  FrameBroadcastMessage(UI_MSG_PREGAME_SHOWN, nullptr, nullptr);
  // Just over one hour of 3600000 milliseconds.
  Run(3700000, 1);
  EXPECT_FALSE(FrameGetChild(root, UI_ROOT_CHILD_RATING));
}

TEST_F(UiRootChatTest, HideUiKey) {
  UiShellServicesEdit()->frameShowUi = [](bool on) { ShellFake::Call("showUi %d", on); };
  // Windows virtual-key codes, as are the key constants in the tests below.
  const uint32_t SHIFT = 0x10, CTRL = 0x11;
  m_rig->Keys({CTRL, SHIFT, 'H'});  // key 72
  Step(16);
  EXPECT_EQ(m_fake.Calls("showUi"), "showUi 0");
}

TEST_F(UiRootChatTest, GraphKeyOpensTheNetworkGraphsUntilTheRootGoes) {
  UiShellServices *v = UiShellServicesEdit();
  v->deviceSetDebugMode = [](bool on) { ShellFake::Call("debug %d", on); };
  v->netGraphOpen = [](bool ping, bool cpu) { ShellFake::Call("graphOpen %d %d", ping, cpu); };
  v->netGraphTimer = [](bool on) { ShellFake::Call("graphTimer %d", on); };
  v->netGraphClose = [] { ShellFake::Call("graphClose"); };
  v->gcGetLoginReplyWord = [] { return 1u; };
  const uint32_t SHIFT = 0x10, F10 = 0x79;
  m_rig->Keys({SHIFT, F10});  // key 41
  Step(16);
  // Each filter keeps the calls that start with its word, so the joined string shows the order
  // within each group but not between the debug call and the graph calls.
  EXPECT_EQ(m_fake.Calls("debug") + "; " + m_fake.Calls("graph"),
            "debug 1; graphOpen 0 1; graphTimer 1");
  FrameDestroy(m_root);
  // The handle no longer names a frame, so the fixture must not keep it.
  m_root = 0;
  EXPECT_EQ(m_fake.Calls("graph"), "graphOpen 0 1; graphTimer 1; graphClose; graphTimer 0");
}

TEST_F(UiRootChatTest, LanguageKeySwitchesWhileHeld) {
  UiShellServices *v = UiShellServicesEdit();
  v->languageBeginTemporary = [] { ShellFake::Call("language begin"); };
  v->languageEndTemporary = [] { ShellFake::Call("language end"); };
  // Key 113 stands for the language switch, as the default bindings have it.
  uint32_t remap[KEY_NUM_KEYS];
  // The whole table is read, one entry changed and the table written back, so the other keys keep
  // their meaning.
  FrameGetKeyRemapTable(KEY_NUM_KEYS, remap);
  remap[113] = UI_KEY_LANGUAGE;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, remap);
  const uint32_t KANJI = 0x19;
  m_rig->Key(KANJI, true);
  Step(16);
  // Only the beginning is recorded while the key is down; the end must wait for the release.
  EXPECT_EQ(m_fake.Calls("language"), "language begin");
  m_rig->Key(KANJI, false);
  Step(16);
  EXPECT_EQ(m_fake.Calls("language"), "language begin; language end");
}

}  // namespace
