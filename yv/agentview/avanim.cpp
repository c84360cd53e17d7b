// Shared per-model animation data and its cache.
#include "yv/agentview/avanim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avseq.h"

namespace {

constexpr uint32_t SWEEP_INTERVAL_MS = 15000;
constexpr uint32_t IDLE_LIFETIME_MS = 60000;
constexpr uint32_t FILE_NAME_CHARS = 260;

// The client's emote sequences, sorted.
const uint32_t EMOTE_IDS[] = {0x3036F616, 0x313AC9D1, 0x358F8A7B,
                              0x48A1B171, 0x5E4178FF, 0xBEC590C6};

// The model layer does not list action-point ids yet: a model answers none.
void DefaultGetActionPointIds(HModel, TArray<uint32_t> *) {}

const AvAnimModelApi DEFAULT_API = {ModelGetFileName, DefaultGetActionPointIds};
const AvAnimModelApi *s_api = &DEFAULT_API;

// Keyed by StrHashI of the file name; equal hashes compared with StrCmpI.
std::unordered_multimap<uint32_t, AvAnimData *> &Cache() {
  // Allocated on first call and never deleted, so no map destructor runs at program exit.
  static auto *s_cache = new std::unordered_multimap<uint32_t, AvAnimData *>;
  return *s_cache;
}
uint32_t s_lastSweep;
// Lets the first sweep run whatever the clock reads; s_lastSweep alone would block it while the
// clock is below 15000.
bool s_swept;

// Undoes Build: the record came from malloc and placement new, so it needs an explicit destructor
// call and free, not delete. The cache entry must already be gone.
void Destroy(AvAnimData *data) {
  ASSERT(!data->refCount);
  free(data->fileName);
  data->~AvAnimData();
  free(data);
}

// Drops the cache's reference of every idle record the test accepts.
template <class Pred>
void DropIdle(Pred pred) {
  auto &cache = Cache();
  for (auto it = cache.begin(); it != cache.end();) {
    AvAnimData *data = it->second;
    // A count of 1 is the cache's own reference, so no view holds the record.
    if (data->refCount == 1 && pred(data)) {
      it = cache.erase(it);
      --data->refCount;
      Destroy(data);
    } else {
      ++it;
    }
  }
}

void Sweep() {
  uint32_t now = TimeGetMs();
  // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps past zero.
  if (s_swept && now - s_lastSweep < SWEEP_INTERVAL_MS)
    return;
  s_swept = true;
  s_lastSweep = now;
  DropIdle([now](AvAnimData *d) { return now - d->releaseTime > IDLE_LIFETIME_MS; });
}

// Returns an uncached record with a count of 0; GetAnimationData adds both the cache's and the
// caller's reference.
AvAnimData *Build(HModel model, const char16_t *fileName, bool withEmotes) {
  void *mem = malloc(sizeof(AvAnimData));
  ASSERT(mem);
  AvAnimData *data = new (mem) AvAnimData;
  uint32_t chars = StrLen(fileName) + 1;
  data->fileName = (char16_t *)malloc(chars * sizeof(char16_t));
  ASSERT(data->fileName);
  memcpy(data->fileName, fileName, chars * sizeof(char16_t));
  // Zero is AV_ANIM_UNKNOWN, so each answer starts out as not yet computed.
  memset(data->answers, 0, sizeof(data->answers));
  data->releaseTime = 0;
  data->refCount = 0;

  TArray<uint32_t> ids;
  AvModel().enumSequences(model, &ids);
  s_api->getActionPointIds(model, &data->actionPointIds);
  std::sort(data->actionPointIds.Ptr(), data->actionPointIds.Term());

  // Folds neighbouring equal ids into runs: ids 5, 5, 7 give {5, first 0, count 2} and {7, first
  // 2, count 1}.
  for (uint32_t i = 0; i < ids.Count(); ++i) {
    AvAnimRun *top = data->runs.Count() ? data->runs.Top() : nullptr;
    if (top && top->id == ids[i]) {
      ++top->count;
      continue;
    }
    // The lookups binary-search the runs: a file out of order cannot be
    // searched, and more runs than the answer slots can name cannot be
    // answered. Such a model plays no character animations.
    if ((top && top->id > ids[i]) || data->runs.Count() >= AV_ANIM_MAX_RUNS) {
      LogMsg(2, u"Animation data of %s: sequence table unusable, ignored", fileName);
      data->runs.Clear();
      break;
    }
    data->runs.Add(AvAnimRun{ids[i], i, 1});
  }

  if (withEmotes) {
    for (uint32_t r = 0; r < data->runs.Count(); ++r) {
      uint32_t id = data->runs[r].id;
      // Remainder 4 is the cheap test that spares most ids the search. Both must pass: 0x3000001B
      // leaves 27 % 23 = 4 but is not in the list.
      if ((id - 0x30000000u) % 23 == 4 &&
          std::binary_search(std::begin(EMOTE_IDS), std::end(EMOTE_IDS), id))
        data->emoteIds.Add(id);
    }
  }
  return data;
}

// Binary search, valid because Build keeps the runs strictly ascending. On a miss it returns 0 and
// leaves *first untouched.
uint32_t FindRunFirst(const AvAnimData *data, uint32_t id, uint32_t *first) {
  const AvAnimRun *begin = data->runs.Ptr();
  const AvAnimRun *end = data->runs.Term();
  const AvAnimRun *it =
      std::lower_bound(begin, end, id, [](const AvAnimRun &r, uint32_t v) { return r.id < v; });
  if (it == end || it->id != id)
    return 0;
  *first = it->first;
  return 1;
}

}  // namespace

