// The effects-file reader. The file arrives from the archive (or a loose
// file for models opened by path), so it is outside input: every offset is
// followed once at load with its target's full extent checked, every index
// is checked against its list, and the file fails as a whole otherwise. The
// lookups then read the bytes in place without further checks; nothing is
// written back into them, so what was checked stays so.
#include "engine/model/qmet/qmet.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "base/os/exe/exe.h"
#include "base/os/osmain.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex2d.h"

namespace {

// Byte positions of the little-endian fields: H_ in the file header, S_ in a stage record and E_
// in an entry of the model list. Fields that lead to arrays or names hold a signed offset counted
// from the field itself.
enum : uint32_t {
  H_TYPE = 4,
  H_CHECK = 8,
  H_FLAGS = 12,
  H_EFFECT_COUNT = 16,
  H_KEYS = 20,
  H_STAGES = 28,
  H_MODEL_KEY_COUNT = 32,
  H_MODEL_KEYS = 36,
  H_ENTRIES = 40,
  H_CONST_NAMES = 48,
  H_TEX_COUNT = 52,
  H_TEXTURES = 56,
  H_COLOR_COUNT = 60,
  H_COLORS = 64,
  H_CONST_VALUES = 72,
  // The last header field starts at 72 and takes 4 bytes, so 76 bytes must be present before any
  // field is read.
  HEADER_BYTES = 76,

  FLAG_IDS = 0x1,

  STAGE_RECORD_BYTES = 28,
  S_FLAGS = 0,
  S_COUNT = 4,
  S_OPS = 8,
  S_KINDS = 12,
  S_INDEXES = 16,
  S_STAGE_FLAGS = 20,
  // The last of five offset fields in a row, from 8 to 24. CheckStageRecord steps through them by
  // 4, so their order and spacing must stay.
  S_TEX_ARRAYS = 24,

  E_FILE = 0,
  E_TEX_COUNT = 4,
  E_TEX_SOURCES = 8,
  E_TEX_INDEXES = 12,
  E_CONST_COUNT = 16,
  E_CONST_NAMES = 20,
  E_CONST_KINDS = 24,
  E_CONST_INDEXES = 28,

  CONST_VALUE_BYTES = 16,
};

// Entry 0 is filled from a file id and entry 1 from a path. An entry whose header is null counts
// as not loaded.
ModelEffectTable s_tables[2];
// Worked out on first use and then kept; an empty string means it has to be worked out again.
char16_t s_artRoot[MAX_PATH];

// Does no bounds check: the caller must have shown that 4 bytes exist at this position.
uint32_t U32(const uint8_t *p, uint64_t at) { return ByteGetLe32(p + at); }

// The target of the offset field at p.
const uint8_t *Follow(const uint8_t *p) { return p + (int32_t)ByteGetLe32(p); }

// Bounds of one file inside the table's data. Positions are 64-bit so that
// no sum of counts and offsets can wrap.
struct Bounds {
  // The start of this file's bytes, which need not be the start of the table's buffer.
  const uint8_t *base;
  uint64_t size;

