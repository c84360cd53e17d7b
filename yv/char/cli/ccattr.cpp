/*
 * Keeps, per agent, the attribute ranks and points the server sent, with the player's unconfirmed
 * changes counted on top. A raise or a lowering changes the state at once, joins the agent's list
 * of changes and goes out with a sequence number. Values from the server overwrite the stored ones
 * and the pending changes are added again. A confirmation takes the oldest change back out, so the
 * server's new values have to arrive before it if the rank is to stay. States, professions, UI
 * notices and sending are all reached through one replaceable host table.
 */
#include "yv/char/cli/ccattr.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"
#include "yv/const/const.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

// One change that was sent and awaits its confirmation. The deltas are the amounts counted into
// the state, so subtracting them undoes it: a raise from rank 7 for 9 points is +1 and -9.
struct AttribChange {
  uint32_t sequence;
  uint32_t attrib;
  int32_t rankDelta;    // +1 or -1
  int32_t pointsDelta;
};

struct AttribState {
  uint32_t agent;
  // Indexed by attribute id. A nonzero record does not mean the agent has the attribute; attribIds
  // decides that.
  CharCliAttrib attrib[CHAR_ATTRIBS];
  TArray<AttribChange> changes{16};  // unconfirmed, oldest first
  // Numbers whose change was confirmed or dropped. NewSequence takes the one added last first.
  TArray<uint32_t> freeSequences{64};
  // Grows only when no freed number is left, so two pending changes of an agent never share a
  // number.
  uint32_t nextSequence = 0;
  TArray<uint32_t> attribIds{64};  // sorted
  // Already includes the pending changes: with 20 from the server and a pending raise for 9 it
  // holds 11.
  int32_t attribPointsAvail = 0;
  uint32_t pointsTotal = 0;
};

