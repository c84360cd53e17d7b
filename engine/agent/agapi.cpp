// The agent context: definitions, the frame clock of world 1, the world
// rectangle and the safe queries.
#include <cmath>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent_internal.h"
#include "net/msg/msgconn.h"

namespace {

// Request constants: arbitrary but fixed, one per operation.
enum : uint32_t {
  REQUEST_REMOVE_ALL = 0x3a1c5e01,
  REQUEST_ADVANCE_TIME = 0x3a1c5e02,
  REQUEST_SET_WORLD_RECT = 0x3a1c5e03,
  REQUEST_STOP_MOVE = 0x3a1c5e04,
  REQUEST_STOP_ROTATE = 0x3a1c5e05,
  REQUEST_SET_FACING = 0x3a1c5e06,
  REQUEST_MOVE_TO = 0x3a1c5e07,
  REQUEST_ROTATE_TO = 0x3a1c5e08,
};

enum : uint32_t {
  MSG_CLOCK_STALLED = 11,  // as the message table has them
  MSG_CLOCK_RESUMED = 12,
};

constexpr uint32_t STALL_SLOW_MS = 1250;
constexpr uint32_t STALL_STOP_MS = 3250;
constexpr float WORLD_MARGIN = 1024.0f;

// Shared by the whole process, not kept per context, so a replacement affects every context.
AgentSendProc s_sendProc = MsgConnSend;

void *ContextCreate() {
  return new AgentContext;
}

void ContextDestroy(void *object) {
  AgentContext *context = (AgentContext *)object;
  // The tracker and the timer queues are emptied while the context still exists, before delete
  // destroys the members.
  AgentTrackFree(&context->tracker);
  for (uint32_t world = AGENT_WORLDS; world--;)
    context->world[world].timerQueue.Clear();
  delete context;
}

struct ContextRegistrar {
  // Runs during static initialisation, so the slot has its create and destroy callbacks without
  // any explicit setup call.
  ContextRegistrar() {
    PropSetCreateProc(PROP_SLOT_AGENT, ContextCreate);
    PropSetDestroyProc(PROP_SLOT_AGENT, ContextDestroy);
  }
} s_registrar;

// The hash depends on the order of requests as well as on their content, so matching hashes need
// the same calls in the same sequence.
void FoldRequest(AgentContext *context, uint32_t request) {
  context->requestHash = AgentHashFold(context->requestHash, request);
}

// Returns the clock speed in 32nds of real time. A stall takes precedence over lag, which shifts
// the speed by just one 32nd either way.
uint32_t ClockRate(const AgentContext *context) {
  uint32_t stall = context->clockStallMs;
  if (stall >= STALL_STOP_MS)
    return 0;
  if (stall >= STALL_SLOW_MS)
    return 32 - (stall * 32 - 40000) / 2000;
  if (context->clockLag > 250)
    return 33;
  if (context->clockLag < -50)
    return 31;
  return 32;
}

void SendStallReport(AgentContext *context, uint32_t messageId) {
  // Without a connection the report is dropped. The caller records the new stall state anyway, so
  // it is not sent later.
  if (!context->tracker.conn)
    return;
  uint8_t record[4];
  BytePutLe32(record, messageId);
  s_sendProc(context->tracker.conn, sizeof(record), record);
}

void FoldRequest(AgentContext *context, uint32_t request, uint32_t agent) {
  FoldRequest(context, request);
  context->requestHash = AgentHashFold(context->requestHash, agent);
}

// The world 1 copy, which must exist.
CAgent *Async(uint32_t agent) {
  TArray<CAgent *> &array = AgentContextGet()->world[1].agentArray;
  // The range check must come before the array access. An empty slot within the range fails the
  // second assertion instead.
  ASSERT_MSG(agent < array.Count(), "index < m_count");
  CAgent *ptr = array[agent];
  ASSERT(ptr);
  return ptr;
}

void CheckInWorld(const AgentContext *context, float x, float y) {
  // The bounds are inclusive and already contain the margin. A NaN coordinate fails too, because
  // its comparisons are false.
  const AgentWorldRect &dims = context->worldDims;
  ASSERT_MSG(x >= dims.x0, "pos.x >= worldDims.x0");
  ASSERT_MSG(y >= dims.y0, "pos.y >= worldDims.y0");
  ASSERT_MSG(x <= dims.x1, "pos.x <= worldDims.x1");
  ASSERT_MSG(y <= dims.y1, "pos.y <= worldDims.y1");
}


int8_t CellFloor(float value) {
  float cell = floorf(value / CELL_SIZE);
  // Written as a negation so that NaN also ends up at -128 and never reaches the cast, where it
  // would be undefined.
  if (!(cell >= -128.0f))
    return -128;
  return cell > 126.0f ? 126 : (int8_t)cell;  // room for the + 1 of the far edge
}

}  // namespace

