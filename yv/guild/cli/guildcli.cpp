// The guild client's context: the guild table, the own guild, the alliance,
// the guild mission table, their reads and the clears.
#include "yv/guild/cli/guildcli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "yv/comm/commcli.h"
#include "yv/guild/cli/guildcli_internal.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcgamecmd.h"

namespace {

// Filled by position, so the order must match the members of GuildCliServices.
const GuildCliServices DEFAULT_SERVICES = {
    GcGameSendFields,
    [](uint32_t uiMessage, const void *payload) {
      FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
    },
    CommCliDisplayCodedText,
    MissionCliGetCharacterName,
    [](uint32_t severity, const char *text) { LogMsgA((int32_t)severity, "%s", text); },
};
// Never null, since GuildCliSetServices turns null into the defaults; the calls through it
// therefore need no test.
const GuildCliServices *s_services = &DEFAULT_SERVICES;

// GuildCliRegisterContext: the context of slot 15 comes and goes with each
// property context.
struct GuildCliRegisterContext {
  GuildCliRegisterContext() {
    PropSetCreateProc(PROP_SLOT_GUILD, GuildCliContextCreate);
    PropSetDestroyProc(PROP_SLOT_GUILD, GuildCliContextDestroy);
  }
} s_registerContext;

// Byte distance from a node to a link inside it, measured on a real object. The context's
// constructor gives these distances to its lists and indexes.
template <class T, class L>
uint32_t OffsetOf(const T &node, const L &link) {
  return (uint32_t)((const char *)&link - (const char *)&node);
}

// Copies raw GUID bytes from a message into a key that the indexes can look up.
GuildCliGuidKey KeyOf(const uint8_t *guid) {
  GuildCliGuidKey key;
  memcpy(key.m_guid, guid, GUILD_GUID_BYTES);
  return key;
}

// The record at a message's guild id, null when unknown.
GuildCliGuild *ById(GuildCliContext *c, uint32_t guildId) {
  // Id 0 is an ordinary index here. The public reads turn it into the own guild first, through
  // OwnOr.
  return guildId < c->guilds.Count() ? c->guilds[guildId] : nullptr;
}

// The own entry is in neither the list nor the index and is not counted, so it must not be
// unlinked. The entry is freed here: callers copy its id and kind beforehand.
void DeleteEntry(GuildCliContext *c, GuildCliAllianceEntry *e) {
  if (e == c->ownAlliance) {
    c->ownAlliance = nullptr;
  } else {
    c->alliance.Unlink(e);
    c->allianceIndex.Unlink(e);
    --c->allianceCount;
  }
  delete e;
}

void DeleteAllianceList(GuildCliContext *c) {
  // Ends because DeleteEntry unlinks the head each time. The own entry is not in the list and
  // survives.
  while (GuildCliAllianceEntry *e = c->alliance.Head())
    DeleteEntry(c, e);
}

void ClearAlliance(GuildCliContext *c, bool notify) {
  DeleteAllianceList(c);
  if (c->ownAlliance)
    DeleteEntry(c, c->ownAlliance);
  if (notify)
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_CLEARED);
}

void DestroyGuilds(GuildCliContext *c) {
  for (uint32_t i = 0; i < c->guilds.Count(); ++i) {
    if (GuildCliGuild *g = c->guilds[i]) {
      // The record leaves the index before it is destroyed. It was built in pool memory, so its
      // destructor is called by hand and the memory goes back to the pool, not to delete.
      c->guildIndex.Unlink(g);
      g->~GuildCliGuild();
      PoolFree(&c->guildPool, g, sizeof(GuildCliGuild));
    }
  }
  // The stale pointers are dropped too, so that ById finds nothing until new records arrive.
  c->guilds.Clear();
  PoolDestroy(&c->guildPool, "GuildCli");
}

// Drops only what describes the own membership. The guild table, the alliance and the player's
// name are left to the callers.
void ForgetOwnGuild(GuildCliContext *c) {
  memset(c->guid, 0, sizeof c->guid);
  c->guildId = 0;
  c->hallMissionId = GUILD_NO_MISSION;
  c->motd[0] = 0;
  c->motdAuthor[0] = 0;
  c->rank = 0;
}

