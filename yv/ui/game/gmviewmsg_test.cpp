// The game view's switchboard, its overlay and performance display, and
// the quest complete window, on the UI kit's recording rig.
#include "yv/ui/game/agenttext/at.h"
#include "yv/ui/game/gmviewmsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frrig_test.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/char/cli/ccchal.h"
#include "yv/cinematic/cinescript.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/cchero.h"
#include "yv/friend/friend.h"
#include "yv/agentview/avselect.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/game/gmchatlog.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/controls/uiplacement.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frplace.h"
#include "yv/comm/commcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmperson.h"
#include "yv/ui/game/gmquestdone.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmvote.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

// The common memory of the fake services and the chat listener. calls keeps the recorded service
// calls as text in the order they happened, so a test can compare a whole sequence at once. The
// other members are answers the fakes give back; a test changes them between messages.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<std::pair<uint32_t, std::u16string>> chat;  // 0x1000007e lines
  uint32_t partyMode = 0;
  uint32_t missionKind = 2;
  bool postProc = true;
  std::map<uint32_t, std::vector<float>> positions;
  void Call(const std::string &s) { calls.push_back(s); }
};
// The fakes are lambdas without captures, so this pointer is their way to the running test's
// recorder. It has to be set before the services are used and may be cleared only once the view is
// gone.
Recorder *g_rec;

// Nine significant digits are enough to tell any two different floats apart, so comparing the text
// is as strict as comparing the values. Python's '%.9g' prints the same form, which lets a test
// set its results beside recorded calls.
std::string F(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", (double)v);
  return text;
}

// Starts from the scene's table and replaces the entries that these tests need to hear or steer.
// Entries with an empty body keep the camera and the world quiet, so they add nothing to the
// recorded calls.
GmViewServices Services() {
  GmViewServices s = GmViewSceneServices();
  // Agent 40 is the one under the player's control. The shake test puts it at the origin and
  // expects strengths by distance from there, so changing this id means changing that test's
  // positions as well.
  s.controlledAgent = [] { return 40u; };
  s.camSetTargetAgent = [](uint32_t) {};
  s.camReset = [] {};
  s.camSetMode = [](uint32_t mode, bool on) {
    g_rec->Call("cam mode " + std::to_string(mode) + " " + std::to_string(on));
  };
  s.camSetInvertY = [](bool) {};
  s.camUpdate = [](float, float *, float *, float *) {};
  s.avTick = [](float) {};
  s.avRender = [](float, TArray<HGrModel> *) {};
  s.drawWorld = [](uint32_t, float, const float *, const float *, float, bool) { return false; };
  s.playSound = [](uint32_t file, uint32_t flags) {
    g_rec->Call("sound " + std::to_string(file) + " " + std::to_string(flags));
  };
  // Word 1 answers the kind of mission a test has chosen; any other index comes back as itself.
  // The default kind is 2, so a test that depends on another kind has to set missionKind before it
  // sends.
  s.missionClientWord = [](uint32_t word) { return word == 1 ? g_rec->missionKind : word; };
  s.partyModeFlag = [] { return g_rec->partyMode != 0; };
  // An agent without an entry in positions counts as gone: the function returns false and leaves
  // out untouched. The shake test uses agent 77 for this.
  s.agentPosition = [](uint32_t agent, float out[3]) {
    auto it = g_rec->positions.find(agent);
    if (it == g_rec->positions.end())
      return false;
    memcpy(out, it->second.data(), 3 * sizeof(float));
    return true;
  };
  s.camShake = [](float a, float d) { g_rec->Call("shake " + F(a) + " " + F(d)); };
  s.postProcEnabled = [] { return g_rec->postProc; };
  s.effectBlur = [](float a, float z) { g_rec->Call("blur " + F(a) + " " + F(z)); };
  s.effectTint = [](float a, uint32_t c, float s) {
    char color[16];
    snprintf(color, sizeof color, "%08x", c);
    g_rec->Call("tint " + F(a) + " " + color + " " + F(s));
  };
  s.effectDistort = [](float a, float f, float sp) {
    g_rec->Call("distort " + F(a) + " " + F(f) + " " + F(sp));
  };
  s.effectFade = [](bool in, float rate) { g_rec->Call((in ? "fade in " : "fade out ") + F(rate)); };
  s.markerKnown = [](uint32_t marker) { return marker == 5; };
  // Player 9 is the one player with an agent, 41. Any other player id gives 0, meaning no agent,
  // and several tests use that for players who are not present.
  s.playerAgent = [](uint32_t player) { return player == 9 ? 41u : 0u; };
  return s;
}

// Sits on a frame of its own beside the view and keeps the chat lines that are broadcast. The text
// is copied into a string at once, because coded texts may live in a scratch buffer that later
// text calls reuse. A null text is kept as an empty one.
int32_t ChatListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_COMM_CODED_TEXT && param && g_rec) {
    const auto *line = (const CommCliCodedText *)param;
    g_rec->chat.push_back({line->commType, line->text ? line->text : u""});
  }
  return FrameDefProc(hdr, param, extra);
}

// Builds a real game view on the recording rig with fake services around it. Tests send a message
// with Send and look at the view's children, the recorded calls and the chat lines. Tests that
// also need the service clients of the switchboard use the derived fixture with the fake host.
class GmViewMsgTest : public testing::Test {
protected:
  void SetUp() override {
    // Set first, since creating the view below may already call the fakes, and they write through
    // this pointer.
    g_rec = &m_rec;
    m_services = Services();
    GmViewSetServices(&m_services);
    // Bubbles pass the chat filter, whose word lists are not installed here.
    m_atServices = *AtSetServices(nullptr);
    m_atServices.filterText = [](char16_t *, uint32_t) {};
    AtSetServices(&m_atServices);
    UiRigOptions options = FrameRigOptions();
    // Notes which property context is current once the rig has started. Messages sent by a test
    // must run in that same context, so SetUp switches to it and Step switches back to it. The
    // member is static because this hook can't capture the fixture.
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    // The dialogs the messages open keep their state in the preferences.
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    // The skill windows' lists ask the mission client: one with no map.
    static const MissionCliHost MISSION_HOST = {};
    // The host table is static, so the pointer handed over stays good until TearDown replaces it
    // with null.
    MissionCliSetHost(&MISSION_HOST);
    GmContextCreate();  // the deck builder keeps its list positions there
    // With the game context the help guide opens its groups and their links.
    UrlSetLanguage(LANGUAGE_ENGLISH);
    m_parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
    // The listener has no parent and is not a child of the view, so it neither shows up in
    // CountChildren nor goes away when a test destroys children of the view.
    m_listener = FrameCreate(0, 0, 2, ChatListenerProc, nullptr, nullptr);
    FrameRegisterMessage(m_listener, UI_MSG_COMM_CODED_TEXT);
    // The view's create argument is a pointer to a word of flags, here with none set.
    uint32_t flags = 0;
    m_view = FrameCreate(m_parent, 0x80, 6, GmViewProc, &flags, nullptr);
    FrameSetRect(m_view, {0, 0}, {1024, 768});
    // Drops what the view asked for while it was being created, so a test's expected list starts
    // with its own first message.
    m_rec.calls.clear();
  }
  // Takes things down while what they use is still there: first the frames, then one more step of
  // the engine with the services installed, then the context, preferences and rig, and the service
  // tables after that. g_rec goes last, because the fakes write through it without checking it for
  // null.
  void TearDown() override {
    FrameDestroy(m_parent);
    FrameDestroy(m_listener);
    Step(16);
    GmContextDestroy();
    MissionCliSetHost(nullptr);
    UiCtlTestStopPrefs();
    PropContextSet(m_savedProps);
    m_rig.reset();
    GmViewSetServices(nullptr);
    AtSetServices(nullptr);
    g_rec = nullptr;
  }
  // A rig step may leave another property context current, so the one from start-up is put back
  // before the test goes on. Tests should step through this method and not through m_rig directly.
  void Step(uint32_t ms) {
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  AtServices m_atServices = {};
  // Advances in steps of 50 ms, so timers and fades see a run of frames instead of one long jump.
  // A time that is no multiple of 50 is rounded up: 1600 makes 32 steps, while 1610 would make 33.
  void StepFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50)
      Step(50);
  }
  // The broadcast is synchronous, so a record on the caller's stack is good enough and its effects
  // can be checked on the next line. Some messages answer through their record, as the template
  // query does, so a record handed in as const must really be one that its handler just reads.
  void Send(uint32_t msg, const void *param) {
    FrameBroadcastMessage(msg, (void *)param, nullptr);
  }
  // Walks the sibling chain and counts the frames with this code. FrameGetChild can tell that a
  // child exists; this also shows whether a message left two of them behind.
  uint32_t CountChildren(int32_t code) {
    uint32_t n = 0;
    for (uint32_t c = FrameGetRelative(m_view, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(m_view, FRAME_RELATION_NEXT_CHILD, c))
      n += FrameGetCode(c) == code;
    return n;
  }

  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  Recorder m_rec;
  GmViewServices m_services = {};
  ScratchFolder m_scratch;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0, m_listener = 0, m_view = 0;
};

// Many records are plain arrays of 32-bit words, with floats stored as their bit pattern. This
// gives the word for a float, so one array can hold both floats and ids.
uint32_t Bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// The state effect's parameters in single precision, computed by Python
// from the table's decimal values.
TEST_F(GmViewMsgTest, StateEffectScalesTheKindsRow) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Python rounds to single precision after each operation, as the handler's float arithmetic
  // does. Kind 0 scales its row by the strength itself, kind 2 by the strength squared. For kind 2
  // at 0.5 the scale is 0.25: blur 0.6 * 0.25 = 0.15, and the second blur value is (1.01 - 1) *
  // 0.25 + 1 = 1.0025. Four lines for each of two kinds make eight.
  std::vector<std::string> oracle = PythonRun(
      "import struct\n"
      "f = lambda v: struct.unpack('<f', struct.pack('<f', v))[0]\n"
      "g = lambda v: '%.9g' % f(v)\n"
      "rows = {0: (0.6, 1.01, 0.015, 3.4, 2, 0.75, 0x005cff), 2: (0.6, 1.01, 0.01, 2.5757, 0.5, 1, 0x439500)}\n"
      "for kind, strength in ((2, 0.5), (0, 0.5)):\n"
      "    a, b, da, db, dc, t, c = rows[kind]\n"
      "    s = f(strength) if kind == 0 else f(f(strength) * f(strength))\n"
      "    print('blur', g(f(a) * s), g(f(f(f(b) - 1) * s) + 1))\n"
      "    print('tint', g(f(t) * s), '%08x' % (0xff000000 | c), g(1.0))\n"
      "    print('distort', g(f(da) * s), g(db), g(dc))\n"
      "    print('fade in 1')\n");
  ASSERT_EQ(oracle.size(), 8u);
  std::vector<std::string> got;
  // The same order as in the Python script, kind 2 before kind 0, because the two lists are
  // compared position by position.
  for (uint32_t kind : {2u, 0u}) {
    CharCliChatRatio rec = {kind, 0.5f};
    m_rec.calls.clear();
    Send(GM_MSG_STATE_EFFECT, &rec);
    got.insert(got.end(), m_rec.calls.begin(), m_rec.calls.end());
  }
  EXPECT_EQ(got, oracle);
  // The 2 x 0.5 case as the numbers say.
  EXPECT_EQ(got[0], "blur 0.150000006 1.00250006");

  // Strength 0 only fades the effect out; without post-processing nothing.
  m_rec.calls.clear();
  CharCliChatRatio off = {2, 0.0f};
  Send(GM_MSG_STATE_EFFECT, &off);
  EXPECT_EQ(m_rec.calls, std::vector<std::string>{"fade out 1"});
  m_rec.calls.clear();
  m_rec.postProc = false;
  CharCliChatRatio on = {2, 0.5f};
  Send(GM_MSG_STATE_EFFECT, &on);
  EXPECT_TRUE(m_rec.calls.empty());
  // A kind beyond the table is the server's and is ignored.
  m_rec.postProc = true;
  CharCliChatRatio bad = {9, 0.5f};
  Send(GM_MSG_STATE_EFFECT, &bad);
  EXPECT_TRUE(m_rec.calls.empty());
}

