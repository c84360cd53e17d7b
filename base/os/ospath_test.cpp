/*
 * Tests the path functions from two sides: they are given program paths (UTF-16 with backslashes),
 * while the same files are prepared and inspected through native byte paths with std::filesystem
 * and POSIX calls. The fixture gives a test its own temporary folder and keeps the name in both
 * forms, so either side can address one file. Rows of a case table may share that folder and run
 * in order, so an earlier row can set up a later one. Environment changes last for a scope, and
 * calls that end the process run in a child.
 */
#include "base/os/ospath.h"

#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/os/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"

namespace fs = std::filesystem;
typedef std::u16string S;

// Builds expected values with StrToWide and a plain slash swap, not with PathFromNative, so that
// function is not checked against itself. The buffer takes 1024 units with the terminator, which
// limits this to short paths.
static S Wide(const std::string &native) {
  char16_t w[1024];
  StrToWide(w, native.c_str(), 1024);
  for (char16_t *p = w; *p; ++p)
    if (*p == u'/')
      *p = u'\\';
  return w;
}

// Leaves backslashes as they are: it serves failure messages and the comparison of a log line,
// whose native path has forward slashes already.
static std::string Narrow(const S &wide) {
  char n[1024];
  StrToAnsi(n, wide.c_str(), sizeof(n));
  return n;
}

// A fresh folder, removed with its content at the end of the test.
class OsPathDir : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the name has to sit in a writable buffer.
    std::string nameBuffer = testing::TempDir() + "ospath_XXXXXX";
    char *name = nameBuffer.data();
    ASSERT_TRUE(mkdtemp(name));
    m_native = name;
    m_wide = Wide(m_native);
  }
  void TearDown() override { fs::remove_all(m_native); }
  // The folders in rel must exist already, since an ofstream creates just the file. The stream is
  // a temporary, so the content is flushed and closed when the statement ends and its size can be
  // read straight after.
  void MakeFile(const std::string &rel, const std::string &content = "") {
    std::ofstream(m_native + "/" + rel) << content;
  }
  std::string m_native;
  S m_wide;  // program form, no trailing slash
};

