/*
 * Tests the cloth part of model decompression on small meshes built in code: the constraints drawn
 * from triangles, the check that cloth hangs from locked vertices, and the conversion of whole
 * records. Constraints() runs the constraint builder over the unit square, while Record() writes a
 * stored record and Bloat() converts it and reads back the fields the last test checks. The locked
 * vertices are those below the lock count, so each mesh puts the vertices it hangs from first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdltest_test.h"
#include "engine/services/meshreduce/meshadj.h"

namespace {

using mdltest::Bytes;
using mdltest::LogCapture;
typedef std::vector<std::pair<int, int>> Pairs;

// The unit square (0, 0), (1, 0), (1, 1), (0, 1) as triangles (0, 1, 2)
// and (0, 2, 3).
const float kSquare[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const uint16_t kSquareIndices[] = {0, 1, 2, 0, 2, 3};

// Returns the constraints as index pairs in the builder's own order, which the tests compare
// exactly; lengths, if given, receives the rest lengths in that order.
Pairs Constraints(uint32_t lock, bool bend, std::vector<float> *lengths = nullptr) {
  MeshAdjacency adj;
  MeshBuildAdjacency(12, 4, kSquare, 6, kSquareIndices, 0.1f, &adj);
  TArray<uint16_t> pairs;
  TArray<float> rest;
  EXPECT_TRUE(MdlDecompClothConstraints(4, 12, (const uint8_t *)kSquare, 6, kSquareIndices, lock,
                                        &adj, bend, &pairs, &rest));
  Pairs out;
  for (uint32_t i = 0; i < pairs.Count(); i += 2)
    out.push_back({pairs[i], pairs[i + 1]});
  if (lengths)
    lengths->assign(rest.Ptr(), rest.Ptr() + rest.Count());
  return out;
}

TEST(MdlCloth, ConstraintsAlongEdgesAndAcrossNeighbours) {
  std::vector<float> lengths;
  EXPECT_EQ(Constraints(1, false, &lengths), (Pairs{{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}}));
  // Constraint 2 is the diagonal from (0, 0) to (1, 1).
  EXPECT_FLOAT_EQ(lengths[2], std::sqrt(2.0f));
  // Bending adds (1, 3), the two corners that face each other across the shared edge (0, 2).
  EXPECT_EQ(Constraints(1, true), (Pairs{{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}, {0, 3}}));
  // Two locked ends need no constraint.
  EXPECT_EQ(Constraints(2, false), (Pairs{{1, 2}, {0, 2}, {2, 3}, {0, 3}}));
  EXPECT_EQ(Constraints(4, true), Pairs{});

  // Two corners at one place make a constraint of no length: refused.
  const float pinched[] = {0, 0, 0, 0, 0, 0, 1, 1, 0};
  const uint16_t tri[] = {0, 1, 2};
  MeshAdjacency adj;
  MeshBuildAdjacency(12, 3, pinched, 3, tri, 0.01f, &adj);
  TArray<uint16_t> pairs;
  TArray<float> rest;
  LogCapture log;
  EXPECT_FALSE(MdlDecompClothConstraints(3, 12, (const uint8_t *)pinched, 3, tri, 0, &adj, false,
                                         &pairs, &rest));
}

TEST(MdlCloth, ValidateNeedsEveryPartOnALockedVertex) {
  const uint16_t apart[] = {0, 1, 2, 3, 4, 5};
  LogCapture log;
  // Only vertex 0 is locked, and triangle (3, 4, 5) shares no vertex with (0, 1, 2), so its first
  // edge is reported.
  EXPECT_FALSE(MdlClothValidate(6, 6, apart, 1));
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"Cloth edge (3, 4) is not connected to a locked vertex."});
  const uint16_t joined[] = {0, 1, 2, 2, 3, 4};
  EXPECT_TRUE(MdlClothValidate(5, 6, joined, 1));
  // A locked vertex the mesh does not use, and no locked vertex at all.
  EXPECT_FALSE(MdlClothValidate(5, 6, joined + 0, 6));
  EXPECT_FALSE(MdlClothValidate(5, 6, joined, 0));
  // The same capture is still open, so this holds only if the earlier read took its line out and
  // the two refusals above log nothing.
  EXPECT_TRUE(log.Lines().empty());
  const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 3, 0};
  EXPECT_EQ(MdlClothTriangleArea(a, b, c), 3.0f);
}

// A stored cloth record of untextured vertices.
Bytes Record(uint8_t flags, const std::vector<float> &xyz, const std::vector<uint16_t> &indices,
             uint16_t lock, const std::vector<std::pair<uint16_t, uint8_t>> &weights) {
  Bytes r;
  uint32_t V = (uint32_t)xyz.size() / 3;
  mdltest::Put32(&r, 1);  // P
  mdltest::Put32(&r, 0);  // Q
  mdltest::Put32(&r, 0);
  r.push_back(flags);
  mdltest::PutF(&r, 0.5f);
  r.insert(r.end(), {7, 0, 0});  // byte, bend, T
  mdltest::Put16(&r, V);
  mdltest::Put32(&r, (uint32_t)indices.size());
  mdltest::Put16(&r, lock);
  r.push_back(0);  // R
  mdltest::Put16(&r, (uint32_t)weights.size());
  mdltest::Put32(&r, 42);
  // Flag 0x40 stores one of these dwords for every vertex, otherwise there is one for each locked
  // vertex; a wrong count would shift all that follows.
  uint32_t N = (flags & 0x40) ? V : lock;
  for (uint32_t i = 0; i < N; ++i)
    mdltest::Put32(&r, 100 + i);
  for (float f : xyz)
    mdltest::PutF(&r, f);
  for (uint16_t i : indices)
    mdltest::Put16(&r, i);
  for (auto [v, w] : weights) {
    mdltest::Put16(&r, v);
    r.push_back(w);
  }
  return r;
}

struct Head {
  uint8_t flags;
  uint32_t E, F, G, V1, I1;
};

// The fields read end at byte 46, after the dword at 42. A refusal or a shorter result yields a
// zeroed Head, so callers must look at ok to tell a refusal from real zeros.
Head Bloat(const Bytes &record, bool *ok, Bytes *out = nullptr) {
  TArray<uint8_t> bytes;
  *ok = MdlDecompCloth(1, record.data(), record.data() + record.size(), &bytes);
  Bytes b(bytes.Ptr(), bytes.Ptr() + bytes.Count());
  if (out)
    *out = b;
  if (!*ok || b.size() < 46)
    return Head{};
  return Head{b[12], mdltest::Get16(b, 34), mdltest::Get16(b, 36), mdltest::Get16(b, 38),
              mdltest::Get16(b, 40), mdltest::Get32(b, 42)};
}

TEST(MdlCloth, RecordsLockedOrReducedOrRefused) {
  bool ok;
  // Every vertex locked: no reduced mesh and no constraint.
  Head h = Bloat(Record(0, std::vector<float>(kSquare, kSquare + 12), {0, 1, 2, 0, 2, 3}, 4, {}), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(h.flags & 2, 2);
  EXPECT_EQ(h.F, 0u);
  EXPECT_EQ(h.E, 0u);
  EXPECT_EQ(h.V1, 0u);

  // A strip of 8 quads hanging from its top pair: reduced to about half,
  // the dropped vertices tied to reduced triangles.
  std::vector<float> xyz;
  std::vector<uint16_t> idx;
  // Nine rows of two vertices make 18, with 0 and 1 as the top pair; odd rows stand out by 0.1, so
  // the strip is not flat.
  for (int y = 0; y <= 8; ++y)
    for (int x = 0; x < 2; ++x)
      xyz.insert(xyz.end(), {(float)x, (float)-y, 0.1f * (float)(y % 2)});
  for (uint16_t y = 0; y < 8; ++y) {
    uint16_t a = (uint16_t)(2 * y);
    idx.insert(idx.end(), {a, (uint16_t)(a + 1), (uint16_t)(a + 3), a, (uint16_t)(a + 3), (uint16_t)(a + 2)});
  }
  Bytes out;
  h = Bloat(Record(0x40, xyz, idx, 2, {{5, 255}}), &ok, &out);
  ASSERT_TRUE(ok);
  EXPECT_EQ(h.flags & 2, 0);
  // The 18 vertices less the 2 locked ones.
  EXPECT_EQ(h.E, 16u);
  EXPECT_GT(h.F, 0u);
  EXPECT_GT(h.G, 0u);
  EXPECT_LT(h.I1, idx.size());
  EXPECT_GT(h.V1, 2u);
  EXPECT_LT(h.V1, 18u);
  // The record holds exactly the parts its head gives.
  uint32_t M = 18 - h.V1;
  size_t want = 46 + 4 + 18 * 4 + 18 * 12 + idx.size() * 2 + h.E * 4 + h.F * 8 + h.G * 8 +
                h.I1 * 2 + M * 18;
  EXPECT_EQ(out.size(), want);

  // Broken records fail: an index past the vertices, a weight on a locked
  // vertex, bytes past the section.
  EXPECT_EQ(Bloat(Record(0, std::vector<float>(kSquare, kSquare + 12), {0, 1, 4}, 1, {}), &ok).F, 0u);
  EXPECT_FALSE(ok);
  Bloat(Record(0, std::vector<float>(kSquare, kSquare + 12), {0, 1, 2}, 1, {{0, 9}}), &ok);
  EXPECT_FALSE(ok);
  Bytes cut = Record(0, std::vector<float>(kSquare, kSquare + 12), {0, 1, 2}, 1, {});
  // Without weights the indices come last, so this drops the high byte of the final index and the
  // record ends one byte early.
  cut.pop_back();
  Bloat(cut, &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
