// The guild client: what the game server tells the client about guilds.
// A table of guild records keyed by a guild id valid for one map connection
// and by a permanent 16-byte GUID; the player's own guild with his rank and
// the message of the day; the own guild's alliance; the table of missions
// that guilds hold; the invitations addressed to the player, the own guild's
// roster and its history. Requests carry a transaction id of the caller's
// and are answered by message 309 (UI message 0x100000dd). Context in
// property slot 15; everything runs on the UI thread.
//
// Guild arguments: 0 names the own guild, any other value a guild id. Reads
// never fail: an unknown guild or a slot past an array reads the default.
// Server messages never assert: one that names a guild, member or pending
// update that must exist and does not, or carries a rank, side or kind that
// has no counter, ends the connection with a log line.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/pool.h"
#include "net/msg/msgcodec.h"

// ---------------------------------------------------------------------------
// Constants

enum : uint32_t {
  GUILD_RANKS = 6,         // 5 leads the guild; 3 to 5 are officers
  GUILD_RANK_LEADER = 5,
  GUILD_RANK_OFFICER = 4,  // the lowest rank of the officers' requests
  GUILD_INVITATION_KINDS = 3,
  GUILD_SIDES = 2,

  GUILD_NAME_CHARS = 32,
  GUILD_TAG_CHARS = 5,
  GUILD_TAG_FIELD_CHARS = 6,  // the tag's room on the wire
  GUILD_CHAR_NAME_CHARS = 20,
  GUILD_NOTE_CHARS = 64,
  GUILD_EVENT_CHARS = 64,
  GUILD_MOTD_CHARS = 256,
  GUILD_CAPE_WORDS = 7,
  GUILD_GUID_BYTES = 16,

  GUILD_FLAG_ALLIED = 0x01,
  GUILD_FLAG_FULL = 0x02,
  GUILD_FLAG_MARKED = 0x04,
  GUILD_FLAG_HOST = 0x08,

  GUILD_ALLIANCE_LEADING = 3,  // the kind of the alliance's leading guild
  GUILD_LEVEL_CAPE = 20,
  GUILD_LEVEL_HALL = 40,
  GUILD_NO_FACTION = 4,
  GUILD_NO_TERRITORY = 7,
  GUILD_NO_MISSION = 877,

  GUILD_UPDATE_CHAR_NAME = 0x01,
  GUILD_UPDATE_NOTE = 0x02,
  GUILD_UPDATE_STATUS = 0x04,
  GUILD_UPDATE_RANK = 0x08,

  // Refusals the client makes itself.
  GUILD_RESULT_NO_INVITATION = 17,
  GUILD_RESULT_RANK = 25,

  // What the server may make the client hold; past it the message ends the
  // connection. Guild ids are 16 bits on the wire and bound themselves.
  GUILD_MEMBERS_MAX = 1024,
  GUILD_INVITATIONS_MAX = 256,
  GUILD_EVENTS_MAX = 4096,
  GUILD_MISSIONS_MAX = 1024,
  GUILD_ALLIANCE_MAX = 256,

  GUILD_TEXT_MOTD = 532,
  GUILD_COMM_TYPE = 10,

  GUILD_SEND_FIRST = 178,
  GUILD_SEND_LAST = 190,
  GUILD_SEND_MESSAGES = 13,
  GUILD_RECV_FIRST = 281,
  GUILD_RECV_LAST = 311,
  GUILD_RECV_MESSAGES = 31,
};

