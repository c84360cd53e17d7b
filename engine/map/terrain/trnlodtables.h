// Constant tables of a chunk's box quadtree and triangle bintree, built once
// before the first terrain exists.
//
// Boxes: box 0 is the whole chunk (32 tiles); the children of box i are
// 4i + 1 (top left), 4i + 2 (top right), 4i + 3 (bottom left) and 4i + 4
// (bottom right). Boxes 0 to 340 can be split; 341 to 1364 are 1-tile leaves.
//
// Bintree: in the 32 x 32 reference square, node 0 = (apex, left, right) =
// (1, 2, 0) and node 1 = (3, 0, 2); the children of a node split it at the
// midpoint of its hypotenuse. A box of size s uses the first 4 s^2 - 2 nodes,
// scaled by s / 32. Vertices are numbered 0 to 1088 in the order the
// bintree makes them: the corners (0, 32), (0, 0), (32, 0), (32, 32), then
// the centre, then each node's hypotenuse midpoint.
#pragma once

#include <cstdint>

constexpr uint32_t LOD_BOXES = 1365;
constexpr uint32_t LOD_SPLIT_BOXES = 341;
constexpr uint32_t LOD_NODES = 4094;  // of the whole chunk's bintree
constexpr uint32_t LOD_VERTICES = 1089;
constexpr uint32_t LOD_GRID = 33;
constexpr uint32_t LOD_PATHS = 341;

constexpr uint32_t BOX_EDGE_LEFT = 1;
constexpr uint32_t BOX_EDGE_RIGHT = 2;
constexpr uint32_t BOX_EDGE_TOP = 4;
constexpr uint32_t BOX_EDGE_BOTTOM = 8;

struct LodBox {
  uint32_t size;        // tiles
  uint32_t origin[2];   // tiles
  uint32_t bitOffset;   // of its bintree in the triangle bits
  uint32_t edgeMask;    // BOX_EDGE_* of the chunk borders it touches
  uint32_t neighbours[4];  // same-size box left, right, up, down (wrapping into the next chunk)
  uint16_t firstChild;  // leaf order: the child visited first
  uint16_t nextChild[4];  // and after each child (by slot) the next one
};

struct LodNode {
  uint16_t vertex[3];  // apex, left, right
  uint16_t baseNeighbour;  // the node sharing the hypotenuse (in the adjacent box on a border)
  uint8_t border;      // an edge on the box border
  uint8_t depth;
};

struct LodTables {
  LodBox boxes[LOD_BOXES];
  LodNode nodes[LOD_NODES];
  uint8_t vertexXY[LOD_VERTICES][2];        // (column, row) of each vertex number
  uint16_t vertexAt[LOD_GRID][LOD_GRID];    // [row][column] -> vertex number
  uint16_t paths[LOD_PATHS][2];             // two nodes tiling a box below a leaf
  float texCoord[LOD_GRID];
};

const LodTables &LodGetTables();

// Children of a node: 2n + 2 and 2n + 3.
inline uint32_t LodNodeCount(uint32_t boxSize) {
  return 4 * boxSize * boxSize - 2;
}
