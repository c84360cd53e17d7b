/*
 * Keeps events as packed records in a list of blocks, so that threads can post while a reader
 * walks what was posted before. An append writes at the end of the filled list under the queue
 * lock. Opening a reader moves the whole filled list into it, and the records are then parsed
 * without the lock. Used-up blocks go to the spare list for later appends, and closing the reader
 * puts the remaining ones back at the front. EvtQueueInit has to run first, because it sets the
 * link offsets both lists depend on.
 */
#include <cstddef>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "engine/event/evt_internal.h"

namespace {

struct Hdr {
  uint16_t id;     // SOURCE_FLAG set for a live event
  uint16_t bytes;  // payload bytes
};
constexpr uint32_t HDR_BYTES = 4;

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
uint32_t Align4(uint32_t n) {
  return (n + 3) & ~3u;
}

void FreeBlock(EvtBlock *block) {
  // TakeBlock builds the block with placement new in allocated memory, so the destructor is run by
  // hand before the memory is released.
  block->~EvtBlock();
  MemFree(block);
}

void FreeAll(TList<EvtBlock> *list) {
  while (EvtBlock *block = list->Head()) {
    list->Unlink(block);
    FreeBlock(block);
  }
}

// A spare block that holds totalBytes, or a new one.
EvtBlock *TakeBlock(EvtQueue *queue, uint32_t totalBytes) {
  // First fit, not best fit. The caller must hold the queue lock, since this changes the spare
  // list.
  for (EvtBlock *block = queue->spare.Head(); block; block = queue->spare.Next(block)) {
    if (block->dataSize >= totalBytes) {
      queue->spare.Unlink(block);
      block->curr = block->term = 0;
      return block;
    }
  }
  uint32_t dataSize = EVT_BLOCK_MIN;
  // With a rounding unit of 1,024, a record of 8,193 bytes gets a block of 9,216.
  if (totalBytes > dataSize)
    dataSize = (totalBytes + EVT_BLOCK_ROUND - 1) / EVT_BLOCK_ROUND * EVT_BLOCK_ROUND;
  auto *ptr = new (MEM_ALLOC(sizeof(EvtBlock) + dataSize, 0)) EvtBlock;
  ptr->dataSize = dataSize;
  ptr->curr = ptr->term = 0;
  ASSERT(ptr->dataSize >= totalBytes);
  return ptr;
}

EvtBlock *Tail(TList<EvtBlock> *list) {
  // The list runs in a circle through its terminator, so a terminator that is its own predecessor
  // means an empty list.
  CBaseLink *link = list->m_terminator.m_prevLink;
  if (link == &list->m_terminator)
    return nullptr;
  return (EvtBlock *)((uintptr_t)link - offsetof(EvtBlock, link));
}

void WriteHdr(uint8_t *at, uint16_t id, uint16_t bytes) {
  BytePutLe16(at, id);
  BytePutLe16(at + 2, bytes);
}

Hdr ReadHdr(const uint8_t *at) {
  Hdr hdr;
  hdr.id = ByteGetLe16(at);
  hdr.bytes = ByteGetLe16(at + 2);
  return hdr;
}

}  // namespace

void EvtQueueInit(EvtQueue *queue, uint32_t state) {
  queue->state = state;
  queue->filled.SetLinkOffset((int32_t)offsetof(EvtBlock, link));
  queue->spare.SetLinkOffset((int32_t)offsetof(EvtBlock, link));
}

void EvtQueueClear(EvtQueue *queue) {
  queue->lock.Enter();
  FreeAll(&queue->filled);
  FreeAll(&queue->spare);
  queue->lock.Leave();
}

