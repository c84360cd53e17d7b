// The tracker keeps world 1 near world 0. For agents the server moves it
// records world 0's path and steers world 1 along it every frame; for the
// agent the client moves it records world 1's prediction and drops it when
// a server segment starts somewhere else.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent_internal.h"

namespace {

// Compared with squared distances. In MatchHistory it also serves as the start value that means no
// place on the path has matched yet.
constexpr float MATCH_BEST = 625.0f;  // 25 units squared
constexpr float AGREE_RANGE = 100.0f;
constexpr float RESYNC_RANGE = 300.0f;
// Age up to which the newest record can be continued by a copy whose motion has not changed.
constexpr uint32_t CONTINUE_MS = 2500;
// Longer than CONTINUE_MS, so that the refresh in AgentTrackReconcile finds the record too old to
// continue and makes a new one, as long as both clocks agree.
constexpr uint32_t RERECORD_MS = 3333;
// Longer than RERECORD_MS, which gives the refresh time to replace an ageing record before its
// block is recycled.
constexpr uint32_t BLOCK_REUSE_MS = 5001;

AgentTracker &Tracker() {
  return AgentContextGet()->tracker;
}

// The pointer goes into an array that AgentTrackAdd can grow, so do not keep it across calls that
// may add agents. Null means that the agent was never added.
AgentTrackState *State(uint32_t agent) {
  TArray<AgentTrackState> &states = Tracker().states;
  return agent < states.Count() ? &states[agent] : nullptr;
}

bool SameXY(const AgentPoint &a, const AgentPoint &b) {
  return a.x == b.x && a.y == b.y;
}

float DistSq(const AgentPoint &a, const AgentPoint &b) {
  float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool InBlock(const AgentHistoryBlock *block, const AgentHistoryRecord *record) {
  return record >= block->records && record < block->records + AGENT_HISTORY_BLOCK_RECORDS;
}

// Hands out a slot whose contents are stale or uninitialised but already counted, so the caller
// has to fill it at once. Blocks stand in order of age: records go into the last one, and the
// first is the candidate for reuse.
AgentHistoryRecord *NewRecord(uint32_t now) {
  AgentTracker &tracker = Tracker();
  TArray<AgentHistoryBlock *> &blocks = tracker.blocks;
  if (blocks.Count() && (*blocks.Top())->count < AGENT_HISTORY_BLOCK_RECORDS) {
    AgentHistoryBlock *block = *blocks.Top();
    return &block->records[block->count++];
  }
  AgentHistoryBlock *oldest = blocks.Count() ? blocks[0] : nullptr;
  // Slots are filled in order, so the block's last record stands for its age. With that record at
  // 10000, the block can be reused from 15001 on. The signed difference keeps this right when the
  // clock wraps.
  if (oldest && blocks.Count() > 1 &&
      (int)(now - oldest->records[oldest->count - 1].time) >= (int)BLOCK_REUSE_MS) {
    // Reuse: nothing may point into the block any more.
    for (uint32_t i = 1; i < blocks.Count(); ++i) {
      for (uint32_t r = 0; r < blocks[i]->count; ++r) {
        // A null link reads as the end of the path, so cutting here only shortens the chain.
        if (blocks[i]->records[r].older && InBlock(oldest, blocks[i]->records[r].older))
          blocks[i]->records[r].older = nullptr;
      }
    }
    for (uint32_t i = 0; i < tracker.states.Count(); ++i) {
      if (tracker.states[i].history && InBlock(oldest, tracker.states[i].history))
        tracker.states[i].history = nullptr;
    }
    // The recycled block moves to the end, which keeps the array sorted by age.
    blocks.DeleteOrdered(0);
    oldest->count = 0;
    blocks.Add(oldest);
  } else {
    AgentHistoryBlock *block = new AgentHistoryBlock;
    block->count = 0;
    blocks.Add(block);
  }
  AgentHistoryBlock *block = *blocks.Top();
  return &block->records[block->count++];
}

void Record(CAgent *copy, AgentTrackState *state) {
  if (!AgentPointIsValid(copy->m_point))
    return;
  uint32_t now = copy->Now();
  // A path's times are never 0, which would read as none: at a clock of 0
  // (the clock's start, or where the server set it) they are 1.
  uint32_t stamp = AgentTimeNonZero(now);
  // A moving copy's path ends where and when its segment does; a standing copy's path ends at its
  // own point, now.
  bool moving = copy->IsMoving();
  AgentPoint endPoint = moving ? copy->m_segmentPoint : copy->m_point;
  uint32_t endTime = moving ? copy->m_timeStopMovement : stamp;
  AgentHistoryRecord *newest = state->history;
  if (newest && (int)(now - newest->time) <= (int)CONTINUE_MS) {
    AgentPoint here = copy->PositionForQueries(now);
    // The copy is where the recorded path ended and moves the same way, so another record would
    // add nothing. For a standing copy only the end time advances: recorded at 1000 and seen again
    // at 3000, one record covers both.
    if (state->endPoint.x == here.x && state->endPoint.y == here.y &&
        state->endPoint.plane == here.plane && copy->m_velocity[0] == newest->velocity[0] &&
        copy->m_velocity[1] == newest->velocity[1] && copy->m_maxSpeed == newest->maxSpeed &&
        copy->m_moveSpeed == newest->moveSpeed && copy->m_facingMode == newest->facingMode) {
      if (moving)
        return;
      ASSERT_MSG(!newest->velocity[0], "!state->history->velocity.x");
      ASSERT_MSG(!newest->velocity[1], "!state->history->velocity.y");
      state->endPoint = endPoint;
      state->endTime = endTime;
      return;
    }
  }
  // Only the newest record needs its end stored here; an older one ends at the start of the record
  // after it.
  state->endPoint = endPoint;
  state->endTime = endTime;
  AgentHistoryRecord *record = NewRecord(now);
  *record = AgentHistoryRecord{stamp,
                               newest,
                               copy->m_point,
                               {copy->m_velocity[0], copy->m_velocity[1]},
                               copy->m_maxSpeed,
                               copy->m_moveSpeed,
                               copy->m_facingMode};
  state->history = record;
}

// Whether the server's copy of the controlled agent starts where the
// client's prediction went.
bool Agrees(CAgent *source, AgentTrackState *state) {
  ASSERT(state->clientControlled);
  ASSERT(source->GetWorld() == WORLD_SYNC);
  // These two cases count as agreement without a look at the path.
  if ((source->IsMoving() && source->m_facingMode == 9) || !AgentPointIsValid(source->m_point))
    return true;
  const AgentPoint &p = source->m_point;
  AgentPoint end = state->endPoint;
  // Walks from the newest segment to the oldest; going back one step, the start of this record
  // becomes the end of the next.
  for (AgentHistoryRecord *r = state->history; r; end = r->start, r = r->older) {
    const AgentPoint &s = r->start;
    bool agree;
    // A segment without length would make the division below divide by zero.
    if (SameXY(s, end)) {
      agree = DistSq(p, s) <= AGREE_RANGE * AGREE_RANGE;
    } else {
      float ex = end.x - s.x, ey = end.y - s.y;
      // Projects the server's point onto the segment. For a segment from (0, 0) to (100, 0) and a
      // point at (25, 30) the fraction is 0.25, the nearest point (25, 0) and the distance 30,
      // which is in range.
      float fraction = ((p.x - s.x) * ex + (p.y - s.y) * ey) / (ex * ex + ey * ey);
      float clamped = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
      AgentPoint nearest = {s.x + ex * clamped, s.y + ey * clamped, s.plane, 0};
      // Near the end the real end point is used, because the interpolated one carries the plane of
      // the segment's start.
      AgentPoint q = fraction >= 0.99f ? end : nearest;
      agree = DistSq(p, nearest) < AGREE_RANGE * AGREE_RANGE &&
              AgentMapWalkDistance(p, q, AGREE_RANGE) <= AGREE_RANGE;
    }
    if (agree) {
      // The server has reached this segment, so later checks must not match anything before it.
      r->older = nullptr;
      return true;
    }
  }
  CAgent *async = AgentFind(1, source->m_agentId);
  if (!async)
    return false;
  AgentContext *context = AgentContextGet();
  // No segment fits. The copies still agree if, each taken at its own world's clock, they are
  // within a short walk and the first leg of that walk is clear.
  AgentPoint a = source->PositionForQueries(context->world[WORLD_SYNC].timerQueue.GetTime());
  AgentPoint b = async->PositionForQueries(context->world[1].timerQueue.GetTime());
  AgentPoint first;
  return AgentMapWalkDistance(a, b, RESYNC_RANGE) <= RESYNC_RANGE &&
         AgentMapPathFirstPoint(a, b, RESYNC_RANGE, &first) && source->ClearPath(a, first);
}

// Where the path puts an agent and where it goes from there. segmentEnd is invalid when the agent
// should stand; record is null only in that case, so it may be read once segmentEnd is known to be
// valid.
struct Match {
  AgentPoint historyPoint;
  AgentPoint segmentEnd;
  AgentHistoryRecord *record;
};

AgentPoint PointAt(const AgentHistoryRecord *r, const AgentPoint &next, uint32_t nextTime, uint32_t time) {
  if (!AgentPointIsValid(next))
    return r->start;
  // Returns the exact end, with its own plane, instead of a rounded product.
  if (time == nextTime)
    return next;
  // Velocities are per second and times in milliseconds: 100 units per second for 1000 ms moves
  // 100 units.
  float dt = (float)(int32_t)(time - r->time);
  return AgentPoint{r->start.x + r->velocity[0] * 0.001f * dt, r->start.y + r->velocity[1] * 0.001f * dt,
                    r->start.plane, 0};
}

Match MatchHistory(AgentTrackState *state, uint32_t a, const AgentPoint &p, bool standing) {
  ASSERT_MSG(state->history, "historyState->history");
  Match match = {AgentInvalidPoint(), AgentInvalidPoint(), nullptr};
  // The path ended well before the wanted time, so the agent should be standing at its end.
  if ((int)(a - state->endTime) > (int)TOLERANCE_TIME) {
    match.historyPoint = AgentPointIsValid(state->endPoint) ? state->endPoint : state->history->start;
    return match;
  }
  AgentPoint next = state->endPoint;
  uint32_t nextTime = state->endTime;
  AgentHistoryRecord *r = state->history;
  // Skips records that start too late. If even the oldest does, its start is the best answer there
  // is.
  while ((int)(r->time - a) > (int)TOLERANCE_TIME) {
    next = r->start;
    nextTime = r->time;
    if (!r->older) {
      match.historyPoint = r->start;
      return match;
    }
    r = r->older;
  }
  float best = MATCH_BEST;
  bool matched = false;
  for (;;) {
    bool movingRecord = r->velocity[0] || r->velocity[1];
    // The wanted time, limited to the span of this segment.
    uint32_t o = (int)(a - r->time) < 0 ? r->time : (int)(a - nextTime) > 0 ? nextTime : a;
    ASSERT_MSG(std::abs((int)(o - a)) <= (int)TOLERANCE_TIME,
               "MathAbs((int)(nearestTime - compareTime)) <= TOLERANCE_TIME");
    // A match by time alone, kept as a fallback until some segment comes close enough to the
    // copy's position.
    if (best == MATCH_BEST && (!matched || (int)(o - a) >= 0)) {
      matched = true;
      match.historyPoint = PointAt(r, next, nextTime, o);
      match.segmentEnd = movingRecord ? next : AgentInvalidPoint();
      match.record = r;
    }
    if (movingRecord) {
      ASSERT_MSG(nextTime, "checkNextTime");
      float ex = next.x - r->start.x, ey = next.y - r->start.y;
      float lengthSq = ex * ex + ey * ey;
      float fraction = lengthSq < 1.0f ? 0 : ((p.x - r->start.x) * ex + (p.y - r->start.y) * ey) / lengthSq;
      fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
      int32_t span = (int32_t)(nextTime - r->time);
      // Turns the place on the segment into a time: a record at 1000 with a span of 2000 and a
      // fraction of 0.25 gives 1500. That time is then held within TOLERANCE_TIME of the wanted
      // one and may fall off the segment, which then offers no match by place.
      uint32_t t = r->time + (uint32_t)(int32_t)lroundf(fraction * (float)span);
      if ((int)(t - a) > (int)TOLERANCE_TIME)
        t = a + TOLERANCE_TIME;
      else if ((int)(a - t) > (int)TOLERANCE_TIME)
        t = a - TOLERANCE_TIME;
      if ((int)(t - r->time) >= 0 && (int)(nextTime - t) >= 0) {
        AgentPoint there = PointAt(r, next, nextTime, t);
        float d = DistSq(there, p);
        if (d <= best) {
          match.historyPoint = there;
          match.segmentEnd = next;
          match.record = r;
          best = d;
        }
      }
    } else {
      float d = DistSq(r->start, p);
      if (d <= best) {
        match.historyPoint = r->start;
        match.segmentEnd = AgentInvalidPoint();
        match.record = r;
        best = d;
      }
    }
    // A standing copy takes the first close match; a moving one goes on to older records for a
    // closer one until they start too early.
    if ((standing && best < MATCH_BEST) || (int)(a - r->time) > (int)TOLERANCE_TIME || !r->older)
      break;
    next = r->start;
    nextTime = r->time;
    r = r->older;
  }
  ASSERT_MSG(match.record, "returnedSegment");
  // Anything older than the match is cut off, so the next call cannot fall back behind it.
  match.record->older = nullptr;
  return match;
}

void Steer(CAgent *async, const Match &match, const AgentPoint &p) {
  const AgentPoint &h = match.historyPoint;
  const AgentPoint &d = match.segmentEnd;
  ASSERT_MSG(AgentPointIsValid(h), "historyPoint.position != AGENT_INVALID_POSITION");
  // A copy this close is not put back, which would show as a jump; it is only sent on to the
  // segment's end. With the path at y = 0, an offset of 10 stays and one of 30 is placed.
  if (AgentMapWalkDistance(h, p, 25.0f) <= 25.0f) {
    // Skipping a target the copy already has avoids restarting the same move every frame.
    if (AgentPointIsValid(d) && !SameXY(d, p) && !SameXY(d, async->m_targetPoint)) {
      async->SetSpeed(match.record->moveSpeed, match.record->facingMode);
      async->MoveTo(d, 0, -1);
    }
    return;
  }
  async->Place(h);
  if (AgentPointIsValid(d) && !SameXY(d, h)) {
    async->SetSpeed(match.record->moveSpeed, match.record->facingMode);
    async->MoveTo(d, 0, -1);
  }
}

}  // namespace

void AgentTrackAdd(uint32_t agent) {
  AgentTracker &tracker = Tracker();
  if (tracker.states.Count() <= agent) {
    uint32_t old = tracker.states.Count();
    // Only the new slots are zeroed; the states of other agents must survive the growth.
    tracker.states.SetCount(agent + 1);
    tracker.states.ZeroRange(old, agent + 1 - old);
  }
  ++tracker.agentCount;
  // An agent added under this number is not controlled until it is marked again.
  if (tracker.controlledAgent == agent)
    tracker.controlledAgent = 0;
}

void AgentTrackRemove(uint32_t agent) {
  AgentTracker &tracker = Tracker();
  if (AgentTrackState *state = State(agent))
    *state = AgentTrackState{};
  ASSERT_MSG(tracker.agentCount, "m_agentCount");
  if (--tracker.agentCount)
    return;
  // The last agent is gone, so the clock values and the history start afresh with the next one.
  tracker.controlledAgent = 0;
  tracker.clockRemainder = 0;
  tracker.prevStallMs = 0;
  AgentTrackFree(&tracker);
}

void AgentTrackFree(AgentTracker *tracker) {
  // The array holds plain pointers, so the blocks have to be deleted before it is released.
  for (uint32_t i = 0; i < tracker->blocks.Count(); ++i)
    delete tracker->blocks[i];
  tracker->blocks.SetAlloc(0, 0);
  tracker->states.SetAlloc(0, 0);
}

void AgentTrackMarkControlled(uint32_t agent) {
  AgentTrackState *state = State(agent);
  if (!state || state->clientControlled)
    return;
  Tracker().controlledAgent = agent;
  state->clientControlled = 1;
  // The chain so far holds world 0's path and times; from now on it has to hold world 1's, and the
  // two must not mix.
  state->history = nullptr;
}

bool AgentTrackIsControlled(uint32_t agent) {
  AgentTrackState *state = State(agent);
  return state && state->clientControlled;
}

void AgentTrackClear(uint32_t agent) {
  AgentTrackState *state = State(agent);
  if (state && state->clientControlled) {
    state->clientControlled = 0;
    state->history = nullptr;
  }
}

void AgentTrackRecord(CAgent *copy) {
  AgentTrackState *state = State(copy->m_agentId);
  if (!state)
    return;
  uint32_t world = copy->GetWorld();
  // World 1's own moves are ignored here, since they result from steering along this very history.
  if (!state->clientControlled) {
    if (world == WORLD_SYNC)
      Record(copy, state);
    return;
  }
  if (world != WORLD_SYNC) {
    Record(copy, state);
    return;
  }
  if (Agrees(copy, state))
    return;
  // The server disagrees with the prediction: world 1 starts again from
  // world 0.
  state->clientControlled = 0;
  state->history = nullptr;
  Record(copy, state);
  AgentContext *context = AgentContextGet();
  TArray<CAgent *> &array = context->world[1].agentArray;
  // Every agent present in both worlds is reset, not only the one that disagreed.
  for (uint32_t agent = 0; agent < array.Count(); ++agent) {
    CAgent *async = array[agent];
    if (!async || (async->m_flags & INTERNAL_FLAG_DESTROYING))
      continue;
    CAgent *sync = AgentFind(WORLD_SYNC, agent);
    if (!sync || !AgentPointIsValid(sync->m_point))
      continue;
    AgentTrackState *other = State(agent);
    other->clientControlled = 0;
    other->history = nullptr;
    // The second argument is false for the controlled agent alone, whose number stays set although
    // its flag is now cleared.
    async->Resync(sync, agent != context->tracker.controlledAgent);
  }
}

void AgentTrackShiftTimes(const uint32_t shift[AGENT_WORLDS]) {
  AgentTracker &tracker = Tracker();
  // Records carry the time of the copy that made them: world 0's, except
  // the prediction of a client-controlled agent. Records no chain reaches
  // any more take world 0's too, for the block reuse that looks at them.
  for (uint32_t i = 0; i < tracker.blocks.Count(); ++i) {
    AgentHistoryBlock *block = tracker.blocks[i];
    for (uint32_t r = 0; r < block->count; ++r)
      block->records[r].time = AgentTimeNonZero(block->records[r].time + shift[WORLD_SYNC]);
  }
  for (uint32_t agent = 0; agent < tracker.states.Count(); ++agent) {
    AgentTrackState &state = tracker.states[agent];
    if (!state.history)
      continue;
    uint32_t world = state.clientControlled ? 1 : WORLD_SYNC;
    state.endTime = AgentTimeNonZero(state.endTime + shift[world]);
    if (world == WORLD_SYNC)
      continue;
    // Takes back the shift of the first pass and applies world 1's. With shifts of 50 and 20, a
    // time of 1000 became 1050 and now ends at 1020.
    for (AgentHistoryRecord *r = state.history; r; r = r->older)
      r->time = AgentTimeNonZero(r->time + shift[world] - shift[WORLD_SYNC]);
  }
}

void AgentTrackReconcile() {
  AgentContext *context = AgentContextGet();
  AgentTracker &tracker = context->tracker;
  uint32_t a = context->world[1].timerQueue.GetTime();
  for (uint32_t agent = 0; agent < tracker.states.Count(); ++agent) {
    AgentTrackState *state = &tracker.states[agent];
    if (!state->history)
      continue;
    if (!state->clientControlled) {
      CAgent *async = AgentFind(1, agent);
      if (!async || (async->m_flags & INTERNAL_FLAG_DESTROYING) || !async->InWorld())
        continue;
      AgentPoint p = async->PositionForQueries(a);
      Match match = MatchHistory(state, a, p, !async->IsMoving());
      Steer(async, match, p);
      // Fetched again by index, in case the array moved while the copy was steered.
      state = &tracker.states[agent];
    }
    if (state->history && (int)(a - state->history->time) > (int)RERECORD_MS) {
      // The record has to come from the copy whose clock this chain already uses.
      CAgent *copy = AgentFind(state->clientControlled ? 1 : WORLD_SYNC, agent);
      ASSERT_MSG(copy, state->clientControlled ? "asyncPtr" : "syncPtr");
      Record(copy, state);
    }
  }
}
