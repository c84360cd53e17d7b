/*
 * Checks path splitting, joining and relative paths through tables of literal inputs and results,
 * then covers what tables show badly: outputs that alias inputs, cuts at exact buffer sizes, and
 * assertions that end the process. Splitting is tested first, since the compositions split their
 * source in the same way and rebuild it with PathMake. Many size checks depend on MAX_PATH and
 * PATH_PART_CHARS counting the terminator, so the longest texts have 259 and 255 characters.
 */
#include "base/rtl/path.h"

#include <gtest/gtest.h>

#include <string>

typedef std::u16string S;

// A string cannot be built from a null pointer, so null gets a visible text instead. The messages
// print only the length of the result, or nothing but a number.
static S Str(const char16_t *s) { return s ? S(s) : S(u"<null>"); }

TEST(Path, SplitAndFindParts) {
  struct Case {
    const char16_t *path, *drive, *dir, *fname, *ext;
  } cases[] = {
      {u"C:\\a\\b.txt", u"C:", u"\\a\\", u"b", u".txt"},
      {u"\\\\srv\\share\\d\\f.e", u"\\\\srv\\share", u"\\d\\", u"f", u".e"},
      {u"//srv/share", u"//srv/share", u"", u"", u""},
      {u"\\\\srv\\", u"\\\\srv", u"\\", u"", u""},  // no share name
      {u"\\\\\\x", u"", u"\\\\\\", u"x", u""},      // no server name: not a prefix
      {u"a/b.c/d", u"", u"a/b.c/", u"d", u""},      // a dot in the folder is no extension
      {u"x.tar.gz", u"", u"", u"x.tar", u".gz"},
      {u".profile", u"", u"", u"", u".profile"},
      {u"C:", u"C:", u"", u"", u""},
      {u"C:f", u"C:", u"", u"f", u""},
      {u"", u"", u"", u"", u""},
  };
  for (const Case &c : cases) {
    char16_t drive[PATH_PART_CHARS], dir[PATH_PART_CHARS], fname[PATH_PART_CHARS],
        ext[PATH_PART_CHARS];
    PathSplit(c.path, drive, dir, fname, ext);
    EXPECT_EQ(S(drive), S(c.drive)) << Str(c.path).size();
    EXPECT_EQ(S(dir), S(c.dir));
    EXPECT_EQ(S(fname), S(c.fname));
    EXPECT_EQ(S(ext), S(c.ext));
    // The name finder must agree with the split for every row: "C:f" yields "f" because a colon
    // also ends the part before the name, and ".profile" yields the whole text although its fname
    // is empty.
    EXPECT_EQ(S(PathFindFileName(c.path)), S(c.fname) + c.ext);
    EXPECT_EQ(S(PathFindExtension(c.path)), S(c.ext));
  }
  // Outputs are optional, and each part is cut to its buffer.
  S longName(300, u'n');
  char16_t fname[PATH_PART_CHARS];
  // The name alone is cut, to 255 characters, and the extension does not move into the freed
  // space. The null outputs are skipped.
  PathSplit((u"C:\\d\\" + longName + u".e").c_str(), nullptr, nullptr, fname, nullptr);
  EXPECT_EQ(S(fname), S(PATH_PART_CHARS - 1, u'n'));
}

