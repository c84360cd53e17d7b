/*
 * Tests the dialog windows against the headless Win layer, so no screen is needed. TextWindow
 * holds one line of text and its placement; a test sets these fields, calls Redraw, and then reads
 * the bitmap or where the next line starts. The fixture restarts the layer and sets the locale for
 * each test, as both are process-wide. Other tests post or send messages and look at what reached
 * OnIdle and OnInput.
 */
#include "base/os/oswindow.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class OsWindowTest : public testing::Test {
protected:
  // The shutdown first clears what an earlier user of the layer may have left. The locale pair is
  // set so that the survey's answer for this machine does not decide the results; it wraps at
  // spaces and gives size class 0.
  void SetUp() override {
    WinShutdown();
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    OsWindowSetLocale(1, 0);
  }
  void TearDown() override { WinShutdown(); }
};

// Paints a line of text at a chosen place when asked.
class TextWindow : public COsWindow {
public:
  TextWindow(int32_t w, int32_t h) : COsWindow("test", w, h, true) {
    m_font = AddFont(15, false, false);
  }
  void OnIdle() override { ++m_idles; }
  void OnInput(const OsMsg &msg) override { m_kinds.push_back(msg.kind); }
  // DrawText works only during a paint, so the text is kept in fields and drawn from here.
  void OnPaint(uint8_t *, int32_t) override {
    if (m_text)
      DrawText(m_font, 0xFF000000, m_rect, m_flags, m_text, &m_next);
  }

  uint32_t m_font;
  // Not copied, so the string must outlive the paints; null leaves the window empty.
  const char *m_text = nullptr;
  WinRect m_rect = {0, 0, 0, 0};
  uint32_t m_flags = 0;
  // Stays null until a text has been drawn.
  const char *m_next = nullptr;
  int m_idles = 0;
  std::vector<uint32_t> m_kinds;
};

TEST_F(OsWindowTest, SizeRoundsUpToFourAndBitmapIsFaceColoured) {
  TextWindow w(401, 301);
  EXPECT_EQ(w.GetWidth(), 404);
  EXPECT_EQ(w.GetHeight(), 304);
  WinRect client;
  ASSERT_TRUE(WinGetClientRect(w.GetWindow(), &client));
  EXPECT_EQ(client.right, 404);
  EXPECT_EQ(client.bottom, 304);
  EXPECT_EQ(OsWindowGetCurrent(), w.GetWindow());

  EXPECT_EQ(w.GetBits(), nullptr);
  w.Redraw();
  ASSERT_NE(w.GetBits(), nullptr);
  int32_t pw, ph;
  const uint32_t *shown = WinGetPresented(w.GetWindow(), &pw, &ph);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(pw, 404);
  EXPECT_EQ(ph, 304);
  // The bitmap's last pixel (blue, green, red) reaches the window as it is.
  const uint8_t *last = w.GetBits() + 3 * (404 * 304 - 1);
  // The mask drops the alpha byte, which Paint sets to 0xFF and the 24-bit bitmap does not have.
  EXPECT_EQ(shown[404 * 304 - 1] & 0xFFFFFF,
            (uint32_t)last[2] << 16 | (uint32_t)last[1] << 8 | last[0]);
}

TEST_F(OsWindowTest, TextOutsideAPaintDrawsNothing) {
  TextWindow w(64, 32);
  const char *text = "hello";
  // Starts as null, so the check below proves that DrawText sets it even when it draws nothing.
  const char *next = nullptr;
  w.DrawText(w.m_font, 0xFF000000, WinRect{0, 0, 64, 32}, 0, text, &next);
  EXPECT_EQ(next, text);
  EXPECT_EQ(w.GetTextWidth(w.m_font, text), 0);
}

TEST_F(OsWindowTest, TextIsClippedToItsRectangleUnlessWrapping) {
  TextWindow w(128, 32);
  w.m_text = "WWWWWWWWWWWW";
  w.m_rect = {0, 0, 40, 32};
  w.Redraw();
  // Counts pixels whose blue is below 0x80. The face colour's blue is 0xC8, so only the black text
  // counts.
  auto darkOutside = [&w] {
    int dark = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 40; x < 128; ++x)
        dark += w.GetBits()[3 * (y * 128 + x)] < 0x80;
    return dark;
  };
  auto darkInside = [&w] {
    int dark = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 40; ++x)
        dark += w.GetBits()[3 * (y * 128 + x)] < 0x80;
    return dark;
  };
  // Guards the next check, which would also pass if nothing had been drawn; the low bound leaves
  // room for other glyph shapes.
  EXPECT_GT(darkInside(), 20);
  EXPECT_EQ(darkOutside(), 0);
  // The whole line is taken when it does not wrap, a line feed ends it.
  EXPECT_EQ(*w.m_next, 0);
}

