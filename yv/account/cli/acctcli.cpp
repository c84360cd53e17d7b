// The account client's context, its queries and the receivers of the
// account messages.
#include "yv/account/cli/acctcli.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/install/ininstall.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "yv/account/cli/acctcli_internal.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"

// Seconds left at which a countdown notice is due. They must stay in descending order, because the
// loops over them stop at the first one not yet reached, and an entry's index is also its bit in
// noticeFlags.
const uint32_t PROMOTION_NOTICE_THRESHOLDS[ACCOUNT_PROMOTION_THRESHOLDS] = {2700, 1800, 600,
                                                                             300,  60,   30};

namespace {

void BroadcastDefault(uint32_t uiMessage, void *payload) {
  FrameBroadcastMessage(uiMessage, payload, nullptr);
}

// Stands in until a real name service is set. It clears both outputs, so callers see no text
// instead of stale values.
int NoPvpUnlockName(uint32_t, uint32_t, uint32_t, const uint32_t *, const char16_t **text,
                    uint32_t *second) {
  *text = nullptr;
  *second = 0;
  return 0;
}

const AccountCliServices s_servicesDefault = {BroadcastDefault, NoPvpUnlockName,
                                              InstallGetUserDataPath};
// Not null at any time: AccountCliSetServices puts the defaults back when it is given null, so
// callers use it unchecked.
const AccountCliServices *s_services = &s_servicesDefault;

template <size_t N>
void Broadcast(uint32_t uiMessage, const uint32_t (&words)[N]) {
  // The receiver gets a pointer to this stack array, so it must copy whatever it wants to keep
  // after the broadcast returns.
  uint32_t payload[N];
  memcpy(payload, words, sizeof(payload));
  s_services->broadcast(uiMessage, payload);
}

// The constructor of the static object below registers both procs during static initialisation,
// with no call from elsewhere.
struct ContextRegistrar {
  ContextRegistrar() {
    PropSetCreateProc(PROP_SLOT_ACCOUNT, AccountCliContextCreate);
    PropSetDestroyProc(PROP_SLOT_ACCOUNT, AccountCliContextDestroy);
  }
} s_registrar;

// List position of a promotion; the count when it has no entry.
uint32_t FindPromotion(const AccountCliContext *c, uint32_t promotion) {
  // A linear search, because the list is kept in queue order and not sorted by promotion.
  uint32_t i = 0;
  while (i < c->promotions.Count() && c->promotions[i].promotion != promotion)
    ++i;
  return i;
}

// Only the first entry's countdown runs; the others report their full
// duration, or less when they expire sooner.
uint32_t Remaining(const AccountCliPromotion &p, uint32_t position, uint32_t now) {
  if (!position) {
    // The head ends at whichever comes first. With now 1000, endTime 1600 and expiryTime 1300, 300
    // seconds remain; once the stop has passed the result is 0 and not a wrapped number.
    uint32_t stop = p.endTime < p.expiryTime ? p.endTime : p.expiryTime;
    return stop > now ? stop - now : 0;
  }
  // With now 1000, a duration of 600 and expiryTime 5000, the entry reports 600; with expiryTime
  // 1200 it reports 200.
  uint32_t left = now < p.expiryTime ? p.expiryTime - now : 0;
  return left < p.duration ? left : p.duration;
}

void BroadcastRunning(const AccountCliPromotion &p, uint32_t remaining, uint32_t now) {
  // An entry already past its expiry has no time left, not a wrapped one.
  uint32_t toExpiry = p.expiryTime > now ? p.expiryTime - now : 0;
  // AccountCliPromotionSet sends the same message with its words in the same order, so change both
  // together.
  Broadcast(UI_MSG_ACCOUNT_PROMOTION_RUNNING, {p.promotion, remaining, toExpiry, p.expiryTime});
}

void CopyFlags(CBitArray *flags, uint32_t count, const uint32_t *words) {
  flags->SetCount(count);
  // The count is in 32-bit words, not bits. With a count of 0 the source is not touched.
  if (count)
    memcpy(flags->Ptr(), words, count * sizeof(uint32_t));
  flags->Trim(count);  // no trailing zero words
}

}  // namespace

