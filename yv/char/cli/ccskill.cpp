/*
 * Keeps the agents' skill bars and the player's unlocked skills in the character client's context,
 * changed both by the player's calls and by server messages. CharCliSkillRecv checks a message's
 * length, and for some messages its ids, then passes the values to a handler that updates the
 * state and tells the UI through s_host. The player's edits are sent out and applied to the local
 * bar at once, without waiting for an answer. Bars are found by agent in a sorted array, a slot by
 * its skill and copy together. A slot has a true charge and a shown one, which may lag behind.
 */
#include "yv/char/cli/ccskill.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/model/model.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"
#include "yv/const/const.h"

namespace {

// Recharge ends are compared by signed difference with the clock, so an
// end may lie at most this far ahead.
constexpr uint32_t RECHARGE_MAX_MS = 0x7FFFFFFE;

void PreloadFile(uint32_t fileId) {
  char16_t path[64];
  FileIdToPath(fileId, path);
  ModelPreload(path);
}

// The map kind is the mission client's, through the character client's
// services.
const CharCliSkillHost DEFAULT_HOST = {
    CharCliBroadcast,
    ExeTimeGetMs,
    CharCliGetMapKind,
    AvRunAfterSequences,
    PreloadFile,
    [](uint32_t id) { return id < SKILLS ? ConstSkillGet(id) : nullptr; },
};

// Not null at any time: CharCliSkillSetHost puts the default back when given null, so calls go
// through it without a check.
const CharCliSkillHost *s_host = &DEFAULT_HOST;

void Broadcast(uint32_t message, const void *payload) {
  s_host->broadcast(message, payload);
}

// The notice lives on the stack, so its address is good only until the broadcast returns; a
// listener that needs the values later must copy them. The same holds for the other notice structs
// built here.
void NotifyAgent(uint32_t message, uint32_t agent) {
  const CharCliSkillAgentNotice notice = {agent};
  Broadcast(message, &notice);
}

void NotifyUse(uint32_t message, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t on) {
  const CharCliSkillUseNotice notice = {agent, skill, copy, on};
  Broadcast(message, &notice);
}

HotKeyState *Find(uint32_t agent) {
  TArray<HotKeyState *> &states = CharCliGetContext()->hotKeyStates;
  // The array is sorted by agent. The lower bound is the first bar whose agent is not below the
  // one asked for, so it must still be tested for the end of the array and for equality.
  const uint32_t index = CharCliLowerBoundByAgent(states, agent);
  return index < states.Count() && states[index]->agent == agent ? states[index] : nullptr;
}

// The bar a query of the player's API names.
HotKeyState *FindForApi(uint32_t agent, uint32_t hotKey) {
  // Agent 0 is accepted only with the SYNTH flag set. An agent without a bar is no error: the
  // result is null, and the callers answer with zero, false or no action.
  ASSERT_MSG(agent || (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH),
             "agent || (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH)");
  ASSERT_MSG(hotKey < CHAR_SKILL_HOTKEYS, "hotKey < arrsize(hotKeyState->hotKey)");
  return Find(agent);
}

// The slot that holds the skill's copy; CHAR_SKILL_HOTKEYS for none.
uint32_t FindSlot(const HotKeyState *hotKeyState, uint32_t skill, uint32_t copy) {
  for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
    // The skill id alone is not enough, since a bar may hold several copies of one skill. A zeroed
    // slot reads as skill 0, copy 0, so a search for that pair finds the first such slot.
    if (hotKeyState->hotKey[i].skill == skill && hotKeyState->hotKey[i].copy == copy)
      return i;
  }
  return CHAR_SKILL_HOTKEYS;
}

CharCliSkillSlot *FindSlotOf(uint32_t agent, uint32_t skill, uint32_t copy) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return nullptr;
  const uint32_t i = FindSlot(hotKeyState, skill, copy);
  return i < CHAR_SKILL_HOTKEYS ? &hotKeyState->hotKey[i] : nullptr;
}

uint32_t PendingKey(uint32_t skill, uint32_t copy) {
  // Packs the pair into one sort key, skill in the high half and copy in the low: skill 3, copy 2
  // gives 196610. Keys stay distinct as long as both values are below 65536.
  return skill * 65536 + copy;
}

bool PendingHas(HotKeyState *hotKeyState, const CharCliSkillSlot &slot) {
  return hotKeyState->pending.FindSorted(PendingKey(slot.skill, slot.copy), nullptr) != nullptr;
}

