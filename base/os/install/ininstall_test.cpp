/*
 * Installs a small real program into a scratch home, checks the files, desktop entries and key
 * values that result, and then checks that uninstalling takes them away again. The fixture steers
 * the installer through the HOME and XDG environment variables, so these have to be set before
 * InstallRun. By default the machine-wide folders cannot be written and the installation falls to
 * the current user; Machine(true) switches a test to the all-users case. InstallInitialize happens
 * once per process, while the scratch home is new for each fixture test. The last test starts a
 * program directly and needs no installation.
 */
#include "base/os/install/ininstall.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/os/install/inansi.h"
#include "base/os/install/infolder.h"
#include "base/os/osreg.h"
#include "base/os/ospath.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "testing/files.h"

// The order is that of the INSTR_ indexes, so INSTR_UNINSTALLED (14) finds the last text. Static
// storage keeps the pointers valid for the process, as InstallInitialize requires.
static const char *const STRINGS[INSTALL_STRING_COUNT] = {
    "Yolvane", "&Location", "&Folders", "Select installation folder", "Invalid folder name",
    "Error: unable to create folder.", "OK", "Cancel", "C:\\Program Files", "Yolvane Web Site",
    "Yolvane Support Web Site", "https://www.example.com/", "https://www.example.com/support/support.html",
    "no space %u %u", "Uninstall Successful"};

