// The crafting page with its formulas and element costs, drawn by the
// OpenGL device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "testing/python.h"
#include "testing/ui/uipiece.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vnservice_test.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using VnCraftRender = UiRenderTest;

TEST_F(VnCraftRender, CraftingPageRendersOnTheOpenGlDevice) {
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
  UiArtGenLoad(&m_files, "vendorgen", m_scratch.Native("vendor"));
  {
    // The vendor art has been generated into the scratch directory by now. Its DDS is filed under
    // the path that the element art's file id and variant turn into, so a lookup by that id finds
    // it.
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPathStream(VN_ART_ELEMENTS, VN_ART_ELEMENTS_VARIANT, name);
    m_files.files[name] = UiIconTestReadFile(m_scratch.Native("vendor") + "/19-1.dds");
    ASSERT_FALSE(m_files.files[name].empty());
  }
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{972, u"Craft"},
               {975, u"Pick what you want made, then how many."},
               {967, u"Exit"},
               {1043, u"Gold:"},
               {1044, u"Quantity: %num1%"},
               {1, u""},
               {4, u"%num1%"},
               {8, u"%str1%"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);

  UiPieceWorld world;
  VnSvcWorld svc;
  g_vnSvc = &svc;
  // The lambdas capture nothing, so the gold is read through the g_uiPiece global at each call
  // instead of from the local world. Being static, the table also outlives the body of the test.
  static const GmGoldServices GOLD = {
      [] { return g_uiPiece->gold; }, [] { return 0u; }, UiPieceWorld::Quantity,
      [](uint32_t amount, uint32_t) { return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u); }};
  VnServices oldServices = VnSetServices(&VN_TEST_FAKE);
  VnServiceServices oldSvc = VnServiceSetServices(&VN_SVC_TEST_FAKE);
  GmGoldServices oldGold = GmGoldSetServices(&GOLD);
  // The service tables are global, so the earlier ones are put back when the test ends. This is
  // registered before StartGl because the skip after it returns from the test early.
  AtEnd([oldServices, oldSvc, oldGold] {
    VnSetServices(&oldServices);
    VnServiceSetServices(&oldSvc);
    GmGoldSetServices(&oldGold);
    g_vnSvc = nullptr;
  });
  if (!StartGl(true, 480, 560))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  // An item's name is a bare pointer into these strings. All names are therefore encoded before
  // the first pointer is taken: a later push_back could move the vector's storage and leave the
  // pointers dangling.
  std::vector<std::u16string> names;
  const struct {
    uint32_t id, flags, quantity, bag, element;
    uint8_t type;
    const char16_t *name;
  } ITEMS[] = {{41, 0, 1, 21, 41, 2, u"Iron Sword"},
               {42, 0x80000, 1, 21, 41, 2, u"Healing Draught"},
               {43, 0, 1, 21, 41, 2, u"Wool Cape"},
               {61, 0x80000, 12, 0, 5, 11, u"Iron Ingot"},
               {62, 0x80000, 30, 0, 38, 11, u"Bolt of Cloth"},
               {63, 0x80000, 4, 1, 40, 11, u"Glowing Dust"}};
  for (const auto &i : ITEMS)
    names.push_back(TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, i.name, 0u));
  for (size_t n = 0; n < std::size(ITEMS); ++n) {
    UiPieceItem &item = world.items[ITEMS[n].id];
    item.data.type = ITEMS[n].type;
    item.data.flags = ITEMS[n].flags;
    item.quantity = ITEMS[n].quantity;
    item.bag = ITEMS[n].bag;
    item.name = names[n].c_str();
    svc.items[ITEMS[n].id].element = ITEMS[n].element;
  }
  // The sword: gold, five iron a piece. The draught: cloth and dust and
  // a skill point. The cape: more cloth than is carried.
  svc.formulas[1] = {100, 0, 1, {{5, 5}}};
  // Cloth allows 30 / 3 = 10, dust 4 / 2 = 2, points 3 / 1 = 3 and gold 2400 / 20 = 120, so two
  // draughts are the most.
  svc.formulas[2] = {20, 1, 2, {{38, 3}, {40, 2}}};
  // This needs 40 cloth against the 30 carried, so not even one can be made.
  svc.formulas[3] = {50, 0, 2, {{38, 40}, {5, 1}}};
  // Item 41 + i takes formula 1 + i, and an argument of 1 leaves the costs unscaled.
  for (uint32_t i = 0; i < 3; ++i) {
    svc.items[41 + i].formula = 1 + i;
    svc.items[41 + i].arg = 1;
  }
  svc.skillPoints = 3;
  world.gold = 2400;

  uint32_t window = FrameCreate(0, FRAME_STYLE_POPUP, 72, VendorProc, nullptr, u"Vendor");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetTitle(window, TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Crafter", 0u));
  // 20 + 440 + 20 = 480 and 20 + 520 + 20 = 560, so the window sits with an even border in the
  // area asked of StartGl.
  FrameSetRect(window, {20, 20}, {440, 520});
  const uint32_t offer[] = {41, 42, 43};
  const CharCliVendorFloatList craft = {{VN_KIND_CRAFT, 5, 0, 1}, 1.0f, {3, offer}};
  FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)&craft.head, nullptr);
  // Two swords chosen: 200 gold and ten of the twelve iron.
  uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), 0);
  uint32_t quantity =
      FrameGetChild(FrameGetChild(page, VN_CRAFT_CHILD_DETAIL), VN_CRAFT_ITEM_CHILD_QUANTITY);
  // Two is also the most that twelve iron allow at five apiece. The notification is sent by hand
  // after the value, so that the costs drawn are those of the number shown.
  FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, (void *)2, nullptr);
  FrameNotifyParent(quantity, VN_QUANTITY_NOTIFY_VALUE, (void *)2, nullptr);
  Steps(12);
  ExpectPicture("yv/ui/game/vendor/vendor_craft.png");
  // The window goes while world and svc, both locals, are still there for its frames to read.
  FrameDestroy(window);
  UiIconShutdown();
}

}  // namespace
