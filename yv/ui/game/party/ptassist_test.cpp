// The player entry's ready menu and assist button, and the redirect
// dialog: who gets them, what they draw and what they ask for.
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/party/ptentry.h"
#include "yv/ui/game/party/pt_test.h"

namespace {

struct Calls {
  bool ready = false;
  uint32_t caller = 0;
  std::set<uint32_t> validAgents;
  std::vector<std::string> log;
};
Calls *s_calls;

class PtAssistTest : public PtTest {
protected:
  Calls m_calls;
  void SetUp() override {
    PtTest::SetUp();
    s_calls = &m_calls;
    m_buttons.isReady = [](uint32_t player) {
      return player == s_world->playerId && s_calls->ready;
    };
    m_buttons.setReady = [](bool ready) {
      s_calls->log.push_back(ready ? "ready" : "not ready");
    };
    m_buttons.recentCaller = [] { return s_calls->caller; };
    m_buttons.agentValid = [](uint32_t agent) { return s_calls->validAgents.count(agent) != 0; };
    m_buttons.setTarget = [](uint32_t agent) {
      s_calls->log.push_back("target " + std::to_string(agent));
    };
    m_buttons.redirect = [] { s_calls->log.push_back("redirect"); };
    PtButtonSetServices(&m_buttons);
  }
  // A player entry as the roster makes it.
  uint32_t Entry(PartyCliPlayer *player) {
    MsgFieldValue rec[2] = {0, (MsgFieldValue)player};
    return FrameCreate(m_host, 0x300, (int32_t)player->playerId, PtPlayerEntryProc, rec,
                       nullptr);
  }
  static uint32_t Right(uint32_t assist) {
    uint32_t right = 0;
    FrameSendMessage(assist, PT_ASSIST_MSG_GET_RIGHT, nullptr, &right);
    return right;
  }
};

TEST_F(PtAssistTest, ReadyMenuOnlyForTheLocalPlayerInAnOutpost) {
  const struct {
    const char *name;
    uint32_t map, player;
    bool menu;
  } CASES[] = {
      {"own entry, outpost", PT_MAP_OUTPOST, 1, true},
      {"another player", PT_MAP_OUTPOST, 2, false},
      {"own entry, explorable", PT_MAP_EXPLORABLE, 1, false},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.mapKind = c.map;
    PartyCliPlayer player = {c.player, 0, PARTY_PLAYER_FLAG_01};
    uint32_t entry = Entry(&player);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(FrameGetChild(entry, PT_PLAYER_CHILD_READY) != 0, c.menu);
    // Every entry has an assist button, hidden until its player calls.
    uint32_t assist = FrameGetChild(entry, PT_PLAYER_CHILD_ASSIST);
    ASSERT_NE(assist, 0u);
    EXPECT_FALSE(FrameIsShown(assist));
    FrameDestroy(entry);
  }
}

// Choosing an entry asks only for a change.
TEST_F(PtAssistTest, ReadyChoicesAskOnlyForAChange) {
  PartyCliPlayer player = {1, 0, PARTY_PLAYER_FLAG_01};
  uint32_t entry = Entry(&player);
  uint32_t menu = FrameGetChild(entry, PT_PLAYER_CHILD_READY);
  ASSERT_NE(menu, 0u);
  const struct {
    bool ready;
    uint32_t item;
    const char *asked;
  } CASES[] = {{false, PT_READY_ITEM_READY, "ready"},
               {true, PT_READY_ITEM_READY, ""},
               {true, PT_READY_ITEM_NOT_READY, "not ready"},
               {false, PT_READY_ITEM_NOT_READY, ""}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(std::to_string(c.ready) + " item " + std::to_string(c.item));
    m_calls.ready = c.ready;
    m_calls.log.clear();
    FrameNotifyParent(menu, UI_DROPMENU_NOTIFY_CHOSEN, (void *)(uintptr_t)c.item, nullptr);
    EXPECT_EQ(m_calls.log.empty() ? "" : m_calls.log[0], std::string(c.asked));
  }
  FrameDestroy(entry);
}

TEST_F(PtAssistTest, ReadyMenuImages) {
  const struct {
    uint32_t kind, item;
    bool enabled, ready;
    int32_t image;
  } CASES[] = {
      {UI_DROPMENU_ART_FIELD, 0, false, false, 0},
      {UI_DROPMENU_ART_FIELD_OPEN, 0, true, false, 2},
      {UI_DROPMENU_ART_FIELD, 0, true, false, 1},
      {UI_DROPMENU_ART_HOVER, 0, true, false, 0},
      {UI_DROPMENU_ART_VALUE, 0, true, true, 19},
      {UI_DROPMENU_ART_VALUE_OPEN, 0, true, false, 20},
      {UI_DROPMENU_ART_VALUE, PT_READY_ITEM_READY, true, false, 19},
      {UI_DROPMENU_ART_VALUE, PT_READY_ITEM_NOT_READY, true, true, 20},
      {UI_DROPMENU_ART_FIELD, PT_READY_ITEM_READY, true, false, -1},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.item));
    EXPECT_EQ(PtReadyImage(c.kind, c.item, c.enabled, c.ready), c.image);
  }
}

