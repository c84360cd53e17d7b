#include "base/os/osreplace.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/files.h"

static std::set<std::string> Names(const std::string &folder) {
  std::set<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *entry = readdir(dir))
      if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
        names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

static uint32_t Mode(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) ? 0 : (uint32_t)(st.st_mode & 07777);
}

// The file gets exactly the asked permissions, new or replacing one with
// others, whatever the umask lets through.
TEST(OsReplaceFile, GivesTheFileTheAskedPermissions) {
  struct Case {
    bool existing;
    uint32_t mode;
    mode_t umask;
  } cases[] = {
      {false, OS_REPLACE_PRIVATE, 0},    {true, OS_REPLACE_PRIVATE, 0},
      {false, OS_REPLACE_PROGRAM, 077},  {true, OS_REPLACE_PROGRAM, 022},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.existing << " " << std::oct << c.mode);
    ScratchFolder folder;
    if (c.existing)
      folder.Write("f", std::string("old content"), 0666);
    mode_t old = umask(c.umask);
    bool ok = OsReplaceFile(folder.Path("f").c_str(), "new", 3, c.mode);
    umask(old);
    EXPECT_TRUE(ok);
    EXPECT_EQ(folder.Read<std::string>("f"), "new");
    EXPECT_EQ(Mode(folder.Native("f")), c.mode);
    EXPECT_EQ(Names(folder.Native()), std::set<std::string>{"f"});
  }
}

// A link planted at the path is replaced; what it points at is not written.
TEST(OsReplaceFile, ReplacesALinkWithoutWritingThroughIt) {
  ScratchFolder folder;
  folder.Write("elsewhere", std::string("keep me"), 0644);
  ASSERT_EQ(symlink(folder.Native("elsewhere").c_str(), folder.Native("f").c_str()), 0);
  EXPECT_TRUE(OsReplaceFile(folder.Path("f").c_str(), "mine", 4, OS_REPLACE_PRIVATE));
  EXPECT_EQ(folder.Read<std::string>("elsewhere"), "keep me");
  struct stat st;
  ASSERT_EQ(lstat(folder.Native("f").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(folder.Read<std::string>("f"), "mine");
}

// A write that fails part-way (here: the size limit, as a full disk would)
// is reported, and leaves the old content and nothing beside it.
TEST(OsReplaceFile, FailedWriteKeepsTheOldContent) {
  ScratchFolder folder;
  folder.Write("f", std::string("old content"), 0600);
  std::string big(1 << 20, 'n');
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  errno = 0;
  bool ok = OsReplaceFile(folder.Path("f").c_str(), big.data(), (uint32_t)big.size(),
                          OS_REPLACE_PRIVATE);
  int error = errno;
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(folder.Read<std::string>("f"), "old content");
  EXPECT_EQ(Names(folder.Native()), std::set<std::string>{"f"});

  // A folder that is not there.
  EXPECT_FALSE(OsReplaceFile(folder.Path("missing/f").c_str(), "x", 1, OS_REPLACE_PRIVATE));
  EXPECT_EQ(errno, ENOENT);
}
