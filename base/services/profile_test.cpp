/*
 * Checks parsing, typed reads, enumeration and saving of profiles through the public calls. Text
 * takes two routes into a profile: Parsed feeds it from memory through the parser's own entry
 * point, while the ProfileFileTest fixture puts UTF-16 files in a scratch folder and loads them by
 * path. Results come back through Values and Keys, which turn a key's list or a section's names
 * into vectors that compare in one step. Save tests read the written bytes directly or load them
 * into a second profile, so that nothing left in the first one's tables can satisfy the check.
 */
#include "base/services/profile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/profile_internal.h"
#include "testing/files.h"
#include "testing/wait.h"

namespace {

typedef std::u16string U16;
// Passed as the default, so getting this text back means the slot is missing or empty; a stored
// value with the same text could not be told apart.
const char16_t *NONE = u"<none>";

// Values 0.. of a key, up to the first missing one.
std::vector<U16> Values(HProfile profile, const char16_t *section, const char16_t *key) {
  std::vector<U16> values;
  // Reads a fixed 16 slots, so a longer list would be cut off unnoticed. Only the run of NONE at
  // the end is dropped and inner gaps stay: "a = , , x" gives {NONE, NONE, x}.
  for (uint32_t i = 0; i < 16; ++i) {
    const char16_t *v = ProfileGetString(profile, section, key, NONE, i);
    values.push_back(v);
  }
  while (!values.empty() && values.back() == NONE)
    values.pop_back();
  return values;
}

// Prepends the U+FEFF the parser insists on and counts it in the length: "a=1" is passed as 4
// characters. The caller closes the returned handle.
HProfile Parsed(const U16 &text) {
  HProfile profile = ProfileCreate();
  U16 withMark = u"\uFEFF" + text;
  ProfileParseText(profile, withMark.data(), (uint32_t)withMark.size());
  return profile;
}

std::vector<std::string> Keys(HProfile profile, const char16_t *section) {
  std::vector<std::string> keys;
  HProfKeyEnum e = ProfileKeyEnumCreate(profile, section);
  // The pair of pointers narrows each UTF-16 unit to one char, which keeps ASCII names intact but
  // not others.
  while (const char16_t *name = ProfileKeyEnumNext(e))
    keys.emplace_back(name, name + U16(name).size());
  HandleClose(e);
  return keys;
}

// Repeated sections and keys merge by index, and an empty value counts as a replacement: "k=v"
// followed in the reopened section by "k=,u" leaves slot 0 empty and slot 1 "u". A shorter list
// leaves the tail alone, so "a=1,2,3" then "a=x" gives x, 2, 3.
TEST(Profile, ParsesValuesListsCommentsAndHeaders) {
  struct Case {
    const char16_t *text;
    const char16_t *section, *key;
    std::vector<U16> values;  // "<none>" marks an empty or missing slot
  } cases[] = {
      {u"a = x, y ,z\r\n", u"", u"a", {u"x", u"y", u"z"}},
      {u"a = , , x\r\n", u"", u"a", {NONE, NONE, u"x"}},
      {u"a =\r\nb\r\n", u"", u"a", {}},
      {u"a = \" p, q \" , \"\"\r\n", u"", u"a", {u" p, q "}},  // quoted empty at the end: nothing
      {u"a=b;c\r\n", u"", u"a", {u"b;c"}},
      {u"a=b ;c, d\r\n", u"", u"a", {u"b"}},
      {u"; comment\r\n  a = 1\r\n", u"", u"a", {u"1"}},
      {u"[S]\r\nk=v\r\n", u"s", u"K", {u"v"}},
      {u"[ Odd name ]x=1\r\n", u" odd NAME ", u"x", {u"1"}},  // text after ] is a new item
      {u"[S]\r\nk=v\r\n[T]\r\nk=w\r\n[s]\r\nk=,u\r\n", u"S", u"k", {NONE, u"u"}},
      {u"a=\"line\r\nnext\",\"say \"\"hi\"\"\"\r\n", u"", u"a", {u"line\nnext", u"say \"hi\""}},
      {u"a=1,2,3\r\na=x\r\n", u"", u"a", {u"x", u"2", u"3"}},  // replaced index by index
      {u"a = tail  ", u"", u"a", {u"tail"}},
      {u"name with spaces   = v\r\n", u"", u"name with spaces", {u"v"}},
      {u"a=\"open, never closed\r\nb=1", u"", u"a", {u"open, never closed\nb=1"}},
      {u"a=x\"y\"z w\r\n", u"", u"a", {u"xyz w"}},
  };
  for (const Case &c : cases) {
    // Puts the row's text into the failure message, since all rows share the same check.
    SCOPED_TRACE(std::string(c.text, c.text + U16(c.text).size()));
    HProfile profile = Parsed(c.text);
    EXPECT_EQ(Values(profile, c.section, c.key), c.values);
    HandleClose(profile);
  }

  // A key exists even without "=" or a value, as b and x show. The later "X=2" lands on the
  // existing x, so the enumeration keeps the first spelling and position and lists no second
  // entry.
  HProfile profile = Parsed(u"b\r\n[S]\r\nx ;comment\r\ny=1\r\n[S]\r\nX=2\r\n");
  EXPECT_EQ(Keys(profile, u""), (std::vector<std::string>{"b"}));
  EXPECT_EQ(Keys(profile, u"s"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Keys(profile, u"missing"), std::vector<std::string>{});
  HandleClose(profile);
}

TEST(Profile, TextWithoutTheMarkIsRefused) {
  // Opened before the parse, so that the message logged during it is there to be read.
  LogQueue *log = LogQueueOpen(0);
  HProfile profile = ProfileCreate();
  const char16_t text[] = u"a=1";
  ProfileParseText(profile, text, 3);
  unsigned severity = 0;
  const char16_t *message = LogQueueRead(log, &severity);
  // Stops the test here on null, because the next check builds a string from the pointer.
  ASSERT_TRUE(message);
  EXPECT_EQ(U16(message), u"Profile: Invalid unicode file");
  EXPECT_EQ(severity, 2u);
  // Wrapping one side in U16 compares characters rather than pointers. Getting the default shows
  // that refused text left no key behind.
  EXPECT_EQ(ProfileGetString(profile, u"", u"a", NONE, 0), U16(NONE));
  HandleClose(profile);
  LogQueueClose(log);
}

TEST(Profile, NumbersAndTheirLogs) {
  HProfile profile = Parsed(u"u=0x10\r\nt=12abc\r\nn=abc\r\nsp=7  \r\ni=-5\r\nf=2.5\r\n");
  struct Case {
    const char16_t *key;
    uint32_t value;
    // Null means that the read must log nothing.
    const char16_t *logged;
  } cases[] = {
      {u"u", 16, nullptr},
      {u"sp", 7, nullptr},
      {u"t", 12, u"The profile string []:t:'12abc' contains trailing non-whitespace characters."},
      {u"n", 99, u"The profile string []:n:'abc' is not a valid unsigned integer."},
      {u"missing", 99, nullptr},
  };
  for (const Case &c : cases) {
    // Each row gets its own queue, so a message from one read cannot be taken for the result of
    // the next.
    LogQueue *log = LogQueueOpen(0);
    // The default 99 differs from every number in the text, which separates a failed parse from a
    // partial one: "abc" gives 99, "12abc" gives 12.
    EXPECT_EQ(ProfileGetUnsigned(profile, u"", c.key, 99, 0), c.value);
    unsigned severity = 0;
    const char16_t *message = LogQueueRead(log, &severity);
    // Both nulls become the empty string, so a silent read equals a row that expects no message.
    EXPECT_EQ(message ? U16(message) : U16(), c.logged ? U16(c.logged) : U16());
    LogQueueClose(log);
  }
  EXPECT_EQ(ProfileGetInt(profile, u"", u"i", 0, 0), -5);
  EXPECT_EQ(ProfileGetInt(profile, u"", u"n", 3, 0), 3);
  // 2.5 and 1.5 are exact in binary, so plain equality is enough.
  EXPECT_EQ(ProfileGetFloat(profile, u"", u"f", 0, 0), 2.5f);
  EXPECT_EQ(ProfileGetFloat(profile, u"", u"n", 1.5f, 0), 1.5f);
  HandleClose(profile);
}

class ProfileFileTest : public testing::Test {
protected:
  // The file form of a profile: FF FE is U+FEFF with the low byte first, and each unit follows the
  // same way, 'a' becoming 61 00.
  std::vector<uint8_t> Utf16(const U16 &text) {
    std::vector<uint8_t> bytes{0xFF, 0xFE};
    for (char16_t ch : text) {
      bytes.push_back((uint8_t)ch);
      bytes.push_back((uint8_t)(ch >> 8));
    }
    return bytes;
  }
  // Saves and waits until the file holds the bytes the save wrote.
  U16 SaveText(HProfile profile, const char *name) {
    EXPECT_TRUE(ProfileSave(profile, m_folder.Path(name).c_str()));
    EXPECT_TRUE(m_folder.WaitUnlocked(name));
    std::vector<uint8_t> bytes;
    // Polls until at least the two bytes of the mark can be read.
    WaitUntil([&] {
      bytes = m_folder.Read(name);
      return bytes.size() >= 2;
    });
    U16 text;
    // Rebuilds units low byte first, so FF FE reads as 0xFEFF and the mark stays in the returned
    // text. An odd last byte would be left out.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += (char16_t)(bytes[i] | bytes[i + 1] << 8);
    return text;
  }
  // The result of a save made while no file may grow past `bytes`, as on a
  // full disk.
  template <class Save>
  static bool UnderSizeLimit(rlim_t bytes, Save save) {
    struct rlimit saved, small;
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    small = saved;
    small.rlim_cur = bytes;
    // Going past the limit raises SIGXFSZ, which ends the process by default. With it ignored, the
    // write returns an error that the save can report.
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool result = save();
    // The limit is restored before the handler, so no write meets the small limit with the default
    // signal action back in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    return result;
  }
  // Path gives the UTF-16 path that the profile calls take, Native the one that stat takes.
  ScratchFolder m_folder;
};

TEST_F(ProfileFileTest, FilesAreParsedInLoadOrder) {
  m_folder.Write("one.ini", Utf16(u"[Main]\r\nlist=a,b,c\r\nkeep=1\r\n"));
  m_folder.Write("two.ini", Utf16(u"[main]\r\nLIST=x\r\n"));
  HProfile profile = ProfileCreate();
  EXPECT_TRUE(ProfileLoadFile(profile, m_folder.Path("one.ini").c_str()));
  EXPECT_TRUE(ProfileLoadFile(profile, m_folder.Path("two.ini").c_str()));
  EXPECT_FALSE(ProfileLoadFile(profile, m_folder.Path("missing.ini").c_str()));
  // This first query parses both queued files. The one value in two.ini replaces only slot 0 of
  // a,b,c, and keep survives from one.ini; the failed load between them does no harm.
  EXPECT_EQ(Values(profile, u"MAIN", u"list"), (std::vector<U16>{u"x", u"b", u"c"}));
  EXPECT_EQ(ProfileGetUnsigned(profile, u"main", u"keep", 0, 0), 1u);
  HandleClose(profile);

  // A profile closed with files still queued closes them.
  HProfile unread = ProfileCreate();
  EXPECT_TRUE(ProfileLoadFile(unread, m_folder.Path("one.ini").c_str()));
  HandleClose(unread);
}

// A save that cannot be written whole (here: the size limit, as a full disk
// would) says so and keeps the file as it was; a save that can is the
// user's alone.
TEST_F(ProfileFileTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  m_folder.Write("prefs.ini", Utf16(u"[Main]\r\nkeep=1\r\n"), 0600);
  std::vector<uint8_t> old = m_folder.Read("prefs.ini");
  HProfile profile = ProfileCreate();
  // 20000 characters take 40000 bytes in UTF-16, far beyond the 4096 allowed below.
  ProfileSetString(profile, u"Main", u"big", std::u16string(20000, u'x').c_str(), 0);

  EXPECT_FALSE(
      UnderSizeLimit(4096, [&] { return ProfileSave(profile, m_folder.Path("prefs.ini").c_str()); }));
  EXPECT_TRUE(m_folder.WaitUnlocked("prefs.ini"));
  EXPECT_EQ(m_folder.Read("prefs.ini"), old);

  EXPECT_FALSE(ProfileSave(profile, m_folder.Path("missing/prefs.ini").c_str()));

  // The same profile and path succeed once the limit is lifted, so the earlier failure came from
  // the limit alone.
  EXPECT_TRUE(ProfileSave(profile, m_folder.Path("prefs.ini").c_str()));
  struct stat st;
  ASSERT_EQ(stat(m_folder.Native("prefs.ini").c_str(), &st), 0);
  // The mask leaves the permission bits, without the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  HandleClose(profile);
  HProfile back = ProfileCreate();
  ASSERT_TRUE(ProfileLoadFile(back, m_folder.Path("prefs.ini").c_str()));
  EXPECT_EQ(U16(ProfileGetString(back, u"main", u"big", NONE, 0)), std::u16string(20000, u'x'));
  HandleClose(back);
}

// A save into an archive stream that the disk refuses fails as well, rather
// than reporting success with the bytes lost; the next save goes through.
TEST_F(ProfileFileTest, ArchiveSaveReportsARefusedWrite) {
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  // The id path is built from the number 1 alone, so the archive it refers to has to be set as the
  // default first.
  FileSetDefaultArchive(archive);
  char16_t idPath[FILE_ID_PATH_CHARS];
  FileIdToPath(1, idPath);
  HProfile profile = ProfileCreate();
  ProfileSetUnsigned(profile, u"File", u"ClientPort", 6112, 0);
  EXPECT_TRUE(ProfileSave(profile, idPath));
  // Past the archive's first byte nothing can be written.
  ProfileSetUnsigned(profile, u"File", u"ClientPort", 6113, 0);
  EXPECT_FALSE(UnderSizeLimit(1, [&] { return ProfileSave(profile, idPath); }));
  ProfileSetUnsigned(profile, u"File", u"ClientPort", 6114, 0);
  EXPECT_TRUE(ProfileSave(profile, idPath));
  HandleClose(profile);
  // A fresh profile can get 6114 only from the stored stream.
  HProfile back = ProfileCreate();
  ASSERT_TRUE(ProfileLoadFile(back, idPath));
  EXPECT_EQ(ProfileGetUnsigned(back, u"File", u"ClientPort", 0, 0), 6114u);
  HandleClose(back);
  HandleClose(archive);
}

TEST_F(ProfileFileTest, SaveWritesTheFormatAndReadsBack) {
  HProfile profile = ProfileCreate();
  ProfileSetString(profile, u"", u"top", u"1", 0);
  ProfileSetString(profile, u"Video", u"Mode", u"1024", 0);
  // The lower-case names find the existing Video and Mode, so 768 becomes their second value and
  // the saved text keeps the first spelling.
  ProfileSetUnsigned(profile, u"video", u"mode", 768, 1);
  // Setting slot 2 of a new key creates two empty slots before it, which are written as "gap=,,z".
  ProfileSetString(profile, u"Video", u"gap", u"z", 2);
  ProfileSetString(profile, u"Sound", u"Volume", u"0.5", 0);
  EXPECT_EQ(SaveText(profile, "plain.ini"),
            u"\uFEFF[]\r\ntop=1\r\n\r\n[Video]\r\nMode=1024,768\r\ngap=,,z\r\n\r\n"
            u"[Sound]\r\nVolume=0.5\r\n\r\n");

  HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
  HandleClose(profile);  // the enumerator keeps the profile
  std::vector<U16> names;
  while (const char16_t *name = ProfileSectionEnumNext(sections))
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<U16>{u"", u"Video", u"Sound"}));
  HandleClose(sections);
}

