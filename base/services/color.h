// Colour conversions for item, character and dye colours. Components are
// floats in [0, 1]; the results are the program's single-precision ones,
// which use 0.333333 and 0.666666 for the thirds of the hue circle.
#pragma once

#include <cstdint>

void ColorRgbToHsl(float r, float g, float b, float *h, float *s, float *l);
void ColorHslToRgb(float h, float s, float l, float *r, float *g, float *b);
// Averages count 8-bit triples, each byte position on its own, rounding up.
void ColorAverageRgb(uint32_t count, const uint8_t *triples, uint8_t *out);
