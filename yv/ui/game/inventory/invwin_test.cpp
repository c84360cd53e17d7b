// The inventory window: which bag panel it shows and when, the drops it
// takes, and what it tells the game view.
#include <string>
#include <vector>

#include "engine/frame/frkey.h"
#include "engine/frame/frnc.h"
#include "engine/text/text.h"
#include "testing/ui/uitext.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/game/inventory/invwin_test.h"

namespace {

class InvWindowTest : public InvWinTest {
protected:
  void SetUp() override {
    InvWinTest::SetUp();
    // All five slots hold a bag, so a test that needs an empty slot erases its entry. The item ids
    // only have to be nonzero, since bagItemId answers 0 for no bag.
    m_world.bags = {{0, 50}, {1, 51}, {2, 52}, {3, 53}, {4, 54}};
    m_world.inventories = {{100, 1}};
  }
  // m_window is overwritten on each call, so a test that opens more than once destroys the earlier
  // window first.
  uint32_t Open() {
    m_window = FrameCreate(m_owner, FRAME_STYLE_POPUP, 35, InventoryProc, nullptr, u"Inventory");
    FrameSetRect(m_window, {10, 10}, {300, 560});
    Steps();
    return m_window;
  }
  // The shown panel's bag slot; INV_NO_BAG when none shows. More than one
  // shown is a fault.
  uint32_t ShownBag() {
    uint32_t shown = INV_NO_BAG;
    // A panel's child code is its bag slot, so codes 0 to 4 cover the panels and the loop index is
    // the answer.
    for (uint32_t slot = 0; slot < INV_WIN_BAG_SLOTS; ++slot)
      if (uint32_t panel = FrameGetChild(m_window, (int32_t)slot); panel && FrameIsShown(panel)) {
        EXPECT_EQ(shown, (uint32_t)INV_NO_BAG) << "two panels show";
        shown = slot;
      }
    return shown;
  }
  // Counts hidden panels too. Compared with ShownBag, this tells a panel that was only hidden from
  // one that was destroyed.
  uint32_t Panels() {
    uint32_t n = 0;
    for (uint32_t slot = 0; slot < INV_WIN_BAG_SLOTS; ++slot)
      n += FrameGetChild(m_window, (int32_t)slot) != 0;
    return n;
  }
  uint32_t BarsOpenBag() {
    return Recorded(FrameGetChild(m_window, INV_WIN_CHILD_BAGS)).openBag;
  }
  // The slot travels as the pointer's own value, not as an address, so slot 0 arrives as a null
  // pointer.
  void FromBar(uint32_t notifyId, uint32_t slot) {
    FrameNotifyParent(FrameGetChild(m_window, INV_WIN_CHILD_BAGS), notifyId,
                      (void *)(uintptr_t)slot, nullptr);
  }
  void Key(uint32_t key) {
    FrameKeyRec rec = {key, 0, 0};
    Deliver(m_window, FRAME_MSG_KEY_DOWN, &rec);
  }

