#include "yv/ui/game/gmskeffect.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/bitarray.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frtip.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/const/const.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"
#include "yv/ui/game/gmskeffect_internal.h"
#include "yv/ui/game/gmviewinput.h"

namespace {

constexpr uint32_t AGENT = 40;

// The character client, the mission client and the agent view as the
// strip sees them.
struct FxFakes {
  std::map<uint32_t, std::vector<CharCliBuffTarget>> targets;
  std::map<uint32_t, std::vector<CharCliBuffSource>> sources;
  std::map<uint32_t, uint32_t> morale, counter;
  uint32_t a = 0, b = 0, map = MISSIONS, stateAlt = 0;
  ConstMissionClientData record = {};  // the record of map
  uint32_t now = 1000000;
  std::vector<uint32_t> valid;
  std::vector<std::string> calls;
  std::vector<uint32_t> recent;
  std::vector<UiMsgGameSelect> selected;
  bool callKey = false;
  uint32_t noTips = 0;
  // What the pop-in floaters were made with: {code, peak size, has model}.
  std::vector<std::string> floaters;
};
FxFakes g_fx;
CBitArray g_bitsA, g_bitsB;

std::string Call(const char *what, uint32_t x, uint32_t y) {
  return std::string(what) + " " + std::to_string(x) + " " + std::to_string(y);
}

const GmEffectServices FX_FAKES = {
    [](uint32_t agent, uint32_t *cursor) -> const CharCliBuffSource * {
      auto &list = g_fx.sources[agent];
      return *cursor < list.size() ? &list[(*cursor)++] : nullptr;
    },
    [](uint32_t agent, uint32_t *cursor) -> const CharCliBuffTarget * {
      auto &list = g_fx.targets[agent];
      return *cursor < list.size() ? &list[(*cursor)++] : nullptr;
    },
    [](uint32_t agent) { return g_fx.counter[agent]; },
    [](uint32_t agent) { return g_fx.morale[agent]; },
    [] { return g_fx.a; },
    [] { return g_fx.b; },
    [] { return g_fx.map; },
    [](uint32_t map) -> const ConstMissionClientData * {
      return map == g_fx.map ? &g_fx.record : nullptr;
    },
    []() -> const CBitArray * { return &g_bitsA; },
    []() -> const CBitArray * { return &g_bitsB; },
    [](uint32_t) { return g_fx.stateAlt; },
    [] { return AGENT; },
    [](uint32_t) -> const char16_t * { return u"Other"; },
    [](uint32_t agent) {
      for (uint32_t v : g_fx.valid)
        if (v == agent)
          return true;
      return false;
    },
    [](uint32_t agent) { g_fx.calls.push_back(Call("target", agent, 0)); },
    [](uint32_t kind, uint32_t agent) { g_fx.calls.push_back(Call("call", kind, agent)); },
    [](uint32_t agent, uint32_t skill) { g_fx.calls.push_back(Call("drop on", agent, skill)); },
    [](uint32_t buff) { g_fx.calls.push_back(Call("cancel", buff, 0)); },
    [](uint32_t agent, uint32_t buff) { g_fx.calls.push_back(Call("drop", agent, buff)); },
    [](uint32_t pref) { return pref == GM_EFFECT_PREF_NO_TIPS ? g_fx.noTips : 0u; },
    [] { return g_fx.now; },
    [](uint32_t skill) { g_fx.recent.push_back(skill); },
    nullptr,
    nullptr,
};

// Records the selections the icons broadcast.
int32_t SelectListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE)
    FrameRegisterMessage(hdr->frameId, UI_MSG_GAME_SELECT);
  if (hdr->msgId == UI_MSG_GAME_SELECT && param)
    g_fx.selected.push_back(*(const UiMsgGameSelect *)param);
  return FrameDefProc(hdr, param, extra);
}

// A skill with an icon of the type, other than those given.
uint32_t SkillOfType(uint32_t type, std::initializer_list<uint32_t> besides = {}) {
  return GmCtlCardFindSkill([&](const ConstSkill &s) {
    if (s.type != type || s.id == GM_EFFECT_SKILL_MISSION)
      return false;
    for (uint32_t b : besides)
      if (b == s.id)
        return false;
    return true;
  });
}

