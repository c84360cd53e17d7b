// The bags bar and the trash on the frame system: drops on the bag buttons
// end to end (query, then drop), the buttons following the bag messages,
// their key labels, and the trash asking before it destroys.
#include "yv/ui/game/inventory/invdrop_test.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frkey.h"

namespace {

// Items and bags share one id space. The ids turn up unchanged in the expected calls and
// broadcasts, so 103 in ItemCliMoveBag(103, 1, 255) is EMPTY_BAG.
enum : uint32_t {
  TROPHY = 1, CHEST = 2, STACK = 3, LOOSE_BAG = 4, IN_BAG_2 = 5,
  BACKPACK = 100, POUCH = 101, SATCHEL = 102, EMPTY_BAG = 103,
};

// A frame proc has no access to the fixture, so the record is reached through this pointer. It is
// null outside a test, and SentProc then records nothing.
std::map<int32_t, std::vector<std::string>> *g_sent;
// Files each slot message under the child code of the button that got it, as "id:word"; the word
// travels in the pointer itself, so item 104 sent with message 82 becomes "82:104". The message is
// still passed on afterwards.
int32_t SentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (g_sent && hdr->msgId >= INV_SLOT_MSG_BACKGROUND && hdr->msgId <= INV_SLOT_MSG_ITEM)
    (*g_sent)[FrameGetCode(hdr->frameId)].push_back(std::to_string(hdr->msgId) + ":" +
                                                    std::to_string((uintptr_t)param));
  return FrameDefProc(hdr, param, extra);
}

class InvBagsTest : public InvTest {
protected:
  void SetUp() override {
    InvTest::SetUp();
    g_sent = &m_sent;
    Bag(BACKPACK, 0, 20);
    Bag(POUCH, 1, 5);
    Bag(SATCHEL, 2, 10);
    Bag(EMPTY_BAG, 3, 5);
    Item(TROPHY, T_TROPHY);
    In(TROPHY, 0, 0);
    Item(IN_BAG_2, T_TROPHY);
    // This item is what makes SATCHEL a bag with contents: it gets swapped rather than moved into
    // another bag, and the trash refuses it.
    In(IN_BAG_2, 2, 0);
    Item(CHEST, T_ARMOR).equipSlot = 2;
    Item(STACK, T_TROPHY, 0, 5);
    In(STACK, 0, 1);
    Item(LOOSE_BAG, T_BAG);
    In(LOOSE_BAG, 0, 2);
    m_bar = FrameCreate(m_owner, 0, 9, InvBagsProc, nullptr, nullptr);
    FrameSetRect(m_bar, {0, 0}, {260, 48});
  }
  void TearDown() override {
    // Detached before the base fixture tears down, so messages sent while the frames go away are
    // no longer recorded.
    g_sent = nullptr;
    InvTest::TearDown();
  }
  uint32_t Button(uint32_t i) const { return FrameGetChild(m_bar, (int32_t)i); }
  // Clearing comes last, so the record holds only what is sent after Spy returns.
  void Spy() {
    for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i)
      FrameAddClass(Button(i), SentProc, 0);
    m_sent.clear();
  }
  std::map<int32_t, std::vector<std::string>> m_sent;
  uint32_t m_bar = 0;
};

