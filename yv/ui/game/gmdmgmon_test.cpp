#include "yv/ui/game/gmdmgmon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"

namespace {

struct DmgFakes {
  bool observer = false;
  bool dead = false;
  std::vector<uint32_t> recent;
};
DmgFakes g_dmg;

const GmDmgMonitorServices DMG_FAKES = {
    [] { return g_dmg.observer; },
    [] { return g_dmg.dead; },
    [](uint32_t skill) { g_dmg.recent.push_back(skill); },
};

class GmDmgMonitorTest : public GmCtlCardTest {
protected:
  void SetUp() override {
    GmCtlCardTest::SetUp();
    g_dmg = {};
    m_old = GmDmgMonitorSetServices(&DMG_FAKES);
    for (uint32_t *skill : {&m_a, &m_b, &m_c})
      *skill = GmCtlCardFindSkill([this](const ConstSkill &s) {
        return s.id != m_a && s.id != m_b && s.id != m_c;
      });
    m_monitor = FrameCreate(m_listener, 0, 14, GmDmgMonitorProc, nullptr, nullptr);
    m_row = FrameGetFontHeight(m_monitor) / 2 + 32;
    // Two and a half rows.
    FrameSetRect(m_monitor, {100, 100}, {300, 2.5f * m_row});
    Steps();
  }
  void TearDown() override {
    FrameDestroy(m_monitor);
    GmDmgMonitorSetServices(m_old);
    GmCtlCardTest::TearDown();
  }
  static void Hit(uint32_t skill, uint32_t amount) {
    GmDamage damage = {amount, skill};
    FrameBroadcastMessage(GM_MSG_DAMAGE, &damage, nullptr);
  }
  std::vector<uint32_t> Entries() const {
    std::vector<uint32_t> out;
    const uint32_t list = FrameGetChild(m_monitor, GM_DMG_CHILD_LIST);
    for (uint32_t e = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); e;
         e = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, e))
      out.push_back(e);
    return out;
  }
  static GmDamage Of(uint32_t entry) {
    GmDamage d = {};
    FrameSendMessage(entry, GM_DMG_ENTRY_MSG_GET, nullptr, &d);
    return d;
  }
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 50) {
      m_table.Update(50);
      m_rig->Step(50);
      PropContextSet(s_eventProps);
    }
  }

  const GmDmgMonitorServices *m_old = nullptr;
  uint32_t m_monitor = 0;
  float m_row = 0;
  uint32_t m_a = 0, m_b = 0, m_c = 0;
};

// Hits of one skill add up in one entry whose counter shows the hits;
// damage without a skill is left out.
TEST_F(GmDmgMonitorTest, HitsOfOneSkillShareAnEntry) {
  Hit(0, 50);
  EXPECT_TRUE(Entries().empty());
  for (uint32_t amount : {10u, 20u, 30u}) {
    Hit(m_a, amount);
    Run(1000);
  }
  const std::vector<uint32_t> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Of(entries[0]).amount, 60u);
  EXPECT_EQ(Of(entries[0]).skill, m_a);
  const uint32_t counter = FrameGetChild(entries[0], GM_DMG_ENTRY_CHILD_COUNTER);
  EXPECT_TRUE(FrameIsShown(counter));
  TArray<char16_t> coded;
  CtlTextGetCodedText(counter, &coded);
  EXPECT_EQ(std::u16string(coded.Ptr()),
            std::u16string(TextEncodeIdArgs(GM_DMG_TEXT_COUNTER, TEXT_PARAM_NUM_FIRST, 3u, 0u)));
  EXPECT_EQ(g_dmg.recent, (std::vector<uint32_t>{m_a, m_a, m_a}));
  // Each hit restarted the fade: 3 s after the first, the entry is whole.
  EXPECT_EQ(FrameGetOpacity(entries[0]), 1);
  // Skills beyond the table are the server's fault and left out.
  Hit(SKILLS, 5);
  EXPECT_EQ(Entries().size(), 1u);
}

// Two and a half rows hold two entries; a third skill takes the older one,
// or one that has faded.
TEST_F(GmDmgMonitorTest, ThirdSkillTakesTheOlderOrAFadedEntry) {
  Hit(m_a, 1);
  Run(500);
  Hit(m_b, 2);
  Run(100);
  std::vector<uint32_t> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  Hit(m_c, 3);
  ASSERT_EQ(Entries(), entries);
  EXPECT_EQ(Of(entries[0]).skill, m_c);
  EXPECT_EQ(Of(entries[0]).amount, 3u);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(entries[0], GM_DMG_ENTRY_CHILD_COUNTER)));
  EXPECT_EQ(Of(entries[1]).skill, m_b);
  // Both fade and are free; the next skill takes the first free one.
  Run(6000);
  EXPECT_EQ(Of(entries[0]).skill, 0u);
  EXPECT_EQ(Of(entries[1]).skill, 0u);
  Hit(m_a, 4);
  EXPECT_EQ(Of(entries[0]).skill, m_a);
  Run(100);
  EXPECT_EQ(FrameGetOpacity(entries[0]), 1);
  // A monitor less than a row high shows nothing.
  FrameSetRect(m_monitor, {100, 100}, {300, m_row / 2});
  Run(100);
  EXPECT_LE(Entries().size(), 1u);
}

// Entries keep their opacity while the character is dead, unless the
// player observes.
TEST_F(GmDmgMonitorTest, NoFadeWhileDead) {
  const struct {
    bool dead, observer, fades;
  } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.dead) + " " + std::to_string(c.observer));
    g_dmg.dead = c.dead;
    g_dmg.observer = c.observer;
    Hit(m_a, 1);
    Run(6000);
    const uint32_t entry = Entries().at(0);
    EXPECT_EQ(FrameGetOpacity(entry) < 0.05f, c.fades);
    EXPECT_EQ(Of(entry).skill == 0, c.fades);
  }
}

// While the pointer rests on an entry's icon the entry stays.
TEST_F(GmDmgMonitorTest, NoFadeUnderThePointer) {
  Hit(m_a, 1);
  Run(200);
  const uint32_t icon = FrameGetChild(Entries().at(0), GM_DMG_ENTRY_CHILD_ICON);
  FramePoint size = {}, at = {}, root = {};
  FrameGetPlacement(icon, nullptr, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 32);
  FrameConvertPoint(&at, icon, {size.x / 2, size.y / 2}, 0);
  FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
  const WinPoint p = m_rig->UiToPixel(at.x / root.x, at.y / root.y);
  m_rig->MouseMove(p.x, p.y);
  Run(6000);
  EXPECT_TRUE(FrameIsMouseOver(icon));
  EXPECT_EQ(FrameGetOpacity(Entries().at(0)), 1);
  m_rig->MouseMove(2, 2);
  Run(1000);
  EXPECT_LT(FrameGetOpacity(Entries().at(0)), 0.05f);
}

}  // namespace
