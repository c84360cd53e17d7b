// The party messages of the game connection: their tables, the receive
// handlers, and the player's requests with the rules that decide whether
// each goes out and the texts that report a refusal.
#include <iterator>

#include "engine/text/text.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgrecord.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcmsgdef.h"
#include "yv/party/cli/partycli_internal.h"

namespace {

// ---------------------------------------------------------------------------
// Descriptions

#define P_U16S MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 1, PARTY_MISSION_LIST_MAX), \
               MSG_FIELD(MSG_FIELD_ARRAY, 0, 0)

// Ties the party client to the game connection in both directions. For an incoming message the
// receive table pairs a field description with a handler, which reads the decoded fields in that
// order, calls a party operation or changes the state flags, and broadcasts a UI message; a return
// of 0 ends the connection. Outgoing requests first check conditions such as the own party, the
// leader flag and the pending bits. A pending bit set by a request holds back further ones until
// an answer clears it.
const uint32_t S151[] = {151};
const uint32_t S152[] = {152};
const uint32_t S153[] = {153};
const uint32_t S154[] = {154, GC_U8};
const uint32_t S155[] = {155, GC_U16};
const uint32_t S156[] = {156, GC_U16};
const uint32_t S157[] = {157, GC_U16};
const uint32_t S158[] = {158, GC_U16};
const uint32_t S159[] = {159, GC_U16};
const uint32_t S160[] = {160, GC_STR(PARTY_INVITE_NAME_CHARS)};
const uint32_t S161[] = {161};
const uint32_t S162[] = {162};
const uint32_t S163[] = {163, GC_U8, GC_STR(PARTY_JOIN_TEXT_CHARS)};
const uint32_t S164[] = {164, GC_U8};
// Mission, value and option, in the order in which EnterRule lists them for the send.
const uint32_t S165[] = {165, GC_U16, GC_U32, GC_U8};
const uint32_t S166[] = {166};
const uint32_t S167[] = {167, GC_U16};
const uint32_t S168[] = {168, GC_U16};
const uint32_t S169[] = {169, GC_U8, GC_STR(PARTY_SEARCH_COMMENT_CHARS), GC_U16};
const uint32_t S170[] = {170};
const uint32_t S171[] = {171, GC_U16};
const uint32_t S172[] = {172, GC_U16};
const uint32_t S173[] = {173, GC_U8};
const uint32_t S174[] = {174, GC_U8};
const uint32_t S175[] = {175, GC_BLOCK(16), GC_U8};
const uint32_t S176[] = {176, GC_U16, GC_U8, GC_U16, GC_U8, GC_U8};
const uint32_t S177[] = {177, GC_U8};
const MsgSendDef s_sendTable[] = {
    GC_DEF(S151), GC_DEF(S152), GC_DEF(S153), GC_DEF(S154), GC_DEF(S155), GC_DEF(S156),
    GC_DEF(S157), GC_DEF(S158), GC_DEF(S159), GC_DEF(S160), GC_DEF(S161), GC_DEF(S162),
    GC_DEF(S163), GC_DEF(S164), GC_DEF(S165), GC_DEF(S166), GC_DEF(S167), GC_DEF(S168),
    GC_DEF(S169), GC_DEF(S170), GC_DEF(S171), GC_DEF(S172), GC_DEF(S173), GC_DEF(S174),
    GC_DEF(S175), GC_DEF(S176), GC_DEF(S177),
};
// Registration passes the constant as the table's length, so a description added or dropped
// without changing it stops the build.
static_assert(std::size(s_sendTable) == PARTY_SEND_MESSAGES);

// Shared by 441 and 443, since ReadBattle reads both: index, kind, name, two values, tournament.
#define BATTLE GC_U8, GC_U8, GC_STR(PARTY_BATTLE_NAME_CHARS), GC_U32, GC_U8, GC_U32
const uint32_t R440[] = {440, GC_U16, GC_U8};
const uint32_t R441[] = {441, BATTLE};
const uint32_t R442[] = {442};
const uint32_t R443[] = {443, BATTLE};
const uint32_t R444[] = {444};
const uint32_t R445[] = {445, GC_U8};
const uint32_t R446[] = {446, GC_U8};
const uint32_t R447[] = {447};
const uint32_t R448[] = {448};
const uint32_t R449[] = {449, GC_U16, GC_U8, GC_STR(PARTY_TEXT_CHARS)};
const uint32_t R450[] = {450, GC_U8};
const uint32_t R451[] = {451, GC_U32};
const uint32_t R452[] = {452, GC_U8};
const uint32_t R453[] = {453, GC_U16, GC_U16, GC_STR(PARTY_HENCHMAN_NAME_CHARS), GC_U8, GC_U8};
const uint32_t R454[] = {454, GC_U16, GC_U16};
const uint32_t R455[] = {455, GC_U16};
const uint32_t R456[] = {456, GC_U16, GC_U16, GC_U16, GC_U8, GC_U8};
const uint32_t R457[] = {457, GC_U16, GC_U16, GC_U16};
const uint32_t R458[] = {458, GC_U16};
const uint32_t R459[] = {459, GC_U16};
const uint32_t R460[] = {460, GC_U16};
const uint32_t R461[] = {461, GC_U16};
const uint32_t R462[] = {462, GC_U16};
const uint32_t R463[] = {463, GC_U16};
const uint32_t R464[] = {464, GC_U8};
const uint32_t R465[] = {465, GC_U16, GC_U16, GC_U8};
const uint32_t R466[] = {466, GC_U16, GC_U16};
const uint32_t R467[] = {467, GC_U16, GC_U16};
const uint32_t R468[] = {468, GC_U16, GC_U16};
const uint32_t R469[] = {469, GC_U16, GC_U16};
const uint32_t R470[] = {470, GC_U16, GC_U16};
const uint32_t R471[] = {471, GC_U16, GC_U16, GC_U8};
const uint32_t R472[] = {472, GC_U16};
const uint32_t R473[] = {473, GC_U16};
const uint32_t R474[] = {474, GC_STR(PARTY_TEXT_CHARS)};
const uint32_t R475[] = {475};
const uint32_t R476[] = {476, GC_U8};
// A counted array of 16-bit words, then up to 16 groups of three 32-bit words. RecvMissionList
// depends on this layout.
const uint32_t R477[] = {477, P_U16S, GC_GROUP(16), GC_U32, GC_U32, GC_U32};
const uint32_t R478[] = {478};
const uint32_t R479[] = {479, GC_U8, GC_U8, GC_STR(PARTY_TEXT_CHARS)};
const uint32_t R480[] = {480, GC_U16, GC_U8};
const uint32_t R481[] = {481, GC_U16, GC_U16};
const uint32_t R482[] = {482, GC_U16, GC_U16};
// RecvSearchEntry reads these fields one by one in this order, so a change here needs the same
// change there.
const uint32_t R483[] = {483,   GC_U16, GC_U16, GC_U8, GC_U8,
                         GC_U8, GC_U8,  GC_U8,  GC_STR(PARTY_SEARCH_COMMENT_CHARS),
                         GC_STR(PARTY_SEARCH_NAME_CHARS), GC_U8, GC_U8, GC_U8, GC_U32};
const uint32_t R484[] = {484, GC_U16};
const uint32_t R485[] = {485, GC_U16};
const uint32_t R486[] = {486, GC_U16, GC_U8, GC_U8};
const uint32_t R488[] = {488, GC_U16, GC_U8, GC_U8};
const uint32_t R489[] = {489, GC_U8};
const uint32_t R490[] = {490, GC_STR(PARTY_TEXT_CHARS)};
const uint32_t R491[] = {491, GC_U8};
const uint32_t R492[] = {492, GC_U8};

// ---------------------------------------------------------------------------
// Result texts

const uint32_t NONE = 100298;  // a code without its own text
// The result code is the index: code 3 gives 2582 and code 55 gives 2610. An entry put in the
// middle would shift the text of each later code, so a code without a text keeps its place with
// NONE.
const uint32_t RESULT_TEXTS[PARTY_RESULT_CODES] = {
    59896, 63117, NONE,  2582,  2583,  2584,  62668, 55090, 55091, 2585,  2587,  2588,
    2589,  62670, 2590,  2591,  59836, 59837, 61676, 59897, 64065, 64066, 64067, 61677,
    59898, 59838, 59899, 61678, 59900, 64903, 68607, 80958, 2592,  NONE,  2593,  2594,
    2595,  2596,  2597,  2598,  NONE,  NONE,  2599,  2600,  75274, 77637, 2601,  2602,
    2603,  2604,  2605,  2606,  2607,  2608,  2609,  2610,  2611,  2612,  2613,  2614,
    2615,  57807, 57808, 2616,  51802, 2617,  51803, 2618,  57809, 2619,  82876, 83575,
    83576, 85987, 88098, 88099, 89153, 89154, 89155, 89156,
};
// Indexed by the number in 491 and 492; index 7, the last one, gives 51804.
const uint32_t INDEX_TEXTS[PARTY_RESULT_INDEXES] = {33746, 2620, 2621, 2622,
                                                    2623,  2624, 2625, 51804};

PartyCliState *State() {
  return &PartyCliGetContext()->party;
}

// An empty text passes, as it stands for no text. On false the callers for 449, 474 and 490 drop
// the message, while 479 still takes the new state.
bool ValidText(const char16_t *text, uint32_t messageId) {
  if (!text[0] || TextValidateCoded(text))
    return true;
  // Used for its log line only. Its 0 is not passed on, so a bad text does not end the connection.
  PartyCliFault("text not a valid coded text, message dropped", messageId);
  return false;
}

// Tells the player twice, in a chat line and in a UI message with the code and the text. Entry
// results don't come through here: their notice has a third word and no chat line.
void Report(uint32_t code, uint32_t uiMessage) {
  const char16_t *text = PartyCliResultText(code);
  PartyCliGetServices()->displayCodedText(PARTY_COMM_TYPE, text);
  PartyCliBroadcast(uiMessage, {code, (MsgFieldValue)text});
}

// ---------------------------------------------------------------------------
// Handlers

uint32_t RecvOwnParty(const void *record, void *) {
  MsgRecordFields r(record);
  // Each field goes into a local first because C++ leaves the order of argument evaluation open:
  // two reads inside one call could swap party and leader. The handlers below put at most one read
  // in an argument list for the same reason.
  uint32_t party = r.U32();
  uint32_t leader = r.U32();
  // The operation's false becomes 0 here, which ends the connection.
  return PartyCliSetOwnParty(party, leader);
}

PartyCliBattle ReadBattle(MsgRecordFields *r) {
  PartyCliBattle b = {};
  b.index = r->U32();
  b.kind = r->U32();
  r->Text(b.name, PARTY_BATTLE_NAME_CHARS);
  b.value1 = r->U32();
  b.value2 = r->U32();
  b.tournamentId = r->U32();
  return b;
}

uint32_t RecvBattle(const void *record, void *) {
  MsgRecordFields r(record);
  PartyCliStoreBattle(ReadBattle(&r), true);
  return 1;
}

uint32_t RecvBattleQuiet(const void *record, void *) {
  MsgRecordFields r(record);
  PartyCliStoreBattle(ReadBattle(&r), false);
  return 1;
}

uint32_t RecvBattlesCleared(const void *, void *) {
  PartyCliDeleteBattles(State());
  PartyCliBroadcast(UI_MSG_PARTY_BATTLES);
  return 1;
}

// Changes nothing itself. Since 443 stores a battle without a notice, several of them can be
// followed by one 444 that announces the lot.
uint32_t RecvBattlesChanged(const void *, void *) {
  PartyCliBroadcast(UI_MSG_PARTY_BATTLES);
  return 1;
}

uint32_t RecvBattleDeleted(const void *record, void *) {
  MsgRecordFields r(record);
  return PartyCliDeleteBattle(r.U32());
}

uint32_t RecvQueueResult(const void *record, void *) {
  MsgRecordFields r(record);
  // Cleared before the report, so a listener that asks again from within the notice is not refused
  // as pending.
  State()->flags &= ~PARTY_FLAG_PENDING_QUEUE;
  Report(r.U32(), UI_MSG_PARTY_QUEUE_RESULT);
  return 1;
}

uint32_t RecvActive(const void *, void *) {
  // Taken for each 447, even when the party is already active: after two 447 and one 448 the
  // membership is still locked.
  PartyCliLockAcquire();
  PartyCliState *s = State();
  // 447 is also the answer to 151, so it frees the pending bit. From here on QueueRule refuses 151
  // and lets 152 through.
  s->flags = (s->flags & ~PARTY_FLAG_PENDING_QUEUE) | PARTY_FLAG_ACTIVE;
  PartyCliBroadcast(UI_MSG_PARTY_ACTIVE, {1});
  return 1;
}

uint32_t RecvInactive(const void *, void *) {
  PartyCliState *s = State();
  PartyCliDeleteBattles(s);
  PartyCliBroadcast(UI_MSG_PARTY_BATTLES);
  // Both bits go before the notice, so a listener already finds the party inactive and the queue
  // request answered.
  s->flags &= ~(PARTY_FLAG_PENDING_QUEUE | PARTY_FLAG_ACTIVE);
  PartyCliBroadcast(UI_MSG_PARTY_ACTIVE, {0});
  // Without a held lock this gives 0 and the connection ends; the battles are gone and the notices
  // sent by then.
  return PartyCliLockRelease();
}

uint32_t RecvText449(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t value = r.U32(), flag = r.U32();
  char16_t text[PARTY_TEXT_CHARS];
  r.Text(text, PARTY_TEXT_CHARS);
  // A bad text drops the whole message, so the flag below keeps its old value.
  if (!ValidText(text, 449))
    return 1;
  PartyCliState *s = State();
  s->flags = flag ? s->flags | PARTY_FLAG_08 : s->flags & ~PARTY_FLAG_08;
  // The payload points at the local buffer: a listener that needs the text later has to copy it.
  // The flag goes before the value, the reverse of their order in the record.
  PartyCliBroadcast(UI_MSG_PARTY_TEXT, {(MsgFieldValue)text, flag, value});
  return 1;
}

uint32_t RecvRefused(const void *record, void *) {
  MsgRecordFields r(record);
  Report(r.U32(), UI_MSG_PARTY_REFUSED);
  return 1;
}

uint32_t RecvTournamentWord(const void *record, void *) {
  MsgRecordFields r(record);
  // Stored before the refresh, which is to work from the new word.
  State()->tournamentWord = r.U32();
  MissionCliTournamentRefresh();
  return 1;
}

uint32_t RecvMode(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t flag = r.U32();
  PartyCliState *s = State();
  // PartyCliSetModeFlag writes the same bit locally, without a notice; the server's word here
  // replaces it and is announced.
  s->flags = flag ? s->flags | PARTY_FLAG_MODE : s->flags & ~PARTY_FLAG_MODE;
  PartyCliBroadcast(UI_MSG_PARTY_MODE, {flag});
  return 1;
}

uint32_t RecvHenchmanAdded(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t party = r.U32(), agent = r.U32();
  char16_t name[PARTY_HENCHMAN_NAME_CHARS];
  r.Text(name, PARTY_HENCHMAN_NAME_CHARS);
  uint32_t v1 = r.U32(), v2 = r.U32();
  return PartyCliAddHenchman(party, agent, name, v1, v2);
}

uint32_t RecvHenchmanRemoved(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t party = r.U32();
  PartyCliRemoveHenchman(party, r.U32());
  return 1;
}

uint32_t RecvHenchmenCleared(const void *record, void *) {
  MsgRecordFields r(record);
  PartyCliClearHenchmen(r.U32());
  return 1;
}

uint32_t RecvHeroAdded(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t party = r.U32(), owner = r.U32(), agent = r.U32(), heroId = r.U32();
  return PartyCliAddHero(party, owner, agent, heroId, r.U32());
}

uint32_t RecvHeroRemoved(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t party = r.U32(), value = r.U32();
  PartyCliRemoveHero(party, value, r.U32());
  return 1;
}

uint32_t RecvInvite(const void *record, void *) {
  MsgRecordFields r(record);
  // The field reader starts behind the id, so the id is taken from the record's first four bytes.
  // It picks the list, sent or received, and for an unlink the reason the notice carries.
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  uint32_t party = r.U32();
  switch (id) {
    case 458: return PartyCliLinkInvite(party, false);
    case 459: return PartyCliLinkInvite(party, true);
    case 460: return PartyCliUnlinkInvite(party, false, 1);
    case 461: return PartyCliUnlinkInvite(party, true, 0);
    case 462: return PartyCliUnlinkInvite(party, true, 2);
    // 463, the one remaining id that the table routes here.
    default: return PartyCliUnlinkInvite(party, false, 3);
  }
}

uint32_t RecvLeader(const void *record, void *) {
  MsgRecordFields r(record);
  PartyCliState *s = State();
  // QueueRule, EnterRule and the battle rule test this bit directly, so a change of leader counts
  // from the next request on.
  s->flags = r.U32() ? s->flags | PARTY_FLAG_LEADER : s->flags & ~PARTY_FLAG_LEADER;
  PartyCliBroadcast(UI_MSG_PARTY_LEADER);
  return 1;
}

uint32_t RecvPlayerAdded(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t party = r.U32(), player = r.U32();
  return PartyCliAddPlayer(party, player, r.U32());
}

uint32_t RecvPlayerFlag(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  uint32_t party = r.U32(), player = r.U32();
  // Only the description of 471 has this field; for 466 to 469 a read would run past the record's
  // last field.
  uint32_t ready = id == 471 ? r.U32() : 0;
  return PartyCliChangePlayerFlag(id, party, player, ready);
}

uint32_t RecvPlayerRemoved(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t party = r.U32();
  return PartyCliRemovePlayer(party, r.U32());
}

// Opens a rebuild: the records that name this party up to the matching 473 fill its new contents
// quietly. A second 472 before that is a fault.
uint32_t RecvRebuildBegin(const void *record, void *) {
  MsgRecordFields r(record);
  return PartyCliBeginRebuild(r.U32());
}

// The id must be that of the party whose rebuild was begun; otherwise the result is 0 and the
// connection ends.
uint32_t RecvRebuildEnd(const void *record, void *) {
  MsgRecordFields r(record);
  return PartyCliEndRebuild(r.U32());
}

uint32_t RecvDialogText(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t text[PARTY_TEXT_CHARS];
  r.Text(text, PARTY_TEXT_CHARS);
  if (!ValidText(text, 474))
    return 1;
  PartyCliBroadcast(UI_MSG_PARTY_DIALOG_TEXT, {(MsgFieldValue)text});
  return 1;
}

uint32_t RecvObservedReady(const void *, void *) {
  State()->flags |= PARTY_FLAG_OBSERVED_READY;
  PartyCliBroadcast(UI_MSG_PARTY_OBSERVED_READY);
  return 1;
}

uint32_t RecvCancelResult(const void *record, void *) {
  MsgRecordFields r(record);
  State()->flags &= ~PARTY_FLAG_PENDING_CANCEL;
  Report(r.U32(), UI_MSG_PARTY_CANCEL_RESULT);
  return 1;
}

uint32_t RecvMissionList(const void *record, void *) {
  MsgRecordFields r(record);
  PartyCliContext *c = PartyCliGetContext();
  uint32_t count = r.U32();  // the decoder allows no more than the array's room
  // The decoded record keeps the array at its full room whatever the count, so the whole block is
  // consumed. Taking just 2 * count bytes would leave the reader inside the array, and the group
  // count below would be read from there.
  const uint8_t *values = r.Block(2 * PARTY_MISSION_LIST_MAX);
  c->missionList.SetAlloc(count, 0);
  for (uint32_t i = 0; i < count && i < PARTY_MISSION_LIST_MAX; ++i)
    c->missionList.Add(ByteGetLe16(values + 2 * i));
  uint32_t items = r.U32();
  c->missionDetails.SetCount(0);
  // The bound of 16 is the group limit in R477, and each item takes that description's three
  // words.
  for (uint32_t i = 0; i < items && i < 16; ++i) {
    PartyCliMissionDetail d;
    for (uint32_t &v : d.values)
      v = r.U32();
    c->missionDetails.Add(d);
  }
  // Marks the list as received, even an empty one. From now on PartyCliRequestMissionList answers
  // from the context and sends nothing.
  c->flags |= 1;
  PartyCliBroadcast(UI_MSG_PARTY_MISSION_LIST, {(MsgFieldValue)&c->missionList});
  return 1;
}

uint32_t RecvObserveAllowed(const void *, void *) {
  State()->flags |= PARTY_FLAG_OBSERVE_ALLOWED;
  PartyCliBroadcast(UI_MSG_PARTY_OBSERVE_ALLOWED);
  return 1;
}

// Follows the server's entry state, where 0 means not entering. Going 0, 2, 3, 0 takes the lock
// and announces entering at 2, only stores the 3, and at the final 0 announces the end and
// releases the lock.
uint32_t RecvEntryState(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t state = r.U32(), flag = r.U32();
  char16_t text[PARTY_TEXT_CHARS];
  r.Text(text, PARTY_TEXT_CHARS);
  if (!ValidText(text, 479))
    text[0] = 0;  // the state still changes; only the text is not shown
  PartyCliState *s = State();
  // Done before the comparison of states, so a message that repeats the current state still counts
  // as the answer to a pending request.
  s->flags &= ~(PARTY_FLAG_PENDING_CANCEL | PARTY_FLAG_PENDING_ENTRY);
  s->flags = state && flag ? s->flags | PARTY_FLAG_08 : s->flags & ~PARTY_FLAG_08;
  // Without this return a repeated 0 would release a lock that the entry does not hold, and the
  // entry handling would run again for no change.
  if (state == s->entryState)
    return 1;
  if (state && !s->entryState) {
    PartyCliLockAcquire();
    PartyCliBroadcast(UI_MSG_PARTY_ENTERING, {1});
    if (text[0])
      PartyCliBroadcast(UI_MSG_PARTY_TEXT, {(MsgFieldValue)text, flag, 0});
  } else if (!state) {
    PartyCliBroadcast(UI_MSG_PARTY_ENTERING, {0});
    // The release must match the one lock taken on the way in. When it fails the connection ends
    // and entryState is left as it was.
    if (!PartyCliLockRelease())
      return 0;
  }
  // Stored after the notices, so a listener that reads it during them still sees the old state,
  // but before the refresh, which needs the new one.
  s->entryState = state;
  MissionCliTournamentRefresh();
  return 1;
}

uint32_t RecvExtraSize(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t party = r.U32();
  PartyCliSetExtraSize(party, r.U32());
  return 1;
}

uint32_t RecvSearchMark(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  uint32_t first = r.U32();
  // 481 sets the mark from the first entry to the second, 482 takes it away.
  PartyCliMarkSearchRequest(first, r.U32(), id == 481);
  return 1;
}

uint32_t RecvSearchEntry(const void *record, void *) {
  MsgRecordFields r(record);
  PartyCliSearchEntry e = {};
  e.searchId = r.U32();
  e.value16 = r.U32();
  e.value = r.U32();
  e.value6 = r.U32();
  e.value7 = r.U32();
  e.kind = r.U32();
  e.value3 = r.U32();
  r.Text(e.comment, PARTY_SEARCH_COMMENT_CHARS);
  r.Text(e.name, PARTY_SEARCH_NAME_CHARS);
  // Three one-byte fields in the description, so the array's length has to agree with it or
  // value32 is read from the wrong place.
  for (uint32_t &v : e.values)
    v = r.U32();
  e.value32 = r.U32();
  // A comment or name with control words gives false, and with it the end of the connection.
  return PartyCliStoreSearchEntry(e);
}

uint32_t RecvOwnSearchId(const void *record, void *) {
  MsgRecordFields r(record);
  PartyCliSetOwnSearchId(r.U32());
  return 1;
}

uint32_t RecvSearchDeleted(const void *record, void *) {
  MsgRecordFields r(record);
  return PartyCliDeleteSearchEntry(r.U32());
}

uint32_t RecvSearchUpdate(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  uint32_t searchId = r.U32(), first = r.U32();
  // The id goes along because the two messages put their pair into different fields: the first
  // value of 488, for one, becomes the entry's kind.
  PartyCliUpdateSearchEntry(id, searchId, first, r.U32());
  return 1;
}

uint32_t RecvEntryResult(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t code = r.U32();
  State()->flags &= ~PARTY_FLAG_PENDING_ENTRY;
  // Sends the code even when it is past the table; PartyCliResultText then supplies the general
  // text, as for code 200.
  PartyCliBroadcast(UI_MSG_PARTY_ENTRY_RESULT,
                    {code, PARTY_RESULT_KIND_TEXT, (MsgFieldValue)PartyCliResultText(code)});
  return 1;
}

uint32_t RecvEntryText(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t text[PARTY_TEXT_CHARS];
  r.Text(text, PARTY_TEXT_CHARS);
  if (!ValidText(text, 490))
    return 1;
  State()->flags &= ~PARTY_FLAG_PENDING_ENTRY;
  // PARTY_RESULT_CODES is one past the last real code, so a listener can tell that the text came
  // from the server and not from the code table.
  PartyCliBroadcast(UI_MSG_PARTY_ENTRY_RESULT,
                    {PARTY_RESULT_CODES, PARTY_RESULT_KIND_TEXT, (MsgFieldValue)text});
  return 1;
}

uint32_t RecvIndexText(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  uint32_t index = r.U32();
  // Index 8 is the first one dropped. The return of 1 keeps the connection, as a number without a
  // text breaks nothing else.
  if (index >= PARTY_RESULT_INDEXES) {
    PartyCliFault("text index past the table, message dropped", index);
    return 1;
  }
  const char16_t *text = TextEncodeId(INDEX_TEXTS[index]);
  // 491 answers an entry request, so it frees the pending bit and puts the index where other entry
  // results carry PARTY_RESULT_KIND_TEXT. That constant is 8 and indexes end at 7, so the two
  // can't be confused. 492 is only a notice.
  if (id == 491) {
    State()->flags &= ~PARTY_FLAG_PENDING_ENTRY;
    PartyCliBroadcast(UI_MSG_PARTY_ENTRY_RESULT,
                      {PARTY_RESULT_CODES, index, (MsgFieldValue)text});
  } else {
    PartyCliBroadcast(UI_MSG_PARTY_INDEX_TEXT, {index, (MsgFieldValue)text});
  }
  return 1;
}

// Pastes the number onto R, so a row can only name a description that exists: RECV(440, ...) uses
// R440.
#define RECV(n, proc) GC_RECV(R##n, proc)

const MsgRecvDef s_recvTable[] = {
    RECV(440, RecvOwnParty),       RECV(441, RecvBattle),         RECV(442, RecvBattlesCleared),
    RECV(443, RecvBattleQuiet),    RECV(444, RecvBattlesChanged), RECV(445, RecvBattleDeleted),
    RECV(446, RecvQueueResult),    RECV(447, RecvActive),         RECV(448, RecvInactive),
    RECV(449, RecvText449),        RECV(450, RecvRefused),        RECV(451, RecvTournamentWord),
    RECV(452, RecvMode),           RECV(453, RecvHenchmanAdded),  RECV(454, RecvHenchmanRemoved),
    RECV(455, RecvHenchmenCleared), RECV(456, RecvHeroAdded),     RECV(457, RecvHeroRemoved),
    RECV(458, RecvInvite),         RECV(459, RecvInvite),         RECV(460, RecvInvite),
    RECV(461, RecvInvite),         RECV(462, RecvInvite),         RECV(463, RecvInvite),
    RECV(464, RecvLeader),         RECV(465, RecvPlayerAdded),    RECV(466, RecvPlayerFlag),
    RECV(467, RecvPlayerFlag),     RECV(468, RecvPlayerFlag),     RECV(469, RecvPlayerFlag),
    RECV(470, RecvPlayerRemoved),  RECV(471, RecvPlayerFlag),     RECV(472, RecvRebuildBegin),
    RECV(473, RecvRebuildEnd),     RECV(474, RecvDialogText),     RECV(475, RecvObservedReady),
    RECV(476, RecvCancelResult),   RECV(477, RecvMissionList),    RECV(478, RecvObserveAllowed),
    RECV(479, RecvEntryState),     RECV(480, RecvExtraSize),      RECV(481, RecvSearchMark),
    RECV(482, RecvSearchMark),     RECV(483, RecvSearchEntry),    RECV(484, RecvOwnSearchId),
    RECV(485, RecvSearchDeleted),  RECV(486, RecvSearchUpdate),   RECV(488, RecvSearchUpdate),
    RECV(489, RecvEntryResult),    RECV(490, RecvEntryText),      RECV(491, RecvIndexText),
    RECV(492, RecvIndexText),
};
// There is no 487 between 486 and 488, so the table has 52 rows for the ids 440 to 492 and a row's
// position can't be worked out from its id.
static_assert(std::size(s_recvTable) == PARTY_RECV_MESSAGES);

// PartyCliRegisterMessages, once before main.
struct RegisterMessages {
  // Stands below both tables because static objects of one unit are initialized in the order of
  // their definitions.
  RegisterMessages() { PartyCliRegisterMessages(); }
} s_registerMessages;

// ---------------------------------------------------------------------------
// Request rules

// The own party must exist for these requests; a caller without one asks
// for nothing.
bool HasOwnParty() {
  return State()->partyClient != nullptr;
}

// Drops the request without a word to the player when a condition fails, unlike the rules below,
// which report a refusal.
void SendIfLeader(std::initializer_list<MsgFieldValue> fields) {
  if (HasOwnParty() && PartyCliIsLeader())
    PartyCliSend(fields);
}

bool InList(const PartyCliList &list, uint32_t party) {
  PartyCliParty *p = PartyCliResolve(State(), party);
  // The party's own link names the list that holds it, so no list has to be searched. An unknown
  // party is in none.
  return p && p->link.list == &list;
}

// Rule A: 151 and 152.
void QueueRule(uint32_t messageId) {
  PartyCliState *s = State();
  if (!HasOwnParty())
    return;
  uint32_t code = s->flags & PARTY_FLAG_LEADER ? PARTY_RESULT_SEND : PARTY_RESULT_NOT_LEADER;
  bool active = s->flags & PARTY_FLAG_ACTIVE;
  // 151 needs an inactive party, 152 an active one.
  if (messageId == 151 ? active : !active)
    code = PARTY_RESULT_NOT_NOW;
  // The mask covers more than the queue bit: an entry request still waiting for its answer blocks
  // the queue as well.
  if (s->flags & PARTY_FLAG_PENDING)
    code = PARTY_RESULT_PENDING;
  if (code != PARTY_RESULT_SEND) {
    Report(code, UI_MSG_PARTY_REFUSED);
    return;
  }
  // Set before the send, so a second call is refused until 446, 447 or 448 arrives.
  s->flags |= PARTY_FLAG_PENDING_QUEUE;
  PartyCliSend({messageId});
}

// Rule E: 164 and 165.
void EnterRule(uint32_t missionId, uint32_t value, uint32_t option) {
  PartyCliState *s = State();
  // A running entry outranks the missing leadership here, and the pending check below outranks
  // both.
  uint32_t code = s->entryState ? PARTY_RESULT_NOT_NOW
                  : s->flags & PARTY_FLAG_LEADER ? PARTY_RESULT_SEND
                                                 : PARTY_RESULT_NOT_LEADER;
  if (s->flags & PARTY_FLAG_PENDING)
    code = PARTY_RESULT_PENDING;
  // A missing own party has no code of its own. When the other checks pass it is reported as not
  // now.
  if (code != PARTY_RESULT_SEND || !HasOwnParty()) {
    PartyCliEntryRefused(code == PARTY_RESULT_SEND ? PARTY_RESULT_NOT_NOW : code);
    return;
  }
  s->flags |= PARTY_FLAG_PENDING_ENTRY;
  // This id stands for an entry without a mission, so it goes out as 164 and the value is left
  // out, whether it came from PartyCliEnterMission or from the caller's own argument.
  if (missionId == PARTY_NO_MISSION)
    PartyCliSend({164, option});
  else
    PartyCliSend({165, missionId, value, option});
}

}  // namespace

