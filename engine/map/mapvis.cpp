// The map visibility grid: the window of cells around the camera, the chunk
// cache it is filled from, the rays and the bit levels.
#include "engine/map/mapvis.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grcullgrid.h"
#include "engine/gr/grdev.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/terrain.h"

namespace {

// A window spans 25 consecutive chunks on each axis, so indexing the cache by chunk number modulo
// 26 never puts two chunks of one window in the same slot.
constexpr uint32_t CACHE_CHUNKS = 26;  // the window's 25 chunks and one more
constexpr uint32_t BLOCK_CELLS = BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y;
constexpr uint32_t WINDOW_CHUNKS = 25;
constexpr float RAY_LIFT = 50.0f;  // the rays start this far above the camera
// A ray that first meets a hidden cell within this many steps brings a second ray, for its own
// border cell and for the next one.
constexpr uint32_t SECOND_RAY_STEPS = 10;
// CastRay tells this value from the -INFINITY on the window's rim, so the two must stay different.
constexpr float EDGE = -FLT_MAX;  // outside the terrain: blocks every ray

// Smaller z is higher, so top is numerically the smaller bound. A ray sees the cell when it passes
// below top, and is blocked when it would pass below solid.
struct Cell {
  float top;    // highest ground less the height offset
  float solid;  // lowest ground
};

// The ground of one 32 x 32 tile chunk. The chunk numbers tell which of the chunks sharing this
// slot it holds; blockTop is the smallest top of its cells.
struct CacheBlock {
  Cell cells[BLOCK_CELLS];
  float blockTop;
  bool valid;
  int32_t chunkX, chunkY;
};

// Data flows cache to grid (GatherBlocks), grid to work (CastAll), work to level 0 (CopyFootprint)
// and then up the levels (BuildLevels). Each stage outlives an update, so a camera that only turns
// reuses the cast bits in work and repeats just the last two stages.
struct VisState {
  TArray<uint32_t> levels[MAP_VIS_TYPES][MAP_VIS_MIP_LEVELS];
  uint32_t work[MAP_VIS_TYPES][MAP_CY][MAP_CX_DWORDS];
  Cell grid[MAP_CY][MAP_CX];
  CacheBlock cache[CACHE_CHUNKS][CACHE_CHUNKS];
  uint8_t halve[65536];  // bit i: bit 2i or 2i + 1 of the index
  int32_t lastOrigin[2];
  int32_t lastCell[2];
  float rayOrigin;
  float globalTop;
  float lastWater;
  float stop;
  float water;
  bool useVisData;
  float heightOffset;
  int32_t footprint[MAP_CY][2];
};

// Built on the first call and never freed. The level arrays get their size only here, so pointers
// into them stay valid.
VisState *State() {
  static VisState *s_state = [] {
    VisState *s = new VisState();
    for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type)
      for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
        s->levels[type][level].SetCount((MAP_CY >> level) * MapVisRowWords(level));
        // Nothing is culled before the first update.
        memset(s->levels[type][level].Ptr(), 0xFF, s->levels[type][level].Bytes());
      }
    // Folds 16 bits into 8 by ORing neighbouring pairs: index 0b0110 has a bit in pair 0 and one
    // in pair 1, so it gives 0b11.
    for (uint32_t v = 0; v < 65536; ++v) {
      uint8_t bits = 0;
      for (uint32_t i = 0; i < 8; ++i)
        if ((v >> (2 * i)) & 3)
          bits |= (uint8_t)(1 << i);
      s->halve[v] = bits;
    }
    // Values that no real camera matches, and NaN, which equals nothing, make the first update
    // with a terrain gather the window and cast the rays.
    s->lastOrigin[0] = s->lastOrigin[1] = INT32_MIN;
    s->lastCell[0] = s->lastCell[1] = -1;
    s->rayOrigin = s->globalTop = INFINITY;
    s->lastWater = NAN;
    s->useVisData = true;
    s->heightOffset = MAP_VIS_HEIGHT_OFFSET;
    return s;
  }();
  return s_state;
}

