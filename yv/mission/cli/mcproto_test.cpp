// The mission messages on a real game connection against the scripted map
// server, whose tables are its own: map entry and the language report, the
// mapless entry, failed map loads, deferred redirects, observable games,
// manifests and the server faults that end the connection.
#include "yv/mission/cli/mcproto.h"

#include <cstring>

#include "net/msg/msgchannel.h"
#include "yv/mission/cli/mcfixture_test.h"
#include "yv/net/cli/gcconn.h"
#include "yv/mission/cli/mcserver_test.h"

namespace {

// The connection's own send functions, taken from the bound host in SetUp. They sit at file level
// because the lambdas put into m_host capture nothing and can reach only static storage.
void (*s_realSend)(uint32_t, const uint32_t *, uint32_t);
void (*s_realSendBytes)(uint32_t, const void *, uint32_t);

// The server's script takes a float field as the integer with the same bits: 10.5f becomes
// 0x41280000, written as 1093140480. Copying with memcpy avoids reading the float through a
// pointer of another type.
uint32_t FloatBits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return bits;
}

class MissionServerTest : public GameServerTest {
protected:
  void SetUp() override {
    // The login client reads the archive as it starts: this test's archive
    // is the default from the start.
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    GameServerTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
    // tested here. m_context is then still null, which TearDown checks before destroying it.
    if (IsSkipped() || HasFatalFailure())
      return;
    // Set a second time so that the rest of the test works on this archive, whatever default the
    // base's SetUp left behind.
    FileSetDefaultArchive(m_archive);
    RegisterMissionTables();

    // s_fake comes first because the lambdas below dereference it on each send.
    MissionFake::s_fake = &m_fake;
    m_host = MissionFake::Host();
    // Sends go out on the game connection and are noted by the fake too.
    MissionCliHost real = m_host;
    // Binding works on a local copy, so m_host keeps the fake's functions. Only the two send
    // pointers are taken from the copy.
    MissionCliBindGameConnection(&real);
    s_realSend = real.send;
    s_realSendBytes = real.sendBytes;
    // The message is noted before it is sent, with its fields copied, so tests can inspect it
    // after the caller's array is gone.
    m_host.send = [](uint32_t id, const uint32_t *fields, uint32_t count) {
      MissionFake::s_fake->sent.push_back({id, std::vector<uint32_t>(fields, fields + count)});
      s_realSend(id, fields, count);
    };
    // A send of raw bytes is noted by id alone; its field list stays empty.
    m_host.sendBytes = [](uint32_t id, const void *bytes, uint32_t count) {
      MissionFake::s_fake->sent.push_back({id, {}});
      s_realSendBytes(id, bytes, count);
    };
    MissionCliSetHost(&m_host);
    m_context = MissionCliContextCreate();
    MissionCliSetContext(m_context);
  }
  // The context goes while the connection still stands, and the base then takes the connection
  // down. The archive is closed after that, and s_fake is cleared last because the send lambdas
  // use it.
  void TearDown() override {
    if (m_context) {
      MissionCliContextDestroy(m_context);
      MissionCliSetContext(nullptr);
      m_context = nullptr;
    }
    GameServerTest::TearDown();
    // The game channel went with the login client's tables: the mission
    // client's stand as they did before main.
    if (!IsSkipped())
      RegisterMissionTables();
    if (m_archive)
      HandleClose(m_archive);
    m_archive = nullptr;
    MissionFake::s_fake = nullptr;
  }
  // The login client's tables go with each test's channel; the mission
  // client's are added when they are not on it.
  static void RegisterMissionTables() { EnsureTables(415, MissionCliRegisterMessages); }
  // A fresh connection and context for the next case of a table.
  void Restart() {
    // Neither m_fake nor m_folder is replaced here. Settings such as mapLoadResult therefore carry
    // over to the next case, the same Yv.dat is opened again, and cases clear the sent or logs
    // lists themselves. An ASSERT failing in SetUp only leaves SetUp, which is why callers wrap
    // this in ASSERT_NO_FATAL_FAILURE.
    TearDown();
    m_ended.clear();
    m_seen.clear();
    m_timers.clear();
    SetUp();
  }

