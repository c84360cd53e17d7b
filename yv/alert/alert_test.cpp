/*
 * Checks the alert windows at two levels. The drawing tests run one primitive on a patterned
 * canvas and compare the result, pixel by pixel, with a painter function that states which colour
 * belongs where; the blend is computed here separately from the code under test. The window tests
 * start the window layer headless, post mouse and key messages, drain the queue and then look at
 * control flags, the window handle or the painted bitmap. Opened links go to a recorder instead of
 * the browser, and the fixture restores the opener after each test.
 */
#include "yv/alert/alert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/services/url.h"
#include "yv/alert/alert_internal.h"

namespace {

// ---- Drawing against an independent per-pixel oracle -----------------------

struct Bgr {
  // Blue first, the order of the bytes in the bitmap, so At can fill it straight from three
  // consecutive bytes.
  uint8_t b, g, r;
};

// The blend of one channel, written out from its definition.
uint8_t Mix(uint32_t color, int shift, uint8_t old) {
  // The 128 rounds and the division truncates: white at alpha 0x80 over an old value of 11 gives
  // (255 * 128 + 11 * 127 + 128) / 255 = 133.
  uint32_t a = color >> 24, c = (color >> shift) & 0xFF;
  return (uint8_t)((c * a + old * (255 - a) + 128) / 255);
}

Bgr MixPixel(uint32_t color, Bgr old) {
  return Bgr{Mix(color, 0, old.b), Mix(color, 8, old.g), Mix(color, 16, old.r)};
}

// Small enough to check pixel by pixel, and unequal so that swapped width and height would show
// up.
constexpr int W = 12, H = 10;

struct Canvas {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(W * H * 3);
  // The pattern is the same in every new canvas, so two fresh ones start out identical and one can
  // serve as the untouched reference for the other.
  Canvas() {
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = (uint8_t)(i * 37 + 11);  // every pixel different
  }
  AlertTarget Target() { return AlertTarget{bytes.data(), W, H}; }
  Bgr At(int x, int y) const {
    const uint8_t *p = &bytes[(y * W + x) * 3];
    return Bgr{p[0], p[1], p[2]};
  }
};

// Which colour (if any) each pixel of the canvas should have been blended with.
using Painter = uint32_t (*)(int x, int y);  // 0: untouched

// before must hold the pixels as they were before the drawing call, since the expected blend is
// computed from them. Pixels the painter leaves out must be unchanged, which also catches painting
// outside the shape.
void ExpectPainted(const Canvas &before, const Canvas &after, Painter painter) {
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      uint32_t color = painter(x, y);
      Bgr want = color ? MixPixel(color, before.At(x, y)) : before.At(x, y);
      Bgr got = after.At(x, y);
      ASSERT_TRUE(want.b == got.b && want.g == got.g && want.r == got.r)
          << "pixel " << x << "," << y;
    }
  }
}

TEST(AlertDraw, FillBlendsWithAlphaAndClips) {
  struct Case {
    uint32_t color;
    WinRect rect;
  };
  const Case cases[] = {
      {0x00FF0000, {0, 0, W, H}},      // alpha 0: unchanged
      {0xFF123456, {2, 3, 7, 9}},      // alpha 255: the colour exactly
      {0x80FFFFFF, {-5, -5, 4, 3}},    // half, clipped at the top-left
      {0x7F00FF00, {9, 8, 40, 40}},    // clipped at the bottom-right
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.color);
    Canvas before, after;
    AlertTarget t = after.Target();
    AlertFill(&t, c.color, c.rect);
    // Painter is a plain function pointer, so the lambda cannot capture c; it reads the case
    // through this static copy instead.
    static Case current;
    current = c;
    ExpectPainted(before, after, [](int x, int y) -> uint32_t {
      const WinRect &r = current.rect;
      return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? current.color : 0;
    });
  }
  // Opaque is exact.
  Canvas c;
  AlertTarget t = c.Target();
  // One pixel at alpha 255, checked against literal bytes rather than through Mix, which also pins
  // the blue, green, red order.
  AlertFill(&t, 0xFF123456, WinRect{0, 0, 1, 1});
  EXPECT_EQ(c.bytes[0], 0x56);
  EXPECT_EQ(c.bytes[1], 0x34);
  EXPECT_EQ(c.bytes[2], 0x12);
}

