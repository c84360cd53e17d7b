// The chat window on the UI kit's rig: composing and sending lines, the
// slash commands that stay in the client, the character rules' marks and
// bubble, the tabs and states, and what survives the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "net/gamelib/gmchattext.h"
#include "platform/win/win.h"
#include "testing/python.h"
#include "yv/chat/chat.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmchatwin_internal.h"

namespace {

// What the fake services and spy frames record, and the switches by which a test steers them. The
// services are plain function pointers, so their lambdas cannot capture the fixture and reach this
// through g_world instead.
struct World {
  bool observer = false;
  bool gameMaster = false;
  uint32_t map = 1;  // a game map
  uint32_t manualTarget = 0;
  int32_t fakeFlags = -1;  // -1: the real character rules
  std::vector<std::pair<std::u16string, uint32_t>> sent;
  std::vector<std::pair<uint32_t, std::u16string>> shown;
  std::vector<std::string> urls;
  uint32_t dumps = 0;
  std::vector<uint32_t> heard;  // broadcasts
  std::u16string reported;
  std::vector<std::vector<uint32_t>> marks;  // message 73 to the message line
  std::vector<uint32_t> keysDown;
  uint32_t worldClicks = 0;
};
// Points at the running fixture's World between SetUp and TearDown and is null outside them, so
// the fakes may be called only within that span.
World *g_world;

// Serves both to register the listener for these broadcasts and to filter what it records, so a
// message added here is covered in both places.
const uint32_t HEARD[] = {UI_MSG_CHAT_REPORT, UI_MSG_CHAT_EXAMINE, UI_MSG_CHAT_TOGGLE_EXAMINE,
                          UI_MSG_CHAT_OPEN_HELP, UI_MSG_CHAT_OPEN_CREDITS};

// Records the broadcasts in the order they arrive, which lets a test compare whole sequences. The
// report's name is copied into a string, so the check does not depend on the sender's pointer
// outliving the broadcast.
int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  for (uint32_t msg : HEARD)
    if (hdr->msgId == msg) {
      g_world->heard.push_back(msg);
      if (msg == UI_MSG_CHAT_REPORT && param)
        g_world->reported = ((const GmChatReport *)param)->name;
    }
  return FrameDefProc(hdr, param, extra);
}

