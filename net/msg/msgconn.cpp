/*
 * Runs a client connection from key agreement to encrypted message traffic. MsgConnCreate sends
 * the public value; MsgConnRecv then gathers the server's short records until a key record starts
 * both ciphers, and from there decrypts input for the decoder. Sends are dropped before that
 * point, and afterwards fill the encoder, whose full or flushed buffers SendBuffer encrypts and
 * hands to the socket. A connection with a queue joins its list on each send, and MsgQueueFlush
 * empties that list. Once receiving has ended, recvEnabled stays 0.
 */
#include "net/msg/msgconn.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "base/services/bignum.h"
#include "net/msg/msgconn_internal.h"
#include "net/msg/msgperf.h"
#include "net/msg/msgprop.h"
#include "net/services/netcrypt.h"


namespace {

// First byte of a record exchanged before the key. The second byte is the record's total length,
// including these two.
enum : uint8_t {
  RECORD_PUBLIC = 0,
  RECORD_KEY = 1,
  RECORD_REFUSED = 2,
};
constexpr uint32_t KEY_RECORD_BYTES = 2 + MSG_KEY_BYTES;
constexpr uint32_t REFUSED_RECORD_MIN_BYTES = 6;
// Decrypted input goes through a stack copy of at most this many bytes.
constexpr uint32_t RECV_CHUNK_BYTES = 4096;

void SocketDisconnect(IoSocket *socket) {
  // The socket thread then reports the end to the socket's owner.
  IoSocketDisconnect(socket, true);
}

const MsgConnSocketBinding s_sockets = {IoSocketSend, SocketDisconnect, IoSocketSetNagle};
const MsgConnSocketBinding *s_binding = &s_sockets;
MsgKeyAgreeProc s_keyAgree = MsgKeyAgree;

// Points just past the MsgConn, into the extra recordBytes that MsgConnCreate allocates with it.
uint8_t *Record(MsgConn *mc) {
  return (uint8_t *)(mc + 1);
}

// The encoder's flush procedure. It encrypts into a stack copy that holds at most one full buffer.
// sendCipher moves on with the bytes, so each buffer must pass through here once, in the order it
// goes out.
void SendBuffer(void *context, uint8_t *data, uint32_t bytes) {
  MsgConn *mc = (MsgConn *)context;
  ASSERT(mc->mode == MSGCONN_MODE_ENCRYPTED);
  uint8_t copy[MSG_SEND_BUFFER_BYTES];
  MsgCipherApply(&mc->sendCipher, bytes, data, copy);
  if (mc->socket && s_binding->send)
    s_binding->send(mc->socket, copy, bytes);
  if (PropIsInteractive())
    MsgPerfAdd(MSG_PERF_SEND, bytes + MSG_PERF_OVERHEAD_BYTES);
}

// The header alone tells a record that can never be good. Such a record
// ends the connection at once: waiting for the rest its length announces
// would leave a broken connection hanging.
bool HeaderAcceptable(const uint8_t *record) {
  // An accepted length is never below the two header bytes. MsgConnRecv relies on this: a length
  // of 0 or 1 would make its count of outstanding bytes wrap around.
  switch (record[0]) {
    case RECORD_KEY:
      return record[1] == KEY_RECORD_BYTES;
    case RECORD_REFUSED:
      return record[1] >= REFUSED_RECORD_MIN_BYTES;
    default:
      // The client's own record, or an unknown type.
      return false;
  }
}

// The cipher key is the shared value XORed with the record's bytes. Mode and both ciphers are set
// before the callback runs, so the callback can already send; a 0 from it ends the connection.
uint32_t RecvKey(MsgConn *mc, const uint8_t *data, uint32_t bytes, void *param) {
  if (mc->mode != MSGCONN_MODE_CREATED || bytes != KEY_RECORD_BYTES)
    return 0;
  uint8_t key[MSG_KEY_BYTES];
  for (uint32_t k = 0; k < MSG_KEY_BYTES; ++k)
    key[k] = mc->keyBuffer[k] ^ data[2 + k];
  mc->mode = MSGCONN_MODE_ENCRYPTED;
  MsgCipherInit(&mc->recvCipher, MSG_KEY_BYTES, key);
  // Both directions start from the same state: the server expects it.
  mc->sendCipher = mc->recvCipher;
  explicit_bzero(key, sizeof(key));
  explicit_bzero(mc->keyBuffer, sizeof(mc->keyBuffer));
  return mc->callback ? mc->callback(param, 0) : 1;
}

// Returns 0 in every case, so a refusal ends the connection whatever the callback answers.
uint32_t RecvRefused(MsgConn *mc, const uint8_t *data, uint32_t bytes, void *param) {
  if (mc->mode == MSGCONN_MODE_CREATED && bytes >= REFUSED_RECORD_MIN_BYTES && mc->callback) {
    uint32_t code = ByteGetLe32(data + 2);
    // Code 0 is the completed key to the callback: a refusal must never
    // read as one.
    mc->callback(param, code ? code : MSGCONN_CODE_REFUSED);
  }
  return 0;
}

void LinkToQueue(MsgConn *mc) {
  if (mc->queue)
    mc->queue->conns.Link(mc, LIST_LINK_BEFORE, nullptr);
}

}  // namespace

