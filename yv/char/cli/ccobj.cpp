// Character objects: creation, lookups, what the agent engine tells them,
// the server's changes, and the controlled character's turning.
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccobj_internal.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// Delay between arming and the facing update. It is also the retry interval while the character
// still moves or is being rotated.
constexpr uint32_t FACING_WAKE_MS = 250;
constexpr uint32_t MOVE_WAKE_MS = 100;
// TIMER_MOVE keeps re-arming itself until this long after facingTime.
constexpr uint32_t MOVE_FACING_MS = 2000;
constexpr uint32_t MONSTER_CLASS_KIND_WORD = 4;
constexpr float PI = 3.14159265358979f;
// A turn that would need less than this share of the full rate is not started.
constexpr float TURN_MIN_FRACTION = 0.1f;

const CharCliObjHost &ObjHost() {
  return *CharCliObjGetHost();
}

CharCliPosition UnsetPosition() {
  return {INFINITY, INFINITY, 0, 0};
}

bool IsMoving(uint32_t agent) {
  float direction[2];
  AgentGetMoveDirection(direction, agent);
  return direction[0] != 0 || direction[1] != 0;
}

// Brings an angle into -PI to PI so a turn goes the short way: 3.0 - (-3.0) = 6.0 becomes about
// -0.28. The input must be finite. Differences of two atan2f results, as FacingUpdate passes, need
// at most one step.
float WrapAngle(float angle) {
  while (angle > PI)
    angle -= 2 * PI;
  while (angle < -PI)
    angle += 2 * PI;
  return angle;
}

// The class kind flags of a monster class; 0 while the server has not
// described the class.
uint32_t MonsterKindFlags(uint32_t classId) {
  // The bits under CHAR_CLASS_BASE_MASK tell players from monsters; the rest is the index into the
  // table.
  const uint32_t index = classId & ~CHAR_CLASS_BASE_MASK;
  const CharCliContext *c = CharCliGetContext();
  return index < c->monsterClasses.Count() ? c->monsterClasses[index].words[MONSTER_CLASS_KIND_WORD]
                                           : 0;
}

bool IsMinionDisplay(uint32_t agent) {
  const CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->minionDisplays.Count(); ++i) {
    if (c->minionDisplays[i].agent == agent)
      return true;
  }
  return false;
}

// The server promises that the controlled character is on the player's
// team; a stream that breaks it is logged, not fatal.
void CheckTeamToken(const CharCliCharacter *character) {
  const CharCliContext *c = CharCliGetContext();
  // The character can outlast its agent, so the engine is asked about it only while it exists.
  if (!AgentExists(character->m_agent))
    return;
  const uint32_t token = AgentGetTeamToken(character->m_agent);
  if (c->playerTeamToken != token)
    LogMsgA(2, "Controlled agent %u: team token %u, player's %u", character->m_agent, token,
            c->playerTeamToken);
}

// Sets the flag and the context's pointer together: Arm and the timers test the flag, while
// CharCliCharacterGetControlled returns the pointer.
void MakeControlled(CharCliCharacter *character) {
  CharCliContext *c = CharCliGetContext();
  character->m_flags |= CharCliCharacter::FLAG_CONTROLLED;
  c->playerControlledChar = character;
  CheckTeamToken(character);
}

// Starts one of the two timers. A timer that is already pending keeps its due time, so repeated
// calls cannot push it back for ever. Dead characters arm nothing, which is why SetStatus arms
// again on revival.
void Arm(CharCliCharacter *character, uint32_t timerFlag) {
  if (character->IsDead() || (character->timerFlags & timerFlag))
    return;
  // Passes only when FLAG_CONTROLLED is set and FLAG_IMMOBILE is clear; the one comparison tests
  // both.
  if (timerFlag == CharCliCharacter::TIMER_FACING &&
      ((character->m_flags & (CharCliCharacter::FLAG_CONTROLLED | CharCliCharacter::FLAG_IMMOBILE)) !=
       CharCliCharacter::FLAG_CONTROLLED))
    return;
  const uint32_t now = AgentGetTime();
  character->timerFlags |= timerFlag;
  if (timerFlag == CharCliCharacter::TIMER_FACING)
    character->facingDue = now + FACING_WAKE_MS;
  else
    character->moveDue = now + MOVE_WAKE_MS;
  CharCliCharacterScheduleWake(character);
}

