// The device window: its class and procedure, its placement from the
// metrics of the device mode, the desktop mode and the hardware cursor.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ime/ime.h"
#include "base/os/osinput.h"
#include "base/rtl/utf.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdevice_internal.h"
#include "engine/gr/dx9/dxperfhud.h"
#include "engine/gr/grdev.h"

namespace {

constexpr char16_t CLASS_NAME[] = u"Quorlith_Dx_Window_Class";
constexpr uint32_t TITLE_UNITS = 256;
constexpr uint32_t CURSOR_SIZE = 32;
// Client width and height of a hidden device whose metrics give none.
constexpr uint32_t DEFAULT_SIZE = 256;
constexpr uint32_t HTCLIENT = 1;
// Bit of the adapter's compatFlags that keeps WM_SETCURSOR from the default procedure.
constexpr uint32_t COMPAT_HANDLES_SETCURSOR = 0x2;

// Changed only through IDxWindowCountAdd; creating a window here does not count it.
int32_t s_liveWindows;
// The window whose input method the back end set up; one at a time.
WinWindow s_imeWindow;
// Shown over the window while no hardware cursor is set: the game draws
// its own.
WinCursor s_blankCursor;

// Null until WM_CREATE has stored the context. Windows sends some messages before that one, hence
// the null checks in HandleMessage.
IDxContext *ContextOf(WinWindow window) {
  return (IDxContext *)WinGetUserData(window);
}

bool IsWindowed(IDxContext *context) {
  return context->devMode == IDX_DEV_MODE_WINDOWED;
}

// Changes the core's mode only. devMode and the window stay as they are until an IDxDeviceUpdate
// follows.
void SetMode(IDxContext *context, uint32_t mode) {
  if (IDxCore()->deviceSetMode)
    IDxCore()->deviceSetMode(context->deviceIndex, mode, 0);
}

// Needs right >= left; a reversed rectangle would wrap to a huge unsigned width.
uint32_t Width(const WinRect &rect) {
  return (uint32_t)(rect.right - rect.left);
}

uint32_t Height(const WinRect &rect) {
  return (uint32_t)(rect.bottom - rect.top);
}

// The client rectangle starts at 0, 0, so its right and bottom are its size. An 800 x 600 client
// whose corner is at 108, 131 on screen gives 108, 131, 908, 731.
WinRect ClientOnScreen(WinWindow window) {
  WinRect client = {};
  WinGetClientRect(window, &client);
  WinPoint origin = {0, 0};
  WinClientToScreen(window, &origin);
  return WinRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

// Alt+Enter and the maximize box switch between full screen and windowed
// mode. A full-screen mode the display refuses at the chosen refresh rate
// is tried once more at the adapter's default rate; failing that, the
// previous mode comes back.
void SwitchMode(IDxContext *context, uint32_t mode) {
  // Taken before the update, which may change devMode.
  uint32_t previous = context->devMode;
  SetMode(context, mode);
  if (IDxDeviceUpdate(context, IDX_UPDATE_ALL))
    return;
  if (previous == IDX_DEV_MODE_WINDOWED && mode == IDX_DEV_MODE_FULLSCREEN) {
    const DdiCoreCallbacks *core = IDxCore();
    uint32_t refresh = 0;
    bool defined = false;
    if (core->deviceGetMetric) {
      // The refresh rate of mode 0 is read while the core is in mode 0.
      defined = core->deviceGetMetric(context->deviceIndex, GR_METRIC_REFRESH_RATE, &refresh);
    }
    // Rate 0 asks for the default. If the second try succeeds it stays in the metrics; if not, the
    // old rate is put back, but only when there was one.
    IDxMetricSet(context, IDX_DEV_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0, false);
    if (IDxDeviceUpdate(context, IDX_UPDATE_ALL))
      return;
    if (defined)
      IDxMetricSet(context, IDX_DEV_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh, false);
  }
  // A failed switch to windowed mode comes straight here, since only full screen has a second rate
  // to try.
  SetMode(context, previous);
  IDxDeviceUpdate(context, IDX_UPDATE_ALL);
}

// Returns true when the message is handled here and must not reach the
// default procedure.
bool HandleMessage(IDxContext *context, WinWindow window, uint32_t message, WinWParam wParam,
                   WinLParam lParam, WinResult *result) {
  switch (message) {
    case WM_CREATE: {
      const WinCreateInfo *info = (const WinCreateInfo *)lParam;
      // The context argument is still null for this message, so the pointer comes from the
      // creation parameter. Storing it lets ContextOf find it for later messages.
      WinSetUserData(window, (intptr_t)info->param);
      if (IDxContext *created = (IDxContext *)info->param)
        IDxWindowReadDesktopMode(created);
      return false;
    }
    case WM_DESTROY:
      if (!context)
        return false;
      if (context->devMode != IDX_DEV_MODE_HIDDEN) {
        context->devMode = IDX_DEV_MODE_HIDDEN;
        // The last window going ends the application; an update, which
        // takes its window out of the count and back, does not.
        if (IDxWindowCountAdd(-1) == 1)
          WinPostQuitMessage(0);
      }
      // Giving up the input method lets the next window created take it over.
      if (s_imeWindow == window) {
        ImeShutdown(window);
        s_imeWindow = 0;
      }
      // With devWindow cleared, WindowProc posts no more input for this window, WM_DESTROY
      // included.
      context->devWindow = 0;
      context->monitor = 0;
      WinClipCursor(nullptr);
      return false;
    case WM_MOVE: {
      // Moves made by an update are not the user's and must not overwrite the metrics. A minimized
      // window reports a position far off screen, which must not be remembered either.
      if (!context || IDxDeviceIsUpdating() || WinIsIconic(window))
        return false;
      uint32_t mode = IDxCoreMode(context);
      if (mode >= GR_MODES)
        return false;
      // Positions left of or above the primary monitor are negative. The cast keeps the bits: -100
      // is stored as 4294967196 and IDxWindowPlace casts it back to -100.
      IDxMetricSet(context, mode, GR_METRIC_WINDOW_X, (uint32_t)WinGetX(lParam), true);
      IDxMetricSet(context, mode, GR_METRIC_WINDOW_Y, (uint32_t)WinGetY(lParam), true);
      if (IsWindowed(context)) {
        WinRect bounds, work;
        // One more than the monitor's index, so that 0 can mean no monitor, as WM_DESTROY leaves
        // it. IDxWindowPlace stores the new number; here only the width is written back, with its
        // value unchanged.
        uint32_t monitor = WinGetMonitorInfo(window, &bounds, &work) + 1;
        uint32_t width = 0;
        if (monitor != context->monitor && IDxMetricGet(context, GR_METRIC_WIDTH, &width))
          IDxMetricSet(context, mode, GR_METRIC_WIDTH, width, true);
      }
      return false;
    }
    case WM_SIZE: {
      // A minimized window has no useful size. IDxWindowMove sends SIZE_MAXIMIZED itself for full
      // screen, and that must not come back as a size chosen by the user.
      if (!context || wParam == SIZE_MINIMIZED || wParam == SIZE_MAXIMIZED ||
          IDxDeviceIsUpdating())
        return false;
      uint32_t mode = IDxCoreMode(context);
      if (mode >= GR_MODES)
        return false;
      IDxMetricSet(context, mode, GR_METRIC_WIDTH, WinLoWord((uintptr_t)lParam), true);
      IDxMetricSet(context, mode, GR_METRIC_HEIGHT, WinHiWord((uintptr_t)lParam), true);
      return false;
    }
    // Answering 1 says the background is done, so Windows does not paint over the rendered
    // picture.
    case WM_ERASEBKGND:
      *result = 1;
      return true;
    case WM_ACTIVATEAPP:
      // The cursor stays inside a full-screen window while it is active.
      if (context && wParam && context->devMode == IDX_DEV_MODE_FULLSCREEN) {
        WinRect clip = ClientOnScreen(window);
        WinClipCursor(&clip);
      } else {
        // Also reached on deactivation, so that other programs get the whole screen for the
        // cursor.
        WinClipCursor(nullptr);
      }
      return false;
    case WM_SETCURSOR:
      // When handled, the result stays 0 and the default procedure does not set a cursor of its
      // own.
      return context && (context->adapter.compatFlags & COMPAT_HANDLES_SETCURSOR);
    case WM_DISPLAYCHANGE:
      if (!context)
        return false;
      if (IsWindowed(context)) {
        uint32_t flags = IDX_UPDATE_DISPLAY | 0x5;
        // Updates must not nest: during one, the flags are added to pendingFlags instead. Outside
        // windowed mode only the stored desktop mode is read again.
        if (IDxDeviceIsUpdating())
          context->pendingFlags |= flags;
        else
          IDxDeviceUpdate(context, flags);
      } else {
        IDxWindowReadDesktopMode(context);
      }
      return false;
    case WM_NCHITTEST:
      // The whole full-screen window counts as client area, so no edge or caption can be dragged.
      if (context && context->devMode == IDX_DEV_MODE_FULLSCREEN) {
        *result = HTCLIENT;
        return true;
      }
      return false;
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits itself: a double click on the title bar arrives as 0xF032
      // and becomes 0xF030, SC_MAXIMIZE.
      uint32_t command = (uint32_t)wParam & 0xFFF0;
      if (command == SC_MAXIMIZE) {
        if (WinIsIconic(window))
          WinShowWindow(window, SW_RESTORE);
        if (context)
          SwitchMode(context, IDX_DEV_MODE_FULLSCREEN);
        return true;
      }
      if (command != SC_KEYMENU)
        return false;
      // Alt+Enter switches between full screen and windowed mode; every
      // other menu key is swallowed, so that Alt never opens a menu.
      if (context && lParam == 13 &&
          (context->devMode == IDX_DEV_MODE_FULLSCREEN || IsWindowed(context)))
        SwitchMode(context, IsWindowed(context) ? IDX_DEV_MODE_FULLSCREEN
                                                : IDX_DEV_MODE_WINDOWED);
      return true;
    }
    case WM_CLOSE:
      // The OS input queue receives it and closes the window in its time.
      return true;
    case WM_CHAR:
      // Tab chooses the overlay's graph; the key still reaches the input
      // queue.
      if (wParam == u'\t' && context && context->perfOverlay)
        IDxPerfCycle(context->perfOverlay, WinGetKeyState(VK_SHIFT) < 0);
      return false;
    case WM_SYSCHAR:
      if (context && context->perfOverlay)
        IDxPerfToggleKey(context->perfOverlay, (char16_t)wParam);
      return false;
    case WM_MOUSEMOVE:
      // Without either cursor the current one is left alone.
      if (context && context->cursor)
        WinSetCursor(context->cursor);
      else if (s_blankCursor)
        WinSetCursor(s_blankCursor);
      return false;
    default:
      return false;
  }
}

// Messages go to HandleMessage first and then to the input queue, even when already handled;
// WM_CLOSE relies on this. The default procedure runs only if neither took the message. One taken
// by the queue alone returns 0.
WinResult WindowProc(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  WinResult result = 0;
  bool handled = HandleMessage(ContextOf(window), window, message, wParam, lParam, &result);
  // The context may be gone by now (WM_DESTROY) or not yet stored.
  IDxContext *context = ContextOf(window);
  // devWindow is set only after WinCreateWindow returns, so messages sent during a device's first
  // creation are not posted as input.
  if (context && context->devWindow == window && context->devMode != IDX_DEV_MODE_HIDDEN) {
    if (OsInputPost(window, message, wParam, lParam))
      handled = true;
  }
  if (handled)
    return result;
  return WinDefWindowProc(window, message, wParam, lParam);
}

}  // namespace

