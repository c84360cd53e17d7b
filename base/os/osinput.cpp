// The OS input queue, key codes, mouse capture and relative mode, and the
// message pump of the UI thread.
#include "base/os/osinput.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osinput_internal.h"
#include "base/os/osmain.h"

namespace {

// Messages of the input-method layer and the window's own.
constexpr uint32_t WM_INPUT_LANG_CHANGE = 0x0051;
constexpr uint32_t WM_IME_START_COMPOSITION = 0x010D;
constexpr uint32_t WM_IME_END_COMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_IME_SET_CONTEXT = 0x0281;
constexpr uint32_t WM_IME_NOTIFY = 0x0282;
// The program's own messages start at 0x8000, which is WM_APP in Win32, so they stay clear of the
// system's numbers.
constexpr uint32_t MSG_DEVICE_RESET_NEEDED = 0x8000;
constexpr uint32_t MSG_DEVICE_RESET = 0x8001;
constexpr uint32_t MSG_IME_READING = 0x8002;
constexpr uint32_t MSG_IME_CHAR = 0x8003;
constexpr uint32_t MSG_IME_FIRST_COPY = 0x8004;
constexpr uint32_t MSG_IME_LAST_COPY = 0x800A;
// These are wParam values of WM_DEVICECHANGE, not messages, so sharing 0x8000 and 0x8004 with the
// list above causes no clash.
constexpr uint32_t DEVICE_ARRIVAL = 0x8000;
constexpr uint32_t DEVICE_REMOVE_COMPLETE = 0x8004;
constexpr uint32_t REPEAT_BIT = 0x40000000;  // lParam: the key was down before

// ---- Key table -------------------------------------------------------------

struct OsKey {
  uint32_t vKey;
  uint32_t key;
};

// Marks the extended twin of a virtual key in the table: 0x0D is key 20, but 0x0D | X is key 105.
constexpr uint32_t X = VK_EXTENDED;

// One list serves both directions of lookup. A key may stand under two virtual keys, as 92 does
// under 0x6E and 0x2E, but a virtual key must stand here once, or its later entry would not be
// found.
const OsKey KEYS[] = {
    {0x12, 0},        {0x11, 1},        {0x10, 2},        {0xDE, 3},        {0xDC, 4},
    {0x14, 5},        {0xBC, 6},        {0xBD, 7},        {0xBB, 8},        {0x1B, 9},
    {0xDB, 10},       {0x90 | X, 11},   {0xBE, 12},       {0xDD, 13},       {0xBA, 14},
    {0xBF, 15},       {0xC0, 17},       {0x08, 18},       {0x2E | X, 19},   {0x0D, 20},
    {0x20, 21},       {0x09, 22},       {0x23 | X, 23},   {0x24 | X, 24},   {0x2D | X, 25},
    {0x22 | X, 26},   {0x21 | X, 27},   {0x28 | X, 28},   {0x25 | X, 29},   {0x27 | X, 30},
    {0x26 | X, 31},   {0x70, 32},       {0x71, 33},       {0x72, 34},       {0x73, 35},
    {0x74, 36},       {0x75, 37},       {0x76, 38},       {0x77, 39},       {0x78, 40},
    {0x79, 41},       {0x7A, 42},       {0x7B, 43},       {'0', 48},        {'1', 49},
    {'2', 50},        {'3', 51},        {'4', 52},        {'5', 53},        {'6', 54},
    {'7', 55},        {'8', 56},        {'9', 57},        {'A', 65},        {'B', 66},
    {'C', 67},        {'D', 68},        {'E', 69},        {'F', 70},        {'G', 71},
    {'H', 72},        {'I', 73},        {'J', 74},        {'K', 75},        {'L', 76},
    {'M', 77},        {'N', 78},        {'O', 79},        {'P', 80},        {'Q', 81},
    {'R', 82},        {'S', 83},        {'T', 84},        {'U', 85},        {'V', 86},
    {'W', 87},        {'X', 88},        {'Y', 89},        {'Z', 90},        {0x6B, 91},
    {0x6E, 92},       {0x2E, 92},       {0x6F, 93},       {0xBF | X, 93},   {0x6A, 94},
    {0x60, 95},       {0x61, 96},       {0x62, 97},       {0x63, 98},       {0x64, 99},
    {0x65, 100},      {0x66, 101},      {0x67, 102},      {0x68, 103},      {0x69, 104},
    // The keypad without Num Lock.
    {0x2D, 95},       {0x23, 96},       {0x28, 97},       {0x22, 98},       {0x25, 99},
    {0x0C, 100},      {0x27, 101},      {0x24, 102},      {0x26, 103},      {0x21, 104},
    {0x0D | X, 105},  {0x6D, 106},      {0x15, 112},      {0x19, 113},      {0x12 | X, 114},
    {0x11 | X, 115},
};
constexpr uint32_t KEY_COUNT = sizeof(KEYS) / sizeof(KEYS[0]);
static_assert(KEY_COUNT == 111, "the key table has 111 entries");

OsKey s_byKey[KEY_COUNT];
OsKey s_byVKey[KEY_COUNT];

// Makes one copy ordered by key and one by virtual key, since FindByKey and OsKeyFromVirtualKey
// each do a binary search and need their own order.
void OsKeyTableInit() {
  memcpy(s_byKey, KEYS, sizeof(KEYS));
  memcpy(s_byVKey, KEYS, sizeof(KEYS));
  // Stable: of the keys with two virtual keys, the first listed names it.
  std::stable_sort(s_byKey, s_byKey + KEY_COUNT,
                   [](const OsKey &a, const OsKey &b) { return a.key < b.key; });
  std::stable_sort(s_byVKey, s_byVKey + KEY_COUNT,
                   [](const OsKey &a, const OsKey &b) { return a.vKey < b.vKey; });
}

// Runs the sort during static initialisation, so lookups need no set-up call. Static initialisers
// of other files cannot count on the tables being ready.
const bool s_keyTableBuilt = [] {
  OsKeyTableInit();
  return true;
}();

// lower_bound stops at the first of equal keys, so key 92 gives 0x6E, which is listed ahead of
// 0x2E. Null when the key is not in the table.
const OsKey *FindByKey(uint32_t key) {
  const OsKey *begin = s_byKey, *end = s_byKey + KEY_COUNT;
  const OsKey *entry = std::lower_bound(
      begin, end, key, [](const OsKey &a, uint32_t k) { return a.key < k; });
  return entry != end && entry->key == key ? entry : nullptr;
}

// ---- State -----------------------------------------------------------------

OsInputQueue s_queue;
// Null when there is no input-method layer. Single hooks may be null too, so each use tests both
// the table and the hook.
const OsImeHooks *s_ime;

// The first bit set takes the mouse capture and the last one cleared gives it up.
uint32_t s_buttons;     // bit per button down
bool s_trackingLeave;   // a leave notice has been asked for
bool s_relative;
// In relative mode the cursor returns to this point after each move, and movement is measured from
// it.
WinPoint s_basis;
WinPoint s_savedCursor;

uint32_t ImeFilter(OsInput *input) {
  return s_ime && s_ime->filter ? s_ime->filter(input) : 0;
}

// The queue is raw bytes without record headers, so all records must have the one size fixed by
// the first append.
void CheckSize(uint32_t size) {
  ASSERT(size);
  ASSERT_MSG(!s_queue.m_size || (size == s_queue.m_size), "!m_size || (size == m_size)");
}

// Nonzero for a repeat, but not 1: an lParam of 0x40000000 gives 0x4000. Test it against zero.
uint32_t Repeat(uint32_t lParam) {
  return (lParam >> 16) & (REPEAT_BIT >> 16);
}

bool TranslateChar(const OsInput &input, uint32_t kind, OsMsg *msg) {
  uint32_t ch = WinLoWord(input.wParam);
  // Control characters such as Backspace (8) and Enter (13) are dropped; those keys are reported
  // through TranslateKey.
  if (ch < 32 || ch == 127)
    return false;
  msg->kind = kind;
  msg->value = ch;
  msg->flag = Repeat(input.lParam);
  return true;
}

// Finds the key from the scan code in lParam; wParam only singles out the two special cases. kind
// is written first, so msg may be changed even when the result is false. For Alt+Enter and Alt+F4
// only the press is held back; the release still gives a message.
bool TranslateKey(const OsInput &input, OsMsg *msg) {
  switch (input.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      msg->kind = OS_MSG_KEY_DOWN;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      msg->kind = OS_MSG_KEY_UP;
      break;
    DEFAULT_FATAL(input.message);
  }
  if (input.wParam == VK_PROCESSKEY)
    return false;  // the input method has it
  uint32_t key;
  if (input.wParam == VK_SNAPSHOT) {
    // Its scan code differs between keyboards and with modifiers.
    key = OS_KEY_PRINT_SCREEN;
  } else {
    // The scan code alone cannot tell twin keys apart, so the extended bit is added before the
    // lookup: 0x11 is key 1, and 0x11 | VK_EXTENDED is key 115.
    uint32_t vKey = WinScanToVirtualKey((input.lParam >> 16) & 0xFF);
    ASSERT(!(vKey & VK_EXTENDED));
    if (input.lParam & WIN_KEY_EXTENDED)
      vKey |= VK_EXTENDED;
    key = OsKeyFromVirtualKey(vKey);
  }
  // Alt+Enter and Alt+F4 belong to the system.
  if (input.message == WM_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F4))
    return false;
  // A key missing from the table still gives a message, with OS_KEY_UNKNOWN as its value.
  msg->value = key;
  msg->flag = Repeat(input.lParam);
  return true;
}

