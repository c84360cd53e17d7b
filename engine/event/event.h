// The event system: event contexts, their handlers, posted events and
// timers, and the scheduler that runs the contexts' ticks from the
// executive's idle procedure.
//
// Everything the game does happens inside ticks of the one interactive
// context; the thread that runs it is the game and UI thread.
#pragma once

#include <cstdint>

struct HandleRecord;
typedef HandleRecord *HHandle;  // base/rtl/handle.h

// Event ids. Handlers exist for ids below EVENTS except EVENT_TIMER.
enum : uint32_t {
  EVENT_ACTIVATE = 0,  // {1 active, 0 inactive}
  EVENT_UPDATE = 1,
  EVENT_DRAW = 2,
  EVENT_CHAR = 3,  // EventCharPayload
  EVENT_START = 4,
  EVENT_MOUSE_MODE = 5,  // {0 relative mode entered, 1 left}
  EVENT_QUIT = 6,
  EVENT_FRAME_DIFF = 7,
  EVENT_DEVICE_RESET_NEEDED = 8,
  EVENT_DEVICE_RESET = 9,
  EVENT_IME_CANDIDATES = 15,  // 32-byte head, then its byte count of data
  EVENT_IME_CANDIDATES_CLOSED = 16,
  EVENT_IME_CANDIDATES_OPENED = 17,  // as EVENT_IME_CANDIDATES
  EVENT_IME_CHAR = 18,               // EventCharPayload
  EVENT_IME_STATUS = 19,             // EventImeStatus
  EVENT_IME_READING = 20,            // 16-byte head, then its byte count of data
  EVENT_IME_READING_CLOSED = 21,
  EVENT_IME_SELECTION = 22,    // {caret, start, end}
  EVENT_IME_COMPOSITION = 23,  // 36-byte head, then its byte count of data
  EVENT_KEY_DOWN = 25,         // EventKeyPayload
  EVENT_KEY_UP = 26,           // EventKeyPayload
  EVENT_FOCUS_LOST = 27,
  EVENT_MOUSE_MOVE_RELATIVE = 28,  // EventMousePayload {5, 0, dx, dy, buttons, modifiers}
  EVENT_MOUSE_DOWN = 29,       // EventMousePayload {button, double click, x, y, ...}
  EVENT_MOUSE_LEAVE = 30,
  EVENT_MOUSE_MOVE = 31,       // EventMousePayload {5, 0, x, y, ...}
  EVENT_MOUSE_UP = 32,         // EventMousePayload {button, 0, x, y, ...}
  EVENT_MOUSE_WHEEL = 33,      // EventMousePayload {signed distance, 0, x, y, ...}
  EVENT_WINDOW_MOVE = 34,      // EventPoint
  EVENT_NETWORK = 35,
  EVENT_FOCUS_GAINED = 36,
  EVENT_VIEW_SIZE = 37,  // EventPoint {width, height}
  EVENT_PLAYBACK_BEGUN = 38,
  EVENT_TIMER = 39,
  EVENTS = 40,
  EVENT_SIGNAL = 40,     // recorded only, never dispatched
  EVENT_END_FRAME = 41,  // recorded only, never dispatched
};

// Mode bits of a dispatch.
enum : uint32_t {
  EVENT_MODE_CHILD = 1,
  EVENT_MODE_LIVE = 2,
};

// What every handler receives besides the payload. A handler stops the
// dispatch by setting *stop to non-zero (timer handlers get no stop word).
struct EventRecord {
  uint32_t mode;
  uint32_t id;
  uint32_t bytes;
  uint32_t *stop;
  void *out;  // the draw event's EventWakeRecord, else null
};

// Payloads lie in the queue 4-byte aligned: copy 64-bit fields out with
// memcpy rather than reading them in place.
typedef void (*EventProc)(const EventRecord *event, const void *payload);

// Head of the start event's payload; the create argument follows it.
struct EventStartHead {
  uint64_t fileTime;
  uint32_t ms;
  uint32_t argBytes;
};
static_assert(sizeof(EventStartHead) == 16, "start head is 16 bytes");

// Head of the network event's payload; the bytes follow it.
struct EventNetworkHead {
  uint32_t kind;
  uint32_t connId;
  uint32_t bytes;
};

// Payload of a timer call.
struct EventTimerPayload {
  uint32_t param;
  float elapsedSeconds;  // since the timer was added
};

// The draw event's out value: draw handlers may lower the delay (reset to
// 600,000 ms before every draw) to have a non-interactive context run again
// sooner.
struct EventWakeRecord {
  uint32_t word[2];
  uint32_t delayMs;
};

// A 16-bit payload count: the whole payload of one event stays below this.
constexpr uint32_t EVENT_PAYLOAD_LIMIT = 0x10000;

