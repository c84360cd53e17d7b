// The party client's context, its party records and the reads of them.
#include "yv/party/cli/partycli.h"

#include <algorithm>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "net/msg/msgconn.h"
#include "yv/char/cli/charcli.h"
#include "yv/comm/commcli.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/agentview/avapi.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/party/cli/partycli_internal.h"

namespace {

// The entries are matched to the members of PartyCliServices by position, so their order has to
// follow that struct.
const PartyCliServices DEFAULT_SERVICES = {
    GcGameSendFields,
    [](uint32_t uiMessage, const void *payload) {
      FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
    },
    CommCliDisplayCodedText,
    CharCliPlayerGetAgent,
    // A member's character view recomputes whether it counts for the
    // combat alert.
    AvCharRefreshAlertFlag,
    AvRefreshAllAlertFlags,
    [](uint32_t severity, const char *text) { LogMsgA((int32_t)severity, "%s", text); },
};
// Not null at any time: PartyCliSetServices puts the defaults back when given null, so callers use
// it without a check.
const PartyCliServices *s_services = &DEFAULT_SERVICES;

// PartyCliRegisterContext: the context of slot 19 comes and goes with each
// property context.
struct PartyCliRegisterContext {
  // Runs during static initialisation, so the slot's create and destroy procedures are set before
  // main begins.
  PartyCliRegisterContext() {
    PropSetCreateProc(PROP_SLOT_PARTY, PartyCliContextCreate);
    PropSetDestroyProc(PROP_SLOT_PARTY, PartyCliContextDestroy);
  }
} s_registerContext;

// The mission client's tournament and outcome logic asks about the party.
const MissionCliPartyHooks MISSION_HOOKS = {
    PartyCliGetPlayerPartyId,
    PartyCliIsEntryBlocked,
    PartyCliIsEntering,
    PartyCliIsLeader,
};
// Registered through a static object as well. The mission client then calls these four functions
// without this code being called first.
struct PartyCliRegisterHooks {
  PartyCliRegisterHooks() { MissionCliSetPartyHooks(&MISSION_HOOKS); }
} s_registerHooks;

// For code that needs a context: PartyCliGetContext asserts when there is none. Functions that may
// be called without one use StateOrNull and return an empty answer.
PartyCliState *State() {
  return &PartyCliGetContext()->party;
}

// The context when there is one; reads without a context read none.
PartyCliState *StateOrNull() {
  PartyCliContext *c = (PartyCliContext *)PropContextGetSlot(PROP_SLOT_PARTY);
  return c ? &c->party : nullptr;
}

// Returns null for a missing context, an unknown id, or id 0 without an own party; the read
// functions below treat these three cases alike.
PartyCliParty *Find(uint32_t party) {
  PartyCliState *s = StateOrNull();
  return s ? PartyCliResolve(s, party) : nullptr;
}

void Unlink(PartyCliParty *p) {
  if (!p->link.IsLinked())
    return;
  // A missing neighbour means the record is at an end of the list, so the list's head or tail is
  // updated instead. For a sole entry both become null. Resetting the link afterwards makes a
  // second call harmless and lets the party be invited again.
  PartyCliList *list = (PartyCliList *)p->link.list;
  (p->link.prev ? p->link.prev->link.next : list->head) = p->link.next;
  (p->link.next ? p->link.next->link.prev : list->tail) = p->link.prev;
  --list->count;
  p->link = PartyCliLink();
}

// Unlinks before deleting, since an invitation list would otherwise keep a pointer to freed
// memory.
void Destroy(PartyCliParty *p) {
  if (!p)
    return;
  Unlink(p);
  delete p;
}

// Grows the party array to id + 1 slots, the new ones null.
void GrowParties(PartyCliState *s, uint32_t id) {
  // Just the added slots are zeroed, as PartyCliResolve reads a null slot as an unknown party.
  // With 3 slots and id 5 the array grows to 6 and slots 3 to 5 are cleared. The array does not
  // shrink here.
  uint32_t old = s->parties.Count();
  if (id < old)
    return;
  s->parties.SetCount(id + 1);
  s->parties.ZeroRange(old, id + 1 - old);
}

// The party array and partyBuilding own their records, while partyClient and the invitation lists
// merely point at them. So partyClient is dropped without a delete, and the lists are reset after
// Destroy has unlinked each record.
void ResetState(PartyCliState *s) {
  s->membershipLockRefCount = 0;
  s->partyClient = nullptr;
  s->flags = 0;
  s->entryState = 0;
  Destroy(s->partyBuilding);
  s->partyBuilding = nullptr;
  for (uint32_t i = 0; i < s->parties.Count(); ++i)
    Destroy(s->parties[i]);
  s->parties.Clear();
  PartyCliDeleteBattles(s);
  s->invitesReceived = PartyCliList();
  s->invitesSent = PartyCliList();
  s->markOrder.Clear();
}

// Derives the flat member list and its two lookup tables from the party's arrays, and does so on
// demand: code that adds or removes an entry sets dirty, and the next read pays for the rebuild.
// Forgetting dirty after such a change would leave stale positions in use.
void Rebuild(PartyCliParty *p) {
  if (!p->dirty)
    return;
  p->members.SetCount(0);
  p->byAgent.SetCount(0);
  p->byPlayer.SetCount(0);
  auto add = [p](uint32_t kind, uint32_t id) {
    uint32_t position = p->members.Count();
    p->members.Add({position, kind, id});
    (kind == PARTY_MEMBER_PLAYER ? p->byPlayer : p->byAgent).Add({id, position});
  };
  // Each player is followed by the heroes they own, then come all henchmen and all minions. With
  // players 7 and 9, hero 50 owned by 7 and henchman 60, the positions are 7, 50, 9, 60. A hero
  // whose owner is not among the players gets no position.
  for (uint32_t i = 0; i < p->players.Count(); ++i) {
    add(PARTY_MEMBER_PLAYER, p->players[i].playerId);
    for (uint32_t h = 0; h < p->heroes.Count(); ++h)
      if (p->heroes[h].ownerId == p->players[i].playerId)
        add(PARTY_MEMBER_AGENT, p->heroes[h].agentId);
  }
  for (uint32_t i = 0; i < p->henchmen.Count(); ++i)
    add(PARTY_MEMBER_AGENT, p->henchmen[i].agentId);
  for (uint32_t i = 0; i < p->minions.Count(); ++i)
    add(PARTY_MEMBER_AGENT, p->minions[i]);
  auto byKey = [](const PartyCliIndexPair &a, const PartyCliIndexPair &b) {
    return a.key < b.key;
  };
  // Both tables are sorted by key because Lookup searches them by halving.
  std::sort(p->byAgent.Ptr(), p->byAgent.Term(), byKey);
  std::sort(p->byPlayer.Ptr(), p->byPlayer.Term(), byKey);
  p->dirty = 0;
}

// The caller picks the table through the member pointer, by agent or by player. The returned entry
// lies in the members array, so it holds until the next rebuild of that party.
const PartyCliMember *Lookup(PartyCliParty *p, TArray<PartyCliIndexPair> PartyCliParty::*index,
                             uint32_t key) {
  if (!p)
    return nullptr;
  Rebuild(p);
  TArray<PartyCliIndexPair> &pairs = p->*index;
  // Finds the first key not below the wanted one, which still has to be compared: with keys 50 and
  // 60, looking for 55 stops at 60 and counts as not found.
  const PartyCliIndexPair *at =
      std::lower_bound(pairs.Ptr(), pairs.Term(), key,
                       [](const PartyCliIndexPair &pair, uint32_t k) { return pair.key < k; });
  if (at == pairs.Term() || at->key != key)
    return nullptr;
  return &p->members[at->position];
}

// Searches the array itself, as do the three functions after it, so the result is right even while
// dirty is set. It is an index into that one array, not a position in the member list, and -1
// means absent.
int32_t PlayerIndex(PartyCliParty *p, uint32_t playerId) {
  for (uint32_t i = 0; i < p->players.Count(); ++i)
    if (p->players[i].playerId == playerId)
      return (int32_t)i;
  return -1;
}

int32_t HeroIndex(PartyCliParty *p, uint32_t agentId) {
  for (uint32_t i = 0; i < p->heroes.Count(); ++i)
    if (p->heroes[i].agentId == agentId)
      return (int32_t)i;
  return -1;
}

int32_t HenchmanIndex(PartyCliParty *p, uint32_t agentId) {
  for (uint32_t i = 0; i < p->henchmen.Count(); ++i)
    if (p->henchmen[i].agentId == agentId)
      return (int32_t)i;
  return -1;
}

int32_t MinionIndex(PartyCliParty *p, uint32_t agentId) {
  for (uint32_t i = 0; i < p->minions.Count(); ++i)
    if (p->minions[i] == agentId)
      return (int32_t)i;
  return -1;
}

// The reads of one of a party's arrays.
template <class T>
uint32_t CountOf(uint32_t party, TArray<T> PartyCliParty::*array) {
  PartyCliParty *p = Find(party);
  return p ? (p->*array).Count() : 0;
}

// Points into the live array, so adding or removing entries can invalidate it.
template <class T>
T *EntryOf(uint32_t party, TArray<T> PartyCliParty::*array, uint32_t index) {
  PartyCliParty *p = Find(party);
  return p && index < (p->*array).Count() ? &(p->*array)[index] : nullptr;
}

// The out position is 0 unless found.
bool FindIn(uint32_t party, int32_t (*indexOf)(PartyCliParty *, uint32_t), uint32_t key,
            uint32_t *position) {
  PartyCliParty *p = Find(party);
  int32_t at = p ? indexOf(p, key) : -1;
  if (position)
    *position = at < 0 ? 0 : (uint32_t)at;
  return at >= 0;
}

void RefreshAgent(uint32_t agentId) {
  s_services->refreshCharView(agentId);
}

// The record that add messages fill: the party being rebuilt when it has
// that id, else the party itself.
PartyCliParty *AddTarget(PartyCliState *s, uint32_t party, bool *building) {
  *building = s->partyBuilding && s->partyBuilding->partyId == party;
  return *building ? s->partyBuilding : PartyCliResolve(s, party);
}

// Positions in m_markOrder are indexes of the own party's players: any
// change of that array or of the own party makes them stale.
void ForgetMarks(PartyCliState *s, PartyCliParty *p) {
  // Drops the order but leaves the mark values in the player entries, so PartyCliSetPlayerMark can
  // meet an old mark that has no place in markOrder.
  if (p == s->partyClient)
    s->markOrder.SetCount(0);
}

// Appends without clearing ids first. The order is that of the invitations, oldest first, since
// PartyCliLinkInvite adds at the tail.
void EnumList(const PartyCliList &list, TArray<uint32_t> *ids) {
  ids->Reserve(list.count);
  for (PartyCliParty *p = list.head; p; p = p->link.next)
    ids->Add(p->partyId);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared

PartyCliParty *PartyCliResolve(PartyCliState *s, uint32_t party) {
  // Id 0 stands for the own party, which may not exist yet. Other ids index the array, and one
  // past its end counts as unknown instead of being read.
  if (!party)
    return s->partyClient;
  return party < s->parties.Count() ? s->parties[party] : nullptr;
}

// The reverse of that convention: if party 5 is the own party, its notices carry 0 even when the
// message named it as 5.
uint32_t PartyCliNoticeId(PartyCliState *s, const PartyCliParty *p) {
  return p == s->partyClient ? 0 : p->partyId;
}

// Logs and returns 0, so a handler can write "return PartyCliFault(...)" to report and fail in one
// step. Nothing is disconnected here; that is left to whoever receives the false. Text beyond the
// buffer is cut.
uint32_t PartyCliFault(const char *what, uint32_t id) {
  char line[160];
  snprintf(line, sizeof line, "PartyCli: %s (%u), connection ended", what, id);
  s_services->log(2, line);
  return 0;
}

// Receivers get a bare pointer to consecutive values without a count, so the layout is fixed per
// notice. The values live for the duration of the call, and a receiver that needs them later has
// to copy them.
void PartyCliBroadcast(uint32_t uiMessage, std::initializer_list<MsgFieldValue> payload) {
  s_services->broadcast(uiMessage, payload.begin());
}

void PartyCliBroadcast(uint32_t uiMessage) {
  s_services->broadcast(uiMessage, nullptr);
}

void PartyCliSend(std::initializer_list<MsgFieldValue> fields) {
  s_services->send(fields.begin(), (uint32_t)fields.size());
}

// Returns the previous table so that a caller can restore it. The pointer itself is kept, so the
// table must outlive its use.
const PartyCliServices *PartyCliSetServices(const PartyCliServices *services) {
  const PartyCliServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const PartyCliServices *PartyCliDefaultServices() {
  return &DEFAULT_SERVICES;
}

const PartyCliServices *PartyCliGetServices() {
  return s_services;
}

// ---------------------------------------------------------------------------
// Context

void *PartyCliContextCreate() {
  return new PartyCliContext();
}

// Works on the context it is handed rather than on the current slot. The parties are held as plain
// pointers, so ResetState deletes them before the context goes.
void PartyCliContextDestroy(void *context) {
  PartyCliContext *c = (PartyCliContext *)context;
  if (!c)
    return;
  PartyCliDeleteSearchEntries(&c->search);
  ResetState(&c->party);
  delete c;
}

PartyCliContext *PartyCliGetContext() {
  PartyCliContext *c = (PartyCliContext *)PropContextGetSlot(PROP_SLOT_PARTY);
  ASSERT(c);
  return c;
}

// Empties the context but leaves it in its slot, ready for use again, and does nothing when there
// is none.
void PartyCliClear() {
  PartyCliContext *c = (PartyCliContext *)PropContextGetSlot(PROP_SLOT_PARTY);
  if (!c)
    return;
  ResetState(&c->party);
  PartyCliDeleteSearchEntries(&c->search);
  c->missionList.Clear();
  c->missionDetails.Clear();
  c->flags = 0;
}

// ---------------------------------------------------------------------------
// Reads

uint32_t PartyCliGetPlayerPartyId() {
  PartyCliState *s = StateOrNull();
  return s && s->partyClient ? s->partyClient->partyId : 0;
}

uint32_t PartyCliGetPlayerCount(uint32_t party) {
  return CountOf(party, &PartyCliParty::players);
}

PartyCliPlayer *PartyCliGetPlayer(uint32_t party, uint32_t index) {
  return EntryOf(party, &PartyCliParty::players, index);
}

bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t *position) {
  return FindIn(party, PlayerIndex, playerId, position);
}

uint32_t PartyCliGetHenchmanCount(uint32_t party) {
  return CountOf(party, &PartyCliParty::henchmen);
}

PartyCliHenchman *PartyCliGetHenchman(uint32_t party, uint32_t index) {
  return EntryOf(party, &PartyCliParty::henchmen, index);
}

bool PartyCliFindHenchman(uint32_t party, uint32_t agentId, uint32_t *position) {
  return FindIn(party, HenchmanIndex, agentId, position);
}

uint32_t PartyCliGetHeroCount(uint32_t party) {
  return CountOf(party, &PartyCliParty::heroes);
}

PartyCliHero *PartyCliGetHero(uint32_t party, uint32_t index) {
  return EntryOf(party, &PartyCliParty::heroes, index);
}

// Unlike the other find functions, the out value is the owner's id, not a position. It is 0 when
// the hero is not found.
bool PartyCliFindHero(uint32_t party, uint32_t agentId, uint32_t *owner) {
  uint32_t at;
  bool found = FindIn(party, HeroIndex, agentId, &at);
  if (owner)
    *owner = found ? Find(party)->heroes[at].ownerId : 0;
  return found;
}

uint32_t PartyCliGetMinionCount(uint32_t party) {
  return CountOf(party, &PartyCliParty::minions);
}

uint32_t *PartyCliGetMinion(uint32_t party, uint32_t index) {
  return EntryOf(party, &PartyCliParty::minions, index);
}

uint32_t PartyCliGetExtraSize(uint32_t party) {
  PartyCliParty *p = Find(party);
  return p ? p->extraSize : 0;
}

const PartyCliMember *PartyCliGetMember(uint32_t party, uint32_t position) {
  PartyCliParty *p = Find(party);
  if (!p)
    return nullptr;
  // Positions come from the derived list, so pending changes must be worked in before the bound is
  // checked.
  Rebuild(p);
  return position < p->members.Count() ? &p->members[position] : nullptr;
}

const PartyCliMember *PartyCliFindMemberByAgent(uint32_t party, uint32_t agentId) {
  return Lookup(Find(party), &PartyCliParty::byAgent, agentId);
}

const PartyCliMember *PartyCliFindMemberByPlayer(uint32_t party, uint32_t playerId) {
  return Lookup(Find(party), &PartyCliParty::byPlayer, playerId);
}

PartyCliPlayer *PartyCliGetMarkedPlayer(uint32_t n) {
  PartyCliState *s = StateOrNull();
  if (!s || !s->partyClient || n >= s->markOrder.Count())
    return nullptr;
  // Counts back from the newest mark: with markOrder 2, 0, 4, n = 0 gives the player at index 4
  // and n = 2 the one at index 2. The check above ensures n is below the count, so the subtraction
  // cannot wrap.
  uint32_t position = s->markOrder[s->markOrder.Count() - 1 - n];
  PartyCliParty *p = s->partyClient;
  return position < p->players.Count() ? &p->players[position] : nullptr;
}

// The two missing cases differ: an unknown party counts as ready, a player absent from a known
// party as not ready.
bool PartyCliIsPlayerReady(uint32_t party, uint32_t playerId) {
  PartyCliParty *p = Find(party);
  if (!p)
    return true;
  int32_t at = PlayerIndex(p, playerId);
  // A caller's question about a player who is not there: not ready.
  return at >= 0 && (p->players[(uint32_t)at].flags & PARTY_PLAYER_FLAG_READY);
}

void PartyCliEnumReceivedInvites(TArray<uint32_t> *partyIds) {
  if (PartyCliState *s = StateOrNull())
    EnumList(s->invitesReceived, partyIds);
}

void PartyCliEnumSentInvites(TArray<uint32_t> *partyIds) {
  if (PartyCliState *s = StateOrNull())
    EnumList(s->invitesSent, partyIds);
}

// Looks at the players of each party in the sent list, so a player counts as invited when their
// party is.
bool PartyCliIsPlayerInvited(uint32_t playerId) {
  PartyCliState *s = StateOrNull();
  for (PartyCliParty *p = s ? s->invitesSent.head : nullptr; p; p = p->link.next)
    if (PlayerIndex(p, playerId) >= 0)
      return true;
  return false;
}

static bool Flag(uint32_t flag) {
  PartyCliState *s = StateOrNull();
  return s && (s->flags & flag);
}

bool PartyCliIsLeader() { return Flag(PARTY_FLAG_LEADER); }
bool PartyCliIsPartyActive() { return Flag(PARTY_FLAG_ACTIVE); }
bool PartyCliIsModeFlagSet() { return Flag(PARTY_FLAG_MODE); }
bool PartyCliIsObservedReady() { return Flag(PARTY_FLAG_OBSERVED_READY); }

bool PartyCliIsMembershipLocked() {
  PartyCliState *s = StateOrNull();
  return s && s->membershipLockRefCount > 0;
}

// True for each non-zero state, while PartyCliIsEntryBlocked below asks for state 3 or the lowest
// bit of tournamentWord. With state 1 and that bit clear, entering is true and blocked is false.
bool PartyCliIsEntering() {
  PartyCliState *s = StateOrNull();
  return s && s->entryState != 0;
}

bool PartyCliIsEntryBlocked() {
  PartyCliState *s = StateOrNull();
  return s && (s->entryState == 3 || (s->tournamentWord & 1));
}

// ---------------------------------------------------------------------------
// Marks and minions

void PartyCliSetPlayerMark(uint32_t playerId, uint32_t value) {
  PartyCliState *s = StateOrNull();
  PartyCliParty *p = s ? s->partyClient : nullptr;
  int32_t at = p ? PlayerIndex(p, playerId) : -1;
  if (at < 0)
    return;
  uint32_t position = (uint32_t)at;
  uint32_t old = p->players[position].mark;
  p->players[position].mark = value;
  bool wasLast = false;
  // The old place is removed before a new one is added, so an index appears at most once and a
  // repeated mark becomes the newest: marking index 2 again turns 2, 0 into 0, 2.
  if (old) {
    for (uint32_t i = 0; i < s->markOrder.Count(); ++i) {
      if (s->markOrder[i] == position) {
        wasLast = i + 1 == s->markOrder.Count();
        s->markOrder.DeleteOrdered(i);
        break;
      }
    }
  }
  if (value) {
    s->markOrder.Add(position);
    PartyCliBroadcast(UI_MSG_PARTY_MARK, {playerId, value, 0});
    return;
  }
  // Clearing the newest mark announces the one that takes over, while clearing an older one sends
  // zeros. With order 2, 0, clearing index 0 names the player at index 2; clearing index 2 instead
  // names nobody. The third value tells whose mark was cleared.
  uint32_t topId = 0, topValue = 0;
  if (wasLast && s->markOrder.Count()) {
    const PartyCliPlayer &top = p->players[*s->markOrder.Top()];
    topId = top.playerId;
    topValue = top.mark;
  }
  PartyCliBroadcast(UI_MSG_PARTY_MARK, {topId, topValue, playerId});
}

// Creates a record for an unknown non-zero id instead of reporting a fault, so minions can arrive
// before the party's players. A minion already present is left alone without a notice.
void PartyCliAddMinion(uint32_t party, uint32_t agentId) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  if (!p) {
    if (!party)
      return;  // no own party to add to
    GrowParties(s, party);
    p = s->parties[party] = new PartyCliParty();
    p->partyId = party;
  }
  if (MinionIndex(p, agentId) >= 0)
    return;
  if (p->minions.Count() >= PARTY_ENTRIES_MAX) {
    PartyCliFault("minion past the party's room, not added", agentId);
    return;
  }
  uint32_t at = p->minions.Add(agentId);
  p->dirty = 1;
  // The notice carries the address of the new array entry, which a later change can move, so
  // receivers should read it during the broadcast.
  PartyCliBroadcast(UI_MSG_PARTY_MINION_ADDED,
                    {PartyCliNoticeId(s, p), (MsgFieldValue)&p->minions[at]});
  RefreshAgent(agentId);
}

void PartyCliRemoveMinion(uint32_t party, uint32_t agentId) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  if (!p)
    return;
  int32_t at = MinionIndex(p, agentId);
  if (at >= 0) {
    p->minions.DeleteOrdered((uint32_t)at);
    p->dirty = 1;
    PartyCliBroadcast(UI_MSG_PARTY_MINION_REMOVED, {PartyCliNoticeId(s, p), agentId});
  }
  // The agent's view is refreshed even if the minion was not listed, but not when the party is
  // unknown.
  RefreshAgent(agentId);
}