// Copies the marks before passing the message on, so the edit still gets them. A null values
// pointer, which clears the marks, is stored as an empty vector; tests read an empty last entry as
// "nothing marked".
int32_t MarkSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES && param) {
    auto *a = (const CtlEditCharAttributes *)param;
    g_world->marks.emplace_back(a->values ? a->values : nullptr,
                                a->values ? a->values + a->count : nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// Resetting the table with null returns the one that was in force, and that copy is the base here.
// The reset also leaves the defaults installed, so the table SetUp later saves as the previous one
// is the default table.
GmChatServices FakeServices() {
  GmChatServices s = *GmChatSetServices(nullptr);
  s.isObserver = [] { return g_world->observer; };
  s.isGameMaster = [] { return g_world->gameMaster; };
  s.isChatLimitedMap = [] { return false; };
  s.mapKind = [] { return g_world->map; };
  s.territory = [] { return 0u; };
  s.textValidate = [](char16_t *dst, const char16_t *src, uint32_t chars, uint32_t territory,
                      bool allowAll, uint32_t *flags) -> uint32_t {
    // The real validation runs even when a test fakes the flags, so the copied text and the result
    // stay genuine and only the reason for failure is replaced.
    uint32_t result = GmChatTextValidate(dst, src, chars, territory, allowAll, flags);
    if (g_world->fakeFlags >= 0)
      *flags = (uint32_t)g_world->fakeFlags;
    return result;
  };
  // Fixed at a number that no test uses as manualTarget (they use 5 and 3), so the target recorded
  // with a sent line shows which of the two services supplied it.
  s.target = [] { return 9u; };
  s.manualTarget = [] { return g_world->manualTarget; };
  s.sendText = [](const char16_t *line, uint32_t target) {
    g_world->sent.emplace_back(line, target);
  };
  s.displayText = [](uint32_t comm, const char16_t *coded) {
    g_world->shown.emplace_back(comm, coded);
  };
  s.openUrl = [](const char *url) { g_world->urls.push_back(url); };
  s.logDump = [] { ++g_world->dumps; };
  s.keyDown = [](uint32_t key) {
    for (uint32_t k : g_world->keysDown)
      if (k == key)
        return true;
    return false;
  };
  return s;
}

class GmChatWinTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_world = &m_world;
    m_services = FakeServices();
    m_previous = GmChatSetServices(&m_services);
    // Fetches the current chat table by resetting it, then installs a copy whose event
    // registration does nothing. This has to come before ChatStart so that starting the chat
    // already uses the copy.
    m_chatPrevious = ChatSetServices(nullptr);
    m_chat = *m_chatPrevious;
    m_chat.eventRegister = [](EventProc) {};
    m_chat.eventUnregister = [](EventProc) {};
    ChatSetServices(&m_chat);
    ChatStart();
    UrlSetLanguage(0);
    m_listener = FrameCreate(m_parent, 0, 99, ListenerProc, nullptr, nullptr);
    for (uint32_t msg : HEARD)
      FrameRegisterMessage(m_listener, msg);
    for (uint32_t id : {714u, 715u, 63457u})
      m_table.Set(0, id, u"W" + std::u16string(1, (char16_t)(u'0' + id % 10)));
  }
  // The window goes first, while the fakes and g_world are still in place, because its handlers
  // may call the services as it is destroyed. Tests that destroy it themselves must set m_window
  // to 0 to avoid a second destroy here.
  void TearDown() override {
    if (m_window)
      FrameDestroy(m_window);
    ChatClear();
    ChatSetServices(m_chatPrevious);
    GmChatSetServices(m_previous);
    g_world = nullptr;
    UiCtlTest::TearDown();
  }
  // Preferences 1 and 2 hold the window's state and tab and are read when it is created, so they
  // are set first. A test about what outlives the window calls Create directly, since this would
  // overwrite both.
  void Open(uint32_t state = GM_CHAT_STATE_OPEN, uint32_t tab = 0) {
    PrefSetValue(1, state);
    PrefSetValue(2, tab);
    Create();
  }
  void Create() {
    m_window = FrameCreate(m_parent, 0, 12, GmChatProc, nullptr, u"Chat");
    FrameSetRect(m_window, {10, 10}, {400, 240});
    // The spy is added once the window exists, so marks set during creation are not recorded.
    FrameAddClass(Line(), MarkSpyProc, 0);
    Settle();
  }
  // Alternates text updates and frame steps for three rounds, so that something produced in one
  // round can be picked up in the next.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      m_table.Update(16);
      Steps(1);
    }
  }
  uint32_t Child(int32_t code) { return FrameGetChild(m_window, code); }
  uint32_t Line() { return Child(GM_CHAT_CHILD_MESSAGE); }
  uint32_t Name() { return Child(GM_CHAT_CHILD_NAME); }
  uint32_t Tabs() { return Child(GM_CHAT_CHILD_TABS); }
  static std::u16string Text(uint32_t edit) {
    char16_t buffer[200] = {};
    CtlEditGetText(edit, 200, buffer);
    return buffer;
  }
  // As the player types: the edit tells its parent of the change.
  void Type(const std::u16string &text, uint32_t edit = 0) {
    edit = edit ? edit : Line();
    CtlEditSetText(edit, text.c_str());
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  }
  // A key pressed and released with the focus where it is.
  void Press(uint32_t vk, bool shift = false) {
    // Sends key events only and no character, so Press('5', true) can switch tabs without putting
    // a percent sign in the line. Tests that need the character as well use the rig's Type.
    if (shift)
      m_rig->Key(VK_SHIFT, true);
    m_rig->Key(vk, true);
    m_rig->Key(vk, false);
    if (shift)
      m_rig->Key(VK_SHIFT, false);
    Steps(1);
  }
  void Enter() {
    // Sending a line gives the focus back to the world, so it has to be set again before each
    // Enter.
    FrameSetFocus(Line());
    Press(VK_RETURN);
  }
  // Returns 1 when collapsed and 0 otherwise, not a GM_CHAT_STATE value. The open and input states
  // both give 0; tests tell them apart by whether the filter buttons are shown.
  uint32_t State() {
    uint32_t collapsed = 0;
    FrameSendMessage(m_window, GM_CHAT_MSG_IS_COLLAPSED, nullptr, &collapsed);
    return collapsed;
  }
  int32_t Page() { return CtlPageGetCurrentPage(Tabs()); }
  uint32_t Bubble() { return FrameGetChild(Line(), GM_CHAT_WARNING_CHILD); }
  // Returns "none" when there is no bubble, which keeps that case apart from a bubble with empty
  // text. The text is looked up through the table, hence the Settle before it is read.
  std::u16string BubbleText() {
    uint32_t bubble = Bubble();
    if (!bubble)
      return u"none";
    Settle();
    TArray<char16_t> text;
    CtlTextMlGetText(bubble, &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }

  World m_world;
  GmChatServices m_services;
  const GmChatServices *m_previous = nullptr;
  ChatServices m_chat;
  const ChatServices *m_chatPrevious = nullptr;
  uint32_t m_listener = 0;
  uint32_t m_window = 0;
};

