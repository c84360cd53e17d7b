/*
 * Implements the controls and window base of small software-drawn dialogs. OnInput turns key,
 * mouse and timer messages into flags on the controls and marks the window for repainting; OnIdle
 * then asks for one redraw, and OnPaint lends the pixel buffer to the controls, which draw in list
 * order. A press sets a flag and the matching release sends OnCommand with the control's id, so a
 * command needs both halves. The list order matters throughout: it sets what is painted on top,
 * what the mouse hits and how the focus travels. The window owns its controls and deletes them in
 * AlertWindowClear.
 */
#include "yv/alert/alertctl.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"

namespace {

// Alpha 255, so blending it replaces the old pixel completely.
constexpr uint32_t BLACK = 0xFF000000;
// How long the mouse must stay on a control before it takes the focus, so that merely crossing a
// control does not move it.
constexpr uint32_t HOVER_FOCUS_MS = 500;
// Program key codes the windows act on.
constexpr uint32_t KEY_ENTER = 20;
constexpr uint32_t KEY_SPACE = 21;
constexpr uint32_t KEY_TAB = 22;
constexpr uint32_t KEY_DOWN = 28;
constexpr uint32_t KEY_LEFT = 29;
constexpr uint32_t KEY_RIGHT = 30;
constexpr uint32_t KEY_UP = 31;

// A filled rectangle in m_color[0]. Placed first in the list it serves as the background, since
// later controls paint over it and win the hit test.
class CBox : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override { AlertFill(&window->Target(), m_color[0], m_rect); }
};

class CText : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override {
    AlertDrawText(window, AlertTextSpec{m_color[0], m_rect, m_style, GetText()});
  }
};

// m_color[0] is the face and m_color[1] the caption; the state flags choose the look in
// AlertDrawButton.
class CButton : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override {
    AlertDrawButton(window, this, m_color[0], m_color[1]);
  }
};

class CLink : public CAlertControl {
public:
  void Draw(CAlertWindow *window) override {
    // The second colour applies while the mouse is over the link, whether or not it has the focus.
    uint32_t color = (m_flags & ALERT_CTL_HOVER) ? m_color[1] : m_color[0];
    AlertDrawText(window, AlertTextSpec{color, m_rect, m_style, GetText()});
    if (m_flags & ALERT_CTL_FOCUS) {
      uint32_t font = window->FontOfStyle(m_style);
      int32_t width = window->GetTextWidth(font, GetText());
      // The rectangle fits one line of the measured text, while the mouse still reacts to the
      // whole of m_rect.
      WinRect r = {m_rect.left, m_rect.top, m_rect.left + width,
                   m_rect.top + window->GetFontHeight(font)};
      AlertFocusRect(&window->Target(), BLACK, r);
    }
  }
};

struct Span {
  int32_t left, top, right, bottom;
};

// The part of rect inside the target; false when nothing is.
bool ClipToTarget(const AlertTarget *target, const WinRect &rect, Span *span) {
  // bits is null outside OnPaint, so drawing at any other time ends here and paints nothing.
  if (!target || !target->bits)
    return false;
  span->left = rect.left < 0 ? 0 : rect.left;
  span->top = rect.top < 0 ? 0 : rect.top;
  span->right = rect.right > target->width ? target->width : rect.right;
  span->bottom = rect.bottom > target->height ? target->height : rect.bottom;
  // Rejects empty and inverted rectangles as well as those fully outside. On a 12 x 10 target,
  // {-5, -5, 4, 3} becomes {0, 0, 4, 3}.
  return span->left < span->right && span->top < span->bottom;
}

// Integer blend whose weights a and 255 - a add up to 255, so alpha 0 keeps the old byte and alpha
// 255 gives the colour exactly. The largest sum, 255 * 255 + 128, still divides down to 255 and
// fits the byte.
void Blend(uint8_t *p, uint32_t color) {
  uint32_t a = color >> 24;
  for (int i = 0; i < 3; ++i) {
    uint32_t c = (color >> (8 * i)) & 0xFF;
    p[i] = (uint8_t)((c * a + p[i] * (255 - a) + 128) / 255);
  }
}

// Does no bounds check: callers pass points already clipped to the target. Rows follow each other
// without padding.
uint8_t *PixelAt(const AlertTarget *target, int32_t x, int32_t y) {
  return target->bits + 3 * ((size_t)y * target->width + x);
}

