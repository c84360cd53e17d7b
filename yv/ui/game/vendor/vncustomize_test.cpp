// The customization page over the piece fakes.
#include "engine/controls/ctlml.h"
#include "yv/ui/game/vendor/vnservice_test.h"

namespace {

class VnCustomizeTest : public VnSvcTest {
protected:
  void SetUp() override {
    VnSvcTest::SetUp();
    m_world.bagItems[0] = 900;
    m_world.prefFlags[61] = 1;
    // 51 can be customized, 52 already is; 53 is not of a kind that ever
    // can be, 54 is but not now.
    Typed(51, 2, 0x2000000);
    m_svc.items[51].canCustomize = true;
    Typed(52, 2, 0x2000000);
    m_world.items[52].customized = true;
    Typed(53, 2, 0);
    m_svc.items[53].canCustomize = true;
    Typed(54, 2, 0x2000000);
  }
  uint32_t Open(uint32_t price) {
    // A local is enough here, as the page copies the price while it is created and keeps no
    // pointer to the record.
    const VendorServiceRecord record = {VN_KIND_CUSTOMIZE, 5, price, 1};
    m_page = Page(OpenWindow({&record}), 0);
    m_panel = FrameGetChild(m_page, VN_CUSTOMIZE_CHILD_INVENTORY);
    return m_page;
  }
  // Sends the notification of a pressed row to the panel, which leads to the page's Select. A
  // failed ASSERT_TRUE leaves just this helper, not the test that called it.
  void Press(uint32_t item) {
    const uint32_t row = CtlFrameListGetItemFrameId(VnPlayerInventorySectionList(m_panel, 0), item);
    ASSERT_TRUE(row);
    FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, nullptr, nullptr);
  }
  uint32_t Button() const { return FrameGetChild(m_page, VN_CUSTOMIZE_CHILD_CUSTOMIZE); }

  uint32_t m_page = 0, m_panel = 0;
};

// The filter answers true for what is hidden. 52 stays listed because itemCustomized is asked
// before canCustomize, which was not set for it; 53 is hidden for want of the flag although its
// canCustomize is true.
TEST_F(VnCustomizeTest, PanelListsWhatCanBeOrIsCustomized) {
  EXPECT_FALSE(VnCustomizeFilter(51, nullptr));
  EXPECT_FALSE(VnCustomizeFilter(52, nullptr));
  EXPECT_TRUE(VnCustomizeFilter(53, nullptr));
  EXPECT_TRUE(VnCustomizeFilter(54, nullptr));
  EXPECT_TRUE(VnCustomizeFilter(77, nullptr));  // unknown
  m_world.gold = 1000;
  Open(500);
  for (uint32_t item : {51u, 52u})
    EXPECT_TRUE(FrameSendMessage(m_panel, VN_INV_MSG_ITEM_IS_SHOWN, (void *)(uintptr_t)item, nullptr)) << item;
  for (uint32_t item : {53u, 54u})
    EXPECT_FALSE(FrameSendMessage(m_panel, VN_INV_MSG_ITEM_IS_SHOWN, (void *)(uintptr_t)item, nullptr)) << item;
  // The equipped items are shown from the start.
  EXPECT_TRUE(FrameSendMessage(FrameGetChild(m_panel, VN_INV_CHILD_BAG_SELECT), VN_BAG_SELECT_MSG_IS_SHOWN,
                               (void *)(uintptr_t)VN_SECTION_EQUIPPED, nullptr));

  // The customized row is labelled and cannot be customized again.
  const uint32_t row = CtlFrameListGetItemFrameId(VnPlayerInventorySectionList(m_panel, 0), 52);
  ASSERT_TRUE(row);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(row, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED)));
  EXPECT_FALSE(
      FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(VnPlayerInventorySectionList(m_panel, 0), 51),
                                 VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED)));
  // The 1000 gold covers the price of 500, so it is canCustomize that keeps the button disabled.
  // The click is sent all the same and must produce no order.
  Press(52);
  EXPECT_FALSE(FrameIsEnabled(Button()));
  Click(Button());
  EXPECT_TRUE(m_world.calls.empty());
}

TEST_F(VnCustomizeTest, PriceGatesTheButtonAndTheOrderPaysIt) {
  m_world.gold = 499;
  Open(500);
  Press(51);
  const uint32_t detail = FrameGetChild(m_page, VN_CUSTOMIZE_CHILD_DETAIL);
  ASSERT_TRUE(FrameIsShown(detail));
  EXPECT_FALSE(FrameIsEnabled(Button()));
  // The change of gold reaches the detail, which passes its new answer to the page. Exactly the
  // price is enough: 500 against 500.
  m_world.SetGold(500);
  EXPECT_TRUE(FrameIsEnabled(Button()));
  m_world.SetGold(20);
  EXPECT_FALSE(FrameIsEnabled(Button()));
  m_world.SetGold(800);
  m_world.answer = UiPieceWorld::ANSWER_DONE;
  Click(Button());
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"CharCliTransactExecute(4, 500, 1 [51], -, 0, 0 [], -)"});
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{VN_SOUND_FILES[VN_SOUND_CUSTOMIZE]});
  // Customize disabled the button itself as it sent the order.
  EXPECT_FALSE(FrameIsEnabled(Button()));
  // The item comes back customized: grey, and no second order.
  m_world.items[51].customized = true;
  m_svc.items[51].canCustomize = false;
  m_world.Broadcast(UI_MSG_ITEM_CHANGED, {51});
  EXPECT_FALSE(FrameIsEnabled(Button()));

  m_world.answer = UiPieceWorld::ANSWER_REFUSED;
  m_world.refuseCode = 3;
  m_svc.items[51].canCustomize = true;
  // No broadcast followed the change to canCustomize, so the button is still disabled. The click
  // gets through on the check in Customize, which asks for canCustomize and the gold but not for
  // the customized mark.
  Click(Button());
  const uint32_t box = FrameGetChild(m_page, VN_CUSTOMIZE_CHILD_ERROR);
  ASSERT_TRUE(box);
  EXPECT_TRUE(IsText(ErrorText(box), 1083));
}

}  // namespace
