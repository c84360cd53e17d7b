// A short game end to end: the client logs in at the scripted login
// server, connects to the game server the login named, and the game server
// plays a script of agent, player, chat, skill-bar and statistics messages.
// Everything between the socket and the UI is the client's own; the UI
// messages it broadcast (and the character views it asked for) are
// recorded and compared with what the script leads one to expect.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/agent/agent_internal.h"
#include "engine/agent/agmsg.h"
#include "base/os/exe/exetime.h"
#include "engine/text/text.h"
#include "net/msg/msgchannel.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccdata.h"
#include "yv/const/constskill.h"
#include "yv/char/cli/charmsg.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcfixture_test.h"

namespace {

// The UI messages in order, each as its id and the words that tell it
// apart: "1000005d 5 12 0 4 4".
std::vector<std::string> s_ui;
// The agent-view character commands with the agent and the first two
// arguments: "AvCreateCharEx 5 805306371 3".
std::vector<std::string> s_views;

std::string Words(uint32_t message, std::initializer_list<uint32_t> words) {
  char buffer[16];
  snprintf(buffer, sizeof buffer, "%08x", message);
  std::string out = buffer;
  for (uint32_t w : words)
    out += " " + std::to_string(w);
  return out;
}

std::string Coded(const char16_t *text) {
  std::string out;
  for (const char16_t *p = text; p && *p; ++p)
    out += (out.empty() ? "" : ", ") + std::to_string((uint32_t)*p);
  return out;
}

void Record(uint32_t message, const void *payload) {
  const uint32_t *w = (const uint32_t *)payload;
  switch (message) {
    case UI_MSG_CHAR_CONTROLLED_SET:
    case UI_MSG_CHAR_SKILL_BAR:
    case UI_MSG_CHAR_SKILL_CHARGE:
    case UI_MSG_CHAR_STAT_CHANGED:
      s_ui.push_back(Words(message, {w[0]}));
      break;
    case UI_MSG_CHAR_PROFESSIONS:
      s_ui.push_back(Words(message, {w[0], w[1], w[2]}));
      break;
    case UI_MSG_CHAR_SKILL_RECHARGE: {
      const auto *n = (const CharCliSkillRechargeNotice *)payload;
      s_ui.push_back(
          Words(message, {n->agent, n->skill, n->copy, (uint32_t)n->value, (uint32_t)n->seconds}));
      break;
    }
    case UI_MSG_CHAT_LINE: {
      const auto *n = (const CharCliChatLine *)payload;
      s_ui.push_back(Words(message, {n->channel}) + " [" + Coded(n->text) + "]");
      break;
    }
    default:
      s_ui.push_back(Words(message, {}));
      break;
  }
}

void RecordView(const CharCliViewCall &call) {
  s_views.push_back(std::string(CharCliViewCommandName(call.command)) + " " +
                    std::to_string(call.agent) + " " + std::to_string(call.args[0]) + " " +
                    std::to_string(call.args[1]));
}

// The UI edge of each module: the broadcast goes to the log, the rest is
// the module's own.
const CharCliChatHost CHAT_HOST = {
    Record,
    [](const char16_t *) { return false; },  // nobody on the ignore list
    CharCliCharacterTurnToward,
};

const ConstSkill *SkillRow(uint32_t id) {
  return id < SKILLS ? ConstSkillGet(id) : nullptr;
}
const CharCliSkillHost SKILL_HOST = {
    Record, ExeTimeGetMs, CharCliGetMapKind, AvRunAfterSequences, [](uint32_t) {}, SkillRow,
};

class CharGameTest : public GcFixture {
protected:
  void SetUp() override {
    GcFixture::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    GcClientHooks hooks = {GcApiRunQueue, GcApiEndTransaction, GcApiReceive, m_sendQueue};
    GcSetClientHooks(&hooks);
    ASSERT_TRUE(GcApiStart(u""));
    RegisterGameTables();

    // The test's thread is the UI thread: the character client's and the
    // agent engine's contexts are its own, and so is its started clock.
    const uint64_t now = TimeGetFileTime();
    m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_props);
    TimeContextStart(now, TimeGetSystemMs());
    CharCliGetContext();
    AgentSetWorldRect(-10000, -10000, 10000, 10000);

