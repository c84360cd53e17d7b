/*
 * Tests the occluder chunk reader and the near query. Chunk writes the bytes of a chunk by hand,
 * so a case can damage a chosen byte or cut the data at a chosen length, and Near runs a query and
 * hands the points back as a plain vector. The load tests check which records and chunks are
 * accepted; the query tests look at the tree's nodes, the edge of the radius and agreement with a
 * direct scan. Each test destroys the sets it makes.
 */
#include "engine/map/occluders/occluders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"

namespace {

struct Quad {
  uint8_t k;
  float centre[3];
};

// A chunk whose occluders are squares of side 2 round their centres (or k
// points all at the centre), optionally cut short or without its end tag.
std::vector<uint8_t> Chunk(const std::vector<Quad> &quads, uint32_t version = 1,
                           bool ended = true) {
  // Byte 8 is the stage tag, bytes 9 and 10 the count, and the records start at byte 11. A quad's
  // record takes 5 + 4 * 12 = 53 bytes. The damaged cases below rely on these offsets.
  std::vector<uint8_t> out(8);
  BytePutLe32(out.data(), OCCLUDERS_SIGNATURE);
  BytePutLe32(out.data() + 4, version);
  out.push_back(0);
  out.push_back((uint8_t)quads.size());
  out.push_back((uint8_t)(quads.size() >> 8));
  auto putFloat = [&](float f) {
    uint8_t b[4];
    uint32_t bits;
    memcpy(&bits, &f, 4);
    BytePutLe32(b, bits);
    out.insert(out.end(), b, b + 4);
  };
  for (const Quad &q : quads) {
    out.push_back(q.k);
    uint8_t value[4];
    BytePutLe32(value, 0xA5A5A5A5);
    out.insert(out.end(), value, value + 4);
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (uint32_t i = 0; i < q.k; ++i) {
      bool square = q.k == 4;
      putFloat(q.centre[0] + (square ? corners[i][0] : 0));
      putFloat(q.centre[1]);
      putFloat(q.centre[2] + (square ? corners[i][1] : 0));
    }
  }
  if (ended)
    out.push_back(255);
  return out;
}

std::vector<float> Near(Occluders *set, const float q[3], uint32_t *count) {
  TArray<float> points(64);
  OccludersGetNear(set, q, &points, count);
  return std::vector<float>(points.Ptr(), points.Ptr() + points.Count());
}

TEST(Occluders, LoadsQuadsAndSkipsOtherPointCounts) {
  // A triangle and a pentagon between the quads must not shift the quads.
  std::vector<uint8_t> chunk =
      Chunk({{4, {0, 0, 0}}, {3, {50, 0, 0}}, {5, {70, 0, 0}}, {4, {100, 0, 0}}});
  Occluders *set = OccludersLoad((uint32_t)chunk.size(), chunk.data());
  ASSERT_TRUE(set);
  ASSERT_EQ(set->occluders.Count(), 2u);
  EXPECT_EQ(set->occluders[1]->centroid[0], 100.0f);
  const float q[3] = {0, 0, 0};
  uint32_t count;
  std::vector<float> points = Near(set, q, &count);
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(points.size(), 24u);
  // Each quad takes 12 floats, so the second begins at index 12. The corners' x lies 1 to either
  // side of the centre, hence the tolerance.
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(points[3 * i], 0.0f, 1.0f);
    EXPECT_NEAR(points[12 + 3 * i], 100.0f, 1.0f);
  }
  OccludersDestroy(set);
}

// In the good chunk of 118 bytes the first record's points start at byte 16: a cut at 30 leaves 14
// of their 48 bytes, and a cut at 13 leaves 2 of the 5 head bytes. With the count raised to 3,
// just the end tag is left where the third head should be.
TEST(Occluders, DamagedChunksAreRefused) {
  std::vector<uint8_t> good = Chunk({{4, {0, 0, 0}}, {4, {1, 2, 3}}});
  std::vector<uint8_t> badVersion = Chunk({{4, {0, 0, 0}}}, 2);
  std::vector<uint8_t> noEnd = Chunk({{4, {0, 0, 0}}}, 1, false);
  std::vector<uint8_t> wrongTag = good;
  wrongTag[8] = 1;
  std::vector<uint8_t> badMagic = good;
  badMagic[0] ^= 1;
  std::vector<uint8_t> bigCount = good;
  bigCount[9] = 3;  // one record more than there is
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"version", badVersion},   {"no end tag", noEnd}, {"wrong tag", wrongTag},
      {"magic", badMagic},       {"count", bigCount},
      {"cut in a record", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
      {"cut in a head", std::vector<uint8_t>(good.begin(), good.begin() + 13)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OccludersLoad((uint32_t)c.bytes.size(), c.bytes.data()), nullptr);
  }
  Occluders *set = OccludersLoad((uint32_t)good.size(), good.data());
  EXPECT_TRUE(set);
  OccludersDestroy(set);
  OccludersDestroy(nullptr);
}