float Clamp(float v, float lo, float hi) {
  return v >= lo ? (v <= hi ? v : hi) : lo;  // NaN goes to lo
}

// Only sets bits, so overlapping rays add up; CastAll clears the work rows before a new cast.
void Mark(uint32_t type, uint32_t x, uint32_t y) {
  State()->work[type][y][x >> 5] |= 1u << (x & 31);
}

// One chunk's cells from the terrain's corner altitudes, lowered where the
// map's visibility heights say so.
void BuildBlock(CacheBlock *block, const MapData *map, CTerrain *terrain, int32_t cx,
                int32_t cy) {
  VisState *s = State();
  float tops[BLOCK_CELLS];
  for (uint32_t j = 0; j < BLOCKS_PER_CHUNK_Y; ++j)
    for (uint32_t i = 0; i < BLOCKS_PER_CHUNK_X; ++i) {
      float low = INFINITY, high = -INFINITY;
      // A cell of 2 x 2 tiles has 3 x 3 corners. The last cell of a chunk also reads the first
      // corners of the next one, up to cx * 32 + 32.
      for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t u = 0; u < 3; ++u) {
          uint32_t px = (uint32_t)cx * MAP_CHUNK_SIZE + 2 * i + u;
          uint32_t py = (uint32_t)cy * MAP_CHUNK_SIZE + 2 * j + v;
          float h = terrain->mapMgr.heights.At(px, py);
          h = h > 0.0f ? 0.0f : h;  // the water floor
          low = h < low ? h : low;
          high = h > high ? h : high;
        }
      // Raises the highest corner by the offset: a corner at -100 with the offset 240 gives a top
      // of -340. The offset is stored in the cached value, so changing it later does not alter
      // blocks already built.
      tops[j * BLOCKS_PER_CHUNK_X + i] = low - s->heightOffset;
      block->cells[j * BLOCKS_PER_CHUNK_X + i].solid = high;
    }
  // Must run before the loop below, which copies the adjusted tops into the cells and takes
  // blockTop from them.
  if (map->visData && s->useVisData) {
    const int32_t chunk[2] = {cx, cy};
    MapVisDataApply(map->visData, chunk, tops);
  }
  block->blockTop = INFINITY;
  for (uint32_t i = 0; i < BLOCK_CELLS; ++i) {
    block->cells[i].top = tops[i];
    block->blockTop = tops[i] < block->blockTop ? tops[i] : block->blockTop;
  }
  block->valid = true;
  block->chunkX = cx;
  block->chunkY = cy;
}