// The colour with delta added to red, green and blue, each clamped.
uint32_t Shade(uint32_t color, int32_t delta) {
  // Alpha is carried over unchanged, so a shaded edge is as translucent as the face.
  uint32_t out = color & 0xFF000000;
  for (int i = 0; i < 3; ++i) {
    int32_t c = (int32_t)((color >> (8 * i)) & 0xFF) + delta;
    // Without the clamp a channel would spill into its neighbour: 0xF0 + 64 is 304 and must stop
    // at 255, 0x20 - 64 is -32 and must stop at 0.
    c = c < 0 ? 0 : c > 255 ? 255 : c;
    out |= (uint32_t)c << (8 * i);
  }
  return out;
}

bool Contains(const WinRect &r, int32_t x, int32_t y) {
  // Right and bottom are exclusive, so two controls that share an edge do not both claim the same
  // pixel.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

char *CopyText(const void *bytes, uint32_t count) {
  // One spare byte keeps a value that lacks its terminator readable as text.
  char *copy = (char *)malloc(count + 1);
  // With count 0 the source may be null, which memcpy does not allow even for zero bytes.
  if (count)
    memcpy(copy, bytes, count);
  copy[count] = 0;
  return copy;
}

}  // namespace

CAlertControl::~CAlertControl() {
  free(m_value);
}

void CAlertControl::SetValue(const void *bytes, uint32_t count) {
  // Copies before freeing, so bytes may point into the current value. The window is not marked for
  // repainting here; a caller changing a visible control has to set m_redraw.
  char *copy = CopyText(bytes, count);
  free(m_value);
  m_value = copy;
  m_valueBytes = count;
}

const char *CAlertControl::GetText() const {
  return m_value ? m_value : "";
}

void AlertControlInit(CAlertControl *control, uint32_t id, const WinRect &rect, uint32_t flags) {
  control->m_id = id;
  control->m_rect = rect;
  // The size is stored separately from the rectangle, and AlertDrawButton tests it, so code that
  // changes m_rect later must update width and height too.
  control->m_width = rect.right - rect.left;
  control->m_height = rect.bottom - rect.top;
  control->m_flags = flags;
}

CAlertControl *AlertBoxCreate(uint32_t id, const WinRect &rect, uint32_t color) {
  CAlertControl *c = new CBox;
  AlertControlInit(c, id, rect, 0);
  c->m_color[0] = color;
  return c;
}

CAlertControl *AlertTextCreate(uint32_t id, const WinRect &rect, uint32_t color, uint32_t style,
                               const char *text) {
  CAlertControl *c = new CText;
  AlertControlInit(c, id, rect, 0);
  c->m_color[0] = color;
  c->m_style = style;
  // The stored count includes the terminator. text must not be null.
  c->SetValue(text, (uint32_t)strlen(text) + 1);
  return c;
}

CAlertControl *AlertButtonCreate(uint32_t id, const WinRect &rect, uint32_t faceColor,
                                 uint32_t textColor, uint32_t style, const char *caption) {
  CAlertControl *c = new CButton;
  // Here style is merged into the control flags, not into m_style: it takes ALERT_CTL_ bits such
  // as ALERT_CTL_DEFAULTABLE, not text styles. The caption's style is fixed in AlertDrawButton.
  AlertControlInit(c, id, rect,
                   style | ALERT_CTL_PRESSABLE | ALERT_CTL_TRACKS_MOUSE | ALERT_CTL_FOCUSABLE);
  c->m_color[0] = faceColor;
  c->m_color[1] = textColor;
  c->SetValue(caption, (uint32_t)strlen(caption) + 1);
  return c;
}

CAlertControl *AlertLinkCreate(uint32_t id, const WinRect &rect, uint32_t color,
                               uint32_t hoverColor, uint32_t style, const char *text) {
  CAlertControl *c = new CLink;
  AlertControlInit(c, id, rect,
                   ALERT_CTL_PRESSABLE | ALERT_CTL_TRACKS_MOUSE | ALERT_CTL_FOCUSABLE);
  c->m_color[0] = color;
  c->m_color[1] = hoverColor;
  // The underline is forced on and, by the order of choice in FontOfStyle, takes precedence over
  // bold.
  c->m_style = style | ALERT_STYLE_UNDERLINE;
  c->SetValue(text, (uint32_t)strlen(text) + 1);
  return c;
}

// ---- Window ----------------------------------------------------------------