// Shared by GuildCliClear and the destructor; notify decides whether the alliance notice goes out.
// The alliance goes before the guild table, so listeners to that notice still find the guild
// records, though the own guild id is already 0.
void ClearAll(GuildCliContext *c, bool notify) {
  c->playerName[0] = 0;
  c->ready = 0;
  c->redirectWord = 0;
  ForgetOwnGuild(c);
  ClearAlliance(c, notify);
  GuildCliClearEvents(c);
  DestroyGuilds(c);
  c->hostGuildId = 0;
  GuildCliClearInvitations(c);
  GuildCliClearRoster(c);
  delete c->memberUpdate;
  c->memberUpdate = nullptr;
  c->missions.Clear();
  memset(c->sideCounts, 0, sizeof c->sideCounts);
  // Marks the empty mission table as finished, so that the next mission added starts a new one.
  c->missionsComplete = 1;
}

// Guild 0 in the public reads means the own guild. Without one the result is still 0, which
// callers treat as not found.
uint32_t OwnOr(GuildCliContext *c, uint32_t guild) {
  return guild ? guild : c->guildId;
}

const GuildCliGuild *Read(uint32_t guild) {
  return GuildCliFind(guild);
}

// The alliance entry of a guild: the list's, else the own one.
const GuildCliAllianceEntry *AllianceEntryOf(uint32_t guild) {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c || !(guild = OwnOr(c, guild)))
    return nullptr;
  // The list comes first, so when the own guild is in both places its list entry, with the kind
  // the server sent, wins over the own one.
  for (GuildCliAllianceEntry *e = c->alliance.Head(); e; e = c->alliance.Next(e))
    if (e->guildId == guild)
      return e;
  return c->ownAlliance && c->ownAlliance->guildId == guild ? c->ownAlliance : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys

bool GuildCliGuidKey::operator==(const GuildCliGuidKey &key) const {
  return !memcmp(m_guid, key.m_guid, GUILD_GUID_BYTES);
}

uint32_t GuildCliNameKey::GetHash() const {
  return StrHash(m_str);
}

bool GuildCliNameKey::operator==(const GuildCliNameKey &key) const {
  return !StrCmp(m_str, key.m_str);
}

// ---------------------------------------------------------------------------
// Shared

GuildCliContext *GuildCliContextOrNull() {
  // The context exists only while a property context does. Reads that may come at other times use
  // this and return a default on null.
  return (GuildCliContext *)PropContextGetSlot(PROP_SLOT_GUILD);
}

// Logs and returns 0, so that a caller can return the result directly as its failure. A line too
// long for the buffer is cut.
uint32_t GuildCliFault(const char *what, uint32_t value) {
  char line[160];
  snprintf(line, sizeof line, "GuildCli: %s (%u), connection ended", what, value);
  s_services->log(2, line);
  return 0;
}

// The array lives only as long as the call, and its length is not passed: a listener must know the
// layout from the message and copy what it keeps.
void GuildCliBroadcast(uint32_t uiMessage, std::initializer_list<MsgFieldValue> payload) {
  s_services->broadcast(uiMessage, payload.begin());
}

void GuildCliBroadcast(uint32_t uiMessage) {
  s_services->broadcast(uiMessage, nullptr);
}

void GuildCliSend(std::initializer_list<MsgFieldValue> fields) {
  s_services->send(fields.begin(), (uint32_t)fields.size());
}

// Copies at most chars - 1 characters and then writes the terminator, so chars must be at least 1.
// With chars 4, "Wolves" becomes "Wol"; a null source gives an empty string.
void GuildCliCopy(char16_t *dst, const char16_t *src, uint32_t chars) {
  uint32_t i = 0;
  for (; src && i + 1 < chars && src[i]; ++i)
    dst[i] = src[i];
  dst[i] = 0;
}

