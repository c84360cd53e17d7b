// The start page, the catalogue frame with its tabs, and the navigation
// bar's cart list, inside the store base as the pre-game screen opens it.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/store/storeentry_test.h"

namespace {

class StoreCatalogueTest : public StoreEntryTest {
protected:
  CStoreBase *Start(uint32_t flags) {
    CStoreBase *base = OpenOnStartPage({7, flags, 0});
    // The pages' places, as the data's form gives them.
    FrameSetRect(Child(STORE_CHILD_START_PAGE), {0, 0}, {800, 540});
    FrameSetRect(Child(STORE_CHILD_NAV_BAR), {0, 550}, {800, 48});
    Steps(5);
    return base;
  }
  // A left click in the middle of the frame, through the platform's input.
  void MouseDown(uint32_t frame) {
    Steps();
    FrameRect r = {};
    FrameGetVisibleRect(&r, frame);
    FramePoint screen = {};
    FrameGetScreenSize(&screen);
    ASSERT_GT(r.x1, r.x0);
    m_rig->ClickUi(0, (r.x0 + r.x1) / 2 / screen.x, (r.y0 + r.y1) / 2 / screen.y);
    Steps();
  }
  uint32_t StartPart(int32_t code) { return FrameGetChild(Child(STORE_CHILD_START_PAGE), code); }
  // The details page inside a catalogue view.
  uint32_t DetailsOf(int32_t view) {
    uint32_t page = 0;
    FrameSendMessage(FrameGetChild(Child(STORE_CHILD_STORE), view), CTL_VIEW_MSG_GET_PAGE, nullptr,
                     &page);
    return page;
  }
  size_t Sounds() const {
    return (size_t)std::count(g_storeCalls.begin(), g_storeCalls.end(), "Sound 175330");
  }
};

TEST_F(StoreCatalogueTest, PromotionOpensItsRecordOnTheCategoryPage) {
  // 0x4 picks the panel, 0x20 the record: 73, of category 1.
  CStoreBase *base = Start(0x4 | 0x20);
  ASSERT_NE(base, nullptr);
  ASSERT_NE(StartPart(0), 0u);
  MouseDown(StartPart(0));
  Steps(5);
  EXPECT_EQ(Sounds(), 1u);
  EXPECT_EQ(base->state.GetState(), STORE_STATE_STORE_LAST);
  EXPECT_EQ(base->shownEntry, 73u);
  // Category 1 first put its first listed preselection (90) into view 1
  // and the offer bar; the record then slid in with view 2.
  Steps(30);
  const uint32_t store = Child(STORE_CHILD_STORE);
  const uint32_t details = DetailsOf(2);
  ASSERT_NE(details, 0u);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_PRICE)));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(details, STORE_DETAILS_PHONE)));
  EXPECT_GT(FrameGetOpacity(FrameGetChild(store, 2)), 0.99f);
  EXPECT_LT(FrameGetOpacity(FrameGetChild(store, 1)), 0.01f);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(store, 0)));
}

TEST_F(StoreCatalogueTest, PanelsWithoutARecordOpenNothing) {
  for (uint32_t flags : {0x100u, 0u}) {
    SCOPED_TRACE(flags);
    CStoreBase *base = Start(flags);
    ASSERT_NE(base, nullptr);
    const uint32_t panel = StartPart(0);
    // Panel 10 has an upper line, panel 12 (no flag) only the lower one.
    EXPECT_EQ(FrameGetChild(panel, 4) != 0, flags == 0x100);
    EXPECT_NE(FrameGetChild(panel, 5), 0u);
    MouseDown(panel);
    Steps(5);
    EXPECT_EQ(base->state.GetState(), STORE_STATE_START_PAGE);
    EXPECT_EQ(base->shownEntry, STORE_ENTRY_NONE);
    FrameDestroy(m_store);
    Steps();
  }
}

TEST_F(StoreCatalogueTest, HeadersAndTabsOpenTheirCategories) {
  CStoreBase *base = Start(0);
  ASSERT_NE(base, nullptr);
  // The column of category 0 is the first item of the start page's view.
  const uint32_t column = CtlFrameListGetItemFrameId(StartPart(2), 0);
  ASSERT_NE(column, 0u);
  MouseDown(FrameGetChild(column, 0));
  Steps(5);
  EXPECT_EQ(base->state.GetState(), STORE_STATE_STORE_START);
  // Tab 0 is category 1, tab 1 category 0.
  const uint32_t tabs = Child(STORE_CHILD_CATEGORIES);
  FrameNotifyParent(FrameGetChild(tabs, 0), 6, nullptr, nullptr);
  Steps(2);
  EXPECT_EQ(base->state.GetState(), STORE_STATE_STORE_LAST);
  FrameNotifyParent(FrameGetChild(tabs, 1), 6, nullptr, nullptr);
  Steps(2);
  EXPECT_EQ(base->state.GetState(), STORE_STATE_STORE_START);
}

