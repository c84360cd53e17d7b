// The quest log window over the fake world: its groups and entries, the
// selection and the active quest, the abandon button and its confirmation,
// and the details pages.
#include "yv/ui/game/quest/quest_test.h"

#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/uiwindow.h"

namespace {

// Drives the quest log window through a fake world held in m_world. A test fills the world, opens
// the log, then presses entries or broadcasts the messages the game would send. It then reads the
// answer back from the frames themselves or from the calls the world recorded. The world has to be
// filled before Open(), since the log takes its first content and first selection from it; a later
// change to the world shows up only when something makes the log look again. Entries are addressed
// by item code: CODE(id) for a challenge, 0 for the mission quest.
constexpr uint32_t CODE(uint32_t id) {
  return QUEST_ITEM_CODE_CHALLENGE_FIRST + id;
}

// A quest with a plain group text lands in a group keyed by the hash of that text. The current-map
// flag sends it to group 0 and QUEST_FLAG_GROUP_1 to group 1, whatever its text says: quests 4 and
// 5 both say "Docks" and still end up apart.
TEST_F(QuestTest, QuestsShareGroupsByGroupCodeAndGuidesSortFirst) {
  // Quests 1 and 2 go in against the alphabet, so the expected order can only come from sorting.
  m_world.Add(1, Challenge(u"Zebra hunt", u"Farm"));
  m_world.Add(2, Challenge(u"Apple picking", u"Farm"));
  // By name "Milking" would stand between "Apple picking" and "Zebra hunt"; the guide flag is what
  // puts it first.
  m_world.Add(3, Challenge(u"Milking", u"Farm", QUEST_FLAG_GROUP_2 | QUEST_FLAG_GUIDE));
  m_world.Add(4, Challenge(u"Harbour watch", u"Docks", QUEST_FLAG_CURRENT_MAP));
  m_world.Add(5, Challenge(u"Tidy up", u"Docks", QUEST_FLAG_GROUP_1));
  m_world.infos = {{40, QuestLiteral(u"Reach the gate"), 1}};
  const uint32_t log = Open();

  const uint32_t farm = StrHash(QuestLiteral(u"Farm").c_str());
  // The map's group first, then group one, then the farm's (sort code 3,
  // which the 0x40 quest joined).
  EXPECT_EQ(Items(Groups(log)), (std::vector<uint32_t>{0, 1, farm}));
  EXPECT_EQ(Items(Entries(log, farm)), (std::vector<uint32_t>{CODE(3), CODE(2), CODE(1)}));
  // By name: "Harbour watch" before "Mission objectives".
  EXPECT_EQ(Items(Entries(log, 0)), (std::vector<uint32_t>{CODE(4), 0}));
  // Starts at a value that is not the expected one, so a message nobody answers fails the check
  // below.
  uint32_t sort = 9;
  FrameSendMessage(CtlFrameListGetItemFrameId(Groups(log), farm), QUEST_GROUP_MSG_GET_SORT, nullptr,
                   &sort);
  EXPECT_EQ(sort, 3u);

  // A moved marker renames the entry, and the group puts it in its place.
  m_world.challenges[1].name = QuestLiteral(u"Aardvark");
  // The notice carries the id and zeros, so the new name has to be read from the world, which is
  // why it is changed before the broadcast. "Aardvark" then passes "Apple picking" but stays
  // behind the guide.
  const CharCliChallengeNotice moved = {1, 0, 0, 0, 0, 0, 0};
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_MARKER, (void *)&moved, nullptr);
  Steps();
  EXPECT_EQ(Items(Entries(log, farm)), (std::vector<uint32_t>{CODE(3), CODE(1), CODE(2)}));

  // A removed quest takes its group along when it was the last.
  const uint32_t five = 5;
  // Quest 5 is still in m_world here; the message alone has to take the entry out. It was the one
  // quest in group 1, so that group goes too.
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_REMOVED, (void *)&five, nullptr);
  Steps();
  EXPECT_EQ(Items(Groups(log)), (std::vector<uint32_t>{0, farm}));
  FrameDestroy(log);
}

