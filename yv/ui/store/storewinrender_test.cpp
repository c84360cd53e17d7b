// The store on its start page, drawn by the OpenGL device and compared with
// the picture kept beside this file: the backdrop's colour behind the top
// bar, the logo hidden on this page.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/event/event.h"
#include "engine/frame/frform.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frplace.h"
#include "yv/ui/store/storewin_test.h"

namespace {

using StoreRender = UiRenderTest;

TEST_F(StoreRender, StartPageWithBackdropAndTopBarRendersOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "storegen", m_scratch.Native("store"));
  StartArt("uiskingen", "skin");
  Texts().Set(0, 33141, u"Store");
  static const StoreServices QUIET = {
      [](uint32_t) {}, [] {}, [] {}, nullptr, nullptr, nullptr, [] {}, [](uint32_t) {},
      [](int32_t, int32_t) {},
  };
  StoreServices old = StoreSetServices(&QUIET);
  AtEnd([old] { StoreSetServices(&old); });
  // The backdrop's models are not in this file set: its colour and the
  // top bar make the picture.
  static const StoreBackdropServices NO_MODELS = {
      [](const char16_t *, const float *, uint32_t, const HGrTexture *) -> HModel { return nullptr; },
      [](HModel) {}, [](HModel, float, ModelRenderList *, uint32_t) {}};
  const StoreBackdropServices *oldModels = StoreBackdropSetServices(&NO_MODELS);
  AtEnd([oldModels] { StoreBackdropSetServices(oldModels); });
  const StoreFileServices *oldFiles = StoreFileSetServices(&STORE_FILES_ARRIVED);
  AtEnd([oldFiles] { StoreFileSetServices(oldFiles); });
  if (!StartGl(true, 512, 384))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  StoreCreateRec create = {1, 0, 0};
  uint32_t store = FrameCreate(0, 64, 4, StoreBaseProc, &create, nullptr);
  ASSERT_TRUE(store);
  FrameSetRect(store, {0, 0}, {512, 384});
  // The shared controls' places, as the data's form gives them.
  const FrameFormControl controls[] = {
      {STORE_CHILD_TOP_BAR, 0, 40, 512, 8, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
      {STORE_CHILD_NAV_BAR, 0, 48, 512, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
      {STORE_CHILD_START_PAGE, 32, 80, 448, 280, FORM_ANCHOR_TOP, 0, 0},
      {STORE_CHILD_LOGO, 8, 4, 128, 32, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
  };
  FormClearAll();  // forms are kept for the process: none of another test's
  AtEnd([] { FormClearAll(); });
  FrameSetFormFromMemory(store, u"Store-Base", 512, 384, (uint32_t)std::size(controls), controls);
  std::vector<uint8_t> linked(4), items(STORE_ITEM_RECORD_BYTES);
  StorePostAnswer(Rig(), STORE_EVENT_LINK, linked);
  StorePostAnswer(Rig(), STORE_EVENT_ITEMS, items);
  // The fades and the backdrop's colour settle.
  Steps(240);
  ASSERT_NE(StoreBaseCurrent(), nullptr);
  EXPECT_EQ(StoreBaseCurrent()->state.GetState(), STORE_STATE_START_PAGE);
  ExpectPicture("yv/ui/store/store_start_page.png");
  FrameDestroy(store);
}

}  // namespace
