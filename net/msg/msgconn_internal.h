// The message connection's record and its binding to the socket layer.
#pragma once

#include "base/rtl/list.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgcrypt.h"

struct MsgConn {
  IoSocket *socket;
  uint32_t protocolId;
  MsgChannel *channel;
  TLink<MsgConn> queueLink;
  MsgQueue *queue;
  MsgDecoder decoder;
  uint32_t recvEnabled;
  uint32_t mode;
  MsgConnCallback callback;
  uint8_t keyBuffer[MSG_KEY_BYTES];
  // A record before the key, gathered across reads.
  uint8_t preKeyRecord[255];
  uint32_t preKeyBytes;
  MsgCipherState recvCipher;
  MsgCipherState sendCipher;
  MsgEncoder encoder;
  // The received message record follows, sized to the channel's largest.
};

struct MsgQueue {
  TList<MsgConn> conns;
  uint32_t lastFlush;
  uint32_t flushMs;
};

// What the connections need of the socket layer: by default the socket
// layer itself; tests put themselves in between.
struct MsgConnSocketBinding {
  uint32_t (*send)(IoSocket *socket, const void *data, uint32_t bytes);
  void (*disconnect)(IoSocket *socket);
  void (*setNagle)(IoSocket *socket, uint32_t value);
};
const MsgConnSocketBinding *MsgConnGetDefaultSocketBinding();
// Null restores the default; returns the previous binding.
const MsgConnSocketBinding *MsgConnSetSocketBinding(const MsgConnSocketBinding *binding);

// The key agreement of every new connection: MsgKeyAgree, unless a fuzz
// target that agrees on one fixed key for all its connections puts itself in
// between. Null restores the default; returns the previous proc.
typedef void (*MsgKeyAgreeProc)(uint32_t blockBytes, const void *block, uint32_t secretBytes,
                                const void *secret, CBigNum *shared, CBigNum *publicValue);
MsgKeyAgreeProc MsgConnSetKeyAgreeProc(MsgKeyAgreeProc proc);
