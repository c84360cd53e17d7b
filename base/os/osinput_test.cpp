/*
 * Drives the OS input queue through a headless window layer, from injected SDL events and posted
 * window messages to the records that the event layer reads. The usual path is inject or post,
 * Pump, which dispatches to MainProc and so fills the queue, then Drain, which translates what was
 * queued; some tests hand a single message straight to OsInputTranslate instead. Queue, mouse
 * state, cursor, hooks and windows are process-wide, so the fixture resets them around its tests
 * and the order of injecting, pumping and draining matters. The death tests use no fixture and
 * check that wrong keys and record sizes end the process.
 */
#include "base/os/osinput.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/os/osinput_internal.h"
#include "base/os/osmain.h"
#include "platform/win/win_sdl.h"

namespace {

// Starts at a value other than the 0 that MainProc stores, so the pump test can tell a WM_USER
// that arrived from one that did not.
uint16_t g_precisionInProc = 0xFFFF;

// The main window's procedure as the back end has it: every message goes
// to the queue, and a WM_CLOSE only closes through it.
WinResult MainProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  if (message == WM_USER) {
    // Code run from a window procedure may change the x87 precision.
    OsFpuSetPrecision(0);
    // Read back rather than assumed, so that the pump test knows the precision really was changed
    // inside the procedure before it checks that the pump restored it.
    g_precisionInProc = OsFpuGetPrecision();
  }
  // OsInputPost stands first so that a WM_CLOSE is queued before the message is cut off here.
  // Passed on, the default procedure would destroy the window at once, and the tests of a queued
  // close would have nothing left to observe.
  if (OsInputPost(window, message, wParam, lParam) || message == WM_CLOSE)
    return 0;
  return WinDefWindowProc(window, message, wParam, lParam);
}

// For windows whose messages must stay out of the queue: nothing here calls OsInputPost, so a
// second window can take the capture without adding records of its own.
WinResult PlainProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  return WinDefWindowProc(window, message, wParam, lParam);
}

// Gives each test a headless window layer, a visible main window and an empty queue. The helpers
// only inject or read; a test must call Pump between the two, because an injected event becomes a
// queue record only when its message is dispatched.
class OsInputTest : public testing::Test {
protected:
  void SetUp() override {
    WinShutdown();  // whatever an earlier test of this process started
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    // CS_DBLCLKS lets the class receive double-click messages; without the style Windows sends
    // plain button-down messages instead.
    WinClass main = {u"OsInputMain", MainProc, CS_DBLCLKS};
    WinClass plain = {u"OsInputPlain", PlainProc, 0};
    ASSERT_TRUE(WinRegisterClass(&main));
    ASSERT_TRUE(WinRegisterClass(&plain));
    // Must come before the window is created, since creation can already send messages through
    // MainProc into the queue.
    OsInputReset();
    // The size is relied on later: relative mode centres the cursor at half of 200 by 100.
    m_window = WinCreateWindow(u"OsInputMain", u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50,
                               200, 100, nullptr);
    ASSERT_NE(m_window, 0u);
    // Creating and showing the window leaves records such as activation and size behind. Pumping
    // and draining them here lets a test count its own records exactly.
    Pump();
    Drain();
  }

  // The hooks go first, so that messages sent during shutdown no longer reach a test's functions.
  // The queue is emptied last, because those messages may still pass through MainProc and be
  // queued.
  void TearDown() override {
    OsInputSetImeHooks(nullptr);
    WinShutdown();
    OsInputReset();
  }

  // Runs until no message waits or WM_QUIT was taken, and returns true in the second case. quit is
  // tested before the call, so nothing is taken after a WM_QUIT.
  static bool Pump() {
    bool quit = false;
    while (!quit && OsPumpMessage(&quit)) {
    }
    return quit;
  }

  // Translates all that is queued, with the side effects this has: a WM_CLOSE among the records
  // destroys its window here.
  static std::vector<OsMsg> Drain() {
    std::vector<OsMsg> out;
    OsMsg msg;
    // Cleared once, not per record. A field that a kind does not set therefore shows the value of
    // the record read before it, so tests should compare only the fields their kind fills.
    memset(&msg, 0, sizeof(msg));
    while (OsInputGet(&msg))
      out.push_back(msg);
    return out;
  }

  static std::vector<uint32_t> Kinds(const std::vector<OsMsg> &msgs) {
    std::vector<uint32_t> kinds;
    for (const OsMsg &m : msgs)
      kinds.push_back(m.kind);
    return kinds;
  }

  // Changes the keyboard's asynchronous state at once, while the thread's state and the queue
  // follow only when the message is pumped. mod carries the SDL lock and modifier bits, which a
  // Caps Lock test has to supply itself.
  void Key(SDL_Scancode scancode, bool down, uint16_t mod = 0) {
    WinSdlInjectKey(m_window, scancode, down, mod);
  }

  void Button(uint8_t button, bool down, int32_t x, int32_t y, uint8_t clicks = 1) {
    WinSdlInjectButton(m_window, button, down, x, y, clicks);
  }

  void Motion(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0) {
    WinSdlInjectMotion(m_window, x, y, dx, dy);
  }

  void WindowEvent(uint8_t event) {
    WinSdlInjectWindowEvent(m_window, event);
  }

