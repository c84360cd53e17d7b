// The aggregate bag window: which bag slots it shows, in which style, and
// how it follows bags coming and going and the grid preference.
#include "yv/ui/game/inventory/invstorage_test.h"

#include "engine/controls/ctlview.h"

namespace {

// Each test opens the window over five fake bags and reads back its list as text, one "slot:style"
// entry per panel, so that one comparison covers which slots show, their order and their style.
// News is broadcast and the rig stepped before the list is read again.
class InvAggregateTest : public InvStorageTest {
protected:
  void SetUp() override {
    InvStorageTest::SetUp();
    // Slot 4 gets a bag too, so its absence from the list means something.
    for (uint32_t slot = 0; slot < 5; ++slot)
      Bag(900 + slot, slot, slot == 2 ? 5 : 10);
  }
  uint32_t Open() {
    m_window = FrameCreate(m_owner, 0, 9, InvAggregateProc, nullptr, nullptr);
    FrameSetRect(m_window, {0, 0}, {300, 500});
    Steps(2);
    return m_window;
  }
  uint32_t List() { return CtlViewGetPage(FrameGetChild(m_window, INV_AGGREGATE_CHILD_VIEW)); }
  // The shown bag slots and their panels' styles, as "slot:style".
  std::vector<std::string> Panels() {
    std::vector<std::string> out;
    // Looks well past slots 0 to 3, so a panel for a slot that should not show would appear in the
    // result.
    for (uint32_t slot = 0; slot < 21; ++slot)
      if (uint32_t panel = FrameGetChild(List(), (int32_t)slot)) {
        char line[32];
        snprintf(line, sizeof line, "%u:%#x", slot,
                 FrameTestStyles(panel, INV_AGGREGATE_STYLE_GRID));
        out.push_back(line);
      }
    return out;
  }

  uint32_t m_window = 0;
};

TEST_F(InvAggregateTest, CarriedBagsShowAsBlocksOrAsOneGrid) {
  const struct {
    uint32_t grid;
    std::vector<std::string> panels;
  } CASES[] = {
      {0, {"0:0x2000", "1:0x2000", "2:0x2000", "3:0x2000"}},
      {1, {"0:0x7000", "1:0x7000", "2:0x7000", "3:0x7000"}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.grid);
    m_world.prefFlags[INV_AGGREGATE_PREF_GRID] = c.grid;
    Open();
    EXPECT_EQ(Panels(), c.panels) << "bag slot 4 never shows here";
    // The next case opens its window with the same child code, so this one has to go first.
    FrameDestroy(m_window);
  }
}

TEST_F(InvAggregateTest, TheListFollowsBagsAndTheGridPreference) {
  Open();
  m_world.RemoveBag(2);
  Steps(1);
  EXPECT_EQ(Panels(), (std::vector<std::string>{"0:0x2000", "1:0x2000", "3:0x2000"}));
  m_world.prefFlags[INV_AGGREGATE_PREF_GRID] = 1;
  m_world.Broadcast(0x1000013f, {INV_AGGREGATE_PREF_GRID, 1});
  Steps(1);
  EXPECT_EQ(Panels(), (std::vector<std::string>{"0:0x7000", "1:0x7000", "3:0x7000"}));
  // Another flag leaves the list alone.
  m_world.prefFlags[INV_AGGREGATE_PREF_GRID] = 0;
  // The preference already reads 0 here, so a mistaken rebuild would show up as 0x2000 panels.
  m_world.Broadcast(0x1000013f, {88, 1});
  Steps(1);
  EXPECT_EQ(Panels(), (std::vector<std::string>{"0:0x7000", "1:0x7000", "3:0x7000"}));
}

}  // namespace
