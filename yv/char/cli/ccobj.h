// Character objects: one per character agent of the map, made by the
// factory the character client registers with the agent engine. Each holds
// the agent's classes, equipment and status; the one the local player
// controls also walks its own path, point by point, and turns itself toward
// the camera's facing. UI and game thread only; the wake-ups run inside the
// agent engine's time advance on the same thread.
#pragma once

#include <cstdint>

#include "engine/agent/agent.h"
#include "engine/agent/agent_internal.h"

enum : uint32_t {
  CHAR_EQUIP_SLOTS = 9,
  CHAR_PATH_POINTS = 8,
  CHAR_WEAPON_TYPE_NONE = 46,
  CHAR_WEAPON_TYPE_BUNDLE = 6,
  CHAR_STATUS_DEAD_TARGET = 0x4,
  CHAR_STATUS_NO_MOVE = 0x100,
};

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_CONTROLLED_RESET = 0x10000013,  // no payload
  UI_MSG_CHAR_CONTROLLED_SET = 0x10000021,    // the player id as the argument
  UI_MSG_CHAR_STOPPED = 0x1000004f,           // no payload
};

// Turning speed of a character at full rate (120 degrees per second).
constexpr float CHAR_TURN_RATE = 2.0943952f;

struct CharCliCharacter : public CAgentTimer {
  enum : uint32_t {
    FLAG_IMMOBILE = 1u << 0,
    FLAG_CONTROLLED = 1u << 1,
    FLAG_AUTO_FACE = 1u << 2,
    FLAG_KIND_A = 1u << 3,  // monster class kind flag 0x10
    FLAG_KIND_B = 1u << 4,  // monster class kind flag 0x20
    FLAG_NO_AUTO_TURN = 1u << 5,
    FLAG_MINION_DISPLAY = 1u << 6,
  };
  enum : uint32_t {
    TIMER_FACING = 1u << 0,
    TIMER_MOVE = 1u << 1,
  };

  // Linked at the end of the context's characterList.
  CharCliCharacter(uint32_t agent, uint32_t baseClass);
  // Unlinks from characterList and from the timer queue.
  ~CharCliCharacter() override;
  void TimerProc() override;

  bool IsPlayer() const;
  bool IsDead() const;  // status CHAR_STATUS_DEAD

  uint32_t m_agent;
  uint32_t baseClass;      // the factory's instance value
  uint32_t classOverride;  // 0: none
  uint32_t hideMask;       // composite components to hide
  uint32_t equipment[CHAR_EQUIP_SLOTS];
  uint32_t weaponType;  // type of the item in slot 0; CHAR_WEAPON_TYPE_NONE without one
  float facing[2];      // wanted facing while automatic facing is on
  float moveInput[2];   // keyboard direction; (0, 0) for point movement
  uint32_t moveCode;    // 1 to 8
  uint32_t moveFacing;  // 0 keyboard, 1 point movement
  uint32_t m_flags;     // FLAG_*
  uint32_t moveSeq;     // echoed back with the move's end
  float moveSpeed;
  AgentPoint m_path[CHAR_PATH_POINTS];  // still to walk; empty ones invalid
  AgentPoint eventSourcePos;
  float rotateInput;  // -1 .. 1
  float sentAngle;
  float sentFraction;
  uint32_t m_status;    // CHAR_STATUS_*
  uint32_t timerFlags;  // TIMER_*
  uint32_t facingDue;
  uint32_t moveDue;
  uint32_t eventTime;
  uint32_t facingTime;
  float eventValue;
};

// ---------------------------------------------------------------------------
// Lookups

// The agent's character object; null for an agent the agent engine does not
// know or one that is no character.
CharCliCharacter *CharCliCharacterGet(uint32_t agent);
// The character the local player controls (the context's
// playerControlledChar), or null.
CharCliCharacter *CharCliCharacterGetControlled();

// ---------------------------------------------------------------------------
// The agent engine's side

// Registered for YV_AGENTDEF_CHAR when the context is made.
void CharCliCharacterFactory(uint32_t agent, uint32_t instanceValue, void *serverData,
                             AgentNotifyProc *notifyProc, void **clientData,
                             float visibilityRadius[3], uint32_t visibilityDefMask[2]);