// UI messages; the payloads (words and pointers) are given beside each.
enum : uint32_t {
  UI_MSG_GUILD_ALLIANCE_ADDED = 0x100000c6,    // {alliance entry}
  UI_MSG_GUILD_ALLIANCE_REMOVED = 0x100000c7,  // {guild id}
  UI_MSG_GUILD_ALLIANCE_CLEARED = 0x100000c8,
  UI_MSG_GUILD_OWN = 0x100000c9,               // {name, tag, seven cape words}
  UI_MSG_GUILD_CLEARED = 0x100000ca,
  UI_MSG_GUILD_MISSIONS = 0x100000cb,
  UI_MSG_GUILD_READY = 0x100000cc,
  UI_MSG_GUILD_RANK = 0x100000cd,              // {rank}
  UI_MSG_GUILD_INFO_FULL = 0x100000ce,         // {guild id, guild}
  UI_MSG_GUILD_INFO = 0x100000cf,              // {guild id, guild}
  UI_MSG_GUILD_SCORE2 = 0x100000d0,            // {second score}
  UI_MSG_GUILD_EVENT = 0x100000d1,             // {event}
  UI_MSG_GUILD_FACTION = 0x100000d2,           // {faction, points}
  UI_MSG_GUILD_INVITATION_ADDED = 0x100000d3,  // {invitation}
  UI_MSG_GUILD_INVITATION_REMOVED = 0x100000d4,  // {slot}
  UI_MSG_GUILD_LEVEL = 0x100000d5,             // {guild id, level}
  UI_MSG_GUILD_MEMBER_ADDED = 0x100000d6,      // {member}
  UI_MSG_GUILD_MEMBER_REMOVED = 0x100000d7,    // {slot}
  UI_MSG_GUILD_MEMBER_UPDATED = 0x100000d8,    // {member, old status time, old online state}
  UI_MSG_GUILD_HALL = 0x100000d9,              // {mission id}
  UI_MSG_GUILD_MOTD = 0x100000da,              // {text, author or empty text}
  UI_MSG_GUILD_STANDING = 0x100000db,          // {standing}
  UI_MSG_GUILD_SCORE1 = 0x100000dc,            // {first score}
  UI_MSG_GUILD_RESULT = 0x100000dd,            // {transaction id, result code}
  UI_MSG_GUILD_DE = 0x100000de,
};

// ---------------------------------------------------------------------------
// Records

// A GUID as the key of the GUID indexes.
class GuildCliGuidKey {
public:
  uint8_t m_guid[GUILD_GUID_BYTES] = {};

  uint32_t GetHash() const { return HashBytes(m_guid, GUILD_GUID_BYTES); }
  bool operator==(const GuildCliGuidKey &key) const;
};

// A member name as the roster's key: case-sensitive, exact.
class GuildCliNameKey {
public:
  const char16_t *m_str = nullptr;

  uint32_t GetHash() const;
  bool operator==(const GuildCliNameKey &key) const;
};

struct GuildCliGuild : GuildCliGuidKey {
  THashLink m_link;
  uint32_t guildId = 0;
  uint32_t standing = 0;
  uint32_t level = 0;
  char16_t name[GUILD_NAME_CHARS] = {};
  uint32_t score1 = 0;
  uint32_t faction = GUILD_NO_FACTION;
  uint32_t factionPoints = 0;
  uint32_t score2 = 0;
  char16_t tag[GUILD_TAG_CHARS] = {};
  uint32_t flags = 0;
  uint32_t cape[GUILD_CAPE_WORDS] = {};
  uint32_t territory = GUILD_NO_TERRITORY;
};

struct GuildCliAllianceEntry : GuildCliGuidKey {
  uint32_t guildId = 0;  // 0 while the guild's id on this map is unknown
  uint32_t value = 0;
  uint32_t kind = 0;
  TLink<GuildCliAllianceEntry> m_listLink;
  THashLink m_hashLink;
};

struct GuildCliMission {
  uint32_t value1;  // the message's one-byte value
  uint32_t side;
  uint32_t value2;
  char16_t name[GUILD_NAME_CHARS];
  char16_t tag[GUILD_TAG_CHARS];
  uint32_t cape[GUILD_CAPE_WORDS];
  uint32_t missionId;  // the sort key
};

struct GuildCliEvent {
  uint32_t kind;
  char16_t text[GUILD_EVENT_CHARS];
  uint32_t id;  // its index in the history
};

struct GuildCliInvitation {
  char16_t guildName[GUILD_NAME_CHARS];
  char16_t guildTag[GUILD_TAG_CHARS];
  char16_t inviterName[GUILD_NAME_CHARS];
  uint32_t value2;
  uint32_t arrivalMs;
  uint32_t value1;
  uint32_t slot;
  uint32_t kind;
  uint8_t guid[GUILD_GUID_BYTES];
};

struct GuildCliMember : GuildCliNameKey {
  char16_t name[GUILD_CHAR_NAME_CHARS] = {};  // the roster key
  char16_t charName[GUILD_CHAR_NAME_CHARS] = {};
  char16_t thirdName[GUILD_CHAR_NAME_CHARS] = {};
  char16_t note[GUILD_NOTE_CHARS] = {};
  uint32_t lastSeenMinutes = 0;
  uint32_t statusMs = 0;  // when lastSeenMinutes was last set
  uint32_t value = 0;
  uint32_t rank = 0;
  uint32_t online = 0;
  uint32_t slot = 0;
  THashLink m_link;

  GuildCliMember() { m_str = name; }
};

