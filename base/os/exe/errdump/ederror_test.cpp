#include "base/os/exe/errdump/ederror.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "base/os/exe/exe.h"
#include "base/os/osmain.h"
#include "base/rtl/log.h"
#include "testing/sanitizer.h"

namespace fs = std::filesystem;

// Each case gets a data folder of its own. Death tests re-run the test in
// a new process, which finds the folder in the environment.
class ErrDump : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char *dir = getenv("ERRDUMP_TEST_DIR")) {
      m_dir = dir;
    } else {
      std::string nameBuffer = testing::TempDir() + "errdump_XXXXXX";
      char *name = nameBuffer.data();
      ASSERT_TRUE(mkdtemp(name));
      m_dir = name;
      m_owner = true;
      setenv("ERRDUMP_TEST_DIR", name, 1);
    }
    if (const char *old = getenv("XDG_DATA_HOME"))
      m_oldDataHome = old;
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
  }
  void TearDown() override {
    if (!m_owner)
      return;
    unsetenv("ERRDUMP_TEST_DIR");
    if (m_oldDataHome.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
    fs::remove_all(m_dir);
  }
  std::string CrashLog() {
    std::ifstream f(m_dir + "/Yolvane/Quorlith.log", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string m_dir, m_oldDataHome;
  bool m_owner = false;
};

// The text between "name=" and the next blank.
static std::string Field(const std::string &text, const std::string &name) {
  size_t at = text.find(name + "=");
  if (at == std::string::npos)
    return "";
  at += name.size() + 1;
  return text.substr(at, text.find_first_of(" \r", at) - at);
}

static void ExpectInOrder(const std::string &text, std::initializer_list<const char *> parts) {
  size_t at = 0;
  for (const char *part : parts) {
    size_t found = text.find(part, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part << "\nin:\n"
                                        << text;
    if (found != std::string::npos)
      at = found + strlen(part);
  }
}

// A memory dump around one of the registers that point somewhere.
static bool HasRegisterDump(const std::string &log) {
  static const std::regex row("\r\n(rax|rbx|rcx|rdx|rsi|rdi)-32 [0-9A-F]{8,}  [0-9a-f]{8} ");
  return std::regex_search(log, row);
}

TEST_F(ErrDump, AssertionWritesTheReportWithTheLog) {
  EXPECT_EXIT(
      {
        LogQueueOpen(0);  // as the client does at start-up
        LogMsg(1, u"first line");
        LogMsg(2, u"second");
        LogMsg(2, u"second");  // a repeat of a recent line
        LogMsg(0, u"");
        LogMsg(1, u"two\nlines");
        LogMsg(3, u"first line");  // printed again only once four others came between
        ErrReportSection("Open files", "Yv.dat");
        OsSetAppInfo("Yolvane", 5);
        ErrAssert("1 == 2", "game/thing.cpp", 77);
      },
      testing::ExitedWithCode(1), "Assertion: 1 == 2\ngame/thing.cpp\\(77\\)");

  std::string log = CrashLog();
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  EXPECT_EQ(log.rfind("*--> Crash <--*\r\nAssertion: 1 == 2\r\ngame/thing.cpp(77)\r\nApp: yv\r\n", 0),
            0u);
  ExpectInOrder(log, {"BaseAddr: ", "\r\nProgramId: 1\r\nBuild: 37092\r\nWhen: ",
                      "\r\nFlags: 0x1\r\n\r\n*--> System <--*\r\nName: ", host, "\r\nIpAddr: ",
                      "\r\nProcessors: ", "\r\nOSVersion: ", " bit)\r\n\r\n*--> Thread 0x",
                      "rip=", "*--> Code <--*", "*--> Trace <--*\r\nPc:", "*--> Stack <--*"});
  // The log lines and the extra sections end the report.
  const char tail[] =
      "\r\n*--> Error Logs <--*\r\n(1) first line\r\n(2) second\r\n(1) two lines\r\n\r\n"
      "*--> Open files <--*\r\nYv.dat\r\n";
  ASSERT_GE(log.size(), sizeof(tail) - 1);
  EXPECT_EQ(log.substr(log.size() - (sizeof(tail) - 1)), tail);
  // The trace starts at the assertion's caller, as the registers do.
  std::string rip = Field(log, "rip");
  EXPECT_EQ(Field(log.substr(log.find("*--> Trace")), "Pc:"), "");  // "Pc:" has no "="
  size_t pc = log.find("Pc:", log.find("*--> Trace"));
  ASSERT_NE(pc, std::string::npos);
  EXPECT_EQ(log.substr(pc + 3, 16), rip);
  // Each line of the code dump starts 32 bytes before the instruction.
  size_t code = log.find("*--> Code <--*\r\n");
  unsigned long long ripValue = std::stoull(rip, nullptr, 16);
  unsigned long long row = std::stoull(log.substr(code + 16, 16), nullptr, 16);
  EXPECT_EQ(row, ripValue - 32);
  EXPECT_TRUE(HasRegisterDump(log));
}

// The crash log holds memory contents: it is the user's alone, and a link
// planted in its place is never written through.
TEST_F(ErrDump, CrashLogIsPrivateAndNeverFollowsALink) {
  EXPECT_EXIT(ErrAssert("first", "f.cpp", 1), testing::ExitedWithCode(1), "Assertion: first");
  struct stat st;
  ASSERT_EQ(stat((m_dir + "/Yolvane/Quorlith.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((m_dir + "/Yolvane").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string victim = m_dir + "/victim";
  std::ofstream(victim) << "keep";
  fs::remove(m_dir + "/Yolvane/Quorlith.log");
  fs::create_symlink(victim, m_dir + "/Yolvane/Quorlith.log");
  EXPECT_EXIT(ErrAssert("second", "f.cpp", 2), testing::ExitedWithCode(1),
              "Crash log not written: open\\(.*/Yolvane/Quorlith.log\\): Too many levels of "
              "symbolic links(.|\n)*Assertion: second");
  std::ifstream in(victim);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep");
}

// Without a usable data folder there is no crash log, and it never lands
// in the current folder instead; the report still reaches standard error.
TEST_F(ErrDump, NoUsableDataFolderMeansNoCrashLog) {
  std::ofstream(m_dir + "/file") << "";
  std::string cwd = m_dir + "/cwd";
  fs::create_directory(cwd);
  struct Case {
    std::string dataHome;
    const char *logLine;
  } cases[] = {
      {"/" + std::string(300, 'd'), "\\(2\\) XDG_DATA_HOME: File name too long"},
      {m_dir + "/file/sub", "\\(2\\) mkdir\\(.*/file/sub/Yolvane/\\): Not a directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dataHome);
    EXPECT_EXIT(
        {
          setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
          if (chdir(cwd.c_str()))
            _exit(2);
          LogQueueOpen(0);
          ErrAssert("nowhere", "f.cpp", 3);
        },
        testing::ExitedWithCode(1),
        "Crash log not written: no usable data folder(.|\n)*" + std::string(c.logLine));
    EXPECT_TRUE(fs::is_empty(cwd));
  }
}

TEST_F(ErrDump, SourcePathOfTheReport) {
  EXPECT_EXIT(ErrAssert("x", nullptr, 5), testing::ExitedWithCode(1),
              "Assertion: x\nbase/os/exe/errdump/ederror.cpp\\(5\\)");
  EXPECT_EXIT(ASSERT(getpid() == 0), testing::ExitedWithCode(1),
              "Assertion: getpid\\(\\) == 0\nbase/os/exe/errdump/ederror_test.cpp\\([0-9]+\\)");
}

TEST_F(ErrDump, ReportFillsTheAreaExactly) {
  EXPECT_EXIT(
      {
        std::string big(ERR_REPORT_TEXT_BYTES, 'x');
        ErrReportSection("Big", big.c_str());
        ErrAssert("full", "f.cpp", 1);
      },
      testing::ExitedWithCode(1), "Assertion: full");
  std::string log = CrashLog();
  EXPECT_EQ(log.size(), ERR_REPORT_TEXT_BYTES);
  EXPECT_EQ(log.substr(log.size() - 4), "xxxx");
}

static volatile int s_zero = 0;
static volatile uintptr_t s_readAddress = 0x10, s_writeAddress = 0x18;

static void ReadFault() { (void)*(volatile int *)s_readAddress; }
static void WriteFault() { *(volatile int *)s_writeAddress = 1; }
static void DivideByZero() { s_zero = 7 / s_zero; }
static void IllegalInstruction() { __builtin_trap(); }
static void Abort() { abort(); }

// Under the address and thread sanitizers their own handler reports SIGSEGV,
// SIGBUS and SIGFPE, and the undefined-behaviour one catches a division by
// zero first:
// the cases of those signals run in the plain build only.
TEST_F(ErrDump, FatalSignals) {
  struct Case {
    void (*fault)();
    bool sanitizerHandles;
    const char *lines;
  } cases[] = {
      {ReadFault, true,
       "\r\nException: c0000005 SIGSEGV\r\nMemory at address 00000010 could not be read\r\n"},
      {WriteFault, true,
       "\r\nException: c0000005 SIGSEGV\r\nMemory at address 00000018 could not be written\r\n"},
      {DivideByZero, true, "\r\nException: c0000094 SIGFPE\r\nApp: "},
      {IllegalInstruction, false, "\r\nException: c000001d SIGILL\r\nApp: "},
      {Abort, false, "\r\nException: 40000015 SIGABRT\r\nApp: "},
  };
  for (const Case &c : cases) {
    if ((TEST_ADDRESS_SANITIZER || TEST_THREAD_SANITIZER) && c.sanitizerHandles)
      continue;
    fs::remove(m_dir + "/Yolvane/Quorlith.log");
    EXPECT_EXIT(
        {
          LogQueueOpen(0);
          LogMsg(2, u"before the fault");
          c.fault();
        },
        testing::ExitedWithCode(1), "Exception: ");
    std::string log = CrashLog();
    EXPECT_EQ(log.find("*--> Crash <--*"), 0u);
    EXPECT_TRUE(HasRegisterDump(log)) << log;
    ExpectInOrder(log, {c.lines, "*--> Code <--*\r\n", "*--> Trace <--*\r\nPc:",
                        "*--> Stack <--*\r\n", "*--> Error Logs <--*\r\n(2) before the fault\r\n"});
  }
}

// Leaves the C library's heap locked for good by another thread, as a
// thread stopped inside the heap would: the heap's statistics are printed
// with its lock held, here to a pipe that is already full. The caller's own
// cache of small blocks is emptied first, so that its next allocation of
// any small size must take the lock. Raw system calls only once the lock may
// be held.
static void LockTheHeapForGood() {
  for (size_t bytes = 8; bytes <= 1032; bytes += 16) {
    for (int i = 0; i < 16; ++i) {
      if (!malloc(bytes))
        _exit(3);
    }
  }
  int fds[2];
  if (pipe2(fds, O_NONBLOCK) != 0)
    _exit(3);
  char fill[4096] = {};
  while (write(fds[1], fill, sizeof(fill)) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);
  FILE *full = fdopen(fds[1], "w");
  if (!full)
    _exit(3);
  setvbuf(full, nullptr, _IONBF, 0);
  stderr = full;  // the statistics' stream; the report writes to fd 2 itself
  static std::atomic<pid_t> s_holder{0};
  static pthread_t thread;
  pthread_create(
      &thread, nullptr,
      [](void *) -> void * {
        s_holder = (pid_t)syscall(SYS_gettid);
        malloc_stats();
        return nullptr;
      },
      nullptr);
  // Until the holder waits in its write.
  while (!s_holder.load())
    sched_yield();
  char path[64], state[64];
  snprintf(path, sizeof(path), "/proc/self/task/%d/syscall", (int)s_holder.load());
  for (;;) {
    int fd = open(path, O_RDONLY);
    ssize_t got = fd >= 0 ? read(fd, state, sizeof(state) - 1) : -1;
    if (fd >= 0)
      close(fd);
    if (got > 0) {
      state[got] = 0;
      if (atoi(state) == SYS_write)
        return;
    }
    sched_yield();
  }
}

// glibc raises SIGABRT from inside the heap, its lock held, when it finds
// the heap corrupted: the report must be written without the heap.
TEST_F(ErrDump, FatalSignalWhileTheHeapIsLocked) {
  if (TEST_ADDRESS_SANITIZER || TEST_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers bring their own heap";
  EXPECT_EXIT(
      {
        alarm(30);  // a report that hangs ends here, by SIGALRM
        LogQueueOpen(0);
        LogMsg(2, u"before the fault");
        LockTheHeapForGood();
        abort();
      },
      testing::ExitedWithCode(1), "Exception: 40000015 SIGABRT");
  ExpectInOrder(CrashLog(), {"\r\nException: 40000015 SIGABRT\r\n", "*--> Trace <--*\r\n",
                             "*--> Error Logs <--*\r\n(2) before the fault\r\n"});
}

static volatile int s_never = -1;

[[gnu::noinline]] static int Recurse(volatile char *previous, int depth) {
  volatile char frame[512];
  frame[0] = previous ? previous[0] : 1;
  if (depth == s_never)
    return 0;
  return Recurse(frame, depth + 1) + frame[1];  // not a tail call
}

TEST_F(ErrDump, StackOverflowOnEveryThread) {
  if (TEST_ADDRESS_SANITIZER || TEST_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizers report stack overflows themselves";
  for (bool ownThread : {false, true}) {
    fs::remove(m_dir + "/Yolvane/Quorlith.log");
    EXPECT_EXIT(
        {
          if (!ownThread) {
            Recurse(nullptr, 0);
          } else {
            std::thread worker([] {
              ErrThreadStackAttach();
              Recurse(nullptr, 0);
            });
            worker.join();
          }
        },
        testing::ExitedWithCode(1), "Exception: c00000fd");
    std::string log = CrashLog();
    ExpectInOrder(log, {"\r\nException: c00000fd SIGSEGV\r\n", "*--> Code <--*\r\n",
                        "*--> Trace <--*\r\n", "*--> Stack <--*\r\n"});
    EXPECT_FALSE(HasRegisterDump(log));
    EXPECT_EQ(log.find("Memory at address"), std::string::npos);
  }
}

TEST_F(ErrDump, FormattingRules) {
  ErrReport *report = ErrReportCreate();
  ASSERT_NE(report, nullptr);
  ErrReportPrintf(report, "a\nb\r\nc|%s|", "d\ne");
  ErrReportPrintf(report, "\r");
  ErrReportPrintf(report, "\n");  // the first byte of a call has no carriage return before it
  const unsigned char raw[] = {'o', 'k', 0, 9, 31, 32, 126, 127, 200};
  ErrReportAppendChars(report, raw, sizeof(raw));
  EXPECT_STREQ(ErrReportText(report), "a b\r\nc|d e|\r ok... ~..");

  // The area fills to its last byte, which keeps the terminator.
  std::string big(ERR_REPORT_TEXT_BYTES, 'y');
  ErrReportPrintf(report, "%s", big.c_str());
  EXPECT_EQ(ErrReportLength(report), ERR_REPORT_TEXT_BYTES - 1);
  EXPECT_EQ(strlen(ErrReportText(report)), ERR_REPORT_TEXT_BYTES - 1);
  ErrReportPrintf(report, "more");
  ErrReportAppendChars(report, "z", 1);
  EXPECT_EQ(ErrReportLength(report), ERR_REPORT_TEXT_BYTES - 1);
  ErrReportRelease(report);

  // Appended bytes that do not all fit are left out whole.
  report = ErrReportCreate();
  ErrReportPrintf(report, "%s", big.c_str() + 10);
  std::string ten(11, 'q');
  ErrReportAppendChars(report, ten.data(), 11);
  EXPECT_EQ(ErrReportLength(report), ERR_REPORT_TEXT_BYTES - 10);
  ErrReportAppendChars(report, ten.data(), 9);
  EXPECT_EQ(ErrReportLength(report), ERR_REPORT_TEXT_BYTES - 1);
  ErrReportRelease(report);
}

TEST_F(ErrDump, DumpSkipsUnreadableRows) {
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  char *pages = (char *)mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                             -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  uint32_t *words = (uint32_t *)(pages + page - 32);
  for (uint32_t i = 0; i < 8; ++i)
    words[i] = 0x11111111 * (i + 1);
  ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);

  ErrReport *report = ErrReportCreate();
  // 8 bytes before the protected page: the row at the value itself runs
  // into it, so only the two rows below are dumped.
  ErrReportDumpAround(report, "lbl", (uintptr_t)(pages + page - 8));
  char expect[256];
  snprintf(expect, sizeof(expect),
           "lbl-32 %llX  00000000 00000000 11111111 22222222 \r\n"
           "lbl-16 %llX  33333333 44444444 55555555 66666666 \r\n",
           (unsigned long long)(uintptr_t)(pages + page - 40),
           (unsigned long long)(uintptr_t)(pages + page - 24));
  EXPECT_STREQ(ErrReportText(report), expect);
  ErrReportRelease(report);

  report = ErrReportCreate();
  ErrReportDumpAround(report, "null", 0x10);
  EXPECT_STREQ(ErrReportText(report), "");
  ErrReportRelease(report);
  munmap(pages, 2 * page);
}

static std::atomic<bool> s_sleepersStop{false};
static std::atomic<int> s_sleepersErrnoKept{0};
// Sets errno and looks at it after its section was written: the handler
// must not change what the interrupted code reads.
static uint32_t Sleeper(ThreadRec *) {
  errno = ENOTRECOVERABLE;
  while (!s_sleepersStop.load())
    sched_yield();
  if (errno == ENOTRECOVERABLE)
    ++s_sleepersErrnoKept;
  return 0;
}

// Every listed thread gets its own section in list order, with its stack
// walked by itself; a thread that cannot answer is still named.
TEST_F(ErrDump, DeadlockReportNamesEveryThread) {
  s_sleepersStop = false;
  s_sleepersErrnoKept = 0;
  ExeThread *first = ThreadCreate(Sleeper, nullptr, u"SleeperOne");
  ExeThread *second = ThreadCreate(Sleeper, nullptr, u"SleeperTwo");
  while (!ThreadGetSystemId(first) || !ThreadGetSystemId(second))
    usleep(1000);
  ThreadRec recs[3] = {};
  const char16_t *names[3] = {u"SleeperTwo", u"NotStarted", u"SleeperOne"};
  ExeThread *handles[3] = {second, nullptr, first};
  TList<ThreadRec> list;
  list.SetLinkOffset((int32_t)((char *)&recs[0].link - (char *)&recs[0]));
  for (int i = 0; i < 3; ++i) {
    recs[i].handle = handles[i];
    for (int c = 0; names[i][c]; ++c)
      recs[i].name[c] = names[i][c];
    list.Link(&recs[i], LIST_LINK_BEFORE, nullptr);
  }
  ErrDeadlockReport(&list);
  for (ThreadRec &rec : recs)
    list.Unlink(&rec);
  s_sleepersStop = true;
  ThreadWaitAndClose(first);
  ThreadWaitAndClose(second);
  EXPECT_EQ(s_sleepersErrnoKept.load(), 2);

  std::string log = CrashLog();
  EXPECT_EQ(log.rfind("*--> Crash <--*\r\nCheck Deadlock\r\nApp: ", 0), 0u) << log.substr(0, 200);
  size_t two = log.find("*--> SleeperTwoThread ");
  size_t none = log.find("*--> NotStartedThread 0 <--*\r\nNo answer");
  size_t one = log.find("*--> SleeperOneThread ");
  ASSERT_NE(two, std::string::npos);
  ASSERT_NE(none, std::string::npos);
  ASSERT_NE(one, std::string::npos);
  EXPECT_LT(two, none);
  EXPECT_LT(none, one);
  // The sleepers' own traces: frames of this test program.
  for (size_t at : {two, one}) {
    size_t trace = log.find("*--> Trace <--*\r\nPc:", at);
    EXPECT_NE(trace, std::string::npos);
    EXPECT_LT(trace, log.find("*--> Stack <--*", at));
  }
  EXPECT_EQ(log.find("Error Logs"), std::string::npos);
}