// Distance is taken from the controlled agent at the origin. Agent 50 at (60, 80) is sqrt(3600 +
// 6400) = 100 away, as is the point (0, 100), so both must weaken strength 1 to 0.68. At 400
// nothing reaches the camera. The duration passes through unchanged.
TEST_F(GmViewMsgTest, ShakeFallsOffWithDistance) {
  m_rec.positions[40] = {0, 0, 0};
  m_rec.positions[50] = {60, 80, 0};   // 100 away
  m_rec.positions[51] = {0, 400, 0};   // 400 away
  // The two messages share their first two words, strength and duration. After that, the agent
  // message has an agent id in the third word, while the point message has x and y as float bits
  // in the third and fourth.
  struct Case {
    uint32_t msg;
    uint32_t words[4];
    const char *expected;
  } cases[] = {
      {GM_MSG_SHAKE_AT_AGENT, {Bits(1.0f), Bits(0.5f), 50, 0}, "shake 0.680000007 0.5"},
      {GM_MSG_SHAKE_AT_AGENT, {Bits(1.0f), Bits(0.5f), 51, 0}, nullptr},
      {GM_MSG_SHAKE_AT_AGENT, {Bits(1.0f), Bits(0.5f), 77, 0}, nullptr},  // agent gone
      {GM_MSG_SHAKE_AT_POINT, {Bits(1.0f), Bits(0.25f), Bits(0.0f), Bits(100.0f)},
       "shake 0.680000007 0.25"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words[2]);
    m_rec.calls.clear();
    Send(c.msg, c.words);
    if (c.expected)
      EXPECT_EQ(m_rec.calls, std::vector<std::string>{c.expected});
    else
      EXPECT_TRUE(m_rec.calls.empty());
  }
}

// A cut scene's shake reaches the camera as the script player sends it,
// and the character client's shake of the same message as that one does.
TEST_F(GmViewMsgTest, CutSceneAndServerShakesGiveTheCameraTheirValues) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // The script is generated with one statement whose last numbers are 50 and 1500. They must reach
  // the camera as strength 50 * 0.32, about 16, and as 1.5 seconds, so the player scales the first
  // and turns milliseconds into seconds.
  std::vector<std::string> hex = PythonRunShared(
      "import runpy, sys\n"
      "sys.argv = ['cinegen.py', '--hex']\n"
      "runpy.run_path('" + SourcePath("tools/cinegen.py") + "', run_name='__main__')\n",
      "{\"header\": 0, \"statements\": [[21, 2, 0, 50, 1500]]}");
  ASSERT_EQ(hex.size(), 1u);
  const std::vector<uint8_t> bytes = FromHex(hex[0]);
  // The script's own broadcast; only its sound and effect calls are quiet.
  CineServices cine = *CineGetServices();
  cine.log = [](uint32_t, const char *) {};
  cine.missionId = [] { return 0u; };
  cine.sndGetTypeVolume = [](uint32_t) { return 1.0f; };
  cine.sndFadeTypeVolume = [](uint32_t, float, uint32_t) {};
  cine.sndSetVariable = [](uint32_t, int32_t) {};
  cine.sndRegisterHandler = [](void (*)(void *), uint32_t, void *) {};
  cine.sndUnregisterHandler = [](uint32_t) {};
  cine.postFadeOut = [](float) {};
  // The earlier services are kept and put back after the script is destroyed, because the script
  // may still call these while it goes away.
  const CineServices *before = CineSetServices(&cine);
  CinematicScript *script = CineScriptCreate((uint32_t)bytes.size(), bytes.data());
  CineScriptStart(script);
  CineScriptStartScene(script, 2);
  CineScriptAdvance(script, 0);
  // Copied before the script is destroyed, so anything recorded during its destruction stays out
  // of the comparison.
  const std::vector<std::string> fromScript = m_rec.calls;
  CineScriptDestroy(script);
  CineSetServices(before);
  // The expected strength is computed in float with the same factor instead of being written as
  // 16, so the printed digits agree even if the product is not exact.
  EXPECT_EQ(fromScript, std::vector<std::string>{"shake " + F(50 * 0.32f) + " 1.5"});

  m_rec.calls.clear();
  // This record holds just strength and duration. It has no place, so no falloff applies and 2 and
  // 0.75 must arrive as they were sent.
  const CharCliChatWords server = {{Bits(2.0f), Bits(0.75f)}};
  Send(UI_MSG_CHAT_CINEMATIC, &server);
  EXPECT_EQ(m_rec.calls, std::vector<std::string>{"shake 2 0.75"});
}

// Kind 7 is the one that becomes an error line with a sound. The checks walk its life by the
// clock: it is still there but fading after 1.6 seconds, and it is gone 1.7 seconds later.
TEST_F(GmViewMsgTest, ErrorLineShowsThenFades) {
  const char16_t *text = TextEncodeId(1112);
  CommCliCodedText line = {7, text};
  Send(GM_MSG_CHAT_LINE, &line);
  uint32_t error = FrameGetChild(m_view, CONTROL_ERROR_LINE);
  ASSERT_TRUE(error);
  EXPECT_EQ(m_rec.calls, std::vector<std::string>{"sound 230194 0"});
  // A second line replaces the first.
  Send(GM_MSG_CHAT_LINE, &line);
  EXPECT_EQ(CountChildren(CONTROL_ERROR_LINE), 1u);
  // Other kinds are not the view's.
  CommCliCodedText other = {1, text};
  Send(GM_MSG_CHAT_LINE, &other);
  EXPECT_EQ(CountChildren(CONTROL_ERROR_LINE), 1u);
  StepFor(1600);
  ASSERT_TRUE(FrameGetChild(m_view, CONTROL_ERROR_LINE));
  EXPECT_TRUE(FrameIsFading(FrameGetChild(m_view, CONTROL_ERROR_LINE)));
  StepFor(1700);
  EXPECT_FALSE(FrameGetChild(m_view, CONTROL_ERROR_LINE));
}

// A party-member marker goes over an agent: the character client names the
// agent itself when it appears, and the player when a link changes.
TEST_F(GmViewMsgTest, PartyMarkersGoOverTheLinkedPlayersAgent) {
  // Agent 41 is the one party member here, linked to player 9. Together with playerAgent, which
  // maps 9 to 41, this lets the view get from either id to the same marker.
  m_services.partyMember = [](uint32_t agent, uint32_t *player, uint32_t *linked) {
    if (agent != 41)
      return false;
    *player = 9;
    *linked = 1;
    return true;
  };
  m_services.localPlayerId = [] { return 3u; };
  m_services.partyMarkerProc = FrameDefProc;
  // The table is handed over again after the changes, so the view gets the edited entries however
  // it holds them. Other tests that edit m_services do the same.
  GmViewSetServices(&m_services);
  // Markers are told apart by their child code, the first code of the range plus the agent id. The
  // marker for player 9 is therefore found under 41 and not under 9.
  const int32_t MARKER = CONTROL_PARTY_MARKER_FIRST + 41;
  // The word is a player id for the first message and an agent id for the second. The same number
  // 41 therefore gives no marker in one row, as playerAgent(41) is 0, and a marker in the other.
  const struct {
    uint32_t msg, word;
    bool marker;
  } cases[] = {
      {0x10000048, 9, true},    // player 9, whose agent is 41
      {0x10000048, 41, false},  // no player of that id has an agent
      {0x10000048, 0, false},
      {0x10000007, 41, true},   // the agent itself
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.word));
    // Removes the marker of an earlier row, so the count shows what this message did by itself.
    GmViewDestroyAllChildren(m_view, MARKER);
    // The value travels in the parameter itself and not in a record, hence the cast from integer
    // to pointer.
    Send(c.msg, (void *)(uintptr_t)c.word);
    EXPECT_EQ(CountChildren(MARKER), c.marker ? 1u : 0u);
  }
}

// A bubble's child code is CONTROL_SPEECH_FIRST plus the speaker's agent id. A second text for
// agent 12 must replace the first bubble and not add another. The player line names player 9, so
// its bubble appears at that player's agent, 41.
TEST_F(GmViewMsgTest, SpeechBubblesReplaceAndIgnoreBadIds) {
  CharCliChatAgentText speech = {12, u"hello", {3000, 0}};
  Send(UI_MSG_CHAT_AGENT_TEXT, &speech);
  Send(UI_MSG_CHAT_AGENT_TEXT, &speech);
  EXPECT_EQ(CountChildren(CONTROL_SPEECH_FIRST + 12), 1u);
  // NPC lines of kinds 1 and 11 become bubbles of their speaker.
  CharCliChatAgentLine npc = {11, u"hi", nullptr, 13, 0};
  Send(UI_MSG_CHAT_AGENT_LINE, &npc);
  EXPECT_EQ(CountChildren(CONTROL_SPEECH_FIRST + 13), 1u);
  CharCliChatPlayerLine player = {3, u"yo", 9};
  Send(UI_MSG_CHAT_PLAYER_LINE, &player);
  EXPECT_EQ(CountChildren(CONTROL_SPEECH_FIRST + 41), 1u);
  // Agent ids come from the server: one out of range is logged, not shown.
  CharCliChatAgentText bad = {0x1000000, u"x", {0, 0}};
  // 0x1000000 is the first id beyond a per-agent range. Added to CONTROL_SPEECH_FIRST it would
  // give 0x3000000, which is CONTROL_NAME_TEXT_FIRST, so a bubble with this id would land among
  // the name texts.
  Send(UI_MSG_CHAT_AGENT_TEXT, &bad);
  uint32_t badText[2] = {0x1000005, 0};
  Send(0x1000000d, badText);
  EXPECT_EQ(CountChildren(CONTROL_SPEECH_FIRST + 0x1000000), 0u);
  // Takes the agent id in the parameter itself and withdraws that agent's bubble.
  Send(0x10000018, (void *)(uintptr_t)12);
  EXPECT_EQ(CountChildren(CONTROL_SPEECH_FIRST + 12), 0u);
}

