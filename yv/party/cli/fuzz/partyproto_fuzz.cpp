// Fuzzing entry of the party messages and the mission client's team, score
// and tournament messages: any bytes are what a game server sends on the
// game connection, decoded by the game channel into the handlers. The
// stream is cut at each byte 0xfe; before each piece the player makes the
// party request the next byte names. Nothing may assert or read outside
// its record, and nothing grows past its cap.
#include <cstddef>
#include <cstdint>

#include "yv/mission/cli/fuzz/mcfuzzhost.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/net/cli/fuzz/gcrecvfuzz.h"
#include "yv/net/cli/gcconn.h"
#include "yv/party/cli/partycli.h"

namespace {

MissionCliHost s_host;

using gcrecvfuzz::Check;

const PartyCliServices SERVICES = {
    [](const MsgFieldValue *fields, uint32_t count) {
      Check(count >= 1 && fields[0] >= PARTY_SEND_FIRST && fields[0] <= PARTY_SEND_LAST);
    },
    [](uint32_t, const void *) {},
    [](uint32_t, const char16_t *) {},
    [](uint32_t playerId) { return playerId; },
    [](uint32_t) {},
    [] {},
    [](uint32_t, const char *) {},
};

void Request(uint8_t which) {
  const uint32_t arg = which >> 4;
  switch (which % 16) {
    case 0: PartyCliQueueBegin(); break;
    case 1: PartyCliQueueCancel(); break;
    case 2: PartyCliEnterMissionById(arg ? arg : 877, 1, 0); break;
    case 3: PartyCliJoinBattleByTournament(arg); break;
    case 4: PartyCliJoinBattle(arg, u"text"); break;
    case 5: PartyCliSetPlayerMark(arg, which); break;
    case 6: PartyCliSetPlayerMark(arg, 0); break;
    case 7: PartyCliAddMinion(arg, which); break;
    case 8: PartyCliRemoveMinion(arg, which); break;
    case 9: PartyCliSetSearchEntry(1, u"comment", arg); break;
    case 10: PartyCliCancelEntry(); break;
    case 11: PartyCliObserveRequest(); break;
    case 12: MissionCliRequestTournamentParties(arg, 1); break;
    case 13: MissionCliGetScoreTimer(arg); break;
    case 14: PartyCliLeave(); break;
    default: MissionCliTournamentRefresh(); break;
  }
}

// The reads that walk what the messages left.
void ReadAll() {
  for (uint32_t party = 0; party < 16; ++party) {
    for (uint32_t i = 0; const PartyCliMember *m = PartyCliGetMember(party, i); ++i)
      Check(m->position == i &&
            (m->kind == PARTY_MEMBER_PLAYER || PartyCliFindMemberByAgent(party, m->id)));
    Check(PartyCliGetPlayerCount(party) <= PARTY_ENTRIES_MAX);
    Check(PartyCliGetHeroCount(party) <= PARTY_ENTRIES_MAX);
    Check(PartyCliGetHenchmanCount(party) <= PARTY_ENTRIES_MAX);
  }
  for (uint32_t n = 0; PartyCliGetMarkedPlayer(n); ++n)
    Check(n < PARTY_ENTRIES_MAX);
  uint32_t position = 0;
  while (PartyCliFindPartyBattle(&position)) {
  }
  Check(MissionCliGetTournamentCount() <= MISSION_TOURNAMENT_ID_LIMIT);
  Check(MissionCliGetTeamCount() <= MISSION_TEAMS_MAX);
  uint32_t cursor = 0;
  while (const MissionCliTournament *m = MissionCliNextTournament(&cursor))
    Check(m->groups.Count() <= MISSION_TOURNAMENT_GROUP_LIMIT &&
          MissionCliGetTournamentPartyCount(m->id, 0) <= MISSION_TOURNAMENT_LISTING_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The party tables and the mission client's team, score and tournament
  // messages alone: the game channel's other clients are not the target.
  static int s_owner;
  PartyCliRegisterMessages(&s_owner);
  MissionCliRegisterGameMessages(&s_owner);
  gcrecvfuzz::Start(GC_PROTOCOL_GAME, &s_owner);
  PartyCliSetServices(&SERVICES);
  MissionFuzzOpenArchive();
  s_host = MissionFuzzHost();
  MissionCliSetHost(&s_host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GcUiContext ui;
  g_missionFuzzScene = 0;  // no map connection: nothing loads or downloads
  gcrecvfuzz::Feed(data, size, Request, [] {
    ReadAll();
    TimeContextAdvance(700);
  });
  ReadAll();
  PartyCliClear();
  Check(PartyCliGetPlayerPartyId() == 0 && !PartyCliIsMembershipLocked());
  return 0;
}
