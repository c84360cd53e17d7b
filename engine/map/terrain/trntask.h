// The terrain's task queues: one FIFO per kind of work, and the choice of
// the task worked next. Tasks carry the key of the request that made them;
// a request's tasks form a batch. Batches are worked oldest key first, and
// inside a batch kind by kind (builds, predecimations, the decimation,
// lights, textures), each kind in the order its tasks were added.
//
// Threads: the UI thread; no locks.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"
#include "base/rtl/pool.h"

enum : uint32_t {
  TASK_BUILD = 0,
  TASK_PREDECIMATE = 1,
  TASK_DECIMATE = 2,
  TASK_LIGHT = 3,
  TASK_TEXTURE = 4,
  TASK_NONE = 5,
  TASKS = 5,
};

namespace ITerrain {

// One record for every kind; the fields a kind does not use stay 0.
struct Task {
  uint32_t key;
  TLink<Task> link;
  uint32_t x, y;   // chunk; not for a decimation
  uint32_t phase;  // build, decimate and texture steps
  uint32_t step;   // texture steps
};

struct CTaskQueue {
  TList<Task> m_queue;
  uint32_t count;
  uint32_t headKey;  // 0 when empty

  void Append(Task *task);
  void Unlink(Task *task);
};

struct CTaskMgr {
  CTaskQueue queues[TASKS];
  CPool pools[TASKS];
  uint32_t activeKey;  // of the batch being worked; 0 without tasks
  uint32_t m_activeTask;
  uint32_t total;

  void Init();
  void Destroy();
  // Kinds 0, 1, 3 and 4, for chunk (x, y).
  void Add(uint32_t taskType, uint32_t key, const uint32_t coord[2]);
  void AddDecimate(uint32_t taskType, uint32_t key);
  // The key of the batch being worked, choosing one when none is.
  uint32_t ActiveKey();
  Task *Head(uint32_t taskType) const { return queues[taskType].m_queue.Head(); }
  // Drops the head task of a kind (nothing when the queue is empty).
  void RemoveHead(uint32_t taskType);
  // Drops every task of a kind for the chunk.
  void RemoveForChunk(uint32_t taskType, const uint32_t coord[2]);

  void ChooseBest();
  void SelectNext();

private:
  void Free(uint32_t taskType, Task *task);
};

}  // namespace ITerrain
