// The message log. A logged line is formatted once and handed, unchanged,
// to the sinks; the log's own sink is the log queue, which keeps every
// message in memory while at least one reader (a queue) is open.
#pragma once

#include <cstdarg>
#include <cstdint>

enum : int32_t { LOG_NUM_LOGTYPES = 4 };  // severities 0 to 3

// Longest text handed to the sinks, terminator included.
constexpr uint32_t LOG_MAX_CHARS = 1024;

enum : uint32_t {
  LOG_QUEUE_FROM_START = 1,  // read the oldest stored message first
};

struct LogQueue;

void LogMsg(int32_t severity, const char16_t *format, ...);
void LogMsgA(int32_t severity, const char *format, ...);
void LogMsgV(int32_t severity, const char16_t *format, va_list args);
// As LogMsg, but the same text from the same file and line is dropped
// within 10 s of the last time it was logged. file is compared as a pointer.
void LogMsgFileLine(int32_t severity, const char *file, int line, const char16_t *format, ...);
void LogMsgFileLineA(int32_t severity, const char *file, int line, const char *format, ...);

// Without LOG_QUEUE_FROM_START the reader sees only messages logged after
// the call.
LogQueue *LogQueueOpen(uint32_t flags);
// The next message for this reader, valid until its next read or close;
// null with severity 4 when there is none.
const char16_t *LogQueueRead(LogQueue *logQ, unsigned *severity);
void LogQueueClose(LogQueue *logQ);

// Hands every stored message to proc, oldest first, as a queue opened with
// LOG_QUEUE_FROM_START would read them. For the crash report, which may run
// on a signal's stack while another thread holds the heap or the log: it
// takes no memory from the heap, frees none, and waits only a moment for the
// log's lock. False, with nothing read, when the lock stayed taken.
typedef void (*LogStoredProc)(void *param, unsigned severity, const char16_t *text);
bool LogReadStored(LogStoredProc proc, void *param);
