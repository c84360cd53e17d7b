// The chat filter's word lists: the player's "ChatFilter.ini" written by
// Python as UTF-16 with a byte-order mark, the server's list in archive
// file 10, the built-in rules before both, and when each file is looked at.
#include "yv/chat/chatfilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "testing/files.h"
#include "testing/python.h"

namespace {

struct Fake {
  std::u16string folder;
  uint32_t now = 0;
  uint64_t stamp = 1;  // the player file's, while it exists
  bool useRealStamp = false;
  uint32_t stampChecks = 0;
  bool serverReady = false;
  uint32_t serverAsks = 0;
  std::vector<uint32_t> builtinLevels;
};
Fake *s_fake;
const ChatFilterServices *s_defaults;

const ChatFilterServices FAKE = {
    [] { return s_fake->now; },
    [](char16_t *dst, uint32_t chars) { StrCopy(dst, s_fake->folder.c_str(), chars); },
    [](const char16_t *path, uint64_t *stamp) {
      ++s_fake->stampChecks;
      if (s_fake->useRealStamp)
        return s_defaults->fileStamp(path, stamp);
      char native[MAX_PATH * 3];
      if (!PathToNative(native, path, sizeof(native)) || access(native, F_OK))
        return false;
      *stamp = s_fake->stamp;
      return true;
    },
    [] {
      ++s_fake->serverAsks;
      return s_fake->serverReady;
    },
    // The built-in rules, for the order: "qq" becomes "oo".
    [](char16_t *text, uint32_t level) {
      s_fake->builtinLevels.push_back(level);
      for (char16_t *p = text; p[0] && p[1]; ++p)
        if (p[0] == u'q' && p[1] == u'q')
          p[0] = p[1] = u'o';
    },
};

class ChatFilterTest : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python to write the word lists";
    s_fake = &m_fake;
    m_fake.folder = m_folder.Path("");
    ChatFilterSetServices(nullptr);
    s_defaults = ChatFilterSetServices(&FAKE);
    ChatFilterForget();
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
  }
  void TearDown() override {
    ChatFilterForget();
    ChatFilterSetServices(nullptr);
    if (m_archive)
      HandleClose(m_archive);
    s_fake = nullptr;
  }

  // The lines of section ChatFilter, as the player's file in UTF-16 with a
  // byte-order mark; unless given, the time of writing stays as it was, to
  // the nanosecond (seconds as a float would move it).
  void WritePlayerFile(const std::string &lines, int mtimeShift = 0) {
    PythonRunShared(
        "import os, sys\n"
        "path, shift, text = sys.stdin.read().split('\\n', 2)\n"
        "before = os.stat(path).st_mtime_ns if os.path.exists(path) else None\n"
        "with open(path, 'w', encoding='utf-16') as f:\n"
        "    f.write('[ChatFilter]\\r\\n' + text.replace('\\n', '\\r\\n'))\n"
        "if before is not None:\n"
        "    after = before + int(shift) * 1000000000\n"
        "    os.utime(path, ns=(after, after))\n",
        m_folder.Native("ChatFilter.ini") + "\n" + std::to_string(mtimeShift) + "\n" + lines);
  }
  void WriteServerFile(const std::string &lines) {
    std::vector<std::string> hex = PythonRunShared(
        "import sys\n"
        "print(('[ChatFilter]\\r\\n' + sys.stdin.read()).encode('utf-16').hex())\n",
        lines);
    ASSERT_EQ(hex.size(), 1u);
    std::vector<uint8_t> bytes = FromHex(hex[0]);
    HFile file = FileOpenId(CHAT_FILTER_SERVER_FILE_ID, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    HandleClose(file);
  }
  std::u16string Filter(const std::u16string &text, uint32_t level = 0) {
    std::vector<char16_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    ChatFilterText(buffer.data(), level);
    return buffer.data();
  }

  Fake m_fake;
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
};

TEST_F(ChatFilterTest, ThePlayersWordsAreCensoredOrSuppressed) {
  WritePlayerFile(
      "foo=Censor,Word\n"
      "oo=Censor\n"
      "bar=Suppress\n"
      "hid=Hide\n"
      "baz=,word\n"
      "Quux=censor,anywhere\n");
  const struct {
    const char16_t *text, *filtered;
  } cases[] = {
      {u"a foo b", u"a --- b"},
      {u"a FOO b", u"a --- b"},
      {u"afoob", u"af--b"},        // embedded: only the anywhere entry
      {u"x bar", u""},
      {u"foo barn", u""},          // suppressed after a censor
      {u"hid the foo", u"hid the ---"},
      {u"\"foo\",baz.", u"\"---\",---."},
      {u"bazaar", u"bazaar"},
      {u"<foo>:baz;", u"<--->:---;"},
      {u"aquuxb", u"a----b"},
      {u"qq!", u"--!"},            // the built-in rules ran first
      {u"", u""},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.text, k.text + StrLen(k.text)));
    EXPECT_EQ(Filter(k.text), k.filtered);
  }
  // Level 0 goes to the built-in rules all the same.
  EXPECT_EQ(m_fake.builtinLevels, std::vector<uint32_t>(std::size(cases), 0));
}

