// Windows, classes, the per-thread queues, focus, activation and capture.
#include "platform/win/win.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/utf.h"
#include "platform/win/win_internal.h"

// State shared by all threads and guarded by g_win.lock. The mutex is not recursive, and window
// procedures call back into these functions, so the code copies what it needs under the lock and
// lets go before it calls a procedure.
WinState g_win;

namespace {

// Caches the calling thread's queue together with the generation it was made in. WinShutdown frees
// the queues and raises the generation, which marks the pointer as stale before it is used again.
struct ThreadQueue {
  uint32_t generation = 0;
  WinQueue *queue = nullptr;
};
thread_local ThreadQueue t_queue;

constexpr int32_t HEADLESS_SCREEN_WIDTH = 1024;
constexpr int32_t HEADLESS_SCREEN_HEIGHT = 768;

// Folds a to z and nothing else, so accented and other non-ASCII letters in class names must match
// exactly.
char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c;
}

// Compares a counted string with a zero-terminated one. The test inside the loop stops at the end
// of a shorter b, the one at the end rejects a longer b: "Edit" matches "EDIT" but not "Editor".
bool SameClassName(const std::u16string &a, const char16_t *b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (!b[i] || FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return !b[i];
}

// Kept through WinShutdown: the program asks at its very end.
std::atomic<bool> s_displayFailed{false};

// Call with the lock held. The first call settles the mode; later ones ignore their argument and
// report how that start went, so a display that failed to open is not tried again until
// WinShutdown.
bool StartLocked(WinMode mode) {
  if (g_win.started) {
    return g_win.mode == WIN_MODE_HEADLESS || g_win.display;
  }
  if (mode == WIN_MODE_AUTO) {
    const char *env = getenv("YV_HEADLESS");
    // An unset or empty variable, or exactly "0", selects the display; any other value, such as
    // "1", runs headless.
    mode = env && *env && strcmp(env, "0") ? WIN_MODE_HEADLESS : WIN_MODE_DISPLAY;
  }
  g_win.started = true;
  g_win.mode = mode;
  g_win.display = false;
  g_win.showCount = 0;
  if (mode == WIN_MODE_DISPLAY) {
    g_win.display = WinSdlStart();
    s_displayFailed = !g_win.display;
  }
  g_win.current = WinArrowLocked();
  return mode == WIN_MODE_HEADLESS || g_win.display;
}

// Delivers a message directly on the thread that owns the window, which the assertion checks. A
// window that no longer exists yields 0. The procedure's address is copied out because the record
// may be destroyed while the procedure runs.
WinResult CallProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  WinProc proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    WinWindowRec *rec = WinFind(window);
    if (!rec) {
      return 0;
    }
    ASSERT(rec->queue == WinCurrentQueue());
    proc = rec->proc;
  }
  return proc(window, message, wParam, lParam);
}

// This thread's visible top-level windows other than `except`, oldest first.
std::vector<WinWindow> OwnWindows(WinWindow except, bool visibleOnly) {
  std::vector<WinWindow> list;
  WinQueue *queue = WinCurrentQueue();
  for (auto &entry : g_win.windows) {
    WinWindowRec *rec = entry.second.get();
    if (rec->queue == queue && rec->handle != except &&
        (!visibleOnly || (rec->visible && !rec->iconic))) {
      list.push_back(rec->handle);
    }
  }
  // Handles are handed out in rising order, so sorting them puts the windows in order of creation.
  std::sort(list.begin(), list.end());
  return list;
}

// A window that stops being shown hands activation to another of ours.
}  // namespace

// Does nothing unless the window is the active one. Activation goes to the newest of the thread's
// other visible windows; if there is none, next stays 0 and WinActivate treats that as the program
// losing activation.
void WinGiveUpActivation(WinWindow window) {
  WinWindow next = 0;
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    if (g_win.active != window) {
      return;
    }
    std::vector<WinWindow> others = OwnWindows(window, true);
    if (!others.empty()) {
      next = others.back();
    }
  }
  WinActivate(next);
}

// Reports the state as it is now, so callers change the record first. Minimized takes precedence
// over maximized and reports a size of 0 by 0, while the record keeps the real size for later.
void WinSendSize(WinWindow window) {
  uint32_t kind = SIZE_RESTORED;
  int32_t width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    WinWindowRec *rec = WinFind(window);
    if (!rec) {
      return;
    }
    kind = rec->iconic ? SIZE_MINIMIZED : rec->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    if (!rec->iconic) {
      width = rec->width;
      height = rec->height;
    }
  }
  WinSendIfOwn(window, WM_SIZE, kind, WinMakeLParam((uint32_t)width, (uint32_t)height));
}

void WinSendMove(WinWindow window) {
  int32_t x = 0, y = 0;
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    WinWindowRec *rec = WinFind(window);
    if (!rec) {
      return;
    }
    x = rec->x;
    y = rec->y;
  }
  WinSendIfOwn(window, WM_MOVE, 0, WinMakeLParam((uint32_t)x, (uint32_t)y));
}

// ---- Shared helpers --------------------------------------------------------