const MsgConnSocketBinding *MsgConnGetDefaultSocketBinding() {
  return &s_sockets;
}

// The binding is kept by pointer and read at each use, so it must stay valid while installed, and
// a change also reaches existing connections. Its procedures may be null.
const MsgConnSocketBinding *MsgConnSetSocketBinding(const MsgConnSocketBinding *binding) {
  const MsgConnSocketBinding *previous = s_binding;
  s_binding = binding ? binding : &s_sockets;
  return previous;
}

MsgKeyAgreeProc MsgConnSetKeyAgreeProc(MsgKeyAgreeProc proc) {
  MsgKeyAgreeProc previous = s_keyAgree;
  s_keyAgree = proc ? proc : MsgKeyAgree;
  return previous;
}

// The connection holds the channel until MsgConnDestroy. Only the first MSG_KEY_BYTES of a given
// secret are used.
MsgConn *MsgConnCreate(IoSocket *socket, uint32_t protocolId, MsgConnCallback callback,
                       uint32_t paramBlockBytes, const void *paramBlock, uint32_t secretBytes,
                       const void *secret) {
  ASSERT(!secretBytes || secretBytes >= MSG_KEY_BYTES);
  uint32_t recordBytes;
  MsgChannel *channel = MsgChannelAcquire(protocolId, nullptr, &recordBytes);
  if (!channel)
    return nullptr;

  uint8_t clientSecret[MSG_KEY_BYTES] = {};
  if (secretBytes)
    memcpy(clientSecret, secret, MSG_KEY_BYTES);
  else
    CryptRandom(MSG_KEY_BYTES, clientSecret);
  CBigNum shared, publicValue;
  s_keyAgree(paramBlockBytes, paramBlock, MSG_KEY_BYTES, clientSecret, &shared, &publicValue);
  explicit_bzero(clientSecret, sizeof(clientSecret));
  // Without the key the server could read everything: no connection.
  if (!publicValue.Count() || !shared.Count()) {
    LogMsg(2, u"Message connection refused: no valid key parameters (protocol %u)", protocolId);
    MsgChannelRelease(channel);
    return nullptr;
  }

  // The record buffer shares the allocation. Zeroed memory matters: preKeyBytes is not set below,
  // and a shared value shorter than keyBuffer leaves the remaining bytes at 0.
  MsgConn *mc = new (MEM_ALLOC(sizeof(MsgConn) + recordBytes, MEM_FLAG_ZERO)) MsgConn;
  mc->socket = socket;
  mc->protocolId = protocolId;
  mc->channel = channel;
  mc->queue = nullptr;
  mc->recvEnabled = 1;
  mc->mode = MSGCONN_MODE_CREATED;
  mc->callback = callback;
  MsgDecoderInit(&mc->decoder, channel, Record(mc));
  MsgEncoderInit(&mc->encoder, channel, SendBuffer, mc);

  uint32_t bytes;
  const uint8_t *image = shared.GetBytes(&bytes);
  memcpy(mc->keyBuffer, image, bytes < MSG_KEY_BYTES ? bytes : MSG_KEY_BYTES);
  image = publicValue.GetBytes(&bytes);
  ASSERT(bytes <= MSG_KEY_MAX_PUBLIC_BYTES);
  if (socket && s_binding->send) {
    uint8_t record[2 + MSG_KEY_MAX_PUBLIC_BYTES];
    record[0] = RECORD_PUBLIC;
    // The length includes the header, so a value of 64 bytes is announced as 66.
    record[1] = (uint8_t)(bytes + 2);
    memcpy(record + 2, image, bytes);
    s_binding->send(socket, record, bytes + 2);
  }
  return mc;
}

