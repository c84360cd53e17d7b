// The game frame: the UI state it derives from its screens, the download
// mode's delay, the screens it shows on the mission client's messages and
// the connect record it picks for a character.
#include "yv/ui/uigame.h"

#include "base/rtl/log.h"
#include "yv/agentview/avapi.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/uistatefake_test.h"

namespace {

using UiGameTest = ShellTest;

// The state is never set directly here: children are created and destroyed, and the answer has to
// follow. MakeRoot brings up the pre-game by itself, which is why the trace holds "Pregame" before
// the test creates anything.
TEST_F(UiGameTest, StateFollowsTheScreensThatExist) {
  EXPECT_EQ(State(), UI_STATE_NONE);  // no game frame answers
  MakeRoot();
  EXPECT_EQ(UiStubCreatedTrace(), "Pregame");
  uint32_t pregame = GameChild(UI_GAME_CHILD_PREGAME);
  ASSERT_TRUE(pregame);
  EXPECT_EQ(State(), UI_STATE_PREGAME);

  // The pre-game frame's own screens.
  struct {
    int32_t code;
    uint32_t state;
  } pregameCases[] = {{0, UI_STATE_PREGAME_LOGIN},
                      {1, UI_STATE_PREGAME_CHAR_SELECT},
                      {2, UI_STATE_PREGAME_CHAR_CREATE_PREPARE}};
  // Every screen is destroyed at the end of its pass, so each row sees one pre-game screen at a
  // time. Which of them wins when two are up is not tested by this loop.
  for (auto c : pregameCases) {
    SCOPED_TRACE(c.code);
    uint32_t screen = FrameCreate(pregame, 0, c.code, UiStubProc(UI_STUB_MSG_BOX), nullptr, nullptr);
    EXPECT_EQ(State(), c.state);
    FrameDestroy(screen);
  }

  // Screens of the game frame, first rule first.
  struct {
    int32_t code;
    UiStubKind kind;
    uint32_t state;
  } cases[] = {
      {UI_GAME_CHILD_ACT_EDIT, UI_STUB_ACT_EDIT, UI_STATE_ACCOUNT_EDIT},
      {UI_GAME_CHILD_LOADING, UI_STUB_LOADING, UI_STATE_LOADING},
      {UI_GAME_CHILD_GAME_VIEW, UI_STUB_GAME_VIEW, UI_STATE_GAME},  // beats the loading screen
      {UI_GAME_CHILD_STORE, UI_STUB_STORE, UI_STATE_STORE},
      {UI_GAME_CHILD_CHAR_CREATE, UI_STUB_CHAR_CREATE, UI_STATE_CHAR_CREATE},
  };
  // The screens pile up on purpose: none is destroyed between passes, so each row must outrank the
  // ones before it. By the last row, account edit, loading, game view, store and character
  // creation are all up, and creation decides the state.
  for (auto c : cases) {
    SCOPED_TRACE(c.code);
    FrameCreate(m_game, 0, c.code, UiStubProc(c.kind), nullptr, nullptr);
    EXPECT_EQ(State(), c.state);
  }
  // With the two highest screens gone the state falls back to the game view, although the account
  // edit and loading screens created in the loop still exist below it.
  FrameDestroy(GameChild(UI_GAME_CHILD_CHAR_CREATE));
  FrameDestroy(GameChild(UI_GAME_CHILD_STORE));
  EXPECT_EQ(State(), UI_STATE_GAME);
  // Leaving the game (bit 3) while the view is still up.
  uint32_t leave[2] = {1, 1};
  // The game view stays up after this message, so the change from GAME to GAME_LEAVING comes from
  // the flag alone. The flags are compared for equality, so no request flag may be set along with
  // it.
  FrameBroadcastMessage(UI_MSG_LEAVE_GAME, leave, nullptr);
  EXPECT_EQ(State(), UI_STATE_GAME_LEAVING);
  EXPECT_EQ(UiGameFlags(), UI_GAME_FLAG_LEAVING);

  FrameDestroy(m_root);
  // The destroyed frame's id is dropped so that nothing later uses it. Both ways of asking, the
  // fixture's State and the direct UiGameGetState, must then answer that there is no game frame.
  m_root = 0;
  EXPECT_EQ(State(), UI_STATE_NONE);
  EXPECT_EQ(UiGameGetState(), UI_STATE_NONE);
}

// A chosen mode waits through one pass and takes effect on the next, so a mode replaced in between
// is not applied. Step(16) stands for one pass, and the call log shows on which pass dnSetMode was
// made.
TEST_F(UiGameTest, DownloadModeIsAppliedOnTheSecondPassAfterItWasChosen) {
  MakeRoot();
  // Creation chose mode 1 (pre-game).
  Step(16);
  EXPECT_EQ(m_fake.Calls("dnSet"), "");
  Step(16);
  EXPECT_EQ(m_fake.Calls("dnSet"), "dnSetMode 1");
  EXPECT_EQ(m_fake.Count("dnRequestPregameFiles"), 1u);

  // The log is cleared so that mode 1's calls cannot satisfy the checks on the mode that the
  // redirect chooses.
  m_fake.calls.clear();
  MissionCliRedirectNotice redirect = {33, 0, 5};
  FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
  EXPECT_EQ(State(), UI_STATE_LOADING);
  EXPECT_EQ(UiStubEvents().back().kind, UI_STUB_LOADING);
  Step(16);
  EXPECT_EQ(m_fake.Calls("dnSet"), "");
  // Choosing again before it applied restarts the count.
  FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
  // One pass had already gone by after the first redirect. Had the second redirect not restarted
  // the count, this pass would be the second and would apply mode 3 already.
  Step(16);
  EXPECT_EQ(m_fake.Calls("dnSet"), "");
  Step(16);
  EXPECT_EQ(m_fake.Calls("dnSet"), "dnSetMode 3");
  // The long run shows that the mode is applied once and not again on later passes. The request
  // for pre-game files came with mode 1 and must not come with mode 3.
  Run(200, 60);
  EXPECT_EQ(m_fake.Calls("dnSet"), "dnSetMode 3");
  EXPECT_EQ(m_fake.Count("dnRequestPregameFiles"), 0u);
}

TEST_F(UiGameTest, MapLoadAndGameViewReplaceTheLoadingScreen) {
  MakeRoot();
  MissionCliRedirectNotice redirect = {33, 0, 5};
  FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
  // The loading frame's id is kept now because the dismiss message is later matched against this
  // very frame.
  uint32_t loading = GameChild(UI_GAME_CHILD_LOADING);
  ASSERT_TRUE(loading);

  // The replaced loader logs whether the path reached it: the first letter of u"map" makes it
  // print "mapLoad 1". Its true return is what lets the handler report success through the
  // notice's result pointer.
  UiShellServicesEdit()->mapLoad = [](const char16_t *path) {
    ShellFake::Call("mapLoad %d", path[0] == u'm');
    return true;
  };
  uint32_t result = 0;
  MissionCliLoadMapNotice load = {u"map", 33, 1, 1.0f, 2.0f, 0.5f, 0, &result};
  m_fake.calls.clear();
  FrameBroadcastMessage(UI_MSG_MISSION_LOAD_MAP, &load, nullptr);
  EXPECT_EQ(result, 1u);
  // The order is part of the check: the download mode and the sound stop come before the load.
  // Mode 4 is set within the message itself, without the delay that modes chosen on a screen
  // change go through.
  EXPECT_EQ(m_fake.Calls(""), "dnSetMode 4; sndStopAll 500; mapLoad 1");
  Run(100, 60);  // the pending mode 3 never applies after the load
  EXPECT_EQ(m_fake.Calls("dnSet"), "dnSetMode 4");

  UiStubClear();
  FrameBroadcastMessage(UI_MSG_GAME_VIEW_START, nullptr, nullptr);
  EXPECT_EQ(State(), UI_STATE_GAME);
  EXPECT_TRUE(GameChild(UI_GAME_CHILD_GAME_VIEW));
  bool dismissed = false;
  // The loading screen is told to go by message, so the stub's event list is searched for a
  // dismiss sent to the frame noted earlier. Looking for the child alone would not show that the
  // message was sent.
  for (const UiStubEvent &e : UiStubEvents())
    dismissed |= e.what == 'm' && e.frame == loading && e.msgId == UI_SCREEN_MSG_DISMISS;
  EXPECT_TRUE(dismissed);
  // A second start while the view exists is ignored.
  FrameBroadcastMessage(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
  EXPECT_EQ(UiStubCreatedTrace(), "GameView");
}

// The game view in an outpost stores the district the server reports; one
// the client has no name for is logged and leaves the stored one.
TEST_F(UiGameTest, GameViewInAnOutpostStoresAKnownDistrictOnly) {
  // The service lambdas below capture nothing, so the values of the current case reach them
  // through these statics, which are refilled on each pass before the game view starts.
  static uint32_t s_language;
  static int32_t s_territory;
  // The refused rows sit right at the edges: language 18 is one past the highest, territory 7
  // likewise, and -1 and -3 lie on either side of the accepted -2. The last row has a fitting
  // territory, so its language alone must cause the refusal.
  struct {
    uint32_t language;
    int32_t territory;
    bool stored, last;
  } cases[] = {
      {3, 2, true, true},    // a territory: also the last district visited
      {17, 6, true, true},   // the highest language and territory
      {5, -2, true, false},  // international: not a last district
      {18, 2, false, false}, {3, 7, false, false}, {3, -1, false, false},
      {3, -3, false, false}, {0xFFFFFFFF, 0, false, false},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.territory));
    MakeRoot();
    UiShellServices *v = UiShellServicesEdit();
    v->mcGetMap = [] { return (uint32_t)MISSION_MAP_OUTPOST; };
    s_language = c.language;
    s_territory = c.territory;
    v->mcGetDistrictLanguage = [] { return s_language; };
    v->mcGetCurrentTerritory = [] { return s_territory; };
    // Each of the four preferences starts at 9, a value no case uses as language or territory, so
    // one that was left alone can be told from one that was written.
    m_fake.values = {{3, 9}, {4, 9}, {5, 9}, {6, 9}};
    MissionCliRedirectNotice redirect = {33, 0, 5};
    FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
    LogQueue *log = LogQueueOpen(0);
    FrameBroadcastMessage(UI_MSG_GAME_VIEW_START, nullptr, nullptr);
    EXPECT_EQ(State(), UI_STATE_GAME);
    unsigned severity = 0;
    const char16_t *line = LogQueueRead(log, &severity);
    // A log line is expected exactly when the district is refused, so a stored district must also
    // pass without logging anything.
    EXPECT_EQ(line != nullptr, !c.stored);
    LogQueueClose(log);
    const uint32_t district[2] = {c.language, (uint32_t)c.territory};
    // Preferences 3 and 4 hold the current language and territory, 5 and 6 the pair last visited;
    // (pref - 3) % 2 picks the language for 3 and 5 and the territory for 4 and 6. For {5, -2}, 3
    // becomes 5, 4 becomes (uint32_t)-2, and 5 and 6 stay 9.
    for (uint32_t pref = 3; pref <= 6; ++pref) {
      const bool set = pref <= 4 ? c.stored : c.last;
      EXPECT_EQ(m_fake.values[pref], set ? district[(pref - 3) % 2] : 9u) << pref;
    }
    FrameDestroy(m_root);
    m_root = 0;
  }
}

