/*
 * Runs the event scheduler's contract against a fake clock and a fake executable host, so time
 * moves and workers run only as each test dictates. Handlers are plain functions that append what
 * they receive to file-level globals. A test creates a context, calls the scheduler as worker 1 or
 * 2, and compares the recorded ids, payloads and times. The create handler registers the other
 * handlers, so a first pass must deliver the start event before updates, draws or posts can be
 * seen. The fixture resets the recording globals before each test and quits leftover contexts
 * after it, because scheduler state outlives a test body.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/event/evt_testclock.h"

namespace {

struct Seen {
  uint32_t id;
  uint32_t mode;
  std::vector<uint8_t> payload;
  uint32_t at;        // system milliseconds when handled
  uint32_t gameTime;  // the context's clock
};

std::vector<Seen> g_seen;
EventContext *g_context;
// While 0, the draw handler leaves the scheduler's own delay in place, so the context sleeps for
// the full maximum.
uint32_t g_wakeDelay;  // set by the draw handler when not 0
uint32_t g_destroyCalls;
// Microseconds, one stamp per update; the cap test measures the gaps between neighbours.
std::vector<uint64_t> g_frameStamps;

// Copies the payload into its own vector, so tests can inspect it after the scheduler has
// returned. On a draw it first checks that the out record arrives preset to the maximum delay,
// then shortens it if a test asked for that.
void Log(const EventRecord *event, const void *payload) {
  const auto *p = (const uint8_t *)payload;
  g_seen.push_back({event->id, event->mode, std::vector<uint8_t>(p, p + event->bytes),
                    TimeGetSystemMs(), TimeGetMs()});
  if (event->id == EVENT_UPDATE)
    g_frameStamps.push_back(EventContextGetActive()->frameStamp);
  if (event->id == EVENT_DRAW && g_wakeDelay) {
    EXPECT_EQ(((EventWakeRecord *)event->out)->delayMs, EVT_WAKE_DELAY_MAX);
    ((EventWakeRecord *)event->out)->delayMs = g_wakeDelay;
  }
}

// Start handler shared by nearly all tests. It runs with the new context active, which is how
// g_context is obtained and why the handlers can be registered here. Id 25 is the one Pump posts.
void Create(const EventRecord *event, const void *payload) {
  Log(event, payload);
  g_context = EventContextGetActive();
  for (uint32_t id : {(uint32_t)EVENT_UPDATE, (uint32_t)EVENT_DRAW, (uint32_t)EVENT_QUIT,
                      (uint32_t)EVENT_NETWORK, 25u})
    EventHandlerRegister(id, Log, 0);
}

// Stays false through the start pass, so a test picks the update in which the context asks to
// quit.
bool g_quitNow;
void Quitter(const EventRecord *, const void *) {
  if (g_quitNow)
    EventContextQuit();
}

void CreateQuitter(const EventRecord *event, const void *payload) {
  Create(event, payload);
  EventHandlerRegister(EVENT_UPDATE, Quitter, -1);
}

void TimerFired(const EventRecord *event, const void *payload) {
  Log(event, payload);
}

// The timer is due 250 ms after the start event; the 5 comes back as the first word of the timer
// payload, followed by the elapsed seconds as a float.
void CreateWithTimer(const EventRecord *event, const void *payload) {
  Create(event, payload);
  EventTimerAdd(0.25f, TimerFired, 5);
}

void CountDestroy() {
  ++g_destroyCalls;
}

std::vector<uint32_t> Ids() {
  std::vector<uint32_t> ids;
  for (const Seen &s : g_seen)
    ids.push_back(s.id);
  return ids;
}

// Reads the 32-bit word at a word index, not a byte offset: index 2 covers bytes 8 to 11 and needs
// a payload of at least 12 bytes. The copy avoids an unaligned read.
uint32_t Word(const std::vector<uint8_t> &payload, size_t index) {
  uint32_t w;
  EXPECT_GE(payload.size(), index * 4 + 4);
  memcpy(&w, payload.data() + index * 4, 4);
  return w;
}

class Sched : public testing::Test {
protected:
  void SetUp() override {
    // The fake clock and host must be in place before a test reads the time or creates a context.
    m_scope = std::make_unique<TestClockScope>(&m_clock, &m_exe);
    g_seen.clear();
    g_context = nullptr;
    g_wakeDelay = 0;
    g_destroyCalls = 0;
    g_frameStamps.clear();
    g_quitNow = false;
  }

  void TearDown() override {
    // Every context must be gone before the next test.
    if (m_exe.idleProc) {
      // Quitting takes scheduler passes to complete, and an interactive context is served only by
      // the worker it is bound to, so both workers take turns. The limit of ten rounds turns a
      // context that refuses to end into a failed check below instead of a hang.
      EventQuit();
      for (int i = 0; i < 10 && m_exe.idleProc; ++i) {
        Run(1);
        Run(2);
      }
    }
    EXPECT_EQ(m_exe.idleProc, nullptr);
    EXPECT_EQ(m_exe.idleAdds, m_exe.idleRemoves);
    m_scope.reset();
  }

  static uint32_t Now() { return ExeTimeGetMs(); }
  static uint32_t Run(uint32_t worker) { return EventSchedulerRun(Now(), worker); }

  // Runs a worker that sleeps as told until `ms` have passed; fails when the
  // scheduler asks for no sleep while nothing is due.
  void Drive(uint32_t ms, uint32_t worker = 2, uint32_t *calls = nullptr) {
    uint32_t until = Now() + ms;
    uint32_t zeros = 0;
    // The signed difference stays right when the millisecond clock wraps: from 0xFFFFFF00, a drive
    // of 1000 ms ends at 0x2E8, and the subtraction still gives 1000.
    while ((int32_t)(until - Now()) > 0) {
      size_t before = g_seen.size();
      uint32_t r = Run(worker);
      if (calls)
        ++*calls;
      if (!r) {
        // A zero return means "call again at once". A pass that logged an event resets the count,
        // so only a fifth zero after four idle ones fails.
        ASSERT_LT(++zeros, 5u) << "spinning without work at " << Now();
        if (g_seen.size() != before)
          zeros = 0;
        continue;
      }
      zeros = 0;
      // Clips the sleep to the end of the drive: a requested 600000 ms with 5000 left advances
      // 5000. This also bounds the 0xFFFFFFFF returned when nothing is left to run.
      uint32_t left = until - Now();
      m_clock.Advance(r < left ? r : left);
    }
  }

  TestClock m_clock;
  TestExe m_exe;
  // Declared after the clock and host it points to, so it would also be destroyed before them.
  std::unique_ptr<TestClockScope> m_scope;
};

TEST_F(Sched, ContextLifecycle) {
  uint32_t created = Now();
  uint64_t createdFileTime = ExeTimeGetFileTime();
  EventSetDestroyProc(CountDestroy);
  EventContextCreate(Create, 5, "hello", nullptr);
  EXPECT_EQ(m_exe.idleAdds, 1u);
  EXPECT_EQ(m_exe.idleProc, EventSchedulerRun);
  EXPECT_EQ(PropContextGet(), nullptr) << "the caller's context is restored";
  EXPECT_TRUE(g_seen.empty()) << "the create handler runs in the first tick";

  // Separates creation from the first tick, so the checks below can tell that the start event
  // carries the creation time and not the time it was handled.
  m_clock.Advance(3);
  EXPECT_EQ(Run(1), 0u);
  EXPECT_EQ(PropContextGet(), nullptr);
  ASSERT_EQ(Ids(), (std::vector<uint32_t>{EVENT_START}));
  const Seen &start = g_seen[0];
  // A 16-byte head, then the five bytes given at creation. The head holds the file time in bytes 0
  // to 7, the creation milliseconds in word 2 and the data size in word 3.
  ASSERT_EQ(start.payload.size(), 16u + 5u);
  uint64_t fileTime;
  memcpy(&fileTime, start.payload.data(), 8);
  EXPECT_EQ(fileTime, createdFileTime);
  EXPECT_EQ(Word(start.payload, 2), created);
  EXPECT_EQ(Word(start.payload, 3), 5u);
  EXPECT_EQ(std::string(start.payload.begin() + 16, start.payload.end()), "hello");
  EXPECT_EQ(start.mode, (uint32_t)EVENT_MODE_LIVE);
  EXPECT_EQ(start.gameTime, created) << "the clock starts from the start event";

  // Each tick: update, the posted events, draw.
  g_seen.clear();
  m_clock.Advance(7);
  ASSERT_TRUE(EventPostNetwork(g_context, 3, 8, "abc", 3));
  EXPECT_EQ(Run(1), 0u);
  ASSERT_EQ(Ids(), (std::vector<uint32_t>{EVENT_UPDATE, EVENT_NETWORK, EVENT_DRAW}));
  // Elapsed since the start tick; the clock counts from the creation.
  EXPECT_EQ(Word(g_seen[0].payload, 0), 7u);
  EXPECT_EQ(g_seen[0].gameTime, created + 7);
  const Seen &net = g_seen[1];
  // Three head words, 12 bytes, plus the three bytes of "abc".
  ASSERT_EQ(net.payload.size(), 15u);
  EXPECT_EQ(Word(net.payload, 0), 8u);
  EXPECT_EQ(Word(net.payload, 1), 3u);
  EXPECT_EQ(Word(net.payload, 2), 3u);
  EXPECT_EQ(std::string(net.payload.begin() + 12, net.payload.end()), "abc");
  EXPECT_EQ(net.mode, (uint32_t)EVENT_MODE_LIVE);
  EXPECT_EQ(Word(g_seen[2].payload, 0), 7u);

  // A payload that cannot fit the event is refused, not truncated.
  std::vector<uint8_t> big(EVENT_PAYLOAD_LIMIT - 12);
  // With the 12-byte head this event would be exactly EVENT_PAYLOAD_LIMIT bytes, which is already
  // too large; one byte less is accepted.
  EXPECT_FALSE(EventPostNetwork(g_context, 3, 8, big.data(), (uint32_t)big.size()));
  EXPECT_TRUE(EventPostNetwork(g_context, 3, 8, big.data(), (uint32_t)big.size() - 1));

  g_seen.clear();
  EventQuit();
  EXPECT_EQ(m_exe.shutdowns, 0u);
  Run(1);
  // The large network event accepted above is still queued, yet the quit is the only event
  // delivered.
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_QUIT}));
  EXPECT_EQ(m_exe.idleRemoves, 1u);
  EXPECT_EQ(m_exe.shutdowns, 1u);
  EXPECT_EQ(g_destroyCalls, 1u);
  EXPECT_EQ(Run(1), 0xFFFFFFFFu) << "nothing left to run";
}

// A tick reports the time since the previous one, capped at 600000 ms: a gap of 700000 is reported
// as 600000. A gap of 0 still produces an update and a draw.
TEST_F(Sched, ElapsedTimeOfATick) {
  struct Case {
    uint32_t gap;
    uint32_t elapsed;
  } cases[] = {
      {0, 0}, {1, 1}, {16, 16}, {599999, 599999}, {600000, 600000}, {700000, 600000},
  };
  EventContextCreate(Create, 0, nullptr, nullptr);
  Run(1);
  for (const Case &c : cases) {
    g_seen.clear();
    m_clock.Advance(c.gap);
    Run(1);
    ASSERT_EQ(Ids(), (std::vector<uint32_t>{EVENT_UPDATE, EVENT_DRAW})) << c.gap;
    EXPECT_EQ(Word(g_seen[0].payload, 0), c.elapsed) << c.gap;
  }
}

TEST_F(Sched, FrameRateCapSpacesTheInteractiveTicks) {
  m_clock.readStepUs = 3;
  EventContextCreate(Create, 0, nullptr, nullptr);
  EventSetFrameRateCap(60);
  uint64_t startUs = m_clock.Us();
  // Nothing in this loop advances the clock, so it ends only because time moves during the runs
  // themselves.
  while (m_clock.Us() - startUs < 1000000)
    ASSERT_EQ(Run(1), 0u) << "the game's worker never sleeps";
  ASSERT_GE(g_frameStamps.size(), 2u);
  for (size_t i = 1; i < g_frameStamps.size(); ++i) {
    uint64_t gap = g_frameStamps[i] - g_frameStamps[i - 1];
    // 1000000 / 60 truncates to 16666 microseconds. The 300 of slack allows for the wait
    // overshooting slightly.
    EXPECT_GE(gap, 16666u) << i;
    EXPECT_LT(gap, 16666u + 300) << i;
  }
  // Gaps between 16666 and 16965 microseconds fit 58 to 60 whole times into one second.
  EXPECT_GE(g_frameStamps.size(), 58u);
  EXPECT_LE(g_frameStamps.size(), 60u);
  EXPECT_LE(m_clock.longestSleepMs, 1u) << "yields and 1 ms naps only";

  // Without the cap every pass ticks.
  EventSetFrameRateCap(0);
  m_clock.Advance(20);  // past the wake time set under the cap
  size_t ticks = g_frameStamps.size();
  for (int i = 0; i < 5; ++i)
    Run(1);
  EXPECT_EQ(g_frameStamps.size(), ticks + 5);
}

TEST_F(Sched, TheBoundWorkerKeepsTheInteractiveContext) {
  EventContextCreate(Create, 0, nullptr, nullptr);
  EXPECT_EQ(Run(1), 0u);
  ASSERT_EQ(g_seen.size(), 1u);
  for (int i = 0; i < 3; ++i) {
    m_clock.Advance(5);
    // The first pass bound the context to worker 1. Worker 2 is told to sleep 1 ms even though the
    // context is due.
    EXPECT_EQ(Run(2), 1u);
    EXPECT_EQ(g_seen.size(), 1u) << "the other worker runs nothing";
  }
  EXPECT_EQ(Run(1), 0u);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_START, EVENT_UPDATE, EVENT_DRAW}));
}

TEST_F(Sched, AContextOnItsWakeTimeSleepsUntilWorkArrives) {
  uint32_t t0 = Now();
  // Created without the interactive role, so worker 2, the default of Drive, may run it.
  EvtContextCreate(0, Create, 0, nullptr);
  Drive(5000);
  // Nothing to do after the start: the context sleeps its full delay.
  ASSERT_EQ(Ids(), (std::vector<uint32_t>{EVENT_START}));
  EXPECT_EQ(g_seen[0].at, t0);

  // A post wakes it at once; a draw handler's shorter delay keeps it coming.
  g_wakeDelay = 100;
  ASSERT_TRUE(EventPostNetwork(g_context, 1, 4, "x", 1));
  Drive(350);
  std::vector<uint32_t> updates;
  for (const Seen &s : g_seen) {
    if (s.id == EVENT_UPDATE)
      updates.push_back(s.at - t0);
  }
  // The post arrives at 5000 and each draw then asks for 100 ms. The drive ends at 5350, before a
  // tick at 5400 could happen.
  EXPECT_EQ(updates, (std::vector<uint32_t>{5000, 5100, 5200, 5300}));
}

TEST_F(Sched, ATimerWakesAContextOnItsWakeTime) {
  uint32_t t0 = Now();
  EvtContextCreate(0, CreateWithTimer, 0, nullptr);
  Drive(1000);
  ASSERT_EQ(Ids(), (std::vector<uint32_t>{EVENT_START, EVENT_UPDATE, EVENT_TIMER, EVENT_DRAW}));
  // Without the timer the context would sleep past the whole drive, so this single tick at 250 ms
  // is the timer's doing.
  EXPECT_EQ(g_seen[2].at, t0 + 250);
  EXPECT_EQ(Word(g_seen[2].payload, 0), 5u);
  float elapsed;
  memcpy(&elapsed, g_seen[2].payload.data() + 4, 4);
  EXPECT_EQ(elapsed, 0.25f);
}

TEST_F(Sched, SleepsAcrossTheWrapOfTheMillisecondClock) {
  // Five minutes before the millisecond clock passes 2^32.
  m_clock.Advance(0xFFFFFFFFu - Now() - 300000);
  uint32_t t0 = Now();
  EvtContextCreate(0, Create, 0, nullptr);
  uint32_t calls = 0;
  bool wrapped = false;
  uint32_t last = Now();
  while (Now() - t0 < 600500) {
    // A fatal assertion inside Drive only returns from Drive. Without this wrapper the outer loop
    // could repeat forever on a clock that no longer moves.
    ASSERT_NO_FATAL_FAILURE(Drive(1000, 2, &calls));
    // True only for the slice in which the clock passes zero, about 300 of the 601 slices in.
    wrapped |= Now() < last;
    last = Now();
  }
  EXPECT_TRUE(wrapped);
  ASSERT_EQ(Ids(), (std::vector<uint32_t>{EVENT_START, EVENT_UPDATE, EVENT_DRAW}));
  EXPECT_EQ(g_seen[1].at - t0, 600000u);
  // Cutting the time into 601 one-second slices costs at least one call each, so the limit allows
  // roughly two per slice.
  EXPECT_LT(calls, 1300u) << "the worker slept instead of polling";
}

TEST_F(Sched, QuitCascadesFromTheInteractiveContext) {
  EventSetDestroyProc(CountDestroy);
  EventContextCreate(CreateQuitter, 0, nullptr, nullptr);
  EvtContextCreate(0, Create, 0, nullptr);
  Run(1);
  ASSERT_EQ(Ids(), (std::vector<uint32_t>{EVENT_START, EVENT_START}));

  // The interactive context asks to quit from its update handler; the
  // other one follows in the same pass.
  g_seen.clear();
  g_quitNow = true;
  m_clock.Advance(5);
  Run(1);
  // No draw follows the update, and the second context gets its quit without another update. The
  // shutdown and the destroy proc happen once for the pass, not once per context.
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_UPDATE, EVENT_QUIT, EVENT_QUIT}));
  EXPECT_EQ(m_exe.idleProc, nullptr) << "both contexts are gone";
  EXPECT_EQ(m_exe.shutdowns, 1u);
  EXPECT_EQ(g_destroyCalls, 1u);
}

// With no context to wait for, the shutdown happens inside EventQuit itself. A context created
// afterwards adds and removes the idle proc within its creation call, so its start event is not
// delivered.
TEST_F(Sched, EventQuitWithoutContextsShutsDownAndLaterContextsEndAtOnce) {
  EventQuit();
  EXPECT_EQ(m_exe.shutdowns, 1u);
  EventContextCreate(Create, 0, nullptr, nullptr);
  EXPECT_EQ(m_exe.idleAdds, 1u);
  EXPECT_EQ(m_exe.idleRemoves, 1u);
  EXPECT_EQ(Run(1), 0xFFFFFFFFu);
  EXPECT_TRUE(g_seen.empty()) << "the create handler never runs";
}

// Called by the scheduler with the context already active. The posted event is handled in the same
// tick, before the draw.
void Pump(EventContext *context) {
  EXPECT_EQ(EventContextGetActive(), context);
  uint32_t key[3] = {65, 0, 0};
  EventContextPost(context, 25, sizeof(key), key, 0, nullptr);
}

std::vector<uint32_t> g_dispatched;
// Sees events by id, including signals, which Log does not receive. A signal's value is recorded
// right after its id, hence the 77 behind EVENT_SIGNAL in the expected list.
void Dispatched(uint32_t id, uint32_t bytes, const void *payload) {
  g_dispatched.push_back(id);
  if (id == EVENT_SIGNAL) {
    EXPECT_EQ(bytes, 4u);
    g_dispatched.push_back(*(const uint32_t *)payload);
  }
}

TEST_F(Sched, InputLayerPumpsAndWatchesEveryEvent) {
  const EventInputHooks hooks = {Pump, Dispatched};
  EventSetInputHooks(&hooks);
  g_dispatched.clear();
  EventContextCreate(Create, 0, nullptr, nullptr);
  Run(1);
  g_seen.clear();
  g_dispatched.clear();
  EventSignal(g_context, 77);
  Run(1);
  // Unhooked before the test body ends, so the quit passes in TearDown do not call back into Pump.
  EventSetInputHooks(nullptr);
  // The pump posts behind the signal; signals reach no handler.
  EXPECT_EQ(g_dispatched, (std::vector<uint32_t>{EVENT_UPDATE, EVENT_SIGNAL, 77, 25, EVENT_DRAW}));
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_UPDATE, 25, EVENT_DRAW}));
  EXPECT_EQ(g_seen[1].mode, (uint32_t)EVENT_MODE_LIVE);
}

class Device : public CRefObject {};
bool g_valid = true;
bool Validate(HHandle) {
  return g_valid;
}

// The creation data, here a raw handle, follows the EventStartHead in the start payload. Binding
// has to happen in a handler because it needs an active context.
void BindDevice(const EventRecord *event, const void *payload) {
  Create(event, payload);
  HHandle handle;
  memcpy(&handle, (const uint8_t *)payload + sizeof(EventStartHead), sizeof(handle));
  EventGrSetDevice(handle);
}

TEST_F(Sched, TheGraphicsDeviceIsReleasedWithTheInteractiveContext) {
  auto *device = new Device;
  HHandle handle = HandleCreate(device, "gr", 0, nullptr, nullptr);
  EventGrSetValidateProc(Validate);
  EventContextCreate(BindDevice, sizeof(handle), &handle, nullptr);
  Run(1);
  // One reference belongs to the handle and one to the binding. Ending the context drops the
  // second, and the count must be read before HandleClose gives up the last one.
  EXPECT_EQ(device->m_refCount.Count(), 2);
  EventQuit();
  Run(1);
  EXPECT_EQ(device->m_refCount.Count(), 1);
  HandleClose(handle);
}

// Each EXPECT_EXIT statement runs in a child process, which must exit with code 1 and print text
// matching the pattern. Whatever it changes, such as g_valid or a bound device, does not reach the
// following checks.
TEST_F(Sched, PreconditionsAreFatal) {
  EXPECT_EXIT(EventSchedulerRun(Now(), 0), testing::ExitedWithCode(1), "threadId");
  EXPECT_EXIT(EventContextCreate(nullptr, 0, nullptr, nullptr), testing::ExitedWithCode(1),
              "createHandler");
  EXPECT_EXIT(EventContextGetActive(), testing::ExitedWithCode(1), "PropContextGet\\(\\)");
  EXPECT_EXIT(EventHandlerRegister(1, Log, 0), testing::ExitedWithCode(1), "context");
  EXPECT_EXIT(EventPostNetwork(nullptr, 0, 0, nullptr, 0), testing::ExitedWithCode(1), "contextPtr");
  EXPECT_EXIT(EventSignal(nullptr, 1), testing::ExitedWithCode(1), "context");
  EXPECT_EXIT(EventGrSetDevice(nullptr), testing::ExitedWithCode(1), "device");

  // These calls need an active context to get as far as the check under test. The texts are
  // regular expressions, so literal parentheses are escaped.
  struct InContext {
    void (*call)();
    const char *text;
  } inContext[] = {
      {[] { EventContextCreate(Create, 0, nullptr, nullptr); }, "!PropContextGet\\(\\)"},
      {[] { EventHandlerRegister(EVENTS, Log, 0); }, "id < EVENTS"},
      {[] { EventHandlerRegister(EVENT_TIMER, Log, 0); }, "id != EVENT_TIMER"},
      {[] { EventHandlerRegister(1, nullptr, 0); }, "handler"},
      {[] { EventTimerAdd(1.0f, nullptr, 0); }, "handler"},
      {[] {
         auto *device = new Device;
         g_valid = false;
         EventGrSetValidateProc(Validate);
         EventGrSetDevice(HandleCreate(device, "gr", 0, nullptr, nullptr));
       },
       "Failed to validate Gr device"},
      {[] {
         auto *device = new Device;
         g_valid = true;
         EventGrSetValidateProc(Validate);
         HHandle handle = HandleCreate(device, "gr", 0, nullptr, nullptr);
         // The first binding succeeds; the second fails because a context's device may not be
         // replaced.
         EventGrSetDevice(handle);
         EventGrSetDevice(handle);
       },
       "!s_grDevice"},
  };
  for (const InContext &c : inContext) {
    EXPECT_EXIT(
        {
          PropContextSet(PropContextCreate(PROP_CONTEXT_INTERACTIVE));
          c.call();
        },
        testing::ExitedWithCode(1), c.text);
  }
}

}  // namespace
