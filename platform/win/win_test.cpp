/*
 * Checks the window layer through its public calls, with no display: a test makes windows, posts
 * messages or injects SDL events, then compares the messages that come out as lines of text.
 * Injected events are translated at once on the window's own thread. Keys, characters and mouse
 * moves then wait in the thread's queue, where Drain takes them, while size, activation and focus
 * messages reach RecordProc directly and land in g_seen. Drain(true) joins the two paths by also
 * dispatching what it takes. Because g_seen is global and creation itself fills it, tests clear it
 * just before the step they measure, and drain leftovers from the queue first.
 */
#include "platform/win/win.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/win_internal.h"
#include "platform/win/win_sdl.h"

namespace {

// Every message a test window receives, as "message wParam lParam" in hex.
std::vector<std::string> g_seen;
// While set, RecordProc answers WM_CREATE with -1, which makes WinCreateWindow return 0. SetUp
// puts it back, since a test may end with it on.
bool g_refuseCreate = false;
// The creation parameter of the latest WM_CREATE, kept for comparing the address and not for
// reading through it.
void *g_createParam = nullptr;

// Both parameters are cut to 32 bits, so a negative packed point prints as eight digits: (30, -20)
// gives FFEC001E. Expected lines are built by this same function and get the same cut, so they
// match.
std::string Describe(uint32_t message, WinWParam wParam, WinLParam lParam) {
  char text[64];
  snprintf(text, sizeof text, "%04X %X %X", message, (unsigned)wParam, (unsigned)(uint32_t)lParam);
  return text;
}

// The window is left out of the line. A test that cares which window got a message has to compare
// msg.window itself, and messages sent to two windows can look identical.
std::string Describe(const WinMessage &msg) {
  return Describe(msg.message, msg.wParam, msg.lParam);
}

// Records what arrives and then lets the default procedure act on it. Tests depend on that second
// half: it is what destroys a window on WM_CLOSE and turns Alt+F4 into a close.
WinResult RecordProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  if (message == WM_CREATE) {
    // For WM_CREATE lParam is a pointer to the creation data, which differs from run to run, so it
    // is recorded as 0 and the parameter is kept apart.
    g_createParam = ((const WinCreateInfo *)lParam)->param;
    g_seen.push_back(Describe(message, wParam, 0));
    return g_refuseCreate ? -1 : 0;
  }
  g_seen.push_back(Describe(message, wParam, lParam));
  return WinDefWindowProc(window, message, wParam, lParam);
}

class WinTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    // The two classes share a procedure and differ in CS_DBLCLKS, so a test can show that a second
    // click becomes a double click for "Test" windows and stays a plain press for "Plain" ones.
    WinClass dbl = {u"Test", RecordProc, CS_DBLCLKS};
    WinClass plain = {u"Plain", RecordProc, 0};
    ASSERT_TRUE(WinRegisterClass(&dbl));
    ASSERT_TRUE(WinRegisterClass(&plain));
    g_seen.clear();
    g_refuseCreate = false;
  }

  void TearDown() override { WinShutdown(); }

  // A visible window is activated and takes the focus on creation, which sends it messages and
  // takes the focus from the window that had it. Pass false when the focus must stay where it is
  // or when no paint should be waiting.
  WinWindow Make(int32_t x, int32_t y, int32_t width, int32_t height, bool visible = true,
                 const char16_t *cls = u"Test") {
    WinWindow window = WinCreateWindow(cls, u"t", WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                                       x, y, width, height, nullptr);
    EXPECT_NE(window, 0u);
    return window;
  }

  // Takes every waiting message (validating painted windows so that paint
  // does not repeat), optionally translating and dispatching each.
  std::vector<std::string> Drain(bool dispatch = false) {
    std::vector<std::string> taken;
    WinMessage msg;
    while (WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      taken.push_back(Describe(msg));
      // An invalid window yields WM_PAINT on every retrieval, even with PM_REMOVE, so without this
      // the loop would never end.
      if (msg.message == WM_PAINT) {
        WinValidate(msg.window);
      }
      // Translation may queue a character message, which this same loop then takes, so the
      // characters show up in the returned list right behind their key.
      if (dispatch) {
        WinTranslateMessage(&msg);
        WinDispatchMessage(&msg);
      }
    }
    return taken;
  }

  // The modifier bits stand for lock states such as KMOD_NUM. A held Shift, Ctrl or Alt has to be
  // injected as a key press of its own, because the layer follows those from the key events.
  static void Key(WinWindow window, SDL_Scancode scancode, bool down, uint16_t mod = 0,
                  bool repeat = false) {
    WinSdlInjectKey(window, scancode, down, mod, repeat);
  }

  // Text arrives apart from key presses, as SDL delivers it, so a test that wants a held key
  // injects that first. Anything longer than SDL's fixed text buffer is cut.
  static void Text(WinWindow window, const char *utf8) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    WinSdlInjectEvent(window, &e);
  }

  // The point is in the client area of the given window. The deltas matter in relative mode, where
  // the point is ignored instead.
  static void Motion(WinWindow window, int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0) {
    WinSdlInjectMotion(window, x, y, dx, dy);
  }

  static void Button(WinWindow window, uint8_t button, bool down, int32_t x, int32_t y,
                     uint8_t clicks = 1) {
    WinSdlInjectButton(window, button, down, x, y, clicks);
  }

  static void WindowEvent(WinWindow window, uint8_t event, int32_t data1 = 0, int32_t data2 = 0) {
    WinSdlInjectWindowEvent(window, event, data1, data2);
  }
};

using Seen = std::vector<std::string>;

// Expected lines go through Describe too, so they can be written with the same constants and
// packed values the layer uses.
std::string Msg(uint32_t message, WinWParam wParam, WinLParam lParam) {
  return Describe(message, wParam, lParam);
}

// ---- Queue -----------------------------------------------------------------