class GmEffectTest : public GmCtlCardTest {
protected:
  void SetUp() override {
    GmCtlCardTest::SetUp();
    g_fx = {};
    g_bitsA.Clear();
    g_bitsB.Clear();
    m_oldFx = GmEffectSetServices(&FX_FAKES);
    static const GmViewInputHost KEYS = [] {
      GmViewInputHost h = {};
      h.callTargetKeyDown = [] { return g_fx.callKey; };
      return h;
    }();
    m_oldInput = GmViewInputSetHost(&KEYS);
    FramePoint screen;
    FrameGetScreenSize(&screen);
    m_screen = screen;
    FrameSetRect(m_listener, {0, 0}, screen);
    FrameCreate(m_listener, 0, 99, SelectListenerProc, nullptr, nullptr);
  }
  void TearDown() override {
    GmViewInputSetHost(m_oldInput);
    GmEffectSetServices(m_oldFx);
    GmCtlCardTest::TearDown();
  }
  // A strip of the agent in the lower left corner of the screen.
  uint32_t Strip(uint32_t style, FramePoint size, uint32_t agent = AGENT) {
    uint32_t strip = FrameCreate(m_listener, style, 75, GmEffectMonitorProc, &agent, nullptr);
    FrameSetRect(strip, {0, 0}, size);
    Steps();
    return strip;
  }
  static void Broadcast(uint32_t msg, const void *param) {
    FrameBroadcastMessage(msg, (void *)param, nullptr);
  }
  static void AddBuff(uint32_t agent, const CharCliBuffTarget &buff) {
    const CharCliBuffTargetNotice notice = {agent, &buff};
    Broadcast(UI_MSG_CHAR_BUFF_TARGET_ADDED, &notice);
  }
  // A buff of the skill from source with the rank, untimed.
  static CharCliBuffTarget Buff(uint32_t skill, uint32_t buffId, uint32_t source = 0,
                                uint32_t rank = 10) {
    return {skill, rank, buffId, source, 0, 0};
  }
  static std::vector<int32_t> Codes(uint32_t strip) {
    std::vector<int32_t> codes;
    for (uint32_t c = FrameGetRelative(strip, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(strip, FRAME_RELATION_NEXT_CHILD, c))
      codes.push_back(FrameGetCode(c));
    return codes;
  }
  static uint32_t SkillIcon(uint32_t strip, uint32_t skill) {
    return FrameGetChild(strip, CTL_EFFECT_SKILL_FIRST + (int32_t)skill);
  }
  // Presses a mouse button over the middle of a frame.
  void Click(uint32_t frame, uint32_t button = 0, bool doubleClick = false) {
    FramePoint size = {0, 0}, centre = {0, 0};
    FrameGetPlacement(frame, nullptr, &size, nullptr, nullptr);
    FrameConvertPoint(&centre, frame, FramePoint{size.x / 2, size.y / 2}, 0);
    const WinPoint p = m_rig->UiToPixel(centre.x / m_screen.x, centre.y / m_screen.y);
    m_rig->ButtonDown(button, p.x, p.y, doubleClick);
    m_rig->ButtonUp(button, p.x, p.y);
    Steps(1);
  }
  void Run(uint32_t ms) {
    m_rig->Run(ms, 20);
    PropContextSet(s_eventProps);
  }

  const GmEffectServices *m_oldFx = nullptr;
  const GmViewInputHost *m_oldInput = nullptr;
  FramePoint m_screen = {0, 0};
};

int32_t FakeFloaterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE && param) {
    const auto *rec = *(const GmEffectFloaterCreate **)param;
    g_fx.floaters.push_back(std::to_string(FrameGetCode(FrameGetParent(hdr->frameId))) + " " +
                            std::to_string(rec->size[1].value) + " " +
                            (rec->iconModel ? "model" : "none"));
  }
  return FrameDefProc(hdr, param, extra);
}

