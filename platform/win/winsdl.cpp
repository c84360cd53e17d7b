// The display side: SDL2 events become window messages; SDL windows,
// pixels, cursor, clipboard and message boxes.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "platform/win/win.h"
#include "platform/win/win_internal.h"
#include "platform/win/win_sdl.h"

namespace {

// Caller holds g_win.lock. Brings SDL's cursor in line with g_win.current and g_win.showCount, so
// code that changes either one calls this afterwards. Without a display there is nothing to
// update.
void ApplyCursorLocked() {
  if (!g_win.display) {
    return;
  }
  WinCursorRec *cursor = g_win.current;
  if (cursor && cursor->sdl) {
    SDL_SetCursor(cursor->sdl);
  }
  // Two conditions must hold for a visible pointer: a count of zero or more and a current cursor.
  // With the count at 0, one hide makes it -1 and the pointer vanishes; after two hides it takes
  // two shows to bring it back.
  SDL_ShowCursor(g_win.showCount >= 0 && cursor ? SDL_ENABLE : SDL_DISABLE);
}

// The clip rectangle's right and bottom edges lie outside it, so a clip from 0 to 100 lets x reach
// 99. In an empty rectangle the outer max wins and the point lands on left and top.
void ClampToClipLocked(WinPoint *point) {
  if (!g_win.clipOn) {
    return;
  }
  point->x = std::max(g_win.clip.left, std::min(point->x, g_win.clip.right - 1));
  point->y = std::max(g_win.clip.top, std::min(point->y, g_win.clip.bottom - 1));
}

// Lock held. Hands the clip rectangle to SDL for the active window and lifts it from the other
// windows, so a window that is no longer active does not go on confining the mouse.
void ApplyClipLocked() {
  if (!g_win.display) {
    return;
  }
  for (auto &entry : g_win.windows) {
    WinWindowRec *rec = entry.second.get();
    if (!rec->sdl) {
      continue;
    }
    if (!g_win.clipOn || rec->handle != g_win.active) {
      SDL_SetWindowMouseRect(rec->sdl, nullptr);
      continue;
    }
    // SDL wants the area relative to the window, while g_win.clip is in screen coordinates. A clip
    // starting at x = 300 for a window at x = 100 becomes 200.
    SDL_Rect area = {g_win.clip.left - rec->x, g_win.clip.top - rec->y,
                     g_win.clip.right - g_win.clip.left, g_win.clip.bottom - g_win.clip.top};
    SDL_SetWindowMouseRect(rec->sdl, &area);
  }
}

// Lock held. Posts an input message to the queue of the window it is for;
// a mouse move replaces one still waiting at the end, as the newest
// position is the only one that matters.
void PostInputLocked(WinWindowRec *rec, uint32_t message, WinWParam wParam, WinLParam lParam) {
  WinQueue *queue = rec->queue;
  if (message == WM_MOUSEMOVE && !queue->messages.empty()) {
    WinMessage &last = queue->messages.back();
    // Merging looks at the last message alone and needs the same window. A button or key message
    // in between stops it, so a click keeps its place between the moves around it.
    if (last.message == WM_MOUSEMOVE && last.window == rec->handle) {
      last.wParam = wParam;
      last.lParam = lParam;
      return;
    }
  }
  WinPostLocked(queue, WinMessage{rec->handle, message, wParam, lParam}, false);
}

// Updates the shared key table first and then builds the key message from it. The table changes
// even when no window is found, so a key released elsewhere does not stay down in g_win.keys.
void TranslateKey(WinWindow target, const SDL_KeyboardEvent &e) {
  std::lock_guard<std::mutex> lock(g_win.lock);
  bool down = e.type == SDL_KEYDOWN;
  WinKey key;
  if (!WinKeyFromSdl(e.keysym.scancode, (e.keysym.mod & KMOD_NUM) != 0, &key)) {
    return;
  }
  uint8_t *keys = g_win.keys;
  uint32_t side = WinKeySide(key.vk, key.scan, key.extended);
  // Both old states must be read before WinKeyStateApply overwrites them: wasDown marks a repeat
  // in the message, and altBefore tells whether Alt was held when a key goes up.
  bool wasDown = (keys[side] & 0x80) != 0;
  bool altBefore = (keys[VK_MENU] & 0x80) != 0;
  WinKeyStateApply(keys, key.vk, key.scan, key.extended, down);
  // The lock keys' toggles are the keyboard's own.
  keys[VK_CAPITAL] = (uint8_t)((keys[VK_CAPITAL] & 0x80) | ((e.keysym.mod & KMOD_CAPS) ? 1 : 0));
  keys[VK_NUMLOCK] = (uint8_t)((keys[VK_NUMLOCK] & 0x80) | ((e.keysym.mod & KMOD_NUM) ? 1 : 0));

  WinWindowRec *rec = WinFind(g_win.focus ? g_win.focus : target);
  if (!rec) {
    return;  // none of our windows has the keyboard
  }
  // For a release the earlier Alt state counts. Letting go of Alt itself has already changed the
  // table by now, yet its message must still be a system key-up.
  bool alt = down ? (keys[VK_MENU] & 0x80) != 0 : altBefore;
  bool ctrl = (keys[VK_CONTROL] & 0x80) != 0;
  // With Alt, with F10, or when no window has the focus, keys are system keys.
  bool sys = (alt && !ctrl) || key.vk == VK_F10 || !g_win.focus;
  // Packs the message word: a repeat count of 1, the scan code from bit 16, then the flags. A
  // first press of a plain key with scan code 0x1E and no Alt gives 0x001E0001. A release also
  // carries the previous-state flag, as the key was down before it.
  uint32_t lParam = 1 | (key.scan << 16) | (key.extended ? WIN_KEY_EXTENDED : 0) |
                    (sys && alt ? WIN_KEY_ALT : 0) |
                    (!down || wasDown || e.repeat ? WIN_KEY_PREVIOUS : 0) | (down ? 0 : WIN_KEY_UP);
  uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Remembered for TranslateText, which gives the characters typed by this key the same word. The
  // sided key is stored because that is the table entry checked there for still being held.
  if (down) {
    g_win.lastKeyLParam = lParam;
    g_win.lastKeyVk = side;
  }
  PostInputLocked(rec, message, key.vk, (WinLParam)lParam);
}

// Turns SDL's UTF-8 text into WM_CHAR messages. It relies on TranslateKey having handled the key
// press first, since it reads the key table and the last key's word from there.
void TranslateText(WinWindow target, const char *text) {
  std::lock_guard<std::mutex> lock(g_win.lock);
  const uint8_t *keys = g_win.keys;
  if ((keys[VK_LMENU] & 0x80) && !(keys[VK_CONTROL] & 0x80)) {
    return;  // Alt combinations become WM_SYSCHAR when the key is translated
  }
  WinWindowRec *rec = WinFind(g_win.focus ? g_win.focus : target);
  if (!rec) {
    return;
  }
  // The characters carry the key message's word while that key is held.
  uint32_t lParam = 1;
  if (g_win.lastKeyVk && (keys[g_win.lastKeyVk] & 0x80)) {
    lParam = g_win.lastKeyLParam & ~WIN_KEY_UP;
  }
  // One message goes out per UTF-16 unit, so a character beyond U+FFFF arrives as two: U+1F600 is
  // posted as 0xD83D and then 0xDE00.
  for (char16_t unit : WinFromUtf8(text)) {
    PostInputLocked(rec, WM_CHAR, unit, (WinLParam)lParam);
  }
}

// Lock held. The screen point of a mouse event at (x, y) of `source`.
WinPoint MousePointLocked(WinWindowRec *source, int32_t x, int32_t y) {
  if (g_win.relative) {
    return g_win.cursor;
  }
  // Event coordinates are relative to the source window. A window at (100, 50) with an event at
  // (10, 20) gives the screen point (110, 70), which also becomes the stored cursor position.
  WinPoint point = {source->x + x, source->y + y};
  g_win.cursor = point;
  return point;
}

// Posts WM_MOUSEMOVE to the capturing window if there is one, otherwise to the window the event
// came from, in coordinates of the window that receives it.
void TranslateMotion(WinWindow target, const SDL_MouseMotionEvent &e) {
  std::lock_guard<std::mutex> lock(g_win.lock);
  WinWindowRec *source = WinFind(target);
  if (!source) {
    return;
  }
  // In relative mode the stored cursor moves by the deltas. This has to come before
  // MousePointLocked, which then returns the stored point and ignores the event's own x and y.
  if (g_win.relative) {
    g_win.cursor.x += e.xrel;
    g_win.cursor.y += e.yrel;
  }
  WinPoint point = MousePointLocked(source, e.x, e.y);
  if (!g_win.capture) {
    g_win.mouseOver = target;
  }
  WinWindowRec *rec = g_win.capture ? WinFind(g_win.capture) : source;
  if (!rec) {
    return;
  }
  // The point is rebased on the receiver, so with capture it can be negative: a screen x of 150
  // for a window at x = 200 gives -50.
  PostInputLocked(rec, WM_MOUSEMOVE, WinMouseFlags(g_win.keys),
                  WinMakeLParam((uint32_t)(point.x - rec->x), (uint32_t)(point.y - rec->y)));
}

// Maps the SDL button to its key and messages through the table; a button that is not in the table
// is dropped before anything changes.
void TranslateButton(WinWindow target, const SDL_MouseButtonEvent &e) {
  struct Button {
    uint8_t sdl;
    uint32_t vk, down, up, dblclk, xbutton;
  };
  static const Button BUTTONS[] = {
      {SDL_BUTTON_LEFT, VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, 0},
      {SDL_BUTTON_MIDDLE, VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, 0},
      {SDL_BUTTON_RIGHT, VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, 0},
      {SDL_BUTTON_X1, VK_XBUTTON1, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, XBUTTON1},
      {SDL_BUTTON_X2, VK_XBUTTON2, WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, XBUTTON2},
  };
  const Button *button = nullptr;
  for (const Button &b : BUTTONS) {
    if (b.sdl == e.button) {
      button = &b;
    }
  }
  if (!button) {
    return;
  }
  std::lock_guard<std::mutex> lock(g_win.lock);
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // The button's state changes before the message is built, so WinMouseFlags below sees the new
  // state. It also changes when the window is gone, so a release is not lost.
  uint8_t &state = g_win.keys[button->vk];
  state = (uint8_t)(down ? state | 0x80 : state & ~0x80);
  WinWindowRec *source = WinFind(target);
  if (!source) {
    return;
  }
  WinPoint point = MousePointLocked(source, e.x, e.y);
  WinWindowRec *rec = g_win.capture ? WinFind(g_win.capture) : source;
  if (!rec) {
    return;
  }
  uint32_t message = button->up;
  if (down) {
    // Every second click of a series is a double click, for classes that ask.
    bool dbl = (rec->classStyle & CS_DBLCLKS) && e.clicks >= 2 && e.clicks % 2 == 0;
    message = dbl ? button->dblclk : button->down;
  }
  // For the two X buttons the high word of wParam says which one it was, as both share the same
  // messages. For the other buttons it is 0.
  PostInputLocked(rec, message, WinMouseFlags(g_win.keys) | (button->xbutton << 16),
                  WinMakeLParam((uint32_t)(point.x - rec->x), (uint32_t)(point.y - rec->y)));
}

// Converts the wheel movement to units of WHEEL_DELTA, 120 for a full notch. Unlike the button and
// move messages, the position posted is in screen coordinates.
void TranslateWheel(WinWindow target, const SDL_MouseWheelEvent &e) {
  std::lock_guard<std::mutex> lock(g_win.lock);
  // The precise value keeps the fractions of smooth wheels and touchpads, so half a notch gives
  // 60. The whole-number field is the fallback when the precise one is zero.
  float amount = e.preciseY != 0.0f ? e.preciseY : (float)e.y;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
    amount = -amount;
  }
  int32_t delta = (int32_t)lroundf(amount * (float)WHEEL_DELTA);
  WinWindowRec *source = WinFind(target);
  if (!delta || !source) {
    return;
  }
  // The wheel turns for the window with the keyboard.
  WinWindow to = g_win.focus ? g_win.focus : g_win.capture ? g_win.capture : target;
  WinWindowRec *rec = WinFind(to);
  if (!rec) {
    return;
  }
  // The delta travels as a signed 16-bit number in the high word of wParam, so it is held to that
  // range first. One notch back, -120, is stored as 0xFF88.
  delta = std::max(-32768, std::min(delta, 32767));
  // The position is worked out from the window the event came from, even though the message may go
  // to another one with the focus.
  WinPoint point = MousePointLocked(source, e.mouseX, e.mouseY);
  PostInputLocked(rec, WM_MOUSEWHEEL,
                  (WinMouseFlags(g_win.keys) & 0xFFFF) | ((WinWParam)(uint16_t)delta << 16),
                  WinMakeLParam((uint32_t)point.x, (uint32_t)point.y));
}

