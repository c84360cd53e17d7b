// The battle guide on fake battles and tournaments: the order, the hidden
// types, entering with and without a name, the tournament question, and
// what the game context keeps between openings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/party/pt_test.h"
#include "yv/ui/game/party/ptbattle.h"

namespace {

// State behind the fake services: the callbacks installed in SetUp read the battles and settings
// from here and write down what the guide asked for. Tests change it directly, and an open guide
// notices new battles once UI_MSG_PARTY_BATTLES is broadcast.
struct BattleWorld {
  uint32_t missionType = PT_BATTLE_MISSION_B;
  std::vector<PartyCliBattle> battles;  // index 0 unused
  // One "id:name" string per enter call, so battle 2 entered as Red Team gives "2:Red Team" and
  // battle 1 without a name gives "1:".
  std::vector<std::string> entered;
  uint32_t deactivated = 0;
  uint32_t ticketType = 2;
  bool tournamentKnown = true;
  std::vector<std::string> logs;
  std::vector<uint32_t> ticketsNamed;  // the kinds the ticket table was asked for
};

// Casts each UTF-16 unit to one char, which keeps ASCII text intact and nothing beyond it. A null
// pointer gives an empty string, so a missing name and an empty one look the same to the tests.
std::string Narrow(const char16_t *text) {
  std::string out;
  for (; text && *text; ++text)
    out += (char)*text;
  return out;
}

// Gives each test its own fake world, service table and game context, and the helpers to fill,
// open and click the guide.
class PtBattleTest : public PtTest {
protected:
  // The service lambdas capture nothing, so they reach the running test's data through this
  // pointer, which SetUp aims at m_battle.
  static inline BattleWorld *s_battle;
  BattleWorld m_battle;
  PtBattleServices m_svc = {};
  // The table that was installed before the test; TearDown puts it back.
  const PtBattleServices *m_saved = nullptr;

  void SetUp() override {
    PtTest::SetUp();
    s_battle = &m_battle;
    // Slot 0 stays a zeroed dummy. Its index of 0 makes both lookups below treat it as absent, so
    // real ids start at 1.
    m_battle.battles.resize(1);
    m_svc.missionType = [] { return s_battle->missionType; };
    // The position is a cursor that the caller keeps: it is moved past the battle returned, and
    // slots with index 0 are skipped. Starting from 0 with battles 1 and 2, the first call returns
    // battle 1 and leaves 2 in the cursor; after battle 2 the next call returns null.
    m_svc.findBattle = [](uint32_t *position) -> PartyCliBattle * {
      auto &b = s_battle->battles;
      while (*position < b.size()) {
        PartyCliBattle *out = &b[(*position)++];
        if (out->index)
          return out;
      }
      return nullptr;
    };
    // Ids past the end and emptied slots both give null, as for a battle that has gone.
    m_svc.getBattle = [](uint32_t id) -> PartyCliBattle * {
      auto &b = s_battle->battles;
      return id < b.size() && b[id].index ? &b[id] : nullptr;
    };
    m_svc.enter = [](uint32_t id, const char16_t *name) {
      s_battle->entered.push_back(std::to_string(id) + ":" + Narrow(name));
    };
    m_svc.deactivate = [] { ++s_battle->deactivated; };
    m_svc.tournament = [](uint32_t id, PtBattleTournament *out) {
      if (!s_battle->tournamentKnown)
        return false;
      *out = {500 + id, 3, s_battle->ticketType, 4};
      return true;
    };
    // Records every kind asked for, so that a test can prove that a lookup did not happen.
    m_svc.ticketName = [](uint32_t type) {
      s_battle->ticketsNamed.push_back(type);
      return 600u;
    };
    m_svc.log = [](int32_t severity, const char *text) {
      s_battle->logs.push_back(std::to_string(severity) + " " + text);
    };
    m_saved = PtBattleSetServices(&m_svc);
    // A fresh context per test keeps the battle type and names stored by one test out of the next.
    GmContextCreate();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp.
    GmContextDestroy();
    PtBattleSetServices(m_saved);
    PtTest::TearDown();
  }