// Turns the controlled character toward its wanted facing and tells the server. TimerProc clears
// TIMER_FACING before calling, which lets the retry below arm it again.
void FacingUpdate(CharCliCharacter *character) {
  ASSERT_MSG(character->m_flags & CharCliCharacter::FLAG_CONTROLLED, "m_flags & FLAG_CONTROLLED");
  // These exits do not re-arm; a later call to Arm has to start the timer again, such as the one
  // in CharCliControlledSetFacing.
  if ((character->m_flags & CharCliCharacter::FLAG_NO_AUTO_TURN) ||
      (character->facing[0] == 0 && character->facing[1] == 0) ||
      !(character->m_flags & CharCliCharacter::FLAG_AUTO_FACE))
    return;
  if (character->IsDead() || (character->m_flags & CharCliCharacter::FLAG_IMMOBILE))
    return;
  // Turning now would fight the movement or the player's own rotation, so it tries again after
  // FACING_WAKE_MS.
  if (character->rotateInput != 0 || IsMoving(character->m_agent)) {
    Arm(character, CharCliCharacter::TIMER_FACING);
    return;
  }
  float current[2];
  AgentGetFacing(current, character->m_agent);
  const float a = atan2f(character->facing[1], character->facing[0]);
  const float b = atan2f(current[1], current[0]);
  const float d = WrapAngle(a - b);
  // Small turns run slower. With |d| / CHAR_TURN_RATE at 0.5 or more the rate is full; 0.3 gives a
  // fraction of 0.6, and 0.04 gives 0.08, which is below the minimum and is dropped.
  float f = fabsf(d) / CHAR_TURN_RATE;
  f = f >= 0.5f ? 1.0f : 2 * f;
  if (f < TURN_MIN_FRACTION)
    return;
  AgentRotateTo(character->m_agent, a, CHAR_TURN_RATE * f, 0);
  CharCliSendRotation(a, f);
  // Remembered so CharCliCharacterSetRotation can skip sending the same rotation again.
  character->sentAngle = a;
  character->sentFraction = f;
}

void OnCreated(CharCliCharacter *character) {
  CharCliContext *c = CharCliGetContext();
  const uint32_t agent = character->m_agent;
  // The wanted facing starts as the current one, so a new character has no turn to make.
  if (AgentExists(agent))
    AgentGetFacing(character->facing, agent);
  // Covers a player character that appears after playerId is known; control given later comes
  // through OnMessage.
  if (character->baseClass == CHAR_CLASS_PLAYER_BASE + c->playerId)
    MakeControlled(character);
  const uint32_t base = character->baseClass & CHAR_CLASS_BASE_MASK;
  if (base == CHAR_CLASS_PLAYER_BASE) {
    CharCliViewSend(CHAR_VIEW_CREATE_EX, agent, character->baseClass,
                    character->baseClass & ~CHAR_CLASS_BASE_MASK);
  } else if (base == CHAR_CLASS_MONSTER_BASE) {
    CharCliViewSend(CHAR_VIEW_CREATE, agent, character->baseClass);
    const uint32_t k = MonsterKindFlags(character->baseClass);
    // Moves three kind bits into m_flags: bits 4 and 5 go to 3 and 4, and bit 12 goes to 5. For k
    // = 0x1010 that is (0x40 | 0x10) >> 1 = 0x28. A class not described yet gives 0 and sets
    // nothing.
    character->m_flags |= (((k >> 6) & 0x40) | (k & 0x30)) >> 1;
    if (ObjHost().mapIsExplorable() && IsMinionDisplay(agent))
      character->m_flags |= CharCliCharacter::FLAG_MINION_DISPLAY;
  } else {
    LogMsgA(2, "Character agent %u: class 0x%08x is neither a player nor a monster, no view", agent,
            character->baseClass);
  }
}