  // A record translated on its own, over a record full of marks so that the
  // fields it leaves alone show.
  static bool Translate(uint32_t message, uint32_t wParam, uint32_t lParam, OsMsg *msg,
                        WinWindow window = 0) {
    // Bypasses the queue and the filter. window stays 0 for messages that need none; mouse
    // messages pass m_window, since capture and client coordinates depend on it.
    OsInput input = {window, message, wParam, lParam, nullptr};
    msg->kind = msg->value = msg->flag = 0xEEEEEEEE;
    msg->x = msg->y = -7;
    msg->payload = nullptr;
    return OsInputTranslate(&input, msg);
  }

  WinWindow m_window = 0;
};

// Builds the lParam of a key message: repeat count 1 in the low word, the scan code from bit 16
// up, then the flags. Scan code 0x1E without flags gives 0x001E0001.
uint32_t KeyLParam(uint32_t scan, bool extended, bool repeat = false) {
  return 1 | (scan << 16) | (extended ? WIN_KEY_EXTENDED : 0) | (repeat ? WIN_KEY_PREVIOUS : 0);
}

// ---- Keys ------------------------------------------------------------------

TEST_F(OsInputTest, ScanCodesNameKeysAsTheUsLayoutDoes) {
  struct Case {
    uint32_t scan;
    bool extended;
    uint32_t key;
  };
  // The extended flag separates keys that share a scan code: 0x1C is Enter (20) when plain and the
  // keypad's Enter (105) when extended, and 0x35 is 15 or 93. The two Shift keys, 0x2A and 0x36,
  // are not told apart and both give 2.
  static const Case CASES[] = {
      {0x38, false, 0},   {0x38, true, 114},  {0x1D, false, 1},   {0x1D, true, 115},
      {0x2A, false, 2},   {0x36, false, 2},   {0x28, false, 3},   {0x2B, false, 4},
      {0x3A, false, 5},   {0x33, false, 6},   {0x0C, false, 7},   {0x0D, false, 8},
      {0x01, false, 9},   {0x1A, false, 10},  {0x45, true, 11},   {0x34, false, 12},
      {0x1B, false, 13},  {0x27, false, 14},  {0x35, false, 15},  {0x35, true, 93},
      {0x29, false, 17},  {0x0E, false, 18},  {0x53, true, 19},   {0x53, false, 92},
      {0x1C, false, 20},  {0x1C, true, 105},  {0x39, false, 21},  {0x0F, false, 22},
      {0x4F, true, 23},   {0x47, true, 24},   {0x52, true, 25},   {0x51, true, 26},
      {0x49, true, 27},   {0x50, true, 28},   {0x4B, true, 29},   {0x4D, true, 30},
      {0x48, true, 31},   {0x3B, false, 32},  {0x44, false, 41},  {0x58, false, 43},
      {0x0B, false, 48},  {0x02, false, 49},  {0x0A, false, 57},  {0x1E, false, 65},
      {0x2C, false, 90},  {0x4E, false, 91},  {0x37, false, 94},  {0x52, false, 95},
      {0x4F, false, 96},  {0x4C, false, 100}, {0x49, false, 104}, {0x4A, false, 106},
      {0x72, false, 112}, {0x71, false, 113},
      // Keys the table does not hold: Pause, Scroll Lock, the Windows key,
      // and a scan code no key sends.
      {0x45, false, 116}, {0x46, false, 116}, {0x5B, true, 116},  {0x00, false, 116},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(testing::Message() << std::hex << c.scan << (c.extended ? " extended" : ""));
    OsMsg msg;
    // The virtual key of the message plays no part.
    ASSERT_TRUE(Translate(WM_KEYDOWN, 'Q', KeyLParam(c.scan, c.extended), &msg));
    EXPECT_EQ(msg.kind, (uint32_t)OS_MSG_KEY_DOWN);
    EXPECT_EQ(msg.value, c.key);
  }
  // Pins the size of the table, so that an entry added or lost shows even when no case above
  // covers it.
  EXPECT_EQ(OsKeyTableCount(), 111u);
  // The keypad with Num Lock sends its own virtual keys.
  for (uint32_t digit = 0; digit < 10; ++digit)
    EXPECT_EQ(OsKeyFromVirtualKey(VK_NUMPAD0 + digit), OS_KEY_PAD_0 + digit);
  // 92 is also what scan code 0x53 without the extended flag gives above, so the key has one code
  // with Num Lock on or off. The same holds for 93, reached through VK_DIVIDE and through the
  // extended VK_OEM_2.
  EXPECT_EQ(OsKeyFromVirtualKey(VK_DECIMAL), 92u);
  EXPECT_EQ(OsKeyFromVirtualKey(VK_DIVIDE), 93u);
  EXPECT_EQ(OsKeyFromVirtualKey(VK_OEM_2 | VK_EXTENDED), 93u);
  // Print Screen is not in the table, yet its messages translate to key 16 in the next test. That
  // code therefore has to come from the translation of the message, not from this lookup.
  EXPECT_EQ(OsKeyFromVirtualKey(VK_SNAPSHOT), (uint32_t)OS_KEY_UNKNOWN);
}

