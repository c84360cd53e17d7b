// The Props chunk: the Bloated stage the map loads and the conversion of
// the shipped Stripped stage into it.
#include <cmath>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"
#include "engine/map/props/props_internal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/mspathpack.h"

namespace {

constexpr uint32_t PROPS_MAGIC = 0x39583392;
constexpr uint32_t PROPS_VERSION = 17;
constexpr uint32_t PROPS_VERSION_ALT = 18;  // same layout
// The u32 magic plus a single version byte; the first sub-chunk follows directly.
constexpr uint32_t PROPS_HEADER_BYTES = 5;
// u16 file index at 0, position at 2, up at 14, forward at 26, scale at 38, radius at 42, flags
// byte at 46, point count byte at 47. The record's points follow it, 8 bytes each.
constexpr uint32_t BLOAT_RECORD_BYTES = 48;
// u16 file index at 0, position at 2, three angle bytes at 14, then one byte each for scale, flags
// and point count. The points follow as pairs of 16-bit offsets.
constexpr uint32_t STRIP_RECORD_BYTES = 20;
// Three floats, two u32 and two u16: 12 + 8 + 4 bytes. ImportCollision and PropsBloat spell out
// the same offsets and must change together.
constexpr uint32_t PATH_POINT_BYTES = 24;

// The sub-chunks must stand in this order in the data; only the textures may be absent.
enum : uint32_t {
  SUB_PROPS = 0,
  SUB_COLLISION = 1,
  SUB_MAP_TABLE = 2,
  SUB_PORTALS = 3,
  SUB_IDS = 4,
  SUB_TEXTURES = 6,
};

// The cursor moves past the header even when the magic or version is wrong, so a false result
// means the caller has to stop.
bool ReadHeader(const uint8_t **cursor, const uint8_t *end) {
  if ((size_t)(end - *cursor) < PROPS_HEADER_BYTES)
    return false;
  uint32_t magic = ByteGetLe32(*cursor);
  uint32_t version = (*cursor)[4];
  *cursor += PROPS_HEADER_BYTES;
  return magic == PROPS_MAGIC && (version == PROPS_VERSION || version == PROPS_VERSION_ALT);
}

// A Bloated sub-chunk's body as [*body, *bodyEnd); the cursor moves past it.
bool ReadBody(const uint8_t **cursor, const uint8_t *end, uint32_t tag, const uint8_t **body,
              const uint8_t **bodyEnd) {
  uint32_t bytes;
  // The declared length is checked against what is left before the body is handed out. The cursor
  // then jumps by that length, so body bytes an importer does not read are skipped.
  if (!MsChunkRead(MAP_STAGE_BLOAT, cursor, end, tag, &bytes) ||
      (size_t)(end - *cursor) < bytes)
    return false;
  *body = *cursor;
  *bodyEnd = *cursor + bytes;
  *cursor = *bodyEnd;
  return true;
}

// The size is 64 bits wide so that a u32 count times an item size does not wrap. p must not lie
// past end, since a negative difference would become a huge one.
bool Has(const uint8_t *p, const uint8_t *end, uint64_t bytes) {
  return (uint64_t)(end - p) >= bytes;
}

void GetVec(const uint8_t *p, float v[3]) {
  for (uint32_t i = 0; i < 3; ++i)
    v[i] = MsGetFloat(p + 4 * i);
}

// State handed from one Import function to the next: each reads its sub-chunk at cursor and leaves
// cursor at the following one.
struct Import {
  Props *props;
  const uint8_t *cursor;
  const uint8_t *end;
  const char16_t *fileNames;
  MsPathPack names;
  // When false, the collision, map table and portal sub-chunks are still read and checked, but
  // nothing of them is stored.
  bool keep;
};

bool ImportProps(Import *im) {
  const uint8_t *p, *end;
  if (!ReadBody(&im->cursor, im->end, SUB_PROPS, &p, &end) || !Has(p, end, 2))
    return false;
  uint32_t count = ByteGetLe16(p);
  p += 2;
  if (!count)
    return true;
  MsPathPackBuild(&im->names, im->fileNames);
  im->props->propArray.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!Has(p, end, BLOAT_RECORD_BYTES))
      return false;
    uint32_t fileIndex = ByteGetLe16(p);
    // A prop without a valid model file name fails the whole import, unlike a bad texture index in
    // ImportTextures.
    if (!MsPathPackIsValid(&im->names, fileIndex))
      return false;
    float position[3], up[3], forward[3];
    GetVec(p + 2, position);
    GetVec(p + 14, up);
    GetVec(p + 26, forward);
    float scale = MsGetFloat(p + 38);
    float radius = MsGetFloat(p + 42);
    uint32_t flags = p[46];
    uint32_t n = p[47];
    p += BLOAT_RECORD_BYTES;
    // The point run is variable, so it needs its own check after the fixed record; n is one byte,
    // which limits the run to 255 points or 2,040 bytes.
    if (!Has(p, end, 8 * (uint64_t)n))
      return false;
    IProps::Prop *prop = PropAdd(im->props, MsPathPackGet(&im->names, fileIndex), position, up,
                                 forward, scale, radius, flags);
    if (n) {
      // The prop keeps an index into the shared points array, not a pointer, so it stays right
      // when later props make that array grow.
      prop->pointCount = n;
      prop->firstPoint = PropAllocPoints(im->props, n);
      for (uint32_t k = 0; k < n; ++k, p += 8)
        im->props->points[prop->firstPoint + k] = {MsGetFloat(p), MsGetFloat(p + 4)};
    }
  }
  return true;
}