// Clearing the whole record also nulls the name, so freeing the same display twice does no harm.
void FreeDisplay(CharCliAgentDisplay *display) {
  if (display->name)
    MemFree(display->name);
  *display = {};
}

// Ends the character's life: the shared pointers and records are settled first, then the view is
// told, and the delete comes last. The destructor takes it out of characterList, and callers must
// not use the pointer afterwards.
void OnRemoved(CharCliCharacter *character) {
  CharCliContext *c = CharCliGetContext();
  const uint32_t agent = character->m_agent;
  // The context must not keep a pointer to the object deleted below.
  if (character == c->playerControlledChar) {
    c->playerControlledChar = nullptr;
    c->syncedPosition = UnsetPosition();
  }
  if (!character->IsPlayer()) {
    // The display outlives the agent for listed minions, and for FLAG_KIND_A characters in an
    // outpost.
    const bool keep = IsMinionDisplay(agent) ||
                      ((character->m_flags & CharCliCharacter::FLAG_KIND_A) && ObjHost().mapIsOutpost());
    if (agent < c->agentDisplays.Count() && !keep)
      FreeDisplay(&c->agentDisplays[agent]);
  } else if (!AgentExists(agent) || AgentGetTeamToken(agent) != c->playerTeamToken) {
    ObjHost().resetCharRecord(agent);
  }
  CharCliViewSend(CHAR_VIEW_DESTROY, agent);
  delete character;
}

// Bit 2 resets the per-character state and bit 1 hands over control; one message may carry both.
// The state is changed first and the broadcasts follow, so listeners that read the context find
// the new controlled character.
void OnMessage(CharCliCharacter *character, uint32_t controlFlags) {
  CharCliContext *c = CharCliGetContext();
  if (controlFlags & 2) {
    // Clear is called after the texts are freed, since the rows hold the pointers to them.
    for (uint32_t i = 0; i < c->questInfoTable.Count(); ++i) {
      if (c->questInfoTable[i].text)
        MemFree(c->questInfoTable[i].text);
    }
    c->questInfoTable.Clear();
    c->syncedPosition = UnsetPosition();
    // c->playerId is updated only further down, so a player character's number is taken from its
    // own class here. For any other character the current player is used.
    const uint32_t player =
        character->IsPlayer() ? character->baseClass & ~CHAR_CLASS_BASE_MASK : c->playerId;
    const uint32_t appearance = CharCliPlayerGetInfo(player)[CHAR_PLAYER_INFO_APPEARANCE];
    ObjHost().setGender(CharDataAppearanceDecodeSlot(CHAR_APPEARANCE_SEX, appearance));
  }
  bool controlled = false;
  if (controlFlags & 1) {
    if (character->IsPlayer()) {
      c->playerId = character->baseClass & ~CHAR_CLASS_BASE_MASK;
      MakeControlled(character);
      controlled = true;
    } else {
      LogMsgA(2, "Agent %u: control of a character that is no player, ignored", character->m_agent);
    }
  }
  if (controlFlags & 2)
    ObjHost().broadcast(UI_MSG_CHAR_CONTROLLED_RESET, nullptr);
  if (controlled)
    ObjHost().broadcast(UI_MSG_CHAR_CONTROLLED_SET, &c->playerId);
  // Sent whichever bits were set, with 0 when no character is controlled.
  CharCliViewSend(CHAR_VIEW_SET_CONTROLLED,
                  c->playerControlledChar ? c->playerControlledChar->m_agent : 0);
}

// Drops the rest of the path and lets the character turn back to its wanted facing now that it
// stands.
void OnMoveStopped(CharCliCharacter *character) {
  CharCliCharacterClearPath(character, 0);
  Arm(character, CharCliCharacter::TIMER_FACING);
}

