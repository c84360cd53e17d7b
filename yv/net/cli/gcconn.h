// The login client's connection manager: the one connection to a login
// server (protocol 3) and the one to a game server (protocol 0). It finds
// the login servers, connects with a short block of connect data, retries a
// failed connect, and turns every socket notification into an event 35
// record for the login client's event context, where the server dispatcher
// (gcsrv.h) hands it to the protocol's handler.
//
// Socket notifications arrive on "W9xSock" and lookups complete on
// "ExeLookup"; both take the manager's lock and only post. Everything else
// here is called on the login client's context thread.
#pragma once

#include <cstdint>

#include "base/os/exe/exeaddr.h"

struct IoSocket;
struct MsgQueue;
struct GcConnRecord;

enum : uint32_t {
  GC_PROTOCOL_GAME = 0,
  GC_PROTOCOL_AUTH = 3,
};

// Kinds of the event 35 records of the manager; the login client's own
// notifications use kinds from GC_NOTIFY_FIRST on.
enum : uint32_t {
  // The last login-server record is gone, on whatever thread let it go:
  // from now on the manager's error no longer reads "connecting".
  GC_NET_AUTH_RELEASED = 2,
  GC_NET_CONNECT_FAILED = 4,  // data: u32 protocol
  GC_NET_CONNECTED = 5,       // data: GcConnectBlock
  GC_NET_CLOSED = 6,
  GC_NET_DESTROY = 7,  // posted by the dispatcher after GC_NET_CLOSED
  GC_NET_DATA = 8,     // data: the bytes received
  GC_NET_LOOKUP_DONE = 9,
  GC_NOTIFY_FIRST = 10,
};

// Results the login client reports.
enum : uint32_t {
  GC_RESULT_SUCCESS = 0,
  GC_RESULT_CANCELLED = 1,
  GC_RESULT_SESSION_LOST = 7,
  GC_RESULT_NO_AUTH_ADDRESS = 26,
  GC_RESULT_AUTH_CONNECT_FAILED = 58,
};

enum : uint32_t {
  GC_DEFAULT_PORT = 6112,
  GC_AUTH_CONNECT_TAG = 0x000c0400,
  GC_GAME_CONNECT_TAG = 0x000c0500,
  GC_CONNECT_RANDOM_BYTES = 20,
  // A remembered login server older than this is forgotten.
  GC_AUTH_ADDRESS_MAX_AGE = 43200,
  GC_AUTH_ADDRESS_FILE = 2,
  GC_AUTH_ADDRESS_STREAM = 2,
};

// Data of a GC_NET_CONNECTED record. It holds pointers, so it only ever
// travels inside this process.
struct GcConnectBlock {
  IoSocket *socket;
  GcConnRecord *record;
  NetAddress addr;
  uint32_t protocol;
  uint32_t connId;
  uint8_t random[GC_CONNECT_RANDOM_BYTES];  // the connection's key secret
};

// Remembers the active event context and the port (the file client's
// "ClientPort") for the login servers' lookup and every game connection.
void GcConnInit(uint32_t port);
// A dotted IPv4 address with an optional ":port" replaces the looked-up
// login servers for the run; anything else leaves the lookup in force.
void GcSetAuthServer(const char16_t *text);
// Index 0 chooses the login servers afresh (and drops every login-server
// connection when it was not chosen yet); 1 keeps the current choice. Then
// connects, or looks the servers up when none are known. True when the
// choice changed.
bool GcConnSelectAuthServers(uint32_t index, const NetAddress *preferred);
// Connects to a game server at addr, with the manager's port; the data
// goes out first. Nothing happens while an event file plays back.
void GcConnConnectGame(const NetAddress *addr, const void *data, uint32_t bytes);
// Disconnects every connection of the protocol, or cancels its connect.
void GcConnCancel(uint32_t protocol);
// -1 while a lookup runs or a login-server connection is being made or
// still being taken down; GC_RESULT_AUTH_CONNECT_FAILED when servers are
// known; GC_RESULT_NO_AUTH_ADDRESS when the lookup found none.
int32_t GcConnGetAuthError();
void GcConnRelease(GcConnRecord *record);
// Stops posting: pending connects and lookups are cancelled and every
// connection is disconnected. Then GcConnWaitIdle waits until every record
// and lookup is gone.
void GcConnStop();
void GcConnWaitIdle();

// The last login server that took a connection, from the data archive:
// zero when none was stored, or when it is older than
// GC_AUTH_ADDRESS_MAX_AGE seconds (or stamped in the future).
void GcConnGetAuthAddress(NetAddress *addr);
// Stores the address with the present time (a zero address after a failed
// connect).
void GcConnSetAuthAddress(const NetAddress *addr);

// Posts a login-client notification (kind GC_NOTIFY_FIRST or above, with
// connection id 0) to the login client's context. False when it could not
// be posted.
bool GcPostNotify(uint32_t kind, const void *data, uint32_t bytes);

// ---- What the login client gives the session layer ---------------------
// The login client's transactions sit above the connections; it installs
// these at its start. Any of them may be null.
struct GcClientHooks {
  // Runs the transaction queue: after every event of the manager.
  void (*runQueue)();
  // Ends the waiting transaction with the result; false when no
  // transaction of that id was waiting.
  bool (*endTransaction)(uint32_t transId, uint32_t result);
  // Every login-server message the session does not handle whole, with its
  // decoded record (u32 id, then the fields); returns 0 to end the
  // connection.
  uint32_t (*authReceive)(uint32_t messageId, const void *record);
  // The send queue the keyed connections join.
  MsgQueue *sendQueue;
};
// Null removes them. The hooks are copied.
void GcSetClientHooks(const GcClientHooks *hooks);
const GcClientHooks *GcGetClientHooks();
