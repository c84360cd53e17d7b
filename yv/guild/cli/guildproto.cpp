// The guild messages of the game connection: their tables, the receive
// handlers, and the player's requests with the rank each needs.
#include <cstring>
#include <iterator>

#include "engine/text/text.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgrecord.h"
#include "yv/guild/cli/guildcli_internal.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcmsgdef.h"

namespace {

// ---------------------------------------------------------------------------
// Descriptions

#define CHAR_NAME GC_STR(GUILD_CHAR_NAME_CHARS)
#define NAME GC_STR(GUILD_NAME_CHARS)
#define TAG GC_STR(GUILD_TAG_FIELD_CHARS)
#define GUID GC_BLOCK(GUILD_GUID_BYTES)
// Seven fields, the sixth 16 bits wide and the others bytes. Each becomes one word of the record,
// so their number has to agree with GUILD_CAPE_WORDS, which ReadCape counts by.
#define CAPE GC_U8, GC_U8, GC_U8, GC_U8, GC_U8, GC_U16, GC_U8

// Each send description is the message id followed by the fields in wire order, the first being
// the caller's tx. The word list given to GuildCliSend has to follow the same order.
const uint32_t S178[] = {178, GC_U32, CHAR_NAME};
const uint32_t S179[] = {179, GC_U32, CHAR_NAME};
const uint32_t S180[] = {180, GC_U32, NAME, GC_U8};
const uint32_t S181[] = {181, GC_U32, GUID, GC_U8};
const uint32_t S182[] = {182, GC_U32, GUID, GC_U8};
const uint32_t S183[] = {183, GC_U32, CHAR_NAME};
// The value has 16 bits here though GuildCliLeaderValueRequest takes 32, so only 0 to 65535 fits.
const uint32_t S184[] = {184, GC_U32, GC_U16};
const uint32_t S185[] = {185, GC_U32, CHAR_NAME};
const uint32_t S186[] = {186, GC_U32};
const uint32_t S187[] = {187, GC_U32};
const uint32_t S188[] = {188, GC_U32, CHAR_NAME};
const uint32_t S189[] = {189, GC_U32, GC_STR(GUILD_MOTD_CHARS)};
// The kind comes before the name here, the other way round from 180.
const uint32_t S190[] = {190, GC_U32, GC_U8, NAME};
const MsgSendDef s_sendTable[] = {
    GC_DEF(S178), GC_DEF(S179), GC_DEF(S180), GC_DEF(S181), GC_DEF(S182),
    GC_DEF(S183), GC_DEF(S184), GC_DEF(S185), GC_DEF(S186), GC_DEF(S187),
    GC_DEF(S188), GC_DEF(S189), GC_DEF(S190),
};
// Registration passes the constant and not the array's size; were they to differ, entries would be
// left out or read past the end.
static_assert(std::size(s_sendTable) == GUILD_SEND_MESSAGES);

// The widths here are those of the wire. In the decoded record each number takes a full word, so
// the handlers read even a GC_U8 with U32(); a handler has to read its fields in exactly this
// order.
const uint32_t R281[] = {281, GC_U16, GUID, GC_U8, GC_U32};
const uint32_t R282[] = {282, GUID};
const uint32_t R283[] = {283, GC_U16, GUID, GC_U8};
const uint32_t R284[] = {284};
const uint32_t R285[] = {285, GC_U16, GC_U8, GC_U8, GC_U32, NAME, TAG, CAPE};
const uint32_t R286[] = {286, GC_U32, GC_U8};
const uint32_t R287[] = {287};
const uint32_t R288[] = {288, GC_U8};
const uint32_t R289[] = {289, GC_U16, GC_U32};
const uint32_t R290[] = {290, GC_U32, GC_STR(GUILD_EVENT_CHARS)};
const uint32_t R291[] = {291, GC_U16, GUID, NAME, TAG, GC_U8, CAPE, GC_U8, GC_U32, GC_U8};
// The long form of 291: one more byte after the level and three more words before the closing
// byte. RecvInfo reads both, so a change to either description has to be matched there.
const uint32_t R292[] = {292,    GC_U16, GUID,   NAME,   TAG,    GC_U8, GC_U8, CAPE,
                         GC_U8,  GC_U32, GC_U32, GC_U32, GC_U32, GC_U8};
const uint32_t R293[] = {293, GC_U16, GC_U8, GC_U32};
const uint32_t R294[] = {294, GUID, NAME, TAG, CHAR_NAME, GC_U32, GC_U32, GC_U8};
const uint32_t R295[] = {295, GUID, GC_U8};
const uint32_t R296[] = {296, GC_U16, GC_U32};
const uint32_t R297[] = {297, GC_U16, GC_U8};
const uint32_t R298[] = {298,    CHAR_NAME, CHAR_NAME, CHAR_NAME, GC_STR(GUILD_NOTE_CHARS),
                         GC_U32, GC_U32,    GC_U32,    GC_U32,    GC_U8};
const uint32_t R299[] = {299, CHAR_NAME};
const uint32_t R300[] = {300, CHAR_NAME};
const uint32_t R301[] = {301, CHAR_NAME};
const uint32_t R302[] = {302, GC_U32, GC_STR(GUILD_NOTE_CHARS)};
const uint32_t R303[] = {303, GC_U32, GC_U32};
const uint32_t R304[] = {304, GC_U8};
const uint32_t R305[] = {305, GC_U16};
const uint32_t R306[] = {306, GC_STR(GUILD_MOTD_CHARS), CHAR_NAME};
const uint32_t R307[] = {307, GC_U16, GC_U32};
const uint32_t R308[] = {308};
const uint32_t R309[] = {309, GC_U32, GC_U8};
const uint32_t R310[] = {310, GC_U32};
const uint32_t R311[] = {311};

GuildCliContext *Context() {
  return GuildCliGetContext();
}

void ReadCape(MsgRecordFields *r, uint32_t cape[GUILD_CAPE_WORDS]) {
  for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
    cape[i] = r->U32();
}

// A tag comes in a room of six units and is kept in five.
void ReadTag(MsgRecordFields *r, char16_t tag[GUILD_TAG_CHARS]) {
  // The whole six-unit room has to be read, or the next field would be read from the wrong place;
  // the cut to five comes only in the copy.
  char16_t field[GUILD_TAG_FIELD_CHARS];
  r->Text(field, GUILD_TAG_FIELD_CHARS);
  GuildCliCopy(tag, field, GUILD_TAG_CHARS);
}

// The record a message about one guild names; it must be known.
GuildCliGuild *Known(uint32_t guildId) {
  // The id is the index into the table, so it is checked against the count first. Callers turn a
  // null into a fault.
  GuildCliContext *c = Context();
  return guildId < c->guilds.Count() ? c->guilds[guildId] : nullptr;
}

// Id 0 stands for no guild: without the first test, a message naming guild 0 would pass for the
// player's own while the player has none.
bool IsOwn(uint32_t guildId) {
  return guildId && guildId == Context()->guildId;
}

// ---------------------------------------------------------------------------
// Handlers

uint32_t RecvAllianceAdd(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t guildId = r.U32();
  const uint8_t *guid = r.Block(GUILD_GUID_BYTES);
  uint32_t kind = r.U32();
  // Each read moves the reader on, and C++ does not fix the order in which arguments are
  // evaluated. So the earlier fields go into locals first and only the last one is read inside the
  // call.
  return GuildCliAllianceAdd(guildId, guid, kind, r.U32());
}

uint32_t RecvAllianceRemove(const void *record, void *) {
  MsgRecordFields r(record);
  GuildCliAllianceRemove(r.Block(GUILD_GUID_BYTES));
  return 1;
}

uint32_t RecvOwnGuild(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t guildId = r.U32();
  const uint8_t *guid = r.Block(GUILD_GUID_BYTES);
  return GuildCliSetOwnGuild(guildId, guid, r.U32());
}

uint32_t RecvLeave(const void *record, void *) {
  // 284 and 308 both mean leaving; the flag is true for 308 alone.
  GuildCliLeave(ByteGetLe32((const uint8_t *)record) == 308);
  return 1;
}

// Gathers the fields in the order of R285, where the four numbers come before the texts and the
// cape, and hands the whole mission on; the result of GuildCliAddMission decides the handler's.
uint32_t RecvMission(const void *record, void *) {
  MsgRecordFields r(record);
  GuildCliMission m = {};
  m.missionId = r.U32();
  m.value1 = r.U32();
  m.side = r.U32();
  m.value2 = r.U32();
  r.Text(m.name, GUILD_NAME_CHARS);
  ReadTag(&r, m.tag);
  ReadCape(&r, m.cape);
  return GuildCliAddMission(m);
}

uint32_t RecvMissionsComplete(const void *record, void *) {
  MsgRecordFields r(record);
  // Read on its own line because it is the first field on the wire; a second read in the same call
  // would have no fixed order.
  uint32_t value4 = r.U32();
  GuildCliCompleteMissions(value4, r.U32());
  return 1;
}

uint32_t RecvReady(const void *, void *) {
  // Set before the broadcast, so a listener that looks at the context already finds it ready.
  Context()->ready = 1;
  GuildCliBroadcast(UI_MSG_GUILD_READY);
  return 1;
}

uint32_t RecvRank(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t rank = r.U32();
  // Checked before anything is stored, as RankAtLeast later compares this rank to decide which
  // requests may go out. A faulty rank leaves the old one in place.
  if (rank >= GUILD_RANKS)
    return GuildCliFault("rank past the ranks", rank);
  Context()->rank = rank;
  GuildCliBroadcast(UI_MSG_GUILD_RANK, {rank});
  return 1;
}

// 289, 296 and 307: one value of a known guild; the own guild's is told.
uint32_t RecvGuildValue(const void *record, void *) {
  MsgRecordFields r(record);
  // The handler serves three messages of the same layout, so the id in the record's first word
  // tells which value this is.
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  // Separate declarators are evaluated left to right, so the two reads keep the wire order.
  uint32_t guildId = r.U32(), value = r.U32();
  GuildCliGuild *g = Known(guildId);
  if (!g)
    return GuildCliFault("guild", guildId);
  uint32_t notice;
  switch (id) {
    case 289:
      g->score2 = value;
      notice = UI_MSG_GUILD_SCORE2;
      break;
    case 296:
      g->standing = value;
      notice = UI_MSG_GUILD_STANDING;
      break;
    // 307, the only other id the receive table sends here.
    default:
      g->score1 = value;
      notice = UI_MSG_GUILD_SCORE1;
      break;
  }
  // The value is stored for whichever known guild is named, but the notice carries no guild id, so
  // telling it for another guild would look like a change to the player's own.
  if (IsOwn(guildId))
    GuildCliBroadcast(notice, {value});
  return 1;
}

uint32_t RecvEvent(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t kind = r.U32();
  // The text lives on this stack frame, so whatever is kept of it has to be copied by
  // GuildCliAddEvent.
  char16_t text[GUILD_EVENT_CHARS];
  r.Text(text, GUILD_EVENT_CHARS);
  return GuildCliAddEvent(kind, text);
}

uint32_t RecvInfo(const void *record, void *) {
  MsgRecordFields r(record);
  // 291 and 292 share this handler; only 292 carries the territory, the two scores and the
  // standing.
  const bool full = ByteGetLe32((const uint8_t *)record) == 292;
  // Zeroed, so after a 291 the territory, scores and standing are 0. GuildCliStoreInfo is given
  // `full` as well, so it can tell fields that did not come from ones sent as 0.
  GuildCliInfo info = {};
  info.guildId = r.U32();
  memcpy(info.guid, r.Block(GUILD_GUID_BYTES), GUILD_GUID_BYTES);
  r.Text(info.name, GUILD_NAME_CHARS);
  ReadTag(&r, info.tag);
  info.level = r.U32();
  // This extra field lies between level and cape. Reading it for a 291 would take the first cape
  // word as the territory and shift everything after it.
  if (full)
    info.territory = r.U32();
  ReadCape(&r, info.cape);
  info.faction = r.U32();
  info.factionPoints = r.U32();
  if (full) {
    info.score2 = r.U32();
    info.score1 = r.U32();
    info.standing = r.U32();
  }
  // Last in both forms, after the long form's three extra words.
  info.flags = r.U32();
  GuildCliStoreInfo(info, full);
  return 1;
}

uint32_t RecvFaction(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t guildId = r.U32(), faction = r.U32(), points = r.U32();
  GuildCliGuild *g = Known(guildId);
  if (!g)
    return GuildCliFault("guild", guildId);
  // Both values are stored before the notice, so a listener that reads the guild back sees the
  // pair agree.
  g->faction = faction;
  g->factionPoints = points;
  if (IsOwn(guildId))
    GuildCliBroadcast(UI_MSG_GUILD_FACTION, {faction, points});
  return 1;
}

// Keeps the GUID and the kind because AnswerInvitation sends both back to the server when the
// player accepts or declines.
uint32_t RecvInvitation(const void *record, void *) {
  MsgRecordFields r(record);
  GuildCliInvitation inv = {};
  memcpy(inv.guid, r.Block(GUILD_GUID_BYTES), GUILD_GUID_BYTES);
  r.Text(inv.guildName, GUILD_NAME_CHARS);
  ReadTag(&r, inv.guildTag);
  r.Text(inv.inviterName, GUILD_CHAR_NAME_CHARS);
  inv.value1 = r.U32();
  inv.value2 = r.U32();
  inv.kind = r.U32();
  return GuildCliAddInvitation(inv);
}

uint32_t RecvInvitationRemoved(const void *record, void *) {
  MsgRecordFields r(record);
  // Points into the record and is good only while this handler runs. It is read before the kind,
  // which follows it on the wire.
  const uint8_t *guid = r.Block(GUILD_GUID_BYTES);
  GuildCliRemoveInvitation(guid, r.U32());
  return 1;
}

uint32_t RecvLevel(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t guildId = r.U32(), level = r.U32();
  GuildCliGuild *g = Known(guildId);
  if (!g)
    return GuildCliFault("guild", guildId);
  g->level = level;
  // Told for every known guild, not just the player's own, and so the payload starts with the
  // guild id.
  GuildCliBroadcast(UI_MSG_GUILD_LEVEL, {guildId, level});
  return 1;
}

uint32_t RecvMember(const void *record, void *) {
  MsgRecordFields r(record);
  GuildCliMember m;
  r.Text(m.name, GUILD_CHAR_NAME_CHARS);
  r.Text(m.charName, GUILD_CHAR_NAME_CHARS);
  r.Text(m.thirdName, GUILD_CHAR_NAME_CHARS);
  r.Text(m.note, GUILD_NOTE_CHARS);
  // It still has to be read, or lastSeenMinutes and the fields after it would each take the value
  // before their own.
  r.U32();  // a value the client does not keep
  m.lastSeenMinutes = r.U32();
  m.value = r.U32();
  m.online = r.U32();
  m.rank = r.U32();
  return GuildCliAddMember(m);
}

// Three messages that carry only a name. 299 removes that member. 300, like 302, 303 and 304, only
// fills the pending update and sets a flag for what it filled. 301 closes the series: its name
// says whose entry the gathered changes go to, so the parts have to come before it.
uint32_t RecvMemberName(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t name[GUILD_CHAR_NAME_CHARS];
  r.Text(name, GUILD_CHAR_NAME_CHARS);
  switch (ByteGetLe32((const uint8_t *)record)) {
    case 299:
      GuildCliRemoveMember(name);
      return 1;
    case 300: {
      // Here the name is the new charName, not the member it belongs to; that one is known only
      // when 301 comes.
      GuildCliMemberUpdate *u = GuildCliPendingUpdate();
      u->flags |= GUILD_UPDATE_CHAR_NAME;
      GuildCliCopy(u->charName, name, GUILD_CHAR_NAME_CHARS);
      return 1;
    }
    default:
      return GuildCliApplyUpdate(name);
  }
}

uint32_t RecvUpdateNote(const void *record, void *) {
  MsgRecordFields r(record);
  r.U32();  // a value the client does not keep
  // The note is read straight into the pending update, and the flag marks it as given. An empty
  // note is thus still a change, distinct from no note at all.
  GuildCliMemberUpdate *u = GuildCliPendingUpdate();
  r.Text(u->note, GUILD_NOTE_CHARS);
  u->flags |= GUILD_UPDATE_NOTE;
  return 1;
}

uint32_t RecvUpdateStatus(const void *record, void *) {
  MsgRecordFields r(record);
  GuildCliMemberUpdate *u = GuildCliPendingUpdate();
  u->lastSeenMinutes = r.U32();
  u->online = r.U32();
  // One flag covers both values, as they come together in one message.
  u->flags |= GUILD_UPDATE_STATUS;
  return 1;
}

uint32_t RecvUpdateRank(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t rank = r.U32();
  // Refused before the pending update is touched, so a faulty rank neither sets the flag nor
  // changes parts gathered so far.
  if (rank >= GUILD_RANKS)
    return GuildCliFault("member rank past the ranks", rank);
  GuildCliMemberUpdate *u = GuildCliPendingUpdate();
  u->rank = rank;
  u->flags |= GUILD_UPDATE_RANK;
  return 1;
}

uint32_t RecvHall(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t missionId = r.U32();
  Context()->hallMissionId = missionId;
  GuildCliBroadcast(UI_MSG_GUILD_HALL, {missionId});
  return 1;
}

// A text that can go into a coded text as a literal: no control words.
bool IsLiteral(const char16_t *text) {
  for (; *text; ++text)
    if (*text < STRING_CHAR_FIRST)
      return false;
  return true;
}

uint32_t RecvMotd(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t motd[GUILD_MOTD_CHARS], author[GUILD_CHAR_NAME_CHARS];
  r.Text(motd, GUILD_MOTD_CHARS);
  r.Text(author, GUILD_CHAR_NAME_CHARS);
  // Both texts are checked before either is copied, so a dropped message leaves the former text
  // and author together. The return of 1 counts it as handled, not as a fault.
  if (!IsLiteral(motd) || !IsLiteral(author)) {
    // It could not go into the chat line; the rest of the connection can.
    GuildCliGetServices()->log(2, "GuildCli: message of the day with control words, dropped");
    return 1;
  }
  GuildCliContext *c = Context();
  GuildCliCopy(c->motd, motd, GUILD_MOTD_CHARS);
  GuildCliCopy(c->motdAuthor, author, GUILD_CHAR_NAME_CHARS);
  // An empty text is stored and told to the UI like another, but puts no line in the chat.
  if (c->motd[0]) {
    // The arguments go in pairs, a parameter code and its text, author first and then message, and
    // the 0 ends the list.
    const char16_t *line = TextEncodeIdArgs(GUILD_TEXT_MOTD, TEXT_PARAM_LITERAL_FIRST,
                                            c->motdAuthor, TEXT_PARAM_LITERAL_FIRST + 1, c->motd,
                                            0);
    GuildCliGetServices()->displayCodedText(GUILD_COMM_TYPE, line);
  }
  // The words point at the context's copies and not at the local arrays, which end with this
  // handler. The next message of the day overwrites the context's text.
  GuildCliBroadcast(UI_MSG_GUILD_MOTD,
                    {(MsgFieldValue)c->motd, (MsgFieldValue)GuildCliGetMotdAuthor()});
  return 1;
}

uint32_t RecvResult(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t tx = r.U32();
  // The tx names the request being answered. Refuse sends the same UI message, so a listener
  // handles the server's answers and local refusals alike. Inside braces the words are evaluated
  // left to right.
  GuildCliBroadcast(UI_MSG_GUILD_RESULT, {tx, r.U32()});
  return 1;
}

uint32_t RecvRedirectWord(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t value = r.U32();
  GuildCliContext *c = Context();
  // Keeps the greatest value so far, and 0 resets it: 5, then 3, leaves 5; 8 then makes it 8; 0
  // makes it 0, after which 3 is taken.
  c->redirectWord = value && c->redirectWord > value ? c->redirectWord : value;
  return 1;
}

uint32_t RecvDe(const void *, void *) {
  GuildCliBroadcast(UI_MSG_GUILD_DE);
  return 1;
}

#define RECV(n, proc) GC_RECV(R##n, proc)

// Pairs each description with its handler. A handler listed for several ids reads the id from the
// record to tell them apart: RecvLeave, RecvGuildValue and RecvMemberName, and RecvInfo for its
// two forms.
const MsgRecvDef s_recvTable[] = {
    RECV(281, RecvAllianceAdd),     RECV(282, RecvAllianceRemove), RECV(283, RecvOwnGuild),
    RECV(284, RecvLeave),           RECV(285, RecvMission),        RECV(286, RecvMissionsComplete),
    RECV(287, RecvReady),           RECV(288, RecvRank),           RECV(289, RecvGuildValue),
    RECV(290, RecvEvent),           RECV(291, RecvInfo),           RECV(292, RecvInfo),
    RECV(293, RecvFaction),         RECV(294, RecvInvitation),     RECV(295, RecvInvitationRemoved),
    RECV(296, RecvGuildValue),      RECV(297, RecvLevel),          RECV(298, RecvMember),
    RECV(299, RecvMemberName),      RECV(300, RecvMemberName),     RECV(301, RecvMemberName),
    RECV(302, RecvUpdateNote),      RECV(303, RecvUpdateStatus),   RECV(304, RecvUpdateRank),
    RECV(305, RecvHall),            RECV(306, RecvMotd),           RECV(307, RecvGuildValue),
    RECV(308, RecvLeave),           RECV(309, RecvResult),         RECV(310, RecvRedirectWord),
    RECV(311, RecvDe),
};
// The count given to MsgChannelRegister is this constant, so a description without its row here
// stops the build.
static_assert(std::size(s_recvTable) == GUILD_RECV_MESSAGES);

// GuildCliRegisterMessages, once before main.
struct RegisterMessages {
  // Placed below both tables: objects of one source file are initialized in order, so the tables
  // are filled by the time this runs.
  RegisterMessages() { GuildCliRegisterMessages(); }
} s_registerMessages;

// ---------------------------------------------------------------------------
// Requests

void Refuse(uint32_t tx, uint32_t code) {
  GuildCliBroadcast(UI_MSG_GUILD_RESULT, {tx, code});
}

// Ranks grow with authority, so a higher one passes too. On failure the refusal has already been
// told, and the caller has only to return. With rank 4, the test's officer requests pass and its
// leader requests are refused.
bool RankAtLeast(uint32_t tx, uint32_t rank) {
  if (Context()->rank >= rank)
    return true;
  Refuse(tx, GUILD_RESULT_RANK);
  return false;
}

// {id, tx, name} for a player of at least `rank`.
void NameRequest(uint32_t id, uint32_t rank, uint32_t tx, const char16_t *name) {
  if (!RankAtLeast(tx, rank))
    return;
  // Cut to the room the field has in the description. The word sent is a pointer to this local
  // array, so it holds only until GuildCliSend returns.
  char16_t cut[GUILD_CHAR_NAME_CHARS];
  GuildCliCopy(cut, name, GUILD_CHAR_NAME_CHARS);
  GuildCliSend({id, tx, (MsgFieldValue)cut});
}

void Invite(uint32_t kind, uint32_t tx, const char16_t *name) {
  // Kind 0 invites a whole guild and needs the leader; kinds 1 and 2, member and guest, need an
  // officer.
  if (!RankAtLeast(tx, kind == 0 ? GUILD_RANK_LEADER : GUILD_RANK_OFFICER))
    return;
  char16_t cut[GUILD_NAME_CHARS];
  GuildCliCopy(cut, name, GUILD_NAME_CHARS);
  // The kind goes after the name, as in S180; NamedRequest has them the other way round.
  GuildCliSend({180, tx, (MsgFieldValue)cut, kind});
}

void AnswerInvitation(uint32_t id, uint32_t tx, uint32_t slot) {
  // An empty or unknown slot is refused here, so no answer leaves without a GUID. No rank is asked
  // for, as the player may be in no guild yet.
  const GuildCliInvitation *inv = GuildCliGetInvitation(slot);
  if (!inv) {
    Refuse(tx, GUILD_RESULT_NO_INVITATION);
    return;
  }
  // Sends back the stored GUID and kind, so the server can tell which invitation is meant. The
  // entry stays in its slot; message 295 is what removes it.
  GuildCliSend({id, tx, (MsgFieldValue)inv->guid, inv->kind});
}

void NamedRequest(uint32_t kind, uint32_t tx, const char16_t *name) {
  if (!RankAtLeast(tx, GUILD_RANK_OFFICER))
    return;
  char16_t cut[GUILD_NAME_CHARS];
  GuildCliCopy(cut, name, GUILD_NAME_CHARS);
  // Kind before name, as S190 lays them out.
  GuildCliSend({190, tx, kind, (MsgFieldValue)cut});
}

}  // namespace

