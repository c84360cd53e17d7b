// The library's mesh: the reader of the "tok" format (pathengine.h), the
// walls, and the geometry the queries need. Agents move as their origin:
// a shape is checked and kept but does not shrink the walkable area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeMeshPoint {
  int32_t x, y, z;
};

struct PeMeshPolygon {
  std::vector<PeMeshPoint> corners;
  int32_t box[4];  // min x, min y, max x, max y
};

struct PeMeshWall {
  int32_t a[2], b[2];  // the walkable side on the left of a -> b
};

struct PeMesh {
  std::vector<PeMeshPolygon> polygons;
  std::vector<PeMeshWall> walls;
  // Corners where the walls turn right: the only places a shortest path
  // bends.
  std::vector<std::pair<int32_t, int32_t>> reflex;
};

// False, with the reason in *error, when the bytes are not a valid mesh.
bool PeMeshRead(const uint8_t *data, uint32_t bytes, PeMesh *mesh, std::string *error);
// The bytes of a mesh of those polygons (corners x, y, z), as read above.
std::vector<uint8_t> PeMeshWrite(const std::vector<std::vector<PeMeshPoint>> &polygons);

// The first polygon holding (x, y), edges included, whose height there is at
// most z; -1 for none.
int32_t PeMeshCellAt(const PeMesh &mesh, int32_t x, int32_t y, int32_t z);
// The height of the cell's surface at (x, y).
float PeMeshHeight(const PeMesh &mesh, int32_t cell, int32_t x, int32_t y);
// True when the segment p -> q lies inside the walkable area.
bool PeMeshVisible(const PeMesh &mesh, double px, double py, double qx, double qy);
// The first wall the segment p -> q leaves the area by; false when it
// stays inside.
bool PeMeshFirstWall(const PeMesh &mesh, double px, double py, double qx, double qy,
                     PeMeshWall *wall);
// The shortest path from p to q (both included), or false.
bool PeMeshShortestPath(const PeMesh &mesh, int32_t px, int32_t py, int32_t qx, int32_t qy,
                        std::vector<std::pair<int32_t, int32_t>> *path);
