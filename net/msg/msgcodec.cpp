/*
 * Turns a connection's byte stream into message records and turns records or lists of field values
 * into bytes, in both directions by walking the field words of a channel's descriptions. Decoding
 * is a resumable state machine: input may stop at any byte, and the decoder keeps its position in
 * the field words, the record and the current field for the next call. A finished record goes to
 * the handler of its description. Encoding gathers bytes in a fixed buffer that is passed on when
 * full, so the caller must call MsgEncoderFlush to send the rest. Decoder and encoder borrow the
 * channel without adding a reference, so the caller must hold one for as long as they are used.
 */
#include "net/msg/msgcodec.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"


namespace {

// False when the input ran out; the bytes read so far stay buffered.
bool Read(MsgByteReader *reader, uint32_t bits, uint32_t *value) {
  // Bytes enter above those already held, so the stream is little-endian: 0x34 at the end of one
  // input and 0x12 at the start of the next give 0x1234. At most 32 bits are asked for, so the
  // accumulator never holds more than 39. Callers ask for whole bytes, which leaves it empty after
  // each successful read.
  while (reader->bits < bits) {
    if (reader->pos == reader->end)
      return false;
    reader->accum |= (uint64_t)*reader->pos++ << reader->bits;
    reader->bits += 8;
  }
  *value = (uint32_t)(reader->accum & ((1ull << bits) - 1));
  reader->accum >>= bits;
  reader->bits -= bits;
  return true;
}

// These three must be zero between fields, since several steps take zero to mean that the field
// has not been started; BeginMessage asserts it.
void ClearField(MsgDecoder *mc) {
  mc->recvFieldOffset = 0;
  mc->recvFieldBytes = 0;
  mc->recvFieldMaxBytes = 0;
}

// Reports a message whose data does not fit its description, naming the id because the failed
// condition alone would not tell which message it was.
[[noreturn]] void DefError(uint32_t messageId, const char *file, int line) {
  char text[32];
  StrPrintfA(text, sizeof(text), "MsgDefErr: %u", messageId);
  ErrAssert(text, file, line);
}

// A macro, so that the file and line reported are those of the check itself.
#define DEF_CHECK(cond, id) ((cond) ? (void)0 : DefError((id), __FILE__, __LINE__))

// Splits data over as many buffers as it takes. Flushing as soon as the buffer is full keeps used
// below its size between calls, so room is never 0 and each turn of the loop makes progress.
void Append(MsgEncoder *encoder, const void *data, uint32_t bytes) {
  const uint8_t *src = (const uint8_t *)data;
  while (bytes) {
    uint32_t room = MSG_SEND_BUFFER_BYTES - encoder->used;
    uint32_t n = bytes < room ? bytes : room;
    memcpy(encoder->buffer + encoder->used, src, n);
    encoder->used += n;
    src += n;
    bytes -= n;
    if (encoder->used == MSG_SEND_BUFFER_BYTES)
      MsgEncoderFlush(encoder);
  }
}

void Append16(MsgEncoder *encoder, uint32_t value) {
  uint8_t bytes[2];
  BytePutLe16(bytes, (uint16_t)value);
  Append(encoder, bytes, 2);
}

void Append32(MsgEncoder *encoder, uint32_t value) {
  uint8_t bytes[4];
  BytePutLe32(bytes, value);
  Append(encoder, bytes, 4);
}

// Characters before the terminator, looking at no more than limit.
uint32_t BoundedLen(const uint8_t *chars, uint32_t limit) {
  // A result equal to limit means that no terminator was found, which the callers assert against.
  // Reading single bytes lets the string lie at an odd address.
  uint32_t n = 0;
  while (n < limit && (chars[2 * n] | chars[2 * n + 1]))
    ++n;
  return n;
}

// --- Decoding ------------------------------------------------------------------
//
// Everything below reads bytes from the peer: a count or length above its
// description's limit refuses the message, never an assertion. The
// assertions check the decoder's own state, which descriptions validated at
// registration keep consistent.

// What one step of the decoder came to.
enum DecodeStatus : uint32_t {
  DECODE_DONE,        // the step is complete
  DECODE_NEED_INPUT,  // the input ran out; the next call resumes here
  DECODE_REFUSED,     // the message breaks its description's limits
};

// Reads a count or length from the peer, refused unless below bound.
DecodeStatus ReadCount(MsgDecoder *mc, uint32_t bits, uint32_t bound, uint32_t *value) {
  // The bound is exclusive: callers whose limit is itself allowed pass it plus one.
  if (!Read(&mc->reader, bits, value))
    return DECODE_NEED_INPUT;
  return *value < bound ? DECODE_DONE : DECODE_REFUSED;
}

// Between messages: the id, its description, and the record's first slot.
DecodeStatus BeginMessage(MsgDecoder *mc) {
  uint32_t value;
  if (!Read(&mc->reader, 16, &value))
    return DECODE_NEED_INPUT;
  // The id goes first, so that a refusal can name it.
  BytePutLe32(mc->record, value);
  const MsgRecvDef *def = MsgChannelGetRecvDef(mc->channel, value);
  // recvDef is still null here, by which MsgDecode tells an unknown id from a broken limit.
  if (!def)
    return DECODE_REFUSED;
  ASSERT(!mc->recvFieldOffset);
  ASSERT(!mc->recvFieldBytes);
  ASSERT(!mc->recvFieldMaxBytes);
  ASSERT(!mc->recvStructCount);
  mc->recvDef = def;
  // The id is 2 bytes in the stream but takes a 4-byte slot in the record.
  mc->recvWrite = mc->record + sizeof(uint32_t);
  // The first word of a description is the id itself, so the fields start at the second.
  mc->recvCmd = def->cmds + 1;
  return DECODE_DONE;
}

// A value of fewer than 32 bits is widened with zeros to fill its 4-byte slot. Nothing is written
// until all its bytes are there, so the step can simply be repeated.
DecodeStatus DecodeWord(MsgDecoder *mc, uint32_t bits) {
  uint32_t value;
  if (!Read(&mc->reader, bits, &value))
    return DECODE_NEED_INPUT;
  BytePutLe32(mc->recvWrite, value);
  mc->recvWrite += 4;
  return DECODE_DONE;
}

// Values still to read are counted down, so that a value cut by the end of
// input resumes.
DecodeStatus DecodeValues(MsgDecoder *mc, uint32_t values) {
  // Here the offset counts values, not bytes. Zero means a fresh field; if input ends inside the
  // second of three values, it stays at 2, and the next call goes on with that value.
  if (!mc->recvFieldOffset)
    mc->recvFieldOffset = values;
  while (mc->recvFieldOffset) {
    DecodeStatus status = DecodeWord(mc, 32);
    if (status != DECODE_DONE)
      return status;
    --mc->recvFieldOffset;
  }
  return DECODE_DONE;
}

// Bytes into the record until the field's offset reaches end.
DecodeStatus DecodeBytes(MsgDecoder *mc, uint32_t end) {
  uint32_t value;
  while (mc->recvFieldOffset < end) {
    if (!Read(&mc->reader, 8, &value))
      return DECODE_NEED_INPUT;
    mc->recvWrite[mc->recvFieldOffset++] = (uint8_t)value;
  }
  return DECODE_DONE;
}

DecodeStatus DecodeBlock(MsgDecoder *mc, uint32_t count) {
  DecodeStatus status = DecodeBytes(mc, count);
  if (status != DECODE_DONE)
    return status;
  mc->recvWrite += count;
  mc->recvFieldOffset = 0;
  return DECODE_DONE;
}

DecodeStatus DecodeArrayCount(MsgDecoder *mc, uint32_t cmd) {
  uint32_t count = MSG_FIELD_COUNT_GET(cmd);
  ASSERT(!mc->recvFieldBytes);
  uint32_t value;
  // The limit itself is a valid count, hence the plus one. For 0x82b a count of 5 is accepted and
  // leaves 5 << 2 = 20 bytes to read and 8 << 2 = 32 bytes of room for DecodeArray, which must be
  // the next step.
  DecodeStatus status = ReadCount(mc, 16, count + 1, &value);
  if (status != DECODE_DONE)
    return status;
  BytePutLe32(mc->recvWrite, value);
  mc->recvWrite += 4;
  mc->recvFieldBytes = value << MSG_FIELD_INDEX_GET(cmd);
  mc->recvFieldMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
  return DECODE_DONE;
}

// The elements its count announced; the record keeps room for the most.
DecodeStatus DecodeArray(MsgDecoder *mc) {
  DecodeStatus status = DecodeBytes(mc, mc->recvFieldBytes);
  if (status != DECODE_DONE)
    return status;
  // The next field has a fixed place whatever the count: with 20 bytes read of 32, it still starts
  // 32 bytes on. The 12 between are not written, so a handler must go by the count.
  mc->recvWrite += mc->recvFieldMaxBytes;
  ClearField(mc);
  return DECODE_DONE;
}

// A length below the room, so that the terminator fits, then the characters.
DecodeStatus DecodeString(MsgDecoder *mc, uint32_t cmd) {
  uint32_t count = MSG_FIELD_COUNT_GET(cmd);
  // Zero means that the length has not been read yet. An empty string does not confuse this,
  // because it needs no further input and finishes in the same call.
  if (!mc->recvFieldBytes) {
    uint32_t value;
    DecodeStatus status = ReadCount(mc, 16, count, &value);
    if (status != DECODE_DONE)
      return status;
    mc->recvFieldBytes = value * (uint32_t)sizeof(char16_t);
    mc->recvFieldMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
  }
  DecodeStatus status = DecodeBytes(mc, mc->recvFieldBytes);
  if (status != DECODE_DONE)
    return status;
  ASSERT_MSG(mc->recvFieldOffset + sizeof(char16_t) <= mc->recvFieldMaxBytes,
             "mc->recvFieldOffset + sizeof(wchar) <= mc->recvFieldMaxBytes");
  // The terminator is not in the stream. A length below count leaves room for it: of 122
  // characters at most 121 arrive, and the last two bytes take the zero.
  mc->recvWrite[mc->recvFieldOffset] = 0;
  mc->recvWrite[mc->recvFieldOffset + 1] = 0;
  mc->recvWrite += mc->recvFieldMaxBytes;
  ClearField(mc);
  return DECODE_DONE;
}

// The item count; the items follow the group's word in turn.
DecodeStatus DecodeGroupCount(MsgDecoder *mc, uint32_t cmd) {
  uint32_t value;
  DecodeStatus status = ReadCount(mc, 8, MSG_FIELD_COUNT_GET(cmd) + 1, &value);
  if (status != DECODE_DONE)
    return status;
  BytePutLe32(mc->recvWrite, value);
  mc->recvWrite += 4;
  // Remembers where the items' fields begin, so that DecodeFields can return there for each item.
  mc->recvStructCmd = mc->recvCmd + 1;
  mc->recvStructCount = value;
  return DECODE_DONE;
}

DecodeStatus DecodeField(MsgDecoder *mc, uint32_t cmd) {
  uint32_t count = MSG_FIELD_COUNT_GET(cmd);
  uint32_t MsgField = MSG_FIELD_TYPE_GET(cmd);
  switch (MsgField) {
    case MSG_FIELD_VALUE:
      return DecodeWord(mc, 32);
    case MSG_FIELD_VALUE1:
    case MSG_FIELD_VALUE2:
    case MSG_FIELD_VALUE3:
      // The type codes 1 to 3 equal their number of values. Code 0 also stands for one value, so
      // it has its own case above.
      return DecodeValues(mc, MsgField);
    case MSG_FIELD_INT:
    case MSG_FIELD_INT_B:
      return DecodeWord(mc, count * 8);
    case MSG_FIELD_BLOCK:
    case MSG_FIELD_BLOCK_B:
      return DecodeBlock(mc, count);
    case MSG_FIELD_ARRAY_COUNT:
      return DecodeArrayCount(mc, cmd);
    case MSG_FIELD_ARRAY:
    case MSG_FIELD_ARRAY_B:
      return DecodeArray(mc);
    case MSG_FIELD_STRING:
      return DecodeString(mc, cmd);
    case MSG_FIELD_GROUP:
      return DecodeGroupCount(mc, cmd);
    DEFAULT_FATAL(MsgField);
  }
}

// The field words of the current message, from where the last call stopped,
// each group item in turn; DECODE_DONE when the record is complete.
DecodeStatus DecodeFields(MsgDecoder *mc) {
  const uint32_t *cmdEnd = mc->recvDef->cmds + mc->recvDef->count;
  for (;;) {
    // With a group of 2 items the end is reached three times: the first two start an item and
    // lower the count, the third finds 0 and completes the message. A count of 0 completes it at
    // once.
    if (mc->recvCmd == cmdEnd) {
      if (!mc->recvStructCount)
        return DECODE_DONE;
      --mc->recvStructCount;
      mc->recvCmd = mc->recvStructCmd;
      continue;
    }
    uint32_t cmd = *mc->recvCmd;
    DecodeStatus status = DecodeField(mc, cmd);
    if (status != DECODE_DONE)
      return status;
    // After a group's count, go on as at the end of the field words: its
    // first item, or the end of the message.
    mc->recvCmd = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_GROUP ? cmdEnd : mc->recvCmd + 1;
  }
}

// Hands the complete record to its handler; false when that ends the
// connection.
bool FinishMessage(MsgDecoder *mc, void *param) {
  MsgDispatchProc dispatch = mc->recvDef->dispatch;
  // Cleared before the handler runs, so that the decoder already stands between messages. The next
  // message reuses the same record, so a handler must copy what it wants to keep.
  mc->recvDef = nullptr;
  return dispatch(mc->record, param) != 0;
}

}  // namespace

