/*
 * Hands out handles as records of one process-wide table, carved from heap chunks and recycled
 * through two free lists. HandleCreate takes a reference to the object, gets a record under the
 * table lock and fills it in after the lock is released. HandleDuplicate goes through
 * HandleCreate, so each copy owns a reference and a record of its own. HandleClose drops the
 * reference, runs the close callback and only then returns the record. When the last open handle
 * closes, all chunks are freed and the next create starts over.
 */
#include "base/rtl/handle.h"

#include <cinttypes>
#include <cstdio>

#include "base/os/critsect.h"
#include "base/os/exe/heap.h"

namespace {

constexpr unsigned CHUNK_RECORDS = 256;

// rec comes first, so record 0 has the same address as the chunk's heap block.
struct HandleChunk {
  HandleRecord rec[CHUNK_RECORDS];
  HandleChunk *prev;
  HandleChunk *next;
};

#define marrsize(type, member) (sizeof(((type *)0)->member) / sizeof(((type *)0)->member[0]))

// Closed records go to one list while new handles come from the other, so a
// closed handle's record is reused as late as possible.
struct HandleTable {
  HandleRecord *freeLists[2];
  unsigned receiving;  // the list that takes closed records
  // Records in use over all chunks; reaching 0 is what frees the chunks.
  uint32_t allocCount;
  uint32_t chunkCount;
  HandleChunk *chunkHead;
  HandleChunk *chunkTail;
};

HandleTable s_table;
uint32_t &s_allocCount = s_table.allocCount;
uint32_t &s_chunkCount = s_table.chunkCount;

// Never destroyed: handles may be closed from any exit-time destructor.
constinit CCritSect s_tableLock;

CCritSect &TableLock() {
  return s_tableLock;
}

HandleRecord *Pop(unsigned list) {
  HandleRecord *rec = s_table.freeLists[list];
  if (rec)
    s_table.freeLists[list] = rec->nextFree;
  return rec;
}

void Push(unsigned list, HandleRecord *rec) {
  rec->nextFree = s_table.freeLists[list];
  s_table.freeLists[list] = rec;
}

void MarkFree(HandleRecord *rec) {
  rec->object = nullptr;
  rec->accessKey = 0xFFFFFFFF;
}

// The caller holds the table lock. If the supplying list is empty the lists swap roles, and a new
// chunk is made only when both are empty.
HandleRecord *AllocRecord() {
  unsigned supplying = s_table.receiving ^ 1;
  HandleRecord *rec = Pop(supplying);
  if (!rec) {
    s_table.receiving ^= 1;
    supplying ^= 1;
    rec = Pop(supplying);
  }
  if (!rec) {
    // Both lists are empty here, so every record must be in use: with 2 chunks, 512.
    ASSERT(s_allocCount == s_chunkCount * marrsize(HandleChunk, rec));
    ++s_chunkCount;
    auto *chunk = (HandleChunk *)MEM_ALLOC(sizeof(HandleChunk), 0);
    chunk->next = nullptr;
    chunk->prev = s_table.chunkTail;
    if (s_table.chunkTail)
      s_table.chunkTail->next = chunk;
    else
      s_table.chunkHead = chunk;
    s_table.chunkTail = chunk;
    // Record 0 skips the lists and goes straight to the caller. The others are pushed in rising
    // order, so record 255 is handed out next.
    for (unsigned i = 1; i < CHUNK_RECORDS; ++i) {
      MarkFree(&chunk->rec[i]);
      Push(supplying, &chunk->rec[i]);
    }
    rec = &chunk->rec[0];
  }
  ++s_allocCount;
  ASSERT(s_allocCount);
  return rec;
}

void FreeAllChunks() {
  HandleChunk *chunk = s_table.chunkHead;
  while (chunk) {
    HandleChunk *next = chunk->next;
    MemFree(chunk);
    chunk = next;
  }
  s_table.chunkHead = s_table.chunkTail = nullptr;
  // The listed records lay inside the freed chunks, so both lists must be emptied with them.
  s_table.freeLists[0] = s_table.freeLists[1] = nullptr;
}

}  // namespace

HHandle HandleCreate(CRefObject *object, const char *typeName, uint32_t accessKey,
                     HandleCloseProc closeProc, HandleDuplicateProc duplicateProc) {
  ASSERT(object);
  object->m_refCount.AddRef();
  CCritSect &lock = TableLock();
  lock.Enter();
  HandleRecord *rec = AllocRecord();
  lock.Leave();
  // The record is already off both lists, so no other thread can be given it while it is filled in
  // without the lock.
  rec->object = object;
  rec->typeName = typeName;
  rec->accessKey = accessKey;
  rec->closeProc = closeProc;
  rec->duplicateProc = duplicateProc;
  rec->nextFree = nullptr;
  return rec;
}

CRefObject *HandleGetObject(HHandle handle, uint32_t accessKey) {
  if (!handle)
    return nullptr;
  HandleRecord *rec = handle;
  ASSERT(rec->object);
  if (rec->accessKey && rec->accessKey != accessKey) {
    char text[128];
    snprintf(text, sizeof(text), "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%" PRIxPTR ")",
             accessKey, rec->accessKey, (uintptr_t)rec->object);
    ErrAssert(text, __FILE__, __LINE__);
  }
  return rec->object;
}

void HandleClose(HHandle handle) {
  ASSERT(handle);
  HandleRecord *rec = handle;
  ASSERT(rec->object);
  CRefObject *object = rec->object;
  if (object->m_refCount.Release())
    delete object;
  // The callback sees a null object but can still read the type name. The record joins a list only
  // afterwards, so it cannot be reused while the callback runs.
  MarkFree(rec);
  if (rec->closeProc)
    rec->closeProc(rec);

  CCritSect &lock = TableLock();
  lock.Enter();
  Push(s_table.receiving, rec);
  ASSERT(s_allocCount);
  if (!--s_allocCount) {
    // The last handle is gone: give every chunk back.
    s_chunkCount = 0;
    FreeAllChunks();
  }
  lock.Leave();
}

void HandleCloseSafe(HHandle handle) {
  if (handle)
    HandleClose(handle);
}

HHandle HandleDuplicate(HHandle handle) {
  ASSERT(handle);
  HandleRecord *rec = handle;
  ASSERT(rec->object);
  HHandle copy = HandleCreate(rec->object, rec->typeName, rec->accessKey, rec->closeProc,
                              rec->duplicateProc);
  if (rec->duplicateProc)
    rec->duplicateProc(handle, copy);
  return copy;
}