// ---------------------------------------------------------------------------
// Record operations of the message handlers

bool PartyCliAddPlayer(uint32_t party, uint32_t playerId, uint32_t flags) {
  PartyCliState *s = State();
  bool building;
  PartyCliParty *p = AddTarget(s, party, &building);
  if (!p)
    return PartyCliFault("player added to an unknown party", party);
  if (p->players.Count() >= PARTY_ENTRIES_MAX)
    return PartyCliFault("too many players", party);
  // Bits of flags above the lowest two are discarded, so 7 is stored as 3, and the mark starts at
  // 0. Appending does not shift earlier players, so the indexes in markOrder stay right.
  uint32_t at = p->players.Add({playerId, 0, flags & 3});
  p->dirty = 1;
  if (!building)
    PartyCliBroadcast(UI_MSG_PARTY_PLAYER_ADDED,
                      {PartyCliNoticeId(s, p), (MsgFieldValue)&p->players[at]});
  return true;
}

// Handles five messages that differ in the bit they change and the notice they send; ready matters
// for message 471 alone. The live record is changed even during a rebuild. Flags are not part of
// the member list, so dirty is not set.
bool PartyCliChangePlayerFlag(uint32_t messageId, uint32_t party, uint32_t playerId,
                              uint32_t ready) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  // Clearing a flag through message 469 for a party that is already gone is accepted; the other
  // messages treat an unknown party as a fault.
  if (!p)
    return messageId == 469 ? true : PartyCliFault("player flag of an unknown party", party);
  int32_t at = PlayerIndex(p, playerId);
  if (at < 0)
    return PartyCliFault("player flag of a player not in the party", playerId);
  PartyCliPlayer &e = p->players[(uint32_t)at];
  uint32_t notice = 0;
  switch (messageId) {
    case 466:
      e.flags &= ~PARTY_PLAYER_FLAG_04;
      notice = UI_MSG_PARTY_PLAYER_04_CLEARED;
      break;
    case 467:
      e.flags |= PARTY_PLAYER_FLAG_04;
      notice = UI_MSG_PARTY_PLAYER_04_SET;
      break;
    case 468:
      e.flags |= PARTY_PLAYER_FLAG_01;
      notice = UI_MSG_PARTY_PLAYER_01_SET;
      break;
    case 469:
      e.flags &= ~PARTY_PLAYER_FLAG_01;
      notice = UI_MSG_PARTY_PLAYER_01_CLEARED;
      break;
    default:  // 471
      e.flags = ready ? e.flags | PARTY_PLAYER_FLAG_READY : e.flags & ~PARTY_PLAYER_FLAG_READY;
      notice = UI_MSG_PARTY_PLAYER_READY;
      break;
  }
  PartyCliBroadcast(notice, {PartyCliNoticeId(s, p), (MsgFieldValue)&e});
  return true;
}