  // Pumps until the client sent the message, then lets it go out.
  bool PumpUntilSent(uint32_t id) {
    // Looks at the fake's list, so a message with this id sent earlier satisfies it at once; clear
    // the list or count entries when a second one is meant. The flush matters because the server's
    // recv steps wait for the bytes themselves.
    bool sent = PumpUntil([&] { return !m_fake.SentWithId(id).empty(); });
    MsgQueueFlush(m_sendQueue);
    return sent;
  }
  // Notices 29 and 30, both with result 0: connected, waiting for the map.
  void Connected() {
    // This already leaves one entry in m_fake.redirects, which the redirect test counts from.
    MissionCliRequestEnterGame(nullptr);
    MissionFixture::ConnectAnswer(0, 300);
    MissionFixture::MapConnected(0);
  }

  // The test class derives from GameServerTest, not MissionTest. The using declarations make these
  // two helpers accessible to it, and they are called without an object.
  struct MissionFixture : MissionTest {
    using MissionTest::ConnectAnswer;
    using MissionTest::MapConnected;
  };

  MissionFake m_fake;
  MissionCliHost m_host = {};
  MissionCliContext *m_context = nullptr;
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
};

// The tests read 7 back as the player id, 300 as the mission id and 1 as the district language.
const char MAP_INFO_415[] =
    "{\"op\": \"send\", \"id\": 415, \"fields\": [7, 300, 0, 2, 1, 0]}";
// Message 400 makes the client answer 137: what came before it is done.
const char MARK[] = "{\"op\": \"send\", \"id\": 400, \"fields\": []}";

// Each row sets the two language preferences and expects the pair that message 144 carries. An
// unusable choice is reported as 0: text 11 with audio 17 gives [0, 0].
TEST_F(MissionServerTest, MapInformationGetsTheLanguagesOnce) {
  struct Case {
    uint32_t text, audio;
    const char *sent;
  } cases[] = {
      {3, 4, "[3, 4]"},
      {10, 7, "[10, 7]"},
      {11, 17, "[0, 0]"},  // above 10
      {7, 6, "[0, 0]"},    // no text in language 7, no voices in 6
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sent);
    // Clears what the previous row left in the context and the sent list; otherwise an old 137
    // would end the wait below too early.
    MissionCliReset(m_context);
    m_fake.sent.clear();
    m_fake.prefs[MISSION_PREF_LANGUAGE] = c.text;
    m_fake.prefs[MISSION_PREF_LANGUAGE_AUDIO] = c.audio;
    Connected();
    ASSERT_NO_FATAL_FAILURE(Serve(std::string(MAP_INFO_415) + ", " + MARK +
                                  ", {\"op\": \"recv\", \"count\": 2}"));
    // Waiting for 137 is enough: message 400 follows 415 in the script, so any answer to 415 has
    // been sent by then.
    ASSERT_TRUE(PumpUntilSent(MISSION_SEND_CHAR_CREATE_ACK));
    // The whole report is compared, so a second 144 or any other message would fail the row.
    EXPECT_EQ(Report(), (std::vector<std::string>{
                            std::string("{\"id\": 144, \"fields\": ") + c.sent + "}",
                            "{\"id\": 137, \"fields\": []}"}));
    EXPECT_EQ(MissionCliGetMissionId(), 300u);
    EXPECT_EQ(MissionCliGetPlayerId(), 7u);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 1u);
    ASSERT_NO_FATAL_FAILURE(Restart());
  }
}

