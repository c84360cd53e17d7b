// Zones: the prop map. Each level keeps a window of cells around the camera
// holding the props population made for them; windows follow the camera,
// releasing the cells that leave and populating the cells that enter.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/rtl/math.h"
#include "engine/map/zones/zones_internal.h"

namespace {

// Distance of each level's visible edge at factor 1, its cell size, and the
// cells the window keeps past it.
const int32_t LEVEL_DISTANCE[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
// Cell sizes double from level to level, so a tile coordinate shifted right by the level gives
// that level's cell: tile 37 lies in level-1 cell 18 and level-2 cell 9.
const int32_t LEVEL_CELL[ZONE_LEVEL_COUNT] = {96, 192, 384, 768, 1536};
const int32_t LEVEL_APRON[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};

// Props animate at slightly different speeds so that neighbours do not sway
// in step.
const float ANIMATION_RATE[4] = {1.0f, 1.01f, 0.99f, 1.005f};

// Occlusion fade: props shorter than this never hide the target.
constexpr float OCCLUDER_MIN_HEIGHT = 36.0f;
constexpr float OCCLUDED_OPACITY = 0.2f;
constexpr float FADE_OUT_RATE = 2.0f;
constexpr float FADE_IN_RATE = 4.0f;
constexpr float FADE_REARM = 0.5f;
constexpr float FADE_WAIT = 1.5f;

constexpr uint32_t MAP_VIS_WINDOW_CELLS = 400;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;
const int32_t NO_RECT[4] = {0, 0, 0, 0};
// At 16 cells a chunk the 400-cell window spans 25 chunks, so chunk 12 is the middle one, with 12
// on either side.
constexpr int32_t MAP_VIS_CAMERA_CHUNK = 12;
constexpr uint32_t RENDER_REFLECTION = 2;
constexpr uint32_t GROUP_INDEX_MASK = 0xFFFFFF;

// Both hooks are shared by every Zones in the process. Without a visibility proc everything counts
// as seen; without cluster hooks no clusters are built or drawn.
ZnVisDataProc s_visDataProc;
const ZnClusterHooks *s_clusterHooks;

// A cell word packs the prop count in the top 3 bits, the slot bits in the next 5 and the group
// index in the low 24; zero means an empty cell. Three props with slot bits 0x0D at index 10 give
// 0x6D00000A.
uint32_t CellCount(uint32_t word) {
  return word >> 29;
}

uint32_t CellSlots(uint32_t word) {
  return (word >> 24) & 0x1F;
}

// Rectangles are half open, and an inverted one also counts as empty, which clipping and
// ForEachOutside rely on.
bool RectEmpty(const int32_t r[4]) {
  return r[0] >= r[2] || r[1] >= r[3];
}

bool RectContains(const int32_t r[4], int32_t x, int32_t y) {
  return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// The cell word of (x, y), or none outside the active rectangle.
uint32_t *CellWord(ZoneLevel *level, int32_t x, int32_t y) {
  if (!level->cells.Count() || !RectContains(level->active, x, y))
    return nullptr;
  // The cells form a ring: offset is the column and row where origin is stored. With width 48,
  // offset 40 and origin 100, x = 110 gives 50, which wraps to column 2. One subtraction is enough
  // because offset and the distance from origin are both below the width.
  uint32_t column = (uint32_t)(level->offset[0] + x - level->origin[0]);
  uint32_t row = (uint32_t)(level->offset[1] + y - level->origin[1]);
  if (column >= level->width)
    column -= level->width;
  if (row >= level->height)
    row -= level->height;
  return &level->cells[row * level->width + column];
}

// Groups of equal size share one array, so the count picks the array and the low bits the first
// prop. The word must not be empty: a zero count would index before the first array.
ZoneProp *Group(ZonePropMap *map, uint32_t word) {
  uint32_t count = CellCount(word);
  uint32_t index = word & GROUP_INDEX_MASK;
  TArray<ZoneProp> &groups = map->groups[count - 1];
  ASSERT_MSG(index + count <= groups.Count(), "index < m_count");
  return &groups[index];
}

// Finds a cluster by the block's place in the ring, not on the map, so a cluster keeps its slot
// while the window slides.
ZoneClusterSlot *BlockCluster(ZonePropMap *map, int32_t x, int32_t y) {
  ZoneLevel *level = &map->levels[0];
  uint32_t *word = CellWord(level, x, y);
  if (!word)
    return nullptr;
  uint32_t index = (uint32_t)(word - level->cells.Ptr());
  uint32_t column = index % level->width, row = index / level->width;
  // With width 48, ring column 9 and row 5 give 2 + 12 * 1 = cluster 14.
  uint32_t cluster = column / 4 + (level->width / 4) * (row / 4);
  return cluster < map->clusters.Count() ? &map->clusters[cluster] : nullptr;
}

// Looks cells up through the window's present origin and offset, so it has to run before those are
// moved to the new rectangle.
void ZnReleaseRect(Zones *zones, uint32_t levelIndex, const int32_t rect[4]) {
  ZonePropMap *map = &zones->m_propMap;
  ZoneLevel *level = &map->levels[levelIndex];
  for (int32_t y = rect[1]; y < rect[3]; ++y)
    for (int32_t x = rect[0]; x < rect[2]; ++x) {
      uint32_t *word = CellWord(level, x, y);
      if (!word || !CellCount(*word))
        continue;
      uint32_t count = CellCount(*word);
      ZoneProp *props = Group(map, *word);
      // Level-0 props are passed over here; their model handles are not closed by this loop.
      for (uint32_t k = 0; k < count; ++k)
        if (props[k].mipLevel && props[k].model) {
          HandleClose(props[k].model);
          props[k].model = nullptr;
        }
      // A free group needs no storage of its own: its first prop's renderStamp holds the index of
      // the next free group of that size, and -1 ends the list.
      props[0].renderStamp = map->freeHead[count - 1];
      map->freeHead[count - 1] = (int32_t)(*word & GROUP_INDEX_MASK);
      *word = 0;
    }
  if (levelIndex == 0 && s_clusterHooks && s_clusterHooks->release) {
    for (int32_t y = rect[1]; y < rect[3]; y += 4)
      for (int32_t x = rect[0]; x < rect[2]; x += 4)
        if (ZoneClusterSlot *cluster = BlockCluster(map, x, y))
          s_clusterHooks->release(zones, cluster);
  }
}

// Needs the window already moved to hold rect, since cells outside the active rectangle cannot be
// stored. All cells are filled before the first cluster is built, so a build hook finds the whole
// rectangle populated.
void ZnPopulateRect(Zones *zones, uint32_t levelIndex, const int32_t rect[4]) {
  for (int32_t y = rect[1]; y < rect[3]; ++y)
    for (int32_t x = rect[0]; x < rect[2]; ++x)
      ZnPopulateCell(zones, levelIndex, x, y);
  if (levelIndex == 0 && s_clusterHooks && s_clusterHooks->build) {
    ZonePropMap *map = &zones->m_propMap;
    for (int32_t y = rect[1]; y < rect[3]; y += 4)
      for (int32_t x = rect[0]; x < rect[2]; x += 4)
        if (ZoneClusterSlot *cluster = BlockCluster(map, x, y))
          s_clusterHooks->build(zones, cluster, x, y);
  }
}

// Applies op to the parts of `a` outside `b` (which overlap it), as up to
// four rectangles: the rows below and above, then the columns left and right.
template <class Op>
void ForEachOutside(const int32_t a[4], const int32_t b[4], Op op) {
  int32_t y0 = a[1] > b[1] ? a[1] : b[1];
  int32_t y1 = a[3] < b[3] ? a[3] : b[3];
  // The side columns span only the shared rows, so no cell is visited twice. For a = {0, 0, 10,
  // 10} and b = {3, 0, 13, 10} only the left column {0, 0, 3, 10} remains; the right one comes out
  // inverted, {13, 0, 10, 10}, and is dropped as empty.
  const int32_t parts[4][4] = {
      {a[0], a[1], a[2], y0},
      {a[0], y1, a[2], a[3]},
      {a[0], y0, b[0] < a[2] ? b[0] : a[2], y1},
      {b[2] > a[0] ? b[2] : a[0], y0, a[2], y1},
  };
  for (const auto &part : parts)
    if (!RectEmpty(part))
      op(part);
}

// Brings a ring offset back into 0..size-1, also from below zero, where % would leave a negative
// result. An overlapping move is shorter than the window, so one turn is enough.
int32_t Wrap(int32_t value, int32_t size) {
  while (value < 0)
    value += size;
  while (value >= size)
    value -= size;
  return value;
}

// Height is left out: fades and the visible radius are measured on the ground plane.
float Distance2dSq(const ZonePropMap *map, const ZoneProp *prop) {
  float dx = prop->position[0] - map->eye[0];
  float dy = prop->position[1] - map->eye[1];
  return dx * dx + dy * dy;
}

// The distance at which the prop begins to fade: the layer's, or the
// model's when that is farther.
float PropFadeStart(const ZoneProp *prop) {
  float f = prop->layer->fadeStart;
  float m = prop->layer->fadeDist[prop->modelIndex];
  // An infinite model distance means the layer's own applies; it must not enter the maximum below,
  // where it would win.
  if (std::isinf(m))
    return f;
  return f > m ? f : m;
}

float DistanceFade(float visible, float fadeStart, float distance) {
  // Linear from 1 at fadeStart to 0 at visible: with 6296 and 7296, a distance of 6796 gives 500 /
  // 1000 = 0.5.
  float opacity = (visible - distance) / (visible - fadeStart);
  return opacity < 0 ? 0 : (opacity > 1 ? 1 : opacity);
}

void SetModelOpacity(ZoneProp *prop) {
  if (prop->model)
    ModelSetOpacity(prop->model, (uint32_t)std::lround(prop->opacity * 255.0f));
}

// Whether the visibility bit of a window cell is set; cells off the window
// count as unseen.
bool VisBit(const uint32_t *grid, const uint32_t *end, uint32_t visLevel, int32_t column,
            int32_t row) {
  // No grid means no visibility data, and then nothing is culled.
  if (!grid)
    return true;
  const int32_t cells = (int32_t)(MAP_VIS_WINDOW_CELLS >> visLevel);
  if (column < 0 || row < 0 || column >= cells || row >= cells)
    return false;
  // Each row is padded to whole 32-bit words: 400 cells take 13 words, and the 200 of the next
  // level take 7.
  const uint32_t words = (((MAP_VIS_WINDOW_CELLS >> visLevel) + 31) >> 5);
  const uint32_t *word = grid + (uint32_t)row * words + ((uint32_t)column >> 5);
  if (word >= end)
    return false;
  return (*word >> (column & 31)) & 1;
}

// Type 0 serves the main pass and type 1 the reflection pass, matching the pass index of the
// visible lists.
void VisGrids(uint32_t visLevel, const uint32_t *grid[2], const uint32_t *end[2]) {
  for (uint32_t type = 0; type < 2; ++type) {
    end[type] = nullptr;
    grid[type] = s_visDataProc ? s_visDataProc(type, visLevel, &end[type]) : nullptr;
  }
}

// Position in the camera-centred visibility window of a cell counted from
// the map's left (top) edge, at 2^s cells a map chunk.
int32_t WindowIndex(int32_t c, uint32_t s, int32_t camera) {
  // The low bits are the place inside the chunk, the rest the chunk relative to the camera's. With
  // s = 4, c = 133 and the camera in chunk 8, this is 5 + (8 - 8 + 12) * 16 = 197. Chunks too far
  // left give a negative index, which VisBit rejects.
  return (c & ((1 << s) - 1)) + (((c >> s) - camera + MAP_VIS_CAMERA_CHUNK) << s);
}

void ZnCollectVisibleProps(Zones *zones, uint32_t levelIndex) {
  ZonePropMap *map = &zones->m_propMap;
  ZoneLevel *level = &map->levels[levelIndex];
  // Visibility level 0 belongs to prop level 1. Calling this for level 0 would wrap to a huge
  // value, which the assert catches.
  const uint32_t visLevel = levelIndex - 1;
  ASSERT_MSG(visLevel < MAP_VIS_MIP_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
  const uint32_t *grid[2], *end[2];
  VisGrids(visLevel, grid, end);
  // A chunk is 32 tiles, so it holds 16 level-1 cells (s = 4) but only 2 level-4 cells (s = 1) a
  // side.
  const uint32_t s = 5 - levelIndex;
  for (int32_t y = level->active[3] - 1; y >= level->active[1]; --y) {
    // Cell rows grow upward but visibility rows count down from the map's top edge, hence the
    // flip.
    int32_t row = WindowIndex(level->mapRect[3] - 1 - y, s, map->cameraBlock[1]);
    for (int32_t x = level->active[0]; x < level->active[2]; ++x) {
      uint32_t *word = CellWord(level, x, y);
      if (!word || !CellCount(*word))
        continue;
      int32_t column = WindowIndex(x - level->mapRect[0], s, map->cameraBlock[0]);
      bool seen[2] = {VisBit(grid[0], end[0], visLevel, column, row),
                      VisBit(grid[1], end[1], visLevel, column, row)};
      if (!seen[0] && !seen[1])
        continue;
      ZoneProp *props = Group(map, *word);
      for (uint32_t k = 0; k < CellCount(*word); ++k)
        for (uint32_t pass = 0; pass < 2; ++pass)
          if (seen[pass])
            map->visibleProps[pass].Add(&props[k]);
    }
  }
}

void ZnCollectVisibleClusters(Zones *zones) {
  ZonePropMap *map = &zones->m_propMap;
  ZoneLevel *level = &map->levels[0];
  const uint32_t *grid[2], *end[2];
  // A cluster covers 4 tiles, the size of a level-2 cell, so it is tested against visibility level
  // 1 at 8 to a chunk.
  VisGrids(1, grid, end);
  const int32_t *a = level->active;
  // Blocks are counted from the window's lower edge, so the walk down starts at the last block's
  // first row. For rows -20 to 25 the remainder is 45 & 3 = 1, and y starts at 24, which is 44
  // above -20.
  for (int32_t y = a[3] - 1 - ((a[3] - 1 - a[1]) & 3); y >= a[1]; y -= 4) {
    int32_t row = WindowIndex((level->mapRect[3] - 1 - y) >> 2, 3, map->cameraBlock[1]);
    for (int32_t x = a[0]; x < a[2]; x += 4) {
      ZoneClusterSlot *cluster = BlockCluster(map, x, y);
      if (!cluster || !cluster->model)
        continue;
      int32_t column = WindowIndex((x - level->mapRect[0]) >> 2, 3, map->cameraBlock[0]);
      for (uint32_t pass = 0; pass < 2; ++pass)
        if (VisBit(grid[pass], end[pass], 1, column, row))
          map->visibleClusters[pass].Add(cluster);
    }
  }
}

void ResetView(ZonePropMap *map) {
  // Places the eye one map width left of the map and one map height above it, so the first view
  // from inside the map counts as a move. On a map at least 33 tiles a side it is a jump that sets
  // every window.
  const float *r = map->rect;
  map->eye[0] = r[0] - (r[2] - r[0]);
  map->eye[1] = r[3] + (r[3] - r[1]);
  map->eye[2] = 0;
  map->target[0] = map->target[1] = map->target[2] = 0;
}

}  // namespace

//-----------------------------------------------------------------------------
// Sizes

int32_t ZnWindowRadius(uint32_t level, uint32_t distanceFactor) {
  int32_t factor = (int32_t)distanceFactor;
  // From factor 2 on, level 0 is doubled once more: factor 1 gives 1920 / 96 + 4 = 24 cells,
  // factor 2 gives 1920 * 4 / 96 + 4 = 84.
  if (level == 0 && distanceFactor >= 2)
    factor *= 2;
  return LEVEL_DISTANCE[level] * factor / LEVEL_CELL[level] + LEVEL_APRON[level];
}

float ZnVisibleRadius(uint32_t level, uint32_t distanceFactor) {
  // One cell less than the window, because the camera may stand anywhere in its centre cell and
  // the far edge can be nearly a cell closer. Level 1 at factor 1 gives 192 * 23 = 4416.
  return (float)(LEVEL_CELL[level] * (ZnWindowRadius(level, distanceFactor) - 1));
}

void ZnSetVisDataProc(ZnVisDataProc proc) {
  s_visDataProc = proc;
}

void ZnSetClusterHooks(const ZnClusterHooks *hooks) {
  // Only the pointer is kept, so the hooks must stay alive until they are replaced or cleared.
  s_clusterHooks = hooks;
}

const ZnClusterHooks *ZnGetClusterHooks() {
  return s_clusterHooks;
}

//-----------------------------------------------------------------------------
// Life

void ZnPropMapInit(Zones *zones) {
  ZonePropMap *map = &zones->m_propMap;
  for (int i = 0; i < 4; ++i)
    map->rect[i] = zones->m_store.m_rect[i];
  map->mapFlags = zones->m_mapFlags;
  map->distanceFactor = zones->m_distanceFactor;
  for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
    ZoneLevel *level = &map->levels[l];
    float cell = (float)LEVEL_CELL[l];
    for (int i = 0; i < 4; ++i) {
      float edge = std::nearbyint(map->rect[i] / cell);
      // The rectangle comes from the map file: keep it a size cells fit.
      edge = edge < -8388608.0f ? -8388608.0f : (edge > 8388608.0f ? 8388608.0f : edge);
      // NaN passes both clamps, since its comparisons are false, so it has to be caught before the
      // conversion to an integer.
      level->mapRect[i] = std::isnan(edge) ? 0 : (int32_t)edge;
    }
  }
  // Zones that are not live get their map rectangles but no cells, groups or clusters; the other
  // entry points check the same flag.
  if (!zones->m_live)
    return;
  for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
    ZoneLevel *level = &map->levels[l];
    uint32_t side = 2 * (uint32_t)ZnWindowRadius(l, map->distanceFactor);
    level->width = level->height = side;
    // The ring is exactly as large as the widest window. Its words must start at zero, or lookups
    // would take them for stored groups.
    level->cells.SetCount(side * side);
    for (uint32_t i = 0; i < side * side; ++i)
      level->cells[i] = 0;
  }
  for (uint32_t k = 0; k < SLOTS_PER_CHUNK; ++k)
    map->groups[k].SetAlloc(0, 8192 * (k + 1));
  uint32_t blocks = (map->levels[0].width / 4) * (map->levels[0].height / 4);
  map->clusters.SetCount(blocks);
  for (uint32_t i = 0; i < blocks; ++i)
    map->clusters[i] = ZoneClusterSlot{nullptr, 0, nullptr};
  ResetView(map);
  map->m_propsInvalid = 1;
}

void ZnPropMapDestroy(Zones *zones) {
  ZonePropMap *map = &zones->m_propMap;
  if (zones->m_live) {
    for (uint32_t l = ZONE_LEVEL_COUNT; l-- > 0;) {
      int32_t active[4];
      memcpy(active, map->levels[l].active, sizeof active);
      ZnReleaseRect(zones, l, active);
    }
  }
  // Comes after the windows are released, so the release hook has already run on their clusters.
  ZnMapClustersDestroy(zones);
  for (uint32_t pass = 0; pass < 2; ++pass) {
    map->visibleProps[pass].SetAlloc(0, 0);
    map->visibleClusters[pass].SetAlloc(0, 0);
  }
}

void ZnPropMapRefill(Zones *zones) {
  if (!zones->m_live)
    return;
  // The windows stay where they are; only their contents are made anew, coarsest level first as in
  // every other window update.
  for (uint32_t l = ZONE_LEVEL_COUNT; l-- > 0;) {
    int32_t active[4];
    memcpy(active, zones->m_propMap.levels[l].active, sizeof active);
    ZnReleaseRect(zones, l, active);
    ZnPopulateRect(zones, l, active);
  }
  zones->m_propMap.m_propsInvalid = 1;
}

//-----------------------------------------------------------------------------
// Cells

void ZnStoreGroup(Zones *zones, uint32_t levelIndex, int32_t x, int32_t y, uint32_t count,
                  uint32_t slotBits, const ZoneProp *props) {
  ASSERT_MSG(count, "propCount");
  ASSERT_MSG(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
  ZonePropMap *map = &zones->m_propMap;
  uint32_t *word = CellWord(&map->levels[levelIndex], x, y);
  TArray<ZoneProp> &groups = map->groups[count - 1];
  uint32_t index;
  // Storing also fails when no freed group can be reused and the array has reached the limit of a
  // 24-bit index. The caller's model handles are then closed here, so the caller must not use them
  // after this call.
  if (!word || (map->freeHead[count - 1] == -1 && groups.Count() + count > GROUP_INDEX_MASK)) {
    // Not the window's cell: the props have nowhere to live.
    for (uint32_t k = 0; k < count; ++k)
      if (props[k].model)
        HandleClose(props[k].model);
    return;
  }
  // Overwriting a filled word would lose its group: it would never return to the free list.
  ASSERT(!*word);
  if (map->freeHead[count - 1] != -1) {
    index = (uint32_t)map->freeHead[count - 1];
    // The link to the next free group must be read before the new props are copied over it.
    map->freeHead[count - 1] = groups[index].renderStamp;
  } else {
    index = groups.Count();
    groups.SetCount(index + count);
  }
  for (uint32_t k = 0; k < count; ++k)
    groups[index + k] = props[k];
  *word = index | (slotBits | count << 5) << 24;
}

const ZoneProp *ZnGetCellProps(Zones *zones, uint32_t levelIndex, int32_t x, int32_t y,
                               uint32_t *propCount, uint32_t *slotBits) {
  // An empty cell and one outside the window look the same to the caller: no count, no slot bits
  // and a null result. The pointer returned is into the live group, not a copy.
  ZonePropMap *map = &zones->m_propMap;
  uint32_t *word = CellWord(&map->levels[levelIndex], x, y);
  *propCount = word ? CellCount(*word) : 0;
  *slotBits = word ? CellSlots(*word) : 0;
  ASSERT_MSG(*propCount <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
  return *propCount ? Group(map, *word) : nullptr;
}

void ZnSetActiveRectTo(Zones *zones, uint32_t levelIndex, const int32_t rect[4]) {
  ZoneLevel *level = &zones->m_propMap.levels[levelIndex];
  int32_t n[4];
  memcpy(n, rect, sizeof n);
  int32_t a[4];
  // The old rectangle is copied because it is still needed to find the entering cells after
  // level->active has been overwritten.
  memcpy(a, level->active, sizeof a);
  if (!memcmp(n, a, sizeof n))
    return;
  // A window larger than the ring would make two cells share one word.
  ASSERT((RectEmpty(n) || (uint32_t)(n[2] - n[0]) <= level->width) &&
         (RectEmpty(n) || (uint32_t)(n[3] - n[1]) <= level->height));
  bool overlap = !RectEmpty(a) && !RectEmpty(n) && n[0] < a[2] && a[0] < n[2] && n[1] < a[3] &&
                 a[1] < n[3];
  if (overlap) {
    // The leaving cells go first, while origin, offset and active still describe the old window;
    // their words are then free for the cells that enter.
    ForEachOutside(a, n, [&](const int32_t *part) { ZnReleaseRect(zones, levelIndex, part); });
    // The offset moves with the origin, so a cell that stays keeps its word. When the origin goes
    // from 10 to 13 at offset 0, cell 20 is at 0 + 20 - 10 = 10 before and 3 + 20 - 13 = 10 after.
    level->offset[0] = Wrap(level->offset[0] + n[0] - a[0], (int32_t)level->width);
    level->offset[1] = Wrap(level->offset[1] + n[1] - a[1], (int32_t)level->height);
    level->origin[0] = n[0];
    level->origin[1] = n[1];
    memcpy(level->active, n, sizeof n);
    ForEachOutside(n, a, [&](const int32_t *part) { ZnPopulateRect(zones, levelIndex, part); });
    return;
  }
  // Without overlap nothing is worth keeping, so the ring starts again at offset 0. An empty old
  // rectangle makes this release a no-op.
  ZnReleaseRect(zones, levelIndex, a);
  level->origin[0] = n[0];
  level->origin[1] = n[1];
  level->offset[0] = level->offset[1] = 0;
  if (RectEmpty(n)) {
    memset(level->active, 0, sizeof level->active);
    return;
  }
  memcpy(level->active, n, sizeof n);
  ZnPopulateRect(zones, levelIndex, n);
}

void ZnSetActiveRect(Zones *zones, uint32_t levelIndex, int32_t cx, int32_t cy) {
  ZoneLevel *level = &zones->m_propMap.levels[levelIndex];
  const int32_t R = ZnWindowRadius(levelIndex, zones->m_propMap.distanceFactor);
  const int32_t *m = level->mapRect;
  // The window is cut at the map's edges rather than shifted. Far outside the map it comes out
  // inverted: centre 400 and radius 24 against an edge of 256 give 376 to 256, which is treated as
  // empty.
  int32_t n[4] = {cx - R, cy - R, cx + R, cy + R};
  n[0] = n[0] < m[0] ? m[0] : n[0];
  n[1] = n[1] < m[1] ? m[1] : n[1];
  n[2] = n[2] > m[2] ? m[2] : n[2];
  n[3] = n[3] > m[3] ? m[3] : n[3];
  ZnSetActiveRectTo(zones, levelIndex, n);
}

//-----------------------------------------------------------------------------
// View

void ZnSetView(Zones *zones, const float position[3], const float lookAt[3]) {
  ASSERT(zones);
  ZonePropMap *map = &zones->m_propMap;
  if (!zones->m_live)
    return;
  if (position[0] == map->eye[0] && position[1] == map->eye[1]) {
    if (lookAt[0] != map->target[0] || lookAt[1] != map->target[1] ||
        lookAt[2] != map->target[2]) {
      memcpy(map->target, lookAt, sizeof map->target);
      map->m_propsInvalid = 1;
    }
  } else {
    // The old tile has to be taken before the eye is overwritten below.
    const int32_t ox = (int32_t)std::floor(map->eye[0] / 96.0f);
    const int32_t oy = (int32_t)std::floor(map->eye[1] / 96.0f);
    memcpy(map->eye, position, sizeof map->eye);
    memcpy(map->target, lookAt, sizeof map->target);
    map->m_propsInvalid = 1;
    // Positions off any sensible map (a broken camera) stay clamped.
    auto tile = [](float v) {
      // The clamp comes before the conversion, as a float out of integer range has no defined
      // result; NaN becomes tile 0.
      float t = std::floor(v / 96.0f);
      return t != t ? 0 : (int32_t)(t < -1e7f ? -1e7f : (t > 1e7f ? 1e7f : t));
    };
    const int32_t nx = tile(position[0]), ny = tile(position[1]);
    if (nx != ox || ny != oy) {
      // A move of more than 32 tiles on either axis sets every window. A shorter one touches only
      // the levels whose centre cell changed: from tile 16 to 17 level 1 stays at cell 8.
      if (std::abs(nx - ox) > 32 || std::abs(ny - oy) > 32) {
        for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= 1; --l)
          ZnSetActiveRect(zones, l, nx >> l, ny >> l);
        ZnSetActiveRect(zones, 0, nx & ~3, ny & ~3);
      } else {
        for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= 1; --l)
          if ((nx >> l) != (ox >> l) || (ny >> l) != (oy >> l))
            ZnSetActiveRect(zones, l, nx >> l, ny >> l);
        // Division rounds toward zero, so tile -21 centres on -20 here, while the mask used after
        // a jump rounds down to -24.
        if (nx / 4 != ox / 4 || ny / 4 != oy / 4)
          ZnSetActiveRect(zones, 0, (nx / 4) * 4, (ny / 4) * 4);
      }
    }
  }
  if (!map->m_propsInvalid)
    return;
  float length = 0;
  for (int i = 0; i < 3; ++i) {
    map->unitView[i] = map->target[i] - map->eye[i];
    length += map->unitView[i] * map->unitView[i];
  }
  map->viewDist = std::sqrt(length);
  // With the eye on its target there is no direction: unitView becomes zero, and occlusion tests
  // check viewDist before using it.
  for (int i = 0; i < 3; ++i)
    map->unitView[i] = map->viewDist > 0 ? map->unitView[i] / map->viewDist : 0;
  const float *r = map->rect;
  float cx = map->eye[0] < r[0] ? r[0] : (map->eye[0] > r[2] ? r[2] : map->eye[0]);
  float cy = map->eye[1] < r[1] ? r[1] : (map->eye[1] > r[3] ? r[3] : map->eye[1]);
  // The eye is held to the map first, then turned into tiles and chunks of 32. On a map from
  // -24576 to 24576, x = 1000 is 25576 / 96 = tile 266, chunk 8.
  map->cameraBlock[0] = (int32_t)std::floor((cx - r[0]) / 96.0f) >> 5;
  map->cameraBlock[1] = (int32_t)std::floor((r[3] - cy) / 96.0f) >> 5;
  for (uint32_t pass = 0; pass < 2; ++pass) {
    map->visibleProps[pass].SetCount(0);
    map->visibleClusters[pass].SetCount(0);
  }
  // Level 0 adds no props to the lists; it is drawn through its clusters alone.
  for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l)
    ZnCollectVisibleProps(zones, l);
  ZnCollectVisibleClusters(zones);
  map->m_propsInvalid = 0;
}