// The fake markerKnown accepts 5 and refuses 6, so the first record is the one to be ignored. The
// camera rig must still be there after it.
TEST_F(GmViewMsgTest, MarkerUnknownToTheCharacterClientIsIgnored) {
  uint32_t unknown[5] = {6, 0, 0, 0, 0};
  Send(0x1000006f, unknown);
  EXPECT_EQ(GmCamGetRig() != nullptr, true);
  uint32_t known[5] = {5, 0, 0, 0, 0};
  Send(0x1000006f, known);
}

// The lists are compared in order. Death switches camera mode 1 on before it sets an opaque black
// tint and fades it in at rate 4; the return switches the mode off and fades out at rate 1. Each
// has its own sound, played last.
TEST_F(GmViewMsgTest, DeathAndReturnSteerCameraAndEffect) {
  Send(0x1000008b, nullptr);
  EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"cam mode 1 1", "tint 0 ff000000 0.400000006",
                                                   "fade in 4", "sound 265625 65"}));
  m_rec.calls.clear();
  Send(0x1000008c, nullptr);
  EXPECT_EQ(m_rec.calls,
            (std::vector<std::string>{"cam mode 1 0", "fade out 1", "sound 265626 65"}));
}

// A dialog is a child of the view with the code 18 plus its dialog number, so the checks look for
// dialogs 18, 16 and 25 under 36, 34 and 43.
TEST_F(GmViewMsgTest, MessagesOpenTheirDialogs) {
  uint32_t record[4] = {1, 2, 3, 4};
  Send(0x10000040, record);
  EXPECT_TRUE(FrameGetChild(m_view, 18 + 18));
  Send(0x10000196, record);
  EXPECT_TRUE(FrameGetChild(m_view, 18 + 16));
  CharCliChatDialog text = {1, 30, u"words"};
  Send(UI_MSG_CHAT_DIALOG, &text);
  EXPECT_TRUE(FrameGetChild(m_view, 18 + 25));
  CharCliChatDialog none = {1, 30, u""};
  Send(UI_MSG_CHAT_DIALOG, &none);
  EXPECT_FALSE(FrameGetChild(m_view, 18 + 25));
}

