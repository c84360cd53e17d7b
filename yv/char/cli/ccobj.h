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
#include "yv/char/cli/ccdata.h"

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
  bool IsDead() const { return (m_status & CHAR_STATUS_DEAD) != 0; }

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
