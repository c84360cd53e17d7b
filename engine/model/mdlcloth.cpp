// Cloth records of the geometry chunk: distance constraints with rest
// lengths, a reduced mesh for distant levels with transitions for the
// vertices it drops, and the check that every part of the reduced mesh
// hangs on a locked vertex.
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/services/meshreduce/meshreduce.h"

namespace {

enum : uint32_t {
  CLOTH_HEAD_BYTES = 31,
  // Fifteen bytes more than the stored head: 2 for widening the locked count, 3 for the collider
  // count, and 10 for the counts of constraints, reduced vertices and reduced indices that are
  // worked out here.
  CLOTH_BLOATED_HEAD_BYTES = 46,
  // Read from the stored record and also set by DecompRecord when no usable reduced mesh results.
  // BuildCloths goes by this bit.
  CLOTH_NO_REDUCED_MESH = 0x02,
  CLOTH_VALUES_PER_VERTEX = 0x40,
};

// A vertex starts with its three position floats. The buffer has to be aligned for floats, which
// is why DecompRecord passes its own copy and not the bytes of the chunk.
const float *Position(const uint8_t *vertices, uint32_t vertexSize, uint32_t v) {
  return (const float *)(vertices + (size_t)v * vertexSize);
}

// Ties each vertex that only the full mesh uses to the nearest triangle of the reduced mesh, as
// three corner weights. It relies on the reordering in DecompRecord, which puts exactly these
// vertices after reducedMax.
void Transitions(const uint8_t *vertices, const TArray<uint16_t> &ib1, uint32_t vertexSize,
                 uint32_t fullMax, uint32_t reducedMax, TArray<float> *bary,
                 TArray<uint16_t> *baryIndex) {
  ASSERT_MSG(fullMax >= reducedMax, "ib0MaxVertexIndex >= ib1MaxVertexIndex");
  for (uint32_t v = reducedMax + 1; v <= fullMax; ++v) {
    const float *p = Position(vertices, vertexSize, v);
    float best = std::numeric_limits<float>::infinity();
    float weights[3] = {0, 0, 0};
    uint16_t corners[3] = {0, 0, 0};
    for (uint32_t t = 0; t + 2 < ib1.Count(); t += 3) {
      const float *A = Position(vertices, vertexSize, ib1[t]);
      const float *B = Position(vertices, vertexSize, ib1[t + 1]);
      const float *C = Position(vertices, vertexSize, ib1[t + 2]);
      // A corner's weight is the area of the triangle that p forms with the other two corners,
      // divided by the sum. For corners (0,0,0), (1,0,0), (0,1,0) and p = (0.25, 0.25, 0) the
      // weights are 0.5, 0.25 and 0.25.
      float wa = MdlClothTriangleArea(p, B, C), wb = MdlClothTriangleArea(p, C, A),
            wc = MdlClothTriangleArea(p, A, B);
      float s = wc + (wa + wb);
      float ba = wa / s, bb = wb / s, bc = wc / s;
      float d = 0;
      for (int i = 0; i < 3; ++i) {
        // Rebuilds the point from the weights and measures how far it lies from p, squared. Inside
        // the triangle this is about zero; outside, the areas add up to more than the triangle's
        // own and the distance grows.
        float x = ba * A[i] + bb * B[i] + bc * C[i] - p[i];
        d += x * x;
      }
      // Ties keep the earlier triangle. If the areas sum to zero the distance is NaN, which fails
      // the test, so such a triangle is passed over.
      if (d < best) {
        best = d;
        weights[0] = ba;
        weights[1] = bb;
        weights[2] = bc;
        corners[0] = ib1[t];
        corners[1] = ib1[t + 1];
        corners[2] = ib1[t + 2];
      }
    }
    bary->Append(weights, 3);
    baryIndex->Append(corners, 3);
  }
}

// One stored record at the cursor into its bloated record.
bool DecompRecord(MdlCursor *cur, TArray<uint8_t> *out) {
  const uint8_t *head = cur->Take(CLOTH_HEAD_BYTES);
  if (!head)
    return false;
  uint32_t P = ByteGetLe32(head), Q = ByteGetLe32(head + 4);
  uint8_t flags = head[12], bend = head[18], T = head[19];
  uint32_t V = ByteGetLe16(head + 20), I = ByteGetLe32(head + 22), L = ByteGetLe16(head + 26);
  uint32_t R = head[28], W = ByteGetLe16(head + 29);
  // Locked vertices are a prefix of the vertices; indices are 16 bits wide.
  if (T > GR_FVF_MAX_TEXCOORDS || !V || !I || I % 3 || L > V || I > 0xFFFF * 3)
    return false;
  // Three position floats and two floats per texture coordinate set: 20 bytes for T = 1.
  uint32_t vertexSize = 12 + 8 * T;
  uint32_t N = (flags & CLOTH_VALUES_PER_VERTEX) ? V : L;
  // The parts are taken in the order they are stored. The sizes are worked out in 64 bits so that
  // a large count cannot wrap round to a small one.
  const uint8_t *tableP = cur->Take((uint64_t)P * 4);
  const uint8_t *tableQ = cur->Take((uint64_t)Q * 4);
  const uint8_t *values = cur->Take((uint64_t)N * 4);
  const uint8_t *storedVertices = cur->Take((uint64_t)V * vertexSize);
  const uint8_t *indexBytes = cur->Take((uint64_t)I * 2);
  const uint8_t *records = cur->Take((uint64_t)R * 36);
  const uint8_t *weightRecords = cur->Take((uint64_t)W * 3);
  if (!tableP || !tableQ || !values || !storedVertices || !indexBytes || !records ||
      !weightRecords)
    return false;
  std::vector<uint16_t> stored(I);
  for (uint32_t i = 0; i < I; ++i) {
    stored[i] = ByteGetLe16(indexBytes + 2 * (size_t)i);
    if (stored[i] >= V)
      return false;
  }
  for (uint32_t w = 0; w < W; ++w) {
    uint32_t v = ByteGetLe16(weightRecords + 3 * (size_t)w);
    // Weights belong to unlocked vertices only. The subtraction of L further down depends on this
    // check.
    if (v < L || v >= V)
      return false;
  }
  // Positions are read as floats in place.
  std::vector<uint8_t> vb(storedVertices, storedVertices + (size_t)V * vertexSize);
  // With every vertex locked there is nothing to simplify.
  bool reduced = !(flags & CLOTH_NO_REDUCED_MESH) && V != L;
  uint32_t grFvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(T);

  MeshAdjacency adj;
  MeshBuildAdjacency(vertexSize, V, vb.data(), I, stored.data(), 0.1f, &adj);
  // Either empty or one weight per unlocked vertex; those without a record keep 0.
  std::vector<float> weights(W ? V - L : 0, 0.0f);
  std::vector<uint8_t> movedValues(values, values + (size_t)N * 4);
  TArray<uint16_t> ib0, ib1;
  ib0.Append(stored.data(), I);
  TArray<float> bary;
  TArray<uint16_t> baryIndex;
  uint32_t V1 = 0;
  std::vector<uint32_t> map(V);
  for (uint32_t v = 0; v < V; ++v)
    map[v] = v;

  if (reduced) {
    // Passes every locked vertex to the reduction as one to keep, as the reduced mesh must still
    // hang on them.
    std::vector<uint16_t> kept(L);
    for (uint32_t i = 0; i < L; ++i)
      kept[i] = (uint16_t)i;
    MeshReduceToCount(grFvf, V, storedVertices, I, stored.data(), L, kept.data(), &adj, I / 6,
                      100, 100, &ib1);
    // Reorder: locked vertices first, then those of the reduced mesh, then
    // those only the full mesh uses.
    const uint32_t NONE = 0xFFFFFFFFu;
    for (uint32_t v = L; v < V; ++v)
      map[v] = NONE;
    uint32_t next = L;
    std::vector<uint8_t> reordered(storedVertices, storedVertices + (size_t)L * vertexSize);
    reordered.resize((size_t)V * vertexSize);
    // The reduced mesh goes first so that its vertices get the lowest free numbers. With L = 2, V
    // = 5 and a reduced mesh using 0, 1 and 4, vertex 4 becomes 2, and 2 and 3 then move to 3 and
    // 4 in the order the full mesh meets them.
    for (TArray<uint16_t> *ib : {&ib1, &ib0}) {
      for (uint32_t i = 0; i < ib->Count(); ++i) {
        uint32_t v = (*ib)[i];
        if (map[v] == NONE) {
          map[v] = next;
          memcpy(reordered.data() + (size_t)next * vertexSize,
                 storedVertices + (size_t)v * vertexSize, vertexSize);
          ++next;
        }
        (*ib)[i] = (uint16_t)map[v];
      }
    }
    // Every vertex must be locked or used by the full mesh.
    if (next != V) {
      LogMsgA(2, "MdlDecompCloth: index == vb->Count() / stride");
      return false;
    }
    vb.swap(reordered);
    // As the reduced mesh was numbered first, its highest index plus one is its vertex count, and
    // the same vertex buffer serves both meshes.
    uint32_t h = 0;
    for (uint32_t i = 0; i < ib1.Count(); ++i)
      if (ib1[i] > h)
        h = ib1[i];
    Transitions(vb.data(), ib1, vertexSize, V - 1, h, &bary, &baryIndex);
    V1 = h + 1;
    // Values for all vertices have to follow the new numbers. Values for locked vertices alone can
    // stay, since the locked prefix does not move.
    if (flags & CLOTH_VALUES_PER_VERTEX)
      for (uint32_t v = 0; v < V; ++v)
        memcpy(movedValues.data() + (size_t)map[v] * 4, values + (size_t)v * 4, 4);
  }
  for (uint32_t w = 0; w < W; ++w) {
    const uint8_t *r = weightRecords + 3 * (size_t)w;
    // A byte from 0 to 255 becomes 0 to 1, so 51 gives 0.2. The index goes through map because the
    // vertices may have been renumbered.
    weights[map[ByteGetLe16(r)] - L] = (float)r[2] / 255;
  }

  // Built a second time, as the earlier adjacency described the mesh before its vertices and
  // indices were renumbered.
  MeshBuildAdjacency(vertexSize, V, vb.data(), I, ib0.Ptr(), 0.1f, &adj);
  TArray<uint16_t> pairs, reducedPairs;
  TArray<float> lengths, reducedLengths;
  if (!MdlDecompClothConstraints(V, vertexSize, vb.data(), I, ib0.Ptr(), L, &adj, bend, &pairs,
                                 &lengths))
    return false;
  uint32_t transitions = 0;
  if (reduced) {
    bool valid = ib1.Count() && MdlClothValidate(V1, ib1.Count(), ib1.Ptr(), L);
    if (valid) {
      MeshAdjacency reducedAdj;
      MeshBuildAdjacency(vertexSize, V1, vb.data(), ib1.Count(), ib1.Ptr(), 0.1f, &reducedAdj);
      if (!MdlDecompClothConstraints(V1, vertexSize, vb.data(), ib1.Count(), ib1.Ptr(), L,
                                     &reducedAdj, bend, &reducedPairs, &reducedLengths))
        return false;
      transitions = V - V1;
    } else {
      // The record falls back to the full mesh alone, and its vertices simply stay in the new
      // order. V1 is still written, but BuildCloths ignores it when the flag is set.
      ib1.SetCount(0);
      bary.SetCount(0);
      baryIndex.SetCount(0);
      flags |= CLOTH_NO_REDUCED_MESH;
    }
  } else {
    flags |= CLOTH_NO_REDUCED_MESH;
  }
  ASSERT_MSG(bary.Count() == transitions * 3, "barycentric.Count() == transitionCount");
  ASSERT_MSG(baryIndex.Count() == transitions * 3,
             "barycentricVertIndex.Count() == transitionCount * 3");
  uint32_t F = lengths.Count(), G = reducedLengths.Count();
  // Counts wider than their head fields would be cut: refuse them.
  if (F > 0xFFFF || G > 0xFFFF)
    return false;

  // Output starts only here, after the last check, so a refused record adds nothing to out. The
  // order of the parts below is the one BuildCloths reads.
  MdlAppend(out, head, 12);
  out->Add(flags);
  MdlAppend(out, head + 13, 4);
  out->Add(head[17]);
  out->Add(bend);
  out->Add(T);
  MdlAppend16(out, V);
  MdlAppend32(out, I);
  MdlAppend32(out, L);
  MdlAppend32(out, R);
  MdlAppend16(out, W ? V - L : 0);
  MdlAppend16(out, F);
  MdlAppend16(out, G);
  MdlAppend16(out, V1);
  MdlAppend32(out, ib1.Count());
  MdlAppend(out, tableP, (uint64_t)P * 4);
  MdlAppend(out, tableQ, (uint64_t)Q * 4);
  MdlAppend(out, movedValues.data(), movedValues.size());
  MdlAppend(out, vb.data(), vb.size());
  for (uint32_t i = 0; i < I; ++i)
    MdlAppend16(out, ib0[i]);
  MdlAppend(out, records, (uint64_t)R * 36);
  for (float w : weights)
    MdlAppendFloat(out, w);
  for (uint32_t i = 0; i < pairs.Count(); ++i)
    MdlAppend16(out, pairs[i]);
  for (uint32_t i = 0; i < F; ++i)
    MdlAppendFloat(out, lengths[i]);
  for (uint32_t i = 0; i < reducedPairs.Count(); ++i)
    MdlAppend16(out, reducedPairs[i]);
  for (uint32_t i = 0; i < G; ++i)
    MdlAppendFloat(out, reducedLengths[i]);
  for (uint32_t i = 0; i < ib1.Count(); ++i)
    MdlAppend16(out, ib1[i]);
  for (uint32_t i = 0; i < bary.Count(); ++i)
    MdlAppendFloat(out, bary[i]);
  for (uint32_t i = 0; i < baryIndex.Count(); ++i)
    MdlAppend16(out, baryIndex[i]);
  return true;
}

}  // namespace

