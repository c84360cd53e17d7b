// Changes to modifiable 2D textures (made with GR_TEXTURE_ENABLE_MODIFICATION):
// blits from another texture, colour adjustment, unpacking and dropping the
// top level. A change is applied at once when the textures involved are
// ready and the frame's budget allows it; otherwise it waits in the queues
// of both textures and runs in order, a few per frame, or all at once when
// the back end or a caller needs the pixels.
//
// Every call makes the changed texture's data its own first
// (GrTextureMakeUnique). Blits never read a render target or write one.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"

// Brightness and hue 0, contrast, saturation and value 1 leave colours alone.
void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue,
                          float saturation, float value);
// Copies sourceRect (x1, y1 exclusive) of a source level to destPos and
// every level below it, cut at both textures' edges.
void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, Rect2u sourceRect,
                  uint32_t sourceLevel, uint32_t bltFlags);
// The whole of the source's top level.
void GrTextureBltAll(HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags);
// Halves the texture by dropping level 0; with announce the back end fetches
// it anew.
void GrTextureRemoveLevel(HGrTexture texture, bool announce);
// The in-place unpack pass (mode 0 or 1) over every level.
void GrTextureUnpack(HGrTexture texture, uint32_t mode);
