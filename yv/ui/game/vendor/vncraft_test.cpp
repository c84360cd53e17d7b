// The crafting page over the piece fakes: what the player can make, the
// stacks an order hands over and the refusals.
#include "engine/controls/ctltext.h"
#include "yv/char/cli/ccreq.h"
#include "yv/ui/game/vendor/vnservice_test.h"

namespace {

// The helpers look frames up from m_page at each call, so a test puts its formula and materials in
// place, calls Open, and only then reads or clicks anything.
class VnCraftTest : public VnSvcTest {
protected:
  // Item 41 made by formula 7 of a gold cost, points and components.
  void Formula(uint32_t gold, uint32_t points, std::vector<std::pair<uint32_t, uint32_t>> components,
               uint32_t arg = 1, uint32_t flags = 0) {
    // The count takes the full size while the copy stops at VN_FORMULA_COMPONENTS, so a test must
    // keep within that number of components.
    VnFormula f = {gold, points, (uint32_t)components.size(), {}};
    for (size_t i = 0; i < components.size() && i < VN_FORMULA_COMPONENTS; ++i)
      f.components[i] = {components[i].first, components[i].second};
    m_svc.formulas[7] = f;
    Item(41, 0, flags);
    m_svc.items[41].formula = 7;
    m_svc.items[41].arg = arg;
  }
  uint32_t Open() {
    m_record = {{VN_KIND_CRAFT, 5, 0, 1}, 1.0f, {(uint32_t)m_offer.size(), m_offer.data()}};
    m_window = OpenWindow({&m_record.head});
    m_page = Page(m_window, 0);
    return m_page;
  }
  uint32_t Detail() const { return FrameGetChild(m_page, VN_CRAFT_CHILD_DETAIL); }
  uint32_t Quantity() const { return FrameGetChild(Detail(), VN_CRAFT_ITEM_CHILD_QUANTITY); }
  uint32_t CraftButton() const { return FrameGetChild(m_page, VN_CRAFT_CHILD_CRAFT); }
  // The most the quantity control lets the player ask for.
  uint32_t Craftable() const {
    // Asks for 250 and reads back what the control kept: 36 of a material at 10 apiece give 3. The
    // control is left at that value, not at the one it had before.
    FrameSendMessage(Quantity(), VN_QUANTITY_MSG_SET_VALUE, (void *)250, nullptr);
    return (uint32_t)FrameSendMessage(Quantity(), VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr);
  }
  // Sets the control and then sends its parent the value notification by hand, so that the control
  // and the page agree on the number.
  void Choose(uint32_t q) {
    FrameSendMessage(Quantity(), VN_QUANTITY_MSG_SET_VALUE, (void *)(uintptr_t)q, nullptr);
    FrameNotifyParent(Quantity(), VN_QUANTITY_NOTIFY_VALUE, (void *)(uintptr_t)q, nullptr);
  }

