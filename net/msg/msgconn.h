// Message connections: one TCP connection as a two-way stream of
// table-described messages. Creation sends the client's public value; the
// server's key record switches both directions to the stream cipher; from
// then on received bytes are decoded message by message into the channel's
// handlers, and sent messages are gathered into 1,460-byte buffers that go
// to the socket when full, when flushed, or when their send queue is
// flushed. Used on one thread at a time.
#pragma once

#include <cstdint>

#include "net/msg/msgcodec.h"

struct IoSocket;  // the socket layer's connection object
struct MsgConn;
struct MsgQueue;

enum : uint32_t {
  MSGCONN_MODE_CREATED = 1,
  MSGCONN_MODE_ENCRYPTED = 2,
};

enum : uint32_t {
  // The code a refusal record of code 0 reaches the callback with, so that
  // no refusal reads as the completed key.
  MSGCONN_CODE_REFUSED = 0xffffffff,
};

// Returns non-zero to go on. Code 0 reports the completed key; other codes
// come from the server's refusal record (MSGCONN_CODE_REFUSED for its 0).
typedef uint32_t (*MsgConnCallback)(void *param, uint32_t code);

// Null when no channel is registered for the protocol, or (logged) when the
// parameter block gives no key. secretBytes is 0 (a secret is drawn from the
// entropy pool) or at least 20.
MsgConn *MsgConnCreate(IoSocket *socket, uint32_t protocolId, MsgConnCallback callback,
                       uint32_t paramBlockBytes, const void *paramBlock, uint32_t secretBytes,
                       const void *secret);
void MsgConnDestroy(MsgConn *conn, uint32_t disconnectSocket, uint32_t playerId);
// 1: all bytes used, go on; 0: end the connection (and every later call
// returns 0). Input may be cut anywhere, also inside the records before the
// key. param goes to the handlers and the callback.
uint32_t MsgConnRecv(MsgConn *conn, const void *data, uint32_t bytes, void *param);
// One message from a record of exactly bytes bytes; dropped before the
// connection is keyed.
void MsgConnSend(MsgConn *conn, uint32_t bytes, const void *data);
// The same message from its field values.
void MsgConnSendFields(MsgConn *conn, const MsgFieldValue *msg, uint32_t count);
void MsgConnFlush(MsgConn *conn);
void MsgConnSetNagle(MsgConn *conn, uint32_t on);
void MsgConnSetQueue(MsgConn *conn, MsgQueue *queue);

MsgQueue *MsgQueueCreate(uint32_t flushMs);
// Null is ignored; waiting connections are let go.
void MsgQueueDestroy(MsgQueue *queue);
void MsgQueueSetFlushMs(MsgQueue *queue, uint32_t ms);
// Seconds until the next flush is due (negative: overdue); +infinity when no
// connection waits.
float MsgQueueGetFlushDelay(MsgQueue *queue);
void MsgQueueFlush(MsgQueue *queue);