  // Battles get ids 1, 2, ... in the order given.
  void Battles(std::initializer_list<uint32_t> types) {
    // Cutting back to the dummy slot first means that each call replaces the former battles and
    // numbers the new ones from 1 again.
    m_battle.battles.resize(1);
    for (uint32_t type : types) {
      PartyCliBattle b = {};
      // The index equals the slot number, which getBattle relies on when it indexes by id.
      b.index = (uint32_t)m_battle.battles.size();
      b.kind = type;
      // Types 6 and 7 carry a tournament id derived from their own: battle 1 gets 41, battle 2
      // gets 42. Other types get 0.
      b.tournamentId = type == 6 || type == 7 ? 40 + b.index : 0;
      m_battle.battles.push_back(b);
    }
  }
  // The guide becomes child 0 of the host, so a test can see that it closed by finding no child 0
  // there. The steps let it lay out its entries before a test reads them.
  uint32_t Open() {
    uint32_t win = FrameCreate(m_host, 0, 0, PtBattleGuideProc, nullptr, nullptr);
    FrameSetRect(win, {0, 0}, {300, 400});
    Steps();
    return win;
  }
  // The list, the page of the window's scroll view.
  static uint32_t List(uint32_t win) {
    return CtlViewGetPage(FrameGetChild(win, PT_BATTLE_CHILD_LIST));
  }
  // Sends the entry's own notification instead of moving the mouse, so it also works for entries
  // scrolled out of sight. With twice set, the activation is sent alone, without a selection
  // before it.
  static void Click(uint32_t list, uint32_t id, bool twice = false) {
    uint32_t item = FrameGetChild(list, (int32_t)id);
    ASSERT_NE(item, 0u);
    FrameNotifyParent(item, twice ? PT_BATTLE_ITEM_NOTIFY_ACTIVATE : PT_BATTLE_ITEM_NOTIFY_SELECT,
                      nullptr, nullptr);
  }
  // The types of the entries from the top down.
  std::vector<uint32_t> ShownTypes(uint32_t win) {
    // Entry positions are read below, so a pending refill must be laid out first.
    Steps();
    std::vector<std::pair<float, uint32_t>> tops;
    // Entries are children of the list under their battle id. Ids without an entry are passed
    // over, which is how hidden types drop out of the result.
    for (size_t id = 1; id < m_battle.battles.size(); ++id)
      if (uint32_t item = FrameGetChild(List(win), (int32_t)id)) {
        FramePoint pos;
        FrameGetPlacement(item, &pos, nullptr, nullptr, nullptr);
        // The y is negated so that the ascending sort puts the largest y first: entries at 300 and
        // 250 become -300 and -250, and the one at 300 leads.
        tops.push_back({-pos.y, m_battle.battles[id].kind});
      }
    std::sort(tops.begin(), tops.end());
    std::vector<uint32_t> types;
    for (auto [top, type] : tops)
      types.push_back(type);
    return types;
  }
};

TEST_F(PtBattleTest, SortCodesPutTournamentsFirstAndUnknownTypesAtZero) {
  // The code is the sort key of the list, lower codes nearer the top. The eight types here fill
  // the codes 0 to 7 without a gap.
  const struct {
    uint32_t type, code;
  } CASES[] = {{6, 0}, {7, 1}, {0, 2}, {1, 3}, {3, 4}, {2, 5}, {5, 6}, {4, 7}};
  for (auto c : CASES)
    EXPECT_EQ(PtBattleSortCode(c.type), c.code) << c.type;
  // Checked before type 12 is tried, since that call logs. The unknown type shares code 0 with
  // type 6, so the log line is what tells them apart.
  EXPECT_TRUE(m_battle.logs.empty());
  EXPECT_EQ(PtBattleSortCode(12), 0u);
  // The leading 2 is the severity, which the fake log puts before the text.
  EXPECT_EQ(m_battle.logs, (std::vector<std::string>{
                               "2 Battle type 12 is not being handled by "
                               "CBattleGuideFrame::BattleTypeToSortCodeLut()!"}));
}

TEST_F(PtBattleTest, ListIsSortedByCodeAndNeverShowsTypesEightAndNine) {
  // Ids follow this order, so type 9 is battle 2 and type 8 is battle 6, the two ids looked up
  // below.
  Battles({4, 9, 5, 2, 3, 8, 1, 0, 7, 6});
  uint32_t win = Open();
  // By sort code: 6 has 0, 7 has 1, 0 has 2, 1 has 3, 3 has 4, 2 has 5, 5 has 6 and 4 has 7.
  EXPECT_EQ(ShownTypes(win), (std::vector<uint32_t>{6, 7, 0, 1, 3, 2, 5, 4}));
  EXPECT_EQ(FrameGetChild(List(win), 2), 0u);
  EXPECT_EQ(FrameGetChild(List(win), 6), 0u);
  // A refill after the party client's change keeps them out too.
  Battles({8, 3, 9});
  FrameBroadcastMessage(UI_MSG_PARTY_BATTLES, nullptr, nullptr);
  EXPECT_EQ(ShownTypes(win), (std::vector<uint32_t>{3}));
  FrameDestroy(win);
}

TEST_F(PtBattleTest, EntriesShowTheIconOfTheirKindInEachOutpostKind) {
  // The icon depends on the mission type as well as the battle type: icon 0 belongs to type 3 in
  // one and to type 1 in the other. Type 10 shares icon 2 with type 6.
  const struct {
    uint32_t missionType, type;
    int32_t icon;
  } CASES[] = {
      {PT_BATTLE_MISSION_A, 0, 1}, {PT_BATTLE_MISSION_A, 3, 0}, {PT_BATTLE_MISSION_A, 6, 2},
      {PT_BATTLE_MISSION_A, 7, 3}, {PT_BATTLE_MISSION_A, 10, 2}, {PT_BATTLE_MISSION_B, 0, 1},
      {PT_BATTLE_MISSION_B, 1, 0}, {PT_BATTLE_MISSION_B, 7, 3},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.missionType << "/" << c.type);
    // Set before opening, so each case gets a new guide filled for its own mission type.
    m_battle.missionType = c.missionType;
    Battles({c.type});
    uint32_t win = Open();
    uint32_t icon = FrameGetChild(FrameGetChild(List(win), 1), PT_BATTLE_ENTRY_CHILD_ICON);
    ASSERT_TRUE(icon);
    EXPECT_EQ(CtlImageListGetIndex(icon), c.icon);
    FrameDestroy(win);
  }
}