//-----------------------------------------------------------------------------
// Drawing and fades

void ZnInitPropOpacity(Zones *zones, ZoneProp *prop) {
  ASSERT_MSG(prop->mipLevel > 0, "level > 0");
  const ZonePropMap *map = &zones->m_propMap;
  const float V = ZnVisibleRadius(prop->mipLevel, map->distanceFactor);
  const float fs = PropFadeStart(prop);
  const float d2 = Distance2dSq(map, prop);
  // The outer radius is tested first, so DistanceFade is reached only with fs below V and never
  // divides by zero.
  if (d2 >= V * V)
    prop->opacity = 0;
  else if (d2 > fs * fs)
    prop->opacity = DistanceFade(V, fs, std::sqrt(d2));
  else
    prop->opacity = 1;
}

void ZnStepOcclusionFade(ZoneProp *prop, bool occluding, float elapsed) {
  // The timer is a delay in both directions: it must run down to 0 before an occluding prop starts
  // to fade, and climb to FADE_REARM before a cleared one starts to return.
  float &t = prop->occlusionTimer;
  if (occluding) {
    if (t == 0) {
      if (prop->opacity > OCCLUDED_OPACITY) {
        // At 2 a second the fall from 1 to 0.2 takes 0.4 seconds, and it stops there however long
        // the view is blocked.
        float o = prop->opacity - FADE_OUT_RATE * elapsed;
        prop->opacity = o < OCCLUDED_OPACITY ? OCCLUDED_OPACITY : o;
      }
    } else {
      t = t - elapsed < 0 ? 0 : t - elapsed;
    }
  } else if (t < FADE_REARM) {
    t = t + elapsed > FADE_REARM ? FADE_REARM : t + elapsed;
  } else if (prop->opacity < 1) {
    prop->opacity += FADE_IN_RATE * elapsed;
    if (prop->opacity >= 1) {
      prop->opacity = 1;
      // Only a full return brings back the long wait of 1.5 seconds.
      t = FADE_WAIT;
    }
  }
}

