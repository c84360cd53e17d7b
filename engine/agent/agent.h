// Agents: everything that stands or moves on a map, kept twice. World 0 is
// the server's copy and changes only through its messages; world 1 runs on
// the frame clock, answers every query and takes the client's requests at
// once. Positions are world units, times 32-bit milliseconds compared by
// signed difference (0 means none), angles radians in [-pi, pi].
//
// All calls work on the current property context's agent context and run
// on that context's thread only.
#pragma once

#include <cstdint>

struct MsgConn;

struct AgentPoint {
  float x;
  float y;
  int32_t plane;      // walkable layer of the map
  uint32_t reserved;  // always 0
};

// +infinity in x and y.
AgentPoint AgentInvalidPoint();
bool AgentPointIsValid(const AgentPoint &point);

constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;
constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr float CELL_SIZE = 2048.0f;
constexpr uint32_t WORLD_SYNC = 0;

enum : uint32_t {
  YV_AGENTDEF_CHAR = 1,
  YV_AGENTDEF_GADGET = 2,
  YV_AGENTDEF_GADGET_AUX = 3,
  YV_AGENTDEF_ITEM = 4,
  YV_AGENTDEF_CINEMATIC = 5,
};

enum : uint32_t {
  AGENT_NOTIFY_CREATED = 0,
  AGENT_NOTIFY_REMOVED = 1,
  AGENT_NOTIFY_MESSAGE = 2,
  AGENT_NOTIFY_TEAM = 3,
  AGENT_NOTIFY_MOVE_STOPPED = 4,
  AGENT_NOTIFY_MOVE_ARRIVED = 5,
  AGENT_NOTIFY_ROTATE_STOPPED = 6,
  AGENT_NOTIFY_ROTATE_DONE = 7,
};

// What an owning module hears about one of its agents.
struct AgentNotifyInfo {
  uint32_t type;
  uint32_t agent;
  uint32_t def;
  void *clientData;
  uint32_t otherAgent;  // 0 none
  uint32_t otherDef;
  void *otherClientData;
  uint32_t value;
};
typedef void (*AgentNotifyProc)(const AgentNotifyInfo &info);

// Called once per agent created in world 0. serverData is always null on
// the client. The radius list ends with 0.0 (the client gives none).
typedef void (*AgentClassFactoryProc)(uint32_t agent, uint32_t instanceValue, void *serverData,
                                      AgentNotifyProc *notifyProc, void **clientData,
                                      float visibilityRadius[3], uint32_t visibilityDefMask[2]);

//============================================================================
// Context and clock
//============================================================================

// Advances world 1 by the rate-adjusted frame time (elapsedMs < 2^31).
void AgentAdvanceTime(uint32_t elapsedMs);
// Removes every agent of both worlds. With advance set, due timers fire and
// notifications are delivered before and after.
void AgentRemoveAll(bool advance);
// def 1 to 8.
void AgentRegisterDef(uint32_t agentDef, AgentClassFactoryProc factory);
// Silences the position checksum warning of the server's move messages.
void AgentDisableSyncCheck();
// The connection on which clock stall reports go (null: none).
void AgentSetTrackOwner(MsgConn *conn);
// Sets the world rectangle (grown by 1,024 units each side) and the cell
// maps; called when a map loads.
void AgentSetWorldRect(float x0, float y0, float x1, float y1);
// World 0's clock.
uint32_t AgentGetTime();

// True when world 1 holds the agent and it is not being destroyed.
bool AgentExists(uint32_t agent);
// World 0's definition and client data; 0 with both outputs 0 for a free id.
uint32_t AgentGetInfo(uint32_t agent, uint32_t *agentDef, void **clientData);

//============================================================================
// Queries and requests (world 1; the agent must exist there)
//============================================================================

constexpr uint32_t AGENT_FACING_MODES = 16;

void AgentGetFacing(float facing[2], uint32_t agent);
void AgentGetPosition(AgentPoint *point, uint32_t agent);
void AgentGetPosition2d(float point[2], uint32_t agent);
uint32_t AgentGetTeamToken(uint32_t agent);
// Units per second; zero while standing.
void AgentGetMoveDirection(float direction[2], uint32_t agent);
// value comes back with AGENT_NOTIFY_MOVE_STOPPED.
void AgentStopMove(uint32_t agent, uint32_t value);
// value comes back with AGENT_NOTIFY_ROTATE_STOPPED.
void AgentStopRotate(uint32_t agent, uint32_t value);
void AgentSetFacing(uint32_t agent, const float direction[2], uint32_t facingMode);
// moveSpeed is the fraction of the top speed, 0.01 to 1.0; value comes back
// with the move's end notification.
void AgentMoveTo(uint32_t agent, const AgentPoint &target, float moveSpeed, uint32_t facingMode,
                 uint32_t value);
// targetAngle in [-pi, pi] or infinite (turn without end); rate clamped to
// pi/100 .. 20 pi rad/s.
void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t value);
void AgentClearTrack(uint32_t agent);
// Every world 1 agent takes its world 0 copy's state again.
void AgentSyncAll();

//============================================================================
// Seams for the layers above and for tests
//============================================================================

// How a stall report reaches the connection; MsgConnSend by default.
typedef void (*AgentSendProc)(MsgConn *conn, uint32_t bytes, const void *data);
AgentSendProc AgentSetSendProc(AgentSendProc proc);
