// The store's backdrop on a category page, drawn by the OpenGL device:
// the page colour and the title overlay over the top of the frame, kept
// 105 pixels short of the bottom.
#include <gtest/gtest.h>

#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/store/store.h"

namespace {

StoreBackdrop *s_backdrop;

int32_t BackdropFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if ((hdr->msgId == FRAME_MSG_RENDER_CUSTOM || hdr->msgId == FRAME_MSG_DRAW) && s_backdrop)
    StoreBackdropProc(s_backdrop, hdr, param, extra);
  return FrameDefProc(hdr, param, extra);
}

using StoreBackdropRender = UiRenderTest;

TEST_F(StoreBackdropRender, CategoryPageShowsItsColourAndTitleOverlay) {
  StartArt("storebackdropgen", "store");
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  StoreBackdrop backdrop;
  StoreBackdropInit(&backdrop);
  StoreBackdropSetTarget(&backdrop, STORE_STATE_STORE_START, STORE_ENTRY_NONE);
  for (int i = 0; i < 600; ++i)
    StoreBackdropTick(&backdrop, 1.0f / 60);
  s_backdrop = &backdrop;
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const uint32_t frame =
      FrameCreate(0, FRAME_STYLE_RENDER_MSG, 7, BackdropFrameProc, nullptr, nullptr);
  FrameSetRect(frame, {0, 0}, screen);
  Steps(3, false);
  ExpectPicture("yv/ui/store/storebackdrop_category.png");
  FrameDestroy(frame);
  StoreBackdropClose(&backdrop);
  s_backdrop = nullptr;
}

}  // namespace
