// Fuzzing entry of a connection's receive path: the server's bytes before
// the key (records of any type and length), then messages through the
// cipher. Bad input must end only the connection: after the first refusal
// every call refuses, and every record handed out keeps within its
// description.
//
// Input: one byte of piece size (0: whole), one byte of flags (bit 0: the
// callback refuses the key; bit 1: a good key record comes first), one byte n, n bytes as the server sends them,
// then messages that go through the server's cipher once the connection is
// keyed (before that, as they are).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "net/msg/fuzz/msgfuzz.h"
#include "net/msg/msgconn_internal.h"

namespace {

using namespace msgfuzz;

uint8_t s_block[MSG_KEY_PARAMS_BYTES];
const uint8_t SECRET[MSG_KEY_BYTES] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
uint32_t s_refuseKey;
// One connection, put back to its state right after creation for each input.
MsgConn *s_conn;
std::vector<uint8_t> s_fresh;

uint32_t Dispatch(const void *record, void *) {
  const uint8_t *bytes = (const uint8_t *)record;
  uint32_t id;
  memcpy(&id, bytes, 4);
  const Def *def = FindDef(id);
  Check(def);
  CheckLimits(*def, bytes);
  return id == REFUSING_ID ? bytes[4] != 0 : 1;
}

uint32_t Callback(void *, uint32_t code) {
  return code ? 0 : !s_refuseKey;
}

uint32_t Send(IoSocket *, const void *, uint32_t bytes) {
  return bytes;
}
void Disconnect(IoSocket *) {}
void SetNagle(IoSocket *, uint32_t) {}
const MsgConnSocketBinding BINDING = {Send, Disconnect, SetNagle};

// Feeds the bytes in pieces; once a call refuses, every later one must too.
uint32_t Feed(MsgConn *mc, const uint8_t *data, size_t size, size_t piece, uint32_t result) {
  if (!piece)
    piece = size ? size : 1;
  for (size_t at = 0; at < size; at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    // Exact sizes, so that the address checker sees a read past the input.
    std::vector<uint8_t> copy(data + at, data + at + n);
    uint32_t now = MsgConnRecv(mc, copy.data(), (uint32_t)n, nullptr);
    Check(result || !now);
    result = now;
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Register(Dispatch);
  // Seeds: one message of each description behind a good key record, whole
  // and in pieces, and the same before any key.
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    uint32_t largest;
    MsgChannel *channel = MsgChannelAcquire(PROTOCOL, nullptr, &largest);
    std::vector<uint8_t> stream = SeedStream(channel);
    MsgChannelRelease(channel);
    fuzzseed::Write(folder, "keyed", {0, 2, 0}, stream.data(), stream.size());
    fuzzseed::Write(folder, "keyed-in-pieces", {5, 2, 0}, stream.data(), stream.size());
    fuzzseed::Write(folder, "unkeyed", {0, 0, 0}, stream.data(), stream.size());
    exit(0);
  }
  MsgConnSetSocketBinding(&BINDING);
  // A parameter block of the right shape: version 1, generator 2, a
  // 512-bit modulus, server value 3.
  s_block[0] = 1;
  s_block[4] = 2;
  memset(s_block + 8, 0xc5, 64);
  s_block[72] = 3;
  static uint8_t socket;
  s_conn = MsgConnCreate((IoSocket *)&socket, PROTOCOL, Callback, sizeof(s_block), s_block,
                         sizeof(SECRET), SECRET);
  Check(s_conn);
  uint32_t recordBytes;
  MsgChannel *channel = MsgChannelAcquire(PROTOCOL, nullptr, &recordBytes);
  MsgChannelRelease(channel);
  const uint8_t *bytes = (const uint8_t *)s_conn;
  s_fresh.assign(bytes, bytes + sizeof(MsgConn) + recordBytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  size_t piece = data[0];
  uint8_t flags = data[1];
  s_refuseKey = flags & 1;
  size_t raw = data[2] < size - 3 ? data[2] : size - 3;
  data += 3;
  size -= 3;

  MsgConn *mc = s_conn;
  // As created, without the key agreement's cost for every input.
  memcpy((void *)mc, s_fresh.data(), s_fresh.size());
  // Most inputs are about the messages: let a flag put a good key record
  // in front, so that the fuzzer need not find one.
  std::vector<uint8_t> before;
  if (flags & 2) {
    before.assign(2 + MSG_KEY_BYTES, 0);
    before[0] = 1;
    before[1] = 2 + MSG_KEY_BYTES;
  }
  before.insert(before.end(), data, data + raw);
  uint32_t result = Feed(mc, before.data(), before.size(), piece, 1);
  std::vector<uint8_t> rest(data + raw, data + size);
  if (mc->mode == MSGCONN_MODE_ENCRYPTED) {
    // As the server would send them: through a copy of the receive cipher.
    MsgCipherState server = mc->recvCipher;
    MsgCipherApply(&server, (uint32_t)rest.size(), rest.data(), rest.data());
  }
  result = Feed(mc, rest.data(), rest.size(), piece, result);
  Check(result == mc->recvEnabled);
  return 0;
}
