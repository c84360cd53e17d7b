// The server's agent messages: they change only the world 0 copy (and the
// world 1 copy where the client predicts nothing), and stall reports go the
// other way. Every record comes from the server: a message that names a
// missing agent or breaks a range is logged and dropped, never asserted.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/agent/agent_internal.h"
#include "engine/agent/agmsg.h"
#include "net/msg/msgchannel.h"

namespace {

constexpr float PI_F = 3.14159265f;

// Offsets count bytes from the start of the decoded record, whose first word is the message id;
// the first field is therefore at 4.
uint32_t U32(const void *record, uint32_t offset) {
  return AgentMsgU32(record, offset);
}
float F32(const void *record, uint32_t offset) {
  return AgentMsgF32(record, offset);
}
int32_t Plane(const void *record, uint32_t offset) {
  return AgentMsgPlane(record, offset);
}
AgentPoint Point(const void *record, uint32_t offset, uint32_t planeOffset) {
  return AgentMsgPoint(record, offset, planeOffset);
}

void Drop(uint32_t messageId, uint32_t agent, const char *why) {
  LogMsgA(2, "Agent message %u for agent %u dropped: %s", messageId, agent, why);
}

// The edges count as inside. A NaN coordinate fails its comparisons, so such a point is rejected
// as well.
bool InsideWorld(const AgentPoint &point) {
  const AgentWorldRect &dims = AgentContextGet()->worldDims;
  return point.x >= dims.x0 && point.y >= dims.y0 && point.x <= dims.x1 && point.y <= dims.y1;
}

// Where an added agent's motion puts it at a time, as the agent computes it.
AgentPoint PathPoint(const AgentCreateParams &params, uint32_t time) {
  // The signed difference stays right when the clock wraps and is negative for times before
  // params.time. Velocity is in units per second: 200 over 250 ms gives 200 * 0.001 * 250 = 50
  // units.
  float dt = (float)(int32_t)(time - params.time);
  return AgentPoint{params.point.x + params.velocity[0] * 0.001f * dt,
                    params.point.y + params.velocity[1] * 0.001f * dt, params.point.plane, 0};
}

// Both copies of a live agent, or false (logged) without them.
bool Copies(uint32_t messageId, uint32_t agent, CAgent **sync, CAgent **async) {
  *sync = AgentFind(WORLD_SYNC, agent);
  *async = AgentFind(1, agent);
  // On failure the output pointers may be null or point to an agent being destroyed, so callers
  // return without using them. The destroying flag is tested on the world 0 copy alone.
  if (!*sync || !*async || ((*sync)->m_flags & INTERNAL_FLAG_DESTROYING)) {
    Drop(messageId, agent, "no such agent");
    return false;
  }
  return true;
}

// The client's own prediction stands for the agent it controls.
bool Predicted(uint32_t agent) {
  // Either condition is enough: the agent's own mark, or being the one most recently made
  // client-controlled. Handlers that ask this still change the world 0 copy and hold back only the
  // change to world 1.
  return AgentTrackIsControlled(agent) || AgentContextGet()->tracker.controlledAgent == agent;
}

// Handlers call this after their changes, so that the notifications they queued go out before the
// next message is handled.
void Flush() {
  AgentContextGet()->notifyQueue.Flush();
}

// World 0 follows the server's elapsed time exactly. World 1 is advanced here only when the two
// clocks are too far apart; a smaller difference is left in clockLag. Like the other handlers,
// this returns 1 for a dropped record too.
uint32_t OnTimeStep(const void *record, void *) {
  uint32_t elapsed = U32(record, 4);
  if ((int)elapsed < 0) {
    Drop(31, 0, "elapsed time out of range");
    return 1;
  }
  AgentContext *context = AgentContextGet();
  CAgentTimerQueue &sync = context->world[WORLD_SYNC].timerQueue;
  CAgentTimerQueue &async = context->world[1].timerQueue;
  sync.Advance(elapsed);
  context->clockStallMs = 0;
  // Positive when world 1 is behind. With world 0 at 5000 and world 1 at 3800 the lag is 1200, so
  // world 1 advances by 1200 and the lag becomes 0; with world 1 at 4500 the lag of 500 is just
  // stored. World 0 must advance first, or the lag would miss this step.
  int32_t lag = (int32_t)(sync.GetTime() - async.GetTime());
  // For a lag of -12000, adding 0x7FFFFFFF to world 1's clock makes the 32-bit difference wrap to
  // 2147471649, which the branch for large positive lags handles on the next message.
  if (lag < -10000) {
    // Round the 32-bit clock: the next time message measures a large
    // positive lag and catches up.
    async.Advance(0x7FFFFFFF);
    lag = 0;
  } else if (lag > 1000) {
    async.Advance((uint32_t)lag);
    lag = 0;
  }
  // What is stored here lies between -10000 and 1000.
  context->clockLag = lag;
  Flush();
  return 1;
}

uint32_t OnSetTime(const void *record, void *) {
  AgentContext *context = AgentContextGet();
  // Deliver what is pending (a removal of all agents leaves notifications
  // for the next flush) so that they keep the time they were made at.
  if (!context->notifyQueue.IsEmpty())
    Flush();
  uint32_t time = U32(record, 4);
  context->clockLag = 0;
  context->clockStallMs = 0;
  // Every time an agent or its recorded path keeps moves with its world's
  // clock, or the agents would wait for times already gone or to come.
  uint32_t shift[AGENT_WORLDS];
  // Both shifts are taken before either clock changes. They are unsigned and wrap: setting a clock
  // from 5000 back to 2000 gives 2^32 - 3000, and adding that to a stored time subtracts 3000.
  for (uint32_t world = 0; world < AGENT_WORLDS; ++world)
    shift[world] = time - context->world[world].timerQueue.GetTime();
  AgentTrackShiftTimes(shift);
  for (uint32_t world = AGENT_WORLDS; world--;) {
    TArray<CAgent *> &agents = context->world[world].agentArray;
    for (uint32_t agent = 0; agent < agents.Count(); ++agent) {
      // Free ids leave null entries in the array.
      if (agents[agent])
        agents[agent]->ShiftTimes(shift[world]);
    }
    // The queue moves its own timers' target times along with the clock; ShiftTimes above deals
    // with the times the agents store.
    context->world[world].timerQueue.SetTime(time);
  }
  return 1;
}

// The times in the record are on world 0's clock. All checks come before the first AgentCreate, so
// a dropped record never leaves an agent with a copy in one world only.
uint32_t OnAdd(const void *record, void *) {
  AgentContext *context = AgentContextGet();
  AgentCreateParams params = {};
  params.agent = U32(record, 4);
  params.instanceValue = U32(record, 8);
  params.def = U32(record, 12);
  // Keeps the low 16 bits, so a record cannot set the internal flags, which start at 0x10000.
  params.flags = U32(record, 16) & 0xFFFF;
  params.point = Point(record, 20, 28);
  params.facing[0] = F32(record, 32);
  params.facing[1] = F32(record, 36);
  params.facingMode = U32(record, 40);
  params.maxSpeed = F32(record, 44);
  params.moveSpeed = F32(record, 48);
  params.boundingRadius = F32(record, 52);
  params.teamToken = U32(record, 56);
  params.teamRadius = F32(record, 60);
  params.timeStopMovement = U32(record, 64);
  params.timeStopRotation = U32(record, 68);
  params.time = U32(record, 72);
  params.detourCount = U32(record, 76);
  params.velocity[0] = F32(record, 80);
  params.velocity[1] = F32(record, 84);
  params.targetPoint = Point(record, 88, 96);
  params.targetAgent = U32(record, 100);
  params.segmentPoint = Point(record, 104, 112);

  uint32_t agent = params.agent;
  // The first failing check names the reason, and the order matters: the definition's range is
  // tested before it indexes context->def. Conditions written as !(x >= 0) also reject NaN, which
  // x < 0 would let through.
  const char *why = nullptr;
  if (!agent || agent > AGENT_MAX_ID)
    why = "agent id out of range";
  else if (AgentFind(WORLD_SYNC, agent) || AgentFind(1, agent))
    why = "agent exists";
  else if (!params.def || params.def >= AGENT_MAX_DEF_COUNT || !context->def[params.def].classFactoryFunc)
    why = "unknown definition";
  else if (!InsideWorld(params.point))
    why = "position outside the world";
  else if (params.timeStopMovement &&
           (!InsideWorld(params.targetPoint) || !InsideWorld(params.segmentPoint) ||
            !std::isfinite(params.velocity[0]) || !std::isfinite(params.velocity[1])))
    why = "movement outside the world";
  else if (params.facingMode > AGENT_FACING_MASK || !(params.maxSpeed >= 0) ||
           std::isinf(params.maxSpeed) ||
           !(params.moveSpeed >= AGENT_MIN_MOVE_SPEED && params.moveSpeed <= AGENT_MAX_MOVE_SPEED))
    why = "speed or facing out of range";
  else if (!(params.boundingRadius >= 0) || !(params.teamRadius <= params.boundingRadius))
    why = "radius out of range";
  if (why) {
    Drop(33, agent, why);
    return 1;
  }

  // Each world has its own clock, and they may differ by the current lag. The stop times are first
  // compared with world 0's, then moved to world 1's for the second copy.
  uint32_t syncNow = context->world[WORLD_SYNC].timerQueue.GetTime();
  uint32_t asyncNow = context->world[1].timerQueue.GetTime();
  // A movement that has already ended ends now.
  if (params.timeStopMovement && (int)(params.timeStopMovement - syncNow) < 0)
    params.timeStopMovement = AgentTimeNonZero(syncNow);
  if (params.timeStopRotation && (int)(params.timeStopRotation - syncNow) < 0)
    params.timeStopRotation = AgentTimeNonZero(syncNow);
  // The path from now to its end must stay in the world: beyond it the
  // agent would stand at the edge, still moving, and wake every few
  // milliseconds until its end time.
  if (params.timeStopMovement &&
      !(InsideWorld(PathPoint(params, syncNow)) && InsideWorld(PathPoint(params, params.timeStopMovement)))) {
    // Testing two points is enough: the path is straight and the world is a rectangle, so
    // everything between two inside points is inside too.
    Drop(33, agent, "movement outside the world");
    return 1;
  }

  params.world = WORLD_SYNC;
  AgentCreate(params);
  params.world = 1;
  // With world 0 at 5000 and world 1 at 4600 the shift is -400 in wrapping arithmetic: a stop time
  // of 6000 becomes 5600, still 1000 ms ahead. A stop time of 0 means none and must not be shifted
  // into a real time.
  uint32_t shift = asyncNow - syncNow;
  if (params.timeStopMovement)
    params.timeStopMovement = AgentTimeNonZero(params.timeStopMovement + shift);
  if (params.timeStopRotation)
    params.timeStopRotation = AgentTimeNonZero(params.timeStopRotation + shift);
  AgentCreate(params);
  Flush();
  return 1;
}

uint32_t OnRemove(const void *record, void *) {
  CAgent *sync, *async;
  if (!Copies(34, U32(record, 4), &sync, &async))
    return 1;
  sync->RemoveFromWorld();
  async->RemoveFromWorld();
  Flush();
  return 1;
}

// Agent id 0 stands for all agents and removes them, without a flush here. Any other id queues a
// message notification carrying the record's value; an id without a world 0 copy is ignored
// without a log line.
uint32_t OnNotify(const void *record, void *) {
  uint32_t agent = U32(record, 4);
  if (!agent) {
    AgentRemoveAll(false);
    return 1;
  }
  CAgent *sync = AgentFind(WORLD_SYNC, agent);
  if (!sync)
    return 1;
  AgentContextGet()->notifyQueue.Queue(AGENT_NOTIFY_MESSAGE, agent, agent, U32(record, 8));
  Flush();
  return 1;
}

// Only reports: a checksum mismatch is logged unless syncCheckOff is set, and neither copy is
// corrected.
uint32_t OnCheck(const void *record, void *) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(36, agent, &sync, &async))
    return 1;
  if (sync->PositionChecksum() != U32(record, 8) && !AgentContextGet()->syncCheckOff)
    LogMsg(2, u"Agent %u position out of sync with server", agent);
  return 1;
}

