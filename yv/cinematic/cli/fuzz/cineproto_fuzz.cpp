// Fuzzing entry of the cinematic messages: any bytes are what a game server
// sends on the game connection, decoded by the game channel into the
// handlers. The stream is cut at each byte 0xfe; before each piece the
// byte names what the player and the camera do (a skip request, an update
// of up to 1.5 s, a reset). Nothing may assert, read outside its record or
// give the camera a value that is not finite.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "yv/cinematic/cli/fuzz/cinefuzz.h"
#include "yv/net/cli/gcconn.h"

namespace {

MsgChannel *s_channel;
std::vector<uint8_t> s_record;

void Act(uint8_t which) {
  switch (which % 4) {
    case 0: CinematicCliRequestSkip(); break;
    case 1: CineFuzzUpdate((float)(which >> 2) * 0.025f); break;
    case 2: CineFuzzUpdate(0.1f); break;
    default:
      if (which == 0xff)
        CinematicCliReset();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  // The cinematic tables alone: the game channel's other clients are not
  // the target.
  static int s_owner;
  const uint32_t protocol = (uint32_t)GC_PROTOCOL_GAME | MSG_PROTOCOL_LARGE_FIELDS;
  CinematicCliRegisterMessages(&s_owner, protocol);
  uint32_t largest = 0;
  s_channel = MsgChannelAcquire(protocol, &s_owner, &largest);
  CineFuzzCheck(s_channel != nullptr);
  s_record.resize(largest);
  CineSetServices(&CINE_FUZZ_SERVICES);
  CinematicCliSetServices(&CINE_CLI_FUZZ_SERVICES);
  atexit([] { MsgChannelRelease(s_channel); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  PropContext *props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(props);
  TimeContextStart(TimeSecondsToFileTime(800000000), 1);
  MsgDecoder decoder;
  MsgDecoderInit(&decoder, s_channel, s_record.data());
  size_t at = 0;
  while (at < size) {
    Act(data[at++]);
    size_t end = at;
    while (end < size && data[end] != 0xfe)
      ++end;
    std::vector<uint8_t> piece(data + at, data + end);
    if (!MsgDecode(&decoder, piece.data(), (uint32_t)piece.size(), nullptr))
      break;
    CinematicCliContext *c = CinematicCliGetContext();
    CineFuzzCheck(c->received.Count() <= CINE_SCRIPT_BYTES_MAX);
    at = end + 1;
  }
  for (int i = 0; i < 20; ++i)
    CineFuzzUpdate(0.25f);
  CinematicCliReset();
  CineFuzzCheck(!CinematicCliIsPlaying());
  PropContextSet(nullptr);
  PropContextDestroy(props);
  return 0;
}