// Restores an environment variable at the end of a scope.
class EnvScope {
 public:
  // A null value unsets the variable for the scope. Scopes on one variable may nest or follow each
  // other, as the destructor puts back what this constructor found.
  EnvScope(const char *name, const char *value) : m_name(name) {
    // The old value is copied into m_old because setenv and unsetenv may invalidate the pointer
    // getenv returned.
    const char *old = getenv(name);
    m_had = old != nullptr;
    if (old)
      m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  // Kept as a pointer, not copied, so the name must outlive the scope; string literals do.
  const char *m_name;
  // Tells a variable that was unset from one that was set to an empty string, which m_old alone
  // cannot.
  bool m_had;
  std::string m_old;
};

TEST(OsPath, NativeForm) {
  struct Case {
    S path;
    const char *native;  // null: refused
  } cases[] = {
      {u"\\home\\u\\f.txt", "/home/u/f.txt"},
      {u"rel/dir\\x", "rel/dir/x"},
      {u"\\d\u00e9j\u00e0\\\U0001F600", "/d\xc3\xa9j\xc3\xa0/\xf0\x9f\x98\x80"},
      {u"C:\\x", nullptr},
      {u"c:x", nullptr},
      {u"\\\\srv\\share\\x", nullptr},
  };
  // Drive letters and the double backslash of a share have no native form, so those rows expect a
  // refusal in place of a converted name.
  for (const Case &c : cases) {
    char native[NATIVE_PATH_BYTES];
    EXPECT_EQ(PathToNative(native, c.path.c_str(), sizeof(native)), c.native != nullptr);
    if (!c.native)
      continue;
    EXPECT_STREQ(native, c.native);
    char16_t back[MAX_PATH];
    ASSERT_TRUE(PathFromNative(back, native, MAX_PATH));
    // A path with a forward slash cannot come back as it was: rel/dir\x becomes rel/dir/x and
    // returns as rel\dir\x. Such a row is compared with the native form turned to backslashes.
    EXPECT_EQ(S(back), c.path.find(u'/') == S::npos ? c.path : Wide(c.native));
  }
  // Neither direction accepts a cut result.
  char small[6];
  // The limit counts the terminator: five bytes and a zero fill the six exactly.
  EXPECT_TRUE(PathToNative(small, u"\\abcd", 6));
  EXPECT_TRUE(PathToNative(small, u"\\ab\u00e9", 6));   // 5 bytes and the terminator
  // Here the bytes are 1 + 3 + 2 = 6, as the accented letter takes two, and the terminator would
  // be the seventh.
  EXPECT_FALSE(PathToNative(small, u"\\abc\u00e9", 6));
  char16_t wsmall[4];
  // Four characters need five units. The refusal must also leave an empty string, not the part
  // that fitted.
  EXPECT_FALSE(PathFromNative(wsmall, "/abc", 4));
  EXPECT_EQ(wsmall[0], 0);
}


// System names are bytes: whatever is not UTF-8 must come back byte for
// byte, and valid UTF-8 must still read as the characters it encodes.
TEST(OsPath, NativeBytesRoundTrip) {
  // A byte that is not part of valid UTF-8 becomes the single unit 0xDC00 plus the byte, so E9
  // reads as DCE9 and converts back to E9. Valid sequences beside it are still decoded, as the
  // last row shows.
  struct Case {
    std::string native;
    S path;  // the program form
  } cases[] = {
      {"/caf\xe9", S(u"\\caf") + char16_t(0xDCE9)},  // Latin-1
      {"/\xff\x80", S(u"\\") + char16_t(0xDCFF) + char16_t(0xDC80)},
      {"/\xe2\x82", S(u"\\") + char16_t(0xDCE2) + char16_t(0xDC82)},  // cut short
      {"/\xc0\xaf", S(u"\\") + char16_t(0xDCC0) + char16_t(0xDCAF)},  // overlong
      {"/\xed\xb2\x80", S(u"\\") + char16_t(0xDCED) + char16_t(0xDCB2) + char16_t(0xDC80)},
      {"/\xf4\x90\x80\x80x",
       S(u"\\") + char16_t(0xDCF4) + char16_t(0xDC90) + char16_t(0xDC80) + char16_t(0xDC80) + u"x"},
      {"/d\xc3\xa9j\xc3\xa0\xe9", S(u"\\d\u00e9j\u00e0") + char16_t(0xDCE9)},
  };
  // Two rows look well formed but are not. ED B2 80 would decode to DC80, the very unit that
  // stands for a stray byte 80, so its three bytes are escaped one by one. F4 90 80 80 would be
  // 0x110000, just past the last code point 0x10FFFF.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.native);
    char16_t path[MAX_PATH];
    ASSERT_TRUE(PathFromNative(path, c.native.c_str(), MAX_PATH));
    EXPECT_EQ(S(path), c.path);
    char native[NATIVE_PATH_BYTES];
    ASSERT_TRUE(PathToNative(native, path, sizeof(native)));
    EXPECT_EQ(std::string(native), c.native);
  }
  // A lone surrogate that is no byte escape is still no byte of its own.
  char native[16];
  // D800 and DC10 form a proper pair, U+10010, written as F0 90 80 90. DBFF has no partner and
  // lies outside the escape range, so it becomes the replacement character, EF BF BD.
  const char16_t lone[] = {u'\\', 0xD800, 0xDC10, 0xDBFF, 0};
  ASSERT_TRUE(PathToNative(native, lone, sizeof(native)));
  EXPECT_EQ(std::string(native), "/\xf0\x90\x80\x90\xef\xbf\xbd");
  // An escape is one byte long: a name of MAX_PATH - 1 such bytes fits.
  std::string longName = "/" + std::string(MAX_PATH - 2, '\xe9');
  char16_t path[MAX_PATH];
  ASSERT_TRUE(PathFromNative(path, longName.c_str(), MAX_PATH));
  // Deliberately MAX_PATH bytes and not NATIVE_PATH_BYTES: one slash, MAX_PATH - 2 escaped bytes
  // and the terminator fill it exactly. Counting an escape as three UTF-8 bytes would make the
  // conversion fail.
  char back[MAX_PATH];
  ASSERT_TRUE(PathToNative(back, path, sizeof(back)));
  EXPECT_EQ(std::string(back), longName);
}
// The folders named in the rows are not created first: dots are resolved on the text alone. A
// relative source starts at the current directory, a trailing separator is kept, doubled ones are
// merged, and ".." at the root stays at the root.
TEST(OsPath, FromStringResolvesByText) {
  char cwdNative[4096];
  ASSERT_TRUE(getcwd(cwdNative, sizeof(cwdNative)));
  S cwd = Wide(cwdNative);
  struct Case {
    S src, expect;  // empty expect: fails
  } cases[] = {
      {u"a\\.\\b\\..\\c", cwd + u"\\a\\c"},
      {u".", cwd},
      {u"sub/", cwd + u"\\sub\\"},
      {u"\\x\\\\y//z\\", u"\\x\\y\\z\\"},
      {u"\\x\\..\\..\\..", u"\\"},
      {u"/", u"\\"},
      {u"", u""},
      {u"C:\\x", u""},
      {u"\\\\srv\\share", u""},
  };
  for (const Case &c : cases) {
    // Filled beforehand so that a failing call must clear the buffer, not merely leave it alone.
    char16_t dst[MAX_PATH] = u"junk";
    EXPECT_EQ(PathFromString(dst, c.src.c_str(), MAX_PATH), !c.expect.empty()) << Narrow(c.src);
    EXPECT_EQ(S(dst), c.expect) << Narrow(c.src);
  }
  // Source and destination may be the same buffer, so the function must not overwrite text it has
  // yet to read.
  char16_t same[MAX_PATH] = u"\\a\\..\\b";
  EXPECT_TRUE(PathFromString(same, same, MAX_PATH));
  EXPECT_EQ(S(same), S(u"\\b"));
  char16_t small[4] = u"abc";
  EXPECT_FALSE(PathFromString(small, u"\\abcd", 4));
  EXPECT_EQ(S(small), S());
  // Past the buffer of every path, even on the way to a shorter result.
  S deep = u"\\" + S(300, u'x') + u"\\..\\y";
  char16_t dst[MAX_PATH];
  // The final \y would fit easily, but the backslash and 300 letters before the ".." already make
  // 301 units.
  EXPECT_FALSE(PathFromString(dst, deep.c_str(), MAX_PATH));
}

