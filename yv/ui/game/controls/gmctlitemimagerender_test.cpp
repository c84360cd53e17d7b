// A row of item cells with stack counts, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex2d.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using GmCtlItemImageRender = UiRenderTest;

TEST_F(GmCtlItemImageRender, StackCountsRenderOnTheOpenGlDevice) {
  UiIconShutdown();  // no icon of an earlier test stays cached
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  // A PvP unlock whose icon file is its own, not a composite's: the
  // generator's skill icon stands in for it.
  uint32_t unlock = 0;
  for (uint32_t i = 1; i < 64 && !unlock; ++i) {
    const ConstItemPvpUnlock *record = ConstItemPvpGetUnlock(i);
    if (record && record->key && !(record->modifiers & 0x4))
      unlock = i;
  }
  ASSERT_NE(unlock, 0u);
  const uint32_t iconFile = ConstItemPvpGetUnlock(unlock)->key;
  UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), 0, iconFile);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  UiIconTestStoreInArchive(m_files, iconFile);
  UiIconServices icons = UiIconSetServices(nullptr);
  UiIconSetServices(&icons);
  icons.pvpUnlockIcon = [](uint32_t fileId, uint32_t) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureLoad(path, 48);
  };
  UiIconSetServices(&icons);
  AtEnd([] { UiIconSetServices(nullptr); });
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  // Counts 1, 7, 10 and 250; the second cell carries key label "2", the
  // third the first mark and the lit frame.
  const uint32_t counts[4] = {1, 7, 10, 250};
  const uint32_t styles[4] = {0x20, 0x20, 0x20 | 0x40 | 0x800, 0x20};
  const float side = 96;
  uint32_t cells[4];
  for (uint32_t i = 0; i < 4; ++i) {
    GmCtlItemImageCreate create = {styles[i], 0, unlock, GM_CTL_ITEM_TYPE_PVP_UNLOCK};
    cells[i] = FrameCreate(0, 0, 200 + (int32_t)i, GmCtlItemImageProc, &create, nullptr);
    FrameSetRect(cells[i], {40 + (float)i * (side + 16), 40}, {side * 0.8125f, side});
    FrameSendMessage(cells[i], GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, (void *)(uintptr_t)counts[i],
                     nullptr);
    EXPECT_EQ(FrameSendMessage(cells[i], GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr),
              (int32_t)counts[i]);
  }
  FrameSendMessage(cells[1], GM_CTL_ITEM_IMAGE_MSG_SET_KEY_LABEL, (void *)(uintptr_t)'2', nullptr);
  Steps(6, false, 0);
  // The icon's file is in the archive: no loading cover.
  for (uint32_t cell : cells)
    EXPECT_EQ(FrameGetChild(cell, GM_CTL_ITEM_IMAGE_CHILD_LOADING), 0u);
  ExpectPicture("yv/ui/game/controls/item_cells.png");
  for (uint32_t cell : cells)
    FrameDestroy(cell);
  UiIconShutdown();
}

}  // namespace
