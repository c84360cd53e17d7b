// What the message fuzz targets share: a set of descriptions that uses every
// field kind, and an independent reading of a message's wire bytes that
// every record the decoder delivers must agree with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"

namespace msgfuzz {

// Bit 7: fields up to 4,096 bytes both ways, so that every received record
// can be sent again.
constexpr uint32_t PROTOCOL = MSG_PROTOCOL_LARGE_FIELDS | 0x31;
constexpr uint32_t REFUSING_ID = 7;  // its handler refuses a value of 0

inline const uint32_t EMPTY[] = {0};
inline const uint32_t VALUES[] = {1, MSG_FIELD(0, 0, 0), MSG_FIELD(1, 0, 0), MSG_FIELD(2, 0, 0),
                                   MSG_FIELD(3, 0, 0)};
inline const uint32_t INTS[] = {2, MSG_FIELD(4, 0, 1), MSG_FIELD(4, 0, 2), MSG_FIELD(8, 0, 3),
                                 MSG_FIELD(8, 0, 4), MSG_FIELD(5, 0, 3), MSG_FIELD(9, 0, 16)};
inline const uint32_t VARIABLE[] = {3, MSG_FIELD(7, 1, 8), MSG_FIELD(11, 2, 8), MSG_FIELD(10, 0, 0),
                                     MSG_FIELD(11, 0, 1), MSG_FIELD(6, 0, 0)};
inline const uint32_t GROUP[] = {4, MSG_FIELD(0, 0, 0), MSG_FIELD(12, 0, 3), MSG_FIELD(4, 0, 1),
                                  MSG_FIELD(7, 1, 4), MSG_FIELD(11, 0, 4), MSG_FIELD(6, 0, 0)};
inline const uint32_t LARGE[] = {5, MSG_FIELD(7, 1, 2048), MSG_FIELD(11, 1, 1024),
                                  MSG_FIELD(6, 0, 0)};
inline const uint32_t WIDE_GROUP[] = {6, MSG_FIELD(12, 0, 128), MSG_FIELD(3, 0, 0),
                                      MSG_FIELD(11, 3, 2), MSG_FIELD(10, 0, 0)};
inline const uint32_t REFUSING[] = {REFUSING_ID, MSG_FIELD(4, 0, 1)};

struct Def {
  const uint32_t *cmds;
  uint32_t count;
};
inline const Def DEFS[] = {{EMPTY, 1},    {VALUES, 5},    {INTS, 7},     {VARIABLE, 6},
                            {GROUP, 7},    {LARGE, 4},     {WIDE_GROUP, 5}, {REFUSING, 2}};
constexpr uint32_t DEF_COUNT = sizeof(DEFS) / sizeof(DEFS[0]);

inline void Check(bool condition) {
  if (!condition)
    abort();
}

// Registers the descriptions both ways, each received message going to
// dispatch. Returns the channel's largest receive record.
inline uint32_t Register(MsgDispatchProc dispatch) {
  MsgSendDef sends[DEF_COUNT];
  MsgRecvDef recvs[DEF_COUNT];
  for (uint32_t k = 0; k < DEF_COUNT; ++k) {
    sends[k] = {DEFS[k].cmds, DEFS[k].count};
    recvs[k] = {DEFS[k].cmds, DEFS[k].count, dispatch};
  }
  MsgChannelRegister(PROTOCOL, nullptr, sends, DEF_COUNT, recvs, DEF_COUNT);
  uint32_t largest;
  MsgChannel *channel = MsgChannelAcquire(PROTOCOL, nullptr, &largest);
  MsgChannelRelease(channel);
  return largest;
}

// Reads a message's wire bytes (id first) field by field, as the server
// writes them, and checks each against the record: every value as sent,
// every count within its description, every string terminated in its room.
class Reader {
public:
  Reader(const uint8_t *wire, size_t bytes, const uint8_t *record, size_t recordBytes)
      : m_wire(wire), m_end(wire + bytes), m_record(record), m_recordEnd(record + recordBytes) {}