AvAnimData *GetAnimationData(HModel model, bool withEmotes) {
  // Sweeping before the lookup means a record idle for too long is rebuilt rather than handed out
  // again.
  Sweep();
  char16_t fileName[FILE_NAME_CHARS] = {};
  s_api->getFileName(model, FILE_NAME_CHARS, fileName);
  fileName[FILE_NAME_CHARS - 1] = 0;

  auto &cache = Cache();
  uint32_t hash = StrHashI(fileName);
  AvAnimData *data = nullptr;
  auto range = cache.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it)
    if (!StrCmpI(it->second->fileName, fileName)) {
      data = it->second;
      break;
    }
  if (!data) {
    data = Build(model, fileName, withEmotes);
    data->refCount = 1;  // the cache's
    cache.emplace(hash, data);
  }
  // A new record leaves with a count of 2, the cache's and the caller's; an idle one goes from 1
  // back to 2.
  ++data->refCount;
  return data;
}

// Never frees: the last user's release only stamps the time from which Sweep measures idleness.
// The assertion stops a caller from dropping the cache's reference.
void ReleaseAnimationData(AvAnimData *data) {
  ASSERT(data && data->refCount > 1);
  if (--data->refCount == 1)
    data->releaseTime = TimeGetMs();
}

uint32_t FindAnimationBase(const AvAnimData *data, uint32_t weaponClass, uint32_t base,
                           uint32_t *firstIndex) {
  // Letters are tried in order of preference, so a run for the class's own letter wins even when a
  // 'u' run exists too.
  const CharWeaponClass &own = CharWeaponClassGet(weaponClass);
  const char letters[4] = {own.letter, CharWeaponClassGet(own.preference[0]).letter,
                           CharWeaponClassGet(own.preference[1]).letter, 'u'};
  for (char letter : letters)
    if (FindRunFirst(data, SequenceIdMake(base, letter), firstIndex))
      return 1;
  *firstIndex = 0;
  return 0;
}

void AnimationDataReleaseAll() {
  for (auto &entry : Cache())
    ASSERT(entry.second->refCount >= 1);
  DropIdle([](AvAnimData *) { return true; });
}

uint32_t AnimationDataCount() {
  return (uint32_t)Cache().size();
}

// Only the pointer is kept, so the table must outlive its use.
const AvAnimModelApi *AvAnimSetModelApi(const AvAnimModelApi *api) {
  const AvAnimModelApi *prev = s_api;
  s_api = api ? api : &DEFAULT_API;
  return prev;
}

const AvAnimModelApi *AvAnimDefaultModelApi() {
  return &DEFAULT_API;
}
