#include "engine/map/terrain/trnupdate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/map/terrain/terrain.h"

namespace {

using namespace ITerrain;

// The world point at the middle of chunk (cx, cy).
void ChunkMiddle(const CTerrain *t, uint32_t cx, uint32_t cy, float eye[3]) {
  eye[0] = t->rect.x0 + 3072.0f * (float)cx + 1536.0f;
  eye[1] = t->rect.y1 - 3072.0f * (float)cy - 1536.0f;
  eye[2] = -1000.0f;
}

uint32_t LiveChunks(CTerrain *t) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < t->chunkMgr.grid.Count(); ++i)
    n += t->chunkMgr.grid[i] != nullptr;
  return n;
}

// Chunk work that records what it is asked to do.
struct Recorder {
  static inline std::vector<std::string> calls;
  static std::string Name(const char *what, const CChunk *c) {
    return std::string(what) + " " + std::to_string(c->x) + "," + std::to_string(c->y);
  }
  static constexpr TrnChunkWork WORK = {
      [](CTerrain *, CChunk *c) { calls.push_back(Name("vertices", c)); },
      [](CTerrain *, CChunk *c, bool) -> HHandle {
        calls.push_back(Name("geoset", c));
        return nullptr;
      },
      [](CTerrain *, CChunk *c, const float *, TArray<ChunkCoord> *list) {
        calls.push_back(Name("level", c));
        if (!c->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
          c->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
          list->Add({c->x, c->y});
        }
      },
      [](CTerrain *, CChunk *c, TArray<ChunkCoord> *, TArray<StitchEntry> *) {
        calls.push_back(Name("triangulate", c));
      },
      nullptr,
      nullptr,
      [](CTerrain *, CChunk *c) { calls.push_back(Name("indices", c)); },
      [](CTerrain *, CChunk *c) { calls.push_back(Name("install", c)); },
  };
};

class TrnUpdateTest : public testing::Test {
protected:
  void SetUp() override { TrnSetChunkWork(nullptr); }
  void TearDown() override {
    TrnSetChunkWork(nullptr);
    TrnSetVisDataProc(nullptr);
    TrnSetViewRadiusScale(1);
    if (terrain)
      TrnDestroy(terrain);
  }
  void Make(uint32_t tiles) {
    terrain = TrnCreateEmpty({0, 0, 96.0f * (float)tiles, 96.0f * (float)tiles}, 0);
  }

  CTerrain *terrain = nullptr;
};

TEST_F(TrnUpdateTest, BudgetUnits) {
  Make(64);
  struct Case {
    uint32_t setting;  // TrnSetBudget index, or 3 for none
    uint32_t argument;
    int64_t units;
  } cases[] = {
      {3, 0, 3000},         {0, 0, 3000000},   {1, 0, 5000000},
      // The largest budget does not wrap to 705,032,704 units.
      {2, 0, 5000000000},   {2, 1, 1000},      {0, 5000, 5000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.units);
    if (c.setting < 3)
      TrnSetBudget(terrain, c.setting);
    EXPECT_EQ(CUpdateUnits(terrain, c.argument), c.units);
  }
  EXPECT_DEATH(TrnSetBudget(terrain, 3), "budget < MAP_TERRAIN_BUDGETS");
}

TEST_F(TrnUpdateTest, AStepRunsOnlyWhenItsWholeCostFits) {
  Make(64);
  const uint32_t c00[2] = {0, 0}, c11[2] = {1, 1};
  CChunk *chunk = terrain->chunkMgr.Create(c00);
  chunk->flags |= CHUNK_FLAG_HIGH_DETAIL | CHUNK_FLAG_BUILD_QUEUED;
  // A high-detail build costs the whole of a 1,000-unit pass.
  terrain->taskMgr.Add(TASK_BUILD, 1, c00);
  CUpdateUpdate(terrain, 1);
  EXPECT_TRUE(ChunkIsBuilt(chunk));
  EXPECT_EQ(terrain->taskMgr.Head(TASK_BUILD)->phase, 1u);
  TrnDestroy(terrain);

  // With 45 units gone to a predecimation first, 955 are left: nothing of
  // the build happens.
  Make(64);
  chunk = terrain->chunkMgr.Create(c00);
  chunk->flags |= CHUNK_FLAG_HIGH_DETAIL | CHUNK_FLAG_BUILD_QUEUED;
  terrain->taskMgr.Add(TASK_PREDECIMATE, 1, c11);
  terrain->taskMgr.Add(TASK_BUILD, 2, c00);
  CUpdateUpdate(terrain, 1);
  EXPECT_FALSE(ChunkIsBuilt(chunk));
  EXPECT_EQ(terrain->taskMgr.total, 1u);
  EXPECT_EQ(terrain->taskMgr.Head(TASK_BUILD)->phase, 0u);
  CUpdateUpdate(terrain, 1);
  EXPECT_TRUE(ChunkIsBuilt(chunk));
}