  // Compares by subtraction so that a huge length cannot wrap. The first test has to come first,
  // as size - at would wrap for a position past the end. With size 76, position 70 and 8 bytes, 8
  // <= 6 fails.
  bool Has(uint64_t at, uint64_t bytes) const { return at <= size && bytes <= size - at; }
  // The target of the offset field at `at`, which must hold `bytes`.
  bool Target(uint64_t at, uint64_t bytes, uint64_t *out) const {
    // The offset field itself must lie in the file before it is read.
    if (!Has(at, 4))
      return false;
    // An offset is relative to its own field and may point backwards: 56 stored at position 20
    // leads to 76. A result before the start of the file is refused.
    int64_t target = (int64_t)at + (int32_t)U32(base, at);
    if (target < 0 || !Has((uint64_t)target, bytes))
      return false;
    *out = (uint64_t)target;
    return true;
  }
  bool Array(uint64_t at, uint32_t count, uint32_t elementBytes, uint64_t *out) const {
    // The count is widened before multiplying; in 32 bits, 0x40000000 elements of 4 bytes would
    // come out as 0 and pass.
    return Target(at, (uint64_t)count * elementBytes, out);
  }
  // A NUL-terminated UTF-16 name, aligned so that it can be read in place.
  bool WideName(uint64_t at, bool relativeOnly) const {
    uint64_t name;
    // The real address is tested, not the position in the file, because the name is later read
    // through a char16_t pointer.
    if (!Target(at, 2, &name) || ((uintptr_t)(base + name) & 1))
      return false;
    uint64_t end = name;
    // Asks for two whole bytes at each step, so an odd byte at the end of the file is not read as
    // half a character.
    while (end + 2 <= size && ByteGetLe16(base + end))
      end += 2;
    // The scan ran out of file before it met a terminator.
    if (end + 2 > size)
      return false;
    return !relativeOnly || SafeRelative((const char16_t *)(base + name));
  }
  bool NarrowName(uint64_t at) const {
    uint64_t name;
    if (!Target(at, 1, &name))
      return false;
    // Bounded by the file size, so a later strlen on an accepted name finds its end inside the
    // file.
    for (uint64_t i = name; i < size; ++i)
      if (!base[i])
        return true;
    return false;
  }
  // Names joined to the art root must stay inside it.
  static bool SafeRelative(const char16_t *name) {
    // The second test refuses a drive prefix such as "c:", which could lead away from the art root
    // even without a leading slash.
    if (!PathIsRelative(name) || (name[0] && name[1] == u':'))
      return false;
    const char16_t *part = name;
    for (const char16_t *p = name;; ++p) {
      if (!*p || IsSlash(*p)) {
        // Tests each finished path part: "a/../b" is refused when the second slash is reached,
        // while "a..b" passes because its part is longer than two characters.
        if (p - part == 2 && part[0] == u'.' && part[1] == u'.')
          return false;
        if (!*p)
          return true;
        part = p + 1;
      }
    }
  }
};

// The caller has already checked that the whole record lies in the file. This checks the five
// arrays it leads to, then the values in them.
bool CheckStageRecord(const Bounds &b, uint64_t rec, uint32_t texCount, uint32_t colorCount) {
  uint32_t count = U32(b.base, rec + S_COUNT);
  uint64_t kinds, indexes, arrays[5];
  // Field a gives arrays[a], so 1 is the kinds, 2 the texture indexes and 4 the signed
  // texture-array words used below.
  for (uint32_t a = 0; a < 5; ++a)
    if (!b.Array(rec + S_OPS + 4 * a, count, 4, &arrays[a]))
      return false;
  kinds = arrays[1];
  indexes = arrays[2];
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t kind = U32(b.base, kinds + 4 * (uint64_t)i);
    uint32_t index = U32(b.base, indexes + 4 * (uint64_t)i);
    // An index is checked against the list its kind selects; kind "none" uses no index. Kinds
    // above it are refused, so ModelEffectsApplyStages does not reach its default case with a
    // loaded file.
    if ((kind == MODEL_EFFECT_TEX_COLOR && index >= colorCount) ||
        (kind == MODEL_EFFECT_TEX_FILE && index >= texCount) || kind > MODEL_EFFECT_TEX_NONE)
      return false;
    // Negative values down to -3 are accepted; -4 fails the file.
    if ((int32_t)U32(b.base, arrays[4] + 4 * (uint64_t)i) < -3)
      return false;
  }
  return true;
}

