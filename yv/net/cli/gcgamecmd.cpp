/*
 * Carries the single game-server connection from the connect request to its teardown. A start
 * stores the transaction id and hands the connect data to the connection manager; the resulting
 * events come back through GcGameHandler, which creates the keyed connection, feeds it the
 * received bytes and finally destroys it. Handshake ends the waiting transaction and marks the
 * connection established, after which decoded messages reach the Recv functions. All of this
 * shares unlocked file-level state, so calls belong on the login client's context thread. The
 * transaction id stays set until the connect fails or the connection is destroyed, and GcGameStart
 * refuses until then.
 */
#include "yv/net/cli/gcgamecmd.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "engine/gr/grperf.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgcrypt.h"
#include "yv/net/cli/gcconn_internal.h"
#include "yv/net/cli/gcgamecmd_internal.h"
#include "yv/net/cli/gcmsgdef.h"

namespace {

void NoTrackOwner(MsgConn *) {
  // The agent layer installs its own.
}

const GcGameServices s_servicesDefault = {GrPerfGetCounter, NoTrackOwner};
const GcGameServices *s_services = &s_servicesDefault;

MsgConn *s_conn;
uint32_t s_state;
// Doubles as the busy flag, so a transaction id must not be zero.
uint32_t s_transId;
uint32_t s_connId;
bool s_established;
// Set by the handshake and cleared when the leave message goes out, so that message is sent at
// most once per connection.
bool s_leave;
bool s_dropTimer;
uint32_t s_pings[GC_GAME_PING_SAMPLES];

const float DROP_SECONDS = 4.0f;

void Send(std::initializer_list<MsgFieldValue> fields) {
  MsgConnSendFields(s_conn, fields.begin(), (uint32_t)fields.size());
}

bool EndTransaction(uint32_t transId, uint32_t result) {
  const GcClientHooks *hooks = GcGetClientHooks();
  return hooks->endTransaction && hooks->endTransaction(transId, result);
}

// A decoded record starts with its message id, so the fields begin at offset 4: here the
// transaction id, then the result. A result nobody waits for is ignored.
uint32_t RecvResult(const void *record, void *) {
  const uint8_t *p = (const uint8_t *)record;
  EndTransaction(ByteGetLe32(p + 4), ByteGetLe32(p + 8));
  return 1;
}

uint32_t RecvDisconnect(const void *record, void *) {
  // The first reason wins: a state already set, such as the client's own ending, is kept. The
  // closed notification later carries whatever is stored here.
  if (s_state == GC_GAME_ACTIVE)
    s_state = ByteGetLe32((const uint8_t *)record + 4);
  return 0;
}

uint32_t RecvFrameTimeQuery(const void *, void *) {
  uint64_t frames = s_services->perfCounter(GR_COUNTER_FRAMES, GR_PERIOD_KEPT_TOTAL);
  // Whole milliseconds per frame: 50 frames give 20, 60 give 16 and more than 1000 give 0. With no
  // frames counted, 40 is sent instead of dividing by zero.
  uint32_t ms = frames ? (uint32_t)(1000 / frames) : 40;
  if (s_conn)
    Send({GC_GAME_SEND_FRAME_TIME, ms});
  return 1;
}

uint32_t RecvPing(const void *record, void *) {
  uint32_t ms = ByteGetLe32((const uint8_t *)record + 4);
  // Samples run newest first: 45 arriving on 30, 20 gives 45, 30, 20, and the oldest falls off the
  // end. A value above the limit is not stored, yet the notification is still posted.
  if (ms <= GC_GAME_PING_MAX_MS) {
    memmove(s_pings + 1, s_pings, sizeof(s_pings) - sizeof(s_pings[0]));
    s_pings[0] = ms;
  }
  GcPostNotify(GC_NOTIFY_PING, nullptr, 0);
  return 1;
}

// Copies a received string (at most chars - 1 characters, terminated
// within its field) into a zeroed buffer.
void CopyText(char16_t *dst, const uint8_t *src, uint32_t chars) {
  // With 256 characters the last index written is 254, so the zero at 255 always terminates the
  // text.
  for (uint32_t k = 0; k + 1 < chars; ++k) {
    char16_t ch = ByteGetLe16(src + 2 * k);
    if (!ch)
      break;
    dst[k] = ch;
  }
}

uint32_t RecvText(const void *record, void *) {
  const uint8_t *p = (const uint8_t *)record;
  GcMessageText text = {};
  text.a = ByteGetLe32(p + 4);
  text.b = ByteGetLe32(p + 8);
  CopyText(text.text1, p + 12, 256);
  // The first text takes 256 characters of 2 bytes, which puts the second at offset 524.
  CopyText(text.text2, p + 12 + 512, 256);
  GcPostNotify(GC_NOTIFY_MESSAGE_TEXT, &text, sizeof(text));
  return 1;
}

const uint32_t S9[] = {9};
const uint32_t S10[] = {10, GC_U32};
const MsgSendDef s_sendTable[] = {GC_DEF(S9), GC_DEF(S10)};

const uint32_t R10[] = {10, GC_U32, GC_U32};
const uint32_t R11[] = {11, GC_U32};
const uint32_t R12[] = {12};
const uint32_t R13[] = {13, GC_U32};
const uint32_t R14[] = {14, GC_U32, GC_U32, GC_STR(256), GC_STR(256)};
const MsgRecvDef s_recvTable[] = {
    GC_RECV(R10, RecvResult), GC_RECV(R11, RecvDisconnect), GC_RECV(R12, RecvFrameTimeQuery),
    GC_RECV(R13, RecvPing),   GC_RECV(R14, RecvText),
};

uint32_t Handshake(void *, uint32_t code) {
  // A refusal without a reason must not end the transaction with the value
  // that reads as still on its way: it is a failed connection.
  uint32_t result = code == MSGCONN_CODE_REFUSED ? (uint32_t)GC_RESULT_SESSION_LOST : code;
  // Called for failures too, so the waiting transaction learns the result. If it is no longer
  // waiting, even a successful handshake is turned down.
  bool waited = EndTransaction(s_transId, result);
  if (code || !waited)
    return 0;
  MsgConnSetNagle(s_conn, 0);
  if (MsgQueue *queue = GcGetClientHooks()->sendQueue)
    MsgConnSetQueue(s_conn, queue);
  s_established = true;
  s_leave = true;
  s_services->setTrackOwner(s_conn);
  return 1;
}

void DropTimer(const EventRecord *, const void *) {
  // Cleared first because the timer has fired; the teardown that follows must not try to remove
  // it.
  s_dropTimer = false;
  GcConnCancel(GC_PROTOCOL_GAME);
}

}  // namespace

