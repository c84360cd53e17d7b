/*
 * Checks how the message of the day picks its entries and shows them, from the flag parser up to
 * the finished panel. The parser and season tests call plain functions, the collecting test reads
 * a stored profile, and the panel tests open ActMotdProc in the dialog fixture and look at
 * opacity, list items and recorded calls. The clock, the weekly rotations and the link opener are
 * replaced through m_services. Python writes the UTF-16 files and computes the expected seasons,
 * so tests that depend on it are skipped where it is not available.
 */
#include <sstream>

#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfade.h"
#include "testing/python.h"
#include "yv/ui/account/actdlg_fixture_test.h"
#include "yv/ui/account/actmotd.h"

namespace {

// A profile as the server would send it, written by Python as UTF-16.
const char *PROFILE = R"([Everyone]
header = For everyone
text = "Welcome, <a=1>https://example.invalid/news</a>"
[Europe German]
exact = LocEurope LangGerman
header = Nur Europa
[French or German]
partial = LangFrench	LangGerman
header = Francais ou Deutsch
[Unknown]
exact = LangKlingon
header = never
[Prefix]
partial = LangEnglishX
header = English prefix
[chatfilter]
header = never either
)";

// Python's utf-16 codec puts a byte order mark in front of the text. The bytes come back as one
// line of hex, which survives a text pipe; without output the result is empty.
std::vector<uint8_t> Utf16(const std::string &text) {
  std::vector<std::string> out =
      PythonRunShared("import sys\nprint(sys.stdin.read().encode('utf-16').hex())\n", text);
  return out.empty() ? std::vector<uint8_t>() : FromHex(out[0]);
}

TEST(MotdFlags, TokensAreMatchedByTheirStart) {
  std::u16string longToken(MOTD_MAX_TOKEN_CHARS + 1, u'L');
  // On success only flags is compared, on failure only bad. Languages take the low bits and
  // territories those from 16 up: LocEurope is territory 2 and LangGerman language 3, so the mask
  // is 1 << 18 | 1 << 3 = 0x40008. The last case is one long token, reported cut to its first 256
  // units.
  const struct {
    std::u16string value;
    bool ok;
    uint32_t flags;
    std::u16string bad;
  } CASES[] = {
      {u"", true, 0, u""},
      {u"  \t ", true, 0, u""},
      {u"LocEurope LangGerman", true, 0x40008, u""},
      {u"langfrench\tLANGGERMAN", true, 0xC, u""},
      {u"LangEnglishX", true, 0x1, u""},
      {u"LocCHN LocCHS LocCHT", true, 0x680000, u""},
      {u"LangEnglish LangKlingon", false, 0, u"LangKlingon"},
      {u"Lang", false, 0, u"Lang"},
      {u"LangEnglish" + longToken, false, 0, (u"LangEnglish" + longToken).substr(0, 256)},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(ActNarrow(c.value.c_str()).substr(0, 40));
    // A value no case expects, so a parser that leaves flags unwritten fails even where 0 is
    // right.
    uint32_t flags = 0xDEAD;
    std::u16string bad;
    EXPECT_EQ(MotdParseFlags(c.value.c_str(), &flags, &bad), c.ok);
    if (c.ok)
      EXPECT_EQ(flags, c.flags);
    else
      EXPECT_EQ(bad, c.bad);
  }
}

// Seasons for UTC times, with Python's datetime as the oracle.
TEST(MotdSeasons, WindowsFollowTheCalendar) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Each row of T is a start, an end and a 1 when the end lies in the next year; its index is the
  // bit in the mask. Both limits are exclusive: 2028-01-24 20:00 is the start of row 0 and gives
  // no bit, one minute later gives bit 0.
  const char *script = R"(
from datetime import datetime, timezone
T = [((1,24,20),(2,7,20),0), ((6,20,19),(7,4,19),0), ((10,11,19),(11,2,20),0),
     ((12,12,20),(1,2,20),1), ((1,1,0),(1,2,20),0), ((3,7,19),(3,21,19),0),
     ((4,1,7),(4,2,7),0), ((4,3,19),(4,17,19),0), ((4,15,19),(5,6,19),0),
     ((7,17,19),(7,31,19),0), ((8,18,19),(9,1,19),0), ((9,6,19),(9,20,19),0),
     ((10,1,7),(11,1,8),0), ((11,14,20),(11,28,20),0)]
times = [(2027,1,1,12,0), (2026,12,20,0,0), (2027,4,16,0,0), (2028,1,24,20,0),
         (2028,1,24,20,1), (2028,2,29,12,0), (2026,12,31,23,59), (2027,1,2,20,0),
         (2027,4,17,18,59), (2027,10,20,0,0), (1999,11,20,0,0), (2040,6,1,0,0)]
