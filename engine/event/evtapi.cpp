/*
 * Keeps the event contexts sorted by wake time and runs their ticks on the workers that call the
 * idle procedure. EventSchedulerRun takes the first due context out of the queue, ticks it without
 * the scheduler lock, computes its next wake time and puts it back. A tick feeds live or replayed
 * events to Deliver, which applies side effects, records the event and then calls the handlers.
 * Posts, timers and signals can pull a wake time forward. The first context installs the idle
 * procedure; the end of the last one removes it and shuts the executive down.
 */
#include <atomic>
#include <cstring>
#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/evt_internal.h"

namespace {

// The largest 32-bit value, so a pending delay compares smaller; EventSchedulerRun returns it
// unchanged when the queue is empty from the start.
constexpr uint32_t INFINITE = 0xFFFFFFFF;
constexpr uint32_t MODE_BITS = EVT_FLAG_MODE_CHILD | EVT_FLAG_MODE_LIVE;

// The scheduler lock guards the queue of contexts, the pass numbers taken
// while repositioning, the live-context count and the quit flag.
CCritSect s_lock;
// A context is missing from here while its tick runs.
TArray<EventContext *> s_queue;  // by wake time, then pass number
// Numbers are compared by signed difference, so the counter may wrap.
std::atomic<uint32_t> s_pass;
uint32_t s_contextCount;
// Atomic because ticks and NextWake read it without the lock.
std::atomic<bool> s_quit;  // never cleared once set

std::atomic<uint32_t> s_fps;
// The frame period that belongs to s_fps, 0 without a cap; both are set together under the lock.
std::atomic<uint64_t> s_periodUs;
std::atomic<void (*)()> s_destroyProc;
std::atomic<const EventInputHooks *> s_inputHooks;

const EventExeBinding *Exe() {
  return EventGetExeBinding();
}

uint64_t PerfCount() {
  uint64_t count;
  bool result = ExeTimeGetSource()->perfCounter(&count);
  ASSERT(result);
  return count;
}

// The unsigned subtraction survives a wrap of the counter. At 10 MHz, 30,000 counts give 3,000
// microseconds.
uint64_t MicrosecondsSince(uint64_t stamp) {
  uint64_t frequency;
  bool result = ExeTimeGetSource()->perfFrequency(&frequency) && frequency;
  ASSERT(result);
  return ExeTimeScaleCounts(PerfCount() - stamp, 1000000, frequency);
}

// The signed difference keeps the order across a wrap: wake 0xFFFFFFF0 comes before 0x10, as the
// difference is -32. This holds while the two times are less than 2^31 ms apart.
bool Before(const EventContext *a, const EventContext *b) {
  int32_t d = (int32_t)(a->wake - b->wake);
  if (d)
    return d < 0;
  return (int32_t)(a->pass - b->pass) < 0;
}

// Queue operations run under the scheduler lock. The queue holds a handful
// of contexts at most, so it is kept sorted.
void QueueInsert(EventContext *context) {
  ASSERT(!context->queued);
  uint32_t index = 0;
  // Passes contexts that are equal too, so full ties keep their order of insertion.
  while (index < s_queue.Count() && !Before(context, s_queue[index]))
    ++index;
  s_queue.Insert(context, index);
  context->queued = true;
}

void QueueRemove(EventContext *context) {
  for (uint32_t i = 0; i < s_queue.Count(); ++i) {
    if (s_queue[i] == context) {
      s_queue.DeleteOrdered(i);
      context->queued = false;
      return;
    }
  }
  // Not finding the context is acceptable only if its flag agrees that it was not queued.
  ASSERT(!context->queued);
}

// Does nothing for a context whose tick is running; the scheduler gives that one a new wake time
// when it reinserts it.
void Reposition(EventContext *context) {
  if (!context->queued)
    return;
  QueueRemove(context);
  QueueInsert(context);
}

// Every queued context becomes due at `when`.
void WakeAll(uint32_t when) {
  // The queue is emptied first, because changing wake times in place would break its order while
  // it is searched. Reinserted with equal times, the contexts line up by pass number.
  TArray<EventContext *> all;
  while (s_queue.Count()) {
    EventContext *context = s_queue[0];
    QueueRemove(context);
    context->wake = when;
    all.Add(context);
  }
  for (uint32_t i = 0; i < all.Count(); ++i)
    QueueInsert(all[i]);
}

// After a post, a timer or a signal: the context runs no later than `when`.
void MakeDue(EventContext *context, uint32_t when) {
  s_lock.Enter();
  // Moves the wake time earlier but not later: with wake 5000, a call for 4200 sets 4200 and a
  // call for 5300 changes nothing.
  if ((int32_t)(context->wake - when) >= 0) {
    context->wake = when;
    // A new pass number makes a scheduler pass already under way leave the context to the next
    // one.
    context->pass = s_pass.fetch_add(1);
    Reposition(context);
  }
  s_lock.Leave();
}

EventContext *ActiveContext() {
  return (EventContext *)PropContextGetSlot(PROP_SLOT_EVENT);
}

// An interactive context is due at once or when the frame period ends; another one sleeps for its
// draw's delay unless a quit, a posted event or a timer comes sooner.
uint32_t NextWake(EventContext *context, uint32_t fps, uint64_t periodUs) {
  uint32_t t = context->lastTick;
  uint32_t d = context->wakeRecord.delayMs;
  if (context->createFlags & EVT_FLAG_INTERACTIVE) {
    if (fps) {
      uint64_t us = MicrosecondsSince(context->frameStamp);
      // With a cap of 50 the period is 20,000 us; after 4,500 us the wake time is 15 ms past the
      // last tick. Rounding down wakes early, and the scheduler waits out the rest.
      if (us < periodUs)
        return t + (uint32_t)((periodUs - us) / 1000);
    }
    return t;
  }
  if (s_quit)
    return t;
  // Covers events posted while the tick ran, when the context was not in the queue to be moved.
  if (!EvtQueueIsEmpty(&context->posted))
    return t;
  if (EvtTimer *timer = EvtTimerQueueEarliest(&context->timers)) {
    // An overdue timer reads as far away here and leaves the delay in force.
    uint32_t due = (uint32_t)timer->link.m_priority - context->gameTime;
    // At game time 1200 a timer due at 1450 gives 250 ms, which replaces a longer delay.
    if (due < d)
      return t + due;
  }
  return t + d;
}

// Slot 3 of every property context.
void *CreateEventContext() {
  s_lock.Enter();
  // Counting and installing happen under one lock, so the end of a last context on another thread
  // cannot slip in between.
  if (!s_contextCount++) {
    TimeSetModeContext();
    Exe()->idleProcAdd(EventSchedulerRun);
  }
  s_lock.Leave();
  // Placement new on zeroed memory; DestroyEventContext pairs it with an explicit destructor call
  // and MemFree.
  auto *context = new (MEM_ALLOC(sizeof(EventContext), MEM_FLAG_ZERO)) EventContext();
  EvtDispatcherInit(&context->dispatcher);
  // Neither queue starts live; EvtContextCreate adds that flag to the posted queue unless the
  // context is a playback.
  EvtQueueInit(&context->posted, 0);
  EvtQueueInit(&context->replay, 0);
  context->frameStamp = PerfCount();
  return context;
}

void DestroyEventContext(void *object) {
  auto *context = (EventContext *)object;
  if (context->createFlags & EVT_FLAG_INTERACTIVE) {
    // The exchange leaves null behind, so the procedure runs once even if another interactive
    // context ends later.
    if (void (*proc)() = s_destroyProc.exchange(nullptr))
      proc();
    // The game is over: every other context follows.
    s_lock.Enter();
    if (!s_quit) {
      s_quit = true;
      // This context's last tick is already in the past, so the others become due at once and
      // their ticks deliver the quit event.
      WakeAll(context->lastTick);
    }
    s_lock.Leave();
    EvtRecordWrite(&context->record);
  }

  // The scheduler must not find the context once its memory is freed. A context ended by its own
  // tick is out of the queue already.
  s_lock.Enter();
  if (context->queued)
    QueueRemove(context);
  s_lock.Leave();
  EvtTimerQueueClear(&context->timers);
  EvtQueueClear(&context->posted);
  // The playback posts into the replay queue, so it goes before that queue is cleared.
  EvtPlaybackDelete(context->playback);
  EvtQueueClear(&context->replay);
  EvtDispatcherClear(&context->dispatcher);
  context->~EventContext();
  MemFree(context);

  s_lock.Enter();
  ASSERT(s_contextCount);
  // The last context out undoes what the first one set up, then ends the executive.
  if (!--s_contextCount) {
    Exe()->idleProcRemove(EventSchedulerRun);
    TimeSetModeSystem();
    Exe()->shutdown();
  }
  s_lock.Leave();
}

// Runs during static initialisation, so that creating a property context afterwards makes its
// event context too.
const bool s_registered = [] {
  PropSetCreateProc(PROP_SLOT_EVENT, CreateEventContext);
  PropSetDestroyProc(PROP_SLOT_EVENT, DestroyEventContext);
  return true;
}();

// Side effects, then the handlers.
void Deliver(EventContext *context, uint32_t id, uint32_t bytes, const void *payload, bool live,
             void *out, bool child) {
  // The hook also sees ids from EVENTS upwards, which no handler receives.
  if (const EventInputHooks *hooks = s_inputHooks.load(); hooks && hooks->dispatched)
    hooks->dispatched(id, bytes, payload);

  switch (id) {
    case EVENT_UPDATE: {
      uint32_t elapsed;
      ASSERT(bytes == sizeof(elapsed));
      memcpy(&elapsed, payload, sizeof(elapsed));
      // Game time advances before the update handlers run, so they already read the new time.
      context->gameTime = TimeContextAdvance(elapsed);
      break;
    }
    case EVENT_DRAW:
      // Timers run before the record is reset, so the values left after the draw come from the
      // draw handlers alone.
      EvtTimerQueueRun(&context->timers, context->gameTime);
      context->wakeRecord.word[0] = 0;
      context->wakeRecord.word[1] = 0;
      context->wakeRecord.delayMs = EVT_WAKE_DELAY_MAX;
      break;
    case EVENT_START: {
      EventStartHead head;
      ASSERT(bytes >= sizeof(head));
      memcpy(&head, payload, sizeof(head));
      // The clock starts from the payload and not from the system, so a replay begins at the
      // recorded time.
      TimeContextStart(head.fileTime, head.ms);
      context->gameTime = context->gameTimeStart = head.ms;
      context->flags |= EVT_FLAG_STARTED;
      break;
    }
    case EVENT_QUIT:
      // Only a mark: the handlers still need the context, and EventContextTick destroys it when
      // the tick is over.
      context->flags |= EVT_FLAG_QUITTING;
      break;
    case EVENT_PLAYBACK_BEGUN:
      context->flags |= EVT_FLAG_PLAYBACK_BEGUN;
      break;
    case EVENT_END_FRAME: {
      // A replayed frame that asked for another wake-up than the recorded
      // one is reported to the handlers of event 7.
      uint32_t words[4];
      ASSERT(bytes == 2 * sizeof(uint32_t));
      memcpy(words, payload, 2 * sizeof(uint32_t));
      words[2] = context->wakeRecord.word[0];
      words[3] = context->wakeRecord.word[1];
      // The words are the recorded pair followed by the replayed pair; equal pairs raise nothing.
      if (words[0] != words[2] || words[1] != words[3])
        EvtDispatch(&context->dispatcher, live ? (uint32_t)EVENT_MODE_LIVE : 0u, EVENT_FRAME_DIFF,
                    sizeof(words), words, nullptr);
      break;
    }
  }
  // Recorded before the handlers run, and also for signals, which stop here without a dispatch.
  EvtRecordEvent(&context->record, id, bytes, payload, live);

  if (id < EVENTS) {
    uint32_t mode = 0;
    // The bits stay set after the dispatch until the next one replaces them.
    context->flags &= ~MODE_BITS;
    if (child) {
      context->flags |= EVT_FLAG_MODE_CHILD;
      mode |= EVENT_MODE_CHILD;
    }
    if (live) {
      context->flags |= EVT_FLAG_MODE_LIVE;
      mode |= EVENT_MODE_LIVE;
    }
    EvtDispatch(&context->dispatcher, mode, id, bytes, payload, out);
  }
}

void DispatchPosted(EventContext *context, bool child) {
  EvtReader reader;
  // The queue's lock is not held during the walk, so handlers may post while they run.
  EvtReaderOpen(&reader, &context->posted);
  EvtRead event;
  while (EvtReaderNext(&reader, &event))
    Deliver(context, event.id, event.bytes, event.data, event.live, nullptr, child);
  EvtReaderClose(&reader);
}

bool SignalRaised(EventContext *context, uint32_t signal) {
  context->signalLock.Enter();
  // Signal 37 is bit 5 of word 1. A word beyond the array counts as not raised.
  uint32_t word = signal / 32;
  bool raised = word < context->signalBits.Count() &&
                (context->signalBits[word] & (1u << (signal % 32)));
  context->signalLock.Leave();
  return raised;
}

// Replays recorded events up to and including the next recorded frame's
// draw; stops early where the recording must wait (real time, a signal).
void Replay(EventContext *context, uint32_t now) {
  EvtReader reader;
  EvtReaderOpen(&reader, &context->replay);
  EvtRead event;
  while (EvtReaderNext(&reader, &event)) {
    bool stop = false;
    switch (event.id) {
      case EVENT_UPDATE: {
        context->flags &= ~EVT_FLAG_WAIT_REAL_TIME;
        if (!(context->flags & EVT_FLAG_UNPACED)) {
          uint32_t elapsed;
          memcpy(&elapsed, event.data, sizeof(elapsed));
          // Game time 10,000 with a start of 9,000 and 16 ms elapsed puts this update 1,016 ms
          // into the recording. If only 1,000 real ms have passed, the replay waits for 16 more.
          uint32_t recorded = context->gameTime - context->gameTimeStart + elapsed;
          uint32_t real = now - context->startTime;
          if (real < recorded) {
            context->wakeRecord.delayMs = recorded - real;
            context->flags |= EVT_FLAG_WAIT_REAL_TIME;
            // Put back, so that the next tick meets the same update again instead of losing it.
            EvtReaderUnread(&reader, &event);
            stop = true;
            break;
          }
        }
        Deliver(context, event.id, event.bytes, event.data, event.live, nullptr, false);
        break;
      }
      case EVENT_DRAW:
        // Events posted during the replay itself are handled just before the recorded draw; if one
        // of them is a quit, the draw is left out.
        DispatchPosted(context, false);
        if (context->flags & EVT_FLAG_QUITTING) {
          EvtReaderUnread(&reader, &event);
        } else {
          Deliver(context, event.id, event.bytes, event.data, event.live, &context->wakeRecord,
                  false);
        }
        stop = true;  // one recorded frame per tick
        break;
      case EVENT_QUIT:  // a recorded quit does not end the replay
      case 24:
      case EVENT_PLAYBACK_BEGUN:
        break;
      case EVENT_SIGNAL: {
        uint32_t signal;
        memcpy(&signal, event.data, sizeof(signal));
        // The awaited signal is stored before the check. EventSignal sets the bit and compares
        // under the same lock, so a signal raised in between is either seen by the check or wakes
        // the context.
        context->signalLock.Enter();
        context->awaitedSignal = signal;
        context->signalLock.Leave();
        if (!SignalRaised(context, signal)) {
          // Sleeps until EventSignal raises it.
          EvtReaderUnread(&reader, &event);
          stop = true;
          break;
        }
        context->signalLock.Enter();
        context->awaitedSignal = 0;
        context->signalLock.Leave();
        Deliver(context, event.id, event.bytes, event.data, event.live, nullptr, false);
        break;
      }
      default:
        Deliver(context, event.id, event.bytes, event.data, event.live, nullptr, false);
        break;
    }
    if (stop)
      break;
  }
  EvtReaderClose(&reader);
}

}  // namespace