void SetPoint(const OsInput &input, OsMsg *msg) {
  msg->x = WinGetX((WinLParam)input.lParam);
  msg->y = WinGetY((WinLParam)input.lParam);
}

uint32_t ButtonOf(uint32_t message, uint32_t wParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return OS_BUTTON_LEFT;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return OS_BUTTON_RIGHT;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return OS_BUTTON_MIDDLE;
    default:
      // The X buttons share their messages, and the high word of wParam tells which one it was.
      return WinHiWord(wParam) == XBUTTON1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
  }
}

bool TranslateMouseMove(const OsInput &input, OsMsg *msg) {
  // The request's result is kept, so a refused one is tried again on the next move. WM_MOUSELEAVE
  // clears the flag, because a leave notice has to be asked for anew.
  if (!s_trackingLeave)
    s_trackingLeave = WinTrackMouseLeave(input.window);
  msg->kind = OS_MSG_MOUSE_MOVE;
  // Uses the cursor's present position, not the record's. With the basis at (400, 300) and the
  // cursor at (407, 296), the message carries (7, -4), and the cursor goes back so that the next
  // move starts from zero.
  if (s_relative) {
    WinPoint cursor = {};
    WinGetCursorPos(&cursor);
    msg->x = cursor.x - s_basis.x;
    msg->y = cursor.y - s_basis.y;
    WinSetCursorPos(s_basis.x, s_basis.y);
  } else {
    SetPoint(input, msg);
  }
  return true;
}

}  // namespace

