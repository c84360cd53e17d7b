// Colour adjustment: a 3 x 4 colour matrix applied in place to every pixel
// of every level of an image, in the image's own format (DXT included).
//
// A matrix is 12 floats in three rows; row k gives output channel k from the
// input channels 0 to 2 (columns 0 to 2) plus a constant in 8-bit levels
// (column 3). Channels are numbered as the bytes of an ARGB 8888 pixel:
// 0 blue, 1 green, 2 red. Alpha is never changed.
//
// One adjuster object per supported format registers itself at start-up.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

constexpr uint32_t IMG_ADJ_MATRIX_ENTRIES = 12;

// Adjusts levels 0 to levels - 1 (level i is max(1, dims >> i)). Formats
// without an adjuster (R 32F, A 8, P 8, VU 88, DXTA, DXTN) assert.
void ImgAdjustColor(void *const *levelBits, uint32_t format, Coord2u dims, uint32_t levels,
                    const float matrix[IMG_ADJ_MATRIX_ENTRIES]);

// Adjusters registered.
uint32_t ImgAdjusterCount();

// The builders below put a new matrix in front of the one given: the given
// matrix is applied first, then the new one.
void ImgAdjMatrixIdentity(float matrix[IMG_ADJ_MATRIX_ENTRIES]);
// Contrast c scales each channel around level 128; brightness bk shifts
// channel k by 256 x bk levels.
void ImgAdjMatrixBrightnessContrastRgb(float b0, float b1, float b2, float contrast,
                                       float matrix[IMG_ADJ_MATRIX_ENTRIES]);
void ImgAdjMatrixBrightnessContrast(float brightness, float contrast,
                                    float matrix[IMG_ADJ_MATRIX_ENTRIES]);
void ImgAdjMatrixScale(float s0, float s1, float s2, float matrix[IMG_ADJ_MATRIX_ENTRIES]);
// Hue in radians rotates around the grey axis; saturation scales the
// distance from it and value scales along it.
void ImgAdjMatrixHsv(float hue, float saturation, float value,
                     float matrix[IMG_ADJ_MATRIX_ENTRIES]);
// second := first x second, that is second applied first.
void ImgAdjMatrixConcat(const float first[IMG_ADJ_MATRIX_ENTRIES],
                        float second[IMG_ADJ_MATRIX_ENTRIES]);
