/*
 * Runs a fireworks show by turning launch timers into events, events into particles and particles
 * into quads. An update launches first, then moves the existing particles, then steps the events
 * and last rebuilds the rows, so particles added by an event are drawn at age zero. Events are a
 * list owned by their show, while one counter over all shows limits launches. A single light is
 * passed around: a particle claims it when added, the row build aims and scales it, and that
 * particle's expiry darkens and frees it.
 */
#include "engine/map/environment/envfirework.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

namespace {

// Matches the 24 bytes FwBuildRow writes: position at 0, colour at 12, texture coordinates at 16.
constexpr uint32_t FW_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;  // 0x109
constexpr float FW_PI = 3.14159265f;
constexpr float FW_SKY_RADIUS = 14036.0f;
constexpr float FW_RISE_TIME = 1.0f;
constexpr float FW_TRAIL_RATE = 40.0f;
constexpr float FW_LIGHT_FACTOR = 2.0f;
// Four vertices a particle, and indices are 16 bits.
constexpr uint32_t FW_MAX_DRAWN = 0x10000 / 4;

// Red, green, blue.
const uint8_t s_palettes[2][6][3] = {
    {{0x10, 0xf7, 0xff}, {0x00, 0x96, 0xe9}, {0x00, 0xd3, 0xff}, {0xee, 0x45, 0x00}, {0xc8, 0x29, 0x00},
     {0xf7, 0x9e, 0x00}},
    {{0x21, 0x87, 0x5a}, {0x07, 0xff, 0xe6}, {0x4c, 0xc8, 0x3f}, {0x29, 0x89, 0x06}, {0x2c, 0xb9, 0x83},
     {0xa3, 0x69, 0x90}},
};

// Per kind: the launch interval is r1 x (a + (b - a) x r2).
const float s_launch[FIREWORK_KINDS][2] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};

const uint8_t s_white[4] = {0xff, 0xff, 0xff, 0xff};
const uint8_t s_black[3] = {0, 0, 0};

// Raised in FwLaunch and lowered in FwEventFree, so an event must not be deleted by any other
// route.
uint32_t s_liveEvents;

// [0, 1): the generator's 31 bits cut to the 24 a float holds exactly.
float FwUniform(EnvFireworks *show) { return (float)(show->random.Next() >> 7) * 0x1p-24f; }
float FwRange(EnvFireworks *show, float low, float high) { return low + (high - low) * FwUniform(show); }

void FwNormalise(float v[3]) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector is left as it is rather than divided by zero.
  if (l > 0)
    for (int i = 0; i < 3; ++i)
      v[i] /= l;
}

float FwDot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A point on the show's cylinder of sky, on the side of negative y.
void FwSkyPoint(EnvFireworks *show, float out[3]) {
  // Azimuths from -pi to 0 have a sine of zero or less, which keeps y from being positive.
  float azimuth = FwRange(show, -FW_PI, 0);
  float elevation = FwRange(show, FW_PI / 16, 2 * FW_PI / 5);
  out[0] = FW_SKY_RADIUS * std::cos(azimuth);
  out[1] = FW_SKY_RADIUS * std::sin(azimuth);
  // Up is negative z. The elevation limits put the height between about 2738 and 13349 units.
  out[2] = -FW_SKY_RADIUS * std::sin(elevation);
}

