// The bag panel on the frame system: its grid, the set-up of its slots,
// what double-clicks and drops on them ask for, and how it follows the
// item client's messages.
#include "yv/ui/game/inventory/invdrop_test.h"

#include "engine/frame/frplace.h"

namespace {

// The low numbers are item ids and the two from 100 up are the ids of the bags themselves, so any
// id in an expected string below can be looked up here.
enum : uint32_t {
  SWORD = 1, TROPHY = 2, DYE = 3, LOOSE_BAG = 4, KIT7 = 5, STACK = 6, SET_SWORD = 7,
  BACKPACK = 100, POUCH = 101,
  USE_MODE = 0x1000000,
};

// What each slot of a panel was sent, as "msg:param".
std::map<uint32_t, std::vector<std::string>> *g_sent;
// Added to a slot by Spy as an extra class. It records the messages from INV_SLOT_MSG_USE_DRAG
// (77) to INV_SLOT_MSG_HIGHLIGHT (83) and hands each message on to FrameDefProc, so listening does
// not swallow it. The key is the slot's child code, not its position: codes start at
// INV_BAG_CHILD_FIRST, which is 2, so position 5 is found under 7.
int32_t SentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (g_sent && hdr->msgId >= INV_SLOT_MSG_USE_DRAG && hdr->msgId <= INV_SLOT_MSG_HIGHLIGHT) {
    std::string value = std::to_string((uintptr_t)param);
    // This message carries a pointer to a record, so its fields are written out here; the address
    // itself would differ from run to run.
    if (hdr->msgId == INV_SLOT_MSG_USE_DRAG) {
      const auto *use = (const InvSlotUseDrag *)param;
      value = std::to_string(use->type) + (use->overlay ? "+overlay" : "");
    }
    (*g_sent)[FrameGetCode(hdr->frameId)].push_back(std::to_string(hdr->msgId) + ":" + value);
  }
  return FrameDefProc(hdr, param, extra);
}

class InvBagTest : public InvTest {
protected:
  // Bag slot 0 gets 20 positions and bag slot 1 gets 5. Every item goes into bag 0, so a panel on
  // bag 1 starts empty. Positions 1, 2, 4 and those from 10 up stay free for the drop and
  // empty-slot checks.
  void SetUp() override {
    InvTest::SetUp();
    g_sent = &m_sent;
    Bag(BACKPACK, 0, 20);
    Bag(POUCH, 1, 5);
    Item(SWORD, T_SWORD);
    In(SWORD, 0, 0);
    Item(TROPHY, T_TROPHY);
    In(TROPHY, 0, 3);
    Item(DYE, T_DYE, USE_MODE | 0x20000000).data.dye = 3;  // a dyed overlay
    In(DYE, 0, 5);
    Item(LOOSE_BAG, T_BAG);
    In(LOOSE_BAG, 0, 6);
    Item(KIT7, T_TOOL, USE_MODE);
    In(KIT7, 0, 7);
    m_inv.tool[KIT7] = 7;
    Item(STACK, T_TROPHY, 0, 5);
    In(STACK, 0, 8);
    Item(SET_SWORD, T_SWORD).setMask = 1;
    In(SET_SWORD, 0, 9);
  }
  // The pointer is cleared first, so messages sent while the base fixture tears down are no longer
  // recorded.
  void TearDown() override {
    g_sent = nullptr;
    InvTest::TearDown();
  }
  // The bag slot travels as the creation parameter. The size is what InvBagMeasure gives for
  // twenty positions in five columns.
  uint32_t Panel(uint32_t bagSlot, uint32_t style = 0) {
    const uint32_t panel =
        FrameCreate(m_owner, style, 9, InvBagProc, (void *)(uintptr_t)bagSlot, nullptr);
    FrameSetRect(panel, {0, 0}, {211, 206});
    return panel;
  }
  // Call this once the panel has its slots: what they were sent at creation is not recorded, and
  // slots made by a later rebuild have no spy. Tests therefore broadcast something afterwards to
  // make the panel send again.
  void Spy(uint32_t panel) {
    for (uint32_t p = 0; p < 20; ++p)
      if (uint32_t slot = FrameGetChild(panel, (int32_t)(p + INV_BAG_CHILD_FIRST)))
        FrameAddClass(slot, SentProc, 0);
    m_sent.clear();
  }
  // Raises a notice as if the slot at this position had sent it, so the panel's own handling runs
  // without any mouse input.
  static void Notify(uint32_t panel, uint32_t position, uint32_t notify, void *a) {
    FrameNotifyParent(FrameGetChild(panel, (int32_t)(position + INV_BAG_CHILD_FIRST)), notify, a,
                      nullptr);
  }
  // Counts child codes upward from the first slot and stops at the first gap, so it relies on the
  // slots being numbered without holes.
  static uint32_t Slots(uint32_t panel) {
    uint32_t n = 0;
    while (FrameGetChild(panel, (int32_t)(n + INV_BAG_CHILD_FIRST)))
      ++n;
    return n;
  }
  std::map<uint32_t, std::vector<std::string>> m_sent;
};

