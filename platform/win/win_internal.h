// State shared by the window layer's units. One lock guards all of it; it is
// never held while a window procedure runs.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win/win.h"

using WinClock = std::chrono::steady_clock;

// One per thread that uses windows or messages.
struct WinQueue {
  std::thread::id thread;
  std::deque<WinMessage> messages;  // posted and input messages
  bool quit = false;
  int32_t quitCode = 0;
  // Display events for this thread's windows, picked up by another thread.
  std::vector<std::pair<WinWindow, SDL_Event>> events;
  std::condition_variable wake;
  uint8_t keys[256] = {};  // key state as of the last message taken
};

struct WinTimer {
  uintptr_t id;
  uint32_t period;
  WinClock::time_point due;
};

struct WinClassRec {
  std::u16string name;
  WinProc proc;
  uint32_t style;
};

struct WinWindowRec {
  WinWindow handle = 0;
  WinProc proc = nullptr;
  uint32_t classStyle = 0;
  std::u16string className;  // the X window class, for other programs to find it
  uint32_t style = 0;  // without WS_VISIBLE, which follows `visible`
  std::u16string title;
  int32_t x = 0, y = 0, width = 0, height = 0;
  WinRect normal = {};  // placement to go back to from maximized
  bool visible = false, iconic = false, maximized = false, topmost = false;
  bool destroying = false;
  bool needsPaint = false;
  bool trackLeave = false;
  bool placeBySystem = false;
  intptr_t userData = 0;
  WinQueue *queue = nullptr;
  SDL_Window *sdl = nullptr;
  bool opengl = false;  // its SDL window takes an OpenGL context
  uint32_t sdlId = 0;
  std::vector<WinTimer> timers;
  std::vector<uint32_t> presented;
  int32_t presentedWidth = 0, presentedHeight = 0;
};

struct WinCursorRec {
  SDL_Cursor *sdl = nullptr;
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0, hotX = 0, hotY = 0;
};

// What a headless message box was asked to show.
struct WinMessageBoxRecord {
  std::u16string text, caption;
  uint32_t type = 0;
  uint32_t count = 0;
};

// The input method's side of the display (winime.cpp).
struct WinImeFeed {
  WinWindow window = 0;  // the window holding the input context
  WinWindow told = 0;    // the last window that was sent the layout
  bool composing = false;
  std::u16string composition, result;
  int32_t cursor = 0;                      // UTF-16 units into the composition
  int32_t targetStart = 0, targetEnd = 0;  // the part being converted
  WinRect rect = {};
  bool hasRect = false;
};

struct WinState {
  std::mutex lock;
  bool started = false;
  WinMode mode = WIN_MODE_HEADLESS;
  bool display = false;  // SDL video is up
  uint32_t generation = 1;
  std::vector<std::unique_ptr<WinQueue>> queues;
  std::vector<WinClassRec> classes;
  std::unordered_map<WinWindow, std::unique_ptr<WinWindowRec>> windows;
  WinWindow nextHandle = 0x10;
  WinWindow active = 0, focus = 0, capture = 0, mouseOver = 0;
  uint8_t keys[256] = {};  // asynchronous key state
  uint32_t lastKeyLParam = 0;
  uint32_t lastKeyVk = 0;  // one-sided key code of the last key down
  WinPoint cursor = {};
  bool relative = false;
  int32_t showCount = 0;
  WinCursor current = nullptr;
  WinCursorRec *arrow = nullptr;
  bool clipOn = false;
  WinRect clip = {};
  std::u16string clipboard;
  WinMessageBoxRecord lastBox;
  WinImeFeed ime;
};

extern WinState g_win;

// Locks the state, starting the layer first when nobody did.
std::unique_lock<std::mutex> WinLock();
// Lock held. The calling thread's queue, made on first use.
WinQueue *WinCurrentQueue();
// Lock held. Null when the handle names no window.
WinWindowRec *WinFind(WinWindow window);
// Lock held.
void WinPostLocked(WinQueue *queue, const WinMessage &msg, bool front);
// Sends when the window exists and belongs to this thread; 0 otherwise.
WinResult WinSendIfOwn(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam);
// Makes a window the active one (0: the program loses activation), with the
// activation messages. Lock not held.
void WinActivate(WinWindow window);
// Lock not held. A window that stops being shown hands activation to
// another of this thread's windows.
void WinGiveUpActivation(WinWindow window);
// Lock not held. WM_SIZE and WM_MOVE from the window's placement.
void WinSendSize(WinWindow window);
void WinSendMove(WinWindow window);
// Lock held. The arrow cursor, made on first use.
WinCursor WinArrowLocked();

// UTF-16 and UTF-8 at the system's edge; broken sequences become U+FFFD.
std::string WinToUtf8(const char16_t *text);
// Names the X window class of an SDL window after the program's window
// class, so that another instance can find the window; nothing off X.
void WinSdlSetXClass(SDL_Window *window, const char16_t *className);
std::u16string WinFromUtf8(const char *text);

// Keyboard tables.
struct WinKey {
  uint32_t scan;  // without the extended prefix
  bool extended;
  uint32_t vk;  // as key messages carry it
};
bool WinKeyFromSdl(int sdlScancode, bool numLock, WinKey *key);
char16_t WinKeyUsChar(uint32_t vk, bool shift);
// Down or up in a key state table: one-sided Shift, Ctrl and Alt and the
// generic code, toggles flipped on each press.
void WinKeyStateApply(uint8_t *keys, uint32_t vk, uint32_t scan, bool extended, bool down);
uint32_t WinKeySide(uint32_t vk, uint32_t scan, bool extended);
uint32_t WinMouseFlags(const uint8_t *keys);
// Lock held: brings the thread's key state up to a message it takes.
void WinKeyTake(WinQueue *queue, const WinMessage &msg);

// The SDL side. Lock held for start and stop.
bool WinSdlStart();
void WinSdlStop();
// Lock not held: reads the display's events and translates those of this
// thread's windows, and the ones other threads left for it.
void WinSdlPump(WinQueue *queue);
// Lock held: makes, shows or hides the SDL window of a window.
void WinSdlShow(WinWindowRec *rec, bool show);
// Lock held: makes the SDL window of a window that has none, shown or hidden.
void WinSdlMake(WinWindowRec *rec, bool shown);
void WinSdlDestroy(WinWindowRec *rec);
void WinSdlPlace(WinWindowRec *rec);
void WinSdlSetTitle(WinWindowRec *rec);
void WinSdlSetStyle(WinWindowRec *rec);
void WinSdlCapture(bool on);
// Lock not held. A composition update for the window that has the input
// context; false when the event is not the input method's to take.
bool WinImeEditing(WinWindow target, const char *text, int32_t start, int32_t length);
// Lock not held. Committed text ends an open composition as its result;
// false when no composition was open, and the text is typed as characters.
bool WinImeText(WinWindow target, const char *text);