// ---------------------------------------------------------------------------
// Composing

TEST(GmChatComposeTest, DesignatorsNamesAndTheLinesThatAreNotSent) {
  // For tab 5, "hi" to Ann becomes the quote mark, "Ann", a comma and "hi". The text check skips
  // just the first character and the white space after it, so an empty whisper to Ann still has
  // text, namely her name.
  const struct {
    uint32_t tab;
    const char16_t *message, *name, *line;
    bool hasText;
  } CASES[] = {
      {5, u"hi", u"Ann", u"\"Ann,hi", true},
      {0, u"%x", u"", u"%x", true},       // the player's designator wins
      {0, u"hello", u"", u"!hello", true},
      {2, u"hi", u"Ann", u"@hi", true},   // the name only on the whisper tab
      {3, u"/wiki x", u"", u"/wiki x", true},
      {0, u"!", u"", u"!", false},
      {0, u"!   ", u"", u"!   ", false},
      {1, u" \t ", u"", u"% \t ", false},
      {5, u"", u"Ann", u"\"Ann,", true},  // the message itself is checked too
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(std::string(c.line, c.line + std::u16string(c.line).size()));
    std::u16string line = GmChatComposeText(c.tab, c.message, c.name);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(GmChatLineHasText(line), c.hasText);
  }
  // Never longer than a line may be.
  std::u16string longName(20, u'n'), longMessage(130, u'm');
  // The designator, the 20 characters of the name and the comma take 22 of the 121 units, so 99 of
  // the 130 message characters remain.
  EXPECT_EQ(GmChatComposeText(5, longMessage, longName).size(), GM_CHAT_LINE_CHARS - 1u);
}

TEST(GmChatColorTest, TheChannelColoursAndTheLogInset) {
  const uint32_t BASE[] = {0xffe0e0e0, 0xffe0e0e0, 0xffc0d0ff, 0xffffffff, 0xffb0b0b0,
                           0xff50ffdf, 0xffffffff, 0xffcccccc, 0xff50ffdf, 0xffe0e0e0,
                           0xff80ff80, 0xffe0e0e0, 0xffffc4c0, 0xffff9020, 0xffe0e0e0};
  const uint32_t EMPHASIS[] = {0xffffc060, 0xff60a0ff, 0xffc0d0ff, 0xffffff80, 0xffcccccc,
                               0xff50ffdf, 0xffffffff, 0xffcccccc, 0xffcccccc, 0xff00ff60,
                               0xff80ff80, 0xff80c0ff, 0xffffc0c4, 0xffff9020, 0xff80c0ff};
  for (uint32_t comm = 0; comm < 15; ++comm) {
    EXPECT_EQ(GmChatGetCommColor(comm), BASE[comm]) << comm;
    EXPECT_EQ(GmChatGetCommEmphasisColor(comm), EMPHASIS[comm]) << comm;
  }
  // 15 is GM_CHAT_COMM_NONE, the first value past the table. The largest unsigned value checks
  // that the bound holds at the far end too.
  for (uint32_t comm : {15u, 16u, 0xffffffffu}) {
    EXPECT_EQ(GmChatGetCommColor(comm), 0xffccccccu);
    EXPECT_EQ(GmChatGetCommEmphasisColor(comm), 0xffccccccu);
  }
  for (uint32_t language = 0; language < 12; ++language) {
    bool wide = language == 1 || language == 6 || language == 7 || language == 8;
    EXPECT_EQ(GmChatGetLogInset(language), wide ? 6.0f : 2.0f) << language;
  }
}