void GuildCliLeaderNameRequest1(uint32_t tx, const char16_t *name) {
  NameRequest(178, GUILD_RANK_LEADER, tx, name);
}

void GuildCliLeaderNameRequest2(uint32_t tx, const char16_t *name) {
  NameRequest(179, GUILD_RANK_LEADER, tx, name);
}

void GuildCliInviteGuild(uint32_t tx, const char16_t *name) {
  Invite(0, tx, name);
}

void GuildCliInviteMember(uint32_t tx, const char16_t *name) {
  Invite(1, tx, name);
}

void GuildCliInviteGuest(uint32_t tx, const char16_t *name) {
  Invite(2, tx, name);
}

void GuildCliAcceptInvitation(uint32_t tx, uint32_t slot) {
  AnswerInvitation(181, tx, slot);
}

void GuildCliDeclineInvitation(uint32_t tx, uint32_t slot) {
  AnswerInvitation(182, tx, slot);
}

void GuildCliOfficerNameRequest1(uint32_t tx, const char16_t *name) {
  NameRequest(183, GUILD_RANK_OFFICER, tx, name);
}

void GuildCliLeaderValueRequest(uint32_t tx, uint32_t value) {
  if (RankAtLeast(tx, GUILD_RANK_LEADER))
    GuildCliSend({184, tx, value});
}