// Keeps the pointer, not a copy, so the set must outlive its use. The previous set is returned for
// putting back later; null selects the defaults.
const GuildCliServices *GuildCliSetServices(const GuildCliServices *services) {
  const GuildCliServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const GuildCliServices *GuildCliDefaultServices() {
  return &DEFAULT_SERVICES;
}

const GuildCliServices *GuildCliGetServices() {
  return s_services;
}

// ---------------------------------------------------------------------------
// Context

GuildCliContext::GuildCliContext() {
  // The three local nodes serve only to measure where their links lie and never enter a container.
  GuildCliAllianceEntry entry;
  alliance.SetLinkOffset((int32_t)OffsetOf(entry, entry.m_listLink));
  allianceIndex.SetLinkOffset(OffsetOf(entry, entry.m_hashLink), 8);
  GuildCliGuild guild;
  guildIndex.SetLinkOffset(OffsetOf(guild, guild.m_link), 8);
  GuildCliMember member;
  memberIndex.SetLinkOffset(OffsetOf(member, member.m_link), 8);
  // A null entry takes index 0 in both arrays, so that added records start at slot 1.
  invitations.Add(nullptr);
  members.Add(nullptr);
}

GuildCliContext::~GuildCliContext() {
  // The property context is going away: nobody is left to hear notices.
  ClearAll(this, false);
}

void *GuildCliContextCreate() {
  return new GuildCliContext();
}

void GuildCliContextDestroy(void *context) {
  delete (GuildCliContext *)context;
}

// For code that cannot go on without a context; code that can uses GuildCliContextOrNull.
GuildCliContext *GuildCliGetContext() {
  GuildCliContext *c = GuildCliContextOrNull();
  ASSERT(c);
  return c;
}

// Listeners hear the alliance notice first and the general one once everything is empty. Without a
// context nothing is sent.
void GuildCliClear() {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c)
    return;
  ClearAll(c, true);
  GuildCliBroadcast(UI_MSG_GUILD_CLEARED);
}

// Guild ids are indexes into the table dropped here, so each stored id is zeroed with it. The
// alliance entries and their GUIDs stay, and GuildCliStoreInfo fills in their ids again by GUID.
void GuildCliResetGuilds() {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c)
    return;
  c->guildId = 0;
  c->rank = 0;
  for (GuildCliAllianceEntry *e = c->alliance.Head(); e; e = c->alliance.Next(e))
    e->guildId = 0;
  if (c->ownAlliance)
    c->ownAlliance->guildId = 0;
  DestroyGuilds(c);
}

// Only the id and rank go; the GUID, the own alliance entry and the guild table stay. Reads of
// guild 0 find nothing from here on.
void GuildCliClearMembership() {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c)
    return;
  c->guildId = 0;
  c->rank = 0;
}

// ---------------------------------------------------------------------------
// Guild table

GuildCliGuild *GuildCliFind(uint32_t guild) {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c || !(guild = OwnOr(c, guild)))
    return nullptr;
  return ById(c, guild);
}

// Stores a guild in its long form (full) or its short one, creating the record if needed, then
// ties it to the alliance entry with the same GUID.
void GuildCliStoreInfo(const GuildCliInfo &info, bool full) {
  GuildCliContext *c = GuildCliGetContext();
  const uint32_t id = info.guildId;
  // The id is the index. Id 5 on an empty table makes six places, and the new ones must be zeroed
  // because ById takes null for unknown.
  if (id >= c->guilds.Count()) {
    uint32_t old = c->guilds.Count();
    c->guilds.SetCount(id + 1);
    c->guilds.ZeroRange(old, id + 1 - old);
  }
  GuildCliGuild *g = c->guilds[id];
  if (g) {
    if (!full && memcmp(g->m_guid, info.guid, GUILD_GUID_BYTES)) {
      // Another guild has this id now: what only the long form carries
      // belonged to the old one.
      g->flags = 0;
      g->standing = 0;
      g->score1 = 0;
      g->territory = GUILD_NO_TERRITORY;
    }
    // The index is keyed by GUID, so the record leaves it before the GUID is overwritten and
    // returns under its new hash further down.
    c->guildIndex.Unlink(g);
  } else {
    g = new (PoolAlloc(&c->guildPool, sizeof(GuildCliGuild), "GuildCli")) GuildCliGuild();
    c->guilds[id] = g;
  }
  memcpy(g->m_guid, info.guid, GUILD_GUID_BYTES);
  g->guildId = id;
  g->level = info.level;
  GuildCliCopy(g->name, info.name, GUILD_NAME_CHARS);
  GuildCliCopy(g->tag, info.tag, GUILD_TAG_CHARS);
  memcpy(g->cape, info.cape, sizeof g->cape);
  g->faction = info.faction;
  g->factionPoints = info.factionPoints;
  if (full) {
    g->standing = info.standing;
    g->score1 = info.score1;
    g->score2 = info.score2;
    g->territory = info.territory;
    // Assigned, not added: the long form drops all earlier flags, and the marks, host and alliance
    // flags are worked out again below. After a short form for the same guild the old flags
    // remain.
    g->flags = GUILD_FLAG_FULL;
  } else {
    // The short form clears this score even for an unchanged guild, while the standing, the first
    // score and the territory keep their values.
    g->score2 = 0;
  }
  if (info.flags & 1)
    g->flags |= GUILD_FLAG_MARKED;
  if (info.flags & 2)
    g->flags |= GUILD_FLAG_HOST;
  c->guildIndex.HashAdd(g, g->GetHash());
  if (g->flags & GUILD_FLAG_HOST)
    c->hostGuildId = id;
  // The alliance keeps GUIDs across map connections; here they get their
  // guild's id on this one.
  if (GuildCliAllianceEntry *e = c->allianceIndex.Find(*g)) {
    e->guildId = id;
    g->flags |= GUILD_FLAG_ALLIED;
  }
  // The own entry is not in allianceIndex, so it needs its own comparison.
  if (c->ownAlliance && *c->ownAlliance == *g) {
    c->ownAlliance->guildId = id;
    g->flags |= GUILD_FLAG_ALLIED;
  }
  // The notice carries the record itself, which stays valid until the guild table is destroyed.
  GuildCliBroadcast(full ? UI_MSG_GUILD_INFO_FULL : UI_MSG_GUILD_INFO, {id, (MsgFieldValue)g});
}

