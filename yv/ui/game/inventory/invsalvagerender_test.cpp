// The salvage window with two upgrades and the materials to choose from,
// drawn by the OpenGL device and compared with the picture kept beside
// this file.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/rtl/file.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frplace.h"
#include "testing/paths.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/inventory/invdrop_test.h"
#include "yv/ui/game/inventory/invsalvage.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using InvSalvageRender = UiRenderTest;

// Builds a whole salvage window in one pass and compares its pixels with a stored picture.
// Generated art, strings and an archive come first, then fake services and item tables, and only
// then the OpenGL device and the window, which reads those tables while it is built and drawn. The
// services are global, so the old ones are put back through AtEnd. The icon cache is shut down at
// both ends so that icons do not carry over between tests.
TEST_F(InvSalvageRender, ThreeChoicesRender) {
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  UiArtGenLoad(&m_files, "inventorygen", m_scratch.Native("slots"));
  UiArtGenLoad(&m_files, "invsalvagegen", m_scratch.Native("salvage"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  // Text 8 is a bare placeholder that the item names below are wrapped in: encoding 8 with the
  // literal Sword shows as Sword.
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{8, u"%str1%"},
               {24, u"Cancel"},
               {38526, u"Salvage"},
               {38527, u"Salvaging %str1% keeps one of its upgrades, or gives its materials."},
               {52136, u"The item is broken down into crafting materials."},
               {44176, u"Crafting materials"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);

  // A sword with a hilt and a pommel mounted, and a kit to take it apart.
  UiPieceWorld pieces;
  InvTestWorld rules;
  g_invTest = &rules;
  pieces.items[20].data.type = T_TOOL;
  rules.tool[20] = 2;
  rules.formula[10] = 5;
  InvServices oldInv = InvSetServices(&INV_TEST_FAKE);
  // Just the two services set here are filled in. A window path that calls another one finds an
  // empty entry.
  InvSalvageServices salvage = {};
  salvage.titleTier = [](uint32_t) { return 1u; };
  salvage.nameText = [](uint32_t item, uint32_t, const char16_t **name,
                        const char16_t **description) {
    *name = UiPieceWorld::Name(item, 0, 0);
    *description = nullptr;
  };
  InvSalvageServices oldSalvage = InvSalvageSetServices(&salvage);
  // Registered before the device starts, so a skipped test restores the services too. The old
  // tables are captured by value and do not depend on this function's locals.
  AtEnd([oldInv, oldSalvage] {
    InvSetServices(&oldInv);
    InvSalvageSetServices(&oldSalvage);
    g_invTest = nullptr;
  });
  if (!StartGl(true, 480, 400))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // The items store pointers into these strings, so the array has to outlive the window.
  const std::u16string names[] = {
      TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Sword", 0u),
      TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Hilt of Fortitude", 0u),
      TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Pommel of Swiftness", 0u)};
  const uint32_t ids[] = {10, 11, 12};
  for (uint32_t i = 0; i < 3; ++i) {
    UiPieceItem &item = pieces.items[ids[i]];
    // Index 0 gives the sword, indexes 1 and 2 give components.
    item.data.type = i ? T_COMPONENT : T_SWORD;
    item.name = names[i].c_str();
  }

  // The words refer to the item table above: 10 is the sword, 11 and 12 its components, 20 the
  // tool.
  const uint32_t offer[6] = {10, 11, 12, 0, 10, 20};
  uint32_t window = FrameCreate(0, FRAME_STYLE_POPUP, 35, InvSalvageProc, (void *)offer, u"Salvage");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetTitle(window, TextEncodeId(38526));
  // As the game view places it: the window takes its own size.
  FrameSetRect(window, {0, 0}, {300, 0});
  FrameSetWidth(window, 0);
  FrameSetHeight(window, 0);
  // The entry's code travels in the pointer itself, not behind it.
  FrameSendMessage(FrameGetChild(window, INV_SALVAGE_CHILD_LIST), CTL_FRAMELIST_MSG_SELECT_ITEM,
                   (void *)(uintptr_t)INV_SALVAGE_MATERIALS, nullptr);
  Steps(12);
  ExpectPicture("yv/ui/game/inventory/salvage_window.png");
  FrameDestroy(window);
  UiIconShutdown();
}

}  // namespace
