// The map visibility grid: a window of 400 x 400 cells (2 x 2 tiles each)
// around the camera, whose cells are marked when rays cast from the camera
// over the terrain see their ground (layer 0) or reach down to the water
// level (layer 1). Each layer is kept at five resolutions, a bit of level L
// being the OR of the 2 x 2 bits below it. Terrain, props, zones, shores
// and agents skip what their cells' bits say cannot be seen.
//
// Altitudes grow downwards: a smaller z is higher.
//
// Threads: one grid for the process, used by the thread that sets the view.
#pragma once

#include <cstdint>

struct MapData;

constexpr uint32_t MAP_CX = 400;
constexpr uint32_t MAP_CY = 400;
constexpr uint32_t MAP_CX_DWORDS = 13;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;
constexpr uint32_t MAP_VIS_TYPES = 2;
constexpr uint32_t MAP_CHUNK_SIZE = 32;  // tiles
constexpr uint32_t CAMERA_CHUNK_X = 12;
constexpr uint32_t CAMERA_CHUNK_Y = 12;
constexpr uint32_t BLOCKS_PER_CHUNK_X = 16;
constexpr uint32_t BLOCKS_PER_CHUNK_Y = 16;
constexpr float MAP_VIS_CELL_UNITS = 192.0f;
constexpr float MAP_VIS_HEIGHT_OFFSET = 240.0f;

enum : uint32_t {
  MAP_VIS_GROUND = 0,  // the cell's ground can be seen
  MAP_VIS_WATER = 1,   // the view reaches the water level there
};

// Level L holds 400 >> L rows of ((400 >> L) + 31) >> 5 words; bit c of a
// row (word c / 32, least significant bit first) is cell column c. Row 0 is
// the window's row nearest the map's largest y; column 0 its smallest x.
uint32_t MapVisRowWords(uint32_t level);

// Follows the camera over the map's terrain: moves the window, refills the
// cells of chunks that entered it, recasts the rays when the camera changed
// cell, rose more than 50 units or the water altitude changed, and keeps the
// bits inside the view's footprint (when a graphics device exists). changed:
// whether the window moved or rays were cast; waterVisible: any bit of the
// water layer set. A map without a terrain changes nothing.
void MapVisUpdate(const MapData *map, float x, float y, float z, float waterAltitude,
                  bool *changed, bool *waterVisible);
// The level's first word; end, when given, one past its last.
const uint32_t *MapGetVisData(uint32_t visType, uint32_t level, const uint32_t **end);
// Every bit of every level set: nothing is culled before the first update.
void MapVisFillAll();
// Forgets every cached chunk and the last cast, and the height offset goes
// back to 240 (a new map).
void MapVisResetCache();
// Things this high above the ground still count as seen.
void MapVisSetHeightOffset(float offset);
// Switches the map's visibility heights on or off and forgets the cache.
void MapToggleVisDataHeights();

// The window's first tile column and row and the camera's cell, as the last
// update placed them.
void MapVisGetWindow(int32_t origin[2], int32_t cameraCell[2]);
