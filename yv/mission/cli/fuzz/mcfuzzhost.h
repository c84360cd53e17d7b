// The mission client's host for the fuzz targets on the game channel:
// stand-ins for everything the client reaches. The scene's bits decide
// whether map loads (2) and low-priority downloads (4) go through and
// whether a map exists (8).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "yv/mission/cli/mcconn.h"

// Set from the input's first byte before the mission context is made. The host's lambdas read it
// when called, so one host installed at start-up follows the scene of each input.
inline uint8_t g_missionFuzzScene;

// Downloads complete at once.
inline MissionCliHost MissionFuzzHost() {
  // Value-initialised, so a member not assigned below stays null; log is one, and ClockFault tests
  // it before calling.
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
  // The answer goes back through the notice's result pointer, as 2 or 0 rather than 1 or 0. Other
  // messages are ignored.
  h.broadcast = [](uint32_t message, const void *payload) {
    if (message == UI_MSG_MISSION_LOAD_MAP)
      *((const MissionCliLoadMapNotice *)payload)->result = g_missionFuzzScene & 2;
  };
  h.prefGetValue = [](uint32_t pref) { return pref * 3u; };
  h.mapIsCreated = [] { return (g_missionFuzzScene & 8) != 0; };
  h.setNextMap = [](uint32_t) {};
  // Mission 14, word 3 gives (98 + 3) % 22 = 13; results stay within 0 to 21.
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
  // Runs the completion inside the registration call, so the client sees it finish before
  // dnAddCompletion returns.
  h.dnAddCompletion = [](void (*proc)(), uint32_t) { proc(); };
  h.dnRemoveCompletion = [](void (*)()) {};
  h.dnCancelAll = [] {};
  h.dnIsLowPriorityHeld = [] { return (g_missionFuzzScene & 4) != 0; };
  h.compositeBaseFiles = [](TArray<uint32_t> *files) { files->Add(50); };
  h.compositeFiles = [](uint32_t composite, TArray<uint32_t> *files) {
    if (files->Count() < 100000)
      files->Add(composite ^ 0x5555);
  };
  // Skill 5, word 2 gives 202, while skill 6 gives 0 whatever the word.
  h.skillWord = [](uint32_t skill, uint32_t word) { return skill % 5 ? 0 : skill * 40 + word; };
  h.eventRegister = [](EventProc) {};
  h.eventUnregister = [](EventProc) {};
  return h;
}

// A scratch archive as the default archive, for the records the client
// writes; removed at exit.
inline void MissionFuzzOpenArchive() {
  // Static because the captureless exit handler uses them. The strings are constructed before the
  // handler is registered, so it runs before their destructors.
  static std::string s_folder, s_native;
  static HArchive s_archive;
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yvmissionfuzzXXXXXX";
  char16_t path[MAX_PATH], full[MAX_PATH];
  uint32_t error = 0;
  // mkdtemp fills in the X's in place; the comma expression then keeps the finished path in the
  // statics and ends in false, so the chain goes on to open the archive.
  if (!mkdtemp(pattern.data()) || (s_folder = pattern, s_native = pattern + "/data.dat", false) ||
      !PathFromNative(path, s_native.c_str(), MAX_PATH) ||
      !PathFromString(full, path, MAX_PATH) ||
      !(s_archive = ArchiveOpen(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr))) {
    fprintf(stderr, "fuzz set-up failed: no scratch archive\n");
    abort();
  }
  FileSetDefaultArchive(s_archive);
  // rmdir needs an empty folder, so the archive is closed and unlinked first.
  atexit([] {
    HandleClose(s_archive);
    unlink(s_native.c_str());
    rmdir(s_folder.c_str());
  });
}
