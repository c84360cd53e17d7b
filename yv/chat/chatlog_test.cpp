// The chat log's ring, its dump files (read back by Python), the whisper
// intake and the login server's status notices.
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "testing/python.h"
#include "yv/chat/chat_internal.h"
#include "yv/chat/chatfixture_test.h"
#include "yv/net/cli/gcapi_internal.h"

namespace {

using ChatLogTest = ChatTest;

// One line more than the ring holds goes in, plus one of an unlogged type, and the walk must give
// back the newest 512 in order with the type and time each was added with.
TEST_F(ChatLogTest, TheRingKeepsTheLast512LinesOldestFirst) {
  for (uint32_t i = 0; i < 513; ++i) {
    ChatLogAdd(Line(u"line " + std::u16string(1, (char16_t)(u'A' + i % 26))).c_str(), i % 7);
    // The clock moves after the add, so line i is stamped i milliseconds after the start and its
    // time tells which line it is.
    Advance(1);
    // Sent in mid-run, where it would take up a slot if it were kept: a second line would then be
    // lost, and the oldest would be "line C" instead of "line B".
    if (i == 100)
      ChatLogAdd(Line(u"never kept").c_str(), CHAT_COMM_UNLOGGED);
  }
  uint32_t position = 0, commType = 0;
  uint64_t time = 0;
  std::vector<uint32_t> types;
  std::u16string first;
  uint64_t firstTime = 0;
  while (const char16_t *text = ChatLogEnum(&position, &commType, &time)) {
    if (types.empty()) {
      first = text;
      firstTime = time;
    }
    EXPECT_NE(std::u16string(text), Line(u"never kept"));
    types.push_back(commType);
  }
  // An assert and not an expect, because the checks below index types[0] and types[511].
  ASSERT_EQ(types.size(), 512u);
  // The first line went; the second is the oldest now.
  EXPECT_EQ(first, Line(u"line B"));
  EXPECT_EQ(types[0], 1u);
  // The newest line is i = 512, and 512 % 7 is 1. The oldest, i = 1, has type 1 as well, so the
  // text and time checks are needed to tell the two ends apart.
  EXPECT_EQ(types[511], 512u % 7);
  EXPECT_EQ(firstTime, 132000000000000000ull + 10000);
  // The call that finds no more lines still writes its outputs: the type becomes the out-of-range
  // value CHAT_COMM_TYPES and the time 0. Asking once more from that position gives null again.
  EXPECT_EQ(commType, (uint32_t)CHAT_COMM_TYPES);
  EXPECT_EQ(time, 0u);
  EXPECT_EQ(ChatLogEnum(&position, &commType, &time), nullptr);

  // Without a log nothing is kept or given.
  ChatClear();
  ChatLogAdd(Line(u"late").c_str(), 1);
  // Back to the start, so that the null below comes from the missing log and not from a position
  // already at the end.
  position = 0;
  EXPECT_EQ(ChatLogEnum(&position, &commType, &time), nullptr);
  EXPECT_EQ(commType, (uint32_t)CHAT_COMM_TYPES);
}

// Each comm type maps to one preference number, and the type is filtered when that preference is
// set.
TEST_F(ChatLogTest, FilterPreferencesOfTheCommTypes) {
  const uint32_t prefs[CHAT_COMM_TYPES] = {4, 9, 93, 8, 93, 93, 6, 93, 93, 7, 93, 9, 10, 93, 93};
  // Types 1 and 11 both map to preference 9, so this single flag must hide both of them and no
  // other type.
  m_fake.flags[9] = 1;
  for (uint32_t type = 0; type < CHAT_COMM_TYPES; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(ChatGetCommFilterPref(type), prefs[type]);
    EXPECT_EQ(ChatIsCommFiltered(type), type == 1 || type == 11 ? 1u : 0u);
  }
}

// The dump's bytes as Python reads them: the text, whether it starts with a
// byte-order mark, and its escaped form.
std::vector<std::string> ReadDump(const std::string &path) {
  // The path goes in on standard input, so it needs no quoting in the script. Each print comes
  // back as one string; the escaping keeps line breaks and the final null visible and on a single
  // line, so a good dump gives exactly two strings.
  return PythonRun(
      "import sys\n"
      "data = open(sys.stdin.read(), 'rb').read()\n"
      "print(data[:2] in (b'\\xff\\xfe', b'\\xfe\\xff'))\n"
      "print(data.decode('utf-16-le').encode('unicode_escape').decode('ascii'))\n",
      path);
}

TEST_F(ChatLogTest, DumpsTakeTheNextFreeNumber) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The number after the highest one present is taken: 1 and 5 give 6. Once 999 is taken there is
  // none after it, and the lowest free number is used: 1 and 999 give 2, while 2, 3, 998 and 999
  // give 1.
  struct Case {
    std::vector<uint32_t> present;
    const char16_t *expected;  // null: every number is taken
  } cases[] = {
      {{}, u"yv001.txt"},
      {{1, 5}, u"yv006.txt"},
      {{1, 999}, u"yv002.txt"},
      {{2, 3, 998, 999}, u"yv001.txt"},
      {{}, nullptr},  // 1 to 999
  };
  m_fake.flags[4] = 1;  // comm type 0 is hidden, and left out
  ChatLogAdd(Line(u"first").c_str(), 3);
  ChatLogAdd(Line(u"hidden").c_str(), 0);
  // The newline inside this text must come out as a carriage return and line feed, like the breaks
  // the dump puts between lines.
  ChatLogAdd(Line(u"second\nline").c_str(), 14);
  for (Case &c : cases) {
    SCOPED_TRACE(c.expected ? "some" : "full");
    // A new folder for each case, so that files of one case don't change the numbers found in the
    // next.
    ScratchFolder data;
    m_fake.folder = data.Path("user");
    std::u16string dumps = m_fake.folder + u"\\ChatDumps";
    ASSERT_EQ(PathCreateDirectory(dumps.c_str(), PATH_CREATE_ALL), 0u);
    if (!c.expected)
      for (uint32_t n = 1; n < 1000; ++n)
        c.present.push_back(n);
    for (uint32_t n : c.present) {
      // The name is printed with a leading slash that the copy below skips: name + 1 to name + 10
      // are the nine characters of "yv001.txt".
      char16_t name[16];
      StrPrintf(name, 16, u"/yv%03u.txt", n);
      data.Write(("user/ChatDumps/" + std::string(name + 1, name + 10)).c_str(), "x");
    }
    // If the extension were ignored, 500 would count as the highest number and the first case
    // would give yv501.txt.
    data.Write("user/ChatDumps/yv500.log", "x");  // not a dump
    m_fake.shown.clear();
    ChatLogDump();
    m_strings.Update(0);
    std::vector<std::u16string> shown = ShownOn(CHAT_COMM_STATUS);
    ASSERT_EQ(shown.size(), 1u);
    TArray<char16_t> escaped;
    // With every number taken, message 37651 names the folder; a written dump is reported by 37650
    // with the file's full path. Both paths are escaped, since they are put into encoded text as
    // literals.
    if (!c.expected) {
      EXPECT_EQ(shown[0],
                std::u16string(TextEncodeIdArgs(37651, TEXT_PARAM_LITERAL_FIRST,
                                                TextEscapeMarkup(&escaped, dumps.c_str()), 0)));
      continue;
    }
    std::u16string path = dumps + u"\\" + c.expected;
    EXPECT_EQ(shown[0],
              std::u16string(TextEncodeIdArgs(37650, TEXT_PARAM_LITERAL_FIRST,
                                              TextEscapeMarkup(&escaped, path.c_str()), 0)));
    std::string native(c.expected, c.expected + 9);
    std::vector<std::string> read = ReadDump(data.Native(("user/ChatDumps/" + native).c_str()));
    ASSERT_EQ(read.size(), 2u) << HexBytes(data.Read(("user/ChatDumps/" + native).c_str()).data(),
                                           8);
    // The file is UTF-16 in little-endian order without a byte-order mark.
    EXPECT_EQ(read[0], "False");
    EXPECT_EQ(m_strings.missingIds, std::vector<uint32_t>{});
    EXPECT_EQ(m_strings.malformed, 0u);
    // Each kept line ends in two line breaks, the hidden one leaves no gap, and the text's
    // terminating null is written to the file too.
    EXPECT_EQ(read[1], "first\\r\\n\\r\\nsecond\\r\\nline\\r\\n\\r\\n\\x00");
  }
}

