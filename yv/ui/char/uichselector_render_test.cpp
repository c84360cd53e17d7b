// The character selector along the bottom of the list, with the art of the
// character-list generator, drawn by the OpenGL device over a light
// backdrop: the strip the cards stand over shows where the selector lies.
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"  // before the controls' test rig

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/rtl/prop.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/ui/char/uichselector.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

void LoadListArt(FakeFiles *files, const std::string &folder) {
  const std::string path = "import sys\nsys.path.insert(0, '" + SourcePath("tools") + "')\n";
  PythonRun(path + "import uichargen\nsys.exit(uichargen.main(['uichargen', '" + folder + "']))\n");
  for (const std::string &line :
       PythonRun(path + "import uichargen\nuichargen.main(['u', '--list'])\n")) {
    uint32_t id = (uint32_t)std::stoul(line);
    std::ifstream in(folder + "/" + std::to_string(id) + ".dds", std::ios::binary);
    files->files[UiCtlTestArtName(id)] =
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
}

// A light backdrop over the whole screen, for the strip to darken.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 0x10))
    FrameContentAddRect(hdr->frameId, ((const FrameDrawRec *)param)->clientRect, 0xFFC8C8C8, 0, 4,
                        nullptr);
  return FrameDefProc(hdr, param, extra);
}

TEST(CharSelectorRender, StripUnderTheCardsShows) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to make the art";
  ScratchFolder scratch;
  FakeFiles files;
  LoadListArt(&files, scratch.Native("art"));
  files.Install();
  UiCtlTestStartPrefs(scratch.Path("prefs.ini"));
  {
    static PropContext *s_eventProps;
    UiRigOptions options = FrameRigOptions(
        [](UiRig *r) {
          FrameRigStartDecoding(r);
          s_eventProps = PropContextGet();
        },
        FrameRigStop, UI_BACK_END_GL);
    options.width = 512;
    options.height = 384;
    UiRig rig(options);
    if (!rig.Ok()) {
      UiCtlTestStopPrefs();
      files.Restore();
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    PropContext *savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    FramePoint screen;
    FrameGetScreenSize(&screen);
    // Along the bottom of the screen, 200 units tall, as the list's form
    // places it.
    uint32_t backdrop = FrameCreate(0, 0, 20, BackdropProc, nullptr, nullptr);
    FrameSetRect(backdrop, {0, 0}, screen);
    uint32_t selector = FrameCreate(backdrop, 0, 21, CharSelectorProc, nullptr, nullptr);
    FrameSetRect(selector, {0, 0}, {screen.x, 200});
    for (int i = 0; i < 40; ++i) {
      rig.Step(16);
      PropContextSet(s_eventProps);
    }
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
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
    rig.Step(16);
    PropContextSet(savedProps);
  }
  UiCtlTestStopPrefs();
  files.Restore();
}

}  // namespace