CAlertWindow::CAlertWindow(const char *title, int32_t width, int32_t height)
    : COsWindow(title, width, height, true), m_controls(64) {
  // Three sizes by three variants, stored at 3 * size + variant. FontOfStyle computes the same
  // index, so the order of both must change together.
  static const int32_t HEIGHTS[3] = {15, 18, 22};
  for (uint32_t size = 0; size < 3; ++size) {
    m_fonts[3 * size + 0] = AddFont(-HEIGHTS[size], false, false);
    m_fonts[3 * size + 1] = AddFont(-HEIGHTS[size], true, false);
    m_fonts[3 * size + 2] = AddFont(-HEIGHTS[size], false, true);
  }
}

CAlertWindow::~CAlertWindow() {
  // The list holds plain pointers and would not delete the controls itself.
  AlertWindowClear(this);
}

void CAlertWindow::OnIdle() {
  if (m_redraw) {
    // Cleared before the redraw, so a mark set while painting survives to the next idle call.
    // Several changes between two idle calls cost one repaint.
    m_redraw = false;
    Redraw();
  }
}

void CAlertWindow::OnPaint(uint8_t *pixels, int32_t width) {
  // The buffer is borrowed for this call. The target is reset to null below so that no control can
  // draw through a stale pointer afterwards.
  m_target = AlertTarget{pixels, width, GetHeight()};
  for (uint32_t i = 0; i < m_controls.Count(); ++i)
    m_controls[i]->Draw(this);
  m_target = AlertTarget{nullptr, 0, 0};
}

void CAlertWindow::OnCommand(uint32_t) {}

uint32_t CAlertWindow::FontOfStyle(uint32_t style) const {
  // 22 wins over 18, and underline over bold; with neither size bit the 15-pixel font is used.
  // ALERT_STYLE_18 with ALERT_STYLE_BOLD gives index 3 * 1 + 1 = 4.
  uint32_t size = (style & ALERT_STYLE_22) ? 2 : (style & ALERT_STYLE_18) ? 1 : 0;
  uint32_t variant = (style & ALERT_STYLE_UNDERLINE) ? 2 : (style & ALERT_STYLE_BOLD) ? 1 : 0;
  return m_fonts[3 * size + variant];
}

CAlertControl *CAlertWindow::FindControl(uint32_t id) const {
  // Returns the first match in list order, so ids should be unique among the controls that are
  // looked up.
  for (uint32_t i = 0; i < m_controls.Count(); ++i) {
    if (m_controls[i]->m_id == id)
      return m_controls[i];
  }
  return nullptr;
}

namespace {

CAlertControl *ControlAt(const CAlertWindow *window, int32_t x, int32_t y) {
  // Walks backwards because later controls are painted on top: over a background box, the button
  // is found first. An empty list ends the loop at once.
  for (uint32_t i = window->m_controls.Count(); i--;) {
    if (Contains(window->m_controls[i]->m_rect, x, y))
      return window->m_controls[i];
  }
  return nullptr;
}

CAlertControl *FindFlag(const CAlertWindow *window, uint32_t flag) {
  for (uint32_t i = 0; i < window->m_controls.Count(); ++i) {
    if (window->m_controls[i]->m_flags & flag)
      return window->m_controls[i];
  }
  return nullptr;
}

// Marks the control as pressed and no more; the command waits for Release. Null is accepted, as
// for a click that hits nothing.
void Press(CAlertWindow *window, CAlertControl *control) {
  if (!control)
    return;
  control->m_flags |= ALERT_CTL_PRESSED;
  window->m_redraw = true;
}

// Sends the command if the control was the pressed one and has an id, then clears the pressed mark
// everywhere, so a release elsewhere cancels the press. OnCommand may delete the control, which is
// therefore not touched again, but the window object must outlive the call.
void Release(CAlertWindow *window, CAlertControl *control) {
  if (control && (control->m_flags & ALERT_CTL_PRESSED) && control->m_id)
    window->OnCommand(control->m_id);
  // The command may have cleared the controls.
  for (uint32_t i = 0; i < window->m_controls.Count(); ++i)
    window->m_controls[i]->m_flags &= ~ALERT_CTL_PRESSED;
  window->m_redraw = true;
}

}  // namespace