TEST_F(ChatLogTest, DumpsNeedAFolderAndLines) {
  // Nothing kept: no file and no message.
  ChatClear();
  // Clearing takes the log away and starting makes a new, empty one, so this dump meets a log
  // without lines and not a missing log.
  ChatStart();
  ChatLogDump();
  m_strings.Update(0);
  EXPECT_TRUE(m_fake.shown.empty());
  // A file in the folder's way: no message either.
  ChatLogAdd(Line(u"kept").c_str(), 3);
  m_scratch.Write("user", "x");
  // A folder that can't be made is passed over in silence, unlike a full one, which is reported.
  ChatLogDump();
  m_strings.Update(0);
  EXPECT_TRUE(m_fake.shown.empty());
}

TEST_F(ChatLogTest, WhispersWaitAndAnnounceNewWhisperers) {
  ChatEditEnable();
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"Ann", u"one"));
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"Bob", u"two"));
  EXPECT_TRUE(m_fake.shown.empty());  // delivery waits for the game view
  ChatLogEnable();
  // Two buffers, because both escaped texts must exist at once while the message is encoded.
  TArray<char16_t> a, b;
  auto whisper = [&](const char16_t *sender, const char16_t *text) {
    return std::u16string(
        TextEncodeIdArgs(1645, TEXT_PARAM_LITERAL_FIRST, TextEscapeMarkup(&a, sender),
                         TEXT_PARAM_LITERAL_FIRST + 1, TextEscapeMarkup(&b, text), 0));
  };
  // Enabling delivers the waiting whispers in the order they came, and each new sender makes one
  // sound.
  EXPECT_EQ(ShownOn(CHAT_COMM_WHISPER),
            (std::vector<std::u16string>{whisper(u"Ann", u"one"), whisper(u"Bob", u"two")}));
  EXPECT_EQ(m_fake.sounds.size(), 2u);
  EXPECT_EQ(std::u16string(ChatGetReplyName()), u"Bob");

  // Ann again within three minutes (the last one to the millisecond): no
  // sound; after more than three minutes of silence she is announced again.
  const std::pair<uint32_t, uint32_t> SOUND = {152357, 0x40};
  m_fake.sounds.clear();
  Advance(180000);
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"Ann", u"three"));
  EXPECT_TRUE(m_fake.sounds.empty());
  Advance(180001);
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"Ann", u"four"));
  EXPECT_EQ(m_fake.sounds, (std::vector<std::pair<uint32_t, uint32_t>>{SOUND}));
  EXPECT_EQ(std::u16string(ChatGetReplyName()), u"Ann");
  // The shown lines are not cleared in this test, so the count runs on: Ann, Bob, Ann, Ann.
  EXPECT_EQ(ShownOn(CHAT_COMM_WHISPER).size(), 4u);

  // A filtered word in the sender's name drops the whisper; in the message
  // too. Disabled again, whispers wait.
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"badname", u"hello"));
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"Cyd", u"so bad"));
  ChatLogDisable();
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"Dee", u"later"));
  // Still four: badname's and Cyd's whispers were dropped for good, while Dee's is only held until
  // delivery is enabled again.
  EXPECT_EQ(ShownOn(CHAT_COMM_WHISPER).size(), 4u);
  ChatLogEnable();
  EXPECT_EQ(ShownOn(CHAT_COMM_WHISPER).back(), whisper(u"Dee", u"later"));
}

