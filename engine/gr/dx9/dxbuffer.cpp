/*
 * Carves index and vertex allocations out of Direct3D buffers and fills them with the geometry
 * that draws need. Small allocations share large buffers that are handed out front to back; big
 * ones get a buffer of their own. Geoset uploads are kept per id and reused until their buffer
 * goes away, while sorted, CPU-transformed and dynamic-set data is uploaded for each draw. A draw
 * uploads, binds and asks for the range; nothing released is freed before IDxBufferFramePass,
 * which must run once a frame to advance the frame number, recycle space and drop idle buffers.
 */
#include "engine/gr/dx9/dxbuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grperf.h"
#include "platform/d3d9/d3d9.h"

using IDx9::DxBuffer;
using IDx9::DxBufferAlloc;

namespace IDx9 {
// One of the two interface pointers is set and the other is null, which is how the code tells the
// kinds apart. Space in a shared buffer is never refilled piecemeal: append only grows until the
// frame pass sets it back to 0, while live shrinks as allocations are released. A dedicated buffer
// leaves append at 0.
struct DxBuffer {
  IDirect3DIndexBuffer9 *indexBuffer;
  IDirect3DVertexBuffer9 *vertexBuffer;
  uint32_t append;  // bytes handed out from the start
  uint32_t live;  // bytes held by live allocations
  bool dynamic;
  bool shared;
  // Set at creation and at each bind; the frame pass measures idleness from it.
  uint32_t lastUsedFrame;
  // Starts at 0, a value frameNumber never takes, so the first lock of a dynamic buffer counts as
  // the first of its frame.
  uint32_t lastLockFrame;
  uint32_t capacity;
  DxBufferAlloc *allocs;  // carved from this buffer
};
}  // namespace IDx9

namespace {

struct GeosetIndices {
  DxBufferAlloc *alloc;
  uint32_t indexCount;
};
// Remembers what the upload reported, so that a later draw can return the same vertex format and
// transform flag without asking the core again.
struct GeosetVertices {
  DxBufferAlloc *alloc;
  uint32_t fvf;
  uint32_t softwareTransformed;
};

// Model flags that widen a geoset's vertices for the shader that draws it.
constexpr uint32_t MODEL_NORMAL_UNLESS_DIFFUSE = 0x80000;
constexpr uint32_t MODEL_NORMAL = 0x100000;
constexpr uint32_t MODEL_TANGENT_FRAME = 0x200000;
// Triangle sort keys of a draw record, in order of precedence.
constexpr uint32_t DRAW_SORT_MIN = 0x20000;
constexpr uint32_t DRAW_SORT_SUM = 0x40000;
constexpr uint32_t DRAW_SORT_MAX = 0x80000;
// Covers the record up to and including the flags word at offset 24, the last field the uploads
// read.
constexpr uint32_t DRAW_RECORD_MIN_BYTES = 28;

}  // namespace

// Owns all allocations through allocs and all buffers through buffers. Each buffer is also in one
// list of shared or dedicated, and the geoset tables and the release list merely point at
// allocations.
struct IDxBufferAllocator {
  std::vector<DxBufferAlloc *> allocs;
  std::vector<DxBuffer *> buffers;  // least recently used first
  // [0] index buffers, [1] vertex buffers; shared ones newest first.
  std::vector<DxBuffer *> shared[2];
  std::vector<DxBuffer *> dedicated[2];
  // An allocation is entered at most once, guarded by its onReleaseList mark, because the frame
  // pass deletes each entry.
  std::vector<DxBufferAlloc *> releaseList;
  uint32_t frameNumber = 1;
  // Indexed by geoset id; both tables are grown together by IDxBufferUploadGeoset.
  std::vector<GeosetIndices> geosetIb;
  std::vector<GeosetVertices> geosetVb;
};

