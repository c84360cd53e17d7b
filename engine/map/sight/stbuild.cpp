// The build of the sight kd-tree: placements of models with convex solids,
// bucketed in nodes that split alternately on x and y, and its stored form.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/handle.h"
#include "engine/map/props/props.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/sight.h"
#include "engine/map/zones/zones.h"

namespace {

// A full node splits only when a small placement arrives. Large ones are appended even to a full
// node, so a list can grow longer than this.
constexpr uint32_t ST_LEAF_PLACEMENTS = 5;
// Placements of a model without area would split a node for ever; below
// this depth a node keeps what reaches it.
constexpr uint32_t ST_MAX_DEPTH = 32;
// Marks a byte offset or index not yet given out; 0 would not do, since the first model, placement
// and node each get 0.
constexpr uint32_t ST_UNSET = (uint32_t)-1;

// The handle travels as a plain pointer so that a replacement table can use its own type; the two
// functions below cast it back to HFile.
void *StModelOpen(const char16_t *fileName) {
  return ModelOpenCollisionData(fileName, nullptr);
}

void StModelReadSolids(void *handle, TArray<uint8_t> *flags, TArray<uint32_t> *planeCounts,
                       TArray<ModelPlane> *planes) {
  ModelReadFilePlanes(static_cast<HFile>(handle), flags, planeCounts, planes);
}

void StModelClose(void *handle) {
  HandleClose(static_cast<HFile>(handle));
}

const StModelProcs ST_MODEL_SYSTEM = {StModelOpen, StModelReadSolids, StModelClose};
// StBuild goes through this for open, read and close, so it must not change during a build: a
// handle has to go back to the table that opened it.
const StModelProcs *s_modelProcs = &ST_MODEL_SYSTEM;

struct StSolid {
  uint32_t flags;
  std::vector<ModelPlane> planes;
};

// One per file name, shared by the placements that use it. The vertices serve only to find bounds
// and are not stored in the chunk.
struct StModelEntry {
  std::vector<StSolid> solids;
  std::vector<float> vertices;  // x, y, z
  bool verticesDone = false;
  bool empty = false;  // a solid without a vertex
  uint32_t byteOffset = ST_UNSET;
};

// Nodes hold plain pointers to these, and one that straddles a split is listed in several nodes.
struct StBuildPlacement {
  StModelEntry *model;
  float rows[3][4];  // model to world
  uint32_t key;
  float bounds[4];
  uint32_t index = ST_UNSET;
};

// Has both children or neither. A node with children may still list placements of its own, those
// too large to go down.
struct StNode {
  float rect[4];
  uint32_t axis;  // 0 x, 1 y
  float split;
  uint32_t depth;
  std::unique_ptr<StNode> child[2];
  std::vector<StBuildPlacement *> placements;
  uint32_t byteOffset = ST_UNSET;
};

float StRectArea(const float r[4]) {
  return (r[2] - r[0]) * (r[3] - r[1]);
}

// Corners of each solid: the meeting points of three planes that lie
// inside every other plane.
void StComputeVertices(StModelEntry *model) {
  model->verticesDone = true;
  for (const StSolid &solid : model->solids) {
    bool any = false;
    const std::vector<ModelPlane> &pl = solid.planes;
    size_t n = pl.size();
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = i + 1; j < n; ++j) {
        for (size_t k = j + 1; k < n; ++k) {
          const float *a = pl[i].v, *b = pl[j].v, *c = pl[k].v;
          // The cross products of the normals give the determinant and, by Cramer's rule, the
          // meeting point. Planes {1,0,0,-0.5}, {0,1,0,-0.5} and {0,0,1,-0.5} have determinant 1
          // and meet at (0.5, 0.5, 0.5).
          float bc[3] = {b[1] * c[2] - b[2] * c[1], b[2] * c[0] - b[0] * c[2],
                         b[0] * c[1] - b[1] * c[0]};
          float ca[3] = {c[1] * a[2] - c[2] * a[1], c[2] * a[0] - c[0] * a[2],
                         c[0] * a[1] - c[1] * a[0]};
          float ab[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                         a[0] * b[1] - a[1] * b[0]};
          float det = a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2];
          // Planes that are parallel, or nearly so, have no usable meeting point. The negated test
          // drops a NaN determinant as well.
          if (!(std::fabs(det) >= 0.01f))
            continue;
          float point[3];
          for (int e = 0; e < 3; ++e)
            point[e] = -(a[3] * bc[e] + b[3] * ca[e] + c[3] * ab[e]) / det;
          bool inside = true;
          // The three planes themselves are tested too, so the 0.01 of slack keeps rounding from
          // rejecting their own corner.
          for (size_t q = 0; q < n && inside; ++q)
            inside = !(pl[q].v[0] * point[0] + pl[q].v[1] * point[1] + pl[q].v[2] * point[2] +
                           pl[q].v[3] >
                       0.01f);
          if (!inside)
            continue;
          // Where more than three planes meet, the same corner is added several times; the bounds
          // take only minima and maxima, so repeats change nothing.
          model->vertices.insert(model->vertices.end(), point, point + 3);
          any = true;
        }
      }
    }
    // One solid without corners leaves out the whole model, even when its other solids are closed.
    if (!any)
      model->empty = true;
  }
}

