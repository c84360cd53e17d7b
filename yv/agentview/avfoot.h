// Map-bound services of the agent views: what they know of the current
// map, the footprints characters leave on the terrain, and the coarse grid
// of where the controlled character has walked.
//
// Threads: the UI and game thread only, no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grdyn.h"
#include "engine/model/model.h"

enum : uint32_t {
  AV_MAP_OUTPOST = 0,
  AV_MAP_GAME = 1,
  AV_MAP_NONE = 2,

  FOOTPRINT_CHUNK_SIZE = 3072,
  FOOTPRINT_MAX_CHUNKS = 256,
  FOOTPRINT_MAX_VERTICES = 512,
  WALKED_CELL_SIZE = 1152,
  WALKED_CELL_SET = 0x8000,
};

// What the map services read of the rest of the client; the defaults are
// the map's own calls and "no mission" where the mission client is not
// linked in.
struct AvMapApi {
  void (*rect)(float rect[4]);
  uint32_t (*missionMap)();  // AV_MAP_*
  uint32_t (*missionId)();
  // The mission record's flags and type words of a mission id.
  bool (*missionRecord)(uint32_t missionId, uint32_t *flags, uint32_t *type);
  uint32_t (*surfaceType)(float x, float y, int32_t plane);
  // The ground's altitude and normal under a point; false off the ground.
  bool (*ground)(float x, float y, int32_t plane, float *altitude, float normal[3]);
  // Whether the device takes the shader footprint material.
  bool (*shaderPath)();
  // A texture of an archive file (a new reference).
  HGrTexture (*textureLoad)(uint32_t fileId, uint32_t flags);
};
const AvMapApi &AvMapServ();
// Null restores the defaults; returns the previous table.
const AvMapApi *AvSetMapApi(const AvMapApi *api);
// The real entries, which null restores (start-up installs them).
const AvMapApi *AvDefaultMapApi();

//============================================================================
// Map data
//============================================================================

void AvMapInit();
void AvMapRelease();
uint32_t AvMapGetKind();
uint32_t AvMapGetMissionFlags();
uint32_t AvMapGetMissionType();
void AvMapGetRect(float rect[4]);
// (x, y, ground altitude) and one unit below the ground.
void AvGroundPoint(float out[3], float x, float y, int32_t plane);
void AvGroundPointBelow(float out[3], float x, float y);

// The agent decal list: nothing adds decals, so these keep nothing.
void DecalsInit();
void DecalsAdvance(float elapsed);
void DecalsShutdown();

//============================================================================
// Footprints
//============================================================================

void FootprintsInit();
void FootprintsShutdown();
// One print at position {x, y, z} on plane, the facing a unit 2-D vector,
// size s (14s long, 7s wide), print kind 0-3.
void FootprintAdd(const float position[3], int32_t plane, const float facing[2], float size,
                  uint32_t kind);
// Adds the graphics models of the chunks around the camera eye.
void FootprintsCollect(float eyeX, float eyeY, TArray<HGrModel> *models);

// For tests: the chunk of a chunk coordinate, its vertex count in use, the
// number of prints it holds, and the number of chunks.
struct FootprintChunkInfo {
  uint32_t vertexCount;  // in use, at most FOOTPRINT_MAX_VERTICES
  uint32_t ringPos;
  uint32_t indexCount;
  uint32_t prints;
  float minZ, maxZ;
  HGrDynaset dynaset;
  const uint16_t *indices;
};
bool FootprintChunkGet(int32_t cx, int32_t cy, FootprintChunkInfo *info);
uint32_t FootprintChunkCount();
// The vertex stride of the footprint vertices in use (56 or 20).
uint32_t FootprintVertexBytes();

// The shader path's built-in material and its programs
// (avfootmatdata.cpp, generated).
struct AvFootBlob {
  const uint8_t *data;
  uint32_t bytes;
};
enum : uint32_t {
  FOOT_BLOB_VERTEX,
  FOOT_BLOB_PIXEL,
  FOOT_BLOB_MATERIAL,
  FOOT_BLOBS,
};
AvFootBlob AvFootBuiltinBlob(uint32_t which);
// The programs' constants, the vertex program's first, in register order.
extern const char *const FOOT_PROGRAM_CONSTANTS[];
extern const uint32_t FOOT_PROGRAM_CONSTANT_COUNT;

//============================================================================
// Walked-path grid
//============================================================================

void WalkedPathMark(float x, float y);
// The cells, row by row; null before a map.
const uint16_t *AvGetWalkedGridCells(uint32_t *width, uint32_t *height);