// The open state of a group outlives the log window: it is stored per group, and a new window
// picks it up.
TEST_F(QuestTest, ACollapsedGroupStaysCollapsedAfterReopening) {
  m_world.Add(1, Challenge(u"Lost sheep", u"Meadow"));
  m_world.Add(2, Challenge(u"Old well", u"Village"));
  const uint32_t meadow = StrHash(QuestLiteral(u"Meadow").c_str());
  uint32_t log = Open();
  const uint32_t header =
      FrameGetChild(CtlFrameListGetItemFrameId(Groups(log), meadow), QUEST_GROUP_CHILD_HEADER);
  // Sent in the header's name to its parent, the group, just as a toggle of the header would
  // arrive.
  FrameNotifyParent(header, UI_GROUP_NOTIFY_TOGGLED, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsShown(Entries(log, meadow)));
  FrameDestroy(log);

  // Makes a quest inside the collapsed group the active one, so that opening the log on it is
  // shown not to unfold the group.
  m_world.active = 1;
  log = Open();
  EXPECT_FALSE(FrameIsShown(Entries(log, meadow)));
  uint32_t open = 9;
  FrameSendMessage(FrameGetChild(CtlFrameListGetItemFrameId(Groups(log), meadow),
                                 QUEST_GROUP_CHILD_HEADER),
                   UI_GROUP_MSG_IS_OPEN, nullptr, &open);
  EXPECT_EQ(open, 0u);
  // The other group is the control: collapsing Meadow must not touch Village.
  const uint32_t village = StrHash(QuestLiteral(u"Village").c_str());
  EXPECT_TRUE(FrameIsShown(Entries(log, village)));
  FrameDestroy(log);
  // Since the state outlives the window, it has to be reset by hand, or later tests that look into
  // a Meadow group would find it collapsed. The key is the coded header text, that is text 1125
  // with the group's name as its argument, not the hash used for list items.
  QuestGroupSetOpen(TextEncodeIdArgs(1125, TEXT_PARAM_CODED_FIRST, QuestLiteral(u"Meadow").c_str(), 0u),
                    true);
}

TEST_F(QuestTest, SelectionPicksTheActiveQuestOnTheServer) {
  m_world.Add(1, Challenge(u"Lost sheep", u"Meadow"));
  m_world.Add(2, Challenge(u"Old well", u"Meadow"));
  m_world.active = 2;
  // The marker decides the first selection when both an active quest and a mission quest exist, so
  // it must be set before the log opens.
  m_world.challenges[2].marked = true;
  m_world.infos = {{40, QuestLiteral(u"Reach the gate"), 1}};
  const uint32_t meadow = StrHash(QuestLiteral(u"Meadow").c_str());
  uint32_t log = Open();
  // The active quest has a marker: it is selected over the mission quest.
  EXPECT_EQ(Selected(log).challengeCode, 2u);
  EXPECT_EQ(Shown(log).challengeCode, 2u);
  // The server already has quest 2 as active, so opening on it must not send the choice back. The
  // empty() test comes first because back() needs at least one element.
  EXPECT_TRUE(m_world.calls.empty() || m_world.calls.back() != "active 2");

  // Drops what opening the log recorded, so the list below holds the effect of the press alone.
  m_world.calls.clear();
  Press(log, meadow, CODE(1));
  EXPECT_EQ(Shown(log).challengeCode, 1u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"active 1"}));
  // The mission quest stands for no active quest, even when none was.
  m_world.calls.clear();
  Press(log, 0, 0);
  EXPECT_EQ(Shown(log).questType, (uint32_t)QUEST_TYPE_MISSION);
  Press(log, meadow, CODE(2));
  Press(log, 0, 0);
  // Three presses give three calls in the same order: mission, quest 2, mission again.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"clear", "active 2", "clear"}));
  FrameDestroy(log);

  // Without a marker the mission quest wins the first selection.
  m_world.active = 2;
  m_world.challenges[2].marked = false;
  m_world.calls.clear();
  log = Open();
  EXPECT_EQ(Selected(log).questType, (uint32_t)QUEST_TYPE_MISSION);
  // Selecting the mission quest on opening is reported like a press on it, so the active quest 2
  // is cleared on the server.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"clear"}));
  // The server's choice moves the selection.
  const CharCliChallengeNotice notice = {1, 0, 0, 0, 0, 0, 0};
  // Goes the other way from Press: the selection follows the id in the notice.
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_SET_ACTIVE, (void *)&notice, nullptr);
  Steps();
  EXPECT_EQ(Shown(log).challengeCode, 1u);
  FrameDestroy(log);
}