TEST_F(PtBattleTest, LongListScrolls) {
  // Fifteen entries are taller together than the 400 units that Open gives the window, so the view
  // has something to scroll.
  Battles({0, 2, 3, 4, 5, 0, 2, 3, 4, 5, 0, 2, 3, 4, 5});
  uint32_t win = Open();
  uint32_t view = FrameGetChild(win, PT_BATTLE_CHILD_LIST);
  CtlViewSetVScrollPos(view, 100);
  Steps();
  CtlViewScrollData data = {};
  CtlViewGetVScrollData(view, &data);
  EXPECT_GT(data.rangeMax, data.rangeMin);
  // The position comes back unclamped, so the range reaches at least 100.
  EXPECT_EQ(data.pos, 100u);
  // Selecting through the view still reaches the list.
  Click(List(win), 3);
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(win, PT_BATTLE_CHILD_ACTION)));  // type 3, no name
  // Battle 1 is of type 0, which needs no name, so selecting it is enough to enable the button.
  Click(List(win), 1);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(win, PT_BATTLE_CHILD_ACTION)));
  FrameDestroy(win);
}

TEST_F(PtBattleTest, TypesWithoutARowAndOtherPlacesShowNothingAndLog) {
  // Type 1 has no row in mission type 4.
  m_battle.missionType = PT_BATTLE_MISSION_A;
  // Type 1 is battle 1 and type 0 is battle 2; the list drops the first and still shows the
  // second.
  Battles({1, 0});
  uint32_t win = Open();
  EXPECT_EQ(ShownTypes(win), (std::vector<uint32_t>{0}));
  EXPECT_FALSE(m_battle.logs.empty());
  FrameDestroy(win);
  // Opened where no party battles are offered.
  m_battle.logs.clear();
  m_battle.missionType = 2;
  win = Open();
  // The same two battles are still there, so the empty list comes from the mission type alone.
  EXPECT_TRUE(ShownTypes(win).empty());
  ASSERT_FALSE(m_battle.logs.empty());
  EXPECT_NE(m_battle.logs[0].find("mission type 2"), std::string::npos);
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(win, PT_BATTLE_CHILD_ACTION)));
  FrameDestroy(win);
}