namespace {

// A buffer that is not in the list is fine, and DestroyBuffer relies on that when it tries all the
// lists.
void Erase(std::vector<DxBuffer *> *list, DxBuffer *buffer) {
  auto it = std::find(list->begin(), list->end(), buffer);
  if (it != list->end())
    list->erase(it);
}

void LinkAlloc(DxBuffer *buffer, DxBufferAlloc *alloc) {
  alloc->buffer = buffer;
  alloc->bufferPrev = nullptr;
  alloc->bufferNext = buffer->allocs;
  if (buffer->allocs)
    buffer->allocs->bufferPrev = alloc;
  buffer->allocs = alloc;
}

// Does nothing for an allocation already detached, so FreeAlloc can call it after the buffer was
// destroyed or emptied.
void UnlinkAlloc(DxBufferAlloc *alloc) {
  if (!alloc->buffer)
    return;
  if (alloc->bufferPrev)
    alloc->bufferPrev->bufferNext = alloc->bufferNext;
  else
    alloc->buffer->allocs = alloc->bufferNext;
  if (alloc->bufferNext)
    alloc->bufferNext->bufferPrev = alloc->bufferPrev;
  alloc->buffer = nullptr;
  alloc->bufferPrev = alloc->bufferNext = nullptr;
}

// Their users find the buffer gone and rebuild.
void DetachAllocs(DxBuffer *buffer) {
  // Each unlink moves the list head on, so the loop ends. The allocations stay alive with a null
  // buffer, which is what IDxBufferUploadGeoset tests before it reuses one.
  while (buffer->allocs)
    UnlinkAlloc(buffer->allocs);
}

void DestroyBuffer(IDxBufferAllocator *allocator, DxBuffer *buffer) {
  if (buffer->indexBuffer)
    buffer->indexBuffer->Release();
  if (buffer->vertexBuffer)
    buffer->vertexBuffer->Release();
  DetachAllocs(buffer);
  Erase(&allocator->buffers, buffer);
  for (int kind = 0; kind < 2; ++kind) {
    Erase(&allocator->shared[kind], buffer);
    Erase(&allocator->dedicated[kind], buffer);
  }
  delete buffer;
}

// Leaves the buffer's live count alone; the frame pass subtracts the size before it calls this.
void FreeAlloc(IDxBufferAllocator *allocator, DxBufferAlloc *alloc) {
  alloc->guardValue = BUFFER_FREED_VALUE;
  UnlinkAlloc(alloc);
  auto it = std::find(allocator->allocs.begin(), allocator->allocs.end(), alloc);
  if (it != allocator->allocs.end())
    allocator->allocs.erase(it);
  delete alloc;
}

// Default pool first; after a failure managed resources are evicted and the
// default pool tried again; then system memory. An internal driver error
// ends the attempts.
DxBuffer *CreateBuffer(IDxBufferAllocator *allocator, IDxContext *context, bool isVertex,
                       uint32_t bytes, bool dynamic, bool shared) {
  IDirect3DDevice9 *device = context->device;
  if (!device)
    return nullptr;
  // Static buffers are created with dynamic usage too, because Direct3D allows the discard and
  // no-overwrite locks used here only on such buffers. The dynamic parameter steers just how the
  // allocator recycles the space.
  uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
  if (context->softwareVertexProcessing)
    usage |= D3DUSAGE_SOFTWAREPROCESSING;
  static const D3DPOOL POOLS[3] = {D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM};
  IDirect3DIndexBuffer9 *ib = nullptr;
  IDirect3DVertexBuffer9 *vb = nullptr;
  HRESULT hr = D3D_OK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt == 1)
      device->EvictManagedResources();
    hr = isVertex ? device->CreateVertexBuffer(bytes, usage, 0, POOLS[attempt], &vb, nullptr)
                  : device->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, POOLS[attempt], &ib,
                                              nullptr);
    if (SUCCEEDED(hr) || hr == D3DERR_DRIVERINTERNALERROR)
      break;
  }
  // An internal driver error flags the context for an update and an out-of-memory result goes to
  // the heap's handler; other failures just return null, which callers must expect.
  if (FAILED(hr) || (!vb && !ib)) {
    if (hr == D3DERR_DRIVERINTERNALERROR)
      context->needsUpdate = 1;
    else if (hr == E_OUTOFMEMORY)
      MemOutOfMemory(__FILE__, __LINE__);
    return nullptr;
  }
  DxBuffer *buffer = new DxBuffer{};
  buffer->indexBuffer = ib;
  buffer->vertexBuffer = vb;
  buffer->dynamic = dynamic;
  buffer->shared = shared;
  buffer->capacity = bytes;
  // Without this a buffer made in frame 500 would look 500 frames idle to the next frame pass if
  // it had not been bound yet.
  buffer->lastUsedFrame = allocator->frameNumber;
  allocator->buffers.push_back(buffer);
  return buffer;
}

// Moving the buffer to the back keeps the list ordered with the least recently used first.
void MarkUsed(IDxBufferAllocator *allocator, DxBuffer *buffer) {
  buffer->lastUsedFrame = allocator->frameNumber;
  Erase(&allocator->buffers, buffer);
  allocator->buffers.push_back(buffer);
}

}  // namespace

IDxBufferAllocator *IDxBufferGetAllocator(IDxContext *context) {
  if (!context->bufferAllocator)
    context->bufferAllocator = new IDxBufferAllocator;
  return context->bufferAllocator;
}