void EvtContextCreate(uint32_t createFlags, EventProc createHandler, uint32_t argBytes,
                      const void *arg, const char16_t *recordFilename,
                      const char16_t *playbackFilename) {
  PropContext *property =
      PropContextCreate((createFlags & EVT_FLAG_INTERACTIVE) ? (uint32_t)PROP_CONTEXT_INTERACTIVE : 0u);
  ASSERT(property);
  PropContext *prev = PropContextGet();
  // Made current for ActiveContext and for attaching the playback; the caller's context is
  // restored below.
  PropContextSet(property);
  EventContext *context = ActiveContext();
  ASSERT(context);

  context->wakeRecord.delayMs = EVT_WAKE_DELAY_MAX;
  context->createFlags = createFlags;
  context->flags = createFlags;
  context->prop = property;
  context->lastTick = context->startTime = context->wake = ExeTimeGetMs();
  bool live = !(createFlags & EVT_FLAG_PLAYBACK);
  if (live)
    context->posted.state |= EVT_QUEUE_LIVE;
  // A context created inside a tick gets a number above that of the running pass and so first runs
  // in the next one.
  context->pass = s_pass.fetch_add(1);

  EvtDispatcherAdd(&context->dispatcher, EVENT_START, createHandler, 0);
  if (recordFilename && *recordFilename) {
    StrCopy(context->record.filename, recordFilename, EVT_PATH_CHARS);
    context->record.limit = EVENT_RECORD_LIMIT;
  }
  if (playbackFilename)
    context->playback = EvtPlaybackAttach(context, playbackFilename);
  // A playback gets no start event here, as its events come from the recording.
  if (live) {
    EventStartHead head = {ExeTimeGetFileTime(), context->lastTick, argBytes};
    bool posted = EvtQueueAppend(&context->posted, EVENT_START, sizeof(head), &head, argBytes, arg, true);
    ASSERT(posted);
  }
  PropContextSet(prev);

  s_lock.Enter();
  // Tested under the lock that guards the setting of the flag, so a context is either queued in
  // time to be woken for the quit or sees it here.
  if (!s_quit) {
    QueueInsert(context);
    s_lock.Leave();
    return;
  }
  s_lock.Leave();
  // Too late to run: nothing would ever tick or destroy it.
  PropContextDestroy(property);
}

