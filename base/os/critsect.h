// The lock object every module keeps for its shared state. Entering is
// recursive for the thread that owns it.
#pragma once

#include <pthread.h>

class CCritSect {
public:
  CCritSect();
  ~CCritSect();
  CCritSect(const CCritSect &) = delete;
  CCritSect &operator=(const CCritSect &) = delete;

  void Enter();
  void Leave();

private:
  pthread_mutex_t m_mutex;
};