const char16_t *PartyCliResultText(uint32_t code) {
  if (code >= PARTY_RESULT_CODES)
    return TextEncodeId(PARTY_TEXT_NO_RESULT);
  uint32_t textId = RESULT_TEXTS[code];
  // A gap in the table reads the same as a code past its end: code 2 and code 200 both give the
  // general text.
  if (textId == NONE)
    textId = PARTY_TEXT_NO_RESULT;
  switch (code) {
    case 46:
    case 47:
      // These texts take two numbers, read from the mission words at the time of the call. The
      // arguments are pairs of parameter and value, closed by a 0.
      return TextEncodeIdArgs(textId, TEXT_PARAM_NUM_FIRST, MissionCliGetMissionWord(12),
                              TEXT_PARAM_NUM_FIRST + 1, MissionCliGetMissionWord(13), 0);
    case 68:
      // The number shown is a difference: words of 8 and 5 would show 3.
      return TextEncodeIdArgs(textId, TEXT_PARAM_NUM_FIRST,
                              MissionCliGetMissionWord(7) - MissionCliGetMissionWord(8), 0);
    case 70:
      // The argument is itself a coded text, hence the other parameter kind.
      return TextEncodeIdArgs(textId, TEXT_PARAM_CODED_FIRST, TextEncodeId(82779), 0);
    default:
      return TextEncodeId(textId);
  }
}

