// The credits browsed with the chapter selector, drawn by the OpenGL device
// and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <string>

#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/credits/credits.h"

namespace {

// Texts of our own for every record of the chapter: a heading, a
// sub-heading and lists of one to five names.
void ChapterTexts(UiStringTable &table, int32_t chapter) {
  uint32_t cursor = 0, n = 0;
  while (const CreditsRecord *rec = ConstCreditsFindNext(chapter, &cursor)) {
    ++n;
    const std::u16string k(1, (char16_t)(u'A' + n));
    table.Set(0, rec->heading, u"Heading " + k);
    table.Set(0, rec->subheading, u"Sub-heading " + k);
    table.Set(0, rec->columnA, u"Centred " + k + u"1;Centred " + k + u"2");
    std::u16string names;
    for (uint32_t i = 0; i < n; ++i)
      names += u"Column " + k + (char16_t)(u'1' + i) + u";";
    table.Set(0, rec->columnB, names);
  }
}

class CreditsRender : public UiRenderTest {
protected:
  // The chapter's texts, the chapter names, and the device; false: skip.
  bool Start() {
    StartArt("uiskingen", "skin");
    UiStringTable &table = Texts();
    ChapterTexts(table, 2);
    for (uint32_t c = CREDITS_CHAPTER_FIRST; c <= CREDITS_CHAPTER_LAST; ++c)
      table.Set(0, ConstChapterGetName(c), u"Chapter " + std::u16string(1, (char16_t)(u'0' + c)));
    table.Set(0, 1, u"");
    table.Set(0, 8, u"%str1%");
    return StartGl(true, 400, 520);
  }
  // The window over the screen but for a margin.
  uint32_t Window(uint32_t style, int32_t code) {
    const uint32_t window = FrameCreate(0, style, code, CreditsWndProc, nullptr, nullptr);
    FramePoint screen = {0, 0};
    FrameGetScreenSize(&screen);
    FrameSetRect(window, {20, 20}, {screen.x - 40, screen.y - 40});
    return window;
  }
};

TEST_F(CreditsRender, BrowsedOnTheOpenGlDevice) {
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  const uint32_t window = Window((uint32_t)FRAME_STYLE_POPUP | CREDITS_WND_STYLE_BROWSE, 72);
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetTitle(window, TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Credits", 0u));
  FrameSendMessage(window, CREDITS_WND_MSG_SHOW_CHAPTER, (void *)2, nullptr);
  Steps(12);
  ExpectPicture("yv/ui/game/credits/credits_browse.png");
  FrameDestroy(window);
}

// Half-way through the roll: the entries that came up from below the
// window are drawn as they arrive.
TEST_F(CreditsRender, RolledHalfWayOnTheOpenGlDevice) {
  if (!Start())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  const uint32_t window = Window(FRAME_STYLE_CLIP_CHILDREN, 73);
  ASSERT_TRUE(window);
  // A backdrop behind the roll, as the game view gives it.
  FrameAddClass(window, UiCtlDlgProc, 0);
  FrameSendMessage(window, CREDITS_WND_MSG_SHOW_CHAPTER, (void *)2, nullptr);
  Steps(4);
  FramePoint list = {0, 0};
  FrameMeasure(&list, CreditsWndGetList(window), {360, 0});
  ASSERT_GT(list.y, 300);
  // The list's top comes up to the window's middle.
  FrameRect client = {0, 0, 0, 0};
  FrameGetVisibleRect(&client, window);
  const uint32_t ms = (uint32_t)((client.y1 - client.y0) / 2 / CREDITS_ROLL_SPEED * 1000);
  Steps((int)(ms / 100), true, 100);
  ExpectPicture("yv/ui/game/credits/credits_roll.png");
  FrameDestroy(window);
}

}  // namespace