uint32_t OnInstance(const void *record, void *) {
  CAgent *sync, *async;
  if (!Copies(37, U32(record, 4), &sync, &async))
    return 1;
  sync->instanceValue = async->instanceValue = U32(record, 8);
  Flush();
  return 1;
}

uint32_t OnFacing(const void *record, void *) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(38, agent, &sync, &async))
    return 1;
  float direction[2] = {F32(record, 8), F32(record, 12)};
  uint32_t mode = U32(record, 16);
  sync->SetFacing(direction, mode);
  // World 0 takes the server's facing in any case; world 1 keeps the client's own while the agent
  // is predicted.
  if (!Predicted(agent))
    async->SetFacing(direction, mode);
  Flush();
  return 1;
}

uint32_t OnFlags(const void *record, void *) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(39, agent, &sync, &async))
    return 1;
  // Exclusive-or leaves the bits that would change: m_flags 0x20003 with new flags 0x1 gives
  // 0x20002, and bit 2 in it means that visibility changes. The mask keeps the internal flags out
  // of the message's reach.
  uint32_t flags = U32(record, 8) & 0xFFFF;
  // Hiding or showing a moving agent would leave its cells behind.
  if (((sync->m_flags ^ flags) & AGENT_FLAG_INVISIBLE) && sync->IsMoving()) {
    Drop(39, agent, "visibility change while moving");
    return 1;
  }
  sync->SetFlags(flags);
  // World 1's copy can still be moving while world 0's stands. It is stopped instead of dropping
  // the message, so its visibility also changes at rest.
  if (((async->m_flags ^ flags) & AGENT_FLAG_INVISIBLE) && async->IsMoving())
    async->Stop();
  async->SetFlags(flags);
  async->Reschedule(async->Now());
  Flush();
  return 1;
}