TEST_F(ChatLogTest, OnlyFriendsAndPartyMayWhisperWithPreference85) {
  ChatLogEnable();
  // Trader and Other share a category and differ only in that Trader is the current trade partner,
  // which is what lets the whisper through. An entry of FRIEND_CATEGORY_LOCAL passes without that.
  FriendAdd(u"Local", u"Local", FRIEND_CATEGORY_LOCAL);
  FriendAdd(u"Trader", u"Trader", FRIEND_CATEGORY_LOCAL_2);
  FriendAdd(u"Other", u"Other", FRIEND_CATEGORY_LOCAL_2);
  // Server entries come through the friend list's notices.
  for (auto [name, category] : {std::pair<std::u16string, uint32_t>{u"Pal", 1}, {u"Foe", 2}}) {
    // The notice holds a result word, the category, a 16-byte id and two names of 20 characters.
    // Category 1 may whisper under the preference, category 2 may not.
    ChatNotice(FriendListOnNotice, FRIEND_NOTICE_RESULT,
               ChatData()
                   .Word(0)
                   .Word(category)
                   .Raw(std::vector<uint8_t>(16, 1))
                   .Text(name, 20)
                   .Text(name, 20));
  }
  m_fake.party = {u"Member"};
  m_fake.tradePartner = u"Trader";
  struct Case {
    const char16_t *sender;
    bool shown;
  } cases[] = {
      {u"Pal", true},    {u"Foe", false},   {u"Local", true},     {u"Trader", true},
      {u"Other", false}, {u"Member", true}, {u"Stranger", false},
  };
  for (uint32_t flag : {0u, 1u}) {
    m_fake.flags[CHAT_PREF_NON_FRIEND_WHISPERS] = flag;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.sender, c.sender + StrLen(c.sender)) + " flag " +
                   std::to_string(flag));
      m_fake.shown.clear();
      ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(c.sender, u"hi"));
      // With the flag off everyone gets through; with it on, only the senders marked as shown. Foe
      // gives 1 line for flag 0 and none for flag 1.
      EXPECT_EQ(ShownOn(CHAT_COMM_WHISPER).size(), !flag || c.shown ? 1u : 0u);
    }
  }
}

