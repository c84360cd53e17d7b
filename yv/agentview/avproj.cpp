// Projectiles.
#include "yv/agentview/avproj.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "yv/agentview/avmodel.h"
#include "yv/agentview/avsound.h"
#include "yv/agentview/avstreak.h"

namespace {

// Half the downward acceleration, because height is t * (g * t + w) with z growing downward: at
// 720 the vertical speed changes by 1,440 units a second each second. A larger value gives a
// higher arc for the same flight time.
constexpr float PROJ_GRAVITY = 720.0f;
constexpr float PROJ_MAX_GRAVITY = 7200.0f;
// Limit on the initial vertical speed. On level ground w is -720 * T, so an unraised flight of 7
// seconds would need -5,040 and is refused.
constexpr float PROJ_MAX_VERTICAL = 5000.0f;
constexpr float PROJ_MAX_RANGE_SQ = 25000000.0f;
constexpr float PROJ_MIN_RANGE_SQ = 144.0f;
// Short flights are too quick for a raised arc to be seen.
constexpr float PROJ_RAISE_AFTER = 0.25f;
constexpr uint32_t PROJ_CREATE_FLAGS = 2;
constexpr uint32_t PROJ_PLAY_FLAGS = 6;

AvTerrainLineProc s_terrainLine = MapQueryTerrainLine;
Projectile *s_active = nullptr;
Projectile *s_free = nullptr;
// Scratch space for ProjectileSolveArc, overwritten by the next solve.
TArray<TrnVertex> s_profile;

// Leaves v untouched on failure. The test is written so that a NaN length fails as well as a zero
// one.
bool Normalise3(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(len > 0))
    return false;
  for (int i = 0; i < 3; ++i)
    v[i] /= len;
  return true;
}

// An active record must be unlinked before it comes here, because next is reused to chain the free
// list.
void Free(Projectile *p) {
  AvModel().close(p->model);
  p->model = nullptr;
  p->next = s_free;
  s_free = p;
}

void ProjectileOrient(Projectile *p) {
  float pos[3];
  ProjectilePosition(p, p->elapsed, pos);
  float forward[3] = {p->vx, p->vy, p->w + 2 * p->gravity * p->elapsed};
  if (!Normalise3(forward)) {
    LogMsg(2, u"Projectile forward: (%g,%g,%g)", (double)forward[0], (double)forward[1],
           (double)forward[2]);
    forward[0] = forward[1] = forward[2] = 0.57735f;
  }
  // Reversing before up is computed is harmless: both factors of every product below change sign
  // together, so a backward model keeps the same up vector.
  if (p->flags & PROJECTILE_BACKWARD)
    for (float &f : forward)
      f = -f;
  ASSERT_MSG((float)std::fabs(forward[0]) < (float)HUGE_VAL, "(float)fabs(forward.x) < (float)HUGE_VAL");
  ASSERT_MSG((float)std::fabs(forward[1]) < (float)HUGE_VAL, "(float)fabs(forward.y) < (float)HUGE_VAL");
  ASSERT_MSG((float)std::fabs(forward[2]) < (float)HUGE_VAL, "(float)fabs(forward.z) < (float)HUGE_VAL");
  // Perpendicular to forward in its vertical plane, pointing up; straight
  // up or down flights keep the model's up along x.
  float up[3] = {forward[0] * forward[2], forward[1] * forward[2],
                 -(forward[0] * forward[0] + forward[1] * forward[1])};
  if (!Normalise3(up)) {
    up[0] = 1;
    up[1] = up[2] = 0;
  }
  ASSERT_MSG((float)std::fabs(up[1]) < (float)HUGE_VAL, "(float)fabs(up.y) < (float)HUGE_VAL");
  ASSERT_MSG((float)std::fabs(up[2]) < (float)HUGE_VAL, "(float)fabs(up.z) < (float)HUGE_VAL");
  AvModel().setPosition(p->model, pos, forward, up);
}