// ---------------------------------------------------------------------------
// Alliance

bool GuildCliAllianceAdd(uint32_t guildId, const uint8_t *guid, uint32_t kind, uint32_t value) {
  // Adds or replaces an alliance entry. False ends the connection; an unknown guild is only logged
  // and returns true, so the connection goes on.
  GuildCliContext *c = GuildCliGetContext();
  GuildCliGuild *g = ById(c, guildId);
  if (!g) {
    char line[64];
    snprintf(line, sizeof line, "Guild: %d Rank: %d", (int)guildId, (int)kind);
    s_services->log(2, line);
    return true;
  }
  const GuildCliGuidKey key = KeyOf(guid);
  GuildCliAllianceEntry *old = c->allianceIndex.Find(key);
  // Replacing an entry needs no new room, so a full alliance still accepts changes to the guilds
  // in it.
  if (!old && c->allianceCount >= GUILD_ALLIANCE_MAX)
    return GuildCliFault("alliance past its room", guildId);
  if (kind == 2)
    GuildCliDeleteInvitations(0, true);
  if (old) {
    // Taken before DeleteEntry frees the entry, since the notices need them.
    uint32_t oldId = old->guildId, oldKind = old->kind;
    DeleteEntry(c, old);
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_REMOVED, {oldId});
    // The own entry stands in for the leader while the list has none. When a leading entry goes,
    // the own one is therefore announced again.
    if (oldKind == GUILD_ALLIANCE_LEADING && c->ownAlliance)
      GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_ADDED, {(MsgFieldValue)c->ownAlliance});
  }
  GuildCliAllianceEntry *e = new GuildCliAllianceEntry();
  memcpy(e->m_guid, guid, GUILD_GUID_BYTES);
  e->guildId = guildId;
  e->value = value;
  e->kind = kind;
  if (kind == GUILD_ALLIANCE_LEADING) {
    // The own entry is only announced as removed; it stays stored, ready to stand in again when
    // this leader goes.
    if (c->ownAlliance)
      GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_REMOVED, {c->ownAlliance->guildId});
    // The leading entry goes to the front because GuildCliGetAllianceLeaderGuildId looks at the
    // head alone; others go to the back.
    c->alliance.Link(e, LIST_LINK_AFTER, nullptr);
  } else {
    c->alliance.Link(e, LIST_LINK_BEFORE, nullptr);
  }
  c->allianceIndex.HashAdd(e, e->GetHash());
  ++c->allianceCount;
  GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_ADDED, {(MsgFieldValue)e});
  g->flags |= GUILD_FLAG_ALLIED;
  return true;
}

