/*
 * Checks the OS services against something other than themselves: the fixed bits of a GUID, the
 * names Python reports for the same machine and user, and file modes read back with stat.
 */
#include "base/os/osinfo.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testing/python.h"

TEST(OsInfo, GuidsAreRandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    uint8_t guid[16];
    ASSERT_TRUE(OsCreateGuid(guid));
    EXPECT_EQ(guid[7] >> 4, 4);
    // The variant is the top two bits, binary 10, so the shift leaves 2.
    EXPECT_EQ(guid[8] >> 6, 2);
    EXPECT_TRUE(seen.insert(std::string((const char *)guid, 16)).second);
  }
}

namespace {

// Widens byte by byte, which matches the real conversion for ASCII text only.
std::u16string Wide(const std::string &s) {
  return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST(OsInfo, ComputerAndUserNames) {
  std::vector<std::string> expected = PythonRun(
      "import os, pwd, socket\n"
      "print(socket.gethostname()[:15])\n"
      "print(pwd.getpwuid(os.geteuid()).pw_name)\n");
  ASSERT_EQ(expected.size(), 2u);
  char16_t name[300];
  OsGetComputerName(300, name);
  EXPECT_EQ(std::u16string(name), Wide(expected[0]));
  OsGetUserName(300, name);
  EXPECT_EQ(std::u16string(name), Wide(expected[1]));
  // Room for two characters and the terminator.
  char16_t shortName[3];
  OsGetUserName(3, shortName);
  EXPECT_EQ(std::u16string(shortName), Wide(expected[1].substr(0, 2)));
}

TEST(OsInfo, FileOpenAccessGivesReadToAllAndWriteToTheOwner) {
  std::string dir = testing::TempDir() + "open-access-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  // Bits are only added: 0400 gains owner write as well as everyone's read, while 0755 keeps its
  // execute bits.
  struct Case {
    mode_t before, after;
  } cases[] = {{0600, 0644}, {0700, 0744}, {0400, 0644}, {0640, 0644}, {0755, 0755}, {0000, 0644}};
  std::string file = dir + "/f";
  for (const Case &c : cases) {
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Sets the exact mode, since the one fopen gives depends on the umask.
    chmod(file.c_str(), c.before);
    std::u16string path = Wide(file);
    for (char16_t &ch : path)
      ch = ch == u'/' ? u'\\' : ch;  // a path in the program's form
    OsFileOpenAccess(path.c_str());
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
    unlink(file.c_str());
  }
  // Directories and missing files are left alone.
  chmod(dir.c_str(), 0700);
  OsFileOpenAccess(Wide(dir).c_str());
  OsFileOpenAccess(Wide(dir + "/missing").c_str());
  struct stat st;
  // A regular file with mode 0700 would have become 0744.
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  rmdir(dir.c_str());
}