// The x and y extent of the model's corners in the world; false when there
// is none to take (or the placement's numbers are not finite).
bool StPlacementBounds(StBuildPlacement *placement) {
  StModelEntry *model = placement->model;
  if (!model->verticesDone)
    StComputeVertices(model);
  if (model->empty || model->vertices.empty())
    return false;
  float *b = placement->bounds;
  b[0] = b[1] = INFINITY;
  b[2] = b[3] = -INFINITY;
  for (size_t v = 0; v < model->vertices.size(); v += 3) {
    const float *p = &model->vertices[v];
    float w[2];
    // Only the world x and y rows are needed, since the tree does not split on z.
    for (int r = 0; r < 2; ++r)
      w[r] = placement->rows[r][0] * p[0] + placement->rows[r][1] * p[1] +
             placement->rows[r][2] * p[2] + placement->rows[r][3];
    b[0] = std::fmin(b[0], w[0]);
    b[1] = std::fmin(b[1], w[1]);
    b[2] = std::fmax(b[2], w[0]);
    b[3] = std::fmax(b[3], w[1]);
  }
  // fmin and fmax pass over a NaN, so if every corner gave NaN the bounds are still at their
  // infinite start and fail here.
  return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) &&
         std::isfinite(b[3]);
}

// Declared ahead because inserting and pushing down call each other.
void StBuildInsert(StBuildPlacement *placement, StNode *node);

void StPushDown(StBuildPlacement *placement, StNode *node) {
  float lo = placement->bounds[node->axis];
  float hi = placement->bounds[node->axis + 2];
  // Bounds that only touch the split go to one side: low edge on it, high child; high edge on it,
  // low child. Bounds of -0.5 to 0.5 around a split at 0 go to both.
  if (node->split <= lo) {
    StBuildInsert(placement, node->child[1].get());
  } else if (hi <= node->split) {
    StBuildInsert(placement, node->child[0].get());
  } else {
    StBuildInsert(placement, node->child[0].get());
    StBuildInsert(placement, node->child[1].get());
  }
}

void StSplit(StNode *node) {
  uint32_t other = node->axis ^ 1;
  for (uint32_t c = 0; c < 2; ++c) {
    StNode *child = new StNode;
    memcpy(child->rect, node->rect, sizeof(child->rect));
    // The low child gets the split as its upper edge, the high child as its lower. Splitting
    // {-1000, -1000, 1000, 1000} on x at 0 gives {-1000, -1000, 0, 1000} and {0, -1000, 1000,
    // 1000}.
    child->rect[node->axis + (c ? 0 : 2)] = node->split;
    child->axis = other;
    child->split = (node->rect[other] + node->rect[other + 2]) / 2;
    child->depth = node->depth + 1;
    node->child[c].reset(child);
  }
  std::vector<StBuildPlacement *> placements;
  // The list is emptied and everything in it goes down, large placements included. A large one
  // therefore stays in this node only if it arrives after the split, which makes the tree depend
  // on insertion order.
  placements.swap(node->placements);
  for (StBuildPlacement *placement : placements)
    StPushDown(placement, node);
}

void StBuildInsert(StBuildPlacement *placement, StNode *node) {
  float nodeArea = StRectArea(node->rect);
  float placementArea = StRectArea(placement->bounds);
  // Small means at most a quarter of the node's area. In a 2000 by 2000 node the limit is
  // 1,000,000, so a 1200 by 1200 placement (1,440,000) is large.
  bool small = placementArea <= nodeArea / 4;
  if ((node->child[0] || node->placements.size() >= ST_LEAF_PLACEMENTS) && small &&
      (node->child[0] || node->depth < ST_MAX_DEPTH)) {
    if (!node->child[0])
      StSplit(node);
    StPushDown(placement, node);
  } else {
    node->placements.push_back(placement);
  }
}

// Pre-order: a node, its second child's subtree, then its first child's.
template <class Visit>
void StVisit(StNode *node, Visit visit) {
  visit(node);
  if (node->child[1])
    StVisit(node->child[1].get(), visit);
  if (node->child[0])
    StVisit(node->child[0].get(), visit);
}