// A column is 41 wide and a row 50 high, plus 6 around the grid: five columns give 5 * 41 + 6 =
// 211, and four rows give 4 * 50 + 6 = 206. At width 300 the wide style fits seven columns (293),
// which need three rows (156). The compact height counts only newly begun rows, without the 6, and
// a height never falls to 0 but stays at 1.
TEST_F(InvBagTest, MeasureFollowsTheGrid) {
  const struct {
    const char *name;
    std::vector<uint32_t> sizes;  // bag slots 0, 1, 2
    uint32_t style, bagSlot, positions;
    float width;
    uint32_t startColumn;
    FramePoint size;
  } cases[] = {
      {"twenty in rows of five", {20}, 0, 0, 20, 500, 0, {211, 206}},
      {"wide grid follows the width", {20}, INV_BAG_STYLE_WIDE, 0, 20, 300, 0, {293, 156}},
      {"wide grid never under five", {20}, INV_BAG_STYLE_WIDE, 0, 20, 100, 0, {211, 206}},
      {"compact after 20", {20, 5, 10}, INV_BAG_STYLE_COMPACT, 1, 5, 0, 0, {211, 50}},
      {"compact after 25", {20, 5, 10}, INV_BAG_STYLE_COMPACT, 2, 10, 0, 0, {211, 100}},
      {"compact after 18", {18, 5}, INV_BAG_STYLE_COMPACT, 1, 5, 0, 3, {211, 50}},
      {"compact, all on the last row", {18, 2}, INV_BAG_STYLE_COMPACT, 1, 2, 0, 3, {211, 1}},
      {"empty", {0}, 0, 0, 0, 0, 0, {211, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Compact panels go on where the bags before them stopped, so the sizes of the earlier bags
    // matter. After 18 positions the next one is in column 18 % 5 = 3; five more then fill two
    // places on the old row and three on one new row, giving a height of 50.
    m_world.bagSizes.clear();
    for (uint32_t i = 0; i < c.sizes.size(); ++i)
      m_world.bagSizes[i] = c.sizes[i];
    EXPECT_EQ(InvBagStartColumn(c.style, c.bagSlot, InvBagColumns(c.style, c.width)),
              c.startColumn);
    const FramePoint size = InvBagMeasure(c.style, c.bagSlot, c.positions, c.width);
    EXPECT_EQ(size.x, c.size.x);
    EXPECT_EQ(size.y, c.size.y);
  }
}

// The y axis runs upward, so the first row has the largest y: 206 - 4 - 48 = 154. Each further row
// is 50 lower, which puts position 19, in the fourth row and fifth column, at y 4 and x 4 + 4 * 41
// = 168.
TEST_F(InvBagTest, SlotsFillRowsFromTheTopLeft) {
  const uint32_t panel = Panel(0, INV_BAG_STYLE_NO_TITLE);  // the title takes 20 off the top
  Steps(1);
  ASSERT_EQ(Slots(panel), 20u);
  const struct {
    uint32_t position;
    float x, y;
  } cases[] = {{0, 4, 206 - 4 - 48}, {4, 4 + 4 * 41, 154}, {5, 4, 104}, {19, 168, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.position);
    FramePoint pos, size, parentSize;
    uint32_t anchor = 0;
    FrameGetPlacement(FrameGetChild(panel, (int32_t)(c.position + INV_BAG_CHILD_FIRST)), &pos,
                      &size, &parentSize, &anchor);
    EXPECT_EQ(pos.x, c.x);
    EXPECT_EQ(pos.y, c.y);
  }
}

// The compacted message makes the panel send each slot its item and then its flags. Position 9
// holds the item with a set mask, and its flags differ from the others by 0x20.
TEST_F(InvBagTest, SlotsShowTheirItemsWithTheBagLook) {
  const uint32_t panel = Panel(0);
  Spy(panel);
  m_world.Broadcast(UI_MSG_ITEM_BAG_COMPACTED, {1, 0});
  EXPECT_EQ(m_sent[2], (std::vector<std::string>{"82:1", "80:2565"}));   // 0xa05
  EXPECT_EQ(m_sent[3], (std::vector<std::string>{"82:0", "80:2565"}));
  EXPECT_EQ(m_sent[11], (std::vector<std::string>{"82:7", "80:2597"}));  // 0xa25
}

TEST_F(InvBagTest, DoubleClicksUseEquipOrOpen) {
  const uint32_t panel = Panel(0);
  Spy(panel);
  FramePoint point = {0, 0};
  Notify(panel, 5, INV_SLOT_NOTIFY_DOUBLE_CLICK, &point);  // the dye: its mode starts
  EXPECT_EQ(m_sent[7], std::vector<std::string>{"77:12+overlay"});
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{INV_SOUND_DYE});

  Notify(panel, 0, INV_SLOT_NOTIFY_DOUBLE_CLICK, &point);  // no doll: the controlled character
  m_inv.dollAgent = INV_TEST_DOLL_AGENT;
  Notify(panel, 0, INV_SLOT_NOTIFY_DOUBLE_CLICK, &point);  // the doll's member
  // Each double-click on the sword gives two broadcasts, the first naming the agent and the second
  // the item and the agent. Agent 500 is used without a doll and 600 once one is set.
  EXPECT_EQ(m_broadcasts, (std::vector<std::string>{"0x1000019c {500}", "0x1000019d {1 500}",
                                                     "0x1000019c {600}", "0x1000019d {1 600}"}));
  // The loose bag (item 4) and the kit (item 5) take different calls. The list compared below also
  // shows that the dye, sword, trophy and empty position made none.
  Notify(panel, 6, INV_SLOT_NOTIFY_DOUBLE_CLICK, &point);
  Notify(panel, 7, INV_SLOT_NOTIFY_DOUBLE_CLICK, &point);
  Notify(panel, 3, INV_SLOT_NOTIFY_DOUBLE_CLICK, &point);  // a trophy: nothing
  Notify(panel, 1, INV_SLOT_NOTIFY_DOUBLE_CLICK, &point);  // an empty position: nothing
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"ItemCliUseBagItem(4, -1)",
                                                     "ItemCliUseItem(5)"}));
}