bool PartyCliRemovePlayer(uint32_t party, uint32_t playerId) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  // A party that is gone has nothing to remove and is accepted, but an absent player in a known
  // party is a fault.
  if (!p)
    return true;
  int32_t at = PlayerIndex(p, playerId);
  if (at < 0)
    return PartyCliFault("removed player not in the party", playerId);
  p->players.DeleteOrdered((uint32_t)at);
  p->dirty = 1;
  // Players behind the removed one move down by one index, so the stored mark positions no longer
  // fit.
  ForgetMarks(s, p);
  PartyCliBroadcast(UI_MSG_PARTY_PLAYER_REMOVED, {PartyCliNoticeId(s, p), playerId});
  // An agent id of 0 means there is no character whose view needs refreshing.
  if (uint32_t agent = s_services->playerGetAgent(playerId))
    RefreshAgent(agent);
  return true;
}

bool PartyCliAddHenchman(uint32_t party, uint32_t agentId, const char16_t *name,
                         uint32_t value1, uint32_t value2) {
  PartyCliState *s = State();
  bool building;
  PartyCliParty *p = AddTarget(s, party, &building);
  // An unknown party or a repeated henchman is accepted quietly; running out of room is a fault.
  if (!p || HenchmanIndex(p, agentId) >= 0)
    return true;
  if (p->henchmen.Count() >= PARTY_ENTRIES_MAX)
    return PartyCliFault("too many henchmen", party);
  PartyCliHenchman h = {agentId, {}, value1, value2};
  // Stops one short of the array. The rest was zeroed by the initialiser, so a name that is too
  // long is cut and still terminated.
  for (uint32_t i = 0; i + 1 < PARTY_HENCHMAN_NAME_CHARS && name[i]; ++i)
    h.name[i] = name[i];
  uint32_t at = p->henchmen.Add(h);
  p->dirty = 1;
  if (!building) {
    PartyCliBroadcast(UI_MSG_PARTY_HENCHMAN_ADDED,
                      {PartyCliNoticeId(s, p), (MsgFieldValue)&p->henchmen[at]});
    RefreshAgent(agentId);
  }
  return true;
}