void EventContextCreate(EventProc createHandler, uint32_t argBytes, const void *arg,
                        const char16_t *recordFilename) {
  ASSERT(!PropContextGet());
  ASSERT(createHandler);
  // Head and argument share one event: 65,536 less 16 leaves at most 65,519 bytes.
  ASSERT(argBytes < EVENT_PAYLOAD_LIMIT - sizeof(EventStartHead));
  ASSERT(!argBytes || arg);
  EvtContextCreate(EVT_FLAG_INTERACTIVE, createHandler, argBytes, arg, recordFilename);
}

void EventContextCreatePlayback(EventProc createHandler, const char16_t *recordFilename) {
  ASSERT_MSG(!PropContextGet(), "PropIsDefault()");
  ASSERT(createHandler);
  ASSERT(recordFilename);
  EvtContextCreate(EVT_FLAG_INTERACTIVE | EVT_FLAG_PLAYBACK | EVT_FLAG_END_OF_PLAYBACK,
                   createHandler, 0, nullptr, nullptr, recordFilename);
}

EventContext *EventContextGetActive() {
  ASSERT(PropContextGet());
  return ActiveContext();
}

bool EventIsPlayback() {
  EventContext *context = ActiveContext();
  ASSERT(context);
  // Reads the creation flags, so the answer stays true after the recording has been used up.
  return (context->createFlags & EVT_FLAG_PLAYBACK) != 0;
}