    s_ui.clear();
    s_views.clear();
    CharCliChatSetHost(&CHAT_HOST);
    CharCliSkillSetHost(&SKILL_HOST);
    m_statHost = StatHost();
    CharCliStatSetHost(&m_statHost);
    m_objHost = *CharCliObjGetHost();
    m_objHost.broadcast = Record;
    m_prevObjHost = CharCliObjSetHost(&m_objHost);
    m_prevView = CharCliSetViewProc(RecordView);
    m_avServices = AvServ();
    m_avServices.broadcast = [](uint32_t message, void *payload) { Record(message, payload); };
    m_prevAv = AvSetServices(&m_avServices);
  }

  void TearDown() override {
    if (m_props) {
      AgentRemoveAll(true);
      TextResetScratch();
      PropContextSet(nullptr);
      PropContextDestroy(m_props);
      m_props = nullptr;
      CharCliChatSetHost(nullptr);
      CharCliSkillSetHost(nullptr);
      CharCliStatSetHost(nullptr);
      CharCliObjSetHost(m_prevObjHost);
      CharCliSetViewProc(m_prevView);
      AvSetServices(m_prevAv);
    }
    GcApiStop();
    GcFixture::TearDown();
    // The game channel went with the login client's tables; the agent and
    // character tables are put back as they were before main.
    if (!IsSkipped())
      RegisterGameTables();
  }

  // The agent engine's and the character client's tables ride on the game
  // channel; each is added when it is not there.
  static void RegisterGameTables() {
    uint32_t largest = 0;
    MsgChannel *channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
    const bool agents = channel && MsgChannelGetRecvDef(channel, AGENT_MSG_FIRST);
    const bool chars = channel && MsgChannelGetRecvDef(channel, 234);
    if (channel)
      MsgChannelRelease(channel);
    if (!agents) {
      // The clock stall reports, fields none.
      static const uint32_t STALLED[] = {AGENT_MSG_CLOCK_STALLED};
      static const uint32_t RESUMED[] = {AGENT_MSG_CLOCK_RESUMED};
      static const MsgSendDef sends[] = {{STALLED, 1}, {RESUMED, 1}};
      static MsgRecvDef recvs[AGENT_MSG_LAST - AGENT_MSG_FIRST + 1];
      for (uint32_t id = AGENT_MSG_FIRST; id <= AGENT_MSG_LAST; ++id)
        recvs[id - AGENT_MSG_FIRST] = *AgentMsgRecvDef(id);
      MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, sends, 2, recvs,
                         AGENT_MSG_LAST - AGENT_MSG_FIRST + 1);
    }
    if (!chars)
      CharCliRegisterMessages();
  }

  // The statistics services as the character client has them, with the UI
  // edge recorded.
  static CharCliStatHost StatHost() {
    CharCliStatHost host = CharCliStatDefaultHost();
    host.broadcast = Record;
    return host;
  }

  PropContext *m_props = nullptr;
  CharCliStatHost m_statHost = {};
  CharCliObjHost m_objHost = {};
  const CharCliObjHost *m_prevObjHost = nullptr;
  CharCliViewProc m_prevView = nullptr;
  AvServices m_avServices = {};
  const AvServices *m_prevAv = nullptr;
  ScriptedPeer m_game;
};