// Whether the player may edit the bar here; the map kind when not.
uint32_t EditRefused() {
  // A result of 0 means the edit may go ahead. The SYNTH flag allows it on any map kind; otherwise
  // only an outpost does, and the kind goes back to the caller as the reason for refusal.
  const uint32_t kind = s_host->mapKind();
  if (kind == CHAR_MAP_KIND_OUTPOST || (CharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
    return 0;
  return kind;
}

// 0 stands both for a skill that takes no adrenaline and for an id the host has no row for;
// SkillChargeGain skips either.
uint32_t Adrenaline(uint32_t skill) {
  const ConstSkill *row = s_host->skill(skill);
  return row ? row->adrenaline : 0;
}

void PreloadSkillEffects(uint32_t skill) {
  // Skill 0 marks an empty slot and is not looked up. An unknown id gives a null row and loads
  // nothing, which matters because slot ids from the server reach this without a range check.
  const ConstSkill *row = skill ? s_host->skill(skill) : nullptr;
  if (!row)
    return;
  for (uint32_t effect : row->effects) {
    if (effect >= SKILL_EFFECT_NONE)  // the effect table ends at "none"
      continue;
    const uint32_t fileId = ConstEffectGet(effect)->fileId;
    if (fileId)
      s_host->preloadModel(fileId);
  }
}

// 0 and NEVER mean ready and never; a real end takes the next value.
uint32_t RechargeEndAfter(uint32_t ms) {
  if (!ms)
    return 0;
  // The sum may wrap past 2^32, which the signed comparison in CharCliSkillBarGetRecharge allows
  // for. It may also land on one of the two reserved values; the loop tests both again after each
  // step, so leaving one cannot end on the other.
  uint32_t end = s_host->now() + (ms > RECHARGE_MAX_MS ? RECHARGE_MAX_MS : ms);
  while (end == 0 || end == CHAR_SKILL_RECHARGE_NEVER)
    ++end;
  return end;
}

// The charges of a slot going into recharge; the UI hears of it when it
// showed any.
void ClearCharges(CharCliSkillSlot *slot, uint32_t notifyAgent) {
  // Read before the clearing, because the notice depends on the old value. A charge that was
  // gained but not yet shown is dropped without a notice.
  const bool shown = slot->chargeShown != 0;
  slot->charge = 0;
  slot->chargeShown = 0;
  if (shown)
    NotifyAgent(UI_MSG_CHAR_SKILL_CHARGE, notifyAgent);
}

void NotifyRecharge(uint32_t agent, uint32_t skill, uint32_t copy, float value, float seconds) {
  const CharCliSkillRechargeNotice notice = {agent, skill, copy, value, seconds};
  Broadcast(UI_MSG_CHAR_SKILL_RECHARGE, &notice);
}

// Gains from the server are shown once the actions queued before them
// have played.
void ShowQueuedCharge() {
  CharCliContext *c = CharCliGetContext();
  // The client may have been reset since the gain.
  if (!c->skillAdrenalineUpdateArray.Count())
    return;
  // The callback takes no argument, so the agent reaches it through this array, oldest first. The
  // entry is removed before the bar is looked up, so an agent whose bar is gone still uses up its
  // entry and later callbacks stay in step.
  const uint32_t agent = c->skillAdrenalineUpdateArray[0];
  c->skillAdrenalineUpdateArray.DeleteOrdered(0);
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  // Copies the charge as it stands now, not as it was when the gain was queued. A reset or
  // recharge in between has already zeroed it, so an old gain cannot reappear.
  for (CharCliSkillSlot &slot : hotKeyState->hotKey)
    slot.chargeShown = slot.charge;
  NotifyAgent(UI_MSG_CHAR_SKILL_CHARGE, agent);
}

CharCliSkillCopies *CopyEntry(uint32_t skill, uint32_t *index) {
  // The table is sorted by skill. On a miss, index receives the place where the skill belongs,
  // which CopyEntrySet uses to insert without a second search.
  return CharCliGetContext()->skillCopyTable.FindSorted(skill, index);
}

void CopyEntrySet(uint32_t skill, uint32_t copies) {
  uint32_t index;
  if (CharCliSkillCopies *entry = CopyEntry(skill, &index))
    entry->copies = copies;
  else
    CharCliGetContext()->skillCopyTable.Insert({skill, copies}, index);
}

void CopyEntryRemove(uint32_t skill) {
  uint32_t index;
  if (CopyEntry(skill, &index))
    CharCliGetContext()->skillCopyTable.DeleteOrdered(index);
}

// An unlocked skill's copies: its entry, or 1 without one.
uint32_t CopiesOwned(uint32_t skill) {
  // The unlocked bit is not looked at: a locked skill without an entry also yields 1.
  // CharCliSkillGetCopies therefore tests the bit before it calls this.
  uint32_t index;
  const CharCliSkillCopies *entry = CopyEntry(skill, &index);
  return entry ? entry->copies : 1;
}

void ReplaceBits(CBitArray *bits, uint32_t count, const uint32_t *words) {
  bits->Clear();
  // The count is in 32-bit words while SetBytes takes bytes, so 4 words become 16 bytes.
  bits->SetBytes(words, count * (uint32_t)sizeof(uint32_t));
}

float FloatOf(uint32_t bits) {
  float value;
  // Message values travel as 32-bit words. Copying the bytes keeps the bit pattern, so 0x3F800000
  // becomes 1.0f, where a cast would convert the number instead.
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

const CharCliSkillHost *CharCliSkillSetHost(const CharCliSkillHost *host) {
  const CharCliSkillHost *previous = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

const CharCliSkillHost *CharCliSkillDefaultHost() {
  return &DEFAULT_HOST;
}

// ---------------------------------------------------------------------------
// The player's API

void CharCliSkillBarGetSlot(uint32_t agent, uint32_t hotKey, uint32_t *skill, uint32_t *copy) {
  const HotKeyState *hotKeyState = FindForApi(agent, hotKey);
  *skill = hotKeyState ? hotKeyState->hotKey[hotKey].skill : 0;
  *copy = hotKeyState ? hotKeyState->hotKey[hotKey].copy : 0;
}

uint32_t CharCliSkillBarGetAdrenaline(uint32_t agent, uint32_t hotKey) {
  const HotKeyState *hotKeyState = FindForApi(agent, hotKey);
  // Gives the shown charge, not the true one, so the UI does not run ahead of actions that are
  // still waiting to play.
  return hotKeyState ? hotKeyState->hotKey[hotKey].chargeShown : 0;
}

bool CharCliSkillBarIsSlotDisabled(uint32_t agent, uint32_t hotKey) {
  const HotKeyState *hotKeyState = FindForApi(agent, hotKey);
  // The shift is done before the mask: with disabledMask 0x5 and hotKey 2, 0x5 >> 2 & 1 is 1, so
  // the slot is disabled.
  return hotKeyState && (hotKeyState->disabledMask >> hotKey & 1);
}

bool CharCliSkillBarIsSlotPending(uint32_t agent, uint32_t hotKey) {
  HotKeyState *hotKeyState = FindForApi(agent, hotKey);
  return hotKeyState && PendingHas(hotKeyState, hotKeyState->hotKey[hotKey]);
}

bool CharCliSkillBarIsSlotActive(uint32_t agent, uint32_t hotKey) {
  const HotKeyState *hotKeyState = FindForApi(agent, hotKey);
  return hotKeyState && hotKeyState->activeSlot == hotKey;
}

uint32_t CharCliSkillBarGetRecharge(uint32_t agent, uint32_t hotKey) {
  const HotKeyState *hotKeyState = FindForApi(agent, hotKey);
  if (!hotKeyState)
    return 0;
  // The result is in milliseconds, with 0 for ready. If the clock reads 0xFFFFFF00 and the end is
  // 0x100, the subtraction wraps to 0x200 and 512 ms are left, although the end is the smaller
  // number.
  const uint32_t end = hotKeyState->hotKey[hotKey].rechargeEnd;
  if (!end)
    return 0;
  if (end == CHAR_SKILL_RECHARGE_NEVER)
    return CHAR_SKILL_RECHARGE_NEVER_MS;
  // The clock wraps soon after start; only the signed difference orders.
  const int32_t left = (int32_t)(end - s_host->now());
  // Past the end the slot waits for the server's word that it is ready.
  return left > 0 ? (uint32_t)left : 1;
}

uint32_t CharCliSkillBarSetSlot(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
  HotKeyState *hotKeyState = FindForApi(agent, hotKey);
  if (!hotKeyState)
    return 0;
  if (const uint32_t kind = EditRefused())
    return kind;
  CharCliSendSkillBarSetSlot(agent, hotKey, skill, copy);
  // The new skill starts with zeros in the fields ahead of skill and copy, so it takes over no
  // charge or recharge from the skill it replaces. The disabled bit belongs to the slot index and
  // has to be cleared separately.
  hotKeyState->hotKey[hotKey] = {0, 0, 0, skill, copy};
  hotKeyState->disabledMask &= ~(1u << hotKey);
  NotifyAgent(UI_MSG_CHAR_SKILL_BAR, agent);
  return 0;
}

uint32_t CharCliSkillBarLoad(uint32_t agent, uint32_t count, const uint32_t *skills) {
  // The load concerns the whole bar; hotKey 0 is passed only because the lookup checks a slot
  // number.
  HotKeyState *hotKeyState = FindForApi(agent, 0);
  if (!hotKeyState)
    return 0;
  if (const uint32_t kind = EditRefused())
    return kind;
  CharCliSendSkillBarLoad(agent, count, skills);
  for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
    CharCliSkillSlot &slot = hotKeyState->hotKey[i];
    slot = {};
    // Slots beyond the given skills stay empty, as the load replaces the whole bar.
    if (i >= count)
      continue;
    // The caller gives no copy numbers, so each slot counts the equal skills before it: skills 5,
    // 7, 5 get copies 0, 0, 1.
    slot.skill = skills[i];
    for (uint32_t j = 0; j < i; ++j)
      slot.copy += skills[j] == skills[i];
  }
  hotKeyState->disabledMask = 0;
  NotifyAgent(UI_MSG_CHAR_SKILL_BAR, agent);
  return 0;
}

void CharCliSkillBarSwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2) {
  // Called for its check of hotKey1 alone; the bar comes from the next call, which checks hotKey2.
  FindForApi(agent, hotKey1);
  HotKeyState *hotKeyState = FindForApi(agent, hotKey2);
  if (!hotKeyState)
    return;
  CharCliSkillSlot &slot1 = hotKeyState->hotKey[hotKey1];
  CharCliSkillSlot &slot2 = hotKeyState->hotKey[hotKey2];
  // The server is addressed by skill and copy, so the message must be built before the slots
  // change places. Two filled slots are swapped, a single filled one is moved to the other's
  // index, and two empty ones send nothing.
  if (slot1.skill && slot2.skill)
    CharCliSendSkillBarSwap(agent, slot1.skill, slot1.copy, slot2.skill, slot2.copy);
  else if (slot1.skill)
    CharCliSendSkillBarMove(agent, slot1.skill, slot1.copy, hotKey2);
  else if (slot2.skill)
    CharCliSendSkillBarMove(agent, slot2.skill, slot2.copy, hotKey1);
  const CharCliSkillSlot held = slot1;
  slot1 = slot2;
  slot2 = held;
  const uint32_t mask = hotKeyState->disabledMask;
  // The disabled bits travel with the skills. With mask 0x1 and slots 0 and 3, bit1 is 1 and bit2
  // is 0; both positions are cleared, then bit1 is put at slot 3, giving 0x8.
  const uint32_t bit1 = mask >> hotKey1 & 1, bit2 = mask >> hotKey2 & 1;
  hotKeyState->disabledMask = (mask & ~(1u << hotKey1) & ~(1u << hotKey2)) | bit1 << hotKey2 |
                              bit2 << hotKey1;
  NotifyAgent(UI_MSG_CHAR_SKILL_BAR, agent);
}

uint32_t CharCliHeroUseSkill(uint32_t heroAgent, uint32_t hotKey, uint32_t target) {
  const HotKeyState *hotKeyState = FindForApi(heroAgent, hotKey);
  if (!hotKeyState)
    return 0;
  // Orders go out only on an explorable map; elsewhere the map kind is returned as the reason. 0
  // comes back for a sent order but also for an agent without a bar, so it does not prove that
  // anything was sent.
  const uint32_t kind = s_host->mapKind();
  if (kind != CHAR_MAP_KIND_EXPLORABLE)
    return kind;
  const CharCliSkillSlot &slot = hotKeyState->hotKey[hotKey];
  CharCliSendHeroUseSkill(heroAgent, slot.skill, slot.copy, target);
  return 0;
}

uint32_t CharCliHeroCancelSkill(uint32_t heroAgent, uint32_t hotKey) {
  const HotKeyState *hotKeyState = FindForApi(heroAgent, hotKey);
  if (!hotKeyState)
    return 0;
  const uint32_t kind = s_host->mapKind();
  if (kind != CHAR_MAP_KIND_EXPLORABLE)
    return kind;
  const CharCliSkillSlot &slot = hotKeyState->hotKey[hotKey];
  CharCliSendHeroCancelSkill(heroAgent, slot.skill, slot.copy);
  return 0;
}

bool CharCliSkillEnumUnlocked(uint32_t *cursor, uint32_t *skill, uint32_t *copies) {
  ASSERT_MSG(skill, "*skill");
  ASSERT_MSG(copies, "*copies");
  const CBitArray &unlocked = CharCliGetContext()->skillUnlockedBits;
  // The search starts at the cursor's word with the bits below the cursor masked off: cursor 37
  // means word 1 and mask ~0u << 5. At the end the cursor is left alone, so a further call finds
  // nothing again unless a new bit was set.
  const int32_t next = unlocked.FindNextSet(*cursor / 32, ~0u << (*cursor % 32));
  if (next < 0) {
    *skill = 0;
    *copies = 0;
    return false;
  }
  *skill = (uint32_t)next;
  *copies = CopiesOwned(*skill);
  *cursor = *skill + 1;
  return true;
}

uint32_t CharCliSkillGetCopies(uint32_t skill) {
  if (!CharCliGetContext()->skillUnlockedBits.BitTest(skill))
    return 0;
  return CopiesOwned(skill);
}

// ---------------------------------------------------------------------------
// From the server

void SkillBarServerLoad(uint32_t agent, uint32_t count, const uint32_t *skills,
                        const uint32_t *copies, bool create) {
  TArray<HotKeyState *> &states = CharCliGetContext()->hotKeyStates;
  // The index serves twice: it finds an existing bar, and for a new one it is the place that keeps
  // the array sorted by agent, which Find depends on.
  const uint32_t index = CharCliLowerBoundByAgent(states, agent);
  HotKeyState *hotKeyState =
      index < states.Count() && states[index]->agent == agent ? states[index] : nullptr;
  if (!hotKeyState && !create)
    return;
  // An update keeps the charge and recharge of the slots that stay.
  const bool update = !create;
  // Remains zeroed unless an existing bar is being updated. With create set, a bar that already
  // exists is reused but starts again without charge or recharge.
  CharCliSkillSlot old[CHAR_SKILL_HOTKEYS] = {};
  if (!hotKeyState) {
    hotKeyState = new HotKeyState;
    hotKeyState->agent = agent;
    states.Insert(hotKeyState, index);
  } else if (update) {
    memcpy(old, hotKeyState->hotKey, sizeof old);
  }
  hotKeyState->activeSlot = CHAR_SKILL_SLOT_NONE;
  hotKeyState->disabledMask = 0;
  memset(hotKeyState->hotKey, 0, sizeof hotKeyState->hotKey);
  const bool explorable = s_host->mapKind() == CHAR_MAP_KIND_EXPLORABLE;
  // Bounded by the bar as well as by the count, since the count comes from the server. Slots past
  // the count keep the zeros set above.
  for (uint32_t i = 0; i < count && i < CHAR_SKILL_HOTKEYS; ++i) {
    CharCliSkillSlot &slot = hotKeyState->hotKey[i];
    slot.skill = skills[i];
    slot.copy = copies[i];
    if (update) {
      // Matching is by skill and copy, not by position, so a skill that moved from slot 1 to slot
      // 4 takes its charge and recharge end along.
      for (const CharCliSkillSlot &was : old) {
        if (was.skill == slot.skill && was.copy == slot.copy) {
          slot = was;
          break;
        }
      }
    }
    if (explorable)
      PreloadSkillEffects(slot.skill);
  }
  NotifyAgent(UI_MSG_CHAR_SKILL_BAR, agent);
}

void SkillBarServerSetSlot(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  // The slot number comes from a message here, so a bad one is logged and dropped, where the
  // player's API asserts instead.
  if (hotKey >= CHAR_SKILL_HOTKEYS) {
    LogMsgA(2, "SkillBarSetSlot (agent %u, hotKey %u): no such slot, ignored", agent, hotKey);
    return;
  }
  hotKeyState->hotKey[hotKey] = {0, 0, 0, skill, copy};
  if (s_host->mapKind() == CHAR_MAP_KIND_EXPLORABLE)
    PreloadSkillEffects(skill);
  NotifyAgent(UI_MSG_CHAR_SKILL_BAR, agent);
}

void SkillBarRemove(uint32_t agent) {
  TArray<HotKeyState *> &states = CharCliGetContext()->hotKeyStates;
  const uint32_t index = CharCliLowerBoundByAgent(states, agent);
  if (index >= states.Count() || states[index]->agent != agent)
    return;
  // The array holds plain pointers and this code owns the bars, so the bar is freed before its
  // entry goes. Pointers obtained earlier from Find are dead after this.
  delete states[index];
  states.DeleteOrdered(index);
}

void SkillBarSetDisabledBit(uint32_t agent, uint32_t hotKey, bool on) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  if (hotKey >= CHAR_SKILL_HOTKEYS) {
    LogMsgA(2, "SkillBarSetDisabledBit (agent %u, hotKey %u): no such slot, ignored", agent, hotKey);
    return;
  }
  if (on)
    hotKeyState->disabledMask |= 1u << hotKey;
  else
    hotKeyState->disabledMask &= ~(1u << hotKey);
  const CharCliSkillDisabledNotice notice = {agent, hotKey, on ? 1u : 0u};
  Broadcast(UI_MSG_CHAR_SKILL_DISABLED, &notice);
}

void SkillBarSetDisabledMask(uint32_t agent, uint32_t mask) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  // Only slots whose bit differs are reported. Going from 0x3 to 0x6 gives changed 0x5: slot 0 is
  // reported as off and slot 2 as on, while slot 1 stays quiet.
  const uint32_t changed = hotKeyState->disabledMask ^ mask;
  hotKeyState->disabledMask = mask;
  for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot) {
    if (!(changed >> slot & 1))
      continue;
    const CharCliSkillDisabledNotice notice = {agent, slot, mask >> slot & 1};
    Broadcast(UI_MSG_CHAR_SKILL_DISABLED, &notice);
  }
}