void PartyCliRemoveHenchman(uint32_t party, uint32_t agentId) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  int32_t at = p ? HenchmanIndex(p, agentId) : -1;
  if (at < 0)
    return;
  p->henchmen.DeleteOrdered((uint32_t)at);
  p->dirty = 1;
  PartyCliBroadcast(UI_MSG_PARTY_HENCHMAN_REMOVED, {PartyCliNoticeId(s, p), agentId});
  RefreshAgent(agentId);
}

void PartyCliClearHenchmen(uint32_t party) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  if (!p)
    return;
  p->henchmen.SetCount(0);
  p->dirty = 1;
  PartyCliBroadcast(UI_MSG_PARTY_HENCHMEN_CLEARED, {PartyCliNoticeId(s, p)});
  // Refreshes all views at once, as the agent ids were just dropped from the array.
  s_services->refreshCharViews();
}

bool PartyCliAddHero(uint32_t party, uint32_t ownerId, uint32_t agentId, uint32_t heroId,
                     uint32_t value) {
  PartyCliState *s = State();
  bool building;
  PartyCliParty *p = AddTarget(s, party, &building);
  if (!p)
    return true;
  if (p->heroes.Count() >= PARTY_ENTRIES_MAX)
    return PartyCliFault("too many heroes", party);
  uint32_t at = p->heroes.Add({agentId, ownerId, heroId, {0, 0}, value});
  p->dirty = 1;
  if (!building) {
    PartyCliBroadcast(UI_MSG_PARTY_HERO_ADDED,
                      {PartyCliNoticeId(s, p), (MsgFieldValue)&p->heroes[at]});
    RefreshAgent(agentId);
  }
  return true;
}

