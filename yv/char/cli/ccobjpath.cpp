// The controlled character's own movement: keyboard directions and clicked
// points become paths that the client walks segment by segment, ahead of
// the server's confirmation.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccobj_internal.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// One more than m_path holds: the first far point becomes the immediate target, and at most
// CHAR_PATH_POINTS remain to be stored.
constexpr uint32_t QUERY_POINTS = CHAR_PATH_POINTS + 1;
constexpr float NEAR_DISTANCE = 1.0f;
constexpr float CLICK_PATH_LIMIT = 10000.0f;
constexpr float MOVE_INPUT_EPSILON = 0.0003f;
constexpr float MIN_SPEED_FACTOR = 0.33f;

const CharCliObjHost &PathHost() {
  return *CharCliObjGetHost();
}

// Index of the first point farther than one unit, or on another plane.
uint32_t FirstFarPoint(const AgentPoint &start, const AgentPoint *points, uint32_t count) {
  uint32_t i = 0;
  // The plane is compared first, so a point on another plane ends the search without a distance
  // query. The result equals count when no point qualifies, which both callers treat as a failed
  // move.
  while (i < count && points[i].plane == start.plane &&
         PathHost().pathDistance(start, points[i], NEAR_DISTANCE) <= NEAR_DISTANCE)
    ++i;
  return i;
}

void StorePath(CharCliCharacter *character, const AgentPoint *points, uint32_t count) {
  ASSERT_MSG(count <= CHAR_PATH_POINTS, "index < arrsize(m_path)");
  for (uint32_t i = 0; i < count; ++i)
    character->m_path[i] = points[i];
  // The same call with 0 empties the path in CharCliCharacterStop; here it receives the number of
  // points just copied.
  CharCliCharacterClearPath(character, count);
}

// Gives the success result for both kinds of move, including those where the character may not
// walk and its track was only cleared. Infinity matches no real position, so the old synced
// position no longer counts. Only the controlled character may get here.
uint32_t Finish(CharCliCharacter *character) {
  CharCliContext *c = CharCliGetContext();
  ASSERT_MSG(character == c->playerControlledChar, "this == context->playerControlledChar");
  c->syncedPosition = {INFINITY, INFINITY, 0, 0};
  return 1;
}

// With the codes from CharCliMoveCode, any positive x runs at full speed (1 to 3), any negative x
// at 0.66 (4 to 6), and movement along y alone at 0.75 (7 and 8).
float MoveSpeedOfCode(uint32_t code) {
  if (code <= 3)
    return 1.0f;
  return code <= 6 ? 0.66f : 0.75f;
}

// Returns 0 only when the trace offers no point beyond NEAR_DISTANCE, and then the stored input,
// speed and path are still untouched.
uint32_t MoveAlong(CharCliCharacter *character, const AgentPoint &start, const float direction[2],
                   const float offset[2], uint32_t code) {
  const uint32_t agent = character->m_agent;
  if ((character->m_status & CHAR_STATUS_NO_MOVE) ||
      (character->m_flags & CharCliCharacter::FLAG_IMMOBILE) || character->IsDead()) {
    AgentClearTrack(agent);
    return Finish(character);
  }
  AgentPoint points[QUERY_POINTS];
  uint32_t count = 0;
  PathHost().traceDirection(start, offset, QUERY_POINTS, &count, points);
  // Caps the count at the array size, since the host may report more points than it was able to
  // write.
  count = count > QUERY_POINTS - 1 ? QUERY_POINTS : count;
  const uint32_t first = FirstFarPoint(start, points, count);
  if (first == count)
    return 0;
  const float ddx = direction[0] - character->moveInput[0];
  const float ddy = direction[1] - character->moveInput[1];
  // Compares the squared change with the last direction that was passed on. A step of 0.01 on one
  // axis gives 0.0001 and is skipped, while 0.02 gives 0.0004 and is sent. Skipped steps leave
  // moveInput alone, so slow turning adds up until it passes the threshold.
  if (ddx * ddx + ddy * ddy >= MOVE_INPUT_EPSILON || code != character->moveCode) {
    character->moveInput[0] = direction[0];
    character->moveInput[1] = direction[1];
    character->moveCode = code;
    AgentSetFacing(agent, direction, code);
  }
  character->moveSpeed = MoveSpeedOfCode(code);
  const AgentPoint &target = points[first];
  const float dx = target.x - start.x;
  const float dy = target.y - start.y;
  const float length = sqrtf(dx * dx + dy * dy);
  // For a unit input this is the cosine between the walked segment and the wanted direction, plus
  // a small margin. Straight ahead gives 1.01, cut to 1; 60 degrees off gives 0.51; sliding at a
  // right angle gives 0.01, raised to 0.33. The length is zero when the target differs only in
  // plane.
  float d = (length > 0 ? (dx * character->moveInput[0] + dy * character->moveInput[1]) / length : 0) +
            0.01f;
  d = fmaxf(fminf(d, 1.0f), MIN_SPEED_FACTOR);
  ++character->moveSeq;
  character->moveFacing = 0;
  AgentMoveTo(agent, target, character->moveSpeed * d, 0, character->moveSeq);
  // The point at first is already the target of AgentMoveTo, so storing starts with the one after
  // it.
  StorePath(character, points + first + 1, count - first - 1);
  return Finish(character);
}

