// Real windows through SDL on an X display; display_test.sh runs these on a
// virtual one, elsewhere they are skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/win.h"
#include "platform/win/win_sdl.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace {

// Drives real windows and checks the outcome from outside the layer as well as through it: by the
// messages the window procedure records, by pixels read back from the X server, and by window
// properties seen over a second X connection. Each test starts the layer, registers a class and
// shuts the layer down again. Nothing pumps in the background, so a test must pump before it looks
// for a queued message. The record is one global, since a window procedure is a plain function
// pointer with no context of its own.
std::vector<WinMessage> g_received;

// Passing everything on matters for WM_PAINT: the default procedure validates the window.
// Otherwise the message would be generated again and the inner loop of PumpUntil would not run
// dry.
WinResult KeepProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  g_received.push_back(WinMessage{window, message, wParam, lParam});
  return WinDefWindowProc(window, message, wParam, lParam);
}

class WinDisplay : public testing::Test {
protected:
  void SetUp() override {
    const char *run = getenv("YV_WIN_DISPLAY_TEST");
    if (!run || strcmp(run, "1")) {
      // Skipping returns from here and the test body does not run, but TearDown still does, so it
      // must cope with a layer that was not started.
      GTEST_SKIP() << "needs an X display; display_test.sh provides one";
    }
    ASSERT_TRUE(WinInit(WIN_MODE_DISPLAY));
    ASSERT_FALSE(WinIsHeadless());
    WinClass c = {u"Display", KeepProc, CS_DBLCLKS};
    ASSERT_TRUE(WinRegisterClass(&c));
    // The record outlives the fixture, so messages of an earlier test would still be in it.
    g_received.clear();
  }

  void TearDown() override { WinShutdown(); }