// ---------------------------------------------------------------------------
// Seams

const AccountCliServices *AccountCliSetServices(const AccountCliServices *services) {
  // Returns the previous table so that a caller can put it back. Only the pointer is kept, so the
  // table must outlive its use here.
  const AccountCliServices *prev = s_services;
  s_services = services ? services : &s_servicesDefault;
  return prev;
}

const AccountCliServices *AccountCliGetServices() {
  return s_services;
}

// ---------------------------------------------------------------------------
// Context

void *AccountCliContextCreate() {
  AccountCliContext *c = new AccountCliContext;
  // The context owns the template store, and AccountCliContextDestroy releases it before the
  // context that holds its pointer.
  c->templates = AccountCliTemplateStoreCreate();
  return c;
}

void AccountCliContextDestroy(void *object) {
  AccountCliContext *c = (AccountCliContext *)object;
  if (!c)
    return;
  AccountCliTemplateStoreDestroy(c->templates);
  delete c;
}

AccountCliContext *AccountCliGetContext() {
  AccountCliContext *c = (AccountCliContext *)PropContextGetSlot(PROP_SLOT_ACCOUNT);
  ASSERT(c);
  return c;
}

// Drops features, promotions and a half-received PvP batch. The pending entries hold positions in
// the pending pool, so these must be cleared together. Committed unlocks, the ready state and the
// template store stay.
void AccountCliReset() {
  AccountCliContext *c = AccountCliGetContext();
  c->features.Clear();
  c->promotions.Clear();
  c->pendingPool.Clear();
  c->pendingEntries.Clear();
  c->pendingFlags.Clear();
}

void AccountCliResetMapState() {}

// ---------------------------------------------------------------------------
// Queries

uint32_t AccountCliFeatureGetTotal(uint32_t feature) {
  const AccountCliFeature *f = AccountCliGetContext()->features.FindSorted(feature, nullptr);
  return f ? f->total : 0;
}

uint32_t AccountCliFeatureGetRemaining(uint32_t feature) {
  const AccountCliFeature *f = AccountCliGetContext()->features.FindSorted(feature, nullptr);
  // Use above the total counts as nothing left: total 5 and used 7 give 0, where a plain
  // subtraction would wrap.
  return f && f->total > f->used ? f->total - f->used : 0;
}

uint32_t AccountCliGetFirstPromotion() {
  AccountCliContext *c = AccountCliGetContext();
  // ACCOUNT_PROMOTIONS is the answer for an empty queue, so compare with it before using the
  // result as a promotion.
  return c->promotions.Count() ? c->promotions[0].promotion : ACCOUNT_PROMOTIONS;
}

int AccountCliPvpItemGetInfo(uint32_t unlock, uint32_t flags, const char16_t **text,
                             uint32_t *second) {
  ASSERT(text);
  ASSERT(second);
  *text = nullptr;
  *second = 0;
  AccountCliContext *c = AccountCliGetContext();
  uint32_t count;
  const uint32_t *values;
  // Values received for the account come before those of the constant table. A set flag must have
  // an entry, which is why the code that sets or clears pvpFlags updates pvpEntries too.
  if (c->pvpFlags.BitTest(unlock)) {
    const AccountCliPvpUnlock *entry = c->pvpEntries.FindSorted(unlock, nullptr);
    ASSERT_MSG(entry, "unlock");
    count = entry->count;
    // Points into the pool and holds only until the pool next grows or is replaced.
    values = c->pvpPool.Ptr() + entry->position;
  } else {
    const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(unlock);
    count = row->valueCount;
    values = row->values;
  }
  return s_services->pvpUnlockName(unlock, flags, count, values, text, second);
}

