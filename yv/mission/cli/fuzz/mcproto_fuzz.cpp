// Fuzzing entry of the mission messages: any bytes are what a map server
// sends on the game connection, decoded by the game channel into the
// mission client's handlers. The first byte sets the scene (a settled map
// connection or none; whether map loads and low-priority downloads go
// through); the rest is the stream. Nothing may assert or read outside
// its record, and a fresh context per input must come back clean.
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "net/msg/msgcodec.h"
#include "yv/mission/cli/fuzz/mcfuzzhost.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcconn.h"

namespace {

PropContext *s_props;
MsgChannel *s_channel;
std::vector<uint8_t> s_record;

void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz set-up failed\n");
    abort();
  }
}

MissionCliHost s_host;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  MissionFuzzOpenArchive();
  atexit([] {
    if (s_props) {
      PropContextSet(nullptr);
      PropContextDestroy(s_props);
    }
    if (s_channel)
      MsgChannelRelease(s_channel);
  });

  uint32_t largest = 0;
  s_channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
  Check(s_channel != nullptr);
  s_record.resize(largest);
  s_host = MissionFuzzHost();
  MissionCliSetHost(&s_host);
  // The UI thread's property context, for its texts and clock; the mission
  // context of each input replaces the one it made.
  s_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(s_props);
  TimeContextStart(TimeSecondsToFileTime(800000000), 1);
  MissionCliContextDestroy((MissionCliContext *)PropContextGetSlot(PROP_SLOT_MISSION));
  MissionCliSetContext(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size)
    return 0;
  g_missionFuzzScene = data[0];
  MissionCliContext *context = MissionCliContextCreate();
  MissionCliSetContext(context);
  if (g_missionFuzzScene & 1) {
    uint8_t answer[GC_GAME_SERVER_BYTES] = {};
    BytePutLe32(answer + GC_GAME_SERVER_MISSION, 14);
    MissionCliOnGameConnEvent(MISSION_NOTICE_CONNECT_ANSWER, answer, sizeof(answer));
    uint8_t connected[MISSION_NOTICE_CONNECTED_BYTES] = {};
    MissionCliOnGameConnEvent(MISSION_NOTICE_MAP_CONNECTED, connected, sizeof(connected));
  }
  // A copy of exact size, so that the address checker sees any stray read.
  std::vector<uint8_t> stream(data + 1, data + size);
  MsgDecoder decoder;
  MsgDecoderInit(&decoder, s_channel, s_record.data());
  MsgDecode(&decoder, stream.data(), (uint32_t)stream.size(), nullptr);
  if (g_missionFuzzScene & 16) {
    uint8_t reason[4] = {7};
    MissionCliOnGameConnEvent(MISSION_NOTICE_DISCONNECTED, reason, 4);
  }
  // Leaving a connected game must put the map back to none.
  MissionCliLeaveGame();
  if ((g_missionFuzzScene & 1) && MissionCliGetMap() != MISSION_MAPS)
    abort();
  MissionCliContextDestroy(context);
  MissionCliSetContext(nullptr);
  return 0;
}
