// Keyboard: scan codes and virtual keys of the US layout, the key state
// tables, and the characters that key downs make.
#include <cstring>

#include "platform/win/win.h"
#include "platform/win/win_internal.h"

namespace {

// Virtual key of each scan code (without the extended prefix), US layout.
// The keypad's codes give the keys it has without Num Lock. 0x71 and 0x72
// are the Hanja and Hangul keys of Korean keyboards.
const uint8_t SCAN_TO_VK[0x80] = {
    // 0x00
    0, VK_ESCAPE, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', VK_OEM_MINUS,
    VK_OEM_PLUS, VK_BACK, VK_TAB,
    // 0x10
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', VK_OEM_4, VK_OEM_6, VK_RETURN,
    VK_CONTROL, 'A', 'S',
    // 0x20
    'D', 'F', 'G', 'H', 'J', 'K', 'L', VK_OEM_1, VK_OEM_7, VK_OEM_3, VK_SHIFT, VK_OEM_5, 'Z',
    'X', 'C', 'V',
    // 0x30
    'B', 'N', 'M', VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2, VK_SHIFT, VK_MULTIPLY, VK_MENU,
    VK_SPACE, VK_CAPITAL, VK_F1, VK_F1 + 1, VK_F1 + 2, VK_F1 + 3, VK_F1 + 4,
    // 0x40
    VK_F1 + 5, VK_F1 + 6, VK_F1 + 7, VK_F1 + 8, VK_F10, VK_NUMLOCK, VK_SCROLL, VK_HOME, VK_UP,
    VK_PRIOR, VK_SUBTRACT, VK_LEFT, VK_CLEAR, VK_RIGHT, VK_ADD, VK_END,
    // 0x50
    VK_DOWN, VK_NEXT, VK_INSERT, VK_DELETE, VK_SNAPSHOT, 0, VK_OEM_102, VK_F1 + 10, VK_F12, 0,
    0, VK_LWIN, VK_RWIN, VK_APPS, 0, 0,
    // 0x60
    0, 0, 0, 0, VK_F12 + 1, VK_F12 + 2, VK_F12 + 3, VK_F12 + 4, VK_F12 + 5, VK_F12 + 6,
    VK_F12 + 7, VK_F12 + 8, VK_F12 + 9, VK_F12 + 10, VK_F12 + 11, 0,
    // 0x70
    0, VK_HANJA, VK_HANGUL, 0, 0, 0, VK_F24, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Sits just above the 8-bit scan code, so one uint16_t holds both: EXT | 0x1C is the keypad's
// Enter, plain 0x1C the main one.
constexpr uint16_t EXT = 0x100;

struct SdlKey {
  uint16_t sdl;
  uint16_t scan;  // EXT for the extended prefix
};

// SDL's scan codes name physical keys as a US keyboard labels them.
const SdlKey SDL_KEYS[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_PRINTSCREEN, EXT | 0x37}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_PAUSE, 0x45}, {SDL_SCANCODE_INSERT, EXT | 0x52},
    {SDL_SCANCODE_HOME, EXT | 0x47}, {SDL_SCANCODE_PAGEUP, EXT | 0x49},
    {SDL_SCANCODE_DELETE, EXT | 0x53}, {SDL_SCANCODE_END, EXT | 0x4F},
    {SDL_SCANCODE_PAGEDOWN, EXT | 0x51}, {SDL_SCANCODE_RIGHT, EXT | 0x4D},
    {SDL_SCANCODE_LEFT, EXT | 0x4B}, {SDL_SCANCODE_DOWN, EXT | 0x50},
    {SDL_SCANCODE_UP, EXT | 0x48}, {SDL_SCANCODE_NUMLOCKCLEAR, EXT | 0x45},
    {SDL_SCANCODE_KP_DIVIDE, EXT | 0x35}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, EXT | 0x1C}, {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, EXT | 0x5D},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67}, {SDL_SCANCODE_F17, 0x68}, {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6A}, {SDL_SCANCODE_F20, 0x6B}, {SDL_SCANCODE_F21, 0x6C},
    {SDL_SCANCODE_F22, 0x6D}, {SDL_SCANCODE_F23, 0x6E}, {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_LANG1, 0x72}, {SDL_SCANCODE_LANG2, 0x71},
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, EXT | 0x5B}, {SDL_SCANCODE_RCTRL, EXT | 0x1D},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_RALT, EXT | 0x38},
    {SDL_SCANCODE_RGUI, EXT | 0x5C},
};

