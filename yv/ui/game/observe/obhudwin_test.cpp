#include "yv/ui/game/observe/obhudwin.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace_internal.h"
#include "yv/char/cli/ccpet.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/observe/obcontext.h"

namespace {

int g_refreshes;

// A roster that asks for 100 x (50 + team) units.
int32_t FakeRosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MEASURE && param) {
    auto *rec = (FrameMeasureRec *)param;
    rec->desired->x = 100;
    rec->desired->y = 50.0f + (float)(FrameGetCode(hdr->frameId) - (int32_t)OB_HUD_ROSTER_CODE);
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class ObHudWinTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    g_refreshes = 0;
    m_services.findTeam = [](uint32_t token, uint32_t) { return token >= 100 ? token - 100 : 0; };
    m_services.refreshParties = [] { ++g_refreshes; };
    m_services.rosterProc = FakeRosterProc;
    m_saved = ObSetServices(&m_services);
  }
  void TearDown() override {
    if (m_hud)
      FrameDestroy(m_hud);
    ObSetServices(m_saved);
    UiCtlTest::TearDown();
  }
  // A HUD of the given size at (x, y) in the 800 x 600 parent, its list made.
  uint32_t MakeHud(float x, float y, float w, float h) {
    m_hud = FrameCreate(m_parent, 0, 88, ObPartiesHudProc, nullptr, nullptr);
    FrameSetRect(m_hud, {x, y}, {w, h});
    FrameBroadcastMessage(UI_MSG_PARTY_OBSERVED_READY, nullptr, nullptr);
    FrameLayoutPass();
    return FrameGetChild(m_hud, OB_HUD_CHILD_LIST);
  }
  static void Rank(std::vector<uint32_t> tokens) {
    CharCliObserverNotice notice = {(uint32_t)tokens.size(), tokens.data()};
    FrameBroadcastMessage(UI_MSG_CHAR_OBSERVER_PARTIES, &notice, nullptr);
    FrameLayoutPass();
  }
  // The teams of the shown rosters, left to right, and their x positions.
  static std::vector<uint32_t> Shown(uint32_t list, std::vector<float> *xs = nullptr) {
    std::vector<std::pair<float, uint32_t>> found;
    for (uint32_t c = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, c)) {
      if (!FrameIsShown(c))
        continue;
      FramePoint pos;
      FrameGetPlacement(c, &pos, nullptr, nullptr, nullptr);
      found.push_back({pos.x, (uint32_t)(FrameGetCode(c) - (int32_t)OB_HUD_ROSTER_CODE)});
    }
    std::vector<uint32_t> teams;
    for (auto &[x, team] : found) {
      teams.push_back(team);
      if (xs)
        xs->push_back(x);
    }
    return teams;
  }
  ObServices m_services{};
  const ObServices *m_saved = nullptr;
  uint32_t m_hud = 0;
};

TEST_F(ObHudWinTest, ShowsTheBestRankedTeamsThatFitLeftToRight) {
  uint32_t list = MakeHud(0, 0, 500, 200);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(g_refreshes, 1);
  EXPECT_FALSE(FrameIsShown(list));

  Rank({105, 1, 102, 107, 101});
  EXPECT_TRUE(FrameIsShown(list));
  std::vector<float> xs;
  EXPECT_EQ(Shown(list, &xs), (std::vector<uint32_t>{5, 2, 7}));
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_LT(xs[0], xs[1]);
  EXPECT_LT(xs[1], xs[2]);

  // A new order: the roster still shown keeps its place, the newcomer takes
  // the place of the one that goes.
  Rank({101, 105, 102});
  EXPECT_EQ(Shown(list), (std::vector<uint32_t>{5, 2, 1}));

  // Nothing known: the list hides.
  Rank({1, 2});
  EXPECT_FALSE(FrameIsShown(list));
}

TEST_F(ObHudWinTest, IgnoresRankingsWhileThePointerIsInside) {
  uint32_t list = MakeHud(0, 0, 500, 200);
  Rank({101, 102});
  EXPECT_EQ(Shown(list), (std::vector<uint32_t>{1, 2}));
  uint32_t roster = FrameGetChild(list, (int32_t)(OB_HUD_ROSTER_CODE + 1));
  FrameMouseOverRec over = {roster, 0};
  CMsg::Broadcast(FRAME_MSG_MOUSE_OVER_FRAME, &over, nullptr);
  Rank({103, 104});
  EXPECT_EQ(Shown(list), (std::vector<uint32_t>{1, 2}));
  FrameMouseOverRec away = {m_parent, roster};
  CMsg::Broadcast(FRAME_MSG_MOUSE_OVER_FRAME, &away, nullptr);
  Rank({103, 104});
  EXPECT_EQ(Shown(list), (std::vector<uint32_t>{3, 4}));
}

TEST_F(ObHudWinTest, RostersHugTheNearestCorner) {
  // y grows upward: a HUD near the top of the screen hangs its rosters from
  // its top edge; on the right half they keep to its right edge.
  struct Case {
    float x, y;
  } cases[] = {{0, 0}, {500, 0}, {0, 400}, {500, 400}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    uint32_t list = MakeHud(c.x, c.y, 300, 200);
    Rank({101});
    FramePoint pos, size;
    FrameGetPlacement(list, &pos, &size, nullptr, nullptr);
    // One roster, 280 wide and 51 high, inside the list's tooltip skin.
    FrameRect skin;
    FrameGetInsets(&skin, list);
    float w = 280 + skin.x0 + skin.x1, h = 51 + skin.y0 + skin.y1;
    EXPECT_EQ(size.x, w);
    EXPECT_EQ(size.y, h);
    bool left = c.x + 150 < 400;
    bool lower = 300 > c.y + 100;
    EXPECT_EQ(pos.x, left ? 0 : 300 - w);
    EXPECT_EQ(pos.y, lower ? 0 : 200 - h);
    FrameDestroy(m_hud);
    m_hud = 0;
  }
}

}  // namespace