// The base folder has to exist and be a directory, while the name resolved against it need not
// exist. The directory of the process is compared before and after, because resolving by changing
// into the base would disturb it.
TEST_F(OsPathDir, FromStringInDirLeavesCurrentDirectory) {
  char before[4096], after[4096];
  ASSERT_TRUE(getcwd(before, sizeof(before)));
  fs::create_directory(m_native + "/base");
  MakeFile("file");
  char16_t dst[MAX_PATH];
  EXPECT_TRUE(PathFromStringInDir(dst, u"x\\..\\y", MAX_PATH, (m_wide + u"\\base").c_str()));
  EXPECT_EQ(S(dst), m_wide + u"\\base\\y");
  // A source that starts at the root ignores the base folder.
  EXPECT_TRUE(PathFromStringInDir(dst, u"\\abs", MAX_PATH, (m_wide + u"\\base").c_str()));
  EXPECT_EQ(S(dst), S(u"\\abs"));
  // dst still holds \abs from the call above, so the empty result shows that a bad base clears it.
  for (const S &bad : {m_wide + u"\\missing", m_wide + u"\\file"}) {
    EXPECT_FALSE(PathFromStringInDir(dst, u"y", MAX_PATH, bad.c_str()));
    EXPECT_EQ(S(dst), S());
  }
  ASSERT_TRUE(getcwd(after, sizeof(after)));
  EXPECT_STREQ(before, after);
}