TEST_F(UiGameTest, RedirectDuringAnEnterRequestIsIgnored) {
  MakeRoot();
  UiCharacterRecord c = {};
  // Notification 14 from the pre-game with a character record is the request to enter. It sets
  // both request flags, opens the wait dialog and disables the pre-game beneath it, so the player
  // cannot start a second request meanwhile.
  FrameNotifyParent(GameChild(UI_GAME_CHILD_PREGAME), 14, &c, nullptr);
  EXPECT_EQ(m_fake.Calls("enter"), "enterGame 1");
  EXPECT_TRUE(GameChild(UI_GAME_CHILD_NET_WAIT));
  EXPECT_FALSE(FrameIsEnabled(GameChild(UI_GAME_CHILD_PREGAME)));
  EXPECT_EQ(UiGameFlags(), UI_GAME_FLAG_REQUEST | UI_GAME_FLAG_REQUEST_CHARACTER);

  MissionCliRedirectNotice redirect = {33, 0, 5};
  // In the tests above the same notice opens the loading screen. Here the pending request holds it
  // back, and the state stays with the pre-game.
  FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
  EXPECT_FALSE(GameChild(UI_GAME_CHILD_LOADING));
  EXPECT_EQ(State(), UI_STATE_PREGAME);
}

// Each row runs in a fresh root, since a result can open screens or log out and would otherwise
// colour the next row. A matching reconnect record changes the outcome: row 5 asks the player and
// makes no deleteReconnect call, while the other failures delete the record.
TEST_F(UiGameTest, ConnectionResultsPickTheirScreens) {
  struct Case {
    uint32_t result;
    bool reconnect;
    const char *calls;
    int32_t child;  // a child that must exist after, -1 none
  } cases[] = {
      {0, false, "", -1},
      {1, false, "deleteReconnect; friendStatus 0; gcLogout", -1},
      {5, true, "", UI_GAME_CHILD_RECONNECT_FAILED},
      {106, false, "deleteReconnect; errorBox 14 1260", UI_GAME_CHILD_ACT_EDIT},
      {42, false,
       "deleteReconnect; errorForError 16 29 0=42 3=99 14=1 15=2 16=3 17=4 18=5 19=6", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.result);
    MakeRoot();
    // The travel dialog is put up by hand so that every result, success included, can be shown to
    // close it.
    FrameCreate(m_game, 0, UI_GAME_CHILD_TRAVEL_WAIT, UiStubProc(UI_STUB_NET_CANCEL), nullptr,
                nullptr);
    m_fake.reconnectMatches = c.reconnect;
    m_fake.calls.clear();
    MissionCliConnectResult r = {c.result, {1, 2, 3, 4, 5, 6}, 99};
    FrameBroadcastMessage(UI_MSG_MISSION_CONNECT_RESULT, &r, nullptr);
    std::string calls;
    // rfind(prefix, 0) looks at position 0 only and returns 0 on a match, npos otherwise. The
    // condition therefore keeps a call only if it starts with neither "dn" nor "chat", so
    // "gcLogout" stays and "dnSetMode 1" is left out.
    for (const std::string &call : m_fake.calls)
      if (call.rfind("dn", 0) && call.rfind("chat", 0))
        calls += (calls.empty() ? "" : "; ") + call;
    EXPECT_EQ(calls, c.calls);
    EXPECT_FALSE(GameChild(UI_GAME_CHILD_TRAVEL_WAIT));
    if (c.child >= 0) {
      EXPECT_TRUE(GameChild(c.child));
    }
    FrameDestroy(m_root);
    m_root = 0;
  }
}