// Refills the whole grid from the cache, building only chunks whose slot is empty or holds another
// chunk. Cells outside the terrain keep EDGE.
void GatherBlocks(const MapData *map, CTerrain *terrain, const int32_t origin[2]) {
  VisState *s = State();
  for (uint32_t y = 0; y < MAP_CY; ++y)
    for (uint32_t x = 0; x < MAP_CX; ++x)
      s->grid[y][x] = {EDGE, EDGE};
  // The window's tile rectangle clipped to the terrain.
  int32_t x0 = origin[0] > 0 ? origin[0] : 0, y0 = origin[1] > 0 ? origin[1] : 0;
  int32_t x1 = origin[0] + (int32_t)(WINDOW_CHUNKS * MAP_CHUNK_SIZE);
  int32_t y1 = origin[1] + (int32_t)(WINDOW_CHUNKS * MAP_CHUNK_SIZE);
  x1 = x1 < (int32_t)terrain->dimX ? x1 : (int32_t)terrain->dimX;
  y1 = y1 < (int32_t)terrain->dimY ? y1 : (int32_t)terrain->dimY;
  ASSERT_MSG(!(x0 % MAP_CHUNK_SIZE), "!(s_intersection.x0 % MAP_CHUNK_SIZE)");
  ASSERT_MSG(!(y0 % MAP_CHUNK_SIZE), "!(s_intersection.y0 % MAP_CHUNK_SIZE)");
  // Stays INFINITY when no chunk of the terrain lies in the window, which makes the next update
  // gather again.
  s->globalTop = INFINITY;
  for (int32_t cy = y0 / 32; cy < y1 / 32; ++cy)
    for (int32_t cx = x0 / 32; cx < x1 / 32; ++cx) {
      CacheBlock *block = &s->cache[cy % CACHE_CHUNKS][cx % CACHE_CHUNKS];
      if (!block->valid || block->chunkX != cx || block->chunkY != cy)
        BuildBlock(block, map, terrain, cx, cy);
      // The chunk's first cell in the window: with origin -64, chunk 0 starts at cell (0 + 64) / 2
      // = 32.
      uint32_t wx = (uint32_t)(cx * 32 - origin[0]) / 2, wy = (uint32_t)(cy * 32 - origin[1]) / 2;
      for (uint32_t j = 0; j < BLOCKS_PER_CHUNK_Y; ++j)
        memcpy(&s->grid[wy + j][wx], &block->cells[j * BLOCKS_PER_CHUNK_X],
               BLOCKS_PER_CHUNK_X * sizeof(Cell));
      s->globalTop = block->blockTop < s->globalTop ? block->blockTop : s->globalTop;
    }
  // The outermost ring ends every ray that reaches it. Unlike EDGE it marks no water, since the
  // terrain may go on beyond the window. One index serves both axes because MAP_CX equals MAP_CY.
  for (uint32_t i = 0; i < MAP_CX; ++i) {
    s->grid[0][i] = s->grid[MAP_CY - 1][i] = {-INFINITY, -INFINITY};
    s->grid[i][0] = s->grid[i][MAP_CX - 1] = {-INFINITY, -INFINITY};
  }
}

// Walks from start to end, also through the corner cell of every diagonal
// step; returns the first step that met a hidden cell (0: none).
uint32_t CastRay(int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
  // v is the altitude of the lowest sight line still clear of the ground so far, and slope its
  // change per step. From origin -150, solid 0 at step 1 gives slope 150; solid -500 at step 2
  // gives (-500 + 150) / 2 = -175, so at step 3 v is -675 and a cell with top -240 is hidden.
  VisState *s = State();
  // CastAll's one-cell offsets can put an end at column or row 400, which is held to 399 here.
  auto cap = [](int32_t v) { return v < 0 ? 0 : v > (int32_t)MAP_CX - 1 ? (int32_t)MAP_CX - 1 : v; };
  const float origin = s->rayOrigin;
  float v = origin, slope = INFINITY;
  bool water = false;
  uint32_t hiddenAt = 0;
  uint32_t n = 0;
  // Visits one cell at step n; false when the ray ends there.
  auto visit = [&](int32_t x, int32_t y) {
    x = cap(x);
    y = cap(y);
    const Cell &cell = s->grid[y][x];
    // At or above both the origin and every top in the window, the line no longer descends and can
    // meet no further cell, so the ray ends.
    if (v <= s->stop)
      return false;
    if (v > cell.top) {
      if (v > cell.solid) {
        float rising = slope;
        v = cell.solid;
        if (v <= s->stop) {
          // The rays end on the terrain's margin: looking down there, the
          // view reaches past the map's edge to the water.
          if (cell.solid == EDGE && rising > 0.0f)
            Mark(MAP_VIS_WATER, (uint32_t)x, (uint32_t)y);
          return false;
        }
        ASSERT_MSG(n, "steps");
        // The line now grazes this cell's lowest ground. Using the lowest rather than the highest
        // corner hides less behind a cell, so doubtful cells stay visible.
        slope = (cell.solid - origin) / (float)n;
      }
      Mark(MAP_VIS_GROUND, (uint32_t)x, (uint32_t)y);
      // Once the line has reached the water level, the later cells this ray sees are marked for
      // water too, even where the ground lifts the line again.
      if (v >= s->water)
        water = true;
      if (water)
        Mark(MAP_VIS_WATER, (uint32_t)x, (uint32_t)y);
    } else if (!hiddenAt) {
      // Steps count from 1, which leaves 0 free to mean that nothing was hidden.
      hiddenAt = n;
    }
    return true;
  };
  int32_t dx = ex > sx ? ex - sx : sx - ex, dy = ey > sy ? ey - sy : sy - ey;
  int32_t stepX = ex > sx ? 1 : -1, stepY = ey > sy ? 1 : -1;
  int32_t x = sx, y = sy;
  int32_t error = dx - dy;
  for (;;) {
    ++n;
    // The infinite first slope drops the line to the ground of the first cell, where the real
    // slope is set.
    v += slope;
    if (!visit(x, y))
      break;
    if (x == ex && y == ey)
      break;
    // Bresenham's line: from (0, 0) to (3, 1) it visits (0, 0), (1, 0), the corner (2, 0), then
    // (2, 1) and (3, 1). The corner shares the step count of the cell before it.
    int32_t e2 = 2 * error;
    bool moveX = e2 > -dy, moveY = e2 < dx;
    if (moveX && moveY) {
      // The corner cell beside the diagonal, along the longer axis.
      if (dx >= dy ? !visit(x + stepX, y) : !visit(x, y + stepY))
        break;
    }
    if (moveX) {
      error -= dy;
      x += stepX;
    }
    if (moveY) {
      error += dx;
      y += stepY;
    }
  }
  return hiddenAt;
}