// Without PATH_CREATE_SYSTEM_ERROR the results are small codes: 0 done, 1 no such parent or an
// unusable path, 2 no permission, 3 a file in the way, 4 a folder that exists although the caller
// refused that. With the flag the result is the errno value instead, still 0 on success.
TEST_F(OsPathDir, CreateDirectoryResults) {
  fs::create_directory(m_native + "/dir");
  MakeFile("file");
  struct Case {
    const char16_t *rel;
    uint32_t flags, expect;
    const char *created;  // a folder that must exist afterwards
  } cases[] = {
      {u"\\dir", 0, 0, "dir"},
      {u"\\dir", PATH_CREATE_FAIL_EXISTS, 4, nullptr},
      {u"\\file", 0, 3, nullptr},
      {u"\\new", 0, 0, "new"},
      {u"\\a\\b\\c", 0, 1, nullptr},  // parents missing
      {u"\\a\\b\\c\\", PATH_CREATE_ALL, 0, "a/b/c"},
      {u"\\p\\q\\name.txt", PATH_CREATE_ALL | PATH_FILE_NAME, 0, "p/q"},
      {u"\\file\\sub", PATH_CREATE_ALL, 1, nullptr},
      {u"\\dir", PATH_CREATE_SYSTEM_ERROR, 0, nullptr},
      {u"\\dir", PATH_CREATE_SYSTEM_ERROR | PATH_CREATE_FAIL_EXISTS, EEXIST, nullptr},
      {u"\\file", PATH_CREATE_SYSTEM_ERROR, EEXIST, nullptr},
      {u"\\x\\y", PATH_CREATE_SYSTEM_ERROR, ENOENT, nullptr},
  };
  // The order of the rows matters: \a\b\c must fail for want of parents before the next row
  // creates them with PATH_CREATE_ALL.
  for (const Case &c : cases) {
    S path = m_wide + c.rel;
    EXPECT_EQ(PathCreateDirectory(path.c_str(), c.flags), c.expect) << Narrow(c.rel) << " " << c.flags;
    if (c.created) {
      EXPECT_TRUE(fs::is_directory(m_native + "/" + c.created)) << c.created;
    }
  }
  // PATH_FILE_NAME marks the last part as a file name, so the folders stop at p/q.
  EXPECT_FALSE(fs::exists(m_native + "/p/q/name.txt"));
  EXPECT_EQ(PathCreateDirectory(u"C:\\x", 0), 1u);
  // The plain code 1 also covers missing parents; the system error tells a refused path (EINVAL)
  // from those (ENOENT).
  EXPECT_EQ(PathCreateDirectory(u"C:\\x", PATH_CREATE_SYSTEM_ERROR), (uint32_t)EINVAL);

  if (geteuid() != 0) {  // root may write anywhere
    fs::create_directory(m_native + "/locked");
    // Mode 0500 lets the owner list and enter the folder but not add to it, so creating x is
    // denied.
    chmod((m_native + "/locked").c_str(), 0500);
    EXPECT_EQ(PathCreateDirectory((m_wide + u"\\locked\\x").c_str(), 0), 2u);
    chmod((m_native + "/locked").c_str(), 0700);
  }
}

TEST_F(OsPathDir, RemoveDirectoryClimbsWhileEmpty) {
  fs::create_directories(m_native + "/keep/a/b/c");
  MakeFile("keep/marker");
  // PATH_FILE_NAME drops file.txt, so removal starts at c and climbs through b and a. It ends at
  // keep, which the marker file keeps from being empty.
  PathRemoveDirectory((m_wide + u"\\keep\\a\\b\\c\\file.txt").c_str(),
                      PATH_FILE_NAME | PATH_REMOVE_PARENTS);
  EXPECT_FALSE(fs::exists(m_native + "/keep/a"));
  EXPECT_TRUE(fs::exists(m_native + "/keep/marker"));

  fs::create_directories(m_native + "/one/two");
  PathRemoveDirectory((m_wide + u"\\one\\two\\").c_str(), 0);
  EXPECT_FALSE(fs::exists(m_native + "/one/two"));
  EXPECT_TRUE(fs::exists(m_native + "/one"));  // no climbing without the flag

  // A link to a directory is not removed, nor is what it points to.
  fs::create_directory(m_native + "/target");
  fs::create_directory_symlink(m_native + "/target", m_native + "/link");
  // The target is empty, so following the link would succeed in removing it; that is what makes
  // the two checks below meaningful.
  PathRemoveDirectory((m_wide + u"\\link").c_str(), 0);
  EXPECT_TRUE(fs::is_symlink(m_native + "/link"));
  EXPECT_TRUE(fs::is_directory(m_native + "/target"));
}