TEST_F(ProfileFileTest, AnyValueSurvivesSaveAndLoad) {
  std::vector<U16> values = {
      u"plain",          u"a,b",         u"semi ;colon",  u";lead",         u"  both ends \t",
      u"\"quoted\"",     u"say \"\"",    u"line\nbreak",  u"=[x]",          u"\"",
      u",",              u" ",           u"tab\tinside",  u"\u00e9\u4e2d",  u"trail\\",
  };
  // Longer than any line limit.
  values.push_back(U16(5000, u'x'));
  // The comma makes the long value one that needs quotes, so length and quoting are tested
  // together.
  values.back().push_back(u',');
  HProfile profile = ProfileCreate();
  // The 15 listed values and the long one fill exactly the 16 slots that Values reads; adding more
  // means raising that bound.
  for (uint32_t i = 0; i < values.size(); ++i)
    ProfileSetString(profile, u"S", u"k", values[i].c_str(), i);
  ProfileSetString(profile, u"S", u"single", u" spaced, value ", 0);
  SaveText(profile, "round.ini");
  HandleClose(profile);

  HProfile loaded = ProfileCreate();
  ASSERT_TRUE(ProfileLoadFile(loaded, m_folder.Path("round.ini").c_str()));
  EXPECT_EQ(Values(loaded, u"S", u"k"), values);
  EXPECT_EQ(Values(loaded, u"S", u"single"), (std::vector<U16>{u" spaced, value "}));
  HandleClose(loaded);
}

// Each statement runs in a child process, so the profile here outlives them. The second argument
// must match the child's error output, which ties the failure to the named parameter.
TEST(ProfileDeathTest, NullArguments) {
  HProfile profile = ProfileCreate();
  EXPECT_DEATH(ProfileGetString(nullptr, u"", u"", u"", 0), "profile");
  EXPECT_DEATH(ProfileGetString(profile, nullptr, u"k", u"", 0), "sectionStr");
  EXPECT_DEATH(ProfileGetInt(profile, u"s", nullptr, 0, 0), "keyStr");
  EXPECT_DEATH(ProfileSetString(profile, u"s", u"k", nullptr, 0), "valueStr");
  EXPECT_DEATH(ProfileLoadFile(nullptr, u"x"), "profile");
  HandleClose(profile);
}

}  // namespace
