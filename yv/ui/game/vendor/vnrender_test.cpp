// The vendor window with a merchant's buy and sell tabs, drawn by the
// OpenGL device and compared with the pictures kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "testing/ui/uipiece.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using VnRender = UiRenderTest;

// Builds a small world of items, installs it behind the vendor and gold services, then opens a
// vendor window with a buy and a sell page and compares a picture of each. Art, texts, the archive
// and the services are set up before the window is created, because its controls draw on them. The
// window is destroyed while the local world and its names still exist.
TEST_F(VnRender, MerchantTabsRenderOnTheOpenGlDevice) {
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
  UiArtGenLoad(&m_files, "vendorgen", m_scratch.Native("vendor"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  // These are the texts the pages look up by id. Entries 4 and 8 only pass their argument through,
  // which lets the test turn a plain number or a literal name into coded text.
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{964, u"Buy"},
               {1045, u"Sell"},
               {965, u"Pick an item to buy."},
               {1046, u"Pick an item of yours to sell."},
               {967, u"Exit"},
               {1043, u"Gold:"},
               {1044, u"Quantity: %num1%"},
               {1042, u"Equipped"},
               {1041, u"%str1% (empty)"},
               {1, u""},
               {4, u"%num1%"},
               {8, u"%str1%"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  // Registered right after the open succeeds, so that a later assertion or skip that leaves the
  // body early does not pass over the close.
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);

  UiPieceWorld world;
  // The initialisers are positional and must follow the member order of VnServices.
  static const VnServices SERVICES = {
      UiPieceWorld::ItemData,     UiPieceWorld::Quantity,     UiPieceWorld::Customized,
      UiPieceWorld::EquippedSlot, UiPieceWorld::SetMask,      UiPieceWorld::InInventory,
      UiPieceWorld::Name,         UiPieceWorld::NameText,     UiPieceWorld::Gold,
      UiPieceWorld::Inventory,    UiPieceWorld::EquippedItem, UiPieceWorld::BagItems,
      UiPieceWorld::BagItemId,    UiPieceWorld::ItemBagSlot,  UiPieceWorld::TransactExecute,
      UiPieceWorld::PrefGetFlag,  UiPieceWorld::PrefSetFlag,  UiPieceWorld::PlaySound,
      nullptr,
  };
  // The gold is read through g_uiPiece at each call, so the amount given to the world further down
  // is the one shown.
  static const GmGoldServices GOLD = {
      [] { return g_uiPiece->gold; }, [] { return 0u; }, UiPieceWorld::Quantity,
      [](uint32_t amount, uint32_t) { return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u); }};
  VnServices oldServices = VnSetServices(&SERVICES);
  GmGoldServices oldGold = GmGoldSetServices(&GOLD);
  // The previous services are captured by value, so restoring them does not depend on the locals
  // of this body.
  AtEnd([oldServices, oldGold] {
    VnSetServices(&oldServices);
    GmGoldSetServices(&oldGold);
  });
  // Without a suitable context there is nothing to compare, so the test is skipped instead of
  // failing.
  if (!StartGl(true, 480, 560))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  std::vector<std::u16string> names;
  // Items 41 to 43 are the merchant's stock and share bag 21. Items 51 to 53 lie in bags 0 and 1,
  // the two listed in bagItems below. The ore's stack of 120 gives the sell page a quantity to
  // show.
  const struct {
    uint32_t id, value, flags, quantity, bag;
    const char16_t *name;
  } ITEMS[] = {{41, 100, 0, 1, 21, u"Iron Sword"},
               {42, 3, 0x80000, 1, 21, u"Healing Herb"},
               {43, 250, 0, 1, 21, u"Wool Cape"},
               {51, 3, 0x80000, 120, 0, u"Iron Ore"},
               {52, 40, 0, 1, 0, u"Old Boots"},
               {53, 12, 0, 1, 1, u"Feather"}};
  for (const auto &i : ITEMS)
    names.push_back(TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, i.name, 0u));
  // Runs only after all the names are stored. Growing the vector moves its strings, and a pointer
  // taken earlier from a short one could then dangle.
  for (size_t n = 0; n < std::size(ITEMS); ++n) {
    UiPieceItem &item = world.items[ITEMS[n].id];
    item.data.value = ITEMS[n].value;
    item.data.flags = ITEMS[n].flags;
    item.quantity = ITEMS[n].quantity;
    item.bag = ITEMS[n].bag;
    item.name = names[n].c_str();
  }
  const std::u16string BAG = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Backpack", 0u);
  world.items[900].name = BAG.c_str();
  world.items[901].name = BAG.c_str();
  world.bagItems = {{0, 900}, {1, 901}};
  world.prefFlags = {{61, 1}, {62, 1}};
  world.gold = 2400;

  uint32_t window = FrameCreate(0, FRAME_STYLE_POPUP, 72, VendorProc, nullptr, u"Vendor");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetTitle(window, TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Merchant", 0u));
  FrameSetRect(window, {20, 20}, {440, 520});
  const uint32_t stock[] = {41, 42, 43};
  // The count of 3 must match the length of the stock array, since the list carries only a pointer
  // to it.
  const CharCliVendorFloatList buy = {{VN_KIND_BUY, 5, 0, 1}, 1.0f, {3, stock}};
  const VendorServiceRecord sell = {VN_KIND_SELL, 5, 0, 0};
  // The order of these two messages fixes the page indexes used below: 0 is the buy page and 1 the
  // sell page.
  FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&buy.head, nullptr);
  FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&sell, nullptr);
  // Three of the sword's stock row chosen: 600 of the 2,400 carried.
  uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), 0);
  uint32_t quantity = FrameGetChild(FrameGetChild(page, VN_BUY_CHILD_DETAIL), VN_BUY_ITEM_CHILD_QUANTITY);
  FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, (void *)3, nullptr);
  // Setting the value by message does not notify the parent, so the test sends the notification
  // itself, with the same 3, as a player's change would.
  FrameNotifyParent(quantity, VN_QUANTITY_NOTIFY_VALUE, (void *)3, nullptr);
  Steps(12);
  ExpectPicture("yv/ui/game/vendor/vendor_buy.png");
  CtlPageSelectPage(FrameGetChild(window, VN_CHILD_PAGE), 1);
  Steps(12);
  ExpectPicture("yv/ui/game/vendor/vendor_sell.png");
  // Destroyed here because the pages read their items through the services from the world and
  // names, which end with this body.
  FrameDestroy(window);
  UiIconShutdown();
}

}  // namespace