// Unlike the error line and the bubbles, overlays don't replace each other: two children with the
// same code live side by side until each has faded. When the opacities are read, the first is 150
// ms old and the second 50 ms.
TEST_F(GmViewMsgTest, OverlaysFadeIndependently) {
  uint32_t first[3] = {0xffff0000, 1024, 768};
  Send(GM_MSG_OVERLAY, first);
  StepFor(100);
  uint32_t second[3] = {0xff00ff00, 1024, 768};
  Send(GM_MSG_OVERLAY, second);
  EXPECT_EQ(CountChildren(CONTROL_OVERLAY), 2u);
  // Each fades on its own clock: the later one is the more opaque.
  Step(50);
  std::vector<float> opacity;
  for (uint32_t c = FrameGetRelative(m_view, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(m_view, FRAME_RELATION_NEXT_CHILD, c))
    if (FrameGetCode(c) == CONTROL_OVERLAY)
      opacity.push_back(FrameGetOpacity(c));
  ASSERT_EQ(opacity.size(), 2u);
  EXPECT_NE(opacity[0], opacity[1]);
  EXPECT_LE(std::max(opacity[0], opacity[1]), 0.5f);
  StepFor(1000);
  EXPECT_EQ(CountChildren(CONTROL_OVERLAY), 0u);
}

// The performance frames share one timer and one graph. Destroying one of two must leave both
// running; destroying the last must stop them, and a frame created afterwards must start them
// again. That last part catches state left over from the first round.
TEST_F(GmViewMsgTest, LastPerfFrameStopsTimerAndGraph) {
  uint32_t a = FrameCreate(m_view, 0, 7, GmPerfProc, nullptr, u"Perf");
  uint32_t b = FrameCreate(m_view, 0, 7, GmPerfProc, nullptr, u"Perf");
  EXPECT_TRUE(GmPerfGraphOpen());
  EXPECT_TRUE(GmPerfTimerArmed());
  Step(50);
  EXPECT_TRUE(GmPerfTimerArmed());  // re-armed for a second
  FrameDestroy(a);
  EXPECT_TRUE(GmPerfGraphOpen());
  EXPECT_EQ(GmPerfFrameCount(), 1u);
  FrameDestroy(b);
  EXPECT_FALSE(GmPerfGraphOpen());
  EXPECT_FALSE(GmPerfTimerArmed());
  uint32_t c = FrameCreate(m_view, 0, 7, GmPerfProc, nullptr, u"Perf");
  EXPECT_TRUE(GmPerfGraphOpen());
  EXPECT_TRUE(GmPerfTimerArmed());
  FrameDestroy(c);
}

// ---- Rows that ask the service clients -----------------------------------------

// What the switchboard asked of its neighbours, and the answers it gets.
struct HostFake {
  std::vector<std::string> calls;
  bool gameMaster = false;
  uint32_t target = 0;
  // An agent that is not in the map answers player 0, which stands for an agent that is no player.
  std::map<uint32_t, uint32_t> agentPlayer;  // agent -> player
  struct Item {
    uint32_t flags, type, formula, tool;
  };
  // Being in this map is what makes an item valid. The getters read it with at(), which throws for
  // an unknown id, so a handler that reads an item before it has asked itemValid fails its test.
  std::map<uint32_t, Item> items;
  bool leader = true, active = true;
  std::vector<uint32_t> party;
  std::map<uint32_t, std::u16string> searches;
  uint32_t unlockType = 1, unlockCount = 3;
  // Promotions run from 0 to GM_PROMOTIONS - 1, so this default lies outside the table and stands
  // for no promotion.
  uint32_t firstPromotion = GM_PROMOTIONS;
  uint32_t stat = 0;
};
HostFake *g_host;

// Starts from an empty table, so the four queue procedures at its end are null until a test fills
// them in. The entries are plain function pointers, which is why their lambdas capture nothing and
// go through g_host.
GmViewMsgHost FakeHost() {
  GmViewMsgHost h = {};
  auto call = [](const std::string &s) { g_host->calls.push_back(s); };
  (void)call;
  h.isGameMaster = [] { return g_host->gameMaster; };
  h.sendChatText = [](const char16_t *text, uint32_t target) {
    // Each character is cut down to one byte. That is enough for the commands expected here, which
    // are plain ASCII such as "/.examine 41".
    std::string ascii;
    for (; *text; ++text)
      ascii += (char)*text;
    g_host->calls.push_back("send " + ascii + " " + std::to_string(target));
  };
  h.target = [] { return g_host->target; };
  // Agents 40 to 49 exist. Agent 77 is used elsewhere as one that has gone, and 44 as one that
  // exists but has no player.
  h.agentValid = [](uint32_t agent) { return agent >= 40 && agent < 50; };
  h.agentPlayerId = [](uint32_t agent) {
    auto it = g_host->agentPlayer.find(agent);
    return it == g_host->agentPlayer.end() ? 0u : it->second;
  };
  h.agentName = [](uint32_t) { return (const char16_t *)u"Mhenlo"; };
  h.camLookAtAgent = [](uint32_t a) { g_host->calls.push_back("look at " + std::to_string(a)); };
  h.setPrefFlag = [](uint32_t p, uint32_t v) {
    g_host->calls.push_back("pref " + std::to_string(p) + " " + std::to_string(v));
  };
  h.avShowAll = [] { g_host->calls.push_back("show agents"); };
  h.itemValid = [](uint32_t item) { return g_host->items.count(item) != 0; };
  h.itemFlags = [](uint32_t item) { return g_host->items.at(item).flags; };
  h.itemType = [](uint32_t item) { return g_host->items.at(item).type; };
  h.itemFormula = [](uint32_t item) { return g_host->items.at(item).formula; };
  h.itemTool = [](uint32_t item) { return g_host->items.at(item).tool; };
  h.itemBagSlot = [](uint32_t) { return 2u; };
  // Item 7 lies in no inventory, shown by 0; any other item lies in inventory 500. The upgrade
  // test needs both answers.
  h.itemInventory = [](uint32_t item) { return item == 7 ? 0u : 500u; };
  h.itemName = [](uint32_t) { return TextEncodeId(4444); };
  h.itemIconChanged = [](uint32_t i) { g_host->calls.push_back("icon " + std::to_string(i)); };
  h.salvageCancel = [] { g_host->calls.push_back("salvage cancel"); };
  h.salvageConfirm = [] { g_host->calls.push_back("salvage confirm"); };
  h.salvageItem = [] { g_host->calls.push_back("salvage item"); };
  h.upgradeSelectTarget = [](uint32_t inv, uint32_t item) {
    g_host->calls.push_back("upgrade target " + std::to_string(inv) + " " + std::to_string(item));
  };
  h.upgradeItem = [](uint32_t kind, uint32_t item) {
    g_host->calls.push_back("upgrade " + std::to_string(kind) + " " + std::to_string(item));
  };
  h.tradeCancel = [] {
    g_host->calls.push_back("trade cancel");
    return true;
  };
  h.tradeRequest = [](uint32_t a) { g_host->calls.push_back("trade " + std::to_string(a)); };
  h.partyIsLeader = [] { return g_host->leader; };
  h.partyIsActive = [] { return g_host->active; };
  // Copies at most max ids and returns how many were written, so a caller with a short buffer gets
  // a shortened party and no overrun.
  h.partyPlayers = [](uint32_t *players, uint32_t max) {
    uint32_t n = 0;
    for (uint32_t p : g_host->party)
      if (n < max)
        players[n++] = p;
    return n;
  };
  h.friendAddRecent = [](uint32_t player, uint32_t category) {
    g_host->calls.push_back("friend " + std::to_string(player) + " " + std::to_string(category));
    return true;
  };
  h.partySearchName = [](uint32_t id) -> const char16_t * {
    auto it = g_host->searches.find(id);
    return it == g_host->searches.end() ? nullptr : it->second.c_str();
  };
  h.errorBox = [](uint32_t, const char16_t *, bool flagged) {
    g_host->calls.push_back(std::string("error box ") + (flagged ? "flagged" : "plain"));
  };
  h.challengeName = [](uint32_t id) { return id == 1 ? TextEncodeId(5555) : u""; };
  h.featureUnlockType = [](uint32_t) { return g_host->unlockType; };
  h.unlockCount = [](uint32_t) { return g_host->unlockCount; };
  // Makes the name id depend on the unlock type, so a printed line shows which type was asked for:
  // type 1 gives text 601.
  h.unlockName = [](uint32_t type) { return 600 + type; };
  h.firstPromotion = [] { return g_host->firstPromotion; };
  h.statValue = [](uint32_t) { return g_host->stat; };
  h.guildPlayerName = [] { return (const char16_t *)u"Me"; };
  return h;
}

// Listens on a separate frame for messages that the switchboard itself broadcasts. They go into
// the same list as the host calls, so a test sees both in one order.
int32_t NoticeListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (g_host && param) {
    if (hdr->msgId == GM_MSG_NOTICE)
      g_host->calls.push_back("notice");
    if (hdr->msgId == GM_MSG_SHELL_PROMOTION)
      g_host->calls.push_back("shell promotion " + std::to_string(*(const uint32_t *)param));
    if (hdr->msgId == GM_MSG_AGENT_LINE) {
      const auto *line = (const CharCliChatAgentLine *)param;
      g_host->calls.push_back("npc line " + std::to_string(line->channel) + " " +
                              std::to_string(line->agent));
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Adds the fake host to the view of the base fixture. Tests in this class check what the
// switchboard asks of the service clients, through m_host, as well as what it shows.
class GmViewMsgRowsTest : public GmViewMsgTest {
protected:
  void SetUp() override {
    GmViewMsgTest::SetUp();
    // The base view is created before the fake host is in place. g_host must be set before the
    // host is installed, as its entries write through it without checking for null.
    g_host = &m_host;
    m_fake = FakeHost();
    m_previous = GmViewMsgSetHost(&m_fake);
    m_notices = FrameCreate(0, 0, 3, NoticeListenerProc, nullptr, nullptr);
    for (uint32_t msg : {(uint32_t)GM_MSG_NOTICE, (uint32_t)GM_MSG_SHELL_PROMOTION,
                         (uint32_t)GM_MSG_AGENT_LINE})
      FrameRegisterMessage(m_notices, msg);
  }
  void TearDown() override {
    FrameDestroy(m_notices);
    // The earlier host goes back before g_host is cleared and before the base class destroys the
    // view, so nothing that happens on the way down can reach the fakes through a null pointer.
    GmViewMsgSetHost(m_previous);
    g_host = nullptr;
    GmViewMsgTest::TearDown();
  }
  // Turns a dialog number into its child code by adding 18; the result is 0 while the dialog is
  // closed.
  uint32_t Dialog(uint32_t dialog) { return FrameGetChild(m_view, 18 + (int32_t)dialog); }
  std::vector<std::u16string> Chat(uint32_t channel) {
    std::vector<std::u16string> out;
    for (const auto &line : m_rec.chat)
      if (line.first == channel)
        out.push_back(line.second);
    return out;
  }
  HostFake m_host;
  GmViewMsgHost m_fake = {};
  const GmViewMsgHost *m_previous = nullptr;
  uint32_t m_notices = 0;
};

// The rows run in order and build on each other. 0x1000018d and 0x100001a8 are toggles, so the
// same row twice opens and then closes. The template rows use the word to choose: 1 opens dialog
// 48 and 2 closes it, 0 opens 49 and 3 closes it. Moving a row changes what the next ones find.
TEST_F(GmViewMsgRowsTest, MessagesOpenAndCloseTheirDialogs) {
  struct Case {
    uint32_t msg;
    uint32_t word;  // of the record {word, 1, 0, 0}
    uint32_t dialog;
    bool open;  // afterwards
  } cases[] = {
      {0x1000006d, 1, 56, true},   {0x10000042, 1, 12, true},  {0x1000018d, 1, 10, true},
      {0x1000018d, 1, 10, false},  {0x100001a8, 1, 29, true},  {0x100001a8, 1, 29, false},
      {0x10000107, 1, 22, true},   {0x10000108, 1, 22, false}, {0x100001b8, 1, 51, true},
      {0x100001b8, 0, 52, true},   {0x100001b6, 1, 48, true},  {0x100001b4, 2, 48, false},
      {0x100001b6, 0, 49, true},   {0x100001b4, 3, 49, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.word));
    uint32_t words[4] = {c.word, 1, 0, 0};
    // The vote window reads its record: {leech allowed, name}.
    const GmVoteCreate vote = {c.word, u"Ada Lane"};
    // The vote message gets its own record, because its window follows the name pointer in it. The
    // plain words would be read as an address there.
    Send(c.msg, c.msg == 0x1000006d ? (void *)&vote : (void *)words);
    EXPECT_EQ(Dialog(c.dialog) != 0, c.open);
  }
  // Template links from chat replace an open template dialog; a template
  // kind beyond the two is another player's text and is ignored.
  GmChatTemplateOpen link = {0, 1, u"code", u"name"};
  Send(0x100001b9, &link);
  uint32_t first = Dialog(46);
  ASSERT_TRUE(first);
  Send(0x100001b9, &link);
  EXPECT_TRUE(Dialog(46));
  GmChatTemplateOpen bad = {0, 2, u"code", u"name"};
  Send(0x100001b9, &bad);
  GmTemplateShownQuery query = {0, 9};
  // shown starts at 9, a value that is neither yes nor no, so reading 1 afterwards proves that the
  // handler wrote its answer into the record.
  Send(0x100001b5, &query);
  EXPECT_EQ(query.shown, 1u);
  // In a game map the equipment template does not open.
  m_services.mapKind = [] { return 1u; };
  GmViewSetServices(&m_services);
  uint32_t equip[1] = {0};
  // Word 0 opened dialog 49 in the rows above and a later row closed it, so its absence now comes
  // from the map kind alone.
  Send(0x100001b6, equip);
  EXPECT_FALSE(Dialog(49));
}

// Salvage goes one of four ways: at once, refused with a line in channel 7, through the choice
// window, or through a question box. Item flags, formula and tool kind decide together. The same
// component (flags 0x10000) opens the window with tool kind 1 but is salvaged at once with kind 3.
TEST_F(GmViewMsgRowsTest, SalvageFollowsTheItemsFlagsAndTheTool) {
  const uint32_t NONE = 1498;
  struct Case {
    uint32_t flags, formula, tool;
    const char *call;  // null: none
    bool window;
    bool refused;  // text 2516 in channel 7
    int32_t question;  // the child that asks; 0 none
    const char *yes;   // what its yes sends
  } cases[] = {
      {0, 5, 1, "salvage item", false, false, 0, nullptr},           // plain
      {0x100, 5, 1, "salvage cancel", false, true, 0, nullptr},      // neither plain nor component
      {0, NONE, 1, "salvage cancel", false, true, 0, nullptr},       // no formula
      {0x10000, NONE, 1, nullptr, true, false, 0, nullptr},          // component: choose
      {0x20000, 5, 1, nullptr, true, false, 0, nullptr},             // plain but asks
      {0x10000, NONE, 3, "salvage item", false, false, 0, nullptr},  // a kit takes it at once
      {0x420000, 5, 3, nullptr, false, false, 98, "salvage item"},   // a kit asks first
      {0x800000, 5, 1, nullptr, false, false, 99, "salvage confirm"},  // rare: a question
  };
  // The record names item 61 as the tool and is sent once, while the item map is still empty. The
  // rows below then change that item's tool kind, so the handler has to look the kind up when the
  // offer arrives and not when the tool is announced.
  uint32_t tool[2] = {60, 61};
  Send(0x10000100, tool);
  // Plays the question box's answer by giving the view the child notification that the box would
  // send. Button 9 is no and 11 is yes.
  auto answer = [&](int32_t code, uint32_t id) {
    FrameNotifyRec n = {FrameGetChild(m_view, code), code, id, nullptr, nullptr};
    GmViewInputProc(m_view, FRAME_MSG_CHILD_NOTIFY, &n);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.tool));
    m_host.items = {{61, {0, 0, 0, c.tool}}, {62, {c.flags, 1, c.formula, 0}}};
    m_host.calls.clear();
    m_rec.chat.clear();
    // Closes the window a previous row may have left open, so the check below sees the result of
    // this row.
    GmViewDialogShow(m_view, 40, false, nullptr);
    uint32_t offer[5] = {1, 62, 70, 71, 72};
    Send(0x100000fb, offer);
    if (c.call)
      EXPECT_EQ(m_host.calls, std::vector<std::string>{c.call});
    else
      EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(Dialog(40) != 0, c.window);
    // A refusal has to show in both places: the exchange is cancelled and the player gets one
    // line. The other outcomes must print nothing in this channel.
    EXPECT_EQ(Chat(7).size(), c.refused ? 1u : 0u);
    // Checks both boxes in each row, so a row that asks one question must not ask the other as
    // well, and a row without a question must show neither.
    for (int32_t code : {98, 99})
      EXPECT_EQ(FrameGetChild(m_view, code) != 0, code == c.question);
    if (!c.question)
      continue;
    // The question names the item; no declines, yes goes ahead.
    uint32_t box = FrameGetChild(m_view, c.question);
    EXPECT_EQ(FrameTestStyles(box, 0x254030), 0x254030u);
    answer(c.question, 9);
    // Rows with a question made no call when the offer came in, so the list holds nothing but the
    // answer's own call.
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"salvage cancel"});
    m_host.calls.clear();
    answer(c.question, 11);
    EXPECT_EQ(m_host.calls, std::vector<std::string>{c.yes});
    // The notification was made by hand and the box is still a child, so it's removed before the
    // next row checks which question is showing.
    GmViewDestroyAllChildren(m_view, c.question);
  }
  // The exchange ends: the window closes; the server's questions are
  // answered.
  Send(0x100000fc, nullptr);
  EXPECT_FALSE(Dialog(40));
  m_host.calls.clear();
  // With the exchange over, this message must still be answered, and with a confirmation.
  Send(0x100000fe, nullptr);
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"salvage confirm"});
  // An item the client does not know ends the exchange.
  m_host.calls.clear();
  uint32_t gone[5] = {1, 99, 0, 0, 0};
  Send(0x100000fb, gone);
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"salvage cancel"});
}

// The start record carries upgrade kind 2, target item 30 and upgrade item 31. The values message
// that follows carries 9 and 33, yet the upgrade must still name kind 2 and item 31, so these are
// remembered from the start. Inventory 500 comes from asking the host about item 30.
TEST_F(GmViewMsgRowsTest, UpgradeKeepsTheChainsValues) {
  m_host.items = {{30, {}}, {31, {}}, {7, {}}};
  uint32_t start[4] = {0, 2, 30, 31};
  Send(0x100001a1, start);
  uint32_t values[5] = {9, 33, 0, 0, 0};
  Send(0x10000106, values);
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"upgrade target 500 30", "upgrade 2 31"}));
  // A target outside any inventory asks nothing.
  m_host.calls.clear();
  // Item 7 is valid but its inventory is 0. Neither the target nor the upgrade may be sent for it.
  uint32_t orphan[4] = {0, 1, 7, 31};
  Send(0x100001a1, orphan);
  EXPECT_TRUE(m_host.calls.empty());
  // The tome's window opens for a known item only, titled with its name.
  uint32_t tome[3] = {30, 1, 2};
  Send(0x10000101, tome);
  EXPECT_TRUE(Dialog(45));
  // The window for item 30 is still open at this point, so an unknown item must close it and not
  // merely fail to open a new one.
  uint32_t unknown[3] = {99, 1, 2};
  Send(0x10000101, unknown);
  EXPECT_FALSE(Dialog(45));
  // Icons of removed and changed items are dropped.
  m_host.calls.clear();
  // The item id is the second word in the removal record but the first word in the change record,
  // so the two handlers read different places.
  uint32_t removed[2] = {1, 30}, changed[1] = {31};
  Send(0x100000ef, removed);
  Send(0x10000104, changed);
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"icon 30", "icon 31"}));
}

