/*
 * Checks the observe panel with fakes for the game's teams, their colours and capes, and the
 * roster. A window frame plays the panel's parent and records its notices, while the fake roster
 * records each team it is made for. The tests then drive the panel through clicks and messages and
 * compare these records with the state of the buttons. The fakes must be in place before the panel
 * is created, because the switch reads the teams only then.
 */
#include "yv/ui/game/observe/obparty.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frplace_internal.h"
#include "engine/frame/frtip.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Read when the switch is created, so a test that wants other teams must set this before
// MakePanel.
std::vector<uint32_t> g_tokens;
std::vector<uint32_t> g_rosters;        // the team of every roster made
std::vector<uint32_t> g_teamNotices;    // the panel's notifications 6
std::vector<ObSwitchMenuRec> g_menus;   // and 7
std::vector<uint32_t> g_colorAsks;      // the teams whose colour was read

// Team 3 shows its guild's cape with emblem 12.
constexpr uint32_t CAPE_EMBLEM = 12;
const MissionCliTeamCape *FakeCape(uint32_t team) {
  // The emblem sits at index 5, where the button code reads it. Static, because the caller gets a
  // pointer to it.
  static const MissionCliTeamCape CAPE = {{1, 2, 3, 0, 0, CAPE_EMBLEM, 0}};
  return team == 3 ? &CAPE : nullptr;
}

int32_t FakeRosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The create parameter points to the page's own parameter, which in turn points to the panel's
  // team field, hence two steps to the value.
  if (hdr->msgId == FRAME_MSG_CREATE && param)
    g_rosters.push_back(**(const uint32_t *const *)param);
  if (hdr->msgId == FRAME_MSG_MEASURE && param) {
    auto *rec = (FrameMeasureRec *)param;
    // A fixed size, so that the panel has a roster height to report.
    rec->desired->x = 150;
    rec->desired->y = 90;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Stands in for the party window. The menu record is copied because it lasts only as long as the
// notification.
int32_t WindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec->notifyId == OB_PANEL_NOTIFY_TEAM)
      g_teamNotices.push_back((uint32_t)(uintptr_t)rec->a);
    else if (rec->notifyId == OB_PANEL_NOTIFY_MENU)
      g_menus.push_back(*(const ObSwitchMenuRec *)rec->a);
  }
  return FrameDefProc(hdr, param, extra);
}

class ObPartyTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the menu button's tip is a coded text
    // Tokens 101, 102 and 103 become teams 1, 2 and 3. The one without a team stands between them,
    // to show that skipping it does not end the loop.
    g_tokens = {101, 7, 102, 103};  // token 7 names no team
    g_rosters.clear();
    g_teamNotices.clear();
    g_menus.clear();
    g_colorAsks.clear();
    m_services.teamCape = FakeCape;
    m_services.teamColor = [](uint32_t team) {
      g_colorAsks.push_back(team);
      // Colour 0 sends team 1 down the path that picks the tint for no colour.
      return team == 1 ? 0u : team;  // team 1 has no colour
    };
    m_services.findTeam = [](uint32_t token, uint32_t) { return token >= 100 ? token - 100 : 0; };
    m_services.enumTeams = [](TArray<uint32_t> *tokens) {
      for (uint32_t t : g_tokens)
        tokens->Add(t);
    };
    m_services.rosterProc = FakeRosterProc;
    m_services.log = [](const char *) {};
    m_saved = ObSetServices(&m_services);
    // Team 2 came without a name.
    m_ptServices.teamName = [](uint32_t team) -> const char16_t * {
      return team == 2 ? nullptr : u"Team";
    };
    m_ptServices.teamRank = [](uint32_t) { return 0u; };
    m_savedPt = PtUtilSetServices(&m_ptServices);
    m_window = FrameCreate(m_parent, 0, 5, WindowProc, nullptr, nullptr);
    FrameSetRect(m_window, {0, 0}, {300, 400});
  }
  void TearDown() override {
    // Destroyed while the fakes are still installed, so nothing in the panel meets the restored
    // services on its way out.
    FrameDestroy(m_window);
    ObSetServices(m_saved);
    PtUtilSetServices(m_savedPt);
    UiCtlTest::TearDown();
  }
  uint32_t MakePanel() {
    uint32_t panel = FrameCreate(m_window, 0x380, 2, ObPartyPanelProc, nullptr, nullptr);
    FrameSetRect(panel, {0, 0}, {300, 400});
    // Gives the buttons their places, which the menu record is later built from.
    FrameLayoutPass();
    return panel;
  }
  // Team buttons have the code team + 1 inside the switch.
  static uint32_t Button(uint32_t panel, uint32_t team) {
    return FrameGetChild(FrameGetChild(panel, OB_PANEL_CHILD_SWITCH), (int32_t)(team + 1));
  }
  static uint32_t Current(uint32_t panel) {
    uint32_t team = 0;
    FrameSendMessage(FrameGetChild(panel, OB_PANEL_CHILD_SWITCH), OB_SWITCH_MSG_CURRENT, nullptr,
                     &team);
    return team;
  }
  ObServices m_services{};
  const ObServices *m_saved = nullptr;
  PtUtilServices m_ptServices{};
  const PtUtilServices *m_savedPt = nullptr;
  uint32_t m_window = 0;
};

