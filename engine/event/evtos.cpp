// Window input to events: at the start of every tick of the interactive
// context the thread's window messages are pumped and each input record of
// the OS layer becomes one posted input event.
//
// Two copies of the input state: the one kept while records are converted
// (payloads are built from it and impossible transitions dropped), and the
// one handlers read, brought up to date as each event is delivered.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/osinput.h"
#include "base/rtl/bitarray.h"
#include "engine/event/evt_internal.h"

namespace {

constexpr uint32_t MOVE_VALUE = 5;  // the value word of mouse-move payloads
constexpr uint32_t INFINITY_BITS = 0x7F800000;

// The state as of the last converted message. It runs ahead of s_asyncState while posted events
// wait for their delivery.
struct EvtSyncState {
  CBitArray keys;
  uint32_t buttons = 0;
  uint32_t modifiers = 0;
  float x = 0.0f;
  float y = 0.0f;
  EventPoint view = {};
  uint32_t relative = 0;  // buttons that hold the mouse in relative mode
  uint32_t imeStatus = 0;
  uint32_t imeMode = 0;
};

// Written by Dispatched and EvtOsReset only, so a handler that asks for the state gets the one
// belonging to its event and not that of input still queued.
struct EvtAsyncState {
  uint32_t keys[(KEYS + 31) / 32] = {};
  uint32_t modifiers = 0;
  float x = 0.0f;
  float y = 0.0f;
  uint32_t buttonState = 0;
  EventPoint view = {};
};

EvtSyncState s_syncState;
EvtAsyncState s_asyncState;

// Keys numbered from 0 to OS_KEY_SHIFT are the modifiers, and the key number is the bit number:
// key 0 gives 1, key 1 gives 2. Other keys give 0, so callers can apply the result without a test.
uint32_t ModifierOf(uint32_t key) {
  return key <= OS_KEY_SHIFT ? 1u << key : 0;
}

// Maps a pixel column to a fraction of the view's width, so 50 in a view 200 wide gives 0.25. A
// view without width gives 0 instead of a division by zero.
float NormalX(int32_t x) {
  return s_syncState.view.x ? (float)x / (float)s_syncState.view.x : 0.0f;
}

// Turns the axis round so that 0 is at the bottom. With a height of 100, row 99 gives 0, row 49
// gives 0.5 and row 0 gives 0.99; the + 1 is what brings the last row to exactly 0.
float NormalY(int32_t y) {
  return s_syncState.view.y ? 1.0f - (float)(y + 1) / (float)s_syncState.view.y : 0.0f;
}

float Infinity() {
  float f;
  // Copying the bytes gives exactly this bit pattern without reading an integer through a float
  // pointer.
  memcpy(&f, &INFINITY_BITS, sizeof(f));
  return f;
}

void Post(EventContext *context, uint32_t id, uint32_t bytes = 0, const void *data = nullptr,
          uint32_t bytes2 = 0, const void *data2 = nullptr) {
  EventContextPost(context, id, bytes, data, bytes2, data2);
}

void PostWord(EventContext *context, uint32_t id, uint32_t word) {
  Post(context, id, sizeof(word), &word);
}

// Position and modifiers come from s_syncState, so callers update x and y first. The buttons are a
// parameter because a lost capture reports 0 while s_syncState.buttons still holds the old bits.
void PostMouse(EventContext *context, uint32_t id, uint32_t value, uint32_t flag,
               uint32_t buttons) {
  EventMousePayload p = {value, flag, s_syncState.x, s_syncState.y, buttons,
                         s_syncState.modifiers};
  Post(context, id, sizeof(p), &p);
}

void KeyDown(EventContext *context, uint32_t key, uint32_t flag) {
  s_syncState.keys.BitSet(key);
  // Set before the payload is built, so the key-down event of Shift already carries the Shift bit.
  s_syncState.modifiers |= ModifierOf(key);
  EventKeyPayload p = {key, flag, s_syncState.modifiers};
  Post(context, EVENT_KEY_DOWN, sizeof(p), &p);
}

// The input method's blocks start with a head of words, one of which
// counts the bytes behind the head.
void PostBlock(EventContext *context, uint32_t id, OsMsg *msg, uint32_t headBytes,
               uint32_t countWord) {
  ASSERT(msg->payload);
  const auto *block = (const uint8_t *)msg->payload;
  uint32_t bytes;
  memcpy(&bytes, block + countWord * 4, sizeof(bytes));
  // The head and the data behind it go out as one payload. For a reading block the head is 16
  // bytes with the count in word 3; a count of 8 makes an event of 24 bytes.
  Post(context, id, headBytes, block, bytes, block + headBytes);
  MemFree(msg->payload);
  // Convert's caller reuses the same OsMsg, so the pointer to the freed block must not stay in it.
  msg->payload = nullptr;
}

void PostComposition(EventContext *context, OsMsg *msg) {
  ASSERT(msg->payload);
  uint32_t head[9];
  memcpy(head, msg->payload, 32);
  // The ninth word is not in the block; it is the sum of the two byte counts in words 6 and 7.
  // Counts of 4 and 12 give 16, and the event then has 36 + 16 bytes.
  head[8] = head[6] + head[7];  // text and runs
  Post(context, EVENT_IME_COMPOSITION, sizeof(head), head, head[8],
       (const uint8_t *)msg->payload + 32);
  MemFree(msg->payload);
  msg->payload = nullptr;
}

void ReleaseRelative(EventContext *context) {
  OsCursorRelease();
  s_syncState.relative = 0;
  // The word 1 tells handlers that relative mode has ended; EventCaptureMouse posts 0 when it
  // begins.
  PostWord(context, EVENT_MOUSE_MODE, 1);
}

// Turns one record into its events. s_syncState is changed before the payload is built, so a
// payload shows the state after its own transition, and a transition that does not fit the state,
// such as a second press of a held button, leaves without an event.
void Convert(EventContext *context, OsMsg *msg) {
  EvtSyncState &s = s_syncState;
  switch (msg->kind) {
    case OS_MSG_CHAR:
    case OS_MSG_IME_CHAR: {
      EventCharPayload p = {msg->value, msg->flag, s.modifiers};
      Post(context, msg->kind == OS_MSG_CHAR ? EVENT_CHAR : EVENT_IME_CHAR, sizeof(p), &p);
      break;
    }
    case OS_MSG_DEVICE_RESET_NEEDED:
      Post(context, EVENT_DEVICE_RESET_NEEDED);
      break;
    case OS_MSG_DEVICE_RESET:
      Post(context, EVENT_DEVICE_RESET);
      break;

    case OS_MSG_IME_CANDIDATES:
      PostBlock(context, EVENT_IME_CANDIDATES, msg, 32, 7);
      break;
    case OS_MSG_IME_CANDIDATES_OPENED:
      PostBlock(context, EVENT_IME_CANDIDATES_OPENED, msg, 32, 7);
      break;
    case OS_MSG_IME_CANDIDATES_CLOSED:
      Post(context, EVENT_IME_CANDIDATES_CLOSED);
      break;
    case OS_MSG_IME_STATUS: {
      s.imeStatus = msg->value;
      s.imeMode = msg->flag;
      EventImeStatus p = {(uint32_t)msg->x, msg->value, msg->flag};
      Post(context, EVENT_IME_STATUS, sizeof(p), &p);
      break;
    }
    case OS_MSG_IME_READING:
      PostBlock(context, EVENT_IME_READING, msg, 16, 3);
      break;
    case OS_MSG_IME_READING_CLOSED:
      Post(context, EVENT_IME_READING_CLOSED);
      break;
    case OS_MSG_IME_SELECTION: {
      uint32_t p[3] = {(uint32_t)msg->x, msg->value, msg->flag};
      Post(context, EVENT_IME_SELECTION, sizeof(p), p);
      break;
    }
    case OS_MSG_IME_COMPOSITION:
      PostComposition(context, msg);
      break;

    case OS_MSG_KEY_DOWN:
      KeyDown(context, msg->value, msg->flag);
      break;
    case OS_MSG_KEY_UP: {
      uint32_t key = msg->value;
      if (!s.keys.BitTest(key)) {
        // Print Screen sends no key down of its own.
        if (key != OS_KEY_PRINT_SCREEN)
          break;
        // The missing key down is made up here, so handlers get a matching pair and the code below
        // finds the key held.
        KeyDown(context, key, 0);
      }
      s.keys.BitClear(key);
      // Cleared ahead of the payload: releasing Shift alone reports modifiers of 0.
      s.modifiers &= ~ModifierOf(key);
      EventKeyPayload p = {key, msg->flag, s.modifiers};
      Post(context, EVENT_KEY_UP, sizeof(p), &p);
      break;
    }
    case OS_MSG_FOCUS_LOST:
      Post(context, EVENT_FOCUS_LOST);
      break;

    case OS_MSG_BUTTON_DOWN: {
      uint32_t bit = 1u << msg->value;
      if (msg->value >= BUTTONS || (s.buttons & bit))
        break;
      if (s.relative) {
        // In relative mode there is no position to report, which an infinite x marks. y keeps its
        // last value.
        s.x = Infinity();
      } else {
        s.x = NormalX(msg->x);
        s.y = NormalY(msg->y);
      }
      s.buttons |= bit;
      PostMouse(context, EVENT_MOUSE_DOWN, msg->value, msg->flag, s.buttons);
      break;
    }
    case OS_MSG_MOUSE_LEAVE:
      Post(context, EVENT_MOUSE_LEAVE);
      break;
    case OS_MSG_MOUSE_MOVE: {
      if (s.relative) {
        // In relative mode the message holds a movement, not a position. It is scaled by the view
        // and y is negated because normalised y grows upwards: 20, 10 in a view of 200 by 100
        // gives 0.1, -0.1. s.x and s.y are left as they were.
        float dx = s.view.x ? (float)msg->x / (float)s.view.x : 0.0f;
        float dy = s.view.y ? -(float)msg->y / (float)s.view.y : 0.0f;
        EventMousePayload p = {MOVE_VALUE, 0, dx, dy, s.buttons, s.modifiers};
        Post(context, EVENT_MOUSE_MOVE_RELATIVE, sizeof(p), &p);
        break;
      }
      float x = NormalX(msg->x);
      float y = NormalY(msg->y);
      // Messages that repeat the current position make no event.
      if (x == s.x && y == s.y)
        break;
      s.x = x;
      s.y = y;
      PostMouse(context, EVENT_MOUSE_MOVE, MOVE_VALUE, 0, s.buttons);
      break;
    }
    case OS_MSG_BUTTON_UP: {
      uint32_t bit = 1u << msg->value;
      if (msg->value >= BUTTONS || !(s.buttons & bit))
        break;
      if (s.relative & bit) {
        s.relative &= ~bit;
        // Several buttons may hold relative mode, and the cursor is released with the last of
        // them.
        if (!s.relative)
          OsCursorRelease();
        PostWord(context, EVENT_MOUSE_MODE, 1);
      } else {
        s.x = NormalX(msg->x);
        s.y = NormalY(msg->y);
      }
      s.buttons &= ~bit;
      PostMouse(context, EVENT_MOUSE_UP, msg->value, 0, s.buttons);
      break;
    }
    case OS_MSG_CAPTURE_LOST:
      // Relative mode ends first, so handlers see the mode event before the releases of the
      // buttons.
      if (s.relative)
        ReleaseRelative(context);
      // The releases go out in order of button number, at the last kept position and with a
      // buttons word of 0 in each of them.
      for (uint32_t button = 0; button < BUTTONS; ++button) {
        if (s.buttons & (1u << button))
          PostMouse(context, EVENT_MOUSE_UP, button, 0, 0);
      }
      // With the bits gone, the real releases that may still arrive fail the test in
      // OS_MSG_BUTTON_UP and are dropped.
      s.buttons = 0;
      break;
    case OS_MSG_WHEEL:
      if (s.relative)
        break;
      s.x = NormalX(msg->x);
      s.y = NormalY(msg->y);
      PostMouse(context, EVENT_MOUSE_WHEEL, msg->value, 0, s.buttons);
      break;

    case OS_MSG_WINDOW_MOVE: {
      EventPoint p = {msg->x, msg->y};
      Post(context, EVENT_WINDOW_MOVE, sizeof(p), &p);
      break;
    }
    case OS_MSG_ACTIVATE_APP:
      PostWord(context, EVENT_ACTIVATE, msg->value ? 1 : 0);
      break;
    case OS_MSG_ACTIVATE:
      if (msg->value)
        break;
      // Keys released while another window had the keyboard send us
      // nothing: let them all go now.
      for (uint32_t key = 0; key < s.keys.Count() * 32; ++key) {
        if (!s.keys.BitTest(key))
          continue;
        EventKeyPayload p = {key, 0, 0};
        Post(context, EVENT_KEY_UP, sizeof(p), &p);
      }
      s.keys.Trunc(0);
      s.modifiers = 0;
      break;
    case OS_MSG_FOCUS_GAINED:
      Post(context, EVENT_FOCUS_GAINED);
      break;
    case OS_MSG_SIZE: {
      // Positions in later messages of the same tick are scaled by the new size at once;
      // EventGetViewSize follows when the event is delivered.
      s.view = {msg->x, msg->y};
      Post(context, EVENT_VIEW_SIZE, sizeof(s.view), &s.view);
      break;
    }
    default:
      break;
  }
}

// Brings the handlers' copy up to date from the payload alone. Relative moves are not among the
// cases, so their deltas do not overwrite the position. A payload of another size than expected
// changes nothing.
void Dispatched(uint32_t id, uint32_t bytes, const void *payload) {
  EvtAsyncState &a = s_asyncState;
  switch (id) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP: {
      EventKeyPayload p;
      if (bytes != sizeof(p))
        return;
      memcpy(&p, payload, sizeof(p));
      // The key comes from the payload and indexes a fixed array, so a number beyond it is passed
      // over while the modifiers are still taken.
      if (p.key < KEYS) {
        uint32_t bit = 1u << (p.key % 32);
        if (id == EVENT_KEY_DOWN)
          a.keys[p.key / 32] |= bit;
        else
          a.keys[p.key / 32] &= ~bit;
      }
      a.modifiers = p.modifiers;
      break;
    }
    case EVENT_MOUSE_DOWN:
    case EVENT_MOUSE_MOVE:
    case EVENT_MOUSE_UP:
    case EVENT_MOUSE_WHEEL: {
      EventMousePayload p;
      if (bytes != sizeof(p))
        return;
      memcpy(&p, payload, sizeof(p));
      a.x = p.x;
      a.y = p.y;
      a.buttonState = p.buttons;
      break;
    }
    case EVENT_VIEW_SIZE:
      if (bytes == sizeof(a.view))
        memcpy(&a.view, payload, sizeof(a.view));
      break;
    default:
      break;
  }
}