// The trade button shows for agent 41, a player with ordinary allegiance. Each other row fails for
// one reason: 42 belongs to player 3, the local one, 43 has allegiance 3, 44 has no player, and 0
// is no target at all.
TEST_F(GmViewMsgRowsTest, TargetDrivesTradeButtonHighlightAndExamine) {
  m_host.agentPlayer = {{41, 9}, {42, 3}};
  // Gives all agents the same type, so the button depends on player and allegiance alone.
  m_services.agentType = [](uint32_t) { return 219u; };
  m_services.agentAllegiance = [](uint32_t a) { return a == 43 ? 3u : 1u; };
  m_services.setHighlight = [](uint32_t a) { g_rec->Call("highlight " + std::to_string(a)); };
  GmViewSetServices(&m_services);
  m_host.agentPlayer[43] = 10;
  struct Case {
    uint32_t agent;
    bool tradable;
  } cases[] = {{41, true}, {42, false}, {43, false}, {44, false}, {0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.agent);
    UiMsgTargetsChanged rec = {c.agent, 0, 0, 0, 0, 0};
    Send(0x10000020, &rec);
    // The lowest bit of the hidden word is the one compared here: 0 means the button may be seen.
    EXPECT_EQ(GmViewGetControlHidden(CONTROL_BTN_TRADE) & 1, c.tradable ? 0 : 1);
  }
  // The last word asks for the highlight to follow the target. In the rows above it was 0, and the
  // exact lists below confirm that those rows caused neither a highlight nor a look-at.
  UiMsgTargetsChanged highlight = {41, 1, 0, 0, 0, 1};
  Send(0x10000020, &highlight);
  EXPECT_EQ(m_rec.calls, std::vector<std::string>{"highlight 41"});
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"look at 0"});

  // Examine mode is a game master's: toggled with a line each way, and
  // each new target is examined.
  m_host.calls.clear();
  // Sent first without the privilege: the mode stays off, and no chat line is printed, since the
  // two lines expected below belong to the later toggles.
  Send(0x10000192, nullptr);
  EXPECT_FALSE(GmViewMsgExamineMode());
  m_host.gameMaster = true;
  Send(0x10000192, nullptr);
  EXPECT_TRUE(GmViewMsgExamineMode());
  Send(0x10000020, &highlight);
  m_host.target = 42;
  // Examines the current target on request. It asks the host for the target, here 42, while the
  // automatic examine before it took agent 41 from the message's own record.
  Send(0x10000191, nullptr);
  Send(0x10000192, nullptr);
  EXPECT_FALSE(GmViewMsgExamineMode());
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"look at 0", "send /.examine 41 0",
                                                    "send /.examine 42 0"}));
  EXPECT_EQ(Chat(10), (std::vector<std::u16string>{
                          TextEncodeIdArgs(8, 7u, u"Examine mode enabled.", 0u),
                          TextEncodeIdArgs(8, 7u, u"Examine mode disabled.", 0u)}));
  // Losing the privilege ends examine mode.
  Send(0x10000192, nullptr);
  m_host.gameMaster = false;
  // The privilege change must turn the mode off by itself. Otherwise new targets would go on
  // sending examine commands for a player who may no longer use them.
  Send(0x1000008a, nullptr);
  EXPECT_FALSE(GmViewMsgExamineMode());
}

TEST_F(GmViewMsgRowsTest, TradeWithTheTargetReplacesAnotherTrade) {
  uint32_t agent[1] = {41};
  Send(0x100001a0, agent);
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"trade 41"});
  m_host.calls.clear();
  // Stands for a trade already under way. The cancel must come before the new request, which the
  // ordered list checks, and the old window must close.
  GmViewDialogShow(m_view, 53, true, nullptr);
  Send(0x100001a0, agent);
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"trade cancel", "trade 41"}));
  EXPECT_FALSE(Dialog(53));
  // An agent that is gone is the server's news: nothing happens.
  m_host.calls.clear();
  uint32_t gone[1] = {77};
  Send(0x100001a0, gone);
  EXPECT_TRUE(m_host.calls.empty());
}

// All the lines of one channel are collected and compared once, in sending order. The messages
// that must be ignored are mixed in between, so a line they printed would show up as an extra
// entry.
TEST_F(GmViewMsgRowsTest, NoticesPrintTheirLines) {
  // Account features: the unlock count of the feature's kind.
  uint32_t feature[3] = {5, 1, 0};
  Send(0x10000001, feature);
  uint32_t beyond[3] = {132, 1, 0};
  Send(0x10000001, beyond);
  // This unlock type must print nothing, and neither must type 2 with a count of 0 just below. Of
  // the four feature messages, only the first adds a line.
  m_host.unlockType = 5;
  Send(0x10000001, feature);
  m_host.unlockType = 2;
  m_host.unlockCount = 0;
  Send(0x10000001, feature);
  // A party search asks to join; an unknown search is ignored.
  m_host.searches[4] = u"Seeker";
  // Party and guild records hold a pointer-sized value per field and not 32-bit words. On a 64-bit
  // platform an array of uint32_t would put the fields in the wrong places.
  uintptr_t search[1] = {4}, unknown[1] = {5};
  Send(0x10000135, search);
  Send(0x10000135, unknown);
  TArray<char16_t> seeker;
  std::vector<std::u16string> expected = {
      TextEncodeIdArgs(1728, 1u, 3u, 10u, TextEncodeId(601), 0u),
      TextEncodeIdArgs(57793, 7u, TextEscapeMarkup(&seeker, u"Seeker"), 0u)};
  // Guild invitations of the three kinds; another kind is the server's.
  for (uint32_t kind : {0u, 1u, 2u, 9u}) {
    GuildCliInvitation inv = {};
    // The byte counts include the terminator: five characters plus one make 12 bytes for the
    // guild, and four plus one make 10 for the inviter.
    memcpy(inv.guildName, u"Guild", 12);
    memcpy(inv.inviterName, u"Boss", 10);
    inv.kind = kind;
    uintptr_t rec[1] = {(uintptr_t)&inv};
    Send(0x100000d3, rec);
  }
  TArray<char16_t> g, b;
  // The two names need separate buffers, since both escaped texts are used together in a single
  // encoding call below.
  const char16_t *guild = TextEscapeMarkup(&g, u"Guild"), *boss = TextEscapeMarkup(&b, u"Boss");
  expected.push_back(TextEncodeIdArgs(32919, 7u, guild, 0u));
  expected.push_back(TextEncodeIdArgs(1844, 7u, boss, 8u, guild, 0u));
  expected.push_back(TextEncodeIdArgs(32920, 7u, boss, 8u, guild, 0u));
  EXPECT_EQ(Chat(10), expected);

  // Hero AI modes print in channel 11; an unknown mode prints text 3.
  TArray<char16_t> n;
  const char16_t *name = TextEscapeMarkup(&n, u"Mhenlo");
  std::vector<std::u16string> modes;
  // Modes 0 and 2 give the texts 56359 and 56361. Mode 7 stands for an unknown mode, which still
  // prints a line, with text 3 in place of the mode's name.
  for (uint32_t mode : {0u, 2u, 7u}) {
    CharCliHero hero = {1, 45, 0, mode, {}, 0};
    Send(0x1000003a, &hero);
    modes.push_back(TextEncodeIdArgs(1643, 7u, name, 10u,
                                     TextEncodeId(mode == 7 ? 3 : 56359 + mode), 0u));
  }
  EXPECT_EQ(Chat(11), modes);
  // A challenge with a name becomes the view's own notice.
  CharCliChallengeNotice challenge = {}, unnamed = {};
  challenge.id = 1;
  unnamed.id = 2;
  Send(0x10000149, &challenge);
  Send(0x10000149, &unnamed);
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"notice"});
}

// Of the three players in the party, just player 9 is added as a recent friend: 3 is the player
// himself, and 12 has no agent here. The call appears twice because both the own-party message and
// the later joining cause it.
TEST_F(GmViewMsgRowsTest, PartyMessagesAddFriendsAndDriveItsWindows) {
  m_host.party = {3, 9, 12};  // 3 is the local player; 12 has no agent
  uintptr_t own[2] = {1, 3};
  Send(0x10000112, own);
  PartyCliPlayer joined = {9, 0, 0};
  uintptr_t added[2] = {1, (uintptr_t)&joined};
  Send(0x10000121, added);
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"friend 9 3", "friend 9 3"}));
  // The battle window is the leader's.
  uint32_t show[1] = {1};
  Send(0x100001a3, show);
  EXPECT_TRUE(Dialog(27));
  // The first field is the new active state. A party that turns inactive closes the battle window
  // even though the player still leads it.
  uintptr_t inactive[1] = {0};
  Send(0x10000116, inactive);
  EXPECT_FALSE(Dialog(27));
  m_host.leader = false;
  Send(0x100001a3, show);
  EXPECT_FALSE(Dialog(27));
  // A locked party closes the search.
  Send(0x100001a8, nullptr);
  ASSERT_TRUE(Dialog(29));
  uintptr_t locked[1] = {1};
  Send(0x10000128, locked);
  EXPECT_FALSE(Dialog(29));
  // Entry refusals of kind 8 are the leader's error box.
  m_host.calls.clear();
  m_host.leader = true;
  // The second field is the kind of refusal and the third the text. Kind 8 opens the error box;
  // the record with kind 7 differs in nothing else and must open none.
  uintptr_t refused[3] = {80, 8, (uintptr_t)TextEncodeId(7000)};
  Send(0x10000138, refused);
  uintptr_t other[3] = {80, 7, (uintptr_t)TextEncodeId(7000)};
  Send(0x10000138, other);
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"error box flagged"});
}

// The party's hero list reaches the hero-commander slots: a new own list
// syncs them, the local player's heroes joining or leaving are handed on,
// other players' are not.
TEST_F(GmViewMsgRowsTest, PartyHeroesReachTheCommanders) {
  // Static, because the commander procedures can't capture; it is cleared first in case the test
  // is run more than once in the same process.
  static std::vector<std::string> s_calls;
  s_calls.clear();
  GmViewCommanders commanders = {};
  commanders.sync = [] { s_calls.push_back("sync"); };
  commanders.heroAdded = [](uint32_t hero) { s_calls.push_back("added " + std::to_string(hero)); };
  commanders.heroRemoved = [](uint32_t agent) {
    s_calls.push_back("removed " + std::to_string(agent));
  };
  GmViewDialogSetCommanderProcs(&commanders);
  uintptr_t own[2] = {1, 3};
  Send(0x10000112, own);
  // The first number is the hero's agent, the second the owning player, the third the hero id.
  // Adding is passed on by hero id and removal by agent, so the list below reads "added 12" but
  // "removed 70".
  PartyCliHero mine = {70, 3, 12, {0, 0}, 0}, theirs = {71, 9, 13, {0, 0}, 0};
  uintptr_t addedMine[2] = {1, (uintptr_t)&mine}, addedTheirs[2] = {1, (uintptr_t)&theirs};
  Send(0x1000011c, addedMine);
  Send(0x1000011c, addedTheirs);
  uintptr_t removedMine[4] = {1, 70, 0, 3}, removedTheirs[4] = {1, 71, 0, 9};
  Send(0x1000011d, removedMine);
  Send(0x1000011d, removedTheirs);
  GmViewDialogSetCommanderProcs(nullptr);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"sync", "added 12", "removed 70"}));
}