  uint32_t m_window = 0;
};

// The preference stores the slot plus one: 0 is no bag, 2 is slot 1, 5 is slot 4, the last panel,
// and 22 is INV_NO_BAG plus one. With the aggregate window open, slot 4 shows whatever was
// remembered.
TEST_F(InvWindowTest, TheRememberedBagOpensUnlessTheAggregateWindowIsOpen) {
  struct Case {
    uint32_t remembered;
    bool aggregate;
    uint32_t shown;
  } cases[] = {
      {0, false, INV_NO_BAG}, {0, true, 4},  {2, false, 1},       {2, true, 4},
      {22, false, INV_NO_BAG}, {5, false, 4}, {9, false, INV_NO_BAG},  // past the panels: none
      {0xffffffff, false, INV_NO_BAG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.remembered << " " << c.aggregate);
    m_world.prefs[INV_PREF_BAG] = c.remembered;
    m_aggregate = c.aggregate;
    Open();
    EXPECT_EQ(ShownBag(), c.shown);
    if (c.shown != INV_NO_BAG) {
      EXPECT_EQ(BarsOpenBag(), c.shown);
      // Opening a panel writes the preference as well: the case {2, true} starts at 2 and ends at
      // 5, because slot 4 was shown.
      EXPECT_EQ(m_world.prefs[INV_PREF_BAG], c.shown + 1);
    }
    FrameDestroy(m_window);
  }
}

TEST_F(InvWindowTest, OnlyStorageGoldDropsOnTheWindow) {
  Open();
  const uint32_t TYPES[] = {INV_DRAG_GOLD, INV_DRAG_STORAGE_GOLD, INV_DRAG_ITEM, INV_DRAG_BAG, 99};
  for (uint32_t type : TYPES) {
    SCOPED_TRACE(type);
    // Starts at 0, so a refusal is seen as the value left untouched. Acceptance writes
    // INV_WIN_ACCEPT_STORAGE_GOLD, which is 5.
    int32_t accept = 0;
    uint32_t item = 0;
    FrameDragMsg drag = {0, 0, type, &item, 0, &accept, 0, 0};
    Deliver(m_window, FRAME_MSG_DRAG_OVER, &drag);
    EXPECT_EQ(accept, type == INV_DRAG_STORAGE_GOLD ? 5 : 0);
  }
}

TEST_F(InvWindowTest, BagSwapsAndRemovalsCloseOnlyTheShownBag) {
  m_world.prefs[INV_PREF_BAG] = 2;
  Open();
  ASSERT_EQ(ShownBag(), 1u);
  // The words are the inventory, then the two slots. The inventory is 1, the same number as the
  // shown slot, so this also checks that the first word is not mistaken for a slot.
  uint32_t others[3] = {1, 2, 3};
  FrameBroadcastMessage(UI_MSG_ITEM_BAG_SLOTS_SWAPPED, others, nullptr);
  EXPECT_EQ(ShownBag(), 1u);
  // Now the shown slot 1 is one of the pair, in the last place, and its panel has to close.
  uint32_t shown[3] = {1, 3, 1};
  FrameBroadcastMessage(UI_MSG_ITEM_BAG_SLOTS_SWAPPED, shown, nullptr);
  EXPECT_EQ(ShownBag(), (uint32_t)INV_NO_BAG);
  EXPECT_EQ(BarsOpenBag(), (uint32_t)INV_NO_BAG);

  FrameSendMessage(m_window, INV_WIN_MSG_SHOW_BAG, (void *)2, nullptr);
  ASSERT_EQ(ShownBag(), 2u);
  // A removal carries the inventory and one slot. Slot 3 is not the shown one, so panel 2 stays
  // until the next broadcast names slot 2.
  uint32_t removedOther[2] = {1, 3};
  FrameBroadcastMessage(UI_MSG_ITEM_BAG_REMOVED, removedOther, nullptr);
  EXPECT_EQ(ShownBag(), 2u);
  uint32_t removed[2] = {1, 2};
  FrameBroadcastMessage(UI_MSG_ITEM_BAG_REMOVED, removed, nullptr);
  EXPECT_EQ(ShownBag(), (uint32_t)INV_NO_BAG);
}

TEST_F(InvWindowTest, ADragOverTheButtonsShowsEachBagAndEndsWithOne) {
  Open();
  FromBar(INV_BAGS_NOTIFY_HOVER_OPEN, 2);
  EXPECT_EQ(ShownBag(), 2u);
  FromBar(INV_BAGS_NOTIFY_HOVER_OPEN, 3);
  EXPECT_EQ(ShownBag(), 3u);
  EXPECT_EQ(Panels(), 2u);  // bag 2's hides while the drag goes on
  FromBar(INV_BAGS_NOTIFY_HOVER_OPEN, 2);
  EXPECT_EQ(ShownBag(), 2u);
  // Three hovers made two panels: the second hover on slot 2 showed the hidden frame again instead
  // of creating a third.
  EXPECT_EQ(m_world.panelsCreated, (std::vector<uint32_t>{2, 3}));  // shown again, not made
  FrameNotifyParent(FrameGetChild(m_window, 2), INV_BAG_NOTIFY_DRAG_ENDED, nullptr, nullptr);
  EXPECT_EQ(Panels(), 1u);
  EXPECT_EQ(ShownBag(), 2u);
  // No bag, or the aggregate window: a hover opens nothing.
  m_world.bags.erase(1);
  // Two separate conditions are tried in turn: slot 1 has lost its bag, then slot 0 still has one
  // but the aggregate window is open. Panel 2 has to survive both.
  FromBar(INV_BAGS_NOTIFY_HOVER_OPEN, 1);
  m_aggregate = true;
  FromBar(INV_BAGS_NOTIFY_HOVER_OPEN, 0);
  EXPECT_EQ(ShownBag(), 2u);
}

TEST_F(InvWindowTest, KeysAndButtonsSelectBags) {
  m_world.prefs[INV_PREF_BAG] = 2;
  Open();
  m_notices.clear();
  // The key of the bag shown leaves it open, but closes the aggregate.
  uint32_t panel = FrameGetChild(m_window, 1);
  Key(INV_WIN_KEY_BAG_FIRST + 1);
  // The same frame id means the panel was kept, not closed and made again.
  EXPECT_EQ(FrameGetChild(m_window, 1), panel);
  EXPECT_EQ(ShownBag(), 1u);
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{INV_WIN_NOTIFY_CLOSE_AGGREGATE}));
  m_notices.clear();
  Key(INV_WIN_KEY_BAG_FIRST + 2);
  // The comparison includes the order: the aggregate window is told to close before the new bag is
  // reported.
  EXPECT_EQ(ShownBag(), 2u);
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{INV_WIN_NOTIFY_CLOSE_AGGREGATE,
                                                INV_WIN_NOTIFY_BAG_OPENED}));
  // A key of a slot without a bag does nothing.
  m_world.bags.erase(3);
  m_notices.clear();
  Key(INV_WIN_KEY_BAG_FIRST + 3);
  EXPECT_EQ(ShownBag(), 2u);
  EXPECT_TRUE(NoticeIds().empty());

  // Clicking the shown bag's button changes nothing; slot 4 leaves the
  // aggregate window alone; an empty button closes the panel.
  FromBar(INV_BAGS_NOTIFY_CLICK, 2);
  EXPECT_EQ(ShownBag(), 2u);
  m_notices.clear();
  // Keys reach only slots 0 to 3, so slot 4 is opened by its button. No close notice may come with
  // it.
  FromBar(INV_BAGS_NOTIFY_CLICK, 4);
  EXPECT_EQ(ShownBag(), 4u);
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{INV_WIN_NOTIFY_BAG_OPENED}));
  // Slot 3 lost its bag above. Its key left the shown panel alone, while its button closes panel
  // 4.
  FromBar(INV_BAGS_NOTIFY_CLICK, 3);
  EXPECT_EQ(ShownBag(), (uint32_t)INV_NO_BAG);
  // The view's toggle message closes the shown bag.
  FrameSendMessage(m_window, INV_WIN_MSG_TOGGLE_BAG, (void *)0, nullptr);
  EXPECT_EQ(ShownBag(), 0u);
  FrameSendMessage(m_window, INV_WIN_MSG_TOGGLE_BAG, (void *)0, nullptr);
  EXPECT_EQ(ShownBag(), (uint32_t)INV_NO_BAG);
  // Slots past the panels from the view never open one.
  FrameSendMessage(m_window, INV_WIN_MSG_SHOW_BAG, (void *)21, nullptr);
  FrameSendMessage(m_window, INV_WIN_MSG_SHOW_BAG, (void *)0x7fffffff, nullptr);
  EXPECT_EQ(ShownBag(), (uint32_t)INV_NO_BAG);
}