void SkillSetActive(uint32_t agent, uint32_t skill, uint32_t copy) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  const uint32_t hotKeyIndex = FindSlot(hotKeyState, skill, copy);
  // A skill that is not on the bar leaves the present active slot as it is, and naming the active
  // one again sends no second notice.
  if (hotKeyIndex >= CHAR_SKILL_HOTKEYS || hotKeyIndex == hotKeyState->activeSlot)
    return;
  const uint32_t previous = hotKeyState->activeSlot;
  hotKeyState->activeSlot = hotKeyIndex;
  // Before the new skill is reported as on, the one it displaces is reported as off, so listeners
  // need not track the change themselves. Without a previous active slot there is nothing to
  // switch off.
  if (previous < CHAR_SKILL_HOTKEYS) {
    const CharCliSkillSlot &was = hotKeyState->hotKey[previous];
    NotifyUse(UI_MSG_CHAR_SKILL_ACTIVE, agent, was.skill, was.copy, 0);
  }
  NotifyUse(UI_MSG_CHAR_SKILL_ACTIVE, agent, skill, copy, 1);
}

void SkillClearActive(uint32_t agent) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState || hotKeyState->activeSlot >= CHAR_SKILL_HOTKEYS)
    return;
  const CharCliSkillSlot &was = hotKeyState->hotKey[hotKeyState->activeSlot];
  hotKeyState->activeSlot = CHAR_SKILL_SLOT_NONE;
  NotifyUse(UI_MSG_CHAR_SKILL_ACTIVE, agent, was.skill, was.copy, 0);
}

