/*
 * Wraps the pthread mutex calls: a failed lock or unlock asserts, a failed try returns false.
 */
#include "base/os/critsect.h"

#include "base/os/exe/errdump/errassert.h"

void CCritSect::Enter() {
  int result = pthread_mutex_lock(&m_mutex);
  ASSERT(!result);
}

bool CCritSect::TryEnter() {
  return pthread_mutex_trylock(&m_mutex) == 0;
}

void CCritSect::Leave() {
  int result = pthread_mutex_unlock(&m_mutex);
  ASSERT(!result);
}