// A called target shows the caller's assist button, lit while he called
// last; a click targets what he called, while it is there to target.
TEST_F(PtAssistTest, AssistFollowsCallsAndTargets) {
  PartyCliPlayer first = {1, 0, PARTY_PLAYER_FLAG_01}, second = {2, 0, PARTY_PLAYER_FLAG_01};
  uint32_t a = Entry(&first), b = Entry(&second);
  uint32_t assistA = FrameGetChild(a, PT_PLAYER_CHILD_ASSIST);
  uint32_t assistB = FrameGetChild(b, PT_PLAYER_CHILD_ASSIST);
  ASSERT_TRUE(assistA && assistB);
  EXPECT_EQ(Right(assistA), 1u);
  // It stands on the side away from the nearer screen edge, as the entry
  // is laid out.
  FramePoint screen;
  FrameGetScreenSize(&screen);
  for (auto [x, w, right] :
       {std::tuple{screen.x - 120, 100.0f, 0u}, std::tuple{20.0f, 90.0f, 1u}}) {
    FrameSetRect(a, {x, 0}, {w, 30});
    Steps(2);
    EXPECT_EQ(Right(assistA), right) << x;
  }

  Send(UI_MSG_PARTY_MARK, {2, 500, 0});
  EXPECT_FALSE(FrameIsShown(assistA));
  EXPECT_TRUE(FrameIsShown(assistB));
  // Player 1 calls after him: 1 is lit, 2 stays shown.
  Send(UI_MSG_PARTY_MARK, {1, 501, 0});
  EXPECT_TRUE(FrameIsShown(assistA));
  EXPECT_TRUE(FrameIsShown(assistB));

  m_calls.validAgents = {500};
  FrameNotifyParent(assistB, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  FrameNotifyParent(assistA, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);  // 501 is gone
  EXPECT_EQ(m_calls.log, (std::vector<std::string>{"target 500"}));

  // Player 2's call ends; an absent player hides his button too.
  Send(UI_MSG_PARTY_MARK, {1, 501, 2});
  EXPECT_FALSE(FrameIsShown(assistB));
  Send(UI_MSG_PARTY_PLAYER_01_CLEARED, {0, (MsgFieldValue)&first});
  EXPECT_FALSE(FrameIsShown(assistA));
  FrameDestroy(a);
  FrameDestroy(b);

  // An entry made while its player's call stands shows it at once.
  PartyCliPlayer caller = {3, 600, PARTY_PLAYER_FLAG_01};
  m_calls.caller = 3;
  uint32_t c = Entry(&caller);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(c, PT_PLAYER_CHILD_ASSIST)));
  FrameDestroy(c);
}

TEST_F(PtAssistTest, AssistImageAndCaption) {
  EXPECT_EQ(PtAssistImage(false, false), 0u);
  EXPECT_EQ(PtAssistImage(false, true), 1u);
  EXPECT_EQ(PtAssistImage(true, false), 2u);
  EXPECT_EQ(PtAssistImage(true, true), 3u);
  // Only a lit button names its key, and only a short name fits.
  const uint32_t LIT = 1;
  EXPECT_TRUE(PtAssistShowsCaption(LIT, 2));
  EXPECT_TRUE(PtAssistShowsCaption(LIT, 1));
  EXPECT_FALSE(PtAssistShowsCaption(LIT, 3));
  EXPECT_FALSE(PtAssistShowsCaption(0, 2));
  EXPECT_FALSE(PtAssistShowsCaption(LIT, 0));
}

// The leader gets the button that follows the redirect; the others read
// that he decides. A change of leader turns the dialog over.
TEST_F(PtAssistTest, RedirectDialogFollowsTheLeader) {
  for (bool leader : {true, false}) {
    SCOPED_TRACE(leader ? "leader" : "member");
    m_world.leader = leader;
    uint32_t dialog = FrameCreate(m_host, 0, 90, PtRedirectProc, nullptr, u"DlgRedirect");
    ASSERT_NE(dialog, 0u);
    uint32_t button = FrameGetChild(dialog, PT_REDIRECT_CHILD_BUTTON);
    ASSERT_NE(button, 0u);
    EXPECT_NE(FrameGetChild(dialog, PT_REDIRECT_CHILD_TEXT), 0u);
    EXPECT_EQ(FrameIsShown(button), leader);
    m_world.leader = !leader;
    Send(UI_MSG_PARTY_LEADER, {0});
    EXPECT_EQ(FrameIsShown(button), !leader);
    m_calls.log.clear();
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
    EXPECT_EQ(m_calls.log, (std::vector<std::string>{"redirect"}));
    FrameDestroy(dialog);
  }
}

}  // namespace