void CharCliCharacterNotify(const AgentNotifyInfo &notify);
// Deletes every object (the context's destruction).
void CharCliCharactersFree();

// ---------------------------------------------------------------------------
// Changes from the server and the event dispatchers

// Dead-bit and cannot-move changes stop the character first.
void CharCliCharacterSetStatus(CharCliCharacter *character, uint32_t status);
// slot 0 to 8; a slot beyond is logged and ignored.
void CharCliCharacterSetEquipment(CharCliCharacter *character, uint32_t slot, uint32_t item);
void CharCliCharacterOnEvent(CharCliCharacter *character, uint32_t type, uint32_t source,
                             uint32_t value);
void CharCliCharacterOnFloatEvent(CharCliCharacter *character, uint32_t type, float value);
// Turns toward the other agent at the full rate unless automatic turning
// is off for the character.
void CharCliCharacterTurnToward(CharCliCharacter *character, uint32_t agent);

// ---------------------------------------------------------------------------
// The controlled character's movement

// Ends the client's own movement and lets the server's position rule again.
void CharCliCharacterStop(CharCliCharacter *character);
// r in -1..1 (clamped): keyboard turning, 0 to stop; message 63 goes when
// the character stands and the pair differs from the last one sent.
void CharCliCharacterSetRotation(CharCliCharacter *character, float rotation);
// 0, or CharCliDeadCode when the controlled character is dead.
int32_t CharCliControlledSetFacing(const float facing[2]);
void CharCliControlledEnableAutoFace(bool on);
// Keyboard movement along direction for distance; the signs give the
// direction code. With send set, message 60 follows. Nothing without a
// living controlled character.
void CharCliMoveDirection(const float direction[2], float distance, int32_t xSign, int32_t ySign,
                          bool send);
// Click movement; message 61 follows. Nothing for a point outside the
// map's rectangle or without a living controlled character.
void CharCliMoveToPoint(const AgentPoint &target);
// The direction code of keyboard movement: 1 to 8 from the signs of x and y.
uint32_t CharCliMoveCode(int32_t xSign, int32_t ySign);
// Arms the timer for the earlier of the armed wake-ups, or unlinks it.
void CharCliCharacterScheduleWake(CharCliCharacter *character);

// ---------------------------------------------------------------------------
// Seams

// What the objects need of the map, the mission, item and hero clients and
// the UI.
struct CharCliObjHost {
  bool (*mapIsExplorable)();
  bool (*mapIsOutpost)();
  // Type byte of an item; 0 while the item client knows nothing.
  uint32_t (*itemType)(uint32_t item);
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  void (*setGender)(uint32_t gender);
  bool (*isCinematic)();
  // The agent's team changed: its relation goes to its character view.
  void (*teamChanged)(uint32_t agent);
  // A player of another team left: the view's record of it is stale.
  void (*resetCharRecord)(uint32_t agent);
  // The hero table takes a level (character event 37).
  void (*heroLevel)(uint32_t agent, uint32_t level);
  // Path map queries; points are {x, y, plane, 0}.
  void (*traceDirection)(const AgentPoint &start, const float offset[2], uint32_t maxCount,
                         uint32_t *count, AgentPoint *points);
  void (*findPath)(const AgentPoint &from, const AgentPoint &to, float maxLength,
                   uint32_t maxCount, uint32_t *count, AgentPoint *points);
  // Beyond maxDistance (or without a route) more than maxDistance.
  float (*pathDistance)(const AgentPoint &a, const AgentPoint &b, float maxDistance);
  bool (*isOnPath)(const AgentPoint &point);
};
// Kept by pointer; null restores the default: the map module, the agent
// view, the hero table, no UI and no item types (the item client sits
// above and start-up installs them).
const CharCliObjHost *CharCliObjSetHost(const CharCliObjHost *host);
const CharCliObjHost *CharCliObjGetHost();

