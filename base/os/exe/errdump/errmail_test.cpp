/*
 * Drives the report mail and the crash dialog end to end and checks what the far side received. A
 * test fills a ReportArea, lets ErrMailStart build its ErrMail inside that same buffer, reads the
 * result through ErrMailIsDone and ends with ErrMailKill, which must come before the buffer goes
 * away. The dialog tests put FAKE_UI in place of a window layer; its callbacks record into g_fake.
 * The reply address, the mail server and the dialog UI are process-wide, so what one test sets is
 * still there for the next unless it is put back.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/errdump/ederror_internal.h"
#include "testing/peers/peer.h"
#include "testing/python.h"
#include "testing/socket.h"

namespace {

// Must be at least sizeof(ErrMail) + 16, or ErrMailStart returns null; what the block does not
// take is room for the report.
constexpr uint32_t AREA_BYTES = 8192;

// A report in a text area of its own, as the crash reporter hands it over.
struct ReportArea {
  // Zero-filled, so a text shorter than AREA_BYTES is terminated without a further write; one of
  // AREA_BYTES - 1 leaves a single zero.
  std::vector<char> bytes = std::vector<char>(AREA_BYTES, 0);
  explicit ReportArea(const std::string &text) {
    std::copy(text.begin(), text.end(), bytes.begin());
  }
  char *Text() { return bytes.data(); }
};

bool Has(const std::vector<std::string> &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Waits for the mail thread; its exit code, or ~0 when it never ends.
uint32_t WaitMail(ErrMail *mail) {
  uint32_t code = ~0u;
  // 2000 rounds of 5 ms: the wait gives up after about ten seconds.
  for (int i = 0; i < 2000; ++i) {
    if (ErrMailIsDone(mail, &code))
      return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ~0u;
}

// With a port other than 25, MailRun sends its 0x08 byte before the dialogue.
std::string Server(int port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

// The whole dialogue against a mail server written apart from the client:
// the relay byte, the commands in order, the subject and the message.
TEST(ErrMail, DialogueAndMessage) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  ScriptedPeer peer;
  ASSERT_TRUE(peer.Start("smtp_peer.py", "", false)) << peer.Error();
  ErrSetReplyAddress(u"player@example.test");
  ReportArea report("*--> Crash <--*\r\nAssertion: x\r\n.starts with a dot\r\n");
  // Not synchronous, so the dialogue runs on the mail thread. ErrMailStart takes backslashes as
  // separators too, which leaves grdev.cpp for the subject.
  ErrMail *mail = ErrMailStart("yv", Server(peer.Port()).c_str(), "Assertion",
                               "engine\\gr\\grdev.cpp", 42, "first line\r\n.\r\nlast", AREA_BYTES,
                               report.Text(), false, true);
  // 0 needs the whole exchange: MailDialogue returns it when the connection ends in SMTP_QUIT, a
  // state entered as the message is sent.
  EXPECT_EQ(WaitMail(mail), 0u);
  ErrMailKill(mail);
  std::vector<std::string> lines;
  ASSERT_TRUE(peer.Finish(&lines));

  std::vector<std::string> commands;
  for (const std::string &line : lines)
    if (line.rfind("command ", 0) == 0)
      commands.push_back(line.substr(8));
  // The recipient list holds no ";", so there is one rcpt command.
  EXPECT_EQ(commands, (std::vector<std::string>{"helo localhost",
                                                "mail from:<crash-report@localhost>",
                                                "rcpt to:<crash-report@localhost>", "data",
                                                "quit"}));
  EXPECT_TRUE(Has(lines, "prefix 08"));
  EXPECT_TRUE(Has(lines, "header Subject: Error:Assertion yv (grdev.cpp:42) (notes)"));
  EXPECT_TRUE(Has(lines, "header From: crash-report@localhost <crash-report@localhost>"));
  EXPECT_TRUE(Has(lines, "header Content-Type: text/plain; charset=\"utf-8\""));
  // Lines that begin with a dot arrive whole: none ends the message early.
  const std::vector<std::string> body = {
      "body *--> Crash <--*", "body Assertion: x", "body .starts with a dot", "body ",
      "body *--> Email from <--*", "body player@example.test", "body ", "body User notes:",
      "body first line", "body .", "body last", "body "};
  std::vector<std::string> got;
  for (const std::string &line : lines)
    if (line.rfind("body ", 0) == 0)
      got.push_back(line);
  // Compared as a whole, so a lost, added or reordered line fails too. The report ends in a line
  // break and the next part begins with one, hence the empty line before the Email heading; the
  // notes leave one at the end in the same way.
  EXPECT_EQ(got, body);
}

// How a send ends, by what the server does and what the player gave.
TEST(ErrMail, Outcomes) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  struct Case {
    const char *name;
    const char *options;
    const char *notes;
    // False puts MAIL_SENDER on the reply line instead of the stored address.
    bool includeReply;
    uint32_t exitCode;
    const char *expectLine;  // in the server's report
  } cases[] = {
      {"no notes, sender as reply", "", "", false, 0,
       "header Subject: Error:Exception yv (errmail_test.cpp:7)"},
      {"closed after the message", "close-after message", "", false, 0, "body "},
      {"closed before greeting", "close-after greeting", "", false, 1, "end"},
      {"reply line too long", "long-line", "", false, 1, "closed"},
  };
  // A close after the message still counts as sent, since the state is already SMTP_QUIT when recv
  // reports the end; a close before the greeting finds it at SMTP_HELO and gives 1. The long line
  // fills the 1460-byte buffer with no line end to cut at, which gives 1 as well.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer;
    ASSERT_TRUE(peer.Start("smtp_peer.py", c.options, false)) << peer.Error();
    ReportArea report("report");
    // Synchronous: the dialogue is over when the call returns, so a single ErrMailIsDone is
    // enough.
    ErrMail *mail = ErrMailStart("yv", Server(peer.Port()).c_str(),
                                 c.exitCode ? "Assertion" : "Exception",
                                 "base/os/exe/errdump/errmail_test.cpp", 7, c.notes, AREA_BYTES,
                                 report.Text(), true, c.includeReply);
    uint32_t code = ~0u;
    EXPECT_TRUE(ErrMailIsDone(mail, &code));
    EXPECT_EQ(code, c.exitCode);
    // No thread was started, so this skips the join and releases the lock and the block.
    ErrMailKill(mail);
    std::vector<std::string> lines;
    peer.Finish(&lines);
    EXPECT_TRUE(Has(lines, c.expectLine));
    // Empty notes leave notesPart empty, its heading included.
    EXPECT_FALSE(Has(lines, "body User notes:"));
    if (c.exitCode == 0 && std::string(c.options).empty()) {
      EXPECT_TRUE(Has(lines, "body crash-report@localhost"));
    }
  }
}

// The account name is the reply line, cut to 127 bytes before a character
// that would not fit; a null name leaves the last one.
TEST(ErrMail, AccountNameIsTheReplyLine) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The reply buffer has 128 bytes with its zero. 126 letters and a two-byte character would need
  // 128 before the zero, so the character is dropped whole and 126 letters remain.
  struct Case {
    const char *name;
    std::u16string account;
    std::string line;
  } cases[] = {
      {"long", std::u16string(200, u'a'), std::string(127, 'a')},
      {"cut before a two-byte character", std::u16string(126, u'b') + u"\u00e9",
       std::string(126, 'b')},
      {"null keeps the last", std::u16string(), std::string(126, 'b')},
  };
  // The order of the cases matters: the null case expects what the one before it stored.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ErrSetAccountName(c.account.empty() ? nullptr : c.account.c_str());
    ScriptedPeer peer;
    ASSERT_TRUE(peer.Start("smtp_peer.py", "", false)) << peer.Error();
    ReportArea report("report");
    ErrMail *mail = ErrMailStart("yv", Server(peer.Port()).c_str(), "Assertion", "f.cpp", 1, "",
                                 AREA_BYTES, report.Text(), true, true);
    uint32_t code = ~0u;
    EXPECT_TRUE(ErrMailIsDone(mail, &code));
    EXPECT_EQ(code, 0u);
    ErrMailKill(mail);
    std::vector<std::string> lines;
    ASSERT_TRUE(peer.Finish(&lines));
    EXPECT_TRUE(Has(lines, "body " + c.line));
  }
}

// Two ways to get no connection: a port that takes none, where connect fails, and a name under the
// reserved .invalid domain, where getaddrinfo fails. Both make MailRun return 1.
TEST(ErrMail, NoServer) {
  ReportArea report("report");
  struct {
    std::string server;
  } cases[] = {{"127.0.0.1:" + std::to_string(LoopbackClosedPort())}, {"no-such-host.invalid:25"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.server);
    // One area serves both rounds, as ErrMailKill has ended the previous block by then.
    ErrMail *mail = ErrMailStart("yv", c.server.c_str(), "Assertion", "f.cpp", 1, "", AREA_BYTES,
                                 report.Text(), true, false);
    uint32_t code = ~0u;
    EXPECT_TRUE(ErrMailIsDone(mail, &code));
    EXPECT_EQ(code, 1u);
    ErrMailKill(mail);
  }
  // Starts at 5 to show that a null mail does write the code: it counts as done, with 0.
  uint32_t code = 5;
  EXPECT_TRUE(ErrMailIsDone(nullptr, &code));
  EXPECT_EQ(code, 0u);
}

// A server that never answers: closing the socket ends the thread at once.
TEST(ErrMail, KillEndsAWaitingSend) {
  // Nothing here accepts or answers. The system completes the connect by itself, so the mail
  // thread gets as far as waiting in recv for the greeting.
  LoopbackSocket silent(true);
  ReportArea report("report");
  ErrMail *mail = ErrMailStart("yv", Server(silent.Port()).c_str(), "Assertion", "f.cpp", 1, "",
                               AREA_BYTES, report.Text(), false, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uint32_t code;
  EXPECT_FALSE(ErrMailIsDone(mail, &code));
  EXPECT_EQ(code, ERR_MAIL_STILL_ACTIVE);
  auto start = std::chrono::steady_clock::now();
  // The shutdown wakes the recv, MailDialogue returns 1 and the join can finish. The block is
  // destroyed here, so the exit code cannot be asked for afterwards.
  ErrMailKill(mail);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The mail block takes the end of the area: a report that reaches it is cut.
TEST(ErrMail, BlockCutsTheReport) {
  // One byte short of the area, so the text runs on through the place the block will take.
  ReportArea report(std::string(AREA_BYTES - 1, 'r'));
  ErrMail *mail = ErrMailStart("yv", "127.0.0.1:1", "Assertion", "f.cpp", 1, "", AREA_BYTES,
                               report.Text(), true, false);
  ASSERT_NE(mail, nullptr);
  size_t length = strlen(report.Text());
  // 8192 - 2332 is 5860, so the length must lie from 5732 to 5859; the 128 bytes of slack cover
  // the thread state and the alignment.
  EXPECT_LT(length, AREA_BYTES - 2332u);
  EXPECT_GE(length, AREA_BYTES - 2332u - 128);
  // ErrMailStart puts the report's new zero in the byte just before the block.
  EXPECT_LE((uintptr_t)report.Text() + length, (uintptr_t)mail);
  ErrMailKill(mail);
}

namespace {
// The callbacks in FAKE_UI are lambdas without captures, which is what lets them convert to plain
// function pointers, so their state has to live outside them.
struct FakeUi {
  bool send = true;
  std::string notes;
  std::vector<std::string> countdowns, messages;
  int asked = 0;
} g_fake;

const ErrDialogUi FAKE_UI = {
    [](const char *, const char *, char *notes, uint32_t bytes, bool *includeReply) {
      ++g_fake.asked;
      snprintf(notes, bytes, "%s", g_fake.notes.c_str());
      *includeReply = false;
      return g_fake.send;
    },
    [](const char *text) {
      g_fake.countdowns.push_back(text);
      return false;
    },
    [](const char *, const char *text) { g_fake.messages.push_back(text); },
};
}  // namespace

// The dialog mails only when the player chose it, and tells how it went.
TEST(ErrDialog, SendsOnlyWhenChosen) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  struct Case {
    const char *name;
    bool send;
    bool serverUp;
    std::vector<std::string> messages;
  } cases[] = {
      {"sent", true, true, {ErrGetDialogText(6)}},
      {"server down", true, false, {ErrGetDialogText(7)}},
      {"not chosen", false, true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // g_fake outlives a round; without the reset the counts and messages of earlier cases would
    // add up.
    g_fake = FakeUi();
    g_fake.send = c.send;
    g_fake.notes = "my notes";
    ScriptedPeer peer;
    // A second endpoint that nobody serves, used when the player declines: a send made anyway
    // would leave a connection waiting on it.
    LoopbackSocket listener(true);
    std::string server;
    if (c.serverUp) {
      ASSERT_TRUE(peer.Start("smtp_peer.py", "", false)) << peer.Error();
      server = Server(c.send ? peer.Port() : listener.Port());
    } else {
      server = "127.0.0.1:" + std::to_string(LoopbackClosedPort());
    }
    ErrSetMailServer(server.c_str());
    ErrSetDialogUi(&FAKE_UI);
    ReportArea report("report");
    ErrDialogShow("yv", "Assertion", "f.cpp", 3, AREA_BYTES, report.Text());
    ErrSetDialogUi(nullptr);
    EXPECT_EQ(g_fake.asked, 1);
    EXPECT_EQ(g_fake.messages, c.messages);
    if (c.send) {
      ASSERT_FALSE(g_fake.countdowns.empty());
      // Seconds are rounded down, so a count that starts at 60000 ms reads 59 as soon as one
      // millisecond has passed.
      EXPECT_TRUE(g_fake.countdowns[0] == "Cancel send:60" ||
                  g_fake.countdowns[0] == "Cancel send:59")
          << g_fake.countdowns[0];
    }
    if (c.send && c.serverUp) {
      std::vector<std::string> lines;
      peer.Finish(&lines);
      // The "(notes)" mark shows that the text the fake typed reached ErrMailStart.
      EXPECT_TRUE(Has(lines, "header Subject: Error:Assertion yv (f.cpp:3) (notes)"));
    }
    if (!c.send) {
      // Nothing connected to the endpoint.
      pollfd waiting = {listener.Fd(), POLLIN, 0};
      // A listening socket polls as readable once a connection waits; 0 means that none came
      // within 100 ms.
      EXPECT_EQ(poll(&waiting, 1, 100), 0);
    }
  }
  // The value s_server starts with, for the tests that follow.
  ErrSetMailServer("localhost:25");
}

// Without a window layer (headless) there is no dialog and no mail.
TEST(ErrDialog, NoDialogWithoutUi) {
  g_fake = FakeUi();
  ErrSetDialogUi(nullptr);
  ReportArea report("report");
  ErrDialogShow("yv", "Assertion", "f.cpp", 3, AREA_BYTES, report.Text());
  EXPECT_EQ(g_fake.asked, 0);
}

// The countdown shows whole seconds, 0 once the deadline passed, and is
// put on the button only when it changes.
TEST(ErrDialog, Countdown) {
  g_fake = FakeUi();
  ErrSetDialogUi(&FAKE_UI);
  ErrDialog dialog = {};
  // No real count equals ~0, so the first call has to show its text.
  dialog.shownSeconds = ~0u;
  struct {
    int32_t leftMs;
    const char *shown;  // null: unchanged
  } steps[] = {{30500, "Cancel send:30"}, {30200, nullptr}, {-5000, "Cancel send:0"}, {-9000, nullptr}};
  for (const auto &s : steps) {
    // Unsigned on purpose: -5000 wraps to a deadline 5000 ms behind the tick. The steps 30500 and
    // 30200 both round down to 30, and the second has 200 ms to spare before it would read 29.
    dialog.deadlineMs = ErrTickMs() + (uint32_t)s.leftMs;
    size_t before = g_fake.countdowns.size();
    ErrDialogCountdown(&dialog);
    if (s.shown) {
      ASSERT_EQ(g_fake.countdowns.size(), before + 1);
      EXPECT_EQ(g_fake.countdowns.back(), s.shown);
    } else {
      EXPECT_EQ(g_fake.countdowns.size(), before);
    }
  }
  ErrSetDialogUi(nullptr);
}

// Setting text 10 must leave text 9 as it was. Text 0 is put back at the end, since the table is
// shared with the other tests.
TEST(ErrDialog, Texts) {
  const char *old = ErrGetDialogText(0);
  ErrSetDialogText(0, "Send");
  ErrSetDialogText(10, "ignored");
  EXPECT_STREQ(ErrGetDialogText(0), "Send");
  EXPECT_STREQ(ErrGetDialogText(9), "Sho&w details >>");
  ErrSetDialogText(0, old);
}
