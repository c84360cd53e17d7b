// The attribute list: rows, the value display and the two buttons.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "yv/char/cli/ccpet.h"
#include "yv/ui/game/attributes/attributes_test.h"

namespace {

// Checks the attribute list, its value display and its two buttons against a fake character
// client. The list tests put data in m_world, build a list for AGENT and then read back row codes,
// child frames, texts and colours. Changing m_world alone does not alter a list that is already
// open: a notice has to follow, sent with Announce or FrameBroadcastMessage. The button image is
// tested apart, as a plain function.
constexpr uint32_t AGENT = 40;

// The text ends at its first zero unit. An empty array is caught first, because then there is no
// string to read.
std::u16string Coded(uint32_t text) {
  TArray<char16_t> words(64);
  CtlTextGetCodedText(text, &words);
  return words.Count() ? std::u16string(words.Ptr()) : std::u16string();
}

// Builds the coded form just as LevelRefresh does, so the tests compare codes and need no string
// table.
std::u16string Number(uint32_t n) {
  return TextEncodeIdArgs(ATTRIB_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, n, 0u);
}

// What each button was last told to show.
std::map<uint32_t, std::u16string> g_buttonText;
// Notes the text and then passes the message on, so the button goes on working as usual.
int32_t ButtonSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_BTN_MSG_SET_CODED_TEXT && param)
    g_buttonText[hdr->frameId] = (const char16_t *)param;
  return FrameDefProc(hdr, param, extra);
}

class AttribListTest : public AttribTest {
protected:
  // The map is global and keyed by frame id, so an id used again in a later test could otherwise
  // find an old text.
  void TearDown() override {
    g_buttonText.clear();
    AttribTest::TearDown();
  }
  uint32_t MakeList(uint32_t agent = AGENT) {
    uint32_t list = FrameCreate(m_parent, 0x1300, 3, AttribListProc, nullptr, nullptr);
    FrameSetRect(list, {0, 0}, {300, 400});
    // The rows appear only with this message, since a new list has no agent.
    FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    return list;
  }
  // A row's frame code is its attribute id, so this gives the attribute ids in the order shown.
  std::vector<int32_t> Codes(uint32_t list) {
    std::vector<int32_t> codes;
    for (uint32_t i = 0; uint32_t row = AttribListRow(list, i); ++i)
      codes.push_back(FrameGetCode(row));
    return codes;
  }
  // Two levels down: the row's child is the button's holder, and the button itself is a child of
  // that.
  static uint32_t Button(uint32_t row, int32_t code) {
    return FrameGetChild(FrameGetChild(row, code), ATTRIB_BTN_CHILD_BUTTON);
  }
};

TEST_F(AttribListTest, RowsFollowTheCharacterClient) {
  // Attribute 3 is put in before 0, yet the rows are expected as 0, 3: the order is the client's,
  // not that of insertion.
  m_world.Attrib(AGENT, 3, 1, 1, 1, 2);
  m_world.Attrib(AGENT, 0, 0, 0, 0, 1);
  m_world.Attrib(AGENT + 1, 5, 0, 0, 0, 1);
  const uint32_t list = MakeList();
  EXPECT_EQ(Codes(list), (std::vector<int32_t>{0, 3}));
  const uint32_t first = AttribListRow(list, 0);

  // The same agent again keeps the rows.
  FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
  EXPECT_EQ(AttribListRow(list, 0), first);

  // A new attribute gets a row at the end, once; another agent's does not.
  m_world.Attrib(AGENT, 2, 0, 0, 0, 1);
  m_world.Announce(AGENT, 2);
  m_world.Announce(AGENT, 2);
  m_world.Announce(AGENT + 1, 5);
  EXPECT_EQ(Codes(list), (std::vector<int32_t>{0, 3, 2}));

  // The second notice names attribute 0, which this list also shows, so a list that ignored the
  // agent would lose that row.
  const uint32_t removed[] = {AGENT, 3}, other[] = {AGENT + 1, 0};
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_REMOVED, (void *)removed, nullptr);
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_REMOVED, (void *)other, nullptr);
  EXPECT_EQ(Codes(list), (std::vector<int32_t>{0, 2}));

  // New professions fill the rows again in the client's order.
  const uint32_t professions[] = {AGENT, 1, 2};
  FrameBroadcastMessage(UI_MSG_CHAR_PROFESSIONS_SET, (void *)professions, nullptr);
  // Attribute 3 is back because the notice removed only its row and never took it out of m_world.
  // Attribute 2, appended at the end before, now stands in the client's order.
  EXPECT_EQ(Codes(list), (std::vector<int32_t>{0, 2, 3}));
  // The first row is attribute 0 both times, so a different frame proves that the rows were built
  // anew.
  EXPECT_NE(AttribListRow(list, 0), first);

  FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, nullptr, nullptr);
  EXPECT_TRUE(Codes(list).empty());
}

