/*
 * Runs the attribute tooltip and the stat display on made-up character and mission data and
 * compares the texts they produce. The functions in FAKES read g_fakes, which SetUp resets and a
 * test alters before it creates a frame or sends a broadcast. Short text templates show each
 * argument in order, so a swapped or wrong number is visible in the decoded string. The fakes go
 * in before a test creates a frame, and the former services come back before the base fixture is
 * torn down.
 */
#include "yv/ui/game/gmcharstat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uiplace.h"

namespace {

constexpr uint32_t AGENT = 12, ATTRIB = 5;

struct Fakes {
  // The attribute's id, a base and a current rank of 8, a cost of 2 for lowering and of 3 for
  // raising. The different costs show which one a text used.
  CharCliAttrib attrib = {ATTRIB, 8, 8, 2, 3};
  int32_t avail = 0;
  uint32_t map = 0;
  bool mapless = false;
  // Read with operator[], so a stat that a test has not set counts as 0.
  std::map<uint32_t, uint32_t> stats;
};
Fakes g_fakes;

const GmCharStatServices FAKES = {
    [](uint32_t agent, uint32_t attrib) -> const CharCliAttrib * {
      // Other agents and attributes get null, the answer for an attribute the client does not
      // know.
      return agent == AGENT && attrib == ATTRIB ? &g_fakes.attrib : nullptr;
    },
    [](uint32_t) { return g_fakes.avail; },
    [](uint32_t stat) { return g_fakes.stats[stat]; },
    [] { return g_fakes.map; },
    [] { return g_fakes.mapless; },
};

class GmCharStatTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_fakes = {};
    m_old = GmCharStatSetServices(&FAKES);
    // Id 2 is the line break, shown as a bar so that the expected strings can spell out breaks:
    // two bars are the blank line between blocks.
    for (auto [id, text] : std::initializer_list<std::pair<uint32_t, std::u16string>>{
             {1, u""},
             {2, u"|"},
             {3, u"?"},
             {707, u"same %num1% %num2% %str1%"},
             {708, u"changed %num1% %num2% %str1%"},
             {709, u"lower %num1% %num2% %num3% %str1%"},
             {710, u" in a map"},
             {711, u"raise %num1% %num2% %num3% %str1%"},
             {712, u" short %str1% %num1%"},
             {ConstAttribGetName(ATTRIB), u"Might"},
             {ConstAttribGetDescription(ATTRIB), u"Hits hard"},
             {773, u"%num1% of %num2%"}})
      m_table.Set(0, id, text);
  }
  void TearDown() override {
    GmCharStatSetServices(m_old);
    UiCtlTest::TearDown();
  }
  std::u16string Shown(uint32_t text) {
    // Several rounds of table update and step give a text time to decode, including the attribute
    // name nested inside a template.
    for (int i = 0; i < 4; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    TArray<char16_t> decoded;
    CtlTextMlGetText(text, &decoded);
    return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
  }
  uint32_t Tip(uint32_t styles) {
    // A local is enough, because the tooltip copies both fields while it is being created.
    const GmTipCharAttribCreate create = {AGENT, ATTRIB};
    return FrameCreate(m_parent, styles, 4, GmTipCharAttribProc, (void *)&create, nullptr);
  }

  const GmCharStatServices *m_old = nullptr;
};

TEST_F(GmCharStatTest, AttributeTooltipBlocks) {
  const uint32_t RANK = GM_TIP_ATTRIB_STYLE_RANK, LOWER = GM_TIP_ATTRIB_STYLE_LOWER,
                 RAISE = GM_TIP_ATTRIB_STYLE_RAISE;
  const struct {
    uint32_t styles;
    int32_t base, current, avail;
    uint32_t map;
    bool mapless;
    const char16_t *want;
  } cases[] = {
      {RANK, 8, 10, 0, 0, false, u"changed 8 10 Might"},
      {RANK, 8, 8, 0, 0, false, u"same 8 8 Might"},
      {RANK, 8, -2, 0, 0, false, u"changed 8 0 Might"},
      {RAISE, 8, 8, 1, 0, false, u"raise 3 8 9 Might short Might 2"},
      {RAISE, 8, 8, 3, 0, false, u"raise 3 8 9 Might"},
      {LOWER, 8, 8, 0, 0, false, u"lower 2 8 7 Might"},  // an outpost
      {LOWER, 8, 8, 0, 30, false, u"lower 2 8 7 Might in a map"},
      {LOWER, 8, 8, 0, 30, true, u"lower 2 8 7 Might"},
      {RANK | LOWER | RAISE, 8, 8, 5, 0, false,
       u"same 8 8 Might||lower 2 8 7 Might||raise 3 8 9 Might"},
      {0, 8, 8, 0, 0, false, u"Might|Hits hard"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.styles << std::dec << " base " << c.base
                                    << " current " << c.current);
    g_fakes.attrib.baseValue = c.base;
    g_fakes.attrib.value = c.current;
    g_fakes.avail = c.avail;
    g_fakes.map = c.map;
    g_fakes.mapless = c.mapless;
    const uint32_t tip = Tip(c.styles);
    EXPECT_EQ(Shown(FrameGetChild(tip, 0)), std::u16string(c.want));
    // Each row creates its tooltip as child 4 of the same parent, so the last one has to go first.
    FrameDestroy(tip);
  }
}