uint32_t OnMaxSpeed(const void *record, void *) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(40, agent, &sync, &async))
    return 1;
  float speed = F32(record, 8);
  // The negated comparison also catches NaN. Zero is a valid maximum speed.
  if (!(speed >= 0) || std::isinf(speed)) {
    Drop(40, agent, "speed out of range");
    return 1;
  }
  sync->SetMaxSpeed(speed);
  async->SetMaxSpeed(speed);
  Flush();
  return 1;
}

uint32_t OnStop(const void *record, void *) {
  CAgent *sync, *async;
  if (!Copies(41, U32(record, 4), &sync, &async))
    return 1;
  // Applies to a predicted agent as well. Each copy is rescheduled at its own world's time.
  for (CAgent *ptr : {sync, async}) {
    ptr->Stop();
    ptr->Reschedule(ptr->Now());
  }
  Flush();
  return 1;
}

// Shared by the moves to a point and to an agent; targetAgent is 0 for a point. Only the world 0
// copy moves here, while world 1 is steered separately along the recorded paths. Both copies must
// exist all the same.
void Move(uint32_t messageId, const void *record, uint32_t targetAgent) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(messageId, agent, &sync, &async))
    return;
  AgentPoint point = Point(record, 8, 16);
  if (!InsideWorld(point)) {
    Drop(messageId, agent, "position outside the world");
    return;
  }
  // Written so that a NaN product is dropped as well as a negative one.
  if (!(sync->m_moveSpeed * sync->m_maxSpeed >= 0)) {
    Drop(messageId, agent, "speed out of range");
    return;
  }
  // The plane at offset 20 is a field of its own, apart from the point's plane at 16.
  sync->MoveTo(point, targetAgent, Plane(record, 20));
  Flush();
}

