/*
 * Keeps each pool as a value at a point in time plus a rate per second, so nothing has to tick:
 * the value at time t is worked out when it is asked for. Changes of rate or maximum first settle
 * the value at t under the old terms, then start from there. Above the pool functions lie the
 * per-agent records, which the context holds in an array indexed by agent id. Integer events,
 * float events and messages 158, 241 and 242 end in the pool functions. Float amounts are shares
 * of a maximum, so they scale by whatever range the pool has at that moment.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// Character event types that change the pools.
enum : uint32_t {
  // 32, 41 and 42 are handled as integer events, the others as float events; the same number under
  // the other kind changes no pool.
  EVENT_ENERGY_FULL = 32,
  EVENT_HEALTH_RANGE = 41,
  EVENT_ENERGY_RANGE = 42,
  EVENT_ENERGY_ADD = 16,
  EVENT_ENERGY_ADD_2 = 55,
  EVENT_HEALTH_FRACTION = 33,
  EVENT_ENERGY_FRACTION = 34,
  EVENT_HEALTH_REGEN = 43,
  EVENT_ENERGY_REGEN = 44,
  EVENT_HEALTH_ADD = 52,
  EVENT_HEALTH_ADD_2 = 62,
};

// Bounds new against max and, below, against the floor the old value sets:
// a positive pool stops at 0, one at or below 0 does not sink further.
float Bound(float old, float value, float max) {
  if (value > max) return max;
  // From 10, a result of -10 becomes 0. From -5, a result of -13 stays at -5 while -3 passes, so a
  // negative pool can still recover.
  const float floor = old > 0.0f ? 0.0f : old;
  return value < floor ? floor : value;
}

float Evaluate(const CharPool *pool, uint32_t t) {
  // The unsigned difference survives a wrap of the millisecond counter: 1500 - 0xFFFFFC18 is 2500,
  // or 2.5 seconds. It also means t must not lie before the pool's time, since even 1 ms earlier
  // would count as some 4294967 seconds.
  const float seconds = (float)(uint32_t)(t - pool->time) * 0.001f;
  return Bound(pool->value, pool->value + pool->regen * seconds, pool->max);
}

}  // namespace

// The maximum starts at 1 because 0 is no legal range. With a rate of 0 the starting time has no
// effect on the value.
void CharPoolInit(CharPool *pool) {
  pool->value = 1.0f;
  pool->max = 1.0f;
  pool->regen = 0.0f;
  pool->time = 0;
}

float CharPoolUpdate(CharPool *pool, uint32_t t) {
  pool->value = Evaluate(pool, t);
  pool->time = t;
  return pool->value;
}

// Leaves value and time alone, so it can be polled without moving the point the rate counts from.
float CharPoolGetValue(const CharPool *pool, uint32_t t) {
  return Evaluate(pool, t);
}

// Works from the caller's base and overwrites the stored value unread, so whoever wants the
// current value as base must evaluate it at t first. Without clampLow the result may fall below 0.
float CharPoolAdd(CharPool *pool, uint32_t t, float base, float amount, bool clampLow) {
  pool->time = t;
  const float value = base + amount;
  pool->value = clampLow ? Bound(base, value, pool->max) : std::min(value, pool->max);
  return pool->value;
}

void CharPoolSetFraction(CharPool *pool, uint32_t t, float fraction) {
  // NaN fails this comparison too.
  ASSERT(fraction <= 1.0f);
  pool->time = t;
  pool->value = fraction * pool->max;
}

// The rate stays in force and counts on from t.
void CharPoolSetValue(CharPool *pool, uint32_t t, float value) {
  pool->value = std::min(value, pool->max);
  pool->time = t;
}

uint32_t CharPoolSetRange(CharPool *pool, uint32_t t, uint32_t range, bool adjust) {
  ASSERT(range > 0);
  const float max = (float)range;
  // An unchanged maximum returns before the update, so the pool's time stays as it was.
  if (max == pool->max) return 0;
  // Has to come before the new maximum is stored, so that what was earned until t is still bounded
  // by the old one.
  CharPoolUpdate(pool, t);
  const float change = max - pool->max;
  pool->max = max;
  // A lower maximum takes its full difference from the value with no floor at 0: 20 of 100 becomes
  // -30 when the range drops to 50.
  if (adjust) pool->value += change <= 0.0f ? change : std::min(change, max - pool->value);
  return 1;
}

uint32_t CharPoolSetRegen(CharPool *pool, uint32_t t, float rate) {
  if (rate == pool->regen) return 0;
  // Time already passed is paid at the old rate; storing the new rate first would apply it
  // backwards.
  CharPoolUpdate(pool, t);
  pool->regen = rate;
  return 1;
}

// ---------------------------------------------------------------------------
// Per-agent pools

void CharCliAgentPoolsInit(CharCliAgentPools *pools) {
  CharPoolInit(&pools->health);
  CharPoolInit(&pools->second);
  CharPoolInit(&pools->energy);
  pools->flags = 0;
}

void CharCliAgentPoolsSetSecond(CharCliAgentPools *pools, uint32_t t, float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    LogMsgA(2, "CharCliAgentPoolsSetSecond(%g, %g): value not finite, dropped", (double)a, (double)b);
    return;
  }
  CharPool *second = &pools->second;
  // Stamps the pool with t, so the settling inside CharPoolSetRegen spans 0 ms and adds nothing at
  // the old rate.
  CharPoolSetValue(second, t, std::min(a * second->max, second->max));
  CharPoolSetRegen(second, t, b * second->max);
}

void CharCliAgentPoolsSetStatus(CharCliAgentPools *pools, uint32_t t, uint32_t flags) {
  pools->flags = flags;
  if (!(flags & CHAR_STATUS_DEAD)) return;
  // The rate has to go along with the value, or the pool would fill again. A later status without
  // the dead flag only replaces the flags and refills nothing.
  for (CharPool *pool : {&pools->health, &pools->second, &pools->energy}) {
    CharPoolSetValue(pool, t, 0.0f);
    CharPoolSetRegen(pool, t, 0.0f);
  }
}

void CharCliAgentPoolsOnIntEvent(CharCliAgentPools *pools, uint32_t t, uint32_t type, uint32_t value) {
  // For a dead agent a new range must not bring value back: going from 480 to 600 would otherwise
  // lift 0 to 120.
  const bool adjust = !(pools->flags & CHAR_STATUS_DEAD);
  switch (type) {
    case EVENT_ENERGY_FULL:
      CharPoolSetValue(&pools->energy, t, pools->energy.max);
      CharPoolSetRegen(&pools->energy, t, 0.0f);
      break;
    case EVENT_HEALTH_RANGE:
    case EVENT_ENERGY_RANGE:
      // A pool without range has no meaning; the server's 0 is dropped.
      if (!value) {
        LogMsgA(2, "CharCliAgentPoolsOnIntEvent(%u, %u): range 0 dropped", type, value);
        break;
      }
      if (type == EVENT_HEALTH_RANGE) {
        CharPoolSetRange(&pools->health, t, value, adjust);
        // The second pool shares the range of health, which keeps the two comparable when health
        // is added.
        CharPoolSetRange(&pools->second, t, value, adjust);
      } else {
        CharPoolSetRange(&pools->energy, t, value, adjust);
      }
      break;
  }
}

void CharCliAgentPoolsOnFloatEvent(CharCliAgentPools *pools, uint32_t t, uint32_t type, float x) {
  // Every float of these events scales a maximum; one that is not finite
  // would spoil the pool for good.
  if (!std::isfinite(x)) {
    LogMsgA(2, "CharCliAgentPoolsOnFloatEvent(%u, %g): value not finite, dropped", type, (double)x);
    return;
  }
  switch (type) {
    case EVENT_ENERGY_ADD:
    case EVENT_ENERGY_ADD_2: {
      CharPool *energy = &pools->energy;
      CharPoolAdd(energy, t, CharPoolGetValue(energy, t), x * energy->max, true);
      break;
    }
    case EVENT_HEALTH_FRACTION:
    case EVENT_ENERGY_FRACTION:
      // Filtered here because CharPoolSetFraction asserts on it, and a server value should be
      // logged rather than stop the client.
      if (x > 1.0f) {
        LogMsgA(2, "CharCliAgentPoolsOnFloatEvent(%u, %g): fraction above 1 dropped", type, (double)x);
        break;
      }
      CharPoolSetFraction(type == EVENT_HEALTH_FRACTION ? &pools->health : &pools->energy, t, x);
      break;
    case EVENT_HEALTH_REGEN:
      // The rate is fixed with the maximum of this moment: 0.01 of 480 is 4.8 per second and stays
      // so after a later range change.
      CharPoolSetRegen(&pools->health, t, x * pools->health.max);
      break;
    case EVENT_ENERGY_REGEN:
      CharPoolSetRegen(&pools->energy, t, x * pools->energy.max);
      break;
    case EVENT_HEALTH_ADD:
    case EVENT_HEALTH_ADD_2: {
      CharPool *health = &pools->health;
      const float base = std::min(CharPoolGetValue(health, t), CharPoolGetValue(&pools->second, t));
      CharPoolAdd(health, t, base, x * health->max, true);
      break;
    }
  }
}

// Makes records on demand for every id up to the one asked for, so the result is never null.
CharCliAgentPools *CharCliAgentPoolsGet(uint32_t agent) {
  ASSERT(agent <= CHAR_MAX_AGENT_ID);
  TArray<CharCliAgentPools> &agentPools = CharCliGetContext()->agentPools;
  if (agent >= agentPools.Count()) {
    // An empty array asked for agent 12 grows by 13; existing records keep their state.
    const uint32_t added = agent + 1 - agentPools.Count();
    CharCliAgentPools *fresh = agentPools.Grow(added);
    for (uint32_t i = 0; i < added; ++i) CharCliAgentPoolsInit(&fresh[i]);
  }
  return &agentPools[agent];
}

// True ends the handling of a message, also when it was too short and only logged. Status messages
// return false after being applied, so other receivers can still see them.
bool CharCliAgentPoolsRecv(const CharRecvCall *call, uint32_t t) {
  const uint32_t *v = call->values;
  switch (call->messageId) {
    case 158: {
      if (call->valueCount < 3) break;
      float a, b;
      memcpy(&a, &v[1], sizeof a);
      memcpy(&b, &v[2], sizeof b);
      CharCliAgentPoolsSetSecond(CharCliAgentPoolsGet(v[0]), t, a, b);
      return true;
    }
    case 241:
    case 242:
      if (call->valueCount < 2) break;
      CharCliAgentPoolsSetStatus(CharCliAgentPoolsGet(v[0]), t, v[1]);
      return false;
    default:
      return false;
  }
  LogMsgA(2, "CharCliAgentPoolsRecv(message %u): %u values, ignored", call->messageId, call->valueCount);
  return true;
}