// A strip fills its corner line by line: one unending line while fewer
// than two fit, else wrapping; it measures what its icons need.
TEST_F(GmEffectTest, LayoutAndMeasureOfTheStrip) {
  const uint32_t skill = SkillOfType(3);
  ASSERT_TRUE(skill);
  const struct {
    const char *what;
    FramePoint size;
    bool right;  // the strip sits in the right half of the screen
    uint32_t icons;
    std::vector<FramePoint> expected;
    FramePoint measured;
  } cases[] = {
      {"500 x 52: one line", {500, 52}, false, 10,
       {{0, 0}, {52, 0}, {104, 0}, {156, 0}, {208, 0}, {260, 0}, {312, 0}, {364, 0}, {416, 0},
        {468, 0}},
       {520, 52}},
      {"52 x 500: stacked", {52, 500}, false, 3, {{0, 0}, {0, 52}, {0, 104}}, {52, 156}},
      {"104 x 104: two lines", {104, 104}, false, 3, {{0, 0}, {52, 0}, {0, 52}}, {104, 104}},
      {"500 x 52 at the right: from the right", {500, 52}, true, 2, {{448, 0}, {396, 0}},
       {104, 52}},
      {"30 x 20: one fits across", {30, 20}, false, 2, {{0, 0}, {20, 0}}, {20, 20}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    g_fx.targets[AGENT].clear();
    for (uint32_t i = 0; i < c.icons; ++i) {
      uint32_t id = GmCtlCardFindSkill([&](const ConstSkill &s) {
        if (s.id == GM_EFFECT_SKILL_MISSION || s.type != 3)
          return false;
        for (const CharCliBuffTarget &t : g_fx.targets[AGENT])
          if (t.skill == s.id)
            return false;
        return true;
      });
      ASSERT_TRUE(id);
      g_fx.targets[AGENT].push_back(Buff(id, 100 + i));
    }
    uint32_t strip = Strip(0, c.size);
    if (c.right)
      FrameSetRect(strip, {m_screen.x - c.size.x, 0}, c.size);
    Steps();
    const std::vector<int32_t> codes = Codes(strip);
    ASSERT_EQ(codes.size(), c.expected.size());
    for (size_t i = 0; i < codes.size(); ++i) {
      SCOPED_TRACE(i);
      FrameRect r = RectOf(FrameGetChild(strip, codes[i]));
      EXPECT_FLOAT_EQ(r.x0, c.expected[i].x);
      EXPECT_FLOAT_EQ(r.y0, c.expected[i].y);
      EXPECT_FLOAT_EQ(r.x1 - r.x0, std::min({c.size.x, c.size.y, 52.0f}));
    }
    FramePoint measured = {0, 0};
    FrameMeasure(&measured, strip, c.size);
    EXPECT_FLOAT_EQ(measured.x, c.measured.x);
    EXPECT_FLOAT_EQ(measured.y, c.measured.y);
    FrameDestroy(strip);
  }
  // A filling strip wants the whole offer; a smaller largest icon shrinks
  // them all.
  g_fx.targets[AGENT] = {Buff(skill, 1)};
  uint32_t strip = Strip(GM_EFFECT_STYLE_FILL, {500, 52});
  FramePoint measured = {0, 0};
  FrameMeasure(&measured, strip, FramePoint{300, 70});
  EXPECT_FLOAT_EQ(measured.x, 300);
  EXPECT_FLOAT_EQ(measured.y, 70);
  const float smaller = 30;
  FrameSendMessage(strip, GM_EFFECT_MSG_SET_ICON_MAX, (void *)&smaller, nullptr);
  Steps();
  FrameRect r = RectOf(SkillIcon(strip, skill));
  EXPECT_FLOAT_EQ(r.x1 - r.x0, 30);
}

// Icons keep the group order (mission, morale, counter, then skill effects
// by type), and within a group the order of arrival.
TEST_F(GmEffectTest, IconsKeepTheirGroupOrder) {
  const uint32_t nine1 = SkillOfType(3), five = SkillOfType(4);
  const uint32_t nine2 = SkillOfType(3, {nine1});
  const uint32_t four = SkillOfType(8);
  ASSERT_TRUE(nine1 && nine2 && five && four);
  uint32_t strip = Strip(0, {500, 52});
  AddBuff(AGENT, Buff(nine1, 1));
  AddBuff(AGENT, Buff(five, 2));
  AddBuff(AGENT, Buff(nine2, 3));
  const int32_t first = CTL_EFFECT_SKILL_FIRST;
  EXPECT_EQ(Codes(strip), (std::vector<int32_t>{first + (int32_t)five, first + (int32_t)nine1,
                                                first + (int32_t)nine2}));
  // Morale and the counter come before every skill, the mission first.
  g_fx.morale[AGENT] = 90;
  g_fx.counter[AGENT] = 3;
  const uint32_t agentRec[2] = {AGENT, 0};
  Broadcast(GM_EFFECT_UI_COUNTER, agentRec);
  Broadcast(GM_EFFECT_UI_MORALE, agentRec);
  AddBuff(AGENT, Buff(four, 4));
  AddBuff(AGENT, Buff(GM_EFFECT_SKILL_MISSION, 5));
  EXPECT_EQ(Codes(strip),
            (std::vector<int32_t>{CTL_EFFECT_MISSION, CTL_EFFECT_MORALE, CTL_EFFECT_COUNTER,
                                  first + (int32_t)four, first + (int32_t)five,
                                  first + (int32_t)nine1, first + (int32_t)nine2}));
  // Every skill but those of type 8 goes to the help guide's recent list.
  EXPECT_EQ(g_fx.recent, (std::vector<uint32_t>{nine1, five, nine2}));
  // A type no group takes is logged and stays after every sorted icon.
  const uint32_t odd =
      GmCtlCardFindSkill([](const ConstSkill &s) { return s.type == 0 || s.type > 29; });
  if (odd) {
    EXPECT_EQ(GmEffectGroupOfCode(first + (int32_t)odd), GM_EFFECT_GROUP_UNSORTED);
    AddBuff(AGENT, Buff(odd, 7));
    AddBuff(AGENT, Buff(SkillOfType(5), 8));
    EXPECT_EQ(Codes(strip).back(), first + (int32_t)odd);
  }
  EXPECT_EQ(GmEffectGroupOfCode(first + (int32_t)five), 5u);
  EXPECT_EQ(GmEffectGroupOfCode(CTL_EFFECT_UPKEEP_FIRST + 9), 3u);
  // Another agent's buffs are not this strip's.
  const size_t icons = Codes(strip).size();
  AddBuff(AGENT + 1, Buff(SkillOfType(10), 6));
  EXPECT_EQ(Codes(strip).size(), icons);
}

// The mission marker makes the mission icon once and no skill icon; ids
// the child codes cannot hold, and a second upkeep icon for one buff, are
// logged and left out.
TEST_F(GmEffectTest, MarkerSkillAndIdsPastTheCodes) {
  uint32_t strip = Strip(0, {500, 52});
  AddBuff(AGENT, Buff(GM_EFFECT_SKILL_MISSION, 1));
  const uint32_t mission = FrameGetChild(strip, CTL_EFFECT_MISSION);
  ASSERT_TRUE(mission);
  AddBuff(AGENT, Buff(GM_EFFECT_SKILL_MISSION, 2));
  EXPECT_EQ(FrameGetChild(strip, CTL_EFFECT_MISSION), mission);
  EXPECT_FALSE(SkillIcon(strip, GM_EFFECT_SKILL_MISSION));
  for (uint32_t skill : {0u, (uint32_t)SKILLS, 0x1000000u, 0xFFFFFFFFu})
    AddBuff(AGENT, Buff(skill, 3));
  EXPECT_EQ(Codes(strip), (std::vector<int32_t>{CTL_EFFECT_MISSION}));

  const uint32_t skill = SkillOfType(3);
  g_fx.sources[AGENT] = {{skill, 0, 7, 50}, {skill, 0, 7, 51}, {skill, 0, 0x1000000, 52}};
  uint32_t upkeep = Strip(GM_EFFECT_STYLE_UPKEEP | GM_EFFECT_STYLE_FILL, {500, 52});
  EXPECT_EQ(Codes(upkeep), (std::vector<int32_t>{CTL_EFFECT_UPKEEP_FIRST + 7}));
  const CharCliBuffSource late = {skill, 0, 0xFFFFFFu, 53};
  const CharCliBuffSourceNotice notice = {AGENT, &late};
  Broadcast(UI_MSG_CHAR_BUFF_SOURCE_ADDED, &notice);
  EXPECT_EQ(Codes(upkeep), (std::vector<int32_t>{CTL_EFFECT_UPKEEP_FIRST + 7,
                                                 CTL_EFFECT_UPKEEP_FIRST + 0xFFFFFF}));
  // The source's removal takes its icon away.
  const CharCliBuffRemovedNotice removed = {AGENT, 7};
  Broadcast(UI_MSG_CHAR_BUFF_SOURCE_REMOVED, &removed);
  EXPECT_EQ(Codes(upkeep), (std::vector<int32_t>{CTL_EFFECT_UPKEEP_FIRST + 0xFFFFFF}));
}

// Morale below 100 shows the penalty picture and a negative percentage,
// above it the boost; back at 100 the icon goes. An agent never reported
// (0) has no morale icon.
TEST_F(GmEffectTest, MoraleShowsItsPercentage) {
  uint32_t strip = Strip(0, {500, 52});
  const uint32_t rec[2] = {AGENT, 0};
  const struct {
    uint32_t morale;
    int32_t picture;  // -1: no icon
    std::u16string text;
  } cases[] = {{90, 1, u"-10%"}, {115, 0, u"+15%"}, {100, -1, u""},
               {40, 1, u"-60%"}, {0, -1, u""},      {1100, 0, u"+1000%"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.morale);
    g_fx.morale[AGENT] = c.morale;
    Broadcast(GM_EFFECT_UI_MORALE, rec);
    const uint32_t icon = FrameGetChild(strip, CTL_EFFECT_MORALE);
    if (c.picture < 0) {
      EXPECT_FALSE(icon);
      continue;
    }
    ASSERT_TRUE(icon);
    EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(icon, 1)), c.picture);
    TArray<char16_t> text;
    CtlTextGetText(FrameGetChild(icon, 2), &text);
    EXPECT_EQ(std::u16string(text.Ptr(), text.Count() ? text.Count() - 1 : 0), c.text);
  }
}