TEST_F(ObPartyTest, ShowsTheFirstTeamAndSwitchesOnAButtonOrAMessage) {
  uint32_t panel = MakePanel();
  uint32_t sw = FrameGetChild(panel, OB_PANEL_CHILD_SWITCH);
  ASSERT_NE(sw, 0u);
  // One button per team with an id, then the menu button.
  std::vector<int32_t> codes;
  for (uint32_t c = FrameGetRelative(sw, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(sw, FRAME_RELATION_NEXT_CHILD, c))
    codes.push_back(FrameGetCode(c));
  // Sorted, so the check is about which buttons exist and not about their order.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 2, 3, 4}));
  EXPECT_EQ(Current(panel), 1u);
  EXPECT_TRUE(CtlBtnIsChecked(Button(panel, 1)));
  EXPECT_EQ(g_rosters, (std::vector<uint32_t>{1}));
  // Showing the first team already notifies the window once, during creation.
  EXPECT_EQ(g_teamNotices, (std::vector<uint32_t>{1}));
  ASSERT_NE(FrameGetChild(panel, OB_PANEL_CHILD_VIEW), 0u);

  // A team button: the old roster goes, the team's comes.
  CtlBtnClick(Button(panel, 3));
  // The click has to reach all parts: the switch's current team, both buttons, the roster and the
  // window.
  EXPECT_EQ(Current(panel), 3u);
  EXPECT_FALSE(CtlBtnIsChecked(Button(panel, 1)));
  EXPECT_TRUE(CtlBtnIsChecked(Button(panel, 3)));
  EXPECT_EQ(g_rosters, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(g_teamNotices, (std::vector<uint32_t>{1, 3}));

  // The window's message 71.
  FrameSendMessage(panel, OB_PANEL_MSG_TEAM, (void *)(uintptr_t)2, nullptr);
  // Setting a team by message must end in the same state as a click, notice included.
  EXPECT_EQ(Current(panel), 2u);
  EXPECT_TRUE(CtlBtnIsChecked(Button(panel, 2)));
  EXPECT_FALSE(CtlBtnIsChecked(Button(panel, 3)));
  EXPECT_EQ(g_rosters.back(), 2u);
  EXPECT_EQ(g_teamNotices.back(), 2u);

  float height = 0;
  FrameSendMessage(panel, OB_PANEL_MSG_HEIGHT, nullptr, &height);
  EXPECT_GT(height, 0.0f);

  // The menu button tells the window where it is and which team is shown.
  CtlBtnClick(FrameGetChild(sw, OB_SWITCH_CHILD_MENU));
  // Only the one click on the menu button may have produced a record.
  ASSERT_EQ(g_menus.size(), 1u);
  EXPECT_EQ(g_menus[0].team, 2u);
  EXPECT_GE(g_menus[0].x0, 3 * 24.0f);  // after the three team buttons
  EXPECT_GT(g_menus[0].x1, g_menus[0].x0);
  EXPECT_GT(g_menus[0].y1, g_menus[0].y0);
}

TEST_F(ObPartyTest, SwitchWrapsItsButtonsIntoRows) {
  uint32_t panel = MakePanel();
  uint32_t sw = FrameGetChild(panel, OB_PANEL_CHILD_SWITCH);
  struct Case {
    float width;
    FramePoint size;
  } cases[] = {
      // 24 + 1 + 24 + 1 + 24 + 8 + 24 in one row.
      {300, {106, 24}},
      // Two buttons a row, the menu button after the third.
      {60, {56, 49}},
  };
  for (const Case &c : cases) {
    FramePoint size;
    // Asks the switch directly, so the panel's own margins play no part. In the narrow case the
    // second row is the wider one: 24 + 8 + 24 is 56, against 49 for two team buttons, and the
    // height is 24 + 25.
    FrameMeasure(&size, sw, {c.width, 0});
    EXPECT_FLOAT_EQ(size.x, c.size.x) << c.width;
    EXPECT_FLOAT_EQ(size.y, c.size.y) << c.width;
  }
}

TEST_F(ObPartyTest, OneTeamGivesOneCheckedButtonAndTheMenu) {
  // Token 104 becomes team 4, whose button has code 5.
  g_tokens = {104};
  uint32_t panel = MakePanel();
  EXPECT_EQ(Current(panel), 4u);
  EXPECT_TRUE(CtlBtnIsChecked(Button(panel, 4)));
  EXPECT_NE(FrameGetChild(FrameGetChild(panel, OB_PANEL_CHILD_SWITCH), OB_SWITCH_CHILD_MENU), 0u);
  EXPECT_EQ(g_rosters, (std::vector<uint32_t>{4}));
}

TEST_F(ObPartyTest, TeamButtonsAreColouredAndSinkWhileChecked) {
  uint32_t panel = MakePanel();
  // Each team button reads its colour once, in token order; the menu button never asks.
  EXPECT_EQ(g_colorAsks, (std::vector<uint32_t>{1, 2, 3}));
  // Only the team with a cape loads its emblem.
  const uint32_t emblem = ConstGuildGetEmblemFile(CAPE_EMBLEM), other = ConstGuildGetEmblemFile(0);
  // If both ids named the same file, the next check could not tell a right load from a wrong one.
  ASSERT_NE(emblem, other);
  // The file for emblem 0 is in the query to show that teams without a cape do not load a default
  // one.
  EXPECT_EQ(Opened({emblem, other}), (std::set<uint32_t>{emblem}));
  FrameRect raised, sunk, menu;
  FrameGetInsets(&sunk, Button(panel, 1));  // checked
  FrameGetInsets(&raised, Button(panel, 2));
  FrameGetInsets(&menu, FrameGetChild(FrameGetChild(panel, OB_PANEL_CHILD_SWITCH), OB_SWITCH_CHILD_MENU));
  EXPECT_EQ((std::vector<float>{raised.x0, raised.y0, raised.x1, raised.y1}),
            (std::vector<float>{2, 2, 2, 2}));
  // The same total as when raised, 4 each way, moved down by 1.
  EXPECT_EQ((std::vector<float>{sunk.x0, sunk.y0, sunk.x1, sunk.y1}),
            (std::vector<float>{2, 1, 2, 3}));
  EXPECT_EQ((std::vector<float>{menu.x0, menu.y0, menu.x1, menu.y1}),
            (std::vector<float>{4, 4, 4, 4}));  // the button's own
}

TEST_F(ObPartyTest, ButtonsHaveTipsButANamelessTeamHasNone) {
  uint32_t panel = MakePanel();
  uint32_t sw = FrameGetChild(panel, OB_PANEL_CHILD_SWITCH);
  EXPECT_TRUE(FrameHasTooltip(Button(panel, 1)));
  // Team 2 has no name, so its button gets no tip, while its neighbours show that the others are
  // unaffected.
  EXPECT_FALSE(FrameHasTooltip(Button(panel, 2)));
  EXPECT_TRUE(FrameHasTooltip(Button(panel, 3)));
  EXPECT_TRUE(FrameHasTooltip(FrameGetChild(sw, OB_SWITCH_CHILD_MENU)));
}

}  // namespace