// Takes over the model: it is closed when the flight lands, or at once if no arc is found. The
// returned record is valid only until it lands, after which a later launch may reuse it.
Projectile *Launch(HModel model, const float start[3], const float end[3], float flightTime,
                   uint32_t flags) {
  Projectile *p = s_free;
  if (p)
    s_free = p->next;
  else
    p = new Projectile();
  // A reused record still holds its last flight, so elapsed and streakClass must be zeroed here.
  memset(p, 0, sizeof(*p));
  p->model = model;
  memcpy(p->start, start, sizeof(p->start));
  memcpy(p->end, end, sizeof(p->end));
  if (end[0] == start[0] && end[1] == start[1])
    for (int i = 0; i < 3; ++i)
      p->end[i] = start[i] + 1;
  p->flightTime = flightTime;
  p->flags = flags;
  if (!ProjectileSolveArc(p)) {
    Free(p);
    return nullptr;
  }
  AvModel().playSequence(model, PROJECTILE_SEQUENCE, PROJ_PLAY_FLAGS);
  p->next = s_active;
  s_active = p;
  return p;
}

bool Refused(const float start[3], const float end[3], float flightTime) {
  if (flightTime == 0 || std::isinf(start[0]) || std::isinf(end[0]))
    return true;
  float dx = end[0] - start[0], dy = end[1] - start[1];
  float d2 = dx * dx + dy * dy;
  // NaN points are refused along with the out-of-range ones.
  return !(d2 <= PROJ_MAX_RANGE_SQ && d2 >= PROJ_MIN_RANGE_SQ);
}

}  // namespace

AvTerrainLineProc AvSetTerrainLineProc(AvTerrainLineProc proc) {
  AvTerrainLineProc prev = s_terrainLine;
  s_terrainLine = proc ? proc : MapQueryTerrainLine;
  return prev;
}

void ProjectilePosition(const Projectile *p, float t, float out[3]) {
  out[0] = p->start[0] + p->vx * t;
  out[1] = p->start[1] + p->vy * t;
  out[2] = p->start[2] + t * (p->gravity * t + p->w);
}

bool ProjectileSolveArc(Projectile *proj) {
  ASSERT_MSG(memcmp(proj->end, proj->start, sizeof(proj->start)) != 0,
             "proj->end != proj->start");
  // The terrain procedure may simply append, so the last solve's points have to go first.
  s_profile.SetCount(0);
  if (!s_terrainLine(proj->start, proj->end, &s_profile))
    return false;
  // Data from the map: an empty profile cannot be flown over.
  if (!s_profile.Count())
    return false;
  const float *s = proj->start;
  for (uint32_t i = 0; i < s_profile.Count(); ++i) {
    TrnVertex &v = s_profile[i];
    float dx = v.x - s[0], dy = v.y - s[1];
    // From here on x is the horizontal distance from the start and z the height relative to it,
    // which reduces the solve to two dimensions.
    v = TrnVertex{std::sqrt(dx * dx + dy * dy), 0, v.z - s[2]};
  }
  float dz = proj->end[2] - s[2];
  TrnVertex &last = s_profile[s_profile.Count() - 1];
  // The smaller z is the higher point, so a target under the ground is hit at ground level: ground
  // 0 and target 80 give 0.
  last.z = std::min(last.z, dz);
  dz = last.z;

  float T = proj->flightTime;
  float speed = last.x / T;
  if (speed == 0)
    return false;
  float g = PROJ_GRAVITY;
  // Chosen so that the height at time T is exactly dz, whatever g is. It must be recomputed
  // whenever g changes.
  float w = dz / T - T * PROJ_GRAVITY;
  if (T > PROJ_RAISE_AFTER)
    for (uint32_t i = 1; i + 1 < s_profile.Count(); ++i) {
      float e = s_profile[i].x, d = s_profile[i].z;
      float t = e / speed;
      float l = (e - speed * T) * (e * T);
      // Below the ground here, so g is solved to pass through this point. With T 0.5, speed 4,000,
      // dz 0 and a height of -300 at 960, l is -499,200 and g becomes about 4,808. Points already
      // cleared stay cleared, since a larger g lifts the whole arc between its ends. l is zero at
      // either end, where g has no effect.
      if (t * (g * t + w) > d && l != 0) {
        g = std::min(speed * (T * speed * d - e * dz) / l, PROJ_MAX_GRAVITY);
        w = dz / T - T * g;
      }
    }
  float a = std::atan2(proj->end[1] - s[1], proj->end[0] - s[0]);
  proj->vx = std::cos(a) * speed;
  proj->vy = std::sin(a) * speed;
  proj->gravity = g;
  proj->w = w;
  // A NaN in g or w fails these comparisons, so it is refused too.
  return (proj->vx != 0 || proj->vy != 0) && std::fabs(g) <= PROJ_MAX_GRAVITY &&
         std::fabs(w) <= PROJ_MAX_VERTICAL;
}