TEST_F(OsPathDir, DeleteAndIsFile) {
  MakeFile("f");
  fs::create_directory(m_native + "/d");
  EXPECT_TRUE(PathIsFile((m_wide + u"\\f").c_str()));
  EXPECT_FALSE(PathIsFile((m_wide + u"\\d").c_str()));
  EXPECT_FALSE(PathIsFile((m_wide + u"\\none").c_str()));
  EXPECT_TRUE(PathDeleteFile((m_wide + u"\\f").c_str()));
  // A file that is already gone counts as a failure, not as a deletion done.
  EXPECT_FALSE(PathDeleteFile((m_wide + u"\\f").c_str()));
  EXPECT_FALSE(PathIsFile((m_wide + u"\\f").c_str()));
}

// The contents differ in length, 5 bytes for "first" and 6 for "second", so a size is enough to
// tell which file lies under a name.
TEST_F(OsPathDir, MoveFileNeverReplaces) {
  MakeFile("a", "first");
  MakeFile("b", "second");
  EXPECT_FALSE(PathMoveFile((m_wide + u"\\a").c_str(), (m_wide + u"\\b").c_str()));
  EXPECT_TRUE(fs::exists(m_native + "/a"));
  EXPECT_EQ(fs::file_size(m_native + "/b"), 6u);
  EXPECT_TRUE(PathMoveFile((m_wide + u"\\a").c_str(), (m_wide + u"\\c").c_str()));
  EXPECT_FALSE(fs::exists(m_native + "/a"));
  EXPECT_EQ(fs::file_size(m_native + "/c"), 5u);
  // The source was moved away above, so there is nothing left to move.
  EXPECT_FALSE(PathMoveFile((m_wide + u"\\a").c_str(), (m_wide + u"\\d").c_str()));
}

TEST_F(OsPathDir, FindFiles) {
  MakeFile("b.txt", "12345");
  MakeFile("A.TXT");
  MakeFile(".hidden");
  MakeFile("yv1.txt");
  MakeFile("yv123.txt");
  MakeFile("yv1234.txt");
  MakeFile("noext");
  fs::create_directories(m_native + "/sub/deeper");
  MakeFile("sub/c.txt");
  MakeFile("sub/deeper/e.txt");
  fs::create_directory(m_native + "/.hdir");
  MakeFile(".hdir/d.txt");
  // If the search followed this link, the files of the top folder would turn up again below
  // sub\loop, and the recursive rows would fail.
  fs::create_directory_symlink(m_native, m_native + "/sub/loop");  // a cycle

  // The first entry is the access time and the second the modification time, which is checked
  // further down.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (m_native + "/b.txt").c_str(), times, 0), 0);

  struct Case {
    const char16_t *pattern;
    uint32_t flags;
    std::vector<S> names;  // relative to the folder, in order
  } cases[] = {
      {u"*.txt", PATH_FIND_FILES, {u"A.TXT", u"b.txt", u"yv1.txt", u"yv123.txt", u"yv1234.txt"}},
      {u"yv???.txt", PATH_FIND_FILES, {u"yv1.txt", u"yv123.txt"}},
      {u"*.*", PATH_FIND_FILES, {u"A.TXT", u"b.txt", u"noext", u"yv1.txt", u"yv123.txt", u"yv1234.txt"}},
      {u"*", PATH_FIND_DIRECTORIES, {u"sub"}},
      {u"*", PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN, {u".hdir", u"sub"}},
      {u"*", PATH_FIND_FILES | PATH_FIND_HIDDEN,
       {u".hidden", u"A.TXT", u"b.txt", u"noext", u"yv1.txt", u"yv123.txt", u"yv1234.txt"}},
      {u"?.txt", PATH_FIND_FILES | PATH_FIND_RECURSE,
       {u"A.TXT", u"b.txt", u"sub\\c.txt", u"sub\\deeper\\e.txt"}},
      {u"**.txt", PATH_FIND_FILES | PATH_FIND_HIDDEN,  // "**" recurses too
       {u"A.TXT", u"b.txt", u"yv1.txt", u"yv123.txt", u"yv1234.txt", u".hdir\\d.txt",
        u"sub\\c.txt", u"sub\\deeper\\e.txt"}},
      {u"missing\\*", PATH_FIND_FILES, {}},
      {u"b.txt\\*", PATH_FIND_FILES, {}},
  };
  for (const Case &c : cases) {
    TArray<PathFindFilesEntry> found(4);
    S pattern = m_wide + u"\\" + c.pattern;
    PathFindFiles(&found, pattern.c_str(), c.flags);
    // The array was made with a chunk of 4; the search raises it to at least 64, even when it
    // finds nothing.
    EXPECT_GE(found.m_chunk, 64u);
    std::vector<S> names;
    for (uint32_t i = 0; i < found.Count(); ++i)
      names.push_back(S(found[i].path).substr(m_wide.size() + 1));
    EXPECT_EQ(names, c.names) << Narrow(c.pattern);
  }

  TArray<PathFindFilesEntry> found;
  PathFindFiles(&found, (m_wide + u"\\*").c_str(),
                PATH_FIND_FILES | PATH_FIND_DIRECTORIES | PATH_FIND_HIDDEN);
  // Without these flags the checks in the loop would pass unnoticed if an entry were not found at
  // all.
  bool sawB = false, sawHidden = false, sawHdir = false;
  for (uint32_t i = 0; i < found.Count(); ++i) {
    S name = PathFindFileName(found[i].path);
    EXPECT_NE(name, S(u"."));
    EXPECT_NE(name, S(u".."));
    if (name == u"b.txt") {
      sawB = true;
      EXPECT_EQ(found[i].flags, (uint32_t)PATH_KIND_FILE);
      EXPECT_EQ(found[i].size, 5u);
      // File times count 100 ns steps from 1601. 11644473600 seconds lie between 1601 and 1970, so
      // this one is 12644473600 seconds times 10000000.
      EXPECT_EQ(found[i].lastWriteTime, (1000000000ull + 11644473600ull) * 10000000ull);
    } else if (name == u".hidden") {
      sawHidden = true;
      EXPECT_EQ(found[i].flags, (uint32_t)(PATH_KIND_FILE | PATH_KIND_HIDDEN));
    } else if (name == u".hdir") {
      sawHdir = true;
      EXPECT_EQ(found[i].flags, (uint32_t)(PATH_KIND_DIRECTORY | PATH_KIND_HIDDEN));
    }
  }
  EXPECT_TRUE(sawB && sawHidden && sawHdir);
}

