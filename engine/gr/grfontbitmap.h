// Glyphs drawn in a picture: the cells of an art file turned into the
// coverage glyph streams of a font range.
//
// The art is a single row of cells, each cellWidth x cellHeight texels, from
// the left edge: cell i holds character first + i, so the picture is
// count x cellWidth texels wide and cellHeight high. A cell's coverage is
// its alpha, or its luminance in a picture without alpha. Each glyph is
// cropped to its ink (coverage that reaches the first nibble level): its
// top is the first inked row of the cell, its width and height the inked
// box; an empty cell is a blank glyph of one texel.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <vector>

// The streams of count cells of pixels (ARGB 8888, rows width x count
// texels long), one after another, appended to streams.
void IGrFontEncodeCells(const uint32_t *pixels, bool hasAlpha, uint32_t count, uint32_t cellWidth,
                        uint32_t cellHeight, std::vector<uint8_t> *streams);
// Reads the art at path (a file or an archive file id's pseudo-path) and
// encodes its cells into streams. False, logged and streams untouched, when
// the file does not open, does not decode or is not count cells in size.
bool IGrFontLoadBitmapCells(const char16_t *path, uint32_t count, uint32_t cellWidth,
                            uint32_t cellHeight, std::vector<uint8_t> *streams);
