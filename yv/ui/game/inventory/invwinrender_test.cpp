// The inventory window with a filled bag, the equipment doll and an item
// being dragged out of the bag, drawn by the OpenGL device and compared
// with the picture kept beside this file.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/rtl/file.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "testing/paths.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/inventory/invdrop_test.h"
#include "yv/ui/game/inventory/invwin_test.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using InvWinRender = UiRenderTest;

// The agent doll's 3D view is another window's: a figure stands in for it.
int32_t FigureProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW) {
    auto *draw = (const FrameDrawRec *)param;
    // The shapes are added only when bit 0 of the dirty layers is set, and a draw for other layers
    // adds nothing.
    if (draw && (draw->dirtyLayers & 0x1)) {
      const FrameRect &r = draw->frameRect;
      // Frame y grows upwards, so y1 is the top edge and the figure is built down from it. With y1
      // at 300 the head spans 242 to 270, the body 150 to 238, and the legs run from 30 above the
      // bottom edge up to 148.
      const float cx = (r.x0 + r.x1) / 2, top = r.y1 - 30;
      const uint32_t body = 0xff8a7a62;
      FrameContentAddRect(hdr->frameId, {cx - 14, top - 28, cx + 14, top}, 0xffd8b890, 0, 0,
                          nullptr);
      FrameContentAddRect(hdr->frameId, {cx - 30, top - 120, cx + 30, top - 32}, body, 0, 0,
                          nullptr);
      FrameContentAddRect(hdr->frameId, {cx - 26, r.y0 + 30, cx - 6, top - 122}, 0xff5a4a3a, 0, 0,
                          nullptr);
      FrameContentAddRect(hdr->frameId, {cx + 6, r.y0 + 30, cx + 26, top - 122}, 0xff5a4a3a, 0, 0,
                          nullptr);
    }
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// The roster of party members is another window's: two portraits stand in.
int32_t RosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & 0x1)) {
        const FrameRect &r = draw->frameRect;
        const float cx = (r.x0 + r.x1) / 2;
        // Two portraits 36 wide with a gap of 8 between them take 80 units, which fits the width
        // of 84 given to the measure message below.
        FrameContentAddRect(hdr->frameId, {cx - 40, r.y0 + 2, cx - 4, r.y1 - 2}, 0xfff0d050, 0, 0,
                            nullptr);
        FrameContentAddRect(hdr->frameId, {cx + 4, r.y0 + 2, cx + 40, r.y1 - 2}, 0xff100060, 0, 0,
                            nullptr);
      }
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = {84, 40};
      return 1;
    }
    // The selected member is 100, the same number that keys world.inventories in the test. Its
    // value 1 is in turn the first half of the keys in world.equipped, so the two must change
    // together.
    case POSSE_MSG_GET_SELECTED:
      if (extra)
        *(uint32_t *)extra = 100;
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(InvWinRender, AFilledBagTheDollAndADragRender) {
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
  UiArtGenLoad(&m_files, "invwingen", m_scratch.Native("inv"));
  // This generator is optional: without its script in the source tree the test goes on with the
  // art loaded so far.
  if (std::filesystem::exists(SourcePath("tools/inventorygen.py")))
    UiArtGenLoad(&m_files, "inventorygen", m_scratch.Native("slots"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{849, u"Inventory"}, {51772, u"%str1% - %str2%"}, {1160, u"Equipment sets"},
               {4, u"%num1%"},      {8, u"%str1%"},             {1, u""}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  // The handle is captured by value, so the cleanup does not depend on this local variable.
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);

  // A backpack of 20 with eight things in it; a sword, an off-hand and a
  // chest piece worn, the off-hand under a two-handed sword.
  UiPieceWorld pieces;
  InvTestWorld rules;
  // The global points at a local object, which is why the cleanup below sets it back to null.
  g_invTest = &rules;
  InvWinWorld world;
  pieces.bagItems = {{0, 900}, {1, 901}};
  pieces.bagSizes = {{0, 20}, {1, 10}};
  pieces.items[900].data.type = T_BAG;
  pieces.items[901].data.type = T_BAG;
  // The columns are item id, position in the bag and quantity. Positions 3, 5 and 6 among others
  // are left out, so the picture has empty slots between full ones, and 19 is the last slot of a
  // bag of 20.
  const uint32_t carried[][3] = {{41, 0, 1},  {42, 1, 25}, {43, 2, 1},  {44, 4, 3},
                                 {45, 7, 1},  {46, 8, 250}, {47, 12, 1}, {48, 19, 1}};
  for (const auto &c : carried) {
    UiPieceItem &item = pieces.items[c[0]];
    // Odd ids become swords and even ids components. The stacks of 25, 3 and 250 are therefore
    // components, and the four swords have a quantity of 1.
    item.data.type = c[0] % 2 ? T_SWORD : T_COMPONENT;
    item.bag = 0;
    item.position = c[1];
    item.quantity = c[2];
  }
  world.bags = {{0, 900}, {1, 901}};
  world.prefs[INV_PREF_BAG] = 1;
  world.inventories = {{100, 1}};
  world.equipped[{1, 0}] = {60, 1};
  // Item 61 is the off-hand, and it differs from the two other worn items by the 0 in its second
  // field.
  world.equipped[{1, 1}] = {61, 0};
  world.equipped[{1, 2}] = {62, 1};
  world.guild = 3;
  world.guildLevel = 20;
  world.visibility = 0x8c;
  InvWinServices services = INV_TEST_SERVICES;
  services.agentDollProc = FigureProc;
  services.bagPanelProc = nullptr;  // the real panels, bar and slots
  services.bagsBarProc = nullptr;
  services.slotProc = nullptr;
  services.rosterProc = RosterProc;
  services.storageMenuProc = nullptr;
  // The previous services are kept by value so that the cleanup can put them back for tests that
  // run later in the same process.
  InvWinServices oldWin = InvWinSetServices(&services);
  InvServices oldInv = InvSetServices(&INV_TEST_FAKE);
  static const GmGoldServices GOLD = {
      [] { return 12345u; }, [] { return 0u; }, [](uint32_t) { return 1u; },
      [](uint32_t amount, uint32_t) {
        // Text 4 was set above to "%num1%", so the amount of 12345 is drawn through the table
        // filled by this test.
        return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u);
      }};
  GmGoldServices oldGold = GmGoldSetServices(&GOLD);
  AtEnd([oldWin, oldInv, oldGold] {
    InvWinSetServices(&oldWin);
    InvSetServices(&oldInv);
    GmGoldSetServices(&oldGold);
    g_invTest = nullptr;
  });
  if (!StartGl(true, 480, 720))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  uint32_t window = FrameCreate(0, FRAME_STYLE_POPUP, 35, InventoryProc, nullptr, u"Inventory");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  // As the game view places it: the window takes the size it measures.
  FrameSetRect(window, {20, 20}, {300, 0});
  FrameSetWidth(window, 0);
  FrameSetHeight(window, 0);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // The window gets time to lay itself out before its children are looked up and their rectangles
  // read.
  Steps(12);
  ASSERT_TRUE(FrameGetChild(window, 0)) << "bag 0's panel";

  // Drag the third item of the bag up towards the doll.
  uint32_t panel = FrameGetChild(window, 0);
  // Child codes count from 0, so +2 is the slot at position 2, which holds item 43, a single
  // sword.
  uint32_t slot = FrameGetChild(panel, INV_BAG_CHILD_FIRST + 2);
  ASSERT_TRUE(slot);
  FrameRect rect;
  FrameGetVisibleRect(&rect, slot);
  // Frame coordinates are first divided by the screen size: x 240 on a screen 480 units wide
  // becomes 0.5, which the rig then turns into a pixel.
  auto pixel = [&](float x, float y) { return Rig().UiToPixel(x / screen.x, y / screen.y); };
  WinPoint from = pixel((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
  WinPoint to = pixel((rect.x0 + rect.x1) / 2 + 60, (rect.y0 + rect.y1) / 2 + 150);
  Rig().MouseMove(from.x, from.y);
  Steps(2);
  Rig().ButtonDown(0, from.x, from.y);
  Steps(2);
  // With the button held, a small move of 4 pixels on both axes comes before the long one, so the
  // drag begins close to the slot it takes the item from.
  Rig().MouseMove(from.x + 4, from.y - 4);
  Steps(2);
  Rig().MouseMove(to.x, to.y);
  Steps(12);
  // The picture is taken while the button is still down. Releasing it first would end the drag,
  // and the dragged item would be missing from the comparison.
  ExpectPicture("yv/ui/game/inventory/inventory_window.png");
  Rig().ButtonUp(0, to.x, to.y);
  Steps(2);
  FrameDestroy(window);
  UiIconShutdown();
}

}  // namespace