const CBitArray &AccountCliGetPvpItemUnlocks() {
  // A reference to the live set: later unlock messages change what the caller sees.
  return AccountCliGetContext()->pvpFlags;
}

const CBitArray &AccountCliGetSkillUnlocks() {
  return AccountCliGetContext()->skillUnlockFlags;
}

bool AccountCliIsUnlockDataReady() {
  return (AccountCliGetContext()->state & ACCOUNT_STATE_UNLOCKS_READY) != 0;
}

// ---------------------------------------------------------------------------
// Features and promotions

void AccountCliFeatureSet(uint32_t feature, uint32_t total, uint32_t used) {
  AccountCliContext *c = AccountCliGetContext();
  uint32_t index;
  // On a miss, index is the place where the feature belongs, so inserting there keeps the list
  // sorted for the queries.
  AccountCliFeature *f = c->features.FindSorted(feature, &index);
  if (!f)
    f = c->features.Insert({feature, 0, 0}, index);
  f->total = total;
  f->used = used;
  Broadcast(UI_MSG_ACCOUNT_FEATURE_SET, {feature, total, used});
}

void AccountCliPromotionSet(uint32_t promotion, uint32_t duration, uint32_t secondsToExpiry) {
  AccountCliContext *c = AccountCliGetContext();
  uint32_t now = TimeGetSeconds();
  uint32_t position = FindPromotion(c, promotion);
  if (position == c->promotions.Count())
    c->promotions.Add({});
  // Taken after the possible Add, which may move the array. A new promotion joins the end of the
  // queue; a known one keeps its place.
  AccountCliPromotion &p = c->promotions[position];
  // Durations become absolute times here. The final 0 clears the notice flags, so a promotion that
  // is set again can announce its thresholds again.
  p = {promotion, duration, now + duration, now + secondsToExpiry, 0};
  uint32_t remaining = Remaining(p, position, now);
  // Thresholds already behind the entry are never announced.
  for (uint32_t i = 0; i < ACCOUNT_PROMOTION_THRESHOLDS; ++i) {
    // With 900 seconds remaining, 2700 and 1800 are marked as passed and the loop stops at 600.
    // Exactly 600 is not marked either, so that notice is still to come.
    if (remaining >= PROMOTION_NOTICE_THRESHOLDS[i])
      break;
    p.noticeFlags |= 1u << i;
  }
  // Entries further back are stored silently; AccountCliPromotionRemove announces one when it
  // becomes the head.
  if (!position) {
    Broadcast(UI_MSG_ACCOUNT_PROMOTION_RUNNING,
              {promotion, remaining, secondsToExpiry, p.expiryTime});
  }
}

void AccountCliPromotionUpdate(uint32_t promotion, uint32_t remaining) {
  AccountCliContext *c = AccountCliGetContext();
  uint32_t now = TimeGetSeconds();
  uint32_t position = FindPromotion(c, promotion);
  if (position == c->promotions.Count())
    return;
  AccountCliPromotion &p = c->promotions[position];
  // A longer remaining time never extends the entry.
  if (now + remaining < p.endTime) {
    // The shorter time also replaces the duration, since that is what a countdown starts from when
    // the entry becomes the head.
    p.duration = remaining;
    p.endTime = now + remaining;
  }
  // Computed again and not taken from the argument, because the expiry or an earlier end may leave
  // less time.
  uint32_t left = Remaining(p, position, now);
  for (uint32_t i = 0; i < ACCOUNT_PROMOTION_THRESHOLDS; ++i) {
    if (p.noticeFlags & (1u << i))
      continue;
    // One update can pass several thresholds. If 2700 and 1800 are already marked and 290 seconds
    // are left, 600 and 300 are both announced, each with 290, and the loop stops at 60.
    if (left >= PROMOTION_NOTICE_THRESHOLDS[i])
      break;
    p.noticeFlags |= 1u << i;
    Broadcast(UI_MSG_ACCOUNT_PROMOTION_COUNTDOWN, {promotion, left, 0u});
  }
}