// A map server that cannot be reached (its connect failed with no retry
// left: result 5) ends the loading screen's wait: the character list comes
// back under the error box, or under the reconnect question when the
// character's reconnect record matches.
TEST_F(UiGameTest, FailedMapConnectEndsTheLoadingScreen) {
  for (bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect);
    MakeRoot();
    MissionCliRedirectNotice redirect = {33, 0, 5};
    FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
    ASSERT_TRUE(GameChild(UI_GAME_CHILD_LOADING));
    m_fake.reconnectMatches = reconnect;
    m_fake.calls.clear();
    // The last field is 0 here, and the expected error text has no "3=" pair; the 99 of the
    // previous test gave "3=99".
    MissionCliConnectResult r = {5, {1, 2, 3, 4, 5, 6}, 0};
    FrameBroadcastMessage(UI_MSG_MISSION_CONNECT_RESULT, &r, nullptr);
    EXPECT_FALSE(GameChild(UI_GAME_CHILD_LOADING));
    EXPECT_TRUE(GameChild(UI_GAME_CHILD_PREGAME));
    // Exactly one of the two outcomes may appear: with a matching record the question and no
    // error, without one the error and no question. The loading screen goes and the pre-game
    // returns in both.
    EXPECT_EQ(bool(GameChild(UI_GAME_CHILD_RECONNECT_FAILED)), reconnect);
    EXPECT_EQ(m_fake.Calls("error"),
              reconnect ? "" : "errorForError 16 29 0=5 14=1 15=2 16=3 17=4 18=5 19=6");
    FrameDestroy(m_root);
    m_root = 0;
  }
}

