// Windows, window procedures, the message queue and pump, keyboard and mouse
// state, cursor, clipboard and message boxes, as the program's window code
// expects them, on SDL2 or, headless, in memory only.
//
// Every window belongs to the thread that created it; its messages are
// queued for that thread and its procedure runs only there. Message numbers,
// key codes and the packing of the message words are those of the desktop
// interface the program was written for.
#pragma once

#include <cstdint>

typedef uint32_t WinWindow;  // 0 is no window; handles are never reused
typedef uintptr_t WinWParam;
typedef intptr_t WinLParam;
typedef intptr_t WinResult;
typedef WinResult (*WinProc)(WinWindow window, uint32_t message, WinWParam wParam,
                             WinLParam lParam);

struct WinPoint {
  int32_t x, y;
};

struct WinRect {
  int32_t left, top, right, bottom;
};

struct WinMessage {
  WinWindow window;
  uint32_t message;
  WinWParam wParam;
  WinLParam lParam;
};

// The lParam of WM_CREATE points at this.
struct WinCreateInfo {
  void *param;
  const char16_t *className;
  const char16_t *title;
  uint32_t style;
  int32_t x, y, width, height;
};

struct WinClass {
  const char16_t *name;
  WinProc proc;
  uint32_t style;  // CS_ flags
};

// ---- Start-up --------------------------------------------------------------

enum WinMode : uint32_t {
  WIN_MODE_AUTO,      // headless when YV_HEADLESS is set (not "0"), else the display
  WIN_MODE_HEADLESS,  // windows only in memory; input comes from injection
  WIN_MODE_DISPLAY,   // real windows through SDL2
};

// Any other call starts the layer in WIN_MODE_AUTO when this was not called.
// False when the display cannot be opened; windows cannot be created then.
bool WinInit(WinMode mode);
// Destroys every window (without messages) and drops every queue and state;
// the next call starts afresh (the display connection is kept for it).
void WinShutdown();
bool WinIsHeadless();
// True when the last start asked for the display and could not open it
// (no X or Wayland session): nothing can be shown. Kept after WinShutdown,
// so that the program can end with a failure code.
bool WinDisplayFailed();

// ---- Windows ---------------------------------------------------------------

// False when a class of that name (compared without case) exists.
bool WinRegisterClass(const WinClass *windowClass);
bool WinUnregisterClass(const char16_t *name);

// Sends WM_CREATE (a result of -1 refuses the window), WM_SIZE and WM_MOVE,
// then shows and activates the window when the style has WS_VISIBLE. The
// size is that of the client area (windows here have no frame).
// WIN_USE_DEFAULT as x or y lets the system place the window.
WinWindow WinCreateWindow(const char16_t *className, const char16_t *title, uint32_t style,
                          int32_t x, int32_t y, int32_t width, int32_t height, void *param);
// Sends WM_DESTROY and WM_NCDESTROY after giving up activation, focus and
// capture. Only the owning thread may destroy a window.
bool WinDestroyWindow(WinWindow window);
bool WinIsWindow(WinWindow window);
// SW_ command; returns whether the window was visible before.
bool WinShowWindow(WinWindow window, int32_t command);
bool WinIsVisible(WinWindow window);
bool WinIsIconic(WinWindow window);
// insertAfter: 0, WIN_INSERT_TOPMOST or WIN_INSERT_NOTOPMOST (with SWP_NOZORDER ignored).
bool WinSetWindowPos(WinWindow window, WinWindow insertAfter, int32_t x, int32_t y,
                     int32_t width, int32_t height, uint32_t flags);
bool WinMoveWindow(WinWindow window, int32_t x, int32_t y, int32_t width, int32_t height,
                   bool repaint);
bool WinGetWindowRect(WinWindow window, WinRect *rect);  // screen coordinates
bool WinGetClientRect(WinWindow window, WinRect *rect);  // left and top are 0
bool WinClientToScreen(WinWindow window, WinPoint *point);
bool WinScreenToClient(WinWindow window, WinPoint *point);
bool WinSetWindowText(WinWindow window, const char16_t *text);
// Copies at most chars - 1 units and a terminator; returns the units copied.
uint32_t WinGetWindowText(WinWindow window, char16_t *dst, uint32_t chars);
uint32_t WinGetStyle(WinWindow window);
uint32_t WinSetStyle(WinWindow window, uint32_t style);  // returns the previous style
intptr_t WinGetUserData(WinWindow window);
intptr_t WinSetUserData(WinWindow window, intptr_t value);  // returns the previous value

