/*
 * Keeps its keys in one static record and moves each from the shuffled pool to the history as it
 * is picked. Once the pool holds no allowed key, picks walk the history from its end down to index
 * 0, then shuffle it for another round. A refresh fits both arrays to a new key list. Exclusion is
 * only looked up at pick time, so an excluded key keeps its place and can be picked once it is
 * allowed again.
 */
#include "yv/ui/game/observe/obpool.h"

#include <algorithm>

#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/obpool_internal.h"

namespace {

CObRandomPool s_pool;

bool Contains(const TArray<uint32_t> &keys, uint32_t key) {
  const uint32_t *end = keys.Ptr() + keys.Count();
  return std::find(keys.Ptr(), end, key) != end;
}

bool ContainsSorted(const TArray<uint32_t> &keys, uint32_t key) {
  return std::binary_search(keys.Ptr(), keys.Ptr() + keys.Count(), key);
}

bool IsExcluded(uint32_t key) {
  return ContainsSorted(s_pool.excluded, key);
}

}  // namespace

const CObRandomPool &ObRandomPoolGet() {
  return s_pool;
}

void ObRandomPoolShuffle(TArray<uint32_t> *keys) {
  uint32_t n = keys->Count();
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t j = ObSvc().random() % n;
    std::swap((*keys)[n - 1 - i], (*keys)[j]);
  }
}

void ObRandomPoolRefresh(const uint32_t *keys, uint32_t count) {
  TArray<uint32_t> sorted;
  if (count)
    sorted.Append(keys, count);
  std::sort(sorted.Ptr(), sorted.Ptr() + sorted.Count());

  for (uint32_t i = s_pool.pool.Count(); i-- > 0;)
    if (!ContainsSorted(sorted, s_pool.pool[i]))
      s_pool.pool.DeleteUnordered(i);

  uint32_t kept = 0;
  // The cursor drops by one for each removed entry in front of it, so the walk resumes at the same
  // key. With history {5, 6, 7, 8}, cursor 2 and 5 gone, {6, 7, 8} and cursor 1 still give 6 next.
  uint32_t cursor = s_pool.cursor;
  for (uint32_t i = 0; i < s_pool.history.Count(); ++i) {
    if (ContainsSorted(sorted, s_pool.history[i]))
      s_pool.history[kept++] = s_pool.history[i];
    else if (i < s_pool.cursor)
      --cursor;
  }
  s_pool.history.Trunc(kept);
  s_pool.cursor = cursor;

  for (uint32_t i = 0; i < count; ++i)
    if (!Contains(s_pool.pool, keys[i]) && !Contains(s_pool.history, keys[i]))
      s_pool.pool.Add(keys[i]);

  ObRandomPoolShuffle(&s_pool.pool);
}

void ObRandomPoolSetExcluded(const uint32_t *keys, uint32_t count) {
  s_pool.excluded.Clear();
  if (count)
    s_pool.excluded.Append(keys, count);
  std::sort(s_pool.excluded.Ptr(), s_pool.excluded.Ptr() + s_pool.excluded.Count());
}

uint32_t ObRandomPoolNext() {
  for (uint32_t i = 0; i < s_pool.pool.Count(); ++i) {
    uint32_t key = s_pool.pool[i];
    if (IsExcluded(key))
      continue;
    s_pool.pool.DeleteUnordered(i);
    s_pool.history.Add(key);
    s_pool.lastPick = key;
    return key;
  }

  uint32_t n = s_pool.history.Count();
  if (!n)
    return 0;
  // One reshuffle at most, and only when the walk has not just begun.
  bool reshuffle = n > 1 && s_pool.cursor < n - 1;
  // A rejected candidate goes on to the loop's condition, which ends the search once the cursor is
  // at 0 and no reshuffle is left. With history {7} and 7 picked last, 7 is tried once and 0
  // returned.
  do {
    uint32_t candidate;
    if (s_pool.cursor > 0) {
      candidate = s_pool.history[--s_pool.cursor];
    } else if (reshuffle) {
      reshuffle = false;
      s_pool.cursor = n - 1;
      ObRandomPoolShuffle(&s_pool.history);
      candidate = s_pool.history[n - 1];
    } else {
      candidate = s_pool.history[0];
    }
    if (candidate == s_pool.lastPick || IsExcluded(candidate))
      continue;
    s_pool.lastPick = candidate;
    return candidate;
  } while (reshuffle || s_pool.cursor > 0);
  return 0;
}

void ObRandomPoolClear() {
  s_pool.pool.Clear();
  s_pool.excluded.Clear();
  s_pool.history.Clear();
  s_pool.lastPick = 0;
  s_pool.cursor = 0;
}
