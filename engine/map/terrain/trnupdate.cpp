// The update manager: update passes and budgets, the steps of every task
// kind, and the camera side (active rectangle, batches, neighbour links,
// model collection).
#include "engine/map/terrain/trnupdate.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlight.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trntex.h"

namespace ITerrain {

namespace {

// Boosts count thousands of work units, as CUpdateUnits multiplies by 1000: the floor gives a pass
// 3000 units, a jump 5000000. No step cost set in this file is above 1000, so a fresh pass at the
// floor can pay for at least one such step.
constexpr uint32_t BOOST_FLOOR = 3;
constexpr uint32_t BOOST_JUMP = 5000;
constexpr uint32_t BOOST_NEAR = 10;
constexpr float JUMP_SQUARED = 1536.0f * 1536.0f;
constexpr float HALF_CHUNK_UNITS = 1536.0f;
constexpr float CHUNK_UNITS = 3072.0f;
constexpr int64_t FINISH_UNITS = 5000000;
// CUpdateSetCameraChunk holds the view radius to this. Twelve chunks on each side of the camera
// chunk plus the chunk itself make 25, the rows and bits that CUpdateCollectModels accepts from
// the vis words, so this and WINDOW_CHUNK have to change together.
constexpr uint32_t MAX_RADIUS = 12;
constexpr uint32_t WINDOW_CHUNK = 12;  // the camera chunk's row and column in the vis words

constexpr uint32_t COST_BUILD = 120, COST_BUILD_HIGH = 1000;
constexpr uint32_t COST_GEOSET = 100, COST_GEOSET_HIGH = 130, COST_GEOSET_FIELDS = 970,
                   COST_GEOSET_BOTH = 1000;
constexpr uint32_t COST_PREDECIMATE = 45, COST_STITCH = 5, COST_LIGHT = 1000;

// TrnSetBudget picks from these by index. They are in thousands of units, like the boosts.
const uint32_t BUDGETS[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
// Per texture quality: how far outside a chunk its texture stays at level 0.
const float TEXTURE_REACH[5] = {1535.69287f, 1535.69287f, 3071.69287f, 3071.69287f, 3071.69287f};

// The radius scale, level scale, vis callback and work hooks are shared by every terrain, not kept
// per terrain.
uint32_t s_radiusScale = 1;
float s_levelScale = 1.0f;
TrnVisDataProc s_visData;
// A copy of the hook table, replaced as a whole by TrnSetChunkWork. The steps test each hook for
// null before the call and do a plain fallback or nothing without it.
TrnChunkWork s_work = *LodChunkWork();

void CheckTerrain(const CTerrain *terrainPtr) {
  ASSERT_MSG(terrainPtr, "terrainPtr");
  ASSERT_MSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

CChunk *ChunkAt(CTerrain *terrain, uint32_t x, uint32_t y) {
  const uint32_t coord[2] = {x, y};
  return terrain->chunkMgr.Get(coord);
}

// The flag stands for membership in the list, so whoever takes an entry out has to clear the flag
// too, or the chunk can't be listed again. Coordinates are stored instead of pointers, so a chunk
// released meanwhile is looked up again and not reached through a stale pointer.
void AppendOnce(CChunk *chunk, uint32_t flag, TArray<ChunkCoord> *list) {
  if (chunk->FlagTest(flag))
    return;
  chunk->flags |= flag;
  list->Add({chunk->x, chunk->y});
}

// Queued for install when built and not already waiting.
void QueueInstall(CTerrain *terrain, CChunk *chunk) {
  if (ChunkIsBuilt(chunk))
    AppendOnce(chunk, CHUNK_FLAG_AWAITING_INSTALL, &terrain->update.installList);
}

// The texture level of a chunk for a camera: 0, 1 or 2 (Part of the level
// of detail, kept with the update that asks for it).
uint32_t ClassifyTexture(CTerrain *terrain, CChunk *chunk, const float camera[3]) {
  // The origin is the corner with the smallest x and the largest y, so the chunk extends down from
  // y1. A camera inside the chunk's span on an axis adds no distance on that axis.
  float x0 = chunk->origin[0], x1 = x0 + CHUNK_UNITS;
  float y1 = chunk->origin[1], y0 = y1 - CHUNK_UNITS;
  float dx = camera[0] < x0 ? x0 - camera[0] : camera[0] > x1 ? camera[0] - x1 : 0.0f;
  float dy = camera[1] < y0 ? y0 - camera[1] : camera[1] > y1 ? camera[1] - y1 : 0.0f;
  // The larger of the two axis distances counts, not the straight line, so the level borders form
  // squares around the chunk.
  float d = (dx > dy ? dx : dy) * s_levelScale;
  chunk->textureDistance = d;
  uint32_t quality = terrain->texturing.quality < 5 ? terrain->texturing.quality : 4;
  int32_t level = 0;
  // At quality 2 a scaled distance of 4000 is about 928 beyond the reach, and 928 / 3072 rounds up
  // to level 1. A distance of 7000 is about 3928 beyond and gives level 2.
  if (d > 0.0f) {
    float beyond = d - TEXTURE_REACH[quality];
    level = beyond > 0.0f ? (int32_t)std::ceil(beyond / CHUNK_UNITS) : 0;
    level = level > 3 ? 3 : level;
  }
  int32_t previous = chunk->textureLevel;
  chunk->textureLevel = level;
  const uint32_t detail = CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_HIGH_DETAIL | CHUNK_FLAG_NEEDS_HIGH_DETAIL;
  // The two lowest qualities don't use high-detail geometry: all three detail bits are cleared and
  // a level change asks for textures alone.
  if (quality < 2) {
    chunk->flags &= ~detail;
    if (!level)
      chunk->flags |= CHUNK_FLAG_FULL_DETAIL;
    return level != previous ? 2 : 0;
  }
  bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
  if (!level) {
    // The request bit is set just on the way into high detail. It stays until Install clears it,
    // and CUpdateSetView raises the boost while a chunk near the camera has it.
    if (!chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL))
      chunk->flags |= CHUNK_FLAG_NEEDS_HIGH_DETAIL;
    chunk->flags |= CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_HIGH_DETAIL;
    return wasFull ? 0 : 1;
  }
  chunk->flags &= ~detail;
  // Leaving full detail changes the geometry as well as the texture, so this answers 1 even though
  // the level also changed.
  if (wasFull)
    return 1;
  return level != previous ? 2 : 0;
}

// ---------------------------------------------------------------------------
// Steps. Each checks its cost against the units left; false ends the pass.

bool Pay(int64_t *units, uint32_t cost) {
  if (*units < (int64_t)cost)
    return false;
  *units -= cost;
  return true;
}

// Works in two phases, so vertices and geoset can fall into different passes. In between, the task
// stays at the head of its queue with BUILD_QUEUED cleared and GEOMETRY_BUILT set.
// CUpdateRemoveChunks relies on that pair to drop a half-done build.
bool StepBuild(CTerrain *terrain, int64_t *units) {
  CTaskMgr &tasks = terrain->taskMgr;
  Task *task = tasks.Head(TASK_BUILD);
  ASSERT(task);
  const uint32_t coord[2] = {task->x, task->y};
  CChunk *chunk = terrain->chunkMgr.Get(coord);
  if (task->phase == 0) {
    ASSERT(chunk);
    if (!Pay(units, chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL) ? COST_BUILD_HIGH : COST_BUILD))
      return false;
    // The one-time setup of a chunk; a later rebuild skips it and redoes the vertices and the
    // geoset.
    if (!ChunkIsBuilt(chunk)) {
      ASSERT_MSG(!chunk->FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
      chunk->x = coord[0];
      chunk->y = coord[1];
      // Columns run toward larger x and rows toward smaller y. Chunk (2, 1) starts at x0 + 6144
      // and y1 - 3072.
      chunk->origin[0] = terrain->rect.x0 + CHUNK_UNITS * (float)coord[0];
      chunk->origin[1] = terrain->rect.y1 - CHUNK_UNITS * (float)coord[1];
      // Neighbours are linked before this chunk is marked built. A neighbour that isn't built yet
      // is left null here and makes the link from its own build.
      CUpdateLinkNeighbours(terrain, coord);
      uint32_t px = coord[0] * CHUNK_SIZE, py = coord[1] * CHUNK_SIZE;
      TMapGrid<float> &heights = terrain->mapMgr.heights;
      // The far corners lie on the grid points that the next chunk starts with, so adjoining
      // chunks read the same heights there.
      chunk->corners[0] = heights.At(px, py);
      chunk->corners[1] = heights.At(px + CHUNK_SIZE, py);
      chunk->corners[2] = heights.At(px, py + CHUNK_SIZE);
      chunk->corners[3] = heights.At(px + CHUNK_SIZE, py + CHUNK_SIZE);
      // The answer can be ignored, since this build is already running and QueueRebuild queued the
      // texture task with it. What counts is that the detail flags are set before buildVertices
      // and the geoset cost use them.
      ClassifyTexture(terrain, chunk, terrain->update.camera);
      chunk->flags |= CHUNK_FLAG_BUILT;
    }
    if (s_work.buildVertices)
      s_work.buildVertices(terrain, chunk);
    // Records the last chunk built without high detail. CUpdateRemoveChunks sets the pair back to
    // -1 when that chunk leaves.
    if (!chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) {
      terrain->update.cachedChunk[0] = (int32_t)coord[0];
      terrain->update.cachedChunk[1] = (int32_t)coord[1];
    }
    chunk->flags &= ~CHUNK_FLAG_BUILD_QUEUED;
    chunk->flags |= CHUNK_FLAG_GEOMETRY_BUILT;
    task->phase = 1;
    return true;
  }
  ASSERT(chunk);
  ASSERT_MSG(ChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
  bool high = chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL);
  bool due = chunk->FlagTest(CHUNK_FLAG_FIELDS_DUE);
  // A first geoset without high detail costs 100 units, or 970 when the fields are due with it.
  uint32_t cost = due ? (high ? COST_GEOSET_BOTH : COST_GEOSET_FIELDS)
                      : (high ? COST_GEOSET_HIGH : COST_GEOSET);
  if (!Pay(units, cost))
    return false;
  HHandle geoset = s_work.makeGeoset ? s_work.makeGeoset(terrain, chunk, due) : nullptr;
  chunk->flags &= ~CHUNK_FLAG_FIELDS_DUE;
  // The local handle is closed on the next line, so SetPendingGeoset has to keep a reference of
  // its own.
  chunk->SetPendingGeoset(geoset);
  HandleCloseSafe(geoset);
  chunk->flags &= ~CHUNK_FLAG_GEOMETRY_BUILT;
  chunk->flags |= CHUNK_FLAG_NEW_GEOMETRY;
  // The new geoset isn't shown yet. It waits as pending until InstallAll runs, which CUpdateUpdate
  // does when the active key changes.
  QueueInstall(terrain, chunk);
  tasks.RemoveHead(TASK_BUILD);
  return true;
}

bool StepPredecimate(CTerrain *terrain, int64_t *units) {
  Task *task = terrain->taskMgr.Head(TASK_PREDECIMATE);
  ASSERT(task);
  if (!Pay(units, COST_PREDECIMATE))
    return false;
  CChunk *chunk = ChunkAt(terrain, task->x, task->y);
  if (chunk && ChunkIsBuilt(chunk)) {
    chunk->flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
    // The chooseLevel hook decides for itself whether the chunk joins the triangulate list.
    // Without a hook, the flags of new or untriangulated geometry decide.
    if (s_work.chooseLevel) {
      s_work.chooseLevel(terrain, chunk, terrain->update.camera, &terrain->update.triangulateList);
    } else if (chunk->FlagTest(CHUNK_FLAG_NEW_GEOMETRY | CHUNK_FLAG_NEVER_TRIANGULATED)) {
      chunk->flags &= ~CHUNK_FLAG_NEW_GEOMETRY;
      AppendOnce(chunk, CHUNK_FLAG_AWAITING_TRIANGULATION, &terrain->update.triangulateList);
    }
  }
  terrain->taskMgr.RemoveHead(TASK_PREDECIMATE);
  return true;
}

uint32_t LeafBoxes(const CChunk *chunk) {
  return chunk->boxMapA.leafCount;
}

// The decimation: triangulate, stitch, then rebuild index buffers.
bool StepDecimate(CTerrain *terrain, int64_t *units) {
  CUpdate &u = terrain->update;
  Task *task = terrain->taskMgr.Head(TASK_DECIMATE);
  ASSERT(task);
  switch (task->phase) {
    case 0:
      for (; u.progress[2] < u.triangulateList.Count(); ++u.progress[2]) {
        // Taken by value: the triangulate hook gets this list, and an append could move its
        // storage.
        ChunkCoord c = u.triangulateList[u.progress[2]];
        CChunk *chunk = ChunkAt(terrain, c.x, c.y);
        if (!chunk || !ChunkIsBuilt(chunk))
          continue;
        // About 1.4 units per leaf box plus 200: 100 boxes give 348100 >> 10 = 339. The cap at
        // 1000 keeps big chunks payable. At 2100 boxes the plain formula gives 3138, more than a
        // pass at the boost floor ever has, and the decimation would stand still.
        uint32_t cost = (1433 * LeafBoxes(chunk) + 204800) >> 10;
        if (!Pay(units, cost < 1000 ? cost : 1000))
          return false;
        if (s_work.triangulate)
          s_work.triangulate(terrain, chunk, &u.triangulateList, &u.stitchList);
        chunk->flags &= ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_NEVER_TRIANGULATED);
        if (s_work.askNeighbours)
          s_work.askNeighbours(terrain, chunk, &u.stitchList);
        AppendOnce(chunk, CHUNK_FLAG_AWAITING_MODELING, &u.modelList);
        QueueInstall(terrain, chunk);
      }
      // With nothing to stitch, the task goes straight to the index buffers.
      task->phase = u.stitchList.Count() ? 1 : 2;
      return true;
    case 1:
      for (; u.progress[1] < u.stitchList.Count(); ++u.progress[1]) {
        StitchEntry e = u.stitchList[u.progress[1]];
        CChunk *chunk = ChunkAt(terrain, e.x, e.y);
        // The direction test guards the index into neighbours and the shift below.
        if (!chunk || !ChunkIsBuilt(chunk) || e.direction >= DIRECTIONS)
          continue;
        CChunk *neighbour = chunk->neighbours[e.direction];
        if (!neighbour || !ChunkIsBuilt(neighbour)) {
          // The neighbour left the view: nothing to send now (a new one asks
          // for the splits once it is triangulated), and a pending entry
          // must not outlive the decimation.
          chunk->m_splitsToBeSent &= (uint8_t)~(1u << e.direction);
          continue;
        }
        if (!Pay(units, COST_STITCH))
          return false;
        if (s_work.applySplits)
          s_work.applySplits(terrain, chunk, e.direction, &u.stitchList);
        // The splits change the neighbour's triangles, so it is the neighbour that needs new
        // indices and an install, not the chunk that sent them.
        AppendOnce(neighbour, CHUNK_FLAG_AWAITING_MODELING, &u.modelList);
        QueueInstall(terrain, neighbour);
      }
      task->phase = 2;
      return true;
    case 2:
      for (; u.progress[0] < u.modelList.Count(); ++u.progress[0]) {
        ChunkCoord c = u.modelList[u.progress[0]];
        CChunk *chunk = ChunkAt(terrain, c.x, c.y);
        if (!chunk || !ChunkIsBuilt(chunk))
          continue;
        uint32_t cost = LeafBoxes(chunk) + 100;
        if (!Pay(units, cost < 1000 ? cost : 1000))
          return false;
        // When the hook is set, this loop leaves AWAITING_MODELING alone, so clearing it is up to
        // the hook. While the flag stays set, AppendOnce refuses the chunk.
        if (s_work.buildIndices)
          s_work.buildIndices(terrain, chunk);
        else
          chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
      }
      terrain->taskMgr.RemoveHead(TASK_DECIMATE);
      // Lists and cursors are reset together. A cursor left over from this decimation would skip
      // the first entries of the next one.
      u.triangulateList.Trunc(0);
      u.stitchList.Trunc(0);
      u.modelList.Trunc(0);
      u.progress[0] = u.progress[1] = u.progress[2] = 0;
      return true;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'phase'");
      return false;
  }
}

// One payment covers the whole chunk. A task whose chunk is gone or not built is paid for and
// dropped.
bool StepLight(CTerrain *terrain, int64_t *units) {
  Task *task = terrain->taskMgr.Head(TASK_LIGHT);
  ASSERT(task);
  if (!Pay(units, COST_LIGHT))
    return false;
  if (CChunk *chunk = ChunkAt(terrain, task->x, task->y))
    if (ChunkIsBuilt(chunk)) {
      chunk->flags &= ~CHUNK_FLAG_LIGHT_QUEUED;
      chunk->flags |= CHUNK_FLAG_LIGHTING;
      // The end is one past the grid point at CHUNK_SIZE, so it takes in the border points shared
      // with the next chunks.
      const uint32_t rect[4] = {CHUNK_SIZE * task->x, CHUNK_SIZE * task->y,
                                CHUNK_SIZE * task->x + CHUNK_SIZE + 1,
                                CHUNK_SIZE * task->y + CHUNK_SIZE + 1};
      TrnIntensityUpdate(terrain, rect);
      chunk->flags &= ~CHUNK_FLAG_LIGHTING;
    }
  terrain->taskMgr.RemoveHead(TASK_LIGHT);
  return true;
}

// Phases 1 to 5 pay their own costs and move the task on themselves.
bool StepTexture(CTerrain *terrain, int64_t *units) {
  Task *task = terrain->taskMgr.Head(TASK_TEXTURE);
  ASSERT(task);
  CChunk *chunk = ChunkAt(terrain, task->x, task->y);
  switch (task->phase) {
    case 0:
      if (!chunk || !ChunkIsBuilt(chunk)) {
        terrain->taskMgr.RemoveHead(TASK_TEXTURE);
        return true;
      }
      // The level is fixed at the start, so a review that changes textureLevel while the task runs
      // doesn't mix two levels in one texture. Clearing TEXTURE_QUEUED at the same time lets such
      // a change queue another task.
      chunk->textureLevelBuilding = chunk->textureLevel;
      chunk->flags &= ~CHUNK_FLAG_TEXTURE_QUEUED;
      // Marks the chunk whose task is in progress at the head of the texture queue;
      // CUpdateRemoveChunks uses it to drop that task.
      chunk->flags |= CHUNK_FLAG_TEXTURING;
      TrnTexCornerOrder(terrain, task->x, task->y);
      task->phase = 1;
      return true;
    case 1:
      return TrnTexShadowStep(terrain, task, units) != 0;
    case 2:
      return TrnTexLightStep(terrain, task, units) != 0;
    case 3:
      return TrnTexBlendLoStep(terrain, task, units) != 0;
    case 4:
      return TrnTexBlendLoMips(terrain, task, units) != 0;
    case 5:
      // The chunk has to exist here, because removing a chunk also removes its running texture
      // task.
      ASSERT(chunk);
      if (!TrnTexMaterialStep(terrain, task, units))
        return false;
      QueueInstall(terrain, chunk);
      chunk->flags &= ~CHUNK_FLAG_TEXTURING;
      terrain->taskMgr.RemoveHead(TASK_TEXTURE);
      return true;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'task->phase'");
      return false;
  }
}

bool Step(CTerrain *terrain, uint32_t kind, int64_t *units) {
  switch (kind) {
    case TASK_BUILD:
      return StepBuild(terrain, units);
    case TASK_PREDECIMATE:
      return StepPredecimate(terrain, units);
    case TASK_DECIMATE:
      return StepDecimate(terrain, units);
    case TASK_LIGHT:
      return StepLight(terrain, units);
    case TASK_TEXTURE:
      return StepTexture(terrain, units);
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'taskType'");
      return false;
  }
}

void Install(CTerrain *terrain, CChunk *chunk) {
  if (s_work.install) {
    s_work.install(terrain, chunk);
  } else if (chunk->pendingGeoset) {
    // The old geoset is closed and the pending handle moves over without a new reference. Clearing
    // pendingGeoset keeps the handle from having two owners.
    HandleCloseSafe(chunk->geoset);
    chunk->geoset = chunk->pendingGeoset;
    chunk->pendingGeoset = nullptr;
  }
  chunk->flags &= ~(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_NEEDS_HIGH_DETAIL);
}

// Swaps in everything on the list at once, so work finished under one key appears together. Each
// entry has to name a built chunk, which is why CUpdateRemoveChunks takes a chunk off this list
// before releasing it.
void InstallAll(CTerrain *terrain) {
  CUpdate &u = terrain->update;
  for (uint32_t i = 0; i < u.installList.Count(); ++i) {
    CChunk *chunk = ChunkAt(terrain, u.installList[i].x, u.installList[i].y);
    ASSERT_MSG(chunk && ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL),
               "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
    Install(terrain, chunk);
  }
  u.installList.Trunc(0);
}

// Queues build, predecimate and texture for a chunk without a queued build.
bool QueueRebuild(CTerrain *terrain, CChunk *chunk) {
  if (chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
    return false;
  chunk->flags |= CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;
  const uint32_t coord[2] = {chunk->x, chunk->y};
  uint32_t key = terrain->update.sequence;
  terrain->taskMgr.Add(TASK_BUILD, key, coord);
  terrain->taskMgr.Add(TASK_PREDECIMATE, key, coord);
  terrain->taskMgr.Add(TASK_TEXTURE, key, coord);
  return true;
}

// The flag keeps a kind from being queued twice for a chunk. The step clears it when it takes up
// the task.
void QueueOnce(CTerrain *terrain, CChunk *chunk, uint32_t flag, uint32_t kind) {
  if (chunk->FlagTest(flag))
    return;
  chunk->flags |= flag;
  const uint32_t coord[2] = {chunk->x, chunk->y};
  terrain->taskMgr.Add(kind, terrain->update.sequence, coord);
}

// The cell of a distance from the terrain's edge; a camera far outside
// any terrain (or not a number) stays a cell far outside it.
int32_t Cell(float distance, float cellUnits) {
  // Floor, not truncation: 100 units outside the edge has to be cell -1, while a plain cast would
  // give 0, a cell inside the terrain.
  float cell = std::floor(distance / cellUnits);
  return cell >= -1.0e9f ? (cell <= 1.0e9f ? (int32_t)cell : 1000000000) : -1000000000;
}

bool RectEmpty(const uint32_t r[4]) {
  return r[0] >= r[2] || r[1] >= r[3];
}

}  // namespace

// Sets plain values and doesn't touch the four lists. It also overwrites highVertices without
// closing it, so on an instance in use Destroy has to come first.
void CUpdate::Init() {
  lastKey = 0;
  for (uint32_t &v : activeRect)
    v = 0;
  sequence = 0;
  boost = BOOST_FLOOR;
  budget = BOOST_FLOOR;
  cachedChunk[0] = cachedChunk[1] = -1;
  // A first view more than 1536 units away from this point counts as a jump and gets the large
  // boost.
  camera[0] = -50000.0f;
  camera[1] = 50000.0f;
  camera[2] = 0.0f;
  target[0] = target[1] = target[2] = 0.0f;
  // Cell returns values between -1000000000 and 1000000000, so INT32_MIN matches none of them and
  // the first view always counts as a move to a new cell and chunk.
  cameraChunk[0] = cameraChunk[1] = INT32_MIN;
  cameraCell[0] = cameraCell[1] = INT32_MIN;
  flags = 0;
  progress[0] = progress[1] = progress[2] = 0;
  highVertices = nullptr;
}

void CUpdate::Destroy() {
  installList.Clear();
  modelList.Clear();
  stitchList.Clear();
  triangulateList.Clear();
  HandleCloseSafe(highVertices);
  highVertices = nullptr;
}

// ---------------------------------------------------------------------------
// Update passes

int64_t CUpdateUnits(const CTerrain *terrain, uint32_t budget) {
  const CUpdate &u = terrain->update;
  uint32_t b = budget ? budget : (u.budget > u.boost ? u.budget : u.boost);
  // In 64 bits: the largest budget's units do not fit 32.
  return (int64_t)1000 * b;
}

// Runs steps until the units are spent, a step can't go on or no task is left. Finished work is
// installed between keys, not after each step.
void CUpdateUpdate(CTerrain *terrain, uint32_t budget) {
  CUpdate &u = terrain->update;
  if (u.flags & UPDATE_FLAG_HOLD)
    return;
  CTaskMgr &tasks = terrain->taskMgr;
  // With an idle queue, the review is what turns a camera move into tasks.
  if (!tasks.total && (u.flags & UPDATE_FLAG_VIEW_CHANGED)) {
    CUpdateReviewView(terrain);
    if (!tasks.total)
      return;
  }
  int64_t units = CUpdateUnits(terrain, budget);
  // Done after the units are computed, so this pass still has the full boost. A jump falls to 3
  // after one pass, while a boost of 10 goes down by one a pass: 9, 8 and so on to 3.
  u.boost = u.boost == BOOST_JUMP ? BOOST_FLOOR : (u.boost > BOOST_FLOOR + 1 ? u.boost - 1 : BOOST_FLOOR);
  while (units > 0) {
    uint32_t key = tasks.ActiveKey();
    // A new key means the tasks of the previous one are through: install their results first, then
    // review the view. The review can queue tasks, so the key is read again before a task is
    // chosen.
    if (key != u.lastKey) {
      InstallAll(terrain);
      u.lastKey = key;
      if (u.flags & UPDATE_FLAG_VIEW_CHANGED)
        CUpdateReviewView(terrain);
      key = tasks.ActiveKey();
    }
    uint32_t kind = tasks.m_activeTask;
    if (kind == TASK_NONE)
      break;
    bool done = Step(terrain, kind, &units);
    if (!tasks.total) {
      // With no tasks left the numbering starts over. The odd lastKey makes the next comparison
      // differ, so the last batch is installed too.
      u.sequence = 0;
      u.lastKey = 0xFFFFFFFF;
    }
    if (!done)
      break;
  }
}

// A single pass with the flush budget. It does nothing while UPDATE_FLAG_HOLD is set, because
// CUpdateUpdate returns at once.
void CUpdateFlush(CTerrain *terrain) {
  if (terrain->taskMgr.total)
    CUpdateUpdate(terrain, TRN_BUDGET_FLUSH);
}

void CUpdateUpdateUntilReady(CTerrain *terrain, CChunk *chunk, uint32_t budget) {
  CUpdate &u = terrain->update;
  uint32_t saved = u.flags;
  // Hold is lifted for the wait, as otherwise each pass would return without work and the loop
  // below would not end.
  u.flags &= ~UPDATE_FLAG_HOLD;
  if (u.boost == BOOST_JUMP) {
    CUpdateUpdate(terrain, TRN_BUDGET_FLUSH);
  } else {
    // A chunk whose tasks are gone would never be triangulated: stop when
    // no work is left rather than spin.
    while (chunk->FlagTest(CHUNK_FLAG_NEVER_TRIANGULATED) && terrain->taskMgr.total)
      CUpdateUpdate(terrain, budget);
  }
  u.flags = saved;
}

// Runs the decimation at the head to its end, outside the pass budget. CUpdateRemoveChunks calls
// it first, so the coordinates in its lists are worked off while their chunks still exist.
void CUpdateFinishDecimate(CTerrain *terrain) {
  int64_t units = FINISH_UNITS;
  while (terrain->taskMgr.ActiveKey() && terrain->taskMgr.m_activeTask == TASK_DECIMATE)
    if (!StepDecimate(terrain, &units))
      break;
}

// ---------------------------------------------------------------------------
// The camera side

void CUpdateSetView(CTerrain *terrain, const float eye[3], const float target[3],
                    uint32_t runUpdate) {
  CUpdate &u = terrain->update;
  const TrnRect &rect = terrain->rect;
  // Position in half chunks: the low bit tells which half of the chunk the camera is in, the rest
  // is the chunk.
  int32_t hx = Cell(eye[0] - rect.x0, HALF_CHUNK_UNITS);
  int32_t hy = Cell(rect.y1 - eye[1], HALF_CHUNK_UNITS);
  // The chunks around the camera's quarter of its chunk: one waiting for
  // its high-detail rebuild raises the budget.
  static const int8_t OFFSETS[4][4][2] = {
      {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
      {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
      {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
      {{1, 0}, {0, 1}, {1, 1}, {0, 0}},
  };
  int32_t nx = hx / 2, ny = hy / 2;
  // The low bits choose the row of OFFSETS. For hx = 5, hy = 2 the camera is in chunk (2, 1),
  // right half and upper half, so q = 1 and the chunks checked are (2, 0), (3, 0), (3, 1) and (2,
  // 1).
  uint32_t q = ((uint32_t)hx & 1) + 2 * ((uint32_t)hy & 1);
  u.flags &= ~UPDATE_FLAG_NEAR_HIGH_DETAIL;
  for (const auto &offset : OFFSETS[q]) {
    int64_t x = (int64_t)nx + offset[0], y = (int64_t)ny + offset[1];
    if (x < 0 || y < 0 || x >= terrain->chunkDimX || y >= terrain->chunkDimY)
      continue;
    CChunk *chunk = ChunkAt(terrain, (uint32_t)x, (uint32_t)y);
    if (chunk && chunk->FlagTest(CHUNK_FLAG_NEEDS_HIGH_DETAIL)) {
      u.flags |= UPDATE_FLAG_NEAR_HIGH_DETAIL;
      break;
    }
  }
  float dx = eye[0] - u.camera[0], dy = eye[1] - u.camera[1];
  // Compared with the square to avoid a root: a move of (1000, 1200) gives 2440000, above 2359296,
  // and is a jump, while (1000, 1100) gives 2210000 and is not.
  uint32_t b = dx * dx + dy * dy > JUMP_SQUARED ? BOOST_JUMP
               : (u.flags & UPDATE_FLAG_NEAR_HIGH_DETAIL) ? BOOST_NEAR
                                                          : BOOST_FLOOR;
  // The previous view was set without a pass, so its boost hasn't been used. Keeping the larger
  // value means a small move after a jump doesn't cancel the jump's budget.
  if (u.flags & UPDATE_FLAG_BOOST_KEPT) {
    u.flags &= ~UPDATE_FLAG_BOOST_KEPT;
    b = b > u.boost ? b : u.boost;
  }
  u.boost = b;
  if (!runUpdate)
    u.flags |= UPDATE_FLAG_BOOST_KEPT;
  if (hx != u.cameraCell[0] || hy != u.cameraCell[1]) {
    // Crossing a half-chunk line starts a new key, so the tasks this move queues form a batch of
    // their own.
    ++u.sequence;
    u.cameraCell[0] = hx;
    u.cameraCell[1] = hy;
    int32_t chunk[2] = {Cell(eye[0] - rect.x0, CHUNK_UNITS), Cell(rect.y1 - eye[1], CHUNK_UNITS)};
    if (chunk[0] != u.cameraChunk[0] || chunk[1] != u.cameraChunk[1]) {
      u.cameraChunk[0] = chunk[0];
      u.cameraChunk[1] = chunk[1];
      CUpdateSetCameraChunk(terrain, chunk);
    }
    u.flags |= UPDATE_FLAG_VIEW_CHANGED;
  }
  // Stored last, since the jump test above measures from the previous eye position.
  for (uint32_t i = 0; i < 3; ++i) {
    u.camera[i] = eye[i];
    u.target[i] = target[i];
  }
}

void CUpdateSetCameraChunk(CTerrain *terrain, const int32_t chunk[2]) {
  CUpdate &u = terrain->update;
  // Worked out again just when the camera enters another chunk, so a new radius or scale takes
  // effect at that point.
  uint32_t r = terrain->viewRadius * s_radiusScale;
  r = r > MAX_RADIUS - 1 ? MAX_RADIUS : r;
  const uint32_t dims[2] = {terrain->chunkDimX, terrain->chunkDimY};
  uint32_t n[4];
  for (uint32_t i = 0; i < 2; ++i) {
    // Half-open range in signed 64 bits, clamped to the terrain. Camera chunk 1 with radius 3
    // gives -2 to 5, cut to 0 to 5. A camera far outside gets both ends on the same edge, an empty
    // range.
    int64_t lo = (int64_t)chunk[i] - r, hi = (int64_t)chunk[i] + r + 1;
    lo = lo < 0 ? 0 : lo > dims[i] ? dims[i] : lo;
    hi = hi < 0 ? 0 : hi > dims[i] ? dims[i] : hi;
    n[i] = (uint32_t)lo;
    n[i + 2] = (uint32_t)hi;
  }
  const uint32_t *o = u.activeRect;
  if (n[0] == o[0] && n[1] == o[1] && n[2] == o[2] && n[3] == o[3])
    return;
  uint32_t ix0 = o[0] > n[0] ? o[0] : n[0], iy0 = o[1] > n[1] ? o[1] : n[1];
  uint32_t ix1 = o[2] < n[2] ? o[2] : n[2], iy1 = o[3] < n[3] ? o[3] : n[3];
  // Skips empty strips. That matters for removal, which would otherwise finish a running
  // decimation for no chunks at all.
  auto strip = [](void (*op)(CTerrain *, const uint32_t *), CTerrain *t, uint32_t x0, uint32_t y0,
                  uint32_t x1, uint32_t y1) {
    const uint32_t r4[4] = {x0, y0, x1, y1};
    if (!RectEmpty(r4))
      op(t, r4);
  };
  // Chunks in the overlap stay untouched. The side strips take the full height and the other two
  // just the middle columns, so no chunk is in two strips. Moving from columns 0 to 5 to columns 2
  // to 7 removes 0 and 1 and adds 5 and 6.
  if (ix0 < ix1 && iy0 < iy1) {
    uint32_t old[4] = {o[0], o[1], o[2], o[3]};
    strip(CUpdateRemoveChunks, terrain, old[0], old[1], ix0, old[3]);
    strip(CUpdateRemoveChunks, terrain, ix1, old[1], old[2], old[3]);
    strip(CUpdateRemoveChunks, terrain, ix0, old[1], ix1, iy0);
    strip(CUpdateRemoveChunks, terrain, ix0, iy1, ix1, old[3]);
    strip(CUpdateAddChunks, terrain, n[0], n[1], ix0, n[3]);
    strip(CUpdateAddChunks, terrain, ix1, n[1], n[2], n[3]);
    strip(CUpdateAddChunks, terrain, ix0, n[1], ix1, iy0);
    strip(CUpdateAddChunks, terrain, ix0, iy1, ix1, n[3]);
  } else {
    uint32_t old[4] = {o[0], o[1], o[2], o[3]};
    strip(CUpdateRemoveChunks, terrain, old[0], old[1], old[2], old[3]);
    strip(CUpdateAddChunks, terrain, n[0], n[1], n[2], n[3]);
  }
  if (RectEmpty(n))
    n[0] = n[1] = n[2] = n[3] = 0;
  for (uint32_t i = 0; i < 4; ++i)
    u.activeRect[i] = n[i];
}

// Leaves activeRect alone, so chunks requested outside it are built but neither reviewed nor
// collected until the rectangle covers them.
void CUpdateRequestChunks(CTerrain *terrain, const uint32_t rect[4]) {
  ++terrain->update.sequence;
  CUpdateAddChunks(terrain, rect);
}

void CUpdateRequestRefresh(CTerrain *terrain, const uint32_t rect[4], uint32_t flags) {
  ++terrain->update.sequence;
  CUpdateRefreshChunks(terrain, rect, flags);
}

// Chunks exist from here on but count as built only after the first phase of StepBuild. Until then
// the other passes over the rectangle skip them.
void CUpdateAddChunks(CTerrain *terrain, const uint32_t rect[4]) {
  bool queued = false;
  for (uint32_t y = rect[1]; y < rect[3]; ++y)
    for (uint32_t x = rect[0]; x < rect[2]; ++x) {
      const uint32_t coord[2] = {x, y};
      CChunk *chunk = terrain->chunkMgr.Create(coord);
      chunk->x = x;
      chunk->y = y;
      queued |= QueueRebuild(terrain, chunk);
    }
  if (queued)
    terrain->taskMgr.AddDecimate(TASK_DECIMATE, terrain->update.sequence);
}

// Bit 2 of the flags asks for lighting and bit 1 for new geometry on high-detail chunks. A chunk
// that isn't rebuilt gets at least a texture task, unless one is already queued.
void CUpdateRefreshChunks(CTerrain *terrain, const uint32_t rect[4], uint32_t flags) {
  bool rebuilt = false;
  for (uint32_t y = rect[1]; y < rect[3]; ++y)
    for (uint32_t x = rect[0]; x < rect[2]; ++x) {
      CChunk *chunk = ChunkAt(terrain, x, y);
      if (!chunk || !ChunkIsBuilt(chunk))
        continue;
      if (flags & 2) {
        const uint32_t coord[2] = {x, y};
        terrain->taskMgr.Add(TASK_LIGHT, terrain->update.sequence, coord);
      }
      if ((flags & 1) && chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL) &&
          !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
        rebuilt |= QueueRebuild(terrain, chunk);
      else
        QueueOnce(terrain, chunk, CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE);
    }
  if (rebuilt)
    terrain->taskMgr.AddDecimate(TASK_DECIMATE, terrain->update.sequence);
}

// Compares each built chunk in the active rectangle with the current camera. Unbuilt ones can be
// skipped, as StepBuild classifies them itself when their turn comes.
void CUpdateReviewView(CTerrain *terrain) {
  CUpdate &u = terrain->update;
  u.flags &= ~UPDATE_FLAG_VIEW_CHANGED;
  bool any = false;
  for (uint32_t y = u.activeRect[1]; y < u.activeRect[3]; ++y)
    for (uint32_t x = u.activeRect[0]; x < u.activeRect[2]; ++x) {
      CChunk *chunk = ChunkAt(terrain, x, y);
      if (!chunk || !ChunkIsBuilt(chunk))
        continue;
      any = true;
      uint32_t answer = ClassifyTexture(terrain, chunk, u.camera);
      if (answer == 1 && !chunk->FlagTest(CHUNK_FLAG_BUILD_QUEUED))
        QueueRebuild(terrain, chunk);
      else if (answer == 2)
        QueueOnce(terrain, chunk, CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE);
      // Queued whatever the texture answer was, because the chooseLevel hook works from the camera
      // position as well. After QueueRebuild the flag is already set and this adds nothing.
      QueueOnce(terrain, chunk, CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE);
    }
  if (any)
    terrain->taskMgr.AddDecimate(TASK_DECIMATE, u.sequence);
}

// Takes out everything that refers to a chunk before releasing it: tasks, the install entry and
// the neighbours' pointers. The release has to stay last.
void CUpdateRemoveChunks(CTerrain *terrain, const uint32_t rect[4]) {
  CUpdate &u = terrain->update;
  CTaskMgr &tasks = terrain->taskMgr;
  if (tasks.total && tasks.m_activeTask == TASK_DECIMATE)
    CUpdateFinishDecimate(terrain);
  if (u.cachedChunk[0] >= 0 && (uint32_t)u.cachedChunk[0] >= rect[0] &&
      (uint32_t)u.cachedChunk[0] < rect[2] && (uint32_t)u.cachedChunk[1] >= rect[1] &&
      (uint32_t)u.cachedChunk[1] < rect[3])
    u.cachedChunk[0] = u.cachedChunk[1] = -1;
  for (uint32_t y = rect[1]; y < rect[3]; ++y)
    for (uint32_t x = rect[0]; x < rect[2]; ++x) {
      const uint32_t coord[2] = {x, y};
      CChunk *chunk = terrain->chunkMgr.Get(coord);
      if (!chunk)
        continue;
      // A build past its first phase no longer has BUILD_QUEUED, so the loop below would miss it.
      // It is removed as the head, which holds as long as a started task stays at the front of its
      // queue. The texture task works the same way.
      if (chunk->FlagTest(CHUNK_FLAG_GEOMETRY_BUILT)) {
        tasks.RemoveHead(TASK_BUILD);
        chunk->flags &= ~CHUNK_FLAG_GEOMETRY_BUILT;
      } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
        tasks.RemoveHead(TASK_TEXTURE);
        chunk->flags &= ~CHUNK_FLAG_TEXTURING;
      }
      const uint32_t queued[4][2] = {{CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD},
                                     {CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE},
                                     {CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT},
                                     {CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE}};
      for (const auto &q : queued)
        if (chunk->FlagTest(q[0]))
          tasks.RemoveForChunk(q[1], coord);
      chunk->flags &= ~(CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED |
                        CHUNK_FLAG_LIGHT_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED);
      if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
        ChunkCoord *ptr = u.installList.Ptr(), *term = u.installList.Term();
        while (ptr != term && !(ptr->x == x && ptr->y == y))
          ++ptr;
        ASSERT_MSG(ptr != term, "ptr != term");
        *ptr = *(term - 1);
        u.installList.Trunc(u.installList.Count() - 1);
      }
      // Directions come in opposite pairs, 0 with 1 and 2 with 3, so d ^ 1 is the side on which
      // the neighbour points back. Its pointer and its request bit for this chunk both go.
      for (uint32_t d = 0; d < DIRECTIONS; ++d)
        if (CChunk *n = chunk->neighbours[d]) {
          n->neighbours[d ^ 1] = nullptr;
          n->requestBits &= (uint8_t)~(1u << (d ^ 1));
        }
      terrain->chunkMgr.Release(coord);
    }
}

// Links both ways in one call, so a pair is complete as soon as the later of the two chunks is
// built.
void CUpdateLinkNeighbours(CTerrain *terrain, const uint32_t coord[2]) {
  CChunk *chunk = terrain->chunkMgr.Get(coord);
  ASSERT(chunk);
  static const int32_t STEP[DIRECTIONS][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (uint32_t d = 0; d < DIRECTIONS; ++d) {
    int64_t x = (int64_t)coord[0] + STEP[d][0], y = (int64_t)coord[1] + STEP[d][1];
    CChunk *n = nullptr;
    // Tested while still signed: column -1 cast to uint32_t would become a huge coordinate.
    if (x >= 0 && y >= 0 && x < terrain->chunkDimX && y < terrain->chunkDimY)
      n = ChunkAt(terrain, (uint32_t)x, (uint32_t)y);
    if (!n || !ChunkIsBuilt(n)) {
      chunk->neighbours[d] = nullptr;
      continue;
    }
    chunk->neighbours[d] = n;
    n->neighbours[d ^ 1] = chunk;
    // Splits already present on one side are requested by the other, so a chunk arriving later
    // still picks up what its neighbour did before.
    if (chunk->splits[d].Count())
      n->requestBits |= (uint8_t)(1u << (d ^ 1));
    if (n->splits[d ^ 1].Count())
      chunk->requestBits |= (uint8_t)(1u << d);
  }
}

void CUpdateCollectModels(CTerrain *terrain, uint32_t mapIndex, TArray<HHandle> *models) {
  CUpdate &u = terrain->update;
  const uint32_t *r = u.activeRect;
  ASSERT_MSG(r[0] <= r[2] && r[1] <= r[3], "MathRectIsValid(rect)");
  if (RectEmpty(r))
    return;
  // Each chunk adds at most two handles, its model and its edge model.
  models->Reserve(2 * (r[2] - r[0]) * (r[3] - r[1]));
  const uint32_t *rows = s_visData ? s_visData(mapIndex) : nullptr;
  for (uint32_t y = r[1]; y < r[3]; ++y)
    for (uint32_t x = r[0]; x < r[2]; ++x) {
      if (rows) {
        // The vis words are centred on the camera chunk. With the camera in chunk (30, 20), chunk
        // (33, 18) is row 10, bit 15. The callback has to supply 25 words, and without a callback
        // or data nothing is filtered out.
        int64_t row = (int64_t)y - u.cameraChunk[1] + WINDOW_CHUNK;
        int64_t bit = (int64_t)x - u.cameraChunk[0] + WINDOW_CHUNK;
        if (row < 0 || row > 24 || bit < 0 || bit > 24 || !((rows[row] >> bit) & 1))
          continue;
      }
      CChunk *chunk = ChunkAt(terrain, x, y);
      if (!chunk || !ChunkIsBuilt(chunk))
        continue;
      ChunkUpdateEdgeDisplay(terrain, chunk);
      if (chunk->model)
        models->Add(chunk->model);
      if (chunk->edgeModel)
        models->Add(chunk->edgeModel);
    }
}

}  // namespace ITerrain

using namespace ITerrain;

void TrnSetView(CTerrain *terrain, const float eye[3], const float target[3], uint32_t runUpdate) {
  CheckTerrain(terrain);
  CUpdateSetView(terrain, eye, target, runUpdate);
  // Without a pass here, the boost is kept for the next view through UPDATE_FLAG_BOOST_KEPT.
  if (runUpdate)
    CUpdateUpdate(terrain, 0);
}

void TrnCollectModels(CTerrain *terrain, uint32_t mapIndex, TArray<HHandle> *models) {
  CheckTerrain(terrain);
  ASSERT(models);
  CUpdateCollectModels(terrain, mapIndex, models);
}

// A plain switch, not a counter: one enable undoes several disables. Views can still be set while
// updates are held, and their tasks wait.
void TrnEnableUpdates(CTerrain *terrain, uint32_t enable) {
  CheckTerrain(terrain);
  if (enable)
    terrain->update.flags &= ~UPDATE_FLAG_HOLD;
  else
    terrain->update.flags |= UPDATE_FLAG_HOLD;
}

void TrnSetBudget(CTerrain *terrain, uint32_t budget) {
  CheckTerrain(terrain);
  ASSERT_MSG(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
  // An index out of range leaves the budget as it was, even where the assertion doesn't stop.
  if (budget < MAP_TERRAIN_BUDGETS)
    terrain->update.budget = BUDGETS[budget];
}

void TrnSetViewRadiusScale(uint32_t scale) {
  s_radiusScale = scale ? scale : 1;
}

// The factor multiplies the distance in ClassifyTexture, so it moves the texture level borders of
// every terrain. Only the terrain passed in is marked for review, and a null terrain is allowed.
// The lower bound also keeps zero and negative scales away from MathRecip.
void TrnSetLevelScale(CTerrain *terrain, float scale) {
  float s = scale > 0.1f ? scale : 0.1f;
  MathRecip(&s);
  s_levelScale = s;
  if (terrain) {
    CheckTerrain(terrain);
    terrain->update.flags |= UPDATE_FLAG_VIEW_CHANGED;
  }
}

float TrnGetLevelScale() {
  return s_levelScale;
}

void TrnSetVisDataProc(TrnVisDataProc proc) {
  s_visData = proc;
}

// The table is copied, so the caller's struct needn't outlive the call. Null brings back the
// default hooks.
void TrnSetChunkWork(const TrnChunkWork *work) {
  s_work = work ? *work : *LodChunkWork();
}