TEST_F(InvBagTest, DropsAskTheGameViewToMove) {
  const uint32_t panel = Panel(0);
  // The broadcast words are item, bag, position and split. A split is passed on only for the stack
  // of five: the single trophy asks for one and still gets 0. Adding 0u turns the enumerators into
  // plain uint32_t, so the pairs have one type.
  for (auto [item, split] : {std::pair{TROPHY + 0u, 1u}, {STACK + 0u, 1u}, {STACK + 0u, 0u}}) {
    InvSlotDrop drop = {item, split};
    Notify(panel, 12, INV_SLOT_NOTIFY_DROP, &drop);
  }
  InvSlotDrop storage = {STACK, 1};
  // A storage drop names no slot, so the request carries position 255 in place of 12.
  FrameSendMessage(panel, INV_BAG_MSG_STORAGE_DROP, &storage, nullptr);
  EXPECT_EQ(m_broadcasts, (std::vector<std::string>{"0x1000019e {2 0 12 0}", "0x1000019e {6 0 12 1}",
                                                     "0x1000019e {6 0 12 0}",
                                                     "0x1000019e {6 0 255 1}"}));
  // The page is dropped twice, before and after item 70 exists. Only the second drop leads to a
  // call, with book, page, bag and position.
  InvBookPage page = {70, 4};
  Notify(panel, 2, INV_SLOT_NOTIFY_BOOK_PAGE, &page);
  EXPECT_TRUE(m_world.calls.empty());  // no such book
  Item(70, ITEM_TYPE_BOOK);
  Notify(panel, 2, INV_SLOT_NOTIFY_BOOK_PAGE, &page);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"ItemCliRemoveBookPage(70, 4, 0, 2)"});
}