// A scratch home with every folder the installer writes; the machine-wide
// folders sit below a file, so that nobody may write them, unless asked.
class Installer : public testing::Test {
protected:
  void SetUp() override {
    // SetUp runs before each fixture test, but a second InstallInitialize in one process is an
    // assertion failure, so the flag has to outlive the fixture object.
    static bool s_initialized;
    if (!s_initialized) {
      uint8_t guid[16] = {1, 2, 3};
      InstallInitialize(STRINGS, guid);
      s_initialized = true;
    }
    // A regular file cannot have children, so creating anything below "blocked" fails even for
    // root. Permission bits alone would not stop a root user.
    m_home.Write("blocked", std::string("file"));
    setenv("HOME", m_home.Native().c_str(), 1);
    setenv("XDG_DATA_HOME", m_home.Native("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", m_home.Native("config").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", m_home.Native("Desktop").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", m_home.Native("docs").c_str(), 1);
    Machine(false);
    // InstallRun starts what it installed, so the bytes must be a real executable; this one ends
    // at once and has no side effects.
    std::ifstream f("/bin/true", std::ios::binary);
    m_program.assign(std::istreambuf_iterator<char>(f), {});
    PathFromNative(m_path, m_home.Native("games/Yolvane/yv").c_str(), MAX_PATH);
  }
  // Only the environment changes here, no folder is made. A test that wants the all-users case
  // calls it again after SetUp and before InstallRun.
  void Machine(bool writable) {
    std::string base = m_home.Native(writable ? "machine" : "blocked");
    setenv("XDG_CONFIG_DIRS", (base + "/etc").c_str(), 1);
    setenv("XDG_DATA_DIRS", (base + "/share").c_str(), 1);
  }
  std::string Product() const {
    char utf8[256];
    StrToUtf8(utf8, ProductGetName(), sizeof(utf8));
    return utf8;
  }
  // Reads one root on its own, where InstallGetPath would try the current user and then the local
  // machine. That lets a test tell which root was written; a missing key or value is expected to
  // read as the empty string.
  static std::u16string Value(HKEY root, const char16_t *name) {
    char16_t key[MAX_PATH], value[MAX_PATH];
    StrPrintf(key, MAX_PATH, u"Software\\Quorlith\\%s", ProductGetName());
    HKEY k = OsRegOpenKey(root, key, KEY_READ);
    OsRegReadString(k, name, MAX_PATH, value);
    OsRegClose(k);
    return value;
  }

  ScratchFolder m_home;
  std::vector<char> m_program;
  char16_t m_path[MAX_PATH];
};

TEST_F(Installer, CurrentUserInstallIsAppliedAndUndone) {
  ASSERT_TRUE(InstallRun(m_program.data(), (uint32_t)m_program.size(), m_path, false));
  std::string product = Product();
  std::string menu = "data/applications/" + product + "/";
  EXPECT_EQ(m_home.Read("games/Yolvane/yv").size(), m_program.size());
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Path"), m_path);
  // The local-machine key lies below the "blocked" file, so the installation may leave nothing
  // there.
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Path"), u"");
  std::string entry = m_home.Read<std::string>((menu + product + ".desktop").c_str());
  EXPECT_NE(entry.find("Type=Application\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\"" + m_home.Native("games/Yolvane/yv") + "\"\n"), std::string::npos)
      << entry;
  EXPECT_EQ(m_home.Read<std::string>((menu + "Yolvane Support Web Site.desktop").c_str()),
            "[Desktop Entry]\nType=Link\nName=Yolvane Support Web Site\n"
            "URL=https://www.example.com/support/support.html\n");
  EXPECT_TRUE(m_home.Exists((menu + "Yolvane Web Site.desktop").c_str()));
  EXPECT_TRUE(m_home.Exists(("Desktop/" + product + ".desktop").c_str()));
  // The folder dialog now proposes the installation's folder.
  char16_t folder[MAX_PATH], expected[MAX_PATH];
  // The expected folder is m_path without its file name, that is games/Yolvane in the scratch
  // home.
  InstallGetDefaultFolder(MAX_PATH, folder);
  PathRemoveFileName(expected, m_path, MAX_PATH);
  EXPECT_EQ(std::u16string(folder), expected);

  // Settings written later go where the installation is recorded.
  EXPECT_EQ(InstallGetTerritory(), -1);
  InstallSetTerritory(3);
  InstallSetChapter(3);
  EXPECT_EQ(InstallGetTerritory(), 3);
  // The chapter number is part of the value's name and the data is "1", so chapter 3 is stored as
  // "Chapter 3".
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Chapter 3"), u"1");
  char16_t data[MAX_PATH];
  InstallGetUserDataPath(data, MAX_PATH);
  char16_t docs[MAX_PATH];
  PathFromNative(docs, m_home.Native("docs/Yolvane").c_str(), MAX_PATH);
  EXPECT_EQ(std::u16string(data), docs);

  EXPECT_TRUE(m_home.Exists("games/Yolvane/yv.tmp"));  // the copy that was started
  // A file the installer did not create: the program folder must go with its contents, not only
  // when it is empty.
  m_home.Write("games/Yolvane/run.log", std::string("log"));
  InstallUninstall();
  EXPECT_FALSE(m_home.Exists("games/Yolvane"));
  EXPECT_FALSE(m_home.Exists((menu + product + ".desktop").c_str()));
  EXPECT_FALSE(m_home.Exists((menu + "Yolvane Web Site.desktop").c_str()));
  EXPECT_FALSE(m_home.Exists(("Desktop/" + product + ".desktop").c_str()));
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Path"), u"");
  char16_t path[MAX_PATH];
  // path starts uninitialized, so the check below also shows that InstallGetPath terminates the
  // result when nothing is installed.
  InstallGetPath(MAX_PATH, path);
  EXPECT_EQ(path[0], 0);
}

// Installing over an earlier installation: entries are replaced whole (a
// name linked elsewhere keeps its old text), and the temporary copies that
// a killed install or patch left beside the program and the entries go,
// while one a running process may still be writing stays.
TEST_F(Installer, ReinstallReplacesWholeAndClearsKilledCopies) {
  std::string product = Product();
  std::string entry = "Desktop/" + product + ".desktop";
  // Parents come first, because mkdir makes a single level.
  for (const char *folder : {"Desktop", "games", "games/Yolvane"})
    ASSERT_EQ(mkdir(m_home.Native(folder).c_str(), 0755), 0) << folder;
  m_home.Write(entry.c_str(), std::string("old"));
  // The hard link gives the old entry's data a second name. Writing into the existing file would
  // change "kept" too; putting a new file in its place leaves "kept" at "old".
  ASSERT_EQ(link(m_home.Native(entry.c_str()).c_str(), m_home.Native("kept").c_str()), 0);
  std::string own = std::to_string(getpid());
  // No process has an id above the system's largest.
  const std::string stale[] = {"games/Yolvane/.yv.999999999-0.new",
                               "games/Yolvane/.yv." + own + "-3.new",
                               "Desktop/." + product + ".desktop.999999999-1.new"};
  // Three reasons to stay: process 1 is running, "x" is not a number, and ".other" belongs to a
  // different file. Only the first is a copy that may still be in use.
  const std::string live[] = {"games/Yolvane/.yv.1-0.new", "games/Yolvane/.yv.999999999-x.new",
                              "games/Yolvane/.other.999999999-0.new"};
  for (const std::string &name : stale)
    m_home.Write(name.c_str(), std::string("cut"));
  for (const std::string &name : live)
    m_home.Write(name.c_str(), std::string("cut"));

  ASSERT_TRUE(InstallRun(m_program.data(), (uint32_t)m_program.size(), m_path, false));
  EXPECT_EQ(m_home.Read<std::string>("kept"), "old");
  EXPECT_NE(m_home.Read<std::string>(entry.c_str()).find("Type=Application\n"), std::string::npos);
  for (const std::string &name : stale)
    EXPECT_FALSE(m_home.Exists(name.c_str())) << name;
  for (const std::string &name : live)
    EXPECT_TRUE(m_home.Exists(name.c_str())) << name;
  InstallUninstall();
}

// With write access to the machine's folders, every all-users copy is made
// and none of the current user's.
TEST_F(Installer, AllUsersInstallMakesNoUserCopies) {
  // Has to come before InstallRun, since SetUp has pointed the machine folders below the blocked
  // file.
  Machine(true);
  ASSERT_TRUE(InstallRun(m_program.data(), (uint32_t)m_program.size(), m_path, false));
  std::string product = Product();
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Path"), m_path);
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Path"), u"");
  EXPECT_TRUE(m_home.Exists(("machine/share/applications/" + product + "/" + product + ".desktop").c_str()));
  EXPECT_FALSE(m_home.Exists(("data/applications/" + product).c_str()));
  EXPECT_FALSE(m_home.Exists(("Desktop/" + product + ".desktop").c_str()));
  // The program is recorded under the local machine alone, so the chapter has to follow it there
  // and leave the current user's key untouched.
  InstallSetChapter(2);
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Chapter 2"), u"1");
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Chapter 2"), u"");
  InstallUninstall();
  EXPECT_FALSE(m_home.Exists(
      ("machine/share/applications/" + product + "/" + product + ".desktop").c_str()));
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, u"Path"), u"");
}

