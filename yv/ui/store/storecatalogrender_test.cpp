// The store's start page and a category page with a record's details,
// drawn by the OpenGL device and compared with the pictures kept beside
// this file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/frame/frform.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frplace.h"
#include "yv/ui/store/storewin_test.h"

namespace {

// Record i: category 0 below 50, else 1, on sale for every region, with
// its title, description and one of the four product pictures of the
// store's art; record 61 costs 4.99.
const ConstStore *Record(uint32_t index) {
  // Built on the first call and then shared by every caller, so the pointers handed out stay valid
  // for the whole run. The index is not checked and must be below STORE_RECORDS.
  static ConstStore rows[STORE_RECORDS];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < STORE_RECORDS; ++i) {
      rows[i] = {};
      rows[i].category = i < 50 ? 0 : 1;
      rows[i].reserved[0] = 10;
      // The word ids follow the index: record 61 gets title 5061 and description 6061, the two ids
      // OpenStore gives a text, and picture 200730 + 61 % 4 = 200731.
      rows[i].words[STORE_WORD_TITLE] = 5000 + i;
      rows[i].words[STORE_WORD_DESC] = 6000 + i;
      rows[i].words[STORE_WORD_FILE_A] = 200730 + i % 4;
    }
    made = true;
  }
  return &rows[index];
}

// Hands out a slice of one static pointer array: category 0 gets the pointers from 0 up to 50, any
// other value those from 50 up to 100. The split has to agree with the one in Record, and
// STORE_RECORDS must be at least 100.
ConstStoreRange Category(uint32_t category) {
  static const ConstStore *sorted[STORE_RECORDS];
  // Refilled on each call with the same pointers, so a range returned earlier keeps its contents.
  for (uint32_t i = 0; i < STORE_RECORDS; ++i)
    sorted[i] = Record(i);
  return {sorted + (category ? 50 : 0), sorted + (category ? 100 : 50)};
}