TEST_F(PtBattleTest, NamedBattleNeedsTextAndEnterUsesIt) {
  Battles({0, 3});
  uint32_t win = Open();
  uint32_t action = FrameGetChild(win, PT_BATTLE_CHILD_ACTION);
  uint32_t edit = FrameGetChild(win, PT_BATTLE_CHILD_NAME);
  EXPECT_FALSE(FrameIsEnabled(action));  // nothing selected
  EXPECT_FALSE(FrameIsShown(edit));
  // Battle 2 is of type 3, the named kind, so the edit and its label appear while the button stays
  // disabled for want of text.
  Click(List(win), 2);
  EXPECT_TRUE(FrameIsShown(edit));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(win, PT_BATTLE_CHILD_LABEL)));
  EXPECT_FALSE(FrameIsEnabled(action));
  // Enter with an empty edit does nothing.
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
  EXPECT_TRUE(m_battle.entered.empty());
  CtlEditSetText(edit, u"Red Team");
  // The test sends the change notification itself after setting the text; the guide checks the
  // button again on it.
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  EXPECT_TRUE(FrameIsEnabled(action));
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
  EXPECT_EQ(m_battle.entered, (std::vector<std::string>{"2:Red Team"}));
  // Entering closes the window without deactivating the party.
  EXPECT_EQ(FrameGetChild(m_host, 0), 0u);
  // Entering and closing are different ways out: the close button deactivates the party, as a
  // later test shows, and entering must not.
  EXPECT_EQ(m_battle.deactivated, 0u);
}

TEST_F(PtBattleTest, OtherTypesEnterAtOnceWithoutAName) {
  Battles({0, 6});
  uint32_t win = Open();
  // Sends the activation with no selection before it, so the notification has to carry the choice
  // of battle by itself.
  Click(List(win), 1, true);  // a double click
  EXPECT_EQ(m_battle.entered, (std::vector<std::string>{"1:"}));
  EXPECT_EQ(FrameGetChild(m_host, 0), 0u);
  (void)win;
}

TEST_F(PtBattleTest, TournamentRegistrationAsksFirst) {
  Battles({0, 7});
  uint32_t win = Open();
  // Battle 2 is of type 7, the registration, the kind for which the guide puts a question before
  // it enters.
  Click(List(win), 2);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(win, PT_BATTLE_CHILD_TOURNAMENT)));
  FrameSendMessage(FrameGetChild(win, PT_BATTLE_CHILD_ACTION), CTL_BTN_MSG_CLICK, nullptr,
                   nullptr);
  uint32_t box = FrameGetChild(win, PT_BATTLE_CHILD_CONFIRM);
  ASSERT_NE(box, 0u);
  // The click on the button has opened the box but entered nothing yet; the enter call waits for
  // the yes.
  EXPECT_TRUE(m_battle.entered.empty());
  // The box is a child of the guide, so its answer reaches the guide as a notification from that
  // child.
  FrameNotifyParent(box, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
  EXPECT_EQ(m_battle.entered, (std::vector<std::string>{"2:"}));
  EXPECT_EQ(FrameGetChild(m_host, 0), 0u);
}