// The second row's 426 carries 12345 where the faults test sends 0 and is refused as naming no
// map. The load is therefore attempted, fails, and is answered with 139.
TEST_F(MissionServerTest, MaplessEntryAndFailedMapLoad) {
  struct Case {
    const char *name;
    std::string steps;
    std::vector<std::string> report;
  } cases[] = {
      {"mapless", "{\"op\": \"send\", \"id\": 399, \"fields\": []}, {\"op\": \"recv\"}",
       {"{\"id\": 136, \"fields\": []}"}},
      // The map entry does not complete the map information: no 144.
      {"426, load fails",
       "{\"op\": \"send\", \"id\": 426, \"fields\": [7, 300, 1, 2, 1, 0, 12345, [" +
           std::to_string(FloatBits(10.5f)) + ", " + std::to_string(FloatBits(-2.0f)) +
           "], 0, 64, 1, \"Name\", \"0000000000000000\"]}, " + MARK +
           ", {\"op\": \"recv\", \"count\": 2}",
       {"{\"id\": 139, \"fields\": []}", "{\"id\": 137, \"fields\": []}"}},
  };
  // Makes map loads fail. Set once, since Restart keeps m_fake.
  m_fake.mapLoadResult = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MissionCliReset(m_context);
    m_fake.sent.clear();
    Connected();
    ASSERT_NO_FATAL_FAILURE(Serve(c.steps));
    // The awaited message is chosen by the first letter of the row's name: 'm' waits for the
    // mapless answer, anything else for 137. Keep this in mind when adding or renaming rows.
    ASSERT_TRUE(PumpUntilSent(c.name[0] == 'm' ? MISSION_SEND_MAPLESS_LANGUAGES
                                               : MISSION_SEND_CHAR_CREATE_ACK));
    EXPECT_EQ(Report(), c.report);
    ASSERT_NO_FATAL_FAILURE(Restart());
  }
  // Shows that a load was really tried, so 139 did not come from an earlier refusal.
  EXPECT_EQ(m_fake.lastLoadPath.empty(), false);
}

TEST_F(MissionServerTest, RedirectDuringARedirectWaitsForItsConnection) {
  Connected();
  ASSERT_EQ(m_fake.redirects.size(), 1u);
  // 46 zeros and "2a" are 48 hex digits, or 24 bytes, so the last byte, index 23, is 0x2a.
  std::string key = std::string(46, '0') + "2a";
  ASSERT_NO_FATAL_FAILURE(
      Serve("{\"op\": \"send\", \"id\": 427, \"fields\": [\"" + key + "\", 1, 255, 301, 1, 6]}, "
            "{\"op\": \"send\", \"id\": 427, \"fields\": [\"" + key + "\", 2, 253, 302, 0, 7]}, " +
            MARK + ", {\"op\": \"recv\"}"));
  ASSERT_TRUE(PumpUntilSent(MISSION_SEND_CHAR_CREATE_ACK));
  // Two 427 messages arrived but only the first became a redirect, for mission 301; the one for
  // 302 is held while that connection is pending.
  ASSERT_EQ(m_fake.redirects.size(), 2u);
  EXPECT_EQ(m_fake.redirects[1].missionId, 301u);
  EXPECT_EQ(m_fake.redirects[1].serverKey[23], 0x2a);
  EXPECT_TRUE(MissionCliIsConnectPending());
  // The territory byte is signed; -3 leaves the territory as it is.
  EXPECT_NE(std::find(m_fake.calls.begin(), m_fake.calls.end(), "territory -1"),
            m_fake.calls.end());
  // 253 as a signed byte is 253 - 256 = -3. The call is already there although the second redirect
  // has not started, so the territory does not wait with it.
  EXPECT_NE(std::find(m_fake.calls.begin(), m_fake.calls.end(), "territory -3"),
            m_fake.calls.end());

  // Changed after both messages arrived. Finding 99 in the third redirect shows that the word is
  // read when the held redirect starts, not when it is received.
  m_fake.guildWord = 99;
  // The pending connection ends here, with result 4 rather than 0, and that releases the held
  // redirect.
  MissionFixture::MapConnected(4);
  ASSERT_EQ(m_fake.redirects.size(), 3u);
  EXPECT_EQ(m_fake.redirects[2].missionId, 302u);
  EXPECT_EQ(m_fake.redirects[2].serverA, 2u);
  EXPECT_EQ(m_fake.redirects[2].serverD, 7u);
  EXPECT_EQ(m_fake.redirects[2].guildWord, 99u);
  EXPECT_EQ(Report(), (std::vector<std::string>{"{\"id\": 137, \"fields\": []}"}));
}