void GuildCliAllianceRemove(const uint8_t *guid) {
  GuildCliContext *c = GuildCliGetContext();
  const GuildCliGuidKey key = KeyOf(guid);
  // The flag is cleared by GUID even when no alliance entry is found for it.
  if (GuildCliGuild *g = c->guildIndex.Find(key))
    g->flags &= ~GUILD_FLAG_ALLIED;
  GuildCliAllianceEntry *e = c->allianceIndex.Find(key);
  if (!e && c->ownAlliance && *c->ownAlliance == key)
    e = c->ownAlliance;
  if (!e)
    return;
  if (e->guildId == c->guildId) {
    // The own guild has left its alliance.
    DeleteAllianceList(c);
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_CLEARED);
    // The list is gone but the own entry is kept, and this announces it as the one that remains.
    if (c->ownAlliance)
      GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_ADDED, {(MsgFieldValue)c->ownAlliance});
    return;
  }
  // Copied first because DeleteEntry frees the entry.
  uint32_t id = e->guildId, kind = e->kind;
  DeleteEntry(c, e);
  GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_REMOVED, {id});
  if (kind == GUILD_ALLIANCE_LEADING && c->ownAlliance)
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_ADDED, {(MsgFieldValue)c->ownAlliance});
}

// ---------------------------------------------------------------------------
// Own guild

bool GuildCliSetOwnGuild(uint32_t guildId, const uint8_t *guid, uint32_t rank) {
  // Rank and guild are checked before anything is written, so a failed call leaves the context as
  // it was.
  GuildCliContext *c = GuildCliGetContext();
  if (rank >= GUILD_RANKS)
    return GuildCliFault("rank past the ranks", rank);
  GuildCliGuild *g = ById(c, guildId);
  if (!g)
    return GuildCliFault("guild", guildId);
  c->guildId = guildId;
  memcpy(c->guid, guid, GUILD_GUID_BYTES);
  c->rank = rank;
  GuildCliDeleteInvitations(2, false);
  GuildCliCopy(c->playerName, s_services->characterName(), GUILD_CHAR_NAME_CHARS);
  // The previous own entry is freed first, so there is one at most. Id 0 then makes no new one,
  // though it too must have had a record in the table to get this far.
  if (c->ownAlliance)
    DeleteEntry(c, c->ownAlliance);
  if (guildId) {
    GuildCliAllianceEntry *own = new GuildCliAllianceEntry();
    // The entry takes the GUID of the guild record, while the context keeps the one passed in.
    memcpy(own->m_guid, g->m_guid, GUILD_GUID_BYTES);
    own->guildId = guildId;
    own->kind = GUILD_ALLIANCE_LEADING;
    c->ownAlliance = own;
  }
  const uint32_t *k = g->cape;
  // Nine values by position: name, tag and the seven cape words. The strings belong to the guild
  // record.
  GuildCliBroadcast(UI_MSG_GUILD_OWN, {(MsgFieldValue)g->name, (MsgFieldValue)g->tag, k[0], k[1],
                                       k[2], k[3], k[4], k[5], k[6]});
  return true;
}

// Ends the own membership but leaves the guild and mission tables alone. With reset, the redirect
// word and the invitations go as well; without it, they stay and the player's name is read anew.
void GuildCliLeave(bool reset) {
  GuildCliContext *c = GuildCliGetContext();
  ForgetOwnGuild(c);
  ClearAlliance(c, true);
  GuildCliClearEvents(c);
  GuildCliClearRoster(c);
  if (reset) {
    c->redirectWord = 0;
    GuildCliClearInvitations(c);
  } else {
    GuildCliCopy(c->playerName, s_services->characterName(), GUILD_CHAR_NAME_CHARS);
  }
  GuildCliBroadcast(UI_MSG_GUILD_CLEARED);
}

// ---------------------------------------------------------------------------
// Guild mission table