void CAlertWindow::OnInput(const OsMsg &msg) {
  switch (msg.kind) {
    case OS_MSG_KEY_DOWN:
      switch (msg.value) {
        case KEY_ENTER: {
          // Cancels a pending hover, which could otherwise move the focus after the user has
          // turned to the keyboard.
          StopTimer();
          CAlertControl *focus = FindFlag(this, ALERT_CTL_FOCUS);
          if (focus && (focus->m_flags & ALERT_CTL_PRESSABLE))
            Press(this, focus);
          else
            Press(this, FindFlag(this, ALERT_CTL_DEFAULT));
          break;
        }
        // Unlike Enter, Space does not fall back to the default button when the focus cannot be
        // pressed.
        case KEY_SPACE: {
          StopTimer();
          CAlertControl *focus = FindFlag(this, ALERT_CTL_FOCUS);
          if (focus && (focus->m_flags & ALERT_CTL_PRESSABLE))
            Press(this, focus);
          break;
        }
        case KEY_TAB:
        case KEY_DOWN:
        case KEY_LEFT:
        case KEY_RIGHT:
        case KEY_UP: {
          StopTimer();
          // The focus stays put while a control is held down, so the pressed control and the focus
          // do not drift apart.
          if (FindFlag(this, ALERT_CTL_PRESSED))
            break;
          // Shift reverses Tab alone; the arrow keys have a fixed direction.
          bool back = (msg.value == KEY_TAB && OsShiftIsDown(OS_KEY_SHIFT)) ||
                      msg.value == KEY_LEFT || msg.value == KEY_UP;
          AlertWindowMoveFocus(this, back ? -1 : 1);
          break;
        }
      }
      break;
    case OS_MSG_KEY_UP:
      if (msg.value == KEY_ENTER || msg.value == KEY_SPACE) {
        // Looks for the pressed mark rather than the focus, because Enter may have pressed the
        // default button instead.
        CAlertControl *pressed = FindFlag(this, ALERT_CTL_PRESSED);
        if (pressed && (pressed->m_flags & ALERT_CTL_PRESSABLE))
          Release(this, pressed);
      }
      break;
    case OS_MSG_BUTTON_DOWN:
      StopTimer();
      // Takes the topmost control of whatever kind, without checking ALERT_CTL_PRESSABLE. A
      // background or text with id 0 gets the mark too, but Release reports nothing for it.
      Press(this, ControlAt(this, msg.x, msg.y));
      break;
    case OS_MSG_MOUSE_MOVE: {
      CAlertControl *under = ControlAt(this, msg.x, msg.y);
      if (under && !(under->m_flags & ALERT_CTL_TRACKS_MOUSE))
        under = nullptr;
      // Acts on a change of control alone, so moving about inside one control does not restart the
      // hover time.
      if (under != m_hover) {
        if (m_hover)
          m_hover->m_flags &= ~ALERT_CTL_HOVER;
        m_hover = under;
        if (under) {
          under->m_flags |= ALERT_CTL_HOVER;
          StartTimer(HOVER_FOCUS_MS);
        } else {
          StopTimer();
        }
        m_redraw = true;
      }
      break;
    }
    case OS_MSG_BUTTON_UP:
      Release(this, ControlAt(this, msg.x, msg.y));
      break;
    case OS_MSG_TIMER:
      // Further ticks on a control that already has the focus change nothing. The default mark
      // stays where it was, but Enter looks at the focus first and so reaches the hovered control.
      if (m_hover && !(m_hover->m_flags & ALERT_CTL_FOCUS)) {
        for (uint32_t i = 0; i < m_controls.Count(); ++i)
          m_controls[i]->m_flags &= ~ALERT_CTL_FOCUS;
        m_hover->m_flags |= ALERT_CTL_FOCUS;
        m_redraw = true;
      }
      break;
  }
}

void AlertWindowAppend(CAlertWindow *window, CAlertControl *control) {
  // The window takes ownership and will delete the control when it is cleared.
  window->m_controls.Add(control);
  window->m_redraw = true;
}

void AlertWindowAddControls(CAlertWindow *window, ...) {
  va_list args;
  va_start(args, window);
  // The list ends at the first null, so a null in the middle would drop the controls after it. The
  // terminator must be a null pointer, not a plain 0, which may be passed narrower than a pointer.
  while (CAlertControl *control = va_arg(args, CAlertControl *))
    window->m_controls.Add(control);
  va_end(args);
  AlertWindowMoveFocus(window, 0);
}

