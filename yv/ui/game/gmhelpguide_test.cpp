/*
 * Tests the recent lists and the mission text lookup on their own, then the link groups, the page
 * and the dialog on the frame rig. The frame tests replace the game clients with lambdas that read
 * a World through g_world, so what a group lists follows from that data, the recent lists and the
 * names put in the string table. The context has to exist before a list is fed, so the fixtures
 * create it in SetUp and destroy it in TearDown. Link texts are read only after the string table
 * and the frames have been stepped.
 */
#include "yv/ui/game/gmhelpguide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uilink.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/uiapi.h"

namespace {

// ---------------------------------------------------------------------------
// The recent lists

class HelpGuideContextTest : public testing::Test {
protected:
  void SetUp() override { HelpGuideCreate(); }
  void TearDown() override { HelpGuideDestroy(); }
  // Packs each entry as missionId * 10 + missionMap: 61 is mission 6 in a game map, 50 the outpost
  // of mission 5. The buffer has one place more than the list may hold, so an overlong list would
  // show instead of being cut by max.
  std::vector<uint32_t> Missions() {
    HelpGuideMission out[HELP_GUIDE_RECENT_MISSIONS + 1];
    uint32_t count = HelpGuideGetRecentMissions(out, HELP_GUIDE_RECENT_MISSIONS + 1);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
      ids.push_back(out[i].missionId * 10 + out[i].missionMap);
    return ids;
  }
  std::vector<uint32_t> Skills() {
    uint32_t out[HELP_GUIDE_RECENT_SKILLS + 1];
    uint32_t count = HelpGuideGetRecentSkills(out, HELP_GUIDE_RECENT_SKILLS + 1);
    return std::vector<uint32_t>(out, out + count);
  }
};

TEST_F(HelpGuideContextTest, RecentListsKeepTheNewestFirst) {
  // Six missions go into five places, so mission 1 falls off and 21 is the last entry.
  for (uint32_t mission = 1; mission <= 6; ++mission)
    HelpGuideAddRecentMission(mission, 1);
  EXPECT_EQ(Missions(), (std::vector<uint32_t>{61, 51, 41, 31, 21}));
  // Mission 5 is already second. It moves to the front without a duplicate, so nothing falls off
  // the end.
  HelpGuideAddRecentMission(5, 1);
  EXPECT_EQ(Missions(), (std::vector<uint32_t>{51, 61, 41, 31, 21}));
  HelpGuideAddRecentMission(5, 1);
  EXPECT_EQ(Missions(), (std::vector<uint32_t>{51, 61, 41, 31, 21}));
  // The same mission's outpost is another page.
  HelpGuideAddRecentMission(5, 0);
  // The entry is keyed by mission and map kind together: 50 comes in beside 51 and pushes out 21.
  EXPECT_EQ(Missions(), (std::vector<uint32_t>{50, 51, 61, 41, 31}));
  // Ids and map kinds from the server past the tables are left out.
  HelpGuideAddRecentMission(MISSIONS, 0);
  HelpGuideAddRecentMission(7, 2);
  EXPECT_EQ(Missions(), (std::vector<uint32_t>{50, 51, 61, 41, 31}));

  // Twenty skills for 18 places: 100 and 101 fall off, which leaves 119 down to 102.
  for (uint32_t skill = 100; skill < 120; ++skill)
    HelpGuideAddRecentSkill(skill);
  std::vector<uint32_t> skills = Skills();
  ASSERT_EQ(skills.size(), (size_t)HELP_GUIDE_RECENT_SKILLS);
  EXPECT_EQ(skills.front(), 119u);
  EXPECT_EQ(skills.back(), 102u);
  // 102 is the oldest entry, so moving it to the front leaves 103 last. SKILLS is the first id
  // past the table and must not take the front place from it.
  HelpGuideAddRecentSkill(102);
  HelpGuideAddRecentSkill(SKILLS);
  EXPECT_EQ(Skills().front(), 102u);
  EXPECT_EQ(Skills().back(), 103u);

  HelpGuideReset();
  EXPECT_TRUE(Missions().empty());
  EXPECT_TRUE(Skills().empty());
}

// Uses no fixture, because the first check needs a process without a context. EXPECT_DEATH runs
// its statement in a child process, so the failing calls leave this process as it was.
TEST(HelpGuideContextDeathTest, OneContextAndNoneMissing) {
  EXPECT_DEATH(HelpGuideAddRecentSkill(1), "HelpGuide::s_context");
  HelpGuideCreate();
  EXPECT_DEATH(HelpGuideCreate(), "!HelpGuide::s_context");
  HelpGuideDestroy();
  HelpGuideReset();  // nothing to empty
}

TEST(HelpGuideMissionText, TypeAndMapPickTheText) {
  const struct {
    uint32_t type, map, text;
  } CASES[] = {
      {0, 0, 70144}, {0, 1, 70143}, {12, 1, 70150}, {7, 0, 70149}, {11, 1, 70153},
      {19, 0, 77604}, {16, 1, 70140},
      // A mission of type 20 in a game map is given text 3 on purpose; the
      // others below have no row and fall back to it.
      {20, 1, 3},    {2, 0, 3},     {14, 0, 3},     {21, 1, 3},    {0, 2, 3},
  };
  // The mission id stays 1, since only the type and the map kind pick the text. The trace names
  // the row that failed, as one expectation serves the whole table.
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.map);
    EXPECT_EQ(HelpGuideMissionTypeText(1, c.type, c.map), c.text);
  }
}

