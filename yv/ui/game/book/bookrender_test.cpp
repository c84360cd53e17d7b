// The flip book drawn by the OpenGL device from the generated art: the
// contents spread, then a page halfway through a turn; compared with the
// pictures kept beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frmouse.h"
#include "engine/text/text.h"
#include "yv/ui/game/book/book_test.h"

namespace {

using BookRender = UiRenderTest;

TEST_F(BookRender, ContentsAndATurningPageRenderOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "bookgen", m_scratch.Native("book"));
  UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{4, u"%num1%"},           {8, u"%str1%"},         {71972, u"Contents"},
               {69948, u"Put it in"},     {69949, u"Missing"},    {69950, u"Take out"},
               {31437, u"Read aloud"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);

  static BookTestWorld world;
  BookTestWorld::s_world = &world;
  world.mask[1] = 0x5;  // pages 1 and 3 in the book
  world.Carry(2);       // page 2 in the bags
  const BookServices *old = BookSetServices(&BookTestWorld::SERVICES);
  AtEnd([old] {
    BookSetServices(old);
    BookTestWorld::s_world = nullptr;
  });
  if (!StartGl(true, 640, 520))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  const uint32_t reader = FrameCreate(0, FRAME_STYLE_POPUP, 10, BookWndProc, nullptr, u"Book");
  ASSERT_TRUE(reader);
  FrameSetRect(reader, {64, 35}, {512, 450});
  const uint32_t open[2] = {1, 0};
  FrameSendMessage(reader, BOOK_MSG_OPEN, (void *)open, nullptr);
  Steps(12);
  ExpectPicture("yv/ui/game/book/book_contents.png");

  // Grab the right half and hold the fold in the middle of the book.
  const uint32_t flip = FrameGetChild(reader, BOOK_CHILD_PAGES);
  ASSERT_TRUE(flip);
  // The book's pixels on the 640 by 520 screen: x 69 to 449, rows 148 to 482.
  const WinPoint a = {366, 315}, b = {259, 315};
  Rig().MouseMove(a.x, a.y);
  Steps(2);
  Rig().ButtonDown(0, a.x, a.y);
  Steps(2);
  Rig().MouseMove(b.x, b.y);
  Steps(40);
  ExpectPicture("yv/ui/game/book/book_turning.png");
  FrameDestroy(reader);
}

}  // namespace
