// Fuzzing entry of the party roster: the input picks the roster's style and
// the map, then a sequence of the party client's UI messages (players,
// heroes, henchmen, team agents, invitations, removals, clears) with ids
// from a small range so that duplicates and removals of what never came
// are common. The roster must never assert on them, and whether it tells
// its parent it is empty must always match its lists.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/rtl/prop.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frame.h"
#include "engine/frame/frrig_test.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

uint32_t s_mapKind;
int32_t s_nonEmpty;  // what the roster last told its parent; -1 before

int32_t HostProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec->notifyId == ROSTER_NOTIFY_COUNT)
      s_nonEmpty = rec->a != nullptr;
  }
  return FrameDefProc(hdr, param, extra);
}

void Check(bool ok) {
  if (!ok)
    abort();
}

bool ListHasItems(uint32_t roster, uint32_t code) {
  uint32_t list = FrameGetChild(roster, (int32_t)code);
  return list && !CtlFrameListIsEmpty(list);
}

UiRig *Rig() {
  static std::unique_ptr<UiRig> rig = [] {
    // The rig's event context holds the text module's context the roster's
    // headers encode with.
    static PropContext *props = nullptr;
    static UiStringTable texts;
    auto r = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
      FrameRigStartDecoding(rig);
      props = PropContextGet();
    }));
    PropContextSet(props);
    static PtUtilServices util = {};
    util.mapKind = [] { return s_mapKind; };
    util.log = [](const char *) {};
    util.isObserver = [] { return false; };
    util.playerId = [] { return 1u; };
    util.playerName = [](uint32_t) { return u"Player"; };
    util.teamName = [](uint32_t) { return u"Team"; };
    util.missionWord = [](uint32_t) { return 0u; };
    util.territory = [] { return 0u; };
    util.teamColor = [](uint32_t) { return 0u; };
    util.teamRank = [](uint32_t) { return 0u; };
    util.agentPlayerId = [](uint32_t agent) { return agent & 7; };
    util.agentClassFlags = [](uint32_t) { return 0u; };
    PtUtilSetServices(&util);
    static PtRosterServices roster = {};
    roster.isPet = [](uint32_t agent) { return (agent & 1) != 0; };
    roster.minionFlags = [](uint32_t agent) { return agent & 2 ? 0x100u : 0u; };
    PtRosterSetServices(&roster);
    static GmAgentStatusServices status = GmAgentStatusSetServices(nullptr);
    status.agentValid = [](uint32_t) { return false; };
    status.viewType = [](uint32_t) { return 0u; };
    status.charKnown = [](uint32_t) { return false; };
    status.mapKind = [] { return s_mapKind; };
    status.isObserving = [] { return false; };
    status.playerAgent = [](uint32_t) { return 0u; };
    status.controlledAgent = [] { return 0u; };
    status.partyId = [] { return 0u; };
    status.inParty = [](uint32_t, uint32_t) { return false; };
    status.playerReady = [](uint32_t, uint32_t) { return false; };
    status.manualTarget = [] { return 0u; };
    GmAgentStatusSetServices(&status);
    return r;
  }();
  return rig.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || !Rig()->Ok())
    return 0;
  s_mapKind = data[0] & 1;
  const uint32_t style = data[0] & 2 ? (uint32_t)ROSTER_STYLE_INCOMING_INVITES_ONLY : 0u;
  s_nonEmpty = -1;
  uint32_t host = FrameCreate(0, 0, 1, HostProc, nullptr, nullptr);
  uint32_t party = 0;
  uint32_t roster = FrameCreate(host, style | 0x300, 0, PtRosterProc, &party, nullptr);
  Check(roster != 0);
  // Records live as the party client keeps them: beyond the message.
  PartyCliPlayer players[8];
  PartyCliHenchman henchmen[8] = {};
  PartyCliHero heroes[8];
  uint32_t agents[8];
  for (uint32_t i = 0; i < 8; ++i) {
    players[i] = {1 + i % 4, 0, i & 1};
    henchmen[i].agentId = 40 + i % 4;
    heroes[i] = {200 + i % 6, 1 + i % 3, 10 + i, {0, 0}, 0};
    agents[i] = 300 + i % 5;
  }
  static const uint32_t MESSAGES[] = {
      UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED, UI_MSG_PARTY_HENCHMEN_CLEARED,
      UI_MSG_PARTY_HERO_ADDED,     UI_MSG_PARTY_HERO_REMOVED,     UI_MSG_PARTY_INVITE_RECEIVED,
      UI_MSG_PARTY_INVITE_SENT,    UI_MSG_PARTY_PLAYER_ADDED,     UI_MSG_PARTY_PLAYER_REMOVED,
      UI_MSG_PARTY_UNLINKED,       UI_MSG_PARTY_MINION_ADDED,     UI_MSG_PARTY_MINION_REMOVED,
      UI_MSG_PARTY_PLAYER_01_SET,  UI_MSG_PARTY_PLAYER_01_CLEARED, UI_MSG_PARTY_EXTRA_SIZE,
      UI_MSG_PARTY_MARK,           UI_MSG_PARTY_PLAYER_READY,     UI_MSG_PARTY_LOCK};
  constexpr uint32_t KINDS = sizeof(MESSAGES) / sizeof(MESSAGES[0]);
  for (size_t at = 1; at + 1 < size; at += 2) {
    const uint32_t msg = MESSAGES[data[at] % KINDS];
    const uint32_t pick = data[at + 1] & 7;
    // The party index is mostly the own one; now and then another party's.
    const MsgFieldValue index = data[at + 1] & 0x80 ? 3 : 0;
    MsgFieldValue rec[4] = {index, 0, 0, 0};
    switch (msg) {
      case UI_MSG_PARTY_HENCHMAN_ADDED:
        rec[1] = (MsgFieldValue)&henchmen[pick];
        break;
      case UI_MSG_PARTY_HERO_ADDED:
        rec[1] = (MsgFieldValue)&heroes[pick];
        break;
      case UI_MSG_PARTY_PLAYER_ADDED:
      case UI_MSG_PARTY_PLAYER_01_SET:
      case UI_MSG_PARTY_PLAYER_01_CLEARED:
      case UI_MSG_PARTY_PLAYER_READY:
        rec[1] = (MsgFieldValue)&players[pick];
        break;
      case UI_MSG_PARTY_MARK:
        // {caller, called agent, player whose call ended}
        rec[0] = pick % 5;
        rec[1] = data[at + 1] & 0x40 ? 300 + pick % 5 : 0;
        rec[2] = (data[at + 1] >> 3) % 5;
        break;
      case UI_MSG_PARTY_LOCK:
        rec[0] = pick & 1;
        break;
      case UI_MSG_PARTY_MINION_ADDED:
        rec[1] = (MsgFieldValue)&agents[pick];
        break;
      case UI_MSG_PARTY_HENCHMAN_REMOVED:
        rec[1] = 40 + pick % 5;
        break;
      case UI_MSG_PARTY_HERO_REMOVED:
        rec[1] = 200 + pick % 6;
        rec[3] = 1 + (data[at + 1] >> 3) % 3;
        break;
      case UI_MSG_PARTY_PLAYER_REMOVED:
        rec[1] = 1 + pick % 5;
        break;
      case UI_MSG_PARTY_MINION_REMOVED:
        rec[1] = 300 + pick % 6;
        break;
      case UI_MSG_PARTY_INVITE_RECEIVED:
      case UI_MSG_PARTY_INVITE_SENT:
        rec[0] = pick;  // 0 is a record without a party
        break;
      case UI_MSG_PARTY_UNLINKED:
        rec[0] = pick;
        rec[1] = (data[at + 1] >> 3) % 6;
        break;
      default:
        break;
    }
    FrameBroadcastMessage(msg, rec, nullptr);
    PartySelection selection = {};
    FrameSendMessage(roster, ROSTER_MSG_GET_SELECTION, nullptr, &selection);
    Check(selection.selected <= 1);
    bool counted = false;
    for (uint32_t list : {ROSTER_CHILD_PLAYERS, ROSTER_CHILD_HENCHMEN, ROSTER_CHILD_INVITES_IN,
                          ROSTER_CHILD_INVITES_OUT})
      counted |= ListHasItems(roster, list);
    // Never told means never filled.
    Check(s_nonEmpty == -1 ? !counted : (s_nonEmpty != 0) == counted);
  }
  FrameDestroy(host);
  return 0;
}