TEST(AlertDraw, FrameBevelAndFocusRect) {
  static const WinRect r = {1, 1, 11, 9};  // 10 x 8
  {
    SCOPED_TRACE("frame 2");
    Canvas before, after;
    AlertTarget t = after.Target();
    AlertFrame(&t, 0xC0102030, r, 2);
    ExpectPainted(before, after, [](int x, int y) -> uint32_t {
      bool in = x >= 1 && x <= 10 && y >= 1 && y <= 8;
      // The rectangle covers x 1 to 10 and y 1 to 8, so a band of 2 is x 1, 2, 9, 10 and y 1, 2,
      // 7, 8.
      bool band = x <= 2 || x >= 9 || y <= 2 || y >= 7;
      return in && band ? 0xC0102030 : 0;
    });
  }
  {
    SCOPED_TRACE("frame wider than half");
    Canvas before, after;
    AlertTarget t = after.Target();
    AlertFrame(&t, 0xFF0000FF, r, 5);
    ExpectPainted(before, after, [](int x, int y) -> uint32_t {
      return x >= 1 && x <= 10 && y >= 1 && y <= 8 ? 0xFF0000FF : 0;  // once each
    });
  }
  {
    SCOPED_TRACE("bevel 1/2 +64/-64");
    Canvas before, after;
    AlertTarget t = after.Target();
    AlertBevel(&t, 0xFFD0C8F0, r, 1, 2, 64, -64);
    ExpectPainted(before, after, [](int x, int y) -> uint32_t {
      if (x < 1 || x > 10 || y < 1 || y > 8)
        return 0;
      // 0xD0C8F0 less 64 per channel is 0x9088B0. This test comes before the light one because the
      // dark band wins at the top-right and bottom-left corners.
      if (x >= 9 || y >= 7)
        return 0xFF9088B0;  // dark: -64 each, the band on top at the corners
      if (x == 1 || y == 1)
        return 0xFFFFFFFF;  // light: +64 clamped at 255
      return 0xFFD0C8F0;
    });
  }
  {
    SCOPED_TRACE("focus rect");
    Canvas before, after;
    AlertTarget t = after.Target();
    AlertFocusRect(&t, 0xFF000000, r);
    ExpectPainted(before, after, [](int x, int y) -> uint32_t {
      // Along the rows the dots start one pixel in from the left, x = 2, 4, ... 10; down the
      // columns they start two below the top, y = 3, 5, 7.
      bool edgeRow = (y == 1 || y == 8) && x >= 1 && x <= 10 && (x - 1) % 2 == 1;
      bool edgeCol = (x == 1 || x == 10) && y > 1 && y < 8 && (y - 1) % 2 == 0;
      return edgeRow || edgeCol ? 0xFF000000 : 0;
    });
  }
}

// ---- Windows ------------------------------------------------------------------

std::vector<std::string> g_opened;

bool RecordOpen(const char *url) {
  g_opened.push_back(url);
  return true;
}

class AlertWindowTest : public testing::Test {
protected:
  void SetUp() override {
    // Shuts down first so that state left by an earlier test cannot leak into this headless start.
    WinShutdown();
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    OsWindowSetLocale(1, 0);
    AlertSetUrlOpener(RecordOpen);
    UrlSetLanguage(LANGUAGE_ENGLISH);
    g_opened.clear();
  }
  void TearDown() override {
    AlertSetUrlOpener(nullptr);
    WinShutdown();
  }

  // Handles every waiting message of the thread.
  static void Drain() {
    // The peek leaves the message in the queue for OsWindowPump to handle; the loop ends once
    // nothing is waiting.
    WinMessage m;
    while (WinPeekMessage(&m, 0, 0, 0, PM_NOREMOVE) && OsWindowPump(false)) {
    }
  }
  static void Key(WinWindow w, uint32_t vk, bool down) {
    uint32_t scan = WinVirtualKeyToScan(vk);
    bool extended = vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN;
    // Builds the key message's lParam as Windows does: repeat count 1, scan code from bit 16, the
    // extended mark for arrow keys, and for a release the up and previously-down bits.
    uint32_t lParam = 1 | scan << 16 | (extended ? WIN_KEY_EXTENDED : 0) |
                      (down ? 0 : WIN_KEY_UP | WIN_KEY_PREVIOUS);
    WinPostMessage(w, down ? WM_KEYDOWN : WM_KEYUP, vk, (WinLParam)lParam);
    Drain();
  }
  static void Tap(WinWindow w, uint32_t vk) {
    Key(w, vk, true);
    Key(w, vk, false);
  }
  static void Mouse(WinWindow w, uint32_t message, int x, int y) {
    WinPostMessage(w, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, WinMakeLParam(x, y));
    Drain();
  }
  static CAlertControl *Focused(CAlertWindow *w) {
    // Returns the first match in list order, or null when no control has the focus.
    for (uint32_t i = 0; i < w->m_controls.Count(); ++i)
      if (w->m_controls[i]->m_flags & ALERT_CTL_FOCUS)
        return w->m_controls[i];
    return nullptr;
  }
  static uint32_t AnyPressed(CAlertWindow *w) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < w->m_controls.Count(); ++i)
      n += (w->m_controls[i]->m_flags & ALERT_CTL_PRESSED) != 0;
    return n;
  }
};

