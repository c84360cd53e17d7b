// The server-connection dispatcher: the event 35 handler of the login
// client's context. It keeps one node per established connection and hands
// each of the connection manager's events to the protocol's handler.
// Everything here runs on the login client's context thread.
#pragma once

#include <cstdint>

#include "engine/event/event.h"

struct IoSocket;

// Operations of a protocol handler.
enum : uint32_t {
  GC_OP_CONNECT_FAILED = 0,  // every other argument 0
  GC_OP_CONNECTED = 1,       // value: bytes of the GcConnectBlock in data
  GC_OP_CLOSED = 2,
  GC_OP_DESTROYED = 3,
  GC_OP_DATA = 4,  // value: byte count of data
};

// conn is the node's slot for the protocol's connection object. Returns
// non-zero to keep the connection.
typedef uint32_t (*GcProtocolHandler)(uint32_t op, IoSocket *socket, uint32_t value,
                                      const void *data, void **conn);

// Registered for event 35 with key 1 by the login client's start.
void GcServerDispatch(const EventRecord *event, const void *payload);
// Disconnects every node's socket; their closes follow as events.
void GcServerDisconnectAll();
// Destroys every node: its handler sees GC_OP_DESTROYED.
void GcServerDestroyAll();
