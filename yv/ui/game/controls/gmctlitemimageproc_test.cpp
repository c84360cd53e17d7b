// The item image's messages and its loading cover, on the frame system
// without a device.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

class GmCtlItemImageProcTest : public UiCtlTest {
protected:
  // An empty archive stands for the player's: no icon file is in it yet.
  void SetUp() override {
    UiCtlTest::SetUp();
    UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
    UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    UiIconServices icons = UiIconSetServices(nullptr);
    icons.pvpUnlockIcon = [](uint32_t, uint32_t) { return GrBuildSolidTexture(0xFF3060C0); };
    UiIconSetServices(&icons);
  }
  void TearDown() override {
    UiIconShutdown();  // the fake icons leave the cache with the device
    UiCtlTest::TearDown();
    UiIconSetServices(nullptr);
    HandleCloseSafe(m_archive);
  }
  // A PvP unlock or item whose file is its own, not a composite's.
  template <class Get>
  static uint32_t Find(Get get, uint32_t flagsOf(decltype(get(1)))) {
    for (uint32_t i = 1; i < 64; ++i)
      if (auto *record = get(i); record && record->key && !(flagsOf(record) & 0x4))
        return i;
    return 0;
  }
  static uint32_t Unlock() {
    return Find(ConstItemPvpGetUnlock,
                [](const ConstItemPvpUnlock *r) { return r->modifiers; });
  }
  static uint32_t PvpItem() {
    return Find(ConstItemPvpGet, [](const ConstItemPvp *r) { return r->flags; });
  }
  static void Store(uint32_t fileId) {
    HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    FileWrite(file, bytes, sizeof bytes);
    HandleClose(file);
  }
  uint32_t Make(uint32_t id, uint32_t type, uint32_t style = 0x20) {
    GmCtlItemImageCreate create = {style, 0, id, type};
    uint32_t frame = FrameCreate(m_parent, 0, 3, GmCtlItemImageProc, &create, nullptr);
    FrameSetRect(frame, {10, 10}, {52, 64});
    return frame;
  }
  static int32_t Send(uint32_t frame, uint32_t msg, uintptr_t value = 0) {
    return FrameSendMessage(frame, msg, (void *)value, nullptr);
  }
  HArchive m_archive = nullptr;
};

TEST_F(GmCtlItemImageProcTest, CountOverrideIsBoundedAndRestored) {
  const uint32_t unlock = Unlock();
  ASSERT_NE(unlock, 0u);
  uint32_t image = Make(unlock, GM_CTL_ITEM_TYPE_PVP_UNLOCK);
  EXPECT_EQ(Send(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), (int32_t)unlock);
  EXPECT_EQ(Send(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 0);
  Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 250);
  EXPECT_EQ(Send(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 250);
  EXPECT_DEATH(Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, 251), "m_stackCountOverride <= ");
  // -1 gives the count back to the item: an unlock has none.
  Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, GM_CTL_ITEM_STACK_OVERRIDE_NONE);
  EXPECT_EQ(Send(image, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT), 0);
  Steps();
  EXPECT_DEATH(Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM), "data");
  EXPECT_DEATH(Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE), "data");
}

// A PvP item whose file the player lacks becomes an empty cell; one whose
// file is there stays.
TEST_F(GmCtlItemImageProcTest, PvpItemWithoutItsFileIsEmpty) {
  const uint32_t index = PvpItem();
  ASSERT_NE(index, 0u);
  uint32_t image = Make(0, GM_CTL_ITEM_TYPES);
  const GmCtlItemImageItem item = {0, index, GM_CTL_ITEM_TYPE_PVP_ITEM};
  FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
  EXPECT_EQ(Send(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), 0);
  Store(ConstItemPvpGet(index)->key);
  FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
  EXPECT_EQ(Send(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), (int32_t)index);
}

// The cover shows while the icon file is missing, fades once it arrives and
// is not made again.
TEST_F(GmCtlItemImageProcTest, LoadingCoverWaitsForTheIconFile) {
  const uint32_t unlock = Unlock();
  ASSERT_NE(unlock, 0u);
  uint32_t image = Make(unlock, GM_CTL_ITEM_TYPE_PVP_UNLOCK);
  Steps();
  uint32_t cover = FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_LOADING);
  ASSERT_TRUE(cover);
  Steps(30);
  ASSERT_EQ(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_LOADING), cover);
  EXPECT_FALSE(FrameIsFading(cover));
  Store(ConstItemPvpGetUnlock(unlock)->key);
  Steps(10);
  ASSERT_EQ(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_LOADING), cover);
  EXPECT_TRUE(FrameIsFading(cover));
  Steps(60);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_LOADING));
  Steps(10);
  EXPECT_FALSE(FrameGetChild(image, GM_CTL_ITEM_IMAGE_CHILD_LOADING));
  // A new item takes the cover down at once.
  Send(image, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE, 0x20);
  const GmCtlItemImageItem none = {0, 0, GM_CTL_ITEM_TYPES};
  FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&none, nullptr);
  EXPECT_EQ(Send(image, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM), 0);
}

}  // namespace
