// A fireworks show: flashes in the sky and rockets that burst into a ring
// or a sphere of stars. Every particle is a camera-facing quad; the
// particles of a row share one dynamic vertex set and material, and the
// four rows form one model. The latest burst drives a directional light.
//
// Threads: the thread that drives the map and the device.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/random.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/sound/sound.h"

enum : uint32_t {
  FIREWORK_ROW_BURST = 0,   // flashes and ring stars
  FIREWORK_ROW_SPHERE = 1,  // sphere stars
  FIREWORK_ROW_TRAIL = 2,   // rocket trails
  FIREWORK_ROWS = 4,        // the last row stays empty
};

enum : uint32_t {
  FIREWORK_FLASH = 0,
  FIREWORK_RING = 1,
  FIREWORK_SPHERE = 2,
  FIREWORK_KINDS = 3,
};

// At most this many events live at once, over every show.
constexpr uint32_t FIREWORK_MAX_EVENTS = 20;

struct EnvFireworkParticle {
  float position[3], velocity[3], acceleration[3];
  float age, lifetime, startSize, endSize;
  uint8_t color[4];  // blue, green, red, alpha
  uint32_t carriesLight;
  float fadeIn, hold;
};

struct EnvFireworkEvent {
  EnvFireworkEvent *next;
  uint32_t kind;  // FIREWORK_*
  // Rockets only.
  float start[3], target[3];
  float age, trailTimer;
};

struct EnvFireworks {
  HGrDynaset rows[FIREWORK_ROWS];
  EnvFireworkEvent *events;  // in launch order
  HGrLight light;
  uint32_t lightOwned;  // 1 while a particle carries the light
  HGrModel model;
  float launchTimers[FIREWORK_KINDS];
  TArray<EnvFireworkParticle> particles[FIREWORK_ROWS];
  HSound sound;
  uint32_t mode;  // 0 the warm palette, else the cool one
  CRandomLcg random;
};

// textures: one per row (none draws the row untextured); sound, when
// given, plays from the start of the show to its end.
EnvFireworks *EnvFireworksCreate(const char16_t *const textures[FIREWORK_ROWS], const char16_t *sound,
                                 uint32_t mode);
// focus is not used: the show is drawn with the sky, round the viewer.
void EnvFireworksUpdate(EnvFireworks *show, float dt, const float focus[3], const float viewDirection[3]);
void EnvFireworksBuildRenderList(EnvFireworks *show, TArray<HGrModel> *list);
void EnvFireworksDestroy(EnvFireworks *show);

// The show draws from its own generator, seeded from the context's at
// creation; a test reseeds it for a known sequence.
void EnvFireworksSeed(EnvFireworks *show, uint32_t seed);
// Live events of every show.
uint32_t EnvFireworksLiveEvents();
// Appends a particle to a row; with wantsLight it takes the light when no
// other particle holds it.
void EnvFireworksAddParticle(EnvFireworks *show, uint32_t row, const EnvFireworkParticle &particle,
                             bool wantsLight);