TEST(GmChatMarkTest, OneMarkPerCharacterWhereTheCopyDiffersOrEnded) {
  EXPECT_TRUE(GmChatMarkChanges(u"abc", u"abc").empty());
  // The literal is split because c is a hex digit: written in one piece, the escape would take it
  // in and yield a single character 0x1c.
  EXPECT_EQ(GmChatMarkChanges(u"a\x01" u"c", u"a#c"), (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(GmChatMarkChanges(u"abcd", u"ab"), (std::vector<uint32_t>{0, 0, 1, 1}));
  EXPECT_EQ(GmChatWarningTextId(2), 715u);
  EXPECT_EQ(GmChatWarningTextId(8), 714u);
  // 10 is 8 and 2 together; when both flags are set, the text for 2 wins.
  EXPECT_EQ(GmChatWarningTextId(10), 715u);
  EXPECT_EQ(GmChatWarningTextId(1), (uint32_t)GM_CHAT_TEXT_NONE);
}

// ---------------------------------------------------------------------------
// Sending and commands

TEST_F(GmChatWinTest, EnterSendsTheComposedLineAndKeepsItInTheHistory) {
  Open(GM_CHAT_STATE_OPEN, 0);
  Type(u"hello");
  Enter();
  ASSERT_EQ(m_world.sent.size(), 1u);
  EXPECT_EQ(m_world.sent[0].first, u"!hello");
  EXPECT_EQ(m_world.sent[0].second, 0u);
  EXPECT_EQ(Text(Line()), u"");
  EXPECT_EQ(FrameGetFocus(), 0u);  // back to the world
  // Lines of nothing but a designator are not sent and not remembered.
  for (const char16_t *empty : {u"!", u"!   ", u"   "}) {
    Type(empty);
    Enter();
  }
  EXPECT_EQ(m_world.sent.size(), 1u);
  FrameSetFocus(Line());
  // Down from an empty line recalls the newest entry. Getting "hello" shows that the three blank
  // lines left no trace, and that the history keeps the text as typed, not the composed "!hello".
  Press(VK_DOWN);
  EXPECT_EQ(Text(Line()), u"hello");
  Type(u"%x");
  Enter();
  EXPECT_EQ(m_world.sent.back().first, u"%x");
  // Up and Down walk the history.
  FrameSetFocus(Line());
  Press(VK_DOWN);
  EXPECT_EQ(Text(Line()), u"%x");
  Press(VK_DOWN);
  EXPECT_EQ(Text(Line()), u"hello");
  Press(VK_UP);
  EXPECT_EQ(Text(Line()), u"%x");
}

TEST_F(GmChatWinTest, ASlashCommandGoesWithTheSelectedTarget) {
  Open(GM_CHAT_STATE_OPEN, 0);
  m_world.manualTarget = 5;
  Type(u"/dance");
  Enter();
  Type(u"hi");
  Enter();
  ASSERT_EQ(m_world.sent.size(), 2u);
  EXPECT_EQ(m_world.sent[0], (std::pair<std::u16string, uint32_t>{u"/dance", 9}));
  EXPECT_EQ(m_world.sent[1], (std::pair<std::u16string, uint32_t>{u"!hi", 0}));
}

TEST_F(GmChatWinTest, CommandsRunHereOrGoToTheServer) {
  // Tab 2 is not the whisper tab, so "/report" goes to the server. "/HELP" and "/hilfe" both open
  // the help, which shows that case is ignored and a second word is accepted, while "/helpme" is
  // sent on because the whole word must match.
  Open(GM_CHAT_STATE_OPEN, 2);
  Type(u"/HELP");
  Enter();
  Type(u"/hilfe");
  Enter();
  Type(u"/helpme");
  Enter();
  Type(u"/report");  // not on the whisper tab
  Enter();
  Type(u"/wiki");
  Enter();
  Type(u"/credits");
  Enter();
  EXPECT_EQ(m_world.heard, (std::vector<uint32_t>{UI_MSG_CHAT_OPEN_HELP, UI_MSG_CHAT_OPEN_HELP,
                                                  UI_MSG_CHAT_OPEN_CREDITS}));
  ASSERT_EQ(m_world.sent.size(), 2u);
  EXPECT_EQ(m_world.sent[0].first, u"/helpme");
  EXPECT_EQ(m_world.sent[1].first, u"/report");
  char main[URL_CHARS];
  // Without an argument "/wiki" opens the search page's plain address, with no query added.
  UrlGet(URL_ID_SEARCH, URL_CHARS, main);
  EXPECT_EQ(m_world.urls, std::vector<std::string>{main});

  // On the whisper tab with a name the report stays here.
  m_world.heard.clear();
  // The guild tag in brackets is cut from the name, and the message also moves the window to the
  // whisper tab, which the report needs.
  FrameSendMessage(m_window, GM_CHAT_MSG_WHISPER, (void *)u"Ann Fell [Guild]", nullptr);
  Settle();
  EXPECT_EQ(Text(Name()), u"Ann Fell");
  Type(u"/report");
  Enter();
  EXPECT_EQ(m_world.heard, std::vector<uint32_t>{UI_MSG_CHAT_REPORT});
  EXPECT_EQ(m_world.reported, u"Ann Fell");
  EXPECT_EQ(m_world.sent.size(), 2u);
  // With an argument it is the server's.
  Type(u"/report now");
  Enter();
  EXPECT_EQ(m_world.sent.back().first, u"/report now");

  // The game master's commands only for a game master.
  Type(u"/.chatdump");
  Enter();
  EXPECT_EQ(m_world.dumps, 0u);
  EXPECT_EQ(m_world.sent.back().first, u"/.chatdump");
  m_world.gameMaster = true;
  m_world.heard.clear();
  Type(u"/.chatDump");
  Enter();
  Type(u"/.toggleexamine");
  Enter();
  Type(u"/.examine");  // no target chosen by the player
  Enter();
  m_world.manualTarget = 3;
  Type(u"/.examine");
  Enter();
  EXPECT_EQ(m_world.dumps, 1u);
  EXPECT_EQ(m_world.heard,
            (std::vector<uint32_t>{UI_MSG_CHAT_TOGGLE_EXAMINE, UI_MSG_CHAT_EXAMINE}));
  // This is the first attempt, made with no manual target: it went to the server as an ordinary
  // line. The second, with target 3, became the examine broadcast.
  EXPECT_EQ(m_world.sent.back().first, u"/.examine");
}

// The search text is form-encoded: Python's quote_plus with ".", "-" and
// "~" escaped too, hex digits compared without case.
TEST_F(GmChatWinTest, WikiSearchesAreEncodedAsTheFormEncodingHasIt) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  Open(GM_CHAT_STATE_OPEN, 1);  // a channel without character rules
  const std::u16string TERMS[] = {u"a b.c", u"\u00c6", u"x/../y?z=1&w#f", u"~a-b_c",
                                  u"https://evil.example/", u"\u4e2d\u6587 1"};
  std::string input;
  for (const std::u16string &term : TERMS) {
    // Two spaces follow the word, and the expected query has none in front, so the parser must
    // skip the whole run.
    Type(u"/wiki  " + term);
    Enter();
    // The term goes to Python as decimal code units, one term a line, which keeps the pipe's text
    // encoding out of the comparison. It suits only characters of a single UTF-16 unit, as each
    // number becomes one character there.
    for (char16_t c : term)
      input += std::to_string((unsigned)c) + " ";
    input += "\n";
  }
  std::vector<std::string> expected = PythonRun(
      "import sys, urllib.parse\n"
      "for line in sys.stdin:\n"
      "    s = ''.join(chr(int(u)) for u in line.split())\n"
      "    q = urllib.parse.quote_plus(s, safe='')\n"
      "    q = q.replace('.', '%2E').replace('-', '%2D').replace('~', '%7E')\n"
      "    print(q.upper())\n",
      input);
  ASSERT_EQ(expected.size(), std::size(TERMS));
  ASSERT_EQ(m_world.urls.size(), std::size(TERMS));
  char prefix[URL_CHARS];
  UrlGetPage(URL_ID_SEARCH, "?search=", URL_CHARS, prefix);
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string url = m_world.urls[i];
    ASSERT_EQ(url.compare(0, strlen(prefix), prefix), 0) << url;
    std::string query = url.substr(strlen(prefix));
    // Python's result is upper-cased as a whole, so the query is too: "a b.c" is compared as
    // "A+B%2EC". Letters of the term are therefore compared without case, like the hex digits.
    for (char &c : query)
      c = (char)toupper((unsigned char)c);
    EXPECT_EQ(query, expected[i]);
  }
  EXPECT_TRUE(m_world.sent.empty());
}

