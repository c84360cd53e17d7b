/*
 * Runs command lines through CmdParse and compares what a caller can observe: the result, the
 * reported errors in order, the surplus words and the values queried by id. Parse hands an Outcome
 * to the parser as userData, and the two callbacks fill it while the line is read. The table tests
 * build a new parser for each row, since assigned values stay in a parser and would carry over
 * into the next row. Separate tests cover option files on disk, the process's own command line,
 * and the assertions that end the process on bad definitions or queries.
 */
#include "base/rtl/cmd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osstr.h"
#include "testing/files.h"

namespace {

// An owning string, so that comparisons look at the text and not at pointers.
typedef std::u16string S;

// What a parse reported: "code message" for each error, in order.
struct Outcome {
  bool ok = false;
  std::vector<S> errors;
  std::vector<S> surplus;  // words the positional procedure took
  // The answer CollectSurplus gives: true lets the parse go on past a surplus word, false stops it
  // with error 4.
  bool takeSurplus = false;
};

// The text is copied because Report formats it in a local buffer that is gone once the callback
// returns. The code becomes a single digit, which is enough for codes 0 to 4.
void CollectError(const char16_t *message, uint32_t code, const char16_t *, const char16_t *,
                  void *userData) {
  ((Outcome *)userData)->errors.push_back(S(1, (char16_t)(u'0' + code)) + u" " + message);
}

// The word is recorded before the answer is given, so a refused word shows up in surplus as well
// as in the error.
bool CollectSurplus(const char16_t *word, void *userData) {
  Outcome *outcome = (Outcome *)userData;
  outcome->surplus.push_back(word);
  return outcome->takeSurplus;
}

// A null line makes CmdParse read the process's own command line.
Outcome Parse(HCmdParser parser, const char16_t *line, bool takeSurplus = false) {
  Outcome outcome;
  outcome.takeSurplus = takeSurplus;
  outcome.ok = CmdParse(parser, CollectSurplus, CollectError, line, &outcome);
  return outcome;
}

// Only for string entries, whose value is a pointer. It points to an empty string until a value is
// given, so the conversion never meets null. The result is a copy and outlives the parser.
S String(HCmdParser parser, uint32_t id) {
  return (const char16_t *)CmdGetValue(parser, id);
}

// Ids start at 1, which leaves 0 as an id without a definition for the death test.
enum : uint32_t { PORT = 1, PORTAL, PORTALDLL, MUTE, NOSOUND, NOFQDN, NOSHADERS };

// The names overlap on purpose for MatchName. "portaldllx" starts with port, portal and portaldll;
// the nine-character name wins and "x" is left as its value. In "nofqdnshaders", nofqdn takes six
// characters, then the search tries shared starts from 6 downwards until at 2 ("no") the remaining
// "shaders" completes noshaders.
const CmdDef OPTIONS[] = {
    {CMD_TYPE_UNSIGNED, u"port", PORT},       {CMD_TYPE_STRING, u"portal", PORTAL},
    {CMD_TYPE_STRING, u"portaldll", PORTALDLL}, {CMD_TYPE_FLAG, u"mute", MUTE},
    {CMD_TYPE_FLAG, u"nosound", NOSOUND},     {CMD_TYPE_FLAG, u"nofqdn", NOFQDN},
    {CMD_TYPE_FLAG, u"noshaders", NOSHADERS},
};

// An unknown switch yields two errors: ParseSwitch reports the unmatched text, then the whole word
// is offered as a positional. This table has no positional entries and the callback refuses, so
// error 4 follows and the parse stops. Flags matched before the failure keep their values, as mute
// does in "-mutex".
TEST(Cmd, SwitchesAndValues) {
  struct Case {
    const char16_t *line;
    bool ok;
    uint32_t port;
    S portal, portaldll;
    uintptr_t mute, nosound, nofqdn, noshaders;
    std::vector<S> errors;
  } cases[] = {
      {u"-port 6112", true, 6112, u"", u"", 0, 0, 0, 0, {}},
      {u"-port=6112", true, 6112, u"", u"", 0, 0, 0, 0, {}},
      {u"/port:6112", true, 6112, u"", u"", 0, 0, 0, 0, {}},
      {u"-port6112", true, 6112, u"", u"", 0, 0, 0, 0, {}},
      {u"-port 0x10", true, 16, u"", u"", 0, 0, 0, 0, {}},
      {u"-port=010", true, 8, u"", u"", 0, 0, 0, 0, {}},
      {u"-PORT 1", true, 1, u"", u"", 0, 0, 0, 0, {}},
      // The longest name wins.
      {u"-portal=x", true, 0, u"x", u"", 0, 0, 0, 0, {}},
      {u"-portaldll x", true, 0, u"", u"x", 0, 0, 0, 0, {}},
      {u"-portaldllx", true, 0, u"", u"x", 0, 0, 0, 0, {}},
      // A value after "=" is the whole rest of the word.
      {u"-portal=a-b/c:d", true, 0, u"a-b/c:d", u"", 0, 0, 0, 0, {}},
      {u"\"-portal=a b\"", true, 0, u"a b", u"", 0, 0, 0, 0, {}},
      {u"-portal=\"a b\"", false, 0, u"", u"", 0, 0, 0, 0, {u"4 Too many arguments: a b"}},
      // Flags: alone, with a sign, several in one switch.
      {u"-mute", true, 0, u"", u"", 1, 0, 0, 0, {}},
      {u"-mute+", true, 0, u"", u"", 1, 0, 0, 0, {}},
      {u"-mute -mute-", true, 0, u"", u"", 0, 0, 0, 0, {}},
      {u"-mutenosound", true, 0, u"", u"", 1, 1, 0, 0, {}},
      {u"-nofqdnshaders", true, 0, u"", u"", 0, 0, 1, 1, {}},
      {u"-mute/nosound", true, 0, u"", u"", 1, 1, 0, 0, {}},
      {u"-nosound-mute", true, 0, u"", u"", 1, 0, 0, 0, {}},  // "-" is nosound's value
      {u"-mute+nosound", true, 0, u"", u"", 1, 1, 0, 0, {}},
      {u"-mute=+ /nosound:-", true, 0, u"", u"", 1, 0, 0, 0, {}},
      // Bad values are reported; parsing goes on and the number read stays.
      {u"-port=6112x -mute", true, 6112, u"", u"", 1, 0, 0, 0,
       {u"2 Argument port invalid value: 6112x"}},
      {u"-mute=x", true, 0, u"", u"", 0, 0, 0, 0, {u"2 Argument mute invalid value: x"}},
      {u"-port -mute", true, 0, u"", u"", 0, 0, 0, 0, {u"2 Argument port invalid value: -mute"}},
      // No abbreviations: the parse stops at the first unknown switch.
      {u"-po -mute", false, 0, u"", u"", 0, 0, 0, 0,
       {u"0 Invalid argument: po", u"4 Too many arguments: -po"}},
      {u"-mutex -nosound", false, 0, u"", u"", 1, 0, 0, 0,
       {u"0 Invalid argument: x", u"4 Too many arguments: -mutex"}},
      {u"stray -mute", false, 0, u"", u"", 0, 0, 0, 0, {u"4 Too many arguments: stray"}},
      {u"", true, 0, u"", u"", 0, 0, 0, 0, {}},
      {u" \t\r\n", true, 0, u"", u"", 0, 0, 0, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.line, c.line + S(c.line).size()));
    HCmdParser parser = CmdParserCreate(OPTIONS, std::size(OPTIONS));
    Outcome outcome = Parse(parser, c.line);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(CmdGetValue(parser, PORT), c.port);
    EXPECT_EQ(String(parser, PORTAL), c.portal);
    EXPECT_EQ(String(parser, PORTALDLL), c.portaldll);
    EXPECT_EQ(CmdGetValue(parser, MUTE), c.mute);
    EXPECT_EQ(CmdGetValue(parser, NOSOUND), c.nosound);
    EXPECT_EQ(CmdGetValue(parser, NOFQDN), c.nofqdn);
    EXPECT_EQ(CmdGetValue(parser, NOSHADERS), c.noshaders);
    HandleClose(parser);
  }
}