// Border cell i of the walk round the window: down the right column, left
// along the bottom row, up the left column, right along the top row.
void BorderCell(uint32_t i, int32_t *x, int32_t *y) {
  const int32_t side = (int32_t)MAP_CX - 1;
  // Each side owns its first corner but not its last, so none is visited twice: i = 0 gives (399,
  // 0), 399 gives (399, 399), 798 gives (0, 399) and 1197 gives (0, 0).
  int32_t k = (int32_t)(i % (4 * (uint32_t)side)), segment = k / side, at = k % side;
  switch (segment) {
    case 0:
      *x = side, *y = at;
      break;
    case 1:
      *x = side - at, *y = side;
      break;
    case 2:
      *x = 0, *y = side - at;
      break;
    default:
      *x = at, *y = 0;
      break;
  }
}

void CastAll(const int32_t camera[2]) {
  VisState *s = State();
  memset(s->work, 0, sizeof(s->work));
  // Needs the globalTop that GatherBlocks found and the rayOrigin set just before the cast. The
  // margin of 1 keeps the highest cell's top strictly below the stop altitude.
  s->stop = s->rayOrigin < s->globalTop - 1.0f ? s->rayOrigin : s->globalTop - 1.0f;
  bool previousHidden = false;
  // Once round, from the right column's cell in the camera's row.
  const uint32_t cells = 4 * (MAP_CX - 1);
  for (uint32_t i = 0; i < cells; ++i) {
    int32_t x, y;
    BorderCell((uint32_t)camera[1] + i, &x, &y);
    // c and d choose opposite cells of the 2 x 2 blocks at the camera and at the border for the
    // two rays. With the camera at (200, 200) and border cell (399, 200), c is 1 and d is 0: the
    // first ray runs from (201, 200) to (399, 201), the second from (200, 201) to (400, 200).
    bool c = camera[0] < x || (camera[0] == x && y < camera[1]);
    bool d = y < camera[1] || (y == camera[1] && x < camera[0]);
    uint32_t hidden = CastRay(camera[0] - d + 1, camera[1] - c + 1, x + d, y + c);
    bool near = hidden && hidden <= SECOND_RAY_STEPS;
    if (near || previousHidden)
      CastRay(camera[0] + d, camera[1] + c, x - d + 1, y - c + 1);
    previousHidden = near;
  }
}

