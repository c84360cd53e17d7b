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

// Lock held.
void AdvanceLocked(FakeTime *fake, uint64_t us) {
  uint64_t total = fake->subMsUs + us;
  fake->tickMs += (uint32_t)(total / 1000);
  fake->subMsUs = (uint32_t)(total % 1000);
  fake->fileTime += us * 10;
  fake->perfCount += ExeTimeScaleCounts(us, fake->perfFrequency, 1000000);
}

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
  AdvanceLocked(s_fake, s_fake->readStepUs);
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
      if (ms > s_fake->longestSleepMs)
        s_fake->longestSleepMs = ms;
      AdvanceLocked(s_fake, ms ? ms * 1000ull : s_fake->readStepUs);
      return;
    }
  }
  ExeTimeSystemSource()->sleep(ms);
}

const ExeTimeSource s_fakeSource = {FakeTick, FakeFileTime, FakeCounter, FakeFrequency, FakeSleep};

}  // namespace

void FakeTime::Advance(uint32_t ms) {
  FakeLock lock;
  AdvanceLocked(this, ms * 1000ull);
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