TEST_F(PtBattleTest, QuestionGoesWithItsTournamentAndTicketOneDisables) {
  Battles({7});
  uint32_t win = Open();
  Click(List(win), 1);
  FrameSendMessage(FrameGetChild(win, PT_BATTLE_CHILD_ACTION), CTL_BTN_MSG_CLICK, nullptr,
                   nullptr);
  ASSERT_NE(FrameGetChild(win, PT_BATTLE_CHILD_CONFIRM), 0u);
  // The tournament's battle goes; another takes the next id.
  Battles({});
  Battles({0, 0});
  // Emptying slot 1 makes battle 1 vanish for both lookups while battle 2 remains. The open
  // question was about battle 1, so it must go, and the button is disabled with the selection
  // lost.
  m_battle.battles[1].index = 0;
  FrameBroadcastMessage(UI_MSG_PARTY_BATTLES, nullptr, nullptr);
  Steps();
  EXPECT_EQ(FrameGetChild(win, PT_BATTLE_CHILD_CONFIRM), 0u);
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(win, PT_BATTLE_CHILD_ACTION)));
  FrameDestroy(win);
  // The earlier part ran with ticket type 2, where the button could be pressed. With type 1 the
  // same selection leaves it disabled.
  m_battle.ticketType = 1;
  Battles({7});
  win = Open();
  Click(List(win), 1);
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(win, PT_BATTLE_CHILD_ACTION)));
  FrameDestroy(win);
}

// The ticket kind is the server's byte: the ticket table is asked only for
// the kinds it holds.
TEST_F(PtBattleTest, TicketKindPastTheTableNamesNoTicket) {
  // 31 and 32 sit on either side of the limit: kind 31 is still looked up, and 32 is the first
  // that is not. 255 is the largest value a byte can hold.
  for (uint32_t ticketType : {2u, 31u, 32u, 255u}) {
    SCOPED_TRACE(ticketType);
    m_battle.ticketType = ticketType;
    m_battle.ticketsNamed.clear();
    Battles({6});
    uint32_t win = Open();
    // The entry must exist even for a kind past the table; only the ticket lookup is left out.
    ASSERT_NE(FrameGetChild(List(win), 1), 0u);
    // Both sides must agree: for 31 the record must hold something, for 32 it must be empty.
    EXPECT_EQ(m_battle.ticketsNamed.empty(), ticketType >= 32);
    for (uint32_t named : m_battle.ticketsNamed)
      EXPECT_EQ(named, ticketType);
    FrameDestroy(win);
  }
}

TEST_F(PtBattleTest, CloseButtonDeactivatesAndShowTournamentBroadcasts) {
  Battles({6});
  uint32_t win = Open();
  FrameRegisterMessage(m_host, PT_BATTLE_MSG_SHOW_TOURNAMENT);
  Click(List(win), 1);
  uint32_t shown = 0;
  // The listener lambda captures nothing, so it writes its result through a static pointer to the
  // local.
  static uint32_t *s_shown;
  s_shown = &shown;
  // Child code 9 keeps the listener apart from the guide, which is child 0 of the same host.
  uint32_t listener = FrameCreate(m_host, 0, 9, [](const FrameMsgHdr *hdr, void *param,
                                                   void *extra) -> int32_t {
    // The message carries an array of field values, and the first of them is the tournament id.
    if (hdr->msgId == PT_BATTLE_MSG_SHOW_TOURNAMENT && param)
      *s_shown = (uint32_t)((const MsgFieldValue *)param)[0];
    return FrameDefProc(hdr, param, extra);
  }, nullptr, nullptr);
  FrameRegisterMessage(listener, PT_BATTLE_MSG_SHOW_TOURNAMENT);
  FrameSendMessage(FrameGetChild(win, PT_BATTLE_CHILD_TOURNAMENT), CTL_BTN_MSG_CLICK, nullptr,
                   nullptr);
  // Battle 1 of type 6 has the tournament id 40 + 1, so the broadcast names the tournament and not
  // the battle.
  EXPECT_EQ(shown, 41u);
  FrameSendMessage(FrameGetChild(win, PT_BATTLE_CHILD_CLOSE), CTL_BTN_MSG_CLICK, nullptr,
                   nullptr);
  EXPECT_EQ(m_battle.deactivated, 1u);
  EXPECT_EQ(FrameGetChild(m_host, 0), 0u);
  EXPECT_TRUE(m_battle.entered.empty());
  FrameDestroy(listener);
}