// Returns null if the size overflows or no buffer can be made. A static allocation lasts until it
// is released; a dynamic one is good only until the next frame pass.
DxBufferAlloc *IDxBufferAllocate(IDxBufferAllocator *allocator, IDxContext *context,
                                 bool isVertex, uint32_t stride, uint32_t count, bool dynamic) {
  ASSERT(stride);
  // A count from outside that would wrap the byte size gets no buffer
  // rather than a short one.
  uint64_t used = (uint64_t)count * stride;
  if (used > 0xFFFFFFFFu)
    return nullptr;
  DxBufferAlloc *alloc = new DxBufferAlloc{};
  alloc->guardValue = BUFFER_GUARD_VALUE;
  alloc->stride = stride;
  alloc->used = (uint32_t)used;
  // Listed before a buffer is found, so that FreeAlloc can undo everything on the failure path.
  allocator->allocs.push_back(alloc);

  int kind = isVertex ? 1 : 0;
  DxBuffer *buffer = nullptr;
  if (alloc->used < BUFFER_SHARED_LIMIT) {
    for (DxBuffer *b : allocator->shared[kind]) {
      if (b->dynamic != dynamic)
        continue;
      // Pads the start to a multiple of the stride, since draws address vertices and indices by
      // number. With append at 100 and stride 32 the remainder is 4, so pad is 28 and the offset
      // 128.
      uint32_t pad = (stride - b->append % stride) % stride;
      if ((uint64_t)b->capacity - b->append >= (uint64_t)alloc->used + pad) {
        alloc->offset = b->append + pad;
        // The padding is part of size but not of used, so releasing the allocation takes the same
        // amount off live that was added here.
        alloc->size = alloc->used + pad;
        b->live += alloc->size;
        b->append += alloc->size;
        buffer = b;
        break;
      }
    }
    if (!buffer) {
      buffer = CreateBuffer(allocator, context, isVertex, BUFFER_SHARED_BYTES, dynamic, true);
      if (buffer) {
        // Put in front so that the next search tries the emptiest newcomer before the older,
        // fuller buffers.
        allocator->shared[kind].insert(allocator->shared[kind].begin(), buffer);
        alloc->offset = 0;
        alloc->size = alloc->used;
        buffer->append = buffer->live = alloc->used;
      }
    }
  } else {
    buffer = CreateBuffer(allocator, context, isVertex, alloc->used, dynamic, false);
    if (buffer) {
      allocator->dedicated[kind].push_back(buffer);
      alloc->offset = 0;
      // Here size equals the capacity, and the frame pass uses that equality to destroy the buffer
      // with its allocation.
      alloc->size = alloc->used;
      buffer->live = alloc->used;
    }
  }
  if (!buffer) {
    FreeAlloc(allocator, alloc);
    return nullptr;
  }
  LinkAlloc(buffer, alloc);
  // Dynamic data is queued for release at birth. A later IDxBufferRelease on it returns early, and
  // error paths can simply drop the pointer.
  if (dynamic) {
    alloc->onReleaseList = true;
    allocator->releaseList.push_back(alloc);
  }
  return alloc;
}

void *IDxBufferLock(IDxBufferAllocator *allocator, IDxContext *context, DxBufferAlloc *alloc) {
  ASSERT(alloc);
  DxBuffer *buffer = alloc->buffer;
  ASSERT(buffer);
  // No-overwrite promises the driver that bytes already in use stay untouched, which holds because
  // each allocation gets fresh space past append. The first lock of a dynamic buffer in a frame
  // discards instead, because the frame pass has set append back to 0 and earlier draws may still
  // be reading the old contents.
  uint32_t flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
  if (buffer->dynamic && buffer->lastLockFrame != allocator->frameNumber)
    flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
  // On adapters with this flag the lock carries no hints at all, so the driver does its own
  // waiting.
  if (context->adapter.compatFlags & COMPAT_DISABLE_LOCK_HINTS)
    flags = 0;
  void *data = nullptr;
  HRESULT hr = buffer->vertexBuffer
                   ? buffer->vertexBuffer->Lock(alloc->offset, alloc->used, &data, flags)
                   : buffer->indexBuffer->Lock(alloc->offset, alloc->used, &data, flags);
  if (hr == D3DERR_DRIVERINTERNALERROR) {
    context->needsUpdate = 1;
    return nullptr;
  }
  if (FAILED(hr)) {
    IDxReportFailure(hr, __FILE__, __LINE__);
    return nullptr;
  }
  // Stamped only after a successful lock, so a failed first lock leaves the discard to the next
  // one.
  buffer->lastLockFrame = allocator->frameNumber;
  return data;
}

