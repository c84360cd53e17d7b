#include "testing/time/faketime.h"

#include "base/os/exe/errdump/errassert.h"

namespace {

FakeTime *s_fake;

uint32_t FakeTick() { return s_fake->tickMs; }
uint64_t FakeFileTime() { return s_fake->fileTime; }

bool FakeCounter(uint64_t *count) {
  if (s_fake->perfFails)
    return false;
  *count = s_fake->perfCount;
  return true;
}

bool FakeFrequency(uint64_t *hz) {
  if (s_fake->perfFails)
    return false;
  *hz = s_fake->perfFrequency;
  return true;
}

void FakeSleep(uint32_t ms) {
  s_fake->sleptMs += ms;
  s_fake->Advance(ms);
}

const ExeTimeSource s_fakeSource = {FakeTick, FakeFileTime, FakeCounter, FakeFrequency, FakeSleep};

}  // namespace

void FakeTime::Advance(uint32_t ms) {
  tickMs += ms;
  fileTime += (uint64_t)ms * 10000;
  perfCount += (uint64_t)ms * perfFrequency / 1000;
}

FakeTimeScope::FakeTimeScope(FakeTime *fake) {
  ASSERT(!s_fake);
  s_fake = fake;
  m_prev = ExeTimeSetSource(&s_fakeSource);
}

FakeTimeScope::~FakeTimeScope() {
  ExeTimeSetSource(m_prev);
  s_fake = nullptr;
}
