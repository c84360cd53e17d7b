// Inside the connection manager: the connection record and the seams
// through which it reaches the event system.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/rtl/array.h"
#include "engine/event/event.h"
#include "yv/net/cli/gcconn.h"

// Walks an array's elements with a range for.
template <class T>
struct GcSpan {
  T *first;
  T *last;
  T *begin() const { return first; }
  T *end() const { return last; }
};
template <class T>
GcSpan<T> GcEach(TArray<T> &array) {
  return {array.Ptr(), array.Term()};
}

struct GcConnRecord {
  std::atomic<int32_t> refCount;
  uint32_t connId;
  uint32_t protocol;
  uint32_t serverSet;  // the login servers' choice; 1 for a game record
  uint32_t connectId;  // the socket layer's id of the pending connect
  IoSocket *socket;    // once connected
  uint32_t retries;
  NetAddress addr;
  TArray<uint8_t> connectData{256};
};

enum : uint32_t {
  GC_AUTH_RETRIES = 1,
  GC_GAME_RETRIES = 2,
};

// What the manager and the dispatcher ask of the event system. Tests put a
// queue of their own in its place and run the dispatcher themselves.
struct GcEventBinding {
  EventContext *(*getActive)();
  bool (*post)(EventContext *context, uint32_t connId, uint32_t kind, const void *data,
               uint32_t bytes);
  bool (*isPlayback)();
  void (*timerAdd)(float seconds, EventProc handler, uint32_t param);
  void (*timerRemove)(EventProc handler, uint32_t param);
};
// Null restores the event system; returns the previous binding.
const GcEventBinding *GcSetEventBinding(const GcEventBinding *binding);
const GcEventBinding *GcGetEventBinding();
EventContext *GcConnGetContext();

// For tests: the next connection id follows this one; the records alive.
void GcConnSetLastId(uint32_t connId);
uint32_t GcConnGetRecordCount();
// Forgets the remembered login server read or written in this run.
void GcConnResetAuthAddress();