  // The record's size as the encoder expects it; embeddedZero tells a string
  // whose characters hold a 0, which the encoder cannot send again.
  size_t Run(const Def &def, bool *embeddedZero) {
    m_embeddedZero = false;
    uint32_t id = Take(2);
    Check(id == def.cmds[0]);
    Check(Get(4) == id);
    const uint32_t *end = def.cmds + def.count;
    for (const uint32_t *cmd = def.cmds + 1; cmd != end; ++cmd) {
      if (MSG_FIELD_TYPE_GET(*cmd) == MSG_FIELD_GROUP) {
        uint32_t max = MSG_FIELD_COUNT_GET(*cmd);
        uint32_t n = Take(1);
        Check(n <= max && Get(4) == n);
        const uint8_t *groupStart = m_pos;
        for (uint32_t item = 0; item < n; ++item)
          for (const uint32_t *field = cmd + 1; field != end; ++field)
            Field(field);
        // Items beyond n are not read; their room is an item's size each.
        size_t itemBytes = ItemBytes(cmd + 1, end);
        Check(m_pos == groupStart + n * itemBytes);
        m_pos = groupStart + max * itemBytes;
        break;
      }
      Field(cmd);
    }
    Check(m_wire == m_end);
    *embeddedZero = m_embeddedZero;
    return (size_t)(m_pos - m_record);
  }

private:
  static size_t ItemBytes(const uint32_t *cmd, const uint32_t *end) {
    size_t bytes = 0;
    for (; cmd != end; ++cmd) {
      uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
      switch (MSG_FIELD_TYPE_GET(*cmd)) {
        case 0: case 1: case 4: case 8: bytes += 4; break;
        case 2: bytes += 8; break;
        case 3: bytes += 12; break;
        case 5: case 9: bytes += count; break;
        case 7: bytes += 2 * count; break;
        case 11: bytes += 4 + ((size_t)count << MSG_FIELD_INDEX_GET(*cmd)); ++cmd; break;
        default: abort();
      }
    }
    return bytes;
  }

  uint32_t Take(uint32_t bytes) {
    Check((size_t)(m_end - m_wire) >= bytes);
    uint32_t value = 0;
    for (uint32_t k = 0; k < bytes; ++k)
      value |= (uint32_t)m_wire[k] << (8 * k);
    m_wire += bytes;
    return value;
  }
  const uint8_t *Slot(size_t bytes) {
    Check((size_t)(m_recordEnd - m_pos) >= bytes);
    const uint8_t *slot = m_pos;
    m_pos += bytes;
    return slot;
  }
  uint32_t Get(size_t bytes) {
    const uint8_t *slot = Slot(bytes);
    uint32_t value = 0;
    for (size_t k = 0; k < bytes; ++k)
      value |= (uint32_t)slot[k] << (8 * k);
    return value;
  }
  void SameBytes(size_t wireBytes, size_t roomBytes) {
    Check((size_t)(m_end - m_wire) >= wireBytes && wireBytes <= roomBytes);
    const uint8_t *slot = Slot(roomBytes);
    Check(!memcmp(slot, m_wire, wireBytes));
    m_wire += wireBytes;
  }

  void Field(const uint32_t *&cmd) {
    uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
    uint32_t index = MSG_FIELD_INDEX_GET(*cmd);
    switch (MSG_FIELD_TYPE_GET(*cmd)) {
      case 0: case 1: Check(Take(4) == Get(4)); break;
      case 2: for (int k = 0; k < 2; ++k) Check(Take(4) == Get(4)); break;
      case 3: for (int k = 0; k < 3; ++k) Check(Take(4) == Get(4)); break;
      case 4: case 8: Check(Take(count) == Get(4)); break;
      case 5: case 9: SameBytes(count, count); break;
      case 11: {
        uint32_t n = Take(2);
        Check(n <= count && Get(4) == n);
        ++cmd;
        SameBytes((size_t)n << index, (size_t)count << index);
        break;
      }
      case 7: {
        uint32_t n = Take(2);
        Check(n < count);
        const uint8_t *slot = m_pos;
        SameBytes(2 * (size_t)n, 2 * (size_t)count);
        Check(!slot[2 * n] && !slot[2 * n + 1]);
        for (uint32_t k = 0; k < n; ++k)
          m_embeddedZero |= !slot[2 * k] && !slot[2 * k + 1];
        break;
      }
      default:
        abort();
    }
  }