bool GuildCliAddMission(const GuildCliMission &mission) {
  GuildCliContext *c = GuildCliGetContext();
  // Checked first because the side indexes sideCounts.
  if (mission.side >= GUILD_SIDES)
    return GuildCliFault("guild mission side past the sides", mission.side);
  // A finished table stays readable until the next mission arrives, and only then is it emptied.
  // After three missions and a completion, the next call leaves a count of 1, not 4.
  if (c->missionsComplete) {
    c->missions.SetCount(0);
    memset(c->sideCounts, 0, sizeof c->sideCounts);
    c->missionsComplete = 0;
  }
  if (c->missions.Count() >= GUILD_MISSIONS_MAX)
    return GuildCliFault("guild missions past their room", mission.missionId);
  // Appended in the order of arrival; the sort waits for GuildCliCompleteMissions. The side counts
  // always add up to the number of missions.
  c->missions.Add(mission);
  ++c->sideCounts[mission.side];
  return true;
}

void GuildCliCompleteMissions(uint32_t value4, uint32_t value1) {
  GuildCliContext *c = GuildCliGetContext();
  c->missionValue4 = value4;
  c->missionValue1 = value1;
  c->missionsComplete = 1;
  // GuildCliFindMissionOwner searches by halving and needs this order. Sorting before the notice
  // lets listeners search at once.
  std::sort(c->missions.Ptr(), c->missions.Term(),
            [](const GuildCliMission &a, const GuildCliMission &b) {
              return a.missionId < b.missionId;
            });
  GuildCliBroadcast(UI_MSG_GUILD_MISSIONS);
}

const GuildCliMission *GuildCliFindMissionOwner(uint32_t missionId) {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c)
    return nullptr;
  // Relies on the sorted table: while missions are still arriving, a search may miss one that is
  // there. The end is tested before the entry is read, which also covers an empty table.
  const GuildCliMission *at =
      std::lower_bound(c->missions.Ptr(), c->missions.Term(), missionId,
                       [](const GuildCliMission &m, uint32_t id) { return m.missionId < id; });
  return at != c->missions.Term() && at->missionId == missionId ? at : nullptr;
}

uint32_t GuildCliGetMissionTableValue() {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->missionValue1 : 0;
}

// ---------------------------------------------------------------------------
// Reads

uint32_t GuildCliGetPlayerGuildId() {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->guildId : 0;
}

const uint8_t *GuildCliGetPlayerGuildGuid() {
  // Stands in without a context, so the result is never null.
  static const uint8_t NONE[GUILD_GUID_BYTES] = {};
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->guid : NONE;
}

uint32_t GuildCliGetPlayerRank() {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->rank : 0;
}

const char16_t *GuildCliGetPlayerName() {
  GuildCliContext *c = GuildCliContextOrNull();
  // A name not yet set gives null, not an empty string.
  return c && c->playerName[0] ? c->playerName : nullptr;
}

uint32_t GuildCliIsReady() {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->ready : 0;
}

const char16_t *GuildCliGetGuildName(uint32_t guild) {
  // Guild 0 asks for the own guild, as in the reads that follow. The string belongs to the record
  // and goes with the guild table.
  const GuildCliGuild *g = Read(guild);
  return g ? g->name : nullptr;
}

const char16_t *GuildCliGetGuildTag(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  return g ? g->tag : nullptr;
}

uint32_t GuildCliGetGuildLevel(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  return g ? g->level : 0;
}

const uint32_t *GuildCliGetGuildCape(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  // A known guild below the cape level gives null, just like an unknown one.
  return g && g->level >= GUILD_LEVEL_CAPE ? g->cape : nullptr;
}

void GuildCliGetGuildFaction(uint32_t guild, uint32_t *faction, uint32_t *points) {
  const GuildCliGuild *g = Read(guild);
  *faction = g ? g->faction : GUILD_NO_FACTION;
  *points = g ? g->factionPoints : 0;
}

uint32_t GuildCliGetGuildStanding(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  return g ? g->standing : 0;
}

uint32_t GuildCliGetGuildScore1(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  return g ? g->score1 : 0;
}

uint32_t GuildCliGetGuildScore2(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  return g ? g->score2 : 0;
}

uint32_t GuildCliGetGuildTerritory(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  return g ? g->territory : GUILD_NO_TERRITORY;
}

bool GuildCliIsAllied(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  return g && (g->flags & GUILD_FLAG_ALLIED);
}

bool GuildCliIsGuildMarked(uint32_t guild) {
  const GuildCliGuild *g = Read(guild);
  return g && (g->flags & GUILD_FLAG_MARKED);
}