std::unique_lock<std::mutex> WinLock() {
  std::unique_lock<std::mutex> lock(g_win.lock);
  // The first use of any call that locks this way starts the layer in automatic mode, so WinInit
  // has to come earlier if it is to choose the mode.
  if (!g_win.started) {
    StartLocked(WIN_MODE_AUTO);
  }
  return lock;
}

// Call with the lock held. A thread gets its queue the first time it needs one, and the queue
// stays until WinShutdown. Each is allocated separately, so the pointers held by windows and
// threads survive growth of the list.
WinQueue *WinCurrentQueue() {
  if (t_queue.generation != g_win.generation || !t_queue.queue) {
    g_win.queues.push_back(std::make_unique<WinQueue>());
    t_queue.queue = g_win.queues.back().get();
    t_queue.queue->thread = std::this_thread::get_id();
    t_queue.generation = g_win.generation;
  }
  return t_queue.queue;
}

// Call with the lock held, and drop the pointer when the lock is released: the window may be
// destroyed in between, so code that locks again must look it up again.
WinWindowRec *WinFind(WinWindow window) {
  auto it = g_win.windows.find(window);
  return it == g_win.windows.end() ? nullptr : it->second.get();
}

// Call with the lock held. The wake-up lets a thread waiting in Retrieve look at its queue again.
void WinPostLocked(WinQueue *queue, const WinMessage &msg, bool front) {
  if (front) {
    queue->messages.push_front(msg);
  } else {
    queue->messages.push_back(msg);
  }
  queue->wake.notify_all();
}

// The tolerant counterpart of CallProc: for a window that is gone or belongs to another thread it
// returns 0 instead of asserting, and the message is not delivered. This suits notices sent after
// other handlers have run and may have destroyed the window.
WinResult WinSendIfOwn(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  WinProc proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    WinWindowRec *rec = WinFind(window);
    if (!rec || rec->queue != WinCurrentQueue()) {
      return 0;
    }
    proc = rec->proc;
  }
  return proc(window, message, wParam, lParam);
}

// Moves activation to a window, or to none when given 0. The new state is stored before any
// message goes out, so a handler that asks sees the new window, and a nested call for the same
// window returns at once. The messages run in order: capture loss, the old window, the application
// notice, the new window.
void WinActivate(WinWindow window) {
  WinWindow old;
  bool releaseCapture = false;
  std::vector<WinWindow> all;
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    if (window && !WinFind(window)) {
      return;
    }
    old = g_win.active;
    if (old == window) {
      return;
    }
    g_win.active = window;
    releaseCapture = !window && g_win.capture;
    // The application notice is for crossing between no active window and some; going from one
    // window to another skips it. The handles are gathered here under the lock, and WinSendIfOwn
    // checks each again, since a handler may destroy windows further down the list.
    if (!old || !window) {
      all = OwnWindows(0, false);
    }
    if (window && g_win.display) {
      WinWindowRec *rec = WinFind(window);
      if (rec->sdl) {
        SDL_RaiseWindow(rec->sdl);
      }
    }
  }
  if (releaseCapture) {
    WinReleaseCapture();
  }
  if (old) {
    // The high word tells the procedure that the window is minimized: an active minimized window
    // gets WA_ACTIVE | 0x10000, for which WinDefWindowProc does not set the focus.
    uint32_t iconic = WinIsIconic(old) ? 1 : 0;
    WinSendIfOwn(old, WM_ACTIVATE, WA_INACTIVE | (iconic << 16), (WinLParam)window);
  }
  if (!old || !window) {
    for (WinWindow w : all) {
      WinSendIfOwn(w, WM_ACTIVATEAPP, window ? 1 : 0, 0);
    }
  }
  if (window) {
    uint32_t iconic = WinIsIconic(window) ? 1 : 0;
    // Focus is not set here: it follows when the procedure passes WM_ACTIVATE on to
    // WinDefWindowProc. Losing activation altogether has no such step, hence the explicit clearing
    // below.
    WinSendIfOwn(window, WM_ACTIVATE, WA_ACTIVE | (iconic << 16), (WinLParam)old);
  } else if (WinGetFocus()) {
    WinSetFocus(0);
  }
}

std::string WinToUtf8(const char16_t *text) {
  std::string out;
  for (size_t i = 0; text && text[i];) {
    char32_t c;
    size_t used;
    // Two units are enough for a surrogate pair and stay in bounds: text[i] is not the terminator,
    // so the next unit is at worst the terminator itself.
    UtfDecode16(text + i, 2, &c, &used);
    char bytes[4];
    out.append(bytes, UtfEncode8(c, bytes));
    i += used;
  }
  return out;
}

std::u16string WinFromUtf8(const char *text) {
  std::u16string out;
  for (size_t i = 0; text && text[i];) {
    char32_t c;
    size_t used;
    UtfDecode8(text + i, 4, &c, &used);
    // A code point above U+FFFF needs two units: U+1F600 becomes D83D DE00.
    char16_t units[2];
    out.append(units, UtfEncode16(c, units));
    i += used;
  }
  return out;
}

// ---- Start-up --------------------------------------------------------------