// A lost connection is not a logout: the view is replaced by the pre-game and the reason goes into
// the error text, but gcLogout must not be called.
TEST_F(UiGameTest, DisconnectReturnsToCharacterSelectionOrOffersReconnect) {
  MakeRoot();
  MissionCliRedirectNotice redirect = {33, 0, 5};
  FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
  FrameBroadcastMessage(UI_MSG_GAME_VIEW_START, nullptr, nullptr);
  m_fake.calls.clear();
  uint32_t reason = 5;
  FrameBroadcastMessage(UI_MSG_MISSION_DISCONNECTED, &reason, nullptr);
  EXPECT_FALSE(GameChild(UI_GAME_CHILD_GAME_VIEW));
  EXPECT_TRUE(GameChild(UI_GAME_CHILD_PREGAME));
  EXPECT_EQ(m_fake.Calls("summary"), "summary 877 0");
  EXPECT_EQ(m_fake.Calls("error"), "errorForError 17 31 0=5");
  EXPECT_EQ(m_fake.Calls("gcLogout"), "");

  // Reason 7 with a matching reconnect record asks instead.
  m_fake.reconnectMatches = true;
  // The game view is already gone at this point, so the second notice arrives on the character
  // list. The question still opens, and it takes the place of the error box.
  m_fake.calls.clear();
  reason = 7;
  FrameBroadcastMessage(UI_MSG_MISSION_DISCONNECTED, &reason, nullptr);
  EXPECT_TRUE(GameChild(UI_GAME_CHILD_RECONNECT_FAILED));
  EXPECT_EQ(m_fake.Calls("error"), "");
}

