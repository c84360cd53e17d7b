// The lock object every module keeps for its shared state. Entering is
// recursive for the thread that owns it.
//
// The lock is constant-initialised and its destructor does nothing, so a
// `constinit` global lock is usable from any static initialiser and
// through every exit-time destructor.
#pragma once

#include <pthread.h>

class CCritSect {
public:
  constexpr CCritSect() = default;
  // An initialiser-made mutex holds no resource; never destroying it is
  // what keeps a global lock alive through exit.
  ~CCritSect() = default;
  CCritSect(const CCritSect &) = delete;
  CCritSect &operator=(const CCritSect &) = delete;

  void Enter();
  // Enters only when no other thread owns the lock; never waits.
  bool TryEnter();
  void Leave();

private:
  pthread_mutex_t m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};
