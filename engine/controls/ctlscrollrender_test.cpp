// A scroll bar alone and a scrolling view with both bars over a striped
// page, drawn by the OpenGL device; the picture is saved beside the test's
// output.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlview.h"

namespace {

constexpr uint32_t STRIPES[] = {0xFFC03030, 0xFF3050C0, 0xFF30A040, 0xFFC0A030, 0xFF9040B0, 0xFF30B0B0};

// A 500 x 600 page of six bands, the first at the bottom.
int32_t StripedPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    *((const FrameMeasureRec *)param)->desired = {500, 600};
  } else if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 0x10)) {
    for (uint32_t i = 0; i < 6; ++i)
      FrameContentAddRect(hdr->frameId, {0, 100.0f * i, 500, 100.0f * i + 100}, STRIPES[i], 0, 4,
                          nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

TEST(CtlScrollRender, BarAndViewRenderOnTheOpenGlDevice) {
  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  options.start = [](UiRig *rig) {
    EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
    FrameSystemInit(rig->Device());
  };
  options.stop = [](UiRig *) { FrameSystemShutdown(); };
  UiRig rig(options);
  if (!rig.Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);

  // A horizontal bar across the bottom, its thumb a quarter of the way.
  uint32_t bar = FrameCreate(0, CTL_SCROLL_STYLE_HORIZONTAL, 1, CtlScrollProc, nullptr, nullptr);
  FrameSetRect(bar, {40, 40}, {400, 16});
  CtlScrollSetRange(bar, 0, 99);
  CtlScrollSetSize(bar, 20);
  CtlScrollSetPos(bar, 20);

  // The view: 300 x 200 with bars on the right and the bottom, scrolled
  // 100 down and 50 across.
  CtlViewPage page = {0, StripedPageProc, nullptr};
  uint32_t view = FrameCreate(0, CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM,
                              2, CtlViewProc, &page, nullptr);
  FrameSetRect(view, {500, 200}, {300, 200});
  rig.Step(16);
  CtlViewSetVScrollPos(view, 100);
  CtlViewSetHScrollPos(view, 50);
  rig.Step(16);
  rig.Step(16);

  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
  ASSERT_EQ((size_t)w * h, pixels.size());
  ASSERT_TRUE(UiWritePng(testing::TempDir() + "scroll_bar_and_view.png", pixels.data(), w, h));

  // Pixels of a colour inside and outside a rectangle of UI units. Solid
  // colours pass through block compression: a channel may be off by a few.
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
      if (d < -3 || d > 3)
        return false;
    }
    return true;
  };
  auto count = [&](uint32_t color, FrameRect r, bool inside) {
    int64_t n = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        float ux = ((float)x + 0.5f) / (float)w * screen.x;
        float uy = (1 - ((float)y + 0.5f) / (float)h) * screen.y;
        bool in = ux >= r.x0 && ux < r.x1 && uy >= r.y0 && uy < r.y1;
        if (in == inside && near(pixels[(size_t)y * w + x], color))
          ++n;
      }
    return n;
  };
  float px = screen.x / (float)w;
  const FrameRect barRect = {40, 40, 440, 56};
  // Arrows as long as the bar is thick; the thumb 368 x 20 / 100 long, 3.68
  // units a position along the track from x 16.
  EXPECT_GT(count(0xFF606060, barRect, true), 2 * 16 * 16 / (px * px) * 0.8) << "the arrows";
  EXPECT_GT(count(0xFFC8C8C8, barRect, true), 0) << "the track";
  const float thumbX = 40 + 16 + 3.68f * 20, thumbLen = 73.6f;
  EXPECT_GT(count(0xFF808080, {thumbX + 2, 42, thumbX + thumbLen - 2, 54}, true),
            (thumbLen - 4) * 12 / (px * px) * 0.9)
      << "the thumb";
  EXPECT_EQ(count(0xFF808080, {thumbX + thumbLen + 2, 40, 440, 56}, true), 0);

  // The view's page shows bands 3 and 4 (y 300 to 500 of the page, less
  // the 100 scrolled) and nothing of it leaks out of the content area.
  const FrameRect content = {500, 216, 784, 400};
  int64_t shown = 0;
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(count(STRIPES[i], content, false), 0) << i;
    shown += count(STRIPES[i], content, true);
  }
  EXPECT_GT(shown, (784 - 500) * (400 - 216) / (px * px) * 0.95);
  EXPECT_GT(count(STRIPES[3], content, true), 0);
  EXPECT_GT(count(STRIPES[4], content, true), 0);
  EXPECT_EQ(count(STRIPES[0], content, true), 0);
  // Both of the view's bars are drawn at their edges.
  EXPECT_GT(count(0xFF808080, {788, 212, 800, 400}, true), 0) << "vertical thumb";
  EXPECT_GT(count(0xFF808080, {500, 200, 784, 212}, true), 0) << "horizontal thumb";
  FrameDestroy(view);
  FrameDestroy(bar);
}

}  // namespace
