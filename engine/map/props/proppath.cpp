// The props' pathing input for the path build: every prop model's pathing
// polylines, simplified and placed in the world. The path maps built from
// them are compared with the author's checksum, so the order and rounding
// here are part of the format.
#include <cmath>
#include <string>
#include <unordered_map>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/props/props_internal.h"
#include "engine/map/services/mspathpack.h"
#include "engine/map/services/mschunk.h"
#include "engine/model/model.h"

namespace {

bool DefaultFileExists(uint32_t fileId) { return FileArchiveExists(nullptr, fileId, 0); }

// The model layer's collision file: pathing points {layer, flags, portal,
// link, x, y, z} and radius records {kind, radius, two more floats}.
bool DefaultReadPathData(const char16_t *fileName, TArray<PropModelPathPoint> *points,
                         TArray<PropModelRadius> *radii) {
  // Each point record is four bytes followed by three floats at offsets 4, 8 and 12. Of a radius
  // record only the first 8 bytes are used, the kind and the radius.
  HFile file = ModelOpenCollisionData(fileName, nullptr);
  if (!file)
    return false;
  TArray<ModelFileEntry16> pointRecords, radiusRecords;
  ModelReadFileInfo(file, nullptr, nullptr, &pointRecords, &radiusRecords);
  HandleClose(file);
  for (uint32_t i = 0; i < pointRecords.Count(); ++i) {
    const uint8_t *r = pointRecords[i].bytes;
    points->Add({r[0], r[1], r[2], r[3], MsGetFloat(r + 4), MsGetFloat(r + 8), MsGetFloat(r + 12)});
  }
  for (uint32_t i = 0; i < radiusRecords.Count(); ++i) {
    const uint8_t *r = radiusRecords[i].bytes;
    radii->Add({ByteGetLe32(r), MsGetFloat(r + 4)});
  }
  return true;
}

const PropPathModelProcs s_defaultProcs = {DefaultFileExists, DefaultReadPathData};
const PropPathModelProcs *s_procs = &s_defaultProcs;

constexpr float SIMPLIFY_DISTANCE = 2.0f;
constexpr uint32_t PATH_FLAG_SEED = 1;
constexpr uint32_t PATH_FLAG_END = 2;
constexpr uint32_t PATH_FLAG_PORTAL = 4;

// A run of points in the builder's shared array. It is held as an index and not as a pointer,
// because the array may move when a later model's points are added.
struct PropPathCacheEntry {
  uint32_t count;
  uint32_t first;
  float radius;
};

// State carried across all props of one build. The two bases grow after each placed prop, so that
// layer and portal numbers, which start afresh in every model, become unique in the map.
struct PropPathBuilder {
  TArray<PropPathPoint> ground;
  TArray<PropPathPoint> layers;
  TArray<uint16_t> *mapTable;
  uint32_t mapBase = 0;
  uint16_t portalBase = 0;
  TArray<PropModelPathPoint> m_tmpPointArray;
  TArray<PropModelPathPoint> shared;  // every cached model's points
  std::unordered_map<std::u16string, PropPathCacheEntry> cache;
};

// Looks a model up by its name in ASCII lower case and reads its file on the first request only. A
// failed read is cached as well, with count 0 and radius 0, so a missing file is reported once
// however many props use it.
const PropPathCacheEntry &CacheGet(PropPathBuilder *b, const char16_t *name) {
  std::u16string key(name);
  for (char16_t &c : key)
    if (c >= u'A' && c <= u'Z')
      c = (char16_t)(c - u'A' + u'a');
  auto it = b->cache.find(key);
  if (it != b->cache.end())
    return it->second;
  uint32_t fileId = ExtractArchiveFileId(name, nullptr);
  if (fileId && !s_procs->fileExists(fileId))
    LogMsg(2, u"Prop FileExists: %08x", fileId);
  PropPathCacheEntry entry = {0, b->shared.Count(), 0.0f};
  TArray<PropModelRadius> radii;
  if (s_procs->readPathData(name, &b->shared, &radii)) {
    entry.count = b->shared.Count() - entry.first;
    // The first record of kind 0 gives the radius; without one the last record does. For {1, 5}
    // and {0, 30} the result is 30, for {1, 5} alone it is 5.
    const PropModelRadius *pick = radii.Count() ? &radii[radii.Count() - 1] : nullptr;
    for (uint32_t i = 0; i < radii.Count(); ++i)
      if (radii[i].kind == 0) {
        pick = &radii[i];
        break;
      }
    entry.radius = pick ? pick->radius : 0.0f;
  } else {
    // Drops whatever the failed read may have appended, so that the next model's run starts where
    // this one did.
    b->shared.Trunc(entry.first);
  }
  return b->cache.emplace(std::move(key), entry).first->second;
}

// Distance of b from the line through a and c, in the stored order and
// rounding. Infinite when the line is undefined, so that b stays.
float LineDistance(const PropModelPathPoint &a, const PropModelPathPoint &b,
                   const PropModelPathPoint &c) {
  // (nx, ny) is perpendicular to the line from a to c. Scaled to unit length, its dot product with
  // a point is the point's offset across the line, and the difference of two offsets is the
  // distance.
  float nx = c.y - a.y;
  float ny = a.x - c.x;
  float nx2 = nx * nx;
  float ny2 = ny * ny;
  float s = nx2 + ny2;
  // The fast reciprocal root takes only positive normal finite values.
  if (!std::isnormal(s) || s < 0.0f)
    return INFINITY;
  MathRecipSqrt(&s);
  float ux = s * nx;
  float uy = s * ny;
  float ax = a.x * ux, ay = a.y * uy;
  float dA = ax + ay;
  float bx = b.x * ux, by = b.y * uy;
  float dB = bx + by;
  return std::fabs(dB - dA);
}

// Thins a model's polylines into m_tmpPointArray, which must be empty on entry and which Transform
// empties again. From each kept point it skips followers that lie within SIMPLIFY_DISTANCE of the
// line to the point after them. For x = 0, 50, 100 on one line, 50 is skipped and 100 is kept.
void Simplify(PropPathBuilder *b, const PropModelPathPoint *pts, uint32_t n) {
  ASSERT_MSG(!b->m_tmpPointArray.Count(), "!m_tmpPointArray.Count()");
  uint32_t i = 0;
  while (i < n) {
    const PropModelPathPoint &a = pts[i++];
    b->m_tmpPointArray.Add(a);
    if (a.flags & (PATH_FLAG_SEED | PATH_FLAG_END))
      continue;
    // The last point of the run is never skipped, as the test needs a point after the candidate. A
    // change of layer, flags or portal also stops the skipping, which keeps the end points of
    // polylines.
    while (i + 1 < n) {
      const PropModelPathPoint &p = pts[i];
      if (p.layer != a.layer || p.flags != a.flags || p.portal != a.portal ||
          !(LineDistance(a, p, pts[i + 1]) < SIMPLIFY_DISTANCE))
        break;
      ++i;
    }
  }
}

// Placed coordinates: the sum in double, rounded once to f32, then to the
// nearest integer with ties to even.
float Place(double sum) { return std::nearbyint((float)sum); }

// Turns, scales and moves the thinned points into the world and renumbers their layers and
// portals. A forward of (0, 1) means no turn: at position 1000 with scale 1.00390625 a model x of
// 100 becomes 1100.390625, rounded to 1100. Only x and y are rounded; z keeps its fraction.
void Transform(PropPathBuilder *b, const PropBloatRecord &rec, uint32_t propIndex) {
  double fx = rec.forward[0], fy = rec.forward[1], scale = rec.scale;
  float prev[3] = {INFINITY, INFINITY, INFINITY};
  uint32_t prevLayer = 0xFF;
  bool prevEnds = false;
  uint32_t maxPortal = 0, maxLayer = 0;
  for (uint32_t i = 0; i < b->m_tmpPointArray.Count(); ++i) {
    const PropModelPathPoint &p = b->m_tmpPointArray[i];
    float x = Place(rec.position[0] + scale * (fy * p.x + fx * p.y));
    float y = Place(rec.position[1] + scale * (fy * p.y - fx * p.x));
    float z = (float)(rec.position[2] + scale * p.z);
    // Points that fall together after rounding are merged, but not across the end of a polyline,
    // where the equal point starts a new one. The infinite start values let the first point
    // through.
    if (x == prev[0] && y == prev[1] && z == prev[2] && p.layer == prevLayer && !prevEnds)
      continue;
    PropPathPoint out;
    out.x = x;
    out.y = y;
    out.z = z;
    // Layer 0 is the ground and stays map 0 for every prop; only higher layers are shifted by the
    // base.
    out.map = p.layer ? p.layer + b->mapBase : 0;
    out.flags = p.flags | (p.portal ? PATH_FLAG_PORTAL : 0);
    out.portalId = p.portal ? (uint16_t)(p.portal + b->portalBase) : 0;
    out.linkMap = p.link ? (uint16_t)(p.link + b->mapBase) : 0;
    (p.layer ? b->layers : b->ground).Add(out);
    prev[0] = x;
    prev[1] = y;
    prev[2] = z;
    prevLayer = p.layer;
    prevEnds = (p.flags & PATH_FLAG_END) != 0;
    if (p.portal > maxPortal)
      maxPortal = p.portal;
    if (p.layer > maxLayer)
      maxLayer = p.layer;
  }
  b->m_tmpPointArray.SetCount(0);
  // The next prop's portals follow this one's highest: two props whose model uses portal 3 get the
  // ids 3 and 6.
  b->portalBase = (uint16_t)(b->portalBase + maxPortal);
  if (maxLayer) {
    uint32_t old = b->mapTable->Count();
    // One more than the highest index, as entry 0 belongs to the ground. Two props of two layers
    // each give sizes 3 and then 5, with the table {0, 0, 0, 1, 1}.
    uint32_t want = b->mapBase + maxLayer + 1;
    if (want > old) {
      b->mapTable->SetCount(want);
      b->mapTable->ZeroRange(old, want - old);
    }
    // Layers 1..L of this prop become map indices base + 1 .. base + L.
    for (uint32_t m = b->mapBase + 1; m < want; ++m)
      (*b->mapTable)[m] = (uint16_t)propIndex;
    b->mapBase += maxLayer;
  }
}

}  // namespace

