/*
 * Drives the log through its public calls and checks what comes back from its queues. Most cases
 * open a queue before logging, because only an open reader makes the log keep messages, then drain
 * it and compare severities and texts in order. A second, short-lived queue that starts at the
 * oldest message shows what is still held in memory. Stored messages are shared by all readers, so
 * each case closes what it opened before the next one starts.
 */
#include "base/rtl/log.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/time/fakeclock.h"

namespace {

// Holds copies of the texts, since a pointer from LogQueueRead is good only until that reader's
// next read.
typedef std::vector<std::pair<unsigned, std::u16string>> Messages;

Messages ReadAll(LogQueue *q) {
  Messages out;
  // Starts at a value no read gives, so the check for 4 proves that the final, empty read wrote
  // it.
  unsigned severity = 99;
  while (const char16_t *text = LogQueueRead(q, &severity))
    out.push_back({severity, text});
  EXPECT_EQ(severity, 4u);
  return out;
}

// What a reader opened now from the start would see: what is still stored.
Messages Stored() {
  // This queue is a reader too: when no other is open, closing it again leaves nothing stored.
  LogQueue *q = LogQueueOpen(LOG_QUEUE_FROM_START);
  Messages out = ReadAll(q);
  LogQueueClose(q);
  return out;
}

}  // namespace

TEST(Log, NothingIsStoredWithoutAReader) {
  LogMsg(1, u"lost");
  EXPECT_TRUE(Stored().empty());
}

TEST(Log, ReadersSeeMessagesFromTheirOpening) {
  LogQueue *all = LogQueueOpen(LOG_QUEUE_FROM_START);
  LogMsg(0, u"one %d", 1);
  LogMsg(2, u"two");
  LogQueue *later = LogQueueOpen(0);
  LogMsg(3, u"three");

  EXPECT_EQ(ReadAll(later), (Messages{{3, u"three"}}));
  // Each message once per reader, in logging order.
  EXPECT_EQ(ReadAll(all), (Messages{{0, u"one 1"}, {2, u"two"}, {3, u"three"}}));
  EXPECT_TRUE(ReadAll(all).empty());

  // A message logged after the end is the next read.
  LogMsg(1, u"four");
  unsigned severity;
  EXPECT_EQ(std::u16string(LogQueueRead(all, &severity)), u"four");
  EXPECT_EQ(severity, 1u);
  // Not yet passed by `later`: still stored.
  EXPECT_EQ(Stored(), (Messages{{1, u"four"}}));
  EXPECT_EQ(ReadAll(later), (Messages{{1, u"four"}}));
  // The reader still holds "four" from its last read; this empty read moves it past the message,
  // which can then be freed.
  EXPECT_EQ(LogQueueRead(all, &severity), nullptr);
  EXPECT_TRUE(Stored().empty()) << "freed once every reader passed it";

  LogQueueClose(later);
  LogMsg(0, u"five");
  EXPECT_EQ(Stored(), (Messages{{0, u"five"}}));
  LogQueueClose(all);
  EXPECT_TRUE(Stored().empty()) << "the last close frees everything";
}

TEST(Log, ReturnedTextStaysValidUntilTheNextRead) {
  LogQueue *a = LogQueueOpen(0);
  LogQueue *b = LogQueueOpen(0);
  LogMsg(0, u"first");
  LogMsg(0, u"second");
  unsigned severity;
  const char16_t *text = LogQueueRead(a, &severity);
  ReadAll(b);  // b passing it must not free what a holds
  EXPECT_EQ(std::u16string(text), u"first");
  LogQueueClose(b);
  EXPECT_EQ(ReadAll(a), (Messages{{0, u"second"}}));
  LogQueueClose(a);
}