void StWriteModel(StModelEntry *model, TArray<uint8_t> *out) {
  ASSERT_MSG(model->solids.size(), "model.solids.Count()");
  // Layout: solid count, a table of solid offsets, then for each solid its flags, plane count and
  // four floats per plane. One box takes 4 + 4 + 8 + 6 * 16 = 112 bytes.
  model->byteOffset = out->Count();
  uint32_t count = (uint32_t)model->solids.size();
  MsAppendU32(out, count);
  uint32_t table = out->Count();
  out->Grow(4 * count);
  for (uint32_t s = 0; s < count; ++s) {
    const StSolid &solid = model->solids[s];
    // Holds because a solid without planes has no corners, which keeps its model out of the tree.
    ASSERT_MSG(solid.planes.size(), "solid.planes.Count()");
    // Offsets count from the start of all model bytes, not of this model. Ptr() is asked for each
    // time because appending may move the buffer.
    BytePutLe32(out->Ptr() + table + 4 * s, out->Count());
    MsAppendU32(out, solid.flags);
    MsAppendU32(out, (uint32_t)solid.planes.size());
    for (const ModelPlane &plane : solid.planes)
      for (float f : plane.v)
        MsAppendFloat(out, f);
  }
}

// The inverse of the model-to-world transform; a singular one is stored
// as it is.
void StInvert(const float m[3][4], float inv[3][4]) {
  float c[3][3];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      // Taking the next two rows and columns cyclically gives each cofactor its sign without a
      // separate step.
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      c[r][k] = m[r1][k1] * m[r2][k2] - m[r1][k2] * m[r2][k1];
    }
  float det = m[0][0] * c[0][0] + m[0][1] * c[0][1] + m[0][2] * c[0][2];
  if (!(det > 1e-8f)) {
    memcpy(inv, m, sizeof(float) * 12);
    return;
  }
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k)
      inv[r][k] = c[k][r] / det;
    // Undoes the translation in the rotated frame: a pure move by (5, 2, 0) gets the w terms -5,
    // -2 and 0.
    inv[r][3] = -(inv[r][0] * m[0][3] + inv[r][1] * m[1][3] + inv[r][2] * m[2][3]);
  }
}

void StWritePlacement(StBuildPlacement *placement, TArray<uint8_t> *out) {
  ASSERT_MSG(out->Count() % ST_PLACEMENT_BYTES == 0,
             "buffer->Count() % sizeof(StPlacement) == 0");
  ASSERT_MSG(placement->model->byteOffset != ST_UNSET, "placement.model->byteOffset != (unsigned)-1");
  // The index is the number of records already written: at 112 bytes this is placement 2.
  placement->index = out->Count() / ST_PLACEMENT_BYTES;
  MsAppendU32(out, placement->model->byteOffset);
  float inv[3][4];
  StInvert(placement->rows, inv);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k)
      MsAppendFloat(out, inv[r][k]);
  MsAppendU32(out, placement->key);
}

// Folds only a to z, so "cube.mdl" and "CUBE.MDL" share one entry while other letters must match
// exactly. A null name gives an empty key.
std::u16string StFoldName(const char16_t *name) {
  std::u16string folded;
  for (; name && *name; ++name)
    folded += *name >= u'a' && *name <= u'z' ? (char16_t)(*name - 32) : *name;
  return folded;
}

}  // namespace

const StModelProcs *StSetModelProcs(const StModelProcs *procs) {
  const StModelProcs *previous = s_modelProcs;
  // Only the pointer is kept, so the table must outlive its use.
  s_modelProcs = procs ? procs : &ST_MODEL_SYSTEM;
  return previous;
}

const StModelProcs *StDefaultModelProcs() {
  return &ST_MODEL_SYSTEM;
}