// Half the length of the cross product of two sides. It is never negative and comes to 0 for
// points on one line.
float MdlClothTriangleArea(const float a[3], const float b[3], const float c[3]) {
  float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float n[3];
  MathCross3(n, u, v);
  return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

// Collects the edges of the mesh and, with bend set, a link across each shared edge, then stores
// each pair with its present distance as rest length.
bool MdlDecompClothConstraints(uint32_t vertexCount, uint32_t vertexSize, const uint8_t *vertices,
                               uint32_t indexCount, const uint16_t *indices, uint32_t lockCount,
                               const MeshAdjacency *adjacency, bool bend,
                               TArray<uint16_t> *pairs, TArray<float> *lengths) {
  std::unordered_set<uint32_t> seen;
  // Keeps the pairs in the order they were found, so the output does not depend on how the hash
  // set arranges them.
  std::vector<uint32_t> order;
  auto collect = [&](uint32_t a, uint32_t b) {
    // The smaller index goes into the upper half, so (7, 3) and (3, 7) both give 0x00030007 and
    // count once. This needs indices of at most 16 bits.
    uint32_t key = a < b ? a << 16 | b : b << 16 | a;
    if (seen.insert(key).second)
      order.push_back(key);
  };
  for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
    uint32_t c[3] = {indices[t], indices[t + 1], indices[t + 2]};
    for (int k = 0; k < 3; ++k)
      collect(c[k], c[(k + 1) % 3]);
    if (!bend)
      continue;
    for (int k = 0; k < 3; ++k) {
      // Names the face across edge k, negative when there is none. For faces (0, 1, 2) and (2, 1,
      // 3), which share the edge 1-2, the bend link is 0-3.
      int32_t n = adjacency->welded[t + k];
      if (n < 0)
        continue;
      uint32_t v0 = c[k], v1 = c[(k + 1) % 3], own = c[(k + 2) % 3];
      const uint16_t *face = indices + 3 * (size_t)n;
      // A neighbour can touch the edge through vertices with other numbers. It is used only if it
      // contains both of these very indices.
      bool has0 = face[0] == v0 || face[1] == v0 || face[2] == v0;
      bool has1 = face[0] == v1 || face[1] == v1 || face[2] == v1;
      if (!has0 || !has1)
        continue;
      uint32_t other = face[0];
      for (int j = 0; j < 3; ++j)
        if (face[j] != v0 && face[j] != v1)
          other = face[j];
      if (other != own)
        collect(own, other);
    }
  }
  for (uint32_t key : order) {
    uint32_t v0 = key >> 16, v1 = key & 0xFFFF;
    // Two locked vertices need no constraint between them, so the pair is left out before its
    // length is checked.
    if (v0 < lockCount && v1 < lockCount)
      continue;
    ASSERT_MSG(v0 < vertexCount && v1 < vertexCount, "edge.v0 < vertexCount");
    const float *a = Position(vertices, vertexSize, v0), *b = Position(vertices, vertexSize, v1);
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A constraint of no length has no direction to pull along.
    if (!(dist > 1e-3f && dist < std::numeric_limits<float>::infinity())) {
      LogMsgA(2, "MdlDecompCloth: constraint (%u, %u) of length %g", v0, v1, (double)dist);
      return false;
    }
    pairs->Add((uint16_t)v0);
    pairs->Add((uint16_t)v1);
    lengths->Add(dist);
  }
  return true;
}