// The value parameter is not matched against the hero; it is passed on in the notice. The owner is
// read before the entry is deleted because the notice needs it.
void PartyCliRemoveHero(uint32_t party, uint32_t value, uint32_t agentId) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  if (!p)
    return;
  p->dirty = 1;
  for (uint32_t i = 0; i < p->heroes.Count(); ++i) {
    if (p->heroes[i].agentId == agentId) {
      uint32_t owner = p->heroes[i].ownerId;
      p->heroes.DeleteOrdered(i);
      PartyCliBroadcast(UI_MSG_PARTY_HERO_REMOVED,
                        {PartyCliNoticeId(s, p), agentId, value, owner});
      break;
    }
  }
  RefreshAgent(agentId);
}

void PartyCliSetExtraSize(uint32_t party, uint32_t size) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  if (!p)
    return;
  p->extraSize = size;
  PartyCliBroadcast(UI_MSG_PARTY_EXTRA_SIZE, {PartyCliNoticeId(s, p), size});
}

// One rebuild can be open at a time. From here until the end message, players, henchmen and heroes
// added under this id collect in a separate record, while removals still act on the live party.
bool PartyCliBeginRebuild(uint32_t partyId) {
  PartyCliState *s = State();
  if (s->partyBuilding)
    return PartyCliFault("rebuild begun twice", partyId);
  s->partyBuilding = new PartyCliParty();
  s->partyBuilding->partyId = partyId;
  return true;
}