uint32_t OnMovePoint(const void *record, void *) {
  Move(42, record, 0);
  return 1;
}

uint32_t OnMoveAgent(const void *record, void *) {
  Move(43, record, U32(record, 24));
  return 1;
}

uint32_t OnSpeed(const void *record, void *) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(44, agent, &sync, &async))
    return 1;
  float speed = F32(record, 8);
  uint32_t mode = U32(record, 12);
  if (!(speed >= AGENT_MIN_MOVE_SPEED && speed <= AGENT_MAX_MOVE_SPEED) || mode > AGENT_FACING_MASK) {
    Drop(44, agent, "speed out of range");
    return 1;
  }
  // Only world 0 changes its move speed here, unlike the maximum speed, which both copies take.
  sync->SetSpeed(speed, mode);
  Flush();
  return 1;
}

uint32_t OnTeleport(const void *record, void *) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(45, agent, &sync, &async))
    return 1;
  AgentPoint point = Point(record, 8, 16);
  if (!InsideWorld(point)) {
    Drop(45, agent, "position outside the world");
    return 1;
  }
  // A teleport overrides the client's prediction: the client-controlled mark is cleared first,
  // then both copies are placed without asking Predicted.
  AgentTrackClear(agent);
  sync->Place(point);
  async->Place(point);
  Flush();
  return 1;
}

uint32_t OnStopRotation(const void *record, void *) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(46, agent, &sync, &async))
    return 1;
  sync->StopRotation();
  sync->Reschedule(sync->Now());
  // A predicted agent's world 1 copy goes on with its own rotation.
  if (!Predicted(agent)) {
    async->StopRotation();
    async->Reschedule(async->Now());
  }
  Flush();
  return 1;
}

uint32_t OnRotate(const void *record, void *) {
  CAgent *sync, *async;
  uint32_t agent = U32(record, 4);
  if (!Copies(47, agent, &sync, &async))
    return 1;
  float angle = F32(record, 8);
  float rate = F32(record, 12);
  // An infinite angle of either sign is accepted and passed on to RotateTo; NaN fails both tests.
  // The rate, in contrast, must be finite and above zero.
  bool angleOk = std::isinf(angle) || (angle >= -PI_F && angle <= PI_F);
  if (!angleOk || !(rate > 0) || std::isinf(rate)) {
    Drop(47, agent, "rotation out of range");
    return 1;
  }
  sync->RotateTo(angle, rate);
  if (!Predicted(agent))
    async->RotateTo(angle, rate);
  Flush();
  return 1;
}

