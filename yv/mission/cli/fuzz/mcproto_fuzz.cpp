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
#include "net/msg/msgcodec.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcconn.h"

namespace {

std::string s_folder, s_native;
HArchive s_archive;
MsgChannel *s_channel;
std::vector<uint8_t> s_record;
uint8_t s_scene;

void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz set-up failed\n");
    abort();
  }
}

// Stand-ins for everything the client reaches; downloads complete at once.
MissionCliHost Host() {
  MissionCliHost h = {};
  h.requestPlayDefault = [] { return 0; };
  h.requestPlay = [](uint32_t, uint32_t, uint32_t, int32_t, const char16_t *, const uint8_t *,
                     const uint8_t *, int32_t) { return 0; };
  h.requestRedirect = [](const MissionCliRedirect &) { return 0; };
  h.cancel = [](uint32_t) {};
  h.poll = [] { return 0; };
  h.setTerritory = [](int32_t) {};
  h.getInstallationGuid = [](uint8_t guid[16]) {
    for (int i = 0; i < 16; ++i)
      guid[i] = (uint8_t)i;
  };
  h.send = [](uint32_t, const uint32_t *, uint32_t) {};
  h.sendBytes = [](uint32_t, const void *, uint32_t) {};
  h.broadcast = [](uint32_t message, const void *payload) {
    if (message == UI_MSG_MISSION_LOAD_MAP)
      *((const MissionCliLoadMapNotice *)payload)->result = s_scene & 2;
  };
  h.prefGetValue = [](uint32_t pref) { return pref * 3u; };
  h.mapIsCreated = [] { return (s_scene & 8) != 0; };
  h.setNextMap = [](uint32_t) {};
  h.missionWord = [](uint32_t missionId, uint32_t word) { return (missionId * 7 + word) % 22; };
  h.isMissionMapFile = [](uint32_t fileId) { return fileId % 3 == 0; };
  h.guildRedirectWord = [] { return 0u; };
  h.guildClear = [] {};
  h.guildClearMembership = [] {};
  h.accountMapConnected = [] {};
  h.resetClient = [](MissionCliResetStep) {};
  h.timerAdd = [](uint32_t) { return 1u; };
  h.timerRemove = [](uint32_t) {};
  h.accountTerritory = [] { return 0; };
  h.currentTerritory = [] { return 0; };
  h.sendNewCharacter = [](const char16_t *, const uint8_t *) {};
  h.dnRequestFiles = [](uint32_t, const uint32_t *, uint32_t) { return 1u; };
  h.dnAddCompletion = [](void (*proc)(), uint32_t) { proc(); };
  h.dnRemoveCompletion = [](void (*)()) {};
  h.dnCancelAll = [] {};
  h.dnIsLowPriorityHeld = [] { return (s_scene & 4) != 0; };
  h.compositeBaseFiles = [](TArray<uint32_t> *files) { files->Add(50); };
  h.compositeFiles = [](uint32_t composite, TArray<uint32_t> *files) {
    if (files->Count() < 100000)
      files->Add(composite ^ 0x5555);
  };
  h.skillWord = [](uint32_t skill, uint32_t word) { return skill % 5 ? 0 : skill * 40 + word; };
  h.eventRegister = [](EventProc) {};
  h.eventUnregister = [](EventProc) {};
  return h;
}

MissionCliHost s_host;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvmissionfuzzXXXXXX";
  Check(mkdtemp(pattern.data()));
  s_folder = pattern;
  s_native = pattern + "/data.dat";
  atexit([] {
    if (s_channel)
      MsgChannelRelease(s_channel);
    if (s_archive)
      HandleClose(s_archive);
    unlink(s_native.c_str());
    rmdir(s_folder.c_str());
  });
  char16_t path[MAX_PATH], full[MAX_PATH];
  Check(PathFromNative(path, s_native.c_str(), MAX_PATH));
  Check(PathFromString(full, path, MAX_PATH));
  uint32_t error = 0;
  s_archive = ArchiveOpen(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  Check(s_archive != nullptr);
  FileSetDefaultArchive(s_archive);

  uint32_t largest = 0;
  s_channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
  Check(s_channel != nullptr);
  s_record.resize(largest);
  s_host = Host();
  MissionCliSetHost(&s_host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size)
    return 0;
  s_scene = data[0];
  MissionCliContext *context = MissionCliContextCreate();
  MissionCliSetContext(context);
  if (s_scene & 1) {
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
  if (s_scene & 16) {
    uint8_t reason[4] = {7};
    MissionCliOnGameConnEvent(MISSION_NOTICE_DISCONNECTED, reason, 4);
  }
  // Leaving a connected game must put the map back to none.
  MissionCliLeaveGame();
  if ((s_scene & 1) && MissionCliGetMap() != MISSION_MAPS)
    abort();
  MissionCliContextDestroy(context);
  MissionCliSetContext(nullptr);
  return 0;
}
