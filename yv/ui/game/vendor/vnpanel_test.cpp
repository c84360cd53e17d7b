// The player inventory panel and its bag selector over the piece fakes.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "yv/ui/game/vendor/vendor_test.h"

namespace {

TEST(VnBagSelect, BagsKeepTheirFlagsAndCells) {
  // The flags are not consecutive: bags 0 to 3 have 61 to 64, but bag 4 has 79. VN_PREF_FLAGS is
  // the answer for a section without a preference, such as index 5, just past the carried bags.
  const uint32_t flags[] = {61, 62, 63, 64, 79, VN_PREF_FLAGS, VN_PREF_FLAGS};
  for (uint32_t bag = 0; bag < 6; ++bag)
    EXPECT_EQ(VendorBagPrefFlag(bag), flags[bag]) << bag;
  EXPECT_EQ(VendorBagPrefFlag(VN_SECTION_EQUIPPED), (uint32_t)VN_PREF_FLAGS);
  // The rows mix the three button states, including a disabled button that is also pressed, so the
  // order in which the states are weighed matters and not just each state alone.
  struct Case {
    uint32_t section;
    bool enabled, pressed, checked;
    uint32_t cell;
  } cases[] = {
      {0, true, false, false, 0},   {4, true, false, true, 2},   {1, true, true, true, 7},
      {2, true, true, false, 9},    {3, false, false, true, 13}, {VN_SECTION_EQUIPPED, true, false, true, 18},
      {VN_SECTION_EQUIPPED, false, true, false, 17},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << c.enabled << c.pressed << c.checked);
    EXPECT_EQ(VnBagButtonCell(c.section, c.enabled, c.pressed, c.checked), c.cell);
  }
}

// Builds a panel over the fake world and reads its choices back from the notices. Bags and Put
// must come before Panel, which reads the world while it is created, and Press and Button need the
// panel that Panel stored.
class VnPanelTest : public VnTest {
protected:
  // Bags 0 to 4 carried and shown.
  void Bags() {
    for (uint32_t bag = 0; bag < 5; ++bag) {
      // A bag needs both an item in its place and its preference flag set to be shown when the
      // panel opens.
      m_world.bagItems[bag] = 900 + bag;
      m_world.prefFlags[VendorBagPrefFlag(bag)] = 1;
    }
  }
  // This changes the world without telling a panel that is already open; Place sends that news.
  // Equipped items get slot item % 9, so two of them with the same remainder would land in one
  // slot.
  void Put(uint32_t item, uint32_t bag) {
    Item(item, 10);
    if (bag == VN_SECTION_EQUIPPED)
      m_world.items[item].equipSlot = item % 9;
    else
      m_world.items[item].bag = bag;
  }
  uint32_t Panel(uint32_t selectorStyle = VN_BAG_SELECT_STYLE_EQUIPPED,
                 bool (*hide)(uint32_t, void *) = nullptr) {
    const VnPlayerInventoryCreate create = {selectorStyle, hide, nullptr, VnSellItemProc};
    m_panel = FrameCreate(m_owner, 0, 3, VnPlayerInventoryProc, (void *)&create, nullptr);
    FrameSetRect(m_panel, {0, 0}, {380, 400});
    return m_panel;
  }
  // The item of the last selection the panel told of.
  uint32_t Selected() const {
    // The search runs from the newest notice back, since other notices may follow the last
    // selection. A result of 0 means the selection was cleared or that none was ever told.
    for (auto it = m_notices.rbegin(); it != m_notices.rend(); ++it)
      if (it->notifyId == VN_INV_NOTIFY_SELECTION)
        return (uint32_t)it->a;
    return 0;
  }
  void Press(uint32_t section, uint32_t item) {
    uint32_t row = CtlFrameListGetItemFrameId(VnPlayerInventorySectionList(m_panel, section), item);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(row);
    FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, nullptr, nullptr);
  }
  uint32_t Button(uint32_t section) const {
    return FrameGetChild(FrameGetChild(m_panel, VN_INV_CHILD_BAG_SELECT), (int32_t)section);
  }
  uint32_t m_panel = 0;
};

