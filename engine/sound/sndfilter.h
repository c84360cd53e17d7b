// Sample filters: they watch the PCM the decode thread writes into a
// sound's buffer and give the main thread a value per slot of audio as the
// sound plays. The one kind, the level filter, turns the PCM into a smoothed
// loudness of 0 to 0.4 (a speaking character's mouth follows it).
//
// Process runs on the decode thread, GetLevel on the main thread, without a
// lock: each side writes only its own ring index.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/rtl/refcount.h"
#include "platform/sound/snddev.h"

enum : uint32_t { SND_FILTER_LEVEL = 0 };

class SndFilter {
public:
  virtual ~SndFilter();
  // Copies the format and allocates a zeroed ring of ringSize slots.
  virtual void Init(const SndWaveFormat *format, uint32_t ringSize) = 0;
  virtual void GetLevel(float *level) = 0;
  // samples: 16-bit values, bytes their size in bytes.
  virtual void Process(const void *samples, uint32_t bytes) = 0;
  virtual void Reset() = 0;

  CRefCount refs{1};
  SndWaveFormat format = {};
  uint32_t ringSize = 0;
  std::atomic<uint32_t> readStep{0};  // slots the reader advances per GetLevel
  SndFilter *next = nullptr;          // the chain
};

// Kind SND_FILTER_LEVEL gives a new level filter with one reference; any
// other kind is an assertion and gives null.
SndFilter *SndFilterCreate(uint32_t kind);

// These act on the filter and every following one of its chain.
void SndFilterSetStep(SndFilter *filter, uint32_t step);
void SndFilterProcessChain(SndFilter *filter, const void *samples, uint32_t bytes);
void SndFilterResetChain(SndFilter *filter);

// A reference of the chain's last filter; the last release destroys it.
void SndFilterAddRefLast(SndFilter *filter);
void SndFilterReleaseLast(SndFilter *filter);