TEST_F(MissionServerTest, ObservableGamesComeFromTheWire) {
  const std::string game1 =
      "{\"op\": \"send\", \"id\": 419, \"fields\": [77, 1000, 2, 3, 4, 5, "
      "[[3, 10, 11, 12, 13, 14, 15, 600, 16, \"Red\"], [2, 20, 21, 22, 23, 24, 25, 700, 26, "
      "\"Blue\"]]]}";
  const std::string game2 =
      "{\"op\": \"send\", \"id\": 419, \"fields\": [78, 1, 2, 3, 4, 5, [[1, 1, 1, 1, 1, 1, 1, 1, "
      "1, \"Solo\"]]]}";
  // The server sends 420 only after it has read the client's first 137, which splits the script
  // into a part before the list is complete and a part after it.
  ASSERT_NO_FATAL_FAILURE(Serve(game1 + ", " + game2 + ", " + MARK +
                                ", {\"op\": \"recv\"}, {\"op\": \"send\", \"id\": 420, "
                                "\"fields\": []}, " +
                                MARK + ", {\"op\": \"recv\"}"));
  ASSERT_TRUE(PumpUntilSent(MISSION_SEND_CHAR_CREATE_ACK));
  // Nothing is pumped between the flush of the first 137 and this check, so 420 cannot have been
  // handled yet.
  EXPECT_EQ(MissionCliGetObservableGameCount(), 0u);  // not before 420
  // PumpUntilSent would return at once on the first 137, so the second is awaited by count.
  ASSERT_TRUE(PumpUntil([&] { return m_fake.SentWithId(MISSION_SEND_CHAR_CREATE_ACK).size() == 2; }));
  ASSERT_EQ(MissionCliGetObservableGameCount(), 2u);
  const MissionCliObservableGame *g = MissionCliFindObservableGame(77);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->values[0], 1000u);
  EXPECT_EQ(g->teamCount, 2u);
  // The first number of a team holds its flags: 3 sets both, while 2 leaves flag0, the lowest bit,
  // clear.
  EXPECT_EQ(g->teams[0].flag0, 1u);
  EXPECT_EQ(g->teams[0].flag1, 1u);
  EXPECT_EQ(g->teams[1].flag0, 0u);
  EXPECT_EQ(g->teams[1].value, 20u);
  // After the flags and value 20, the numbers 21 to 25 fill values[0] to values[4], which puts 700
  // at index 5.
  EXPECT_EQ(g->teams[1].values[5], 700u);
  EXPECT_EQ(std::u16string(g->teams[1].name), u"Blue");
  const MissionCliObservableGame *solo = MissionCliGetObservableGame(1);
  ASSERT_TRUE(solo);
  EXPECT_EQ(solo->gameKey, 78u);
  EXPECT_EQ(solo->teams[1].name, nullptr);  // the second slot stays zero
  EXPECT_EQ(solo->teams[1].values[6], 0u);
  // Two games arrived but the UI is told once, for the completed list.
  EXPECT_EQ(m_fake.BroadcastCount(UI_MSG_MISSION_OBSERVABLE_GAMES), 1u);
  // The second 137 was awaited with plain PumpUntil, which does not flush, and the server's last
  // recv step needs it.
  MsgQueueFlush(m_sendQueue);
  Report();
}