// Publishes the collected record. A wrong id leaves the rebuild open; on the other paths the
// record is either deleted or handed to the party array, and partyBuilding is cleared so that it
// has one owner.
bool PartyCliEndRebuild(uint32_t partyId) {
  PartyCliState *s = State();
  PartyCliParty *built = s->partyBuilding;
  if (!built)
    return PartyCliFault("rebuild ended without a begin", partyId);
  if (built->partyId != partyId)
    return PartyCliFault("rebuild ended for another party", partyId);
  PartyCliParty *p = PartyCliResolve(s, partyId);
  // A known party keeps its record and has its contents replaced, so partyClient and the
  // invitation links that point at it stay valid. Minions and the extra size are not copied and
  // keep their live values.
  if (p && p != built) {
    p->players.SetCount(0);
    p->players.Append(built->players.Ptr(), built->players.Count());
    p->henchmen.SetCount(0);
    p->henchmen.Append(built->henchmen.Ptr(), built->henchmen.Count());
    p->heroes.SetCount(0);
    p->heroes.Append(built->heroes.Ptr(), built->heroes.Count());
    p->dirty = 1;
    ForgetMarks(s, p);
    delete built;
  } else if (!p) {
    if (!partyId) {
      // Id 0 is the own party; without one the rebuilt record has no home.
      delete built;
      s->partyBuilding = nullptr;
      return PartyCliFault("rebuild of the own party before there is one", partyId);
    }
    GrowParties(s, partyId);
    s->parties[partyId] = built;
  }
  s->partyBuilding = nullptr;
  s_services->refreshCharViews();
  return true;
}

