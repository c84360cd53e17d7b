#include "base/os/osmain.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/os/exe/heap.h"
#include "base/os/osmain_internal.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"

namespace fs = std::filesystem;
typedef std::u16string S;

TEST(OsMain, BuildCommandLine) {
  struct Case {
    std::string raw;  // words, each ended by a zero byte
    S expect;
  } cases[] = {
      {std::string("/usr/games/yv\0-exit\0", 20), u"/usr/games/yv -exit"},
      {std::string("yv\0-email\0a b@c.d\0\0", 19), u"yv -email \"a b@c.d\" \"\""},
      {std::string("yv\0tab\there\0-x", 15), u"yv \"tab\there\" -x"},  // last word cut short
      {std::string("y\xc3\xa9\0", 4), u"y\u00e9"},
      {std::string(), u""},
  };
  for (const Case &c : cases) {
    std::string raw = c.raw + '\0';
    char16_t *text = OsBuildCommandLine(raw.data(), c.raw.size());
    EXPECT_EQ(S(text), c.expect);
    MemFree(text);
  }
}

TEST(OsMain, CommandLineOfThisProcess) {
  // The test runner's own words, as the system reports them.
  char raw[8192];
  FILE *f = fopen("/proc/self/cmdline", "rb");
  ASSERT_TRUE(f);
  size_t n = fread(raw, 1, sizeof(raw) - 1, f);
  fclose(f);
  raw[n] = 0;
  char16_t first[1024];
  StrToWide(first, raw, 1024);
  S line = OsGetCommandLine();
  EXPECT_EQ(line.substr(0, S(first).size()), S(first));
}

TEST(OsMain, AppFlags) {
  EXPECT_EQ(OsGetAppFlags(), 0u);
  OsSetAppInfo("Yolvane", 0x20);
  EXPECT_EQ(OsGetAppFlags(), 0x20u);
  OsSetAppInfo(nullptr, 0);
  EXPECT_EQ(OsGetAppFlags(), 0u);
}

// The data folder is set once per process: each case runs in a process of
// its own.
class OsMainDataFolder : public testing::Test {
 protected:
  // A death test runs the case again in a child, which must use the
  // parent's folder: a folder of its own would outlive it.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char *dir = getenv("OSMAIN_TEST_DIR")) {
      m_native = dir;
    } else {
      std::string nameBuffer = testing::TempDir() + "osmain_XXXXXX";
      char *name = nameBuffer.data();
      ASSERT_TRUE(mkdtemp(name));
      m_native = name;
      m_owner = true;
      setenv("OSMAIN_TEST_DIR", name, 1);
    }
    char16_t wide[MAX_PATH];
    ASSERT_TRUE(PathFromNative(wide, m_native.c_str(), MAX_PATH));
    m_wide = wide;
  }
  void TearDown() override {
    if (!m_owner)
      return;
    unsetenv("OSMAIN_TEST_DIR");
    fs::remove_all(m_native);
  }
  std::string m_native;
  S m_wide;
  bool m_owner = false;
};

#define CHECK_OR_EXIT(cond)                                 \
  do {                                                      \
    if (!(cond)) {                                          \
      fprintf(stderr, "failed: %s\n", #cond);               \
      _exit(2);                                             \
    }                                                       \
  } while (0)

static S Wide(const std::string &narrow) {
  char16_t wide[1024];
  StrToWide(wide, narrow.c_str(), 1024);
  return wide;
}

static bool IsPrivateFolder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700;
}

// The next log line, or "" when there is none.
static S NextLogLine(LogQueue *log) {
  unsigned severity;
  const char16_t *line = LogQueueRead(log, &severity);
  return line ? S(line) : S();
}

