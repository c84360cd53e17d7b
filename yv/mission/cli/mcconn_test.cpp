// The map connection against a fake game connection: requests and their
// answers, redirects and deferred redirects, map entry, the language report,
// failed map loads, the reconnect record and the leave sequence.
#include "yv/mission/cli/mcconn.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/rtl/prop.h"

#include "yv/mission/cli/mcfixture_test.h"

namespace {

// The type and the flag choose the game type together: type 12 gives 7 with the flag clear and 8
// with it set. A pair that has no row gives 17, which callers have to treat as no game type.
TEST(MissionGameType, EveryRowOfTheTable) {
  struct Case {
    uint32_t missionType;
    bool flag;
    uint32_t gameType;
  } cases[] = {
      {1, false, 5},   {0, false, 5},  {6, false, 5},  {7, false, 5},  {15, false, 5},
      {19, false, 15}, {13, false, 0}, {5, false, 3},  {8, false, 3},  {9, false, 3},
      {10, false, 3},  {11, false, 3}, {4, false, 2},  {12, false, 7}, {20, true, 16},
      {16, true, 6},   {1, true, 6},   {0, true, 6},   {6, true, 6},   {7, true, 6},
      {5, true, 4},    {8, true, 4},   {9, true, 4},   {11, true, 4},  {2, true, 1},
      {14, true, 1},   {18, true, 1},  {3, true, 10},  {12, true, 8},
      // No row: none.
      {2, false, 17},  {10, true, 17}, {13, true, 17}, {21, false, 17},
  };
  for (const Case &c : cases) {
    // The loop body is the same for each row, so the trace is what names the failing pair.
    SCOPED_TRACE(testing::Message() << c.missionType << (c.flag ? " set" : " clear"));
    EXPECT_EQ(MissionCliGameTypeOf(c.missionType, c.flag), c.gameType);
  }
}

// The report needs both the connection and the map information, in either order, so whichever
// comes second sends it. The cases run both orders and the entry without a map.
TEST_F(MissionTest, LanguagesAreReportedOnceAfterConnectionAndMapInfo) {
  struct Case {
    const char *name;
    bool mapInfoFirst;
    bool mapless;
    // The two preferences are sent as they are or both replaced by 0: 10 with 7 goes out
    // unchanged, while 11 with 17 and 7 with 6 each become 0 and 0.
    uint32_t text, audio;
    uint32_t sentText, sentAudio;
  } cases[] = {
      {"connection first", false, false, 3, 4, 3, 4},
      {"map info first", true, false, 10, 7, 10, 7},
      {"above 10", false, false, 11, 17, 0, 0},
      {"text 7, audio 6", false, false, 7, 6, 0, 0},
      {"mapless", false, true, 3, 4, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new context per case drops the connection state and map information of the case before,
    // which could otherwise set off the report too early. m_context takes the new one so that
    // TearDown destroys the last.
    MissionCliContextDestroy(m_context);
    m_context = MissionCliContextCreate();
    MissionCliSetContext(m_context);
    m_fake.sent.clear();
    m_fake.prefs[MISSION_PREF_LANGUAGE] = c.text;
    m_fake.prefs[MISSION_PREF_LANGUAGE_AUDIO] = c.audio;
    auto mapInfo = [&] {
      if (c.mapless)
        MissionCliOnMaplessEntry();
      else
        MissionCliOnMapInfo(5, 300, MISSION_MAP_OUTPOST, 2, 1, false);
    };
    if (c.mapInfoFirst)
      mapInfo();
    ConnectAnswer(0, 300);
    // A good play answer is not yet a map connection. Even with the map information already there,
    // nothing may be sent before the connected notice.
    EXPECT_TRUE(m_fake.sent.empty());
    MapConnected(0);
    if (!c.mapInfoFirst)
      mapInfo();
    // Exactly one message, so a report repeated by the later of the two events would fail here.
    ASSERT_EQ(m_fake.sent.size(), 1u);
    if (c.mapless) {
      EXPECT_EQ(m_fake.sent[0].id, (uint32_t)MISSION_SEND_MAPLESS_LANGUAGES);
      EXPECT_TRUE(MissionCliIsMaplessEntry());
    } else {
      EXPECT_EQ(m_fake.sent[0].id, (uint32_t)MISSION_SEND_LANGUAGES);
      EXPECT_EQ(m_fake.sent[0].fields, (std::vector<uint32_t>{c.sentText, c.sentAudio}));
      EXPECT_EQ(MissionCliGetMissionId(), 300u);
      EXPECT_EQ(MissionCliGetDistrict(), 2);
    }
    EXPECT_TRUE(MissionCliIsPlayerConnected());
  }
}

// Follows a redirect from the play answer to its connected notice, with a second one arriving in
// between. The fake's guild word changes on the way, so each redirect shows at what moment it was
// read.
TEST_F(MissionTest, AnswerStartsTheRedirectWithTheGuildWordOfItsMoment) {
  m_fake.missionTypes[300] = 14;  // a kind-flag type
  m_fake.guildWord = 77;
  uint8_t guid[16] = {9};
  MissionCliSetCharacterGuid(guid);
  MissionCliSetCharacterName(u"Somebody With A Long Name");
  // The 25 characters given are cut to the first 19.
  EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Somebody With A Lon");
  MissionCliRequestEnterGame(&m_fake);
  EXPECT_TRUE(MissionCliIsConnectPending());
  ConnectAnswer(0, 300);

  ASSERT_EQ(m_fake.redirects.size(), 1u);
  const MissionCliRedirect &r = m_fake.redirects[0];
  EXPECT_EQ(r.serverA, 0xa0a0a0a0u);
  EXPECT_EQ(r.missionId, 300u);
  EXPECT_EQ(r.missionKind, 1u);
  // ConnectAnswer fills the address with the words 1 to 6 in little-endian order, so byte 0 holds
  // 1 and byte 20, where the sixth word begins, holds 6.
  EXPECT_EQ(r.serverKey[0], 1);
  EXPECT_EQ(r.serverKey[20], 6);
  EXPECT_EQ(r.serverD, 0xd0d0d0d0u);
  EXPECT_EQ(r.guildWord, 77u);
  EXPECT_EQ(r.characterE, 1u);  // a character record was passed
  MissionCliRedirectNotice notice =
      m_fake.LastBroadcast<MissionCliRedirectNotice>(UI_MSG_MISSION_REDIRECT);
  EXPECT_EQ(notice.missionId, 300u);
  EXPECT_EQ(notice.report, 1u);

  // A server redirect while this one is pending waits for its notice 30,
  // even a failed one, and then reads the guild word again.
  uint8_t key[24] = {42};
  // Mission 400 and the key byte 42 tell this redirect apart from the first one in the checks
  // below.
  MissionCliOnServerRedirect(key, 5, -1, 400, 1, 6);
  EXPECT_EQ(m_fake.redirects.size(), 1u);
  // Changed after the server's message but before the notice, so finding 88 later proves that the
  // word is read when the redirect starts.
  m_fake.guildWord = 88;
  MapConnected(3);
  ASSERT_EQ(m_fake.redirects.size(), 2u);
  EXPECT_EQ(m_fake.redirects[1].missionId, 400u);
  EXPECT_EQ(m_fake.redirects[1].serverKey[0], 42);
  EXPECT_EQ(m_fake.redirects[1].guildWord, 88u);
  EXPECT_EQ(m_fake.redirects[1].characterE, 0u);
  EXPECT_FALSE(MissionCliIsPlayerConnected());
  EXPECT_TRUE(m_fake.sent.empty());  // the deferred redirect keeps the connection unsettled

  // Without a pending redirect a server redirect starts at once.
  MapConnected(0);
  MissionCliOnServerRedirect(key, 5, 2, 401, 0, 6);
  EXPECT_EQ(m_fake.redirects.size(), 3u);
  // Counted back from the end of the call record, so a host call added after the territory is set
  // moves this entry and the index must follow.
  EXPECT_EQ(m_fake.calls[m_fake.calls.size() - 4], "territory 2");
}

// Result 20 depends on the request. A join or a redirect to a named mission falls back to a new
// play request for mission 0, while an enter, or a redirect that already names mission 0, reports
// the error to the UI. Without that split a refused fallback would ask for mission 0 again. Result
// 1 is silent for an enter, and result 9 is reported.
TEST_F(MissionTest, AnswersThatAreNotAGo) {
  struct Case {
    const char *name;
    uint32_t requestKind;
    uint32_t missionId;
    uint32_t result;
    bool redirectsToMission0;
    bool uiError;
  } cases[] = {
      {"join, 20", MISSION_REQUEST_JOIN, 0, 20, true, false},
      {"named mission, 20", MISSION_REQUEST_REDIRECT, 5, 20, true, false},
      {"enter, 20", MISSION_REQUEST_ENTER, 0, 20, false, true},
      {"mission 0, 20", MISSION_REQUEST_REDIRECT, 0, 20, false, true},
      {"enter, 1", MISSION_REQUEST_ENTER, 0, 1, false, false},
      {"enter, 9", MISSION_REQUEST_ENTER, 0, 9, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_fake.plays.clear();
    m_fake.broadcasts.clear();
    uint8_t key[16] = {};
    if (c.requestKind == MISSION_REQUEST_JOIN)
      MissionCliRequestJoinGame(4, key);
    else if (c.requestKind == MISSION_REQUEST_ENTER)
      MissionCliRequestEnterGame(nullptr);
    else
      MissionCliRequestRedirect(3, c.missionId, -3, 0, -1);
    // A join or redirect has itself been recorded in plays by now. Clearing the list leaves the
    // fallback as the one entry that may follow.
    m_fake.plays.clear();
    ConnectAnswer(c.result, 0, 0x1234);
    if (c.redirectsToMission0) {
      ASSERT_EQ(m_fake.plays.size(), 1u);
      // The fallback keeps nothing of the request before it: the join with key and the redirect to
      // mission 5 both end in the same four values.
      EXPECT_EQ(m_fake.plays[0].gameType, 1u);
      EXPECT_EQ(m_fake.plays[0].missionId, 0u);
      EXPECT_EQ(m_fake.plays[0].territory, -3);
      EXPECT_EQ(m_fake.plays[0].language, -1);
    } else {
      EXPECT_TRUE(m_fake.plays.empty());
    }
    EXPECT_EQ(m_fake.BroadcastCount(UI_MSG_MISSION_CONNECT_RESULT), c.uiError ? 1u : 0u);
    if (c.uiError) {
      auto r = m_fake.LastBroadcast<MissionCliConnectResult>(UI_MSG_MISSION_CONNECT_RESULT);
      EXPECT_EQ(r.result, c.result);
      // The sixth address word of the answer is handed on, and r.value below is the number that
      // ConnectAnswer puts in the territory field.
      EXPECT_EQ(r.words[5], 6u);
      EXPECT_EQ(r.value, 0x1234u);
    }
    EXPECT_TRUE(m_fake.redirects.empty());
  }
}

// A failed retry is reported as the transaction's failure, whatever the kind.
TEST_F(MissionTest, RetryRepeatsTheRequestAndReturnsItsResult) {
  uint8_t key[16] = {1, 2, 3};
  // The requests of the fake now all return -5, so a retry that hid its failure behind 0 would be
  // noticed.
  m_fake.transactionResult = -5;
  struct Case {
    uint32_t kind;
  } cases[] = {{MISSION_REQUEST_ENTER}, {MISSION_REQUEST_JOIN}, {MISSION_REQUEST_REDIRECT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    if (c.kind == MISSION_REQUEST_ENTER)
      MissionCliRequestEnterGame(nullptr);
    else if (c.kind == MISSION_REQUEST_JOIN)
      MissionCliRequestJoinGame(4, key);
    else
      MissionCliRequestRedirect(3, 12, 2, 1, 4);
    // Drops the first attempt, so that the checks below see the retry alone.
    m_fake.calls.clear();
    m_fake.plays.clear();
    EXPECT_EQ(MissionCliRetryConnect(), -5);
    // One host call per retry. For an enter that call is playDefault, which leaves nothing in
    // plays, so this kind has no fields to check.
    ASSERT_EQ(m_fake.calls.size(), 1u);
    if (c.kind == MISSION_REQUEST_JOIN) {
      EXPECT_EQ(m_fake.plays[0].gameType, 4u);
      EXPECT_EQ(m_fake.plays[0].joinKey[2], 3);
    } else if (c.kind == MISSION_REQUEST_REDIRECT) {
      // The arguments must come back in their own places: mission 12, territory 2, district 1,
      // language 4.
      EXPECT_EQ(m_fake.plays[0].missionId, 12u);
      EXPECT_EQ(m_fake.plays[0].territory, 2);
      EXPECT_EQ(m_fake.plays[0].district, 1u);
      EXPECT_EQ(m_fake.plays[0].language, 4);
    }
  }
}

// The request and the redirect each have a cancel code, and giving up twice within one stage sends
// its code once.
TEST_F(MissionTest, GivingUpCancelsEachTransactionOnce) {
  MissionCliRequestEnterGame(nullptr);
  MissionCliDisconnectPending();
  MissionCliDisconnectPending();
  EXPECT_EQ(m_fake.cancels, std::vector<uint32_t>{MISSION_CANCEL_REQUEST});
  // The answer arrives although the request was given up. It opens the redirect stage, which needs
  // a cancel of its own.
  ConnectAnswer(0, 300);
  MissionCliCheckDisconnect();
  MissionCliDisconnectPending();
  EXPECT_EQ(m_fake.cancels,
            (std::vector<uint32_t>{MISSION_CANCEL_REQUEST, MISSION_CANCEL_REDIRECT}));
  // A connected notice ends the pending state even when its result is a failure.
  MapConnected(5);
  EXPECT_FALSE(MissionCliIsConnectPending());
}

// The type is looked up with the flag set: type 2 gives game type 1 that way and has no row with
// the flag clear.
TEST_F(MissionTest, ErrorRedirectWithoutAGameTypeIsDropped) {
  m_fake.missionTypes[20] = 2;   // flag set: game type 1
  m_fake.missionTypes[21] = 17;  // no row
  MissionCliOnErrorRedirect(21);
  EXPECT_TRUE(m_fake.plays.empty());
  ASSERT_EQ(m_fake.logs.size(), 1u);
  EXPECT_EQ(m_fake.logs[0], "OnErrorRedirect: ms21 mp0");
  MissionCliOnErrorRedirect(20);
  ASSERT_EQ(m_fake.plays.size(), 1u);
  EXPECT_EQ(m_fake.plays[0].gameType, 1u);
  EXPECT_EQ(m_fake.plays[0].missionId, 20u);
  EXPECT_EQ(m_fake.plays[0].territory, -3);
}

TEST_F(MissionTest, FailedMapLoadDropsOnlyMapFilesAndTellsTheServer) {
  // Both files written below exist, but 500 alone is listed as a map file, so the two map entries
  // differ in whether the host calls the id a map file.
  m_fake.mapFiles = {500};
  WriteFile(500, "map");
  WriteFile(MISSION_RECONNECT_FILE_ID, "keep");
  m_fake.mapLoadResult = 0;
  MapConnected(0);

  // A server naming another file of the archive does not get it deleted.
  MissionCliOnMapEntry(7, 300, MISSION_MAP_GAME, 1, 2, false, MISSION_RECONNECT_FILE_ID, 1, 2, 0,
                       0, u"Name", 0);
  EXPECT_TRUE(FileArchiveExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
  MissionCliOnMapEntry(7, 300, MISSION_MAP_GAME, 1, 2, false, 500, 1, 2, 0, 0, u"Name", 0);
  EXPECT_FALSE(FileArchiveExists(nullptr, 500, 0));
  // Both loads failed and the server hears of each, whether or not a file was deleted.
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_MAP_LOAD_FAILED).size(), 2u);
  EXPECT_TRUE(m_fake.SentWithId(MISSION_SEND_LANGUAGES).empty());  // 426 gives no map info

  // A loaded map after a reconnect reports the installation.
  m_fake.mapLoadResult = 1;
  MissionCliOnMapReload(500, 10.5f, -3, 255, 1, 0);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(500, path);
  EXPECT_EQ(m_fake.lastLoadPath, path);
  // The reload call names neither mission nor map kind, so these values are kept from the map
  // entry before it.
  EXPECT_EQ(m_fake.lastLoad.missionId, 300u);
  EXPECT_EQ(m_fake.lastLoad.map, (uint32_t)MISSION_MAP_GAME);
  EXPECT_EQ(m_fake.lastLoad.x, 10.5f);
  // The angle comes as a byte in which 255 is a full turn, here 2 pi. The expected value is
  // written as the same kind of float expression because EXPECT_EQ compares exactly.
  EXPECT_EQ(m_fake.lastLoad.angle, 255.0f * 2.0f * 3.1415927f / 255.0f);
  EXPECT_EQ(m_fake.lastLoad.extra, 1u);
  auto installation = m_fake.SentWithId(MISSION_SEND_INSTALLATION);
  ASSERT_EQ(installation.size(), 1u);
  ASSERT_EQ(m_fake.sentBytes.size(), 1u);
  EXPECT_EQ(m_fake.sentBytes[0].size(), 16u);
  EXPECT_EQ(m_fake.sentBytes[0][3], 0xc3);
  // Still the two from before, as the successful load adds none.
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_MAP_LOAD_FAILED).size(), 2u);
}

// The record is written when the map is in play and survives a disconnect for reason 7 but not for
// reason 3. Both cases run in one context, so the second starts from what the first left.
TEST_F(MissionTest, InPlayWritesTheRecordAndDisconnectKeepsItOnlyForReason7) {
  struct Case {
    uint32_t reason;
    bool kept;
  } cases[] = {{7, true}, {3, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason);
    m_fake.missionTypes[300] = 2;
    uint8_t guid[16] = {5, 5};
    MissionCliSetCharacterGuid(guid);
    MissionCliRequestEnterGame(nullptr);
    ConnectAnswer(0, 300);
    MapConnected(0);
    MissionCliOnMapInfo(5, 300, MISSION_MAP_OUTPOST, 2, 1, false);
    MissionCliOnMapInPlay();
    // In play starts the reconnect timer. The disconnect below has to remove that id, and the fake
    // fails the test when an id that is not running is removed.
    EXPECT_EQ(m_fake.timers.size(), 1u);
    EXPECT_TRUE(MissionCliReconnectFileMatches(guid));
    uint8_t key[24];
    MissionCliGetReconnectKey(key);
    // The key starts with 1, the first address word of the play answer. The connected notice
    // brings an address starting with 12, which must not replace it.
    EXPECT_EQ(key[0], 1);

    m_fake.calls.clear();
    Disconnected(c.reason);
    EXPECT_TRUE(m_fake.timers.empty());
    EXPECT_EQ(FileArchiveExists(nullptr, MISSION_RECONNECT_FILE_ID, 0), c.kept);
    // The whole sequence in order: the UI hears of the disconnect first, then the nine reset steps
    // run once each.
    EXPECT_EQ(m_fake.calls,
              (std::vector<std::string>{"ui 1000010e", "reset 0", "reset 1", "reset 2", "reset 3",
                                        "reset 4", "reset 5", "reset 6", "reset 7", "reset 8"}));
    EXPECT_FALSE(MissionCliIsPlayerConnected());
    // Away from a map these two getters answer the counts MISSION_MAPS and MISSIONS as none
    // values, while the local mission id stays at 300.
    EXPECT_EQ(MissionCliGetMap(), (uint32_t)MISSION_MAPS);
    EXPECT_EQ(MissionCliGetMissionId(), (uint32_t)MISSIONS);
    EXPECT_EQ(MissionCliGetLocalMissionId(), 300u);
  }

  // A redirect that is not of a game kind deletes the record in place of
  // writing it.
  MissionCliOnMapInPlay();
  // The last case ended with the file deleted, so the file found here was written by the in-play
  // call just above.
  EXPECT_TRUE(FileArchiveExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
  uint8_t key[24] = {};
  MissionCliOnServerRedirect(key, 5, -3, 301, 0, 6);
  MapConnected(0);
  MissionCliOnMapInPlay();
  EXPECT_FALSE(FileArchiveExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
  // Two in-play calls have passed since the last disconnect, yet a single timer runs.
  EXPECT_EQ(m_fake.timers.size(), 1u);
}

// Runs the record through its whole life: written in play, kept over a disconnect for reason 7,
// turned back into a redirect and deleted on leaving.
TEST_F(MissionTest, ReconnectFromFileStartsTheStoredRedirect) {
  m_fake.missionTypes[300] = 18;
  MissionCliRequestEnterGame(nullptr);
  ConnectAnswer(0, 300);
  MapConnected(0);
  MissionCliOnMapInfo(5, 300, MISSION_MAP_OUTPOST, 2, 1, false);
  MissionCliOnMapInPlay();
  MissionCliReconnectTick();
  Disconnected(7);

  // Emptied so that the redirect checked below can have come from the file alone.
  m_fake.calls.clear();
  m_fake.redirects.clear();
  ASSERT_TRUE(MissionCliReconnectFromFile());
  EXPECT_EQ(m_fake.calls[0], "guildClear");
  ASSERT_EQ(m_fake.redirects.size(), 1u);
  EXPECT_EQ(m_fake.redirects[0].missionId, 300u);
  // This value arrived with the play answer and has passed through the file.
  EXPECT_EQ(m_fake.redirects[0].serverD, 0xd0d0d0d0u);
  // A redirect from the record carries report 0, where one from a play answer carries 1.
  EXPECT_EQ(m_fake.LastBroadcast<MissionCliRedirectNotice>(UI_MSG_MISSION_REDIRECT).report, 0u);

  MissionCliLeaveGame();
  EXPECT_FALSE(FileArchiveExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
}

// The first two payloads are one byte short and the third is empty. None of the four notices may
// lead to a recorded call.
TEST_F(MissionTest, ShortOrForeignNoticesAreIgnored) {
  uint8_t d[GC_GAME_SERVER_BYTES] = {};
  MissionCliOnGameConnEvent(MISSION_NOTICE_CONNECT_ANSWER, d, GC_GAME_SERVER_BYTES - 1);
  MissionCliOnGameConnEvent(MISSION_NOTICE_MAP_CONNECTED, d, MISSION_NOTICE_CONNECTED_BYTES - 1);
  MissionCliOnGameConnEvent(MISSION_NOTICE_DISCONNECTED, nullptr, 0);
  MissionCliOnGameConnEvent(38, d, 3);
  EXPECT_TRUE(m_fake.calls.empty());
  EXPECT_EQ(m_fake.logs.size(), 3u);
}

TEST_F(MissionTest, ChatLimitedMaps) {
  m_fake.missionTypes = {{10, 4}, {11, 6}, {12, 1}};
  m_fake.missionFlags = {{12, 0x40000}};
  struct Case {
    uint32_t missionId;
    uint32_t map;
    int32_t territory;
    bool limited;
  } cases[] = {
      {10, MISSION_MAP_OUTPOST, 0, true},  {11, MISSION_MAP_GAME, 0, true},
      {11, MISSION_MAP_OUTPOST, 0, false}, {12, MISSION_MAP_GAME, 0, true},
      {12, MISSION_MAP_OUTPOST, 0, false}, {12, MISSION_MAP_OUTPOST, -2, true},
      {13, MISSION_MAP_GAME, 0, false},    {MISSIONS, MISSION_MAPS, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.missionId << " " << c.map << " " << c.territory);
    // Written straight into the context, so no connection is needed. In the last row both ids are
    // the none values, and the fake's missionWord fails the test if such an id is looked up.
    m_context->missionId = c.missionId;
    m_context->map = c.map;
    m_fake.currentTerritory = c.territory;
    EXPECT_EQ(MissionCliIsChatLimitedMap(), c.limited);
  }
  for (int32_t territory : {4, 5, 6, 7}) {
    m_fake.accountTerritory = territory;
    EXPECT_EQ(MissionCliIsTerritoryType56(), territory == 5 || territory == 6);
  }
}

TEST_F(MissionTest, NewCharacterAndCharacterCreation) {
  uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  MissionCliNotifyNewCharacter(u"Fresh", value);
  EXPECT_EQ(m_fake.newCharacterName, u"Fresh");
  EXPECT_EQ(m_fake.newCharacterValue[7], 8);
  MissionCliOnCharCreate();
  // The order matters here: the character goes out before message 137, and the UI is told last.
  EXPECT_EQ(m_fake.calls,
            (std::vector<std::string>{"newCharacter", "send 137", "ui 10000093"}));
}

// The connection layer's second "connected" for one connection is a fault of
// that layer: logged, and the client stays as it is.
TEST_F(MissionTest, SecondConnectedNoticeIsLoggedNotFatal) {
  MapConnected(0);
  // Drops the calls of the first notice, so the count below speaks for the second one.
  m_fake.calls.clear();
  MapConnected(0);
  EXPECT_TRUE(MissionCliIsPlayerConnected());
  EXPECT_EQ(m_fake.logs.size(), 1u);
  EXPECT_EQ(std::count(m_fake.calls.begin(), m_fake.calls.end(), "accountMapConnected"), 0);
}

// The last argument marks map information as observed. The mission and player ids then follow the
// watched map, while the local mission id keeps the player's own 300.
TEST_F(MissionTest, ObservingKeepsTheOwnMap) {
  MissionCliOnMapInfo(5, 300, MISSION_MAP_OUTPOST, 2, 1, false);
  MissionCliOnMapInfo(6, 400, MISSION_MAP_GAME, 0, 0, true);
  EXPECT_TRUE(MissionCliIsObserver());
  EXPECT_EQ(MissionCliGetMissionId(), 400u);
  EXPECT_EQ(MissionCliGetLocalMissionId(), 300u);
  EXPECT_EQ(MissionCliGetPlayerId(), 6u);
}

TEST_F(MissionTest, NoticesArriveByEventAndTheContextLivesInItsSlot) {
  MissionCliRegisterEvents();
  MissionCliRegisterEvents();  // once only
  // From here the notices of the fixture travel through this handler, since Post uses it once it
  // is set.
  ASSERT_TRUE(m_fake.eventHandler);
  m_fake.prefs[MISSION_PREF_LANGUAGE] = 2;
  MissionCliRequestEnterGame(nullptr);
  ConnectAnswer(0, 300);
  EXPECT_EQ(m_fake.redirects.size(), 1u);
  MapConnected(0);
  EXPECT_TRUE(MissionCliIsPlayerConnected());
  // A payload shorter than its head says is not read.
  uint8_t reason[4] = {7};
  // The head claims 8 bytes and 4 follow. If the reason were read all the same, the client would
  // count as disconnected.
  EventNetworkHead head = {MISSION_NOTICE_DISCONNECTED, 0, 8};
  uint8_t payload[sizeof(head) + 4];
  memcpy(payload, &head, sizeof(head));
  memcpy(payload + sizeof(head), reason, 4);
  EventRecord record = {EVENT_MODE_LIVE, EVENT_NETWORK, sizeof(payload), nullptr, nullptr};
  m_fake.eventHandler(&record, payload);
  EXPECT_TRUE(MissionCliIsPlayerConnected());
  Disconnected(3);
  EXPECT_FALSE(MissionCliIsPlayerConnected());
  MissionCliLeaveGame();
  EXPECT_FALSE(m_fake.eventHandler);

  // Every property context gets its own mission context.
  PropContext *other = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(other);
  // No mission context is created by hand here, yet the slot of the new property context is filled
  // and holds none values.
  MissionCliContext *created = (MissionCliContext *)PropContextGetSlot(PROP_SLOT_MISSION);
  ASSERT_TRUE(created);
  EXPECT_NE(created, m_context);
  EXPECT_EQ(MissionCliGetMissionId(), (uint32_t)MISSIONS);
  EXPECT_EQ(created->download.activeType, (uint32_t)MANIFEST_TYPES);
  EXPECT_EQ(created->download.phase, (uint32_t)MANIFEST_PHASE_NONE);
  PropContextSet(nullptr);
  PropContextDestroy(other);
  EXPECT_EQ(MissionCliGetMissionId(), (uint32_t)MISSIONS);
}

}  // namespace