TEST(Cmd, KindsAndDefinitionRules) {
  // The ids are sparse so that both lookups run. With five definitions the id map has min(1001,
  // 10) = 10 slots: 3, 7 and 9 are found through it, while 11 and 1000 need the search.
  enum : uint32_t { SCALE = 3, OFFSET = 7, SOUND = 9, QUIET = 11, LATE = 1000 };
  const CmdDef defs[] = {
      {CMD_TYPE_FLOAT, u"scale", SCALE},
      {CMD_TYPE_INT, u"offset", OFFSET},
      {CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"sound", SOUND},
      {CMD_TYPE_FLAG | CMD_CASE_SENSITIVE, u"Q", QUIET},
      {CMD_TYPE_STRING, u"late", LATE},  // beyond the id map
  };
  struct Case {
    const char16_t *line;
    float scale;
    int32_t offset;
    uintptr_t sound, quiet;
    S late;
    std::vector<S> errors;
  } cases[] = {
      {u"", 0, 0, 1, 0, u"", {}},
      {u"-scale 1.5 -offset=-7 -sound -Q -late x", 1.5f, -7, 0, 1, u"x", {}},
      {u"-scale=2.5x", 2.5f, 0, 1, 0, u"", {u"2 Argument scale invalid value: 2.5x"}},
      {u"-offset -0x10", 0, -16, 1, 0, u"", {}},
      {u"-sound+", 0, 0, 1, 0, u"", {}},
      {u"-sound-", 0, 0, 0, 0, u"", {}},
      {u"-late=a -late=b", 0, 0, 1, 0, u"b", {}},
      {u"-q", 0, 0, 1, 0, u"", {u"0 Invalid argument: q", u"4 Too many arguments: -q"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.line, c.line + S(c.line).size()));
    HCmdParser parser = CmdParserCreate(defs, std::size(defs));
    Outcome outcome = Parse(parser, c.line);
    EXPECT_EQ(outcome.errors, c.errors);
    // A float entry stores its bit pattern in the low 32 bits, so the bits are copied into a
    // float; a numeric conversion would give a different number.
    uint32_t bits = (uint32_t)CmdGetValue(parser, SCALE);
    float scale;
    memcpy(&scale, &bits, sizeof(scale));
    EXPECT_EQ(scale, c.scale);
    // The value holds the 32-bit pattern without sign extension: -7 is stored as 0xFFFFFFF9, and
    // the cast brings the sign back.
    EXPECT_EQ((int32_t)CmdGetValue(parser, OFFSET), c.offset);
    EXPECT_EQ(CmdGetValue(parser, SOUND), c.sound);
    EXPECT_EQ(CmdGetValue(parser, QUIET), c.quiet);
    EXPECT_EQ(String(parser, LATE), c.late);
    HandleClose(parser);
  }

  // Two entries with one id: queries find the later.
  const CmdDef twice[] = {{CMD_TYPE_FLAG, u"first", 5}, {CMD_TYPE_FLAG, u"second", 5}};
  // Two definitions give a map of at most four slots, so id 5 lies beyond it and the backward
  // search decides, meeting the later entry first.
  HCmdParser parser = CmdParserCreate(twice, 2);
  EXPECT_TRUE(Parse(parser, u"-first").ok);
  EXPECT_EQ(S(CmdGetEntry(parser, 5)->name), u"second");
  // "-first" marked only the first entry; the one that queries return is untouched.
  EXPECT_EQ(CmdGetEntry(parser, 5)->given, 0u);
  HandleClose(parser);
}