void IDxBufferUnlock(IDxBufferAllocator *, DxBufferAlloc *alloc) {
  ASSERT(alloc && alloc->buffer);
  if (alloc->buffer->vertexBuffer)
    alloc->buffer->vertexBuffer->Unlock();
  else
    alloc->buffer->indexBuffer->Unlock();
}

// Only queues the allocation, because draws of this frame may still use it. A second release
// before the frame pass has no effect.
void IDxBufferRelease(IDxBufferAllocator *allocator, DxBufferAlloc *alloc) {
  ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
  if (alloc->onReleaseList)
    return;
  alloc->onReleaseList = true;
  allocator->releaseList.push_back(alloc);
}

void IDxBufferBindIndices(IDxContext *context, IDxBufferBinding *drawState, DxBufferAlloc *alloc) {
  ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
  ASSERT_MSG(alloc->buffer && alloc->buffer->indexBuffer, "indexBuffer");
  // Marked even when the buffer is already bound; otherwise one that stays bound for many frames
  // would age out while in use.
  MarkUsed(context->bufferAllocator, alloc->buffer);
  if (drawState->indices != alloc->buffer->indexBuffer) {
    drawState->indices = alloc->buffer->indexBuffer;
    context->device->SetIndices(drawState->indices);
  }
}

void IDxBufferBindVertices(IDxContext *context, IDxBufferBinding *drawState,
                           DxBufferAlloc *alloc) {
  ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
  ASSERT_MSG(alloc->buffer, "vertexBuffer");
  ASSERT_MSG(alloc->buffer->vertexBuffer, "vertexBuffer->vertex");
  ASSERT_MSG(alloc->fvf, "alloc->fvf");
  MarkUsed(context->bufferAllocator, alloc->buffer);
  // The stream is always set at byte 0 and the allocation's place goes into the draw as its first
  // vertex, so allocations with one buffer and one stride need no new SetStreamSource.
  if (drawState->vertices != alloc->buffer->vertexBuffer || drawState->stride != alloc->stride) {
    drawState->vertices = alloc->buffer->vertexBuffer;
    drawState->stride = alloc->stride;
    context->device->SetStreamSource(0, drawState->vertices, 0, drawState->stride);
  }
}

// Turns bytes into elements: offset 128 and 320 bytes used at stride 32 give first 4, count 10.
// The padding in IDxBufferAllocate is what makes the first assertion hold.
void IDxBufferGetRange(const DxBufferAlloc *alloc, uint32_t *outFirst, uint32_t *outCount) {
  ASSERT_MSG((alloc->offset % alloc->stride) == 0, "(alloc->offset % alloc->stride) == 0");
  ASSERT_MSG((alloc->used % alloc->stride) == 0, "(alloc->used % alloc->stride) == 0");
  *outFirst = alloc->offset / alloc->stride;
  *outCount = alloc->used / alloc->stride;
}

uint32_t IDxBufferGetFvf(const DxBufferAlloc *alloc) {
  return alloc->fvf;
}

// Releases come first, so that the live counts are up to date when the second loop decides which
// buffers to recycle.
void IDxBufferFramePass(IDxContext *context) {
  IDxBufferAllocator *allocator = context->bufferAllocator;
  if (!allocator)
    return;
  std::vector<DxBufferAlloc *> releases;
  releases.swap(allocator->releaseList);
  for (DxBufferAlloc *alloc : releases) {
    ASSERT_MSG(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
    if (DxBuffer *buffer = alloc->buffer) {
      // An allocation as large as its buffer is alone in it, so the buffer goes too. DestroyBuffer
      // only detaches the allocation, which FreeAlloc below still has to delete.
      if (alloc->size == buffer->capacity)
        DestroyBuffer(allocator, buffer);
      else
        buffer->live -= alloc->size;
    }
    FreeAlloc(allocator, alloc);
  }

  // Works on a copy because DestroyBuffer removes entries from the allocator's own list.
  std::vector<DxBuffer *> buffers = allocator->buffers;
  for (DxBuffer *buffer : buffers) {
    // Geoset allocations left in an idle buffer are detached, and their next draw finds the null
    // buffer and uploads again.
    if (allocator->frameNumber - buffer->lastUsedFrame >= BUFFER_IDLE_FRAMES) {
      DestroyBuffer(allocator, buffer);
    } else if (buffer->dynamic) {
      // The release loop above has already freed all allocations of a dynamic buffer, as each was
      // queued when it was made.
      buffer->append = buffer->live = 0;
    } else if (buffer->append > (uint64_t)buffer->capacity * 3 / 4 &&
               buffer->live < buffer->capacity / 4) {
      // Mostly handed out but mostly dead: start over rather than move
      // allocations; the geosets left in it rebuild on their next draw.
      DetachAllocs(buffer);
      // With a capacity of 1000 bytes this is reached when more than 750 were handed out and fewer
      // than 250 are still live. Static uploads lock without discarding, so the old contents are
      // dropped here by one discarding lock of the whole buffer before its space is handed out
      // again.
      buffer->append = buffer->live = 0;
      void *data;
      HRESULT hr = buffer->vertexBuffer
                       ? buffer->vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)
                       : buffer->indexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
      if (SUCCEEDED(hr)) {
        if (buffer->vertexBuffer)
          buffer->vertexBuffer->Unlock();
        else
          buffer->indexBuffer->Unlock();
      }
    }
  }
  // Skips 0 on wrap, which lastLockFrame uses for a buffer that was never locked.
  if (++allocator->frameNumber == 0)
    allocator->frameNumber = 1;
}

