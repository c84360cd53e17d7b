// Random numbers: a generator per property context (slot 0), and a seedable
// stand-alone generator for reproducible sequences.
#pragma once

#include <cstdint>

struct RandomContext {
  uint32_t seed0;
  uint32_t seed1;
  uint32_t state0;
  uint32_t state1;
};

// These use the current property context's generator (or the default one).
void RandomSeed(uint32_t seed0, uint32_t seed1);  // 0 keeps that seed's default
uint32_t RandomUnsigned();
// [low, high); low when high is not above low.
int32_t RandomRange(int32_t low, int32_t high);
float RandomFloat();  // [0, 1)
float RandomFloatRange(float low, float high);

// Park-Miller minimal standard generator (multiplier 48271).
class CRandomLcg {
public:
  uint32_t m_seed = 0;
  int32_t m_state = 0;

  void Init(uint32_t seed);
  uint32_t Next();  // 1 to 2^31 - 2
  float NextFloat();
  // [low, high], both ends inclusive; low when high is below low.
  int32_t Range(int32_t low, int32_t high);
};
