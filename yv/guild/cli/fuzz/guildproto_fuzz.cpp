// Fuzzing entry of the guild messages: any bytes are what a game server
// sends on the game connection, decoded by the game channel into the
// handlers. The stream is cut at each byte 0xfe; before each piece the
// player makes the guild request (or the mission client the clear) that
// the next byte names. Nothing may assert or read outside its record,
// nothing grows past its cap, and the counts stay those of the records.
#include <cstddef>
#include <cstdint>

#include "yv/guild/cli/guildcli.h"
#include "yv/net/cli/fuzz/gcrecvfuzz.h"
#include "yv/net/cli/gcconn.h"

namespace {

using gcrecvfuzz::Check;

const GuildCliServices SERVICES = {
    [](const MsgFieldValue *fields, uint32_t count) {
      Check(count >= 2 && fields[0] >= GUILD_SEND_FIRST && fields[0] <= GUILD_SEND_LAST);
    },
    [](uint32_t, const void *) {},
    [](uint32_t, const char16_t *) {},
    [] { return (const char16_t *)u"Player"; },
    [](uint32_t, const char *) {},
};

void Request(uint8_t which) {
  const uint32_t arg = which >> 4;
  switch (which % 16) {
    case 0: GuildCliInviteGuild(which, u"Wolves"); break;
    case 1: GuildCliInviteMember(which, u"Ann"); break;
    case 2: GuildCliAcceptInvitation(which, arg); break;
    case 3: GuildCliDeclineInvitation(which, arg); break;
    case 4: GuildCliOfficerNameRequest1(which, u"Bob"); break;
    case 5: GuildCliLeaderValueRequest(which, arg); break;
    case 6: GuildCliLeaveAlliance(which); break;
    case 7: GuildCliSetMotd(which, u"text"); break;
    case 8: GuildCliNamedRequestKind2(which, u"Cid"); break;
    case 9: GuildCliLeaderNameRequest1(which, u"Dee"); break;
    case 10: GuildCliResetGuilds(); break;
    case 11: GuildCliClearMembership(); break;
    case 12: GuildCliLeaveGuild(which); break;
    case 13: if (arg == 15) GuildCliClear(); break;
    default: break;
  }
}

// The reads that walk what the messages left, against the counts.
void ReadAll() {
  GuildCliContext *c = GuildCliGetContext();
  uint32_t members = 0, ranks[GUILD_RANKS] = {};
  uint32_t position = 0;
  while (const GuildCliMember *m = GuildCliEnumMembers(&position)) {
    Check(m->rank < GUILD_RANKS && GuildCliGetMemberData(m->slot) == m);
    ++members;
    ++ranks[m->rank];
  }
  Check(members == c->memberCount && members <= GUILD_MEMBERS_MAX);
  for (uint32_t r = 0; r < GUILD_RANKS; ++r)
    Check(ranks[r] == c->rankCounts[r]);
  Check(GuildCliGetOfficerCount() == ranks[3] + ranks[4] + ranks[5]);
  uint32_t kinds[GUILD_INVITATION_KINDS] = {}, invitations = 0;
  position = 0;
  while (const GuildCliInvitation *inv = GuildCliEnumInvitations(&position)) {
    Check(inv->kind < GUILD_INVITATION_KINDS && GuildCliGetInvitation(inv->slot) == inv);
    ++kinds[inv->kind];
    ++invitations;
  }
  Check(invitations <= GUILD_INVITATIONS_MAX);
  for (uint32_t k = 0; k < GUILD_INVITATION_KINDS; ++k)
    Check(kinds[k] == GuildCliGetInvitationCount(k));
  Check(c->events.Count() <= GUILD_EVENTS_MAX);
  for (uint32_t i = 0; const GuildCliEvent *e = GuildCliGetEvent(i); ++i)
    Check(e->id == i);
  Check(c->missions.Count() <= GUILD_MISSIONS_MAX &&
        c->sideCounts[0] + c->sideCounts[1] == c->missions.Count());
  for (uint32_t i = 0; i < c->missions.Count(); ++i)
    GuildCliFindMissionOwner(c->missions[i].missionId);
  uint32_t entries = 0;
  for (const GuildCliAllianceEntry *e = GuildCliEnumAllianceGuilds(nullptr); e;
       e = GuildCliEnumAllianceGuilds(e)) {
    Check(++entries <= GUILD_ALLIANCE_MAX + 1);
    GuildCliGetAllianceMemberKind(e->guildId);
  }
  for (uint32_t id = 0; id < c->guilds.Count(); ++id)
    Check(!c->guilds[id] || c->guilds[id]->guildId == id);
  uint32_t faction, points;
  GuildCliGetAllianceFaction(&faction, &points);
  GuildCliGetGuildHallMissionId();
  GuildCliIsAllianceLeader();
  Check(GuildCliGetPlayerRank() < GUILD_RANKS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The guild tables alone: the game channel's other clients are not the
  // target.
  static int s_owner;
  GuildCliRegisterMessages(&s_owner);
  gcrecvfuzz::Start(GC_PROTOCOL_GAME, &s_owner);
  GuildCliSetServices(&SERVICES);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GcUiContext ui;
  gcrecvfuzz::Feed(data, size, Request, [] {
    ReadAll();
    TimeContextAdvance(700);
  });
  ReadAll();
  GuildCliClear();
  Check(GuildCliGetPlayerGuildId() == 0 && !GuildCliEnumAllianceGuilds(nullptr));
  return 0;
}
