// Texture sheets: one large 2D texture whose area is handed out in
// rectangles. Each rectangle gets its own texture object over the sheet's
// texture, used and released like any texture; releasing it gives the
// rectangle back, and free neighbours merge again. Rectangles may outlive
// their sheet.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"

typedef HHandle HGrTextureSheet;
class CIGrRectangleSheet;
struct GrSheetAllocation;

// An ARGB 8888 render-target sheet.
HGrTextureSheet GrTextureSheetCreate(Coord2u dims);
// A rectangle of dims (its place in *rect, x1 and y1 exclusive), or null
// when none is free.
HGrTexture GrTextureSheetAdd(HGrTextureSheet sheet, Coord2u dims, Rect2u *rect);
// The whole sheet's texture.
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
// Whether a rectangle of dims could be had now. A request of a quarter of
// the sheet or more only checks the free area.
bool GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims);
bool GrTextureSheetIsFull(HGrTextureSheet sheet);

// Sheets without handles, for the font cache.
CIGrRectangleSheet *IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t flags);
// Takes a rectangle of dims and copies the top-left of the image (bits of
// `levels` levels, at most dims in size) into it. The texture object has one
// reference (GrTextureObjectRelease); null when nothing is free.
GrTextureObject *IGrTextureSheetAdd(CIGrRectangleSheet *sheet, Coord2u dims, void *const *bits,
                                    uint32_t format, Coord2u dataDims, uint32_t levels,
                                    Rect2u *rect);
// Takes a rectangle of dims of a single-level sheet for the caller to fill
// in place, now, before anything else touches the sheet: *texels is its
// top-left texel in the sheet's texels, *pitch the sheet's row in bytes.
// Marked changed as IGrTextureSheetAdd marks it; null when nothing is free.
GrTextureObject *IGrTextureSheetAddInPlace(CIGrRectangleSheet *sheet, Coord2u dims,
                                           Rect2u *rect, uint8_t **texels, uint32_t *pitch);
void IGrTextureSheetDestroy(CIGrRectangleSheet *sheet);
void IGrTextureSheetRelease(GrSheetAllocation *allocation);
