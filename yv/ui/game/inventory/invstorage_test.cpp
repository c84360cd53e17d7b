// The account storage window: its tabs by the panes owned and bought, the
// gold moves within the limits, the drags of gold and of items onto tabs.
#include "yv/ui/game/inventory/invstorage_test.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frplace.h"

namespace {

// The ids come back as the first word of the expected move broadcasts, so the strings below depend
// on these two numbers.
enum : uint32_t { SWORD = 20, IRON = 21 };

// Opens the window over the faked storage. A test sets panes, feature, gold and preferences before
// Open, because the window takes its tabs and button states from them as it is built.
class InvAccountTest : public InvStorageTest {
protected:
  // The arguments fill the storage notice's record: by default there is no material pane and no
  // extra pane. The steps let the window settle before a test looks at its children.
  uint32_t Open(uint32_t material = 0, uint32_t extraPane = 0) {
    InvAccountCreate create = {7, material, extraPane};
    m_window = FrameCreate(m_owner, 0, 9, InvAccountProc, &create, nullptr);
    FrameSetRect(m_window, {0, 0}, {400, 500});
    Steps(2);
    return m_window;
  }
  uint32_t Pages() { return FrameGetChild(m_window, INV_STORAGE_CHILD_PAGES); }
  uint32_t Child(int32_t code) { return FrameGetChild(m_window, code); }
  // A tab's child code is the complement of its page number, so page 0 has tab -1 and page 14 has
  // tab -15. Tabs and pages can then share one parent without their codes meeting.
  uint32_t Tab(int32_t page) { return FrameGetChild(Pages(), ~page); }
  // Owned storage panes of 20 positions in bag slots 7 and on.
  void Panes(uint32_t n) {
    // The count is passed on unclamped while bags are made for at most 14 panes (bag slots 7 to
    // 20), so a test can report more panes than there are slots.
    m_storage.panes = n;
    for (uint32_t i = 0; i < n && i < 14; ++i)
      StorageBag(7 + i, 20);
  }
  void Click(int32_t code) {
    CtlBtnClick(Child(code));
    Steps(1);
  }

  uint32_t m_window = 0;
};

// Checks the two pure functions without a window. Feature 12 is capped at 9, giving 4 + 9 = 13;
// feature 0 with the extra pane gives 4 + 0 + 1 = 5.
TEST_F(InvAccountTest, AvailablePanesAndTabLooks) {
  EXPECT_EQ(InvStorageAvailablePanes(12, false), 13u);
  EXPECT_EQ(InvStorageAvailablePanes(0, true), 5u);
  // With 6 panes available and the extra one among them, tab 5, the last available, takes the
  // extra look. Tabs after it show the look of the tab before: tab 6 has text 87535 and icon 9
  // there, but 87536 and 10 without the extra pane. Tabs before it and the material tab keep their
  // own.
  const struct {
    uint32_t tab, available;
    bool extra;
    uint32_t text, icon;
  } CASES[] = {
      {5, 6, true, 100279, 16},  {6, 6, true, 87535, 9},   {4, 6, true, 87534, 8},
      {13, 6, true, 100285, 12}, {6, 6, false, 87536, 10}, {13, 13, false, 100279, 16},
      {14, 6, true, 18435, 17},  {0, 14, true, 47760, 0},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.tab);
    const InvStorageTab look = InvStorageTabLook(c.tab, c.available, c.extra);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.icon, c.icon);
  }
}

TEST_F(InvAccountTest, PanesPastTheBoughtOnesAreDisabled) {
  Panes(14);
  // The total lies above the cap of 9 on purpose: 13 panes are available of the 14 owned, which
  // leaves only page 13 disabled.
  m_storage.feature = 12;  // 4 + 9
  Open(1);
  for (int32_t page = 0; page < 14; ++page)
    EXPECT_EQ(CtlPageIsPageEnabled(Pages(), page), page < 13) << page;
  EXPECT_TRUE(CtlPageIsPageEnabled(Pages(), INV_STORAGE_MATERIAL_TAB));
  // The pane not bought yet is faded; the bought ones and the materials not.
  EXPECT_EQ(FrameGetOpacity(Tab(13)), 0.5f);
  // Tab 12 is the last one available, so together with tab 13 it pins the exact boundary of the
  // fading.
  EXPECT_EQ(FrameGetOpacity(Tab(12)), 1.0f);
  EXPECT_EQ(FrameGetOpacity(Tab(INV_STORAGE_MATERIAL_TAB)), 1.0f);
  // Each pane shows its own storage bag.
  EXPECT_EQ(CtlPageGetCurrentPage(Pages()), 0);
}