// A program folder that cannot be made stops the installation before
// anything is recorded.
TEST_F(Installer, FailureStopsAndRecordsNothing) {
  // The program's parent folder would lie below a regular file, so it cannot be created and the
  // later actions must leave no trace.
  PathFromNative(m_path, m_home.Native("blocked/games/yv").c_str(), MAX_PATH);
  EXPECT_FALSE(InstallRun(m_program.data(), (uint32_t)m_program.size(), m_path, false));
  EXPECT_EQ(Value(HKEY_CURRENT_USER, u"Path"), u"");
  EXPECT_FALSE(m_home.Exists("data/applications/Yolvane"));
  EXPECT_FALSE(m_home.Exists("Desktop/Yolvane.desktop"));
}

TEST_F(Installer, StringsAndPreconditions) {
  EXPECT_STREQ(InStrGet(INSTR_UNINSTALLED), "Uninstall Successful");
  char16_t wide[8];
  InStrGetWide(INSTR_SELECT_FOLDER, 8, wide);
  // Eight characters include the terminator, so seven remain: "Select" and the space after it.
  EXPECT_EQ(std::u16string(wide), u"Select ");
  // 15 is the first index past the table (0 to 14). The expected text is a regular expression,
  // hence the escaped parentheses.
  EXPECT_DEATH(InStrGet(15), "index < arrsize\\(s_installStrings\\)");
  uint8_t guid[16] = {};
  // SetUp has already initialized the installer, so this is the second call. The death test runs
  // it in a child process, which leaves this one going.
  EXPECT_DEATH(InstallInitialize(STRINGS, guid), "!s_registryFolder\\[0\\]");
}

TEST(InShellExecute, StartsProgramsWithoutAShell) {
  ScratchFolder folder;
  std::string marker = folder.Native("made by touch");
  char16_t path[MAX_PATH];
  StrFromUtf8(path, marker.c_str(), MAX_PATH);  // words are passed as they are
  // The marker's name contains spaces; the quotes keep it one argument. Without them touch would
  // get several names and the marker would not appear.
  std::u16string params = u"\"" + std::u16string(path) + u"\"";
  InShellExecuteInfo touch = {SEE_MASK_UNICODE, u"open", u"/usr/bin/touch", params.c_str(),
                              nullptr, 1};
  EXPECT_TRUE(InShellExecuteEx(&touch));
  // The program runs on its own after the call returns, so the file is waited for instead of being
  // checked once.
  EXPECT_TRUE(WaitUntil([&] { return access(marker.c_str(), F_OK) == 0; }));
  // The same program that just started is refused under the "runas" verb, so the verb alone makes
  // the difference.
  InShellExecuteInfo runas = touch;
  runas.lpVerb = u"runas";
  EXPECT_FALSE(InShellExecuteEx(&runas));
  InShellExecuteInfo narrow = touch;
  // Without SEE_MASK_UNICODE the call is an assertion failure, not a false result.
  narrow.fMask = 0;
  EXPECT_DEATH(InShellExecuteEx(&narrow), "SEE_MASK_UNICODE");
}