void EventContextSetMapId(uint32_t mapId) {
  EventContext *context = ActiveContext();
  ASSERT(context);
  context->mapId = mapId;
}

bool EventContextPost(EventContext *context, uint32_t id, uint32_t bytes, const void *data,
                      uint32_t bytes2, const void *data2) {
  // The live state is fixed at creation, before any other thread can post.
  bool live = (context->posted.state & EVT_QUEUE_LIVE) != 0;
  return EvtQueueAppend(&context->posted, id, bytes, data, bytes2, data2, live);
}

void EventContextQuit() {
  EventContext *context = EventContextGetActive();
  ASSERT(context);
  // Posted before the wake time moves, so the tick that follows finds the event.
  EventContextPost(context, EVENT_QUIT, 0, nullptr, 0, nullptr);
  s_lock.Enter();
  context->wake = context->lastTick;
  Reposition(context);
  s_lock.Leave();
}

void EventQuit() {
  if (PropContextGet()) {
    EventContext *context = ActiveContext();
    ASSERT(context);
    // A handler that quits during a replay must not cut the recording short.
    if (context->createFlags & EVT_FLAG_PLAYBACK)
      return;
  }
  s_lock.Enter();
  s_quit = true;
  // With no context left to destroy, nothing else would call shutdown, so it is called here once
  // the lock is released.
  bool none = !s_contextCount;
  if (!none)
    WakeAll(ExeTimeGetMs());
  s_lock.Leave();
  if (none)
    Exe()->shutdown();
}