  // Pumps as the program's loop does, for a while or until `done` says so
  // (a loaded machine's display can be slow).
  template <typename Done>
  static void PumpUntil(Done done, int milliseconds = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The predicate is asked only after the queue is drained, and running out of time reports
    // nothing, so callers check the outcome themselves.
    while (std::chrono::steady_clock::now() < end && !done()) {
      WinMessage msg;
      while (WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        WinTranslateMessage(&msg);
        WinDispatchMessage(&msg);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  static void Pump(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
  }

  static bool Received(uint32_t message) {
    for (const WinMessage &msg : g_received) {
      if (msg.message == message) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(WinDisplay, PresentedPixelsReachTheScreen) {
  WinWindow w = WinCreateWindow(u"Display", u"yv \u00e9", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48,
                                nullptr);
  ASSERT_NE(w, 0u);
  ASSERT_NE(WinSdlGetWindow(w), nullptr);
  PumpUntil([] { return Received(WM_PAINT); });
  EXPECT_TRUE(Received(WM_PAINT));  // the display exposed it

  // Left half red, right half blue, as 0xAARRGGBB words.
  std::vector<uint32_t> pixels(64 * 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // On a little-endian machine 0xFFFF0000 lies in memory as 00 00 FF FF, which is blue 0,
      // green 0, red 255, alpha 255.
      pixels[y * 64 + x] = x < 32 ? 0xFFFF0000 : 0xFF0000FF;
    }
  }
  ASSERT_TRUE(WinPresent(w, pixels.data(), 64, 48, 64 * 4));
  Pump(100);

  // Read the screen back from the X server.
  FILE *grab = popen("import -window root -crop 64x48+0+0 -depth 8 rgb:- 2>/dev/null", "r");
  // popen succeeds once the shell starts, even when the command does not exist; the byte count
  // below catches that case.
  ASSERT_NE(grab, nullptr);
  std::vector<unsigned char> rgb(64 * 48 * 3);
  size_t got = fread(rgb.data(), 1, rgb.size(), grab);
  pclose(grab);
  ASSERT_EQ(got, rgb.size()) << "import from ImageMagick could not read the screen";
  auto at = [&rgb](int x, int y) {
    // Three bytes per pixel: (10, 10) is pixel 650, at byte 1950.
    const unsigned char *p = &rgb[(size_t)(y * 64 + x) * 3];
    return (uint32_t)(p[0] << 16 | p[1] << 8 | p[2]);
  };
  EXPECT_EQ(at(10, 10), 0xFF0000u);
  EXPECT_EQ(at(50, 40), 0x0000FFu);
}

TEST_F(WinDisplay, PointerAndSizeComeBackAsMessages) {
  WinWindow w = WinCreateWindow(u"Display", u"input", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                nullptr);
  ASSERT_NE(w, 0u);
  Pump(100);
  // Drops the messages of creation and showing, so that only the pointer's effect is searched.
  g_received.clear();
  ASSERT_TRUE(WinSetCursorPos(20, 30));
  bool moved = false;
  PumpUntil([&] {
    for (const WinMessage &msg : g_received) {
      if (msg.message == WM_MOUSEMOVE && msg.window == w) {
        // The window sits at the screen's origin, so client and screen coordinates agree. The last
        // move recorded decides.
        moved = WinGetX(msg.lParam) == 20 && WinGetY(msg.lParam) == 30;
      }
    }
    return moved;
  });
  EXPECT_TRUE(moved);
  WinPoint point;
  WinGetCursorPos(&point);
  EXPECT_EQ(point.x, 20);
  EXPECT_EQ(point.y, 30);

  // A size set here is told once, not again when the display confirms it.
  g_received.clear();
  WinSetWindowPos(w, 0, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER);
  // Waits the full time, because a repeated WM_SIZE could arrive late.
  Pump(300);
  int sizes = 0;
  for (const WinMessage &msg : g_received) {
    sizes += msg.message == WM_SIZE;
  }
  EXPECT_EQ(sizes, 1);
  WinRect rect;
  WinGetClientRect(w, &rect);
  EXPECT_EQ(rect.right, 120);
  EXPECT_EQ(rect.bottom, 80);
}

TEST_F(WinDisplay, ClipboardRoundTrip) {
  ASSERT_TRUE(WinClipboardSetText(u"h\u00e9\U0001F600"));
  char16_t text[8];
  // Four units: h, the accented letter and a surrogate pair for the emoji.
  EXPECT_EQ(WinClipboardGetText(text, 8), 4u);
  EXPECT_EQ(std::u16string(text), u"h\u00e9\U0001F600");
}

// Another instance's window as the window manager would see it: a class,
// a title and the process that owns it.
Window MakeForeignWindow(Display *dpy, const char *cls, const char *title, unsigned long pid) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 32, 32, 0, 0, 0);
  XClassHint hint = {(char *)"yv", (char *)cls};
  XSetClassHint(dpy, w, &hint);
  XStoreName(dpy, w, title);
  // Xlib takes format 32 data as an array of longs, so the pid must be an unsigned long even where
  // that is 64 bits.
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, (unsigned char *)&pid, 1);
  // Makes the server process the requests before another connection looks for the window.
  XSync(dpy, False);
  return w;
}

TEST_F(WinDisplay, ActivatesOnlyAnotherProgramsWindowOfTheClassAndTitle) {
  Display *dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  // Only has to differ from this process's pid.
  unsigned long other = (unsigned long)getpid() + 1;
  Window mine = MakeForeignWindow(dpy, "QuorlithProbe", "Mine", (unsigned long)getpid());
  Window theirs = MakeForeignWindow(dpy, "QuorlithProbe", "Theirs", other);
  Window stranger = MakeForeignWindow(dpy, "OtherProgram", "Stranger", other);

  EXPECT_TRUE(WinActivateOtherWindow(u"Quorlith", u"Theirs"));
  XWindowAttributes attr = {};
  XGetWindowAttributes(dpy, theirs, &attr);
  // The window was created but not mapped here, so being viewable comes from the activation.
  EXPECT_EQ(attr.map_state, IsViewable);  // raised, so shown

  EXPECT_FALSE(WinActivateOtherWindow(u"Quorlith", u"Mine"));      // our own
  EXPECT_FALSE(WinActivateOtherWindow(u"Quorlith", u"Stranger"));  // another class
  EXPECT_FALSE(WinActivateOtherWindow(u"Quorlith", u"Nobody"));

  // The layer's own windows carry their class for the other instance.
  WinClass c = {u"QuorlithOwn", KeepProc, 0};
  ASSERT_TRUE(WinRegisterClass(&c));
  WinWindow w = WinCreateWindow(u"QuorlithOwn", u"Own", WS_POPUP | WS_VISIBLE, 0, 0, 16, 16,
                                nullptr);
  ASSERT_NE(w, 0u);
  Pump(100);
  bool classed = false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  // Lists direct children of the root only; a window reparented into a frame would not be found by
  // this loop.
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n);
  for (unsigned int i = 0; i < n; ++i) {
    XClassHint hint = {};
    if (XGetClassHint(dpy, children[i], &hint)) {
      classed |= hint.res_class && std::string(hint.res_class) == "QuorlithOwn";
      // XGetClassHint allocates both strings and the caller frees them.
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children)
    XFree(children);
  EXPECT_TRUE(classed);
  // Class prefix and title both match here, so only the ownership test can refuse it.
  EXPECT_FALSE(WinActivateOtherWindow(u"Quorlith", u"Own"));  // ours again

  XDestroyWindow(dpy, mine);
  XDestroyWindow(dpy, theirs);
  XDestroyWindow(dpy, stranger);
  XCloseDisplay(dpy);
}

}  // namespace
