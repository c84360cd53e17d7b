// The mission client's host as the game UI starts it: the game connection,
// the login client, the preferences, the downloader, the map, the composite
// data, the skill table, the event timers, the agent views' music, the
// map's environment fades and fireworks, the guild client's word and
// clears, the resets of the item, comm, party, guild and trade clients, and
// the UI's broadcast.
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "yv/agentview/avsound.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/comm/commcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/constskill.h"
#include "yv/download/download.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"

namespace {

// The mission client keeps one repeating timer at a time: the event
// context's timers are one-shot, so the handler arms the next one first.
constexpr uint32_t RECONNECT_TIMER_ID = 1;
float s_reconnectSeconds;

void ReconnectTimer(const EventRecord *, const void *) {
  EventTimerAdd(s_reconnectSeconds, ReconnectTimer, RECONNECT_TIMER_ID);
  MissionCliReconnectTick();
}

uint32_t TimerAdd(uint32_t ms) {
  s_reconnectSeconds = (float)ms / 1000.0f;
  EventTimerAdd(s_reconnectSeconds, ReconnectTimer, RECONNECT_TIMER_ID);
  return RECONNECT_TIMER_ID;
}

void TimerRemove(uint32_t id) {
  if (id == RECONNECT_TIMER_ID)
    EventTimerRemove(ReconnectTimer, RECONNECT_TIMER_ID);
}

// Words 35 and 36 of a skill record are its two icon files; the mission
// client asks for no other word.
uint32_t SkillWord(uint32_t skill, uint32_t word) {
  const ConstSkill *record = skill < SKILLS ? ConstSkillGet(skill) : nullptr;
  if (!record || word < MISSION_SKILL_WORD_EFFECT || word > MISSION_SKILL_WORD_EFFECT2)
    return 0;
  return record->icons[word - MISSION_SKILL_WORD_EFFECT];
}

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
  host.mapIsCreated = MapIsCreated;
  host.setNextMap = [](uint32_t) {};
  host.missionWord = UiMissionWord;
  host.isMissionMapFile = [](uint32_t) { return false; };
  host.guildRedirectWord = GuildCliGetRedirectWord;
  host.guildClear = GuildCliClear;
  host.guildClearMembership = GuildCliClearMembership;
  host.accountMapConnected = [] {};
  host.resetClient = [](MissionCliResetStep step) {
    switch (step) {
    case MISSION_RESET_ITEM:
      ItemCliReset();
      break;
    case MISSION_RESET_CINEMATIC:
      CinematicCliReset();
      break;
    case MISSION_RESET_COMM:
      CommCliReset();
      break;
    case MISSION_RESET_PARTY:
      PartyCliClear();
      break;
    case MISSION_RESET_GUILDS:
      GuildCliResetGuilds();
      break;
    case MISSION_RESET_TRADE:
      TradeCliReset();
      break;
    default:
      break;
    }
  };
  host.timerAdd = TimerAdd;
  host.timerRemove = TimerRemove;
  host.log = [](uint32_t severity, const char *text) { LogMsgA((int32_t)severity, "%s", text); };
  host.dnRequestFiles = DnRequestFiles;
  host.dnAddCompletion = [](void (*proc)(), uint32_t list) { DnCallWhenDone(proc, list != 0); };
  host.dnRemoveCompletion = DnRemoveCallback;
  host.dnCancelAll = DnCancelAll;
  host.dnIsLowPriorityHeld = [] { return false; };
  host.compositeBaseFiles = [](TArray<uint32_t> *) {};
  host.compositeFiles = [](uint32_t id, TArray<uint32_t> *files) { CompositeGetFiles(1, &id, files); };
  host.skillWord = SkillWord;
  host.mapPathMismatch = [] { return false; };
  host.agentSetPathMismatch = [] {};
  host.mapFadeEnvironment = MapFadeEnvironment;
  host.musicSelect = AvMusicPlayTrack;
  host.mapFireworks = [](const char16_t *const *paths, uint32_t value) {
    if (value == 2)
      MapStopFireworks();
    else
      MapStartFireworks(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5], value);
  };
  host.itemEnableFileRequests = ItemCliEnableFileRequests;
  return host;
}

const MissionCliHost HOST = MakeHost();

}  // namespace

void UiStartMissionClient() {
  MissionCliSetHost(&HOST);
  UiSetMissionClientReady(true);
}
