/*
 * Keeps the one table of function pointers through which the game's shell calls other layers, and
 * builds its default contents. Entries point straight at a layer's function, at a small adapter,
 * or at a lambda that does nothing and gives a neutral answer. UiShell reads the table,
 * UiShellServicesEdit gives write access to replace entries, and UiShellResetServices builds the
 * defaults anew. The code behind several entries is here too: guarded calls on the default
 * graphics device, the cursor and message box art, and the network graphs, whose handles and timer
 * state are shared by the open, feed, close and timer functions.
 */
#include "yv/ui/uistate.h"
#include "yv/ui/uistate_internal.h"

#include "base/os/install/ininstall.h"
#include "base/os/oswindow.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/event/event.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "net/msg/msgperf.h"
#include "yv/agentview/avapi.h"
#include "yv/comm/commcli.h"
#include "yv/const/programmer/programmer.h"
#include "yv/download/download.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/param/param.h"
#include "yv/pref/prapi.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiroot.h"
#include "yv/ui/uishot.h"

namespace {

// ---- The graphics device ----------------------------------------------------

// The default device's mode, GR_MODE_NONE before there is one.
uint32_t DeviceGetMode() {
  // A null handle stands for the default device, here and in the calls below.
  return GrDeviceGetMode(nullptr);
}

// A metric of a mode of the default device; 0 without a device, for a mode
// that is not one (GR_MODE_NONE) and for a metric beyond the table.
uint32_t DeviceGetMetric(uint32_t mode, uint32_t metric) {
  if (!GrDeviceExists() || mode >= GR_MODES || metric >= GR_METRICS)
    return 0;
  return GrDeviceGetModeMetric(nullptr, mode, metric);
}

// Makes the same checks as the read, but a write that fails them is dropped silently; a caller
// that must know has to read the metric back.
void DeviceSetMetric(uint32_t mode, uint32_t metric, uint32_t value) {
  if (GrDeviceExists() && mode < GR_MODES && metric < GR_METRICS)
    GrDeviceSetModeMetric(nullptr, mode, metric, value);
}

// GR_MODE_NONE is filtered out as well, so this cannot be used to leave a mode.
void DeviceSetMode(uint32_t mode) {
  if (GrDeviceExists() && mode < GR_MODES)
    GrDeviceSetMode(nullptr, mode);
}

// The debug-graph switch is the device's debug mode 1, or none.
void DeviceSetDebugMode(bool on) {
  if (GrDeviceExists())
    GrDeviceSetDebugMode(nullptr, on ? 1 : 0);
}

// The window is asked of the device, so without a device there is nothing to minimize.
void WindowMinimize() {
  if (GrDeviceExists())
    OsWindowMinimize((WinWindow)(uintptr_t)GrDeviceGetWindow(nullptr));
}

// ---- The network graphs -----------------------------------------------------

HGrPerfGraph s_trafficGraph;
// A null handle means the graph is not open; opening and feeding both go by that.
HGrPerfGraph s_pingGraph;
HGrPerfGraph s_cpuGraph;
// The feed after opening runs at once, every later one a second apart.
bool s_graphFedOnce;
const float GRAPH_FEED_SECONDS = 1.0f;

// `names` and `colors` must hold at least `lines` entries each. The vertical range runs from 0 to
// `maximum`.
HGrPerfGraph MakeGraph(const char16_t *title, uint32_t lines, const char16_t *const *names,
                       const uint32_t *colors, float maximum) {
  const float range[2] = {0.0f, maximum};
  return GrPerfGraphCreate(title, lines, names, colors, range, 0, nullptr);
}

// Opens what is missing and keeps what is already there. The traffic graph comes with every call,
// the other two on request; a false argument does not close an open graph. Opening with (false,
// false) and then (true, false) leaves traffic and ping.
void NetGraphOpen(bool ping, bool cpu) {
  static const char16_t *const TRAFFIC[] = {u"Bytes in", u"Bytes out"};
  static const uint32_t TRAFFIC_COLORS[] = {0xffcdcd00, 0xff00cdcd};
  static const char16_t *const PING[] = {u"Current", u"Average"};
  static const uint32_t PING_COLORS[] = {0xff00cdcd, 0xffffff00};
  static const char16_t *const CPU[] = {u"Last CPU"};
  static const uint32_t CPU_COLORS[] = {0xffcdcd00};
  if (!s_trafficGraph)
    s_trafficGraph = MakeGraph(u"Network Traffic", 2, TRAFFIC, TRAFFIC_COLORS, 2000.0f);
  if (ping && !s_pingGraph)
    s_pingGraph = MakeGraph(u"Ping (ms)", 2, PING, PING_COLORS, 1000.0f);
  if (cpu && !s_cpuGraph)
    s_cpuGraph = MakeGraph(u"Srv Context Cpu", 1, CPU, CPU_COLORS, 100.0f);
  // Reset even when no graph was new, so the next timer start feeds without the one-second wait.
  s_graphFedOnce = false;
}

// Adds one sample to each open graph. The values must stand in the order of the line names given
// at opening: bytes in before bytes out, current ping before average.
void NetGraphFeed() {
  if (s_trafficGraph) {
    const float bytes[2] = {(float)MsgPerfGetRate(0), (float)MsgPerfGetRate(1)};
    GrPerfGraphAddSample(s_trafficGraph, bytes);
  }
  if (s_pingGraph) {
    // Preset to 0 so that defined values are plotted whatever GcGetPing writes.
    uint32_t newest = 0, mean = 0;
    GcGetPing(&newest, &mean);
    const float ping[2] = {(float)newest, (float)mean};
    GrPerfGraphAddSample(s_pingGraph, ping);
  }
  if (s_cpuGraph) {
    // A fraction is scaled to the graph's range of 0 to 100: 0.25 is drawn as 25.
    const float cpu = GcGetServerFloat() * 100.0f;
    GrPerfGraphAddSample(s_cpuGraph, &cpu);
  }
}

// Goes through pointers to the handles so that the globals themselves become null; otherwise a
// later feed would use a closed graph and a later open would skip it. The timer is not stopped
// here, which takes NetGraphTimer(false).
void NetGraphClose() {
  for (HGrPerfGraph *graph : {&s_trafficGraph, &s_pingGraph, &s_cpuGraph}) {
    // The handle may be null here, since the ping and CPU graphs are optional.
    HandleCloseSafe(*graph);
    *graph = nullptr;
  }
}

// Neither feeds nor starts the timer again by itself; both are left to the root frame's tick,
// which can reach them through the service table.
void NetGraphTick(const EventRecord *, const void *) {
  UiRootGraphTick();
}

// Removes the pending timer first, so repeated starts do not pile up. After an opening, the first
// start waits 0 seconds and later ones 1 second; a call with false just cancels.
void NetGraphTimer(bool start) {
  EventTimerRemove(NetGraphTick, 0);
  if (!start)
    return;
  EventTimerAdd(s_graphFedOnce ? GRAPH_FEED_SECONDS : 0.0f, NetGraphTick, 0);
  s_graphFedOnce = true;
}

// ---- The root's art ------------------------------------------------------------

// The message box's three pictures and the six mouse cursors of the game.
void RootStartUp() {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(144535, path);
  // The 256x64 sheet has room for four 64x64 cells, of which three are asked for. If the list
  // cannot be made, the message box art is skipped and the cursors are still set.
  if (HFrameImageList images =
          FrameImageListCreateFromArt(0, 7, 0, Coord2u(64, 64), Coord2u(256, 64), path, 3)) {
    DlgMsgSetImageList(images);
    HandleClose(images);
  }
  // The position in the table is the cursor number passed on below, so rows must not be reordered.
  // If FRAME_CURSORS grew without new rows, the added entries would be zero, with file id 0.
  static const struct {
    uint32_t fileId;
    int32_t hotspot[2];
  } CURSORS[FRAME_CURSORS] = {{8957, {0, 0}},       {134682, {8, 0}},   {134688, {16, 16}},
                              {134690, {16, 16}}, {134692, {16, 16}}, {134694, {16, 16}}};
  for (uint32_t cursor = 0; cursor < FRAME_CURSORS; ++cursor) {
    FileIdToPath(CURSORS[cursor].fileId, path);
    FrameSetSysCursorArt(cursor, path, CURSORS[cursor].hotspot);
  }
}

// What exists in this build is called; the rest does nothing and answers
// "none".
UiShellServices DefaultShellServices() {
  // Zeroed first, so an entry that neither the lines below nor the three binders at the end fill
  // in is a null pointer.
  UiShellServices s = {};
  s.dnUpdate = [] { DnPoll(); };
  s.dnSetMode = DnSetMode;
  s.dnRequestPregameFiles = DnRequestManifests;
  s.dnCancelAll = DnCancelAll;
  s.dnStatEnable = [](bool) {};
  s.setSendQueueFlushInterval = GcSetMsgFlushMs;
  s.sndUpdate = SndUpdate;

  s.gcLogout = GcLogout;
  s.gcLeaveGame = GcLeaveGame;
  s.gcGetAccountTerritory = GcGetAccountTerritory;
  s.gcGetLoginReplyWord = [] { return 0u; };
  s.territoryIsReachable = [](uint32_t, int32_t) { return true; };
  s.installSetTerritory = [](int32_t) {};
  s.loginAccount = [] { return (const char16_t *)u""; };
  s.loginPassword = [] { return (const char16_t *)u""; };
  s.loginCharacter = [] { return (const char16_t *)u""; };
  s.loginWipePassword = [] {};
  s.errSetAccountName = [](const char16_t *) {};
  s.optionResetMap = [] { return ParamGetFlag(PARAM_FLAG_RESETMAP) != 0; };

  s.mcRegisterEvents = MissionCliRegisterEvents;
  s.mcSetAccountText = MissionCliSetAccountText;
  s.mcGetAccountText = MissionCliGetAccountText;
  // One entry covers two calls, so the character's id and name are set together.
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
  // Writes all 16 bytes although there is no key, so the caller's buffer is not left
  // uninitialised.
  s.summaryInstanceKey = [](uint8_t key[16]) {
    for (uint32_t i = 0; i < 16; ++i)
      key[i] = 0;
  };
  s.sendCharacterSummary = [](uint32_t, uint32_t, uint32_t) {};
  // Both outputs are written, so a caller may read them without presetting them.
  s.getPreferredDistrict = [](uint32_t, int32_t *territory, int32_t *language) {
    *territory = -3;
    *language = -1;
  };

  // Taken together, these answers mean that no map exists and that loading one fails.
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
  // The two functions take text and channel in opposite order, so this entry cannot point at
  // CommCliDisplayCodedText directly.
  s.commDisplayCodedText = [](const char16_t *coded, uint32_t channel) {
    CommCliDisplayCodedText(channel, coded);
  };
  s.playerDisplayName = [](uint32_t) { return (const char16_t *)u""; };
  s.skillIconCache = [](int32_t, uint32_t) {};
  s.skillIconPrefetch = [](uint32_t, const uint32_t *) {};
  s.frameModelReleaseAll = FrameModelReleaseAll;
  s.districtCountsExpire = [] {};
  s.uiContextSetAccount = [](const uint8_t *) {};
  // The account passed to uiContextSetAccount plays no part here; loading its preferences comes
  // down to resetting the locations.
  s.accountPrefsLoad = [] { PrefResetLocations(); };
  s.guildClear = GuildCliClear;
  s.languageCheck = [](uint32_t *, uint32_t *) { return true; };
  s.languageBeginTemporary = [] {};
  s.languageEndTemporary = [] {};
  // A text of the game's own, with the coded text of another as its
  // argument when one is given.
  s.errorBox = [](uint32_t parent, int32_t childCode, uint32_t textId, uint32_t argTextId) {
    // Lives until the lambda ends, so the encoded argument outlasts both the encoding and the
    // creation of the box. With an argTextId of 0 it stays unused.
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
    // Starts zeroed, and each field is read just when the record is long enough, so a short or
    // empty record gives zeros and no read past its end.
    UiErrorReply reply = {};
    reply.code = words ? record[0] : 0;
    reply.flagWord = words > 3 ? record[3] : 0;
    // The address is copied whole or not at all: the last word read is 14 + 5 = 19, so 20 words
    // are needed and 19 give none. Little-endian writes put the 6 * 4 = 24 bytes in the same order
    // on any machine.
    for (uint32_t i = 0; words >= 20 && i < 6; ++i)
      BytePutLe32(reply.address + 4 * i, record[14 + i]);
    UiErrorBoxCreateForError(parent, childCode, kind, reply);
  };

  // The account flag entry further down looks up prefGetFlag through UiShell on each call, so
  // replacing this one changes both.
  s.prefGetFlag = PrefGetFlag;
  s.prefSetFlag = PrefSetFlag;
  s.prefGetValue = PrefGetValue;
  s.prefSetValue = PrefSetValue;
  s.prefGetUiScale = [] { return (int32_t)PrefGetEnum(6); };
  // The account's flags are flag preferences kept with the account.
  s.accountFlag = [](uint32_t pref) { return UiShell().prefGetFlag(pref); };

  // These go through the guarded functions above, so the shell may call them before a device
  // exists.
  s.deviceGetMode = DeviceGetMode;
  s.deviceGetMetric = DeviceGetMetric;
  s.deviceSetMetric = DeviceSetMetric;
  s.deviceSetMode = DeviceSetMode;
  s.deviceSetDebugMode = DeviceSetDebugMode;
  s.windowMinimize = WindowMinimize;
  s.uiScaleGet = FrameGetScaleLevel;
  s.uiScaleSet = FrameSetScaleLevel;

  s.rootStartUp = RootStartUp;
  s.eventQuit = EventQuit;
  s.frameShowUi = FrameShowUi;
  s.agentsShow = [](bool show) { show ? AvShowAll() : AvHideAll(); };
  s.screenshotPrepare = UiScreenshotPrepare;
  s.screenshotTake = UiScreenshotTake;
  s.userDataPath = InstallGetUserDataPath;
  s.netGraphOpen = NetGraphOpen;
  s.netGraphFeed = NetGraphFeed;
  s.netGraphClose = NetGraphClose;
  s.netGraphTimer = NetGraphTimer;
  s.keyName = ConstKeyGetName;
  s.timeMinutes = TimeGetMinutes;
  // Answers false and leaves both outputs untouched, so a caller has to check the result before
  // reading them.
  s.playTime = [](uint32_t **, uint32_t *) { return false; };
  // The binders run last and can therefore overwrite entries set above; a default placed after
  // them would undo their work.
  UiShellBindText(&s);
  UiShellBindUrl(&s);
  UiShellBindUi(&s);
  return s;
}

// Built during static initialisation, so the binders run before main and must not rely on globals
// of other source files that need a constructor.
UiShellServices s_shell = DefaultShellServices();

}  // namespace

// Changes made through this pointer hit the live table at once and last until
// UiShellResetServices.
UiShellServices *UiShellServicesEdit() {
  return &s_shell;
}

// The reference stays good across a reset, since the table is assigned in place. A function
// pointer copied out of it does not follow later changes.
const UiShellServices &UiShell() {
  return s_shell;
}

// Replaces every entry, so all bindings made since the start are lost, including the ones from
// UiBindShellServices.
void UiShellResetServices() {
  s_shell = DefaultShellServices();
}
