/*
 * Checks the system queries against independent sources: sysconf for physical memory, and Python's
 * os module for error texts and disk space. Values that shift while the tests run are compared by
 * order or within a tolerance.
 */
#include "base/os/osansi.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/exe/heap.h"
#include "testing/python.h"

TEST(OsAnsi, MemoryStatus) {
  OsMemoryStatus status;
  OsGetMemoryStatus(&status);
  uint64_t physBytes = (uint64_t)sysconf(_SC_PHYS_PAGES) * (uint64_t)sysconf(_SC_PAGESIZE);
  EXPECT_EQ(status.totalPhys, (uint32_t)(physBytes >> 20));
  EXPECT_LE(status.availPhys, status.totalPhys);
  EXPECT_GE(status.totalPageFile, status.totalPhys);
  EXPECT_LE(status.availPageFile, status.totalPageFile);
  EXPECT_GE(status.availPageFile, status.availPhys);
  // Strictly less, because the running test itself occupies address space.
  EXPECT_LT(status.availVirtual, status.totalVirtual);
  EXPECT_LE(status.memoryLoad, 100u);
  // The load drops its fraction and the sizes are whole megabytes, so recomputing it may differ by
  // up to a point.
  EXPECT_NEAR(status.memoryLoad, 100 - (double)status.availPhys * 100 / status.totalPhys, 1.0);

  // A large mapping shows in the available address space.
  void *block = MEM_ALLOC(512u << 20, 0);
  OsMemoryStatus after;
  OsGetMemoryStatus(&after);
  // The block takes 512 MB; asking for a drop of 500 leaves 12 MB for other changes in between.
  EXPECT_LE(after.availVirtual + 500, status.availVirtual);
  MemFree(block);
}

namespace {

// Widens byte by byte, which is right for ASCII text only.
std::u16string Wide(const std::string &s) {
  return std::u16string(s.begin(), s.end());
}

}  // namespace

TEST(OsAnsi, ErrorTextsMatchTheSystemsOnOneLine) {
  std::string input;
  for (int code = 0; code < 140; ++code)
    input += std::to_string(code) + "\n";
  // One code per line goes in and one text per line comes back, so the position in the result is
  // the code.
  std::vector<std::string> expected =
      PythonRun("import os, sys\nfor c in map(int, sys.stdin): print(os.strerror(c))\n", input);
  ASSERT_EQ(expected.size(), 140u);
  for (uint32_t code = 0; code < 140; ++code) {
    char16_t text[256];
    OsGetErrorText(code, 256, text);
    EXPECT_EQ(std::u16string(text), Wide(expected[code])) << code;
    for (const char16_t *p = text; *p; ++p)
      ASSERT_TRUE(*p != u'\r' && *p != u'\n') << code;
  }
  char16_t small[8];
  OsGetErrorText(ENOENT, 8, small);
  // Room for eight characters gives seven and the terminator, cutting "No such file or directory"
  // after "such".
  EXPECT_EQ(std::u16string(small), u"No such");
  // With no room even for the terminator, the assertion ends the process with code 1.
  EXPECT_EXIT(OsGetErrorText(ENOENT, 0, small), testing::ExitedWithCode(1), "chars");
}

TEST(OsAnsi, DiskFreeSpace) {
  std::string dir = testing::TempDir();
  std::vector<std::string> python = PythonRun(
      "import os, sys\ns = os.statvfs(sys.stdin.read())\nprint(min(s.f_bavail, s.f_bfree) * s.f_frsize)\n",
      dir);
  ASSERT_EQ(python.size(), 1u);
  uint64_t expected = std::stoull(python[0]);
  uint64_t free = OsGetDiskFreeSpace(Wide(dir).c_str());
  EXPECT_NE(free, 0u);
  // Other programs write meanwhile.
  EXPECT_LT(free > expected ? free - expected : expected - free, 256ull << 20);
  // Program paths take either slash.
  std::u16string backslashed = Wide(dir);
  for (char16_t &ch : backslashed)
    ch = ch == u'/' ? u'\\' : ch;
  EXPECT_NE(OsGetDiskFreeSpace(backslashed.c_str()), 0u);
  // A missing folder, a drive path and an empty path all have to give 0.
  for (const char16_t *bad : {u"/no/such/folder/here", u"C:\\", u""})
    EXPECT_EQ(OsGetDiskFreeSpace(bad), 0u);
}