// The counter shows while the character client has a value for the agent.
TEST_F(GmEffectTest, CounterComesAndGoes) {
  g_fx.counter[AGENT] = 4;
  uint32_t strip = Strip(0, {500, 52});
  const uint32_t icon = FrameGetChild(strip, CTL_EFFECT_COUNTER);
  ASSERT_TRUE(icon);
  Steps();
  TArray<char16_t> text;
  CtlTextGetText(FrameGetChild(icon, 2), &text);
  EXPECT_EQ(std::u16string(text.Ptr()), u"4");
  g_fx.counter[AGENT] = 0;
  const uint32_t rec[2] = {AGENT, 0};
  Broadcast(GM_EFFECT_UI_COUNTER, rec);
  EXPECT_FALSE(FrameGetChild(strip, CTL_EFFECT_COUNTER));
}

// A timed effect blinks from its duration less a fifth of it (at least 2 s,
// at most 4 s); once run out it stays dimmed until the buff goes.
TEST_F(GmEffectTest, TimedEffectsBlinkBeforeTheyEnd) {
  const uint32_t skill = SkillOfType(3);
  const struct {
    float duration, blink;
  } cases[] = {{10, 8}, {30, 26}, {5, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.duration);
    uint32_t strip = Strip(0, {500, 52});
    CharCliBuffTarget buff = Buff(skill, 1);
    buff.duration = c.duration;
    buff.startTime = g_fx.now;
    AddBuff(AGENT, buff);
    const uint32_t image = FrameGetChild(SkillIcon(strip, skill), 0);
    ASSERT_TRUE(image);
    Run((uint32_t)(c.blink * 1000) - 200);
    EXPECT_FLOAT_EQ(FrameGetOpacity(image), 1);
    Run(300);
    EXPECT_FLOAT_EQ(FrameGetOpacity(image), 0.25f);
    Run((uint32_t)((c.duration - c.blink) * 1000) + 400);
    EXPECT_FLOAT_EQ(FrameGetOpacity(image), 0.25f);
    EXPECT_TRUE(SkillIcon(strip, skill));
    Broadcast(UI_MSG_CHAR_BUFF_TARGET_REMOVED, (const void *)(uintptr_t)1);
    EXPECT_FALSE(SkillIcon(strip, skill));
    FrameDestroy(strip);
  }
  EXPECT_FLOAT_EQ(GmEffectBlinkLead(10), 2);
  EXPECT_FLOAT_EQ(GmEffectBlinkStep(10, 8), 0.25f);
  EXPECT_FLOAT_EQ(GmEffectBlinkStep(10, 9.9f), 0.0625f);
  EXPECT_FLOAT_EQ(GmEffectBlinkStep(30, 26), 0.333f);
}

