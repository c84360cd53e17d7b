// Fuzzing entry of the comm messages: any bytes are what a game server
// sends on the game connection, decoded by the game channel into the comm
// client's handler. The first byte is how many lines the player sent before
// (each a slice of the input); the rest is the stream. A forward may only
// hand on a line that was sent, and never a longer one than the login
// message carries.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "yv/comm/commcli.h"
#include "yv/net/cli/gcconn.h"

namespace {

MsgChannel *s_channel;
std::vector<uint8_t> s_record;
std::vector<std::u16string> s_sent;

void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz check failed\n");
    abort();
  }
}

const CommCliServices SERVICES = {
    [](const MsgFieldValue *fields, uint32_t count) {
      Check(count == 3 && fields[0] == COMM_SEND_TEXT);
      Check(StrLen((const char16_t *)fields[2]) <= COMM_TEXT_MAX_CHARS);
    },
    [](const char16_t *text) {
      bool known = false;
      for (const std::u16string &line : s_sent)
        known = known || line == text;
      Check(known);
    },
    [](uint32_t, const void *) {},
    [](uint32_t) { return (const char16_t *)nullptr; },
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  // A channel of the comm client's entry alone: the game channel also holds
  // the tables of the clients it reaches, which are not fuzzed here.
  uint32_t largest = 0;
  MsgChannel *game = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
  Check(game != nullptr);
  static MsgRecvDef forward;
  forward = *MsgChannelGetRecvDef(game, COMM_RECV_FORWARD);
  MsgChannelRelease(game);
  static int s_owner;
  MsgChannelRegister(GC_PROTOCOL_GAME, &s_owner, nullptr, 0, &forward, 1);
  s_channel = MsgChannelAcquire(GC_PROTOCOL_GAME, &s_owner, &largest);
  Check(s_channel != nullptr);
  s_record.resize(largest);
  CommCliSetServices(&SERVICES);
  atexit([] { MsgChannelRelease(s_channel); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size)
    return 0;
  s_sent.clear();
  const uint32_t lines = data[0] % 20;
  for (uint32_t i = 0; i < lines; ++i) {
    // Line i: up to 300 units made of the input's bytes.
    std::u16string line;
    for (size_t k = 1 + i; k < size && line.size() < 300; k += 1 + i % 3)
      line += (char16_t)(data[k] ? data[k] : 'x');
    CommCliSendText(line.c_str(), i);
    s_sent.push_back(line);
  }
  std::vector<uint8_t> stream(data + 1, data + size);
  MsgDecoder decoder;
  MsgDecoderInit(&decoder, s_channel, s_record.data());
  MsgDecode(&decoder, stream.data(), (uint32_t)stream.size(), nullptr);
  CommCliReset();
  return 0;
}