  std::vector<uint32_t> m_offer = {41};
  CharCliVendorFloatList m_record = {};
  uint32_t m_page = 0;
  uint32_t m_window = 0;
};

// The stacks hold 3 + 8 + 25 = 36 of element 5, and the lowest quotient wins. In the first case
// gold allows 1000 / 100 = 10 but the material 36 / 10 = 3. An argument of 3 turns a cost of 2
// into 6 a piece, hence 36 / 6 = 6.
TEST_F(VnCraftTest, CountFollowsTheScarcestCost) {
  // An argument or an amount of 0 gives a count of 0, not a free item. 0x10000 times 0x10000 would
  // wrap to 0 in 32 bits and must not look free either. With no cost at all the flags set the
  // limit: 10, 250 with 0x80000, and 1 when 0x2 is added.
  struct Case {
    const char *what;
    uint32_t gold, points, arg, flags, carriedGold, skillPoints;
    std::vector<std::pair<uint32_t, uint32_t>> components;
    uint32_t expected;
  } cases[] = {
      {"elements", 100, 0, 1, 0, 1000, 0, {{5, 10}}, 3},
      {"gold", 100, 0, 1, 0, 250, 0, {{5, 10}}, 2},
      {"points", 0, 2, 1, 0, 1000, 5, {}, 2},
      {"points short", 0, 2, 1, 0, 1000, 1, {}, 0},
      {"argument scales", 0, 0, 3, 0, 0, 0, {{5, 2}}, 6},
      {"argument 0", 0, 0, 0, 0, 1000, 0, {{5, 10}}, 0},
      {"amount 0", 0, 0, 1, 0, 1000, 0, {{5, 0}}, 0},
      {"beyond 32 bits", 0, 0, 0x10000, 0, 1000, 0, {{5, 0x10000}}, 0},
      {"free, not stackable", 0, 0, 1, 0, 0, 0, {}, 10},
      {"free, stackable", 0, 0, 1, 0x80000, 0, 0, {}, 250},
      {"free, one only", 0, 0, 1, 0x80002, 0, 0, {}, 1},
  };
  Material(61, 5, 3);
  Material(62, 5, 8, 1);
  Material(63, 5, 25, 3);
  // No page is open here, so the test builds the cache itself once the stacks are in place, and
  // destroys it at the end.
  VnElementCacheBuild();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Formula(c.gold, c.points, c.components, c.arg, c.flags);
    m_svc.skillPoints = c.skillPoints;
    EXPECT_EQ(VnCraftCount(41, c.carriedGold, c.skillPoints), c.expected);
  }
  VnElementCacheDestroy();
}

TEST_F(VnCraftTest, CraftingHandsOverTheSmallestStacksThatCover) {
  Formula(100, 0, {{5, 10}});
  Material(61, 5, 3);
  Material(62, 5, 8, 1);
  Material(63, 5, 25, 3);
  Material(64, 6, 50);
  m_world.gold = 1000;
  Open();
  ASSERT_TRUE(FrameIsShown(Detail()));
  EXPECT_TRUE(FrameIsEnabled(CraftButton()));
  EXPECT_EQ(Craftable(), 3u);
  // Two pieces need 20 of element 5. Taken smallest first, 3 + 8 = 11 falls short, so the stack of
  // 25 joins them and all three ids go out. Item 64 is of element 6 and stays. The gold is 2 * 100
  // = 200.
  Choose(2);
  m_world.answer = UiPieceWorld::ANSWER_DONE;
  Click(CraftButton());
  EXPECT_EQ(m_world.calls,
            std::vector<std::string>{"CharCliTransactExecute(3, 200, 3 [61 62 63], -, 0, 1 [41], [2])"});
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{VN_SOUND_FILES[VN_SOUND_CRAFT]});

  // The stacks leave, a new one arrives: the counts follow the bags.
  m_world.Remove(63);
  // Stacks 61 and 62 are left with 11, enough for one piece. Stack 65 adds its 30 only once it
  // lies in bag 2, for a total of 41; raising 61 to 13 then makes 51, so 5 pieces.
  EXPECT_EQ(Craftable(), 1u);
  Material(65, 5, 30, 8);  // not a carried bag
  m_world.Place(65, 8);
  EXPECT_EQ(Craftable(), 1u);
  m_world.Place(65, 2);
  EXPECT_EQ(Craftable(), 4u);
  m_world.items[61].quantity = 13;
  m_world.Broadcast(UI_MSG_ITEM_CHANGED, {61});
  EXPECT_EQ(Craftable(), 5u);

  // Refused: the page shows why.
  m_world.answer = UiPieceWorld::ANSWER_REFUSED;
  m_world.refuseCode = 7;
  Click(CraftButton());
  const uint32_t box = FrameGetChild(m_page, VN_CRAFT_CHILD_ERROR);
  ASSERT_TRUE(box);
  EXPECT_TRUE(IsText(ErrorText(box), 1088));
}

