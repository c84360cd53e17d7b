#include "base/rtl/log.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/rtl/utf.h"

namespace {

constexpr uint32_t MARKER_KIND = 4;
constexpr uint32_t REPEAT_MS = 10000;
constexpr unsigned NUM_SINKS = 4;

typedef void (*LogSinkProc)(unsigned severity, const char16_t *text);

// The lists are plain rings around constant-initialised heads, so that code
// may log from static initialisers and exit-time destructors alike.
struct LogNode {
  LogNode *prev;
  LogNode *next;
  uint32_t kind;  // a message's severity, or MARKER_KIND
};

struct LogMessage {
  LogNode node;
  char16_t text[1];  // terminated, stored inline
};

struct LogRepeat {
  LogNode node;
  const char *file;
  int line;
  uint32_t timeMs;
  char16_t text[1];
};

}  // namespace

struct LogQueue {
  LogNode node;
  uint32_t reserved;
  uint32_t returned;  // the message right after the marker has been handed out
};

namespace {

LogNode s_messages = {&s_messages, &s_messages, MARKER_KIND};
LogNode s_repeats = {&s_repeats, &s_repeats, MARKER_KIND};
uint32_t s_openQueues;
std::atomic<LogSinkProc> s_sinks[NUM_SINKS];

// Constant-initialised and never destroyed: logging stays possible from
// static initialisers and during exit.
constinit CCritSect s_lock;

CCritSect &LogLock() {
  return s_lock;
}

void Unlink(LogNode *node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->prev = node->next = node;
}

void LinkBefore(LogNode *node, LogNode *before) {
  node->next = before;
  node->prev = before->prev;
  before->prev->next = node;
  before->prev = node;
}

size_t TextBytes(const char16_t *text) {
  return (StrLen(text) + 1) * sizeof(char16_t);
}

// Messages every reader has passed.
void FreeLeadingMessages() {
  while (s_messages.next != &s_messages && s_messages.next->kind != MARKER_KIND) {
    LogNode *node = s_messages.next;
    Unlink(node);
    MemFree(node);
  }
}

void QueueSink(unsigned severity, const char16_t *text) {
  size_t bytes = TextBytes(text);
  auto *message = (LogMessage *)MEM_ALLOC(offsetof(LogMessage, text) + bytes, 0);
  message->node.kind = severity;
  memcpy(message->text, text, bytes);
  CCritSect &lock = LogLock();
  lock.Enter();
  // The last queue may have closed since the sink was looked up.
  if (s_openQueues)
    LinkBefore(&message->node, &s_messages);
  else
    MemFree(message);
  lock.Leave();
}

void CallSinks(int32_t severity, const char16_t *text) {
  for (auto &slot : s_sinks) {
    if (LogSinkProc sink = slot.load(std::memory_order_acquire))
      sink((unsigned)severity, text);
  }
}

void CheckArgs(int32_t severity, const void *format) {
  ASSERT(format);
  ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
}

void Format(char16_t *text, const char16_t *format, va_list args) {
  StrPrintfV(text, LOG_MAX_CHARS, format, args);
}

void Format(char16_t *text, const char *format, va_list args) {
  char narrow[LOG_MAX_CHARS];
  StrPrintfVA(narrow, LOG_MAX_CHARS, format, args);
  UtfToUtf16(text, narrow, LOG_MAX_CHARS);
}

// True when the same text came from the same place within the last 10 s.
bool IsRepeat(const char *file, int line, const char16_t *text) {
  uint32_t now = TimeGetMs();
  CCritSect &lock = LogLock();
  lock.Enter();
  while (s_repeats.next != &s_repeats) {
    auto *oldest = (LogRepeat *)s_repeats.next;
    if (now - oldest->timeMs < REPEAT_MS)
      break;
    Unlink(&oldest->node);
    MemFree(oldest);
  }
  for (LogNode *node = s_repeats.next; node != &s_repeats; node = node->next) {
    auto *repeat = (LogRepeat *)node;
    if (repeat->file == file && repeat->line == line && !StrCmp(repeat->text, text)) {
      lock.Leave();
      return true;
    }
  }
  size_t bytes = TextBytes(text);
  auto *repeat = (LogRepeat *)MEM_ALLOC(offsetof(LogRepeat, text) + bytes, 0);
  repeat->node.kind = 0;
  repeat->file = file;
  repeat->line = line;
  repeat->timeMs = now;
  memcpy(repeat->text, text, bytes);
  LinkBefore(&repeat->node, &s_repeats);
  lock.Leave();
  return false;
}

struct LogCleanup {
  ~LogCleanup() {
    CCritSect &lock = LogLock();
    lock.Enter();
    while (s_repeats.next != &s_repeats) {
      LogNode *node = s_repeats.next;
      Unlink(node);
      MemFree(node);
    }
    // Stored messages go; markers belong to their readers and stay linked,
    // so that a queue still open can be read and closed.
    for (LogNode *node = s_messages.next; node != &s_messages;) {
      LogNode *next = node->next;
      if (node->kind != MARKER_KIND) {
        Unlink(node);
        MemFree(node);
      }
      node = next;
    }
    lock.Leave();
  }
} s_cleanup;

// Every LogMsg variant ends here; the place (file and line) counts only for
// the variants that drop repeats.
template <typename Char>
void Emit(int32_t severity, bool dropRepeats, const char *file, int line, const Char *format,
          va_list args) {
  CheckArgs(severity, format);
  char16_t text[LOG_MAX_CHARS];
  Format(text, format, args);
  if (dropRepeats && IsRepeat(file, line, text))
    return;
  CallSinks(severity, text);
}

}  // namespace