void AlertWindowClear(CAlertWindow *window) {
  while (window->m_controls.Count()) {
    CAlertControl *control = window->m_controls.Pop();
    // The hover pointer must be dropped before the delete; a later mouse move or timer tick would
    // otherwise write to freed memory.
    if (window->HoverControl() == control)
      window->ResetHover();
    delete control;
  }
  window->m_redraw = true;
}

void AlertWindowMoveFocus(CAlertWindow *window, int32_t direction) {
  TArray<CAlertControl *> &list = window->m_controls;
  int32_t count = (int32_t)list.Count();
  int32_t current = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (list[(uint32_t)i]->m_flags & ALERT_CTL_FOCUS)
      current = i;
    // Both marks are taken from every control first, which leaves at most one holder of each
    // afterwards.
    list[(uint32_t)i]->m_flags &= ~(ALERT_CTL_FOCUS | ALERT_CTL_DEFAULT);
  }
  auto focusable = [&list](int32_t i) {
    return (list[(uint32_t)i]->m_flags & ALERT_CTL_FOCUSABLE) != 0;
  };
  int32_t target = -1;
  if (current >= 0) {
    if (direction == 0) {
      // Keeps the present focus; with no focus yet, direction 0 falls through to the first
      // focusable control below, which is how the initial focus is set.
      target = current;
    } else if (direction > 0) {
      for (int32_t i = current + 1; i < count && target < 0; ++i)
        target = focusable(i) ? i : -1;
    } else {
      for (int32_t i = current - 1; i >= 0 && target < 0; --i)
        target = focusable(i) ? i : -1;
    }
  }
  // Nothing found in that direction, so wrap around. With a focusable button at index 2 and a link
  // at 3, moving on from 3 finds nothing and restarts at 0, reaching 2. A lone focusable control
  // gets the focus back.
  if (target < 0) {
    if (direction >= 0) {
      for (int32_t i = 0; i < count && target < 0; ++i)
        target = focusable(i) ? i : -1;
    } else {
      for (int32_t i = count - 1; i >= 0 && target < 0; --i)
        target = focusable(i) ? i : -1;
    }
  }
  CAlertControl *focus = target >= 0 ? list[(uint32_t)target] : nullptr;
  if (focus)
    focus->m_flags |= ALERT_CTL_FOCUS;
  // A pressable focus is itself the default. Otherwise the mark goes to the first control flagged
  // ALERT_CTL_DEFAULTABLE, if there is one, and Enter presses that.
  if (focus && (focus->m_flags & ALERT_CTL_PRESSABLE)) {
    focus->m_flags |= ALERT_CTL_DEFAULT;
  } else if (CAlertControl *defaultable = FindFlag(window, ALERT_CTL_DEFAULTABLE)) {
    defaultable->m_flags |= ALERT_CTL_DEFAULT;
  }
  window->m_redraw = true;
}

// ---- Drawing ---------------------------------------------------------------

void AlertFill(const AlertTarget *target, uint32_t color, const WinRect &rect) {
  Span s;
  if (!ClipToTarget(target, rect, &s))
    return;
  for (int32_t y = s.top; y < s.bottom; ++y) {
    for (int32_t x = s.left; x < s.right; ++x)
      Blend(PixelAt(target, x, y), color);
  }
}

void AlertFrame(const AlertTarget *target, uint32_t color, const WinRect &rect, int32_t width) {
  Span s;
  if (!ClipToTarget(target, rect, &s))
    return;
  for (int32_t y = s.top; y < s.bottom; ++y) {
    // Distances are measured from the unclipped rectangle, so an edge cut off by the target does
    // not gain a band there. One pass blends each pixel at most once, which keeps the corners of a
    // translucent frame even.
    bool rowBand = y - rect.top < width || rect.bottom - 1 - y < width;
    for (int32_t x = s.left; x < s.right; ++x) {
      if (rowBand || x - rect.left < width || rect.right - 1 - x < width)
        Blend(PixelAt(target, x, y), color);
    }
  }
}

// Paints the face with a band of width a along the left and top and one of width b along the right
// and bottom. Passing the same negative shade for both gives the sunken look of a pressed button.
void AlertBevel(const AlertTarget *target, uint32_t color, const WinRect &rect, int32_t a,
                int32_t b, int32_t light, int32_t dark) {
  Span s;
  if (!ClipToTarget(target, rect, &s))
    return;
  uint32_t lightColor = Shade(color, light);
  uint32_t darkColor = Shade(color, dark);
  for (int32_t y = s.top; y < s.bottom; ++y) {
    for (int32_t x = s.left; x < s.right; ++x) {
      // The dark band lies over the light one where they cross.
      uint32_t c = color;
      if (rect.right - 1 - x < b || rect.bottom - 1 - y < b)
        c = darkColor;
      else if (x - rect.left < a || y - rect.top < a)
        c = lightColor;
      Blend(PixelAt(target, x, y), c);
    }
  }
}

