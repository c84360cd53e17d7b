/*
 * Loads occluders from a chunk into a flat list and finds those near a point through a binary tree
 * over their centroids. The list owns the occluders; tree nodes merely point at them, so teardown
 * deletes occluders through the list and nodes through FreeChildren. Adding an occluder touches
 * just the list and sets treeStale. The next query then frees the old nodes and inserts the whole
 * list again in order, so loading many records costs one build, at the first query.
 */
#include "engine/map/occluders/occluders.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr uint32_t HEADER_BYTES = 8;
constexpr uint32_t RECORD_HEAD_BYTES = 5;
constexpr uint32_t POINT_BYTES = 12;

float DistanceSquared(const float a[3], const float b[3]) {
  float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Deletes the nodes below this one, deepest first, and nulls the links. The node itself stays,
// since the root is a member of Occluders, and the occluders stay because the list owns them.
void FreeChildren(OccluderNode *node) {
  for (OccluderNode *&child : node->children) {
    if (!child)
      continue;
    FreeChildren(child);
    delete child;
    child = nullptr;
  }
}

// A node holds two occluders; a later one goes down the side of the nearer. With slots at x = 0
// and 100, one at x = 60 has d0 = 3600 and d1 = 1600, so it takes side 1 and radii[1] grows to 40.
void TreeInsert(OccluderNode *node, Occluder *o) {
  for (;;) {
    if (!node->m_planes[0]) {
      ASSERT_MSG(!node->m_planes[1], "m_planes[0]");
      node->m_planes[0] = o;
      return;
    }
    if (!node->m_planes[1]) {
      node->m_planes[1] = o;
      return;
    }
    float d0 = DistanceSquared(o->centroid, node->m_planes[0]->centroid);
    float d1 = DistanceSquared(o->centroid, node->m_planes[1]->centroid);
    // Ties go to slot 1.
    uint32_t i = d1 <= d0 ? 1 : 0;
    float d = i ? d1 : d0;
    if (!node->children[i])
      node->children[i] = new OccluderNode();
    // The radius bounds the subtree for the query's pruning: an exact root,
    // since one a little short would lose occluders near the edge.
    if (node->radii[i] * node->radii[i] < d)
      node->radii[i] = std::sqrt(d);
    node = node->children[i];
  }
}

// Adds a node's own hit before those of the child on that side. With a slot 25,000 units from q, a
// child of radius 4,000 is skipped, as 25,000 > 24,000, while one of radius 6,000 may reach into
// range and is searched.
void Collect(const OccluderNode *node, const float q[3], TArray<const Occluder *> *result) {
  constexpr float R = OCCLUDERS_NEAR_RADIUS;
  for (uint32_t i = 0; i < 2; ++i) {
    const Occluder *o = node->m_planes[i];
    if (!o)
      continue;
    float d2 = DistanceSquared(o->centroid, q);
    if (d2 <= R * R)
      result->Add(o);
    // Every centroid of the child lies within radius i of this one.
    if (node->children[i] && std::sqrt(d2) <= R + node->radii[i])
      Collect(node->children[i], q, result);
  }
}

}  // namespace

Occluders *OccludersCreate() {
  // The parentheses zero the plain members: the root begins with empty slots and no children, and
  // debugRender is off.
  Occluders *set = new Occluders();
  set->treeStale = 1;
  return set;
}

void OccludersDestroy(Occluders *set) {
  if (!set)
    return;
  for (uint32_t i = 0; i < set->occluders.Count(); ++i) {
    Occluder *o = set->occluders[i];
    HandleCloseSafe(o->debugModel);
    delete o;
  }
  FreeChildren(&set->root);
  delete set;
}