TEST(Occluders, EmptyChunkGivesNothing) {
  std::vector<uint8_t> chunk = Chunk({});
  Occluders *set = OccludersLoad((uint32_t)chunk.size(), chunk.data());
  ASSERT_TRUE(set);
  const float q[3] = {0, 0, 0};
  // Starts at a wrong value to show that the query writes count even when nothing is found.
  uint32_t count = 99;
  EXPECT_TRUE(Near(set, q, &count).empty());
  EXPECT_EQ(count, 0u);
  OccludersDestroy(set);
}

TEST(Occluders, TreeSplitsByNearerSlotAndBuildsOnce) {
  std::vector<uint8_t> chunk = Chunk({{4, {0, 0, 0}}, {4, {100, 0, 0}}, {4, {60, 0, 0}}});
  Occluders *set = OccludersLoad((uint32_t)chunk.size(), chunk.data());
  ASSERT_TRUE(set);
  EXPECT_EQ(set->treeStale, 1u);
  const float q[3] = {0, 0, 0};
  uint32_t count;
  Near(set, q, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(set->treeStale, 0u);
  const OccluderNode &root = set->root;
  EXPECT_EQ(root.m_planes[0], set->occluders[0]);
  EXPECT_EQ(root.m_planes[1], set->occluders[1]);
  EXPECT_EQ(root.children[0], nullptr);
  ASSERT_NE(root.children[1], nullptr);
  EXPECT_EQ(root.children[1]->m_planes[0], set->occluders[2]);
  EXPECT_FLOAT_EQ(root.radii[1], 40.0f);

  // A second query keeps the tree; an add marks it stale again.
  const OccluderNode *child = root.children[1];
  Near(set, q, &count);
  EXPECT_EQ(set->root.children[1], child);
  const OccluderPoint quad[4] = {{0, 0, 5}, {0, 0, 5}, {0, 0, 5}, {0, 0, 5}};
  OccludersAdd(set, quad, 4, 0);
  EXPECT_EQ(set->treeStale, 1u);
  Near(set, q, &count);
  EXPECT_EQ(count, 4u);
  OccludersDestroy(set);
}

// Four equal points put the centroid exactly on x. The offsets 0, 5, 10, 19,999 and 20,000 are in
// range, since the limit itself counts; 20,000.5 is already out.
TEST(Occluders, NearReachesExactlyTwentyThousand) {
  Occluders *set = OccludersCreate();
  const float offsets[] = {0.0f, 20000.0f, 20000.5f, 5.0f, 19999.0f, 30000.0f, 10.0f, 20001.0f};
  for (float x : offsets) {
    OccluderPoint p = {x, 0, 0};
    const OccluderPoint quad[4] = {p, p, p, p};
    OccludersAdd(set, quad, 4, 0);
  }
  const float q[3] = {0, 0, 0};
  uint32_t count;
  std::vector<float> points = Near(set, q, &count);
  EXPECT_EQ(count, 5u);
  std::vector<float> xs;
  // Results come in tree order, so the first x of each quad, one in every 12 floats, is collected
  // and sorted before comparing.
  for (size_t i = 0; i < points.size(); i += 12)
    xs.push_back(points[i]);
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<float>{0.0f, 5.0f, 10.0f, 19999.0f, 20000.0f}));
  OccludersDestroy(set);
}

// The tree must find what a plain scan finds wherever the query stands.
TEST(Occluders, TreeAgreesWithPlainScan) {
  Occluders *set = OccludersCreate();
  uint32_t seed = 12345;
  auto next = [&]() {
    // A fixed seed gives the same points on each run. The product wraps modulo 2^32, and the shift
    // drops the low bits, which repeat soonest in such a generator. Results run from -40,000 to
    // 39,999.
    seed = seed * 1103515245u + 12345u;
    return (float)((seed >> 8) % 80000) - 40000.0f;
  };
  for (int i = 0; i < 300; ++i) {
    OccluderPoint p = {next(), next(), next() / 8};
    const OccluderPoint quad[4] = {p, p, p, p};
    OccludersAdd(set, quad, 4, (uint32_t)i);
  }
  for (int t = 0; t < 50; ++t) {
    const float q[3] = {next(), next(), 0};
    uint32_t expected = 0;
    for (uint32_t i = 0; i < set->occluders.Count(); ++i) {
      const float *c = set->occluders[i]->centroid;
      // Same terms and same inclusive limit as the query, so a centroid at the edge should count
      // alike in both.
      float d2 = (c[0] - q[0]) * (c[0] - q[0]) + (c[1] - q[1]) * (c[1] - q[1]) +
                 (c[2] - q[2]) * (c[2] - q[2]);
      expected += d2 <= 20000.0f * 20000.0f;
    }
    uint32_t count;
    Near(set, q, &count);
    EXPECT_EQ(count, expected) << t;
  }
  OccludersDestroy(set);
}

}  // namespace