// With neither challenges nor objectives the selection has the type NONE, there is no details page
// and the abandon button is hidden.
TEST_F(QuestTest, AnEmptyLogShowsNothingAndHidesTheButton) {
  const uint32_t log = Open();
  EXPECT_EQ(Selected(log).questType, (uint32_t)QUEST_TYPE_NONE);
  EXPECT_FALSE(DetailsPage(log));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(log, QUEST_LOG_CHILD_ABANDON)));
  // The first objective of a mission selects the mission quest.
  m_world.infos = {{40, QuestLiteral(u"Reach the gate"), 1}};
  // The notice points into the string held by m_world.infos, so that entry must stay in place
  // until the broadcast returns.
  const CharCliQuestInfoNotice info = {40, m_world.infos[0].text.c_str(), 1};
  FrameBroadcastMessage(UI_MSG_CHAR_QUEST_INFO_ADDED, (void *)&info, nullptr);
  Steps();
  EXPECT_EQ(Shown(log).questType, (uint32_t)QUEST_TYPE_MISSION);
  // The calls were not cleared after Open(), so this also counts the opening: one "clear" in all.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"clear"}));
  FrameDestroy(log);
}

TEST_F(QuestTest, AbandonButtonFollowsTheSelectedQuest) {
  m_world.Add(1, Challenge(u"Plain", u"Meadow"));
  m_world.Add(2, Challenge(u"Kept", u"Meadow", QUEST_FLAG_NO_ABANDON));
  m_world.Add(3, Challenge(u"Local", u"Meadow", QUEST_FLAG_CURRENT_MAP));
  m_world.infos = {{40, QuestLiteral(u"Reach the gate"), 1}};
  const uint32_t meadow = StrHash(QuestLiteral(u"Meadow").c_str());
  const uint32_t log = Open();
  const uint32_t button = FrameGetChild(log, QUEST_LOG_CHILD_ABANDON);
  // Each row names the entry to press, the map to stand on and the button state expected. The
  // mission quest and a current-map quest hide the button. A quest flagged NO_ABANDON, or an
  // ordinary one on map 12, which is no outpost, shows it disabled with a tooltip. The ordinary
  // quest on map 0 enables it, and then there is no tooltip.
  const struct {
    uint32_t group, entry, map;
    bool shown, enabled, tip;
  } CASES[] = {
      {0, 0, 0, false, false, false},        {0, CODE(3), 0, false, false, false},
      {meadow, CODE(2), 0, true, false, true}, {meadow, CODE(1), 12, true, false, true},
      {meadow, CODE(1), 0, true, true, false},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - CASES));
    // Set before the presses, because the button state is worked out for the map at the time of
    // the selection.
    m_world.map = c.map;
    // The last two rows press the same entry on different maps; without a step away the second
    // press would not change the selection.
    Press(log, 0, 0);  // moves the selection away first
    Press(log, c.group, c.entry);
    EXPECT_EQ(FrameIsShown(button), c.shown);
    EXPECT_EQ(FrameIsEnabled(button), c.enabled);
    EXPECT_EQ(FrameHasTooltip(button), c.tip);
  }
  FrameDestroy(log);
}