void AccountCliPromotionRemove(uint32_t promotion) {
  AccountCliContext *c = AccountCliGetContext();
  uint32_t now = TimeGetSeconds();
  uint32_t position = FindPromotion(c, promotion);
  if (position == c->promotions.Count())
    return;
  // Ordered deletion keeps the queue's sequence, which decides the next head.
  c->promotions.DeleteOrdered(position);
  Broadcast(UI_MSG_ACCOUNT_PROMOTION_REMOVED, {promotion});
  if (!c->promotions.Count())
    return;
  // The queue's head starts its countdown over, whichever entry went.
  AccountCliPromotion &first = c->promotions[0];
  // The end time stored by AccountCliPromotionSet ran from the moment of that call, so an entry
  // that has been waiting needs a new one.
  first.endTime = now + first.duration;
  BroadcastRunning(first, first.duration, now);
}

// ---------------------------------------------------------------------------
// Account and skill unlocks

void AccountCliUnlockSet(uint32_t unlock, uint32_t kind, uint32_t a, uint32_t b, uint32_t quiet) {
  // Only the flag is stored; kind, a and b just pass through to the message. A quiet call changes
  // the state without telling the interface.
  AccountCliGetContext()->unlockFlags.BitSet(unlock);
  if (!quiet)
    Broadcast(UI_MSG_ACCOUNT_UNLOCK_SET, {unlock, kind, a, b});
}

void AccountCliUnlockClear(uint32_t unlock) {
  AccountCliGetContext()->unlockFlags.BitClear(unlock);
  Broadcast(UI_MSG_ACCOUNT_UNLOCK_CLEARED, {unlock});
}

void AccountCliUnlockSetList(uint32_t count, const uint32_t *words) {
  // Replaces the whole set, so a bit absent from the words is lost. The single message has no
  // payload and leaves receivers to read the new state.
  CopyFlags(&AccountCliGetContext()->unlockFlags, count, words);
  s_services->broadcast(UI_MSG_ACCOUNT_UNLOCKS_REPLACED, nullptr);
}

void AccountCliSkillUnlockSet(uint32_t skill, uint32_t quiet) {
  AccountCliGetContext()->skillUnlockFlags.BitSet(skill);
  if (!quiet)
    Broadcast(UI_MSG_ACCOUNT_SKILL_UNLOCK_SET, {skill, 0u});
}

void AccountCliSkillUnlockClear(uint32_t skill) {
  AccountCliGetContext()->skillUnlockFlags.BitClear(skill);
  Broadcast(UI_MSG_ACCOUNT_SKILL_UNLOCK_CLEARED, {skill});
}

void AccountCliSkillUnlockSetList(uint32_t count, const uint32_t *words) {
  // Also a full replacement, not a merge with the skills unlocked before.
  CopyFlags(&AccountCliGetContext()->skillUnlockFlags, count, words);
  s_services->broadcast(UI_MSG_ACCOUNT_SKILL_UNLOCKS_REPLACED, nullptr);
}

// ---------------------------------------------------------------------------
// PvP unlocks