// Twenty stacks of one cover the 17 needed, so the button is enabled, yet the order would have to
// name 17 stacks. It stops before any transaction, with text 976.
TEST_F(VnCraftTest, OrdersOfMoreThanSixteenStacksAreRefusedHere) {
  Formula(0, 0, {{6, 17}});
  for (uint32_t i = 0; i < 20; ++i)
    Material(100 + i, 6, 1, i % 5);
  Open();
  EXPECT_TRUE(FrameIsEnabled(CraftButton()));
  Click(CraftButton());
  EXPECT_TRUE(m_world.calls.empty());
  const uint32_t box = FrameGetChild(m_page, VN_CRAFT_CHILD_ERROR);
  ASSERT_TRUE(box);
  EXPECT_TRUE(IsText(ErrorText(box), 976));
  // Sixteen stacks still go.
  Formula(0, 0, {{6, 16}});
  // The formula was changed without a broadcast, so this message has the detail read it again
  // before the click.
  FrameSendMessage(Detail(), VN_CRAFT_MSG_ELEMENT, (void *)(uintptr_t)VN_ELEMENT_ALL, nullptr);
  Click(CraftButton());
  ASSERT_EQ(m_world.calls.size(), 1u);
  EXPECT_EQ(m_world.calls[0].rfind("CharCliTransactExecute(3, 0, 16 [", 0), 0u);
}

TEST_F(VnCraftTest, UnaffordableItemsKeepCraftDisabled) {
  struct Case {
    const char *what;
    uint32_t points, arg;
    std::vector<std::pair<uint32_t, uint32_t>> components;
    uint32_t skillPoints;
    bool enabled;
  } cases[] = {
      {"two points of five", 2, 1, {}, 5, true},
      {"two points of one", 2, 1, {}, 1, false},
      {"argument 0", 0, 0, {{5, 10}}, 0, false},
      {"more than carried", 0, 1, {{5, 100}}, 0, false},
  };
  Material(61, 5, 36);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Formula(0, c.points, c.components, c.arg);
    m_svc.skillPoints = c.skillPoints;
    Open();
    EXPECT_EQ(FrameIsEnabled(CraftButton()), c.enabled);
    const uint32_t points = FrameGetChild(Detail(), VN_CRAFT_ITEM_CHILD_POINTS);
    EXPECT_EQ(FrameIsShown(points), c.points != 0);
    m_world.calls.clear();
    Click(CraftButton());
    EXPECT_EQ(m_world.calls.size(), c.enabled ? 1u : 0u);
    FrameDestroy(m_window);
    Steps();
  }
  // Points gained make it craftable.
  Formula(0, 2, {});
  m_svc.skillPoints = 1;
  Open();
  EXPECT_FALSE(FrameIsEnabled(CraftButton()));
  m_svc.skillPoints = 4;
  // Setting skillPoints alone does not reach the open page; the broadcast makes it count again,
  // and 4 points cover the price of 2.
  m_world.Broadcast(UI_MSG_CHAR_STAT_CHANGED, {13});
  EXPECT_TRUE(FrameIsEnabled(CraftButton()));
}

TEST_F(VnCraftTest, ElementsThirtyEightAndFortyTradeCells) {
  for (uint32_t e = 0; e < VN_ELEMENTS; ++e)
    EXPECT_EQ(VnElementCell(e), e == 38 ? 40u : e == 40 ? 38u : e) << e;
}

// Two crafters in one window share the cache, which goes with the last.
TEST_F(VnCraftTest, CraftersShareTheCacheUntilTheLastCloses) {
  Formula(0, 0, {{5, 10}});
  Material(61, 5, 25);
  m_record = {{VN_KIND_CRAFT, 5, 0, 1}, 1.0f, {(uint32_t)m_offer.size(), m_offer.data()}};
  // Passing the same record head twice gives two pages with the same offer. The total follows the
  // bags while they are open: 25, then 0 once the stack is removed.
  const uint32_t window = OpenWindow({&m_record.head, &m_record.head});
  ASSERT_TRUE(Page(window, 1));
  EXPECT_TRUE(VnElementCacheExists());
  EXPECT_EQ(VnElementCacheGetTotal(5), 25u);
  m_world.Remove(61);
  EXPECT_EQ(VnElementCacheGetTotal(5), 0u);
  FrameDestroy(window);
  EXPECT_FALSE(VnElementCacheExists());
}

}  // namespace
