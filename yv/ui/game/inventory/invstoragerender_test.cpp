// The account storage drawn by the OpenGL device: a filled storage pane
// with its tabs (the last one bought faded) and the gold, then the
// material pane, each compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/inventory/invstorage_test.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using InvStorageRender = UiRenderTest;

TEST_F(InvStorageRender, AFilledPaneAndTheMaterialPaneRender) {
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
  UiArtGenLoad(&m_files, "inventorygen", m_scratch.Native("inventory"));
  UiArtGenLoad(&m_files, "invstoragegen", m_scratch.Native("storage"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{795, u"Account Storage"}, {796, u"Deposit"}, {799, u"Withdraw"},
               {4, u"%num1%"},            {8, u"%str1%"},  {1, u""}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);

  // Six panes owned, five bought (A = 4 + 1 + the extra pane = 6 shows
  // tab 5 as the extra pane); a material bag of 24 elements.
  UiPieceWorld pieces;
  InvTestWorld rules;
  InvStorageWorld storage;
  g_invTest = &rules;
  g_invStorage = &storage;
  storage.panes = 7;
  storage.feature = 1;
  storage.gold = 2400;
  storage.storageGold = 153250;
  for (uint32_t i = 0; i < 7; ++i)
    pieces.bagSizes[7 + i] = 20;
  pieces.bagSizes[INV_MATERIAL_BAG_SLOT] = 24;
  for (uint32_t e = 0; e < 24; ++e)
    storage.elements[e] = {0, e};
  const uint32_t stored[][3] = {{41, 0, 1}, {42, 1, 25}, {43, 2, 1}, {44, 5, 3}, {45, 9, 1},
                                {46, 13, 250}};
  for (const auto &s : stored) {
    UiPieceItem &item = pieces.items[s[0]];
    item.data.type = s[0] % 2 ? T_SWORD : T_COMPONENT;
    item.bag = 7;
    item.position = s[1];
    item.quantity = s[2];
  }
  const uint32_t materials[][3] = {{60, 0, 120}, {61, 3, 7}, {62, 4, 250}, {63, 11, 36},
                                   {64, 17, 2}};
  for (const auto &m : materials) {
    UiPieceItem &item = pieces.items[m[0]];
    item.data.type = T_TROPHY;
    item.bag = INV_MATERIAL_BAG_SLOT;
    item.position = m[1];
    item.quantity = m[2];
    storage.itemElement[m[0]] = m[1];
  }
  InvServices oldInv = InvSetServices(&INV_TEST_FAKE);
  InvStorageServices oldStorage = InvStorageSetServices(&INV_STORAGE_FAKE);
  GmGoldServices oldGold = GmGoldSetServices(&INV_STORAGE_GOLD);
  AtEnd([oldInv, oldStorage, oldGold] {
    InvSetServices(&oldInv);
    InvStorageSetServices(&oldStorage);
    GmGoldSetServices(&oldGold);
    g_invTest = nullptr;
    g_invStorage = nullptr;
  });
  if (!StartGl(true, 480, 360))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  InvAccountCreate create = {1, 1, 1};
  const uint32_t window =
      FrameCreate(0, FRAME_STYLE_POPUP, 35, InvAccountProc, &create, u"InvAccount");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetTitle(window, TextEncodeId(795));
  // At the screen's top left, as tall as it measures.
  FramePoint screen, size;
  FrameGetScreenSize(&screen);
  FrameMeasure(&size, window, {440, screen.y});
  FrameSetRect(window, {20, screen.y - size.y - 40}, {440, size.y});
  // The tabs wrap into a second row once laid out: measured again.
  Steps(4);
  FrameMeasure(&size, window, {440, screen.y});
  FrameSetRect(window, {20, screen.y - size.y - 40}, {440, size.y});
  Steps(12);
  ExpectPicture("yv/ui/game/inventory/account_storage.png");

  CtlPageSelectPage(FrameGetChild(window, INV_STORAGE_CHILD_PAGES), INV_STORAGE_MATERIAL_TAB);
  Steps(12);
  ExpectPicture("yv/ui/game/inventory/material_storage.png");
  FrameDestroy(window);
  UiIconShutdown();
}

}  // namespace