// Brings the window record up to date under the lock, and notes in size and move what has to be
// announced once the lock is released.
void TranslateWindow(WinWindow target, const SDL_WindowEvent &e) {
  bool size = false, move = false;
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    WinWindowRec *rec = WinFind(target);
    if (!rec) {
      return;
    }
    switch (e.event) {
      case SDL_WINDOWEVENT_EXPOSED:
        rec->needsPaint = true;
        break;
      case SDL_WINDOWEVENT_MOVED:
        // The record may already hold this position, for instance when WinSdlPlace has just sent
        // it to SDL. Comparing first keeps such an echo from being announced as a new move. Sizes
        // below are treated the same way.
        if (e.data1 != rec->x || e.data2 != rec->y) {
          rec->x = e.data1;
          rec->y = e.data2;
          move = true;
        }
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (e.data1 != rec->width || e.data2 != rec->height) {
          rec->width = e.data1;
          rec->height = e.data2;
          size = true;
        }
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        size = !rec->iconic;
        rec->iconic = true;
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
        // The normal rectangle is saved on the first change to maximized and not on a repeat,
        // which would overwrite it with the maximized one.
        if (!rec->maximized) {
          rec->normal = WinRect{rec->x, rec->y, rec->x + rec->width, rec->y + rec->height};
        }
        size = !rec->maximized || rec->iconic;
        rec->maximized = true;
        rec->iconic = false;
        break;
      case SDL_WINDOWEVENT_RESTORED:
        size = rec->iconic || rec->maximized;
        rec->iconic = false;
        rec->maximized = false;
        break;
      case SDL_WINDOWEVENT_ENTER:
        g_win.mouseOver = target;
        break;
      case SDL_WINDOWEVENT_LEAVE:
        if (g_win.mouseOver == target) {
          g_win.mouseOver = 0;
        }
        // Leave tracking works once per request: the flag is cleared as WM_MOUSELEAVE is posted,
        // and further leave events stay silent until it is set again.
        if (rec->trackLeave) {
          rec->trackLeave = false;
          PostInputLocked(rec, WM_MOUSELEAVE, 0, 0);
        }
        break;
      case SDL_WINDOWEVENT_CLOSE:
        // The close button destroys nothing here. It becomes a SC_CLOSE command in the queue, so
        // the window decides when it handles the message.
        PostInputLocked(rec, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      default:
        break;
    }
  }
  // From here on the lock is released. It is a plain std::mutex, which the same thread must not
  // take twice, so these calls are kept out of the block above.
  if (size) {
    WinSendSize(target);
  }
  if (move) {
    WinSendMove(target);
  }
  // When focus passes between two of our windows, the loss may be handled after the gain. The
  // foreground check then keeps the late loss from deactivating the window that has just become
  // active.
  if (e.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
    WinActivate(target);
  } else if (e.event == SDL_WINDOWEVENT_FOCUS_LOST && WinGetForegroundWindow() == target) {
    WinActivate(0);
  }
}

