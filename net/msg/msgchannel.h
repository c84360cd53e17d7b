// Message descriptions and channels. Every binary message of a protocol is
// described by a table of 32-bit words: the message id, then one field word
// per field in wire order. The send and receive tables that the modules of
// one protocol register are merged into that protocol's channel, by which
// its connections encode and decode.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"

// Field types (bits 0 to 3 of a field word). Pairs such as 4 and 8 are
// coded alike; they are distinct codes in the tables.
enum MsgField : uint32_t {
  MSG_FIELD_VALUE = 0,        // 32-bit value
  MSG_FIELD_VALUE1 = 1,       // one 32-bit value
  MSG_FIELD_VALUE2 = 2,       // two 32-bit values
  MSG_FIELD_VALUE3 = 3,       // three 32-bit values
  MSG_FIELD_INT = 4,          // integer of count bytes in a 32-bit slot
  MSG_FIELD_BLOCK = 5,        // block of count bytes
  MSG_FIELD_ARRAY = 6,        // data of the array announced just before
  MSG_FIELD_STRING = 7,       // string of fewer than count characters
  MSG_FIELD_INT_B = 8,
  MSG_FIELD_BLOCK_B = 9,
  MSG_FIELD_ARRAY_B = 10,
  MSG_FIELD_ARRAY_COUNT = 11, // element count (at most count) of 1 << index bytes each
  MSG_FIELD_GROUP = 12,       // repeat group of at most count items up to the end
  MSG_FIELDS,
};

#define MSG_FIELD(type, index, count) ((uint32_t)(type) | (uint32_t)(index) << 4 | (uint32_t)(count) << 8)
#define MSG_FIELD_TYPE_GET(cmd) ((cmd) & 0xf)
#define MSG_FIELD_INDEX_GET(cmd) (((cmd) >> 4) & 0xf)
#define MSG_FIELD_COUNT_GET(cmd) ((cmd) >> 8)

enum : uint32_t {
  MSG_MAX_BUFFER_SIZE = 8192,      // largest message record
  MSG_FIELD_MAX_STRUCT_COUNT = 128,
  MSG_FIELD_SMALL_LIMIT = 512,     // largest field of the client's sends
  MSG_FIELD_LARGE_LIMIT = 4096,    // largest field of the client's receives
  MSG_PROTOCOL_LARGE_FIELDS = 0x80,
};

// Returns non-zero to go on, zero to end the connection.
typedef uint32_t (*MsgDispatchProc)(const void *record, void *param);

struct MsgSendDef {
  const uint32_t *cmds;
  uint32_t count;  // words; 0 marks an unused entry
};

struct MsgRecvDef {
  const uint32_t *cmds;
  uint32_t count;
  MsgDispatchProc dispatch;
};

class MsgChannel : public CRefObject {
public:
  TLink<MsgChannel> m_link;
  uint32_t m_protocolId = 0;
  void *m_owner = nullptr;
  uint32_t m_largestRecvBytes = 0;
  TArray<MsgSendDef> m_sendMsgs{32};
  TArray<MsgRecvDef> m_recvMsgs{21};

  int32_t GetRefCount() const { return m_refCount.Count(); }

  static void *operator new(size_t bytes);
  static void operator delete(void *block);
};

void MsgChannelRegister(uint32_t protocolId, void *owner, const MsgSendDef *sendTable,
                        uint32_t sendCount, const MsgRecvDef *recvTable, uint32_t recvCount);
// Adds a reference; null (and 0 bytes) when the protocol has no channel.
MsgChannel *MsgChannelAcquire(uint32_t protocolId, void *owner, uint32_t *largestRecvBytes);
void MsgChannelRelease(MsgChannel *channel);
void MsgChannelUnregister(uint32_t protocolId, void *owner);
void MsgChannelShutdown();

// Asserts an id outside the table or an unused entry.
const MsgSendDef *MsgChannelGetSendDef(MsgChannel *channel, uint32_t messageId);
// Null for an id outside the table or an unused entry: the peer's error.
const MsgRecvDef *MsgChannelGetRecvDef(MsgChannel *channel, uint32_t messageId);

// Checks a description and returns its largest record size in bytes.
uint32_t MsgDefValidate(const uint32_t *cmds, uint32_t count, uint32_t fieldLimit);
