// Per-model animation data: a model file's sequence ids grouped into runs,
// its action-point ids, its emote ids and the answer cache of the sequence
// choice. Every character view of one model file shares one record; a record
// nobody uses stays cached for a minute.
//
// Threads: the UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/model.h"

// One run of equal sequence ids in the model's (ascending) sequence order.
struct AvAnimRun {
  uint32_t id;
  uint32_t first;
  uint32_t count;
};

enum : uint32_t {
  AV_ANIM_SLOTS = 756,  // 12 weapon classes x 63 animations
  AV_ANIM_UNKNOWN = 0,  // answer not computed yet
  AV_ANIM_ABSENT = 255, // no sequence for it
  // Runs a record can answer with: every other slot value names a run.
  AV_ANIM_MAX_RUNS = 65534 - 1,
};

// Answer slots skip the two reserved values: run r is stored as r + 1, and
// from 255 on as r + 2.
inline uint16_t AvAnimRunSlot(uint32_t run) {
  return (uint16_t)(run + 1 < AV_ANIM_ABSENT ? run + 1 : run + 2);
}
inline int32_t AvAnimSlotRun(uint16_t slot) {
  return slot < AV_ANIM_ABSENT ? (int32_t)slot - 1 : (int32_t)slot - 2;
}

struct AvAnimData {
  char16_t *fileName;  // the cache key
  uint16_t answers[AV_ANIM_SLOTS];
  TArray<AvAnimRun> runs;
  TArray<uint32_t> emoteIds;
  TArray<uint32_t> actionPointIds;  // ascending
  uint32_t releaseTime;             // ms when the last user released it
  int32_t refCount;                 // the cache's reference included
};

// The model's record, built on first use; the caller owns one reference.
AvAnimData *GetAnimationData(HModel model, bool withEmotes);
void ReleaseAnimationData(AvAnimData *data);
// 1 and the first index of the first run among the ids of (base, own
// letter), (base, the first two preferred classes' letters), (base, 'u').
uint32_t FindAnimationBase(const AvAnimData *data, uint32_t weaponClass, uint32_t base,
                           uint32_t *firstIndex);
// Map unload: every idle record is freed.
void AnimationDataReleaseAll();
// Records in the cache, idle ones included.
uint32_t AnimationDataCount();

// What the cache asks of a model that the model service does not give.
struct AvAnimModelApi {
  void (*getFileName)(HModel model, uint32_t chars, char16_t *fileName);
  void (*getActionPointIds)(HModel model, TArray<uint32_t> *ids);
};
// Null restores the defaults; returns the previous table.
const AvAnimModelApi *AvAnimSetModelApi(const AvAnimModelApi *api);
// The real entries, which null restores (start-up installs them).
const AvAnimModelApi *AvAnimDefaultModelApi();
