/*
 * Keeps a table from base id to file id and needed base ids, and puts lists of base ids in an
 * order that respects it. FcDepLoad parses a byte image into hash records whose needed ids lie as
 * runs in one shared array, then checks the finished table. FcDepOrder walks those records depth
 * first with its own stack and rewrites the caller's list. Records and array are shared between
 * threads under the dependency lock; the helpers do not take it, so whoever calls them on the
 * table must hold it.
 */
#include "net/filecli/fcdep.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "net/filecli/fclock.h"

namespace {

constexpr uint32_t DEP_TABLE_SLOTS = 2048;
constexpr uint32_t SORT_TABLE_SLOTS = 65536;
constexpr uint32_t SORT_STACK_CHUNK = 64;

// One entry of the table; the key is its base id.
struct LookupFileDepend : THashKeyVal {
  THashLink link;
  uint32_t fileId = 0;
  uint32_t depCount = 0;
  // An index stays valid when the array's storage moves as it grows.
  uint32_t firstDep = 0;  // index in s_depIds
  uint8_t mark = 0;       // scratch of the cycle check
};

struct DepTable : THashTable<LookupFileDepend, THashKeyVal> {
  DepTable() { m_maxSlots = SORT_TABLE_SLOTS; }
};

// Dependency lock.
DepTable s_fileDeps;
TArray<uint32_t> s_depIds;

// Measures the offset on a real object: the record types have data members both in their base and
// of their own, a layout for which offsetof is not guaranteed.
template <class T>
uint32_t LinkOffset() {
  static const T probe;
  return (uint32_t)((const char *)&probe.link - (const char *)&probe);
}

void InitTable() {
  if (!s_fileDeps.SlotCount())
    s_fileDeps.SetLinkOffset(LinkOffset<LookupFileDepend>(), DEP_TABLE_SLOTS);
}

// Before the first load the table has no slots, and every id then counts as unknown.
LookupFileDepend *Find(uint32_t baseId) {
  return s_fileDeps.SlotCount() ? s_fileDeps.Find(THashKeyVal(baseId)) : nullptr;
}

// Walks the entries of a table file, calling entry(fileId, baseId, deps,
// depCount) for each, where deps points at depCount little-endian words.
// entry may stop the walk by returning an error.
template <class Entry>
uint32_t ParseTable(uint32_t bytes, const void *data, Entry entry) {
  const uint8_t *p = (const uint8_t *)data;
  if (bytes < 4 || !p)
    return FCDEP_ERROR_SHORT;
  if (ByteGetLe32(p))
    return FCDEP_ERROR_HEADER;
  uint32_t pos = 4;
  while (pos < bytes) {
    // pos never passes bytes, so the subtraction cannot wrap, whereas pos + 8 could near the top
    // of the range.
    if (bytes - pos < 8)
      return FCDEP_ERROR_SHORT;
    uint32_t fileId = ByteGetLe32(p + pos);
    uint32_t baseId = ByteGetLe32(p + pos + 4);
    if (!fileId)
      return FCDEP_ERROR_FILE_ID;
    if (!baseId)
      return FCDEP_ERROR_BASE_ID;
    // For the words 0, 20, 2, 1, 0, the entry begins at pos 4 and first is 12. end stops at the
    // closing 0 at 16, which gives one dependency, and pos becomes 20, the end of the data.
    uint32_t first = pos + 8, end = first;
    for (;;) {
      if (bytes - end < 4)
        return FCDEP_ERROR_UNTERMINATED;
      if (!ByteGetLe32(p + end))
        break;
      end += 4;
    }
    uint32_t error = entry(fileId, baseId, p + first, (end - first) / 4);
    if (error)
      return error;
    pos = end + 4;
  }
  return FCDEP_OK;
}

// A table the data claims is acyclic and closed is checked once at load,
// so that a bad one is reported there and not by a pass that needs it.
uint32_t CheckTable() {
  // Clears the marks of earlier loads too, since a load adds to what is there. It also proves that
  // every needed id has a record, which is why the walk below uses Find's result without a null
  // check.
  for (LookupFileDepend *rec = s_fileDeps.Head(); rec; rec = s_fileDeps.Next(rec)) {
    rec->mark = 0;
    for (uint32_t i = 0; i < rec->depCount; ++i) {
      if (!Find(s_depIds[rec->firstDep + i]))
        return FCDEP_ERROR_MISSING;
    }
  }
  // Depth-first walk without recursion: mark 1 on the path, 2 finished.
  struct Frame {
    LookupFileDepend *rec;
    uint32_t next;
  };
  // The path lives in an array, so a long dependency chain costs no call stack.
  TArray<Frame> path(SORT_STACK_CHUNK);
  for (LookupFileDepend *root = s_fileDeps.Head(); root; root = s_fileDeps.Next(root)) {
    if (root->mark)
      continue;
    root->mark = 1;
    path.Add({root, 0});
    while (path.Count()) {
      Frame *top = path.Top();
      if (top->next == top->rec->depCount) {
        top->rec->mark = 2;
        path.Pop();
        continue;
      }
      // next moves on before path.Add below, which may move the frames and leave top dangling.
      LookupFileDepend *dep = Find(s_depIds[top->rec->firstDep + top->next++]);
      // With 1 needing 2, 2 needing 3 and 3 needing 1, record 1 is still marked 1 when 3 looks it
      // up. A mark of 2 is only a dependency shared by several records.
      if (dep->mark == 1)
        return FCDEP_ERROR_CYCLE;
      if (!dep->mark) {
        dep->mark = 1;
        path.Add({dep, 0});
      }
    }
  }
  return FCDEP_OK;
}

}  // namespace