void EventSetFrameRateCap(uint32_t fps) {
  s_lock.Enter();
  // Whole microseconds: a cap of 60 gives 16,666.
  s_periodUs = fps ? 1000000u / fps : 0;
  s_fps = fps;
  s_lock.Leave();
}

void EventSetDestroyProc(void (*proc)()) {
  s_destroyProc = proc;
}

void EventSetInputHooks(const EventInputHooks *hooks) {
  s_inputHooks = hooks;
}

bool EventContextTick(EventContext *context, uint32_t now) {
  int32_t diff = (int32_t)(now - context->lastTick);
  // Limits the step to 0 through 600,000 ms; a clock that went backwards gives 0.
  uint32_t elapsed = diff < 1 ? 0 : diff > (int32_t)EVT_WAKE_DELAY_MAX - 1 ? EVT_WAKE_DELAY_MAX : (uint32_t)diff;
  context->lastTick = now;
  PropContextSet(context->prop);

  if (context->createFlags & EVT_FLAG_INTERACTIVE) {
    // Pumped before anything is delivered, so fresh input can reach the handlers in this same
    // tick.
    if (const EventInputHooks *hooks = s_inputHooks.load(); hooks && hooks->pump)
      hooks->pump(context);
  }

  bool live = !(context->createFlags & EVT_FLAG_PLAYBACK);
  if (s_quit) {
    Deliver(context, EVENT_QUIT, 0, nullptr, live, nullptr, false);
  } else if (context->playback || !EvtQueueIsEmpty(&context->replay)) {
    Replay(context, now);
    // Fed after the replay step, so the first tick only fills the queue. Once the file has no more
    // records the playback is deleted, and later ticks use up what is queued.
    if (context->playback && !EvtPlaybackFeed(context->playback)) {
      EvtPlaybackDelete(context->playback);
      context->playback = nullptr;
    }
  } else if (context->createFlags & EVT_FLAG_PLAYBACK) {
    // The recording is used up.
    if (context->createFlags & EVT_FLAG_END_OF_PLAYBACK)
      Deliver(context, EVENT_QUIT, 0, nullptr, true, nullptr, false);
  } else if (!(context->flags & EVT_FLAG_STARTED)) {
    // The start event is the first posted event.
    DispatchPosted(context, false);
  } else {
    // Update, posted events, then draw: posted events meet the advanced game time, and a quit
    // among them skips the draw.
    Deliver(context, EVENT_UPDATE, sizeof(elapsed), &elapsed, live, nullptr, false);
    DispatchPosted(context, false);
    if (!(context->flags & EVT_FLAG_QUITTING)) {
      Deliver(context, EVENT_DRAW, sizeof(elapsed), &elapsed, live, &context->wakeRecord, false);
      // Stores the wake words this draw asked for; a replay compares its own with them.
      EvtRecordEvent(&context->record, EVENT_END_FRAME, sizeof(context->wakeRecord.word),
                     context->wakeRecord.word, live);
    }
  }

  if (context->flags & EVT_FLAG_QUITTING) {
    // Destroys the event context with the rest of its slots.
    PropContextDestroy(context->prop);
    // The context is freed by now, so the caller must not touch it.
    return false;
  }
  return true;
}