TEST_F(GmViewMsgRowsTest, NpcSpeechGoesToChatWhileItsElementIsHidden) {
  // Both elements are set to shown first, so the result does not depend on what the customisation
  // says by default.
  for (int32_t code : {CONTROL_NPC_DIALOGUE_1, CONTROL_NPC_DIALOGUE_2})
    GmViewSetControlShown(m_view, code, true, SHOW_TYPE_CUSTOMIZE);
  CharCliChatSpeech speech = {44, u"Name", u"Words", 0, 0};
  Send(UI_MSG_CHAT_AGENT_SPEECH, &speech);
  EXPECT_TRUE(m_host.calls.empty());
  // Value 0 uses this second element and value 1 the first. With just the second hidden, one of
  // the next two speeches turns into a chat line.
  GmViewSetControlShown(m_view, CONTROL_NPC_DIALOGUE_2, false, SHOW_TYPE_CUSTOMIZE);
  Send(UI_MSG_CHAT_AGENT_SPEECH, &speech);
  // The queued kind uses the other element, which is shown.
  speech.value = 1;
  Send(UI_MSG_CHAT_AGENT_SPEECH, &speech);
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"npc line 11 44"});
  // Puts the customisation back as the test began, so the hidden element does not outlast it.
  GmViewSetControlShown(m_view, CONTROL_NPC_DIALOGUE_2, true, SHOW_TYPE_CUSTOMIZE);
}

// The first row meets all the conditions and opens the window. The others each change one thing:
// the value, the statistic, the mission or the flags. A row that opens the window by mistake thus
// points at the condition that was not checked.
TEST_F(GmViewMsgRowsTest, DeckBuilderOpensOnItsStatistic) {
  struct Case {
    uint32_t stat, value, mission, flags;
    bool open;
  } cases[] = {
      {9, 2, 12, 0, true},       {9, 1, 12, 0, false}, {8, 2, 12, 0, false},
      {9, 2, 212, 0, false},     {9, 2, 12, 0x40000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.stat) + " " + std::to_string(c.mission));
    // Static, so that the lambdas below, which capture nothing, can read the row being tested.
    static Case current;
    current = c;
    m_services.missionId = [] { return current.mission; };
    m_services.missionFlags = [] { return current.flags; };
    GmViewSetServices(&m_services);
    m_host.stat = c.value;
    GmViewDialogShow(m_view, 10, false, nullptr);
    uint32_t stat[1] = {c.stat};
    Send(0x10000066, stat);
    EXPECT_EQ(Dialog(10) != 0, c.open);
  }
}

// Sends each message twice: the second must find the element already there and leave the count at
// 1.
TEST_F(GmViewMsgRowsTest, MessagesCreateTheirElementsOnce) {
  uint32_t record[4] = {5, 6, 7, 8};
  struct Case {
    uint32_t msg;
    int32_t code;
  } cases[] = {
      {0x100000f2, CONTROL_BOOK},          {0x10000158, CONTROL_SCORE_SUMMARY},
      {0x10000015, CONTROL_ANIM_MONITOR},  {0x1000016b, CONTROL_SKILL_DIALOG},
      {0x10000097, CONTROL_SKILL_PANEL},   {0x1000012d, CONTROL_REDIRECT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.msg);
    Send(c.msg, record);
    Send(c.msg, record);
    EXPECT_EQ(CountChildren(c.code), 1u);
  }
  // Hidden by the HUD's show type, a new element starts hidden.
  GmViewSetHudShown(m_view, SHOW_TYPE_HUD, false);
  // The element from the loop is removed first. It has to be created anew while the HUD is hidden,
  // as that is the moment being checked.
  GmViewDestroyChild(m_view, CONTROL_SCORE_SUMMARY);
  Send(0x10000158, record);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(m_view, CONTROL_SCORE_SUMMARY)));
  GmViewSetHudShown(m_view, SHOW_TYPE_HUD, true);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(m_view, CONTROL_SCORE_SUMMARY)));
}

// "/credits" opens the credits on the chapter being played and closes them.
TEST_F(GmViewMsgRowsTest, CreditsToggleOnTheChapterBeingPlayed) {
  // Collects the chapter each credits window is opened with. The window's procedure is replaced
  // for the test and notes the parameter of FRAME_MSG_EX.
  static std::vector<uintptr_t> s_chapters;
  s_chapters.clear();
  FrameProc saved = GmViewSetChildProc(CONTROL_CREDITS, [](const FrameMsgHdr *hdr, void *param,
                                                          void *extra) {
    if (hdr->msgId == FRAME_MSG_EX)
      s_chapters.push_back((uintptr_t)param);
    return FrameDefProc(hdr, param, extra);
  });
  // The chapter service reads this variable at each call, so the test can change the chapter later
  // without installing the services again.
  static uint32_t s_chapter;
  m_services.missionChapter = [] { return s_chapter; };
  GmViewSetServices(&m_services);
  // A map of no chapter opens the selector's first.
  s_chapter = 0;
  Send(UI_MSG_CHAT_OPEN_CREDITS, nullptr);
  Send(UI_MSG_CHAT_OPEN_CREDITS, nullptr);
  // The two sends before this opened the credits and closed them again. The next one opens them
  // once more, so the list holds 1 for a map of no chapter and then 5, with no entry for the
  // closing.
  s_chapter = 5;
  Send(UI_MSG_CHAT_OPEN_CREDITS, nullptr);
  const uint32_t credits = FrameGetChild(m_view, CONTROL_CREDITS);
  ASSERT_TRUE(credits);
  EXPECT_EQ(s_chapters, (std::vector<uintptr_t>{1, 5}));
  EXPECT_TRUE(FrameTestStyles(credits, 0x1000));
  // One step lets the engine lay out the new window, after which its visible rectangle can be
  // measured.
  Step(16);
  FrameRect rect = {};
  FrameGetVisibleRect(&rect, credits);
  EXPECT_GT(rect.x1 - rect.x0, 100);
  EXPECT_GT(rect.y1 - rect.y0, 100);
  Send(UI_MSG_CHAT_OPEN_CREDITS, nullptr);
  EXPECT_FALSE(FrameGetChild(m_view, CONTROL_CREDITS));
  GmViewSetChildProc(CONTROL_CREDITS, saved);
}

// Preference 48 asks for the inventory to open at the next pick-up. It is cleared once that has
// happened, so later pick-ups leave the window alone. Type 20 uses up nothing: the window stays
// closed and the preference is not touched.
TEST_F(GmViewMsgRowsTest, PickingUpAnItemOpensTheInventoryOnce) {
  static uint32_t s_pref48;
  s_pref48 = 1;
  m_services.prefFlag = [](uint32_t pref) { return pref == 48 ? s_pref48 : 0u; };
  GmViewSetServices(&m_services);
  m_host.items = {{30, {0, 1, 0, 0}}, {31, {0, 20, 0, 0}}};
  uint32_t bag[1] = {31};
  m_rec.missionKind = 1;
  Send(0x100000f4, bag);  // a bag of type 20 opens nothing
  EXPECT_FALSE(Dialog(17));
  EXPECT_TRUE(m_host.calls.empty());
  // The window is told the item's bag slot, as the bag keys tell it.
  static std::vector<uintptr_t> s_told;
  s_told.clear();
  // Replaces the inventory's procedure for one message and catches message 72. The expected 2 is
  // the bag slot that the fake host reports.
  FrameProc saved = GmViewDialogSetInventoryProc([](const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == 72)
      s_told.push_back((uintptr_t)param);
    return FrameDefProc(hdr, param, extra);
  });
  uint32_t item[1] = {30};
  Send(0x100000f4, item);
  GmViewDialogSetInventoryProc(saved);
  EXPECT_TRUE(Dialog(17));
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"pref 48 0"});
  EXPECT_EQ(s_told, std::vector<uintptr_t>{2});
  // Elsewhere the preference is only cleared.
  GmViewDialogShow(m_view, 17, false, nullptr);
  m_host.calls.clear();
  // The fake host records the clearing of the preference but s_pref48 stays 1, so this second
  // pick-up again finds it set. With mission kind 0 it must be cleared without the window opening.
  m_rec.missionKind = 0;
  Send(0x100000f4, item);
  EXPECT_FALSE(Dialog(17));
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"pref 48 0"});
}

// The skill-use display is off until the command keys turn it on: then
// each use is a line of the agent's name, what happened and the skill.
TEST_F(GmViewMsgRowsTest, SkillUseLinesOnlyWhileTheDisplayIsOn) {
  // The record is {agent, skill}. The first send must print nothing, because the view is not yet
  // subscribed to this group of messages; registering 0x10000023 to 0x10000027 is what turns the
  // display on.
  uint32_t use[2] = {41, 1};
  Send(0x10000024, use);
  EXPECT_TRUE(Chat(5).empty());
  for (uint32_t msg = 0x10000023; msg <= 0x10000027; ++msg)
    FrameRegisterMessage(m_view, msg);
  Send(0x10000024, use);
  // An agent that is gone still gets its line, with text 3 in place of the name. SKILLS is the
  // first id past the skill table, and a use of it must print nothing.
  uint32_t gone[2] = {77, 1}, beyond[2] = {41, SKILLS};
  Send(0x10000026, gone);
  Send(0x10000026, beyond);
  TArray<char16_t> n;
  TextWordArray first, second;
  // The expected lines are put together from the same pieces as the real ones: name, a literal
  // part, skill name. The literal part differs by message, "executed" for 0x10000024 and "was
  // interrupted while using" for 0x10000026.
  TextAppendIdArgs(&first, 8, 7u, TextEscapeMarkup(&n, u"Mhenlo"), 0u);
  TextAppendIdArgs(&first, 8, 7u, u" executed ", 0u);
  TextAppendId(&first, ConstSkillGet(1)->name);
  TextAppendId(&second, 3);
  TextAppendIdArgs(&second, 8, 7u, u" was interrupted while using ", 0u);
  TextAppendId(&second, ConstSkillGet(1)->name);
  EXPECT_EQ(Chat(5), (std::vector<std::u16string>{first.Ptr(), second.Ptr()}));
}