// ---- Queue -----------------------------------------------------------------

const OsInputQueue *OsInputQueueGet() {
  return &s_queue;
}

// A set mark remembers the record's byte offset, which lets OsInputCompact notice a close request
// that it discards.
void OsInputQueueAppend(uint32_t size, const void *record, bool mark) {
  CheckSize(size);
  s_queue.m_size = size;
  uint32_t at = s_queue.m_data.Count();
  memcpy(s_queue.m_data.Grow(size), record, size);
  if (mark)
    s_queue.m_closeMark = (int32_t)at;
}

bool OsInputQueueRead(uint32_t size, void *record) {
  CheckSize(size);
  uint32_t count = s_queue.m_data.Count();
  // m_read never passes the count, so the unsigned subtraction cannot wrap.
  if (count - s_queue.m_read < size)
    return false;
  memcpy(record, s_queue.m_data.Ptr() + s_queue.m_read, size);
  s_queue.m_read += size;
  // Once all is read the storage starts again at offset 0. The marks are offsets into the old
  // contents and must be cleared with it.
  if (s_queue.m_read >= count) {
    s_queue.m_data.Trunc(0);
    s_queue.m_read = 0;
    s_queue.m_closeMark = -1;
    s_queue.m_frameMark[0] = s_queue.m_frameMark[1] = 0;
  }
  return true;
}