TEST_F(QuestTest, ConfirmedAbandonAsksTheServerOnlyInAnOutpost) {
  m_world.Add(1, Challenge(u"Plain", u"Meadow"));
  m_world.Add(2, Challenge(u"Other", u"Meadow"));
  // With no objectives in the world the active quest is the first selection, so the button is
  // ready without a press.
  m_world.active = 1;
  const uint32_t log = Open();
  const uint32_t button = FrameGetChild(log, QUEST_LOG_CHILD_ABANDON);
  ASSERT_TRUE(FrameIsEnabled(button));
  m_world.calls.clear();

  // The click reaches the log as the button's parent, and the log makes the confirmation box as
  // its own child. The OK click below goes the same way, from the OK button to the box.
  FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  uint32_t box = FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM);
  ASSERT_TRUE(box);
  FrameNotifyParent(FrameGetChild(box, DLG_MSG_CHILD_OK), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  Steps();
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"abandon 1"}));
  EXPECT_EQ(Selected(log).challengeCode, 1u);  // until the server removes it

  // Left the outpost with the box open: the confirmation sends nothing.
  m_world.calls.clear();
  FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  box = FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM);
  ASSERT_TRUE(box);
  // The map changes while the box is open, so the check made when the box was opened is out of
  // date and has to be made again on OK.
  m_world.map = 12;
  FrameNotifyParent(FrameGetChild(box, DLG_MSG_CHILD_OK), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  Steps();
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_FALSE(FrameIsEnabled(button));
  // A press outside an outpost opens no box.
  FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  // The click was sent straight to the log, past the disabled button, so the log itself must
  // refuse it.
  EXPECT_FALSE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));

  // The server's removal closes the box that asks about that quest.
  m_world.map = 0;
  // Back on map 0 a new press on the entry brings the button state up to date.
  Press(log, StrHash(QuestLiteral(u"Meadow").c_str()), CODE(1));
  FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  ASSERT_TRUE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
  // Quest 2 is not the one the box asks about, so its removal must leave the box open.
  const uint32_t two = 2;
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_REMOVED, (void *)&two, nullptr);
  EXPECT_TRUE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
  const uint32_t one = 1;
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_REMOVED, (void *)&one, nullptr);
  Steps();
  EXPECT_FALSE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
  // Both quests have been removed by now, which leaves nothing to select and no page to show.
  EXPECT_EQ(Selected(log).questType, (uint32_t)QUEST_TYPE_NONE);
  EXPECT_FALSE(DetailsPage(log));
  FrameDestroy(log);
}

// An entry's item code is a first code plus the id, so ids too high for the entry range get no
// entry. They are skipped both when the log fills itself and when a message brings one; id 7 shows
// that its neighbours in the same group are kept.
TEST_F(QuestTest, ChallengeIdsPastTheEntryRangeAreLeftOut) {
  m_world.Add(0x7fffffff, Challenge(u"Too far", u"Meadow"));
  m_world.Add(0xfffffffe, Challenge(u"Farther", u"Meadow"));
  m_world.Add(7, Challenge(u"Near", u"Meadow"));
  const uint32_t log = Open();
  const uint32_t meadow = StrHash(QuestLiteral(u"Meadow").c_str());
  EXPECT_EQ(Items(Entries(log, meadow)), (std::vector<uint32_t>{CODE(7)}));
  const CharCliChallengeNotice notice = {0x80000000u, 0, 0, 0, 0, 0, 0};
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_ADDED, (void *)&notice, nullptr);
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_SET_ACTIVE, (void *)&notice, nullptr);
  // The removal message takes a pointer to the bare id, while the two before it take the whole
  // notice.
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_REMOVED, (void *)&notice.id, nullptr);
  Steps();
  EXPECT_EQ(Items(Entries(log, meadow)), (std::vector<uint32_t>{CODE(7)}));
  FrameDestroy(log);
}