void PartyCliEntryRefused(uint32_t code) {
  // Also done when the refusal is for being pending. After one entry request has gone out, a
  // second is refused with code 2 and a third is sent. Pending queue and cancel bits are left
  // alone.
  State()->flags &= ~PARTY_FLAG_PENDING_ENTRY;
  PartyCliBroadcast(UI_MSG_PARTY_ENTRY_RESULT,
                    {code, PARTY_RESULT_KIND_TEXT, (MsgFieldValue)PartyCliResultText(code)});
}

// Rule D: 163.
void PartyCliJoinBattleRule(uint32_t index, const char16_t *text) {
  PartyCliState *s = State();
  // Each later check overwrites the code, so the last one that applies is reported: a member who
  // is no leader in an inactive party hears not now, not that he isn't the leader.
  uint32_t code = PARTY_RESULT_SEND;
  // Index 0 is refused like a missing battle. The count is tested before the slot is read.
  if (!index || index >= s->battles.Count() || !s->battles[index])
    code = PARTY_RESULT_NOT_NOW;
  if (!(s->flags & PARTY_FLAG_LEADER) || !HasOwnParty())
    code = PARTY_RESULT_NOT_LEADER;
  if (!(s->flags & PARTY_FLAG_ACTIVE))
    code = PARTY_RESULT_NOT_NOW;
  if (s->entryState)
    code = PARTY_RESULT_NOT_NOW;
  if (s->flags & PARTY_FLAG_PENDING)
    code = PARTY_RESULT_PENDING;
  if (code != PARTY_RESULT_SEND) {
    PartyCliEntryRefused(code);
    return;
  }
  // Zeroed, so the copy is terminated even when cut: at most PARTY_JOIN_TEXT_CHARS - 1 characters
  // are taken, and a null text goes out empty.
  char16_t cut[PARTY_JOIN_TEXT_CHARS] = {};
  for (uint32_t i = 0; text && i + 1 < PARTY_JOIN_TEXT_CHARS && text[i]; ++i)
    cut[i] = text[i];
  s->flags |= PARTY_FLAG_PENDING_ENTRY;
  PartyCliSend({163, index, (MsgFieldValue)cut});
}

