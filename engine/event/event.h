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
  EVENT_ACTIVATE = 0,
  EVENT_UPDATE = 1,
  EVENT_DRAW = 2,
  EVENT_START = 4,
  EVENT_QUIT = 6,
  EVENT_FRAME_DIFF = 7,
  EVENT_NETWORK = 35,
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
// Event recording is not part of this client: recordFilename must be null.
void EventContextCreate(EventProc createHandler, uint32_t argBytes, const void *arg,
                        const char16_t *recordFilename);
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

// Raised by work that completes outside the event stream.
void EventSignal(EventContext *context, uint32_t signal);

// Binds the graphics device; the duplicate handle is closed when the
// interactive context goes. The graphics core installs its device check
// before any device is bound.
typedef bool (*EventGrValidateProc)(HHandle device);
void EventGrSetValidateProc(EventGrValidateProc proc);
void EventGrSetDevice(HHandle device);
