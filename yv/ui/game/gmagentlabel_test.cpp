/*
 * Checks the info text builder alone, then whole labels made with GmAgentLabelProc. The label asks
 * a fake service table that reads s_agents, and short texts set in the fixture make the result
 * readable, such as "B20". Tests send control messages or broadcasts and read the lines back with
 * Shown, which first runs the text table and the frames so that the text can arrive. The fakes
 * must be in place before a label is given an agent.
 */
#include "yv/ui/game/gmagentlabel.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlml.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// The agent ids run on from 40 to 42 because Find uses them as indexes. PLAYER is a player id, a
// separate number range that playerAgent maps to 42.
constexpr uint32_t MONSTER = 40, HERO = 41, PLAYER = 7, PLAYER_AGENT = 42;

struct Agent {
  uint32_t type, level, primary, secondary;
  const char16_t *name;
};
// Global because the fakes are lambdas without captures. SetUp fills it again for each test.
Agent s_agents[3];

Agent *Find(uint32_t agent) {
  // Agent 41 gives s_agents[41 - 40], the hero; ids outside 40 to 42 give null.
  return agent >= MONSTER && agent <= PLAYER_AGENT ? &s_agents[agent - MONSTER] : nullptr;
}

GmAgentLabelServices Fake() {
  // Null installs the real table and returns the one before, which the next call puts back. In
  // SetUp the real one is already in force, so the fake starts from that. The gadget and item
  // entries stay real, but agents of type 219 do not reach them.
  GmAgentLabelServices s = GmAgentLabelSetServices(nullptr);
  GmAgentLabelSetServices(&s);
  s.viewType = [](uint32_t agent) { return Find(agent) ? Find(agent)->type : 0u; };
  s.level = [](uint32_t agent) { return Find(agent) ? Find(agent)->level : 0u; };
  s.professions = [](uint32_t agent, uint32_t *p, uint32_t *q) {
    *p = Find(agent) ? Find(agent)->primary : 0;
    *q = Find(agent) ? Find(agent)->secondary : 0;
  };
  s.playerAgent = [](uint32_t player) { return player == PLAYER ? PLAYER_AGENT : 0u; };
  s.playerName = [](uint32_t) -> const char16_t * { return u"Player Name"; };
  s.agentName = [](uint32_t agent) { return Find(agent) ? Find(agent)->name : nullptr; };
  // Text ids from 1000 up, which SetUp fills with letters.
  s.abbreviation = [](uint32_t profession) { return 1000 + profession; };
  return s;
}

// Encoded texts are scratch, so they are copied before the next one is made; null becomes an empty
// string.
std::u16string Copy(const char16_t *coded) {
  return coded ? std::u16string(coded) : std::u16string();
}

class GmAgentLabelTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the text module's context
    // Saves the table in force and leaves the real one, which Fake builds on.
    m_saved = GmAgentLabelSetServices(nullptr);
    const GmAgentLabelServices fake = Fake();
    GmAgentLabelSetServices(&fake);
    // In field order: type, level, primary, secondary, name.
    s_agents[0] = {219, 12, 0, 0, u"Grawl"};
    s_agents[1] = {219, 20, 1, 0, u"Hero"};
    s_agents[2] = {219, 15, 2, 3, u"Own"};
    const uint32_t lang = m_table.Language();
    m_table.Set(lang, 1, u"");
    m_table.Set(lang, 8, u"%str1%");
    m_table.Set(lang, AGENT_TEXT_LEVEL, u"L%num1%");
    m_table.Set(lang, AGENT_TEXT_PRIMARY, u"%str1%%num1%");
    m_table.Set(lang, AGENT_TEXT_BOTH, u"%str1%/%str2%%num1%");
    // Professions 0 to 3 read A to D, so profession 2 shows as C.
    for (uint32_t p = 0; p < 4; ++p)
      m_table.Set(lang, 1000 + p, std::u16string(1, (char16_t)(u'A' + p)));
  }
  void TearDown() override {
    // Frames go first, while the fakes are still installed; the saved table returns after that.
    UiCtlTest::TearDown();
    GmAgentLabelSetServices(&m_saved);
  }
  uint32_t Label(uint32_t style) {
    uint32_t label = FrameCreate(m_parent, style, 3, GmAgentLabelProc, nullptr, nullptr);
    FrameSetRect(label, {10, 10}, {300, 20});
    return label;
  }
  std::u16string Shown(uint32_t label, int32_t code) {
    // A new text does not show at once: it has to be decoded and then taken up by the control, so
    // a few passes run before reading.
    for (int i = 0; i < 3; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    TArray<char16_t> text;
    CtlTextMlGetText(FrameGetChild(label, code), &text);
    return text.Ptr() ? std::u16string(text.Ptr()) : std::u16string();  // to the terminator
  }
  GmAgentLabelServices m_saved = {};
};