bool WinInit(WinMode mode) {
  // Locks directly, because WinLock would start the layer in automatic mode before the requested
  // mode was looked at.
  std::lock_guard<std::mutex> lock(g_win.lock);
  return StartLocked(mode);
}

// Locks directly so that shutting down an idle layer does not start it. Windows vanish without
// WM_DESTROY, as no procedure is called from here.
void WinShutdown() {
  std::lock_guard<std::mutex> lock(g_win.lock);
  for (auto &entry : g_win.windows) {
    WinSdlDestroy(entry.second.get());
  }
  g_win.windows.clear();
  g_win.classes.clear();
  g_win.queues.clear();
  if (g_win.arrow) {
    if (g_win.arrow->sdl) {
      SDL_FreeCursor(g_win.arrow->sdl);
    }
    delete g_win.arrow;
    g_win.arrow = nullptr;
  }
  // SDL stops last, after the windows and the arrow cursor that belong to it have been freed.
  if (g_win.display) {
    WinSdlStop();
  }
  // The generation goes up to invalidate the queue pointers cached by threads. The handle counter
  // carries on, so a handle kept from before does not name a window made after a restart.
  uint32_t generation = g_win.generation + 1;
  WinWindow nextHandle = g_win.nextHandle;
  g_win.started = false;
  g_win.display = false;
  g_win.generation = generation;
  g_win.nextHandle = nextHandle;
  g_win.active = g_win.focus = g_win.capture = g_win.mouseOver = 0;
  memset(g_win.keys, 0, sizeof g_win.keys);
  g_win.lastKeyLParam = g_win.lastKeyVk = 0;
  g_win.cursor = WinPoint{};
  g_win.relative = false;
  g_win.showCount = 0;
  g_win.current = nullptr;
  g_win.clipOn = false;
  g_win.clipboard.clear();
  g_win.lastBox = WinMessageBoxRecord{};
  g_win.ime = WinImeFeed{};
}

// Reads the atomic without the lock and without starting the layer, so asking after WinShutdown
// has no side effects. The answer is that of the latest attempt to open a display.
bool WinDisplayFailed() {
  return s_displayFailed;
}

// Tests the display and not the mode, so it is also true when a display was wanted but could not
// be opened.
bool WinIsHeadless() {
  auto lock = WinLock();
  return !g_win.display;
}

// ---- Classes and windows ---------------------------------------------------

bool WinRegisterClass(const WinClass *windowClass) {
  ASSERT(windowClass && windowClass->name && windowClass->proc);
  auto lock = WinLock();
  // Names that differ in ASCII case alone count as the same class; the earlier registration stays
  // in force.
  for (const WinClassRec &rec : g_win.classes) {
    if (SameClassName(rec.name, windowClass->name)) {
      return false;
    }
  }
  g_win.classes.push_back(WinClassRec{windowClass->name, windowClass->proc, windowClass->style});
  return true;
}

// Windows already made from the class carry on, since each copied the procedure and style when it
// was created.
bool WinUnregisterClass(const char16_t *name) {
  auto lock = WinLock();
  for (size_t i = 0; i < g_win.classes.size(); ++i) {
    if (SameClassName(g_win.classes[i].name, name)) {
      g_win.classes.erase(g_win.classes.begin() + (ptrdiff_t)i);
      return true;
    }
  }
  return false;
}

// The record enters the table before WM_CREATE goes out, so the handler can already use its
// handle. The result is 0 for an unknown class, a display that did not open, a handler that
// answers -1, or a window destroyed by its own handlers along the way.
WinWindow WinCreateWindow(const char16_t *className, const char16_t *title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, void *param) {
  WinWindow handle;
  {
    auto lock = WinLock();
    if (g_win.mode == WIN_MODE_DISPLAY && !g_win.display) {
      return 0;  // the display could not be opened
    }
    const WinClassRec *cls = nullptr;
    for (const WinClassRec &rec : g_win.classes) {
      if (className && SameClassName(rec.name, className)) {
        cls = &rec;
      }
    }
    if (!cls) {
      return 0;
    }
    auto rec = std::make_unique<WinWindowRec>();
    // Zero stands for no window, and the values from WIN_INSERT_NOTOPMOST up are kept free because
    // that one is a marker for WinSetWindowPos.
    do {
      handle = g_win.nextHandle++;
    } while (!handle || handle >= WIN_INSERT_NOTOPMOST);
    rec->handle = handle;
    rec->proc = cls->proc;
    rec->classStyle = cls->style;
    rec->className = cls->name;
    // Visibility lives in rec->visible, from which WinGetStyle adds the bit back. The window
    // starts hidden and is shown at the end, after its creation messages.
    rec->style = style & ~(uint32_t)WS_VISIBLE;
    rec->title = title ? title : u"";
    // One defaulted coordinate hands the whole placement to the system: with x defaulted and y 50,
    // the record holds 0 and 50 for the time being.
    rec->placeBySystem = x == WIN_USE_DEFAULT || y == WIN_USE_DEFAULT;
    rec->x = x == WIN_USE_DEFAULT ? 0 : x;
    rec->y = y == WIN_USE_DEFAULT ? 0 : y;
    rec->width = width == WIN_USE_DEFAULT ? 640 : width < 0 ? 0 : width;
    rec->height = height == WIN_USE_DEFAULT ? 480 : height < 0 ? 0 : height;
    // The creating thread becomes the owner: messages for the window go to its queue, and the
    // procedure is called on it.
    rec->queue = WinCurrentQueue();
    g_win.windows[handle] = std::move(rec);
  }
  // Carries the caller's own arguments, so the handler may find WIN_USE_DEFAULT in the sizes and
  // WS_VISIBLE in the style. WM_SIZE, sent afterwards, has the resolved size.
  WinCreateInfo info = {param, className, title, style, x, y, width, height};
  if (CallProc(handle, WM_CREATE, 0, (WinLParam)&info) == -1) {
    WinDestroyWindow(handle);
    return 0;
  }
  WinSendSize(handle);
  WinSendMove(handle);
  if (style & WS_VISIBLE) {
    WinShowWindow(handle, SW_SHOW);
  }
  // The size, move and show messages ran the window's procedure, which may have destroyed it.
  return WinIsWindow(handle) ? handle : 0;
}