void ZnUpdatePropOpacity(Zones *zones, ZoneProp *prop, float elapsed, const HGrModel *models,
                         uint32_t modelCount) {
  ASSERT_MSG(prop->mipLevel > 0, "level > 0");
  ZonePropMap *map = &zones->m_propMap;
  const float before = prop->opacity;
  const float V = ZnVisibleRadius(prop->mipLevel, map->distanceFactor);
  const float fs = PropFadeStart(prop);
  const float d2 = Distance2dSq(map, prop);
  // Past the fade distance only distance counts, and the occlusion timer stands still.
  if (d2 > fs * fs) {
    prop->opacity = DistanceFade(V, fs, std::sqrt(d2));
  } else if (prop->mipLevel == 1) {
    prop->opacity = 1;
  } else {
    bool occluding = false;
    const ZoneModel *model = ZnPropModel(prop);
    // An eye on its target looks nowhere and hides nothing.
    if (modelCount && !map->cinematic && model && !model->flag &&
        model->height > OCCLUDER_MIN_HEIGHT && map->viewDist > 0) {
      const float circle[3] = {prop->position[0], prop->position[1], prop->layer->radius};
      const float o[2] = {map->eye[0], map->eye[1]};
      const float d[2] = {map->target[0] - map->eye[0], map->target[1] - map->eye[1]};
      float t1, t2;
      // This flat test of the eye-to-target segment against the prop's radius spares the costly
      // ray tests for props well off the line of sight.
      if (MathIntersectSegmentCircle(circle, o, d, &t1, &t2)) {
        for (uint32_t i = 0; i < modelCount && !occluding; ++i) {
          // Set afresh for each model because the ray test gets its address. It starts at the
          // target's distance, so what lies behind the target is not meant to count.
          float distance = map->viewDist;
          occluding = GrModelIntersectRay(models[i], map->eye, map->unitView, 0, &distance, 0) != 0;
        }
      }
    }
    ZnStepOcclusionFade(prop, occluding, elapsed);
  }
  ASSERT_MSG(prop->opacity <= 1.0f, "prop->opacity <= 1.0f");
  ASSERT_MSG(prop->opacity >= 0.0f, "prop->opacity >= 0.0f");
  if (prop->opacity != before)
    SetModelOpacity(prop);
}