TEST_F(OsInputTest, KeyMessagesToRecords) {
  struct Case {
    const char *what;
    uint32_t message, wParam, lParam;
    bool yields;
    uint32_t kind, key, flag;
  };
  // The flag 0x4000 is the previous-state bit of lParam, bit 30, seen in the high word: 0x40000000
  // >> 16. It follows that bit and not the message, which is why an ordinary key-up carries it too
  // and the Alt+Print Screen release, built without the bit, has 0. Where yields is false the last
  // three columns are not checked.
  static const Case CASES[] = {
      {"down", WM_KEYDOWN, 'A', KeyLParam(0x1E, false), true, OS_MSG_KEY_DOWN, 65, 0},
      {"repeat", WM_KEYDOWN, 'A', KeyLParam(0x1E, false, true), true, OS_MSG_KEY_DOWN, 65, 0x4000},
      {"up", WM_KEYUP, 'A', KeyLParam(0x1E, false, true) | WIN_KEY_UP, true, OS_MSG_KEY_UP, 65,
       0x4000},
      {"system down", WM_SYSKEYDOWN, 'X', KeyLParam(0x2D, false) | WIN_KEY_ALT, true,
       OS_MSG_KEY_DOWN, 88, 0},
      {"Alt+Enter", WM_SYSKEYDOWN, VK_RETURN, KeyLParam(0x1C, false) | WIN_KEY_ALT, false, 0, 0, 0},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, KeyLParam(0x3E, false) | WIN_KEY_ALT, false, 0, 0, 0},
      {"Alt+keypad Enter", WM_SYSKEYDOWN, VK_RETURN, KeyLParam(0x1C, true) | WIN_KEY_ALT, true,
       OS_MSG_KEY_DOWN, 105, 0},
      {"system Enter up", WM_SYSKEYUP, VK_RETURN, KeyLParam(0x1C, false, true) | WIN_KEY_UP, true,
       OS_MSG_KEY_UP, 20, 0x4000},
      {"input method's key", WM_KEYDOWN, VK_PROCESSKEY, KeyLParam(0x1E, false), false, 0, 0, 0},
      {"Print Screen", WM_KEYDOWN, VK_SNAPSHOT, KeyLParam(0x37, true), true, OS_MSG_KEY_DOWN, 16,
       0},
      {"Print Screen with Alt", WM_SYSKEYUP, VK_SNAPSHOT, KeyLParam(0x54, false) | WIN_KEY_UP,
       true, OS_MSG_KEY_UP, 16, 0},
      {"character", WM_CHAR, 'a', KeyLParam(0x1E, false, true), true, OS_MSG_CHAR, 'a', 0x4000},
      {"low word only", WM_CHAR, 0x1F600, 1, true, OS_MSG_CHAR, 0xF600, 0},
      {"control character", WM_CHAR, 13, 1, false, 0, 0, 0},
      {"delete character", WM_CHAR, 127, 1, false, 0, 0, 0},
      {"space", WM_CHAR, ' ', 1, true, OS_MSG_CHAR, ' ', 0},
      {"input method's character", 0x8003, 0xAC00, 1, true, OS_MSG_IME_CHAR, 0xAC00, 0},
      {"input method's control character", 0x8003, 8, 1, false, 0, 0, 0},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    OsMsg msg;
    ASSERT_EQ(Translate(c.message, c.wParam, c.lParam, &msg), c.yields);
    if (!c.yields)
      continue;
    EXPECT_EQ(msg.kind, c.kind);
    EXPECT_EQ(msg.value, c.key);
    EXPECT_EQ(msg.flag, c.flag);
    EXPECT_EQ(msg.x, -7) << "a key leaves the position alone";
  }
}

TEST_F(OsInputTest, AltEnterAndAltF4AreLeftToTheSystem) {
  Key(SDL_SCANCODE_LALT, true);
  Key(SDL_SCANCODE_RETURN, true);
  Key(SDL_SCANCODE_RETURN, false);
  Key(SDL_SCANCODE_F4, true);
  Pump();
  // Reading has an effect here: the WM_CLOSE made from Alt+F4 waits in the queue, and the window
  // is destroyed when Drain translates it.
  std::vector<OsMsg> msgs = Drain();
  std::vector<uint32_t> downs;
  // Only presses are compared, because the release of Enter does yield a record; just its press
  // with Alt is held back.
  for (const OsMsg &m : msgs) {
    if (m.kind == OS_MSG_KEY_DOWN)
      downs.push_back(m.value);
  }
  EXPECT_EQ(downs, (std::vector<uint32_t>{OS_KEY_ALT}));
  // The system turned Alt+F4 into a close, which went through the queue.
  EXPECT_FALSE(WinIsWindow(m_window));
}

