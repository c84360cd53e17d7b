/*
 * Checks the order in which TIdMgr hands out and reuses ids, and that misuse ends the process; the
 * objects live on the stack because the manager stores bare pointers and frees none of them.
 */
#include "base/rtl/idmgr.h"

#include <gtest/gtest.h>

namespace {

struct Obj {
  int value;
};

TEST(IdMgr, IdsStartAtOneAndReuseLastReleasedFirst) {
  Obj a{1}, b{2}, c{3}, d{4}, e{5}, f{6};
  TIdMgr<Obj> ids;
  EXPECT_EQ(ids.Get(0), nullptr);  // id 0 means none
  EXPECT_EQ(ids.New(&a), 1u);
  EXPECT_EQ(ids.New(&b), 2u);
  ids.Delete(1);
  EXPECT_EQ(ids.New(&c), 1u);
  EXPECT_EQ(ids.New(&d), 3u);
  EXPECT_EQ(ids.Get(1), &c);
  EXPECT_EQ(ids.Get(2), &b);
  EXPECT_EQ(ids.Get(3), &d);

  // Releasing 3 and then 2 leaves 2 on top of the free stack, so 2 comes back first and 3 second.
  ids.Delete(3);
  ids.Delete(2);
  EXPECT_EQ(ids.New(&e), 2u);
  EXPECT_EQ(ids.New(&f), 3u);
  EXPECT_EQ(ids.New(&a), 4u);  // free list exhausted: the array grows again
  EXPECT_EQ(ids.Get(3), &f);
  EXPECT_EQ(ids.m_refArray.Count(), 5u);
}

TEST(IdMgrDeathTest, MisuseIsFatal) {
  Obj a{1};
  TIdMgr<Obj> ids;
  uint32_t id = ids.New(&a);
  ids.Delete(id);
  EXPECT_EXIT(ids.New(nullptr), testing::ExitedWithCode(1), "object");
  EXPECT_EXIT(ids.Get(2), testing::ExitedWithCode(1), "index < m_refArray.Count\\(\\)");
  EXPECT_EXIT(ids.Get(id), testing::ExitedWithCode(1), "!index \\|\\| object");
  EXPECT_EXIT(ids.Delete(id), testing::ExitedWithCode(1), "m_refArray\\[index\\]");
  // Slot 0 is in range but holds null from construction on, so the live-object check refuses it.
  EXPECT_EXIT(ids.Delete(0), testing::ExitedWithCode(1), "m_refArray\\[index\\]");
  EXPECT_EXIT(ids.Delete(7), testing::ExitedWithCode(1), "index < m_refArray.Count\\(\\)");
}

}  // namespace