TEST_F(TrnUpdateTest, ABatchInstallsTogetherWhenTheNextOneStarts) {
  TrnSetChunkWork(&Recorder::WORK);
  Recorder::calls.clear();
  Make(256);  // 8 x 8 chunks
  float eye[3];
  ChunkMiddle(terrain, 0, 0, eye);
  terrain->viewRadius = 1;
  CUpdateSetView(terrain, eye, eye, 1);
  // Chunks (0, 0), (1, 0), (0, 1), (1, 1), each built, levelled,
  // triangulated and modelled before any is installed.
  EXPECT_EQ(terrain->update.activeRect[2], 2u);
  while (terrain->taskMgr.total)
    CUpdateUpdate(terrain, 5000);
  std::vector<std::string> installs;
  size_t firstInstall = Recorder::calls.size();
  for (size_t i = 0; i < Recorder::calls.size(); ++i)
    if (!Recorder::calls[i].compare(0, 7, "install")) {
      installs.push_back(Recorder::calls[i]);
      firstInstall = std::min(firstInstall, i);
    }
  // In the order they finished: the geosets first, in build order.
  EXPECT_EQ(installs, (std::vector<std::string>{"install 0,0", "install 1,0", "install 0,1",
                                                "install 1,1"}));
  EXPECT_EQ(firstInstall, Recorder::calls.size() - 4);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      const uint32_t c[2] = {x, y};
      CChunk *chunk = terrain->chunkMgr.Get(c);
      ASSERT_TRUE(chunk);
      EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_NEVER_TRIANGULATED | CHUNK_FLAG_AWAITING_INSTALL));
      EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_BUILT));
    }
  EXPECT_EQ(terrain->update.sequence, 0u);
  EXPECT_EQ(terrain->taskMgr.ActiveKey(), 0u);
  // Neighbours are linked both ways.
  const uint32_t c00[2] = {0, 0}, c10[2] = {1, 0};
  EXPECT_EQ(terrain->chunkMgr.Get(c00)->neighbours[DIR_RIGHT], terrain->chunkMgr.Get(c10));
  EXPECT_EQ(terrain->chunkMgr.Get(c10)->neighbours[DIR_LEFT], terrain->chunkMgr.Get(c00));
}

TEST_F(TrnUpdateTest, MovingOneChunkMovesOneColumn) {
  Make(2048);  // 64 x 64 chunks
  float eye[3];
  ChunkMiddle(terrain, 30, 30, eye);
  TrnSetView(terrain, eye, eye, 0);
  EXPECT_EQ(terrain->viewRadius, 8u);
  EXPECT_EQ(LiveChunks(terrain), 17u * 17u);
  const uint32_t before[4] = {22, 22, 39, 39};
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(terrain->update.activeRect[i], before[i]);
  std::vector<CChunk *> leaving;
  for (uint32_t y = 22; y < 39; ++y) {
    const uint32_t c[2] = {22, y};
    leaving.push_back(terrain->chunkMgr.Get(c));
  }
  ChunkMiddle(terrain, 31, 30, eye);
  TrnSetView(terrain, eye, eye, 0);
  EXPECT_EQ(LiveChunks(terrain), 17u * 17u);
  // The released records of the left column are the new right column.
  for (uint32_t y = 22; y < 39; ++y) {
    const uint32_t gone[2] = {22, y}, added[2] = {39, y};
    EXPECT_FALSE(terrain->chunkMgr.Get(gone)) << y;
    EXPECT_EQ(terrain->chunkMgr.Get(added), leaving[y - 22]) << y;
  }
  EXPECT_FALSE(terrain->chunkMgr.freeList.Head());

  // A radius multiplier of 2 makes 12 (at most) at the next chunk change.
  TrnSetViewRadiusScale(2);
  ChunkMiddle(terrain, 30, 30, eye);
  TrnSetView(terrain, eye, eye, 0);
  EXPECT_EQ(LiveChunks(terrain), 25u * 25u);
  // A camera off the terrain keeps only chunks inside the grid.
  eye[0] = -100000.0f;
  TrnSetView(terrain, eye, eye, 0);
  EXPECT_EQ(LiveChunks(terrain), 0u);
  EXPECT_EQ(terrain->update.activeRect[2], 0u);
}