TEST_F(OsPathDir, FindFilesLogsFailuresButMissingFolders) {
  fs::create_directory_symlink(m_native + "/self", m_native + "/self");  // a link loop
  // Opened before the searches so that their messages land in this queue.
  LogQueue *log = LogQueueOpen(0);
  TArray<PathFindFilesEntry> found;
  PathFindFiles(&found, (m_wide + u"\\missing\\*").c_str(), PATH_FIND_FILES);
  PathFindFiles(&found, (m_wide + u"\\self\\*").c_str(), PATH_FIND_FILES);
  // Checked before the log is read, since later calls may change errno.
  EXPECT_EQ(errno, ELOOP);  // kept as the thread's last error
  unsigned severity;
  const char16_t *line = LogQueueRead(log, &severity);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(severity, 2u);
  EXPECT_EQ(Narrow(line), "opendir(" + m_native + "/self/): Too many levels of symbolic links");
  // One message in total: the missing folder, searched first, added none.
  EXPECT_EQ(LogQueueRead(log, &severity), nullptr);
  LogQueueClose(log);
  EXPECT_EQ(found.Count(), 0u);
}

// Names that are not UTF-8 are found, and what is found can be used.
TEST_F(OsPathDir, NonUtf8NamesReachTheSystemUnchanged) {
  // The byte E9 followed by a dot is not valid UTF-8, so the search has to report it as the unit
  // DCE9 for the later calls to reach the same file.
  MakeFile("n\xe9.dat");
  TArray<PathFindFilesEntry> found;
  PathFindFiles(&found, (m_wide + u"\\*.dat").c_str(), PATH_FIND_FILES);
  ASSERT_EQ(found.Count(), 1u);
  EXPECT_EQ(S(PathFindFileName(found[0].path)), S(u"n") + char16_t(0xDCE9) + u".dat");
  EXPECT_TRUE(PathIsFile(found[0].path));
  EXPECT_TRUE(PathDeleteFile(found[0].path));
  EXPECT_FALSE(fs::exists(m_native + "/n\xe9.dat"));

  // The other direction: a name built from an escape unit must create a folder whose native name
  // is the single byte FF.
  S folder = m_wide + u"\\" + char16_t(0xDCFF) + u"\\sub";
  EXPECT_EQ(PathCreateDirectory(folder.c_str(), PATH_CREATE_ALL), 0u);
  EXPECT_TRUE(fs::is_directory(m_native + "/\xff/sub"));
}

