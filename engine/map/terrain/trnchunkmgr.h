// Terrain chunks: the record of one live chunk of 32 x 32 tiles and the
// manager that keeps them in a grid of chunk pointers. Chunks are made when
// they enter the view and released when they leave it; released records go
// to a free list and are reused.
//
// Threads: the UI thread; no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"

// Chunk flags.
enum : uint32_t {
  CHUNK_FLAG_NEEDS_HIGH_DETAIL = 0x1,  // texture level 0 but not yet high-detail
  CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
  CHUNK_FLAG_AWAITING_MODELING = 0x4,
  CHUNK_FLAG_AWAITING_INSTALL = 0x8,
  CHUNK_FLAG_BUILT = 0x10,
  CHUNK_FLAG_GEOMETRY_BUILT = 0x20,  // geoset not yet made
  CHUNK_FLAG_LIGHTING = 0x40,
  CHUNK_FLAG_TEXTURING = 0x80,
  CHUNK_FLAG_DESTROYED = 0x100,
  CHUNK_FLAG_FIELDS_DUE = 0x200,  // error and peak fields to compute
  CHUNK_FLAG_MODEL_HIGH = 0x400,
  CHUNK_FLAG_NEVER_TRIANGULATED = 0x800,
  CHUNK_FLAG_NEW_GEOMETRY = 0x1000,
  CHUNK_FLAG_HIGH_DETAIL = 0x2000,
  CHUNK_FLAG_FULL_DETAIL = 0x4000,
  CHUNK_FLAG_PENDING_GEOSET_HIGH = 0x8000,
  CHUNK_FLAG_PENDING_MATERIAL_HIGH = 0x10000,
  CHUNK_FLAG_BUILD_QUEUED = 0x20000,
  CHUNK_FLAG_LIGHT_QUEUED = 0x40000,
  CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000,
  CHUNK_FLAG_TEXTURE_QUEUED = 0x100000,
  CHUNK_FLAGS_NEW = CHUNK_FLAG_FIELDS_DUE | CHUNK_FLAG_NEVER_TRIANGULATED,
};

// Directions: the opposite of d is d ^ 1.
enum : uint32_t {
  DIR_LEFT = 0,
  DIR_RIGHT = 1,
  DIR_UP = 2,
  DIR_DOWN = 3,
  DIRECTIONS = 4,
};

// Boxes of the chunk's box quadtree that can be split.
constexpr uint32_t CHUNK_SPLIT_BOXES = 341;

namespace ITerrain {

constexpr uint32_t BOX_MAP_BYTES = 172;
constexpr uint32_t TRI_MAP_BYTES = 512;

// Which boxes of the quadtree exist (byte 0 stands for box 0; box i >= 1 is
// bit i - 1 of the bytes after it), the triangle bits of the leaf boxes'
// bintrees, and the leaves in leaf order.
struct CBoxMap {
  uint32_t leafCount;  // 1 with box 0 alone, 1024 fully split
  uint32_t hash;       // changes with every split
  uint8_t m_boxMap[BOX_MAP_BYTES];
  uint8_t triBits[TRI_MAP_BYTES];
  TArray<uint16_t> leaves{32};

  void Reset();
  bool Exists(uint32_t box) const;
  bool IsSplit(uint32_t box) const;
  void Split(uint32_t box);
  void SplitAll();
  // Copies the boxes and triangles; the leaves move from rhs.
  void Copy(CBoxMap *rhs);
  void TakeChain(CBoxMap *rhs);
  // The deepest existing box at or above box.
  uint32_t FindLeaf(uint32_t box) const;
  void CollectLeaves();
};

struct CChunk {
  uint32_t x, y;
  float origin[2];  // world x of the left edge, world y of the top edge
  CChunk *neighbours[DIRECTIONS];
  float textureDistance;
  float corners[4];  // heights at points (0, 0), (32, 0), (0, 32), (32, 32)
  uint16_t *m_peakField;   // CHUNK_SPLIT_BOXES vertex numbers
  uint8_t *m_errorField;   // CHUNK_SPLIT_BOXES errors, after the peaks
  uint32_t indexCount, vertexRange;
  // The built index buffer until installed; arrays keep their room, so a
  // chunk's later triangulations allocate nothing.
  TArray<uint16_t> builtIndices{1024};
  bool hasBuiltIndices;
  TArray<uint16_t> drawnIndices;  // the installed one
  uint32_t drawnVertexRange;
  float heightRange[2];
  CBoxMap boxMapA, boxMapB;
  CBoxMap *drawn;
  uint32_t flags;
  int32_t textureLevel;
  int32_t textureLevelBuilding;
  uint32_t triangleCount;
  TArray<uint16_t> splits[DIRECTIONS];  // boxes, in the neighbour's numbering, to refine
  uint8_t requestBits;
  uint8_t m_splitsToBeSent;
  HHandle geoset, pendingGeoset, material, pendingMaterial, model, texture, edgeModel;
  TLink<CChunk> link;

  bool FlagTest(uint32_t bits) const { return (flags & bits) != 0; }
  void Init();
  void Release();
  // Each closes the handle there and keeps a duplicate of the new one; the
  // pending parts remember whether they are of the high-detail kind.
  void SetPendingGeoset(HHandle geosetHandle);
  void SetPendingMaterial(HHandle materialHandle);
  void SetTextureHandle(HHandle textureHandle);
};

inline bool ChunkIsBuilt(const CChunk *chunk) {
  return chunk->FlagTest(CHUNK_FLAG_BUILT);
}

struct CChunkMgr {
  TArray<CChunk *> grid;
  uint32_t m_gridDims[2];
  TList<CChunk> freeList;

  void Init(const uint32_t chunkDims[2]);
  void Destroy();
  // Null when the grid holds no chunk there.
  CChunk *Get(const uint32_t coord[2]) const;
  // The chunk there, made (or reused) when there is none.
  CChunk *Create(const uint32_t coord[2]);
  void Release(const uint32_t coord[2]);
};

// Scratch blocks of 16,376 bytes for the altitude and line queries, slots 0
// to 3; a slot is acquired and released by one query from its start to its
// end.
constexpr uint32_t TRN_SCRATCH_SLOTS = 4;
constexpr uint32_t TRN_SCRATCH_BYTES = 16376;
void *ScratchAcquire(uint32_t index);
void *ScratchGet(uint32_t index);
void ScratchRelease(uint32_t index);

}  // namespace ITerrain
