// Every block has one record from its first allocation to its destruction,
// in the table of blocks by address; released blocks also sit in a queue
// that puts the largest on top. Kept blocks are never trimmed: the pool
// holds as many as were ever in use at once.

#include "base/services/space.h"

#include <cstring>
#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/hash.h"
#include "base/rtl/priq.h"

namespace {

class THashKeyPtr {
public:
  void *m_block = nullptr;

  THashKeyPtr() = default;
  explicit THashKeyPtr(void *block) : m_block(block) {}

  uint32_t GetHash() const { return HashBytes(&m_block, sizeof(m_block)); }
  bool operator==(const THashKeyPtr &key) const { return m_block == key.m_block; }
};

struct SpaceRec : THashKeyPtr {
  size_t m_bytes = 0;
  TPriority m_priority;  // queued while released
  THashLink m_link;
};

class CSpace {
public:
  CSpace() {
    SpaceRec probe;
    m_released.SetLinkOffset((int32_t)((char *)&probe.m_priority - (char *)&probe));
    m_blocks.SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), 8);
  }
  ~CSpace() {
    while (SpaceRec *rec = m_blocks.Head()) {
      ASSERT_MSG(rec->m_priority.IsLinked(), "spaceReleased");
      Destroy(rec);
    }
  }

  void *Alloc(size_t bytes, bool zeroFill);
  void Free(void *space);

private:
  void Destroy(SpaceRec *rec) {
    m_blocks.Unlink(rec);
    MemFree(rec->m_block);
    rec->~SpaceRec();  // leaves the queue too
    MemFree(rec);
  }
  void AddBlock(SpaceRec *rec, void *block, size_t bytes) {
    rec->m_block = block;
    rec->m_bytes = bytes;
    m_blocks.HashAdd(rec, rec->GetHash());
  }

  CCritSect m_lock;
  TPriQ<SpaceRec> m_released;
  THashTable<SpaceRec, THashKeyPtr> m_blocks;
};

void *CSpace::Alloc(size_t bytes, bool zeroFill) {
  ASSERT(bytes > 0);
  m_lock.Enter();
  SpaceRec *rec = nullptr;
  if (m_released.Count() && bytes <= SPACE_KEEP_BYTES) {
    rec = m_released.RemoveAt(0);
    if (rec->m_bytes < bytes) {
      m_blocks.Unlink(rec);
      void *block = MEM_REALLOC(rec->m_block, bytes, MEM_FLAG_INPLACE);
      if (!block) {
        MemFree(rec->m_block);
        block = MEM_ALLOC(bytes, 0);
      }
      AddBlock(rec, block, bytes);
    }
  } else {
    rec = new (MEM_ALLOC(sizeof(SpaceRec), 0)) SpaceRec;
    AddBlock(rec, MEM_ALLOC(bytes, 0), bytes);
  }
  void *block = rec->m_block;
  m_lock.Leave();
  if (zeroFill)
    memset(block, 0, bytes);
  return block;
}

void CSpace::Free(void *space) {
  m_lock.Enter();
  SpaceRec *rec = m_blocks.Find(THashKeyPtr(space));
  ASSERT_MSG(rec && !rec->m_priority.IsLinked(), "space");
  if (rec->m_bytes <= SPACE_KEEP_BYTES) {
    // The queue serves its lowest priority first: the largest block on top.
    rec->m_priority.m_priority = -(int32_t)rec->m_bytes;
    m_released.Add(rec);
  } else {
    Destroy(rec);
  }
  m_lock.Leave();
}

// Built on first use, so that other static initialisers may use it; torn
// down at exit.
CSpace &Space() {
  static CSpace s_space;
  return s_space;
}

// Made at start-up, before any thread may race to build it.
[[maybe_unused]] CSpace &s_spaceInit = Space();

}  // namespace

void *SpaceAlloc(size_t bytes, bool zeroFill) {
  return Space().Alloc(bytes, zeroFill);
}

void SpaceFree(void *space) {
  Space().Free(space);
}
