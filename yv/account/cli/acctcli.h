// The account client: what the game server says about the player's
// account (counted features, promotions with their countdowns, account,
// PvP item and skill unlocks), kept in property slot 10 of the interactive
// context beside the template store (accttmpl.h). The server changes it
// through the account messages 16 to 30; the game UI reads it through the
// queries below and hears of changes through UI messages. UI and game
// thread only; no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/bitarray.h"

struct AccountCliTemplateStore;

enum : uint32_t {
  ACCOUNT_MSG_PROTOCOL = 0,  // the game connection
  ACCOUNT_MSG_RECV_FIRST = 16,
  ACCOUNT_MSG_RECV_COUNT = 15,
  ACCOUNT_PROMOTION_THRESHOLDS = 6,
  ACCOUNT_NOTICE_TEXT_CHARS = 122,
  ACCOUNT_STATE_UNLOCKS_READY = 1u << 0,
};

// Incoming message ids.
enum : uint32_t {
  ACCOUNT_SRV_FEATURE_SET = 16,
  ACCOUNT_SRV_UNLOCK_CLEAR = 17,
  ACCOUNT_SRV_PVP_UNLOCK_REMOVE = 18,
  ACCOUNT_SRV_SKILL_UNLOCK_CLEAR = 19,
  ACCOUNT_SRV_PROMOTION_REMOVE = 20,
  ACCOUNT_SRV_PROMOTION_SET = 21,
  ACCOUNT_SRV_PROMOTION_UPDATE = 22,
  ACCOUNT_SRV_NOTICE_TEXT = 23,
  ACCOUNT_SRV_UNLOCK_SET = 24,
  ACCOUNT_SRV_UNLOCK_LIST = 25,
  ACCOUNT_SRV_PVP_UNLOCK_SET = 26,
  ACCOUNT_SRV_PVP_UNLOCK_PENDING = 27,
  ACCOUNT_SRV_PVP_UNLOCK_COMMIT = 28,
  ACCOUNT_SRV_SKILL_UNLOCK_SET = 29,
  ACCOUNT_SRV_SKILL_UNLOCK_LIST = 30,
};

// UI messages; payloads are records of 32-bit words in the order given.
enum : uint32_t {
  UI_MSG_ACCOUNT_FEATURE_SET = 0x10000001,         // {feature, total, used}
  UI_MSG_ACCOUNT_UNLOCK_CLEARED = 0x100000a5,      // {unlock}
  UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED = 0x100000a6,  // {unlock}
  UI_MSG_ACCOUNT_SKILL_UNLOCK_CLEARED = 0x100000a7,  // {skill}
  UI_MSG_ACCOUNT_UNLOCK_SET = 0x100000bc,          // {unlock, kind, a, b}
  UI_MSG_ACCOUNT_UNLOCKS_REPLACED = 0x100000bd,    // none
  UI_MSG_ACCOUNT_PVP_UNLOCK_SET = 0x100000be,      // AccountCliPvpUnlockNotice
  UI_MSG_ACCOUNT_SKILL_UNLOCK_SET = 0x100000c1,    // {skill, 0}
  UI_MSG_ACCOUNT_SKILL_UNLOCKS_REPLACED = 0x100000c2,  // none
  UI_MSG_ACCOUNT_NOTICE_TEXT = 0x100000c4,         // the terminated text
  UI_MSG_ACCOUNT_PVP_UNLOCKS_COMMITTED = 0x100000fa,  // none
  UI_MSG_ACCOUNT_PROMOTION_REMOVED = 0x10000144,   // {promotion}
  // {promotion, remaining, seconds to expiry, expiry time}
  UI_MSG_ACCOUNT_PROMOTION_RUNNING = 0x10000145,
  UI_MSG_ACCOUNT_PROMOTION_COUNTDOWN = 0x10000146,  // {promotion, remaining, 0}
};

// Countdown notice thresholds in seconds; bit i of an entry's notice
// flags belongs to threshold i.
extern const uint32_t PROMOTION_NOTICE_THRESHOLDS[ACCOUNT_PROMOTION_THRESHOLDS];

// ---------------------------------------------------------------------------
// Records

struct AccountCliFeature {
  uint32_t feature;  // sort key
  uint32_t total;
  uint32_t used;
};

struct AccountCliPromotion {
  uint32_t promotion;
  uint32_t duration;  // seconds
  uint32_t endTime;   // TimeGetSeconds
  uint32_t expiryTime;
  uint32_t noticeFlags;
};