// Whisperers are remembered for three minutes, but not without end: past
// the most, the least recently heard is forgotten and announced again.
TEST_F(ChatLogTest, RememberedWhisperersAreCapped) {
  ChatLogEnable();
  // One sender more than is remembered, so the last one pushes out the first, U+0100. The clock
  // stands still here, so nobody is forgotten through age.
  for (uint32_t i = 0; i <= CHAT_WHISPER_SENDERS_MAX; ++i)
    ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER,
               ChatWhisper(u"W" + std::u16string(1, (char16_t)(0x100 + i)), u"x"));
  EXPECT_EQ(m_fake.sounds.size(), (size_t)CHAT_WHISPER_SENDERS_MAX + 1);
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"W\x100", u"again"));
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"W\x500", u"again"));
  // Only one of the two repeats makes a sound: U+0100 was forgotten and is announced anew, while
  // U+0500 is still remembered.
  EXPECT_EQ(m_fake.sounds.size(), (size_t)CHAT_WHISPER_SENDERS_MAX + 2);
}

TEST_F(ChatLogTest, WaitingWhispersAreCapped) {
  // Ten whispers over the limit are sent before delivery is enabled; the surplus is lost and
  // doesn't turn up later.
  for (uint32_t i = 0; i < CHAT_PENDING_WHISPERS_MAX + 10; ++i)
    ChatNotice(ChatLogOnNotice, CHAT_NOTICE_WHISPER, ChatWhisper(u"Flood", u"x"));
  ChatLogEnable();
  EXPECT_EQ(ShownOn(CHAT_COMM_WHISPER).size(), (size_t)CHAT_PENDING_WHISPERS_MAX);
}