// Returns the count before the change, so a caller adding -1 sees 1 when the last window has gone.
int32_t IDxWindowCountAdd(int32_t delta) {
  int32_t before = s_liveWindows;
  s_liveWindows += delta;
  ASSERT(s_liveWindows >= 0);
  return before;
}

// Makes the window hidden and over the whole work area; style, place and size are settled later by
// IDxWindowRestyle, IDxWindowPlace and IDxWindowMove. On failure it returns false without setting
// devWindow.
bool IDxWindowCreate(IDxContext *context) {
  if (!s_blankCursor) {
    // All pixels are 0, alpha included, so the cursor is fully transparent. It is made once and
    // shared by the windows of all devices.
    std::vector<uint32_t> clear(CURSOR_SIZE * CURSOR_SIZE, 0);
    s_blankCursor = WinCreateCursor(clear.data(), CURSOR_SIZE, CURSOR_SIZE, 0, 0);
  }
  // Windows of other programs are left alone, whatever their class.
  WinGetWorkArea(&context->workArea);
  static const WinClass WINDOW_CLASS = {CLASS_NAME, WindowProc, CS_DBLCLKS | CS_HREDRAW |
                                                                     CS_VREDRAW};
  WinRegisterClass(&WINDOW_CLASS);  // false when an earlier device registered it

  const char *title = IDxCore()->deviceGetTitle ? IDxCore()->deviceGetTitle(context->deviceIndex)
                                                : nullptr;
  char16_t title16[TITLE_UNITS + 1] = {};
  UtfToUtf16(title16, title ? title : "Untitled", TITLE_UNITS + 1);
  const WinRect &work = context->workArea;
  // WM_CREATE runs inside this call and receives context as its creation parameter.
  WinWindow window = WinCreateWindow(CLASS_NAME, title16, WS_OVERLAPPEDWINDOW, work.left,
                                     work.top, (int32_t)Width(work), (int32_t)Height(work),
                                     context);
  if (!window)
    return false;
  context->devWindow = window;
  if (!s_imeWindow) {
    ImeInitialize(&IME_WINDOW_METHODS);
    ImeAttachWindow(window);
    s_imeWindow = window;
  }
  WinRect outer = {}, client = ClientOnScreen(window);
  WinGetWindowRect(window, &outer);
  // Thickness of each border: an outer rectangle of 0, 0, 816, 639 around a client of 8, 31, 808,
  // 631 gives 8, 31, 8, 8. Measured now, while the window has its overlapped style; IDxWindowMove
  // adds these back.
  context->frameBorders = WinRect{client.left - outer.left, client.top - outer.top,
                                  outer.right - client.right, outer.bottom - client.bottom};
  return true;
}

