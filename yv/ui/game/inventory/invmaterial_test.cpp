// The material storage pane: which elements get slots, its size, what a
// drop asks the game view for, the hover light and the server's positions.
#include "yv/ui/game/inventory/invstorage_test.h"

#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"

namespace {

// Each test fills a fake storage with element records and items, opens a real pane on bag slot 5
// and sends it drags or item broadcasts. Results are read from the child frames, the colour of
// their count text and the recorded broadcasts. IRON, DYE and WOOD are item ids; their elements
// are set by each test.
enum : uint32_t { IRON = 10, DYE = 11, WOOD = 12, MATERIALS = 5 };

class InvMaterialTest : public InvStorageTest {
protected:
  uint32_t Pane(uint32_t size, uint32_t style = INV_BAG_STYLE_NO_TITLE) {
    // The bag must exist before the pane, which reads its size and creates its slots only once, on
    // creation.
    StorageBag(MATERIALS, size);
    const uint32_t pane = FrameCreate(m_owner, style, 9, InvElementBagProc,
                                      (void *)(uintptr_t)MATERIALS, nullptr);
    // 300 is higher than any pane here needs, so rows are placed from y = 280 downwards.
    FrameSetRect(pane, {0, 0}, {208, 300});
    Steps(2);
    return pane;
  }
  static uint32_t Children(uint32_t frame) {
    uint32_t n = 0;
    for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, c))
      ++n;
    return n;
  }
  static uint32_t CountColor(uint32_t slot) {
    // Child 1 of a slot is its count text, whose colour shows which of the three looks the slot
    // has.
    return CtlTextGetColor(FrameGetChild(slot, 1));
  }
};

TEST_F(InvMaterialTest, StoredElementsGetSlotsAndThePaneMeasuresItsRows) {
  Elements(38);
  // The two ways to have no slot: the not-stored flag, and a slot index out of range. With 40
  // positions that leaves 38 children.
  m_storage.elements[38] = {INV_ELEMENT_FLAG_NOT_STORED, 38};  // kept elsewhere
  m_storage.elements[39] = {0, 41};                            // no slot
  const uint32_t pane = Pane(40);
  EXPECT_EQ(Children(pane), 38u);
  FramePoint size = {0, 0};
  FrameMeasure(&size, pane, {800, 600});
  EXPECT_EQ(size.x, 208.0f);
  EXPECT_EQ(size.y, 264.0f) << "13 rows of 20 and 4";
  // Three to a row from the top, 60 x 16 at x = 4, 74 and 144.
  FramePoint pos, box;
  // Child code 5 is storage slot 4, the fifth child: second row, middle column.
  FrameGetPlacement(FrameGetChild(pane, 1 + 4), &pos, &box, nullptr, nullptr);
  EXPECT_EQ(pos.x, 74.0f);
  EXPECT_EQ(pos.y, 300.0f - 20 - 20);
  EXPECT_EQ(box.x, 60.0f);
  EXPECT_EQ(box.y, 16.0f);
}

TEST_F(InvMaterialTest, ABagPastTheElementsMakesNoSlotPastElementForty) {
  Elements(41);
  const uint32_t pane = Pane(60);
  EXPECT_EQ(Children(pane), 41u);
  EXPECT_LE(m_storage.highestRecord, 41u) << "no element record past 40 was read";
  // The server's positions past the elements change nothing.
  Material(IRON, 7);
  // Position 50 lies within the bag of 60 but past the last element; 500 lies outside the bag
  // altogether.
  m_world.Broadcast(UI_MSG_ITEM_PLACED, {1, IRON, MATERIALS, 50});
  m_world.Broadcast(UI_MSG_ITEM_PLACED, {1, IRON, MATERIALS, 500});
  Steps(1);
  EXPECT_LE(m_storage.highestRecord, 41u);
}

TEST_F(InvMaterialTest, DropsGoToTheElementsPosition) {
  Elements(20);
  Material(IRON, 7, 25);
  Material(WOOD, 3, 1);
  Item(DYE, T_DYE);
  const uint32_t pane = Pane(20);
  const struct {
    uint32_t item;
    uint32_t modifiers;
    int32_t accept;
    const char *move;
  } CASES[] = {
      {IRON, 0, INV_ACCEPT_MOVE, "0x1000019e {10 5 7 0}"},
      {IRON, 0x4, INV_ACCEPT_MOVE, "0x1000019e {10 5 7 1}"},
      {WOOD, 0x4, INV_ACCEPT_MOVE, "0x1000019e {12 5 3 0}"},  // one cannot be split
      {DYE, 0, INV_ACCEPT_NONE, nullptr},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.item);
    // Cleared for each case, so a refused drop must leave the list empty.
    m_broadcasts.clear();
    EXPECT_EQ(DropOn(pane, INV_DRAG_ITEM, c.item, true, c.modifiers), c.accept);
    if (c.move)
      EXPECT_EQ(m_broadcasts, std::vector<std::string>{c.move});
    else
      EXPECT_TRUE(m_broadcasts.empty());
  }
  // A bag or gold is no material.
  EXPECT_EQ(DropOn(pane, INV_DRAG_BAG, IRON, false), INV_ACCEPT_NONE);
  // The data still names IRON, which the pane accepts as an item drag, so the refusal comes from
  // the drag type alone.
  EXPECT_EQ(DropOn(pane, INV_DRAG_GOLD, IRON, false), INV_ACCEPT_NONE);
  // The material tab hands its drops over as message 70.
  m_broadcasts.clear();
  // Here the split is a field of the drop and not a modifier key; with 25 pieces it is kept.
  InvSlotDrop drop = {IRON, 1};
  FrameSendMessage(pane, INV_MATERIAL_MSG_DROP, &drop, nullptr);
  EXPECT_EQ(m_broadcasts, std::vector<std::string>{"0x1000019e {10 5 7 1}"});
}

TEST_F(InvMaterialTest, TheHoveredElementLightsUpUntilTheDragLeaves) {
  Elements(10);
  Material(IRON, 7, 25);
  m_world.items[IRON].bag = MATERIALS;
  m_world.items[IRON].position = 7;
  const uint32_t pane = Pane(10);
  // Child codes are the storage slot plus 1: 8 is element 7, which holds IRON, and 3 is element 2,
  // which holds nothing.
  const uint32_t iron = FrameGetChild(pane, 8), empty = FrameGetChild(pane, 3);
  EXPECT_EQ(CountColor(iron), INV_ELEMENT_COLOR_FILLED);
  EXPECT_EQ(CountColor(empty), INV_ELEMENT_COLOR_EMPTY);
  // The item is held over the pane and not dropped, so the light stays on until the drag leaves.
  DropOn(pane, INV_DRAG_ITEM, IRON, false);
  EXPECT_EQ(CountColor(iron), INV_ELEMENT_COLOR_HIGHLIGHT);
  Deliver(pane, FRAME_MSG_DRAG_HOVER, nullptr);
  EXPECT_EQ(CountColor(iron), INV_ELEMENT_COLOR_FILLED);
  // The stack leaves the storage: the slot empties.
  m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, IRON, MATERIALS, 7});
  EXPECT_EQ(CountColor(iron), INV_ELEMENT_COLOR_EMPTY);
}

}  // namespace
