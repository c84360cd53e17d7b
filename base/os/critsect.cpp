#include "base/os/critsect.h"

#include "base/os/exe/errdump/ederror.h"

CCritSect::CCritSect() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int result = pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  ASSERT(!result);
}

CCritSect::~CCritSect() {
  pthread_mutex_destroy(&m_mutex);
}

void CCritSect::Enter() {
  int result = pthread_mutex_lock(&m_mutex);
  ASSERT(!result);
}

void CCritSect::Leave() {
  int result = pthread_mutex_unlock(&m_mutex);
  ASSERT(!result);
}