// The player's choice to leave the world leaves the game server; the
// connection's end then brings the character list back, or the login screen
// when the choice was to log out. On the character list there is no game
// server to leave.
TEST_F(UiGameTest, LeavingTheWorldLeavesTheGameServerThenFollowsTheChoice) {
  struct {
    uint32_t toCharacterSelection;
    const char *logout;
  } cases[] = {{1, ""}, {0, "gcLogout"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.toCharacterSelection);
    MakeRoot();
    m_fake.calls.clear();
    uint32_t leave[2] = {1, c.toCharacterSelection};
    // Sent while only the pre-game is up, so gcLeaveGame must not be called. The same message is
    // sent again below with a game view, where it must be called once.
    FrameBroadcastMessage(UI_MSG_LEAVE_GAME, leave, nullptr);
    EXPECT_EQ(m_fake.Count("gcLeaveGame"), 0u);

    MissionCliRedirectNotice redirect = {33, 0, 5};
    FrameBroadcastMessage(UI_MSG_MISSION_REDIRECT, &redirect, nullptr);
    FrameBroadcastMessage(UI_MSG_GAME_VIEW_START, nullptr, nullptr);
    m_fake.calls.clear();
    FrameBroadcastMessage(UI_MSG_LEAVE_GAME, leave, nullptr);
    EXPECT_EQ(m_fake.Count("gcLeaveGame"), 1u);
    EXPECT_EQ(State(), UI_STATE_GAME_LEAVING);

    // The leave message by itself leaves the view standing; the disconnect notice is what takes it
    // down. The choice made earlier has to survive until then: a second word of 1 ends on the
    // list, 0 also calls gcLogout. No error is shown, because the player asked for this end.
    uint32_t reason = 0;
    FrameBroadcastMessage(UI_MSG_MISSION_DISCONNECTED, &reason, nullptr);
    EXPECT_FALSE(GameChild(UI_GAME_CHILD_GAME_VIEW));
    EXPECT_TRUE(GameChild(UI_GAME_CHILD_PREGAME));
    EXPECT_EQ(m_fake.Calls("gcLogout"), c.logout);
    EXPECT_EQ(m_fake.Calls("error"), "");
    FrameDestroy(m_root);
    m_root = 0;
  }
}

// The rows fix an order of precedence: a usable map, then a given key, then the reset option, then
// the decoded summary, whose key beats its map. If none of these yields a target, the redirect
// goes to map 0.
TEST_F(UiGameTest, EnteringPicksTheConnectRecord) {
  struct Case {
    const char *name;
    uint32_t mapId;
    uint8_t key;
    bool resetMap, decodes, reachable;
    uint8_t summaryKey;
    uint32_t summaryMap;
    const char *expect;
  } cases[] = {
      {"map given", 40, 0, true, true, true, 0, 50, "redirect 1 40 -3 0 -1"},
      {"key given", 877, 7, true, true, true, 0, 50, "join 2 7"},
      {"resetmap", 877, 0, true, true, true, 9, 50, "redirect 1 0 -3 0 -1"},
      {"summary map, preferred district", 877, 0, false, true, true, 0, 50,
       "redirect 1 50 2 0 3"},
      {"territory out of reach", 877, 0, false, true, false, 0, 50, "redirect 1 50 -3 0 -1"},
      {"summary key", 877, 0, false, true, true, 9, 50, "join 2 9"},
      {"nothing", 877, 0, false, false, true, 0, 50, "redirect 1 0 -3 0 -1"},
      {"map beyond the table", 900, 0, false, false, true, 0, 50, "redirect 1 0 -3 0 -1"},
      {"map of type 21", 21, 0, false, false, true, 0, 50, "redirect 1 0 -3 0 -1"},
      {"map of type 14", 14, 0, false, false, true, 0, 50, "redirect 9 14 -3 0 -1"},
      // Once a redirect the mission client refused with a crash.
      {"summary map no game serves", 877, 0, false, true, true, 0, 33, "redirect 1 0 -3 0 -1"},
  };
  MakeRoot();
  // Maps 21 and 14 are given types equal to their own ids. Type 21 makes the given map unusable
  // and the choice falls through to map 0, while type 14 keeps its map but is redirected with 9 in
  // place of 1.
  m_fake.mapTypes = {{21, 21}, {14, 14}};
  m_fake.gamelessMap = 33;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_fake.resetMap = c.resetMap;
    m_fake.summaryDecodes = c.decodes;
    // An unreachable territory does not cost the player the map: the summary's map 50 is kept, but
    // the preferred district 2 0 3 is replaced by -3 0 -1.
    m_fake.reachable = c.reachable;
    memset(m_fake.summaryKey, 0, 16);
    m_fake.summaryKey[0] = c.summaryKey;
    m_fake.summaryMap = c.summaryMap;
    m_fake.calls.clear();
    uint8_t key[16] = {c.key};
    uint8_t summary[4] = {};
    UiGameEnterMap(m_game, c.mapId, key, 4, 1, summary, 4);
    // Both kinds of call are joined into one string, so a case that made a redirect and a join as
    // well would fail the comparison.
    std::string got = m_fake.Calls("redirect") + m_fake.Calls("join");
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(m_fake.Calls("friend"), "friendStatus 1");
    EXPECT_TRUE(GameChild(UI_GAME_CHILD_TRAVEL_WAIT));
    // The dialog is removed after each row, so the next one has to open its own to pass the check
    // above.
    FrameDestroy(GameChild(UI_GAME_CHILD_TRAVEL_WAIT));
  }

  // Connected, travel goes through the party client and opens no dialog.
  m_fake.connected = true;
  m_fake.calls.clear();
  // The fields are map, territory, language, district, but the party call logs the district before
  // the language, so {60, 2, 4, 3} appears as "60 2 3 4".
  UiDistrictTravel d = {60, 2, 4, 3};
  FrameBroadcastMessage(UI_MSG_TRAVEL_DISTRICT, &d, nullptr);
  FrameBroadcastMessage(UI_MSG_TRAVEL_SIMPLE, nullptr, nullptr);
  FrameBroadcastMessage(UI_MSG_TRAVEL_HOME, nullptr, nullptr);
  EXPECT_EQ(m_fake.Calls("party"), "partyMap 60 2 3 4 1; partySimple 1; partyMap 12 -3 0 -1 0");
  EXPECT_FALSE(GameChild(UI_GAME_CHILD_TRAVEL_WAIT));
  // Travel through the party client also updates the connect record. The last of the three
  // messages was the journey home, so its map 12 is what remains.
  EXPECT_EQ(UiGameLastTravel().mapId, 12u);
}