const GcGameServices *GcGameSetServices(const GcGameServices *services) {
  const GcGameServices *prev = s_services;
  s_services = services ? services : &s_servicesDefault;
  return prev;
}

const GcGameServices *GcGameDefaultServices() {
  return &s_servicesDefault;
}

// Little-endian throughout: six words up to byte 24, the 16-byte ids at 24 and 40, then words at
// 56 and 60, ending at byte 64.
void GcGameBuildConnectBlock(const GcGameConnectArgs *args, uint8_t out[GC_GAME_CONNECT_BYTES]) {
  BytePutLe32(out, GC_GAME_CONNECT_TAG);
  BytePutLe32(out + 4, ProductGetBuild());
  BytePutLe32(out + 8, ProductGetProgramId());
  BytePutLe32(out + 12, args->a);
  BytePutLe32(out + 16, args->b);
  BytePutLe32(out + 20, args->c);
  memcpy(out + 24, args->accountId, 16);
  memcpy(out + 40, args->characterId, 16);
  BytePutLe32(out + 56, args->d);
  BytePutLe32(out + 60, args->e);
}

bool GcGameStart(uint32_t transId, const NetAddress *addr, const GcGameConnectArgs *args) {
  if (GcGameIsConnecting())
    return false;
  memset(s_pings, 0, sizeof(s_pings));
  uint8_t block[GC_GAME_CONNECT_BYTES];
  GcGameBuildConnectBlock(args, block);
  GcGameConnect(transId, addr, sizeof(block), block);
  return true;
}

void GcGameRegister() {
  // The 2 and 5 are the lengths of the send and receive tables and must change with them.
  MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, s_sendTable, 2, s_recvTable, 5);
}

void GcGameUnregister() {
  MsgChannelUnregister(GC_PROTOCOL_GAME, nullptr);
}