// Normalised; near the centre of the cube it points up.
void FwDirection(EnvFireworks *show, float out[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = FwUniform(show) * 2 - 1;
  // The test is on the squared length, so vectors shorter than 0.1 are replaced.
  if (FwDot(out, out) < 0.01f) {
    out[0] = out[1] = 0;
    out[2] = -1;
  }
  FwNormalise(out);
}

// Velocity, acceleration, age and the light mark start at zero. fadeIn and hold are fractions of
// the lifetime, not seconds.
EnvFireworkParticle FwParticle(const float position[3], float lifetime, float startSize, float endSize,
                               const uint8_t color[4], float fadeIn, float hold) {
  EnvFireworkParticle p;
  memset(&p, 0, sizeof p);
  memcpy(p.position, position, sizeof p.position);
  p.lifetime = lifetime;
  p.startSize = startSize;
  p.endSize = endSize;
  memcpy(p.color, color, 4);
  p.fadeIn = fadeIn;
  p.hold = hold;
  return p;
}

void FwPaletteColor(EnvFireworks *show, uint8_t out[4]) {
  // The range must stay within the six colours of a palette. The table is red first and particles
  // are blue first, hence the swap below.
  const uint8_t *rgb = s_palettes[show->mode ? 1 : 0][show->random.Range(0, 5)];
  out[0] = rgb[2];
  out[1] = rgb[1];
  out[2] = rgb[0];
  out[3] = 0xff;
}

// One random number sets both the star speed and the flash size, so faster rings have bigger
// flashes: 0.5 gives speed 1850 and an end size of 5750.
void FwBurstRing(EnvFireworks *show, const float centre[3]) {
  float r = FwUniform(show);
  float speed = 1200 + 1300 * r;
  float axis[3];
  FwDirection(show, axis);
  float fadeIn = FwRange(show, 0.05f, 0.15f), hold = FwRange(show, 0, 0.6f);
  // The flash does not ask for the light, because it lasts 0.6 seconds while the invisible star
  // below lasts 2.
  EnvFireworksAddParticle(show, FIREWORK_ROW_BURST,
                          FwParticle(centre, 0.6f, 250, 5000 * (0.8f + 0.7f * r), s_white, fadeIn, hold), false);
  uint8_t color[4];
  FwPaletteColor(show, color);
  for (uint32_t k = 0; k < 60; ++k) {
    EnvFireworkParticle p = FwParticle(centre, 2.0f, 100, 500, color, 0.1f, 0.3f);
    if (k == 59) {
      // The invisible last star at the centre carries the light.
      p.startSize = p.endSize = 0;
      EnvFireworksAddParticle(show, FIREWORK_ROW_BURST, p, true);
      break;
    }
    float d[3];
    FwDirection(show, d);
    // A direction almost along the axis has little left after the projection below, so it is drawn
    // once more.
    if (FwDot(d, axis) >= 0.95f)
      FwDirection(show, d);
    // Removing the part along the axis flattens the burst into a plane. With axis (0,0,1),
    // (0.6,0,0.8) becomes (0.6,0,0) and then (1,0,0).
    float along = FwDot(d, axis);
    for (int i = 0; i < 3; ++i)
      d[i] -= along * axis[i];
    FwNormalise(d);
    for (int i = 0; i < 3; ++i)
      p.velocity[i] = d[i] * speed;
    EnvFireworksAddParticle(show, FIREWORK_ROW_BURST, p, false);
  }
}

void FwBurstSphere(EnvFireworks *show, const float centre[3]) {
  uint8_t color[4];
  FwPaletteColor(show, color);
  for (uint32_t k = 0; k < 100; ++k) {
    EnvFireworkParticle p = FwParticle(centre, 2.0f, 100, 1000, color, 0.1f, 0.3f);
    // 99 stars fly out; the hundredth stays at the centre without size and asks for the light.
    if (k == 99) {
      p.startSize = p.endSize = 0;
      EnvFireworksAddParticle(show, FIREWORK_ROW_SPHERE, p, true);
      break;
    }
    float d[3];
    FwDirection(show, d);
    for (int i = 0; i < 3; ++i)
      p.velocity[i] = d[i] * 2000;
    EnvFireworksAddParticle(show, FIREWORK_ROW_SPHERE, p, false);
  }
}

// False when the event is over.
bool FwEventStep(EnvFireworks *show, EnvFireworkEvent *e, float dt) {
  // A flash adds its one particle and ends within the same step.
  if (e->kind == FIREWORK_FLASH) {
    float at[3];
    FwSkyPoint(show, at);
    EnvFireworksAddParticle(show, FIREWORK_ROW_BURST, FwParticle(at, 0.6f, 250, 5000, s_white, 0.1f, 0), true);
    return false;
  }
  e->age += dt;
  float k = e->age / FW_RISE_TIME;
  // A long step must not carry the trail past the target.
  if (k > 1)
    k = 1;
  float at[3];
  for (int i = 0; i < 3; ++i)
    at[i] = e->start[i] + (e->target[i] - e->start[i]) * k;
  e->trailTimer += dt;
  // The threshold is 0.025 seconds, with at most one puff a step. At steps of 0.01 a puff comes on
  // the third, and the remainder is dropped.
  if (e->trailTimer > FW_RISE_TIME / FW_TRAIL_RATE) {
    e->trailTimer = 0;
    const uint8_t trail[4] = {0xff, 0xff, 0xff, 0x30};
    EnvFireworksAddParticle(show, FIREWORK_ROW_TRAIL, FwParticle(at, 2.0f, 100, 2000, trail, 0.1f, 0.4f), false);
  }
  // A rocket bursts on the step that ends its rise, also when the rise
  // ends exactly on a step: it never leaves without its burst.
  if (e->age >= FW_RISE_TIME) {
    if (e->kind == FIREWORK_RING)
      FwBurstRing(show, e->target);
    else
      FwBurstSphere(show, e->target);
  }
  return e->age < FW_RISE_TIME;
}

void FwEventFree(EnvFireworkEvent *e) {
  ASSERT(s_liveEvents);
  --s_liveEvents;
  delete e;
}

void FwLaunch(EnvFireworks *show, uint32_t kind) {
  // The parentheses zero the event, so next is null and both timers start at 0.
  EnvFireworkEvent *e = new EnvFireworkEvent();
  e->kind = kind;
  if (kind != FIREWORK_FLASH) {
    FwSkyPoint(show, e->target);
    memcpy(e->start, e->target, sizeof e->start);
    // The start shares x and y with the target, so the rocket rises straight up from z = 0.
    e->start[2] = 0;
  }
  // The event is counted before the test, so FwEventFree balances the count. The launch that would
  // reach 20 is dropped and 19 remain.
  if (++s_liveEvents >= FIREWORK_MAX_EVENTS) {
    FwEventFree(e);
    return;
  }
  EnvFireworkEvent **tail = &show->events;
  while (*tail)
    tail = &(*tail)->next;
  *tail = e;
}

void FwDarken(EnvFireworks *show) {
  show->lightOwned = 0;
  GrLightSetDiffuse(show->light, s_black, 0);
}

float FwFade(const EnvFireworkParticle &p, float t) {
  float f;
  float plateau = p.fadeIn + p.hold;
  if (p.fadeIn != 0 && t < p.fadeIn)
    f = t / p.fadeIn;
  else if (t >= plateau)
    f = plateau < 1 ? 1 - (t - plateau) / (1 - plateau) : 0;
  else
    f = 1;
  return f < 0 ? 0 : f > 1 ? 1 : f;
}

// The row's bound is the box of its quads: it holds this step's new
// particles as well, and an empty row gets an empty box at the origin.
void FwBuildRow(EnvFireworks *show, uint32_t row, const float U[3], const float R[3]) {
  float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  TArray<EnvFireworkParticle> &particles = show->particles[row];
  uint32_t n = particles.Count();
  if (n > FW_MAX_DRAWN)
    n = FW_MAX_DRAWN;
  uint8_t *v = (uint8_t *)GrDynasetLockVertices(show->rows[row], 4 * n);
  uint16_t *ix = GrDynasetLockIndices(show->rows[row], 6 * n);
  const float corner[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};  // U, R multiples
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (uint32_t k = 0; k < n; ++k) {
    const EnvFireworkParticle &p = particles[k];
    // A lifetime of zero or less counts as fully spent, avoiding a division by zero.
    float t = p.lifetime > 0 ? p.age / p.lifetime : 1;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    float s = p.startSize + (p.endSize - p.startSize) * t;
    float f = FwFade(p, t);
    // Integer steps: alpha 48 at half fade is 48 x 127 / 255 = 23.
    uint32_t alpha = (uint32_t)p.color[3] * (uint32_t)std::floor(f * 255) / 255;
    uint32_t color = p.color[0] | (uint32_t)p.color[1] << 8 | (uint32_t)p.color[2] << 16 | alpha << 24;
    for (int c = 0; c < 4; ++c) {
      float pos[3];
      for (int i = 0; i < 3; ++i)
        pos[i] = p.position[i] + (corner[c][0] * U[i] + corner[c][1] * R[i]) * s;
      for (int i = 0; i < 3; ++i) {
        // The very first corner seeds both limits; otherwise the origin would be in the box of a
        // row far from it.
        min[i] = (k || c) && min[i] < pos[i] ? min[i] : pos[i];
        max[i] = (k || c) && max[i] > pos[i] ? max[i] : pos[i];
      }
      uint8_t *out = v + (4 * k + c) * 24;
      memcpy(out, pos, 12);
      memcpy(out + 12, &color, 4);
      memcpy(out + 16, uv[c], 8);
    }
    if (p.carriesLight) {
      // The show is centred on the origin, so the light points from the particle towards it.
      float dir[3] = {-p.position[0], -p.position[1], -p.position[2]};
      FwNormalise(dir);
      GrLightSetDirection(show->light, dir, false);
      const uint8_t rgb[3] = {p.color[2], p.color[1], p.color[0]};
      GrLightSetDiffuse(show->light, rgb, FW_LIGHT_FACTOR * f);
    }
    // The largest k is 16383, giving base 65532 and a last index of 65535, which just fits.
    const uint16_t b = (uint16_t)(4 * k);
    const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 3), (uint16_t)(b + 3), (uint16_t)(b + 1),
                              (uint16_t)(b + 2)};
    memcpy(ix + 6 * k, quad, sizeof quad);
  }
  GrDynasetUnlockIndices(show->rows[row]);
  GrDynasetUnlockVertices(show->rows[row], min, max);
}

}  // namespace