// An extension shorter than the time left keeps the running countdown; a
// longer one starts it again. A buff added late counts from its start.
TEST_F(GmEffectTest, ExtensionsOnlyLengthen) {
  const uint32_t skill = SkillOfType(3);
  uint32_t strip = Strip(0, {500, 52});
  CharCliBuffTarget buff = Buff(skill, 1);
  buff.duration = 12;
  buff.startTime = g_fx.now - 2000;  // 10 s left: blinks at 8 s from now
  AddBuff(AGENT, buff);
  const uint32_t image = FrameGetChild(SkillIcon(strip, skill), 0);
  Run(1000);
  CharCliBuffExtendNotice shorter = {1, 10, 5};
  Broadcast(UI_MSG_CHAR_BUFF_TARGET_EXTENDED, &shorter);
  Run(6800);
  EXPECT_FLOAT_EQ(FrameGetOpacity(image), 1);
  Run(300);
  EXPECT_FLOAT_EQ(FrameGetOpacity(image), 0.25f);
  CharCliBuffExtendNotice longer = {1, 10, 20};
  Broadcast(UI_MSG_CHAR_BUFF_TARGET_EXTENDED, &longer);
  EXPECT_FLOAT_EQ(FrameGetOpacity(image), 1);
  Run(15800);
  EXPECT_FLOAT_EQ(FrameGetOpacity(image), 1);
  Run(300);
  EXPECT_FLOAT_EQ(FrameGetOpacity(image), 0.25f);
  // Unknown buff ids change nothing.
  CharCliBuffExtendNotice stranger = {9, 10, 60};
  Broadcast(UI_MSG_CHAR_BUFF_TARGET_EXTENDED, &stranger);
  EXPECT_FLOAT_EQ(FrameGetOpacity(image), 0.25f);
}

