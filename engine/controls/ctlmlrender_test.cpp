// A marked-up text with colours, a link and an image, drawn by the OpenGL
// device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grimage.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/paths.h"

namespace {

// Fills a one-level 32x32 image with a single colour and encodes it as DDS. The encoded bytes are
// copied into a std::vector because the TArray holding them ends with this function.
std::vector<uint8_t> SolidDds(uint32_t color) {
  const Coord2u dims(32, 32);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  for (uint32_t i = 0; i < 32 * 32; ++i)
    ((uint32_t *)bits[0])[i] = color;
  TArray<uint8_t> file;
  EXPECT_TRUE(GrImageEncode(&file, u"dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
  GrImageFree(bits);
  return std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count());
}

// Serves the image from memory, lets the real device draw the markup, then checks the frame twice:
// as a whole against the stored picture, and by counting colours so that a failure tells which
// part is absent.
TEST(CtlTextMlRender, MarkedUpTextRendersOnTheOpenGlDevice) {
  FakeFiles files;
  files.files[u"ui\\markup.dds"] = SolidDds(0xFF30C050);
  files.Install();
  UiStringTable table;
  table.Set(0, 7,
            u"Plain text, <c=#ff4040>red words</c> and <a=1 color=#40a0ff>a link</a>.<br>"
            u"<img=0 size=(64,64)>Text beside the image.");
  {
    // The inner scope ends the rig before the last Restore, so the fake files stay installed while
    // the rig is in use.
    UiRig rig(FrameRigOptions(FrameRigStartDecoding, FrameRigStop, UI_BACK_END_GL));
    if (!rig.Ok()) {
      // GTEST_SKIP returns from the test, so the Restore at the end would not be reached.
      files.Restore();
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    FramePoint screen;
    FrameGetScreenSize(&screen);
    uint32_t ml = FrameCreate(0, 0, 3, CtlTextMlProc, nullptr, nullptr);
    FrameSetRect(ml, {screen.x * 0.1f, screen.y * 0.3f}, {screen.x * 0.6f, screen.y * 0.5f});
    // A coded string of one word and a terminator; the 7 picks the table entry set above.
    const char16_t coded[2] = {UI_WORD_VALUE_BASE + 7, 0};
    const char16_t *names[] = {u"ui\\markup.dds"};
    CtlTextMlImagesMsg msg = {coded, 1, names};
    FrameSendMessage(ml, CTLML_MSG_SET_CODED_TEXT_IMAGES, &msg, nullptr);
    UiTextGetSeam()->update(16);
    rig.Step(16);
    rig.Step(16);
    rig.Step(16);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    ASSERT_EQ((size_t)w * h, pixels.size());
    std::string png = BuildPath("engine/controls/markup_text.png");
    ASSERT_TRUE(UiWritePng(png, pixels.data(), w, h));
    // The whole picture against the one looked at and kept with the source.
    std::string stored = SourcePath("engine/controls/markup_text.png");
    // A negative result means that the comparison failed. Otherwise fewer than one pixel in 200
    // may differ: at 800x600 that is 2400 of 480000.
    int64_t differing = UiCompareAe(png, stored, "6%");
    EXPECT_GE(differing, 0) << "compare could not read " << png << " and " << stored;
    EXPECT_LT(differing, (int64_t)w * h / 200) << "see " << png;
    auto count = [&](auto match) {
      return std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
        return match((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      });
    };
    // An exact match, so blended edge pixels don't count; the colour is the one given to SolidDds.
    EXPECT_GE(count([](uint32_t r, uint32_t g, uint32_t b) {
                return r == 0x30 && g == 0xC0 && b == 0x50;
              }),
              32 * 32)
        << "the image";
    // The bounds leave room for blending: ff4040 is 255, 64, 64 and passes, while white fails on
    // green and blue.
    EXPECT_GT(count([](uint32_t r, uint32_t g, uint32_t b) { return r > 200 && g < 110 && b < 110; }),
              20)
        << "the red words";
    EXPECT_GT(count([](uint32_t r, uint32_t g, uint32_t b) { return r < 110 && b > 200 && g > 120; }),
              10)
        << "the link";
    EXPECT_GT(count([](uint32_t r, uint32_t g, uint32_t b) { return r > 200 && g > 200 && b > 200; }),
              20)
        << "the plain text";
    // The text after the image flows beside it, right of its edge.
    std::vector<uint32_t> images;
    // Children with code 0 are taken as the images; the link is a child of the same frame.
    for (uint32_t c = FrameGetRelative(ml, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(ml, FRAME_RELATION_NEXT_CHILD, c))
      if (FrameGetCode(c) == 0)
        images.push_back(c);
    ASSERT_EQ(images.size(), 1u);
    FrameRect imageRect;
    FrameGetVisibleRect(&imageRect, images[0]);
    int32_t x0 = (int32_t)(imageRect.x0 / screen.x * (float)w);
    int32_t x1 = (int32_t)(imageRect.x1 / screen.x * (float)w);
    // Frame y grows upward but picture rows run downward, so the upper edge y1 gives the first
    // row. With h and screen.y both 600, y1 = 400 gives row 199.
    int32_t top = h - 1 - (int32_t)(imageRect.y1 / screen.y * (float)h);
    int32_t bottom = h - 1 - (int32_t)(imageRect.y0 / screen.y * (float)h);
    int beside = 0, left = 0;
    // Scans the image's rows over the whole picture width. White right of the image is the text
    // beside it; any white to its left means a line ran under or before it.
    for (int32_t y = top; y <= bottom; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint32_t p = pixels[(size_t)y * w + x];
        bool white = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
        beside += white && x > x1;
        left += white && x < x0;
      }
    EXPECT_GT(beside, 20);
    EXPECT_EQ(left, 0);
    FrameDestroy(ml);
  }
  files.Restore();
}

}  // namespace