// Discards what has been read and also unread input that has grown too old. The two frame marks
// take turns: each call uses the mark set two calls earlier, then replaces it with the present
// end. A record that was queued before one call and is still unread is therefore dropped two calls
// later.
void OsInputCompact(WinWindow window) {
  OsInputQueue &q = s_queue;
  q.m_toggle ^= 1;
  uint32_t d = std::max(q.m_read, q.m_frameMark[q.m_toggle]);
  uint32_t count = q.m_data.Count();
  q.m_frameMark[q.m_toggle] = count;
  if (!d)
    return;
  // For 20-byte records with m_read 20, the old mark 40 and count 100, the cut is 40 and 60 bytes
  // move to the front. A close mark of 80 becomes 40, and the new frame mark of 100 becomes 60.
  d = std::min(d, count);
  memmove(q.m_data.Ptr(), q.m_data.Ptr() + d, count - d);
  q.m_data.Trunc(count - d);

  bool destroy = false;
  // The cut can drop a WM_CLOSE that nobody read. The mark lets the window be destroyed all the
  // same.
  if (q.m_closeMark >= 0) {
    if ((uint32_t)q.m_closeMark > d) {
      q.m_closeMark -= (int32_t)d;
    } else {
      q.m_closeMark = -1;
      destroy = true;
    }
  }
  // Offsets inside the removed part become 0 instead of wrapping. The window is destroyed only
  // after this, so code reached from there finds the queue consistent.
  q.m_read = q.m_read > d ? q.m_read - d : 0;
  for (uint32_t &mark : q.m_frameMark)
    mark = mark > d ? mark - d : 0;
  if (destroy)
    WinDestroyWindow(window);
}

// The input method's filter gets the record before it is queued and may change it; its result goes
// back to the caller. The close mark depends on the message passed in, not on what the filter left
// in the record.
uint32_t OsInputPost(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam) {
  OsInput input = {window, message, (uint32_t)wParam, (uint32_t)lParam, nullptr};
  uint32_t result = ImeFilter(&input);
  OsInputQueueAppend(sizeof(input), &input, message == WM_CLOSE);
  return result;
}

// Queues the record as it is, without the filter and without a close mark.
void OsInputPostRecord(const OsInput *record) {
  ASSERT(record);
  OsInputQueueAppend(sizeof(*record), record, false);
}

// Records that yield no message are used up on the way, but their side effects still happen: a
// WM_CLOSE destroys its window and the loop goes on.
bool OsInputGet(OsMsg *msg) {
  OsInput input;
  while (OsInputQueueRead(sizeof(input), &input)) {
    if (OsInputTranslate(&input, msg))
      return true;
  }
  return false;
}