void IDxBufferFreeAll(IDxContext *context) {
  ASSERT_MSG(!context->drawInBatch, "!context->drawInBatch");
  IDxBufferAllocator *allocator = context->bufferAllocator;
  if (!allocator)
    return;
  // DestroyBuffer removes the entry it is given, so the list shrinks to empty.
  while (!allocator->buffers.empty())
    DestroyBuffer(allocator, allocator->buffers.back());
  // Queued allocations are in this list as well, so each is deleted once and the release list
  // needs no walk of its own.
  for (DxBufferAlloc *alloc : allocator->allocs) {
    alloc->guardValue = BUFFER_FREED_VALUE;
    delete alloc;
  }
  delete allocator;
  context->bufferAllocator = nullptr;
}

// Clears the entries at once, though the allocations live until the frame pass, so that a later
// draw of the same id uploads afresh instead of finding one about to be freed. Ids never uploaded
// are ignored.
void IDxBufferReleaseGeoset(IDxContext *context, uint32_t id) {
  IDxBufferAllocator *allocator = context->bufferAllocator;
  if (!allocator)
    return;
  if (id < allocator->geosetIb.size() && allocator->geosetIb[id].alloc) {
    IDxBufferRelease(allocator, allocator->geosetIb[id].alloc);
    allocator->geosetIb[id] = {};
  }
  if (id < allocator->geosetVb.size() && allocator->geosetVb[id].alloc) {
    IDxBufferRelease(allocator, allocator->geosetVb[id].alloc);
    allocator->geosetVb[id] = {};
  }
}

//============================================================================
// Uploads

namespace {

// Process-wide scratch of the triangle sort.
std::vector<uint16_t> s_sortIndices;
std::vector<float> s_depths;

struct SortTriangle {
  float key;
  uint16_t v[3];
};

// Larger keys first (farther triangles draw first); ties by the indices,
// so that the order never depends on the sort's own steps.
void SortTriangles(uint16_t *indices, uint32_t indexCount, const float *depths,
                   uint32_t vertexCount, uint32_t mode) {
  // One or two indices left over after the last whole triangle keep their place.
  uint32_t triangles = indexCount / 3;
  std::vector<SortTriangle> list(triangles);
  for (uint32_t t = 0; t < triangles; ++t) {
    SortTriangle &tri = list[t];
    float d[3];
    for (int k = 0; k < 3; ++k) {
      tri.v[k] = indices[3 * t + k];
      // An index beyond the vertices sorts as depth 0 rather than read past.
      d[k] = tri.v[k] < vertexCount ? depths[tri.v[k]] : 0.0f;
    }
    // A triangle with depths 2, 5 and 9 gets the key 2, 16 or 9 for the minimum, sum or maximum
    // mode.
    if (mode == DRAW_SORT_MIN)
      tri.key = std::min(std::min(d[0], d[1]), d[2]);
    else if (mode == DRAW_SORT_SUM)
      tri.key = d[0] + d[1] + d[2];
    else
      tri.key = std::max(std::max(d[0], d[1]), d[2]);
  }
  std::sort(list.begin(), list.end(), [](const SortTriangle &a, const SortTriangle &b) {
    if (a.key != b.key)
      return a.key > b.key;
    if (a.v[0] != b.v[0])
      return a.v[0] < b.v[0];
    if (a.v[1] != b.v[1])
      return a.v[1] < b.v[1];
    return a.v[2] < b.v[2];
  });
  for (uint32_t t = 0; t < triangles; ++t)
    memcpy(indices + 3 * t, list[t].v, sizeof list[t].v);
}

// Reduces the flags to one mode, the lowest bit winning: 0x60000 gives DRAW_SORT_MIN. Zero means
// that the indices are used in their stored order.
uint32_t SortMode(uint32_t drawFlags) {
  if (drawFlags & DRAW_SORT_MIN)
    return DRAW_SORT_MIN;
  if (drawFlags & DRAW_SORT_SUM)
    return DRAW_SORT_SUM;
  if (drawFlags & DRAW_SORT_MAX)
    return DRAW_SORT_MAX;
  return 0;
}

// Adds what the model's shader needs to the source format. The packed tangent frame replaces
// normal, tangent and bitangent; a source that already has the packed frame without all three of
// those keeps its layout.
uint32_t TargetFvf(uint32_t source, uint32_t modelFlags) {
  uint32_t fvf = source;
  if ((modelFlags & MODEL_NORMAL_UNLESS_DIFFUSE) && !(fvf & GR_FVF_DIFFUSE))
    fvf |= GR_FVF_NORMAL;
  if (modelFlags & MODEL_NORMAL)
    fvf |= GR_FVF_NORMAL;
  const uint32_t frame = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
  if ((modelFlags & MODEL_TANGENT_FRAME) &&
      (!(source & GR_FVF_TANGENT_FRAME) || (source & frame) == frame))
    fvf = (fvf & ~frame) | GR_FVF_TANGENT_FRAME;
  return fvf;
}

void ClearOutputs(uint32_t *outSoftwareTransformed, uint32_t *outFvf,
                  DxBufferAlloc **outVertexAlloc, DxBufferAlloc **outIndexAlloc,
                  uint32_t *outVertexCount) {
  *outSoftwareTransformed = 0;
  *outFvf = 0;
  *outVertexAlloc = nullptr;
  *outIndexAlloc = nullptr;
  *outVertexCount = 0;
}

}  // namespace