// Checks one cell of the effect-by-model grid. A zero first word means the cell is empty, and its
// other fields may then hold anything.
bool CheckEntry(const Bounds &b, uint64_t entry, bool ids, uint32_t texCount) {
  if (!ids) {
    if (!U32(b.base, entry + E_FILE))
      return true;  // no entry: the rest is not read
    // Unlike the model keys, the file name of an entry has to be a relative path that stays inside
    // the root.
    if (!b.WideName(entry + E_FILE, true))
      return false;
  } else if (!U32(b.base, entry + E_FILE)) {
    return true;
  }
  uint32_t n = U32(b.base, entry + E_TEX_COUNT);
  uint64_t sources, indexes;
  if (!b.Array(entry + E_TEX_SOURCES, n, 4, &sources) ||
      !b.Array(entry + E_TEX_INDEXES, n, 4, &indexes))
    return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t source = U32(b.base, sources + 4 * (uint64_t)i);
    // Only a source that picks from the file's own texture list has an index to check here; for a
    // material source the word is accepted as it is.
    if (source == MODEL_EFFECT_SOURCE_LIST) {
      if (U32(b.base, indexes + 4 * (uint64_t)i) >= texCount)
        return false;
    } else if (source != MODEL_EFFECT_SOURCE_MATERIAL) {
      return false;
    }
  }
  uint32_t c = U32(b.base, entry + E_CONST_COUNT);
  uint64_t names, kinds, values;
  if (!b.Array(entry + E_CONST_NAMES, c, 4, &names) ||
      !b.Array(entry + E_CONST_KINDS, c, 4, &kinds) ||
      !b.Array(entry + E_CONST_INDEXES, c, 4, &values))
    return false;
  for (uint32_t i = 0; i < c; ++i) {
    uint64_t nameArray, valueArray;
    uint64_t nameIndex = U32(b.base, names + 4 * (uint64_t)i);
    // The header gives no count for the names, so the array's start is resolved with a length of
    // 0, and NarrowName then checks the one offset field that this index selects.
    if (!b.Target(H_CONST_NAMES, 0, &nameArray) || !b.NarrowName(nameArray + 4 * nameIndex))
      return false;
    // Other kinds do not use the file's value array, so their index is not compared with it.
    // ModelEffectsConstValue asserts the same kind.
    if (U32(b.base, kinds + 4 * (uint64_t)i) == MODEL_EFFECT_CONST_FIXED) {
      uint64_t valueIndex = U32(b.base, values + 4 * (uint64_t)i);
      if (!b.Target(H_CONST_VALUES, 0, &valueArray) ||
          !b.Has(valueArray + CONST_VALUE_BYTES * valueIndex, CONST_VALUE_BYTES))
        return false;
    }
  }
  return true;
}

// Everything the lookups will read, checked once.
bool CheckFile(const Bounds &b) {
  // Must come first, since the header reads below have no checks of their own.
  if (b.size < HEADER_BYTES)
    return false;
  bool ids = U32(b.base, H_FLAGS) & FLAG_IDS;
  uint32_t effects = U32(b.base, H_EFFECT_COUNT);
  uint32_t modelKeys = U32(b.base, H_MODEL_KEY_COUNT);
  uint32_t texCount = U32(b.base, H_TEX_COUNT);
  uint32_t colorCount = U32(b.base, H_COLOR_COUNT);
  uint64_t keys, stages, keyList, entries, textures, colors;
  if (!b.Array(H_KEYS, effects, 4, &keys) || !b.Array(H_STAGES, effects, 4, &stages) ||
      !b.Array(H_MODEL_KEYS, modelKeys, 4, &keyList) ||
      !b.Array(H_ENTRIES, effects, 4, &entries) || !b.Array(H_TEXTURES, texCount, 4, &textures) ||
      !b.Array(H_COLORS, colorCount, 4, &colors))
    return false;
  // With the id flag set, both lists hold plain file ids, so there are no names to follow.
  if (!ids) {
    // Model keys are only compared with a name and not joined to a folder, so absolute paths are
    // allowed here.
    for (uint32_t i = 0; i < modelKeys; ++i)
      if (!b.WideName(keyList + 4 * (uint64_t)i, false))
        return false;
    for (uint32_t i = 0; i < texCount; ++i)
      if (!b.WideName(textures + 4 * (uint64_t)i, true))
        return false;
  }
  // Several keys may share a record or an entry array: each is checked once.
  std::set<uint64_t> seen;
  for (uint32_t k = 0; k < effects; ++k) {
    uint64_t rec;
    if (!b.Target(stages + 4 * (uint64_t)k, STAGE_RECORD_BYTES, &rec))
      return false;
    // The record is marked before it is checked; that is fine because one failure ends the whole
    // check. Skipping repeats keeps a small file with many keys on one large record from taking
    // very long.
    if (seen.insert(rec).second && !CheckStageRecord(b, rec, texCount, colorCount))
      return false;
  }
  seen.clear();
  for (uint32_t k = 0; k < effects; ++k) {
    uint64_t array;
    if (!b.Target(entries + 4 * (uint64_t)k, (uint64_t)modelKeys * MODEL_EFFECT_ENTRY_BYTES,
                  &array))
      return false;
    // The result for an entry array depends only on its position, so a second key that shares it
    // needs no new check.
    if (!seen.insert(array).second)
      continue;
    for (uint32_t m = 0; m < modelKeys; ++m)
      if (!CheckEntry(b, array + (uint64_t)m * MODEL_EFFECT_ENTRY_BYTES, ids, texCount))
        return false;
  }
  return true;
}