// ---------------------------------------------------------------------------
// Link groups on the frame rig

struct World {
  uint32_t agent = 5;
  // SKILLS marks an empty slot, so four of the eight slots hold a skill.
  uint32_t bar[8] = {100, 101, 102, 103, SKILLS, SKILLS, SKILLS, SKILLS};
  std::vector<std::u16string> allianceGuilds;
  // A secondary profession of 0 means none: MyCharacterListsProfessionsAndTheBar expects a single
  // profession link.
  uint32_t primary = 1, secondary = 0;
};
// The service members are plain function pointers, so their lambdas cannot capture the fixture and
// reach the running test's World through this pointer.
World *g_world;

class HelpGuideGroupTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    UrlSetLanguage(LANGUAGE_ENGLISH);
    g_world = &m_world;
    GmHelpGuideServices s = {};
    s.challengeEnum = [](uint32_t *) { return 0xffffffffu; };
    s.questInfoEnum = [](uint32_t *) { return 0xffffffffu; };
    s.missionId = [] { return 1u; };
    s.mapKind = [] { return 0u; };
    // The names written point into the World's own strings, so a test must not change
    // allianceGuilds while a group is still reading them.
    s.allianceGuildNames = [](const char16_t **names, uint32_t max) {
      uint32_t n = 0;
      for (const std::u16string &name : g_world->allianceGuilds)
        if (n < max)
          names[n++] = name.c_str();
      return n;
    };
    s.tableGuildNames = [](const char16_t **, uint32_t) { return 0u; };
    s.controlledAgent = [] { return g_world->agent; };
    // Another agent, or a slot past the eighth, reads as empty. The cast gives both branches of
    // the conditional the same type.
    s.skillBarSkill = [](uint32_t agent, uint32_t slot) {
      return agent == g_world->agent && slot < 8 ? g_world->bar[slot] : (uint32_t)SKILLS;
    };
    s.primaryProfession = [](uint32_t) { return g_world->primary; };
    s.secondaryProfession = [](uint32_t) { return g_world->secondary; };
    s.missionWord = [](uint32_t mission, uint32_t word) { return word == 3 ? 0u : mission; };
    // Text ids are computed: skill 101 is named by text 60101 and profession 1 by text 61001. A
    // test gives a skill its name by calling Name with that sum.
    s.skillNameText = [](uint32_t skill) { return 60000 + skill; };
    s.professionNameText = [](uint32_t p) { return 61000 + p; };
    GmHelpGuideSetServices(&s);
    HelpGuideCreate();
  }
  // Undoes SetUp in reverse. g_world is cleared only after the default services are back, so no
  // lambda can run with a null World.
  void TearDown() override {
    HelpGuideDestroy();
    GmHelpGuideSetServices(nullptr);
    g_world = nullptr;
    UiCtlTest::TearDown();
  }
  // The group type travels as the value of the create argument's pointer, not as the address of a
  // variable.
  uint32_t MakeGroup(uint32_t type) {
    return FrameCreate(m_parent, HELP_GUIDE_STYLE_GROUP_HEADER, 7, GmHelpGuideGroupProc,
                       (void *)(uintptr_t)type, nullptr);
  }
  // The links' texts once decoded, in list order.
  std::vector<std::u16string> Links(uint32_t group) {
    m_table.Update(16);
    Steps();
    std::vector<std::u16string> texts;
    uint32_t list = FrameGetChild(group, HELP_GROUP_CHILD_LINKS);
    for (uint32_t link = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); link;
         link = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, link)) {
      TArray<char16_t> text;
      FrameSendMessage(link, UI_LINK_MSG_GET_TEXT, &text, nullptr);
      // A link without text gives an empty string, so the pointer of an empty array is not used.
      texts.push_back(text.Count() ? std::u16string(text.Ptr()) : u"");
    }
    return texts;
  }
  void Name(uint32_t id, const std::u16string &text) { m_table.Set(m_table.Language(), id, text); }
  World m_world;
};