TEST(Cmd, PositionalArguments) {
  // LEVEL's flag byte is 1, which is non-zero but not CMD_POSITIONAL_REQUIRED, and so optional.
  // The fill order becomes NAME, then LEVEL: in "hero 5" the name takes "hero" and the level 5. A
  // quoted empty word also uses up a position.
  enum : uint32_t { LEVEL = 1, NAME, VERBOSE };
  // The optional entry comes first in the table; the required one is filled
  // first all the same.
  const CmdDef defs[] = {
      {1 | CMD_TYPE_UNSIGNED, nullptr, LEVEL},
      {CMD_POSITIONAL_REQUIRED | CMD_TYPE_STRING, nullptr, NAME},
      {CMD_TYPE_FLAG, u"verbose", VERBOSE},
  };
  struct Case {
    const char16_t *line;
    bool takeSurplus;
    bool ok;
    S name;
    uint32_t level;
    std::vector<S> errors, surplus;
  } cases[] = {
      {u"hero", false, true, u"hero", 0, {}, {}},
      {u"hero 5 -verbose", false, true, u"hero", 5, {}, {}},
      {u"\"\" 5", false, true, u"", 5, {}, {}},
      {u"-verbose", false, false, u"", 0, {u"3 Too few arguments"}, {}},
      {u"hero 5 more", false, false, u"hero", 5, {u"4 Too many arguments: more"}, {u"more"}},
      {u"hero 5 more most", true, true, u"hero", 5, {}, {u"more", u"most"}},
      // A switch that does not match is taken as a positional word.
      {u"-x", false, true, u"-x", 0, {u"0 Invalid argument: x"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.line, c.line + S(c.line).size()));
    HCmdParser parser = CmdParserCreate(defs, std::size(defs));
    Outcome outcome = Parse(parser, c.line, c.takeSurplus);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(outcome.surplus, c.surplus);
    EXPECT_EQ(String(parser, NAME), c.name);
    EXPECT_EQ(CmdGetValue(parser, LEVEL), c.level);
    HandleClose(parser);
  }
}

