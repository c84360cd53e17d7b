// The unclaimed items panel and the weapon-set switch window.
#include "yv/ui/game/inventory/invsalvage_test.h"

namespace {

using Calls = std::vector<std::string>;

// An auxiliary bag of 6 positions holds three items at 0, 2 and 5, so there are gaps between them
// and the last position is in use.
class InvUnclaimedTest : public InvSalvageTest {
protected:
  void SetUp() override {
    InvSalvageTest::SetUp();
    Bag(90, ITEM_BAG_SLOT_AUX, 6);
    const uint32_t PLACED[][2] = {{71, 0}, {72, 2}, {73, 5}};
    for (const auto &placed : PLACED) {
      Item(placed[0], T_SWORD);
      In(placed[0], ITEM_BAG_SLOT_AUX, placed[1]);
    }
  }
  void Remove(uint32_t item, uint32_t bagSlot, uint32_t position) {
    // The item leaves the fake bag before the message goes out, so a handler that looks at the
    // world finds it already gone.
    m_world.items[item].bag = ITEM_BAG_SLOTS;
    m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, item, bagSlot, position});
  }
  uint32_t Slots() const {
    uint32_t n = 0;
    // Probes 64 child codes; a bag with more positions would be undercounted.
    for (int32_t p = 0; p < 64; ++p)
      n += Child(INV_AUX_CHILD_SLOT_FIRST + p) != 0;
    return n;
  }
};

// Accepting sends one request and leaves the panel open. Three removals take the count from 3 to
// 0, and only the last closes it, without a further request.
TEST_F(InvUnclaimedTest, AcceptAllAsksOnceAndTheLastRemovalCloses) {
  ASSERT_TRUE(Open(InvAuxiliaryProc, nullptr));
  EXPECT_EQ(Slots(), 6u);
  CtlBtnClick(Child(INV_AUX_CHILD_ACCEPT_ALL));
  EXPECT_EQ(m_world.calls, Calls{"ItemCliAcceptAuxBag(6)"});
  Remove(71, ITEM_BAG_SLOT_AUX, 0);
  Remove(72, ITEM_BAG_SLOT_AUX, 2);
  EXPECT_TRUE(Open());
  Remove(73, ITEM_BAG_SLOT_AUX, 5);
  EXPECT_FALSE(Open());
  EXPECT_EQ(m_world.calls, Calls{"ItemCliAcceptAuxBag(6)"});
}

// Removals name positions the server chose: one outside the bag, or of
// another bag slot, changes nothing.
TEST_F(InvUnclaimedTest, RemovalsOutsideTheBagAreIgnored) {
  ASSERT_TRUE(Open(InvAuxiliaryProc, nullptr));
  // In order: position 6, the first one outside a bag of 6; the largest position; a real item and
  // position but bag slot 0; and an item the bag does not hold at a valid position, which passes
  // the range check but matches no slot.
  const struct {
    uint32_t item, bagSlot, position;
  } IGNORED[] = {{71, ITEM_BAG_SLOT_AUX, 6}, {72, ITEM_BAG_SLOT_AUX, 0xffffffff},
                 {73, 0, 5}, {99, ITEM_BAG_SLOT_AUX, 1}};
  for (const auto &r : IGNORED)
    m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, r.item, r.bagSlot, r.position});
  EXPECT_TRUE(Open());
  // Each of the three still counts: the panel stays until all have gone.
  Remove(71, ITEM_BAG_SLOT_AUX, 0);
  // Two removals leave one item, so the button must still send its request.
  Remove(73, ITEM_BAG_SLOT_AUX, 5);
  EXPECT_TRUE(Open());
  CtlBtnClick(Child(INV_AUX_CHILD_ACCEPT_ALL));
  EXPECT_EQ(m_world.calls, Calls{"ItemCliAcceptAuxBag(6)"});
  Remove(72, ITEM_BAG_SLOT_AUX, 2);
  EXPECT_FALSE(Open());
}

// Box n belongs to flag preference 12 + n, so the four boxes cover 13 to 16. With 14 and 16 set,
// boxes 2 and 4 start checked, and the loop tests switching both off and on.
TEST_F(InvSalvageTest, EachSetBoxKeepsItsFlagPreference) {
  m_world.prefFlags = {{14, 1}, {16, 1}};
  ASSERT_TRUE(Open(InvEquipSetProc, nullptr));
  for (int32_t box = 1; box <= 4; ++box) {
    SCOPED_TRACE(box);
    const uint32_t check = Child(INV_EQUIP_SET_CHILD_CHECK_FIRST + box - 1);
    ASSERT_TRUE(check);
    const bool was = m_world.prefFlags[12 + box] != 0;
    EXPECT_EQ(CtlBtnIsChecked(check), was);
    // Cleared for each box, so the comparison below proves that one click writes one preference
    // and no other.
    m_world.calls.clear();
    CtlBtnClick(check);
    EXPECT_EQ(m_world.prefFlags[12 + box], was ? 0u : 1u);
    EXPECT_EQ(m_world.calls,
              Calls{"PrefSetFlag(" + std::to_string(12 + box) + ", " + (was ? "0" : "1") + ")"});
  }
}

}  // namespace