void ZnCollectRenderModels(Zones *zones, uint32_t pass, float elapsed, float swayRate,
                           uint32_t frameStamp, TArray<HHandle> *models) {
  ASSERT(zones);
  ASSERT(models);
  if (!zones->m_live)
    return;
  ZonePropMap *map = &zones->m_propMap;
  // ZnSetView must have run since the last change to the windows, or the lists could point at
  // released groups.
  ASSERT(!map->m_propsInvalid);
  ASSERT(pass < 2);
  uint32_t animated = 0;
  TArray<ZoneProp *> &props = map->visibleProps[pass];
  for (uint32_t i = 0; i < props.Count(); ++i) {
    ZoneProp *prop = props[i];
    ASSERT(prop->mipLevel > 0);
    if (pass == 0) {
      const float V = ZnVisibleRadius(prop->mipLevel, map->distanceFactor);
      // The windows are square, so their corners reach past the visible radius; the main pass
      // drops those props.
      if (Distance2dSq(map, prop) >= V * V)
        continue;
    }
    if (!prop->model)
      continue;
    float time = 0;
    // A prop drawn in both passes advances its animation only in the first. This needs a
    // frameStamp that changes every frame.
    if (prop->renderStamp != (int32_t)frameStamp) {
      ++animated;
      time = elapsed * ANIMATION_RATE[(frameStamp + animated) % 4];
    }
    // Marks where this prop's models begin, so that the opacity update tests only them and not
    // those of earlier props.
    uint32_t first = models->Count();
    ModelRender(prop->model, time, models, pass == 1 ? RENDER_REFLECTION : 0);
    if (pass == 0)
      ZnUpdatePropOpacity(zones, prop, elapsed, models->Ptr() + first, models->Count() - first);
    prop->renderStamp = (int32_t)frameStamp;
  }
  if (s_clusterHooks) {
    TArray<ZoneClusterSlot *> &clusters = map->visibleClusters[pass];
    for (uint32_t i = 0; i < clusters.Count(); ++i) {
      ZoneClusterSlot *cluster = clusters[i];
      // The update runs before model and opacity are read, so what it changes takes effect in the
      // same pass.
      if (s_clusterHooks->update)
        s_clusterHooks->update(zones, cluster, pass, elapsed);
      if (cluster->model && cluster->opacity)
        models->Add(cluster->model);
    }
    if (s_clusterHooks->endPass)
      s_clusterHooks->endPass(zones, elapsed, swayRate);
  }
}

