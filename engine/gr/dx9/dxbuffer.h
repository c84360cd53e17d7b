// Vertex and index buffer sub-allocator: many small allocations carved out
// of a few large Direct3D buffers, locked with discard and no-overwrite,
// recycled by a pass at every frame end; and the two uploads that fill
// allocations for a draw (geosets, cached per id, and dynamic sets, rebuilt
// for every draw).
//
// The allocator lives in the context from the first upload after a reset
// to the next reset or destroy: default-pool buffers do not survive a reset.
//
// Threads: the back end's driving thread.
#pragma once

#include <cstdint>

struct IDxContext;
struct IDxBufferAllocator;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t BUFFER_FREED_VALUE = 0xDEADBEEF;
// Shared buffers are this large; an allocation of two thirds of it or more
// gets a buffer of its own.
constexpr uint32_t BUFFER_SHARED_BYTES = 0x40000;
constexpr uint32_t BUFFER_SHARED_LIMIT = 2 * BUFFER_SHARED_BYTES / 3;
// A buffer unbound for this many frames is destroyed.
constexpr uint32_t BUFFER_IDLE_FRAMES = 601;

namespace IDx9 {
struct DxBuffer;

struct DxBufferAlloc {
  DxBuffer *buffer;  // null once the buffer is gone or its space recycled
  DxBufferAlloc *bufferPrev, *bufferNext;  // in the buffer's allocation list
  uint32_t fvf;  // D3D vertex format; 0 for indices
  uint32_t guardValue;
  uint32_t offset;  // bytes; a multiple of stride
  uint32_t size;  // used plus alignment padding
  uint32_t stride;
  uint32_t used;
  bool onReleaseList;
};
}  // namespace IDx9

// The stream and index buffer a draw last bound; the draw state cache
// keeps one so that unchanged bindings skip the Direct3D call.
struct IDxBufferBinding {
  IDirect3DIndexBuffer9 *indices;
  IDirect3DVertexBuffer9 *vertices;
  uint32_t stride;
};

// Creates the context's allocator when it has none.
IDxBufferAllocator *IDxBufferGetAllocator(IDxContext *context);

// An allocation of count elements of stride bytes, or null when no buffer
// could be made. A dynamic one lives until the next frame pass.
IDx9::DxBufferAlloc *IDxBufferAllocate(IDxBufferAllocator *allocator, IDxContext *context,
                                       bool isVertex, uint32_t stride, uint32_t count,
                                       bool dynamic);
// The allocation's bytes, or null when the lock failed.
void *IDxBufferLock(IDxBufferAllocator *allocator, IDxContext *context,
                    IDx9::DxBufferAlloc *alloc);
void IDxBufferUnlock(IDxBufferAllocator *allocator, IDx9::DxBufferAlloc *alloc);
// Queues the allocation to be freed by the next frame pass.
void IDxBufferRelease(IDxBufferAllocator *allocator, IDx9::DxBufferAlloc *alloc);

void IDxBufferBindIndices(IDxContext *context, IDxBufferBinding *drawState,
                          IDx9::DxBufferAlloc *alloc);
void IDxBufferBindVertices(IDxContext *context, IDxBufferBinding *drawState,
                           IDx9::DxBufferAlloc *alloc);
// First element and element count of the allocation.
void IDxBufferGetRange(const IDx9::DxBufferAlloc *alloc, uint32_t *outFirst, uint32_t *outCount);
uint32_t IDxBufferGetFvf(const IDx9::DxBufferAlloc *alloc);

// Fill allocations for a draw record (24: geoset, 23: dynamic set). modelFlags
// is word 12 of the batch's last shader record. Both leave the outputs null
// when a buffer or lock failed; the caller then skips the draw.
void IDxBufferUploadGeoset(IDxContext *context, uint32_t modelFlags, const void *drawRecord,
                           uint32_t *outSoftwareTransformed, uint32_t *outFvf,
                           IDx9::DxBufferAlloc **outVertexAlloc,
                           IDx9::DxBufferAlloc **outIndexAlloc, uint32_t *outVertexCount);
void IDxBufferUploadDynaset(IDxContext *context, const void *drawRecord,
                            uint32_t *outSoftwareTransformed, uint32_t *outFvf,
                            IDx9::DxBufferAlloc **outVertexAlloc,
                            IDx9::DxBufferAlloc **outIndexAlloc, uint32_t *outVertexCount);

// DDI_CMD_RELEASE of a geoset id: queues its allocations.
void IDxBufferReleaseGeoset(IDxContext *context, uint32_t id);
// Every frame end, after present.
void IDxBufferFramePass(IDxContext *context);
// Every reset and the destroy: destroys the allocator and forgets the
// geosets' allocations. Not inside a draw batch.
void IDxBufferFreeAll(IDxContext *context);
