// Projectiles: models flying from a start to an end point in a given time
// on a parabolic arc raised to clear the terrain between them, turned
// along their velocity, optionally trailing a streak, and sounding their
// impact on arrival. Purely visual: the outcome comes from the server.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/model/model.h"

enum : uint32_t {
  PROJECTILE_BACKWARD = 0x1,  // the model faces against its velocity
  PROJECTILE_SEQUENCE = 0xF60D3909,
};

struct Projectile {
  HModel model;
  float start[3];
  float end[3];
  float flightTime;
  float vx, vy;
  float w;  // initial vertical velocity, negative upward
  uint32_t flags;
  float elapsed;
  float gravity;
  uint32_t streakClass;  // 0 none
  Projectile *next;      // the active or the free list
};

// The ground points under a segment; the default is the map's query.
typedef bool (*AvTerrainLineProc)(const float from[3], const float to[3],
                                  TArray<TrnVertex> *points);
// Null restores the default; returns the previous one.
AvTerrainLineProc AvSetTerrainLineProc(AvTerrainLineProc proc);

// Null when the shot cannot be made: no flight time, a model not loaded
// yet, a point off to infinity, a range beyond 5,000 or within 12 units,
// or no arc that clears the terrain.
Projectile *ProjectileCreate(const char16_t *modelFile, const float start[3], const float end[3],
                             float flightTime, uint32_t flags);
// As ProjectileCreate, flying a duplicate of an existing model.
Projectile *ProjectileCreateWithModel(HModel model, const float start[3], const float end[3],
                                      float flightTime, uint32_t flags);
void ProjectileSetStreak(Projectile *projectile, uint32_t streakClass);
// Fills gravity, vertical and horizontal velocity; false when no arc in
// range clears the ground.
bool ProjectileSolveArc(Projectile *projectile);
// The position at an elapsed time.
void ProjectilePosition(const Projectile *projectile, float t, float out[3]);
// Per frame; always 1.
uint32_t ProjectilesAdvance(float elapsed, ModelRenderList *list);
// Map unload.
void ProjectilesDestroyAll();
uint32_t ProjectilesActive();