TEST_F(InvWindowTest, TheAggregateWindowTakesBagFourAndGivesTheRememberedBack) {
  m_world.prefs[INV_PREF_BAG] = 2;
  Open();
  ASSERT_EQ(ShownBag(), 1u);
  // The flag changes before the message, so that a query sent while the window handles it already
  // gets the new answer.
  m_aggregate = true;
  FrameSendMessage(m_window, INV_WIN_MSG_AGGREGATE_CREATED, nullptr, nullptr);
  EXPECT_EQ(ShownBag(), 4u);
  // While it is open the view's bag messages open nothing.
  FrameSendMessage(m_window, INV_WIN_MSG_SHOW_BAG, (void *)2, nullptr);
  EXPECT_EQ(ShownBag(), 4u);
  m_aggregate = false;
  // 3 means slot 2, which is neither the panel shown now (4) nor the first one (1), so the result
  // can only come from reading the preference again.
  m_world.prefs[INV_PREF_BAG] = 3;
  FrameSendMessage(m_window, INV_WIN_MSG_AGGREGATE_DESTROYED, nullptr, nullptr);
  EXPECT_EQ(ShownBag(), 2u);
}

TEST_F(InvWindowTest, TheDollAndSelectorReachTheView) {
  Open();
  uint32_t doll = FrameGetChild(m_window, INV_WIN_CHILD_DOLL);
  ASSERT_TRUE(doll);
  EXPECT_EQ(Recorded(FrameGetChild(doll, INV_DOLL_CHILD_DOLL)).agent, 100u);
  m_world.inventories[200] = 2;
  // The selection goes down two levels: the window hears the roster and passes agent 200 to the
  // equipment doll, which passes it to the model's frame.
  FrameNotifyParent(FrameGetChild(m_window, INV_WIN_CHILD_ROSTER), POSSE_NOTIFY_SELECTED,
                    (void *)200, nullptr);
  EXPECT_EQ(Recorded(FrameGetChild(doll, INV_DOLL_CHILD_DOLL)).agent, 200u);
  m_notices.clear();
  // The press climbs from the button to the doll, to the window and to the owner. The owner sees
  // the window's own id, 9, not the button's 6.
  FrameNotifyParent(FrameGetChild(doll, INV_DOLL_CHILD_EQUIP_SETS), 6, nullptr, nullptr);
  EXPECT_EQ(NoticeIds(), (std::vector<uint32_t>{INV_WIN_NOTIFY_EQUIP_SETS}));
}

