// The map: the world of one mission area, kept in slot 5 of the current
// property context from MapLoad to MapUnload or the next MapLoad. Every
// operation acts on the map of the calling thread's current context.
//
// Threads: the thread that owns the property context (the UI and game
// thread for the interactive one); nothing here takes a lock.
#pragma once

#include <cstdint>

#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trnquery.h"

struct MapStartPoint;

// ---------------------------------------------------------------------------
// Lifetime and identity

typedef void (*MapLoadProgressProc)(void *user, float value);

// Loads the map file and makes it current; a file that cannot be loaded
// gives an empty 6,144 x 6,144 map instead. The reserved word goes to every
// chunk handler unread; pass 0. False only without a name.
bool MapLoad(const char16_t *fileName, uint32_t reserved, MapLoadProgressProc callback, void *user);
// Stops every sound, destroys the current map and empties the slot.
void MapUnload();
bool MapIsCreated();
void MapSetId(int32_t id);
int32_t MapGetId();

// ---------------------------------------------------------------------------
// Frame

// Places the camera; outDir receives the unit vector from eye to target
// (zero when they meet).
void MapSetView(float time, const float eye[3], const float target[3], const float up[3],
                float outDir[3]);
void MapBeginCinematic();
void MapEndCinematic();  // nothing without a map
// A fireworks show under night settings until it is stopped; the names are
// files of the content archive. Both do nothing without an environment.
void MapStartFireworks(const char16_t *texture1, const char16_t *texture2, const char16_t *texture3,
                       const char16_t *texture4, const char16_t *skyTexture, const char16_t *sound,
                       uint32_t mode);
void MapStopFireworks();
// Copies the settings of the tagged source environment into the tagged
// target (the global settings when the target tag is missing) at once; the
// seconds are not used. Nothing without an environment; a missing source
// is logged.
void MapFadeEnvironment(uint32_t targetTag, uint32_t sourceTag, float seconds);

// ---------------------------------------------------------------------------
// Display preferences: process-wide, kept across maps

enum : uint32_t {
  MAP_PREF_VIS_DEBUG = 0,     // 0 or 1
  MAP_PREF_REFLECTIONS = 1,   // 0 to 3
  MAP_PREF_TEX_QUALITY = 2,   // 0 to 4
  MAP_PREF_HIGH_DETAIL = 3,   // truth value
};
constexpr uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
constexpr uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;

uint32_t MapGetPref(uint32_t index);
void MapSetPref(uint32_t index, uint32_t value);

// ---------------------------------------------------------------------------
// Developer displays (mapdev.cpp); each does nothing without a map.
// MapToggleVisDataHeights (mapvis.h) is the one that needs none.

// The props' debug look: mode 0 to 6, then back to 0.
void MapCyclePropVisMode();
// The terrain's chunk edges on or off.
void MapToggleTerrainDebug();
// The path map's walls and obstacles in one ARGB colour, or gone again.
void MapTogglePathDebug(uint32_t color);
// Occlusion planes are drawn only by developer builds: it says so in the log.
void MapShowOcclusionPlanes();

// ---------------------------------------------------------------------------
// Queries of the small chunks; each needs a map

// {x0, y0, x1, y1} in world units.
void MapGetRect(float rect[4]);
uint32_t MapGetStartPointCount(uint32_t type);
// Null when index is past the count.
const MapStartPoint *MapGetStartPoint(uint32_t type, uint32_t index);
void MapGetMissionCamera(float eye[3], float target[3]);

// ---------------------------------------------------------------------------
// Spatial queries (mapquery.cpp); each needs a map. Positions on the path
// maps are PathPos (map 0 the ground, others walkable layers of props);
// altitudes grow downwards.

struct PathPos;

enum : uint32_t {
  MAP_ELEMENT_CHUNK = 0,  // 3,072 x 3,072 units
  MAP_ELEMENT_TILE = 1,   // 96 x 96 units
  MAP_ELEMENTS = 2,
};

// Surface types are multiples of 4 below 64: bits 2-5 of a tile's flags,
// or a prop's kind of surface.
enum : uint32_t {
  MAP_SURFACE_NONE = 0,
  MAP_SURFACE_GROUND = 4,  // terrain tiles without a type of their own
};

// Line-of-sight flag: the terrain blocks too.
constexpr uint32_t MAP_SIGHT_TERRAIN = 0x10;

// The highest ground within radius of the point (the ground, or on a prop's
// map that prop's layer where it is higher); points off the map are moved
// onto it with a log line. False, altitude 0, when nothing is there.
// normal may be null; altitude may be null.
bool MapQueryAltitude(const PathPos &point, float radius, float *altitude, float normal[3]);
// MapQueryAltitude's altitude, 0 when nothing was found.
float MapGetAltitude(const PathPos &point, float radius);
// The terrain alone; 0, with a log line, off the terrain.
float MapQueryTerrainAltitude(const float point[2], float radius);
// Up (0, 0, -1) on props and off the terrain, else the ground's normal
// smoothed over the disc.
void MapQuerySurfaceNormal(const PathPos &point, float radius, float normal[3]);
uint32_t MapGetSurfaceType(const PathPos &point);

