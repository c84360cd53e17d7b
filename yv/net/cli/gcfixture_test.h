// The login client's connections under test: the event system is replaced
// by a queue that the test's thread drains into the dispatcher (so the test
// thread is the login client's context thread), timers are recorded to be
// fired by hand, and the scripted login or game server runs beside.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "net/msg/msgconn.h"
#include "net/services/netkeys.h"
#include "testing/files.h"
#include "testing/peers/peer.h"
#include "testing/python.h"
#include "testing/socket.h"
#include "yv/net/cli/gcauthcmd.h"
#include "yv/net/cli/gcconn_internal.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/net/cli/gcsrv.h"

// An owned copy of one posted record. The data pointer given to Post is the poster's, so the bytes
// are copied to last until the test thread dispatches them.
struct GcEvent {
  uint32_t kind;
  uint32_t connId;
  std::vector<uint8_t> data;
};

struct GcTimer {
  float seconds;
  EventProc handler;
  uint32_t param;
};

// One archive for the whole test program: the default archive is set once.
inline void GcTestArchive() {
  // Never deleted, so the folder lasts as long as the default archive inside it. A later fixture
  // finds it set and leaves the archive alone, so files written by one test are still there in the
  // next.
  static ScratchFolder *folder;
  if (folder)
    return;
  folder = new ScratchFolder;
  std::u16string path = folder->Path("Yv.dat");
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  FileSetDefaultArchive(archive);
}