// Sub-chunks 1 to 3: u32 count and count fixed-size items.
bool ImportCounted(Import *im, uint32_t tag, uint32_t itemBytes, const uint8_t **items,
                   uint32_t *count) {
  const uint8_t *p, *end;
  if (!ReadBody(&im->cursor, im->end, tag, &p, &end) || !Has(p, end, 4))
    return false;
  *count = ByteGetLe32(p);
  *items = p + 4;
  // Widening before the multiplication matters: 0x20000000 items of 8 bytes would wrap to 0 in 32
  // bits and pass. The outputs are set before this check and may be used only on true.
  return Has(p + 4, end, (uint64_t)*count * itemBytes);
}

bool ImportCollision(Import *im) {
  const uint8_t *p;
  uint32_t count;
  if (!ImportCounted(im, SUB_COLLISION, PATH_POINT_BYTES, &p, &count))
    return false;
  // Tested only after the read, because the cursor has to pass the sub-chunk either way.
  if (!im->keep)
    return true;
  PropPathPoint *out = im->props->collisionPoints.Grow(count);
  for (uint32_t i = 0; i < count; ++i, p += PATH_POINT_BYTES)
    out[i] = {MsGetFloat(p),           MsGetFloat(p + 4),      MsGetFloat(p + 8),
              ByteGetLe32(p + 12),     ByteGetLe32(p + 16),    ByteGetLe16(p + 20),
              ByteGetLe16(p + 22)};
  return true;
}

bool ImportMapTable(Import *im) {
  const uint8_t *p;
  uint32_t count;
  if (!ImportCounted(im, SUB_MAP_TABLE, 2, &p, &count))
    return false;
  if (!im->keep)
    return true;
  uint16_t *out = im->props->mapTable.Grow(count);
  for (uint32_t i = 0; i < count; ++i, p += 2)
    out[i] = ByteGetLe16(p);
  return true;
}

bool ImportPortals(Import *im) {
  const uint8_t *p;
  uint32_t count;
  if (!ImportCounted(im, SUB_PORTALS, 8, &p, &count))
    return false;
  if (!im->keep)
    return true;
  PropPoint *out = im->props->portalPoints.Grow(count);
  for (uint32_t i = 0; i < count; ++i, p += 8)
    out[i] = {MsGetFloat(p), MsGetFloat(p + 4)};
  return true;
}

// Runs after ImportProps, since each entry (u16 id, u16 prop index) refers to a prop by its place
// in propArray.
bool ImportIds(Import *im) {
  const uint8_t *p, *end;
  if (!ReadBody(&im->cursor, im->end, SUB_IDS, &p, &end) || !Has(p, end, 2))
    return false;
  uint32_t count = ByteGetLe16(p);
  p += 2;
  if (!Has(p, end, 4 * (uint64_t)count))
    return false;
  Props *props = im->props;
  for (uint32_t i = 0; i < count; ++i, p += 4) {
    uint32_t id = ByteGetLe16(p);
    uint32_t propIndex = ByteGetLe16(p + 2);
    // An id of a prop that is not there is damaged data, not a caller's fault.
    if (propIndex >= props->propArray.Count())
      return false;
    // The hash maps the id to its record, while the prop stores the record number plus one, so 0
    // never names a record. If an id occurs twice, the hash leads to the later record.
    uint32_t record = props->ids.Add(PropIdRecord{id, propIndex});
    props->idHash[id] = record;
    IProps::Prop *prop = props->propArray[propIndex];
    prop->idRecord = record + 1;
    // PropCreateModel gives props with PROP_FLAG_HAS_ID an infinite fade distance;
    // PROP_FLAG_KEEP_FADE exempts a prop from that here.
    if (!(prop->flags & PROP_FLAG_KEEP_FADE))
      prop->flags |= PROP_FLAG_HAS_ID;
  }
  return true;
}

