/*
 * Sizes and moves the blocks behind the array templates without knowing element types.
 * ArrayCalcAlloc picks a capacity; ArrayResize gets the block, copies the elements if it moved,
 * and frees the old one.
 */
#include "base/rtl/array.h"

// With chunk 16, request 17 at capacity 16 gives 32, and request 50 at capacity 32 is rounded up
// to 64.
uint32_t ArrayCalcAlloc(uint32_t request, uint32_t alloc, uint32_t *chunk) {
  if (!*chunk)
    *chunk = 1;  // a zero chunk would never grow
  if (!alloc)
    return request;
  uint64_t twice = (uint64_t)alloc * 2;
  if (request >= *chunk && request >= twice)
    return request;
  if (request < *chunk)
    return (uint32_t)(twice > request ? twice : request);
  if ((uint64_t)request >= (uint64_t)alloc + *chunk) {
    uint64_t rounded = ((uint64_t)request + *chunk - 1) / *chunk * *chunk;
    return rounded > UINT32_MAX ? UINT32_MAX : (uint32_t)rounded;
  }
  if ((uint64_t)request >= (uint64_t)*chunk * 16)
    *chunk *= 2;
  return alloc + *chunk;
}

void *ArrayRealloc(void *oldBlock, size_t bytes) {
  if (!bytes)
    return nullptr;
  if (oldBlock) {
    if (void *same = MEM_REALLOC(oldBlock, bytes, MEM_FLAG_INPLACE))
      return same;
  }
  return MEM_ALLOC(bytes, 0);
}

void ArrayMoveBlock(void *destBlock, const void *sourceBlock, size_t count) {
  const char *dest = static_cast<const char *>(destBlock);
  const char *source = static_cast<const char *>(sourceBlock);
  ASSERT((dest + count <= source) || (source + count <= dest));
  memcpy(destBlock, sourceBlock, count);
}

void ArrayResize(ArrayHeader *array, uint32_t newAlloc, uint32_t count, size_t elemSize) {
  ASSERT_MSG(newAlloc >= count, "m_alloc >= m_count");
  // Drop surplus elements first so that fewer of them move.
  if (count < array->count)
    array->count = count;
  if (newAlloc != array->alloc) {
    void *block = ArrayRealloc(array->data, (size_t)newAlloc * elemSize);
    if (block != array->data) {
      // Copying must come before the old block is freed. A capacity of 0 gives a null block, but
      // count is then 0 and nothing is copied.
      if (array->count)
        ArrayMoveBlock(block, array->data, (size_t)array->count * elemSize);
      MemFree(array->data);
      array->data = block;
    }
    array->alloc = newAlloc;
  }
  // Added elements are not initialized.
  if (array->count < count)
    array->count = count;
}