// Replaces the services the store draws from, opens it at 800 by 600 and feeds it the two answers
// it would get from the login service. Each replacement hands its undo step to AtEnd at once, so a
// return halfway through leaves nothing behind.
class StoreCatalogueRender : public UiRenderTest {
protected:
  // The store on its start page with the words its pages show.
  uint32_t OpenStore() {
    // The art and the words are in place before StartGl and before the store is created.
    UiArtGenLoad(&m_files, "storegen", m_scratch.Native("store"));
    UiArtGenLoad(&m_files, "storebackdropgen", m_scratch.Native("storectl"));
    StartArt("uiskingen", "skin");
    const std::pair<uint32_t, const char16_t *> WORDS[] = {
        {33141, u"Store"},
        {73491, u"Welcome to the store"},
        {73493, u"Offers"},
        {73494, u"Account upgrades"},
        {73495, u"Game content"},
        {73492, u"See all"},
        {94066, u"New items every season"},
        {32943, u"Account upgrades"},
        {32944, u"Game content"},
        {32947, u"Cart"},
        {38536, u"Check out"},
        {38551, u"Leave the store"},
        {32948, u"Add to cart"},
        {5061, u"Festival outfit"},
        {34888, u"Quantity"},
        {40824, u"Remove"},
        {40, u"Close"},
        {4, u"%num1%"},
        {6061, u"A bright outfit for the festival days, worn by any character of the account."},
    };
    for (const auto &[id, text] : WORDS)
      Texts().Set(0, id, text);
    static const StoreServices QUIET = {
        [](uint32_t) {}, [] {}, [] {}, nullptr, nullptr, nullptr, [] {}, [](uint32_t) {},
        [](int32_t, int32_t) {},
    };
    // This setter returns the old services by value, so the lambda keeps its own copy and passes
    // that copy's address back; the setters below return pointers.
    StoreServices old = StoreSetServices(&QUIET);
    AtEnd([old] { StoreSetServices(&old); });
    static const StoreBackdropServices NO_MODELS = {
        [](const char16_t *, const float *, uint32_t, const HGrTexture *) -> HModel { return nullptr; },
        [](HModel) {}, [](HModel, float, ModelRenderList *, uint32_t) {}};
    const StoreBackdropServices *oldModels = StoreBackdropSetServices(&NO_MODELS);
    AtEnd([oldModels] { StoreBackdropSetServices(oldModels); });
    const StoreFileServices *oldFiles = StoreFileSetServices(&STORE_FILES_ARRIVED);
    AtEnd([oldFiles] { StoreFileSetServices(oldFiles); });
    static const StoreCartServices RECORDS = {Record, Category, [] { return 0u; }, [] { return 0u; },
                                              FrameBroadcastMessage};
    // From here on the cart reads its records and category ranges from the two functions above.
    const StoreCartServices *oldRecords = StoreCartSetServices(&RECORDS);
    AtEnd([oldRecords] { StoreCartSetServices(oldRecords); });
    // Zero tells the tests that no GL context could be made, and they skip instead of failing.
    if (!StartGl(true, 800, 600))
      return 0;
    StoreCreateRec create = {1, 0, 0};
    uint32_t store = FrameCreate(0, 64, 4, StoreBaseProc, &create, nullptr);
    FrameSetRect(store, {0, 0}, {800, 600});
    const uint32_t TOP = FORM_ANCHOR_TOP, WIDE = FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT;
    const FrameFormControl controls[] = {
        {STORE_CHILD_TOP_BAR, 0, 60, 800, 8, WIDE | TOP, 0, 0},
        {STORE_CHILD_NAV_BAR, 0, 70, 800, 36, WIDE | TOP, 0, 0},
        {STORE_CHILD_START_PAGE, 50, 120, 700, 420, TOP, 0, 0},
        {STORE_CHILD_CATEGORIES, 50, 120, 160, 420, TOP, 0, 0},
        {STORE_CHILD_STORE, 220, 120, 530, 420, TOP, 0, 0},
        {STORE_CHILD_LOGO, 10, 4, 200, 50, FORM_ANCHOR_LEFT | TOP, 0, 0},
    };
    // Forms are dropped before and after the test, so a form from another test cannot place these
    // children.
    FormClearAll();
    AtEnd([] { FormClearAll(); });
    FrameSetFormFromMemory(store, u"Store-Base", 800, 600, (uint32_t)std::size(controls), controls);
    // Both answers start as zero bytes, and only the words that matter are written. The first
    // price lies 4 * STORE_SHOP_CODES bytes behind the first product code, which is at byte 16.
    std::vector<uint8_t> linked(4), items(STORE_ITEM_RECORD_BYTES);
    // Record 61 (product code 37) at 4.99 in the first currency.
    const uint32_t one = 1, code = 37;
    const float price = 4.99f;
    memcpy(items.data() + 12, &one, 4);
    memcpy(items.data() + 16, &code, 4);
    memcpy(items.data() + 16 + 4 * STORE_SHOP_CODES, &price, 4);
    // The link answer is posted before the items.
    StorePostAnswer(Rig(), STORE_EVENT_LINK, linked);
    StorePostAnswer(Rig(), STORE_EVENT_ITEMS, items);
    // Time for the answers to arrive and the page to come to rest before a picture is compared.
    Steps(120);
    return store;
  }
};

TEST_F(StoreCatalogueRender, StartPageShowsTheTitlePromotionAndColumns) {
  const uint32_t store = OpenStore();
  if (!store)
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  ASSERT_NE(StoreBaseCurrent(), nullptr);
  EXPECT_EQ(StoreBaseCurrent()->state.GetState(), STORE_STATE_START_PAGE);
  ExpectPicture("yv/ui/store/store_catalogue_start.png");
  FrameDestroy(store);
}

TEST_F(StoreCatalogueRender, CategoryPageShowsTheRecordsDetails) {
  const uint32_t store = OpenStore();
  if (!store)
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // Opening a category also picks a record to show, so the request for record 61 has to come
  // second. 61 belongs to category 1 because it is not below 50.
  FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, (void *)1, nullptr);
  FrameBroadcastMessage(STORE_MSG_SHOW_ENTRY, (void *)61, nullptr);
  Steps(120);
  ASSERT_NE(StoreBaseCurrent(), nullptr);
  EXPECT_EQ(StoreBaseCurrent()->state.GetState(), STORE_STATE_STORE_LAST);
  ExpectPicture("yv/ui/store/store_catalogue_details.png");
  FrameDestroy(store);
}

}  // namespace