// A colon in second place is enough to make a path not relative, so "C:x" counts as such even
// without a slash after the drive.
TEST(Path, IsRelative) {
  struct Case {
    const char16_t *path;
    bool relative;
  } cases[] = {
      {u"", true},     {u"x", true},      {u"a\\b", true}, {u"..", true},
      {u"C:x", false}, {u"C:\\x", false}, {u"\\x", false}, {u"/x", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PathIsRelative(c.path), c.relative) << (int)Str(c.path).size();
}

TEST(Path, MakeJoinsPartsAndCuts) {
  struct Case {
    const char16_t *drive, *dir, *fname, *ext;
    // Buffer size with the terminator included: 6 leaves five characters, so the joined text stops
    // after "C:\ab", and 1 leaves room for the terminator alone.
    uint32_t chars;
    const char16_t *expect;
  } cases[] = {
      {u"C:", u"/a/b", u"/f", u"txt", MAX_PATH, u"C:\\a\\b\\f.txt"},
      {u"//srv/sh", u"/d/", u"f", u".e", MAX_PATH, u"\\\\srv\\sh\\d\\f.e"},
      {nullptr, u"a\\", u"f", nullptr, MAX_PATH, u"a\\f"},
      {nullptr, nullptr, u"\\\\f", nullptr, MAX_PATH, u"\\f"},  // only one slash dropped
      {u"", u"", u"", u"", MAX_PATH, u""},
      {u"C:", u"\\abc\\", u"f", u"e", 6, u"C:\\ab"},
      {u"C:", u"\\abc", u"f", u"e", 7, u"C:\\abc"},  // the folder's backslash is cut too
      {u"C:", u"\\abc", u"f", u"e", 10, u"C:\\abc\\f."},
      {u"C:", u"\\abc", u"f", u"e", 1, u""},
  };
  for (const Case &c : cases) {
    char16_t path[MAX_PATH];
    PathMake(path, c.chars, c.drive, c.dir, c.fname, c.ext);
    EXPECT_EQ(S(path), S(c.expect)) << c.chars;
  }
}

// In the first row the shared part is "C:\a\", 5 characters long. The folder has "b" and "c" left,
// which gives "..\..", and the rest of the target is then taken from index 4, so that its slash
// joins the two halves: "..\..\x.txt".
TEST(Path, MakeRelative) {
  const uint32_t DIR = PATH_KIND_DIRECTORY;
  struct Case {
    uint32_t fromFlags;
    const char16_t *from, *to, *expect;  // null: fails
  } cases[] = {
      {DIR, u"C:\\a\\b\\c", u"C:\\a\\x.txt", u"..\\..\\x.txt"},
      {DIR, u"C:\\a\\", u"C:\\a\\x.txt", u".\\x.txt"},
      {DIR, u"C:\\a\\", u"C:\\a\\", u"."},
      {DIR, u"C:\\a", u"D:\\a\\x", nullptr},
      {0, u"C:\\a\\b\\f.txt", u"C:\\a\\b\\g\\h.txt", u".\\g\\h.txt"},
      {0, u"c:/A/f", u"C:\\a\\x", u".\\x"},  // case and slash kind do not matter
      {PATH_KIND_FILE, u"\\home\\u\\f", u"\\srv\\x", u"..\\..\\srv\\x"},
      // The folder's last component lacks its slash, so it is climbed out of
      // and entered again.
      {DIR, u"\\home\\u\\data", u"\\home\\u\\data\\s\\f", u"..\\data\\s\\f"},
      {DIR, u"a\\b", u"\\a\\b", nullptr},
      // From a file to itself: its name, not its folder.
      {0, u"\\A", u"\\a", u".\\a"},
      {0, u"C:\\a\\f.txt", u"C:\\a\\F.txt", u".\\F.txt"},
      {0, u"f.txt", u"f.txt", nullptr},  // no folder to start from
      {0, u"C:f", u"C:f", nullptr},
  };
  for (const Case &c : cases) {
    // Starts with text in the buffer, so a failing call passes only if it empties dst itself.
    char16_t dst[MAX_PATH] = u"junk";
    bool ok = PathMakeRelative(dst, c.fromFlags, c.from, 0, c.to, MAX_PATH);
    EXPECT_EQ(ok, c.expect != nullptr) << Str(c.from).size() << " " << Str(c.to).size();
    EXPECT_EQ(S(dst), c.expect ? S(c.expect) : S()) << Str(c.from).size();
  }
  // A result that does not fit fails rather than naming another file.
  char16_t small[8] = u"junk";
  // The full answer "..\..\x.txt" needs 12 characters with its terminator, and only 8 are given.
  EXPECT_FALSE(PathMakeRelative(small, DIR, u"C:\\a\\b\\c", 0, u"C:\\a\\x.txt", 8));
  EXPECT_EQ(S(small), S());
  char16_t fits[12];
  // Here the answer takes 10 of the 12 characters.
  EXPECT_TRUE(PathMakeRelative(fits, DIR, u"C:\\a\\b\\c", 0, u"C:\\a\\x.t", 12));
  EXPECT_EQ(S(fits), S(u"..\\..\\x.t"));
}

TEST(Path, Compositions) {
  enum Op { COMBINE, DEFAULT_EXT, SET_EXT, REMOVE_EXT, REMOVE_NAME, GET_NAME };
  struct Case {
    Op op;
    // The argument is the file name for COMBINE and the extension for the two extension setters;
    // the other operations take none, so it is null there.
    const char16_t *src, *arg, *expect;
  } cases[] = {
      {COMBINE, u"C:\\dir\\", u"f.txt", u"C:\\dir\\f.txt"},
      {COMBINE, u"C:\\dir", u"f", u"C:\\dir\\f"},
      {COMBINE, u"a/b", u"/f", u"a\\b\\f"},
      {COMBINE, u"", u"f", u"f"},
      {COMBINE, u"dir", u"", u"dir\\"},
      {DEFAULT_EXT, u"a\\f.txt", u"dat", u"a\\f.txt"},
      {DEFAULT_EXT, u"a\\f", u"dat", u"a\\f.dat"},
      {DEFAULT_EXT, u"a.b\\f", u".dat", u"a.b\\f.dat"},
      {SET_EXT, u"C:\\a\\f.txt", u"", u"C:\\a\\f"},
      {SET_EXT, u"f.txt", u"log", u"f.log"},
      {REMOVE_EXT, u"\\\\srv\\sh\\f.t", nullptr, u"\\\\srv\\sh\\f"},
      {REMOVE_NAME, u"f.txt", nullptr, u""},
      {REMOVE_NAME, u"C:\\f.txt", nullptr, u"C:\\"},
      {REMOVE_NAME, u"a/b/c", nullptr, u"a\\b\\"},
      {GET_NAME, u"C:\\a\\f.txt", nullptr, u"f.txt"},
      {GET_NAME, u"C:\\a\\", nullptr, u""},
  };
  // The operation number in the failure message, counted from 0 in the order of the enum, tells
  // which function a failing row belongs to.
  for (const Case &c : cases) {
    char16_t dst[MAX_PATH];
    switch (c.op) {
      case COMBINE: PathCombine(dst, c.src, c.arg, MAX_PATH); break;
      case DEFAULT_EXT: PathDefaultExtension(dst, c.src, c.arg, MAX_PATH); break;
      case SET_EXT: PathSetExtension(dst, c.src, c.arg, MAX_PATH); break;
      case REMOVE_EXT: PathRemoveExtension(dst, c.src, MAX_PATH); break;
      case REMOVE_NAME: PathRemoveFileName(dst, c.src, MAX_PATH); break;
      case GET_NAME: PathGetFileName(dst, c.src, MAX_PATH); break;
    }
    EXPECT_EQ(S(dst), S(c.expect)) << c.op << " " << Str(c.src).size();
  }
}

TEST(Path, CompositionsAliasAndCut) {
  char16_t buf[MAX_PATH] = u"C:\\dir";
  // The folder is also the output, so PathCombine has to copy it aside first: PathMake asserts
  // that its output differs from its inputs.
  PathCombine(buf, buf, u"f", MAX_PATH);
  EXPECT_EQ(S(buf), S(u"C:\\dir\\f"));
  char16_t name[MAX_PATH] = u"g.txt";
  // The same with the file name as the output. The next two calls go on from this buffer, each
  // splitting it into separate parts before writing over it.
  PathCombine(name, u"C:\\d", name, MAX_PATH);
  EXPECT_EQ(S(name), S(u"C:\\d\\g.txt"));
  PathSetExtension(name, name, u"bin", MAX_PATH);
  EXPECT_EQ(S(name), S(u"C:\\d\\g.bin"));
  PathRemoveFileName(name, name, MAX_PATH);
  EXPECT_EQ(S(name), S(u"C:\\d\\"));

  char16_t small[8];
  // The joined text is "abc\defgh"; 8 characters hold seven of it and the terminator.
  PathCombine(small, u"abc", u"defgh", 8);
  EXPECT_EQ(S(small), S(u"abc\\def"));

  // A folder longer than a PathSplit part survives the compositions whole.
  S dir = u"C:\\" + S(254, u'd') + u"\\";
  // The folder part is 254 letters and two slashes, 256 characters, one more than a PathSplit part
  // can hold. With the drive it comes to 258, which still fits here.
  char16_t out[MAX_PATH];
  PathRemoveFileName(out, (dir + u"f.txt").c_str(), MAX_PATH);
  EXPECT_EQ(S(out), dir);

  // A server prefix cut right after the slash before its share name is
  // still a drive for PathMake: the cut never keeps that slash.
  for (uint32_t partChars : {PATH_PART_CHARS, MAX_PATH}) {
    SCOPED_TRACE(partChars);
    // Two slashes and partChars - 4 letters make partChars - 2 characters, so in a buffer of
    // partChars the slash before "share" is the last character that fits.
    S server = u"\\\\" + S(partChars - 4, u's');
    S path = server + u"\\share\\f.txt";
    char16_t drive[PATH_PART_CHARS];
    PathSplit(path.c_str(), drive, nullptr, nullptr, nullptr);
    // With 256 the cut lands on that slash, which is dropped, leaving all 254 characters of the
    // server. With 260 the server has 258 characters and is itself cut to 255.
    EXPECT_EQ(S(drive), partChars == PATH_PART_CHARS ? server : server.substr(0, 255));
    // PathMake asserts that a drive does not end in a slash, so a kept slash would end the test
    // here.
    PathMake(out, MAX_PATH, drive, nullptr, u"f", nullptr);
    EXPECT_EQ(S(out), S(drive) + u"f");
    PathRemoveExtension(out, path.c_str(), MAX_PATH);
    // The whole result is cut to the buffer as well.
    EXPECT_EQ(S(out), server + (partChars == PATH_PART_CHARS ? u"\\shar" : u"\\"));
  }
}

// Each call breaks one precondition and must exit with code 1 after printing the failed
// expression, which the pattern looks for.
TEST(PathDeathTest, Preconditions) {
  char16_t buf[MAX_PATH];
  const char16_t *ext = u"e";
  // The pattern says path[-1] because PathMake checks the drive through an inner variable of that
  // name; the brackets are escaped since the text is matched as a regular expression.
  EXPECT_EXIT(PathMake(buf, MAX_PATH, u"C:\\", nullptr, u"f", nullptr),
              testing::ExitedWithCode(1), "!IsSlash\\(path\\[-1\\]\\)");
  EXPECT_EXIT(PathMake(buf, MAX_PATH, nullptr, buf, nullptr, nullptr), testing::ExitedWithCode(1),
              "path != dir");
  EXPECT_EXIT(PathMake(buf, 0, nullptr, nullptr, u"f", nullptr), testing::ExitedWithCode(1),
              "pathChars");
  // The extension is read last, after dst has been written, so the two may not share a buffer.
  EXPECT_EXIT(PathDefaultExtension(buf, u"f", buf, MAX_PATH), testing::ExitedWithCode(1),
              "dst != ext");
  EXPECT_EXIT(PathSetExtension(buf, nullptr, ext, MAX_PATH), testing::ExitedWithCode(1), "src");
  EXPECT_EXIT(PathRemoveFileName(buf, u"f", 0), testing::ExitedWithCode(1), "dstChars");
  EXPECT_EXIT(PathMakeRelative(nullptr, 0, u"a", 0, u"a", 4), testing::ExitedWithCode(1), "dst");
}
