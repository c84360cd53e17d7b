// Map ambient sounds: the Sound chunk places sources of looping sounds on
// the map; every frame two layers are mixed from the listener's position.
// Layer A plays the first sounds of the sources in range, weighted by
// distance, with the map's background sound filling the share they leave;
// layer B plays the second sound of the one source that dominates, or the
// map's default second sound.
//
// Threads: the thread that owns the map.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

constexpr uint32_t MAP_SOUND_SIGNATURE = 0x6D736E64;  // stored as "dnsm"
constexpr uint32_t MAP_SOUND_VERSION = 2;
constexpr uint32_t MAP_SOUND_PLAYING = 4;  // the loudest entries a layer keeps

struct MapSoundSource {
  const char16_t *first;   // interned, or null
  const char16_t *second;  // interned, or null
  float x, y;
  float inner2, middle2, outer2;  // squared radii
};

struct MapSoundEntry {
  uint32_t failed;   // playing failed; never retried
  uint32_t counter;  // the layer's pass that last contributed
  int32_t key;       // source index, -1 for the map's own sound
  const char16_t *name;
  HHandle sound;
  float weight;
};

struct MapSoundLayer {
  uint32_t enabled;
  uint32_t counter;
  TArray<MapSoundEntry> entries{10};
};

struct MapSound {
  const char16_t *background;     // interned, or null
  const char16_t *defaultSecond;  // interned, or null
  TArray<MapSoundSource> sources{9};
  MapSoundLayer layerA;
  MapSoundLayer layerB;
};

// ---------------------------------------------------------------------------
// Chunk handlers

MapSound *MapSoundCreate();
// Null when the chunk is short or malformed: a wrong header or tag, or a
// name index past the file names (NUL-terminated strings ended by an empty
// one; null for none). Sources with an inner radius of 0 or a middle
// radius outside [inner, outer] are dropped.
MapSound *MapSoundLoad(uint32_t bytes, const void *data, const char16_t *names);
// Stops both layers; null is allowed.
void MapSoundDestroy(MapSound *sound);

// ---------------------------------------------------------------------------
// Per frame

void MapSoundUpdate(MapSound *sound, float x, float y);
// Disabling a layer stops its sounds with a short fade.
void MapSoundSetLayers(MapSound *sound, bool layerB, bool layerA);

// ---------------------------------------------------------------------------
// Names: one registry for the process, case-insensitive, counted.

const char16_t *MapSoundNameIntern(const char16_t *name);
void MapSoundNameRelease(const char16_t *name);
uint32_t MapSoundNameCount();  // distinct names held

// ---------------------------------------------------------------------------
// Seam: how sounds are played. Null restores the sound system.

struct MapSoundPlayer {
  HHandle (*play)(const char16_t *name, uint32_t flags);
  void (*stop)(HHandle sound, uint32_t fadeMs);
  void (*setVolume)(HHandle sound, float volume);
  void (*close)(HHandle sound);
};
void MapSoundSetPlayer(const MapSoundPlayer *player);