// The sub-chunk is optional, so its tag is looked at first; any other tag counts as success with
// nothing read.
bool ImportTextures(Import *im) {
  const uint8_t *start = im->cursor;
  uint32_t tag, bytes;
  if (!MsChunkReadAny(MAP_STAGE_BLOAT, &im->cursor, im->end, &tag, &bytes) ||
      tag != SUB_TEXTURES) {
    // The chunk found here is most likely the end marker, which ImportEnd still has to read from
    // its tag.
    im->cursor = start;
    return true;
  }
  // Back to the tag, so that ReadBody can read it again and check the length.
  im->cursor = start;
  const uint8_t *p, *end;
  // One byte that must be 0, then the u16 count.
  if (!ReadBody(&im->cursor, im->end, SUB_TEXTURES, &p, &end) || !Has(p, end, 3) || p[0] != 0)
    return false;
  uint32_t count = ByteGetLe16(p + 1);
  p += 3;
  if (!Has(p, end, 4 * (uint64_t)count))
    return false;
  if (count && !im->names.m_charIndex.Count())
    MsPathPackBuild(&im->names, im->fileNames);
  Props *props = im->props;
  for (uint32_t i = 0; i < count; ++i, p += 4) {
    uint32_t propIndex = ByteGetLe16(p);
    uint32_t fileIndex = ByteGetLe16(p + 2);
    if (propIndex >= props->propArray.Count())
      return false;
    IProps::Prop *prop = props->propArray[propIndex];
    // The prop owns its copy of the name, so a second entry for the same prop frees the first and
    // the last one wins.
    if (prop->textureName)
      MemFree(prop->textureName);
    // An invalid file index is tolerated: the name becomes null and PropCreateModel loads no
    // texture for the prop.
    prop->textureName = MsPathPackIsValid(&im->names, fileIndex)
                            ? StrDup(MsPathPackGet(&im->names, fileIndex))
                            : nullptr;
  }
  return true;
}

bool ImportEnd(Import *im) {
  const uint8_t *p, *end;
  return ReadBody(&im->cursor, im->end, MS_CHUNK_TAG_END, &p, &end);
}

}  // namespace

