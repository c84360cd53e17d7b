/*
 * Finds the file entry for one cell of a world's map, for three separate grids: chunk, parchment
 * and satellite. Each lookup picks the world's file list, takes that grid's width and height from
 * s_worldData, and flattens the cell into a list index. The pointer returned refers into the list
 * itself.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

// Worlds without world-map images give null before any cell is checked.
const uint32_t *ConstWorldMapGetChunkFile(uint32_t world, ConstWorldMapCell chunk) {
  ASSERT(world < WORLDS);
  const WorldMapFiles &files = s_worldMapChunk[world];
  if (!files.files) return nullptr;
  const ConstWorldData &worldData = s_worldData[world];
  ASSERT(chunk.x < worldData.chunkCX);
  ASSERT(chunk.y < worldData.chunkCY);
  // Rows follow one another: with a chunkCX of 4, cell x 1, y 2 gives 2 * 4 + 1 = 9.
  const uint32_t offset = chunk.y * worldData.chunkCX + chunk.x;
  // The list has a length of its own, so a cell inside the grid must still be checked against it.
  ASSERT(offset < files.count);
  return &files.files[offset];
}

const uint32_t *ConstWorldMapGetParchmentFile(uint32_t world, ConstWorldMapCell parchment) {
  ASSERT(world < WORLDS);
  const WorldMapFiles &files = s_worldMapParchment[world];
  if (!files.files) return nullptr;
  const ConstWorldData &worldData = s_worldData[world];
  ASSERT(parchment.x < worldData.parchmentCX);
  ASSERT(parchment.y < worldData.parchmentCY);
  const uint32_t offset = parchment.y * worldData.parchmentCX + parchment.x;
  ASSERT(offset < files.count);
  return &files.files[offset];
}

const uint32_t *ConstWorldMapGetSatelliteFile(uint32_t world, ConstWorldMapCell satellite) {
  ASSERT(world < WORLDS);
  const WorldMapFiles &files = s_worldMapSatellite[world];
  if (!files.files) return nullptr;
  const ConstWorldData &worldData = s_worldData[world];
  ASSERT(satellite.x < worldData.satelliteCX);
  ASSERT(satellite.y < worldData.satelliteCY);
  const uint32_t offset = satellite.y * worldData.satelliteCX + satellite.x;
  ASSERT(offset < files.count);
  return &files.files[offset];
}
