// Requests of the controlled character: each needs the character (most of
// them alive), and those that act on the world stop its own walking first
// so that the server's action is not undone by the client's path.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/const/constskill.h"

namespace {

CharCliCharacter *Controlled() {
  return CharCliGetContext()->playerControlledChar;
}

// The controlled character when it is there and alive.
CharCliCharacter *Alive() {
  CharCliCharacter *ch = Controlled();
  return ch && !ch->IsDead() ? ch : nullptr;
}

}  // namespace

bool CharCliInsideMap(float x, float y) {
  float rect[4];
  CharCliWorldGetHost()->mapRect(rect);
  return x >= rect[0] && y >= rect[1] && x < rect[2] && y < rect[3];
}

void CharCliActionCancel() {
  if (Alive())
    CharCliSendActionCancel();
}

void CharCliEffectCancel(uint32_t value) {
  if (Controlled())
    CharCliSendEffectCancel(value);
}

void CharCliDropBundle() {
  const CharCliCharacter *ch = Controlled();
  if (ch && ch->weaponType == CHAR_WEAPON_TYPE_BUNDLE && ch->equipment[0])
    CharCliSendDropBundle();
}

void CharCliTransactGuildService(uint32_t gold, uint32_t selection, uint32_t itemCount,
                                 const uint32_t *items) {
  if (Alive())
    CharCliSendTransactGuildService(gold, selection, itemCount, items);
}

void CharCliTransactGuildFaction(uint32_t value1, uint32_t value2, uint32_t value3) {
  if (Alive())
    CharCliSendTransactGuildFaction(value1, value2, value3);
}

void CharCliTransactGuildRegister(uint32_t value, const char16_t *name, const char16_t *tag) {
  if (Alive())
    CharCliSendTransactGuildRegister(value, name, tag);
}

void CharCliTransactGuildTabard(uint32_t value, const CharGuildTabard &tabard) {
  if (Alive())
    CharCliSendTransactGuildTabard(value, tabard);
}

void CharCliDialogSendChoice(uint32_t choice) {
  if (Alive())
    CharCliSendDialogSendChoice(choice);
}

void CharCliSkillPlaceSelect(uint32_t value) {
  if (Alive())
    CharCliSendSkillPlaceSelect(value);
}

void CharCliSendPreferences(uint32_t bytes, const uint8_t *data) {
  if (Controlled())
    CharCliSendPreferenceBytes(bytes, data);
}

int32_t CharCliSyncPosition() {
  CharCliContext *c = CharCliGetContext();
  CharCliCharacter *ch = Controlled();
  if (!ch)
    return 0;
  if (ch->IsDead())
    return CharCliDeadCode(ch->m_status);
  AgentPoint p;
  AgentGetPosition(&p, ch->m_agent);
  CharCliPosition &synced = c->syncedPosition;
  if (fabsf(p.x - synced.x) < 1 && fabsf(p.y - synced.y) < 1 && (uint32_t)p.plane == synced.plane)
    return 0;
  ASSERT_MSG(ch == c->playerControlledChar, "character == context->playerControlledChar");
  synced = {p.x, p.y, (uint32_t)p.plane, 0};
  AgentStopMove(ch->m_agent, 0);
  CharCliSendSyncPosition(p.x, p.y, (uint32_t)p.plane);
  return 0;
}

void CharCliMapPing(const CharCliPosition &point) {
  if (CharCliInsideMap(point.x, point.y) && Alive())
    CharCliSendMapPing(point.x, point.y, point.plane);
}

void CharCliTransactCancel(uint32_t type) {
  if (Alive())
    CharCliSendTransactCancel(type);
}

void CharCliTransactRequestQuote(uint32_t type, bool flag, const CharTransactSide &give,
                                 const CharTransactSide &recv) {
  if (Alive())
    CharCliSendTransactRequestQuote(type, flag, give, recv);
}

int32_t CharCliTransactExecute(uint32_t type, const CharTransactSide &give,
                               const CharTransactSide &recv) {
  const CharCliCharacter *ch = Controlled();
  if (!ch)
    return 0;
  if (ch->IsDead())
    return CharCliDeadCode(ch->m_status);
  // The given counts matter to the server only when the player's stock
  // changed since they were quoted (whole stacks need none). What the player
  // receives keeps its counts: a purchase of five is not a purchase of one.
  bool changed = false;
  for (uint32_t i = 0; give.itemCounts && i < give.itemCount && !changed; ++i)
    changed = CharCliWorldGetHost()->itemQuantity(give.items[i]) != give.itemCounts[i];
  CharTransactSide g = give;
  if (!changed)
    g.itemCounts = nullptr;
  CharCliSendTransactExecute(type, g, recv);
  return 0;
}

void CharCliSetAccountName(uint32_t kind, const char16_t *name) {
  if (Alive())
    CharCliSendSetAccountName(kind, name);
}

void CharCliDialogSendButton(uint32_t value) {
  if (Alive())
    CharCliSendDialogSendButton(value);
}