void PartyCliQueueBegin() {
  QueueRule(151);
}

void PartyCliQueueCancel() {
  QueueRule(152);
}

void PartyCliRequestMissionList() {
  PartyCliContext *c = PartyCliGetContext();
  // Once a list has arrived it is announced again and nothing is sent. No pending bit guards the
  // request, so two calls before the first answer send 153 twice.
  if (c->flags & 1)
    PartyCliBroadcast(UI_MSG_PARTY_MISSION_LIST, {(MsgFieldValue)&c->missionList});
  else
    PartyCliSend({153});
}

void PartyCliSetModeFlag(bool set) {
  PartyCliState *s = State();
  if (!HasOwnParty())
    return;
  // Takes effect at once, without waiting for the server and without a notice. Leadership isn't
  // asked for.
  s->flags = set ? s->flags | PARTY_FLAG_MODE : s->flags & ~PARTY_FLAG_MODE;
  PartyCliSend({154, set ? 1u : 0u});
}

void PartyCliAcceptInvite(uint32_t party) {
  // Only an invitation still in the received list can be accepted. The list isn't changed here;
  // that is left to the server's unlink messages.
  if (InList(State()->invitesReceived, party))
    SendIfLeader({155, party});
}

void PartyCliCancelInvite(uint32_t party) {
  // The sent list this time: the own party takes back what it offered.
  if (InList(State()->invitesSent, party))
    SendIfLeader({156, party});
}

