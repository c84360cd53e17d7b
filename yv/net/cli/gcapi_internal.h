// What the transactions ask of the session below them. Tests put fakes in
// its place and run the queue themselves.
#pragma once

#include <cstdint>

#include "net/msg/msgcodec.h"

struct GcApiBinding {
  // 0 with the session id when a session exists, -1 while one is on its
  // way, else the connection manager's error.
  int32_t (*authStatus)(uint32_t *sessionId);
  // Chooses the login servers (0 afresh, 1 keep); true when they changed.
  bool (*authSelect)(uint32_t index);
  bool (*authLoggedIn)();
  bool (*authSend)(const MsgFieldValue *msg, uint32_t count);
  // Posts a notification to the login client's context.
  bool (*post)(uint32_t kind, const void *data, uint32_t bytes);
  // From the login library's thread: hands its outcome to the context.
  bool (*postPortal)(const void *data, uint32_t bytes);
};
// Null restores the session; returns the previous binding.
const GcApiBinding *GcApiSetBinding(const GcApiBinding *binding);

// The private event 35 kind of the login library's outcomes.
constexpr uint32_t GC_NET_PORTAL = 3;

uint32_t GcApiQueueLength();