TEST_F(AttribListTest, ButtonsFollowRankCostPointsAndMap) {
  // The lower button shows cost and the raise button nextCost, where -1 stands for no further
  // rank. With a nextCost of 4, 3 points disable raise and 4 enable it. In the last case -1 point,
  // read as unsigned, is 0xFFFFFFFF and so more than enough.
  struct Case {
    const char *what;
    int32_t rank, cost, nextCost, points;
    uint32_t mapKind;
    bool mapless;
    uint32_t missionFlags;
    bool lowerShown, lowerEnabled, raiseShown, raiseEnabled;
  } cases[] = {
      {"rank 0 has no lower", 0, 0, 1, 5, 0, false, 0, false, false, true, true},
      {"top rank has no raise", 12, 16, -1, 5, 0, false, 0, true, true, false, false},
      {"too few points", 4, 3, 4, 3, 0, false, 0, true, true, true, false},
      {"just enough points", 4, 3, 4, 4, 0, false, 0, true, true, true, true},
      {"in a map lower is off", 4, 3, 4, 9, 1, false, 0, true, false, true, true},
      {"mapless entry counts as outpost", 4, 3, 4, 9, 1, true, 0, true, true, true, true},
      {"mission locks raise in a map", 4, 3, 4, 9, 1, false, 0x40000, true, false, true, false},
      {"mission flag has no hold in an outpost", 4, 3, 4, 9, 0, false, 0x40000, true, true, true, true},
      {"points compare unsigned", 4, 3, 4, -1, 0, false, 0, true, true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_world.Attrib(AGENT, 7, c.rank, c.rank, c.cost, c.nextCost);
    m_world.points = c.points;
    m_world.mapKind = c.mapKind;
    m_world.mapless = c.mapless;
    m_world.missionFlags = c.missionFlags;
    const uint32_t list = MakeList();
    const uint32_t row = AttribListRow(list, 0);
    ASSERT_TRUE(row);
    const uint32_t lower = Button(row, ATTRIB_ROW_CHILD_LOWER), raise = Button(row, ATTRIB_ROW_CHILD_RAISE);
    FrameAddClass(lower, ButtonSpy, 0);
    FrameAddClass(raise, ButtonSpy, 0);
    // The spies were added after the list had set its texts, so a notice is needed to make the
    // buttons send them again.
    m_world.Announce(AGENT, 7);
    EXPECT_EQ(FrameIsShown(lower), c.lowerShown);
    EXPECT_EQ(FrameIsShown(raise), c.raiseShown);
    // The enabled state and text are checked only for a button that is shown.
    if (c.lowerShown) {
      EXPECT_EQ(FrameIsEnabled(lower), c.lowerEnabled);
      EXPECT_EQ(g_buttonText[lower], Number((uint32_t)c.cost));
    }
    if (c.raiseShown) {
      EXPECT_EQ(FrameIsEnabled(raise), c.raiseEnabled);
      EXPECT_EQ(g_buttonText[raise], Number((uint32_t)c.nextCost));
    }
    // Each case builds its own list, so the old one goes before the next data is set.
    FrameDestroy(list);
    g_buttonText.clear();
  }
}

TEST_F(AttribListTest, PointsChangeRefreshesTheRaiseButton) {
  m_world.Attrib(AGENT, 7, 2, 2, 1, 2);
  // The next rank costs 2, so 1 point leaves raise disabled and 2 points enable it.
  m_world.points = 1;
  const uint32_t list = MakeList();
  const uint32_t raise = Button(AttribListRow(list, 0), ATTRIB_ROW_CHILD_RAISE);
  EXPECT_FALSE(FrameIsEnabled(raise));
  m_world.points = 2;
  // Both notices carry 2 points and m_world already holds 2, so only the agent can explain why the
  // first leaves the button disabled.
  const CharCliAttribNotice other = {AGENT + 1, 2}, mine = {AGENT, 2};
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, (void *)&other, nullptr);
  EXPECT_FALSE(FrameIsEnabled(raise));
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, (void *)&mine, nullptr);
  EXPECT_TRUE(FrameIsEnabled(raise));
}

