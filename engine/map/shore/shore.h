// Shores: animated wave strips along the coastlines of a map. The Shore
// chunk keeps point chains along the water's edge; strips are built from
// them per 3,072-unit cell and two offset waves run over each chain.
//
// Threads: the thread that owns the map.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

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

// The strips of one 3,072-unit cell: the waves' periods (1 / rate, 0 for a
// still wave) of its chains, and the two models drawing the two waves.
struct ShoreCell {
  uint32_t count;
  float *rates;     // count entries, owned
  HHandle modelA;   // null when the cell has no strips
  HHandle modelB;
};

constexpr int32_t SHORE_GRID = 11;
constexpr int32_t SHORE_REACH = 5;  // cells either side of the camera's

// Material state bits.
enum : uint32_t {
  SHORE_MATERIAL_UNTESTED = 0x1,
  SHORE_MATERIAL_PASSES = 0x2,
};

struct Shore {
  TArray<ShoreChain *> chains{64};
  float lastPos[3];
  // The window of built cells {x0, y0, x1, y1} (x1, y1 exclusive; all 0 when
  // empty), the map's cell range and the cell coordinates of record 0.
  int32_t window[4];
  int32_t cellRange[4];
  int32_t gridOrigin[2];
  ShoreCell cells[SHORE_GRID * SHORE_GRID];
  double time;
  float lightDir[3];
  uint8_t color[3];  // red, green, blue
  float mapRect[4];  // min x, min y, max x, max y
  uint32_t materialState;
  TArray<HHandle> visible{64};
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
// terrain takes them (bytes blue, green, red).
void ShoreSetLighting(Shore *shore, const float direction[3], const uint8_t color1[3],
                      float scale1, const uint8_t color2[3], float scale2);
// Moves the window of built cells with the eye (clamped to the map), then
// runs the waves for the elapsed time and lowers the strips to the water
// (altitudes grow downward; a water above 0 lifts them).
void ShoreUpdate(Shore *shore, float elapsed, float waterAltitude, const float eye[3]);
// Appends model A and B of every built cell the visibility grid shows; the
// handles stay the shore's.
void ShoreAddModels(Shore *shore, TArray<HHandle> *models);

// The ground layer's rows of level 4 of the map's visibility grid (25 rows
// of one word, bit c = column c, row 0 nearest the map's largest y), a
// window of 25 x 25 chunks centred on the camera's chunk. Installed by the
// map; without it every cell counts as seen. Returns the previous one.
typedef const uint32_t *(*ShoreVisDataProc)();
ShoreVisDataProc ShoreSetVisDataProc(ShoreVisDataProc proc);

// The chain's texture size, read from the image once; 128 x 128 with a
// message when it cannot be read.
void ShoreGetTextureDims(ShoreChain *chain, uint32_t dims[2]);
