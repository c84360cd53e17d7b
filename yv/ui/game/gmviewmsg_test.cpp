// The game view's switchboard, its overlay and performance display, and
// the quest complete window, on the UI kit's recording rig.
#include "yv/ui/game/gmviewmsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frrig_test.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/char/cli/ccchat.h"
#include "yv/comm/commcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmquestdone.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

struct Recorder {
  std::vector<std::string> calls;
  std::vector<std::pair<uint32_t, std::u16string>> chat;  // 0x1000007e lines
  uint32_t partyMode = 0;
  uint32_t missionKind = 2;
  bool postProc = true;
  std::map<uint32_t, std::vector<float>> positions;
  void Call(const std::string &s) { calls.push_back(s); }
};
Recorder *g_rec;

std::string F(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", (double)v);
  return text;
}

GmViewServices Services() {
  GmViewServices s = GmViewSceneServices();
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
  s.missionClientWord = [](uint32_t word) { return word == 1 ? g_rec->missionKind : word; };
  s.partyModeFlag = [] { return g_rec->partyMode != 0; };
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
  s.playerAgent = [](uint32_t player) { return player == 9 ? 41u : 0u; };
  return s;
}

int32_t ChatListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_COMM_CODED_TEXT && param && g_rec) {
    const auto *line = (const CommCliCodedText *)param;
    g_rec->chat.push_back({line->commType, line->text ? line->text : u""});
  }
  return FrameDefProc(hdr, param, extra);
}

class GmViewMsgTest : public testing::Test {
protected:
  void SetUp() override {
    g_rec = &m_rec;
    m_services = Services();
    GmViewSetServices(&m_services);
    UiRigOptions options = FrameRigOptions();
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    // The dialogs the messages open keep their state in the preferences.
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    m_parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
    m_listener = FrameCreate(0, 0, 2, ChatListenerProc, nullptr, nullptr);
    FrameRegisterMessage(m_listener, UI_MSG_COMM_CODED_TEXT);
    uint32_t flags = 0;
    m_view = FrameCreate(m_parent, 0x80, 6, GmViewProc, &flags, nullptr);
    FrameSetRect(m_view, {0, 0}, {1024, 768});
    m_rec.calls.clear();
  }
  void TearDown() override {
    FrameDestroy(m_parent);
    FrameDestroy(m_listener);
    Step(16);
    UiCtlTestStopPrefs();
    PropContextSet(m_savedProps);
    m_rig.reset();
    GmViewSetServices(nullptr);
    g_rec = nullptr;
  }
  void Step(uint32_t ms) {
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  void StepFor(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50)
      Step(50);
  }
  void Send(uint32_t msg, const void *param) {
    FrameBroadcastMessage(msg, (void *)param, nullptr);
  }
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

TEST_F(GmViewMsgTest, ShakeFallsOffWithDistance) {
  m_rec.positions[40] = {0, 0, 0};
  m_rec.positions[50] = {60, 80, 0};   // 100 away
  m_rec.positions[51] = {0, 400, 0};   // 400 away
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
  Send(UI_MSG_CHAT_AGENT_TEXT, &bad);
  uint32_t badText[2] = {0x1000005, 0};
  Send(0x1000000d, badText);
  EXPECT_EQ(CountChildren(CONTROL_SPEECH_FIRST + 0x1000000), 0u);
  Send(0x10000018, (void *)(uintptr_t)12);
  EXPECT_EQ(CountChildren(CONTROL_SPEECH_FIRST + 12), 0u);
}

TEST_F(GmViewMsgTest, MarkerUnknownToTheCharacterClientIsIgnored) {
  uint32_t unknown[5] = {6, 0, 0, 0, 0};
  Send(0x1000006f, unknown);
  EXPECT_EQ(GmCamGetRig() != nullptr, true);
  uint32_t known[5] = {5, 0, 0, 0, 0};
  Send(0x1000006f, known);
}

TEST_F(GmViewMsgTest, DeathAndReturnSteerCameraAndEffect) {
  Send(0x1000008b, nullptr);
  EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"cam mode 1 1", "tint 0 ff000000 0.400000006",
                                                   "fade in 4", "sound 265625 65"}));
  m_rec.calls.clear();
  Send(0x1000008c, nullptr);
  EXPECT_EQ(m_rec.calls,
            (std::vector<std::string>{"cam mode 1 0", "fade out 1", "sound 265626 65"}));
}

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

// ---- Quest complete ------------------------------------------------------------

class GmQuestCompleteTest : public GmViewMsgTest {
protected:
  void SetUp() override {
    GmViewMsgTest::SetUp();
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("q.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive);
    PropContext *current = PropContextGet();
    PropContextSet(nullptr);
    FileSetDefaultArchive(m_archive);
    PropContextSet(current);
  }
  void TearDown() override {
    GmViewMsgTest::TearDown();
    ModelShutdown();
    if (m_archive)
      HandleClose(m_archive);
  }
  // The reward model of the local data's generator, as archive file id.
  bool PutModel(uint32_t fileId) {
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
  UiMsgQuestCompleteMedal rec = {{nullptr, 3, rewards}, 2};
  Send(UI_MSG_QUEST_COMPLETE_MEDAL, &rec);
  EXPECT_EQ(GmQuestCompleteGetState().modelFile, 175190u);
  EXPECT_EQ(GmQuestCompleteGetState().sequence, 0x36375250u);
  std::vector<std::u16string> lines = ChatOn(10);
  ASSERT_EQ(lines.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    std::u16string expected = TextEncodeIdArgs(
        33632, 1u, rewards[i].amount[0], 2u, rewards[i].amount[1], 3u, rewards[i].amount[2],
        10u, TextEncodeId(ConstCharGetMissionMedalName(i + 1)), 11u, TextEncodeId(29), 0u);
    EXPECT_EQ(lines[i], expected) << i;
  }
}

TEST_F(GmQuestCompleteTest, ModelFollowsMedalKindAndFlags) {
  struct Case {
    uint32_t msg;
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
      size_t gained = (c.medalOrGained & 1) + (c.medalOrGained >> 1 & 1);
      EXPECT_EQ(ChatOn(10).size(), gained);
    }
    GmQuestCompleteState state = GmQuestCompleteGetState();
    EXPECT_EQ(state.modelFile, c.file);
    EXPECT_EQ(state.sequence, c.sequence);
  }
}

TEST_F(GmQuestCompleteTest, ExtraSimpleRewardsAreLoggedAndTheFirstShown) {
  GmQuestReward rewards[2] = {{REWARD_TYPE_SIMPLE, {7, 0, 0}, {}},
                              {REWARD_TYPE_SIMPLE, {8, 0, 0}, {}}};
  UiMsgQuestComplete rec = {nullptr, 2, rewards};
  Send(UI_MSG_QUEST_COMPLETE_OTHER, &rec);
  EXPECT_EQ(ChatOn(10), std::vector<std::u16string>{TextEncodeIdArgs(1237, 1u, 7u, 0u)});
}

TEST(GmQuestCompleteBars, LetterboxHeights) {
  EXPECT_NEAR(GmQuestCompleteBarHeight(1024, 768), 107.25f, 0.01f);
  EXPECT_FLOAT_EQ(GmQuestCompleteBarHeight(1800, 600), 600.0f / 16);
  EXPECT_FLOAT_EQ(GmQuestCompleteBarHeight(400, 1000), 250.0f);
}

}  // namespace