// Installs the hooks during static initialisation. Only the table's address is used here, so it
// does not matter that the table is defined further down.
const bool s_hooksInstalled = [] {
  EventSetInputHooks(&g_evtOsInputHooks);
  return true;
}();

}  // namespace

const EventInputHooks g_evtOsInputHooks = {EventPumpInput, Dispatched};

// Works in two steps: window messages are pumped until none is left or a quit is seen, which lets
// the window procedures queue their input, and then the queued records are converted in order.
void EventPumpInput(EventContext *context) {
  ASSERT(context);
  bool quit = false;
  while (!quit && OsPumpMessage(&quit)) {
  }
  OsMsg msg;
  memset(&msg, 0, sizeof(msg));
  while (OsInputGet(&msg))
    Convert(context, &msg);
  // Behind every input event of the tick.
  if (quit)
    Post(context, EVENT_QUIT);
}

bool EventIsKeyDown(uint32_t key) {
  ASSERT(key < KEYS);
  // Key 65, for example, is bit 1 of word 2.
  return (s_asyncState.keys[key / 32] >> (key % 32)) & 1;
}

bool EventIsButtonDown(uint32_t button) {
  ASSERT(button < BUTTONS);
  return (s_asyncState.buttonState >> button) & 1;
}

bool EventIsCapsLockOn(uint32_t key) {
  ASSERT(key < KEYS);
  // Asks the OS layer for the lock itself; neither copy of the input state keeps it.
  return OsCapsLockIsOn(key);
}