// Keyboard focus and activation are process-wide. Setting the focus on a
// window that is not active activates it first.
WinWindow WinSetFocus(WinWindow window);  // returns the previous focus
WinWindow WinGetFocus();
bool WinSetForegroundWindow(WinWindow window);
WinWindow WinGetForegroundWindow();

// WM_PAINT is generated while a visible window is invalid; validating it
// (or the default procedure's WM_PAINT) ends that.
void WinInvalidate(WinWindow window);
void WinValidate(WinWindow window);

// WM_TIMER (wParam = id) once the period has passed and nothing else waits.
bool WinSetTimer(WinWindow window, uintptr_t id, uint32_t periodMs);
bool WinKillTimer(WinWindow window, uintptr_t id);

// WM_CLOSE destroys, SC_CLOSE closes, SC_MINIMIZE / SC_MAXIMIZE / SC_RESTORE
// change the show state, Alt+F4 closes, WM_SYSCHAR becomes SC_KEYMENU with
// the character, WM_ACTIVATE focuses, WM_PAINT validates.
WinResult WinDefWindowProc(WinWindow window, uint32_t message, WinWParam wParam,
                           WinLParam lParam);

// ---- Messages --------------------------------------------------------------

// To a window's thread from any thread; window 0 posts to the calling thread.
bool WinPostMessage(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam);
// The calling thread's next retrieval past its posted messages is WM_QUIT.
void WinPostQuitMessage(int32_t exitCode);
// Order of retrieval: posted and input messages first in, first out; then
// WM_QUIT; then WM_PAINT; then due timers. filter 0 takes every window;
// first and last 0 take every message; WM_QUIT is taken whatever the range.
bool WinPeekMessage(WinMessage *msg, WinWindow filter, uint32_t first, uint32_t last,
                    uint32_t remove);
// Waits for a message; false when it is WM_QUIT.
bool WinGetMessage(WinMessage *msg, WinWindow filter, uint32_t first, uint32_t last);
// Key downs make the characters that have no text of their own: control
// characters as WM_CHAR and Alt combinations as WM_SYSCHAR, next in the
// queue. Printable text arrives as WM_CHAR straight from the keyboard.
// True for the four key messages.
bool WinTranslateMessage(const WinMessage *msg);
WinResult WinDispatchMessage(const WinMessage *msg);
// Calls the window procedure at once; the window must belong to this thread.
WinResult WinSendMessage(WinWindow window, uint32_t message, WinWParam wParam,
                         WinLParam lParam);

// ---- Keyboard --------------------------------------------------------------

// 0x8000 while down, bit 0 flipping with each press (for Caps Lock and Num
// Lock the keyboard's own lock state): as of the last message this thread
// took from its queue.
int16_t WinGetKeyState(uint32_t virtualKey);
// 0x8000 while the key is down now.
int16_t WinGetAsyncKeyState(uint32_t virtualKey);
// Scan code (without the extended prefix) to virtual key and back, US layout;
// 0 when there is none. Shift, Ctrl and Alt scan codes give VK_SHIFT,
// VK_CONTROL and VK_MENU; the keypad's give the keys it has without Num Lock.
uint32_t WinScanToVirtualKey(uint32_t scanCode);
uint32_t WinVirtualKeyToScan(uint32_t virtualKey);
// The character the active layout prints on the key with that scan code
// (letters upper case); 0 when none.
char16_t WinScanToChar(uint32_t scanCode);

// ---- Mouse and cursor ------------------------------------------------------

// Sends WM_CAPTURECHANGED (lParam = the new window) to the window that loses
// the capture. Returns the previous capture window.
WinWindow WinSetCapture(WinWindow window);
bool WinReleaseCapture();
WinWindow WinGetCapture();
// One WM_MOUSELEAVE when the mouse leaves the window, at once when it is not
// over it now.
bool WinTrackMouseLeave(WinWindow window);
bool WinGetCursorPos(WinPoint *point);  // screen coordinates
bool WinSetCursorPos(int32_t x, int32_t y);
bool WinClipCursor(const WinRect *rect);  // null frees the cursor
// Show counter: the cursor shows while it is 0 or more. Returns the new count.
int32_t WinShowCursor(bool show);
// Relative mode: the pointer is hidden and held, motion moves the cursor
// position freely (WM_MOUSEMOVE and WinGetCursorPos follow it) and
// WinSetCursorPos only sets that position.
bool WinSetRelativeMouse(bool on);

typedef struct WinCursorRec *WinCursor;
// From 32-bit pixels, top-down, blue, green, red, alpha in memory order.
WinCursor WinCreateCursor(const uint32_t *pixels, int32_t width, int32_t height, int32_t hotX,
                          int32_t hotY);