// All zero is the state between messages with no bytes buffered. The decoder writes to record
// without checking its size, so it must hold the largest receive size that MsgChannelAcquire
// reports for this channel.
void MsgDecoderInit(MsgDecoder *decoder, MsgChannel *channel, uint8_t *record) {
  memset(decoder, 0, sizeof(*decoder));
  decoder->channel = channel;
  decoder->record = record;
}

// Handles as many messages as the data completes and returns 1 when it wants more, or 0 to end the
// connection, with failure and failedId set. The data is needed only during the call, since a
// value cut short is kept in the reader.
uint32_t MsgDecode(MsgDecoder *mc, const void *data, uint32_t bytes, void *param) {
  MsgByteReader *reader = &mc->reader;
  reader->pos = (const uint8_t *)data;
  reader->end = reader->pos + bytes;
  while (reader->pos != reader->end || reader->bits) {
    DecodeStatus status = mc->recvDef ? DECODE_DONE : BeginMessage(mc);
    if (status == DECODE_DONE)
      status = DecodeFields(mc);
    if (status == DECODE_NEED_INPUT)
      return 1;
    // Taken before the handler is called, so that it also names the message whose handler ends the
    // connection.
    mc->failedId = ByteGetLe32(mc->record);
    if (status == DECODE_REFUSED) {
      mc->failure = mc->recvDef ? MSG_DECODE_FAILED_LIMIT : MSG_DECODE_FAILED_UNKNOWN_ID;
      return 0;
    }
    if (!FinishMessage(mc, param)) {
      mc->failure = MSG_DECODE_FAILED_HANDLER;
      return 0;
    }
  }
  return 1;
}

