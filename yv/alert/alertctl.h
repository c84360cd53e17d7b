// Software-drawn controls of the alert windows and of the download windows:
// boxes, texts, buttons and links painted with alpha blending into a plain
// dialog window's 24-bit bitmap, with keyboard focus, a default button and
// mouse tracking. UI thread only.
#pragma once

#include <cstdint>

#include "base/os/oswindow.h"
#include "base/rtl/array.h"

// A 24-bit bitmap being drawn: pixel (x, y) at byte 3 x (y x width + x),
// blue, green, red. Every drawing operation clips to it.
struct AlertTarget {
  uint8_t *bits;
  int32_t width;
  int32_t height;
};

// Control state flags.
enum : uint32_t {
  ALERT_CTL_PRESSABLE = 0x1,    // pressed by Enter and Space
  ALERT_CTL_FLAG_2 = 0x2,
  ALERT_CTL_DEFAULTABLE = 0x4,  // the default button when the focus cannot be pressed
  ALERT_CTL_TRACKS_MOUSE = 0x8,
  ALERT_CTL_FOCUSABLE = 0x10,   // Tab order is list order
  ALERT_CTL_DEFAULT = 0x20,
  ALERT_CTL_PRESSED = 0x40,
  ALERT_CTL_FOCUS = 0x80,
  ALERT_CTL_HOVER = 0x100,
};

// Text style word.
enum : uint32_t {
  ALERT_STYLE_CENTER = 0x1,
  ALERT_STYLE_RIGHT = 0x2,
  ALERT_STYLE_VCENTER = 0x4,
  ALERT_STYLE_BOTTOM = 0x8,
  ALERT_STYLE_LINES = 0x10,
  ALERT_STYLE_BOLD = 0x20,
  ALERT_STYLE_UNDERLINE = 0x40,
  ALERT_STYLE_18 = 0x80,
  ALERT_STYLE_22 = 0x100,
};

class CAlertWindow;

// A control: a heap object owned by its window's list.
class CAlertControl {
 public:
  virtual ~CAlertControl();
  virtual void Draw(CAlertWindow *window) = 0;

  char *m_value = nullptr;  // owned copy, terminated (may be null)
  uint32_t m_valueBytes = 0;
  uint32_t m_flags = 0;
  uint32_t m_id = 0;  // reported by OnCommand; 0 reports nothing
  WinRect m_rect = {0, 0, 0, 0};
  int32_t m_width = 0;
  int32_t m_height = 0;
  uint32_t m_color[2] = {0, 0};
  uint32_t m_style = 0;

  // Replaces the value with a copy of count bytes.
  void SetValue(const void *bytes, uint32_t count);
  const char *GetText() const;  // "" without a value
};

CAlertControl *AlertBoxCreate(uint32_t id, const WinRect &rect, uint32_t color);
CAlertControl *AlertTextCreate(uint32_t id, const WinRect &rect, uint32_t color, uint32_t style,
                               const char *text);
CAlertControl *AlertButtonCreate(uint32_t id, const WinRect &rect, uint32_t faceColor,
                                 uint32_t textColor, uint32_t style, const char *caption);
CAlertControl *AlertLinkCreate(uint32_t id, const WinRect &rect, uint32_t color,
                               uint32_t hoverColor, uint32_t style, const char *text);
// Sets the fields every control kind shares (rectangle, size, id, flags).
void AlertControlInit(CAlertControl *control, uint32_t id, const WinRect &rect, uint32_t flags);

// The window base of the alert and download windows.
class CAlertWindow : public COsWindow {
 public:
  CAlertWindow(const char *title, int32_t width, int32_t height);
  // Destroys the controls, last first.
  ~CAlertWindow() override;

  void OnIdle() override;  // repaints when marked
  void OnInput(const OsMsg &msg) override;
  void OnPaint(uint8_t *pixels, int32_t width) override;  // every control in list order
  // A control with that id was released while pressed.
  virtual void OnCommand(uint32_t id);

  // The drawing target; bits is null outside OnPaint.
  const AlertTarget &Target() const { return m_target; }
  // Font index of a style word.
  uint32_t FontOfStyle(uint32_t style) const;
  CAlertControl *FindControl(uint32_t id) const;
  // The control marked as under the mouse; null when none.
  CAlertControl *HoverControl() const { return m_hover; }
  void ResetHover() { m_hover = nullptr; }

  uint32_t m_fonts[9];  // 15, 18, 22 pixels; regular, bold, underlined
  TArray<CAlertControl *> m_controls;
  bool m_redraw = true;

 private:
  AlertTarget m_target = {nullptr, 0, 0};
  CAlertControl *m_hover = nullptr;
};

// Appends the controls (a null-terminated list) in order and sets the
// initial focus.
void AlertWindowAddControls(CAlertWindow *window, ...);
// Appends one control without touching the focus.
void AlertWindowAppend(CAlertWindow *window, CAlertControl *control);
// Destroys every control, last first.
void AlertWindowClear(CAlertWindow *window);
// -1 previous, 0 keep, 1 next.
void AlertWindowMoveFocus(CAlertWindow *window, int32_t direction);

// ---- Drawing ---------------------------------------------------------------

// Blends colour (0xAARRGGBB) into the pixels: per channel
// (colour x A + old x (255 - A) + 128) / 255. Right and bottom exclusive.
void AlertFill(const AlertTarget *target, uint32_t color, const WinRect &rect);
void AlertFrame(const AlertTarget *target, uint32_t color, const WinRect &rect, int32_t width);
void AlertBevel(const AlertTarget *target, uint32_t color, const WinRect &rect, int32_t a,
                int32_t b, int32_t light, int32_t dark);
void AlertFocusRect(const AlertTarget *target, uint32_t color, const WinRect &rect);

struct AlertTextSpec {
  uint32_t color;
  WinRect rect;
  uint32_t style;
  const char *text;
};
// One line, or with ALERT_STYLE_LINES as many as fit.
void AlertDrawText(CAlertWindow *window, const AlertTextSpec &spec);
// The alert windows' button: face, caption and state from the control.
void AlertDrawButton(CAlertWindow *window, const CAlertControl *control, uint32_t faceColor,
                     uint32_t textColor);