TEST_F(OsInputTest, KeyStateAndCharacters) {
  Key(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_SPACE, true);
  // The asynchronous state follows the keyboard, the thread's the messages.
  EXPECT_TRUE(OsKeyIsDown(OS_KEY_SHIFT));
  EXPECT_TRUE(OsKeyIsDown(OS_KEY_SPACE));
  EXPECT_FALSE(OsKeyIsDown(OS_KEY_CTRL));
  // Must be asked before Pump: the Shift message still waits, so the thread's state has not
  // changed although the asynchronous one has.
  EXPECT_FALSE(OsShiftIsDown(OS_KEY_SHIFT));
  Pump();
  EXPECT_TRUE(OsShiftIsDown(OS_KEY_SHIFT));
  EXPECT_FALSE(OsCapsLockIsOn(OS_KEY_CAPS_LOCK));
  Key(SDL_SCANCODE_CAPSLOCK, true, KMOD_CAPS);
  Key(SDL_SCANCODE_CAPSLOCK, false, KMOD_CAPS);
  Pump();
  EXPECT_TRUE(OsCapsLockIsOn(OS_KEY_CAPS_LOCK));

  // Shift is still held and Caps Lock is on at this point, yet key 48 gives 0 and key 14 a
  // semicolon, so modifiers play no part in the result. Keys 117 and 1000 lie past OS_KEY_UNKNOWN
  // and must give 0 like any key without a character.
  struct {
    uint32_t key;
    char16_t ch;
  } CHAR_CASES[] = {{65, u'A'}, {90, u'Z'}, {48, u'0'}, {14, u';'}, {21, u' '}, {94, u'*'},
                {20, 13},   {0, 0},     {16, 0},    {116, 0},   {117, 0},   {1000, 0}};
  for (const auto &c : CHAR_CASES) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(OsKeyGetChar(c.key), c.ch);
  }
}

TEST(OsInputDeathTest, KeyStateAsksOnlyForItsKeys) {
  // The call runs in a child process that must end with code 1 and print the message, so the test
  // process itself carries on to the next check.
  EXPECT_EXIT(OsKeyIsDown(OS_KEY_A), testing::ExitedWithCode(1),
              "No valid case for switch variable 'key'");
  EXPECT_EXIT(OsShiftIsDown(OS_KEY_CTRL), testing::ExitedWithCode(1),
              "No valid case for switch variable 'key'");
  EXPECT_EXIT(OsCapsLockIsOn(OS_KEY_SHIFT), testing::ExitedWithCode(1),
              "No valid case for switch variable 'key'");
}

// ---- Mouse -----------------------------------------------------------------

TEST_F(OsInputTest, ButtonsHoldTheCaptureUntilTheLastIsReleased) {
  // Two buttons go down and come up one at a time. The capture has to outlast the first release,
  // or the second one, made outside the window, could be lost to another window.
  Button(SDL_BUTTON_LEFT, true, 10, 20);
  Button(SDL_BUTTON_RIGHT, true, 11, 21);
  Pump();
  std::vector<OsMsg> msgs = Drain();
  // Checked after Drain, once both presses have been translated and not merely queued.
  EXPECT_EQ(WinGetCapture(), m_window);
  Button(SDL_BUTTON_LEFT, false, 12, 22);
  Pump();
  std::vector<OsMsg> more = Drain();
  msgs.insert(msgs.end(), more.begin(), more.end());
  EXPECT_EQ(WinGetCapture(), m_window);
  // This point lies outside the 200 by 100 window. Its x of -5 also shows that coordinates packed
  // into 16 bits come back with their sign.
  Button(SDL_BUTTON_RIGHT, false, -5, 300);
  Pump();
  more = Drain();
  msgs.insert(msgs.end(), more.begin(), more.end());
  EXPECT_EQ(WinGetCapture(), 0u);
  // The capture change that the last release made is no news.
  Pump();
  EXPECT_TRUE(Drain().empty());

  struct Expect {
    uint32_t kind;
    int32_t x, y;
    uint32_t button, flag;
  };
  static const Expect EXPECT[] = {
      {OS_MSG_BUTTON_DOWN, 10, 20, OS_BUTTON_LEFT, 0},
      {OS_MSG_BUTTON_DOWN, 11, 21, OS_BUTTON_RIGHT, 0},
      {OS_MSG_BUTTON_UP, 12, 22, OS_BUTTON_LEFT, 0},
      {OS_MSG_BUTTON_UP, -5, 300, OS_BUTTON_RIGHT, 0},
  };
  ASSERT_EQ(msgs.size(), 4u);
  for (size_t i = 0; i < msgs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(msgs[i].kind, EXPECT[i].kind);
    EXPECT_EQ(msgs[i].x, EXPECT[i].x);
    EXPECT_EQ(msgs[i].y, EXPECT[i].y);
    EXPECT_EQ(msgs[i].value, EXPECT[i].button);
    EXPECT_EQ(msgs[i].flag, EXPECT[i].flag);
  }
}

TEST_F(OsInputTest, ButtonMessagesToRecords) {
  struct Case {
    uint32_t message, wParam, button, flag;
  };
  static const Case CASES[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, OS_BUTTON_LEFT, 0},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, OS_BUTTON_LEFT, 1},
      {WM_RBUTTONDBLCLK, MK_RBUTTON, OS_BUTTON_RIGHT, 1},
      {WM_MBUTTONDOWN, MK_MBUTTON, OS_BUTTON_MIDDLE, 0},
      {WM_MBUTTONDBLCLK, MK_MBUTTON, OS_BUTTON_MIDDLE, 1},
      {WM_XBUTTONDOWN, (XBUTTON1 << 16) | MK_XBUTTON1, OS_BUTTON_X1, 0},
      {WM_XBUTTONDBLCLK, (XBUTTON2 << 16) | MK_XBUTTON2, OS_BUTTON_X2, 1},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.message);
    OsMsg msg;
    // Low word 0x0003 is x = 3 and high word 0xFFFE is y = -2 when read as signed 16-bit numbers;
    // read as unsigned, y would be 65534.
    ASSERT_TRUE(Translate(c.message, c.wParam, 0xFFFE0003, &msg, m_window));
    EXPECT_EQ(msg.kind, (uint32_t)OS_MSG_BUTTON_DOWN);
    EXPECT_EQ(msg.x, 3);
    EXPECT_EQ(msg.y, -2);
    EXPECT_EQ(msg.value, c.button);
    EXPECT_EQ(msg.flag, c.flag);
    uint32_t up = c.button == OS_BUTTON_LEFT     ? WM_LBUTTONUP
                  : c.button == OS_BUTTON_RIGHT  ? WM_RBUTTONUP
                  : c.button == OS_BUTTON_MIDDLE ? WM_MBUTTONUP
                                                 : WM_XBUTTONUP;
    // Only the high word of wParam is kept. It names which X button was released, while the
    // cleared low word says that no button is held any more. The release also frees the capture,
    // so the next case starts with no button down.
    ASSERT_TRUE(Translate(up, c.wParam & 0xFFFF0000, 0x00050004, &msg, m_window));
    EXPECT_EQ(msg.kind, (uint32_t)OS_MSG_BUTTON_UP);
    EXPECT_EQ(msg.value, c.button);
    EXPECT_EQ(msg.flag, 0u);
    EXPECT_EQ(WinGetCapture(), 0u);
  }
}