uint32_t GuildCliGetHostGuildId() {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->hostGuildId : 0;
}

uint32_t GuildCliGetGuildHallMissionId() {
  GuildCliContext *c = GuildCliContextOrNull();
  // The own guild needs a record of a sufficient level; until that has arrived the hall is
  // withheld, even if its mission id is already stored.
  const GuildCliGuild *g = c && c->guildId ? ById(c, c->guildId) : nullptr;
  return g && g->level >= GUILD_LEVEL_HALL ? c->hallMissionId : GUILD_NO_MISSION;
}

const char16_t *GuildCliGetMotd() {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->motd : u"";
}

const char16_t *GuildCliGetMotdAuthor() {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c)
    return u"";
  // Without a message the author is withheld: c->motd is then empty and serves as the empty
  // string.
  return c->motd[0] ? c->motdAuthor : c->motd;
}

uint32_t GuildCliGetRedirectWord() {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->redirectWord : 0;
}

uint32_t GuildCliGetAllianceLeaderGuildId() {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c)
    return 0;
  GuildCliAllianceEntry *head = c->alliance.Head();
  // A list whose head is not the leading kind means that the own guild leads, so the own entry
  // answers.
  if (head && head->kind == GUILD_ALLIANCE_LEADING)
    return head->guildId;
  return c->ownAlliance ? c->ownAlliance->guildId : 0;
}

bool GuildCliIsAllianceLeader() {
  GuildCliContext *c = GuildCliContextOrNull();
  // The test for a nonzero guild id matters after GuildCliResetGuilds, when the alliance ids are 0
  // too and the comparison alone would match.
  return c && c->guildId && c->rank == GUILD_RANK_LEADER &&
         GuildCliGetAllianceLeaderGuildId() == c->guildId;
}

uint32_t GuildCliGetAllianceMemberKind(uint32_t guild) {
  const GuildCliAllianceEntry *e = AllianceEntryOf(guild);
  return e ? e->kind : 0;
}

const uint8_t *GuildCliGetAllianceMemberGuid(uint32_t guild) {
  const GuildCliAllianceEntry *e = AllianceEntryOf(guild);
  return e ? e->m_guid : nullptr;
}

// Start with null and pass back each result until null comes. A filled list is walked alone; the
// own entry appears only when the list is empty, and ends the walk. The previous entry must still
// exist.
const GuildCliAllianceEntry *GuildCliEnumAllianceGuilds(const GuildCliAllianceEntry *previous) {
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c)
    return nullptr;
  if (!previous)
    return c->alliance.Head() ? c->alliance.Head() : c->ownAlliance;
  if (previous == c->ownAlliance)
    return nullptr;
  return c->alliance.Next(previous);
}

void GuildCliGetAllianceFaction(uint32_t *faction, uint32_t *points) {
  *faction = GUILD_NO_FACTION;
  *points = 0;
  GuildCliContext *c = GuildCliContextOrNull();
  if (!c)
    return;
  GuildCliAllianceEntry *head = c->alliance.Head();
  if (!head) {
    // Without an alliance list the own guild's faction and points count alone; if its record is
    // unknown, the defaults set above remain.
    const GuildCliGuild *own =
        c->ownAlliance && c->ownAlliance->guildId ? ById(c, c->ownAlliance->guildId) : nullptr;
    if (own) {
      *faction = own->faction;
      *points = own->factionPoints;
    }
    return;
  }
  // The head's guild decides the faction for all. Without its record the function returns no
  // faction and 0 points.
  const GuildCliGuild *first = head->guildId ? ById(c, head->guildId) : nullptr;
  if (!first)
    return;
  uint32_t sum = 0;
  for (GuildCliAllianceEntry *e = head; e; e = c->alliance.Next(e)) {
    const GuildCliGuild *g = e->guildId ? ById(c, e->guildId) : nullptr;
    // Entries of a kind below 2, guilds without a record and those of another faction add nothing.
    // With kinds of 2 or more, a head with 500 points, a guild of its faction with 300 and one of
    // another with 900 give 800.
    if (g && e->kind >= 2 && g->faction == first->faction)
      sum += g->factionPoints;
  }
  *faction = first->faction;
  *points = sum;
}