// Messages still in the encoder are discarded, so flush first if they must go out. Not for use
// inside a handler or the callback, as MsgConnRecv goes on using mc after they return.
void MsgConnDestroy(MsgConn *mc, uint32_t disconnectSocket, uint32_t playerId) {
  ASSERT(mc);
  MsgChannelRelease(mc->channel);
  if (disconnectSocket && mc->socket && s_binding->disconnect)
    s_binding->disconnect(mc->socket);
  if (playerId)
    MsgPropRemoveConn(mc, playerId);
  if (mc->queue)
    mc->queue->conns.Unlink(mc);
  // No key material is left in freed memory.
  explicit_bzero(mc->keyBuffer, sizeof(mc->keyBuffer));
  explicit_bzero(&mc->recvCipher, sizeof(mc->recvCipher));
  explicit_bzero(&mc->sendCipher, sizeof(mc->sendCipher));
  mc->~MsgConn();
  MemFree(mc);
}

uint32_t MsgConnRecv(MsgConn *mc, const void *data, uint32_t bytes, void *param) {
  ASSERT(mc);
  if (PropIsInteractive())
    MsgPerfAdd(MSG_PERF_RECV, bytes + MSG_PERF_OVERHEAD_BYTES);
  if (!mc->recvEnabled)
    return 0;

  const uint8_t *src = (const uint8_t *)data;
  // The short records before the key. A read may end inside one: its bytes
  // wait in the connection for the rest.
  while (mc->mode != MSGCONN_MODE_ENCRYPTED) {
    uint8_t *record = mc->preKeyRecord;
    // The first two bytes give the length, then the length gives the rest: a 6-byte record is read
    // as 2 and then 4 more. n is cut to the input at hand, and a shortfall returns 1 with the
    // bytes kept.
    uint32_t need = mc->preKeyBytes < 2 ? 2 : record[1];
    uint32_t n = need - mc->preKeyBytes;
    if (n > bytes)
      n = bytes;
    if (n)
      memcpy(record + mc->preKeyBytes, src, n);
    mc->preKeyBytes += n;
    src += n;
    bytes -= n;
    if (mc->preKeyBytes < need)
      return 1;
    if (!HeaderAcceptable(record)) {
      LogMsg(2, u"Connection ended: a record before the key is malformed (protocol %u)",
             mc->protocolId);
      mc->recvEnabled = 0;
      return 0;
    }
    if (mc->preKeyBytes < record[1])
      continue;

    uint32_t result = record[0] == RECORD_KEY ? RecvKey(mc, record, record[1], param)
                                              : RecvRefused(mc, record, record[1], param);
    mc->preKeyBytes = 0;
    if (!result) {
      mc->recvEnabled = 0;
      return 0;
    }
  }

  // Everything after the key record is cipher text.
  while (bytes) {
    // 10,000 bytes pass as 4,096, 4,096 and 1,808; a message that crosses a chunk's end stays in
    // the decoder until the next. Bytes that followed the key record in the same read are handled
    // here too.
    uint8_t plain[RECV_CHUNK_BYTES];
    uint32_t n = bytes < RECV_CHUNK_BYTES ? bytes : RECV_CHUNK_BYTES;
    MsgCipherApply(&mc->recvCipher, n, src, plain);
    if (!MsgDecode(&mc->decoder, plain, n, param)) {
      // A handler that ends the connection says why itself.
      if (mc->decoder.failure == MSG_DECODE_FAILED_UNKNOWN_ID)
        LogMsg(2, u"Connection ended: unknown message %u (protocol %u)", mc->decoder.failedId,
               mc->protocolId);
      else if (mc->decoder.failure == MSG_DECODE_FAILED_LIMIT)
        LogMsg(2, u"Connection ended: message %u is over its limits (protocol %u)",
               mc->decoder.failedId, mc->protocolId);
      mc->recvEnabled = 0;
      return 0;
    }
    src += n;
    bytes -= n;
  }
  return 1;
}

