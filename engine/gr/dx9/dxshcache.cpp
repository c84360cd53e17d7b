/*
 * Turns shader records and draw keys into Direct3D 9 shaders and returns each with its constant
 * binding table. AddRecord finds or copies a record by content hash and hands out a counted id;
 * GetPixel and GetVertex make the device shader on the first request and afterwards answer from
 * memory, including when the device refused it. Generated vertex shaders pass through Generate,
 * which fills token and binding buffers shared by the whole cache, so their bindings are copied
 * into the entry before the next run. Releasing the last reference to an id also destroys the
 * vertex entries made from it, since the id can be handed out again.
 */
#include "engine/gr/dx9/dxshcache.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxshgen.h"
#include "engine/gr/dx9/dxstate.h"

namespace {

IDxShaderCacheGenerateProc s_generate;

struct VertexEntry;

struct ShaderData {
  uint32_t refs = 0;
  std::vector<uint8_t> record;  // a private copy, size + 8 bytes
  uint32_t id = 0;
  uint32_t hash = 0;
  bool isPixelShader = false;
  // Pixel shaders: made on first use.
  bool pixelMade = false;
  IDirect3DPixelShader9 *pixelShader = nullptr;
  std::vector<uint32_t> table;
  // Vertex shaders: the entries made from this record.
  std::vector<VertexEntry *> entries;
};

// Identifies one vertex shader. A record's shader is keyed by its id with the other fields zero; a
// generated one has id -1 and is told apart by the remaining fields.
struct VertexKey {
  uint32_t keyBits, vertexFormat;
  int32_t vertexShaderId;
  uint32_t texGenCount;
  uint32_t texGen[TEXGEN_MAX_WORDS];