// ---------------------------------------------------------------------------
// Character rules

TEST_F(GmChatWinTest, TheBubbleTellsWhyAndEnterWaits) {
  Open(GM_CHAT_STATE_OPEN, 0);
  // Flag 1 shows no bubble, yet Enter is still refused and the text stays. The case without flags
  // must come last: its line is sent, and the count of sent lines carries over from case to case.
  const struct {
    int32_t flags;
    const char16_t *bubble;
  } CASES[] = {{2, u"W5"}, {8, u"W4"}, {1, u"none"}, {0, u"none"}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.flags);
    m_world.fakeFlags = c.flags;
    // The last letter depends on the flags, so each case changes the line's text: 2 gives "hi c"
    // and 8 gives "hi i".
    Type(u"hi " + std::u16string(1, (char16_t)(u'a' + c.flags)));
    EXPECT_EQ(BubbleText(), c.bubble);
    Enter();
    EXPECT_EQ(m_world.sent.size(), c.flags ? 0u : 1u);
    EXPECT_EQ(Text(Line()).empty(), c.flags == 0);
  }
}

TEST_F(GmChatWinTest, RewrittenCharactersAreMarkedOnlyWhereTheRulesApply) {
  Open(GM_CHAT_STATE_OPEN, 0);
  m_world.marks.clear();
  Type(u"a\u0380c");  // a character of no class
  ASSERT_FALSE(m_world.marks.empty());
  EXPECT_EQ(m_world.marks.back(), (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(BubbleText(), u"W5");
  Type(u"ok \ud55c");  // Hangul, which the territory does not allow
  EXPECT_EQ(m_world.marks.back(), (std::vector<uint32_t>{0, 0, 0, 1}));
  EXPECT_EQ(BubbleText(), u"W4");
  Type(u"abc");
  EXPECT_TRUE(m_world.marks.back().empty());
  EXPECT_EQ(Bubble(), 0u);
  // The trade channel has no character rules.
  Type(u"");
  FrameSetFocus(Line());
  // Shift and 5 is the percent sign, tab 1's designator. The line was emptied just before because
  // a designator switches tabs only then.
  Press('5', true);
  ASSERT_EQ(Page(), 1);
  Type(u"ok \ud55c");
  EXPECT_TRUE(m_world.marks.back().empty());
  EXPECT_EQ(Bubble(), 0u);
}

// ---------------------------------------------------------------------------
// Tabs, keys and states

TEST_F(GmChatWinTest, ShiftedDesignatorsSwitchTabsOnlyInAnEmptyLine) {
  Open(GM_CHAT_STATE_OPEN, 0);
  FrameSetFocus(Line());
  m_rig->Key(VK_SHIFT, true);
  m_rig->Key('2', true);
  // The character arrives after the key has already switched the tab, and it must be swallowed or
  // the line would start with a stray "@". In the second half the line holds "x", so "#" is
  // ordinary text and the tab stays.
  m_rig->Type(u"@");
  m_rig->Key('2', false);
  m_rig->Key(VK_SHIFT, false);
  Steps(2);
  EXPECT_EQ(Page(), 2);
  EXPECT_EQ(Text(Line()), u"");
  EXPECT_EQ(FrameGetFocus(), Line());
  Type(u"x");
  m_rig->Key(VK_SHIFT, true);
  m_rig->Key('3', true);
  m_rig->Type(u"#");
  m_rig->Key('3', false);
  m_rig->Key(VK_SHIFT, false);
  Steps(2);
  EXPECT_EQ(Page(), 2);
  EXPECT_EQ(Text(Line()), u"x#");
}

TEST_F(GmChatWinTest, WithoutAGuildItsTabsAreClosed) {
  Open(GM_CHAT_STATE_OPEN, 2);
  EXPECT_EQ(Page(), 2);
  FrameBroadcastMessage(UI_MSG_CHAT_GUILD_LEFT, nullptr, nullptr);
  Settle();
  EXPECT_FALSE(CtlPageIsPageEnabled(Tabs(), 1));
  EXPECT_FALSE(CtlPageIsPageEnabled(Tabs(), 2));
  EXPECT_TRUE(CtlPageIsPageEnabled(Tabs(), 0));
  EXPECT_EQ(Page(), 0);  // the guild tab it was on is gone
  EXPECT_EQ(PrefGetValue(2), 0u);
  FrameSetFocus(Line());
  // Shift and 2 asks for tab 2, which is disabled now, so the key must leave the page at 0.
  Press('2', true);
  EXPECT_EQ(Page(), 0);
  FrameBroadcastMessage(UI_MSG_CHAT_GUILD_JOINED, nullptr, nullptr);
  Settle();
  EXPECT_TRUE(CtlPageIsPageEnabled(Tabs(), 2));
}

TEST_F(GmChatWinTest, EscapeClosesTheInputStateButNotTheOpenOne) {
  Open(GM_CHAT_STATE_COLLAPSED, 0);
  EXPECT_EQ(State(), 1u);
  EXPECT_FALSE(FrameIsShown(Line()));
  FrameSendMessage(m_window, GM_CHAT_MSG_OPEN_INPUT, nullptr, nullptr);
  EXPECT_EQ(State(), 0u);
  EXPECT_TRUE(FrameIsShown(Line()));
  // Hidden filter buttons show that this is the input state and not the open one.
  EXPECT_FALSE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
  Type(u"draft");
  FrameSetFocus(Line());
  Press(VK_ESCAPE);
  EXPECT_EQ(State(), 1u);
  EXPECT_EQ(Text(Line()), u"");
  FrameSendMessage(m_window, GM_CHAT_MSG_EXPAND, nullptr, nullptr);
  EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
  FrameSetFocus(Line());
  Press(VK_ESCAPE);
  // In the open state Escape only gives up the focus; the window stays open and so does the stored
  // preference.
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(FrameGetFocus(), 0u);
  EXPECT_EQ(PrefGetValue(1), (uint32_t)GM_CHAT_STATE_OPEN);
  // The state button toggles.
  CtlBtnClick(Child(GM_CHAT_CHILD_BTN));
  EXPECT_EQ(State(), 1u);
}

int32_t WorldProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MOUSE_DOWN)
    ++g_world->worldClicks;
  return FrameDefProc(hdr, param, extra);
}