TEST_F(ChatFilterTest, OnlyTheFirstOccurrenceOfAWordCounts) {
  WritePlayerFile("foo=Censor,Word\n");
  EXPECT_EQ(Filter(u"foo foo"), u"--- foo");
  // The first one stands inside a longer word: the word is not looked for
  // again.
  EXPECT_EQ(Filter(u"xfoo foo"), u"xfoo foo");
}

TEST_F(ChatFilterTest, ThePlayersFileIsLookedAtOnceASecond) {
  // No file: looked for at each text.
  m_fake.now = 5000;
  EXPECT_EQ(Filter(u"a foo"), u"a foo");
  EXPECT_EQ(Filter(u"a foo"), u"a foo");
  EXPECT_EQ(m_fake.stampChecks, 2u);

  WritePlayerFile("foo=Censor\n");
  m_fake.now = 5001;
  EXPECT_EQ(Filter(u"a foo"), u"a ---");
  EXPECT_EQ(m_fake.stampChecks, 3u);
  m_fake.now = 6000;
  EXPECT_EQ(Filter(u"a foo"), u"a ---");
  EXPECT_EQ(m_fake.stampChecks, 3u);  // 999 ms

  // A new text with the same stamp is not read; a greater stamp is.
  WritePlayerFile("bar=Censor\n");
  m_fake.now = 6001;
  EXPECT_EQ(Filter(u"a foo bar"), u"a --- bar");
  EXPECT_EQ(m_fake.stampChecks, 4u);
  m_fake.stamp = 2;
  m_fake.now = 7000;
  EXPECT_EQ(Filter(u"a foo bar"), u"a --- bar");  // 999 ms again
  m_fake.now = 7001;
  EXPECT_EQ(Filter(u"a foo bar"), u"a foo ---");
  WritePlayerFile("foo=Censor\n");
  m_fake.stamp = 1;
  m_fake.now = 9000;
  EXPECT_EQ(Filter(u"a foo bar"), u"a foo ---");

  // Without the file the lists stay; the clock may wrap.
  ASSERT_EQ(unlink(m_folder.Native("ChatFilter.ini").c_str()), 0);
  m_fake.now = 0xfffffff0;
  EXPECT_EQ(Filter(u"a foo bar"), u"a foo ---");
  m_fake.now = 1000;
  EXPECT_EQ(Filter(u"a foo bar"), u"a foo ---");
  EXPECT_EQ(m_fake.stampChecks, 8u);
}

TEST_F(ChatFilterTest, TheFilesTimeOfWritingIsItsStamp) {
  m_fake.useRealStamp = true;
  WritePlayerFile("foo=Censor\n");
  EXPECT_EQ(Filter(u"foo bar"), u"--- bar");
  WritePlayerFile("bar=Censor\n", 0);  // the same time of writing
  m_fake.now = 1000;
  EXPECT_EQ(Filter(u"foo bar"), u"--- bar");
  WritePlayerFile("bar=Censor\n", 10);
  m_fake.now = 2000;
  EXPECT_EQ(Filter(u"foo bar"), u"foo ---");
}

TEST_F(ChatFilterTest, TheServersListIsLoadedOnceWhenItHasArrived) {
  WritePlayerFile("foo=Censor\n");
  WriteServerFile("bad=Suppress,Word\r\nworse=Censor\r\n");
  m_fake.serverReady = true;
  // Level 0: the player's file alone, and the server's list not asked for.
  EXPECT_EQ(Filter(u"foo bad worse"), u"--- bad worse");
  EXPECT_EQ(m_fake.serverAsks, 0u);

  m_fake.serverReady = false;
  EXPECT_EQ(Filter(u"foo bad worse", 2), u"--- bad worse");
  EXPECT_EQ(m_fake.serverAsks, 1u);
  m_fake.serverReady = true;
  EXPECT_EQ(Filter(u"foo worse", 2), u"--- -----");
  EXPECT_EQ(Filter(u"foo bad", 1), u"");
  EXPECT_EQ(Filter(u"badge", 3), u"badge");
  EXPECT_EQ(m_fake.serverAsks, 2u);
  EXPECT_EQ(m_fake.builtinLevels, (std::vector<uint32_t>{0, 2, 2, 1, 3}));

  // Never read again.
  WriteServerFile("good=Suppress\r\n");
  EXPECT_EQ(Filter(u"good bad", 1), u"");
  EXPECT_EQ(Filter(u"good", 1), u"good");
}

TEST_F(ChatFilterTest, AServersListThatDoesNotLoadIsLoggedOnce) {
  LogQueue *log = LogQueueOpen(0);
  m_fake.serverReady = true;
  EXPECT_EQ(Filter(u"text", 1), u"text");
  EXPECT_EQ(Filter(u"text", 1), u"text");
  EXPECT_EQ(m_fake.serverAsks, 1u);
  std::vector<std::u16string> lines;
  unsigned severity;
  while (const char16_t *line = LogQueueRead(log, &severity))
    if (std::u16string(line).find(u"Failed to load") != std::u16string::npos)
      lines.push_back(line);
  LogQueueClose(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(u"Failed to load message of the day file.", 0), 0u);
}

}  // namespace
