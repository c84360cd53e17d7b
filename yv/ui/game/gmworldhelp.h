// Questions about the world map that the map window, the world map, the
// travel panel and the compass share: where a mission lies on the world
// map, which places the player knows and may travel to, which harbours a
// world offers, and whether a point of the world map is explored.
//
// World-map coordinates: one unit is 96 game units, x grows east, y south.
// UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "yv/const/const.h"

class CBitArray;
struct CharCliPosition;
struct ConstMissionChapterData;
struct ConstMissionClientData;

// Mission record columns.
enum : uint32_t {
  MISSION_COL_WORLD = 1,
  MISSION_COL_TYPE = 3,
  MISSION_COL_FLAGS = 4,
  MISSION_COL_HALL_COST = 10,
  MISSION_COL_HALL_STATE = 11,
  MISSION_COL_SUCCESSOR = 15,
  MISSION_COL_POINT_X = 16,
  MISSION_COL_POINT_Y = 17,
  MISSION_COL_RECT_A = 18,  // x0, y0, x1, y1: outposts
  MISSION_COL_RECT_B = 22,  // x0, y0, x1, y1: game maps
  MISSION_COL_MAP_IMAGE = 26,
  MISSION_COL_NAME = 29,
};

// Mission flags.
enum : uint32_t {
  MISSION_FLAG_HIDDEN = 0x20,
  MISSION_FLAG_KNOWN = 0x10000,     // known without exploring; no travel target
  MISSION_FLAG_NO_TRAIL = 0x40000,  // also: the map's own image may be used
  MISSION_FLAG_REPLACED = 0x8000000,
};

// MapGetLocationFlags bits.
enum : uint64_t {
  MAP_LOCATION_TRAVEL = 1,
  MAP_LOCATION_POINT = 2,
  MAP_LOCATION_TAG = 4,
  MAP_LOCATION_UNEXPLORED = 1ull << 32,
};

// Units of a world-map texel in game units.
constexpr float MAP_WORLD_UNIT = 96.0f;

struct MapWorldPoint {
  float x, y;
};

//============================================================================
// Queries
//============================================================================

// The game point in world-map units within rect {x0, y0, x1, y1}; an empty
// rect gives its corner (x0, y0).
MapWorldPoint MapWorldFromGame(const uint32_t rect[4], const float gamePoint[2]);
// Rectangle B in a game map, A in an outpost; the other when all zero.
void MapGetMissionRect(uint32_t mission, uint32_t rect[4]);
// The mission's own point, or the centre of its rectangle.
MapWorldPoint MapGetMissionPoint(uint32_t mission);
// Where the mission's name tag goes on the current world map; (+inf, +inf)
// when it has none there.
MapWorldPoint MapGetMissionTagPoint(const uint32_t rect[4], uint32_t mission);
// MAP_LOCATION_* bits of what the player may see of the mission.
uint64_t MapGetLocationFlags(uint32_t mission);
// The harbour destinations reachable from sourceWorld (< WORLDS).
void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t> *portList);
// The guild-hall state of a world-2 mission; 4 for other worlds.
uint32_t MapGetLocationState(uint32_t mission);
// Tag style 1, 2 or 5 of a location kind.
uint32_t MapTagStyleFromKind(int32_t kind);
// The map of the active challenge, or MISSIONS.
uint32_t MapGetActiveChallengeMap();
bool MapShowsTrail(uint32_t mapKind, uint32_t missionFlags);
// Whether the player has explored the world-map point; a map without an
// exploration grid is explored everywhere, a point off the grid is not.
bool MapIsExplored(const float worldMapPoint[2]);
// Whether the map window shows the mission's own map image.
bool MapWindowUsesMissionImage();

//============================================================================
// Seams
//============================================================================

// The character, mission and guild clients, the fixed tables and the map.
// Defaults are the real modules; tests install fakes. Null restores the
// default. Returns the previous table.
struct GmWorldHelpServices {
  const ConstMissionClientData *(*missionData)(uint32_t mission);  // ConstMissionGetClientData
  const ConstMissionChapterData *(*chapterData)(uint32_t chapter); // ConstMissionGetChapterData
  const CBitArray *(*locationBits)();                               // CharCliGetLocationBits
  const uint32_t *(*mapDims)();                                     // CharCliMapGetDims
  const CBitArray *(*mapBits)();                                    // CharCliMapGetBits
  bool (*challengeActive)(uint32_t *id, CharCliPosition *position, uint32_t *map);
  bool (*isPvpCharacter)();                                         // CharCliIsPvpCharacter
  bool (*isObserver)();                                             // MissionCliIsObserver
  uint32_t (*mapKind)();                                            // MissionCliGetMap
  uint32_t (*world)();                                              // MissionCliGetWorld
  uint32_t (*missionId)();                                          // MissionCliGetMissionId
  uint32_t (*missionFlags)();                                       // MissionCliGetMissionFlags
  void (*mapRect)(float rect[4]);                                   // MapGetRect
  // The guild's hall standing compared with a world-2 mission's cost.
  uint32_t (*guildHallValue)();
  const ConstWorldData *(*worldData)(uint32_t world);               // ConstWorldGet
  const uint32_t *(*chunkFile)(uint32_t world, ConstWorldMapCell chunk);  // ConstWorldMapGetChunkFile
};
const GmWorldHelpServices *GmWorldHelpSetServices(const GmWorldHelpServices *services);
// The real entries, which null restores (start-up installs them).
const GmWorldHelpServices *GmWorldHelpDefaultServices();
const GmWorldHelpServices &GmWorldHelpSvc();