// Reuses the stored vertices and indices where it can and uploads what is missing. The outputs are
// all or nothing: if either half fails they are all cleared, so the caller tests the allocations
// for null.
void IDxBufferUploadGeoset(IDxContext *context, uint32_t modelFlags, const void *drawRecord,
                           uint32_t *outSoftwareTransformed, uint32_t *outFvf,
                           DxBufferAlloc **outVertexAlloc, DxBufferAlloc **outIndexAlloc,
                           uint32_t *outVertexCount) {
  ClearOutputs(outSoftwareTransformed, outFvf, outVertexAlloc, outIndexAlloc, outVertexCount);
  if (DdiGet<uint32_t>(drawRecord, 0) < DRAW_RECORD_MIN_BYTES)
    return;
  const DdiCoreCallbacks *core = IDxCore();
  IDxBufferAllocator *allocator = IDxBufferGetAllocator(context);
  uint32_t modelId = DdiGet<uint32_t>(drawRecord, 8);
  uint32_t submodel = DdiGet<uint32_t>(drawRecord, 12);
  uint32_t id = DdiGet<uint32_t>(drawRecord, 16);
  uint32_t snapshotId = DdiGet<uint32_t>(drawRecord, 20);
  uint32_t drawFlags = DdiGet<uint32_t>(drawRecord, 24);
  if (allocator->geosetIb.size() <= id) {
    allocator->geosetIb.resize((size_t)id + 1);
    allocator->geosetVb.resize((size_t)id + 1);
  }
  // Taken after the resize, which may move the table's elements.
  GeosetVertices &vbEntry = allocator->geosetVb[id];
  GeosetIndices &ibEntry = allocator->geosetIb[id];
  uint32_t sortMode = SortMode(drawFlags);

  DxBufferAlloc *vb = nullptr;
  if (DxBufferAlloc *stored = vbEntry.alloc) {
    ASSERT_MSG(stored->guardValue == BUFFER_GUARD_VALUE,
               "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERT_MSG(stored->fvf != 0, "vbAlloc->fvf != 0");
    if (stored->buffer) {
      vb = stored;
      *outFvf = vbEntry.fvf;
      *outSoftwareTransformed = vbEntry.softwareTransformed;
    } else {
      // The buffer was destroyed or recycled by a frame pass. The entry is emptied before the
      // upload below, which may fill it again.
      vbEntry = {};
      IDxBufferRelease(allocator, stored);
    }
  }
  DxBufferAlloc *ib = nullptr;
  uint32_t indexCount = 0;
  if (DxBufferAlloc *stored = ibEntry.alloc) {
    ASSERT_MSG(stored->guardValue == BUFFER_GUARD_VALUE,
               "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERT_MSG(stored->fvf == 0, "ibAlloc->fvf == 0");
    // A sorted draw gives up even a good stored index allocation, since its order depends on the
    // current view; the next unsorted draw uploads the plain indices again.
    if (stored->buffer && !sortMode) {
      ib = stored;
      indexCount = ibEntry.indexCount;
    } else {
      ibEntry = {};
      IDxBufferRelease(allocator, stored);
    }
  }

  bool stored = false;
  uint32_t sourceIndexCount = 0, vertexCount = 0;
  const uint16_t *sourceIndices = nullptr;
  if (!vb || !ib)
    core->geosetGetIndices(id, &sourceIndexCount, &sourceIndices, &vertexCount);

  if (!vb) {
    uint32_t sourceCount = 0, sourceFvf = 0;
    const void *source = nullptr;
    core->geosetGetVertices(id, &sourceCount, &source, &sourceFvf);
    uint32_t fvf = TargetFvf(sourceFvf, modelFlags);
    const GrMatrix *matrices = nullptr;
    bool cpuTransform = false;
    // Decides whether the shader can skin this geoset. Only the last vertex's group byte is read,
    // at offset 12 behind the position, so the limit holds for the whole geoset only if no earlier
    // vertex has a higher group. With a bone limit of 50, group 49 stays with the shader and 50
    // goes to the CPU. The count check keeps an empty geoset from reading before its data.
    if ((fvf & GR_FVF_GROUP) && sourceCount) {
      uint32_t sourceStride = GrFvfGetVertexSize(sourceFvf);
      uint8_t group = ((const uint8_t *)source)[(size_t)(sourceCount - 1) * sourceStride + 12];
      if ((context->adapter.compatFlags & COMPAT_DISABLE_SHADER_SKINNING) ||
          group >= context->boneLimit) {
        fvf &= ~GR_FVF_GROUP;
        cpuTransform = true;
        core->transformGetModelMatrices(modelId, submodel, &matrices);
      }
    }
    ASSERT_MSG(cpuTransform || !(sourceFvf & GR_FVF_GROUP) || (fvf & GR_FVF_GROUP),
               "dynamicVertices");
    uint32_t stride = GrFvfGetVertexSize(fvf);
    // CPU-transformed vertices are valid for this pose alone, so they go into dynamic space and
    // are not stored.
    vb = IDxBufferAllocate(allocator, context, true, stride, sourceCount, cpuTransform);
    if (vb) {
      // A nonzero format marks a vertex allocation; index allocations keep 0, and the assertions
      // on stored entries check both.
      vb->fvf = IDxFvfFromGr(fvf);
      void *bits = IDxBufferLock(allocator, context, vb);
      if (bits) {
        core->fvfConvert(bits, fvf, source, sourceFvf, sourceCount, matrices);
        IDxBufferUnlock(allocator, vb);
      }
      *outFvf = vb->fvf;
      *outSoftwareTransformed = (sourceFvf & GR_FVF_GROUP) && !(fvf & GR_FVF_GROUP) ? 1 : 0;
      // Stored only once the data has really been written, so a failed lock cannot leave an
      // unfilled allocation for later draws.
      if (!cpuTransform && bits) {
        vbEntry = {vb, vb->fvf, *outSoftwareTransformed};
        stored = true;
      } else {
        ASSERT_MSG(!vbEntry.alloc, "!geosetVb.vertex");
        if (!bits)
          vb = nullptr;
      }
    }
  }

  if (!ib) {
    const uint16_t *indices = sourceIndices;
    if (sortMode) {
      // Sorts a copy, because the source indices belong to the core.
      s_sortIndices.assign(sourceIndices, sourceIndices + sourceIndexCount);
      s_depths.resize(vertexCount);
      uint32_t sourceCount = 0, sourceFvf = 0;
      const void *source = nullptr;
      // The vertices are fetched again because the block above is skipped when the stored vertex
      // allocation is reused.
      core->geosetGetVertices(id, &sourceCount, &source, &sourceFvf);
      const float *rows = nullptr;
      core->transformGetDepthRows(snapshotId, modelId, submodel, &rows);
      // Depths are computed only for vertices that both sources agree on; SortTriangles treats an
      // index past this count as depth 0.
      uint32_t count = std::min(vertexCount, sourceCount);
      core->fvfPlaneDistances(s_depths.data(), source, sourceFvf, count,
                              (const float(*)[4])rows);
      SortTriangles(s_sortIndices.data(), sourceIndexCount, s_depths.data(), count, sortMode);
      indices = s_sortIndices.data();
    }
    ib = IDxBufferAllocate(allocator, context, false, 2, sourceIndexCount, sortMode != 0);
    indexCount = sourceIndexCount;
    if (ib) {
      void *bits = IDxBufferLock(allocator, context, ib);
      if (bits) {
        if (sourceIndexCount)
          memcpy(bits, indices, (size_t)sourceIndexCount * 2);
        IDxBufferUnlock(allocator, ib);
      }
      if (!sortMode && bits) {
        ASSERT_MSG(ib->fvf == 0, "geosetIb.index->fvf == 0");
        ibEntry = {ib, indexCount};
        stored = true;
      } else {
        ASSERT_MSG(!ibEntry.alloc, "!geosetIb.index");
        if (!bits)
          ib = nullptr;
      }
    }
  }

  // Reached only if an entry was stored; sorted or CPU-transformed uploads leave nothing behind
  // under the id.
  if (stored)
    core->idAddDeviceRef(context->deviceIndex, DDI_ID_GEOSET, id);
  if (vb) {
    uint32_t first, count;
    IDxBufferGetRange(vb, &first, &count);
    *outVertexCount = count;
    core->perfAddCounter(*outSoftwareTransformed ? GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM
                                                 : GR_COUNTER_VERTICES_HARDWARE_TRANSFORM,
                         count);
  }
  if (!vb || !ib) {
    ClearOutputs(outSoftwareTransformed, outFvf, outVertexAlloc, outIndexAlloc, outVertexCount);
    return;
  }
  (void)indexCount;
  *outVertexAlloc = vb;
  *outIndexAlloc = ib;
}

// Uploads a dynamic set anew for each draw, with nothing kept under its id. Each early return
// leaves the outputs cleared, and allocations made by then are already queued for the frame pass.
void IDxBufferUploadDynaset(IDxContext *context, const void *drawRecord,
                            uint32_t *outSoftwareTransformed, uint32_t *outFvf,
                            DxBufferAlloc **outVertexAlloc, DxBufferAlloc **outIndexAlloc,
                            uint32_t *outVertexCount) {
  ClearOutputs(outSoftwareTransformed, outFvf, outVertexAlloc, outIndexAlloc, outVertexCount);
  if (DdiGet<uint32_t>(drawRecord, 0) < DRAW_RECORD_MIN_BYTES)
    return;
  const DdiCoreCallbacks *core = IDxCore();
  IDxBufferAllocator *allocator = IDxBufferGetAllocator(context);
  uint32_t modelId = DdiGet<uint32_t>(drawRecord, 8);
  uint32_t submodel = DdiGet<uint32_t>(drawRecord, 12);
  uint32_t id = DdiGet<uint32_t>(drawRecord, 16);
  uint32_t snapshotId = DdiGet<uint32_t>(drawRecord, 20);
  uint32_t drawFlags = DdiGet<uint32_t>(drawRecord, 24);

  // The core's format gives the stride and the fill layout, while the converted one is what the
  // device is told.
  uint32_t grFvf = core->dynamicGetFvf(id);
  uint32_t vertexCount = core->dynamicGetVertexCount(id);
  uint32_t fvf = IDxFvfFromGr(grFvf);
  ASSERT(fvf);
  DxBufferAlloc *vb =
      IDxBufferAllocate(allocator, context, true, GrFvfGetVertexSize(grFvf), vertexCount, true);
  if (!vb)
    return;
  vb->fvf = fvf;
  void *vertices = IDxBufferLock(allocator, context, vb);
  if (!vertices)
    return;
  const GrMatrix *matrices = nullptr;
  core->transformGetModelMatrices(modelId, submodel, &matrices);
  uint32_t indexCount = core->dynamicGetIndexCount(id);
  DxBufferAlloc *ib = nullptr;
  uint16_t *indices = nullptr;
  bool locked = true;
  // A set without indices is still a success: the index output stays null and the vertices are
  // filled.
  if (indexCount) {
    ib = IDxBufferAllocate(allocator, context, false, 2, indexCount, true);
    indices = ib ? (uint16_t *)IDxBufferLock(allocator, context, ib) : nullptr;
    locked = indices != nullptr;
  }
  uint32_t transformed = 0;
  if (locked)
    core->dynamicFill(vertexCount, vertices, grFvf, indexCount, indices, id, snapshotId, matrices,
                      &transformed, drawFlags);
  // The vertices must be unlocked even when the index lock failed and nothing was filled.
  IDxBufferUnlock(allocator, vb);
  if (indices)
    IDxBufferUnlock(allocator, ib);
  if (!locked)
    return;
  *outSoftwareTransformed = transformed;
  *outFvf = fvf;
  *outVertexAlloc = vb;
  *outIndexAlloc = ib;
  *outVertexCount = vertexCount;
}