// Maps the file's operation number to the engine's, so 1 becomes 3 and 8 becomes 1. Numbers from
// 13 up give 0 and do not read past the table.
uint32_t ConvertStageOp(uint32_t value) {
  static const uint8_t s_ops[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
  return value < 13 ? s_ops[value] : 0;
}

// The file's stage-flag word in the engine's form: bits are moved to their
// engine places, then pairs that only make sense together are cleared
// together.
uint32_t ConvertStageFlags(uint32_t w) {
  static const uint32_t s_map[17][2] = {
      {0x1, 0x1},          {0x2, 0x2},       {0x4, 0x8},       {0x8, 0x20},
      {0x10, 0x200000},    {0x20, 0x40000},  {0x40, 0x800},    {0x80, 0x80},
      {0x100, 0x100},      {0x200, 0x200},   {0x400, 0x400},   {0x800, 0x10},
      {0x1000, 0x40},      {0x2000, 0x4000}, {0x4000, 0x8000}, {0x8000, 0x20000},
      {0x10000, 0x80000},
  };
  // Built from zero, so bits above 0x10000, which the map does not list, are dropped.
  uint32_t f = 0;
  for (const auto &m : s_map)
    if (w & m[0])
      f |= m[1];
  // In each of these pairs both bits set cancel each other, so both are cleared. This has to run
  // before the two tests below, which look at what is left.
  static const uint32_t s_pairs[3][2] = {{0x1, 0x2}, {0x8, 0x20}, {0x10, 0x40}};
  for (const auto &p : s_pairs)
    if ((f & p[0]) && (f & p[1]))
      f &= ~(p[0] | p[1]);
  if (!(f & 0x3))
    f &= ~0x78u;
  // Example: the word 0xD maps to 0x29. The pair 0x8 and 0x20 cancels, leaving 0x1, and with no
  // bit of 0x78 left that one goes too, so the result is 0.
  if (!(f & 0x78))
    f &= ~0x3u;
  return f;
}

// An archive path is shown as its file id, padded to eight characters with the prefix, so id 0x401
// reads 0x000401; other paths are shown as they are.
void DisplayName(const char16_t *name, char16_t *out, uint32_t chars) {
  if (uint32_t fileId = ExtractArchiveFileId(name, nullptr))
    StrPrintf(out, chars, u"%#08x", fileId);
  else
    StrCopy(out, name, chars);
}

// Binary search of a sorted u32 list.
bool FindWord(const uint8_t *list, uint32_t count, uint32_t value, uint32_t *index) {
  // The range still to be searched is [lo, hi), so an empty list returns false at once. The load
  // does not check the sort order: in an unsorted list a value may be missed, but the reads stay
  // inside.
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint32_t v = ByteGetLe32(list + 4 * (size_t)mid);
    if (v == value) {
      *index = mid;
      return true;
    }
    if (v < value)
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

// The key list and the stage list run in parallel, so the place of the key also selects the
// record. A table that is not loaded gives null, as an unknown key does.
const uint8_t *FindStageRecord(const ModelEffectTable *table, uint32_t key) {
  const uint8_t *h = table->header;
  if (!h)
    return nullptr;
  uint32_t k;
  if (!FindWord(Follow(h + H_KEYS), U32(h, H_EFFECT_COUNT), key, &k))
    return nullptr;
  // Two hops: from the header to the list, then from the k-th field of the list to the record.
  return Follow(Follow(h + H_STAGES) + 4 * (size_t)k);
}

}  // namespace

// The table stays owned by this module and may be unloaded, which the lookups by key report as
// nothing found.
ModelEffectTable *ModelEffectsGetTable(bool secondary) { return &s_tables[secondary ? 1 : 0]; }

const char16_t *ModelEffectsGetArtRoot() {
  // The cached answer is reused until ModelEffectsInitialize empties it.
  if (s_artRoot[0])
    return s_artRoot;
  const char *env = getenv("ArtRoot");
  if (env && *env) {
    UtfToUtf16(s_artRoot, env, MAX_PATH);
  } else {
    char16_t data[MAX_PATH];
    // If the data folder cannot be found, the root falls back to a plain "art" below an empty
    // prefix.
    if (!OsGetDataFolder(MAX_PATH, data))
      data[0] = 0;
    PathCombine(s_artRoot, data, u"art", MAX_PATH);
  }
  uint32_t len = StrLen(s_artRoot);
  // Adds the closing separator only if there is none yet and both it and the terminator fit in the
  // buffer.
  if (len && !IsSlash(s_artRoot[len - 1]) && len + 1 < MAX_PATH)
    StrCat(s_artRoot, u"\\", MAX_PATH);
  return s_artRoot;
}

// Appends the file's bytes to the table and checks them there. On success the header points into
// the table's buffer, so it holds only until that buffer grows or is cleared. On failure the bytes
// stay, and the caller has to clear them.
bool ModelEffectsRead(const char16_t *filename, ModelEffectTable *table, const uint8_t **header) {
  ASSERT_MSG(filename, "filename");
  ASSERT_MSG(table, "dataBuffer");
  ASSERT_MSG(header, "data");
  *header = nullptr;
  HFile file = FileOpen(filename, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, nullptr);
  if (!file)
    return false;
  uint32_t bytes = 0;
  uint32_t start = table->data.Count();
  // A lock that fails, or an empty file, adds nothing, and the size test below then refuses the
  // file.
  if (const void *content = FileLock(file, &bytes)) {
    if (bytes)
      table->data.Append((const uint8_t *)content, bytes);
    FileUnlock(file, content);
  }
  HandleClose(file);

  // Taken after the append, because growing the buffer may move it.
  Bounds b = {table->data.Ptr() + start, (uint64_t)table->data.Count() - start};
  // The size test comes first and covers the 12 bytes that the rest of this condition reads;
  // CheckFile then asks for the full header.
  if (b.size <= 12 || b.base[0] != 'Q' || b.base[1] != 'M' || b.base[2] != 'E' ||
      b.base[3] != 'T' || U32(b.base, H_TYPE) != 1 || U32(b.base, H_CHECK) >= b.size)
    return false;
  if (!CheckFile(b))
    return false;
  *header = b.base;
  return true;
}

// Closes the textures the table owns and empties it, so handles and pointers handed out by the
// lookups end here. It also works on a table that was never filled.
void ModelEffectsClear(ModelEffectTable *table) {
  // Entries may be null, as for file id 0, hence the closing call that tolerates it.
  for (uint32_t i = 0; i < table->textures.Count(); ++i)
    HandleCloseSafe(table->textures[i]);
  for (uint32_t i = 0; i < table->colorTexs.Count(); ++i)
    HandleCloseSafe(table->colorTexs[i]);
  table->textures.SetAlloc(0, 0);
  table->colorTexs.SetAlloc(0, 0);
  table->header = nullptr;
  table->data.SetAlloc(0, 0);
}

// Textures are appended, and the file's indexes count from 0, so the table must be empty on entry;
// ModelEffectsSetFiles clears it first. After a failure the table is empty again.
bool ModelEffectsInitialize(ModelEffectTable *table, const char16_t *filename) {
  const uint8_t *header;
  if (!ModelEffectsRead(filename, table, &header)) {
    char16_t display[MAX_PATH];
    DisplayName(filename, display, MAX_PATH);
    LogMsgA(2, "ModelEffectsInitialize() failed on file '%S'", display);
    // Drops the bytes that a refused file left in the buffer.
    ModelEffectsClear(table);
    return false;
  }

  // Forces the art root to be worked out again, so a changed ArtRoot variable counts from the next
  // file on.
  s_artRoot[0] = 0;
  const char16_t *artRoot = ModelEffectsGetArtRoot();
  bool ids = U32(header, H_FLAGS) & FLAG_IDS;
  uint32_t texCount = U32(header, H_TEX_COUNT);
  const uint8_t *textures = Follow(header + H_TEXTURES);
  for (uint32_t i = 0; i < texCount; ++i) {
    char16_t path[MAX_PATH];
    const uint8_t *entry = textures + 4 * (size_t)i;
    if (ids) {
      // File id 0 names no file: the entry has no texture.
      uint32_t fileId = ByteGetLe32(entry);
      if (!fileId) {
        // The null holds the place, so that later textures keep the index the file uses for them.
        table->textures.Add(nullptr);
        continue;
      }
      FileIdToPath(fileId, path);
    } else {
      PathCombine(path, artRoot, (const char16_t *)Follow(entry), MAX_PATH);
    }
    // The result is added whatever it is, which keeps the list as long as the file's count.
    table->textures.Add(GrTextureLoad(path, 0));
  }
  uint32_t colorCount = U32(header, H_COLOR_COUNT);
  const uint8_t *colors = Follow(header + H_COLORS);
  // One solid texture per listed colour, in file order, so a stage's colour index selects directly
  // from this list.
  for (uint32_t i = 0; i < colorCount; ++i)
    table->colorTexs.Add(GrBuildSolidTexture(ByteGetLe32(colors + 4 * (size_t)i)));
  // Set last: the lookups take a null header as "not loaded", so they do not see the table before
  // its textures are complete.
  table->header = header;
  return true;
}

// Both tables are emptied before anything is loaded, so a zero id with a null path simply unloads
// them. The two loads do not depend on each other, and a failure has only been logged when this
// returns.
void ModelEffectsSetFiles(uint32_t fileId, const char16_t *path) {
  ModelEffectsClear(&s_tables[0]);
  ModelEffectsClear(&s_tables[1]);
  if (fileId) {
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, idPath);
    ModelEffectsInitialize(&s_tables[0], idPath);
  }
  if (path)
    ModelEffectsInitialize(&s_tables[1], path);
}