// Returns a new Props that the caller owns, or null when any sub-chunk is damaged or out of order.
Props *PropsImport(const float rect[4], uint32_t dataBytes, const void *data,
                   const char16_t *fileNames, uint32_t keepPathData) {
  ASSERT_MSG(dataBytes, "dataBytes");
  ASSERT_MSG(data, "data");
  Import im;
  im.props = PropsCreate(rect);
  im.cursor = static_cast<const uint8_t *>(data);
  im.end = im.cursor + dataBytes;
  im.fileNames = fileNames;
  im.keep = keepPathData != 0;
  // Each step starts where the one before left the cursor, and the chain stops at the first
  // failure. Ids and textures also need the props to be there already.
  bool ok = ReadHeader(&im.cursor, im.end) && ImportProps(&im) && ImportCollision(&im) &&
            ImportMapTable(&im) && ImportPortals(&im) && ImportIds(&im) &&
            ImportTextures(&im) && ImportEnd(&im);
  if (ok)
    return im.props;
  // A failure can come after many props were added, so the half-filled object is destroyed here.
  PropsDestroy(im.props);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Bloat

namespace {

// Goes through the bit pattern and bytes because the record fields are unaligned, such as the
// position at offset 2.
void PutFloat(uint8_t *p, float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  BytePutLe32(p, bits);
}

// Copies a Stripped sub-chunk of u16 count and count 4-byte entries.
bool CopyEntries(const uint8_t **cursor, const uint8_t *end, uint32_t *count,
                 const uint8_t **entries) {
  // Nothing is copied yet: entries points into the input and lives only as long as it does. On
  // failure the cursor stays where it was.
  if (!Has(*cursor, end, 2))
    return false;
  *count = ByteGetLe16(*cursor);
  *entries = *cursor + 2;
  if (!Has(*entries, end, 4 * (uint64_t)*count))
    return false;
  *cursor = *entries + 4 * *count;
  return true;
}

}  // namespace

// Appends to the buffer without clearing it; after a false result it may hold a partial chunk that
// the caller must not use. Stripped sub-chunks are read without a length, so the end of each is
// found only by walking its contents to the last entry.
bool PropsBloat(uint32_t dataBytes, const void *data, const char16_t *fileNames, MsProgress *,
                TArray<uint8_t> *buffer) {
  ASSERT_MSG(dataBytes, "dataBytes");
  ASSERT_MSG(data, "data");
  ASSERT_MSG(buffer, "buffer");
  const uint8_t *cursor = static_cast<const uint8_t *>(data);
  const uint8_t *end = cursor + dataBytes;

  // 1. Header
  if (!ReadHeader(&cursor, end))
    return false;
  MsAppendU32(buffer, PROPS_MAGIC);
  // Version 18 input also comes out as 17, which the shared layout allows.
  buffer->Add((uint8_t)PROPS_VERSION);

  // 2. Props
  if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, SUB_PROPS, nullptr) || !Has(cursor, end, 2))
    return false;
  uint32_t count = ByteGetLe16(cursor);
  cursor += 2;
  uint32_t lengthPos;
  // The size depends on the point counts still to be read, so the length is left at 0 and
  // MsChunkEnd completes it through lengthPos.
  MsChunkBegin(MAP_STAGE_BLOAT, SUB_PROPS, 0, &lengthPos, buffer);
  BytePutLe16(buffer->Grow(2), (uint16_t)count);
  MsPathPack names;
  MsPathPackBuild(&names, fileNames);
  TArray<PropBloatRecord> records;
  // Offsets, not pointers, because the buffer may move each time it grows.
  TArray<uint32_t> recordAt;  // each record's offset in the buffer
  TArray<PropPoint> points;
  // One angle byte covers a full turn in 256 steps, so 64 is a quarter turn, about 1.5708.
  const float angleUnit = 6.2831854820251465f / 256.0f;
  for (uint32_t i = 0; i < count; ++i) {
    if (!Has(cursor, end, STRIP_RECORD_BYTES))
      return false;
    const uint8_t *r = cursor;
    uint32_t n = r[19];
    cursor += STRIP_RECORD_BYTES;
    if (!Has(cursor, end, 4 * (uint64_t)n))
      return false;
    PropBloatRecord rec;
    rec.fileIndex = ByteGetLe16(r);
    GetVec(r + 2, rec.position);
    const float angles[3] = {r[14] * angleUnit, r[15] * angleUnit, r[16] * angleUnit};
    PropOrientFromAngles(angles, rec.forward, rec.up);
    // Maps the byte to a scale just above 0 up to just below 2: 0 gives 0.0078125, 128 gives
    // 1.00390625 and 255 about 1.9922.
    rec.scale = r[17] * (1.9921875f / 256.0f) + 0.0078125f;
    // The Stripped record has no radius. It stays 0 until PropPathBuild has run, and is then
    // written into the finished record.
    rec.radius = 0.0f;
    rec.flags = r[18];
    rec.pointCount = n;
    // The points array may still move while it grows, so the pointer is set after the loop.
    rec.points = nullptr;
    recordAt.Add(buffer->Count());
    // w is valid only until the buffer grows again; record and points are therefore reserved in
    // one piece.
    uint8_t *w = buffer->Grow(BLOAT_RECORD_BYTES + 8 * n);
    BytePutLe16(w, (uint16_t)rec.fileIndex);
    for (uint32_t k = 0; k < 3; ++k) {
      PutFloat(w + 2 + 4 * k, rec.position[k]);
      PutFloat(w + 14 + 4 * k, rec.up[k]);
      PutFloat(w + 26 + 4 * k, rec.forward[k]);
    }
    PutFloat(w + 38, rec.scale);
    PutFloat(w + 42, 0.0f);
    w[46] = (uint8_t)rec.flags;
    w[47] = (uint8_t)n;
    w += BLOAT_RECORD_BYTES;
    // Stripped points are whole-unit signed offsets from the prop, Bloated ones absolute floats:
    // with the prop at x 1000, an offset of -24 becomes 976.
    for (uint32_t k = 0; k < n; ++k, cursor += 4, w += 8) {
      PropPoint point = {rec.position[0] + (float)(int16_t)ByteGetLe16(cursor),
                         rec.position[1] + (float)(int16_t)ByteGetLe16(cursor + 2)};
      PutFloat(w, point.x);
      PutFloat(w + 4, point.y);
      points.Add(point);
    }
    records.Add(rec);
  }
  // The points array is final now: hand each record its run.
  for (uint32_t i = 0, at = 0; i < records.Count(); at += records[i].pointCount, ++i)
    records[i].points = points.Ptr() + at;

  TArray<PropPathPoint> collisionPoints;
  TArray<uint16_t> mapTable;
  TArray<PropPoint> portalPoints;
  if (!PropPathBuild(fileNames, &records, &collisionPoints, &mapTable, &portalPoints))
    return false;
  // Puts the radius into each record at offset 42. This needs the final records from PropPathBuild
  // and must come before the sub-chunk is closed.
  for (uint32_t i = 0; i < records.Count(); ++i)
    PutFloat(buffer->Ptr() + recordAt[i] + 42, records[i].radius);
  MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, buffer);

  // 3-5. Pathing data
  MsChunkBegin(MAP_STAGE_BLOAT, SUB_COLLISION, 4 + PATH_POINT_BYTES * collisionPoints.Count(),
               nullptr, buffer);
  // From here on the sizes are known in advance: 4 bytes for this count plus the items, as given
  // to MsChunkBegin.
  MsAppendU32(buffer, collisionPoints.Count());
  for (uint32_t i = 0; i < collisionPoints.Count(); ++i) {
    const PropPathPoint &pt = collisionPoints[i];
    uint8_t *w = buffer->Grow(PATH_POINT_BYTES);
    PutFloat(w, pt.x);
    PutFloat(w + 4, pt.y);
    PutFloat(w + 8, pt.z);
    BytePutLe32(w + 12, pt.map);
    BytePutLe32(w + 16, pt.flags);
    BytePutLe16(w + 20, pt.portalId);
    BytePutLe16(w + 22, pt.linkMap);
  }
  MsChunkBegin(MAP_STAGE_BLOAT, SUB_MAP_TABLE, 4 + 2 * mapTable.Count(), nullptr, buffer);
  MsAppendU32(buffer, mapTable.Count());
  for (uint32_t i = 0; i < mapTable.Count(); ++i)
    BytePutLe16(buffer->Grow(2), mapTable[i]);
  MsChunkBegin(MAP_STAGE_BLOAT, SUB_PORTALS, 4 + 8 * portalPoints.Count(), nullptr, buffer);
  MsAppendU32(buffer, portalPoints.Count());
  for (uint32_t i = 0; i < portalPoints.Count(); ++i) {
    MsAppendFloat(buffer, portalPoints[i].x);
    MsAppendFloat(buffer, portalPoints[i].y);
  }

  // 6. Ids, unchanged
  const uint8_t *entries;
  // The entries have the same form in both stages. Their prop indices are not looked at here;
  // ImportIds checks them on loading.
  if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, SUB_IDS, nullptr) ||
      !CopyEntries(&cursor, end, &count, &entries))
    return false;
  MsChunkBegin(MAP_STAGE_BLOAT, SUB_IDS, 2 + 4 * count, nullptr, buffer);
  BytePutLe16(buffer->Grow(2), (uint16_t)count);
  buffer->Append(entries, 4 * count);

  // 7. Texture names, optional
  const uint8_t *start = cursor;
  uint32_t tag;
  // As in ImportTextures, a different tag means there are no textures, and the cursor goes back
  // for the end marker.
  if (MsChunkReadAny(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr) && tag == SUB_TEXTURES) {
    if (!Has(cursor, end, 1) || *cursor != 0)
      return false;
    ++cursor;
    if (!CopyEntries(&cursor, end, &count, &entries))
      return false;
    MsChunkBegin(MAP_STAGE_BLOAT, SUB_TEXTURES, 3 + 4 * count, nullptr, buffer);
    buffer->Add(0);
    BytePutLe16(buffer->Grow(2), (uint16_t)count);
    buffer->Append(entries, 4 * count);
  } else {
    cursor = start;
  }

  // 8. End
  if (!MsChunkRead(MAP_STAGE_STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr))
    return false;
  MsChunkBegin(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, buffer);
  return true;
}