  uint32_t Hash() const {
    // The XOR ignores order, so texGen words (5, 9) and (9, 5) hash alike. Lookups therefore have
    // to confirm a match with operator==, which compares the words in order.
    uint32_t h = keyBits ^ vertexFormat ^ (uint32_t)vertexShaderId;
    for (uint32_t i = 0; i < texGenCount; ++i)
      h ^= texGen[i];
    return h;
  }
  bool operator==(const VertexKey &o) const {
    return keyBits == o.keyBits && vertexFormat == o.vertexFormat &&
           vertexShaderId == o.vertexShaderId && texGenCount == o.texGenCount &&
           !memcmp(texGen, o.texGen, texGenCount * sizeof texGen[0]);
  }
};

struct VertexEntry {
  VertexKey key;
  std::vector<uint32_t> table;
  IDirect3DVertexShader9 *shader = nullptr;
  ShaderData *data = nullptr;  // the record's, for binary vertex shaders
};

// A shader record's fields; records reach the cache checked.
uint32_t Field(const uint8_t *record, uint32_t offset) {
  return ByteGetLe32(record + offset);
}
const uint8_t *Target(const uint8_t *record, uint32_t offset) {
  // Offsets count from the field that holds them: a value of 20 in the field at byte 12 leads to
  // byte 32. This is why a record can be copied as one block and still be read without fixing
  // anything up.
  return record + offset + (int32_t)Field(record, offset);
}
uint32_t TokenCount(const uint8_t *r) {
  return Field(r, 8);
}
const uint8_t *Tokens(const uint8_t *r) {
  return Target(r, 12);
}
uint32_t ConstCount(const uint8_t *r) {
  return Field(r, 16);
}
const uint8_t *Descriptors(const uint8_t *r) {
  return Target(r, 20);
}
const char *ConstName(const uint8_t *r, uint32_t i) {
  const uint8_t *offsets = Target(r, 24);
  // Each name offset is relative to its own slot in the offset array, not to the start of the
  // array or the record.
  return (const char *)Target(offsets, 4 * i);
}

uint32_t RecordHash(const uint8_t *r) {
  // Each run continues from the last value.
  uint32_t hash = HashBytes(Tokens(r), 4 * TokenCount(r));
  hash ^= HashBytes(Descriptors(r), 4 * ConstCount(r)) * 31;
  for (uint32_t i = 0; i < ConstCount(r); ++i) {
    const char *name = ConstName(r, i);
    hash = hash * 31 ^ HashBytes(name, (uint32_t)strlen(name) + 1);
  }
  return hash;
}

bool RecordEqual(const uint8_t *a, const uint8_t *b) {
  // The counts are compared first because the lengths of the later comparisons come from record a
  // and must hold for b as well.
  if (TokenCount(a) != TokenCount(b) || ConstCount(a) != ConstCount(b))
    return false;
  if (memcmp(Tokens(a), Tokens(b), 4 * TokenCount(a)) ||
      memcmp(Descriptors(a), Descriptors(b), 4 * ConstCount(a)))
    return false;
  for (uint32_t i = 0; i < ConstCount(a); ++i)
    if (strcmp(ConstName(a, i), ConstName(b, i)))
      return false;
  return true;
}

bool IsPixelRecord(const uint8_t *r) {
  // The first token is the version: pixel shaders carry 0xFFFF in its high half, vertex shaders
  // 0xFFFE.
  return (ByteGetLe32(Tokens(r)) >> 16) == 0xFFFF;
}

// Tokens in host order for the device.
std::vector<uint32_t> RecordTokens(const uint8_t *r) {
  std::vector<uint32_t> tokens(TokenCount(r));
  for (uint32_t i = 0; i < tokens.size(); ++i)
    tokens[i] = ByteGetLe32(Tokens(r) + 4 * i);
  return tokens;
}

void SortPairs(std::vector<uint32_t> *table) {
  uint32_t count = (uint32_t)table->size() / 2;
  if (count < 2)
    return;
  std::vector<std::pair<uint32_t, uint32_t>> pairs(count);
  for (uint32_t i = 0; i < count; ++i)
    pairs[i] = {(*table)[2 * i], (*table)[2 * i + 1]};
  // Sorts on the id alone; the stable sort keeps pairs with equal ids in the order they were
  // added.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (uint32_t i = 0; i < count; ++i)
    (*table)[2 * i] = pairs[i].first, (*table)[2 * i + 1] = pairs[i].second;
}

std::vector<uint32_t> BuildTable(const uint8_t *r) {
  std::vector<uint32_t> table;
  for (uint32_t i = 0; i < ConstCount(r); ++i) {
    // A descriptor of 0x00040008 means four registers from c8. The count in the high half also
    // goes into the id lookup.
    uint32_t descriptor = ByteGetLe32(Descriptors(r) + 4 * i);
    table.push_back(IDxStateConstId(ConstName(r, i), descriptor >> 16));
    table.push_back(descriptor);
  }
  SortPairs(&table);
  return table;
}

// The next simpler key, or false when there is none.
bool LowerKey(uint32_t *keyBits) {
  uint32_t k = *keyBits;
  // Lights go first, point before directional, and haze last. Subtracting one from a field known
  // to be nonzero cannot borrow from its neighbours. A key with two point lights, one directional
  // light and haze lowers four times, then returns false.
  if (k & SHGEN_KEY_LIGHT_MASK << SHGEN_KEY_POINT_SHIFT) {
    *keyBits = k - (1u << SHGEN_KEY_POINT_SHIFT);
    return true;
  }
  if (k & SHGEN_KEY_LIGHT_MASK << SHGEN_KEY_DIR_SHIFT) {
    *keyBits = k - (1u << SHGEN_KEY_DIR_SHIFT);
    return true;
  }
  uint32_t hazeBits = SHGEN_KEY_HAZE_MASK << SHGEN_KEY_HAZE_SHIFT;
  if ((k & hazeBits) >> SHGEN_KEY_HAZE_SHIFT == SHGEN_HAZE_NONE)
    return false;
  *keyBits = (k & ~hazeBits) | SHGEN_HAZE_NONE << SHGEN_KEY_HAZE_SHIFT;
  return true;
}

}  // namespace

struct IDxShaderCache {
  IDirect3DDevice9 *device;
  TArray<uint32_t> tokens{64};
  TArray<uint32_t> bindings{64};
  std::unordered_multimap<uint32_t, VertexEntry *> vertexEntries;
  std::vector<ShaderData *> data;  // by id
  // Slots of released ids, reused last in, first out, so that the data array does not grow while a
  // slot is free.
  std::vector<uint32_t> freeIds;
  std::unordered_multimap<uint32_t, ShaderData *> pixelTable, vertexTable;
};

namespace {

void DestroyEntry(IDxShaderCache *cache, VertexEntry *entry) {
  // Several entries can share a hash, so the map node is found by pointer. The key must not have
  // changed since insertion. The entry is not taken out of its ShaderData's list, so a caller that
  // keeps that data has to deal with the list.
  auto range = cache->vertexEntries.equal_range(entry->key.Hash());
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == entry) {
      cache->vertexEntries.erase(it);
      break;
    }
  if (entry->shader)
    entry->shader->Release();
  delete entry;
}

void DestroyData(ShaderData *data) {
  if (data->pixelShader)
    data->pixelShader->Release();
  delete data;
}