void IDxWindowDestroy(IDxContext *context) {
  if (context->cursor) {
    // A cursor must not be destroyed while it is shown.
    WinSetCursor(nullptr);
    WinDestroyCursor(context->cursor);
    context->cursor = nullptr;
  }
  // WM_DESTROY is handled inside this call and still uses the context, so the context must outlive
  // it. If devMode is not hidden by then, that handler also lowers the window count and may end
  // the application.
  if (context->devWindow)
    WinDestroyWindow(context->devWindow);
  context->devWindow = 0;
}

void IDxWindowReadDesktopMode(IDxContext *context) {
  IDirect3D9 *d3d = IDxD3DGet();
  HRESULT hr = d3d ? d3d->GetAdapterDisplayMode(context->adapter.ordinal, &context->desktopMode)
                   : D3DERR_DEVICELOST;
  // Without a readable mode, or without Direct3D, a plain 1024 x 768 at rate 0 stands in, so that
  // full-screen placement still has a size.
  if (hr == D3DERR_DEVICELOST || FAILED(hr))
    context->desktopMode = D3DDISPLAYMODE{1024, 768, 0, D3DFMT_X8R8G8B8};
  WinGetWorkArea(&context->workArea);
  uint32_t mode = IDxCoreMode(context);
  if (mode < GR_MODES)
    IDxMetricSet(context, mode, GR_METRIC_DESKTOP_REFRESH, context->desktopMode.RefreshRate,
                 false);
}

