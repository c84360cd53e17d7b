// The message stream of a connection: the resumable decoder that turns
// decrypted input into message records for the receive handlers, and the
// encoder that appends messages to a send buffer. Both follow the channel's
// descriptions.
#pragma once

#include <cstdint>

#include "net/msg/msgchannel.h"

enum : uint32_t {
  MSG_SEND_BUFFER_BYTES = 1460,
  MSG_SEND_ID_FLAG = 0x8000,  // set on every message id the client sends
};

// Reads whole bytes, least significant first, keeping a value that the end
// of the input interrupted.
struct MsgByteReader {
  const uint8_t *pos;
  const uint8_t *end;
  uint64_t accum;
  uint32_t bits;
};

// Why MsgDecode returned 0.
enum : uint32_t {
  MSG_DECODE_FAILED_NONE = 0,
  MSG_DECODE_FAILED_UNKNOWN_ID = 1,
  MSG_DECODE_FAILED_LIMIT = 2,    // a count or length above its description's
  MSG_DECODE_FAILED_HANDLER = 3,  // the handler ended the connection
};

struct MsgDecoder {
  MsgChannel *channel;
  const MsgRecvDef *recvDef;  // null between messages
  const uint32_t *recvCmd;
  const uint32_t *recvStructCmd;
  uint32_t recvStructCount;
  uint32_t recvFieldOffset;
  uint32_t recvFieldBytes;
  uint32_t recvFieldMaxBytes;
  uint8_t *recvWrite;
  MsgByteReader reader;
  uint8_t *record;  // the channel's largest receive record
  uint32_t failure;   // MSG_DECODE_FAILED_*, once MsgDecode returned 0
  uint32_t failedId;  // ... and the id of the message it was decoding
};

void MsgDecoderInit(MsgDecoder *decoder, MsgChannel *channel, uint8_t *record);
// Decodes the bytes, calling the handler of each completed message. 1 when
// the input is used up (a message may stay unfinished for the next call); 0
// on an unknown id, a count or length above its limit, or a handler's 0
// (failure and failedId then say which).
uint32_t MsgDecode(MsgDecoder *decoder, const void *data, uint32_t bytes, void *param);

// Takes the full buffer's bytes; the encoder empties the buffer afterwards.
typedef void (*MsgEncodeFlushProc)(void *context, uint8_t *data, uint32_t bytes);

struct MsgEncoder {
  MsgChannel *channel;
  MsgEncodeFlushProc flush;
  void *context;
  uint32_t used;
  uint8_t buffer[MSG_SEND_BUFFER_BYTES];
};

// One value of the field-vector form. Wide enough for the pointers that
// blocks, arrays and strings are given by; integers use the low 32 bits.
typedef uintptr_t MsgFieldValue;

void MsgEncoderInit(MsgEncoder *encoder, MsgChannel *channel, MsgEncodeFlushProc flush,
                    void *context);
// One message from a record of exactly bytes bytes: the u32 id, then each
// field's slot in description order.
void MsgEncodeRecord(MsgEncoder *encoder, uint32_t bytes, const void *data);
// The same message from count values: the id, then the fields' values.
void MsgEncodeFields(MsgEncoder *encoder, const MsgFieldValue *msg, uint32_t count);
// Hands buffered bytes to the flush procedure.
void MsgEncoderFlush(MsgEncoder *encoder);
