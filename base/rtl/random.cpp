/*
 * Provides two kinds of generator: one kept in a property slot and used by the Random functions,
 * and CRandomLcg, which carries its own state. The Random functions look up the current context's
 * generator on each call, so seeding or drawing in one context leaves the others alone. New
 * generators start from the same default seeds and give the same sequence until reseeded.
 */
#include "base/rtl/random.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/prop.h"

namespace {

constexpr uint32_t DEFAULT_SEED0 = 0x1F123BB5;
constexpr uint32_t DEFAULT_SEED1 = 0x159A55E5;
constexpr uint32_t LCG_DEFAULT_SEED = 123459876;

RandomContext s_defaultGenerator = {DEFAULT_SEED0, DEFAULT_SEED1, DEFAULT_SEED0, DEFAULT_SEED1};

void *CreateGenerator() {
  auto *context = (RandomContext *)MEM_ALLOC(sizeof(RandomContext), 0);
  *context = {DEFAULT_SEED0, DEFAULT_SEED1, DEFAULT_SEED0, DEFAULT_SEED1};
  return context;
}

// The default context's slot holds a static object, which cleanup at exit also passes here and
// which must not go to the heap.
void DestroyGenerator(void *object) {
  if (object != &s_defaultGenerator)
    MemFree(object);
}

const bool s_registered = [] {
  PropSetCreateProc(PROP_SLOT_RANDOM, CreateGenerator);
  PropSetDestroyProc(PROP_SLOT_RANDOM, DestroyGenerator);
  // No context is current while static initialisers run: this fills the
  // default context.
  PropContextSetSlot(PROP_SLOT_RANDOM, &s_defaultGenerator);
  return true;
}();

RandomContext *GetGenerator() {
  auto *context = (RandomContext *)PropContextGetSlot(PROP_SLOT_RANDOM);
  ASSERT(context);
  return context;
}

}  // namespace

// A half whose state is zero would stay zero (36969 * 0 + 0), so each zero seed is replaced on its
// own.
void RandomSeed(uint32_t seed0, uint32_t seed1) {
  RandomContext *context = GetGenerator();
  context->seed0 = context->state0 = seed0 ? seed0 : DEFAULT_SEED0;
  context->seed1 = context->state1 = seed1 ? seed1 : DEFAULT_SEED1;
}

// In each half the low 16 bits are multiplied and the high 16 are the carry. States of 1 and 1
// become 0x9069 and 0x4650, and the result is 0x90694650.
uint32_t RandomUnsigned() {
  RandomContext *context = GetGenerator();
  // Two multiply-with-carry halves.
  context->state1 = 36969 * (context->state1 & 0xFFFF) + (context->state1 >> 16);
  if (!context->state1)
    context->state1 = DEFAULT_SEED1;
  context->state0 = 18000 * (context->state0 & 0xFFFF) + (context->state0 >> 16);
  if (!context->state0)
    context->state0 = DEFAULT_SEED0;
  return ((context->state1 & 0xFFFF) << 16) + context->state0;
}

int32_t RandomRange(int32_t low, int32_t high) {
  // An empty range would divide by zero.
  if (high <= low)
    return low;
  // The high end is excluded: for 10 to 13 the span is 3, and a draw of 7 gives 10 + 1 = 11.
  uint32_t span = (uint32_t)high - (uint32_t)low;
  return (int32_t)((uint32_t)low + RandomUnsigned() % span);
}

float RandomFloat() {
  // The largest float below 2^-32 keeps 0xFFFFFFFF (which rounds to 2^32)
  // below 1.
  const float scale = 0x1.fffffep-33f;
  float value = (float)RandomUnsigned();
  return value * scale;
}

float RandomFloatRange(float low, float high) {
  return low + RandomFloat() * (high - low);
}

void CRandomLcg::Init(uint32_t seed) {
  if (!seed)
    seed = LCG_DEFAULT_SEED;
  m_seed = seed;
  m_state = (int32_t)seed;
}

uint32_t CRandomLcg::Next() {
  // Schrage's decomposition of 48271 * state mod (2^31 - 1) in 32 bits.
  uint32_t state = (uint32_t)m_state;
  uint32_t x = 48271u * state - (state / 44488u) * 0x7FFFFFFFu;
  if ((int32_t)x < 0)
    x += 0x80000000u;
  // A zero state would give zero on every later call.
  if (!x)
    x = LCG_DEFAULT_SEED;
  m_state = (int32_t)x;
  return x;
}

float CRandomLcg::NextFloat() {
  return (float)Next() * 0x1p-31f;
}

int32_t CRandomLcg::Range(int32_t low, int32_t high) {
  if (high < low)
    return low;
  // The high end is included, unlike in RandomRange: for 1 to 6 the span is 6, and a draw of 13
  // gives 2.
  uint32_t span = (uint32_t)high - (uint32_t)low + 1;
  uint32_t value = Next();
  // span 0 is the whole 32-bit range.
  return (int32_t)((uint32_t)low + (span ? value % span : value));
}