void PartyCliDeclineInvite(uint32_t party) {
  if (InList(State()->invitesReceived, party))
    SendIfLeader({157, party});
}

void PartyCliInviteAgent(uint32_t agentId) {
  SendIfLeader({158, agentId});
}

void PartyCliInvitePlayer(uint32_t playerId) {
  SendIfLeader({159, playerId});
}

void PartyCliInviteByName(const char16_t *name) {
  // Cut to the field's room with its terminator, like the join text; a null name becomes an empty
  // one.
  char16_t cut[PARTY_INVITE_NAME_CHARS] = {};
  for (uint32_t i = 0; name && i + 1 < PARTY_INVITE_NAME_CHARS && name[i]; ++i)
    cut[i] = name[i];
  SendIfLeader({160, (MsgFieldValue)cut});
}

void PartyCliLeave() {
  PartyCliParty *p = State()->partyClient;
  // The player alone counts 1 and sends nothing; with one hero the sum is 2 and 161 goes out.
  // Minions are not counted.
  if (p && p->players.Count() + p->heroes.Count() + p->henchmen.Count() >= 2)
    PartyCliSend({161});
}

void PartyCliCancelEntry() {
  PartyCliState *s = State();
  // A cancel can't overtake an entry request that has no answer yet. This refusal is reported even
  // without an own party, as that check comes after it.
  if (s->flags & (PARTY_FLAG_PENDING_CANCEL | PARTY_FLAG_PENDING_ENTRY)) {
    Report(PARTY_RESULT_NOT_NOW, UI_MSG_PARTY_REFUSED);
    return;
  }
  if (!HasOwnParty())
    return;
  // Freed by the cancel result 476 or by an entry state message 479.
  s->flags |= PARTY_FLAG_PENDING_CANCEL;
  PartyCliSend({162});
}

