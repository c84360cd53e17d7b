/*
 * Runs a fixed series of system and network checks on a background thread and writes their
 * combined output to one report file. DiagStart creates the Run and its thread, DiagThread goes
 * through TESTS in order, and DiagWait joins the thread and frees the Run, so a second start needs
 * a wait or stop in between. Lookup and socket callbacks store their results under the run's lock
 * and signal its condition variable, on which the test sleeps. The same lock guards the report
 * while a test's callbacks may append; a separate one guards the target names, which are copied
 * out before a test uses them.
 */
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/exetime.h"
#include "base/os/ospath.h"
#include "base/os/osreplace.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "net/diaglib/diaglib.h"

namespace {

constexpr uint32_t TARGETS_MAX = 4;
constexpr uint32_t PORT_HTTP = 80;
constexpr uint32_t PORT_GAME = 6112;
// The longest sleep between two looks at the cancel flag and the deadline in WaitFor.
constexpr uint32_t WAIT_STEP_MS = 100;
constexpr uint32_t PATH_CHARS = 260;
constexpr uint32_t REPORT_RESERVE = 64 * 1024;

enum Kind { KIND_COMMAND, KIND_HTTP, KIND_CONNECT, KIND_TRACE, KIND_GRAPHICS };

// One row per test. The row number also picks the test's targets, so TESTS and DEFAULT_TARGETS
// must keep the same order.
struct Test {
  const char *title;
  Kind kind;
  // An argument list ending in null for KIND_COMMAND, null for the other kinds.
  const char *const *command;
};

const char *const CMD_ADDR[] = {"ip", "addr", nullptr};
const char *const CMD_CONNECTIONS[] = {"ss", "-tn", nullptr};

const Test TESTS[DIAG_TESTS] = {
    {"Gathering adapter settings", KIND_COMMAND, CMD_ADDR},
    {"Detecting network connections", KIND_COMMAND, CMD_CONNECTIONS},
    {"Discovering external address", KIND_HTTP, nullptr},
    {"Checking server connectivity", KIND_CONNECT, nullptr},
    {"Tracing network paths", KIND_TRACE, nullptr},
    {"Running DirectX diagnostic", KIND_GRAPHICS, nullptr},
};

// The deployment's hosts; names that never resolve until it sets its own.
const char16_t *const DEFAULT_TARGETS[DIAG_TESTS][TARGETS_MAX] = {
    {u""},
    {u""},
    {u"ip-echo.invalid"},
    {u"diag.invalid", u"files.invalid", u"auth.invalid", u"gateway.invalid"},
    {u"trace.invalid"},
    {u""},
};

// Guards the target names, their counts and s_targetsSet.
std::mutex s_configLock;
std::u16string s_targets[DIAG_TESTS][TARGETS_MAX];
uint32_t s_targetCount[DIAG_TESTS];
bool s_targetsSet;
uint32_t s_timeoutMs = 10000;
std::atomic<DiagExecProc> s_execProc{DiagExec};

// Copies the built-in names up to the first null entry of each row: the connect row fills all four
// places and gives count 4, a row with one string gives count 1. A command test needs that one
// entry although it ignores the name, because RunTest runs a test once per target. The caller
// holds s_configLock.
void DefaultTargets() {
  for (uint32_t t = 0; t < DIAG_TESTS; ++t) {
    s_targetCount[t] = 0;
    for (uint32_t i = 0; i < TARGETS_MAX && DEFAULT_TARGETS[t][i]; ++i)
      s_targets[t][s_targetCount[t]++] = DEFAULT_TARGETS[t][i];
  }
  s_targetsSet = true;
}

// ---- The run ----------------------------------------------------------

struct Run {
  char16_t path[PATH_CHARS];
  // Polled by the waits and also handed to the command runner by address, so the Run must outlive
  // each command.
  std::atomic<bool> cancel;
  std::mutex lock;  // the report, while commands or connections append to it
  std::condition_variable changed;
  TArray<char> report;
  // Set by the run's thread as its last act; DiagWait reads it after the join.
  bool written;
};

Run *s_run;
ExeThread *s_thread;

std::string Narrow(const std::u16string &s) {
  // One UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair takes four for two
  // units), plus one for the terminator: four units get a buffer of 13.
  std::string out(s.size() * 3 + 1, '\0');
  out.resize(StrToUtf8(out.data(), s.c_str(), (uint32_t)out.size()));
  return out;
}

// Takes the run's lock, which is not recursive. Code that already holds it, such as ConnNotify,
// must print into the report directly or it would deadlock.
void Append(Run *run, const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::lock_guard<std::mutex> hold(run->lock);
  StrArrayPrintfVA(&run->report, format, args);
  va_end(args);
}

void AppendText(Run *run, const TArray<char> &text) {
  std::lock_guard<std::mutex> hold(run->lock);
  // The output is passed as an argument and not as the format, so percent signs printed by a
  // command stay plain text. It must be zero-terminated for that.
  if (text.Count() > 1)
    StrArrayPrintfA(&run->report, "%s", text.Ptr());
}

// Waits until done() holds or time runs out or the run is cancelled; true
// when done.
template <class F>
bool WaitFor(Run *run, std::unique_lock<std::mutex> *hold, uint32_t ms, F done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (run->cancel || std::chrono::steady_clock::now() >= until)
      return false;
    // Sleeping in short steps bounds the delay even when no notification comes; the lock is free
    // during the sleep so that callbacks can get in.
    run->changed.wait_for(*hold, std::chrono::milliseconds(WAIT_STEP_MS));
  }
  return true;
}