// Stands in for a queued notice. On creation it records its own child code and its parent's, which
// shows both which entry was made and which queue received it.
int32_t EntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE && g_host)
    g_host->calls.push_back("entry " + std::to_string(FrameGetCode(hdr->frameId)) + " under " +
                            std::to_string(FrameGetCode(FrameGetParent(hdr->frameId))));
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GmViewMsgRowsTest, NoticesHintsAndUnlocksAreQueued) {
  // Without the entries' windows nothing is queued.
  uint32_t unlock[4] = {1, 2, 0, 0};
  Send(0x100000bc, unlock);
  EXPECT_FALSE(FrameGetChild(m_view, CONTROL_UNLOCK_BLURB));

  m_fake.notifyEntryProc = m_fake.hintEntryProc = m_fake.unlockEntryProc = EntryProc;
  GmViewMsgSetHost(&m_fake);
  // The queue reads its kind through this pointer when it is created: 2 for hints, 0 for the
  // notify text. The higher kind decides which entry is active when both queues hold one.
  uint32_t kind = 0;
  for (int32_t code : {CONTROL_HINT, CONTROL_NOTIFY_TEXT}) {
    // Replaces the view's own child of this code with a fresh queue, so the entries counted below
    // all come from this test.
    GmViewDestroyChild(m_view, code);
    kind = code == CONTROL_HINT ? 2 : 0;
    FrameCreate(m_view, 0, code, UiFrameQueueProc, &kind, nullptr);
    GmViewSetControlShown(m_view, code, true, SHOW_TYPE_CUSTOMIZE);
  }
  CharCliChatHint hint = {17, nullptr, 0, 0, 0};
  Send(UI_MSG_CHAT_HINT, &hint);
  Send(UI_MSG_CHAT_HINT, &hint);  // already queued
  const char16_t *notice[1] = {TextEncodeId(9000)};
  Send(GM_MSG_NOTICE, notice);
  Send(0x100000bc, unlock);
  uint32_t quiet[2] = {5, 0};
  Send(0x100000c0, quiet);  // kind 2 only with its second word
  // The second hint adds no entry, as one with code 17 is already in the queue. The notice appears
  // twice because two frames hear it: the view, which queues an entry, and the listener, which
  // writes "notice". The last record, whose second word is 0, adds nothing.
  EXPECT_EQ(m_host.calls, (std::vector<std::string>{"entry 17 under 95", "entry 0 under 96", "notice",
                                                    "entry 0 under 97"}));
  // The hint's queue is of the highest kind: its entry is the one shown,
  // until the hint is withdrawn.
  uint32_t shown = FrameGetChild(FrameGetChild(m_view, CONTROL_HINT), 17);
  ASSERT_TRUE(shown);
  EXPECT_EQ(UiFrameQueueGetActive(), shown);
  uint32_t gone[1] = {17};
  // Withdrawing names the entry by its code, so the 17 is the same number the hint was sent with.
  Send(0x100000e0, gone);
  EXPECT_NE(UiFrameQueueGetActive(), shown);
}

// ---- Promotion notice ------------------------------------------------------------

TEST_F(GmViewMsgRowsTest, PromotionTextsFollowTheOfferKind) {
  const uint32_t NONE = GM_PROMOTION_OFFER_NONE;
  // Names and descriptions are looked up for promotion 2, the one used throughout this test, so
  // the expectations follow the game's tables and not fixed text ids.
  auto name = [](uint32_t offer) { return TextEncodeId(ConstAccountGetPromotionName(2, offer)); };
  auto desc = [](uint32_t offer) { return TextEncodeId(ConstAccountGetPromotionDescription(2, offer)); };
  uint32_t value = ConstAccountGetPromotionValue(2);
  // Ended: the first line, with the item line of two offers.
  EXPECT_EQ(std::u16string(GmPromotionBuildText(0, NONE, 2, 0, 0, false)),
            std::u16string(TextEncodeIdArgs(81955, 1u, value, 10u, name(NONE), 11u, desc(NONE), 0u)));
  std::u16string first = TextEncodeIdArgs(82405, 1u, value, 10u, name(79), 11u, desc(79), 0u);
  EXPECT_EQ(std::u16string(GmPromotionBuildText(0, 79, 2, 0, 0, false)),
            std::u16string(TextConcatIdArgs(first.c_str(), 82767, 1u, 345011u, 0u)));
  // Counting down under a minute: the seconds as an elapsed time, then the
  // tail of an offer without an item.
  std::u16string third = TextEncodeIdArgs(81954, 1u, value, 10u, name(NONE), 11u,
                                          ConstTimeFormatElapsedDesc({0, 42}), 0u);
  // Each stage is stored in a string of its own before the next call, because the encoded texts
  // come back in scratch memory that the next one may reuse. The 41.6 seconds must read as 42 and
  // not be cut to 41.
  third = TextConcatIdArgs(third.c_str(), 82406, 10u, desc(NONE), 0u);
  third = TextConcatId(third.c_str(), 82765);
  EXPECT_EQ(std::u16string(GmPromotionBuildText(2, NONE, 2, 41.6f, 0, false)), third);
  // Offer 78 has no tail; the flag gives its own line alone.
  std::u16string second = TextEncodeIdArgs(
      82799, 1u, value, 10u, name(78), 11u, ConstTimeFormatDate(TimeSecondsToFileTime(1000)), 12u,
      ConstTimeFormatHoursMinutes(7200), 0u);
  EXPECT_EQ(std::u16string(GmPromotionBuildText(1, 78, 2, 7200, 1000, false)), second);
  // The flag wins over the kind: although kind 2 with 7200 seconds would show a countdown, the
  // result is the flag's line with no time in it.
  EXPECT_EQ(std::u16string(GmPromotionBuildText(2, NONE, 2, 7200, 0, true)),
            std::u16string(TextEncodeIdArgs(83571, 1u, value, 10u, name(NONE), 11u, desc(NONE), 0u)));
}

TEST_F(GmViewMsgRowsTest, PromotionNoticeReplacesCountsDownAndCloses) {
  // Promotion 2 with three seconds left, ending at time 1000. The wait of 3100 ms is just long
  // enough to run the count down to zero, and the text expected afterwards has 0 remaining
  // seconds.
  uint32_t running[4] = {2, 3, 0, 1000};
  Send(0x10000145, running);
  uint32_t notice = FrameGetChild(m_view, CONTROL_PROMOTION);
  ASSERT_TRUE(notice);
  EXPECT_TRUE(FrameIsFading(notice));
  // Ticks count the time down while it lasts.
  StepFor(3100);
  std::vector<std::u16string> texts;
  TArray<char16_t> coded;
  FrameSendMessage(FrameGetChild(notice, 0), CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
  // The message fills the array without a terminator, so one is added before the pointer is read
  // as a string.
  coded.Add(0);
  EXPECT_EQ(std::u16string(coded.Ptr()),
            std::u16string(GmPromotionBuildText(1, GM_PROMOTION_OFFER_NONE, 2, 0, 1000, false)));
  // A second notice replaces the first without fading in again.
  uint32_t ended[1] = {4};
  Send(0x10000144, ended);
  uint32_t second = FrameGetChild(m_view, CONTROL_PROMOTION);
  ASSERT_TRUE(second);
  EXPECT_EQ(CountChildren(CONTROL_PROMOTION), 1u);
  EXPECT_FALSE(FrameIsFading(second));
  // A promotion beyond the table is the server's and changes nothing.
  uint32_t bad[1] = {10};
  // The table has GM_PROMOTIONS, that is 10, entries, so 10 is the first id outside it. The same
  // frame must still be there afterwards, which shows that the notice was not even rebuilt.
  Send(0x10000144, bad);
  EXPECT_EQ(FrameGetChild(m_view, CONTROL_PROMOTION), second);
  // A link hands the offer to the shell and closes the notice.
  FrameNotifyParent(FrameGetChild(second, 0), CTLML_NOTIFY_LINK, nullptr, nullptr);
  EXPECT_FALSE(FrameGetChild(m_view, CONTROL_PROMOTION));
  EXPECT_EQ(m_host.calls, std::vector<std::string>{"shell promotion 1"});
}

// ---- Quest complete ------------------------------------------------------------

class GmQuestCompleteTest : public GmViewMsgTest {
protected:
  // Adds an archive to the view fixture, so the window can load a reward model that the test has
  // written there.
  void SetUp() override {
    GmViewMsgTest::SetUp();
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("q.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive);
    PropContext *current = PropContextGet();
    // The default archive is set with no property context current. The test's own context is put
    // back straight after, as the messages sent later must run in it.
    PropContextSet(nullptr);
    FileSetDefaultArchive(m_archive);
    PropContextSet(current);
  }
  // The view goes first, then the model system, and the archive last, so nothing that may still
  // read a model outlives the file it came from.
  void TearDown() override {
    GmViewMsgTest::TearDown();
    ModelShutdown();
    if (m_archive)
      HandleClose(m_archive);
  }
  // The reward model of the local data's generator, as archive file id.
  bool PutModel(uint32_t fileId) {
    // Python prints the model's description as one line of JSON, which is turned into model bytes
    // and written under the given id. Any failure returns false, so the calling test stops there
    // and does not wait for a model that never loads.
    std::vector<std::string> json = PythonRun(
        "import sys, json\nsys.path.insert(0, '" + SourcePath("tools") +
        "')\nimport localmodels\nprint(json.dumps(localmodels.rewards()[" +
        std::to_string(fileId) + "]))\n");
    if (json.size() != 1)
      return false;
    std::vector<uint8_t> bytes = mdltest::Bloated(json[0]);
    HFile file = FileOpenArchiveId(nullptr, fileId, 2, FILE_OPEN_WRITE, nullptr);
    if (!file || bytes.empty())
      return false;
    FileWrite(file, bytes.data(), (uint32_t)bytes.size());
    // Closed before the window is opened, so the model is completely written by the time the view
    // reads it.
    HandleClose(file);
    return true;
  }
  std::vector<std::u16string> ChatOn(uint32_t channel) {
    std::vector<std::u16string> out;
    for (const auto &line : m_rec.chat)
      if (line.first == channel)
        out.push_back(line.second);
    return out;
  }
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
};

TEST_F(GmQuestCompleteTest, SimpleRewardShowsPostsAndCloses) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the model generator";
  ASSERT_TRUE(PutModel(301107));
  GmQuestReward reward = {REWARD_TYPE_SIMPLE, {100, 0, 5}, {}};
  UiMsgQuestComplete rec = {TextEncodeId(4000), 1, &reward};
  Send(UI_MSG_QUEST_COMPLETE_REWARDS, &rec);
  uint32_t window = FrameGetChild(m_view, CONTROL_QUEST_COMPLETE);
  ASSERT_TRUE(window);
  EXPECT_EQ(GmQuestCompleteGetState().modelFile, 301107u);
  EXPECT_EQ(GmQuestCompleteGetState().sequence, 0x35e6ae29u);
  EXPECT_TRUE(FrameGetChild(window, 0));
  EXPECT_TRUE(FrameGetChild(window, 1));
  std::u16string notes = TextEncodeId(4000);
  // The amounts are 100, 0 and 5. The zero is left out, so the text takes two values, 100 as the
  // first and 5 as the second.
  std::u16string blurb = TextEncodeIdArgs(64899, 1u, 100u, 2u, 5u, 0u);
  EXPECT_EQ(ChatOn(10), (std::vector<std::u16string>{notes, blurb}));

  // The model's two-second sequence ends first; the texts stay their seven
  // seconds and fade for one; the next poll closes the window.
  StepFor(1800);
  EXPECT_EQ(GmQuestCompleteGetState().modelFile, 301107u);
  StepFor(400);
  EXPECT_EQ(GmQuestCompleteGetState().modelFile, 0u);
  StepFor(4600);  // 6.8 s
  ASSERT_EQ(FrameGetChild(m_view, CONTROL_QUEST_COMPLETE), window);
  EXPECT_TRUE(FrameGetChild(window, 0));
  EXPECT_TRUE(FrameGetChild(window, 1));
  StepFor(1400);  // 8.2 s: faded out
  // The closing poll may already have removed the window by now. If it is still there, both texts
  // must be gone from it; the final check below covers the closing itself.
  if (FrameGetChild(m_view, CONTROL_QUEST_COMPLETE) == window) {
    EXPECT_FALSE(FrameGetChild(window, 0));
    EXPECT_FALSE(FrameGetChild(window, 1));
  }
  StepFor(1100);
  EXPECT_FALSE(FrameGetChild(m_view, CONTROL_QUEST_COMPLETE));
}

TEST_F(GmQuestCompleteTest, MedalsPostOneLineEachWithTheMissionName) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the model generator";
  ASSERT_TRUE(PutModel(175190));
  GmQuestReward rewards[3] = {{1, {10, 20, 30}, {}}, {2, {11, 21, 31}, {}}, {3, {12, 22, 32}, {}}};
  // The notes are null, so no line is printed for them and the three lines in the chat are the
  // rewards' own.
  UiMsgQuestCompleteMedal rec = {{nullptr, 3, rewards}, 2};
  Send(UI_MSG_QUEST_COMPLETE_MEDAL, &rec);
  EXPECT_EQ(GmQuestCompleteGetState().modelFile, 175190u);
  EXPECT_EQ(GmQuestCompleteGetState().sequence, 0x36375250u);
  std::vector<std::u16string> lines = ChatOn(10);
  ASSERT_EQ(lines.size(), 3u);
  // The types are 1, 2 and 3 in order, so i + 1 is the type that picks the medal name of each
  // line. The amounts are different in each reward, which would show two lines being swapped.
  for (uint32_t i = 0; i < 3; ++i) {
    std::u16string expected = TextEncodeIdArgs(
        33632, 1u, rewards[i].amount[0], 2u, rewards[i].amount[1], 3u, rewards[i].amount[2],
        10u, TextEncodeId(ConstCharGetMissionMedalName(i + 1)), 11u, TextEncodeId(29), 0u);
    EXPECT_EQ(lines[i], expected) << i;
  }
}

