#include "yv/ui/uistate.h"
#include "yv/ui/uistate_internal.h"

#include "base/os/install/ininstall.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frplace.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/comm/commcli.h"
#include "yv/download/download.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uishot.h"

namespace {

// What exists in this build is called; the rest does nothing and answers
// "none".
UiShellServices DefaultShellServices() {
  UiShellServices s = {};
  s.dnUpdate = [] { DnPoll(); };
  s.dnSetMode = DnSetMode;
  s.dnRequestPregameFiles = [] {};
  s.dnCancelAll = DnCancelAll;
  s.dnStatEnable = [](bool) {};
  s.setSendQueueFlushInterval = GcSetMsgFlushMs;
  s.sndUpdate = SndUpdate;

  s.gcLogout = GcLogout;
  s.gcGetAccountTerritory = GcGetAccountTerritory;
  s.gcGetLoginReplyWord = [] { return 0u; };
  s.territoryIsReachable = [](uint32_t, int32_t) { return true; };
  s.installSetTerritory = [](int32_t) {};
  s.loginAccount = [] { return (const char16_t *)u""; };
  s.loginPassword = [] { return (const char16_t *)u""; };
  s.loginCharacter = [] { return (const char16_t *)u""; };
  s.loginWipePassword = [] {};
  s.errSetAccountName = [](const char16_t *) {};
  s.optionResetMap = [] { return false; };

  s.mcRegisterEvents = MissionCliRegisterEvents;
  s.mcSetAccountText = MissionCliSetAccountText;
  s.mcGetAccountText = MissionCliGetAccountText;
  s.mcSetCharacter = [](const uint8_t guid[16], const char16_t *name) {
    MissionCliSetCharacterGuid(guid);
    MissionCliSetCharacterName(name);
  };
  s.mcGetCharacterGuid = MissionCliGetCharacterGuid;
  s.mcLeaveGame = MissionCliLeaveGame;
  s.mcCheckDisconnect = MissionCliCheckDisconnect;
  s.mcIsPlayerConnected = MissionCliIsPlayerConnected;
  s.mcIsObserver = MissionCliIsObserver;
  s.mcIsGameMaster = MissionCliIsGameMaster;
  s.mcIsMaplessEntry = MissionCliIsMaplessEntry;
  s.mcIsConnectPending = MissionCliIsConnectPending;
  s.mcRequestEnterGame = MissionCliRequestEnterGame;
  s.mcRequestJoinGame = MissionCliRequestJoinGame;
  s.mcRequestRedirect = MissionCliRequestRedirect;
  s.mcGetGameType = MissionCliGetGameType;
  s.mcDisconnectPending = MissionCliDisconnectPending;
  s.mcRetryConnect = MissionCliRetryConnect;
  s.mcReconnectFileMatches = MissionCliReconnectFileMatches;
  s.mcReconnectFromFile = MissionCliReconnectFromFile;
  s.mcDeleteReconnectFile = MissionCliDeleteReconnectFile;
  s.mcGetLocalMissionId = MissionCliGetLocalMissionId;
  s.mcGetMap = MissionCliGetMap;
  s.mcGetDistrictLanguage = MissionCliGetDistrictLanguage;
  s.mcGetCurrentTerritory = [] { return (int32_t)GcGetTerritory(); };
  s.mapGetType = [](uint32_t) { return 0u; };

  s.partyTravelByKey = [](const uint8_t *, uint32_t) {};
  s.partyTravelToMap = [](uint32_t, int32_t, uint32_t, int32_t, uint32_t) {};
  s.partyTravelSimple = [](uint32_t) {};

  s.summaryDecode = [](uint32_t, const uint8_t *, uint32_t) { return false; };
  s.summaryLastMap = [] { return (uint32_t)MISSIONS; };
  s.summaryInstanceKey = [](uint8_t key[16]) {
    for (uint32_t i = 0; i < 16; ++i)
      key[i] = 0;
  };
  s.sendCharacterSummary = [](uint32_t, uint32_t, uint32_t) {};
  s.getPreferredDistrict = [](uint32_t, int32_t *territory, int32_t *language) {
    *territory = -3;
    *language = -1;
  };

  s.mapIsCreated = [] { return false; };
  s.mapLoad = [](const char16_t *) { return false; };
  s.mapEnter = [](uint32_t, uint32_t, float, float, float) {};
  s.mapLeave = [] {};
  s.sndStopAll = SndStopAll;

  s.friendListInit = [] {};
  s.friendListShutdown = [] {};
  s.friendSetMyStatus = [](uint32_t) {};
  s.chatClear = [] {};
  s.chatStart = [] {};
  s.chatLogEnable = [](bool) {};
  s.chatLogAdd = [](const char16_t *, uint32_t) {};
  s.chatEditRefreshNames = [] {};
  s.commCliShutdown = CommCliShutdown;
  s.commDisplayCodedText = [](const char16_t *coded, uint32_t channel) {
    CommCliDisplayCodedText(channel, coded);
  };
  s.playerDisplayName = [](uint32_t) { return (const char16_t *)u""; };
  s.skillIconCache = [](int32_t, uint32_t) {};
  s.skillIconPrefetch = [](uint32_t, const uint32_t *) {};
  s.frameModelReleaseAll = [] {};
  s.districtCountsExpire = [] {};
  s.uiContextSetAccount = [](const uint8_t *) {};
  s.accountPrefsLoad = [] { PrefResetLocations(); };
  s.guildClear = GuildCliClear;
  s.languageCheck = [](uint32_t *, uint32_t *) { return true; };
  s.languageBeginTemporary = [] {};
  s.languageEndTemporary = [] {};
  // A text of the game's own, with the coded text of another as its
  // argument when one is given.
  s.errorBox = [](uint32_t parent, int32_t childCode, uint32_t textId, uint32_t argTextId) {
    TextWordArray argument;
    const char16_t *coded =
        argTextId ? TextEncodeIdArgs(textId, TEXT_PARAM_CODED_FIRST,
                                     TextEncodeIdInto(&argument, argTextId), 0)
                  : TextEncodeId(textId);
    UiErrorBoxCreate(parent, childCode, coded, false, false);
  };
  // The game frame's error record: word 0 the code, word 3 the flag word,
  // words 14 to 19 the server's address as it came off the wire.
  s.errorBoxForError = [](uint32_t parent, int32_t childCode, uint32_t kind,
                          const uint32_t *record, uint32_t words) {
    UiErrorReply reply = {};
    reply.code = words ? record[0] : 0;
    reply.flagWord = words > 3 ? record[3] : 0;
    for (uint32_t i = 0; words >= 20 && i < 6; ++i)
      BytePutLe32(reply.address + 4 * i, record[14 + i]);
    UiErrorBoxCreateForError(parent, childCode, kind, reply);
  };

  s.prefGetFlag = PrefGetFlag;
  s.prefSetFlag = PrefSetFlag;
  s.prefGetValue = PrefGetValue;
  s.prefSetValue = PrefSetValue;
  s.prefGetUiScale = [] { return (int32_t)PrefGetEnum(6); };
  s.accountFlag = [](uint32_t) { return 0u; };

  s.deviceGetMode = [] { return 3u; };
  s.deviceGetMetric = [](uint32_t, uint32_t) { return 0u; };
  s.deviceSetMetric = [](uint32_t, uint32_t, uint32_t) {};
  s.deviceSetMode = [](uint32_t) {};
  s.deviceSetDebugMode = [](bool) {};
  s.windowMinimize = [] {};
  s.uiScaleGet = FrameGetScaleLevel;
  s.uiScaleSet = FrameSetScaleLevel;

  s.rootStartUp = [] {};
  s.eventQuit = EventQuit;
  s.frameShowUi = [](bool) {};
  s.agentsShow = [](bool show) { show ? AvShowAll() : AvHideAll(); };
  s.screenshotPrepare = UiScreenshotPrepare;
  s.screenshotTake = UiScreenshotTake;
  s.userDataPath = InstallGetUserDataPath;
  s.netGraphOpen = [](bool, bool) {};
  s.netGraphFeed = [] {};
  s.netGraphClose = [] {};
  s.netGraphTimer = [](bool) {};
  s.keyName = [](uint32_t) { return (const char16_t *)nullptr; };
  s.timeMinutes = TimeGetMinutes;
  s.playTime = [](uint32_t **, uint32_t *) { return false; };
  UiShellBindText(&s);
  UiShellBindUrl(&s);
  UiShellBindUi(&s);
  return s;
}

UiShellServices s_shell = DefaultShellServices();

}  // namespace

UiShellServices *UiShellServicesEdit() {
  return &s_shell;
}

const UiShellServices &UiShell() {
  return s_shell;
}

void UiShellResetServices() {
  s_shell = DefaultShellServices();
}
