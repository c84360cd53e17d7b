// The chat edit: the input history, the reply names, the plain names, the
// packed set of names to complete and the unsent texts.
#include <string>
#include <vector>

#include "yv/chat/chatfixture_test.h"

namespace {

using ChatEditTest = ChatTest;

std::u16string Str(const char16_t *text) {
  return text ? std::u16string(text) : u"(null)";
}

TEST_F(ChatEditTest, HistoryStepsBackAndForth) {
  for (const char16_t *line : {u"a", u"b", u"c"}) {
    ChatEditAddHistory(line);
    ChatEditHistoryReset();
  }
  std::vector<std::u16string> steps;
  for (int i = 0; i < 4; ++i)
    steps.push_back(Str(ChatEditHistoryPrev()));
  for (int i = 0; i < 3; ++i)
    steps.push_back(Str(ChatEditHistoryNext()));
  EXPECT_EQ(steps, (std::vector<std::u16string>{u"c", u"b", u"a", u"a", u"b", u"c", u"(null)"}));

  // Re-sending a recalled line unchanged adds nothing and leaves the cursor
  // on it: the next browse starts there.
  ChatEditHistoryReset();
  EXPECT_EQ(Str(ChatEditHistoryPrev()), u"c");
  EXPECT_EQ(Str(ChatEditHistoryPrev()), u"b");
  ChatEditAddHistory(u"b");
  ChatEditHistoryReset();
  EXPECT_EQ(Str(ChatEditHistoryPrev()), u"b");
  EXPECT_EQ(Str(ChatEditHistoryPrev()), u"a");
  EXPECT_EQ(Str(ChatEditHistoryPrev()), u"a");
  ChatEditHistoryReset();
  EXPECT_EQ(Str(ChatEditHistoryNext()), u"c");

  // An empty history gives nothing.
  ChatClear();
  ChatStart();
  EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
  EXPECT_EQ(ChatEditHistoryNext(), nullptr);
}

TEST_F(ChatEditTest, HistoryKeepsFiftyLines) {
  auto line = [](uint32_t i) { return std::u16string(1, (char16_t)(u'!' + i)); };
  for (uint32_t i = 0; i < 60; ++i) {
    ChatEditAddHistory(line(i).c_str());
    ChatEditHistoryReset();
  }
  std::u16string oldest;
  for (uint32_t i = 0; i < 60; ++i)
    oldest = Str(ChatEditHistoryPrev());
  EXPECT_EQ(oldest, line(10));
  // Sent while the oldest line is recalled: that line goes, and the marker
  // stands first; sent again, the line after the marker goes, and the
  // marker moves on to the next.
  ChatEditAddHistory(u"new");
  EXPECT_EQ(ChatEditHistoryPrev(), nullptr);
  ChatEditAddHistory(u"newer");
  EXPECT_EQ(Str(ChatEditHistoryNext()), line(12));
  ChatEditHistoryReset();
  EXPECT_EQ(Str(ChatEditHistoryPrev()), u"newer");
}

TEST_F(ChatEditTest, ReplyNamesKeepTheEightMostRecent) {
  ChatEditAddReplyName(u"Ignored while disabled");
  EXPECT_EQ(ChatGetReplyName(), nullptr);
  ChatEditEnable();
  for (char16_t c = u'A'; c <= u'H'; ++c)
    ChatEditAddReplyName(std::u16string(1, c).c_str());
  ChatEditAddReplyName(u"A");  // back to the head
  ChatEditAddReplyName(u"I");  // replaces the least recent, B
  EXPECT_EQ(Str(ChatGetReplyName()), u"I");
  // The set holds the reply names, most recent first.
  ASSERT_FALSE(m_fake.nameSets.empty());
  std::u16string expected;
  for (const char16_t *n : {u"I", u"A", u"H", u"G", u"F", u"E", u"D", u"C"}) {
    const char16_t *coded = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, n, 0);
    expected += std::u16string(coded) + u'\0';
  }
  EXPECT_EQ(m_fake.nameSets.back(), expected);
  TArray<char16_t> packed;
  ChatEditGetPackedText(&packed);
  EXPECT_EQ(std::u16string(packed.Ptr(), packed.Count()), expected);
}