uint32_t FcDepLoad(uint32_t bytes, const void *data) {
  CFcLockScope hold(FC_LOCK_DEPENDENCY);
  InitTable();
  uint32_t error = ParseTable(bytes, data,
      [](uint32_t fileId, uint32_t baseId, const uint8_t *deps, uint32_t count) -> uint32_t {
        // Tested before anything is allocated, and against entries of earlier loads as well.
        if (Find(baseId))
          return FCDEP_ERROR_REPEATED;
        LookupFileDepend *rec = new LookupFileDepend;
        rec->m_value = baseId;
        rec->fileId = fileId;
        rec->depCount = count;
        // Taken before Grow adds this entry's run to the array.
        rec->firstDep = s_depIds.Count();
        uint32_t *out = s_depIds.Grow(count);
        for (uint32_t i = 0; i < count; ++i)
          out[i] = ByteGetLe32(deps + 4 * i);
        // The key has to be set by now, as the hash is taken from the record.
        s_fileDeps.HashAdd(rec, rec->GetHash());
        return FCDEP_OK;
      });
  return error ? error : CheckTable();
}

void FcDepClear() {
  CFcLockScope hold(FC_LOCK_DEPENDENCY);
  while (LookupFileDepend *rec = s_fileDeps.Head()) {
    s_fileDeps.Unlink(rec);
    delete rec;
  }
  s_depIds.Clear();
}

// 0 can stand for "no entry" because the parser refuses a file id of 0.
uint32_t FcDepGetFileId(uint32_t baseId) {
  CFcLockScope hold(FC_LOCK_DEPENDENCY);
  LookupFileDepend *rec = Find(baseId);
  return rec ? rec->fileId : 0;
}

void FcDepAll(TArray<FcDepPair> *list) {
  ASSERT(list);
  CFcLockScope hold(FC_LOCK_DEPENDENCY);
  for (LookupFileDepend *rec = s_fileDeps.Head(); rec; rec = s_fileDeps.Next(rec))
    list->Add({rec->fileId, rec->m_value});
}

uint32_t FcDepReadPairs(uint32_t bytes, const void *data, TArray<FcDepPair> *list) {
  ASSERT(list);
  return ParseTable(bytes, data,
      [list](uint32_t fileId, uint32_t baseId, const uint8_t *, uint32_t) -> uint32_t {
        list->Add({fileId, baseId});
        return FCDEP_OK;
      });
}

// ---------------------------------------------------------------------------
// Ordering

namespace {

enum : uint8_t {
  SORT_OPEN = 1,     // its dependencies are being emitted
  SORT_EMITTED = 2,
};

// A base id met during the current ordering. One that has no node in the seen table has not been
// reached yet.
struct SortFileDepend : THashKeyVal {
  THashLink link;
  uint32_t fileId = 0;
  uint8_t state = 0;
};

struct SortTable : THashTable<SortFileDepend, THashKeyVal> {
  SortTable() { m_maxSlots = SORT_TABLE_SLOTS; }
};

}  // namespace

