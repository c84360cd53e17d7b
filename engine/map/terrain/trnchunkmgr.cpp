// Terrain chunk records and their manager.
#include "engine/map/terrain/trnchunkmgr.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"

namespace ITerrain {

// The peak field (341 u16) and the error field (341 bytes) share one block,
// kept for the record's lifetime.
constexpr size_t FIELD_BYTES = CHUNK_SPLIT_BOXES * (sizeof(uint16_t) + 1);

// Readies a record that is either fresh from Create or taken back from the free list. Handles are
// overwritten here, not closed, so a record that still holds some must go through Release first.
void CChunk::Init() {
  x = y = 0;
  origin[0] = origin[1] = 0;
  for (CChunk *&n : neighbours)
    n = nullptr;
  textureDistance = 0;
  for (float &c : corners)
    c = 0;
  // A fresh record is value-initialised, so this pointer starts null; a reused one still has its
  // block and skips the allocation.
  if (!m_peakField) {
    ASSERT_MSG(!m_errorField, "!m_errorField");
    m_peakField = static_cast<uint16_t *>(operator new(FIELD_BYTES, std::nothrow));
    ASSERT(m_peakField);
    // The errors start right behind the 341 peaks, at byte 682 of the 1023-byte block, so freeing
    // m_peakField frees both.
    m_errorField = reinterpret_cast<uint8_t *>(m_peakField + CHUNK_SPLIT_BOXES);
  }
  indexCount = vertexRange = 0;
  builtIndices.Trunc(0);
  hasBuiltIndices = false;
  drawnIndices.Trunc(0);
  drawnVertexRange = 0;
  heightRange[0] = heightRange[1] = 0;
  boxMapA.Reset();
  boxMapB.Reset();
  memset(boxMapA.triBits, 0, sizeof(boxMapA.triBits));
  memset(boxMapB.triBits, 0, sizeof(boxMapB.triBits));
  drawn = &boxMapA;
  // Plain assignment also drops the CHUNK_FLAG_DESTROYED that Release left, so the setters'
  // asserts pass again on a reused record.
  flags = CHUNK_FLAGS_NEW;
  textureLevel = textureLevelBuilding = -1;
  triangleCount = 0;
  for (TArray<uint16_t> &list : splits)
    list.Trunc(0);
  requestBits = 0;
  m_splitsToBeSent = 0;
  geoset = pendingGeoset = material = pendingMaterial = model = texture = edgeModel = nullptr;
}

// Gives up the handles and list contents but keeps the record and its field block for reuse. Each
// handle is nulled once closed, so the next Init overwrites nothing that is still open.
void CChunk::Release() {
  for (HHandle *h : {&geoset, &pendingGeoset, &material, &pendingMaterial, &model, &edgeModel,
                     &texture}) {
    HandleCloseSafe(*h);
    *h = nullptr;
  }
  builtIndices.Trunc(0);
  hasBuiltIndices = false;
  indexCount = 0;
  flags |= CHUNK_FLAG_DESTROYED;
  for (TArray<uint16_t> &list : splits)
    list.Trunc(0);
}

void CChunk::SetPendingGeoset(HHandle geosetHandle) {
  ASSERT_MSG(!FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
  HandleCloseSafe(pendingGeoset);
  pendingGeoset = geosetHandle ? HandleDuplicate(geosetHandle) : nullptr;
  // Clears the bit, then copies the chunk's present high-detail state into it, so a later change
  // of detail does not alter what was recorded for this geoset.
  flags = (flags & ~CHUNK_FLAG_PENDING_GEOSET_HIGH) |
          (FlagTest(CHUNK_FLAG_HIGH_DETAIL) ? (uint32_t)CHUNK_FLAG_PENDING_GEOSET_HIGH : 0u);
}

namespace {

void Replace(HHandle *slot, HHandle handle) {
  HandleCloseSafe(*slot);
  *slot = handle ? HandleDuplicate(handle) : nullptr;
}

// A null entry marks a free slot; static storage starts them all null.
void *s_stack[TRN_SCRATCH_SLOTS];

}  // namespace

void CChunk::SetPendingMaterial(HHandle materialHandle) {
  ASSERT_MSG(!FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
  Replace(&pendingMaterial, materialHandle);
  flags = (flags & ~CHUNK_FLAG_PENDING_MATERIAL_HIGH) |
          (FlagTest(CHUNK_FLAG_HIGH_DETAIL) ? (uint32_t)CHUNK_FLAG_PENDING_MATERIAL_HIGH : 0u);
}

void CChunk::SetTextureHandle(HHandle textureHandle) {
  ASSERT_MSG(!FlagTest(CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
  Replace(&texture, textureHandle);
}

void *ScratchAcquire(uint32_t index) {
  ASSERT_MSG(index < TRN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
  // A slot has one holder at a time; acquiring it again before its release trips this assert.
  ASSERT_MSG(!s_stack[index], "!s_stack[index]");
  s_stack[index] = operator new(TRN_SCRATCH_BYTES, std::nothrow);
  ASSERT(s_stack[index]);
  return s_stack[index];
}

void *ScratchGet(uint32_t index) {
  ASSERT_MSG(index < TRN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
  ASSERT_MSG(s_stack[index], "s_stack[index]");
  return s_stack[index];
}

void ScratchRelease(uint32_t index) {
  ASSERT_MSG(index < TRN_SCRATCH_SLOTS, "index < arrsize(s_stack)");
  ASSERT_MSG(s_stack[index], "s_stack[index]");
  operator delete(s_stack[index]);
  s_stack[index] = nullptr;
}

void CChunkMgr::Init(const uint32_t chunkDims[2]) {
  m_gridDims[0] = chunkDims[0];
  m_gridDims[1] = chunkDims[1];
  grid.SetCount(chunkDims[0] * chunkDims[1]);
  // Get reports an empty place as null, so the entries must be zero before the first Create.
  grid.ZeroRange(0, grid.Count());
  freeList.SetLinkOffset((int32_t)offsetof(CChunk, link));
}

CChunk *CChunkMgr::Get(const uint32_t coord[2]) const {
  ASSERT_MSG(coord[0] < m_gridDims[0], "coord.x < m_gridDims.x");
  ASSERT_MSG(coord[1] < m_gridDims[1], "coord.y < m_gridDims.y");
  // Row by row: in a grid 4 chunks wide, coord (1, 2) is entry 2 * 4 + 1 = 9.
  return grid[coord[1] * m_gridDims[0] + coord[0]];
}

// A chunk already in the grid is returned as it stands, without Init, so its state survives
// repeated calls.
CChunk *CChunkMgr::Create(const uint32_t coord[2]) {
  if (CChunk *chunk = Get(coord))
    return chunk;
  CChunk *chunk = freeList.Head();
  if (chunk) {
    ASSERT_MSG(chunk->FlagTest(CHUNK_FLAG_DESTROYED), "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
    freeList.Unlink(chunk);
  } else {
    chunk = new (std::nothrow) CChunk();
    ASSERT(chunk);
  }
  chunk->Init();
  grid[coord[1] * m_gridDims[0] + coord[0]] = chunk;
  return chunk;
}

void CChunkMgr::Release(const uint32_t coord[2]) {
  CChunk *chunk = Get(coord);
  ASSERT(chunk);
  chunk->Release();
  freeList.Link(chunk, LIST_LINK_BEFORE, nullptr);
  // Without this, Get would go on returning a record that Create may hand out for another coord.
  grid[coord[1] * m_gridDims[0] + coord[0]] = nullptr;
}

void CChunkMgr::Destroy() {
  auto free = [](CChunk *chunk) {
    ASSERT_MSG(chunk->m_peakField, "m_peakField");
    operator delete(chunk->m_peakField);
    delete chunk;
  };
  for (uint32_t i = 0; i < grid.Count(); ++i)
    if (CChunk *chunk = grid[i]) {
      // Live chunks still hold handles; those on the free list closed theirs when they were
      // released.
      chunk->Release();
      free(chunk);
    }
  while (CChunk *chunk = freeList.Head()) {
    // The link lives inside the record, so it has to leave the list before it is deleted.
    freeList.Unlink(chunk);
    free(chunk);
  }
  grid.Clear();
}

}  // namespace ITerrain