// ---- Lookups ------------------------------------------------------------

struct Lookup {
  Run *run;
  bool done;
  std::vector<NetAddress> addrs;
};

// The Lookup lives on the waiting thread's stack. Notifying before the lock is released keeps that
// thread from seeing done and leaving while this function still uses the object.
void LookupDone(void *param, const char16_t *, uint32_t count, const NetAddress *addrs) {
  auto *lookup = (Lookup *)param;
  std::lock_guard<std::mutex> hold(lookup->run->lock);
  lookup->addrs.assign(addrs, addrs + count);
  lookup->done = true;
  lookup->run->changed.notify_all();
}

// Turns the asynchronous lookup into a blocking one. An empty result means failure, timeout or
// cancel, and has already been noted in the report.
std::vector<NetAddress> LookUp(Run *run, const std::u16string &name, uint32_t port) {
  Lookup lookup = {run, false, {}};
  uint32_t cancelId = 0;
  // Started before the lock is taken, since LookupDone needs that lock.
  AddrLookup(&cancelId, LookupDone, name.c_str(), port, &lookup);
  std::unique_lock<std::mutex> hold(run->lock);
  if (!WaitFor(run, &hold, s_timeoutMs, [&] { return lookup.done; })) {
    // The lock is let go around the cancel so that LookupDone can run. The function may not return
    // before the callback has come, as the callback writes into the local Lookup.
    hold.unlock();
    AddrLookupCancel(LookupDone, cancelId);
    hold.lock();
    // The callback always comes, cancelled or not.
    while (!lookup.done)
      run->changed.wait_for(hold, std::chrono::milliseconds(WAIT_STEP_MS));
  }
  // Append below takes the same lock.
  hold.unlock();
  if (lookup.addrs.empty())
    Append(run, "%s - address lookup failed\n", Narrow(name).c_str());
  return lookup.addrs;
}

// ---- Connections ----------------------------------------------------------

struct Conn {
  // State of one connection attempt, shared between the test and ConnNotify under the run's lock.
  // It must stay at one address until ended is set, because the socket layer holds a pointer to
  // it.
  Run *run;
  uint32_t port;
  NetAddress addr;
  IoSocket *socket;
  bool connected;
  bool failed;
  bool ended;
  std::string reply;
  // For the connect test: the test's count of connections still to report.
  uint32_t *pending;
};