struct AccountCliPvpUnlock {
  uint32_t unlock;  // sort key
  uint32_t position;  // of the first value in the pool
  uint32_t count;
};

struct AccountCliPvpUnlockNotice {
  uint32_t unlock;
  const char16_t *text;
  uint32_t second;
  uint32_t itemKey;
};

struct AccountCliContext {
  TArray<AccountCliFeature> features{21};
  TArray<AccountCliPromotion> promotions{12};
  AccountCliTemplateStore *templates = nullptr;
  CBitArray unlockFlags;
  TArray<uint32_t> pvpPool{64};
  TArray<AccountCliPvpUnlock> pvpEntries{21};
  CBitArray pvpFlags;
  TArray<uint32_t> pendingPool{64};
  TArray<AccountCliPvpUnlock> pendingEntries{21};
  CBitArray pendingFlags;
  CBitArray skillUnlockFlags;
  uint32_t state = 0;  // ACCOUNT_STATE_*
};

// ---------------------------------------------------------------------------
// Context

// Slot creator and destroyer (registered for slot 10 at start-up); a null
// context is ignored.
void *AccountCliContextCreate();
void AccountCliContextDestroy(void *context);
// The calling thread's context; asserts that there is one.
AccountCliContext *AccountCliGetContext();
// Forgets the features, the promotions and a half-sent PvP unlock set;
// committed unlocks, the flags, the ready bit and the templates stay.
void AccountCliReset();
void AccountCliResetMapState();

// ---------------------------------------------------------------------------
// Queries

uint32_t AccountCliFeatureGetTotal(uint32_t feature);
// total - used, never below 0; 0 for an unknown feature.
uint32_t AccountCliFeatureGetRemaining(uint32_t feature);
// ACCOUNT_PROMOTIONS when there is none.
uint32_t AccountCliGetFirstPromotion();
// The display text of a PvP unlock, from the held values or the table's
// defaults.
int AccountCliPvpItemGetInfo(uint32_t unlock, uint32_t flags, const char16_t **text,
                             uint32_t *second);
const CBitArray &AccountCliGetPvpItemUnlocks();
const CBitArray &AccountCliGetSkillUnlocks();
bool AccountCliIsUnlockDataReady();

// ---------------------------------------------------------------------------
// Receivers, one per message

void AccountCliFeatureSet(uint32_t feature, uint32_t total, uint32_t used);
void AccountCliUnlockClear(uint32_t unlock);
void AccountCliPvpUnlockRemove(uint32_t unlock);
void AccountCliSkillUnlockClear(uint32_t skill);
void AccountCliPromotionRemove(uint32_t promotion);
void AccountCliPromotionSet(uint32_t promotion, uint32_t duration, uint32_t secondsToExpiry);
void AccountCliPromotionUpdate(uint32_t promotion, uint32_t remaining);
void AccountCliUnlockSet(uint32_t unlock, uint32_t kind, uint32_t a, uint32_t b, uint32_t quiet);
void AccountCliUnlockSetList(uint32_t count, const uint32_t *words);
void AccountCliPvpUnlockSet(uint32_t unlock, uint32_t quiet, uint32_t count,
                            const uint32_t *values);
void AccountCliPvpUnlockAddPending(uint32_t unlock, uint32_t count, const uint32_t *values);
void AccountCliPvpUnlockCommit();
void AccountCliSkillUnlockSet(uint32_t skill, uint32_t quiet);
void AccountCliSkillUnlockSetList(uint32_t count, const uint32_t *words);

// Files the receive table with the game connection's channel. Run once at
// start-up by a static initialiser; tests may run it again after
// MsgChannelShutdown.
void AccountCliRegisterMessages();

// ---------------------------------------------------------------------------
// Seams

struct AccountCliServices {
  // FrameBroadcastMessage by default.
  void (*broadcast)(uint32_t uiMessage, void *payload);
  // The item client's name of a PvP unlock with its values; by default
  // none (0, no text).
  int (*pvpUnlockName)(uint32_t unlock, uint32_t flags, uint32_t count, const uint32_t *values,
                       const char16_t **text, uint32_t *second);
  // The user's data folder; InstallGetUserDataPath by default.
  void (*userDataPath)(char16_t *dst, uint32_t chars);
};
// Null restores the defaults; returns the previous services.
const AccountCliServices *AccountCliSetServices(const AccountCliServices *services);
const AccountCliServices *AccountCliGetServices();
