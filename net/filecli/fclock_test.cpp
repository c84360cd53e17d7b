/*
 * Takes the locks in permitted and forbidden orders, checking the thread's depth count after the
 * former and expecting the latter to end the process with the matching message.
 */
#include "net/filecli/fclock.h"

#include <gtest/gtest.h>

namespace {

TEST(FcLock, OrderIsEnforced) {
  if (!FcLockOrderChecked())
    GTEST_SKIP() << "lock order is checked in debug and sanitizer builds";
  // The whole order, with a lock taken again and one skipped.
  FcLockEnter(FC_LOCK_REQUEST);
  FcLockEnter(FC_LOCK_ARCHIVE_WORK);
  // Still held from the first call, so taking it beneath a higher lock passes.
  FcLockEnter(FC_LOCK_REQUEST);
  FcLockEnter(FC_LOCK_DEPENDENCY);
  EXPECT_EQ(FcLockDepth(FC_LOCK_REQUEST), 2u);
  FcLockLeave(FC_LOCK_DEPENDENCY);
  FcLockLeave(FC_LOCK_REQUEST);
  FcLockLeave(FC_LOCK_ARCHIVE_WORK);
  FcLockLeave(FC_LOCK_REQUEST);
  EXPECT_EQ(FcLockDepth(FC_LOCK_REQUEST), 0u);

  struct Case {
    EFcLock held, taken;
  } cases[] = {
      {FC_LOCK_CONNECTION, FC_LOCK_REQUEST},
      {FC_LOCK_DEPENDENCY, FC_LOCK_ARCHIVE_WORK},
      {FC_LOCK_ARCHIVE_WORK, FC_LOCK_CONNECTION},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " then " << c.taken);
    // The statement runs in a child process, so its locks are not left held here.
    EXPECT_EXIT(
        {
          FcLockEnter(c.held);
          FcLockEnter(c.taken);
        },
        testing::ExitedWithCode(1), "File client locks taken out of order");
  }
  EXPECT_EXIT(FcLockAssertHeld(FC_LOCK_CONNECTION), testing::ExitedWithCode(1),
              "File client lock not held");
}

}  // namespace