// The flags are written only when the key is found and the caller passed a place for them.
bool ModelEffectsFindStages(const ModelEffectTable *table, uint32_t key, uint32_t *recordFlags) {
  const uint8_t *rec = FindStageRecord(table, key);
  if (rec && recordFlags)
    *recordFlags = ByteGetLe32(rec + S_FLAGS);
  return rec != nullptr;
}

// Appends the effect's stages behind those the caller already has. The texture handles are copied
// without taking a reference, so they belong to the table and end with ModelEffectsClear.
bool ModelEffectsApplyStages(ModelEffectTable *table, uint32_t key, uint32_t *stageCount,
                             HGrTexture *textures, uint32_t *ops, uint32_t *flags,
                             int32_t *texArray, int32_t *texTransform, int32_t firstReservedSlot,
                             uint32_t *resultFlags, uint32_t *recordFlags) {
  ASSERT_MSG(table, "effectTable");
  const uint8_t *rec = FindStageRecord(table, key);
  if (!rec)
    return false;
  uint32_t recFlags = ByteGetLe32(rec + S_FLAGS);
  uint32_t count = ByteGetLe32(rec + S_COUNT);
  const uint8_t *op = Follow(rec + S_OPS), *kind = Follow(rec + S_KINDS);
  const uint8_t *index = Follow(rec + S_INDEXES), *fl = Follow(rec + S_STAGE_FLAGS);
  const uint8_t *coord = Follow(rec + S_TEX_ARRAYS);
  uint32_t n = *stageCount;
  // Starts at the caller's count: with 2 stages present and 3 in the record, slots 2 to 4 are
  // written. Stages beyond the limit are dropped without an error.
  for (uint32_t i = 0; i < count && n < MODEL_EFFECT_MAX_STAGES; ++i, ++n) {
    uint32_t texIndex = ModelEffectsWord(index, i);
    switch (ModelEffectsWord(kind, i)) {
      case MODEL_EFFECT_TEX_COLOR:
        // Holds for a loaded file: the load checked the index against the file's count, and one
        // texture was added for each.
        ASSERT_MSG(texIndex < table->colorTexs.Count(),
                   "effect->texIndex[layerIndex]<effectData->colorCount");
        textures[n] = table->colorTexs[texIndex];
        break;
      case MODEL_EFFECT_TEX_FILE:
        ASSERT_MSG(texIndex < table->textures.Count(),
                   "effect->texIndex[layerIndex]<effectData->texCount");
        textures[n] = table->textures[texIndex];
        break;
      case MODEL_EFFECT_TEX_NONE:
        textures[n] = nullptr;
        break;
      default:
        ASSERT_ALWAYS("No valid case for switch variable 'effect->texType'");
        return false;
    }
    // Converted as read, never in place: a file's arrays may overlap, and
    // rewriting one would change words that the load checked.
    ops[n] = ConvertStageOp(ModelEffectsWord(op, i));
    flags[n] = ConvertStageFlags(ModelEffectsWord(fl, i));
    texArray[n] = (int32_t)ModelEffectsWord(coord, i);
    texTransform[n] = (recFlags & MODEL_EFFECT_PROJECTION) ? firstReservedSlot : 0;
  }
  *stageCount = n;
  // Bits are added, not assigned, so the caller can collect the flags of several effects in one
  // word.
  if (recFlags & MODEL_EFFECT_SHADER_COLOR)
    *resultFlags |= MODEL_FLAG_EFFECT_SHADER_COLOR;
  if (recFlags & MODEL_EFFECT_PROJECTION)
    *resultFlags |= MODEL_FLAG_EFFECT_PROJECTION;
  if (recordFlags)
    *recordFlags = recFlags;
  return true;
}

