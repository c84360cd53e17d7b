// Input at the platform edge: window messages posted to the headless
// queue, and SDL events where the input-method layer reads them.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/event/evt_internal.h"
#include "platform/win/win_sdl.h"
#include "testing/ui/uikit.h"

namespace {

// Keys that send the extended prefix.
bool IsExtended(uint32_t vk) {
  switch (vk) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    case VK_DELETE:
    case VK_DIVIDE:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
      return true;
    default:
      return false;
  }
}

// The high bit of a key state means held down; the low one is only the toggle. Mouse buttons are
// not read here, they come from m_held.
uint32_t MouseKeys() {
  uint32_t mk = 0;
  if (WinGetKeyState(VK_SHIFT) & 0x8000)
    mk |= MK_SHIFT;
  if (WinGetKeyState(VK_CONTROL) & 0x8000)
    mk |= MK_CONTROL;
  return mk;
}

// mk is the button's bit among the held keys. x names the extra button for the high word of wParam
// and is 0 for the three ordinary ones.
struct ButtonMessages {
  uint32_t down, up, dbl, mk, x;
};

ButtonMessages MessagesOf(uint32_t button) {
  switch (button) {
    case 0: return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON, 0};
    case 1: return {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON, 0};
    case 2: return {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON, 0};
    case 3: return {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, MK_XBUTTON1, XBUTTON1};
    case 4: return {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK, MK_XBUTTON2, XBUTTON2};
    default:
      ASSERT_ALWAYS("button < 5");
      return {};
  }
}

}  // namespace

// In a client area of 1024 by 768, (0.5, 0.5) gives column 512 and row 383. The bottom edge, y =
// 0, is row 767, while y = 1 gives row -1, just above the area.
WinPoint UiRig::UiToPixel(float x, float y) const {
  WinRect client = {};
  WinGetClientRect(m_window, &client);
  // The inverse of the event layer's x = col / width, y = 1 - (row + 1) / height.
  return WinPoint{(int32_t)std::lround(x * (float)client.right),
                  (int32_t)std::lround((1.0f - y) * (float)client.bottom - 1.0f)};
}

// Carries the held buttons, so a move between ButtonDown and ButtonUp arrives as a drag.
void UiRig::MouseMove(int32_t x, int32_t y) {
  WinPostMessage(m_window, WM_MOUSEMOVE, m_held | MouseKeys(), WinMakeLParam((uint32_t)x, (uint32_t)y));
}

void UiRig::ButtonDown(uint32_t button, int32_t x, int32_t y, bool doubleClick) {
  ButtonMessages m = MessagesOf(button);
  // Set before posting, because a press message counts its own button among those held.
  m_held |= m.mk;
  WinPostMessage(m_window, doubleClick ? m.dbl : m.down, (m.x << 16) | m_held | MouseKeys(),
                 WinMakeLParam((uint32_t)x, (uint32_t)y));
}

void UiRig::ButtonUp(uint32_t button, int32_t x, int32_t y) {
  ButtonMessages m = MessagesOf(button);
  // Cleared before posting: the release no longer lists its own button, but still lists others
  // held down.
  m_held &= ~m.mk;
  WinPostMessage(m_window, m.up, (m.x << 16) | m_held | MouseKeys(),
                 WinMakeLParam((uint32_t)x, (uint32_t)y));
}

// The move goes first, so that the pointer is already at the spot when the press arrives.
void UiRig::Click(uint32_t button, int32_t x, int32_t y) {
  MouseMove(x, y);
  ButtonDown(button, x, y);
  ButtonUp(button, x, y);
}

void UiRig::ClickUi(uint32_t button, float x, float y) {
  WinPoint p = UiToPixel(x, y);
  Click(button, p.x, p.y);
}

void UiRig::Wheel(int32_t distance, int32_t x, int32_t y) {
  // The wheel's position is the screen's.
  WinPoint p = {x, y};
  WinClientToScreen(m_window, &p);
  // The distance travels as a signed 16-bit value in the high word: -120 becomes 0xFF88 there. It
  // must stay within -32768 to 32767, or its sign changes.
  WinPostMessage(m_window, WM_MOUSEWHEEL,
                 ((uint32_t)(uint16_t)(int16_t)distance << 16) | m_held | MouseKeys(),
                 WinMakeLParam((uint32_t)p.x, (uint32_t)p.y));
}