TEST_F(OsMainDataFolder, FirstReadFallsBackToXdgDataHome) {
  EXPECT_EXIT(
      {
        // Bytes that are not UTF-8 name the same folder on disk.
        setenv("XDG_DATA_HOME", (m_native + "/sh\xe9re").c_str(), 1);
        char16_t folder[MAX_PATH];
        CHECK_OR_EXIT(OsGetDataFolder(MAX_PATH, folder));
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\sh" + char16_t(0xDCE9) + u"re\\Yolvane\\");
        CHECK_OR_EXIT(IsPrivateFolder(m_native + "/sh\xe9re"));
        CHECK_OR_EXIT(IsPrivateFolder(m_native + "/sh\xe9re/Yolvane"));
        CHECK_OR_EXIT(OsSetDataFolder((m_wide + u"\\later").c_str()));
        OsGetDataFolder(MAX_PATH, folder);
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\sh" + char16_t(0xDCE9) + u"re\\Yolvane\\");
        CHECK_OR_EXIT(!fs::exists(m_native + "/later"));
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  // Without XDG_DATA_HOME the home folder's .local/share is used.
  EXPECT_EXIT(
      {
        unsetenv("XDG_DATA_HOME");
        setenv("HOME", m_native.c_str(), 1);
        char16_t folder[MAX_PATH];
        CHECK_OR_EXIT(OsGetDataFolder(MAX_PATH, folder));
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\.local\\share\\Yolvane\\");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(OsMainDataFolder, FirstSetWins) {
  EXPECT_EXIT(
      {
        CHECK_OR_EXIT(chdir(m_native.c_str()) == 0);
        CHECK_OR_EXIT(OsSetDataFolder(u"a\\b"));  // stored full
        CHECK_OR_EXIT(IsPrivateFolder(m_native + "/a"));
        CHECK_OR_EXIT(IsPrivateFolder(m_native + "/a/b"));
        CHECK_OR_EXIT(OsSetDataFolder((m_wide + u"\\c").c_str()));
        char16_t folder[MAX_PATH];
        CHECK_OR_EXIT(OsGetDataFolder(MAX_PATH, folder));
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\a\\b");
        CHECK_OR_EXIT(!fs::exists(m_native + "/c"));
        CHECK_OR_EXIT(!OsGetDataFolder(4, folder));  // cut
        CHECK_OR_EXIT(S(folder) == m_wide.substr(0, 3));
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A folder that cannot serve is logged and refused, and leaves the place
// free for one that can; a data home that cannot make one leaves no folder.
TEST_F(OsMainDataFolder, UnusableFolderIsReported) {
  fs::create_directory(m_native + "/locked");
  chmod((m_native + "/locked").c_str(), 0500);
  EXPECT_EXIT(
      {
        LogQueue *log = LogQueueOpen(0);
        S tooLong = m_wide + u"\\" + S(300, u'x');
        CHECK_OR_EXIT(!OsSetDataFolder(tooLong.c_str()));
        CHECK_OR_EXIT(NextLogLine(log) == u"Data folder: File name too long");
        fclose(fopen((m_native + "/file").c_str(), "w"));
        CHECK_OR_EXIT(!OsSetDataFolder((m_wide + u"\\file\\sub").c_str()));
        CHECK_OR_EXIT(NextLogLine(log) ==
                      u"mkdir(" + Wide(m_native) + u"/file/sub): Not a directory");
        if (geteuid() != 0) {  // root may write anywhere
          CHECK_OR_EXIT(!OsSetDataFolder((m_wide + u"\\locked").c_str()));
          CHECK_OR_EXIT(NextLogLine(log) ==
                        u"access(" + Wide(m_native) + u"/locked): Permission denied");
        }
        char16_t folder[MAX_PATH];
        CHECK_OR_EXIT(OsSetDataFolder((m_wide + u"\\good").c_str()));
        CHECK_OR_EXIT(OsGetDataFolder(MAX_PATH, folder));
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\good");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        LogQueue *log = LogQueueOpen(0);
        setenv("XDG_DATA_HOME", ("/" + std::string(300, 'd')).c_str(), 1);
        char16_t folder[MAX_PATH] = u"untouched";
        CHECK_OR_EXIT(!OsGetDataFolder(MAX_PATH, folder));
        CHECK_OR_EXIT(folder[0] == 0);
        CHECK_OR_EXIT(NextLogLine(log) == u"XDG_DATA_HOME: File name too long");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  chmod((m_native + "/locked").c_str(), 0700);
}

#if defined(__x86_64__) || defined(__i386__)
// x87 additions of 1 and 2^-30: rounded away at single precision only.
static bool SumKeepsSmallPart() {
  volatile long double one = 1.0L, small = 1.0L / (1u << 30);
  volatile long double sum = one + small;
  return sum != one;
}

static uint16_t ControlWord() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

TEST(OsMain, FpuPrecision) {
  uint16_t start = ControlWord();
  ASSERT_EQ(OsFpuGetPrecision(), start & 0x300);
  uint16_t saved = OsFpuGetPrecision();

  EXPECT_EQ(OsFpuSetPrecision(0), saved);
  EXPECT_EQ(OsFpuGetPrecision(), 0);
  EXPECT_FALSE(SumKeepsSmallPart());
  // Only bits 8 and 9 of the word changed.
  EXPECT_EQ(ControlWord(), start & ~0x300);
  // Asking for the current precision changes nothing.
  EXPECT_EQ(OsFpuSetPrecision(0), 0);
  EXPECT_EQ(ControlWord(), start & ~0x300);
  // Other bits of the argument are not loaded.
  EXPECT_EQ(OsFpuSetPrecision(0xFFFF), 0);
  EXPECT_EQ(ControlWord(), start | 0x300);
  EXPECT_TRUE(SumKeepsSmallPart());

  EXPECT_EQ(OsFpuSetPrecision(saved), 0x300);
  EXPECT_EQ(ControlWord(), start);
}
#endif