struct GuildCliMemberUpdate {
  uint32_t flags;
  char16_t charName[GUILD_CHAR_NAME_CHARS];
  char16_t note[GUILD_NOTE_CHARS];
  uint32_t lastSeenMinutes;
  uint32_t rank;
  uint32_t online;
};

struct GuildCliContext {
  // Alliance: the own guild's entry (in neither the list nor the index),
  // the list in alliance order and its index by GUID.
  GuildCliAllianceEntry *ownAlliance = nullptr;
  TList<GuildCliAllianceEntry> alliance;
  THashTable<GuildCliAllianceEntry, GuildCliGuidKey> allianceIndex;
  uint32_t allianceCount = 0;

  char16_t playerName[GUILD_CHAR_NAME_CHARS] = {};
  uint32_t ready = 0;
  uint32_t guildId = 0;
  uint8_t guid[GUILD_GUID_BYTES] = {};
  uint32_t hallMissionId = GUILD_NO_MISSION;
  char16_t motd[GUILD_MOTD_CHARS] = {};
  char16_t motdAuthor[GUILD_CHAR_NAME_CHARS] = {};
  uint32_t rank = 0;
  uint32_t redirectWord = 0;

  // Guild missions: filled record by record, sorted when complete.
  TArray<GuildCliMission> missions{2};
  uint32_t sideCounts[GUILD_SIDES] = {};
  uint32_t missionValue1 = 0;  // the one-byte value of message 286
  uint32_t missionValue4 = 0;
  uint32_t missionsComplete = 1;

  TArray<GuildCliEvent *> events{64};

  // Guild table.
  uint32_t hostGuildId = 0;
  CPool guildPool;
  TArray<GuildCliGuild *> guilds{64};  // by guild id; null unknown
  THashTable<GuildCliGuild, GuildCliGuidKey> guildIndex;

  // Invitations and roster: slot 0 always null; freed slots are reused
  // most recent first.
  TArray<GuildCliInvitation *> invitations{64};
  uint32_t invitationCounts[GUILD_INVITATION_KINDS] = {};
  TArray<uint32_t> freeInvitations{64};
  TArray<GuildCliMember *> members{64};
  uint32_t memberCount = 0;
  uint32_t rankCounts[GUILD_RANKS] = {};
  TArray<uint32_t> freeMembers{64};
  THashTable<GuildCliMember, GuildCliNameKey> memberIndex;
  GuildCliMemberUpdate *memberUpdate = nullptr;

  GuildCliContext();
  ~GuildCliContext();
  GuildCliContext(const GuildCliContext &) = delete;
  GuildCliContext &operator=(const GuildCliContext &) = delete;
};

// ---------------------------------------------------------------------------
// Context (slot 15)

void *GuildCliContextCreate();
void GuildCliContextDestroy(void *context);  // null is fine
// The current property context's; asserts that there is one.
GuildCliContext *GuildCliGetContext();

// Forgets everything, then 0x100000ca. Leaving the game and the mission
// client call it.
void GuildCliClear();
// Forgets the guild records and every guild id (the alliance entries stay
// and get their ids back as guild information arrives); the mission
// client's leave sequence calls it.
void GuildCliResetGuilds();
// Own guild id and rank 0; the mission client calls it for each new
// map-server connection.
void GuildCliClearMembership();

// ---------------------------------------------------------------------------
// Guilds, own guild and alliance

uint32_t GuildCliGetPlayerGuildId();
const uint8_t *GuildCliGetPlayerGuildGuid();
uint32_t GuildCliGetPlayerRank();
const char16_t *GuildCliGetPlayerName();  // null when empty
uint32_t GuildCliIsReady();
const char16_t *GuildCliGetGuildName(uint32_t guild);
const char16_t *GuildCliGetGuildTag(uint32_t guild);
uint32_t GuildCliGetGuildLevel(uint32_t guild);
const uint32_t *GuildCliGetGuildCape(uint32_t guild);  // from level 20
void GuildCliGetGuildFaction(uint32_t guild, uint32_t *faction, uint32_t *points);
uint32_t GuildCliGetGuildStanding(uint32_t guild);
uint32_t GuildCliGetGuildScore1(uint32_t guild);
uint32_t GuildCliGetGuildScore2(uint32_t guild);
uint32_t GuildCliGetGuildTerritory(uint32_t guild);
bool GuildCliIsAllied(uint32_t guild);
bool GuildCliIsGuildMarked(uint32_t guild);
uint32_t GuildCliGetHostGuildId();
uint32_t GuildCliGetGuildHallMissionId();
const char16_t *GuildCliGetMotd();
const char16_t *GuildCliGetMotdAuthor();  // the empty text without a message
uint32_t GuildCliGetRedirectWord();
uint32_t GuildCliGetAllianceLeaderGuildId();
bool GuildCliIsAllianceLeader();
uint32_t GuildCliGetAllianceMemberKind(uint32_t guild);
const uint8_t *GuildCliGetAllianceMemberGuid(uint32_t guild);
// Null starts; the own entry stands alone when the list is empty.
const GuildCliAllianceEntry *GuildCliEnumAllianceGuilds(const GuildCliAllianceEntry *previous);
void GuildCliGetAllianceFaction(uint32_t *faction, uint32_t *points);
const GuildCliMission *GuildCliFindMissionOwner(uint32_t missionId);
uint32_t GuildCliGetMissionTableValue();

