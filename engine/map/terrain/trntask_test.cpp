#include "engine/map/terrain/trntask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ITerrain::CTaskMgr;

struct Added {
  uint32_t kind, key, x;
};

// Works every task in the manager's order: "kind:key:x" for each.
std::vector<std::string> Drain(CTaskMgr *mgr) {
  std::vector<std::string> order;
  while (mgr->ActiveKey()) {
    uint32_t kind = mgr->m_activeTask;
    ITerrain::Task *task = mgr->Head(kind);
    EXPECT_TRUE(task);
    if (!task)
      break;
    EXPECT_EQ(task->key, mgr->activeKey);
    order.push_back(std::to_string(kind) + ":" + std::to_string(task->key) + ":" +
                    std::to_string(task->x));
    mgr->RemoveHead(kind);
  }
  EXPECT_EQ(mgr->total, 0u);
  return order;
}

void Add(CTaskMgr *mgr, const Added &a) {
  const uint32_t coord[2] = {a.x, 0};
  if (a.kind == TASK_DECIMATE)
    mgr->AddDecimate(TASK_DECIMATE, a.key);
  else
    mgr->Add(a.kind, a.key, coord);
}

TEST(TrnTaskMgr, BatchesByKeyThenKindThenOrder) {
  struct Case {
    const char *name;
    std::vector<Added> added;
    std::vector<std::string> order;
  } cases[] = {
      {"lower key first",
       {{TASK_BUILD, 3, 1}, {TASK_TEXTURE, 3, 2}, {TASK_LIGHT, 2, 3}},
       {"3:2:3", "0:3:1", "4:3:2"}},
      {"equal keys: lower kind",
       {{TASK_LIGHT, 5, 1}, {TASK_PREDECIMATE, 5, 2}, {TASK_BUILD, 6, 3}},
       {"1:5:2", "3:5:1", "0:6:3"}},
      {"a batch in kind order, each kind in adding order",
       {{TASK_TEXTURE, 1, 1}, {TASK_BUILD, 1, 2}, {TASK_DECIMATE, 1, 0}, {TASK_BUILD, 1, 3},
        {TASK_PREDECIMATE, 1, 4}, {TASK_BUILD, 2, 5}, {TASK_PREDECIMATE, 2, 6}},
       {"0:1:2", "0:1:3", "1:1:4", "2:1:0", "4:1:1", "0:2:5", "1:2:6"}},
      // A kind is a FIFO: a task behind one of a later batch waits for it.
      {"a kind whose head is of a later batch waits",
       {{TASK_BUILD, 4, 1}, {TASK_PREDECIMATE, 5, 2}, {TASK_LIGHT, 4, 3}, {TASK_PREDECIMATE, 4, 4}},
       {"0:4:1", "3:4:3", "1:5:2", "1:4:4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CTaskMgr mgr;
    mgr.Init();
    EXPECT_EQ(mgr.ActiveKey(), 0u);
    EXPECT_EQ(mgr.m_activeTask, (uint32_t)TASK_NONE);
    for (const Added &a : c.added)
      Add(&mgr, a);
    EXPECT_EQ(mgr.total, c.added.size());
    EXPECT_EQ(Drain(&mgr), c.order);
    EXPECT_EQ(mgr.ActiveKey(), 0u);
    mgr.Destroy();
  }
}

TEST(TrnTaskMgr, RemovingMovesTheBatchOn) {
  CTaskMgr mgr;
  mgr.Init();
  for (const Added &a : {Added{TASK_BUILD, 4, 1}, Added{TASK_PREDECIMATE, 4, 1},
                         Added{TASK_PREDECIMATE, 4, 2}, Added{TASK_TEXTURE, 3, 9}})
    Add(&mgr, a);
  EXPECT_EQ(mgr.ActiveKey(), 3u);
  mgr.RemoveHead(TASK_TEXTURE);
  EXPECT_EQ(mgr.ActiveKey(), 4u);
  EXPECT_EQ(mgr.m_activeTask, (uint32_t)TASK_BUILD);
  // Dropping the head of a kind that is not active (a chunk leaving the
  // view) leaves the batch where it is.
  Add(&mgr, {TASK_TEXTURE, 4, 8});
  mgr.RemoveHead(TASK_TEXTURE);
  EXPECT_EQ(mgr.m_activeTask, (uint32_t)TASK_BUILD);
  EXPECT_EQ(mgr.activeKey, 4u);
  // The last build of batch 4 goes: its predecimations follow.
  mgr.RemoveHead(TASK_BUILD);
  EXPECT_EQ(mgr.m_activeTask, (uint32_t)TASK_PREDECIMATE);
  EXPECT_EQ(mgr.activeKey, 4u);

  // A chunk without tasks changes nothing; one with tasks loses them all.
  const uint32_t none[2] = {7, 0}, two[2] = {2, 0}, one[2] = {1, 0};
  mgr.RemoveForChunk(TASK_PREDECIMATE, none);
  EXPECT_EQ(mgr.total, 2u);
  EXPECT_EQ(mgr.m_activeTask, (uint32_t)TASK_PREDECIMATE);
  mgr.RemoveForChunk(TASK_PREDECIMATE, two);
  EXPECT_EQ(mgr.total, 1u);
  EXPECT_EQ(mgr.Head(TASK_PREDECIMATE)->x, 1u);
  // Dropping a task of a kind that is not active leaves the batch alone.
  Add(&mgr, {TASK_LIGHT, 4, 5});
  const uint32_t five[2] = {5, 0};
  mgr.RemoveForChunk(TASK_LIGHT, five);
  EXPECT_EQ(mgr.m_activeTask, (uint32_t)TASK_PREDECIMATE);
  mgr.RemoveForChunk(TASK_PREDECIMATE, one);
  EXPECT_EQ(mgr.total, 0u);
  EXPECT_EQ(mgr.ActiveKey(), 0u);
  EXPECT_EQ(mgr.m_activeTask, (uint32_t)TASK_NONE);
  mgr.RemoveHead(TASK_BUILD);  // an empty queue: nothing
  EXPECT_EQ(mgr.total, 0u);

  // Destroying a manager that still holds tasks frees them.
  Add(&mgr, {TASK_BUILD, 1, 1});
  Add(&mgr, {TASK_DECIMATE, 1, 0});
  mgr.Destroy();
  EXPECT_EQ(mgr.total, 0u);
}

TEST(TrnTaskMgrDeathTest, KindsOutsideTheirCalls) {
  CTaskMgr mgr;
  mgr.Init();
  const uint32_t coord[2] = {0, 0};
  EXPECT_DEATH(mgr.Add(TASK_DECIMATE, 1, coord), "No valid case for switch variable 'taskType'");
  EXPECT_DEATH(mgr.AddDecimate(TASK_BUILD, 1), "taskType == TASK_DECIMATE");
  mgr.Destroy();
}

}  // namespace