for t in times:
    now = datetime(*t, tzinfo=timezone.utc)
    mask = 0
    for i, (s, e, nxt) in enumerate(T):
        start = datetime(now.year, s[0], s[1], s[2], tzinfo=timezone.utc)
        end = datetime(now.year + nxt, e[0], e[1], e[2], tzinfo=timezone.utc)
        if start < now < end:
            mask |= 1 << i
    print(int(now.timestamp()), mask)
)";
  std::vector<std::string> lines = PythonRunOnce(script);
  // Stops on a short answer, since lines[0] to lines[2] are read below.
  ASSERT_EQ(lines.size(), 12u);
  for (const std::string &line : lines) {
    SCOPED_TRACE(line);
    std::istringstream in(line);
    int64_t seconds = 0;
    uint32_t mask = 0;
    in >> seconds >> mask;
    EXPECT_EQ(MotdActiveSeasons(seconds), mask);
  }
  // The cases the calendar makes special.
  EXPECT_EQ(MotdActiveSeasons(std::stoll(lines[0])), 1u << 4);               // Jan 1
  // Row 3 runs from Dec 12 of the current year to Jan 2 of the next. A time on Jan 1 is measured
  // against the coming December, so row 4 has to cover it.
  EXPECT_EQ(MotdActiveSeasons(std::stoll(lines[1])), 1u << 3);               // Dec 20
  EXPECT_EQ(MotdActiveSeasons(std::stoll(lines[2])), (1u << 7) | (1u << 8));  // Apr 16
}

// The service table holds plain function pointers, so the lambdas put into it cannot capture; what
// they return lives in static members, which SetUp resets because they outlive a single test.
class MotdTest : public ActDlgTest {
protected:
  void SetUp() override {
    ActDlgTest::SetUp();
    m_services.fileTimeUtc = [] { return s_fileTime; };
    m_services.weeklyRotation = [](uint32_t which) { return which ? s_rotationB : s_rotationA; };
    m_services.openUrlText = [](const char16_t *url) { ActCall("open " + ActNarrow(url)); };
    s_fileTime = FileTimeOf(1780000000);  // 2026-05-28, no season
    s_rotationA = s_rotationB = 0;
    m_table.Set(0, 8, u"%str1%");
  }
  // The seconds from 1601 to 1970 are added before scaling to 100 ns units: Unix time 0 becomes
  // 116444736000000000.
  static uint64_t FileTimeOf(int64_t unixSeconds) {
    return (uint64_t)(unixSeconds + 11644473600LL) * 10000000u;
  }
  // The caller closes the returned profile.
  HProfile LoadProfile() {
    Store(MOTD_FILE_ID, Utf16(PROFILE));
    HProfile profile = ProfileCreate();
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(MOTD_FILE_ID, path);
    EXPECT_TRUE(ProfileLoadFile(profile, path));
    return profile;
  }
  // Flattens both kinds of header to strings: a literal one as it is, one given by text id as its
  // decimal number.
  static std::vector<std::string> Headers(const std::vector<MotdEntry> &entries) {
    std::vector<std::string> out;
    for (const MotdEntry &e : entries)
      out.push_back(e.headerText == MOTD_TEXT_NONE ? ActNarrow(e.header.c_str())
                                                   : std::to_string(e.headerText));
    return out;
  }
  uint32_t Page(uint32_t panel) { return CtlViewGetPage(FrameGetChild(panel, MOTD_CHILD_LIST)); }

  static inline uint64_t s_fileTime = 0;
  static inline uint32_t s_rotationA = 0, s_rotationB = 0;
};

// The exact section needs both its tokens to fit, the partial one either of them: German outside
// Europe loses Nur Europa but keeps the French or German entry. The section with an unknown token
// adds no entry and leaves a warning in the log.
TEST_F(MotdTest, SectionsMatchTerritoryAndLanguage) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  HProfile profile = LoadProfile();
  const struct {
    int32_t territory;
    uint32_t language;
    std::vector<std::string> headers;
  } CASES[] = {
      {2, 3, {"For everyone", "Nur Europa", "Francais ou Deutsch"}},
      {0, 3, {"For everyone", "Francais ou Deutsch"}},
      {2, 2, {"For everyone", "Francais ou Deutsch"}},
      {2, 0, {"For everyone", "English prefix"}},
      {-1, 0, {"For everyone", "English prefix"}},  // counts as territory 0
      {6, 10, {"For everyone"}},
  };
  LogQueue *log = LogQueueOpen(0);
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.territory << " " << c.language);
    std::vector<MotdEntry> entries;
    MotdCollect(profile, {c.territory, c.language, 1780000000, 0, 0}, &entries);
    EXPECT_EQ(Headers(entries), c.headers);
  }
  unsigned severity = 0;
  const char16_t *line = LogQueueRead(log, &severity);
  ASSERT_TRUE(line);
  EXPECT_EQ(std::u16string(line), u"Unknown flag token 'LangKlingon' in MotD file");
  EXPECT_EQ(severity, 2u);
  LogQueueClose(log);

  // Seasons and rotations follow the sections; a value without a row adds nothing.
  std::vector<MotdEntry> entries;
  int64_t april16 = 1807920000;  // 2027-04-16 00:00 UTC
  // Seasons and rotations need no profile: two open seasons and a row for each rotation value make
  // four entries.
  MotdCollect(nullptr, {0, 0, april16, 24, 14}, &entries);
  EXPECT_EQ(Headers(entries),
            (std::vector<std::string>{"99841", "99843", "100075", "100063"}));
  MotdCollect(nullptr, {0, 0, 1780000000, 7, 7}, &entries);
  EXPECT_TRUE(entries.empty());
  HandleClose(profile);
}