TEST_F(OsWindowTest, WrappingBreaksAtSpacesExceptInEastAsianLocales) {
  struct Case {
    uint32_t cls, lang;
    const char *text;
    // Null where the place depends on glyph widths; then only the kind of break is checked.
    const char *rest;  // where the next line starts
  };
  const Case cases[] = {
      {1, 0, "aaaa bbbbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbbbb"},
      {1, 0, "aaaa   bbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbb"},  // spaces skipped
      {1, 0, "aaaabbbbbbbbbbbbbbbbbbbbbbb", nullptr},         // no space: cut inside
      {1, 0, "ab\n  cd", "  cd"},                              // one line feed taken
      {1, 0, "ab  \ncd", "cd"},
      {2, 1, "aaaa bbbbbbbbbbbbbbbbbbbb", nullptr},            // Korean: anywhere
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    OsWindowSetLocale(c.cls, c.lang);
    TextWindow w(64, 32);
    w.m_text = c.text;
    w.m_rect = {0, 0, 60, 32};
    w.m_flags = OS_TEXT_WRAP;
    w.Redraw();
    ASSERT_NE(w.m_next, nullptr);
    if (c.rest) {
      EXPECT_STREQ(w.m_next, c.rest);
    } else {
      // Cut inside a word: after at least one character, before the end.
      EXPECT_GT(w.m_next, c.text);
      // A break at the space would leave that space just before m_next, so this tells the Korean
      // case from the first one.
      EXPECT_NE(w.m_next[-1], ' ');
      EXPECT_NE(*w.m_next, 0);
      EXPECT_NE(w.m_next[0], ' ');
    }
  }
}

TEST_F(OsWindowTest, FontSizeClassFollowsHeightOnlyInALocale) {
  struct Case {
    uint32_t cls, lang;
    int32_t height;
    uint32_t sizeClass;
  };
  // The heights sit on both sides of the limits 11/12 and 17/18. The first two cases have one half
  // of the locale pair at 0, and -22 counts by its absolute value.
  const Case cases[] = {
      {1, 0, 15, 0}, {0, 2, 15, 0}, {1, 2, 11, 1}, {1, 2, 12, 2},
      {1, 2, 17, 2}, {1, 2, 18, 3}, {1, 2, -22, 3},
  };
  for (const Case &c : cases) {
    OsWindowSetLocale(c.cls, c.lang);
    COsWindow w("f", 8, 8, false);
    uint32_t font = w.AddFont(c.height, false, false);
    EXPECT_EQ(w.GetFontHeight(font), c.height < 0 ? -c.height : c.height);
    EXPECT_EQ(w.GetFontSizeClass(font), c.sizeClass) << c.cls << " " << c.lang << " " << c.height;
    // One past the last font is a bad index and gives 0.
    EXPECT_EQ(w.GetFontHeight(font + 1), 0);
  }
}

TEST_F(OsWindowTest, PumpIdlesAndReportsWhetherAWindowExists) {
  EXPECT_FALSE(OsWindowPump(false));
  TextWindow w(32, 32);
  // First the pending paint, then nothing waits: idle and return at once.
  WinMessage waiting;
  // The second condition forces one more call once the queue is empty, since OnIdle runs only when
  // no message waits.
  while (WinPeekMessage(&waiting, 0, 0, 0, PM_NOREMOVE) || w.m_idles == 0)
    ASSERT_TRUE(OsWindowPump(false));
  EXPECT_NE(w.GetBits(), nullptr);
  int idles = w.m_idles;
  EXPECT_TRUE(OsWindowPump(false));
  // One call with nothing waiting idles the window exactly once.
  EXPECT_EQ(w.m_idles, idles + 1);

  // Input reaches OnInput as records; a close destroys the window.
  WinPostMessage(w.GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, WinMakeLParam(3, 4));
  WinPostMessage(w.GetWindow(), WM_CLOSE, 0, 0);
  // Ends when the close has been handled and the handle is 0; the pump returning false ends it as
  // well.
  while (OsWindowPump(false) && w.GetWindow()) {
  }
  EXPECT_EQ(w.GetWindow(), 0u);
  EXPECT_FALSE(OsWindowPump(false));
  ASSERT_FALSE(w.m_kinds.empty());
  // The click was posted before the close, so its record must come first.
  EXPECT_EQ(w.m_kinds.front(), OS_MSG_BUTTON_DOWN);
  EXPECT_EQ(OsWindowGetCurrent(), 0u);
}

TEST_F(OsWindowTest, AltDoesNotEnterTheSystemMenu) {
  TextWindow w(32, 32);
  EXPECT_EQ(WinSendMessage(w.GetWindow(), WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  // The window procedure returns before the translation, so OnInput sees nothing.
  EXPECT_TRUE(w.m_kinds.empty());
}

TEST_F(OsWindowTest, MinimizeAndRestore) {
  TextWindow w(32, 32);
  EXPECT_FALSE(OsWindowMinimize(0));
  EXPECT_TRUE(OsWindowMinimize(w.GetWindow()));
  EXPECT_TRUE(WinIsIconic(w.GetWindow()));
  // Minimizing a window that is already minimized succeeds too.
  EXPECT_TRUE(OsWindowMinimize(w.GetWindow()));
  OsWindowRestore(w.GetWindow());
  EXPECT_FALSE(WinIsIconic(w.GetWindow()));
}

}  // namespace