TEST_F(ChatEditTest, PlainNames) {
  struct Case {
    const char16_t *source;
    uint32_t chars;
    const char16_t *expected;
  } cases[] = {
      {u"Brisk Otter", 64, u"Brisk Otter"},
      {u"Brisk Otter (Guild)", 64, u"Brisk Otter"},
      {u"Brisk Otter\t[TAG] more", 64, u"Brisk Otter"},
      {u"Brisk[x] Otter", 64, u"Brisk[x] Otter"},
      {u"  Lead  Space  ", 64, u"  Lead  Space"},
      {u"[TAG] Otter", 64, u""},
      {u"(x)", 64, u""},
      {u"", 64, u""},
      {u"Brisk Otter", 6, u"Brisk"},
      {u"Brisk Otter", 1, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.source, c.source + StrLen(c.source)));
    char16_t out[64];
    ChatGetPlainName(out, c.source, c.chars);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
}

TEST_F(ChatEditTest, TheNameSetGathersPartnersPartyFriendsAndGuild) {
  m_fake.ownName = u"Me";
  ChatEditAddReplyName(u"Early");  // disabled: not kept
  m_fake.partyRaw = {u"Party One (Mark)"};
  m_fake.guild = {{u"Guildy", 1}, {u"Asleep", 0}, {u"Me", 1}};
  FriendAdd(u"Chum", u"Chum", FRIEND_CATEGORY_LOCAL);
  ChatEditEnable();
  ChatEditAddReplyName(u"Me");
  ChatEditAddReplyName(u"Whisperer");
  auto set = [](std::vector<const char16_t *> names) {
    std::u16string s;
    for (const char16_t *n : names)
      s += std::u16string(TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, n, 0)) + u'\0';
    return s;
  };
  EXPECT_EQ(m_fake.nameSets.back(), set({u"Whisperer", u"Party One", u"Chum", u"Guildy"}));

  // Friend notices rebuild it: an offline friend leaves it. An unchanged set
  // is not told again.
  size_t told = m_fake.nameSets.size();
  ChatEditRefreshNames();
  EXPECT_EQ(m_fake.nameSets.size(), told);
  FriendFindByFriendName(u"Chum")->status = FRIEND_STATUS_OFFLINE;
  ChatNotice(ChatEditOnNotice, 45, ChatData().Word(0));  // not a friend notice
  EXPECT_EQ(m_fake.nameSets.size(), told);
  ChatNotice(ChatEditOnNotice, FRIEND_NOTICE_STATUS, ChatData().Word(0));
  EXPECT_EQ(m_fake.nameSets.back(), set({u"Whisperer", u"Party One", u"Guildy"}));

  // Clearing empties it, and says so.
  ChatClear();
  EXPECT_EQ(m_fake.nameSets.back(), set({u"Party One", u"Guildy"}));
}

TEST_F(ChatEditTest, FragmentsAndStartUp) {
  TArray<char16_t> text;
  EXPECT_EQ(ChatEditGetMessageFragment(&text), 0u);
  EXPECT_EQ(text.Count(), 1u);  // the empty string after the start
  ChatEditSetMessageFragment(u"unsent", 1);
  ChatEditSetWhisperFragment(u"Ann", 0);
  EXPECT_EQ(ChatEditGetMessageFragment(&text), 1u);
  EXPECT_EQ(std::u16string(text.Ptr()), u"unsent");
  EXPECT_EQ(text.Count(), 7u);
  EXPECT_EQ(ChatEditGetWhisperFragment(&text), 0u);
  EXPECT_EQ(std::u16string(text.Ptr()), u"Ann");
  // Both handlers read the login client's notices while the chat runs; the
  // start registers the chat edit's once, however often it runs.
  ChatStart();
  EXPECT_EQ(m_fake.registered, (std::vector<EventProc>{ChatLogOnNotice, ChatEditOnNotice}));
  EXPECT_EQ(ChatEditGetMessageFragment(&text), 0u);
  ChatClear();
  EXPECT_TRUE(m_fake.registered.empty());
}

}  // namespace