TEST_F(MotdTest, PanelListsEntriesAndStaysHiddenWithoutTerritory) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  Store(MOTD_FILE_ID, Utf16(PROFILE));
  m_world.territory = -1;
  uint32_t panel = Open(ActMotdProc, nullptr, {280, 360});
  Step(300);
  EXPECT_EQ(FrameGetOpacity(panel), 0.0f);
  EXPECT_TRUE(CtlFrameListIsEmpty(Page(panel)));

  // The server names the territory: the panel fills and fades in.
  m_world.territory = 2;
  m_world.textLanguage = 3;
  // Event 10 is GC_EVENT_TERRITORY; the fixture's world already holds the same territory when it
  // arrives.
  Word(10, 2);
  Step(300);
  EXPECT_EQ(FrameGetOpacity(panel), 1.0f);
  // Territory 2 with language 3 matches three sections, so items 0 to 2 exist and item 3 gives 0.
  uint32_t first = CtlFrameListGetItemFrameId(Page(panel), 0);
  uint32_t second = CtlFrameListGetItemFrameId(Page(panel), 1);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(CtlFrameListGetItemFrameId(Page(panel), 2));
  EXPECT_FALSE(CtlFrameListGetItemFrameId(Page(panel), 3));
  // Only the first entry starts expanded; the header toggles it.
  EXPECT_TRUE(FrameIsShown(FrameGetChild(first, MOTD_ENTRY_CHILD_BODY)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(second, MOTD_ENTRY_CHILD_BODY)));
  // Sent in the child's name, as if the header itself had reported its link.
  FrameNotifyParent(FrameGetChild(second, MOTD_ENTRY_CHILD_HEADER), CTLML_NOTIFY_LINK, nullptr,
                    nullptr);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(second, MOTD_ENTRY_CHILD_BODY)));
  FrameNotifyParent(FrameGetChild(first, MOTD_ENTRY_CHILD_BUTTON), CTL_BTN_NOTIFY_CLICK, nullptr,
                    nullptr);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(first, MOTD_ENTRY_CHILD_BODY)));

  // Nothing to show: hidden again.
  Store(MOTD_FILE_ID, Utf16("[Only]\nexact = LocKorea\n"));
  // Event 51, GC_EVENT_MOTD, makes the panel take up the new file, whose one section does not fit
  // territory 2.
  Word(51, 0);
  Step(300);
  EXPECT_EQ(FrameGetOpacity(panel), 0.0f);
  EXPECT_TRUE(CtlFrameListIsEmpty(Page(panel)));
}

TEST_F(MotdTest, BodyLinksOpenWebAddressesOnly) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The scheme has to be http or https, in capitals or not, with something after the slashes; the
  // other links leave the call list empty.
  const struct {
    std::string link;
    std::vector<std::string> calls;
  } CASES[] = {
      {"https://example.invalid/news", {"open https://example.invalid/news"}},
      {"HTTP://example.invalid/", {"open HTTP://example.invalid/"}},
      {"file:///etc/passwd", {}},
      {"javascript:alert(1)", {}},
      {"http://", {}},
  };
  m_world.territory = 0;
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.link);
    // Calls recorded for the previous link would otherwise be counted again.
    m_world.calls.clear();
    Store(MOTD_FILE_ID, Utf16("[News]\nheader = News\ntext = \"<a=1>" + c.link + "</a>\"\n"));
    uint32_t panel = Open(ActMotdProc, nullptr, {280, 360});
    Step();
    Step();
    uint32_t entry = CtlFrameListGetItemFrameId(Page(panel), 0);
    ASSERT_TRUE(entry);
    // The link number from the a=1 tag travels as the pointer's value.
    FrameNotifyParent(FrameGetChild(entry, MOTD_ENTRY_CHILD_BODY), CTLML_NOTIFY_LINK,
                      (void *)(uintptr_t)1, nullptr);
    EXPECT_EQ(m_world.calls, c.calls);
    FrameDestroy(panel);
  }
}

}  // namespace