void MsgEncoderInit(MsgEncoder *encoder, MsgChannel *channel, MsgEncodeFlushProc flush,
                    void *context) {
  encoder->channel = channel;
  encoder->flush = flush;
  encoder->context = context;
  encoder->used = 0;
}

void MsgEncoderFlush(MsgEncoder *encoder) {
  if (!encoder->used)
    return;
  // The buffer is reused as soon as this returns, so the procedure must send or copy the bytes,
  // and it must not encode into the same encoder, whose used count is still the old one.
  encoder->flush(encoder->context, encoder->buffer, encoder->used);
  encoder->used = 0;
}

namespace {

// Walks a record in step with the field words; end guards each read against a record shorter than
// its description.
struct RecordSource {
  const uint8_t *pos;
  const uint8_t *end;
  uint32_t id;
  uint32_t arrayBytes;     // announced by the last array count
  uint32_t arrayMaxBytes;  // room of the array in the record
};

const uint8_t *Take(RecordSource *source, uint32_t bytes) {
  // Compares the bytes left rather than adding to pos, so no pointer beyond the record is ever
  // formed.
  DEF_CHECK((uint32_t)(source->end - source->pos) >= bytes, source->id);
  const uint8_t *slot = source->pos;
  source->pos += bytes;
  return slot;
}

uint32_t TakeU32(RecordSource *source) {
  uint32_t value;
  // Copied because a slot may be unaligned, for example after a block of 5 bytes.
  memcpy(&value, Take(source, 4), 4);
  return value;
}

void AppendChars(MsgEncoder *encoder, const char16_t *chars, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    char16_t ch;
    memcpy(&ch, chars + k, sizeof(ch));
    Append16(encoder, ch);
  }
}

