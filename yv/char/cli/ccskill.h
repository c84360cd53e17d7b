// Skill bars, recharge, adrenaline and the player's unlocked skills. Per
// agent the client keeps what each of the eight slots holds, its recharge
// end, its adrenaline charge, the disabled slots, the active slot and the
// uses still pending on the server. The server drives all timing; the
// client stores end times and charges, except that the player's own edits
// change the bar at once and go to the server. UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "yv/const/constskill.h"

enum : uint32_t {
  CHAR_SKILL_SLOT_NONE = CHAR_SKILL_HOTKEYS,  // activeSlot when no slot is in use
  CHAR_SKILL_RECHARGE_NEVER = 0xFFFFFFFF,
  CHAR_SKILL_RECHARGE_NEVER_MS = 2147483647,  // what the query reports for it
  CHAR_SKILL_CHARGE_SPENT_TAKE = 25,
  // More copies of one skill than anyone owns; locking a skill announces
  // each copy.
  CHAR_MAX_SKILL_COPIES = 1024,
  SKILL_EFFECT_NONE = 2077,
};

// Map kinds, as the mission client reports them.
enum : uint32_t {
  CHAR_MAP_KIND_OUTPOST = 0,
  CHAR_MAP_KIND_EXPLORABLE = 1,
  CHAR_MAP_KIND_NONE = 2,
};

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_SKILL_COPIES = 0x10000051,     // CharCliSkillCopiesNotice
  UI_MSG_CHAR_SKILL_REPLACED = 0x10000054,   // the target skill as the message argument
  UI_MSG_CHAR_SKILL_CHARGE_GAIN = 0x10000058,  // CharCliSkillChargeGainNotice
  UI_MSG_CHAR_SKILL_CHARGE = 0x10000059,     // CharCliSkillAgentNotice
  UI_MSG_CHAR_SKILL_DISABLED = 0x1000005a,   // CharCliSkillDisabledNotice
  UI_MSG_CHAR_SKILL_PENDING = 0x1000005b,    // CharCliSkillUseNotice, 1 added, 0 removed
  UI_MSG_CHAR_SKILL_ACTIVE = 0x1000005c,     // CharCliSkillUseNotice, 1 on, 0 off
  UI_MSG_CHAR_SKILL_RECHARGE = 0x1000005d,   // CharCliSkillRechargeNotice
  UI_MSG_CHAR_SKILL_BAR = 0x1000005e,        // CharCliSkillAgentNotice
  UI_MSG_CHAR_SKILL_UNLOCKED = 0x1000005f,   // no payload
  UI_MSG_CHAR_SKILL_LOCKED = 0x10000060,     // CharCliSkillLockedNotice
};

struct CharCliSkillSlot {
  uint32_t charge;       // adrenaline gained
  uint32_t chargeShown;  // the charge the UI shows
  uint32_t rechargeEnd;  // process clock (ms) when ready; 0 ready, NEVER never
  uint32_t skill;        // 0 for empty
  uint32_t copy;         // which copy of the skill, 0-based
};

// A skill use sent and not yet released by the server.
struct CharCliSkillPending {
  uint32_t key;  // skill * 65536 + copy
  uint32_t refCount;
};

struct HotKeyState {
  uint32_t agent;
  CharCliSkillSlot hotKey[CHAR_SKILL_HOTKEYS];
  uint32_t disabledMask;  // bit i: slot i is disabled
  TArray<CharCliSkillPending> pending{32};  // sorted by key
  uint32_t activeSlot;                      // CHAR_SKILL_SLOT_NONE for none
};

struct CharCliSkillAgentNotice {
  uint32_t agent;
};
struct CharCliSkillChargeGainNotice {
  uint32_t agent;
  float amount;
};
struct CharCliSkillDisabledNotice {
  uint32_t agent;
  uint32_t hotKey;
  uint32_t on;
};
struct CharCliSkillUseNotice {
  uint32_t agent;
  uint32_t skill;
  uint32_t copy;
  uint32_t on;
};
struct CharCliSkillRechargeNotice {
  uint32_t agent;
  uint32_t skill;
  uint32_t copy;
  float value;
  float seconds;
};
struct CharCliSkillCopiesNotice {
  uint32_t skill;
  int32_t lastCopy;  // copies - 1
  int32_t minusOne;
};
struct CharCliSkillLockedNotice {
  uint32_t skill;
  uint32_t copy;
};

// ---------------------------------------------------------------------------
// Services of the character client

