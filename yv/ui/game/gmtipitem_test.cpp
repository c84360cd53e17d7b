/*
 * Drives the item tips through their exported procs against a table of fake services, with real
 * frames and a small text table. Each test fills TipFake, creates a tip with Make, then reads
 * child texts with Shown or sizes with Measure. The fakes are plain function pointers, so they
 * reach the fixture's data through s_fake, which SetUp sets and TearDown clears. The tests cover
 * stack counting, the width cap, refreshing after an item change, the wielder's level and the
 * element flag.
 */
#include "yv/ui/game/gmtipitem.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlml.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Written as a number here, so it must stay equal to UI_MSG_ITEM_CHANGED; otherwise the broadcasts
// reach no tip and the pair test fails.
constexpr uint32_t UI_MSG_ITEM_CHANGED_ID = 0x10000104;
// The fakes chain these ids: an item gives INVENTORY, that gives WIELDER, and WIELDER is the one
// known character.
constexpr uint32_t INVENTORY = 300, WIELDER = 40;

// The item texts, by item id: {title, body}; an empty body is none.
struct TipFake {
  std::map<uint32_t, std::pair<std::u16string, std::u16string>> items;
  std::map<uint32_t, uint32_t> quantities;
  // Gets one entry for each nameText call, which lets a test see exactly which items were rebuilt.
  std::vector<uint32_t> built;  // items whose texts were asked for
  uint32_t lastLevel = 0;
  // Keeps the encoded title and body alive after nameText returns pointers to them. The next call
  // overwrites both, so a caller has to use them before asking again.
  std::u16string coded[2];
};
// Captureless lambdas cannot hold the fixture, so they find its data here.
TipFake *s_fake;

const GmTipItemServices FAKE = {
    .nameText =
        [](uint32_t item, uint32_t, uint32_t, uint32_t level, const char16_t **title,
           const char16_t **body) {
          s_fake->built.push_back(item);
          s_fake->lastLevel = level;
          // at() throws for an unknown item, so a test must fill items before it makes the tip.
          const auto &texts = s_fake->items.at(item);
          s_fake->coded[0] = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, texts.first.c_str(), 0u);
          s_fake->coded[1] = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, texts.second.c_str(), 0u);
          *title = s_fake->coded[0].c_str();
          *body = texts.second.empty() ? nullptr : s_fake->coded[1].c_str();
        },
    .pvpItemName = [](uint32_t, uint32_t, const char16_t **, const char16_t **) {},
    .unlockName = [](uint32_t, uint32_t, const char16_t **, const char16_t **) {},
    .itemName =
        [](uint32_t, uint32_t, uint32_t) {
          return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Bolt", 0u);
        },
    .quantity = [](uint32_t item) { return s_fake->quantities[item]; },
    .itemInventory = [](uint32_t) { return INVENTORY; },
    .inventoryAgent = [](uint32_t inventory) { return inventory == INVENTORY ? WIELDER : 0u; },
    .charKnown = [](uint32_t agent) { return agent == WIELDER; },
    .charLevel = [](uint32_t) { return 17u; },
    .elementName =
        [](uint32_t) { return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Fire", 0u); },
    .elementFlags = [](uint32_t element) { return element == 2 ? 1u : 0u; },
};

class GmTipItemTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_fake = &m_fake;
    // The previous table is kept so that TearDown can put it back, and the fakes do not leak into
    // other tests.
    m_previous = GmTipItemSetServices(&FAKE);
    // Text 1 is the empty text the tips use for a missing body, and text 8 shows its literal
    // parameter unchanged, which lets the fakes return any wording. The others stand in for the
    // stack and element lines.
    for (auto [id, text] : std::initializer_list<std::pair<uint32_t, std::u16string>>{
             {1, u""}, {8, u"%str1%"}, {1060, u"%str1%: %num1% stacks of %num2%"},
             {1061, u"%str1%: stacks of %num1%"}, {2457, u"plain"}, {2458, u"marked"}})
      m_table.Set(0, id, text);
  }
  void TearDown() override {
    GmTipItemSetServices(&m_previous);
    s_fake = nullptr;
    UiCtlTest::TearDown();
  }
  template <typename T>
  uint32_t Make(FrameProc proc, const T &create, uint32_t style = 0) {
    // The frame gets the address of the caller's record. A temporary is enough, as the tip copies
    // the fields it needs while it is being created.
    return FrameCreate(m_parent, style, 5, proc, (void *)&create, nullptr);
  }
  std::u16string Shown(uint32_t tip, int32_t child) {
    // Gives the text table and the frames three rounds to settle, so that a text set just before
    // can be read back.
    for (int i = 0; i < 3; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    TArray<char16_t> text;
    CtlTextMlGetText(FrameGetChild(tip, child), &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }
  FramePoint Measure(uint32_t frame, float width) {
    FramePoint size = {0, 0};
    // Height 0 offers no limit, so the answer is the tip's natural height at this width.
    FrameMeasure(&size, frame, {width, 0});
    return size;
  }
  TipFake m_fake;
  GmTipItemServices m_previous;
};

TEST_F(GmTipItemTest, StackLineCountsWholeStacks) {
  // The totals lie on both sides of the stack boundaries: 249 is still no whole stack, 250 is one,
  // and 749 is two with 249 left over.
  struct {
    uint32_t total;
    std::u16string line;
  } cases[] = {
      {7, u"Bolt: stacks of 250"},
      {249, u"Bolt: stacks of 250"},
      {250, u"Bolt: 1 stacks of 250"},
      {500, u"Bolt: 2 stacks of 250"},
      {749, u"Bolt: 2 stacks of 250"},
  };
  m_fake.items[9] = {u"Bolts", u""};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.total);
    m_fake.quantities[9] = c.total;
    uint32_t tip = Make(GmTipItemStackProc, GmTipItemCreateEx{9, 250, 255});
    EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_STACK_LINE), c.line);
    EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_TITLE), u"Bolts");
    FrameDestroy(tip);
  }
  // A stack size of 0 and an item id of 0 must stop at the asserts in Create.
  EXPECT_DEATH(Make(GmTipItemStackProc, GmTipItemCreateEx{9, 0, 255}), "m_stackSize");
  EXPECT_DEATH(Make(GmTipItemProc, GmTipItemCreate{0, 255}), "itemId");
}