// Must be called without the lock, as the handlers take it themselves. Sends one SDL event to the
// handler for its type and ignores the other types.
void Translate(WinWindow target, const SDL_Event &e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(target, e.key);
      break;
    case SDL_TEXTINPUT:
      // The input method gets the text first; it becomes WM_CHAR messages only if WinImeText
      // returns false.
      if (!WinImeText(target, e.text.text)) {
        TranslateText(target, e.text.text);
      }
      break;
    case SDL_TEXTEDITING:
      WinImeEditing(target, e.edit.text, e.edit.start, e.edit.length);
      break;
    case SDL_TEXTEDITING_EXT:
      WinImeEditing(target, e.editExt.text, e.editExt.start, e.editExt.length);
      SDL_free(e.editExt.text);  // ours to free once read
      break;
    case SDL_MOUSEMOTION:
      TranslateMotion(target, e.motion);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      TranslateButton(target, e.button);
      break;
    case SDL_MOUSEWHEEL:
      TranslateWheel(target, e.wheel);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindow(target, e.window);
      break;
    default:
      break;
  }
}

// Lock held. The window an SDL event is for, 0 when none of ours.
WinWindowRec *EventWindowLocked(const SDL_Event &e) {
  uint32_t id;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      id = e.key.windowID;
      break;
    case SDL_TEXTINPUT:
      id = e.text.windowID;
      break;
    case SDL_TEXTEDITING:
      id = e.edit.windowID;
      break;
    case SDL_TEXTEDITING_EXT:
      id = e.editExt.windowID;
      break;
    case SDL_MOUSEMOTION:
      id = e.motion.windowID;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      id = e.button.windowID;
      break;
    case SDL_MOUSEWHEEL:
      id = e.wheel.windowID;
      break;
    case SDL_WINDOWEVENT:
      id = e.window.windowID;
      break;
    default:
      return nullptr;
  }
  for (auto &entry : g_win.windows) {
    // A record without an SDL window has sdlId 0, and so has an event that belongs to no window.
    // The test for a nonzero id keeps those two from matching.
    if (id && entry.second->sdlId == id) {
      return entry.second.get();
    }
  }
  return nullptr;
}