// False when the key needs more constant registers than the generator has:
// the caller lowers it as it would a shader the device refused.
bool Generate(IDxShaderCache *cache, VertexEntry *entry, uint32_t keyBits, uint32_t maxBones) {
  // The generator appends its tokens, so leftovers from the previous shader have to go first.
  cache->tokens.SetCount(0);
  const VertexKey &k = entry->key;
  bool fits = true;
  if (s_generate)
    s_generate(&cache->tokens, &cache->bindings, keyBits, k.vertexFormat, k.texGenCount, k.texGen,
               maxBones);
  else
    fits = IDxShaderGenerate(&cache->tokens, &cache->bindings, keyBits, k.vertexFormat,
                             k.texGenCount, k.texGen, maxBones);
  // The binding buffer is reused by the next generation, so the entry keeps its own sorted copy.
  entry->table.assign(cache->bindings.Ptr(), cache->bindings.Ptr() + cache->bindings.Count());
  SortPairs(&entry->table);
  return fits;
}

}  // namespace

IDxShaderCache *IDxShaderCacheCreate(IDirect3DDevice9 *device) {
  auto *cache = new IDxShaderCache;
  // The pointer is stored without AddRef, so the caller keeps the device alive for as long as the
  // cache is in use.
  cache->device = device;
  return cache;
}

void IDxShaderCacheDestroy(IDxShaderCache *cache) {
  if (!cache)
    return;
  // Each call erases one map node, which ends the loop. Reference counts are not consulted here:
  // ids still held by callers become invalid.
  while (!cache->vertexEntries.empty())
    DestroyEntry(cache, cache->vertexEntries.begin()->second);
  for (ShaderData *data : cache->data)
    if (data)
      DestroyData(data);
  delete cache;
}

uint32_t IDxShaderCacheAddRecord(IDxShaderCache *cache, const void *record) {
  const auto *r = (const uint8_t *)record;
  ASSERT_MSG(r && TokenCount(r), "shader && shader->tokenCount");
  uint32_t hash = RecordHash(r);
  bool pixel = IsPixelRecord(r);
  auto &table = pixel ? cache->pixelTable : cache->vertexTable;
  ShaderData *found = nullptr;
  auto range = table.equal_range(hash);
  // An equal hash is only a hint; the full comparison keeps two different records from sharing an
  // id.
  for (auto it = range.first; it != range.second && !found; ++it)
    if (RecordEqual(it->second->record.data(), r))
      found = it->second;
  if (!found) {
    found = new ShaderData;
    found->record.assign(r, r + 8 + Field(r, 4));
    found->hash = hash;
    found->isPixelShader = pixel;
    if (!cache->freeIds.empty()) {
      found->id = cache->freeIds.back();
      cache->freeIds.pop_back();
    } else {
      found->id = (uint32_t)cache->data.size();
      // Grows the array by an empty slot so that the new id is a valid index before the record is
      // stored in it.
      cache->data.push_back(nullptr);
    }
    cache->data[found->id] = found;
    table.emplace(hash, found);
  }
  ++found->refs;
  return found->id;
}

void IDxShaderCacheRelease(IDxShaderCache *cache, uint32_t shaderId) {
  ASSERT(shaderId < cache->data.size() && cache->data[shaderId]);
  ShaderData *data = cache->data[shaderId];
  ASSERT_MSG(data->refs, "prevCount");
  if (--data->refs)
    return;
  cache->data[shaderId] = nullptr;
  cache->freeIds.push_back(shaderId);
  // Entries are keyed by the id that was just freed. If they stayed, a later record given the same
  // id would be answered with the old shader.
  for (VertexEntry *entry : data->entries)
    DestroyEntry(cache, entry);
  auto &table = data->isPixelShader ? cache->pixelTable : cache->vertexTable;
  auto range = table.equal_range(data->hash);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == data) {
      table.erase(it);
      break;
    }
  DestroyData(data);
}