namespace {

// The character client's own services: its context's lists and the game
// connection. The UI hears nothing until it installs a host of its own.
const CharCliAttribHost DEFAULT_HOST = {
    [] { return &CharCliGetContext()->attribStates; },
    [](uint32_t agent, uint32_t *primary, uint32_t *secondary) {
      // The table is searched by agent; an agent without a row counts as having no professions, so
      // nothing can be raised for it.
      const CharCliProfession *row = CharCliGetContext()->professionTable.FindSorted(agent, nullptr);
      *primary = row ? row->primary : 0;
      *secondary = row ? row->secondary : 0;
    },
    CharCliBroadcast,
    [](bool increase, uint32_t agent, uint32_t sequence, uint32_t attrib) {
      if (increase)
        CharCliSendAttribIncrease(agent, sequence, attrib);
      else
        CharCliSendAttribDecrease(agent, sequence, attrib);
    },
    CharCliSendAttribSetValues,
};

const CharCliAttribHost *s_host = &DEFAULT_HOST;

// Asked of the host on each call, because the host or the current context can change between
// calls.
TArray<AttribState *> *States() {
  ASSERT(s_host);
  return s_host->states();
}

AttribState *Find(uint32_t agent) {
  const TArray<AttribState *> &states = *States();
  // The lower bound may land on the next higher agent or one past the end, so both the index and
  // the agent are checked.
  const uint32_t index = CharCliLowerBoundByAgent(states, agent);
  return index < states.Count() && states[index]->agent == agent ? states[index] : nullptr;
}

// The state of an agent the server names; logs when there is none.
AttribState *FindForServer(const char *operation, uint32_t agent) {
  AttribState *attribState = Find(agent);
  if (!attribState) LogMsgA(2, "%s(agent %u): no attribute state, ignored", operation, agent);
  return attribState;
}

void Notify(uint32_t message, uint32_t agent, uint32_t value) {
  // The notice lives on this stack frame; a receiver that needs it after the broadcast has to copy
  // it.
  const CharCliAttribNotice notice = {agent, value};
  s_host->broadcast(message, &notice);
}

void NotifyChanged(const AttribState *attribState, uint32_t attrib) {
  // The payload points into the live state, so a receiver sees the record as it is now, and the
  // pointer dies with the agent's state.
  const CharCliAttribChangeNotice notice = {attribState->agent, &attribState->attrib[attrib]};
  s_host->broadcast(UI_MSG_CHAR_ATTRIB_CHANGED, &notice);
}

// Both results are zeroed first, so a host that writes nothing for an agent reads as no
// professions.
void Professions(const AttribState *attribState, uint32_t *primary, uint32_t *secondary) {
  *primary = 0;
  *secondary = 0;
  s_host->professions(attribState->agent, primary, secondary);
}

// Whether the agent's professions let it raise the attribute.
bool MayRaise(uint32_t attrib, uint32_t primary, uint32_t secondary) {
  const uint32_t profession = ConstAttribGetProfession(attrib);
  // The test for 0 comes first, since an agent without a secondary profession has 0 there and
  // would otherwise match an attribute that belongs to no profession.
  if (!profession || (profession != primary && profession != secondary)) return false;
  // A primary-only attribute of the secondary profession is refused: with professions 1 and 2,
  // attribute 1 belongs to 2 and cannot be raised.
  return profession == primary || !(ConstAttribGetFlags(attrib) & CONST_ATTRIB_FLAG_PRIMARY);
}

// Derives both prices from the bought rank, pending changes included, so it has to run after each
// change of baseValue. At rank 8, cost is 9 and nextCost is 11.
void RecomputeCosts(AttribState *attribState, uint32_t attrib) {
  CharCliAttrib &record = attribState->attrib[attrib];
  // While the server's new rank and the change it has not yet confirmed
  // are both counted, the top rank is briefly passed: price it as the top.
  const uint32_t rank = record.baseValue > (int32_t)CHAR_ATTRIB_RANK_MAX ? CHAR_ATTRIB_RANK_MAX
                                                                          : (uint32_t)record.baseValue;
  record.cost = CharDataAttribGetCost(rank);
  record.nextCost = CharDataAttribGetNextCost(rank);
  uint32_t primary, secondary;
  Professions(attribState, &primary, &secondary);
  // Overrides the table's price, which knows nothing of professions. The cost stays, so ranks
  // already bought can still be lowered for their points.
  if (!MayRaise(attrib, primary, secondary)) record.nextCost = -1;
}

uint32_t NewSequence(AttribState *attribState) {
  if (attribState->freeSequences.Count()) return attribState->freeSequences.Pop();
  return attribState->nextSequence++;
}

// Counts a new change into the state. It may shrink the deltas in the caller's change, so that
// neither rank nor points fall below 0 and a later revert takes back just what was applied.
void ApplyChange(AttribState *attribState, AttribChange *change) {
  CharCliAttrib &record = attribState->attrib[change->attrib];
  if (change->rankDelta < 0 && record.baseValue + change->rankDelta < 0)
    change->rankDelta = -record.baseValue;
  if (change->pointsDelta < 0 && attribState->attribPointsAvail + change->pointsDelta < 0)
    change->pointsDelta = -attribState->attribPointsAvail;
  record.baseValue += change->rankDelta;
  // Moves with the bought rank, so what the server adds is kept: base 7 and value 8 become 8 and
  // 9.
  record.value += change->rankDelta;
  attribState->attribPointsAvail += change->pointsDelta;
  ASSERT((int)attribState->attrib[change->attrib].baseValue >= 0);
  ASSERT((int)attribState->attribPointsAvail >= 0);
  Notify(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, attribState->agent, (uint32_t)attribState->attribPointsAvail);
}

int32_t AtLeastZero(int32_t value) {
  return value < 0 ? 0 : value;
}

// Subtracts the deltas, which gives back the points of a raise: 11 - (-9) = 20. The server's
// values may have replaced the stored ones since the change was applied, hence the floor at 0.
void RevertChange(AttribState *attribState, const AttribChange &change) {
  CharCliAttrib &record = attribState->attrib[change.attrib];
  record.baseValue = AtLeastZero(record.baseValue - change.rankDelta);
  record.value = AtLeastZero(record.value - change.rankDelta);
  attribState->attribPointsAvail = AtLeastZero(attribState->attribPointsAvail - change.pointsDelta);
  Notify(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, attribState->agent, (uint32_t)attribState->attribPointsAvail);
}

// Adds the unconfirmed changes of the attribute again on top of the
// server's values.
void Rebase(AttribState *attribState, uint32_t attrib) {
  CharCliAttrib &record = attribState->attrib[attrib];
  for (uint32_t i = 0; i < attribState->changes.Count(); ++i) {
    AttribChange &change = attribState->changes[i];
    if (change.attrib != attrib) continue;
    // Lowers the stored delta too, so the confirmation later removes what was really counted. With
    // a server rank of 0, a pending -1 becomes 0.
    if (change.rankDelta < 0 && record.baseValue + change.rankDelta < 0)
      change.rankDelta = -record.baseValue;
    record.baseValue += change.rankDelta;
    record.value += change.rankDelta;
  }
}

bool HasAttrib(AttribState *attribState, uint32_t attrib) {
  return attribState->attribIds.FindSorted(attrib, nullptr) != nullptr;
}

void InsertAttrib(AttribState *attribState, uint32_t attrib) {
  uint32_t index;
  // A failed search leaves in index the place that keeps the list sorted; an id already listed is
  // not added twice.
  if (!attribState->attribIds.FindSorted(attrib, &index)) attribState->attribIds.Insert(attrib, index);
}

// The change is stored after ApplyChange because that may cut its deltas, and the prices are
// computed before the changed notice because its payload points at them. The points notice from
// ApplyChange goes out earlier, while the prices are still those of the old rank.
void AddChange(AttribState *attribState, uint32_t attrib, int32_t rankDelta, int32_t pointsDelta) {
  AttribChange change = {NewSequence(attribState), attrib, rankDelta, pointsDelta};
  ApplyChange(attribState, &change);
  attribState->changes.Add(change);
  RecomputeCosts(attribState, attrib);
  NotifyChanged(attribState, attrib);
  s_host->sendChange(rankDelta > 0, attribState->agent, change.sequence, attrib);
}

// Gives back the points of every pending change and frees the numbers. A confirmation for one of
// them that arrives later no longer finds its change.
void RevertAll(AttribState *attribState) {
  for (uint32_t i = 0; i < attribState->changes.Count(); ++i) {
    RevertChange(attribState, attribState->changes[i]);
    attribState->freeSequences.Add(attribState->changes[i].sequence);
  }
  attribState->changes.Clear();
}

// A rank the server sends must be one the cost ladder knows.
bool ServerRanksValid(const char *operation, uint32_t agent, uint32_t attrib, int32_t base,
                      int32_t value) {
  // The rank is bounded above because it is used to look up prices; value may exceed it, as the
  // server adds to it.
  if (attrib < CHAR_ATTRIBS && base >= 0 && base <= (int32_t)CHAR_ATTRIB_RANK_MAX && value >= 0)
    return true;
  LogMsgA(2, "%s(agent %u, attrib %u, base %d, value %d): out of range, ignored", operation, agent,
          attrib, base, value);
  return false;
}

// Overwrites the record, then puts pending changes back on top: rank 7 from the server with a
// pending raise shows as 8. The order matters, as Rebase adds to the server's values and the
// prices follow the result.
void StoreFromServer(AttribState *attribState, uint32_t attrib, int32_t base, int32_t value) {
  InsertAttrib(attribState, attrib);
  CharCliAttrib &record = attribState->attrib[attrib];
  record.id = attrib;
  record.baseValue = base;
  record.value = value;
  Rebase(attribState, attrib);
  RecomputeCosts(attribState, attrib);
  NotifyChanged(attribState, attrib);
}

// Lists the profession's attributes the agent lacks, at rank 0. Those already listed are skipped,
// which keeps their ranks. With primaryOnlyToo false, as for the secondary profession,
// primary-only ones are left out.
void AddMissing(AttribState *attribState, uint32_t profession, bool primaryOnlyToo) {
  uint32_t cursor = 0;
  for (uint32_t attrib; (attrib = ConstAttribFindByProfession(profession, &cursor)) != ATTRIBUTES;) {
    if (attrib >= CHAR_ATTRIBS || HasAttrib(attribState, attrib)) continue;
    if (!primaryOnlyToo && (ConstAttribGetFlags(attrib) & CONST_ATTRIB_FLAG_PRIMARY)) continue;
    StoreFromServer(attribState, attrib, 0, 0);
  }
}

}  // namespace

