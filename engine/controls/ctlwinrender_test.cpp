// A message box with OK and Cancel over a page control of three tabs whose
// page holds a slider and a progress bar, drawn by the OpenGL device; the
// picture is kept in the build folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frrig_test.h"
#include "testing/paths.h"

namespace {

// The page procedure fills with this colour and the end of the test looks for it in the picture.
// That search compares the low 24 bits, so the top byte plays no part in it.
constexpr uint32_t WIN_PAGE_COLOR = 0xFF284060;

// A page: a dark blue panel.
int32_t WinRenderPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Adds the rectangle only when bit 4 of dirtyLayers is set; a draw for other layers leaves the
  // content as it is.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 0x10)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->clientRect, WIN_PAGE_COLOR, 0, 4, nullptr);
  }
  // The draw message goes on to the default procedure as well, whether or not a rectangle was
  // added.
  return FrameDefProc(hdr, param, extra);
}

TEST(CtlWinRender, MessageBoxOverPagesRendersOnTheOpenGlDevice) {
  UiStringTable table;
  table.Set(0, 10, u"Save the changes to your key bindings before leaving?");
  table.Set(0, 11, u"OK");
  table.Set(0, 12, u"Cancel");
  table.Set(0, 13, u"General");
  table.Set(0, 14, u"Sound");
  table.Set(0, 15, u"Keys");
  // A coded text is one UTF-16 unit, the base plus an id of the table above: coded(11) refers to
  // "OK".
  auto coded = [](uint32_t id) {
    return std::u16string(1, (char16_t)(UI_WORD_VALUE_BASE + id));
  };
  // These strings live to the end of the test, so the c_str() pointers handed to the controls
  // below stay valid while the rig steps.
  const std::u16string text = coded(10), ok = coded(11), cancel = coded(12);
  const std::u16string tabs[3] = {coded(13), coded(14), coded(15)};

  UiRig rig(FrameRigOptions(FrameRigStartDecoding, FrameRigStop, UI_BACK_END_GL));
  if (!rig.Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);

  uint32_t pages = FrameCreate(0, 0, 1, CtlPageProc, nullptr, nullptr);
  // Position, then size: the control spans x 40 to 460 and ends 40 units below the top of the
  // screen, since y runs upwards.
  FrameSetRect(pages, {40, screen.y - 340}, {420, 300});
  for (int32_t i = 0; i < 3; ++i) {
    CtlPageItem item = {tabs[i].c_str(), 0, i, WinRenderPageProc, nullptr};
    CtlPageAddPage(pages, &item);
  }
  // The slider and the progress bar become children of this page, so the pages must have been
  // added first.
  uint32_t page = CtlPageGetPageFrame(pages, 0);
  const CtlSliderRange range = {0, 10};
  uint32_t slider = FrameCreate(page, 0, 1, CtlSliderProc, (void *)&range, nullptr);
  FrameSetRect(slider, {20, 200}, {204, 16});
  CtlSliderSetValue(slider, 7);
  uint32_t progress =
      FrameCreate(page, CTL_PROGRESS_STYLE_PERCENT_TEXT, 2, CtlProgressProc, nullptr, nullptr);
  FrameSetRect(progress, {20, 140}, {300, 24});
  // 50 of 200 is a quarter, so the percentage differs from the raw value.
  CtlProgressSetMax(progress, 200);
  CtlProgressSetValue(progress, 50);

  uint32_t box = FrameCreate(0, DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL, 2, DlgMsgProc,
                             (void *)text.c_str(), nullptr);
  DlgMsgSetOkText(box, ok.c_str());
  DlgMsgSetCancelText(box, cancel.c_str());
  // Steps the texts and the frames for 48 ms before the box is measured, because its size depends
  // on them.
  for (int i = 0; i < 3; ++i) {
    UiTextGetSeam()->update(16);
    rig.Step(16);
  }
  FramePoint size;
  FrameMeasure(&size, box, {0, 0});
  FrameSetRect(box, {(screen.x - size.x) / 2, (screen.y - size.y) / 2}, size);
  // Another 640 ms at the final size, so that the picture is read after the layout has settled.
  for (int i = 0; i < 40; ++i) {
    UiTextGetSeam()->update(16);
    rig.Step(16);
  }

  // The text's page is as large as it measured: every character of the
  // message must lay out inside it, none cut off below.
  uint32_t textView = FrameGetChild(box, DLG_MSG_CHILD_TEXT);
  uint32_t textPage = FrameGetChild(FrameGetChild(textView, CTL_VIEW_CHILD_CONTENT), 0);
  ASSERT_NE(textPage, 0u);
  FramePoint pageSize;
  FrameGetPlacement(textPage, nullptr, &pageSize, nullptr, nullptr);
  // The plain message, equal to entry 10 of the table: the box was given a single coded unit,
  // whose length says nothing about the characters to lay out.
  const std::u16string message = u"Save the changes to your key bindings before leaving?";
  uint32_t laidOut = 0;
  FrameTextLayoutParams params = {FRAME_TEXT_REPORT_CHARS, nullptr, &laidOut, nullptr, nullptr};
  // The rectangle is no larger than the page, so text that needs more height reports fewer
  // characters in laidOut.
  FrameRect pageRect = {0, 0, pageSize.x, pageSize.y};
  float measured[2];
  FrameMeasureText(measured, textPage, message.c_str(), (uint32_t)message.size(), &pageRect, 0,
                   FRAME_TEXT_STYLE_DEFAULT, 0, &params);
  EXPECT_EQ(laidOut, message.size()) << "page " << pageSize.x << " x " << pageSize.y;
  FramePoint textSize;
  FrameGetPlacement(textView, nullptr, &textSize, nullptr, nullptr);
  EXPECT_GE(textSize.y, pageSize.y);

  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
  // The counting below indexes pixels by w and h, so a mismatch has to end the test here.
  ASSERT_EQ((size_t)w * h, pixels.size());
  // Written before the colour checks, so a failed check still leaves a picture to look at.
  ASSERT_TRUE(UiWritePng(BuildPath("engine/controls/message_box_and_pages.png"), pixels.data(),
                         w, h));
  // Pixels near a colour inside a rectangle of UI units.
  auto count = [&](uint32_t color, FrameRect r) {
    int64_t n = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Takes the pixel's centre. Rows run downwards while y runs upwards, hence the 1 minus:
        // with 600 rows over 600 units, row 0 lies at 599.5.
        float ux = ((float)x + 0.5f) / (float)w * screen.x;
        float uy = (1 - ((float)y + 0.5f) / (float)h) * screen.y;
        if (ux < r.x0 || ux >= r.x1 || uy < r.y0 || uy >= r.y1)
          continue;
        uint32_t p = pixels[(size_t)y * w + x];
        bool near = true;
        // Compares three colour bytes, each with a tolerance of 8: 0x40 accepts 0x38 to 0x48.
        for (int shift = 0; shift < 24; shift += 8) {
          int d = (int)((p >> shift) & 0xFF) - (int)((color >> shift) & 0xFF);
          near &= d >= -8 && d <= 8;
        }
        n += near;
      }
    return n;
  };
  FramePoint boxPos, boxSize;
  FrameGetPlacement(box, &boxPos, &boxSize, nullptr, nullptr);
  const FrameRect boxRect = {boxPos.x, boxPos.y, boxPos.x + boxSize.x, boxPos.y + boxSize.y};
  EXPECT_GE(boxSize.x, 330);
  EXPECT_GE(boxSize.y, 130);
  // The page fills the control below its row of tabs; the box's text and
  // buttons sit inside the box.
  EXPECT_GT(count(WIN_PAGE_COLOR, {60, screen.y - 320, 300, screen.y - 240}), 1000);
  EXPECT_GT(count(0xFFFFFFFF, boxRect), 100) << "the text and the labels";
  FrameDestroy(box);
  FrameDestroy(pages);
}

}  // namespace