// Works for the owning thread alone. The window is hidden and gives up activation, capture and
// focus while its record still exists, so its procedure sees those changes, then WM_DESTROY and
// WM_NCDESTROY; the record goes last.
bool WinDestroyWindow(WinWindow window) {
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    WinWindowRec *rec = WinFind(window);
    if (!rec || rec->destroying || rec->queue != WinCurrentQueue()) {
      return false;
    }
    // Handlers run below without the lock; this mark makes a nested destroy of the same window
    // return false instead of starting over.
    rec->destroying = true;
  }
  WinShowWindow(window, SW_HIDE);
  WinGiveUpActivation(window);
  if (WinGetCapture() == window) {
    WinReleaseCapture();
  }
  if (WinGetFocus() == window) {
    WinSetFocus(0);
  }
  CallProc(window, WM_DESTROY, 0, 0);
  CallProc(window, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::mutex> lock(g_win.lock);
  // The earlier pointer cannot be reused, as the lock was released for the messages.
  WinWindowRec *rec = WinFind(window);
  if (rec) {
    WinSdlDestroy(rec);
    g_win.windows.erase(window);
  }
  if (g_win.mouseOver == window) {
    g_win.mouseOver = 0;
  }
  // A handler may have activated the window again during the messages, so the handle is cleared
  // from the shared state whatever was done above.
  if (g_win.active == window) {
    g_win.active = 0;
  }
  if (g_win.focus == window) {
    g_win.focus = 0;
  }
  return true;
}

bool WinIsWindow(WinWindow window) {
  auto lock = WinLock();
  return WinFind(window) != nullptr;
}

// Returns whether the window was visible before, not whether the call worked. The record changes
// under the lock; size, move and activation messages follow once it is released, in that order.
bool WinShowWindow(WinWindow window, int32_t command) {
  bool wasVisible, sizeChanged = false, activate = false, deactivate = false;
  WinPoint place;
  {
    auto lock = WinLock();
    WinWindowRec *rec = WinFind(window);
    if (!rec) {
      return false;
    }
    wasVisible = rec->visible;
    place = WinPoint{rec->x, rec->y};
    if (command == SW_HIDE) {
      if (!rec->visible) {
        return false;
      }
      rec->visible = false;
      WinSdlShow(rec, false);
      deactivate = true;
    } else {
      if (!rec->visible) {
        rec->visible = true;
        // Painting is held back for hidden windows, so a newly shown one is marked to be painted
        // in full.
        rec->needsPaint = true;
        WinSdlShow(rec, true);
      }
      switch (command) {
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
          if (!rec->iconic) {
            rec->iconic = true;
            sizeChanged = true;
            if (rec->sdl) {
              SDL_MinimizeWindow(rec->sdl);
            }
          }
          deactivate = true;
          break;
        case SW_SHOWMAXIMIZED:
          if (!rec->maximized || rec->iconic) {
            // The normal rectangle is saved when leaving the normal state only. Maximizing a
            // window that was maximized and then minimized must not overwrite it with the
            // maximized bounds.
            if (!rec->maximized) {
              rec->normal = WinRect{rec->x, rec->y, rec->x + rec->width, rec->y + rec->height};
            }
            rec->iconic = false;
            rec->maximized = true;
            sizeChanged = true;
            if (rec->sdl) {
              SDL_MaximizeWindow(rec->sdl);
            } else {
              WinRect area;
              // WinGetWorkArea takes the same lock, so holding on to it would deadlock. Another
              // thread may get in meanwhile, hence the new lookup before the record is written.
              lock.unlock();
              WinGetWorkArea(&area);
              lock.lock();
              rec = WinFind(window);
              if (!rec) {
                return wasVisible;
              }
              rec->x = area.left;
              rec->y = area.top;
              rec->width = area.right - area.left;
              rec->height = area.bottom - area.top;
            }
          }
          activate = true;
          break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
          if (rec->iconic || rec->maximized) {
            // A window that was just minimized still has its position and size in the record;
            // after maximizing they must come back from the saved rectangle.
            if (rec->maximized) {
              rec->x = rec->normal.left;
              rec->y = rec->normal.top;
              rec->width = rec->normal.right - rec->normal.left;
              rec->height = rec->normal.bottom - rec->normal.top;
            }
            rec->iconic = false;
            rec->maximized = false;
            sizeChanged = true;
            if (rec->sdl) {
              SDL_RestoreWindow(rec->sdl);
              WinSdlPlace(rec);
            }
          }
          activate = true;
          break;
        // Shown without touching activation, so the user's current window keeps the keyboard.
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
          break;
        default:
          activate = true;
          break;
      }
    }
  }
  if (sizeChanged) {
    WinSendSize(window);
    WinRect rect;
    // WM_MOVE is sent when the corner really differs from where it started: maximizing from 100,
    // 100 to a work area at 0, 0 sends it, minimizing does not.
    if (WinGetWindowRect(window, &rect) && (rect.left != place.x || rect.top != place.y)) {
      WinSendMove(window);
    }
  }
  if (deactivate) {
    WinGiveUpActivation(window);
  } else if (activate) {
    WinActivate(window);
  }
  return wasVisible;
}