struct CharCliSkillHost {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  uint32_t (*now)();  // the process millisecond clock
  uint32_t (*mapKind)();  // CHAR_MAP_KIND_*
  // Runs the callback once the agent view's queued action sequences have
  // played.
  void (*runAfterSequences)(void (*callback)());
  void (*preloadModel)(uint32_t fileId);
  // The skill table's row; null for an id past the table.
  const ConstSkill *(*skill)(uint32_t id);
};
// Kept by pointer; null restores the character client's own (the process
// clock, the agent view's queue, the model preloader, the skill table; no
// UI, no map). Returns the previous one.
const CharCliSkillHost *CharCliSkillSetHost(const CharCliSkillHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliSkillHost *CharCliSkillDefaultHost();

// ---------------------------------------------------------------------------
// The player's API. Agent 0 is allowed only with CHAR_CLIENT_FLAG_SYNTH and
// slots must be below CHAR_SKILL_HOTKEYS (both asserted). An agent without
// a bar gives 0 or none.

void CharCliSkillBarGetSlot(uint32_t agent, uint32_t hotKey, uint32_t *skill, uint32_t *copy);
uint32_t CharCliSkillBarGetAdrenaline(uint32_t agent, uint32_t hotKey);
bool CharCliSkillBarIsSlotDisabled(uint32_t agent, uint32_t hotKey);
bool CharCliSkillBarIsSlotPending(uint32_t agent, uint32_t hotKey);
bool CharCliSkillBarIsSlotActive(uint32_t agent, uint32_t hotKey);
// Remaining recharge in ms: 0 ready, CHAR_SKILL_RECHARGE_NEVER_MS never,
// and 1 once the end has passed until the server says the slot is ready.
uint32_t CharCliSkillBarGetRecharge(uint32_t agent, uint32_t hotKey);
// The player's edits, sent as messages 91 and 92. Outside an outpost they
// return the map kind and change nothing (unless the client is synthetic);
// 0 otherwise.
uint32_t CharCliSkillBarSetSlot(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
uint32_t CharCliSkillBarLoad(uint32_t agent, uint32_t count, const uint32_t *skills);
// Message 93, or 94 when one of the slots is empty.
void CharCliSkillBarSwap(uint32_t agent, uint32_t hotKey1, uint32_t hotKey2);
// In an explorable map send message 27 (28) and return 0; elsewhere return
// the map kind. 0 without a bar.
uint32_t CharCliHeroUseSkill(uint32_t heroAgent, uint32_t hotKey, uint32_t target);
uint32_t CharCliHeroCancelSkill(uint32_t heroAgent, uint32_t hotKey);
// The next unlocked skill at or after *cursor with its copies; the cursor
// moves past it. False with 0 and 0 at the end.
bool CharCliSkillEnumUnlocked(uint32_t *cursor, uint32_t *skill, uint32_t *copies);
// 0 when the skill is not unlocked.
uint32_t CharCliSkillGetCopies(uint32_t skill);

// ---------------------------------------------------------------------------
// From the server's messages (and pending adds of the player's own uses).
// Inconsistent data is logged and ignored; an agent without a bar is
// ignored silently.

void SkillBarServerLoad(uint32_t agent, uint32_t count, const uint32_t *skills,
                        const uint32_t *copies, bool create);
void SkillBarServerSetSlot(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);
void SkillBarRemove(uint32_t agent);
void SkillBarSetDisabledBit(uint32_t agent, uint32_t hotKey, bool on);
void SkillBarSetDisabledMask(uint32_t agent, uint32_t mask);
void SkillSetActive(uint32_t agent, uint32_t skill, uint32_t copy);
void SkillClearActive(uint32_t agent);
void SkillChargeGain(uint32_t agent, uint32_t amount);
void SkillChargeReset(uint32_t agent);
void SkillChargeSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value);
void SkillChargeSpent(uint32_t agent, uint32_t skill, uint32_t copy);
void SkillRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds);
void SkillRechargeReady(uint32_t agent, uint32_t skill, uint32_t copy);
void SkillRechargeNever(uint32_t agent, uint32_t skill, uint32_t copy);
void SkillRechargeFloat(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value,
                        float seconds);
void SkillPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy);
void SkillPendingRelease(uint32_t agent, uint32_t skill, uint32_t copy);
void SkillInventorySetBits(uint32_t count, const uint32_t *words);
void SkillUnlockedSetBits(uint32_t count, const uint32_t *words);
void SkillSetCopies(uint32_t skill, uint32_t copies);
void SkillUpdateCopies(uint32_t skill, uint32_t copies);
void SkillLock(uint32_t skill);
void SkillReplace(uint32_t targetSkill, uint32_t sourceSkill, int32_t sourceSkillCopy);

struct CharRecvCall;
// Takes the skill messages (100, 101, 104, 105, 208 to 212, 215, 218 to
// 223, 227 to 233); false for any other. The agent's leaving (249) drops
// its bar and still returns false.
bool CharCliSkillRecv(const CharRecvCall *call);

// Frees every bar (the character client's reset and destruction).
void CharCliSkillStatesClear(TArray<HotKeyState *> *states);