// Turns one record into at most one message and keeps the button, capture and leave state in step.
// Most cases fill only the fields their kind uses and leave the rest of msg as it was, so read no
// others.
bool OsInputTranslate(const OsInput *record, OsMsg *msg) {
  const OsInput &input = *record;
  switch (input.message) {
    case WM_CHAR:
      return TranslateChar(input, OS_MSG_CHAR, msg);
    case MSG_IME_CHAR:
      return TranslateChar(input, OS_MSG_IME_CHAR, msg);

    case WM_DEVICECHANGE:
      if (input.wParam != DEVICE_ARRIVAL && input.wParam != DEVICE_REMOVE_COMPLETE)
        return false;
      msg->kind = OS_MSG_DEVICE_CHANGE;
      msg->value = input.wParam == DEVICE_ARRIVAL ? 1 : 0;
      return true;

    case MSG_DEVICE_RESET_NEEDED:
      msg->kind = OS_MSG_DEVICE_RESET_NEEDED;
      return true;
    case MSG_DEVICE_RESET:
      msg->kind = OS_MSG_DEVICE_RESET;
      return true;

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return TranslateKey(input, msg);

    case WM_KILLFOCUS:
      if (s_ime && s_ime->onKillFocus)
        s_ime->onKillFocus();
      msg->kind = OS_MSG_FOCUS_LOST;
      return true;
    case WM_SETFOCUS:
      if (s_ime && s_ime->onSetFocus)
        s_ime->onSetFocus(input.window);
      msg->kind = OS_MSG_FOCUS_GAINED;
      return true;

    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK: {
      uint32_t button = ButtonOf(input.message, input.wParam);
      msg->kind = OS_MSG_BUTTON_DOWN;
      SetPoint(input, msg);
      msg->value = button;
      // A double click arrives in place of the second press, so it counts as a press with flag 1.
      msg->flag = (input.message == WM_LBUTTONDBLCLK || input.message == WM_RBUTTONDBLCLK ||
                   input.message == WM_MBUTTONDBLCLK || input.message == WM_XBUTTONDBLCLK)
                      ? 1
                      : 0;
      // Held buttons keep the mouse even outside the window.
      if (!s_buttons)
        WinSetCapture(input.window);
      // With left then right pressed, only the left press takes the capture; it is released when
      // both bits are clear again.
      s_buttons |= 1u << button;
      return true;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: {
      uint32_t button = ButtonOf(input.message, input.wParam);
      msg->kind = OS_MSG_BUTTON_UP;
      SetPoint(input, msg);
      msg->value = button;
      msg->flag = 0;
      // The bit must go before the release: the WM_CAPTURECHANGED that follows then finds no
      // buttons and is not reported as a loss.
      s_buttons &= ~(1u << button);
      if (!s_buttons)
        WinReleaseCapture();
      return true;
    }

    case WM_MOUSELEAVE:
      memset(msg, 0, sizeof(*msg));
      msg->kind = OS_MSG_MOUSE_LEAVE;
      s_trackingLeave = false;
      return true;
    case WM_MOUSEMOVE:
      return TranslateMouseMove(input, msg);
    case WM_CAPTURECHANGED:
      // Only a capture lost while buttons are held is news: releasing the
      // last button lets it go on purpose.
      if (!s_buttons)
        return false;
      // With the buttons forgotten, the next press takes the capture again.
      s_buttons = 0;
      msg->kind = OS_MSG_CAPTURE_LOST;
      return true;
    case WM_MOUSEWHEEL: {
      // Unlike the other mouse messages, the wheel gives a screen position, so it is converted to
      // the window's coordinates.
      WinPoint point = {WinGetX((WinLParam)input.lParam), WinGetY((WinLParam)input.lParam)};
      if (!WinScreenToClient(input.window, &point))
        return false;
      msg->kind = OS_MSG_WHEEL;
      msg->x = point.x;
      msg->y = point.y;
      // A negative delta is kept as its 32-bit pattern, -120 as 0xFFFFFF88; cast it back to a
      // signed type.
      msg->value = (uint32_t)WinGetWheelDelta(input.wParam);
      return true;
    }

    case WM_MOVE:
      msg->kind = OS_MSG_WINDOW_MOVE;
      SetPoint(input, msg);
      return true;
    case WM_ACTIVATEAPP:
      msg->kind = OS_MSG_ACTIVATE_APP;
      msg->value = input.wParam;
      return true;
    case WM_ACTIVATE:
      msg->kind = OS_MSG_ACTIVATE;
      // Only the low word holds the activation state; in Win32 the high word tells whether the
      // window is minimised.
      msg->value = WinLoWord(input.wParam) ? 1 : 0;
      return true;
    case WM_SIZE:
      msg->kind = OS_MSG_SIZE;
      // For this message x and y hold the new width and height.
      SetPoint(input, msg);
      return true;
    case WM_TIMER:
      msg->kind = OS_MSG_TIMER;
      return true;

    case WM_CLOSE:
      // The window goes only when the record is read, after the input queued ahead of it.
      WinDestroyWindow(input.window);
      return false;

    case WM_INPUT_LANG_CHANGE:
    case WM_IME_START_COMPOSITION:
    case WM_IME_END_COMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_SET_CONTEXT:
    case WM_IME_NOTIFY:
    case MSG_IME_READING:
      // Without a layer to translate them, these records are dropped.
      return s_ime && s_ime->translate && s_ime->translate(record, msg);

    default:
      if (input.message >= MSG_IME_FIRST_COPY && input.message <= MSG_IME_LAST_COPY)
        return s_ime && s_ime->copyRecord && s_ime->copyRecord(record, msg);
      return false;
  }
}

// ---- Pump ------------------------------------------------------------------

bool OsPumpMessage(bool *quit) {
  // Handles at most one message. True means one was taken, including the quit message; false means
  // none was waiting. *quit is only ever set to true, so the caller must clear it first.
  ASSERT(quit);
  WinMessage msg = {};
  bool waiting;
  if (s_ime && s_ime->peek)
    waiting = s_ime->peek(&msg);
  else
    waiting = WinPeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
  if (!waiting)
    return false;

  bool swallowed = false;
  bool notQuit;
  if (s_ime && s_ime->get) {
    notQuit = s_ime->get(&msg, &swallowed);
  } else {
    // The look above left the message in the queue; this call takes it out. PeekMessage also
    // returns true for WM_QUIT, so the message number has to be compared.
    WinPeekMessage(&msg, 0, 0, 0, PM_REMOVE);
    notQuit = msg.message != WM_QUIT;
  }
  if (!notQuit) {
    *quit = true;
    return true;
  }
  if (swallowed)
    return true;
  // Window procedures may run code that changes the x87 precision.
  uint16_t precision = OsFpuGetPrecision();
  WinTranslateMessage(&msg);
  WinDispatchMessage(&msg);
  OsFpuSetPrecision(precision);
  return true;
}

// ---- Keys ------------------------------------------------------------------

uint32_t OsKeyFromVirtualKey(uint32_t vKey) {
  // The extended bit is part of the search value, so 0x2E gives key 92 and 0x2E | VK_EXTENDED
  // gives key 19.
  const OsKey *begin = s_byVKey, *end = s_byVKey + KEY_COUNT;
  const OsKey *entry = std::lower_bound(
      begin, end, vKey, [](const OsKey &a, uint32_t v) { return a.vKey < v; });
  return entry != end && entry->vKey == vKey ? entry->key : (uint32_t)OS_KEY_UNKNOWN;
}

uint32_t OsKeyTableCount() {
  return KEY_COUNT;
}

// Answers for the five keys listed and is fatal for others. Bit 0x8000 is the held state, and the
// rest of the value is ignored.
bool OsKeyIsDown(uint32_t key) {
  uint32_t vKey = 0;
  switch (key) {
    case OS_KEY_ALT:
      vKey = VK_MENU;
      break;
    case OS_KEY_CTRL:
      vKey = VK_CONTROL;
      break;
    case OS_KEY_SHIFT:
      vKey = VK_SHIFT;
      break;
    case OS_KEY_SPACE:
      vKey = VK_SPACE;
      break;
    case OS_KEY_RIGHT:
      vKey = VK_RIGHT;
      break;
    DEFAULT_FATAL(key);
  }
  return (WinGetAsyncKeyState(vKey) & 0x8000) != 0;
}

// Asks WinGetKeyState, whose Win32 counterpart follows the messages already taken, while
// OsKeyIsDown asks for the state at this moment.
bool OsShiftIsDown(uint32_t key) {
  switch (key) {
    case OS_KEY_SHIFT:
      return (WinGetKeyState(VK_SHIFT) & 0x8000) != 0;
    DEFAULT_FATAL(key);
  }
}

bool OsCapsLockIsOn(uint32_t key) {
  switch (key) {
    case OS_KEY_CAPS_LOCK:
      // The low bit is the toggle; 0x8000 would only tell whether the key is held.
      return (WinGetKeyState(VK_CAPITAL) & 1) != 0;
    DEFAULT_FATAL(key);
  }
}

// For a key with two virtual keys the first listed one decides, so key 93 goes through 0x6F. The
// result is 0 for a key outside the table.
char16_t OsKeyGetChar(uint32_t key) {
  const OsKey *entry = FindByKey(key);
  if (!entry)
    return 0;
  // Through the scan code: the key stays where it is, its label follows the
  // active layout.
  uint32_t scan = WinVirtualKeyToScan(entry->vKey & ~VK_EXTENDED);
  return WinScanToChar(scan);
}

// ---- Relative mode ---------------------------------------------------------

bool OsCursorCapture() {
  // A second capture must not save the cursor again, or the release would put it back at the
  // basis.
  if (s_relative)
    return true;
  WinPoint saved;
  if (!WinGetCursorPos(&saved))
    return false;
  WinRect client;
  if (!WinGetClientRect(WinGetFocus(), &client))
    return false;
  // Stored only after both queries have succeeded, so a failed capture changes nothing. A client
  // area of 800 by 600 puts the basis at (400, 300).
  s_savedCursor = saved;
  // The basis is the client area's centre taken as a screen point: only the
  // movement away from it matters.
  s_basis = {client.right / 2, client.bottom / 2};
  WinSetRelativeMouse(true);
  WinSetCursorPos(s_basis.x, s_basis.y);
  WinShowCursor(false);
  s_relative = true;
  return true;
}

// Does nothing unless captured, which pairs each hidden cursor with one shown again; Win32 counts
// these calls.
void OsCursorRelease() {
  if (!s_relative)
    return;
  WinSetRelativeMouse(false);
  WinSetCursorPos(s_savedCursor.x, s_savedCursor.y);
  s_relative = false;
  WinShowCursor(true);
}

// ---- Input-method layer ----------------------------------------------------

void OsInputSetImeHooks(const OsImeHooks *hooks) {
  // Only the pointer is kept, so the table must outlive its use here. Null turns the layer off.
  s_ime = hooks;
}

void OsImePageDown() {
  if (s_ime && s_ime->pageDown)
    s_ime->pageDown();
}

void OsImePageUp() {
  if (s_ime && s_ime->pageUp)
    s_ime->pageUp();
}

// Like the other forwarders here, it does nothing when the layer or its hook is absent.
void OsImeSetText(const char16_t *text, uint32_t count) {
  if (s_ime && s_ime->setText)
    s_ime->setText(text, count);
}

void OsImeSetCompositionRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (s_ime && s_ime->setCompositionRect)
    s_ime->setCompositionRect(left, top, right, bottom);
}

void OsImeSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
  if (s_ime && s_ime->setSelection)
    s_ime->setSelection(caret, start, end);
}

// ---- Tests -----------------------------------------------------------------

void OsInputReset() {
  // Clears only this file's variables: a capture or hidden cursor stays as it is in the system.
  // The hooks and the queue's record size are kept as well.
  s_queue.m_data.Trunc(0);
  s_queue.m_read = 0;
  s_queue.m_closeMark = -1;
  s_queue.m_frameMark[0] = s_queue.m_frameMark[1] = 0;
  s_queue.m_toggle = 0;
  s_buttons = 0;
  s_trackingLeave = false;
  s_relative = false;
  s_basis = {};
  s_savedCursor = {};
}