uint32_t EventSchedulerRun(uint32_t now, uint32_t threadId) {
  ASSERT(threadId);
  // A context ticked in this pass gets a higher number afterwards, so it runs at most once per
  // call.
  uint32_t p = s_pass.fetch_add(1);
  s_lock.Enter();
  uint32_t fps = s_fps;
  uint64_t periodUs = s_periodUs;
  uint32_t result = INFINITE;
  bool isInteractive = false;
  bool pendingValid = false;
  uint32_t pending = 0;

  while (s_queue.Count()) {
    EventContext *context = s_queue[0];
    if (context->createFlags & EVT_FLAG_INTERACTIVE) {
      // The first worker to reach an interactive context keeps it; another worker stops here.
      if (context->workerId && context->workerId != threadId) {
        result = 1;
        break;
      }
      context->workerId = threadId;
      isInteractive = true;
      result = 0;
    } else {
      // Read again, because ticks earlier in this pass may have taken time.
      now = ExeTimeGetMs();
    }

    // Stops at a front context that has already run in this pass or is not yet due.
    if ((int32_t)(p - context->pass) <= 0 || (int32_t)(now - context->wake) < 0) {
      // Signed: millisecond times wrap within a minute of the start.
      int32_t ahead = (int32_t)(context->wake - now);
      if (ahead > 0)
        result = (isInteractive && !fps) ? 0 : (uint32_t)ahead;
      else
        result = 0;
      break;
    }

    if (fps && isInteractive) {
      uint64_t us = MicrosecondsSince(context->frameStamp);
      if (us < periodUs) {
        // With a period of 10,000 us, 400 us left gives the time back, while 200 us left is spun
        // away below for an exact start.
        if (periodUs - us > 250) {
          result = 1;  // yield
          break;
        }
        while (MicrosecondsSince(context->frameStamp) < periodUs) {
        }
      }
      context->frameStamp = PerfCount();
    }

    QueueRemove(context);
    // Ticks run without the lock, since their handlers may call functions that take it.
    s_lock.Leave();
    bool alive = EventContextTick(context, now);
    s_lock.Enter();

    if (alive) {
      context->pass = s_pass.fetch_add(1);
      context->wake = NextWake(context, fps, periodUs);
      QueueInsert(context);
    }
    if (!isInteractive) {
      if (s_queue.Count()) {
        pending = s_queue[0]->wake;
        pendingValid = true;
      }
    } else if (alive && fps) {
      uint64_t us = MicrosecondsSince(context->frameStamp);
      // Less than a whole millisecond left keeps the result at 0.
      if (us < periodUs && (periodUs - us) / 1000)
        result = (uint32_t)((periodUs - us) / 1000);
    }
  }
  s_lock.Leave();
  PropContextSet(nullptr);

  // The game's worker never sleeps long enough to lose the idle ownership.
  if (isInteractive && result) {
    // A result of 1 just yields and a longer one sleeps 1 ms, after which the worker reports 0.
    Exe()->sleep(result == 1 ? 0 : 1);
    result = 0;
  }
  if (pendingValid) {
    int32_t ahead = (int32_t)(pending - now);
    if (ahead > 0) {
      if ((uint32_t)ahead < result)
        result = (uint32_t)ahead;
      // While contexts wait, the worker returns within 16 ms even if the next wake time is further
      // off.
      if (result > 16)
        result = 16;
    } else {
      result = 0;
    }
  }
  ASSERT_MSG(!isInteractive || !result, "!isInteractive || !sleep");
  return result;
}