void SkillChargeGain(uint32_t agent, uint32_t amount) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  bool changed = false;
  for (CharCliSkillSlot &slot : hotKeyState->hotKey) {
    // A slot in recharge gathers nothing until the server reports it ready, and an empty slot has
    // nothing to charge.
    if (slot.rechargeEnd || !slot.skill)
      continue;
    const uint32_t required = Adrenaline(slot.skill);
    if (!required)
      continue;
    // Summed in 64 bits so that a huge amount cannot wrap, then capped at what the skill requires:
    // charge 90 plus 25 with 100 required gives 100. A full slot does not count as changed.
    const uint64_t gained = (uint64_t)slot.charge + amount;
    const uint32_t charge = gained < required ? (uint32_t)gained : required;
    changed |= charge != slot.charge;
    slot.charge = charge;
  }
  if (!changed)
    return;
  const CharCliSkillChargeGainNotice notice = {agent, 25.0f};
  Broadcast(UI_MSG_CHAR_SKILL_CHARGE_GAIN, &notice);
  // chargeShown is still the old value here. The agent must be queued before the callback is
  // handed over, because ShowQueuedCharge reads it from this array.
  CharCliGetContext()->skillAdrenalineUpdateArray.Add(agent);
  s_host->runAfterSequences(ShowQueuedCharge);
}