bool WinIsVisible(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  return rec && rec->visible;
}

bool WinIsIconic(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  return rec && rec->iconic;
}

// Position and size count as changed only when the values differ, so repeating a call sends no
// WM_SIZE or WM_MOVE. Of the stacking order just the two topmost markers have an effect; another
// window passed as insertAfter is ignored.
bool WinSetWindowPos(WinWindow window, WinWindow insertAfter, int32_t x, int32_t y,
                     int32_t width, int32_t height, uint32_t flags) {
  bool moved = false, sized = false;
  {
    auto lock = WinLock();
    WinWindowRec *rec = WinFind(window);
    if (!rec) {
      return false;
    }
    if (!(flags & SWP_NOMOVE) && (x != rec->x || y != rec->y)) {
      rec->x = x;
      rec->y = y;
      moved = true;
    }
    if (!(flags & SWP_NOSIZE)) {
      width = width < 0 ? 0 : width;
      height = height < 0 ? 0 : height;
      if (width != rec->width || height != rec->height) {
        rec->width = width;
        rec->height = height;
        sized = true;
      }
    }
    if (!(flags & SWP_NOZORDER) &&
        (insertAfter == WIN_INSERT_TOPMOST || insertAfter == WIN_INSERT_NOTOPMOST)) {
      rec->topmost = insertAfter == WIN_INSERT_TOPMOST;
      if (rec->sdl) {
        SDL_SetWindowAlwaysOnTop(rec->sdl, rec->topmost ? SDL_TRUE : SDL_FALSE);
      }
    }
    // A minimized window takes the new rectangle into its record without being placed on the
    // screen. An explicit placement also ends the system's choice of position.
    if ((moved || sized) && !rec->iconic) {
      rec->placeBySystem = false;
      WinSdlPlace(rec);
    }
    if (sized && !(flags & SWP_NOREDRAW)) {
      rec->needsPaint = true;
    }
  }
  if (sized) {
    WinSendSize(window);
  }
  if (moved) {
    WinSendMove(window);
  }
  if (flags & SWP_SHOWWINDOW) {
    WinShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  } else if (flags & SWP_HIDEWINDOW) {
    WinShowWindow(window, SW_HIDE);
  }
  return true;
}

bool WinMoveWindow(WinWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                   bool repaint) {
  return WinSetWindowPos(window, 0, x, y, width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool WinGetWindowRect(WinWindow window, WinRect *rect) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  *rect = WinRect{rec->x, rec->y, rec->x + rec->width, rec->y + rec->height};
  return true;
}

// There is no frame, so the client area is the window's full size with its origin at 0, 0; a
// minimized window has an empty one.
bool WinGetClientRect(WinWindow window, WinRect *rect) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  *rect = WinRect{0, 0, rec->iconic ? 0 : rec->width, rec->iconic ? 0 : rec->height};
  return true;
}

bool WinClientToScreen(WinWindow window, WinPoint *point) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  // Without a frame the client origin is the window's corner: in a window at 100, 50 the point 10,
  // 20 becomes 110, 70.
  point->x += rec->x;
  point->y += rec->y;
  return true;
}

bool WinScreenToClient(WinWindow window, WinPoint *point) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  point->x -= rec->x;
  point->y -= rec->y;
  return true;
}

bool WinSetWindowText(WinWindow window, const char16_t *text) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  rec->title = text ? text : u"";
  WinSdlSetTitle(rec);
  return true;
}

// The size counts the terminator and must be at least 1. A longer title is cut: "Hello" into 4
// units gives "Hel" and returns 3. An unknown window gives an empty string, so dst is terminated
// in either case.
uint32_t WinGetWindowText(WinWindow window, char16_t *dst, uint32_t chars) {
  ASSERT(chars);
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  uint32_t count = 0;
  if (rec) {
    count = (uint32_t)std::min<size_t>(rec->title.size(), chars - 1);
    memcpy(dst, rec->title.data(), count * sizeof(char16_t));
  }
  dst[count] = 0;
  return count;
}