const char16_t *ButtonLabel(int32_t id) {
  switch (id) {
    case IDOK:
      return u"OK";
    case IDCANCEL:
      return u"Cancel";
    case IDABORT:
      return u"Abort";
    case IDRETRY:
      return u"Retry";
    case IDIGNORE:
      return u"Ignore";
    case IDYES:
      return u"Yes";
    case IDNO:
      return u"No";
    default:
      return u"";
  }
}

}  // namespace

// ---- Start and stop --------------------------------------------------------

bool WinSdlStart() {
  // Video stays up once started: closing and reopening the display in one
  // run may find the X server's connection gone and fall to another driver.
  static bool s_videoUp = false;
  if (!s_videoUp) {
    // Hints are set before video starts, since SDL reads this one during initialization. It leaves
    // SIGINT and SIGTERM to the program instead of turning them into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The click that brings a window to the front is also delivered as a button event instead of
    // being swallowed.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Compositions longer than a short event's 32 bytes come whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      fprintf(stderr, "display: %s\n", SDL_GetError());
      return false;
    }
    // The drivers without a screen only when asked for by name: a player
    // would get an invisible program.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!getenv("SDL_VIDEODRIVER") && driver &&
        (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"))) {
      fprintf(stderr, "display: no screen (only the %s driver)\n", driver);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    s_videoUp = true;
  }
  // With video kept up between runs, events of an earlier run may still be waiting; they are
  // dropped before this one begins.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_StartTextInput();
  // No key event has arrived yet to tell the state of the lock keys, so their toggle bits are
  // taken from the keyboard now.
  SDL_Keymod mod = SDL_GetModState();
  g_win.keys[VK_CAPITAL] = (mod & KMOD_CAPS) ? 1 : 0;
  g_win.keys[VK_NUMLOCK] = (mod & KMOD_NUM) ? 1 : 0;
  return true;
}