TEST_F(AlertWindowTest, TabWalksFocusableControlsAndWraps) {
  CAlertMessageWindow w("message", "", 1, false);
  CAlertControl *ok = w.FindControl(ALERT_ID_YES);
  CAlertControl *link = w.FindControl(ALERT_ID_LINK);
  Drain();
  EXPECT_EQ(Focused(&w), ok);
  EXPECT_TRUE(ok->m_flags & ALERT_CTL_DEFAULT);

  struct Step {
    uint32_t vk;
    bool shift;
    CAlertControl *focus;
    CAlertControl *defaultButton;
  };
  // The steps run in sequence, each starting from the focus the previous one left. OK comes before
  // the link in the list, so with two focusable controls a step past either end lands on the
  // other.
  const Step steps[] = {
      {VK_TAB, false, link, link},  // the link is pressable: it is the default now
      {VK_TAB, false, ok, ok},      // wraps to the first focusable control
      {VK_TAB, true, link, link},   // Shift+Tab from the first wraps to the last
      {VK_UP, false, ok, ok},
      {VK_RIGHT, false, link, link},
      {VK_LEFT, false, ok, ok},
      {VK_DOWN, false, link, link},
  };
  for (const Step &s : steps) {
    // Shift has to be down before Tab arrives, because the window asks for the shift state while
    // it handles the Tab key.
    if (s.shift)
      Key(w.GetWindow(), VK_SHIFT, true);
    Tap(w.GetWindow(), s.vk);
    if (s.shift)
      Key(w.GetWindow(), VK_SHIFT, false);
    EXPECT_EQ(Focused(&w), s.focus) << s.vk;
    EXPECT_TRUE(s.defaultButton->m_flags & ALERT_CTL_DEFAULT) << s.vk;
  }
}

TEST_F(AlertWindowTest, ClickReleasedOutsideDoesNothing) {
  CAlertMessageWindow w("message", "", 1, false);
  Drain();
  Mouse(w.GetWindow(), WM_LBUTTONDOWN, 300, 178);  // on OK
  EXPECT_TRUE(w.FindControl(ALERT_ID_YES)->m_flags & ALERT_CTL_PRESSED);
  // The control under the release is not the one marked pressed, so no command is sent, yet the
  // pressed mark on OK must still be cleared.
  Mouse(w.GetWindow(), WM_LBUTTONUP, 300, 100);    // on the text
  EXPECT_FALSE(w.m_done);
  EXPECT_NE(w.GetWindow(), 0u);
  EXPECT_EQ(AnyPressed(&w), 0u);

  // Pressed and released on OK: the window closes.
  Mouse(w.GetWindow(), WM_LBUTTONDOWN, 300, 178);
  Mouse(w.GetWindow(), WM_LBUTTONUP, 301, 179);
  EXPECT_TRUE(w.m_done);
  EXPECT_EQ(w.GetWindow(), 0u);
}

TEST_F(AlertWindowTest, HoveringTheLinkGivesItTheFocusAndEnterOpensThePage) {
  CAlertMessageWindow w("message", "", 1, false);
  CAlertControl *link = w.FindControl(ALERT_ID_LINK);
  Drain();
  Mouse(w.GetWindow(), WM_MOUSEMOVE, 20, 136);
  EXPECT_TRUE(link->m_flags & ALERT_CTL_HOVER);
  EXPECT_FALSE(link->m_flags & ALERT_CTL_FOCUS);  // not before the hover time
  // The focus comes from a real timer, so this polls the queue until it arrives; the three-second
  // limit turns a missing timer into a failure instead of a hang.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!(link->m_flags & ALERT_CTL_FOCUS) && std::chrono::steady_clock::now() < end) {
    Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(link->m_flags & ALERT_CTL_FOCUS);

  // Enter presses the link on key down and sends its command on key up, so the tap must open the
  // page exactly once.
  Tap(w.GetWindow(), VK_RETURN);
  ASSERT_EQ(g_opened.size(), 1u);
  char url[ALERT_URL_CHARS];
  UrlGet(1, sizeof(url), url);
  EXPECT_EQ(g_opened[0], url);
  EXPECT_FALSE(w.m_done);  // the window stays
  EXPECT_NE(w.GetWindow(), 0u);

  // Moving off every tracking control clears the mark.
  Mouse(w.GetWindow(), WM_MOUSEMOVE, 590, 10);
  EXPECT_FALSE(link->m_flags & ALERT_CTL_HOVER);
}