TEST_F(OsInputTest, LostCaptureIsReportedOnlyWhileButtonsAreHeld) {
  // Of the plain class, so that the messages it gets with the capture add nothing to the queue.
  WinWindow other =
      WinCreateWindow(u"OsInputPlain", u"other", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr);
  Button(SDL_BUTTON_LEFT, true, 1, 1);
  Pump();
  Drain();
  WinSetCapture(other);
  Pump();
  EXPECT_EQ(Kinds(Drain()), (std::vector<uint32_t>{OS_MSG_CAPTURE_LOST}));
  // The mask is clear now: neither another change nor a release is news.
  WinSetCapture(m_window);
  WinSetCapture(other);
  WinReleaseCapture();
  Button(SDL_BUTTON_LEFT, false, 1, 1);
  Pump();
  // The release itself is still reported, although its button had already been dropped from the
  // mask; only the capture changes stay silent.
  EXPECT_EQ(Kinds(Drain()), (std::vector<uint32_t>{OS_MSG_BUTTON_UP}));
}

TEST_F(OsInputTest, MovesLeaveAndWheel) {
  Motion(30, 40);
  Pump();
  std::vector<OsMsg> msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, (uint32_t)OS_MSG_MOUSE_MOVE);
  EXPECT_EQ(msgs[0].x, 30);
  EXPECT_EQ(msgs[0].y, 40);
  // The move asked for a leave notice; it comes once, with every field clear.
  WindowEvent(SDL_WINDOWEVENT_LEAVE);
  Pump();
  OsMsg msg;
  // Filled with a pattern because the cleared record of Drain could not show whether a leave
  // record really sets its fields to zero. Most kinds leave unset fields alone; this one must not.
  memset(&msg, 0x5A, sizeof(msg));
  ASSERT_TRUE(OsInputGet(&msg));
  EXPECT_EQ(msg.kind, (uint32_t)OS_MSG_MOUSE_LEAVE);
  EXPECT_EQ(msg.x, 0);
  EXPECT_EQ(msg.y, 0);
  EXPECT_EQ(msg.value, 0u);
  EXPECT_EQ(msg.flag, 0u);
  EXPECT_EQ(msg.payload, nullptr);
  WindowEvent(SDL_WINDOWEVENT_LEAVE);
  Pump();
  EXPECT_TRUE(Drain().empty());
  // Coming back asks again.
  Motion(1, 2);
  Pump();
  Drain();
  WindowEvent(SDL_WINDOWEVENT_LEAVE);
  Pump();
  EXPECT_EQ(Kinds(Drain()), (std::vector<uint32_t>{OS_MSG_MOUSE_LEAVE}));

  // The wheel's point is on the screen; the record's in the client area.
  SDL_Event e = {};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -2;
  e.wheel.mouseX = 7;
  e.wheel.mouseY = -3;
  WinSdlInjectEvent(m_window, &e);
  Pump();
  msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, (uint32_t)OS_MSG_WHEEL);
  EXPECT_EQ(msgs[0].x, 7);
  EXPECT_EQ(msgs[0].y, -3);
  // Two notches towards the user at 120 each. value is unsigned, so the cast is needed to get the
  // sign back.
  EXPECT_EQ((int32_t)msgs[0].value, -240);
  // Without the window there is no client point and no record.
  EXPECT_FALSE(Translate(WM_MOUSEWHEEL, 120 << 16, 0, &msg, 0x7FFF));
}