void WinSdlStop() {
  // The next start finds nothing of this run's windows.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Collects the events for the calling thread's queue under the lock, then translates them without
// it. SDL has a single event stream, so events found here for another queue's window are stored
// there and that queue is woken.
void WinSdlPump(WinQueue *queue) {
  std::vector<std::pair<WinWindow, SDL_Event>> mine;
  {
    std::lock_guard<std::mutex> lock(g_win.lock);
    // Events that other threads have already left for this queue go first, as they were polled
    // earlier. The swap also empties the queue's list.
    mine.swap(queue->events);
    SDL_Event e;
    while (g_win.display && SDL_PollEvent(&e)) {
      WinWindowRec *rec = EventWindowLocked(e);
      if (rec && rec->queue != queue) {
        rec->queue->events.emplace_back(rec->handle, e);
        rec->queue->wake.notify_all();
      } else if (rec || e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        // Keys for no window of ours still change the key state.
        mine.emplace_back(rec ? rec->handle : 0, e);
      } else if (e.type == SDL_TEXTEDITING_EXT) {
        // The extended text belongs to whoever receives the event. Translate frees it for events
        // that are delivered; for one that matches no window it has to happen here.
        SDL_free(e.editExt.text);
      }
    }
  }
  for (auto &entry : mine) {
    Translate(entry.first, entry.second);
  }
}

// Feeds a made-up event through the same path as a real one. If the window belongs to another
// queue, the event is left there for that queue's next pump; otherwise it is translated at once. A
// window of 0 is accepted, but an unknown handle drops the event.
void WinSdlInjectEvent(WinWindow window, const SDL_Event *event) {
  {
    auto lock = WinLock();
    WinWindowRec *rec = WinFind(window);
    if (!rec && window) {
      return;
    }
    if (rec && rec->queue != WinCurrentQueue()) {
      rec->queue->events.emplace_back(window, *event);
      rec->queue->wake.notify_all();
      return;
    }
  }
  Translate(window, *event);
}

// The event carries no SDL window id, because the target is passed alongside it. The modifier bits
// matter too: TranslateKey sets the Caps Lock and Num Lock toggles from them.
void WinSdlInjectKey(WinWindow window, int scancode, bool down, uint16_t mod, bool repeat) {
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = (SDL_Scancode)scancode;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  WinSdlInjectEvent(window, &e);
}

void WinSdlInjectButton(WinWindow window, uint8_t button, bool down, int32_t x, int32_t y,
                        uint8_t clicks) {
  SDL_Event e = {};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.clicks = clicks;
  WinSdlInjectEvent(window, &e);
}

// The position is relative to the window and counts in normal mode; the deltas count in relative
// mode. See TranslateMotion.
void WinSdlInjectMotion(WinWindow window, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  WinSdlInjectEvent(window, &e);
}

void WinSdlInjectWindowEvent(WinWindow window, uint8_t event, int32_t data1, int32_t data2) {
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  e.window.data1 = data1;
  e.window.data2 = data2;
  WinSdlInjectEvent(window, &e);
}

// Null for an unknown handle, and also for a window that has no SDL window, such as one not shown
// yet.
SDL_Window *WinSdlGetWindow(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  return rec ? rec->sdl : nullptr;
}

// Returns an SDL window that can carry an OpenGL context, or null if none could be made. A window
// made without the flag is replaced, so SDL_Window pointers fetched earlier must not be used after
// this call.
SDL_Window *WinSdlUseOpenGl(WinWindow window) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return nullptr;
  }
  rec->opengl = true;
  // The flag picks the window's visual, which is fixed when it is made.
  if (rec->sdl && !(SDL_GetWindowFlags(rec->sdl) & SDL_WINDOW_OPENGL)) {
    WinSdlDestroy(rec);
  }
  // A context may be made for a window not shown yet (a device is made
  // before its window appears): the SDL window is made now, hidden.
  if (!rec->sdl) {
    WinSdlMake(rec, rec->visible);
  }
  return rec->sdl;
}

// ---- SDL windows -----------------------------------------------------------

void WinSdlShow(WinWindowRec *rec, bool show) {
  if (!g_win.display) {
    return;
  }
  if (!show) {
    if (rec->sdl) {
      SDL_HideWindow(rec->sdl);
    }
    return;
  }
  if (rec->sdl) {
    SDL_ShowWindow(rec->sdl);
    return;
  }
  WinSdlMake(rec, true);
}

