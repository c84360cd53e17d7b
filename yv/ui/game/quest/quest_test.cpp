// The quest log's rules on their own: where a quest is grouped, how an
// objectives text splits into tasks, the location line and the abandon
// button's state.
#include "yv/ui/game/quest/quest_test.h"

#include <sstream>

#include "base/rtl/str.h"
#include "testing/python.h"

namespace {

std::string Utf8(const std::u16string &s) {
  std::string out(4 * s.size() + 1, '\0');
  out.resize(StrToUtf8(out.data(), s.c_str(), (uint32_t)out.size()));
  return out;
}

// The rows fix the order in which the flags count. Being the mission or being on the current map
// beats both group flags, group 1 beats group 2, and the rest sort last with 3. Groups from a text
// take its hash as their code, so quests with the same coded group text meet in one group.
TEST_F(QuestTest, GroupCodesSortCodesAndNamesFollowTheFlags) {
  const std::u16string harbour = m_world.mapNames[3];
  const std::u16string guild = QuestLiteral(u"Guild Hall");
  // The map name is itself coded, so it goes in as a coded parameter and not as a literal one.
  const std::u16string here = TextEncodeIdArgs(1123, TEXT_PARAM_CODED_FIRST, harbour.c_str(), 0u);
  const struct {
    bool mission;
    uint32_t flags;
    uint32_t groupCode, sortCode;
    std::u16string name;
  } CASES[] = {
      {true, 0, 0, 0, here},
      {false, QUEST_FLAG_CURRENT_MAP, 0, 0, here},
      {false, QUEST_FLAG_CURRENT_MAP | QUEST_FLAG_GROUP_1 | QUEST_FLAG_GROUP_2, 0, 0, here},
      {false, QUEST_FLAG_GROUP_1, 1, 1, TextEncodeId(1124)},
      {false, QUEST_FLAG_GROUP_1 | QUEST_FLAG_GROUP_2, 1, 1, TextEncodeId(1124)},
      {false, QUEST_FLAG_GROUP_2, StrHash(guild.c_str()), 2,
       TextEncodeIdArgs(71288, TEXT_PARAM_CODED_FIRST, guild.c_str(), 0u)},
      {false, QUEST_FLAG_GUIDE | QUEST_FLAG_NO_ABANDON, StrHash(guild.c_str()), 3,
       TextEncodeIdArgs(1125, TEXT_PARAM_CODED_FIRST, guild.c_str(), 0u)},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << "mission " << c.mission << " flags " << c.flags);
    QuestGroupInfo info;
    QuestGroupOf(c.mission, c.flags, guild.c_str(), harbour.c_str(), &info);
    EXPECT_EQ(info.groupCode, c.groupCode);
    EXPECT_EQ(info.sortCode, c.sortCode);
    EXPECT_EQ(std::u16string(info.name.Ptr()), c.name);
  }
  // A group text the server broke is an empty one, not an assertion.
  const char16_t broken[] = {u'A', 0};  // no text id first
  QuestGroupInfo info;
  QuestGroupOf(false, 0, broken, nullptr, &info);
  // The broken text counts as an empty one, so the group code is the hash of the empty string.
  EXPECT_EQ(info.groupCode, StrHash(u""));
  // The mission's group code depends on neither text: it stays 0 with no group text and a broken
  // map name.
  QuestGroupOf(true, 0, nullptr, broken, &info);
  EXPECT_EQ(info.groupCode, 0u);
}

TEST_F(QuestTest, ObjectivesSplitAsARegularExpressionSplitterDoes) {
  // Besides plain cases these cover markers in capitals and mixed case, a marker with no text
  // after it, two markers in a row, braces that are no marker, a lone brace and the empty text.
  // The accented letters take one UTF-16 unit each, so the offsets agree with Python's count of
  // characters.
  const std::u16string TEXTS[] = {
      u"{s}First{sc}Second", u"Intro{s}Task", u"{SC}Done{S}Open", u"Plain text only",
      u"{s}", u"{sc}{s}Odd", u"{s}a{b}c{sc}", u"{x}{s}y", u"{", u"{{sc}z", u"{Sc}\u00e9t\u00e9{s} ",
      u"",
  };
  std::string input;
  std::ostringstream ours;
  for (const std::u16string &text : TEXTS) {
    // A newline ends each text in the input, so a text may not contain one itself.
    input += Utf8(text) + "\n";
    TArray<QuestObjective> tasks(4);
    QuestSplitObjectives(text.c_str(), &tasks);
    // One line holds the count and then start:chars:completed for each task; "{s}First{sc}Second"
    // gives "2 3:5:0 12:6:1".
    ours << tasks.Count();
    for (uint32_t i = 0; i < tasks.Count(); ++i)
      ours << " " << tasks[i].start << ":" << tasks[i].chars << ":" << tasks[i].completed;
    ours << "\n";
  }
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The model takes at most one marker, then reads up to the next brace after the current
  // character. An unknown brace therefore starts a task of its own: "{s}a{b}c{sc}" gives 3:1:0 and
  // 4:4:0, and the last marker gives none because no text follows it.
  const std::vector<std::string> oracle = PythonRun(R"(
import re, sys
marker = re.compile(r'\{sc\}|\{s\}', re.IGNORECASE)
for line in sys.stdin.read().split('\n')[:-1]:
    out, i = [], 0
    while i < len(line):
        m = marker.match(line, i)
        done = bool(m) and m.group().lower() == '{sc}'
        if m:
            i = m.end()
        if i >= len(line):
            break
        j = line.find('{', i + 1)
        j = len(line) if j < 0 else j
        out.append('%d:%d:%d' % (i, j - i, done))
        i = j
    print(' '.join([str(len(out))] + out))
)",
                                                    input);
  std::string expected;
  for (const std::string &line : oracle)
    expected += line + "\n";
  EXPECT_EQ(ours.str(), expected);

  // The two cases a player meets most, spelled out.
  TArray<QuestObjective> tasks(4);
  QuestSplitObjectives(u"{s}First{sc}Second", &tasks);
  ASSERT_EQ(tasks.Count(), 2u);
  EXPECT_EQ(tasks[0].start, 3u);
  EXPECT_EQ(tasks[0].chars, 5u);
  EXPECT_FALSE(tasks[0].completed);
  // The first task ends at 8 and the marker "{sc}" takes four characters, so the second starts at
  // 12.
  EXPECT_EQ(tasks[1].start, 12u);
  EXPECT_TRUE(tasks[1].completed);
  QuestSplitObjectives(u"Intro{s}Task", &tasks);
  ASSERT_EQ(tasks.Count(), 2u);
  // Text before the first marker is a task too, and an open one.
  EXPECT_FALSE(tasks[0].completed || tasks[1].completed);
}