TEST_F(WinTest, PostedMessagesThenQuitThenPaintThenTimers) {
  WinWindow w = Make(0, 0, 10, 10);
  Drain();
  // A period of 0 makes the timer due straight away, so its coming last below is a matter of
  // priority and not of time.
  WinSetTimer(w, 7, 0);
  WinInvalidate(w);
  WinPostMessage(w, WM_USER, 1, 0);
  WinPostQuitMessage(3);
  WinPostMessage(w, WM_USER, 2, 0);
  WinPostMessage(0, WM_APP, 3, 0);  // to the thread itself

  WinMessage msg;
  std::vector<std::string> order;
  // WinGetMessage returns false on WM_QUIT, which ends the loop. The quit was asked for between
  // the posts, yet the two messages posted after it still come first.
  while (WinGetMessage(&msg, 0, 0, 0)) {
    order.push_back(Describe(msg));
  }
  EXPECT_EQ(order, (Seen{Msg(WM_USER, 1, 0), Msg(WM_USER, 2, 0), Msg(WM_APP, 3, 0)}));
  // The message that ended the loop is still in msg, with the exit code as its wParam.
  EXPECT_EQ(msg.wParam, 3u);

  // Paint stays until the window is valid; the timer comes after it.
  ASSERT_TRUE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  ASSERT_TRUE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  WinValidate(w);
  ASSERT_TRUE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(Describe(msg), Msg(WM_TIMER, 7, 0));
  EXPECT_EQ(msg.window, w);
  // With a period of 0 the timer would be due again at the next call, so it has to go before the
  // queue can be seen empty.
  WinKillTimer(w, 7);
  EXPECT_FALSE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

TEST_F(WinTest, PeekFiltersAndKeeps) {
  WinWindow a = Make(0, 0, 10, 10, false);
  WinWindow b = Make(0, 0, 10, 10, false);
  Drain();
  WinPostMessage(a, WM_USER + 1, 0, 0);
  WinPostMessage(b, WM_USER + 2, 0, 0);
  WinPostMessage(a, WM_USER + 3, 0, 0);
  WinMessage msg;
  // The window filter passes over the older message of the first window, and PM_NOREMOVE leaves
  // the match in place, which is why WM_USER + 2 turns up again in the Drain below.
  ASSERT_TRUE(WinPeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  // A message range also reaches past older messages without disturbing them: the last post is
  // taken first, and the other two keep their order.
  ASSERT_TRUE(WinPeekMessage(&msg, 0, WM_USER + 3, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3);
  EXPECT_FALSE(WinPeekMessage(&msg, 0, WM_USER + 3, WM_USER + 9, PM_REMOVE));
  EXPECT_EQ(Drain(), (Seen{Msg(WM_USER + 1, 0, 0), Msg(WM_USER + 2, 0, 0)}));
  // WM_QUIT comes whatever the range.
  WinPostQuitMessage(0);
  ASSERT_TRUE(WinPeekMessage(&msg, 0, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
}

TEST_F(WinTest, GetMessageWaitsForAnotherThreadsPost) {
  WinWindow w = Make(0, 0, 10, 10, false);
  Drain();
  std::thread poster([w] {
    // The delay gives this test's own thread time to be asleep inside WinGetMessage, so that the
    // post has to wake it and is not simply found waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WinPostMessage(w, WM_USER, 42, 0);
  });
  WinMessage msg;
  EXPECT_TRUE(WinGetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(Describe(msg), Msg(WM_USER, 42, 0));
  poster.join();
}

// The period must be long beside the time between two calls: the peek right after setting the
// timer, and the one right after it fired, both expect that 30 ms have not yet passed.
TEST_F(WinTest, TimerFiresOncePerPeriod) {
  WinWindow w = Make(0, 0, 10, 10, false);
  Drain();
  WinSetTimer(w, 1, 30);
  WinMessage msg;
  EXPECT_FALSE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_TRUE(WinGetMessage(&msg, 0, 0, 0));  // waits for the period
  EXPECT_EQ(Describe(msg), Msg(WM_TIMER, 1, 0));
  EXPECT_FALSE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));
}

// Runs in the child process of the death test, outside the fixture, so it starts the layer and
// registers a class itself. The window belongs to the queue of the thread that made it, even after
// that thread has ended, so the send from here breaks the ownership rule and stops the process.
void SendToAnotherThreadsWindow() {
  WinInit(WIN_MODE_HEADLESS);
  WinClass c = {u"X", RecordProc, 0};
  WinRegisterClass(&c);
  WinWindow w = 0;
  std::thread maker([&w] { w = WinCreateWindow(u"X", u"", 0, 0, 0, 1, 1, nullptr); });
  maker.join();
  WinSendMessage(w, WM_USER, 0, 0);
}

TEST(WinSendDeathTest, SendToAnotherThreadsWindowFails) {
  // The text is matched against what the child writes to its error output, so it has to follow the
  // wording of the condition that the layer checks.
  EXPECT_EXIT(SendToAnotherThreadsWindow(), testing::ExitedWithCode(1),
              "rec->queue == WinCurrentQueue");
}

// ---- Windows ---------------------------------------------------------------

TEST_F(WinTest, CreateAndDestroySequences) {
  int tag;
  // The class was registered as "Test" and is found as "test", since class names compare without
  // case. The address of tag is all that is used of it.
  WinWindow w = WinCreateWindow(u"test", u"Title", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, -20,
                                200, 100, &tag);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(g_createParam, &tag);
  // Sizes and positions pack the second value into the high word: 200 by 100 is 0x006400C8, and
  // (30, -20) is 0xFFEC001E. These are sent during creation and not queued, so no Drain is needed
  // before comparing.
  EXPECT_EQ(g_seen, (Seen{Msg(WM_CREATE, 0, 0), Msg(WM_SIZE, SIZE_RESTORED, 0x006400C8),
                          Msg(WM_MOVE, 0, 0xFFEC001E), Msg(WM_ACTIVATEAPP, 1, 0),
                          Msg(WM_ACTIVATE, WA_ACTIVE, 0), Msg(WM_SETFOCUS, 0, 0)}));
  EXPECT_EQ(WinGetForegroundWindow(), w);
  EXPECT_EQ(WinGetFocus(), w);
  EXPECT_TRUE(WinGetStyle(w) & WS_VISIBLE);
  char16_t title[4];
  // The buffer size counts the terminator, so 4 units hold three characters, and the result is the
  // length actually copied.
  EXPECT_EQ(WinGetWindowText(w, title, 4), 3u);
  EXPECT_EQ(std::u16string(title), u"Tit");

  // The default procedure destroys on WM_CLOSE.
  g_seen.clear();
  WinSendMessage(w, WM_CLOSE, 0, 0);
  // Activation and focus are given up before WM_DESTROY, so the window still exists while it
  // handles their loss, and WM_NCDESTROY is the last message it gets.
  EXPECT_EQ(g_seen, (Seen{Msg(WM_CLOSE, 0, 0), Msg(WM_ACTIVATE, WA_INACTIVE, 0),
                          Msg(WM_ACTIVATEAPP, 0, 0), Msg(WM_KILLFOCUS, 0, 0),
                          Msg(WM_DESTROY, 0, 0), Msg(WM_NCDESTROY, 0, 0)}));
  EXPECT_FALSE(WinIsWindow(w));
  EXPECT_EQ(WinGetForegroundWindow(), 0u);
  EXPECT_FALSE(WinDestroyWindow(w));
  WinWindow next = Make(0, 0, 1, 1, false);
  EXPECT_NE(next, w);  // handles are not reused
}

TEST_F(WinTest, RefusedCreationAndClasses) {
  g_refuseCreate = true;
  EXPECT_EQ(WinCreateWindow(u"Test", u"", 0, 0, 0, 1, 1, nullptr), 0u);
  // A refused window is still taken down with WM_DESTROY and WM_NCDESTROY, but never gets a size
  // or activation message.
  EXPECT_EQ(g_seen, (Seen{Msg(WM_CREATE, 0, 0), Msg(WM_DESTROY, 0, 0), Msg(WM_NCDESTROY, 0, 0)}));
  EXPECT_EQ(WinCreateWindow(u"Nothing", u"", 0, 0, 0, 1, 1, nullptr), 0u);
  WinClass again = {u"TEST", RecordProc, 0};
  EXPECT_FALSE(WinRegisterClass(&again));  // names compare without case
  EXPECT_TRUE(WinUnregisterClass(u"test"));
  EXPECT_TRUE(WinRegisterClass(&again));
}

TEST_F(WinTest, ShowStatesAndPlacement) {
  WinWindow w = Make(10, 20, 300, 200);
  g_seen.clear();
  WinShowWindow(w, SW_MINIMIZE);
  WinRect rect;
  WinGetClientRect(w, &rect);
  // A minimized window has an empty client area, so code that divides by the width has to expect
  // 0.
  EXPECT_EQ(rect.right, 0);
  WinShowWindow(w, SW_RESTORE);
  WinShowWindow(w, SW_SHOWMAXIMIZED);
  WinShowWindow(w, SW_RESTORE);
  // 300 by 200 is 0x00C8012C and the maximized 1024 by 768 is 0x03000400. The 0x10000 in the
  // WM_ACTIVATE word marks a window that is minimized. Restoring from minimized sends no WM_MOVE,
  // whereas leaving the maximized state moves the window back from (0, 0) to (10, 20).
  EXPECT_EQ(g_seen,
            (Seen{Msg(WM_SIZE, SIZE_MINIMIZED, 0), Msg(WM_ACTIVATE, WA_INACTIVE | 0x10000, 0),
                  Msg(WM_ACTIVATEAPP, 0, 0), Msg(WM_KILLFOCUS, 0, 0),
                  Msg(WM_SIZE, SIZE_RESTORED, 0x00C8012C), Msg(WM_ACTIVATEAPP, 1, 0),
                  Msg(WM_ACTIVATE, WA_ACTIVE, 0), Msg(WM_SETFOCUS, 0, 0),
                  Msg(WM_SIZE, SIZE_MAXIMIZED, 0x03000400), Msg(WM_MOVE, 0, 0),
                  Msg(WM_SIZE, SIZE_RESTORED, 0x00C8012C), Msg(WM_MOVE, 0, 0x0014000A)}));

  g_seen.clear();
  WinSetWindowPos(w, 0, 5, 6, 50, 60, SWP_NOZORDER);
  WinMoveWindow(w, 5, 6, 50, 60, true);  // nothing changes
  // One pair for two calls: the second placement equals the first and sends nothing.
  EXPECT_EQ(g_seen, (Seen{Msg(WM_SIZE, SIZE_RESTORED, 0x003C0032), Msg(WM_MOVE, 0, 0x00060005)}));
  WinPoint point = {1, 2};
  // The client area starts at the window's own position, with no frame added: (1, 2) in a window
  // at (5, 6) is (6, 8) on the screen.
  WinClientToScreen(w, &point);
  EXPECT_EQ(point.x, 6);
  EXPECT_EQ(point.y, 8);
  WinScreenToClient(w, &point);
  EXPECT_EQ(point.x, 1);

  // The display's own size changes arrive once.
  g_seen.clear();
  WindowEvent(w, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
  WindowEvent(w, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
  WindowEvent(w, SDL_WINDOWEVENT_MOVED, -8, 9);
  EXPECT_EQ(g_seen, (Seen{Msg(WM_SIZE, SIZE_RESTORED, 0x01E00280), Msg(WM_MOVE, 0, 0x0009FFF8)}));
}

TEST_F(WinTest, CloseButtonGoesThroughSystemCommand) {
  WinWindow w = Make(0, 0, 10, 10);
  Drain();
  g_seen.clear();
  WindowEvent(w, SDL_WINDOWEVENT_CLOSE);
  Drain(true);
  // The messages of the destruction follow these, so the count is a lower bound and the first two
  // are compared by themselves. A procedure can refuse the close at either of them.
  ASSERT_GE(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0], Msg(WM_SYSCOMMAND, SC_CLOSE, 0));
  EXPECT_EQ(g_seen[1], Msg(WM_CLOSE, 0, 0));
  EXPECT_FALSE(WinIsWindow(w));
}

// ---- Activation, focus and capture -----------------------------------------

TEST_F(WinTest, FocusAndActivationBetweenWindows) {
  WinWindow a = Make(0, 0, 10, 10);
  WinWindow b = Make(0, 0, 10, 10, false);
  g_seen.clear();
  // The window is hidden, and taking the focus still makes it active. The result is the window
  // that had the focus before.
  EXPECT_EQ(WinSetFocus(b), a);
  // The losing window is told before the gaining one, and each message names the other window.
  // There is no WM_ACTIVATEAPP, since activation stays within the program.
  EXPECT_EQ(g_seen, (Seen{Msg(WM_ACTIVATE, WA_INACTIVE, b), Msg(WM_ACTIVATE, WA_ACTIVE, a),
                          Msg(WM_KILLFOCUS, b, 0), Msg(WM_SETFOCUS, a, 0)}));
  g_seen.clear();
  WindowEvent(b, SDL_WINDOWEVENT_FOCUS_LOST);
  // WM_ACTIVATEAPP appears twice because both windows receive it. WM_ACTIVATE and the focus
  // message go to one window alone.
  EXPECT_EQ(g_seen, (Seen{Msg(WM_ACTIVATE, WA_INACTIVE, 0), Msg(WM_ACTIVATEAPP, 0, 0),
                          Msg(WM_ACTIVATEAPP, 0, 0), Msg(WM_KILLFOCUS, 0, 0)}));
  EXPECT_EQ(WinGetFocus(), 0u);
  g_seen.clear();
  WindowEvent(a, SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(g_seen, (Seen{Msg(WM_ACTIVATEAPP, 1, 0), Msg(WM_ACTIVATEAPP, 1, 0),
                          Msg(WM_ACTIVATE, WA_ACTIVE, 0), Msg(WM_SETFOCUS, 0, 0)}));
  EXPECT_EQ(WinGetFocus(), a);
}

TEST_F(WinTest, CaptureChangesTellTheLoser) {
  WinWindow a = Make(0, 0, 10, 10);
  WinWindow b = Make(0, 0, 10, 10);
  g_seen.clear();
  EXPECT_EQ(WinSetCapture(a), 0u);
  EXPECT_EQ(WinSetCapture(b), a);
  EXPECT_TRUE(WinReleaseCapture());
  // The window that loses the capture learns who gains it through lParam, with 0 for a plain
  // release. The first WinSetCapture had no loser and so adds no line.
  EXPECT_EQ(g_seen, (Seen{Msg(WM_CAPTURECHANGED, 0, b), Msg(WM_CAPTURECHANGED, 0, 0)}));
  // Losing activation ends the capture.
  WinSetCapture(b);
  g_seen.clear();
  WindowEvent(b, SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0], Msg(WM_CAPTURECHANGED, 0, 0));
  EXPECT_EQ(WinGetCapture(), 0u);
  // So does the window's end.
  WinSetCapture(a);
  g_seen.clear();
  WinDestroyWindow(a);
  EXPECT_EQ(g_seen[0], Msg(WM_CAPTURECHANGED, 0, 0));
}

// ---- Keyboard --------------------------------------------------------------

struct KeyCase {
  SDL_Scancode scancode;
  uint16_t mod;
  // The generic code, as key messages carry it: both Shift keys give VK_SHIFT and differ by scan
  // code, 0x2A or 0x36.
  uint32_t vk;
  uint32_t scan;
  // Tells apart keys that share a scan code: 0x1C is Return, or the keypad's Enter when this is
  // set.
  bool extended;
};

TEST_F(WinTest, KeysBecomeVirtualKeysWithScanCodes) {
  static const KeyCase CASES[] = {
      {SDL_SCANCODE_A, 0, 'A', 0x1E, false},
      {SDL_SCANCODE_0, 0, '0', 0x0B, false},
      {SDL_SCANCODE_SEMICOLON, 0, VK_OEM_1, 0x27, false},
      {SDL_SCANCODE_GRAVE, 0, VK_OEM_3, 0x29, false},
      {SDL_SCANCODE_RETURN, 0, VK_RETURN, 0x1C, false},
      {SDL_SCANCODE_KP_ENTER, 0, VK_RETURN, 0x1C, true},
      {SDL_SCANCODE_RIGHT, 0, VK_RIGHT, 0x4D, true},
      {SDL_SCANCODE_INSERT, 0, VK_INSERT, 0x52, true},
      {SDL_SCANCODE_KP_4, KMOD_NUM, VK_NUMPAD0 + 4, 0x4B, false},
      {SDL_SCANCODE_KP_4, 0, VK_LEFT, 0x4B, false},
      {SDL_SCANCODE_KP_PERIOD, KMOD_NUM, VK_DECIMAL, 0x53, false},
      {SDL_SCANCODE_KP_PERIOD, 0, VK_DELETE, 0x53, false},
      {SDL_SCANCODE_KP_DIVIDE, 0, VK_DIVIDE, 0x35, true},
      {SDL_SCANCODE_KP_MULTIPLY, 0, VK_MULTIPLY, 0x37, false},
      {SDL_SCANCODE_PRINTSCREEN, 0, VK_SNAPSHOT, 0x37, true},
      {SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM, VK_NUMLOCK, 0x45, true},
      {SDL_SCANCODE_PAUSE, 0, VK_PAUSE, 0x45, false},
      {SDL_SCANCODE_LSHIFT, 0, VK_SHIFT, 0x2A, false},
      {SDL_SCANCODE_RSHIFT, 0, VK_SHIFT, 0x36, false},
      {SDL_SCANCODE_RCTRL, 0, VK_CONTROL, 0x1D, true},
      {SDL_SCANCODE_F12, 0, VK_F12, 0x58, false},
      {SDL_SCANCODE_LANG1, 0, VK_HANGUL, 0x72, false},
  };
  // The window is visible and so has the focus. Without it the same keys would arrive as
  // WM_SYSKEYDOWN.
  WinWindow w = Make(0, 0, 10, 10);
  Drain();
  for (const KeyCase &c : CASES) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    Key(w, c.scancode, true, c.mod);
    Key(w, c.scancode, false, c.mod);
    // The low word is the repeat count and the scan code starts at bit 16. For A this is
    // 0x001E0001, and the release adds the previous-state and up bits, giving 0xC01E0001.
    uint32_t lParam = 1 | (c.scan << 16) | (c.extended ? WIN_KEY_EXTENDED : 0);
    EXPECT_EQ(Drain(),
              (Seen{Msg(WM_KEYDOWN, c.vk, lParam),
                    Msg(WM_KEYUP, c.vk, lParam | WIN_KEY_PREVIOUS | WIN_KEY_UP)}));
  }
  // A key SDL has but the keyboard table has not gives nothing.
  Key(w, SDL_SCANCODE_AC_BACK, true);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(WinTest, RepeatAndKeyState) {
  WinWindow w = Make(0, 0, 10, 10);
  Drain();
  Key(w, SDL_SCANCODE_LSHIFT, true);
  // The asynchronous state follows the keyboard, the thread's the messages taken.
  EXPECT_EQ(WinGetAsyncKeyState(VK_SHIFT), (int16_t)0x8000);
  // The press is still waiting in the queue, so the thread's own state has not moved although the
  // asynchronous one has.
  EXPECT_EQ(WinGetKeyState(VK_SHIFT), 0);
  Drain();
  EXPECT_EQ(WinGetKeyState(VK_SHIFT) & 0x8000, 0x8000);
  EXPECT_EQ(WinGetKeyState(VK_LSHIFT) & 0x8000, 0x8000);
  Key(w, SDL_SCANCODE_RSHIFT, true);
  Key(w, SDL_SCANCODE_LSHIFT, false);
  Drain();
  EXPECT_EQ(WinGetKeyState(VK_SHIFT) & 0x8000, 0x8000);  // the right one still holds it
  EXPECT_EQ(WinGetKeyState(VK_LSHIFT) & 0x8000, 0);
  // Not drained here, so this release is the first of the four messages taken below and the Q
  // messages start at index 1.
  Key(w, SDL_SCANCODE_RSHIFT, false);

  Key(w, SDL_SCANCODE_Q, true);
  Key(w, SDL_SCANCODE_Q, true, 0, true);
  Key(w, SDL_SCANCODE_Q, false);
  Seen taken = Drain();
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[1], Msg(WM_KEYDOWN, 'Q', 0x00100001));
  // A repeat differs from a first press by bit 30, which says the key was already down.
  EXPECT_EQ(taken[2], Msg(WM_KEYDOWN, 'Q', 0x40100001));
  EXPECT_EQ(taken[3], Msg(WM_KEYUP, 'Q', 0xC0100001));
  EXPECT_EQ(WinGetKeyState(VK_SHIFT), 0);

  // Caps Lock's toggle is the keyboard's.
  Key(w, SDL_SCANCODE_CAPSLOCK, true, KMOD_CAPS);
  Key(w, SDL_SCANCODE_CAPSLOCK, false, KMOD_CAPS);
  Drain();
  // The high bit means held and the low bit means toggled on: 1 is released with Caps Lock on, and
  // 0x8000 below is held with it off.
  EXPECT_EQ(WinGetKeyState(VK_CAPITAL), 1);
  Key(w, SDL_SCANCODE_CAPSLOCK, true, 0);
  Drain();
  EXPECT_EQ(WinGetKeyState(VK_CAPITAL), (int16_t)0x8000);
}

TEST_F(WinTest, AltMakesSystemKeysAndAltF4Closes) {
  WinWindow w = Make(0, 0, 10, 10);
  Drain();
  Key(w, SDL_SCANCODE_F10, true);
  Key(w, SDL_SCANCODE_F10, false);
  Key(w, SDL_SCANCODE_LCTRL, true);
  Key(w, SDL_SCANCODE_LALT, true);
  Key(w, SDL_SCANCODE_X, true);  // Ctrl+Alt is no system key
  Key(w, SDL_SCANCODE_X, false);
  Key(w, SDL_SCANCODE_LCTRL, false);
  Key(w, SDL_SCANCODE_X, true);
  Key(w, SDL_SCANCODE_X, false);
  Key(w, SDL_SCANCODE_LALT, false);
  // F10 is a system key even without Alt. The Alt bit, 0x20000000, is set while Alt is held
  // without Ctrl. The Ctrl release already counts as one, since Ctrl is up by then, and the
  // release of Alt itself still carries the bit.
  EXPECT_EQ(Drain(), (Seen{Msg(WM_SYSKEYDOWN, VK_F10, 0x00440001),
                           Msg(WM_SYSKEYUP, VK_F10, 0xC0440001),
                           Msg(WM_KEYDOWN, VK_CONTROL, 0x001D0001),
                           Msg(WM_KEYDOWN, VK_MENU, 0x00380001),
                           Msg(WM_KEYDOWN, 'X', 0x002D0001),
                           Msg(WM_KEYUP, 'X', 0xC02D0001),
                           Msg(WM_SYSKEYUP, VK_CONTROL, 0xE01D0001),
                           Msg(WM_SYSKEYDOWN, 'X', 0x202D0001),
                           Msg(WM_SYSKEYUP, 'X', 0xE02D0001),
                           Msg(WM_SYSKEYUP, VK_MENU, 0xE0380001)}));

  Key(w, SDL_SCANCODE_RALT, true);
  Key(w, SDL_SCANCODE_F4, true);
  // Dispatching matters here: the default procedure closes the window when it gets the Alt+F4
  // press.
  Seen taken = Drain(true);
  EXPECT_EQ(taken, (Seen{Msg(WM_SYSKEYDOWN, VK_MENU, 0x21380001),
                         Msg(WM_SYSKEYDOWN, VK_F4, 0x203E0001)}));
  EXPECT_FALSE(WinIsWindow(w));
}

TEST_F(WinTest, TextAndTranslatedCharacters) {
  WinWindow w = Make(0, 0, 10, 10);
  Drain();
  // Text keeps the held key's word; characters outside the first plane come
  // as two units.
  Key(w, SDL_SCANCODE_E, true);
  Text(w, "\xC3\xA9\xF0\x9F\x98\x80");
  Key(w, SDL_SCANCODE_E, false);
  Text(w, "z");
  // U+1F600 comes as the pair D83D, DE00, and both units carry the word of the held E, with scan
  // code 0x12. The z arrives with no key held and gets the bare repeat count 1.
  EXPECT_EQ(Drain(), (Seen{Msg(WM_KEYDOWN, 'E', 0x00120001), Msg(WM_CHAR, 0xE9, 0x00120001),
                           Msg(WM_CHAR, 0xD83D, 0x00120001), Msg(WM_CHAR, 0xDE00, 0x00120001),
                           Msg(WM_KEYUP, 'E', 0xC0120001), Msg(WM_CHAR, 'z', 1)}));

  // Control characters come from translation, right behind their key.
  Key(w, SDL_SCANCODE_RETURN, true);
  Key(w, SDL_SCANCODE_A, true);
  Key(w, SDL_SCANCODE_LCTRL, true);
  Key(w, SDL_SCANCODE_C, true);
  Seen taken = Drain(true);
  // Return's 13 comes before the press of A, which was already waiting when Return was translated.
  // A gives no character here, because printable ones come from text events and would otherwise
  // arrive twice.
  EXPECT_EQ(taken, (Seen{Msg(WM_KEYDOWN, VK_RETURN, 0x001C0001), Msg(WM_CHAR, 13, 0x001C0001),
                         Msg(WM_KEYDOWN, 'A', 0x001E0001), Msg(WM_KEYDOWN, VK_CONTROL, 0x001D0001),
                         Msg(WM_KEYDOWN, 'C', 0x002E0001), Msg(WM_CHAR, 3, 0x002E0001)}));
  Key(w, SDL_SCANCODE_LCTRL, false);
  Drain();

  // Alt combinations give WM_SYSCHAR, their text is dropped; the right Alt
  // that is AltGr on other layouts keeps its text.
  Key(w, SDL_SCANCODE_LALT, true);
  Key(w, SDL_SCANCODE_LSHIFT, true);
  Key(w, SDL_SCANCODE_B, true);
  Text(w, "B");
  taken = Drain(true);
  EXPECT_EQ(taken.back(), Msg(WM_SYSCHAR, 'B', 0x20300001));
  EXPECT_EQ(std::count(taken.begin(), taken.end(), Msg(WM_CHAR, 'B', 0x20300001)), 0);
  Key(w, SDL_SCANCODE_LSHIFT, false);
  Key(w, SDL_SCANCODE_LALT, false);
  Key(w, SDL_SCANCODE_RALT, true);
  Text(w, "@");
  taken = Drain();
  EXPECT_EQ(taken.back(), Msg(WM_CHAR, '@', 0x01380001 | WIN_KEY_ALT));
}

TEST_F(WinTest, AltEnterReachesTheProcedureAsKeyMenu) {
  WinWindow w = Make(0, 0, 10, 10);
  Drain();
  Key(w, SDL_SCANCODE_LALT, true);
  Key(w, SDL_SCANCODE_RETURN, true);
  // Cleared after the injection, so that the list holds just what the dispatching delivers.
  g_seen.clear();
  Drain(true);
  EXPECT_EQ(g_seen, (Seen{Msg(WM_SYSKEYDOWN, VK_MENU, 0x20380001),
                          Msg(WM_SYSKEYDOWN, VK_RETURN, 0x201C0001),
                          Msg(WM_SYSCHAR, 13, 0x201C0001), Msg(WM_SYSCOMMAND, SC_KEYMENU, 13)}));
}

TEST_F(WinTest, KeysWithoutFocusAreSystemKeysOfTheWindow) {
  WinWindow w = Make(0, 0, 10, 10, false);
  Drain();
  Key(w, SDL_SCANCODE_A, true);
  // The message is a system one although the Alt bit is clear. That bit is how a procedure can
  // tell this case from a real Alt combination.
  EXPECT_EQ(Drain(), (Seen{Msg(WM_SYSKEYDOWN, 'A', 0x001E0001)}));
  Key(0, SDL_SCANCODE_B, true);  // for no window of ours: only the state changes
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(WinGetAsyncKeyState('B'), (int16_t)0x8000);
}

TEST_F(WinTest, ScanCodeTables) {
  // The character is the unshifted one, or 0 for a key without any. The last row is a scan code
  // that belongs to no key.
  static const struct {
    uint32_t scan, vk;
    char16_t ch;
  } CASES[] = {
      {0x1E, 'A', u'A'},       {0x02, '1', u'1'},       {0x0B, '0', u'0'},
      {0x27, VK_OEM_1, u';'},  {0x35, VK_OEM_2, u'/'},  {0x39, VK_SPACE, u' '},
      {0x1C, VK_RETURN, 13},   {0x2A, VK_SHIFT, 0},     {0x1D, VK_CONTROL, 0},
      {0x38, VK_MENU, 0},      {0x47, VK_HOME, 0},      {0x53, VK_DELETE, 0},
      {0x45, VK_NUMLOCK, 0},   {0x4C, VK_CLEAR, 0},     {0x37, VK_MULTIPLY, u'*'},
      {0x58, VK_F12, 0},       {0x71, VK_HANJA, 0},     {0x55, 0, 0},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.scan);
    EXPECT_EQ(WinScanToVirtualKey(c.scan), c.vk);
    EXPECT_EQ(WinScanToChar(c.scan), c.ch);
    if (c.vk) {
      EXPECT_EQ(WinVirtualKeyToScan(c.vk), c.scan);
    }
  }
  // Several key codes lead back to one scan code: 0x47 alone gives VK_HOME, but the keypad's 7
  // maps to it as well.
  EXPECT_EQ(WinVirtualKeyToScan(VK_NUMPAD0 + 7), 0x47u);
  EXPECT_EQ(WinVirtualKeyToScan(VK_RSHIFT), 0x36u);
  EXPECT_EQ(WinVirtualKeyToScan(VK_DIVIDE), 0x35u);
  EXPECT_EQ(WinScanToVirtualKey(0x1E5), 0u);
}

// ---- Mouse -----------------------------------------------------------------

TEST_F(WinTest, MouseMessagesCarryClientPointAndButtons) {
  WinWindow w = Make(100, 50, 200, 100);
  WinWindow plain = Make(0, 0, 50, 50, true, u"Plain");
  Drain();
  // Creating the second window took the focus, and the Shift press below must arrive at this
  // window as an ordinary key.
  WinSetFocus(w);
  Drain();
  Motion(w, 3, 4);
  Motion(w, 10, 20);  // replaces the move still waiting
  Button(w, SDL_BUTTON_LEFT, true, 10, 20);
  Button(w, SDL_BUTTON_LEFT, false, 10, 20);
  Button(w, SDL_BUTTON_LEFT, true, 10, 20, 2);
  // A third click starts over as a plain press; the click count alone decides this, not the
  // releases, which are left out here.
  Button(w, SDL_BUTTON_LEFT, true, 10, 20, 3);
  Key(w, SDL_SCANCODE_LSHIFT, true);
  Button(w, SDL_BUTTON_RIGHT, true, 11, 21);
  Button(w, SDL_BUTTON_X2, true, 12, 22);
  Button(w, SDL_BUTTON_MIDDLE, false, 13, 23);
  Button(plain, SDL_BUTTON_LEFT, true, 1, 2, 2);  // no double clicks for this class
  WinPoint cursor;
  WinGetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 1);
  EXPECT_EQ(cursor.y, 2);
  // The flags show the buttons held once the event has taken effect, so a press includes its own
  // button. They pile up because the left, right and X2 buttons are never released again, and the
  // high word 2 of WM_XBUTTONDOWN names the second X button.
  EXPECT_EQ(Drain(),
            (Seen{Msg(WM_MOUSEMOVE, 0, 0x0014000A), Msg(WM_LBUTTONDOWN, MK_LBUTTON, 0x0014000A),
                  Msg(WM_LBUTTONUP, 0, 0x0014000A), Msg(WM_LBUTTONDBLCLK, MK_LBUTTON, 0x0014000A),
                  Msg(WM_LBUTTONDOWN, MK_LBUTTON, 0x0014000A),
                  Msg(WM_KEYDOWN, VK_SHIFT, 0x002A0001),
                  Msg(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_SHIFT, 0x0015000B),
                  Msg(WM_XBUTTONDOWN, 0x20000 | MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_XBUTTON2,
                      0x0016000C),
                  Msg(WM_MBUTTONUP, MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_XBUTTON2, 0x0017000D),
                  Msg(WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_XBUTTON2,
                      0x00020001)}));
  EXPECT_EQ(WinGetKeyState(VK_RBUTTON) & 0x8000, 0x8000);
  EXPECT_EQ(WinGetAsyncKeyState(VK_XBUTTON2), (int16_t)0x8000);
}

TEST_F(WinTest, CapturedMouseGoesToTheCaptureWithSignedPoints) {
  WinWindow a = Make(100, 50, 200, 100);
  WinWindow b = Make(0, 0, 50, 50);
  Drain();
  WinSetCapture(a);
  Motion(b, 5, 5);
  WinMessage msg;
  ASSERT_TRUE(WinPeekMessage(&msg, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(msg.window, a);
  // The point (5, 5) is also the screen point, as its window sits at the origin. Seen from the
  // capturing window at (100, 50) it is (-95, -45), so the packed halves must be read as signed.
  EXPECT_EQ(WinGetX(msg.lParam), -95);
  EXPECT_EQ(WinGetY(msg.lParam), -45);
}

TEST_F(WinTest, WheelGoesToTheFocusWithScreenPoint) {
  // The precise amount counts when it is not 0, and the whole one otherwise. One notch is 120, so
  // 0.5 gives 60, a flipped direction turns the sign, and no movement gives no message.
  struct {
    float precise;
    int32_t whole;
    uint32_t direction;
    int32_t delta;
  } CASES[] = {
      {1.0f, 1, SDL_MOUSEWHEEL_NORMAL, 120},
      {-2.0f, -2, SDL_MOUSEWHEEL_NORMAL, -240},
      {1.0f, 1, SDL_MOUSEWHEEL_FLIPPED, -120},
      {0.5f, 0, SDL_MOUSEWHEEL_NORMAL, 60},
      {0.0f, 3, SDL_MOUSEWHEEL_NORMAL, 360},
      {0.0f, 0, SDL_MOUSEWHEEL_NORMAL, 0},
  };
  WinWindow focus = Make(300, 200, 10, 10);
  WinWindow other = Make(100, 50, 200, 100, false);
  Drain();
  for (const auto &c : CASES) {
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = c.precise;
    e.wheel.y = c.whole;
    e.wheel.direction = c.direction;
    e.wheel.mouseX = 7;
    e.wheel.mouseY = -3;
    WinSdlInjectEvent(other, &e);
    WinMessage msg;
    if (!c.delta) {
      EXPECT_FALSE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));
      continue;
    }
    ASSERT_TRUE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.window, focus);
    EXPECT_EQ(msg.message, WM_MOUSEWHEEL);
    EXPECT_EQ(WinGetWheelDelta(msg.wParam), c.delta);
    // The event's point is in the client area of the window under the mouse: 100 + 7 and 50 - 3.
    // The message goes to the focused window but keeps this screen point, unlike the other mouse
    // messages.
    EXPECT_EQ(WinGetX(msg.lParam), 107);
    EXPECT_EQ(WinGetY(msg.lParam), 47);
  }
}

TEST_F(WinTest, MouseLeaveOncePerTracking) {
  WinWindow w = Make(0, 0, 50, 50);
  Drain();
  // Not over the window: the notice comes at once.
  EXPECT_TRUE(WinTrackMouseLeave(w));
  EXPECT_EQ(Drain(), (Seen{Msg(WM_MOUSELEAVE, 0, 0)}));
  // Puts the mouse over the window, so that the next request waits for a real leave. The notice
  // uses the request up, which is why the second leave stays silent.
  Motion(w, 1, 1);
  WinTrackMouseLeave(w);
  Drain();
  WindowEvent(w, SDL_WINDOWEVENT_LEAVE);
  WindowEvent(w, SDL_WINDOWEVENT_ENTER);
  WindowEvent(w, SDL_WINDOWEVENT_LEAVE);
  EXPECT_EQ(Drain(), (Seen{Msg(WM_MOUSELEAVE, 0, 0)}));
}

TEST_F(WinTest, RelativeModeMovesAFreeCursor) {
  WinWindow w = Make(100, 100, 200, 200);
  Drain();
  ASSERT_TRUE(WinSetRelativeMouse(true));
  WinSetCursorPos(200, 200);
  Motion(w, 0, 0, 5, -3);
  WinPoint point;
  WinGetCursorPos(&point);
  // The deltas are added to the cursor and the event's point is ignored: 200 + 5 and 200 - 3. The
  // window starts at (100, 100), so its message says (105, 97).
  EXPECT_EQ(point.x, 205);
  EXPECT_EQ(point.y, 197);
  EXPECT_EQ(Drain(), (Seen{Msg(WM_MOUSEMOVE, 0, WinMakeLParam(105, 97))}));
  WinSetCursorPos(200, 200);
  Motion(w, 0, 0, -1, -1);
  Button(w, SDL_BUTTON_LEFT, true, 0, 0);  // at the cursor, not the event's point
  EXPECT_EQ(Drain(), (Seen{Msg(WM_MOUSEMOVE, 0, WinMakeLParam(99, 99)),
                           Msg(WM_LBUTTONDOWN, MK_LBUTTON, WinMakeLParam(99, 99))}));
  ASSERT_TRUE(WinSetRelativeMouse(false));
  Motion(w, 4, 5, 100, 100);
  WinGetCursorPos(&point);
  // With relative mode off the roles are swapped: the point (4, 5) counts from the window's corner
  // and the deltas do nothing.
  EXPECT_EQ(point.x, 104);
  EXPECT_EQ(point.y, 105);
}

TEST_F(WinTest, CursorShowCountClipAndShapes) {
  EXPECT_EQ(WinGetCursor(), WinGetArrowCursor());
  EXPECT_EQ(WinShowCursor(false), -1);
  EXPECT_EQ(WinShowCursor(false), -2);
  EXPECT_EQ(WinShowCursor(true), -1);
  EXPECT_EQ(WinShowCursor(true), 0);

  WinRect clip = {10, 20, 30, 40};
  WinClipCursor(&clip);
  WinSetCursorPos(0, 100);
  WinPoint point;
  WinGetCursorPos(&point);
  // The right and bottom edges lie outside the clip: x is raised from 0 to 10, and y drops from
  // 100 to 39, one less than the bottom of 40.
  EXPECT_EQ(point.x, 10);
  EXPECT_EQ(point.y, 39);
  WinClipCursor(nullptr);
  WinSetCursorPos(0, 100);
  WinGetCursorPos(&point);
  EXPECT_EQ(point.x, 0);

  uint32_t pixels[4] = {0xFF0000FF, 0, 0, 0xFFFFFFFF};
  WinCursor cursor = WinCreateCursor(pixels, 2, 2, 1, 0);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(WinSetCursor(cursor), WinGetArrowCursor());
  WinDestroyCursor(cursor);
  // Destroying the cursor in use leaves none set; the arrow does not come back by itself.
  EXPECT_EQ(WinGetCursor(), nullptr);
}

// ---- Pixels, message box, clipboard ----------------------------------------

TEST_F(WinTest, PresentedPixelsReadBackTopDown) {
  WinWindow w = Make(0, 0, 3, 2);
  int32_t width, height;
  EXPECT_EQ(WinGetPresented(w, &width, &height), nullptr);
  // Rows padded to 5 pixels.
  uint32_t source[10] = {1, 2, 3, 0xDEAD, 0xDEAD, 4, 5, 6, 0xDEAD, 0xDEAD};
  // The last argument is the row length in bytes, 5 pixels of 4 bytes. The padding must not show
  // up in the copy read back, whose rows are packed.
  ASSERT_TRUE(WinPresent(w, source, 3, 2, 20));
  const uint32_t *shown = WinGetPresented(w, &width, &height);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(std::vector<uint32_t>(shown, shown + 6), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(WinPresent(w + 1000, source, 3, 2, 20));
}

TEST_F(WinTest, HeadlessMessageBoxAnswersTheDefaultButton) {
  static const struct {
    uint32_t type;
    int32_t answer;
  } CASES[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},  // no third button: the first
  };
  for (const auto &c : CASES) {
    EXPECT_EQ(WinMessageBox(0, u"Disk full!", u"Error", c.type), c.answer) << c.type;
  }
  // Read without the lock, which is fine here because this test uses the layer from one thread.
  // The record keeps the last box, and its count covers every case of the loop.
  EXPECT_EQ(g_win.lastBox.text, u"Disk full!");
  EXPECT_EQ(g_win.lastBox.caption, u"Error");
  EXPECT_EQ(g_win.lastBox.count, 6u);
}

TEST_F(WinTest, ClipboardKeepsUtf16Text) {
  // Starts out non-empty to prove that an empty clipboard still writes the terminator.
  char16_t text[8] = {u'x'};
  EXPECT_EQ(WinClipboardGetText(text, 8), 0u);
  EXPECT_EQ(text[0], 0);
  ASSERT_TRUE(WinClipboardSetText(u"h\u00e9\U0001F600!"));
  // The result counts UTF-16 units without the terminator: h, the accented e, two for the emoji
  // and the exclamation mark. A buffer of 3 therefore holds two units, and a buffer of 1 just the
  // terminator.
  EXPECT_EQ(WinClipboardGetText(text, 8), 5u);
  EXPECT_EQ(std::u16string(text), u"h\u00e9\U0001F600!");
  EXPECT_EQ(WinClipboardGetText(text, 3), 2u);
  EXPECT_EQ(std::u16string(text), u"h\u00e9");
  EXPECT_EQ(WinClipboardGetText(text, 1), 0u);
  EXPECT_EQ(text[0], 0);
}

TEST(WinUtf, ConversionsAtTheSystemEdge) {
  // A rejected byte gives one U+FFFD and decoding goes on at the next byte, so an encoded
  // surrogate of three bytes becomes three of them.
  static const struct {
    const char *utf8;
    std::u16string utf16;
  } DECODE_CASES[] = {
      {"abc", u"abc"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00e9\u20ac\U0001F600"},
      {"a\x80z", u"a\ufffdz"},              // stray continuation byte
      {"a\xC3z", u"a\ufffdz"},              // cut sequence
      {"\xC0\xAF", u"\ufffd\ufffd"},        // overlong: neither byte can start one
      {"\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past the last character
      {"\xE2\x82", u"\ufffd\ufffd"},        // cut at the end: each byte
  };
  for (const auto &c : DECODE_CASES) {
    EXPECT_EQ(WinFromUtf8(c.utf8), c.utf16) << c.utf8;
  }
  EXPECT_EQ(WinToUtf8(u"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  // Either half of a surrogate pair standing alone is replaced. The literal is split so that the b
  // is not read as part of the hex escape.
  EXPECT_EQ(WinToUtf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST_F(WinTest, DisplayEventsOfAnotherThreadsWindowWaitForIt) {
  std::atomic<WinWindow> window{0};
  std::atomic<bool> injected{false};
  std::vector<std::string> taken;
  std::thread owner([&] {
    WinWindow w = WinCreateWindow(u"Test", u"", 0, 0, 0, 10, 10, nullptr);
    Drain();
    // Published after the Drain, so that nothing from the creation can mix with the injected event
    // in the list.
    window = w;
    while (!injected) {
      std::this_thread::yield();
    }
    WinMessage msg;
    while (WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      taken.push_back(Describe(msg));
    }
  });
  while (!window) {
    std::this_thread::yield();
  }
  // The window belongs to the other thread, so the event is left for that thread's next retrieval
  // and not translated here.
  Motion(window, 2, 3);
  WinMessage msg;
  EXPECT_FALSE(WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE));  // not this thread's
  // Set after the injection, because the owner's loop does not wait: it takes what is there and
  // ends at the first empty peek.
  injected = true;
  // The list is a plain vector written by the other thread, so it may be read only after the join.
  owner.join();
  EXPECT_EQ(taken, (Seen{Msg(WM_MOUSEMOVE, 0, 0x00030002)}));
}

}  // namespace
