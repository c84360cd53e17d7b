// Inside the event system: the dispatcher, the posted-event queue, the
// timers and the context record, and the seams through which the executive
// and the OS input layer plug into the tick.
#pragma once

#include <cstdint>

#include "base/os/critsect.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"

#ifndef arrsize
#define arrsize(a) (sizeof(a) / sizeof((a)[0]))
#endif

// Dispatcher ---------------------------------------------------------------

struct EvtHandler {
  uint32_t marker;  // 1 for the position marker of a dispatch in progress
  EventProc proc;
  int32_t key;
  TLink<EvtHandler> link;
};

struct EvtDispatcher {
  TList<EvtHandler> m_handler[EVENTS];  // each in descending key order
};

void EvtDispatcherInit(EvtDispatcher *dispatcher);
// Frees every handler record without calling it.
void EvtDispatcherClear(EvtDispatcher *dispatcher);
void EvtDispatcherAdd(EvtDispatcher *dispatcher, uint32_t id, EventProc proc, int32_t key);
void EvtDispatcherRemove(EvtDispatcher *dispatcher, uint32_t id, EventProc proc);
void EvtDispatch(EvtDispatcher *dispatcher, uint32_t mode, uint32_t id, uint32_t bytes,
                 const void *payload, void *out);

// Posted-event queue -------------------------------------------------------

enum : uint16_t { SOURCE_FLAG = 0x8000 };  // live event

enum : uint32_t {
  EVT_QUEUE_CLOSED = 1,  // the quit event has been posted
  EVT_QUEUE_LIVE = 2,    // new events get the live flag
};

constexpr uint32_t EVT_BLOCK_MIN = 8192;
constexpr uint32_t EVT_BLOCK_ROUND = 1024;

struct EvtBlock {
  TLink<EvtBlock> link;
  uint32_t dataSize;
  uint32_t curr;  // read position
  uint32_t term;  // write position
  uint8_t *Data() { return (uint8_t *)(this + 1); }
};

struct EvtQueue {
  CCritSect lock;
  uint32_t state;
  TList<EvtBlock> filled;
  TList<EvtBlock> spare;
};

void EvtQueueInit(EvtQueue *queue, uint32_t state);
// Frees every block; queued events are dropped.
void EvtQueueClear(EvtQueue *queue);
// Appends one event of two parts; false when the queue is closed or the
// parts together do not fit the 16-bit count. Posting the quit event closes
// the queue.
bool EvtQueueAppend(EvtQueue *queue, uint32_t id, uint32_t bytes, const void *data,
                    uint32_t bytes2, const void *data2, bool live);
bool EvtQueueIsEmpty(EvtQueue *queue);

// Takes every queued block at once and walks them without the queue's lock.
struct EvtReader {
  EvtQueue *queue;
  TList<EvtBlock> blocks;
};
struct EvtRead {
  uint32_t id;
  bool live;
  uint32_t bytes;
  const void *data;
};
void EvtReaderOpen(EvtReader *reader, EvtQueue *queue);
bool EvtReaderNext(EvtReader *reader, EvtRead *event);
// Unread blocks go back to the front of the queue.
void EvtReaderClose(EvtReader *reader);
// Puts the event just read back, to be read again first.
void EvtReaderUnread(EvtReader *reader, const EvtRead *event);

// Timers -------------------------------------------------------------------

struct EvtTimer {
  EventProc handler;
  uint32_t param;
  uint32_t start;  // game time when added
  TPriority link;  // keyed by the due game time
};

struct EvtTimerQueue : TPriQ<EvtTimer> {
  EvtTimerQueue();
  // Timers added by timer handlers wait here until the run is over, so a
  // handler that re-adds itself with no delay fires in the next draw.
  bool running = false;
  TArray<EvtTimer *> added;
};

void EvtTimerQueueClear(EvtTimerQueue *timers);
void EvtTimerQueueAdd(EvtTimerQueue *timers, uint32_t gameTime, float seconds, EventProc handler,
                      uint32_t param);
void EvtTimerQueueRemove(EvtTimerQueue *timers, EventProc handler, uint32_t param);
// Runs, once each, the timers due at game time g.
EvtTimer *EvtTimerQueueEarliest(EvtTimerQueue *timers);
void EvtTimerQueueRun(EvtTimerQueue *timers, uint32_t g);

// Context ------------------------------------------------------------------

enum : uint32_t {
  EVT_FLAG_INTERACTIVE = 0x1,
  EVT_FLAG_PLAYBACK = 0x4,
  EVT_FLAG_END_OF_PLAYBACK = 0x10,
  EVT_FLAG_STARTED = 0x40,
  EVT_FLAG_QUITTING = 0x80,
  EVT_FLAG_MODE_CHILD = 0x100,
  EVT_FLAG_MODE_LIVE = 0x200,
  EVT_FLAG_WAIT_REAL_TIME = 0x400,
  EVT_FLAG_PLAYBACK_BEGUN = 0x800,
  EVT_FLAG_UNPACED = 0x1000,
};

