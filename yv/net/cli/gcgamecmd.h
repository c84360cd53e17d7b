// The game command channel: the client's one connection to a game server
// (protocol 0), its connect block and handshake, and the protocol's
// session-level messages (the server's disconnect reason, the handshake
// result, message texts, ping samples, the frame-time query, the client's
// leave message). The game's own modules register further tables for
// protocol 0 and send through GcGameSend and GcGameSendFields. Everything runs on the
// login client's context thread; no locks.
#pragma once

#include <cstdint>

#include "base/os/exe/exeaddr.h"
#include "net/msg/msgcodec.h"
#include "yv/net/cli/gcsrv.h"

struct MsgConn;

// Game connection states: 0 while connecting or connected, else why it
// ended (any other value is the server's reason).
enum : uint32_t {
  GC_GAME_ACTIVE = 0,
  GC_GAME_ENDED_BY_CLIENT = 1,
  GC_GAME_CONNECT_FAILED = 5,
  GC_GAME_CLOSED = 7,
};

enum : uint32_t {
  GC_GAME_SEND_LEAVE = 9,
  GC_GAME_SEND_FRAME_TIME = 10,
  GC_GAME_CONNECT_BYTES = 64,
  GC_GAME_PING_SAMPLES = 10,
  GC_GAME_PING_MAX_MS = 5000,
  GC_NOTIFY_GAME_CLOSED = 31,  // u32 state
  GC_NOTIFY_MESSAGE_TEXT = 46,  // GcMessageText
  GC_NOTIFY_PING = 162,         // no data
};

// Payload of GC_NOTIFY_MESSAGE_TEXT.
struct GcMessageText {
  uint32_t a;
  uint32_t b;
  char16_t text1[512];
  char16_t text2[512];
};
static_assert(sizeof(GcMessageText) == 2056, "message text notification is 2,056 bytes");

// The ids the game server is told about, and the caller's five values.
struct GcGameConnectArgs {
  uint32_t a, b, c, d, e;
  uint8_t accountId[16];
  uint8_t characterId[16];
};
// The 64-byte block that opens a game connection.
void GcGameBuildConnectBlock(const GcGameConnectArgs *args, uint8_t out[GC_GAME_CONNECT_BYTES]);
// The game connection transaction's start: false (wait) while a connection
// is still owned; else the ping samples are cleared and the connection is
// opened for transId.
bool GcGameStart(uint32_t transId, const NetAddress *addr, const GcGameConnectArgs *args);

void GcGameRegister();
void GcGameUnregister();
// Opens the game connection for the transaction; the address's port
// becomes the connection manager's.
void GcGameConnect(uint32_t transId, const NetAddress *addr, uint32_t bytes, const void *data);
bool GcGameIsConnecting();
uint32_t GcGameGetState();
// Null without a connection.
MsgConn *GcGetGameConnection();
// Send onto the game connection; nothing without one.
void GcGameSend(uint32_t bytes, const void *record);
void GcGameSendFields(const MsgFieldValue *fields, uint32_t count);
// Ends the game session: the server is told, and the connection is dropped
// 4 s later unless the server closes it first.
void GcGameEnd();
// Newest first; 0 where no sample was taken.
void GcGameGetPingSamples(uint32_t samples[GC_GAME_PING_SAMPLES]);
// The connection manager's handler of protocol 0.
uint32_t GcGameHandler(uint32_t op, IoSocket *socket, uint32_t value, const void *data,
                       void **conn);
