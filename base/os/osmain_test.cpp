#include "base/os/osmain.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/os/exe/heap.h"
#include "base/os/osmain_internal.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"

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
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string nameBuffer = testing::TempDir() + "osmain_XXXXXX";
    char *name = nameBuffer.data();
    ASSERT_TRUE(mkdtemp(name));
    m_native = name;
    char16_t wide[MAX_PATH];
    ASSERT_TRUE(PathFromNative(wide, name, MAX_PATH));
    m_wide = wide;
  }
  void TearDown() override { fs::remove_all(m_native); }
  std::string m_native;
  S m_wide;
};

#define CHECK_OR_EXIT(cond)                                 \
  do {                                                      \
    if (!(cond)) {                                          \
      fprintf(stderr, "failed: %s\n", #cond);               \
      _exit(2);                                             \
    }                                                       \
  } while (0)

TEST_F(OsMainDataFolder, FirstReadFallsBackToXdgDataHome) {
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", (m_native + "/share").c_str(), 1);
        char16_t folder[MAX_PATH];
        OsGetDataFolder(MAX_PATH, folder);
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\share\\Yolvane\\");
        CHECK_OR_EXIT(fs::is_directory(m_native + "/share/Yolvane"));
        OsSetDataFolder((m_wide + u"\\later").c_str());
        OsGetDataFolder(MAX_PATH, folder);
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\share\\Yolvane\\");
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
        OsGetDataFolder(MAX_PATH, folder);
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\.local\\share\\Yolvane\\");
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(OsMainDataFolder, FirstSetWins) {
  EXPECT_EXIT(
      {
        OsSetDataFolder((m_wide + u"\\a\\b").c_str());
        CHECK_OR_EXIT(fs::is_directory(m_native + "/a/b"));
        OsSetDataFolder((m_wide + u"\\c").c_str());
        char16_t folder[MAX_PATH];
        OsGetDataFolder(MAX_PATH, folder);
        CHECK_OR_EXIT(S(folder) == m_wide + u"\\a\\b");
        CHECK_OR_EXIT(!fs::exists(m_native + "/c"));
        OsGetDataFolder(4, folder);
        CHECK_OR_EXIT(S(folder) == m_wide.substr(0, 3));
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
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