struct EventContext;

// Creates the interactive context; the handler runs as the start event's
// handler in its first tick and receives the argument after the start head.
// With a record file name every event the context delivers is recorded, and
// the recording is written there when the context ends (dropped when it
// would pass EVENT_RECORD_LIMIT bytes).
void EventContextCreate(EventProc createHandler, uint32_t argBytes, const void *arg,
                        const char16_t *recordFilename);
// Creates a context that replays a recording through the same handlers,
// one recorded frame per tick, and quits at its end. A file that cannot be
// read, is not a recording or comes from another build is a fatal error.
void EventContextCreatePlayback(EventProc createHandler, const char16_t *recordFilename);
constexpr uint32_t EVENT_RECORD_LIMIT = 0x500000;
// Every later recording has each occurrence of text (as UTF-16 and as
// UTF-8) overwritten with 'x' before it is written: secrets such as the
// password never reach a record file.
void EventRecordHideText(const char16_t *text);
EventContext *EventContextGetActive();
bool EventIsPlayback();
void EventContextSetMapId(uint32_t mapId);
// Posts the quit event into the active context and makes it due at once.
void EventContextQuit();
// Asks every context to quit.
void EventQuit();
// 0 removes the cap.
void EventSetFrameRateCap(uint32_t fps);
// Called once, when the interactive context is destroyed.
void EventSetDestroyProc(void (*proc)());

// The idle procedure: runs the due contexts and returns how long the calling
// worker (1 or 2) may sleep.
uint32_t EventSchedulerRun(uint32_t now, uint32_t threadId);

// Handlers run in descending key order, equal keys in order of registration.
void EventHandlerRegister(uint32_t id, EventProc handler, int32_t key);
void EventHandlerUnregister(uint32_t id, EventProc handler);

// Any thread may post. False when the context's queue is closed (the quit
// event was posted) or the payload does not fit an event.
bool EventPostNetwork(EventContext *contextPtr, uint32_t connId, uint32_t kind, const void *data,
                      uint32_t bytes);

// One-shot timers of the active context, run in its draw step at game time.
void EventTimerAdd(float seconds, EventProc handler, uint32_t param);
void EventTimerRemove(EventProc handler, uint32_t param);

// Raised by work that completes outside the event stream; any thread. A
// recording keeps the moment; its replay waits there until the same signal
// is raised again.
void EventSignal(EventContext *context, uint32_t signal);

// ---- Input -----------------------------------------------------------------

// Key codes are the OS layer's (base/os/osinput.h); buttons 0 left, 1 middle,
// 2 right, 3 and 4 the extra ones.
constexpr uint32_t KEYS = 117;
constexpr uint32_t BUTTONS = 5;

// Modifier mask of the input payloads.
enum : uint32_t {
  EVENT_MOD_ALT = 1,
  EVENT_MOD_CTRL = 2,
  EVENT_MOD_SHIFT = 4,
};

struct EventCharPayload {
  uint32_t ch;    // a UTF-16 unit
  uint32_t flag;  // 0x4000 for a repeat
  uint32_t modifiers;
};

struct EventKeyPayload {
  uint32_t key;
  uint32_t flag;       // 0x4000 for a repeat
  uint32_t modifiers;  // after the key
};

// Positions run from 0 to 1 across the view, y upwards; x is +infinity
// for a button pressed while the mouse is held in relative mode.
struct EventMousePayload {
  uint32_t value;
  uint32_t flag;
  float x;
  float y;
  uint32_t buttons;  // after the event
  uint32_t modifiers;
};

struct EventPoint {
  int32_t x;
  int32_t y;
};

struct EventImeStatus {
  uint32_t x;
  uint32_t status;
  uint32_t mode;
};

// The input state as the handlers see it: brought up to date by each input
// event before its handlers run.
bool EventIsKeyDown(uint32_t key);
bool EventIsButtonDown(uint32_t button);
// Caps Lock's toggle now; key must be the Caps Lock key.
bool EventIsCapsLockOn(uint32_t key);
EventPoint EventGetViewSize();
uint32_t EventGetImeStatus();
uint32_t EventGetImeMode();
void EventSetImeStatus(const EventImeStatus *status);
// Holds the mouse in relative mode until that button is released (mouse
// look). Non-zero unless the cursor could not be taken or the event could
// not be posted; a button not held leaves everything as it is.
uint32_t EventCaptureMouse(uint32_t button);

// Binds the graphics device; the duplicate handle is closed when the
// interactive context goes. The graphics core installs its device check
// before any device is bound.
typedef bool (*EventGrValidateProc)(HHandle device);
void EventGrSetValidateProc(EventGrValidateProc proc);
void EventGrSetDevice(HHandle device);