void AlertFocusRect(const AlertTarget *target, uint32_t color, const WinRect &rect) {
  Span s;
  if (!ClipToTarget(target, rect, &s))
    return;
  // Clips dot by dot while the loops run over the full rectangle, so the dot pattern does not
  // shift when part of it lies outside.
  auto dot = [&](int32_t x, int32_t y) {
    if (x >= s.left && x < s.right && y >= s.top && y < s.bottom)
      Blend(PixelAt(target, x, y), color);
  };
  for (int32_t x = rect.left + 1; x < rect.right; x += 2) {
    dot(x, rect.top);
    // In a rectangle one pixel high both rows are the same, and a translucent dot would be blended
    // twice.
    if (rect.bottom - 1 != rect.top)
      dot(x, rect.bottom - 1);
  }
  for (int32_t y = rect.top + 2; y < rect.bottom - 1; y += 2) {
    dot(rect.left, y);
    if (rect.right - 1 != rect.left)
      dot(rect.right - 1, y);
  }
}

void AlertDrawText(CAlertWindow *window, const AlertTextSpec &spec) {
  uint32_t font = window->FontOfStyle(spec.style);
  // The low five bits hold alignment and ALERT_STYLE_LINES; the higher bits have already served to
  // choose the font.
  uint32_t flags = spec.style & 0x1F;
  int32_t step = window->GetFontHeight(font) + (int32_t)window->GetFontSizeClass(font);
  WinRect rect = spec.rect;
  const char *text = spec.text;
  const char *next = text;
  window->DrawText(font, spec.color, rect, flags, text, &next);
  if (!(spec.style & ALERT_STYLE_LINES))
    return;
  // next is where the last call stopped. The comparison with text ends the loop if a call made no
  // progress, which would otherwise repeat the same line down the rectangle.
  while (*next && next != text) {
    rect.top += step;
    // A line is drawn if it starts above the bottom edge, even when its full height does not fit.
    if (rect.top >= rect.bottom)
      break;
    text = next;
    window->DrawText(font, spec.color, rect, flags, text, &next);
  }
}

void AlertDrawButton(CAlertWindow *window, const CAlertControl *control, uint32_t faceColor,
                     uint32_t textColor) {
  if (control->m_width < 2 || control->m_height < 2)
    return;
  const AlertTarget *target = &window->Target();
  bool isDefault = (control->m_flags & ALERT_CTL_DEFAULT) != 0;
  bool pressed = (control->m_flags & ALERT_CTL_PRESSED) != 0;
  WinRect r = control->m_rect;
  // Makes room for the black frame drawn around the default button below.
  if (isDefault)
    r = WinRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (!pressed)
    AlertBevel(target, faceColor, r, 1, 2, 64, -64);
  else if (isDefault)
    AlertBevel(target, faceColor, r, 1, 1, -64, -64);
  else
    AlertBevel(target, faceColor, r, 2, 2, -64, -64);
  if (isDefault)
    AlertFrame(target, BLACK, control->m_rect, 1);
  WinRect caption = r;
  // Trimming opposite sides moves the centred caption one pixel right and down when pressed: for r
  // from 10 to 86 it is centred in 10 to 85 normally and in 11 to 86 when pressed.
  if (pressed) {
    caption.left += 1;
    caption.top += 1;
  } else {
    caption.right -= 1;
    caption.bottom -= 1;
  }
  AlertDrawText(window, AlertTextSpec{textColor, caption, ALERT_STYLE_CENTER | ALERT_STYLE_VCENTER,
                                      control->GetText()});
  // The inset of 4 on both sides needs more than 8 pixels to leave anything. It is measured from
  // the full rectangle, not r, so the dots stay in place when the button gains or loses the
  // default frame.
  if ((control->m_flags & ALERT_CTL_FOCUS) && control->m_width > 8 && control->m_height > 8) {
    const WinRect &o = control->m_rect;
    AlertFocusRect(target, BLACK, WinRect{o.left + 4, o.top + 4, o.right - 4, o.bottom - 4});
  }
}