// Collapsed or in its input state the window lets clicks through to the
// world behind it; open, it takes them.
TEST_F(GmChatWinTest, OnlyTheOpenWindowTakesTheMouse) {
  uint32_t world = FrameCreate(m_parent, 0, 98, WorldProc, nullptr, nullptr);
  FrameSetRect(world, {0, 0}, {800, 600});
  Open(GM_CHAT_STATE_COLLAPSED, 0);
  auto clickLog = [&] {
    FramePoint screen = {}, at = {};
    FrameGetScreenSize(&screen);
    // Takes a point inside the window's area and turns it into a fraction of the screen, which is
    // what the rig's click expects.
    FrameConvertPoint(&at, m_window, {200, 150}, 0);
    m_rig->ClickUi(0, at.x / screen.x, at.y / screen.y);
    Steps(2);
  };
  clickLog();
  EXPECT_EQ(m_world.worldClicks, 1u);
  FrameSendMessage(m_window, GM_CHAT_MSG_OPEN_INPUT, nullptr, nullptr);
  clickLog();
  EXPECT_EQ(m_world.worldClicks, 2u);
  FrameSendMessage(m_window, GM_CHAT_MSG_COLLAPSE, nullptr, nullptr);
  FrameSendMessage(m_window, GM_CHAT_MSG_EXPAND, nullptr, nullptr);
  clickLog();
  EXPECT_EQ(m_world.worldClicks, 2u);
}

