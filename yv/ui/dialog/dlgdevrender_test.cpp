// The text-style dialog beside a guild tabard window, drawn by the OpenGL
// device and compared with the picture kept beside this file; a screenshot
// taken at the end of that frame is read back with Pillow and must hold
// the frame the window shows.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grimage.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/composite/cpstex.h"
#include "yv/const/programmer/programmer.h"
#include "yv/param/param.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/dialog/dlgdev.h"
#include "yv/ui/uishot.h"
#include "yv/ui/uistate.h"
#include "yv/ui/uitabard.h"

namespace {

std::u16string s_home;

// Takes the prepared shot at the end of the frame, as the root frame does.
int32_t ShotTakerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_POST_RENDER && UiScreenshotIsWaiting()) {
    UiScreenshotTake();
    FrameUnregisterMessage(hdr->frameId, FRAME_MSG_POST_RENDER);
  }
  return FrameDefProc(hdr, param, extra);
}

// A DDS file of the blit-2 size drawn by f(x, y) -> ARGB, stored in the
// archive (where the composite's cache reads it) and the texture files.
template <typename F>
void StoreArt(FakeFiles *files, uint32_t fileId, F f) {
  Coord2u dims = CompositeBlitTargetDims(2, 0);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  for (uint32_t y = 0; y < dims.y; ++y)
    for (uint32_t x = 0; x < dims.x; ++x)
      BytePutLe32((uint8_t *)bits[0] + 4 * (y * dims.x + x), f(x, y, dims));
  TArray<uint8_t> dds;
  ASSERT_TRUE(GrImageEncode(&dds, u"dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 1));
  GrImageFree(bits);
  HFile file = FileOpenId(fileId, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(file);
  FileWrite(file, dds.Ptr(), dds.Count());
  HandleClose(file);
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, name);
  files->files[name] = std::vector<uint8_t>(dds.Ptr(), dds.Ptr() + dds.Count());
}

// Cape art of our own: a white cape whose lower end is cut to a point, a
// trim along its edges, stripes for the pattern and a ring for the emblem.
void StoreCapeArt(FakeFiles *files, const uint32_t cape[7]) {
  const uint32_t *shape = ConstGuildGetCapeShape(cape[3]);
  StoreArt(files, shape[0], [](uint32_t x, uint32_t y, Coord2u d) {
    uint32_t tip = d.x / 3;
    bool in = x >= y * tip / d.y && x + y * tip / d.y < d.x;  // narrows with y
    return in ? 0xFFFFFFFFu : 0u;
  });
  if (uint32_t trim = ConstGuildGetCapeTrim(cape[4]))
    StoreArt(files, trim, [](uint32_t x, uint32_t y, Coord2u d) {
      return x < 8 || x + 8 >= d.x || y < 8 ? 0xFFFFFFFFu : 0u;
    });
  StoreArt(files, shape[1], [](uint32_t x, uint32_t, Coord2u) {
    return (x / 16) % 2 ? 0xFFFFFFFFu : 0u;
  });
  if (uint32_t emblem = ConstGuildGetEmblemFile(cape[5]))
    StoreArt(files, emblem, [](uint32_t x, uint32_t y, Coord2u) {
      int dx = (int)x - 64, dy = (int)y - 64;
      int r2 = dx * dx + dy * dy;
      return r2 < 40 * 40 && r2 > 24 * 24 ? 0xFFFFFFFFu : 0u;
    });
}

using DlgDevRender = UiRenderTest;

TEST_F(DlgDevRender, TextStylesAndATabardRenderAndAreScreenshot) {
  uint32_t error = 0;
  // The composite's cape parts come from the default archive: an empty one
  // paints the blank cape.
  HArchive archive = ArchiveOpen(m_scratch.Path("Yv.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  FileSetDefaultArchive(archive);
  AtEnd([archive] { HandleClose(archive); });
  StartArt("uiskingen", "skin");
  const uint32_t cape[UI_TABARD_CAPE_WORDS] = {0x12, 0x34, 0x56, 1, 2, 3, 4};
  StoreCapeArt(&m_files, cape);
  s_home = m_scratch.Path("docs");
  UiShellServices *shell = UiShellServicesEdit();
  AtEnd(UiShellResetServices);
  shell->userDataPath = [](char16_t *dst, uint32_t chars) { StrCopy(dst, s_home.c_str(), chars); };
  shell->commDisplayCodedText = [](const char16_t *, uint32_t) {};
  ParamSetFlag(PARAM_FLAG_BMP, 1);  // lossless, to compare pixel for pixel
  AtEnd([] { ParamSetFlag(PARAM_FLAG_BMP, 0); });
  UiStringTable &table = Texts();
  table.Set(0, 8, u"%str1%");
  table.Set(0, 41, u"The quick brown fox");
  if (!StartGl())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  uint32_t text = FrameCreate(0, 0, 7, DlgDevTextProc, nullptr, nullptr);
  FrameSetRect(text, {20, 20}, {520, 560});
  UiTabardRequest request = {0, cape};
  uint32_t tabard = FrameCreate(0, UI_TABARD_STYLE_FULL_SIZE, 8, UiTabardProc, &request, nullptr);
  FrameSetRect(tabard, {580, 200}, {200, 200});
  uint32_t taker = FrameCreate(0, 0, 9, ShotTakerProc, nullptr, nullptr);
  Steps(30);
  UiScreenshotPrepare(true);
  FrameRegisterMessage(taker, FRAME_MSG_POST_RENDER);
  Steps(1);
  EXPECT_FALSE(UiScreenshotIsWaiting());
  ExpectPicture("yv/ui/dialog/dev_text_tabard.png");

  // The shot holds the frame the window shows.
  std::string shot = m_scratch.Native("docs") + "/Screens/yv001.bmp";
  std::vector<std::string> lines = PythonRun(
      "from PIL import Image, ImageChops\n"
      "a = Image.open('" + shot + "').convert('RGB')\n"
      "b = Image.open('" + BuildPath("yv/ui/dialog/dev_text_tabard.png") + "').convert('RGB')\n"
      "print(a.size == b.size, sum(1 for p in ImageChops.difference(a, b).getdata() if max(p) > 2))\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "True 0") << shot;

  FrameDestroy(text);
  FrameDestroy(tabard);
  FrameDestroy(taker);
}

}  // namespace