// Up to maxCount points of a walkable route (from itself not among them),
// at most maxLength long; a straight walk that arrives is taken as it is.
void MapFindPath(const PathPos &from, const PathPos &to, float maxLength, uint32_t maxCount,
                 uint32_t *count, PathPos *points);
// Walks the length of direction {dx, dy}; stopAtFirstBlock ends at the
// first wall, else the walk slides along walls.
void MapTraceDirection(const PathPos &start, const float direction[2], bool stopAtFirstBlock,
                       uint32_t maxCount, uint32_t *count, PathPos *points);
// The walking distance, the same both ways; beyond maxDistance (or without
// a route) maxDistance + 1. straight takes the straight line.
float MapQueryPathDistance(const PathPos &a, const PathPos &b, float maxDistance, bool straight);
// The fraction of the displacement at which a circle of moverRadius moving
// from start first touches a path obstacle, looking only at the obstacle
// cells within bounds {x0, y0, x1, y1}: 0 when it already overlaps one,
// +infinity (centre +infinity, radius 0) when it meets none.
float MapQueryPathObstacle(const PathPos &start, const float displacement[2], float moverRadius,
                           const float bounds[4], float obstacleCenter[2], float *obstacleRadius);
// On its path map itself (not only near it) and inside no obstacle.
bool MapIsOnPath(const PathPos &point);
// On its path map or within 50 units of it.
bool MapHasPathAt(const PathPos &point);
// Opens or closes the path map of a prop's walkable layer; nothing for an
// unknown prop or a layer without a path map.
void MapSetPropPathOpen(uint32_t propId, uint32_t layer, bool open);

// The server's commands to props, by prop id; a prop the current map does
// not have (or no map) is ignored. Play flags as ModelPlaySequence's; the
// prop keeps key and flags for a model loaded later.
void MapPropPlaySequence(uint32_t propId, uint32_t key, uint32_t playFlags);
// A five-value team tint (brightness, contrast, hue, saturation, value).
void MapPropSetTint(uint32_t propId, const float tint[5]);
// The blit texture of that id back to the one loaded with the model.
void MapPropRestoreTexture(uint32_t propId, uint32_t blitId);
// Paints the prop's textures for a team when its model loads; a key of 0 or
// a null painter removes it. The painter's third word is 1 when the model
// used blit texture 2.
typedef void (*MapPropPainterProc)(HHandle texture, uint32_t key, uint32_t usedBlit2);
void MapPropSetTeamPainter(uint32_t propId, uint32_t key, MapPropPainterProc painter);
// Path part n of the prop: free (true) or blocked.
void MapPropSetPathBlocked(uint32_t propId, uint32_t part, bool free);
// The prop's line-of-sight state, 1 or 2.
void MapPropSetSightState(uint32_t propId, uint32_t state);

// The first prop layer or ground along a unit direction within 25,000 units:
// the point hit and the path map there. False, (0, 0, 0) and map 0 for none.
bool MapQueryRayIntersect(const float origin[3], const float direction[3], float hit[3],
                          uint32_t *pathMap);
// The terrain alone; distance is the longest ray on entry and the distance
// to the hit afterwards.
bool MapQueryTerrainIntersect(const float origin[3], const float direction[3], float *distance);
// The nearest prop drawn this frame whose models the ray hits within
// *distance (shortened to the hit).
bool MapPickProp(const float origin[3], const float direction[3], float *distance,
                 uint32_t *propIndex);
// The model file name of a prop; null before it has a model.
const char16_t *MapGetPropName(uint32_t propIndex);
// The cube texture sampled nearest the point (a grey one when the map has
// none); no reference is added: it lives as long as the map.
HHandle MapGetNearestCubeMap(const float point[3]);
// Kind 1: a new handle to the map's global cube map, which the caller
// closes; null when the map has none, and for every other kind.
HHandle MapGetCubeMapTexture(uint32_t kind);
// Whether something blocks from -> to; *fraction is where, from 0 at from
// to 1 at to. Equal ends are never blocked. radius > 0 tests a thick line.
bool MapQueryLineOfSight(const float from[3], const float to[3], uint32_t flags, float *fraction,
                         float radius);
// Appends the ground points under the 2D segment from -> to (see
// TrnQueryLine); false when the segment misses the terrain.
bool MapQueryTerrainLine(const float from[3], const float to[3], TArray<TrnVertex> *points);

// ---------------------------------------------------------------------------
// Extents and grids of the terrain

// {0, 0, W + 1, H + 1}: the grid points, ends exclusive.
void MapGetGridRect(uint32_t rect[4]);
// The size of an element (MAP_ELEMENT_*).
void MapGetElementDims(float size[2], uint32_t element);
// Cursors over the terrain's heights and tile ids from the tile
// rectangle's first corner (x1 <= W + 1, y1 <= H + 1).
TGridCursor<float> MapClipRectToTerrain(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
TGridCursor<uint8_t> MapGetTerrainVisRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
// The world rectangle's grid points: see TrnQueryVertexRect.
bool MapQueryTerrainVertices(const float worldRect[4], uint32_t alignment, uint32_t rect[4],
                             uint32_t centre[2], uint32_t size[2]);
// The terrain's flags per tile id, and how many tile ids there are.
const uint32_t *MapGetTileIds(uint32_t *count);
