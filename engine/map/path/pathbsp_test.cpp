#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/map/path/pathbsp.h"

namespace {

PathBspSegment BspSeg(double x0, double y0, double x1, double y1, uint32_t portal = 0) {
  return {x0, y0, x1, y1, x1 - x0, y1 - y0, portal};
}

uint32_t BspCountNodes(const IPath::BspNode *node) {
  return node ? 1 + BspCountNodes(node->child[0]) + BspCountNodes(node->child[1]) : 0;
}

struct BspFixture {
  PathBsp *bsp = PathBspCreate(3);
  TArray<IPath::SplitItem> splits;
  PathBspSegment clipped{};
  ~BspFixture() { PathBspDestroy(bsp); }
  std::vector<std::pair<double, uint32_t>> Insert(const PathBspSegment &s) {
    PathBspInsert(bsp, s, &clipped, &splits);
    std::vector<std::pair<double, uint32_t>> out;
    for (uint32_t i = 0; i < splits.Count(); ++i)
      out.emplace_back(splits[i].t, splits[i].newVertex);
    return out;
  }
};

using BspSplits = std::vector<std::pair<double, uint32_t>>;

TEST(PathBsp, SplitsAgainstOneEarlierSegment) {
  // The first segment runs from (0, 10) down to (0, -10); the second is
  // inserted after it and its split list is compared.
  const struct {
    const char *name;
    PathBspSegment second;
    BspSplits splits;
  } cases[] = {
      {"apart", BspSeg(5, 10, 5, -10), {{0, 1}, {1, 1}}},
      {"starts at its end point", BspSeg(0, 10, 10, 0), {{0, 0}, {1, 1}}},
      {"ends at its end point", BspSeg(10, 0, 0, -10), {{0, 1}, {1, 0}}},
      {"starts in its middle", BspSeg(0, 0, 10, -5), {{0, 1}, {1, 1}}},
      {"crosses it", BspSeg(-5, 5, 15, -15), {{0.25, 1}, {0, 1}, {1, 1}}},
      {"touches it with its end inside", BspSeg(-10, 20, 10, 0), {{0, 1}, {0.5, 0}, {1, 1}}},
      {"on top of it", BspSeg(0, 5, 0, -5), {}},
      {"on top, reversed", BspSeg(0, -10, 0, 10), {}},
      {"overlapped at its start", BspSeg(0, 5, 0, -20), {{0.6, 0}, {1, 1}}},
      {"overlapped in its middle", BspSeg(0, 20, 0, -20), {{0, 1}, {0.25, 0}, {0.75, 0}, {1, 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    BspFixture f;
    f.Insert(BspSeg(0, 10, 0, -10));
    BspSplits got = f.Insert(c.second);
    BspSplits want = c.splits;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    // A covered segment is not stored; every other one is, clipped to its
    // first and last split, whole in every empty slot its descent reaches.
    if (want.empty())
      EXPECT_EQ(BspCountNodes(f.bsp->root), 1u);
    else
      EXPECT_GT(BspCountNodes(f.bsp->root), 1u);
    if (!want.empty()) {
      const PathBspSegment &s = c.second;
      EXPECT_DOUBLE_EQ(f.clipped.startY, s.startY + want.front().first * s.dy);
      EXPECT_DOUBLE_EQ(f.clipped.endY, s.startY + want.back().first * s.dy);
      EXPECT_DOUBLE_EQ(f.clipped.dy, f.clipped.endY - f.clipped.startY);
    }
  }
}

TEST(PathBsp, TheFirstSegmentIsStoredWholeWithItsPortalFlag) {
  BspFixture f;
  EXPECT_EQ(f.Insert(BspSeg(1, 2, 3, 4, 1)), (BspSplits{{0, 1}, {1, 1}}));
  ASSERT_TRUE(f.bsp->root);
  EXPECT_EQ(f.bsp->root->segment.portal, 1u);
  EXPECT_EQ(f.bsp->mapIndex, 3u);
  // A clipped segment keeps its portal flag too: (2, 3) to (6, 7) is
  // covered up to (3, 4), so it is stored from there on.
  EXPECT_EQ(f.Insert(BspSeg(2, 3, 6, 7, 1)), (BspSplits{{0.25, 0}, {1, 1}}));
  // It lies on the root's line, so it lands on both sides.
  ASSERT_EQ(BspCountNodes(f.bsp->root), 3u);
  for (const IPath::BspNode *child : f.bsp->root->child) {
    ASSERT_TRUE(child);
    EXPECT_EQ(child->segment.portal, 1u);
    EXPECT_EQ(child->segment.startX, 3.0);
    EXPECT_EQ(child->segment.endY, 7.0);
    EXPECT_EQ(child->segment.dx, 3.0);
  }
}

TEST(PathBsp, CoverPiecedTogetherFromSeveralSegments) {
  // Two collinear pieces that overlap each other cover a third segment
  // only together; a gap between them leaves it stored.
  BspFixture f;
  f.Insert(BspSeg(0, 0, 6, 0));
  f.Insert(BspSeg(5, 0, 12, 0));
  EXPECT_EQ(f.Insert(BspSeg(1, 0, 11, 0)), BspSplits{});
  BspFixture g;
  g.Insert(BspSeg(0, 0, 4, 0));
  g.Insert(BspSeg(6, 0, 12, 0));
  EXPECT_EQ(g.Insert(BspSeg(2, 0, 10, 0)), (BspSplits{{0.25, 0}, {0.5, 0}}));
  EXPECT_DOUBLE_EQ(g.clipped.startX, 4.0);
  EXPECT_DOUBLE_EQ(g.clipped.endX, 6.0);
}

TEST(PathBsp, NewVerticesAreExactlyTheProperCrossings) {
  // Random short segments on an integer grid, as a map's walls are, against
  // a brute-force check of every earlier segment: the tree must not miss a
  // candidate, however it splits.
  std::mt19937 random(54);
  std::uniform_int_distribution<int> coord(-300, 300);
  std::uniform_int_distribution<int> step(-60, 60);
  BspFixture f;
  std::vector<PathBspSegment> stored;
  for (int n = 0; n < 300; ++n) {
    int x = coord(random), y = coord(random);
    PathBspSegment s = BspSeg(x, y, x + step(random), y + step(random));
    if (s.dx == 0 && s.dy == 0)
      continue;
    std::vector<double> expected;
    bool special = false;
    for (const PathBspSegment &r : stored) {
      double denom = s.dx * r.dy - s.dy * r.dx;
      double ox = r.startX - s.startX, oy = r.startY - s.startY;
      if (denom == 0) {
        special = special || ox * s.dy == oy * s.dx;  // collinear
        continue;
      }
      double w = (ox * r.dy - oy * r.dx) / denom;
      double v = (ox * s.dy - oy * s.dx) / denom;
      if (w >= 0 && w <= 1 && v >= 0 && v <= 1 && (w == 0 || w == 1 || v == 0 || v == 1))
        special = true;  // touching ends: flags, not crossings
      else if (0 < w && w < 1 && 0 < v && v < 1)
        expected.push_back(w);
    }
    if (special)
      continue;  // the table above covers touching and collinear cases
    BspSplits got = f.Insert(s);
    std::vector<double> crossings;
    for (const auto &item : got) {
      if (item.first != 0 && item.first != 1) {
        EXPECT_EQ(item.second, 1u);
        crossings.push_back(item.first);
      }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ASSERT_EQ(crossings, expected) << "segment " << n;
    ASSERT_EQ(got.front(), (std::pair<double, uint32_t>{0, 1}));
    ASSERT_EQ(got.back(), (std::pair<double, uint32_t>{1, 1}));
    stored.push_back(s);
  }
  EXPECT_GT(stored.size(), 200u);
}

}  // namespace
