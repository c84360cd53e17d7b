// Streak ribbons: fading ribbons drawn between two action points of a
// moving model (a swung weapon, a projectile in flight). Each streak emits
// its segments over its duration, smoothing between emissions, and every
// segment fades over its class lifetime.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grdyn.h"
#include "engine/model/model.h"
#include "yv/const/programmer/programmer.h"

enum : uint32_t {
  STREAK_ACTION_POINT = 0x5D820664,
  STREAK_FIRE_AND_FORGET = 0x1,
  STREAK_VERTICES_PER_SLOT = 6,
};

// A row of the streak classes as the ribbons read it.
struct AvStreakClass {
  uint32_t segmentCount;  // segments over one streak's duration
  float lifetime;         // seconds one segment takes to fade
  uint32_t fileId;        // texture; 0 for a plain colour
  int8_t hue, saturation, value;
  uint8_t alpha;          // start alpha
};

// The class rows; the default reads the constant table.
typedef bool (*AvStreakClassProc)(uint32_t index, AvStreakClass *row);
// Null restores the default; returns the previous one.
AvStreakClassProc AvSetStreakClassProc(AvStreakClassProc proc);
// The real entry, which null restores (start-up installs it).
AvStreakClassProc AvDefaultStreakClassProc();

// One segment slot's vertex.
struct StreakVertex {
  float x, y, z;
  uint32_t colour;  // alpha in the top byte
  float u, v;
};
static_assert(sizeof(StreakVertex) == 24);

struct Streak : CRefObject {
  float m_age = 0;
  AvStreakClass m_class = {};
  uint8_t m_alpha = 0;
  float m_createRate = 0;
  HGrDynaset m_dynaset = nullptr;
  float m_fadeRate = 0;
  float m_lifetime = 0;
  HGrModel m_model = nullptr;
  float m_prevPoints[2][3] = {};
  float m_lastPoints[2][3] = {};
  int32_t m_lastSegment = -1;
  float m_boundsMax[3] = {};
  float m_boundsMin[3] = {};
  uint32_t m_slotCount = 0;
  HModel m_emitter = nullptr;
  uint32_t m_emitted = 0;
  Streak *m_next = nullptr;  // the streak list

  ~Streak() override;
};

// Null when the model is null, the duration is not above 0 or the model
// lacks either emitter point. With STREAK_FIRE_AND_FORGET the list holds
// the only reference and null is returned; otherwise a handle of type
// "HStreak" that the caller closes.
HHandle StreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags);
// The record of a handle from StreakCreate.
Streak *StreakFromHandle(HHandle handle);
// Per frame: advances every streak, drops the finished ones and appends
// the others' graphics models; true when any were appended.
bool StreaksAdvance(float elapsed, ModelRenderList *list);
// Map unload.
void StreaksDestroyAll();
uint32_t StreaksCount();
