// The map record and the map file: a chunk container whose chunks each
// belong to one module of the map. A chunk id joins the module's base id,
// the chunk type (data or the chunk's file-name list) and the data stage.
// The client loads only the Bloated stage and makes it from the shipped
// Stripped stage itself, storing the result as stream 1 of the archive file.
//
// Threads: the thread that owns the current property context; nothing here
// takes a lock.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/map/locations/loc.h"
#include "engine/map/maplight.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapvisdata.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"

typedef HHandle HGrModel;

// ---------------------------------------------------------------------------
// Chunk ids

enum : uint32_t {
  MAP_TYPE_CLIENT = 0,  // the only type this client loads and creates
  MAP_TYPE_EDIT = 1,    // Raw stage only
  MAP_TYPE_SERVER = 2,
  MAP_TYPE_FULL = 3,  // Bloated, keeping the editor chunks
  MAP_TYPES = 4,
};

enum : uint32_t {
  MAP_CHUNK_HEADER = 0,
  MAP_CHUNK_EDITOR_OLD = 1,
  MAP_CHUNK_TERRAIN = 2,
  MAP_CHUNK_ZONES = 3,
  MAP_CHUNK_PROPS = 4,
  MAP_CHUNK_WATER = 6,
  MAP_CHUNK_MISSION = 7,
  MAP_CHUNK_PATH = 8,
  MAP_CHUNK_ENVIRONMENT = 9,
  MAP_CHUNK_LOCATIONS = 10,
  MAP_CHUNK_PARAMS = 12,
  MAP_CHUNK_EDITOR = 13,
  MAP_CHUNK_COLLISION = 14,
  MAP_CHUNK_LIGHT = 15,
  MAP_CHUNK_SHORE = 16,
  MAP_CHUNK_SIGHT = 17,
  MAP_CHUNK_SOUND = 18,
  MAP_CHUNK_CUBEMAP = 19,
  MAP_CHUNK_VISDATA = 20,
  MAP_CHUNK_OCCLUDERS = 21,
  MAP_CHUNK_PATHENGINE = 22,
  MAP_CHUNK_KINDS = 23,
};

enum : uint32_t {
  MAP_CHUNK_TYPE_DATA = 0,
  MAP_CHUNK_TYPE_DEPENDENCIES = 1,
  MAP_CHUNK_TYPES = 2,
};

constexpr uint32_t TYPE_SHIFT = 24;
constexpr uint32_t STAGE_SHIFT = 28;

inline uint32_t MapChunkId(uint32_t baseId, uint32_t chunkType, uint32_t stage) {
  return baseId | chunkType << TYPE_SHIFT | stage << STAGE_SHIFT;
}

constexpr uint32_t MAP_HEADER_SIGNATURE = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr uint32_t MAP_PATH_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_PATH_SIGNATURE_OLD = 0x76981124;  // still read
constexpr uint32_t MAP_PATH_VERSION = 1;
constexpr uint32_t MAP_PATH_MAX_CHARS = 259;
constexpr float MAP_DEFAULT_DIMS = 6144.0f;

// ---------------------------------------------------------------------------
// The map record

struct MapOverlayList;

struct MapData {
  uint32_t type;
  MapParams params;
  LocLocations *locations;
  MapMission mission;
  void *path;
  void *pathEngine;
  void *props;
  void *sight;
  void *terrain;
  void *collision;
  int32_t id;
  uint32_t viewCount;  // the frame stamp of the props and zones
  float eye[3];
  float target[3];
  float up[3];
  uint32_t cinematic;
  uint32_t frameFlags;  // MAP_FRAME_*
  void *cubeMap;
  uint32_t pathOverlayShown;
  void *environment;
  MapLight *light;
  uint32_t renderParts;  // MAP_RENDER_*
  TArray<HGrModel> renderModels{64};
  void *occluders;
  void *shore;
  void *sound;
  MapVisData *visData;
  void *water;
  void *zones;
  MapOverlayList *overlays;
};

enum : uint32_t {
  MAP_FRAME_VIEW_SET = 0x1,  // a view was set since the last snapshot
  MAP_FRAME_PRESENTED = 0x2,
};

enum : uint32_t {
  MAP_RENDER_OVERLAYS = 0x1,
  MAP_RENDER_WATER = 0x2,  // the water layer of the visibility grid has a visible cell
};