uint32_t WinGetStyle(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return 0;
  }
  return rec->style | (rec->visible ? (uint32_t)WS_VISIBLE : 0) |
         (rec->iconic ? (uint32_t)WS_MINIMIZE : 0) | (rec->maximized ? (uint32_t)WS_MAXIMIZE : 0);
}

uint32_t WinSetStyle(WinWindow window, uint32_t style) {
  // Read before locking, since WinGetStyle takes the lock itself. The returned style includes the
  // visible and show state bits, which the stored one leaves out.
  uint32_t old = WinGetStyle(window);
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return 0;
  }
  // Visibility and the show state change only through the show calls.
  rec->style = style & ~(uint32_t)(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  WinSdlSetStyle(rec);
  return old;
}

intptr_t WinGetUserData(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  return rec ? rec->userData : 0;
}

// Returns the previous value. An unknown window also gives 0, which cannot be told apart from a
// stored 0.
intptr_t WinSetUserData(WinWindow window, intptr_t value) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return 0;
  }
  intptr_t old = rec->userData;
  rec->userData = value;
  return old;
}

// ---- Focus and activation --------------------------------------------------

WinWindow WinSetFocus(WinWindow window) {
  WinWindow old;
  bool activate = false;
  {
    auto lock = WinLock();
    old = g_win.focus;
    if (window) {
      WinWindowRec *rec = WinFind(window);
      // A window being destroyed must not regain the focus from one of its own last messages.
      if (!rec || rec->destroying) {
        return 0;
      }
      activate = g_win.active != window;
    }
  }
  if (activate) {
    WinActivate(window);  // the default procedure's WM_ACTIVATE may focus it already
  }
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    // Activation may already have moved the focus here through a nested call that sent both
    // messages; returning now avoids a second WM_SETFOCUS. The result is still the window that had
    // the focus before this call.
    if (g_win.focus == window) {
      return old;
    }
    old = g_win.focus;
    g_win.focus = window;
  }
  // The stored focus has changed by now, so a handler of WM_KILLFOCUS that calls WinGetFocus gets
  // the new window.
  if (old) {
    WinSendIfOwn(old, WM_KILLFOCUS, (WinWParam)window, 0);
  }
  if (window) {
    WinSendIfOwn(window, WM_SETFOCUS, (WinWParam)old, 0);
  }
  return old;
}

WinWindow WinGetFocus() {
  auto lock = WinLock();
  return g_win.focus;
}

bool WinSetForegroundWindow(WinWindow window) {
  // Refuses 0 as well, which WinActivate would take as a request to deactivate.
  if (!WinIsWindow(window)) {
    return false;
  }
  WinActivate(window);
  return true;
}

WinWindow WinGetForegroundWindow() {
  auto lock = WinLock();
  return g_win.active;
}

// ---- Capture ---------------------------------------------------------------

WinWindow WinSetCapture(WinWindow window) {
  WinWindow old;
  {
    auto lock = WinLock();
    // Passing 0 is allowed and drops the capture; an unknown window leaves the present holder in
    // place.
    if (window && !WinFind(window)) {
      return 0;
    }
    old = g_win.capture;
    g_win.capture = window;
    WinSdlCapture(window != 0);
  }
  // Capturing again for the same window changes nothing for it, so it gets no notice.
  if (old && old != window) {
    WinSendIfOwn(old, WM_CAPTURECHANGED, 0, (WinLParam)window);
  }
  return old;
}

// The capture is cleared before the message goes out, so a handler that releases it again finds
// none and sends nothing. The result is true even when there was no capture.
bool WinReleaseCapture() {
  WinWindow old;
  {
    auto lock = WinLock();
    old = g_win.capture;
    g_win.capture = 0;
    WinSdlCapture(false);
  }
  if (old) {
    WinSendIfOwn(old, WM_CAPTURECHANGED, 0, 0);
  }
  return true;
}

WinWindow WinGetCapture() {
  auto lock = WinLock();
  return g_win.capture;
}

bool WinTrackMouseLeave(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  // If the mouse is already elsewhere no later leave would be noticed, so the message is posted at
  // once; otherwise the request is noted on the record.
  if (g_win.mouseOver != window) {
    rec->trackLeave = false;
    WinPostLocked(rec->queue, WinMessage{window, WM_MOUSELEAVE, 0, 0}, false);
  } else {
    rec->trackLeave = true;
  }
  return true;
}

// ---- Painting and timers ---------------------------------------------------

void WinInvalidate(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (rec) {
    // A flag and not a queued message, so several calls before the next paint lead to one
    // WM_PAINT. The wake-up gets a waiting thread to notice it.
    rec->needsPaint = true;
    rec->queue->wake.notify_all();
  }
}

void WinValidate(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (rec) {
    rec->needsPaint = false;
  }
}

bool WinSetTimer(WinWindow window, uintptr_t id, uint32_t periodMs) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  WinClock::time_point due = WinClock::now() + std::chrono::milliseconds(periodMs);
  // Setting an id that is already running restarts that timer with the new period instead of
  // adding another.
  for (WinTimer &timer : rec->timers) {
    if (timer.id == id) {
      timer.period = periodMs;
      timer.due = due;
      return true;
    }
  }
  rec->timers.push_back(WinTimer{id, periodMs, due});
  // A thread already asleep chose its deadline without this timer and has to work it out again.
  rec->queue->wake.notify_all();
  return true;
}