// Several buffs of one skill share its icon, which goes with the last; a
// strip rebuilt from the character client keeps every one of them.
TEST_F(GmEffectTest, OneIconForEveryBuffOfASkill) {
  const uint32_t skill = SkillOfType(3);
  g_fx.targets[AGENT] = {Buff(skill, 1, 60, 5), Buff(skill, 2, 61, 12)};
  uint32_t strip = Strip(0, {500, 52});
  const uint32_t icon = SkillIcon(strip, skill);
  ASSERT_TRUE(icon);
  AddBuff(AGENT, Buff(skill, 3, 62, 8));
  EXPECT_EQ(SkillIcon(strip, skill), icon);
  for (uint32_t buffId : {2u, 1u}) {
    Broadcast(UI_MSG_CHAR_BUFF_TARGET_REMOVED, (const void *)(uintptr_t)buffId);
    EXPECT_EQ(SkillIcon(strip, skill), icon) << buffId;
  }
  Broadcast(UI_MSG_CHAR_BUFF_TARGET_REMOVED, (const void *)(uintptr_t)3);
  EXPECT_FALSE(SkillIcon(strip, skill));
  // A new agent rebuilds the strip; agent 0 empties it.
  g_fx.targets[AGENT + 1] = {Buff(skill, 4)};
  FrameSendMessage(strip, GM_EFFECT_MSG_SET_AGENT, (void *)(uintptr_t)(AGENT + 1), nullptr);
  EXPECT_TRUE(SkillIcon(strip, skill));
  FrameSendMessage(strip, GM_EFFECT_MSG_SET_AGENT, nullptr, nullptr);
  EXPECT_TRUE(Codes(strip).empty());
}