void LogMsgV(int32_t severity, const char16_t *format, va_list args) {
  Emit(severity, false, nullptr, 0, format, args);
}

void LogMsg(int32_t severity, const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  LogMsgV(severity, format, args);
  va_end(args);
}

void LogMsgA(int32_t severity, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Emit(severity, false, nullptr, 0, format, args);
  va_end(args);
}

void LogMsgFileLine(int32_t severity, const char *file, int line, const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  Emit(severity, true, file, line, format, args);
  va_end(args);
}

void LogMsgFileLineA(int32_t severity, const char *file, int line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Emit(severity, true, file, line, format, args);
  va_end(args);
}

LogQueue *LogQueueOpen(uint32_t flags) {
  auto *logQ = (LogQueue *)MEM_ALLOC(sizeof(LogQueue), 0);
  logQ->node.kind = MARKER_KIND;
  logQ->reserved = 0;
  logQ->returned = 0;
  CCritSect &lock = LogLock();
  lock.Enter();
  LinkBefore(&logQ->node, flags & LOG_QUEUE_FROM_START ? s_messages.next : &s_messages);
  if (!s_openQueues++) {
    for (auto &slot : s_sinks) {
      LogSinkProc empty = nullptr;
      if (slot.compare_exchange_strong(empty, QueueSink))
        break;
    }
  }
  lock.Leave();
  return logQ;
}

const char16_t *LogQueueRead(LogQueue *logQ, unsigned *severity) {
  ASSERT(logQ);
  CCritSect &lock = LogLock();
  lock.Enter();
  LogNode *found = logQ->node.next;
  for (; found != &s_messages; found = found->next) {
    if (found->kind == MARKER_KIND)
      continue;
    if (logQ->returned) {
      // Handed out by the previous read.
      logQ->returned = 0;
      continue;
    }
    break;
  }
  Unlink(&logQ->node);
  LinkBefore(&logQ->node, found);
  FreeLeadingMessages();
  const char16_t *text = nullptr;
  if (found != &s_messages) {
    *severity = found->kind;
    logQ->returned = 1;
    text = ((LogMessage *)found)->text;
  } else {
    *severity = MARKER_KIND;
    logQ->returned = 0;
  }
  lock.Leave();
  return text;
}

void LogQueueClose(LogQueue *logQ) {
  ASSERT(logQ);
  CCritSect &lock = LogLock();
  lock.Enter();
  Unlink(&logQ->node);
  MemFree(logQ);
  FreeLeadingMessages();
  if (!--s_openQueues) {
    for (auto &slot : s_sinks) {
      LogSinkProc sink = QueueSink;
      if (slot.compare_exchange_strong(sink, nullptr))
        break;
    }
  }
  lock.Leave();
}

bool LogReadStored(LogStoredProc proc, void *param) {
  // A thread that logs holds the lock for a moment only; one that stays
  // in it past a tenth of a second is stuck, likely in the same fault.
  CCritSect &lock = LogLock();
  for (int tries = 0; !lock.TryEnter(); ++tries) {
    if (tries == 100)
      return false;
    timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  // Bounded, so that a ring the fault has broken cannot keep the report
  // from being written.
  uint32_t left = 1u << 20;
  for (LogNode *node = s_messages.next; node != &s_messages && left; node = node->next, --left) {
    if (node->kind != MARKER_KIND)
      proc(param, node->kind, ((LogMessage *)node)->text);
  }
  lock.Leave();
  return true;
}