EnvFireworks *EnvFireworksCreate(const char16_t *const textures[FIREWORK_ROWS], const char16_t *sound,
                                 uint32_t mode) {
  // The parentheses zero the launch timers too, so the first update launches one event of each
  // kind.
  EnvFireworks *show = new EnvFireworks();
  show->mode = mode;
  show->random.Init(RandomUnsigned());
  for (TArray<EnvFireworkParticle> &row : show->particles)
    row.m_chunk = 3;
  static const uint32_t ops[FIREWORK_ROWS] = {4, 4, 7, 4};
  HHandle geometry[FIREWORK_ROWS];
  HGrMaterial materials[FIREWORK_ROWS];
  for (uint32_t i = 0; i < FIREWORK_ROWS; ++i) {
    // Kept in the show as well as passed to the model, because FwBuildRow locks the row again on
    // each update.
    show->rows[i] = GrDynasetCreate(FW_FVF, 0);
    geometry[i] = show->rows[i];
    HGrTexture texture = textures && textures[i] ? GrTextureLoad(textures[i], 0) : GrBuildSolidTexture(0xffffffff);
    uint32_t op = ops[i], stage = 0x1e2;
    materials[i] = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x1c0, op == 7 ? 9 : 10);
    HandleCloseSafe(texture);
  }
  show->model = GrModelCreate(FIREWORK_ROWS, geometry, materials, nullptr, nullptr);
  for (HGrMaterial m : materials)
    HandleCloseSafe(m);
  if (show->model) {
    // The transform is set under a pushed identity, so whatever world matrix the caller has in
    // force does not reach the model.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(show->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  show->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, s_black, 0);
  const float down[3] = {0, 0, 1};
  GrLightSetDirection(show->light, down, false);
  if (sound)
    show->sound = SndPlay(sound, 1);
  return show;
}