// Sends one field and moves the source past its full room in the record. A group word must not
// come here: the callers stop at it and handle the count themselves.
void EncodeRecordField(MsgEncoder *encoder, const uint32_t *cmd, RecordSource *source) {
  uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
  switch (MSG_FIELD_TYPE_GET(*cmd)) {
    case MSG_FIELD_VALUE:
    case MSG_FIELD_VALUE1:
      Append32(encoder, TakeU32(source));
      break;
    case MSG_FIELD_VALUE2:
      for (int k = 0; k < 2; ++k)
        Append32(encoder, TakeU32(source));
      break;
    case MSG_FIELD_VALUE3:
      for (int k = 0; k < 3; ++k)
        Append32(encoder, TakeU32(source));
      break;
    case MSG_FIELD_INT:
    case MSG_FIELD_INT_B: {
      uint8_t bytes[4];
      BytePutLe32(bytes, TakeU32(source));
      // The bytes are in little-endian order, so the first count of them are the low ones: 0x1234
      // as one byte sends 0x34.
      Append(encoder, bytes, count);
      break;
    }
    case MSG_FIELD_BLOCK:
    case MSG_FIELD_BLOCK_B:
      Append(encoder, Take(source, count), count);
      break;
    case MSG_FIELD_ARRAY_COUNT: {
      uint32_t n = TakeU32(source);
      // Widened so that a huge count cannot wrap: 0x40000001 elements of 4 bytes would be 4 in 32
      // bits and pass the assertion.
      uint64_t varBytes = (uint64_t)n << MSG_FIELD_INDEX_GET(*cmd);
      uint64_t maxVarBytes = (uint64_t)count << MSG_FIELD_INDEX_GET(*cmd);
      ASSERT(varBytes <= maxVarBytes);
      Append16(encoder, n);
      source->arrayBytes = (uint32_t)varBytes;
      source->arrayMaxBytes = (uint32_t)maxVarBytes;
      break;
    }
    case MSG_FIELD_ARRAY:
    case MSG_FIELD_ARRAY_B: {
      const uint8_t *slot = Take(source, source->arrayMaxBytes);
      // Only the announced elements are sent, though the source has moved past the room for the
      // most.
      Append(encoder, slot, source->arrayBytes);
      source->arrayBytes = 0;
      source->arrayMaxBytes = 0;
      break;
    }
    case MSG_FIELD_STRING: {
      const uint8_t *slot = Take(source, count * (uint32_t)sizeof(char16_t));
      uint32_t strLen = BoundedLen(slot, count);
      ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
      Append16(encoder, strLen);
      AppendChars(encoder, (const char16_t *)slot, strLen);
      break;
    }
    DEFAULT_FATAL(*cmd);
  }
}