// Text files of options, UTF-16 with the byte-order mark.
std::string Utf16File(const S &text) {
  // ParseFile asserts that the text begins with the byte-order mark and skips it; these two bytes
  // are the mark in little-endian order.
  std::string bytes = "\xFF\xFE";
  for (char16_t ch : text) {
    // Low byte first, to agree with the mark. The zero high bytes are kept, since the string
    // tracks its own length.
    bytes += (char)(ch & 0xFF);
    bytes += (char)(ch >> 8);
  }
  return bytes;
}

TEST(Cmd, OptionFiles) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.Native().empty());
  // The file ends on an option that lacks its value. The pending entry lives in ParseState, which
  // the file and the outer line share, so the next word after the file supplies it. With no
  // further word, port stays 0 and no error is raised.
  folder.Write("args.txt", Utf16File(u"-mute\r\n-portal \"a b\"\r\n-port"));
  // Paths are written without quotes, so a blank in the folder's path would split the word.
  folder.Write("outer.txt", Utf16File(u"-nofqdn @" + folder.Path("args.txt")));
  // Sixteen nested opens succeed and the next is refused at FILE_DEPTH_MAX. Each level then
  // returns false without a report of its own, which is why a single error is expected.
  folder.Write("self.txt", Utf16File(u"-mute @" + folder.Path("self.txt")));
  const S args = folder.Path("args.txt"), outer = folder.Path("outer.txt");
  const S self = folder.Path("self.txt"), missing = folder.Path("missing.txt");
  // Cuts the separator and "args.txt", 1 + 8 characters, to leave the folder itself, which must be
  // refused as an option file.
  const S dir = args.substr(0, args.size() - 9);

  struct Case {
    S line;
    bool ok;
    uintptr_t mute, nosound, nofqdn;
    uint32_t port;
    S portal;
    std::vector<S> errors;
  } cases[] = {
      // The file's last option takes the next word after it as its value.
      {u"@" + args + u" 77 -nosound", true, 1, 1, 0, 77, u"a b", {}},
      {u"@" + outer, true, 1, 0, 1, 0, u"a b", {}},
      {u"\"@" + args + u"\"", true, 1, 0, 0, 0, u"a b", {}},
      {u"@" + missing + u" -mute", false, 0, 0, 0, 0, u"", {u"1 Invalid file: " + missing}},
      {u"@ -mute", false, 0, 0, 0, 0, u"", {u"1 Invalid file: "}},
      {u"@" + dir + u" -mute", false, 0, 0, 0, 0, u"", {u"1 Invalid file: " + dir}},
      // A file that names itself ends in an error, not in a stack overflow.
      {u"@" + self, false, 1, 0, 0, 0, u"", {u"1 Invalid file: " + self}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    HCmdParser parser = CmdParserCreate(OPTIONS, std::size(OPTIONS));
    Outcome outcome = Parse(parser, c.line.c_str());
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(CmdGetValue(parser, MUTE), c.mute);
    EXPECT_EQ(CmdGetValue(parser, NOSOUND), c.nosound);
    EXPECT_EQ(CmdGetValue(parser, NOFQDN), c.nofqdn);
    EXPECT_EQ(CmdGetValue(parser, PORT), c.port);
    EXPECT_EQ(String(parser, PORTAL), c.portal);
    HandleClose(parser);
  }
}

