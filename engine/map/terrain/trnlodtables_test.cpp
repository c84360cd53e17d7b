/*
 * Compares the tables returned by LodGetTables with literal values, mostly for the first few
 * levels, where the numbering can be followed on paper. Vertex numbers depend on the order the
 * bintree makes them, so the vertex list is checked first and the node expectations are written in
 * those numbers. The leaf order is checked by walking the child links down to 8-tile boxes.
 */
#include "engine/map/terrain/trnlodtables.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(TrnLodTables, ConstantTables) {
  const LodTables &t = LodGetTables();
  struct Vertex {
    uint32_t number, x, y;
  } vertices[] = {{0, 0, 32}, {1, 0, 0},  {2, 32, 0}, {3, 32, 32}, {4, 16, 16},
                  {5, 0, 16}, {6, 16, 0}, {7, 32, 16}, {8, 16, 32}, {9, 8, 24},
                  {10, 8, 8}, {11, 24, 8}, {12, 24, 24}};
  for (const Vertex &v : vertices) {
    SCOPED_TRACE(v.number);
    EXPECT_EQ(t.vertexXY[v.number][0], v.x);
    EXPECT_EQ(t.vertexXY[v.number][1], v.y);
    EXPECT_EQ(t.vertexAt[v.y][v.x], v.number);
  }
  // Node 2 has its hypotenuse on the left border, x = 0, so its base neighbour is looked up at x =
  // 32: node 4.
  struct Node {
    uint32_t n, apex, left, right, base;
  } nodes[] = {{0, 1, 2, 0, 1}, {1, 3, 0, 2, 0}, {2, 4, 0, 1, 4}, {3, 4, 1, 2, 5},
               {4, 4, 2, 3, 2}, {5, 4, 3, 0, 3}, {6, 5, 4, 0, 13}, {7, 5, 1, 4, 8},
               {8, 6, 4, 1, 7}, {9, 6, 2, 4, 10}, {10, 7, 4, 2, 9}, {11, 7, 3, 4, 12}};
  for (const Node &n : nodes) {
    SCOPED_TRACE(n.n);
    EXPECT_EQ(t.nodes[n.n].vertex[0], n.apex);
    EXPECT_EQ(t.nodes[n.n].vertex[1], n.left);
    EXPECT_EQ(t.nodes[n.n].vertex[2], n.right);
    EXPECT_EQ(t.nodes[n.n].baseNeighbour, n.base);
  }
  // Node 14 has an edge from (0, 32) to (0, 16); node 15 only meets the border at (0, 16), which
  // does not count.
  EXPECT_TRUE(t.nodes[14].border);
  EXPECT_FALSE(t.nodes[15].border);
  for (uint32_t n = 0; n < 6; ++n)
    EXPECT_TRUE(t.nodes[n].border) << n;

  const uint32_t masks[5] = {15, 5, 6, 9, 10};
  for (uint32_t b = 0; b < 5; ++b)
    EXPECT_EQ(t.boxes[b].edgeMask, masks[b]) << b;
  const uint32_t offsets[5] = {0, 0, 1024, 2048, 3072};
  for (uint32_t b = 0; b < 5; ++b)
    EXPECT_EQ(t.boxes[b].bitOffset, offsets[b]) << b;
  EXPECT_EQ(t.boxes[1].neighbours[0], 2u);
  EXPECT_EQ(t.boxes[1].neighbours[1], 2u);
  EXPECT_EQ(t.boxes[1].neighbours[2], 3u);
  EXPECT_EQ(t.boxes[1].neighbours[3], 3u);
  // Box 5 is at (0, 0) with size 8, so left wraps to x = 24: slot 1 of box 2, or 4 * 2 + 1 + 1 =
  // 10.
  EXPECT_EQ(t.boxes[5].neighbours[0], 10u);
  EXPECT_EQ(t.boxes[340].size, 2u);
  EXPECT_EQ(t.boxes[341].size, 1u);

  // The leaves of the full subdivision into 8-tile boxes, in leaf order.
  std::vector<std::pair<uint32_t, uint32_t>> order;
  // 0 can end both walks because box 0 is no box's child; (q - 1) % 4 recovers the slot from the
  // box number.
  for (uint32_t q = t.boxes[0].firstChild; q; q = t.boxes[0].nextChild[(q - 1) % 4])
    for (uint32_t b = t.boxes[q].firstChild; b; b = t.boxes[q].nextChild[(b - 1) % 4])
      order.push_back({t.boxes[b].origin[0], t.boxes[b].origin[1]});
  EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{
                       {0, 8}, {0, 0}, {8, 0}, {8, 8}, {16, 8}, {16, 0}, {24, 0}, {24, 8},
                       {24, 16}, {24, 24}, {16, 24}, {16, 16}, {8, 16}, {8, 24}, {0, 24},
                       {0, 16}}));

  const uint16_t paths[5][2] = {{0, 1}, {7, 8}, {9, 10}, {6, 13}, {12, 11}};
  for (uint32_t code = 0; code < 5; ++code) {
    EXPECT_EQ(t.paths[code][0], paths[code][0]) << code;
    EXPECT_EQ(t.paths[code][1], paths[code][1]) << code;
  }
  EXPECT_FLOAT_EQ(t.texCoord[0], 1.0f / 2048);
  EXPECT_FLOAT_EQ(t.texCoord[32], 2047.0f / 2048);
}

}  // namespace
