// Fuzzing entry of the cinematic messages: any bytes are what a game server
// sends on the game connection, decoded by the game channel into the
// handlers. The stream is cut at each byte 0xfe; before each piece the
// byte names what the player and the camera do (a skip request, an update
// of up to 1.5 s, a reset). Nothing may assert, read outside its record or
// give the camera a value that is not finite.
#include <cstddef>
#include <cstdint>

#include "net/msg/msgchannel.h"
#include "yv/cinematic/cli/fuzz/cinefuzz.h"
#include "yv/net/cli/fuzz/gcrecvfuzz.h"
#include "yv/net/cli/gcconn.h"

namespace {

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
  // The cinematic tables alone: the game channel's other clients are not
  // the target.
  static int s_owner;
  const uint32_t protocol = (uint32_t)GC_PROTOCOL_GAME | MSG_PROTOCOL_LARGE_FIELDS;
  CinematicCliRegisterMessages(&s_owner, protocol);
  gcrecvfuzz::Start(protocol, &s_owner);
  CineSetServices(&CINE_FUZZ_SERVICES);
  CinematicCliSetServices(&CINE_CLI_FUZZ_SERVICES);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GcUiContext ui;
  gcrecvfuzz::Feed(data, size, Act, [] {
    CinematicCliContext *c = CinematicCliGetContext();
    CineFuzzCheck(c->received.Count() <= CINE_SCRIPT_BYTES_MAX);
  });
  for (int i = 0; i < 20; ++i)
    CineFuzzUpdate(0.25f);
  CinematicCliReset();
  CineFuzzCheck(!CinematicCliIsPlaying());
  return 0;
}
