// Shores: animated wave strips along the coastlines of a map. The Shore
// chunk keeps point chains along the water's edge; strips are built from
// them per 3,072-unit cell and two offset waves run over each chain.
//
// Threads: the thread that owns the map.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr uint32_t SHORE_SIGNATURE = 0x53484F52;  // stored as "ROHS"
constexpr uint32_t SHORE_VERSION = 3;
constexpr float SHORE_CELL = 3072.0f;

struct ShorePoint {
  float x, y;
};

struct ShoreChain {
  float waveRate;
  float bounds[4];  // min x, min y, max x, max y of the points
  float height;
  uint32_t closed;  // the last point connects to the first
  float alpha;      // 0 to 1
  uint32_t texDims[2];  // 0 until first asked
  TArray<char16_t> texture{16};
  TArray<ShorePoint> points{16};
};

struct Shore {
  TArray<ShoreChain *> chains{64};
  float mapRect[4];  // min x, min y, max x, max y
  float lastPos[3];
  double time;
  float lightDir[3];
  uint8_t color[3];  // red, green, blue
};

// Strip vertex: position, ARGB colour, texture coordinates.
struct ShoreVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// ---------------------------------------------------------------------------
// Chunk handlers

Shore *ShoreCreate(const float mapRect[4]);
// Null when the chunk is short or malformed: a wrong header, an alpha
// outside [0, 1], a chain of fewer than two points or a texture index past
// the file names (names: NUL-terminated strings ended by an empty one, or
// null for none).
Shore *ShoreLoad(const float mapRect[4], uint32_t bytes, const void *data, const char16_t *names);
void ShoreDestroy(Shore *shore);  // null is allowed

// ---------------------------------------------------------------------------
// Geometry, waves and light

// The strip of a chain for the cell rectangle {x0, y0, x1, y1} (x1, y1
// exclusive) with a texture of texDims; appends vertices and 16-bit indices.
void ShoreBuildStrip(const ShoreChain &chain, const float rect[4], const uint32_t texDims[2],
                     TArray<ShoreVertex> *vertices, TArray<uint16_t> *indices);
// The phase of wave A or B (second) after time seconds for the stored
// value period (1 / the wave rate, 0 for a rate of 0).
float ShoreWavePhase(double time, float period, bool second);
// The alpha (0 to 0.9) and texture offset of a wave at phase.
void ShoreWaveShape(float phase, float *alpha, float *offset);
// The shore colour from the direction's z and the two colour pairs, as the
// terrain takes them (bytes red, green, blue).
void ShoreSetLighting(Shore *shore, const float direction[3], const uint8_t color1[3],
                      float scale1, const uint8_t color2[3], float scale2);
// Adds the elapsed time to the waves' clock.
void ShoreUpdate(Shore *shore, float elapsed, float waterAltitude, const float eye[3]);