// Up to the connected code the record is a connect record that carries the Conn; later codes find
// it in the user data, which the connected case stores for them.
uint32_t ConnNotify(IoSocket *socket, uint32_t code, void *record, void **userData) {
  Conn *conn = code <= SOCKET_NOTIFY_CONNECTED
                   ? (Conn *)((IoSocketConnectRecord *)record)->param
                   : (Conn *)*userData;
  std::lock_guard<std::mutex> hold(conn->run->lock);
  uint32_t result = 1;
  switch (code) {
    case SOCKET_NOTIFY_CONNECT_FAILED:
      // A failed connect is also the last notification, so ConnFinish has nothing more to wait
      // for.
      conn->failed = conn->ended = true;
      break;
    case SOCKET_NOTIFY_CONNECTED:
      *userData = conn;
      conn->socket = socket;
      conn->connected = true;
      // The connect test only wants to know that it connects.
      if (conn->pending)
        result = 0;
      break;
    case SOCKET_NOTIFY_READ: {
      auto *data = (IoSocketDataRecord *)record;
      // A reply may arrive in several pieces; they are joined here and searched after the
      // connection has ended.
      conn->reply.append((const char *)data->buffer, data->bytes);
      data->consumed = data->bytes;
      break;
    }
    case SOCKET_NOTIFY_DISCONNECTED:
      conn->ended = true;
      // The pointer is cleared under the lock before the socket is deleted, so a ConnFinish that
      // looks later finds no socket.
      conn->socket = nullptr;
      IoSocketDelete(socket);
      break;
  }
  // Only the outcome of the connect counts toward pending; a later disconnect must not lower it a
  // second time. The line is printed directly since the lock is already held, and lines appear in
  // the order the outcomes arrive.
  if (conn->pending && (code == SOCKET_NOTIFY_CONNECT_FAILED || code == SOCKET_NOTIFY_CONNECTED)) {
    char16_t text[32];
    AddrToString(&conn->addr, text, 32, ADDR_FMT_ADDRESS_PORT);
    std::u16string wide(text);
    StrArrayPrintfA(&conn->run->report, "%20s - connect %s\n", Narrow(wide).c_str(),
                    conn->connected ? "succeeded" : "failed");
    --*conn->pending;
  }
  conn->run->changed.notify_all();
  return result;
}

// Starts a connect; the outcome arrives in ConnNotify.
void ConnStart(Conn *conn, const void *data, uint32_t bytes) {
  // The bytes to send go along with the connect call; the connect test passes none.
  uint32_t socketId = 0;
  IoSocketConnect(&socketId, &conn->addr, ConnNotify, 0, conn, data, bytes, 0, 0, 0, 0);
}

// Ends what is still going on and waits for its last notification.
void ConnFinish(Conn *conn, std::unique_lock<std::mutex> *hold) {
  // Without a socket the attempt is still connecting and is cancelled; with one it is
  // disconnected. The lock is released for either call because the notification needs it, and the
  // loop repeats until ConnNotify has set ended. After that the caller may destroy the Conn.
  while (!conn->ended) {
    IoSocket *socket = conn->socket;
    hold->unlock();
    if (socket)
      IoSocketDisconnect(socket, true);
    else
      IoSocketCancelConnect(ConnNotify, 0);
    hold->lock();
    conn->run->changed.wait_for(*hold, std::chrono::milliseconds(WAIT_STEP_MS));
  }
}

// Fetches a page and copies the text between its body tags into the report. Only the first address
// of the host is tried.
void TestHttp(Run *run, const std::u16string &target) {
  std::vector<NetAddress> addrs = LookUp(run, target, PORT_HTTP);
  if (addrs.empty())
    return;
  std::string host = Narrow(target);
  std::string request = "GET /index.html HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  Conn conn = {run, PORT_HTTP, addrs[0], nullptr, false, false, false, {}, nullptr};
  ConnStart(&conn, request.data(), (uint32_t)request.size());
  std::unique_lock<std::mutex> hold(run->lock);
  // The reply counts as whole when the server closes the connection. The result is kept here
  // because ConnFinish leaves ended set in any case, so a timeout could not be told apart
  // afterwards.
  bool ended = WaitFor(run, &hold, s_timeoutMs, [&] { return conn.ended; });
  ConnFinish(&conn, &hold);
  if (conn.failed) {
    StrArrayPrintfA(&run->report, "Connect failed\n");
    return;
  }
  size_t open = conn.reply.find("<body>");
  // Without an opening tag, close becomes npos as well, so the one test below covers both missing
  // tags.
  size_t close = open == std::string::npos ? open : conn.reply.find("</body>", open);
  if (!ended || close == std::string::npos) {
    StrArrayPrintfA(&run->report, "Invalid http response\n");
    return;
  }
  // Skips the six characters of the opening tag. For "<body>abc</body>" open goes from 0 to 6,
  // close is 9, and three characters are printed.
  open += 6;
  StrArrayPrintfA(&run->report, "%.*s\n\n", (int)(close - open), conn.reply.c_str() + open);
}

