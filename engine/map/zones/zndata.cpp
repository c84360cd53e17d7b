// Zones: the Zones chunk. Maps ship the Stripped stage; it is bloated once
// (coverage computed) and every load reads the Bloated stage.
#include <cmath>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/zones/zones_internal.h"

namespace {

// Both stages open with this magic. The version after it takes four bytes in the Bloated stage and
// one in the Stripped stage.
constexpr uint32_t ZONES_MAGIC = 0x59220320;
constexpr uint32_t ZONES_VERSION = 10;
constexpr uint32_t ZONE_MAX_VERTICES = 100;
constexpr uint32_t ZONE_MAX_PATTERN = 4;
// Definition ids index a table; a larger id can only come from damage.
constexpr uint32_t ZONE_MAX_DEF_ID = 0x10000;

// ZnImport reads the sub-chunks in this order, and the end tag follows them.
enum : uint32_t {
  SUB_DEFS = 1,
  SUB_GROUNDCOVER = 2,
  SUB_ZONES = 3,
  SUB_COVERAGE = 4,
};

// Cursor over chunk bytes; every read checks the end first.
struct Cursor {
  const uint8_t *p;
  const uint8_t *end;
  // Compares in 64 bits, so a 32-bit count times an element size cannot wrap and pass. As p moves
  // only after this test, it never goes beyond end.
  bool Has(uint64_t bytes) const { return (uint64_t)(end - p) >= bytes; }
  // Like the other readers, a failed read leaves both the cursor and the output untouched.
  bool U8(uint32_t *v) {
    if (!Has(1))
      return false;
    *v = *p++;
    return true;
  }
  bool U16(uint32_t *v) {
    if (!Has(2))
      return false;
    *v = ByteGetLe16(p);
    p += 2;
    return true;
  }
  bool U32(uint32_t *v) {
    if (!Has(4))
      return false;
    *v = ByteGetLe32(p);
    p += 4;
    return true;
  }
  bool F32(float *v) {
    if (!Has(4))
      return false;
    *v = MsGetFloat(p);
    p += 4;
    return true;
  }
  // Hands out a pointer into the chunk, not a copy, so it lasts only as long as the chunk's data.
  bool Bytes(uint64_t n, const uint8_t **out) {
    if (!Has(n))
      return false;
    *out = p;
    p += n;
    return true;
  }
};

// State carried from one sub-chunk to the next. The definitions fill names, and groundcover then
// looks its indices up there.
struct ImportContext {
  bool recompute = false;       // coverage computed rather than read
  TArray<const char16_t *> names{64};  // running name table
  TArray<ZoneVertex> vertices{32};
  // Next unread name in the caller's list of zero-terminated strings. It may be null as long as no
  // definition asks for a name.
  const char16_t *nameCursor = nullptr;
};

// The definition arrays that follow N and C in both stages.
struct DefArrays {
  // Parallel arrays with one entry per layer, except cumProb and flags, which have one per model.
  TArray<uint32_t> fadeClass;
  TArray<float> radius, spacing, density, scale;
  TArray<uint8_t> pattern;
  TArray<uint32_t> modelCount;
  TArray<float> cumProb;
  TArray<uint32_t> flags;
};

// A layer takes six 4-byte values and the pattern byte, 25 in all; a model takes two 4-byte
// values. Two layers and three models make 50 + 24 = 74 bytes.
uint64_t DefArrayBytes(uint32_t layers, uint32_t models) {
  return (uint64_t)layers * 25 + (uint64_t)models * 8;
}

// The whole size is tested before any array is sized, so a damaged count cannot cause a huge
// allocation. It also means that the single reads below cannot fail, which is why their results
// are ignored.
bool ReadDefArrays(Cursor *c, uint32_t layers, uint32_t models, DefArrays *a) {
  if (!c->Has(DefArrayBytes(layers, models)))
    return false;
  a->fadeClass.SetCount(layers);
  a->radius.SetCount(layers);
  a->spacing.SetCount(layers);
  a->density.SetCount(layers);
  a->scale.SetCount(layers);
  a->pattern.SetCount(layers);
  a->modelCount.SetCount(layers);
  a->cumProb.SetCount(models);
  a->flags.SetCount(models);
  for (uint32_t i = 0; i < layers; ++i)
    c->U32(&a->fadeClass[i]);
  for (uint32_t i = 0; i < layers; ++i)
    c->F32(&a->radius[i]);
  for (uint32_t i = 0; i < layers; ++i)
    c->F32(&a->spacing[i]);
  for (uint32_t i = 0; i < layers; ++i)
    c->F32(&a->density[i]);
  for (uint32_t i = 0; i < layers; ++i)
    c->F32(&a->scale[i]);
  for (uint32_t i = 0; i < layers; ++i)
    a->pattern[i] = *c->p++;
  for (uint32_t i = 0; i < layers; ++i)
    c->U32(&a->modelCount[i]);
  for (uint32_t i = 0; i < models; ++i)
    c->F32(&a->cumProb[i]);
  for (uint32_t i = 0; i < models; ++i)
    c->U32(&a->flags[i]);

  // What the definition code asserts on is checked here, as damage.
  uint64_t total = 0;
  // The sum is kept in 64 bits, so counts that would wrap in 32 bits cannot happen to match the
  // model total.
  for (uint32_t i = 0; i < layers; ++i) {
    total += a->modelCount[i];
    if (a->pattern[i] > ZONE_MAX_PATTERN) {
      LogMsg(2, u"Zones: layer pattern %d out of range", (int)a->pattern[i]);
      return false;
    }
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (!(a->scale[i] >= 0 && a->scale[i] <= 0.5f)) {
      LogMsg(2, u"Zones: layer scale out of range");
      return false;
    }
  }
  if (total != models) {
    LogMsg(2, u"Zones: layer model counts do not add up to the model total");
    return false;
  }
  return true;
}

// The Bloated sub-chunk header of `tag`; the length must fit.
bool ReadSub(Cursor *c, uint32_t tag, uint32_t *bytes) {
  if (!MsChunkRead(MAP_STAGE_BLOAT, &c->p, c->end, tag, bytes))
    return false;
  return c->Has(*bytes);
}

bool ZnImportHeader(ImportContext *, Zones *, Cursor *c) {
  uint32_t magic, version;
  return c->U32(&magic) && c->U32(&version) && magic == ZONES_MAGIC && version == ZONES_VERSION;
}

// Has to run before the groundcover and zone readers: it fills the name table that the first
// indexes and the definition table that the second checks ids against.
bool ZnImportDefs(ImportContext *ctx, Zones *zones, Cursor *c) {
  uint32_t bytes, count;
  if (!ReadSub(c, SUB_DEFS, &bytes) || !c->U32(&count))
    return false;
  DefArrays a;
  TArray<char16_t> nameBlock;
  for (uint32_t d = 0; d < count; ++d) {
    uint32_t id, layers, models;
    if (!c->U32(&id) || !c->U32(&layers) || !c->U32(&models) || !ReadDefArrays(c, layers, models, &a))
      return false;
    // Each definition takes the next `models` names of the dependency list.
    nameBlock.SetCount(0);
    for (uint32_t m = 0; m < models; ++m) {
      const char16_t *name = ctx->nameCursor;
      // An empty name marks the end of the dependency list, so the cursor must not step over it.
      if (!name || !*name) {
        LogMsg(2, u"Zones: dependency list has too few model names");
        return false;
      }
      // The terminator is counted in, so nameBlock becomes a run of zero-terminated names in model
      // order, and the cursor lands on the next name.
      uint32_t chars = StrLen(name) + 1;
      ctx->nameCursor += chars;
      ctx->names.Add(name);
      nameBlock.Append(name, chars);
    }
    // An id whose slot is already filled is refused as a duplicate. Id 0 skips that test, and an
    // id past the current table passes up to the limit.
    if (id > ZONE_MAX_DEF_ID || (id && id < zones->m_defArray.Count() && zones->m_defArray[id])) {
      LogMsg(2, u"Zones: bad zone definition id %u", id);
      return false;
    }
    // The descriptor points into arrays that the next round of the loop refills.
    const ZoneDefDesc desc = {layers,          a.fadeClass.Ptr(), a.radius.Ptr(), a.spacing.Ptr(),
                              a.density.Ptr(), a.scale.Ptr(),     a.pattern.Ptr(), a.modelCount.Ptr(),
                              a.cumProb.Ptr(), a.flags.Ptr(),     nameBlock.Ptr()};
    ZnDefCreate(zones, id, nullptr, desc);
  }
  return true;
}

// Count byte, name indices, then packed 4-bit size codes, low nibble first.
bool ZnImportGroundcover(ImportContext *ctx, Zones *zones, Cursor *c) {
  uint32_t bytes, count;
  if (!ReadSub(c, SUB_GROUNDCOVER, &bytes))
    return false;
  // The fields are read through a cursor bounded by this sub-chunk's length, while the main cursor
  // moves past it at once. Spare bytes at the end of the body are therefore skipped.
  Cursor body = {c->p, c->p + bytes};
  c->p += bytes;
  if (!body.U8(&count))
    return false;
  if (!count)
    return true;
  const uint8_t *indices, *codes;
  // The code bytes are rounded up: five names need three bytes, the last high nibble being unused.
  if (!body.Bytes((uint64_t)count * 4, &indices) || !body.Bytes((count + 1) / 2, &codes))
    return false;
  // The count came from a single byte, so 255 entries are enough.
  const char16_t *names[255];
  uint8_t sizeCodes[255];
  for (uint32_t i = 0; i < count; ++i) {
    // The index runs over the names of all definitions together, in the order they were read.
    uint32_t index = ByteGetLe32(indices + 4 * i);
    if (index >= ctx->names.Count()) {
      LogMsg(2, u"Zones: groundcover name index %u past the name list", index);
      return false;
    }
    names[i] = ctx->names[index];
    // An even entry takes the low nibble and an odd one the high: bytes 0x21, 0x03 with a count of
    // 3 give codes 1, 2, 3.
    sizeCodes[i] = (uint8_t)((codes[i / 2] >> (4 * (i & 1))) & 0xF);
  }
  ZnGroundcoverRegister(zones, names, sizeCodes, count);
  return true;
}

// Fewer than three or more than a hundred vertices: the record is skipped.
bool ZoneVertexCountOk(uint32_t n) {
  if (n > ZONE_MAX_VERTICES) {
    LogMsg(2, u"Zone vertex count exceeded 100");
    return false;
  }
  if (n < 3) {
    LogMsg(2, u"Zone vertex count below 3");
    return false;
  }
  return true;
}

// The output is resized to n, so one array can serve every zone of a chunk without keeping old
// vertices.
bool ReadVertices(Cursor *c, uint32_t n, TArray<ZoneVertex> *out) {
  if (!c->Has((uint64_t)n * 8))
    return false;
  out->SetCount(n);
  for (uint32_t i = 0; i < n; ++i) {
    c->F32(&(*out)[i].x);
    c->F32(&(*out)[i].y);
  }
  return true;
}

// Id 0 is accepted without a lookup, since slot 0 of the table holds the null put there at
// construction.
bool DefIdKnown(Zones *zones, uint32_t id) {
  if (!id)
    return true;
  if (id < zones->m_defArray.Count() && zones->m_defArray[id])
    return true;
  LogMsg(2, u"Zones: zone names unknown definition id %u", id);
  return false;
}

// Cuts the allocation down to the count; called after the last zone has been added, when these
// arrays have stopped growing.
void TrimStore(ZoneStore *store) {
  store->m_nodes.SetAlloc(store->m_nodes.Count(), store->m_nodes.Count());
  store->m_coverage.SetAlloc(store->m_coverage.Count(), store->m_coverage.Count());
  store->m_vertices.SetAlloc(store->m_vertices.Count(), store->m_vertices.Count());
}

// A record with a bad vertex count is still read to its end, offset and rectangle included, so
// that the cursor stands on the next record. Other damage fails the whole import.
bool ZnImportZones(ImportContext *ctx, Zones *zones, Cursor *c) {
  uint32_t bytes, count;
  if (!ReadSub(c, SUB_ZONES, &bytes) || !c->U32(&count))
    return false;
  for (uint32_t z = 0; z < count; ++z) {
    uint32_t defId, seed, n;
    float altitude;
    if (!c->U32(&defId) || !c->U8(&seed) || !c->F32(&altitude) || !c->U32(&n))
      return false;
    bool keep = ZoneVertexCountOk(n);
    if (keep) {
      if (!ReadVertices(c, n, &ctx->vertices))
        return false;
    } else if (!c->Has((uint64_t)n * 8)) {
      return false;
    } else {
      c->p += (size_t)n * 8;
    }
    uint32_t offset;
    int32_t rect[4];
    if (!c->U32(&offset))
      return false;
    for (int32_t &v : rect) {
      uint32_t u;
      if (!c->U32(&u))
        return false;
      v = (int32_t)u;
    }
    if (!keep)
      continue;
    if (!DefIdKnown(zones, defId))
      return false;
    // A NaN or infinite altitude becomes 0 instead of failing the load.
    if (!std::isfinite(altitude))
      altitude = 0;
    // An offset of -1 makes ZnZoneAdd compute the coverage. A stored offset above 0x7FFFFFFF turns
    // negative in the cast and is refused below.
    int32_t coverageOffset = ctx->recompute ? -1 : (int32_t)offset;
    if (!ctx->recompute) {
      // The bitmap itself is checked once the coverage bytes are in.
      int64_t width = (int64_t)rect[2] - rect[0];
      // A byte of the bitmap covers four columns, hence the multiple of 4. An empty rectangle
      // passes.
      if (coverageOffset < 0 || width < 0 || width % 4 || rect[3] < rect[1]) {
        LogMsg(2, u"Zones: bad zone coverage rectangle");
        return false;
      }
    }
    // The altitude is rounded to a whole unit; in the default rounding mode 2.5 becomes 2.
    ZnZoneAdd(zones, defId, ctx->vertices.Ptr(), n, (int32_t)seed, std::nearbyint(altitude),
              coverageOffset, rect);
  }
  TrimStore(&zones->m_store);
  return true;
}

// Runs after the zones, because it checks the offset and rectangle each of them brought.
bool ZnImportCoverage(ImportContext *ctx, Zones *zones, Cursor *c) {
  uint32_t bytes;
  if (!ReadSub(c, SUB_COVERAGE, &bytes))
    return false;
  const uint8_t *body = c->p;
  c->p += bytes;
  if (ctx->recompute)
    return true;
  ZoneStore *store = &zones->m_store;
  // Replaces whatever the store holds, since the zones' offsets count from the first byte of this
  // body.
  store->m_coverage.SetCount(0);
  store->m_coverage.Append(body, bytes);
  // Every zone's bitmap must lie inside the bytes.
  for (uint32_t i = 0; i < store->m_zones.Count(); ++i) {
    const IZones::Zone *zone = store->m_zones[i];
    const int32_t *r = zone->coverageRect;
    // Bytes of the bitmap: a rectangle 8 wide and 3 high takes 8 / 4 * 3 = 6. With 32-bit corners
    // the product stays below 2^62, so adding the offset cannot wrap.
    uint64_t size = (uint64_t)((int64_t)r[2] - r[0]) / 4 * (uint64_t)((int64_t)r[3] - r[1]);
    if ((uint64_t)zone->coverageOffset + size > bytes) {
      LogMsg(2, u"Zones: zone coverage past the coverage bytes");
      return false;
    }
  }
  return true;
}

// A chunk cut off before its end tag is refused, even if all zones were read.
bool ZnImportEnd(ImportContext *, Zones *, Cursor *c) {
  uint32_t bytes;
  return ReadSub(c, MS_CHUNK_TAG_END, &bytes);
}

// Returns null on any damage. The names are read in place, so the list must outlive the import.
Zones *ZnImport(const float rect[4], uint32_t mapFlags, uint32_t dataBytes, const void *data,
                const char16_t *names, bool live) {
  ASSERT_MSG(!dataBytes || data, "!bloatDataLength || bloatData");
  Zones *zones = ZnConstructObject(rect, mapFlags, live);
  ImportContext ctx;
  ctx.nameCursor = names;
  const uint8_t *bytes = (const uint8_t *)data;
  Cursor c = {bytes, bytes + dataBytes};
  // The chain stops at the first failure, and its order is that of the data and of the
  // dependencies: names and definitions, then their users.
  bool ok = ZnImportHeader(&ctx, zones, &c) && ZnImportDefs(&ctx, zones, &c) &&
            ZnImportGroundcover(&ctx, zones, &c) && ZnImportZones(&ctx, zones, &c) &&
            ZnImportCoverage(&ctx, zones, &c) && ZnImportEnd(&ctx, zones, &c);
  if (!ok) {
    // Zones and definitions added before the failure go with the object.
    ZnDestroy(zones);
    return nullptr;
  }
  return zones;
}

//-----------------------------------------------------------------------------
// Bloat

bool ZnBloatHeader(Cursor *c, TArray<uint8_t> *out) {
  uint32_t magic, version;
  if (!c->U32(&magic) || !c->U8(&version) || magic != ZONES_MAGIC || version != ZONES_VERSION)
    return false;
  MsAppendU32(out, ZONES_MAGIC);
  MsAppendU32(out, ZONES_VERSION);
  return true;
}

// The Stripped definitions and zones start with a bare tag byte and have no length, so they must
// be parsed to find their end.
bool ReadStripTag(Cursor *c, uint32_t tag) {
  uint32_t got;
  return c->U8(&got) && got == tag;
}

// Steps over 16-bit characters up to and including the zero; false if the data ends before one.
bool SkipString(Cursor *c) {
  while (c->Has(2)) {
    uint32_t ch = ByteGetLe16(c->p);
    c->p += 2;
    if (!ch)
      return true;
  }
  return false;
}

// Drops each definition's name string and copies the rest byte for byte. The array values are not
// examined here; ReadDefArrays does that at load.
bool ZnBloatDefs(Cursor *c, TArray<uint8_t> *out) {
  uint32_t count;
  if (!ReadStripTag(c, SUB_DEFS) || !c->U32(&count))
    return false;
  uint32_t lengthPos;
  // The length is not known yet, so 0 is written and lengthPos remembers where MsChunkEnd has to
  // put it.
  MsChunkBegin(MAP_STAGE_BLOAT, SUB_DEFS, 0, &lengthPos, out);
  MsAppendU32(out, count);
  for (uint32_t d = 0; d < count; ++d) {
    uint32_t id, layers, models;
    if (!c->U32(&id) || !SkipString(c) || !c->U32(&layers) || !c->U32(&models))
      return false;
    uint64_t bytes = DefArrayBytes(layers, models);
    // The arrays are always followed by more of the chunk.
    if (!c->Has(bytes + 1))
      return false;
    MsAppendU32(out, id);
    MsAppendU32(out, layers);
    MsAppendU32(out, models);
    out->Append(c->p, (uint32_t)bytes);
    c->p += bytes;
  }
  MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
  return true;
}

// A sub-chunk that keeps its length in both stages, copied as it stands.
bool ZnBloatCopy(Cursor *c, uint32_t tag, TArray<uint8_t> *out) {
  // Taken before the header is read, so that the copy includes the header.
  const uint8_t *start = c->p;
  uint32_t bytes;
  if (!MsChunkRead(MAP_STAGE_BLOAT, &c->p, c->end, tag, &bytes) || !c->Has(bytes))
    return false;
  c->p += bytes;
  out->Append(start, (uint32_t)(c->p - start));
  return true;
}

// Works in two passes: all zones are added first, which computes their coverage, and then written
// from the store. The count written is that of the zones kept, which may be lower than the one
// read.
bool ZnBloatZones(Cursor *c, Zones *zones, TArray<uint8_t> *out) {
  uint32_t count;
  if (!ReadStripTag(c, SUB_ZONES) || !c->U32(&count))
    return false;
  TArray<uint32_t> defIds;
  TArray<ZoneVertex> vertices{32};
  for (uint32_t z = 0; z < count; ++z) {
    uint32_t defId, seed, code, n;
    if (!c->U32(&defId) || !c->U8(&seed) || !c->U16(&code) || !c->U32(&n))
      return false;
    if (!ZoneVertexCountOk(n)) {
      if (!c->Has((uint64_t)n * 8))
        return false;
      c->p += (size_t)n * 8;
      continue;
    }
    if (!ReadVertices(c, n, &vertices))
      return false;
    // This object has no definitions, so the zone is added with id 0 and the real id is kept
    // aside.
    ZnZoneAdd(zones, 0, vertices.Ptr(), n, (int32_t)seed, ZnAltitudeFromCode(code), -1, nullptr);
    // Skipped records add neither a zone nor an id, so defIds[i] stays the id of m_zones[i].
    defIds.Add(defId);
  }
  ZoneStore *store = &zones->m_store;
  TrimStore(store);

  uint32_t lengthPos;
  MsChunkBegin(MAP_STAGE_BLOAT, SUB_ZONES, 0, &lengthPos, out);
  MsAppendU32(out, store->m_zones.Count());
  for (uint32_t i = 0; i < store->m_zones.Count(); ++i) {
    const IZones::Zone *zone = store->m_zones[i];
    MsAppendU32(out, defIds[i]);
    out->Add((uint8_t)zone->seed);
    MsAppendFloat(out, zone->refAltitude);
    MsAppendU32(out, zone->vertexCount);
    for (uint32_t v = 0; v < zone->vertexCount; ++v) {
      MsAppendFloat(out, store->m_vertices[zone->firstVertex + v].x);
      MsAppendFloat(out, store->m_vertices[zone->firstVertex + v].y);
    }
    // The offset and rectangle come from the computed coverage and refer to the bytes that
    // ZnBloatCoverage writes next.
    MsAppendU32(out, (uint32_t)zone->coverageOffset);
    for (int32_t r : zone->coverageRect)
      MsAppendU32(out, (uint32_t)r);
  }
  MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
  return true;
}

void ZnBloatCoverage(Zones *zones, TArray<uint8_t> *out) {
  const TArray<uint8_t> &coverage = zones->m_store.m_coverage;
  // The length is already final, so no position is asked for and no MsChunkEnd follows.
  MsChunkBegin(MAP_STAGE_BLOAT, SUB_COVERAGE, coverage.Count(), nullptr, out);
  out->Append(coverage.Ptr(), coverage.Count());
}

}  // namespace