bool EvtQueueAppend(EvtQueue *queue, uint32_t id, uint32_t bytes, const void *data,
                    uint32_t bytes2, const void *data2, bool live) {
  ASSERT(!bytes || data);
  ASSERT(!bytes2 || data2);
  struct {
    uint32_t id;
  } hdr = {id};
  // The flag shares the 16-bit header field with the id, so a larger id would be mistaken for a
  // flagged one when read.
  ASSERT(hdr.id < SOURCE_FLAG);
  // A larger payload would wrap the 16-bit count and break the queue.
  if (bytes >= EVENT_PAYLOAD_LIMIT || bytes2 >= EVENT_PAYLOAD_LIMIT - bytes)
    return false;
  uint32_t payload = bytes + bytes2;
  uint32_t totalBytes = HDR_BYTES + payload;

  queue->lock.Enter();
  if (queue->state & EVT_QUEUE_CLOSED) {
    queue->lock.Leave();
    return false;
  }
  // The quit event itself is still stored below; appends that take the lock after it are refused.
  if (id == EVENT_QUIT)
    queue->state |= EVT_QUEUE_CLOSED;

  EvtBlock *last = Tail(&queue->filled);
  // A record is never split over two blocks: if it does not fit, the rest of the tail block stays
  // unused.
  if (!last || last->dataSize - last->term < totalBytes) {
    last = TakeBlock(queue, totalBytes);
    queue->filled.Link(last, LIST_LINK_BEFORE, nullptr);
  }
  uint8_t *at = last->Data() + last->term;
  WriteHdr(at, (uint16_t)(hdr.id | (live ? SOURCE_FLAG : 0)), (uint16_t)payload);
  if (bytes)
    memcpy(at + HDR_BYTES, data, bytes);
  if (bytes2)
    memcpy(at + HDR_BYTES + bytes, data2, bytes2);
  // Padding stays inside the block: its size is a multiple of 1,024.
  last->term = Align4(last->term + totalBytes);
  queue->lock.Leave();
  return true;
}

bool EvtQueueIsEmpty(EvtQueue *queue) {
  queue->lock.Enter();
  // This looks for blocks, not events: a block that EvtReaderClose handed back counts until a read
  // finds it used up.
  bool empty = !queue->filled.Head();
  queue->lock.Leave();
  return empty;
}

void EvtReaderOpen(EvtReader *reader, EvtQueue *queue) {
  reader->queue = queue;
  reader->blocks.SetLinkOffset((int32_t)offsetof(EvtBlock, link));
  queue->lock.Enter();
  // Spare blocks still here were not needed by the waiting events, so they are freed and the spare
  // list cannot grow from read to read.
  if (queue->filled.Head())
    FreeAll(&queue->spare);
  reader->blocks.Splice(&queue->filled, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
  queue->lock.Leave();
}

bool EvtReaderNext(EvtReader *reader, EvtRead *event) {
  for (;;) {
    EvtBlock *node = reader->blocks.Head();
    if (!node)
      return false;
    if (node->curr >= node->term) {
      // A block has a single link, so it must leave the reader's list before it can join the spare
      // list.
      reader->blocks.Unlink(node);
      EvtQueue *queue = reader->queue;
      queue->lock.Enter();
      node->curr = node->term = 0;
      queue->spare.Link(node, LIST_LINK_BEFORE, nullptr);
      queue->lock.Leave();
      continue;
    }
    bool hdrFits = node->term - node->curr >= HDR_BYTES;
    ASSERT_MSG(hdrFits, "hdr");
    Hdr hdr = ReadHdr(node->Data() + node->curr);
    bool dataFits = node->term - node->curr - HDR_BYTES >= hdr.bytes;
    ASSERT_MSG(dataFits, "data");
    event->id = hdr.id & ~(uint32_t)SOURCE_FLAG;
    event->live = (hdr.id & SOURCE_FLAG) != 0;
    event->bytes = hdr.bytes;
    // Points into the block, without a copy. The next EvtReaderNext may hand the block to the
    // spare list, where an append can overwrite it.
    event->data = node->Data() + node->curr + HDR_BYTES;
    node->curr = Align4(node->curr + HDR_BYTES + hdr.bytes);
    return true;
  }
}

void EvtReaderClose(EvtReader *reader) {
  if (!reader->blocks.Head())
    return;
  EvtQueue *queue = reader->queue;
  queue->lock.Enter();
  // Goes in front of events posted meanwhile, which keeps the order. A partly read block keeps its
  // curr, so the next reader resumes there.
  queue->filled.Splice(&reader->blocks, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
  queue->lock.Leave();
}

void EvtReaderUnread(EvtReader *reader, const EvtRead *event) {
  // The event came from the head block: a block leaves the list only when
  // the next read finds it used up.
  EvtBlock *node = reader->blocks.Head();
  ASSERT(node);
  const uint8_t *at = (const uint8_t *)event->data - HDR_BYTES;
  ASSERT(at >= node->Data() && at < node->Data() + node->term);
  // Only curr moves back, to the event's header, so the next read returns this event again and
  // then those after it.
  node->curr = (uint32_t)(at - node->Data());
}
