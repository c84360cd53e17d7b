#include "testing/time/faketime.h"

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"

namespace {

// The executive's worker threads read the clock while a test advances it,
// and may still be inside a read when the scope ends: every read, advance
// and the uninstall take this lock, and a read after the uninstall falls
// through to the system clock.
constinit CCritSect s_lock;
FakeTime *s_fake;

class FakeLock {
public:
  FakeLock() { s_lock.Enter(); }
  ~FakeLock() { s_lock.Leave(); }
};

uint32_t FakeTick() {
  FakeLock lock;
  return s_fake ? s_fake->tickMs : ExeTimeSystemSource()->tickMs();
}

uint64_t FakeFileTime() {
  FakeLock lock;
  return s_fake ? s_fake->fileTime : ExeTimeSystemSource()->fileTime();
}

bool FakeCounter(uint64_t *count) {
  FakeLock lock;
  if (!s_fake)
    return ExeTimeSystemSource()->perfCounter(count);
  if (s_fake->perfFails)
    return false;
  *count = s_fake->perfCount;
  return true;
}

bool FakeFrequency(uint64_t *hz) {
  FakeLock lock;
  if (!s_fake)
    return ExeTimeSystemSource()->perfFrequency(hz);
  if (s_fake->perfFails)
    return false;
  *hz = s_fake->perfFrequency;
  return true;
}

void FakeSleep(uint32_t ms) {
  {
    FakeLock lock;
    if (s_fake) {
      s_fake->sleptMs += ms;
      s_fake->Advance(ms);
      return;
    }
  }
  ExeTimeSystemSource()->sleep(ms);
}

const ExeTimeSource s_fakeSource = {FakeTick, FakeFileTime, FakeCounter, FakeFrequency, FakeSleep};

}  // namespace

void FakeTime::Advance(uint32_t ms) {
  FakeLock lock;
  tickMs += ms;
  fileTime += (uint64_t)ms * 10000;
  perfCount += (uint64_t)ms * perfFrequency / 1000;
}

FakeTimeScope::FakeTimeScope(FakeTime *fake) {
  FakeLock lock;
  ASSERT(!s_fake);
  s_fake = fake;
  m_prev = ExeTimeSetSource(&s_fakeSource);
}

FakeTimeScope::~FakeTimeScope() {
  FakeLock lock;
  ExeTimeSetSource(m_prev);
  s_fake = nullptr;
}