// Walks the queued path one point at a time: on arrival it starts the move to m_path[0] and shifts
// the rest down.
void OnMoveArrived(CharCliCharacter *character, uint32_t sequence) {
  // A reference into the path, so the shift has to wait until AgentMoveTo has used the point.
  AgentPoint &next = character->m_path[0];
  // An older sequence is a move the client has since replaced.
  if (sequence != character->moveSeq || !AgentPointIsValid(next)) {
    OnMoveStopped(character);
    return;
  }
  float speed = character->moveSpeed;
  if (character->moveInput[0] != 0 || character->moveInput[1] != 0) {
    float position[2];
    AgentGetPosition2d(position, character->m_agent);
    const float dx = next.x - position[0];
    const float dy = next.y - position[1];
    const float length = sqrtf(dx * dx + dy * dy);
    // The cosine between the way to the next point and the input, if the input has length 1, slows
    // moves that stray from it. For (dx, dy) = (3, 4) and input (1, 0) it is 3 / 5 = 0.6. Opposite
    // directions and a zero distance end at the lower limit 0.33.
    float d = length > 0 ? (dx * character->moveInput[0] + dy * character->moveInput[1]) / length : 0;
    d = fmaxf(fminf(d, 1.0f), 0.33f);
    speed *= d;
  }
  // Raised before the move is issued, so the arrival of this move matches moveSeq and one from an
  // earlier move does not.
  ++character->moveSeq;
  AgentMoveTo(character->m_agent, next, speed, character->moveFacing, character->moveSeq);
  for (uint32_t i = 1; i < CHAR_PATH_POINTS; ++i)
    character->m_path[i - 1] = character->m_path[i];
  // The freed last place is made invalid; when such a point reaches the front, the next arrival
  // ends the path.
  character->m_path[CHAR_PATH_POINTS - 1] = AgentInvalidPoint();
}

}  // namespace

// Starts with an empty path and full speed, and registers itself in the context's characterList;
// the destructor undoes that.
CharCliCharacter::CharCliCharacter(uint32_t agent, uint32_t baseClass_)
    : m_agent(agent), baseClass(baseClass_), classOverride(0), hideMask(0), equipment(),
      weaponType(CHAR_WEAPON_TYPE_NONE), facing(), moveInput(), moveCode(1), moveFacing(1),
      m_flags(0), moveSeq(0), moveSpeed(1.0f), eventSourcePos(AgentInvalidPoint()),
      rotateInput(0), sentAngle(0), sentFraction(0), m_status(0), timerFlags(0), facingDue(0),
      moveDue(0), eventTime(0), facingTime(0), eventValue(0) {
  for (AgentPoint &point : m_path)
    point = AgentInvalidPoint();
  m_orderKey = agent;
  CharCliContext *c = CharCliGetContext();
  // Takes over status flags already stored for this agent number, so a character can be dead from
  // the start.
  if (agent < c->agentPools.Count())
    m_status = c->agentPools[agent].flags;
  c->characterList.Add(this);
}

// CharCliCharactersFree relies on this removal to shrink the list.
CharCliCharacter::~CharCliCharacter() {
  TArray<CharCliCharacter *> &list = CharCliGetContext()->characterList;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (list[i] == this) {
      list.DeleteOrdered(i);
      break;
    }
  }
}

bool CharCliCharacter::IsDead() const {
  return (m_status & CHAR_STATUS_DEAD) != 0;
}