// Tries each address of the target on both ports at once and waits for all outcomes together, so
// the timeout covers the whole group and not each connection.
void TestConnect(Run *run, const std::u16string &target) {
  std::vector<NetAddress> addrs = LookUp(run, target, PORT_GAME);
  Append(run, "%s\n", Narrow(target).c_str());
  if (addrs.empty())
    return;
  const uint32_t ports[] = {PORT_GAME, PORT_HTTP};
  std::vector<Conn> conns;
  uint32_t pending = 0;
  for (uint32_t port : ports) {
    // A copy, so that setting the port leaves the looked-up list as it is for the second port.
    for (NetAddress addr : addrs) {
      AddrSetPort(port, &addr);
      conns.push_back({run, port, addr, nullptr, false, false, false, {}, &pending});
    }
  }
  // Set before the first connect starts, since ConnNotify counts it down: two addresses on two
  // ports give 4. The vector must not grow from here on either, as each started connection is
  // known by its address.
  pending = (uint32_t)conns.size();
  for (Conn &conn : conns)
    ConnStart(&conn, nullptr, 0);
  std::unique_lock<std::mutex> hold(run->lock);
  WaitFor(run, &hold, s_timeoutMs, [&] { return !pending; });
  // Attempts still open after the timeout are ended here, and their outcome lines land in the
  // report before the closing blank line.
  for (Conn &conn : conns)
    ConnFinish(&conn, &hold);
  StrArrayPrintfA(&run->report, "\n");
}

// One traced address. The job owns the address text, so the argument pointer stays valid while the
// command runs.
struct TraceJob {
  Run *run;
  std::string address;
  TArray<char> output;
};

uint32_t TraceThread(ThreadRec *rec) {
  auto *job = (TraceJob *)rec->param;
  const char *argv[] = {"tracepath", "-n", job->address.c_str(), nullptr};
  s_execProc.load()(argv, &job->output, &job->run->cancel);
  return 0;
}

void TestTrace(Run *run, const std::u16string &target) {
  std::vector<NetAddress> addrs = LookUp(run, target, PORT_HTTP);
  // Sized once up front: the threads keep pointers into this vector.
  std::vector<TraceJob> jobs(addrs.size());
  std::vector<ExeThread *> threads;
  for (size_t i = 0; i < addrs.size(); ++i) {
    char16_t text[32];
    AddrToString(&addrs[i], text, 32, ADDR_FMT_ADDRESS);
    jobs[i].run = run;
    jobs[i].address = Narrow(text);
    threads.push_back(ThreadCreate(TraceThread, &jobs[i], u"Exec"));
  }
  // Joining in index order lists the traces in address order, whichever finishes first, and each
  // output is read only after its thread has ended.
  for (size_t i = 0; i < threads.size(); ++i) {
    ThreadWaitAndClose(threads[i]);
    AppendText(run, jobs[i].output);
  }
}

void RunTest(Run *run, uint32_t test) {
  const Test &t = TESTS[test];
  std::vector<std::u16string> targets;
  {
    std::lock_guard<std::mutex> hold(s_configLock);
    if (!s_targetsSet)
      DefaultTargets();
    // Copied so that the lock is not held during a test that may take many seconds; DiagSetTargets
    // can change the names meanwhile without disturbing this test.
    targets.assign(s_targets[test], s_targets[test] + s_targetCount[test]);
  }
  // With no targets the test does nothing, though its section and timing still appear in the
  // report.
  for (const std::u16string &target : targets) {
    if (run->cancel)
      return;
    switch (t.kind) {
      case KIND_COMMAND: {
        TArray<char> output;
        s_execProc.load()(t.command, &output, &run->cancel);
        AppendText(run, output);
        break;
      }
      case KIND_HTTP:
        TestHttp(run, target);
        break;
      case KIND_CONNECT:
        TestConnect(run, target);
        break;
      case KIND_TRACE:
        TestTrace(run, target);
        break;
      case KIND_GRAPHICS:
        Append(run, "Skipped: this system has no graphics diagnostics tool\n");
        break;
    }
  }
}

const char RULE[] =
    "==============================================================================\n";

void Section(Run *run, const char *title) { Append(run, "\n%s= %s\n%s", RULE, title, RULE); }