// False for an unloaded table too, so the answer alone does not show that the file uses names.
bool ModelEffectsUsesIds(const ModelEffectTable *table) {
  return table->header && (U32(table->header, H_FLAGS) & FLAG_IDS);
}

// Finds the cell for an effect key and a model, by id or by name depending on the file. An unknown
// effect and a known effect without an entry for this model give different results; in both cases
// the entry is null.
ModelEffectFind ModelEffectsFindEntry(const ModelEffectTable *table, uint32_t key,
                                      uint32_t fileId, const char16_t *name,
                                      const uint8_t **entry) {
  *entry = nullptr;
  const uint8_t *h = table->header;
  uint32_t k;
  if (!h || !FindWord(Follow(h + H_KEYS), U32(h, H_EFFECT_COUNT), key, &k))
    return MODEL_EFFECT_NO_KEY;
  uint32_t modelKeys = U32(h, H_MODEL_KEY_COUNT);
  const uint8_t *keyList = Follow(h + H_MODEL_KEYS);
  uint32_t m = 0;
  if (U32(h, H_FLAGS) & FLAG_IDS) {
    if (!FindWord(keyList, modelKeys, fileId, &m))
      return MODEL_EFFECT_NO_MODEL_KEY;
  } else {
    // A file keyed by names cannot answer for a model that has none.
    if (!name)
      return MODEL_EFFECT_NO_MODEL_KEY;
    uint32_t lo = 0, hi = modelKeys;
    bool found = false;
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      const char16_t *listed = (const char16_t *)Follow(keyList + 4 * (size_t)mid);
      // The list must be sorted in the order of this case-blind comparison, or the search can miss
      // a name.
      int cmp = StrCmpI(listed, name);
      if (!cmp) {
        m = mid;
        found = true;
        break;
      }
      if (cmp < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    // The search folds case; the names themselves must then agree exactly.
    if (!found || StrCmp((const char16_t *)Follow(keyList + 4 * (size_t)m), name))
      return MODEL_EFFECT_NO_MODEL_KEY;
  }
  // Each effect has its own array with one entry per model key: k selects the array and m the
  // entry in it.
  const uint8_t *at = Follow(Follow(h + H_ENTRIES) + 4 * (size_t)k) +
                      (size_t)m * MODEL_EFFECT_ENTRY_BYTES;
  uint32_t word = ByteGetLe32(at + E_FILE);
  if (!word)
    return MODEL_EFFECT_NO_MODEL_KEY;
  // In a file with names, an entry whose name is empty counts as absent too, just like a zero
  // word.
  if (!(U32(h, H_FLAGS) & FLAG_IDS) && !*(const char16_t *)Follow(at + E_FILE))
    return MODEL_EFFECT_NO_MODEL_KEY;
  *entry = at;
  return MODEL_EFFECT_FOUND;
}

// Expects an entry from ModelEffectsFindEntry, as an empty cell was not checked beyond its first
// word. The pointers lead into the table's bytes and end when it is cleared.
void ModelEffectsDecodeEntry(const ModelEffectTable *table, const uint8_t *entry,
                             ModelEffectEntry *out) {
  bool ids = ModelEffectsUsesIds(table);
  out->fileId = ids ? ByteGetLe32(entry + E_FILE) : 0;
  // Only one of the two is filled: the id for a file with ids, the name otherwise.
  out->fileName = ids ? nullptr : (const char16_t *)Follow(entry + E_FILE);
  out->texCount = ByteGetLe32(entry + E_TEX_COUNT);
  out->texSource = Follow(entry + E_TEX_SOURCES);
  out->texIndex = Follow(entry + E_TEX_INDEXES);
  out->constCount = ByteGetLe32(entry + E_CONST_COUNT);
  out->constName = Follow(entry + E_CONST_NAMES);
  out->constKind = Follow(entry + E_CONST_KINDS);
  out->constIndex = Follow(entry + E_CONST_INDEXES);
}

const char *ModelEffectsConstName(const ModelEffectTable *table, const ModelEffectEntry &entry,
                                  uint32_t i) {
  ASSERT(table->header && i < entry.constCount);
  const uint8_t *names = Follow(table->header + H_CONST_NAMES);
  // The entry's word is an index into the header's list of names, not an offset; the offset is
  // found in that list.
  return (const char *)Follow(names + 4 * (size_t)ModelEffectsWord(entry.constName, i));
}

void ModelEffectsConstValue(const ModelEffectTable *table, const ModelEffectEntry &entry,
                            uint32_t i, float value[4]) {
  ASSERT(table->header && i < entry.constCount);
  // The index of another kind was not checked at load, so reading a value for it could leave the
  // file.
  ASSERT(ModelEffectsWord(entry.constKind, i) == MODEL_EFFECT_CONST_FIXED);
  const uint8_t *values = Follow(table->header + H_CONST_VALUES) +
                          CONST_VALUE_BYTES * (size_t)ModelEffectsWord(entry.constIndex, i);
  for (uint32_t c = 0; c < 4; ++c) {
    // Each float is put together from its little-endian bytes and its bits are copied, so the
    // value needs no alignment in the file.
    uint32_t bits = ByteGetLe32(values + 4 * c);
    memcpy(&value[c], &bits, 4);
  }
}