// Needs no room for arrays, unlike RecordSource, because here an array is a pointer and there is
// nothing to skip.
struct FieldSource {
  const MsgFieldValue *msg;
  const MsgFieldValue *end;
  uint32_t id;
  uint32_t arrayBytes;
};

void EncodeVectorField(MsgEncoder *encoder, const uint32_t *cmd, FieldSource *source) {
  uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
  uint32_t type = MSG_FIELD_TYPE_GET(*cmd);
  // Two and three values take an entry each; every other field takes one, which for blocks, arrays
  // and strings is a pointer to the data.
  uint32_t values = type == MSG_FIELD_VALUE2 ? 2 : type == MSG_FIELD_VALUE3 ? 3 : 1;
  DEF_CHECK((uint32_t)(source->end - source->msg) >= values, source->id);
  const MsgFieldValue *msg = source->msg;
  source->msg += values;
  switch (type) {
    case MSG_FIELD_VALUE:
    case MSG_FIELD_VALUE1:
    case MSG_FIELD_VALUE2:
    case MSG_FIELD_VALUE3:
      for (uint32_t k = 0; k < values; ++k)
        Append32(encoder, (uint32_t)msg[k]);
      break;
    case MSG_FIELD_INT:
    case MSG_FIELD_INT_B: {
      uint8_t bytes[4];
      BytePutLe32(bytes, (uint32_t)*msg);
      Append(encoder, bytes, count);
      break;
    }
    case MSG_FIELD_BLOCK:
    case MSG_FIELD_BLOCK_B:
      Append(encoder, (const void *)*msg, count);
      break;
    case MSG_FIELD_ARRAY_COUNT:
      ASSERT(*msg <= MSG_FIELD_COUNT_GET(*cmd));
      Append16(encoder, (uint32_t)*msg);
      // Kept for the array entry that follows, which is only a pointer and does not carry its own
      // size.
      source->arrayBytes = (uint32_t)*msg << MSG_FIELD_INDEX_GET(*cmd);
      break;
    case MSG_FIELD_ARRAY:
    case MSG_FIELD_ARRAY_B:
      Append(encoder, (const void *)*msg, source->arrayBytes);
      source->arrayBytes = 0;
      break;
    case MSG_FIELD_STRING: {
      const char16_t *str = (const char16_t *)*msg;
      uint32_t strLen = BoundedLen((const uint8_t *)str, count);
      ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
      Append16(encoder, strLen);
      AppendChars(encoder, str, strLen);
      break;
    }
    DEFAULT_FATAL(*cmd);
  }
}

}  // namespace

