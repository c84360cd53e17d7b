/*
 * Turns the bytes of the composite data file into three module-wide arrays and answers lookups
 * from them. Loading locks the archive file and hands its bytes to the parser, which fills a
 * separate set of tables and moves it into place only once the whole input is accepted. Queries
 * therefore see either one complete file or empty tables. The lists and records they return point
 * into these arrays, so they must not be kept across a later load, parse or free.
 */
#include "yv/composite/data/cpsdata.h"

#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "yv/const/programmer/programmer.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// One appearance group: the length of each list and where it starts in the
// pool. Starts are 32-bit: the pool easily holds more than 65,535 ids.
struct TypeGroup {
  uint16_t count[COMPOSITE_PROFESSIONS][COMPOSITE_TYPES];
  uint32_t start[COMPOSITE_PROFESSIONS][COMPOSITE_TYPES];
};

// A group's starts are positions in the pool, not pointers, so they stay right while the pool
// grows during parsing and when the arrays are moved.
struct Tables {
  TArray<TypeGroup> type;
  TArray<uint16_t> pool;
  TArray<CompositeItem> items;
};

Tables s_tables;

// One entry per file slot, of which bit 0 means texture. The zeros at 0, 5 and 10 are the geometry
// slots.
const uint8_t s_fileFlags[COMPOSITE_FILES] = {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0};

// Reads a group count byte, then for each group, profession and type a 16-bit count with its ids,
// then records up to the end. The position never passes the size, so the subtraction in each check
// cannot wrap. On failure the tables may be partly filled, and the caller drops them.
bool Parse(Tables *t, const uint8_t *p, uint32_t bytes) {
  if (!p || !bytes)
    return false;
  uint32_t groups = p[0];
  uint32_t at = 1;
  t->type.SetCount(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    TypeGroup &group = t->type[g];
    for (uint32_t prof = 0; prof < COMPOSITE_PROFESSIONS; ++prof) {
      for (uint32_t type = 0; type < COMPOSITE_TYPES; ++type) {
        if (bytes - at < 2)
          return false;
        uint32_t n = ByteGetLe16(p + at);
        at += 2;
        // Compares whole ids left: with 3 bytes remaining, 3 / 2 gives 1, so a list of 2 is
        // refused.
        if ((bytes - at) / 2 < n)
          return false;
        group.count[prof][type] = (uint16_t)n;
        group.start[prof][type] = t->pool.Count();
        uint16_t *ids = t->pool.Grow(n);
        for (uint32_t i = 0; i < n; ++i)
          ids[i] = ByteGetLe16(p + at + 2 * i);
        at += 2 * n;
      }
    }
  }
  while (bytes - at >= 4) {
    // Zeroed first, because slots whose bit is clear have no bytes in the file and must read as 0.
    CompositeItem item = {};
    item.data = ByteGetLe32(p + at);
    at += 4;
    for (uint32_t file = 0; file < COMPOSITE_FILES; ++file) {
      // Only the low 11 bits bring file ids. A word ending in 0x223 has bits 0, 1, 5 and 9 set, so
      // four ids follow and the record takes 20 bytes.
      if (!(item.data & (1u << file)))
        continue;
      if (bytes - at < 4)
        return false;
      item.file[file] = ByteGetLe32(p + at);
      at += 4;
    }
    t->items.Add(item);
  }
  return true;  // fewer than 4 trailing bytes end the file
}

}  // namespace

void CompositeFreeData() {
  s_tables.type.SetAlloc(0, 0);
  s_tables.pool.SetAlloc(0, 0);
  s_tables.items.SetAlloc(0, 0);
}

bool CompositeParseData(const void *data, uint32_t bytes) {
  CompositeFreeData();
  // Built aside, so that a failure leaves no half-read tables behind.
  Tables parsed;
  if (!Parse(&parsed, (const uint8_t *)data, bytes))
    return false;
  s_tables.type = std::move(parsed.type);
  s_tables.pool = std::move(parsed.pool);
  s_tables.items = std::move(parsed.items);
  return true;
}

bool CompositeLoadData() {
  CompositeFreeData();
  // The file may still be downloading: the composites use their default
  // models until it is there.
  HFile file = FileOpenId(COMPOSITE_DATA_FILE_ID, FILE_OPEN_READ, nullptr);
  if (!file) {
    LogMsg(2, u"Failed to open composite data file");
    return false;
  }
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  bool ok = false;
  // A failed lock leaves ok false and is then handled like a failed parse, including the delete.
  if (data) {
    ok = CompositeParseData(data, bytes);
    FileUnlock(file, data);
  }
  // Closed before the delete below, so this function no longer holds the file open.
  HandleClose(file);
  if (!ok) {
    // Fetched again on the next download; the archive commits the delete.
    FileArchiveDelete(nullptr, COMPOSITE_DATA_FILE_ID);
    LogMsg(2, u"Failed to parse composite data file (corrupt)");
  }
  return ok;
}

const uint16_t *CompositeGetDataFile(uint32_t type, uint32_t group, uint32_t profession,
                                     uint32_t *count) {
  ASSERT(profession < arrsize(TypeGroup::count));
  ASSERT(type < arrsize(TypeGroup::count[0]));
  ASSERT(count);
  *count = 0;
  uint32_t groups = s_tables.type.Count();
  if (group >= groups)
    return nullptr;
  // Only a group that exists gets the fallback; one past the end has already returned null. For a
  // profession of chapter 3, an empty list in group 1 leads to group 2, or to group 0 if there are
  // fewer than three groups. Group 0 must exist here, because the asked group did.
  if (!s_tables.type[group].count[profession][type]) {
    uint32_t chapter = ConstCharGetProfessionChapter(profession);
    group = chapter ? chapter - 1 : 0;
    if (group >= groups)
      group = 0;
  }
  const TypeGroup &g = s_tables.type[group];
  *count = g.count[profession][type];
  // An empty list gives null, so that the pointer and the count always agree.
  return *count ? s_tables.pool.Ptr() + g.start[profession][type] : nullptr;
}

const CompositeItem &CompositeGetItem(uint32_t id) {
  ASSERT(id != 0);
  ASSERT(id < s_tables.items.Count());
  return s_tables.items[id];
}

const CompositeItem *CompositeGetItems(uint32_t *count) {
  ASSERT(count);
  *count = s_tables.items.Count();
  return s_tables.items.Ptr();
}

bool CompositeFileIsTexture(uint32_t file) {
  ASSERT(file < arrsize(s_fileFlags));
  return s_fileFlags[file] & 1;
}

void CompositeFileToPath(uint32_t fileId, char16_t *path, uint32_t pathLength) {
  ASSERT(fileId);
  ASSERT(!(fileId & FILE_ID_RESERVED_BIT));
  ASSERT(pathLength >= FILE_ID_MAX_PATH);
  FileIdToPath(fileId, path);
}

bool CompositeFileIsReserved(uint32_t fileId) {
  ASSERT(fileId);
  ASSERT(!(fileId & FILE_ID_RESERVED_BIT));
  return false;
}