IDirect3DPixelShader9 *IDxShaderCacheGetPixel(IDxShaderCache *cache, uint32_t shaderId,
                                              IDxConstTable *outTable) {
  ASSERT_MSG(shaderId < cache->data.size(), "pixelShaderId < m_shaderData.Count()");
  ShaderData *ptr = cache->data[shaderId];
  ASSERT_MSG(ptr && ptr->id == shaderId, "ptr->id == pixelShaderId");
  ASSERT_MSG(ptr->isPixelShader, "ptr->isPixelShader");
  if (!ptr->pixelMade) {
    // Set before the attempt, so a refused shader is not offered to the device again on every
    // draw.
    ptr->pixelMade = true;
    const uint8_t *r = ptr->record.data();
    std::vector<uint32_t> tokens = RecordTokens(r);
    // A refused shader leaves the data without one; the pass then draws
    // without a pixel shader rather than stopping the program.
    if (FAILED(cache->device->CreatePixelShader(tokens.data(), &ptr->pixelShader)))
      ptr->pixelShader = nullptr;
    ptr->table = BuildTable(r);
  }
  // The table points into the cache's own storage and becomes invalid once the last reference to
  // the id is released.
  outTable->pairs = ptr->table.data();
  outTable->count = (uint32_t)ptr->table.size() / 2;
  return ptr->pixelShader;
}

IDirect3DVertexShader9 *IDxShaderCacheGetVertex(IDxShaderCache *cache, IDxConstTable *outTable,
                                                uint32_t keyBits, uint32_t vertexFormat,
                                                int32_t vertexShaderId, uint32_t texGenCount,
                                                const uint32_t *texGen, uint32_t maxBones) {
  VertexKey key = {};
  if (vertexShaderId >= 0) {
    // The other key fields stay zero, so draws with different key bits or formats share the one
    // entry of this record.
    key.vertexShaderId = vertexShaderId;
  } else {
    ASSERT_MSG(texGenCount < TEXGEN_MAX_WORDS, "texGenCount < arrsize(key.texGen)");
    key = {keyBits, vertexFormat, -1, texGenCount, {}};
    for (uint32_t i = 0; i < texGenCount; ++i)
      key.texGen[i] = texGen[i];
  }
  uint32_t hash = key.Hash();
  auto range = cache->vertexEntries.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->key == key) {
      outTable->pairs = it->second->table.data();
      outTable->count = (uint32_t)it->second->table.size() / 2;
      // May be null: an entry whose shader was refused still counts as a hit, which avoids
      // repeating the whole retry sequence.
      return it->second->shader;
    }
  }

  auto *entry = new VertexEntry;
  entry->key = key;
  // Filed under the requested key before the shader is made, so even a complete failure is
  // remembered.
  cache->vertexEntries.emplace(hash, entry);
  if (vertexShaderId >= 0) {
    ASSERT_MSG((uint32_t)vertexShaderId < cache->data.size(), "data");
    ShaderData *data = cache->data[vertexShaderId];
    ASSERT_MSG(data, "data");
    ASSERT_MSG(!data->isPixelShader, "!vsData->isPixelShader");
    ASSERT_MSG(data->id == (uint32_t)vertexShaderId, "data->id == vertexShaderId");
    entry->data = data;
    // Lets the release of the record find and destroy this entry.
    data->entries.push_back(entry);
    entry->table = BuildTable(data->record.data());
    std::vector<uint32_t> tokens = RecordTokens(data->record.data());
    if (FAILED(cache->device->CreateVertexShader(tokens.data(), &entry->shader)))
      entry->shader = nullptr;
  } else {
    // A driver refuses shaders over its limits: fewer lights, then no
    // haze, until one is taken. The entry keeps the key it was asked with.
    uint32_t bits = keyBits;
    bool fits = Generate(cache, entry, bits, maxBones);
    // When the key did not fit, the token buffer is empty and the short circuit keeps it from
    // reaching the device. Each retry also replaces the entry's table, so the bindings match the
    // shader that was finally accepted.
    while (!fits || FAILED(cache->device->CreateVertexShader(cache->tokens.Ptr(), &entry->shader))) {
      entry->shader = nullptr;
      LogMsgA(2, "Failed to create vertex shader, reducing complexity.\n");
      if (!LowerKey(&bits))
        break;
      fits = Generate(cache, entry, bits, maxBones);
    }
  }
  outTable->pairs = entry->table.data();
  outTable->count = (uint32_t)entry->table.size() / 2;
  return entry->shader;
}

void IDxShaderCacheGetStats(const IDxShaderCache *cache, IDxShaderCacheStats *out) {
  *out = {};
  // Released ids leave null slots behind, which are skipped.
  for (const ShaderData *data : cache->data)
    if (data)
      ++(data->isPixelShader ? out->pixelData : out->vertexData);
  out->vertexEntries = (uint32_t)cache->vertexEntries.size();
}

void IDxShaderCacheSetGenerate(IDxShaderCacheGenerateProc proc) {
  // One setting for all caches. Entries already made are kept, so a new procedure shows its effect
  // only on keys not yet cached.
  s_generate = proc;
}