TEST(Cmd, ProcessCommandLineAfterTheProgramPath) {
  // The test runner's own words, as the system gives them.
  std::vector<S> words;
  // Linux ends each argument here with a zero byte, so a word is complete whenever one is read.
  FILE *f = fopen("/proc/self/cmdline", "rb");
  ASSERT_TRUE(f);
  std::string word;
  for (int ch; (ch = fgetc(f)) != EOF;) {
    if (ch) {
      word += (char)ch;
      continue;
    }
    char16_t wide[4096];
    StrToWide(wide, word.c_str(), 4096);
    words.push_back(wide);
    word.clear();
  }
  fclose(f);
  // Must hold before the erase below, which needs a first element. That element is the program
  // path, which CmdParse also skips.
  ASSERT_FALSE(words.empty());
  words.erase(words.begin());

  // No definitions: every word is surplus, switches after an error each.
  HCmdParser parser = CmdParserCreate(nullptr, 0);
  // Surplus words are accepted here, because a refusal would end the parse at the first one.
  Outcome outcome = Parse(parser, nullptr, true);
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.surplus, words);
  HandleClose(parser);
}

TEST(CmdDeathTest, BrokenDefinitionsAndQueries) {
  // This style starts the test program anew for each death check, instead of continuing in a bare
  // fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The name is valid, so the name assertions pass and CheckType is the one that stops on the kind
  // 0x500.
  const CmdDef badKind[] = {{0x500, u"x", 1}};
  EXPECT_DEATH(CmdParserCreate(badKind, 1), "No valid case for switch variable 'argType'");
  const CmdDef namedPositional[] = {{1, u"x", 1}};
  EXPECT_DEATH(CmdParserCreate(namedPositional, 1), "flagged \\|\\| !def\\[loop\\]\\.name");
  // A named option without a name has to stop at the assertion, before StrLen would read the null
  // pointer.
  const CmdDef unnamed[] = {{CMD_TYPE_FLAG, nullptr, 1}};
  EXPECT_DEATH(CmdParserCreate(unnamed, 1), "flagged");

  HCmdParser parser = CmdParserCreate(OPTIONS, std::size(OPTIONS));
  // Slot 0 of the id map holds the default index 0, which is port's entry. Only the comparison of
  // ids keeps this query from returning port.
  EXPECT_DEATH(CmdGetValue(parser, 0), "arg");
  EXPECT_DEATH(CmdGetValue(parser, 1234), "arg");
  EXPECT_DEATH(CmdGetEntry(nullptr, PORT), "ptr");
  // The deaths happen in child processes, so this parser is still open here.
  HandleClose(parser);
}

}  // namespace