WinCursor WinGetArrowCursor();
WinCursor WinSetCursor(WinCursor cursor);  // null shows no cursor; returns the previous one
WinCursor WinGetCursor();
void WinDestroyCursor(WinCursor cursor);  // not the arrow

// ---- Screen and pixels -----------------------------------------------------

void WinGetScreenSize(int32_t *width, int32_t *height);
void WinGetWorkArea(WinRect *rect);
// The display nearest the window (0 when it has no display window or there
// is no display): its index, bounds and work area in screen coordinates.
uint32_t WinGetMonitorInfo(WinWindow window, WinRect *bounds, WinRect *workArea);

// Shows 32-bit pixels (top-down, blue, green, red, alpha in memory order,
// pitch in bytes) at the client area's top-left and keeps a copy.
bool WinPresent(WinWindow window, const uint32_t *pixels, int32_t width, int32_t height,
                int32_t pitch);
// The last presented pixels (pitch width * 4) until the next present or the
// window's end; null when nothing was presented.
const uint32_t *WinGetPresented(WinWindow window, int32_t *width, int32_t *height);

// ---- Message box and clipboard ---------------------------------------------

// MB_ buttons, icon and default button; returns the ID of the button chosen.
// Headless (or without a display) it is logged and the default button is
// the answer.
int32_t WinMessageBox(WinWindow owner, const char16_t *text, const char16_t *caption,
                      uint32_t type);

// Copies at most chars - 1 units of the clipboard's text and a terminator
// (chars must not be 0); returns the units copied, 0 when there is no text.
uint32_t WinClipboardGetText(char16_t *dst, uint32_t chars);
bool WinClipboardSetText(const char16_t *text);
// A clipboard of the caller's own in place of the system's, with the same
// contracts (tests that keep every use); null puts the system's back.
struct WinClipboardHooks {
  uint32_t (*getText)(char16_t *dst, uint32_t chars);
  bool (*setText)(const char16_t *text);
};
// Returns the previous one.
const WinClipboardHooks *WinClipboardSetHooks(const WinClipboardHooks *hooks);

// Opens an http or https address in the user's browser (xdg-open, started
// with an argument vector: the address never meets a shell). False for any
// other address or when the opener cannot be started. Installed at
// start-up as the base library's URL opener.
bool WinOpenUrl(const char *url);

// Brings another program's top-level window to the front on the X display:
// one whose X class begins with classPrefix and whose title is title, not
// owned by this process. False when there is none or no X display.
bool WinActivateOtherWindow(const char16_t *classPrefix, const char16_t *title);

// ---- Message words ---------------------------------------------------------

