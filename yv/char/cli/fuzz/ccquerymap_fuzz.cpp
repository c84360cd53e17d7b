// Fuzzing entry of the exploration map: any decrypted stream of the game
// connection goes through the message decoder into the map receivers,
// which size, fill and reveal the map. Nothing may assert, and no size the
// server names may allocate without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/prop.h"
#include "net/msg/msgcodec.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charmsg.h"
#include "yv/char/cli/charmsg_internal.h"

namespace {

MsgChannel *s_channel;
uint32_t s_recordBytes;

constexpr uint32_t SEED_PROTOCOL = 0x7d;

// Records as the server's encoder writes them.
std::vector<uint8_t> Encode(const std::vector<std::vector<uint32_t>> &records) {
  static MsgSendDef defs[CHAR_MSG_RECV_COUNT];
  static bool registered;
  if (!registered) {
    for (uint32_t i = 0; i < CHAR_MSG_RECV_COUNT; ++i)
      defs[i] = {g_charMsgRecvTable[i].cmds, g_charMsgRecvTable[i].count};
    MsgChannelRegister(SEED_PROTOCOL, nullptr, defs, CHAR_MSG_RECV_COUNT, nullptr, 0);
    registered = true;
  }
  uint32_t largest;
  MsgChannel *channel = MsgChannelAcquire(SEED_PROTOCOL, nullptr, &largest);
  std::vector<uint8_t> stream;
  for (const std::vector<uint32_t> &words : records) {
    std::vector<uint8_t> sent;
    MsgEncoder encoder;
    MsgEncoderInit(
        &encoder, channel,
        [](void *context, uint8_t *data, uint32_t bytes) {
          std::vector<uint8_t> *out = (std::vector<uint8_t> *)context;
          out->insert(out->end(), data, data + bytes);
        },
        &sent);
    MsgEncodeRecord(&encoder, (uint32_t)words.size() * 4, words.data());
    MsgEncoderFlush(&encoder);
    sent[1] &= 0x7f;  // the client's flag on the id
    stream.insert(stream.end(), sent.begin(), sent.end());
  }
  MsgChannelRelease(channel);
  return stream;
}

// 139 announcing bytes, then 138 carrying them, then reveals.
std::vector<uint8_t> MapSeed(uint32_t x, uint32_t y, const std::vector<uint8_t> &coded) {
  std::vector<std::vector<uint32_t>> records = {{139, x, y, (uint32_t)coded.size()}};
  std::vector<uint32_t> data = {138, 0};
  for (size_t i = 0; i < coded.size(); i += 4) {
    uint32_t w = 0;
    for (size_t b = 0; b < 4 && i + b < coded.size(); ++b)
      w |= (uint32_t)coded[i + b] << (8 * b);
    data.push_back(w);
  }
  data[1] = (uint32_t)data.size() - 2;
  data.resize(2 + 64);
  records.push_back(data);
  records.push_back({140, 0, 0});
  records.push_back({140, x - 1, y - 1});
  return Encode(records);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  s_channel = MsgChannelAcquire(CHAR_MSG_PROTOCOL, nullptr, &s_recordBytes);
  CharCliSetRecvProc([](const CharRecvCall *call) { CharCliMapRecv(call); });
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    fuzzseed::Write(folder, "map-one-band", MapSeed(32, 16, {4, 0, 3, 255, 2, 0}));
    fuzzseed::Write(folder, "map-two-bands", MapSeed(64, 32, {2, 0, 5, 7, 3, 0, 1, 2, 3}));
    fuzzseed::Write(folder, "map-empty", MapSeed(32, 32, {}));
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A context of its own per input: the exploration map outlives resets.
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  std::vector<uint8_t> record(s_recordBytes);
  std::vector<uint8_t> stream(data, data + size);
  MsgDecoder decoder;
  MsgDecoderInit(&decoder, s_channel, record.data());
  MsgDecode(&decoder, stream.data(), (uint32_t)stream.size(), nullptr);
  PropContextSet(nullptr);
  PropContextDestroy(context);
  return 0;
}