// Comes back empty both when the file cannot be opened and when it holds no bytes; a test that
// must tell these apart needs another check.
inline std::vector<uint8_t> GcReadArchive(uint32_t fileId, uint32_t stream) {
  std::vector<uint8_t> out;
  HFile file = FileOpenArchiveId(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
  if (!file)
    return out;
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
  if (data)
    out.assign(data, data + bytes);
  FileUnlock(file, data);
  HandleClose(file);
  return out;
}

inline void GcWriteArchive(uint32_t fileId, uint32_t stream, const std::vector<uint8_t> &bytes) {
  HFile file = FileOpenArchiveId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
  ASSERT_TRUE(file);
  FileWrite(file, bytes.data(), (uint32_t)bytes.size());
  HandleClose(file);
}

class GcFixture : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the scripted servers";
    GcTestArchive();
    std::string keys = PeerKeysPath();
    ASSERT_TRUE(NetKeysLoad(std::u16string(keys.begin(), keys.end()).c_str()));
    // Set only after the skip and the key check, so TearDown can tell whether there is anything to
    // undo. It must come before the binding and the hooks, whose functions reach the fixture
    // through it.
    s_self = this;
    static const GcEventBinding binding = {GetActive, Post, IsPlayback, TimerAdd, TimerRemove};
    m_prevEvents = GcSetEventBinding(&binding);
    GcClientHooks hooks = {};
    hooks.runQueue = [] { s_self->m_queueRuns.push_back(GcAuthGetStatus(&s_self->m_runSession)); };
    // True only for m_waitingTransId. A test that wants a game handshake to succeed sets that to
    // the id it starts with; otherwise the handshake finds no waiting transaction and returns 0.
    hooks.endTransaction = [](uint32_t transId, uint32_t result) {
      s_self->m_ended.push_back({transId, result});
      return transId == s_self->m_waitingTransId;
    };
    m_sendQueue = MsgQueueCreate(16);
    hooks.sendQueue = m_sendQueue;
    GcSetClientHooks(&hooks);
    GcAuthRegister();
    GcGameRegister();
    m_log = LogQueueOpen(0);
  }

  void TearDown() override {
    if (s_self != this)
      return;
    // As the login client shuts down.
    GcServerDisconnectAll();
    GcConnStop();
    GcServerDestroyAll();
    // The hooks, the send queue and the event binding may go only once every record and lookup is
    // gone, because other threads use the binding until then.
    GcConnWaitIdle();
    GcAuthUnregister();
    GcGameUnregister();
    GcSetClientHooks(nullptr);
    MsgQueueDestroy(m_sendQueue);
    GcSetEventBinding(m_prevEvents);
    GcConnResetAuthAddress();
    LogQueueClose(m_log);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    s_self = nullptr;
  }

  // Starts the server with its steps.
  void StartPeer(const std::string &server, const std::string &steps) {
    // The steps are spliced in unquoted, so they must already be valid JSON.
    ASSERT_TRUE(m_peer.Start("gcpeer.py",
                             "{\"server\": \"" + server + "\", \"steps\": " + steps + "}", false))
        << m_peer.Error();
  }
  // The authsrv option's address.
  void AuthServerAt(uint32_t port) {
    std::string text = "127.0.0.1:" + std::to_string(port);
    GcSetAuthServer(std::u16string(text.begin(), text.end()).c_str());
  }
  NetAddress PeerAddress() { return LoopbackAddress((uint16_t)m_peer.Port()); }

  // Hands posted events to the dispatcher and flushes the send queue, as
  // the context's ticks do, until done holds; false after 10 s.
  bool PumpUntil(const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline)
        return done();
      MsgQueueFlush(m_sendQueue);
      GcEvent event;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The short wait keeps the loop turning without events, so the send queue is still flushed
        // and conditions that depend on time or on another thread are tested again.
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(10),
                                [&] { return !m_events.empty(); }))
          continue;
        event = std::move(m_events.front());
        m_events.pop_front();
      }
      // Runs with the mutex released: a handler may post, and Post takes the same mutex, which is
      // not recursive.
      Dispatch(event);
    }
    return true;
  }
  // For checking that nothing more arrives. PumpUntil gives up after 10 s, so a longer time is cut
  // to that.
  void PumpFor(uint32_t ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= end; });
  }
  // Counts only events dispatched after the call: with 3 already seen, the search starts at index
  // 3. An event still waiting in the queue does count.
  bool PumpKind(uint32_t kind) {
    size_t seen = m_seen.size();
    return PumpUntil([&] {
      for (size_t k = seen; k < m_seen.size(); ++k)
        if (m_seen[k].kind == kind)
          return true;
      return false;
    });
  }

  void Dispatch(const GcEvent &event) {
    m_seen.push_back(event);
    // Rebuilds the layout the dispatcher reads: the network head, then the data directly behind
    // it.
    std::vector<uint8_t> payload(sizeof(EventNetworkHead) + event.data.size());
    EventNetworkHead head = {event.kind, event.connId, (uint32_t)event.data.size()};
    memcpy(payload.data(), &head, sizeof(head));
    if (!event.data.empty())
      memcpy(payload.data() + sizeof(head), event.data.data(), event.data.size());
    uint32_t stop = 0;
    EventRecord record = {EVENT_MODE_LIVE, EVENT_NETWORK, (uint32_t)payload.size(), &stop,
                          nullptr};
    GcServerDispatch(&record, payload.data());
  }

  // Until the closed login-server connection is destroyed and its record
  // is gone.
  bool PumpUntilAuthGone() {
    // Waits for both because they arrive by separate routes: the dispatcher posts the destroy,
    // while the release is posted by whichever thread drops the last record. It looks at
    // everything seen since the fixture started, not only at new events.
    return PumpUntil([&] {
      return !Seen(GC_NET_DESTROY).empty() && !Seen(GC_NET_AUTH_RELEASED).empty();
    });
  }

  // The notifications of one kind that reached the context so far.
  std::vector<GcEvent> Seen(uint32_t kind) const {
    std::vector<GcEvent> out;
    for (const GcEvent &event : m_seen)
      if (event.kind == kind)
        out.push_back(event);
    return out;
  }

  // Log lines since the fixture started.
  std::vector<std::u16string> LogLines() {
    unsigned severity;
    // Reading takes the lines out of the log queue, so they are gathered in m_logLines and each
    // call can return the full list.
    while (const char16_t *line = LogQueueRead(m_log, &severity))
      m_logLines.push_back(line);
    return m_logLines;
  }
  size_t LogCount(const std::u16string &text) {
    size_t n = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    for (const std::u16string &line : LogLines())
      n += line.find(text) != std::u16string::npos;
    return n;
  }

  // Fires the recorded timers of that length (and forgets them).
  size_t FireTimers(float seconds) {
    std::vector<GcTimer> due;
    // The index stays put after an erase because the next element slides into its place. With
    // timers of 4, 1 and 4 seconds, firing 4 leaves the 1 and returns 2. Lengths are compared
    // exactly, so pass the very value the code used.
    for (size_t k = 0; k < m_timers.size();)
      if (m_timers[k].seconds == seconds) {
        due.push_back(m_timers[k]);
        m_timers.erase(m_timers.begin() + (long)k);
      } else {
        ++k;
      }
    // Due timers have already left the list, so a handler may add or remove timers freely; one it
    // adds with the same length waits for the next call.
    for (const GcTimer &timer : due) {
      EventTimerPayload payload = {timer.param, timer.seconds};
      EventRecord record = {EVENT_MODE_LIVE, EVENT_TIMER, sizeof(payload), nullptr, nullptr};
      timer.handler(&record, &payload);
    }
    return due.size();
  }

  std::vector<std::string> FinishPeer() {
    std::vector<std::string> lines;
    EXPECT_TRUE(m_peer.Finish(&lines)) << (lines.empty() ? "" : lines.back());
    return lines;
  }

  // Only a non-null token: Post ignores the context it is given.
  static EventContext *GetActive() { return (EventContext *)&s_self->m_context; }
  // May run on a socket or lookup thread, so it touches only the atomic flag and, under the mutex,
  // the queue.
  static bool Post(EventContext *, uint32_t connId, uint32_t kind, const void *data,
                   uint32_t bytes) {
    GcFixture *self = s_self;
    if (self->m_refusePosts)
      return false;
    std::lock_guard<std::mutex> lock(self->m_mutex);
    GcEvent event{kind, connId, {}};
    if (bytes)
      event.data.assign((const uint8_t *)data, (const uint8_t *)data + bytes);
    self->m_events.push_back(std::move(event));
    self->m_changed.notify_all();
    return true;
  }
  static bool IsPlayback() { return s_self->m_playback; }
  static void TimerAdd(float seconds, EventProc handler, uint32_t param) {
    s_self->m_timers.push_back({seconds, handler, param});
  }
  // Matches handler and parameter, not the length, and removes one entry per call.
  static void TimerRemove(EventProc handler, uint32_t param) {
    auto &timers = s_self->m_timers;
    for (size_t k = 0; k < timers.size(); ++k)
      if (timers[k].handler == handler && timers[k].param == param) {
        timers.erase(timers.begin() + (long)k);
        return;
      }
  }

  // The binding takes plain function pointers with no user argument, so its functions find the
  // running fixture here.
  inline static GcFixture *s_self;
  const GcEventBinding *m_prevEvents = nullptr;
  int m_context = 0;
  // Guards m_events alone; m_seen is filled by Dispatch on the test's thread and needs no lock.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<GcEvent> m_events;
  std::vector<GcEvent> m_seen;
  std::vector<GcTimer> m_timers;
  std::atomic<bool> m_refusePosts{false};
  bool m_playback = false;
  std::vector<int32_t> m_queueRuns;  // the authentication status at each run
  uint32_t m_runSession = 0;
  std::vector<std::pair<uint32_t, uint32_t>> m_ended;
  uint32_t m_waitingTransId = 0;
  LogQueue *m_log = nullptr;
  std::vector<std::u16string> m_logLines;
  ScriptedPeer m_peer;
  MsgQueue *m_sendQueue = nullptr;
};