// The agent-view character commands the objects and the event dispatchers
// give, as one record each so that they can be watched.
enum : uint32_t {
  CHAR_VIEW_CREATE,               // args: class
  CHAR_VIEW_CREATE_EX,            // class, player id
  CHAR_VIEW_DESTROY,
  CHAR_VIEW_SET_CONTROLLED,
  CHAR_VIEW_REAPPLY_COMPOSITE,
  CHAR_VIEW_QUEUE_HIT,
  CHAR_VIEW_QUEUE_IMPACT,
  CHAR_VIEW_QUEUE_ATTACK_END,
  CHAR_VIEW_QUEUE_ATTACK,         // target, value
  CHAR_VIEW_QUEUE_AURA,           // aura, on
  CHAR_VIEW_QUEUE_UI_NOTICE,
  CHAR_VIEW_ATTACH_PROP,          // prop
  CHAR_VIEW_DETACH_PROPS,
  CHAR_VIEW_QUEUE_COMPOSITE_EFFECT,
  CHAR_VIEW_MARK_NEXT_ATTACK,
  CHAR_VIEW_QUEUE_EFFECT_AT,      // source, effect
  CHAR_VIEW_QUEUE_GESTURE,        // sequence, level
  CHAR_VIEW_QUEUE_GESTURE_EFFECT, // sequence, effect index
  CHAR_VIEW_QUEUE_CLASS_GESTURE,  // value, level
  CHAR_VIEW_QUEUE_EMOTE,          // sequence, variant, flags
  CHAR_VIEW_SET_GLOW,             // glow
  CHAR_VIEW_SET_GUILD,            // guild
  CHAR_VIEW_RETINT_GUILD,         // guild
  CHAR_VIEW_QUEUE_LOCAL_RATE,     // stat; value: rate
  CHAR_VIEW_SET_LOCAL_FRACTION,   // stat; value: fraction
  CHAR_VIEW_QUEUE_KNOCKDOWN,      // value: seconds
  CHAR_VIEW_SET_LEVEL,            // level
  CHAR_VIEW_QUEUE_LEVEL,          // level
  CHAR_VIEW_QUEUE_EVADE,          // source, value
  CHAR_VIEW_QUEUE_PICK_UP,        // item
  CHAR_VIEW_QUEUE_MAX,            // stat, max
  CHAR_VIEW_FIND,
  CHAR_VIEW_QUEUE_SKILL_HIT,
  CHAR_VIEW_QUEUE_SKILL_IMPACT,
  CHAR_VIEW_QUEUE_SKILL_END,
  CHAR_VIEW_QUEUE_SKILL_ATTACK,   // target, skill
  CHAR_VIEW_QUEUE_VALUE_TEXT,     // unused, value
  CHAR_VIEW_QUEUE_SKILL_RELEASE,
  CHAR_VIEW_QUEUE_SKILL_INTERRUPT,
  CHAR_VIEW_QUEUE_SKILL_CAST,     // target, skill
  CHAR_VIEW_SET_TEAM_COLOR,       // colour
  CHAR_VIEW_SET_POSE_VARIANT,     // variant
  CHAR_VIEW_QUEUE_HEALTH_CHANGE,  // source, skill, flags; value: amount
  CHAR_VIEW_QUEUE_STAT_CHANGE,    // source, stat, skill, flags; value: amount
  CHAR_VIEW_SET_NEXT_ACTIVATION,  // value: seconds
  CHAR_VIEW_SET_STAT,             // stat; value: amount
  CHAR_VIEW_COMMANDS
};

struct CharCliViewCall {
  uint32_t command;  // CHAR_VIEW_*
  uint32_t agent;
  uint32_t args[4];
  float value;
};
typedef void (*CharCliViewProc)(const CharCliViewCall &call);
// The agent view's function of the command ("AvCharQueueEmote").
const char *CharCliViewCommandName(uint32_t command);
// By default each call goes to the agent view; null restores that.
// Returns the previous procedure.
CharCliViewProc CharCliSetViewProc(CharCliViewProc proc);
// The real entry, which null restores (start-up installs it).
CharCliViewProc CharCliDefaultViewProc();
void CharCliViewSend(uint32_t command, uint32_t agent, uint32_t a0 = 0, uint32_t a1 = 0,
                         uint32_t a2 = 0, uint32_t a3 = 0, float value = 0);
