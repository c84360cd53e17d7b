// The terrain's update manager: it follows the camera, keeps the rectangle of
// live chunks around it, queues the work of every view change as one batch
// of tasks and works the tasks off in update passes bounded by a budget of
// work units. Finished chunks wait on the install list and are installed
// together when their batch is done, so neighbours change their level of
// detail at the same time.
//
// Threads: the UI thread; no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/map/terrain/trnchunkmgr.h"

namespace ITerrain {
struct CTerrain;
}

constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;
constexpr uint32_t TRN_BUDGET_FLUSH = 5000;

// Update flags.
enum : uint32_t {
  UPDATE_FLAG_NEAR_HIGH_DETAIL = 0x1,  // a chunk by the camera awaits its high-detail rebuild
  UPDATE_FLAG_HOLD = 0x2,
  UPDATE_FLAG_VIEW_CHANGED = 0x4,
  UPDATE_FLAG_BOOST_KEPT = 0x8,
};

namespace ITerrain {

struct ChunkCoord {
  uint32_t x, y;
};
struct StitchEntry {
  uint32_t x, y, direction;
};

struct CUpdate {
  uint32_t lastKey;
  uint32_t activeRect[4];  // chunks x0, y0, x1, y1, ends exclusive
  uint32_t sequence;
  uint32_t boost;
  uint32_t budget;
  int32_t cachedChunk[2];
  float camera[3];
  float target[3];
  int32_t cameraChunk[2];
  int32_t cameraCell[2];  // half-chunk cell
  uint32_t flags;
  uint32_t progress[3];  // model, stitch and triangulate lists
  TArray<ChunkCoord> installList{32};
  TArray<ChunkCoord> modelList{32};
  TArray<StitchEntry> stitchList{21};
  TArray<ChunkCoord> triangulateList{32};
  HHandle highVertices;

  void Init();
  void Destroy();
};

// The work the update pass hands to the chunks' level of detail, geometry
// and triangulation (trnlod.h); tests put their own. An entry may be null:
// the pass then does only its own bookkeeping for that step.
struct TrnChunkWork {
  // Phase 0 of a build: the chunk's vertices.
  void (*buildVertices)(CTerrain *terrain, CChunk *chunk);
  // Phase 1: the error and peak fields when due (fieldsDue), then the
  // geoset the chunk takes as pending (null: none).
  HHandle (*makeGeoset)(CTerrain *terrain, CChunk *chunk, bool fieldsDue);
  // Chooses the level of detail, appending the chunk and changed
  // neighbours to the triangulate list.
  void (*chooseLevel)(CTerrain *terrain, CChunk *chunk, const float camera[3],
                      TArray<ChunkCoord> *triangulate);
  void (*triangulate)(CTerrain *terrain, CChunk *chunk, TArray<ChunkCoord> *triangulate,
                      TArray<StitchEntry> *stitch);
  void (*askNeighbours)(CTerrain *terrain, CChunk *chunk, TArray<StitchEntry> *stitch);
  void (*applySplits)(CTerrain *terrain, CChunk *chunk, uint32_t direction,
                      TArray<StitchEntry> *stitch);
  void (*buildIndices)(CTerrain *terrain, CChunk *chunk);
  // Swaps the finished parts into the chunk's model.
  void (*install)(CTerrain *terrain, CChunk *chunk);
};

// The visibility words of the map's grid at level 4 (25 words, one a chunk
// row around the camera chunk); installed by the map.
typedef const uint32_t *(*TrnVisDataProc)(uint32_t mapIndex);

// ---------------------------------------------------------------------------
// Update passes

// Units of work of a pass for budget B (0: the setting or the boost).
int64_t CUpdateUnits(const CTerrain *terrain, uint32_t budget);
void CUpdateUpdate(CTerrain *terrain, uint32_t budget);
// One pass of TRN_BUDGET_FLUSH when tasks are pending.
void CUpdateFlush(CTerrain *terrain);
// Passes until the chunk has been triangulated once, through a hold; the
// flags are restored afterwards.
void CUpdateUpdateUntilReady(CTerrain *terrain, CChunk *chunk, uint32_t budget);
void CUpdateFinishDecimate(CTerrain *terrain);

// ---------------------------------------------------------------------------
// The camera side

void CUpdateSetView(CTerrain *terrain, const float eye[3], const float target[3],
                    uint32_t runUpdate);
void CUpdateSetCameraChunk(CTerrain *terrain, const int32_t chunk[2]);
void CUpdateRequestChunks(CTerrain *terrain, const uint32_t rect[4]);
void CUpdateRequestRefresh(CTerrain *terrain, const uint32_t rect[4], uint32_t flags);
void CUpdateAddChunks(CTerrain *terrain, const uint32_t rect[4]);
void CUpdateRefreshChunks(CTerrain *terrain, const uint32_t rect[4], uint32_t flags);
void CUpdateReviewView(CTerrain *terrain);
void CUpdateRemoveChunks(CTerrain *terrain, const uint32_t rect[4]);
void CUpdateLinkNeighbours(CTerrain *terrain, const uint32_t coord[2]);
void CUpdateCollectModels(CTerrain *terrain, uint32_t mapIndex, TArray<HHandle> *models);

}  // namespace ITerrain

// ---------------------------------------------------------------------------
// Public calls

void TrnSetView(ITerrain::CTerrain *terrain, const float eye[3], const float target[3],
                uint32_t runUpdate);
void TrnCollectModels(ITerrain::CTerrain *terrain, uint32_t mapIndex, TArray<HHandle> *models);
void TrnEnableUpdates(ITerrain::CTerrain *terrain, uint32_t enable);
// 0: 3000, 1: 5000, 2: 5,000,000.
void TrnSetBudget(ITerrain::CTerrain *terrain, uint32_t budget);
// The multiplier of every terrain's view radius (0 means 1), from the next
// camera chunk change.
void TrnSetViewRadiusScale(uint32_t scale);
// The level scale of the chunks' texture classification and level of detail.
void TrnSetLevelScale(ITerrain::CTerrain *terrain, float scale);
float TrnGetLevelScale();

// Seams for the layers above and the chunk Parts.
void TrnSetVisDataProc(ITerrain::TrnVisDataProc proc);
// Null: the level of detail's own work.
void TrnSetChunkWork(const ITerrain::TrnChunkWork *work);