// ---------------------------------------------------------------------------
// Invitations, roster and history

const GuildCliInvitation *GuildCliGetInvitation(uint32_t slot);
const uint8_t *GuildCliGetInvitationGuid(uint32_t slot);
// The next invitation at or after *position; *position moves past it.
const GuildCliInvitation *GuildCliEnumInvitations(uint32_t *position);
uint32_t GuildCliGetInvitationCount(uint32_t kind);
const GuildCliMember *GuildCliGetMemberData(uint32_t slot);
const GuildCliMember *GuildCliEnumMembers(uint32_t *position);
uint32_t GuildCliGetOfficerCount();
const GuildCliEvent *GuildCliGetEvent(uint32_t index);

// ---------------------------------------------------------------------------
// Requests: each carries the caller's transaction id; a refusal of the
// client's own is 0x100000dd {transaction id, 25 or 17} and nothing goes out.
// Names and texts are cut to their field.

void GuildCliLeaderNameRequest1(uint32_t tx, const char16_t *name);   // 178
void GuildCliLeaderNameRequest2(uint32_t tx, const char16_t *name);   // 179
void GuildCliInviteGuild(uint32_t tx, const char16_t *name);          // 180 kind 0
void GuildCliInviteMember(uint32_t tx, const char16_t *name);         // 180 kind 1
void GuildCliInviteGuest(uint32_t tx, const char16_t *name);          // 180 kind 2
void GuildCliAcceptInvitation(uint32_t tx, uint32_t slot);            // 181
void GuildCliDeclineInvitation(uint32_t tx, uint32_t slot);           // 182
void GuildCliOfficerNameRequest1(uint32_t tx, const char16_t *name);  // 183
void GuildCliLeaderValueRequest(uint32_t tx, uint32_t value);         // 184
void GuildCliOfficerNameRequest2(uint32_t tx, const char16_t *name);  // 185
void GuildCliLeaveGuild(uint32_t tx);                                 // 186
// Nothing at all while the own guild leads its alliance.
void GuildCliLeaveAlliance(uint32_t tx);                              // 187
void GuildCliOfficerNameRequest3(uint32_t tx, const char16_t *name);  // 188
void GuildCliSetMotd(uint32_t tx, const char16_t *text);              // 189
void GuildCliNamedRequestKind0(uint32_t tx, const char16_t *name);    // 190 kind 0
void GuildCliNamedRequestKind2(uint32_t tx, const char16_t *name);    // 190 kind 2

// ---------------------------------------------------------------------------
// Messages

// Files the tables with the game channel of owner (null: the game
// connection's). Run once before main by a static initialiser; the fuzz
// target takes a channel of its own.
void GuildCliRegisterMessages(void *owner = nullptr);
typedef uint32_t (*GuildCliRecvProc)(const void *record, void *param);
GuildCliRecvProc GuildCliGetRecvProc(uint32_t messageId);

// ---------------------------------------------------------------------------
// Seams

struct GuildCliServices {
  // {message id, fields} on the game connection; nothing without one.
  void (*send)(const MsgFieldValue *fields, uint32_t count);
  // FrameBroadcastMessage; the payload is null or an array of words and
  // pointers (MsgFieldValue).
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // CommCliDisplayCodedText.
  void (*displayCodedText)(uint32_t commType, const char16_t *codedText);
  // MissionCliGetCharacterName.
  const char16_t *(*characterName)();
  void (*log)(uint32_t severity, const char *text);
};
// Null restores the defaults; returns the previous services.
const GuildCliServices *GuildCliSetServices(const GuildCliServices *services);
// The real entries, which null restores (start-up installs them).
const GuildCliServices *GuildCliDefaultServices();
const GuildCliServices *GuildCliGetServices();
