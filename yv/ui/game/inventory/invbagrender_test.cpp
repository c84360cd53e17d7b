// A bag panel with a filled bag and the bags bar under it, drawn by the
// OpenGL device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "testing/ui/uipiece.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/inventory/invdrop_test.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using InvRender = UiRenderTest;

TEST_F(InvRender, FilledBagAndBagsBarRenderOnTheOpenGlDevice) {
  // Icons are shut down before the generated art is loaded and again at the end, so no icon state
  // passes between this test and others.
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  UiArtGenLoad(&m_files, "inventorygen", m_scratch.Native("inventory"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  // Text 8 consists of its first argument alone, so encoding it with a literal yields exactly that
  // literal as the bag name.
  table.Set(0, 8, u"%str1%");
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);

  UiPieceWorld world;
  InvTestWorld inv;
  // The fake services work on this pointer, so it is set before they are installed. The clean-up
  // is registered before the possible skip below and so runs in that case too.
  g_invTest = &inv;
  InvServices old = InvSetServices(&INV_TEST_FAKE);
  AtEnd([old] {
    InvSetServices(&old);
    g_invTest = nullptr;
  });
  if (!StartGl(true, 480, 560))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  const std::u16string BAG = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Backpack", 0u);
  for (uint32_t slot : {0u, 1u, 2u}) {
    world.items[100 + slot].data.type = ITEM_TYPE_BAG;
    world.items[100 + slot].name = BAG.c_str();
    world.bagItems[slot] = 100 + slot;
  }
  world.bagSizes = {{0, 20}, {1, 5}, {2, 10}};
  // Eight things in the backpack, one of them offered in a trade, one in
  // a weapon set and a stack.
  const uint32_t positions[] = {0, 1, 2, 4, 6, 7, 11, 17};
  // Even entries are swords and odd ones trophies, with ids from 10 up. Item 12 is thus the
  // offered sword at position 2, and item 13 the trophy at position 4 that becomes a stack of 25.
  for (uint32_t i = 0; i < std::size(positions); ++i) {
    UiPieceItem &item = world.items[10 + i];
    item.data.type = (uint8_t)(i % 2 ? T_TROPHY : T_SWORD);
    item.bag = 0;
    item.position = positions[i];
    item.name = u"";
  }
  world.items[13].quantity = 25;
  world.items[10].setMask = 1;
  inv.offer = {{12, 1}};

  const uint32_t panel =
      FrameCreate(0, FRAME_STYLE_POPUP, 71, InvBagProc, (void *)(uintptr_t)0, nullptr);
  ASSERT_TRUE(panel);
  FrameSetRect(panel, {20, 80}, {211, 226});
  // Slot codes start at 2, so this highlights position 4, the stack, in addition to the offered
  // item.
  FrameSendMessage(FrameGetChild(panel, 2 + 4), INV_SLOT_MSG_HIGHLIGHT, (void *)1, nullptr);
  const uint32_t bar = FrameCreate(0, FRAME_STYLE_POPUP, 72, InvBagsProc, nullptr, nullptr);
  ASSERT_TRUE(bar);
  FrameSetRect(bar, {20, 20}, {240, 48});
  // Marks bag slot 0 as open, matching the bag the panel above shows.
  FrameSendMessage(bar, INV_BAGS_MSG_OPEN_BAG, (void *)0, nullptr);
  Steps(12);
  ExpectPicture("yv/ui/game/inventory/bag_panel.png");
  FrameDestroy(bar);
  FrameDestroy(panel);
  UiIconShutdown();
}

}  // namespace