// The info text by what is known: both professions, one, or none, each with
// or without a level.
TEST_F(GmAgentLabelTest, InfoTextByProfessionsAndLevel) {
  // The arguments are written as plain numbers, not with the label's constants, so a changed text
  // or parameter id makes the test fail.
  const struct {
    uint32_t level, primary, secondary;
    std::u16string want;
  } cases[] = {
      {20, 0, 0, Copy(TextEncodeIdArgs(705, 1u, 20u, 0u))},
      {AGENT_LEVEL_NONE, 0, 0, Copy(TextEncodeId(1))},
      {7, 2, 0, Copy(TextEncodeIdArgs(825, 10u, Copy(TextEncodeId(1002)).c_str(), 1u, 7u, 0u))},
      {AGENT_LEVEL_NONE, 2, 0, Copy(TextEncodeIdArgs(825, 10u, Copy(TextEncodeId(1002)).c_str(), 0u))},
      {3, 1, 3,
       Copy(TextEncodeIdArgs(826, 10u, Copy(TextEncodeId(1001)).c_str(), 11u,
                             Copy(TextEncodeId(1003)).c_str(), 1u, 3u, 0u))},
      // Professions past the table, as a server may send them, show as none.
      {20, 11, 0, Copy(TextEncodeIdArgs(705, 1u, 20u, 0u))},
      {3, 1, 200,
       Copy(TextEncodeIdArgs(825, 10u, Copy(TextEncodeId(1001)).c_str(), 1u, 3u, 0u))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.primary << " " << c.secondary);
    EXPECT_EQ(Copy(GmAgentInfoText(c.level, c.primary, c.secondary)), c.want);
  }
}

// What each label shows: a monster without level shows its name and an
// empty info line; a player's label names the player.
TEST_F(GmAgentLabelTest, LinesShowNameAndProfessions) {
  uint32_t monster = Label(AGENT_LABEL_STYLE_NO_LEVEL);
  // The id travels in the pointer itself; nothing is read through it.
  FrameSendMessage(monster, AGENT_LABEL_MSG_SET_AGENT, (void *)(uintptr_t)MONSTER, nullptr);
  EXPECT_EQ(Shown(monster, AGENT_LABEL_CHILD_NAME), u"Grawl");
  EXPECT_EQ(Shown(monster, AGENT_LABEL_CHILD_INFO), u"");

  uint32_t hero = Label(0);
  FrameSendMessage(hero, AGENT_LABEL_MSG_SET_AGENT, (void *)(uintptr_t)HERO, nullptr);
  // Profession 1 is B and the level is 20, joined by AGENT_TEXT_PRIMARY.
  EXPECT_EQ(Shown(hero, AGENT_LABEL_CHILD_INFO), u"B20");

  uint32_t player = Label(0);
  FrameSendMessage(player, AGENT_LABEL_MSG_SET_PLAYER, (void *)(uintptr_t)PLAYER, nullptr);
  EXPECT_EQ(Shown(player, AGENT_LABEL_CHILD_NAME), u"Player Name");
  // The info comes from agent 42, found through the player: professions 2 and 3 give C/D, and the
  // level is 15.
  EXPECT_EQ(Shown(player, AGENT_LABEL_CHILD_INFO), u"C/D15");

  // Without the name line only the info shows.
  uint32_t bare = Label(AGENT_LABEL_STYLE_NO_NAME);
  EXPECT_FALSE(FrameGetChild(bare, AGENT_LABEL_CHILD_NAME));
  EXPECT_TRUE(FrameGetChild(bare, AGENT_LABEL_CHILD_INFO));
}

// A frozen label ignores the broadcasts until it is unfrozen, and then
// catches up.
TEST_F(GmAgentLabelTest, FrozenLabelIgnoresUpdates) {
  uint32_t label = Label(0);
  FrameSendMessage(label, AGENT_LABEL_MSG_SET_AGENT, (void *)(uintptr_t)HERO, nullptr);
  EXPECT_EQ(Shown(label, AGENT_LABEL_CHILD_INFO), u"B20");
  // A null param freezes the label.
  FrameSendMessage(label, AGENT_LABEL_MSG_SET_UPDATE, nullptr, nullptr);
  s_agents[1].level = 21;
  const uint32_t levelUp[2] = {HERO, 21};
  // The number of UI_MSG_LEVEL, which is private to the label's source.
  FrameBroadcastMessage(0x10000014, (void *)levelUp, nullptr);
  EXPECT_EQ(Shown(label, AGENT_LABEL_CHILD_INFO), u"B20");
  FrameSendMessage(label, AGENT_LABEL_MSG_SET_UPDATE, (void *)1, nullptr);
  // No second broadcast is sent: unfreezing alone must fetch the new level.
  EXPECT_EQ(Shown(label, AGENT_LABEL_CHILD_INFO), u"B21");
  // Another agent's level leaves it alone.
  s_agents[1].level = 22;
  // The hero's level is already 22 here, so a label that wrongly refreshed would show B22.
  const uint32_t other[2] = {MONSTER, 13};
  FrameBroadcastMessage(0x10000014, (void *)other, nullptr);
  EXPECT_EQ(Shown(label, AGENT_LABEL_CHILD_INFO), u"B21");
}

}  // namespace