constexpr uint32_t EVT_WAKE_DELAY_MAX = 600000;

// Recording and playback ------------------------------------------------------

constexpr uint32_t EVT_RECORD_MAGIC = 0x65767472;  // "rtve"
constexpr uint32_t EVT_RECORD_HEADER = 8;          // magic, build
constexpr uint32_t EVT_RECORD_IDS = 42;
constexpr uint32_t EVT_RECORD_VARIABLE = (uint32_t)-1;
constexpr uint8_t HDR_ID_FLAG_SOURCE = 0x80;  // live event
constexpr uint32_t EVT_PATH_CHARS = 260;
// Payload bytes of each recorded id, or EVT_RECORD_VARIABLE.
extern const uint32_t g_evtRecordSizeof[EVT_RECORD_IDS];

struct EvtRecording {
  char16_t filename[EVT_PATH_CHARS];  // empty: not recording
  TArray<uint8_t> data;               // the records, without the header
  uint32_t limit;                     // of data's bytes
};

// Appends one record; a recording that would pass its limit is dropped
// with its file name, so nothing is written.
void EvtRecordEvent(EvtRecording *record, uint32_t id, uint32_t bytes, const void *payload,
                    bool live);
// Writes the header and the records to the file name; true when every
// write succeeded. The recording is emptied either way.
bool EvtRecordWrite(EvtRecording *record);

struct EvtPlayback;
// With context current: opens and checks the file (fatal errors), and
// turns real-time pacing off.
EvtPlayback *EvtPlaybackAttach(EventContext *context, const char16_t *path);
void EvtPlaybackDelete(EvtPlayback *playback);
// Posts every complete record still in the file into the playback queue;
// false when none was left (the source is then done).
bool EvtPlaybackFeed(EvtPlayback *playback);
// Posts the complete records of data into the playback queue and returns
// the bytes they took; stops at a damaged record.
uint32_t EventPostStream(EventContext *context, const uint8_t *data, uint32_t bytes);

struct EventContext {
  uint32_t createFlags;  // never changes once created: read from any thread
  uint32_t flags;
  PropContext *prop;
  EvtDispatcher dispatcher;
  EvtQueue posted;
  EvtTimerQueue timers;

  // Scheduler link, under the scheduler lock.
  bool queued;
  uint32_t wake;
  uint32_t pass;

  EventWakeRecord wakeRecord;
  uint32_t lastTick;
  uint32_t startTime;
  uint32_t gameTime;
  uint32_t gameTimeStart;
  uint64_t frameStamp;  // performance counter at the start of the last frame
  uint32_t mapId;
  uint32_t workerId;  // the worker an interactive context is bound to

  EvtRecording record;
  EvtPlayback *playback;  // the recording being replayed, until fully queued
  EvtQueue replay;        // recorded events not yet replayed

  // Signals raised for a replay, and the one it waits for (0: none).
  CCritSect signalLock;
  TArray<uint32_t> signalBits{2};
  uint32_t awaitedSignal;
};

// Creates a context with the given creation flags (EVT_FLAG_INTERACTIVE,
// or 0 for a context that runs on its wake time alone).
void EvtContextCreate(uint32_t createFlags, EventProc createHandler, uint32_t argBytes,
                      const void *arg, const char16_t *recordFilename = nullptr,
                      const char16_t *playbackFilename = nullptr);

// One tick; false when the context ended in it and is gone.
bool EventContextTick(EventContext *context, uint32_t now);

// Posts with the queue's own live flag (input events, the start event).
bool EventContextPost(EventContext *context, uint32_t id, uint32_t bytes, const void *data,
                      uint32_t bytes2, const void *data2);

// Seams -----------------------------------------------------------------

// What the scheduler needs of the executive's worker and idle layer.
typedef uint32_t (*EventIdleProc)(uint32_t now, uint32_t threadId);
struct EventExeBinding {
  void (*idleProcAdd)(EventIdleProc proc);
  void (*idleProcRemove)(EventIdleProc proc);
  void (*shutdown)();
  void (*sleep)(uint32_t ms);
};
// Null restores the executive's; returns the previous binding.
const EventExeBinding *EventSetExeBinding(const EventExeBinding *binding);
const EventExeBinding *EventGetExeBinding();

// The OS input layer: pump runs at the start of every tick of the
// interactive context, with the context current, and posts input events;
// dispatched sees every event before its handlers run, to keep the input
// state that handlers read.
struct EventInputHooks {
  void (*pump)(EventContext *context);
  void (*dispatched)(uint32_t id, uint32_t bytes, const void *payload);
};
void EventSetInputHooks(const EventInputHooks *hooks);
// The OS input layer's hooks, installed before main.
extern const EventInputHooks g_evtOsInputHooks;
// Pumps the thread's window messages and posts an input event for each
// input record into the context's queue.
void EventPumpInput(EventContext *context);
// For tests only: forgets the input state.
void EvtOsReset();

// For tests only: forgets the process-wide quit, cap and destroy procedure
// once no context is left.
void EventSchedulerReset();