// Builds the SDL window from the record's style, title, place and size. The callers here make sure
// rec->sdl is null first; an existing window would be overwritten and lost.
void WinSdlMake(WinWindowRec *rec, bool shown) {
  if (!g_win.display) {
    return;
  }
  uint32_t flags = shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  // WS_CAPTION consists of two bits, and a window with just one of them has a border but no title
  // bar. Hence the comparison with the whole mask rather than a test for nonzero.
  if ((rec->style & WS_CAPTION) != WS_CAPTION) {
    flags |= SDL_WINDOW_BORDERLESS;
  }
  if (rec->style & WS_THICKFRAME) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  if (rec->opengl) {
    flags |= SDL_WINDOW_OPENGL;
  }
  int x = rec->placeBySystem ? (int)SDL_WINDOWPOS_UNDEFINED : rec->x;
  int y = rec->placeBySystem ? (int)SDL_WINDOWPOS_UNDEFINED : rec->y;
  // A record may have a width or height of 0, which SDL does not take as a window size, so SDL
  // gets at least 1 by 1 while the record keeps its own numbers.
  rec->sdl = SDL_CreateWindow(WinToUtf8(rec->title.c_str()).c_str(), x, y,
                              std::max(1, rec->width), std::max(1, rec->height), flags);
  if (!rec->sdl) {
    fprintf(stderr, "display: %s\n", SDL_GetError());
    return;  // the window goes on in memory only
  }
  rec->sdlId = SDL_GetWindowID(rec->sdl);
  WinSdlSetXClass(rec->sdl, rec->className.c_str());
  // Where the system chose the place, the record learns it from SDL, because mouse points are
  // computed from rec->x and rec->y.
  if (rec->placeBySystem) {
    SDL_GetWindowPosition(rec->sdl, &rec->x, &rec->y);
  }
  if (rec->topmost) {
    SDL_SetWindowAlwaysOnTop(rec->sdl, SDL_TRUE);
  }
}

// Removes the SDL window but not the record, which can get a new one later. The id is cleared as
// well, so events still waiting for the old window no longer match this record.
void WinSdlDestroy(WinWindowRec *rec) {
  if (rec->sdl) {
    SDL_DestroyWindow(rec->sdl);
    rec->sdl = nullptr;
    rec->sdlId = 0;
  }
}

void WinSdlPlace(WinWindowRec *rec) {
  if (rec->sdl) {
    SDL_SetWindowPosition(rec->sdl, rec->x, rec->y);
    SDL_SetWindowSize(rec->sdl, std::max(1, rec->width), std::max(1, rec->height));
  }
}

void WinSdlSetTitle(WinWindowRec *rec) {
  if (rec->sdl) {
    SDL_SetWindowTitle(rec->sdl, WinToUtf8(rec->title.c_str()).c_str());
  }
}