// Party mode, mission kind and either the medal or the gained bits choose model and sequence
// together. No model is put in the archive here; the state reports the chosen ids all the same.
// Rows with 0 follow rows with a model, so they also check that the earlier choice is cleared.
TEST_F(GmQuestCompleteTest, ModelFollowsMedalKindAndFlags) {
  struct Case {
    uint32_t msg;
    // Holds the medal for one message and the gained bits for the other, depending on msg.
    uint32_t medalOrGained;
    uint32_t flags;
    uint32_t party;
    uint32_t kind;
    uint32_t file;
    uint32_t sequence;
  } cases[] = {
      {UI_MSG_QUEST_COMPLETE_MEDAL, 1, 0, 1, 2, 293044, 0xeed59343},
      {UI_MSG_QUEST_COMPLETE_MEDAL, 1, 0, 0, 4, 229493, 0x31e4da33},
      {UI_MSG_QUEST_COMPLETE_MEDAL, 3, 0, 0, 3, 0, 0},  // no model for kind 3
      {UI_MSG_QUEST_COMPLETE_MEDAL, 4, 0, 0, 2, 0, 0},  // medal out of range
      {UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, 3, 0, 1, 0, 293044, 0x36375250},
      {UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, 2, 0, 1, 1, 293044, 0xeffc3528},
      {UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, 1, 2, 0, 0, 9179, 0xcb8a2e7f},
      {UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, 2, 1, 0, 0, 9179, 0xb23844d1},
      {UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, 2, 0, 0, 0, 9179, 0xeffc3528},
      {UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, 0, 0, 0, 0, 0, 0},  // nothing gained
      {UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL, 1, 0, 0, 2, 0, 0},  // kind above 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.medalOrGained) + " " +
                 std::to_string(c.kind));
    m_rec.partyMode = c.party;
    m_rec.missionKind = c.kind;
    m_rec.chat.clear();
    if (c.msg == UI_MSG_QUEST_COMPLETE_MEDAL) {
      UiMsgQuestCompleteMedal rec = {{nullptr, 0, nullptr}, c.medalOrGained};
      Send(c.msg, &rec);
    } else {
      UiMsgQuestCompleteMissionNonMedal rec = {{nullptr, 0, nullptr}, c.flags, c.medalOrGained};
      Send(c.msg, &rec);
      // Adds up the two lowest bits: 3 gives 1 + 1 = 2 lines, 2 gives one, and 0 gives none. The
      // row of kind 2 still posts its line although it has no model.
      size_t gained = (c.medalOrGained & 1) + (c.medalOrGained >> 1 & 1);
      EXPECT_EQ(ChatOn(10).size(), gained);
    }
    GmQuestCompleteState state = GmQuestCompleteGetState();
    EXPECT_EQ(state.modelFile, c.file);
    EXPECT_EQ(state.sequence, c.sequence);
  }
}

// Two simple rewards arrive, and the one line expected carries the 7 of the first, so the 8 is
// dropped. With a single amount that is not zero the text is 1237, while two amounts use 64899.
TEST_F(GmQuestCompleteTest, ExtraSimpleRewardsAreLoggedAndTheFirstShown) {
  GmQuestReward rewards[2] = {{REWARD_TYPE_SIMPLE, {7, 0, 0}, {}},
                              {REWARD_TYPE_SIMPLE, {8, 0, 0}, {}}};
  UiMsgQuestComplete rec = {nullptr, 2, rewards};
  Send(UI_MSG_QUEST_COMPLETE_OTHER, &rec);
  EXPECT_EQ(ChatOn(10), std::vector<std::u16string>{TextEncodeIdArgs(1237, 1u, 7u, 0u)});
}

// The inventory windows' equip and move requests reach the item helpers.
std::vector<std::string> *g_itemCalls;
TEST_F(GmViewMsgTest, ItemRequestsReachTheItemHelpers) {
  std::vector<std::string> calls;
  g_itemCalls = &calls;
  // Takes a copy of the table that the call returns and changes three entries of it, so the other
  // item services stay as they are.
  GmItemServices fake = GmItemSetServices(nullptr);
  // The item helpers have a table of their own, so the controlled agent is 5 here while the view's
  // services say 40. The equip record names agent 5 to match.
  fake.controlledAgent = [] { return 5u; };
  fake.playSound = [](uint32_t) {};
  fake.equip = [](uint32_t item) { g_itemCalls->push_back("equip " + std::to_string(item)); };
  GmItemServices previous = GmItemSetServices(&fake);
  uint32_t equip[2] = {70, 5};
  Send(0x1000019d, equip);
  // A split waits for the split dialog's quantity: nothing moves yet.
  uint32_t split[4] = {70, 1, 255, 1};
  Send(0x1000019e, split);
  EXPECT_EQ(calls, std::vector<std::string>{"equip 70"});
  uint32_t noItem[2] = {0, 5};
  // A source item of 0 breaks the handler's precondition and must stop the program with a message
  // naming the field. The death test runs it in a child process, so the calls recorded here are
  // not affected.
  EXPECT_DEATH(Send(0x1000019d, noItem), "msg.sourceItemId");
  GmItemSetServices(&previous);
  g_itemCalls = nullptr;
}

// The pending person notifications as "type character friend guild-member".
std::vector<std::u16string> PendingPeople() {
  std::vector<std::u16string> out;
  const TList<PersonNotification> *list = PersonGetPending();
  for (const PersonNotification *n = list ? list->Head() : nullptr; n; n = list->Next(n)) {
    // An empty array has no text to point at, so its name is written as an empty string.
    auto name = [](const TArray<char16_t> &a) {
      return std::u16string(a.Count() ? a.Ptr() : u"");
    };
    out.push_back(std::u16string(1, u'0' + (char16_t)n->type) + u" " + name(n->characterName) +
                  u" " + name(n->friendName) + u" " + name(n->guildMemberName));
  }
  return out;
}

// Friend notices and guild notices meet in one pending list. Ann is reported by both, with her
// character in different capitals, and must end up as one entry that holds both names. Bob has no
// guild name and Gus no friend name, which is why their lines contain empty places.
TEST_F(GmViewMsgRowsTest, FriendsAndGuildMembersComingAndGoingAreNotified) {
  struct FriendCase {
    uint32_t category, before, after;
    const char16_t *friendName, *character;
  } friends[] = {
      {FRIEND_CATEGORY_FRIEND, 0, 1, u"ann", u"Ann Lee"},     // online
      {FRIEND_CATEGORY_FRIEND, 2, 0, u"bob", u"Bob Rune"},    // offline
      {FRIEND_CATEGORY_FRIEND, 4, 0, u"cyd", u"Cyd Never"},   // never reported: no news
      {FRIEND_CATEGORY_FRIEND, 1, 3, u"dee", u"Dee Away"},    // still online
      {FRIEND_CATEGORY_IGNORED, 0, 1, u"eve", u"Eve Hush"},   // ignored players are not news
      {FRIEND_CATEGORY_LOCAL, 0, 1, u"fay", u"Fay Local"},
  };
  for (const FriendCase &c : friends) {
    FriendEntry entry = {};
    entry.category = c.category;
    entry.status = c.after;
    StrCopy(entry.friendName, c.friendName, FRIEND_NAME_CHARS);
    StrCopy(entry.characterName, c.character, FRIEND_NAME_CHARS);
    // The entry holds the status after the change, while the status before it travels beside the
    // pointer, so the handler can compare the two and skip changes that stay online.
    const FriendNoticeChange notice = {&entry, c.category, c.before};
    Send(UI_MSG_FRIEND_CHANGED, &notice);
  }
  struct MemberCase {
    uint32_t before, after;
    const char16_t *name, *character;
  } members[] = {
      {0, 1, u"Ann", u"ANN LEE"},  // the guild's report of the same change
      {1, 0, u"Gus", u"Gus Gone"},
      {0, 1, u"Me", u"Me"},        // the player's own coming online
      {1, 1, u"Hal", u"Hal Here"}, // a note changed
  };
  for (const MemberCase &c : members) {
    GuildCliMember member;
    StrCopy(member.name, c.name, GUILD_CHAR_NAME_CHARS);
    StrCopy(member.charName, c.character, GUILD_CHAR_NAME_CHARS);
    member.online = c.after;
    // The first field points to the member as it is now, and the third is the online state before.
    // Equal states, as for Hal, mean that something else about the member changed.
    uintptr_t rec[3] = {(uintptr_t)&member, 0, c.before};
    Send(UI_MSG_GUILD_MEMBER_UPDATED, rec);
  }
  EXPECT_EQ(PendingPeople(), (std::vector<std::u16string>{u"1 Ann Lee ann Ann",
                                                          u"0 Bob Rune bob ", u"0 Gus Gone  Gus"}));
  PersonUpdate(1.0f);
  // The entries survive one update of 1.0 and are gone after the second. This delay gives the
  // guild's report time to join the friend's before a notice is shown.
  EXPECT_EQ(PendingPeople().size(), 3u);
  PersonUpdate(1.0f);
  EXPECT_TRUE(PendingPeople().empty());
}

}  // namespace