Occluders *OccludersLoad(uint32_t bytes, const void *data) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (!p || bytes < HEADER_BYTES || ByteGetLe32(p) != OCCLUDERS_SIGNATURE ||
      ByteGetLe32(p + 4) != OCCLUDERS_VERSION)
    return nullptr;
  const uint8_t *end = p + bytes;
  const uint8_t *cursor = p + HEADER_BYTES;
  Occluders *set = OccludersCreate();
  TArray<OccluderPoint> points(21);
  bool ok = MsChunkRead(MAP_STAGE_STRIP, &cursor, end, 0, nullptr) && end - cursor >= 2;
  if (ok) {
    uint32_t count = ByteGetLe16(cursor);
    cursor += 2;
    set->occluders.Reserve(count);
    for (uint32_t n = 0; ok && n < count; ++n) {
      if (end - cursor < (ptrdiff_t)RECORD_HEAD_BYTES) {
        ok = false;
        break;
      }
      uint32_t k = cursor[0];
      uint32_t value = ByteGetLe32(cursor + 1);
      cursor += RECORD_HEAD_BYTES;
      // k comes from one byte, so the product is at most 255 * 12 = 3060 and cannot overflow.
      if (end - cursor < (ptrdiff_t)(k * POINT_BYTES)) {
        ok = false;
        break;
      }
      // Only quadrilaterals: the graphics core reads four points an
      // occluder, so any other count would shift every later one.
      if (k == OCCLUDER_POINTS) {
        points.SetCount(0);
        for (uint32_t i = 0; i < k; ++i, cursor += POINT_BYTES)
          points.Add({MsGetFloat(cursor), MsGetFloat(cursor + 4), MsGetFloat(cursor + 8)});
        OccludersAdd(set, points.Ptr(), k, value);
      } else {
        LogMsg(2, u"Occluder with %u points skipped", k);
        cursor += k * POINT_BYTES;
      }
    }
    ok = ok && MsChunkRead(MAP_STAGE_STRIP, &cursor, end, MS_CHUNK_TAG_END, nullptr);
  }
  if (!ok) {
    OccludersDestroy(set);
    return nullptr;
  }
  return set;
}

// The centroid is the plain mean of the points, so count must not be zero. The tree is left as it
// is until the next query sees treeStale.
void OccludersAdd(Occluders *set, const OccluderPoint *points, uint32_t count, uint32_t value) {
  ASSERT(set);
  ASSERT(points && count);
  Occluder *o = new Occluder();
  o->points.Append(points, count);
  float sum[3] = {0, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    sum[0] += points[i].x;
    sum[1] += points[i].y;
    sum[2] += points[i].z;
  }
  for (int c = 0; c < 3; ++c)
    o->centroid[c] = sum[c] / (float)count;
  o->value = value;
  set->occluders.Add(o);
  set->treeStale = 1;
}

// points is appended to and not cleared, so a second call with the same array leaves both results
// in it, while count holds this call's number alone.
void OccludersGetNear(Occluders *set, const float point[3], TArray<float> *points,
                      uint32_t *count) {
  ASSERT(set && point && points && count);
  if (set->treeStale) {
    FreeChildren(&set->root);
    set->root = OccluderNode();
    for (uint32_t i = 0; i < set->occluders.Count(); ++i)
      TreeInsert(&set->root, set->occluders[i]);
    set->treeStale = 0;
  }
  TArray<const Occluder *> result(64);
  Collect(&set->root, point, &result);
  for (uint32_t i = 0; i < result.Count(); ++i) {
    const TArray<OccluderPoint> &src = result[i]->points;
    for (uint32_t j = 0; j < src.Count(); ++j) {
      float *dst = points->Grow(3);
      dst[0] = src[j].x;
      dst[1] = src[j].y;
      dst[2] = src[j].z;
    }
  }
  *count = result.Count();
}

void OccludersCollectDebug(const Occluders *set, TArray<HHandle> *models) {
  ASSERT(set && models);
  if (!set->debugRender)
    return;
  for (uint32_t i = 0; i < set->occluders.Count(); ++i)
    if (set->occluders[i]->debugModel)
      models->Add(set->occluders[i]->debugModel);
}

void OccludersDebugRequest(Occluders *) {
  LogMsg(0, u"Occlusion plane rendering is only enabled for Dev. build versions.");
}