void PartyCliEnterMission(uint32_t option) {
  EnterRule(PARTY_NO_MISSION, 0, option);
}

void PartyCliEnterMissionById(uint32_t missionId, uint32_t value, uint32_t option) {
  EnterRule(missionId, value, option);
}

void PartyCliObserveRequest() {
  PartyCliState *s = State();
  // Bits 0x80 and 0x20 must be set and 0x01, 0x02 and 0x04 clear, with the rest ignored: 0xa8
  // passes, while 0xa1 and 0x80 don't. A failed check is silent.
  if ((s->flags & 0xa7) != 0xa0 || s->entryState)
    return;
  // Shares the bit of the entry requests, so 164 and 165 are held back meanwhile.
  s->flags |= PARTY_FLAG_PENDING_ENTRY;
  PartyCliSend({166});
}

void PartyCliKickHenchman(uint32_t agentId) {
  SendIfLeader({167, agentId});
}

void PartyCliKickPlayer(uint32_t playerId) {
  SendIfLeader({168, playerId});
}

void PartyCliSetReady(bool ready) {
  // Open to members who don't lead. The own ready state isn't touched here.
  if (HasOwnParty())
    PartyCliSend({174, ready ? 1u : 0u});
}

void PartyCliTravelByKey(const uint8_t key[16], uint32_t option) {
  // Needs neither an own party nor leadership, like the two travel requests below. The key must
  // point at 16 readable bytes, the block size in S175.
  PartyCliSend({175, (MsgFieldValue)key, option});
}

void PartyCliTravelToMap(uint32_t mapId, uint32_t territory, uint32_t district,
                         uint32_t language, uint32_t option) {
  // The arguments are 32 bits wide but the fields are not: map and district get 16 bits,
  // territory, language and option 8.
  PartyCliSend({176, mapId, territory, district, language, option});
}

void PartyCliTravelSimple(uint32_t option) {
  PartyCliSend({177, option});
}

void PartyCliRegisterMessages(void *owner) {
  MsgChannelRegister(GC_PROTOCOL_GAME, owner, s_sendTable, PARTY_SEND_MESSAGES, s_recvTable,
                     PARTY_RECV_MESSAGES);
}

// Searches by the description's first word, which is the message id. Null for an id without a row,
// such as 487.
PartyCliRecvProc PartyCliGetRecvProc(uint32_t messageId) {
  for (const MsgRecvDef &def : s_recvTable)
    if (def.cmds[0] == messageId)
      return def.dispatch;
  return nullptr;
}