// A click selects the newest caster still there; with the call-target key
// the effect is called out. Upkeep: a click targets the bearer, a double
// click ends the enchantment.
TEST_F(GmEffectTest, ClicksSelectCastersAndCallOut) {
  const uint32_t skill = SkillOfType(3);
  g_fx.targets[AGENT] = {Buff(skill, 1, 60, 5), Buff(skill, 2, 61, 12),
                         Buff(GM_EFFECT_SKILL_CALL_TARGET, 3, 0, 1)};
  g_fx.valid = {60};
  uint32_t strip = Strip(0, {500, 52});
  const uint32_t icon = SkillIcon(strip, skill);
  ASSERT_TRUE(icon);
  Click(icon);
  Click(icon, 0, true);
  Click(icon, 2);  // the right button does nothing
  ASSERT_EQ(g_fx.selected.size(), 2u);
  EXPECT_EQ(g_fx.selected[0].agent, 60u);
  EXPECT_EQ(g_fx.selected[0].selectFlags, 6u);
  EXPECT_EQ(g_fx.selected[1].selectFlags, 7u);
  EXPECT_TRUE(g_fx.calls.empty());
  g_fx.callKey = true;
  Click(icon);
  Click(SkillIcon(strip, GM_EFFECT_SKILL_CALL_TARGET));
  EXPECT_EQ(g_fx.calls, (std::vector<std::string>{Call("drop on", AGENT, skill),
                                                  Call("call", 8, AGENT)}));

  g_fx.calls.clear();
  g_fx.sources[AGENT] = {{skill, 0, 7, 70}};
  g_fx.valid = {70};
  FrameDestroy(strip);
  uint32_t upkeep = Strip(GM_EFFECT_STYLE_UPKEEP, {500, 52});
  const uint32_t enchantment = FrameGetChild(upkeep, CTL_EFFECT_UPKEEP_FIRST + 7);
  ASSERT_TRUE(enchantment);
  Click(enchantment);
  Click(enchantment, 0, true);
  EXPECT_EQ(g_fx.calls, (std::vector<std::string>{Call("target", 70, 0), Call("drop", AGENT, 7),
                                                  Call("cancel", 7, 0)}));
}

// The mission's state by the map's record: open in maps of kinds 5 and 6;
// type 0 complete by both mission bit sets, the medal types by the
// mission state; other types are logged and have none.
TEST_F(GmEffectTest, MissionStateByMapType) {
  constexpr uint32_t MAP = 12;
  g_bitsA.BitSet(MAP);
  const struct {
    uint32_t kind, type;
    bool bitB;
    uint32_t stateAlt;
    bool open, medals, complete;
  } cases[] = {
      {4, 0, true, 3, false, false, false},  {5, 0, false, 3, true, false, false},
      {5, 0, true, 0, true, false, true},    {6, 2, true, 2, true, true, false},
      {6, 4, false, 3, true, true, true},    {5, 5, false, 3, true, true, true},
      {5, 6, false, 1, true, true, false},   {5, 3, true, 3, false, false, false},
      {6, 1, true, 3, false, false, false},
  };
  g_fx.map = MAP;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.type));
    g_fx.record.words[3] = c.kind;
    g_fx.record.words[1] = c.type;
    g_fx.stateAlt = c.stateAlt;
    g_bitsB.Clear();
    if (c.bitB)
      g_bitsB.BitSet(MAP);
    bool open = true, medals = true, complete = true;
    GmEffectGetMissionState(&open, &medals, &complete);
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(medals, c.medals);
    EXPECT_EQ(complete, c.complete);
  }
}

// The mission icon: the open or settled picture, the count B while A runs,
// and the bar of B out of A + B.
TEST_F(GmEffectTest, MissionIconShowsTheCounters) {
  g_fx.map = 12;
  g_fx.record.words[3] = 5;
  g_fx.record.words[1] = 2;
  g_fx.record.words[4] = 0x10000000;
  uint32_t strip = Strip(0, {500, 52});
  AddBuff(AGENT, Buff(GM_EFFECT_SKILL_MISSION, 1));
  const uint32_t icon = FrameGetChild(strip, CTL_EFFECT_MISSION);
  ASSERT_TRUE(icon);
  const uint32_t picture = FrameGetChild(icon, 1), bar = FrameGetChild(icon, 2),
                 count = FrameGetChild(icon, 3);
  EXPECT_EQ(CtlImageListGetIndex(picture), 0);
  EXPECT_FALSE(FrameIsShown(bar));
  EXPECT_FALSE(FrameIsShown(count));
  g_fx.a = 2;
  g_fx.b = 1;
  const uint32_t counters[2] = {2, 1};
  Broadcast(GM_EFFECT_UI_MISSION_COUNTERS, counters);
  Steps();
  EXPECT_TRUE(FrameIsShown(bar));
  EXPECT_EQ(CtlProgressGetMax(bar), 3u);
  EXPECT_EQ(CtlProgressGetValue(bar), 1u);
  TArray<char16_t> text;
  CtlTextGetText(count, &text);
  EXPECT_EQ(std::u16string(text.Ptr()), u"1");
  // Counting is over and the medals are won: settled.
  g_fx.a = 0;
  g_fx.stateAlt = 3;
  Broadcast(GM_EFFECT_UI_MISSION_NOTICE, nullptr);
  EXPECT_EQ(CtlImageListGetIndex(picture), 1);
  EXPECT_FALSE(FrameIsShown(count));
}