// Level 0 of each layer: the cast rows inside the view's footprint.
void CopyFootprint(const int32_t origin[2], const CTerrain *terrain) {
  // Reads work without changing it, so the next view direction can be cut from the same cast.
  // Without a graphics device whole rows are copied.
  VisState *s = State();
  bool culled = GrDeviceExists();
  if (culled) {
    // Grid rows count world y upwards from 0; window row 0 is the top.
    float left = terrain->rect.x0 + XY_DIST * (float)origin[0];
    float top = terrain->rect.y1 - XY_DIST * (float)origin[1];
    int32_t leftCell = (int32_t)std::lround(left / MAP_VIS_CELL_UNITS);
    int32_t topCell = (int32_t)std::lround(top / MAP_VIS_CELL_UNITS);
    const float step[2] = {MAP_VIS_CELL_UNITS, MAP_VIS_CELL_UNITS};
    const int32_t rows[2] = {topCell - (int32_t)MAP_CY, topCell};
    int32_t spans[MAP_CY][2];
    GrCullGrid(step, rows, spans, nullptr);
    // Turns world columns into window columns and flips the rows: with leftCell -10, the span [-4,
    // 6) becomes [6, 16), and spans[0] belongs to window row 399.
    for (uint32_t i = 0; i < MAP_CY; ++i) {
      int32_t *row = s->footprint[MAP_CY - 1 - i];
      row[0] = spans[i][0] - leftCell;
      row[1] = spans[i][1] - leftCell;
      if (spans[i][0] == spans[i][1])
        row[0] = row[1] = 0;
    }
  }
  for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type) {
    uint32_t *dest = s->levels[type][0].Ptr();
    for (uint32_t y = 0; y < MAP_CY; ++y) {
      ASSERT_MSG((uint32_t)(dest - s->levels[type][0].Ptr()) == y * MAP_CX_DWORDS,
                 "(unsigned)(dest - s_level[visType][0].Ptr()) == y * MAP_CX_DWORDS");
      int32_t from = culled ? s->footprint[y][0] : 0, to = culled ? s->footprint[y][1] : MAP_CX;
      from = from < 0 ? 0 : from;
      to = to > (int32_t)MAP_CX ? (int32_t)MAP_CX : to;
      // Columns [40, 70) give word 1 the mask 0xFFFFFF00 and word 2 the mask 0x3F. A full word is
      // a case of its own because shifting by 32 is undefined, and a span outside the window gives
      // mask 0.
      for (uint32_t k = 0; k < MAP_CX_DWORDS; ++k) {
        // The bits of columns [from, to) of this word.
        int32_t lo = from - (int32_t)(32 * k), hi = to - (int32_t)(32 * k);
        lo = lo < 0 ? 0 : lo;
        hi = hi > 32 ? 32 : hi;
        uint32_t mask = 0;
        if (hi > lo)
          mask = (hi - lo == 32 ? 0xFFFFFFFFu : ((1u << (hi - lo)) - 1)) << lo;
        *dest++ = s->work[type][y][k] & mask;
      }
    }
    ASSERT_MSG(dest == s->levels[type][0].Term(), "dest == s_level[visType][0].Term()");
  }
}