uint32_t OnTeam(const void *record, void *) {
  CAgent *sync, *async;
  if (!Copies(48, U32(record, 4), &sync, &async))
    return 1;
  uint32_t token = U32(record, 8);
  sync->SetTeamToken(token);
  async->SetTeamToken(token);
  Flush();
  return 1;
}

// Field words: 0x404 4-byte integer, 0x204 2-byte, 0x104 1-byte, 0x1 and
// 0x21 a float, 0x2 and 0x12 two floats.
const uint32_t MSG_STALLED[] = {AGENT_MSG_CLOCK_STALLED};
const uint32_t MSG_RESUMED[] = {AGENT_MSG_CLOCK_RESUMED};
const uint32_t MSG_31[] = {31, 0x404};
const uint32_t MSG_32[] = {32, 0x404};
// The handler's offsets follow from this table. Integers of 1 or 2 bytes still take 4 in the
// record, and a float pair takes 8: the point at 20 is followed by its plane at 28 and the facing
// at 32. Inserting or resizing a field moves every later offset in OnAdd. The two radii are
// declared as 4-byte integers but read as floats.
const uint32_t MSG_33[] = {33,    0x404, 0x404, 0x104, 0x104, 0x12,  0x204, 0x2,   0x104,
                           0x21,  0x1,   0x404, 0x404, 0x404, 0x404, 0x404, 0x404, 0x404,
                           0x2,   0x12,  0x204, 0x404, 0x12,  0x204};
const uint32_t MSG_34[] = {34, 0x404};
const uint32_t MSG_35[] = {35, 0x404, 0x404};
const uint32_t MSG_36[] = {36, 0x404, 0x404};
const uint32_t MSG_37[] = {37, 0x404, 0x404};
const uint32_t MSG_38[] = {38, 0x404, 0x2, 0x104};
const uint32_t MSG_39[] = {39, 0x404, 0x104};
const uint32_t MSG_40[] = {40, 0x404, 0x21};
const uint32_t MSG_41[] = {41, 0x404};
const uint32_t MSG_42[] = {42, 0x404, 0x12, 0x204, 0x204};
const uint32_t MSG_43[] = {43, 0x404, 0x12, 0x204, 0x204, 0x404};
const uint32_t MSG_44[] = {44, 0x404, 0x1, 0x104};
const uint32_t MSG_45[] = {45, 0x404, 0x12, 0x204};
const uint32_t MSG_46[] = {46, 0x404};
// Angle and rate travel as plain 4-byte words, which OnRotate reads as floats.
const uint32_t MSG_47[] = {47, 0x404, 0x404, 0x404};
const uint32_t MSG_48[] = {48, 0x404, 0x404};

#define DEF(table) table, sizeof(table) / sizeof(table[0])
const MsgSendDef s_sends[] = {{DEF(MSG_STALLED)}, {DEF(MSG_RESUMED)}};
// Each table is paired with the handler that knows its offsets, so the two must change together.
const MsgRecvDef s_recvs[] = {
    {DEF(MSG_31), OnTimeStep},  {DEF(MSG_32), OnSetTime},      {DEF(MSG_33), OnAdd},
    {DEF(MSG_34), OnRemove},    {DEF(MSG_35), OnNotify},       {DEF(MSG_36), OnCheck},
    {DEF(MSG_37), OnInstance},  {DEF(MSG_38), OnFacing},       {DEF(MSG_39), OnFlags},
    {DEF(MSG_40), OnMaxSpeed},  {DEF(MSG_41), OnStop},         {DEF(MSG_42), OnMovePoint},
    {DEF(MSG_43), OnMoveAgent}, {DEF(MSG_44), OnSpeed},        {DEF(MSG_45), OnTeleport},
    {DEF(MSG_46), OnStopRotation}, {DEF(MSG_47), OnRotate},    {DEF(MSG_48), OnTeam},
};
#undef DEF

// The constructor of the static object registers the protocol during static initialization, with
// no call from elsewhere.
struct Registrar {
  Registrar() {
    // The counts 2 and 18 are the lengths of s_sends and s_recvs and must be changed with them.
    MsgChannelRegister(AGENT_MSG_PROTOCOL, nullptr, s_sends, 2, s_recvs, 18);
  }
} s_registrar;

}  // namespace

// Searches the received messages by the first word of their tables, so their order does not
// matter; an id not found there gives null.
const MsgRecvDef *AgentMsgRecvDef(uint32_t messageId) {
  for (const MsgRecvDef &def : s_recvs) {
    if (def.cmds[0] == messageId)
      return &def;
  }
  return nullptr;
}