TEST_F(OsInputTest, RelativeModeReportsMovementAndHoldsTheCursor) {
  // A position away from the centre, so that the release at the end can be seen to restore it.
  ASSERT_TRUE(WinSetCursorPos(400, 300));
  // A precondition of OsCursorCapture, which fails when no window has the focus.
  ASSERT_EQ(WinGetFocus(), m_window);
  ASSERT_TRUE(OsCursorCapture());
  // The basis is the centre of the client area, taken as a screen point.
  WinPoint cursor;
  // Half of the 200 by 100 client area is 100, 50. That these are also the coordinates the window
  // was created at is a coincidence of the numbers.
  WinGetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 100);
  EXPECT_EQ(cursor.y, 50);
  // WinShowCursor changes a display count and returns the new one. Capture took it from 0 to -1,
  // so showing returns 0; the call after it puts -1 back. A second hide by the repeated capture
  // would make the later check return -1.
  EXPECT_EQ(WinShowCursor(true), 0) << "the cursor was hidden";
  WinShowCursor(false);
  EXPECT_TRUE(OsCursorCapture()) << "already on";
  EXPECT_EQ(WinShowCursor(true), 0) << "hidden only once";
  WinShowCursor(false);

  // In relative mode the last two arguments count. The cursor moves 5, -3 from the held centre,
  // the read reports that difference and the cursor is put back at 100, 50.
  Motion(0, 0, 5, -3);
  Pump();
  std::vector<OsMsg> msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, (uint32_t)OS_MSG_MOUSE_MOVE);
  EXPECT_EQ(msgs[0].x, 5);
  EXPECT_EQ(msgs[0].y, -3);
  WinGetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 100);
  EXPECT_EQ(cursor.y, 50);
  // Moves waiting together: the first read takes all the movement so far.
  Motion(0, 0, -1, 7);
  Pump();
  Motion(0, 0, 2, 2);
  Pump();
  msgs = Drain();
  // Both moves keep their records, but the movement is measured when read: -1 + 2 = 1 and 7 + 2 =
  // 9 go to the first, which also recentres the cursor, so the second finds 0, 0.
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].x, 1);
  EXPECT_EQ(msgs[0].y, 9);
  EXPECT_EQ(msgs[1].x, 0);
  EXPECT_EQ(msgs[1].y, 0);

  OsCursorRelease();
  WinGetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 400);
  EXPECT_EQ(cursor.y, 300);
  // The count went from -1 back to 0 on release, so one more show gives 1. The second release
  // below must leave it there, or a cursor hidden elsewhere would appear.
  EXPECT_EQ(WinShowCursor(true), 1) << "shown again";
  WinShowCursor(false);
  OsCursorRelease();
  EXPECT_EQ(WinShowCursor(true), 1) << "released only once";
  WinShowCursor(false);

  // Absolute again.
  Motion(30, 40);
  Pump();
  msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].x, 30);

  // Without a focus window there is no basis.
  WinSetFocus(0);
  EXPECT_FALSE(OsCursorCapture());
}

// ---- Other messages --------------------------------------------------------

TEST_F(OsInputTest, WindowMessagesToRecords) {
  struct Case {
    const char *what;
    uint32_t message, wParam, lParam;
    bool yields;
    uint32_t kind;
    int32_t x, y;
    uint32_t value, flag;
  };
  // The marks that Translate writes beforehand. MARK, or -7 for a position, in a row means that
  // the kind must leave that field as it was.
  constexpr uint32_t MARK = 0xEEEEEEEE;
  // Positions and sizes are two 16-bit halves: 0xFFF60014 gives x = 0x14 = 20 and y = 0xFFF6 =
  // -10, and 0x01E00280 gives 640 by 480. The activation rows set a bit in the high word of wParam
  // to show that only the low word decides, and WA_CLICKACTIVE must come out as 1.
  static const Case CASES[] = {
      {"move", WM_MOVE, 0, 0xFFF60014, true, OS_MSG_WINDOW_MOVE, 20, -10, MARK, MARK},
      {"size", WM_SIZE, SIZE_RESTORED, 0x01E00280, true, OS_MSG_SIZE, 640, 480, MARK, MARK},
      {"app active", WM_ACTIVATEAPP, 1, 0, true, OS_MSG_ACTIVATE_APP, -7, -7, 1, MARK},
      {"app inactive", WM_ACTIVATEAPP, 0, 0, true, OS_MSG_ACTIVATE_APP, -7, -7, 0, MARK},
      {"activated by click", WM_ACTIVATE, 0x10000 | WA_CLICKACTIVE, 0, true, OS_MSG_ACTIVATE, -7,
       -7, 1, MARK},
      {"deactivated", WM_ACTIVATE, 0x10000 | WA_INACTIVE, 0, true, OS_MSG_ACTIVATE, -7, -7, 0,
       MARK},
      {"focus", WM_SETFOCUS, 0, 0, true, OS_MSG_FOCUS_GAINED, -7, -7, MARK, MARK},
      {"focus lost", WM_KILLFOCUS, 0, 0, true, OS_MSG_FOCUS_LOST, -7, -7, MARK, MARK},
      {"timer", WM_TIMER, 1, 0, true, OS_MSG_TIMER, -7, -7, MARK, MARK},
      {"device arrived", WM_DEVICECHANGE, 0x8000, 0, true, OS_MSG_DEVICE_CHANGE, -7, -7, 1, MARK},
      {"device removed", WM_DEVICECHANGE, 0x8004, 0, true, OS_MSG_DEVICE_CHANGE, -7, -7, 0, MARK},
      {"other device change", WM_DEVICECHANGE, 7, 0, false, 0, 0, 0, 0, 0},
      {"device needs reset", 0x8000, 0, 0, true, OS_MSG_DEVICE_RESET_NEEDED, -7, -7, MARK, MARK},
      {"device reset", 0x8001, 0, 0, true, OS_MSG_DEVICE_RESET, -7, -7, MARK, MARK},
      {"paint", WM_PAINT, 0, 0, false, 0, 0, 0, 0, 0},
      {"input language without an input method", 0x51, 0, 0, false, 0, 0, 0, 0, 0},
      {"input method record without an input method", 0x8004, 0, 0, false, 0, 0, 0, 0, 0},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    OsMsg msg;
    ASSERT_EQ(Translate(c.message, c.wParam, c.lParam, &msg, m_window), c.yields);
    if (!c.yields)
      continue;
    EXPECT_EQ(msg.kind, c.kind);
    EXPECT_EQ(msg.x, c.x);
    EXPECT_EQ(msg.y, c.y);
    EXPECT_EQ(msg.value, c.value);
    EXPECT_EQ(msg.flag, c.flag);
  }
}