TEST(Log, TextReachesReadersUnchanged) {
  LogQueue *q = LogQueueOpen(0);
  // The arguments contain format specifiers themselves, so a second formatting pass anywhere on
  // the way would change the text.
  const char16_t *wideArg = u"100% %d %s %%";
  const char *narrowArg = "50% %n %S \xC3\xA9";
  LogMsg(0, u"%s", wideArg);
  LogMsgA(0, "%s", narrowArg);
  LogMsgFileLine(0, __FILE__, __LINE__, u"%s", wideArg);
  LogMsgFileLineA(0, __FILE__, __LINE__, "%s", narrowArg);
  Messages expected = {
      {0, u"100% %d %s %%"}, {0, u"50% %n %S \u00e9"}, {0, u"100% %d %s %%"}, {0, u"50% %n %S \u00e9"}};
  EXPECT_EQ(ReadAll(q), expected);

  // Longer text is cut to 1,023 characters.
  std::u16string longText(3000, u'x');
  std::string longNarrow(3000, 'y');
  LogMsg(1, u"%s", longText.c_str());
  LogMsgA(1, "%s", longNarrow.c_str());
  Messages cut = ReadAll(q);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].second, longText.substr(0, 1023));
  EXPECT_EQ(cut[1].second, std::u16string(1023, u'y'));
  LogQueueClose(q);
}

TEST(Log, FileLineDropsRepeatsWithinTenSeconds) {
  FakeClockScope fake;
  // The clock reaches 0 after 4,095 ms, so advancing 9,999 ms leaves it at 5,904, below its
  // starting value.
  fake.tickMs = 0xFFFFF001;  // the window spans the clock's wrap
  LogQueue *q = LogQueueOpen(0);
  // Named arrays have distinct addresses, whereas two equal literals may be merged into one.
  static const char file[] = "a.cpp";
  static const char otherFile[] = "a.cpp";  // same text, another pointer
  auto log = [](const char *f, int line, int value) { LogMsgFileLine(2, f, line, u"value %d", value); };

  log(file, 10, 1);
  log(file, 10, 1);         // repeat: dropped
  log(file, 11, 1);         // another line
  log(otherFile, 10, 1);    // another file
  log(file, 10, 2);         // another text
  EXPECT_EQ(ReadAll(q).size(), 4u);

  fake.Advance(9999);
  log(file, 10, 1);
  EXPECT_TRUE(ReadAll(q).empty()) << "still within 10,000 ms";
  // 10,000 ms after the first logging the text passes again: the dropped attempt 1 ms earlier did
  // not restart the window.
  fake.Advance(1);
  log(file, 10, 1);
  EXPECT_EQ(ReadAll(q), (Messages{{2, u"value 1"}}));
  LogMsgFileLineA(2, file, 10, "value %d", 1);
  EXPECT_TRUE(ReadAll(q).empty()) << "the narrow form shares the record";
  // Plain LogMsg never suppresses.
  LogMsg(2, u"value 1");
  LogMsg(2, u"value 1");
  EXPECT_EQ(ReadAll(q).size(), 2u);
  LogQueueClose(q);
}

TEST(Log, ThreadsLogConcurrently) {
  LogQueue *q = LogQueueOpen(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i)
        LogMsg(t % 4, u"%d %d", t, i);
    });
  // Joining first means the queue's end is the end of all logging.
  for (auto &th : threads)
    th.join();
  Messages got = ReadAll(q);
  ASSERT_EQ(got.size(), 8000u);
  // Every message once, each thread's in its own order.
  int next[4] = {};
  for (auto &m : got) {
    int t = m.second[0] - u'0';
    ASSERT_TRUE(t >= 0 && t < 4);
    // A lost, repeated or reordered message breaks the count: after "2 0" thread 2 must give "2
    // 1".
    std::string expected = std::to_string(t) + " " + std::to_string(next[t]++);
    ASSERT_EQ(m.second, std::u16string(expected.begin(), expected.end()));
  }
  LogQueueClose(q);
}

TEST(LogDeathTest, Misuse) {
  // Each statement runs in a child process, which must exit with code 1 and print text matching
  // the pattern.
  EXPECT_EXIT(LogMsg(4, u"x"), testing::ExitedWithCode(1), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
  EXPECT_EXIT(LogMsgA(-1, "x"), testing::ExitedWithCode(1), "severity >= 0");
  EXPECT_EXIT(LogMsg(0, nullptr), testing::ExitedWithCode(1), "format");
  EXPECT_EXIT(LogMsgFileLine(4, "f", 1, u"x"), testing::ExitedWithCode(1), "severity");
  EXPECT_EXIT(LogQueueClose(nullptr), testing::ExitedWithCode(1), "logQ");
}
