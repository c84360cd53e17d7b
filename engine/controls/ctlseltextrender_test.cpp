// Numbered selectable entries in a selectable frame list, one of them
// selected, drawn by the OpenGL device; the picture is saved beside the
// test's output.
#include <gtest/gtest.h>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlseltext.h"

namespace {

TEST(CtlTextSelRender, SelectedEntryIsHighlightedOnTheOpenGlDevice) {
  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  // The frame system needs the rig's device, so it is started from this callback and shut down in
  // the matching stop.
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

  uint32_t list = FrameCreate(0, 0, 1, CtlFrameListSelProc, nullptr, nullptr);
  FrameSetRect(list, {100, 300}, {300, 200});
  const char16_t *texts[] = {u"First entry", u"Second entry", u"Third entry"};
  uint32_t entries[3];
  for (uint32_t i = 0; i < 3; ++i) {
    entries[i] = CtlFrameListAddItem(list, CTL_TEXTSEL_STYLE_SINGLE_LINE, i + 1, CtlTextSelProc, nullptr);
    CtlTextSelSetText(entries[i], texts[i]);
    CtlTextSelSetNumber(entries[i], (int32_t)i + 1, 24);
  }
  // Selects by code, not index: codes start at 1, so 2 is entries[1].
  CtlFrameListSelectItem(list, 2);
  rig.Step(16);
  rig.Step(16);

  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
  // The counting below indexes pixels by w and h, so a size that does not match must end the test
  // here.
  ASSERT_EQ((size_t)w * h, pixels.size());
  ASSERT_TRUE(UiWritePng(testing::TempDir() + "selectable_entries.png", pixels.data(), w, h));

  // Pixels in a frame's rectangle that match.
  auto count = [&](uint32_t frame, auto match) {
    FrameRect r;
    CtlFrameListGetItemRect(list, (uint32_t)FrameGetCode(frame), &r);
    int64_t n = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Maps the pixel's centre to screen units. The vertical axis is turned over: row 0 gets
        // the largest uy.
        float ux = ((float)x + 0.5f) / (float)w * screen.x;
        float uy = (1 - ((float)y + 0.5f) / (float)h) * screen.y;
        uint32_t p = pixels[(size_t)y * w + x];
        // The bounds are half open, so a pixel on an edge shared by two entries counts for one of
        // them. Red is in bits 16 to 23, then green, then blue.
        if (ux >= r.x0 && ux < r.x1 && uy >= r.y0 && uy < r.y1 &&
            match((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
          ++n;
      }
    return n;
  };
  // Allows 125 to 131 in each channel, three either side of 128, to absorb rounding.
  auto grey = [](uint32_t r, uint32_t g, uint32_t b) {
    return r >= 0x7D && r <= 0x83 && g >= 0x7D && g <= 0x83 && b >= 0x7D && b <= 0x83;
  };
  auto bright = [](uint32_t r, uint32_t g, uint32_t b) { return r > 200 && g > 200 && b > 200; };
  FrameRect second;
  CtlFrameListGetItemRect(list, 2, &second);
  // Units per pixel, used to turn the rectangle's area into pixels. At 2 units a pixel, 300 by 20
  // units would be 1500 pixels.
  float px = screen.x / (float)w;
  float area = (second.x1 - second.x0) * (second.y1 - second.y0) / (px * px);
  // Half is enough, because the number and the text cover part of the background.
  EXPECT_GT(count(entries[1], grey), area * 0.5) << "the selected entry's background";
  // The others: at most a few edge pixels of their glyphs.
  EXPECT_LT(count(entries[0], grey), area * 0.02);
  EXPECT_LT(count(entries[2], grey), area * 0.02);
  // Includes the selected entry, whose text must stay visible over its highlight.
  for (uint32_t entry : entries)
    EXPECT_GT(count(entry, bright), 20) << "text of entry " << FrameGetCode(entry);
  FrameDestroy(list);
}

}  // namespace