void GcGameConnect(uint32_t transId, const NetAddress *addr, uint32_t bytes, const void *data) {
  ASSERT_MSG(!s_transId, "!s_transId");
  s_transId = transId;
  s_state = GC_GAME_ACTIVE;
  GcConnConnectGame(addr, data, bytes);
}

// Stays true for the whole life of an established connection, not just while connecting.
bool GcGameIsConnecting() {
  return s_transId != 0;
}

uint32_t GcGameGetState() {
  return s_state;
}

MsgConn *GcGetGameConnection() {
  return s_conn;
}

void GcGameSend(uint32_t bytes, const void *record) {
  if (s_conn)
    MsgConnSend(s_conn, bytes, record);
}

void GcGameSendFields(const MsgFieldValue *fields, uint32_t count) {
  if (s_conn)
    MsgConnSendFields(s_conn, fields, count);
}

// May be called repeatedly. The state is set first, so the close is reported as the client's own
// and a connect that still completes is refused by GcGameHandler.
void GcGameEnd() {
  if (s_state == GC_GAME_ACTIVE)
    s_state = GC_GAME_ENDED_BY_CLIENT;
  if (s_leave) {
    s_leave = false;
    Send({GC_GAME_SEND_LEAVE});
    MsgConnFlush(s_conn);
  }
  if (s_conn) {
    // Allows DROP_SECONDS for the connection to end before DropTimer cuts it; further calls do not
    // start a second timer.
    if (!s_dropTimer) {
      s_dropTimer = true;
      GcGetEventBinding()->timerAdd(DROP_SECONDS, DropTimer, 0);
    }
  } else {
    GcConnCancel(GC_PROTOCOL_GAME);
  }
}

void GcGameGetPingSamples(uint32_t samples[GC_GAME_PING_SAMPLES]) {
  memcpy(samples, s_pings, sizeof(s_pings));
}

uint32_t GcGameHandler(uint32_t op, IoSocket *socket, uint32_t value, const void *data,
                       void **conn) {
  // A connection that was refused at its connect is not the channel's: its
  // end must not end the channel's own.
  if (op >= GC_OP_CLOSED && conn && *conn != s_conn)
    return 0;
  switch (op) {
    case GC_OP_CONNECT_FAILED:
      if (s_state == GC_GAME_ACTIVE)
        s_state = GC_GAME_CONNECT_FAILED;
      s_transId = 0;
      return 0;
    case GC_OP_CONNECTED: {
      // The state is no longer active when GcGameEnd ran during the connect; such a late
      // connection is refused, as is a second one.
      if (s_state != GC_GAME_ACTIVE || s_conn || value != sizeof(GcConnectBlock))
        return 0;
      GcConnectBlock block;
      memcpy(&block, data, sizeof(block));
      s_connId = block.connId;
      uint32_t paramBytes;
      const uint8_t *params = MsgKeyGetParams(&paramBytes);
      s_conn = MsgConnCreate(socket, GC_PROTOCOL_GAME, Handshake, paramBytes, params,
                             sizeof(block.random), block.random);
      *conn = s_conn;
      return s_conn ? 1 : 0;
    }
    case GC_OP_CLOSED:
      if (s_state == GC_GAME_ACTIVE)
        s_state = GC_GAME_CLOSED;
      // Before the handshake succeeds there is no game to report as closed, so no notification is
      // posted.
      if (s_established) {
        uint8_t state[4];
        BytePutLe32(state, s_state);
        GcPostNotify(GC_NOTIFY_GAME_CLOSED, state, 4);
      }
      return 0;
    case GC_OP_DESTROYED:
      if (s_conn)
        MsgConnDestroy(s_conn, 0, 0);
      s_conn = nullptr;
      s_connId = 0;
      // From here GcGameStart accepts a new connection.
      s_transId = 0;
      s_established = false;
      s_leave = false;
      // A timer left running would cancel the next game connection, since it cancels by protocol.
      if (s_dropTimer) {
        s_dropTimer = false;
        GcGetEventBinding()->timerRemove(DropTimer, 0);
      }
      s_services->setTrackOwner(nullptr);
      return 0;
    case GC_OP_DATA: {
      if (!s_conn)
        return 0;
      uint32_t zeros[2] = {};
      return MsgConnRecv(s_conn, data, value, zeros);
    }
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'code'");
      return 0;
  }
}
