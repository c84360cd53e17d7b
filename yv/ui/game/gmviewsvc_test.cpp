// The game view's own entries: the heroes it reads from the hero table and
// the chat notices it puts on the comm client.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccskill.h"
#include "yv/comm/commcli.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/game/gmview.h"

namespace {

const uint32_t VALUES[CHAR_HERO_VALUES] = {};
const uint32_t EQUIPMENT[CHAR_HERO_LOOK_SLOTS] = {};
const uint32_t DYES[CHAR_HERO_LOOK_SLOTS] = {};

std::vector<std::pair<uint32_t, std::u16string>> *s_lines;

class GmViewSvcTest : public testing::Test {
protected:
  void SetUp() override {
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    s_lines = &m_lines;
    CommCliServices comm = *CommCliDefaultServices();
    comm.broadcast = [](uint32_t message, const void *payload) {
      if (message != UI_MSG_COMM_CODED_TEXT)
        return;
      const auto *line = static_cast<const CommCliCodedText *>(payload);
      s_lines->push_back({line->commType, line->text});
    };
    m_comm = comm;
    CommCliSetServices(&m_comm);
  }
  void TearDown() override {
    CommCliSetServices(nullptr);
    s_lines = nullptr;
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }

  const GmViewServices &svc = *GmViewDefaultServices();
  PropContext *m_context = nullptr;
  CommCliServices m_comm = {};
  std::vector<std::pair<uint32_t, std::u16string>> m_lines;
};

TEST_F(GmViewSvcTest, HeroesAreTheActivatedHeroesOfTheTable) {
  // Hero 16 wears the player's look and so has a name of its own; hero 3
  // has a full bar and points spent beyond what it has.
  HeroDataAdd(16, 20, VALUES, false, 1, EQUIPMENT, DYES, u"Mira");
  HeroDataAdd(3, 20, VALUES, false, 0, EQUIPMENT, DYES, nullptr);
  HeroDataAdd(4, 20, VALUES, false, 0, EQUIPMENT, DYES, nullptr);  // never activated
  HeroActivate(16, 200, 70, 1);
  HeroActivate(3, 100, 71, 1);
  CharCliAttribCreate(200, 30, 50);
  CharCliAttribCreate(100, -2, 40);
  const uint32_t skills[CHAR_SKILL_HOTKEYS] = {0, 0, 0, 0, 0, 0, 0, 312};
  const uint32_t copies[CHAR_SKILL_HOTKEYS] = {};
  SkillBarServerLoad(100, CHAR_SKILL_HOTKEYS, skills, copies, true);
  SkillBarServerLoad(200, 0, nullptr, nullptr, true);

  ASSERT_EQ(svc.heroCount(), 2u);
  GmViewHero heroes[2] = {};
  ASSERT_TRUE(svc.heroGet(0, &heroes[0]));
  ASSERT_TRUE(svc.heroGet(1, &heroes[1]));
  GmViewHero past = {};
  EXPECT_FALSE(svc.heroGet(2, &past));

  // By agent, as the table keeps them.
  EXPECT_EQ(heroes[0].agent, 100u);
  EXPECT_EQ(heroes[0].kind, 3u);
  EXPECT_EQ(heroes[0].unspentPoints, 0u);  // an overspent count is none left
  EXPECT_EQ(heroes[0].totalPoints, 40u);
  EXPECT_FALSE(heroes[0].skillBarEmpty);  // one skill in the last slot is enough
  EXPECT_TRUE(heroes[0].weaponEquipped);  // no character known yet: not called unarmed
  EXPECT_NE(heroes[0].name, nullptr);

  EXPECT_EQ(heroes[1].agent, 200u);
  EXPECT_EQ(heroes[1].kind, 16u);
  EXPECT_EQ(heroes[1].unspentPoints, 30u);
  EXPECT_EQ(heroes[1].totalPoints, 50u);
  EXPECT_TRUE(heroes[1].skillBarEmpty);
  EXPECT_EQ(std::u16string(heroes[1].name), u"Mira");

  // Deactivated, a hero is no longer one of them.
  HeroDeactivate(100);
  ASSERT_EQ(svc.heroCount(), 1u);
  ASSERT_TRUE(svc.heroGet(0, &heroes[0]));
  EXPECT_EQ(heroes[0].agent, 200u);
}

TEST_F(GmViewSvcTest, ChatNoticesCarryNameCountAndKey) {
  // An unbound command is named by its own key.
  const std::u16string key143 = ConstKeyGetName(143);
  TArray<char16_t> quoted;
  const std::u16string plain = TextEscapeMarkup(&quoted, u"<b>Mira</b>");
  const std::u16string coded = TextEncodeId(900);
  struct Case {
    const char *what;
    const char16_t *name;
    uint32_t argTextId, count, command;
    std::u16string expected;
  };
  const Case cases[] = {
      {"player's name: a literal that keeps its markup, then count and key", u"<b>Mira</b>",
       56362, 12, 143,
       TextEncodeIdArgs(1643, TEXT_PARAM_LITERAL_FIRST, plain.c_str(), TEXT_PARAM_CODED_FIRST,
                        TextEncodeIdArgs(56362, TEXT_PARAM_NUM_FIRST, 12u, TEXT_PARAM_CODED_FIRST,
                                         key143.c_str(), 0u),
                        0u)},
      {"coded name goes in as coded text", coded.c_str(), 56362, 12, 143,
       TextEncodeIdArgs(1643, TEXT_PARAM_CODED_FIRST, coded.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                        TextEncodeIdArgs(56362, TEXT_PARAM_NUM_FIRST, 12u, TEXT_PARAM_CODED_FIRST,
                                         key143.c_str(), 0u),
                        0u)},
      {"key alone", nullptr, 0, 0, 143,
       TextEncodeIdArgs(1643, TEXT_PARAM_CODED_FIRST, key143.c_str(), 0u)},
      {"argument text alone", nullptr, 82779, 0, 0,
       TextEncodeIdArgs(1643, TEXT_PARAM_CODED_FIRST, TextEncodeId(82779), 0u)},
      {"bare text", nullptr, 0, 0, 0, TextEncodeId(1643)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_lines.clear();
    svc.chatNotice(11, 1643, c.name, c.argTextId, c.count, c.command);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(m_lines[0].first, 11u);
    EXPECT_EQ(m_lines[0].second, c.expected);
  }
}

}  // namespace
