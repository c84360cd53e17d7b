// A focused single-line edit with a selection and a multi-line edit that
// needs its scroll bar, drawn by the OpenGL device; the picture is kept in
// the build folder for people to look at.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frkey.h"
#include "testing/paths.h"

namespace {

TEST(CtlEditRender, SingleAndMultiLineEditsRenderOnTheOpenGlDevice) {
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

  uint32_t single = FrameCreate(0, 0, 1, CtlEditProc, nullptr, nullptr);
  FrameSetRect(single, {40, 500}, {300, 32});
  CtlEditSetText(single, u"Selected words in a field");
  uint32_t multi = FrameCreate(0, CTL_EDIT_STYLE_MULTILINE, 2, CtlEditProc, nullptr, nullptr);
  FrameSetRect(multi, {40, 200}, {300, 120});
  std::u16string text;
  for (int i = 1; i <= 12; ++i)
    text += u"Line " + std::u16string(1, (char16_t)(u'A' + i - 1)) + u" of a longer text\n";
  CtlEditSetText(multi, text.c_str());
  FrameSetFocus(single);
  rig.Step(16);
  CtlEditSetSelection(single, 9, 0);  // "Selected " selected
  rig.Step(16);
  rig.Step(16);

  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
  ASSERT_EQ((size_t)w * h, pixels.size());
  ASSERT_TRUE(UiWritePng(BuildPath("engine/controls/edit_single_and_multi.png"), pixels.data(), w,
                         h));

  auto near = [](uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
      int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
      if (d < -tolerance || d > tolerance)
        return false;
    }
    return true;
  };
  auto count = [&](uint32_t color, FrameRect r, int tolerance = 3) {
    int64_t n = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        float ux = ((float)x + 0.5f) / (float)w * screen.x;
        float uy = (1 - ((float)y + 0.5f) / (float)h) * screen.y;
        if (ux >= r.x0 && ux < r.x1 && uy >= r.y0 && uy < r.y1 &&
            near(pixels[(size_t)y * w + x], color, tolerance))
          ++n;
      }
    return n;
  };
  // The focused field is lighter than the other; the selection's blue over
  // it covers the first word and nothing right of the field's middle.
  EXPECT_GT(count(0xFF555555, {40, 500, 340, 532}), 0) << "focused background";
  EXPECT_EQ(count(0xFF555555, {40, 200, 340, 320}), 0);
  EXPECT_GT(count(0xFF464646, {40, 200, 340, 320}), 0) << "unfocused background";
  const uint32_t selection = 0xFF716D88;  // 0x60A096DC over 0xFF555555
  EXPECT_GT(count(selection, {44, 504, 120, 528}, 6), 0) << "the selection";
  EXPECT_EQ(count(selection, {200, 500, 340, 532}, 6), 0);
  // Twelve lines do not fit in 112 units: the bar is there with its thumb.
  uint32_t bar = FrameGetChild(multi, 0);
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(CtlScrollGetSize(bar), 1u);
  EXPECT_GT(count(0xFF808080, {300, 200, 340, 320}), 0) << "the bar's thumb";
  // Text is drawn: light pixels inside both fields.
  EXPECT_GT(count(0xFFFFFFFF, {44, 204, 300, 316}, 60), 20);
  EXPECT_GT(count(0xFFFFFFFF, {44, 504, 336, 528}, 60), 10);
  FrameDestroy(multi);
  FrameDestroy(single);
}

}  // namespace