// Null brings the default procedures back. The returned set lets a caller restore what was there
// before.
const PropPathModelProcs *PropsSetPathModelProcs(const PropPathModelProcs *procs) {
  const PropPathModelProcs *previous = s_procs;
  s_procs = procs ? procs : &s_defaultProcs;
  return previous;
}

const PropPathModelProcs *PropsDefaultPathModelProcs() {
  return &s_defaultProcs;
}

// Fills the pathing arrays from the records and writes each record's radius back. On an invalid
// name index it fails before any points are handed out, though radii and map table entries of
// earlier records may already be written.
bool PropPathBuild(const char16_t *fileNames, TArray<PropBloatRecord> *records,
                   TArray<PropPathPoint> *collisionPoints, TArray<uint16_t> *mapTable,
                   TArray<PropPoint> *portalPoints) {
  MsPathPack names;
  MsPathPackBuild(&names, fileNames);
  PropPathBuilder b;
  b.mapTable = mapTable;
  for (uint32_t index = 0; index < records->Count(); ++index) {
    PropBloatRecord &rec = (*records)[index];
    if (!MsPathPackIsValid(&names, rec.fileIndex))
      return false;
    const PropPathCacheEntry entry = CacheGet(&b, MsPathPackGet(&names, rec.fileIndex));
    // A record's own points form a ground polyline ahead of the model's. The end flag on the last
    // one keeps it from joining what follows, and PROP_FLAG_NO_PATHING does not suppress it.
    if (rec.pointCount) {
      for (uint32_t k = 0; k < rec.pointCount; ++k)
        b.ground.Add(PropPathPoint{rec.points[k].x, rec.points[k].y, 0.0f, 0, 0, 0, 0});
      b.ground[b.ground.Count() - 1].flags = PATH_FLAG_END;
    }
    // Set before the pathing test, so that props without pathing still get their radius.
    rec.radius = rec.scale * entry.radius;
    if (!entry.count || (rec.flags & PROP_FLAG_NO_PATHING))
      continue;
    Simplify(&b, b.shared.Ptr() + entry.first, entry.count);
    Transform(&b, rec, index);
  }
  collisionPoints->Append(b.ground.Ptr(), b.ground.Count());
  collisionPoints->Append(b.layers.Ptr(), b.layers.Count());
  // A portal is the segment from a flagged ground point to the next ground point, so two points
  // are added for each. Portals on layers are not listed.
  for (uint32_t i = 0; i < b.ground.Count(); ++i)
    if ((b.ground[i].flags & PATH_FLAG_PORTAL) && i + 1 < b.ground.Count()) {
      portalPoints->Add(PropPoint{b.ground[i].x, b.ground[i].y});
      portalPoints->Add(PropPoint{b.ground[i + 1].x, b.ground[i + 1].y});
    }
  return true;
}