void IDxWindowRestyle(IDxContext *context) {
  WinWindow window = context->devWindow;
  // WinSetStyle replaces the whole style, so the visible bit is carried over or the window's state
  // would be lost.
  uint32_t style = WinIsVisible(window) ? WS_VISIBLE : 0;
  WinWindow order = WIN_INSERT_NOTOPMOST;
  // The window layer has no child windows: a parent window from the core
  // is not followed.
  switch (context->devMode) {
    case IDX_DEV_MODE_FULLSCREEN:
      style |= WS_POPUP | WS_SYSMENU;
      order = WIN_INSERT_TOPMOST;
      break;
    case IDX_DEV_MODE_WINDOWED:
      style |= IDxMetricOr(context, GR_METRIC_BORDERLESS, 0) ? WS_POPUP : WS_OVERLAPPEDWINDOW;
      WinClipCursor(nullptr);
      break;
    // Other modes keep their style and their place in the window order; order 0 selects
    // SWP_NOZORDER below.
    default:
      style = WinGetStyle(window);
      order = 0;
      break;
  }
  WinSetStyle(window, style);
  // SWP_FRAMECHANGED makes Windows apply the new style to the frame. Position and size are left to
  // IDxWindowMove.
  WinSetWindowPos(window, order, 0, 0, 0, 0,
                  SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | (order ? 0 : SWP_NOZORDER));
}