// A new account's first line in an outpost: the window starts ready for
// input, and the first line sent ends the hint for good.
TEST_F(GmChatWinTest, TheFirstChatHintLastsUntilTheFirstLineInAnOutpost) {
  m_world.map = 0;
  // Flag 47 marks the hint as still due. With map 0, an outpost, it overrides the collapsed
  // preference at creation.
  PrefSetFlag(47, 1);
  Open(GM_CHAT_STATE_COLLAPSED, 0);
  EXPECT_EQ(State(), 0u);
  EXPECT_TRUE(FrameIsShown(Line()));
  Type(u"hello");
  Enter();
  EXPECT_EQ(m_world.sent.size(), 1u);
  EXPECT_EQ(PrefGetFlag(47), 0u);
  FrameDestroy(m_window);
  m_window = 0;
  // The preference is set back to collapsed, so the second window can differ from the first only
  // through the cleared flag.
  PrefSetValue(1, GM_CHAT_STATE_COLLAPSED);
  Create();
  EXPECT_EQ(State(), 1u);
}

TEST_F(GmChatWinTest, AWhisperNameShortensTheMessage) {
  Open(GM_CHAT_STATE_OPEN, 0);
  FrameSendMessage(m_window, GM_CHAT_MSG_WHISPER, (void *)u"Nineteen Characters", nullptr);
  Settle();
  EXPECT_EQ(Page(), 5);
  EXPECT_TRUE(FrameIsShown(Name()));
  EXPECT_EQ(Text(Name()).size(), 19u);
  EXPECT_EQ(FrameGetFocus(), Line());
  Type(std::u16string(130, u'm'));
  EXPECT_EQ(Text(Line()).size(), 100u);  // 120 - 19, less the terminator
  Type(u"hi");
  Enter();
  EXPECT_EQ(m_world.sent.back().first, u"\"Nineteen Characters,hi");
  // On another tab the whole length again.
  FrameSetFocus(Line());
  Press('1', true);
  Type(std::u16string(130, u'm'));
  // Both limits fill the same 121 units: here the designator and 120 characters, on the whisper
  // tab the designator, 19 for the name, the comma and 100.
  EXPECT_EQ(Text(Line()).size(), 120u);
}

