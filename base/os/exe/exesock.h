// TCP connections.
//
// One thread, "W9xSock", connects, receives, writes pending output and calls
// each socket's notify procedure; other threads only queue sends and
// requests. A connect is reported exactly once: SOCKET_NOTIFY_CONNECTED, or
// SOCKET_NOTIFY_CONNECT_FAILED after which the socket is gone. A connected
// socket reports SOCKET_NOTIFY_DISCONNECTED once when it ends; its owner
// then deletes it with IoSocketDelete.
//
// The functions are defined with the back end in base/os/exe/w9x (library
// base_os_exe_w9x), which fills the I/O table's socket slots.
#pragma once

#include <cstdint>

#include "base/os/exe/exeaddr.h"

struct IoSocket;

// Notify codes.
enum : uint32_t {
  SOCKET_NOTIFY_CONNECT_FAILED = 0,  // socket null; record IoSocketConnectRecord
  SOCKET_NOTIFY_CONNECTED = 1,       // record IoSocketConnectRecord
  SOCKET_NOTIFY_DISCONNECTED = 2,    // no record
  SOCKET_NOTIFY_READ = 4,            // record IoSocketDataRecord
  SOCKET_NOTIFY_SENT = 5,            // record IoSocketDataRecord
};

struct IoSocketConnectRecord {
  void *param;  // the connect parameter
  uint32_t spare;
  NetAddress local;  // zeros
  NetAddress peer;   // zeros when the connect failed
  uint8_t firstByte;  // of the initial data, 0 when none
};

struct IoSocketDataRecord {
  void *param;  // the send's parameter; null for received data
  uint32_t spare;
  const uint8_t *buffer;
  uint32_t bytes;
  // Received data: the procedure sets how many bytes it used; the rest is
  // presented again, in front of the next bytes that arrive.
  uint32_t consumed;
};

// Runs on the socket thread. Returning 0 for CONNECTED, READ or SENT shuts
// the connection down. userData is the socket's word for its owner, null
// at first.
typedef uint32_t (*IoSocketNotifyProc)(IoSocket *socket, uint32_t code, void *record,
                                       void **userData);

constexpr uint32_t SOCKET_BUFFER_DEFAULT = 0xFFFF;

// Starts a connect to addr; data (bytes of it) goes out first once the
// connection is made. Non-zero buffer sizes set the socket's send and
// receive buffers. Returns 0 or the system error of the connect (a pending
// connect reports EINPROGRESS); the outcome always arrives as a
// notification. *socketId names the connect for IoSocketCancelConnect.
uint32_t IoSocketConnect(uint32_t *socketId, const NetAddress *addr, IoSocketNotifyProc notifyProc,
                         uint32_t unused1, void *param, const void *data, uint32_t bytes,
                         uint32_t unused2, uint32_t unused3, uint32_t sendBufferSize,
                         uint32_t recvBufferSize);
// Fails the connect of that socket, or with socketId 0 of every socket of
// notifyProc, when it has not completed yet.
void IoSocketCancelConnect(IoSocketNotifyProc notifyProc, uint32_t socketId);
// 0 when the socket is disconnected, else 1. Bytes the system does not take
// at once (or before the connect completes) are kept and written in order.
uint32_t IoSocketSend(IoSocket *socket, const void *data, uint32_t bytes);
// As IoSocketSend; then the notify procedure gets SOCKET_NOTIFY_SENT with
// param, data and bytes on the socket thread.
uint32_t IoSocketSendNotify(IoSocket *socket, const void *data, uint32_t bytes, void *param);
// Shuts the connection down; with postClose the socket thread then reports
// the end without waiting for the peer.
void IoSocketDisconnect(IoSocket *socket, bool postClose);
void IoSocketDelete(IoSocket *socket);
// value 0 sends at once (no delay); any other value lets the system gather
// small writes.
void IoSocketSetNagle(IoSocket *socket, uint32_t value);