// Works out the client rectangle in screen coordinates and stores it in windowRect and the
// metrics, so that the core sees what was really chosen. The window itself moves only in
// IDxWindowMove.
void IDxWindowPlace(IDxContext *context, uint32_t flags) {
  uint32_t mode = context->devMode;
  int32_t x = 0, y = 0;
  uint32_t width = DEFAULT_SIZE, height = DEFAULT_SIZE;
  // x and y stay 0 here, which IDxWindowMove asserts.
  if (mode == IDX_DEV_MODE_FULLSCREEN) {
    width = IDxMetricOr(context, GR_METRIC_WIDTH, context->desktopMode.Width);
    height = IDxMetricOr(context, GR_METRIC_HEIGHT, context->desktopMode.Height);
  } else if (mode == IDX_DEV_MODE_HIDDEN) {
    uint32_t value;
    if (IDxMetricGet(context, GR_METRIC_WIDTH, &value))
      width = value;
    if (IDxMetricGet(context, GR_METRIC_HEIGHT, &value))
      height = value;
  } else {
    // The present client area is the starting point; each metric that is defined replaces its
    // part.
    WinRect client = ClientOnScreen(context->devWindow);
    x = client.left;
    y = client.top;
    width = Width(client);
    height = Height(client);
    uint32_t value;
    if (IDxMetricGet(context, GR_METRIC_WINDOW_X, &value))
      x = (int32_t)value;
    if (IDxMetricGet(context, GR_METRIC_WINDOW_Y, &value))
      y = (int32_t)value;
    if (IDxMetricGet(context, GR_METRIC_WIDTH, &value))
      width = value;
    if (IDxMetricGet(context, GR_METRIC_HEIGHT, &value))
      height = value;
    WinRect bounds, work;
    context->monitor = WinGetMonitorInfo(context->devWindow, &bounds, &work) + 1;
    uint32_t borderless = IDxMetricOr(context, GR_METRIC_BORDERLESS, 0);
    // 1 fills the monitor's work area and 2 the whole monitor, overriding any position and size in
    // the metrics.
    if (borderless == 1 || borderless == 2) {
      const WinRect &fill = borderless == 1 ? work : bounds;
      x = fill.left;
      y = fill.top;
      width = Width(fill);
      height = Height(fill);
    } else {
      int32_t top = context->frameBorders.top;
      // The client may be as wide as the wider of the two work areas, but its height must leave
      // room for the title bar: a work height of 1040 with a top border of 31 allows 1009.
      width = std::min(width, std::max(Width(context->workArea), Width(work)));
      height = std::min(height, (uint32_t)std::max<int32_t>((int32_t)Height(work) - top, 0));
      if (flags & IDX_UPDATE_BELOW_TOP) {
        y = work.top + top;
      } else {
        // At least top pixels stay reachable at either side. With a work area from 0 to 1920,
        // width 800 and top 31, x runs from -769 to 1889. The inner min keeps the lower bound from
        // passing the upper, which std::clamp does not allow.
        x = std::clamp(x, std::min(work.left + top - (int32_t)width, work.right - top),
                       work.right - top);
        // The client starts below the title bar's height, so the bar cannot slip above the work
        // area. The max keeps the bounds in order when the area is very low.
        y = std::clamp(y, work.top + top, std::max(work.top + top, work.bottom));
      }
    }
  }
  context->windowRect = WinRect{x, y, x + (int32_t)width, y + (int32_t)height};
  IDxMetricSet(context, mode, GR_METRIC_WINDOW_X, (uint32_t)x, false);
  IDxMetricSet(context, mode, GR_METRIC_WINDOW_Y, (uint32_t)y, false);
  IDxMetricSet(context, mode, GR_METRIC_WIDTH, width, false);
  IDxMetricSet(context, mode, GR_METRIC_HEIGHT, height, false);
}

