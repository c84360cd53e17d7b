// Observer mode: the teams near the observed agent or marker, most
// involved first, for the UI's team panels.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"

namespace {

// Squared distances of the near and middle rings (1,250 and 2,000 units).
constexpr float NEAR_SQ = 1562500.0f;
constexpr float MIDDLE_SQ = 4000000.0f;
// Status bits of a character that takes part: 0x08, dead (0x10) and 0x40.
constexpr uint32_t COUNTED_STATUS = 0x08 | 0x10 | 0x40;

// Made on first use and kept in the context until CharCliObserverClear is called with destroy set.
CharCliObserver *Observer() {
  CharCliContext *c = CharCliGetContext();
  if (!c->observerParties)
    c->observerParties = new CharCliObserver;
  return c->observerParties;
}

// Binary search, so the entries must be sorted by token. The index is set even when nothing is
// found and is then the place to insert at. The returned pointer is good only until the entries
// change.
CharCliObserverEntry *FindEntry(CharCliObserver *o, uint32_t token, uint32_t *index) {
  const uint32_t lo = CharCliLowerBound(
      o->entries, token, [](const CharCliObserverEntry &entry) { return entry.teamToken; });
  *index = lo;
  return lo < o->entries.Count() && o->entries[lo].teamToken == token ? &o->entries[lo] : nullptr;
}

// The point the ranking measures from; false when nothing is observed.
bool ReferencePoint(const CharCliObserver *o, float point[2]) {
  const CharCliPetHost *host = CharCliPetHostGet();
  // An observed agent comes before a marker. If that agent is gone, the marker is tried next, and
  // with marker 0 there is no point at all.
  if (o->agent && host->agentExists(o->agent)) {
    host->position(point, o->agent);
    return true;
  }
  if (!o->marker)
    return false;
  const CharCliContext *c = CharCliGetContext();
  if (o->marker >= c->markerTable.Count()) {
    LogMsgA(2, "CharCliObserverRefreshParties (marker %d): Marker not found", o->marker);
    return false;
  }
  point[0] = c->markerTable[o->marker].position.x;
  point[1] = c->markerTable[o->marker].position.y;
  return true;
}

// Players count whatever their status; other characters need at least one of the status bits.
bool Counted(const CharCliCharacter *ch) {
  return (ch->m_status & COUNTED_STATUS) ||
         (ch->baseClass & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

void Refresh(CharCliObserver *o) {
  const CharCliPetHost *host = CharCliPetHostGet();
  CharCliContext *c = CharCliGetContext();
  // Teams come only from players whose agent exists, one entry per token. This is done before the
  // point is looked up, so an early return leaves fresh entries with weight 0, sends no notice and
  // sets no timer.
  o->entries.Clear();
  for (uint32_t i = 0; i < c->players.Count(); ++i) {
    const uint32_t agent = c->players[i].agent;
    if (!agent || !host->agentExists(agent))
      continue;
    const uint32_t token = host->teamToken(agent);
    uint32_t index;
    if (!FindEntry(o, token, &index))
      o->entries.Insert(CharCliObserverEntry{0, token}, index);
  }

  float point[2];
  if (!ReferencePoint(o, point))
    return;

  for (uint32_t i = 0; i < o->entries.Count(); ++i)
    o->entries[i].weight = 0;
  const uint32_t manualTarget = host->manualTarget();
  for (uint32_t i = 0; i < c->characterList.Count(); ++i) {
    const CharCliCharacter *ch = c->characterList[i];
    if (!Counted(ch) || !host->agentExists(ch->m_agent))
      continue;
    uint32_t index;
    CharCliObserverEntry *entry = FindEntry(o, host->teamToken(ch->m_agent), &index);
    if (!entry)
      continue;
    // The observed agent and the manual target get the flat 100 instead of a ring weight, and just
    // once when both are the same agent.
    if (ch->m_agent == o->agent || ch->m_agent == manualTarget) {
      entry->weight += 100;
      continue;
    }
    float at[2];
    host->position(at, ch->m_agent);
    const float dx = at[0] - point[0];
    const float dy = at[1] - point[1];
    const float d = dx * dx + dy * dy;
    // Comparing squares saves the root: 1,300 units give 1,690,000, past the near ring but inside
    // the middle one, so 0.5.
    entry->weight += d <= NEAR_SQ ? 1.0f : d <= MIDDLE_SQ ? 0.5f : 0.25f;
  }

  // The entries stay sorted by token; the order goes out through a copy.
  TArray<CharCliObserverEntry> ranked;
  ranked.Append(o->entries.Ptr(), o->entries.Count());
  std::sort(ranked.Ptr(), ranked.Term(),
            [](const CharCliObserverEntry &a, const CharCliObserverEntry &b) {
              return a.weight > b.weight;
            });
  TArray<uint32_t> tokens;
  for (uint32_t i = 0; i < ranked.Count(); ++i)
    tokens.Add(ranked[i].teamToken);
  // The notice only points at the local token array, so a receiver that needs the tokens later has
  // to copy them during the broadcast.
  const CharCliObserverNotice notice{tokens.Count(), tokens.Ptr()};
  host->broadcast(UI_MSG_CHAR_OBSERVER_PARTIES, &notice);

  o->flags |= CharCliObserver::FLAG_SCHEDULED;
  o->scheduledMs = host->now() + CHAR_OBSERVER_REFRESH_MS;
  host->schedule(o, o->scheduledMs);
}

}  // namespace

// Runs the ranking when the timer fires at the time last recorded; a firing at another time only
// queues it again for scheduledMs.
void CharCliObserver::TimerProc() {
  ASSERT_MSG(IsLinked(), "IsLinked()");
  const CharCliPetHost *host = CharCliPetHostGet();
  const uint32_t currTime = host->now();
  if ((flags & FLAG_SCHEDULED) && GetTargetMs() == scheduledMs) {
    // Cleared before the refresh, so that the flag afterwards tells whether the refresh asked for
    // another round. If not, the timer leaves the queue.
    flags &= ~FLAG_SCHEDULED;
    Refresh(this);
  }
  // A due timer left in the queue would fire again at once.
  if (flags & FLAG_SCHEDULED)
    host->schedule(this, scheduledMs);
  else if (IsLinked())
    m_queue->Remove(m_heapIndex);
  // The signed difference keeps the comparison right when the millisecond counter wraps.
  ASSERT_MSG(!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0),
             "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

void CharCliObserverRefreshParties() {
  Refresh(Observer());
}

void CharCliObserveAgent(uint32_t agent, uint32_t flag) {
  const CharCliPetHost *host = CharCliPetHostGet();
  CharCliObserver *o = Observer();
  o->agent = agent;
  // Agent and marker exclude each other, so setting one clears the other.
  o->marker = 0;
  host->setControlledAgent(agent);
  Refresh(o);
  if (flag)
    host->setTarget(agent);
}

void CharCliObserveMarker(uint32_t marker, uint32_t /*flag*/) {
  // The agent view insists that the marker it follows exists.
  const CharCliContext *c = CharCliGetContext();
  // Checked before anything is changed, so a refused marker leaves the current observation
  // running.
  if (marker >= c->markerTable.Count() || !c->markerTable[marker].id) {
    LogMsgA(2, "CharCliObserveMarker (marker %u): Marker not found", marker);
    return;
  }
  const CharCliPetHost *host = CharCliPetHostGet();
  CharCliObserver *o = Observer();
  o->agent = 0;
  o->marker = marker;
  host->setMarker(marker);
  Refresh(o);
  host->setTarget(0);
}

void CharCliObserverClear(CharCliContext *context, bool destroy) {
  CharCliObserver *o = context->observerParties;
  if (!o)
    return;
  if (destroy) {
    delete o;  // leaves the queue on its way
    context->observerParties = nullptr;
    return;
  }
  // The object outlives this path, so it has to be taken out of the timer queue by hand before its
  // fields are cleared.
  if (o->IsLinked())
    o->m_queue->Remove(o->m_heapIndex);
  o->entries.Clear();
  o->flags = 0;
  o->scheduledMs = 0;
  o->agent = 0;
  o->marker = 0;
}
