// The OS input queue: every message of the main window is kept as a small
// record, read back later as an input record for the event layer, and
// dropped once per presented frame. Also the program's own key numbers,
// mouse capture, the relative mouse mode and the message pump.
//
// Everything here runs on the UI thread and takes no lock.
#pragma once

#include <cstdint>

#include "platform/win/win.h"

// A window message as the queue keeps it. The input-method layer may attach
// a block (its own allocation) that it reads back when the record is
// translated.
struct OsInput {
  WinWindow window;
  uint32_t message;
  uint32_t wParam;
  uint32_t lParam;
  void *payload;
};

// A translated input record. Fields a kind does not set keep their previous
// contents.
struct OsMsg {
  uint32_t kind;
  int32_t x;
  int32_t y;
  uint32_t value;
  uint32_t flag;
  void *payload;  // kinds made by the input-method layer
};

// Kinds of OsMsg.
enum : uint32_t {
  OS_MSG_CHAR = 0,             // value character, flag 0x4000 for a repeat
  OS_MSG_DEVICE_CHANGE = 1,    // value 1 arrival, 0 removal
  OS_MSG_DEVICE_RESET_NEEDED = 2,
  OS_MSG_DEVICE_RESET = 3,
  OS_MSG_IME_CANDIDATES = 4,   // payload: candidate block
  OS_MSG_IME_CANDIDATES_OPENED = 5,
  OS_MSG_IME_CANDIDATES_CLOSED = 6,
  OS_MSG_IME_CHAR = 7,
  OS_MSG_IME_STATUS = 8,       // x, value status, flag mode
  OS_MSG_IME_READING = 9,      // payload: reading block
  OS_MSG_IME_READING_CLOSED = 10,
  OS_MSG_IME_SELECTION = 11,   // x caret, value start, flag end
  OS_MSG_IME_COMPOSITION = 12, // payload: composition block
  OS_MSG_KEY_DOWN = 13,        // value key code, flag 0x4000 for a repeat
  OS_MSG_KEY_UP = 14,
  OS_MSG_FOCUS_LOST = 15,
  OS_MSG_BUTTON_DOWN = 16,     // x, y, value button, flag 1 for a double click
  OS_MSG_MOUSE_LEAVE = 17,
  OS_MSG_MOUSE_MOVE = 18,      // x, y (a movement in relative mode)
  OS_MSG_BUTTON_UP = 19,       // x, y, value button
  OS_MSG_CAPTURE_LOST = 20,
  OS_MSG_WHEEL = 21,           // x, y, value signed distance
  OS_MSG_WINDOW_MOVE = 22,     // x, y
  OS_MSG_ACTIVATE_APP = 23,    // value
  OS_MSG_ACTIVATE = 24,        // value 1 active, 0 inactive
  OS_MSG_FOCUS_GAINED = 25,
  OS_MSG_SIZE = 26,            // x width, y height
  OS_MSG_TIMER = 27,
};

// Key codes: physical keys named as the US layout labels them.
enum : uint32_t {
  OS_KEY_ALT = 0,
  OS_KEY_CTRL = 1,
  OS_KEY_SHIFT = 2,
  OS_KEY_CAPS_LOCK = 5,
  OS_KEY_PRINT_SCREEN = 16,
  OS_KEY_ENTER = 20,
  OS_KEY_SPACE = 21,
  OS_KEY_RIGHT = 30,
  OS_KEY_F4 = 35,
  OS_KEY_A = 65,
  OS_KEY_PAD_0 = 95,
  OS_KEY_UNKNOWN = 116,
};

// Bit 31 of a virtual key in the key table: the key sends the extended prefix.
constexpr uint32_t VK_EXTENDED = 0x80000000;

// Mouse buttons of the records.
enum : uint32_t {
  OS_BUTTON_LEFT = 0,
  OS_BUTTON_MIDDLE = 1,
  OS_BUTTON_RIGHT = 2,
  OS_BUTTON_X1 = 3,
  OS_BUTTON_X2 = 4,
};

// Queues the message after the input-method filter has seen it (a WM_CLOSE
// is marked, so that the window closes even when nobody reads it). Returns
// the filter's answer: non-zero when the window procedure must not pass the
// message on to the default procedure.
uint32_t OsInputPost(WinWindow window, uint32_t message, WinWParam wParam, WinLParam lParam);
// Queues a ready record, payload included.
void OsInputPostRecord(const OsInput *record);
// The next record that yields an input record; false when none is left.
bool OsInputGet(OsMsg *msg);
// False when the message yields no input record. A WM_CLOSE destroys its
// window here.
bool OsInputTranslate(const OsInput *record, OsMsg *msg);
// Once per presented frame: drops what was read and what has waited two
// frames, and destroys the window when a queued WM_CLOSE is dropped.
void OsInputCompact(WinWindow window);

// Handles one waiting window message; false when none waits. *quit is set
// when it was WM_QUIT.
bool OsPumpMessage(bool *quit);

// Asynchronous state, for OS_KEY_ALT, _CTRL, _SHIFT, _SPACE and _RIGHT only.
bool OsKeyIsDown(uint32_t key);
// The thread's state as of the last message taken; OS_KEY_SHIFT only.
bool OsShiftIsDown(uint32_t key);
// OS_KEY_CAPS_LOCK only.
bool OsCapsLockIsOn(uint32_t key);
// The character the active layout prints on the key; 0 when none.
char16_t OsKeyGetChar(uint32_t key);

// Relative mode: the cursor is hidden and held in place, and mouse moves
// report movement. Capture fails when the cursor or the focus window cannot
// be read.
bool OsCursorCapture();
void OsCursorRelease();

// Forwarded to the input-method layer for the edit and candidate controls.
void OsImePageDown();
void OsImePageUp();
// count includes the terminator.
void OsImeSetText(const char16_t *text, uint32_t count);
void OsImeSetCompositionRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void OsImeSetSelection(uint32_t caret, uint32_t start, uint32_t end);

// The input-method layer plugs in here. A null member keeps the plain
// behaviour: nothing filtered or swallowed, no records of its own, messages
// retrieved straight from the window layer.
struct OsImeHooks {
  uint32_t (*filter)(OsInput *input);
  bool (*translate)(const OsInput *input, OsMsg *msg);
  bool (*copyRecord)(const OsInput *input, OsMsg *msg);
  bool (*peek)(WinMessage *msg);
  // False for WM_QUIT; *swallowed when the message must be neither
  // translated nor dispatched.
  bool (*get)(WinMessage *msg, bool *swallowed);
  void (*onSetFocus)(WinWindow window);
  void (*onKillFocus)();
  void (*pageDown)();
  void (*pageUp)();
  void (*setText)(const char16_t *text, uint32_t count);
  void (*setCompositionRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void (*setSelection)(uint32_t caret, uint32_t start, uint32_t end);
};
// Null removes the layer.
void OsInputSetImeHooks(const OsImeHooks *hooks);