bool MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t *indices,
                      uint32_t lockCount) {
  if (!indexCount || !indices || indexCount % 3 || !lockCount)
    return false;
  std::vector<uint8_t> used(vertexCount, 0);
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount)
      return false;
    used[indices[i]] = 1;
  }
  // Every locked vertex has to occur in the mesh; one that the reduction left out makes the mesh
  // unfit.
  for (uint32_t v = 0; v < lockCount; ++v)
    if (v >= vertexCount || !used[v])
      return false;
  // Edges once each, in the order they are made, with each vertex's list.
  std::vector<std::pair<uint16_t, uint16_t>> edges;
  std::vector<std::vector<uint32_t>> around(vertexCount);
  std::unordered_set<uint32_t> seen;
  for (uint32_t t = 0; t < indexCount; t += 3) {
    for (int k = 0; k < 3; ++k) {
      uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
      uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
      if (!seen.insert(lo << 16 | hi).second)
        continue;
      around[lo].push_back((uint32_t)edges.size());
      around[hi].push_back((uint32_t)edges.size());
      edges.emplace_back((uint16_t)lo, (uint16_t)hi);
    }
  }
  std::vector<uint8_t> marked(edges.size(), 0), visited(vertexCount, 0);
  std::vector<uint32_t> stack;
  // Spreads out from each locked vertex along the edges. The visited marks put a vertex on the
  // stack once at most, and the edge marks stop the walk from going back.
  for (uint32_t v = 0; v < lockCount; ++v) {
    if (visited[v])
      continue;
    visited[v] = 1;
    stack.push_back(v);
    while (!stack.empty()) {
      uint32_t x = stack.back();
      stack.pop_back();
      for (uint32_t e : around[x]) {
        if (marked[e])
          continue;
        marked[e] = 1;
        uint32_t y = edges[e].first == x ? edges[e].second : edges[e].first;
        if (!visited[y]) {
          visited[y] = 1;
          stack.push_back(y);
        }
      }
    }
  }
  // An edge without a mark belongs to a part with no locked vertex, which nothing would hold in
  // place.
  for (size_t e = 0; e < edges.size(); ++e) {
    if (!marked[e]) {
      LogMsgA(2, "Cloth edge (%u, %u) is not connected to a locked vertex.",
              (uint32_t)edges[e].first, (uint32_t)edges[e].second);
      return false;
    }
  }
  return true;
}

// Expands the records one after another into out. After a failure, out still holds the records
// that came before the bad one.
bool MdlDecompCloth(uint32_t recordCount, const uint8_t *start, const uint8_t *end,
                    TArray<uint8_t> *out) {
  // Records stay inside their section and fill it exactly.
  MdlCursor cur = {start, end};
  for (uint32_t k = 0; k < recordCount; ++k)
    if (!DecompRecord(&cur, out))
      return false;
  return cur.p == cur.end;
}