// Makes each level from the one below, so level 0 must be finished first and the levels go in
// rising order.
void BuildLevels() {
  VisState *s = State();
  for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type)
    for (uint32_t level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
      const uint32_t *from = s->levels[type][level - 1].Ptr();
      uint32_t inWords = MapVisRowWords(level - 1);
      uint16_t *target = reinterpret_cast<uint16_t *>(s->levels[type][level].Ptr());
      for (uint32_t r = 0; r < (MAP_CY >> level); ++r) {
        const uint32_t *rowA = from + 2 * r * inWords, *rowB = rowA + inWords;
        uint32_t halves = 0;
        // Each input word, ORed over two rows, shrinks to 16 output bits. The 13 words of level 0
        // make 13 halves, padded to 14, which are the 7 words of a level 1 row.
        for (uint32_t k = 0; k < inWords; ++k, ++halves) {
          uint32_t a = rowA[k], b = rowB[k];
          uint16_t out = (uint16_t)((s->halve[a >> 16] | s->halve[b >> 16]) << 8 |
                                    s->halve[a & 0xFFFF] | s->halve[b & 0xFFFF]);
          // Words hold their low half first.
          uint32_t *word = reinterpret_cast<uint32_t *>(target) + halves / 2;
          if (halves & 1)
            *word = (*word & 0xFFFF) | (uint32_t)out << 16;
          else
            *word = out;
        }
        if (halves & 1) {
          // The high half of the last word is 0, also after MapVisFillAll.
          reinterpret_cast<uint32_t *>(target)[halves / 2] &= 0xFFFF;
          ++halves;
        }
        target += halves;
      }
      ASSERT_MSG(target == reinterpret_cast<uint16_t *>(s->levels[type][level].Term()),
                 "target == (word *)s_level[visType][level].Term()");
    }
}

}  // namespace

namespace {

// The terrain collects only the chunks whose level-4 bit is set.
const uint32_t *TerrainVisRows(uint32_t mapIndex) {
  // A level-4 bit covers 16 x 16 cells, which is one chunk of 32 x 32 tiles. An index past the
  // layers falls back to the ground layer.
  return MapGetVisData(mapIndex < MAP_VIS_TYPES ? mapIndex : MAP_VIS_GROUND, MAP_VIS_MIP_LEVELS - 1,
                       nullptr);
}

// The variable exists only so that its initializer registers the procedure during static
// initialization.
[[maybe_unused]] const bool s_terrainRows = (TrnSetVisDataProc(TerrainVisRows), true);

}  // namespace

uint32_t MapVisRowWords(uint32_t level) {
  ASSERT(level < MAP_VIS_MIP_LEVELS);
  // Rounds up to whole words: 400 columns take 13, and the 25 of level 4 take 1.
  return ((MAP_CX >> level) + 31) >> 5;
}

void MapVisUpdate(const MapData *map, float x, float y, float z, float waterAltitude,
                  bool *changed, bool *waterVisible) {
  ASSERT(changed && waterVisible);
  *changed = false;
  VisState *s = State();
  CTerrain *terrain = map ? static_cast<CTerrain *>(map->terrain) : nullptr;
  if (terrain) {
    // The window: 12 chunks each way of the camera's chunk.
    const TrnRect &rect = terrain->rect;
    // Holding the camera to the terrain keeps the window on it even when the view is far outside;
    // a NaN coordinate becomes the lower edge.
    x = Clamp(x, rect.x0, rect.x1);
    y = Clamp(y, rect.y0, rect.y1);
    int32_t tile[2] = {(int32_t)std::floor((x - rect.x0) / XY_DIST),
                       (int32_t)std::floor((rect.y1 - y) / XY_DIST)};
    int32_t origin[2], cell[2];
    for (uint32_t i = 0; i < 2; ++i) {
      // Tile 100 is in chunk 3, so the origin is (3 - 12) * 32 = -288 and the cell (100 + 288) / 2
      // = 194. The camera's cell thus stays within 192 to 207, as the asserts below demand.
      origin[i] = ((tile[i] >> 5) - (int32_t)CAMERA_CHUNK_X) * (int32_t)MAP_CHUNK_SIZE;
      cell[i] = (tile[i] - origin[i]) >> 1;
      cell[i] = cell[i] < 1 ? 1 : cell[i] > (int32_t)MAP_CX - 2 ? (int32_t)MAP_CX - 2 : cell[i];
    }
    ASSERT_MSG(cell[0] >= (int32_t)(CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X),
               "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERT_MSG(cell[1] >= (int32_t)(CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y),
               "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERT_MSG(cell[0] < (int32_t)((CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X),
               "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERT_MSG(cell[1] < (int32_t)((CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y),
               "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");
    if (origin[0] != s->lastOrigin[0] || origin[1] != s->lastOrigin[1] ||
        s->globalTop == INFINITY) {
      s->lastOrigin[0] = origin[0];
      s->lastOrigin[1] = origin[1];
      *changed = true;
      GatherBlocks(map, terrain, origin);
      // The old cast belongs to the old grid; an infinite origin makes the test below cast again.
      s->rayOrigin = INFINITY;
    }
    // A camera that rose past the rays' origin, a new cell or a new water
    // level casts again; a descent alone does not.
    if (cell[0] != s->lastCell[0] || cell[1] != s->lastCell[1] || z < s->rayOrigin ||
        !(waterAltitude == s->lastWater)) {
      s->lastCell[0] = cell[0];
      s->lastCell[1] = cell[1];
      s->lastWater = waterAltitude;
      s->water = waterAltitude;
      // After a cast at z = -500 the origin is -550: rising to -540 keeps the cast, rising to -560
      // makes a new one.
      s->rayOrigin = z - RAY_LIFT;
      *changed = true;
      CastAll(cell);
    }
    // Runs on every update with a terrain, even without a new cast, because the view can turn
    // while the camera stays in its cell.
    CopyFootprint(origin, terrain);
    BuildLevels();
  }
  // Level 4 is the OR of all finer bits, so its 25 words answer for the whole layer. Without a
  // terrain this reads whatever the levels last held.
  const uint32_t *word = s->levels[MAP_VIS_WATER][MAP_VIS_MIP_LEVELS - 1].Ptr();
  const uint32_t *end = s->levels[MAP_VIS_WATER][MAP_VIS_MIP_LEVELS - 1].Term();
  *waterVisible = false;
  for (; word < end; ++word)
    *waterVisible |= *word != 0;
}