TEST_F(InvAccountTest, MorePanesThanBagSlotsMakeFourteenTabs) {
  Panes(20);
  m_storage.feature = 9;
  Open();
  // Pages and tabs are siblings under the page control; the sign of the child code tells them
  // apart, so only negative codes are counted.
  uint32_t tabs = 0;
  for (uint32_t c = FrameGetRelative(Pages(), FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(Pages(), FRAME_RELATION_NEXT_CHILD, c))
    tabs += FrameGetCode(c) < 0;
  EXPECT_EQ(tabs, 14u);
  // Code 14 would be the material page, which is absent because Open was called without the
  // material flag. A fifteenth storage page would also show up here.
  EXPECT_FALSE(FrameGetChild(Pages(), 14));
}

TEST_F(InvAccountTest, TheRememberedTabOpensAndSwitchingIsRemembered) {
  Panes(3);
  m_storage.feature = 9;
  // The preference holds a page number, and 14 is the material page, so the window must be opened
  // with the material flag for it to exist.
  m_storage.prefValues[INV_STORAGE_PREF_PAGE] = 14;
  Open(1);
  EXPECT_EQ(CtlPageGetCurrentPage(Pages()), INV_STORAGE_MATERIAL_TAB);
  CtlBtnClick(Tab(2));
  Steps(1);
  // The click alone must write the preference; the window is not closed first.
  EXPECT_EQ(m_storage.prefValues[INV_STORAGE_PREF_PAGE], 2u);
}

// The rows sit on the two limits: 100000 carried and 1000000 stored. A move is bounded by what the
// source holds and by the room left at the target. When that bound is 1 there is nothing to ask
// and the gold moves at once; when it is larger a dialog opens.
TEST_F(InvAccountTest, GoldMovesWithinTheLimits) {
  Panes(1);
  // In the first row min(1, 1000000 - 999999) = 1 is deposited, in the second min(5, 100000 -
  // 99999) = 1 is withdrawn. The call names both new totals, carried then stored, and not the
  // amount moved. In the third and fourth rows the target of the opposite move is full, so that
  // button is disabled.
  const struct {
    uint32_t gold, storage;
    bool deposit, withdraw;
    int32_t click;
    const char *call;   // a move at once
    int32_t dialog;     // or the dialog it opens
  } CASES[] = {
      {1, 999999, true, true, INV_STORAGE_CHILD_DEPOSIT, "ItemCliTransferGold(0, 1000000)", 0},
      {99999, 5, true, true, INV_STORAGE_CHILD_WITHDRAW, "ItemCliTransferGold(100000, 4)", 0},
      {100000, 5, true, false, INV_STORAGE_CHILD_DEPOSIT, nullptr,
       INV_STORAGE_CHILD_DEPOSIT_DIALOG},
      {5, 1000000, false, true, INV_STORAGE_CHILD_WITHDRAW, nullptr,
       INV_STORAGE_CHILD_WITHDRAW_DIALOG},
      {0, 0, false, false, INV_STORAGE_CHILD_DEPOSIT, nullptr, 0},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.gold << " " << c.storage);
    m_storage.gold = c.gold;
    m_storage.storageGold = c.storage;
    m_world.calls.clear();
    Open();
    EXPECT_EQ(FrameIsEnabled(Child(INV_STORAGE_CHILD_DEPOSIT)), c.deposit);
    EXPECT_EQ(FrameIsEnabled(Child(INV_STORAGE_CHILD_WITHDRAW)), c.withdraw);
    // The message goes straight to the button even when it is disabled, as in the last row, where
    // it must cause neither a call nor a dialog.
    FrameSendMessage(Child(c.click), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    Steps(1);
    EXPECT_EQ(m_world.calls,
              c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    // A row's dialog of 0 equals neither code, so both dialogs are then expected to be missing.
    for (int32_t dialog : {INV_STORAGE_CHILD_DEPOSIT_DIALOG, INV_STORAGE_CHILD_WITHDRAW_DIALOG})
      EXPECT_EQ(Child(dialog) != 0, dialog == c.dialog) << dialog;
    // Each row opens a new window under the same owner with the same child code, so the previous
    // one has to go first.
    FrameDestroy(m_window);
  }
}

TEST_F(InvAccountTest, TheDialogsAmountMovesAndTheButtonsFollowTheCounters) {
  Panes(1);
  m_storage.gold = 500;
  Open();
  Click(INV_STORAGE_CHILD_DEPOSIT);
  const uint32_t dialog = Child(INV_STORAGE_CHILD_DEPOSIT_DIALOG);
  ASSERT_TRUE(dialog);
  uint32_t amount = 200;
  FrameNotifyParent(dialog, GM_GOLD_SPLIT_NOTIFY_AMOUNT, &amount, nullptr);
  // An amount past what the counters allow by now is refused.
  amount = 501;
  FrameNotifyParent(dialog, GM_GOLD_SPLIT_NOTIFY_AMOUNT, &amount, nullptr);
  // 500 - 200 = 300 carried and 0 + 200 = 200 stored. The fake only records the request and leaves
  // the counters alone, so 501 is still measured against 500 and adds no second call.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"ItemCliTransferGold(300, 200)"});
  // The server's answer.
  m_storage.gold = 300;
  // The counters are changed by hand before the broadcast, because the window reads them again
  // when the message arrives.
  m_storage.storageGold = 200;
  m_world.Broadcast(UI_MSG_ITEM_STORAGE_GOLD, {1, 200});
  EXPECT_TRUE(FrameIsEnabled(Child(INV_STORAGE_CHILD_WITHDRAW)));
  // Carried gold is now at its limit, so withdrawing is disabled although 200 are still stored.
  m_storage.gold = 100000;
  m_world.Broadcast(UI_MSG_ITEM_GOLD, {1, 100000});
  EXPECT_FALSE(FrameIsEnabled(Child(INV_STORAGE_CHILD_WITHDRAW)));
}

TEST_F(InvAccountTest, GoldDragsOpenTheDialogs) {
  Panes(1);
  m_storage.gold = 500;
  m_storage.storageGold = 700;
  Open();
  // The storage gold dropped where it was taken (the inventory window)
  // asks for the amount to withdraw; dropped nowhere, nothing.
  FrameDragMsg ended = {0, 0, INV_DRAG_STORAGE_GOLD, nullptr, 0, nullptr, 0, 0};
  // The end of the drag is delivered as a hand-made notification from the gold display, once with
  // no acceptance and once with the gold acceptance code.
  FrameNotifyRec notice = {Child(INV_STORAGE_CHILD_GOLD), INV_STORAGE_CHILD_GOLD,
                           GM_GOLD_NOTIFY_DROP, &ended, nullptr};
  Deliver(m_window, FRAME_MSG_CHILD_NOTIFY, &notice);
  EXPECT_FALSE(Child(INV_STORAGE_CHILD_WITHDRAW_DIALOG));
  ended.dropAccepted = INV_STORAGE_ACCEPT_GOLD;
  Deliver(m_window, FRAME_MSG_CHILD_NOTIFY, &notice);
  Steps(1);
  EXPECT_TRUE(Child(INV_STORAGE_CHILD_WITHDRAW_DIALOG));
  // The carried gold is taken while a deposit is possible, and asks.
  EXPECT_EQ(DropOn(m_window, INV_DRAG_GOLD, 0), INV_STORAGE_ACCEPT_GOLD);
  Steps(1);
  EXPECT_TRUE(Child(INV_STORAGE_CHILD_DEPOSIT_DIALOG));
  // The storage is now full, so no deposit is possible and the window refuses the same drag it
  // took before. An item is refused as well, since only the tabs take items.
  m_storage.storageGold = 1000000;
  EXPECT_EQ(DropOn(m_window, INV_DRAG_GOLD, 0, false), INV_ACCEPT_NONE);
  EXPECT_EQ(DropOn(m_window, INV_DRAG_ITEM, SWORD, false), INV_ACCEPT_NONE);
}

TEST_F(InvAccountTest, ItemsDroppedOnTabsMoveIntoTheirPanes) {
  Panes(4);
  m_storage.feature = 9;
  // Each element n is given storage slot n, which is why iron, as element 6, is expected at
  // position 6.
  Elements(10);
  StorageBag(INV_MATERIAL_BAG_SLOT, 10);
  Item(SWORD, T_SWORD, 0, 3);
  Item(IRON, T_TROPHY, 0, 4);
  m_storage.itemElement[IRON] = 6;
  Open(1);
  // The broadcast words are item, bag slot, position and split flag. Tab 3 means bag slot 7 + 3 =
  // 10, and tab 1 with the modifier means 8 with the flag set. Iron goes to material bag slot 5 at
  // its element's slot 6. The sword has no element, so the material tab refuses it. The split row
  // comes before the two material rows, so the final page check also shows that a plain drop does
  // not switch tabs.
  const struct {
    int32_t tab;
    uint32_t item, modifiers;
    int32_t accept;
    const char *move;
  } CASES[] = {
      {3, SWORD, 0, (int32_t)INV_STORAGE_ACCEPT_ITEM, "0x1000019e {20 10 255 0}"},
      {1, SWORD, 0x4, (int32_t)INV_STORAGE_ACCEPT_ITEM, "0x1000019e {20 8 255 1}"},
      {INV_STORAGE_MATERIAL_TAB, IRON, 0, (int32_t)INV_STORAGE_ACCEPT_ITEM,
       "0x1000019e {21 5 6 0}"},
      {INV_STORAGE_MATERIAL_TAB, SWORD, 0, INV_ACCEPT_NONE, nullptr},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.tab);
    m_broadcasts.clear();
    EXPECT_EQ(DropOn(Tab(c.tab), INV_DRAG_ITEM, c.item, true, c.modifiers), c.accept);
    if (c.move)
      EXPECT_EQ(m_broadcasts, std::vector<std::string>{c.move});
    else
      EXPECT_TRUE(m_broadcasts.empty());
  }
  // A split drop opens the tab it went to.
  EXPECT_EQ(CtlPageGetCurrentPage(Pages()), 1);
}

}  // namespace