  const uint8_t *m_wire;
  const uint8_t *m_end;
  const uint8_t *m_record;
  const uint8_t *m_pos = m_record;
  const uint8_t *m_recordEnd;
  bool m_embeddedZero = false;
};

// The record alone: every count within its description and every string
// terminated inside its room. Walks the fields from cmd up to a group or
// the end and returns where it stopped.
inline const uint32_t *CheckFields(const uint32_t *cmd, const uint32_t *end, const uint8_t *record,
                                   size_t *at) {
  auto get = [&] {
    uint32_t value;
    memcpy(&value, record + *at, 4);
    return value;
  };
  for (; cmd != end && MSG_FIELD_TYPE_GET(*cmd) != MSG_FIELD_GROUP; ++cmd) {
    uint32_t count = MSG_FIELD_COUNT_GET(*cmd);
    uint32_t index = MSG_FIELD_INDEX_GET(*cmd);
    switch (MSG_FIELD_TYPE_GET(*cmd)) {
      case 0: case 1: *at += 4; break;
      case 2: *at += 8; break;
      case 3: *at += 12; break;
      case 4: case 8:
        Check(count == 4 || get() < 1u << (8 * count));
        *at += 4;
        break;
      case 5: case 9: *at += count; break;
      case 11:
        Check(get() <= count);
        *at += 4 + ((size_t)count << index);
        ++cmd;
        break;
      case 7: {
        bool terminated = false;
        for (uint32_t k = 0; k < count && !terminated; ++k)
          terminated = !record[*at + 2 * k] && !record[*at + 2 * k + 1];
        Check(terminated);
        *at += 2 * (size_t)count;
        break;
      }
      default:
        abort();
    }
  }
  return cmd;
}

inline void CheckLimits(const Def &def, const uint8_t *record) {
  size_t at = 4;
  const uint32_t *end = def.cmds + def.count;
  const uint32_t *group = CheckFields(def.cmds + 1, end, record, &at);
  if (group == end)
    return;
  uint32_t items;
  memcpy(&items, record + at, 4);
  Check(items <= MSG_FIELD_COUNT_GET(*group));
  at += 4;
  for (uint32_t item = 0; item < items; ++item)
    Check(CheckFields(group + 1, end, record, &at) == end);
}

// The field values of one message of the description: small values, short
// strings, blocks and arrays of patterned bytes, one item of a group.
inline void SeedFields(const uint32_t *cmd, const uint32_t *end, std::vector<MsgFieldValue> *msg) {
  static uint8_t bytes[MSG_FIELD_LARGE_LIMIT];
  static const uint8_t TEXT[] = {'a', 'b', 0, 0, 0, 0};
  for (uint32_t k = 0; k < sizeof(bytes); ++k)
    bytes[k] = (uint8_t)(k * 7 + 1);
  for (; cmd != end; ++cmd) {
    uint32_t type = MSG_FIELD_TYPE_GET(*cmd);
    switch (type) {
      case MSG_FIELD_VALUE3:
        msg->push_back(3);
        [[fallthrough]];
      case MSG_FIELD_VALUE2:
        msg->push_back(2);
        [[fallthrough]];
      case MSG_FIELD_VALUE:
      case MSG_FIELD_VALUE1:
      case MSG_FIELD_INT:
      case MSG_FIELD_INT_B:
        msg->push_back(1);
        break;
      case MSG_FIELD_ARRAY_COUNT:
        msg->push_back(MSG_FIELD_COUNT_GET(*cmd) < 2 ? MSG_FIELD_COUNT_GET(*cmd) : 2);
        break;
      case MSG_FIELD_STRING:
        msg->push_back((MsgFieldValue)(MSG_FIELD_COUNT_GET(*cmd) > 2 ? TEXT : TEXT + 2));
        break;
      case MSG_FIELD_GROUP:
        msg->push_back(1);
        break;
      default:
        msg->push_back((MsgFieldValue)bytes);
        break;
    }
  }
}

// One message of each description as the server sends it, written by the
// encoder, the client's flag on the id taken off.
inline std::vector<uint8_t> SeedStream(MsgChannel *channel) {
  std::vector<uint8_t> stream;
  for (const Def &def : DEFS) {
    std::vector<MsgFieldValue> msg = {def.cmds[0]};
    // A group's count of 1 comes before its fields: one item.
    SeedFields(def.cmds + 1, def.cmds + def.count, &msg);
    std::vector<uint8_t> sent;
    MsgEncoder encoder;
    MsgEncoderInit(
        &encoder, channel,
        [](void *context, uint8_t *data, uint32_t bytes) {
          std::vector<uint8_t> *out = (std::vector<uint8_t> *)context;
          out->insert(out->end(), data, data + bytes);
        },
        &sent);
    MsgEncodeFields(&encoder, msg.data(), (uint32_t)msg.size());
    MsgEncoderFlush(&encoder);
    Check(sent.size() >= 2);
    sent[1] &= 0x7F;
    stream.insert(stream.end(), sent.begin(), sent.end());
  }
  return stream;
}

inline const Def *FindDef(uint32_t id) {
  for (const Def &def : DEFS)
    if (def.cmds[0] == id)
      return &def;
  return nullptr;
}

}  // namespace msgfuzz