TEST_F(HelpGuideGroupTest, RecentSkillsLeaveOutTheBarAndStopAtTen) {
  // The bar's skills get names too, so one that wrongly got into the list would be readable in the
  // failure.
  for (uint32_t skill : {100u, 101u, 102u, 103u})
    Name(60000 + skill, u"bar" + std::u16string(1, (char16_t)(u'0' + skill - 100)));
  for (uint32_t skill = 200; skill < 220; ++skill)
    Name(60000 + skill, u"s" + std::u16string(1, (char16_t)(u'A' + skill - 200)));
  // Oldest first: 200 .. 213, and the bar's own skills in between.
  for (uint32_t skill = 200; skill < 214; ++skill) {
    HelpGuideAddRecentSkill(skill);
    if (skill == 205)
      HelpGuideAddRecentSkill(101);
    if (skill == 210)
      HelpGuideAddRecentSkill(103);
  }
  uint32_t group = MakeGroup(HELP_GROUP_RECENT_SKILLS);
  // The list holds 213, 212, 211, 103, 210 to 206, 101, 205, 204 and older. The bar's 103 and 101
  // are skipped before counting, so ten links reach down to 204 (sE); counting them would end at
  // 206 (sG).
  EXPECT_EQ(Links(group), (std::vector<std::u16string>{u"sN", u"sM", u"sL", u"sK", u"sJ", u"sI",
                                                        u"sH", u"sG", u"sF", u"sE"}));
  // A new skill refills the group.
  HelpGuideAddRecentSkill(219);
  EXPECT_EQ(Links(group).front(), u"sT");
  uint32_t available = 0;
  FrameSendMessage(group, HELP_GROUP_MSG_PAGES_AVAILABLE, nullptr, &available);
  EXPECT_EQ(available, 1u);
}

TEST_F(HelpGuideGroupTest, GuildNamesAppearOnceInOrder) {
  Name(8, u"%str1%");
  // The empty name is dropped, repeats collapse into one link, and the result is sorted by name:
  // Oak comes first here but last in the group.
  m_world.allianceGuilds = {u"Oak", u"Ash", u"Oak", u"", u"Birch", u"Ash"};
  uint32_t group = MakeGroup(HELP_GROUP_GUILDS);
  EXPECT_EQ(Links(group), (std::vector<std::u16string>{u"Ash", u"Birch", u"Oak"}));
}

TEST_F(HelpGuideGroupTest, MyCharacterListsProfessionsAndTheBar) {
  Name(70157, u"P");
  Name(60100, u"b0");
  Name(60101, u"b1");
  Name(60102, u"b2");
  Name(60103, u"b3");
  uint32_t group = MakeGroup(HELP_GROUP_MY_CHARACTER);
  EXPECT_EQ(Links(group), (std::vector<std::u16string>{u"P", u"b0", u"b1", u"b2", u"b3"}));
  // Only the controlled agent's changes refill it.
  m_world.bar[4] = 104;
  Name(60104, u"b4");
  // The message's first word is the agent. Agent 6 is not the controlled one, so the list stays at
  // five links although slot 4 already holds skill 104; the same message for agent 5 brings the
  // sixth.
  uint32_t other[3] = {6, 0, 0};
  FrameBroadcastMessage(0x1000005e, other, nullptr);
  EXPECT_EQ(Links(group).size(), 5u);
  uint32_t mine[3] = {5, 0, 0};
  FrameBroadcastMessage(0x1000005e, mine, nullptr);
  EXPECT_EQ(Links(group).size(), 6u);
}

