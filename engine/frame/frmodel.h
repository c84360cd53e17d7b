// Frame models: the flat graphics models the toolkit puts in content
// layers (a textured quad, an art file's rectangle, an art file stretched
// as nine cells, a dashed outline), and the process-wide cache of art
// textures by file name. Each builder returns one new model that the
// caller owns: one geoset of position and one texture-coordinate set, one
// material, render layer 6, identity world transform.
//
// Coordinates are UI units, y upwards; texture coordinates run downwards
// through an image, so a rectangle's y0 edge takes the larger v.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"

enum : uint32_t {
  FRAME_MODEL_DEBUG_ID = 0x66726D65,  // 'frme'
  FRAME_MODEL_LAYER = 6,
  FRAME_MODEL_ART_NO_DEFAULT_FLAGS = 0x100000,
};

// A material over the art file's texture, loaded once per name (compared
// without case).
HGrMaterial FrameArtGetMaterial(const char16_t *artFilename, uint32_t texOp, uint32_t layerFlags);
// Destroys the art cache; a name asked for again loads again.
void FrameArtFlush();
uint32_t FrameArtCacheCount();

// uvA is the image's upper-left corner in texture space, uvB its
// lower-right one. The model holds its own reference on material.
HGrModel FrameModelCreateQuad(const FrameRect &rect, FramePoint uvA, FramePoint uvB,
                              HGrMaterial material);
// The source rectangle (in art pixels) of an art file of artW x artH,
// inset half a texel.
HGrModel FrameModelCreateArtQuad(const FrameRect &rect, const char16_t *artFilename,
                                 Coord2u artDims, FramePoint srcPos, FramePoint srcSize,
                                 uint32_t texOp, uint32_t layerFlags);
// Nine cells: fixed corners of the margins {left, bottom, right, top},
// edges stretched one way, the middle both ways. Margins that do not fit
// cut the border art off rather than squeeze it.
HGrModel FrameModelCreateArtGrid(const FrameRect &rect, const float margins[4],
                                 const char16_t *artFilename, Coord2u artDims, uint32_t texOp,
                                 uint32_t layerFlags);
// Four one-unit lines along the rectangle's inner edges, dashed by the
// 32-bit pattern (bit i set: pixel i of every 32 has the colour), the
// pattern repeating every 32 units.
HGrModel FrameModelCreateDashedRect(const FrameRect &rect, uint32_t color, uint32_t pattern);