// New and moved icons pop in through the floater: the icon hides while
// it plays and shows again when it ends. Compact strips pop in smaller.
TEST_F(GmEffectTest, IconsPopInThroughTheFloater) {
  UiArtGenLoad(&m_files, "gmskeffectgen", m_scratch.Native("fx"));
  static GmEffectServices withFloater = FX_FAKES;
  withFloater.floaterProc = FakeFloaterProc;
  GmEffectSetServices(&withFloater);
  const uint32_t skill = SkillOfType(3), early = SkillOfType(4);
  g_fx.morale[AGENT] = 120;
  uint32_t strip = Strip(0, {500, 52});
  const uint32_t morale = FrameGetChild(strip, CTL_EFFECT_MORALE);
  ASSERT_TRUE(morale);
  AddBuff(AGENT, Buff(skill, 1));
  const uint32_t icon = SkillIcon(strip, skill);
  ASSERT_TRUE(icon);
  const uint32_t floater = FrameGetChild(icon, 1);
  ASSERT_TRUE(floater);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(icon, 0)));
  FrameNotifyParent(floater, GM_EFFECT_FLOATER_NOTIFY_DONE, nullptr, nullptr);
  EXPECT_FALSE(FrameIsValid(floater));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(icon, 0)));
  // A second buff of the skill moves nothing: no new pop-in. An icon of an
  // earlier group does not move this one either.
  const size_t before = g_fx.floaters.size();
  AddBuff(AGENT, Buff(skill, 2));
  EXPECT_EQ(g_fx.floaters.size(), before);
  AddBuff(AGENT, Buff(early, 3));
  EXPECT_EQ(g_fx.floaters.size(), before + 1);
  const int32_t first = CTL_EFFECT_SKILL_FIRST;
  EXPECT_EQ(g_fx.floaters.front(), std::to_string(CTL_EFFECT_MORALE) + " 4.000000 model");
  EXPECT_EQ(g_fx.floaters[1], std::to_string(first + (int32_t)skill) + " 4.000000 model");

  g_fx.floaters.clear();
  uint32_t compact = Strip(GM_EFFECT_STYLE_COMPACT, {500, 52}, AGENT);
  ASSERT_TRUE(FrameGetChild(compact, CTL_EFFECT_MORALE));
  EXPECT_EQ(g_fx.floaters, (std::vector<std::string>{std::to_string(CTL_EFFECT_MORALE) +
                                                     " 1.600000 model"}));
  GmEffectSetServices(&FX_FAKES);
}

// Tooltips show while flag preference 51 is clear.
TEST_F(GmEffectTest, TooltipsFollowTheirPreference) {
  g_fx.morale[AGENT] = 80;
  uint32_t strip = Strip(0, {500, 52});
  AddBuff(AGENT, Buff(SkillOfType(3), 1));
  const uint32_t morale = FrameGetChild(strip, CTL_EFFECT_MORALE);
  const uint32_t skill = SkillIcon(strip, SkillOfType(3));
  EXPECT_TRUE(FrameHasTooltip(morale));
  EXPECT_TRUE(FrameHasTooltip(skill));
  uint32_t flag[2] = {GM_EFFECT_PREF_NO_TIPS, 1};
  g_fx.noTips = 1;
  Broadcast(GM_EFFECT_UI_PREF_FLAG, flag);
  EXPECT_FALSE(FrameHasTooltip(morale));
  EXPECT_FALSE(FrameHasTooltip(skill));
  g_fx.noTips = 0;
  flag[1] = 0;
  Broadcast(GM_EFFECT_UI_PREF_FLAG, flag);
  EXPECT_TRUE(FrameHasTooltip(morale));
  EXPECT_TRUE(FrameHasTooltip(skill));
}

}  // namespace
