/*
 * Keeps files, each a chain of streams, inside one archive file and reaches that file only through
 * the owner's callbacks. A file id is hashed to a directory record, which names the file's first
 * entry in the MFT; entries hold place, size and CRC. Changes go to unused space, then Commit
 * writes a fresh directory and MFT, and ArchiveMgrNotify points the header at them once a flush is
 * reported. Runs given up by changes wait in two lists until a later marker frees them. Opening
 * loads the state the header names, or searches for the newest MFT and drops files whose CRC
 * fails.
 */
#include "base/rtl/exe/archivemgr.h"

#include <algorithm>
#include <new>

#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/archivemgr_internal.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"

namespace {

constexpr uint32_t SCAN_BYTES = 1u << 20;
constexpr uint32_t HASH_MIN_BUCKETS = 512;
constexpr uint32_t ENTRY_SIZE = ArchiveEntry::ENTRY_SIZE;

// LOAD_FAILED means the bytes were read but do not hold up, so Load may go on to search or repair.
// LOAD_IO_FAILED ends the whole open at once: after a failed read nothing is known about the
// content, and a repair based on it could drop good files.
enum LoadResult { LOAD_OK, LOAD_FAILED, LOAD_IO_FAILED };

// Sizes read from the file are held in single heap blocks: the MFT as read
// and as entries, the directory as read, and the directory's hash nodes,
// one for each record and up to 512 + 767 spare ones. Larger ones are no
// archive this program can hold.
constexpr size_t MAX_BLOCK = MAX_ALLOC - 1;
constexpr uint32_t MFT_MAX_BYTES = (uint32_t)(MAX_BLOCK / ENTRY_SIZE * ENTRY_SIZE);
// HashSize makes at most records + 512 buckets and rounds the node count up by at most 767, so a
// directory within this limit keeps the node block within MAX_BLOCK as well.
constexpr uint32_t DIR_MAX_BYTES =
    (uint32_t)((MAX_BLOCK / sizeof(ArchiveDirNode) - HASH_MIN_BUCKETS - 767) * ARCHIVE_DIR_RECORD_SIZE);
// This lets the one check against MFT_MAX_BYTES cover both the raw bytes and the entry array
// parsed from them.
static_assert(sizeof(ArchiveEntry) <= ENTRY_SIZE, "entries in memory are no larger than on disk");

// ---------------------------------------------------------------------------
// Header copy

ArchiveHeader HeaderGet(const CArchiveMgr *mgr) {
  ArchiveHeader header;
  ArchiveHeaderRead(mgr->header, &header);
  return header;
}

void HeaderSet(CArchiveMgr *mgr, const ArchiveHeader &header) {
  ArchiveHeaderWrite(header, mgr->header);
}

// Works on the copy in memory only; the file sees the change with the next HeaderWriteTail. A bit
// given in both masks ends up cleared.
void HeaderSetFlags(CArchiveMgr *mgr, uint32_t set, uint32_t clear) {
  ArchiveHeader header = HeaderGet(mgr);
  header.flags = (header.flags | set) & ~clear;
  HeaderSet(mgr, header);
}

// Bytes 16 to 31 are the only ones rewritten once the archive exists.
void HeaderWriteTail(CArchiveMgr *mgr) {
  mgr->callbacks.write(mgr->owner, ARCHIVE_HEADER_TAIL_OFFSET, mgr->header + ARCHIVE_HEADER_TAIL_OFFSET,
                       ARCHIVE_HEADER_TAIL_SIZE);
}

bool ReadSync(CArchiveMgr *mgr, uint64_t offset, void *buffer, uint32_t bytes) {
  if (mgr->callbacks.read(mgr->owner, offset, buffer, bytes))
    return true;
  LogMsg(2, u"Archive read of %u bytes failed", bytes);
  return false;
}

void Progress(CArchiveMgr *mgr, uint32_t numerator, uint32_t denominator) {
  if (mgr->progress)
    mgr->progress(numerator, denominator);
}

// ---------------------------------------------------------------------------
// Free space

int CompareBySize(const void *a, const void *b, void *) {
  // Ordering by size and then by offset keeps runs of equal size distinct in the tree and makes a
  // search meet the lowest offset first.
  const ArchiveFreeRun *x = (const ArchiveFreeRun *)a, *y = (const ArchiveFreeRun *)b;
  if (x->size != y->size)
    return x->size < y->size ? -1 : 1;
  if (x->offset != y->offset)
    return x->offset < y->offset ? -1 : 1;
  return 0;
}

// Size is left out, so a key with only its offset filled in finds the run that starts there.
int CompareByOffset(const void *a, const void *b, void *) {
  const ArchiveFreeRun *x = (const ArchiveFreeRun *)a, *y = (const ArchiveFreeRun *)b;
  if (x->offset != y->offset)
    return x->offset < y->offset ? -1 : 1;
  return 0;
}

// The smallest item not below key.
const ArchiveFreeRun *TreeLowerBound(const Btree *tree, const ArchiveFreeRun &key) {
  const void *best = nullptr;
  for (const BtreeNode *node = tree->root; node;) {
    uint32_t i = 0;
    while (i < node->count && tree->compare(node->item[i], &key, nullptr) < 0)
      ++i;
    if (i < node->count)
      best = node->item[i];
    node = node->child[i];
  }
  return (const ArchiveFreeRun *)best;
}

// The largest item below key.
const ArchiveFreeRun *TreePredecessor(const Btree *tree, const ArchiveFreeRun &key) {
  const void *best = nullptr;
  for (const BtreeNode *node = tree->root; node;) {
    uint32_t i = 0;
    while (i < node->count && tree->compare(node->item[i], &key, nullptr) < 0)
      ++i;
    if (i)
      best = node->item[i - 1];
    node = node->child[i];
  }
  return (const ArchiveFreeRun *)best;
}

ArchiveFreeRun MakeRun(uint64_t offset, uint64_t size) {
  ArchiveFreeRun run;
  run.offset = offset;
  run.size = size;
  return run;
}

// The mask works only for a block size that is a power of two. With blocks of 512, a size of 1000
// becomes 1511 & ~511 = 1024, while 1024 stays as it is and 0 stays 0.
uint64_t RoundUp(const CArchiveMgr *mgr, uint64_t size) {
  return (size + mgr->m_blockSize - 1) & ~(uint64_t)(mgr->m_blockSize - 1);
}

// Both trees hold the same runs: one answers which run fits, the other which runs are neighbours.
// Changing one without the other would leave Place and ReleaseRun with different views of the
// space.
void FreeSetInsert(CArchiveMgr *mgr, const ArchiveFreeRun &run) {
  BtreeInsert(&mgr->freeBySize, &run);
  BtreeInsert(&mgr->freeByOffset, &run);
}

// The run is taken by value because the same key is needed for the second tree after the first has
// changed, even if the caller found it in one of them.
void FreeSetRemove(CArchiveMgr *mgr, ArchiveFreeRun run) {
  BtreeRemove(&mgr->freeBySize, &run);
  BtreeRemove(&mgr->freeByOffset, &run);
}

// The waiting lists go too. Before BuildFreeSpace they may hold runs of files dropped while
// loading, which it finds again as gaps; releasing them later would enter the same space twice.
void FreeSetClear(CArchiveMgr *mgr) {
  BtreeDestroy(&mgr->freeBySize);
  BtreeDestroy(&mgr->freeByOffset);
  mgr->pendingFrees.SetCount(0);
  mgr->committedFrees.SetCount(0);
}

// A run that no durable state references any more becomes free space.
void ReleaseRun(CArchiveMgr *mgr, ArchiveFreeRun run) {
  // A run inside the archive is joined with a free neighbour on either side before it is inserted.
  // This keeps the rule that no two free runs touch, so the space of adjacent deleted streams can
  // serve one larger stream.
  if (run.offset + run.size < mgr->archiveEnd) {
    if (const ArchiveFreeRun *below = TreePredecessor(&mgr->freeByOffset, run)) {
      if (below->offset + below->size == run.offset) {
        ArchiveFreeRun merged = *below;
        FreeSetRemove(mgr, merged);
        run.offset = merged.offset;
        run.size += merged.size;
      }
    }
    // The run above, if free, starts exactly where this one ends, so a lookup by offset is enough.
    ArchiveFreeRun key = MakeRun(run.offset + run.size, 0);
    if (const ArchiveFreeRun *above =
            (const ArchiveFreeRun *)BtreeFind(&mgr->freeByOffset, &key, CompareByOffset, nullptr)) {
      ArchiveFreeRun merged = *above;
      FreeSetRemove(mgr, merged);
      run.size += merged.size;
    }
    FreeSetInsert(mgr, run);
    return;
  }
  // The run is the last one, so the archive shrinks instead of gaining a free run. With a free run
  // at 6144 to 8192 and a release of 8192 to 10240, the end drops to 8192 and then to 6144. One
  // look at the highest free run is enough, since free runs never touch each other.
  if (run.offset < mgr->archiveEnd)
    mgr->archiveEnd = run.offset;
  BtreeIter iter;
  const ArchiveFreeRun *last = (const ArchiveFreeRun *)BtreeIterLast(&iter, &mgr->freeByOffset);
  // The run is copied and the iterator let go before the tree is changed below.
  ArchiveFreeRun top = last ? *last : MakeRun(0, 0);
  BtreeIterDetach(&iter);
  if (last && top.offset + top.size == mgr->archiveEnd) {
    mgr->archiveEnd = top.offset;
    FreeSetRemove(mgr, top);
  }
}

// The MFT that the file's header names may still point at this run, so it must not be handed out
// yet. It waits in pendingFrees for the next Commit, then in committedFrees until that commit's
// marker arrives.
void FreeLater(CArchiveMgr *mgr, uint64_t offset, uint32_t size) {
  mgr->pendingFrees.Add(MakeRun(offset, RoundUp(mgr, size)));
}

void ReleaseCommittedFrees(CArchiveMgr *mgr) {
  for (uint32_t i = 0; i < mgr->committedFrees.Count(); ++i)
    ReleaseRun(mgr, mgr->committedFrees[i]);
  mgr->committedFrees.SetCount(0);
}

// Every gap between the runs of the entries is free; the last run ends the archive.
void BuildFreeSpace(CArchiveMgr *mgr) {
  // Rebuilds the space from nothing but the entries. Index 0 is the descriptor and is left out,
  // and entries of size 0 own no space. With runs at 0 to 512 and 2048 to 2560, the gap of 1536
  // bytes at 512 becomes free and archiveEnd is 2560.
  FreeSetClear(mgr);
  TArray<ArchiveFreeRun> runs;
  for (uint32_t i = 1; i < mgr->m_entryArray.Count(); ++i) {
    const ArchiveEntry &e = mgr->m_entryArray[i];
    if (e.size)
      runs.Add(MakeRun(e.offset, RoundUp(mgr, e.size)));
  }
  std::sort(runs.Ptr(), runs.Term(),
            [](const ArchiveFreeRun &a, const ArchiveFreeRun &b) { return a.offset < b.offset; });
  uint64_t end = 0;
  for (uint32_t i = 0; i < runs.Count(); ++i) {
    if (runs[i].offset > end)
      FreeSetInsert(mgr, MakeRun(end, runs[i].offset - end));
    end = runs[i].offset + runs[i].size;
  }
  mgr->archiveEnd = end;
}

// Gives the entry a run for `size` stored bytes (best fit, else at the end).
void Place(CArchiveMgr *mgr, uint32_t index, uint32_t size, uint32_t extraBytes, uint32_t crc) {
  // Changes only the entry and the free space; the caller writes the bytes. The reference it held
  // into the old run is replaced here, so the old offset must not be needed afterwards.
  ASSERT(index != ArchiveEntry::INDEX_DESCRIPTOR);
  ASSERT(extraBytes <= size);
  ArchiveEntry *e = &mgr->m_entryArray[index];
  // The old run goes to the waiting list and not to the trees, so the search below cannot pick it
  // and the new bytes never land on the old ones.
  if (e->size)
    FreeLater(mgr, e->offset, e->size);
  uint64_t offset = 0;
  if (size) {
    uint64_t n = RoundUp(mgr, size);
    // With offset 0 in the key, the search yields the smallest run that is large enough and, among
    // equals, the lowest. Its front is used and the rest goes back: for n = 1024 a run of 4096 at
    // 8192 gives offset 8192 and leaves 3072 bytes at 9216.
    if (const ArchiveFreeRun *fit = TreeLowerBound(&mgr->freeBySize, MakeRun(0, n))) {
      ArchiveFreeRun run = *fit;
      FreeSetRemove(mgr, run);
      offset = run.offset;
      if (run.size > n)
        FreeSetInsert(mgr, MakeRun(run.offset + n, run.size - n));
    } else {
      offset = mgr->archiveEnd;
      mgr->archiveEnd += n;
    }
  }
  // An entry at a fixed location has to land at offset 0. Create meets this by placing the header
  // first, while there are no free runs and archiveEnd is still 0.
  if (ArchiveEntry::IsFixedLocation(index))
    ASSERT(!offset && !crc);
  e->offset = offset;
  e->size = size;
  e->extraBytes = (uint16_t)extraBytes;
  e->crc = crc;
}

// ---------------------------------------------------------------------------
// Entries

void SyncMftArray(CArchiveMgr *mgr) {
  uint32_t have = mgr->m_mftArray.Count(), need = mgr->m_entryArray.Count();
  if (have < need) {
    mgr->m_mftArray.SetCount(need);
    mgr->m_mftArray.ZeroRange(have, need - have);
  }
}

bool IsUsed(const ArchiveEntry &e) {
  return (e.flags & ArchiveEntry::FLAG_ENTRY_USED) != 0;
}

bool IsFileStart(const CArchiveMgr *mgr, uint32_t index) {
  if (index < ArchiveEntry::INDEX_FIRST_FILE || index >= mgr->m_entryArray.Count())
    return false;
  const ArchiveEntry &e = mgr->m_entryArray[index];
  return IsUsed(e) && (e.flags & ArchiveEntry::FLAG_FIRST_STREAM);
}

// Returns a zeroed entry with a reference slot to match. The array may move when it grows, so
// callers must take references to entries after this call, not before.
uint32_t NewEntry(CArchiveMgr *mgr) {
  uint32_t index;
  if (mgr->freeEntries.Count()) {
    index = mgr->freeEntries.Pop();
  } else {
    index = mgr->m_entryArray.Count();
    mgr->m_entryArray.Grow(1);
    SyncMftArray(mgr);
  }
  mgr->m_entryArray.ZeroRange(index, 1);
  return index;
}

// Frees the whole chain but no ids; those must be gone already or the directory would name empty
// entries. Index 0 is the descriptor, never a stream, so 0 can end a chain.
void DeleteFileEntries(CArchiveMgr *mgr, uint32_t first) {
  for (uint32_t index = first; index;) {
    ArchiveEntry &e = mgr->m_entryArray[index];
    // The link is read before the entry is zeroed, or the rest of the chain would be lost.
    uint32_t next = e.nextStream;
    if (e.size)
      FreeLater(mgr, e.offset, e.size);
    mgr->m_entryArray.ZeroRange(index, 1);
    // Cutting the last entry keeps the MFT short. A cut entry is never put on freeEntries, so the
    // indexes listed there stay below the entry count.
    if (index == mgr->m_entryArray.Count() - 1)
      mgr->m_entryArray.Trunc(index);
    else
      mgr->freeEntries.Add(index);
    index = next;
  }
}

// Returns 0 when the chain has no such stream; callers treat that index as none.
uint32_t FindInChain(const CArchiveMgr *mgr, uint32_t first, uint32_t stream) {
  for (uint32_t index = first; index; index = mgr->m_entryArray[index].nextStream) {
    if (mgr->m_entryArray[index].stream == stream)
      return index;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Directory

ArchiveDirNode *Lookup(const CArchiveMgr *mgr, uint32_t fileId) {
  // Until the first HashSize there is no table to look in. After it, the bucket count is a power
  // of two, which the mask relies on.
  if (!mgr->bucketCount)
    return nullptr;
  for (ArchiveDirNode *node = mgr->buckets[fileId & (mgr->bucketCount - 1)]; node; node = node->bucketNext) {
    if (node->fileId == fileId)
      return node;
  }
  return nullptr;
}

void HashSize(CArchiveMgr *mgr) {
  uint32_t records = mgr->records.Count();
  // Gives the largest power of two not above records + 512. No records give 512 buckets; 600
  // records give 1112 and so 1024 buckets.
  uint32_t hashBuckets = 1u << MathHighBitPos(records + HASH_MIN_BUCKETS);
  ASSERT(MathIsPow2(hashBuckets));
  uint32_t buckets = hashBuckets;
  // The table only grows. Nodes are moved to their new buckets by relinking, so pointers to them
  // and the id lists running through idNext stay valid.
  if (buckets > mgr->bucketCount) {
    ArchiveDirNode **table =
        (ArchiveDirNode **)MEM_ALLOC((size_t)buckets * sizeof(ArchiveDirNode *), MEM_FLAG_ZERO);
    for (uint32_t b = 0; b < mgr->bucketCount; ++b) {
      for (ArchiveDirNode *node = mgr->buckets[b], *next; node; node = next) {
        next = node->bucketNext;
        ArchiveDirNode **head = &table[node->fileId & (buckets - 1)];
        node->bucketNext = *head;
        *head = node;
      }
    }
    MemFree(mgr->buckets);
    mgr->buckets = table;
    mgr->bucketCount = buckets;
  }
  // The rounding leaves at least 256 more nodes than records: 600 records with 1024 buckets ask
  // for 1791 / 512 = 3 steps, or 1536 nodes. InsertNode depends on this, as it takes a node
  // without a second look after calling here.
  uint32_t want = ((std::max(buckets, records) + 767) / 512) * 512;
  if (mgr->nodeCount < want) {
    uint32_t n = want - mgr->nodeCount;
    ArchiveDirNode *block = (ArchiveDirNode *)MEM_ALLOC((size_t)n * sizeof(ArchiveDirNode), MEM_FLAG_ZERO);
    for (uint32_t i = 0; i < n; ++i) {
      block[i].bucketNext = mgr->m_hashUnusedList;
      mgr->m_hashUnusedList = &block[i];
    }
    // New nodes come as an extra block beside the old ones, because a node must never move while
    // lists point at it. MgrDelete frees the blocks.
    mgr->nodeBlocks.Add(block);
    mgr->nodeCount = want;
  }
}

// Hashes a record's id; with linkToMft false the node stays off the MFT's id list.
ArchiveDirNode *InsertNode(CArchiveMgr *mgr, uint32_t fileId, uint32_t recordIndex, uint32_t mftIndex,
                           bool linkToMft) {
  // The record has to be in mgr->records before this call, since HashSize counts records to decide
  // how many nodes to add.
  if (!mgr->m_hashUnusedList)
    HashSize(mgr);
  ArchiveDirNode *node = mgr->m_hashUnusedList;
  mgr->m_hashUnusedList = node->bucketNext;
  node->fileId = fileId;
  node->recordIndex = recordIndex;
  node->mftIndex = mftIndex;
  ArchiveDirNode **head = &mgr->buckets[fileId & (mgr->bucketCount - 1)];
  node->bucketNext = *head;
  *head = node;
  node->idNext = nullptr;
  // An index past the end of m_mftArray has no slot to link to, so LoadDirectory passes false for
  // such ids and keeps the nodes in its own list for Reconcile.
  if (linkToMft) {
    ArchiveMftRef &ref = mgr->m_mftArray[mftIndex];
    node->idNext = ref.firstId;
    ref.firstId = node;
    ++ref.refCount;
  }
  return node;
}

void AddId(CArchiveMgr *mgr, uint32_t fileId, uint32_t mftIndex) {
  // The id must be new and its entry must already have a slot in m_mftArray. Several ids may name
  // one entry; refCount tells how many.
  ASSERT(fileId);
  ASSERT(!Lookup(mgr, fileId));
  uint32_t recordIndex;
  if (mgr->freeRecords.Count())
    recordIndex = mgr->freeRecords.Pop();
  else
    recordIndex = mgr->records.Add(ArchiveDirRecord{});
  mgr->records[recordIndex].fileId = fileId;
  mgr->records[recordIndex].mftIndex = mftIndex;
  InsertNode(mgr, fileId, recordIndex, mftIndex, true);
}

// Nodes remember their record by position, so the others are never moved up to close a gap. An
// emptied record in the middle is blanked and listed for reuse, and only the last one is cut off.
void ClearRecord(CArchiveMgr *mgr, uint32_t recordIndex) {
  if (recordIndex == mgr->records.Count() - 1) {
    mgr->records.Trunc(recordIndex);
  } else {
    mgr->records[recordIndex] = ArchiveDirRecord{};
    mgr->freeRecords.Add(recordIndex);
  }
}

// Takes the node off its bucket and onto the unused list, reusing bucketNext for both. The node
// must be in the table, as the walk has no other end.
void UnlinkBucket(CArchiveMgr *mgr, ArchiveDirNode *node) {
  ArchiveDirNode **link = &mgr->buckets[node->fileId & (mgr->bucketCount - 1)];
  while (*link != node)
    link = &(*link)->bucketNext;
  *link = node->bucketNext;
  node->bucketNext = mgr->m_hashUnusedList;
  mgr->m_hashUnusedList = node;
}

// The number of ids still naming the node's file.
uint32_t RemoveId(CArchiveMgr *mgr, ArchiveDirNode *node) {
  // A caller that needs the file after this must save mftIndex first, since the node is back on
  // the unused list on return. At 0 the entries are left for the caller to delete. Nodes inserted
  // with linkToMft false cannot go through here: the walk of the id list would not find them.
  uint32_t mftIndex = node->mftIndex;
  ArchiveMftRef &ref = mgr->m_mftArray[mftIndex];
  ArchiveDirNode **link = &ref.firstId;
  while (*link != node)
    link = &(*link)->idNext;
  *link = node->idNext;
  --ref.refCount;
  ClearRecord(mgr, node->recordIndex);
  UnlinkBucket(mgr, node);
  return ref.refCount;
}

// Each RemoveId takes the head off the id list, so the loop ends when no id names the file. Only
// then do its entries go.
void DeleteFile(CArchiveMgr *mgr, uint32_t first) {
  while (ArchiveDirNode *node = mgr->m_mftArray[first].firstId)
    RemoveId(mgr, node);
  DeleteFileEntries(mgr, first);
}

// Nodes and bucket table are kept for the next load, which matters when SearchMft tries one
// candidate after another. Emptying m_mftArray before the sync brings it to exactly the entry
// count, with all references zero.
void ClearDirectory(CArchiveMgr *mgr) {
  for (uint32_t b = 0; b < mgr->bucketCount; ++b) {
    while (ArchiveDirNode *node = mgr->buckets[b]) {
      mgr->buckets[b] = node->bucketNext;
      node->bucketNext = mgr->m_hashUnusedList;
      mgr->m_hashUnusedList = node;
    }
  }
  mgr->records.SetCount(0);
  mgr->freeRecords.SetCount(0);
  mgr->m_mftArray.SetCount(0);
  SyncMftArray(mgr);
}

// ---------------------------------------------------------------------------
// Loading

bool HasFiles(const CArchiveMgr *mgr) {
  for (uint32_t i = ArchiveEntry::INDEX_FIRST_FILE; i < mgr->m_entryArray.Count(); ++i) {
    if (IsUsed(mgr->m_entryArray[i]))
      return true;
  }
  return false;
}

LoadResult LoadMft(CArchiveMgr *mgr, uint64_t offset, uint64_t size) {
  uint32_t count;
  if (!ArchiveMftCheckPlace(offset, size, mgr->fileSize, &count))
    return LOAD_FAILED;
  // The first entries decide whether the size is worth reading at all.
  uint8_t head[ArchiveEntry::INDEX_FIRST_FILE * ENTRY_SIZE];
  if (!ReadSync(mgr, offset, head, sizeof(head)))
    return LOAD_IO_FAILED;
  // The check runs on the first few entries, so that a candidate with a wrong head costs one small
  // read instead of an allocation of its full claimed size.
  if (!ArchiveMftCheckHead(head, count, offset))
    return LOAD_FAILED;
  if (size > MFT_MAX_BYTES) {
    LogMsg(2, u"Archive MFT of %llu bytes is too large", (unsigned long long)size);
    return LOAD_FAILED;
  }
  TArray<uint8_t> bytes;
  bytes.SetCount((uint32_t)size);
  if (!ReadSync(mgr, offset, bytes.Ptr(), (uint32_t)size))
    return LOAD_IO_FAILED;
  uint32_t generation;
  if (!ArchiveMftCheck(bytes.Ptr(), count, offset, mgr->fileSize, mgr->m_blockSize, &mgr->m_entryArray,
                       &mgr->freeEntries, &generation))
    return LOAD_FAILED;
  // Set only after all checks have passed. SearchMft compares this generation between candidates,
  // and Commit counts on from it.
  mgr->descriptor.signature = ArchiveEntry::SIGNATURE;
  mgr->descriptor.generation = generation;
  mgr->descriptor.count = count;
  return LOAD_OK;
}

// Makes directory and MFT agree: files nobody names go, names of no file go.
void Reconcile(CArchiveMgr *mgr, TArray<ArchiveDirNode *> *strays) {
  // The bound comes from m_mftArray, not from the entries, as deletions in this loop may cut the
  // entry array while ids still name the cut indexes.
  uint32_t count = mgr->m_mftArray.Count();
  for (uint32_t index = 1; index < count; ++index) {
    bool isFile = IsFileStart(mgr, index);
    uint32_t refs = mgr->m_mftArray[index].refCount;
    if (isFile && !refs) {
      LogMsg(2, u"Entry %u exists in mft but not directory", index);
      DeleteFileEntries(mgr, index);
    } else if (!isFile && refs) {
      LogMsg(2, u"Entry %u exists in directory but not mft", index);
      // An id may also name an entry that is in use but does not start a file; it is dropped here
      // and the entry stays with its own file.
      while (ArchiveDirNode *node = mgr->m_mftArray[index].firstId)
        RemoveId(mgr, node);
    }
  }
  // Ids naming an index past the MFT's end: such indexes are not even sized
  // into m_mftArray.
  std::sort(strays->Ptr(), strays->Term(),
            [](const ArchiveDirNode *a, const ArchiveDirNode *b) { return a->mftIndex < b->mftIndex; });
  // Sorting puts equal indexes side by side so that each is logged once. The nodes are on no id
  // list, hence the direct clearing in place of RemoveId.
  for (uint32_t i = 0; i < strays->Count(); ++i) {
    ArchiveDirNode *node = (*strays)[i];
    if (!i || (*strays)[i - 1]->mftIndex != node->mftIndex)
      LogMsg(2, u"Entry %u exists in directory but not mft", node->mftIndex);
    ClearRecord(mgr, node->recordIndex);
    UnlinkBucket(mgr, node);
  }
}

LoadResult LoadDirectory(CArchiveMgr *mgr) {
  ClearDirectory(mgr);
  // Without files the directory is not looked at. A new archive has one of size 0, which the size
  // check below would refuse.
  if (!HasFiles(mgr))
    return LOAD_OK;
  const ArchiveEntry dir = mgr->m_entryArray[ArchiveEntry::INDEX_DIRECTORY];
  if (!dir.size || dir.extraBytes || dir.size % ARCHIVE_DIR_RECORD_SIZE)
    return LOAD_FAILED;
  if (dir.size > DIR_MAX_BYTES) {
    LogMsg(2, u"Archive directory of %u bytes is too large", dir.size);
    return LOAD_FAILED;
  }
  TArray<uint8_t> bytes;
  bytes.SetCount(dir.size);
  if (!ReadSync(mgr, dir.offset, bytes.Ptr(), dir.size))
    return LOAD_IO_FAILED;
  if (Crc32(0, bytes.Ptr(), dir.size) != dir.crc)
    return LOAD_FAILED;

  uint32_t n = dir.size / ARCHIVE_DIR_RECORD_SIZE;
  mgr->records.SetCount(n);
  for (uint32_t i = 0; i < n; ++i) {
    mgr->records[i].fileId = ByteGetLe32(bytes.Ptr() + 8 * i);
    mgr->records[i].mftIndex = ByteGetLe32(bytes.Ptr() + 8 * i + 4);
    if (mgr->records[i].fileId == FILE_ID_UNUSED)
      mgr->freeRecords.Add(i);
  }
  // Sizing the table once for all records avoids growing it in the middle of the insertions.
  HashSize(mgr);
  TArray<ArchiveDirNode *> strays;
  uint32_t count = mgr->m_mftArray.Count();
  for (uint32_t i = 0; i < n; ++i) {
    ArchiveDirRecord rec = mgr->records[i];
    // The signed test refuses index 0 and those from 0x80000000 up. Such a record gets no node and
    // is not listed as free, so Commit writes it back as it was.
    if (rec.fileId == FILE_ID_UNUSED || (int32_t)rec.mftIndex <= 0)
      continue;  // stays in place, takes no part
    if (Lookup(mgr, rec.fileId)) {
      LogMsg(2, u"Archive directory names file 0x%x twice", rec.fileId);
      // Nodes inserted so far stay behind; the next LoadAt clears them before it reads anything.
      return LOAD_FAILED;
    }
    bool inMft = rec.mftIndex < count;
    ArchiveDirNode *node = InsertNode(mgr, rec.fileId, i, rec.mftIndex, inMft);
    if (!inMft)
      strays.Add(node);
  }
  Reconcile(mgr, &strays);
  return LOAD_OK;
}

// The MFT and directory at (offset, size), with everything the MFT implies.
LoadResult LoadAt(CArchiveMgr *mgr, uint64_t offset, uint64_t size) {
  // Nodes of an earlier load go first, so that a failure in LoadMft does not leave ids pointing
  // into another MFT's entries.
  ClearDirectory(mgr);
  LoadResult result = LoadMft(mgr, offset, size);
  if (result != LOAD_OK)
    return result;
  SyncMftArray(mgr);
  return LoadDirectory(mgr);
}

// The first entry of the file that holds entry `index`, by the entries that
// link to each other (prev); a chain that no file starts goes by itself.
uint32_t FindFirstEntry(const CArchiveMgr *mgr, const TArray<uint32_t> &prev, uint32_t index) {
  // The step limit ends the walk even if the links form a ring.
  for (uint32_t steps = 0; steps < prev.Count(); ++steps) {
    if ((mgr->m_entryArray[index].flags & ArchiveEntry::FLAG_FIRST_STREAM) || !prev[index])
      return index;
    index = prev[index];
  }
  return index;
}

// Tries each block start that looks like a descriptor and keeps the place of the newest MFT that
// loads together with its directory. Every try replaces the manager's entries and ids, so the best
// one may have to be loaded again at the end.
LoadResult SearchMft(CArchiveMgr *mgr, TArray<uint8_t> *scan, uint32_t denominator) {
  uint64_t pieces = (mgr->fileSize + SCAN_BYTES - 1) / SCAN_BYTES;
  uint64_t bestOffset = 0, bestSize = 0;
  uint32_t bestGeneration = 0;
  bool bestLoaded = false;
  for (uint64_t piece = 0; piece < pieces; ++piece) {
    Progress(mgr, (uint32_t)piece, denominator);
    uint64_t start = piece * SCAN_BYTES;
    uint32_t len = (uint32_t)std::min<uint64_t>(SCAN_BYTES, mgr->fileSize - start);
    if (!ReadSync(mgr, start, scan->Ptr(), len))
      return LOAD_IO_FAILED;
    for (uint32_t pos = 0; pos + ENTRY_SIZE <= len; pos += mgr->m_blockSize) {
      const uint8_t *p = scan->Ptr() + pos;
      // These three fields weed out nearly all blocks from bytes already in memory, before LoadAt
      // has to read.
      if (ByteGetLe32(p) != ArchiveEntry::SIGNATURE || ByteGetLe32(p + 8) ||
          ByteGetLe32(p + 12) < ArchiveEntry::INDEX_FIRST_FILE)
        continue;
      uint64_t size = (uint64_t)ByteGetLe32(p + 12) * ENTRY_SIZE;
      LoadResult result = LoadAt(mgr, start + pos, size);
      if (result == LOAD_IO_FAILED)
        return result;
      // Whatever its outcome, the LoadAt above has replaced what was loaded for the best
      // candidate.
      bestLoaded = false;
      if (result != LOAD_OK)
        continue;
      uint32_t generation = mgr->descriptor.generation;
      // The signed difference follows the counter across its wrap: 1 is newer than 0xFFFFFFFF, as
      // the difference is 2. Of equal generations the first found stays. Zero stands for none
      // found, and Commit skips it when counting.
      if (!bestGeneration || (int32_t)(generation - bestGeneration) > 0) {
        bestOffset = start + pos;
        bestSize = size;
        bestGeneration = generation;
        bestLoaded = true;
      }
    }
  }
  if (!bestGeneration) {
    LogMsg(2, u"No valid MFT found in archive");
    return LOAD_FAILED;
  }
  if (!bestLoaded && LoadAt(mgr, bestOffset, bestSize) != LOAD_OK)
    return LOAD_IO_FAILED;  // passed a moment ago: only the I/O can differ
  // Only the copy in memory is changed; for a writable archive the commit in Load brings the file
  // up to date.
  ArchiveHeader header = HeaderGet(mgr);
  header.mftOffset = bestOffset;
  header.mftSize = (uint32_t)bestSize;
  HeaderSet(mgr, header);
  return LOAD_OK;
}

// Removes every file one of whose streams fails its CRC.
LoadResult CheckStreams(CArchiveMgr *mgr, TArray<uint8_t> *scan, uint32_t stepsBefore,
                        uint32_t steps, uint32_t denominator) {
  // Chains are checked on load: every entry has at most one predecessor.
  TArray<uint32_t> prev;
  prev.SetCount(mgr->m_entryArray.Count());
  prev.ZeroRange(0, prev.Count());
  for (uint32_t index = ArchiveEntry::INDEX_FIRST_FILE; index < prev.Count(); ++index) {
    const ArchiveEntry &e = mgr->m_entryArray[index];
    if (IsUsed(e) && e.nextStream)
      prev[e.nextStream] = index;
  }
  uint32_t done = 0;
  for (uint32_t index = ArchiveEntry::INDEX_FIRST_FILE; index < mgr->m_entryArray.Count(); ++index) {
    uint32_t count = mgr->m_entryArray.Count();
    // Spreads the progress steps evenly over the entries in 16-bit fractions. With 100 entries and
    // 10 steps, index 10 gives 6553, which reaches step 1 at 6553. The count is read anew each
    // time because deletions may shorten the array.
    while (done < steps && (uint64_t)index * 65536 / count >= (uint64_t)done * 65536 / steps)
      Progress(mgr, stepsBefore + done++, denominator);
    const ArchiveEntry e = mgr->m_entryArray[index];
    if (!IsUsed(e))
      continue;
    // An empty stream reads nothing and passes with 0, the CRC that ArchiveMgrWriteStream stores
    // for it.
    uint32_t crc = 0;
    for (uint32_t pos = 0; pos < e.size;) {
      uint32_t len = std::min(SCAN_BYTES, e.size - pos);
      if (!ReadSync(mgr, e.offset + pos, scan->Ptr(), len))
        return LOAD_IO_FAILED;
      crc = Crc32(crc, scan->Ptr(), len);
      pos += len;
    }
    if (crc == e.crc)
      continue;
    uint32_t first = FindFirstEntry(mgr, prev, index);
    LogMsg(2, u"Removing file at entry %u: stream %u is corrupt", first, index);
    // The whole chain goes, including streams already found good. Later entries of it then count
    // as unused and are passed over.
    DeleteFile(mgr, first);
  }
  return LOAD_OK;
}

void BeginChange(CArchiveMgr *mgr);
void Commit(CArchiveMgr *mgr);

LoadResult Load(CArchiveMgr *mgr) {
  // An empty file is not logged, because ArchiveMgrOpen may turn it into a new archive.
  if (mgr->fileSize < ARCHIVE_HEADER_SIZE) {
    if (mgr->fileSize)
      LogMsg(2, u"File is not an archive");
    return LOAD_FAILED;
  }
  if (!ReadSync(mgr, 0, mgr->header, ARCHIVE_HEADER_SIZE))
    return LOAD_IO_FAILED;
  if (!ArchiveHeaderCheck(mgr->header)) {
    mgr->m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
    LogMsg(2, u"File is not an archive");
    return LOAD_FAILED;
  }
  ArchiveHeader header = HeaderGet(mgr);
  mgr->m_blockSize = header.blockSize;
  // The size is compared first so that the subtraction cannot wrap below zero.
  // ARCHIVE_FLAG_MODIFYING alone does not ask for a full check.
  bool fullCheck = header.mftSize > mgr->fileSize || header.mftOffset > mgr->fileSize - header.mftSize ||
                   (header.flags & ARCHIVE_FLAG_VERIFY_ALL);
  HeaderSetFlags(mgr, 0, ARCHIVE_FLAG_MODIFYING | ARCHIVE_FLAG_VERIFY_ALL);

  bool search = true;
  if (header.mftSize) {
    LoadResult result = LoadAt(mgr, header.mftOffset, header.mftSize);
    if (result == LOAD_IO_FAILED)
      return result;
    if (result == LOAD_OK) {
      if (!fullCheck) {
        BuildFreeSpace(mgr);
        return LOAD_OK;
      }
      // The MFT has loaded, so there is nothing to search for and only the streams need checking.
      search = false;
    }
  }

  LogMsg(1, u"Repairing corrupt archive");
  TArray<uint8_t> scan;
  scan.SetCount(SCAN_BYTES);
  // Block starts must fall at the same positions in every piece, or SearchMft would step past
  // descriptors.
  ASSERT(SCAN_BYTES % mgr->m_blockSize == 0);
  uint32_t megabytes = (uint32_t)((mgr->fileSize + SCAN_BYTES - 1) / SCAN_BYTES);
  // A file of 3 MiB reports 3 steps for the search and 10 for the streams, so 13 in all; without a
  // search the 10 stand alone.
  uint32_t searchSteps = search ? megabytes : 0;
  uint32_t checkSteps = std::max(megabytes, 10u);
  uint32_t denominator = searchSteps + checkSteps;
  if (search) {
    LoadResult result = SearchMft(mgr, &scan, denominator);
    if (result != LOAD_OK)
      return result;
  }
  LoadResult result = CheckStreams(mgr, &scan, searchSteps, checkSteps, denominator);
  if (result != LOAD_OK)
    return result;
  Progress(mgr, denominator, denominator);
  // Must come before the commit, which places its directory and MFT in this space, and after the
  // deletions, so that the dropped files count as gaps.
  BuildFreeSpace(mgr);
  // For a read-only archive the repaired state lives in memory alone and is worked out again at
  // the next open.
  if (mgr->writable) {
    BeginChange(mgr);
    Commit(mgr);
  }
  return LOAD_OK;
}

// ---------------------------------------------------------------------------
// Writing

void BeginChange(CArchiveMgr *mgr) {
  mgr->m_dirty = true;
  // While a commit is running the flag is still set from before. The tail must not be written
  // then: the header in memory may already name an MFT that no flush has covered yet.
  if (mgr->m_writeState == STATE_READY) {
    HeaderSetFlags(mgr, ARCHIVE_FLAG_MODIFYING, 0);
    HeaderWriteTail(mgr);
  }
}

void Commit(CArchiveMgr *mgr) {
  ASSERT(mgr->m_dirty);
  ASSERT(mgr->m_writeState == STATE_READY);
  ASSERT(HeaderGet(mgr).flags & ARCHIVE_FLAG_MODIFYING);
  mgr->m_dirty = false;
  // Moved before the two Place calls below, so the directory and MFT runs that those give up wait
  // in pendingFrees for the next commit. Streams replaced while this commit is running wait there
  // too, since the MFT written here still names their runs.
  mgr->committedFrees.Append(mgr->pendingFrees.Ptr(), mgr->pendingFrees.Count());
  mgr->pendingFrees.SetCount(0);

  uint32_t records = mgr->records.Count();
  // Keeps the byte count within 32 bits, at 8 bytes for each record.
  ASSERT(records < 0x20000000);
  uint32_t dirBytes = records * ARCHIVE_DIR_RECORD_SIZE;
  mgr->writeBuffer.SetCount(dirBytes);
  for (uint32_t i = 0; i < records; ++i) {
    BytePutLe32(mgr->writeBuffer.Ptr() + 8 * i, mgr->records[i].fileId);
    BytePutLe32(mgr->writeBuffer.Ptr() + 8 * i + 4, mgr->records[i].mftIndex);
  }
  // The directory is placed before the MFT is laid out, because the MFT has to carry the
  // directory's new place and CRC.
  Place(mgr, ArchiveEntry::INDEX_DIRECTORY, dirBytes, 0, Crc32(0, mgr->writeBuffer.Ptr(), dirBytes));
  if (dirBytes)
    mgr->callbacks.write(mgr->owner, mgr->m_entryArray[ArchiveEntry::INDEX_DIRECTORY].offset,
                         mgr->writeBuffer.Ptr(), dirBytes);

  uint32_t count = mgr->m_entryArray.Count();
  ASSERT(count <= 0xFFFFFFFFu / ENTRY_SIZE);
  ArchiveDescriptor &desc = mgr->descriptor;
  desc.signature = ArchiveEntry::SIGNATURE;
  desc.generation = desc.generation == 0xFFFFFFFFu ? 1 : desc.generation + 1;
  desc.count = count;
  uint32_t mftBytes = count * ENTRY_SIZE;
  // The same buffer is filled again here, so the write callback must have taken the directory's
  // bytes by the time it returned.
  mgr->writeBuffer.SetCount(mftBytes);
  uint8_t *mft = mgr->writeBuffer.Ptr();
  ArchiveDescriptorWrite(desc, mft);
  for (uint32_t i = 1; i < count; ++i)
    ArchiveEntryWrite(mgr->m_entryArray[i], mft + (size_t)i * ENTRY_SIZE);
  // The MFT's own entry holds the checksum and place of the whole, so it is known last and is then
  // written over the stale copy in the buffer.
  Place(mgr, ArchiveEntry::INDEX_MFT, mftBytes, 0, ArchiveMftChecksum(mft, count));
  const ArchiveEntry &self = mgr->m_entryArray[ArchiveEntry::INDEX_MFT];
  ArchiveEntryWrite(self, mft + (size_t)ArchiveEntry::INDEX_MFT * ENTRY_SIZE);
  mgr->callbacks.write(mgr->owner, self.offset, mft, mftBytes);

  ArchiveHeader header = HeaderGet(mgr);
  header.mftOffset = self.offset;
  header.mftSize = mftBytes;
  HeaderSet(mgr, header);
  // The header is ready in memory but is not written yet: the file keeps naming the old MFT until
  // ArchiveMgrNotify hears of the flush. The state is set before the flush is asked for, so that a
  // notification coming from within the call is not missed.
  mgr->m_writeState = STATE_MFT_WRITTEN;
  mgr->callbacks.flush(mgr->owner);
}

// A change made while a commit is running is not lost by the test for STATE_READY: m_dirty stays
// set and ArchiveMgrNotify comes back here when that commit is done.
void CommitIfReady(CArchiveMgr *mgr) {
  if (mgr->autoCommit && mgr->m_dirty && mgr->m_writeState == STATE_READY)
    Commit(mgr);
}

bool Create(CArchiveMgr *mgr) {
  mgr->m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
  mgr->m_entryArray.SetCount(ArchiveEntry::INDEX_FIRST_FILE);
  mgr->m_entryArray.ZeroRange(0, ArchiveEntry::INDEX_FIRST_FILE);
  for (uint32_t i = ArchiveEntry::INDEX_HEADER; i <= ArchiveEntry::INDEX_MFT; ++i)
    mgr->m_entryArray[i].flags = ArchiveEntry::FLAGS_FIXED;
  mgr->freeEntries.SetCount(0);
  mgr->descriptor = ArchiveDescriptor{ArchiveEntry::SIGNATURE, 0, ArchiveEntry::INDEX_FIRST_FILE};
  // With all sizes still 0 this leaves no free runs and an end of 0, so the header placed next
  // gets offset 0.
  BuildFreeSpace(mgr);
  Place(mgr, ArchiveEntry::INDEX_HEADER, ARCHIVE_HEADER_SIZE, 0, 0);

  ArchiveHeader header{};
  header.signature = ArchiveSignature();
  header.headerSize = ARCHIVE_HEADER_SIZE;
  header.blockSize = ARCHIVE_NEW_BLOCK_SIZE;
  header.flags = ARCHIVE_FLAG_MODIFYING;
  HeaderSet(mgr, header);
  // The CRC is taken over the first 12 bytes as written out, so the header is set once to get them
  // and once more to add the CRC. The tail lies outside those bytes and can be rewritten later
  // without a new CRC.
  header.crc = Crc32(0, mgr->header, 12);
  HeaderSet(mgr, header);
  // Written at once and with its result checked, as this is the only write of the part before the
  // tail.
  if (!mgr->callbacks.writeNow(mgr->owner, 0, mgr->header, ARCHIVE_HEADER_SIZE)) {
    LogMsg(2, u"Archive header write failed");
    return false;
  }
  ClearDirectory(mgr);
  mgr->m_dirty = true;
  Commit(mgr);
  return true;
}

CArchiveMgr *MgrNew(uint64_t fileSize, bool writable, const ArchiveMgrCallbacks *callbacks,
                    ArchiveProgressProc progress, void *owner) {
  // Built in place in a zeroed block, so MgrDelete has to call the destructor itself before
  // freeing it. The callbacks are copied, and the caller's struct may go away afterwards.
  void *block = MEM_ALLOC(sizeof(CArchiveMgr), MEM_FLAG_ZERO);
  CArchiveMgr *mgr = new (block) CArchiveMgr();
  mgr->owner = owner;
  mgr->callbacks = *callbacks;
  mgr->progress = progress;
  mgr->fileSize = fileSize;
  mgr->writable = writable;
  mgr->m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
  mgr->autoCommit = true;
  mgr->m_writeState = STATE_READY;
  BtreeInit(&mgr->freeBySize, CompareBySize, sizeof(ArchiveFreeRun));
  BtreeInit(&mgr->freeByOffset, CompareByOffset, sizeof(ArchiveFreeRun));
  return mgr;
}

void MgrDelete(CArchiveMgr *mgr) {
  BtreeDestroy(&mgr->freeBySize);
  BtreeDestroy(&mgr->freeByOffset);
  for (uint32_t i = 0; i < mgr->nodeBlocks.Count(); ++i)
    MemFree(mgr->nodeBlocks[i]);
  MemFree(mgr->buckets);
  mgr->~CArchiveMgr();
  MemFree(mgr);
}

}  // namespace

uint64_t ArchiveMgrHeaderMftOffset(const CArchiveMgr *mgr) {
  return HeaderGet(mgr).mftOffset;
}

CArchiveMgr *ArchiveMgrOpen(uint64_t fileSize, bool writable, const ArchiveMgrCallbacks *callbacks,
                            ArchiveProgressProc progress, void *owner, EArchiveOpen *result) {
  ASSERT(callbacks && callbacks->read && callbacks->readActive);
  // A read-only manager never reaches the writing callbacks, so they may be absent there.
  if (writable)
    ASSERT(callbacks->flush && callbacks->marker && callbacks->write && callbacks->writeNow);
  CArchiveMgr *mgr = MgrNew(fileSize, writable, callbacks, progress, owner);
  LoadResult loaded = Load(mgr);
  if (loaded == LOAD_OK) {
    *result = ARCHIVE_OPEN_LOADED;
    return mgr;
  }
  MgrDelete(mgr);
  if (loaded == LOAD_IO_FAILED) {
    *result = ARCHIVE_OPEN_IO_FAILED;
    return nullptr;
  }
  // Never overwrite bytes that are not an archive: only an empty file
  // becomes a new one.
  if (!writable || fileSize) {
    *result = ARCHIVE_OPEN_NOT_ARCHIVE;
    return nullptr;
  }
  // Starts over with a new manager, as the one that failed to load has been deleted.
  mgr = MgrNew(0, writable, callbacks, progress, owner);
  if (!Create(mgr)) {
    MgrDelete(mgr);
    *result = ARCHIVE_OPEN_IO_FAILED;
    return nullptr;
  }
  *result = ARCHIVE_OPEN_CREATED;
  return mgr;
}

uint64_t ArchiveMgrClose(CArchiveMgr *mgr) {
  // Completions of a commit would reach a manager that is gone.
  ASSERT(mgr->m_writeState == STATE_READY);
  // Read before the manager goes. It is the end of the space still held, including runs that wait
  // to be freed.
  uint64_t end = mgr->archiveEnd;
  MgrDelete(mgr);
  return end;
}

uint32_t ArchiveMgrFindStream(CArchiveMgr *mgr, uint32_t fileId, uint32_t stream) {
  ArchiveDirNode *node = Lookup(mgr, fileId);
  return node ? FindInChain(mgr, node->mftIndex, stream) : 0;
}

// The index returned is the uniqueId that ArchiveMgrReadStream and ArchiveMgrStreamCrc take. It
// holds only while the stream exists, since NewEntry hands out the indexes of deleted entries
// again. A missing stream gives 0 for all three values.
uint32_t ArchiveMgrOpenStream(CArchiveMgr *mgr, uint32_t fileId, uint32_t stream, uint32_t *size,
                              uint32_t *extraBytes) {
  uint32_t index = ArchiveMgrFindStream(mgr, fileId, stream);
  const ArchiveEntry *e = index ? &mgr->m_entryArray[index] : nullptr;
  *size = e ? e->size : 0;
  *extraBytes = e ? e->extraBytes : 0;
  return index;
}

uint32_t ArchiveMgrStreamCrc(CArchiveMgr *mgr, uint32_t uniqueId) {
  ASSERT(uniqueId >= ArchiveEntry::INDEX_FIRST_FILE);
  const ArchiveEntry &e = mgr->m_entryArray[uniqueId];
  ASSERT(IsUsed(e));
  return e.crc;
}

uint32_t ArchiveMgrReadStream(CArchiveMgr *mgr, uint32_t uniqueId, void *buffer) {
  ASSERT(uniqueId >= ArchiveEntry::INDEX_FIRST_FILE);
  const ArchiveEntry &e = mgr->m_entryArray[uniqueId];
  ASSERT(IsUsed(e));
  // The data is not compared with the CRC here; the stored value is returned for the caller to do
  // so. For an empty stream no read is started, so no completion should be waited for.
  if (e.size)
    mgr->callbacks.readActive(mgr->owner, e.offset, buffer, e.size);
  return e.crc;
}

// Replaces the whole stream or adds it, creating the file if the id is unknown. With size 0 the
// data pointer is not used and the stream exists without a run.
uint32_t ArchiveMgrWriteStream(CArchiveMgr *mgr, uint32_t fileId, uint32_t stream, const void *data,
                               uint32_t size, uint32_t extraBytes) {
  ASSERT(mgr->writable);
  ASSERT(fileId);
  ASSERT(stream <= 0xFF);
  ASSERT(extraBytes <= size);
  ASSERT(extraBytes <= 0xFFFF);
  // The modifying flag has to be handed to the file before any stream bytes are.
  if (!mgr->m_dirty)
    BeginChange(mgr);
  uint32_t index;
  if (ArchiveDirNode *node = Lookup(mgr, fileId)) {
    uint32_t first = node->mftIndex;
    index = FindInChain(mgr, first, stream);
    if (!index) {
      index = NewEntry(mgr);
      ArchiveEntry &e = mgr->m_entryArray[index];
      e.flags = ArchiveEntry::FLAG_ENTRY_USED;
      e.stream = (uint8_t)stream;
      // A new stream goes in second place, behind the first entry. The ids name that entry, so it
      // has to stay at the head of the chain.
      e.nextStream = mgr->m_entryArray[first].nextStream;
      mgr->m_entryArray[first].nextStream = index;
    }
  } else {
    index = NewEntry(mgr);
    ArchiveEntry &e = mgr->m_entryArray[index];
    e.flags = ArchiveEntry::FLAG_ENTRY_USED | ArchiveEntry::FLAG_FIRST_STREAM;
    e.stream = (uint8_t)stream;
    // Comes after NewEntry, which has made sure that the index has a slot in m_mftArray for the id
    // to link to.
    AddId(mgr, fileId, index);
  }
  Place(mgr, index, size, extraBytes, size ? Crc32(0, data, size) : 0);
  if (size)
    mgr->callbacks.write(mgr->owner, mgr->m_entryArray[index].offset, data, size);
  CommitIfReady(mgr);
  return index;
}

bool ArchiveMgrLink(CArchiveMgr *mgr, uint32_t linkFileId, uint32_t existingFileId) {
  ASSERT(mgr->writable);
  ASSERT(linkFileId);
  ArchiveDirNode *existing = Lookup(mgr, existingFileId);
  if (!existing)
    return false;
  if (linkFileId == existingFileId)
    return true;
  uint32_t mftIndex = existing->mftIndex;
  if (ArchiveDirNode *link = Lookup(mgr, linkFileId)) {
    // If the id named another file, it leaves that file, which is deleted when this was its last
    // id. If it already names the same file, existingFileId keeps the count above 0 and the
    // entries survive until the id is added again.
    uint32_t old = link->mftIndex;
    if (!RemoveId(mgr, link))
      DeleteFileEntries(mgr, old);
  }
  AddId(mgr, linkFileId, mftIndex);
  if (!mgr->m_dirty)
    BeginChange(mgr);
  CommitIfReady(mgr);
  return true;
}

bool ArchiveMgrDelete(CArchiveMgr *mgr, uint32_t fileId) {
  ASSERT(mgr->writable);
  ArchiveDirNode *node = Lookup(mgr, fileId);
  if (!node)
    return false;
  uint32_t first = node->mftIndex;
  // Only the id goes while others still name the file; the streams are deleted with the last one.
  if (!RemoveId(mgr, node))
    DeleteFileEntries(mgr, first);
  if (!mgr->m_dirty)
    BeginChange(mgr);
  CommitIfReady(mgr);
  return true;
}

bool ArchiveMgrGetIdRange(CArchiveMgr *mgr, uint32_t fileId, uint32_t *lowestFileId,
                          uint32_t *highestFileId) {
  ArchiveDirNode *node = Lookup(mgr, fileId);
  if (!node)
    return false;
  uint32_t lowest = fileId, highest = fileId;
  for (ArchiveDirNode *id = mgr->m_mftArray[node->mftIndex].firstId; id; id = id->idNext) {
    lowest = std::min(lowest, id->fileId);
    highest = std::max(highest, id->fileId);
  }
  *lowestFileId = lowest;
  *highestFileId = highest;
  return true;
}

// While off, changes gather in memory and in unused space, and the header keeps its modifying
// flag. Turning it on commits them at once, or after the running commit.
void ArchiveMgrSetAutoCommit(CArchiveMgr *mgr, bool on) {
  mgr->autoCommit = on;
  CommitIfReady(mgr);
}

void ArchiveMgrEnumerate(CArchiveMgr *mgr, TArray<ArchiveStreamInfo> *streams) {
  // Results are appended, in bucket order rather than by id or offset.
  streams->Reserve(65536);
  for (uint32_t b = 0; b < mgr->bucketCount; ++b) {
    for (ArchiveDirNode *node = mgr->buckets[b]; node; node = node->bucketNext) {
      uint32_t lowest, highest;
      ArchiveMgrGetIdRange(mgr, node->fileId, &lowest, &highest);
      // A file is reported only at its highest id, so that one with several ids appears once: with
      // ids 5 and 9, node 5 is passed over and node 9 adds the streams.
      if (node->fileId != highest)
        continue;
      for (uint32_t index = node->mftIndex; index; index = mgr->m_entryArray[index].nextStream) {
        const ArchiveEntry &e = mgr->m_entryArray[index];
        ArchiveStreamInfo info{};
        info.offset = e.offset;
        info.size = e.size + e.extraBytes;
        info.stream = e.stream;
        info.lowestId = lowest;
        info.highestId = highest;
        streams->Add(info);
      }
    }
  }
}

void ArchiveMgrMarkCorrupt(CArchiveMgr *mgr) {
  // A read-only archive has nobody to write the mark.
  if (!mgr->writable)
    return;
  // Makes the next open check every stream. During a commit the flag stays in memory and goes out
  // with the next tail write, since writing now could name an MFT that is not flushed yet.
  HeaderSetFlags(mgr, ARCHIVE_FLAG_VERIFY_ALL, 0);
  if (mgr->m_writeState == STATE_READY)
    HeaderWriteTail(mgr);
}

// Moves a commit forward by one step for each awaited notification; other codes, and any that come
// in STATE_READY, change nothing.
void ArchiveMgrNotify(CArchiveMgr *mgr, uint32_t code) {
  switch (mgr->m_writeState) {
    case STATE_MFT_WRITTEN:
      if (code != NOTIFY_FILE_FLUSH)
        return;
      // The flush covers the new directory and MFT, so the header may now name them. In the other
      // order, a crash could leave a header that points at unwritten data.
      HeaderWriteTail(mgr);
      mgr->m_writeState = STATE_HEADER_WRITTEN;
      mgr->callbacks.flush(mgr->owner);
      mgr->callbacks.marker(mgr->owner);
      return;
    case STATE_HEADER_WRITTEN:
      if (code != NOTIFY_FILE_MARKER)
        return;
      // No durable state names these runs any more. They are released before the next commit
      // below, which can then use them.
      ReleaseCommittedFrees(mgr);
      mgr->m_writeState = STATE_READY;
      // The modifying flag is cleared only if nothing has changed since the commit began;
      // otherwise it stays set in the file for the changes still to be committed.
      if (!mgr->m_dirty) {
        HeaderSetFlags(mgr, 0, ARCHIVE_FLAG_MODIFYING);
        HeaderWriteTail(mgr);
      } else {
        CommitIfReady(mgr);
      }
      return;
    default:
      return;
  }
}