// Applies windowRect, so IDxWindowPlace must have run for the current mode.
void IDxWindowMove(IDxContext *context) {
  WinRect rect = context->windowRect;
  switch (context->devMode) {
    case IDX_DEV_MODE_HIDDEN:
      return;
    case IDX_DEV_MODE_FULLSCREEN:
      ASSERT_MSG(!rect.left, "!x");
      ASSERT_MSG(!rect.top, "!y");
      // Tells the input queue the full-screen size through WindowProc; the WM_SIZE case ignores
      // SIZE_MAXIMIZED, so the metrics stay untouched.
      WinSendMessage(context->devWindow, WM_SIZE, SIZE_MAXIMIZED,
                     WinMakeLParam(Width(rect), Height(rect)));
      break;
    default:
      // Windows places the outer frame, so a bordered client grows by its borders: 108, 131, 908,
      // 731 with borders 8, 31, 8, 8 becomes 100, 100, 916, 739. A borderless window needs no
      // change.
      if (!IDxMetricOr(context, GR_METRIC_BORDERLESS, 0)) {
        rect.left -= context->frameBorders.left;
        rect.top -= context->frameBorders.top;
        rect.right += context->frameBorders.right;
        rect.bottom += context->frameBorders.bottom;
      }
      break;
  }
  WinMoveWindow(context->devWindow, rect.left, rect.top, (int32_t)Width(rect),
                (int32_t)Height(rect), true);
}

void IDxWindowSetTitle(IDxContext *context) {
  const char *title = IDxCore()->deviceGetTitle ? IDxCore()->deviceGetTitle(context->deviceIndex)
                                                : nullptr;
  char16_t title16[TITLE_UNITS + 1] = {};
  UtfToUtf16(title16, title ? title : "Untitled", TITLE_UNITS + 1);
  WinSetWindowText(context->devWindow, title16);
}

// Drops the old cursor before anything else, so a device without a cursor texture ends with none
// and WM_MOUSEMOVE shows the blank one. The blits assume a texture of 32 x 32 pixels.
void IDxWindowRebuildCursor(IDxContext *context) {
  if (context->cursor) {
    WinSetCursor(nullptr);
    WinDestroyCursor(context->cursor);
    context->cursor = nullptr;
  }
  WinSetCursor(nullptr);
  if (context->cursorTextureId == DDI_INVALID_ID || !IDxCore()->textureBlt)
    return;
  // The texture is read as alpha and as colour; pixels less than half
  // covered are left out of the cursor.
  uint8_t alpha[CURSOR_SIZE * CURSOR_SIZE];
  uint32_t color[CURSOR_SIZE * CURSOR_SIZE];
  // Pixels a blit leaves unwritten stay at alpha 0 and so out of the cursor.
  memset(alpha, 0, sizeof alpha);
  memset(color, 0, sizeof color);
  uint32_t id = (uint32_t)context->cursorTextureId;
  IDxCore()->textureBlt(id, alpha, 12, CURSOR_SIZE, 0);
  // The display format decides how colour is read: 32 bits per pixel for formats from R8G8B8 to
  // X8R8G8B8, otherwise 16 bits in 5-6-5 layout.
  bool deep = context->displayMode.Format >= D3DFMT_R8G8B8 &&
              context->displayMode.Format <= D3DFMT_X8R8G8B8;
  IDxCore()->textureBlt(id, color, deep ? 0 : 5, deep ? CURSOR_SIZE * 4 : CURSOR_SIZE * 2, 0);
  uint32_t pixels[CURSOR_SIZE * CURSOR_SIZE];
  for (uint32_t i = 0; i < CURSOR_SIZE * CURSOR_SIZE; ++i) {
    uint32_t rgb;
    if (deep) {
      rgb = color[i] & 0xFFFFFF;
    } else {
      // The 16-bit rows are 64 bytes apart with no gap, so one running index works for the whole
      // image.
      uint16_t c = ((const uint16_t *)color)[i];
      uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
      // The top bits are repeated at the bottom so that full intensity stays full: 31 becomes 248
      // | 7 = 255, and 0 stays 0.
      rgb = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    // The cursor has no partial cover: alpha 127 gives an empty pixel, 128 a fully opaque one.
    pixels[i] = alpha[i] < 128 ? 0 : 0xFF000000 | rgb;
  }
  context->cursor = WinCreateCursor(pixels, CURSOR_SIZE, CURSOR_SIZE, context->cursorHotSpot[0],
                                    context->cursorHotSpot[1]);
  WinSetCursor(context->cursor);
}
