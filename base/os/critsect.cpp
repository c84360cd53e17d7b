#include "base/os/critsect.h"

#include "base/os/exe/errdump/errassert.h"

void CCritSect::Enter() {
  int result = pthread_mutex_lock(&m_mutex);
  ASSERT(!result);
}

void CCritSect::Leave() {
  int result = pthread_mutex_unlock(&m_mutex);
  ASSERT(!result);
}
