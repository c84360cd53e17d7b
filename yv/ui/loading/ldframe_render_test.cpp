// The loading screen with the art of the loading-art generator, drawn by
// the OpenGL device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uitext.h"
#include "yv/ui/loading/ldframe.h"

namespace {

std::u16string ArtName(uint32_t fileId) {
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, name);
  return name;
}

// The generator's files the screen of a map without a record reads.
void LoadArt(FakeFiles *files, const std::string &folder) {
  // The first id is the picture LdFrameRegionPicture gives for region 0; the others must also
  // exist in the fake files before the screen is created.
  const uint32_t IDS[] = {134761, 205453, 205455, 205419, 205420, 205421,
                          205422, 205423, 205424, 205425};
  // Each id becomes a further quoted element of the Python argument list, so 134761 adds ",
  // '134761'" after the folder.
  std::string args;
  for (uint32_t id : IDS)
    args += ", '" + std::to_string(id) + "'";
  PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
            "')\nimport uiloadgen\nsys.exit(uiloadgen.main(['uiloadgen', '" + folder + "'" +
            args + "]))\n");
  for (uint32_t id : IDS) {
    // Binary mode keeps the picture's bytes free of newline translation, and the map key is the
    // path the engine derives from the id.
    std::ifstream in(folder + "/" + std::to_string(id) + ".dds", std::ios::binary);
    files->files[ArtName(id)] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
}

PropContext *s_eventProps;

TEST(LdFrameRender, LoadingScreenRendersOnTheOpenGlDevice) {
  // Skipping here comes before anything global is replaced, so there is nothing to undo.
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to make the art";
  ScratchFolder scratch;
  FakeFiles files;
  LoadArt(&files, scratch.Native("art"));
  files.Install();
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  FileSetDefaultArchive(archive);
  UiStringTable table;
  table.Set(0, 680, u"Connecting");
  table.Set(0, 682, u"%num1%.%num2% MB (%num3% kB/s)");
  table.Set(0, 686, u"%num1% files left");

  // The service entries are plain function pointers, so their lambdas cannot capture; a static can
  // be read without a capture. The values give 3072000 / 1024 = 3000, shown as 3.0 MB, and 4096 /
  // 1024 = 4 kB/s.
  static LdProgress progress;
  progress = {1, 40, 2, 3072000, 4096, 12};
  // The entries not set below stay null; a null mapRenderSnapshot means no snapshots, which leaves
  // the painted picture to be drawn.
  LdServices services = {};
  services.dnCancelAll = [] {};
  services.dnCancelExtraAndRequestManifest = [] {};
  services.dnTrackBegin = [](uint32_t, uint32_t) {};
  services.dnTrackEnd = [] {};
  services.dnTrackGetProgress = [](LdProgress *p) { *p = progress; };
  services.getRedirectKey = [](uint8_t key[24]) { memset(key, 0, 24); };
  services.nowMs = [] { return 5000u; };
  services.mapIsCreated = [] { return false; };
  LdSetServices(&services);
  {
    // The rig lives in an inner block so that on the normal path it is gone before the services,
    // files and archive are put back.
    UiRig rig(FrameRigOptions(
        [](UiRig *r) {
          FrameRigStartDecoding(r);
          s_eventProps = PropContextGet();
        },
        FrameRigStop, UI_BACK_END_GL));
    if (!rig.Ok()) {
      // GTEST_SKIP returns from the test at once, so the clean-up at its end has to be repeated
      // here.
      LdSetServices(nullptr);
      files.Restore();
      HandleClose(archive);
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    PropContext *saved = PropContextGet();
    PropContextSet(s_eventProps);
    FramePoint screen;
    FrameGetScreenSize(&screen);
    LdCreateParam param = {10, 0, 7};
    uint32_t frame = FrameCreate(0, 0x80, 0, LdFrameProc, &param, nullptr);
    FrameSetRect(frame, {0, 0}, screen);
    // 40 steps of 16 ms give the screen 640 ms of frame time to settle before the pixels are read.
    for (int i = 0; i < 40; ++i) {
      UiTextGetSeam()->update(16);
      rig.Step(16);
      PropContextSet(s_eventProps);
    }
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    UiExpectStoredPicture("yv/ui/loading/loading_screen.png", pixels, w, h);
    // The generator's lake shows.
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(),
                            [](uint32_t p) {
                              // Counts clearly blue pixels: 0x285AA0 (40, 90, 160) passes, while a
                              // grey with equal channels fails. This still catches missing art if
                              // the stored picture was made without it.
                              uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                              return b > 130 && b > r + 50 && g > r;
                            }),
              1000)
        << "the painted picture";
    // The frame goes, and one more step runs, while the event context and the fake services are
    // still in place.
    FrameDestroy(frame);
    rig.Step(16);
    PropContextSet(saved);
  }
  LdSetServices(nullptr);
  files.Restore();
  HandleClose(archive);
}

}  // namespace