// Timer messages are made up on retrieval and not queued, so a removed timer leaves no WM_TIMER
// behind in the queue.
bool WinKillTimer(WinWindow window, uintptr_t id) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  for (size_t i = 0; i < rec->timers.size(); ++i) {
    if (rec->timers[i].id == id) {
      rec->timers.erase(rec->timers.begin() + (ptrdiff_t)i);
      return true;
    }
  }
  return false;
}

// ---- Default procedure -----------------------------------------------------

WinResult WinDefWindowProc(WinWindow window, uint32_t message, WinWParam wParam,
                           WinLParam lParam) {
  switch (message) {
    case WM_CLOSE:
      WinDestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command: 0xF063 is handled as 0xF060, SC_CLOSE.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Goes back through the window's own procedure, which can answer WM_CLOSE itself and
          // keep the window; destruction follows if the message returns here.
          WinSendMessage(window, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          WinShowWindow(window, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          WinShowWindow(window, SW_SHOWMAXIMIZED);
          break;
        case SC_RESTORE:
          WinShowWindow(window, SW_RESTORE);
          break;
        default:
          break;  // no system menu here
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 takes the same route as the close command, so a program can step in at
      // WM_SYSCOMMAND or at WM_CLOSE.
      if (wParam == VK_F4 && (lParam & WIN_KEY_ALT)) {
        WinSendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_SYSCHAR:
      WinSendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, (WinLParam)(wParam & 0xFFFF));
      return 0;
    case WM_ACTIVATE:
      // Gives a newly activated window the focus, except while it is minimized. WinSetFocus finds
      // the window active already and does not activate it again.
      if (WinLoWord(wParam) != WA_INACTIVE && !WinHiWord(wParam)) {
        WinSetFocus(window);
      }
      return 0;
    case WM_PAINT:
      // Without this WM_PAINT would come back on every retrieval and, as it ranks before timers,
      // hold them up.
      WinValidate(window);
      return 0;
    case WM_NCHITTEST:
      return 1;  // the client area: there is no frame
    default:
      return 0;
  }
}

// ---- Messages --------------------------------------------------------------

bool WinPostMessage(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  auto lock = WinLock();
  WinQueue *queue;
  // A message for no window goes to the calling thread's own queue; its loop must handle it there,
  // because WinDispatchMessage ignores it.
  if (!window) {
    queue = WinCurrentQueue();
  } else {
    WinWindowRec *rec = WinFind(window);
    if (!rec) {
      return false;
    }
    queue = rec->queue;
  }
  WinPostLocked(queue, WinMessage{window, message, wParam, lParam}, false);
  return true;
}

void WinPostQuitMessage(int32_t exitCode) {
  auto lock = WinLock();
  WinQueue *queue = WinCurrentQueue();
  // Kept as a flag so that WM_QUIT comes after the posted messages that match the request,
  // whenever they were posted.
  queue->quit = true;
  queue->quitCode = exitCode;
  queue->wake.notify_all();
}

namespace {

// Two zeros mean no restriction; otherwise both ends are included.
bool InRange(uint32_t message, uint32_t first, uint32_t last) {
  return (!first && !last) || (message >= first && message <= last);
}

// Lock held. The next message for this queue, or false with the time the
// next timer falls due.
bool TakeLocked(WinQueue *queue, WinMessage *msg, WinWindow filter, uint32_t first,
                uint32_t last, bool remove, WinClock::time_point *nextDue) {
  // Sources are tried in order of rank: posted messages, quit, painting, timers. Messages that do
  // not fit the filter keep their place in the queue.
  for (auto it = queue->messages.begin(); it != queue->messages.end(); ++it) {
    if ((!filter || it->window == filter) && InRange(it->message, first, last)) {
      *msg = *it;
      if (remove) {
        queue->messages.erase(it);
        WinKeyTake(queue, *msg);
      }
      return true;
    }
  }
  // Quit ignores the window and range filters. Taking it clears the flag, so it is delivered once,
  // while a peek leaves it standing.
  if (queue->quit) {
    *msg = WinMessage{0, WM_QUIT, (WinWParam)(intptr_t)queue->quitCode, 0};
    if (remove) {
      queue->quit = false;
    }
    return true;
  }
  WinWindowRec *paint = nullptr;
  WinWindowRec *timed = nullptr;
  WinTimer *timer = nullptr;
  WinClock::time_point now = WinClock::now();
  // One pass picks the oldest window that needs painting and the most overdue timer. It also
  // lowers nextDue to the earliest timer in range, which tells the caller how long it may sleep.
  for (auto &entry : g_win.windows) {
    WinWindowRec *rec = entry.second.get();
    if (rec->queue != queue || (filter && rec->handle != filter)) {
      continue;
    }
    if (rec->needsPaint && rec->visible && InRange(WM_PAINT, first, last) &&
        (!paint || rec->handle < paint->handle)) {
      paint = rec;
    }
    if (!InRange(WM_TIMER, first, last)) {
      continue;
    }
    for (WinTimer &t : rec->timers) {
      if (t.due <= now && (!timer || t.due < timer->due)) {
        timer = &t;
        timed = rec;
      }
      if (t.due < *nextDue) {
        *nextDue = t.due;
      }
    }
  }
  if (paint) {
    *msg = WinMessage{paint->handle, WM_PAINT, 0, 0};  // stays until validated
    return true;
  }
  if (timer) {
    *msg = WinMessage{timed->handle, WM_TIMER, timer->id, 0};
    if (remove) {
      // Counted from now and not from the missed time, so late timers do not pile up: a 10 ms
      // timer fetched 35 ms late gives one message and falls due again 10 ms from now.
      timer->due = now + std::chrono::milliseconds(timer->period);
    }
    return true;
  }
  return false;
}

// Shared by peeking and waiting. Each round reads display events first, then looks for a message,
// and sleeps only when there is neither and the caller wants to wait.
bool Retrieve(WinMessage *msg, WinWindow filter, uint32_t first, uint32_t last, bool remove,
              bool wait) {
  WinQueue *queue;
  {
    auto lock = WinLock();
    queue = WinCurrentQueue();
  }
  for (;;) {
    WinSdlPump(queue);
    // Held from the search until the wait, which releases it as it goes to sleep, so a message
    // posted in between cannot be missed.
    auto lock = WinLock();
    WinClock::time_point nextDue = WinClock::time_point::max();
    if (TakeLocked(queue, msg, filter, first, last, remove, &nextDue)) {
      return true;
    }
    if (!wait) {
      return false;
    }
    // Events came in after the pump ran; they may turn into messages, so go round again instead of
    // sleeping.
    if (!queue->events.empty()) {
      continue;
    }
    if (g_win.display) {
      // The display's events are read by polling.
      nextDue = std::min(nextDue, WinClock::now() + std::chrono::milliseconds(5));
    }
    // No timer and no display to poll, so there is no deadline and another thread must wake this
    // one. A wake-up without cause does no harm, as the loop searches again.
    if (nextDue == WinClock::time_point::max()) {
      queue->wake.wait(lock);
    } else {
      queue->wake.wait_until(lock, nextDue);
    }
  }
}

}  // namespace

bool WinPeekMessage(WinMessage *msg, WinWindow filter, uint32_t first, uint32_t last,
                    uint32_t remove) {
  return Retrieve(msg, filter, first, last, (remove & PM_REMOVE) != 0, false);
}

// Blocks until something matches and returns false for WM_QUIT, which is what ends a message loop;
// the exit code is then in wParam.
bool WinGetMessage(WinMessage *msg, WinWindow filter, uint32_t first, uint32_t last) {
  Retrieve(msg, filter, first, last, true, true);
  return msg->message != WM_QUIT;
}

WinResult WinDispatchMessage(const WinMessage *msg) {
  if (!msg->window) {
    return 0;
  }
  return WinSendIfOwn(msg->window, msg->message, msg->wParam, msg->lParam);
}

WinResult WinSendMessage(WinWindow window, uint32_t message, WinWParam wParam,
                         WinLParam lParam) {
  {
    // Taken just to start the layer if nothing has yet, and released at once because CallProc
    // locks for itself.
    auto lock = WinLock();
  }
  return CallProc(window, message, wParam, lParam);
}

// ---- Screen ----------------------------------------------------------------

void WinGetScreenSize(int32_t *width, int32_t *height) {
  auto lock = WinLock();
  SDL_Rect bounds;
  // A failed query falls back to the headless size, so callers get usable numbers without a result
  // to check.
  if (g_win.display && SDL_GetDisplayBounds(0, &bounds) == 0) {
    *width = bounds.w;
    *height = bounds.h;
    return;
  }
  *width = HEADLESS_SCREEN_WIDTH;
  *height = HEADLESS_SCREEN_HEIGHT;
}

void WinGetWorkArea(WinRect *rect) {
  auto lock = WinLock();
  SDL_Rect bounds;
  if (g_win.display && SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
    *rect = WinRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return;
  }
  *rect = WinRect{0, 0, HEADLESS_SCREEN_WIDTH, HEADLESS_SCREEN_HEIGHT};
}

// Returns the index of the display the window is on. A window that is unknown or has no SDL window
// counts as being on display 0.
uint32_t WinGetMonitorInfo(WinWindow window, WinRect *bounds, WinRect *workArea) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  int index = 0;
  if (g_win.display && rec && rec->sdl) {
    index = SDL_GetWindowDisplayIndex(rec->sdl);
    if (index < 0) {
      index = 0;
    }
  }
  SDL_Rect full, usable;
  // Both queries must succeed, so that the two rectangles come from the same source and are not a
  // mix of real and fallback sizes.
  if (g_win.display && SDL_GetDisplayBounds(index, &full) == 0 &&
      SDL_GetDisplayUsableBounds(index, &usable) == 0) {
    *bounds = WinRect{full.x, full.y, full.x + full.w, full.y + full.h};
    *workArea = WinRect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    return (uint32_t)index;
  }
  *bounds = *workArea = WinRect{0, 0, HEADLESS_SCREEN_WIDTH, HEADLESS_SCREEN_HEIGHT};
  return 0;
}