const uint32_t *MapGetVisData(uint32_t visType, uint32_t level, const uint32_t **end) {
  ASSERT(visType < MAP_VIS_TYPES && level < MAP_VIS_MIP_LEVELS);
  // The caller gets the live words, which later updates overwrite in place.
  TArray<uint32_t> &bits = State()->levels[visType][level];
  if (end)
    *end = bits.Term();
  return bits.Ptr();
}

// Leaves the cast bits alone; the next update with a terrain replaces the filled levels.
void MapVisFillAll() {
  VisState *s = State();
  for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type)
    for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level)
      memset(s->levels[type][level].Ptr(), 0xFF, s->levels[type][level].Bytes());
}

void MapVisResetCache() {
  VisState *s = State();
  for (auto &row : s->cache)
    for (CacheBlock &block : row)
      block.valid = false;
  // Infinite values force both a new gather and a new cast at the next update, even if the camera
  // has not moved. The levels keep their bits until then.
  s->rayOrigin = INFINITY;
  s->globalTop = INFINITY;
  s->heightOffset = MAP_VIS_HEIGHT_OFFSET;
}

// Applies only to blocks built afterwards. Call it after MapVisResetCache, which empties the cache
// but also sets the offset back to 240.
void MapVisSetHeightOffset(float offset) {
  State()->heightOffset = offset;
}

void MapToggleVisDataHeights() {
  VisState *s = State();
  s->useVisData = !s->useVisData;
  // Cached tops already include or lack the visibility heights, so they must be rebuilt. This also
  // drops a height offset set earlier.
  MapVisResetCache();
}

// The origin is in tiles and may be negative, while the camera's cell counts from the window's
// corner: its first tile is origin + 2 * cameraCell. Before the first update with a terrain these
// are INT32_MIN and -1.
void MapVisGetWindow(int32_t origin[2], int32_t cameraCell[2]) {
  VisState *s = State();
  origin[0] = s->lastOrigin[0];
  origin[1] = s->lastOrigin[1];
  cameraCell[0] = s->lastCell[0];
  cameraCell[1] = s->lastCell[1];
}
