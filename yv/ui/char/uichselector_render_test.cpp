// The character selector along the bottom of the list, with the art of the
// character-list generator, drawn by the OpenGL device over a light
// backdrop: the strip the cards stand over shows where the selector lies.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"  // before the controls' test rig

#include <algorithm>

#include "yv/ui/char/uichselector.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// A light backdrop over the whole screen, for the strip to darken.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 0x10))
    FrameContentAddRect(hdr->frameId, ((const FrameDrawRec *)param)->clientRect, 0xFFC8C8C8, 0, 4,
                        nullptr);
  return FrameDefProc(hdr, param, extra);
}

using CharSelectorRender = UiRenderTest;

TEST_F(CharSelectorRender, StripUnderTheCardsShows) {
  StartArt("uichargen");
  if (!StartGl(false, 512, 384))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // Along the bottom of the screen, 200 units tall, as the list's form
  // places it.
  uint32_t backdrop = FrameCreate(0, 0, 20, BackdropProc, nullptr, nullptr);
  FrameSetRect(backdrop, {0, 0}, screen);
  uint32_t selector = FrameCreate(backdrop, 0, 21, CharSelectorProc, nullptr, nullptr);
  FrameSetRect(selector, {0, 0}, {screen.x, 200});
  Steps(40, false);
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = Pixels(&w, &h);
  ASSERT_EQ(pixels.size(), (size_t)w * h);
  // The strip is dark stone over the light backdrop, which the screen
  // keeps above the selector.
  auto dark = [](uint32_t p) {
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r < 70 && g < 70 && b < 70 && r >= b;
  };
  auto count = [&](int32_t y0, int32_t y1) {
    return std::count_if(pixels.begin() + (size_t)y0 * w, pixels.begin() + (size_t)y1 * w, dark);
  };
  int32_t band = h * 200 / (int32_t)screen.y;
  EXPECT_GT(count(h - band / 2, h), (long)w * band / 4) << "the strip";
  EXPECT_EQ(count(0, h / 4), 0) << "above the selector";
  FrameDestroy(backdrop);
}

}  // namespace
