#include "net/diaglib/diaglib.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "testing/files.h"
#include "testing/socket.h"

namespace {

// An empty array has no terminator to point at, so it is turned into an empty string here.
std::string Output(const TArray<char> &report) { return report.Count() ? report.Ptr() : ""; }

std::string Exec(std::vector<const char *> argv, const std::atomic<bool> *cancel = nullptr) {
  // DiagExec finds the end of the arguments by a null pointer, as exec does.
  argv.push_back(nullptr);
  TArray<char> report;
  DiagExec(argv.data(), &report, cancel);
  return Output(report);
}

TEST(DiagExec, RunsArgumentVectorsAndReportsTheOutcome) {
  struct Case {
    std::vector<const char *> argv;
    std::string expect;
  };
  const Case cases[] = {
      // No shell: the quote and the semicolon reach echo as they stand.
      {{"echo", "a 'b'; c"}, "*--> echo a 'b'; c <--*\na 'b'; c\n"},
      {{"printf", "x\\ny"}, "*--> printf x\\ny <--*\nx\ny"},
      {{"false"}, "*--> false <--*\n'false' exit code 1\n"},
      {{"sh", "-c", "echo out; echo err >&2; exit 3"}, ""},  // checked below
  };
  // Stops before the last case: its two streams come through separate pipes, so their order in the
  // report is not fixed, and the parts are searched for one by one below.
  for (size_t i = 0; i + 1 < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Exec(cases[i].argv), cases[i].expect);
  }
  std::string both = Exec(cases[3].argv);
  EXPECT_NE(both.find("out\n"), std::string::npos) << both;
  EXPECT_NE(both.find("err\n"), std::string::npos) << both;
  EXPECT_NE(both.find("' exit code 3\n"), std::string::npos) << both;

  std::string missing = Exec({"no-such-command-here"});
  // 2 is ENOENT: the program was not found on the PATH, so nothing was started.
  EXPECT_NE(missing.find("Exec() failed 2\n"), std::string::npos) << missing;
}

TEST(DiagExec, LongLinesAndCancel) {
  // A line longer than the read buffer comes out whole and in order.
  std::string longLine = Exec({"sh", "-c", "head -c 20000 /dev/zero | tr '\\0' x; echo"});
  EXPECT_NE(longLine.find(std::string(20000, 'x') + "\n"), std::string::npos);

  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  auto start = std::chrono::steady_clock::now();
  std::string canceled = Exec({"sleep", "30"}, &cancel);
  stopper.join();
  // The limit lies well under the 30 seconds of the sleep, so passing shows that the command was
  // killed and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A cancelled command leaves its header alone, with no exit code line for the kill.
  EXPECT_EQ(canceled, "*--> sleep 30 <--*\n");
}

TEST(DiagExec, TheSystemsOwnCommandsWhenPresent) {
  for (const char *command : {"ip", "ss"}) {
    std::string out = Exec({command, command[0] == 'i' ? "addr" : "-tn"});
    if (out.find("Exec() failed") != std::string::npos)
      continue;  // not installed here
    // The header line is 18 characters at most here, so a longer report means that the command
    // added something.
    EXPECT_GT(out.size(), 30u) << out;
  }
}

// ---- Whole runs -------------------------------------------------------------

std::vector<std::string> s_commands;
// Atomic because the runner sets it on the "Diag" thread while the test polls it from its own.
std::atomic<bool> s_blockStarted;