EventPoint EventGetViewSize() {
  return s_asyncState.view;
}

uint32_t EventGetImeStatus() {
  // Read from the converting side, so the value can be newer than the last EVENT_IME_STATUS a
  // handler has seen.
  return s_syncState.imeStatus;
}

uint32_t EventGetImeMode() {
  return s_syncState.imeMode;
}

// Changes the stored status and mode only; no event is posted.
void EventSetImeStatus(const EventImeStatus *status) {
  ASSERT(status);
  s_syncState.imeStatus = status->status;
  s_syncState.imeMode = status->mode;
}

// Puts the mouse in relative mode for as long as the button is held. Returns 1 on success and
// during playback, where nothing is captured, 0 if the cursor cannot be captured or the event
// cannot be posted, and the button's bit if the button is not down: 4 for button 2.
uint32_t EventCaptureMouse(uint32_t button) {
  if (EventIsPlayback())
    return 1;
  ASSERT(s_asyncState.buttonState);
  ASSERT(button < BUTTONS);
  uint32_t bit = 1u << button;
  // Handlers may still see a button as held although its release has already been converted, so
  // the converting side decides. Otherwise relative mode would start with no release left to end
  // it.
  if (!(s_syncState.buttons & bit))
    return bit;
  if (!OsCursorCapture())
    return 0;
  s_syncState.relative |= bit;
  uint32_t entered = 0;
  return EventContextPost(EventContextGetActive(), EVENT_MOUSE_MODE, sizeof(entered), &entered, 0,
                          nullptr)
             ? 1
             : 0;
}

// Clears both copies without posting events. The view has no size afterwards, so positions come
// out as 0 until the next size message.
void EvtOsReset() {
  EvtSyncState &s = s_syncState;
  s.keys.Trunc(0);
  s.buttons = s.modifiers = s.relative = 0;
  s.x = s.y = 0.0f;
  s.view = {};
  s.imeStatus = s.imeMode = 0;
  s_asyncState = {};
}