// What the server sends that the client cannot take ends the connection
// with a log line; the client goes on.
TEST_F(MissionServerTest, ServerFaultsEndOnlyTheConnection) {
  // Two hex digits make a byte: 128 digits are 64 bytes, the largest summary accepted, and 130 are
  // 65.
  std::string summary64(128, 'a'), summary65(130, 'b');
  struct Case {
    const char *name;
    std::string steps;
    const char *log;
  } cases[] = {
      {"summary of 65 bytes",
       "{\"op\": \"send\", \"id\": 398, \"fields\": [\"" + std::string(32, '1') +
           "\", \"Neu\", 3, 65, \"" + summary65 + "\"]}",
       "above 64 bytes"},
      {"manifest of mission 877",
       std::string(MAP_INFO_415) + ", {\"op\": \"send\", \"id\": 413, \"fields\": [0, 877, 1]}",
       "unknown type or mission"},
      {"manifest type 4",
       std::string(MAP_INFO_415) + ", {\"op\": \"send\", \"id\": 413, \"fields\": [4, 3, 1]}",
       "unknown type or mission"},
      {"manifest phase 2", "{\"op\": \"send\", \"id\": 414, \"fields\": [2]}",
       "Invalid manifest phase"},
      {"manifest data without a phase", "{\"op\": \"send\", \"id\": 412, \"fields\": [1, \"00\"]}",
       "outside a manifest phase"},
      {"map information without a map",
       "{\"op\": \"send\", \"id\": 415, \"fields\": [7, 877, 0, 2, 1, 0]}", "names no map"},
      {"map entry without a map file",
       "{\"op\": \"send\", \"id\": 426, \"fields\": [7, 300, 1, 2, 1, 0, 0, [0, 0], 0, 64, 1, "
       "\"Name\", \"0000000000000000\"]}",
       "names no map"},
      {"map load without a map file",
       "{\"op\": \"send\", \"id\": 411, \"fields\": [0, [0, 0], 0, 64, 1, \"0000000000000000\"]}",
       "names no map file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The fake outlives Restart, so without this a row could match the log line of the row before.
    m_fake.logs.clear();
    ASSERT_NO_FATAL_FAILURE(Serve(c.steps + ", {\"op\": \"expect_close\"}"));
    ASSERT_TRUE(PumpUntilClosed());
    std::vector<std::string> report = Report();
    ASSERT_FALSE(report.empty());
    // rfind with position 0 tests only the start of the entry, so whatever follows the closed mark
    // does not matter.
    EXPECT_EQ(report.back().rfind("{\"closed\": true", 0), 0u) << report.back();
    ASSERT_FALSE(m_fake.logs.empty());
    EXPECT_NE(m_fake.logs.back().find(c.log), std::string::npos) << m_fake.logs.back();
    ASSERT_NO_FATAL_FAILURE(Restart());
  }

  // 64 bytes are handed to the UI with the name, which is also kept as
  // string preference 2.
  ASSERT_NO_FATAL_FAILURE(Serve("{\"op\": \"send\", \"id\": 398, \"fields\": [\"" +
                                std::string(30, '0') + "ff\", \"Neu\", 3, 64, \"" + summary64 +
                                "\"]}, " + MARK + ", {\"op\": \"recv\"}"));
  ASSERT_TRUE(PumpUntilSent(MISSION_SEND_CHAR_CREATE_ACK));
  // The limit is inclusive: a summary of exactly 64 bytes is still broadcast.
  ASSERT_EQ(m_fake.BroadcastCount(UI_MSG_MISSION_NEW_CHARACTER), 1u);
  EXPECT_NE(std::find(m_fake.effects.begin(), m_fake.effects.end(), "pref 2 Neu"),
            m_fake.effects.end());
  Report();
}

// Records as the decoder leaves them: the id, then each field's slot.
struct Rec {
  std::vector<uint8_t> bytes;
  explicit Rec(uint32_t id) { U32(id); }
  // Appends the value low byte first and returns the record for chaining. Rec(372).U32(7) gives 74
  // 01 00 00 07 00 00 00.
  Rec &U32(uint32_t v) {
    for (int k = 0; k < 4; ++k)
      bytes.push_back((uint8_t)(v >> (8 * k)));
    return *this;
  }
  // A text slot has a fixed size: room units of two bytes, filled up with zeros. A text of room
  // units or more is cut and leaves no terminator, so keep texts shorter than room.
  Rec &Text(const std::u16string &text, size_t room) {
    for (size_t k = 0; k < room; ++k) {
      char16_t ch = k < text.size() ? text[k] : 0;
      bytes.push_back((uint8_t)ch);
      bytes.push_back((uint8_t)(ch >> 8));
    }
    return *this;
  }
};

// One broadcast, with its payload copied out, since the payload's pointers hold only while the
// broadcast runs.
struct UiSeen {
  uint32_t message;
  std::vector<uint32_t> words;
  std::u16string text;
};
// At file level because RecordUi is a plain function with no test object to write to.
std::vector<UiSeen> s_ui;

// The message decides how the payload is read. One without a case, such as the player flags, is
// still recorded, with no words and no text.
void RecordUi(uint32_t message, const void *payload) {
  UiSeen seen = {message, {}, {}};
  auto words = [&](size_t n) {
    seen.words.assign((const uint32_t *)payload, (const uint32_t *)payload + n);
  };
  switch (message) {
    case UI_MSG_MISSION_OUTCOME_TEXT: {
      const MissionCliOutcomeText *o = (const MissionCliOutcomeText *)payload;
      seen.text = o->text;
      // The second text is reduced to present or absent, because its address could not be compared
      // with an expected value.
      seen.words = {o->color, o->zero, FloatBits(o->value), o->secondText ? 1u : 0u};
      break;
    }
    case UI_MSG_MISSION_NOTICE_TEXT:
    case UI_MSG_MISSION_DIALOG_TEXT:
      // Here the payload is a pointer to the text pointer, not the text itself.
      seen.text = *(const char16_t *const *)payload;
      break;
    case UI_MSG_MISSION_CHAR_CREATE_ERROR:
    case UI_MSG_MISSION_SKILL_VALUE:
      words(1);
      break;
    case UI_MSG_MISSION_VALUE_410:
      words(2);
      break;
    case UI_MSG_MISSION_SUMMARY_REQUEST:
      words(3);
      break;
  }
  s_ui.push_back(seen);
}

TEST_F(MissionTest, SmallMessagesReachTheirReceivers) {
  m_host.broadcast = RecordUi;
  s_ui.clear();
  // Finds the handler by the id in the record's first four bytes. A missing handler yields 0,
  // which also fails the callers that expect 1.
  auto recv = [](const Rec &r) {
    MissionCliRecvProc proc = MissionCliGetRecvProc(ByteGetLe32(r.bytes.data()));
    EXPECT_TRUE(proc);
    return proc ? proc(r.bytes.data(), nullptr) : 0u;
  };
  // Pieces from 437 collect until 384 shows them, green for 1 and red for 0; 385 empties the text.
  // For 410 the expected second word is one below the field: 2 gives 1. In 405 the time 2500
  // becomes 2.5. Music 23 and fireworks 3 are accepted but leave no effect.
  struct Case {
    const char *name;
    std::vector<Rec> records;
    std::vector<UiSeen> ui;
    std::vector<std::string> effects;
  } cases[] = {
      {"notice text shown green",
       {Rec(437).Text(u"Hello ", 122), Rec(437).Text(u"world", 122), Rec(384).U32(1)},
       {{UI_MSG_MISSION_OUTCOME_TEXT, {MISSION_OUTCOME_GREEN, 0, FloatBits(-1.0f), 0}, u"Hello world"}},
       {}},
      {"notice text shown red, then emptied",
       {Rec(437).Text(u"Lost", 122), Rec(384).U32(0), Rec(385)},
       {{UI_MSG_MISSION_OUTCOME_TEXT, {MISSION_OUTCOME_RED, 0, FloatBits(-1.0f), 0}, u"Lost"},
        {UI_MSG_MISSION_NOTICE_TEXT, {}, u""}},
       {}},
      {"values to the UI",
       {Rec(401).U32(0x7777), Rec(402).U32(9), Rec(410).U32(2), Rec(410).U32(1),
        Rec(439).U32(877).U32(3).U32(0xabcdef), Rec(418).Text(u"Read me", 122)},
       {{UI_MSG_MISSION_CHAR_CREATE_ERROR, {0x7777}, u""},
        {UI_MSG_MISSION_SKILL_VALUE, {9}, u""},
        {UI_MSG_MISSION_VALUE_410, {0, 1}, u""},
        {UI_MSG_MISSION_VALUE_410, {0, 0}, u""},
        {UI_MSG_MISSION_SUMMARY_REQUEST, {877, 3, 0xabcdef}, u""},
        {UI_MSG_MISSION_DIALOG_TEXT, {}, u"Read me"}},
       {}},
      {"map, music, fireworks, server value",
       {Rec(405).U32(3).U32(4).U32(2500), Rec(417).U32(22), Rec(417).U32(23),
        Rec(432).U32(1), Rec(432).U32(2), Rec(432).U32(3), Rec(416).U32(FloatBits(1.5f)),
        Rec(403).U32(5), Rec(433).U32(0x55)},
       {},
       {"fade 3 4 2.500000", "music 22",
        "fireworks 1 158346 277110 33265 277110 277110 158358",
        "fireworks 2 158346 277110 33265 277110 277110 158358", "float 1.500000", "itemFiles"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s_ui.clear();
    m_fake.effects.clear();
    for (const Rec &r : c.records)
      EXPECT_EQ(recv(r), 1u);
    // Must be an ASSERT, since the loop below indexes both lists by the expected size.
    ASSERT_EQ(s_ui.size(), c.ui.size());
    for (size_t i = 0; i < c.ui.size(); ++i) {
      EXPECT_EQ(s_ui[i].message, c.ui[i].message) << i;
      EXPECT_EQ(s_ui[i].words, c.ui[i].words) << i;
      EXPECT_EQ(s_ui[i].text, c.ui[i].text) << i;
    }
    EXPECT_EQ(m_fake.effects, c.effects);
  }
  // The value that 433 carried in the last row.
  EXPECT_EQ(MissionCliGetLocationCode(), 0x55u);

  // Player flags: the server's three bits, and the path data check.
  m_fake.pathMismatch = true;
  s_ui.clear();
  m_context->playerFlags = PLAYER_FLAG_CONNECTED;
  // 7 sets all three server bits. The later 2 leaves only the privileged one, so each message
  // replaces these bits, while the connected flag, which is the client's own, stays.
  recv(Rec(372).U32(7));
  EXPECT_EQ(m_context->playerFlags, (uint32_t)(PLAYER_FLAG_CONNECTED | PLAYER_FLAG_SERVER |
                                               PLAYER_FLAG_PRIVILEGED | PLAYER_FLAG_GAME_MASTER));
  m_fake.pathMismatch = false;
  recv(Rec(372).U32(2));
  EXPECT_EQ(m_context->playerFlags, (uint32_t)(PLAYER_FLAG_CONNECTED | PLAYER_FLAG_PRIVILEGED));
  EXPECT_EQ(s_ui.size(), 2u);
  // Only the first of the two messages met a path mismatch, so there is a single log line.
  EXPECT_EQ(m_fake.logs.size(), 1u);
  EXPECT_EQ(m_fake.effects.back(), "pathMismatch");

  recv(Rec(387).Text(u"Renamed", 20));
  EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Renamed");
  recv(Rec(397).U32(12));
  EXPECT_EQ(m_context->outcomeCount, 12u);
  recv(Rec(438).U32(5));
  EXPECT_EQ(MissionCliGetDistrict(), 5);
  // Looked for in the fake's values rather than in s_ui, as RecordUi replaced only the broadcast
  // function.
  EXPECT_EQ(m_fake.values[UI_MSG_MISSION_DISTRICT], std::vector<uint32_t>{5});
}

// Needs no fixture because the tables are registered before main; the server tests' TearDown puts
// them back for tests that run later.
TEST(MissionMessages, EveryIdOfTheProtocolIsRegisteredOnce) {
  uint32_t largest = 0;
  MsgChannel *channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
  ASSERT_TRUE(channel);
  uint32_t recv = 0, send = 0;
  // 372 to 439 are 68 ids, and without 386 and 388 that leaves 66.
  for (uint32_t id = MISSION_RECV_FIRST; id <= MISSION_RECV_LAST; ++id)
    recv += MsgChannelGetRecvDef(channel, id) != nullptr;
  // The table may be shorter than the id range, so the id is checked against its size before it is
  // used as an index.
  for (uint32_t id = MISSION_SEND_FIRST; id <= MISSION_SEND_LAST; ++id)
    send += id < channel->m_sendMsgs.Count() && channel->m_sendMsgs[id].count;
  EXPECT_EQ(recv, (uint32_t)MISSION_RECV_MESSAGES);
  EXPECT_EQ(send, (uint32_t)MISSION_SEND_MESSAGES);
  EXPECT_FALSE(MsgChannelGetRecvDef(channel, 386));
  EXPECT_FALSE(MsgChannelGetRecvDef(channel, 388));
  MsgChannelRelease(channel);
}

}  // namespace