void SkillChargeReset(uint32_t agent) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  for (CharCliSkillSlot &slot : hotKeyState->hotKey)
    slot.charge = slot.chargeShown = 0;
  NotifyAgent(UI_MSG_CHAR_SKILL_CHARGE, agent);
}

void SkillChargeSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
  if (!skill) {
    LogMsgA(2, "SkillChargeSet (agent %u): no skill, ignored", agent);
    return;
  }
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  // Sets both values at once, so the UI shows the new charge without waiting for queued actions.
  // The value is taken as sent, with no cap at the skill's requirement.
  if (CharCliSkillSlot *slot = FindSlotOf(agent, skill, copy))
    slot->charge = slot->chargeShown = value;
  NotifyAgent(UI_MSG_CHAR_SKILL_CHARGE, agent);
}

void SkillChargeSpent(uint32_t agent, uint32_t skill, uint32_t copy) {
  if (!skill) {
    LogMsgA(2, "SkillChargeSpent (agent %u): no skill, ignored", agent);
    return;
  }
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  // When the skill is not on the bar, FindSlot returns CHAR_SKILL_HOTKEYS, which matches no index,
  // so the filled slots all lose the fixed share and none is emptied outright.
  const uint32_t spent = FindSlot(hotKeyState, skill, copy);
  for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
    CharCliSkillSlot &slot = hotKeyState->hotKey[i];
    if (i == spent) {
      slot.charge = slot.chargeShown = 0;
    } else if (slot.skill) {
      // Unsigned values, so the comparison stops the charge at 0 where a plain subtraction would
      // wrap. The shown value is lowered on its own because it may lag behind the true one.
      slot.charge = slot.charge > CHAR_SKILL_CHARGE_SPENT_TAKE ? slot.charge - CHAR_SKILL_CHARGE_SPENT_TAKE : 0;
      slot.chargeShown = slot.chargeShown > CHAR_SKILL_CHARGE_SPENT_TAKE
                             ? slot.chargeShown - CHAR_SKILL_CHARGE_SPENT_TAKE
                             : 0;
    }
  }
  NotifyAgent(UI_MSG_CHAR_SKILL_CHARGE, agent);
}

void SkillRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
  CharCliSkillSlot *slot = FindSlotOf(agent, skill, copy);
  if (!slot)
    return;
  ClearCharges(slot, CharCliAgentGetControlled());
  // Multiplied in 64 bits: 5,000,000 seconds are 5,000,000,000 ms, too many for 32 bits, and are
  // cut to RECHARGE_MAX_MS instead of wrapping to a short time.
  const uint64_t ms = (uint64_t)seconds * 1000;
  slot->rechargeEnd = RechargeEndAfter(ms > RECHARGE_MAX_MS ? RECHARGE_MAX_MS : (uint32_t)ms);
  NotifyRecharge(agent, skill, copy, (float)seconds, (float)seconds);
}

void SkillRechargeReady(uint32_t agent, uint32_t skill, uint32_t copy) {
  // Elapsed time alone does not make a slot ready: until the end is set to 0,
  // CharCliSkillBarGetRecharge goes on returning 1 and SkillChargeGain keeps skipping the slot.
  if (CharCliSkillSlot *slot = FindSlotOf(agent, skill, copy))
    slot->rechargeEnd = 0;
}

void SkillRechargeNever(uint32_t agent, uint32_t skill, uint32_t copy) {
  CharCliSkillSlot *slot = FindSlotOf(agent, skill, copy);
  if (!slot)
    return;
  ClearCharges(slot, agent);
  slot->rechargeEnd = CHAR_SKILL_RECHARGE_NEVER;
  NotifyRecharge(agent, skill, copy, INFINITY, INFINITY);
}

void SkillRechargeFloat(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value,
                        float seconds) {
  CharCliSkillSlot *slot = FindSlotOf(agent, skill, copy);
  if (!slot)
    return;
  // Negative and unreadable times count as none, overlong ones as the
  // longest an end can lie ahead.
  const double ms = (double)seconds * 1000.0;
  uint32_t whole = 0;
  // A NaN fails both comparisons and leaves whole at 0. Testing the upper limit first also keeps
  // infinity and huge values away from lround. A time under half a millisecond rounds to 0, which
  // makes the slot ready at once.
  if (ms >= RECHARGE_MAX_MS)
    whole = RECHARGE_MAX_MS;
  else if (ms > 0.0)
    whole = (uint32_t)std::lround(ms);
  slot->rechargeEnd = RechargeEndAfter(whole);
  NotifyRecharge(agent, skill, copy, (float)value, seconds);
}

void SkillPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  uint32_t index;
  // The same skill and copy can be pending several times over. Later adds only raise the count,
  // and the UI is told just once, when the entry is created.
  if (CharCliSkillPending *pending = hotKeyState->pending.FindSorted(PendingKey(skill, copy), &index)) {
    ++pending->refCount;
    return;
  }
  hotKeyState->pending.Insert({PendingKey(skill, copy), 1}, index);
  NotifyUse(UI_MSG_CHAR_SKILL_PENDING, agent, skill, copy, 1);
}