TEST_F(AttribListTest, ClicksAskTheCharacterClient) {
  m_world.Attrib(AGENT, 7, 2, 2, 1, 2);
  m_world.points = 5;
  const uint32_t list = MakeList();
  const uint32_t row = AttribListRow(list, 0);
  CtlBtnClick(Button(row, ATTRIB_ROW_CHILD_RAISE));
  CtlBtnClick(Button(row, ATTRIB_ROW_CHILD_LOWER));
  // A disabled button does not act.
  m_world.mapKind = 1;
  // The buttons take in the new map kind only when a notice makes them refresh.
  m_world.Announce(AGENT, 7);
  CtlBtnClick(Button(row, ATTRIB_ROW_CHILD_LOWER));
  // Three clicks but two calls: the last click fell on the disabled lower button. The 40 is AGENT.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"Increase(40, 7)", "Decrease(40, 7)"}));
}

TEST_F(AttribListTest, ValueShowsTheEffectiveValueInItsColour) {
  struct Case {
    int32_t rank, value;
    uint32_t shown, color;
  } cases[] = {
      {3, -2, 0, ATTRIB_COLOR_PENALTY},
      {3, 1, 1, ATTRIB_COLOR_PENALTY},
      {3, 3, 3, ATTRIB_COLOR_PLAIN},
      {3, 5, 5, ATTRIB_COLOR_BONUS},
      {0, 0, 0, ATTRIB_COLOR_PLAIN},
  };
  m_world.Attrib(AGENT, 9, 0, 0, 0, 1);
  const uint32_t list = MakeList();
  // Looked up once before the loop: a change notice for an existing row refreshes it in place, so
  // these frames stay valid for all the cases.
  const uint32_t level = FrameGetChild(AttribListRow(list, 0), ATTRIB_ROW_CHILD_LEVEL);
  const uint32_t text = FrameGetChild(level, ATTRIB_LEVEL_CHILD_TEXT);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rank << "/" << c.value);
    m_world.Attrib(AGENT, 9, c.rank, c.value, 0, 1);
    m_world.Announce(AGENT, 9);
    EXPECT_EQ(Coded(text), Number(c.shown));
    EXPECT_EQ(CtlTextGetColor(text), c.color);
  }
}

// The image is four times the group plus the state: 0 normal, 1 hover, 2 pushed, 3 disabled.
// Pushed wins over hover, and disabled wins over both. Group 1 disabled is 4 + 3 = 7.
TEST(AttribButtonImage, GroupAndStatePickTheImage) {
  struct Case {
    uint32_t group;
    bool enabled, pushed, hover;
    uint32_t image;
  } cases[] = {
      {0, true, false, false, 0}, {0, true, false, true, 1}, {0, true, true, true, 2},
      {0, false, true, true, 3},  {1, true, false, false, 4}, {1, false, false, false, 7},
  };
  for (const Case &c : cases)
    EXPECT_EQ(AttribButtonImage(c.group, c.enabled, c.pushed, c.hover), c.image);
}

}  // namespace
