// Reading the Collision chunk and handing its outlines to the path build.
#include "engine/map/path/mapcoll.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"

namespace {

constexpr uint32_t COLL_FIRST_PASSAGE = 0x8000;

// Deletes the polygon records alone: their vertices pointers lead into the shared array of the
// collision object.
void CollFreePolygons(MapCollision *collision) {
  for (uint32_t i = 0; i < collision->polygons.Count(); ++i)
    delete collision->polygons[i];
  collision->polygons.Clear();
}

// On false the object may hold some polygons already; CollLoad destroys it.
bool CollParse(const uint8_t *p, const uint8_t *end, MapCollision *collision) {
  if (end - p < (ptrdiff_t)COLL_HEADER_BYTES || ByteGetLe32(p) != COLL_SIGNATURE ||
      p[4] != COLL_VERSION)
    return false;
  uint32_t polygonCount = ByteGetLe16(p + 5);
  uint32_t total = ByteGetLe16(p + 7);
  p += COLL_HEADER_BYTES;
  collision->polygons.Reserve(polygonCount);
  // Sized in full before any polygon takes a pointer into it, since growth could move the
  // vertices. Entries that no polygon claims stay zero.
  collision->vertices.SetCount(total);
  if (total)
    collision->vertices.ZeroRange(0, total);
  uint32_t used = 0;
  for (uint32_t i = 0; i < polygonCount; ++i) {
    if (p >= end)
      return false;
    uint32_t n = *p++;
    // used stays at or below total, so the subtraction cannot wrap. With total 5 and two polygons
    // of 3 vertices, the second finds 2 places left and is refused.
    if (n > total - used || (uint32_t)(end - p) / COLL_VERTEX_BYTES < n)
      return false;
    CollVertex *first = collision->vertices.Ptr() + used;
    collision->polygons.Add(new CollPolygon{i, n, first, 1});
    for (uint32_t k = 0; k < n; ++k, p += COLL_VERTEX_BYTES) {
      // The signed cast comes first so that negative coordinates keep their sign; large values are
      // rounded to what a float can hold.
      first[k].x = (float)(int32_t)ByteGetLe32(p);
      first[k].y = (float)(int32_t)ByteGetLe32(p + 4);
      first[k].flags = p[8];
    }
    used += n;
  }
  return true;
}

}  // namespace

MapCollision *CollCreate() {
  return new MapCollision;
}

MapCollision *CollLoad(uint32_t bytes, const void *data, uint32_t parse) {
  MapCollision *collision = CollCreate();
  if (!parse)
    return collision;
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (!p || !CollParse(p, p + bytes, collision)) {
    LogMsg(2, u"Collision: corrupt collision data");
    CollDestroy(collision);
    return nullptr;
  }
  return collision;
}

void CollDestroy(MapCollision *collision) {
  if (!collision)
    return;
  CollFreePolygons(collision);
  delete collision;
}

void CollExportSegments(const MapCollision *collision, TArray<PathPoint> *points,
                        TArray<PathPortalPoint> *passagePoints) {
  if (!collision)
    return;
  uint32_t counter = COLL_FIRST_PASSAGE;
  // Kept across polygons, so an empty polygon in between does not end a passage.
  bool pending = false;
  for (uint32_t i = 0; i < collision->polygons.Count(); ++i) {
    const CollPolygon &polygon = *collision->polygons[i];
    for (uint32_t k = 0; k < polygon.vertexCount; ++k) {
      const CollVertex &v = polygon.vertices[k];
      PathPoint point = {v.x, v.y, 0.0f, 0, 0, 0, 0};
      // A passage that begins at a polygon's last vertex ends at the first
      // vertex of the next polygon.
      if (pending) {
        // Done before this vertex's own flags are read, so a vertex that ends one passage and
        // starts another is listed twice: A-B and B-C give A, B, B, C.
        passagePoints->Add({v.x, v.y});
        pending = false;
      }
      if (v.flags & (COLL_VERTEX_PASSAGE1 | COLL_VERTEX_PASSAGE2)) {
        if (v.flags & COLL_VERTEX_PASSAGE1)
          point.flags |= PATH_POINT_PORTAL | PATH_POINT_SIDE1;
        if (v.flags & COLL_VERTEX_PASSAGE2)
          point.flags |= PATH_POINT_PORTAL | PATH_POINT_SIDE2;
        // One id per passage vertex, even with both side flags set.
        point.portalId = (uint16_t)counter++;
        passagePoints->Add({v.x, v.y});
        pending = true;
      }
      points->Add(point);
    }
    // An empty polygon added no point, so Top() would not be one of its own.
    if (polygon.vertexCount)
      points->Top()->flags |= PATH_POINT_LAST;
  }
  // A passage on the very last vertex has no end: its lone start point
  // would leave the pairs odd, so it is dropped.
  if (pending)
    passagePoints->Pop();
}