// The asserts apply even when the message is then dropped for lack of a key. Without a queue, a
// message waits until the buffer fills or MsgConnFlush is called.
void MsgConnSend(MsgConn *mc, uint32_t bytes, const void *data) {
  ASSERT(mc);
  ASSERT(data);
  ASSERT_MSG(bytes >= sizeof(uint32_t),
             "bytes >= sizeof(dword)");
  if (mc->mode != MSGCONN_MODE_ENCRYPTED)
    return;
  MsgEncodeRecord(&mc->encoder, bytes, data);
  LinkToQueue(mc);
}

void MsgConnSendFields(MsgConn *mc, const MsgFieldValue *msg, uint32_t count) {
  ASSERT(mc);
  ASSERT(msg);
  ASSERT(count);
  if (mc->mode != MSGCONN_MODE_ENCRYPTED)
    return;
  MsgEncodeFields(&mc->encoder, msg, count);
  LinkToQueue(mc);
}

// Leaves the connection in its queue's list; the queue's own flush takes it out.
void MsgConnFlush(MsgConn *mc) {
  ASSERT(mc);
  MsgEncoderFlush(&mc->encoder);
}

void MsgConnSetNagle(MsgConn *mc, uint32_t on) {
  ASSERT(mc);
  if (mc->socket && s_binding->setNagle)
    s_binding->setNagle(mc->socket, on);
}

void MsgConnSetQueue(MsgConn *mc, MsgQueue *queue) {
  ASSERT(mc);
  // The old list is left before the pointer changes. The new queue's list is joined on the next
  // send, not here.
  if (mc->queue && mc->queue != queue)
    mc->queue->conns.Unlink(mc);
  mc->queue = queue;
}

MsgQueue *MsgQueueCreate(uint32_t flushMs) {
  MsgQueue *msgQ = new (MEM_ALLOC(sizeof(MsgQueue), 0)) MsgQueue;
  msgQ->conns.SetLinkOffset((int32_t)offsetof(MsgConn, queueLink));
  msgQ->flushMs = flushMs;
  // The first flush is due at once.
  msgQ->lastFlush = TimeGetMs() - flushMs - 1;
  return msgQ;
}

void MsgQueueDestroy(MsgQueue *msgQ) {
  if (!msgQ)
    return;
  while (MsgConn *mc = msgQ->conns.Head()) {
    msgQ->conns.Unlink(mc);
    mc->queue = nullptr;
  }
  msgQ->~MsgQueue();
  MemFree(msgQ);
}

void MsgQueueSetFlushMs(MsgQueue *msgQ, uint32_t ms) {
  ASSERT(msgQ);
  msgQ->flushMs = ms;
}

float MsgQueueGetFlushDelay(MsgQueue *msgQ) {
  ASSERT(msgQ);
  if (!msgQ->conns.Head())
    return INFINITY;
  // The sum wraps modulo 2^32 and the cast restores the sign, so the result holds across a clock
  // wrap. With flushMs 100 and lastFlush 1000, time 1030 gives 0.07 and time 1150 gives -0.05.
  int32_t ms = (int32_t)(msgQ->flushMs + msgQ->lastFlush - TimeGetMs());
  return (float)ms * 0.001f;
}

// Flushes whether or not the delay has run out; timing is left to the caller. lastFlush stays
// unchanged while no connection waits, so the first message after a long pause is due at once.
void MsgQueueFlush(MsgQueue *msgQ) {
  ASSERT(msgQ);
  if (!msgQ->conns.Head())
    return;
  msgQ->lastFlush = TimeGetMs();
  while (MsgConn *mc = msgQ->conns.Head()) {
    MsgEncoderFlush(&mc->encoder);
    msgQ->conns.Unlink(mc);
  }
}