AgentContext *AgentContextGet() {
  // The context belongs to the current property context, so the functions here need one to be
  // active with its agent slot filled.
  AgentContext *context = (AgentContext *)PropContextGetSlot(PROP_SLOT_AGENT);
  ASSERT(context);
  return context;
}

// Mixes the old hash before adding the value, which makes order count: folding 2 into 1 gives
// 0x210033f1, folding 1 into 2 gives 0x420067e7.
uint32_t AgentHashFold(uint32_t hash, uint32_t value) {
  hash ^= hash << 5;
  hash = hash * 0x01000193u;
  return hash ^ value;
}

AgentPoint AgentInvalidPoint() {
  float inf = std::numeric_limits<float>::infinity();
  return AgentPoint{inf, inf, 0, 0};
}

bool AgentPointIsValid(const AgentPoint &point) {
  // Invalid means positive infinity in both coordinates. A point with one infinite coordinate
  // passes here and is caught by CheckInWorld when used as a move target.
  return !(std::isinf(point.x) && point.x > 0 && std::isinf(point.y) && point.y > 0);
}

// Gives null for a number past the array or an empty slot. An agent whose removal has begun is
// still returned, so callers that care must test INTERNAL_FLAG_DESTROYING.
CAgent *AgentFind(uint32_t world, uint32_t agent) {
  const TArray<CAgent *> &array = AgentContextGet()->world[world].agentArray;
  return agent < array.Count() ? array[agent] : nullptr;
}

// Returns the previous procedure so that a caller can restore it. Null selects MsgConnSend again.
AgentSendProc AgentSetSendProc(AgentSendProc proc) {
  AgentSendProc previous = s_sendProc;
  s_sendProc = proc ? proc : MsgConnSend;
  return previous;
}

void AgentAdvanceTime(uint32_t elapsedMs) {
  // Refuses values of 2^31 and above, such as a negative difference passed as unsigned.
  ASSERT((int)elapsedMs >= 0);
  AgentContext *context = AgentContextGet();
  FoldRequest(context, REQUEST_ADVANCE_TIME);
  context->requestHash = AgentHashFold(context->requestHash, elapsedMs);

  context->clockStallMs += elapsedMs;
  // Carries the fraction from call to call so that no time is lost to rounding. At rate 33, frames
  // of 10 ms give 330, 340, 350 and 360 when the remainder starts at 0, hence 10, 10, 10 and then
  // 11 ms.
  uint32_t scaled = elapsedMs * ClockRate(context) + context->tracker.clockRemainder;
  context->tracker.clockRemainder = scaled & 31;
  scaled >>= 5;

  // Comparing the last stall with the present one sends a report when the threshold is crossed,
  // not on every frame of a stall.
  bool wasStalled = context->tracker.prevStallMs >= STALL_SLOW_MS;
  bool isStalled = context->clockStallMs >= STALL_SLOW_MS;
  if (!wasStalled && isStalled)
    SendStallReport(context, MSG_CLOCK_STALLED);
  else if (wasStalled && !isStalled)
    SendStallReport(context, MSG_CLOCK_RESUMED);
  context->tracker.prevStallMs = context->clockStallMs;

  // Reconciling comes before the timers run. Both steps happen even when the scaled time is 0,
  // which is what makes AgentAdvanceTime(0) useful.
  AgentTrackReconcile();
  context->world[1].timerQueue.Advance(scaled);
}

// With advance set, zero-length steps run due work before and after the removal. Without it the
// update queue must already be empty, and the removed objects wait for a later flush.
void AgentRemoveAll(bool advance) {
  AgentContext *context = AgentContextGet();
  FoldRequest(context, REQUEST_REMOVE_ALL);
  if (advance)
    AgentAdvanceTime(0);
  else
    ASSERT(!context->updateQueue.Count());
  // A counter, not a flag, so nested clears balance. It stays raised through the second time step,
  // so work done there also sees the clear in progress.
  ++context->apiClearing;
  for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
    TArray<CAgent *> &array = context->world[world].agentArray;
    for (uint32_t agent = array.Count(); agent--;) {
      // Agents already being destroyed are skipped so that their removal is not started twice.
      CAgent *ptr = array[agent];
      if (ptr && !(ptr->m_flags & INTERNAL_FLAG_DESTROYING))
        ptr->RemoveFromWorld();
    }
  }
  if (advance)
    AgentAdvanceTime(0);
  ASSERT(context->apiClearing);
  --context->apiClearing;
}