// Keypad keys that give digits while Num Lock is on, in the order 0 to 9.
const uint16_t KEYPAD_DIGITS[10] = {
    SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
    SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
    SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};

// Indexed by the digit itself, so it starts with the character on the 0 key: index 2 gives '@'.
const char DIGITS_SHIFTED[] = ")!@#$%^&*(";

// The characters of a key that is neither letter nor digit, without and with Shift. Keys that
// Shift doesn't change carry the same character twice.
struct OemChar {
  uint8_t vk;
  char plain, shifted;
};
const OemChar OEM_CHARS[] = {
    {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
    {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},     {VK_OEM_102, '\\', '|'},
    {VK_SPACE, ' ', ' '},     {VK_MULTIPLY, '*', '*'},   {VK_ADD, '+', '+'},
    {VK_SUBTRACT, '-', '-'},  {VK_DIVIDE, '/', '/'},     {VK_DECIMAL, '.', '.'},
    {VK_BACK, 8, 8},          {VK_TAB, 9, 9},            {VK_RETURN, 13, 13},
    {VK_ESCAPE, 27, 27},
};

// Bit 0x80 of a key's state means held and bit 1 is its toggle; this looks at the first alone.
bool Down(const uint8_t *keys, uint32_t vk) {
  return (keys[vk & 0xFF] & 0x80) != 0;
}

// Takes the lock itself, so WinTranslateMessage lets go of its own before calling. A message whose
// window is gone or null goes to the current thread's queue. The character keeps the key's lParam.
void PostChar(const WinMessage *msg, uint32_t message, char16_t ch) {
  auto lock = WinLock();
  WinWindowRec *rec = WinFind(msg->window);
  WinQueue *queue = rec ? rec->queue : WinCurrentQueue();
  // Next in line, ahead of input that came after the key.
  WinPostLocked(queue, WinMessage{msg->window, message, ch, msg->lParam}, true);
}

}  // namespace

// Looks the key up in SDL_KEYS, takes the virtual key from SCAN_TO_VK and then corrects the keys
// that share a scan code with another. False for a key not in the table, with *key untouched.
bool WinKeyFromSdl(int sdlScancode, bool numLock, WinKey *key) {
  for (const SdlKey &entry : SDL_KEYS) {
    if (entry.sdl != sdlScancode) {
      continue;
    }
    key->scan = entry.scan & 0xFF;
    key->extended = (entry.scan & EXT) != 0;
    key->vk = SCAN_TO_VK[key->scan & 0x7F];
    // SCAN_TO_VK ignores the extended prefix, so these codes would name the wrong key: Print
    // Screen (0x37) would come out as VK_MULTIPLY, Pause (0x45) as VK_NUMLOCK and the keypad's
    // slash (0x35) as VK_OEM_2.
    switch (sdlScancode) {
      case SDL_SCANCODE_PRINTSCREEN:
        key->vk = VK_SNAPSHOT;
        break;
      case SDL_SCANCODE_PAUSE:
        key->vk = VK_PAUSE;
        break;
      case SDL_SCANCODE_KP_DIVIDE:
        key->vk = VK_DIVIDE;
        break;
      case SDL_SCANCODE_KP_PERIOD:
        // Without Num Lock the table's VK_DELETE stands.
        if (numLock) {
          key->vk = VK_DECIMAL;
        }
        break;
      default:
        for (uint32_t d = 0; d < 10; ++d) {
          // With Num Lock, keypad 7 (scan 0x47) turns from VK_HOME into VK_NUMPAD0 + 7. The Home
          // key shares that scan code but has another SDL code, so it stays VK_HOME.
          if (numLock && KEYPAD_DIGITS[d] == sdlScancode) {
            key->vk = VK_NUMPAD0 + d;
          }
        }
        break;
    }
    return key->vk != 0;
  }
  return false;
}

