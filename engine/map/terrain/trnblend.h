// Tile texture blending: the corner order of a chunk's tiles, the layers a
// tile's corners ask for, the DXT3-to-DXT1 merge of far chunks' blocks and
// the layout of the near chunks' texture atlas.
#pragma once

#include <cstdint>

// Corner k of tile (x, y): 0 (x, y), 1 (x + 1, y), 2 (x, y + 1), 3 (x + 1, y + 1).
// The four corners sorted by tile type, two bits each, the first lowest.
uint8_t TrnBlendCornerOrder(const uint8_t types[4]);

// A piece is a quadrant 0-3 of a texture, turned by 180 degrees with this flag.
constexpr uint16_t TRN_PIECE_TURNED = 0x8000;
constexpr uint16_t TRN_PIECE_NONE = 0xFFFF;
// The one or two pieces that make the blend shape of a corner mask.
void TrnBlendMaskPieces(uint32_t mask, uint16_t pieces[2]);

constexpr uint32_t TRN_BLEND_MAX_LAYERS = 3;
struct TrnBlendGroup {
  uint8_t tileId;
  uint8_t mask;  // 0 for the base
};
// Groups the corners by type in corner order: the base first, then each run
// of equal types. Returns the group count (1 to 4).
uint32_t TrnBlendGroups(const uint8_t ids[4], const uint8_t types[4], uint8_t order,
                        TrnBlendGroup groups[4]);

// The high-resolution layers a tile's corner types ask for: the base, then
// one per piece of each further group. More than TRN_BLEND_MAX_LAYERS is
// data the terrain refuses.
uint32_t TrnBlendLayerCount(const uint8_t types[4]);

// Merges three DXT3 blocks (16 bytes each, bottom to top) into one DXT1
// block (8 bytes).
void TrnBlendMerge(uint8_t out[8], const uint8_t *const blocks[3]);
// One DXT1 block from 16 texels of 5:6:5 channel values {b, g, r}.
void TrnBlendEncode(uint8_t out[8], const uint16_t texels[16][3]);
// The next mip block from 2 x 2 DXT1 blocks (top left, top right, bottom
// left, bottom right).
void TrnBlendMip(uint8_t out[8], const uint8_t *const blocks[4]);

// Atlas cells for count textures and the blank cell: across x down.
void TrnBlendAtlasDims(uint32_t count, uint32_t *across, uint32_t *down);