// The tip rebuilds on the agent's points and on its own attribute only.
TEST_F(GmCharStatTest, AttributeTooltipFollowsTheCharacter) {
  const uint32_t tip = Tip(GM_TIP_ATTRIB_STYLE_RAISE);
  EXPECT_EQ(Shown(FrameGetChild(tip, 0)), u"raise 3 8 9 Might short Might 3");
  // Changed ahead of the other agent's notice: a tooltip that rebuilt on it would already show a
  // shortfall of 1 instead of 3.
  g_fakes.avail = 2;
  const CharCliAttribNotice other = {AGENT + 1, 2};
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, (void *)&other, nullptr);
  EXPECT_EQ(Shown(FrameGetChild(tip, 0)), u"raise 3 8 9 Might short Might 3");
  const CharCliAttribNotice mine = {AGENT, 2};
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, (void *)&mine, nullptr);
  EXPECT_EQ(Shown(FrameGetChild(tip, 0)), u"raise 3 8 9 Might short Might 1");
  // The same trap for the attribute: a rebuild on the neighbouring attribute's notice would show
  // ranks 9 and 10 too early.
  g_fakes.attrib.baseValue = 9;
  CharCliAttrib another = g_fakes.attrib;
  another.id = ATTRIB + 1;
  const CharCliAttribChangeNotice elsewhere = {AGENT, &another};
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_CHANGED, (void *)&elsewhere, nullptr);
  EXPECT_EQ(Shown(FrameGetChild(tip, 0)), u"raise 3 8 9 Might short Might 1");
  const CharCliAttribChangeNotice changed = {AGENT, &g_fakes.attrib};
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_CHANGED, (void *)&changed, nullptr);
  EXPECT_EQ(Shown(FrameGetChild(tip, 0)), u"raise 3 9 10 Might short Might 1");
  FrameDestroy(tip);
}

// Compares coded text, so the label's id is checked without any entry for it in the text table.
// The name sits two levels down: the stat frame's child 0 is the labelled control, and the name is
// a child of that.
std::u16string CodedName(uint32_t stat) {
  TArray<char16_t> coded;
  CtlTextGetCodedText(FrameGetChild(FrameGetChild(stat, 0), UI_STAT_CHILD_NAME), &coded);
  return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

TEST_F(GmCharStatTest, StatsWithoutANameSayThatTheyHaveNone) {
  // Opened before the frame is created, since the message is logged during creation.
  LogQueue *log = LogQueueOpen(0);
  const uint32_t stat = FrameCreate(m_parent, 0, 6, GmCharStatProc, (void *)(uintptr_t)4, nullptr);
  unsigned severity = 0;
  std::u16string logged;
  // Drains the queue and keeps the last line that mentions GmCharStat, so unrelated log output
  // can't upset the comparison.
  while (const char16_t *line = LogQueueRead(log, &severity))
    if (std::u16string(line).find(u"GmCharStat") != std::u16string::npos)
      logged = line;
  LogQueueClose(log);
  EXPECT_EQ(logged, u"GmCharStat has no name for stat 4.");
  EXPECT_EQ(CodedName(stat), std::u16string(TextEncodeId(GM_CHAR_STAT_TEXT_UNNAMED)));
  const uint32_t named =
      FrameCreate(m_parent, 0, 7, GmCharStatProc, (void *)(uintptr_t)13, nullptr);
  EXPECT_EQ(CodedName(named), std::u16string(TextEncodeId(772)));
}

// Stat 13's tooltip tells the points left of the total; the others a
// fixed text.
TEST_F(GmCharStatTest, TooltipsOfStats) {
  g_fakes.stats = {{13, 30}, {14, 100}};
  const std::u16string text = GmCharStatTooltipText(13);
  // 100 in total less 30 leaves 70, which has to come first, ahead of the total.
  EXPECT_EQ(text, std::u16string(TextEncodeIdArgs(773, TEXT_PARAM_NUM_FIRST, 70u,
                                                  TEXT_PARAM_NUM_FIRST + 1, 100u, 0u)));
  EXPECT_EQ(std::u16string(GmCharStatTooltipText(9)), std::u16string(TextEncodeId(769)));
  EXPECT_EQ(std::u16string(GmCharStatTooltipText(4)), std::u16string(TextEncodeId(3)));
}

}  // namespace
