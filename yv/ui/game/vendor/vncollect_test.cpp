// The collector's exchange page over the piece fakes.
#include "engine/controls/ctltext.h"
#include "yv/ui/game/vendor/vnservice_test.h"

namespace {

// Fixture that seeds a trophy and its stacks with Trophy, opens the page on a record with Open,
// and lets each test read the page's frames. What the page sends is checked as text in
// m_world.calls.
class VnCollectTest : public VnSvcTest {
protected:
  // Trophy 90 (definition 333) wanted `needed` times; stacks of it by id.
  void Trophy(uint32_t needed, std::vector<std::pair<uint32_t, uint32_t>> stacks) {
    Item(90, 0, 0, needed);
    m_svc.items[90].itemDef = 333;
    for (auto [id, quantity] : stacks) {
      Typed(id, 30, 0x80000, quantity, id % 5);
      // The stacks share definition 333 with the trophy, and that is how the page finds them;
      // their ids differ from 90.
      m_svc.items[id].itemDef = 333;
    }
  }
  uint32_t Open(uint32_t trophy) {
    for (uint32_t reward : m_rewards)
      Item(reward, 10);
    // The record points into m_rewards, so that vector must not grow or shrink once the page is
    // open.
    m_record = {{VN_KIND_COLLECT, 5, 0, 1}, 1.0f, (uint32_t)m_rewards.size(), m_rewards.data(), u"", trophy};
    m_page = Page(OpenWindow({&m_record.head}), 0);
    return m_page;
  }
  uint32_t Button() const { return FrameGetChild(m_page, VN_COLLECT_CHILD_EXCHANGE); }
  std::u16string Shortfall() const {
    TArray<char16_t> coded(32);
    CtlTextGetCodedText(FrameGetChild(m_page, VN_COLLECT_CHILD_SHORTFALL), &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }

  std::vector<uint32_t> m_rewards = {80, 81};
  CharCliVendorTextList m_record = {};
  uint32_t m_page = 0;
};

// With stacks 1, 2 and 4 and 5 needed, the first two give 3 and the last gives the remaining 2.
// When the stacks fall short, all are still counted in full and the result is false.
TEST_F(VnCollectTest, TakeGivesFromTheSmallestStacksUntilCovered) {
  struct Case {
    std::vector<uint32_t> quantities;
    uint32_t needed;
    std::vector<uint32_t> counts;
    bool covered;
  } cases[] = {
      {{1, 2, 4}, 5, {1, 2, 2}, true},
      {{1, 2, 4}, 7, {1, 2, 4}, true},
      {{2, 2}, 5, {2, 2}, false},
      {{3, 9}, 0, {0, 0}, true},
  };
  for (const Case &c : cases) {
    // The 99 would show through if a count were left unwritten, as for the stacks that give 0.
    std::vector<uint32_t> counts(c.quantities.size(), 99);
    EXPECT_EQ(VnCollectTake(c.quantities.data(), (uint32_t)c.quantities.size(), c.needed, counts.data()),
              c.covered);
    EXPECT_EQ(counts, c.counts);
  }
}

TEST_F(VnCollectTest, ExchangeHandsOverJustEnoughSmallestFirst) {
  Trophy(5, {{71, 2}, {72, 1}, {73, 4}});
  Typed(74, 30, 0x80000, 50);  // another definition
  m_svc.items[74].itemDef = 334;
  Open(90);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, VN_COLLECT_CHILD_COUNT)));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(m_page, VN_COLLECT_CHILD_SHORTFALL)));
  ASSERT_TRUE(FrameIsEnabled(Button()));
  m_world.answer = UiPieceWorld::ANSWER_DONE;
  Click(Button());
  // By size the stacks run 72 (1), 71 (2), 73 (4), so 1 + 2 + 2 makes 5. Stack 74 stays out, and
  // of the two rewards 80 is the one asked for.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{
                               "CharCliTransactExecute(2, 0, 3 [72 71 73], [1 2 2], 0, 1 [80], -)"});
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{VN_SOUND_FILES[VN_SOUND_CRAFT]});
}

TEST_F(VnCollectTest, ShortfallNamesTheMissingCountUntilPickedUp) {
  Trophy(5, {{71, 2}, {72, 2}});
  Open(90);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, VN_COLLECT_CHILD_SHORTFALL)));
  // Two stacks of 2 cover 4 of the 5, so 1 is missing.
  EXPECT_EQ(Shortfall(), std::u16string(TextEncodeIdArgs(969, TEXT_PARAM_NUM_FIRST, 1u, TEXT_PARAM_CODED_FIRST,
                                                         m_world.items[90].name, 0u)));
  EXPECT_FALSE(FrameIsEnabled(Button()));
  Click(Button());
  EXPECT_TRUE(m_world.calls.empty());

  // Picked up in another bag; one stack dropped and picked up again.
  Trophy(5, {{76, 1}});
  // The new stack brings the total to 4 + 1 = 5.
  m_world.Place(76, 1);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(m_page, VN_COLLECT_CHILD_SHORTFALL)));
  EXPECT_TRUE(FrameIsEnabled(Button()));
  // Stacks 72 and 76 remain with 2 + 1 = 3, so 2 are missing.
  m_world.Remove(71);
  EXPECT_FALSE(FrameIsEnabled(Button()));
  EXPECT_EQ(Shortfall(), std::u16string(TextEncodeIdArgs(969, TEXT_PARAM_NUM_FIRST, 2u, TEXT_PARAM_CODED_FIRST,
                                                         m_world.items[90].name, 0u)));
  // Writing the quantity tells the page nothing, so the change has to be broadcast by hand.
  m_world.items[72].quantity = 4;
  m_world.Broadcast(UI_MSG_ITEM_CHANGED, {72});
  EXPECT_TRUE(FrameIsEnabled(Button()));
  Click(Button());
  EXPECT_EQ(m_world.calls,
            std::vector<std::string>{"CharCliTransactExecute(2, 0, 2 [76 72], [1 4], 0, 1 [80], -)"});
}

TEST_F(VnCollectTest, CollectorWithoutTrophyGivesTheRewardForNothing) {
  // With trophy 0 the count and shortfall children are not created, and the order goes out with no
  // stacks.
  Open(0);
  EXPECT_FALSE(FrameGetChild(m_page, VN_COLLECT_CHILD_COUNT));
  EXPECT_FALSE(FrameGetChild(m_page, VN_COLLECT_CHILD_SHORTFALL));
  ASSERT_TRUE(FrameIsEnabled(Button()));
  m_world.answer = UiPieceWorld::ANSWER_REFUSED;
  m_world.refuseCode = 5;
  Click(Button());
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"CharCliTransactExecute(2, 0, 0 [], -, 0, 1 [80], -)"});
  const uint32_t box = FrameGetChild(m_page, VN_COLLECT_CHILD_ERROR);
  ASSERT_TRUE(box);
  EXPECT_TRUE(IsText(ErrorText(box), 1085));
}

}  // namespace