TEST_F(AlertWindowTest, QuestionAnswersAndCloseEndTheLoop) {
  struct Case {
    const char *name;
    uint32_t message;
    WinLParam at;
    bool answer;
  };
  const Case cases[] = {
      {"yes", WM_LBUTTONDOWN, WinMakeLParam(250, 178), true},
      {"no", WM_LBUTTONDOWN, WinMakeLParam(340, 178), false},
      {"closed", WM_CLOSE, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CAlertMessageWindow w("first", "second", 1, true);
    EXPECT_EQ(Focused(&w), w.FindControl(ALERT_ID_YES));
    // The messages are posted before the loop starts, so AlertRunModal finds them waiting. Closing
    // leaves m_answer at its initial false, the same as "No".
    WinPostMessage(w.GetWindow(), c.message, MK_LBUTTON, c.at);
    if (c.message == WM_LBUTTONDOWN)
      WinPostMessage(w.GetWindow(), WM_LBUTTONUP, 0, c.at);
    AlertRunModal(&w);  // returns without waiting for more
    EXPECT_EQ(w.m_answer, c.answer);
    EXPECT_EQ(w.GetWindow(), 0u);
  }
}

TEST_F(AlertWindowTest, MessageWindowPixels) {
  CAlertMessageWindow w("message", "", 1, false);
  Drain();
  const uint8_t *bits = w.GetBits();
  ASSERT_NE(bits, nullptr);
  auto at = [bits](int x, int y) {
    // Three bytes per pixel in rows of 600 pixels, turned into 0xRRGGBB for comparison.
    const uint8_t *p = bits + 3 * (y * 600 + x);
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  };
  EXPECT_EQ(at(599, 0), 0xECE9D8u);  // the box
  // OK, the default button: a black frame, then the raised bevel inside it.
  EXPECT_EQ(at(262, 167), 0x000000u);
  // The last pixel of the button, whose right and bottom edges are exclusive: it covers x 262 to
  // 337 and y 167 to 189.
  EXPECT_EQ(at(337, 189), 0x000000u);
  EXPECT_EQ(at(263, 170), 0xFFFFFFu);  // light band: +64 clamped
  EXPECT_EQ(at(336, 180), 0xACA998u);  // dark band: -64
  EXPECT_EQ(at(270, 170), 0xECE9D8u);  // face
  // Focus dots inset 4 from the button's edge, every second pixel.
  EXPECT_EQ(at(267, 171), 0x000000u);
  // The corner itself stays face-coloured, since the dotted rows begin one pixel to its right.
  EXPECT_EQ(at(266, 171), 0xECE9D8u);
}

TEST_F(AlertWindowTest, SmallButtonsDrawNothingOrNoFocus) {
  CAlertWindow w("t", 32, 32);
  // One pixel wide, below the two-pixel minimum for drawing a button.
  CAlertControl *thin = AlertButtonCreate(1, WinRect{2, 2, 3, 20}, 0xFF808080, 0xFF000000, 0, "");
  CAlertControl *small = AlertButtonCreate(2, WinRect{10, 10, 18, 18}, 0xFF808080, 0xFF000000, 0,
                                           "");
  AlertWindowAddControls(&w, AlertBoxCreate(0, WinRect{0, 0, 32, 32}, 0xFF203040), thin, small,
                         nullptr);
  std::vector<uint8_t> unfocused, focused;
  for (int pass = 0; pass < 2; ++pass) {
    // Adding the controls has already given out focus and default marks. Both are cleared so that
    // the passes differ in the focus flag of the small button and nothing else; a default mark
    // would add a frame.
    small->m_flags = (small->m_flags & ~(ALERT_CTL_FOCUS | ALERT_CTL_DEFAULT)) |
                     (pass ? (uint32_t)ALERT_CTL_FOCUS : 0u);
    thin->m_flags &= ~(ALERT_CTL_FOCUS | ALERT_CTL_DEFAULT);
    w.Redraw();
    (pass ? focused : unfocused).assign(w.GetBits(), w.GetBits() + 32 * 32 * 3);
  }
  EXPECT_EQ(focused, unfocused);  // 8 x 8: no focus rectangle
  for (int y = 2; y < 20; ++y) {
    const uint8_t *p = w.GetBits() + 3 * (y * 32 + 2);
    // Column 2 is the whole width of the thin button, so the background box must show through
    // there.
    EXPECT_EQ((uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0], 0x203040u);  // the thin one
  }
}

}  // namespace