TEST_F(GmChatWinTest, InsertedTextOpensTheWindowUnlessTheLineWouldOverflow) {
  Open(GM_CHAT_STATE_COLLAPSED, 0);
  FrameBroadcastMessage(UI_MSG_CHAT_INSERT_TEXT, (void *)u"[Fire Build;OQ]", nullptr);
  EXPECT_EQ(State(), 0u);
  EXPECT_EQ(Text(Line()), u"[Fire Build;OQ]");
  // 110 characters plus the ten inserted make exactly 120 and still fit. One more is refused
  // whole: the line stays as it was, and a notice appears under comm type 7, passed as a coded
  // text id and not as finished text.
  Type(std::u16string(110, u'm'));
  FrameBroadcastMessage(UI_MSG_CHAT_INSERT_TEXT, (void *)u"0123456789", nullptr);
  EXPECT_EQ(Text(Line()).size(), 120u);
  FrameBroadcastMessage(UI_MSG_CHAT_INSERT_TEXT, (void *)u"x", nullptr);
  EXPECT_EQ(Text(Line()).size(), 120u);
  ASSERT_EQ(m_world.shown.size(), 1u);
  EXPECT_EQ(m_world.shown[0].first, 7u);
  EXPECT_EQ(m_world.shown[0].second, TextEncodeId(63457));
}

TEST_F(GmChatWinTest, TheUnsentTextOutlivesTheWindow) {
  Open(GM_CHAT_STATE_OPEN, 0);
  FrameSendMessage(m_window, GM_CHAT_MSG_WHISPER, (void *)u"Ann", nullptr);
  Type(u"half a thought");
  FrameSetFocus(Line());
  FrameDestroy(m_window);
  m_window = 0;
  // Create rather than Open, so the tab also comes from what the first window left behind.
  Create();
  EXPECT_EQ(Text(Line()), u"half a thought");
  EXPECT_EQ(Text(Name()), u"Ann");
  EXPECT_EQ(Page(), 5);
  EXPECT_EQ(FrameGetFocus(), Line());
  // With the focus on the name line that one gets it back.
  FrameSetFocus(Name());
  FrameDestroy(m_window);
  m_window = 0;
  Create();
  EXPECT_EQ(FrameGetFocus(), Name());
}

TEST_F(GmChatWinTest, FilterButtonsSetTheChannelFilters) {
  Open(GM_CHAT_STATE_OPEN, 0);
  uint32_t filters = Child(GM_CHAT_CHILD_FILTERS);
  uint32_t guild = FrameGetChild(filters, 1);  // comm type 9, flag 7
  ASSERT_TRUE(guild);
  EXPECT_TRUE(CtlBtnIsChecked(guild));
  CtlBtnClick(guild);
  // The flag is the reverse of the button: set means the channel is filtered out and the button
  // unchecked.
  EXPECT_EQ(PrefGetFlag(7), 1u);
  EXPECT_FALSE(CtlBtnIsChecked(guild));
  CtlBtnClick(guild);
  EXPECT_EQ(PrefGetFlag(7), 0u);
}

TEST_F(GmChatWinTest, TheCallTargetKeyIsAnyKeyBoundToIt) {
  uint32_t table[KEY_NUM_KEYS] = {};
  FrameGetKeyRemapTable(KEY_NUM_KEYS, table);
  // The key table is shared by the process, so it is saved and put back at the end. The checks
  // between use EXPECT, which carries on after a failure and so still reaches the restore.
  uint32_t saved[KEY_NUM_KEYS];
  std::copy(table, table + KEY_NUM_KEYS, saved);
  // Binds keys 1 and 70 to the same action, 148, so a search that stopped at the first binding
  // would miss key 70.
  table[1] = 148;
  table[70] = 148;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);
  EXPECT_FALSE(GmChatIsCallTargetKeyDown());
  m_world.keysDown = {70};
  EXPECT_TRUE(GmChatIsCallTargetKeyDown());
  m_world.keysDown = {2};
  EXPECT_FALSE(GmChatIsCallTargetKeyDown());
  m_world.keysDown = {1};
  EXPECT_TRUE(GmChatIsCallTargetKeyDown());
  // Key 1 is still held here, so the false result comes from observing alone.
  m_world.observer = true;
  EXPECT_FALSE(GmChatIsCallTargetKeyDown());
  FrameSetKeyRemapTable(KEY_NUM_KEYS, saved);
}

}  // namespace