TEST_F(PtBattleTest, ReopeningRestoresTheTypeAndTheNameOfThatOutpostKind) {
  Battles({0, 3, 5});
  uint32_t win = Open();
  Click(List(win), 2);
  uint32_t edit = FrameGetChild(win, PT_BATTLE_CHILD_NAME);
  CtlEditSetText(edit, u"Blue");
  FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
  // Destroying the window is enough to store the choice; no battle has to be entered.
  FrameDestroy(win);
  EXPECT_EQ(GmContextGet()->partyBattleType, 3);
  // Ids changed meanwhile: the type decides.
  Battles({5, 0, 3});
  win = Open();
  uint32_t id = 0;
  // The list writes the selected battle's id through the extra pointer.
  FrameSendMessage(List(win), PT_BATTLE_LIST_MSG_GET_SELECTION, nullptr, &id);
  EXPECT_EQ(id, 3u);
  char16_t text[40] = {};
  CtlEditGetText(FrameGetChild(win, PT_BATTLE_CHILD_NAME), 40, text);
  EXPECT_EQ(Narrow(text), "Blue");
  EXPECT_TRUE(FrameIsShown(FrameGetChild(win, PT_BATTLE_CHILD_NAME)));
  FrameDestroy(win);
  // The other outpost kind keeps a name of its own.
  m_battle.missionType = PT_BATTLE_MISSION_A;
  win = Open();
  CtlEditGetText(FrameGetChild(win, PT_BATTLE_CHILD_NAME), 40, text);
  EXPECT_EQ(Narrow(text), "");
  FrameDestroy(win);
  // Nothing selected is stored as none.
  Battles({0});
  win = Open();
  FrameDestroy(win);
  EXPECT_EQ(GmContextGet()->partyBattleType, (int32_t)PT_BATTLE_TYPE_NONE);
}

}  // namespace

// The highlight behind an entry follows the list's selection, also across
// the refill that a change of the party client's battles brings.
TEST_F(PtBattleTest, HighlightFollowsSelectionAcrossRefill) {
  Battles({0, 2, 5});
  uint32_t win = Open();
  // Looks the entry up again on each call, so no frame id is kept across the refill. A missing
  // entry gives ~0u, which matches neither state the test expects.
  auto state = [&](uint32_t id) {
    uint32_t item = FrameGetChild(List(win), (int32_t)id);
    return item ? GmCtlSelectionGetState(FrameGetChild(item, PT_BATTLE_ENTRY_CHILD_SELECTION))
                : ~0u;
  };
  Click(List(win), 1);
  // The second selection must also clear the highlight of the first, hence the check of both
  // entries.
  Click(List(win), 3);
  EXPECT_EQ(state(1), 0u);
  EXPECT_EQ(state(3), (uint32_t)GM_CTL_SELECTION_SELECTED);
  FrameBroadcastMessage(UI_MSG_PARTY_BATTLES, nullptr, nullptr);
  Steps();
  EXPECT_EQ(state(1), 0u);
  EXPECT_EQ(state(3), (uint32_t)GM_CTL_SELECTION_SELECTED);
  FrameDestroy(win);
}

// Only the primary button picks a battle; another button leaves the
// selection where it was.
TEST_F(PtBattleTest, OnlyThePrimaryButtonSelects) {
  Battles({0, 2});
  uint32_t win = Open();
  // Clicks through the real mouse path, unlike Click. The centre of the entry's visible part is
  // divided by the screen size, because ClickUi takes fractions: x 150 on a screen 600 wide
  // becomes 0.25.
  auto press = [&](uint32_t id, uint32_t button) {
    FrameRect r;
    FrameGetVisibleRect(&r, FrameGetChild(List(win), (int32_t)id));
    FramePoint screen;
    FrameGetScreenSize(&screen);
    m_rig->ClickUi(button, (r.x0 + r.x1) / 2 / screen.x, (r.y0 + r.y1) / 2 / screen.y);
    Steps();
  };
  uint32_t action = FrameGetChild(win, PT_BATTLE_CHILD_ACTION);
  // Button 1 is tried while nothing is selected, so a disabled action button proves that the press
  // was ignored. The same spot with button 0 then shows that the position was right.
  press(1, 1);
  EXPECT_FALSE(FrameIsEnabled(action));
  press(1, 0);
  EXPECT_TRUE(FrameIsEnabled(action));
  FrameDestroy(win);
}