// Turns the character to the target even if it cannot walk or is already within one unit, and both
// cases count as success. It returns 0 only when the path query yields no far point.
uint32_t MoveTo(CharCliCharacter *character, const AgentPoint &target) {
  const uint32_t agent = character->m_agent;
  AgentPoint position;
  AgentGetPosition(&position, agent);
  const float dx = target.x - position.x;
  const float dy = target.y - position.y;
  // Standing exactly on the target gives no direction; the old facing stays and the division by
  // zero is avoided.
  if (dx != 0 || dy != 0) {
    const float length = sqrtf(dx * dx + dy * dy);
    character->facing[0] = dx / length;
    character->facing[1] = dy / length;
    CharCliCharacterArm(character, CharCliCharacter::TIMER_FACING);
  }
  character->facingTime = AgentGetTime();
  CharCliCharacterArm(character, CharCliCharacter::TIMER_MOVE);

  if ((character->m_status & CHAR_STATUS_NO_MOVE) ||
      (character->m_flags & CharCliCharacter::FLAG_IMMOBILE)) {
    AgentClearTrack(agent);
  } else if (PathHost().pathDistance(position, target, NEAR_DISTANCE) > NEAR_DISTANCE) {
    AgentPoint points[QUERY_POINTS];
    uint32_t count = 0;
    PathHost().findPath(position, target, CLICK_PATH_LIMIT, QUERY_POINTS, &count, points);
    count = count > QUERY_POINTS - 1 ? QUERY_POINTS : count;
    const uint32_t first = FirstFarPoint(position, points, count);
    if (first == count)
      return 0;
    ++character->moveSeq;
    // With the input zeroed, the next keyboard direction of unit length differs enough for
    // MoveAlong to pass it to the agent engine again.
    character->moveInput[0] = character->moveInput[1] = 0;
    character->moveSpeed = 1.0f;
    character->moveCode = 1;
    character->moveFacing = 1;
    AgentMoveTo(agent, points[first], 1.0f, 1, character->moveSeq);
    StorePath(character, points + first + 1, count - first - 1);
  }
  return Finish(character);
}

// After a failed move: the server's copy takes over again, and when the
// character stands off the path map every agent starts over from it.
void StopAfterFailedMove(CharCliCharacter *character) {
  CharCliCharacterStop(character);
  AgentPoint position;
  AgentGetPosition(&position, character->m_agent);
  if (!PathHost().isOnPath(position))
    AgentSyncAll();
}

}  // namespace

// The first index is the sign of x, the second the sign of y: (1, 0) reads codes[2][1] and gives
// 1, (0, -1) reads codes[1][0] and gives 7. No input at all also gives 1.
uint32_t CharCliMoveCode(int32_t xSign, int32_t ySign) {
  static const uint32_t codes[3][3] = {
      {5, 4, 6},  // x < 0
      {7, 1, 8},  // x = 0
      {2, 1, 3},  // x > 0
  };
  const int xi = xSign < 0 ? 0 : (xSign == 0 ? 1 : 2);
  const int yi = ySign < 0 ? 0 : (ySign == 0 ? 1 : 2);
  return codes[xi][yi];
}

void CharCliCharacterStop(CharCliCharacter *character) {
  AgentClearTrack(character->m_agent);
  CharCliCharacterClearPath(character, 0);
  character->facingTime = AgentGetTime();
  CharCliCharacterArm(character, CharCliCharacter::TIMER_MOVE);
  if (character->m_flags & CharCliCharacter::FLAG_CONTROLLED)
    PathHost().broadcast(UI_MSG_CHAR_STOPPED, nullptr);
}

void CharCliMoveDirection(const float direction[2], float distance, int32_t xSign, int32_t ySign,
                          bool send) {
  CharCliCharacter *character = CharCliCharacterGetControlled();
  if (!character || character->IsDead())
    return;
  const float offset[2] = {direction[0] * distance, direction[1] * distance};
  const uint32_t code = CharCliMoveCode(xSign, ySign);
  AgentPoint start;
  AgentGetPosition(&start, character->m_agent);
  // The start was read before this call, so the message below carries the place where the walk
  // began. It goes out even when the local move failed.
  if (!MoveAlong(character, start, direction, offset, code))
    StopAfterFailedMove(character);
  if (send)
    CharCliSendMoveDirection(start.x, start.y, (uint32_t)start.plane, offset[0], offset[1], code);
}

void CharCliMoveToPoint(const AgentPoint &target) {
  // A point outside the map is dropped entirely, with neither a local move nor a message.
  if (!CharCliInsideMap(target.x, target.y))
    return;
  CharCliCharacter *character = CharCliCharacterGetControlled();
  if (!character || character->IsDead())
    return;
  if (!MoveTo(character, target))
    StopAfterFailedMove(character);
  // Sends the requested point itself, not the path found for it, and does so after a failed local
  // move too.
  CharCliSendMoveToPoint(target.x, target.y, (uint32_t)target.plane);
}