// A node belongs either to seen or to pool, and Reset moves all of them back to pool for the next
// call.
struct FcDepScratch {
  // Record pointers; bit 0 marks one to emit without expanding.
  TArray<uintptr_t> stack{SORT_STACK_CHUNK};
  SortTable seen;
  TArray<SortFileDepend *> pool{SORT_STACK_CHUNK};
  TArray<FcDepPair> emitted{SORT_STACK_CHUNK};

  FcDepScratch() { seen.SetLinkOffset(LinkOffset<SortFileDepend>(), SORT_TABLE_SLOTS); }
  ~FcDepScratch() {
    // Gathers the nodes still in seen, so that the loop below frees every one.
    Reset();
    for (uint32_t i = 0; i < pool.Count(); ++i)
      delete pool[i];
  }

  // A pooled node still carries values from an earlier use, so each field is written again.
  SortFileDepend *Add(const LookupFileDepend *rec, uint8_t state) {
    SortFileDepend *node = pool.Count() ? pool.Pop() : new SortFileDepend;
    node->m_value = rec->m_value;
    node->fileId = rec->fileId;
    node->state = state;
    seen.HashAdd(node, node->GetHash());
    return node;
  }
  void Emit(const LookupFileDepend *rec, SortFileDepend *node) {
    // This drops repeats, including those of a noExpand list, whose entries all come straight
    // here.
    if (node && node->state == SORT_EMITTED)
      return;
    if (node)
      node->state = SORT_EMITTED;
    else
      Add(rec, SORT_EMITTED);
    emitted.Add({rec->fileId, rec->m_value});
  }
  void Reset() {
    while (SortFileDepend *node = seen.Head()) {
      seen.Unlink(node);
      pool.Add(node);
    }
    stack.SetCount(0);
    emitted.SetCount(0);
  }
};

void FcDepFreeScratch(FcDepScratch **scratch) {
  ASSERT(scratch);
  delete *scratch;
  *scratch = nullptr;
}

bool FcDepOrder(TArray<FcDepPair> *list, FcDepScratch **scratch, bool noExpand) {
  ASSERT(list);
  ASSERT(scratch);
  if (!*scratch)
    *scratch = new FcDepScratch;
  FcDepScratch *s = *scratch;
  bool sound = true;

  CFcLockScope hold(FC_LOCK_DEPENDENCY);
  // Pushed from the back so that the first pair of the list is popped first.
  for (uint32_t i = list->Count(); i--;) {
    if (LookupFileDepend *rec = Find((*list)[i].baseId))
      s->stack.Add((uintptr_t)rec | (noExpand ? 1 : 0));
  }
  while (s->stack.Count()) {
    uintptr_t entry = s->stack.Pop();
    LookupFileDepend *rec = (LookupFileDepend *)(entry & ~(uintptr_t)1);
    SortFileDepend *node = s->seen.Find(THashKeyVal(rec->m_value));
    if (entry & 1) {
      s->Emit(rec, node);
      continue;
    }
    if (node) {
      // Met again while its own dependencies are still open: it needs
      // itself. Expanding it again would never end.
      if (node->state == SORT_OPEN)
        sound = false;
      continue;
    }
    if (!rec->depCount) {
      s->Emit(rec, nullptr);
      continue;
    }
    s->Add(rec, SORT_OPEN);
    // Lies beneath its dependencies on the stack, so it is popped, and the record emitted, only
    // after they are done.
    s->stack.Add((uintptr_t)rec | 1);
    // Pushed in order and so popped in reverse: if 1 needs 2 and 3, and 2 needs 4, the result is
    // 3, 4, 2, 1.
    for (uint32_t i = 0; i < rec->depCount; ++i) {
      LookupFileDepend *dep = Find(s_depIds[rec->firstDep + i]);
      if (dep)
        s->stack.Add((uintptr_t)dep);
      else
        sound = false;
    }
  }
  list->SetCount(0);
  list->Append(s->emitted.Ptr(), s->emitted.Count());
  s->Reset();
  return sound;
}