// ---- Queue -----------------------------------------------------------------

TEST_F(OsInputTest, UnreadRecordsSurviveTwoCompactions) {
  const OsInputQueue *q = OsInputQueueGet();
  const uint32_t size = sizeof(OsInput);
  OsInput timer = {m_window, WM_TIMER, 1, 0, nullptr};
  // A record left unread goes at the third compaction after it was queued. The first two are
  // dropped by compaction three; the one posted after compaction one stays until the fourth.
  // Counts are in bytes, hence the factor size.
  OsInputPostRecord(&timer);
  OsInputPostRecord(&timer);
  OsInputCompact(m_window);
  OsInputPostRecord(&timer);
  EXPECT_EQ(q->m_data.Count(), 3 * size);
  OsInputCompact(m_window);
  EXPECT_EQ(q->m_data.Count(), 3 * size);
  // The two from before the first compaction go at the third.
  OsInputCompact(m_window);
  EXPECT_EQ(q->m_data.Count(), size);
  OsInputCompact(m_window);
  EXPECT_EQ(q->m_data.Count(), 0u);

  // What was read goes at the next compaction.
  OsInputPostRecord(&timer);
  OsInputPostRecord(&timer);
  OsInputPostRecord(&timer);
  OsMsg msg;
  ASSERT_TRUE(OsInputGet(&msg));
  OsInputCompact(m_window);
  // The record that was read is cut from the front, so the read position has to move back to 0
  // with the two that remain; left as it was, it would skip one of them.
  EXPECT_EQ(q->m_data.Count(), 2 * size);
  EXPECT_EQ(q->m_read, 0u);
  // Reading the last record empties the queue at once.
  EXPECT_EQ(Drain().size(), 2u);
  EXPECT_EQ(q->m_data.Count(), 0u);
  EXPECT_EQ(q->m_read, 0u);
  EXPECT_EQ(q->m_frameMark[0], 0u);
  EXPECT_EQ(q->m_frameMark[1], 0u);
  EXPECT_FALSE(OsInputGet(&msg));
}

