// The terrain's task queues.
#include "engine/map/terrain/trntask.h"

#include <cstddef>
#include <initializer_list>
#include <new>

#include "base/os/exe/errdump/errassert.h"

namespace ITerrain {

namespace {

// Keeps one queue and one pool per kind of task, and tracks which kind and key are worked now.
// Init comes first; Add and AddDecimate then fill the queues, ActiveKey picks a batch when none is
// active, and removing tasks moves the choice on. Adding never interrupts the active batch, even
// with a lower key. The name table is indexed by task kind.
const char *const TASK_NAMES[TASKS] = {"ITerrain::BuildTask", "ITerrain::PredecimateTask",
                                       "ITerrain::DecimateTask", "ITerrain::LightTask",
                                       "ITerrain::TextureTask"};

}  // namespace

void CTaskQueue::Append(Task *task) {
  // Tasks join at the tail, so the head's key changes only when the queue was empty.
  if (!m_queue.Head())
    headKey = task->key;
  m_queue.Link(task, LIST_LINK_BEFORE, nullptr);
  ++count;
}

// Takes a task from any position, so headKey is read afresh. The task itself is not freed.
void CTaskQueue::Unlink(Task *task) {
  m_queue.Unlink(task);
  --count;
  Task *head = m_queue.Head();
  headKey = head ? head->key : 0;
}

void CTaskMgr::Init() {
  for (uint32_t kind = 0; kind < TASKS; ++kind) {
    queues[kind].m_queue.SetLinkOffset((int32_t)offsetof(Task, link));
    queues[kind].count = 0;
    queues[kind].headKey = 0;
    PoolInit(&pools[kind]);
  }
  activeKey = 0;
  m_activeTask = TASK_NONE;
  total = 0;
}

void CTaskMgr::Free(uint32_t taskType, Task *task) {
  // The task was built by placement new in pool memory, so its destructor is run by hand. It must
  // be unlinked already and go back to its own kind's pool.
  task->~Task();
  PoolFree(&pools[taskType], task, sizeof(Task));
}

void CTaskMgr::Destroy() {
  // Tasks live in the pools, so they go before the pools do.
  for (uint32_t kind = 0; kind < TASKS; ++kind)
    while (Task *task = queues[kind].m_queue.Head()) {
      queues[kind].Unlink(task);
      Free(kind, task);
    }
  for (uint32_t kind : {TASK_TEXTURE, TASK_PREDECIMATE, TASK_LIGHT, TASK_DECIMATE, TASK_BUILD})
    PoolDestroy(&pools[kind], TASK_NAMES[kind]);
  for (uint32_t kind = 0; kind < TASKS; ++kind)
    ASSERT_MSG(!queues[kind].m_queue.Head(), "!m_queue.Head()");
  total = 0;
}

void CTaskMgr::Add(uint32_t taskType, uint32_t key, const uint32_t coord[2]) {
  switch (taskType) {
    case TASK_BUILD:
    case TASK_PREDECIMATE:
    case TASK_LIGHT:
    case TASK_TEXTURE:
      break;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'taskType'");
      return;
  }
  Task *task = new (PoolAlloc(&pools[taskType], sizeof(Task), TASK_NAMES[taskType])) Task;
  task->key = key;
  task->x = coord[0];
  task->y = coord[1];
  task->phase = 0;
  task->step = 0;
  queues[taskType].Append(task);
  ++total;
}

void CTaskMgr::AddDecimate(uint32_t taskType, uint32_t key) {
  ASSERT_MSG(taskType == TASK_DECIMATE, "taskType == TASK_DECIMATE");
  Task *task = new (PoolAlloc(&pools[TASK_DECIMATE], sizeof(Task), TASK_NAMES[TASK_DECIMATE])) Task;
  task->key = key;
  task->x = task->y = 0;
  task->phase = 0;
  task->step = 0;
  queues[TASK_DECIMATE].Append(task);
  ++total;
}

uint32_t CTaskMgr::ActiveKey() {
  // The choice is put off until asked for, so tasks added together compete by key, not by arrival.
  if (total && m_activeTask == TASK_NONE)
    ChooseBest();
  return activeKey;
}

void CTaskMgr::RemoveHead(uint32_t taskType) {
  ASSERT(taskType < TASKS);
  CTaskQueue &queue = queues[taskType];
  Task *task = queue.m_queue.Head();
  if (!task)
    return;
  queue.Unlink(task);
  Free(taskType, task);
  --total;
  // Only the active kind moves the batch on: dropping the task of another
  // kind must not skip what is left of the active one.
  if (taskType == m_activeTask && (!queue.count || queue.headKey != activeKey))
    SelectNext();
  else if (!total)
    activeKey = 0;
}

void CTaskMgr::RemoveForChunk(uint32_t taskType, const uint32_t coord[2]) {
  ASSERT(taskType < TASKS);
  CTaskQueue &queue = queues[taskType];
  for (Task *task = queue.m_queue.Head(); task;) {
    // Read before the task is freed, since the link lies inside it.
    Task *next = queue.m_queue.Next(task);
    if (task->x == coord[0] && task->y == coord[1]) {
      queue.Unlink(task);
      Free(taskType, task);
      --total;
    }
    task = next;
  }
  if (taskType == m_activeTask && (!queue.count || queue.headKey != activeKey))
    SelectNext();
  else if (!total)
    activeKey = 0;
}

void CTaskMgr::ChooseBest() {
  if (!total) {
    activeKey = 0;
    return;
  }
  uint32_t best = TASK_NONE, bestKey = 0xFFFFFFFF;
  // The count is tested first because an empty queue's headKey of 0 would beat real keys. The
  // strict comparison gives equal keys to the lower kind: light 5, predecimate 5 and build 6
  // choose predecimate.
  for (uint32_t kind = 0; kind < TASKS; ++kind)
    if (queues[kind].count && queues[kind].headKey < bestKey) {
      best = kind;
      bestKey = queues[kind].headKey;
    }
  ASSERT_MSG(best != TASK_NONE, "bestTask != TASK_NONE");
  m_activeTask = best;
  activeKey = bestKey;
}

void CTaskMgr::SelectNext() {
  ASSERT_MSG(m_activeTask < TASKS, "m_activeTask < TASKS");
  // Only later kinds whose head carries the active key continue the batch. With build 4 done,
  // predecimate headed by 5 and light by 4, light is next; a predecimate 4 queued behind the 5
  // waits.
  ++m_activeTask;
  while (m_activeTask < TASK_NONE &&
         (!queues[m_activeTask].count || queues[m_activeTask].headKey != activeKey))
    ++m_activeTask;
  ASSERT_MSG(m_activeTask <= TASK_NONE, "m_activeTask <= TASK_NONE");
  if (m_activeTask < TASK_NONE)
    return;
  // m_activeTask is TASK_NONE here, and ChooseBest replaces it only while tasks remain.
  if (!total)
    activeKey = 0;
  else
    ChooseBest();
}

}  // namespace ITerrain