// Encodes a record laid out as the decoder would build it, with full room for arrays, strings and
// group items. The bytes given must match the description exactly, apart from a group without
// items.
void MsgEncodeRecord(MsgEncoder *encoder, uint32_t bytes, const void *data) {
  ASSERT(data);
  ASSERT_MSG(bytes >= sizeof(uint32_t),
             "bytes >= sizeof(dword)");
  RecordSource source = {(const uint8_t *)data, (const uint8_t *)data + bytes, 0, 0, 0};
  source.id = TakeU32(&source);
  const MsgSendDef *def = MsgChannelGetSendDef(encoder->channel, source.id);
  Append16(encoder, source.id | MSG_SEND_ID_FLAG);

  const uint32_t *cmd = def->cmds + 1;
  const uint32_t *cmdEnd = def->cmds + def->count;
  for (; cmd != cmdEnd && MSG_FIELD_TYPE_GET(*cmd) != MSG_FIELD_GROUP; ++cmd)
    EncodeRecordField(encoder, cmd, &source);
  if (cmd != cmdEnd) {
    uint32_t structCount = TakeU32(&source);
    ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
    // One byte is enough, as validation allows a group at most 128 items.
    uint8_t countByte = (uint8_t)structCount;
    Append(encoder, &countByte, 1);
    // Without items the rest of the record is not looked at.
    if (!structCount)
      return;
    const uint8_t *groupStart = source.pos;
    for (uint32_t item = 0; item < structCount; ++item)
      for (const uint32_t *field = cmd + 1; field != cmdEnd; ++field)
        EncodeRecordField(encoder, field, &source);
    // The record has room for the largest number of items.
    uint32_t itemBytes = (uint32_t)(source.pos - groupStart) / structCount;
    // Items are equally large, since arrays and strings take their full room, so the division
    // above is exact. With 0x400c, 0x404 and 3 items, 12 bytes were read, an item is 4, and the
    // room is 256; the record is then 4 + 4 + 256 = 264 bytes.
    uint64_t roomBytes = (uint64_t)itemBytes * MSG_FIELD_COUNT_GET(*cmd);
    DEF_CHECK(roomBytes <= (uint64_t)(source.end - groupStart), source.id);
    source.pos = groupStart + roomBytes;
  }
  // Bytes left over mean that the caller's structure and the description disagree.
  DEF_CHECK(source.pos == source.end, source.id);
}

// Encodes from a list of values, the id first and included in count. For the words 3, 0x7a17 the
// list is 3 and a pointer to the string, with a count of 2. What the pointers refer to is copied
// before the call returns.
void MsgEncodeFields(MsgEncoder *encoder, const MsgFieldValue *msg, uint32_t count) {
  ASSERT(msg);
  ASSERT(count);
  FieldSource source = {msg + 1, msg + count, (uint32_t)msg[0], 0};
  const MsgSendDef *def = MsgChannelGetSendDef(encoder->channel, source.id);
  Append16(encoder, source.id | MSG_SEND_ID_FLAG);

  const uint32_t *cmd = def->cmds + 1;
  const uint32_t *cmdEnd = def->cmds + def->count;
  for (; cmd != cmdEnd && MSG_FIELD_TYPE_GET(*cmd) != MSG_FIELD_GROUP; ++cmd)
    EncodeVectorField(encoder, cmd, &source);
  if (cmd != cmdEnd) {
    DEF_CHECK(source.msg != source.end, source.id);
    MsgFieldValue structCount = *source.msg++;
    ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
    uint8_t countByte = (uint8_t)structCount;
    Append(encoder, &countByte, 1);
    // Only the items present are listed, with no room for the others, so the list must end right
    // after the last one.
    for (uint32_t item = 0; item < structCount; ++item)
      for (const uint32_t *field = cmd + 1; field != cmdEnd; ++field)
        EncodeVectorField(encoder, field, &source);
  }
  DEF_CHECK(source.msg == source.end, source.id);
}