void AgentRegisterDef(uint32_t agentDef, AgentClassFactoryProc factory) {
  ASSERT(agentDef);
  ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
  // Registering a number again replaces its factory and resets the spacing to 56. Number 0 is
  // refused.
  AgentDef *def = &AgentContextGet()->def[agentDef];
  def->classFactoryFunc = factory;
  def->reserved = 0;
  def->spacing = 56.0f;
}

void AgentDisableSyncCheck() {
  AgentContextGet()->syncCheckOff = 1;
}

void AgentSetTrackOwner(MsgConn *conn) {
  // Null turns stall reports off, since SendStallReport needs a connection.
  AgentContextGet()->tracker.conn = conn;
}

void AgentSetWorldRect(float x0, float y0, float x1, float y1) {
  AgentContext *context = AgentContextGet();
  FoldRequest(context, REQUEST_SET_WORLD_RECT);
  AgentWorldRect &dims = context->worldDims;
  // The stored rectangle is wider than the one passed in: 10000 as x1 becomes 11024, the value
  // positions and targets are checked against.
  dims = {x0 - WORLD_MARGIN, y0 - WORLD_MARGIN, x1 + WORLD_MARGIN, y1 + WORLD_MARGIN};
  // The far edges lie one cell past the cell holding the border. CellFloor stops at 126 so that
  // this addition still fits in int8_t.
  AgentCellRect cells = {CellFloor(dims.x0), CellFloor(dims.y0), (int8_t)(CellFloor(dims.x1) + 1),
                         (int8_t)(CellFloor(dims.y1) + 1)};
  for (AgentWorld &world : context->world)
    world.cellMap.SetBounds(cells);
}

uint32_t AgentGetTime() {
  // This is the world 0 clock. AgentAdvanceTime moves world 1, so the two can differ.
  return AgentContextGet()->world[WORLD_SYNC].timerQueue.GetTime();
}

bool AgentExists(uint32_t agent) {
  CAgent *object = AgentFind(1, agent);
  // Turns false as soon as removal begins, even while the object still sits in the array.
  return object && !(object->m_flags & INTERNAL_FLAG_DESTROYING);
}

// Both outputs are cleared first, so they are defined even when 0 is returned. The client data
// comes from the notification table, which may be shorter than the agent array; the pointer then
// stays null.
uint32_t AgentGetInfo(uint32_t agent, uint32_t *agentDef, void **clientData) {
  *agentDef = 0;
  *clientData = nullptr;
  CAgent *object = AgentFind(WORLD_SYNC, agent);
  if (!object)
    return 0;
  *agentDef = object->m_def;
  const TArray<AgentNotifyEntry> &table = AgentContextGet()->notifyQueue.m_table;
  if (agent < table.Count())
    *clientData = table[agent].clientData;
  return 1;
}

void AgentGetFacing(float facing[2], uint32_t agent) {
  CAgent *ptr = Async(agent);
  ptr->FacingAt(ptr->Now(), facing);
}

void AgentGetPosition(AgentPoint *point, uint32_t agent) {
  CAgent *ptr = Async(agent);
  *point = ptr->PositionForQueries(ptr->Now());
  // A position outside the widened world rectangle is an assertion failure and is not clamped.
  CheckInWorld(AgentContextGet(), point->x, point->y);
}

void AgentGetPosition2d(float point[2], uint32_t agent) {
  AgentPoint full;
  AgentGetPosition(&full, agent);
  point[0] = full.x;
  point[1] = full.y;
}

uint32_t AgentGetTeamToken(uint32_t agent) {
  return Async(agent)->m_teamToken;
}

void AgentGetMoveDirection(float direction[2], uint32_t agent) {
  CAgent *ptr = Async(agent);
  direction[0] = ptr->m_velocity[0];
  direction[1] = ptr->m_velocity[1];
}