// Knows Shift only; callers work Caps Lock into the flag beforehand. Keypad digits ignore it. 0
// means the key makes no character.
char16_t WinKeyUsChar(uint32_t vk, bool shift) {
  if (vk >= 'A' && vk <= 'Z') {
    // Letter keys have the code of their capital, so the small letter is 32 further: 'A' is 65,
    // 'a' is 97.
    return (char16_t)(shift ? vk : vk + 32);
  }
  if (vk >= '0' && vk <= '9') {
    return (char16_t)(shift ? DIGITS_SHIFTED[vk - '0'] : vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
    return (char16_t)('0' + vk - VK_NUMPAD0);
  }
  for (const OemChar &entry : OEM_CHARS) {
    if (entry.vk == vk) {
      return (char16_t)(shift ? entry.shifted : entry.plain);
    }
  }
  return 0;
}

// Turns a generic modifier into its left or right key. The Shifts differ by scan code, as neither
// has the extended prefix; Control and Alt share a scan code per pair and differ by the prefix.
// Other keys come back unchanged, cut to the table's range.
uint32_t WinKeySide(uint32_t vk, uint32_t scan, bool extended) {
  switch (vk) {
    case VK_SHIFT:
      return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
    default:
      return vk & 0xFF;
  }
}

// Records one key change in a 256-entry state table. For Shift, Control and Alt it sets the sided
// key first and then derives the generic one from both sides.
void WinKeyStateApply(uint8_t *keys, uint32_t vk, uint32_t scan, bool extended, bool down) {
  uint32_t side = WinKeySide(vk, scan, extended);
  // Only the change from up to down flips the toggle; auto-repeat sends further downs for a held
  // key, which must not flip it again.
  if (down && !(keys[side] & 0x80)) {
    keys[side] ^= 1;
  }
  keys[side] = (uint8_t)(down ? keys[side] | 0x80 : keys[side] & ~0x80);
  if (side != (vk & 0xFF)) {
    // Left keys have even codes and the right one is the next, so clearing the lowest bit finds
    // the left from either: 0xA1 (right Shift) gives 0xA0.
    uint32_t pair = side & ~1u;  // the left key; the right one follows it
    // The generic key stays down while either side is held: with both Shifts down, releasing the
    // left leaves VK_SHIFT set because of the right.
    bool any = (keys[pair] | keys[pair + 1]) & 0x80;
    keys[vk] = (uint8_t)(any ? keys[vk] | 0x80 : keys[vk] & ~0x80);
  }
}

// The reverse of the button loop in WinKeyTake, plus Shift and Control. These two are read from
// the generic entries, which WinKeyStateApply keeps in step with both sides.
uint32_t WinMouseFlags(const uint8_t *keys) {
  uint32_t flags = 0;
  flags |= Down(keys, VK_LBUTTON) ? MK_LBUTTON : 0;
  flags |= Down(keys, VK_RBUTTON) ? MK_RBUTTON : 0;
  flags |= Down(keys, VK_MBUTTON) ? MK_MBUTTON : 0;
  flags |= Down(keys, VK_XBUTTON1) ? MK_XBUTTON1 : 0;
  flags |= Down(keys, VK_XBUTTON2) ? MK_XBUTTON2 : 0;
  flags |= Down(keys, VK_SHIFT) ? MK_SHIFT : 0;
  flags |= Down(keys, VK_CONTROL) ? MK_CONTROL : 0;
  return flags;
}

// Brings the queue's own key table up to date with one message, so that WinGetKeyState answers as
// of the messages taken so far, while g_win.keys may already be ahead. Takes no lock itself.
void WinKeyTake(WinQueue *queue, const WinMessage &msg) {
  uint8_t *keys = queue->keys;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
      uint32_t lParam = (uint32_t)msg.lParam;
      bool down = !(lParam & WIN_KEY_UP);
      // The scan code is in bits 16 to 23 of lParam: 0x002A0001 gives 0x2A, the left Shift.
      WinKeyStateApply(keys, (uint32_t)msg.wParam & 0xFF, (lParam >> 16) & 0xFF,
                       (lParam & WIN_KEY_EXTENDED) != 0, down);
      // The lock keys' toggles are the keyboard's own.
      for (uint32_t vk : {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) {
        // Keeps the held bit from this queue but takes the toggle from g_win.keys, overriding what
        // WinKeyStateApply just flipped. A queue that missed a Caps Lock press is put right by the
        // next key message of any kind.
        keys[vk] = (uint8_t)((keys[vk] & 0x80) | (g_win.keys[vk] & 1));
      }
      break;
    }
    default:
      // The wheel message lies inside this range of numbers, so it has to be excluded by name; it
      // leaves the buttons as they were.
      if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_XBUTTONDBLCLK &&
          msg.message != WM_MOUSEWHEEL) {
        uint32_t flags = (uint32_t)msg.wParam;
        const struct {
          uint32_t mk, vk;
        } BUTTONS[] = {{MK_LBUTTON, VK_LBUTTON},
                        {MK_RBUTTON, VK_RBUTTON},
                        {MK_MBUTTON, VK_MBUTTON},
                        {MK_XBUTTON1, VK_XBUTTON1},
                        {MK_XBUTTON2, VK_XBUTTON2}};
        for (const auto &b : BUTTONS) {
          // Each mouse message carries the state of all five buttons, so a release that this queue
          // never saw is corrected by the next move. Toggles are left alone.
          keys[b.vk] = (uint8_t)((flags & b.mk) ? keys[b.vk] | 0x80 : keys[b.vk] & ~0x80);
        }
      }
      break;
  }
}