const CharCliAttribHost *CharCliAttribSetHost(const CharCliAttribHost *host) {
  const CharCliAttribHost *previous = s_host;
  // The states belong to the host's list and do not move with the switch: after it, lookups see
  // the new host's agents.
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

const CharCliAttribHost *CharCliAttribDefaultHost() {
  return &DEFAULT_HOST;
}

// ---------------------------------------------------------------------------
// The player's API

const CharCliAttrib *CharCliAttribGet(uint32_t agent, uint32_t attrib) {
  // Any id in range gives a record, listed or not; one that was never stored is all zero. The
  // pointer holds until the agent's state is removed, and its contents change in place.
  ASSERT(attrib < CHAR_ATTRIBS);
  const AttribState *attribState = Find(agent);
  ASSERT(attribState);
  return &attribState->attrib[attrib];
}

// The cursor is a position in the sorted id list, so an attribute added or removed during the walk
// shifts what comes next.
const CharCliAttrib *CharCliAttribEnum(uint32_t agent, uint32_t *cursor) {
  const AttribState *attribState = Find(agent);
  if (!attribState || *cursor >= attribState->attribIds.Count()) return nullptr;
  return &attribState->attrib[attribState->attribIds[(*cursor)++]];
}

int32_t CharCliAttribGetPointsAvail(uint32_t agent) {
  const AttribState *attribState = Find(agent);
  return attribState ? attribState->attribPointsAvail : 0;
}

uint32_t CharCliAttribGetPointsTotal(uint32_t agent) {
  const AttribState *attribState = Find(agent);
  return attribState ? attribState->pointsTotal : 0;
}

void CharCliAttribIncrease(uint32_t agent, uint32_t attrib) {
  AttribState *attribState = Find(agent);
  ASSERT(attribState);
  ASSERT(attrib < arrsize(attribState->attrib));
  const int32_t nextCost = attribState->attrib[attrib].nextCost;
  // A price of 0 is a record that was never stored, -1 one that cannot be raised. A price equal to
  // the points left is accepted and leaves 0.
  if (nextCost == 0 || nextCost == -1 || nextCost > attribState->attribPointsAvail) return;
  AddChange(attribState, attrib, +1, -nextCost);
}

void CharCliAttribDecrease(uint32_t agent, uint32_t attrib) {
  AttribState *attribState = Find(agent);
  ASSERT(attribState);
  ASSERT(attrib < arrsize(attribState->attrib));
  // Rank 0 has nothing to give back, and no message is sent. Pending raises count as ranks here,
  // so they can be lowered before the server confirms them.
  if (attribState->attrib[attrib].baseValue == 0) return;
  // The points of the last rank come back.
  AddChange(attribState, attrib, -1, attribState->attrib[attrib].cost);
}

void CharCliAttribSetValues(uint32_t agent, uint32_t count, const uint32_t *ids,
                            const uint32_t *values) {
  AttribState *attribState = Find(agent);
  ASSERT(attribState);
  s_host->sendSet(agent, count, ids, values);
}

// ---------------------------------------------------------------------------
// From the server

void CharCliAttribCreate(uint32_t agent, int32_t pointsAvail, uint32_t pointsTotal) {
  // The new state has points but no attributes yet; those are listed by the first
  // CharCliAttribSet, CharCliAttribSetAll or CharCliAttribRefresh.
  TArray<AttribState *> *states = States();
  const uint32_t index = CharCliLowerBoundByAgent(*states, agent);
  if (index < states->Count() && (*states)[index]->agent == agent) {
    LogMsgA(2, "CharCliAttribCreate(agent %u): state exists, ignored", agent);
    return;
  }
  AttribState *attribState = new AttribState;
  attribState->agent = agent;
  // The array has no initializer of its own. The zeros also make every nextCost 0, which
  // CharCliAttribIncrease refuses.
  memset(attribState->attrib, 0, sizeof attribState->attrib);
  attribState->attribPointsAvail = AtLeastZero(pointsAvail);
  attribState->pointsTotal = pointsTotal;
  states->Insert(attribState, index);
}

void CharCliAttribRemove(uint32_t agent) {
  TArray<AttribState *> *states = States();
  const uint32_t index = CharCliLowerBoundByAgent(*states, agent);
  if (index >= states->Count() || (*states)[index]->agent != agent) return;
  delete (*states)[index];
  states->DeleteOrdered(index);
}

// Takes the change out again, since the server's own values are expected to contain it by now.
// With server values rank 8 and 11 points shown as 9 and 2, the confirmation leaves 8 and 11.
// Without new values the rank falls back to the old one.
void CharCliAttribConfirm(uint32_t agent, uint32_t sequence) {
  AttribState *attribState = Find(agent);
  if (!attribState) return;
  // The server confirms in the order the changes went out.
  if (!attribState->changes.Count() || attribState->changes[0].sequence != sequence) {
    LogMsgA(2, "CharCliAttribConfirm(agent %u, sequence %u): not the oldest change, ignored",
            agent, sequence);
    return;
  }
  // Copied, because the list entry is deleted before the last use.
  const AttribChange change = attribState->changes[0];
  RevertChange(attribState, change);
  attribState->changes.DeleteOrdered(0);
  attribState->freeSequences.Add(sequence);
  RecomputeCosts(attribState, change.attrib);
  NotifyChanged(attribState, change.attrib);
}

void CharCliAttribSetPointsAvail(uint32_t agent, int32_t value) {
  AttribState *attribState = FindForServer("CharCliAttribSetPointsAvail", agent);
  if (!attribState) return;
  if (value < 0) {
    LogMsgA(2, "CharCliAttribSetPointsAvail(agent %u, %d): negative, ignored", agent, value);
    return;
  }
  // Takes the server's value as the new base and replays the pending deltas in order: 11 with a
  // pending -9 gives 2. With only 5, the delta is cut to -5 and the result is 0, so the
  // confirmation gives back 5.
  int32_t points = value;
  for (uint32_t i = 0; i < attribState->changes.Count(); ++i) {
    AttribChange &change = attribState->changes[i];
    if (change.pointsDelta < 0 && points + change.pointsDelta < 0) change.pointsDelta = -points;
    points += change.pointsDelta;
  }
  attribState->attribPointsAvail = points;
  ASSERT(attribState->attribPointsAvail >= 0);
  Notify(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, agent, (uint32_t)value);
}

void CharCliAttribSetPointsTotal(uint32_t agent, uint32_t value) {
  AttribState *attribState = FindForServer("CharCliAttribSetPointsTotal", agent);
  if (!attribState) return;
  attribState->pointsTotal = value;
  Notify(UI_MSG_CHAR_ATTRIB_POINTS_TOTAL, agent, value);
}

void CharCliAttribSet(uint32_t agent, uint32_t attrib, int32_t base, int32_t value) {
  AttribState *attribState = FindForServer("CharCliAttribSet", agent);
  if (!attribState || !ServerRanksValid("CharCliAttribSet", agent, attrib, base, value)) return;
  StoreFromServer(attribState, attrib, base, value);
  // Drops the attribute again if it was stored at 0 and the professions do not offer it.
  CharCliAttribRefresh(agent);
}

void CharCliAttribSetAll(uint32_t agent, uint32_t count, const uint32_t *ids, const int32_t *bases,
                         const int32_t *values) {
  AttribState *attribState = FindForServer("CharCliAttribSetAll", agent);
  if (!attribState) return;
  // Has to come before the records are cleared, and it restores the points, which this message
  // does not carry. With the list of changes empty, the stores below show the server's ranks as
  // they are.
  RevertAll(attribState);
  memset(attribState->attrib, 0, sizeof attribState->attrib);
  attribState->attribIds.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (!ServerRanksValid("CharCliAttribSetAll", agent, ids[i], bases[i], values[i])) continue;
    StoreFromServer(attribState, ids[i], bases[i], values[i]);
  }
  CharCliAttribRefresh(agent);
}