void WinSdlSetStyle(WinWindowRec *rec) {
  if (rec->sdl) {
    SDL_SetWindowBordered(rec->sdl, (rec->style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(rec->sdl, (rec->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
  }
}

// While this is on, SDL keeps reporting the mouse outside the window, which lets a drag continue
// past its edge.
void WinSdlCapture(bool on) {
  if (g_win.display) {
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
  }
}

// ---- Pixels ----------------------------------------------------------------

bool WinPresent(WinWindow window, const uint32_t *pixels, int32_t width, int32_t height,
                int32_t pitch) {
  ASSERT(width >= 0 && height >= 0);
  ASSERT(!width || !height || (pixels && pitch >= width * 4));
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec) {
    return false;
  }
  rec->presented.resize((size_t)width * (size_t)height);
  // The pitch is in bytes and may include padding, which the copy leaves out. At width 100 and
  // pitch 512, 400 bytes of each row are copied and 112 skipped.
  for (int32_t row = 0; row < height; ++row) {
    memcpy(rec->presented.data() + (size_t)row * (size_t)width,
           (const uint8_t *)pixels + (size_t)row * (size_t)pitch, (size_t)width * 4);
  }
  rec->presentedWidth = width;
  rec->presentedHeight = height;
  if (!rec->sdl || !rec->visible || !width || !height) {
    return true;
  }
  // The window surface is fetched anew for each picture, since SDL invalidates it when the window
  // is resized.
  SDL_Surface *target = SDL_GetWindowSurface(rec->sdl);
  // This surface borrows the memory of rec->presented, so freeing it below leaves the kept copy
  // alone.
  SDL_Surface *source = SDL_CreateRGBSurfaceWithFormatFrom(
      rec->presented.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
  bool ok = target && source;
  if (ok) {
    // A surface with an alpha channel blends by default. Blending is turned off so the pixels
    // replace what was there, whatever their alpha.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    ok = SDL_BlitSurface(source, nullptr, target, nullptr) == 0 &&
         SDL_UpdateWindowSurface(rec->sdl) == 0;
  }
  if (source) {
    SDL_FreeSurface(source);
  }
  if (!ok) {
    fprintf(stderr, "display: %s\n", SDL_GetError());
  }
  return ok;
}

// The pointer leads into the record's own storage, not to a copy, so it holds until the next
// WinPresent for that window or the end of the record. With nothing presented the result is null
// and both sizes are 0.
const uint32_t *WinGetPresented(WinWindow window, int32_t *width, int32_t *height) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(window);
  if (!rec || rec->presented.empty()) {
    *width = *height = 0;
    return nullptr;
  }
  *width = rec->presentedWidth;
  *height = rec->presentedHeight;
  return rec->presented.data();
}

// ---- Cursor ----------------------------------------------------------------

WinCursor WinArrowLocked() {
  if (!g_win.arrow) {
    g_win.arrow = new WinCursorRec;
    if (g_win.display) {
      g_win.arrow->sdl = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    }
  }
  return g_win.arrow;
}

WinCursor WinCreateCursor(const uint32_t *pixels, int32_t width, int32_t height, int32_t hotX,
                          int32_t hotY) {
  ASSERT(pixels && width > 0 && height > 0);
  auto lock = WinLock();
  WinCursorRec *cursor = new WinCursorRec;
  cursor->pixels.assign(pixels, pixels + (size_t)width * (size_t)height);
  cursor->width = width;
  cursor->height = height;
  cursor->hotX = hotX;
  cursor->hotY = hotY;
  if (g_win.display) {
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(
        cursor->pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
      // SDL takes its own copy of the image, so the surface can go right away. If SDL fails, the
      // cursor is still returned, with no SDL shape.
      cursor->sdl = SDL_CreateColorCursor(surface, hotX, hotY);
      SDL_FreeSurface(surface);
    }
  }
  return cursor;
}

WinCursor WinGetArrowCursor() {
  auto lock = WinLock();
  return WinArrowLocked();
}

// Returns the previous cursor so the caller can put it back. Null is allowed and hides the
// pointer.
WinCursor WinSetCursor(WinCursor cursor) {
  auto lock = WinLock();
  WinCursor old = g_win.current;
  g_win.current = cursor;
  ApplyCursorLocked();
  return old;
}

WinCursor WinGetCursor() {
  auto lock = WinLock();
  return g_win.current;
}

void WinDestroyCursor(WinCursor cursor) {
  if (!cursor) {
    return;
  }
  auto lock = WinLock();
  ASSERT(cursor != g_win.arrow);
  // A cursor in use is first taken out of use, which hides the pointer, so that g_win.current does
  // not point to freed memory.
  if (g_win.current == cursor) {
    g_win.current = nullptr;
    ApplyCursorLocked();
  }
  if (cursor->sdl) {
    SDL_FreeCursor(cursor->sdl);
  }
  delete cursor;
}

int32_t WinShowCursor(bool show) {
  auto lock = WinLock();
  g_win.showCount += show ? 1 : -1;
  ApplyCursorLocked();
  return g_win.showCount;
}

bool WinGetCursorPos(WinPoint *point) {
  auto lock = WinLock();
  // The system's position is asked for in normal mode. In relative mode, or without a display, the
  // stored position that the motion events keep up is the answer.
  if (g_win.display && !g_win.relative) {
    int x, y;
    SDL_GetGlobalMouseState(&x, &y);
    g_win.cursor = WinPoint{x, y};
  }
  *point = g_win.cursor;
  return true;
}

// The point is first held inside the clip rectangle. In relative mode it is just stored, and the
// real pointer goes there when that mode ends.
bool WinSetCursorPos(int32_t x, int32_t y) {
  auto lock = WinLock();
  WinPoint point = {x, y};
  ClampToClipLocked(&point);
  g_win.cursor = point;
  if (g_win.display && !g_win.relative) {
    SDL_WarpMouseGlobal(point.x, point.y);
  }
  return true;
}

// Null removes the clip. A rectangle is copied, the stored position is moved inside it, and
// ApplyClipLocked passes it on to SDL for the active window.
bool WinClipCursor(const WinRect *rect) {
  auto lock = WinLock();
  g_win.clipOn = rect != nullptr;
  if (rect) {
    g_win.clip = *rect;
    ClampToClipLocked(&g_win.cursor);
  }
  ApplyClipLocked();
  return true;
}

bool WinSetRelativeMouse(bool on) {
  auto lock = WinLock();
  if (g_win.relative == on) {
    return true;
  }
  if (g_win.display) {
    // If SDL refuses, the function returns before g_win.relative changes, so the flag keeps
    // matching the real mode.
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0) {
      return false;
    }
    if (!on) {
      // During relative mode the position was tracked in g_win.cursor alone. The real pointer is
      // put there so that the two agree again.
      SDL_WarpMouseGlobal(g_win.cursor.x, g_win.cursor.y);
    }
  }
  g_win.relative = on;
  return true;
}

// ---- Clipboard -------------------------------------------------------------

static std::atomic<const WinClipboardHooks *> s_clipboardHooks;

// Returns the hooks set before, so they can be restored. The pointer is kept, not the structure,
// so the hooks must live as long as they are set; null brings back the normal clipboard.
const WinClipboardHooks *WinClipboardSetHooks(const WinClipboardHooks *hooks) {
  return s_clipboardHooks.exchange(hooks);
}

// Copies at most chars - 1 units, ends them with a zero and returns the count without it. With
// room for 4 and a text of 10 units, 3 are copied and 3 is returned. An empty clipboard gives 0
// and an empty string.
uint32_t WinClipboardGetText(char16_t *dst, uint32_t chars) {
  ASSERT(dst && chars);
  if (const WinClipboardHooks *hooks = s_clipboardHooks)
    return hooks->getText(dst, chars);
  std::u16string text;
  {
    auto lock = WinLock();
    if (!g_win.display) {
      text = g_win.clipboard;
    } else if (SDL_HasClipboardText()) {
      char *utf8 = SDL_GetClipboardText();
      text = WinFromUtf8(utf8);
      SDL_free(utf8);
    }
  }
  uint32_t count = (uint32_t)std::min<size_t>(text.size(), chars - 1);
  memcpy(dst, text.data(), count * sizeof(char16_t));
  dst[count] = 0;
  return count;
}

// The text goes to the system clipboard when there is a display and to g_win.clipboard otherwise,
// the same choice WinClipboardGetText makes when reading.
bool WinClipboardSetText(const char16_t *text) {
  ASSERT(text);
  if (const WinClipboardHooks *hooks = s_clipboardHooks)
    return hooks->setText(text);
  auto lock = WinLock();
  if (g_win.display) {
    return SDL_SetClipboardText(WinToUtf8(text).c_str()) == 0;
  }
  g_win.clipboard = text;
  return true;
}

// ---- Message box -----------------------------------------------------------

int32_t WinMessageBox(WinWindow owner, const char16_t *text, const char16_t *caption,
                      uint32_t type) {
  static const int32_t BUTTONS[][3] = {
      {IDOK},           {IDOK, IDCANCEL},          {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO},      {IDRETRY, IDCANCEL},
  };
  // The rows of BUTTONS are padded with zeros to three entries, so the real number of buttons
  // comes from here. Both tables must stay in the same order.
  static const uint32_t COUNTS[] = {1, 2, 3, 3, 2, 2};
  uint32_t set = type & 0xF;
  if (set >= 6) {
    set = 0;
  }
  uint32_t count = COUNTS[set];
  uint32_t defaultIndex = (type >> 8) & 0xF;
  if (defaultIndex >= count) {
    defaultIndex = 0;
  }
  // Escape chooses Cancel where there is one, OK when it is alone.
  int32_t escapeId = set == 0 ? IDOK : 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (BUTTONS[set][i] == IDCANCEL) {
      escapeId = IDCANCEL;
    }
  }
  std::string title = WinToUtf8(caption ? caption : u"");
  std::string message = WinToUtf8(text ? text : u"");
  bool display;
  SDL_Window *parent = nullptr;
  {
    auto lock = WinLock();
    display = g_win.display;
    WinWindowRec *rec = WinFind(owner);
    parent = rec ? rec->sdl : nullptr;
    g_win.lastBox.text = text ? text : u"";
    g_win.lastBox.caption = caption ? caption : u"";
    g_win.lastBox.type = type;
    g_win.lastBox.count++;
  }
  if (display) {
    SDL_MessageBoxButtonData buttons[3];
    // The button entries point into these strings, so they have to live until SDL_ShowMessageBox
    // returns.
    std::string labels[3];
    for (uint32_t i = 0; i < count; ++i) {
      int32_t id = BUTTONS[set][i];
      labels[i] = WinToUtf8(ButtonLabel(id));
      buttons[i].flags = (i == defaultIndex ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0) |
                         (id == escapeId ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0);
      buttons[i].buttonid = id;
      buttons[i].text = labels[i].c_str();
    }
    uint32_t icon = type & 0xF0;
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT |
                 (icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                  : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                           : SDL_MESSAGEBOX_INFORMATION);
    data.window = parent;
    data.title = title.c_str();
    data.message = message.c_str();
    data.numbuttons = (int)count;
    data.buttons = buttons;
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) == 0) {
      // The ids are positive, so anything else means the box was closed without a button. That
      // counts as Escape, or as the default button in a set that has no Escape choice.
      if (chosen > 0) {
        return chosen;
      }
      return escapeId ? escapeId : BUTTONS[set][defaultIndex];  // closed
    }
  }
  // Reached without a display or when SDL cannot show the box. The text goes to stderr and the
  // default button is returned as the answer, so the program does not wait for a user.
  fprintf(stderr, "message box: %s: %s\n", title.c_str(), message.c_str());
  return BUTTONS[set][defaultIndex];
}