void StBuild(const float rect[4], uint32_t propCount, const PropSightRecord *props,
             uint32_t zoneCount, const ZonePlacement *zones, TArray<uint8_t> *nodes,
             TArray<uint8_t> *placementBytes, TArray<uint8_t> *modelBytes) {
  // The work runs in a fixed order: collect placements, read solids, insert into the tree, then
  // write models, placements and nodes, since each written part refers to offsets or indices of
  // the one before.
  StNode root;
  memcpy(root.rect, rect, sizeof(root.rect));
  root.axis = 0;
  root.split = (rect[0] + rect[2]) / 2;
  root.depth = 0;

  // Models by file name, without regard to case; each opened once.
  std::unordered_map<std::u16string, std::unique_ptr<StModelEntry>> modelsByName;
  // In order of first use. A failed open is kept with its null handle, so the name is not tried
  // again for each placement.
  std::vector<std::pair<StModelEntry *, void *>> opened;
  auto findModel = [&](const char16_t *name) {
    std::unique_ptr<StModelEntry> &entry = modelsByName[StFoldName(name)];
    if (!entry) {
      entry.reset(new StModelEntry);
      opened.emplace_back(entry.get(), name ? s_modelProcs->open(name) : nullptr);
    }
    return entry.get();
  };
  std::vector<StBuildPlacement> placements;
  placements.reserve(propCount + zoneCount);
  for (uint32_t i = 0; i < propCount; ++i) {
    const PropSightRecord &r = props[i];
    // Skipped before the lookup, so a model used only by such props is never opened.
    if (r.flags & 0x80)
      continue;
    StBuildPlacement p{};
    p.model = findModel(r.fileName);
    ModelMatrixFromAxes(r.position, r.forward, r.up, r.scale, p.rows[0], p.rows[1], p.rows[2]);
    p.key = r.id;
    placements.push_back(p);
  }
  static const float ZONE_FORWARD[3] = {0.0f, 1.0f, 0.0f};
  for (uint32_t i = 0; i < zoneCount; ++i) {
    const ZonePlacement &z = zones[i];
    StBuildPlacement p{};
    p.model = findModel(z.name);
    ModelMatrixFromAxes(z.position, ZONE_FORWARD, z.up, z.scale, p.rows[0], p.rows[1], p.rows[2]);
    p.key = ST_KEY_NONE;
    placements.push_back(p);
  }

  // The solids of every model that has collision data.
  for (auto &[model, handle] : opened) {
    // The entry keeps no solids, and its placements are passed over at insertion.
    if (!handle)
      continue;
    TArray<uint8_t> flags;
    TArray<uint32_t> planeCounts;
    TArray<ModelPlane> planes;
    s_modelProcs->readSolids(handle, &flags, &planeCounts, &planes);
    ASSERT_MSG(flags.Count() == planeCounts.Count(), "flags.Count() == planeCounts.Count()");
    uint32_t first = 0;
    for (uint32_t s = 0; s < planeCounts.Count(); ++s) {
      uint32_t n = planeCounts[s];
      // The planes of all solids lie end to end, with first at the current group. Since first
      // never exceeds the count, the subtraction cannot wrap, whereas first + n could.
      if (n > planes.Count() - first)
        break;  // the reader gives whole groups; never read past them
      StSolid solid;
      solid.flags = flags[s] & 0xF;
      solid.planes.assign(planes.Ptr() + first, planes.Ptr() + first + n);
      first += n;
      model->solids.push_back(std::move(solid));
    }
  }

  // Pointers into the vector are taken from here on, so nothing may be added to it any more.
  for (StBuildPlacement &p : placements)
    if (!p.model->solids.empty() && StPlacementBounds(&p))
      StBuildInsert(&p, &root);

  // Only models that the tree lists are written, each once however many placements share it.
  StVisit(&root, [&](StNode *node) {
    for (StBuildPlacement *p : node->placements)
      if (p->model->byteOffset == ST_UNSET)
        StWriteModel(p->model, modelBytes);
  });
  StVisit(&root, [&](StNode *node) {
    for (StBuildPlacement *p : node->placements)
      if (p->index == ST_UNSET)
        StWritePlacement(p, placementBytes);
  });
  StVisit(&root, [&](StNode *node) {
    ASSERT_MSG(node->byteOffset == ST_UNSET, "node->byteOffset == (unsigned)-1");
    node->byteOffset = nodes->Count();
    // The children come later in the visit, so their offsets are unknown yet; two zeros hold the
    // place.
    MsAppendU32(nodes, 0);
    MsAppendU32(nodes, 0);
    MsAppendFloat(nodes, node->split);
    MsAppendU32(nodes, (uint32_t)node->placements.size());
    for (StBuildPlacement *p : node->placements) {
      ASSERT_MSG(p->index != ST_UNSET, "node.models[i]->index != (unsigned)-1");
      MsAppendU32(nodes, p->index);
    }
  });
  StVisit(&root, [&](StNode *node) {
    ASSERT_MSG(node->byteOffset != ST_UNSET, "node->byteOffset != (unsigned)-1");
    for (uint32_t c = 0; c < 2; ++c) {
      StNode *child = node->child[c].get();
      if (child)
        ASSERT_MSG(child->byteOffset != ST_UNSET, "node->byteOffset != (unsigned)-1");
      // The root is written first and is nobody's child, so 0 is free to mean no child. With an
      // empty root and a high child of three placements (16 + 12 bytes), the children land at 16
      // and 44.
      BytePutLe32(nodes->Ptr() + node->byteOffset + 4 * c, child ? child->byteOffset : 0);
    }
  });

  for (auto &[model, handle] : opened)
    if (handle)
      s_modelProcs->close(handle);
}