TEST_F(ChatLogTest, LoginServerMessages) {
  ChatEditEnable();
  // A status notice is a code, a number and two text fields of fixed size, 512 characters each. A
  // first text that fills its field leaves no room for the null, and such a notice must show
  // nothing.
  auto status = [](uint32_t code, uint32_t number, const std::u16string &a,
                   const std::u16string &b) {
    return ChatData().Word(code).Word(number).Text(a, 512).Text(b, 512);
  };
  auto shownText = [](uint32_t textId, uint32_t number, const char16_t *a, const char16_t *b) {
    TArray<char16_t> x, y;
    return std::u16string(TextEncodeIdArgs(
        textId, TEXT_PARAM_NUM_FIRST, number, TEXT_PARAM_LITERAL_FIRST, TextEscapeMarkup(&x, a),
        TEXT_PARAM_LITERAL_FIRST + 1, TextEscapeMarkup(&y, b), 0));
  };
  // The cases can share this buffer because each encoded text is copied into its own string before
  // the next one is built.
  TArray<char16_t> e;
  // Here code is the notice's code; a status code such as 118 is inside data. The expected lines
  // are in order: 118 shows text 1917 first and then the general 1646. A null replyName means that
  // no reply name may be set.
  struct Case {
    const char *what;
    uint32_t code;
    ChatData data;
    std::vector<std::u16string> shown;
    const char16_t *replyName;
    uint32_t logins;
    bool event;
  } cases[] = {
      {"reply code",
       46,
       status(2, 4, u"Ann", u"msg"),
       {shownText(1646, 4, u"Ann", u"msg")},
       u"Ann",
       0,
       false},
      {"blocked",
       46,
       status(118, 0, u"Bob", u""),
       {std::u16string(
            TextEncodeIdArgs(1917, TEXT_PARAM_LITERAL_FIRST, TextEscapeMarkup(&e, u"Bob"), 0)),
        shownText(1646, 0, u"Bob", u"")},
       u"Bob",
       0,
       false},
      {"log in again", 46, status(123, 0, u"", u""), {}, nullptr, 1, false},
      {"server event",
       46,
       status(231, 1, u"", u""),
       {shownText(83574, 1, u"", u"")},
       nullptr,
       0,
       true},
      {"code without text", 46, status(9999, 0, u"x", u"y"), {}, nullptr, 0, false},
      {"first text unterminated",
       46,
       status(2, 0, std::u16string(512, u'a'), u""),
       {},
       nullptr,
       0,
       false},
      {"result",
       49,
       ChatData().Word(0).Text(u"", 20).Text(u"done"),
       {std::u16string(
           TextEncodeIdArgs(1890, TEXT_PARAM_LITERAL_FIRST, TextEscapeMarkup(&e, u"done"), 0))},
       nullptr,
       0,
       false},
      {"result without text",
       49,
       ChatData().Word(0).Text(u"", 20).Raw({'a', 0}),
       {},
       nullptr,
       0,
       false},
      {"message count",
       50,
       ChatData().Word(30),
       {std::u16string(TextEncodeIdArgs(1892, TEXT_PARAM_NUM_FIRST, 30, 0)),
        std::u16string(TextEncodeIdArgs(1926, 0))},
       nullptr,
       0,
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_fake.shown.clear();
    m_fake.heard.clear();
    m_fake.logins = 0;
    // Clearing and starting again drops the reply name, so "Ann" from the first case can't satisfy
    // or spoil a later one.
    ChatClear();
    ChatStart();
    ChatNotice(ChatLogOnNotice, c.code, c.data);
    EXPECT_EQ(ShownOn(CHAT_COMM_STATUS), c.shown);
    // The total equals the count on the status type, so nothing was shown on another comm type.
    EXPECT_EQ(m_fake.shown.size(), c.shown.size());
    if (c.replyName) {
      ASSERT_NE(ChatGetReplyName(), nullptr);
      EXPECT_EQ(std::u16string(ChatGetReplyName()), c.replyName);
    } else {
      EXPECT_EQ(ChatGetReplyName(), nullptr);
    }
    EXPECT_EQ(m_fake.logins, c.logins);
    bool event = false;
    for (const auto &h : m_fake.heard)
      if (h.first == UI_MSG_CHAT_SERVER_EVENT) {
        event = true;
        EXPECT_EQ(h.second, (std::vector<uint32_t>{0, 0, 1}));
      }
    // The arguments are compared only if the message was heard, so this check is the one that
    // catches a missing or an unwanted event.
    EXPECT_EQ(event, c.event);
  }
  // A stored message's notice names its sender; an unknown id shows nothing.
  GcCharacterInfo info = {};
  // The id is sixteen bytes of 7. The first notice below carries the same bytes and finds the
  // name; the second carries 8s and matches no character.
  memset(info.id, 7, 16);
  StrCopy(info.name, u"Sender", GC_CHARACTER_CHARS);
  g_gcAccount.infos.push_back(info);
  m_fake.shown.clear();
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_MESSAGE, ChatData().Raw(std::vector<uint8_t>(16, 7)));
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_MESSAGE, ChatData().Raw(std::vector<uint8_t>(16, 8)));
  // The account is global and outlives this test, so the added character is taken out again.
  g_gcAccount.infos.clear();
  EXPECT_EQ(ShownOn(CHAT_COMM_STATUS),
            std::vector<std::u16string>{std::u16string(TextEncodeIdArgs(
                1891, TEXT_PARAM_LITERAL_FIRST, TextEscapeMarkup(&e, u"Sender"), 0))});

  // The flag notice shows its text on comm type 13 when set.
  m_fake.shown.clear();
  // Both values are sent but one line is expected, so the notice with 0 must stay silent.
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_FLAG, ChatData().Word(0));
  ChatNotice(ChatLogOnNotice, CHAT_NOTICE_FLAG, ChatData().Word(1));
  EXPECT_EQ(ShownOn(CHAT_COMM_NOTICE),
            std::vector<std::u16string>{std::u16string(TextEncodeIdArgs(1925, 0))});
}

}  // namespace