// Reads the current queue's table. A held key sets the top bit, which makes the result negative;
// the lowest bit is the toggle, so Caps Lock on but not held gives 1.
int16_t WinGetKeyState(uint32_t virtualKey) {
  auto lock = WinLock();
  uint8_t state = WinCurrentQueue()->keys[virtualKey & 0xFF];
  return (int16_t)(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

// Reads the shared table instead of the queue's, so it doesn't wait for messages to be taken. Only
// the held bit is reported, not the toggle.
int16_t WinGetAsyncKeyState(uint32_t virtualKey) {
  auto lock = WinLock();
  return (int16_t)((g_win.keys[virtualKey & 0xFF] & 0x80) ? 0x8000 : 0);
}

// Takes codes without the extended prefix; 0x80 and above give 0, as do unused codes.
uint32_t WinScanToVirtualKey(uint32_t scanCode) {
  return scanCode < 0x80 ? SCAN_TO_VK[scanCode] : 0;
}

// The reverse of SCAN_TO_VK. The result has no extended prefix, so left and right Control both
// give 0x1D. 0 means no scan code is known.
uint32_t WinVirtualKeyToScan(uint32_t virtualKey) {
  // Scan codes of keypad 0 to 9. The main table names these keys by their use without Num Lock, so
  // a search for VK_NUMPAD0 and its followers would find nothing.
  static const uint8_t KEYPAD[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  // The sided modifiers and the three keys after them don't appear in SCAN_TO_VK either, so the
  // search below can't find them.
  switch (virtualKey) {
    case VK_LSHIFT:
      return 0x2A;
    case VK_RSHIFT:
      return 0x36;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return 0x1D;
    case VK_LMENU:
    case VK_RMENU:
      return 0x38;
    case VK_DECIMAL:
      return 0x53;
    case VK_DIVIDE:
      return 0x35;
    case VK_PAUSE:
      return 0x45;
    default:
      break;
  }
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) {
    return KEYPAD[virtualKey - VK_NUMPAD0];
  }
  // The lowest scan code wins where a key appears twice: VK_SHIFT gives 0x2A, not 0x36. Key 0 is
  // refused, since it would match the table's unused entries.
  for (uint32_t scan = 1; scan < 0x80; ++scan) {
    if (virtualKey && SCAN_TO_VK[scan] == virtualKey) {
      return scan;
    }
  }
  return 0;
}

// The character on a key's cap. With a display it follows the user's layout through SDL, otherwise
// the US layout.
char16_t WinScanToChar(uint32_t scanCode) {
  bool display;
  {
    auto lock = WinLock();
    display = g_win.display;
  }
  if (!display) {
    // The US layout; letters as their upper case, as the key caps show them.
    uint32_t vk = WinScanToVirtualKey(scanCode);
    // Shift is passed for letters only, so 0x1E gives 'A' while 0x02 gives '1' and not '!'.
    return WinKeyUsChar(vk, vk >= 'A' && vk <= 'Z');
  }
  for (const SdlKey &entry : SDL_KEYS) {
    // Compares the prefix as well: 0x35 is the slash key, EXT | 0x35 the keypad's. Where two keys
    // share a code, as with 0x2B, the first entry decides.
    if (entry.scan != scanCode) {
      continue;
    }
    SDL_Keycode code = SDL_GetKeyFromScancode((SDL_Scancode)entry.sdl);
    // SDL sets the mask bit on keys that have no character, such as the arrows. Codes beyond
    // 0xFFFF wouldn't fit one UTF-16 unit, and 127 is Delete.
    if ((code & SDLK_SCANCODE_MASK) || code <= 0 || code > 0xFFFF || code == 127) {
      return 0;
    }
    if (code >= 'a' && code <= 'z') {
      code -= 32;
    }
    return (char16_t)code;
  }
  return 0;
}

// Returns whether the message was a key message, not whether a character was posted: key ups
// return true and post nothing.
bool WinTranslateMessage(const WinMessage *msg) {
  bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  if (!keyDown && msg->message != WM_KEYUP && msg->message != WM_SYSKEYUP) {
    return false;
  }
  if (!keyDown) {
    return true;
  }
  bool ctrl, alt, shift, caps;
  {
    auto lock = WinLock();
    // The modifiers come from the queue's table and not g_win.keys, so they are those in force at
    // this message, even if the user has let go since.
    const uint8_t *keys = WinCurrentQueue()->keys;
    ctrl = Down(keys, VK_CONTROL);
    alt = Down(keys, VK_MENU);
    shift = Down(keys, VK_SHIFT);
    caps = (keys[VK_CAPITAL] & 1) != 0;
  }
  uint32_t vk = (uint32_t)msg->wParam & 0xFF;
  char16_t ch = 0;
  if (msg->message == WM_KEYDOWN) {
    // Printable text comes from the keyboard's text input; only control
    // characters are made here.
    switch (vk) {
      case VK_BACK:
        ch = ctrl ? 0x7F : 8;
        break;
      case VK_TAB:
        ch = ctrl ? 0 : 9;
        break;
      case VK_RETURN:
        ch = ctrl ? 10 : 13;
        break;
      case VK_ESCAPE:
        ch = 27;
        break;
      case VK_OEM_4:
      case VK_OEM_5:
      case VK_OEM_6:
        ch = ctrl && !alt ? (char16_t)(27 + vk - VK_OEM_4) : 0;
        break;
      default:
        // Ctrl+A to Ctrl+Z give 1 to 26, so Ctrl+C gives 3. With Alt held as well nothing is made,
        // as many layouts use that pair to type further characters.
        if (ctrl && !alt && vk >= 'A' && vk <= 'Z') {
          ch = (char16_t)(vk - 'A' + 1);
        }
        break;
    }
    if (ch) {
      PostChar(msg, WM_CHAR, ch);
    }
    return true;
  }
  // A system key down without the Alt flag, or with Control held, posts no character.
  if ((msg->lParam & WIN_KEY_ALT) && !ctrl) {
    // Caps Lock reverses Shift for letters only: Alt+Shift+F with Caps Lock on gives 'f', while
    // Alt+Shift+1 gives '!' either way.
    bool upper = vk >= 'A' && vk <= 'Z' ? shift != caps : shift;
    ch = WinKeyUsChar(vk, upper);
    if (ch) {
      PostChar(msg, WM_SYSCHAR, ch);
    }
  }
  return true;
}