void AgentStopMove(uint32_t agent, uint32_t value) {
  AgentContext *context = AgentContextGet();
  FoldRequest(context, REQUEST_STOP_MOVE, agent);
  CAgent *ptr = Async(agent);
  // The value has to be in place before Stop, which hands it back in the notification.
  ptr->m_moveNotifyValue = value;
  ptr->Stop();
  // Makes the agent due now, so that even a time step of 0 delivers the notification.
  ptr->Reschedule(ptr->Now());
}

void AgentStopRotate(uint32_t agent, uint32_t value) {
  AgentContext *context = AgentContextGet();
  FoldRequest(context, REQUEST_STOP_ROTATE, agent);
  CAgent *ptr = Async(agent);
  // As with a move stop, the value must be set before the call that reports it.
  ptr->m_rotateNotifyValue = value;
  ptr->StopRotation();
  ptr->Reschedule(ptr->Now());
}

void AgentSetFacing(uint32_t agent, const float direction[2], uint32_t facingMode) {
  AgentContext *context = AgentContextGet();
  FoldRequest(context, REQUEST_SET_FACING, agent);
  CAgent *ptr = Async(agent);
  // Marking decides whose facing survives AgentSyncAll. Setting a facing and moving mark the
  // agent, while stopping and rotating do not.
  AgentTrackMarkControlled(agent);
  ptr->SetFacing(direction, facingMode);
}

void AgentMoveTo(uint32_t agent, const AgentPoint &target, float moveSpeed, uint32_t facingMode,
                 uint32_t value) {
  // Tested ahead of the world bounds so that the invalid point fails with its own message and not
  // as a coordinate out of range.
  ASSERT_MSG(AgentPointIsValid(target), "targetPoint.position != AGENT_INVALID_POSITION");
  ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
  ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
  AgentContext *context = AgentContextGet();
  FoldRequest(context, REQUEST_MOVE_TO, agent);
  CheckInWorld(context, target.x, target.y);
  CAgent *ptr = Async(agent);
  AgentTrackMarkControlled(agent);
  facingMode &= AGENT_FACING_MASK;
  // Speed and facing mode must be current before MoveTo works out the path, and SetSpeed is
  // skipped when neither changed.
  if (moveSpeed != ptr->m_moveSpeed || facingMode != ptr->m_facingMode)
    ptr->SetSpeed(moveSpeed, facingMode);
  // Set before MoveTo because the move can end at once, as it does with a top speed of 0, and then
  // reports this value.
  ptr->m_moveNotifyValue = value;
  ptr->MoveTo(target, 0, -1);
}

void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t value) {
  // An infinite angle of either sign skips the range checks and asks for a rotation without a
  // final angle.
  bool infinity = std::isinf(targetAngle);
  ASSERT_MSG(infinity || (targetAngle >= -3.14159265f), "infinity || (targetAngle >= -PI)");
  ASSERT_MSG(infinity || (targetAngle <= 3.14159265f), "infinity || (targetAngle <= PI)");
  ASSERT(rotationRate > 0);
  AgentContext *context = AgentContextGet();
  FoldRequest(context, REQUEST_ROTATE_TO, agent);
  CAgent *ptr = Async(agent);
  // Limits the rate to between pi / 100 and 20 pi radians per second. The assertion above already
  // refused zero and negative rates, so they are not raised to the minimum.
  rotationRate = rotationRate < 0.03141593f ? 0.03141593f : rotationRate > 62.831856f ? 62.831856f : rotationRate;
  ptr->m_rotateNotifyValue = value;
  ptr->RotateTo(targetAngle, rotationRate);
}

void AgentClearTrack(uint32_t agent) {
  AgentTrackClear(agent);
}

void AgentSyncAll() {
  AgentContext *context = AgentContextGet();
  TArray<CAgent *> &array = context->world[1].agentArray;
  for (uint32_t agent = 0; agent < array.Count(); ++agent) {
    CAgent *ptr = array[agent];
    if (!ptr || (ptr->m_flags & INTERNAL_FLAG_DESTROYING))
      continue;
    CAgent *sync = AgentFind(WORLD_SYNC, agent);
    // An agent without a counterpart placed in world 0 keeps its client state, since there is
    // nothing to copy.
    if (!sync || !sync->InWorld())
      continue;
    AgentTrackClear(agent);
    // The second argument tells whether the server's facing is adopted. It is false for the
    // controlled agent, which takes the position and movement but keeps the facing its client
    // chose.
    ptr->Resync(sync, agent != context->tracker.controlledAgent);
  }
}