// Brings the list in line with the current professions. It has to be called when they change, as
// nothing here watches them.
void CharCliAttribRefresh(uint32_t agent) {
  AttribState *attribState = FindForServer("CharCliAttribRefresh", agent);
  if (!attribState) return;
  uint32_t primary, secondary;
  Professions(attribState, &primary, &secondary);
  // Attributes the professions no longer offer go, unless ranked.
  for (uint32_t i = attribState->attribIds.Count(); i--;) {
    const uint32_t attrib = attribState->attribIds[i];
    const CharCliAttrib &record = attribState->attrib[attrib];
    if (MayRaise(attrib, primary, secondary) || record.baseValue || record.value) continue;
    attribState->attribIds.DeleteOrdered(i);
    Notify(UI_MSG_CHAR_ATTRIB_REMOVED, agent, attrib);
  }
  if (primary) AddMissing(attribState, primary, true);
  if (secondary) AddMissing(attribState, secondary, false);
}

// Unpacks the values and calls the matching function. A message that is too short is logged but
// still counts as taken, so it returns true.
bool CharCliAttribRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  // Enough values for the message's fields; the handler never sends fewer.
  auto has = [call](uint32_t count) {
    if (call->valueCount >= count) return true;
    LogMsgA(2, "CharCliAttribRecv(message %u): %u values, ignored", call->messageId, call->valueCount);
    return false;
  };
  switch (call->messageId) {
    case 55:
      if (has(2)) CharCliAttribConfirm(v[0], v[1]);
      return true;
    case 56:
      if (has(3) && CharCliRecvAgentValid(call, 0)) CharCliAttribCreate(v[0], (int32_t)v[1], v[2]);
      return true;
    case 57:
      if (has(2)) CharCliAttribSetPointsAvail(v[0], (int32_t)v[1]);
      return true;
    case 58:
      if (has(2)) CharCliAttribSetPointsTotal(v[0], v[1]);
      return true;
    case 59: {
      if (!has(2)) return true;
      const uint32_t n = v[1];
      if (!has(2 + 3 * n)) return true;
      // After the agent and n come three blocks of n. For n = 2 the ids start at v + 2, the bases
      // at v + 4 and the values at v + 6.
      CharCliAttribSetAll(v[0], n, v + 2, (const int32_t *)(v + 2 + n), (const int32_t *)(v + 2 + 2 * n));
      return true;
    }
    case 60:
      if (has(4)) CharCliAttribSet(v[0], v[1], (int32_t)v[2], (int32_t)v[3]);
      return true;
    case 249:
      // The other state modules forget the agent too.
      if (has(1)) CharCliAttribRemove(v[0]);
      return false;
  }
  return false;
}

void CharCliAttribStatesClear(TArray<AttribState *> *states) {
  for (uint32_t i = 0; i < states->Count(); ++i) delete (*states)[i];
  // The pointers are dead after the loop, so the list is emptied; the list itself belongs to the
  // caller.
  states->Clear();
}