TEST_F(UiGameTest, AutomaticLoginUsesThePasswordOnceAndWipesIt) {
  m_fake.password = u"secret";
  m_fake.character = u"Hero";
  MakeRoot();
  const UiStubEvent *login = nullptr;
  for (const UiStubEvent &e : UiStubEvents())
    if (e.what == 'm' && e.msgId == UI_SCREEN_MSG_AUTO_LOGIN)
      login = &e;
  ASSERT_TRUE(login);
  EXPECT_EQ(m_fake.Count("wipePassword"), 1u);
  EXPECT_TRUE(m_fake.password.empty());

  // Back at the login screen later, nothing is sent again.
  UiStubClear();
  // Result 1 ends in a logout and a new pre-game. The password was wiped when it was first used,
  // so this second pre-game must not receive the login message; otherwise a refused login could
  // repeat itself without end.
  MissionCliConnectResult r = {1, {}, 0};
  FrameBroadcastMessage(UI_MSG_MISSION_CONNECT_RESULT, &r, nullptr);
  EXPECT_EQ(UiStubCreatedTrace(), "Pregame");
  for (const UiStubEvent &e : UiStubEvents())
    EXPECT_NE(e.msgId, (uint32_t)UI_SCREEN_MSG_AUTO_LOGIN);
}

TEST_F(UiGameTest, LoginCompletedSetsUpTheAccount) {
  // The fake's answers are set after the root exists but before notification 11, since it is the
  // completed login that acts on them. Several follow-ups are triggered at once to show that one
  // does not suppress another.
  MakeRoot();
  m_fake.accountTerritory = (uint32_t)-1;
  m_fake.reconnectMatches = true;
  UiShellServicesEdit()->accountFlag = [](uint32_t pref) { return pref == 37 ? 1u : 0u; };
  UiShellServicesEdit()->languageCheck = [](uint32_t *reason, uint32_t *name) {
    *reason = 1;
    *name = 555;
    return false;
  };
  UiLoginResult login = {{7}, u"Name", {0, 0, 0, 0}};
  FrameNotifyParent(GameChild(UI_GAME_CHILD_PREGAME), 11, &login, nullptr);
  EXPECT_TRUE(GameChild(UI_GAME_CHILD_ACT_EDIT));
  EXPECT_TRUE(GameChild(UI_GAME_CHILD_RECONNECT_LOGIN));
  EXPECT_TRUE(GameChild(UI_GAME_CHILD_SKILL_TEXT_OFFER));
  EXPECT_EQ(m_fake.values[21], (uint32_t)-1);
  EXPECT_EQ(m_fake.Calls("errorBox"), "errorBox 0 1382");
  // The reconnect and skill-text dialogs are up too, but they do not count for the state; the
  // account edit screen decides it.
  EXPECT_EQ(State(), UI_STATE_ACCOUNT_EDIT);
}

