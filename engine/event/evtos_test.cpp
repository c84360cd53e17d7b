/*
 * Drives the whole path from window input to handlers. The tests inject SDL events or post window
 * messages into a headless window, a tick of the scheduler pumps and converts them, and Log,
 * registered for the input events, stores each delivered event in g_seen. Take runs one tick and
 * returns what it delivered. The fixture replaces clock and executive with test versions and
 * resets the input state, because that state is static and would carry over between tests.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/os/osinput.h"
#include "base/os/osinput_internal.h"
#include "base/rtl/prop.h"
#include "engine/event/evt_testclock.h"
#include "platform/win/win_sdl.h"

namespace {

// One delivered input event: its payload words, and what the handlers'
// state said about it while the handler ran.
struct Seen {
  uint32_t id;
  std::vector<uint32_t> words;
  uint32_t bytes;
  bool down;  // the event's key or button, as the handlers' state has it
};

std::vector<Seen> g_seen;
// A handler of the button-down event of g_captureOn asks for mouse look
// with g_captureButton.
int32_t g_captureOn;
// Kept apart from g_captureOn so that a test can ask for a button other than the one just pressed.
uint32_t g_captureButton;
uint32_t g_captureResult;

float F(uint32_t word) {
  float f;
  memcpy(&f, &word, sizeof(f));
  return f;
}

void Log(const EventRecord *event, const void *payload) {
  Seen seen = {event->id, {}, event->bytes, false};
  // Only whole words are kept, so a payload of 38 bytes leaves nine words; bytes holds the exact
  // length.
  seen.words.resize(event->bytes / 4);
  if (!seen.words.empty())
    memcpy(seen.words.data(), payload, seen.words.size() * 4);
  switch (event->id) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP:
      // Asked while the handler runs, so the answer shows whether the handlers' state was brought
      // up to date before the delivery.
      seen.down = EventIsKeyDown(seen.words[0]);
      break;
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_UP:
      seen.down = EventIsButtonDown(seen.words[0]);
      // The cast lets -1 in g_captureOn stand for no button at all.
      if (event->id == EVENT_MOUSE_DOWN && (int32_t)seen.words[0] == g_captureOn)
        g_captureResult = EventCaptureMouse(g_captureButton);
      break;
    default:
      break;
  }
  g_seen.push_back(seen);
}

void Create(const EventRecord *, const void *) {
  for (uint32_t id = 0; id < EVENTS; ++id) {
    // These four are left out so that g_seen can be compared as a whole; the tests expect an empty
    // list from a tick without input.
    if (id != EVENT_TIMER && id != EVENT_UPDATE && id != EVENT_DRAW && id != EVENT_START)
      EventHandlerRegister(id, Log, 0);
  }
}

WinResult MainProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  // What OsInputPost takes is finished here; the rest goes on to the default procedure.
  if (OsInputPost(window, message, wParam, lParam) || message == WM_CLOSE)
    return 0;
  return WinDefWindowProc(window, message, wParam, lParam);
}

// A window that feeds nothing into the input queue, used to take the capture away from the main
// one.
WinResult PlainProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  return WinDefWindowProc(window, message, wParam, lParam);
}

// Builds the lParam of a key message: a repeat count of 1, the scan code from bit 16 and the
// flags. Scan code 0x1E without flags gives 0x001E0001.
uint32_t KeyLParam(uint32_t scan, bool extended, bool up = false) {
  return 1 | (scan << 16) | (extended ? WIN_KEY_EXTENDED : 0) |
         (up ? WIN_KEY_PREVIOUS | WIN_KEY_UP : 0);
}

class EvtOs : public testing::Test {
protected:
  void SetUp() override {
    // Comes first, since creating the context and running ticks need the test clock and executive
    // in place.
    m_scope = std::make_unique<TestClockScope>(&m_clock, &m_exe);
    EventSetInputHooks(&g_evtOsInputHooks);
    EvtOsReset();
    OsInputReset();
    WinShutdown();  // whatever an earlier test of this process started
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    // CS_DBLCLKS is what makes Windows report the second press of a double click as such.
    WinClass main = {u"EvtOsMain", MainProc, CS_DBLCLKS};
    WinClass plain = {u"EvtOsPlain", PlainProc, 0};
    ASSERT_TRUE(WinRegisterClass(&main));
    ASSERT_TRUE(WinRegisterClass(&plain));
    g_seen.clear();
    g_captureOn = -1;
    g_captureButton = 0;
    // EventCaptureMouse returns 0, 1 or a single bit, so this value still being there means that
    // no handler asked.
    g_captureResult = 0xDEAD;
    m_window = WinCreateWindow(u"EvtOsMain", u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50,
                               200, 100, nullptr);
    ASSERT_NE(m_window, 0u);
    EventContextCreate(Create, 0, nullptr, nullptr);
    // Uses up the events of start-up, the first view size among them, so that a test's own Take
    // begins with its own input.
    Tick();
  }

  void TearDown() override {
    OsInputSetImeHooks(nullptr);
    // A test may have ended the context itself, and then there is nothing left to quit. Otherwise
    // quitting takes some ticks; ten is the limit that keeps a failure from looping for ever.
    if (m_exe.idleProc) {
      EventQuit();
      for (int i = 0; i < 10 && m_exe.idleProc; ++i)
        Tick();
    }
    EXPECT_EQ(m_exe.idleProc, nullptr);
    WinShutdown();
    OsInputReset();
    // Last, because the ticks above still run on the test clock.
    m_scope.reset();
  }

  void Tick() { EventSchedulerRun(ExeTimeGetMs(), 1); }

  // The events of one tick.
  std::vector<Seen> Take() {
    g_seen.clear();
    Tick();
    return g_seen;
  }

  static std::vector<uint32_t> Ids(const std::vector<Seen> &seen) {
    std::vector<uint32_t> ids;
    for (const Seen &s : seen)
      ids.push_back(s.id);
    return ids;
  }

  void Key(SDL_Scancode scancode, bool down) {
    WinSdlInjectKey(m_window, scancode, down);
  }

  void Button(uint8_t button, bool down, int32_t x, int32_t y, uint8_t clicks = 1) {
    WinSdlInjectButton(m_window, button, down, x, y, clicks);
  }

  void Motion(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0) {
    WinSdlInjectMotion(m_window, x, y, dx, dy);
  }

  // y counts notches, and one notch arrives as 120 in the event's value. The position is x and
  // yPos.
  void Wheel(int32_t y, int32_t x, int32_t yPos) {
    SDL_Event e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.mouseX = x;
    e.wheel.mouseY = yPos;
    WinSdlInjectEvent(m_window, &e);
  }

  TestClock m_clock;
  TestExe m_exe;
  std::unique_ptr<TestClockScope> m_scope;
  WinWindow m_window = 0;
};

using Words = std::vector<uint32_t>;

TEST_F(EvtOs, KeysCarryModifiersAndAKeyUpNeedsItsKeyDown) {
  Key(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_A, true);
  WinPostMessage(m_window, WM_CHAR, 'A', KeyLParam(0x1E, false));
  Key(SDL_SCANCODE_A, false);
  Key(SDL_SCANCODE_LSHIFT, false);
  // A release whose press went elsewhere, and Print Screen, which sends
  // only its release.
  WinPostMessage(m_window, WM_KEYUP, 'B', KeyLParam(0x30, false, true));
  WinPostMessage(m_window, WM_KEYUP, VK_SNAPSHOT, KeyLParam(0x37, true, true));
  std::vector<Seen> seen = Take();

  struct Expect {
    uint32_t id;
    Words words;
    bool down;
  };
  // Shift's own press already carries the Shift bit and its release no longer does. The release of
  // B has no entry because B was not down, while the single Print Screen message gives both a
  // press and a release.
  const Expect EXPECT[] = {
      {EVENT_KEY_DOWN, {OS_KEY_SHIFT, 0, EVENT_MOD_SHIFT}, true},
      {EVENT_KEY_DOWN, {OS_KEY_A, 0, EVENT_MOD_SHIFT}, true},
      {EVENT_CHAR, {'A', 0, EVENT_MOD_SHIFT}, false},
      {EVENT_KEY_UP, {OS_KEY_A, 0x4000, EVENT_MOD_SHIFT}, false},
      {EVENT_KEY_UP, {OS_KEY_SHIFT, 0x4000, 0}, false},
      {EVENT_KEY_DOWN, {OS_KEY_PRINT_SCREEN, 0, 0}, true},
      {EVENT_KEY_UP, {OS_KEY_PRINT_SCREEN, 0x4000, 0}, false},
  };
  ASSERT_EQ(seen.size(), std::size(EXPECT));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].id, EXPECT[i].id);
    EXPECT_EQ(seen[i].words, EXPECT[i].words);
    EXPECT_EQ(seen[i].down, EXPECT[i].down) << "the handlers' state is current";
  }
  EXPECT_FALSE(EventIsKeyDown(OS_KEY_PRINT_SCREEN));
}

TEST_F(EvtOs, AltEnterAndAltF4YieldNoKeys) {
  Key(SDL_SCANCODE_LALT, true);
  Key(SDL_SCANCODE_RETURN, true);
  Key(SDL_SCANCODE_RETURN, false);
  Key(SDL_SCANCODE_F4, true);
  std::vector<Seen> seen = Take();
  // Alt itself may come through; what must not appear is Enter or F4.
  for (const Seen &s : seen) {
    if (s.id == EVENT_KEY_DOWN || s.id == EVENT_KEY_UP) {
      EXPECT_EQ(s.words[0], (uint32_t)OS_KEY_ALT) << "event " << s.id;
    }
  }
  // An assertion and not an expectation, since the next line reads the first element.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].id, (uint32_t)EVENT_KEY_DOWN);
  EXPECT_FALSE(WinIsWindow(m_window)) << "Alt+F4 closed the window";
}

TEST_F(EvtOs, LosingActivationReleasesHeldKeys) {
  Key(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_Z, true);
  Take();
  // Without this check the test could pass with keys that were not held in the first place.
  ASSERT_TRUE(EventIsKeyDown(OS_KEY_SHIFT));
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  WinSdlInjectEvent(m_window, &e);
  std::vector<Seen> seen = Take();
  std::vector<Seen> ups;
  for (const Seen &s : seen) {
    if (s.id == EVENT_KEY_UP)
      ups.push_back(s);
  }
  ASSERT_EQ(ups.size(), 2u);
  // The releases come in ascending key order, Shift before 90, and both report no modifiers
  // although Z is still to be released after Shift.
  EXPECT_EQ(ups[0].words, (Words{OS_KEY_SHIFT, 0, 0}));
  EXPECT_EQ(ups[1].words, (Words{90, 0, 0}));
  EXPECT_FALSE(EventIsKeyDown(OS_KEY_SHIFT));
  EXPECT_FALSE(EventIsKeyDown(90));
  // Nothing is held any more: the keys' releases change nothing.
  WinPostMessage(m_window, WM_CHAR, 'z', 1);
  Key(SDL_SCANCODE_Z, false);
  seen = Take();
  // Characters do not depend on the key state, so the character comes through, while the release
  // of Z is dropped.
  ASSERT_EQ(Ids(seen), (Words{EVENT_CHAR}));
  EXPECT_EQ(seen[0].words, (Words{'z', 0, 0}));
}

TEST_F(EvtOs, MousePositionsAreNormalisedToTheView) {
  EXPECT_EQ(EventGetViewSize().x, 200);
  EXPECT_EQ(EventGetViewSize().y, 100);
  Motion(50, 49);
  std::vector<Seen> seen = Take();
  ASSERT_EQ(Ids(seen), (Words{EVENT_MOUSE_MOVE}));
  EXPECT_EQ(seen[0].words[0], 5u);
  // 50 / 200 is 0.25, and 1 - (49 + 1) / 100 is 0.5.
  EXPECT_EQ(F(seen[0].words[2]), 0.25f);
  EXPECT_EQ(F(seen[0].words[3]), 0.5f);
  // The same position again is no move.
  Motion(50, 49);
  EXPECT_TRUE(Take().empty());

  Button(SDL_BUTTON_LEFT, true, 100, 24);
  Button(SDL_BUTTON_LEFT, false, 100, 24);
  // The click count of 2 makes this press a double click, which arrives with flag 1.
  Button(SDL_BUTTON_LEFT, true, 100, 24, 2);
  Wheel(1, 0, 99);
  Button(SDL_BUTTON_LEFT, false, 150, 74);
  seen = Take();
  struct Expect {
    uint32_t id;
    uint32_t value, flag;
    float x, y;
    uint32_t buttons;
    bool down;
  };
  // Point 100, 24 becomes 0.5 and 1 - 25 / 100 = 0.75. The wheel at 0, 99 is in the bottom left
  // corner, which is 0, 0, and 150, 74 becomes 0.75, 0.25. The wheel event still shows the left
  // button held.
  const Expect EXPECT[] = {
      {EVENT_MOUSE_DOWN, 0, 0, 0.5f, 0.75f, 1, true},
      {EVENT_MOUSE_UP, 0, 0, 0.5f, 0.75f, 0, false},
      {EVENT_MOUSE_DOWN, 0, 1, 0.5f, 0.75f, 1, true},
      {EVENT_MOUSE_WHEEL, 120, 0, 0.0f, 0.0f, 1, true},
      {EVENT_MOUSE_UP, 0, 0, 0.75f, 0.25f, 0, false},
  };
  ASSERT_EQ(seen.size(), std::size(EXPECT));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].id, EXPECT[i].id);
    EXPECT_EQ(seen[i].words[0], EXPECT[i].value);
    EXPECT_EQ(seen[i].words[1], EXPECT[i].flag);
    EXPECT_EQ(F(seen[i].words[2]), EXPECT[i].x);
    EXPECT_EQ(F(seen[i].words[3]), EXPECT[i].y);
    EXPECT_EQ(seen[i].words[4], EXPECT[i].buttons);
    // The first word of a wheel event is an amount and not a button, so Log does not look up a
    // state for it.
    if (seen[i].id != EVENT_MOUSE_WHEEL) {
      EXPECT_EQ(seen[i].down, EXPECT[i].down);
    }
  }

  // A view of no size puts every position at 0.
  SDL_Event e = {};
  // The event's sizes stay zero from the initialiser, which makes this a resize to 0 by 0.
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  WinSdlInjectEvent(m_window, &e);
  Motion(30, 40);
  seen = Take();
  // The move still counts as one, because 0, 0 differs from the last position, 0.75, 0.25. It
  // already uses the new size, although both were converted in the same tick.
  ASSERT_EQ(Ids(seen), (Words{EVENT_VIEW_SIZE, EVENT_MOUSE_MOVE}));
  EXPECT_EQ(seen[0].words, (Words{0, 0}));
  EXPECT_EQ(F(seen[1].words[2]), 0.0f);
  EXPECT_EQ(F(seen[1].words[3]), 0.0f);
  EXPECT_EQ(EventGetViewSize().x, 0);
}

TEST_F(EvtOs, LostCaptureReleasesHeldButtonsInOrder) {
  WinWindow other =
      WinCreateWindow(u"EvtOsPlain", u"other", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr);
  // The right button goes down first, so that the order of the releases below cannot be mistaken
  // for the order of the presses.
  Button(SDL_BUTTON_RIGHT, true, 20, 49);
  Button(SDL_BUTTON_LEFT, true, 20, 49);
  Take();
  ASSERT_TRUE(EventIsButtonDown(0));
  ASSERT_TRUE(EventIsButtonDown(2));
  // Moving the capture to another window makes the main window lose it.
  WinSetCapture(other);
  std::vector<Seen> seen = Take();
  ASSERT_EQ(Ids(seen), (Words{EVENT_MOUSE_UP, EVENT_MOUSE_UP}));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(seen[i].words[0], i == 0 ? 0u : 2u);
    // The position is that of the presses: 20 / 200 is 0.1, and 1 - 50 / 100 is 0.5.
    EXPECT_EQ(F(seen[i].words[2]), 0.1f);
    EXPECT_EQ(F(seen[i].words[3]), 0.5f);
    EXPECT_EQ(seen[i].words[4], 0u);
  }
  EXPECT_FALSE(EventIsButtonDown(0));
  EXPECT_FALSE(EventIsButtonDown(2));
  // Their real releases come to nothing.
  WinReleaseCapture();
  Button(SDL_BUTTON_LEFT, false, 20, 49);
  Button(SDL_BUTTON_RIGHT, false, 20, 49);
  // The lost capture has cleared the held buttons, so these releases match no press.
  EXPECT_TRUE(Take().empty());
}

TEST_F(EvtOs, MouseLookHoldsTheMouseWhileItsButtonIsDown) {
  Motion(50, 49);
  Take();
  // The handler of the right button's press asks for mouse look with that same button.
  g_captureOn = g_captureButton = 2;
  Button(SDL_BUTTON_RIGHT, true, 50, 49);
  std::vector<Seen> seen = Take();
  EXPECT_EQ(g_captureResult, 1u);
  EXPECT_EQ(Ids(seen), (Words{EVENT_MOUSE_DOWN}));
  g_captureOn = -1;
  // Posted from a handler: it comes in the next tick.
  seen = Take();
  ASSERT_EQ(Ids(seen), (Words{EVENT_MOUSE_MODE}));
  EXPECT_EQ(seen[0].words, (Words{0}));

  // Movement relative to the view; no absolute position is kept.
  Motion(0, 0, 20, 10);
  Wheel(1, 0, 0);
  seen = Take();
  // The wheel is missing because it makes no event in relative mode.
  ASSERT_EQ(Ids(seen), (Words{EVENT_MOUSE_MOVE_RELATIVE}));
  EXPECT_EQ(seen[0].words[0], 5u);
  // 20 / 200 is 0.1, and 10 rows down in 100 is -0.1. The buttons word of 4 is the bit of button
  // 2.
  EXPECT_EQ(F(seen[0].words[2]), 0.1f);
  EXPECT_EQ(F(seen[0].words[3]), -0.1f);
  EXPECT_EQ(seen[0].words[4], 4u);

  // Another button pressed now has no position.
  Button(SDL_BUTTON_LEFT, true, 0, 0);
  Button(SDL_BUTTON_LEFT, false, 0, 0);
  Button(SDL_BUTTON_RIGHT, false, 0, 0);
  seen = Take();
  // The left button does not hold the mode, so its release leaves it on. The mode event comes from
  // the right button's release and precedes it.
  ASSERT_EQ(Ids(seen), (Words{EVENT_MOUSE_DOWN, EVENT_MOUSE_UP, EVENT_MOUSE_MODE, EVENT_MOUSE_UP}));
  EXPECT_TRUE(std::isinf(F(seen[0].words[2])));
  EXPECT_EQ(seen[0].words[2], 0x7F800000u);
  // y is still that of the press at row 49; only x is replaced.
  EXPECT_EQ(F(seen[0].words[3]), 0.5f);
  EXPECT_EQ(seen[2].words, (Words{1}));
  EXPECT_EQ(seen[3].words[0], 2u);
  EXPECT_EQ(seen[3].words[4], 0u);
  // The cursor is back where it was and shows again.
  WinPoint cursor;
  WinGetCursorPos(&cursor);
  // The window stands at 100, 50 and the press was at 50, 49 inside it.
  EXPECT_EQ(cursor.x, 150);
  EXPECT_EQ(cursor.y, 99);
  // WinShowCursor returns the count after its change, so 1 means that the count was back at 0. The
  // next call undoes the change made by asking.
  EXPECT_EQ(WinShowCursor(true), 1);
  WinShowCursor(false);

  // Losing the capture ends mouse look too.
  g_captureOn = 2;
  Button(SDL_BUTTON_RIGHT, true, 50, 49);
  Take();
  g_captureOn = -1;
  WinReleaseCapture();
  seen = Take();
  // The first mode event was posted by the handler in the previous tick and waited for this one.
  // The lost capture then adds the end of the mode and the release of the button.
  ASSERT_EQ(Ids(seen), (Words{EVENT_MOUSE_MODE, EVENT_MOUSE_MODE, EVENT_MOUSE_UP}));
  EXPECT_EQ(seen[0].words, (Words{0}));
  EXPECT_EQ(seen[1].words, (Words{1}));
  EXPECT_EQ(seen[2].words[0], 2u);
  EXPECT_EQ(WinShowCursor(true), 1);
  WinShowCursor(false);
}

TEST_F(EvtOs, MouseLookOnlyForAHeldButton) {
  g_captureOn = 0;
  g_captureButton = 2;
  Button(SDL_BUTTON_LEFT, true, 1, 1);
  Motion(0, 0, 5, 5);
  std::vector<Seen> seen = Take();
  // Button 2 is not down, so the result is 1 << 2.
  EXPECT_EQ(g_captureResult, 4u) << "the button's bit, and nothing done";
  // An ordinary move instead of a relative one shows that the mode was not entered.
  EXPECT_EQ(Ids(seen), (Words{EVENT_MOUSE_DOWN, EVENT_MOUSE_MOVE}));
  EXPECT_EQ(WinShowCursor(true), 1) << "the cursor was never hidden";
  WinShowCursor(false);
}

TEST_F(EvtOs, WindowMessagesBecomeEvents) {
  struct Case {
    uint32_t message;
    WinWParam wParam;
    WinLParam lParam;
    uint32_t id;
    Words words;
  };
  // In the WM_MOVE case the low word 0x0014 is 20 and the high word 0xFFF6 is -10, so the
  // coordinates have to be read as signed. WM_ACTIVATEAPP with 7 shows that a nonzero value is
  // reported as 1.
  const Case CASES[] = {
      {WM_MOVE, 0, (WinLParam)0xFFF60014, EVENT_WINDOW_MOVE, {20, (uint32_t)-10}},
      {WM_ACTIVATEAPP, 7, 0, EVENT_ACTIVATE, {1}},
      {WM_ACTIVATEAPP, 0, 0, EVENT_ACTIVATE, {0}},
      {WM_SETFOCUS, 0, 0, EVENT_FOCUS_GAINED, {}},
      {WM_KILLFOCUS, 0, 0, EVENT_FOCUS_LOST, {}},
      {0x8000, 0, 0, EVENT_DEVICE_RESET_NEEDED, {}},
      {0x8001, 0, 0, EVENT_DEVICE_RESET, {}},
      {WM_MOUSELEAVE, 0, 0, EVENT_MOUSE_LEAVE, {}},
      {WM_SIZE, 0, WinMakeLParam(640, 480), EVENT_VIEW_SIZE, {640, 480}},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.message);
    WinPostMessage(m_window, c.message, c.wParam, c.lParam);
    // One tick for each message keeps the events of the cases apart.
    std::vector<Seen> seen = Take();
    ASSERT_EQ(Ids(seen), (Words{c.id}));
    EXPECT_EQ(seen[0].words, c.words);
  }
  // The size set by the last case is still in force, so WM_SIZE has to stay at the end of the
  // table or be the only one of its kind.
  EXPECT_EQ(EventGetViewSize().x, 640);
  EXPECT_EQ(EventGetViewSize().y, 480);
  // Records that make no event: a timer, a device change, an activation.
  WinPostMessage(m_window, WM_TIMER, 1, 0);
  WinPostMessage(m_window, WM_DEVICECHANGE, 0x8000, 0);
  WinPostMessage(m_window, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(EvtOs, QuitFollowsTheInputOfItsTick) {
  Key(SDL_SCANCODE_Q, true);
  WinPostQuitMessage(0);
  WinPostMessage(m_window, WM_KEYUP, 'Q', KeyLParam(0x10, false, true));
  std::vector<Seen> seen = Take();
  // The release of Q was posted after the quit and still comes before it, as Windows hands out the
  // quit message once the posted ones are used up.
  EXPECT_EQ(Ids(seen), (Words{EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_QUIT}));
  EXPECT_EQ(m_exe.idleProc, nullptr) << "the context ended";
}

// ---- Input-method records --------------------------------------------------

bool CopyRecord(const OsInput *input, OsMsg *msg) {
  // Copies the whole record with its payload pointer, so the block goes over to the conversion,
  // which frees it.
  memcpy(msg, input->payload, sizeof(*msg));
  return true;
}

// A block as the input method allocates it: head words, then data.
void *Block(std::initializer_list<uint32_t> head, uint32_t dataBytes) {
  uint32_t headBytes = (uint32_t)head.size() * 4;
  // The conversion releases the block with MemFree, so it has to come from MEM_ALLOC.
  auto *block = (uint8_t *)MEM_ALLOC(headBytes + dataBytes, 0);
  memcpy(block, head.begin(), headBytes);
  // Rising bytes from 0xA0 show where the data starts and whether it has moved.
  for (uint32_t i = 0; i < dataBytes; ++i)
    block[headBytes + i] = (uint8_t)(0xA0 + i);
  return block;
}

TEST_F(EvtOs, InputMethodRecordsAreCarried) {
  static OsImeHooks hooks = {};
  hooks.copyRecord = CopyRecord;
  OsInputSetImeHooks(&hooks);
  // The last head word of the candidate and reading blocks is the count of data bytes: 6, 0 and 8.
  // The composition has two counts, 4 and 12, for its 16 bytes.
  OsMsg records[] = {
      {OS_MSG_IME_CANDIDATES, 0, 0, 0, 0, Block({1, 2, 3, 4, 5, 6, 7, 6}, 6)},
      {OS_MSG_IME_CANDIDATES_OPENED, 0, 0, 0, 0, Block({0, 0, 0, 0, 0, 0, 0, 0}, 0)},
      {OS_MSG_IME_CANDIDATES_CLOSED, 0, 0, 0, 0, nullptr},
      {OS_MSG_IME_STATUS, 1, 0, 0x30001, 0x412, nullptr},
      {OS_MSG_IME_READING, 0, 0, 0, 0, Block({1, 2, 0xFFFFFFFF, 8}, 8)},
      {OS_MSG_IME_READING_CLOSED, 0, 0, 0, 0, nullptr},
      {OS_MSG_IME_SELECTION, 4, 0, 1, 3, nullptr},
      {OS_MSG_IME_COMPOSITION, 0, 0, 0, 0, Block({0, 2, 2, 1, 0, 1, 4, 12}, 16)},
  };
  for (OsMsg &record : records) {
    OsInput input = {m_window, 0x8004, 0, 0, &record};
    OsInputPostRecord(&input);
  }
  WinPostMessage(m_window, 0x8003, 0x3042, 0);
  std::vector<Seen> seen = Take();
  ASSERT_EQ(Ids(seen), (Words{EVENT_IME_CANDIDATES, EVENT_IME_CANDIDATES_OPENED,
                              EVENT_IME_CANDIDATES_CLOSED, EVENT_IME_STATUS, EVENT_IME_READING,
                              EVENT_IME_READING_CLOSED, EVENT_IME_SELECTION,
                              EVENT_IME_COMPOSITION, EVENT_IME_CHAR}));
  EXPECT_EQ(seen[0].bytes, 32u + 6u);
  EXPECT_EQ(seen[0].words[7], 6u);
  // The first two data bytes are 0xA0 and 0xA1, read here as a little-endian word.
  EXPECT_EQ(seen[0].words[8] & 0xFFFF, 0xA1A0u) << "the data follows the head";
  EXPECT_EQ(seen[1].bytes, 32u);
  EXPECT_EQ(seen[3].words, (Words{1, 0x30001, 0x412}));
  EXPECT_EQ(seen[4].bytes, 16u + 8u);
  EXPECT_EQ(seen[6].words, (Words{4, 1, 3}));
  // The composition's head gains the byte count of text and runs together.
  EXPECT_EQ(seen[7].bytes, 36u + 16u);
  EXPECT_EQ(seen[7].words[8], 16u);
  EXPECT_EQ(seen[7].words[9], 0xA3A2A1A0u);
  EXPECT_EQ(seen[8].words, (Words{0x3042, 0, 0}));

  // Status and mode come from the status record posted above and are then replaced by
  // EventSetImeStatus without an event.
  EXPECT_EQ(EventGetImeStatus(), 0x30001u);
  EXPECT_EQ(EventGetImeMode(), 0x412u);
  EventImeStatus status = {0, 1, 0x804};
  EventSetImeStatus(&status);
  EXPECT_EQ(EventGetImeStatus(), 1u);
  EXPECT_EQ(EventGetImeMode(), 0x804u);
}

TEST_F(EvtOs, PreconditionsAreFatal) {
  EXPECT_EXIT(EventIsKeyDown(KEYS), testing::ExitedWithCode(1), "key < KEYS");
  EXPECT_EXIT(EventIsCapsLockOn(KEYS), testing::ExitedWithCode(1), "key < KEYS");
  EXPECT_EXIT(EventIsButtonDown(BUTTONS), testing::ExitedWithCode(1), "button < BUTTONS");
  // No button has been pressed, so the assertion on the handlers' button state is the one that
  // ends the process; button 0 itself is in range.
  EXPECT_EXIT(
      {
        PropContextSet(PropContextCreate(PROP_CONTEXT_INTERACTIVE));
        EventCaptureMouse(0);
      },
      testing::ExitedWithCode(1), "s_asyncState.buttonState");
  EXPECT_FALSE(EventIsCapsLockOn(OS_KEY_CAPS_LOCK));
}

}  // namespace