void UiRig::PostKey(uint32_t vk, bool down, bool repeat) {
  // Alt held makes the system's key messages, as the keyboard does.
  bool alt = vk == VK_MENU || (WinGetAsyncKeyState(VK_MENU) & 0x8000) ||
             (WinGetKeyState(VK_MENU) & 0x8000);
  // Alt itself counts as held in its own messages, so both its press and its release take the
  // system form.
  uint32_t message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  uint32_t scan = WinVirtualKeyToScan(vk);
  // The low word is the repeat count, 1 for each message, even when repeat is set; the scan code
  // starts at bit 16.
  uint32_t lParam = 1 | (scan << 16) | (IsExtended(vk) ? WIN_KEY_EXTENDED : 0) |
                    (alt ? WIN_KEY_ALT : 0);
  // A release finds the key down before it, so it has the previous-state bit too; a press has it
  // only as a repeat.
  if (!down)
    lParam |= WIN_KEY_PREVIOUS | WIN_KEY_UP;
  else if (repeat)
    lParam |= WIN_KEY_PREVIOUS;
  WinPostMessage(m_window, message, vk, (WinLParam)lParam);
}

void UiRig::Key(uint32_t virtualKey, bool down, bool repeat) {
  PostKey(virtualKey, down, repeat);
}

// With Control and A, the order is Control down, A down, A up, Control up, so the modifier spans
// the whole stroke.
void UiRig::Keys(std::initializer_list<uint32_t> virtualKeys) {
  for (uint32_t vk : virtualKeys)
    PostKey(vk, true, false);
  for (auto it = std::rbegin(virtualKeys); it != std::rend(virtualKeys); ++it)
    PostKey(*it, false, false);
}

// Posts no key messages around the characters. A character outside the basic plane arrives as two
// messages, high surrogate first.
void UiRig::Type(const std::u16string &text) {
  for (char16_t unit : text)
    WinPostMessage(m_window, WM_CHAR, unit, 1);
}

void UiRig::Resize(int32_t width, int32_t height) {
  // The flags make the call ignore the zero position and order, so only the size changes.
  WinSetWindowPos(m_window, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void UiRig::Activate(bool active) {
  WinPostMessage(m_window, WM_ACTIVATEAPP, active ? 1 : 0, 0);
  WinPostMessage(m_window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

void UiRig::TextInput(const char *utf8) {
  SDL_Event e = {};
  e.type = SDL_TEXTINPUT;
  // The zeroed event supplies the terminator, as at most size - 1 bytes are copied; longer text is
  // cut there.
  strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
  WinSdlInjectEvent(m_window, &e);
}

void UiRig::TextEditing(const char *utf8, int32_t start, int32_t length) {
  SDL_Event e = {};
  // Text that fits with its terminator goes inside the event; anything longer goes whole in a heap
  // copy, never cut.
  if (strlen(utf8) < sizeof(e.edit.text)) {
    e.type = SDL_TEXTEDITING;
    strncpy(e.edit.text, utf8, sizeof(e.edit.text) - 1);
    e.edit.start = start;
    e.edit.length = length;
  } else {
    // The receiver frees the long form's text.
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.text = SDL_strdup(utf8);
    e.editExt.start = start;
    e.editExt.length = length;
  }
  WinSdlInjectEvent(m_window, &e);
}

// Both halves of the stroke carry the wanted lock state as their modifier, so the call names a
// state instead of flipping the current one.
void UiRig::SetCapsLock(bool on) {
  uint16_t mod = on ? KMOD_CAPS : 0;
  WinSdlInjectKey(m_window, SDL_SCANCODE_CAPSLOCK, true, mod);
  WinSdlInjectKey(m_window, SDL_SCANCODE_CAPSLOCK, false, mod);
}

// Needs the context to exist already. A refused post fails the test but lets it go on.
void UiRig::PushEvent(uint32_t id, const void *payload, uint32_t bytes) {
  ASSERT(m_context);
  bool posted = EventContextPost(m_context, id, bytes, payload, 0, nullptr);
  EXPECT_TRUE(posted) << "event " << id << " not posted";
}