// The title names the member shown: a player by a literal name, a hero
// by a coded one, nobody by the window's name alone.
TEST_F(InvWindowTest, TheTitleNamesTheMemberShown) {
  m_table.Set(0, 849, u"Inventory");
  m_table.Set(0, 51772, u"%str1% of %str2%");
  m_table.Set(0, 8, u"%str1%");
  // Static because agentName is a plain function pointer: its lambda cannot capture, and the
  // pointer it returns has to stay valid after the call. The text is string 8, "%str1%", with the
  // literal Ana filled in, so string 51772 gives "Inventory of Ana".
  static const std::u16string HERO = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Ana", 0u);
  InvWinServices services = INV_TEST_SERVICES;
  services.agentName = [](uint32_t agent) -> const char16_t * {
    return agent == 100 ? u"Brisk Otter" : agent == 200 ? HERO.c_str() : nullptr;
  };
  InvWinSetServices(&services);
  // Titles decode through the string table.
  static const FrameTextDecoderProcs DECODER = {
      [](const char16_t *coded, TextResultFunc func, uint32_t param) {
        UiTextGetSeam()->decode(coded, func, param);
      },
      [](TextResultFunc func, uint32_t param) { UiTextGetSeam()->decodeCancel(func, param); }};
  // Installed before Open, so the title set while opening is decoded too.
  FrameNcSetDecoder(&DECODER);
  Open();
  auto decoded = [&] {
    // The table is updated on both sides of the frame step, so a decode requested during the step
    // still gets its turn before the title is read.
    m_table.Update(16);
    Steps(1);
    m_table.Update(16);
    std::u16string title = FrameGetTitle(m_window);
    return title;
  };
  EXPECT_EQ(decoded(), u"Inventory of Brisk Otter");
  // 200 has a coded name. 300 has none, so the title has to drop the previous member and fall back
  // to the bare window name.
  for (uint32_t agent : {200u, 300u}) {
    FrameNotifyParent(FrameGetChild(m_window, INV_WIN_CHILD_ROSTER), POSSE_NOTIFY_SELECTED,
                      (void *)(uintptr_t)agent, nullptr);
    EXPECT_EQ(decoded(), agent == 200 ? u"Inventory of Ana" : u"Inventory") << agent;
  }
  // TearDown does not touch the decoder, so the test removes its own.
  FrameNcSetDecoder(nullptr);
}

}  // namespace