TEST_F(GmTipItemTest, WidthIsCappedAndAnEmptyBodyLeavesNoGap) {
  std::u16string words;
  for (int i = 0; i < 60; ++i)
    words += u"word ";
  m_fake.items[1] = {u"Short", u""};
  m_fake.items[2] = {u"Short", words};
  uint32_t bare = Make(GmTipItemProc, GmTipItemCreate{1, 255});
  uint32_t wide = Make(GmTipItemProc, GmTipItemCreate{2, 255});
  EXPECT_EQ(Shown(bare, GM_TIP_ITEM_CHILD_BODY), u"");
  EXPECT_EQ(Shown(wide, GM_TIP_ITEM_CHILD_BODY), words);
  // The tooltip frame adds its insets around what the tip answers.
  const FramePoint title = Measure(FrameGetChild(bare, GM_TIP_ITEM_CHILD_TITLE), 400);
  // The bare tip has a title and no body, so whatever it measures beyond its title is the frame's
  // inset. An unwanted gap would be counted in here and then upset the height check below.
  const FramePoint inset = {Measure(bare, 1000).x - title.x, Measure(bare, 1000).y - title.y};
  ASSERT_GT(title.y, 0);
  // The long body wraps at 400, however wide the offer; the empty one
  // left out its gap.
  const FramePoint body = Measure(FrameGetChild(wide, GM_TIP_ITEM_CHILD_BODY), 400);
  const FramePoint unwrapped = Measure(FrameGetChild(wide, GM_TIP_ITEM_CHILD_BODY), 5000);
  // Makes sure the text is really wider than the cap; otherwise the wrapping checks would prove
  // nothing.
  ASSERT_GT(unwrapped.x, 400);
  // A wide offer and no offer at all must both end at the 400 cap.
  for (float offer : {1000.0f, 0.0f}) {
    const FramePoint size = Measure(wide, offer);
    EXPECT_LE(size.x - inset.x, 400);
    EXPECT_GT(size.x - inset.x, 300);
    // The 5 is the gap between title and body.
    EXPECT_EQ(size.y - inset.y, title.y + 5 + body.y);
  }
}

TEST_F(GmTipItemTest, PairRefreshesOnlyTheChangedItem) {
  m_fake.items[1] = {u"Sword", u"Sharp"};
  m_fake.items[2] = {u"Shield", u""};
  uint32_t tip = Make(GmTipItemPairProc, GmTipItemCreateEx{1, 2, 255});
  EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_TITLE2), u"Shield");
  EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_BODY2), u"");
  m_fake.items[2] = {u"Tower shield", u"Heavy"};
  // Forgets the calls made during creation, so that built holds only what the broadcast causes.
  m_fake.built.clear();
  uint32_t changed = 2;
  FrameBroadcastMessage(UI_MSG_ITEM_CHANGED_ID, &changed, nullptr);
  EXPECT_EQ(m_fake.built, std::vector<uint32_t>{2});
  EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_TITLE), u"Sword");
  EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_TITLE2), u"Tower shield");
  EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_BODY2), u"Heavy");
  // Item 7 is in neither half, so the number of calls must stay at 1.
  changed = 7;
  FrameBroadcastMessage(UI_MSG_ITEM_CHANGED_ID, &changed, nullptr);
  EXPECT_EQ(m_fake.built.size(), 1u);
  // Both pairs stack with half a line between them.
  const FramePoint first = Measure(FrameGetChild(tip, GM_TIP_ITEM_CHILD_TITLE), 400);
  // Two titles and two bodies, with the spacing between them, must come to more than four title
  // heights.
  EXPECT_GT(Measure(tip, 400).y, 4 * first.y);
}

// Only a tip on an item image measures the requirements against the
// wielder's level.
TEST_F(GmTipItemTest, WielderLevelOnlyForItemImageTips) {
  m_fake.items[1] = {u"Staff", u""};
  // The tip asks for its texts while it is being created, so it can be destroyed at once and the
  // level is still recorded.
  FrameDestroy(Make(GmTipItemProc, GmTipItemCreate{1, 255}, GM_TIP_ITEM_STYLE_WIELDER));
  EXPECT_EQ(m_fake.lastLevel, 17u);
  FrameDestroy(Make(GmTipItemProc, GmTipItemCreate{1, 255}));
  EXPECT_EQ(m_fake.lastLevel, 0u);
}

TEST_F(GmTipItemTest, ElementTextFollowsTheRecordsFlag) {
  // The fake sets bit 0 for element 2 alone, so element 1 shows text 2457 and element 2 shows text
  // 2458.
  for (uint32_t element : {1u, 2u}) {
    uint32_t tip = Make(GmTipItemElementProc, element);
    EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_TITLE), u"Fire");
    EXPECT_EQ(Shown(tip, GM_TIP_ITEM_CHILD_BODY), element == 2 ? u"marked" : u"plain");
    FrameDestroy(tip);
  }
}

}  // namespace