//-----------------------------------------------------------------------------
// Placements of the whole map

void ZnCollectPlacements(Zones *zones, uint32_t minMipLevel, bool skipZeroRadius,
                         TArray<ZonePlacement> *placementArray) {
  ASSERT(zones);
  ASSERT(minMipLevel < ZONE_LEVEL_COUNT);
  ASSERT(placementArray);
  ASSERT(zones->m_live);
  ZonePropMap *map = &zones->m_propMap;
  const uint32_t m = minMipLevel;
  // Sweeps the windows of level m and coarser over the whole map with recording on, so that
  // population reports each cell it fills. Finer levels are left alone.
  ZnSetRecording(zones, placementArray, skipZeroRadius);
  int32_t remembered[ZONE_LEVEL_COUNT][4];
  // Emptying the windows first makes every cell enter anew; cells already held would not be
  // populated again and so would be missed.
  for (uint32_t l = ZONE_LEVEL_COUNT; l-- > m;) {
    memcpy(remembered[l], map->levels[l].active, sizeof remembered[l]);
    ZnSetActiveRectTo(zones, l, NO_RECT);
  }
  const ZoneLevel *base = &map->levels[m];
  const int32_t *mr = base->mapRect;
  const int32_t w = (int32_t)base->width, h = (int32_t)base->height;
  auto clampTo = [](int32_t r[4], const int32_t *to) {
    r[0] = r[0] < to[0] ? to[0] : r[0];
    r[1] = r[1] < to[1] ? to[1] : r[1];
    r[2] = r[2] > to[2] ? to[2] : r[2];
    r[3] = r[3] > to[3] ? to[3] : r[3];
  };
  for (int64_t y = mr[1]; y < mr[3]; y += h)
    for (int64_t x = mr[0]; x < mr[2]; x += w) {
      int32_t rect[ZONE_LEVEL_COUNT][4];
      rect[m][0] = (int32_t)x;
      rect[m][1] = (int32_t)y;
      rect[m][2] = (int32_t)(x + w);
      rect[m][3] = (int32_t)(y + h);
      clampTo(rect[m], mr);
      // Each coarser level covers the finer rectangle with a spare cell on the low sides: 0 to 48
      // becomes -1 to 24 before the cut to the map.
      for (uint32_t l = m + 1; l < ZONE_LEVEL_COUNT; ++l) {
        const int32_t *f = rect[l - 1];
        rect[l][0] = (f[0] >> 1) - 1;
        rect[l][1] = (f[1] >> 1) - 1;
        rect[l][2] = (f[2] + 1) >> 1;
        rect[l][3] = (f[3] + 1) >> 1;
        clampTo(rect[l], map->levels[l].mapRect);
      }
      for (uint32_t l = ZONE_LEVEL_COUNT; l-- > m;)
        ZnSetActiveRectTo(zones, l, rect[l]);
      for (uint32_t l = ZONE_LEVEL_COUNT; l-- > m;)
        ZnSetActiveRectTo(zones, l, NO_RECT);
    }
  // Recording stops before the old windows are restored, or their cells would be recorded again.
  ZnSetRecording(zones, nullptr, false);
  for (uint32_t l = ZONE_LEVEL_COUNT; l-- > m;)
    ZnSetActiveRectTo(zones, l, remembered[l]);
  // The visible lists still point at groups released during the sweep, so the next ZnSetView has
  // to rebuild them.
  map->m_propsInvalid = 1;
}