bool CharCliCharacter::IsPlayer() const {
  return (baseClass & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

// Runs the timers that are due. Each flag is cleared before its work so the work can arm it again,
// and the next wake is scheduled at the end.
void CharCliCharacter::TimerProc() {
  ASSERT(IsLinked());
  const uint32_t currTime = AgentGetTime();
  // The agent left and its removal is not delivered yet: nothing to turn.
  if (!AgentExists(m_agent)) {
    timerFlags = 0;
    // With no flag left this takes the character out of the timer queue.
    CharCliCharacterScheduleWake(this);
    return;
  }
  // The signed difference stays right when the millisecond clock wraps: due 0x10 at time
  // 0xFFFFFFF0 gives 32, so it is still ahead.
  if ((timerFlags & TIMER_FACING) && (int32_t)(facingDue - currTime) <= 0) {
    timerFlags &= ~TIMER_FACING;
    FacingUpdate(this);
  }
  if ((timerFlags & TIMER_MOVE) && (int32_t)(moveDue - currTime) <= 0) {
    ASSERT_MSG(m_flags & FLAG_CONTROLLED, "m_flags & FLAG_CONTROLLED");
    timerFlags &= ~TIMER_MOVE;
    // With moveFacing at 1 the wanted facing follows the walking direction, scaled to length 1, so
    // the character keeps looking that way after it stops.
    if (!IsDead() && moveFacing == 1) {
      float direction[2];
      AgentGetMoveDirection(direction, m_agent);
      if (direction[0] != 0 || direction[1] != 0) {
        const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
        facing[0] = direction[0] / length;
        facing[1] = direction[1] / length;
        Arm(this, TIMER_FACING);
        facingTime = currTime;
      }
    }
    // Checks again every MOVE_WAKE_MS. Passes that find movement renew facingTime, so the polling
    // ends about two seconds after the last of them.
    if ((int32_t)(currTime - facingTime) < (int32_t)MOVE_FACING_MS)
      Arm(this, TIMER_MOVE);
  }
  CharCliCharacterScheduleWake(this);
  ASSERT_MSG(!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0),
             "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

// Both timers share one queue entry, set to the earlier due time: facing at 1250 and move at 1100
// wakes at 1100. It has to be called after any change to timerFlags or the due times.
void CharCliCharacterScheduleWake(CharCliCharacter *character) {
  const bool facing = character->timerFlags & CharCliCharacter::TIMER_FACING;
  const bool move = character->timerFlags & CharCliCharacter::TIMER_MOVE;
  if (!facing && !move) {
    if (character->IsLinked())
      character->m_queue->Remove(character->m_heapIndex);
    return;
  }
  uint32_t due = facing ? character->facingDue : character->moveDue;
  if (facing && move && (int32_t)(character->moveDue - due) < 0)
    due = character->moveDue;
  AgentTimerSet(character, due);
}

// Null unless the agent is a character. The client data is cast only after the kind is checked, as
// other kinds may keep something else there.
CharCliCharacter *CharCliCharacterGet(uint32_t agent) {
  uint32_t def = 0;
  void *clientData = nullptr;
  AgentGetInfo(agent, &def, &clientData);
  return def == YV_AGENTDEF_CHAR ? (CharCliCharacter *)clientData : nullptr;
}

CharCliCharacter *CharCliCharacterGetControlled() {
  return CharCliGetContext()->playerControlledChar;
}

// Hands the new object to the agent engine as client data; it comes back in the notifications and
// is deleted in OnRemoved or CharCliCharactersFree.
void CharCliCharacterFactory(uint32_t agent, uint32_t instanceValue, void *, AgentNotifyProc *notifyProc,
                             void **clientData, float *, uint32_t *) {
  *notifyProc = CharCliCharacterNotify;
  *clientData = new CharCliCharacter(agent, instanceValue);
}

void CharCliCharacterNotify(const AgentNotifyInfo &notify) {
  CharCliCharacter *targetChar = (CharCliCharacter *)notify.clientData;
  ASSERT_MSG(targetChar, "targetChar");
  // A creation notice is exempt from the agent check; for the others the notice must belong to
  // this character.
  ASSERT_MSG(notify.type == AGENT_NOTIFY_CREATED || notify.agent == targetChar->m_agent,
             "(notify.code == notify.NOTIFY_CREATE) || (notify.targetAgent == targetChar->m_agent)");
  switch (notify.type) {
    case AGENT_NOTIFY_CREATED: OnCreated(targetChar); break;
    // The character is deleted in here, so nothing after the switch may touch targetChar.
    case AGENT_NOTIFY_REMOVED: OnRemoved(targetChar); break;
    case AGENT_NOTIFY_MESSAGE: OnMessage(targetChar, notify.value); break;
    case AGENT_NOTIFY_TEAM: ObjHost().teamChanged(targetChar->m_agent); break;
    case AGENT_NOTIFY_MOVE_STOPPED: OnMoveStopped(targetChar); break;
    case AGENT_NOTIFY_MOVE_ARRIVED: OnMoveArrived(targetChar, notify.value); break;
    default: break;
  }
}

// The destructor removes the entry, so the loop has no counter and ends when the list is empty.
// Going from the end avoids moving the others. No view message is sent, unlike in OnRemoved.
void CharCliCharactersFree() {
  TArray<CharCliCharacter *> &list = CharCliGetContext()->characterList;
  while (list.Count())
    delete list[list.Count() - 1];
}

// Acts on changes rather than on the status itself, so receiving the same status again stops
// nothing a second time.
void CharCliCharacterSetStatus(CharCliCharacter *character, uint32_t status) {
  const uint32_t changed = status ^ character->m_status;
  const uint32_t agent = character->m_agent;
  // The server's word may come for an agent that is on its way out.
  if (!AgentExists(agent)) {
    character->m_status = status;
    return;
  }
  // Has to run before the new status is stored: once IsDead is true, SetRotation only clears the
  // input and neither stops the turn nor tells the server.
  if ((changed & CHAR_STATUS_DEAD) && (status & CHAR_STATUS_DEAD)) {
    AgentStopMove(agent, 0);
    CharCliCharacterSetRotation(character, 0);
  }
  // Bits that are both changed and set are the newly set ones; losing NO_MOVE needs no action
  // here.
  if ((changed & status & CHAR_STATUS_NO_MOVE))
    AgentStopMove(agent, 0);
  character->m_status = status;
  // Armed after the store: a dead character arms nothing.
  if ((changed & CHAR_STATUS_DEAD) && !(status & CHAR_STATUS_DEAD))
    Arm(character, CharCliCharacter::TIMER_FACING);
}

// Stores the item, and for slot 0 also derives the weapon type; item 0 means an empty hand and
// gives CHAR_WEAPON_TYPE_NONE.
void CharCliCharacterSetEquipment(CharCliCharacter *character, uint32_t slot, uint32_t item) {
  if (slot >= CHAR_EQUIP_SLOTS) {
    LogMsgA(2, "Agent %u: equipment slot %u out of range, ignored", character->m_agent, slot);
    return;
  }
  character->equipment[slot] = item;
  if (slot == 0)
    character->weaponType = item ? ObjHost().itemType(item) : CHAR_WEAPON_TYPE_NONE;
}

void CharCliCharacterOnEvent(CharCliCharacter *character, uint32_t type, uint32_t source,
                             uint32_t value) {
  switch (type) {
    case 4:
    case 50:
      // The position is copied now, since the source may be gone later. Without a source the
      // previous position and time stay, while eventValue is still cleared.
      if (source && AgentExists(source)) {
        AgentGetPosition(&character->eventSourcePos, source);
        character->eventTime = AgentTimeNonZero(AgentGetTime());
      }
      character->eventValue = 0;
      break;
    case 8:
      if (value) {
        // Stops the rotation before the flag is set, because SetRotation returns early for an
        // immobile character. When the flag is lifted the order is reversed, as Arm refuses an
        // immobile one.
        CharCliCharacterSetRotation(character, 0);
        character->m_flags |= CharCliCharacter::FLAG_IMMOBILE;
      } else {
        character->m_flags &= ~CharCliCharacter::FLAG_IMMOBILE;
        Arm(character, CharCliCharacter::TIMER_FACING);
      }
      break;
    case 13: character->hideMask = value; break;
    case 60: character->eventValue = 0; break;
    default: break;
  }
}

void CharCliCharacterOnFloatEvent(CharCliCharacter *character, uint32_t type, float value) {
  if (type == 5 || type == 51 || type == 61)
    character->eventValue = value;
}

// Turns at the full rate on this client alone; nothing is sent to the server.
void CharCliCharacterTurnToward(CharCliCharacter *character, uint32_t agent) {
  if (!AgentExists(agent) || (character->m_flags & CharCliCharacter::FLAG_NO_AUTO_TURN) ||
      !AgentExists(character->m_agent))
    return;
  float own[2];
  float other[2];
  AgentGetPosition2d(own, character->m_agent);
  AgentGetPosition2d(other, agent);
  const float dx = other[0] - own[0];
  const float dy = other[1] - own[1];
  // Two agents on the same spot give no direction to turn to.
  if (dx == 0 && dy == 0)
    return;
  AgentRotateTo(character->m_agent, atan2f(dy, dx), CHAR_TURN_RATE, 0);
}

// Applies the rotation input: the sign picks the direction, the size the share of CHAR_TURN_RATE,
// and 0 stops. Values are held within -1 to 1.
void CharCliCharacterSetRotation(CharCliCharacter *character, float rotation) {
  const uint32_t agent = character->m_agent;
  const uint32_t flags = character->m_flags;
  // Here only the stored input is cleared; a turn that is already running is neither stopped nor
  // reported.
  if (character->IsDead() || !(flags & CharCliCharacter::FLAG_CONTROLLED) || !AgentExists(agent) ||
      (flags & (CharCliCharacter::FLAG_IMMOBILE | CharCliCharacter::FLAG_NO_AUTO_TURN)) ||
      std::isnan(rotation)) {
    character->rotateInput = 0;
    return;
  }
  rotation = fmaxf(-1.0f, fminf(rotation, 1.0f));
  character->rotateInput = rotation;
  float target;
  float fraction;
  if (rotation == 0) {
    float current[2];
    AgentGetFacing(current, agent);
    target = atan2f(current[1], current[0]);
    fraction = 1;
    AgentStopRotate(agent, 0);
  } else {
    // An infinite target has no angle at which to stop, so the turn runs on until the input
    // changes. Input -0.4 gives -INFINITY at 0.4 of the rate.
    target = rotation > 0 ? INFINITY : -INFINITY;
    fraction = fabsf(rotation);
    AgentRotateTo(agent, target, fraction * CHAR_TURN_RATE, 0);
  }
  // Sent only while standing, and only when it differs from the last rotation sent. While moving,
  // the remembered values stay as they are, so a later call can still send.
  if (!IsMoving(agent) && (target != character->sentAngle || fraction != character->sentFraction)) {
    CharCliSendRotation(target, fraction);
    character->sentAngle = target;
    character->sentFraction = fraction;
  }
}

int32_t CharCliControlledSetFacing(const float facing[2]) {
  CharCliCharacter *character = CharCliCharacterGetControlled();
  if (!character)
    return 0;
  // Kept while dead too: the character turns to it once revived.
  character->facing[0] = facing[0];
  character->facing[1] = facing[1];
  Arm(character, CharCliCharacter::TIMER_FACING);
  return character->IsDead() ? CharCliDeadCode(character->m_status) : 0;
}

// During a cinematic the flag is set but no turn is armed. Switching off leaves a pending timer in
// place; FacingUpdate then returns because the flag is missing.
void CharCliControlledEnableAutoFace(bool on) {
  CharCliCharacter *character = CharCliCharacterGetControlled();
  if (!character)
    return;
  if (on) {
    character->m_flags |= CharCliCharacter::FLAG_AUTO_FACE;
    if (!ObjHost().isCinematic())
      Arm(character, CharCliCharacter::TIMER_FACING);
  } else {
    character->m_flags &= ~CharCliCharacter::FLAG_AUTO_FACE;
  }
}

void CharCliCharacterArm(CharCliCharacter *character, uint32_t timerFlag) {
  Arm(character, timerFlag);
}

// Keeps the points before from; 0 empties the whole path.
void CharCliCharacterClearPath(CharCliCharacter *character, uint32_t from) {
  for (uint32_t i = from; i < CHAR_PATH_POINTS; ++i)
    character->m_path[i] = AgentInvalidPoint();
}