TEST_F(QuestTest, ChallengePageShowsObjectivesLocationAndDescription) {
  QuestFakeChallenge c = Challenge(u"Plain", u"Meadow");
  m_world.Add(1, c);
  m_world.active = 1;
  const uint32_t log = Open();
  // No description yet: the page asks once and waits.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"describe 1"}));
  const uint32_t page = DetailsPage(log);
  ASSERT_TRUE(page);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(page, QUEST_CHALLENGE_CHILD_LOCATION)));

  // The world's own entry is changed after the page exists; the page learns of it through the
  // description message below.
  QuestFakeChallenge &quest = m_world.challenges[1];
  quest.described = true;
  // Each marker starts a line: {s} an open task, {sc} a completed one. "First" therefore gets the
  // light colour and format 0, "Second" the grey and format 128.
  quest.objectives = QuestLiteral(u"{s}First{sc}Second");
  quest.description = QuestLiteral(u"Help the farmer.");
  quest.location = QuestLiteral(u"By the well");
  quest.map = 3;
  const CharCliChallengeNotice notice = {1, 0, 0, 0, 0, 0, 0};
  FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_DESC, (void *)&notice, nullptr);
  Steps(4);
  const uint32_t tasks = FrameGetChild(page, QUEST_CHALLENGE_CHILD_TASKS);
  const std::vector<uint32_t> codes = Items(tasks);
  // Must stop the test here on failure, since the loop indexes codes[0] and codes[1].
  ASSERT_EQ(codes.size(), 2u);
  const struct {
    const char16_t *text;
    uint32_t color, format;
  } LINES[] = {{u"First", 0xFFF0F0F0, 0}, {u"Second", 0xFFA0A0A0, 128}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const uint32_t task = CtlFrameListGetItemFrameId(tasks, codes[i]);
    uint32_t look[2] = {};
    FrameSendMessage(task, QUEST_TASK_MSG_GET_LOOK, nullptr, look);
    EXPECT_EQ(look[0], LINES[i].color);
    EXPECT_EQ(look[1], LINES[i].format);
    TArray<char16_t> text(16);
    CtlTextMlGetText(FrameGetChild(task, QUEST_TASK_CHILD_TEXT), &text);
    EXPECT_EQ(StrCmp(text.Ptr(), LINES[i].text), 0);
  }
  const uint32_t location = FrameGetChild(page, QUEST_CHALLENGE_CHILD_LOCATION);
  EXPECT_TRUE(FrameIsShown(location));
  // The line is put together from the quest's location text and the name of map 3.
  TArray<char16_t> line(32);
  CtlTextGetText(location, &line);
  EXPECT_EQ(StrCmp(line.Ptr(), u"Location: By the well in Harbour"), 0);

  // A new scale decodes the objectives again.
  quest.objectives = QuestLiteral(u"Intro{SC}Task");
  FrameSetUiScale(0, 1);
  Steps(4);
  EXPECT_EQ(Items(tasks).size(), 2u);
  uint32_t look[2] = {};
  FrameSendMessage(CtlFrameListGetItemFrameId(tasks, Items(tasks)[1]), QUEST_TASK_MSG_GET_LOOK,
                   nullptr, look);
  EXPECT_EQ(look[1], 128u);
  FrameDestroy(log);
}

TEST_F(QuestTest, MissionPageFollowsTheObjectives) {
  m_world.infos = {{40, QuestLiteral(u"Reach the gate"), 1}};
  const uint32_t log = Open();
  const uint32_t page = DetailsPage(log);
  ASSERT_TRUE(page);
  // The task list is not a direct child of the page but the page inside its view. Its item codes
  // are the objective ids.
  const uint32_t tasks = CtlViewGetPage(FrameGetChild(page, QUEST_MISSION_CHILD_VIEW));
  EXPECT_EQ(Items(tasks), (std::vector<uint32_t>{40}));
  // The value 1 of objective 40 asks for a bullet; objective 41 below has the value 0 and gets
  // none.
  EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(tasks, 40), QUEST_TASK_CHILD_BULLET));

  m_world.infos.push_back({41, QuestLiteral(u"Open it"), 0});
  // Taken after push_back, which may move the strings the notice points to.
  const CharCliQuestInfoNotice added = {41, m_world.infos[1].text.c_str(), 0};
  FrameBroadcastMessage(UI_MSG_CHAR_QUEST_INFO_ADDED, (void *)&added, nullptr);
  Steps();
  EXPECT_EQ(Items(tasks), (std::vector<uint32_t>{40, 41}));
  EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(tasks, 41), QUEST_TASK_CHILD_BULLET));

  const uint32_t id = 40;
  FrameBroadcastMessage(UI_MSG_CHAR_QUEST_INFO_DONE, (void *)&id, nullptr);
  uint32_t look[2] = {};
  // Asked without a Steps() in between: completing a task changes its look during the broadcast
  // itself.
  FrameSendMessage(CtlFrameListGetItemFrameId(tasks, 40), QUEST_TASK_MSG_GET_LOOK, nullptr, look);
  EXPECT_EQ(look[0], 0xFFA0A0A0u);
  EXPECT_EQ(look[1], 128u);
  FrameDestroy(log);
}

}  // namespace