bool PartyCliSetOwnParty(uint32_t partyId, uint32_t leader) {
  PartyCliState *s = State();
  // Cleared before the party is looked up, so the pending state ends even if the id turns out to
  // be unknown.
  s->flags &= ~PARTY_FLAG_PENDING;
  PartyCliParty *p = PartyCliResolve(s, partyId);
  if (!p)
    return PartyCliFault("own party unknown", partyId);
  // markOrder indexes the own party's players and means nothing for a different party. Naming the
  // same party again keeps the order.
  if (p != s->partyClient)
    s->markOrder.SetCount(0);
  s->partyClient = p;
  s->flags = leader ? s->flags | PARTY_FLAG_LEADER : s->flags & ~PARTY_FLAG_LEADER;
  PartyCliBroadcast(UI_MSG_PARTY_OWN, {partyId, leader});
  if (leader)
    PartyCliBroadcast(UI_MSG_PARTY_LEADER);
  s_services->refreshCharViews();
  return true;
}

// A party has a single link, so it can be in one invitation list at most, and a second invitation
// is a fault until the first is unlinked.
bool PartyCliLinkInvite(uint32_t party, bool received) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  if (!p)
    return PartyCliFault("invitation of an unknown party", party);
  if (p->link.IsLinked())
    return PartyCliFault("invitation of a party already in a list", party);
  PartyCliList *list = received ? &s->invitesReceived : &s->invitesSent;
  p->link.list = list;
  // The old tail is read here and in the next step, so list->tail must be changed after both. In
  // an empty list the party becomes head and tail.
  p->link.prev = list->tail;
  (list->tail ? list->tail->link.next : list->head) = p;
  list->tail = p;
  ++list->count;
  PartyCliBroadcast(received ? UI_MSG_PARTY_INVITE_RECEIVED : UI_MSG_PARTY_INVITE_SENT,
                    {PartyCliNoticeId(s, p)});
  return true;
}