// Stripped altitude codes step 50,000 / 65,536 units from -25,000.
float ZnAltitudeFromCode(uint32_t code) {
  // Code 0 gives -25,000, code 32,768 gives 0 and the highest, 65,535, about 24,999.24.
  return (float)code * 0.762939453125f - 25000.0f;
}

// The atlas hook is optional. It and the prop refill run after the whole import has succeeded, so
// neither sees a partly read object.
Zones *ZnLoad(const float rect[4], uint32_t mapFlags, uint32_t bloatDataLength, const void *bloatData,
              const char16_t *names) {
  Zones *zones = ZnImport(rect, mapFlags, bloatDataLength, bloatData, names, true);
  if (!zones)
    return nullptr;
  const ZnClusterHooks *hooks = ZnGetClusterHooks();
  if (hooks && hooks->buildAtlas)
    hooks->buildAtlas(zones);
  ZnPropMapRefill(zones);
  return zones;
}

// Appends to the buffer and keeps what the caller already had in it.
bool ZnBloat(const float rect[4], uint32_t mapFlags, uint32_t stripDataLength, const void *stripData,
             TArray<uint8_t> *buffer) {
  ASSERT_MSG(!stripDataLength || stripData, "!stripDataLength || stripData");
  ASSERT_MSG(buffer, "buffer");
  // A scratch object without a partition, destroyed on success and on failure alike.
  Zones *zones = ZnConstructObject(rect, mapFlags, false);
  const uint8_t *bytes = (const uint8_t *)stripData;
  Cursor c = {bytes, bytes + stripDataLength};
  uint32_t start = buffer->Count();
  bool ok = ZnBloatHeader(&c, buffer) && ZnBloatDefs(&c, buffer) &&
            ZnBloatCopy(&c, SUB_GROUNDCOVER, buffer) && ZnBloatZones(&c, zones, buffer);
  if (ok) {
    // The Stripped stage has no coverage sub-chunk; it is inserted here, between the zones and the
    // end tag.
    ZnBloatCoverage(zones, buffer);
    ok = ZnBloatCopy(&c, MS_CHUNK_TAG_END, buffer);
  }
  // A failed bloat cuts its partial output off again, leaving the buffer at its old length.
  if (!ok)
    buffer->SetCount(start);
  ZnDestroy(zones);
  return ok;
}