bool EventPostNetwork(EventContext *contextPtr, uint32_t connId, uint32_t kind, const void *data,
                      uint32_t bytes) {
  ASSERT(contextPtr);
  EventNetworkHead head = {kind, connId, bytes};
  if (!EventContextPost(contextPtr, EVENT_NETWORK, sizeof(head), &head, bytes, data))
    return false;
  // An interactive context needs no push, as its wake time follows its frames.
  if (!(contextPtr->createFlags & EVT_FLAG_INTERACTIVE))
    MakeDue(contextPtr, ExeTimeGetMs());
  return true;
}

void EventHandlerRegister(uint32_t id, EventProc handler, int32_t key) {
  EventContext *context = ActiveContext();
  ASSERT(context);
  ASSERT(id < EVENTS);
  ASSERT(id != EVENT_TIMER);
  ASSERT(handler);
  EvtDispatcherAdd(&context->dispatcher, id, handler, key);
}

void EventHandlerUnregister(uint32_t id, EventProc handler) {
  EventContext *context = ActiveContext();
  ASSERT(context);
  ASSERT(id < EVENTS);
  ASSERT(id != EVENT_TIMER);
  ASSERT(handler);
  EvtDispatcherRemove(&context->dispatcher, id, handler);
}

void EventTimerAdd(float seconds, EventProc handler, uint32_t param) {
  EventContext *context = ActiveContext();
  ASSERT(context);
  ASSERT(handler);
  EvtTimerQueueAdd(&context->timers, context->gameTime, seconds, handler, param);
  // A context that runs on its wake time must wake for the timer; timers
  // added while timers run are weighed when the draw step ends.
  if (!(context->createFlags & (EVT_FLAG_INTERACTIVE | EVT_FLAG_PLAYBACK)) &&
      !context->timers.running) {
    EvtTimer *earliest = EvtTimerQueueEarliest(&context->timers);
    ASSERT_MSG(earliest, "timerValid");
    // Converts game time to tick time: last tick 8000, game time 5000 and a timer due at 5250 give
    // 8250.
    MakeDue(context, context->lastTick + ((uint32_t)earliest->link.m_priority - context->gameTime));
  }
}

