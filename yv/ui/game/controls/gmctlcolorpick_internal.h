// Inside the colour-pick control: the swatch grid and the swatch's scale
// spring, reached by the tests without frames.
#pragma once

#include <cstdint>

// Swatch index's cell in a width x height palette of count swatches in
// rows rows (at least 1): square cells as large as both directions allow,
// columns left to right, the first row at the top (y = height - cell) and
// each further row one cell lower.
struct GmCtlSwatchCell {
  float x, y, size;
};
uint32_t GmCtlColorPickColumns(uint32_t count, uint32_t rows);
GmCtlSwatchCell GmCtlColorPickCell(uint32_t count, uint32_t rows, float width, float height,
                                   uint32_t index);

// A swatch's drawn scale, eased towards its target by a critically damped
// spring of time constant GM_CTL_SWATCH_SECONDS.
constexpr float GM_CTL_SWATCH_SECONDS = 0.075f;
constexpr float GM_CTL_SWATCH_SCALE_REST = 0.85f;
constexpr float GM_CTL_SWATCH_SCALE_LIT = 1.0f;
struct GmCtlSwatchSpring {
  float current, target, velocity;
};
void GmCtlColorPickSpringStep(GmCtlSwatchSpring *spring, float dt);
