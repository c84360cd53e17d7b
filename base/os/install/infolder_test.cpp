/*
 * Runs the folder probe, the check and the dialog against real directories in a scratch folder,
 * with a headless window system and a fixed amount of free space. The fixture sets this up before
 * a test and takes the free-space fake and the installer hooks out after it, so that one test does
 * not affect the next. The dialog test feeds its input through the dialog hook, because
 * InstallChooseFolder does not return until the dialog has ended.
 */
#include "base/os/install/infolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os/install/infolder_internal.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"
#include "testing/files.h"

namespace {

std::u16string U16(const std::string &s) {
  char16_t buf[1024];
  UtfToUtf16(buf, s.c_str(), 1024);
  return buf;
}

// As the system writes the path.
std::string U8(const char16_t *s) {
  char buf[1024];
  // A failed conversion gives a text that equals no expected path, so the comparison fails
  // visibly.
  if (!PathToNative(buf, s, sizeof(buf)))
    return "<bad path>";
  return buf;
}

bool IsDir(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Read by FakeFree at each call, so a test can change it after SetUp has installed the fake.
uint64_t g_freeBytes;
uint64_t FakeFree(const char16_t *) {
  return g_freeBytes;
}

class InstallFolderTest : public testing::Test {
protected:
  void SetUp() override {
    WinShutdown();
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    g_freeBytes = 10000ull * 1000000;
    InstallFolderSetFreeSpaceProc(FakeFree);
  }
  void TearDown() override {
    InstallFolderSetFreeSpaceProc(nullptr);
    // Takes out the Installed hook that DefaultFolder sets, so that no later test is offered its
    // folder.
    InstallFolderSetHooks(nullptr);
    WinShutdown();
  }
  ScratchFolder m_scratch;
};

TEST_F(InstallFolderTest, ProbeCreatesTheFolderAndReportsWhatItMade) {
  std::string root = m_scratch.Native();
  std::u16string path = U16(root + "/a/b/c");
  char16_t buf[MAX_PATH], created[MAX_PATH];
  // The probe writes the full path back into its argument, so it works on a copy that is refreshed
  // from path for the second call.
  StrCopy(buf, path.c_str(), MAX_PATH);
  EXPECT_EQ(InstallProbeFolder(MAX_PATH, buf, created), 0u);
  EXPECT_TRUE(IsDir(root + "/a/b/c"));
  EXPECT_FALSE(access((root + "/a/b/c/_temp$.dat").c_str(), F_OK) == 0);  // gone again
  // a, b and c were all missing; the topmost one marks how far up a cleanup has to go.
  EXPECT_EQ(U8(created), root + "/a");

  // Nothing to create the second time.
  StrCopy(buf, path.c_str(), MAX_PATH);
  EXPECT_EQ(InstallProbeFolder(MAX_PATH, buf, created), 0u);
  EXPECT_EQ(created[0], 0);

  buf[0] = 0;
  EXPECT_EQ(InstallProbeFolder(MAX_PATH, buf, created), 3u);
}

TEST_F(InstallFolderTest, CheckLeavesNoFolderBehind) {
  std::string root = m_scratch.Native();
  ASSERT_EQ(mkdir((root + "/empty").c_str(), 0755), 0);
  char message[1024];
  EXPECT_FALSE(InstallFolderProblem(U16(root + "/empty/x/y").c_str(), message, sizeof(message)));
  EXPECT_FALSE(IsDir(root + "/empty/x"));
  EXPECT_TRUE(IsDir(root + "/empty"));  // it was there before: kept, though empty
  EXPECT_TRUE(InstallCheckFolder(0, MAX_PATH, U16(root + "/empty/x").c_str()));
  EXPECT_FALSE(IsDir(root + "/empty/x"));
}

TEST_F(InstallFolderTest, ProblemsAndTheirMessages) {
  std::string root = m_scratch.Native();
  FILE *f = fopen((root + "/file").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // Mode 0500 lets the owner list the folder but create nothing in it.
  ASSERT_EQ(mkdir((root + "/locked").c_str(), 0500), 0);

  struct Case {
    std::string path;
    uint64_t freeBytes;
    // Only the start of the message is compared; whatever follows it is left open.
    const char *prefix;
  };
  // 3,599,999,999 bytes is one short of the 3600 * 1,000,000 needed. The message shows whole
  // megabytes rounded down, hence 3599.
  std::vector<Case> cases = {
      {root + "/file/sub", 10000ull * 1000000, "Invalid folder name "},
      {"", 10000ull * 1000000, "Invalid folder name "},
      {root + "/ok", 3599999999ull,
       "The location you've chosen to install Yolvane is on a disk that doesn't have enough "
       "free space.\n    Required:  3600 MB\n    Available: 3599 MB\n"},
  };
  if (geteuid() != 0)  // the superuser writes anywhere
    cases.push_back({root + "/locked/sub", 10000ull * 1000000, "Error: unable to create folder. "});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    g_freeBytes = c.freeBytes;
    char message[1024];
    EXPECT_TRUE(InstallFolderProblem(U16(c.path).c_str(), message, sizeof(message)));
    EXPECT_EQ(std::string(message).substr(0, strlen(c.prefix)), c.prefix);
    EXPECT_FALSE(InstallCheckFolder(0, MAX_PATH, U16(c.path).c_str()));
  }
  EXPECT_FALSE(IsDir(root + "/ok"));
  // Exactly the required room is enough: the limit itself passes.
  g_freeBytes = 3600ull * 1000000;
  EXPECT_TRUE(InstallCheckFolder(0, MAX_PATH, U16(root + "/ok").c_str()));
  chmod((root + "/locked").c_str(), 0700);
}

bool Installed(uint32_t chars, char16_t *dst) {
  UtfToUtf16(dst, "/opt/games/Yolvane/Yv.exe", chars);
  return true;
}

TEST_F(InstallFolderTest, DefaultFolder) {
  char16_t folder[MAX_PATH];
  // The program itself (not a setup program) proposes its own folder.
  InstallGetDefaultFolder(MAX_PATH, folder);
  char16_t programDir[MAX_PATH];
  PathGetProgramDir(programDir, MAX_PATH);
  EXPECT_EQ(U8(folder), U8(programDir));

  // A recorded installation wins.
  InstallFolderHooks hooks = {nullptr, Installed};
  InstallFolderSetHooks(&hooks);
  InstallGetDefaultFolder(MAX_PATH, folder);
  // Only Yv.exe is cut off; the slash before it stays.
  EXPECT_EQ(U8(folder), "/opt/games/Yolvane/");
}

// ---- The dialog -------------------------------------------------------------

std::vector<WinMessage> g_script;

// Only queues the script, for the dialog's own message loop to handle. g_script is a global
// because the hook is a plain function pointer and carries no data.
void Play(WinWindow dialog) {
  for (const WinMessage &m : g_script)
    WinPostMessage(dialog, m.message, m.wParam, m.lParam);
}

// lParam follows the system's layout: repeat count 1 in the low word, scan code from bit 16. The
// window is 0 because Play posts to the dialog it is given.
WinMessage KeyDown(uint32_t vk) {
  return WinMessage{0, WM_KEYDOWN, vk, (WinLParam)(1 | WinVirtualKeyToScan(vk) << 16)};
}

TEST_F(InstallFolderTest, DialogEditsConfirmsAndCancels) {
  std::string root = m_scratch.Native();
  ASSERT_EQ(mkdir((root + "/games").c_str(), 0755), 0);
  InstallFolderSetDialogHook(Play);
  struct Case {
    const char *name;
    std::vector<WinMessage> script;
    bool ok;
    std::string path;
  };
  // Each case starts from root/a. In the first, x and y are appended, Backspace takes the y away
  // and Return confirms root/ax. The last depends on the dialog's layout: the point 40, 102 must
  // lie on the first folder in the list.
  const Case cases[] = {
      {"typed", {{0, WM_CHAR, 'x', 1}, {0, WM_CHAR, 'y', 1}, KeyDown(VK_BACK), KeyDown(VK_RETURN)},
       true, root + "/ax"},
      {"cancelled", {{0, WM_CHAR, 'x', 1}, KeyDown(VK_ESCAPE)}, false, root + "/a"},
      {"closed", {{0, WM_CLOSE, 0, 0}}, false, root + "/a"},
      // A double click on the first folder opens it and proposes the
      // product's folder inside it.
      {"picked", {{0, WM_LBUTTONDBLCLK, MK_LBUTTON, WinMakeLParam(40, 102)}, KeyDown(VK_RETURN)},
       true, root + "/games/Yolvane"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_script = c.script;
    char16_t path[MAX_PATH];
    StrCopy(path, U16(root + "/a").c_str(), MAX_PATH);
    EXPECT_EQ(InstallChooseFolder(MAX_PATH, path), c.ok);
    EXPECT_EQ(U8(path), c.path);
  }
  EXPECT_FALSE(IsDir(root + "/ax"));  // checked, and left as it was
  // TearDown does not reset this hook, so the test does it itself.
  InstallFolderSetDialogHook(nullptr);
}

}  // namespace