TEST_F(UiGameTest, CharacterCreationOpensOnlyForAPendingRequest) {
  MakeRoot();
  uint32_t pregame = GameChild(UI_GAME_CHILD_PREGAME);
  // The chooser is up but nothing was requested, so the offer that follows must be ignored. This
  // separates the two conditions: the right screen alone is not enough.
  FrameCreate(pregame, 0, 2, UiStubProc(UI_STUB_MSG_BOX), nullptr, nullptr);
  FrameBroadcastMessage(UI_MSG_MISSION_CHAR_CREATE, nullptr, nullptr);
  EXPECT_FALSE(GameChild(UI_GAME_CHILD_CHAR_CREATE));

  // With a null record only the plain request flag is set, without the character flag. That
  // pending request is what the next offer answers, closing the wait dialog and opening the
  // wizard.
  FrameNotifyParent(pregame, 14, nullptr, nullptr);  // enter without a character
  EXPECT_EQ(UiGameFlags(), UI_GAME_FLAG_REQUEST);
  UiStubClear();
  FrameBroadcastMessage(UI_MSG_MISSION_CHAR_CREATE, nullptr, nullptr);
  EXPECT_FALSE(GameChild(UI_GAME_CHILD_NET_WAIT));
  ASSERT_TRUE(GameChild(UI_GAME_CHILD_CHAR_CREATE));
  EXPECT_EQ(State(), UI_STATE_CHAR_CREATE);
  EXPECT_EQ(UiStubCreatedTrace(), "CharCreate");
  Run(100, 60);
  EXPECT_EQ(m_fake.Calls("dnSet"), "dnSetMode 2");

  // Cancelled: the request is over and the leave message goes out.
  FrameNotifyParent(GameChild(UI_GAME_CHILD_CHAR_CREATE), 7, nullptr, nullptr);
  // Masked rather than compared with 0, because the cancel may leave other flags set; only the end
  // of the request is claimed.
  EXPECT_EQ(UiGameFlags() & UI_GAME_FLAG_REQUEST, 0u);
}

// The account screen opens at login only for an account still to be set
// up; one with a territory goes from the list through the chooser into the
// creation window.
TEST_F(UiGameTest, LoginOpensTheAccountScreenOnlyForAnAccountWithoutTerritory) {
  // Only -1 stands for a missing territory, so 0 is as good as 4. The last row shows that a
  // missing territory is not enough by itself: a nonzero third account word also keeps the screen
  // closed.
  struct {
    uint32_t territory;
    uint32_t word;
    bool edit;
  } cases[] = {{(uint32_t)-1, 0, true}, {0, 0, false}, {4, 0, false}, {(uint32_t)-1, 9, false}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.territory) + " " + std::to_string(c.word));
    MakeRoot();
    m_fake.accountTerritory = c.territory;
    uint32_t pregame = GameChild(UI_GAME_CHILD_PREGAME);
    FrameCreate(pregame, 0, 1, UiStubProc(UI_STUB_MSG_BOX), nullptr, nullptr);  // the list
    UiLoginResult login = {{7}, u"Name", {0, 0, c.word, 0}};
    FrameNotifyParent(pregame, 11, &login, nullptr);
    EXPECT_EQ(GameChild(UI_GAME_CHILD_ACT_EDIT) != 0, c.edit);
    if (!c.edit) {
      EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_SELECT);
      // The list is still up beside the chooser, so this also shows that the chooser's state wins
      // over the character list's.
      FrameCreate(pregame, 0, 2, UiStubProc(UI_STUB_MSG_BOX), nullptr, nullptr);  // the chooser
      EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE);
      uint32_t pvp = 1;
      FrameNotifyParent(pregame, 14, &pvp, nullptr);
      FrameBroadcastMessage(UI_MSG_MISSION_CHAR_CREATE, nullptr, nullptr);
      EXPECT_TRUE(GameChild(UI_GAME_CHILD_CHAR_CREATE));
      EXPECT_EQ(State(), UI_STATE_CHAR_CREATE);
    }
    FrameDestroy(m_root);
    m_root = 0;
  }
}