void SkillPendingRelease(uint32_t agent, uint32_t skill, uint32_t copy) {
  HotKeyState *hotKeyState = Find(agent);
  if (!hotKeyState)
    return;
  uint32_t index;
  CharCliSkillPending *pending = hotKeyState->pending.FindSorted(PendingKey(skill, copy), &index);
  if (!pending) {
    LogMsgA(2, "Pending skill %u copy %d not found", skill, (int32_t)copy);
    return;
  }
  // The entry stays until its last use is released: after two adds, the first release leaves the
  // count at 1 without a notice, and the second removes the entry and reports it as off.
  if (--pending->refCount)
    return;
  hotKeyState->pending.DeleteOrdered(index);
  NotifyUse(UI_MSG_CHAR_SKILL_PENDING, agent, skill, copy, 0);
}

void SkillInventorySetBits(uint32_t count, const uint32_t *words) {
  ReplaceBits(&CharCliGetContext()->skillInventoryBits, count, words);
}

void SkillUnlockedSetBits(uint32_t count, const uint32_t *words) {
  ReplaceBits(&CharCliGetContext()->skillUnlockedBits, count, words);
  Broadcast(UI_MSG_CHAR_SKILL_UNLOCKED, nullptr);
}

void SkillSetCopies(uint32_t skill, uint32_t copies) {
  if (!copies) {
    LogMsgA(2, "SkillSetCopies (skill %u): no copies, ignored", skill);
    return;
  }
  CharCliGetContext()->skillUnlockedBits.BitSet(skill);
  CopyEntrySet(skill, copies);
  // Copies are numbered from 0, so the notice carries the highest copy number: 3 copies give 2.
  const CharCliSkillCopiesNotice notice = {skill, (int32_t)copies - 1, -1};
  Broadcast(UI_MSG_CHAR_SKILL_COPIES, &notice);
}

void SkillUpdateCopies(uint32_t skill, uint32_t copies) {
  CBitArray &unlocked = CharCliGetContext()->skillUnlockedBits;
  if (copies)
    unlocked.BitSet(skill);
  else
    unlocked.BitClear(skill);
  // No entry already means one copy, so only larger counts need storing. For a count of 0 the
  // entry goes as well, and the cleared unlocked bit is what tells this case from a single copy.
  if (copies > 1)
    CopyEntrySet(skill, copies);
  else
    CopyEntryRemove(skill);
}

void SkillLock(uint32_t skill) {
  CharCliGetContext()->skillUnlockedBits.BitClear(skill);
  // Read before the entry is removed, as afterwards the answer would be 1 whatever was owned. With
  // 3 copies the loop reports copies 2, 1 and 0, in that order.
  const uint32_t owned = CopiesOwned(skill);
  CopyEntryRemove(skill);
  for (uint32_t copy = owned; copy-- > 0;) {
    const CharCliSkillLockedNotice notice = {skill, copy};
    Broadcast(UI_MSG_CHAR_SKILL_LOCKED, &notice);
  }
}

void SkillReplace(uint32_t targetSkill, uint32_t sourceSkill, int32_t sourceSkillCopy) {
  // The server's word is checked whole before anything changes.
  uint32_t index;
  // The tests form one chain, so the first that fails names the reason in the log. The sign test
  // must come before the cast to unsigned in the last one, and a target that already has a copy
  // entry is refused.
  const char *fault = nullptr;
  if (targetSkill == sourceSkill)
    fault = "targetSkill != sourceSkill";
  else if (sourceSkillCopy < 0)
    fault = "sourceSkillCopy >= 0";
  else if (CopyEntry(targetSkill, &index))
    fault = "!m_inventoryCountSortArray.Find(targetSkill)";
  else if ((uint32_t)sourceSkillCopy >= CopiesOwned(sourceSkill))
    fault = "(unsigned)sourceSkillCopy < copies";
  if (fault) {
    LogMsgA(2, "SkillReplace (target %u, source %u, copy %d): %s, ignored", targetSkill,
            sourceSkill, sourceSkillCopy, fault);
    return;
  }
  CharCliContext *c = CharCliGetContext();
  c->skillUnlockedBits.BitSet(targetSkill);
  const CharCliSkillCopiesNotice unlocked = {targetSkill, 0, -1};
  Broadcast(UI_MSG_CHAR_SKILL_COPIES, &unlocked);

  CharCliSkillCopies *entry = CopyEntry(sourceSkill, &index);
  // With several copies only the count drops and the skill stays unlocked. Otherwise this was the
  // last copy, so the entry and the unlocked bit both go.
  if (entry && entry->copies >= 2) {
    --entry->copies;
  } else {
    CopyEntryRemove(sourceSkill);
    c->skillUnlockedBits.BitClear(sourceSkill);
  }
  const CharCliSkillLockedNotice locked = {sourceSkill, (uint32_t)sourceSkillCopy};
  Broadcast(UI_MSG_CHAR_SKILL_LOCKED, &locked);

  const uint32_t agent = CharCliAgentGetControlled();
  if (HotKeyState *hotKeyState = Find(agent)) {
    for (CharCliSkillSlot &slot : hotKeyState->hotKey) {
      // Taking one copy away renumbers those above it, and the bar must follow or its slots would
      // name copies that no longer exist. If copy 1 of 3 is replaced, its slot becomes the
      // target's copy 0 and a slot with copy 2 now holds copy 1.
      if (slot.skill != sourceSkill)
        continue;
      if (slot.copy == (uint32_t)sourceSkillCopy)
        slot = {0, 0, 0, targetSkill, 0};
      else if (slot.copy > (uint32_t)sourceSkillCopy)
        --slot.copy;
    }
  }
  PreloadSkillEffects(targetSkill);
  NotifyAgent(UI_MSG_CHAR_SKILL_BAR, agent);
  // The skill id itself is passed in place of the payload pointer, so a listener must convert it
  // back to an integer and not read through it.
  Broadcast(UI_MSG_CHAR_SKILL_REPLACED, (const void *)(uintptr_t)targetSkill);
}