// The report with every line ending in CR LF, zero bytes and stray CRs
// dropped.
bool WriteReport(Run *run) {
  std::string text;
  for (uint32_t i = 0; i < run->report.Count(); ++i) {
    char c = run->report[i];
    // Input that already has CR LF comes out the same: the CR is dropped and then added again
    // before the LF. Thus "a\n" and "a\r\n" both become "a\r\n".
    if (c == '\r' || c == 0)
      continue;
    if (c == '\n')
      text += '\r';
    text += c;
  }
  // The report lists the machine's addresses and connections: the user's
  // alone, and never written through a link planted at its path.
  return OsReplaceFile(run->path, text.data(), (uint32_t)text.size(), OS_REPLACE_PRIVATE);
}

uint32_t DiagThread(ThreadRec *rec) {
  Run *run = (Run *)rec->param;
  // Zeroed so that the fields read as empty strings should uname fail.
  utsname name = {};
  uname(&name);
  Append(run, "Quorlith diagnostic utility [%u]\n\n", ProductGetBuild());
  Append(run, "System: %s %s\n%s\n%s\n\n", name.sysname, name.release, name.version, name.machine);
  for (uint32_t test = 0; test < DIAG_TESTS && !run->cancel; ++test) {
    Section(run, TESTS[test].title);
    uint32_t start = ExeTimeGetMs();
    RunTest(run, test);
    // Milliseconds to seconds: 2500 prints as 2.50. The unsigned difference stays right when the
    // clock value wraps during the test.
    Append(run, "Completed in %3.2f seconds\n\n", (ExeTimeGetMs() - start) / 1000.0);
  }
  // A cancelled run gets here too, so its partial report is written and marked as canceled.
  Section(run, "Result");
  Append(run, "Test %s\n<EOF>\n", run->cancel ? "canceled" : "complete");
  run->written = WriteReport(run);
  return 0;
}

}  // namespace

// Null puts the built-in runner back. The previous one is returned so that a caller can restore
// it.
DiagExecProc DiagSetExecProc(DiagExecProc proc) { return s_execProc.exchange(proc ? proc : DiagExec); }

void DiagSetTargets(uint32_t test, const char16_t *const *names, uint32_t count) {
  ASSERT(test < DIAG_TESTS);
  ASSERT(count <= TARGETS_MAX);
  std::lock_guard<std::mutex> hold(s_configLock);
  // The defaults are laid down first, so that setting one test's names does not leave the other
  // tests without theirs.
  if (!s_targetsSet)
    DefaultTargets();
  // Null names restore this test's defaults and count is not used; a non-null list with count 0
  // leaves the test without targets.
  if (!names) {
    s_targetCount[test] = 0;
    for (uint32_t i = 0; i < TARGETS_MAX && DEFAULT_TARGETS[test][i]; ++i)
      s_targets[test][s_targetCount[test]++] = DEFAULT_TARGETS[test][i];
    return;
  }
  for (uint32_t i = 0; i < count; ++i)
    s_targets[test][i] = names[i];
  s_targetCount[test] = count;
}

// The limit applies to each lookup and each wait for connections, not to the run as a whole.
void DiagSetTimeout(uint32_t ms) { s_timeoutMs = ms; }

void DiagStart(const char16_t *path) {
  ASSERT(path);
  ASSERT(!s_run);
  // The parentheses zero the plain members, so written is false until the thread sets it. The path
  // is copied into the Run, and DiagWait frees the Run.
  s_run = new Run();
  StrCopy(s_run->path, path, PATH_CHARS);
  s_run->report.Reserve(REPORT_RESERVE);
  s_thread = ThreadCreate(DiagThread, s_run, u"Diag");
}

void DiagRequestCancel() {
  if (!s_run)
    return;
  s_run->cancel = true;
  // Notifying under the lock closes the gap between a waiter's look at the flag and its sleep: it
  // either sees the flag or is already asleep and gets woken.
  std::lock_guard<std::mutex> hold(s_run->lock);
  s_run->changed.notify_all();
}

bool DiagWait() {
  if (!s_run)
    return false;
  // The join comes first, since the thread uses the Run until its end. Clearing both pointers
  // afterwards allows the next DiagStart.
  ThreadWaitAndClose(s_thread);
  bool written = s_run->written;
  delete s_run;
  s_run = nullptr;
  s_thread = nullptr;
  return written;
}

bool DiagStop() {
  DiagRequestCancel();
  return DiagWait();
}

bool DiagRun(const char16_t *path) {
  DiagStart(path);
  return DiagWait();
}