void AccountCliPvpUnlockSet(uint32_t unlock, uint32_t quiet, uint32_t count,
                            const uint32_t *values) {
  AccountCliContext *c = AccountCliGetContext();
  if (!quiet && unlock >= ITEM_PVP_UNLOCK_COUNT) {
    // Its announcement names the table's row, which does not exist.
    LogMsgA(2, "AccountCliPvpUnlockSet(%u, %u): unlock out of range, ignored", unlock, count);
    return;
  }
  // Set together with the entry below, because AccountCliPvpItemGetInfo asserts that a flagged
  // unlock has one.
  c->pvpFlags.BitSet(unlock);
  uint32_t index;
  AccountCliPvpUnlock *entry = c->pvpEntries.FindSorted(unlock, &index);
  // An equal count reuses the entry's place in the pool. Otherwise the values go to the end: with
  // 10 words in the pool and a count going from 2 to 3, the position becomes 10 and the pool holds
  // 13.
  if (entry && entry->count == count) {
    if (count)
      memcpy(c->pvpPool.Ptr() + entry->position, values, count * sizeof(uint32_t));
  } else {
    // The old values stay in the pool unreferenced until the next commit.
    if (!entry)
      entry = c->pvpEntries.Insert({unlock, 0, 0}, index);
    entry->position = c->pvpPool.Count();
    entry->count = count;
    c->pvpPool.Append(values, count);
  }
  if (quiet)
    return;
  AccountCliPvpUnlockNotice notice{unlock, nullptr, 0, ConstItemPvpGetUnlock(unlock)->key};
  // The address is worked out after the append, which may have moved the pool. The notice is on
  // the stack and lasts only for the broadcast.
  s_services->pvpUnlockName(unlock, 1, count, c->pvpPool.Ptr() + entry->position, &notice.text,
                            &notice.second);
  s_services->broadcast(UI_MSG_ACCOUNT_PVP_UNLOCK_SET, &notice);
}

void AccountCliPvpUnlockRemove(uint32_t unlock) {
  AccountCliContext *c = AccountCliGetContext();
  if (!c->pvpFlags.BitTest(unlock))
    return;
  c->pvpFlags.BitClear(unlock);
  uint32_t index;
  bool deleted = c->pvpEntries.FindSorted(unlock, &index) != nullptr;
  ASSERT(deleted);
  // The list must stay sorted for FindSorted, so the gap is closed in order. The values stay
  // behind in the pool.
  c->pvpEntries.DeleteOrdered(index);
  Broadcast(UI_MSG_ACCOUNT_PVP_UNLOCK_REMOVED, {unlock});
}

void AccountCliPvpUnlockAddPending(uint32_t unlock, uint32_t count, const uint32_t *values) {
  AccountCliContext *c = AccountCliGetContext();
  c->pendingFlags.BitSet(unlock);
  // The pool's count is read before the append and so is the position of the first new value. An
  // unlock may be sent twice; the commit settles which one counts.
  c->pendingEntries.Add({unlock, c->pendingPool.Count(), count});
  c->pendingPool.Append(values, count);
}

void AccountCliPvpUnlockCommit() {
  AccountCliContext *c = AccountCliGetContext();
  // The server's order is not fixed, while the committed entries are found
  // by halving: sort them by unlock, the last one sent for an unlock
  // winning, and keep only the values they point at.
  TArray<AccountCliPvpUnlock> entries(21);
  TArray<uint32_t> pool(64);
  // If unlock 7 is sent, then 3, then 7 again, the result is 3 and 7, with 7 holding the values
  // sent last.
  for (uint32_t i = 0; i < c->pendingEntries.Count(); ++i) {
    const AccountCliPvpUnlock &sent = c->pendingEntries[i];
    uint32_t index;
    AccountCliPvpUnlock *entry = entries.FindSorted(sent.unlock, &index);
    if (!entry)
      entry = entries.Insert(sent, index);
    *entry = sent;
  }
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    uint32_t position = pool.Count();
    // Positions still refer to the pending pool at this point, so the values must be copied before
    // the position is overwritten.
    pool.Append(c->pendingPool.Ptr() + entries[i].position, entries[i].count);
    entries[i].position = position;
  }
  // Entries, pool and flags are replaced together, as they describe one another. The batch is the
  // complete set: an unlock committed earlier but not sent this time is gone.
  c->pvpEntries.Take(&entries);
  c->pvpPool.Take(&pool);
  c->pvpFlags.Take(&c->pendingFlags);
  c->pendingEntries.Clear();
  c->pendingPool.Clear();
  // Set before the broadcast, so a receiver that asks AccountCliIsUnlockDataReady from its handler
  // gets true.
  c->state |= ACCOUNT_STATE_UNLOCKS_READY;
  s_services->broadcast(UI_MSG_ACCOUNT_PVP_UNLOCKS_COMMITTED, nullptr);
}