std::string Hex(const void *data, size_t bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (size_t k = 0; k < bytes; ++k) {
    const uint8_t b = ((const uint8_t *)data)[k];
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

// A send step of the game server.
std::string Send(uint32_t id, const std::string &fields) {
  return "{\"op\": \"send\", \"id\": " + std::to_string(id) + ", \"fields\": [" + fields + "]}, ";
}

// An agent of definition 1 (a character) standing at (x, 0), facing east,
// 100 units a second at most.
std::string AddAgent(uint32_t agent, uint32_t classId, float x) {
  char point[48];
  snprintf(point, sizeof point, "[%.1f, 0.0]", (double)x);
  return Send(33, std::to_string(agent) + ", " + std::to_string(classId) + ", 1, 0, " + point +
                      ", 0, [1.0, 0.0], 1, 100.0, 1.0, 20.0, 0, 0.0, 0, 0, 1000, 0, [0.0, 0.0], "
                      "[0.0, 0.0], 0, 0, [0.0, 0.0], 0");
}

const uint32_t PLAYER = 3;
const uint32_t PLAYER_AGENT = 5;  // the player's character
const uint32_t MONSTER = 6;
const uint32_t PROFESSION = 2;
const uint32_t LEVEL = 7;

// A line of chat: text 700 with a literal, cut in two fragments anywhere.
const char CHAT_TEXT[] = "[[700, [[7, \"calm\"]]]]";
// The line the sender's sex (slot 6 of the appearance, 1) completes.
const char CHAT_LINE[] = "[[700, [[7, \"calm\"]]], [10]]";

TEST_F(CharGameTest, ScriptedGameReachesTheUi) {
  // The login server: the session, then the login's replies with the game
  // server's address.
  NetAddress game = LoopbackAddress(1);  // the manager's port replaces it
  const std::string address = Hex(&game, 24);
  StartPeer("login",
            "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, {\"op\": \"handshake\"}, "
            "{\"op\": \"recv\", \"count\": 2}, "
            "{\"op\": \"send\", \"id\": 1, \"fields\": [77, 5, 0, 0]}, "
            "{\"op\": \"recv\", \"count\": 3}, "
            "{\"op\": \"send\", \"id\": 7, \"fields\": [\"$id\", \"" + std::string(32, 'b') +
                "\", 6, \"Alder\", 0, \"\"]}, "
                "{\"op\": \"send\", \"id\": 17, \"fields\": [\"$id\", 12, 0, \"0000000000000000\", "
                "\"0000000000000000\", \"" + std::string(32, 'a') + "\", \"" +
                std::string(32, 'c') + "\", 33, 0, \"\", 1, 9]}, "
                "{\"op\": \"send\", \"id\": 8, \"fields\": [\"$id\", 44, \"" + address +
                "\", 0]}, {\"op\": \"expect_close\"}]");

  // The game server's script.
  const uint32_t appearance = 1 | (PROFESSION << 20);  // sex 1, profession 2
  std::string steps =
      "[{\"op\": \"coded\", \"name\": \"line\", \"coded\": " + std::string(CHAT_LINE) + "}, "
      "{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 64}, {\"op\": \"handshake\"}, " +
      Send(32, "1000") +
      Send(89, std::to_string(PLAYER) + ", " + std::to_string(PLAYER_AGENT) + ", " +
                   std::to_string(appearance) + ", " + std::to_string(LEVEL) +
                   ", 0, 0, \"Alder\"") +
      AddAgent(PLAYER_AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER, 0) +
      AddAgent(MONSTER, CHAR_CLASS_MONSTER_BASE + 1, 200) +
      // Control of the player's character, with a fresh map state.
      Send(35, std::to_string(PLAYER_AGENT) + ", 3") +
      // The monster walks to (100, 0), half way in the 500 ms that pass.
      Send(42, std::to_string(MONSTER) + ", [100.0, 0.0], 0, -1") + Send(31, "500") +
      Send(93, "{\"coded\": " + std::string(CHAT_TEXT) + ", \"to\": 3}") +
      Send(93, "{\"coded\": " + std::string(CHAT_TEXT) + ", \"from\": 3}") +
      Send(94, std::to_string(PLAYER) + ", 4") +
      // Skills 11, 12 and 11 again (its second copy); 12 recharges 4 s.
      Send(219, std::to_string(PLAYER_AGENT) + ", 3, [11, 12, 11], 3, [0, 0, 1], 1") +
      Send(230, std::to_string(PLAYER_AGENT) + ", 12, 0, 4") +
      // The statistics arrive, then stats 2 and 9 change.
      Send(234, "100, 20, 5, 0, 1, 1, 1, 1, 1, 7, 1, 1, 1, 1, 1") +
      Send(234, "100, 20, 6, 0, 1, 1, 1, 1, 1, 8, 1, 1, 1, 1, 1") +
      // The client's leaving, after which the server closes.
      "{\"op\": \"recv\"}, {\"op\": \"drop\"}]";
  const std::string script = "{\"server\": \"game\", \"steps\": " + steps + "}";
  ASSERT_TRUE(m_game.Start("charpeer.py", script, false)) << m_game.Error();

  GcConnInit(m_game.Port());
  AuthServerAt(m_peer.Port());
  uint8_t userId[16] = {1}, token[16] = {2};
  GcApiQueue(GcCreateLoginTrans(userId, token, u"Alder", false));
  ASSERT_TRUE(PumpKind(GC_KIND_LOGIN));
  const std::vector<uint8_t> login = Seen(GC_KIND_LOGIN)[0].data;
  ASSERT_EQ(login.size(), (size_t)GC_LOGIN_BLOCK_BYTES);
  ASSERT_EQ(ByteGetLe32(login.data()), 0u);

  // The game server the login named.
  GcConnectGameServer(1, 2, login.data() + GC_LOGIN_ADDRESS, 3, 4, 5);
  ASSERT_TRUE(PumpKind(GC_KIND_GAME_CONNECT));
  ASSERT_EQ(ByteGetLe32(Seen(GC_KIND_GAME_CONNECT)[0].data.data()), 0u);

  // The last message of the script changes stat 9: once that is out,
  // everything before it has been handled.
  const std::string last = Words(UI_MSG_CHAR_STAT_CHANGED, {9});
  if (!PumpUntil([&] { return !s_ui.empty() && s_ui.back() == last; })) {
    std::vector<std::string> report;
    m_game.Finish(&report);
    FAIL() << testing::PrintToString(s_ui) << "\n" << testing::PrintToString(report);
  }

  GcGameEnd();
  ASSERT_TRUE(PumpKind(GC_NET_DESTROY));
  std::vector<std::string> lines;
  EXPECT_TRUE(m_game.Finish(&lines)) << (lines.empty() ? "" : lines.back());
  // The line's words as the server wrote them, without the final
  // terminator, as the text stands in memory.
  std::string line;
  const std::string head = "{\"coded\": \"line\", \"words\": [";
  for (const std::string &l : lines)
    if (!l.compare(0, head.size(), head))
      line = l.substr(head.size(), l.rfind(", 0]") - head.size());
  ASSERT_FALSE(line.empty());

  EXPECT_EQ(s_ui, (std::vector<std::string>{
                      Words(UI_MSG_CHAR_PROFESSIONS, {PLAYER_AGENT, PROFESSION, LEVEL}),
                      Words(UI_MSG_CHAR_CONTROLLED_RESET, {}),
                      Words(UI_MSG_CHAR_CONTROLLED_SET, {PLAYER}),
                      Words(UI_MSG_CHAT_LINE, {4}) + " [" + line + "]",
                      Words(UI_MSG_CHAR_SKILL_BAR, {PLAYER_AGENT}),
                      Words(UI_MSG_CHAR_SKILL_RECHARGE, {PLAYER_AGENT, 12, 0, 4, 4}),
                      Words(UI_MSG_CHAR_STAT_CHANGED, {2}),
                      Words(UI_MSG_CHAR_STAT_CHANGED, {9}),
                  }));
  // Views for both characters, the player's with its player id; control
  // goes to the player's.
  const std::string own = std::to_string(PLAYER_AGENT), monster = std::to_string(MONSTER);
  EXPECT_EQ(s_views, (std::vector<std::string>{
                         "AvCreateCharEx " + own + " " +
                             std::to_string(CHAR_CLASS_PLAYER_BASE + PLAYER) + " " +
                             std::to_string(PLAYER),
                         "AvCreateChar " + monster + " " +
                             std::to_string(CHAR_CLASS_MONSTER_BASE + 1) + " 0",
                         "AvSetControlledAgent " + own + " 0 0",
                     }));

  // The agents as the client's world has them.
  ASSERT_TRUE(CharCliCharacterGet(PLAYER_AGENT));
  ASSERT_TRUE(CharCliCharacterGet(MONSTER));
  EXPECT_EQ(CharCliCharacterGetControlled(), CharCliCharacterGet(PLAYER_AGENT));
  EXPECT_EQ(AgentGetTime(), 1500u);
  CAgent *walker = AgentFind(WORLD_SYNC, MONSTER);
  ASSERT_TRUE(walker);
  EXPECT_FLOAT_EQ(walker->PositionForQueries(AgentGetTime()).x, 150.0f);
  uint32_t skill = 0, copy = 0;
  CharCliSkillBarGetSlot(PLAYER_AGENT, 2, &skill, &copy);
  EXPECT_EQ(skill, 11u);
  EXPECT_EQ(copy, 1u);
  EXPECT_GT(CharCliSkillBarGetRecharge(PLAYER_AGENT, 1), 0u);
}

}  // namespace