// Bag slot 1 has five positions, so 4 is the last valid one and has child code 6. The other
// placements must neither reach a slot nor create one, which is why both the size of the record
// and the slot count are checked.
TEST_F(InvBagTest, FollowsTheItemClientAndIgnoresPositionsOutsideTheBag) {
  const uint32_t panel = Panel(1);
  ASSERT_EQ(Slots(panel), 5u);
  Spy(panel);
  Item(40, T_TROPHY);
  m_world.Broadcast(UI_MSG_ITEM_PLACED, {1, 40, 1, 4});
  m_world.Broadcast(UI_MSG_ITEM_PLACED, {1, 40, 0, 4});     // another bag
  m_world.Broadcast(UI_MSG_ITEM_PLACED, {1, 40, 1, 5});     // past the end
  m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, 40, 1, 9999});
  EXPECT_EQ(m_sent[6], (std::vector<std::string>{"82:40", "80:2565"}));
  EXPECT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(Slots(panel), 5u);
  // The removal adds a second pair after the two entries of the placement: item 0 at index 2, then
  // the flags again.
  m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, 40, 1, 4});
  EXPECT_EQ(m_sent[6].back(), "80:2565");
  EXPECT_EQ(m_sent[6][2], "82:0");

  // A bigger bag rebuilds the slots and tells the window.
  m_world.bagSizes[1] = 10;
  // The world's bag size is changed before the broadcast, so the message and the size the panel
  // can look up agree on 10.
  m_world.Broadcast(UI_MSG_ITEM_BAG_RESIZED, {1, 1, 10});
  EXPECT_EQ(Slots(panel), 10u);
  ASSERT_FALSE(m_notices.empty());
  EXPECT_EQ(m_notices.back().notifyId, INV_BAG_NOTIFY_RESIZED);
  // The bag going away takes the panel with it.
  m_world.Broadcast(UI_MSG_ITEM_BAG_SLOTS_SWAPPED, {1, 3, 2});
  // The swap was between slots 3 and 2, so the panel on slot 1 must survive it; only the removal
  // of its own bag ends it.
  EXPECT_TRUE(FrameIsValid(panel));
  m_world.Broadcast(UI_MSG_ITEM_BAG_REMOVED, {1, 1});
  EXPECT_FALSE(FrameIsValid(panel));
}

// The offer is in place before the panel is created and includes 999, an item that is not in the
// bag, so creation must cope with an unknown id. Afterwards each message may reach only the slot
// holding its item: code 5 for the trophy at position 3 and code 2 for the sword at position 0.
TEST_F(InvBagTest, ItemsInTheTradeOfferAreHighlighted) {
  m_inv.offer = {{TROPHY, 1}, {999, 1}};
  const uint32_t panel = Panel(0);
  EXPECT_TRUE(FrameIsValid(panel));
  Spy(panel);
  m_world.Broadcast(UI_MSG_TRADE_ITEM_REMOVED, {TROPHY});
  m_world.Broadcast(UI_MSG_TRADE_ITEM_ADDED, {SWORD});
  m_world.Broadcast(UI_MSG_TRADE_ITEM_ADDED, {POUCH});  // not in this bag
  EXPECT_EQ(m_sent[5], std::vector<std::string>{"83:0"});
  EXPECT_EQ(m_sent[2], std::vector<std::string>{"83:1"});
  EXPECT_EQ(m_sent.size(), 2u);
}

}  // namespace