TEST(OsPath, ProgramPath) {
  char exe[4096];
  // readlink writes no terminator, hence the spare byte and the zero stored at n.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  char16_t path[MAX_PATH], dir[MAX_PATH];
  PathGetProgramPath(path, MAX_PATH);
  EXPECT_EQ(S(path), Wide(exe));
  PathGetProgramDir(dir, MAX_PATH);
  S d = dir;
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), u'\\');
  // The folder, with its closing backslash, must be a prefix of the program's path.
  EXPECT_EQ(S(path).substr(0, d.size()), d);
  PathGetProgramPath(path, 4);  // does not fit: empty
  EXPECT_EQ(S(path), S());

  // Changing the current directory is for this process alone: in a child.
  EXPECT_EXIT(
      {
        PathSetCurrentToProgramDir();
        char cwd[4096];
        bool ok = getcwd(cwd, sizeof(cwd)) && Wide(cwd) + u"\\" == d;
        _exit(ok ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(OsPathDir, PersonalAndTempFolders) {
  char16_t dst[MAX_PATH];
  {
    EnvScope docs("XDG_DOCUMENTS_DIR", "/data/My Docs");
    PathGetPersonalDir(dst, MAX_PATH);
    EXPECT_EQ(S(dst), S(u"\\data\\My Docs"));
  }
  // From here the result depends on values set by the test alone: no direct setting, a known home,
  // and a configuration folder that is the test's own and still empty.
  EnvScope docs("XDG_DOCUMENTS_DIR", nullptr);
  EnvScope home("HOME", "/home/someone");
  EnvScope config("XDG_CONFIG_HOME", m_native.c_str());
  PathGetPersonalDir(dst, MAX_PATH);
  EXPECT_EQ(S(dst), S(u"\\home\\someone"));  // no user-dirs file: the home folder
  MakeFile("user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  // The same call now gives another answer, so the file is read anew. The desktop entry is passed
  // over and $HOME is expanded from the environment.
  PathGetPersonalDir(dst, MAX_PATH);
  EXPECT_EQ(S(dst), S(u"\\home\\someone\\Dokumente"));

  struct Case {
    const char *tmpdir;
    const char16_t *expect;
  } cases[] = {
      {"/var/tmp", u"\\var\\tmp\\"},
      {"/var/tmp/", u"\\var\\tmp\\"},
      {nullptr, u"\\tmp\\"},
      {"relative", u"\\tmp\\"},
  };
  // The result ends in one backslash whether or not the variable had a slash. An unset or relative
  // value gives way to \tmp\.
  for (const Case &c : cases) {
    EnvScope tmp("TMPDIR", c.tmpdir);
    PathGetTempDir(dst, MAX_PATH);
    EXPECT_EQ(S(dst), S(c.expect));
  }
  // 401 characters do not fit in dst, and the fallback is expected, not an empty or cut path.
  std::string longDir = "/" + std::string(400, 't');
  EnvScope tmp("TMPDIR", longDir.c_str());
  PathGetTempDir(dst, MAX_PATH);
  EXPECT_EQ(S(dst), S(u"\\tmp\\"));
}

// A broken precondition ends the process with code 1. The last argument is a pattern looked for in
// the child's error output, here the name of the parameter at fault.
TEST(OsPathDeathTest, Preconditions) {
  char16_t dst[MAX_PATH];
  EXPECT_EXIT(PathFromString(nullptr, u"a", MAX_PATH), testing::ExitedWithCode(1), "dst");
  EXPECT_EXIT(PathFromString(dst, nullptr, MAX_PATH), testing::ExitedWithCode(1), "src");
  EXPECT_EXIT(PathFromString(dst, u"a", 0), testing::ExitedWithCode(1), "dstChars");
  EXPECT_EXIT(PathCreateDirectory(nullptr, 0), testing::ExitedWithCode(1), "path");
}
