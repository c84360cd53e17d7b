// Requests that act on the world through the controlled character: its
// own walking stops first so that the client's path does not undo what the
// server is asked to do. Also the skill use from a bar slot and the heroes
// that wear the player's look.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/const/constskill.h"

namespace {

// Shares the return value of CharCliSkillUse with map kinds, recharge values and dead codes. It
// covers an empty slot and a skill type that a bar cannot use.
constexpr int32_t SKILL_REFUSED = -1;

CharCliCharacter *Controlled() {
  return CharCliGetContext()->playerControlledChar;
}

// The controlled character when it is there and alive, its walking stopped.
CharCliCharacter *AliveStopped() {
  // The check has a side effect: a non-null result means the path is already stopped, so callers
  // test it and send at once.
  CharCliCharacter *ch = Controlled();
  if (!ch || ch->IsDead())
    return nullptr;
  CharCliCharacterStop(ch);
  return ch;
}

// Linear search by agent; null when that agent has no bar.
HotKeyState *FindBar(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  for (uint32_t i = 0; i < c->hotKeyStates.Count(); ++i) {
    if (c->hotKeyStates[i]->agent == agent)
      return c->hotKeyStates[i];
  }
  return nullptr;
}

}  // namespace

void CharCliSetRotation(float rotation) {
  // Runs before the character is looked up, so a bad value asserts even when nobody is controlled.
  // NaN fails both comparisons and asserts too.
  ASSERT_MSG(rotation >= -1.0f && rotation <= 1.0f, "(rotation >= -1.0f) && (rotation <= 1.0f)");
  CharCliCharacter *ch = Controlled();
  if (ch && !ch->IsDead())
    CharCliCharacterSetRotation(ch, rotation);
}

void CharCliActionAttack(uint32_t agent, bool callOut) {
  // Tested before the stop, so a refused attack leaves the character walking.
  if (CharCliWorldGetHost()->mapKind() != CHAR_MAP_KIND_EXPLORABLE)
    return;
  CharCliCharacter *ch = Controlled();
  if (!ch)
    return;
  CharCliCharacterStop(ch);
  CharCliSendActionAttack(agent, callOut);
}

// Returns 0 when the request was sent or the agent has no bar, the map kind itself outside
// explorable maps, 1 without a character, a dead code, the remaining recharge, or SKILL_REFUSED.
int32_t CharCliSkillUse(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t flag) {
  ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < CHAR_SKILL_HOTKEYS");
  uint32_t kind = CharCliWorldGetHost()->mapKind();
  if (kind != CHAR_MAP_KIND_EXPLORABLE)
    return (int32_t)kind;
  CharCliCharacter *ch = Controlled();
  if (!ch)
    return 1;
  if (ch->IsDead())
    return CharCliDeadCode(ch->m_status);
  const HotKeyState *bar = FindBar(agent);
  if (!bar)
    return 0;
  const CharCliSkillSlot &slot = bar->hotKey[hotKey];
  if (!slot.skill)
    return SKILL_REFUSED;
  if (uint32_t recharge = CharCliSkillBarGetRecharge(agent, hotKey))
    return (int32_t)recharge;
  const ConstSkill *skill = ConstSkillGet(slot.skill);
  if (skill->type == SKILL_TYPE_NONE || skill->type == SKILL_TYPE_NOT_FROM_BAR)
    return SKILL_REFUSED;
  // The path goes on if either the type allows movement or the skill carries the flag; only when
  // both fail is it stopped.
  if (!ConstSkillTypeAllowsMovement(skill->type) && !(skill->flags & SKILL_FLAG_KEEPS_MOVING))
    CharCliCharacterStop(ch);
  // Copied out of the slot reference first, so the message carries the values read before the
  // pending entry was added.
  uint32_t skillId = slot.skill, copy = slot.copy;
  SkillPendingAdd(agent, skillId, copy);
  if (skill->type == SKILL_TYPE_SEPARATE_REQUEST)
    CharCliSendSkillUseType14(skillId, copy, target, flag);
  else
    CharCliSendSkillUse(skillId, copy, target, flag);
  return 0;
}

void CharCliActionInteract(uint32_t agent) {
  if (AliveStopped())
    CharCliSendActionInteract(agent);
}

void CharCliActionWorld2(uint32_t agent, bool flag) {
  if (AliveStopped())
    CharCliSendActionWorld2(agent, flag);
}

void CharCliActionWorld3(uint32_t agent, bool flag) {
  if (AliveStopped())
    CharCliSendActionWorld3(agent, flag);
}

void CharCliSendCommand72(uint32_t targetAgent) {
  if (AliveStopped())
    CharCliSendActionAgent(targetAgent);
}

void CharCliActionWorld5(uint32_t agent, uint32_t flag) {
  if (AliveStopped())
    CharCliSendActionWorld5(agent, flag);
}

void CharCliDialogSendValue(uint32_t agent, uint32_t value) {
  if (AliveStopped())
    CharCliSendDialogSendValue(agent, value);
}

// ---------------------------------------------------------------------------
// Mercenaries: heroes that wear the player's look

void CharCliMercenaryRelease(uint32_t hero) {
  HeroDisable(hero);
  HeroSetAppearance(hero, 0);
  // The kick is sent only in outposts and goes ahead of the message that clears the assignment.
  if (CharCliWorldGetHost()->mapKind() == CHAR_MAP_KIND_OUTPOST)
    CharCliSendHeroKickFromParty(hero);
  CharCliSendMercenarySet(hero, 0);
}

void CharCliMercenarySet(uint32_t hero, uint32_t chatter) {
  // The look comes from the context's summaryValue; CharCliMercenaryRelease puts 0 back.
  HeroSetAppearance(hero, CharCliGetContext()->summaryValue);
  if (CharCliWorldGetHost()->mapKind() == CHAR_MAP_KIND_OUTPOST)
    CharCliSendHeroKickFromParty(hero);
  // Shifted by one because 0 is what CharCliMercenaryRelease sends: chatter 0 goes out as 1,
  // chatter 2 as 3.
  CharCliSendMercenarySet(hero, chatter + 1);
}