void EnvFireworksDestroy(EnvFireworks *show) {
  // Unlinks each event before freeing it, which also gives its place in the shared count back to
  // other shows.
  while (EnvFireworkEvent *e = show->events) {
    show->events = e->next;
    FwEventFree(e);
  }
  HandleCloseSafe(show->model);
  for (HGrDynaset row : show->rows)
    HandleCloseSafe(row);
  HandleCloseSafe(show->light);
  HandleCloseSafe(show->sound);
  delete show;
}

void EnvFireworksSeed(EnvFireworks *show, uint32_t seed) { show->random.Init(seed); }

uint32_t EnvFireworksLiveEvents() { return s_liveEvents; }

void EnvFireworksAddParticle(EnvFireworks *show, uint32_t row, const EnvFireworkParticle &particle,
                             bool wantsLight) {
  ASSERT(row < FIREWORK_ROWS);
  uint32_t index = show->particles[row].Add(particle);
  // The first claimant keeps the light until it expires; the mark goes on the stored element, not
  // on the caller's particle.
  if (wantsLight && !show->lightOwned) {
    show->lightOwned = 1;
    show->particles[row][index].carriesLight = 1;
  }
}

void EnvFireworksUpdate(EnvFireworks *show, float dt, const float focus[3], const float viewDirection[3]) {
  (void)focus;
  for (uint32_t kind = 0; kind < FIREWORK_KINDS; ++kind) {
    float &timer = show->launchTimers[kind];
    timer -= dt;
    if (timer <= 0) {
      float r1 = FwUniform(show), r2 = FwUniform(show);
      const float a = s_launch[kind][0], b = s_launch[kind][1];
      // The interval is replaced, not added to, so a long step launches one event a kind. For kind
      // 1, r1 = 0.5 and r2 = 0.4 give 0.5 x 1.9 = 0.95 seconds.
      timer = r1 * (a + (b - a) * r2);
      FwLaunch(show, kind);
    }
  }

  const float *v = viewDirection;
  // Horizontal and at right angles to the view. Looking along (1,0,0) gives R = (0,-1,0) and U =
  // (0,0,-1). U keeps the length of viewDirection, so that should be a unit vector.
  float R[3] = {v[1], -v[0], 0};
  // Looking straight up or down any horizontal side will do.
  if (R[0] == 0 && R[1] == 0)
    R[0] = 1;
  FwNormalise(R);
  float U[3] = {v[1] * R[2] - v[2] * R[1], v[2] * R[0] - v[0] * R[2], v[0] * R[1] - v[1] * R[0]};
  for (int i = 0; i < 3; ++i) {
    // Halved because corners lie at plus and minus one, which makes a particle's size the full
    // edge of its quad.
    R[i] *= 0.5f;
    U[i] *= 0.5f;
  }

  for (TArray<EnvFireworkParticle> &row : show->particles) {
    // Walking down from the end means that an element moved into a freed slot has already been
    // stepped.
    for (uint32_t k = row.Count(); k-- > 0;) {
      EnvFireworkParticle &p = row[k];
      p.age += dt;
      if (p.age <= p.lifetime) {
        for (int i = 0; i < 3; ++i) {
          // Position uses the old velocity plus half the acceleration, which is exact for a
          // constant acceleration; swapping these lines would count it too much.
          p.position[i] += (p.acceleration[i] * dt / 2 + p.velocity[i]) * dt;
          p.velocity[i] += p.acceleration[i] * dt;
        }
        continue;
      }
      // Must precede the delete, after which p no longer refers to this particle.
      if (p.carriesLight)
        FwDarken(show);
      row.DeleteUnordered(k);
    }
  }

  // The link points at whichever pointer leads to the event, so the head needs no special case
  // when unlinking.
  for (EnvFireworkEvent **link = &show->events; *link;) {
    EnvFireworkEvent *e = *link;
    if (FwEventStep(show, e, dt)) {
      link = &e->next;
      continue;
    }
    *link = e->next;
    FwEventFree(e);
  }

  for (uint32_t row = 0; row < FIREWORK_ROWS; ++row)
    FwBuildRow(show, row, U, R);
}

void EnvFireworksBuildRenderList(EnvFireworks *show, TArray<HGrModel> *list) {
  if (show->model)
    list->Add(show->model);
}