// Every case is accepted with the same code; what differs is the outcome, either a direct client
// call or a broadcast. The broadcast words begin with the item and the button's bag, and the last
// one is 1 only when a stack is split.
TEST_F(InvBagsTest, DropsOnBagButtons) {
  const struct {
    const char *name;
    uint32_t button, type, item, modifiers;
    std::vector<std::string> calls, broadcasts;
  } cases[] = {
      {"a bag with items on an empty button swaps", 4, INV_DRAG_BAG, SATCHEL, 0,
       {"ItemCliSwapBagSlots(2, 4)"}, {}},
      {"an empty placed bag goes into the button's bag", 1, INV_DRAG_BAG, EMPTY_BAG, 0,
       {"ItemCliMoveBag(103, 1, 255)"}, {}},
      {"a loose bag on an empty button is put to use", 4, INV_DRAG_BAG, LOOSE_BAG, 0,
       {"ItemCliUseBagItem(4, 4)"}, {}},
      {"a loose bag on a button with a bag moves in", 1, INV_DRAG_BAG, LOOSE_BAG, 0, {},
       {"0x1000019e {4 1 255 0}"}},
      {"equipped armour is taken off into the bag", 1, INV_DRAG_ITEM, CHEST, 0,
       {"GmItemUnequip(500, 2, 1, 255)"}, {}},
      {"a stack with the split key", 2, INV_DRAG_ITEM, STACK, 0x4, {}, {"0x1000019e {3 2 255 1}"}},
      {"a single item never splits", 2, INV_DRAG_ITEM, TROPHY, 0x4, {}, {"0x1000019e {1 2 255 0}"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    m_world.calls.clear();
    m_broadcasts.clear();
    EXPECT_EQ(DropOn(Button(c.button), c.type, c.item, true, c.modifiers), INV_ACCEPT_MOVE);
    EXPECT_EQ(m_world.calls, c.calls);
    EXPECT_EQ(m_broadcasts, c.broadcasts);
  }
}

// A button whose bag changes gets message 82 with the new bag item, or 0 when the bag is gone,
// followed by message 80. The order of the two is part of the expectation.
TEST_F(InvBagsTest, ButtonsFollowTheBagsAndTheOpenBag) {
  Spy();
  m_world.AddBag(4, 104);
  // The last two words are the swapped slots: button 1 now shows 103 and button 3 shows 101.
  m_world.Broadcast(UI_MSG_ITEM_BAG_SLOTS_SWAPPED, {1, 1, 3});
  m_world.RemoveBag(2);
  m_world.AddBag(7, 107);  // a storage pane: not on the bar
  EXPECT_EQ(m_sent[4], (std::vector<std::string>{"82:104", "80:7"}));
  EXPECT_EQ(m_sent[1], (std::vector<std::string>{"82:103", "80:7"}));
  EXPECT_EQ(m_sent[3], (std::vector<std::string>{"82:101", "80:7"}));
  EXPECT_EQ(m_sent[2], (std::vector<std::string>{"82:0", "80:7"}));
  EXPECT_TRUE(m_sent[0].empty());
  m_sent.clear();
  // Opening a bag reaches all five buttons with one message each, not just the one that was
  // opened.
  FrameSendMessage(m_bar, INV_BAGS_MSG_OPEN_BAG, (void *)(uintptr_t)2, nullptr);
  const char *expected[] = {"78:10", "78:12", "78:13", "78:11", "78:12"};
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(m_sent[i], std::vector<std::string>{expected[i]}) << i;
}

// Button i looks for the key bound to 178 + i, for i below 4. Keys 12 and 14 both carry 181, so
// button 3 is labelled 14; 0 means no label.
TEST_F(InvBagsTest, KeyLabelsForTheFirstFourButtons) {
  uint32_t table[KEY_NUM_KEYS] = {};
  table[10] = 178;  // open bag slot 0
  table[12] = 181;
  table[14] = 181;  // a later key wins
  table[15] = 182;  // bag slot 4: no label
  Spy();
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);
  Steps(1);
  const char *expected[] = {"81:10", "81:0", "81:0", "81:14", "81:0"};
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(m_sent[i], std::vector<std::string>{expected[i]}) << i;
  // The remap table is set without naming a frame, so it is emptied again to keep these keys out
  // of later tests.
  uint32_t none[KEY_NUM_KEYS] = {};
  FrameSetKeyRemapTable(KEY_NUM_KEYS, none);
}

// The bar replaces what the button passed on by the bag slot: the hover over button 1 carries item
// 101, yet the notice says 1.
TEST_F(InvBagsTest, ClicksAndHoversNameTheBagSlot) {
  FramePoint point = {0, 0};
  FrameNotifyParent(Button(3), INV_SLOT_NOTIFY_CLICK, &point, nullptr);
  FrameNotifyParent(Button(1), INV_SLOT_NOTIFY_HOVER_OPEN, (void *)(uintptr_t)POUCH, nullptr);
  ASSERT_EQ(m_notices.size(), 2u);
  EXPECT_EQ(m_notices[0].notifyId, INV_BAGS_NOTIFY_CLICK);
  EXPECT_EQ(m_notices[0].a, 3u);
  EXPECT_EQ(m_notices[1].notifyId, INV_BAGS_NOTIFY_HOVER_OPEN);
  EXPECT_EQ(m_notices[1].a, 1u);
}

// Code 4 means the trash takes the item and 0 that it refuses. The loop checks only the codes; the
// drops after it also open the confirmation box, which is child 0 of the trash.
TEST_F(InvBagsTest, TrashAsksBeforeItDestroys) {
  const uint32_t trash = FrameGetChild(m_bar, INV_BAGS_CHILD_TRASH);
  ASSERT_NE(trash, 0u);
  const struct {
    const char *name;
    uint32_t type, item;
    int32_t code;
  } cases[] = {
      {"an item", INV_DRAG_ITEM, TROPHY, 4},
      {"the backpack", INV_DRAG_BAG, BACKPACK, 0},
      {"an empty bag", INV_DRAG_BAG, EMPTY_BAG, 4},
      {"a bag with items", INV_DRAG_BAG, SATCHEL, 0},
      {"a loose bag", INV_DRAG_BAG, LOOSE_BAG, 4},
      {"a use mode", INV_DRAG_USE_TOOL, TROPHY, 0},
      {"an item the client forgot", INV_DRAG_ITEM, 999, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropOn(trash, c.type, c.item, false), c.code);
  }
  // Cancel does nothing; OK destroys the item the box was opened for.
  EXPECT_EQ(DropOn(trash, INV_DRAG_ITEM, TROPHY), 4);
  uint32_t box = FrameGetChild(trash, 0);
  ASSERT_NE(box, 0u);
  FrameSendMessage(FrameGetChild(box, DLG_MSG_CHILD_CANCEL), CTL_BTN_MSG_CLICK, nullptr, nullptr);
  Steps(1);
  EXPECT_TRUE(m_world.calls.empty());
  // A different item from the cancelled one, so that the id 103 in the destroy call shows the
  // second box did not keep the first item.
  EXPECT_EQ(DropOn(trash, INV_DRAG_BAG, EMPTY_BAG), 4);
  box = FrameGetChild(trash, 0);
  ASSERT_NE(box, 0u);
  FrameSendMessage(FrameGetChild(box, DLG_MSG_CHILD_OK), CTL_BTN_MSG_CLICK, nullptr, nullptr);
  Steps(1);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"ItemCliDestroyItem(103)"});
}

}  // namespace