// What the bloat handlers of one conversion hand each other.
struct MapBloatState {
  MapParams params;
  void *props;
  void *zones;
  void *terrain;
  void *collision;
};

// A fresh record: everything zero but the mission's lists, the render list
// and renderParts (all bits).
MapData *MapDataAlloc();
// Frees a record from MapDataAlloc whose chunks are gone.
void MapDataFree(MapData *map);

// ---------------------------------------------------------------------------
// Chunk handlers

typedef void (*MapChunkCreateProc)(const float dims[2], uint32_t type, uint32_t stage,
                                   MsProgress *progress, MapData *map);
typedef void (*MapChunkDestroyProc)(uint32_t stage, MapData *map);
// data is null (bytes 0) when the chunk has only a file-name list; names is
// null when it has no names.
typedef bool (*MapChunkLoadProc)(uint32_t stage, const char16_t *fileName, uint32_t type,
                                 uint32_t reserved, uint32_t bytes, const void *data,
                                 const char16_t *names, MsProgress *progress, MapData *map);
// Writes the converted chunk to out; writing nothing keeps the source bytes.
typedef bool (*MapChunkBloatProc)(uint32_t stage, uint32_t type, uint32_t bytes, const void *data,
                                  const char16_t *names, MapBloatState *state,
                                  MsProgress *progress, TArray<uint8_t> *out);

struct MapChunkInfo {
  MapChunkCreateProc create;
  MapChunkDestroyProc destroy;
  MapChunkLoadProc load;
  MapChunkBloatProc bloat;
  const char16_t *name;
};

const MapChunkInfo *MapGetChunkInfo(uint32_t baseId);

// ---------------------------------------------------------------------------
// Maps and files

// A map without a file; never fails.
MapData *MapDataCreate(uint32_t type, const float dims[2], MsProgress *progress);
// Null, with one log line, when the file is damaged. The reserved word goes
// to every load handler.
MapData *MapDataLoad(uint32_t type, const char16_t *fileName, uint32_t reserved, uint32_t bytes,
                     const void *data, MsProgress *progress);
void MapDataDestroy(MapData *map);
// Converts a whole map file to targetStage and appends the serialised result
// to out; false, with out left as it was, when a chunk is damaged or missing.
// The converter, when given, rewrites each file name of the lists.
typedef const char16_t *(*MapNameConvertProc)(const char16_t *name, uint32_t chars,
                                              char16_t *buffer, void *param);
bool MapDataConvert(const char16_t *fileName, uint32_t bytes, const void *data, uint32_t type,
                    uint32_t targetStage, MsProgress *progress, TArray<uint8_t> *out,
                    MapNameConvertProc converter, void *converterParam);

// Loads through the archive (stream 1, the Bloated copy), converting the
// shipped stream 0 once when that fails. cache, when it holds data, is
// loaded instead; when empty it receives the bytes read.
MapData *MapLoadFile(const char16_t *fileName, uint32_t type, uint32_t reserved,
                     TArray<uint8_t> *cache, MsProgress *progress);
bool MapRebloatFile(uint32_t fileId, uint32_t type, uint32_t bytes, const void *data,
                    TArray<uint8_t> *out, MsProgress *progress);
// For the content downloader: a client-type rebloat; out may be null.
bool MapRebloatDownload(uint32_t fileId, uint32_t bytes, const void *data, TArray<uint8_t> *out,
                        MsProgressProc callback, void *user);

// "corrupt" or "missing" for a chunk.
void MapDataReportChunk(int32_t severity, const char16_t *fileName, const char16_t *what,
                        const char16_t *chunkName, uint32_t stage, uint32_t chunkType);
// Whether the active event context replays a recording (the map then keeps
// its warnings to itself); false without an event context.
bool MapIsPlayback();
// A file name as messages show it: an archive id as "%#08x".
const char16_t *MapDisplayName(const char16_t *fileName, char16_t buffer[16]);

// ---------------------------------------------------------------------------
// File-name lists

// Appends the list's names, each with its terminator (no final empty name);
// false, with names as on entry, for a damaged list.
bool MapPathRead(uint32_t bytes, const void *data, TArray<char16_t> *names);
// Writes the names (ended by an empty one) as a list chunk.
void MapPathWrite(const char16_t *names, TArray<uint8_t> *out);
// True for 1 to 259 characters; logs the name otherwise.
bool MapPathCheckName(const char16_t *name, uint32_t *length);