TEST_F(TrnUpdateTest, AJumpBoostsTheNextPass) {
  Make(1024);
  float eye[3];
  ChunkMiddle(terrain, 10, 10, eye);
  eye[0] += 1200.0f;  // 1,336 units into a half-chunk cell
  TrnSetView(terrain, eye, eye, 1);
  TrnSetView(terrain, eye, eye, 1);
  EXPECT_EQ(terrain->update.boost, 3u);
  // 1,000 units a frame within one half-chunk cell: no new batch.
  uint32_t sequence = terrain->update.sequence;
  eye[0] -= 1000.0f;
  TrnSetView(terrain, eye, eye, 0);
  EXPECT_EQ(terrain->update.sequence, sequence);
  EXPECT_EQ(terrain->update.boost, 3u);
  eye[0] += 1000.0f;
  TrnSetView(terrain, eye, eye, 1);
  // 2,000 units in a frame without a pass: the boost waits for the next
  // frame that has one, and then decays.
  eye[0] += 2000.0f;
  TrnSetView(terrain, eye, eye, 0);
  EXPECT_EQ(terrain->update.boost, 5000u);
  EXPECT_EQ(CUpdateUnits(terrain, 0), 5000000);
  TrnSetView(terrain, eye, eye, 1);
  EXPECT_EQ(terrain->update.boost, 3u);
  EXPECT_EQ(CUpdateUnits(terrain, 0), 3000);
}

TEST_F(TrnUpdateTest, CollectModelsReadsTheVisibilityBits) {
  Make(1024);
  float eye[3];
  ChunkMiddle(terrain, 10, 10, eye);
  terrain->viewRadius = 1;
  TrnSetView(terrain, eye, eye, 1);
  while (terrain->taskMgr.total)
    CUpdateUpdate(terrain, 5000);
  // Stand-in models on the 3 x 3 live chunks.
  std::vector<CChunk *> chunks;
  for (uint32_t y = 9; y < 12; ++y)
    for (uint32_t x = 9; x < 12; ++x) {
      const uint32_t c[2] = {x, y};
      CChunk *chunk = terrain->chunkMgr.Get(c);
      ASSERT_TRUE(chunk);
      chunk->model = reinterpret_cast<HHandle>((uintptr_t)(0x1000 + 16 * (y * 32 + x)));
      chunks.push_back(chunk);
    }
  // Rows around the camera chunk (10, 10) at word 12, bit 12: only the
  // chunks of column 10 and of row 11 are visible.
  static uint32_t s_words[25];
  for (uint32_t r = 0; r < 25; ++r)
    s_words[r] = 1u << 12;
  s_words[13] = 7u << 11;
  TrnSetVisDataProc([](uint32_t) -> const uint32_t * { return s_words; });
  TArray<HHandle> models;
  TrnCollectModels(terrain, 0, &models);
  std::vector<uintptr_t> got;
  for (uint32_t i = 0; i < models.Count(); ++i)
    got.push_back(((uintptr_t)models[i] - 0x1000) / 16);
  EXPECT_EQ(got, (std::vector<uintptr_t>{9 * 32 + 10, 10 * 32 + 10, 11 * 32 + 9, 11 * 32 + 10,
                                         11 * 32 + 11}));
  for (CChunk *chunk : chunks)
    chunk->model = nullptr;
}

TEST_F(TrnUpdateTest, HeldTerrainStillReadiesAChunkForAQuery) {
  Make(256);
  float eye[3];
  ChunkMiddle(terrain, 3, 3, eye);
  terrain->viewRadius = 1;
  TrnEnableUpdates(terrain, 0);
  TrnSetView(terrain, eye, eye, 1);
  EXPECT_EQ(terrain->taskMgr.total, 9u * 3u + 1u);  // nothing worked while held
  const uint32_t c[2] = {3, 3};
  CChunk *chunk = terrain->chunkMgr.Get(c);
  ASSERT_TRUE(chunk);
  EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_NEVER_TRIANGULATED));
  CUpdateUpdateUntilReady(terrain, chunk, 3);
  EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_NEVER_TRIANGULATED));
  EXPECT_TRUE(terrain->update.flags & UPDATE_FLAG_HOLD);
  // A chunk nothing will ever triangulate does not hang the query.
  const uint32_t far[2] = {7, 7};
  CChunk *lone = terrain->chunkMgr.Create(far);
  while (terrain->taskMgr.total)
    CUpdateUpdateUntilReady(terrain, chunk, 5000);
  CUpdateUpdateUntilReady(terrain, lone, 3);
  EXPECT_TRUE(lone->FlagTest(CHUNK_FLAG_NEVER_TRIANGULATED));
}

}  // namespace

namespace {

TEST(TrnScratch, SlotsAreAcquiredOnce) {
  void *block = ITerrain::ScratchAcquire(1);
  EXPECT_TRUE(block);
  EXPECT_EQ(ITerrain::ScratchGet(1), block);
  EXPECT_DEATH(ITerrain::ScratchAcquire(1), "!s_stack\\[index\\]");
  ITerrain::ScratchRelease(1);
  EXPECT_DEATH(ITerrain::ScratchGet(1), "s_stack\\[index\\]");
  EXPECT_DEATH(ITerrain::ScratchAcquire(4), "index < arrsize\\(s_stack\\)");
}

}  // namespace
