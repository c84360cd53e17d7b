// The file client's four locks and the one order they are taken in:
// request, then connection, then archive work, then dependency. A thread
// may take a lock it already holds, and any lower one it does not hold
// only before every higher one. Builds with FC_LOCK_ORDER_CHECK verify the
// order and the held/not-held notes on every call; the others only lock.
#pragma once

#include <cstdint>

#ifndef FC_LOCK_ORDER_CHECK
#ifdef NDEBUG
#define FC_LOCK_ORDER_CHECK 0
#else
#define FC_LOCK_ORDER_CHECK 1
#endif
#endif

enum EFcLock : uint32_t {
  FC_LOCK_REQUEST = 0,
  FC_LOCK_CONNECTION = 1,
  FC_LOCK_ARCHIVE_WORK = 2,
  FC_LOCK_DEPENDENCY = 3,
  FC_LOCKS = 4,
};

void FcLockEnter(EFcLock lock);
void FcLockLeave(EFcLock lock);

// True when this build checks the order (the assertions below do nothing
// otherwise).
bool FcLockOrderChecked();
// How often the calling thread holds the lock; 0 where nothing is checked.
uint32_t FcLockDepth(EFcLock lock);
void FcLockAssertHeld(EFcLock lock);
// A call out to code that takes locks of any level must not run inside
// this lock: asserts that the thread does not hold it.
void FcLockAssertNotHeld(EFcLock lock);

// Holds a lock for a scope.
class CFcLockScope {
public:
  explicit CFcLockScope(EFcLock lock) : m_lock(lock) { FcLockEnter(lock); }
  ~CFcLockScope() { FcLockLeave(m_lock); }
  CFcLockScope(const CFcLockScope &) = delete;
  CFcLockScope &operator=(const CFcLockScope &) = delete;

private:
  EFcLock m_lock;
};