inline uint32_t WinLoWord(uintptr_t value) {
  return (uint32_t)(value & 0xFFFF);
}
inline uint32_t WinHiWord(uintptr_t value) {
  return (uint32_t)((value >> 16) & 0xFFFF);
}
inline WinLParam WinMakeLParam(uint32_t low, uint32_t high) {
  return (WinLParam)(uint32_t)((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
// Signed coordinates of mouse messages and signed wheel distance.
inline int32_t WinGetX(WinLParam lParam) {
  return (int16_t)(uint16_t)(lParam & 0xFFFF);
}
inline int32_t WinGetY(WinLParam lParam) {
  return (int16_t)(uint16_t)((lParam >> 16) & 0xFFFF);
}
inline int32_t WinGetWheelDelta(WinWParam wParam) {
  return (int16_t)(uint16_t)((wParam >> 16) & 0xFFFF);
}

// ---- Constants -------------------------------------------------------------

constexpr int32_t WIN_USE_DEFAULT = (int32_t)0x80000000;
constexpr WinWindow WIN_INSERT_TOPMOST = 0xFFFFFFFF;
constexpr WinWindow WIN_INSERT_NOTOPMOST = 0xFFFFFFFE;

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_XBUTTONDOWN = 0x020B;
constexpr uint32_t WM_XBUTTONUP = 0x020C;
constexpr uint32_t WM_XBUTTONDBLCLK = 0x020D;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// Key message lParam: repeat count in bits 0-15, scan code in bits 16-23.
constexpr uint32_t WIN_KEY_EXTENDED = 1u << 24;
constexpr uint32_t WIN_KEY_ALT = 1u << 29;       // Alt was down (system key messages)
constexpr uint32_t WIN_KEY_PREVIOUS = 1u << 30;  // the key was down before
constexpr uint32_t WIN_KEY_UP = 1u << 31;        // the key is being released

constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;
constexpr uint32_t PM_NOREMOVE = 0;
constexpr uint32_t PM_REMOVE = 1;
constexpr uint32_t CS_VREDRAW = 0x1;
constexpr uint32_t CS_HREDRAW = 0x2;
constexpr uint32_t CS_DBLCLKS = 0x8;

constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_RESTORE = 0xF120;

constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;

constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
constexpr int32_t SW_SHOWMINIMIZED = 2;
constexpr int32_t SW_SHOWMAXIMIZED = 3;
constexpr int32_t SW_MAXIMIZE = 3;
constexpr int32_t SW_SHOWNOACTIVATE = 4;
constexpr int32_t SW_SHOW = 5;
constexpr int32_t SW_MINIMIZE = 6;
constexpr int32_t SW_SHOWMINNOACTIVE = 7;
constexpr int32_t SW_SHOWNA = 8;
constexpr int32_t SW_RESTORE = 9;

constexpr uint32_t SWP_NOSIZE = 0x01;
constexpr uint32_t SWP_NOMOVE = 0x02;
constexpr uint32_t SWP_NOZORDER = 0x04;
constexpr uint32_t SWP_NOREDRAW = 0x08;
constexpr uint32_t SWP_NOACTIVATE = 0x10;
constexpr uint32_t SWP_FRAMECHANGED = 0x20;
constexpr uint32_t SWP_SHOWWINDOW = 0x40;
constexpr uint32_t SWP_HIDEWINDOW = 0x80;

// Mouse message wParam.
constexpr uint32_t MK_LBUTTON = 0x01;
constexpr uint32_t MK_RBUTTON = 0x02;
constexpr uint32_t MK_SHIFT = 0x04;
constexpr uint32_t MK_CONTROL = 0x08;
constexpr uint32_t MK_MBUTTON = 0x10;
constexpr uint32_t MK_XBUTTON1 = 0x20;
constexpr uint32_t MK_XBUTTON2 = 0x40;
constexpr uint32_t XBUTTON1 = 1;  // high word of the X button messages' wParam
constexpr uint32_t XBUTTON2 = 2;
constexpr uint32_t WHEEL_DELTA = 120;

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;

constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

constexpr uint32_t VK_LBUTTON = 0x01;
constexpr uint32_t VK_RBUTTON = 0x02;
constexpr uint32_t VK_MBUTTON = 0x04;
constexpr uint32_t VK_XBUTTON1 = 0x05;
constexpr uint32_t VK_XBUTTON2 = 0x06;
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_CLEAR = 0x0C;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_HANGUL = 0x15;
constexpr uint32_t VK_HANJA = 0x19;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_SNAPSHOT = 0x2C;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
// '0' to '9' and 'A' to 'Z' are their own codes.
constexpr uint32_t VK_LWIN = 0x5B;
constexpr uint32_t VK_RWIN = 0x5C;
constexpr uint32_t VK_APPS = 0x5D;
constexpr uint32_t VK_NUMPAD0 = 0x60;
constexpr uint32_t VK_MULTIPLY = 0x6A;
constexpr uint32_t VK_ADD = 0x6B;
constexpr uint32_t VK_SUBTRACT = 0x6D;
constexpr uint32_t VK_DECIMAL = 0x6E;
constexpr uint32_t VK_DIVIDE = 0x6F;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F4 = 0x73;
constexpr uint32_t VK_F10 = 0x79;
constexpr uint32_t VK_F12 = 0x7B;
constexpr uint32_t VK_F24 = 0x87;
constexpr uint32_t VK_NUMLOCK = 0x90;
constexpr uint32_t VK_SCROLL = 0x91;
constexpr uint32_t VK_LSHIFT = 0xA0;
constexpr uint32_t VK_RSHIFT = 0xA1;
constexpr uint32_t VK_LCONTROL = 0xA2;
constexpr uint32_t VK_RCONTROL = 0xA3;
constexpr uint32_t VK_LMENU = 0xA4;
constexpr uint32_t VK_RMENU = 0xA5;
constexpr uint32_t VK_OEM_1 = 0xBA;  // ;
constexpr uint32_t VK_OEM_PLUS = 0xBB;
constexpr uint32_t VK_OEM_COMMA = 0xBC;
constexpr uint32_t VK_OEM_MINUS = 0xBD;
constexpr uint32_t VK_OEM_PERIOD = 0xBE;
constexpr uint32_t VK_OEM_2 = 0xBF;  // /
constexpr uint32_t VK_OEM_3 = 0xC0;  // `
constexpr uint32_t VK_OEM_4 = 0xDB;  // [
constexpr uint32_t VK_OEM_5 = 0xDC;  // backslash
constexpr uint32_t VK_OEM_6 = 0xDD;  // ]
constexpr uint32_t VK_OEM_7 = 0xDE;  // '
constexpr uint32_t VK_OEM_102 = 0xE2;
constexpr uint32_t VK_PROCESSKEY = 0xE5;