TEST_F(OsInputTest, AnUnreadCloseStillClosesTheWindow) {
  WinPostMessage(m_window, WM_TIMER, 1, 0);
  WinPostMessage(m_window, WM_CLOSE, 0, 0);
  Pump();
  const OsInputQueue *q = OsInputQueueGet();
  // The mark is a byte index: the timer record occupies the start, so the close begins one record
  // size in. -1 and not 0 stands for no mark, because 0 is a valid index.
  EXPECT_EQ(q->m_closeMark, (int32_t)sizeof(OsInput));
  OsInputCompact(m_window);
  OsInputCompact(m_window);
  // The unread close gets the same two frames of grace as other records, so a reader that is
  // merely late can still handle it.
  EXPECT_TRUE(WinIsWindow(m_window));
  OsInputCompact(m_window);
  EXPECT_FALSE(WinIsWindow(m_window));
  EXPECT_EQ(q->m_closeMark, -1);

  // A close that is read closes at once.
  WinWindow second = WinCreateWindow(u"OsInputMain", u"second", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     0, 0, 10, 10, nullptr);
  WinPostMessage(second, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(WinIsWindow(second));
  Drain();
  EXPECT_FALSE(WinIsWindow(second));
}

TEST(OsInputQueueDeathTest, RecordsAreOfOneSize) {
  // Without the fixture the queue may hold records and a record size from an earlier test. The
  // statements below run in child processes, so each starts again from this empty queue.
  OsInputReset();
  uint8_t record[32] = {};
  EXPECT_EXIT(OsInputQueueAppend(0, record, false), testing::ExitedWithCode(1), "size");
  EXPECT_EXIT(
      {
        OsInputQueueAppend(sizeof(OsInput), record, false);
        OsInputQueueAppend(8, record, false);
      },
      testing::ExitedWithCode(1), "!m_size \\|\\| \\(size == m_size\\)");
  EXPECT_EXIT(
      {
        OsInputQueueAppend(sizeof(OsInput), record, false);
        OsInputQueueRead(8, record);
      },
      testing::ExitedWithCode(1), "!m_size \\|\\| \\(size == m_size\\)");
}

// ---- Pump ------------------------------------------------------------------

TEST_F(OsInputTest, PumpHandlesOneMessageAtATime) {
  bool quit = false;
  EXPECT_FALSE(OsPumpMessage(&quit));
  WinPostMessage(m_window, WM_TIMER, 1, 0);
  // Handled second, after the timer and before the quit, which is taken only once the posted
  // messages are gone.
  WinPostMessage(m_window, WM_USER, 0, 0);
  WinPostQuitMessage(0);
  // A setting other than the 0 that MainProc makes, so that a missing restore would show. The
  // previous setting is kept and put back before the test ends.
  uint16_t precision = OsFpuSetPrecision(0x200);
  EXPECT_TRUE(OsPumpMessage(&quit));
  EXPECT_FALSE(quit);
  EXPECT_EQ(Kinds(Drain()), (std::vector<uint32_t>{OS_MSG_TIMER}));
  EXPECT_TRUE(OsPumpMessage(&quit));
  EXPECT_FALSE(quit);
  EXPECT_EQ(g_precisionInProc, 0u);
  EXPECT_EQ(OsFpuGetPrecision(), 0x200) << "set back after the window procedure";
  OsFpuSetPrecision(precision);
  EXPECT_TRUE(OsPumpMessage(&quit));
  EXPECT_TRUE(quit);
  EXPECT_FALSE(OsPumpMessage(&quit));
}

// ---- Input-method seam -----------------------------------------------------

uint32_t g_block[2] = {11, 22};
// One flat log for all hooks: focus and page calls add a single number and setSelection adds
// three, so one comparison checks both the calls and their order.
std::vector<uint32_t> g_imeCalls;

// Changes the record before it is queued, which is how the block reaches the translation. Its
// answer of 1 comes back from OsInputPost and would keep MainProc from calling the default
// procedure.
uint32_t Filter(OsInput *input) {
  if (input->message == 0x51) {
    input->payload = g_block;
    return 1;
  }
  return 0;
}

bool ImeTranslate(const OsInput *input, OsMsg *msg) {
  msg->kind = OS_MSG_IME_STATUS;
  msg->value = input->message;
  msg->payload = input->payload;
  return true;
}

// The payload must point to a whole OsMsg that stays alive until the record is read; here it is a
// local of the test, drained before the test returns.
bool ImeCopy(const OsInput *input, OsMsg *msg) {
  memcpy(msg, input->payload, sizeof(*msg));
  return true;
}

// Removes the message even when it is swallowed; left in place, the same key would be found again
// by the next pump call.
bool ImeGet(WinMessage *msg, bool *swallowed) {
  WinPeekMessage(msg, 0, 0, 0, PM_REMOVE);
  *swallowed = msg->message == WM_KEYDOWN && msg->wParam == 'S';
  return msg->message != WM_QUIT;
}

TEST_F(OsInputTest, TheInputMethodFiltersTranslatesAndSwallows) {
  // Starts with all members null, so that those not set below, among them peek and pageUp, also
  // test the plain behaviour.
  OsImeHooks hooks = {};
  hooks.filter = Filter;
  hooks.translate = ImeTranslate;
  hooks.copyRecord = ImeCopy;
  hooks.get = ImeGet;
  hooks.onSetFocus = [](WinWindow) { g_imeCalls.push_back(WM_SETFOCUS); };
  hooks.onKillFocus = [] { g_imeCalls.push_back(WM_KILLFOCUS); };
  hooks.pageDown = [] { g_imeCalls.push_back(VK_NEXT); };
  hooks.setSelection = [](uint32_t caret, uint32_t start, uint32_t end) {
    g_imeCalls.insert(g_imeCalls.end(), {caret, start, end});
  };
  OsInputSetImeHooks(&hooks);
  g_imeCalls.clear();

  EXPECT_EQ(OsInputPost(m_window, WM_KEYDOWN, 'K', 0), 0u);
  EXPECT_EQ(OsInputPost(m_window, 0x51, 0, 0), 1u);
  EXPECT_EQ(OsInputPost(m_window, WM_KILLFOCUS, 0, 0), 0u);
  // In field order this is x = 4 for the caret, y unused, value = 1 for the start and flag = 3 for
  // the end. The record reaches the queue without passing the filter.
  OsMsg own = {OS_MSG_IME_SELECTION, 4, 0, 1, 3, nullptr};
  OsInput record = {m_window, 0x8004, 0, 0, &own};
  OsInputPostRecord(&record);
  std::vector<OsMsg> msgs = Drain();
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].kind, (uint32_t)OS_MSG_KEY_DOWN);
  EXPECT_EQ(msgs[1].kind, (uint32_t)OS_MSG_IME_STATUS);
  EXPECT_EQ(msgs[1].value, 0x51u);
  EXPECT_EQ(msgs[1].payload, g_block) << "the filter's block travels with the record";
  EXPECT_EQ(msgs[2].kind, (uint32_t)OS_MSG_FOCUS_LOST);
  EXPECT_EQ(msgs[3].kind, (uint32_t)OS_MSG_IME_SELECTION);
  EXPECT_EQ(msgs[3].x, 4);
  EXPECT_EQ(msgs[3].flag, 3u);

  // A swallowed key is neither translated nor dispatched.
  WinPostMessage(m_window, WM_KEYDOWN, 'S', KeyLParam(0x1F, false));
  WinPostMessage(m_window, WM_KEYDOWN, 'D', KeyLParam(0x20, false));
  Pump();
  msgs = Drain();
  // S was taken from the message queue but did not reach MainProc, so only D is left, with key
  // code 68.
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].value, 68u);

  OsImePageDown();
  OsImePageUp();  // not provided: nothing happens
  OsImeSetSelection(7, 8, 9);
  EXPECT_EQ(g_imeCalls, (std::vector<uint32_t>{WM_KILLFOCUS, VK_NEXT, 7, 8, 9}));
}

}  // namespace