// The server's creation offer on another screen, or a second one, logs and
// opens nothing.
TEST_F(UiGameTest, CreationOfferedOutsideTheChooserOpensNothing) {
  struct {
    const char *name;
    int32_t screen;  // a screen of the game frame up when the offer comes
    UiStubKind kind;
  } cases[] = {{"account screen", UI_GAME_CHILD_ACT_EDIT, UI_STUB_ACT_EDIT},
               {"second offer", UI_GAME_CHILD_CHAR_CREATE, UI_STUB_CHAR_CREATE}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    MakeRoot();
    uint32_t pregame = GameChild(UI_GAME_CHILD_PREGAME);
    FrameCreate(pregame, 0, 2, UiStubProc(UI_STUB_MSG_BOX), nullptr, nullptr);
    // A request is made first, so the offer would be accepted but for the extra screen created
    // next. Without it the test would pass for the wrong reason.
    FrameNotifyParent(pregame, 14, nullptr, nullptr);
    uint32_t screen = FrameCreate(m_game, 0, c.screen, UiStubProc(c.kind), nullptr, nullptr);
    UiStubClear();
    FrameBroadcastMessage(UI_MSG_MISSION_CHAR_CREATE, nullptr, nullptr);
    EXPECT_EQ(UiStubCreatedTrace(), "");
    // Comparing the ids shows that the screen already up was left alone and not destroyed and
    // replaced by a new one.
    EXPECT_EQ(GameChild(c.screen), screen);
    FrameDestroy(m_root);
    m_root = 0;
  }
}

}  // namespace

// The character screen's store request: downloads stop, the screen goes
// inactive under the store and comes back when the store closes.
TEST_F(UiGameTest, StoreOpensOverTheCharacterScreenAndGivesItBack) {
  MakeRoot();
  uint32_t pregame = GameChild(UI_GAME_CHILD_PREGAME);
  FrameCreate(pregame, 0, 1, UiStubProc(UI_STUB_MSG_BOX), nullptr, nullptr);  // the list
  // Lets the pre-game's own download mode take effect before the log is cleared, so that the mode
  // seen later can only be the store's.
  Run(100, 60);
  m_fake.calls.clear();
  UiStubClear();
  UiStoreParam record = {0, 0, 0};
  FrameNotifyParent(pregame, 10, &record, nullptr);
  ASSERT_TRUE(GameChild(UI_GAME_CHILD_STORE));
  EXPECT_EQ(State(), UI_STATE_STORE);
  EXPECT_EQ(UiStubCreatedTrace(), "Store");
  EXPECT_EQ(m_fake.Count("dnCancelAll"), 1u);
  EXPECT_FALSE(FrameIsEnabled(pregame));
  // Collects just the active and refresh messages sent to the pre-game, in order of arrival. The
  // parameter is not recorded, so going inactive and becoming active again both show as 83.
  auto pregameMessages = [] {
    std::string seen;
    for (const UiStubEvent &e : UiStubEvents())
      if (e.what == 'm' && e.kind == UI_STUB_PREGAME &&
          (e.msgId == UI_SCREEN_MSG_ACTIVE || e.msgId == UI_SCREEN_MSG_REFRESH))
        seen += std::to_string(e.msgId) + " ";
    return seen;
  };
  EXPECT_EQ(pregameMessages(), "83 ");
  // The tick registered for the store's download mode applies it.
  Run(100, 60);
  EXPECT_EQ(m_fake.Calls("dnSet"), "dnSetMode 2");

  UiStubClear();
  FrameNotifyParent(GameChild(UI_GAME_CHILD_STORE), 6, nullptr, nullptr);
  EXPECT_TRUE(FrameIsEnabled(pregame));
  // Order matters: the screen is made active first and refreshed after that, so the result must be
  // "83 82 " and not the reverse.
  EXPECT_EQ(pregameMessages(), "83 82 ");
  FrameDestroy(GameChild(UI_GAME_CHILD_STORE));
  EXPECT_EQ(State(), UI_STATE_PREGAME_CHAR_SELECT);
}

// Server texts reach the player in a message box only when they decode.
TEST_F(UiGameTest, ServerTextsThatDoNotDecodeMakeNoBox) {
  MakeRoot();
  const char16_t good[] = {261, 263, u'a', 1, 0};
  const char16_t bad[] = {261, 5, 0};
  struct Case {
    const char *name;
    uint32_t message;
    int32_t child;
  } cases[] = {{"dialog text", 0x100000a8, UI_GAME_CHILD_SERVER_TEXT},
               {"party question", UI_MSG_PARTY_QUESTION, UI_GAME_CHILD_PARTY_QUESTION}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The undecodable text goes first: a box left over from the good one would still be there and
    // make the check for no box fail.
    for (const char16_t *text : {bad, good}) {
      const char16_t *dialogText = text;
      UiPartyQuestion question = {0, text};
      // The two messages carry different payloads: the party question points to a struct with
      // index and text, the dialog text to a pointer to the string, hence one more level of
      // indirection.
      void *param = c.message == UI_MSG_PARTY_QUESTION ? (void *)&question : (void *)&dialogText;
      FrameBroadcastMessage(c.message, param, nullptr);
      // This compares addresses, not contents: text holds the address of one of the two arrays,
      // which is enough to tell which is being sent.
      EXPECT_EQ(GameChild(c.child) != 0, text == good);
    }
  }
}