// Records the command and then, for "ss -tn", blocks until the cancel flag is set. That holds the
// run at a known point, so a test can cancel it in the middle of a command. With a null flag it
// returns at once.
void FakeExec(const char *const *argv, TArray<char> *report, const std::atomic<bool> *cancel) {
  std::string line;
  for (const char *const *a = argv; *a; ++a)
    line += (a == argv ? "" : " ") + std::string(*a);
  s_commands.push_back(line);
  StrArrayPrintfA(report, "ran %s\n", line.c_str());
  if (line == "ss -tn") {
    // Stands for a command that only ends when cancelled.
    s_blockStarted = true;
    while (cancel && !*cancel)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Records like FakeExec but never blocks, for runs that are meant to reach their end.
void QuickExec(const char *const *argv, TArray<char> *report, const std::atomic<bool> *) {
  std::string line;
  for (const char *const *a = argv; *a; ++a)
    line += (a == argv ? "" : " ") + std::string(*a);
  s_commands.push_back(line);
  StrArrayPrintfA(report, "ran %s\n", line.c_str());
}

// One HTTP reply on 127.0.0.1.
class HttpPeer {
public:
  explicit HttpPeer(std::string reply) : m_listen(true), m_reply(std::move(reply)) {
    // Started in the constructor's body, when the members it uses have been constructed. It serves
    // a single connection and then ends.
    m_thread = std::thread([this] {
      int fd = accept(m_listen.Fd(), nullptr, nullptr);
      if (fd < 0)
        return;
      char buffer[1024];
      std::string request;
      // A request may arrive in several pieces, so reading goes on until the blank line that ends
      // the headers, or until the peer closes or fails.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
          break;
        request.append(buffer, (size_t)got);
      }
      m_request = request;
      send(fd, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
      close(fd);
    });
  }
  ~HttpPeer() {
    m_listen.Close();
    // Destroying a joinable std::thread ends the program, and the thread uses this object's
    // members. The check is needed because Request may have joined it already.
    if (m_thread.joinable())
      m_thread.join();
  }
  uint16_t Port() const { return m_listen.Port(); }
  // Joins the thread before reading m_request, so the string is complete and needs no lock. No
  // connection can be expected after this call.
  std::string Request() {
    m_listen.Close();
    if (m_thread.joinable())
      m_thread.join();
    return m_request;
  }

private:
  LoopbackSocket m_listen;
  std::string m_reply;
  std::string m_request;
  std::thread m_thread;
};

class DiagRunTest : public testing::Test {
protected:
  void SetUp() override {
    s_commands.clear();
    s_blockStarted = false;
    m_path = m_folder.Native("NetworkDiag.log");
    m_programPath = m_folder.Path("NetworkDiag.log");
    // Gives lookups and connections 5 seconds, so a stuck one cannot hold up the tests for long.
    DiagSetTimeout(5000);
  }
  // The runner and the targets outlive the fixture, so they are put back to their defaults for
  // whichever test comes next.
  void TearDown() override {
    DiagSetExecProc(nullptr);
    for (uint32_t t = 0; t < DIAG_TESTS; ++t)
      DiagSetTargets(t, nullptr, 0);
  }
  std::u16string Path() const { return m_programPath; }
  std::string Report() {
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Test 2 gets the address with the peer's port, tests 3 and 4 the bare loopback address. The
  // text with the port is kept in m_http, as the Host header is compared with it later.
  void LocalTargets(uint16_t httpPort) {
    std::string http = "127.0.0.1:" + std::to_string(httpPort);
    m_http = std::u16string(http.begin(), http.end());
    const char16_t *one[] = {m_http.c_str()};
    DiagSetTargets(2, one, 1);
    const char16_t *local[] = {u"127.0.0.1"};
    DiagSetTargets(3, local, 1);
    DiagSetTargets(4, local, 1);
  }

  ScratchFolder m_folder;
  std::string m_path;
  std::u16string m_programPath;
  std::u16string m_http;
};

TEST_F(DiagRunTest, CompleteRunWritesEverySectionWithLineEnds) {
  HttpPeer peer("HTTP/1.1 200 OK\r\n\r\n<html><body>Your address: 127.0.0.1</body></html>");
  LocalTargets(peer.Port());
  DiagSetExecProc(QuickExec);
  ASSERT_TRUE(DiagRun(Path().c_str()));
  std::string report = Report();
  // Fetching the request also waits for the peer's thread to finish. The Host header must carry
  // the port, since the target was given with one.
  EXPECT_EQ(peer.Request(), "GET /index.html HTTP/1.1\r\nHost: " +
                                std::string(m_http.begin(), m_http.end()) + "\r\n\r\n");

  std::string first = "Quorlith diagnostic utility [" + std::to_string(ProductGetBuild()) + "]\r\n";
  EXPECT_EQ(report.substr(0, first.size()), first);
  const std::string last = "\r\n= Result\r\n" + std::string(78, '=') + "\r\nTest complete\r\n<EOF>\r\n";
  ASSERT_GE(report.size(), last.size());
  EXPECT_EQ(report.substr(report.size() - last.size()), last);
  // Every line ends in CR LF.
  for (size_t i = 0; i < report.size(); ++i) {
    // A line feed at index 0 fails as well, because nothing can stand before it.
    if (report[i] == '\n') {
      ASSERT_TRUE(i && report[i - 1] == '\r') << "at " << i;
    }
  }
  for (const char *expect :
       {"= Gathering adapter settings\r\n", "ran ip addr\r\n", "ran ss -tn\r\n",
        "Your address: 127.0.0.1\r\n\r\n", "127.0.0.1:6112 - connect", "127.0.0.1:80 - connect",
        "ran tracepath -n 127.0.0.1\r\n", "= Running DirectX diagnostic\r\n", "\r\nSkipped: ",
        "Completed in "}) {
    EXPECT_NE(report.find(expect), std::string::npos) << expect << "\n" << report;
  }
  // Comparing the whole list checks the order too, and that no other command went through the
  // runner.
  EXPECT_EQ(s_commands, (std::vector<std::string>{"ip addr", "ss -tn", "tracepath -n 127.0.0.1"}));
}

TEST_F(DiagRunTest, ReplyWithoutBodyIsInvalid) {
  // The reply opens its body element but never closes it. The run itself still succeeds, as
  // DiagRun's result tells whether the report was written, not what the tests found.
  HttpPeer peer("HTTP/1.1 200 OK\r\n\r\n<html><body>cut short");
  LocalTargets(peer.Port());
  DiagSetExecProc(QuickExec);
  ASSERT_TRUE(DiagRun(Path().c_str()));
  EXPECT_NE(Report().find("Invalid http response\r\n"), std::string::npos);
}

// The report lists the machine's addresses and connections: it is the
// user's alone, and a link planted at its path is replaced, not followed.
TEST_F(DiagRunTest, ReportIsPrivateAndNeverWrittenThroughALink) {
  std::ofstream(m_folder.Native("victim")) << "keep";
  ASSERT_EQ(symlink(m_folder.Native("victim").c_str(), m_path.c_str()), 0);
  LocalTargets(LoopbackSocket(false).Port());
  DiagSetExecProc(QuickExec);
  // With the mask cleared, the 0600 checked below must come from the code that creates the report
  // and not from the environment's umask.
  mode_t oldMask = umask(0);
  bool ran = DiagRun(Path().c_str());
  // Restored before the assertion, which would leave the function on failure and keep the cleared
  // mask for later tests.
  umask(oldMask);
  ASSERT_TRUE(ran);
  std::ifstream victim(m_folder.Native("victim"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(victim)), {}), "keep");
  struct stat st;
  // lstat looks at the path itself; stat would follow a link and report on its target.
  ASSERT_EQ(lstat(m_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Report().rfind("Quorlith diagnostic utility", 0), 0u);
}

TEST_F(DiagRunTest, CancelDuringACommandEndsTheRun) {
  LocalTargets(LoopbackSocket(false).Port());
  DiagSetExecProc(FakeExec);
  DiagStart(Path().c_str());
  // Waits up to 10 seconds (1000 steps of 10 ms) for the run to reach the blocking command, so
  // that the cancel arrives during it and not before.
  for (int i = 0; i < 1000 && !s_blockStarted; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(s_blockStarted);
  // A cancelled run still counts as written: the result is true and the report ends in its usual
  // closing lines.
  ASSERT_TRUE(DiagStop());
  std::string report = Report();
  const std::string last = "Test canceled\r\n<EOF>\r\n";
  ASSERT_GE(report.size(), last.size());
  EXPECT_EQ(report.substr(report.size() - last.size()), last);
  EXPECT_EQ(report.find("Discovering external address"), std::string::npos);
  // The traceroute command is missing from the list, which shows that the tests after the
  // cancelled one did not run.
  EXPECT_EQ(s_commands, (std::vector<std::string>{"ip addr", "ss -tn"}));
}

}  // namespace