bool PartyCliUnlinkInvite(uint32_t party, bool received, uint32_t reason) {
  PartyCliState *s = State();
  PartyCliParty *p = PartyCliResolve(s, party);
  PartyCliList *list = received ? &s->invitesReceived : &s->invitesSent;
  // Comparing the link's list also catches a party that sits in the other list, such as a received
  // invitation being ended as a sent one.
  if (!p || p->link.list != list)
    return PartyCliFault("invitation ended for a party not in its list", party);
  Unlink(p);
  PartyCliBroadcast(UI_MSG_PARTY_UNLINKED, {PartyCliNoticeId(s, p), reason});
  return true;
}

// Locks are counted, and just the step from 0 to 1 and the step back to 0 are announced: two
// acquires followed by two releases send notices on the first and the last call.
void PartyCliLockAcquire() {
  PartyCliState *s = State();
  if (++s->membershipLockRefCount == 1)
    PartyCliBroadcast(UI_MSG_PARTY_LOCK, {1});
}

bool PartyCliLockRelease() {
  PartyCliState *s = State();
  // The count is unsigned in use here, so releasing at 0 is refused before the decrement rather
  // than letting it go below zero.
  if (!s->membershipLockRefCount)
    return PartyCliFault("membership lock released while not held", 0);
  if (--s->membershipLockRefCount == 0)
    PartyCliBroadcast(UI_MSG_PARTY_LOCK, {0});
  return true;
}
