// The level filter: one level value per slot (a millisecond of samples at
// the stream's rate) in a ring the reader walks at playback pace.
#include "engine/sound/sndfilter.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"

namespace {

// The reader starts this many slots into the ring.
constexpr uint32_t READ_START = 200;

// The level follows the peaks like a mass on a spring: its velocity may
// grow by at most RISE and shrink by at most FALL per slot.
constexpr float RISE = 0.00009f;
constexpr float FALL = -0.00004f;
constexpr float TOP = 0.4f;

class SndLevelFilter : public SndFilter {
public:
  ~SndLevelFilter() override = default;

  void Init(const SndWaveFormat *wfx, uint32_t slots) override {
    ASSERT(wfx);
    format = *wfx;
    ringSize = slots;
    // The engine sets the real step before the first read.
    readStep = ExeTimeGetMs();
    Reset();
    m_ring.reset(new std::atomic<float>[slots ? slots : 1]());
    for (uint32_t i = 0; i < slots; ++i)
      m_ring[i].store(0.0f, std::memory_order_relaxed);
    m_valuesPerSlot = format.samplesPerSec / 1000;
  }

  void GetLevel(float *out) override {
    uint32_t step = readStep;
    if (!step || !m_hasData.load(std::memory_order_acquire) || !ringSize) {
      *out = m_level.load(std::memory_order_relaxed);
      return;
    }
    uint32_t read = m_read.load(std::memory_order_relaxed);
    uint32_t write = m_write.load(std::memory_order_acquire);
    if (read == write) {
      *out = 0.0f;
      return;
    }
    *out = m_ring[read].load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < step && read != write; ++i)
      read = (read + 1) % ringSize;
    m_read.store(read, std::memory_order_relaxed);
  }

  void Process(const void *samples, uint32_t bytes) override {
    uint32_t count = (uint32_t)(((uint64_t)bytes + 1) / 2);
    if ((uintptr_t)samples + bytes < (uintptr_t)samples)
      count = 0;
    const uint8_t *p = (const uint8_t *)samples;
    float level = m_level.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
      if (m_counted >= m_valuesPerSlot) {
        float target = m_peak / 32768.0f * 0.9f;
        float change = (target - level) - m_velocity;
        change = change < FALL ? FALL : change > RISE ? RISE : change;
        m_velocity += change;
        level += m_velocity;
        if (level < 0.0f) {
          level = 0.0f;
          m_velocity = 0.0f;
        } else if (level > TOP) {
          level = TOP;
          m_velocity = 0.0f;
        }
        m_level.store(level, std::memory_order_relaxed);
        if (ringSize) {
          uint32_t write = m_write.load(std::memory_order_relaxed);
          m_ring[write].store(level, std::memory_order_relaxed);
          m_write.store((write + 1) % ringSize, std::memory_order_release);
        }
        m_counted = 0;
        m_peak = 0.0f;
      }
      ++m_counted;
      // An odd byte count leaves half a value: the missing byte reads as 0.
      int16_t value;
      if (2 * i + 1 < bytes)
        memcpy(&value, p + 2 * i, 2);
      else
        value = (int16_t)p[2 * i];
      float magnitude = fabsf((float)value);
      if (magnitude > m_peak)
        m_peak = magnitude;
    }
    m_hasData.store(1, std::memory_order_release);
  }

  void Reset() override {
    // A ring shorter than the start offset starts where it can.
    m_read.store(ringSize ? READ_START % ringSize : 0, std::memory_order_relaxed);
  }

private:
  std::unique_ptr<std::atomic<float>[]> m_ring;
  std::atomic<uint32_t> m_read{READ_START};
  std::atomic<uint32_t> m_write{0};
  uint32_t m_valuesPerSlot = 0;
  uint32_t m_counted = 0;
  float m_peak = 0.0f;
  std::atomic<float> m_level{0.0f};
  float m_velocity = 0.0f;
  std::atomic<int32_t> m_hasData{0};
};

SndFilter *Last(SndFilter *filter) {
  while (filter->next)
    filter = filter->next;
  return filter;
}

}  // namespace

SndFilter::~SndFilter() { ASSERT(!refs.Count()); }

SndFilter *SndFilterCreate(uint32_t kind) {
  if (kind != SND_FILTER_LEVEL) {
    ASSERT_ALWAYS("0");
    return nullptr;
  }
  return new SndLevelFilter;
}

void SndFilterSetStep(SndFilter *filter, uint32_t step) {
  for (; filter; filter = filter->next)
    filter->readStep = step;
}

void SndFilterProcessChain(SndFilter *filter, const void *samples, uint32_t bytes) {
  for (; filter; filter = filter->next)
    filter->Process(samples, bytes);
}

void SndFilterResetChain(SndFilter *filter) {
  for (; filter; filter = filter->next)
    filter->Reset();
}

void SndFilterAddRefLast(SndFilter *filter) { Last(filter)->refs.AddRef(); }

void SndFilterReleaseLast(SndFilter *filter) {
  SndFilter *last = Last(filter);
  if (last->refs.Release())
    delete last;
}