TEST_F(QuestTest, LocationLineNamesTheTextsThatExist) {
  const std::u16string place = QuestLiteral(u"By the well");
  const std::u16string map = QuestLiteral(u"Harbour");
  // The pointers lead into the two strings above, which have to outlive the table. A null and an
  // empty text both count as absent.
  const struct {
    const char16_t *location;
    const char16_t *map;
    std::u16string line;  // empty: no line
  } CASES[] = {
      {u"", nullptr, u""},
      {nullptr, nullptr, u""},
      {place.c_str(), map.c_str(),
       TextEncodeIdArgs(1127, TEXT_PARAM_CODED_FIRST, place.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                        map.c_str(), 0u)},
      {u"", map.c_str(), TextEncodeIdArgs(1126, TEXT_PARAM_CODED_FIRST, map.c_str(), 0u)},
      {place.c_str(), nullptr, TextEncodeIdArgs(1126, TEXT_PARAM_CODED_FIRST, place.c_str(), 0u)},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - CASES));
    // The line is encoded into this array, so it has to live until the comparison is done.
    TextWordArray out;
    const char16_t *line = QuestLocationLine(&out, c.location, c.map);
    // A null line is turned into an empty string, which is how the table writes "no line".
    EXPECT_EQ(line ? std::u16string(line) : std::u16string(), c.line);
  }
}

TEST_F(QuestTest, AbandonButtonStateFollowsSelectionFlagsAndMap) {
  const QuestTag none = {QUEST_TYPE_NONE, (uint32_t)-1};
  const QuestTag mission = {QUEST_TYPE_MISSION, (uint32_t)-1};
  const QuestTag quest = {QUEST_TYPE_CHALLENGE, 7};
  // The rows also fix which rule wins: the current map hides the button even when abandoning is
  // forbidden, and the no-abandon flag gives tooltip 73947 with or without a map. Hidden and
  // enabled rows have tooltip 0.
  const struct {
    QuestTag tag;
    uint32_t flags, map;
    bool shown, enabled;
    uint32_t tooltip;
  } CASES[] = {
      {none, 0, 0, false, false, 0},
      {mission, 0, 0, false, false, 0},
      {quest, QUEST_FLAG_CURRENT_MAP, 0, false, false, 0},
      {quest, QUEST_FLAG_CURRENT_MAP | QUEST_FLAG_NO_ABANDON, 0, false, false, 0},
      {quest, QUEST_FLAG_NO_ABANDON, 0, true, false, 73947},
      {quest, QUEST_FLAG_NO_ABANDON, 12, true, false, 73947},
      {quest, QUEST_FLAG_GUIDE, 12, true, false, 1119},
      {quest, 0, 0, true, true, 0},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - CASES));
    const QuestAbandonState state = QuestAbandonStateOf(c.tag, c.flags, c.map);
    EXPECT_EQ(state.shown, c.shown);
    EXPECT_EQ(state.enabled, c.enabled);
    EXPECT_EQ(state.tooltip, c.tooltip);
  }
}

// A challenge's entry code is its id with the top bit set, so 5 becomes 0x80000005, and the
// mission has code 0, which no challenge can get. The id 0x7fffffff is refused, and so is a tag
// type that is neither mission nor challenge.
TEST_F(QuestTest, EntryCodesAssertPastTheirRange) {
  EXPECT_EQ(QuestEntryCode({QUEST_TYPE_CHALLENGE, 5}), 0x80000005u);
  EXPECT_EQ(QuestEntryCode({QUEST_TYPE_MISSION, (uint32_t)-1}), 0u);
  EXPECT_EQ(QuestTagOfEntryCode(0x80000005u).challengeCode, 5u);
  EXPECT_DEATH(QuestEntryCode({QUEST_TYPE_CHALLENGE, 0x7fffffff}), "questTag.challengeCode <");
  EXPECT_DEATH(QuestEntryCode({3, 0}), "No valid case for switch variable 'questTag.questType'");
}

}  // namespace