// Removing the selection moves it on: forward within its section and the
// later ones, else backward, wrapping, through the earlier ones.
TEST_F(VnPanelTest, RemovedSelectionMovesForwardThenBack) {
  // The selection is in section 2 in each case. Later sections win over earlier ones, so 51 in bag
  // 4 is taken and not 11 in bag 0. Going back, the last row of a section is taken, so 22 follows
  // 31 and not 21.
  struct Case {
    const char *what;
    std::vector<std::pair<uint32_t, uint32_t>> items;  // item, section
    uint32_t selected, next;
  } cases[] = {
      {"next in its section", {{31, 2}, {32, 2}, {41, 3}}, 31, 32},
      {"a later section", {{11, 0}, {31, 2}, {51, 4}}, 31, 51},
      {"the row before it", {{11, 0}, {31, 2}, {32, 2}}, 32, 31},
      {"the section before", {{11, 0}, {12, 0}, {21, 1}, {22, 1}, {31, 2}}, 31, 22},
      {"then bag 0", {{11, 0}, {12, 0}, {31, 2}}, 31, 12},
      {"then the equipped", {{5, VN_SECTION_EQUIPPED}, {31, 2}}, 31, 5},
      {"nothing left", {{31, 2}}, 31, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    m_world.items.clear();
    // Old notices would let Selected() answer with an item from the case before.
    m_notices.clear();
    Bags();
    for (const auto &[item, section] : c.items)
      Put(item, section);
    Panel();
    // The panel opens with its first shown item selected, which may be in an earlier section, so
    // the row to be removed is pressed first.
    Press(2, c.selected);
    EXPECT_EQ(Selected(), c.selected);
    m_world.Remove(c.selected);
    EXPECT_EQ(Selected(), c.next);
    EXPECT_EQ(CtlFrameListGetItemFrameId(VnPlayerInventorySectionList(m_panel, 2), c.selected), 0u);
    FrameDestroy(m_panel);
  }
}

TEST_F(VnPanelTest, HiddenSectionsShowNothingAndCannotBeSelected) {
  Put(5, VN_SECTION_EQUIPPED);
  Put(11, 0);
  for (uint32_t bag = 0; bag < 5; ++bag)
    m_world.bagItems[bag] = 900 + bag;  // every preference 0
  // Style 0 leaves out VN_BAG_SELECT_STYLE_EQUIPPED, so the equipped item 5 stays hidden along
  // with the bags.
  Panel(0);
  EXPECT_EQ(Selected(), 0u);
  // Looking at each notice, and not just the last, catches an item that was selected for a moment
  // and then dropped.
  for (const Notice &n : m_notices)
    EXPECT_FALSE(n.notifyId == VN_INV_NOTIFY_SELECTION && n.a);
  // Showing bag 0 selects its item; hiding it again leaves nothing.
  CtlBtnClick(Button(0));
  EXPECT_EQ(m_world.prefFlags[61], 1u);
  EXPECT_EQ(Selected(), 11u);
  CtlBtnClick(Button(0));
  EXPECT_EQ(Selected(), 0u);
  // Each click on the button writes the bag's preference once.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"PrefSetFlag(61, 1)", "PrefSetFlag(61, 0)"}));
}

TEST_F(VnPanelTest, BagChoicesOutliveThePanel) {
  Bags();
  Put(31, 2);
  Put(41, 3);
  Panel();
  EXPECT_EQ(Selected(), 31u);
  m_notices.clear();
  CtlBtnClick(Button(2));
  EXPECT_EQ(m_world.prefFlags[63], 0u);
  // The panel heard section 2 go (notify 7 {2}) and moved on.
  EXPECT_EQ(Selected(), 41u);
  FrameDestroy(m_panel);
  // With the list emptied, the selection read below can come from the new panel alone. That panel
  // knows of the hidden bag 2 through preference 63.
  m_notices.clear();
  Panel();
  EXPECT_FALSE(CtlBtnIsChecked(Button(2)));
  EXPECT_TRUE(CtlBtnIsChecked(Button(3)));
  EXPECT_EQ(Selected(), 41u);
}

TEST_F(VnPanelTest, BagsComingAndGoingShowTheirSections) {
  // The item is in bag 2, but no bag is there yet. Its row exists in a hidden section and waits
  // for the bag.
  Put(31, 2);
  m_world.bagItems[0] = 900;
  Panel();
  EXPECT_FALSE(FrameIsEnabled(Button(2)));
  EXPECT_EQ(Selected(), 0u);
  // A new bag shows at once whatever its preference says; no preference
  // is written by the bag itself.
  m_world.AddBag(2, 902);
  EXPECT_TRUE(FrameIsEnabled(Button(2)));
  EXPECT_TRUE(CtlBtnIsChecked(Button(2)));
  EXPECT_EQ(Selected(), 31u);
  m_world.RemoveBag(2);
  EXPECT_FALSE(FrameIsEnabled(Button(2)));
  EXPECT_EQ(Selected(), 0u);
  EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(VnPanelTest, PredicateHidesRowsFromSelection) {
  Bags();
  Put(11, 0);
  Put(12, 0);
  Put(5, VN_SECTION_EQUIPPED);
  // Items 5 and 11 come before 12 in section order, so the panel must pass over both hidden rows
  // to select 12.
  Panel(VN_BAG_SELECT_STYLE_EQUIPPED, [](uint32_t item, void *) { return item == 11 || item == 5; });
  EXPECT_EQ(Selected(), 12u);
  // A row hidden by the predicate still exists and has a frame; it just does not count as shown.
  EXPECT_TRUE(FrameSendMessage(m_panel, VN_INV_MSG_ITEM_FRAME, (void *)11, nullptr));
  EXPECT_FALSE(FrameSendMessage(m_panel, VN_INV_MSG_ITEM_IS_SHOWN, (void *)11, nullptr));
  EXPECT_TRUE(FrameSendMessage(m_panel, VN_INV_MSG_ITEM_IS_SHOWN, (void *)12, nullptr));
  // Equipped items are listed but not found by id.
  EXPECT_TRUE(CtlFrameListGetItemFrameId(VnPlayerInventorySectionList(m_panel, VN_SECTION_EQUIPPED), 5));
  EXPECT_EQ(FrameSendMessage(m_panel, VN_INV_MSG_ITEM_FRAME, (void *)5, nullptr), 0);
  // A double click on a row tells the page.
  uint32_t row = CtlFrameListGetItemFrameId(VnPlayerInventorySectionList(m_panel, 0), 12);
  FrameNotifyParent(row, VN_ITEM_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
  ASSERT_FALSE(m_notices.empty());
  EXPECT_EQ(m_notices.back().notifyId, (uint32_t)VN_INV_NOTIFY_DOUBLE_CLICK);
  EXPECT_EQ(m_notices.back().a, 12u);
}

}  // namespace

namespace {

TEST_F(VnPanelTest, EmptyBagsSayTheyAreEmpty) {
  Bags();
  const std::u16string pack = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Pack", 0u);
  // Bags() puts item 901 in the place of bag 1, so the name given here is the one its header
  // shows.
  Item(901, 0);
  m_world.items[901].name = pack.c_str();
  Panel();
  uint32_t outer = FrameGetParent(VnPlayerInventorySectionList(m_panel, 1));
  // Headers are coded 0 for the equipped items and bag + 1 for the bags, so bag 1 has code 2.
  uint32_t header = CtlFrameListGetItemFrameId(outer, 2);  // bag 1's
  ASSERT_TRUE(header);
  auto coded = [header] {
    TArray<char16_t> text(64);
    CtlTextGetCodedText(header, &text);
    // The array is tested for content first, so a header without text gives an empty string and
    // its pointer is not read.
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  };
  EXPECT_EQ(coded(), std::u16string(TextEncodeIdArgs(1041, TEXT_PARAM_CODED_FIRST, pack.c_str(), 0u)));
  Put(21, 1);
  // Put only prepared the world; this call tells the panel, and the header drops the empty
  // wording.
  m_world.Place(21, 1);
  EXPECT_EQ(coded(), pack);
  m_world.Remove(21);
  EXPECT_TRUE(IsText(coded(), 1041));
}

}  // namespace