// Each column tiles the candidates the cart lists, in the region's variant
// (price class 1 here); a tile opens its record on its category's page.
TEST_F(StoreCatalogueTest, ColumnsTileTheirListedCandidatesAndATileOpensItsRecord) {
  CStoreBase *base = Start(0);
  ASSERT_NE(base, nullptr);
  uint32_t lists[2] = {};
  for (uint32_t c = 0; c < 2; ++c) {
    const uint32_t column = CtlFrameListGetItemFrameId(StartPart(2), c);
    ASSERT_NE(column, 0u);
    lists[c] = FrameGetChild(column, 1);
  }
  const struct {
    uint32_t column, record;
    bool tiled;
  } cases[] = {
      {0, 67, true}, {0, 0, true},   {0, 1, false},  // 1 is another region's variant
      {0, 7, true},  {0, 19, false}, {0, 20, false}, {1, 61, true},
      {1, 19, true}, {1, 73, false},  // no candidate of the column
  };
  for (const auto &c : cases)
    EXPECT_EQ(CtlFrameListGetItemFrameId(lists[c.column], c.record) != 0, c.tiled)
        << c.column << " " << c.record;
  const uint32_t tile = CtlFrameListGetItemFrameId(lists[1], 61);
  ASSERT_NE(tile, 0u);
  MouseDown(tile);
  Steps(5);
  EXPECT_EQ(Sounds(), 1u);
  EXPECT_EQ(base->state.GetState(), STORE_STATE_STORE_LAST);
  EXPECT_EQ(base->shownEntry, 61u);
}

TEST_F(StoreCatalogueTest, ShowingTheShownRecordChangesNothingAndNoneSwapsEmpty) {
  CStoreBase *base = Start(0);
  ASSERT_NE(base, nullptr);
  FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, (void *)1, nullptr);
  Steps(2);
  const uint32_t store = Child(STORE_CHILD_STORE);
  auto opacities = [&] {
    Steps(30);
    return std::make_pair(FrameGetOpacity(FrameGetChild(store, 1)),
                          FrameGetOpacity(FrameGetChild(store, 2)));
  };
  // The category opened on its first listed preselection, in view 1.
  EXPECT_EQ(opacities(), std::make_pair(1.0f, 0.0f));
  EXPECT_EQ(base->shownEntry, 90u);
  FrameBroadcastMessage(STORE_MSG_SHOW_ENTRY, (void *)61, nullptr);
  EXPECT_EQ(opacities(), std::make_pair(0.0f, 1.0f));
  FrameBroadcastMessage(STORE_MSG_SHOW_ENTRY, (void *)61, nullptr);
  EXPECT_EQ(opacities(), std::make_pair(0.0f, 1.0f));
  // -1 brings the other view in without a new record.
  FrameSendMessage(store, STORE_MSG_SHOW_ENTRY, (void *)(uintptr_t)-1, nullptr);
  EXPECT_EQ(opacities(), std::make_pair(1.0f, 0.0f));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(DetailsOf(1), STORE_DETAILS_NOTICE)));
  EXPECT_EQ(base->shownEntry, 61u);
}

TEST_F(StoreCatalogueTest, CartListFollowsTheCartAndAZeroQuantityBlocksCheckout) {
  CStoreBase *base = Start(0);
  ASSERT_NE(base, nullptr);
  const uint32_t nav = Child(STORE_CHILD_NAV_BAR);
  const uint32_t list = FrameGetChild(nav, 3);
  ASSERT_NE(list, 0u);
  const uint32_t view = FrameGetChild(list, 0);
  base->cart.Add(0);
  base->cart.Add(19);
  Steps(40);
  // The panel opened with the first entry; both checkout buttons are on.
  EXPECT_GT(FrameGetOpacity(list), 0.99f);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(nav, 1)));
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(list, 1)));
  const uint32_t row = CtlFrameListGetItemFrameId(view, 1);
  ASSERT_NE(row, 0u);
  uint32_t record = 0;
  FrameSendMessage(row, STORE_ROW_MSG_RECORD, nullptr, &record);
  EXPECT_EQ(record, 19u);

  // Typing 0 paints the name red and stops the list's checkout.
  const uint32_t edit = FrameGetChild(row, 1);
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, (void *)u"0", nullptr);
  FrameNotifyParent(edit, 6, nullptr, nullptr);
  Steps(2);
  EXPECT_EQ(base->cart.QuantityOf(19), 0u);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(row, 2)), 0xFFFF0000u);
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(list, 1)));
  FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, (void *)u"3", nullptr);
  FrameNotifyParent(edit, 6, nullptr, nullptr);
  Steps(2);
  EXPECT_EQ(base->cart.QuantityOf(19), 3u);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(row, 2)), 0xFFF0F0F0u);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(list, 1)));

  // Emptying the cart takes every row away and closes the panel.
  base->cart.Clear();
  Steps(60);
  EXPECT_FALSE(CtlFrameListGetItemFrameId(view, 0));
  EXPECT_FALSE(CtlFrameListGetItemFrameId(view, 1));
  EXPECT_LT(FrameGetOpacity(list), 0.01f);
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(nav, 1)));
}

TEST_F(StoreCatalogueTest, RemovingARowTakesOnlyThatEntry) {
  CStoreBase *base = Start(0);
  ASSERT_NE(base, nullptr);
  const uint32_t view = FrameGetChild(FrameGetChild(Child(STORE_CHILD_NAV_BAR), 3), 0);
  base->cart.Add(0);
  base->cart.Add(30);
  Steps(5);
  const uint32_t row = CtlFrameListGetItemFrameId(view, 0);
  FrameNotifyParent(FrameGetChild(row, 0), 6, nullptr, nullptr);
  Steps(40);
  EXPECT_EQ(base->cart.Count(), 1u);
  EXPECT_EQ(base->cart.QuantityOf(30), 1u);
  EXPECT_FALSE(CtlFrameListGetItemFrameId(view, 0));
  EXPECT_TRUE(CtlFrameListGetItemFrameId(view, 1));
}

}  // namespace