bool CharCliSkillRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  // Counts from the server are summed in 64 bits: a count near 2^32 must
  // not wrap into a small one.
  auto has = [call](uint64_t count) {
    if (call->valueCount >= count)
      return true;
    LogMsgA(2, "CharCliSkillRecv(message %u): %u values, ignored", call->messageId, call->valueCount);
    return false;
  };
  // Skill ids and copy counts size the bit arrays and the notices.
  auto skillValid = [call](uint32_t skill, uint32_t copies) {
    // Message 219 and the single-slot message 218 do not come through this check, so a bar can
    // hold ids outside the table. Messages that carry no copy count pass 0, which leaves only the
    // id to be tested.
    if (skill < SKILLS && copies <= CHAR_MAX_SKILL_COPIES)
      return true;
    LogMsgA(2, "%s (skill %u, copies %u): out of range, ignored", call->receiver, skill, copies);
    return false;
  };
  switch (call->messageId) {
    case 100:
      if (has(3))
        SkillBarSetDisabledBit(v[0], v[1], v[2] != 0);
      return true;
    case 101:
      if (has(2))
        SkillBarSetDisabledMask(v[0], v[1]);
      return true;
    case 104:
      if (has(3))
        SkillSetActive(v[0], v[1], v[2]);
      return true;
    case 105:
      if (has(1))
        SkillClearActive(v[0]);
      return true;
    case 208:
      if (has(2))
        SkillChargeGain(v[0], v[1]);
      return true;
    case 209:
      if (has(1))
        SkillChargeReset(v[0]);
      return true;
    case 210:
      if (has(4))
        SkillChargeSet(v[0], v[1], v[2], v[3]);
      return true;
    case 211:
      if (has(3))
        SkillChargeSpent(v[0], v[1], v[2]);
      return true;
    case 212:
    case 220:
      // The first has makes v[0] readable, the second makes sure that the words it announces were
      // really sent.
      if (has(1) && has(1 + (uint64_t)v[0])) {
        if (call->messageId == 212)
          SkillInventorySetBits(v[0], v + 1);
        else
          SkillUnlockedSetBits(v[0], v + 1);
      }
      return true;
    case 215:
      if (has(3) && skillValid(v[0], 0) && skillValid(v[1], 0))
        SkillReplace(v[0], v[1], (int32_t)v[2]);
      return true;
    case 218:
      if (has(4))
        SkillBarServerSetSlot(v[0], v[1], v[2], v[3]);
      return true;
    case 219: {
      // agent, the skills' count and words, the copies' count and words,
      // create.
      if (!has(2) || !has(3 + (uint64_t)v[1]))
        return true;
      // Each length is read only once the values up to it are known to be there. For agent, 2, s0,
      // s1, 2, c0, c1, create, the copy count is v[4], the copies start at v[5], create is v[7],
      // and 4 + 2 + 2 = 8 values are needed.
      const uint32_t skillCount = v[1];
      const uint32_t copyCount = v[2 + skillCount];
      if (!has(4 + (uint64_t)skillCount + copyCount))
        return true;
      // The two lists may differ in length; the shorter one decides, so neither is read past its
      // end.
      const uint32_t count = skillCount < copyCount ? skillCount : copyCount;
      SkillBarServerLoad(v[0], count, v + 2, v + 3 + skillCount, v[3 + skillCount + copyCount] != 0);
      return true;
    }
    case 221:
      if (has(2) && skillValid(v[0], v[1]))
        SkillSetCopies(v[0], v[1]);
      return true;
    case 222:
      if (has(2) && skillValid(v[0], v[1]))
        SkillUpdateCopies(v[0], v[1]);
      return true;
    case 223:
      if (has(1) && skillValid(v[0], 0))
        SkillLock(v[0]);
      return true;
    case 227:
    case 228:
      if (has(3))
        SkillPendingRelease(v[0], v[1], v[2]);
      return true;
    case 229:
      // The player's own uses were added as they went out.
      if (has(3) && v[0] != CharCliAgentGetControlled())
        SkillPendingAdd(v[0], v[1], v[2]);
      return true;
    case 230:
      if (has(4))
        SkillRecharge(v[0], v[1], v[2], v[3]);
      return true;
    case 231:
      if (has(3))
        SkillRechargeReady(v[0], v[1], v[2]);
      return true;
    case 232:
      if (has(3))
        SkillRechargeNever(v[0], v[1], v[2]);
      return true;
    case 233:
      if (has(5))
        SkillRechargeFloat(v[0], v[1], v[2], v[3], FloatOf(v[4]));
      return true;
    case 249:
      if (has(1))
        SkillBarRemove(v[0]);
      // Unlike the other cases, this one returns false after doing its work, so the caller sees
      // the message as not taken. The bar is already gone by then.
      return false;
  }
  return false;
}

void CharCliSkillStatesClear(TArray<HotKeyState *> *states) {
  // Clearing the array does not free what its pointers refer to, so the bars are deleted first.
  for (uint32_t i = 0; i < states->Count(); ++i)
    delete (*states)[i];
  states->Clear();
}
