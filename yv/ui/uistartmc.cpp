// The mission client's host as the game UI starts it: the game connection,
// the login client, the preferences, the downloader and the UI's broadcast.
// What the client has no module for yet (guilds, composites, map effects,
// music) does nothing.
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "yv/download/download.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"

namespace {

MissionCliHost MakeHost() {
  MissionCliHost host = {};
  MissionCliBindGameConnection(&host);
  MissionCliBindLoginClient(&host);
  host.broadcast = [](uint32_t uiMessage, const void *payload) {
    FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
  };
  host.broadcastValue = [](uint32_t uiMessage, uint32_t value) {
    FrameBroadcastMessage(uiMessage, (void *)(uintptr_t)value, nullptr);
  };
  host.prefGetValue = PrefGetValue;
  host.prefSetString = PrefSetString;
  host.mapIsCreated = [] { return false; };
  host.setNextMap = [](uint32_t) {};
  host.missionWord = UiMissionWord;
  host.isMissionMapFile = [](uint32_t) { return false; };
  host.guildRedirectWord = [] { return 0u; };
  host.guildClear = [] {};
  host.guildClearMembership = [] {};
  host.accountMapConnected = [] {};
  host.resetClient = [](MissionCliResetStep) {};
  host.timerAdd = [](uint32_t) { return 0u; };
  host.timerRemove = [](uint32_t) {};
  host.log = [](uint32_t severity, const char *text) { LogMsgA((int32_t)severity, "%s", text); };
  host.dnRequestFiles = DnRequestFiles;
  host.dnAddCompletion = [](void (*proc)(), uint32_t list) { DnCallWhenDone(proc, list != 0); };
  host.dnRemoveCompletion = DnRemoveCallback;
  host.dnCancelAll = DnCancelAll;
  host.dnIsLowPriorityHeld = [] { return false; };
  host.compositeBaseFiles = [](TArray<uint32_t> *) {};
  host.compositeFiles = [](uint32_t, TArray<uint32_t> *) {};
  host.skillWord = [](uint32_t, uint32_t) { return 0u; };
  host.mapPathMismatch = [] { return false; };
  host.agentSetPathMismatch = [] {};
  host.mapFadeEnvironment = [](uint32_t, uint32_t, float) {};
  host.musicSelect = [](uint32_t) {};
  host.mapFireworks = [](const char16_t *const *, uint32_t) {};
  host.itemEnableFileRequests = [] {};
  return host;
}

const MissionCliHost HOST = MakeHost();

}  // namespace

void UiStartMissionClient() {
  MissionCliSetHost(&HOST);
  UiSetMissionClientReady(true);
}