void EventTimerRemove(EventProc handler, uint32_t param) {
  EventContext *context = ActiveContext();
  ASSERT(context);
  EvtTimerQueueRemove(&context->timers, handler, param);
}

void EventSignal(EventContext *context, uint32_t signal) {
  ASSERT_MSG(context, "context");
  if (!(context->createFlags & EVT_FLAG_PLAYBACK)) {
    // Posted, so that a recording keeps where it came.
    EventContextPost(context, EVENT_SIGNAL, sizeof(signal), &signal, 0, nullptr);
    return;
  }
  context->signalLock.Enter();
  uint32_t word = signal / 32;
  if (word >= context->signalBits.Count()) {
    uint32_t count = context->signalBits.Count();
    context->signalBits.SetCount(word + 1);
    // The added words are zeroed, otherwise signals that were not raised could read as raised.
    // Signal 70 needs three words.
    context->signalBits.ZeroRange(count, word + 1 - count);
  }
  context->signalBits[word] |= 1u << (signal % 32);
  // Compared under the signal lock but acted on after leaving it, so the scheduler lock is not
  // taken inside it.
  bool awaited = context->awaitedSignal == signal;
  context->signalLock.Leave();
  if (awaited)
    MakeDue(context, ExeTimeGetMs());
}

void EventSchedulerReset() {
  s_lock.Enter();
  // Clearing the quit flag under a living context would undo a quit it has yet to see.
  ASSERT(!s_contextCount);
  s_quit = false;
  s_fps = 0;
  s_periodUs = 0;
  s_destroyProc = nullptr;
  s_lock.Leave();
}