TEST_F(HelpGuideGroupTest, EmptyGroupsHideAndClosedGroupsStayClosed) {
  // The page hides groups without a link (no recent missions yet).
  uint32_t page = FrameCreate(m_parent, 0, 8, GmHelpGuidePageProc, nullptr, nullptr);
  uint32_t groups = FrameGetChild(page, HELP_PAGE_CHILD_GROUPS);
  ASSERT_TRUE(groups);
  uint32_t missions = FrameGetChild(groups, 3);
  uint32_t skills = FrameGetChild(groups, 2);
  ASSERT_TRUE(missions);
  EXPECT_FALSE(FrameIsShown(missions));
  EXPECT_FALSE(FrameIsShown(skills));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(groups, 1)));  // my character
  // The broadcast that follows makes the group build its first link, and the page then shows the
  // group without being made anew.
  HelpGuideAddRecentMission(4, 1);
  Steps();
  EXPECT_TRUE(FrameIsShown(missions));

  // Closing a group through its header is remembered for the next dialog.
  uint32_t header = FrameGetChild(missions, HELP_GROUP_CHILD_HEADER);
  uint32_t expand = FrameGetChild(header, UI_GROUP_CHILD_EXPAND);
  CtlBtnClick(expand);
  Steps();
  // Closing hides only the list of links; the group and its header stay visible, as the checks on
  // the second page confirm.
  EXPECT_FALSE(FrameIsShown(FrameGetChild(missions, HELP_GROUP_CHILD_LINKS)));
  FrameDestroy(page);
  page = FrameCreate(m_parent, 0, 8, GmHelpGuidePageProc, nullptr, nullptr);
  missions = FrameGetChild(FrameGetChild(page, HELP_PAGE_CHILD_GROUPS), 3);
  EXPECT_TRUE(FrameIsShown(missions));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(missions, HELP_GROUP_CHILD_LINKS)));
  // Starts at 1, so the 0 expected below has to come from the header's answer.
  uint32_t open = 1;
  FrameSendMessage(FrameGetChild(missions, HELP_GROUP_CHILD_HEADER), UI_GROUP_MSG_IS_OPEN,
                   nullptr, &open);
  EXPECT_EQ(open, 0u);
  // Open again for the groups of later tests in this run.
  CtlBtnClick(FrameGetChild(FrameGetChild(missions, HELP_GROUP_CHILD_HEADER),
                            UI_GROUP_CHILD_EXPAND));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(missions, HELP_GROUP_CHILD_LINKS)));
}

// The search opens the wiki's search for the typed text, or the wiki's
// front page for none.
TEST_F(HelpGuideGroupTest, SearchOpensTheWikiSearch) {
  uint32_t dialog = FrameCreate(m_parent, 0, 9, GmHelpGuideProc, nullptr, nullptr);
  ASSERT_TRUE(FrameGetChild(dialog, HELP_GUIDE_CHILD_VIEW));
  std::vector<std::string> opened;
  // The spy must be a captureless lambda to serve as a frame procedure, so it finds the test's
  // vector through a static pointer. That pointer is cleared once the clicks are done, because the
  // listener frame outlives them.
  static std::vector<std::string> *s_opened;
  s_opened = &opened;
  auto spy = [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    if (hdr->msgId == UI_MSG_OPEN_URL && s_opened)
      s_opened->push_back((const char *)param);
    return FrameDefProc(hdr, param, extra);
  };
  uint32_t listener = FrameCreate(m_parent, 0, 10, spy, nullptr, nullptr);
  FrameRegisterMessage(listener, UI_MSG_OPEN_URL);
  uint32_t button = FrameGetChild(dialog, HELP_GUIDE_CHILD_SEARCH_BUTTON);
  // The search line is still empty, so this click asks for the front page; the second one carries
  // the typed text.
  CtlBtnClick(button);
  CtlEditSetText(FrameGetChild(dialog, HELP_GUIDE_CHILD_SEARCH_LINE), u"a b.c");
  CtlBtnClick(button);
  s_opened = nullptr;
  ASSERT_EQ(opened.size(), 2u);
  char home[URL_CHARS], search[URL_CHARS];
  UrlGet(20, sizeof home, home);
  UrlGetSearch(u"a b.c", sizeof search, search);
  EXPECT_EQ(opened[0], home);
  EXPECT_EQ(opened[1], search);
  // Checks the encoding by itself, since the comparison above would follow any change in
  // UrlGetSearch: the space becomes a plus sign and the dot %2E.
  EXPECT_NE(opened[1].find("a+b%2Ec"), std::string::npos) << opened[1];
}

}  // namespace