void GuildCliOfficerNameRequest2(uint32_t tx, const char16_t *name) {
  NameRequest(185, GUILD_RANK_OFFICER, tx, name);
}

// Needs no rank, and changes nothing locally: the client's own guild data is dropped when
// RecvLeave gets the server's message.
void GuildCliLeaveGuild(uint32_t tx) {
  GuildCliSend({186, tx});
}

void GuildCliLeaveAlliance(uint32_t tx) {
  // The guild that leads the alliance cannot leave it this way. The request is then dropped with
  // no result for its tx, unlike the rank refusals. The same holds when both ids are 0.
  if (GuildCliGetAllianceLeaderGuildId() != GuildCliGetPlayerGuildId())
    GuildCliSend({187, tx});
}

void GuildCliOfficerNameRequest3(uint32_t tx, const char16_t *name) {
  NameRequest(188, GUILD_RANK_OFFICER, tx, name);
}

void GuildCliSetMotd(uint32_t tx, const char16_t *text) {
  // Checked before the copy, so a refused call neither reads the text nor sends. The context's own
  // message of the day changes only when the server's 306 comes back.
  if (!RankAtLeast(tx, GUILD_RANK_OFFICER))
    return;
  char16_t cut[GUILD_MOTD_CHARS];
  GuildCliCopy(cut, text, GUILD_MOTD_CHARS);
  GuildCliSend({189, tx, (MsgFieldValue)cut});
}

void GuildCliNamedRequestKind0(uint32_t tx, const char16_t *name) {
  NamedRequest(0, tx, name);
}

void GuildCliNamedRequestKind2(uint32_t tx, const char16_t *name) {
  NamedRequest(2, tx, name);
}

// Both tables are constants that last as long as the program, so the channel may go on pointing at
// them. `owner` is passed through unchanged.
void GuildCliRegisterMessages(void *owner) {
  MsgChannelRegister(GC_PROTOCOL_GAME, owner, s_sendTable, GUILD_SEND_MESSAGES, s_recvTable,
                     GUILD_RECV_MESSAGES);
}

// Searches by the id that opens each description, so the order of the table's rows does not
// matter. An id the guild does not receive gives null, which the caller has to check.
GuildCliRecvProc GuildCliGetRecvProc(uint32_t messageId) {
  for (const MsgRecvDef &def : s_recvTable)
    if (def.cmds[0] == messageId)
      return def.dispatch;
  return nullptr;
}
