/*
 * Converts colours between RGB and HSL in single precision and averages 8-bit triples. Both
 * conversions take their thirds from the same two constants, so their hue offsets agree, and a
 * grey goes as hue 0, saturation 0 and is rebuilt from lightness alone.
 */
#include "base/services/color.h"

#include "base/os/exe/errdump/errassert.h"

static const float ONE_THIRD = 0.333333f;
static const float TWO_THIRDS = 0.666666f;

void ColorRgbToHsl(float r, float g, float b, float *h, float *s, float *l) {
  float max = r > g ? r : g;
  max = max > b ? max : b;
  float min = r < g ? r : g;
  min = min < b ? min : b;
  *l = (max + min) / 2;
  // A grey leaves here because d, a divisor below, would be 0.
  if (max == min) {
    *h = *s = 0;
    return;
  }
  float d = max - min;
  *s = *l < 0.5f ? d / (max + min) : d / (2 - max - min);
  float dr = ((max - r) / 6 + d / 2) / d;
  float dg = ((max - g) / 6 + d / 2) / d;
  float db = ((max - b) / 6 + d / 2) / d;
  float hue;
  if (r == max)
    hue = db - dg;
  else if (g == max)
    hue = ONE_THIRD + dr - db;
  else
    hue = TWO_THIRDS + dg - dr;
  // Hue is a circle: (1, 0, 0.5) gives 0.583 - 0.667 = -0.083, which wraps to 0.917.
  if (hue < 0)
    hue += 1;
  if (hue > 1)
    hue -= 1;
  *h = hue;
}

static float Hue(float p, float q, float t) {
  if (t < 0)
    t += 1;
  if (t > 1)
    t -= 1;
  float v;
  if (6 * t < 1)
    v = p + (q - p) * 6 * t;
  else if (2 * t < 1)
    v = q;
  else if (3 * t < 2)
    v = p + (q - p) * (TWO_THIRDS - t) * 6;
  else
    v = p;
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

void ColorHslToRgb(float h, float s, float l, float *r, float *g, float *b) {
  if (s == 0) {
    *r = *g = *b = l;
    return;
  }
  float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  float p = 2 * l - q;
  *r = Hue(p, q, h + ONE_THIRD);
  *g = Hue(p, q, h);
  *b = Hue(p, q, h - ONE_THIRD);
}

void ColorAverageRgb(uint32_t count, const uint8_t *triples, uint8_t *out) {
  ASSERT(count);
  for (uint32_t c = 0; c < 3; ++c) {
    // Averaging the distances from 255 rounds the average up.
    uint32_t sum = 0;
    // For bytes 0 and 1 the distances add to 509, 509 / 2 is 254, and 255 - 254 gives 1.
    for (uint32_t i = 0; i < count; ++i)
      sum += 255u - triples[3 * i + c];
    uint32_t average = 255u - sum / count;
    out[c] = (uint8_t)(average > 255u ? 255u : average);
  }
}
