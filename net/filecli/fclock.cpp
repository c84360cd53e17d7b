#include "net/filecli/fclock.h"

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"

namespace {

constinit CCritSect s_locks[FC_LOCKS];

#if FC_LOCK_ORDER_CHECK
thread_local uint32_t t_depth[FC_LOCKS];
#endif

}  // namespace

void FcLockEnter(EFcLock lock) {
  ASSERT(lock < FC_LOCKS);
#if FC_LOCK_ORDER_CHECK
  // Taking a lock again is always safe; a first take must come before
  // every higher lock, or two threads can each wait for the other.
  if (!t_depth[lock]) {
    for (uint32_t higher = lock + 1; higher < FC_LOCKS; ++higher)
      ASSERT_MSG(!t_depth[higher], "File client locks taken out of order");
  }
#endif
  s_locks[lock].Enter();
#if FC_LOCK_ORDER_CHECK
  ++t_depth[lock];
#endif
}

void FcLockLeave(EFcLock lock) {
  ASSERT(lock < FC_LOCKS);
#if FC_LOCK_ORDER_CHECK
  ASSERT_MSG(t_depth[lock], "File client lock left but not held");
  --t_depth[lock];
#endif
  s_locks[lock].Leave();
}

bool FcLockOrderChecked() {
  return FC_LOCK_ORDER_CHECK;
}

uint32_t FcLockDepth(EFcLock lock) {
  ASSERT(lock < FC_LOCKS);
#if FC_LOCK_ORDER_CHECK
  return t_depth[lock];
#else
  return 0;
#endif
}

void FcLockAssertHeld(EFcLock lock) {
#if FC_LOCK_ORDER_CHECK
  ASSERT_MSG(FcLockDepth(lock), "File client lock not held");
#else
  (void)lock;
#endif
}

void FcLockAssertNotHeld(EFcLock lock) {
#if FC_LOCK_ORDER_CHECK
  ASSERT_MSG(!FcLockDepth(lock), "File client lock held");
#else
  (void)lock;
#endif
}