Projectile *ProjectileCreate(const char16_t *modelFile, const float start[3], const float end[3],
                             float flightTime, uint32_t flags) {
  if (Refused(start, end, flightTime) || !modelFile || !AvModel().preload(modelFile))
    return nullptr;
  return Launch(AvModel().create(modelFile, start, PROJ_CREATE_FLAGS), start, end, flightTime,
                flags);
}

Projectile *ProjectileCreateWithModel(HModel model, const float start[3], const float end[3],
                                      float flightTime, uint32_t flags) {
  if (!model || Refused(start, end, flightTime))
    return nullptr;
  // The flight closes its duplicate on landing; the caller's own handle is not closed here.
  return Launch(AvModel().duplicate(model), start, end, flightTime, flags);
}

void ProjectileSetStreak(Projectile *projectile, uint32_t streakClass) {
  ASSERT_MSG(streakClass < STREAK_CLASSES, "streakClass < STREAK_CLASSES");
  projectile->streakClass = streakClass;
}

// Walks the list through the link that points at each record, so a landed one is unlinked in place
// without tracking its predecessor.
uint32_t ProjectilesAdvance(float elapsed, ModelRenderList *list) {
  Projectile **link = &s_active;
  while (Projectile *p = *link) {
    float previous = p->elapsed;
    p->elapsed += elapsed;
    if (p->elapsed > p->flightTime) {
      // A flight that overshot by a second or more (a long stall) lands
      // without a sound.
      if (p->elapsed - p->flightTime < 1.0f) {
        // The sound is placed at the exact end of the arc, not at the overshot position, and must
        // play before Free closes the model.
        float at[3];
        ProjectilePosition(p, p->flightTime, at);
        ModelSoundPlay(p->model, 0, at, false);
      }
      *link = p->next;
      Free(p);
      continue;
    }
    ProjectileOrient(p);
    AvModel().render(p->model, elapsed, list, 0);
    // Only a record's first step starts from zero, so the streak class has to be set before then.
    // A one-second flight first advanced by 0.25 gets a streak of 0.75 seconds.
    if (previous == 0 && p->streakClass)
      StreakCreate(p->streakClass, p->model, std::max(p->flightTime - p->elapsed, 0.0f),
                   STREAK_FIRE_AND_FORGET);
    link = &p->next;
  }
  return 1;
}

// Free records have no model left to close. Every Projectile pointer handed out earlier is
// dangling after this.
void ProjectilesDestroyAll() {
  while (Projectile *p = s_active) {
    s_active = p->next;
    AvModel().close(p->model);
    delete p;
  }
  while (Projectile *p = s_free) {
    s_free = p->next;
    delete p;
  }
  s_profile.Clear();
}

uint32_t ProjectilesActive() {
  uint32_t n = 0;
  for (Projectile *p = s_active; p; p = p->next)
    ++n;
  return n;
}
