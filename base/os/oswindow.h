// Plain dialog windows: small desktop windows without child controls, shown
// before the 3D device and the game's own UI exist (installing, patching,
// alerts). Each window owns a 24-bit bitmap that its class paints in
// software on every repaint; input arrives as OsMsg records.
//
// Every window lives on the thread that created it and every call here runs
// there. Narrow texts are UTF-8.
#pragma once

#include <cstdint>

#include "base/os/osinput.h"
#include "platform/win/win.h"

// DrawText flags.
enum : uint32_t {
  OS_TEXT_CENTER = 0x1,
  OS_TEXT_RIGHT = 0x2,
  OS_TEXT_VCENTER = 0x4,
  OS_TEXT_BOTTOM = 0x8,
  OS_TEXT_WRAP = 0x10,  // also draws unclipped
};

// Timer of StartTimer; its ticks arrive as OS_MSG_TIMER.
constexpr uintptr_t OS_WINDOW_TIMER_ID = 1;

class COsWindow {
 public:
  // Width and height are rounded up to multiples of 4; the window is shown
  // centred on the screen with that client size and becomes the current one.
  COsWindow(const char *title, int32_t width, int32_t height, bool sysMenu);
  // A paint must not be running.
  virtual ~COsWindow();

  // Called by the pump when no message waits.
  virtual void OnIdle();
  // Every message of the window that translates into an OsMsg.
  virtual void OnInput(const OsMsg &msg);
  // Draws the window into pixels (blue, green, red; rows of 3 x width bytes,
  // top-down) during a paint; the bitmap was filled with the face colour.
  virtual void OnPaint(uint8_t *pixels, int32_t width);

  // Destroys the window; the object and its slot stay.
  void Destroy();
  void StartTimer(uint32_t periodMs);
  void StopTimer();

  // Index in the window's font list. height as the system takes it:
  // negative for the character height, the absolute value kept as the
  // font's height.
  uint32_t AddFont(int32_t height, bool bold, bool underline);
  // Draws one line of text in colour (0xAARRGGBB, alpha unused); *next gets
  // where the following line starts. Draws nothing outside a paint or for
  // a bad font, and *next is then the text itself.
  void DrawText(uint32_t font, uint32_t color, const WinRect &rect, uint32_t flags,
                const char *text, const char **next);
  // Width in pixels; 0 outside a paint or for a bad font.
  int32_t GetTextWidth(uint32_t font, const char *text);
  int32_t GetFontHeight(uint32_t font);
  // 0 when the code page class or the user language is 0, else 1 up to 11
  // pixels, 2 up to 17, 3 above.
  uint32_t GetFontSizeClass(uint32_t font);
  // Paints at once when the window exists.
  void Redraw();

  WinWindow GetWindow() const;
  int32_t GetWidth() const;   // client width, a multiple of 4
  int32_t GetHeight() const;
  // The bitmap (null before the first paint), for tests.
  const uint8_t *GetBits() const;

 private:
  uint32_t m_slot;
};

// False when no dialog window exists. Idles every window when no message
// waits and returns unless wait is set; otherwise handles one message.
bool OsWindowPump(bool wait);
// The most recently created dialog window; 0 once that one is destroyed.
WinWindow OsWindowGetCurrent();
void OsWindowCenter(WinWindow window);
// False when window is not a window.
bool OsWindowMinimize(WinWindow window);
void OsWindowRestore(WinWindow window);

// ---- Seams -----------------------------------------------------------------

// The locale pair that text wrapping and the font size class read; the
// survey's answer until set (tests set it).
void OsWindowSetLocale(uint32_t codePageClass, uint32_t userLanguage);
