// Character objects: creation, lookups, and what the agent engine tells them.
#include "yv/char/cli/ccobj.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "yv/char/cli/charcli.h"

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
  if (agent < c->agentPools.Count())
    m_status = c->agentPools[agent].flags;
  c->characterList.Add(this);
}

CharCliCharacter::~CharCliCharacter() {
  TArray<CharCliCharacter *> &list = CharCliGetContext()->characterList;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (list[i] == this) {
      list.DeleteOrdered(i);
      break;
    }
  }
}

bool CharCliCharacter::IsPlayer() const {
  return (baseClass & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

void CharCliCharacter::TimerProc() {}

CharCliCharacter *CharCliCharacterGet(uint32_t agent) {
  uint32_t def = 0;
  void *clientData = nullptr;
  AgentGetInfo(agent, &def, &clientData);
  return def == YV_AGENTDEF_CHAR ? (CharCliCharacter *)clientData : nullptr;
}

CharCliCharacter *CharCliCharacterGetControlled() {
  return CharCliGetContext()->playerControlledChar;
}

void CharCliCharacterFactory(uint32_t agent, uint32_t instanceValue, void *, AgentNotifyProc *notifyProc,
                             void **clientData, float *, uint32_t *) {
  *notifyProc = CharCliCharacterNotify;
  *clientData = new CharCliCharacter(agent, instanceValue);
}

void CharCliCharacterNotify(const AgentNotifyInfo &) {}

void CharCliCharactersFree() {
  TArray<CharCliCharacter *> &list = CharCliGetContext()->characterList;
  while (list.Count())
    delete list[list.Count() - 1];
}
